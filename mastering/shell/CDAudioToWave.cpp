// CD Audio Track to WAVE File: a track of an audio CD read from the reader into a WAVE file on
// disk, which the track then uses as its pre-recorded copy.
#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/recording/Reader.h"
#include "mastering/recording/ReaderTools.h"
#include "mastering/recording/ReaderToolsIds.h"
#include "mastering/shell/AudioIds.h"
#include "mastering/shell/AudioView.h"
#include "mastering/shell/resource.h"
#include "platform/mmedia/mmsystem.h"
#include "platform/win32/files.h"

#include <cstring>
#include <vector>

namespace {

// The copy buffer is sized by this, and a stop request is noticed between reads, so a larger value
// makes Stop respond later.
constexpr WORD kSectorsPerRead = 16;
// Made up of 12 bytes for the RIFF header and form type, 24 for the fmt chunk with its header, and
// 8 for the data chunk header.
constexpr DWORD kWaveHeaderBytes = 44;

// Whether the file system that will hold the path has more than nNeeded bytes free.
bool RoomFor(const CString& strPath, ULONGLONG nNeeded)
{
    ULARGE_INTEGER avail{}, total{}, free{};
    const std::string folder = VxPathFolder(static_cast<LPCSTR>(strPath));
    // A failed query counts as no room. The first figure is the space open to the calling user,
    // which a quota can make smaller than the free total.
    if (!GetDiskFreeSpaceExA(folder.c_str(), &avail, &total, &free))
        return false;
    return avail.QuadPart > nNeeded;
}

// The canonical header of a CD audio WAVE file whose data chunk declares nDataBytes; the chunks
// stay open for the samples. False when a chunk cannot be written.
bool WriteWaveHeader(HMMIO h, MMCKINFO& riff, MMCKINFO& data, DWORD nDataBytes)
{
    riff = MMCKINFO{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    // A RIFF size leaves out its own 8-byte header: 4 for the form type, 24 for the fmt chunk and
    // 8 for the data header make 36. The caller has already checked that the sum fits 32 bits.
    riff.cksize = 36 + nDataBytes;
    if (mmioCreateChunk(h, &riff, MMIO_CREATERIFF) != 0)
        return false;
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    fmt.cksize = sizeof(PCMWAVEFORMAT);
    if (mmioCreateChunk(h, &fmt, 0) != 0)
        return false;
    PCMWAVEFORMAT pcm{};
    pcm.wf.wFormatTag = WAVE_FORMAT_PCM;
    pcm.wf.nChannels = 2;
    pcm.wf.nSamplesPerSec = 44100;
    // Derived from the other fields: 2 channels of 2 bytes make a block of 4, and 44100 blocks a
    // second make 176400 bytes.
    pcm.wf.nAvgBytesPerSec = 176400;
    pcm.wf.nBlockAlign = 4;
    pcm.wBitsPerSample = 16;
    if (mmioWrite(h, reinterpret_cast<const char*>(&pcm), sizeof pcm) != static_cast<LONG>(sizeof pcm) ||
        mmioAscend(h, &fmt, 0) != 0)
        return false;
    data = MMCKINFO{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    data.cksize = nDataBytes;
    return mmioCreateChunk(h, &data, 0) == 0;
}

} // namespace

// Checks run from cheapest to most disruptive: selection, memory, file name, disk space, then the
// disc. The target file is created only after all of them pass, so the early returns have nothing
// to clean up.
void CAudioView::OnCopyToWave()
{
    CListCtrl& list = GetListCtrl();
    const int row = list.GetNextItem(-1, LVNI_SELECTED);
    auto* track = row >= 0 ? reinterpret_cast<CTrackNode*>(list.GetItemData(row)) : nullptr;
    CVEXMARADoc* doc = GetLayoutDocument();
    CReader* reader = GetReaderObject();
    if (!track || !doc || !reader || track->m_nKind != TRACK_KIND_CD)
        return;
    CString filter;
    filter.LoadString(IDS_WAVE_FILTER);
    CFileDialog save(FALSE, "WAV", track->m_strName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, AfxGetMainWnd());
    std::vector<BYTE> buffer;
    try {
        buffer.assign(static_cast<size_t>(kSectorsPerRead) * kAudioSectorBytes, 0);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(IDS_OUT_OF_MEMORY, MB_OK);
        return;
    }
    const CString readerName = CReader::FormatReaderText(reader->m_selected);
    if (save.DoModal() != IDOK)
        return;
    AfxPumpMessages();
    const CString path = save.GetPathName();
    const DWORD length = track->m_dwLength;
    // Widened before multiplying, so that a long track cannot wrap the product and slip past the
    // size check.
    const ULONGLONG dataBytes = static_cast<ULONGLONG>(length) * kAudioSectorBytes;
    // A data chunk's size is a 32-bit field, and the header takes its 44 bytes as well.
    if (dataBytes + kWaveHeaderBytes > 0xFFFFFFFFull || !RoomFor(path, dataBytes + kWaveHeaderBytes)) {
        AfxMessageBox(IDS_INSUFFICIENT_DISK_SPACE, MB_OK);
        return;
    }

    // The track's own disc must be in the reader.
    reader->GetDiscSessionTrackInfo(&reader->m_discInfo, TRUE, this);
    // Repeats until the disc's identity matches the track's source or the user cancels. A wrong
    // disc is ejected and, after half a second, the new one is read afresh.
    while (reader->m_discInfo.dwIdentity != track->m_dwSourceDiscId) {
        reader->Eject();
        CInsertSourceCDDlg insert(AfxGetMainWnd());
        AfxFormatString1(insert.m_strPrompt, IDS_INSERT_SOURCE_CD, readerName);
        insert.m_strTitle = track->m_strCDTitle;
        if (insert.DoModal() != IDOK)
            return;
        WaitMilliseconds(500);
        reader->GetDiscSessionTrackInfo(&reader->m_discInfo, TRUE, this);
    }

    CAudioToWaveDlg progress(this);
    progress.SetTexts(track->m_strCDTitle, track->m_strName, path);
    HMMIO h = mmioOpenA(const_cast<char*>(static_cast<LPCSTR>(path)), nullptr,
                        MMIO_CREATE | MMIO_WRITE | MMIO_EXCLUSIVE | MMIO_ALLOCBUF);
    MMCKINFO riff{}, data{};
    if (!h || !WriteWaveHeader(h, riff, data, static_cast<DWORD>(dataBytes))) {
        if (h)
            mmioClose(h, 0);
        // The file is open for exclusive use, so it must be closed before it can be deleted.
        DeleteFileA(path);
        CString msg;
        AfxFormatString1(msg, IDS_FAILED_OPEN_SOURCE, path);
        AfxMessageBox(msg, MB_OK | MB_ICONSTOP, IDS_FAILED_OPEN_SOURCE);
        progress.DestroyWindow();
        return;
    }

    reader->ModeSenseBlockSize();
    // The block size is changed for the reads only. RestoreBlockSize after the loop is reached on
    // failure and on stop too, so no return may be added in between.
    bool failed = reader->ModeSelectBlockSize(static_cast<WORD>(kAudioSectorBytes)) != 1;
    DWORD done = 0;
    while (!failed && done < length) {
        CString doneText, lengthText, status;
        doneText.Format("%lu", static_cast<unsigned long>(done));
        lengthText.Format("%lu", static_cast<unsigned long>(length));
        AfxFormatString2(status, IDS_COPYING_BLOCK, doneText, lengthText);
        progress.SetStatus(status);
        progress.SetProgress(done, length);
        // The last read takes what is left: 40 sectors are read as 16, 16 and 8.
        const WORD n = static_cast<WORD>(std::min<DWORD>(kSectorsPerRead, length - done));
        const LONG bytes = static_cast<LONG>(n * kAudioSectorBytes);
        if (reader->ReadCDDA(buffer.data(), track->m_dwSourceStart + done, n, static_cast<WORD>(kAudioSectorBytes), 0) !=
            1)
            failed = true;
        // Every write must land whole: a short one is a failed copy.
        else if (mmioWrite(h, reinterpret_cast<const char*>(buffer.data()), bytes) != bytes)
            failed = true;
        else
            done += n;
        // The loop runs on the window's own thread, so messages are pumped here to let the dialog
        // repaint and take a stop. A stop counts as a failure, even after the last block.
        PumpPendingMessages(&progress);
        if (progress.m_bStop)
            failed = true;
    }
    // The inner data chunk is closed before the RIFF chunk around it. Writes are buffered, so a
    // full disk may show only here or at mmioClose, and both results count.
    if (mmioAscend(h, &data, 0) != 0 || mmioAscend(h, &riff, 0) != 0)
        failed = true;
    if (mmioClose(h, 0) != 0)
        failed = true;
    reader->RestoreBlockSize();
    AfxPumpMessages();
    if (failed) {
        // A file that is already gone needs no message; only one that remains after the failed
        // deletion is reported.
        if (!DeleteFileA(path) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
            AfxMessageBox(IDS_FILE_IO_ERROR, MB_OK);
    } else {
        progress.SetProgress(length, length);
        // The track is linked only once the file is complete and closed, so a failed or stopped
        // copy leaves its earlier link as it was.
        track->m_strFilePath = path;
        doc->SetModifiedFlag(TRUE);
    }
    progress.DestroyWindow();
}
