/*
 * Shows the progress of recording and of scanning a disc in modeless dialogs, and asks one
 * question before a copy. CProgressDialog creates the window and its bar in the constructor; the
 * copy code then calls SetupInfo once and UpdateProgress repeatedly. UpdateProgress also pumps
 * messages, which is how a click on Cancel reaches OnCancel and comes back as the return value.
 * Writer names and failures are read from the program's shared recorder, and g_pCurrent gives
 * access to the live copy dialog.
 */
#include "copy/copyprogressdlg.h"

#include "copy/copyapp.h"
#include "copy/resource.h"
#include "mastering/model/Utility.h"

namespace {

CCopyProgressDlg* g_pCurrent = nullptr;

// The three tables run in parallel: the same index gives the label, name and status controls of
// one writer's row.
const int kRowLabels[6] = {1075, 1076, 1077, 1078, 1079, 1080};
const int kRowNames[6] = {IDC_ROW_NAME1, IDC_ROW_NAME2, IDC_ROW_NAME3, IDC_ROW_NAME4, IDC_ROW_NAME5, IDC_ROW_NAME6};
const int kRowStatus[6] = {IDC_ROW_STATUS1, IDC_ROW_STATUS2, IDC_ROW_STATUS3,
                           IDC_ROW_STATUS4, IDC_ROW_STATUS5, IDC_ROW_STATUS6};

const char* DiscKindText(BYTE kind)
{
    switch (kind) {
    case 0: return "CD-DA";
    case 1: return "CD-ROM";
    case 2: return "CD-ROM XA Mode 1";
    case 3: return "CD-ROM XA Mode 2";
    case 4: return "CD-I";
    default: return "Unknown";
    }
}

} // namespace

// The window is created during base construction, so OnInitDialog runs as CProgressDialog's
// version; an override in a derived class would not be reached. Derived setup therefore belongs
// after this constructor.
CProgressDialog::CProgressDialog(UINT nIDTemplate, CWnd* pParent) { Create(nIDTemplate, pParent); }

CProgressDialog::~CProgressDialog()
{
    // The handle is null when creation failed or the window is already gone.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CProgressDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    // The operation ends a progress dialog, not the user.
    if (CMenu* pMenu = GetSystemMenu(FALSE))
        pMenu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    m_bar.SubclassDlgItem(IDC_PROGRESS_BAR, this);
    m_bar.SetRange(0, 100);
    CenterWindow();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CCopyProgressDlg, CDialog)
END_MESSAGE_MAP()

CCopyProgressDlg::CCopyProgressDlg(CWnd* pParent) : CProgressDialog(IDD_COPY_PROGRESS, pParent) { g_pCurrent = this; }

CCopyProgressDlg::~CCopyProgressDlg()
{
    // Cleared only if it still points here, so destroying an older dialog does not unregister a
    // newer one.
    if (g_pCurrent == this)
        g_pCurrent = nullptr;
}

CCopyProgressDlg* CCopyProgressDlg::Current() { return g_pCurrent; }

void CCopyProgressDlg::SetupInfo(const READER_DISC_INFO* source, int speed, int simulate)
{
    m_bSimulate = simulate;
    // Cancel is offered only in a simulation; a real recording runs with it disabled.
    GetDlgItem(IDCANCEL)->EnableWindow(simulate ? TRUE : FALSE);
    SetDlgItemText(IDC_DISC_KIND, DiscKindText(source->bKind));
    SetDlgItemInt(IDC_TOTAL_TRACKS, source->bTracks, FALSE);
    SetDlgItemInt(IDC_TOTAL_BLOCKS, source->dwDiscBlocks, FALSE);
    CRecorder& rec = FerrowApp()->m_recorder;
    for (int row = 0; row < 6; ++row) {
        if (row < rec.GetCount()) {
            const WRITER_INFO& w = rec.Writer(row);
            CString name;
            name.Format("%s (han:%d,id:%d,lun:%d)", w.szModelName, w.bAdapter, w.bTarget, w.bLun);
            SetDlgItemText(kRowNames[row], name);
        } else {
            // Rows beyond the writer count are hidden, and their status text is emptied.
            GetDlgItem(kRowLabels[row])->ShowWindow(SW_HIDE);
            GetDlgItem(kRowNames[row])->ShowWindow(SW_HIDE);
            SetDlgItemText(kRowStatus[row], "");
        }
    }
    CString text;
    // Single speed is 150 KB per second, so 8X shows "8X (1200 KB/sec)".
    text.Format("%dX (%d KB/sec)", speed, speed * 150);
    SetDlgItemText(IDC_SPEED_TEXT, text);
    SetDlgItemText(IDC_RECORDING_MODE, simulate ? "Simulation" : "Recording");
    const std::string time = FormatWritingTime(source->dwDiscBlocks, speed);
    SetDlgItemText(IDC_TOTAL_TIME, time.c_str());
    SetDlgItemText(IDC_TIME_LEFT, time.c_str());
    UpdateWriterStatus();
    // Paints now, without waiting for the message loop, which may not run until the first progress
    // update.
    UpdateWindow();
}

void CCopyProgressDlg::SetCopies(UINT total, UINT done)
{
    SetDlgItemInt(IDC_TOTAL_COPIES, total, FALSE);
    SetDlgItemInt(IDC_COPIES_DONE, done, FALSE);
}

