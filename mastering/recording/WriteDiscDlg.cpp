/*
 * Lets the user choose recorder, speed, method and format, then makes the copies one by one.
 * OnInitDialog and FillRecorderControls fill the combo boxes, storing the numeric code of a choice
 * as its item data, and OnMethodChanged locks the boxes that do not fit the method. Both buttons
 * end in MakeCopies, which reads the controls back, has CheckDisc test the disc in the drive, and
 * passes a DISC_RUN_REQUEST to the installed handler. SetMakeDiscHandler therefore has to be
 * called before a copy can be made. CheckDisc is static and also leaves the disc's facts in the
 * document for later steps.
 */
#include "mastering/recording/WriteDiscDlg.h"

#include "mastering/model/Utility.h"
#include "mastering/recording/DiscChecks.h"
#include "mastering/recording/RecordingDialogs.h"
#include "mastering/recording/RecordingIds.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kHelpWriteDisc = 5534;
constexpr int kMaxDiscTracks = 99;

// The handler is a function-local static, so it is constructed on first use and can be installed
// from another file's static initialiser whatever the order.
PFNMAKEDISC& MakeDiscHandler()
{
    static PFNMAKEDISC fn;
    return fn;
}

// These codes travel as combo item data and reach the request unchanged, so they have to agree
// with the values listed at bMethod and bFormat in the header.
constexpr BYTE METHOD_TAO = 0, METHOD_PACKET = 1, METHOD_DAO = 3;
constexpr BYTE FORMAT_CDDA = 0, FORMAT_CDROM = 1, FORMAT_XA = 3;

void AddItem(CComboBox& cb, LPCSTR text, DWORD data)
{
    // The data is attached through the index AddString returns, so it belongs to the right text
    // wherever the box puts the item. A failed add returns a negative index and is skipped.
    const int i = cb.AddString(text);
    if (i >= 0)
        cb.SetItemData(i, data);
}

// The item data of the selection, or the fallback when nothing is selected.
BYTE SelectedData(const CComboBox& cb, BYTE fallback)
{
    // A box whose window does not exist yet counts as having no selection.
    const int i = cb.GetSafeHwnd() ? cb.GetCurSel() : CB_ERR;
    return i < 0 ? fallback : static_cast<BYTE>(cb.GetItemData(i));
}

void Enable(CWnd* dlg, int id, BOOL on)
{
    if (CWnd* w = dlg->GetDlgItem(id))
        w->EnableWindow(on);
}

void Check(CWnd* dlg, int id, int state)
{
    if (CWnd* w = dlg->GetDlgItem(id))
        static_cast<CButton*>(w)->SetCheck(state);
}

// The non-image layouts with data. They leave the order and single-track boxes to the user, and
// CheckDisc lets them go on a disc that already has tracks after a warning.
bool KeepsOrderChoice(CDImageType kind)
{
    return kind == CDTYPE_DATA || kind == CDTYPE_MIXED || kind == CDTYPE_AUDIO_DATA;
}

// CDTYPE_UNUSED is handled as audio here and in IconOfKind.
bool AudioKind(CDImageType kind)
{
    return kind == CDTYPE_AUDIO || kind == CDTYPE_UNUSED;
}

UINT IconOfKind(CDImageType kind)
{
    switch (kind) {
    case CDTYPE_DATA:
    case CDTYPE_DATA_IMAGE: return IDI_CD_DATA;
    case CDTYPE_AUDIO:
    case CDTYPE_UNUSED: return IDI_CD_AUDIO;
    case CDTYPE_MIXED:
    case CDTYPE_MIXED_IMAGE: return IDI_CD_MIXED;
    case CDTYPE_AUDIO_DATA:
    case CDTYPE_AUDIO_DATA_IMAGE: return IDI_CD_AUDIO_DATA;
    default: return 0;
    }
}

// Asks for the right disc with the Check Disc prompt: Retry (TRUE) or Cancel.
BOOL PromptForDisc(CWnd* pParent, UINT nMessage, LPCSTR pszArg)
{
    CRetryMessageDlg dlg(pParent);
    // The argument replaces %1 in the string resource.
    AfxFormatString1(dlg.m_strMessage, nMessage, pszArg);
    return dlg.DoModal() != IDCANCEL;
}

} // namespace

