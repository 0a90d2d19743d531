// CD sector arithmetic shared by the emulated drives: addresses, raw sector framing (sync,
// header, EDC, ECC) and the Q sub-channel of a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::dev {

constexpr uint32_t kRawSectorSize = 2352;
constexpr uint32_t kUserSectorSize = 2048;
constexpr uint32_t kSubChannelSize = 96;
constexpr int32_t kFramesPerSecond = 75;
constexpr int32_t kMsfOffset = 150; // LBA 0 is 00:02:00

struct Msf {
    uint8_t m = 0, s = 0, f = 0;
};

Msf LbaToMsf(int32_t lba);          // with the 150-frame offset; negative LBAs wrap as on a disc
int32_t MsfToLba(uint8_t m, uint8_t s, uint8_t f);
inline uint8_t ToBcd(uint8_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }
inline uint8_t FromBcd(uint8_t v) { return static_cast<uint8_t>((v >> 4) * 10 + (v & 0x0F)); }

// What a track's sectors hold, as far as framing goes.
enum class SectorKind : uint8_t {
    Audio,       // 2352 bytes of samples
    Mode1,       // 2048 user bytes
    Mode2Form1,  // XA: 8-byte subheader, 2048 user bytes
    Mode2Form2,  // XA: 8-byte subheader, 2324 user bytes
    Mode2,       // formless: 2336 bytes after the header
};

// The layouts in which sectors travel between a host and a drive, and are kept in files.
enum class SectorFormat : uint8_t {
    Raw2352,       // the whole frame (for data: sync, header, user data, EDC/ECC)
    User2048,      // Mode 1 or Form 1 user data
    Xa2056,        // XA subheader and 2048 user bytes (Form 1)
    Mode2_2336,    // everything after the header (subheader included)
};

uint32_t SectorFormatSize(SectorFormat f);
// 2048, 2056, 2336 or 2352 to a format; false for any other size.
bool SectorFormatFromSize(uint32_t size, SectorFormat* out);

uint32_t EdcCompute(const uint8_t* data, size_t len, uint32_t edc = 0);

// Fills sync, header (MSF of lba, mode), EDC and ECC of a raw sector whose user part (and, for
// XA, subheader at 16) is already in place. Mode 2 sectors take their form from the subheader's
// submode (bit 5 = Form 2); a formless Mode 2 sector gets sync and header only.
void FrameMode1(uint8_t* raw, int32_t lba);
void FrameMode2Xa(uint8_t* raw, int32_t lba);
void FrameMode2Formless(uint8_t* raw, int32_t lba);

// Builds a raw 2352-byte sector of the given kind from data in the given format. A Form 1 sector
// given as 2048 bytes gets the data submode 0x08. Returns false when the format cannot carry the
// kind (for example 2048 bytes for audio).
bool BuildRawSector(SectorKind kind, int32_t lba, const uint8_t* data, SectorFormat fmt, uint8_t* raw);

// As a disc file's store keeps a sector: as BuildRawSector, but the EDC and ECC of a Mode 1 or
// Form 1 sector are left zero, to be made by CompleteStoredSector when the whole frame is read.
// Every such sector a drive writes carries them, so all-zero codes can only mean "not made yet"
// (and a sector whose codes are zero indeed is left as it is).
bool BuildStoredSector(SectorKind kind, int32_t lba, const uint8_t* data, SectorFormat fmt, uint8_t* raw);
void CompleteStoredSector(uint8_t* raw);
// What the store keeps before the 2048 user bytes of a Mode 1 or Form 1 sector (sync, header
// and, for Form 1, a data subheader), its count as the result; the bytes after them are zero.
constexpr uint32_t kStoredHeadMax = 24;
uint32_t StoredUserDataHead(SectorKind kind, int32_t lba, uint8_t head[kStoredHeadMax]);

// Takes the part a host asked for out of a raw sector. False when the sector's mode does not
// carry that format (2048 bytes of an audio or Form 2 sector, 2056 of a Mode 1 sector).
bool ExtractFromRaw(SectorKind kind, const uint8_t* raw, SectorFormat fmt, uint8_t* out);

// The kind of a raw data sector from its header (and subheader); Audio when it has no sync.
SectorKind KindOfRawSector(const uint8_t* raw);
bool HasSync(const uint8_t* raw);

// Where a recorder stops and starts writing (track-at-once), the data sectors it writes carry
// their block type in bits 7-5 of the header's mode byte (bits 1-0 keep the data mode). A track
// ends with two run-out blocks; the next track's pre-gap begins with a link block and four
// run-in blocks. Audio frames have no header and carry no mark.
enum class LinkingBlock : uint8_t {
    None = 0,      // a user data block
    RunIn4 = 1,
    RunIn3 = 2,
    RunIn2 = 3,
    RunIn1 = 4,
    Link = 5,
    RunOut2 = 6,
    RunOut1 = 7,
};
constexpr uint32_t kRunOutBlocks = 2;
constexpr uint32_t kRunInBlocks = 4;
// The mark of a raw sector; None for a frame without sync (audio) and for user data.
LinkingBlock LinkingBlockOf(const uint8_t* raw);
inline bool IsRunOut(LinkingBlock b) { return b == LinkingBlock::RunOut1 || b == LinkingBlock::RunOut2; }
// An empty data sector of the kind (zero user data, a zero Form 1 subheader for Mode 2), framed
// with its mark; false for audio, which has no header to carry one.
bool BuildLinkingBlock(SectorKind kind, int32_t lba, LinkingBlock type, uint8_t* raw);

// Q sub-channel of a frame in mode 1 (position): 10 data bytes and the CRC (12 bytes).
struct QPosition {
    uint8_t control = 0;
    uint8_t track = 1;    // binary; 0xAA in the lead-out
    uint8_t index = 1;    // binary; 0 in a pre-gap
    int32_t relative = 0; // frames from index 1 (negative, counting down, in a pre-gap)
    int32_t absolute = 0; // LBA
};
void BuildQ(const QPosition& q, uint8_t out[12]);
uint16_t SubQCrc(const uint8_t* q, size_t len);
// 96 bytes of P-W sub-code, P set in pre-gaps, Q from the position, R-W zero.
void BuildRawSubcode(const QPosition& q, bool pFlag, uint8_t out[96]);

} // namespace vx::dev
