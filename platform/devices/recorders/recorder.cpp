/*
 * Carries out the SCSI commands of an emulated CD recorder: the dispatcher picks a handler by
 * opcode, hands opcodes from 0xC0 up that it has no case for to the model's vendor hook, and
 * handlers report failure as sense data through one helper. Writing takes one of two exclusive
 * paths, a single open track (start, append, close, then fixate) or a disc-at-once run (load a cue
 * sheet, then write until the lead-out). On both, blocks are stored as they arrive, but the disc's
 * layout gains a track only when the track is closed or the run is committed. A test write follows
 * the same steps and checks, yet stores nothing.
 */
#include "platform/devices/recorders/recorder.h"

#include "platform/devices/sector.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vxrec {

namespace {

// Turns the 16-bit samples of CD-DA blocks between byte orders; a block's subcode stays as it is.
void SwapSamples(uint8_t* data, uint32_t blocks, uint32_t bytesPerBlock)
{
    // At most 2352 bytes of a block are samples. In a 2448-byte block the 1176 pairs before that
    // point are swapped and the last 96 bytes are left alone.
    const uint32_t audio = bytesPerBlock < 2352 ? bytesPerBlock : 2352;
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t i = 0; i + 1 < audio; i += 2)
            std::swap(data[size_t{b} * bytesPerBlock + i], data[size_t{b} * bytesPerBlock + i + 1]);
}

vx::dev::DeviceIdentity IdentityOf(const ModelInfo& m)
{
    vx::dev::DeviceIdentity id;
    id.deviceType = m.deviceType;
    id.removable = true;
    id.ansiVersion = 2;
    id.vendor = m.vendor;
    id.product = m.product;
    id.revision = m.revision;
    id.vendorSpecific = "09/01/95";
    return id;
}

// Tells whether a host may send a track of this mode in blocks of this size. This is narrower than
// StorableBlockSize, which accepts a size that suits any of the modes.
bool BlockFitsMode(TrackMode mode, uint32_t bytes)
{
    switch (mode) {
    case TrackMode::Audio: return bytes == 2352 || bytes == 2448;
    case TrackMode::Mode1: return bytes == 2048 || bytes == 2352;
    case TrackMode::Mode2: return bytes == 2048 || bytes == 2056 || bytes == 2332 || bytes == 2336 || bytes == 2352;
    }
    return false;
}

// 2332: a Mode 2 block without its last four bytes (the Form 2 EDC); 2448: audio and its sub-code.
bool StorableBlockSize(uint32_t bytes)
{
    return bytes == 2048 || bytes == 2056 || bytes == 2332 || bytes == 2336 || bytes == 2352 || bytes == 2448;
}

// Writes a four-byte address. The MSF form puts a zero byte first and leaves minute, second and
// frame in binary, unlike PutBcdMsf, which writes three BCD bytes.
void PutAddress(uint8_t* p, int32_t lba, bool msf)
{
    if (msf) {
        vx::dev::Msf m = vx::dev::LbaToMsf(lba);
        p[0] = 0;
        p[1] = m.m;
        p[2] = m.s;
        p[3] = m.f;
    } else {
        // A negative address goes out as its two's complement, so -150 becomes FF FF FF 6A.
        PutBe32(p, static_cast<uint32_t>(lba));
    }
}

void PutBcdMsf(uint8_t* p, int32_t lba)
{
    vx::dev::Msf m = vx::dev::LbaToMsf(lba);
    p[0] = ToBcd(m.m);
    p[1] = ToBcd(m.s);
    p[2] = ToBcd(m.f);
}

}  // namespace

// The base class is built before model_, so the identity has to come from the constructor's
// argument and not from the member.
Recorder::Recorder(const DeviceConfig& config, const ModelInfo& model)
    : ScsiDevice(config, IdentityOf(model)), model_(model), speed_(model.maxSpeed)
{
    freshBlankAfterEject = true;
}

Recorder::~Recorder() = default;

void Recorder::OnDiscChanged()
{
    // A disc put in or taken out by hand ends whatever the drive was writing.
    AbandonDao();
    // The open track is dropped without CloseTrack, which would add it to the layout of whatever
    // disc is in the tray now.
    open_ = OpenTrackState{};
    reservation_ = 0;
    // This runs last so that it finds no track, reservation or cue sheet left from the disc
    // before.
    OnNewDisc();
}

// Writes the disc back only if it came from a disc file and has a path; for other discs, or an
// empty tray, this does nothing. Call it after the layout has changed.
void Recorder::SaveDisc()
{
    auto d = DiscInTray();
    if (d && d->origin == Disc::Origin::DiscFile && !d->path.empty()) {
        std::string err;
        d->Save(&err);
    }
}

// ---------------------------------------------------------------------------------------------

void Recorder::SenseCode(Err e, uint8_t& key, uint8_t& asc, uint8_t& ascq) const
{
    // Illegal request is the default key, and the cases below set just the additional code. Medium
    // is the one case that also changes the key, to 3, medium error.
    key = 5;
    ascq = 0;
    switch (e) {
    case Err::InvalidCommand: asc = 0x20; break;
    case Err::BadCdbField: asc = 0x24; break;
    case Err::BadParamField: asc = 0x26; break;
    case Err::LbaRange: asc = 0x21; break;
    case Err::IllegalMode: asc = 0x64; break;
    // NoTrack shares its code with Sequence, and BadParamField shares one with BadCueSheet, so a
    // host cannot tell those pairs apart.
    case Err::NoTrack: asc = 0x2C; break;
    case Err::BadBlockLength: asc = 0xA6; break;
    case Err::NoSpace: asc = 0x63; break;
    case Err::NoRoomForSession: asc = 0xAA; break;
    case Err::BadTrack: asc = 0xAB; break;
    case Err::Sequence: asc = 0x2C; break;
    case Err::BadCueSheet: asc = 0x26; break;
    case Err::NotBlank: asc = 0x50; break;
    case Err::EmptySession: asc = 0xB1; break;
    case Err::Medium: key = 3; asc = 0x0C; break;
    }
}

// Puts the sense for an error in the reply and returns false, so that a bool method can fail with
// a single return; the void handlers cast the result away.
bool Recorder::Fail(Ctx& c, Err e)
{
    uint8_t key, asc, ascq;
    SenseCode(e, key, asc, ascq);
    CheckCondition(c.rp, key, asc, ascq);
    return false;
}

// When this returns false, the handlers return at once and add no sense of their own.
bool Recorder::Ready(Ctx& c)
{
    return CheckReady(c.rp);
}

// Cuts the answer to the host's allocation length. Length fields inside the data are filled in
// before the cut, so a host that asks for just the header still learns the full size and can ask
// again.
void Recorder::Answer(Ctx& c, const uint8_t* data, uint32_t n, uint32_t allocation)
{
    DataIn(c.rq, c.rp, data, std::min(n, allocation));
}

const uint8_t* Recorder::Sent(Ctx& c, uint32_t n)
{
    return DataOut(c.rq, c.rp, n);
}

