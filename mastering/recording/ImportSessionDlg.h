// The Import Session dialog: the sessions of the disc in the selected recorder, and the import of
// the chosen ones into a tree that the layout editor then merges into the layout.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "mastering/recording/Recorder.h"
#include "mastering/recording/SessionImport.h"
#include "platform/classlib/gui/gui.h"

#include <vector>

// Blocks of the first selected recorder's disc.
class CRecorderBlockReader : public CDiscBlockReader {
public:
    explicit CRecorderBlockReader(CRecorder* pRecorder) : m_pRecorder(pRecorder) {}
    BOOL ReadBlocks(DWORD dwBlock, BYTE* pBuffer, WORD wBlocks) override;

private:
    CRecorder* m_pRecorder;
};

class CImportSessionDlg : public CDialog, private CSessionImportObserver {
public:
    CImportSessionDlg(CVEXMARADoc* pDoc, CWnd* pParent = nullptr);
    ~CImportSessionDlg() override;

    // Reads the disc's sessions into the list.
    void ReadSessionList();
    // The imported tree, owned by the dialog until TakeImportedTree.
    CFileNode* GetImportedTree() const { return m_pRoot; }
    CFileNode* TakeImportedTree();
    void DeleteImportedTree();

    CVEXMARADoc* m_pDoc;
    CString m_strDiscName;
    int m_nOverwrite = 0;
    int m_bBusy = 0;
    int m_bCancel = 0;
    DISC_INFO m_discInfo;
    CListBox m_listSessions;
    std::vector<SESSION_SPAN> m_sessions;   // by list line

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnRefresh();
    afx_msg void OnSelChange();
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()

    // Before each folder of an import: runs pending messages (a Cancel pressed meanwhile).
    BOOL Cancelled() override;

private:
    void ReadingFolder(const CString& strPath) override;
    void Message(UINT nId, const CString& strArg1, const CString& strArg2) override;
    void EnableImport();

    CFileNode* m_pRoot = nullptr;
    CRecorder* m_pRecorder;
};

// What the Import Session command does with an imported tree: takes the new session's start from
// the recorder (a disc that holds sessions must tell it), merges the tree into the layout root by
// the dialog's overwrite option, records the source disc and allocates the blocks again. FALSE
// when the start cannot be read: the layout is left as it was.
BOOL MergeImportedSession(CVEXMARADoc* pDoc, CImportSessionDlg& dlg);
