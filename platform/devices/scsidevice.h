// The emulated SCSI devices: the interface every device kind implements, and what the bus gives
// every device for free (INQUIRY, REQUEST SENSE, unit attention, logical units, the tray, the
// fault script and the command log).
//
// A device kind (the CD-ROM reader here, the recorders in platform/devices/recorders) derives
// from ScsiDevice and answers its commands in Execute:
//
//   class MyRecorder : public vx::dev::ScsiDevice {
//   public:
//       explicit MyRecorder(const DeviceConfig& c) : ScsiDevice(c, Defaults()) {}
//       DataDir DataDirection(const uint8_t* cdb, uint8_t len) const override;   // vendor opcodes
//       void Execute(const ScsiRequest& rq, ScsiReply& rp) override {
//           switch (rq.cdb[0]) {
//           case 0x00: if (!CheckReady(rp)) return; break;                      // TEST UNIT READY
//           case 0xE6: { const uint8_t* d = DataOut(rq, rp, len); if (!d) return; ... break; }
//           case 0x43: DataIn(rq, rp, answer, n); break;
//           default: CheckCondition(rp, 0x05, 0x20, 0x00);                        // invalid opcode
//           }
//       }
//   };
//   static vx::dev::DeviceKindRegistrar reg("sony-cdu920s", [](const DeviceConfig& c) {
//       return std::make_unique<MyRecorder>(c); });
//
// Dispatch, which the bus calls, answers a logical unit other than 0, then INQUIRY and REQUEST
// SENSE (override Inquiry to change the answer), then reports a pending unit attention, and only
// then calls Execute. The bus applies the fault script before Dispatch and logs every command.
// A check condition's sense data goes to the host with the request (auto sense) and is also
// kept for a following REQUEST SENSE.
#pragma once

#include "platform/devices/disc.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::dev {

enum class DataDir : uint8_t { None, In, Out };

// Fixed-format sense data (18 bytes).
struct SenseData {
    uint8_t bytes[18] = {};
    uint8_t Key() const { return bytes[2] & 0x0F; }
    uint8_t Asc() const { return bytes[12]; }
    uint8_t Ascq() const { return bytes[13]; }
    static SenseData Make(uint8_t key, uint8_t asc, uint8_t ascq);
    bool Empty() const { return Key() == 0 && Asc() == 0 && Ascq() == 0; }
};

struct ScsiRequest {
    const uint8_t* cdb = nullptr;
    uint8_t cdbLen = 0;
    uint8_t lun = 0;
    uint8_t* data = nullptr;   // the host's buffer
    uint32_t dataLen = 0;
    DataDir dir = DataDir::None; // from the request's flags, else from DataDirection
    uint8_t srbFlags = 0;
    uint8_t adapter = 0, target = 0;
};

struct ScsiReply {
    uint8_t status = 0;        // SCSI status byte (0 good, 2 check condition, 8 busy, ...)
    SenseData sense;
    uint32_t transferred = 0;  // bytes moved
    uint8_t hostStatus = 0;    // host adapter status (0x12 data over-run or under-run, ...)
};

// What INQUIRY reports.
struct DeviceIdentity {
    uint8_t deviceType = 5;    // 5 CD-ROM, 4 write-once, 0 disk, ...
    bool removable = true;
    uint8_t ansiVersion = 2;   // 0 for drives that report no ANSI version
    std::string vendor;        // 8 characters, blank-padded in the answer
    std::string product;       // 16
    std::string revision;      // 4
    std::string vendorSpecific; // 8 (bytes 36-43; a date on many drives)
};

// One rule of a device's fault script. The rule counts the commands that match its opcode
// (-1: every command); it acts on the nth of them and on the following ones until it has acted
// `times` times (0: on every one from the nth on).
struct Fault {
    enum class Action : uint8_t {
        CheckCondition,  // the command is not executed; check condition with key/asc/ascq
        TargetStatus,    // the command is not executed; SCSI status `value` (busy 0x08, ...)
        AspiStatus,      // the command is not executed; the request completes with SRB_Status `value`
        HostStatus,      // the command is not executed; SS_ERR with SRB_HaStat `value` (0x11 selection time-out)
        NeverComplete,   // the request stays pending until it is aborted or the device is reset
        Delay,           // the command executes; its completion comes `delayMs` ticks later
    };
    int opcode = -1;
    uint32_t nth = 1;
    uint32_t times = 1;
    Action action = Action::CheckCondition;
    uint8_t key = 0, asc = 0, ascq = 0;
    uint8_t value = 0;
    uint32_t delayMs = 0;
    uint32_t seen = 0;       // matching commands counted so far
    uint32_t acted = 0;

