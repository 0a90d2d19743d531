// The disc tools of the mastering program: CD-ROM Reader Setup, Read Track (with the Insert
// Source CD prompt), the System Tests, the disc information sheet and its two pages, and the
// recorder setup dialogs.
#pragma once

#include "drives/recorders/cdrtypes.h"
#include "mastering/recording/Reader.h"
#include "mastering/recording/ReaderToolsIds.h"
#include "mastering/recording/Recorder.h"
#include "platform/classlib/gui/gui.h"

#include <string>
#include <vector>

// A device's place on the buses; the dialogs' rows keep it, so that a rescan between two clicks
// never makes a row stand for another device.
struct DEVICE_ADDRESS {
    int adapter;
    int target;
    int lun;
};

// ---------------------------------------------------------------------------------------------
// CD-ROM Reader Setup

class CReaderSetupDlg : public CDialog {
public:
    explicit CReaderSetupDlg(CWnd* pParent = nullptr);

    // Test results: audio extraction works, it does not, the test was cancelled (or had no
    // memory), and no reader was tested (no row, or its reader has left the bus).
    enum { kPassed = 0, kFailed = 0x81, kCancelled = 110, kNotTested = -1 };

    void FillReaderList(BOOL bRescan);
    int TestSelectedReader();
    int RunAudioReadTest();
    void ApplyReaderSelection();

    CListBox m_listReaders;
    CString m_strDefault;
    int m_nDefaultRow;
    std::vector<DEVICE_ADDRESS> m_rows;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnTest();
    afx_msg void OnRefresh();
    afx_msg void OnHelp();
    afx_msg void OnSelChange();
    void EnableButtons();
    DECLARE_MESSAGE_MAP()
};

// The reader setup command: the dialog without a parent.
void RunReaderSetup();

// ---------------------------------------------------------------------------------------------
// Read Track

class CReadTrackDlg : public CDialog {
public:
    explicit CReadTrackDlg(CWnd* pParent = nullptr);

    CEdit m_editFile;
    CComboBox m_comboSize;
    DWORD m_dwStart;
    DWORD m_dwLength;
    CString m_strFile;
    const DISC_INFO* m_pDiscInfo;
    int m_nRow;
    int m_nDataMode;
    WORD m_wBlockSize;
    DWORD m_dwTrackStart;
    DWORD m_dwTrackLength;
    // The user agreed to replace the file that m_strFile names (the file dialog's question, or
    // ours for a typed name).
    BOOL m_bReplaceAgreed;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBrowse();
    BOOL Browse();
    DECLARE_MESSAGE_MAP()
};

class CReadTrackProgressDlg : public CDialog {
public:
    explicit CReadTrackProgressDlg(CWnd* pParent);

    enum { kDone = 0, kOutOfMemory = 100, kFileError = 105, kCancelled = 110, kReadFailed = 122, kBadBlockSize = 126 };

    int UpdateProgress(DWORD dwDone, DWORD dwTotal);
    int RunReadTrack(DWORD dwFirst, DWORD dwLength, WORD wBlockSize, BOOL bAudio, LPCSTR pszPath);

    CProgressCtrl m_progress;
    CString m_strPath;
    int m_nLastPercent;
    int m_nRange;
    BOOL m_bCancel;
    // An existing output file may be replaced (the user agreed); else the run refuses it.
    BOOL m_bMayReplace;

protected:
    void OnCancel() override;
};

class CInsertSourceCDDlg : public CDialog {
public:
    explicit CInsertSourceCDDlg(CWnd* pParent = nullptr);
    CString m_strTitle;
    CString m_strPrompt;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

// ---------------------------------------------------------------------------------------------
// Disc information

class CPropSheetDiscInfo : public CPropertySheet {
public:
    explicit CPropSheetDiscInfo(CWnd* pParent = nullptr);
    // Over a page of the caller's; the sheet deletes it.
    CPropSheetDiscInfo(CWnd* pParent, CPropertyPage* pPage);
    ~CPropSheetDiscInfo() override;
    DISC_INFO m_discInfo;
    CPropertyPage* m_pPage;

protected:
    BOOL OnInitDialog() override;
};

// What the two pages share; each reads the record in its own layout.
class CDiscInfoPage : public CPropertyPage {
public:
    CDiscInfoPage(UINT nIDTemplate, BOOL bSony);