// The first track decides for the whole disc: a disc with an audio track followed by data tracks
// counts as audio. An empty tray and a disc without tracks both give 0.
uint8_t Recorder::MediumKindBits() const
{
    auto d = DiscInTray();
    if (!d)
        return 0;
    auto tracks = AllTracks(*d);
    if (tracks.empty())
        return 0;
    if (tracks.front()->IsAudio())
        return 0x04;
    return tracks.front()->mode == TrackMode::Mode2 ? 0x02 : 0x01;
}

uint8_t Recorder::MediumType() const
{
    auto d = DiscInTray();
    if (!d || !MediumPresent())
        return 0;
    // A writable disc without tracks gives 0x88, and a finished disc that begins with a Mode 1
    // track gives 0x81.
    return static_cast<uint8_t>(0x80 | MediumKindBits() | (Writable(*d) ? 0x08 : 0));
}

// Maps a fixation's format number to the disc type that Fixate stores in the session and ReadToc
// later returns with point A0: 0x20 for XA, 0x10 for CD-I, 0x00 for everything else.
uint8_t Recorder::DiscTypeFromFormat(uint8_t format)
{
    switch (format) {
    case 2:
    case 3: return 0x20;
    case 4: return 0x10;
    default: return 0x00;
    }
}

DataDir Recorder::DataDirection(const uint8_t* cdb, uint8_t len) const
{
    if (cdb[0] >= 0xC0)
        return VendorDirection(cdb[0]);
    if (cdb[0] == 0xD8)
        return DataDir::In;
    return ScsiDevice::DataDirection(cdb, len);
}

// ---------------------------------------------------------------------------------------------

void Recorder::Execute(const ScsiRequest& rq, ScsiReply& rp)
{
    Ctx c{rq, rp, rq.cdb};
    Dispatch2(c);
}

// A case that returns without calling Fail leaves the reply's status as it was, so doing nothing
// here is how a command succeeds.
void Recorder::Dispatch2(Ctx& c)
{
    const uint8_t op = c.cdb[0];
    switch (op) {
    case 0x00:  // TEST UNIT READY
        Ready(c);
        return;
    case 0x15:
        ModeSelect(c);
        return;
    case 0x1A:
        ModeSense(c);
        return;
    case 0x16:
    case 0x17:
        return;  // RESERVE / RELEASE: one host drives each recorder
    case 0x1B:
        StartStop(c);
        return;
    case 0x1D:  // SEND DIAGNOSTIC: the self test passes
        // The parameter bytes are taken from the host, but their content has no effect.
        if (Be16(c.cdb + 3))
            Sent(c, Be16(c.cdb + 3));
        return;
    case 0x1E:
        // EjectByHost looks at this flag before it touches the open track.
        preventRemoval = (c.cdb[4] & 1) != 0;
        return;
    case 0x25:
        ReadCapacity(c);
        return;
    case 0x28:
        Read10(c);
        return;
    case 0x2A:
        if (Ready(c))
            Write10(c);
        return;
    // A seek just checks the address against the disc's capacity, so positions beyond the recorded
    // data but still on the disc are accepted.
    case 0x2B: {
        if (!Ready(c))
            return;
        int32_t lba = static_cast<int32_t>(Be32(c.cdb + 2));
        if (lba < 0 || static_cast<uint32_t>(lba) >= D().capacity)
            Fail(c, Err::LbaRange);
        return;
    }
    case 0x2F:
        Verify(c);
        return;
    case 0x35:
        if (Ready(c))
            SynchronizeCache(c);
        return;
    case 0x42:
        ReadSubChannel(c);
        return;
    case 0x43:
        ReadToc(c);
        return;
    case 0xD8:
        ReadCdda(c);
        return;
    default:
        // A true result means that the vendor hook dealt with the command, even if it failed and
        // set its own sense; on false the opcode is unknown.
        if (op >= 0xC0 && Vendor(c))
            return;
        Fail(c, Err::InvalidCommand);
        return;
    }
}

void Recorder::ModeSense(Ctx& c)
{
    const uint8_t pc = c.cdb[2] >> 6;
    const uint8_t code = c.cdb[2] & 0x3F;
    if (pc == 3)
        return void(Fail(c, Err::BadCdbField));  // no saved pages
    // The answer begins with a 4-byte header and an 8-byte block descriptor; the pages follow from
    // offset 12.
    std::vector<uint8_t> out(12, 0);
    out[1] = MediumType();
    out[3] = 8;
    // For page control 1 the host wants a mask of changeable bits, not values. All ones say that
    // the block length can be set, which ModeSelect does.
    PutBe24(&out[9], pc == 1 ? 0xFFFFFF : blockLength_);
    std::vector<uint8_t> page;
    auto addPage = [&](uint8_t pcode) -> bool {
        page.clear();
        if (pcode == 0x01) {
            // Read error recovery, as the reader library reads and writes it back.
            page = {0x01, 0x06, 0, 0, 0, 0, 0, 0};
            if (pc == 1)
                page[2] = 0xFF;
        } else if (!SensePage(pcode, pc, page)) {
            // The page is refused before anything is added to the answer, so the caller may either
            // skip it or fail the command.
            return false;
        }
        out.insert(out.end(), page.begin(), page.end());
        return true;
    };
    // When all pages are asked for, one that SensePage refuses is just left out. Asked for by
    // itself, the same page fails the command. Page code 0 returns the header and descriptor
    // alone.
    if (code == 0x3F) {
        addPage(0x01);
        for (uint8_t pcode : PageCodes())
            addPage(pcode);
    } else if (code != 0 && !addPage(code)) {
        return void(Fail(c, Err::BadCdbField));
    }
    // The length byte does not count itself: with page 1 alone the answer has 12 + 8 = 20 bytes
    // and this holds 19.
    out[0] = static_cast<uint8_t>(out.size() - 1);
    Answer(c, out.data(), static_cast<uint32_t>(out.size()), c.cdb[4]);
}

void Recorder::ModeSelect(Ctx& c)
{
    const uint32_t len = c.cdb[4];
    // An empty parameter list is not an error and changes nothing.
    if (len == 0)
        return;
    const uint8_t* p = Sent(c, len);
    if (!p)
        return;
    if (len < 4)
        return void(Fail(c, Err::BadParamField));
    // The descriptor is optional. When present it must be 8 bytes and lie inside the list, which
    // the sum checks before byte 9 is read.
    const uint32_t bdl = p[3];
    if ((bdl != 0 && bdl != 8) || 4 + bdl > len)
        return void(Fail(c, Err::BadParamField));
    if (bdl == 8) {
        // The block length is in the last three bytes of the descriptor: 4 header bytes plus 5
        // puts it at offset 9.
        const uint32_t bl = Be24(p + 9);
        if (!StorableBlockSize(bl))
            return void(Fail(c, Err::BadParamField));
        // The block length cannot change under a track or a disc-at-once run.
        if ((dao_.loaded || open_.active) && bl != blockLength_)
            return void(Fail(c, Err::Sequence));
        // The length takes effect before the pages are read, so a page that is refused later does
        // not undo it.
        blockLength_ = bl;
    }
    uint32_t at = 4 + bdl;
    while (at + 2 <= len) {
        // A page's own length leaves out its two leading bytes: a length byte of 6 means the page
        // takes 8 bytes and the next one starts 8 further on.
        const uint32_t plen = p[at + 1] + 2u;
        if (at + plen > len)
            return void(Fail(c, Err::BadParamField));
        // The top two bits are not part of the page code. Page 1 is accepted without passing it to
        // SelectPage.
        const uint8_t code = p[at] & 0x3F;
        if (code != 0x01 && !SelectPage(c, p + at, plen)) {
            // SelectPage may have set a more exact sense already; status 2 is CHECK CONDITION, and
            // then that sense is kept.
            if (c.rp.status != 2)
                Fail(c, Err::BadParamField);
            return;
        }
        at += plen;
    }
}

