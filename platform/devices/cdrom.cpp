/*
 * Emulates a CD-ROM drive that answers SCSI commands from a disc image. Execute picks a handler by
 * the first command byte; handlers that need the disc pass ReadyForDisc first, then fill the
 * host's buffer or set sense data in the reply. The block length that MODE SELECT stores decides
 * how ReadBlocks cuts up a sector. Audio play has no thread: Play notes a start, an end and a
 * clock tick, and PlayPosition later works out how far play has come. Reads, seeks and ejects
 * therefore go through StopPlay, which settles the position before the play state changes.
 */
#include "platform/devices/cdrom.h"
#include "platform/devices/clock.h"
#include "platform/devices/textutil.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vx::dev {

namespace {

// SCSI fields have the high byte first. The casts come before the shifts so that a first byte of
// 0x80 or more is not shifted into the sign bit of an int.
uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
void PutBe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// An address field of the table of contents or the sub-channel: LBA, or 0 M S F.
void PutAddress(uint8_t* p, int32_t lba, bool msf)
{
    if (!msf) {
        PutBe32(p, static_cast<uint32_t>(lba));
        return;
    }
    Msf m = LbaToMsf(lba);
    p[0] = 0;
    p[1] = m.m;
    p[2] = m.s;
    p[3] = m.f;
}

// An M S F field has no room for a sign, so a distance before the track start is written as its
// magnitude: -150 becomes 0 0 2 0. The LBA form keeps the sign as two's complement. 4500 is the
// number of frames in a minute, 60 * 75.
void PutRelative(uint8_t* p, int32_t rel, bool msf)
{
    if (!msf) {
        PutBe32(p, static_cast<uint32_t>(rel));
        return;
    }
    int32_t v = rel < 0 ? -rel : rel;
    p[0] = 0;
    p[1] = static_cast<uint8_t>(v / 4500);
    p[2] = static_cast<uint8_t>((v / 75) % 60);
    p[3] = static_cast<uint8_t>(v % 75);
}

// Passed to the base class together with the configuration, as the identity of a reader whose
// description names none. Type 5 is the SCSI device type of CD-ROM drives.
DeviceIdentity ReaderDefaults()
{
    DeviceIdentity id;
    id.deviceType = 5;
    id.removable = true;
    id.ansiVersion = 2;
    id.vendor = "VXEMU";
    id.product = "CD-ROM READER";
    id.revision = "1.00";
    id.vendorSpecific = "06/01/96";
    return id;
}

// Sense for an information field: the address that failed.
void SetInformation(ScsiReply& rp, int64_t lba)
{
    // Bit 7 of byte 0 marks bytes 3 to 6 as valid; without it a host ignores the address. Callers
    // run CheckCondition first, as this adds to the sense it has set up.
    rp.sense.bytes[0] |= 0x80;
    PutBe32(rp.sense.bytes + 3, static_cast<uint32_t>(lba));
}

// Gives an empty string for a good value and otherwise the message to show. The value is lowered
// before comparing, so the choices must be written in lower case: "D8" matches "d8".
std::string OneOf(const std::string& key, const std::string& value, std::initializer_list<const char*> choices)
{
    std::string list;
    for (const char* c : choices) {
        if (Lower(value) == c)
            return {};
        list += (list.empty() ? "" : ", ") + std::string(c);
    }
    return key + " must be one of " + list;
}

// Being a namespace-scope object, it registers the kind during static initialisation. The choices
// here and the comparisons in the constructor below must agree: a new choice needs a change in
// both places.
const DeviceKindRegistrar kReaderKind(
    "cdrom", [](const DeviceConfig& c) { return std::make_unique<CdromReader>(c); },
    {{"cdda", [](const std::string& v) { return OneOf("cdda", v, {"d8", "d4-10", "d4-12", "none"}); }},
     {"fulltoc", [](const std::string& v) { return OneOf("fulltoc", v, {"bcd", "binary"}); }}});

} // namespace

// An explicit cdda key wins over the vendor, so a NEC drive with "cdda = none" refuses both audio
// read commands. Without the key the start of the vendor string decides, compared with case: "NEC"
// gets the ten-byte D4 and an unlisted vendor gets D8.
CdromReader::CdromReader(const DeviceConfig& config) : ScsiDevice(config, ReaderDefaults())
{
    std::string cdda = Lower(config.Value("cdda"));
    std::string vendor = Identity().vendor;
    if (cdda == "d8")
        cdda_ = CddaCommand::D8;
    else if (cdda == "d4-10")
        cdda_ = CddaCommand::D4Ten;
    else if (cdda == "d4-12")
        cdda_ = CddaCommand::D4Twelve;
    else if (cdda == "none")
        cdda_ = CddaCommand::None;
    else if (vendor.rfind("NEC", 0) == 0)
        cdda_ = CddaCommand::D4Ten;
    else if (vendor.rfind("MATSHITA", 0) == 0 || vendor.rfind("CREATIVE", 0) == 0)
        cdda_ = CddaCommand::D4Twelve;
    else
        cdda_ = CddaCommand::D8;
    // An absent key and any value other than "binary" both give BCD.
    fullTocBcd_ = Lower(config.Value("fulltoc", "bcd")) != "binary";
}

