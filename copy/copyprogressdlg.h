// The dialogs a copy pass shows: the copy progress dialog (whose update is the only message
// handling while a pass writes), the track-at-once warning, and the Scanning CD dialog of a
// table-of-contents read.
#pragma once

#include "copy/copyengine.h"
#include "copy/sourcereader.h"
#include "platform/classlib/gui/gui.h"

// A modeless progress dialog: made when it is constructed, with the dialog font in normal
// weight, its Close item grey and a progress bar of 0 to 100; destroyed with the object.
class CProgressDialog : public CDialog {
public:
    CProgressDialog(UINT nIDTemplate, CWnd* pParent);
    ~CProgressDialog() override;
    BOOL OnInitDialog() override;
    void PostNcDestroy() override {}

    CProgressCtrl m_bar;
};

class CCopyProgressDlg : public CProgressDialog, public CCopyProgress {
public:
    // Created modeless over the parent; the owner destroys it after the pass.
    explicit CCopyProgressDlg(CWnd* pParent);
    ~CCopyProgressDlg() override;

    void SetupInfo(const READER_DISC_INFO* source, int speed, int simulate) override;
    int UpdateProgress(DWORD done, DWORD total, int simulate) override;
    void SetStatusText(int line, const std::string& text) override;
    void SetRemainingBlocks(DWORD blocks, int speed) override;
    void SetCopies(UINT total, UINT done);
    // "Error" or "OK" in each writer row.
    void UpdateWriterStatus();

    // The progress dialog on the screen now, or null.
    static CCopyProgressDlg* Current();

    void OnCancel() override;

    int m_nPercent = 0;
    int m_nRange = 100;
    int m_bCancelled = 0;
    int m_bSimulate = 0;
    int m_nMostFailed = 0;

protected:
    DECLARE_MESSAGE_MAP()
};

class CTaoWarningDlg : public CDialog {
public:
    explicit CTaoWarningDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    int m_bKeepAddresses = 1;

protected:
    afx_msg void OnKeep();
    afx_msg void OnCopyAll();
    afx_msg void OnHelpButton();
    DECLARE_MESSAGE_MAP()
};

class CScanCDDlg : public CProgressDialog, public CScanProgress {
public:
    CScanCDDlg();

    void SetRange(int current, int total) override;
    void SetPos(int current) override;
    int Cancelled() override { return m_bCancelled; }
    void* Window() override { return GetSafeHwnd(); }

    void OnCancel() override { m_bCancelled = 1; }

    int m_bCancelled = 0;
    int m_nTotal = 100;
    int m_nPercent = 0;

protected:
    void ShowTexts(int current);
    DECLARE_MESSAGE_MAP()
};
