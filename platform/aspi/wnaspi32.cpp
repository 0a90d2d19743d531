// The ASPI for Win32 manager over the emulated SCSI bus of platform/devices.
//
// A request without the posting flag runs in the caller's thread and, when it completes at once,
// has its status written before SendASPI32Command returns. A posted request returns SS_PENDING
// and runs on its device's own worker (a thread of the manager) while the caller goes on; its
// status is written when it has run, and the same worker then calls SRB_PostProc once with the
// block's address. Aborted and delayed requests have theirs called from the manager's timer
// thread. The devices of the bus run at once, so the routines of two devices may run at the
// same time; one device runs its commands, and calls their routines, in the order they were
// sent. A request that a fault delays or hangs stays SS_PENDING (posted or not) until its time
// comes, it is aborted, or its device is reset.
#include "platform/aspi/wnaspi32.h"
#include "platform/aspi/aspiemu.h"
#include "platform/devices/bus.h"
#include "platform/devices/clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace {

using vx::dev::BusOutcome;

constexpr DWORD kMaxTransfer = 0x00FFFFFF;
const char kManagerId[] = "ASPI for WIN32";

// Everything that is written into an execute request at its completion.
struct Completion {
    void* srb = nullptr;
    BYTE cmd = SC_EXEC_SCSI_CMD;
    BYTE status = SS_COMP;
    BYTE haStat = 0;
    BYTE targStat = 0;
    BYTE sense[18] = {};
    BYTE senseLen = 0;
    bool setResidual = false;
    DWORD residual = 0;
    bool post = false;        // call the completion routine
    bool statusWritten = false; // only the routine remains to be called
    SRB_POSTPROC proc = nullptr;
    uint64_t seq = 0;
    std::shared_ptr<vx::dev::ScsiDevice> device;
    // Parked requests
    bool never = false;
    uint32_t due = 0;
};

// A posted request handed to its device's worker and not yet run to its end. An abort takes
// it back as long as it has not started.
struct Posted {
    Completion c;
    bool started = false;
    bool withdrawn = false;
};

class Manager {
public:
    static Manager& Get()
    {
        static Manager* m = new Manager; // its thread may still run while statics are destroyed
        return *m;
    }

    DWORD SupportInfo();
    DWORD Send(void* srb);
    size_t Pending();
    bool WaitIdle(unsigned ms);

private:
    BYTE InitStatus(BYTE* count);
    DWORD HaInquiry(SRB_HAInquiry* s);
    DWORD GetDevType(SRB_GDEVBlock* s);
    DWORD Exec(SRB_ExecSCSICmd* s);
    DWORD Abort(SRB_Abort* s);
    DWORD Reset(SRB_BusDeviceReset* s);

    static void TakeOutcome(Completion& c, const SRB_ExecSCSICmd* s, const BusOutcome& o);
    static void WriteStatus(Completion& c);
    static void Deliver(Completion& c);
    DWORD Post(vx::dev::Bus& bus, SRB_ExecSCSICmd* s, Completion c);
    std::function<void()> Ran(const std::shared_ptr<Posted>& p, const BusOutcome& o);
    std::vector<Completion> Withdraw(const std::function<bool(const Posted&)>& which);
    void Queue(Completion c);
    void Park(Completion c);
    void EnsureWorker();
    void Worker();

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Completion> ready_;
    std::list<Completion> parked_;
    std::list<std::shared_ptr<Posted>> posted_;
    bool busy_ = false;
    bool started_ = false;
};

// What a command's outcome makes of the request's status and fields; nothing is written yet.
void Manager::TakeOutcome(Completion& c, const SRB_ExecSCSICmd* s, const BusOutcome& o)
{
    c.seq = o.seq;
    if (o.device)
        c.device = o.device;
    const vx::dev::ScsiReply& rp = o.reply;
    if (o.completion == BusOutcome::Completion::AspiStatus) {
        c.status = o.aspiStatus;
    } else if (rp.hostStatus) {
        c.status = SS_ERR;
        c.haStat = rp.hostStatus;
    } else if (rp.status != STATUS_GOOD) {
        c.status = SS_ERR;
        c.targStat = rp.status;
        if (rp.status == STATUS_CHKCOND) {
            c.senseLen = static_cast<BYTE>(std::min<size_t>(s->SRB_SenseLen, sizeof rp.sense.bytes));
            std::memcpy(c.sense, rp.sense.bytes, c.senseLen);
        }
    } else {
        c.status = SS_COMP;
    }
    if (s->SRB_Flags & SRB_ENABLE_RESIDUAL_COUNT) {
        c.setResidual = true;
        c.residual = s->SRB_BufLen - std::min(s->SRB_BufLen, rp.transferred);
    }
    if (o.completion == BusOutcome::Completion::Never)
        c.never = true;
    else if (o.completion == BusOutcome::Completion::Delayed)
        c.due = vx::dev::TickCount() + o.delayMs;
}