void CdromReader::Reset()
{
    blockLength_ = 2048;
    density_ = 0;
    StopPlay(kAudioNoStatus);
    ScsiDevice::Reset();
}

// The order matters: StopPlay may write the position reached on the old disc into position_, so
// the zero has to come after it.
void CdromReader::OnDiscChanged()
{
    StopPlay(kAudioNoStatus);
    position_ = 0;
}

// On false the sense is already set and the caller just returns. Callers that get true use
// DiscInTray() and the first closed session without a further check, so this has to run before
// them. TEST UNIT READY asks CheckReady alone, so a blank disc does not fail there for lack of a
// table of contents.
bool CdromReader::ReadyForDisc(ScsiReply& rp)
{
    if (!CheckReady(rp))
        return false;
    if (!DiscInTray()->HasReadableSession()) {
        // A blank or unfinished disc has no table of contents a reader can find.
        CheckCondition(rp, 0x03, 0x57, 0x00);
        return false;
    }
    return true;
}

// A case that has dealt with the command returns. One that breaks out of the switch reaches the
// end, where the command is refused as an invalid operation code (05/20).
void CdromReader::Execute(const ScsiRequest& rq, ScsiReply& rp)
{
    const uint8_t* c = rq.cdb;
    switch (c[0]) {
    case 0x00: // TEST UNIT READY
        CheckReady(rp);
        return;
    case 0x01: // REZERO UNIT
        CheckReady(rp);
        return;
    case 0x08: { // READ(6)
        uint32_t lba = ((c[1] & 0x1F) << 16) | (c[2] << 8) | c[3];
        // The address has 21 bits, as the top three bits of byte 1 are not part of it. A count of
        // 0 means 256 blocks in this command, while in READ(10) and READ(12) it means no transfer.
        ReadBlocks(rq, rp, lba, c[4] ? c[4] : 256);
        return;
    }
    case 0x28: // READ(10)
        ReadBlocks(rq, rp, Be32(c + 2), Be16(c + 7));
        return;
    case 0xA8: // READ(12)
        ReadBlocks(rq, rp, Be32(c + 2), Be32(c + 6));
        return;
    case 0x2B: { // SEEK(10)
        if (!ReadyForDisc(rp))
            return;
        uint32_t lba = Be32(c + 2);
        // The comparison is unsigned, so an address with the top bit set is refused as out of
        // range instead of passing as a negative number.
        if (lba >= static_cast<uint32_t>(DiscInTray()->ReadableEnd())) {
            CheckCondition(rp, 0x05, 0x21, 0x00);
            return;
        }
        // Stopped before position_ is set, since stopping a running play writes the play's own
        // position there.
        StopPlay(kAudioNoStatus);
        position_ = static_cast<int32_t>(lba);
        return;
    }
    case 0x15: ModeSelect(rq, rp, false); return;
    case 0x55: ModeSelect(rq, rp, true); return;
    case 0x1A: ModeSense(rq, rp, false); return;
    case 0x5A: ModeSense(rq, rp, true); return;
    case 0x16: // RESERVE(6)
    case 0x17: // RELEASE(6)
    case 0x1D: // SEND DIAGNOSTIC
        return;
    case 0x1B: StartStop(rq, rp); return;
    case 0x1E: // PREVENT ALLOW MEDIUM REMOVAL
        preventRemoval = (c[4] & 0x01) != 0;
        return;
    case 0x25: { // READ CAPACITY
        if (!ReadyForDisc(rp))
            return;
        uint8_t a[8];
        // The command reports the address of the last block, not the number of blocks: a readable
        // end of 1000 gives 999.
        PutBe32(a, static_cast<uint32_t>(DiscInTray()->ReadableEnd() - 1));
        PutBe32(a + 4, 2048);
        DataIn(rq, rp, a, sizeof a);
        return;
    }
    case 0x42: ReadSubChannel(rq, rp); return;
    case 0x43: ReadToc(rq, rp); return;
    case 0x45: { // PLAY AUDIO(10)
        uint32_t start = Be32(c + 2);
        // 0xFFFFFFFF stands for the current position, which PlayPosition first brings up to date.
        // The sum with the length is made in 64 bits, so a large length is seen by the range check
        // in Play and does not wrap.
        int64_t from = start == 0xFFFFFFFF ? PlayPosition() : static_cast<int32_t>(start);
        Play(rp, from, from + Be16(c + 7));
        return;
    }
    case 0xA5: { // PLAY AUDIO(12)
        uint32_t start = Be32(c + 2);
        int64_t from = start == 0xFFFFFFFF ? PlayPosition() : static_cast<int32_t>(start);
        Play(rp, from, from + Be32(c + 6));
        return;
    }
    case 0x47: // PLAY AUDIO MSF
        Play(rp, MsfToLba(c[3], c[4], c[5]), MsfToLba(c[6], c[7], c[8]));
        return;
    case 0x48: { // PLAY AUDIO TRACK INDEX
        if (!ReadyForDisc(rp))
            return;
        const Disc& d = *DiscInTray();
        const DiscTrack* first = d.TrackByNumber(c[4]);
        uint8_t lastNo = c[7];
        const DiscTrack* last = d.TrackByNumber(lastNo);
        // With tracks 1 to 10 on the disc, an ending track of 99 is taken as track 10. Later
        // sessions replace earlier ones in the loop, so the last suitable session wins.
        if (!last) {
            // An end beyond the last track plays to the end of the disc.
            for (const auto* s : d.ClosedSessions())
                if (!s->tracks.empty() && s->tracks.back().number < lastNo)
                    last = &s->tracks.back();
        }
        if (!first || !last || last->number < first->number) {
            CheckCondition(rp, 0x05, 0x24, 0x00);
            return;
        }
        // Index 0 begins in the pregap, any other index at the track start. A first track at 0
        // with a pregap of 150 would give -150, which the next line raises to 0 because Play
        // refuses negative starts.
        int64_t from = c[5] == 0 ? first->start - static_cast<int32_t>(first->pregap) : first->start;
        Play(rp, std::max<int64_t>(from, 0), last->End());
        return;
    }
    case 0x4B: PauseResume(rq, rp); return;
    case 0x4E: // STOP PLAY/SCAN
        StopPlay(kAudioNoStatus);
        return;
    case 0xD8:
        // A drive set up for another audio command, or a command block too short to hold byte 10,
        // gets the same answer as for an unknown opcode.
        if (cdda_ != CddaCommand::D8 || rq.cdbLen < 12)
            break;
        ReadCdda(rq, rp, Be32(c + 2), Be32(c + 6), c[10]);
        return;
    case 0xD4:
        // One opcode has two layouts. The ten-byte form has a 16-bit count at byte 7 and the
        // subcode choice in bits 1 to 4 of byte 1; the twelve-byte form has a 32-bit count at byte
        // 6 and no subcode.
        if (cdda_ == CddaCommand::D4Ten && rq.cdbLen == 10) {
            ReadCdda(rq, rp, Be32(c + 2), Be16(c + 7), static_cast<uint8_t>((c[1] >> 1) & 0x0F));
            return;
        }
        if (cdda_ == CddaCommand::D4Twelve && rq.cdbLen >= 12) {
            ReadCdda(rq, rp, Be32(c + 2), Be32(c + 6), 0);
            return;
        }
        break;
    default:
        break;
    }
    CheckCondition(rp, 0x05, 0x20, 0x00);
}

