/*
 * Models a CD as sessions of tracks addressed by logical block, and turns each address into a full
 * raw sector. A read finds the track that covers the address, then takes the sector from the
 * track's own file or from the disc's store file, and makes an empty sector where neither holds
 * one. Writes go straight to the store, while sessions, tracks and lengths change in memory and
 * reach the disc file through Save. A recording therefore opens a session, adds a track, appends
 * sectors, closes the session and saves. Loaders build the same structure from a text disc file or
 * a plain ISO image, and file descriptors are opened on first use and shared under one lock.
 */
#include "platform/devices/disc.h"
#include "platform/devices/textutil.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vx::dev {

// The words are those LoadDiscFile accepts after "mode", so a changed or added one must be changed
// there too or saved discs no longer load. A value outside the enum gives "mode1".
const char* TrackModeName(TrackMode m)
{
    switch (m) {
    case TrackMode::Audio: return "audio";
    case TrackMode::Mode1: return "mode1";
    case TrackMode::Mode2: return "mode2";
    }
    return "mode1";
}

// Describe writes these words on the state line and LoadDiscFile compares against the same three,
// so both places must agree.
const char* DiscStateName(DiscState s)
{
    switch (s) {
    case DiscState::Blank: return "blank";
    case DiscState::Appendable: return "appendable";
    case DiscState::Closed: return "closed";
    }
    return "blank";
}

// A Mode 2 track may mix forms sector by sector; Form 1 is just the starting point, used for empty
// sectors and for input without a subheader. Mode2KindOf settles the form where the eight
// subheader bytes are at hand.
SectorKind SectorKindForMode(TrackMode mode)
{
    switch (mode) {
    case TrackMode::Audio: return SectorKind::Audio;
    case TrackMode::Mode1: return SectorKind::Mode1;
    case TrackMode::Mode2: return SectorKind::Mode2Form1;
    }
    return SectorKind::Mode1;
}

