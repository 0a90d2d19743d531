// The copy program's small dialogs: the notice at start, Check Disc, the Retry/Cancel question
// while no recorder is found, Source CD Info, Add CD Writers and About.
#pragma once

#include "copy/copytypes.h"
#include "platform/classlib/gui/gui.h"

class CNoticeDlg : public CDialog {
public:
    explicit CNoticeDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
};

class CCheckDiscDlg : public CDialog {
public:
    explicit CCheckDiscDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    CString m_strMessage;
};

class CNoRecorderDlg : public CDialog {
public:
    explicit CNoRecorderDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
};

class CSourceInfoDlg : public CDialog {
public:
    explicit CSourceInfoDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    const READER_DISC_INFO* m_pDisc = nullptr;
    // The lines of the listing of a disc record.
    static std::vector<CString> Lines(const READER_DISC_INFO& disc);
};

class CAddWritersDlg : public CDialog {
public:
    explicit CAddWritersDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void FillList();
    afx_msg void OnRefresh();
    DECLARE_MESSAGE_MAP()
};

class CCopyAboutDlg : public CDialog {
public:
    explicit CCopyAboutDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    CString m_strVersion;
    CString m_strMaker;
};

// The text of a track's data mode in the listings ("Mode 1", "Mode 2", "Audio", "Unknown").
const char* TrackModeText(BYTE mode);
