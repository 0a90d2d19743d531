// The disc inside an emulated recorder: what has been recorded on it so far, session by session,
// with the sectors as the host sent them. The recorder models change it while they write; the
// disc store keeps it in a disc file when the disc leaves the tray.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxrec {

// 74 minutes of program area.
constexpr uint32_t kDefaultCapacity = 333000;
// Blocks of lead-out, lead-in and pre-gap between the end of one session and the first track of
// the next: 6750 after the first session's lead-out, 2250 after later ones.
constexpr uint32_t kFirstLeadout = 6750;
constexpr uint32_t kLaterLeadout = 2250;
constexpr uint32_t kLeadin = 4500;
constexpr uint32_t kPregap = 150;

enum class TrackMode : uint8_t { Audio = 0, Mode1 = 1, Mode2 = 2 };

// How a track's blocks are kept: the bytes per block the host wrote them with.
//   2048  Mode 1 (or XA Form 1) user data
//   2056  XA subheader (8) + 2048 user data
//   2336  Mode 2 user area (subheader + data + EDC/ECC room)
//   2352  raw sector or CD-DA frame
//   2448  CD-DA frame followed by 96 subcode bytes
bool IsStorableBlockSize(uint32_t bytes);

struct Track {
    int number = 0;
    int session = 0;
    uint8_t control = 0;     // Q control nibble: bit 2 data, bit 1 copy permitted, bit 0 pre-emphasis
    TrackMode mode = TrackMode::Mode1;
    int32_t start = 0;       // logical block of index 1
    uint32_t length = 0;     // recorded blocks from start
    uint32_t pregap = 0;     // blocks of index 0 before start
    uint32_t blockBytes = 0; // storage format, see above
    std::string isrc;        // 12 characters or empty
    std::vector<uint8_t> data;

    bool IsAudio() const { return mode == TrackMode::Audio; }
    int32_t End() const { return start + static_cast<int32_t>(length); }
};

struct Session {
    int number = 0;
    bool closed = false;
    int32_t leadout = 0;   // first block of the lead-out once closed
    uint8_t discType = 0;  // table-of-contents disc type: 0x00 CD-DA / CD-ROM, 0x10 CD-I, 0x20 XA
};

class Disc {
public:
    uint32_t capacity = kDefaultCapacity;
    bool finalized = false;  // no further session may be added
    std::string mcn;         // 13 digits or empty
    std::vector<Session> sessions;
    std::vector<Track> tracks;

    bool IsBlank() const { return tracks.empty(); }
    int LastTrackNumber() const { return tracks.empty() ? 0 : tracks.back().number; }
    const Track* FindTrack(int number) const;
    const Track* TrackAt(int32_t lba) const;  // the track whose pregap or data holds lba
    int ClosedSessions() const;
    // The session that the next track goes into (closed sessions + 1).
    int CurrentSession() const { return ClosedSessions() + 1; }
    bool LastSessionOpen() const { return !sessions.empty() && !sessions.back().closed; }
    // Where the next track's index 1 lies, its free blocks, and whether anything can be written.
    int32_t NextWritable() const;
    uint32_t FreeBlocks() const;
    bool Writable() const;
    // Room for closing the current session and still starting another one after it.
    bool RoomForAnotherSession() const;
    // The block after the recorded area: the last session's lead-out, or the end of its last track.
    int32_t RecordedEnd() const;
    // Tracks of one session, in order.
    std::vector<const Track*> SessionTracks(int session) const;

    // Appends a finished track to the current session (opening the session if needed).
    void AddTrack(Track track);
    // Closes the current session; finalize forbids later sessions.
    void CloseSession(uint8_t discType, bool finalize);

    // Reads one block at lba in the form asked for (2048, 2056, 2336, 2352, 2448); false when the
    // block is not recorded or cannot be given in that form.
    bool ReadBlock(int32_t lba, uint32_t blockBytes, uint8_t* out) const;
};

// Sector helpers shared with the disc store.
void MakeRawSector(const Track& t, int32_t lba, const uint8_t* stored, uint8_t out[2352]);
void LbaToMsf(int32_t lba, uint8_t& m, uint8_t& s, uint8_t& f);  // absolute: lba + 150
inline uint8_t ToBcd(unsigned v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }
inline unsigned FromBcd(uint8_t b) { return (b >> 4) * 10u + (b & 0x0F); }
inline bool IsBcd(uint8_t b) { return (b >> 4) < 10 && (b & 0x0F) < 10; }

}  // namespace vxrec