void Recorder::StartStop(Ctx& c)
{
    // Only the load/eject bit makes this command act: the low bits 3 load a disc, 2 eject it, and
    // 0 or 1 succeed without effect.
    const bool loej = (c.cdb[4] & 2) != 0;
    const bool start = (c.cdb[4] & 1) != 0;
    if (!loej)
        return;  // spinning up or down: nothing to emulate
    if (start)
        LoadByHost(c);
    else
        EjectByHost(c);
}

void Recorder::LoadByHost(Ctx& c)
{
    HostLoad(c.rp);
}

void Recorder::EjectByHost(Ctx& c)
{
    // This test comes before any closing, so a refused eject leaves an open track or a
    // disc-at-once run as it was.
    if (preventRemoval) {
        HostEject(c.rp);  // refused with its sense
        return;
    }
    // What was written stays on the disc that leaves.
    CloseTrack();
    // A run that has not reached its lead-out is dropped here. Both this and the save must come
    // before the eject, while the disc is still in the tray.
    AbandonDao();
    SaveDisc();
    HostEject(c.rp);
}

void Recorder::ReadCapacity(Ctx& c)
{
    if (!Ready(c))
        return;
    uint8_t out[8];
    // The answer is the address of the last block, so it is one less than the end. A model that
    // reports the recordable area gives capacity - 1 while the disc can still be written; with
    // nothing recorded the answer is 0.
    int32_t end = RecordedEnd(D());
    if (ReportsRecordableArea() && Writable(D()))
        end = static_cast<int32_t>(D().capacity);
    PutBe32(out, end > 0 ? static_cast<uint32_t>(end - 1) : 0);
    // The block size reported is 2048 whatever length ModeSelect has set.
    PutBe32(out + 4, 2048);
    Answer(c, out, 8, 8);
}

void Recorder::Read10(Ctx& c)
{
    if (!Ready(c))
        return;
    const int32_t lba = static_cast<int32_t>(Be32(c.cdb + 2));
    const uint32_t n = Be16(c.cdb + 7);
    const uint32_t bl = blockLength_;
    // The whole transfer must fit the host's buffer before the first block is written into it; a
    // null buffer is fine only for zero blocks.
    if (static_cast<uint64_t>(n) * bl > c.rq.dataLen || (n && !c.rq.data))
        return void(Fail(c, Err::BadCdbField));
    for (uint32_t i = 0; i < n; ++i) {
        // On failure the count covers just the complete blocks before the bad one: a failure at i
        // = 3 with 2048-byte blocks reports 6144.
        switch (ReadBlock(D(), lba + static_cast<int32_t>(i), bl, c.rq.data + static_cast<size_t>(i) * bl)) {
        case BlockRead::Ok: break;
        case BlockRead::NotRecorded: c.rp.transferred = i * bl; return void(Fail(c, Err::LbaRange));
        case BlockRead::WrongMode: c.rp.transferred = i * bl; return void(Fail(c, Err::IllegalMode));
        case BlockRead::IoError: c.rp.transferred = i * bl; return void(Fail(c, Err::Medium));
        }
        // The track is looked up for each block, since one read may run from a data track into an
        // audio track, and only audio samples change byte order.
        const DiscTrack* t = D().FindTrack(lba + static_cast<int32_t>(i), nullptr, false);
        if (t && t->IsAudio() && HostAudioBigEndian())
            SwapSamples(c.rq.data + static_cast<size_t>(i) * bl, 1, bl);
    }
    c.rp.transferred = n * bl;
}

void Recorder::ReadCdda(Ctx& c)
{
    if (!Ready(c))
        return;
    const int32_t lba = static_cast<int32_t>(Be32(c.cdb + 2));
    const uint32_t n = Be32(c.cdb + 6);
    uint32_t size;
    // The selector picks how much of a 2448-byte frame the host gets: the samples alone, with 16
    // or all 96 bytes of the sub-code, or the sub-code alone.
    switch (c.cdb[10]) {
    case 0: size = 2352; break;
    case 1: size = 2368; break;
    case 2: size = 2448; break;
    case 3: size = 96; break;
    default: return void(Fail(c, Err::BadCdbField));
    }
    // The block count has 32 bits here, so the product needs 64: 0x200000 blocks of 2352 bytes
    // already pass 4 GiB.
    if (static_cast<uint64_t>(n) * size > c.rq.dataLen || (n && !c.rq.data))
        return void(Fail(c, Err::BadCdbField));
    uint8_t frame[2448];
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t at = lba + static_cast<int32_t>(i);
        const DiscTrack* t = D().FindTrack(at, nullptr, false);
        if (!t)
            return void(Fail(c, Err::LbaRange));
        // Each frame is read whole, samples and sub-code, into a local buffer and then cut to the
        // chosen size. A data track is refused as a wrong mode.
        if (!t->IsAudio() || ReadBlock(D(), at, 2448, frame) != BlockRead::Ok)
            return void(Fail(c, Err::IllegalMode));
        uint8_t* out = c.rq.data + static_cast<size_t>(i) * size;
        if (size == 96) {
            std::memcpy(out, frame + 2352, 96);
        } else {
            std::memcpy(out, frame, 2352);
            if (HostAudioBigEndian())
                SwapSamples(out, 1, 2352);
            if (size > 2352)
                std::memcpy(out + 2352, frame + 2352, size - 2352);
        }
    }
    c.rp.transferred = n * size;
}

void Recorder::Verify(Ctx& c)
{
    // Checks just that each block of the range belongs to a track; no block is read. A count of 0
    // succeeds on any ready disc.
    if (!Ready(c))
        return;
    const int32_t lba = static_cast<int32_t>(Be32(c.cdb + 2));
    const uint32_t n = Be16(c.cdb + 7);
    for (uint32_t i = 0; i < n; ++i)
        if (!D().FindTrack(lba + static_cast<int32_t>(i), nullptr, false))
            return void(Fail(c, Err::LbaRange));
}

