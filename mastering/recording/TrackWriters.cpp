// The track writers: one track's data from the hard disk to the recorder, a transfer buffer at a
// time, track-at-once or into the disc-at-once recording the run started, waiting for each write
// or with posted writes into two buffers.
#include "drives/scsi/scavorn.h"
#include "mastering/model/Utility.h"
#include "mastering/model/iso/IsoLayout.h"
#include "mastering/model/iso/Sector.h"
#include "mastering/recording/DiscMaking.h"
#include "mastering/recording/WriteProgress.h"
#include "platform/mmedia/mmsystem.h"
#include "platform/win32/wintime.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// How long an aborted request may take to come back before its block is given up.
constexpr auto kAbortWait = std::chrono::seconds(10);

// Thrown anywhere inside a writer's body to end it with a MAKEDISC_ result. RunWriter catches it,
// so code that may throw it has to run under RunWriter.
struct WriterStop {
    int result;
};

// Sends the SC_ABORT_SRB of every selected recorder's outstanding posted request and waits for
// the request to come back, so that its block and buffers can be used again.
void AbortPostedWrites(CRecorder* pRecorder)
{
    if (!pRecorder)
        return;
    for (int i = 0; i < pRecorder->m_nSelected && i < CRecorder::kMaxSelected; ++i) {
        RECORDER_INFO& rec = pRecorder->m_selected[i];
        // A request that has already come back needs no abort, so its recorder is passed over.
        if (AspiGetStatus(&rec.srb) != SS_PENDING)
            continue;
        SRB_Abort abort{};
        abort.SRB_Cmd = SC_ABORT_SRB;
        abort.SRB_HaId = rec.adapter;
        abort.SRB_ToAbort = &rec.srb;
        SCSIMgr_SendASPI32Command(&abort);
        // The limit is set anew for each recorder, so with three requests that hang the loop can
        // take about 30 seconds.
        const auto until = std::chrono::steady_clock::now() + kAbortWait;
        while (AspiGetStatus(&rec.srb) == SS_PENDING && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // With the flag cleared, a later Close neither waits nor aborts a second time.
    g_bWritePending = 0;
}

// The frame that every writer shares: the track open and close, the chunks with their progress
// and estimates, and the two buffers of posted writing.
class CChunkSender {
public:
    // pDoc and pCounter are used without a test and must not be null; pDlg may be null. Posted
    // writing needs the second buffer and falls back to waiting writes without it. A speed of 0
    // becomes 1 because Send divides by it. The buffers stay the caller's.
    CChunkSender(CWriteProgressDlg* pDlg, CVEXMARADoc* pDoc, BYTE* pBuffer1, BYTE* pBuffer2, BOOL bPosted,
                 BYTE bTrack, DWORD* pCounter, BYTE bSpeed, WORD wAllowance, DWORD dwEstimateBytes)
        : m_pDlg(pDlg), m_pDoc(pDoc), m_pRecorder(GetRecorderObject()), m_buffers{pBuffer1, pBuffer2},
          m_bPosted(bPosted && pBuffer2), m_bDao(pDoc->m_nWriteMethod == 3), m_bTrack(bTrack), m_pCounter(pCounter),
          m_bSpeed(bSpeed ? bSpeed : 1), m_wAllowance(wAllowance), m_dwEstimateBytes(dwEstimateBytes)
    {
        // The flag is global, not a member, so one sender at a time can be at work, and no write
        // of an earlier one may still be under way here.
        g_bWritePending = 0;
    }

    // A backstop for exits that bypass RunWriter's own Close, such as an exception it doesn't
    // catch. After a normal run the flags are already cleared and this does nothing.
    ~CChunkSender() { Close(FALSE); }

    // The buffer to fill next. Ask for it again after each Send, since a posted Send switches to
    // the other one.
    BYTE* Current() const { return m_buffers[m_current]; }
    BOOL Dao() const { return m_bDao; }
    BOOL TrackOpen() const { return m_bOpen; }

    // Opens the track (track-at-once).
    void Open(WORD wWriteMode, WORD wDataForm, BYTE bCloseFormat, BYTE bWriteMethod)
    {
        if (!m_pRecorder)
            throw WriterStop{MAKEDISC_FAILED};
        const DWORD r = m_pRecorder->TrackOpen(m_bTrack, wWriteMode, wDataForm, m_bSpeed, bCloseFormat, bWriteMethod, 1);
        if (!RecorderOk(r))
            throw WriterStop{MAKEDISC_FAILED};
        // Set only once the open has succeeded, so that a refused track is not closed later.
        m_bOpen = TRUE;
        NoteTrackOpened();
    }

    // A track that the run opened before the writer started.
    void Adopt() { m_bOpen = TRUE; }

    // The 150 blocks of pre-gap before an audio track written disc-at-once.
    void Pregap(DWORD dwBufferBytes)
    {
        if (!m_pRecorder)
            throw WriterStop{MAKEDISC_FAILED};
        // Buffer 0 is handed over as the work area, so this must come before the first chunk is
        // read into it. No completion routine is passed, even when the chunks themselves are
        // posted.
        const DWORD r = m_pRecorder->DiscAtOnceWritePregap(kPregapBlocks, kRawSectorBytes, m_buffers[0], dwBufferBytes, 1, nullptr);
        if (!RecorderOk(r))
            throw WriterStop{MAKEDISC_FAILED};
    }

    // An audio track: its pre-gap into the disc-at-once recording, or a track of its own.
    void OpenAudio(WORD wWriteMode, WORD wDataForm, BYTE bCloseFormat, DWORD dwBufferBytes)
    {
        // Disc-at-once opens no track here: m_bOpen stays FALSE, and Finish and Close then leave
        // the recording itself alone.
        if (m_bDao)
            Pregap(dwBufferBytes);
        else
            Open(wWriteMode, wDataForm, bCloseFormat, 0);
    }

    // The current buffer's bytes of audio as whole sectors, the last one padded with silence.
    void SendAudio(DWORD dwBytes, BOOL bSwap)
    {
        BYTE* buf = Current();
        // With 2352-byte sectors, 5000 bytes round up to 3 sectors, 7056 bytes, of which the last
        // 2056 are zeroed. The buffer must have room for this padding, and a short chunk belongs
        // at the end of a track, or the silence would fall in the middle of the sound.
        const DWORD n = (dwBytes + kRawSectorBytes - 1) / kRawSectorBytes;
        std::memset(buf + dwBytes, 0, static_cast<size_t>(n) * kRawSectorBytes - dwBytes);
        // Swapping after the padding also covers an odd last byte, which then has a zero as its
        // partner; the silence itself is the same in either byte order.
        if (bSwap)
            SwapBytes16(buf, n * kRawSectorBytes);
        Send(n, kRawSectorBytes);
    }

    // Sends the current buffer's n blocks, then counts them and shows the progress.
    void Send(DWORD nBlocks, WORD wBlockBytes)
    {
        if (nBlocks == 0)
            return;
        if (!m_pRecorder)
            throw WriterStop{MAKEDISC_FAILED};
        BYTE* data = Current();
        // The recorder calls take a 16-bit count, so a chunk may not exceed 65535 blocks.
        const WORD n = static_cast<WORD>(nBlocks);
        if (!m_bPosted) {
            const DWORD r = m_bDao ? m_pRecorder->DiscAtOnceWrite(data, n, wBlockBytes, 1, nullptr)
                                   : m_pRecorder->TrackWrite(m_bTrack, data, n, wBlockBytes, 1, nullptr);
            if (!RecorderOk(r))
                throw WriterStop{MAKEDISC_FAILED};
        } else {
            // At most one chunk is in flight. While buffer 0 is being written the caller fills
            // buffer 1; this wait ends the write of buffer 0 before buffer 1 is posted, so buffer
            // 0 is free again when the index flips back to it.
            WaitPending();
            // Set before the call because the completion routine may run before the call returns;
            // set afterwards, the flag could mark a finished write as still pending.
            g_bWritePending = 1;
            const DWORD r = m_bDao ? m_pRecorder->DiscAtOnceWrite(data, n, wBlockBytes, 1, OnWriteComplete)
                                   : m_pRecorder->TrackWrite(m_bTrack, data, n, wBlockBytes, 1, OnWriteComplete);
            // A request the manager refused at once never completes: the writer stops now.
            if (r != SS_PENDING && r != SS_COMP) {
                g_bWritePending = 0;
                throw WriterStop{MAKEDISC_FAILED};
            }
            // Flipped only after the request was accepted: from here on the buffer just posted
            // must not be touched until the next WaitPending.
            m_current ^= 1;
        }
        *m_pCounter += nBlocks;
        if (m_pDlg) {
            // The counter holds blocks handed over, so in posted mode it can include a chunk that
            // is still being written.
            if (m_pDlg->UpdateProgress(*m_pCounter, m_pDlg->m_nTotal, TRUE) == MAKEDISC_STOPPED) {
                // On a stop by the user the chunk in flight gets the chance to end normally; it is
                // aborted only if the wait runs out. A nonzero return of WaitWriteComplete means
                // that time-out.
                if (m_bPosted && g_bWritePending.load() && WaitWriteComplete(kPostingTimeOutMs))
                    AbortPostedWrites(m_pRecorder);
                throw WriterStop{MAKEDISC_STOPPED};
            }
            const DWORD total = m_pDlg->m_nTotal;
            // Held at 0 when more was sent than the total says, since the unsigned difference
            // would wrap to a huge time.
            const DWORD left = total > *m_pCounter ? total - *m_pCounter : 0;
            // 30000 blocks of 2048 bytes at speed 4 give 61440000 / 600 / 1024 = 100 seconds, plus
            // the allowance. The product is 32 bits wide, which is enough for 2097151 such blocks.
            m_pDlg->SetRemainingSeconds(((left * m_dwEstimateBytes) / (m_bSpeed * 150u)) / 1024u + m_wAllowance);
        }
    }

    // After the last chunk: the posted write is waited for, the track closed.
    void Finish()
    {
        // The last chunk has no following Send to wait for it or to notice its failure, so both
        // happen here, before the track is closed.
        if (m_bPosted)
            WaitPending();
        if (m_bOpen) {
            // Cleared before the call, so that a close that fails is not tried again by Close on
            // the way out.
            m_bOpen = FALSE;
            if (!RecorderOk(m_pRecorder->TrackClose(m_bTrack, TRUE, 1)))
                throw WriterStop{MAKEDISC_FAILED};
        }
    }

    // Every way out: nothing left pending, the track closed (its result is the failure's own).
    void Close(BOOL bWait)
    {
        // Can be called repeatedly: each step clears the flag it depends on. bWait lets a pending
        // write finish first; FALSE aborts it at once.
        if (m_bPosted && g_bWritePending.load()) {
            if (!bWait || WaitWriteComplete(kPostingTimeOutMs))
                AbortPostedWrites(m_pRecorder);
        }
        if (m_bOpen && m_pRecorder) {
            m_bOpen = FALSE;
            m_pRecorder->TrackClose(m_bTrack, TRUE, 1);
        }
    }

private:
    void WaitPending()
    {
        if (g_bWritePending.load()) {
            if (WaitWriteComplete(kPostingTimeOutMs)) {
                AbortPostedWrites(m_pRecorder);
                throw WriterStop{MAKEDISC_POSTING_TIME_OUT};
            }
        }
        // Tested even with nothing pending: a posted write can fail after the call that started it
        // returned, so its failure shows up here, one chunk later or in Finish.
        if (m_pRecorder->AllFailed())
            throw WriterStop{MAKEDISC_FAILED};
    }

    CWriteProgressDlg* m_pDlg;
    CVEXMARADoc* m_pDoc;
    CRecorder* m_pRecorder;
    BYTE* m_buffers[2];
    // Alternates between 0 and 1 in posted mode and stays 0 otherwise.
    int m_current = 0;
    BOOL m_bPosted;
    BOOL m_bDao;
    BYTE m_bTrack;
    // The caller's running count. It is added to and never reset here, so it carries on from
    // whatever value it came with.
    DWORD* m_pCounter;
    BYTE m_bSpeed;
    WORD m_wAllowance;
    // Bytes per block for the time estimate alone; the size actually sent is the one given to
    // Send.
    DWORD m_dwEstimateBytes;
    // TRUE from a successful Open or an Adopt until the track is closed, so that it is closed
    // once.
    BOOL m_bOpen = FALSE;
};

// Runs a writer's body and turns the ways it can end into its result: its own stop, with the
// message of a posting time-out, or a file error raised by a read. The track is closed and
// nothing is left pending on every way out.
template <class Body>
int RunWriter(CChunkSender& sender, Body&& body)
{
    int result = 0;
    try {
        result = body();
    } catch (const WriterStop& stop) {
        // After a posting time-out the full wait has already passed, so Close is told not to wait
        // again. It also comes before the message, so the track doesn't stay open while the box is
        // up.
        sender.Close(stop.result != MAKEDISC_POSTING_TIME_OUT);
        if (stop.result == MAKEDISC_POSTING_TIME_OUT)
            EngineMessage(IDS_POSTING_TIME_OUT, MB_OK | MB_ICONSTOP);
        result = stop.result;
    } catch (CFileException* e) {
        // MFC throws file exceptions as pointers, and whoever catches one must delete it.
        e->Delete();
        sender.Close(TRUE);
        ShowFileIOError();
        result = MAKEDISC_FILE_ERROR;
    }
    // Does the closing when the body returned early without Finish; after Finish or one of the
    // handlers above it finds nothing left to do.
    sender.Close(TRUE);
    return result;
}

// Reads up to n bytes (fewer only at the end of the file).
UINT ReadUpTo(CFile& file, BYTE* p, UINT n)
{
    // A single Read may return less than asked. Looping until a read gives 0 makes a short result
    // mean the end of the file, which the padding in the callers relies on. Read errors leave as a
    // CFileException for RunWriter.
    UINT got = 0;
    while (got < n) {
        const UINT r = file.Read(p + got, n - got);
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

void DataStatus(CWriteProgressDlg* pDlg, BYTE bDataTrack, WORD wWriteMode)
{
    if (!pDlg)
        return;
    CString number;
    number.Format("%u", bDataTrack);
    CString status = EngineText(IDS_WRITING_DATA_TRACK, number);
    if (wWriteMode == 4)
        status += EngineText(IDS_PRESS_ESC);
    pDlg->SetItemText(IDC_WP_STATUS, status);
    pDlg->ShowTimeFields(TRUE);
    pDlg->PumpPaint();
}

void Log(CLogFile* pLog, const CString& strLine)
{
    if (pLog)
        pLog->WriteString(strLine + "\n");
}

// The parts of a data track in the order the writer sends them.
class CDataTrackSource {
public:
    // nBlocks is the largest chunk, and the sender's buffers must hold that many units of m_wUnit
    // bytes. pXa is used for XA tracks alone, to hold file data before its conversion.
    CDataTrackSource(CVEXMARADoc* pDoc, CChunkSender& sender, DWORD nBlocks, CLogFile* pLog, BYTE* pXa)
        : m_pDoc(pDoc), m_sender(sender), m_nBlocks(nBlocks), m_pLog(pLog), m_pXa(pXa),
          m_bXa(pDoc->m_nSectorMode == SECTORS_XA), m_wUnit(static_cast<WORD>(TempBlockBytes(pDoc)))
    {
    }

    // A pre-mastered file: exactly its planned blocks, or the track fails.
    void Premastered(const CString& strPath, DWORD nExpected)
    {
        CFile file;
        if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) {
            Log(m_pLog, EngineText(IDS_OPEN_SOURCE_FAILED, strPath));
            throw WriterStop{MAKEDISC_FAILED};
        }
        const ULONGLONG length = file.GetLength();
        const DWORD blocks = static_cast<DWORD>((length + m_wUnit - 1) / m_wUnit);
        // A longer file is accepted, but no more than nExpected blocks of it are sent.
        if (blocks < nExpected) {
            Log(m_pLog, EngineText(IDS_FILE_SIZE_CHANGED, strPath));
            throw WriterStop{MAKEDISC_FAILED};
        }
        for (DWORD done = 0; done < nExpected;) {
            // With chunks of 32 blocks, 100 expected blocks go out as 32, 32, 32 and 4.
            const DWORD n = std::min(m_nBlocks, nExpected - done);
            BYTE* buf = m_sender.Current();
            const UINT got = ReadUpTo(file, buf, n * m_wUnit);
            // The file can still end early if it shrank after its length was taken. Going on would
            // shift everything behind it on the disc, so the track fails.
            if (got == 0) {
                Log(m_pLog, EngineText(IDS_FILE_SIZE_CHANGED, strPath));
                throw WriterStop{MAKEDISC_FAILED};
            }
            const DWORD sent = (got + m_wUnit - 1) / m_wUnit;
            std::memset(buf + got, 0, static_cast<size_t>(sent) * m_wUnit - got);
            m_sender.Send(sent, m_wUnit);
            done += sent;
        }
        file.Close();
    }

    // A file read in place, in exactly its block count; missing data goes out as zeros.
    void SourceFile(const CString& strPath, DWORD nBlocks)
    {
        CFile file;
        if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) {
            // The error is remembered, not thrown. Zeros fill the file's planned blocks, so the
            // files after it still land on the blocks the layout gave them.
            m_result = MAKEDISC_FILE_ERROR;
            Log(m_pLog, EngineText(IDS_OPEN_SOURCE_FAILED, strPath));
            for (DWORD done = 0; done < nBlocks;) {
                const DWORD n = std::min(m_nBlocks, nBlocks - done);
                std::memset(m_sender.Current(), 0, static_cast<size_t>(n) * m_wUnit);
                m_sender.Send(n, m_wUnit);
                done += n;
            }
            return;
        }
        const ULONGLONG length = file.GetLength();
        for (DWORD done = 0; done < nBlocks;) {
            const DWORD want = std::min(m_nBlocks, nBlocks - done);
            // An XA block grows when converted, so the 2048-byte data is read into a buffer of its
            // own and the result is built in the sender's.
            BYTE* in = m_bXa ? m_pXa : m_sender.Current();
            UINT got = ReadUpTo(file, in, want * kIsoBlockBytes);
            // 5000 bytes give 3 blocks with 1144 bytes of zeros at the end. If more blocks are
            // planned, the next read returns 0 and the rest is filled with zeros chunk by chunk,
            // with a log line for each.
            DWORD n = (got + kIsoBlockBytes - 1) / kIsoBlockBytes;
            if (got == 0) {
                m_result = MAKEDISC_FILE_ERROR;
                Log(m_pLog, EngineText(IDS_FILE_SIZE_CHANGED, strPath));
                n = want;
            }
            std::memset(in + got, 0, static_cast<size_t>(n) * kIsoBlockBytes - got);
            if (m_bXa) {
                BYTE* out = m_sender.Current();
                if (m_sender.Dao())
                    Raw2352From2048(in, out, n);
                else
                    CSector::Convert2048To2056(in, out, n);
                // The last block of the file is marked in its XA subheader, which holds the
                // submode byte twice, at 2 and 6; both copies must agree. The subheader starts the
                // 2056-byte unit but lies at kRawSubheaderOffset in a raw sector.
                if (n >= 1 && file.GetPosition() == length) {
                    BYTE* sub = out + static_cast<size_t>(n - 1) * m_wUnit + (m_sender.Dao() ? kRawSubheaderOffset : 0);
                    sub[2] |= 0x81;
                    sub[6] |= 0x81;
                }
            }
            m_sender.Send(n, m_wUnit);
            done += n;
        }
        file.Close();
    }

    // 0, or MAKEDISC_FILE_ERROR when some file was replaced by zeros, wholly or in part. The track
    // has its full length in both cases.
    int Result() const { return m_result; }

private:
    CVEXMARADoc* m_pDoc;
    CChunkSender& m_sender;
    DWORD m_nBlocks;
    CLogFile* m_pLog;
    BYTE* m_pXa;
    BOOL m_bXa;
    // Bytes of one block as sent. Pre-mastered files already hold blocks of this size and are
    // copied unchanged; source files are converted to it when XA.
    WORD m_wUnit;
    int m_result = 0;
};

// Blocks of the volume descriptors and the path tables at the head of data track 1.
DWORD HeaderBlocksOf(const CVEXMARADoc* pDoc)
{
    // Each path table is counted twice because ISO 9660 stores it in both byte orders. Tables of 2
    // blocks, and 3 for Joliet, give kFirstFreeBlock + 4 + 6.
    DWORD blocks = kFirstFreeBlock + 2 * BlocksFor(pDoc->m_nPathTableSize);
    if (pDoc->m_nFileNameOption == FILENAMES_JOLIET)
        blocks += 2 * BlocksFor(pDoc->m_nJolietPathTableSize);
    return blocks;
}

// Blocks pre-mastering put in the temporary file of the node at pos: its nodes that follow in
// the track.
DWORD PlannedBlocks(const CVEXMARADoc* pDoc, CFileNodeList* pList, POSITION pos, BYTE bDataTrack)
{
    // pos must be a valid node, with a temporary file number other than 0.
    const CFileNode* first = pList->GetNodeAt(pos);
    const int number = first->m_nTempFileNumber;
    const BOOL joliet = pDoc->m_nFileNameOption == FILENAMES_JOLIET;
    DWORD blocks = 0;
    while (pos) {
        const CFileNode* p = pList->GetNextNode(pos);
        if (!p || p->m_nDataTrack > bDataTrack)
            break;
        if (p->m_nTempFileNumber != number) {
            // A node read in place doesn't end the run, it just isn't counted; another file's
            // number does. File numbers 5, 5, 0, 5, 6 with 10, 2, 7, 3 and 9 blocks give 10 + 2 +
            // 3 = 15.
            if (p->m_nTempFileNumber == 0)
                continue;
            break;
        }
        blocks += p->m_nBlockCount;
        // With Joliet a folder has a second directory, for the Joliet tree, in the same temporary
        // file.
        if (p->IsFolder() && joliet)
            blocks += p->m_nJolietBlockCount;
    }
    return blocks;
}

} // namespace

int CWriteProgressDlg::WriteDataTrack(CVEXMARADoc* pDoc, BYTE* pBuffer1, BYTE* pBuffer2, DWORD nBlocks, BYTE bTrack,
                                      WORD wWriteMode, DWORD* pBlocksWritten, BYTE bSpeed, CLogFile* pLog,
                                      WORD wAllowance, BYTE bDataTrack, CFileNodeList* pList, POSITION* pPos,
                                      BOOL bFirstTrack, BYTE bCloseFormat, BOOL bPosted, BYTE* pXaBuffer, DWORD)
{
    CChunkSender sender(this, pDoc, pBuffer1, pBuffer2, bPosted, bTrack, pBlocksWritten, bSpeed, wAllowance, 2048);
    const int result = RunWriter(sender, [&] {
        DataStatus(this, bDataTrack, wWriteMode);
        if (!sender.Dao()) {
            // The run has already opened the first track; adopting it makes Finish close it like
            // one opened here.
            if (bFirstTrack)
                sender.Adopt();
            else
                sender.Open(wWriteMode, pDoc->m_nSectorMode == SECTORS_XA ? 2 : 1, bCloseFormat, pDoc->m_nWriteMethod);
        }
        CDataTrackSource source(pDoc, sender, nBlocks, pLog, pXaBuffer);
        // The header of track 1 lies at its first node's file, or in a file of its own.
        BOOL headerPending = bDataTrack == 1;
        if (bDataTrack == 1 && pDoc->m_bHeaderTempFile) {
            // Cleared before sending, so the header file is used for one writing only, even if
            // that fails.
            pDoc->m_bHeaderTempFile = FALSE;
            source.Premastered(pDoc->m_strHeaderTempFile, HeaderBlocksOf(pDoc));
            headerPending = FALSE;
        }
        int previous = 0;
        // pPos carries the place in the list from one data track to the next. If the loop stops at
        // a node of a later track, it is left on that node; at the end of the list it is null.
        POSITION pos = *pPos;
        while (pos) {
            *pPos = pos;
            CFileNode* p = pList->GetNodeAt(pos);
            if (!p || p->m_nDataTrack > bDataTrack)
                break;
            const POSITION here = pos;
            pList->GetNextNode(pos);
            *pPos = pos;
            if (p->m_nTempFileNumber != 0) {
                // Several nodes can share one temporary file. It was sent whole at the first of
                // them, so the others are skipped.
                if (p->m_nTempFileNumber == previous)
                    continue;
                previous = p->m_nTempFileNumber;
                // Counted from here, because pos has already moved on to the next node.
                DWORD expected = PlannedBlocks(pDoc, pList, here, bDataTrack);
                if (headerPending)
                    expected += HeaderBlocksOf(pDoc);
                headerPending = FALSE;
                source.Premastered(p->m_strTempFile, expected);
            } else {
                headerPending = FALSE;
                source.SourceFile(p->GetSourcePath(), p->m_nBlockCount);
            }
        }
        sender.Finish();
        // Reached with the track complete and closed; a file replaced by zeros is still reported
        // through the result.
        return source.Result();
    });
    // Runs after success, failure and stop alike, and after RunWriter, when the files read by the
    // body have been closed.
    DeleteListedTempFiles(pDoc);
    return result;
}

int CWriteProgressDlg::WriteImageFileTrack(CVEXMARADoc* pDoc, BYTE* pBuffer1, BYTE* pBuffer2, BYTE* pXaBuffer,
                                           WORD nBlocks, BYTE bTrack, WORD wWriteMode, DWORD* pBlocksWritten,
                                           BYTE bSpeed, CLogFile*, WORD wAllowance, BYTE bDataTrack,
                                           BYTE bCloseFormat, BOOL bPosted)
{
    CChunkSender sender(this, pDoc, pBuffer1, pBuffer2, bPosted, bTrack, pBlocksWritten, bSpeed, wAllowance, 2048);
    const BOOL xa = pDoc->m_nSectorMode == SECTORS_XA;
    // The size of a block as stored in the image, as against wireUnit, the size sent to the
    // recorder. They differ where 2056-byte XA units are expanded to raw sectors for disc-at-once.
    const DWORD imageUnit = xa ? kXaUnitBytes : kIsoBlockBytes;
    const WORD wireUnit = static_cast<WORD>(TempBlockBytes(pDoc));
    CFile file;
    const int result = RunWriter(sender, [&] {
        DataStatus(this, bDataTrack, wWriteMode);
        // The image is opened before the track, so a missing file leaves no empty track on the
        // disc.
        if (!file.Open(pDoc->m_strImageFilePath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) {
            EngineMessage(IDS_OPEN_SOURCE_FAILED, MB_OK | MB_ICONSTOP, pDoc->m_strImageFilePath);
            return static_cast<int>(MAKEDISC_FILE_ERROR);
        }
        if (!sender.Dao())
            sender.Open(wWriteMode, xa ? 2 : 1, bCloseFormat, pDoc->m_nWriteMethod);
        const DWORD blocks = static_cast<DWORD>((file.GetLength() + imageUnit - 1) / imageUnit);
        const BOOL convert = xa && sender.Dao();
        for (DWORD done = 0; done < blocks;) {
            const DWORD want = std::min<DWORD>(nBlocks, blocks - done);
            BYTE* in = convert ? pXaBuffer : sender.Current();
            const UINT got = ReadUpTo(file, in, want * imageUnit);
            // An image that shrank while being written ends up in the same handler as a failed
            // read, with the same message and result.
            if (got == 0)
                AfxThrowFileException(CFileException::endOfFile, -1, pDoc->m_strImageFilePath);
            const DWORD n = (got + imageUnit - 1) / imageUnit;
            std::memset(in + got, 0, static_cast<size_t>(n) * imageUnit - got);
            if (convert)
                Raw2352From2056(in, sender.Current(), n);
            sender.Send(n, wireUnit);
            done += n;
        }
        sender.Finish();
        return 0;
    });
    // Abort closes the handle without throwing, unlike Close; the test leaves out a file that
    // never opened.
    if (file.m_hFile != CFile::hFileNull)
        file.Abort();
    return result;
}

int CWriteProgressDlg::WriteWaveTrack(CVEXMARADoc* pDoc, CString* pFileName, DWORD dwDataBytes, BYTE* pBuffer1,
                                      BYTE* pBuffer2, DWORD dwBufferBytes, BYTE bTrack, WORD wWriteMode,
                                      WORD wDataForm, DWORD* pBlocksWritten, BYTE bSpeed, CLogFile*,
                                      WORD wAllowance, BYTE bCloseFormat, BOOL bPosted, BOOL bSwap)
{
    CChunkSender sender(this, pDoc, pBuffer1, pBuffer2, bPosted, bTrack, pBlocksWritten, bSpeed, wAllowance, 2352);
    const CString name = pFileName ? *pFileName : CString();
    HMMIO h = mmioOpenA(const_cast<LPSTR>(static_cast<LPCSTR>(name)), nullptr, MMIO_READ | MMIO_DENYWRITE);
    MMCKINFO riff{}, data{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The tests run in order: the data chunk is searched inside the WAVE form just found, and
    // success leaves the read position at the first byte of sound.
    if (!h || mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) != 0 || mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) != 0) {
        if (h)
            mmioClose(h, 0);
        EngineMessage(IDS_OPEN_SOURCE_FAILED, MB_OK | MB_ICONSTOP, name);
        return MAKEDISC_FILE_ERROR;
    }
    const int result = RunWriter(sender, [&] {
        sender.OpenAudio(wWriteMode, wDataForm, bCloseFormat, dwBufferBytes);
        DWORD remaining = dwDataBytes;
        // The length comes from dwDataBytes, not from the chunk's own size. 100000 bytes with a
        // 63504-byte buffer go out as 27 full sectors, then 36496 bytes padded to 16.
        while (std::min(remaining, dwBufferBytes) != 0) {
            const LONG got = mmioRead(h, reinterpret_cast<HPSTR>(sender.Current()),
                                      static_cast<LONG>(std::min(remaining, dwBufferBytes)));
            // Data that ends before the chunk says it does would give a shorter track than laid
            // out: the track fails.
            if (got <= 0)
                throw WriterStop{MAKEDISC_FILE_ERROR};
            remaining -= static_cast<DWORD>(got);
            sender.SendAudio(static_cast<DWORD>(got), bSwap);
        }
        sender.Finish();
        return 0;
    });
    mmioAscend(h, &data, 0);
    mmioClose(h, 0);
    return result;
}

int CWriteProgressDlg::WriteRawAudioTrack(CVEXMARADoc* pDoc, CString* pFileName, BYTE* pBuffer1, BYTE* pBuffer2,
                                          DWORD dwBufferBytes, BYTE bTrack, WORD wWriteMode, WORD wDataForm,
                                          DWORD* pBlocksWritten, BYTE bSpeed, CLogFile*, WORD wAllowance,
                                          BYTE bCloseFormat, BOOL bPosted, BOOL bSwap)
{
    CChunkSender sender(this, pDoc, pBuffer1, pBuffer2, bPosted, bTrack, pBlocksWritten, bSpeed, wAllowance, 2352);
    const CString name = pFileName ? *pFileName : CString();
    CFile file;
    // A file that can't be opened returns before a pre-gap or a track has been started.
    if (!file.Open(name, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) {
        EngineMessage(IDS_OPEN_SOURCE_FAILED, MB_OK | MB_ICONSTOP, name);
        return MAKEDISC_FILE_ERROR;
    }
    const int result = RunWriter(sender, [&] {
        sender.OpenAudio(wWriteMode, wDataForm, bCloseFormat, dwBufferBytes);
        // Everything in the file is taken as sound, up to its end. ReadUpTo fills the buffer on
        // each turn but the last, so if the buffer holds whole sectors, padding is added at the
        // end of the track alone.
        for (UINT got; (got = ReadUpTo(file, sender.Current(), dwBufferBytes)) != 0;)
            sender.SendAudio(got, bSwap);
        sender.Finish();
        return 0;
    });
    file.Abort();
    return result;
}
