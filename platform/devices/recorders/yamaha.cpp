// Yamaha CDR100 / CDR102: write parameters in vendor page 0x31 (test write in bit 0, a speed
// code in the high nibble), disc-at-once mode page 0x32, cue sheet by 0xEA, WRITE TRACK (0xE6)
// to announce a track or to start the disc-at-once run, 0xE7 eject; the buffer size is in the
// inquiry data.
#include "platform/devices/recorders/families.h"

#include <algorithm>
#include <cstring>

namespace vxrec {

// 0xE6 and 0xE7 move no data and fall to the default; for 0xE6 this holds whether it opens a track
// or starts a disc-at-once run.
DataDir YamahaRecorder::VendorDirection(uint8_t op) const
{
    switch (op) {
    case 0xE2:
    case 0xE5:
    case 0xEE: return DataDir::In;
    case 0xEA: return DataDir::Out;
    default: return DataDir::None;
    }
}

void YamahaRecorder::Inquiry(const ScsiRequest& rq, ScsiReply& rp)
{
    // 56 bytes: the buffer size, in 2048-byte units, at 54-55.
    const auto& id = Identity();
    uint8_t a[56] = {};
    a[0] = id.deviceType & 0x1F;
    a[1] = id.removable ? 0x80 : 0x00;
    a[2] = id.ansiVersion & 0x07;
    a[3] = 0x02;
    // 0x33 is 51, the bytes that follow this one: 56 less 5.
    a[4] = 0x33;
    auto put = [&](size_t at, size_t width, const std::string& s) {
        for (size_t i = 0; i < width; ++i)
            a[at + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : ' ';
    };
    put(8, 8, id.vendor);
    put(16, 16, id.product);
    put(32, 4, id.revision);
    put(36, 8, id.vendorSpecific);
    // A buffer of 524288 bytes, for instance, is reported as 256.
    PutBe16(a + 54, model_.bufferBytes / 2048);
    DataIn(rq, rp, a, std::min<size_t>(sizeof a, rq.cdb[4]));
}

// With pc 1 the host asks which bits it may change and gets a mask; other values of pc get the
// current settings. False means the page is not one of these two.
bool YamahaRecorder::SensePage(uint8_t code, uint8_t pc, std::vector<uint8_t>& p)
{
    if (code == 0x31) {
        p = {0x31, 0x02, 0x00, 0x00};
        const uint8_t sc = speed_ == 1 ? 0x00 : speed_ == 2 ? 0x10 : 0x20;
        // The mask 0xF1 covers the speed nibble and the test write bit.
        p[3] = pc == 1 ? 0xF1 : static_cast<uint8_t>(sc | (testWrite_ ? 1 : 0));
        return true;
    }
    if (code == 0x32) {
        p = {0x32, 0x06, 0, 0, 0, 0, 0, 0};
        if (pc == 1)
            std::memset(&p[2], 0xFF, 6);
        else
            std::memcpy(&p[2], page32_, 6);
        return true;
    }
    return false;
}

// `p` starts at the page code and `len` counts the two header bytes, hence the minimum of 4 and 8.
bool YamahaRecorder::SelectPage(Ctx& c, const uint8_t* p, uint32_t len)
{
    switch (p[0] & 0x3F) {
    case 0x31: {
        if (len < 4)
            return Fail(c, Err::BadParamField);
        const uint8_t sc = p[3] & 0xF0;
        // Zero marks a code that stands for no speed, which is refused and leaves the settings
        // alone.
        int s = sc == 0x00 ? 1 : sc == 0x10 ? 2 : sc == 0x20 ? 4 : 0;
        if (s == 0)
            return Fail(c, Err::BadParamField);
        // A speed above the model's is lowered, not refused: code 0x20 asks for 4, and a model
        // with maxSpeed 2 is set to 2, which SensePage then reports.
        speed_ = s > model_.maxSpeed ? model_.maxSpeed : s;
        testWrite_ = (p[3] & 1) != 0;
        return true;
    }
    case 0x32:
        if (len < 8)
            return Fail(c, Err::BadParamField);
        std::memcpy(page32_, p + 2, 6);
        return true;
    default:
        return false;
    }
}

// True means the command was dealt with, refusals included, which is why Fail is followed by `,
// true`. False leaves the opcode unclaimed.
bool YamahaRecorder::Vendor(Ctx& c)
{
    if (SharedVendor(c, 19))
        return true;
    switch (c.cdb[0]) {
    case 0xE6: {  // write track
        if (!Ready(c))
            return true;
        // With a cue sheet loaded this command opens no track but starts the run, once, and only
        // with track number 0.
        if (dao_.loaded) {
            if (c.cdb[5] != 0 || dao_.started)
                return Fail(c, Err::Sequence), true;
            dao_.started = true;
            return true;
        }
        TrackMode mode;
        uint8_t control;
        // Control 4 marks a data track, 1 audio with pre-emphasis. Only the low three bits are
        // looked at; 0, 3, 6 and 7 are refused.
        switch (c.cdb[6] & 0x07) {
        case 1: mode = TrackMode::Mode1; control = 4; break;
        case 2: mode = TrackMode::Mode2; control = 4; break;
        case 4: mode = TrackMode::Audio; control = 0; break;
        case 5: mode = TrackMode::Audio; control = 1; break;
        default: return Fail(c, Err::BadCdbField), true;
        }
        StartTrack(c, c.cdb[5], mode, control);
        return true;
    }
    case 0xE7:
        EjectByHost(c);
        return true;
    case 0xEA:  // write cue sheet
        if (!Ready(c))
            return true;
        {
            // If Sent gives null, no cue sheet is loaded and a later 0xE6 opens a track as usual.
            const uint32_t len = Be16(c.cdb + 7);
            if (const uint8_t* cue = Sent(c, len))
                LoadCueSheet(c, cue, len, false);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace vxrec