void Recorder::ReadToc(Ctx& c)
{
    if (!Ready(c))
        return;
    const bool msf = (c.cdb[1] & 2) != 0;
    // The format may come in the top two bits of the control byte, as older hosts send it, or in
    // the low bits of byte 2. The control byte wins unless it gives 0: 0x80 there means format 2.
    uint8_t format = c.cdb[9] >> 6;
    if (format == 0)
        format = c.cdb[2] & 0x0F;
    const uint8_t from = c.cdb[6];
    const uint32_t alloc = Be16(c.cdb + 7);
    const Disc& d = D();
    const auto tracks = AllTracks(d);
    // When set, the lead-out is reported at the disc's capacity and not at the end of the
    // recording. For a disc without tracks the model must allow this separately.
    const bool area = ReportsRecordableArea() && Writable(d) && (!tracks.empty() || BlankTocNamesArea());
    const int sessions = RecordedSessions(d);
    std::vector<uint8_t> out(4, 0);

    switch (format) {
    case 0: {
        // A disc without tracks answers with the 4-byte header, plus a lead-out entry if the
        // recordable area is reported.
        if (tracks.empty()) {
            if (area) {
                uint8_t e[8] = {0, 0x14, 0xAA, 0};
                PutAddress(e + 4, static_cast<int32_t>(d.capacity), msf);
                out.insert(out.end(), e, e + 8);
            }
            break;
        }
        out[2] = static_cast<uint8_t>(tracks.front()->number);
        out[3] = static_cast<uint8_t>(tracks.back()->number);
        // 0xAA asks for the lead-out alone, so it is exempt from the range check and the loop
        // below then skips every track.
        if (from != 0xAA && from > tracks.back()->number)
            return void(Fail(c, Err::BadCdbField));
        for (const DiscTrack* t : tracks) {
            if (from == 0xAA || t->number < from)
                continue;
            uint8_t e[8] = {0, static_cast<uint8_t>(0x10 | t->control), t->number, 0};
            PutAddress(e + 4, t->start, msf);
            out.insert(out.end(), e, e + 8);
        }
        // The lead-out has no control bits of its own and takes those of the last track.
        uint8_t e[8] = {0, static_cast<uint8_t>(0x10 | tracks.back()->control), 0xAA, 0};
        PutAddress(e + 4, area ? static_cast<int32_t>(d.capacity) : RecordedEnd(d), msf);
        out.insert(out.end(), e, e + 8);
        break;
    }
    case 1: {
        // One descriptor per session (the drivers list them all); a blank disc has none.
        if (tracks.empty())
            break;
        out[2] = 1;
        out[3] = static_cast<uint8_t>(sessions);
        for (const auto& s : d.sessions) {
            if (s.tracks.empty())
                continue;
            uint8_t e[8] = {s.number, static_cast<uint8_t>(0x10 | s.tracks.front().control), s.tracks.front().number,
                            0};
            PutAddress(e + 4, s.tracks.front().start, msf);
            out.insert(out.end(), e, e + 8);
        }
        break;
    }
    case 2: {
        if (tracks.empty())
            break;
        out[2] = 1;
        out[3] = static_cast<uint8_t>(sessions);
        const uint8_t zero[3] = {0, 0, 0};
        // Sessions are visited in order, so this ends up as the number of the last closed session
        // with tracks, or stays 0 if there is none.
        int lastClosed = 0;
        for (const auto& s : d.sessions)
            if (s.closed && !s.tracks.empty())
                lastClosed = s.number;
        for (const auto& s : d.sessions) {
            // A starting session of 0 lists them all; another value picks that one session.
            if (s.tracks.empty() || (from != 0 && s.number != from))
                continue;
            auto add = [&](uint8_t adrCtl, uint8_t point, const uint8_t atime[3], const uint8_t ptime[3]) {
                uint8_t e[11] = {s.number, adrCtl, 0, point, atime[0], atime[1], atime[2], 0,
                                 ptime[0], ptime[1], ptime[2]};
                out.insert(out.end(), e, e + 11);
            };
            const DiscTrack& first = s.tracks.front();
            const DiscTrack& last = s.tracks.back();
            // Point A0 names the first track and the disc type, A1 the last track, and A2 the
            // lead-out. Track numbers and times are BCD in this format, so track 12 goes out as
            // 0x12.
            uint8_t p[3] = {ToBcd(first.number), s.discType, 0};
            add(static_cast<uint8_t>(0x10 | first.control), 0xA0, zero, p);
            p[0] = ToBcd(last.number);
            p[1] = 0;
            add(static_cast<uint8_t>(0x10 | last.control), 0xA1, zero, p);
            // A session that is still open has no lead-out yet, so the end of its last track
            // stands in for it.
            PutBcdMsf(p, s.closed ? s.leadout : last.End());
            add(static_cast<uint8_t>(0x10 | last.control), 0xA2, zero, p);
            for (const auto& t : s.tracks) {
                PutBcdMsf(p, t.start);
                add(static_cast<uint8_t>(0x10 | t.control), ToBcd(t.number), zero, p);
            }
            // Only one session carries this entry, and only while the disc can take more; a host
            // can tell from its absence that nothing can be added.
            if (s.number == lastClosed && Writable(d)) {
                // Start of the next possible program area, and the last possible lead-out.
                uint8_t a[3];
                PutBcdMsf(a, NextTrackStart(d) - 150);
                PutBcdMsf(p, static_cast<int32_t>(d.capacity) - 150);
                add(0x50, 0xB0, a, p);
            }
        }
        break;
    }
    case 3: {
        // One session per answer: the number of sessions, and the asked one's first track.
        if (tracks.empty())
            break;
        out[2] = static_cast<uint8_t>(sessions);
        out[3] = static_cast<uint8_t>(sessions);
        // Session 0 is read as 1. If no session with tracks has the asked number, the header goes
        // out alone.
        const int n = from ? from : 1;
        for (const auto& s : d.sessions) {
            if (s.number != n || s.tracks.empty())
                continue;
            uint8_t e[8] = {s.number, static_cast<uint8_t>(0x10 | s.tracks.front().control), s.tracks.front().number,
                            0};
            PutAddress(e + 4, s.tracks.front().start, msf);
            out.insert(out.end(), e, e + 8);
        }
        break;
    }
    default:
        return void(Fail(c, Err::BadCdbField));
    }
    // The length field leaves out its own two bytes: two tracks and a lead-out in format 0 make 4
    // + 3 * 8 = 28 bytes, and this holds 26.
    PutBe16(&out[0], static_cast<uint32_t>(out.size() - 2));
    Answer(c, out.data(), static_cast<uint32_t>(out.size()), alloc);
}

void Recorder::ReadSubChannel(Ctx& c)
{
    if (!Ready(c))
        return;
    const bool subq = (c.cdb[2] & 0x40) != 0;
    const uint8_t format = c.cdb[3];
    const uint32_t alloc = Be16(c.cdb + 7);
    std::vector<uint8_t> out(4, 0);
    out[1] = 0x15;  // no audio status
    // Without this bit the host wants just the header, and the format byte is not looked at.
    if (subq) {
        const Disc& d = D();
        switch (format) {
        case 1: {
            // Nothing is being played, so the position is given as index 1 of the first track with
            // all addresses zero; on a disc without tracks the track fields are zero too.
            out.resize(16, 0);
            out[4] = 1;
            auto tracks = AllTracks(d);
            if (!tracks.empty()) {
                out[5] = static_cast<uint8_t>(0x10 | tracks.front()->control);
                out[6] = tracks.front()->number;
                out[7] = 1;
            }
            break;
        }
        case 2:
            out.resize(24, 0);
            out[4] = 2;
            // The valid flag is set only for a complete 13-digit number; otherwise the field stays
            // zero and the command still succeeds. The track code below works the same way with 12
            // characters.
            if (d.mcn.size() == 13) {
                out[8] = 0x80;
                std::memcpy(&out[9], d.mcn.data(), 13);
            }
            break;
        case 3: {
            out.resize(24, 0);
            out[4] = 3;
            const DiscTrack* t = FindTrackNumber(d, c.cdb[6]);
            if (!t)
                return void(Fail(c, Err::BadCdbField));
            out[5] = static_cast<uint8_t>(0x10 | t->control);
            out[6] = t->number;
            if (t->isrc.size() == 12) {
                out[8] = 0x80;
                std::memcpy(&out[9], t->isrc.data(), 12);
            }
            break;
        }
        default:
            return void(Fail(c, Err::BadCdbField));
        }
    }
    // The four header bytes are not counted: a 16-byte answer holds 12 here and a 24-byte one 20.
    PutBe16(&out[2], static_cast<uint32_t>(out.size() - 4));
    Answer(c, out.data(), static_cast<uint32_t>(out.size()), alloc);
}

