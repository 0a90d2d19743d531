// CUE sheets: FILE (BINARY, MOTOROLA, WAVE), TRACK (AUDIO, MODE1/2048, MODE1/2352, MODE2/2048,
// MODE2/2336, MODE2/2352, CDI/2336, CDI/2352), INDEX, PREGAP, POSTGAP, CATALOG, ISRC, FLAGS, and
// "REM SESSION nn" to start a further session. Text commands (TITLE, PERFORMER, ...) are skipped.
#include "platform/devices/disc.h"
#include "platform/devices/textutil.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vx::dev {

namespace {

// One FILE command. Tracks refer to it by its position in the file list. For BINARY and MOTOROLA
// the data is the whole file from byte 0; for WAVE, OpenWave sets dataOffset and dataSize to the
// samples alone, so the layout code can treat both alike.
struct CueFile {
    std::string path;
    uint64_t dataOffset = 0; // where the sectors begin (the data chunk of a WAVE file)
    uint64_t dataSize = 0;
    bool bigEndian = false;
    bool wave = false;
    int line = 0;
};

// One TRACK command with the commands that belong to it, as read and before it has a place on the
// disc. An index of -1 means not given: INDEX 00 may stay so, but INDEX 01 is required before the
// layout starts.
struct CueTrack {
    int number = 0;
    int line = 0;
    size_t file = 0;
    TrackMode mode = TrackMode::Audio;
    SectorFormat format = SectorFormat::Raw2352;
    bool cdi = false;
    int64_t index0 = -1;  // frames from the start of the file's data
    int64_t index1 = -1;
    uint32_t pregap = 0;  // PREGAP: not in the file
    uint32_t postgap = 0;
    uint8_t flags = 0;
    std::string isrc;
    // The number from REM SESSION, used only to notice a change. The disc numbers its sessions 1,
    // 2, 3 in order of appearance, so a jump here from 1 to 5 still makes disc session 2.
    int session = 1;
};

// mm:ss:ff with minutes up to 99; each field plain digits, so nothing wraps.
bool ParseMsf(const std::string& s, int64_t* frames)
{
    // Exactly two colons are accepted. "10:02:00" splits into 10, 02 and 00 and gives 45000 + 150
    // + 0 = 45150 frames.
    size_t c1 = s.find(':');
    size_t c2 = c1 == std::string::npos ? c1 : s.find(':', c1 + 1);
    if (c2 == std::string::npos || s.find(':', c2 + 1) != std::string::npos)
        return false;
    uint64_t m = 0, sec = 0, f = 0;
    auto digits = [](const std::string& p) { return !p.empty() && p.find_first_not_of("0123456789") == std::string::npos; };
    std::string pm = s.substr(0, c1), ps = s.substr(c1 + 1, c2 - c1 - 1), pf = s.substr(c2 + 1);
    if (!digits(pm) || !digits(ps) || !digits(pf) || !ParseNumber(pm, &m) || !ParseNumber(ps, &sec) ||
        !ParseNumber(pf, &f))
        return false;
    // A second has 75 frames, so ff ends at 74. The largest time is 99:59:74, or 445500 + 4425 +
    // 74 = 449999 frames. On failure *frames keeps its old value.
    if (sec > 59 || f > 74 || m > 99)
        return false;
    *frames = static_cast<int64_t>(m) * 4500 + static_cast<int64_t>(sec) * 75 + static_cast<int64_t>(f);
    return true;
}

uint32_t Le32(const uint8_t* p)
{
    // The top byte is widened to unsigned before the shift, because as a plain int a value of 0x80
    // or more would be shifted into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Finds the samples of a RIFF WAVE file; only CD audio (44.1 kHz, 16 bits, 2 channels, PCM). The
// message tells a damaged or missing header from a format that is not CD audio.
bool OpenWave(const std::string& path, CueFile* f, std::string* why)
{
    int fd = OpenRegularFile(path, O_RDONLY, why);
    if (fd < 0)
        return false;
    struct stat st {};
    fstat(fd, &st);
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // Once the file is open, each return goes through here so that the descriptor is closed. An
    // empty text means success and leaves *why alone.
    auto done = [&](const std::string& what) {
        close(fd);
        if (!what.empty())
            *why = what;
        return what.empty();
    };
    uint8_t hdr[12];
    if (pread(fd, hdr, 12, 0) != 12)
        return done("'" + path + "' has no WAVE header (it is shorter than one)");
    if (std::memcmp(hdr, "RIFF", 4) != 0 || std::memcmp(hdr + 8, "WAVE", 4) != 0)
        return done("'" + path + "' is not a RIFF WAVE file");
    bool haveFmt = false;
    std::string format;
    uint64_t pos = 12;
    // Walks the chunks after the 12-byte RIFF header until the data chunk. Each has a 4-byte name
    // and a 4-byte length, and unknown ones are stepped over. The condition also guarantees that
    // the 8-byte chunk header lies inside the file.
    while (pos + 8 <= fileSize) {
        uint8_t ch[8];
        if (pread(fd, ch, 8, static_cast<off_t>(pos)) != 8)
            return done("'" + path + "' cannot be read: " + std::strerror(errno));
        // Held in 64 bits so that adding a length near 4 GB to pos cannot wrap and send the walk
        // backwards.
        const uint64_t size = Le32(ch + 4);
        if (std::memcmp(ch, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            if (size < 16 || pos + 8 + 16 > fileSize || pread(fd, fmt, 16, static_cast<off_t>(pos + 8)) != 16)
                return done("the WAVE header of '" + path + "' is damaged (its format chunk is cut short)");
            const unsigned tag = fmt[0] | (fmt[1] << 8), channels = fmt[2] | (fmt[3] << 8);
            const uint32_t rate = Le32(fmt + 4);
            const unsigned bits = fmt[14] | (fmt[15] << 8);
            // A wrong format is only noted here and reported at the data chunk or at the end of
            // the walk. A non-empty format string is what marks the file as unusable.
            if (tag != 1 || channels != 2 || rate != 44100 || bits != 16) {
                format = (tag == 1 ? std::string("PCM") : "format tag " + std::to_string(tag)) + ", " +
                         std::to_string(rate) + " Hz, " + std::to_string(bits) + "-bit, " +
                         std::to_string(channels) + (channels == 1 ? " channel" : " channels");
            }
            haveFmt = true;
        } else if (std::memcmp(ch, "data", 4) == 0) {
            if (!haveFmt)
                return done("the WAVE header of '" + path + "' is damaged (no format chunk before its data)");
            if (!format.empty())
                return done("'" + path + "' is not 44.1 kHz 16-bit stereo PCM (it is " + format + ")");
            f->dataOffset = pos + 8;
            // The length in the header may exceed what the file holds, so it is cut to the bytes
            // present. The loop condition keeps pos + 8 within fileSize, so the subtraction cannot
            // go below zero.
            f->dataSize = std::min<uint64_t>(size, fileSize - (pos + 8));
            return done("");
        }
        // RIFF pads chunks to an even length without counting the pad byte: a chunk of 5 bytes
        // moves pos on by 8 + 5 + 1 = 14. Without this the next name would be read one byte early.
        pos += 8 + size + (size & 1);
    }
    // Reached when no data chunk was found. The checks go from the most basic fault to the least,
    // so a wrong format is named before the lack of data.
    if (!haveFmt)
        return done("the WAVE header of '" + path + "' is damaged (it has no format chunk)");
    if (!format.empty())
        return done("'" + path + "' is not 44.1 kHz 16-bit stereo PCM (it is " + format + ")");
    return done("the WAVE file '" + path + "' has no data chunk");
}

} // namespace

// Works in two passes. The first turns the lines into lists of files and tracks and checks each
// command on its own; the second places the tracks on the disc, which needs the following track
// and the file sizes. A null result comes with a reason in *err, and the half-built disc is
// dropped.
std::shared_ptr<Disc> LoadCueSheet(const std::string& path, std::string* err)
{
    std::string text;
    if (!ReadTextFile(path, &text, 1 << 20, err))
        return nullptr;
    std::string absPath = fs::absolute(path).lexically_normal().string();
    std::string folder = fs::path(absPath).parent_path().string();
    auto fail = [&](int line, const std::string& what) -> std::shared_ptr<Disc> {
        *err = path + " line " + std::to_string(line) + ": " + what;
        return nullptr;
    };

    std::vector<CueFile> files;
    std::vector<CueTrack> tracks;
    std::string catalog;
    int session = 1;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // getline leaves the carriage return of a CRLF line in place, where it would become part
        // of the last word, such as the track mode.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Drops a UTF-8 byte order mark, which would otherwise stick to the first command and make
        // it unknown.
        if (lineNo == 1 && line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF &&
            static_cast<unsigned char>(line[1]) == 0xBB && static_cast<unsigned char>(line[2]) == 0xBF)
            line.erase(0, 3);
        std::vector<std::string> tok;
        std::string why;
        // CUE sheets have no comment character of their own: REM is a command.
        std::string forTok;
        // A '#' may be part of a file name, so it goes through Tokenize disguised as byte 0x01 and
        // is put back in the tokens afterwards.
        for (char c : line)
            forTok += (c == '#') ? '\x01' : c;
        if (!Tokenize(forTok, &tok, &why))
            return fail(lineNo, why);
        for (auto& t : tok)
            for (auto& c : t)
                if (c == '\x01')
                    c = '#';
        if (tok.empty())
            continue;
        std::string cmd = Lower(tok[0]);
        if (cmd == "rem") {
            if (tok.size() >= 3 && Lower(tok[1]) == "session") {
                uint64_t n = 0;
                if (!ParseNumber(tok[2], &n) || n < 1 || n > 99)
                    return fail(lineNo, "bad session number");
                // Repeating the current number is allowed and changes nothing. The number applies
                // to the TRACK commands after it, not to a track already begun.
                if (static_cast<int>(n) < session)
                    return fail(lineNo, "sessions must not go backwards");
                session = static_cast<int>(n);
            }
            continue;
        }
        if (cmd == "title" || cmd == "performer" || cmd == "songwriter" || cmd == "cdtextfile" ||
            cmd == "arranger" || cmd == "composer" || cmd == "message")
            continue;
        if (cmd == "catalog") {
            if (tok.size() != 2 || tok[1].size() != 13 ||
                tok[1].find_first_not_of("0123456789") != std::string::npos)
                return fail(lineNo, "CATALOG needs 13 digits");
            catalog = tok[1];
        } else if (cmd == "file") {
            if (tok.size() != 3)
                return fail(lineNo, "FILE needs a file name and a type");
            std::string type = Lower(tok[2]);
            CueFile f;
            // A relative name is taken from the folder of the CUE sheet, not from the current
            // directory of the process.
            f.path = tok[1][0] == '/' ? tok[1] : (fs::path(folder) / tok[1]).lexically_normal().string();
            f.line = lineNo;
            std::string why2;
            if (type == "binary" || type == "motorola") {
                if (!CheckRegularFile(f.path, &why2))
                    return fail(lineNo, why2);
                struct stat st {};
                stat(f.path.c_str(), &st);
                f.dataSize = static_cast<uint64_t>(st.st_size);
                f.bigEndian = type == "motorola";
            } else if (type == "wave") {
                if (!OpenWave(f.path, &f, &why2))
                    return fail(lineNo, why2);
                f.wave = true;
            } else {
                return fail(lineNo, "file type '" + tok[2] + "' is not supported");
            }
            files.push_back(std::move(f));
        } else if (cmd == "track") {
            if (files.empty())
                return fail(lineNo, "TRACK before any FILE");
            uint64_t n = 0;
            if (tok.size() != 3 || !ParseNumber(tok[1], &n) || n < 1 || n > 99)
                return fail(lineNo, "TRACK needs a number from 1 to 99 and a mode");
            // Numbers must rise by one through the whole sheet, across files and sessions, but the
            // first track may have any number from 1 to 99.
            if (!tracks.empty() && static_cast<int>(n) != tracks.back().number + 1)
                return fail(lineNo, "track " + std::to_string(n) + " does not follow track " +
                                        std::to_string(tracks.back().number));
            CueTrack t;
            t.number = static_cast<int>(n);
            t.line = lineNo;
            // A track belongs to the FILE most recently named. Its index times count from the
            // start of that file's data.
            t.file = files.size() - 1;
            t.session = session;
            std::string mode = Lower(tok[2]);
            if (mode == "audio") {
                t.mode = TrackMode::Audio;
                t.format = SectorFormat::Raw2352;
            } else if (mode == "mode1/2048") {
                t.mode = TrackMode::Mode1;
                t.format = SectorFormat::User2048;
            } else if (mode == "mode1/2352") {
                t.mode = TrackMode::Mode1;
                t.format = SectorFormat::Raw2352;
            } else if (mode == "mode2/2048") {
                t.mode = TrackMode::Mode2;
                t.format = SectorFormat::User2048;
            } else if (mode == "mode2/2336" || mode == "cdi/2336") {
                t.mode = TrackMode::Mode2;
                t.format = SectorFormat::Mode2_2336;
                t.cdi = mode[0] == 'c';
            } else if (mode == "mode2/2352" || mode == "cdi/2352") {
                t.mode = TrackMode::Mode2;
                t.format = SectorFormat::Raw2352;
                t.cdi = mode[0] == 'c';
            } else {
                return fail(lineNo, "track mode '" + tok[2] + "' is not supported");
            }
            if (files.back().wave && t.mode != TrackMode::Audio)
                return fail(lineNo, "a data track cannot come from a WAVE file");
            tracks.push_back(std::move(t));
        } else if (cmd == "index") {
            if (tracks.empty())
                return fail(lineNo, "INDEX before any TRACK");
            uint64_t n = 0;
            int64_t frames = 0;
            if (tok.size() != 3 || !ParseNumber(tok[1], &n) || n > 99 || !ParseMsf(tok[2], &frames))
                return fail(lineNo, "INDEX needs a number and a time mm:ss:ff");
            CueTrack& t = tracks.back();
            // INDEX 00 and 01 set the track's place in its file, so both must be measured in the
            // file that was current at its TRACK. Higher indexes are not used for the layout and
            // may come after another FILE.
            if (t.file != files.size() - 1 && n <= 1)
                return fail(lineNo, "INDEX " + std::to_string(n) + " of track " + std::to_string(t.number) +
                                        " in another file than its TRACK is not supported");
            if (n == 0) {
                t.index0 = frames;
            } else if (n == 1) {
                if (t.index0 >= 0 && frames < t.index0)
                    return fail(lineNo, "INDEX 01 comes before INDEX 00");
                t.index1 = frames;
            }
            // Further index points do not change the layout.
        } else if (cmd == "pregap" || cmd == "postgap") {
            int64_t frames = 0;
            if (tracks.empty())
                return fail(lineNo, tok[0] + " before any TRACK");
            if (tok.size() != 2 || !ParseMsf(tok[1], &frames))
                return fail(lineNo, tok[0] + " needs a time mm:ss:ff");
            (cmd == "pregap" ? tracks.back().pregap : tracks.back().postgap) = static_cast<uint32_t>(frames);
        } else if (cmd == "isrc") {
            if (tracks.empty() || tok.size() != 2 || tok[1].size() != 12)
                return fail(lineNo, "ISRC needs 12 characters after a TRACK");
            for (char c : tok[1])
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    return fail(lineNo, "ISRC needs 12 letters or digits");
            tracks.back().isrc = tok[1];
        } else if (cmd == "flags") {
            if (tracks.empty())
                return fail(lineNo, "FLAGS before any TRACK");
            // The bits are collected in the form of the control nibble and later joined with the
            // data-track bit 4. SCMS is accepted but sets no bit.
            for (size_t i = 1; i < tok.size(); ++i) {
                std::string f = Lower(tok[i]);
                if (f == "dcp")
                    tracks.back().flags |= 0x2;
                else if (f == "4ch")
                    tracks.back().flags |= 0x8;
                else if (f == "pre")
                    tracks.back().flags |= 0x1;
                else if (f != "scms")
                    return fail(lineNo, "unknown flag '" + tok[i] + "'");
            }
        } else {
            return fail(lineNo, "unknown command '" + tok[0] + "'");
        }
    }
    if (tracks.empty()) {
        *err = path + ": the CUE sheet has no tracks";
        return nullptr;
    }
    // Checked after the whole sheet is read, since INDEX 01 may come lines after its TRACK. The
    // layout below computes with index1 and must not meet the -1.
    for (const auto& t : tracks)
        if (t.index1 < 0)
            return fail(t.line, "track " + std::to_string(t.number) + " has no INDEX 01");

    auto disc = std::make_shared<Disc>();
    disc->path = absPath;
    disc->origin = Disc::Origin::CueSheet;
    disc->state = DiscState::Closed;
    disc->mcn = catalog;

    // Lay the tracks out: each file's frames follow the previous file's; PREGAP, POSTGAP and
    // the room between sessions (lead-out, lead-in) are not in any file and shift what follows.
    int64_t cursor = 0;
    // Zero means that no session is open yet. Sessions in the sheet start at 1, so the first track
    // always opens one.
    int curSession = 0;
    for (size_t fi = 0; fi < files.size(); ++fi) {
        std::vector<size_t> inFile;
        for (size_t k = 0; k < tracks.size(); ++k)
            if (tracks[k].file == fi)
                inFile.push_back(k);
        if (inFile.empty())
            continue;
        const CueFile& f = files[fi];
        // A frame of this file lies on the disc at base + shift + frame. base is where the file's
        // frame 0 would fall, and shift grows with each stretch of disc that has no data in the
        // file. It restarts at 0 for each file because cursor already contains the earlier shifts.
        int64_t base = cursor;
        int64_t shift = 0;
        // Byte position of the current track's first frame within the file's data. It is summed
        // track by track because sector sizes may differ: 1000 frames of MODE1/2048 put an AUDIO
        // track with INDEX 00 at frame 1000 at byte 2048000, and its INDEX 01 at frame 1150
        // another 150 * 2352 = 352800 bytes on.
        uint64_t byteOffset = 0;
        int64_t prevFirst = 0;
        uint32_t prevSize = 0;
        for (size_t j = 0; j < inFile.size(); ++j) {
            CueTrack& ct = tracks[inFile[j]];
            uint32_t size = SectorFormatSize(ct.format);
            int64_t first = ct.index0 >= 0 ? ct.index0 : ct.index1;
            if (j == 0)
                byteOffset = static_cast<uint64_t>(first) * size;
            else {
                if (first < prevFirst)
                    return fail(ct.line, "track " + std::to_string(ct.number) + " begins before the track before it");
                byteOffset += static_cast<uint64_t>(first - prevFirst) * prevSize;
            }
            if (ct.session != curSession) {
                if (curSession != 0) {
                    // This reference is valid only until the push_back below, which may move the
                    // sessions in memory.
                    DiscSession& prev = disc->sessions.back();
                    prev.closed = true;
                    prev.leadout = prev.tracks.back().End();
                    // Sets shift so that the track's first frame lands after the lead-out and
                    // lead-in. If session 1 ends at 20000, that frame goes to 20000 + 6750 + 4500
                    // = 31250; after a later session the room is 2250 + 4500 = 6750.
                    shift += (prev.leadout + (prev.number == 1 ? 6750 : 2250) + 4500) - (base + shift + first);
                    // The first track of a further session gets a pre-gap of at least 150 frames,
                    // counting those in the file. With no INDEX 00 and no PREGAP, all 150 are
                    // added, so in the example above the track starts at 31400.
                    if (ct.pregap + (ct.index1 - first) < 150)
                        ct.pregap = static_cast<uint32_t>(150 - (ct.index1 - first));
                }
                DiscSession s;
                s.number = static_cast<uint8_t>(disc->sessions.size() + 1);
                disc->sessions.push_back(std::move(s));
                curSession = ct.session;
            }
            // Must come after the session step, which may raise pregap, and before start is
            // computed, since these frames lie ahead of the track.
            shift += ct.pregap;
            DiscTrack t;
            t.number = static_cast<uint8_t>(ct.number);
            t.mode = ct.mode;
            t.control = static_cast<uint8_t>((ct.mode == TrackMode::Audio ? 0 : 4) | ct.flags);
            t.start = static_cast<int32_t>(base + shift + ct.index1);
            // The full pre-gap joins the part between INDEX 00 and 01 with the part from PREGAP.
            // pregapInFile below keeps only the former: with PREGAP 00:02:00 and no INDEX 00, the
            // pre-gap is 150 and the part in the file is 0.
            t.pregap = static_cast<uint32_t>(ct.index1 - first) + ct.pregap;
            t.isrc = ct.isrc;
            t.source.file = f.path;
            t.source.format = ct.format;
            // Points at INDEX 01, not at the pre-gap; any pre-gap sectors in the file lie just
            // before this offset.
            t.source.offset = f.dataOffset + byteOffset + static_cast<uint64_t>(ct.index1 - first) * size;
            t.source.pregapInFile = static_cast<uint32_t>(ct.index1 - first);
            t.source.bigEndianAudio = f.bigEndian && ct.mode == TrackMode::Audio;
            int64_t endFrame;
            if (j + 1 < inFile.size()) {
                const CueTrack& nx = tracks[inFile[j + 1]];
                // A track ends where the next one's pre-gap begins, so the sectors from the next
                // INDEX 00 count as that track's pre-gap and not as part of this length.
                endFrame = nx.index0 >= 0 ? nx.index0 : nx.index1;
                if (endFrame < ct.index1)
                    return fail(nx.line, "track " + std::to_string(nx.number) + " begins before the track before it");
                // A track without a frame of its own would end where it starts.
                if (endFrame == ct.index1)
                    return fail(nx.line, "track " + std::to_string(nx.number) + " begins at the INDEX 01 of track " +
                                             std::to_string(ct.number) + ", which would hold no sectors");
                t.length = static_cast<uint32_t>(endFrame - ct.index1);
            } else {
                if (f.dataSize == 0)
                    return fail(f.line, "'" + f.path + "' holds no sectors");
                // Left without dataOffset, because dataSize also counts from the start of the
                // data.
                uint64_t used = byteOffset + static_cast<uint64_t>(ct.index1 - first) * size;
                uint64_t left = f.dataSize > used ? f.dataSize - used : 0;
                if (left == 0)
                    return fail(ct.line, "track " + std::to_string(ct.number) + " holds no sectors: '" + f.path +
                                             "' ends before its INDEX 01");
                // The last track of a file takes all that remains, and a partial sector counts as
                // a whole one: 2353 bytes of audio give (2353 + 2351) / 2352 = 2 sectors.
                t.length = static_cast<uint32_t>((left + size - 1) / size);
            }
            // The post-gap counts as part of the track's length though the file has no data for
            // it, and shift moves the tracks after it by the same amount.
            t.length += ct.postgap;
            shift += ct.postgap;
            // A CDI track sets the type whatever came before it, while another Mode 2 track sets
            // it only if it is still 0x00, so the order of the tracks does not matter.
            if (ct.cdi)
                disc->sessions.back().discType = 0x10;
            else if (ct.mode == TrackMode::Mode2 && disc->sessions.back().discType == 0x00)
                disc->sessions.back().discType = 0x20;
            if (t.start > 449850 || t.length > 449850)
                return fail(ct.line, "track " + std::to_string(ct.number) + " does not fit on a CD");
            disc->sessions.back().tracks.push_back(std::move(t));
            prevFirst = first;
            prevSize = size;
        }
        // The next file with tracks begins at the end of this track, its post-gap included.
        cursor = disc->sessions.back().tracks.back().End();
    }
    // Earlier sessions were closed when the next one began; the last has no successor and is
    // closed here.
    DiscSession& last = disc->sessions.back();
    last.closed = true;
    last.leadout = last.tracks.back().End();
    // Taken only now that the lists no longer grow. The pre-gap from the loop is replaced: a start
    // of 0 gives 150, and a start of 150 gives 300.
    DiscTrack& first = disc->sessions.front().tracks.front();
    // The first track's pre-gap reaches back to the start of the program area.
    first.pregap = static_cast<uint32_t>(first.start + 150);
    disc->capacity = static_cast<uint32_t>(last.leadout);
    for (size_t i = 1; i < disc->sessions.size(); ++i)
        for (size_t k = 0; k < disc->sessions[i].tracks.size(); ++k) {
            const DiscTrack& t = disc->sessions[i].tracks[k];
            // In each further session, no track's pre-gap may reach back before the lead-out of
            // the session ahead of it. The pre-gap is made signed first, so that the difference is
            // not computed as unsigned.
            if (t.start - static_cast<int32_t>(t.pregap) < disc->sessions[i - 1].leadout) {
                *err = path + ": track " + std::to_string(t.number) + " overlaps the session before it";
                return nullptr;
            }
        }
    return disc;
}

} // namespace vx::dev
