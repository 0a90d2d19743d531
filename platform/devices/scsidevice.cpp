/*
 * Emulates what SCSI devices have in common. A registered maker builds each device, and the base
 * constructor lays configured values over the kind's defaults. Dispatch answers INQUIRY and
 * REQUEST SENSE itself, reports a pending unit attention in place of other commands, and passes
 * the rest to Execute, keeping the sense of a failure for the next REQUEST SENSE. Tray and disc
 * changes reach the host through that unit attention and ReadyState. The fault script, log, queue
 * and registry lock themselves; Dispatch and the tray methods take no lock, so their callers must
 * keep them apart, for which CommandQueue runs commands singly.
 */
#include "platform/devices/scsidevice.h"
#include "platform/devices/clock.h"
#include "platform/devices/textutil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <thread>

namespace vx::dev {

namespace {
// These go into hostStatus, apart from the target's own status, when the data phase and the host's
// buffer do not agree.
constexpr uint8_t kHostDataOverrun = 0x12;
constexpr uint8_t kHostPhaseError = 0x14;
} // namespace

// Fixed-format sense: byte 7 counts the bytes after it, so 10 makes 18 in all.
SenseData SenseData::Make(uint8_t key, uint8_t asc, uint8_t ascq)
{
    SenseData s;
    s.bytes[0] = 0x70;
    s.bytes[2] = key & 0x0F;
    s.bytes[7] = 10;
    s.bytes[12] = asc;
    s.bytes[13] = ascq;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Faults

bool Fault::Parse(const std::string& text, Fault* out, std::string* why)
{
    std::vector<std::string> tok;
    if (!Tokenize(text, &tok, why))
        return false;
    // Filled here and copied out after the last check, so a refused text leaves the caller's fault
    // as it was.
    Fault f;
    // At least one word must name an action; of several, the last one decides.
    bool haveAction = false;
    for (const auto& t : tok) {
        std::string k = t, v;
        size_t eq = t.find('=');
        if (eq != std::string::npos) {
            k = t.substr(0, eq);
            v = t.substr(eq + 1);
        }
        k = Lower(k);
        uint64_t n = 0;
        // Leaves the number in `n` for the branch that called it, or the reason in `why`.
        auto num = [&](uint64_t max) {
            if (!ParseNumber(v, &n) || n > max) {
                *why = "bad value in '" + t + "'";
                return false;
            }
            return true;
        };
        if (k == "op") {
            if (Lower(v) == "any") {
                // Match takes a negative opcode as every opcode.
                f.opcode = -1;
                continue;
            }
            if (!num(0xFF))
                return false;
            f.opcode = static_cast<int>(n);
        } else if (k == "nth") {
            if (!num(0xFFFFFFFF) || n == 0) {
                *why = "nth counts from 1";
                return false;
            }
            f.nth = static_cast<uint32_t>(n);
        } else if (k == "times") {
            // Zero is allowed and means no limit in Match.
            if (!num(0xFFFFFFFF))
                return false;
            f.times = static_cast<uint32_t>(n);
        } else if (k == "check") {
            unsigned key = 0, asc = 0, ascq = 0;
            char extra = 0;
            // The fourth conversion catches trailing text: `3/11/00` converts three fields and
            // passes, `3/11/00x` converts four and is refused.
            if (std::sscanf(v.c_str(), "%x/%x/%x%c", &key, &asc, &ascq, &extra) != 3 || key > 15 || asc > 255 ||
                ascq > 255) {
                *why = "check takes key/asc/ascq in hexadecimal, as in check=3/11/00";
                return false;
            }
            f.action = Action::CheckCondition;
            f.key = static_cast<uint8_t>(key);
            f.asc = static_cast<uint8_t>(asc);
            f.ascq = static_cast<uint8_t>(ascq);
            haveAction = true;
        } else if (k == "status" || k == "aspi" || k == "host") {
            if (!num(0xFF))
                return false;
            f.action = k == "status" ? Action::TargetStatus : k == "aspi" ? Action::AspiStatus : Action::HostStatus;
            f.value = static_cast<uint8_t>(n);
            haveAction = true;
        } else if (k == "hang") {
            f.action = Action::NeverComplete;
            haveAction = true;
        } else if (k == "delay") {
            // The longest delay is 3600000 ms, one hour.
            if (!num(3600000))
                return false;
            f.action = Action::Delay;
            f.delayMs = static_cast<uint32_t>(n);
            haveAction = true;
        } else {
            *why = "unknown fault word '" + t + "'";
            return false;
        }
    }
    if (!haveAction) {
        *why = "a fault needs check=, status=, aspi=, host=, hang or delay=";
        return false;
    }
    *out = f;
    return true;
}

// Writes the words Parse reads. A rule for every opcode gets no `op=` word.
std::string Fault::Format() const
{
    char buf[96];
    std::string s;
    if (opcode >= 0) {
        std::snprintf(buf, sizeof buf, "op=0x%02X ", opcode);
        s += buf;
    }
    s += "nth=" + std::to_string(nth) + " times=" + std::to_string(times) + " ";
    switch (action) {
    case Action::CheckCondition: std::snprintf(buf, sizeof buf, "check=%X/%02X/%02X", key, asc, ascq); break;
    case Action::TargetStatus: std::snprintf(buf, sizeof buf, "status=0x%02X", value); break;
    case Action::AspiStatus: std::snprintf(buf, sizeof buf, "aspi=0x%02X", value); break;
    case Action::HostStatus: std::snprintf(buf, sizeof buf, "host=0x%02X", value); break;
    case Action::NeverComplete: std::snprintf(buf, sizeof buf, "hang"); break;
    case Action::Delay: std::snprintf(buf, sizeof buf, "delay=%u", delayMs); break;
    }
    return s + buf;
}

void FaultScript::Add(const Fault& f)
{
    std::lock_guard<std::mutex> l(lock_);
    rules_.push_back(f);
}

void FaultScript::Clear()
{
    std::lock_guard<std::mutex> l(lock_);
    rules_.clear();
}

std::vector<Fault> FaultScript::Rules() const
{
    std::lock_guard<std::mutex> l(lock_);
    return rules_;
}

// The first rule that is due acts, and `acting` gets a copy that stays valid after the lock is
// gone.
bool FaultScript::Match(uint8_t opcode, Fault* acting)
{
    std::lock_guard<std::mutex> l(lock_);
    bool found = false;
    for (auto& r : rules_) {
        if (r.opcode >= 0 && r.opcode != opcode)
            continue;
        // Counted even when an earlier rule already acts, so that `nth` keeps counting commands
        // and not chances to act.
        ++r.seen;
        // With nth=2 and times=1 the first command passes (seen 1), the second is hit, and the
        // third passes because acted has reached 1. A rule that is due behind another one keeps
        // its turn for the next matching command.
        if (found || r.seen < r.nth || (r.times != 0 && r.acted >= r.times))
            continue;
        ++r.acted;
        *acting = r;
        found = true;
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Log

std::vector<LogEntry> CommandLog::Entries() const
{
    std::lock_guard<std::mutex> l(lock_);
    return entries_;
}

std::vector<LogEntry> CommandLog::EntriesFor(uint8_t opcode) const
{
    std::lock_guard<std::mutex> l(lock_);
    std::vector<LogEntry> out;
    for (const auto& e : entries_)
        if (e.Opcode() == opcode)
            out.push_back(e);
    return out;
}

void CommandLog::Clear()
{
    std::lock_guard<std::mutex> l(lock_);
    entries_.clear();
    // Must stay the sum of the dataOut sizes held in the log, as Append measures its budget by it.
    dataKept_ = 0;
}

size_t CommandLog::Size() const
{
    std::lock_guard<std::mutex> l(lock_);
    return entries_.size();
}

void CommandLog::SetDataLimit(size_t bytes)
{
    std::lock_guard<std::mutex> l(lock_);
    dataLimit_ = bytes;
}

size_t CommandLog::DataLimit() const
{
    std::lock_guard<std::mutex> l(lock_);
    return dataLimit_;
}

void CommandLog::Append(LogEntry e)
{
    std::lock_guard<std::mutex> l(lock_);
    // A full log loses its older half in one go, so the costly erase at the front of the vector is
    // not paid on every command. The bytes of those entries are taken off first, while they can
    // still be counted.
    if (entries_.size() >= kKeptEntries) {
        const auto end = entries_.begin() + kKeptEntries / 2;
        for (auto it = entries_.begin(); it != end; ++it)
            dataKept_ -= it->dataOut.size();
        entries_.erase(entries_.begin(), end);
    }
    // Once the budget is spent, a new entry keeps just the first kDataPrefix bytes. Shorter data
    // is still kept whole, so the sum may pass kKeptData.
    if (dataKept_ + e.dataOut.size() > kKeptData && e.dataOut.size() > kDataPrefix) {
        e.dataOut.resize(kDataPrefix);
        // Resizing alone would keep the memory.
        e.dataOut.shrink_to_fit();
    }
    dataKept_ += e.dataOut.size();
    entries_.push_back(std::move(e));
}

// Searches from the newest entry back. A command whose entry was dropped or cleared in the
// meantime is passed over silently.
void CommandLog::SetFinalStatus(uint64_t seq, uint8_t aspiStatus)
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->seq == seq) {
            it->aspiStatus = aspiStatus;
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// The device's commands, one at a time

// Every command draws a ticket and runs when its ticket is served and no other command runs.
// What a posted command leaves to run after it (on the worker) may give commands of its own;
// they run at once, ahead of the tickets, since the worker that would serve the tickets is
// waiting for them. The worker lives as long as the queue: it holds the state itself, for a
// device may end on its own worker (a posted command held its last reference).
struct CommandQueue::State {
    std::mutex lock;
    std::condition_variable turn;
    // Each command with its ticket. What the command returns, if not empty, is the work to run
    // after it.
    std::deque<std::pair<uint64_t, std::function<std::function<void()>()>>> posted;
    // The ticket the next caller draws; `serving` is the one whose turn it is. Every ticket drawn
    // must move `serving` on by one, or all later ones wait for good.
    uint64_t next = 0;
    uint64_t serving = 0;
    bool running = false;  // a command runs now
    // Set by the first Post and never cleared, so a queue starts one worker at most.
    bool worker = false;
    bool closing = false;
    std::atomic<uint64_t> postings{0}; // for the worker's look before it sleeps
};

namespace {
thread_local const void* t_workerOf = nullptr; // the queue whose worker this thread is
}

CommandQueue::CommandQueue() : state_(std::make_shared<State>()) {}

// Does not wait for the worker, which may be this very thread. What is already posted still runs
// before the worker ends.
CommandQueue::~CommandQueue()
{
    std::lock_guard<std::mutex> l(state_->lock);
    state_->closing = true;
    state_->turn.notify_all();
}

// Blocks until `fn` has run on the calling thread. It must not be called from inside a running
// command, since `running` stays true until that command returns.
void CommandQueue::Run(const std::function<void()>& fn)
{
    State& s = *state_;
    // On the worker this is follow-up work. A ticket drawn here would stand behind the posted ones
    // that only this thread can serve, so it waits just for the running command to end.
    const bool own = t_workerOf == &s;
    std::unique_lock<std::mutex> l(s.lock);
    const uint64_t ticket = own ? 0 : s.next++;
    s.turn.wait(l, [&] { return !s.running && (own || s.serving == ticket); });
    s.running = true;
    l.unlock();
    // The destructor passes the turn on, so a command that throws does not block the queue.
    struct Pass {
        State& s;
        bool own;
        ~Pass()
        {
            std::lock_guard<std::mutex> g(s.lock);
            s.running = false;
            if (!own)
                ++s.serving;
            s.turn.notify_all();
        }
    } pass{s, own};
    fn();
}

void CommandQueue::Post(std::function<std::function<void()>()> fn)
{
    std::lock_guard<std::mutex> l(state_->lock);
    // Ticket and place in the list are taken under one lock, so `posted` stays in ticket order and
    // the worker need look at the front alone.
    state_->posted.emplace_back(state_->next++, std::move(fn));
    state_->postings.fetch_add(1, std::memory_order_release);
    if (!state_->worker) {
        state_->worker = true;
        // The thread holds its own reference to the state, which thereby outlives the queue.
        std::thread([s = state_] { Work(s); }).detach();
    }
    state_->turn.notify_all();
}

void CommandQueue::Work(const std::shared_ptr<State>& sp)
{
    State& s = *sp;
    t_workerOf = &s;
    std::unique_lock<std::mutex> l(s.lock);
    for (;;) {
        // A host that keeps a device busy posts its next command soon after the last one ended:
        // a short look before sleeping spares both sides a wake-up through the kernel.
        if (s.posted.empty() && !s.closing) {
            // Read while the lock is held, so a Post after the test for empty must change the
            // count and end the look early.
            const uint64_t seen = s.postings.load(std::memory_order_relaxed);
            l.unlock();
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
            while (s.postings.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            l.lock();
        }
        // Tickets of Run may lie in between: with 3 drawn by Run and 4 posted, the worker waits
        // until 3 is done. On closing it leaves only once the list is empty.
        s.turn.wait(l, [&] {
            return (!s.posted.empty() && s.posted.front().first == s.serving && !s.running) ||
                   (s.closing && s.posted.empty());
        });
        if (s.posted.empty())
            return;
        auto fn = std::move(s.posted.front().second);
        s.posted.pop_front();
        s.running = true;
        l.unlock();
        std::function<void()> then = fn();
        // Has to happen before the lock is taken again: if this ends the device, ~CommandQueue
        // locks the same mutex.
        fn = nullptr; // what it held goes now (it may be the device itself)
        l.lock();
        s.running = false;
        // The turn passes on before the follow-up starts, so its own Run calls find no command
        // running. A Run from another thread may come in between; posted commands wait for this
        // thread.
        ++s.serving;
        s.turn.notify_all();
        if (then) {
            l.unlock();
            then();
            // Released without the lock, for the same reason as `fn` above.
            then = nullptr;
            l.lock();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Configuration

std::string DeviceConfig::Value(const std::string& key, const std::string& def) const
{
    auto it = values.find(key);
    return it == values.end() ? def : it->second;
}

// A missing value, one that is no number and one above the largest 32-bit long all give `def`,
// without an error.
long DeviceConfig::Number(const std::string& key, long def) const
{
    auto it = values.find(key);
    uint64_t n = 0;
    if (it == values.end() || !ParseNumber(it->second, &n) || n > 0x7FFFFFFF)
        return def;
    return static_cast<long>(n);
}

// ---------------------------------------------------------------------------------------------
// Device

ScsiDevice::ScsiDevice(const DeviceConfig& config, const DeviceIdentity& defaults)
    : kind_(config.kind), identity_(defaults), config_(config)
{
    if (!config.identity.vendor.empty())
        identity_.vendor = config.identity.vendor;
    if (!config.identity.product.empty())
        identity_.product = config.identity.product;
    if (!config.identity.revision.empty())
        identity_.revision = config.identity.revision;
    if (!config.identity.vendorSpecific.empty())
        identity_.vendorSpecific = config.identity.vendorSpecific;
    // A negative value means none was configured; otherwise the three bits of the INQUIRY field
    // are kept.
    if (config.ansi >= 0)
        identity_.ansiVersion = static_cast<uint8_t>(config.ansi & 7);
    spinupMs_ = static_cast<uint32_t>(config.Number("spinup-ms", 0));
    // The default is 74 minutes of 60 seconds at 75 blocks each: 333000.
    blankCapacity = static_cast<uint32_t>(config.Number("blank-capacity", 333000));
    for (const auto& f : config.faults)
        faults_.Add(f);
}

ScsiDevice::~ScsiDevice() = default;

DataDir ScsiDevice::DataDirection(const uint8_t* cdb, uint8_t len) const
{
    switch (cdb[0]) {
    case 0x03: case 0x08: case 0x12: case 0x1A: case 0x1C: case 0x25: case 0x28: case 0x3C: case 0x42:
    case 0x43: case 0x44: case 0x46: case 0x4A: case 0x51: case 0x52: case 0x5A: case 0x5C: case 0xA8:
    case 0xAD: case 0xB9: case 0xBE: case 0xD4: case 0xD8:
        return DataDir::In;
    case 0x04: case 0x0A: case 0x15: case 0x1D: case 0x2A: case 0x2E: case 0x3B: case 0x55: case 0x5D:
    case 0xAA:
        return DataDir::Out;
    default:
        return DataDir::None;
    }
}

// Sets the reply alone; Dispatch keeps the sense for REQUEST SENSE.
void ScsiDevice::CheckCondition(ScsiReply& rp, uint8_t key, uint8_t asc, uint8_t ascq)
{
    rp.status = 0x02;
    rp.sense = SenseData::Make(key, asc, ascq);
}

// Too small a buffer is no failure here: 36 bytes for a host that gave 20 copy 20, set the overrun
// status and return true. False comes back only when the host expected to send.
bool ScsiDevice::DataIn(const ScsiRequest& rq, ScsiReply& rp, const void* data, size_t n)
{
    if (n == 0)
        return true;
    if (rq.dir == DataDir::Out) {
        rp.hostStatus = kHostPhaseError;
        return false;
    }
    size_t fit = std::min<size_t>(n, rq.dataLen);
    if (fit && rq.data)
        std::memcpy(rq.data, data, fit);
    rp.transferred = static_cast<uint32_t>(fit);
    if (fit < n)
        rp.hostStatus = kHostDataOverrun;
    return true;
}

// Null means the reply already holds the host status. Unlike DataIn it does nothing by halves: a
// buffer shorter than `n` gives no data at all.
const uint8_t* ScsiDevice::DataOut(const ScsiRequest& rq, ScsiReply& rp, size_t n)
{
    // Gives a transfer of no bytes a pointer that is not null, so callers can take null as
    // failure.
    static const uint8_t kNothing = 0;
    if (n == 0)
        return &kNothing;
    if (rq.dir == DataDir::In) {
        rp.hostStatus = kHostPhaseError;
        return nullptr;
    }
    if (n > rq.dataLen || !rq.data) {
        rp.hostStatus = kHostDataOverrun;
        return nullptr;
    }
    rp.transferred = static_cast<uint32_t>(n);
    return rq.data;
}

// The field lies in byte 4, bytes 7-8 or bytes 6-9, by command length, high byte first: 0x03 0x00
// in a ten-byte command is 768.
uint32_t ScsiDevice::AllocationLength(const uint8_t* cdb, uint8_t len)
{
    if (len <= 6)
        return cdb[4];
    if (len <= 10)
        return (static_cast<uint32_t>(cdb[7]) << 8) | cdb[8];
    return (static_cast<uint32_t>(cdb[6]) << 24) | (static_cast<uint32_t>(cdb[7]) << 16) |
           (static_cast<uint32_t>(cdb[8]) << 8) | cdb[9];
}

void ScsiDevice::Inquiry(const ScsiRequest& rq, ScsiReply& rp)
{
    if (rq.cdb[1] & 0x01) {
        CheckCondition(rp, 0x05, 0x24, 0x00); // no vital product data pages
        return;
    }
    uint8_t a[96] = {};
    a[0] = identity_.deviceType & 0x1F;
    a[1] = identity_.removable ? 0x80 : 0x00;
    a[2] = identity_.ansiVersion & 0x07;
    a[3] = identity_.ansiVersion >= 2 ? 0x02 : 0x01;
    a[4] = sizeof a - 5;
    auto put = [&](size_t at, size_t width, const std::string& s) {
        for (size_t i = 0; i < width; ++i)
            a[at + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : ' ';
    };
    put(8, 8, identity_.vendor);
    put(16, 16, identity_.product);
    put(32, 4, identity_.revision);
    put(36, 8, identity_.vendorSpecific);
    // Cut to the allocation length first, so a host asking for 36 of the 96 bytes gets no overrun.
    DataIn(rq, rp, a, std::min<size_t>(sizeof a, rq.cdb[4]));
}

void ScsiDevice::Dispatch(const ScsiRequest& rq, ScsiReply& rp)
{
    uint8_t op = rq.cdb[0];
    // Just unit 0 exists. INQUIRY to another one answers 0x7F, no device there, and other commands
    // fail; neither touches the kept sense or the unit attention.
    if (rq.lun != 0) {
        if (op == 0x12) {
            uint8_t a[36] = {0x7F};
            DataIn(rq, rp, a, std::min<size_t>(sizeof a, rq.cdb[4]));
        } else {
            CheckCondition(rp, 0x05, 0x25, 0x00);
        }
        return;
    }
    // Answered ahead of the unit attention, which stays pending for a later command.
    if (op == 0x12) {
        Inquiry(rq, rp);
        return;
    }
    if (op == 0x03) {
        // The kept sense is handed out once. With none kept the answer tells the drive's present
        // state, so a second request after a failure no longer shows it.
        SenseData s = lastSense_;
        if (s.Empty()) {
            switch (ReadyState()) {
            case Readiness::NoMedium: s = SenseData::Make(0x02, 0x3A, 0x00); break;
            case Readiness::TrayOpen: s = SenseData::Make(0x02, 0x3A, 0x02); break;
            case Readiness::BecomingReady: s = SenseData::Make(0x02, 0x04, 0x01); break;
            case Readiness::Ready: s = SenseData::Make(0x00, 0x00, 0x00); break;
            }
        }
        lastSense_ = SenseData{};
        // A length of zero asks for four bytes, the SCSI-1 rule.
        uint32_t n = rq.cdb[4] ? rq.cdb[4] : 4;
        DataIn(rq, rp, s.bytes, std::min<size_t>(sizeof s.bytes, n));
        return;
    }
    lastSense_ = SenseData{};
    // The command is not carried out, and the host has to send it again. The condition is reported
    // once.
    if (uaPending_) {
        uaPending_ = false;
        CheckCondition(rp, 0x06, uaAsc_, uaAscq_);
        lastSense_ = rp.sense;
        return;
    }
    Execute(rq, rp);
    if (rp.status == 0x02)
        lastSense_ = rp.sense;
}

void ScsiDevice::RaiseUnitAttention(uint8_t asc, uint8_t ascq)
{
    // A reset outranks a medium change that is still to be reported.
    if (uaPending_ && uaAsc_ == 0x29 && asc != 0x29)
        return;
    // There is one place and no queue: a newer condition replaces the one waiting.
    uaPending_ = true;
    uaAsc_ = asc;
    uaAscq_ = ascq;
}

// Gives up the host's removal lock; disc and tray stay as they are.
void ScsiDevice::Reset()
{
    preventRemoval = false;
    RaiseUnitAttention(0x29, 0x00);
}

// Also closes the tray and drops a planned blank. A null disc empties the drive and raises no unit
// attention.
void ScsiDevice::InsertDisc(std::shared_ptr<Disc> disc)
{
    disc_ = std::move(disc);
    trayOpen_ = false;
    blankOnLoad_ = false;
    readyAt_ = TickCount() + spinupMs_;
    if (disc_)
        RaiseUnitAttention(0x28, 0x00);
    OnDiscChanged();
}

void ScsiDevice::RemoveDisc()
{
    disc_.reset();
    blankOnLoad_ = false;
    OnDiscChanged();
}

// Moves the tray from outside: it heeds no removal lock and does not call onTrayChanged, both of
// which HostEject does.
void ScsiDevice::SetTrayOpen(bool open)
{
    if (open == trayOpen_)
        return;
    trayOpen_ = open;
    if (!open && disc_) {
        readyAt_ = TickCount() + spinupMs_;
        RaiseUnitAttention(0x28, 0x00);
    }
}

// Only the removal lock makes this fail. A tray that is already open counts as success and is not
// announced again.
bool ScsiDevice::HostEject(ScsiReply& rp)
{
    if (preventRemoval) {
        CheckCondition(rp, 0x05, 0x53, 0x02);
        return false;
    }
    if (trayOpen_)
        return true;
    trayOpen_ = true;
    // The written disc stays in the open tray, where it can still be looked at; HostLoad swaps it
    // for a blank.
    if (freshBlankAfterEject && disc_ && disc_->writable && disc_->state != DiscState::Blank)
        blankOnLoad_ = true;
    if (onTrayChanged)
        onTrayChanged(*this);
    return true;
}

bool ScsiDevice::HostLoad(ScsiReply& rp)
{
    if (!trayOpen_)
        return true;
    trayOpen_ = false;
    if (blankOnLoad_) {
        // If no blank can be made, the old disc goes back in and the swap is not tried again.
        blankOnLoad_ = false;
        std::string err;
        auto blank = CreateBlankDisc(NewStoreDiscPath(), blankCapacity, &err);
        if (blank) {
            disc_ = blank;
            OnDiscChanged();
        }
    }
    if (disc_) {
        readyAt_ = TickCount() + spinupMs_;
        RaiseUnitAttention(0x28, 0x00);
    }
    if (onTrayChanged)
        onTrayChanged(*this);
    return true;
}

ScsiDevice::Readiness ScsiDevice::ReadyState() const
{
    if (trayOpen_)
        return Readiness::TrayOpen;
    if (!disc_)
        return Readiness::NoMedium;
    // The signed difference stays right when the tick count wraps: with readyAt_ 0x10 and a count
    // of 0xFFFFFFF0 it is -32, still spinning up.
    if (spinupMs_ && static_cast<int32_t>(TickCount() - readyAt_) < 0)
        return Readiness::BecomingReady;
    return Readiness::Ready;
}

// Gives the same sense codes as REQUEST SENSE does for these states.
bool ScsiDevice::CheckReady(ScsiReply& rp)
{
    switch (ReadyState()) {
    case Readiness::Ready: return true;
    case Readiness::NoMedium: CheckCondition(rp, 0x02, 0x3A, 0x00); return false;
    case Readiness::TrayOpen: CheckCondition(rp, 0x02, 0x3A, 0x02); return false;
    case Readiness::BecomingReady: CheckCondition(rp, 0x02, 0x04, 0x01); return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Kinds

namespace {
// Both maps use the lower-case name and are filled together under the lock.
struct Registry {
    std::mutex lock;
    std::map<std::string, DeviceMaker> makers;
    std::map<std::string, std::vector<DeviceKey>> keys;
};
Registry& Kinds()
{
    // Made on the first call, so registrars may run in whatever order the load brings.
    static Registry* r = new Registry; // lives for the process; registrars run at load time
    return *r;
}
} // namespace

// Registering a name again replaces its maker and keys.
void RegisterDeviceKind(const std::string& name, DeviceMaker maker, std::vector<DeviceKey> keys)
{
    std::lock_guard<std::mutex> l(Kinds().lock);
    Kinds().makers[Lower(name)] = std::move(maker);
    Kinds().keys[Lower(name)] = std::move(keys);
}

bool DeviceKindKeys(const std::string& name, std::vector<DeviceKey>* keys)
{
    std::lock_guard<std::mutex> l(Kinds().lock);
    auto it = Kinds().keys.find(Lower(name));
    if (it == Kinds().keys.end())
        return false;
    *keys = it->second;
    return true;
}

bool DeviceKindKnown(const std::string& name)
{
    std::lock_guard<std::mutex> l(Kinds().lock);
    return Kinds().makers.count(Lower(name)) != 0;
}

std::vector<std::string> DeviceKinds()
{
    std::lock_guard<std::mutex> l(Kinds().lock);
    std::vector<std::string> out;
    for (const auto& [k, v] : Kinds().makers)
        out.push_back(k);
    return out;
}

std::unique_ptr<ScsiDevice> MakeDevice(const DeviceConfig& config, std::string* err)
{
    DeviceMaker maker;
    {
        std::lock_guard<std::mutex> l(Kinds().lock);
        auto it = Kinds().makers.find(Lower(config.kind));
        if (it != Kinds().makers.end())
            maker = it->second;
    }
    if (!maker) {
        *err = "unknown device kind '" + config.kind + "'";
        return nullptr;
    }
    // Called on a copy after the lock is released, so a maker may itself use the registry without
    // blocking on it.
    auto dev = maker(config);
    if (!dev)
        *err = "device kind '" + config.kind + "' could not be made";
    return dev;
}

} // namespace vx::dev