namespace {

// Form of a Mode 2 sector from the 8 bytes after its header.
SectorKind Mode2KindOf(const uint8_t* sub)
{
    // An XA sector carries its four-byte subheader twice, so unequal copies mean a formless
    // sector. With 00 00 20 00 twice the result is Form 2, with 00 00 08 00 twice it is Form 1;
    // eight zero bytes also match and give Form 1.
    if (std::memcmp(sub, sub + 4, 4) != 0)
        return SectorKind::Mode2;
    return (sub[2] & 0x20) ? SectorKind::Mode2Form2 : SectorKind::Mode2Form1;
}

// Gives a reader a well-formed sector with zero user data where nothing was recorded. Audio needs
// no framing, as zero samples are silence.
void EmptySector(SectorKind kind, int32_t lba, uint8_t* raw)
{
    std::memset(raw, 0, kRawSectorSize);
    switch (kind) {
    case SectorKind::Audio: break;
    case SectorKind::Mode1: FrameMode1(raw, lba); break;
    case SectorKind::Mode2Form1:
    case SectorKind::Mode2Form2:
        // Both subheader copies start after the 16 bytes of sync and header, so their third bytes
        // are at 16 + 2 and 20 + 2. They are set alike, and before the framing call, so that it
        // works on a finished subheader.
        raw[18] = raw[22] = (kind == SectorKind::Mode2Form2) ? 0x20 : 0x00;
        FrameMode2Xa(raw, lba);
        break;
    case SectorKind::Mode2: FrameMode2Formless(raw, lba); break;
    }
}

// A bare file name has an empty parent, which becomes "." so that it still names a directory.
std::string Dirname(const std::string& path)
{
    fs::path p(path);
    auto parent = p.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Relative names are taken from the directory of the disc file, not the process's current one, so
// a disc and its files can be moved together. With base /a/b/d.vxd, "../t.bin" gives /a/t.bin. The
// normalising works on the text alone and does not look at symbolic links.
std::string Resolve(const std::string& base, const std::string& file)
{
    if (!file.empty() && file[0] == '/')
        return file;
    return (fs::path(Dirname(base)) / file).lexically_normal().string();
}

// All of iov, whose pieces add up to len bytes, at off.
bool WriteAllVector(int fd, struct iovec* iov, int count, size_t len, off_t off)
{
    // The caller's iov array is used up as the write goes on: bases, lengths and the pointer
    // itself move forward, so the array cannot be reused afterwards. On failure some of the bytes
    // may already be in the file.
    while (len) {
        ssize_t n = pwritev(fd, iov, count, off);
        if (n < 0) {
            // An interrupted call wrote nothing, so the same pieces go again at the same offset.
            if (errno == EINTR)
                continue;
            return false;
        }
        len -= static_cast<size_t>(n);
        off += n;
        // What a short write left: the pieces not yet written, the first one's rest.
        for (size_t done = static_cast<size_t>(n); done && count;) {
            // For pieces of 16, 2048 and 288 bytes, a short write of 1000 uses up the first 16,
            // then moves the second on by 984 and leaves it 1064 bytes long.
            const size_t step = std::min(done, iov->iov_len);
            iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + step;
            iov->iov_len -= step;
            done -= step;
            // An empty piece gives a step of 0 and is still passed over here, so each turn either
            // lowers done or moves to the next piece.
            if (iov->iov_len == 0)
                ++iov, --count;
        }
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t len, off_t off)
{
    // The iovec type has no const form; pwritev only reads through the pointer, so the caller's
    // data stays unchanged.
    struct iovec one = {const_cast<void*>(data), len};
    return WriteAllVector(fd, &one, 1, len, off);
}

// Mode 1 or Form 1 user data go to the store as they come from the host, between their heads
// and zero codes (which a raw read makes): no copy of them is made.
bool WriteUserData(int fd, int32_t lba, const uint8_t* data, uint32_t count, SectorKind kind)
{
    // One block of zeros serves as the tail of every sector, since the pieces only point at it.
    static const uint8_t kZeros[kRawSectorSize] = {};
    constexpr uint32_t kBatch = 256; // three pieces a sector, within the system's limit
    // Each sector of a batch needs its own row, because the pieces point into these heads until
    // the write is done. The batch of 256 makes 768 pieces; Linux accepts 1024 in one call, so 512
    // sectors would be too many.
    uint8_t heads[kBatch][kStoredHeadMax];
    struct iovec iov[kBatch * 3];
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(kBatch, count - done);
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t at = lba + static_cast<int32_t>(done + i);
            const uint32_t head = StoredUserDataHead(kind, at, heads[i]);
            iov[3 * i] = {heads[i], head};
            iov[3 * i + 1] = {const_cast<uint8_t*>(data) + static_cast<size_t>(done + i) * kUserSectorSize,
                              kUserSectorSize};
            // The tail fills whatever the head and the 2048 data bytes leave of the raw sector, so
            // the three pieces add up to 2352 bytes: a 16-byte head leaves 288.
            iov[3 * i + 2] = {const_cast<uint8_t*>(kZeros), kRawSectorSize - kUserSectorSize - head};
        }
        // A sector's place in the store is its address times the raw sector size, so address 100
        // lies at byte 235200. Areas nobody wrote become holes in the file, which read as zeros.
        if (!WriteAllVector(fd, iov, static_cast<int>(3 * n), static_cast<size_t>(n) * kRawSectorSize,
                            static_cast<off_t>(lba + static_cast<int32_t>(done)) * kRawSectorSize))
            return false;
        done += n;
    }
    return true;
}

// Reads up to len bytes; what lies past the end of the file reads as zeros.
bool ReadPadded(int fd, void* data, size_t len, off_t off)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    size_t got = 0;
    // pread may return less than asked, so it is repeated from the point reached. False is kept
    // for real read errors; a file that is too short is not one.
    while (got < len) {
        ssize_t n = pread(fd, p + got, len - got, off + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Zero means the end of the file. A sector that the end cuts through keeps the bytes it
        // has, and the rest is cleared below.
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    std::memset(p + got, 0, len - got);
    return true;
}

} // namespace

Disc::Disc() = default;

Disc::~Disc()
{
    // FileFor hands out these descriptors without giving them away, so the disc closes them and no
    // caller may use one after the disc is gone.
    for (auto& [name, fd] : readFds_)
        if (fd >= 0)
            close(fd);
    if (storeWriteFd_ >= 0)
        close(storeWriteFd_);
}

// Returns a shared descriptor that the caller must not close, or -1 with the reason in err if err
// is given. The lock covers the cache alone: reads and writes pass their own offsets to pread and
// pwritev, so threads can share a descriptor without moving each other's position.
int Disc::FileFor(const std::string& file, bool forWrite, std::string* err) const
{
    std::lock_guard<std::mutex> lock(filesLock_);
    if (forWrite) {
        // There is one write descriptor for the disc, and once it is open the file argument is no
        // longer looked at, so writers must pass storeFile.
        if (storeWriteFd_ < 0) {
            std::string why;
            // O_CREAT lets a store that does not exist yet appear with the first write. O_NOFOLLOW
            // makes the open fail if the name is a symbolic link, in line with the check
            // LoadDiscFile makes.
            int fd = OpenRegularFile(file, O_RDWR | O_CREAT | O_NOFOLLOW, &why);
            if (fd < 0) {
                if (err)
                    *err = "cannot write the store: " + why;
                return -1;
            }
            // An opened descriptor changes nothing the disc describes, so a const method may fill
            // it in. The lock held above keeps two threads from both opening the store.
            const_cast<Disc*>(this)->storeWriteFd_ = fd;
        }
        return storeWriteFd_;
    }
    auto it = readFds_.find(file);
    if (it != readFds_.end())
        return it->second;
    // A pipe or a device put where a track's file was must not stall the reader.
    std::string why;
    int fd = OpenRegularFile(file, O_RDONLY, &why);
    if (fd < 0 && err)
        *err = why;
    // A failed open is not remembered, so a store created by a later write is found by the next
    // read.
    if (fd >= 0)
        readFds_[file] = fd;
    return fd;
}

// Returns a pointer into the session's track list, which adding a track or session can invalidate.
// The session argument may be null, and it is left untouched when nothing is found.
const DiscTrack* Disc::FindTrack(int32_t lba, const DiscSession** session, bool closedOnly) const
{
    for (const auto& s : sessions) {
        if (closedOnly && !s.closed)
            continue;
        for (const auto& t : s.tracks) {
            // A track owns its pre-gap as well: one with start 0, pre-gap 150 and length 1000
            // covers addresses -150 to 999.
            if (lba >= t.start - static_cast<int32_t>(t.pregap) && lba < t.End()) {
                if (session)
                    *session = &s;
                return &t;
            }
        }
    }
    return nullptr;
}

const DiscTrack* Disc::TrackByNumber(uint8_t number, bool closedOnly) const
{
    for (const auto& s : sessions) {
        if (closedOnly && !s.closed)
            continue;
        for (const auto& t : s.tracks)
            if (t.number == number)
                return &t;
    }
    return nullptr;
}

std::vector<const DiscSession*> Disc::ClosedSessions() const
{
    std::vector<const DiscSession*> out;
    // A closed session without tracks is left out because CloseSession gives it a lead-out of 0,
    // which ReadableEnd would otherwise take for the end of the disc. The pointers last until the
    // session list changes.
    for (const auto& s : sessions)
        if (s.closed && !s.tracks.empty())
            out.push_back(&s);
    return out;
}

bool Disc::HasReadableSession() const
{
    return !ClosedSessions().empty();
}

int32_t Disc::ReadableEnd() const
{
    auto closed = ClosedSessions();
    // Sessions lie in rising order, so the last closed one has the highest lead-out. Without any,
    // 0 puts every address out of range for a closed-only reader.
    return closed.empty() ? 0 : closed.back()->leadout;
}

// Gives the address at which the next track's data can begin if it directly continues what is
// recorded.
int32_t Disc::NextWritable() const
{
    if (sessions.empty())
        return 0;
    const DiscSession& last = sessions.back();
    if (!last.closed) {
        if (!last.tracks.empty())
            return last.tracks.back().End();
        // An open session without tracks starts where the previous one left room for it.
        if (sessions.size() == 1)
            return 0;
        const DiscSession& prev = sessions[sessions.size() - 2];
        // Between a lead-out and the next session's first track lie the rest of the lead-out (6750
        // blocks after session 1, 2250 after later ones), a lead-in of 4500 and a pre-gap of 150.
        // That makes 11400 or 6900 blocks: a first session with its lead-out at 10000 puts the
        // next data at 21400.
        return prev.leadout + (prev.number == 1 ? 6750 : 2250) + 4500 + 150;
    }
    // With the last session closed, the next write must open a new one, so the same gap applies.
    // Session numbers are positions plus one, so testing the size here asks the same as testing
    // the number above.
    return last.leadout + (sessions.size() == 1 ? 6750 : 2250) + 4500 + 150;
}

uint32_t Disc::UsedBlocks() const
{
    // Starting from 0 makes a blank disc report 0 and keeps the result from being negative before
    // the cast. A closed session counts up to its lead-out, which may lie beyond its last track.
    int32_t end = 0;
    for (const auto& s : sessions) {
        for (const auto& t : s.tracks)
            end = std::max(end, t.End());
        if (s.closed)
            end = std::max(end, s.leadout);
    }
    return static_cast<uint32_t>(end);
}

// Audio is decided by the track and not by the bytes, since samples may take any value, even that
// of a sync pattern. Data sectors are judged one by one, so the raw sector must already be filled
// in.
SectorKind Disc::KindAt(const DiscTrack& t, const uint8_t* raw) const
{
    if (t.IsAudio())
        return SectorKind::Audio;
    return KindOfRawSector(raw);
}

// On Ok, raw holds a full sector, but not necessarily a recorded one: gaps and unwritten places
// also give Ok with an empty sector. Only a failure to open or read a track's file, or to read the
// store, gives IoError.
ReadStatus Disc::ReadRaw(int32_t lba, uint8_t* raw, bool closedOnly, bool withCodes) const
{
    const DiscTrack* t = FindTrack(lba, nullptr, closedOnly);
    if (!t) {
        // The limit depends on the reader. With capacity 360000 and a closed end of 1000, an
        // address of 5000 outside any track is OutOfRange for a closed-only reader and Unwritten
        // for a recorder.
        int32_t end = closedOnly ? ReadableEnd() : static_cast<int32_t>(capacity);
        if (lba < 0 || lba >= end)
            return ReadStatus::OutOfRange;
        return ReadStatus::Unwritten;
    }
    SectorKind kind = SectorKindForMode(t->mode);
    const TrackSource& src = t->source;
    // A track without a file of its own has its sectors in the store. Negative addresses, which
    // the first track's pre-gap reaches, have no place there, as their file offset would be
    // negative.
    if (src.file.empty()) {
        if (storeFile.empty() || lba < 0) {
            EmptySector(kind, lba, raw);
            return ReadStatus::Ok;
        }
        int fd = FileFor(storeFile, false, nullptr);
        if (fd < 0) {
            // A store not yet written to holds nothing but unwritten sectors.
            EmptySector(kind, lba, raw);
            return ReadStatus::Ok;
        }
        if (!ReadPadded(fd, raw, kRawSectorSize, static_cast<off_t>(lba) * kRawSectorSize))
            return ReadStatus::IoError;
        // A data sector nobody wrote comes back as zeros without a sync pattern, which tells it
        // from a recorded one. Audio has no sync, so its bytes are taken as they are, and a hole
        // plays as silence. The codes left out when writing are made only if the caller asks for
        // them.
        if (!t->IsAudio() && !HasSync(raw))
            EmptySector(kind, lba, raw);
        else if (!t->IsAudio() && withCodes)
            CompleteStoredSector(raw);
        return ReadStatus::Ok;
    }

    uint32_t size = SectorFormatSize(src.format);
    int64_t rel = static_cast<int64_t>(lba) - t->start;
    // Source offset marks the track's start, and pregapInFile says how many sectors before it the
    // file also holds. With start 1000 and 150 such sectors, address 850 is read from the file and
    // 849 gives an empty sector.
    if (rel < 0 && -rel > static_cast<int64_t>(src.pregapInFile)) {
        EmptySector(kind, lba, raw);
        return ReadStatus::Ok;
    }
    // For 2352-byte sectors and an offset of 352800, the first of 150 pre-gap sectors is at 352800
    // - 150 * 2352 = 0. The sum is signed because rel can be negative.
    int64_t off = static_cast<int64_t>(src.offset) + rel * size;
    // An offset too small for the pre-gap the file is said to hold would point before its first
    // byte; such sectors count as empty.
    if (off < 0) {
        EmptySector(kind, lba, raw);
        return ReadStatus::Ok;
    }
    int fd = FileFor(src.file, false, nullptr);
    if (fd < 0)
        return ReadStatus::IoError;
    uint8_t buf[kRawSectorSize];
    if (!ReadPadded(fd, buf, size, static_cast<off_t>(off)))
        return ReadStatus::IoError;
    // The copy takes a full frame, so an audio source must have the Raw2352 format or buf would be
    // filled only in part. LoadDiscFile refuses other formats for audio.
    if (t->IsAudio()) {
        std::memcpy(raw, buf, kRawSectorSize);
        // Swaps the two bytes of each 16-bit sample, so 12 34 becomes 34 12 and readers get one
        // byte order whatever the file uses.
        if (src.bigEndianAudio)
            for (uint32_t i = 0; i + 1 < kRawSectorSize; i += 2)
                std::swap(raw[i], raw[i + 1]);
        return ReadStatus::Ok;
    }
    // A file of whole sectors is passed on with its own header and codes; the address in the
    // header is not changed to match lba.
    if (src.format == SectorFormat::Raw2352) {
        std::memcpy(raw, buf, kRawSectorSize);
        if (!HasSync(raw))
            EmptySector(kind, lba, raw);
        return ReadStatus::Ok;
    }
    // A 2336-byte block begins with the subheader, so its form can be read from the data. The
    // shorter formats keep the track's default of Form 1.
    if (t->mode == TrackMode::Mode2 && src.format == SectorFormat::Mode2_2336)
        kind = Mode2KindOf(buf);
    // A block that cannot be framed for the track's mode becomes an empty sector, not a read
    // error.
    if (!BuildRawSector(kind, lba, buf, src.format, raw))
        EmptySector(kind, lba, raw);
    return ReadStatus::Ok;
}

// Gives the bytes as the file keeps them, without framing, so out needs room for one block of the
// source format. It serves tracks with their own file and refuses pre-gap addresses, which also
// keeps the subtraction below from going negative.
bool Disc::ReadStored(const DiscTrack& t, int32_t lba, uint8_t* out) const
{
    if (t.source.file.empty() || lba < t.start || lba >= t.End())
        return false;
    int fd = FileFor(t.source.file, false, nullptr);
    if (fd < 0)
        return false;
    uint32_t size = SectorFormatSize(t.source.format);
    return ReadPadded(fd, out, size, static_cast<off_t>(t.source.offset + static_cast<uint64_t>(lba - t.start) * size));
}

DiscSession& Disc::OpenSession()
{
    // An open session is continued, never joined by a second one, so the open session is always
    // the last, as CheckLayout demands. The returned reference is good until the session list
    // grows.
    if (!sessions.empty() && !sessions.back().closed)
        return sessions.back();
    DiscSession s;
    s.number = static_cast<uint8_t>(sessions.size() + 1);
    s.closed = false;
    sessions.push_back(std::move(s));
    return sessions.back();
}

// Starts the track with no sectors; AppendSectors makes it grow. Number, start and pre-gap are
// taken as given, so the caller must choose values that follow the tracks before. The reference
// holds until the next track is added to this session.
DiscTrack& Disc::AddTrack(DiscSession& s, uint8_t number, TrackMode mode, uint8_t control, int32_t start,
                          uint32_t pregap)
{
    DiscTrack t;
    t.number = number;
    t.mode = mode;
    t.control = control;
    t.start = start;
    t.pregap = pregap;
    t.length = 0;
    // The first Mode 2 track turns session type 0x00 into 0x20. Any other type already set stays.
    if (mode == TrackMode::Mode2 && s.discType == 0x00)
        s.discType = 0x20;
    s.tracks.push_back(std::move(t));
    return s.tracks.back();
}

// Writes to the store without touching any track, so the caller has to record the new length. If
// it fails partway, the batches before the failure stay written.
bool Disc::WriteSectors(int32_t lba, const uint8_t* data, uint32_t count, SectorFormat fmt, SectorKind kind,
                        std::string* err)
{
    if (!writable || storeFile.empty()) {
        if (err)
            *err = "the disc cannot be written";
        return false;
    }
    // The sum is made in 64 bits, so a large count cannot wrap past the check. With capacity 1000,
    // ten sectors at 990 fit and eleven are refused.
    if (lba < 0 || static_cast<int64_t>(lba) + count > capacity) {
        if (err)
            *err = "beyond the disc's capacity";
        return false;
    }
    int fd = FileFor(storeFile, true, err);
    if (fd < 0)
        return false;
    if (fmt == SectorFormat::User2048 && kind != SectorKind::Audio) {
        // Straight from the host's buffer; on a Mode 2 track, as Form 1 sectors.
        if (!WriteUserData(fd, lba, data, count, kind == SectorKind::Mode1 ? kind : SectorKind::Mode2Form1)) {
            if (err)
                *err = "cannot write '" + storeFile + "': " + std::strerror(errno);
            return false;
        }
        return true;
    }
    uint32_t inSize = SectorFormatSize(fmt);
    // A host's command (a recorder's buffer of 1 MiB at most) goes to the store in one write.
    constexpr uint32_t kBatch = 512;
    // Every byte of it is framed below: it is not cleared first, and it is kept for the thread's
    // next command. The store keeps Mode 1 and Form 1 sectors without their EDC and ECC: a raw
    // read makes them.
    thread_local std::vector<uint8_t> frames;
    // The buffer only grows, up to 512 * 2352 = 1204224 bytes for a thread, and a short command
    // does not make it reach that size.
    const size_t need = static_cast<size_t>(std::min(kBatch, count)) * kRawSectorSize;
    if (frames.size() < need)
        frames.resize(need);
    // Taken after the resize, which may move the buffer.
    uint8_t* const out = frames.data();
    for (uint32_t done = 0; done < count;) {
        uint32_t n = std::min(kBatch, count - done);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* in = data + static_cast<size_t>(done + i) * inSize;
            uint8_t* raw = out + static_cast<size_t>(i) * kRawSectorSize;
            SectorKind k = kind;
            // Each Mode 2 sector can have its own form, so it is read from the data: after 16
            // bytes of sync and header in a raw sector, or at the very start of a 2336-byte block.
            // Other formats are stored as Form 1.
            if (kind != SectorKind::Audio && kind != SectorKind::Mode1) {
                if (fmt == SectorFormat::Raw2352)
                    k = Mode2KindOf(in + 16);
                else if (fmt == SectorFormat::Mode2_2336)
                    k = Mode2KindOf(in);
                else
                    k = SectorKind::Mode2Form1;
            }
            // A batch is written only when all of it has been framed. If block 600 does not fit,
            // the first 512 are already in the store and none of the second batch is.
            if (!BuildStoredSector(k, lba + static_cast<int32_t>(done + i), in, fmt, raw)) {
                if (err)
                    *err = "a " + std::to_string(inSize) + "-byte block does not fit the track's mode";
                return false;
            }
        }
        if (!WriteAll(fd, out, static_cast<size_t>(n) * kRawSectorSize,
                      static_cast<off_t>(lba + static_cast<int32_t>(done)) * kRawSectorSize)) {
            if (err)
                *err = "cannot write '" + storeFile + "': " + std::strerror(errno);
            return false;
        }
        done += n;
    }
    return true;
}

