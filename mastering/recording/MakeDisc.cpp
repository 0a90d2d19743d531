// The disc-making runs: a data CD from files (with its audio tracks, mixed mode), a data CD from
// a real image file, and an audio CD. Each checks the disc and the layout, opens the progress
// dialog, sizes its transfer buffers from the recorder model, prepares the data, writes the log,
// writes track-at-once or disc-at-once, closes the session and restores what it changed.
#include "mastering/model/Utility.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/model/iso/DataTrack.h"
#include "mastering/model/iso/IsoLayout.h"
#include "mastering/recording/DiscMaking.h"
#include "mastering/recording/WriteProgress.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A transfer buffer may not pass the manager's largest transfer, and a chunk's block count is a
// 16-bit number.
constexpr DWORD kMaxTransferBlocks = 0x00FFFFFF / kRawSectorBytes;
// Used when the recorder model gives no write buffer of at least one raw sector. 27 sectors of
// 2352 bytes are 63504 bytes, just under 64 KiB.
constexpr DWORD kDefaultTransferBlocks = 27;
// Seconds added to the time estimates for closing the session.
constexpr WORD kFixationAllowance = 120;
// Blocks that must remain free on the disc beyond the data and image layouts.
constexpr DWORD kDiscReserveBlocks = 200;

// How a run leaves its steps for the failure path.
struct RunFailed {
    // FailurePath passes on only the two too-small codes from here. Other values end as
    // MAKEDISC_FAILED, or as MAKEDISC_STOPPED when stopped is set, which is why many steps fail
    // with 0.
    int result;
    BOOL stopped;
};
struct RunOutOfMemory {};

BOOL IsSony(int nDriverType)
{
    return GetDriverFamily(nDriverType) == FAMILY_SONY;
}

// Registered by Run as the handler for this query. Without a recorder it returns 0, which
// RecorderOk does not take as success.
DWORD FirstWritableAddr(DWORD* pAddress)
{
    CRecorder* recorder = GetRecorderObject();
    if (!recorder)
        return 0;
    return recorder->FirstWritableAddr(0, 0, 0, 1, 0, pAddress);
}

// One transfer buffer: zero-filled, kept in memory while the run writes.
class CTransferBuffer {
public:
    // Reports a failed allocation instead of throwing, so the caller can decide whether it can do
    // without the buffer. Locking is an extra: when VirtualLock fails, the buffer is used
    // unlocked.
    BOOL Allocate(size_t bytes, BOOL bLock)
    {
        m_p.reset(new (std::nothrow) BYTE[bytes]());
        if (!m_p)
            return FALSE;
        m_bytes = bytes;
        m_bLocked = bLock && VirtualLock(m_p.get(), bytes);
        return TRUE;
    }
    void Free()
    {
        // Unlocking needs the address and size of the memory, so it comes before the release. A
        // second call finds no pointer and does nothing.
        if (m_p && m_bLocked)
            VirtualUnlock(m_p.get(), m_bytes);
        m_p.reset();
        m_bLocked = FALSE;
    }
    ~CTransferBuffer() { Free(); }
    BYTE* Get() const { return m_p.get(); }

private:
    std::unique_ptr<BYTE[]> m_p;
    size_t m_bytes = 0;
    BOOL m_bLocked = FALSE;
};

CString Decimal(DWORD v)
{
    CString text;
    text.Format("%u", v);
    return text;
}

// Everything a run holds from its dialog on, released by its end whatever happened.
class CRun {
public:
    enum Kind { DATA, IMAGE, AUDIO };

    CRun(Kind kind, CVEXMARADoc* pDoc, CWnd* pParent, BYTE bTrack, WORD wWriteMode, BYTE bSpeed, BOOL bClose,
         BOOL bFinalize, BYTE bFormat, BYTE bMethod)
        : m_kind(kind), m_pDoc(pDoc), m_pParent(pParent), m_bTrack(bTrack), m_wWriteMode(wWriteMode),
          m_bSpeed(bSpeed ? bSpeed : 2), m_bClose(bClose), m_bFinalize(bFinalize), m_bFormat(bFormat),
          m_bMethod(bMethod), m_pRecorder(GetRecorderObject()), m_pSettings(GetVexmaraSettings())
    {
    }

    int Run(BOOL bKeepOrder);

private:
    int Checks(BOOL bKeepOrder);
    int Refuse(int nResult);
    void Write();
    void Prepare();
    void DiscAtOnceStart(WORD wDataForm);
    void CloseSession();
    void FailurePath(int nKind, int nResult, BOOL bStopped);
    int End();
    void Fail(int nResult, BOOL bStopped = FALSE) { throw RunFailed{nResult, bStopped}; }
    // Turns a step's return code into control flow: 0 goes on, MAKEDISC_STOPPED leaves as a stop
    // by the user, and everything else leaves as a failure.
    void Check(int nResult)
    {
        if (nResult == MAKEDISC_STOPPED)
            Fail(nResult, TRUE);
        if (nResult != 0)
            Fail(nResult);
    }
    void UpdateRemaining(DWORD dwBlockBytes);
    int DriverType() const { return m_pRecorder && m_pRecorder->m_nSelected > 0 ? m_pRecorder->m_selected[0].driverType : 0; }
    BOOL UseLog() const { return m_pSettings && m_pSettings->m_bUseLogFile; }
    BOOL Xa() const { return m_pDoc->m_nSectorMode == SECTORS_XA; }

