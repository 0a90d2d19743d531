// The System Tests: the hard disk's transfer rate, the CD-ROM reader's audio extraction (the
// reader setup) and the default recorder's write sizes per speed, found by simulated writes on a
// blank disc.
#include "mastering/model/ModelIds.h"
#include "mastering/model/ModelDialogs.h"
#include "mastering/model/Utility.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/ReaderTools.h"
#include "mastering/recording/RecordingDialogs.h"
#include "mastering/recording/WriteProgress.h"
#include "platform/win32/files.h"
#include "platform/win32/wintime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace {

constexpr DWORD kHelpTestSelect = 5533;
constexpr DWORD kHelpTestResults = 5509;
// 30 megabytes, 30 * 1048576 bytes.
constexpr DWORD kBigTestFile = 31457280;
// 27 blocks of 2352 bytes, the same bound as kMaxBlocksPerWrite.
constexpr DWORD kMaxWriteSize = 63504;
constexpr DWORD kMaxBlocksPerWrite = 27;
constexpr DWORD kHardDiskPiece = 16384;

std::string TempFolder()
{
    CVEXMARASettings* s = GetVexmaraSettings();
    return s ? std::string(static_cast<LPCSTR>(s->GetTempDir())) : std::string("/tmp");
}

// A failed query counts as no free space.
unsigned long long FreeBytes(const std::string& folder)
{
    ULARGE_INTEGER free{};
    return GetDiskFreeSpaceExA(folder.c_str(), &free, nullptr, nullptr) ? free.QuadPart : 0;
}

// A folder of this run's own inside the temporary folder: nobody else's file can stand where the
// tests create theirs.
std::string MakePrivateFolder(const std::string& temp)
{
    // mkdtemp replaces the six X in place, which is why it gets the string's own buffer, and
    // creates the folder. An empty result tells the caller that there is none.
    std::string templ = VxPathJoin(temp, "vexmara-test-XXXXXX");
    if (!mkdtemp(templ.data()))
        return std::string();
    return templ;
}

// A file of the given length, made exclusively; FALSE when it cannot be made.
BOOL CreateSizedFile(const std::string& path, unsigned long long size, BOOL bFill)
{
    // CREATE_NEW fails when the name already exists, so an existing file is never overwritten.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL ok = TRUE;
    if (bFill) {
        // Real data on the disk, so that reading it back measures the disk.
        static BYTE piece[kHardDiskPiece];
        for (size_t i = 0; i < sizeof piece; ++i)
            piece[i] = static_cast<BYTE>(i * 7 + 1);
        for (unsigned long long done = 0; ok && done < size;) {
            const DWORD n = static_cast<DWORD>(std::min<unsigned long long>(size - done, sizeof piece));
            DWORD written = 0;
            // A short write, as on a full disk, counts as a failure.
            ok = WriteFile(h, piece, n, &written, nullptr) && written == n;
            done += n;
        }
    } else {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(size);
        // Without filling, the length is set by moving the file pointer to it and ending the file
        // there.
        ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    }
    // CloseHandle comes first in the expression, so the handle is closed even when ok is already
    // FALSE.
    return CloseHandle(h) && ok;
}

