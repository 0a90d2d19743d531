/*
 * Copies a disc out to a folder as one WAV or ISO file per track plus a single raw BIN with its
 * CUE sheet, and renders the disc's layout as text. The export checks the target names first, then
 * makes the folder, then reads the disc twice: once track by track for the separate files, once in
 * LBA order for the BIN. Both passes read open sessions as well as closed ones. Unreadable sectors
 * become zeros, so they change neither file lengths nor positions, whereas a failed write ends the
 * export at once.
 */
#include "platform/devices/export.h"
#include "platform/devices/textutil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vx::dev {

namespace {

// Owns one output descriptor and closes it on destruction, so the early returns of ExportDisc need
// no cleanup. Open must succeed before anything is written, and is meant to be called once per
// object, since it does not close an earlier descriptor.
class OutFile {
public:
    bool Open(const std::string& path, bool replace, std::string* err)
    {
        path_ = path;
        // Without replace, O_EXCL makes the open fail if the name has appeared since ExportDisc
        // looked for it. O_NOFOLLOW refuses a symbolic link as the last path component, even when
        // replacing, so a link's target is not overwritten.
        fd_ = open(path.c_str(), O_WRONLY | O_CREAT | (replace ? O_TRUNC : O_EXCL) | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ < 0)
            *err = "cannot write '" + path + "': " + std::strerror(errno);
        return fd_ >= 0;
    }
    bool Write(const void* data, size_t n, std::string* err)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted call is retried; a result of zero counts as failure, which keeps the loop
        // from spinning.
        while (n) {
            ssize_t w = write(fd_, p, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                *err = "cannot write '" + path_ + "': " + std::strerror(errno);
                return false;
            }
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    bool WriteAt(const void* data, size_t n, off_t off, std::string* err)
    {
        if (pwrite(fd_, data, n, off) != static_cast<ssize_t>(n)) {
            *err = "cannot write '" + path_ + "': " + std::strerror(errno);
            return false;
        }
        return true;
    }
    ~OutFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }

private:
    int fd_ = -1;
    std::string path_;
};

// Stores v least significant byte first, whatever the host's byte order: 44100 (0xAC44) becomes 44
// AC 00 00.
void Le32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Minutes, seconds and frames at 75 frames a second, so 4500 to the minute: 4650 frames give
// 01:02:00. The count is a position in the BIN, not a disc address.
std::string MsfText(uint64_t frames)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02u:%02u:%02u", static_cast<unsigned>(frames / 4500),
                  static_cast<unsigned>((frames / 75) % 60), static_cast<unsigned>(frames % 75));
    return b;
}

std::string TrackFile(const DiscTrack& t, const char* ext)
{
    char b[32];
    std::snprintf(b, sizeof b, "track%02u.%s", t.number, ext);
    return b;
}

} // namespace