// ---------------------------------------------------------------------------------------------
// Track-at-once

bool Recorder::StartTrack(Ctx& c, int requested, TrackMode mode, uint8_t control)
{
    // Only one write can be under way, either an open track or a loaded cue sheet.
    if (open_.active || dao_.loaded)
        return Fail(c, Err::Sequence);
    const Disc& d = D();
    // Tracks are written in number order without gaps. With three tracks on the disc, 4 is the one
    // number accepted, and 0 means the same.
    const int next = LastTrackNumber(d) + 1;
    if (requested != 0 && requested != next)
        return Fail(c, Err::BadTrack);
    if (!Writable(d))
        return Fail(c, Err::NoSpace);
    open_ = OpenTrackState{};
    open_.active = true;
    // The test-write setting is taken over when the track starts, so changing it later does not
    // turn a simulated track into a real one or the reverse.
    open_.simulated = testWrite_;
    open_.number = next;
    open_.start = NextTrackStart(d);
    open_.mode = mode;
    open_.control = control;
    // The reservation applies to this one track and is used up here; a limit of 0 means that none
    // was made.
    open_.limit = reservation_;
    reservation_ = 0;
    return true;
}

// Stores blocks in whatever size the host sent. Two sizes are first repacked into temporary
// buffers, 2448 by dropping 96 bytes and 2332 by adding four zero bytes; the rest are passed on as
// they are. False means that the size is unknown or the disc refused the write.
bool Recorder::StoreBlocks(int32_t lba, TrackMode mode, const uint8_t* data, uint32_t blocks, uint32_t bytes)
{
    Disc& d = D();
    std::string err;
    const vx::dev::SectorKind kind = vx::dev::SectorKindForMode(mode);
    if (bytes == 2448) {
        // The sub-code part of each block is not kept.
        std::vector<uint8_t> frames(static_cast<size_t>(blocks) * 2352);
        for (uint32_t i = 0; i < blocks; ++i)
            std::memcpy(frames.data() + static_cast<size_t>(i) * 2352, data + static_cast<size_t>(i) * 2448, 2352);
        return d.WriteSectors(lba, frames.data(), blocks, vx::dev::SectorFormat::Raw2352, kind, &err);
    }
    if (bytes == 2332) {
        // The EDC that the host leaves out is made when the sector is framed.
        std::vector<uint8_t> full(static_cast<size_t>(blocks) * 2336, 0);
        for (uint32_t i = 0; i < blocks; ++i)
            std::memcpy(full.data() + static_cast<size_t>(i) * 2336, data + static_cast<size_t>(i) * 2332, 2332);
        return d.WriteSectors(lba, full.data(), blocks, vx::dev::SectorFormat::Mode2_2336, kind, &err);
    }
    vx::dev::SectorFormat fmt;
    if (!vx::dev::SectorFormatFromSize(bytes, &fmt))
        return false;
    return d.WriteSectors(lba, data, blocks, fmt, kind, &err);
}

// Adds a finished track to the open session. The start is the first block after the pre-gap, which
// is passed as a length. The blocks themselves were stored earlier, so call this only for tracks
// that were really written.
void Recorder::AddToLayout(int number, TrackMode mode, uint8_t control, int32_t start, uint32_t length,
                           uint32_t pregap, const std::string& isrc)
{
    Disc& d = D();
    DiscSession& s = d.OpenSession();
    DiscTrack& t = d.AddTrack(s, static_cast<uint8_t>(number), mode, control, start, pregap);
    t.length = length;
    t.isrc = isrc;
    // DaoCommit sets the state to Closed after its tracks are added, so this step must not come
    // later than that.
    if (d.state == DiscState::Blank)
        d.state = DiscState::Appendable;
}

bool Recorder::AppendBlocks(Ctx& c, const uint8_t* data, uint32_t blocks, uint32_t bytes)
{
    if (!open_.active)
        return Fail(c, Err::NoTrack);
    if (!StorableBlockSize(bytes) || !BlockFitsMode(open_.mode, bytes))
        return Fail(c, Err::BadBlockLength);
    // The first write fixes the block size for the whole track; a later write in another size
    // fails.
    if (open_.blockBytes == 0)
        open_.blockBytes = bytes;
    else if (open_.blockBytes != bytes)
        return Fail(c, Err::BadBlockLength);
    if (static_cast<uint64_t>(blocks) * bytes > c.rq.dataLen || (blocks && !data))
        return Fail(c, Err::BadBlockLength);
    // The run-out counts against the disc's capacity, since CloseTrack adds it to the track's
    // length. The reservation is compared with the host's blocks alone.
    const uint64_t end = static_cast<uint64_t>(open_.start) + open_.written + blocks + kRunOut;
    if (end > D().capacity || (open_.limit && open_.written + blocks > open_.limit))
        return Fail(c, Err::NoSpace);
    // The host's buffer is read-only, so the samples are swapped in a copy, which must live until
    // StoreBlocks has returned.
    std::vector<uint8_t> samples;
    if (open_.mode == TrackMode::Audio && HostAudioBigEndian() && blocks) {
        samples.assign(data, data + static_cast<size_t>(blocks) * bytes);
        SwapSamples(samples.data(), blocks, bytes);
        data = samples.data();
    }
    // A simulated track skips just the storing. Its position still advances, so it meets the same
    // space limits as a real one.
    if (!open_.simulated && blocks &&
        !StoreBlocks(open_.start + static_cast<int32_t>(open_.written), open_.mode, data, blocks, bytes))
        return Fail(c, Err::Medium);
    open_.written += blocks;
    c.rp.transferred = blocks * bytes;
    return true;
}

void Recorder::CloseTrack()
{
    if (!open_.active)
        return;
    // The state is copied and cleared first, so no track is open any more while the layout is
    // changed and saved.
    const OpenTrackState t = open_;
    open_ = OpenTrackState{};
    if (!t.simulated && t.written > 0) {
        // Where the laser came on and went off again, marked as a recorder marks those blocks.
        std::string err;
        D().WriteTrackAtOnceLinks(t.start, t.written, kPregap, t.mode, &err);
        // A track of 1000 blocks from the host gets a length of 1000 + kRunOut. A track that was
        // simulated or received no blocks never gets here, so its number stays free.
        AddToLayout(t.number, t.mode, t.control, t.start, t.written + kRunOut, kPregap, std::string());
        SaveDisc();
    }
}