// Works block by block and stops at the first that fails. The blocks before it stay in the host's
// buffer and are counted: if the fourth of ten 2048-byte blocks fails, transferred is 6144 and
// position_ is the third block.
void CdromReader::ReadBlocks(const ScsiRequest& rq, ScsiReply& rp, int64_t lba, uint32_t count)
{
    if (!ReadyForDisc(rp))
        return;
    if (count == 0)
        return;
    if (rq.dir == DataDir::Out) {
        // ASPI host status 0x14 is a bus phase error: the host asked to send data with a command
        // that returns it.
        rp.hostStatus = 0x14;
        return;
    }
    // A read ends a running or paused play. Other states are handed back unchanged, so a completed
    // play can still be reported by a later READ SUB-CHANNEL.
    StopPlay(audioStatus_ == kAudioPlaying || audioStatus_ == kAudioPaused ? static_cast<uint8_t>(kAudioNoStatus)
                                                                           : audioStatus_);
    const Disc& d = *DiscInTray();
    SectorFormat fmt = SectorFormat::User2048;
    SectorFormatFromSize(blockLength_, &fmt);
    uint32_t size = blockLength_;
    // Such a block length takes no EDC or ECC out of the sector.
    const bool userDataOnly = fmt == SectorFormat::User2048 || fmt == SectorFormat::Xa2056;
    uint8_t raw[kRawSectorSize];
    uint32_t done = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Kept in 64 bits because the host's address can be near 0xFFFFFFFF; it is narrowed to 32
        // bits only after the comparison with 0x7FFFFFFF.
        int64_t at = lba + i;
        // Room for a whole block is checked before anything is written. With a buffer of 5000
        // bytes and blocks of 2048, two blocks go out, and the third would need 6144.
        if (static_cast<uint64_t>(done) + size > rq.dataLen) {
            rp.hostStatus = 0x12; // the host's buffer is shorter than the transfer
            break;
        }
        if (fmt == SectorFormat::User2048 && at <= 0x7FFFFFFF) {
            // User data kept as such needs no framing on the way.
            const DiscTrack* t = d.FindTrack(static_cast<int32_t>(at));
            // If the stored read fails, control goes on to ReadRaw below, which finds out the kind
            // of error to report.
            if (t && t->mode == TrackMode::Mode1 && t->source.format == SectorFormat::User2048 &&
                d.ReadStored(*t, static_cast<int32_t>(at), rq.data + done)) {
                done += size;
                position_ = static_cast<int32_t>(at);
                continue;
            }
        }
        ReadStatus st = at > 0x7FFFFFFF ? ReadStatus::OutOfRange
                                         : d.ReadRaw(static_cast<int32_t>(at), raw, true, !userDataOnly);
        if (st == ReadStatus::IoError) {
            // An image that cannot be read is a medium error (03/11); an address outside the
            // readable area is an illegal request (05/21).
            CheckCondition(rp, 0x03, 0x11, 0x00);
            SetInformation(rp, at);
            break;
        }
        if (st != ReadStatus::Ok) {
            CheckCondition(rp, 0x05, 0x21, 0x00);
            SetInformation(rp, at);
            break;
        }
        const DiscTrack* t = d.FindTrack(static_cast<int32_t>(at));
        // Audio sectors have no header, so their samples must not be examined for the marks of a
        // linking block.
        const LinkingBlock linking = t->IsAudio() ? LinkingBlock::None : LinkingBlockOf(raw);
        if (linking == LinkingBlock::Link) {
            // Where writing stopped and started again: no header the drive can find.
            CheckCondition(rp, 0x03, 0x02, 0x00);
            SetInformation(rp, at);
            break;
        }
        if (linking != LinkingBlock::None && fmt != SectorFormat::Raw2352) {
            // A run-in or run-out block reads raw, with its header; it holds no user data.
            CheckCondition(rp, 0x05, 0x64, 0x00);
            SetInformation(rp, at);
            break;
        }
        SectorKind kind = d.KindAt(*t, raw);
        if (!ExtractFromRaw(kind, raw, fmt, rq.data + done)) {
            CheckCondition(rp, 0x05, 0x64, 0x00); // illegal mode for this track
            SetInformation(rp, at);
            break;
        }
        done += size;
        position_ = static_cast<int32_t>(at);
    }
    // Reached after errors too, so the host learns how many bytes before the failing block are
    // good.
    rp.transferred = done;
}

