// The discs in the emulated drives' trays: what a disc holds (sessions, tracks, the sectors) and
// where it comes from (an ISO 9660 image, a CUE sheet with its files, or a disc file that the
// emulated recorders write). Disc files and the disc store are described in DISCFILE.md.
//
// Writers (the emulated recorders) work on a writable disc like this:
//   auto disc = vx::dev::CreateBlankDisc(vx::dev::NewStoreDiscPath(), 333000, &err);
//   DiscSession& s = disc->OpenSession();                 // a new open session
//   DiscTrack& t = disc->AddTrack(s, 1, TrackMode::Mode1, 4, start, 150);
//   disc->AppendSectors(t, data, count, SectorFormat::User2048, &err);   // streams to the store
//   disc->CloseSession(s);  disc->state = DiscState::Appendable;  disc->Save(&err);
// A reader sees only closed sessions.
#pragma once

#include "platform/devices/sector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::dev {

enum class TrackMode : uint8_t { Audio, Mode1, Mode2 };
enum class DiscState : uint8_t { Blank, Appendable, Closed };

const char* TrackModeName(TrackMode m);       // "audio", "mode1", "mode2"
const char* DiscStateName(DiscState s);       // "blank", "appendable", "closed"

// Where a track's sectors are kept. The store of a disc file keeps LBA n at byte n * 2352.
struct TrackSource {
    std::string file;                       // absolute path; empty: the disc's store
    uint64_t offset = 0;                    // byte offset of the sector at the track's start
    SectorFormat format = SectorFormat::Raw2352;
    uint32_t pregapInFile = 0;              // pre-gap blocks (those nearest the start) kept in the
                                            // file before `offset`; the others read as zeros
    bool bigEndianAudio = false;            // samples kept most significant byte first
};

struct DiscTrack {
    uint8_t number = 1;
    TrackMode mode = TrackMode::Mode1;
    uint8_t control = 4;        // Q control nibble: bit 2 data, bit 1 copy permitted,
                                // bit 0 pre-emphasis, bit 3 four channels
    int32_t start = 0;          // LBA of index 1
    uint32_t length = 0;        // blocks from index 1 to the next track's pre-gap or the lead-out
    uint32_t pregap = 0;        // blocks of index 0 before `start`
    std::string isrc;           // 12 characters or empty
    TrackSource source;
    std::map<std::string, std::string> extra;   // a writer's own keys ("x-..."), kept as they are

    int32_t End() const { return start + static_cast<int32_t>(length); }
    bool IsAudio() const { return mode == TrackMode::Audio; }
};

struct DiscSession {
    uint8_t number = 1;
    uint8_t discType = 0x00;    // 0x00 CD-DA or CD-ROM, 0x10 CD-I, 0x20 CD-ROM XA
    bool closed = false;        // lead-in and lead-out are written
    int32_t leadout = 0;        // LBA of the lead-out of a closed session
    std::vector<DiscTrack> tracks;
    std::map<std::string, std::string> extra;
};

enum class ReadStatus { Ok, OutOfRange, Unwritten, IoError };

class Disc {
public:
    enum class Origin { Image, CueSheet, DiscFile };

    Disc();
    ~Disc();
    Disc(const Disc&) = delete;
    Disc& operator=(const Disc&) = delete;

    std::string path;                 // the file loaded from, and saved to
    Origin origin = Origin::DiscFile;
    bool writable = false;            // sectors may be written (disc files with a store)
    DiscState state = DiscState::Blank;
    uint32_t capacity = 333000;       // blocks from LBA 0 to the last possible lead-out start
    std::string mcn;                  // 13 digits or empty
    std::string storeFile;            // absolute path of the store (disc files)
    std::vector<DiscSession> sessions;
    std::map<std::string, std::string> extra;

    // Layout queries. A reader's view is the closed sessions only.
    const DiscTrack* FindTrack(int32_t lba, const DiscSession** session = nullptr, bool closedOnly = true) const;
    const DiscTrack* TrackByNumber(uint8_t number, bool closedOnly = true) const;
    std::vector<const DiscSession*> ClosedSessions() const;
    bool HasReadableSession() const;
    int32_t ReadableEnd() const;      // lead-out of the last closed session, 0 without one
    // Next LBA at which a new track may start (after the open session's last track, or after
    // the last closed session's lead-out and the next lead-in), 0 on a blank disc.
    int32_t NextWritable() const;
    uint32_t UsedBlocks() const;      // up to the end of the last track written

