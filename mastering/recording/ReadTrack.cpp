// Read Track: one track of the disc in the default recorder into a raw image or a WAVE file,
// read through the reader object at the recorder's address.
#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/ReaderTools.h"
#include "platform/mmedia/mmsystem.h"
#include "platform/win32/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr DWORD kHelpInsertSourceCD = 5512;
// The read buffer is sized from this: with 2352-byte blocks it takes 16 x 2352 = 37632 bytes.
constexpr WORD kBlocksPerRead = 16;

// The record has two layouts, told apart by bLayoutTag, so track rows are reached by byte offset.
const BYTE* Raw(const DISC_INFO* p)
{
    return reinterpret_cast<const BYTE*>(p);
}

// Where the output goes: the folder of the file (the current folder for a bare name).
CString OutputFolder(const CString& file)
{
    std::string full = VxFullPath(std::string(static_cast<LPCSTR>(file)));
    return CString(VxPathFolder(full).c_str());
}

// Also true for a folder, and false whenever the attributes cannot be read.
BOOL FileExists(LPCSTR path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// The data mode of a track row of either record layout: 1, 2, 15 (audio) or -1.
int TrackDataModeOf(const DISC_INFO* pInfo, int nRow)
{
    // Rows count from 0, and the limit of 100 keeps the offsets below within bounds.
    if (!pInfo || nRow < 0 || nRow >= 100)
        return -1;
    // In this layout the rows are 25 bytes long from offset 626, and byte 1 of a row holds the
    // type. For row 2 that is 626 + 50 + 1 = 677. The mask drops the upper two bits before the
    // comparison.
    if (pInfo->bLayoutTag == 1) {
        switch (Raw(pInfo)[626 + nRow * 25 + 1] & 0x3F) {
        case 0x00:
        case 0x02: return 15;
        case 0x10: return 1;
        case 0x11:
        case 0x12: return 2;
        default: return -1;
        }
    }
    // The other layout has 40-byte rows from offset 616 with the mode at byte 15, so row 2 is read
    // at 616 + 80 + 15 = 711. The byte is passed on as it stands, so values other than 1, 2 and 15
    // can come back.
    return Raw(pInfo)[616 + nRow * 40 + 15];
}

// ---------------------------------------------------------------------------------------------
// Read Track dialog

BEGIN_MESSAGE_MAP(CReadTrackDlg, CDialog)
    ON_BN_CLICKED(IDC_READ_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CReadTrackDlg::CReadTrackDlg(CWnd* pParent)
    : CDialog(IDD_READ_TRACK, pParent), m_dwStart(0), m_dwLength(0), m_pDiscInfo(nullptr), m_nRow(-1),
      m_nDataMode(-1), m_wBlockSize(2048), m_dwTrackStart(0), m_dwTrackLength(0), m_bReplaceAgreed(FALSE)
{
}

void CReadTrackDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_READ_FILE, m_editFile);
    DDX_Control(pDX, IDC_READ_SECTOR_SIZE, m_comboSize);
    DDX_Text(pDX, IDC_READ_START, m_dwStart);
    DDX_Text(pDX, IDC_READ_LENGTH, m_dwLength);
    DDX_Text(pDX, IDC_READ_FILE, m_strFile);
    // Has to follow the DDX_Text of the file name directly, since a failed check puts the focus on
    // the control exchanged last.
    DDV_MaxChars(pDX, m_strFile, 255);
}