// Tells which track, index and relative address the Q channel has at an address. For a track
// starting at 1000, address 925 is index 0 with a relative address of -75. From the readable end
// on, the track is 0xAA, the lead-out. With no disc, or an address in neither place, the defaults
// of QPosition stay.
QPosition CdromReader::PositionAt(int32_t lba) const
{
    QPosition q;
    q.absolute = lba;
    auto disc = DiscInTray();
    const DiscTrack* t = disc ? disc->FindTrack(lba) : nullptr;
    if (t) {
        q.control = t->control;
        q.track = t->number;
        q.index = lba < t->start ? 0 : 1;
        q.relative = lba - t->start;
    } else if (disc && lba >= disc->ReadableEnd() && disc->HasReadableSession()) {
        q.track = 0xAA;
        q.index = 1;
        q.relative = lba - disc->ReadableEnd();
    }
    return q;
}

void CdromReader::ReadCdda(const ScsiRequest& rq, ScsiReply& rp, int64_t lba, uint32_t count, uint8_t sub)
{
    if (!ReadyForDisc(rp))
        return;
    uint32_t size;
    // The size is what one sector takes in the host's buffer: 2352 bytes of samples, the same with
    // 16 bytes of Q or with 96 bytes of raw subcode (2448), or the 96 subcode bytes alone. An
    // unknown choice is refused even when the count is zero.
    switch (sub) {
    case 0: size = 2352; break;
    case 1: size = 2368; break;
    case 2: size = 2448; break;
    case 3: size = 96; break;
    default: CheckCondition(rp, 0x05, 0x24, 0x00); return;
    }
    if (count == 0)
        return;
    StopPlay(audioStatus_ == kAudioPlaying || audioStatus_ == kAudioPaused ? static_cast<uint8_t>(kAudioNoStatus)
                                                                           : audioStatus_);
    const Disc& d = *DiscInTray();
    uint8_t raw[kRawSectorSize];
    uint32_t done = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int64_t at = lba + i;
        if (static_cast<uint64_t>(done) + size > rq.dataLen) {
            rp.hostStatus = 0x12;
            break;
        }
        ReadStatus st = at > 0x7FFFFFFF ? ReadStatus::OutOfRange : d.ReadRaw(static_cast<int32_t>(at), raw);
        if (st != ReadStatus::Ok) {
            CheckCondition(rp, st == ReadStatus::IoError ? 0x03 : 0x05, st == ReadStatus::IoError ? 0x11 : 0x21, 0x00);
            SetInformation(rp, at);
            break;
        }
        uint8_t* out = rq.data + done;
        QPosition q = PositionAt(static_cast<int32_t>(at));
        bool pregap = q.index == 0;
        // In the subcode-only form a sector has just 96 bytes of buffer, so copying the samples
        // would run over the sectors that follow.
        if (sub != 3)
            std::memcpy(out, raw, kRawSectorSize);
        if (sub == 1) {
            // Cleared first, so that bytes of the 16 that BuildQ does not write reach the host as
            // zeros.
            std::memset(out + 2352, 0, 16);
            BuildQ(q, out + 2352);
        } else if (sub == 2) {
            BuildRawSubcode(q, pregap, out + 2352);
        } else if (sub == 3) {
            BuildRawSubcode(q, pregap, out);
        }
        done += size;
        position_ = static_cast<int32_t>(at);
    }
    rp.transferred = done;
}

