// The "Writing disc in progress" dialog: what is written and how, the status line, the time
// estimates and the percentage, and the user's stop request back to the loops that write.
#include "mastering/recording/WriteProgress.h"

#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/recording/DiscMaking.h"
#include "mastering/recording/RecordingDialogs.h"
#include "platform/classlib/gui/testhooks.h"
#include "platform/win32/wintime.h"

#include <thread>

namespace {

// One observer serves all progress dialogs; Notify skips it while it is empty.
CWriteProgressDlg::Observer g_observer;

// The help topic of the track error prompt.
constexpr DWORD kHelpTrackError = 5532;

// The two time labels and their values, hidden at first and switched together by ShowTimeFields.
constexpr int kTimeFields[] = {IDC_WP_TOTAL_LABEL, IDC_WP_TOTAL_TIME, IDC_WP_REMAINING_LABEL,
                               IDC_WP_REMAINING_TIME};

// What the template shows before the run changes anything.
struct InitialState {
    int id;
    const char* text;
    BOOL shown;
    BOOL enabled;
};
// Seeds the three maps in the constructor, which then replaces several of the texts. OK starts
// hidden and disabled, and FinishRun brings it out.
constexpr InitialState kInitial[] = {
    {IDC_WP_FILE_NAME, "", TRUE, TRUE},
    {IDC_WP_VOLUME_NAME, "", TRUE, TRUE},
    {IDC_WP_DATA_TRACKS, "", TRUE, TRUE},
    {IDC_WP_AUDIO_TRACKS, "0", TRUE, TRUE},
    {IDC_WP_TRACK_NAME, "", TRUE, TRUE},
    {IDC_WP_TRACK_SIZE, "", TRUE, TRUE},
    {IDC_WP_MODE, "Simulation", TRUE, TRUE},
    {IDC_WP_SPEED, "2X (300 KB/sec)", TRUE, TRUE},
    {IDC_WP_STATUS, "", TRUE, TRUE},
    {IDC_WP_TOTAL_LABEL, "Estimated total writing time:", FALSE, TRUE},
    {IDC_WP_TOTAL_TIME, "00:30:00", FALSE, TRUE},
    {IDC_WP_REMAINING_LABEL, "Estimated remaining time:", FALSE, TRUE},
    {IDC_WP_REMAINING_TIME, "00:00:00", FALSE, TRUE},
    {IDC_WP_PROCESSING, "Processing:", FALSE, TRUE},
    {IDC_WP_PERCENT, "0 %", TRUE, TRUE},
    {IDCANCEL, "Cancel", FALSE, TRUE},
    {IDOK, "OK", FALSE, FALSE},
    {IDC_WP_VIEW_ERRORS, "&View Errors", FALSE, FALSE},
};

} // namespace

// Ends the wait in WaitWriteComplete, which polls this flag; the argument is not used.
void OnWriteComplete(int)
{
    g_bWritePending = 0;
}

// Returns 0 once the flag is cleared and 1 on timeout. No messages are dispatched meanwhile, so
// the dialog neither repaints nor reacts to keys during the wait.
int WaitWriteComplete(DWORD dwTimeout)
{
    // Spins without sleeping or dispatching: tight at first, so that a quick completion is seen
    // at once, then giving way to the manager's thread between looks; the clock is read every
    // few turns.
    constexpr unsigned kTightPolls = 4096;
    // With 64 looks per clock reading, the 4096 tight looks are the first 64 passes; from then on
    // each look that finds the write still pending yields.
    constexpr unsigned kPollsPerReading = 64;
    DWORD start = GetTickCount();
    for (unsigned pass = 0;; ++pass) {
        for (unsigned i = 0; i < kPollsPerReading; ++i) {
            if (g_bWritePending.load() == 0)
                return 0;
            if (pass * kPollsPerReading + i >= kTightPolls)
                std::this_thread::yield();
        }
        const DWORD now = GetTickCount();
        // GetTickCount wraps to 0 after about 49.7 days. The measurement then starts over, so a
        // wait of 5000 ms that had used 3000 gets another full 5000 rather than a false timeout.
        if (now < start) {
            start = now;
            continue;
        }
        if (now - start > dwTimeout) {
            // Cleared here as well, so the flag is 0 on either return and an abandoned write does
            // not look pending to the next wait.
            g_bWritePending = 0;
            return 1;
        }
    }
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWriteProgressDlg, CDialog)
    ON_BN_CLICKED(IDC_WP_VIEW_ERRORS, OnViewErrors)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CWriteProgressDlg::SetObserver(Observer fn)
{
    g_observer = std::move(fn);
}