void Manager::WriteStatus(Completion& c)
{
    {
        if (c.cmd == SC_EXEC_SCSI_CMD) {
            auto* s = static_cast<SRB_ExecSCSICmd*>(c.srb);
            s->SRB_HaStat = c.haStat;
            s->SRB_TargStat = c.targStat;
            if (c.senseLen)
                std::memcpy(s->SenseArea, c.sense, c.senseLen);
            if (c.setResidual)
                s->SRB_BufLen = c.residual;
        } else if (c.cmd == SC_RESET_DEV) {
            auto* s = static_cast<SRB_BusDeviceReset*>(c.srb);
            s->SRB_HaStat = c.haStat;
            s->SRB_TargStat = c.targStat;
        }
        if (c.device && c.seq)
            c.device->Log().SetFinalStatus(c.seq, c.status);
        AspiSetStatus(c.srb, c.status);
    }
    c.statusWritten = true;
}

void Manager::Deliver(Completion& c)
{
    if (!c.statusWritten)
        WriteStatus(c);
    if (c.post && c.proc)
        c.proc(c.srb);
}

void Manager::EnsureWorker()
{
    if (started_)
        return;
    started_ = true;
    std::thread([this] { Worker(); }).detach();
}

void Manager::Queue(Completion c)
{
    std::lock_guard<std::mutex> l(lock_);
    EnsureWorker();
    ready_.push_back(std::move(c));
    wake_.notify_all();
}

void Manager::Park(Completion c)
{
    std::lock_guard<std::mutex> l(lock_);
    EnsureWorker();
    parked_.push_back(std::move(c));
    wake_.notify_all();
}

void Manager::Worker()
{
    std::unique_lock<std::mutex> l(lock_);
    for (;;) {
        // Delayed requests fall due on the tick clock, which a test may move at will: look at
        // it often while any are waiting.
        uint32_t now = vx::dev::TickCount();
        bool timed = false;
        for (auto it = parked_.begin(); it != parked_.end();) {
            if (!it->never && static_cast<int32_t>(now - it->due) >= 0) {
                ready_.push_back(std::move(*it));
                it = parked_.erase(it);
            } else {
                timed = timed || !it->never;
                ++it;
            }
        }
        if (ready_.empty()) {
            if (posted_.empty())
                idle_.notify_all();
            if (timed)
                wake_.wait_for(l, std::chrono::milliseconds(2));
            else
                wake_.wait(l);
            continue;
        }
        Completion c = std::move(ready_.front());
        ready_.pop_front();
        busy_ = true;
        l.unlock();
        Deliver(c);
        l.lock();
        busy_ = false;
    }
}

size_t Manager::Pending()
{
    std::lock_guard<std::mutex> l(lock_);
    return parked_.size() + ready_.size() + posted_.size() + (busy_ ? 1 : 0);
}

bool Manager::WaitIdle(unsigned ms)
{
    std::unique_lock<std::mutex> l(lock_);
    return idle_.wait_for(l, std::chrono::milliseconds(ms),
                          [this] { return ready_.empty() && !busy_ && posted_.empty(); });
}

BYTE Manager::InitStatus(BYTE* count)
{
    *count = 0;
    if (const char* v = std::getenv("VEXMARA_ASPI")) {
        std::string s = v;
        if (s == "fail")
            return SS_FAILED_INIT;
        if (s == "noadapters")
            return SS_NO_ADAPTERS;
    }
    std::string err;
    if (!vx::dev::RefreshProcessBus(&err))
        return SS_FAILED_INIT;
    size_t n = vx::dev::RefreshedProcessBus().AdapterCount();
    *count = static_cast<BYTE>(std::min<size_t>(n, 255));
    return SS_COMP;
}

DWORD Manager::SupportInfo()
{
    BYTE count = 0;
    BYTE st = InitStatus(&count);
    return (static_cast<DWORD>(st) << 8) | (st == SS_COMP ? count : 0);
}