// Builds the complete answer in a vector and cuts it to the host's allocation length at the end.
// The length field still tells the full size, so a host can ask for the header first and then for
// the rest.
void CdromReader::ReadToc(const ScsiRequest& rq, ScsiReply& rp)
{
    if (!ReadyForDisc(rp))
        return;
    const uint8_t* c = rq.cdb;
    bool msf = (c[1] & 0x02) != 0;
    // The format is in the low bits of byte 2 or, when those are zero, in the top two bits of byte
    // 9, where older hosts put it: 0x40 there gives format 1 and 0x80 gives format 2.
    uint8_t format = (c[2] & 0x0F) ? (c[2] & 0x0F) : static_cast<uint8_t>(c[9] >> 6);
    uint8_t from = c[6];
    uint32_t alloc = Be16(c + 7);
    const Disc& d = *DiscInTray();
    auto sessions = d.ClosedSessions();
    // Here and below, front() and back() rely on ReadyForDisc having found a readable session.
    const DiscTrack& firstTrack = sessions.front()->tracks.front();
    const DiscTrack& lastTrack = sessions.back()->tracks.back();
    std::vector<uint8_t> a(4);

    if (format == 0) {
        if (from != 0xAA && from > lastTrack.number) {
            CheckCondition(rp, 0x05, 0x24, 0x00);
            return;
        }
        a[2] = firstTrack.number;
        a[3] = lastTrack.number;
        for (const auto* s : sessions)
            for (const auto& t : s->tracks) {
                // Starting track 0xAA asks for the lead-out alone. On a disc with tracks 1 to 3, a
                // start of 2 gives tracks 2 and 3 and the lead-out: 28 bytes with the header, and
                // a length field of 26.
                if (from == 0xAA || t.number < from)
                    continue;
                uint8_t e[8] = {0, static_cast<uint8_t>(0x10 | t.control), t.number, 0};
                PutAddress(e + 4, t.start, msf);
                a.insert(a.end(), e, e + 8);
            }
        uint8_t e[8] = {0, static_cast<uint8_t>(0x10 | lastTrack.control), 0xAA, 0};
        PutAddress(e + 4, sessions.back()->leadout, msf);
        a.insert(a.end(), e, e + 8);
    } else if (format == 1) {
        const DiscSession& last = *sessions.back();
        a[2] = sessions.front()->number;
        a[3] = last.number;
        // The first track of the last session is where a host looks for the newest file system on
        // a multisession disc.
        const DiscTrack& t = last.tracks.front();
        // Byte 0 of the descriptor names the session; readers of this era put it there.
        uint8_t e[8] = {last.number, static_cast<uint8_t>(0x10 | t.control), t.number, 0};
        PutAddress(e + 4, t.start, msf);
        a.insert(a.end(), e, e + 8);
    } else if (format == 2) {
        // A starting session of 0 is treated as 1, so it lists the sessions from the beginning.
        uint8_t wanted = std::max<uint8_t>(from, 1);
        if (wanted > sessions.back()->number) {
            CheckCondition(rp, 0x05, 0x24, 0x00);
            return;
        }
        a[2] = sessions.front()->number;
        a[3] = sessions.back()->number;
        // Track numbers and times go through this, so track 12 is sent as 0x12 in BCD. The points
        // 0xA0 to 0xA2 and 0xB0 are fixed codes and are passed without it.
        auto num = [&](uint8_t v) { return fullTocBcd_ ? ToBcd(v) : v; };
        // The arguments are not in byte order: pm, ps and pf come early because every entry sets
        // them, yet they are the last three bytes. The running time and the zero byte have
        // defaults, as only the 0xB0 entry uses them.
        auto put = [&](uint8_t session, uint8_t adrCtl, uint8_t point, uint8_t pm, uint8_t ps, uint8_t pf,
                       uint8_t zero = 0, uint8_t mm = 0, uint8_t ss = 0, uint8_t ff = 0) {
            uint8_t e[11] = {session, adrCtl, 0, point, mm, ss, ff, zero, pm, ps, pf};
            a.insert(a.end(), e, e + 11);
        };
        auto putMsf = [&](uint8_t session, uint8_t adrCtl, uint8_t point, int32_t lba) {
            Msf m = LbaToMsf(lba);
            put(session, adrCtl, point, num(m.m), num(m.s), num(m.f));
        };
        for (const auto* s : sessions) {
            if (s->number < wanted)
                continue;
            const DiscTrack& f = s->tracks.front();
            const DiscTrack& l = s->tracks.back();
            // The three pointer entries carry the first track with the disc type, the last track,
            // and the lead-out start; the tracks follow.
            put(s->number, static_cast<uint8_t>(0x10 | f.control), 0xA0, num(f.number), s->discType, 0);
            put(s->number, static_cast<uint8_t>(0x10 | l.control), 0xA1, num(l.number), 0, 0);
            putMsf(s->number, static_cast<uint8_t>(0x10 | l.control), 0xA2, s->leadout);
            for (const auto& t : s->tracks)
                putMsf(s->number, static_cast<uint8_t>(0x10 | t.control), num(t.number), t.start);
            if (d.state != DiscState::Closed) {
                // Where the next session may begin, and the last possible lead-out.
                Msf next = LbaToMsf(s->leadout + (s->number == 1 ? 6750 : 2250) + 4500);
                Msf end = LbaToMsf(static_cast<int32_t>(d.capacity));
                put(s->number, 0x50, 0xB0, num(end.m), num(end.s), num(end.f),
                    static_cast<uint8_t>(sessions.size() > 1 ? 2 : 1), num(next.m), num(next.s), num(next.f));
            }
        }
    } else {
        CheckCondition(rp, 0x05, 0x24, 0x00);
        return;
    }
    // The length field does not count its own two bytes.
    PutBe16(a.data(), static_cast<uint32_t>(a.size() - 2));
    DataIn(rq, rp, a.data(), std::min<size_t>(a.size(), alloc));
}