unsigned long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d))
        return 0;
    return (static_cast<unsigned long long>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

// Index of a speed in writeBufferSize: 1, 2, 4 and 6 give 0 to 3, and an unlisted speed is treated
// as 2. The order must agree with kSpeeds in TestCDRecorder.
int SpeedIndex(BYTE speed)
{
    switch (speed) {
    case 1: return 0;
    case 4: return 2;
    case 6: return 3;
    default: return 1;
    }
}

// One locked transfer buffer.
struct LockedBuffer {
    BYTE* p = nullptr;
    size_t n = 0;
    // Overwrites p without releasing it, so Free has to come between two calls. The result of
    // VirtualLock is ignored: the buffer can be used unlocked as well.
    BOOL Take(size_t bytes)
    {
        p = new (std::nothrow) BYTE[bytes]();
        n = bytes;
        if (p)
            VirtualLock(p, n);
        return p != nullptr;
    }
    // May be called again after a release, since p is null by then. There is no destructor, so
    // each way out of the write test has to reach it.
    void Free()
    {
        if (p) {
            VirtualUnlock(p, n);
            delete[] p;
        }
        p = nullptr;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Dialogs

CSystemTestDlg::CSystemTestDlg(CWnd* pParent) : CDialog()
{
    // Created modeless, so the caller keeps working while it is shown and must call DestroyWindow
    // before deleting it.
    Create(IDD_SYSTEM_TESTING, pParent);
}

void CSystemTestDlg::SetProgress(DWORD dwCurrent, DWORD dwTotal)
{
    // Held at 100 when the count passes the total, and 0 for an empty total. The factor 100ull
    // makes the product 64 bits wide: 50000000 * 100 would not fit in 32.
    const int percent = dwTotal ? static_cast<int>(std::min(dwCurrent, dwTotal) * 100ull / dwTotal) : 0;
    if (auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_PROGRESS_BAR))) {
        bar->SetRange(0, 100);
        bar->SetPos(percent);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", percent);
    SetDlgItemText(IDC_PROGRESS_PERCENT, text);
}

BEGIN_MESSAGE_MAP(CRecorderTestResultsDlg, CDialog)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CRecorderTestResultsDlg::CRecorderTestResultsDlg(CWnd* pParent) : CDialog(IDD_RECORDER_TEST_RESULTS, pParent)
{
    std::fill(std::begin(m_bOffered), std::end(m_bOffered), FALSE);
}

void CRecorderTestResultsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Audio comes before data at each speed, so m_strResult[2 * i] is audio and [2 * i + 1] data;
    // whoever fills the array must keep to this order.
    static const int kIds[8] = {IDC_RESULT_1X_AUDIO, IDC_RESULT_1X_DATA, IDC_RESULT_2X_AUDIO, IDC_RESULT_2X_DATA,
                                IDC_RESULT_4X_AUDIO, IDC_RESULT_4X_DATA, IDC_RESULT_6X_AUDIO, IDC_RESULT_6X_DATA};
    for (int i = 0; i < 8; ++i)
        DDX_Text(pDX, kIds[i], m_strResult[i]);
}

BOOL CRecorderTestResultsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    static const int kLabels[4][2] = {{IDC_LABEL_1X_DATA, IDC_LABEL_1X_AUDIO},
                                      {IDC_LABEL_2X_DATA, IDC_LABEL_2X_AUDIO},
                                      {IDC_LABEL_4X_DATA, IDC_LABEL_4X_AUDIO},
                                      {IDC_LABEL_6X_DATA, IDC_LABEL_6X_AUDIO}};
    // Both labels of a speed are greyed when the recorder does not offer it. m_bOffered must
    // therefore be set before DoModal.
    for (int i = 0; i < 4; ++i)
        for (int id : kLabels[i])
            if (CWnd* w = GetDlgItem(id))
                w->EnableWindow(m_bOffered[i]);
    return TRUE;
}

void CRecorderTestResultsDlg::OnHelp()
{
    WinHelp(kHelpTestResults, HELP_CONTEXT);
}

BEGIN_MESSAGE_MAP(CTestSelectDlg, CDialog)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CTestSelectDlg::CTestSelectDlg(CWnd* pParent)
    : CDialog(IDD_TEST_SELECT, pParent), m_bTestHardDisk(TRUE), m_bTestCdrom(TRUE), m_bTestRecorder(TRUE)
{
}

void CTestSelectDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_TEST_HARD_DISK, m_bTestHardDisk);
    DDX_Check(pDX, IDC_TEST_CDROM, m_bTestCdrom);
    DDX_Check(pDX, IDC_TEST_RECORDER, m_bTestRecorder);
}

BOOL CTestSelectDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}

void CTestSelectDlg::OnHelp()
{
    WinHelp(kHelpTestSelect, HELP_CONTEXT);
}

void RunSystemTests()
{
    CTestSelectDlg dlg(nullptr);
    // The selection comes back after each round until it is cancelled. It is the same dialog
    // object, so the check marks of the last round stay.
    for (;;) {
        if (dlg.DoModal() != IDOK)
            return;
        if (dlg.m_bTestHardDisk)
            dlg.TestHardDiskTransferRate();
        if (dlg.m_bTestCdrom)
            RunReaderSetup();
        if (dlg.m_bTestRecorder)
            dlg.TestCDRecorder();
    }
}

// ---------------------------------------------------------------------------------------------
// Hard disk

