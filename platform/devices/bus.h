// The emulated SCSI bus: its description file ($VEXMARA_HOME/bus.conf), the devices on it, and
// the one bus of the process that the ASPI manager drives.
//
// bus.conf (lines "key = value"; '#' starts a comment line; a value may be quoted "..." to keep
// blanks at its ends):
//
//   log = commands.log            # optional: every command block, appended (relative to VEXMARA_HOME)
//   [adapter 0]                   # adapters are numbered from 0 without gaps
//   identifier = VXEMU SCSI BUS   # HA_Identifier (16 characters at most)
//   scsi-id = 7                   # HA_SCSI_ID, the adapter's own target id
//   [target 0:2]                  # adapter 0, target 2 (logical unit 0)
//   kind = cdrom                  # a device kind (cdrom, generic, and the recorder kinds)
//   vendor = VXEMU                # INQUIRY strings; empty: the kind's own
//   product = CD-ROM READER
//   revision = 1.00
//   vendor-specific = 06/01/96    # INQUIRY bytes 36-43
//   ansi = 2                      # ANSI version (0: a drive that reports none)
//   type = 5                      # device type (generic kind)
//   tray = discs/disc-0001.vxd    # a disc image, CUE sheet or disc file; "blank"; or empty
//   tray-open = no
//   spinup-ms = 0                 # not ready ("becoming ready") this long after a load
//   blank-capacity = 333000       # blocks of a blank disc made for it
//   drive-letter = E              # drive letter of its Windows 95 device entry
//   auto-insert = 1               # its device entry's AutoInsertNotification
//   fault = op=0x28 nth=3 check=3/11/00   # fault rules, one a line (see Fault::Parse)
//   ...                           # other keys are the device kind's own (DeviceKey)
//
// A bad value is an error with its line; a key that neither every device nor the kind reads is
// a warning (BusConfig::warnings), as is a log that cannot be written (commands are then not
// logged). Values written into the file hold no line breaks or other control characters.
//
// Without a bus.conf the embedded default is used: adapter 0 with a Sony CDU920S at target 1,
// the CD-ROM reader at target 2, a Yamaha CDR100 at 3, an IMS CDD2000 at 4 and a Ricoh RO-1420C
// at 5. A target whose kind is not registered (the recorder kinds before their library is
// linked) is absent from the bus.
#pragma once

#include "platform/devices/scsidevice.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::dev {

struct AdapterConfig {
    std::string identifier = "VXEMU SCSI BUS";
    uint8_t scsiId = 7;
    std::map<uint8_t, DeviceConfig> targets;
};

struct BusConfig {
    std::vector<AdapterConfig> adapters;
    std::string logFile;          // absolute, or empty
    std::string sourcePath;       // the file it was read from; empty for the embedded default
    // What was read but not used, each with its line (an unknown key, a log that cannot be
    // written); for the reader to show.
    std::vector<std::string> warnings;

    static BusConfig Default();
    static const char* DefaultText();
    // Parses a description; `name` is used in messages.
    static bool Parse(const std::string& text, const std::string& name, BusConfig* out, std::string* err);
    const DeviceConfig* Target(uint8_t adapter, uint8_t target) const;
};

std::string BusConfigPath();
// Reads the bus description, or the embedded default when the file does not exist.
bool LoadBusConfig(BusConfig* out, std::string* err);
// Sets a target's tray in the bus description (made from the default when missing), under a
// lock and atomically, keeping the rest of the file as it is. `tray` empty takes the disc out.
bool UpdateBusFileTray(uint8_t adapter, uint8_t target, const std::string& tray, bool open, std::string* err);
// Sets or clears (value empty) any key of a target's section.
bool UpdateBusFileValue(uint8_t adapter, uint8_t target, const std::string& key, const std::string& value,
                        std::string* err);

// What the bus did with one command, for the manager.
struct BusOutcome {
    enum class Completion { Now, Delayed, Never, AspiStatus };
    ScsiReply reply;
    Completion completion = Completion::Now;
    uint8_t aspiStatus = 0;
    uint32_t delayMs = 0;
    uint64_t seq = 0;
    std::shared_ptr<ScsiDevice> device;
};

class Bus {
public:
    Bus();
    ~Bus();