// The disc record and the row must be set before the dialog is shown, as the proposed name, the
// mode and the block size are derived from them here. Row 0 proposes "Track_1".
BOOL CReadTrackDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    char name[32];
    std::snprintf(name, sizeof name, "Track_%d", m_nRow + 1);
    m_strFile = name;
    m_comboSize.ResetContent();
    m_wBlockSize = 2048;
    const int mode = TrackDataModeOf(m_pDiscInfo, m_nRow);
    // If the record is absent, or has layout 1 with an unknown type, the mode set before the
    // dialog opened is kept. In the other layout the result is taken over even when it is -1.
    if (mode != -1 || (m_pDiscInfo && m_pDiscInfo->bLayoutTag != 1))
        m_nDataMode = mode;
    const char* text = nullptr;
    const char* ext = nullptr;
    switch (m_nDataMode) {
    case 1: text = "2048"; m_wBlockSize = 2048; ext = ".iso"; break;
    case 2: text = "2056"; m_wBlockSize = 2056; ext = ".iso"; break;
    case 3:
    case 15: text = "2352"; m_wBlockSize = 2352; ext = ".wav"; break;
    default: AfxMessageBox(IDS_UNKNOWN_TRACK_TYPE); break;
    }
    // The mode allows just one block size, so the list gets a single entry, whose item data is the
    // number OnOK reads back. For an unknown mode the list stays empty and OnOK then finds no
    // selection and does not close the dialog.
    if (text) {
        const int i = m_comboSize.AddString(text);
        m_comboSize.SetItemData(i, m_wBlockSize);
        m_strFile += ext;
    }
    m_comboSize.SetCurSel(0);
    m_editFile.SetWindowText(m_strFile);
    return TRUE;
}

// Returns TRUE only when a name was chosen, which is then in both m_strFile and the edit field. On
// cancel both keep their contents.
BOOL CReadTrackDlg::Browse()
{
    UINT filter;
    const char* ext;
    if (m_nDataMode == 1 || m_nDataMode == 2) {
        filter = IDS_ISO_FILTER;
        ext = ".iso";
    } else if (m_nDataMode == 15) {
        filter = IDS_WAVE_FILTER;
        ext = ".wav";
    } else {
        AfxMessageBox(IDS_UNKNOWN_TRACK_TYPE);
        return FALSE;
    }
    CString filters, current;
    filters.LoadString(filter);
    m_editFile.GetWindowText(current);
    CFileDialog dlg(FALSE, ext, current, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filters, this);
    if (dlg.DoModal() != IDOK)
        return FALSE;
    m_strFile = dlg.GetPathName();
    m_editFile.SetWindowText(m_strFile);
    // The file dialog has asked before choosing an existing file.
    m_bReplaceAgreed = TRUE;
    return TRUE;
}

void CReadTrackDlg::OnBrowse()
{
    Browse();
}

