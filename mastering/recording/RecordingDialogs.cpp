/*
 * Shows the messages and prompts of a recording, with a lookup that turns a drive's error codes
 * into help topics. The error list is filled once, when its dialog opens, from the recorder's
 * error store; a list row is later used as the index into that store to find the error for Help.
 * The topic is then picked by driver type, from the family's own table first and, for families
 * other than Sony, from the generic one as the last resort. The prompts take their text from a
 * member that the caller sets before DoModal, since the base class's OnInitDialog copies it into
 * the control.
 */
#include "mastering/recording/RecordingDialogs.h"

#include "mastering/model/Utility.h"

#include <cstdio>

namespace {

// Help topic of the Check Disc prompt.
constexpr DWORD kHelpCheckDisc = 5511;
// The help contexts that no table lists.
constexpr DWORD kHelpUnknown = 7069;

// Puts a system icon into a static control of the dialog. The cast is unchecked, so nId must name
// a static control; a missing control or application object leaves the dialog without the icon.
void ShowStandardIcon(CWnd* pDlg, int nId, LPCTSTR pszIcon)
{
    CWinApp* pApp = AfxGetApp();
    CWnd* pIcon = pDlg->GetDlgItem(nId);
    if (pApp && pIcon)
        static_cast<CStatic*>(pIcon)->SetIcon(pApp->LoadStandardIcon(pszIcon));
}

// Pairs an additional sense code with its help topic.
struct HelpEntry {
    BYTE asc;
    DWORD context;
};

// Gives the topic of the first entry with this code, or 0 when there is none. No table may
// therefore use 0 as a topic. The array size is deduced, so a table can grow without a count to
// adjust.
template <size_t N>
DWORD FindHelp(const HelpEntry (&table)[N], BYTE asc)
{
    for (const HelpEntry& e : table)
        if (e.asc == asc)
            return e.context;
    return 0;
}

// 0xCB is absent because its topic depends on the sense key as well; GetSonyHelpContext handles it
// before the search.
const HelpEntry kSonyHelp[] = {
    {0x00, 6501}, {0x02, 6503}, {0x04, 6504}, {0x08, 6505}, {0x09, 6506}, {0x11, 6507}, {0x17, 6508}, {0x18, 6509},
    {0x20, 6510}, {0x21, 6511}, {0x24, 6512}, {0x25, 6513}, {0x26, 6514}, {0x28, 6515}, {0x29, 6516}, {0x2A, 6517},
    {0x3A, 6518}, {0x40, 6519}, {0x43, 6520}, {0x44, 6521}, {0x45, 6522}, {0x47, 6526}, {0x48, 6523}, {0x49, 6524},
    {0x4E, 6525}, {0x53, 6527}, {0x57, 6528}, {0x63, 6529}, {0x64, 6530}, {0x80, 6531}, {0x81, 6532}, {0x85, 6533},
    {0x88, 6534}, {0x89, 6535}, {0xB6, 6536}, {0xB9, 6537}, {0xBF, 6538}, {0xC0, 6539}, {0xC1, 6540}, {0xC2, 6541},
    {0xC3, 6542}, {0xC4, 6543}, {0xC5, 6544}, {0xC6, 6545}, {0xC7, 6546}, {0xC8, 6547}, {0xC9, 6548}, {0xCA, 6549},
    {0xCC, 6552}, {0xCD, 6553}, {0xCE, 6554}, {0xCF, 6555}, {0xD0, 6556}, {0xD1, 6557}, {0xD2, 6558}, {0xD3, 6559},
    {0xD4, 6560},
};

// The codes 0xA0 to 0xB6 and 0xD0 to 0xD6 are computed in GetGenericHelpContext and need no
// entries. Their topics, 7037 to 7059 and 7062 to 7068, fill the gaps around 7060 and 7061 here.
const HelpEntry kGenericHelp[] = {
    {0x03, 7001}, {0x04, 7002}, {0x08, 7003}, {0x09, 7004}, {0x11, 7005}, {0x15, 7006}, {0x17, 7007}, {0x18, 7008},
    {0x1A, 7009}, {0x20, 7010}, {0x21, 7011}, {0x24, 7012}, {0x25, 7013}, {0x26, 7014}, {0x28, 7015}, {0x29, 7016},
    {0x2C, 7018}, {0x30, 7017}, {0x31, 7019}, {0x34, 7020}, {0x3A, 7021}, {0x3D, 7022}, {0x40, 7023}, {0x42, 7024},
    {0x44, 7025}, {0x47, 7026}, {0x50, 7027}, {0x53, 7028}, {0x57, 7029}, {0x5A, 7030}, {0x63, 7031}, {0x64, 7032},
    {0x65, 7033}, {0x81, 7034}, {0x82, 7035}, {0x83, 7036}, {0x84, 7001}, {0xC0, 7060}, {0xC1, 7061},
};

// Holds only what differs from the generic topics. Some codes share a topic with another family,
// such as 0x02 with Sony and 0xB7 with Yamaha.
const HelpEntry kRicohHelp[] = {
    {0x02, 6503}, {0x0C, 7501}, {0x2A, 7502}, {0x37, 7503}, {0x48, 6523}, {0x83, 7504}, {0x90, 7505}, {0xB7, 7506},
    {0xB9, 7507}, {0xC0, 7508}, {0xE0, 7509}, {0xE2, 7510}, {0xE3, 7511}, {0xE4, 7512}, {0xE8, 7513}, {0xE9, 7514},
    {0xEA, 7515}, {0xEB, 7516}, {0xEC, 7517}, {0xED, 7518}, {0xEE, 7519}, {0xEF, 7520}, {0xF0, 7521}, {0xF1, 7522},
    {0xF5, 7523}, {0xF6, 7524}, {0xF7, 7525}, {0xF8, 7526}, {0xF9, 7527}, {0xFC, 7528}, {0xFD, 7529}, {0xFF, 7530},
};

// Also the second choice for the Ricoh driver types, so an entry added here shows up there unless
// kRicohHelp has the same code.
const HelpEntry kYamahaHelp[] = {
    {0x32, 8001}, {0x33, 8002}, {0xB7, 7506}, {0xB8, 8003}, {0xBF, 6538}, {0xE0, 8004}, {0xE1, 8005},
};

} // namespace

