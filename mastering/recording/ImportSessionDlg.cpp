/*
 * Lists the sessions of the disc in the recorder, imports the chosen ones into a tree of file
 * nodes and merges that tree into a layout. ReadSessionList fills the list box and m_sessions in
 * step, and OnOK uses the line number as the index to import each selected session into one shared
 * tree. While an import runs, it calls back through Cancelled, which pumps messages so that
 * OnCancel can set the stop flag. The dialog owns the tree until MergeImportedSession takes it,
 * which must happen after the dialog ended with IDOK and before it is destroyed.
 */
#include "mastering/recording/ImportSessionDlg.h"

#include "mastering/model/Utility.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/DiscChecks.h"
#include "mastering/recording/RecordingDialogs.h"
#include "mastering/recording/RecordingIds.h"

#include <cstring>

namespace {

constexpr DWORD kHelpImportSession = 5523;

DWORD Dword(const BYTE* p)
{
    // Copied bytewise because the pointer may not be aligned for a DWORD; the value is taken in
    // the byte order of the machine.
    DWORD v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The sessions of a disc record and whether the disc takes another one.
BOOL ListSessions(const DISC_INFO& info, std::vector<SESSION_SPAN>& out, BOOL* pbAppendable)
{
    out.clear();
    const BYTE* raw = reinterpret_cast<const BYTE*>(&info);
    const SESSION_ENTRY* entries = nullptr;
    int count = 0;
    DWORD end = 0;
    if (info.bLayoutTag == 1) {
        const auto& si = reinterpret_cast<const SONY_DISC_INFO&>(info);
        *pbAppendable = !((raw[9] & 0xC0) == 0x80) && raw[10] != 0;
        // The last counted session is left out, and the count never passes the entries present: 3
        // sessions with 5 entries list 2, and 0 sessions list none instead of -1.
        count = si.bSessions > 0 ? si.bSessions - 1 : 0;
        count = count < si.bSessionEntries ? count : si.bSessionEntries;
        entries = si.sessions;
        end = si.dwLeadout;
    } else if (info.bLayoutTag == 0) {
        *pbAppendable = (raw[0] & 0x88) == 0x88;
        // The entries the driver filled: one per finished session.
        count = info.bSessionEntries;
        entries = info.sessions;
        end = Dword(raw + 8);
    } else {
        return FALSE;
    }
    if (count > 100)
        count = 100;
    for (int i = 0; i < count; ++i) {
        SESSION_SPAN s;
        // An entry without a number of its own is numbered by its position, counted from 1.
        s.nNumber = entries[i].bSession ? entries[i].bSession : i + 1;
        s.dwStart = entries[i].dwStart;
        // A session reaches to the start of the next one, the last to the end of the disc: starts
        // 0 and 20000 with end 30000 give lengths 20000 and 10000. A next start that is not higher
        // gives 0, since the unsigned difference would wrap to a huge length.
        const DWORD next = i + 1 < count ? entries[i + 1].dwStart : end;
        s.dwLength = next > s.dwStart ? next - s.dwStart : 0;
        out.push_back(s);
    }
    return TRUE;
}

} // namespace

BOOL CRecorderBlockReader::ReadBlocks(DWORD dwBlock, BYTE* pBuffer, WORD wBlocks)
{
    if (!m_pRecorder)
        return FALSE;
    WORD n = wBlocks;
    // The count goes in by address and is compared afterwards, so a read that succeeds but
    // delivers fewer blocks counts as failed.
    return m_pRecorder->DiscRead(0, dwBlock, pBuffer, &n, 2048, 1) == 1 && n == wBlocks;
}

BEGIN_MESSAGE_MAP(CImportSessionDlg, CDialog)
    ON_BN_CLICKED(IDC_IS_REFRESH, OnRefresh)
    ON_LBN_SELCHANGE(IDC_IS_SESSIONS, OnSelChange)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CImportSessionDlg::CImportSessionDlg(CVEXMARADoc* pDoc, CWnd* pParent)
    : CDialog(IDD_IMPORT_SESSION, pParent), m_pDoc(pDoc), m_pRecorder(GetRecorderObject())
{
    std::memset(&m_discInfo, 0, sizeof m_discInfo);
}

CImportSessionDlg::~CImportSessionDlg()
{
    DeleteImportedTree();
}

// Frees the entries below the root and then the root itself. The pointer is cleared, so the
// destructor, OnOK and OnCancel can call this whether or not a tree exists.
void CImportSessionDlg::DeleteImportedTree()
{
    if (!m_pRoot)
        return;
    m_pRoot->DeleteTree(nullptr);
    delete m_pRoot;
    m_pRoot = nullptr;
}

// Passes ownership to the caller: the dialog forgets the tree, and its destructor no longer frees
// it.
CFileNode* CImportSessionDlg::TakeImportedTree()
{
    CFileNode* root = m_pRoot;
    m_pRoot = nullptr;
    return root;
}

void CImportSessionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_IS_SESSIONS, m_listSessions);
    DDX_Text(pDX, IDC_IS_DISC_NAME, m_strDiscName);
    DDX_Radio(pDX, IDC_IS_OVERWRITE_NEWER, m_nOverwrite);
}