void SetMakeDiscHandler(PFNMAKEDISC fn)
{
    MakeDiscHandler() = std::move(fn);
}

BEGIN_MESSAGE_MAP(CWriteDiscDlg, CDialog)
    ON_BN_CLICKED(IDC_WD_CLOSE_SESSION, OnCloseSession)
    ON_CBN_SELCHANGE(IDC_WD_METHOD, OnMethodChanged)
    ON_BN_CLICKED(IDC_WD_DISC_INFO, OnDiscInfo)
    ON_BN_CLICKED(IDC_WD_EJECT, OnEject)
    ON_BN_CLICKED(IDHELP, OnHelp)
    ON_BN_CLICKED(IDC_WD_CHANGE, OnChange)
    ON_BN_CLICKED(IDC_WD_SIMULATE, OnSimulate)
    ON_BN_CLICKED(IDC_WD_WRITE, OnWrite)
END_MESSAGE_MAP()

CWriteDiscDlg::CWriteDiscDlg(CWnd* pParent, CVEXMARADoc* pDoc)
    : CDialog(IDD_WRITE_DISC, pParent), m_pDoc(pDoc), m_pRecorder(GetRecorderObject())
{
}

// The first pass, run by CDialog::OnInitDialog, attaches the combo boxes, so they cannot be filled
// before that call. The range check must directly follow the DDX_Text of the copies, because on
// failure the focus goes to the control exchanged last.
void CWriteDiscDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WD_SPEED, m_cbSpeed);
    DDX_Control(pDX, IDC_WD_METHOD, m_cbMethod);
    DDX_Control(pDX, IDC_WD_FORMAT, m_cbFormat);
    DDX_Control(pDX, IDC_WD_FINALIZE, m_btnFinalize);
    DDX_Text(pDX, IDC_WD_FILE_NAME, m_strFileName);
    DDX_Text(pDX, IDC_WD_VOLUME_NAME, m_strVolumeName);
    DDX_Text(pDX, IDC_WD_RECORDER, m_strRecorder);
    DDX_Check(pDX, IDC_WD_CLOSE_SESSION, m_nCloseSession);
    DDX_Check(pDX, IDC_WD_FINALIZE, m_nFinalize);
    DDX_Check(pDX, IDC_WD_KEEP_ORDER, m_nKeepOrder);
    DDX_Check(pDX, IDC_WD_SINGLE_TRACK, m_nForceSingleTrack);
    DDX_Text(pDX, IDC_WD_COPIES, m_nCopies);
    DDV_MinMaxInt(pDX, m_nCopies, 1, 65535);
}

BOOL CWriteDiscDlg::SessionImported() const
{
    return m_pDoc && m_pDoc->m_bSessionImported;
}

BOOL CWriteDiscDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    RECORDER_INFO rec;
    // Without a usable recorder the dialog still opens. SelectedData then falls back to
    // track-at-once and 2X for boxes with no selection.
    if (m_pRecorder && m_pRecorder->GetDefault(&rec)) {
        FillRecorderControls(rec);
    } else {
        AfxMessageBox(IDS_NO_RECORDER_SIMULATE);
        m_bSpeed = 2;
    }

    // CDTYPE_NONE, or a kind past CDTYPE_AUDIO_DATA_IMAGE, leaves the format box empty, and
    // MakeCopies then refuses to start.
    const CDImageType kind = m_pDoc ? m_pDoc->m_nCDType : CDImageType{CDTYPE_NONE};
    m_cbFormat.ResetContent();
    if (AudioKind(kind)) {
        AddItem(m_cbFormat, "CD-ROM", FORMAT_CDROM);
        AddItem(m_cbFormat, "CD-ROM XA", FORMAT_XA);
        AddItem(m_cbFormat, "CD-DA", FORMAT_CDDA);
        m_cbFormat.SetCurSel(2);
        m_bFormat = FORMAT_CDDA;
    } else if (kind != CDTYPE_NONE && kind <= CDTYPE_AUDIO_DATA_IMAGE) {
        // A layout with data offers just the format its sector mode calls for, so the user cannot
        // pick one that contradicts the sectors.
        const bool xa = m_pDoc->m_nSectorMode == SECTORS_XA;
        AddItem(m_cbFormat, xa ? "CD-ROM XA" : "CD-ROM", xa ? FORMAT_XA : FORMAT_CDROM);
        m_cbFormat.SetCurSel(0);
        m_bFormat = xa ? FORMAT_XA : FORMAT_CDROM;
    }

    if (const UINT icon = IconOfKind(kind)) {
        if (CWnd* w = GetDlgItem(IDC_WD_ICON)) {
            LPCTSTR name = MAKEINTRESOURCE(icon);
            static_cast<CStatic*>(w)->SetIcon(::LoadIcon(AfxFindResourceHandle(name, RT_GROUP_ICON), name));
        }
    }
    // Audio and image layouts have no order to choose and are fixed to a single track. The control
    // is checked as well as the member, because OnMethodChanged below leads to UpdateData(TRUE),
    // which would overwrite the member with the state of the box.
    if (kind != CDTYPE_NONE && !KeepsOrderChoice(kind)) {
        Enable(this, IDC_WD_KEEP_ORDER, FALSE);
        m_nForceSingleTrack = 1;
        Check(this, IDC_WD_SINGLE_TRACK, 1);
        Enable(this, IDC_WD_SINGLE_TRACK, FALSE);
    }
    OnMethodChanged();
    ApplyDialogFont(this);
    return TRUE;
}