void CTestSelectDlg::TestHardDiskTransferRate()
{
    const std::string temp = TempFolder();
    // Whole blocks of 2048 bytes, at most 30 megabytes: 5000 free bytes give a file of 4096.
    const unsigned long long size =
        std::min<unsigned long long>(FreeBytes(temp) / 2048 * 2048, kBigTestFile);
    BYTE* buffer = new (std::nothrow) BYTE[kHardDiskPiece]();
    if (!buffer) {
        AfxMessageBox(IDS_OUT_OF_MEMORY);
        return;
    }
    const std::string folder = MakePrivateFolder(temp);
    const std::string path = VxPathJoin(folder.empty() ? temp : folder, "VEXMARA.TMP");
    HANDLE h = INVALID_HANDLE_VALUE;
    if (!folder.empty() && CreateSizedFile(path, size, TRUE))
        h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Reached when the folder, the file or its reopening failed. Without a folder the path serves
    // just for the message, so nothing is deleted then.
    if (h == INVALID_HANDLE_VALUE) {
        CString text;
        AfxFormatString1(text, IDS_FAILED_OPEN_SOURCE, path.c_str());
        AfxMessageBox(text, MB_OK | MB_ICONSTOP);
        // Whatever was made goes, also when it could not be opened again.
        if (!folder.empty()) {
            DeleteFileA(path.c_str());
            RemoveDirectoryA(folder.c_str());
        }
        delete[] buffer;
        return;
    }

    auto* progress = new CSystemTestDlg(nullptr);
    char mb[32];
    std::snprintf(mb, sizeof mb, "%llu", size / 1048576);
    AfxFormatString1(progress->m_strText, IDS_CHECKING_HARD_DISK, mb);
    progress->SetDlgItemText(IDC_TESTING_TEXT, progress->m_strText);
    AfxPumpMessages();
    unsigned long long read = 0;
    DWORD t0, t1;
    {
        CWaitCursor wait;
        // Times are taken in whole seconds.
        t0 = GetTickCount() / 1000;
        for (;;) {
            progress->SetProgress(static_cast<DWORD>(read / 2048), static_cast<DWORD>(size / 2048));
            DWORD got = 0;
            if (!ReadFile(h, buffer, kHardDiskPiece, &got, nullptr) || got == 0)
                break;
            read += got;
        }
        // The file was opened without sharing, so it must be closed before DeleteFileA can remove
        // it; the folder can go once it is empty.
        CloseHandle(h);
        t1 = GetTickCount() / 1000;
        progress->SetProgress(1, 1);
    }
    delete[] buffer;
    DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
    progress->DestroyWindow();
    delete progress;
    AfxPumpMessages();

    // At least one second, which avoids a division by zero on a fast disk. 31457280 bytes in 4
    // seconds give 7680 KB per second; in under a second they give 30720.
    const unsigned long long seconds = std::max<DWORD>(t1 - t0, 1);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%llu", size / seconds / 1024);
    CTransferRateDlg dlg(nullptr);
    AfxFormatString1(dlg.m_strRate, IDS_RATE_KB, rate);
    dlg.DoModal();
}

// ---------------------------------------------------------------------------------------------
// Recorder