BOOL CImportSessionDlg::OnInitDialog()
{
    // Set before the base call, which moves the members into the controls and attaches
    // m_listSessions; ReadSessionList needs that list box and so must come after it.
    m_nOverwrite = 0;
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    m_bBusy = 0;
    m_bCancel = 0;
    ReadSessionList();
    EnableImport();
    CenterWindow();
    return TRUE;
}

void CImportSessionDlg::EnableImport()
{
    const BOOL any = m_listSessions.GetSafeHwnd() && m_listSessions.GetSelCount() > 0;
    if (CWnd* w = GetDlgItem(IDOK))
        w->EnableWindow(any && !m_bBusy);
}

void CImportSessionDlg::ReadSessionList()
{
    CWaitCursor wait;
    m_listSessions.ResetContent();
    m_sessions.clear();
    if (!m_pRecorder)
        return;
    // Asks again until the disc can be used. A layout that already holds an imported session
    // accepts only the disc it came from, recognised by its summary; with another disc the tray
    // opens and the user is prompted. A failed disc query or a cancelled prompt leaves the list
    // empty.
    for (;;) {
        if (m_pRecorder->GetDiscSessionTrackInfo(0, &m_discInfo) != 1)
            return;
        if (!m_pDoc || !m_pDoc->m_bSessionImported || CRecorder::GetDiscSummary(&m_discInfo) == m_pDoc->m_dwSourceDiscId)
            break;
        m_pRecorder->OpenTray(0);
        CRetryMessageDlg prompt(this);
        AfxFormatString1(prompt.m_strMessage, IDS_INSERT_DESTINATION, m_pDoc->m_strSourceDiscName);
        if (prompt.DoModal() == IDCANCEL)
            return;
        m_pRecorder->CloseTray(0);
    }
    std::vector<SESSION_SPAN> sessions;
    BOOL appendable = FALSE;
    if (!ListSessions(m_discInfo, sessions, &appendable)) {
        AfxMessageBox("Not implemented yet");
        return;
    }
    if (!appendable) {
        AfxMessageBox(IDS_DISC_UNRECORDABLE);
        return;
    }
    CRecorderBlockReader disc(m_pRecorder);
    for (const SESSION_SPAN& s : sessions) {
        CString label;
        BOOL importable = FALSE;
        ReadSessionLabel(disc, s, &label, &importable);
        if (label.IsEmpty())
            label = "NO-LABEL";
        CString number, line;
        number.Format("%d", s.nNumber);
        AfxFormatString1(line, IDS_SESSION_LINE, number);
        line += " [" + label + "]";
        if (!importable)
            line += " (not importable)";
        const int i = m_listSessions.AddString(line);
        // The item data carries the importable mark that OnSelChange tests.
        m_listSessions.SetItemData(i, importable ? 1 : 0);
        // Added together with the list line, so that line i and m_sessions[i] are the same
        // session. The list box must therefore keep insertion order.
        m_sessions.push_back(s);
    }
}

void CImportSessionDlg::OnRefresh()
{
    ReadSessionList();
    EnableImport();
}

// Takes back the selection of lines that cannot be imported, so that OnOK meets importable
// sessions only and the import button counts no others.
void CImportSessionDlg::OnSelChange()
{
    for (int i = 0; i < m_listSessions.GetCount(); ++i)
        if (m_listSessions.GetSel(i) > 0 && m_listSessions.GetItemData(i) == 0)
            m_listSessions.SetSel(i, FALSE);
    EnableImport();
}

void CImportSessionDlg::OnHelp()
{
    WinHelp(kHelpImportSession, HELP_CONTEXT);
}