    // "op=0x28 nth=3 times=1 check=3/11/00" | "status=0x08" | "aspi=0x82" | "host=0x11" |
    // "hang" | "delay=500"; op defaults to any, nth and times to 1.
    static bool Parse(const std::string& text, Fault* out, std::string* why);
    std::string Format() const;
};

class FaultScript {
public:
    void Add(const Fault& f);
    void Clear();
    std::vector<Fault> Rules() const;
    // Counts the command against every rule and returns the rule that acts on it, if any.
    bool Match(uint8_t opcode, Fault* acting);

private:
    mutable std::mutex lock_;
    std::vector<Fault> rules_;
};

// The commands of one device run one at a time and in the order they were given, as on a target
// of a real bus, while other devices run theirs at once. A command given synchronously runs in
// its caller's thread once every command before it has run; a posted one runs on the device's
// own worker thread, so the host goes on while it runs. Whatever changes a device from outside
// (a new description of the bus, a reset) takes its turn here too.
class CommandQueue {
public:
    CommandQueue();
    ~CommandQueue();  // the worker ends once what was posted has run
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    void Run(const std::function<void()>& fn);
    // `fn` runs in its turn on the worker; what it returns runs there next, once the turn has
    // passed on (a completion routine: the device's next command need not wait for it). A
    // command that that sends to this device runs at once, between the others.
    void Post(std::function<std::function<void()>()> fn);

private:
    struct State;
    static void Work(const std::shared_ptr<State>& s);
    std::shared_ptr<State> state_;
};

// One command as the device saw it.
struct LogEntry {
    uint64_t seq = 0;          // order across the whole bus
    uint32_t tick = 0;
    uint8_t adapter = 0, target = 0, lun = 0;
    std::vector<uint8_t> cdb;
    uint8_t srbFlags = 0;
    uint32_t bufLen = 0;
    DataDir dir = DataDir::None;
    std::vector<uint8_t> dataOut;  // what the host sent (up to the log's data limit)
    uint8_t status = 0;
    uint8_t key = 0, asc = 0, ascq = 0;
    uint8_t hostStatus = 0;
    uint32_t transferred = 0;
    uint8_t aspiStatus = 0;    // the request's final SRB_Status, once it is known (0 while pending)
    std::string fault;         // the fault rule that acted, if one did
    std::string via;           // the path it came by: "aspi", "scsiport", "direct", ...
    uint8_t Opcode() const { return cdb.empty() ? 0 : cdb[0]; }
};

class CommandLog {
public:
    std::vector<LogEntry> Entries() const;
    std::vector<LogEntry> EntriesFor(uint8_t opcode) const;
    void Clear();
    size_t Size() const;
    void SetDataLimit(size_t bytes);
    size_t DataLimit() const;

    // Used by the bus and the manager. The log keeps the most recent commands, and the data of
    // each only while the data it holds stays within its budget; past it an entry keeps the first
    // bytes of its data, so that a long run does not keep the data of every block it wrote.
    static constexpr size_t kKeptEntries = 100000;
    static constexpr size_t kKeptData = size_t(32) << 20;
    static constexpr size_t kDataPrefix = 64;
    void Append(LogEntry e);
    void SetFinalStatus(uint64_t seq, uint8_t aspiStatus);

private:
    mutable std::mutex lock_;
    std::vector<LogEntry> entries_;
    size_t dataLimit_ = 8192;
    size_t dataKept_ = 0;      // bytes of data the entries hold
};

// A target's section of the bus description.
struct DeviceConfig {
    uint8_t adapter = 0, target = 0;
    std::string kind;
    DeviceIdentity identity;          // empty strings and ansi -1: the kind's own
    int ansi = -1;
    std::string tray;                 // a disc path, "blank", or empty
    bool trayOpen = false;
    std::map<std::string, std::string> values; // every key of the section
    std::vector<Fault> faults;

    std::string Value(const std::string& key, const std::string& def = std::string()) const;
    long Number(const std::string& key, long def) const;
};

class ScsiDevice {
public:
    ScsiDevice(const DeviceConfig& config, const DeviceIdentity& defaults);
    virtual ~ScsiDevice();
    ScsiDevice(const ScsiDevice&) = delete;
    ScsiDevice& operator=(const ScsiDevice&) = delete;

    const std::string& Kind() const { return kind_; }
    const DeviceIdentity& Identity() const { return identity_; }
    DeviceIdentity& MutableIdentity() { return identity_; }
    const DeviceConfig& Config() const { return config_; }

    // Called by the bus for every command that no fault replaced.
    void Dispatch(const ScsiRequest& rq, ScsiReply& rp);

