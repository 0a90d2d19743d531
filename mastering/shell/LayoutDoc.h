// The layout document as the program's window layer uses it: the layout model with the command
// handlers of the editing, image, recording and session commands and their update rules, and
// the two layout panes of the status bar.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "platform/classlib/gui/gui.h"

class CVEXMARAShellDoc : public CVEXMARADoc {
    DECLARE_DYNCREATE(CVEXMARAShellDoc)
public:
    CVEXMARAShellDoc();

    // Save, Save As and the save question first take in what the two forms hold.
    BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE) override;
    BOOL SaveModified() override;
    // A change of the layout empties the search result window: its rows point into the layout.
    void SetModifiedFlag(BOOL bModified = TRUE) override;
    void DeleteContents() override;
    // The audio track list takes its menu's commands also while another view is the active one.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    afx_msg void OnWriteDisc();
    afx_msg void OnValidateImage();
    afx_msg void OnImportMultisession();
    afx_msg void OnDeportMultisession();
    afx_msg void OnCreateFolder();
    afx_msg void OnImportFiles();
    afx_msg void OnSelectFiles();
    afx_msg void OnExpandBranch();
    afx_msg void OnExpandAll();
    afx_msg void OnCollapseBranch();
    afx_msg void OnCreateRealImage();
    afx_msg void OnImageInfo();
    afx_msg void OnImportAudioTracks();
    afx_msg void OnSearch();
    afx_msg void OnFilePosition();
    // The files below the folder whose long names match the pattern, into the search result
    // list: a folder's own files before its subfolders'. 2 when the progress dialog's Cancel was
    // pressed, else 0.
    int SearchFolder(CFileNode* pFolder, LPCSTR pszPattern, BOOL bSubfolders, CImportProgressDlg* pDlg);

    afx_msg void OnUpdateKindSet(CCmdUI* pCmdUI);
    afx_msg void OnUpdateDataTrackPage(CCmdUI* pCmdUI);
    afx_msg void OnUpdateDeportMultisession(CCmdUI* pCmdUI);
    afx_msg void OnUpdateCreateRealImage(CCmdUI* pCmdUI);
    afx_msg void OnUpdateImageInfo(CCmdUI* pCmdUI);
    afx_msg void OnUpdateImportAudioTracks(CCmdUI* pCmdUI);
    afx_msg void OnUpdateIndicatorVolume(CCmdUI* pCmdUI);
    afx_msg void OnUpdateIndicatorDir(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNotYet(CCmdUI* pCmdUI);

protected:
    DECLARE_MESSAGE_MAP()
};

// Set once Write Disc found the recorder's auto-insert notification on; never cleared while the
// program runs.
extern BOOL g_bAutoInsertWarned;

// Stores the forms of the document's Volume Info and Options pages that differ from the
// document and marks it modified; TRUE when anything was stored.
BOOL StoreLayoutForms(CVEXMARADoc* pDoc, BOOL bVolumeInfo = TRUE, BOOL bOptions = TRUE);

// "%02u:%02u:%02u" of a block count (minutes, seconds, frames).
CString FormatBlockTime(DWORD nBlocks);
// The volume pane's text of a layout; empty for the kinds without a data track of files.
CString VolumePaneText(const CVEXMARADoc& doc);

// The CD Image Info dialog: the texts and the icon given to it.
class CImageInfoDlg : public CDialog {
public:
    explicit CImageInfoDlg(CWnd* pParent = nullptr);

    CStatic m_staticIcon;
    CString m_strImageSize;
    CString m_strImageType;
    CString m_strAudioTracks;
    CString m_strDataTracks;
    CString m_strTotalBlocks;
    CString m_strTotalFiles;
    CString m_strTotalFolders;
    UINT m_nIconId;

    // Fills the texts from a layout.
    void FillFrom(const CVEXMARADoc& doc);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

// The Packet Recording Reminder: IDOK to go on with packet recording.
class CPacketReminderDlg : public CDialog {
public:
    explicit CPacketReminderDlg(CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
};
