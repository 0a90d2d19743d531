// Sony CDU920S / CDU924S: vendor pages 0x20 (test write), 0x22 (disc), 0x23 (track, chosen by
// the disc page's track selector), 0x31 (speed), caching page 0x08; vendor commands 0xE0 cue
// sheet, 0xE1 write by byte count, 0xE2 stop disc-at-once, 0xEC buffer capacity, 0xF0 close
// track, 0xF1 fixation, 0xF2 flush, 0xF3 reserve track, 0xF5 open track, 0xF6 recover.
#include "platform/devices/recorders/families.h"

#include <cstring>

namespace vxrec {

namespace {

// The fields are plain binary, not BCD, with 75 frames to a second and 4500 to a minute. No
// lead-in offset is added, so block 0 gives 00:00:00 and 333000 blocks give the bytes 0, 74, 0, 0.
void PutFrames(uint8_t* p, uint32_t frames)
{
    p[0] = 0;
    p[1] = static_cast<uint8_t>(frames / 4500);
    p[2] = static_cast<uint8_t>((frames % 4500) / 75);
    p[3] = static_cast<uint8_t>(frames % 75);
}

// Bit 0 of the control nibble marks audio with pre-emphasis. This reverses the mapping in
// OpenPending except for form 0x11: a track opened with it reads 0x11 while open and 0x12 once it
// is in the disc's layout, because only the mode is looked at here.
uint8_t FormCode(const DiscTrack& t)
{
    if (t.IsAudio())
        return (t.control & 1) ? 0x02 : 0x00;
    return t.mode == TrackMode::Mode2 ? 0x12 : 0x10;
}

}  // namespace

SonyRecorder::SonyRecorder(const DeviceConfig& config, const ModelInfo& m) : Recorder(config, m) {}

// The base class fills in all three values first, and only the ASC is replaced here. Errors
// without a case keep the shared code, and the key and ASCQ stay the base's for every error.
void SonyRecorder::SenseCode(Err e, uint8_t& key, uint8_t& asc, uint8_t& ascq) const
{
    Recorder::SenseCode(e, key, asc, ascq);
    switch (e) {
    case Err::NoTrack: asc = 0xCD; break;
    case Err::BadBlockLength: asc = 0xC9; break;
    case Err::NoRoomForSession: asc = 0xCC; break;
    case Err::BadTrack: asc = 0xC1; break;
    case Err::Sequence: asc = 0x89; break;
    case Err::BadCueSheet: asc = 0x88; break;
    case Err::NotBlank: asc = 0xC7; break;
    case Err::EmptySession: asc = 0xCD; break;
    default: break;
    }
}

DataDir SonyRecorder::VendorDirection(uint8_t op) const
{
    switch (op) {
    case 0xE0:
    case 0xE1: return DataDir::Out;
    case 0xEC: return DataDir::In;
    default: return DataDir::None;
    }
}

std::vector<uint8_t> SonyRecorder::PageCodes() const
{
    return {0x08, 0x20, 0x22, 0x23, 0x31};
}

// Page 0x31 holds a code, not the speed: 1 reads as 0, 2 as 1 and 4 as 3. SelectPage does the
// reverse.
uint8_t SonyRecorder::SpeedCode() const
{
    return speed_ == 1 ? 0 : speed_ == 4 ? 3 : 1;
}

// Page control 1 asks for the mask of changeable bits; other values get the current settings. Byte
// 1 is the page length without its two header bytes, so a 32-byte page says 0x1E.
bool SonyRecorder::SensePage(uint8_t code, uint8_t pc, std::vector<uint8_t>& p)
{
    const bool changeable = pc == 1;
    switch (code) {
    case 0x08:
        p.assign(12, 0);
        p[0] = 0x08;
        p[1] = 0x0A;
        p[2] = changeable ? 0x04 : (writeCache_ ? 0x04 : 0);
        return true;
    case 0x20:
        p.assign(8, 0);
        p[0] = 0x20;
        p[1] = 6;
        p[3] = changeable ? 0x02 : (testWrite_ ? 0x02 : 0);
        p[5] = changeable ? 0xFF : page20Value_;
        return true;
    case 0x31:
        p.assign(4, 0);
        p[0] = 0x31;
        p[1] = 2;
        p[2] = changeable ? 0xFF : SpeedCode();
        return true;
    case 0x22: {
        p.assign(32, 0);
        p[0] = 0x22;
        p[1] = 0x1E;
        if (changeable) {
            p[2] = p[3] = p[18] = 0xFF;
            return true;
        }
        p[2] = writeType_;
        p[3] = sessionFormat_;
        p[18] = trackSelector_;
        // Without a disc only the host's own settings are answered. D() dereferences the disc in
        // the tray, so nothing below may run with the tray empty.
        if (!MediumPresent())
            return true;
        const Disc& d = D();
        const bool writable = Writable(d);
        const int last = LastTrackNumber(d);
        // On a writable disc the last track number includes the track still to be written: with
        // three tracks recorded and one session closed, byte 5 is 4 and byte 6 is 2.
        p[4] = 1;
        p[5] = static_cast<uint8_t>(writable ? last + 1 : last);
        p[6] = static_cast<uint8_t>(ClosedSessions(d) + 1);
        PutBe32(&p[8], writable ? static_cast<uint32_t>(NextTrackStart(d)) : 0xFFFFFFFFu);
        if (IsBlank(d))
            PutFrames(&p[12], d.capacity);
        else
            PutFrames(&p[12], static_cast<uint32_t>(RecordedEnd(d)));
        // Bits 7-6 the disc's state; bit 0 a session with tracks that is still open, one that a
        // fixation can close.
        p[16] = static_cast<uint8_t>((IsBlank(d) ? 0x00 : (writable ? 0x40 : 0x80)) | (LastSessionOpen(d) ? 0x01 : 0x00));
        p[17] = writable ? 1 : 0;
        PutBe32(&p[20], FreeBlocks(d));
        return true;
    }
    case 0x23: {
        p.assign(36, 0);
        p[0] = 0x23;
        p[1] = 0x22;
        if (changeable) {
            // These masks cover the fields that SelectPage takes from this page: the six form
            // bits, the method byte and the packet size.
            p[4] = 0x3F;
            p[5] = 0xFF;
            PutBe32(&p[20], 0xFFFFFFFFu);
            return true;
        }
        if (!MediumPresent()) {
            p[1] = 0;
            return true;
        }
        const Disc& d = D();
        const int t = trackSelector_;
        p[3] = static_cast<uint8_t>(t);
        // A recorded track is looked up first. End() is one past the last block, so a track from 0
        // with End() 300 reports its last block, 299, as 00:03:74.
        if (const DiscTrack* tr = FindTrackNumber(d, t)) {
            p[4] = FormCode(*tr);
            p[6] = static_cast<uint8_t>(SessionOfTrack(d, t));
            p[7] = 0;  // complete
            PutBe32(&p[8], static_cast<uint32_t>(tr->start));
            PutFrames(&p[24], static_cast<uint32_t>(tr->start));
            PutFrames(&p[28], static_cast<uint32_t>(tr->End() - 1));
        } else if ((open_.active && t == open_.number) ||
                   (!open_.active && t == LastTrackNumber(d) + 1 && Writable(d))) {
            const int32_t start = open_.active ? open_.start : NextTrackStart(d);
            // The next writable address moves with the blocks written, while the start stays put.
            // For a track not yet opened the two are equal.
            const int32_t nwa = open_.active ? OpenTrackNextWritable() : start;
            p[4] = pendingForm_;
            p[5] = pendingMethod_;
            p[6] = static_cast<uint8_t>(CurrentSession(d));
            p[7] = open_.active ? 1 : 2;
            PutBe32(&p[8], static_cast<uint32_t>(start));
            PutBe32(&p[12], static_cast<uint32_t>(nwa));
            // The comparison keeps the unsigned subtraction from wrapping when the address reaches
            // the capacity. With 333000 blocks and next address 1000, 332000 remain.
            PutBe32(&p[16], d.capacity > static_cast<uint32_t>(nwa) ? d.capacity - static_cast<uint32_t>(nwa) : 0);
            PutBe32(&p[20], packetSize_);
            PutFrames(&p[24], static_cast<uint32_t>(start));
            PutFrames(&p[28], d.capacity - 1);
        } else {
            p[1] = 0;  // no such track
        }
        return true;
    }
    default:
        return false;
    }
}

// Each case checks the length before it reads the page's fields, and stores nothing until its
// checks have passed. The 0x3F mask drops the two flag bits above the page code.
bool SonyRecorder::SelectPage(Ctx& c, const uint8_t* p, uint32_t len)
{
    switch (p[0] & 0x3F) {
    case 0x08:
        if (len < 3)
            return Fail(c, Err::BadParamField);
        writeCache_ = (p[2] & 0x04) != 0;
        return true;
    case 0x20:
        if (len < 8)
            return Fail(c, Err::BadParamField);
        // The test-write setting must not change under an open track or a loaded cue sheet, so the
        // whole page is refused until that work has ended.
        if (open_.active || dao_.loaded)
            return Fail(c, Err::Sequence);
        testWrite_ = (p[3] & 0x02) != 0;
        page20Value_ = p[5];
        return true;
    case 0x31: {
        if (len < 4)
            return Fail(c, Err::BadParamField);
        // Codes other than 0 and 3 mean double speed. Code 3 on a drive limited to 2 is lowered to
        // 2, and SensePage then reads back code 1.
        int s = p[2] == 0 ? 1 : p[2] == 3 ? 4 : 2;
        speed_ = s > model_.maxSpeed ? model_.maxSpeed : s;
        return true;
    }
    case 0x22:
        if (len < 32)
            return Fail(c, Err::BadParamField);
        writeType_ = p[2];
        sessionFormat_ = p[3];
        // The selector decides which track page 0x23 describes and changes, so the host has to
        // send this page before that one. The session format is used later, by the fixation
        // command 0xF1.
        trackSelector_ = p[18];
        return true;
    case 0x23: {
        if (len < 36)
            return Fail(c, Err::BadParamField);
        if (!Ready(c))
            return false;
        const Disc& d = D();
        const int t = trackSelector_;
        // Only the open track, or the next one when none is open, can take settings. SensePage
        // uses the same condition to describe a pending track, so the two must change together.
        const bool pending = open_.active ? t == open_.number : (t == LastTrackNumber(d) + 1 && Writable(d));
        if (!pending)
            return Fail(c, Err::BadTrack);
        const uint8_t form = p[4] & 0x3F;
        if (form != 0x00 && form != 0x02 && form != 0x10 && form != 0x11 && form != 0x12)
            return Fail(c, Err::BadParamField);
        // StartTrack was given the mode when the track opened, so the form is fixed from then on.
        // The method and packet size may still change.
        if (open_.active && form != pendingForm_)
            return Fail(c, Err::Sequence);
        pendingForm_ = form;
        pendingMethod_ = p[5];
        packetSize_ = Be32(p + 20);
        return true;
    }
    default:
        return false;
    }
}

// Turns the form chosen through page 0x23 into a mode and control nibble for StartTrack.
// SelectPage admits only five forms, so the default branch serves 0x11 and 0x12, both opened as
// Mode 2.
bool SonyRecorder::OpenPending(Ctx& c, int requested)
{
    TrackMode mode;
    uint8_t control;
    switch (pendingForm_) {
    case 0x00: mode = TrackMode::Audio; control = 0; break;
    case 0x02: mode = TrackMode::Audio; control = 1; break;
    case 0x10: mode = TrackMode::Mode1; control = 4; break;
    default: mode = TrackMode::Mode2; control = 4; break;
    }
    return StartTrack(c, requested, mode, control);
}

// D() is used without a call to Ready, so a disc must already be in the tray. A zero block count
// returns before any track is opened.
void SonyRecorder::Write10(Ctx& c)
{
    // Packet writing: the data goes to the logical block the host names, which must be the
    // track's next writable address; the first packet opens the track.
    const uint32_t n = Be16(c.cdb + 7);
    const int32_t lba = static_cast<int32_t>(Be32(c.cdb + 2));
    if (dao_.loaded)
        return void(Fail(c, Err::Sequence));
    if (n == 0)
        return;
    if (!open_.active) {
        if (lba != NextTrackStart(D()) || !Writable(D()))
            return void(Fail(c, Err::NoTrack));
        if (!OpenPending(c, 0))
            return;
    }
    if (lba != OpenTrackNextWritable())
        return void(Fail(c, Err::LbaRange));
    // The product is taken in 64 bits so that a large block length cannot wrap it. Sixteen blocks
    // of 2048 bytes need exactly 32768 bytes from the host.
    if (static_cast<uint64_t>(n) * blockLength_ != c.rq.dataLen)
        return void(Fail(c, Err::BadBlockLength));
    AppendBlocks(c, c.rq.data, n, blockLength_);
}

void SonyRecorder::SynchronizeCache(Ctx& c)
{
    (void)c;  // the vendor flush and close commands end tracks on this drive
}

// The selector may name a track that only the previous disc had. The other page settings are left
// as the host set them.
void SonyRecorder::OnNewDisc()
{
    trackSelector_ = 0;
}

// True means the command belongs to this family, even when it failed and set sense; the comma
// after Fail discards its result for that reason. Only an unknown opcode returns false.
bool SonyRecorder::Vendor(Ctx& c)
{
    const uint8_t op = c.cdb[0];
    switch (op) {
    case 0xE0: {  // write cue sheet
        if (!Ready(c))
            return true;
        if (!model_.discAtOnce)
            return Fail(c, Err::InvalidCommand), true;
        const uint32_t len = Be16(c.cdb + 2);
        if (const uint8_t* cue = Sent(c, len))
            LoadCueSheet(c, cue, len, true);
        return true;
    }
    case 0xE1: {  // write data, byte count in 21 bits
        if (!Ready(c))
            return true;
        // The low five bits of byte 1 sit above the 16 bits of bytes 2 and 3. Byte 1 of 0x01
        // followed by 0x2600 gives 75264, which is 32 audio blocks of 2352 bytes.
        const uint32_t count = (static_cast<uint32_t>(c.cdb[1] & 0x1F) << 16) | Be16(c.cdb + 2);
        if (count == 0)
            return true;
        const uint8_t* data = Sent(c, count);
        if (!data)
            return true;
        if (dao_.loaded) {
            const uint32_t bytes = DaoBlockBytes(count);
            // Zero means no block size fits the count, and it has to be caught before the
            // divisions below.
            if (bytes == 0)
                return Fail(c, Err::BadBlockLength), true;
            // The cue sheet was loaded on entry, so a successful write that leaves it unloaded was
            // the last one. The host gets a check condition with key 6 although its data was
            // accepted. A failed write keeps its own sense.
            if (DaoWrite(c, data, count / bytes, bytes) && !dao_.loaded)
                CheckCondition(c.rp, 6, 0x80, 0);  // the disc's last block: the write is complete
            return true;
        }
        if (!open_.active)
            return Fail(c, Err::NoTrack), true;
        // Track-at-once data must come in whole blocks of the current length: at 2048 bytes, 32768
        // is 16 blocks, while 75264 leaves 1536 over and is refused.
        if (count % blockLength_ != 0)
            return Fail(c, Err::BadBlockLength), true;
        AppendBlocks(c, data, count / blockLength_, blockLength_);
        return true;
    }
    case 0xE2:  // stop disc-at-once
        AbandonDao();
        return true;
    case 0xEC: {  // read buffer capacity
        // Both 24-bit fields carry the model's full buffer size whatever is being written, so the
        // answer never shows the buffer filling.
        uint8_t out[8] = {};
        PutBe24(out + 1, model_.bufferBytes);
        PutBe24(out + 5, model_.bufferBytes);
        Answer(c, out, 8, 8);
        return true;
    }
    case 0xF0: {  // close track
        if (!Ready(c))
            return true;
        // Track number 0 stands for whichever track is open; another number must match it.
        const int t = c.cdb[5];
        if (!open_.active || (t != 0 && t != open_.number))
            return Fail(c, Err::NoTrack), true;
        CloseTrack();
        return true;
    }
    // A nonzero byte 8 asks to keep the disc open for another session. The disc type comes from
    // page 0x22, not from the command.
    case 0xF1:  // fixation
        if (Ready(c))
            Fixate(c, c.cdb[8] != 0, sessionFormat_);
        return true;
    // Only readiness is checked. An open track stays open and can take more blocks afterwards.
    case 0xF2:  // flush the buffer to the disc
        Ready(c);
        return true;
    case 0xF3:  // reserve track
        if (Ready(c))
            ReserveTrack(c, Be32(c.cdb + 5));
        return true;
    case 0xF5:  // open track
        if (Ready(c))
            OpenPending(c, c.cdb[5]);
        return true;
    // No track number is compared, unlike 0xF0, and CloseTrack has no access to the reply, so
    // having no open track is not reported as an error.
    case 0xF6:  // recover: end a track that stopped half way
        if (Ready(c))
            CloseTrack();
        return true;
    default:
        return false;
    }
}

}  // namespace vxrec
