/*
 * Lets the user edit the general settings in a three-page sheet and the confirmation choices in a
 * dialog of their own. Both commands follow the same path: the values are copied from the settings
 * object into members of the pages or the dialog, the window runs modally, and on OK the members
 * are copied back and saved in one call. The dialog data exchange moves values between members and
 * controls, so the settings object is untouched while a window is open. The pages also enable or
 * disable controls to follow their check boxes, and the sheet picks the help topic from the active
 * page.
 */
#include "mastering/shell/SettingsDialogs.h"

#include "mastering/model/Utility.h"
#include "mastering/shell/resource.h"
#include "shared/browsefolder.h"

namespace {
constexpr DWORD kHelpConfirmation = 5515;
// The log file's name is shown shortened to the width of its field.
constexpr int kLogNameWidth = 32;
} // namespace

// ---------------------------------------------------------------------------------------------
// Preferences

BEGIN_MESSAGE_MAP(CPropPagePref, CPropertyPage)
    ON_BN_CLICKED(IDC_PREF_SYSTEM_TEMP, OnSystemTemp)
    ON_BN_CLICKED(IDC_PREF_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CPropPagePref::CPropPagePref() : CPropertyPage(IDD_PAGE_PREFERENCES), m_bUseSystemTemp(0), m_bCopyFromRemovable(0) {}

void CPropPagePref::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_PREF_SYSTEM_TEMP, m_bUseSystemTemp);
    DDX_Text(pDX, IDC_PREF_TEMP_DIR, m_strTempDir);
    DDX_Check(pDX, IDC_PREF_REMOVABLE, m_bCopyFromRemovable);
}

BOOL CPropPagePref::OnInitDialog()
{
    // The base call puts the members into the controls and must come first, because EnableFolder
    // reads the controls back into the members.
    CPropertyPage::OnInitDialog();
    EnableFolder();
    return TRUE;
}

// Runs at the start and on each click of the check box. Reading all the controls brings
// m_bUseSystemTemp up to date and also keeps a folder typed so far; the folder box and its Browse
// button then work only while the system folder is not used.
void CPropPagePref::EnableFolder()
{
    UpdateData(TRUE);
    const BOOL bOwnFolder = !m_bUseSystemTemp;
    for (int id : {IDC_PREF_TEMP_DIR, IDC_PREF_BROWSE})
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(bOwnFolder);
}

void CPropPagePref::OnSystemTemp()
{
    EnableFolder();
}

void CPropPagePref::OnBrowse()
{
    CBrowseFolderDlg dlg(this, IDI_BROWSE_COMPUTER_MASTERING);
    if (dlg.DoModal() != IDOK)
        return;
    m_strTempDir = dlg.GetPath();
    // The box must be updated along with the member, or the next UpdateData would read the old
    // text back over the chosen folder.
    SetDlgItemText(IDC_PREF_TEMP_DIR, m_strTempDir);
}

// ---------------------------------------------------------------------------------------------
// Log file

BEGIN_MESSAGE_MAP(CPropPageLogFile, CPropertyPage)
    ON_BN_CLICKED(IDC_LOG_USE, OnUseLogFile)
    ON_BN_CLICKED(IDC_LOG_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CPropPageLogFile::CPropPageLogFile() : CPropertyPage(IDD_PAGE_LOG_FILE), m_bUseLogFile(0) {}

// The file name is left out of the exchange on purpose: its field shows a shortened form, and
// reading that back would destroy the full path in m_strLogFileName.
void CPropPageLogFile::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_LOG_USE, m_bUseLogFile);
}

BOOL CPropPageLogFile::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    ShowName();
    // Called directly so that the name, label and Browse button match the check box from the
    // start, before any click.
    OnUseLogFile();
    return TRUE;
}

void CPropPageLogFile::ShowName()
{
    CString shown;
    AbbreviatePath(shown, m_strLogFileName, kLogNameWidth);
    SetDlgItemText(IDC_LOG_NAME, shown);
}

void CPropPageLogFile::OnUseLogFile()
{
    UpdateData(TRUE);
    for (int id : {IDC_LOG_NAME, IDC_LOG_LABEL, IDC_LOG_BROWSE})
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(m_bUseLogFile);
}

void CPropPageLogFile::OnBrowse()
{
    CString ext, filter;
    ext.LoadString(IDS_LOG_EXTENSION);
    filter.LoadString(IDS_LOG_FILTER);
    // FALSE makes this a Save As dialog, so a file that does not exist yet can be named and an
    // existing one brings up the overwrite question. The dialog only returns a path; it does not
    // create or empty the file.
    CFileDialog dlg(FALSE, ext, m_strLogFileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return;
    m_strLogFileName = dlg.GetPathName();
    ShowName();
}

// ---------------------------------------------------------------------------------------------
// Advanced

CPropPageAdv::CPropPageAdv() : CPropertyPage(IDD_PAGE_ADVANCED), m_nSmallFileThresholdKB(0), m_bSCSIAsync(0) {}

void CPropPageAdv::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_ADV_THRESHOLD, m_nSmallFileThresholdKB);
    // The check has to follow the exchange of the same control, because a failure returns the
    // focus to the control exchanged last. Both limits are allowed: 10000 passes, while 10001
    // brings a message and the sheet stays open.
    DDV_MinMaxUInt(pDX, m_nSmallFileThresholdKB, 0, 10000);
    DDX_Check(pDX, IDC_ADV_POSTING, m_bSCSIAsync);
}

// ---------------------------------------------------------------------------------------------
// The sheet

