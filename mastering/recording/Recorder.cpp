/*
 * Finds the CD recorders on the SCSI buses, keeps the selected ones in slots and sends them the
 * commands that write, close and inspect discs. ScanDevices builds the device list, GetDefault
 * picks an entry by the stored address, and SelectDefault copies it into slot 0, which the
 * operations need before they can send anything. Results pass through Conclude or ConcludeOwn,
 * which either add a failure to the error list or report it. Writes given a completion are posted
 * instead: OnSrbComplete gets their outcome later, marks the slot as failed and calls the function
 * held in g_pfnWriteComplete.
 */
#include "mastering/recording/Recorder.h"

#include "drives/reader/lorimet.h"
#include "drives/scsi/scavorn.h"
#include "mastering/model/ModelIds.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/RecorderDispatch.h"
#include "mastering/recording/RecordingIds.h"
#include "platform/win32/wintime.h"

#include <cstring>
#include <new>

std::atomic<int> g_bWritePending{0};
// Set by each operation that can post, before it sends, and read in OnSrbComplete. It is atomic
// because a completion can arrive on another thread; null means that nobody is to be called.
std::atomic<PFN_WRITE_COMPLETE> g_pfnWriteComplete{nullptr};

namespace {

// The host constructed last; the recorder object is reached through it, and is null without one.
std::atomic<CRecordingHost*> g_pHost{nullptr};

// A drive may keep answering "medium changed" (a tray that bounces, a disc that keeps being
// re-seated); the test unit ready retries end after this long on the tick clock.
constexpr DWORD kMediumChangeRetryMs = 30000;

// A drive that is still busy answers a fixation with its family's retry code. The drivers send
// it again a few times; past them the recorder object pauses and sends it again until this long
// has passed on the tick clock, and then the last answer is the failure.
constexpr DWORD kFixationRetryMs = 10 * 60 * 1000;
// With the ten minutes above, this allows at most about 120 further tries for each recorder.
constexpr DWORD kFixationRetryPauseMs = 5000;

BOOL FixationAskedAgain(const RECORDER_INFO& rec, DWORD result)
{
    // Byte 12 of the sense data is the additional sense code. The status is tested along with it,
    // because the sense area may still hold bytes of an earlier failure.
    const BYTE code = GetDriverFamily(rec.driverType) == FAMILY_SONY ? 0xCC : 0xAA;
    return LOWORD(result) == CDR_STATUS_ERROR && rec.srb.SenseArea[12] == code;
}

// Reaches to the end of the vendor specific field, which ScanDevices takes from bytes 36 to 43.
constexpr BYTE kInquiryLength = 44;
constexpr int kModelRowsScanned = 100;

// CD-ROM class devices that are in fact supported recorders.
const char* const kRecorderProductsOfTypeCdrom[] = {"CD-R   CDU920S", "CD-R   CDU924S", "RO-1420C",
                                                     "CR-1420C",       "CDD2000",        "C4324/C4325"};

// Copies an inquiry field and cuts its trailing blanks.
void CopyInquiryField(char* out, const BYTE* field, size_t n)
{
    // The output needs n + 1 bytes. With n = 8, "ABC" and five blanks becomes "ABC"; blanks inside
    // the text stay, as the product names in the tables contain them, and a field of blanks
    // becomes an empty string.
    std::memcpy(out, field, n);
    out[n] = '\0';
    for (size_t i = n; i-- > 0 && out[i] == ' ';)
        out[i] = '\0';
}

bool Contains(LPCSTR text, LPCSTR part)
{
    return std::strstr(text, part) != nullptr;
}

// Takes over the table's name, default speed and buffer sizes; the address and inquiry texts
// already in the record are left alone.
void FillFromModel(RECORDER_INFO* rec, const RECORDER_MODEL& row)
{
    std::memcpy(rec->modelName, row.modelName, sizeof rec->modelName);
    rec->modelName[sizeof rec->modelName - 1] = '\0';
    rec->defaultSpeed = row.defaultSpeed;
    std::memcpy(rec->readBufferSize, row.readBufferSize, sizeof rec->readBufferSize);
    std::memcpy(rec->writeBufferSize, row.writeBufferSize, sizeof rec->writeBufferSize);
}

// Finds the first table row whose vendor equals the drive's, ignoring case, and whose product text
// occurs in the drive's product name. The order of rows matters: a short product text placed
// before a longer one that contains it would take its drives. An empty model name ends the table
// early.
const RECORDER_MODEL* MatchModel(const RECORDER_INFO& rec)
{
    for (int i = 0; i < kModelRowsScanned && g_RecorderModels[i].modelName[0]; ++i) {
        const RECORDER_MODEL& row = g_RecorderModels[i];
        if (strcasecmp(rec.vendor, row.vendor) == 0 && Contains(rec.product, row.product))
            return &row;
    }
    return nullptr;
}

// The completion routine is attached only if the caller wants to be called back; otherwise the
// command is sent without one.
SRB_POSTPROC PostFor(PFN_WRITE_COMPLETE pfnComplete)
{
    return pfnComplete ? &CRecorder::OnSrbComplete : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The application's side

CRecordingHost::CRecordingHost()
{
    g_pHost.store(this);
}

CRecordingHost::~CRecordingHost()
{
    // The exchange clears the pointer only if it still names this host, so a host created later
    // stays registered when an older one goes. It needs a variable of its own because a failed
    // exchange overwrites the expected value.
    CRecordingHost* self = this;
    g_pHost.compare_exchange_strong(self, nullptr);
}

CRecordingHost* GetRecordingHost()
{
    return g_pHost.load();
}

CRecorder* GetRecorderObject()
{
    CRecordingHost* host = GetRecordingHost();
    return host ? host->GetRecorder() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Error list

RECORDER_ERROR* CRecorderErrorList::Add(const RECORDER_ERROR& e)
{
    // Each entry has its own allocation, so the pointer handed out stays valid when the vector
    // grows, until RemoveAll. It is made before the lock is taken to keep the lock short.
    std::unique_ptr<RECORDER_ERROR> entry(new (std::nothrow) RECORDER_ERROR(e));
    if (!entry)
        return nullptr;
    // Taken before the move, which leaves entry empty.
    RECORDER_ERROR* p = entry.get();
    std::lock_guard<std::mutex> lock(m_lock);
    try {
        m_entries.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        // The vector could not grow; entry still owns the record and frees it on return.
        return nullptr;
    }
    return p;
}

// Ends the life of each pointer that Add returned.
void CRecorderErrorList::RemoveAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.clear();
}

int CRecorderErrorList::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_entries.size());
}