bool Recorder::Fixate(Ctx& c, bool keepOpen, uint8_t discType)
{
    if (dao_.loaded)
        return Fail(c, Err::Sequence);
    // A simulated track leaves nothing behind: a fixation after one finds the session empty, as
    // after no track at all, whether or not the host has turned the test write off since.
    const bool simulated = testWrite_ || open_.simulated;
    if (simulated)
        open_ = OpenTrackState{};
    else
        CloseTrack();
    Disc& d = D();
    // This comes after CloseTrack because the track just closed may be the one that gives the
    // session its content.
    if (!d.writable || !LastSessionOpen(d))
        return Fail(c, Err::EmptySession);
    // A failure here leaves the track closed and saved with the session still open, so the host
    // can fixate again without asking for another session.
    if (keepOpen && !RoomForAnotherSession(d))
        return Fail(c, Err::NoRoomForSession);
    if (simulated)
        return true;  // a simulated fixation answers as a real one and writes nothing
    for (auto& s : d.sessions) {
        if (s.closed || s.tracks.empty())
            continue;
        d.CloseSession(s);
        s.discType = discType;
    }
    d.state = keepOpen ? DiscState::Appendable : DiscState::Closed;
    SaveDisc();
    return true;
}

bool Recorder::ReserveTrack(Ctx& c, uint32_t blocks)
{
    if (open_.active || dao_.loaded)
        return Fail(c, Err::Sequence);
    // The reservation writes nothing to the disc; it becomes the limit of the next track started,
    // and a second one replaces the first.
    if (blocks == 0 || blocks > FreeBlocks(D()))
        return Fail(c, Err::NoSpace);
    reservation_ = blocks;
    return true;
}

// Fills a track descriptor of the given size and returns that size, or 0 if there is no such
// track. The size must be at least 16, since the fields up to byte 15 are written whatever it is.
uint32_t Recorder::TrackInformation(int track, uint8_t* out, uint32_t size) const
{
    std::memset(out, 0, size);
    const Disc& d = D();
    out[0] = static_cast<uint8_t>(size - 1);
    out[1] = static_cast<uint8_t>(LastTrackNumber(d));
    int32_t start;
    uint32_t length, freeBlocks, nwa;
    uint8_t status, control, mode;
    if (const DiscTrack* t = FindTrackNumber(d, track)) {
        start = t->start;
        length = t->length;
        freeBlocks = 0;
        nwa = 0;
        status = 1;  // written
        control = t->control;
        mode = t->IsAudio() ? 15 : (t->mode == TrackMode::Mode2 ? 2 : 1);
    } else if (open_.active && track == open_.number) {
        // The open track is not in the layout yet, so its number also equals the last one plus 1.
        // This branch has to be tried before the next one, or the track would be reported as not
        // written yet.
        start = open_.start;
        nwa = static_cast<uint32_t>(OpenTrackNextWritable());
        freeBlocks = d.capacity > nwa ? d.capacity - nwa : 0;
        // The length of an unfinished track is what it holds now plus what could still be added.
        length = open_.written + freeBlocks;
        status = 2;  // being written
        control = open_.control;
        mode = open_.mode == TrackMode::Audio ? 15 : static_cast<uint8_t>(open_.mode);
    } else if (track == LastTrackNumber(d) + 1 && Writable(d)) {
        start = NextTrackStart(d);
        nwa = static_cast<uint32_t>(start);
        freeBlocks = FreeBlocks(d);
        length = freeBlocks;
        status = 0;  // not written yet
        control = 0;
        mode = 0;
    } else {
        return 0;
    }
    PutBe32(out + 2, static_cast<uint32_t>(start));
    PutBe32(out + 6, length);
    // The status goes in the upper half: a written track with control 4 gives 0x14.
    out[10] = static_cast<uint8_t>((status << 4) | (control & 0x0F));
    out[11] = mode;
    PutBe32(out + 12, freeBlocks);
    // The shorter form has no room for the next writable address.
    if (size >= 20)
        PutBe32(out + 16, nwa);
    return size;
}

// Finds the address where the next block would go; track 0 means whichever track is current. An
// open track comes first, because until it is closed the disc's layout still shows the position
// where it began.
bool Recorder::FirstWritable(Ctx& c, int track, int32_t& address)
{
    const Disc& d = D();
    if (open_.active && (track == 0 || track == open_.number)) {
        address = OpenTrackNextWritable();
        return true;
    }
    if ((track == 0 || track == LastTrackNumber(d) + 1) && Writable(d)) {
        address = NextTrackStart(d);
        return true;
    }
    // On a disc that can be written the track number must be wrong; otherwise there is no place to
    // write at all.
    return Fail(c, Writable(d) ? Err::BadTrack : Err::NoSpace);
}