// Returns true even when sectors were unreadable; those of the track files are counted in
// result->warnings. The vectors in result are appended to, not cleared, and err is set on each
// failure.
bool ExportDisc(const Disc& disc, const std::string& folder, ExportResult* result, std::string* err, bool replace)
{
    // These names must match the ones opened below, since the check for existing files relies on
    // this list.
    std::vector<std::string> names;
    for (const auto& s : disc.sessions)
        for (const auto& t : s.tracks)
            names.push_back(TrackFile(t, t.IsAudio() ? "wav" : "iso"));
    if (names.empty()) {
        *err = "the disc holds no tracks";
        return false;
    }
    names.push_back("disc.cue");
    names.push_back("disc.bin");
    if (!replace) {
        std::string there;
        for (const auto& n : names) {
            struct stat st {};
            // lstat also finds a dangling symbolic link, which stat would report as absent.
            if (lstat((fs::path(folder) / n).c_str(), &st) == 0) {
                there += (there.empty() ? "" : ", ") + n;
                result->existing.push_back(n);
            }
        }
        if (!there.empty()) {
            *err = "'" + folder + "' already holds " + there + "; nothing was written";
            return false;
        }
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        *err = "cannot make '" + folder + "': " + ec.message();
        return false;
    }
    uint8_t raw[kRawSectorSize];
    uint8_t user[kUserSectorSize];

    // One file per track.
    for (const auto& s : disc.sessions) {
        for (const auto& t : s.tracks) {
            std::string path = (fs::path(folder) / TrackFile(t, t.IsAudio() ? "wav" : "iso")).string();
            OutFile f;
            if (!f.Open(path, replace, err))
                return false;
            if (t.IsAudio()) {
                uint32_t bytes = t.length * kRawSectorSize;
                // Header for 16-bit stereo PCM, 4 bytes per sample pair. The zeroed size and rate
                // fields are filled in below.
                uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                 16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0,
                                 'd', 'a', 't', 'a', 0, 0, 0, 0};
                // The RIFF size leaves out its own first 8 bytes: the other 36 of the header plus
                // the samples. One sector of 2352 bytes gives 2388.
                Le32(h + 4, 36 + bytes);
                Le32(h + 24, 44100);
                Le32(h + 28, 44100 * 4);
                Le32(h + 40, bytes);
                if (!f.Write(h, sizeof h, err))
                    return false;
            }
            // A data track's image ends with its user data: its run-out holds none.
            const uint32_t blocks = disc.UserBlocks(t, false);
            uint32_t bad = 0;
            for (uint32_t i = 0; i < blocks; ++i) {
                ReadStatus st = disc.ReadRaw(t.start + static_cast<int32_t>(i), raw, false);
                if (st != ReadStatus::Ok) {
                    std::memset(raw, 0, sizeof raw);
                    ++bad;
                }
                if (t.IsAudio()) {
                    if (!f.Write(raw, kRawSectorSize, err))
                        return false;
                    continue;
                }
                // The status is tested first so that zeros put in for a failed read are not parsed
                // as a sector. Such a block was counted above; here only a readable sector without
                // extractable user data adds to the count.
                if (st != ReadStatus::Ok || !ExtractFromRaw(KindOfRawSector(raw), raw, SectorFormat::User2048, user)) {
                    if (st == ReadStatus::Ok)
                        ++bad;
                    std::memset(user, 0, sizeof user);
                }
                if (!f.Write(user, kUserSectorSize, err))
                    return false;
            }
            if (bad)
                result->warnings.push_back(TrackFile(t, t.IsAudio() ? "wav" : "iso") + ": " + std::to_string(bad) +
                                           " blocks could not be read and are zeros");
            result->files.push_back(path);
        }
    }

    // The whole disc: one BIN of raw sectors, pre-gaps included after the first track.
    std::string binPath = (fs::path(folder) / "disc.bin").string();
    std::string cuePath = (fs::path(folder) / "disc.cue").string();
    OutFile bin;
    if (!bin.Open(binPath, replace, err))
        return false;
    std::ostringstream cue;
    // The catalogue number, like the ISRC below, is written only at its full length and otherwise
    // left out.
    if (disc.mcn.size() == 13)
        cue << "CATALOG " << disc.mcn << "\n";
    cue << "FILE \"disc.bin\" BINARY\n";
    // Counts sectors written to the BIN. It departs from the LBA once a gap between sessions is
    // skipped, so the INDEX times must come from it.
    uint64_t frame = 0;
    bool firstTrack = true;
    for (const auto& s : disc.sessions) {
        if (s.tracks.empty())
            continue;
        if (s.number > 1)
            cue << "REM SESSION " << (s.number < 10 ? "0" : "") << unsigned(s.number) << "\n";
        int32_t prevEnd = 0;
        bool firstInSession = true;
        for (const auto& t : s.tracks) {
            const char* mode = t.IsAudio() ? "AUDIO" : t.mode == TrackMode::Mode1 ? "MODE1/2352" : "MODE2/2352";
            char num[8];
            std::snprintf(num, sizeof num, "%02u", t.number);
            cue << "  TRACK " << num << " " << mode << "\n";
            std::string flags;
            // The data bit 0x4 gets no flag, as the mode on the TRACK line already tells it.
            if (t.control & 0x2)
                flags += " DCP";
            if (t.control & 0x8)
                flags += " 4CH";
            if (t.control & 0x1)
                flags += " PRE";
            if (!flags.empty())
                cue << "    FLAGS" << flags << "\n";
            if (t.isrc.size() == 12)
                cue << "    ISRC " << t.isrc << "\n";
            // The disc's first track starts at its index 1, so its pre-gap is left out and its
            // INDEX 01 is 00:00:00.
            int32_t from = t.start;
            if (!firstTrack) {
                from = t.start - static_cast<int32_t>(t.pregap);
                // Whatever lies between two tracks of a session belongs to the later one's pre-gap.
                if (!firstInSession && prevEnd < from)
                    from = prevEnd;
                if (from < t.start)
                    cue << "    INDEX 00 " << MsfText(frame) << "\n";
            }
            cue << "    INDEX 01 " << MsfText(frame + static_cast<uint64_t>(t.start - from)) << "\n";
            // Runs to the full track length, so a data track's run-out blocks are kept here,
            // unlike in its ISO file.
            for (int32_t lba = from; lba < t.End(); ++lba) {
                if (disc.ReadRaw(lba, raw, false) != ReadStatus::Ok)
                    std::memset(raw, 0, sizeof raw);
                if (!bin.Write(raw, kRawSectorSize, err))
                    return false;
                ++frame;
            }
            prevEnd = t.End();
            firstTrack = false;
            firstInSession = false;
        }
    }
    std::string text = cue.str();
    // The sheet is written only after the last sector has gone to the BIN it describes.
    if (!WriteFileAtomic(cuePath, text, err))
        return false;
    result->files.push_back(cuePath);
    result->files.push_back(binPath);
    return true;
}