// Hands out a copy made under the lock. The list can change after GetCount, so an index that was
// valid a moment ago may give FALSE here.
BOOL CRecorderErrorList::GetAt(int i, RECORDER_ERROR& out) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (i < 0 || i >= static_cast<int>(m_entries.size()))
        return FALSE;
    out = *m_entries[static_cast<size_t>(i)];
    return TRUE;
}

// Copies the whole list under one lock, which a loop over GetCount and GetAt can't promise while a
// completion adds entries.
std::vector<RECORDER_ERROR> CRecorderErrorList::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<RECORDER_ERROR> out;
    out.reserve(m_entries.size());
    for (const auto& e : m_entries)
        out.push_back(*e);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Recorder object

IMPLEMENT_DYNCREATE(CRecorder, CObject)

CRecorder::CRecorder()
{
    Construct(nullptr);
}

CRecorder::CRecorder(CWnd* pMainWnd)
{
    Construct(pMainWnd);
}

// Shared by both constructors. It leaves the object with no recorder selected, so SelectDefault or
// WaitForRecorder has to come before any operation.
void CRecorder::Construct(CWnd* pMainWnd)
{
    // Falls back to the application's main window; if there is none, the driver setup gets a null
    // handle.
    m_pMainWnd = pMainWnd ? pMainWnd : AfxGetMainWnd();
    m_initInfo.hParent = m_pMainWnd ? reinterpret_cast<HANDLE>(m_pMainWnd->GetSafeHwnd()) : nullptr;
    m_initInfo.dwSecond = 1;
    m_bSelected = 0;
    m_nSelected = 0;
    std::memset(m_selected, 0, sizeof m_selected);
    // Holds back the messages of ScanDevices about ASPI and memory while the driver library is set
    // up.
    m_bQuiet = 1;
    CDR_DLLInit(&m_initInfo, m_selected, m_nSelected);
    m_bQuiet = 0;
}

CRecorder::~CRecorder()
{
    FreeDeviceList();
    ClearErrors();
}

// Both names are matched as parts of the drive's texts, with case. A vendor of the first rule with
// its second product gives 6; no matching rule gives 0.
int CRecorder::GetDriverType(LPCSTR v, LPCSTR p)
{
    // Tried in order, a later hit replacing an earlier one; within a rule the first product wins.
    struct Product {
        const char* text;
        int type;
    };
    struct Rule {
        const char* vendors[2];
        Product products[3];
    };
    static const Rule kRules[] = {
        {{"IMS", "PHILIPS"}, {{"CDD521", 5}, {"CDD522", 6}, {"CDD2000", 7}}},
        {{"SONY"}, {{"CD-R   CDU920S", 1}, {"CD-R   CDU924S", 2}}},
        {{"RICOH"}, {{"RO1060C", 9}, {"RO-1420C", 10}}},
        {{"ACER"}, {{"CR-1420C", 10}}},
        {{"YAMAHA"}, {{"CDR100", 3}, {"CDR102", 4}}},
        {{"HP"}, {{"C4324/C4325", 8}}},
    };
    int type = 0;
    for (const Rule& rule : kRules) {
        bool vendor = false;
        // Array places that a rule leaves out are null, hence the tests here and in the product
        // loop.
        for (const char* name : rule.vendors)
            vendor = vendor || (name && Contains(v, name));
        if (!vendor)
            continue;
        for (const Product& product : rule.products)
            if (product.text && Contains(p, product.text)) {
                type = product.type;
                // Leaves only the product loop; the later rules are still tried.
                break;
            }
    }
    return type;
}