    Kind m_kind;
    CVEXMARADoc* m_pDoc;
    CWnd* m_pParent;
    BYTE m_bTrack;
    WORD m_wWriteMode;
    // Never 0, because the constructor replaces 0 by 2; the time estimates divide by it.
    BYTE m_bSpeed;
    BOOL m_bClose;
    BOOL m_bFinalize;
    BYTE m_bFormat;
    BYTE m_bMethod;
    CRecorder* m_pRecorder;
    CVEXMARASettings* m_pSettings;

    WORD m_wAllowance = 0;
    CLogFile m_log;
    std::unique_ptr<CWriteProgressDlg> m_pDlg;
    CTransferBuffer m_buffer1, m_buffer2, m_xa;
    DWORD m_nBlocks = kDefaultTransferBlocks;
    DWORD m_nXaBytes = 0;
    BOOL m_bPosted = FALSE;
    // Set while the run itself has to close an open track. It is cleared before each close and
    // before the track passes to the writer, so that no track is closed twice.
    BOOL m_bHoldsTrack = FALSE;
    // Set from an accepted disc-at-once start until a successful finish; End gives up the
    // recording when it is still set after a failure.
    BOOL m_bDaoStarted = FALSE;
    DWORD m_nWritten = 0;
    CString m_strTempAudio;
    CString m_strReader;
    DWORD m_dwOldPriority = NORMAL_PRIORITY_CLASS;
    BOOL m_bPriorityRaised = FALSE;
    int m_result = 0;
};

// The way out for refusals inside Checks. End cannot serve here because it needs the progress
// dialog, so the document flags and the temporary folder are put back separately.
int CRun::Refuse(int nResult)
{
    m_pDoc->m_bRecording = FALSE;
    if (m_kind == DATA)
        m_pDoc->m_bKeepOrder = TRUE;
    EndRunTempFolder();
    return nResult;
}

int CRun::Checks(BOOL bKeepOrder)
{
    m_pRecorder->SetFailedAll(0);
    m_pDoc->m_nWriteMode = m_wWriteMode;
    m_pDoc->m_nWriteMethod = m_bMethod;

    // The disc's data mode against the layout's.
    if (m_kind == DATA) {
        const BOOL xa = Xa();
        BOOL refuse = FALSE;
        if (IsSony(DriverType())) {
            // On a Sony recorder a disc with tracks must match the layout: type 0x20 needs XA and
            // type 0x00 needs Mode 1. A disc without tracks takes either.
            const BOOL hasTracks = DiscTrackCount(m_pDoc) != 0;
            refuse = hasTracks && ((DiscTypeCode(m_pDoc) == 0x20 && !xa) || (DiscTypeCode(m_pDoc) == 0x00 && xa));
        } else {
            const BYTE f = DiscFlags(m_pDoc);
            // Bit 0x80 must accompany the mode bit for a refusal: flags 0x82 refuse a Mode 1
            // layout and 0x81 an XA layout, while 0x02 alone refuses nothing.
            refuse = ((f & 0x82) == 0x82 && !xa) || ((f & 0x81) == 0x81 && xa);
        }
        if (refuse) {
            EngineMessage(IDS_WRONG_DATA_MODE, MB_OK | MB_ICONSTOP);
            // Returns without Refuse, as the recording flag and the block order have not been
            // changed yet.
            return MAKEDISC_STOPPED;
        }
    }

    m_pDoc->m_bRecording = TRUE;
    if (m_kind == DATA)
        m_pDoc->m_bKeepOrder = bKeepOrder;
    if (UseLog())
        m_log.Open();
    m_wAllowance = m_bClose && m_bMethod != WRITEMETHOD_DAO ? kFixationAllowance : 0;
    if (!m_pParent)
        m_pParent = AfxGetMainWnd();

    m_pDoc->m_bValidated = FALSE;
    const int valid = m_pDoc->ValidateImage(m_pParent, TRUE, FALSE);
    // The log is open only for the validation here. Write opens it again and appends, because this
    // first open has cleared the first-open flag.
    m_log.Close();
    if (valid != 0)
        return Refuse(MAKEDISC_STOPPED);

    if (m_pDoc->m_TrackList.CountCDTracks() > 0) {
        int adapter = 0, target = -1, lun = -1;
        if (m_pSettings)
            m_pSettings->GetDefaultReader(adapter, target, lun);
        if (m_pDoc->m_TrackList.NeedsReader()) {
            const RECORDER_INFO& r = m_pRecorder->m_selected[0];
            // The drive that writes the disc cannot also supply the source CD. It is the same
            // drive only when adapter, target and unit all agree.
            if (adapter == r.adapter && target == r.target && lun == r.lun) {
                EngineMessage(IDS_READER_IS_RECORDER, MB_OK | MB_ICONSTOP);
                return Refuse(MAKEDISC_STOPPED);
            }
        }
        CAudioTrackReader* reader = GetAudioTrackReader();
        m_strReader = reader ? reader->Description(adapter, target, lun)
                             : CAudioTrackReader::AddressOnly(adapter, target, lun);
        const CString folder = RunTempFolder();
        m_strTempAudio = folder + "VEXMARA.TMP";
        ULONGLONG freeBytes = 0;
        DWORD cluster = 0;
        // A failed query counts as no free space. The comparison below then refuses even when 0
        // bytes are needed.
        if (!QueryTempSpace(VxPathRoot(static_cast<LPCSTR>(folder)).c_str(), &freeBytes, &cluster))
            freeBytes = 0;
        // Space for the longest CD track: 20000 blocks need 20000 × 2352 = 47,040,000 bytes, and
        // exactly that much free space is still refused.
        const ULONGLONG needed = static_cast<ULONGLONG>(m_pDoc->m_TrackList.GetMaxCDTrackLength(FALSE)) * kRawSectorBytes;
        if (freeBytes <= needed) {
            CString text;
            text.Format("%llu", static_cast<unsigned long long>(needed));
            EngineMessage(IDS_TEMP_TOO_SMALL, MB_OK | MB_ICONSTOP, text);
            return Refuse(MAKEDISC_TEMP_TOO_SMALL);
        }
        if (m_bMethod == WRITEMETHOD_DAO && m_pDoc->m_TrackList.NeedsReader()) {
            EngineMessage(IDS_CD_AUDIO_ON_CD, MB_OK | MB_ICONSTOP);
            return Refuse(MAKEDISC_CD_AUDIO_SOURCES);
        }
    }
    return 0;
}