    // Brings the bus in line with a description: devices whose section changed are made again,
    // trays follow the description (a new disc raises unit attention). Discs that cannot be
    // loaded leave the tray empty; their messages are returned in `warnings`.
    void Apply(const BusConfig& config, std::vector<std::string>* warnings = nullptr);

    size_t AdapterCount() const;
    const AdapterConfig* Adapter(size_t index) const;
    std::shared_ptr<ScsiDevice> Device(uint8_t adapter, uint8_t target) const;
    // Puts a device of one's own on the bus (tests); replaces what was there.
    void Attach(uint8_t adapter, uint8_t target, std::shared_ptr<ScsiDevice> device);
    void Detach(uint8_t adapter, uint8_t target);

    // Runs one command through the fault script, the device and the log, in this thread once
    // the device's earlier commands have run. The caller has checked the adapter and that a
    // device is there.
    BusOutcome Execute(uint8_t adapter, uint8_t target, uint8_t lun, const uint8_t* cdb, uint8_t cdbLen,
                       uint8_t* data, uint32_t dataLen, uint8_t srbFlags, const char* via = "aspi");
    // Queues one command for the device's own worker, after the device's earlier commands, and
    // returns at once (false: no device there). On the worker `start` is asked first (false: the
    // request was taken back, the command does not run), then `done` gets the outcome before the
    // device's next command runs; what `done` returns runs next on the worker, once the device
    // has gone on (see CommandQueue::Post).
    bool Post(uint8_t adapter, uint8_t target, uint8_t lun, const uint8_t* cdb, uint8_t cdbLen, uint8_t* data,
              uint32_t dataLen, uint8_t srbFlags, std::function<bool()> start,
              std::function<std::function<void()>(BusOutcome&)> done);

    // A direct path for platform code (the SCSI port pass-through, the 16-bit reader library's
    // stand-in): the same as above, completing at once; false when no device is there.
    // `via` names the path in the log ("scsiport", "umbrast", ...). A command that a fault hangs
    // ends with host status 0x09 (time-out).
    bool Command(uint8_t adapter, uint8_t target, uint8_t lun, const uint8_t* cdb, uint8_t cdbLen, uint8_t* data,
                 uint32_t dataLen, DataDir dir, ScsiReply* reply, const char* via = "direct");

    // Every command of every device, in order.
    std::vector<LogEntry> AllCommands() const;

    // Guards the description and the list of devices, never a command: each device keeps its
    // own order (ScsiDevice::Commands), and a command may take this lock (a tray change made by
    // the host follows into the description).
    std::recursive_mutex& Mutex() const { return mutex_; }
    const BusConfig& Config() const { return config_; }
    bool FromFile() const { return !config_.sourcePath.empty(); }
    // Whether tray changes (made by the host, or a blank put in) are written to bus.conf.
    void SetPersistTrays(bool on) { persist_ = on; }

private:
    void WireTray(uint8_t adapter, uint8_t target, ScsiDevice& dev);
    void ApplyTray(ScsiDevice& dev, const DeviceConfig& cfg, std::vector<std::string>* warnings);
    BusOutcome Run(const std::shared_ptr<ScsiDevice>& dev, uint8_t adapter, uint8_t target, uint8_t lun,
                   const uint8_t* cdb, uint8_t cdbLen, uint8_t* data, uint32_t dataLen, uint8_t srbFlags,
                   const char* via);
    void WriteLogLine(const LogEntry& e);

    mutable std::recursive_mutex mutex_;
    BusConfig config_;
    std::map<std::pair<uint8_t, uint8_t>, std::shared_ptr<ScsiDevice>> devices_;
    std::map<std::pair<uint8_t, uint8_t>, std::pair<std::string, bool>> applied_;
    std::atomic<uint64_t> seq_{0};
    std::atomic<bool> persist_{false};
    std::mutex logLock_;     // the command log file
    std::string logRefused_; // the log that could not be opened, said once
};

// The bus of this process: made from bus.conf (or the embedded default) on first use, and made
// to follow the file when it changes. False when the description cannot be read (the manager
// then fails to initialise); `err` says why.
Bus& ProcessBus();
bool RefreshProcessBus(std::string* err = nullptr);
// The bus as the last refresh left it, without looking at the file again (the manager, which
// refreshes once per request).
Bus& RefreshedProcessBus();
// Tests: use this description instead of the file until UnpinProcessBus.
void PinProcessBus(const BusConfig& config);
void UnpinProcessBus();

} // namespace vx::dev
