/*
 * Implements the small dialogs of the layout model and the functions that run two of them. Most
 * are modal: the caller fills the public strings, DoModal copies them to the controls through
 * DoDataExchange, and the caller reads the strings and the closing button's id afterwards. The
 * import progress dialog is modeless instead; it stays up during a long operation and only records
 * in m_bCancelled that the user wants to stop. The ISO name dialog also checks its text at every
 * change, not just when it closes.
 */
#include "mastering/model/ModelDialogs.h"

#include "mastering/model/IsoNames.h"
#include "mastering/model/Utility.h"
#include "platform/win32/system.h"

namespace {

// Help topics of the dialogs' Help buttons.
constexpr DWORD kHelpMove = 5525;
constexpr DWORD kHelpIsoName = 5516;
// Longest names the name boxes take.
constexpr int kMaxLayoutNameChars = 64;
// Limits the length only; the level-1 rule, which allows 12 characters at most, is applied in
// OnNameUpdate.
constexpr int kMaxIsoNameChars = 31;

// Selects the whole text, so that the first key typed replaces the suggestion.
void FocusWithSelection(CEdit& edit)
{
    if (!edit.GetSafeHwnd())
        return;
    edit.SetFocus();
    edit.SetSel(0, -1);
}

} // namespace

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CImportProgressDlg, CDialog)
END_MESSAGE_MAP()

CImportProgressDlg::CImportProgressDlg(CWnd* pParent) : CDialog(), m_bCancelled(FALSE)
{
    // Creates the modeless window at once, so the dialog is already on screen when the constructor
    // returns; OnInitDialog runs inside this call.
    Create(IDD_IMPORT_PROGRESS, pParent);
}

CImportProgressDlg::~CImportProgressDlg() = default;

BOOL CImportProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_bCancelled = FALSE;
    ApplyDialogFont(this);
    CenterWindow();
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CImportProgressDlg::SetFileText(LPCSTR pszPath)
{
    if (GetSafeHwnd())
        SetDlgItemText(IDC_IMPORT_FILE, pszPath);
}

// Does not call the base class, which would close the window. Answering No leaves the flag as it
// was, so a cancellation once confirmed is not taken back by a later No.
void CImportProgressDlg::OnCancel()
{
    // The walk notices the flag at its next message dispatch; the dialog stays open.
    CWnd* pOwner = GetOwner();
    // Keeps the user out of the owner window while the question is open, since the interrupted
    // operation has not ended. Each path must reach the matching EnableWindow(TRUE) below, or the
    // owner would stay locked.
    if (pOwner)
        pOwner->EnableWindow(FALSE);
    if (AfxMessageBox(IDS_CONFIRM_CANCEL, MB_YESNO | MB_ICONQUESTION) == IDYES)
        m_bCancelled = TRUE;
    if (pOwner)
        pOwner->EnableWindow(TRUE);
    // The message box ran its own message loop, in which this window may have been destroyed, so
    // the handle is tested again.
    if (GetSafeHwnd())
        SetFocus();
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CCreateFolderDlg, CDialog)
END_MESSAGE_MAP()

CCreateFolderDlg::CCreateFolderDlg(CDocument*, CWnd* pParent) : CDialog(IDD_CREATE_FOLDER, pParent)
{
}

void CCreateFolderDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FOLDER_NAME, m_editName);
    // The current folder is only shown: a deep folder's long path must not stop the dialog.
    if (!pDX->m_bSaveAndValidate)
        DDX_Text(pDX, IDC_CURRENT_FOLDER, m_strCurrentFolder);
    // The checks must directly follow the exchange of the name, because a failed check returns the
    // focus to the control exchanged last. DDV_MinChars is what refuses an empty name;
    // DDV_LayoutName lets it pass.
    DDX_Text(pDX, IDC_FOLDER_NAME, m_strName);
    DDV_MaxChars(pDX, m_strName, kMaxLayoutNameChars);
    DDV_MinChars(pDX, m_strName, 1);
    DDV_LayoutName(pDX, m_strName);
}

BOOL CCreateFolderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    CenterWindow();
    // Must come after the base call, whose data exchange attaches m_editName to its control.
    // Returning FALSE then tells the dialog manager that the focus is already set; TRUE would move
    // it to the default control.
    FocusWithSelection(m_editName);
    return FALSE;
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRenameDlg, CDialog)
END_MESSAGE_MAP()