    // Direction of a command's data when the request sets no direction flag. The standard
    // opcodes are known here; devices with vendor commands add theirs.
    virtual DataDir DataDirection(const uint8_t* cdb, uint8_t len) const;
    virtual void Execute(const ScsiRequest& rq, ScsiReply& rp) = 0;
    virtual void Inquiry(const ScsiRequest& rq, ScsiReply& rp);

    // Reply helpers. DataIn moves up to the host's buffer (an answer that does not fit is a data
    // over-run); DataOut gives the n bytes the host sent, or null after setting the over-run.
    static void CheckCondition(ScsiReply& rp, uint8_t key, uint8_t asc, uint8_t ascq);
    static bool DataIn(const ScsiRequest& rq, ScsiReply& rp, const void* data, size_t n);
    static const uint8_t* DataOut(const ScsiRequest& rq, ScsiReply& rp, size_t n);
    static uint32_t AllocationLength(const uint8_t* cdb, uint8_t len);

    // Unit attention, reported once on the next command other than INQUIRY and REQUEST SENSE.
    void RaiseUnitAttention(uint8_t asc, uint8_t ascq);
    bool UnitAttentionPending() const { return uaPending_; }
    // A bus device reset: forgets the prevent flag, reports "reset occurred" next.
    virtual void Reset();

    // The tray. A disc on an open tray is not "present".
    std::shared_ptr<Disc> DiscInTray() const { return disc_; }
    bool MediumPresent() const { return disc_ && !trayOpen_; }
    bool TrayIsOpen() const { return trayOpen_; }
    // A person's hands (the bus when the description changes, vxdisc): put a disc in and close
    // the tray, or take it out. Both raise "medium changed".
    virtual void InsertDisc(std::shared_ptr<Disc> disc);
    virtual void RemoveDisc();
    void SetTrayOpen(bool open);
    // START STOP UNIT with LoEj from the host; false (sense set) when removal is prevented.
    bool HostEject(ScsiReply& rp);
    bool HostLoad(ScsiReply& rp);
    bool preventRemoval = false;
    // A recorder sets this: ejecting a disc that was written leaves the disc in the store, and
    // the next load puts a fresh blank disc (of this capacity) in the tray.
    bool freshBlankAfterEject = false;
    uint32_t blankCapacity = 333000;

    // Readiness: not ready without a disc (tray open or closed), becoming ready for the
    // configured spin-up time after a load ("spinup-ms"). CheckReady sets the sense.
    enum class Readiness { Ready, NoMedium, TrayOpen, BecomingReady };
    Readiness ReadyState() const;
    bool CheckReady(ScsiReply& rp);

    // Called after the disc in the tray changed (inserted, removed, replaced by a blank).
    virtual void OnDiscChanged() {}

    FaultScript& Faults() { return faults_; }
    CommandLog& Log() { return log_; }
    CommandQueue& Commands() { return commands_; }

    // The bus keeps the description file in step with tray changes made by the host.
    std::function<void(ScsiDevice&)> onTrayChanged;

protected:
    SenseData lastSense_;

private:
    std::string kind_;
    DeviceIdentity identity_;
    DeviceConfig config_;
    std::shared_ptr<Disc> disc_;
    bool trayOpen_ = false;
    bool uaPending_ = false;
    uint8_t uaAsc_ = 0, uaAscq_ = 0;
    bool blankOnLoad_ = false;
    uint32_t readyAt_ = 0;
    uint32_t spinupMs_ = 0;
    FaultScript faults_;
    CommandLog log_;
    CommandQueue commands_;  // last: it ends first
};

// A key of a target's section beyond those of every device, and what it accepts: `check` gives
// the message for a value it refuses (nothing for a good one); without it any value goes.
struct DeviceKey {
    std::string name;
    std::function<std::string(const std::string& value)> check;
};

// Device kinds by name, with the keys of their own. Plug-in libraries register theirs from a
// static initialiser.
using DeviceMaker = std::function<std::unique_ptr<ScsiDevice>(const DeviceConfig&)>;
void RegisterDeviceKind(const std::string& name, DeviceMaker maker, std::vector<DeviceKey> keys = {});
bool DeviceKindKnown(const std::string& name);
// The keys of a kind's own; false when the kind is not known in this program.
bool DeviceKindKeys(const std::string& name, std::vector<DeviceKey>* keys);
std::vector<std::string> DeviceKinds();
std::unique_ptr<ScsiDevice> MakeDevice(const DeviceConfig& config, std::string* err);

struct DeviceKindRegistrar {
    DeviceKindRegistrar(const std::string& name, DeviceMaker maker, std::vector<DeviceKey> keys = {})
    {
        RegisterDeviceKind(name, std::move(maker), std::move(keys));
    }
};

} // namespace vx::dev
