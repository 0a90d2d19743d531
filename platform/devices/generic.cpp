// Device kind "generic": a device that only identifies itself and reports ready (a disk, a
// scanner, ...), for buses that hold more than drives. Its type comes from "type".
#include "platform/devices/scsidevice.h"
#include "platform/devices/textutil.h"

namespace vx::dev {

namespace {

class GenericDevice : public ScsiDevice {
public:
    explicit GenericDevice(const DeviceConfig& c) : ScsiDevice(c, Defaults(c)) {}

    void Execute(const ScsiRequest& rq, ScsiReply& rp) override
    {
        switch (rq.cdb[0]) {
        case 0x00: // TEST UNIT READY
        case 0x16: // RESERVE(6)
        case 0x17: // RELEASE(6)
        case 0x1D: // SEND DIAGNOSTIC
            return;
        default:
            CheckCondition(rp, 0x05, 0x20, 0x00);
        }
    }

private:
    static DeviceIdentity Defaults(const DeviceConfig& c)
    {
        DeviceIdentity id;
        id.deviceType = static_cast<uint8_t>(c.Number("type", 0) & 0x1F);
        id.removable = false;
        id.vendor = "VXEMU";
        id.product = "GENERIC DEVICE";
        id.revision = "1.00";
        return id;
    }
};

const DeviceKindRegistrar kGenericKind(
    "generic", [](const DeviceConfig& c) { return std::make_unique<GenericDevice>(c); },
    {{"type", [](const std::string& v) {
          uint64_t n = 0;
          return ParseNumber(v, &n) && n <= 31 ? std::string() : "type must be a device type from 0 to 31";
      }}});

} // namespace

} // namespace vx::dev
