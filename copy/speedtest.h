// The source drive's speed test with its dialogs, and the progress dialog of a copy from the CD
// to an image file.
#pragma once

#include "copy/copyprogressdlg.h"
#include "copy/copytypes.h"
#include "platform/classlib/gui/gui.h"

class CDriveTestDlg : public CDialog {
public:
    explicit CDriveTestDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    int m_nTestMode = 0;   // 0 the speed of the first data and audio track, 1 every track

protected:
    afx_msg void OnSpeed();
    afx_msg void OnAll();
    DECLARE_MESSAGE_MAP()
};

class CSpeedTestDlg : public CProgressDialog {
public:
    explicit CSpeedTestDlg(CWnd* pParent);

    // Result code: 0, 100, 107, 110, 122 or 126; the rates in KB a second afterwards.
    int RunTest(const READER_DISC_INFO& disc, bool allTracks);
    int SetProgress(DWORD done, DWORD total);

    void OnCancel() override { m_bCancelled = 1; }

    DWORD m_dwDataRate = 0;
    DWORD m_dwAudioRate = 0;
    int m_nPercent = 0;
    int m_nRange = 100;
    int m_bCancelled = 0;
};

class CReadRateDlg : public CDialog {
public:
    explicit CReadRateDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    CString m_strData;
    CString m_strAudio;
};

class CCopyToDiskDlg : public CProgressDialog {
public:
    explicit CCopyToDiskDlg(CWnd* pParent);

    void SetTotals(UINT tracks, DWORD blocks);
    void StartProgress(DWORD done, DWORD total);
    void StepProgress(DWORD done);
    void SetStatusText(const CString& text);

    void OnCancel() override;

    int m_nPercent = 0;
    DWORD m_dwTotal = 100;
    int m_bCancelled = 0;
};
