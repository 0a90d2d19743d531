/*
 * Detects CD readers on the ASPI host adapters, selects one and carries out its disc operations.
 * ScanDevices fills a list of heap records; SelectDefault copies the matching one into m_selected
 * and has ApplyModelQuirks complete that copy. The operations then work from m_selected: useThunk
 * sends them to the GANTREL entry points by drive letter, otherwise to the QLX calls by adapter,
 * target and LUN. None of them tests m_bSelected, so a reader must be selected first. The entry
 * points and the progress dialog pointer are globals, not part of a CReader.
 */
#include "mastering/recording/Reader.h"

#include "drives/scsi/scavorn.h"
#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/ReaderToolsIds.h"
#include "mastering/recording/Recorder.h"
#include "mastering/recording/RecordingDialogs.h"
#include "mastering/recording/RecordingIds.h"
#include "mastering/recording/ScsiRegistry.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

// Shared by the whole process: the CReader constructor fills these on Windows 95 and the
// destructor clears them. Null means the library or that export was not found, so test a pointer
// before calling through it.
PFN_GANTREL_DISCINFO GANTREL_GetDiscSessionTrackInfo_ = nullptr;
PFN_GANTREL_READLONG GANTREL_ReadLong_ = nullptr;
PFN_GANTREL_SEEK GANTREL_Seek_ = nullptr;
PFN_GANTREL_PLAY GANTREL_Play_ = nullptr;
PFN_GANTREL_DRIVE GANTREL_Stop_ = nullptr;
PFN_GANTREL_DRIVE GANTREL_Resume_ = nullptr;
PFN_GANTREL_DRIVE GANTREL_Eject_ = nullptr;