// Shows the progress and returns COPY_CANCELLED once Cancel was pressed, otherwise 0. With a total
// of 0 it returns early, before messages are pumped or a cancel is reported.
int CCopyProgressDlg::UpdateProgress(DWORD done, DWORD total, int simulate)
{
    if (total == 0)
        return 0;
    // The product is formed in 64 bits, since in 32 bits it would overflow above 42,949,672
    // blocks. The division rounds down: 150000 of 333000 gives 45.
    m_nPercent = static_cast<int>(static_cast<ULONGLONG>(done) * 100 / total);
    CString text;
    text.Format("%d%%", m_nPercent);
    SetDlgItemText(IDC_PERCENT, text);
    if (m_nPercent)
        m_bar.SetPos(m_nPercent);
    else
        m_bar.SetRange(0, 100);
    const int failed = FerrowApp()->m_recorder.CountFailed();
    // The row texts are rewritten only when the failure count passes its highest value so far,
    // which avoids redrawing them at each update.
    if (failed > m_nMostFailed) {
        m_nMostFailed = failed;
        UpdateWriterStatus();
    }
    // The toolkit runs its pending events together: while a pass records, the main window is
    // disabled and Cancel with it, so only painting reaches the program.
    AfxPumpMessages();
    (void)simulate;
    // Tested after the pump, so a click handled in this very call already ends the pass. The flag
    // is not cleared here, and later updates report it again.
    return m_bCancelled ? COPY_CANCELLED : 0;
}

void CCopyProgressDlg::UpdateWriterStatus()
{
    if (!GetSafeHwnd() || !g_pCurrent)
        return;
    CRecorder& rec = FerrowApp()->m_recorder;
    for (int row = 0; row < rec.GetCount() && row < 6; ++row)
        SetDlgItemText(kRowStatus[row], rec.IsFailed(row) ? "Error" : "OK");
}

void CCopyProgressDlg::SetStatusText(int line, const std::string& text)
{
    SetDlgItemText(line == 0 ? IDC_STATUS_LINE1 : IDC_STATUS_LINE2, text.c_str());
}

void CCopyProgressDlg::SetRemainingBlocks(DWORD blocks, int speed)
{
    SetDlgItemText(IDC_TIME_LEFT, FormatWritingTime(blocks, speed).c_str());
}

// CDialog's handler is left out on purpose of the flow: it would call EndDialog, which hides a
// modeless window without destroying it.
void CCopyProgressDlg::OnCancel()
{
    // The dialog stays: the pass ends at its next update.
    m_bCancelled = 1;
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTaoWarningDlg, CDialog)
    ON_BN_CLICKED(IDC_KEEP_ADDRESSES, OnKeep)
    ON_BN_CLICKED(IDC_COPY_ALL_BLOCKS, OnCopyAll)
    ON_BN_CLICKED(IDC_HELP_BUTTON, OnHelpButton)
END_MESSAGE_MAP()

CTaoWarningDlg::CTaoWarningDlg(CWnd* pParent) : CDialog(IDD_TAO_WARNING, pParent) {}

BOOL CTaoWarningDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The answer is read from this flag, not from the buttons, so it must start in step with the
    // radio checked below. The click handlers keep it current, and it outlives the window.
    m_bKeepAddresses = 1;
    CheckRadioButton(IDC_COPY_ALL_BLOCKS, IDC_KEEP_ADDRESSES, IDC_KEEP_ADDRESSES);
    CenterWindow();
    return TRUE;
}

void CTaoWarningDlg::OnKeep() { m_bKeepAddresses = 1; }
void CTaoWarningDlg::OnCopyAll() { m_bKeepAddresses = 0; }
void CTaoWarningDlg::OnHelpButton() { AfxGetApp()->WinHelp(11); }

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CScanCDDlg, CDialog)
END_MESSAGE_MAP()

CScanCDDlg::CScanCDDlg() : CProgressDialog(IDD_SCAN_CD, nullptr) {}

// Expects m_nTotal and m_nPercent to be set already. The track index counts from 0 and is shown
// from 1.
void CScanCDDlg::ShowTexts(int current)
{
    CString text;
    text.Format("Total %d tracks, reading track %d ...", m_nTotal, current + 1);
    SetDlgItemText(IDC_STATUS_TEXT, text);
    text.Format("%d%%", m_nPercent);
    SetDlgItemText(IDC_PERCENT, text);
}

// Starts the bar at the present position: track index 3 of 12 gives 25 percent, the text "reading
// track 4" and a bar running from 25 to 100. A total of 0 is ignored, which also avoids the
// division.
void CScanCDDlg::SetRange(int current, int total)
{
    if (total == 0)
        return;
    m_nTotal = total;
    m_nPercent = current * 100 / total;
    ShowTexts(current);
    m_bar.SetRange(static_cast<short>(m_nPercent), 100);
}

void CScanCDDlg::SetPos(int current)
{
    // Without a total there is nothing to divide by, so SetRange has to come first.
    if (m_nTotal == 0)
        return;
    m_nPercent = current * 100 / m_nTotal;
    ShowTexts(current);
    m_bar.SetPos(m_nPercent);
}