void CdromReader::ReadSubChannel(const ScsiRequest& rq, ScsiReply& rp)
{
    if (!ReadyForDisc(rp))
        return;
    const uint8_t* c = rq.cdb;
    bool msf = (c[1] & 0x02) != 0;
    bool subq = (c[2] & 0x40) != 0;
    uint8_t format = c[3];
    uint32_t alloc = Be16(c + 7);
    // Has to come before the status is copied into the reply, since PlayPosition turns a play
    // whose time is up from playing to completed.
    int32_t pos = PlayPosition();
    uint8_t a[24] = {};
    a[1] = audioStatus_;
    size_t n = 4;
    // Without the SubQ bit only the four-byte header with the audio status is returned, and the
    // format byte is not looked at.
    if (subq) {
        const Disc& d = *DiscInTray();
        if (format == 1) {
            QPosition q = PositionAt(pos);
            a[4] = 0x01;
            a[5] = static_cast<uint8_t>(0x10 | q.control);
            a[6] = q.track;
            a[7] = q.index;
            PutAddress(a + 8, pos, msf);
            PutRelative(a + 12, q.relative, msf);
            n = 16;
        } else if (format == 2) {
            a[4] = 0x02;
            // A catalogue number has 13 digits. With any other length the valid bit (0x80) and the
            // digits stay zero, and the command still succeeds.
            if (d.mcn.size() == 13) {
                a[8] = 0x80;
                std::memcpy(a + 9, d.mcn.data(), 13);
            }
            n = 24;
        } else if (format == 3) {
            const DiscTrack* t = d.TrackByNumber(c[6]);
            if (!t) {
                CheckCondition(rp, 0x05, 0x24, 0x00);
                return;
            }
            a[4] = 0x03;
            a[5] = static_cast<uint8_t>(0x10 | t->control);
            a[6] = t->number;
            if (t->isrc.size() == 12) {
                a[8] = 0x80;
                std::memcpy(a + 9, t->isrc.data(), 12);
            }
            n = 24;
        } else {
            CheckCondition(rp, 0x05, 0x24, 0x00);
            return;
        }
    }
    // Counts what follows the four-byte header, so the position format gives 12. The status is
    // already in the reply, so clearing audioStatus_ below affects the next query and not this
    // one.
    PutBe16(a + 2, static_cast<uint32_t>(n - 4));
    DataIn(rq, rp, a, std::min<size_t>(n, alloc));
    // A finished play is reported once.
    if (audioStatus_ == kAudioCompleted || audioStatus_ == kAudioError)
        audioStatus_ = kAudioNoStatus;
}