CPrefPropSheet::CPrefPropSheet(LPCTSTR pszCaption, CWnd* pParent, UINT iSelectPage)
    : CPropertySheet(pszCaption, pParent, iSelectPage)
{
    // The order of the pages fixes their indexes, and HelpContextOfPage depends on it: Preferences
    // is 0, Log file 1 and Advanced 2.
    AddPage(&m_pagePref);
    AddPage(&m_pageLogFile);
    AddPage(&m_pageAdv);
    // The flags are read when the sheet's window is made, so they are set here, ahead of DoModal.
    // They remove the Apply button and show the Help button.
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
}

// An index outside 0 to 2 gives 0, which OnHelp takes as no topic and opens nothing; page 1, for
// example, gives 5538.
DWORD CPrefPropSheet::HelpContextOfPage(int nPage)
{
    static const DWORD contexts[] = {5527, 5538, 5539};
    return nPage >= 0 && nPage < 3 ? contexts[nPage] : 0;
}

BOOL CPrefPropSheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The sheet has no message map of its own, so the Help button is caught here; all other
    // commands go on to the base class.
    if (LOWORD(wParam) == IDHELP) {
        OnHelp();
        return TRUE;
    }
    return CPropertySheet::OnCommand(wParam, lParam);
}

void CPrefPropSheet::OnHelp()
{
    if (DWORD context = HelpContextOfPage(GetActiveIndex()))
        AfxGetApp()->WinHelp(context, HELP_CONTEXT);
}

void RunSettingsSheet(CVEXMARASettings& s)
{
    CPrefPropSheet sheet("Settings", nullptr, 0);
    // The pages are members of the sheet, so they can be filled before any window exists and read
    // after the windows are gone. A page the user never opens gets no window and hands back the
    // value it was given.
    sheet.m_pagePref.m_bUseSystemTemp = s.m_bUseSystemTemp;
    sheet.m_pagePref.m_strTempDir = s.m_strTempDir;
    sheet.m_pagePref.m_bCopyFromRemovable = s.m_bCopyFromRemovable;
    sheet.m_pageLogFile.m_bUseLogFile = s.m_bUseLogFile;
    sheet.m_pageLogFile.m_strLogFileName = s.m_strLogFileName;
    sheet.m_pageAdv.m_nSmallFileThresholdKB = s.m_nSmallFileThresholdKB;
    sheet.m_pageAdv.m_bSCSIAsync = s.m_bSCSIAsync;
    if (sheet.DoModal() != IDOK)
        return;
    // The running settings are updated first and then passed to the save call, so the values in
    // memory and the saved ones agree.
    s.m_bUseSystemTemp = sheet.m_pagePref.m_bUseSystemTemp;
    s.m_strTempDir = sheet.m_pagePref.m_strTempDir;
    s.m_bCopyFromRemovable = sheet.m_pagePref.m_bCopyFromRemovable;
    s.m_bUseLogFile = sheet.m_pageLogFile.m_bUseLogFile;
    s.m_strLogFileName = sheet.m_pageLogFile.m_strLogFileName;
    s.m_nSmallFileThresholdKB = sheet.m_pageAdv.m_nSmallFileThresholdKB;
    s.m_bSCSIAsync = sheet.m_pageAdv.m_bSCSIAsync;
    s.SaveGeneralSettings(s.m_bUseSystemTemp, s.m_strTempDir, s.m_bCopyFromRemovable, s.m_bUseLogFile,
                          s.m_strLogFileName, s.m_nSmallFileThresholdKB, s.m_bSCSIAsync);
}

// ---------------------------------------------------------------------------------------------
// Confirmation

BEGIN_MESSAGE_MAP(CConfirmationDlg, CDialog)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CConfirmationDlg::CConfirmationDlg(CWnd* pParent)
    : CDialog(IDD_CONFIRMATION, pParent), m_bFileDelete(0), m_bFolderDelete(0), m_bFileReplace(0), m_bMouseAction(0)
{
}

void CConfirmationDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_CONFIRM_FILE_DELETE, m_bFileDelete);
    DDX_Check(pDX, IDC_CONFIRM_FOLDER_DELETE, m_bFolderDelete);
    DDX_Check(pDX, IDC_CONFIRM_FILE_REPLACE, m_bFileReplace);
    DDX_Check(pDX, IDC_CONFIRM_MOUSE, m_bMouseAction);
}

void CConfirmationDlg::OnHelp()
{
    AfxGetApp()->WinHelp(kHelpConfirmation, HELP_CONTEXT);
}

// Works like the settings sheet: the four flags are edited as copies in the dialog, and leaving it
// by anything but OK changes and saves nothing.
void RunConfirmationDialog(CVEXMARASettings& s)
{
    CConfirmationDlg dlg(nullptr);
    dlg.m_bFileDelete = s.m_bConfirmFileDelete;
    dlg.m_bFolderDelete = s.m_bConfirmDirectoryDelete;
    dlg.m_bFileReplace = s.m_bConfirmFileReplace;
    dlg.m_bMouseAction = s.m_bConfirmMouseAction;
    if (dlg.DoModal() != IDOK)
        return;
    s.m_bConfirmFileDelete = dlg.m_bFileDelete;
    s.m_bConfirmDirectoryDelete = dlg.m_bFolderDelete;
    s.m_bConfirmFileReplace = dlg.m_bFileReplace;
    s.m_bConfirmMouseAction = dlg.m_bMouseAction;
    s.SaveConfirmationSettings(s.m_bConfirmFileDelete, s.m_bConfirmDirectoryDelete, s.m_bConfirmFileReplace,
                               s.m_bConfirmMouseAction);
}