bool Disc::AppendSectors(DiscTrack& t, const uint8_t* data, uint32_t count, SectorFormat fmt, std::string* err)
{
    // The new sectors go directly after the track's last one: a track at 100 with 50 sectors is
    // continued at 150. Length grows only once the store has taken them all, so a repeated append
    // after a failure overwrites the same addresses.
    if (!WriteSectors(t.End(), data, count, fmt, SectorKindForMode(t.mode), err))
        return false;
    t.length += count;
    return true;
}

// Stores one linking block at exactly this address and leaves the track lengths alone. The block
// takes the track's default sector kind, so a Mode 2 track gets Form 1.
bool Disc::WriteLinkingBlock(int32_t lba, TrackMode mode, LinkingBlock type, std::string* err)
{
    if (!writable || storeFile.empty()) {
        if (err)
            *err = "the disc cannot be written";
        return false;
    }
    if (lba < 0 || lba >= static_cast<int64_t>(capacity)) {
        if (err)
            *err = "beyond the disc's capacity";
        return false;
    }
    int fd = FileFor(storeFile, true, err);
    if (fd < 0)
        return false;
    uint8_t raw[kRawSectorSize];
    BuildLinkingBlock(SectorKindForMode(mode), lba, type, raw);
    if (!WriteAll(fd, raw, kRawSectorSize, static_cast<off_t>(lba) * kRawSectorSize)) {
        if (err)
            *err = "cannot write '" + storeFile + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

// For a data track at 1000 with pre-gap 150 and 300 written sectors, the link block goes to 850,
// the run-in blocks to 851 onwards, and the two run-out blocks to 1300 and 1301. Audio tracks get
// none of these.
bool Disc::WriteTrackAtOnceLinks(int32_t start, uint32_t written, uint32_t pregap, TrackMode mode, std::string* err)
{
    if (mode == TrackMode::Audio)
        return true;
    const int32_t link = start - static_cast<int32_t>(pregap);
    // The loop below takes one entry per step, so the list must have 1 + kRunInBlocks entries in
    // the order they lie on the disc.
    const LinkingBlock lead[] = {LinkingBlock::Link, LinkingBlock::RunIn1, LinkingBlock::RunIn2, LinkingBlock::RunIn3,
                                 LinkingBlock::RunIn4};
    // A short pre-gap cuts the list off, so no lead block lands on the track's own data. Addresses
    // below 0, as with a first track at 0 and pre-gap 150, are passed over because the store has
    // no place for them.
    for (int32_t i = 0; i < 1 + static_cast<int32_t>(kRunInBlocks) && i < static_cast<int32_t>(pregap); ++i)
        if (link + i >= 0 && !WriteLinkingBlock(link + i, mode, lead[i], err))
            return false;
    // Both run-out blocks must fit within the capacity, or the call fails after the lead blocks
    // are already written.
    const int32_t end = start + static_cast<int32_t>(written);
    return WriteLinkingBlock(end, mode, LinkingBlock::RunOut1, err) &&
           WriteLinkingBlock(end + 1, mode, LinkingBlock::RunOut2, err);
}

uint32_t Disc::UserBlocks(const DiscTrack& t, bool closedOnly) const
{
    if (t.IsAudio())
        return t.length;
    uint32_t n = t.length;
    uint8_t raw[kRawSectorSize];
    // Walks back from the track's end and takes off run-out blocks that its length counts: 302
    // sectors ending in two of them give 300. The first ordinary or unreadable sector stops it, so
    // data further back is not examined.
    for (uint32_t i = 0; i < kRunOutBlocks && n > 0; ++i) {
        if (ReadRaw(t.start + static_cast<int32_t>(n) - 1, raw, closedOnly) != ReadStatus::Ok ||
            !IsRunOut(LinkingBlockOf(raw)))
            break;
        --n;
    }
    return n;
}

void Disc::CloseSession(DiscSession& s)
{
    s.closed = true;
    // The lead-out begins right after the last track. A session should have a track before it is
    // closed, since CheckLayout refuses a closed one without any when the file is loaded again.
    s.leadout = s.tracks.empty() ? 0 : s.tracks.back().End();
}

// The order of lines matters to LoadDiscFile: the version comes first, the store before any track
// that relies on it, and each session before its own tracks.
std::string Disc::Describe() const
{
    std::ostringstream o;
    o << "vxdisc 1\n";
    o << "state " << DiscStateName(state) << "\n";
    o << "capacity " << capacity << "\n";
    if (!mcn.empty())
        o << "mcn " << mcn << "\n";
    // Only the file name is written, and Resolve puts it beside the disc file on loading, so the
    // store must be in the same directory and the two can move together.
    if (!storeFile.empty())
        o << "store " << QuoteToken(fs::path(storeFile).filename().string()) << "\n";
    // Entries whose keys the program does not interpret are written back as they were loaded, so a
    // load followed by a save does not lose them.
    for (const auto& [k, v] : extra)
        o << k << " " << QuoteToken(v) << "\n";
    for (const auto& s : sessions) {
        char type[8];
        std::snprintf(type, sizeof type, "0x%02X", s.discType);
        o << "session " << unsigned(s.number) << " type " << type << " closed " << (s.closed ? 1 : 0);
        if (s.closed)
            o << " leadout " << s.leadout;
        for (const auto& [k, v] : s.extra)
            o << " " << k << " " << QuoteToken(v);
        o << "\n";
        for (const auto& t : s.tracks) {
            o << "track " << unsigned(t.number) << " mode " << TrackModeName(t.mode) << " control "
              << unsigned(t.control) << " start " << t.start << " length " << t.length << " pregap "
              << t.pregap;
            if (!t.isrc.empty())
                o << " isrc " << t.isrc;
            // Without a file line the track is read from the store on loading. The source's other
            // values mean nothing there and are left out.
            if (!t.source.file.empty()) {
                o << " file " << QuoteToken(t.source.file) << " offset " << t.source.offset << " format "
                  << SectorFormatSize(t.source.format);
                if (t.source.pregapInFile)
                    o << " pregap-in-file " << t.source.pregapInFile;
                if (t.source.bigEndianAudio)
                    o << " big-endian 1";
            }
            for (const auto& [k, v] : t.extra)
                o << " " << k << " " << QuoteToken(v);
            o << "\n";
        }
    }
    return o.str();
}

bool Disc::Save(std::string* err) const
{
    // Clears what a writer killed in the middle of a save left beside the file.
    RemoveStaleTemporaries(path);
    std::string why;
    // Sectors reach the store at once but the layout only here, so a disc loaded again without a
    // save does not know the tracks written since. The reason for a failure goes to err if one is
    // given.
    if (WriteFileAtomic(path, Describe(), &why))
        return true;
    if (err)
        *err = why;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Disc files

namespace {

bool ValidIsrc(const std::string& s)
{
    // Describe writes the code without quotes, which works because nothing but letters and digits
    // gets through here.
    if (s.size() != 12)
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool ValidMcn(const std::string& s)
{
    if (s.size() != 13)
        return false;
    // The cast matters: isdigit is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Checks what a reader or writer relies on: numbering, order, and room on the disc.
bool CheckLayout(const Disc& d, std::string* err)
{
    // Track numbers run on through all sessions, so this is not reset for each one. The first
    // track must be number 1.
    int prevNumber = 0;
    // Leaves room for the first track's pre-gap before address 0: start 0 with pre-gap 150 gives
    // -150 and passes, while 151 is refused.
    int32_t prevEnd = -150;
    for (size_t si = 0; si < d.sessions.size(); ++si) {
        const DiscSession& s = d.sessions[si];
        // Session numbers equal their position from 1, which OpenSession and NextWritable rely on.
        if (s.number != si + 1) {
            *err = "session " + std::to_string(s.number) + " is out of order";
            return false;
        }
        if (!s.closed && si + 1 != d.sessions.size()) {
            *err = "session " + std::to_string(s.number) + " is open but is not the last";
            return false;
        }
        for (const auto& t : s.tracks) {
            if (t.number != prevNumber + 1) {
                *err = "track " + std::to_string(t.number) + " does not follow track " + std::to_string(prevNumber);
                return false;
            }
            // Gaps between tracks are allowed, overlaps are not. The 64-bit sum keeps a large
            // pre-gap from wrapping.
            if (t.start - static_cast<int64_t>(t.pregap) < prevEnd) {
                *err = "track " + std::to_string(t.number) + " overlaps the track before it";
                return false;
            }
            if (static_cast<int64_t>(t.End()) > d.capacity) {
                *err = "track " + std::to_string(t.number) + " ends beyond the disc's capacity";
                return false;
            }
            prevNumber = t.number;
            prevEnd = t.End();
        }
        if (s.closed) {
            if (s.tracks.empty()) {
                *err = "closed session " + std::to_string(s.number) + " has no tracks";
                return false;
            }
            if (s.leadout < prevEnd) {
                *err = "the lead-out of session " + std::to_string(s.number) + " lies inside its tracks";
                return false;
            }
            // Tracks of the next session must begin, pre-gap included, at or after this lead-out,
            // not just after the last track.
            prevEnd = s.leadout;
        }
    }
    return true;
}

} // namespace

// Reads the file line by line and gives up at the first line it does not accept, so a disc is
// returned whole or not at all. err must point to a string, as failures write to it directly.
std::shared_ptr<Disc> LoadDiscFile(const std::string& path, std::string* err)
{
    std::string text;
    if (!ReadTextFile(path, &text, 1 << 20, err))
        return nullptr;
    auto disc = std::make_shared<Disc>();
    // Made absolute so that later saves and the names resolved against it do not depend on the
    // current directory.
    disc->path = fs::absolute(path).lexically_normal().string();
    disc->origin = Disc::Origin::DiscFile;
    auto fail = [&](int line, const std::string& what) -> std::shared_ptr<Disc> {
        *err = path + " line " + std::to_string(line) + ": " + what;
        return nullptr;
    };
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool header = false, haveState = false, haveCapacity = false;
    while (std::getline(in, line)) {
        ++lineNo;
        std::vector<std::string> tok;
        std::string why;
        if (!Tokenize(line, &tok, &why))
            return fail(lineNo, why);
        // Lines without tokens are passed over, even ahead of the version line.
        if (tok.empty())
            continue;
        const std::string& key = tok[0];
        if (!header) {
            if (key != "vxdisc" || tok.size() != 2 || tok[1] != "1")
                return fail(lineNo, "not a disc file (it must begin with \"vxdisc 1\")");
            header = true;
            continue;
        }
        uint64_t num = 0;
        if (key == "state") {
            if (tok.size() != 2)
                return fail(lineNo, "state takes one value");
            if (tok[1] == "blank")
                disc->state = DiscState::Blank;
            else if (tok[1] == "appendable")
                disc->state = DiscState::Appendable;
            else if (tok[1] == "closed")
                disc->state = DiscState::Closed;
            else
                return fail(lineNo, "unknown state '" + tok[1] + "'");
            haveState = true;
        } else if (key == "capacity") {
            if (tok.size() != 2 || !ParseNumber(tok[1], &num) || num == 0 || num > 450000)
                return fail(lineNo, "capacity must be a number of blocks from 1 to 450000");
            disc->capacity = static_cast<uint32_t>(num);
            haveCapacity = true;
        } else if (key == "mcn") {
            if (tok.size() != 2 || !ValidMcn(tok[1]))
                return fail(lineNo, "mcn must be 13 digits");
            disc->mcn = tok[1];
        } else if (key == "store") {
            if (tok.size() != 2 || tok[1].empty())
                return fail(lineNo, "store takes a file name");
            disc->storeFile = Resolve(disc->path, tok[1]);
            // A store not yet written to may be missing; anything else in its place is refused.
            struct stat st {};
            // lstat looks at the name itself, so a symbolic link is refused even if it leads to a
            // regular file. FileFor would refuse to open one for writing too.
            if (lstat(disc->storeFile.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                return fail(lineNo, "the store '" + disc->storeFile + "' is not a regular file");
        } else if (key.rfind("x-", 0) == 0) {
            // Kept unread for Describe to write back; a key without a value is stored with an
            // empty one.
            disc->extra[key] = tok.size() > 1 ? tok[1] : std::string();
        } else if (key == "session") {
            if (tok.size() < 2 || !ParseNumber(tok[1], &num) || num < 1 || num > 99)
                return fail(lineNo, "session needs a number from 1 to 99");
            DiscSession s;
            s.number = static_cast<uint8_t>(num);
            // The keyword and number make two tokens and each pair adds two, so the count must be
            // even: "session 1 closed 1" has four, while "session 1 closed" has three and is
            // refused.
            if (tok.size() % 2 != 0)
                return fail(lineNo, "session values come in pairs of name and value");
            for (size_t i = 2; i + 1 < tok.size(); i += 2) {
                const std::string& k = tok[i];
                const std::string& v = tok[i + 1];
                int64_t sv = 0;
                if (k == "type") {
                    if (!ParseNumber(v, &num) || (num != 0x00 && num != 0x10 && num != 0x20))
                        return fail(lineNo, "session type must be 0x00, 0x10 or 0x20");
                    s.discType = static_cast<uint8_t>(num);
                } else if (k == "closed") {
                    // Any value other than "1" means open.
                    s.closed = v == "1";
                } else if (k == "leadout") {
                    if (!ParseSigned(v, &sv) || sv < 0 || sv > 450000)
                        return fail(lineNo, "bad lead-out address");
                    s.leadout = static_cast<int32_t>(sv);
                } else if (k.rfind("x-", 0) == 0) {
                    s.extra[k] = v;
                } else {
                    return fail(lineNo, "unknown session value '" + k + "'");
                }
            }
            disc->sessions.push_back(std::move(s));
        } else if (key == "track") {
            if (disc->sessions.empty())
                return fail(lineNo, "a track line before any session line");
            if (tok.size() < 2 || !ParseNumber(tok[1], &num) || num < 1 || num > 99)
                return fail(lineNo, "track needs a number from 1 to 99");
            if (tok.size() % 2 != 0)
                return fail(lineNo, "track values come in pairs of name and value");
            DiscTrack t;
            t.number = static_cast<uint8_t>(num);
            bool haveMode = false, haveStart = false;
            for (size_t i = 2; i + 1 < tok.size(); i += 2) {
                const std::string& k = tok[i];
                const std::string& v = tok[i + 1];
                int64_t sv = 0;
                if (k == "mode") {
                    if (v == "audio")
                        t.mode = TrackMode::Audio;
                    else if (v == "mode1")
                        t.mode = TrackMode::Mode1;
                    else if (v == "mode2")
                        t.mode = TrackMode::Mode2;
                    else
                        return fail(lineNo, "unknown track mode '" + v + "'");
                    haveMode = true;
                } else if (k == "control") {
                    if (!ParseNumber(v, &num) || num > 15)
                        return fail(lineNo, "control must be from 0 to 15");
                    t.control = static_cast<uint8_t>(num);
                } else if (k == "start") {
                    // A start is never negative; addresses below 0 can be reached through a
                    // pre-gap alone.
                    if (!ParseSigned(v, &sv) || sv < 0 || sv > 450000)
                        return fail(lineNo, "bad track start");
                    t.start = static_cast<int32_t>(sv);
                    haveStart = true;
                } else if (k == "length") {
                    if (!ParseNumber(v, &num) || num > 450000)
                        return fail(lineNo, "bad track length");
                    t.length = static_cast<uint32_t>(num);
                } else if (k == "pregap") {
                    if (!ParseNumber(v, &num) || num > 450000)
                        return fail(lineNo, "bad pre-gap");
                    t.pregap = static_cast<uint32_t>(num);
                } else if (k == "isrc") {
                    if (!ValidIsrc(v))
                        return fail(lineNo, "isrc must be 12 letters or digits");
                    t.isrc = v;
                } else if (k == "file") {
                    if (v.empty())
                        return fail(lineNo, "empty file name");
                    t.source.file = Resolve(disc->path, v);
                } else if (k == "offset") {
                    if (!ParseNumber(v, &num))
                        return fail(lineNo, "bad file offset");
                    t.source.offset = num;
                } else if (k == "format") {
                    // The bound is tested before the cast, which would otherwise turn 4294969344
                    // into 2048 and accept it.
                    if (!ParseNumber(v, &num) || num > 4096 ||
                        !SectorFormatFromSize(static_cast<uint32_t>(num), &t.source.format))
                        return fail(lineNo, "format must be 2048, 2056, 2336 or 2352");
                } else if (k == "pregap-in-file") {
                    if (!ParseNumber(v, &num) || num > 450000)
                        return fail(lineNo, "bad pre-gap-in-file count");
                    t.source.pregapInFile = static_cast<uint32_t>(num);
                } else if (k == "big-endian") {
                    t.source.bigEndianAudio = v == "1";
                } else if (k.rfind("x-", 0) == 0) {
                    t.extra[k] = v;
                } else {
                    return fail(lineNo, "unknown track value '" + k + "'");
                }
            }
            if (!haveMode || !haveStart)
                return fail(lineNo, "a track needs its mode and start");
            // The format checks wait until all pairs are read, since mode and format may come in
            // either order.
            if (t.IsAudio() && t.source.format != SectorFormat::Raw2352)
                return fail(lineNo, "audio tracks are kept in 2352-byte frames");
            if (t.mode == TrackMode::Mode1 && t.source.format != SectorFormat::Raw2352 &&
                t.source.format != SectorFormat::User2048)
                return fail(lineNo, "Mode 1 tracks are kept in 2048- or 2352-byte blocks");
            // The store line must therefore stand above the first track that needs it.
            if (t.source.file.empty() && disc->storeFile.empty())
                return fail(lineNo, "track " + std::to_string(t.number) + " names no file and the disc has no store");
            if (!t.source.file.empty()) {
                std::string why2;
                if (!CheckRegularFile(t.source.file, &why2))
                    return fail(lineNo, "the file of track " + std::to_string(t.number) + ": " + why2);
                struct stat st {};
                stat(t.source.file.c_str(), &st);
                // An offset equal to the file size is accepted: reads there give zeros. The check
                // covers where the track begins, not whether the file holds its full length.
                if (t.source.offset > static_cast<uint64_t>(st.st_size))
                    return fail(lineNo, "the offset of track " + std::to_string(t.number) + " (" +
                                            std::to_string(t.source.offset) + ") lies beyond the end of '" +
                                            t.source.file + "' (" + std::to_string(st.st_size) + " bytes)");
            }
            // A track belongs to the session line most recently read.
            disc->sessions.back().tracks.push_back(std::move(t));
        } else {
            return fail(lineNo, "unknown line '" + key + "'");
        }
    }
    // Reached with an empty file or one of blank lines, where the check in the loop never ran.
    if (!header) {
        *err = path + ": not a disc file (it must begin with \"vxdisc 1\")";
        return nullptr;
    }
    std::string why;
    if (!CheckLayout(*disc, &why)) {
        *err = path + ": " + why;
        return nullptr;
    }
    // Every disc file is written with both; without them it was cut short.
    if (!haveState || !haveCapacity) {
        *err = path + " line " + std::to_string(lineNo) + ": the disc file ends before its " +
               (haveState ? "capacity" : "state") + " line (it is cut short)";
        return nullptr;
    }
    // Recording needs both a store and leave to rewrite the disc file, because a layout that
    // cannot be saved would be lost. Whether the store itself can be opened for writing shows at
    // the first write.
    disc->writable = !disc->storeFile.empty() && access(disc->path.c_str(), W_OK) == 0;
    return disc;
}

namespace {

// A name NewStoreDiscPath reserved (an empty file in the store) for a disc that was not made.
void DropReservation(const std::string& path)
{
    struct stat st {};
    // All conditions must hold before the file is removed: it lies directly in the store
    // directory, is a regular file and is empty. A disc file with content or one elsewhere is left
    // alone. The directories are compared as text, so callers pass an absolute, normalised path.
    if (fs::path(path).parent_path() == fs::absolute(DiscStoreDir()).lexically_normal() &&
        lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        unlink(path.c_str());
}

} // namespace

// Creates the store first and the description after it, and undoes what it made on failure. An
// empty file reserved by NewStoreDiscPath is given back on each failing path.
std::shared_ptr<Disc> CreateBlankDisc(const std::string& path, uint32_t capacity, std::string* err)
{
    if (capacity == 0 || capacity > 450000) {
        *err = "capacity must be from 1 to 450000 blocks";
        DropReservation(fs::absolute(path).lexically_normal().string());
        return nullptr;
    }
    auto disc = std::make_shared<Disc>();
    disc->path = fs::absolute(path).lexically_normal().string();
    disc->origin = Disc::Origin::DiscFile;
    disc->writable = true;
    disc->state = DiscState::Blank;
    disc->capacity = capacity;
    // The store takes the disc file's name with another ending: disc-0001.vxd gets disc-0001.vxs.
    fs::path store = fs::path(disc->path).replace_extension(".vxs");
    disc->storeFile = store.string();
    // O_TRUNC empties a store left under the same name, so old sectors do not show up on the blank
    // disc.
    int fd = open(disc->storeFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *err = "cannot create '" + disc->storeFile + "': " + std::strerror(errno);
        DropReservation(disc->path);
        return nullptr;
    }
    close(fd);
    if (!disc->Save(err)) {
        unlink(disc->storeFile.c_str());
        DropReservation(disc->path);
        return nullptr;
    }
    return disc;
}

// Presents the image as one closed session with one Mode 1 track and no store, so WriteSectors
// refuses it. err must not be null.
std::shared_ptr<Disc> LoadIsoImage(const std::string& path, std::string* err)
{
    if (!CheckRegularFile(path, err))
        return nullptr;
    struct stat st {};
    stat(path.c_str(), &st);
    // Tested by itself because 0 is also a multiple of 2048 and would pass the next check as a
    // disc without blocks.
    if (st.st_size == 0) {
        *err = "'" + path + "' is empty";
        return nullptr;
    }
    if (st.st_size % 2048 != 0) {
        *err = "'" + path + "' is not an ISO image: its size (" + std::to_string(st.st_size) +
               " bytes) is not a multiple of 2048 bytes";
        return nullptr;
    }
    uint64_t blocks = static_cast<uint64_t>(st.st_size) / 2048;
    if (blocks > 449850) {
        *err = "'" + path + "' is too large for a CD";
        return nullptr;
    }
    auto disc = std::make_shared<Disc>();
    disc->path = fs::absolute(path).lexically_normal().string();
    disc->origin = Disc::Origin::Image;
    disc->state = DiscState::Closed;
    disc->capacity = static_cast<uint32_t>(blocks);
    DiscSession s;
    s.number = 1;
    s.closed = true;
    s.leadout = static_cast<int32_t>(blocks);
    DiscTrack t;
    t.number = 1;
    t.mode = TrackMode::Mode1;
    // Control value 4 marks a data track, as opposed to audio.
    t.control = 4;
    t.start = 0;
    t.length = static_cast<uint32_t>(blocks);
    // Block 0 of the image is address 0. The pre-gap at -150 to -1 lies before the file's
    // beginning, so ReadRaw gives empty sectors there.
    t.pregap = 150;
    t.source.file = disc->path;
    t.source.format = SectorFormat::User2048;
    s.tracks.push_back(std::move(t));
    disc->sessions.push_back(std::move(s));
    return disc;
}

// A cue sheet is known by its ending, a disc file by its first bytes, and anything left is tried
// as an ISO image.
std::shared_ptr<Disc> LoadDisc(const std::string& path, std::string* err)
{
    std::string lower = path;
    // The lambda takes unsigned char because tolower is undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto ends = [&](const char* ext) {
        size_t n = std::strlen(ext);
        return lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0;
    };
    if (ends(".cue"))
        return LoadCueSheet(path, err);
    int fd = OpenRegularFile(path, O_RDONLY, err);
    if (fd < 0)
        return nullptr;
    char head[9] = {};
    ssize_t n = pread(fd, head, 8, 0);
    close(fd);
    // Content goes before the name, so a disc file is recognised under any ending but .cue. Eight
    // bytes also match "vxdisc 12"; LoadDiscFile compares the whole token and refuses it.
    if (n == 8 && std::memcmp(head, "vxdisc 1", 8) == 0)
        return LoadDiscFile(path, err);
    // A .vxd file without the signature still goes to the disc file loader, so the user is told
    // what is wrong with it as a disc file and not as an ISO image.
    if (ends(".vxd"))
        return LoadDiscFile(path, err);
    return LoadIsoImage(path, err);
}

std::string VexmaraHome()
{
    // An empty variable counts as unset, here and for HOME. This path is used as it stands, while
    // one from HOME gets .config/vexmara added.
    if (const char* h = std::getenv("VEXMARA_HOME"); h && *h)
        return h;
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : "/tmp") / ".config" / "vexmara").string();
}

std::string DiscStoreDir()
{
    return (fs::path(VexmaraHome()) / "discs").string();
}

// The returned file normally exists already and is empty, which holds the name until
// CreateBlankDisc fills it or gives it back.
std::string NewStoreDiscPath()
{
    std::error_code ec;
    // A failure here is not reported: the open below then fails too and ends the search.
    fs::create_directories(DiscStoreDir(), ec);
    for (unsigned i = 1; i < 100000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "disc-%04u.vxd", i);
        std::string p = (fs::path(DiscStoreDir()) / name).string();
        // Made exclusively, so two processes never take the same name.
        int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            return p;
        }
        // A taken name leads to the next number. Any other error, such as a missing directory,
        // would meet each further name as well, so the search stops.
        if (errno != EEXIST)
            break;
    }
    // Nothing is created under this name; the process id merely makes a clash with another running
    // process unlikely. Creating the disc there then reports the actual error.
    return (fs::path(DiscStoreDir()) / ("disc-" + std::to_string(getpid()) + ".vxd")).string();
}

} // namespace vx::dev