// The maps are filled before Create, because OnInitDialog runs inside it and copies them to the
// controls. A speed of 0 becomes 1, which keeps the divisor of the time estimate from being zero,
// and a null document gives a total of 0 blocks.
CWriteProgressDlg::CWriteProgressDlg(CVEXMARADoc* pDoc, BOOL bTestWrite, BYTE bSpeed, CWnd* pParent)
    : CDialog(IDD_WRITE_PROGRESS, pParent), m_pDoc(pDoc), m_nTotal(pDoc ? pDoc->m_nTotalBlocks : 0),
      m_wEstimateBlockBytes(2048), m_bTestWrite(bTestWrite), m_bSpeed(bSpeed ? bSpeed : 1), m_bStop(FALSE),
      m_nPercent(0), m_nPercentRange(100), m_bCopying(FALSE), m_pParent(pParent)
{
    for (const InitialState& s : kInitial) {
        m_texts[s.id] = s.text;
        m_shown[s.id] = s.shown;
        m_enabled[s.id] = s.enabled;
    }
    // What opening shows, kept whether or not a window can be made.
    if (pDoc) {
        CString path;
        AbbreviatePath(path, pDoc->GetPathName(), 40);
        m_strFileName = " " + path;
        CString label;
        pDoc->GetVolumeLabel(label);
        m_strVolumeName = " " + label;
        m_texts[IDC_WP_FILE_NAME] = m_strFileName;
        m_texts[IDC_WP_VOLUME_NAME] = m_strVolumeName;
        m_texts[IDC_WP_DATA_TRACKS].Format("%u", pDoc->m_nDataTrackCount);
        m_texts[IDC_WP_AUDIO_TRACKS].Format("%d", static_cast<int>(pDoc->m_TrackList.GetCount()));
    }
    m_texts[IDC_WP_SPEED].Format(" %dX  (%d KB/sec)", m_bSpeed, m_bSpeed * 150);
    m_texts[IDC_WP_MODE] = " " + EngineText(m_bTestWrite ? IDS_MODE_SIMULATION : IDS_MODE_RECORDING);
    // Blocks of 2048 bytes at 150 KB per second for each speed step. For 330000 blocks at 2X:
    // 675840000 / 300 = 2252800, and / 1024 = 2200 seconds, or 36 minutes 40 seconds.
    const DWORD seconds = ((2048u * m_nTotal) / (m_bSpeed * 150u)) / 1024u;
    m_texts[IDC_WP_TOTAL_TIME] = FormatHms(seconds);
    m_texts[IDC_WP_REMAINING_TIME] = FormatHms(seconds);
    Create(IDD_WRITE_PROGRESS, pParent);
    // Puts "0%" in place of the initial text. It also notifies the observer, which is thus called
    // before the constructor has returned.
    UpdateProgress(0, 100, TRUE);
}

CWriteProgressDlg::~CWriteProgressDlg()
{
    // FinishRun normally has destroyed the window already; this covers a dialog dropped before
    // that.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CWriteProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    // Until this attaches the bar, ShowPercent updates the text alone.
    m_bar.SubclassDlgItem(IDC_WP_PROGRESS, this);
    m_bar.SetRange(0, 100);
    // Replays the state kept in the maps, including whatever the constructor set before there was
    // a window.
    for (const auto& [id, text] : m_texts)
        SetDlgItemText(id, text);
    for (const auto& [id, shown] : m_shown)
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    for (const auto& [id, enabled] : m_enabled)
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(enabled);
    // Mixed is the default, also without a document. An empty track list means data only, but the
    // audio kinds are tested first, so an audio layout with no tracks still gets the audio icon.
    UINT icon = IDI_MIXED_CD;
    if (m_pDoc && (m_pDoc->m_nCDType == CDTYPE_AUDIO || m_pDoc->m_nCDType == CDTYPE_UNUSED))
        icon = IDI_AUDIO_CD;
    else if (m_pDoc && m_pDoc->m_TrackList.IsEmpty())
        icon = IDI_DATA_CD;
    if (CWinApp* app = AfxGetApp())
        if (CWnd* w = GetDlgItem(IDC_WP_ICON))
            static_cast<CStatic*>(w)->SetIcon(app->LoadIcon(icon));
    CenterWindow();
    return TRUE;
}

