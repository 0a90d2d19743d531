/*
 * Keeps the contents of a recorder's disc and rebuilds sectors from them. Tracks are stored in the
 * block size the host wrote; AddTrack and CloseSession grow the disc, and the position functions
 * derive from the last track and session where writing may go on. ReadBlock returns stored bytes
 * directly when the form matches, and otherwise has MakeRawSector build a full 2352-byte sector,
 * with header, EDC and ECC, to cut the answer from.
 */
#include "platform/devices/recorders/recdisc.h"

#include <algorithm>
#include <cstring>

namespace vxrec {

namespace {

// Error detection and correction of CD-ROM sectors (the cross-interleaved code of the Yellow Book):
// the recorder generates them, so a raw read of a written data sector looks like a pressed one.
struct EccTables {
    // Doubling in the Galois field GF(256) with polynomial 0x11D: f[0x80] is 0x100 ^ 0x11D = 0x1D.
    uint8_t f[256];
    // The inverse of x ^ f[x], which is division by 3 in the field; EccBlock solves for its first
    // parity byte with it.
    uint8_t b[256];
    // Bytewise table for the reflected 32-bit EDC polynomial, so Edc handles a byte per step
    // instead of a bit.
    uint32_t edc[256];
    EccTables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            f[i] = static_cast<uint8_t>(j);
            b[i ^ j] = static_cast<uint8_t>(i);
            uint32_t e = i;
            for (int k = 0; k < 8; ++k)
                e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            edc[i] = e;
        }
    }
};

const EccTables& Tables()
{
    static const EccTables t;
    return t;
}

uint32_t Edc(const uint8_t* p, size_t n)
{
    const auto& t = Tables();
    uint32_t e = 0;
    for (size_t i = 0; i < n; ++i)
        e = (e >> 8) ^ t.edc[(e ^ p[i]) & 0xFF];
    return e;
}

void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void EccBlock(const uint8_t* src, uint32_t majorCount, uint32_t minorCount, uint32_t majorMult,
              uint32_t minorInc, uint8_t* dest)
{
    const auto& t = Tables();
    const uint32_t size = majorCount * minorCount;
    for (uint32_t major = 0; major < majorCount; ++major) {
        // Even and odd majors start on neighbouring bytes, which keeps the two byte lanes of each
        // 16-bit word apart. For Q, major 3 starts at 1 * 86 + 1 = 87.
        uint32_t index = (major >> 1) * majorMult + (major & 1);
        uint8_t a = 0, b = 0;
        for (uint32_t minor = 0; minor < minorCount; ++minor) {
            uint8_t v = src[index];
            index += minorInc;
            // Q's diagonals run past the end of the block and wrap to its start; the step is
            // smaller than the block, so one subtraction is enough.
            if (index >= size)
                index -= size;
            a ^= v;
            b ^= v;
            a = t.f[a];
        }
        // After the loop, a holds the weighted sum and b the plain XOR of the bytes. The two
        // parity bytes are solved from them and stored majorCount apart.
        a = t.b[t.f[a] ^ b];
        dest[major] = a;
        dest[major + majorCount] = a ^ b;
    }
}

// P and Q parity over bytes 12..2075 / 12..2247 of the sector; Mode 2 sectors count their
// header as zero.
void Ecc(uint8_t* sector, bool zeroHeader)
{
    uint8_t saved[4];
    if (zeroHeader) {
        std::memcpy(saved, sector + 12, 4);
        std::memset(sector + 12, 0, 4);
    }
    // P must come first: Q covers 52 * 43 = 2236 bytes from offset 12, up to 2247, which includes
    // the 172 P bytes just written at 2076.
    EccBlock(sector + 12, 86, 24, 2, 86, sector + 2076);
    EccBlock(sector + 12, 52, 43, 86, 88, sector + 2248);
    if (zeroHeader)
        std::memcpy(sector + 12, saved, 4);
}

void Header(int32_t lba, uint8_t mode, uint8_t* out)
{
    out[0] = 0;
    std::memset(out + 1, 0xFF, 10);
    out[11] = 0;
    uint8_t m, s, f;
    LbaToMsf(lba, m, s, f);
    out[12] = ToBcd(m);
    out[13] = ToBcd(s);
    out[14] = ToBcd(f);
    out[15] = mode;
}