int CTestSelectDlg::RunSimulatedWrite(CSystemTestDlg* pProgress, const std::vector<std::string>& files,
                                      RECORDER_INFO* pCopy, BYTE bSpeed, BOOL bData, DWORD* pdwWriteSize,
                                      BOOL bPosting, BOOL bSwap)
{
    // Looks for the first write size, from the one in pCopy upwards, at which a simulated track
    // runs without error. Each failed attempt adds one block and starts over with a newly opened
    // track. The size last tried is left in *pdwWriteSize.
    CRecorder* recorder = GetRecorderObject();
    if (!recorder || files.empty())
        return kFailed;
    const WORD blockSize = bData ? 2048 : 2352;
    recorder->ClearErrors();
    const size_t used = bData ? files.size() : 1;
    DWORD total = 0;
    // Rounded up file by file, because the last block of each file is padded when it is written.
    for (size_t i = 0; i < used; ++i)
        total += static_cast<DWORD>((FileSize(files[i]) + blockSize - 1) / blockSize);

    // Sizes are stored in bytes but stepped in audio blocks, for data as well: 30576 bytes are 13
    // blocks. A size below one block starts at 1.
    DWORD perWrite = std::max<DWORD>(pCopy->writeBufferSize[SpeedIndex(bSpeed)] / 2352, 1);
    // Sizes above the tested range count as passed without a write. *pdwWriteSize is not touched,
    // so the caller sees no change.
    if (perWrite > kMaxBlocksPerWrite)
        return kPassed;

    int result = kFailed;
    BOOL trackOpen = FALSE;
    LockedBuffer buffers[2];
    HANDLE file = INVALID_HANDLE_VALUE;
    // 27 blocks make exactly 63504 bytes and are still tried; at 28 the loop ends with kFailed.
    for (int attempt = 1; perWrite * 2352 <= kMaxWriteSize; ++attempt) {
        *pdwWriteSize = perWrite * 2352;
        if (!buffers[0].Take(*pdwWriteSize)) {
            AfxMessageBox(IDS_OUT_OF_MEMORY);
            result = kOutOfMemory;
            break;
        }
        // Posting needs a second buffer. If that cannot be had, this attempt writes synchronously
        // with the first.
        BOOL posting = bPosting && buffers[1].Take(*pdwWriteSize);
        char speed[8], number[8];
        std::snprintf(speed, sizeof speed, "%u", bSpeed);
        std::snprintf(number, sizeof number, "%d", attempt);
        CString step;
        AfxFormatString2(step, bData ? IDS_SIMULATING_DATA : IDS_SIMULATING_AUDIO, speed, number);
        if (pProgress) {
            pProgress->SetDlgItemText(IDC_TESTING_STEP, step);
            pProgress->SetProgress(0, total);
        }

        // Clears the marks of the previous attempt, which AllFailed would otherwise report again.
        recorder->SetFailedAll(0);
        const DWORD open = recorder->TrackOpen(0, CDR_OPEN_TEST_WRITE, bData ? CDR_FORM_MODE1 : CDR_FORM_AUDIO, bSpeed,
                                               bData ? 1 : 0, 0, 0);
        // Success is 1 in the low word and 0 in the high word. A track that does not open ends the
        // test at once, without trying larger sizes.
        if (HIWORD(open) != 0 || LOWORD(open) != 1) {
            result = kFailed;
            buffers[0].Free();
            buffers[1].Free();
            break;
        }
        trackOpen = TRUE;
        int error = 0;
        DWORD lastWrite = 1;
        BOOL pending = FALSE;
        int which = 0;
        DWORD written = 0;
        // Data: every file from the last to the first; audio: the first.
        for (size_t k = 0; k < used && !error; ++k) {
            // Backwards through the list, so in a data run the big file at index 0 is written
            // last.
            const std::string& path = bData ? files[used - 1 - k] : files[0];
            file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                error = kFileError;
                break;
            }
            // Fits the buffer in both forms: data uses 2048 of the 2352 bytes allotted per block.
            const DWORD piece = perWrite * blockSize;
            for (;;) {
                BYTE* buf = buffers[which].p;
                DWORD got = 0;
                if (!ReadFile(file, buf, piece, &got, nullptr)) {
                    error = kFileError;
                    break;
                }
                if (got == 0)
                    break;
                // The last piece of a file is filled up with zeros to a whole block: 1000 bytes of
                // audio become 1 block with 1352 zeros. As a piece is a multiple of the block
                // size, this stays inside the buffer.
                const WORD blocks = static_cast<WORD>((got + blockSize - 1) / blockSize);
                std::memset(buf + got, 0, static_cast<size_t>(blocks) * blockSize - got);
                if (!bData && bSwap)
                    SwapBytes16(buf, static_cast<DWORD>(blocks) * blockSize);
                // One write at most is outstanding. While it runs, the next piece is read into the
                // other buffer; then the earlier write must finish before the new one is posted.
                if (posting) {
                    if (pending && WaitWriteComplete(kPostingTimeOutMs))
                        error = kTimeOut;
                    else if (recorder->AllFailed())
                        error = kFailed;
                    if (error)
                        break;
                    // Set before the call, since the completion may arrive before TrackWrite
                    // returns.
                    g_bWritePending = 1;
                    pending = TRUE;
                    recorder->TrackWrite(0, buf, blocks, blockSize, 0, &OnWriteComplete);
                    which ^= 1;
                } else {
                    lastWrite = recorder->TrackWrite(0, buf, blocks, blockSize, 0, nullptr);
                    if (LOWORD(lastWrite) != 1 || HIWORD(lastWrite) != 0)
                        error = kFailed;
                }
                written += blocks;
                if (pProgress)
                    pProgress->SetProgress(written, total);
                // A short read is the end of the file. A file that ends exactly on a piece is
                // caught by the empty read on the next round.
                if (error || got < piece)
                    break;
            }
            CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
        }
        // The last posted write still uses its buffer, so it is waited for before the track is
        // closed and the buffers are freed. An error found earlier is kept.
        if (posting && pending) {
            if (WaitWriteComplete(kPostingTimeOutMs))
                error = error ? error : kTimeOut;
            else if (!error && recorder->AllFailed())
                error = kFailed;
        }
        // Forced: a recorder marked failed by the run still has its track open, and the next
        // attempt could not open one.
        recorder->TrackClose(0, TRUE, 1);
        trackOpen = FALSE;
        buffers[0].Free();
        buffers[1].Free();
        // A larger write size does not cure a file error, so there is no further attempt.
        if (error == kFileError) {
            result = kFileError;
            break;
        }
        if (!error) {
            if (pProgress)
                pProgress->SetProgress(total, total);
            result = kPassed;
            break;
        }
        // Timeouts end up here too: the caller sees kFailed for them once the sizes run out.
        result = kFailed;
        WaitMilliseconds(5000);
        ++perWrite;
    }
    if (trackOpen)
        recorder->TrackClose(0, TRUE, 1);
    // The failures provoked by the test must not stay on the recorder after it.
    recorder->ClearErrors();
    buffers[0].Free();
    buffers[1].Free();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // File errors are reported here and memory shortage where it occurs, so the caller shows no
    // message for a failed run.
    if (result == kFileError)
        AfxMessageBox(IDS_FILE_IO_ERROR);
    return result;
}