CRenameDlg::CRenameDlg(CDocument*, CWnd* pParent) : CDialog(IDD_RENAME, pParent), m_bFolder(FALSE)
{
}

void CRenameDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RENAME_TO, m_editTo);
    DDX_Text(pDX, IDC_CURRENT_FOLDER, m_strCurrentFolder);
    DDX_Text(pDX, IDC_RENAME_FROM, m_strFrom);
    // Exchanged last of the texts, so that a failed check below puts the focus on the new name and
    // not on the read-out of the old one.
    DDX_Text(pDX, IDC_RENAME_TO, m_strTo);
    DDV_MaxChars(pDX, m_strTo, kMaxLayoutNameChars);
    DDV_MinChars(pDX, m_strTo, 1);
    DDV_LayoutName(pDX, m_strTo);
}

BOOL CRenameDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    CenterWindow();
    FocusWithSelection(m_editTo);
    return FALSE;
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMoveDlg, CDialog)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CMoveDlg::CMoveDlg(CWnd* pParent) : CDialog(IDD_MOVE, pParent)
{
}

void CMoveDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CURRENT_FOLDER, m_strCurrentFolder);
    DDX_Text(pDX, IDC_MOVE_TO, m_strTo);
    DDX_Text(pDX, IDC_MOVE_FROM, m_strFrom);
}

BOOL CMoveDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    // An empty caption keeps the title from the dialog template.
    if (!m_strCaption.IsEmpty())
        SetWindowText(m_strCaption);
    CenterWindow();
    return TRUE;
}

void CMoveDlg::OnHelp()
{
    WinHelp(kHelpMove, HELP_CONTEXT);
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CIsoNameDlg, CDialog)
    ON_EN_CHANGE(IDC_ISO_NEW_NAME, OnNameUpdate)
    ON_BN_CLICKED(IDC_ISO_YES_TO_ALL, OnYesToAll)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CIsoNameDlg::CIsoNameDlg(CWnd* pParent) : CDialog(IDD_ISO_NAME, pParent), m_bFolder(FALSE)
{
}

void CIsoNameDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ISO_NEW_NAME, m_editName);
    DDX_Text(pDX, IDC_ISO_NEW_NAME, m_strNewName);
    DDV_MaxChars(pDX, m_strNewName, kMaxIsoNameChars);
    DDX_Text(pDX, IDC_ISO_BAD_NAME, m_strBadName);
    DDX_Text(pDX, IDC_ISO_PROMPT, m_strPrompt);
}

BOOL CIsoNameDlg::OnInitDialog()
{
    // Judges the caller's suggestion before the user can edit it. The result decides whether
    // OnNameUpdate has a valid name to go back to.
    m_bHaveValid = IsValidIsoFileName(m_strNewName, m_bFolder) != 0;
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    CenterWindow();
    FocusWithSelection(m_editName);
    return FALSE;
}

// Every change of the box is held against the level-1 rule: an invalid text gives way to the
// last valid one. A suggestion that is itself invalid leaves nothing to go back to; then the
// box takes what is typed until it first holds a valid name.
void CIsoNameDlg::OnNameUpdate()
{
    // SetWindowText raises another change notification, so m_bRestoring keeps the handler from
    // reacting to its own edits. The box also cannot be read before DDX_Control has attached it.
    if (m_bRestoring || !m_editName.GetSafeHwnd())
        return;
    CString text;
    m_editName.GetWindowText(text);
    // Typed letters become capitals (the box's upper-case style, kept here too).
    CString upper = text;
    upper.MakeUpper();
    if (upper != text) {
        int start = 0, end = 0;
        // Replacing the text resets the caret, so the selection is saved and put back; otherwise
        // typing in the middle of a name would jump.
        m_editName.GetSel(start, end);
        m_bRestoring = TRUE;
        m_editName.SetWindowText(upper);
        m_editName.SetSel(start, end);
        m_bRestoring = FALSE;
        text = upper;
    }
    if (IsValidIsoFileName(text, m_bFolder)) {
        m_strNewName = text;
        m_bHaveValid = TRUE;
        return;
    }
    // With the suggestion "MY FILE.TXT", invalid for its space, edits are accepted here until the
    // box holds, say, "MYFILE.TXT"; from then on invalid texts are undone.
    if (!m_bHaveValid) {
        m_strNewName = text;
        return;
    }
    // Example: after "README.TXT", typing S gives "README.TXTS", whose extension is too long, so
    // the box returns to "README.TXT" with the caret at the end. An empty text is invalid too, so
    // deleting the only character of "A" brings it back.
    m_bRestoring = TRUE;
    m_editName.SetWindowText(m_strNewName);
    m_editName.SetSel(m_strNewName.GetLength(), m_strNewName.GetLength());
    m_bRestoring = FALSE;
    MessageBeep(0xFFFFFFFF);
}

