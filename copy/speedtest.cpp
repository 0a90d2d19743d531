/*
 * Measures how fast the source drive reads data and audio, and shows the progress of that test and
 * of a copy to an image file. CDriveTestDlg offers the same two choices that RunTest takes as
 * allTracks. RunTest reads in small chunks and calls SetProgress after each; that call pumps
 * window messages, so a click on Cancel sets m_bCancelled and comes back as COPY_CANCELLED. The
 * rates are left in the dialog's members for after the test. CCopyToDiskDlg works in a similar
 * way, but StepProgress returns nothing, so its caller has to look at m_bCancelled.
 */
#include "copy/speedtest.h"

#include "copy/copyapp.h"
#include "copy/resource.h"
#include "mastering/model/Utility.h"
#include "platform/win32/system.h"
#include "platform/win32/wintime.h"

#include <algorithm>
#include <vector>

BEGIN_MESSAGE_MAP(CDriveTestDlg, CDialog)
    ON_BN_CLICKED(IDC_TEST_SPEED, OnSpeed)
    ON_BN_CLICKED(IDC_TEST_ALL, OnAll)
END_MESSAGE_MAP()

CDriveTestDlg::CDriveTestDlg(CWnd* pParent) : CDialog(IDD_DRIVE_TEST, pParent) {}

BOOL CDriveTestDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The mode is set along with the checked button, so the two agree even when the user clicks
    // neither.
    m_nTestMode = 0;
    CheckRadioButton(IDC_TEST_SPEED, IDC_TEST_ALL, IDC_TEST_SPEED);
    CenterWindow();
    return TRUE;
}

void CDriveTestDlg::OnSpeed() { m_nTestMode = 0; }
void CDriveTestDlg::OnAll() { m_nTestMode = 1; }

// ---------------------------------------------------------------------------------------------

namespace {

// The last percentage the speed test showed, for the whole process.
int g_nLastPercent = -1;

DWORD Seconds() { return GetTickCount() / 1000; }

} // namespace

CSpeedTestDlg::CSpeedTestDlg(CWnd* pParent) : CProgressDialog(IDD_SPEED_TEST, pParent) {}

int CSpeedTestDlg::SetProgress(DWORD done, DWORD total)
{
    // Pump before reading the flag: while RunTest is busy reading, a click on Cancel gets handled
    // only here.
    AfxPumpMessages();
    if (m_bCancelled)
        return COPY_CANCELLED;
    if (total == 0)
        return 0;
    done = std::min(done, total);
    const int percent = static_cast<int>(static_cast<ULONGLONG>(done) * 100 / total);
    // Redraws only on a new percentage: 10000 blocks in steps of 27 make 371 calls but at most 101
    // different values.
    if (percent == g_nLastPercent)
        return 0;
    g_nLastPercent = percent;
    if (done == 0)
        m_bar.SetRange(0, 100);
    else
        m_bar.SetPos(percent);
    CString text;
    text.Format("%d%%", percent);
    SetDlgItemText(IDC_PERCENT, text);
    return 0;
}