void CWriteDiscDlg::FillRecorderControls(const RECORDER_INFO& rec)
{
    m_cbSpeed.ResetContent();
    m_cbMethod.ResetContent();
    m_bMethod = METHOD_TAO;
    m_strRecorder = CRecorder::FormatRecorderText(rec);
    // The text goes straight to the control, since the later UpdateData(TRUE) reads the control
    // back into m_strRecorder.
    if (CWnd* w = GetDlgItem(IDC_WD_RECORDER))
        w->SetWindowText(m_strRecorder);

    // Driver types 1 to 10 are known here. Any other type leaves both boxes empty, and the
    // fallbacks of SelectedData apply.
    const int type = rec.driverType;
    if (type == 9) {
        AddItem(m_cbSpeed, "2X (300 KB/sec)", 2);
        m_cbSpeed.SetCurSel(0);
    } else if (type >= 1 && type <= 10) {
        AddItem(m_cbSpeed, "1X (150 KB/sec)", 1);
        AddItem(m_cbSpeed, "2X (300 KB/sec)", 2);
        if (type == 3)
            AddItem(m_cbSpeed, "4X (600 KB/sec)", 4);
        // Halving maps the speed to its row: 1 gives 0, 2 gives 1, 4 gives 2. Row 2 exists for
        // type 3 alone; for the other types a default of 4 selects nothing, and MakeCopies then
        // uses 2X.
        const int index = static_cast<int>(rec.defaultSpeed / 2);
        if (index < m_cbSpeed.GetCount())
            m_cbSpeed.SetCurSel(index);
    }

    if (type >= 1 && type <= 10) {
        AddItem(m_cbMethod, "Track-At-Once", METHOD_TAO);
        const DRIVER_FAMILY family = GetDriverFamily(type);
        if (family == FAMILY_SONY || family == FAMILY_YAMAHA) {
            // The blank-disc test for disc-at-once in CheckDisc passes over imported sessions, so
            // leaving the method out of the list is what keeps the two from being combined.
            if (!SessionImported())
                AddItem(m_cbMethod, "Disc-At-Once", METHOD_DAO);
            if (family == FAMILY_SONY && !(m_pDoc && AudioKind(m_pDoc->m_nCDType)))
                AddItem(m_cbMethod, "Packet Recording", METHOD_PACKET);
        }
        m_cbMethod.SetCurSel(0);
    }
}

void CWriteDiscDlg::OnCloseSession()
{
    UpdateData(TRUE);
    // Format and finalize matter only when the session is closed, so they follow the check box.
    Enable(this, IDC_WD_FORMAT, m_nCloseSession != 0);
    Enable(this, IDC_WD_FINALIZE, m_nCloseSession != 0);
}

