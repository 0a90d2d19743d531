/*
 * Answers layout questions by walking the disc's sessions and tracks afresh on each call, with no
 * cached state. The position functions build on one another: the last session that holds tracks
 * gives the recorded end and the next track's start, and from that start follow writability and
 * free space. ReadBlock stands apart: it fetches a raw sector and cuts out the form the host asked
 * for.
 */
#include "platform/devices/recorders/layout.h"

#include "platform/devices/sector.h"

#include <cstring>

namespace vxrec {

// The pointers refer to tracks inside the disc itself, so use them only while its sessions and
// tracks stay unchanged.
std::vector<const DiscTrack*> AllTracks(const Disc& d)
{
    std::vector<const DiscTrack*> out;
    for (const auto& s : d.sessions)
        for (const auto& t : s.tracks)
            out.push_back(&t);
    return out;
}

const DiscTrack* FindTrackNumber(const Disc& d, int number)
{
    for (const auto& s : d.sessions)
        for (const auto& t : s.tracks)
            if (t.number == number)
                return &t;
    return nullptr;
}

int LastTrackNumber(const Disc& d)
{
    // Takes the highest number rather than the last one in order; a blank disc gives 0.
    int last = 0;
    for (const auto& s : d.sessions)
        for (const auto& t : s.tracks)
            last = t.number > last ? t.number : last;
    return last;
}

bool IsBlank(const Disc& d)
{
    return AllTracks(d).empty();
}

int RecordedSessions(const Disc& d)
{
    int n = 0;
    for (const auto& s : d.sessions)
        if (!s.tracks.empty())
            ++n;
    return n;
}

int ClosedSessions(const Disc& d)
{
    int n = 0;
    for (const auto& s : d.sessions)
        if (s.closed && !s.tracks.empty())
            ++n;
    return n;
}

namespace {

// Skips sessions without tracks, so an empty one at the end does not hide the recorded one before
// it.
const DiscSession* LastRecordedSession(const Disc& d)
{
    for (auto it = d.sessions.rbegin(); it != d.sessions.rend(); ++it)
        if (!it->tracks.empty())
            return &*it;
    return nullptr;
}

}  // namespace

bool LastSessionOpen(const Disc& d)
{
    const DiscSession* s = LastRecordedSession(d);
    return s && !s->closed;
}

int CurrentSession(const Disc& d)
{
    return ClosedSessions(d) + 1;
}

int SessionOfTrack(const Disc& d, int number)
{
    for (const auto& s : d.sessions)
        for (const auto& t : s.tracks)
            if (t.number == number)
                return s.number;
    return 0;
}

int32_t RecordedEnd(const Disc& d)
{
    const DiscSession* s = LastRecordedSession(d);
    if (!s)
        return 0;
    return s->closed ? s->leadout : s->tracks.back().End();
}

int32_t NextTrackStart(const Disc& d)
{
    const DiscSession* s = LastRecordedSession(d);
    if (!s)
        return 0;
    if (!s->closed)
        return s->tracks.back().End() + static_cast<int32_t>(kPregap);
    // The longer lead-out applies after the first session only. With a lead-out at 10000, the next
    // track starts at 10000 + 6750 + 4500 + 150 = 21400; after a later session it would be 16900.
    const uint32_t leadout = ClosedSessions(d) == 1 ? kFirstLeadout : kLaterLeadout;
    return s->leadout + static_cast<int32_t>(leadout + kLeadin + kPregap);
}

bool Writable(const Disc& d)
{
    return d.writable && d.state != DiscState::Closed && LastTrackNumber(d) < 99 &&
           NextTrackStart(d) < static_cast<int32_t>(d.capacity);
}

uint32_t FreeBlocks(const Disc& d)
{
    // Writable has shown that the start lies below the capacity, so the subtraction cannot wrap.
    return Writable(d) ? d.capacity - static_cast<uint32_t>(NextTrackStart(d)) : 0;
}

bool RoomForAnotherSession(const Disc& d)
{
    // Compares with 0 where NextTrackStart compares with 1, because the current session still has
    // to be closed. With 333000 blocks, a first session may end at 321300 at the latest: 321300 +
    // 11400 + 300 = 333000.
    const uint32_t leadout = ClosedSessions(d) == 0 ? kFirstLeadout : kLaterLeadout;
    const int64_t next = static_cast<int64_t>(RecordedEnd(d)) + leadout + kLeadin + kPregap;
    return next + 300 <= static_cast<int64_t>(d.capacity);
}

BlockRead ReadBlock(const Disc& d, int32_t lba, uint32_t bytes, uint8_t* out)
{
    const DiscTrack* t = d.FindTrack(lba, nullptr, false);
    if (!t)
        return BlockRead::NotRecorded;
    uint8_t raw[vx::dev::kRawSectorSize];
    // User data (with or without its subheader) is taken without the EDC and ECC.
    switch (d.ReadRaw(lba, raw, false, bytes != 2048 && bytes != 2056)) {
    case vx::dev::ReadStatus::Ok: break;
    case vx::dev::ReadStatus::IoError: return BlockRead::IoError;
    default: return BlockRead::NotRecorded;
    }
    const vx::dev::SectorKind kind = d.KindAt(*t, raw);
    if (bytes == 2448) {
        // This form is for audio only; the 96 sub-code bytes are returned as zeros.
        if (!t->IsAudio())
            return BlockRead::WrongMode;
        std::memcpy(out, raw, 2352);
        std::memset(out + 2352, 0, 96);
        return BlockRead::Ok;
    }
    if (bytes == 2332) {
        // The 2336-byte form goes through a local buffer because the caller asked for 2332 bytes
        // and may have no room for the last four.
        uint8_t full[2336];
        if (t->IsAudio() || !vx::dev::ExtractFromRaw(kind, raw, vx::dev::SectorFormat::Mode2_2336, full))
            return BlockRead::WrongMode;
        std::memcpy(out, full, 2332);
        return BlockRead::Ok;
    }
    vx::dev::SectorFormat fmt;
    if (!vx::dev::SectorFormatFromSize(bytes, &fmt))
        return BlockRead::WrongMode;
    if (t->IsAudio() && fmt != vx::dev::SectorFormat::Raw2352)
        return BlockRead::WrongMode;
    return vx::dev::ExtractFromRaw(kind, raw, fmt, out) ? BlockRead::Ok : BlockRead::WrongMode;
}

}  // namespace vxrec
