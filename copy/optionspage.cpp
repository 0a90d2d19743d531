/*
 * Handles two sets of choices: standing preferences, which go to the application object as their
 * controls are used, and the choices for one copy, which stay in the dialog's members. On the
 * page, the two path check boxes grey their dependent controls and save; StoreEditedPaths collects
 * text typed into the boxes, which has no change handler. The dialog's caller sets the source and
 * target members before opening it, since OnInitDialog fills the lists from them, and reads the
 * results after OnOK.
 */
#include "copy/optionspage.h"

#include "copy/copyapp.h"
#include "copy/resource.h"
#include "shared/browsefolder.h"

IMPLEMENT_DYNAMIC(CGeneralPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CGeneralPage, CPropertyPage)
    ON_BN_CLICKED(IDC_USE_SYSTEM_TEMP, OnUseSystemTemp)
    ON_BN_CLICKED(IDC_USE_LOG_FILE, OnUseLogFile)
    ON_BN_CLICKED(IDC_TEMP_BROWSE, OnBrowseTemp)
    ON_BN_CLICKED(IDC_LOG_BROWSE, OnBrowseLog)
    ON_BN_CLICKED(IDC_IGNORE_ERRORS, OnIgnoreErrors)
END_MESSAGE_MAP()

CGeneralPage::CGeneralPage() : CPropertyPage(IDD_OPTIONS_PAGE) {}
CGeneralPage::~CGeneralPage() = default;

BOOL CGeneralPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    CFerrowApp* app = FerrowApp();
    CString temp;
    app->GetTempDir(temp);
    SetDlgItemText(IDC_TEMP_DIR, temp);
    SetDlgItemText(IDC_LOG_FILE, app->m_settings.m_strLogFileName);
    CheckDlgButton(IDC_USE_LOG_FILE, app->m_settings.m_bUseLogFile ? BST_CHECKED : BST_UNCHECKED);
    // Reads the check box set just above, so it must come after it; the same holds for the
    // temporary folder's pair.
    EnableLogControls();
    CheckDlgButton(IDC_USE_SYSTEM_TEMP, app->m_settings.m_bUseSystemTemp ? BST_CHECKED : BST_UNCHECKED);
    EnableTempControls();
    CheckDlgButton(IDC_IGNORE_ERRORS, BST_UNCHECKED);
    return TRUE;
}

void CGeneralPage::EnableLogControls()
{
    const BOOL on = IsDlgButtonChecked(IDC_USE_LOG_FILE) == BST_CHECKED;
    GetDlgItem(IDC_LOG_FILE)->EnableWindow(on);
    GetDlgItem(IDC_LOG_BROWSE)->EnableWindow(on);
}

// The sense is the reverse of the log's: a checked box means the system's folder, so the path box
// and its Browse button are greyed.
void CGeneralPage::EnableTempControls()
{
    const BOOL own = IsDlgButtonChecked(IDC_USE_SYSTEM_TEMP) != BST_CHECKED;
    GetDlgItem(IDC_TEMP_DIR)->EnableWindow(own);
    GetDlgItem(IDC_TEMP_BROWSE)->EnableWindow(own);
}

void CGeneralPage::OnUseLogFile()
{
    EnableLogControls();
    FerrowApp()->SaveUseLogFile(IsDlgButtonChecked(IDC_USE_LOG_FILE) == BST_CHECKED ? 1 : 0);
}

void CGeneralPage::OnUseSystemTemp()
{
    EnableTempControls();
    FerrowApp()->SaveUseSystemTemp(IsDlgButtonChecked(IDC_USE_SYSTEM_TEMP) == BST_CHECKED ? 1 : 0);
}

void CGeneralPage::OnBrowseTemp()
{
    CBrowseFolderDlg dlg(this, IDI_COMPUTER);
    if (dlg.DoModal() != IDOK)
        return;
    SetDlgItemText(IDC_TEMP_DIR, dlg.GetPath());
    FerrowApp()->SaveTempDir(dlg.GetPath());
}

void CGeneralPage::OnBrowseLog()
{
    CFileDialog dlg(FALSE, ".log", "error", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "Log Files (*.log) | *.log ||",
                    this);
    if (dlg.DoModal() != IDOK)
        return;
    SetDlgItemText(IDC_LOG_FILE, dlg.GetPathName());
    FerrowApp()->SaveLogFileName(dlg.GetPathName());
}

