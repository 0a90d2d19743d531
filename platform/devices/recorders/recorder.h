// The emulated CD-R recorders: one model per supported recorder, each answering its family's
// command set (standard commands, the family's mode pages and vendor commands) against the disc
// in its tray. A model takes one command block at a time and gives back the SCSI status, the
// sense data and the bytes moved; the emulated bus around it adds the fault script and the log.
//
// Behaviour shared by every family:
// - The disc (recdisc.h) is blank, appendable or closed. A track written track-at-once starts at
//   the next writable address: block 0 for the first track, 150 blocks after the end of the
//   previous track of the session, or lead-out + lead-in + 150 after a closed session. Reading a
//   track back gives exactly the blocks the host sent (raw reads get a generated sync, header,
//   EDC and ECC).
// - Fixation closes the session; with the keep-open flag the disc stays appendable, and when
//   there is no room for another session the drive refuses the keep-open fixation (Sony 0xCC,
//   the others 0xAA) so that the host retries without it.
// - A test write (simulation) answers as a real one and changes nothing on the disc.
// - Disc-at-once: the cue sheet lays out every track from 00:00:00 to the lead-out; the host
//   then sends the blocks in order. The Sony family generates the areas whose cue data form
//   says so (index 0 pre-gaps); the others take every block, pre-gaps included, from the host.
//   The session is recorded and the disc closed when the last block arrives.
// - Errors answer with sense data: no open track, wrong block length, beyond the free space,
//   no room for another session, a cue sheet the drive cannot take, a disc change (unit
//   attention 6/28 once after a disc was put in).
// - Ejecting gives the disc to the eject handler (the disc store keeps it) and leaves the tray
//   open; the next command finds "medium not present" once, after which a fresh blank disc is in
//   the tray, as a person would put one in.
#pragma once

#include "platform/devices/recorders/recdisc.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vxrec {

enum class Family { Sony, Ricoh, Ims, Yamaha };
enum class DataDir { None, In, Out };

struct ModelInfo {
    const char* kind;        // device kind named in the bus description
    const char* name;        // model name as the programs show it
    Family family;
    const char* vendor;      // INQUIRY vendor identification
    const char* product;     // INQUIRY product identification
    const char* revision;
    uint8_t deviceType;      // 4 write-once, 5 CD-ROM
    uint8_t maxSpeed;        // 2 or 4
    bool speedPage;          // IMS: has the speed / test-write page 0x23
    bool discAtOnce;         // takes a cue sheet
    uint32_t bufferBytes;    // write buffer
};

const std::vector<ModelInfo>& RecorderModels();
const ModelInfo* FindRecorderModel(std::string_view kind);

struct Reply {
    uint8_t status = 0;        // SCSI status: 0 good, 2 check condition
    uint8_t sense[18] = {};    // fixed-format sense data with a check condition
    uint32_t transferred = 0;  // bytes moved to or from the host
};

// What a family's sense codes are made of.
enum class Err {
    NoMedium, TrayOpen, InvalidCommand, BadCdbField, BadParamField, LbaRange, IllegalMode,
    NoTrack, BadBlockLength, NoSpace, NoRoomForSession, BadTrack, Sequence, BadCueSheet,
    NotBlank, EmptySession, Prevented
};

class Recorder {
public:
    explicit Recorder(const ModelInfo& model);
    virtual ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    const ModelInfo& Model() const { return model_; }

    // Runs one command. data/dataLen is the host's buffer (either direction).
    void Execute(const uint8_t* cdb, int cdbLen, uint8_t* data, uint32_t dataLen, Reply& reply);
    // The direction of a command's data, for requests that set no direction flag.
    DataDir Direction(const uint8_t* cdb) const;

    // Tray, as a person handles it: a disc put in (or null for an empty tray) becomes present
    // with a unit attention; RemoveDisc takes it out, whatever the host's lock says.
    void InsertDisc(std::shared_ptr<Disc> disc);
    std::shared_ptr<Disc> RemoveDisc();
    std::shared_ptr<const Disc> CurrentDisc() const;
    // Called with the disc when the host ejects it (from the thread of the command).
    void SetEjectHandler(std::function<void(std::shared_ptr<Disc>)> handler);
    // Whether a disc change raises a unit attention of the model's own (off when the bus adds it).
    void SetReportUnitAttention(bool on) { reportUnitAttention_ = on; }

    // Current settings, for tests and the bus listing.
    uint32_t BlockLength() const { return blockLength_; }
    bool TestWrite() const { return testWrite_; }
    int Speed() const { return speed_; }
    bool Prevented() const { return prevent_; }
    bool TrackOpen() const { return open_.active; }
    bool DiscAtOnceActive() const { return dao_.loaded; }

protected:
    struct Ctx {
        const uint8_t* cdb;
        int cdbLen;
        uint8_t* data;
        uint32_t dataLen;
        Reply& reply;
    };

