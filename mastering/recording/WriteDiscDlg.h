// The Write Disc dialog: the layout, the recorder and how to write, and the copies it makes one
// after another, each after the disc checks.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "mastering/recording/Recorder.h"
#include "platform/classlib/gui/gui.h"

#include <functional>

// What the dialog hands the disc-making run for one copy.
struct DISC_RUN_REQUEST {
    CWnd* pParent;
    CRecorder* pRecorder;
    RECORDER_INFO recorder;   // the first selected recorder as the copy starts
    DWORD dwWriteMode;        // 3 write, 4 test write
    BYTE bSpeed;
    int nCloseSession;
    int nFinalize;
    BYTE bFormat;             // the close-session type: 0 CD-DA, 1 CD-ROM, 3 CD-ROM XA
    BYTE bMethod;             // 0 track-at-once, 1 packet recording, 3 disc-at-once
    int nKeepOrder;
    int nCopy;                // from 0
};

// The disc-making run: 0 written, 110 stopped by the user, any other code a failed run. The
// engine installs it; without one a copy says "Not Implemented" and stops.
typedef std::function<int(CVEXMARADoc* pDoc, const DISC_RUN_REQUEST& request)> PFNMAKEDISC;
void SetMakeDiscHandler(PFNMAKEDISC fn);

class CWriteDiscDlg : public CDialog {
public:
    CWriteDiscDlg(CWnd* pParent, CVEXMARADoc* pDoc);

    // Tests the disc in the first selected recorder against the layout and leaves its state in
    // the document: 1 go on, 0 stop (said why). pnCancelled is set when the user declined the
    // multisession warning.
    static int CheckDisc(CWnd* pDlg, CVEXMARADoc* pDoc, BYTE bMethod, int* pnCancelled = nullptr);

    void FillRecorderControls(const RECORDER_INFO& rec);

    CVEXMARADoc* m_pDoc;
    CString m_strFileName;
    CString m_strVolumeName;
    CString m_strRecorder;
    int m_nCloseSession = 0;
    int m_nFinalize = 0;
    int m_nKeepOrder = 0;
    int m_nForceSingleTrack = 0;
    int m_nCopies = 1;
    BYTE m_bSpeed = 2;
    BYTE m_bFormat = 0;
    BYTE m_bMethod = 0;
    CButton m_btnFinalize;
    CComboBox m_cbSpeed;
    CComboBox m_cbMethod;
    CComboBox m_cbFormat;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnCloseSession();
    afx_msg void OnMethodChanged();
    afx_msg void OnDiscInfo();
    afx_msg void OnEject();
    afx_msg void OnHelp();
    afx_msg void OnChange();
    afx_msg void OnSimulate();
    afx_msg void OnWrite();
    DECLARE_MESSAGE_MAP()

private:
    void MakeCopies(DWORD dwWriteMode);
    BOOL SessionImported() const;
    CRecorder* m_pRecorder;
};