void CGeneralPage::OnIgnoreErrors()
{
    const int on = IsDlgButtonChecked(IDC_IGNORE_ERRORS) == BST_CHECKED ? 1 : 0;
    FerrowApp()->m_reader.SetIgnoreMediumErrors(on);
    if (on)
        AfxMessageBox(IDS_IGNORE_WARNING, MB_OK);
}

void CGeneralPage::StoreEditedPaths()
{
    CFerrowApp* app = FerrowApp();
    if (CWnd* pLog = GetDlgItem(IDC_LOG_FILE)) {
        CString text;
        pLog->GetWindowText(text);
        app->SaveLogFileName(text);
    }
    // While the system's folder is in use the box shows it, not the user's folder: the shared
    // TempDir keeps what the user chose.
    if (CWnd* pTemp = GetDlgItem(IDC_TEMP_DIR); pTemp && IsDlgButtonChecked(IDC_USE_SYSTEM_TEMP) != BST_CHECKED) {
        CString text;
        pTemp->GetWindowText(text);
        app->SaveTempDir(text);
    }
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CCopyOptionsDlg, CDialog)
    ON_CBN_SELCHANGE(IDC_METHOD_LIST, OnMethodChanged)
    ON_BN_CLICKED(IDC_HELP_BUTTON, OnHelpButton)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CCopyOptionsDlg::CCopyOptionsDlg(CWnd* pParent) : CDialog(IDD_COPY_OPTIONS, pParent) {}
CCopyOptionsDlg::~CCopyOptionsDlg() = default;

void CCopyOptionsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_FINALIZE, m_bFinalize);
    DDX_Check(pDX, IDC_THROUGH_DISK, m_bThroughDisk);
    DDX_Text(pDX, IDC_COPIES, m_nCopies);
    // The check must directly follow the exchange of its own box, so that a refusal returns the
    // user to it; 0 and 10001 are refused.
    DDV_MinMaxUInt(pDX, m_nCopies, 1, 10000);
    DDX_Check(pDX, IDC_STOP_ON_ERROR, m_bStopOnError);
    DDX_Check(pDX, IDC_CDG, m_bCDG);
}

namespace {
// The value travels as item data on the index AddString returned, so OnOK reads numbers back and
// never parses the displayed text.
void AddEntry(CComboBox& box, UINT nIDS, int data)
{
    CString text;
    text.LoadString(nIDS);
    box.SetItemData(box.AddString(text), static_cast<DWORD_PTR>(data));
}
} // namespace