// The map is updated even without a window, so GetItemText, which reads the map and not the
// control, answers the same either way. ShowItem and EnableItem work alike.
void CWriteProgressDlg::SetItemText(int nID, const CString& strText)
{
    m_texts[nID] = strText;
    if (GetSafeHwnd())
        SetDlgItemText(nID, strText);
}

CString CWriteProgressDlg::GetItemText(int nID) const
{
    auto it = m_texts.find(nID);
    return it == m_texts.end() ? CString() : it->second;
}

void CWriteProgressDlg::ShowItem(int nID, BOOL bShow)
{
    m_shown[nID] = bShow;
    if (GetSafeHwnd())
        if (CWnd* w = GetDlgItem(nID))
            w->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

BOOL CWriteProgressDlg::IsItemShown(int nID) const
{
    // An id that was never recorded counts as hidden.
    auto it = m_shown.find(nID);
    return it != m_shown.end() && it->second;
}

void CWriteProgressDlg::EnableItem(int nID, BOOL bEnable)
{
    m_enabled[nID] = bEnable;
    if (GetSafeHwnd())
        if (CWnd* w = GetDlgItem(nID))
            w->EnableWindow(bEnable);
}

BOOL CWriteProgressDlg::IsItemEnabled(int nID) const
{
    auto it = m_enabled.find(nID);
    return it != m_enabled.end() && it->second;
}

void CWriteProgressDlg::FocusItem(int nID)
{
    if (GetSafeHwnd())
        if (CWnd* w = GetDlgItem(nID))
            w->SetFocus();
}

void CWriteProgressDlg::ShowTimeFields(BOOL bShow)
{
    for (int id : kTimeFields)
        ShowItem(id, bShow);
}

void CWriteProgressDlg::SetRemainingSeconds(DWORD dwSeconds)
{
    SetItemText(IDC_WP_REMAINING_TIME, FormatHms(dwSeconds));
}

void CWriteProgressDlg::PumpPaint()
{
    MSG msg;
    // Takes one paint message at most. WM_PAINT keeps coming back until its window is validated,
    // so a loop here might not end.
    if (PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        DispatchMessage(&msg);
}

void CWriteProgressDlg::ShowPercent()
{
    CString text;
    text.Format("%d%%", m_nPercent);
    SetItemText(IDC_WP_PERCENT, text);
    if (m_bar.GetSafeHwnd()) {
        if (m_nPercent == 0)
            m_bar.SetRange(0, 100);
        else
            m_bar.SetPos(m_nPercent);
    }
}

// The writing loops call this to report progress and to learn of a stop request. A total of 0
// changes nothing and returns 0.
int CWriteProgressDlg::UpdateProgress(DWORD dwDone, DWORD dwTotal, BOOL bPump)
{
    if (dwTotal == 0)
        return 0;
    if (dwDone > dwTotal)
        dwDone = dwTotal;
    // The product is formed in 64 bits, since done * 100 would overflow 32 bits above 42949672.
    // The division truncates, so 1 of 3 shows 33 and 100 appears only when all is done.
    m_nPercent = static_cast<int>(static_cast<ULONGLONG>(dwDone) * 100 / dwTotal);
    m_nPercentRange = 100;
    ShowPercent();
    MSG msg;
    // Keys are handled only in a test write, where Esc has to reach OnCancel through
    // PreTranslateMessage. In a real write they stay in the queue.
    if (bPump && m_bTestWrite)
        while (PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_CHAR, PM_REMOVE))
            if (!PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
    if (PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        if (!PreTranslateMessage(&msg))
            DispatchMessage(&msg);
    Notify(PHASE_PROGRESS);
    // Read last, so a stop set by a key or by the observer during this same call is reported at
    // once.
    return m_bStop ? MAKEDISC_STOPPED : 0;
}

void CWriteProgressDlg::Notify(Phase phase)
{
    if (g_observer)
        g_observer(*this, phase);
}

// Sets the flag without calling the base class: the dialog is modeless, and its window has to live
// until the writing loop has seen the stop and FinishRun destroys it.
void CWriteProgressDlg::OnCancel()
{
    // In a test write Esc stops at once once writing is under way; otherwise the user is asked.
    if (!m_bCopying && m_bTestWrite && m_nPercent > 0) {
        m_bStop = TRUE;
        return;
    }
    if (AfxMessageBox(IDS_CONFIRM_CANCEL, MB_YESNO | MB_ICONQUESTION) == IDYES)
        m_bStop = TRUE;
}

void CWriteProgressDlg::OnOK()
{
    // OK is enabled only in FinishRun, where this flag ends the wait.
    m_bStop = TRUE;
}

void CWriteProgressDlg::OnViewErrors()
{
    CWriteErrorsDlg dlg(this);
    dlg.DoModal();
}

void CWriteProgressDlg::OnPaint()
{
    // Constructing the CPaintDC validates the window; without it WM_PAINT would be sent again and
    // again.
    CPaintDC dc(this);
    // Counted anew at each paint, so the number follows changes to the track list during the run.
    if (m_pDoc)
        m_texts[IDC_WP_AUDIO_TRACKS].Format("%d", static_cast<int>(m_pDoc->m_TrackList.GetCount()));
    SetDlgItemText(IDC_WP_AUDIO_TRACKS, m_texts[IDC_WP_AUDIO_TRACKS]);
    SetDlgItemText(IDC_WP_SPEED, m_texts[IDC_WP_SPEED]);
    SetDlgItemText(IDC_WP_MODE, m_texts[IDC_WP_MODE]);
    m_texts[IDC_WP_PERCENT].Format("%d%%", m_nPercent);
    SetDlgItemText(IDC_WP_PERCENT, m_texts[IDC_WP_PERCENT]);
}

// Turns the dialog into its finished state, waits for OK if asked to, and then destroys the
// window. OK is enabled and shown before it gets the focus, which a disabled or hidden control
// cannot take.
void CWriteProgressDlg::FinishRun(BOOL bWait)
{
    EnableItem(IDCANCEL, FALSE);
    EnableItem(IDOK, TRUE);
    ShowItem(IDOK, TRUE);
    FocusItem(IDOK);
    // The flag now means "OK pressed". A stop left over from the run would otherwise skip the
    // wait.
    m_bStop = FALSE;
    if (bWait) {
        while (!m_bStop) {
            PumpPendingMessages(this);
            Notify(PHASE_FINISHED);
            // Nobody is at the keyboard of a test: once the test has seen the finished dialog,
            // the run takes its OK.
            if (VxTestMode() || !GetSafeHwnd())
                OnOK();
        }
    } else {
        Notify(PHASE_FINISHED);
    }
    // The parent is enabled before this window goes away; with the parent still disabled, Windows
    // would activate some other window instead.
    if (m_pParent && m_pParent->GetSafeHwnd())
        m_pParent->EnableWindow(TRUE);
    if (GetSafeHwnd())
        DestroyWindow();
}

// ---------------------------------------------------------------------------------------------
// Track error prompt

BEGIN_MESSAGE_MAP(CTrackErrorDlg, CDialog)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CTrackErrorDlg::CTrackErrorDlg(CWnd* pParent) : CDialog(IDD_TRACK_ERROR, pParent)
{
}

BOOL CTrackErrorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    // The message is copied here, so m_strMessage must be set before DoModal.
    SetDlgItemText(IDC_TRACK_ERROR_TEXT, m_strMessage);
    if (CWinApp* app = AfxGetApp())
        if (CWnd* w = GetDlgItem(IDC_TRACK_ERROR_ICON))
            static_cast<CStatic*>(w)->SetIcon(app->LoadStandardIcon(IDI_QUESTION));
    CenterWindow();
    return TRUE;
}

void CTrackErrorDlg::OnHelp()
{
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(kHelpTrackError, HELP_CONTEXT);
}
