// How a recorder sees the disc in its tray: every session, open or closed, and where the next
// track goes. A track written track-at-once ends with two run-out blocks, which the drives count
// in the track's length (readers take them off); the next track starts (index 1) 150 blocks after
// the end of the previous track of its session; the first track of the disc at block 0; the first track of a
// later session after the previous session's lead-out (6750 blocks after the first session,
// 2250 after later ones), the next lead-in (4500) and its own pre-gap (150).
#pragma once

#include "platform/devices/disc.h"

#include <cstdint>
#include <vector>

namespace vxrec {

using vx::dev::Disc;
using vx::dev::DiscSession;
using vx::dev::DiscState;
using vx::dev::DiscTrack;
using vx::dev::TrackMode;

constexpr uint32_t kFirstLeadout = 6750;
constexpr uint32_t kLaterLeadout = 2250;
constexpr uint32_t kLeadin = 4500;
constexpr uint32_t kPregap = 150;
constexpr uint32_t kRunOut = vx::dev::kRunOutBlocks;

std::vector<const DiscTrack*> AllTracks(const Disc& d);
const DiscTrack* FindTrackNumber(const Disc& d, int number);
int LastTrackNumber(const Disc& d);
bool IsBlank(const Disc& d);
// Sessions holding tracks, and whether the last of them is still open.
int RecordedSessions(const Disc& d);
int ClosedSessions(const Disc& d);
bool LastSessionOpen(const Disc& d);
// The session number a new track gets.
int CurrentSession(const Disc& d);
int SessionOfTrack(const Disc& d, int number);
// The block after what is recorded: the last closed session's lead-out, or the end of the open
// session's last track.
int32_t RecordedEnd(const Disc& d);
int32_t NextTrackStart(const Disc& d);
bool Writable(const Disc& d);
uint32_t FreeBlocks(const Disc& d);
// Whether the current session can be closed with room left for another one after it.
bool RoomForAnotherSession(const Disc& d);
// One block in the form a host asks for (2048, 2056, 2332, 2336, 2352 bytes, and 2448 of audio
// with its sub-code), from any session; false when the block is not recorded or has no such form
// (2048 bytes of an audio frame).
enum class BlockRead { Ok, NotRecorded, WrongMode, IoError };
BlockRead ReadBlock(const Disc& d, int32_t lba, uint32_t bytes, uint8_t* out);

inline uint8_t ToBcd(unsigned v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }
inline unsigned FromBcd(uint8_t b) { return (b >> 4) * 10u + (b & 0x0F); }
inline bool IsBcd(uint8_t b) { return (b >> 4) < 10 && (b & 0x0F) < 10; }

}  // namespace vxrec