namespace {
void PutPadded(BYTE* dst, size_t width, const std::string& s)
{
    for (size_t i = 0; i < width; ++i)
        dst[i] = i < s.size() ? static_cast<BYTE>(s[i]) : ' ';
}
} // namespace

DWORD Manager::HaInquiry(SRB_HAInquiry* s)
{
    BYTE count = 0;
    InitStatus(&count);
    vx::dev::Bus& bus = vx::dev::RefreshedProcessBus();
    std::lock_guard<std::recursive_mutex> bl(bus.Mutex());
    const vx::dev::AdapterConfig* a = bus.Adapter(s->SRB_HaId);
    // Adapter 0 answers even on a bus without adapters, with a count of 0.
    if (!a && s->SRB_HaId != 0) {
        AspiSetStatus(s, SS_INVALID_HA);
        return SS_INVALID_HA;
    }
    s->HA_Count = count;
    s->HA_SCSI_ID = a ? a->scsiId : 7;
    PutPadded(s->HA_ManagerId, 16, kManagerId);
    PutPadded(s->HA_Identifier, 16, a ? a->identifier : std::string());
    std::memset(s->HA_Unique, 0, sizeof s->HA_Unique);
    s->HA_Unique[0] = 0x00; // buffer alignment mask: any byte
    s->HA_Unique[1] = 0x00;
    s->HA_Unique[2] = 0x02; // residual byte count supported
    s->HA_Unique[3] = 8;    // targets
    s->HA_Unique[4] = static_cast<BYTE>(kMaxTransfer);
    s->HA_Unique[5] = static_cast<BYTE>(kMaxTransfer >> 8);
    s->HA_Unique[6] = static_cast<BYTE>(kMaxTransfer >> 16);
    s->HA_Unique[7] = static_cast<BYTE>(kMaxTransfer >> 24);
    s->HA_Rsvd1 = 0;
    AspiSetStatus(s, SS_COMP);
    return SS_COMP;
}

DWORD Manager::GetDevType(SRB_GDEVBlock* s)
{
    vx::dev::Bus& bus = vx::dev::RefreshedProcessBus();
    std::lock_guard<std::recursive_mutex> bl(bus.Mutex());
    if (s->SRB_HaId >= bus.AdapterCount()) {
        AspiSetStatus(s, SS_INVALID_HA);
        return SS_INVALID_HA;
    }
    auto dev = s->SRB_Lun == 0 ? bus.Device(s->SRB_HaId, s->SRB_Target) : nullptr;
    if (!dev) {
        s->SRB_DeviceType = DTYPE_UNKNOWN;
        AspiSetStatus(s, SS_NO_DEVICE);
        return SS_NO_DEVICE;
    }
    s->SRB_DeviceType = dev->Identity().deviceType;
    AspiSetStatus(s, SS_COMP);
    return SS_COMP;
}

DWORD Manager::Exec(SRB_ExecSCSICmd* s)
{
    vx::dev::Bus& bus = vx::dev::RefreshedProcessBus();
    bool posting = (s->SRB_Flags & SRB_POSTING) != 0;
    auto reject = [&](BYTE st) -> DWORD {
        AspiSetStatus(s, st);
        return st;
    };
    if ((s->SRB_Flags & (SRB_DIR_IN | SRB_DIR_OUT)) == (SRB_DIR_IN | SRB_DIR_OUT) ||
        (s->SRB_Flags & SRB_EVENT_NOTIFY))
        return reject(SS_INVALID_SRB);
    if (s->SRB_CDBLen != 6 && s->SRB_CDBLen != 10 && s->SRB_CDBLen != 12 && s->SRB_CDBLen != 16)
        return reject(SS_INVALID_SRB);
    if (s->SRB_BufLen != 0 && s->SRB_BufPointer == nullptr)
        return reject(SS_INVALID_SRB);
    if (posting && s->SRB_PostProc == nullptr)
        return reject(SS_INVALID_SRB);
    if (s->SRB_Target > 7 || s->SRB_Lun > 7)
        return reject(SS_INVALID_SRB);

    Completion c;
    c.srb = s;
    c.post = posting;
    c.proc = reinterpret_cast<SRB_POSTPROC>(s->SRB_PostProc);
    {
        // The bus's lock guards its description only: the command itself runs without it.
        std::lock_guard<std::recursive_mutex> bl(bus.Mutex());
        if (s->SRB_HaId >= bus.AdapterCount())
            return reject(SS_INVALID_HA);
        if (s->SRB_BufLen > kMaxTransfer)
            return reject(SS_BUFFER_TO_BIG);
        if (s->SRB_Lun != 0 || !(c.device = bus.Device(s->SRB_HaId, s->SRB_Target)))
            return reject(SS_NO_DEVICE);
    }
    s->SRB_HaStat = 0;
    s->SRB_TargStat = 0;
    AspiSetStatus(s, SS_PENDING);
    if (posting)
        return Post(bus, s, std::move(c));
    BusOutcome o = bus.Execute(s->SRB_HaId, s->SRB_Target, s->SRB_Lun, s->CDBByte, s->SRB_CDBLen,
                               s->SRB_BufPointer, s->SRB_BufLen, s->SRB_Flags);
    TakeOutcome(c, s, o);
    if (o.completion == BusOutcome::Completion::Never || o.completion == BusOutcome::Completion::Delayed) {
        Park(std::move(c));
        return SS_PENDING;
    }
    BYTE st = c.status;
    Deliver(c);
    return st;
}

