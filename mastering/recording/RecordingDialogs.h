// The small dialogs of the recording engine: the SCSI Message dialog, the Write Disc Errors list,
// and the disc prompts (Check Disc, the multisession warning, the Please wait box).
#pragma once

#include "mastering/recording/Recorder.h"
#include "mastering/recording/RecordingIds.h"
#include "platform/classlib/gui/gui.h"

// A check condition of a recorder command: the family's text for the additional sense code and
// the sense key and code in numbers.
class CScsiMessageDlg : public CDialog {
public:
    explicit CScsiMessageDlg(CWnd* pParent = nullptr);
    CString m_strText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

// The SCSI errors a run collected, one line each; saved as "error.txt" and with a help topic per
// error.
class CWriteErrorsDlg : public CDialog {
public:
    // Shows the error list of pRecorder (the program's recorder object when null).
    explicit CWriteErrorsDlg(CWnd* pParent, CRecorder* pRecorder = nullptr);

    // 0 written, 104 the file could not be created.
    int SaveToFile(LPCSTR pszPath);
    static DWORD GetHelpContext(int nDriverType, BYTE bSenseKey, BYTE bAsc);
    static DWORD GetSonyHelpContext(BYTE bSenseKey, BYTE bAsc);
    static DWORD GetGenericHelpContext(BYTE bSenseKey, BYTE bAsc);
    static DWORD GetRicohHelpContext(BYTE bSenseKey, BYTE bAsc);
    static DWORD GetYamahaHelpContext(BYTE bSenseKey, BYTE bAsc);

    CListBox m_listErrors;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnSaveAs();
    afx_msg void OnHelp();
    afx_msg void OnDblclkErrorList();

    CRecorder* m_pRecorder;
    DECLARE_MESSAGE_MAP()
};

// Asks for the right disc in the recorder: Retry (IDOK) or Cancel (IDCANCEL).
class CRetryMessageDlg : public CDialog {
public:
    explicit CRetryMessageDlg(CWnd* pParent = nullptr);
    CString m_strMessage;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

// Before recording onto a disc whose earlier sessions the layout does not import: Yes (IDOK)
// or No (IDCANCEL, the default).
class CMultisessionWarningDlg : public CDialog {
public:
    explicit CMultisessionWarningDlg(CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
};

// Shown without buttons while the drive closes a session; created at construction.
class CPleaseWaitDlg : public CDialog {
public:
    explicit CPleaseWaitDlg(CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
};