// Handles the vendor commands that several models can share. True means that the command was
// answered, failures included; false leaves the opcode to the caller. The track information size
// must not exceed the 20-byte buffer below.
bool Recorder::SharedVendor(Ctx& c, uint32_t trackInfoSize)
{
    switch (c.cdb[0]) {
    case 0xE2: {
        if (!Ready(c))
            return true;
        int32_t address = 0;
        if (!FirstWritable(c, c.cdb[2] & 0x7F, address))
            return true;
        uint8_t out[6] = {};
        // The address fills bytes 1 to 4; the first and last bytes stay zero.
        PutBe32(out + 1, static_cast<uint32_t>(address));
        Answer(c, out, 6, c.cdb[8]);
        return true;
    }
    case 0xE4:
        if (Ready(c))
            ReserveTrack(c, Be32(c.cdb + 5));
        return true;
    case 0xE5: {
        if (!Ready(c))
            return true;
        uint8_t out[20];
        if (!TrackInformation(c.cdb[5], out, trackInfoSize))
            return Fail(c, Err::BadTrack), true;
        Answer(c, out, trackInfoSize, c.cdb[8]);
        return true;
    }
    case 0xE9:
        // Bit 3 of the last byte keeps the disc open for another session and the low three bits
        // give the format: 0x0A keeps it open with disc type 0x20.
        if (Ready(c))
            Fixate(c, (c.cdb[8] & 0x08) != 0, DiscTypeFromFormat(c.cdb[8] & 0x07));
        return true;
    case 0xEE: {
        if (!Ready(c))
            return true;
        const Disc& d = D();
        // The last byte tells the disc's state: 0 for blank, 1 for recorded but still writable, 2
        // for no longer writable.
        uint8_t out[4] = {0, 2, static_cast<uint8_t>(ClosedSessions(d)),
                          static_cast<uint8_t>(IsBlank(d) ? 0 : Writable(d) ? 1 : 2)};
        Answer(c, out, 4, c.cdb[8]);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Disc-at-once

namespace {

// Control bit 2 marks data, so without it the form byte does not matter. A data form outside the
// listed Mode 1 values counts as Mode 2.
TrackMode ModeFromCue(uint8_t control, uint8_t form)
{
    if (!(control & 4))
        return TrackMode::Audio;
    if (form == 0x02 || (form >= 0x10 && form <= 0x13))
        return TrackMode::Mode1;
    return TrackMode::Mode2;
}

// Gives the block size that a cue entry suggests, or 0 for no suggestion; DaoBlockBytes passes
// over a 0 and tries its next candidate.
uint32_t PreferredBytes(bool audio, uint8_t form, uint8_t second)
{
    if (audio)
        return second == 0x10 ? 2448 : 2352;
    switch (form) {
    case 0x11: return 2048;
    case 0x13: return 2352;
    case 0x1A: return 2336;
    case 0x25: return 2056;
    case 0x26: return 2352;
    default: return second == 0x03 ? 2048 : 0;
    }
}

}  // namespace

// Turns a cue sheet into tracks and areas in two passes: the first decodes the 8-byte entries, the
// second checks their order and builds the plan. It needs a blank, writable disc with no write
// under way.
bool Recorder::LoadCueSheet(Ctx& c, const uint8_t* cue, uint32_t len, bool driveFillsGaps)
{
    if (open_.active || dao_.loaded)
        return Fail(c, Err::Sequence);
    if (!IsBlank(D()) || !D().writable)
        return Fail(c, Err::NotBlank);
    if (len == 0 || len % 8 != 0 || !cue)
        return Fail(c, Err::BadCueSheet);
    struct Pos {
        int tno, idx;
        int32_t lba;
        uint8_t ctl, form, second;
    };
    std::vector<Pos> pos;
    std::string mcn;
    std::vector<std::pair<int, std::string>> isrcs;
    bool haveLeadout = false;
    int32_t leadout = 0;
    for (uint32_t at = 0; at < len && !haveLeadout; at += 8) {
        const uint8_t* e = cue + at;
        const uint8_t adr = e[0] & 0x0F, ctl = e[0] >> 4;
        if (adr == 2) {
            // The catalogue number is spread over two entries, seven characters from the first and
            // six from the second.
            for (int i = 1; i < 8 && mcn.size() < 13; ++i)
                mcn.push_back(static_cast<char>(e[i]));
            continue;
        }
        if (adr == 3) {
            if (!IsBcd(e[1]))
                return Fail(c, Err::BadCueSheet);
            const int tno = static_cast<int>(FromBcd(e[1]));
            // A track's code also takes two entries of six characters. The second continues the
            // first if the track is the same and the code is not yet full; otherwise a new code
            // begins.
            if (isrcs.empty() || isrcs.back().first != tno || isrcs.back().second.size() >= 12)
                isrcs.emplace_back(tno, std::string());
            for (int i = 2; i < 8 && isrcs.back().second.size() < 12; ++i)
                isrcs.back().second.push_back(static_cast<char>(e[i]));
            continue;
        }
        // 0xAA marks the lead-out and is not valid BCD, so it needs its own exception.
        if (adr != 1 || !IsBcd(e[2]) || (e[1] != 0xAA && !IsBcd(e[1])))
            return Fail(c, Err::BadCueSheet);
        const int tno = e[1] == 0xAA ? 0xAA : static_cast<int>(FromBcd(e[1]));
        if (tno == 0)
            continue;  // the lead-in
        if (!IsBcd(e[5]) || !IsBcd(e[6]) || !IsBcd(e[7]) || FromBcd(e[6]) > 59 || FromBcd(e[7]) > 74)
            return Fail(c, Err::BadCueSheet);
        // A minute has 60 * 75 = 4500 blocks, and block 0 lies at 00:02:00. So 00:04:10 gives 300
        // + 10 - 150 = 160, and 00:00:00 gives -150.
        const int32_t lba =
            static_cast<int32_t>(FromBcd(e[5]) * 4500 + FromBcd(e[6]) * 75 + FromBcd(e[7])) - 150;
        if (tno == 0xAA) {
            leadout = lba;
            haveLeadout = true;
            // Entries after the lead-out are not looked at.
            break;
        }
        pos.push_back({tno, static_cast<int>(FromBcd(e[2])), lba, ctl, e[3], e[4]});
    }
    if (!haveLeadout || pos.empty() || pos.front().tno != 1)
        return Fail(c, Err::BadCueSheet);
    // The plan is built in a local and moved to dao_ at the very end, so a cue sheet that is
    // refused leaves no half-loaded run.
    DaoState d;
    d.simulated = testWrite_;
    d.leadout = leadout;
    d.mcn = mcn.size() == 13 ? mcn : std::string();
    for (size_t i = 0; i < pos.size(); ++i) {
        const Pos& p = pos[i];
        const int32_t next = i + 1 < pos.size() ? pos[i + 1].lba : leadout;
        // Positions must rise strictly, up to the lead-out. This keeps every area at least one
        // block long and lets DaoWrite walk them in order.
        if (next <= p.lba)
            return Fail(c, Err::BadCueSheet);
        if (d.tracks.empty() || d.tracks.back().number != p.tno) {
            // Tracks must be numbered 1, 2, 3 and so on; a number that returns after another track
            // fails here as well.
            if (p.tno != static_cast<int>(d.tracks.size()) + 1)
                return Fail(c, Err::BadCueSheet);
            if (!d.tracks.empty() && d.tracks.back().start == INT32_MIN)
                return Fail(c, Err::BadCueSheet);  // a track without index 1
            DaoTrack t;
            t.number = p.tno;
            t.control = p.ctl;
            t.mode = ModeFromCue(p.ctl, p.form);
            // A track's first entry marks where its pre-gap begins. INT32_MIN stands for a start
            // not yet known, until index 1 supplies it.
            t.pregapStart = p.lba;
            t.start = INT32_MIN;
            d.tracks.push_back(t);
        }
        DaoTrack& t = d.tracks.back();
        if (p.idx == 1 && t.start == INT32_MIN) {
            // Index 1 decides the track's start, control and mode, replacing what the pre-gap
            // entry suggested.
            t.start = p.lba;
            t.control = p.ctl;
            t.mode = ModeFromCue(p.ctl, p.form);
        } else if (p.idx == 0 && t.start != INT32_MIN) {
            return Fail(c, Err::BadCueSheet);
        }
        // Each cue position becomes one area that runs to the next position, the end not included.
        DaoArea a;
        a.begin = p.lba;
        a.end = next;
        a.track = static_cast<int>(d.tracks.size()) - 1;
        a.index = p.idx;
        // If the drive fills gaps, an area whose form has its low three bits clear is not expected
        // from the host, and DaoWrite steps over it.
        a.host = !driveFillsGaps || (p.form & 0x07) != 0;
        a.preferredBytes = PreferredBytes(!(p.ctl & 4), p.form, p.second);
        d.areas.push_back(a);
    }
    if (d.tracks.back().start == INT32_MIN || leadout > static_cast<int32_t>(D().capacity) ||
        d.tracks.front().pregapStart < -150)
        return Fail(c, Err::BadCueSheet);
    for (size_t i = 0; i < d.tracks.size(); ++i) {
        // A track ends where the next one's pre-gap begins. With index 1 at 0, then track 2 with
        // index 0 at 1000 and index 1 at 1150, track 1 has 1000 blocks and track 2 a pre-gap of
        // 150.
        d.tracks[i].end = i + 1 < d.tracks.size() ? d.tracks[i + 1].pregapStart : leadout;
        for (auto& [tno, isrc] : isrcs)
            if (tno == d.tracks[i].number && isrc.size() == 12)
                d.tracks[i].isrc = isrc;
        if (d.tracks[i].end <= d.tracks[i].start)
            return Fail(c, Err::BadCueSheet);
    }
    // For a first track with a pre-gap from 00:00:00 this is -150, so the cursor can be negative.
    d.cursor = d.areas.front().begin;
    d.loaded = true;
    dao_ = std::move(d);
    c.rp.transferred = len;
    return true;
}

// Works out the block size of a write that gives just its byte count, from the next area the host
// has to send. Returns 0 if no size fits.
uint32_t Recorder::DaoBlockBytes(uint32_t count) const
{
    const DaoArea* area = nullptr;
    for (const auto& a : dao_.areas) {
        if (a.end <= dao_.cursor || !a.host)
            continue;
        area = &a;
        break;
    }
    if (!area)
        return blockLength_;
    const DaoTrack& t = dao_.tracks[static_cast<size_t>(area->track)];
    // The order matters, since a count can be a multiple of several sizes: the size the track
    // already uses comes first, then the cue sheet's, then the one from ModeSelect. For a new
    // audio track with a suggestion of 2352, 58800 bytes are 25 blocks of 2352.
    const uint32_t cands[] = {area->index == 0 ? 0u : t.blockBytes, area->preferredBytes, blockLength_, 2352, 2448,
                              2048, 2056, 2336};
    for (uint32_t b : cands) {
        if (b == 0 || count % b != 0)
            continue;
        // A pre-gap may come in any storable size, as its blocks do not settle the track's size.
        if (area->index == 0 ? StorableBlockSize(b) : BlockFitsMode(t.mode, b))
            return b;
    }
    return 0;
}

bool Recorder::DaoWrite(Ctx& c, const uint8_t* data, uint32_t blocks, uint32_t bytes)
{
    if (!dao_.loaded)
        return Fail(c, Err::NoTrack);
    if (!StorableBlockSize(bytes) || static_cast<uint64_t>(blocks) * bytes > c.rq.dataLen || (blocks && !data))
        return Fail(c, Err::BadBlockLength);
    dao_.started = true;
    // Moves the cursor past areas that the drive makes itself. The areas are in order and touch
    // each other, so one pass also gets over several in a row.
    auto skipGenerated = [&] {
        for (const auto& a : dao_.areas)
            if (dao_.cursor >= a.begin && dao_.cursor < a.end && !a.host)
                dao_.cursor = a.end;
    };
    uint32_t i = 0;
    while (i < blocks) {
        skipGenerated();
        const DaoArea* area = nullptr;
        for (const auto& a : dao_.areas)
            if (dao_.cursor >= a.begin && dao_.cursor < a.end)
                area = &a;
        if (!area || dao_.cursor >= dao_.leadout) {
            c.rp.transferred = i * bytes;
            return Fail(c, Err::NoSpace);
        }
        // The run of blocks that stays inside this area.
        const uint32_t run = std::min<uint32_t>(blocks - i, static_cast<uint32_t>(area->end - dao_.cursor));
        DaoTrack& t = dao_.tracks[static_cast<size_t>(area->track)];
        if (area->index != 0) {
            // The track's first blocks outside the pre-gap fix its block size, and the rest must
            // match it, even within the same write.
            if (t.blockBytes == 0) {
                if (!BlockFitsMode(t.mode, bytes)) {
                    c.rp.transferred = i * bytes;
                    return Fail(c, Err::BadBlockLength);
                }
                t.blockBytes = bytes;
            } else if (t.blockBytes != bytes) {
                c.rp.transferred = i * bytes;
                return Fail(c, Err::BadBlockLength);
            }
            if (!dao_.simulated &&
                !StoreBlocks(dao_.cursor, t.mode, data + static_cast<size_t>(i) * bytes, run, bytes)) {
                c.rp.transferred = i * bytes;
                return Fail(c, Err::Medium);
            }
        } else if (!dao_.simulated && area->begin >= 0 && BlockFitsMode(t.mode, bytes)) {
            // A pre-gap the host sends is recorded as sent: a copy puts the source's gap there.
            // The first track's lies before block 0, where the store keeps nothing.
            if (!StoreBlocks(dao_.cursor, t.mode, data + static_cast<size_t>(i) * bytes, run, bytes)) {
                c.rp.transferred = i * bytes;
                return Fail(c, Err::Medium);
            }
        }
        // Pre-gap blocks that are not stored still move the cursor, as they take up their place on
        // the disc.
        dao_.cursor += static_cast<int32_t>(run);
        i += run;
    }
    c.rp.transferred = blocks * bytes;
    // Areas made by the drive may be all that is left before the lead-out, and no further write
    // would come to step over them. So they are skipped before the test for the end.
    skipGenerated();
    if (dao_.cursor >= dao_.leadout)
        DaoCommit();
    return true;
}

void Recorder::DaoCommit()
{
    if (!dao_.simulated) {
        Disc& d = D();
        bool xa = false;
        for (auto& t : dao_.tracks) {
            // The length runs from index 1 to the next track's pre-gap, and the pre-gap is handed
            // over separately.
            AddToLayout(t.number, t.mode, t.control, t.start, static_cast<uint32_t>(t.end - t.start),
                        static_cast<uint32_t>(t.start - t.pregapStart), t.isrc);
            xa = xa || t.mode == TrackMode::Mode2;
        }
        d.mcn = dao_.mcn;
        for (auto& s : d.sessions) {
            if (s.closed || s.tracks.empty())
                continue;
            d.CloseSession(s);
            // One Mode 2 track is enough to make the whole session XA.
            s.discType = xa ? 0x20 : 0x00;
        }
        d.state = DiscState::Closed;
        SaveDisc();
    }
    // A simulated run ends here too, so the host can load a new cue sheet for the real one.
    dao_ = DaoState{};
}

void Recorder::AbandonDao()
{
    // Nothing of a run that did not reach its lead-out joins the disc's layout.
    dao_ = DaoState{};
}

// ---------------------------------------------------------------------------------------------
// Writes and flushes as most families take them: the data goes to the track's write position.

void Recorder::Write10(Ctx& c)
{
    const uint32_t n = Be16(c.cdb + 7);
    if (n == 0)
        return;
    if (dao_.loaded) {
        // In a disc-at-once run the block size comes from the transfer itself, not from
        // blockLength_: 61152 bytes for 26 blocks make 2352 each.
        if (c.rq.dataLen % n != 0)
            return void(Fail(c, Err::BadBlockLength));
        DaoWrite(c, c.rq.data, n, c.rq.dataLen / n);
        return;
    }
    if (!open_.active)
        return void(Fail(c, Err::NoTrack));
    // Here the transfer must match the set block length exactly. The address in the command is not
    // used, since the blocks go to the end of the open track.
    if (static_cast<uint64_t>(n) * blockLength_ != c.rq.dataLen)
        return void(Fail(c, Err::BadBlockLength));
    AppendBlocks(c, c.rq.data, n, blockLength_);
}

void Recorder::SynchronizeCache(Ctx& c)
{
    if (dao_.loaded) {
        // A cue sheet that is loaded but has no data yet may be followed by a flush; the run stays
        // loaded.
        if (dao_.started)
            Fail(c, Err::Sequence);  // the drive ran dry before the lead-out
        return;
    }
    // For an open track the flush is what ends it: the track joins the layout and the disc is
    // saved. With no track open this does nothing.
    CloseTrack();
}

}  // namespace vxrec