DWORD Manager::Post(vx::dev::Bus& bus, SRB_ExecSCSICmd* s, Completion c)
{
    auto p = std::make_shared<Posted>();
    p->c = std::move(c);
    {
        std::lock_guard<std::mutex> l(lock_);
        EnsureWorker();
        posted_.push_back(p);
    }
    auto start = [this, p] {
        std::lock_guard<std::mutex> l(lock_);
        p->started = !p->withdrawn;
        return p->started;
    };
    auto done = [this, p](BusOutcome& o) { return Ran(p, o); };
    if (!bus.Post(s->SRB_HaId, s->SRB_Target, s->SRB_Lun, s->CDBByte, s->SRB_CDBLen, s->SRB_BufPointer,
                  s->SRB_BufLen, s->SRB_Flags, start, done)) {
        // The device went between the check and now.
        std::lock_guard<std::mutex> l(lock_);
        posted_.remove(p);
        AspiSetStatus(s, SS_NO_DEVICE);
        return SS_NO_DEVICE;
    }
    return SS_PENDING;
}

// On the device's worker, in the device's turn: the status is written before the device's next
// command runs. The completion routine follows from the same worker once the device has gone on;
// the request counts as pending until the routine has returned.
std::function<void()> Manager::Ran(const std::shared_ptr<Posted>& p, const BusOutcome& o)
{
    Completion c = p->c;
    TakeOutcome(c, static_cast<SRB_ExecSCSICmd*>(c.srb), o);
    if (o.completion == BusOutcome::Completion::Never || o.completion == BusOutcome::Completion::Delayed) {
        std::lock_guard<std::mutex> l(lock_);
        posted_.remove(p);
        parked_.push_back(std::move(c));
        wake_.notify_all();
        return nullptr;
    }
    WriteStatus(c);
    return [this, p, c]() mutable {
        Deliver(c);
        std::lock_guard<std::mutex> l(lock_);
        posted_.remove(p);
        if (posted_.empty() && ready_.empty() && !busy_)
            idle_.notify_all();
    };
}