void CReadTrackDlg::OnOK()
{
    // Saved before UpdateData, which overwrites m_strFile with the text of the edit field. The
    // comparison further down needs the name that the user agreed to replace.
    CString agreedFor = m_bReplaceAgreed ? m_strFile : CString();
    if (!UpdateData(TRUE))
        return;
    // The first test keeps the unsigned subtraction from wrapping. A track at 1000 with 500 blocks
    // accepts starts from 1000 to 1499.
    if (m_dwStart < m_dwTrackStart || m_dwStart - m_dwTrackStart >= m_dwTrackLength) {
        AfxMessageBox(IDS_BAD_START_ADDRESS);
        return;
    }
    // Blocks left from the chosen start to the end of the track: start 1400 in that track leaves
    // 100. A longer request is shortened without a message and the new value is shown in the
    // field.
    const DWORD room = m_dwTrackStart + m_dwTrackLength - m_dwStart;
    if (m_dwLength > room) {
        m_dwLength = room;
        UpdateData(FALSE);
    }
    const int sel = m_comboSize.GetCurSel();
    if (sel < 0)
        return;
    if (m_strFile.IsEmpty()) {
        if (!Browse())
            return;
        agreedFor = m_strFile;
    }
    m_wBlockSize = static_cast<WORD>(m_comboSize.GetItemData(sel));
    // Computed in 64 bits: 2,000,000 blocks of 2352 bytes are 4,704,000,000 bytes, more than a
    // DWORD holds.
    const unsigned long long needed = static_cast<unsigned long long>(m_wBlockSize) * m_dwLength;

    const CString folder = OutputFolder(m_strFile);
    ULARGE_INTEGER freeBytes{};
    unsigned long long available = 0, cluster = 0;
    // Asks for the space available to this user, which a disk quota can make smaller than the free
    // space of the volume.
    if (GetDiskFreeSpaceExA(folder, &freeBytes, nullptr, nullptr))
        available = freeBytes.QuadPart;
    DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
    if (GetDiskFreeSpaceA(folder, &spc, &bps, &freeClusters, &total))
        cluster = static_cast<unsigned long long>(spc) * bps;
    // Both figures stay 0 when the queries fail, so an unreachable folder is refused here whatever
    // the length.
    if (available + cluster <= needed) {
        AfxMessageBox(IDS_INSUFFICIENT_DISK_SPACE);
        return;
    }
    // A typed name of an existing file is not overwritten without asking.
    m_bReplaceAgreed = !agreedFor.IsEmpty() && agreedFor == m_strFile;
    if (!m_bReplaceAgreed && FileExists(m_strFile)) {
        CString ask;
        AfxFormatString1(ask, IDS_REPLACE_OUTPUT, m_strFile);
        if (AfxMessageBox(ask, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        m_bReplaceAgreed = TRUE;
    }
    // The fields have already been fetched and checked, so the dialog is ended directly, without
    // the second UpdateData that CDialog::OnOK would make.
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------------------------
// Progress and the read loop

CReadTrackProgressDlg::CReadTrackProgressDlg(CWnd* pParent)
    : CDialog(), m_nLastPercent(-1), m_nRange(100), m_bCancel(FALSE), m_bMayReplace(FALSE)
{
    // The window is modeless, so the read loop can run in the caller while it is shown. The bar is
    // attached only if the window was created, and UpdateProgress checks for that.
    Create(IDD_READ_TRACK_PROGRESS, pParent);
    if (GetSafeHwnd())
        m_progress.SubclassDlgItem(IDC_PROGRESS_BAR, this);
}

// Shows the state and gives the user a chance to cancel. The read loop has to call it after each
// piece, since nothing else handles window messages during the run.
int CReadTrackProgressDlg::UpdateProgress(DWORD dwDone, DWORD dwTotal)
{
    if (dwTotal == 0)
        return 0;
    // Multiplied in 64 bits so that large counts do not overflow, and capped at 100. 40 of 120
    // blocks give 33.
    const int percent = static_cast<int>(std::min(dwDone, dwTotal) * 100ull / dwTotal);
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", percent);
    SetDlgItemText(IDC_PROGRESS_PERCENT, text);
    if (m_progress.GetSafeHwnd()) {
        // At 0 percent the bar's range is set instead of its position, so a run must begin with a
        // call for 0 blocks. With a range of 100 the percentage is the position.
        if (percent == 0)
            m_progress.SetRange(0, static_cast<short>(m_nRange));
        else
            m_progress.SetPos(percent);
    }
    m_nLastPercent = percent;
    // A click on Cancel is delivered here and sets the flag that the next line returns.
    PumpPendingMessages(this);
    return m_bCancel ? kCancelled : 0;
}

// Only sets a flag; the read loop ends after the piece in hand. The base class is not called,
// because it would end the dialog while the loop is still using it.
void CReadTrackProgressDlg::OnCancel()
{
    CString ask;
    ask.LoadString(IDS_CONFIRM_CANCEL);
    if (AfxMessageBox(ask, MB_YESNO | MB_ICONQUESTION) == IDYES)
        m_bCancel = TRUE;
}

namespace {

// The output of one run: a raw image written with WriteFile, or a WAVE file through the
// multimedia file services. Every write is checked: a full disk ends the run.
struct TrackOutput {
    // Selects which of the two handles Write uses. During the read loop only that one is open.
    BOOL audio = FALSE;
    HANDLE file = INVALID_HANDLE_VALUE;
    HMMIO mmio = nullptr;
    MMCKINFO riff{};
    MMCKINFO data{};

    BOOL Write(const BYTE* p, DWORD n)
    {
        if (audio)
            return mmioWrite(mmio, reinterpret_cast<const char*>(p), static_cast<LONG>(n)) == static_cast<LONG>(n);
        DWORD written = 0;
        // Success alone is not enough: the count shows whether everything was written.
        return WriteFile(file, p, n, &written, nullptr) && written == n;
    }
    // Fixes the WAVE sizes and closes; FALSE when that failed.
    BOOL Close()
    {
        BOOL ok = TRUE;
        if (mmio) {
            // The data chunk lies inside the RIFF chunk, so it is completed first. Each call
            // stands before "&& ok", so that the later steps and the closing still run after a
            // failure.
            ok = mmioAscend(mmio, &data, 0) == MMSYSERR_NOERROR;
            ok = mmioAscend(mmio, &riff, 0) == MMSYSERR_NOERROR && ok;
            ok = mmioClose(mmio, 0) == MMSYSERR_NOERROR && ok;
            mmio = nullptr;
        }
        if (file != INVALID_HANDLE_VALUE) {
            ok = CloseHandle(file) && ok;
            // Cleared handles make a second call harmless; RunReadTrack calls Close even after
            // Abandon.
            file = INVALID_HANDLE_VALUE;
        }
        return ok;
    }
    // For an output that could not be started: closes what is open without completing the chunk
    // sizes, and ignores errors.
    void Abandon()
    {
        if (mmio)
            mmioClose(mmio, 0);
        mmio = nullptr;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
};

// Opens the WAVE header as far as the "data" chunk of length x 2352 bytes.
BOOL StartWave(TrackOutput& out, LPCSTR path, DWORD length)
{
    // On any failure below the handle stays open, and the caller closes it through Abandon.
    out.mmio = mmioOpenA(const_cast<LPSTR>(path), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    if (!out.mmio)
        return FALSE;
    out.riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioCreateChunk(out.mmio, &out.riff, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
        return FALSE;
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    fmt.cksize = 16;
    if (mmioCreateChunk(out.mmio, &fmt, 0) != MMSYSERR_NOERROR)
        return FALSE;
    const BYTE format[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0};
    // The format chunk is closed here so that the data chunk follows it rather than lying within
    // it. The RIFF chunk stays open around both until Close.
    if (mmioWrite(out.mmio, reinterpret_cast<const char*>(format), 16) != 16 ||
        mmioAscend(out.mmio, &fmt, 0) != MMSYSERR_NOERROR)
        return FALSE;
    out.data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The expected size, for example 235200 bytes for 100 blocks. If the run ends early, the
    // ascend in Close corrects it to what was written.
    out.data.cksize = length * 2352u;
    return mmioCreateChunk(out.mmio, &out.data, 0) == MMSYSERR_NOERROR;
}

} // namespace

// Each stage runs only while the result is still kDone, and the cleanup at the end runs in every
// case. A new stage must follow this pattern and not return early, or the default reader would
// stay changed.
int CReadTrackProgressDlg::RunReadTrack(DWORD dwFirst, DWORD dwLength, WORD wBlockSize, BOOL bAudio, LPCSTR pszPath)
{
    int result = kDone;
    CVEXMARASettings* settings = GetVexmaraSettings();
    CReader* reader = GetReaderObject();
    int rememberedA = -1, rememberedT = -1, rememberedL = -1;
    if (settings)
        settings->GetDefaultReader(rememberedA, rememberedT, rememberedL);
    BYTE* buffer = nullptr;
    BOOL created = FALSE;
    TrackOutput out;
    out.audio = bAudio;
    m_strPath = pszPath;

    int a = 0, t = 0, l = 0;
    if (settings) {
        // The recorder is made the default reader for the length of the run, so that SelectDefault
        // picks it. The former values were fetched above and are put back at the end.
        settings->GetDefaultRecorder(a, t, l);
        settings->SetDefaultReader(a, t, l);
    }
    if (!reader || !reader->SelectDefault()) {
        AfxMessageBox(IDS_NO_CDROM_DRIVE);
        result = kCancelled;
    }
    if (result == kDone) {
        CString shown;
        AbbreviatePath(shown, m_strPath, 44);
        SetDlgItemText(IDC_READ_PATH, shown);
        SetDlgItemInt(IDC_READ_TOTAL, dwLength, FALSE);
        SetDlgItemInt(IDC_READ_DONE, 0, FALSE);
        UpdateProgress(0, dwLength);
        // A failed allocation gives a null pointer here instead of an exception, which would skip
        // the cleanup.
        buffer = new (std::nothrow) BYTE[static_cast<size_t>(kBlocksPerRead) * wBlockSize]();
        if (!buffer) {
            AfxMessageBox(IDS_OUT_OF_MEMORY);
            result = kOutOfMemory;
        }
    }
    if (result == kDone) {
        // Made by this run, exclusively unless the user agreed to replace what is there.
        out.file = CreateFileA(pszPath, GENERIC_WRITE, 0, nullptr, m_bMayReplace ? CREATE_ALWAYS : CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        created = out.file != INVALID_HANDLE_VALUE;
        BOOL ok = created;
        // CreateFileA has settled whether the name may be used. Its handle was opened without
        // sharing, so it must be closed before the multimedia functions can open the same path.
        // "created" stays TRUE even if the WAVE header then fails, so the file is still offered
        // for deletion.
        if (ok && bAudio) {
            CloseHandle(out.file);
            out.file = INVALID_HANDLE_VALUE;
            ok = StartWave(out, pszPath, dwLength);
        }
        if (!ok) {
            out.Abandon();
            if (bAudio) {
                CString text;
                AfxFormatString1(text, IDS_FAILED_OPEN_SOURCE, pszPath);
                AfxMessageBox(text, MB_OK | MB_ICONSTOP);
            } else {
                AfxMessageBox(IDS_FILE_IO_ERROR);
            }
            result = kFileError;
        }
    }
    if (result == kDone) {
        // The drive's block size is queried before it is changed, and RestoreBlockSize follows at
        // the end of the run. A refused size ends the run without a message here; the caller
        // learns it from the code.
        reader->ModeSenseBlockSize();
        if (reader->ModeSelectBlockSize(wBlockSize) != 1)
            result = kBadBlockSize;
    }
    if (result == kDone) {
        DWORD position = dwFirst;
        // A track of 40 blocks is read as 16, 16 and 8. Length 0 skips the loop and leaves an
        // output without track data.
        for (DWORD done = 0; done < dwLength;) {
            const WORD n = static_cast<WORD>(std::min<DWORD>(dwLength - done, kBlocksPerRead));
            const DWORD r = bAudio ? reader->ReadCDDA(buffer, position, n, wBlockSize, 0)
                                   : reader->Read(buffer, position, n, wBlockSize);
            // The low word is 1 on success. A failed read shows no message here, and the blocks
            // written so far stay in the file until the question below.
            if (LOWORD(r) != 1) {
                result = kReadFailed;
                break;
            }
            if (!out.Write(buffer, static_cast<DWORD>(n) * wBlockSize)) {
                AfxMessageBox(IDS_FILE_IO_ERROR);
                result = kFileError;
                break;
            }
            position += n;
            done += n;
            SetDlgItemInt(IDC_READ_DONE, done, FALSE);
            // Tested after the piece has been written and counted, so a cancel during the last
            // piece still ends as kCancelled although all blocks are there.
            if (UpdateProgress(done, dwLength) == kCancelled) {
                result = kCancelled;
                break;
            }
        }
    }
    // Close stands first in the condition so that it runs after failures too. It also has to come
    // before the deletion, which would fail on an open file. Its own failure is reported only if
    // nothing went wrong earlier.
    if (!out.Close() && result == kDone) {
        AfxMessageBox(IDS_FILE_IO_ERROR);
        result = kFileError;
    }
    delete[] buffer;
    // Only a file this run made is offered for deletion.
    if (result != kDone && created) {
        CString ask;
        AfxFormatString1(ask, IDS_DELETE_OUTPUT, pszPath);
        if (AfxMessageBox(ask, MB_YESNO | MB_ICONQUESTION) == IDYES && FileExists(pszPath))
            DeleteFileA(pszPath);
    }
    // The order matters: the block size is restored while the recorder is still selected, then the
    // former default reader is put back, and only then is the reader object pointed at it again.
    if (reader)
        reader->RestoreBlockSize();
    if (settings)
        settings->SetDefaultReader(rememberedA, rememberedT, rememberedL);
    if (reader)
        reader->SelectDefault();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Insert Source CD

BEGIN_MESSAGE_MAP(CInsertSourceCDDlg, CDialog)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CInsertSourceCDDlg::CInsertSourceCDDlg(CWnd* pParent) : CDialog(IDD_INSERT_SOURCE_CD, pParent)
{
}

// Title and prompt must be set before the dialog is shown, as they are copied to the controls only
// here.
BOOL CInsertSourceCDDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    CenterWindow();
    SetDlgItemText(IDC_SOURCE_TITLE, m_strTitle);
    SetDlgItemText(IDC_SOURCE_PROMPT, m_strPrompt);
    return TRUE;
}

void CInsertSourceCDDlg::OnHelp()
{
    WinHelp(kHelpInsertSourceCD, HELP_CONTEXT);
}