// The page control in the top bits of byte 2 selects current values (0), a mask of changeable bits
// (1), defaults (2) or saved values (3, refused). It works without a disc, which is why the tray
// and the session are examined here and not through ReadyForDisc.
void CdromReader::ModeSense(const ScsiRequest& rq, ScsiReply& rp, bool ten)
{
    const uint8_t* c = rq.cdb;
    bool dbd = (c[1] & 0x08) != 0;
    uint8_t pc = c[2] >> 6;
    uint8_t page = c[2] & 0x3F;
    uint32_t alloc = ten ? Be16(c + 7) : c[4];
    if (pc == 3) {
        CheckCondition(rp, 0x05, 0x39, 0x00); // saving parameters not supported
        return;
    }
    std::vector<uint8_t> a(ten ? 8 : 4);
    auto disc = DiscInTray();
    uint8_t medium = 0x00;
    if (disc && !TrayIsOpen() && disc->HasReadableSession()) {
        bool audio = false, data = false;
        for (const auto* s : disc->ClosedSessions())
            for (const auto& t : s->tracks)
                (t.IsAudio() ? audio : data) = true;
        // 1 means data, 2 audio and 3 both; 0 stays for an open tray or a disc with nothing
        // readable.
        medium = audio && data ? 0x03 : audio ? 0x02 : 0x01;
    }
    a[ten ? 2 : 1] = medium;
    if (!dbd) {
        uint8_t bd[8] = {};
        bool changeable = pc == 1;
        bd[0] = changeable ? 0xFF : density_;
        uint16_t len = changeable ? 0xFFFF : (pc == 2 ? 2048 : blockLength_);
        bd[5] = 0;
        // The block length fills bytes 5 to 7, high byte first: 2352 is sent as 00 09 30.
        bd[6] = static_cast<uint8_t>(len >> 8);
        bd[7] = static_cast<uint8_t>(len);
        if (changeable)
            bd[5] = 0xFF;
        a.insert(a.end(), bd, bd + 8);
        if (ten)
            a[7] = 8;
        else
            a[3] = 8;
    }
    bool any = false;
    if (page == 0x01 || page == 0x3F) {
        uint8_t p[8] = {0x01, 0x06, 0x00, 0x05, 0, 0, 0, 0};
        if (pc == 1) {
            p[2] = 0xFF;
            p[3] = 0xFF;
        }
        a.insert(a.end(), p, p + 8);
        any = true;
    }
    if (page == 0x0E || page == 0x3F) {
        uint8_t p[16] = {0x0E, 0x0E, 0x04, 0, 0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            // Output port and volume alternate from byte 8 of the page. A port is four bits wide,
            // so its changeable mask is 0x0F, while a volume uses the whole byte.
            p[8 + 2 * i] = pc == 1 ? 0x0F : portSelect_[i];
            p[9 + 2 * i] = pc == 1 ? 0xFF : (pc == 2 ? (i < 2 ? 0xFF : 0) : volume_[i]);
        }
        a.insert(a.end(), p, p + 16);
        any = true;
    }
    if (!any) {
        CheckCondition(rp, 0x05, 0x24, 0x00);
        return;
    }
    // Neither form counts its own length field, which is two bytes or one. The short form with a
    // block descriptor and the audio page has 28 bytes and reports 27.
    if (ten)
        PutBe16(a.data(), static_cast<uint32_t>(a.size() - 2));
    else
        a[0] = static_cast<uint8_t>(a.size() - 1);
    DataIn(rq, rp, a.data(), std::min<size_t>(a.size(), alloc));
}

// Everything is parsed into local copies and stored at the end, so an error in a later page leaves
// the block length, the density and the audio settings as they were.
void CdromReader::ModeSelect(const ScsiRequest& rq, ScsiReply& rp, bool ten)
{
    const uint8_t* c = rq.cdb;
    uint32_t len = ten ? Be16(c + 7) : c[4];
    if (len == 0)
        return;
    const uint8_t* p = DataOut(rq, rp, len);
    if (!p)
        return;
    uint32_t hdr = ten ? 8 : 4;
    // Checked before the descriptor length is read, because that field lies in the header itself,
    // up to byte 7 in the long form.
    if (len < hdr) {
        CheckCondition(rp, 0x05, 0x1A, 0x00); // parameter list length error
        return;
    }
    uint32_t bdl = ten ? Be16(p + 6) : p[3];
    if (bdl != 0 && bdl != 8) {
        CheckCondition(rp, 0x05, 0x26, 0x00);
        return;
    }
    if (hdr + bdl > len) {
        CheckCondition(rp, 0x05, 0x1A, 0x00);
        return;
    }
    uint16_t newLength = blockLength_;
    uint8_t newDensity = density_;
    if (bdl == 8) {
        const uint8_t* bd = p + hdr;
        uint32_t bl = (static_cast<uint32_t>(bd[5]) << 16) | (bd[6] << 8) | bd[7];
        // ReadBlocks uses the stored value as the size of a block in the host's buffer, so a
        // length outside these four, zero included, is refused.
        if (bl != 2048 && bl != 2056 && bl != 2336 && bl != 2352) {
            CheckCondition(rp, 0x05, 0x26, 0x00);
            return;
        }
        newLength = static_cast<uint16_t>(bl);
        newDensity = bd[0];
    }
    uint8_t newVolume[4], newPorts[4];
    std::memcpy(newVolume, volume_, 4);
    std::memcpy(newPorts, portSelect_, 4);
    for (uint32_t at = hdr + bdl; at < len;) {
        if (at + 2 > len) {
            CheckCondition(rp, 0x05, 0x1A, 0x00);
            return;
        }
        // The mask takes off the top two bits, which are not part of the page code.
        uint8_t code = p[at] & 0x3F;
        uint32_t plen = p[at + 1];
        if (at + 2 + plen > len) {
            CheckCondition(rp, 0x05, 0x1A, 0x00);
            return;
        }
        if (code == 0x01) {
            // Error recovery parameters are taken as sent.
        } else if (code == 0x0E && plen >= 14) {
            for (int i = 0; i < 4; ++i) {
                newPorts[i] = p[at + 8 + 2 * i] & 0x0F;
                newVolume[i] = p[at + 9 + 2 * i];
            }
        } else {
            CheckCondition(rp, 0x05, 0x26, 0x00);
            return;
        }
        at += 2 + plen;
    }
    blockLength_ = newLength;
    density_ = newDensity;
    std::memcpy(volume_, newVolume, 4);
    std::memcpy(portSelect_, newPorts, 4);
}