    void ShowDiscInfo();
    void ClearDiscInfo();
    // Fills the record from the first selected recorder: 1 when it was read.
    virtual DWORD ReadRecord(DISC_INFO* pInfo);
    DISC_INFO* Record();
    // The list's rows as the page makes them (also without a window).
    static std::vector<std::string> FormatRows(const DISC_INFO& info, BOOL bSony);
    // Block counts as "%02u:%02u:%02u (%lu Blks, %lu MB)" (Sony) or "%02u:%02u:%02u (%lu MB)".
    static CString FormatBlocks(DWORD dwBlocks, BOOL bSony);

    CListBox m_listTracks;
    CButton m_btnReadTrack;
    CButton m_btnRecover;
    CButton m_btnCloseSession;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnRefresh();
    afx_msg void OnEject();
    afx_msg void OnCloseSession();
    afx_msg void OnRecover();
    afx_msg void OnReadTrack();
    afx_msg void OnSelChange();
    void SetField(int nId, const CString& text);
    BOOL m_bSony;
    DECLARE_MESSAGE_MAP()
};

class CPropPageSonyDiscInfo : public CDiscInfoPage {
public:
    CPropPageSonyDiscInfo() : CDiscInfoPage(IDD_SONY_DISC_INFO, TRUE) {}
};

class CPropPageStdDiscInfo : public CDiscInfoPage {
public:
    CPropPageStdDiscInfo() : CDiscInfoPage(IDD_STD_DISC_INFO, FALSE) {}
};

// Close Session from a page: runs the Close Session dialog with the page as parent and returns
// how it ended. The dialog belongs to the Write Disc dialogs; the program sets this at start.
typedef INT_PTR (*PFN_CLOSE_SESSION_DIALOG)(CWnd* pParent);
extern PFN_CLOSE_SESSION_DIALOG g_pfnCloseSessionDialog;

// The disc information command: waits for a recorder, then the sheet over it.
void ShowDiscInfoSheet(CWnd* pParent);

// ---------------------------------------------------------------------------------------------
// Recorder setup

class CRecorderSetupDlg : public CDialog {
public:
    explicit CRecorderSetupDlg(CWnd* pParent = nullptr);

    void FillRecorderList(BOOL bRescan);
    void ApplySelection();

    CListBox m_listRecorders;
    int m_nSelectedRow;
    std::vector<DEVICE_ADDRESS> m_rows;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnUseAsDefault();
    afx_msg void OnAdvanced();
    afx_msg void OnRefresh();
    afx_msg void OnHelp();
    afx_msg void OnSelChange();
    void EnableButtons();
    RECORDER_INFO* EntryOfRow(int nRow);
    DECLARE_MESSAGE_MAP()
};

class CRecorderAdvancedDlg : public CDialog {
public:
    explicit CRecorderAdvancedDlg(CWnd* pParent = nullptr);

    void FillReadBufferSizes(int nId);
    void FillWriteBufferSizes(int nId);

    CString m_strName;
    CString m_strFirmware;
    RECORDER_INFO m_info;
    DWORD m_dwSpeed;
    DWORD m_dwRead[4];
    DWORD m_dwWrite[4];

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

class CBufferWarningDlg : public CDialog {
public:
    explicit CBufferWarningDlg(CWnd* pParent = nullptr);

protected:
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

// The recorder setup command.
void RunRecorderSetup();

// ---------------------------------------------------------------------------------------------
// System tests

class CSystemTestDlg : public CDialog {
public:
    explicit CSystemTestDlg(CWnd* pParent);
    void SetProgress(DWORD dwCurrent, DWORD dwTotal);
    CString m_strText;
};

class CRecorderTestResultsDlg : public CDialog {
public:
    explicit CRecorderTestResultsDlg(CWnd* pParent = nullptr);
    CString m_strResult[8];   // 1X audio, 1X data, 2X audio, 2X data, 4X ..., 6X ...
    BOOL m_bOffered[4];

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

class CTestSelectDlg : public CDialog {
public:
    explicit CTestSelectDlg(CWnd* pParent = nullptr);

    enum { kPassed = 0, kOutOfMemory = 100, kFileError = 105, kFailed = 121, kTimeOut = 124 };

    void TestHardDiskTransferRate();
    void TestCDRecorder();
    int RunSimulatedWrite(CSystemTestDlg* pProgress, const std::vector<std::string>& files, RECORDER_INFO* pCopy,
                          BYTE bSpeed, BOOL bData, DWORD* pdwWriteSize, BOOL bPosting, BOOL bSwap);

    BOOL m_bTestHardDisk;
    BOOL m_bTestCdrom;
    BOOL m_bTestRecorder;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

// The System Tests command: the selection dialog again and again until Close.
void RunSystemTests();