// Completes a Mode 1 or Mode 2 sector whose user bytes are in place.
void Finish(uint8_t* out, int32_t lba, uint8_t mode)
{
    // The header goes in before the checksums because the Mode 1 EDC covers bytes 0 to 2063, sync
    // and address included.
    Header(lba, mode, out);
    if (mode == 1) {
        PutLe32(out + 2064, Edc(out, 2064));
        // These eight bytes lie inside the area P and Q cover, so they are cleared before Ecc
        // runs.
        std::memset(out + 2068, 0, 8);
        Ecc(out, false);
    } else if (mode == 2) {
        // Bit 0x20 of the submode byte in the subheader selects the form, so the subheader must be
        // in place by now.
        if (out[18] & 0x20) {  // Form 2: EDC only
            PutLe32(out + 2348, Edc(out + 16, 2332));
        } else {
            PutLe32(out + 2072, Edc(out + 16, 2056));
            Ecc(out, true);
        }
    }
}

}  // namespace

bool IsStorableBlockSize(uint32_t bytes)
{
    return bytes == 2048 || bytes == 2056 || bytes == 2336 || bytes == 2352 || bytes == 2448;
}

void LbaToMsf(int32_t lba, uint8_t& m, uint8_t& s, uint8_t& f)
{
    // Block 0 becomes 150, that is 00:02:00. Block -151 becomes -1, then 449999, which is
    // 99:59:74.
    int64_t a = static_cast<int64_t>(lba) + 150;
    if (a < 0)
        a += 450000;  // lead-in addresses count down from 99:59:74
    m = static_cast<uint8_t>((a / 4500) % 100);
    s = static_cast<uint8_t>((a % 4500) / 75);
    f = static_cast<uint8_t>(a % 75);
}

void MakeRawSector(const Track& t, int32_t lba, const uint8_t* stored, uint8_t out[2352])
{
    std::memset(out, 0, 2352);
    if (t.IsAudio()) {
        if (stored)
            std::memcpy(out, stored, 2352);
        return;
    }
    uint8_t mode = t.mode == TrackMode::Mode2 ? 2 : 1;
    // A null `stored` stands for a pre-gap block and takes the same path as a block size of 0.
    switch (stored ? t.blockBytes : 0) {
    case 0:
        if (mode == 2)
            out[18] = out[22] = 0x20;  // an empty Form 2 block, as a recorder pads a pre-gap
        break;
    case 2048:
        // In Mode 2 the data goes behind an 8-byte subheader left at zero, so Finish treats the
        // sector as Form 1.
        std::memcpy(out + (mode == 2 ? 24 : 16), stored, 2048);
        break;
    case 2056:
        mode = 2;
        std::memcpy(out + 16, stored, 2056);
        break;
    case 2336:
        mode = 2;
        std::memcpy(out + 16, stored, 2336);
        break;
    default:  // 2352, 2448: the host's raw sector; a recorder keeps the user bytes and the mode
        // Only the first 2352 bytes are used, so any subcode is dropped. Finish then rewrites the
        // header for this lba and recomputes the check bytes.
        std::memcpy(out, stored, 2352);
        if (out[15] == 1 || out[15] == 2)
            mode = out[15];
        break;
    }
    Finish(out, lba, mode);
}

const Track* Disc::FindTrack(int number) const
{
    for (const auto& t : tracks)
        if (t.number == number)
            return &t;
    return nullptr;
}

const Track* Disc::TrackAt(int32_t lba) const
{
    // The range starts at the pre-gap and excludes End(): start 1000, pregap 150 and length 500
    // cover blocks 850 to 1499.
    for (const auto& t : tracks)
        if (lba >= t.start - static_cast<int32_t>(t.pregap) && lba < t.End())
            return &t;
    return nullptr;
}

int Disc::ClosedSessions() const
{
    int n = 0;
    for (const auto& s : sessions)
        if (s.closed)
            ++n;
    return n;
}