    // The framed 2352-byte sector at lba (any session, pre-gaps generated when not kept). A
    // caller that takes only the user data (or subheader and user data) out of it may spare the
    // making of the EDC and ECC that the store leaves to its readers: withCodes false.
    ReadStatus ReadRaw(int32_t lba, uint8_t* raw, bool closedOnly = true, bool withCodes = true) const;
    SectorKind KindAt(const DiscTrack& t, const uint8_t* raw) const;
    // The block at lba of a track kept in a file of its own, as the file keeps it (format of its
    // source); false for the store, a pre-gap, or a read error.
    bool ReadStored(const DiscTrack& t, int32_t lba, uint8_t* out) const;

    // Writing (writable discs). Sectors in `fmt` are framed as the track's mode needs and kept
    // raw in the store; a track's length grows with AppendSectors.
    DiscSession& OpenSession();       // the open session, made when there is none
    DiscTrack& AddTrack(DiscSession& s, uint8_t number, TrackMode mode, uint8_t control, int32_t start,
                        uint32_t pregap);
    bool WriteSectors(int32_t lba, const uint8_t* data, uint32_t count, SectorFormat fmt, SectorKind kind,
                      std::string* err);
    bool AppendSectors(DiscTrack& t, const uint8_t* data, uint32_t count, SectorFormat fmt, std::string* err);
    // What a recorder writes around a track-at-once track of `written` blocks at `start`: the
    // link block and the four run-in blocks that begin its pre-gap (those at LBA 0 and after),
    // and the two run-out blocks after its last block, each an empty sector of the mode with its
    // mark. The track's length takes the run-out in: written + kRunOutBlocks. Audio frames carry
    // no mark: nothing is written for them (unwritten frames read as silence).
    bool WriteTrackAtOnceLinks(int32_t start, uint32_t written, uint32_t pregap, TrackMode mode, std::string* err);
    // The blocks of a data track that end before its run-out: its length less the run-out blocks
    // kept at its end (the whole length for audio and for tracks without them).
    uint32_t UserBlocks(const DiscTrack& t, bool closedOnly = true) const;
    void CloseSession(DiscSession& s); // sets its lead-out after its last track
    bool Save(std::string* err) const; // the description, atomically; the store is written as it goes

    // Text of the description as Save writes it.
    std::string Describe() const;

private:
    bool WriteLinkingBlock(int32_t lba, TrackMode mode, LinkingBlock type, std::string* err);
    int FileFor(const std::string& file, bool forWrite, std::string* err) const;
    mutable std::mutex filesLock_;
    mutable std::map<std::string, int> readFds_;
    int storeWriteFd_ = -1;
};

SectorKind SectorKindForMode(TrackMode mode);

// Loads an ISO 9660 image (any file of 2048-byte blocks), a CUE sheet (.cue) or a disc file
// (first line "vxdisc 1"). On failure returns null and a message that names the file and what
// is wrong with it.
std::shared_ptr<Disc> LoadDisc(const std::string& path, std::string* err);
std::shared_ptr<Disc> LoadCueSheet(const std::string& path, std::string* err);
std::shared_ptr<Disc> LoadDiscFile(const std::string& path, std::string* err);
std::shared_ptr<Disc> LoadIsoImage(const std::string& path, std::string* err);

// A blank CD-R as a disc file at `path` (".vxd"), with its store beside it (".vxs").
std::shared_ptr<Disc> CreateBlankDisc(const std::string& path, uint32_t capacity, std::string* err);

// The disc store: $VEXMARA_HOME/discs (VEXMARA_HOME defaults to ~/.config/vexmara).
std::string VexmaraHome();
std::string DiscStoreDir();
// A fresh, unused name in the store ("disc-0001.vxd", ...); the folder is made when missing.
std::string NewStoreDiscPath();

} // namespace vx::dev