// One line such as "disc file, appendable, 1 session, 2 tracks, 5000 of 333000 blocks, last
// session open". A blank disc file without tracks gives just its capacity.
std::string DiscSummary(const Disc& disc)
{
    size_t tracks = 0;
    for (const auto& s : disc.sessions)
        tracks += s.tracks.size();
    std::ostringstream o;
    const char* origin = disc.origin == Disc::Origin::Image      ? "ISO image"
                         : disc.origin == Disc::Origin::CueSheet ? "CUE sheet"
                                                                 : "disc file";
    if (disc.origin == Disc::Origin::DiscFile && disc.state == DiscState::Blank && tracks == 0) {
        o << "blank disc, " << disc.capacity << " blocks";
        return o.str();
    }
    o << origin << ", " << DiscStateName(disc.state) << ", " << disc.sessions.size()
      << (disc.sessions.size() == 1 ? " session, " : " sessions, ") << tracks << (tracks == 1 ? " track, " : " tracks, ")
      << disc.UsedBlocks() << " of " << disc.capacity << " blocks";
    if (!disc.sessions.empty() && !disc.sessions.back().closed)
        o << ", last session open";
    return o.str();
}

std::string DiscLayout(const Disc& disc)
{
    std::ostringstream o;
    if (!disc.mcn.empty())
        o << "catalogue number " << disc.mcn << "\n";
    for (const auto& s : disc.sessions) {
        char type[8];
        std::snprintf(type, sizeof type, "0x%02X", s.discType);
        // The numbers are 8-bit, which a stream would print as characters, hence the casts to
        // unsigned.
        o << "session " << unsigned(s.number) << " (" << (s.closed ? "closed" : "open") << ", type " << type;
        if (s.closed)
            o << ", lead-out " << s.leadout;
        o << ")\n";
        for (const auto& t : s.tracks) {
            o << "  track " << unsigned(t.number) << "  " << TrackModeName(t.mode) << "  control " << unsigned(t.control)
              << "  start " << t.start << "  length " << t.length << "  pre-gap " << t.pregap;
            if (!t.isrc.empty())
                o << "  ISRC " << t.isrc;
            o << "\n";
        }
    }
    return o.str();
}

} // namespace vx::dev