void CTestSelectDlg::TestCDRecorder()
{
    CRecorder* recorder = GetRecorderObject();
    CVEXMARASettings* settings = GetVexmaraSettings();
    if (!recorder || !settings)
        return;
    const unsigned long long threshold = static_cast<unsigned long long>(settings->m_nSmallFileThresholdKB) * 1024;
    const int type = recorder->m_nSelected > 0 ? recorder->m_selected[0].driverType : 0;
    const BOOL posting = settings->m_bSCSIAsync && type != 1 && type != 2;
    const BOOL swap = (type >= 5 && type <= 8) || type == 10;

    // Repeats until a recorder is selected or the user gives up.
    while (!recorder->m_bSelected) {
        CDialog retry(IDD_NO_RECORDER, nullptr);
        if (retry.DoModal() != IDOK)
            return;
        AfxPumpMessages();
        recorder->SelectDefault();
    }
    if (!recorder->CanSimulate(0)) {
        AfxMessageBox(IDS_NO_SIMULATION, MB_OK | MB_ICONSTOP);
        return;
    }
    // Results are collected in this copy; the stored settings change only after the whole test has
    // run without a file or memory failure.
    RECORDER_INFO copy;
    if (!recorder->GetDefault(&copy))
        return;

    DISC_INFO info;
    for (;;) {
        const DWORD r = recorder->GetDiscSessionTrackInfo(0, &info);
        const BYTE* raw = reinterpret_cast<const BYTE*>(&info);
        int recorded;
        // The number of recorded tracks sits in a different place for each layout. In layout 1 the
        // byte is one higher than the count, so 3 means 2 recorded tracks, and 0 is kept at 0.
        if (info.bLayoutTag == 1)
            recorded = raw[4] ? raw[4] - 1 : 0;
        else if (info.bLayoutTag == 2)
            recorded = raw[2];
        else
            recorded = info.bTracks;
        // A disc is accepted as blank only when the query succeeded and no track is recorded.
        // Otherwise the tray opens, the user is asked, and the disc is examined again.
        if (r == 1 && recorded == 0)
            break;
        recorder->OpenTray(0);
        CRetryMessageDlg ask(AfxGetMainWnd());
        ask.m_strMessage.LoadString(IDS_INSERT_BLANK);
        if (ask.DoModal() != IDOK)
            return;
        AfxPumpMessages();
        recorder->CloseTray(0);
    }

    const std::string temp = TempFolder();
    // The files themselves take 19 thresholds and 30 megabytes; the rest is reserve. A threshold
    // of 65536 bytes asks for 2621440 + 31457280 = 34078720.
    const unsigned long long needed = 40 * threshold + kBigTestFile;
    if (needed > FreeBytes(temp)) {
        CString text;
        char number[32];
        std::snprintf(number, sizeof number, "%llu", needed);
        AfxFormatString1(text, IDS_TEMP_SPACE, number);
        AfxMessageBox(text);
        return;
    }

    std::vector<std::string> files;
    const std::string folder = MakePrivateFolder(temp);
    BOOL fileError = folder.empty();
    for (int i = 0; i < 20 && !fileError; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "~%07d.TMP", i);
        // Listed before it is created, so the cleanup at the end also removes a file that was only
        // partly made.
        files.push_back(VxPathJoin(folder, name));
        // One big file and 19 of the small file threshold. The audio test uses just the big one,
        // the data test all 20.
        fileError = !CreateSizedFile(files.back(), i == 0 ? kBigTestFile : threshold, FALSE);
    }

    if (!fileError) {
        auto* progress = new CSystemTestDlg(nullptr);
        progress->m_strText.LoadString(IDS_CHECKING_RECORDER);
        progress->SetDlgItemText(IDC_TESTING_TEXT, progress->m_strText);
        AfxPumpMessages();

        static const BYTE kSpeeds[4] = {1, 2, 4, 6};
        // Two results per speed: data at 2 * i, audio at 2 * i + 1.
        BOOL passed[8] = {};
        BOOL changed = FALSE;
        int failure = 0;
        for (int i = 0; i < 4 && !failure; ++i) {
            // A size of 0 means that the recorder does not offer this speed.
            if (copy.writeBufferSize[i] == 0)
                continue;
            for (int audio = 0; audio < 2 && !failure; ++audio) {
                DWORD size = copy.writeBufferSize[i];
                const int r = RunSimulatedWrite(progress, files, &copy, kSpeeds[i], !audio, &size, posting, swap);
                passed[2 * i + audio] = r == kPassed;
                // Stored straight away, so the audio run at this speed starts from the size the
                // data run arrived at.
                if (r == kPassed && size != copy.writeBufferSize[i]) {
                    copy.writeBufferSize[i] = size;
                    changed = TRUE;
                }
                // These two end the test for all speeds and nothing is saved. A plain kFailed just
                // leaves this result as not passed.
                if (r == kFileError || r == kOutOfMemory)
                    failure = r;
            }
        }
        if (!failure) {
            // The highest speed that passed both data and audio becomes the default: if 4 passed
            // data alone and 2 passed both, it is 2. If none passed both, the default stays.
            for (int i = 3; i >= 0; --i) {
                if (passed[2 * i] && passed[2 * i + 1]) {
                    if (copy.defaultSpeed != kSpeeds[i]) {
                        copy.defaultSpeed = kSpeeds[i];
                        changed = TRUE;
                    }
                    break;
                }
            }
            if (changed) {
                // The new values are stored before the devices are scanned again.
                settings->SaveRecorderModelSettings(copy);
                settings->UpdateModelTable(copy);
                recorder->ScanDevices(TRUE);
            }
        }
        progress->DestroyWindow();
        delete progress;
        AfxPumpMessages();
        if (!failure) {
            CRecorderTestResultsDlg results(nullptr);
            CString yes, no;
            yes.LoadString(IDS_PASSED);
            no.LoadString(IDS_NOT_PASSED);
            for (int i = 0; i < 4; ++i) {
                results.m_bOffered[i] = copy.writeBufferSize[i] != 0;
                if (!results.m_bOffered[i])
                    continue;
                // The dialog lists audio first while passed holds data first, so the two swap
                // places: at speed 2, passed[3] goes to m_strResult[2].
                results.m_strResult[2 * i] = passed[2 * i + 1] ? yes : no;      // audio
                results.m_strResult[2 * i + 1] = passed[2 * i] ? yes : no;      // data
            }
            results.DoModal();
        }
    } else {
        AfxMessageBox(IDS_FILE_IO_ERROR);
    }

    // The last name in the list may belong to a file that was never made, hence the test before
    // deleting. The folder can be removed only when it is empty.
    for (const std::string& f : files)
        if (GetFileAttributesA(f.c_str()) != INVALID_FILE_ATTRIBUTES)
            DeleteFileA(f.c_str());
    if (!folder.empty())
        RemoveDirectoryA(folder.c_str());
    recorder->OpenTray(0);
}