void CWriteDiscDlg::OnMethodChanged()
{
    const BYTE method = SelectedData(m_cbMethod, METHOD_TAO);
    const CDImageType kind = m_pDoc ? m_pDoc->m_nCDType : CDImageType{CDTYPE_NONE};
    // Disc-at-once fixes single track and finalize to on and locks them with the close-session
    // box. MakeCopies picks up the forced checks through UpdateData, so the members need no change
    // here.
    if (method == METHOD_DAO) {
        Enable(this, IDC_WD_SIMULATE, TRUE);
        Check(this, IDC_WD_SINGLE_TRACK, 1);
        Enable(this, IDC_WD_SINGLE_TRACK, FALSE);
        Enable(this, IDC_WD_CLOSE_SESSION, FALSE);
        Check(this, IDC_WD_FINALIZE, 1);
        Enable(this, IDC_WD_FINALIZE, FALSE);
        return;
    }
    Enable(this, IDC_WD_SIMULATE, method != METHOD_PACKET);
    // Other kinds were locked to a single track in OnInitDialog and must stay so.
    if (KeepsOrderChoice(kind))
        Enable(this, IDC_WD_SINGLE_TRACK, TRUE);
    Enable(this, IDC_WD_CLOSE_SESSION, TRUE);
    // Called after the close-session box is enabled again, to bring format and finalize back in
    // line with it.
    OnCloseSession();
    // Undoes the check that disc-at-once forces, in the control and the member alike.
    Check(this, IDC_WD_FINALIZE, 0);
    m_nFinalize = 0;
}

void CWriteDiscDlg::OnDiscInfo()
{
    if (CRecordingHost* host = GetRecordingHost())
        host->ShowDiscInfoSheet(this);
}

void CWriteDiscDlg::OnEject()
{
    if (m_pRecorder)
        m_pRecorder->OpenTray(0);
}

void CWriteDiscDlg::OnHelp()
{
    WinHelp(kHelpWriteDisc, HELP_CONTEXT);
}

void CWriteDiscDlg::OnChange()
{
    if (CRecordingHost* host = GetRecordingHost())
        host->RunRecorderSetup();
    RECORDER_INFO rec;
    if (m_pRecorder && m_pRecorder->GetDefault(&rec)) {
        FillRecorderControls(rec);
        // Refilling selects the first method in code, which sends no CBN_SELCHANGE, so the
        // dependent boxes have to be updated by hand.
        OnMethodChanged();
    }
}

void CWriteDiscDlg::OnSimulate()
{
    MakeCopies(4);
}

void CWriteDiscDlg::OnWrite()
{
    MakeCopies(3);
}

void CWriteDiscDlg::MakeCopies(DWORD dwWriteMode)
{
    // Fails when the copies are outside 1 to 65535; the validation has then already told the user.
    if (!UpdateData(TRUE))
        return;
    if (m_pDoc)
        m_pDoc->m_bForceSingleTrack = m_nForceSingleTrack;
    m_bMethod = SelectedData(m_cbMethod, METHOD_TAO);
    m_bSpeed = SelectedData(m_cbSpeed, 2);
    // Tested before SelectedData, whose fallback would otherwise turn a missing choice into
    // CD-ROM.
    if (m_cbFormat.GetCurSel() < 0) {
        AfxMessageBox("Invalid TOC selected");
        return;
    }
    m_bFormat = SelectedData(m_cbFormat, FORMAT_CDROM);

    // Only a real write asks for confirmation; a test write goes straight to the disc check.
    if (dwWriteMode == 3) {
        const UINT question = m_bMethod == METHOD_DAO ? IDS_CONFIRM_DAO_WRITE : IDS_CONFIRM_WRITE;
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (m_bMethod == METHOD_PACKET) {
            CRecordingHost* host = GetRecordingHost();
            if (host && !host->ConfirmPacketRecording(this))
                return;
        }
    }

    // A first disc that fails the check ends the run, while later copies prompt again until a disc
    // passes or the user cancels. With 3 copies, n = 1 and n = 2 prompt with "1" and "2", the
    // number of copies already gone through.
    for (int n = 0; n < m_nCopies; ++n) {
        if (n == 0) {
            if (!CheckDisc(this, m_pDoc, m_bMethod))
                return;
        } else {
            char number[16];
            std::snprintf(number, sizeof number, "%d", n);
            do {
                if (!PromptForDisc(this, IDS_NEXT_COPY, number))
                    return;
                AfxPumpMessages();
            } while (!CheckDisc(this, m_pDoc, m_bMethod));
        }
        DISC_RUN_REQUEST rq{};
        rq.pParent = this;
        rq.pRecorder = m_pRecorder;
        // Read afresh for each copy; with no recorder selected the field keeps its initial value.
        if (m_pRecorder && m_pRecorder->m_nSelected > 0)
            rq.recorder = m_pRecorder->m_selected[0];
        rq.dwWriteMode = dwWriteMode;
        rq.bSpeed = m_bSpeed;
        rq.nCloseSession = m_nCloseSession;
        rq.nFinalize = m_nFinalize;
        rq.bFormat = m_bFormat;
        rq.bMethod = m_bMethod;
        rq.nKeepOrder = m_nKeepOrder;
        rq.nCopy = n;
        // Starting from the "stopped" code makes a missing handler end the loop after one message
        // instead of repeating it for each copy.
        int result = 110;
        if (MakeDiscHandler())
            result = MakeDiscHandler()(m_pDoc, rq);
        else
            AfxMessageBox("Not Implemented");
        // The tray opens after a written copy. A failure code other than 110 goes on to the next
        // copy without opening it.
        if (result == 0 && m_pRecorder)
            m_pRecorder->OpenTray(0);
        else if (result == 110)
            return;
    }
}

