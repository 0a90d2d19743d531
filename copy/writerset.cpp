/*
 * Finds the CD recorders on the SCSI bus, keeps the chosen ones as a set, and runs each recording
 * step on the whole set at once. A scan fills a list of detected writers, and selection copies
 * entries of it into the set's own array. Synchronous rounds call a driver for one writer after
 * another, while posted rounds send to all and wait for completions that arrive through
 * OnSrbComplete. Per-writer flags (pending, failed, lost) link the host to those completions, so
 * the order in which they are stored matters. A failed writer drops out of later rounds and the
 * others go on.
 */
#include "copy/writerset.h"

#include "copy/copyerrors.h"
#include "copy/inquiry.h"
#include "drives/scsi/scavorn.h"
#include "platform/classlib/gui/gui.h"
#include "platform/win32/scsienum.h"
#include "platform/win32/wintime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <strings.h>
#include <thread>
#include <vector>

IMPLEMENT_DYNCREATE(CRecorder, CObject)

namespace {

// 63488 is 31 blocks of 2048 bytes, 63504 is 27 blocks of 2352 bytes; 0: the speed is not offered.
const WRITER_MODEL kModels[] = {
    {"Sony CDU920S", "SONY", "CD-R   CDU920S", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Sony CDU924S", "SONY", "CD-R   CDU924S", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Yamaha CDR100", "YAMAHA", "CDR100", 2, {63488, 63488, 63488, 0}, {63504, 63504, 63504, 0}},
    {"Yamaha CDR102", "YAMAHA", "CDR102", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Philips CDD521", "IMS", "CDD521", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Philips CDD522", "IMS", "CDD522", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Philips CDD2000", "IMS", "CDD2000", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Philips CDD2000", "PHILIPS", "CDD2000", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"HP SureStore CD-Writer", "HP", "C4324/C4325", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Ricoh RO-1420C", "RICOH", "RO-1420C", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Acer CR-1420C", "ACER", "CR-1420C", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"", "", "", 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

// A drive that keeps answering "medium changed" does not hold the readiness test for ever.
constexpr int kReadySeries = 3;
// The Yamaha drives answer "writing lead-in" to the first disc-at-once writes; the write goes
// again, for a while and a number of times only.
constexpr int kLeadInResends = 1000;
// Works together with kLeadInResends: whichever limit is reached first turns the next lead-in
// answer into an ordinary failure. 180000 ms is three minutes.
constexpr DWORD kLeadInWaitMs = 180000;
// How long an aborted request may take to come back.
constexpr DWORD kAbortWaitMs = 10000;
// How long a drive may take to write its table of contents after an immediate fixation.
constexpr DWORD kFixationWaitMs = 15u * 60u * 1000u;

// The flags are plain ints so that WRITER_INFO can be copied as a whole; atomic_ref gives them
// ordering where host and completion meet. Acquire here pairs with release in Store: a host that
// sees bPending at 0 also sees the bFailed and the error entry written before it.
int Load(const int& v) { return std::atomic_ref<int>(const_cast<int&>(v)).load(std::memory_order_acquire); }
void Store(int& v, int x) { std::atomic_ref<int>(v).store(x, std::memory_order_release); }

// The writer sets whose writers' request blocks a completion may name.
std::mutex g_setsLock;
// The caller must hold g_setsLock for as long as it uses the returned vector, not merely while
// fetching it.
std::vector<CRecorder*>& Sets()
{
    // A function-local static is built on first use, so a CRecorder constructed during static
    // initialisation still finds a valid vector.
    static std::vector<CRecorder*> sets;
    return sets;
}

bool Contains(const char* s, const char* part) { return std::strstr(s, part) != nullptr; }

bool SameText(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Whether the last command on a writer's block went out posted to the set's routine, so that a
// completion is still to come (or has come).
bool PostedOnBlock(const WRITER_INFO& w)
{
    return (w.srb.SRB_Flags & SRB_POSTING) && w.srb.SRB_PostProc == reinterpret_cast<void*>(&CRecorder::OnSrbComplete);
}

// Maps a speed factor to a column of the buffer sizes in kModels. Speed 4 gives column 2, which is
// 63488 for the Yamaha CDR100 but 0 for the CDR102; a speed outside 1, 2, 4 and 6 takes the
// double-speed column.
int SpeedColumn(int speed)
{
    switch (speed) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 6: return 3;
    default: return 1;
    }
}

// Milliseconds since start. When the tick count has gone backwards, as it does when its 32 bits
// wrap, start is moved to the present and the measurement begins again at 0, so a wait may last
// longer but does not end early because of the wrap.
DWORD Elapsed(DWORD& start)
{
    const DWORD now = GetTickCount();
    if (now < start)
        start = now;
    return now - start;
}

} // namespace

// The table has no separate count: readers stop at the row whose name is empty, so new models go
// before that row.
const WRITER_MODEL* WriterModelTable()
{
    return kModels;
}

CRecorder::CRecorder(CWnd* pParent)
    : m_pParent(pParent ? pParent : AfxGetMainWnd()), m_hParent(nullptr), m_dwInitWord(1), m_bReady(0), m_nCount(0),
      m_nFailed(0), m_writers{}, m_detected(10), m_errors(10), m_bQuiet(1), m_configured{}, m_nConfigured(0),
      m_bSubcodeMode(false), m_bBusy(0), m_pfnRoutine(nullptr)
{
    // A null pParent has already been replaced by the main window, and there may be none of those
    // either, for instance in a program without a GUI; the handle then stays null.
    m_hParent = m_pParent ? m_pParent->GetSafeHwnd() : nullptr;
    // The set is empty here, so no driver's initialisation is issued yet.
    CDR_INIT_INFO init{m_hParent, m_dwInitWord};
    for (int i = 0; i < m_nCount; ++i)
        DrvDLLInit(m_writers[i], &init);
    m_bQuiet = 0;
    std::lock_guard<std::mutex> l(g_setsLock);
    // Registration comes last, when the members are set up, because from here on a completion on
    // another thread may walk this set.
    Sets().push_back(this);
}

CRecorder::~CRecorder()
{
    {
        // OnSrbComplete holds the same lock while it works on a set, so this waits for a
        // completion in progress, and later ones no longer find the set. The request blocks live
        // inside the object, so no request may still be outstanding when it is destroyed.
        std::lock_guard<std::mutex> l(g_setsLock);
        auto& s = Sets();
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    FreeDetected();
    ClearErrors();
}

// ---------------------------------------------------------------------------------------------
// Scan and selection

int CRecorder::GetDriverType(const WRITER_INFO* w, const char* product)
{
    // 0 means no known driver. Knowing the type is not enough to be offered: a RO1060C gives 9
    // here, but kModels has no row for it, so the scan drops the drive.
    int type = 0;
    if (Contains(w->szVendor, "IMS") || Contains(w->szVendor, "PHILIPS")) {
        if (Contains(product, "CDD521"))
            type = 5;
        else if (Contains(product, "CDD522"))
            type = 6;
        else if (Contains(product, "CDD2000"))
            type = 7;
    }
    // The spaces inside the product text are part of the match, since it is compared with the
    // inquiry field as the drive sends it.
    if (Contains(w->szVendor, "SONY")) {
        if (Contains(product, "CD-R   CDU920S"))
            type = 1;
        if (Contains(product, "CD-R   CDU924S"))
            type = 2;
    }
    if (Contains(w->szVendor, "RICOH")) {
        if (Contains(product, "RO1060C"))
            type = 9;
        if (Contains(product, "RO-1420C"))
            type = 10;
    }
    if (Contains(w->szVendor, "ACER") && Contains(product, "CR-1420C"))
        type = 10;
    if (Contains(w->szVendor, "YAMAHA")) {
        if (Contains(product, "CDR100"))
            type = 3;
        if (Contains(product, "CDR102"))
            type = 4;
    }
    if (Contains(w->szVendor, "HP") && Contains(product, "C4324/C4325"))
        return 8;
    return type;
}

CPtrList* CRecorder::ScanWriters(int force)
{
    CWaitCursor wait;
    // The second byte of the support information is the manager's status. It is checked before the
    // kept list is considered, so a list from an earlier scan is not handed out while the manager
    // is unusable, though it is not freed either.
    const DWORD support = SCSIMgr_GetASPI32SupportInfo();
    if (((support >> 8) & 0xFF) != SS_COMP) {
        if (!m_bQuiet)
            ShowAspiError(static_cast<WORD>((support >> 8) & 0xFF));
        return nullptr;
    }
    if (!force && !m_detected.IsEmpty())
        return &m_detected;
    // The list owns its entries, so a new scan invalidates each pointer taken from the previous
    // one. Writers already in the set are copies and are not affected.
    FreeDetected();
    static const char* const kType5Products[] = {"CD-R   CDU920S", "CD-R   CDU924S", "RO-1420C", "CR-1420C",
                                                 "CDD2000", "C4324/C4325"};
    bool outOfMemory = false;
    InquireTargets([&](BYTE ha, BYTE target, const BYTE* inq) {
        // The low five bits of the first inquiry byte are the device type; the upper three are the
        // qualifier and must not take part in the comparison.
        const BYTE type = inq[0] & 0x1F;
        // 28 bytes from offset 16 cover the product, revision and the first vendor-specific bytes;
        // the 29th stays zero to end the string for strstr.
        char products[29] = {};
        std::memcpy(products, inq + 16, 28);
        // A write-once device is a candidate whatever its name. Recorders that announce themselves
        // as a CD-ROM drive are taken by product name, which keeps plain readers out. Both kinds
        // must still match a row of kModels below.
        bool take = type == DTYPE_WORM;
        if (type == DTYPE_CDROM)
            for (const char* p : kType5Products)
                take = take || Contains(products, p);
        if (!take)
            return true;
        auto* w = new (std::nothrow) WRITER_INFO{};
        if (!w) {
            outOfMemory = true;
            return false;
        }
        w->bAdapter = ha;
        w->bTarget = target;
        w->bLun = 0;
        CopyInquiryField(w->szVendor, sizeof w->szVendor, inq + 8, 8);
        CopyInquiryField(w->szProduct, sizeof w->szProduct, inq + 16, 16);
        CopyInquiryField(w->szRevision, sizeof w->szRevision, inq + 32, 4);
        CopyInquiryField(w->szVendorSpecific, sizeof w->szVendorSpecific, inq + 36, 8);
        const WRITER_MODEL* row = nullptr;
        for (int i = 0; i < 100 && kModels[i].szName[0]; ++i) {
            // The vendor must match in full apart from case, while the product needs to contain
            // the row's text. The first matching row wins, so a row whose product text is part of
            // another's would have to come after it.
            if (SameText(kModels[i].szVendor, w->szVendor) && Contains(w->szProduct, kModels[i].szProduct)) {
                row = &kModels[i];
                break;
            }
        }
        if (!row) {
            delete w;
            return true;
        }
        std::snprintf(w->szModelName, sizeof w->szModelName, "%s", row->szName);
        w->nDriverType = GetDriverType(w, w->szProduct);
        w->nSpeed = static_cast<int>(row->dwDefaultSpeed);
        w->dwReadBufferSize = row->dwReadBuffer[SpeedColumn(w->nSpeed)];
        w->dwWriteBufferSize = row->dwWriteBuffer[SpeedColumn(w->nSpeed)];
        m_detected.AddTail(w);
        return true;
    });
    // The entries found before memory ran out stay in m_detected, so a later call without force
    // returns that shorter list.
    if (outOfMemory) {
        if (!m_bQuiet)
            AfxMessageBox("Out of memory.", MB_OK | MB_ICONHAND);
        return nullptr;
    }
    return &m_detected;
}

void CRecorder::FreeDetected()
{
    for (POSITION p = m_detected.GetHeadPosition(); p;)
        delete static_cast<WRITER_INFO*>(m_detected.GetNext(p));
    m_detected.RemoveAll();
}

void CRecorder::SetConfiguredWriters(const WRITER_SETTING* entries, int count)
{
    // Entries beyond MAX_WRITERS are dropped, and a negative count leaves no configured writers.
    m_nConfigured = std::clamp(count, 0, MAX_WRITERS);
    for (int i = 0; i < m_nConfigured; ++i)
        m_configured[i] = entries[i];
}

// Adds the detected writers that match a configured entry in use, or the first detected one when
// none matches. The order is that of the scan: with targets 1, 3, 4 and 5 found and entries for 5
// and 3 in use, the set becomes 3, 5. Writers already in the set are kept, and AddWriter refuses
// them a second time. Returns 0 when the scan finds nothing.
int CRecorder::SelectWriters()
{
    CWaitCursor wait;
    m_bReady = 0;
    if (m_detected.IsEmpty())
        ScanWriters(1);
    if (m_detected.IsEmpty())
        return 0;
    for (POSITION p = m_detected.GetHeadPosition(); p;) {
        auto* w = static_cast<WRITER_INFO*>(m_detected.GetNext(p));
        for (int i = 0; i < m_nConfigured; ++i) {
            const WRITER_SETTING& s = m_configured[i];
            if (s.bInUse && s.bAdapter == w->bAdapter && s.bTarget == w->bTarget && s.bLun == w->bLun) {
                AddWriter(w);
                m_bReady = 1;
            }
        }
    }
    if (!m_bReady) {
        AddWriter(static_cast<WRITER_INFO*>(m_detected.GetHead()));
        m_bReady = 1;
    }
    return m_bReady;
}

// Copies the writer into the set and returns the new count, or -1 for an address already present
// or a full set. The source may be freed afterwards.
int CRecorder::AddWriter(const WRITER_INFO* writer)
{
    for (int i = 0; i < m_nCount; ++i)
        if (m_writers[i].bAdapter == writer->bAdapter && m_writers[i].bTarget == writer->bTarget &&
            m_writers[i].bLun == writer->bLun)
            return -1;
    if (m_nCount >= MAX_WRITERS)
        return -1;
    m_writers[m_nCount] = *writer;
    // The copy may come from a writer that was in use; a pending or lost state belongs to the
    // request block of the source, not to this new one.
    m_writers[m_nCount].bPending = 0;
    m_writers[m_nCount].bLost = 0;
    return ++m_nCount;
}

// Closes the gap by copying the later writers down, request blocks included. Completions are
// matched by the address of the block, so this must not run while a posted round is out, and
// indexes held by the caller shift.
int CRecorder::RemoveWriter(BYTE adapter, BYTE target, BYTE lun)
{
    for (int i = 0; i < m_nCount; ++i) {
        if (m_writers[i].bAdapter == adapter && m_writers[i].bTarget == target && m_writers[i].bLun == lun) {
            for (int j = i; j + 1 < m_nCount; ++j)
                m_writers[j] = m_writers[j + 1];
            return --m_nCount;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Failed writers and errors

void CRecorder::SetFailedAll(int value)
{
    for (int i = 0; i < m_nCount; ++i) {
        // A writer whose request the manager never gave back stays out.
        Store(m_writers[i].bFailed, value || m_writers[i].bLost ? 1 : 0);
    }
    m_nFailed = value ? m_nCount : CountFailed();
}

void CRecorder::SetSpeedAll(int speed)
{
    for (int i = 0; i < m_nCount; ++i)
        m_writers[i].nSpeed = speed;
}

// The index is not checked here; it must lie in 0 to m_nCount - 1.
bool CRecorder::IsFailed(int index) const
{
    return Load(m_writers[index].bFailed) != 0;
}

// An empty set answers 1, since no writer is found that still works.
int CRecorder::AllFailed()
{
    for (int i = 0; i < m_nCount; ++i)
        if (!IsFailed(i))
            return 0;
    return 1;
}

// Counts afresh from the flags and refreshes m_nFailed, which completions do not update
// themselves.
int CRecorder::CountFailed()
{
    int n = 0;
    for (int i = 0; i < m_nCount; ++i)
        n += IsFailed(i) ? 1 : 0;
    m_nFailed = n;
    return n;
}

// The list owns the new entry, and the returned pointer is valid until ClearErrors. With no memory
// the entry is lost and null returned; callers set the failed flag on their own, so the writer is
// still out. bCdbLength keeps the length as given even when fewer bytes fit.
WRITER_ERROR* CRecorder::AddError(int type, int status, BYTE adapter, BYTE target, BYTE lun, BYTE senseKey, BYTE asc,
                                  const BYTE* cdb, BYTE cdbLength)
{
    auto* e = new (std::nothrow) WRITER_ERROR{};
    if (!e)
        return nullptr;
    e->nDriverType = type;
    e->nStatus = status;
    e->bAdapter = adapter;
    e->bTarget = target;
    e->bLun = lun;
    e->bSenseKey = senseKey;
    e->bAsc = asc;
    e->bCdbLength = cdbLength;
    if (cdb)
        std::memcpy(e->cdb, cdb, std::min<size_t>(cdbLength, sizeof e->cdb));
    std::lock_guard<std::mutex> l(m_errorLock);
    m_errors.AddTail(e);
    return e;
}

void CRecorder::ClearErrors()
{
    std::lock_guard<std::mutex> l(m_errorLock);
    for (POSITION p = m_errors.GetHeadPosition(); p;)
        delete static_cast<WRITER_ERROR*>(m_errors.GetNext(p));
    m_errors.RemoveAll();
}

// Returns copies made under the lock, because completions may append entries from another thread
// while the caller looks at them.
std::vector<WRITER_ERROR> CRecorder::Errors() const
{
    std::lock_guard<std::mutex> l(m_errorLock);
    std::vector<WRITER_ERROR> out;
    for (POSITION p = m_errors.GetHeadPosition(); p;)
        out.push_back(*static_cast<const WRITER_ERROR*>(m_errors.GetNext(p)));
    return out;
}

// Sense bytes 2 and 12 are the key and the additional code of fixed-format sense data. A fault of
// 3/0C on a write is stored as key 3, code 0x0C, together with the command block that met it.
void CRecorder::Record(const WRITER_INFO& w, int status, const SRB_ExecSCSICmd* srb)
{
    AddError(w.nDriverType, status, w.bAdapter, w.bTarget, w.bLun, srb->SenseArea[2] & 0x0F, srb->SenseArea[12],
             srb->CDBByte, srb->SRB_CDBLen);
}

// Takes the writer out of the following rounds, then either stores the error for later (reportFlag
// set) or reports it at once. For the report, key and code are packed into one word: key 3 with
// code 0x0C becomes 0x030C.
void CRecorder::Fail(WRITER_INFO& w, DWORD status, const SRB_ExecSCSICmd* srb, int reportFlag)
{
    Store(w.bFailed, 1);
    if (reportFlag)
        Record(w, static_cast<int>(status & 0xFFFF), srb);
    else
        ReportStatus(w.nDriverType, static_cast<WORD>(status & 0xFFFF),
                     static_cast<WORD>(((srb->SenseArea[2] & 0x0F) << 8) | srb->SenseArea[12]));
}

// ---------------------------------------------------------------------------------------------
// Per-writer operations

bool CRecorder::WaitUntilReady()
{
    // Each IDRETRY leads to another selection, which scans again if no writer has been detected
    // yet. Without a prompt installed the answer is false straight away.
    while (!m_bReady) {
        if (!m_noWriterPrompt || m_noWriterPrompt() != IDRETRY)
            return false;
        SelectWriters();
    }
    return true;
}

DWORD CRecorder::EjectWriter(int index)
{
    if (!WaitUntilReady())
        return COPY_SET_NOT_READY;
    if (index < 0 || index >= m_nCount)
        return 1;
    const WRITER_INFO& w = m_writers[index];
    // A lost writer's request is still with the manager, so the drive is left alone; the answer 1
    // lets EjectAll carry on as if nothing were wanted.
    if (w.bLost)
        return 1;
    SRB_ExecSCSICmd srb{};
    // The tray is unlocked first, as a drive told to prevent removal refuses to open. The result
    // is not looked at, since the open itself shows whether it worked.
    DrvUnlockUnit(&srb, w);
    DWORD st = DrvOpenTray(&srb, w);
    if (st != 1)
        st = DrvOpenTray(&srb, w);
    return st;
}

DWORD CRecorder::EjectAll()
{
    if (!WaitUntilReady())
        return COPY_SET_NOT_READY;
    DWORD st = 1;
    // The result is that of the last writer, so an earlier writer's failure does not show in it.
    for (int i = 0; i < m_nCount; ++i)
        st = EjectWriter(i);
    return st;
}

// Sends the test up to six times in a series and starts another series when the last answer was
// code 0x28, so at most 3 x 6 = 18 commands go out. The first status of 1 ends both loops; *ready
// then tells whether the drive is ready, which is a separate matter from the command having
// worked.
DWORD CRecorder::TestWriterReady(int index, DWORD* ready)
{
    if (!m_bReady)
        return COPY_SET_NOT_READY;
    if (index < 0 || index >= m_nCount)
        return COPY_SET_NOT_READY;
    const WRITER_INFO& w = m_writers[index];
    SRB_ExecSCSICmd srb{};
    DWORD st = 0;
    for (int series = 0; series < kReadySeries; ++series) {
        for (int i = 0; i < 6; ++i) {
            // Cleared for each attempt so that the 0x28 test below sees the sense of the last
            // command and not that of an earlier one.
            std::memset(&srb, 0, sizeof srb);
            st = DrvTestUnitReady(&srb, w, ready);
            if (st == 1)
                break;
        }
        if (st == 1 || srb.SenseArea[12] != 0x28)
            break;
    }
    ReportStatus(w.nDriverType, static_cast<WORD>(st & 0xFFFF),
                 static_cast<WORD>(((srb.SenseArea[2] & 0x0F) << 8) | srb.SenseArea[12]));
    return st;
}

DWORD CRecorder::GetWriterDiscInfo(int index, DISC_INFO* info, int report)
{
    CWaitCursor wait;
    if (!WaitUntilReady())
        return COPY_SET_NOT_READY;
    if (index < 0 || index >= m_nCount)
        return COPY_SET_NOT_READY;
    DWORD ready = 0;
    DWORD st = TestWriterReady(index, &ready);
    // A drive that answers but is not ready gives 1 with *info untouched, so a caller that depends
    // on the contents has to preset them.
    if (st != 1 || !ready)
        return st;
    SRB_ExecSCSICmd srb{};
    const WRITER_INFO& w = m_writers[index];
    st = DrvGetDiscInfo(&srb, w, info);
    if (st != 1 && report)
        ReportStatus(w.nDriverType, static_cast<WORD>(st & 0xFFFF),
                     static_cast<WORD>(((srb.SenseArea[2] & 0x0F) << 8) | srb.SenseArea[12]));
    return st;
}

bool CRecorder::DiscIsBlank(const DISC_INFO& info)
{
    // Tag 1 marks the Sony layout, in which the session count includes the one still open: 1 means
    // blank, 2 means one has been written. The other families are judged by their track count.
    if (info.bLayoutTag == 1)
        return reinterpret_cast<const SONY_DISC_INFO&>(info).bSessions - 1 == 0;
    return info.bTracks == 0;
}

// ---------------------------------------------------------------------------------------------
// Synchronous rounds

DWORD CRecorder::SyncRound(bool includeFailed, int reportFlag, const std::function<DWORD(WRITER_INFO&)>& call)
{
    if (!m_bReady)
        return COPY_SET_NOT_READY;
    DWORD last = 1;
    for (int i = 0; i < m_nCount; ++i) {
        WRITER_INFO& w = m_writers[i];
        if (w.bLost || (!includeFailed && IsFailed(i)))
            continue;
        const DWORD st = call(w);
        if (st == kNotAddressed)
            continue;
        last = st;
        if (st != 1)
            Fail(w, st, &w.srb, reportFlag);
    }
    return last;
}

DWORD CRecorder::TrackOpenEach(const std::function<TRACK_OPEN_ARGS(const WRITER_INFO&)>& args, int reportFlag)
{
    return SyncRound(false, reportFlag, [&](WRITER_INFO& w) {
        // A block of the operation's own: the writer's block may still be named by a late
        // completion of the last round.
        SRB_ExecSCSICmd srb{};
        const DWORD st = DrvTrackOpenEx(&srb, w, args(w));
        if (st != 1)
            std::memcpy(&w.srb, &srb, sizeof srb);
        return st;
    });
}

DWORD CRecorder::TrackOpenAll(BYTE track, WORD openMode, WORD dataForm, BYTE speed, BYTE discFormat, WORD blockSize,
                              BYTE flagA, BYTE flagB, BYTE writeMethod, int reportFlag)
{
    const TRACK_OPEN_ARGS a{track, openMode, dataForm, speed, discFormat, blockSize, flagA, flagB, writeMethod};
    return TrackOpenEach([&](const WRITER_INFO&) { return a; }, reportFlag);
}

DWORD CRecorder::TrackCloseAll(int closeArg, int includeFailed, int reportFlag)
{
    return SyncRound(includeFailed != 0, reportFlag, [&](WRITER_INFO& w) {
        // A writer that failed before gets its track closed, but a failure now adds nothing.
        const bool wasFailed = Load(w.bFailed) != 0;
        const DWORD st = DrvTrackClose(w, closeArg);
        return wasFailed ? kNotAddressed : st;
    });
}

// Tests one drive until it is ready, has a real error, or kFixationWaitMs (900000 ms) has passed.
// The last two mark the writer failed and store an error, which is how the caller learns of them.
void CRecorder::PollFixated(int index)
{
    WRITER_INFO& w = m_writers[index];
    DWORD start = GetTickCount();
    SRB_ExecSCSICmd srb{};
    for (unsigned pass = 0;; ++pass) {
        DWORD ready = 0;
        // Sense left from an earlier pass could otherwise make a drive look busy or faulty.
        std::memset(&srb, 0, sizeof srb);
        const DWORD st = DrvTestUnitReady(&srb, w, &ready);
        if (st == 1 && ready)
            return;
        // Still writing the table of contents: "becoming ready" or "operation in progress".
        const bool busy = st == 1 || ((srb.SenseArea[2] & 0x0F) == 2 && srb.SenseArea[12] == 0x04);
        if (!busy || Elapsed(start) > kFixationWaitMs) {
            Store(w.bFailed, 1);
            Record(w, static_cast<int>(st & 0xFFFF), &srb);
            return;
        }
        if (pass > 1000)
            std::this_thread::yield();
    }
}

DWORD CRecorder::FixationAll(int immediate, int flag, int type, int reportFlag)
{
    const DWORD st = SyncRound(false, reportFlag, [&](WRITER_INFO& w) {
        return DrvFixation(w, static_cast<BYTE>(immediate), static_cast<BYTE>(flag), static_cast<BYTE>(type), nullptr);
    });
    // An immediate fixation answers at once; whether the table of contents was written shows
    // when the drive is ready again.
    if (immediate)
        for (int i = 0; i < m_nCount; ++i)
            if (!IsFailed(i) && !m_writers[i].bLost)
                PollFixated(i);
    return st;
}

DWORD CRecorder::ReserveAll(BYTE thirdParty, int deviceId)
{
    return QuietRound([&](SRB_ExecSCSICmd* srb, const WRITER_INFO& w) {
        return DrvReserveUnit(srb, w, thirdParty, static_cast<BYTE>(deviceId));
    });
}

DWORD CRecorder::ReleaseAll(BYTE thirdParty, int deviceId)
{
    return QuietRound([&](SRB_ExecSCSICmd* srb, const WRITER_INFO& w) {
        return DrvReleaseUnit(srb, w, thirdParty, static_cast<BYTE>(deviceId));
    });
}

// Gives each writer a block of its own on the stack, so w.srb keeps the sense of the writer's last
// recorded operation. The result is that of the last writer addressed.
DWORD CRecorder::QuietRound(const std::function<DWORD(SRB_ExecSCSICmd*, const WRITER_INFO&)>& call)
{
    // Failures are neither marked nor reported.
    if (!m_bReady)
        return COPY_SET_NOT_READY;
    DWORD st = 1;
    for (int i = 0; i < m_nCount; ++i) {
        if (IsFailed(i) || m_writers[i].bLost)
            continue;
        SRB_ExecSCSICmd srb{};
        st = call(&srb, m_writers[i]);
    }
    return st;
}

// ---------------------------------------------------------------------------------------------
// Posted rounds

bool CRecorder::AnyPending() const
{
    for (int i = 0; i < m_nCount; ++i)
        if (Load(m_writers[i].bPending))
            return true;
    return false;
}

// Answers 0 when no writer is pending any more and 1 when some still are after limitMs plus a
// grace period of about 200 ms.
int CRecorder::WaitPosted(DWORD limitMs)
{
    DWORD start = GetTickCount();
    for (unsigned pass = 0; AnyPending(); ++pass) {
        if (Elapsed(start) > limitMs) {
            // Completions the manager's thread is about to deliver still count: it gets a moment
            // of real time before the requests are taken back.
            for (int i = 0; i < 200 && AnyPending(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return AnyPending() ? 1 : 0;
        }
        // Spin tight at first so that a quick completion is seen at once, then give the
        // processor to the devices' workers, which do the writing.
        if (pass > 1000)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return 0;
}

// Called by the host for a writer still pending after the wait. It returns with bPending down in
// either case: lowered by Complete when the aborted request comes back, or here when it does not.
void CRecorder::TakeBack(WRITER_INFO& w)
{
    // A request that has finished needs no abort; its completion may simply not have lowered the
    // flag yet, and the loop below waits for that.
    if (AspiGetStatus(&w.srb) == SS_PENDING) {
        SRB_Abort abort{};
        abort.SRB_Cmd = SC_ABORT_SRB;
        abort.SRB_HaId = w.srb.SRB_HaId;
        abort.SRB_ToAbort = &w.srb;
        SCSIMgr_SendASPI32Command(&abort);
    }
    // The aborted request's completion runs the routine, which records the failure.
    DWORD start = GetTickCount();
    for (unsigned pass = 0; Load(w.bPending); ++pass) {
        if (Elapsed(start) > kAbortWaitMs)
            break;
        if (pass > 1000)
            std::this_thread::yield();
    }
    if (Load(w.bPending)) {
        // The manager keeps the request: its block and the buffer it names are not touched
        // again by this set.
        w.bLost = 1;
        Store(w.bFailed, 1);
        Record(w, CDR_STATUS_TIMEOUT, &w.srb);
        // Lowered last, so that the failure is in place first. OnSrbComplete ignores a block whose
        // writer is not pending, so a very late completion changes nothing.
        Store(w.bPending, 0);
    }
}

// Sends one command to each eligible writer without waiting in between, so the drives work in
// parallel. With a routine, or with wait off, it returns while requests may be out, and the caller
// must then keep the buffer and the set unchanged until m_bBusy falls.
DWORD CRecorder::PostedRound(bool includeFailed, bool wait, void (*routine)(int),
                             const std::function<DWORD(WRITER_INFO&)>& send)
{
    if (!m_bReady)
        return COPY_SET_NOT_READY;
    // Stored before the first send, because a fast drive may complete, and Complete read the
    // routine, before the loop is done.
    m_pfnRoutine = routine;
    Store(m_bBusy, 1);
    int posted = 0;
    int lastIndex = -1;
    DWORD lastSync = 1;
    for (int i = 0; i < m_nCount; ++i) {
        WRITER_INFO& w = m_writers[i];
        if (w.bLost || (!includeFailed && IsFailed(i)))
            continue;
        // A writer that had failed earlier is addressed just when includeFailed is set; its new
        // errors are then neither recorded nor marked.
        w.bIgnoreErrors = IsFailed(i) ? 1 : 0;
        // Raised before the send: a completion can arrive before send returns, and OnSrbComplete
        // drops it if the flag is not up.
        Store(w.bPending, 1);
        const DWORD st = send(w);
        if (st == kNotAddressed) {
            Store(w.bPending, 0);
            continue;
        }
        lastIndex = i;
        // Besides the returned status, the block itself is asked, so a driver that posted its
        // command but returned something else is still waited for.
        if (st == SS_PENDING || (PostedOnBlock(w) && AspiGetStatus(&w.srb) == SS_PENDING)) {
            ++posted;
            continue;
        }
        // Finished inside the send, or refused at once: no completion is waited for.
        Store(w.bPending, 0);
        lastSync = st;
        if (st != 1 && !w.bIgnoreErrors) {
            Store(w.bFailed, 1);
            Record(w, static_cast<int>(st & 0xFFFF), &w.srb);
        }
    }
    // Normally the last completion lowers m_bBusy; when each send finished at once there is none
    // left to do it.
    if (!AnyPending())
        Store(m_bBusy, 0);
    if (routine || !wait || posted == 0)
        return lastIndex < 0 ? 1 : lastSync;
    bool timedOut = false;
    if (WaitPosted(kPostedWaitMs)) {
        timedOut = true;
        for (int i = 0; i < m_nCount; ++i)
            if (Load(m_writers[i].bPending))
                TakeBack(m_writers[i]);
    }
    Store(m_bBusy, 0);
    // The time-out answer is kept for a round that leaves no writer working. With writers 3 and 4
    // both hanging the result is kTimedOut; with just one of three hanging the round is judged by
    // its last writer.
    if (timedOut && AllFailed())
        return kTimedOut;
    if (lastIndex < 0)
        return 1;
    if (!IsFailed(lastIndex))
        return 1;
    // The result describes the last writer addressed. If that one was refused by the manager, its
    // block gives SS_NO_DEVICE; a failed writer whose block shows no error status is answered as
    // SS_ERR, so 1 is not returned for it.
    const BYTE status = AspiGetStatus(&m_writers[lastIndex].srb);
    return status > SS_COMP ? status : SS_ERR;
}

// Judges one finished request, called by OnSrbComplete with g_setsLock held. It resends on a
// lead-in answer, otherwise records a failure if there is one, lowers the pending flag and, for
// the last writer, ends the round.
void CRecorder::Complete(int index)
{
    // Once the last pending flag is down the host may start the next round and register its own
    // routine, so this round's routine is taken first.
    const auto routine = m_pfnRoutine;
    WRITER_INFO& w = m_writers[index];
    SRB_ExecSCSICmd* srb = &w.srb;
    const BYTE status = AspiGetStatus(srb);
    const BYTE key = srb->SenseArea[2] & 0x0F;
    const BYTE asc = srb->SenseArea[12];
    bool error = false;
    if (status == SS_COMP) {
    } else if (status == SS_ERR && asc == 0x80 && key == 6 && FamilyOf(w.nDriverType) == DriverFamily::Sony) {
        // The Sony drives report the write complete as a unit attention.
    } else if (status == SS_ERR && asc == 0xB8 && w.bDaoWrite && FamilyOf(w.nDriverType) == DriverFamily::Yamaha &&
               w.nLeadInResends < kLeadInResends) {
        // Still writing the lead-in: the same blocks go again.
        if (w.nLeadInResends++ == 0)
            w.dwLeadInSince = GetTickCount();
        // The first lead-in answer has just set the time, so the difference is 0 and the resend
        // goes out. Unsigned subtraction keeps the result right across a wrap of the tick count.
        if (GetTickCount() - w.dwLeadInSince <= kLeadInWaitMs) {
            const WORD size = m_bSubcodeMode ? 2448 : 2352;
            // The block count is worked back from the finished request: 58800 bytes at 2352 each
            // are 25 blocks. The size must be the one the write was made with, hence the subcode
            // case.
            const WORD blocks = static_cast<WORD>(srb->SRB_BufLen / size);
            void* buffer = srb->SRB_BufPointer;
            const DWORD st = DrvDiscAtOnceWrite(w, buffer, blocks, size, &CRecorder::OnSrbComplete);
            // bPending stays up, so the round goes on waiting for the resent write. Three lead-in
            // answers followed by success thus make four write commands and no failure.
            if (st == SS_PENDING || AspiGetStatus(srb) == SS_PENDING)
                return;
        }
        error = true;
    } else {
        error = true;
    }
    // Both the entry and the failed flag are in place before bPending falls; a host that saw the
    // flag down first could take this writer for a good one.
    if (error && !w.bIgnoreErrors) {
        Record(w, status, srb);
        Store(w.bFailed, 1);
    }
    Store(w.bPending, 0);
    if (!AnyPending()) {
        Store(m_bBusy, 0);
        // The argument speaks for the writer that finished last, not for the whole round. The
        // routine runs with g_setsLock held, so it must not create or destroy a CRecorder, which
        // takes the same lock.
        if (routine)
            routine(error ? 1 : 0);
    }
}

void CRecorder::OnSrbComplete(void* srb)
{
    // A completion names the block of one writer of one set; a stale one (its block already
    // carries a newer request) is left alone.
    std::lock_guard<std::mutex> l(g_setsLock);
    if (AspiGetStatus(srb) == SS_PENDING)
        return;
    for (CRecorder* set : Sets()) {
        for (int i = 0; i < set->m_nCount; ++i) {
            // Matching by address means a block that belongs to no registered set, such as one of
            // a destroyed set, is not touched.
            if (&set->m_writers[i].srb == srb) {
                if (Load(set->m_writers[i].bPending))
                    set->Complete(i);
                return;
            }
        }
    }
}

DWORD CRecorder::DaoRound(bool includeFailed, void (*routine)(int), const std::function<DWORD(WRITER_INFO&)>& send)
{
    // The disc-at-once operations refuse an empty set as well.
    if (!m_bReady || m_nCount == 0)
        return COPY_SET_NOT_READY;
    return PostedRound(includeFailed, true, routine, send);
}

DWORD CRecorder::TrackWriteAll(BYTE track, void* buffer, WORD blocks, WORD blockSize, int flag, void (*routine)(int))
{
    return PostedRound(false, true, routine, [&](WRITER_INFO& w) {
        // Marks the write as track-at-once, so that a lead-in answer counts as a failure in
        // Complete.
        w.bDaoWrite = 0;
        return DrvTrackWrite(w, track, buffer, blocks, blockSize, static_cast<BYTE>(flag), &CRecorder::OnSrbComplete);
    });
}

DWORD CRecorder::DiscAtOnceStartAll(WORD writeMode, WORD dataForm, BYTE speed, BYTE flag, const BYTE* cue,
                                    WORD cueLength, BYTE flag2, void (*routine)(int))
{
    return DaoRound(false, routine, [&](WRITER_INFO& w) {
        w.bDaoWrite = 0;
        return DrvDiscAtOnceStart(w, writeMode, dataForm, speed, flag, cue, cueLength, flag2, &CRecorder::OnSrbComplete);
    });
}

DWORD CRecorder::DiscAtOnceWriteAll(void* buffer, WORD blocks, WORD blockSize, void (*routine)(int))
{
    return DaoRound(false, routine, [&](WRITER_INFO& w) {
        w.bDaoWrite = 1;
        // Each write starts with its full allowance; a count of 0 also makes Complete take a fresh
        // starting time for the time limit.
        w.nLeadInResends = 0;
        return DrvDiscAtOnceWrite(w, buffer, blocks, blockSize, &CRecorder::OnSrbComplete);
    });
}

DWORD CRecorder::DiscAtOnceFinishAll(int includeFailed, void (*routine)(int))
{
    return DaoRound(includeFailed != 0, routine, [&](WRITER_INFO& w) {
        // A writer that failed before is told to finish as well; what it answers adds nothing.
        w.bDaoWrite = 0;
        return DrvDiscAtOnceFinish(w, &CRecorder::OnSrbComplete);
    });
}

// Writes count zero blocks in rounds of as many as the buffer holds, to the writers that to
// accepts, or to the whole set if it is empty. With a 63504-byte buffer and 2352-byte blocks, 150
// blocks go out as five rounds of 27 and one of 15. The buffer is overwritten and must hold at
// least one block.
DWORD CRecorder::WriteZeroBlocks(WORD count, WORD blockSize, void* buffer, DWORD bufferLength, int noWait,
                                 const std::function<bool(const WRITER_INFO&)>& to)
{
    if (!m_bReady || m_nCount == 0)
        return COPY_SET_NOT_READY;
    if (blockSize == 0)
        return 1;
    std::memset(buffer, 0, bufferLength);
    if (count == 0)
        return 1;
    const DWORD perRound = std::max<DWORD>(1, bufferLength / blockSize);
    DWORD st = 1;
    for (DWORD done = 0; done < count;) {
        // Fits a WORD because it cannot exceed what is left of count.
        const WORD n = static_cast<WORD>(std::min<DWORD>(perRound, count - done));
        st = PostedRound(false, noWait == 0, nullptr, [&](WRITER_INFO& w) {
            if (to && !to(w))
                return kNotAddressed;
            w.bDaoWrite = 1;
            w.nLeadInResends = 0;
            return DrvDiscAtOnceWrite(w, buffer, n, blockSize, &CRecorder::OnSrbComplete);
        });
        // One writer's failure does not stop the rounds, as the others still need their blocks;
        // the loop ends early when the round timed out for the whole set or the set is not ready.
        if (st == kTimedOut || st == COPY_SET_NOT_READY)
            return st;
        done += n;
    }
    return st;
}

void CRecorder::WarnZeroBlockWriters(const std::function<bool(const WRITER_INFO&)>& to)
{
    for (int i = 0; i < m_nCount; ++i) {
        const int type = m_writers[i].nDriverType;
        if (to(m_writers[i]) && type != DRIVER_YAMAHA_CDR100 && type != DRIVER_YAMAHA_CDR102 &&
            type != DRIVER_RICOH_RO1420C)
            AfxMessageBox("CDR100/102, 1420C, CDD2000 only!", MB_OK);
    }
}

// ---------------------------------------------------------------------------------------------
// Auto-insert notification of the writers' device entries

int CRecorder::GetAutoInsertAll()
{
    const std::vector<VxScsiEnumEntry> entries = VxScsiEnumList();
    for (int i = 0; i < m_nCount; ++i) {
        const WRITER_INFO& w = m_writers[i];
        for (const auto& e : entries) {
            // An entry without the setting, or with it at 0, is passed over, so the result is the
            // first nonzero value among the writers' entries and 0 when there is none.
            if (e.manufacturer == w.szVendor && e.productId == w.szProduct && e.target == w.bTarget &&
                e.lun == w.bLun && e.autoInsertNotification && *e.autoInsertNotification)
                return *e.autoInsertNotification;
        }
    }
    return 0;
}

DWORD CRecorder::SetAutoInsertAll(BYTE value)
{
    DWORD st = ERROR_SUCCESS;
    const std::vector<VxScsiEnumEntry> entries = VxScsiEnumList();
    for (int i = 0; i < m_nCount; ++i) {
        const WRITER_INFO& w = m_writers[i];
        // Taken by value: the copy is changed and handed back through VxScsiEnumAddDevice, while
        // the list read above stays as it was.
        for (auto e : entries) {
            if (e.manufacturer == w.szVendor && e.productId == w.szProduct && e.target == w.bTarget && e.lun == w.bLun) {
                e.autoInsertNotification = value;
                st = static_cast<DWORD>(VxScsiEnumAddDevice(e));
            }
        }
    }
    // The status of the last entry updated, or ERROR_SUCCESS when no entry matched a writer.
    return st;
}