// Works out the seconds left from the blocks not yet written. With 9000 raw blocks at speed 2,
// 9000 × 2352 = 21,168,000 bytes, divided by 300 is 70,560, and divided by 1024 gives 68 seconds
// before the allowance. The product is 32 bits wide, which holds up to 1,826,091 raw blocks.
void CRun::UpdateRemaining(DWORD dwBlockBytes)
{
    const DWORD total = m_pDoc->m_nTotalBlocks;
    // Held at 0 because the written count can pass the total, and the unsigned difference would
    // wrap.
    const DWORD left = m_nWritten < total ? total - m_nWritten : 0;
    m_pDlg->SetRemainingSeconds(((left * dwBlockBytes) / (m_bSpeed * 150u)) / 1024u + m_wAllowance);
}

void CRun::DiscAtOnceStart(WORD wDataForm)
{
    // One data track and three audio tracks need (1 + 3 + 1) × 16 = 80 bytes.
    const WORD length = CueSheetBytes(m_pDoc);
    std::unique_ptr<BYTE[]> sheet(new (std::nothrow) BYTE[length]());
    if (!sheet)
        throw RunOutOfMemory{};
    // The builder gets a copy of the length it may change, while the recorder is given the full
    // computed size.
    WORD len = length;
    if (!BuildCueSheet(m_pDoc, sheet.get(), &len, DriverType()))
        Fail(MAKEDISC_FAILED);
    const DWORD r = m_pRecorder->DiscAtOnceStart(m_wWriteMode, wDataForm, m_bSpeed, m_bFormat, sheet.get(), length,
                                                 1, 1, nullptr);
    sheet.reset();
    if (!RecorderOk(r))
        Fail(0);
    // Set only after the recorder accepted the start, so End never discontinues a recording that
    // did not begin.
    m_bDaoStarted = TRUE;
}

