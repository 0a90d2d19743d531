// Philips CDD521 / CDD522 / CDD2000 and HP C4324/C4325: speed and test write in vendor page
// 0x23 where the drive has it (the CDD521 has not); WRITE TRACK (0xE6) announces a track
// without data; 0xE7 loads and unloads the tray; 0xEC recovers; 0xED takes the cue sheet on
// the models that write disc-at-once.
#include "platform/devices/recorders/families.h"

namespace vxrec {

DataDir ImsRecorder::VendorDirection(uint8_t op) const
{
    switch (op) {
    case 0xE2:
    case 0xE5:
    case 0xEE: return DataDir::In;
    case 0xED: return DataDir::Out;
    default: return DataDir::None;
    }
}

std::vector<uint8_t> ImsRecorder::PageCodes() const
{
    if (model_.speedPage)
        return {0x23};
    return {};
}

bool ImsRecorder::SensePage(uint8_t code, uint8_t pc, std::vector<uint8_t>& p)
{
    if (code != 0x23 || !model_.speedPage)
        return false;
    p = {0x23, 0x06, 0, 0, 0, 0, 0, 0};
    if (pc == 1) {
        p[2] = 0xFF;
        p[3] = 0x01;
    } else {
        p[2] = static_cast<uint8_t>(speed_);
        p[3] = testWrite_ ? 1 : 0;
    }
    return true;
}

bool ImsRecorder::SelectPage(Ctx& c, const uint8_t* p, uint32_t len)
{
    if ((p[0] & 0x3F) != 0x23 || !model_.speedPage)
        return false;
    if (len < 8)
        return Fail(c, Err::BadParamField);
    int s = p[2];
    if (s != 1 && s != 2 && s != 4)
        return Fail(c, Err::BadParamField);
    if (p[3] > 1)
        return Fail(c, Err::BadParamField);
    speed_ = s > model_.maxSpeed ? model_.maxSpeed : s;
    testWrite_ = p[3] != 0;
    return true;
}

bool ImsRecorder::Vendor(Ctx& c)
{
    if (SharedVendor(c, 20))
        return true;
    switch (c.cdb[0]) {
    case 0xE6: {  // write track: announces the next track
        if (!Ready(c))
            return true;
        TrackMode mode;
        uint8_t control;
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
    case 0xE7:  // load / unload
        if (c.cdb[8] & 1)
            EjectByHost(c);
        else
            LoadByHost(c);
        return true;
    case 0xEC:  // recover: end a track that stopped half way
        if (Ready(c))
            CloseTrack();
        return true;
    case 0xED: {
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