std::vector<Completion> Manager::Withdraw(const std::function<bool(const Posted&)>& which)
{
    std::vector<Completion> out;
    std::lock_guard<std::mutex> l(lock_);
    for (auto it = posted_.begin(); it != posted_.end();) {
        if (!(*it)->started && which(**it)) {
            (*it)->withdrawn = true;
            out.push_back((*it)->c);
            it = posted_.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

DWORD Manager::Abort(SRB_Abort* s)
{
    if (s->SRB_HaId >= vx::dev::RefreshedProcessBus().AdapterCount()) {
        AspiSetStatus(s, SS_INVALID_HA);
        return SS_INVALID_HA;
    }
    void* target = s->SRB_ToAbort;
    Completion found;
    bool have = false;
    // A posted request that its device has not started yet is taken back from it; one that is
    // running cannot be aborted and completes as it would.
    if (auto back = Withdraw([&](const Posted& p) { return p.c.srb == target; }); !back.empty()) {
        found = std::move(back.front());
        have = true;
    }
    if (!have) {
        std::lock_guard<std::mutex> l(lock_);
        for (auto it = parked_.begin(); it != parked_.end(); ++it)
            if (it->srb == target) {
                found = std::move(*it);
                parked_.erase(it);
                have = true;
                break;
            }
        if (!have)
            for (auto it = ready_.begin(); it != ready_.end(); ++it)
                if (it->srb == target && !it->statusWritten) {
                    found = std::move(*it);
                    ready_.erase(it);
                    have = true;
                    break;
                }
    }
    if (!have) {
        AspiSetStatus(s, SS_ABORT_FAIL);
        return SS_ABORT_FAIL;
    }
    // The aborted request's status is final before the abort returns; its completion routine
    // follows from the manager's thread.
    if (found.device && found.seq)
        found.device->Log().SetFinalStatus(found.seq, SS_ABORTED);
    AspiSetStatus(found.srb, SS_ABORTED);
    if (found.post) {
        found.statusWritten = true;
        Queue(std::move(found));
    }
    AspiSetStatus(s, SS_COMP);
    return SS_COMP;
}

DWORD Manager::Reset(SRB_BusDeviceReset* s)
{
    vx::dev::Bus& bus = vx::dev::RefreshedProcessBus();
    std::shared_ptr<vx::dev::ScsiDevice> dev;
    {
        std::lock_guard<std::recursive_mutex> bl(bus.Mutex());
        if (s->SRB_HaId >= bus.AdapterCount()) {
            AspiSetStatus(s, SS_INVALID_HA);
            return SS_INVALID_HA;
        }
        dev = bus.Device(s->SRB_HaId, s->SRB_Target);
        if (!dev) {
            AspiSetStatus(s, SS_NO_DEVICE);
            return SS_NO_DEVICE;
        }
    }
    // Requests under way on the device end aborted: those it has not started are taken back at
    // once, the one it is running ends first, and then those a fault holds are let go.
    auto abort = [this](std::vector<Completion> aborted) {
        for (auto& c : aborted) {
            c.status = SS_ABORTED;
            c.haStat = HASTAT_BUS_RESET;
            c.targStat = 0;
            c.senseLen = 0;
            c.setResidual = false;
            WriteStatus(c);
            if (c.post)
                Queue(std::move(c));
        }
    };
    abort(Withdraw([&](const Posted& p) { return p.c.device == dev; }));
    dev->Commands().Run([&] { dev->Reset(); });
    std::vector<Completion> held;
    {
        std::lock_guard<std::mutex> l(lock_);
        for (auto it = parked_.begin(); it != parked_.end();) {
            if (it->device == dev) {
                held.push_back(std::move(*it));
                it = parked_.erase(it);
            } else {
                ++it;
            }
        }
    }
    abort(std::move(held));
    bool posting = (s->SRB_Flags & SRB_POSTING) && s->SRB_PostProc;
    Completion c;
    c.srb = s;
    c.cmd = SC_RESET_DEV;
    c.status = SS_COMP;
    if (posting) {
        c.post = true;
        c.proc = reinterpret_cast<SRB_POSTPROC>(s->SRB_PostProc);
        AspiSetStatus(s, SS_PENDING);
        Queue(std::move(c));
        return SS_PENDING;
    }
    Deliver(c);
    return SS_COMP;
}

DWORD Manager::Send(void* srb)
{
    if (!srb)
        return SS_INVALID_SRB;
    auto* h = static_cast<SRB_Header*>(srb);
    BYTE count = 0;
    BYTE init = InitStatus(&count);
    if (init != SS_COMP) {
        AspiSetStatus(srb, init);
        return init;
    }
    switch (h->SRB_Cmd) {
    case SC_HA_INQUIRY: return HaInquiry(static_cast<SRB_HAInquiry*>(srb));
    case SC_GET_DEV_TYPE: return GetDevType(static_cast<SRB_GDEVBlock*>(srb));
    case SC_EXEC_SCSI_CMD: return Exec(static_cast<SRB_ExecSCSICmd*>(srb));
    case SC_ABORT_SRB: return Abort(static_cast<SRB_Abort*>(srb));
    case SC_RESET_DEV: return Reset(static_cast<SRB_BusDeviceReset*>(srb));
    default:
        AspiSetStatus(srb, SS_INVALID_CMD);
        return SS_INVALID_CMD;
    }
}

} // namespace

extern "C" {

ASPI_EXPORT DWORD GetASPI32SupportInfo(void)
{
    return Manager::Get().SupportInfo();
}

ASPI_EXPORT DWORD SendASPI32Command(void* srb)
{
    return Manager::Get().Send(srb);
}

} // extern "C"

namespace vx::aspi {

size_t PendingRequests()
{
    return Manager::Get().Pending();
}

bool WaitCompletions(unsigned ms)
{
    return Manager::Get().WaitIdle(ms);
}

} // namespace vx::aspi