// Returns the object's own list, which the caller must not free. A rescan deletes its records, so
// pointers into it don't outlast the next forced call. Null means that the scan failed, while an
// empty list means that no supported recorder answered.
CPtrList* CRecorder::ScanDevices(BOOL bForce)
{
    CWaitCursor wait;
    const DWORD support = SCSIMgr_GetASPI32SupportInfo();
    // The low byte counts the adapters and the next one is the ASPI status: 0x0102 means ready,
    // with two adapters.
    const BYTE status = HIBYTE(LOWORD(support));
    const int adapters = LOBYTE(support);
    if (status != SS_COMP) {
        if (!m_bQuiet)
            ShowAspiError(status);
        return nullptr;
    }
    // Only a list with entries is reused; after a scan that found nothing, the buses are searched
    // again.
    if (!bForce && !m_detected.IsEmpty())
        return &m_detected;

    FreeDeviceList();
    SRB_ExecSCSICmd srb;
    for (int ha = 0; ha < adapters; ++ha) {
        // Targets 0 to 6 are asked, as ID 7 is by custom the host adapter's own. Only logical unit
        // 0 is looked at.
        for (BYTE target = 0; target < 7; ++target) {
            BYTE inquiry[kInquiryLength] = {};
            // One request block serves all the inquiries, so nothing of the last one may remain in
            // it.
            std::memset(&srb, 0, sizeof srb);
            if (QLX_Inquiry(&srb, static_cast<BYTE>(ha), target, 0, inquiry, kInquiryLength, 0, nullptr) != 1)
                continue;
            char product[17];
            CopyInquiryField(product, inquiry + 16, 16);
            // Recorders normally answer as WORM devices. A CD-ROM answer counts only if the
            // product is in the list above, which keeps plain readers out.
            if (inquiry[0] == DTYPE_CDROM) {
                bool recorder = false;
                for (const char* p : kRecorderProductsOfTypeCdrom)
                    recorder = recorder || Contains(product, p);
                if (!recorder)
                    continue;
            } else if (inquiry[0] != DTYPE_WORM) {
                continue;
            }
            auto* rec = new (std::nothrow) RECORDER_INFO;
            if (!rec) {
                if (!m_bQuiet)
                    AfxMessageBox(IDS_OUT_OF_MEMORY);
                return nullptr;
            }
            // Cleared before the fields are set, so that whatever isn't filled below starts at
            // zero.
            std::memset(rec, 0, sizeof *rec);
            rec->adapter = static_cast<BYTE>(ha);
            rec->target = target;
            rec->lun = 0;
            CopyInquiryField(rec->vendor, inquiry + 8, 8);
            CopyInquiryField(rec->product, inquiry + 16, 16);
            CopyInquiryField(rec->revision, inquiry + 32, 4);
            CopyInquiryField(rec->vendorSpecific, inquiry + 36, 8);
            // A drive without a row in the model table is dropped, since its speed and buffer
            // sizes come from there. The record isn't in the list yet and has to be deleted here.
            const RECORDER_MODEL* row = MatchModel(*rec);
            if (!row) {
                delete rec;
                continue;
            }
            FillFromModel(rec, *row);
            rec->driverType = GetDriverType(rec->vendor, rec->product);
            m_detected.AddTail(rec);
        }
    }
    return &m_detected;
}

// Copies the recorder at the stored address to pOut. It scans first if the list is empty and
// returns FALSE, with pOut untouched, if nothing is found.
BOOL CRecorder::GetDefault(RECORDER_INFO* pOut)
{
    int adapter = 0, target = 0, lun = 0;
    CVEXMARASettings* settings = GetVexmaraSettings();
    if (settings)
        settings->GetDefaultRecorder(adapter, target, lun);
    if (m_detected.IsEmpty())
        ScanDevices(TRUE);
    if (m_detected.IsEmpty())
        return FALSE;
    for (POSITION pos = m_detected.GetHeadPosition(); pos;) {
        auto* rec = static_cast<RECORDER_INFO*>(m_detected.GetNext(pos));
        if (rec->adapter == static_cast<BYTE>(adapter) && rec->target == static_cast<BYTE>(target) &&
            rec->lun == static_cast<BYTE>(lun)) {
            *pOut = *rec;
            return TRUE;
        }
    }
    // The stored recorder isn't in the list, so the first one takes its place and is also written
    // to the settings as the new default.
    auto* first = static_cast<RECORDER_INFO*>(m_detected.GetHead());
    *pOut = *first;
    if (settings)
        settings->SetDefaultRecorder(first->adapter, first->target, first->lun);
    return TRUE;
}

