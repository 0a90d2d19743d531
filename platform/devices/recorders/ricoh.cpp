// Ricoh RO-1420C / Acer CR-1420C: write parameters in vendor page 0x31 (test write in bit 0,
// the speed itself in the high nibble); a track starts with WRITE TRACK (0xE6) carrying its
// first blocks, the rest follow with WRITE(10); SYNCHRONIZE CACHE ends the track; WRITE
// SESSION (0xED) takes the disc-at-once cue sheet.
#include "platform/devices/recorders/families.h"

namespace vxrec {

DataDir RicohRecorder::VendorDirection(uint8_t op) const
{
    switch (op) {
    case 0xE2:
    case 0xE5:
    case 0xEE: return DataDir::In;
    case 0xE6:
    case 0xED: return DataDir::Out;
    default: return DataDir::None;
    }
}

uint8_t RicohRecorder::MediumKindBits() const
{
    // This drive reports every data disc as Mode 1; its driver tells Mode 2 from the track.
    uint8_t b = Recorder::MediumKindBits();
    return b == 0x02 ? 0x01 : b;
}

bool RicohRecorder::SensePage(uint8_t code, uint8_t pc, std::vector<uint8_t>& p)
{
    if (code != 0x31)
        return false;
    p = {0x31, 0x02, 0x00, 0x00};
    p[3] = pc == 1 ? 0xF1 : static_cast<uint8_t>((testWrite_ ? 1 : 0) | (pageSpeed_ << 4));
    return true;
}

bool RicohRecorder::SelectPage(Ctx& c, const uint8_t* p, uint32_t len)
{
    if ((p[0] & 0x3F) != 0x31)
        return false;
    if (len < 4)
        return Fail(c, Err::BadParamField);
    int s = p[3] >> 4;
    if (s != 0 && s != 1 && s != 2 && s != 4)
        return Fail(c, Err::BadParamField);
    if (s > model_.maxSpeed)
        s = model_.maxSpeed;  // read back as the fastest the drive has
    pageSpeed_ = s;
    speed_ = s ? s : model_.maxSpeed;
    testWrite_ = (p[3] & 1) != 0;
    return true;
}

bool RicohRecorder::Vendor(Ctx& c)
{
    if (SharedVendor(c, 20))
        return true;
    switch (c.cdb[0]) {
    case 0xE6: {  // write track, with the track's first blocks
        if (!Ready(c))
            return true;
        const uint8_t type = c.cdb[6] & 0x03;
        const bool raw = (c.cdb[6] & 0x04) != 0;
        TrackMode mode = type == 0 ? TrackMode::Audio : type == 2 ? TrackMode::Mode2 : TrackMode::Mode1;
        if (!raw && mode == TrackMode::Audio)
            return Fail(c, Err::BadCdbField), true;
        if (!StartTrack(c, c.cdb[5], mode, mode == TrackMode::Audio ? 0 : 4))
            return true;
        const uint32_t n = Be16(c.cdb + 7);
        if (n && static_cast<uint64_t>(n) * blockLength_ != c.rq.dataLen)
            return Fail(c, Err::BadBlockLength), true;
        if (n)
            AppendBlocks(c, c.rq.data, n, blockLength_);
        return true;
    }
    case 0xEA:  // update the program memory area: nothing is pending in the emulation
        Ready(c);
        return true;
    case 0xED: {  // write session: the cue sheet
        if (!Ready(c))
            return true;
        if (!model_.discAtOnce)
            return Fail(c, Err::InvalidCommand), true;
        {
            const uint32_t len = Be16(c.cdb + 7);
            if (const uint8_t* cue = Sent(c, len))
                LoadCueSheet(c, cue, len, false);
        }
        return true;
    }
    default:
        return false;
    }
}

}  // namespace vxrec