int32_t Disc::RecordedEnd() const
{
    if (tracks.empty())
        return 0;
    if (!sessions.empty() && sessions.back().closed)
        return sessions.back().leadout;
    return tracks.back().End();
}

int32_t Disc::NextWritable() const
{
    if (tracks.empty())
        return 0;
    // AddTrack puts every track in a session, so a disc filled through it has a last session here.
    const Session& last = sessions.back();
    if (last.closed)
        return last.leadout + static_cast<int32_t>((last.number == 1 ? kFirstLeadout : kLaterLeadout) + kLeadin + kPregap);
    return tracks.back().End() + static_cast<int32_t>(kPregap);
}

bool Disc::Writable() const
{
    return !finalized && NextWritable() < static_cast<int32_t>(capacity);
}

uint32_t Disc::FreeBlocks() const
{
    return Writable() ? capacity - static_cast<uint32_t>(NextWritable()) : 0;
}

bool Disc::RoomForAnotherSession() const
{
    int number = CurrentSession();
    int64_t next = static_cast<int64_t>(RecordedEnd()) + (number == 1 ? kFirstLeadout : kLaterLeadout) + kLeadin + kPregap;
    return next + 300 <= static_cast<int64_t>(capacity);
}

std::vector<const Track*> Disc::SessionTracks(int session) const
{
    std::vector<const Track*> out;
    for (const auto& t : tracks)
        if (t.session == session)
            out.push_back(&t);
    return out;
}

void Disc::AddTrack(Track track)
{
    // Sessions open lazily with their first track and are numbered from 1, so an open session made
    // here is never empty. CloseSession relies on that when it takes the lead-out from the last
    // track.
    if (sessions.empty() || sessions.back().closed) {
        Session s;
        s.number = static_cast<int>(sessions.size()) + 1;
        sessions.push_back(s);
    }
    track.session = sessions.back().number;
    tracks.push_back(std::move(track));
}

void Disc::CloseSession(uint8_t discType, bool finalize)
{
    if (sessions.empty() || sessions.back().closed)
        return;
    Session& s = sessions.back();
    s.closed = true;
    s.discType = discType;
    s.leadout = tracks.back().End();
    finalized = finalize;
}

bool Disc::ReadBlock(int32_t lba, uint32_t want, uint8_t* out) const
{
    const Track* t = TrackAt(lba);
    if (!t)
        return false;
    const bool inPregap = lba < t->start;
    const uint8_t* stored = nullptr;
    if (!inPregap) {
        size_t off = static_cast<size_t>(lba - t->start) * t->blockBytes;
        // A block whose bytes are not fully in the track's data counts as unreadable, even if the
        // track's length includes it.
        if (off + t->blockBytes > t->data.size())
            return false;
        stored = t->data.data() + off;
    }
    if (t->IsAudio()) {
        if (want != 2352 && want != 2448)
            return false;
        std::memset(out, 0, want);
        // Copies the smaller size: a 2448-byte request on 2352-byte frames keeps zeros for the
        // subcode, and the reverse cuts the subcode off.
        if (stored)
            std::memcpy(out, stored, std::min<uint32_t>(want, t->blockBytes));
        return true;
    }
    if (want == t->blockBytes && stored) {
        std::memcpy(out, stored, want);
        return true;
    }
    uint8_t raw[2352];
    MakeRawSector(*t, lba, stored, raw);
    // Reads the mode from the finished sector, since MakeRawSector may settle on another mode than
    // the track's.
    const bool mode2 = raw[15] == 2;
    switch (want) {
    case 2352:
        std::memcpy(out, raw, 2352);
        return true;
    case 2448:
        std::memcpy(out, raw, 2352);
        std::memset(out + 2352, 0, 96);
        return true;
    case 2048:
        std::memcpy(out, raw + (mode2 ? 24 : 16), 2048);
        return true;
    case 2056:
        if (!mode2)
            return false;
        std::memcpy(out, raw + 16, 2056);
        return true;
    case 2336:
        std::memcpy(out, raw + 16, 2336);
        return true;
    default:
        return false;
    }
}

}  // namespace vxrec
