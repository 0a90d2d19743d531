// The emulated CD-R recorders: one device kind per supported recorder model, each answering its
// family's command set (standard commands, the family's mode pages and vendor commands) against
// the disc in its tray. The bus around them (platform/devices) gives every device the tray,
// INQUIRY, REQUEST SENSE, unit attention after a disc change, the fault script and the log.
//
// Behaviour shared by every family:
// - The disc is a disc file of the store: blank, appendable or closed. Track-at-once tracks go
//   where layout.h says and end with two run-out blocks; the pre-gap of each begins with a link
//   block and four run-in blocks. Data sectors of those blocks carry their block type in the mode
//   byte (sector.h, LinkingBlock), which raw reads show; the recorders' own user data reads give
//   their empty user data. Reading a track back gives exactly the blocks the host sent (raw
//   reads get a generated sync, header, EDC and ECC). The disc file's description is saved
//   whenever a track, a session or a disc-at-once run ends.
// - Fixation closes the session; with the keep-open flag the disc stays appendable, and when
//   there is no room for another session the drive refuses the keep-open fixation (Sony ASC
//   0xCC, the others 0xAA) so that the host retries without it.
// - A test write (simulation) answers as a real one and writes nothing: the disc stays as it was.
//   So a fixation after simulated tracks finds the session empty (each family's sense for it),
//   and a fixation in test-write mode of a session with real tracks answers GOOD and leaves the
//   session open.
// - Disc-at-once: the cue sheet lays out every track from 00:00:00 to the lead-out; the host
//   then sends the blocks in order. The Sony family generates the areas whose cue data form says
//   so (the index 0 pre-gaps of the Sony cue sheet); the others take every block, pre-gaps
//   included, from the host. The session is recorded and the disc closed when the last block has
//   arrived. The block size of each write comes from the request (blocks and byte count), as the
//   cue sheet decides the tracks' sector forms.
// - Errors answer with sense data: no open track, wrong block length, beyond the free space, no
//   room for another session, a cue sheet the drive cannot take, a disc that is not blank.
// - A Sony drive's READ CAPACITY and table of contents end where the recorded part ends. The
//   other families describe a writable disc by its recordable area: READ CAPACITY gives the
//   disc's last block and the track table of contents ends at the last possible lead-out. A
//   Yamaha drive answers the table of contents of a blank disc with its header alone.
// - Ejecting a written disc leaves it in the store; the next load puts a fresh blank in the tray.
//
// Bus description values of the recorder kinds: blank-capacity (blocks, default 333000).
#pragma once

#include "platform/devices/recorders/layout.h"
#include "platform/devices/scsidevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vxrec {

using vx::dev::DataDir;
using vx::dev::DeviceConfig;
using vx::dev::ScsiReply;
using vx::dev::ScsiRequest;

enum class Family { Sony, Ricoh, Ims, Yamaha };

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

// What a family's sense codes are made of.
enum class Err {
    InvalidCommand, BadCdbField, BadParamField, LbaRange, IllegalMode, NoTrack, BadBlockLength, NoSpace,
    NoRoomForSession, BadTrack, Sequence, BadCueSheet, NotBlank, EmptySession, Medium
};

class Recorder : public vx::dev::ScsiDevice {
public:
    Recorder(const DeviceConfig& config, const ModelInfo& model);
    ~Recorder() override;

    const ModelInfo& Model() const { return model_; }

    void Execute(const ScsiRequest& rq, ScsiReply& rp) override;
    DataDir DataDirection(const uint8_t* cdb, uint8_t len) const override;
    void OnDiscChanged() override;

    // Current settings, for tests and the bus listing.
    uint32_t BlockLength() const { return blockLength_; }
    bool TestWrite() const { return testWrite_; }
    int Speed() const { return speed_; }
    bool TrackIsOpen() const { return open_.active; }
    bool DiscAtOnceActive() const { return dao_.loaded; }

protected:
    struct Ctx {
        const ScsiRequest& rq;
        ScsiReply& rp;
        const uint8_t* cdb;
    };