// Closes without a final data exchange; the name the caller gets is the one OnNameUpdate last
// stored in m_strNewName.
void CIsoNameDlg::OnYesToAll()
{
    EndDialog(IDC_ISO_YES_TO_ALL);
}

void CIsoNameDlg::OnHelp()
{
    WinHelp(kHelpIsoName, HELP_CONTEXT);
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CConfirmReplaceDlg, CDialog)
    ON_BN_CLICKED(IDYES, OnYes)
    ON_BN_CLICKED(IDC_YES_TO_ALL, OnYesToAll)
    ON_BN_CLICKED(IDNO, OnNo)
END_MESSAGE_MAP()

CConfirmReplaceDlg::CConfirmReplaceDlg(CWnd* pParent) : CDialog(IDD_CONFIRM_REPLACE, pParent)
{
}

void CConfirmReplaceDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_REPLACE_OLD_PATH, m_strExistingPath);
    DDX_Text(pDX, IDC_REPLACE_OLD_DETAILS, m_strExistingDetails);
    DDX_Text(pDX, IDC_REPLACE_NEW_PATH, m_strNewPath);
    DDX_Text(pDX, IDC_REPLACE_NEW_DETAILS, m_strNewDetails);
}

BOOL CConfirmReplaceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    if (CWinApp* pApp = AfxGetApp()) {
        if (CWnd* pIcon = GetDlgItem(IDC_REPLACE_ICON))
            static_cast<CStatic*>(pIcon)->SetIcon(pApp->LoadStandardIcon(IDI_WARNING));
    }
    CenterWindow();
    return TRUE;
}

// This and the two handlers below close the dialog with the button's own id, which DoModal
// returns. No exchange is needed, as the dialog only displays its texts.
void CConfirmReplaceDlg::OnYes()
{
    EndDialog(IDYES);
}

void CConfirmReplaceDlg::OnYesToAll()
{
    EndDialog(IDC_YES_TO_ALL);
}

void CConfirmReplaceDlg::OnNo()
{
    EndDialog(IDNO);
}

// ---------------------------------------------------------------------------------------------

CTransferRateDlg::CTransferRateDlg(CWnd* pParent) : CDialog(IDD_TRANSFER_RATE, pParent)
{
}

void CTransferRateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_TRANSFER_RATE, m_strRate);
}

// ---------------------------------------------------------------------------------------------

int AskConfirmReplace(const CString& strExistingPath, const CString& strExistingDetails, const CString& strNewPath,
                      const CString& strNewDetails)
{
    // The result is the id of the closing button: IDYES, IDC_YES_TO_ALL or IDNO, or IDCANCEL when
    // the dialog is dismissed. Callers must tell "no" from "cancel".
    CConfirmReplaceDlg dlg(nullptr);
    dlg.m_strExistingPath = strExistingPath;
    dlg.m_strExistingDetails = strExistingDetails;
    dlg.m_strNewPath = strNewPath;
    dlg.m_strNewDetails = strNewDetails;
    return static_cast<int>(dlg.DoModal());
}

// strNewName goes in as the suggestion and comes out as the chosen name, but only for OK and
// yes-to-all; after any other answer it keeps the caller's value. bFolder must be set before
// DoModal, since the name checks read it.
int AskIsoName(CWnd* pParent, const CString& strBadName, UINT nPrompt, CString& strNewName, BOOL bFolder)
{
    CIsoNameDlg dlg(pParent);
    dlg.m_strBadName = strBadName;
    dlg.m_strPrompt.LoadString(nPrompt);
    dlg.m_strNewName = strNewName;
    dlg.m_bFolder = bFolder;
    int answer = static_cast<int>(dlg.DoModal());
    if (answer == IDOK || answer == IDC_ISO_YES_TO_ALL)
        strNewName = dlg.m_strNewName;
    return answer;
}

// The modeless progress dialog has no message loop of its own, so its OnCancel can run only while
// the working code lets messages be dispatched.
void PumpPendingMessages(CWnd*)
{
    AfxPumpMessages();
}