// Fills slot 0 with a copy of the default recorder, so a later rescan that frees the list doesn't
// affect the slot. The flag is dropped first and stays 0 if no recorder is found; the operations
// go by that flag.
BOOL CRecorder::SelectDefault()
{
    CWaitCursor wait;
    m_bSelected = 0;
    RECORDER_INFO rec;
    if (GetDefault(&rec)) {
        m_selected[0] = rec;
        m_bSelected = 1;
        m_nSelected = 1;
    }
    return m_bSelected;
}

// Builds a record from the parts of a failed command and adds it to the list; the result is null
// if memory runs out.
RECORDER_ERROR* CRecorder::AddError(int nDriverType, DWORD dwStatus, BYTE bSenseKey, BYTE bAsc, const BYTE* pCdb,
                                    BYTE bCdbLength)
{
    RECORDER_ERROR e;
    std::memset(&e, 0, sizeof e);
    e.driverType = nDriverType;
    e.status = dwStatus;
    e.senseKey = bSenseKey;
    e.asc = bAsc;
    e.cdbLength = bCdbLength;
    // Copies no more than the record's array holds.
    if (pCdb)
        std::memcpy(e.cdb, pCdb, bCdbLength < sizeof e.cdb ? bCdbLength : sizeof e.cdb);
    return m_errors.Add(e);
}

void CRecorder::ClearErrors()
{
    m_errors.RemoveAll();
}

// The list holds plain pointers, so each record is deleted as it is taken out.
void CRecorder::FreeDeviceList()
{
    while (!m_detected.IsEmpty())
        delete static_cast<RECORDER_INFO*>(m_detected.RemoveHead());
}

BOOL CRecorder::AllFailed() const
{
    // With no recorder selected there is nothing left to write to, which counts as failure of all.
    if (m_nSelected < 1)
        return TRUE;
    for (int i = 0; i < m_nSelected && i < kMaxSelected; ++i)
        if (!RecorderFailed(m_selected[i]))
            return FALSE;
    return TRUE;
}

void CRecorder::SetFailedAll(int nValue)
{
    for (int i = 0; i < m_nSelected && i < kMaxSelected; ++i)
        SetRecorderFailed(m_selected[i], nValue);
}

// Asks until a recorder can be selected; any answer but OK gives up. Returns at once, without a
// dialog, when one is already selected.
BOOL CRecorder::WaitForRecorder()
{
    while (!m_bSelected) {
        CDialog dlg(IDD_NO_RECORDER, m_pMainWnd);
        if (dlg.DoModal() != IDOK)
            return FALSE;
        SelectDefault();
    }
    return TRUE;
}

void CRecorder::Conclude(DWORD dwResult, const SRB_ExecSCSICmd& srb, int nDriverType, int nListFlag)
{
    if (LOWORD(dwResult) == 1)
        return;
    // In fixed format sense data the low four bits of byte 2 are the sense key and byte 12 the
    // additional sense code.
    const BYTE key = srb.SenseArea[2] & 0x0F;
    const BYTE asc = srb.SenseArea[12];
    // Listed failures are kept for the caller to show later; others are reported now. Key 2 with
    // code 0x3A is passed as 0x023A.
    if (nListFlag)
        AddError(nDriverType, dwResult, key, asc, srb.CDBByte, srb.SRB_CDBLen);
    else
        ReportStatus(dwResult, static_cast<WORD>((key << 8) | asc));
}

// The counterpart of Conclude for commands that use the request block inside the recorder's slot
// instead of a local one.
void CRecorder::ConcludeOwn(DWORD dwResult, const RECORDER_INFO* pLast, int nListFlag,
                            PFN_WRITE_COMPLETE pfnComplete)
{
    // A posted command's outcome arrives through the completion; its block is not ours to read.
    if (!pfnComplete && pLast)
        Conclude(dwResult, pLast->srb, pLast->driverType, nListFlag);
}

// ---------------------------------------------------------------------------------------------
// Operations on one slot