namespace {

// Reaches to the end of the last field ScanDevices copies: 8 bytes from offset 36, and 36 + 8 =
// 44.
constexpr BYTE kInquiryLength = 44;

// The one disc walk with progress that runs at a time.
CScanCDDlg* g_pScanDlg = nullptr;

// Copies an inquiry field and turns its trailing blanks into NULs.
void CopyTrimmed(char* out, const BYTE* field, size_t n)
{
    // The caller's buffer needs n + 1 bytes, as the terminator goes to out[n]. The loop walks back
    // from the end and stops at the first character that is not a blank, so inner blanks stay:
    // "ACER" padded to 8 bytes becomes "ACER", and an all-blank field becomes an empty string.
    std::memcpy(out, field, n);
    out[n] = '\0';
    for (size_t i = n; i-- > 0 && out[i] == ' ';)
        out[i] = '\0';
}

// Ignores case and whatever follows the prefix, so a product string such as "cdd2000 x" still
// matches "CDD2000".
bool HasPrefix(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

template <class F>
void Lookup(HMODULE module, F& fn, const char* name)
{
    // F is deduced from the pointer variable, which gives the cast its type. A missing export
    // stores null.
    fn = reinterpret_cast<F>(GetProcAddress(module, name));
}

// A disc walk keeps the Scanning CD dialog alive between tracks.
void PumpForWalk(void*)
{
    AfxPumpMessages();
}

// The thunk library reports success as 0, while the reader status for success is 1. Any other
// result becomes 4, so the library's own code is not passed on.
DWORD ThunkStatus(DWORD r)
{
    return r == 0 ? READER_STATUS_OK : READER_STATUS_ERROR;
}

} // namespace

CReader* GetReaderObject()
{
    CRecordingHost* host = GetRecordingHost();
    return host ? host->GetReader() : nullptr;
}

IMPLEMENT_DYNCREATE(CReader, CObject)

CReader::CReader()
    : m_hThunk(nullptr), m_bWindows95(FALSE), m_bSelected(FALSE), m_bBlockLengthChanged(FALSE), m_wBlockLength(0)
{
    // Zeroing also sets useThunk to FALSE, so until a reader is selected the operations would
    // address adapter 0, target 0, LUN 0 over ASPI.
    std::memset(&m_selected, 0, sizeof m_selected);
    m_bWindows95 = IsWindows95();
    if (m_bWindows95) {
        m_hThunk = LoadLibraryA("Thendrel.DLL");
        if (m_hThunk) {
            Lookup(m_hThunk, GANTREL_GetDiscSessionTrackInfo_, "GANTREL_GetDiscSessionTrackInfo");
            Lookup(m_hThunk, GANTREL_ReadLong_, "GANTREL_ReadLong");
            Lookup(m_hThunk, GANTREL_Seek_, "GANTREL_Seek");
            Lookup(m_hThunk, GANTREL_Play_, "GANTREL_Play");
            Lookup(m_hThunk, GANTREL_Stop_, "GANTREL_Stop");
            Lookup(m_hThunk, GANTREL_Resume_, "GANTREL_Resume");
            Lookup(m_hThunk, GANTREL_Eject_, "GANTREL_Eject");
        }
    }
    std::memset(&m_discInfo, 0, sizeof m_discInfo);
    // The pump is a free function that uses no reader state, so it does not depend on this
    // object's lifetime.
    QLX_SetMessagePump(&PumpForWalk);
}

CReader::~CReader()
{
    FreeDeviceList();
    if (m_bWindows95 && m_hThunk) {
        FreeLibrary(m_hThunk);
        m_hThunk = nullptr;
        // The library is gone: its entry points with it.
        GANTREL_GetDiscSessionTrackInfo_ = nullptr;
        GANTREL_ReadLong_ = nullptr;
        GANTREL_Seek_ = nullptr;
        GANTREL_Play_ = nullptr;
        GANTREL_Stop_ = nullptr;
        GANTREL_Resume_ = nullptr;
        GANTREL_Eject_ = nullptr;
    }
}

// The list holds plain pointers and owns the records behind them. Pointers obtained from
// FindDetected or from the list are dead after this call; m_selected is a copy and stays valid.
void CReader::FreeDeviceList()
{
    while (!m_detected.IsEmpty())
        delete static_cast<READER_INFO*>(m_detected.RemoveHead());
}

CPtrList* CReader::ScanDevices(BOOL bRescan)
{
    CWaitCursor wait;
    const DWORD support = SCSIMgr_GetASPI32SupportInfo();
    // The low word carries the manager's status in its high byte and the adapter count in its low
    // byte: 0x0102 means completed (1) with two adapters.
    if (HIBYTE(LOWORD(support)) != SS_COMP)
        return nullptr;
    // An empty list is not reused, so while no reader has been found each call scans again.
    if (!bRescan && !m_detected.IsEmpty())
        return &m_detected;

    FreeDeviceList();
    const int adapters = LOBYTE(support);
    for (int ha = 0; ha < adapters; ++ha) {
        // IDs 0 to 6 are probed; 7 is by SCSI convention the host adapter's own. Only LUN 0 is
        // asked.
        for (BYTE target = 0; target < 7; ++target) {
            SRB_ExecSCSICmd srb;
            std::memset(&srb, 0, sizeof srb);
            BYTE inquiry[kInquiryLength] = {};
            if (QLX_Inquiry(&srb, static_cast<BYTE>(ha), target, 0, inquiry, kInquiryLength, 0, nullptr) != 1)
                continue;
            BOOL useThunk;
            // The low three bits of byte 2 hold the ANSI version. Zero leads to the thunk on
            // Windows 95 and to a skip elsewhere. The device type is compared only for a non-zero
            // version, and as the whole of byte 0, so a non-zero peripheral qualifier in its top
            // bits fails the match.
            if ((inquiry[2] & 0x07) == 0) {
                if (!m_bWindows95)
                    continue;
                useThunk = TRUE;
            } else if (inquiry[0] == DTYPE_WORM || inquiry[0] == DTYPE_CDROM) {
                useThunk = FALSE;
            } else {
                continue;
            }
            auto* rec = new (std::nothrow) READER_INFO;
            if (!rec) {
                AfxMessageBox(IDS_OUT_OF_MEMORY);
                return nullptr;
            }
            std::memset(rec, 0, sizeof *rec);
            rec->useThunk = useThunk;
            rec->adapter = static_cast<BYTE>(ha);
            rec->target = target;
            rec->lun = 0;
            CopyTrimmed(rec->vendor, inquiry + 8, 8);
            CopyTrimmed(rec->product, inquiry + 16, 16);
            CopyTrimmed(rec->revision, inquiry + 32, 4);
            CopyTrimmed(rec->vendorSpecific, inquiry + 36, 8);
            // Only a default: the model's real quirks are written to m_selected, not to the
            // records in the list.
            rec->useReadCDDA = TRUE;
            // Starts at 0 so that drive stays 0 when the lookup supplies no letter. The lookup
            // takes the trimmed names, so it has to follow the copies above.
            BYTE letter = 0;
            QueryScsiCdromEntry(rec->vendor, rec->product, rec->adapter, rec->target, rec->lun, &letter);
            rec->drive = letter;
            m_detected.AddTail(rec);
        }
    }
    return &m_detected;
}

// The address fields are bytes, so an argument of -1 matches no record. The result still belongs
// to the list and lasts until the next rescan.
READER_INFO* CReader::FindDetected(int nAdapter, int nTarget, int nLun)
{
    for (POSITION pos = m_detected.GetHeadPosition(); pos;) {
        auto* rec = static_cast<READER_INFO*>(m_detected.GetNext(pos));
        if (rec->adapter == nAdapter && rec->target == nTarget && rec->lun == nLun)
            return rec;
    }
    return nullptr;
}

BOOL CReader::SelectDefault()
{
    m_bSelected = FALSE;
    // These values match nothing, so without settings no reader gets selected.
    int adapter = -1, target = -1, lun = -1;
    if (CVEXMARASettings* settings = GetVexmaraSettings())
        settings->GetDefaultReader(adapter, target, lun);
    ScanDevices(TRUE);
    if (READER_INFO* rec = FindDetected(adapter, target, lun)) {
        // The copy must come before ApplyModelQuirks, which reads the vendor and product from
        // m_selected and writes its results there.
        m_selected = *rec;
        ApplyModelQuirks();
        m_bSelected = TRUE;
    }
    return m_bSelected;
}

void CReader::ApplyModelQuirks()
{
    struct Quirk {
        const char* vendors[2];
        const char* products[3];
        BOOL useReadCDDA;
        BOOL swap;
    };
    // The first row whose vendor matches ends the search, so all models of a maker that share its
    // quirks belong in one row; a second row for the same vendor would not be reached. An HP
    // C4324/C4325 gets FALSE, TRUE: ReadCDDA then uses the plain read and swaps the bytes. A
    // PHILIPS CDD3600 matches the vendor but no product and keeps TRUE, FALSE.
    static const Quirk kQuirks[] = {
        {{"IMS", "PHILIPS"}, {"CDD521", "CDD522", "CDD2000"}, FALSE, TRUE},
        {{"HP", nullptr}, {"C4324/C4325", nullptr, nullptr}, FALSE, TRUE},
        {{"RICOH", nullptr}, {"RO-1420C", nullptr, nullptr}, TRUE, TRUE},
        {{"ACER", nullptr}, {"CR-1420C", nullptr, nullptr}, TRUE, TRUE},
    };
    m_selected.useReadCDDA = TRUE;
    m_selected.swapAudioBytes = FALSE;
    for (const Quirk& q : kQuirks) {
        bool vendor = false;
        for (const char* v : q.vendors)
            vendor = vendor || (v && HasPrefix(m_selected.vendor, v));
        if (!vendor)
            continue;
        // A known maker with another model keeps the defaults.
        for (const char* p : q.products)
            if (p && HasPrefix(m_selected.product, p)) {
                m_selected.useReadCDDA = q.useReadCDDA;
                m_selected.swapAudioBytes = q.swap;
            }
        break;
    }
    SRB_ExecSCSICmd srb{};
    // The low 16 bits are kept here, and ReadCDDA passes on only the low byte of them.
    m_selected.cddaDriveClass =
        LOWORD(QLX_GetCDDriveType(&srb, m_selected.adapter, m_selected.target, m_selected.lun, 0));
}

// The thunk path shows a wait cursor and reports failure by status alone. The ASPI path can show
// the progress dialog and explains a failure in a message box.
DWORD CReader::GetDiscSessionTrackInfo(READER_DISC_INFO* pInfo, BOOL bShowProgress, CWnd* pParent)
{
    DWORD r = READER_STATUS_OK;
    if (pInfo)
        std::memset(pInfo, 0, sizeof *pInfo);
    if (Thunk()) {
        CWaitCursor wait;
        // Without the entry point nothing was read: the caller must not take the zeroed record
        // for an empty disc.
        if (!GANTREL_GetDiscSessionTrackInfo_ || GANTREL_GetDiscSessionTrackInfo_(Drive(), pInfo) != 0)
            r = READER_STATUS_ERROR;
        return r;
    }
    // Held in a global because the progress callback is static and receives just two numbers, with
    // no pointer to a dialog.
    if (bShowProgress)
        g_pScanDlg = new CScanCDDlg(pParent);
    SRB_ExecSCSICmd srb{};
    r = QLX_GetDiscSessionTrackInfo(&srb, m_selected.adapter, m_selected.target, m_selected.lun, pInfo, 0,
                                    g_pScanDlg ? &CReader::ScanProgressCallback : nullptr,
                                    g_pScanDlg ? reinterpret_cast<void*>(g_pScanDlg->GetSafeHwnd()) : nullptr);
    // The dialog goes away before CheckStatus, so an error message does not appear while the
    // progress window is still up. Clearing the pointer lets the next walk without progress pass a
    // null callback.
    if (g_pScanDlg) {
        g_pScanDlg->DestroyWindow();
        delete g_pScanDlg;
        g_pScanDlg = nullptr;
    }
    if (r != READER_STATUS_OK)
        CheckStatus(srb);
    return r;
}

int CReader::ScanProgressCallback(int nCurrent, int nTotal)
{
    if (!g_pScanDlg)
        return 0;
    // Call 0 sets the range and later calls move the bar: with 12 tracks, call 0 sets 0 to 12 and
    // call 5 moves to 5. The total is taken from call 0 only.
    if (nCurrent == 0)
        g_pScanDlg->StartProgress(0, nTotal);
    else
        g_pScanDlg->StepProgress(nCurrent);
    return g_pScanDlg->m_bCancel;
}

DWORD CReader::ModeSenseBlockSize()
{
    // This flag arms RestoreBlockSize. ModeSelectBlockSize does not set it, so a caller that
    // changes the block size must call this method first or the later restore does nothing.
    m_bBlockLengthChanged = TRUE;
    if (Thunk())
        return READER_STATUS_OK;
    SRB_ExecSCSICmd srb{};
    return QLX_ModeSenseBlockSize(&srb, m_selected.adapter, m_selected.target, m_selected.lun, &m_wBlockLength);
}

DWORD CReader::ModeSelectBlockSize(WORD wBlockSize)
{
    if (Thunk())
        return READER_STATUS_OK;
    SRB_ExecSCSICmd srb{};
    return QLX_ModeSelectBlockSize(&srb, m_selected.adapter, m_selected.target, m_selected.lun, wBlockSize);
}

DWORD CReader::RestoreBlockSize()
{
    if (!m_bBlockLengthChanged)
        return READER_STATUS_OK;
    // Cleared before the command is sent, so a restore is tried once and a repeated call returns
    // OK at once. The size set is 2048, whatever length was sensed.
    m_bBlockLengthChanged = FALSE;
    if (Thunk())
        return READER_STATUS_OK;
    SRB_ExecSCSICmd srb{};
    const DWORD r = QLX_ModeSelectBlockSize(&srb, m_selected.adapter, m_selected.target, m_selected.lun, 2048);
    m_wBlockLength = 2048;
    return r;
}

// On the ASPI path the buffer must hold wBlocks * wBlockSize bytes, for example 16 * 2048 = 32768.
// The thunk path does not pass wBlockSize on, and its failures show no message.
DWORD CReader::Read(void* pBuffer, DWORD dwBlock, WORD wBlocks, WORD wBlockSize)
{
    if (Thunk())
        return GANTREL_ReadLong_ ? ThunkStatus(GANTREL_ReadLong_(Drive(), pBuffer, dwBlock, wBlocks, FALSE))
                                 : READER_STATUS_ERROR;
    SRB_ExecSCSICmd srb{};
    const DWORD r = QLX_Read(&srb, m_selected.adapter, m_selected.target, m_selected.lun, pBuffer, dwBlock, wBlocks,
                             wBlockSize, nullptr);
    if (r != READER_STATUS_OK)
        CheckStatus(srb);
    return r;
}

DWORD CReader::ReadCDDA(void* pBuffer, DWORD dwBlock, WORD wBlocks, WORD wBlockSize, BYTE bSubCode)
{
    if (Thunk())
        return GANTREL_ReadLong_ ? ThunkStatus(GANTREL_ReadLong_(Drive(), pBuffer, dwBlock, wBlocks, TRUE))
                                 : READER_STATUS_ERROR;
    SRB_ExecSCSICmd srb{};
    DWORD r;
    // Models without the CD-DA command get a plain read with the caller's block size; bSubCode has
    // no effect there.
    if (!m_selected.useReadCDDA)
        r = QLX_Read(&srb, m_selected.adapter, m_selected.target, m_selected.lun, pBuffer, dwBlock, wBlocks,
                     wBlockSize, nullptr);
    else
        r = QLX_ReadCDDA(&srb, m_selected.adapter, m_selected.target, m_selected.lun, pBuffer, dwBlock, wBlocks,
                         wBlockSize, bSubCode, nullptr, static_cast<BYTE>(m_selected.cddaDriveClass));
    if (r == READER_STATUS_OK) {
        // Swapping follows a successful read only and covers the whole transfer. The product is
        // formed as a DWORD because it can exceed 16 bits: 28 * 2352 = 65856. The thunk path has
        // returned before this point, so its data is not swapped.
        if (m_selected.swapAudioBytes)
            SwapBytes16(static_cast<BYTE*>(pBuffer), static_cast<DWORD>(wBlocks) * wBlockSize);
    } else {
        CheckStatus(srb);
    }
    return r;
}

// Unlike the reads, this call, StopAudio and Eject return OK when the thunk entry point is null,
// and they hand back an ASPI failure without showing a message.
DWORD CReader::PlayAudio(DWORD dwBlock, WORD wBlocks)
{
    if (Thunk())
        return GANTREL_Play_ ? ThunkStatus(GANTREL_Play_(Drive(), dwBlock, wBlocks)) : READER_STATUS_OK;
    SRB_ExecSCSICmd srb{};
    return QLX_PlayAudio10(&srb, m_selected.adapter, m_selected.target, m_selected.lun, dwBlock, wBlocks, nullptr);
}

DWORD CReader::StopAudio()
{
    if (Thunk())
        return GANTREL_Stop_ ? ThunkStatus(GANTREL_Stop_(Drive())) : READER_STATUS_OK;
    SRB_ExecSCSICmd srb{};
    return QLX_StopAudio(&srb, m_selected.adapter, m_selected.target, m_selected.lun, nullptr);
}

DWORD CReader::Eject()
{
    if (Thunk())
        return GANTREL_Eject_ ? ThunkStatus(GANTREL_Eject_(Drive())) : READER_STATUS_OK;
    SRB_ExecSCSICmd srb{};
    return QLX_Eject(&srb, m_selected.adapter, m_selected.target, m_selected.lun, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Error texts

void CReader::CheckStatus(const SRB_ExecSCSICmd& srb)
{
    const BYTE status = AspiGetStatus(const_cast<SRB_ExecSCSICmd*>(&srb));
    if (status == SS_COMP)
        return;
    // The sense bytes are used only for SS_ERR. The key is the low half of byte 2 and the
    // additional code is byte 12: 0x23 and 0x11 give key 3, ASC 11H.
    if (status == SS_ERR)
        ShowSenseError(srb.SenseArea[2] & 0x0F, srb.SenseArea[12]);
    else
        ShowAspiError(status);
}

void CReader::ShowAspiError(WORD wStatus)
{
    // Zero stands for "no text of its own": an unlisted status such as 0x55 gets the
    // unknown-status text followed by " 55 (Hex)".
    UINT id = 0;
    switch (wStatus) {
    case 0:
    case 1: return;
    case SS_ABORTED: id = IDS_SRB_ABORTED; break;
    case SS_ABORT_FAIL: id = IDS_SRB_ABORT_FAILED; break;
    case SS_ERR: id = IDS_SRB_ERROR; break;
    case SS_INVALID_CMD: id = IDS_SRB_INVALID_COMMAND; break;
    case SS_INVALID_HA: id = IDS_SRB_INVALID_ADAPTER; break;
    case SS_NO_DEVICE: id = IDS_SRB_NO_DEVICE; break;
    case SS_INVALID_SRB: id = IDS_SRB_INVALID_SRB; break;
    case SS_FAILED_INIT: id = IDS_SRB_FAILED_INIT; break;
    case SS_ASPI_IS_BUSY: id = IDS_SRB_BUSY; break;
    case SS_BUFFER_TO_BIG: id = IDS_SRB_BUFFER_TOO_BIG; break;
    default: break;
    }
    CString text;
    if (id) {
        text.LoadString(id);
    } else {
        text.LoadString(IDS_SRB_UNKNOWN_STATUS);
        char number[32];
        std::snprintf(number, sizeof number, " %02X (Hex)", wStatus);
        text += number;
    }
    CWnd* pMain = AfxGetMainWnd();
    if (pMain && !pMain->GetSafeHwnd())
        pMain = nullptr;
    // The main window takes no input while the message is up. Any new way out of this function has
    // to enable it again.
    if (pMain)
        pMain->EnableWindow(FALSE);
    AfxMessageBox(text, MB_OK | MB_ICONSTOP);
    if (pMain)
        pMain->EnableWindow(TRUE);
}

void CReader::FormatSenseText(CString& strOut, BYTE bSenseKey, BYTE bAsc)
{
    (void)bAsc;  // readers have no texts of their own for the additional sense codes
    // Indexed by sense key. A 0 entry (keys 7, 10, 12 and 15) falls through to the unknown-key
    // text with the number in hex: key 3 loads string 421, key 7 appends " 07 (Hex)".
    static const UINT kIds[16] = {418, 419, 420, 421, 422, 423, 424, 0, 425, 426, 0, 427, 0, 428, 429, 0};
    const UINT id = bSenseKey < 16 ? kIds[bSenseKey] : 0;
    CString key;
    if (id) {
        key.LoadString(id);
    } else {
        key.LoadString(IDS_SENSE_KEY_UNKNOWN);
        char number[32];
        std::snprintf(number, sizeof number, " %02X (Hex)", bSenseKey);
        key += number;
    }
    strOut = "CD-ROM Reader: ";
    strOut += key;
}

void CReader::ShowSenseError(BYTE bSenseKey, BYTE bAsc)
{
    CString text;
    FormatSenseText(text, bSenseKey, bAsc);
    // The text is cut before the codes are added, so the sense key and ASC are shown in full
    // however long the text is.
    if (text.GetLength() > 120)
        text = text.Left(120);
    char codes[64];
    std::snprintf(codes, sizeof codes, "\n\n(Sense Key: %02XH  ASC: %02XH)", bSenseKey, bAsc);
    text += codes;
    CScsiMessageDlg dlg(nullptr);
    dlg.m_strText = text;
    dlg.DoModal();
}

CString CReader::FormatReaderText(const READER_INFO& r)
{
    char text[96];
    // With names of at most 8 and 16 characters and three-digit numbers the result stays near 50
    // characters, well within the buffer. Example: "ACER CR-1420C (han:0,id:3,lun:0)".
    std::snprintf(text, sizeof text, "%s %s (han:%d,id:%d,lun:%d)", r.vendor, r.product, r.adapter, r.target, r.lun);
    return CString(text);
}

// ---------------------------------------------------------------------------------------------
// Scanning CD and Insert Audio CD

CScanCDDlg::CScanCDDlg(CWnd* pParent) : CDialog(), m_bCancel(FALSE), m_nTotal(0)
{
    Create(IDD_SCANNING_CD, pParent);
}

void CScanCDDlg::StartProgress(int nCurrent, int nTotal)
{
    // A total of zero or less becomes 1, so the bar does not get an empty range.
    m_nTotal = nTotal > 0 ? nTotal : 1;
    if (auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_SCAN_PROGRESS))) {
        bar->SetRange32(0, m_nTotal);
        bar->SetPos(nCurrent);
    }
}

void CScanCDDlg::StepProgress(int nCurrent)
{
    if (auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_SCAN_PROGRESS)))
        bar->SetPos(nCurrent);
}

// Only raises the flag, which ScanProgressCallback returns to the walk. The window must outlive
// the click, because the callback and GetDiscSessionTrackInfo still use it until the walk returns.
void CScanCDDlg::OnCancel()
{
    // The walk stops at its next track; the creator destroys the dialog.
    m_bCancel = TRUE;
}

// Only names the template and parent; unlike CScanCDDlg, it makes no Create call here.
CInsertAudioCDDlg::CInsertAudioCDDlg(CWnd* pParent) : CDialog(IDD_INSERT_AUDIO_CD, pParent)
{
}
