// The audio track pass: every audio track of the layout in list order, from its WAVE file, a raw
// file, or a track of an audio CD copied through the reader to hard disk first.
#include "mastering/model/Utility.h"
#include "mastering/model/WaveFile.h"
#include "mastering/model/iso/IsoLayout.h"
#include "mastering/recording/DiscMaking.h"
#include "mastering/recording/ReaderTools.h"
#include "mastering/recording/WriteProgress.h"
#include "platform/win32/files.h"

#include <algorithm>
#include <cstring>

namespace {

// Upper limit for one read from the CD; a smaller buffer lowers it further.
constexpr DWORD kCopySectors = 16;

BOOL SwapsAudio(int nDriverType)
{
    // Type 9 is not among them, so this cannot be written as a range.
    return nDriverType == 5 || nDriverType == 6 || nDriverType == 7 || nDriverType == 8 || nDriverType == 10;
}

CString Number(DWORD v)
{
    CString text;
    text.Format("%u", v);
    return text;
}

// The source CD in the reader: asks for it until it is there. FALSE when the user gave up.
BOOL AskForSourceDisc(CWnd* pParent, CAudioTrackReader* pReader, const CTrackNode* t, const CString& strReaderText)
{
    // TRUE is returned only with a reader whose disc matches, so the caller may then use the
    // reader without a null check. With no reader the loop ends when the user cancels.
    for (;;) {
        const DWORD id = pReader ? pReader->DiscIdentity() : 0;
        if (pReader && id == t->m_dwSourceDiscId)
            return TRUE;
        // The wrong disc comes out before the prompt asks for the right one.
        if (pReader)
            pReader->Eject();
        CInsertSourceCDDlg dlg(pParent);
        dlg.m_strPrompt = EngineText(IDS_INSERT_SOURCE_CD, strReaderText);
        dlg.m_strTitle = t->m_strCDTitle;
        if (dlg.DoModal() != IDOK)
            return FALSE;
        WaitMilliseconds(500);
    }
}

int TrackErrorPrompt(CWriteProgressDlg* pDlg, UINT nMessage, int nCounter)
{
    // Callers take IDOK as leave to go on with the next track and any other answer as the end of
    // the pass.
    CTrackErrorDlg dlg(pDlg);
    dlg.m_strMessage = EngineText(nMessage, Number(static_cast<DWORD>(nCounter)));
    return static_cast<int>(dlg.DoModal());
}

void ShowRemaining(CWriteProgressDlg* pDlg, DWORD written, BYTE bSpeed, WORD wAllowance)
{
    if (!pDlg)
        return;
    const DWORD total = pDlg->m_nTotal;
    // bSpeed divides and must not be 0 while blocks remain. At speed 1, 7500 remaining blocks give
    // 17640000 bytes, divided by 150 and then by 1024: 114 seconds. The allowance is added on top,
    // even when nothing remains.
    const DWORD seconds = written < total ? (((total - written) * 2352u) / (bSpeed * 150u)) / 1024u : 0;
    pDlg->SetRemainingSeconds(seconds + wAllowance);
}

// Copies a CD track into the temporary audio file; 0, or non-zero when it failed or was stopped.
int CopyCDTrack(CWriteProgressDlg* pDlg, CAudioTrackReader* pReader, const CTrackNode* t, const CString& strFile,
                BYTE* pBuffer, DWORD dwBufferBytes, BOOL bSwap, DWORD dwTotalSaved)
{
    CFile file;
    // Failing here comes before the block size is saved and the dialog changed, so there is
    // nothing to put back.
    if (!CreateRunFile(file, strFile)) {
        EngineMessage(IDS_OPEN_SOURCE_FAILED, MB_OK | MB_ICONSTOP, strFile);
        return MAKEDISC_FILE_ERROR;
    }
    pDlg->SetItemText(IDC_WP_STATUS, EngineText(IDS_COPYING_AUDIO, Number(t->m_nSourceTrack), t->m_strCDTitle));
    pDlg->ShowTimeFields(FALSE);
    pDlg->ShowItem(IDC_WP_PROCESSING, TRUE);
    pDlg->ShowItem(IDCANCEL, TRUE);
    pDlg->FocusItem(IDCANCEL);
    pReader->SaveBlockSize();
    int result = 0;
    DWORD block = t->m_dwSourceStart;
    try {
        // The header has no step because i and block advance together after a good read. After a
        // failed read the same sectors are tried again, until they succeed or the user stops.
        for (DWORD i = 0; i < t->m_dwLength;) {
            pDlg->SetItemText(IDC_WP_PROCESSING, EngineText(IDS_COPYING_BLOCK, Number(i), Number(t->m_dwLength)));
            pDlg->UpdateProgress(i, t->m_dwLength, FALSE);
            // A track of 40 sectors is read as 16, 16 and 8 if the buffer is large enough. The
            // buffer must hold at least one raw sector, or n would be 0 and the loop would not
            // advance.
            const DWORD n = std::min({t->m_dwLength - i, dwBufferBytes / kRawSectorBytes, kCopySectors});
            if (pReader->ReadCDDA(block, n, pBuffer)) {
                i += n;
                block += n;
                // The bytes are swapped on their way into the file, which is why the caller later
                // writes this file with swapping turned off.
                if (bSwap)
                    SwapBytes16(pBuffer, n * kRawSectorBytes);
                file.Write(pBuffer, n * kRawSectorBytes);
            }
            pDlg->m_bCopying = TRUE;
            // A cancel can reach the dialog while messages are pumped, so m_bStop is tested
            // straight afterwards.
            PumpPendingMessages(pDlg);
            pDlg->m_bCopying = FALSE;
            if (pDlg->m_bStop) {
                result = MAKEDISC_STOPPED;
                break;
            }
        }
        file.Close();
    } catch (CException* e) {
        e->Delete();
        // Abort closes the file without throwing, unlike Close, which could fail again on the same
        // full disk.
        file.Abort();
        result = MAKEDISC_FILE_ERROR;
    }
    // Reached after a stop and after a file error as well, so the reader gets its block size back
    // and the dialog its usual fields.
    pReader->RestoreBlockSize();
    pDlg->ShowItem(IDCANCEL, FALSE);
    pDlg->ShowItem(IDC_WP_PROCESSING, FALSE);
    pDlg->ShowTimeFields(TRUE);
    pDlg->UpdateProgress(0, dwTotalSaved, FALSE);
    PumpPendingMessages(pDlg);
    return result;
}

} // namespace