BOOL CCopyOptionsDlg::OnInitDialog()
{
    // The base call loads the members into the controls. The boxes set below come after it and
    // win: the caller's m_bThroughDisk never shows, nor does m_bFinalize when writers are the
    // target.
    CDialog::OnInitDialog();
    CFerrowApp* app = FerrowApp();
    CheckRadioButton(IDC_REAL_COPY, IDC_SIMULATE_ONLY, IDC_SIMULATE_FIRST);
    if (m_bSourceIsDrive) {
        // Held until OnDestroy, which tests m_bSourceIsDrive again, so that member must not change
        // while the dialog is open.
        app->m_reader.LockSource();
        CheckDlgButton(IDC_THROUGH_DISK, BST_CHECKED);
    } else {
        CheckDlgButton(IDC_THROUGH_DISK, BST_UNCHECKED);
        GetDlgItem(IDC_THROUGH_DISK)->EnableWindow(FALSE);
        CheckDlgButton(IDC_CDG, app->m_bCDGSource ? BST_CHECKED : BST_UNCHECKED);
    }
    GetDlgItem(IDC_CDG)->EnableWindow(FALSE);

    auto* speeds = static_cast<CComboBox*>(GetDlgItem(IDC_SPEED_LIST));
    auto* methods = static_cast<CComboBox*>(GetDlgItem(IDC_METHOD_LIST));
    if (m_bTargetIsWriters) {
        // The first writer decides for all of them; with no writer the type is 0 and both lists
        // stay empty.
        const int type = app->m_recorder.GetCount() ? app->m_recorder.Writer(0).nDriverType : 0;
        if (type >= 1 && type <= 11) {
            if (type == 3 || type == 11) {
                AddEntry(*speeds, IDS_SPEED_1X, 1);
                AddEntry(*speeds, IDS_SPEED_2X, 2);
                AddEntry(*speeds, IDS_SPEED_4X, 4);
                speeds->SetCurSel(1);
            } else if (type == 9) {
                AddEntry(*speeds, IDS_SPEED_2X, 2);
                speeds->SetCurSel(0);
            } else {
                AddEntry(*speeds, IDS_SPEED_1X, 1);
                AddEntry(*speeds, IDS_SPEED_2X, 2);
                speeds->SetCurSel(1);
            }
            m_nSpeed = 2;
            // A null source counts as 0, so the value 3 proves that m_pSource is set. Types 5 to
            // 10 are tested first and get track at once whatever the source says: type 9 with
            // value 3 gets that one entry, while type 4 with value 3 and a single track gets both,
            // disc at once added first.
            const BYTE method = m_pSource ? m_pSource->bSingleSession : 0;
            if (type >= 5 && type <= 10) {
                AddEntry(*methods, IDS_TRACK_AT_ONCE, COPY_TRACK_AT_ONCE);
            } else if (method == 0) {
                AddEntry(*methods, IDS_TRACK_AT_ONCE, COPY_TRACK_AT_ONCE);
            } else if (method == 3) {
                AddEntry(*methods, IDS_DISC_AT_ONCE, COPY_DISC_AT_ONCE);
                if (m_pSource->bTracks == 1)
                    AddEntry(*methods, IDS_TRACK_AT_ONCE, COPY_TRACK_AT_ONCE);
            } else {
                AfxMessageBox(IDS_UNKNOWN_WRITE_METHOD);
                AddEntry(*methods, IDS_TRACK_AT_ONCE, COPY_TRACK_AT_ONCE);
            }
            methods->SetCurSel(0);
        }
        CheckDlgButton(IDC_FINALIZE, BST_CHECKED);
        // Comes after the method list has its selection, which the rule reads.
        ApplyWriteMethodRule();
    } else {
        for (int id : {IDC_SPEED_LIST, IDC_METHOD_LIST, IDC_THROUGH_DISK, IDC_FINALIZE, IDC_REAL_COPY,
                       IDC_SIMULATE_FIRST, IDC_SIMULATE_ONLY, IDC_COPIES, IDC_STOP_ON_ERROR})
            GetDlgItem(id)->EnableWindow(FALSE);
    }
    CenterWindow();
    return TRUE;
}

// Going back to track at once frees the finalize box but leaves it checked; with no method
// selected nothing changes.
void CCopyOptionsDlg::ApplyWriteMethodRule()
{
    auto* methods = static_cast<CComboBox*>(GetDlgItem(IDC_METHOD_LIST));
    const int sel = methods->GetCurSel();
    if (sel < 0)
        return;
    if (methods->GetItemData(sel) == COPY_DISC_AT_ONCE) {
        // A disc written at once is always closed.
        CheckDlgButton(IDC_FINALIZE, BST_CHECKED);
        GetDlgItem(IDC_FINALIZE)->EnableWindow(FALSE);
    } else {
        GetDlgItem(IDC_FINALIZE)->EnableWindow(TRUE);
    }
}

void CCopyOptionsDlg::OnMethodChanged() { ApplyWriteMethodRule(); }

// Radio buttons and lists are read before the base call, which exchanges the other fields and
// closes the dialog. An empty list leaves its member as it was. If the number of copies is refused
// the dialog stays open, and the next OK reads everything again.
void CCopyOptionsDlg::OnOK()
{
    m_nCopyMode = IsDlgButtonChecked(IDC_REAL_COPY) ? 1 : IsDlgButtonChecked(IDC_SIMULATE_FIRST) ? 2 : 3;
    auto* speeds = static_cast<CComboBox*>(GetDlgItem(IDC_SPEED_LIST));
    if (speeds->GetCurSel() >= 0) {
        m_nSpeed = static_cast<int>(speeds->GetItemData(speeds->GetCurSel()));
        FerrowApp()->m_recorder.SetSpeedAll(m_nSpeed);
    }
    auto* methods = static_cast<CComboBox*>(GetDlgItem(IDC_METHOD_LIST));
    if (methods->GetCurSel() >= 0)
        m_nWriteMethod = static_cast<int>(methods->GetItemData(methods->GetCurSel()));
    CDialog::OnOK();
}

void CCopyOptionsDlg::OnHelpButton() { AfxGetApp()->WinHelp(9); }

// Runs however the dialog was closed, so the lock taken in OnInitDialog is released after Cancel
// as well as OK.
void CCopyOptionsDlg::OnDestroy()
{
    if (m_bSourceIsDrive)
        FerrowApp()->m_reader.UnlockSource();
    CDialog::OnDestroy();
}