// ---------------------------------------------------------------------------------------------
// SCSI Message

CScsiMessageDlg::CScsiMessageDlg(CWnd* pParent) : CDialog(IDD_SCSI_MESSAGE, pParent)
{
}

void CScsiMessageDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SCSI_MESSAGE_TEXT, m_strText);
}

// The base call copies m_strText into the control, so the text must be set before DoModal.
BOOL CScsiMessageDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ShowStandardIcon(this, IDC_SCSI_MESSAGE_ICON, IDI_EXCLAMATION);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Write Disc Errors

BEGIN_MESSAGE_MAP(CWriteErrorsDlg, CDialog)
    ON_BN_CLICKED(IDC_ERRORS_SAVE_AS, OnSaveAs)
    ON_BN_CLICKED(IDHELP, OnHelp)
    ON_LBN_DBLCLK(IDC_ERROR_LIST, OnDblclkErrorList)
END_MESSAGE_MAP()

CWriteErrorsDlg::CWriteErrorsDlg(CWnd* pParent, CRecorder* pRecorder)
    : CDialog(IDD_WRITE_ERRORS, pParent), m_pRecorder(pRecorder ? pRecorder : GetRecorderObject())
{
}

void CWriteErrorsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ERROR_LIST, m_listErrors);
}

// An absent recorder or an empty error store leaves the list empty; the dialog still opens.
BOOL CWriteErrorsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    ShowStandardIcon(this, IDC_WRITE_ERRORS_ICON, IDI_EXCLAMATION);
    if (!m_pRecorder || m_pRecorder->m_errors.IsEmpty())
        return TRUE;
    m_listErrors.ShowScrollBar(SB_BOTH, TRUE);
    // Rows are added in the order of the store, because OnHelp passes the row number to GetAt.
    // Sorting or filtering the list would open the topic of another error.
    for (const RECORDER_ERROR& e : m_pRecorder->m_errors.Snapshot())
        m_listErrors.AddString(CRecorder::FormatErrorLine(e));
    return TRUE;
}

// Writes the rows as they stand in the list box, not the error store. Before the dialog has its
// window the list counts as empty, which gives an empty file and still 0.
int CWriteErrorsDlg::SaveToFile(LPCSTR pszPath)
{
    CStdioFile file;
    if (!file.Open(pszPath, CFile::modeCreate | CFile::modeWrite | CFile::typeText))
        return 104;
    const int n = m_listErrors.GetSafeHwnd() ? m_listErrors.GetCount() : 0;
    for (int i = 0; i < n; ++i) {
        CString line;
        m_listErrors.GetText(i, line);
        file.WriteString(line);
        // WriteString adds no line end of its own.
        file.WriteString("\n");
    }
    file.Close();
    return 0;
}