DWORD CRecorder::OpenTray(int nSlot)
{
    if (!WaitForRecorder() || !ValidSlot(nSlot))
        return kNoRecorder;
    RECORDER_INFO* rec = &m_selected[nSlot];
    SRB_ExecSCSICmd srb{};
    // A drive whose medium removal is locked refuses to open. The result isn't looked at; only the
    // opening itself counts.
    CDR_UnlockUnit(&srb, rec, nullptr);
    DWORD r = CDR_OpenTray(&srb, rec);
    // A second and last try; its answer is the one returned.
    if (r != 1)
        r = CDR_OpenTray(&srb, rec);
    return r;
}

DWORD CRecorder::CloseTray(int nSlot)
{
    if (!WaitForRecorder() || !ValidSlot(nSlot))
        return kNoRecorder;
    SRB_ExecSCSICmd srb{};
    return CDR_CloseTray(&srb, &m_selected[nSlot]);
}

DWORD CRecorder::GetDiscSessionTrackInfo(int nSlot, DISC_INFO* pInfo)
{
    if (!WaitForRecorder() || !ValidSlot(nSlot))
        return kNoRecorder;
    CWaitCursor wait;
    // Cleared before the drive is asked, so a failure leaves an empty record and not the data of
    // the previous disc.
    if (pInfo)
        std::memset(pInfo, 0, sizeof *pInfo);
    DWORD ready = 0;
    const DWORD r = TestUnitReady(nSlot, &ready, 1);
    // The drive's answer is passed on as it came. A result of 1 with ready still not 1 also ends
    // here, with the record empty, so callers shouldn't take 1 alone as proof of data.
    if (r != 1 || ready != 1)
        return r;
    SRB_ExecSCSICmd srb{};
    return CDR_GetDiscSessionTrackInfo(&srb, &m_selected[nSlot], pInfo);
}

DWORD CRecorder::TrackRead(int nSlot, BYTE bTrack, void* pBuffer, WORD* pBlocks, WORD wBlockSize, int nListFlag)
{
    if (!m_bSelected || !ValidSlot(nSlot))
        return kNoRecorder;
    // The request block is local, so the command must have finished when this function returns.
    // The other operations on one slot work the same way.
    SRB_ExecSCSICmd srb{};
    const DWORD r = CDR_TrackRead(&srb, &m_selected[nSlot], bTrack, pBuffer, pBlocks, wBlockSize, nullptr);
    Conclude(r, srb, m_selected[nSlot].driverType, nListFlag);
    return r;
}

DWORD CRecorder::TrackSeek(int nSlot, BYTE bTrack, DWORD dwOffset, int nListFlag)
{
    if (!m_bSelected || !ValidSlot(nSlot))
        return kNoRecorder;
    SRB_ExecSCSICmd srb{};
    const DWORD r = CDR_TrackSeek(&srb, &m_selected[nSlot], bTrack, dwOffset, nullptr);
    Conclude(r, srb, m_selected[nSlot].driverType, nListFlag);
    return r;
}

DWORD CRecorder::RecoverTrack(int nSlot, BYTE bValue, int nListFlag)
{
    if (!m_bSelected || !ValidSlot(nSlot))
        return kNoRecorder;
    CWaitCursor wait;
    SRB_ExecSCSICmd srb{};
    const DWORD r = CDR_RecoverTrack(&srb, &m_selected[nSlot], bValue, nullptr);
    Conclude(r, srb, m_selected[nSlot].driverType, nListFlag);
    return r;
}

DWORD CRecorder::DiscRead(int nSlot, DWORD dwBlock, void* pBuffer, WORD* pBlocks, WORD wBlockSize, int nListFlag)
{
    if (!m_bSelected || !ValidSlot(nSlot))
        return kNoRecorder;
    SRB_ExecSCSICmd srb{};
    const DWORD r = CDR_DiscRead(&srb, &m_selected[nSlot], dwBlock, pBuffer, pBlocks, wBlockSize, nullptr);
    Conclude(r, srb, m_selected[nSlot].driverType, nListFlag);
    return r;
}

DWORD CRecorder::FirstWritableAddr(int nSlot, BYTE bTrack, DWORD dwA, BYTE bB, DWORD dwC, DWORD* pAddress)
{
    if (!m_bSelected || !ValidSlot(nSlot))
        return kNoRecorder;
    SRB_ExecSCSICmd srb{};
    RECORDER_INFO* rec = &m_selected[nSlot];
    const DWORD r = CDR_FirstWritableAddr(&srb, rec, bTrack, dwA, bB, dwC, pAddress);
    // Without a driver library the dispatch has already said why it failed.
    if (GetDriverFamily(rec->driverType) != FAMILY_NONE)
        Conclude(r, srb, rec->driverType, 0);
    return r;
}