void CRun::Prepare()
{
    // Transfer buffers from the recorder model's write buffer for the speed.
    const RECORDER_INFO& rec = m_pRecorder->m_selected[0];
    // Half the speed picks the column, limited to the last one: speed 1 uses column 0, speed 4
    // column 2, and speeds 6 and above column 3.
    const DWORD w = rec.writeBufferSize[std::min<int>(m_bSpeed / 2, 3)];
    // Whole raw sectors only: a write buffer of 32768 bytes gives 13 blocks, and one below 2352
    // bytes gives the default.
    m_nBlocks = w >= kRawSectorBytes ? w / kRawSectorBytes : kDefaultTransferBlocks;
    // The limit is 16,777,215 / 2352 = 7133 blocks, which also lets the count be cut to a WORD for
    // the image writer.
    m_nBlocks = std::min(m_nBlocks, kMaxTransferBlocks);
    const size_t bytes = static_cast<size_t>(m_nBlocks) * kRawSectorBytes;
    if (!m_buffer1.Allocate(bytes, TRUE))
        throw RunOutOfMemory{};
    // The second buffer serves posted writing only. Without memory for it the run goes on with one
    // buffer, unlike a failure of the first, which ends the run.
    if (m_bPosted && !m_buffer2.Allocate(bytes, TRUE))
        m_bPosted = FALSE;
    if (Xa() && m_kind != AUDIO) {
        // An image run needs room for full raw sectors here, a run from files for the ISO blocks
        // only.
        m_nXaBytes = m_nBlocks * (m_kind == IMAGE ? kRawSectorBytes : kIsoBlockBytes);
        if (!m_xa.Allocate(m_nXaBytes, m_kind == IMAGE))
            throw RunOutOfMemory{};
    }
}

void CRun::CloseSession()
{
    if (m_bMethod == WRITEMETHOD_DAO) {
        if (!RecorderOk(m_pRecorder->DiscAtOnceFinish(TRUE, 1, nullptr)))
            Fail(0);
        // Reached only after a successful finish; when the finish fails, the flag stays set and
        // End discontinues the recording.
        m_bDaoStarted = FALSE;
        return;
    }
    if (!m_bClose)
        return;
    // The failure path closes the session only while the flag is still set.
    m_bClose = FALSE;
    m_pDlg->SetItemText(IDC_WP_STATUS, EngineText(IDS_WRITING_TOC));
    // A test run shows the status text but sends no fixation. The second argument is 0 to finalize
    // the disc and 1 to leave it open for another session.
    if (m_wWriteMode == WRITEMODE_WRITE)
        if (!RecorderOk(m_pRecorder->Fixation(0, m_bFinalize ? 0 : 1, m_bFormat, 1)))
            Fail(0);
}