void CWriteErrorsDlg::OnSaveAs()
{
    CString ext, filter;
    ext.LoadString(IDS_TXT_EXTENSION);
    filter.LoadString(IDS_LOG_FILTER);
    // SaveToFile replaces an existing file, so the file dialog is told to ask before overwriting.
    CFileDialog dlg(FALSE, ext, "error.txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
    if (dlg.DoModal() == IDOK)
        SaveToFile(dlg.GetPathName());
}

// Opens the topic of the selected error. LB_ERR is negative, so the first test covers both a list
// without a window and a list without a selection.
void CWriteErrorsDlg::OnHelp()
{
    const int index = m_listErrors.GetSafeHwnd() ? m_listErrors.GetCurSel() : LB_ERR;
    if (index < 0 || !m_pRecorder || m_pRecorder->m_errors.IsEmpty())
        return;
    RECORDER_ERROR e;
    if (!m_pRecorder->m_errors.GetAt(index, e))
        return;
    // The driver type comes from the error record, so the topic fits the drive that reported it,
    // whichever recorder is selected now.
    const DWORD context = GetHelpContext(e.driverType, e.senseKey, e.asc);
    WinHelp(context, HELP_CONTEXT);
}

void CWriteErrorsDlg::OnDblclkErrorList()
{
    OnHelp();
}

// Never gives 0: a code missing from the table ends at kHelpUnknown, so the generic table is not
// tried for Sony drives.
DWORD CWriteErrorsDlg::GetSonyHelpContext(BYTE bSenseKey, BYTE bAsc)
{
    if (bAsc == 0xCB)
        return bSenseKey == 6 ? 6551 : 6550;
    const DWORD c = FindHelp(kSonyHelp, bAsc);
    return c ? c : kHelpUnknown;
}

// The last step of the lookup, so it too never gives 0. Ranges are computed by offset: 0xA5 gives
// 7037 + 5 = 7042, and 0xD2 gives 7062 + 2 = 7064.
DWORD CWriteErrorsDlg::GetGenericHelpContext(BYTE, BYTE bAsc)
{
    if (bAsc >= 0xA0 && bAsc <= 0xB6)
        return 7037 + (bAsc - 0xA0);
    if (bAsc >= 0xD0 && bAsc <= 0xD6)
        return 7062 + (bAsc - 0xD0);
    const DWORD c = FindHelp(kGenericHelp, bAsc);
    return c ? c : kHelpUnknown;
}

// Gives 0 for an unlisted code, which tells GetHelpContext to try the next table. The sense key
// plays no part.
DWORD CWriteErrorsDlg::GetRicohHelpContext(BYTE, BYTE bAsc)
{
    return FindHelp(kRicohHelp, bAsc);
}

DWORD CWriteErrorsDlg::GetYamahaHelpContext(BYTE, BYTE bAsc)
{
    return FindHelp(kYamahaHelp, bAsc);
}

// Chooses the tables by driver type. For type 9, code 0xE0 is in the Ricoh table and gives 7509,
// though Yamaha has it as 8004; code 0x32 is not, so the Yamaha table gives 8001. For type 3, code
// 0x3A is in no Yamaha entry and falls to the generic 7021.
DWORD CWriteErrorsDlg::GetHelpContext(int nDriverType, BYTE bSenseKey, BYTE bAsc)
{
    DWORD c = 0;
    switch (nDriverType) {
    case 1:
    case 2: return GetSonyHelpContext(bSenseKey, bAsc);
    case 9:
    case 10:
        c = GetRicohHelpContext(bSenseKey, bAsc);
        if (!c)
            c = GetYamahaHelpContext(bSenseKey, bAsc);
        break;
    case 3:
    case 4: c = GetYamahaHelpContext(bSenseKey, bAsc); break;
    default: break;
    }
    return c ? c : GetGenericHelpContext(bSenseKey, bAsc);
}

// ---------------------------------------------------------------------------------------------
// Check Disc

BEGIN_MESSAGE_MAP(CRetryMessageDlg, CDialog)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CRetryMessageDlg::CRetryMessageDlg(CWnd* pParent) : CDialog(IDD_CHECK_DISC, pParent)
{
}

void CRetryMessageDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CHECK_DISC_TEXT, m_strMessage);
}

BOOL CRetryMessageDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    CenterWindow();
    return TRUE;
}

void CRetryMessageDlg::OnHelp()
{
    WinHelp(kHelpCheckDisc, HELP_CONTEXT);
}

// ---------------------------------------------------------------------------------------------
// Multisession warning

CMultisessionWarningDlg::CMultisessionWarningDlg(CWnd* pParent) : CDialog(IDD_MULTISESSION_WARNING, pParent)
{
}

BOOL CMultisessionWarningDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    ShowStandardIcon(this, IDC_MULTISESSION_ICON, IDI_EXCLAMATION);
    CenterWindow();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Please wait

CPleaseWaitDlg::CPleaseWaitDlg(CWnd* pParent) : CDialog()
{
    // Create builds a modeless window and calls OnInitDialog before it returns. Since this runs in
    // the constructor, the override of this class is the one called; a class derived from it would
    // not get its own.
    Create(IDD_PLEASE_WAIT, pParent);
}

BOOL CPleaseWaitDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}
