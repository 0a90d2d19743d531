// The general settings: the Settings sheet (Preferences, Log file, Advanced) and the
// Confirmation dialog. Each works on copies of the application's values and writes them back and
// saves them at once on OK; Cancel changes nothing.
#pragma once

#include "mastering/model/VexmaraSettings.h"
#include "platform/classlib/gui/gui.h"

class CPropPagePref : public CPropertyPage {
public:
    CPropPagePref();
    int m_bUseSystemTemp;
    CString m_strTempDir;
    int m_bCopyFromRemovable;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void EnableFolder();
    afx_msg void OnSystemTemp();
    afx_msg void OnBrowse();
    DECLARE_MESSAGE_MAP()
};

class CPropPageLogFile : public CPropertyPage {
public:
    CPropPageLogFile();
    int m_bUseLogFile;
    CString m_strLogFileName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void ShowName();
    afx_msg void OnUseLogFile();
    afx_msg void OnBrowse();
    DECLARE_MESSAGE_MAP()
};

class CPropPageAdv : public CPropertyPage {
public:
    CPropPageAdv();
    UINT m_nSmallFileThresholdKB;
    int m_bSCSIAsync;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CPrefPropSheet : public CPropertySheet {
public:
    CPrefPropSheet(LPCTSTR pszCaption, CWnd* pParent = nullptr, UINT iSelectPage = 0);
    CPropPagePref m_pagePref;
    CPropPageLogFile m_pageLogFile;
    CPropPageAdv m_pageAdv;
    // The help context of a page of the sheet.
    static DWORD HelpContextOfPage(int nPage);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnHelp();
};

class CConfirmationDlg : public CDialog {
public:
    explicit CConfirmationDlg(CWnd* pParent = nullptr);
    int m_bFileDelete;
    int m_bFolderDelete;
    int m_bFileReplace;
    int m_bMouseAction;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

// The two commands over a set of settings (the application's).
void RunSettingsSheet(CVEXMARASettings& settings);
void RunConfirmationDialog(CVEXMARASettings& settings);