// Does the work of a run in a fixed order: buffers, layout, size checks, first pre-mastering,
// estimates and log, then the tracks and the closing. What can be refused beforehand is refused
// before the disc is written on. Steps leave by exception, and Run turns that into the failure
// path.
void CRun::Write()
{
    Prepare();
    CFileNodeList* order = nullptr;
    POSITION pos = nullptr;
    if (m_kind == DATA) {
        // The layout has to be planned first, since the track and space checks below work with the
        // counts it leaves in the document.
        Check(PrepareLayout(m_pDoc, m_buffer1.Get(), m_nBlocks, m_pDlg.get()));
        m_pDlg->SetItemText(IDC_WP_DATA_TRACKS, Decimal(m_pDoc->m_nDataTrackCount));
    } else if (m_kind == AUDIO) {
        m_pDlg->SetItemText(IDC_WP_DATA_TRACKS, "0");
    } else {
        m_pDlg->SetItemText(IDC_WP_DATA_TRACKS, Decimal(m_pDoc->m_nDataTrackCount));
    }
    if (m_pDoc->CheckMinimumSizes() != 0)
        Fail(MAKEDISC_TOO_SMALL);

    const DWORD audioTracks = static_cast<DWORD>(m_pDoc->m_TrackList.GetCount());
    const DWORD dataTracks = m_kind == AUDIO ? 0 : m_pDoc->m_nDataTrackCount;
    // The tracks already on the disc count too: a disc with 2 tracks plus 1 data and 10 audio
    // tracks makes 13.
    if (DiscTrackCount(m_pDoc) + dataTracks + audioTracks > static_cast<DWORD>(kMaxTracks)) {
        CString text;
        AfxFormatString1(text, IDS_TOO_MANY_TRACKS, Decimal(DiscTrackCount(m_pDoc)));
        AfxMessageBox(text, MB_OK);
        Fail(0);
    }
    if (m_kind != AUDIO) {
        // 64-bit, so that a disc with fewer than 200 free blocks cannot wrap into a large one.
        const long long free = DiscFreeBlocks(m_pDoc);
        const long long need = m_kind == DATA ? m_pDoc->m_nSessionBlocks : m_pDoc->m_nTotalBlocks;
        // With 10000 free blocks, 9799 needed blocks pass and 9800 are refused. The first test
        // catches a disc with no more than the reserve free.
        if (free <= kDiscReserveBlocks || need >= free - kDiscReserveBlocks) {
            EngineMessage(IDS_DISC_TOO_SMALL, MB_OK | MB_ICONSTOP);
            Fail(0);
        }
    }
    if (m_kind == DATA) {
        order = m_pDoc->m_bKeepOrder ? &m_pDoc->m_PositionList : &m_pDoc->m_PlannerList;
        pos = order->GetHeadPosition();
        // Track 1 is prepared before any track is opened, so a failure or a cancel here leaves the
        // disc untouched.
        Check(PremasterToTempFiles(m_pDoc, 1, order, pos, m_buffer1.Get(), m_nBlocks, m_pDlg.get(), TRUE, TRUE,
                                   m_xa.Get(), m_nXaBytes));
    }

    // The estimates.
    const DWORD unitBytes = m_kind == AUDIO ? kRawSectorBytes : kIsoBlockBytes;
    // For 100000 blocks of 2048 bytes at speed 4: 204,800,000 / 600 = 341,333, divided by 1024 is
    // 333 seconds, and with the allowance of 120 the dialog shows 00:07:33.
    const DWORD seconds = ((m_pDoc->m_nTotalBlocks * unitBytes) / (m_bSpeed * 150u)) / 1024u + m_wAllowance;
    m_pDlg->ShowTimeFields(TRUE);
    m_pDlg->SetItemText(IDC_WP_TOTAL_TIME, FormatHms(seconds));
    m_pDlg->SetItemText(IDC_WP_REMAINING_TIME, FormatHms(seconds));
    if (m_kind != AUDIO)
        m_pDlg->SetItemText(IDC_WP_STATUS, EngineText(IDS_WRITING_DATA_TRACK, "1"));
    if (m_kind == IMAGE) {
        m_pDlg->SetItemText(IDC_WP_TRACK_NAME, " " + EngineText(IDS_DATA_TRACK_N, "1"));
        m_pDlg->SetItemText(IDC_WP_TRACK_SIZE, " " + EngineText(IDS_N_BLOCKS, Decimal(m_pDoc->m_nDataTrackBlocks)));
    }
    PumpPendingMessages(m_pDlg.get());

    m_nWritten = 0;
    // The old class is read before it is raised; End puts it back only if raising it worked.
    m_dwOldPriority = GetPriorityClass(GetCurrentProcess());
    m_bPriorityRaised = SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);

    if (UseLog()) {
        RECORDER_INFO info{};
        m_pRecorder->GetDefault(&info);
        m_log.Open();
        m_log.WriteStartRecord(&info, m_bSpeed, m_pDoc->m_nTotalBlocks, m_pDoc->m_nSectorMode, m_bFormat);
        if (m_kind != AUDIO && m_pDoc->m_TrackBlockCounts.GetSize() > 0)
            m_log.WriteTrackRecord(1, 1, m_pDoc->m_TrackBlockCounts[0]);
    }
    // Cleared right before writing, so the errors shown and logged after a failure belong to this
    // recording.
    m_pRecorder->ClearErrors();
    const WORD dataForm = Xa() ? 2 : 1;

    if (m_kind == AUDIO) {
        if (m_bMethod == WRITEMETHOD_DAO) {
            // The cue sheet length counts the data tracks, so a count left from an earlier layout
            // would make the sheet too long.
            m_pDoc->m_nDataTrackCount = 0;
            DiscAtOnceStart(3);
        }
        Check(WriteAudioTracks(m_pDoc, m_pDlg.get(), 0, m_bTrack, m_wWriteMode, m_bSpeed, m_bFormat, &m_nWritten,
                               m_buffer1.Get(), m_buffer2.Get(), m_nBlocks, &m_log, m_wAllowance, &m_strTempAudio,
                               &m_strReader, m_bPosted));
        CloseSession();
        return;
    }

    // Disc-at-once sends the cue sheet and then the pregap before the first data block. Otherwise
    // a run from files opens its track here, while an image run leaves that to its writer.
    if (m_bMethod == WRITEMETHOD_DAO) {
        DiscAtOnceStart(dataForm);
        const DWORD r = m_pRecorder->DiscAtOnceWritePregap(kPregapBlocks, Xa() ? kRawSectorBytes : kIsoBlockBytes,
                                                           m_buffer1.Get(), m_nBlocks * kRawSectorBytes, 1, nullptr);
        if (!RecorderOk(r))
            Fail(0);
    } else if (m_kind == DATA) {
        const DWORD r = m_pRecorder->TrackOpen(m_bTrack, m_wWriteMode, dataForm, m_bSpeed, m_bFormat, m_bMethod, 1);
        if (!RecorderOk(r))
            Fail(0);
        m_bHoldsTrack = TRUE;
        NoteTrackOpened();
    }

    if (m_kind == DATA) {
        // The writer takes over the open track and closes it on every way out.
        m_bHoldsTrack = FALSE;
        int r = m_pDlg->WriteDataTrack(m_pDoc, m_buffer1.Get(), m_buffer2.Get(), m_nBlocks, m_bTrack, m_wWriteMode,
                                       &m_nWritten, m_bSpeed, &m_log, m_wAllowance, 1, order, &pos, TRUE, m_bFormat,
                                       m_bPosted, m_xa.Get(), m_nXaBytes);
        // A file error does not end the run: the remaining tracks are still written, and the code
        // is kept in m_result for the final status. Other codes leave through Check.
        if (r != 0 && r != MAKEDISC_FILE_ERROR)
            Check(r);
        m_result = r;
        for (BYTE t = 2; t <= m_pDoc->m_nDataTrackCount; ++t) {
            // Each further track is prepared only after the previous one was written. The writer
            // receives pos by address, so preparation goes on from where the writer left the list.
            Check(PremasterToTempFiles(m_pDoc, t, order, pos, m_buffer1.Get(), m_nBlocks, m_pDlg.get(), FALSE, FALSE,
                                       m_xa.Get(), m_nXaBytes));
            if (t - 1 < m_pDoc->m_TrackBlockCounts.GetSize())
                m_log.WriteTrackRecord(1, t, m_pDoc->m_TrackBlockCounts[t - 1]);
            r = m_pDlg->WriteDataTrack(m_pDoc, m_buffer1.Get(), m_buffer2.Get(), m_nBlocks, m_bTrack, m_wWriteMode,
                                       &m_nWritten, m_bSpeed, &m_log, m_wAllowance, t, order, &pos, FALSE, m_bFormat,
                                       m_bPosted, m_xa.Get(), m_nXaBytes);
            if (r != 0 && r != MAKEDISC_FILE_ERROR)
                Check(r);
            // A later track that succeeds must not wipe out the file error of an earlier one.
            if (r)
                m_result = r;
        }
    } else {
        Check(m_pDlg->WriteImageFileTrack(m_pDoc, m_buffer1.Get(), m_buffer2.Get(), m_xa.Get(),
                                          static_cast<WORD>(m_nBlocks), m_bTrack, m_wWriteMode, &m_nWritten, m_bSpeed,
                                          &m_log, m_wAllowance, 1, m_bFormat, m_bPosted));
    }

    if (!m_pDoc->m_TrackList.IsEmpty()) {
        // The pregap between the data and the audio tracks counts as written, so that progress and
        // remaining time agree with the total.
        m_nWritten += kPregapBlocks;
        m_pDlg->UpdateProgress(m_nWritten, m_pDoc->m_nTotalBlocks, TRUE);
        UpdateRemaining(kRawSectorBytes);
        Check(WriteAudioTracks(m_pDoc, m_pDlg.get(), 0, m_bTrack, m_wWriteMode, m_bSpeed, m_bFormat, &m_nWritten,
                               m_buffer1.Get(), m_buffer2.Get(), m_nBlocks, &m_log, m_wAllowance, &m_strTempAudio,
                               &m_strReader, m_bPosted));
    }
    CloseSession();
}