    // Family hooks.
    virtual bool Vendor(Ctx& c) = 0;                  // false: not a vendor command of the family
    virtual DataDir VendorDirection(uint8_t op) const = 0;
    virtual void SenseCode(Err e, uint8_t& key, uint8_t& asc, uint8_t& ascq) const;
    // Mode pages: false when the family has no such page.
    virtual bool SensePage(uint8_t code, uint8_t pageControl, std::vector<uint8_t>& page) = 0;
    virtual bool SelectPage(Ctx& c, const uint8_t* page, uint32_t len) = 0;
    virtual std::vector<uint8_t> PageCodes() const = 0;
    virtual void Write10(Ctx& c);
    virtual void SynchronizeCache(Ctx& c);
    virtual uint8_t MediumKindBits() const;
    virtual std::vector<uint8_t> InquiryData() const;
    virtual void OnDiscChange() {}

    // Helpers for the families.
    bool Fail(Ctx& c, Err e);
    void DataIn(Ctx& c, const uint8_t* src, uint32_t n);
    bool NeedDisc(Ctx& c);
    Disc& D() { return *disc_; }
    const Disc& D() const { return *disc_; }
    uint8_t MediumType() const;
    int NextTrackNumber() const { return disc_ ? disc_->LastTrackNumber() + 1 : 1; }

    // Track-at-once.
    bool StartTrack(Ctx& c, int requested, TrackMode mode, uint8_t control);
    bool AppendBlocks(Ctx& c, const uint8_t* data, uint32_t blocks, uint32_t bytesPerBlock);
    void CloseTrack();
    bool Fixate(Ctx& c, bool keepOpen, uint8_t discType);
    bool ReserveTrack(Ctx& c, uint32_t blocks);
    int32_t OpenTrackNextWritable() const { return open_.start + static_cast<int32_t>(open_.written); }
    // Answer of the shared 0xE5 track information command; 0 when the track cannot be described.
    uint32_t TrackInformation(int track, uint8_t* out, uint32_t size, uint8_t lengthByte) const;
    bool FirstWritable(Ctx& c, int track, int32_t& address);
    // The vendor commands that the Ricoh, IMS and Yamaha drives share: 0xE2 first writable
    // address, 0xE4 reserve track, 0xE5 track information (of trackInfoSize bytes), 0xE9
    // fixation, 0xEE read session. False for any other command.
    bool SharedVendor(Ctx& c, uint32_t trackInfoSize);

    // Disc-at-once.
    bool LoadCueSheet(Ctx& c, const uint8_t* cue, uint32_t len, bool driveFillsGaps);
    bool DaoWrite(Ctx& c, const uint8_t* data, uint32_t blocks, uint32_t bytesPerBlock);
    // Block size of a Sony byte-count write: what the cue sheet and the count agree on.
    uint32_t DaoBlockBytes(uint32_t count) const;
    void AbandonDao();

    static uint8_t DiscTypeFromFormat(uint8_t format);

    struct OpenTrackState {
        bool active = false;
        bool simulated = false;
        int number = 0;
        int32_t start = 0;
        uint32_t written = 0;
        uint32_t limit = 0;  // reserved length, 0 none
        TrackMode mode = TrackMode::Mode1;
        uint8_t control = 0;
        uint32_t blockBytes = 0;
        std::vector<uint8_t> data;
    };
    struct DaoArea {
        int32_t begin = 0, end = 0;
        int track = 0;  // index into DaoState::tracks
        int index = 0;
        bool host = true;
        uint32_t preferredBytes = 0;
    };
    struct DaoTrack {
        int number = 0;
        uint8_t control = 0;
        TrackMode mode = TrackMode::Audio;
        int32_t pregapStart = 0, start = 0, end = 0;
        uint32_t blockBytes = 0;
        std::string isrc;
        std::vector<uint8_t> data;
    };
    struct DaoState {
        bool loaded = false;
        bool simulated = false;
        bool started = false;
        int32_t cursor = 0;
        int32_t leadout = 0;
        std::string mcn;
        std::vector<DaoTrack> tracks;
        std::vector<DaoArea> areas;
    };

    const ModelInfo& model_;
    std::shared_ptr<Disc> disc_;
    bool trayOpen_ = false;
    bool refillPending_ = false;  // the tray was opened by the host; a blank comes next
    bool unitAttention_ = false;
    bool reportUnitAttention_ = true;
    bool prevent_ = false;
    uint32_t blockLength_ = 2048;
    int speed_ = 2;
    bool testWrite_ = false;
    uint32_t reservation_ = 0;
    OpenTrackState open_;
    DaoState dao_;
    uint8_t lastSense_[18] = {};

private:
    void Dispatch(Ctx& c);
    void Inquiry(Ctx& c);
    void ModeSense(Ctx& c);
    void ModeSelect(Ctx& c);
    void StartStop(Ctx& c);
    void ReadCapacity(Ctx& c);
    void Read10(Ctx& c);
    void ReadCdda(Ctx& c);
    void ReadToc(Ctx& c);
    void ReadSubChannel(Ctx& c);
    void Verify(Ctx& c);
    void DaoCommit();
    void Eject();

    std::function<void(std::shared_ptr<Disc>)> ejectHandler_;
    mutable std::recursive_mutex mutex_;

protected:
    void EjectFromHost(Ctx& c);
    void LoadFromHost();
};

std::unique_ptr<Recorder> CreateRecorder(const ModelInfo& model);
std::unique_ptr<Recorder> CreateRecorder(std::string_view kind);

// Byte helpers.
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
inline uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void PutBe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void PutBe24(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
}
inline void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace vxrec