// With the load/eject bit, start loads and its absence ejects. Without it, start only reports
// whether the drive is ready, and its absence stops the audio.
void CdromReader::StartStop(const ScsiRequest& rq, ScsiReply& rp)
{
    bool start = (rq.cdb[4] & 0x01) != 0;
    bool loej = (rq.cdb[4] & 0x02) != 0;
    if (loej) {
        if (start) {
            HostLoad(rp);
        } else {
            StopPlay(kAudioNoStatus);
            HostEject(rp);
        }
        return;
    }
    if (!start) {
        StopPlay(kAudioNoStatus);
        return;
    }
    CheckReady(rp);
}

// Adds the time since playTick_ to the start: at 75 frames a second, 2000 ms from address 1000
// gives 1150. Once the end is reached the position stays at playEnd_ and the state becomes
// completed. Nothing else notices the end of a play, so code that depends on the state calls this
// first.
int32_t CdromReader::PlayPosition()
{
    if (audioStatus_ == kAudioPlaying) {
        int64_t pos = playFrom_ + static_cast<int64_t>(TicksSince(playTick_)) * kFramesPerSecond / 1000;
        if (pos >= playEnd_) {
            position_ = playEnd_;
            audioStatus_ = kAudioCompleted;
        } else {
            position_ = static_cast<int32_t>(pos);
        }
    }
    return position_;
}

// The position is settled while the state still says playing; with the state changed first,
// PlayPosition would return the old position. The given status then replaces a completed state
// that PlayPosition may have set.
void CdromReader::StopPlay(uint8_t status)
{
    if (audioStatus_ == kAudioPlaying)
        PlayPosition();
    audioStatus_ = status;
}

// The end is exclusive, so it may equal the readable end. The play fields are set after the
// checks, so a refused request or one of length zero leaves a running play going.
void CdromReader::Play(ScsiReply& rp, int64_t start, int64_t end)
{
    if (!ReadyForDisc(rp))
        return;
    const Disc& d = *DiscInTray();
    if (end == start) {
        return; // a length of zero starts nothing
    }
    if (start < 0 || end > d.ReadableEnd() || end < start) {
        CheckCondition(rp, 0x05, 0x21, 0x00);
        return;
    }
    const DiscTrack* t = d.FindTrack(static_cast<int32_t>(start));
    if (!t || !t->IsAudio()) {
        CheckCondition(rp, 0x05, 0x64, 0x00);
        return;
    }
    playFrom_ = static_cast<int32_t>(start);
    playEnd_ = static_cast<int32_t>(end);
    position_ = playFrom_;
    playTick_ = TickCount();
    audioStatus_ = kAudioPlaying;
}

void CdromReader::PauseResume(const ScsiRequest& rq, ScsiReply& rp)
{
    if (!ReadyForDisc(rp))
        return;
    bool resume = (rq.cdb[8] & 0x01) != 0;
    // Brings the state up to date, so a play that has meanwhile reached its end counts as
    // completed, and pausing or resuming it is refused (05/2C).
    PlayPosition();
    if (resume) {
        // Resuming a play that runs is no error; only one that is neither paused nor running is.
        if (audioStatus_ == kAudioPlaying)
            return;
        if (audioStatus_ != kAudioPaused) {
            CheckCondition(rp, 0x05, 0x2C, 0x00);
            return;
        }
        // Play starts afresh from the paused position, or the pause would count as played time.
        // Started at 1000, paused at 1150 after 2 seconds and resumed 10 seconds later, it goes on
        // from 1150 and not from 1900.
        playFrom_ = position_;
        playTick_ = TickCount();
        audioStatus_ = kAudioPlaying;
    } else {
        // Pausing a paused play succeeds and leaves the position as it is.
        if (audioStatus_ != kAudioPlaying && audioStatus_ != kAudioPaused) {
            CheckCondition(rp, 0x05, 0x2C, 0x00);
            return;
        }
        audioStatus_ = kAudioPaused;
    }
}

} // namespace vx::dev