// Sets the result and the status text after Write was left by an exception. Kind 0 is a failed
// step, 1 is lack of memory and 2 is a file exception; kinds 1 and 2 return early, so only kind 0
// reaches the recovery of the disc.
void CRun::FailurePath(int nKind, int nResult, BOOL bStopped)
{
    if (m_bHoldsTrack) {
        m_bHoldsTrack = FALSE;
        m_pRecorder->TrackClose(m_bTrack, TRUE, 1);
    }
    if (nKind == 1) {
        m_pDlg->SetItemText(IDC_WP_STATUS, EngineText(IDS_WRITE_WITH_ERRORS));
        // After a stop by the user the memory message is left out, though the result stays
        // MAKEDISC_OUT_OF_MEMORY.
        if (!bStopped) {
            ShowOutOfMemory();
            m_pDlg->EnableItem(IDC_WP_VIEW_ERRORS, TRUE);
            m_pDlg->ShowItem(IDC_WP_VIEW_ERRORS, TRUE);
        }
        m_result = MAKEDISC_OUT_OF_MEMORY;
        return;
    }
    if (nKind == 2) {
        ShowFileIOError();
        m_pDlg->SetItemText(IDC_WP_STATUS, EngineText(IDS_WRITE_WITH_ERRORS));
        m_pDlg->EnableItem(IDC_WP_VIEW_ERRORS, TRUE);
        m_pDlg->ShowItem(IDC_WP_VIEW_ERRORS, TRUE);
        m_result = MAKEDISC_FILE_ERROR;
        return;
    }
    if (bStopped) {
        m_result = MAKEDISC_STOPPED;
        m_pDlg->SetItemText(IDC_WP_STATUS, EngineText(IDS_USER_ABORTED));
        return;
    }
    // These codes come from checks made before writing. End looks for them too, and then neither
    // opens the tray nor reports a normal finish to the dialog.
    if (nResult == MAKEDISC_TEMP_TOO_SMALL || nResult == MAKEDISC_TOO_SMALL) {
        m_result = nResult;
        return;
    }
    // Only a disc that this run wrote on is recovered and closed: a run that failed before its
    // first track leaves the disc as it found it.
    if (m_bMethod != WRITEMETHOD_DAO && RunOpenedTrack()) {
        // The recorder that failed is the one to recover and close.
        m_pRecorder->SetFailedAll(0);
        // The results of recovery and fixation are not checked, as the run already counts as
        // failed; a test run skips both.
        if (m_wWriteMode == WRITEMODE_WRITE)
            m_pRecorder->RecoverTrack(0, 0, 1);
        if (m_bClose) {
            m_bClose = FALSE;
            m_pDlg->SetItemText(IDC_WP_STATUS, EngineText(IDS_WRITING_TOC));
            if (m_wWriteMode == WRITEMODE_WRITE)
                m_pRecorder->Fixation(0, m_bFinalize ? 0 : 1, m_bFormat, 1);
        }
    }
    m_result = MAKEDISC_FAILED;
    m_pDlg->SetItemText(IDC_WP_STATUS, EngineText(IDS_WRITE_WITH_ERRORS));
    if (!m_pRecorder->m_errors.IsEmpty()) {
        m_pDlg->EnableItem(IDC_WP_VIEW_ERRORS, TRUE);
        m_pDlg->ShowItem(IDC_WP_VIEW_ERRORS, TRUE);
    }
    m_log.WriteErrorRecords(&m_pRecorder->m_errors);
}

