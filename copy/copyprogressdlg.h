// The dialogs a copy pass shows: the copy progress dialog (whose update is the only message
// handling while a pass writes), the track-at-once warning, and the Scanning CD dialog of a
// table-of-contents read.
#pragma once

#include "copy/copyengine.h"
#include "copy/sourcereader.h"
#include "platform/classlib/gui/gui.h"

class CCopyProgressDlg : public CDialog, public CCopyProgress {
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

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void PostNcDestroy() override {}

    CProgressCtrl m_bar;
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

class CScanCDDlg : public CDialog, public CScanProgress {
public:
    CScanCDDlg();
    ~CScanCDDlg() override;

    void SetRange(int current, int total) override;
    void SetPos(int current) override;
    int Cancelled() override { return m_bCancelled; }
    void* Window() override { return GetSafeHwnd(); }

    BOOL OnInitDialog() override;
    void OnCancel() override { m_bCancelled = 1; }

    CProgressCtrl m_bar;
    int m_bCancelled = 0;
    int m_nTotal = 100;
    int m_nPercent = 0;

protected:
    void ShowTexts(int current);
    DECLARE_MESSAGE_MAP()
};