int CSpeedTestDlg::RunTest(const READER_DISC_INFO& disc, bool allTracks)
{
    CReader& reader = FerrowApp()->m_reader;
    bool ready = false;
    // Ten tries, 100 ms apart, give the drive about a second to become ready.
    for (int attempt = 0; attempt < 10 && !ready; ++attempt) {
        ready = reader.IsSourceReady() == 1;
        if (!ready)
            Sleep(100);
    }
    if (!ready)
        return 107;
    std::vector<BYTE> buffer;
    try {
        // 27 blocks of 2352 bytes, 63504 in all, the largest chunk read below. Allocated before
        // SaveBlockSize, so the early return leaves no block size to restore.
        buffer.assign(27 * 2352, 0);
    } catch (const std::bad_alloc&) {
        return COPY_OUT_OF_MEMORY;
    }
    reader.SaveBlockSize();
    int result = 0;
    bool dataDone = false, audioDone = false;
    DWORD dataBlocks = 0, dataSeconds = 0, audioBlocks = 0, audioSeconds = 0;
    WORD lastSize = 2352;
    for (int i = 0; i < disc.bTrackEntries && i < READER_MAX_TRACKS && result == 0; ++i) {
        const READER_TRACK_ENTRY& t = disc.tracks[i];
        if (t.bTrack == 0xAA)
            continue;
        const bool data = (t.bControl & 0x04) != 0;
        // Without allTracks one track of each kind is enough; later ones of that kind are skipped.
        if (!allTracks && (data ? dataDone : audioDone))
            continue;
        CString number, status;
        number.Format("%d", i + 1);
        AfxFormatString1(status, IDS_READING_TRACK, number);
        SetDlgItemText(IDC_STATUS_TEXT, status);
        const WORD size = t.wSectorSize;
        if (reader.SetBlockSize(size) != 1) {
            result = COPY_BLOCK_SIZE_REFUSED;
            break;
        }
        reader.SeekBlock(t.dwStart);
        DWORD count = t.dwLength;
        if (!allTracks) {
            // The test on the length keeps the unsigned subtraction from wrapping: a data track of
            // 2 blocks or fewer gives a count of 0, and nothing is read.
            count = data ? (t.dwLength > 2 ? t.dwLength - 2 : 0) : t.dwLength;
            count = std::min<DWORD>(count, 10000);
            WaitMilliseconds(500);
        }
        // Blocks above 2352 bytes (audio with subcode) are read in raw blocks.
        const WORD readSize = std::min<WORD>(size, 2352);
        // The result can be ignored here: a cancel stays in m_bCancelled, and the next call in the
        // read loop returns it.
        SetProgress(0, count);
        const DWORD start = Seconds();
        for (DWORD done = 0; done < count && result == 0;) {
            const WORD n = static_cast<WORD>(std::min<DWORD>(27, count - done));
            const DWORD rc = data ? reader.ReadData(buffer.data(), t.dwStart + done, n, readSize)
                                  : reader.ReadAudio(buffer.data(), t.dwStart + done, n, readSize, 0);
            if (rc != 1) {
                result = COPY_SOURCE_READ_FAILED;
                break;
            }
            done += n;
            if (SetProgress(done, count) == COPY_CANCELLED)
                result = COPY_CANCELLED;
        }
        if (result)
            break;
        DWORD seconds = Seconds() - start;
        // Two readings in the same second differ by 0, so this also keeps the divisions below from
        // dividing by zero.
        if (seconds < 2)
            seconds = 1;
        lastSize = size;
        if (!allTracks) {
            // KB a second: 10000 blocks of 2352 bytes in 67 seconds give 23520000 / 67 / 1024 =
            // 342. The product is 64 bits wide because a DWORD would overflow above 1826091 such
            // blocks.
            const DWORD rate = static_cast<DWORD>(static_cast<ULONGLONG>(size) * count / seconds / 1024);
            (data ? m_dwDataRate : m_dwAudioRate) = rate;
        } else if (data) {
            dataBlocks += count;
            dataSeconds += seconds;
        } else {
            audioBlocks += count;
            audioSeconds += seconds;
        }
        (data ? dataDone : audioDone) = true;
    }
    if (allTracks && result == 0) {
        if (dataSeconds)
            m_dwDataRate = static_cast<DWORD>(static_cast<ULONGLONG>(lastSize) * dataBlocks / dataSeconds / 1024);
        if (audioSeconds)
            m_dwAudioRate = static_cast<DWORD>(static_cast<ULONGLONG>(lastSize) * audioBlocks / audioSeconds / 1024);
    }
    // Failures in the loop leave it by break, not return, so that the saved block size is put back
    // here on each of those paths too.
    reader.ResetBlockSize();
    return result;
}

// ---------------------------------------------------------------------------------------------

CReadRateDlg::CReadRateDlg(CWnd* pParent) : CDialog(IDD_READ_RATE, pParent) {}

BOOL CReadRateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_DATA_RATE, m_strData);
    SetDlgItemText(IDC_AUDIO_RATE, m_strAudio);
    CenterWindow();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

CCopyToDiskDlg::CCopyToDiskDlg(CWnd* pParent) : CProgressDialog(IDD_COPY_TO_DISK, pParent) {}

void CCopyToDiskDlg::SetTotals(UINT tracks, DWORD blocks)
{
    SetDlgItemInt(IDC_TOTAL_TRACKS, tracks, FALSE);
    SetDlgItemInt(IDC_TOTAL_BLOCKS, blocks, FALSE);
}

void CCopyToDiskDlg::StartProgress(DWORD done, DWORD total)
{
    if (total == 0)
        return;
    m_dwTotal = total;
    m_nPercent = static_cast<int>(static_cast<ULONGLONG>(done) * 100 / total);
    CString text;
    text.Format("%d%%", m_nPercent);
    SetDlgItemText(IDC_PERCENT, text);
    // The range begins at the share already done, so the bar starts out empty: 30 of 120 blocks
    // give a range of 25 to 100.
    m_bar.SetRange(static_cast<short>(m_nPercent), 100);
}

void CCopyToDiskDlg::StepProgress(DWORD done)
{
    AfxPumpMessages();
    if (m_dwTotal == 0)
        return;
    m_nPercent = static_cast<int>(static_cast<ULONGLONG>(done) * 100 / m_dwTotal);
    CString text;
    text.Format("%d%%", m_nPercent);
    SetDlgItemText(IDC_PERCENT, text);
    m_bar.SetPos(m_nPercent);
}

void CCopyToDiskDlg::SetStatusText(const CString& text) { SetDlgItemText(IDC_STATUS_TEXT, text); }

void CCopyToDiskDlg::OnCancel()
{
    CWnd* pMain = AfxGetMainWnd();
    if (pMain)
        pMain->EnableWindow(FALSE);
    // Only the flag is set; the dialog stays open until the copying code sees it.
    if (AfxMessageBox(IDS_CANCEL_QUESTION, MB_YESNO) == IDYES)
        m_bCancelled = 1;
    if (pMain)
        pMain->EnableWindow(TRUE);
    SetFocus();
}