// The single way out once the dialog exists, after success and failure alike. The tray, log,
// priority and temporary files are dealt with while the dialog still exists, and the document
// flags are put back last.
int CRun::End()
{
    if (m_bHoldsTrack) {
        m_bHoldsTrack = FALSE;
        m_pRecorder->TrackClose(m_bTrack, TRUE, 1);
    }
    m_buffer1.Free();
    m_buffer2.Free();
    m_xa.Free();
    // A disc-at-once recording that did not finish is given up, so that the drive takes
    // commands again and the disc stays blank.
    if (m_bDaoStarted && m_result != 0) {
        m_pRecorder->DiscAtOnceDiscontinue(1, nullptr);
        m_bDaoStarted = FALSE;
    }
    // A test run ends with the tray open, whether it succeeded or failed, except after the two
    // size refusals.
    if (m_wWriteMode == WRITEMODE_TEST && m_result != MAKEDISC_TEMP_TOO_SMALL && m_result != MAKEDISC_TOO_SMALL)
        m_pRecorder->OpenTray(0);
    m_log.WriteEndRecord();
    m_log.Close();
    if (m_bPriorityRaised)
        SetPriorityClass(GetCurrentProcess(), m_dwOldPriority);

    // Whatever a step left behind of the run's temporary files goes now.
    DeleteListedTempFiles(m_pDoc);
    if (!m_strTempAudio.IsEmpty())
        DeleteFileA(m_strTempAudio);
    m_pDoc->m_bHeaderTempFile = FALSE;
    // Comes after the files were deleted by name, and removes whatever else is left in the folder.
    EndRunTempFolder();

    m_pDlg->FinishRun(m_result != MAKEDISC_TEMP_TOO_SMALL && m_result != MAKEDISC_TOO_SMALL);
    m_pDlg.reset();
    if (m_kind == DATA)
        m_pDoc->m_bKeepOrder = TRUE;
    m_pDoc->m_bUseRecordingBlocks = FALSE;
    m_pDoc->m_bRecording = FALSE;
    g_bWritePending = 0;
    return m_result;
}

// Checks first, then opens the dialog and calls Write, and lets every outcome from there on pass
// through End. A refusal from Checks returns directly, because there is no dialog for End to
// finish yet.
int CRun::Run(BOOL bKeepOrder)
{
    if (!m_pRecorder || !m_pRecorder->WaitForRecorder() || m_pRecorder->m_nSelected < 1)
        return MAKEDISC_STOPPED;
    SetFirstWritableAddrHandler(FirstWritableAddr);
    // The mark is shared between runs: left over from an earlier one, it would make the failure
    // path recover and close a disc that this run never wrote on.
    ClearTrackOpened();
    const int refused = Checks(bKeepOrder);
    if (refused != 0)
        return refused;

    m_pDlg = std::make_unique<CWriteProgressDlg>(m_pDoc, m_wWriteMode == WRITEMODE_TEST, m_bSpeed, m_pParent);
    if (m_pParent && m_pParent->GetSafeHwnd())
        m_pParent->EnableWindow(FALSE);
    // Posted writing needs the setting, a recorder outside the Sony family and a method other than
    // disc-at-once. Prepare may still switch it off.
    m_bPosted = m_pSettings && m_pSettings->m_bSCSIAsync && !IsSony(DriverType()) && m_bMethod != WRITEMETHOD_DAO;

    try {
        Write();
        m_pDlg->UpdateProgress(m_pDoc->m_nTotalBlocks, m_pDoc->m_nTotalBlocks, FALSE);
        m_pDlg->SetRemainingSeconds(0);
        // Arriving here with a nonzero result means that file errors were tolerated on the way and
        // the disc was still completed.
        m_pDlg->SetItemText(IDC_WP_STATUS, EngineText(m_result == 0 ? IDS_WRITE_SUCCESSFUL : IDS_DONE_WITH_ERRORS));
    } catch (const RunFailed& f) {
        FailurePath(0, f.result, f.stopped);
    } catch (const RunOutOfMemory&) {
        FailurePath(1, MAKEDISC_OUT_OF_MEMORY, m_pDlg->m_bStop);
    } catch (const std::bad_alloc&) {
        FailurePath(1, MAKEDISC_OUT_OF_MEMORY, m_pDlg->m_bStop);
    } catch (CMemoryException* e) {
        // These exceptions are thrown as pointers and must be released with Delete. The memory
        // exception is caught ahead of CException, its base class, which would otherwise report it
        // as a file error.
        e->Delete();
        FailurePath(1, MAKEDISC_OUT_OF_MEMORY, m_pDlg->m_bStop);
    } catch (CException* e) {
        e->Delete();
        FailurePath(2, MAKEDISC_FILE_ERROR, FALSE);
    }
    return End();
}

} // namespace