    // Family hooks.
    virtual bool Vendor(Ctx& c) = 0;  // false: not a vendor command of the family
    virtual DataDir VendorDirection(uint8_t op) const = 0;
    virtual void SenseCode(Err e, uint8_t& key, uint8_t& asc, uint8_t& ascq) const;
    // Mode pages: false when the family has no such page.
    virtual bool SensePage(uint8_t code, uint8_t pageControl, std::vector<uint8_t>& page) = 0;
    virtual bool SelectPage(Ctx& c, const uint8_t* page, uint32_t len) = 0;
    virtual std::vector<uint8_t> PageCodes() const = 0;
    virtual void Write10(Ctx& c);
    virtual void SynchronizeCache(Ctx& c);
    virtual uint8_t MediumKindBits() const;
    virtual bool ReportsRecordableArea() const { return true; }
    // Whether the table of contents of a blank disc already names the recordable area; a drive
    // that says no answers it with a bare header.
    virtual bool BlankTocNamesArea() const { return true; }
    virtual void OnNewDisc() {}
    // Whether the drive takes and gives CD-DA samples most significant byte first in its
    // track-at-once writes and its reads (the Philips and Ricoh drives); disc-at-once data comes
    // as the disc holds it.
    virtual bool HostAudioBigEndian() const { return false; }

    // Helpers for the families.
    bool Fail(Ctx& c, Err e);
    bool Ready(Ctx& c);  // a disc is in, ready; else the sense is set
    void Answer(Ctx& c, const uint8_t* data, uint32_t n, uint32_t allocation);
    const uint8_t* Sent(Ctx& c, uint32_t n);  // the host's data, null (and sense) when short
    Disc& D() { return *DiscInTray(); }
    const Disc& D() const { return *DiscInTray(); }
    uint8_t MediumType() const;
    void SaveDisc();
    // The tray on the host's command (START STOP UNIT, the vendor load and unload commands).
    void EjectByHost(Ctx& c);
    void LoadByHost(Ctx& c);

    // Track-at-once.
    bool StartTrack(Ctx& c, int requested, TrackMode mode, uint8_t control);
    bool AppendBlocks(Ctx& c, const uint8_t* data, uint32_t blocks, uint32_t bytesPerBlock);
    void CloseTrack();
    bool Fixate(Ctx& c, bool keepOpen, uint8_t discType);
    bool ReserveTrack(Ctx& c, uint32_t blocks);
    int32_t OpenTrackNextWritable() const { return open_.start + static_cast<int32_t>(open_.written); }
    // The shared 0xE5 track information answer (size bytes); 0 when the track cannot be described.
    uint32_t TrackInformation(int track, uint8_t* out, uint32_t size) const;
    bool FirstWritable(Ctx& c, int track, int32_t& address);
    // The vendor commands that the Ricoh, IMS and Yamaha drives share: 0xE2 first writable
    // address, 0xE4 reserve track, 0xE5 track information (of trackInfoSize bytes), 0xE9
    // fixation, 0xEE read session. False for any other command.
    bool SharedVendor(Ctx& c, uint32_t trackInfoSize);

    // Disc-at-once.
    bool LoadCueSheet(Ctx& c, const uint8_t* cue, uint32_t len, bool driveFillsGaps);
    bool DaoWrite(Ctx& c, const uint8_t* data, uint32_t blocks, uint32_t bytesPerBlock);
    // Block size of a byte-count write: what the cue sheet, the count and the block length agree on.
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
    uint32_t blockLength_ = 2048;
    int speed_ = 2;
    bool testWrite_ = false;
    uint32_t reservation_ = 0;
    OpenTrackState open_;
    DaoState dao_;

private:
    void Dispatch2(Ctx& c);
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
    // Puts blocks into the disc's store at lba; the track joins the disc's layout when it ends.
    bool StoreBlocks(int32_t lba, TrackMode mode, const uint8_t* data, uint32_t blocks, uint32_t bytes);
    void AddToLayout(int number, TrackMode mode, uint8_t control, int32_t start, uint32_t length, uint32_t pregap,
                     const std::string& isrc);

    std::shared_ptr<Disc> lastDisc_;
};

std::unique_ptr<Recorder> CreateRecorder(const DeviceConfig& config, const ModelInfo& model);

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