// Sends the command in bursts of up to six tries, because a drive reports a pending condition such
// as a reset or a disc change once before it answers normally. Only "medium changed" (0x28) starts
// another burst; other failures end after six tries.
DWORD CRecorder::TestUnitReady(int nSlot, DWORD* pReady, int nReportFlag)
{
    if (!m_bSelected || !ValidSlot(nSlot))
        return kNoRecorder;
    RECORDER_INFO* rec = &m_selected[nSlot];
    SRB_ExecSCSICmd srb{};
    DWORD r = 1;
    // The difference of two tick counts is unsigned, so the limit still works when the counter
    // wraps. It is checked between bursts, not inside one.
    const DWORD start = GetTickCount();
    for (;;) {
        for (int i = 0; i < 6; ++i) {
            r = CDR_TestUnitReady(&srb, rec, pReady);
            if (r == 1)
                break;
        }
        // "Medium changed" passes once the drive has settled; a drive that never settles ends
        // the wait with that answer.
        if (r == 1 || srb.SenseArea[12] != 0x28 || GetTickCount() - start >= kMediumChangeRetryMs)
            break;
    }
    // The report is made for success as well as for failure.
    if (nReportFlag)
        ReportStatus(r, static_cast<WORD>((srb.SenseArea[2] << 8) | srb.SenseArea[12]));
    return r;
}

// ---------------------------------------------------------------------------------------------
// Operations on every usable selected recorder

DWORD CRecorder::TrackOpen(BYTE bTrack, WORD wOpenMode, WORD wDataForm, BYTE bSpeed, BYTE bDiscFormat,
                           BYTE bWriteMethod, int nListFlag)
{
    // Opening a track may ask the user for a recorder. The write and close operations below return
    // kNoRecorder without a dialog, so that none appears in the middle of a recording.
    if (!WaitForRecorder())
        return kNoRecorder;
    // All recorders of the loop share this block, so the sense data that Conclude reads belongs to
    // the command sent last.
    SRB_ExecSCSICmd srb{};
    RECORDER_INFO* last = nullptr;
    const DWORD r = ForEachSelected(FALSE, TRUE, &last, [&](RECORDER_INFO* rec) {
        return CDR_TrackOpen(&srb, rec, bTrack, wOpenMode, wDataForm, bSpeed, bDiscFormat, bWriteMethod);
    });
    // With no recorder recorded in last, the driver type is given as 0.
    Conclude(r, srb, last ? last->driverType : 0, nListFlag);
    return r;
}

DWORD CRecorder::TrackWrite(BYTE bTrack, void* pBuffer, WORD wBlocks, WORD wBlockSize, int nListFlag,
                            PFN_WRITE_COMPLETE pfnComplete)
{
    if (!m_bSelected)
        return kNoRecorder;
    // Stored before the first command goes out, since a completion can run before the sending call
    // has returned. Storing null also keeps an earlier caller's function from being called.
    g_pfnWriteComplete.store(pfnComplete);
    RECORDER_INFO* last = nullptr;
    // With a completion the writes are only started here: pBuffer has to stay valid and unchanged
    // until they complete, and the result says no more than that they were accepted.
    const DWORD r = ForEachSelected(FALSE, !pfnComplete, &last, [&](RECORDER_INFO* rec) {
        return CDR_TrackWrite(rec, bTrack, pBuffer, wBlocks, wBlockSize, PostFor(pfnComplete));
    });
    ConcludeOwn(r, last, nListFlag, pfnComplete);
    return r;
}

DWORD CRecorder::TrackClose(DWORD dwValue, BOOL bForce, int nListFlag)
{
    if (!m_bSelected)
        return kNoRecorder;
    RECORDER_INFO* last = nullptr;
    const DWORD r =
        ForEachSelected(bForce, TRUE, &last, [&](RECORDER_INFO* rec) { return CDR_TrackClose(rec, dwValue); });
    ConcludeOwn(r, last, nListFlag, nullptr);
    return r;
}

DWORD CRecorder::ModeSelectBlockSizeSpeed(WORD wBlockSize, BYTE bSpeed, BYTE bTestWrite)
{
    if (!m_bSelected)
        return kNoRecorder;
    SRB_ExecSCSICmd srb{};
    RECORDER_INFO* last = nullptr;
    const DWORD r = ForEachSelected(FALSE, TRUE, &last, [&](RECORDER_INFO* rec) {
        return CDR_ModeSelectBlockSizeSpeed(&srb, rec, wBlockSize, bSpeed, bTestWrite);
    });
    Conclude(r, srb, last ? last->driverType : 0, 0);
    return r;
}