int CWriteDiscDlg::CheckDisc(CWnd* pDlg, CVEXMARADoc* pDoc, BYTE bMethod, int* pnCancelled)
{
    // Cleared first, so that a caller can tell a declined warning from the other reasons for
    // returning 0.
    if (pnCancelled)
        *pnCancelled = 0;
    CRecorder* recorder = GetRecorderObject();
    if (!recorder || !pDoc)
        return 0;
    DISC_INFO info;
    if (recorder->GetDiscSessionTrackInfo(0, &info) != 1)
        return 0;

    if (pDoc->m_bSessionImported) {
        DWORD id = CRecorder::GetDiscSummary(&info);
        // An imported layout continues one particular disc, so the prompt repeats until that disc
        // is in the drive. If the new disc cannot be read, id keeps its old, wrong value and the
        // loop asks again.
        while (id != pDoc->m_dwSourceDiscId) {
            recorder->OpenTray(0);
            if (!PromptForDisc(pDlg, IDS_INSERT_DESTINATION, pDoc->m_strSourceDiscName))
                return 0;
            recorder->CloseTray(0);
            if (recorder->GetDiscSessionTrackInfo(0, &info) == 1)
                id = CRecorder::GetDiscSummary(&info);
        }
    }

    const DISC_FACTS facts = ReadDiscFacts(info);
    const CDImageType kind = pDoc->m_nCDType;
    // A first or a tracks value other than zero means the disc is not blank. Plain audio layouts
    // match neither branch below the disc-at-once test and go on to the remaining checks.
    if (!pDoc->m_bSessionImported && (facts.first || facts.tracks)) {
        if (bMethod == METHOD_DAO) {
            AfxMessageBox(IDS_DAO_NEEDS_BLANK);
            return 0;
        }
        if (KeepsOrderChoice(kind)) {
            CMultisessionWarningDlg warning(pDlg);
            if (warning.DoModal() == IDCANCEL) {
                if (pnCancelled)
                    *pnCancelled = 1;
                return 0;
            }
        } else if (kind == CDTYPE_DATA_IMAGE || kind == CDTYPE_MIXED_IMAGE || kind == CDTYPE_AUDIO_DATA_IMAGE) {
            AfxMessageBox(IDS_IMAGE_NEEDS_BLANK);
            return 0;
        }
    }
    if (!facts.recordable) {
        AfxMessageBox(IDS_DISC_UNRECORDABLE);
        return 0;
    }
    // Tracks already on the disc count too: 59 new and 40 present make 99 and pass, 60 and 40 make
    // 100 and are refused.
    if (static_cast<int>(pDoc->m_nTrackCount) + facts.tracks > kMaxDiscTracks) {
        char number[16];
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(facts.tracks));
        CString text;
        AfxFormatString1(text, IDS_TOO_MANY_TRACKS, number);
        AfxMessageBox(text);
        return 0;
    }
    if (!DiscHasRoomFor(facts.free, bMethod, pDoc->m_nTotalBlocks)) {
        AfxMessageBox(IDS_DISC_FULL);
        return 0;
    }
    // Reached only when all tests have passed, so a refused disc leaves the facts stored in the
    // document as they were.
    StoreDiscFacts(*pDoc, facts, info.bLayoutTag);
    return 1;
}