int MakeDataDisc(CVEXMARADoc* pDoc, CWnd* pParent, BYTE bTrack, WORD wWriteMode, BYTE bSpeed, DWORD,
                 BOOL bCloseSession, BOOL bFinalize, BYTE bCloseFormat, BYTE bWriteMethod, BOOL bKeepOrder)
{
    CRun run(CRun::DATA, pDoc, pParent, bTrack, wWriteMode, bSpeed, bCloseSession, bFinalize, bCloseFormat,
             bWriteMethod);
    return run.Run(bKeepOrder);
}

int MakeDiscFromImageFile(CVEXMARADoc* pDoc, CWnd* pParent, BYTE bTrack, WORD wWriteMode, BYTE bSpeed, DWORD,
                          BOOL bCloseSession, BOOL bFinalize, BYTE bCloseFormat, BYTE bWriteMethod)
{
    CRun run(CRun::IMAGE, pDoc, pParent, bTrack, wWriteMode, bSpeed, bCloseSession, bFinalize, bCloseFormat,
             bWriteMethod);
    // The order flag matters to runs from files only; here the document's present value is passed
    // and has no effect.
    return run.Run(pDoc->m_bKeepOrder);
}

int MakeAudioDisc(CVEXMARADoc* pDoc, CWnd* pParent, BYTE bTrack, WORD wWriteMode, BYTE bSpeed, DWORD,
                  BOOL bCloseSession, BOOL bFinalize, BYTE bCloseFormat, BYTE bWriteMethod)
{
    CRun run(CRun::AUDIO, pDoc, pParent, bTrack, wWriteMode, bSpeed, bCloseSession, bFinalize, bCloseFormat,
             bWriteMethod);
    return run.Run(pDoc->m_bKeepOrder);
}

int MakeDisc(CVEXMARADoc* pDoc, CWnd* pParent, BYTE bTrack, WORD wWriteMode, BYTE bSpeed, DWORD dwUnused,
             BOOL bCloseSession, BOOL bFinalize, BYTE bCloseFormat, BYTE bWriteMethod, BOOL bKeepOrder)
{
    if (!pDoc)
        return MAKEDISC_STOPPED;
    int result;
    // Mixed discs share the run of their data form, because that run writes the audio tracks after
    // the data whenever the track list is not empty.
    switch (pDoc->m_nCDType) {
    case CDTYPE_DATA:
    case CDTYPE_MIXED:
        result = MakeDataDisc(pDoc, pParent, bTrack, wWriteMode, bSpeed, dwUnused, bCloseSession, bFinalize,
                              bCloseFormat, bWriteMethod, bKeepOrder);
        break;
    case CDTYPE_DATA_IMAGE:
    case CDTYPE_MIXED_IMAGE:
        result = MakeDiscFromImageFile(pDoc, pParent, bTrack, wWriteMode, bSpeed, dwUnused, bCloseSession, bFinalize,
                                       bCloseFormat, bWriteMethod);
        break;
    case CDTYPE_AUDIO:
        result = MakeAudioDisc(pDoc, pParent, bTrack, wWriteMode, bSpeed, dwUnused, bCloseSession, bFinalize,
                               bCloseFormat, bWriteMethod);
        break;
    default:
        // Nothing was written: the Write Disc dialog must neither open the tray nor ask for the
        // next copy.
        AfxMessageBox("Not Implemented", MB_OK);
        return MAKEDISC_STOPPED;
    }
    // Views are refreshed after a failed run as well, since the run may have changed the layout
    // before it failed.
    if (pDoc->IsModified()) {
        pDoc->UpdateAllViews(nullptr, 3, nullptr);
    }
    return result;
}