DWORD CRecorder::Fixation(BYTE bImmediate, BYTE bFlag, BYTE bType, int nListFlag)
{
    if (!m_bSelected)
        return kNoRecorder;
    RECORDER_INFO* last = nullptr;
    // Each recorder gets its own retry period, counted from its first answer. The pauses block the
    // calling thread, so several busy drives can add up their waits.
    const DWORD r = ForEachSelected(FALSE, TRUE, &last, [&](RECORDER_INFO* rec) {
        DWORD result = CDR_Fixation(rec, bImmediate, bFlag, bType, nullptr);
        const DWORD start = GetTickCount();
        while (FixationAskedAgain(*rec, result) && GetTickCount() - start < kFixationRetryMs) {
            Sleep(kFixationRetryPauseMs);
            // The caller's bFlag goes with the first command only; repeats pass 0.
            result = CDR_Fixation(rec, bImmediate, 0, bType, nullptr);
        }
        return result;
    });
    ConcludeOwn(r, last, nListFlag, nullptr);
    return r;
}

DWORD CRecorder::DiscAtOnceStart(WORD wWriteMode, WORD wDataForm, BYTE bSpeed, BYTE bDiscFormat,
                                 const void* pCueSheet, DWORD dwCueLength, BYTE bSonyFlag, int nListFlag,
                                 PFN_WRITE_COMPLETE pfnComplete)
{
    if (!m_bSelected || m_nSelected < 1)
        return kNoRecorder;
    // Same order as in TrackWrite: the completion is in place before anything is sent.
    g_pfnWriteComplete.store(pfnComplete);
    RECORDER_INFO* last = nullptr;
    const DWORD r = ForEachSelected(FALSE, FALSE, &last, [&](RECORDER_INFO* rec) {
        return CDR_DiscAtOnceStart(rec, wWriteMode, wDataForm, bSpeed, bDiscFormat, pCueSheet, dwCueLength,
                                   bSonyFlag, PostFor(pfnComplete));
    });
    ConcludeOwn(r, last, nListFlag, pfnComplete);
    return r;
}

DWORD CRecorder::DiscAtOnceWritePregap(WORD wBlocks, WORD wBlockSize, void* pBuffer, DWORD dwBufferBytes,
                                       int nListFlag, PFN_WRITE_COMPLETE pfnComplete)
{
    if (!m_bSelected || m_nSelected < 1)
        return kNoRecorder;
    g_pfnWriteComplete.store(pfnComplete);
    // The pre-gap is silence, so each chunk can be sent from the same zeroed buffer.
    if (pBuffer)
        std::memset(pBuffer, 0, dwBufferBytes);
    // Only the Yamaha drives take the pre-gap from the host.
    for (int i = 0; i < m_nSelected && i < kMaxSelected; ++i)
        if (GetDriverFamily(m_selected[i].driverType) != FAMILY_YAMAHA)
            return 1;
    // Whole blocks that fit the buffer: 37632 bytes at 2352 give 16, so a pre-gap of 150 blocks
    // goes out as nine chunks of 16 and one of 6.
    const DWORD perChunk = wBlockSize ? dwBufferBytes / wBlockSize : 0;
    // Guards the loop below: with chunks of no blocks, written would not advance and the loop
    // would not end.
    if (perChunk == 0)
        return 1;
    DWORD r = 1;
    for (DWORD written = 0; written < wBlocks;) {
        const DWORD left = wBlocks - written;
        const WORD n = static_cast<WORD>(left < perChunk ? left : perChunk);
        // Each chunk goes to all usable recorders before the next one starts, which keeps them at
        // the same position.
        for (int i = 0; i < m_nSelected && i < kMaxSelected; ++i) {
            RECORDER_INFO* rec = &m_selected[i];
            if (RecorderFailed(*rec))
                continue;
            r = CDR_DiscAtOnceWrite(rec, pBuffer, n, wBlockSize, PostFor(pfnComplete));
            if (LOWORD(r) != 1)
                break;
        }
        // A refused block ends the pre-gap: the blocks after it would land in the wrong place.
        if (LOWORD(r) != 1)
            break;
        written += n;
    }
    ConcludeOwn(r, &m_selected[0], nListFlag, pfnComplete);
    return r;
}

DWORD CRecorder::DiscAtOnceWrite(void* pBuffer, WORD wBlocks, WORD wBlockSize, int nListFlag,
                                 PFN_WRITE_COMPLETE pfnComplete)
{
    if (!m_bSelected || m_nSelected < 1)
        return kNoRecorder;
    g_pfnWriteComplete.store(pfnComplete);
    RECORDER_INFO* last = nullptr;
    const DWORD r = ForEachSelected(FALSE, FALSE, &last, [&](RECORDER_INFO* rec) {
        return CDR_DiscAtOnceWrite(rec, pBuffer, wBlocks, wBlockSize, PostFor(pfnComplete));
    });
    ConcludeOwn(r, last, nListFlag, pfnComplete);
    return r;
}