void CImportSessionDlg::OnOK()
{
    // Drops the tree of an earlier attempt, as the dialog stays open after a failed import.
    DeleteImportedTree();
    if (!UpdateData(TRUE))
        return;
    if (m_strDiscName.IsEmpty()) {
        AfxMessageBox(IDS_ENTER_DISC_NAME);
        GotoDlgCtrl(GetDlgItem(IDC_IS_DISC_NAME));
        return;
    }
    m_bBusy = 1;
    m_bCancel = 0;
    EnableWindow(FALSE);
    EnableImport();
    m_pRoot = new CFileNode;
    m_pRoot->m_dwAttributes = FILE_ATTRIBUTE_DIRECTORY;
    // The drive is set to 2048-byte blocks before the import, because CRecorderBlockReader reads
    // blocks of that size.
    if (m_pRecorder && m_pRecorder->m_nSelected > 0)
        m_pRecorder->ModeSelectBlockSizeSpeed(2048, static_cast<BYTE>(m_pRecorder->m_selected[0].defaultSpeed), 0);
    CRecorderBlockReader disc(m_pRecorder);
    // Stays -1 when no line is selected, which then takes the failure way out: the empty tree is
    // deleted and the dialog remains open.
    int result = -1;
    for (int i = 0; i < m_listSessions.GetCount() && i < static_cast<int>(m_sessions.size()); ++i) {
        if (m_listSessions.GetSel(i) <= 0)
            continue;
        // All chosen sessions go into the same root in list order; the first failure or a cancel
        // ends the loop.
        result = ImportSessionTree(disc, m_sessions[static_cast<size_t>(i)], m_pRoot, *this);
        if (result != 0 || m_bCancel)
            break;
    }
    EnableWindow(TRUE);
    m_bBusy = 0;
    EnableImport();
    if (m_bCancel) {
        // Confirmed while the import ran: nothing of it is kept.
        DeleteImportedTree();
        EndDialog(IDCANCEL);
        return;
    }
    if (result != 0) {
        DeleteImportedTree();
        return;
    }
    m_pRoot->SetName("\\");
    EndDialog(IDOK);
}

// Outside an import this closes the dialog at once. During one it only sets the flag after a
// confirmation, because OnOK is still running further up the call stack and working on the tree.
void CImportSessionDlg::OnCancel()
{
    if (m_bBusy) {
        if (AfxMessageBox(IDS_ABORT_IMPORT, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // The import stops at its next folder and ends the dialog.
        m_bCancel = 1;
        return;
    }
    DeleteImportedTree();
    m_bCancel = 1;
    m_bBusy = 0;
    EndDialog(IDCANCEL);
}

BOOL CImportSessionDlg::Cancelled()
{
    AfxPumpMessages();
    return m_bCancel;
}

void CImportSessionDlg::ReadingFolder(const CString& strPath)
{
    if (CWnd* w = GetDlgItem(IDC_IS_STATUS))
        w->SetWindowText("Reading folder: " + strPath);
}

// The message number doubles as the help context when arguments are filled in.
void CImportSessionDlg::Message(UINT nId, const CString& strArg1, const CString& strArg2)
{
    if (strArg1.IsEmpty() && strArg2.IsEmpty()) {
        AfxMessageBox(nId);
        return;
    }
    CString text;
    AfxFormatString2(text, nId, strArg1, strArg2);
    AfxMessageBox(text, MB_OK, nId);
}

BOOL MergeImportedSession(CVEXMARADoc* pDoc, CImportSessionDlg& dlg)
{
    CRecorder* recorder = GetRecorderObject();
    CFileNode* tree = dlg.GetImportedTree();
    if (!pDoc || !recorder || !tree)
        return FALSE;
    DWORD start = 0;
    if (!GetNextSessionStart(*recorder, TRUE, &start))
        return FALSE;
    if (CVEXMARASettings* settings = GetVexmaraSettings())
        settings->m_nReplaceAnswer = 1;
    // Taken only after the session start was read, so that on the earlier failure the dialog still
    // owns the tree.
    tree = dlg.TakeImportedTree();
    pDoc->MergeSessionTree(&pDoc->m_RootFolder, tree, dlg.m_nOverwrite);
    // The merge moved or dropped every entry; the root stays the caller's.
    tree->DeleteTree(nullptr);
    delete tree;
    pDoc->m_strSourceDiscName = dlg.m_strDiscName;
    // ReadSessionList compares this identity with the inserted disc the next time a session is
    // imported into the layout.
    pDoc->m_dwSourceDiscId = CRecorder::GetDiscSummary(&dlg.m_discInfo);
    pDoc->m_bSessionImported = 1;
    pDoc->m_nSessionStartBlock = start;
    pDoc->AllocateBlocks();
    pDoc->SetModifiedFlag(TRUE);
    return TRUE;
}