int WriteAudioTracks(CVEXMARADoc* pDoc, CWriteProgressDlg* pDlg, DWORD, BYTE bTrack, WORD wWriteMode, BYTE bSpeed,
                     BYTE bCloseFormat, DWORD* pBlocksWritten, BYTE* pBuffer1, BYTE* pBuffer2, DWORD nBlocks,
                     CLogFile* pLog, WORD wAllowance, CString* pTempAudioFile, CString* pReaderText, BOOL bPosted)
{
    CRecorder* recorder = GetRecorderObject();
    const DWORD bufferBytes = nBlocks * kRawSectorBytes;
    // The first selected recorder decides for all of them.
    const BOOL swap = recorder && recorder->m_nSelected > 0 && SwapsAudio(recorder->m_selected[0].driverType);
    const BOOL dao = pDoc->m_nWriteMethod == WRITEMETHOD_DAO;
    CAudioTrackReader* reader = GetAudioTrackReader();
    int result = 0;
    int counter = 0;
    POSITION pos = pDoc->m_TrackList.GetHeadPosition();
    // A failed track does not end the loop by itself. Once set, the failure is not cleared by
    // later good tracks, so the caller still learns of it.
    while (pos && result != MAKEDISC_STOPPED) {
        CTrackNode* t = pDoc->m_TrackList.GetNextTrack(pos);
        if (!t)
            break;
        // A stop requested during an earlier track must not end this one.
        pDlg->m_bStop = FALSE;
        pDlg->SetItemText(IDC_WP_TRACK_NAME, " " + t->m_strName);
        pDlg->SetItemText(IDC_WP_TRACK_SIZE, " " + EngineText(IDS_N_BLOCKS, Number(t->m_dwLength)));
        // Skipped and failed tracks count too, so the number in messages and in the log is the
        // position in the list.
        ++counter;
        CString status = EngineText(IDS_WRITING_AUDIO_TRACK, Number(static_cast<DWORD>(counter)));
        if (wWriteMode == WRITEMODE_TEST)
            status += EngineText(IDS_PRESS_ESC);
        pDlg->SetItemText(IDC_WP_STATUS, status);
        if (pLog)
            pLog->WriteTrackRecord(0, counter, t->m_dwLength);
        pDlg->UpdateProgress(*pBlocksWritten, pDoc->m_nTotalBlocks, TRUE);

        const WORD dataForm = t->m_nKind == 1 && (t->m_nControl & 0x10) ? 4 : 3;
        BOOL failed = FALSE;
        BOOL skipped = FALSE;
        BOOL fromFile = t->m_nKind == 2;
        // A track of kind 1 whose file exists is taken from that file, and the user is not asked
        // for the source CD.
        if (t->m_nKind == 1 && !t->m_strFilePath.IsEmpty() &&
            GetFileAttributesA(t->m_strFilePath) != INVALID_FILE_ATTRIBUTES)
            fromFile = TRUE;

        int r = 0;
        if (fromFile) {
            CString file = t->m_strFilePath;
            CWaveFile wave;
            PCMWAVEFORMAT format{};
            DWORD dataBytes = 0;
            const BOOL isWave = wave.GetFormatInfo(file, &format, &dataBytes) == WAVE_OK;
            CFileStatus st;
            // A file that is not a WAVE file counts with its whole size as raw audio. One whose
            // status cannot be read counts as 0 bytes.
            const ULONGLONG have = isWave ? dataBytes : (CFile::GetStatus(file, st) ? st.m_size : 0);
            // A source shorter than the track that was laid out would shift everything after it.
            if (static_cast<ULONGLONG>(t->m_dwLength) * kRawSectorBytes > have + kRawSectorBytes - 1)
                r = MAKEDISC_FILE_ERROR;
            else if (isWave)
                r = pDlg->WriteWaveTrack(pDoc, &file, dataBytes, pBuffer1, pBuffer2, bufferBytes, bTrack, wWriteMode,
                                         dataForm, pBlocksWritten, bSpeed, pLog, wAllowance, bCloseFormat, bPosted,
                                         swap);
            else
                r = pDlg->WriteRawAudioTrack(pDoc, &file, pBuffer1, pBuffer2, bufferBytes, bTrack, wWriteMode,
                                             dataForm, pBlocksWritten, bSpeed, pLog, wAllowance, bCloseFormat,
                                             bPosted, swap);
        } else if (!AskForSourceDisc(pDlg, reader, t, pReaderText ? *pReaderText : CString())) {
            if (dao) {
                // A disc-at-once recording cannot leave a track out: the layout it announced
                // would no longer be the disc.
                r = MAKEDISC_FAILED;
            } else if (TrackErrorPrompt(pDlg, IDS_CANNOT_WRITE_AUDIO_TRACK, counter) != IDOK) {
                result = MAKEDISC_STOPPED;
                break;
            } else {
                // The blocks of the missing track are counted as if written, so that progress and
                // remaining time move past it.
                skipped = TRUE;
                *pBlocksWritten += t->m_dwLength;
            }
        } else {
            const CString file = pTempAudioFile ? *pTempAudioFile : CString();
            r = CopyCDTrack(pDlg, reader, t, file, pBuffer1, bufferBytes, swap, pDoc->m_nTotalBlocks);
            if (r == 0) {
                pDlg->UpdateProgress(*pBlocksWritten, pDoc->m_nTotalBlocks, FALSE);
                WaitMilliseconds(5000);
                // The write call takes a pointer to a CString that is not const, so it gets its
                // own copy of the name.
                CString copy = file;
                r = pDlg->WriteRawAudioTrack(pDoc, &copy, pBuffer1, pBuffer2, bufferBytes, bTrack, wWriteMode, dataForm,
                                             pBlocksWritten, bSpeed, pLog, wAllowance, bCloseFormat, bPosted, FALSE);
            } else {
                // A stop during the copy is turned into a failure too. Unless the disc is written
                // at once, the user is then asked whether to go on with the next track.
                r = MAKEDISC_FAILED;
            }
            // Deleted after a failure as well, as a stopped copy leaves a partial file behind.
            DeleteFileA(file);
        }
        if (!skipped) {
            if (r == MAKEDISC_STOPPED) {
                result = MAKEDISC_STOPPED;
            } else if (r != 0) {
                failed = TRUE;
            }
        }
        if (failed) {
            result = MAKEDISC_FAILED;
            // Without its failed track a disc-at-once recording cannot go on, so no question is
            // asked.
            if (dao)
                break;
            if (TrackErrorPrompt(pDlg, IDS_FAILED_TO_WRITE_TRACK, counter) != IDOK)
                break;
            if (recorder)
                recorder->SetFailedAll(0);
            PumpPendingMessages(pDlg);
        }
        *pBlocksWritten += kPregapBlocks;
        pDlg->UpdateProgress(*pBlocksWritten, pDoc->m_nTotalBlocks, TRUE);
        // Comes after the pre-gap has been added, so the estimate leaves those blocks out.
        ShowRemaining(pDlg, *pBlocksWritten, bSpeed, wAllowance);
    }
    return result;
}