DWORD CRecorder::DiscAtOnceFinish(BOOL bForce, int nListFlag, PFN_WRITE_COMPLETE pfnComplete)
{
    // The disc-at-once operations also require a positive count, as their work is done slot by
    // slot.
    if (!m_bSelected || m_nSelected < 1)
        return kNoRecorder;
    g_pfnWriteComplete.store(pfnComplete);
    RECORDER_INFO* last = nullptr;
    const DWORD r = ForEachSelected(bForce, FALSE, &last,
                                    [&](RECORDER_INFO* rec) { return CDR_DiscAtOnceFinish(rec, PostFor(pfnComplete)); });
    ConcludeOwn(r, last, nListFlag, pfnComplete);
    return r;
}

DWORD CRecorder::DiscAtOnceDiscontinue(int nListFlag, PFN_WRITE_COMPLETE pfnComplete)
{
    if (!m_bSelected || m_nSelected < 1)
        return kNoRecorder;
    g_pfnWriteComplete.store(pfnComplete);
    RECORDER_INFO* last = nullptr;
    const DWORD r = ForEachSelected(FALSE, FALSE, &last, [&](RECORDER_INFO* rec) {
        return CDR_DiscAtOnceDiscontinue(rec, PostFor(pfnComplete));
    });
    ConcludeOwn(r, last, nListFlag, pfnComplete);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Disc information

DWORD CRecorder::GetDiscSummary(const DISC_INFO* pInfo)
{
    // Builds a short value for comparing discs: two header bytes in the high word and the sum of
    // the track lengths, modulo 65536, in the low word. Header bytes 1 and 12 with lengths 40000
    // and 30000 give 0x010C and 70000 - 65536 = 4464, together 0x010C1170. Different discs can
    // share a value, and 0 is returned for a null record.
    if (!pInfo)
        return 0;
    WORD sum = 0;
    // The tag tells which of the two layouts the memory holds; the header offsets and the track
    // array differ between them.
    if (pInfo->bLayoutTag == 1) {
        const auto* si = reinterpret_cast<const SONY_DISC_INFO*>(pInfo);
        const BYTE* raw = reinterpret_cast<const BYTE*>(pInfo);
        // Limits the count read from the record to 100 tracks.
        const int n = raw[17] < 100 ? raw[17] : 100;
        for (int i = 0; i < n; ++i)
            sum = static_cast<WORD>(sum + static_cast<WORD>(si->tracks[i].dwLength));
        return (static_cast<DWORD>((raw[4] << 8) | raw[15]) << 16) | sum;
    }
    const BYTE* raw = reinterpret_cast<const BYTE*>(pInfo);
    const int n = raw[7] < 100 ? raw[7] : 100;
    for (int i = 0; i < n; ++i)
        sum = static_cast<WORD>(sum + static_cast<WORD>(pInfo->tracks[i].dwLength));
    // Widened to DWORD before the shift, so that a high first byte doesn't run into the sign bit
    // of an int.
    return (static_cast<DWORD>((raw[1] << 8) | raw[3]) << 16) | sum;
}

BOOL CRecorder::CanSimulate(int) const
{
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Posted-write completion

void CRecorder::OnSrbComplete(void* pSrb)
{
    // ASPI hands over nothing but the request block, so the recorder object is looked up and the
    // slot is found by the block's adapter, target and unit.
    auto* srb = static_cast<SRB_ExecSCSICmd*>(pSrb);
    CRecorder* self = GetRecorderObject();
    int failed = 0;
    if (self && srb) {
        const BYTE status = AspiGetStatus(srb);
        for (int i = 0; i < self->m_nSelected && i < kMaxSelected; ++i) {
            RECORDER_INFO& rec = self->m_selected[i];
            if (rec.adapter != srb->SRB_HaId || rec.target != srb->SRB_Target || rec.lun != srb->SRB_Lun)
                continue;
            // Anything but a clean completion is a failure: an abort or an adapter error
            // loses the data as surely as a check condition.
            if (status == SS_COMP)
                continue;
            // The mark is what AllFailed and the pre-gap loop test, so later chunks pass this
            // recorder by. The failure goes to the list and not to a message box, as this is no
            // place to wait for the user.
            SetRecorderFailed(rec, 1);
            failed = 1;
            self->AddError(rec.driverType, status, srb->SenseArea[2] & 0x0F, srb->SenseArea[12], rec.srb.CDBByte,
                           rec.srb.SRB_CDBLen);
        }
    }
    // Called for success too, with 0, and even when no recorder object or no matching slot was
    // found, so that a caller waiting for the end of the command is released.
    if (PFN_WRITE_COMPLETE fn = g_pfnWriteComplete.load())
        fn(failed);
}
