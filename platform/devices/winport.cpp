/*
 * Gives programs two views of the emulated bus while the platform acts as Windows 95. Opening
 * SCSIPORT.PDR yields a ScsiPortFile, whose IoControl checks the caller's block, refreshes the
 * process bus, runs the command there and writes the SCSI status back into a block.
 * SyncScsiEnumEntries works from a given bus instead: it copies what it needs under the bus lock,
 * settles drive letters, then adds and removes device entries. It keeps the keys of its last pass
 * in static state, so a lock of its own serialises the calls.
 */
#include "platform/devices/winport.h"
#include "platform/devices/bus.h"
#include "platform/devices/textutil.h"
#include "platform/win32/files.h"
#include "platform/win32/scsienum.h"
#include "platform/win32/version.h"

#include <cstring>
#include <mutex>
#include <set>

namespace vx::dev {

namespace {

// Results a device control call gives that the basic types do not name.
constexpr DWORD kErrorInvalidFunction = 1;
constexpr DWORD kErrorNotReady = 21;
constexpr DWORD kErrorDevNotExist = 55;
constexpr DWORD kErrorSemTimeout = 121;
constexpr DWORD kErrorIoDevice = 1117;

class ScsiPortFile : public VxDeviceFile {
public:
    BOOL IoControl(DWORD code, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer, DWORD outSize, LPDWORD bytesReturned,
                   DWORD* error) override
    {
        if (bytesReturned)
            *bytesReturned = 0;
        if (code != kIoctlScsiPassThrough) {
            *error = kErrorInvalidFunction;
            return FALSE;
        }
        auto* in = static_cast<uint8_t*>(inBuffer);
        // The length field is read as little-endian bytes and must agree with inSize; 44 is the
        // CDB's offset 28 plus its fixed 16 bytes. Byte 6 is held to 1-16 because it is passed on
        // as the length of the 16-byte cdb array. The output buffer may be left out, but one that
        // is given must hold a whole block.
        if (!in || inSize != 44 || (in[0] | (in[1] << 8)) != 44 || in[6] < 1 || in[6] > 16 ||
            (outBuffer && outSize < 44)) {
            *error = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        uint32_t dataLength = in[12] | (in[13] << 8) | (in[14] << 16) | (uint32_t(in[15]) << 24);
        if (dataLength != 0) {
            // The block carries no room for data: only commands without data go this way.
            *error = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        uint8_t cdb[16];
        std::memcpy(cdb, in + 28, 16);
        if (!RefreshProcessBus(nullptr)) {
            *error = kErrorNotReady;
            return FALSE;
        }
        ScsiReply rp;
        if (!ProcessBus().Command(in[3], in[4], in[5], cdb, in[6], nullptr, 0, DataDir::None, &rp, "scsiport")) {
            *error = kErrorDevNotExist;
            return FALSE;
        }
        // A nonzero host status fails the call even though Command returned true. The device's own
        // SCSI status does not: it goes back in byte 2 for the caller to judge.
        if (rp.hostStatus) {
            *error = rp.hostStatus == 0x09 ? kErrorSemTimeout : kErrorIoDevice;
            return FALSE;
        }
        uint8_t* out = outBuffer ? static_cast<uint8_t*>(outBuffer) : in;
        // A separate output block starts as a copy of the input, so it differs from it only in
        // byte 2. Equal pointers are skipped because memcpy must not be given overlapping ranges.
        if (outBuffer && outBuffer != inBuffer)
            std::memcpy(out, in, 44);
        out[2] = rp.status;
        if (bytesReturned)
            *bytesReturned = outBuffer ? 44 : 0;
        return TRUE;
    }
};

const bool kRegistered = [] {
    VxRegisterDeviceNamespace("SCSIPORT.PDR", [](DWORD, DWORD, DWORD, DWORD* error) -> std::unique_ptr<VxDeviceFile> {
        // The version is asked at each open, not at registration, which runs during static
        // initialisation.
        if (!VxIsWindows95()) {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        return std::make_unique<ScsiPortFile>();
    });
    return true;
}();

std::string TrimRight(const std::string& s)
{
    size_t e = s.size();
    while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\0'))
        --e;
    return s.substr(0, e);
}

} // namespace

void SyncScsiEnumEntries(const Bus& bus)
{
    if (!VxIsWindows95())
        return;
    static std::mutex lock;
    static std::set<std::pair<std::string, std::string>> made; // the entries this process keeps
    std::lock_guard<std::mutex> l(lock);

    struct Want {
        VxScsiEnumEntry entry;
        std::string letter;
        bool cdrom;
    };
    std::vector<Want> wants;
    std::set<char> taken;
    {
        // The bus lock covers only this copying; the entries are written after its release, from
        // wants alone.
        std::lock_guard<std::recursive_mutex> bl(bus.Mutex());
        for (size_t a = 0; a < bus.AdapterCount(); ++a) {
            for (const auto& [t, cfg] : bus.Adapter(a)->targets) {
                auto dev = bus.Device(static_cast<uint8_t>(a), t);
                if (!dev)
                    continue;
                const DeviceIdentity& id = dev->Identity();
                Want w;
                w.cdrom = id.deviceType == 4 || id.deviceType == 5;
                w.entry.deviceClass = w.cdrom ? "CDROM" : id.deviceType == 0 ? "DiskDrive" : "Other";
                w.entry.manufacturer = TrimRight(id.vendor.substr(0, 8));
                w.entry.productId = TrimRight(id.product.substr(0, 16));
                w.entry.adapter = static_cast<int>(a);
                w.entry.target = t;
                w.entry.lun = 0;
                std::string letter = cfg.Value("drive-letter");
                // "e" becomes "E", while "E:" or an empty value counts as no letter. Letters given
                // to disks are reserved too.
                if (letter.size() == 1 && std::isalpha(static_cast<unsigned char>(letter[0]))) {
                    w.letter = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0]))));
                    taken.insert(w.letter[0]);
                }
                w.entry.autoInsertNotification = static_cast<BYTE>(cfg.Number("auto-insert", 1) ? 1 : 0);
                wants.push_back(std::move(w));
            }
        }
    }
    // Free letters are dealt out only after all the given ones are known. With D given to the last
    // device, two CD-ROMs without a letter get E and F. Past Z the letter stays empty.
    char next = 'D';
    for (auto& w : wants) {
        if (!w.cdrom || !w.letter.empty())
            continue;
        while (next <= 'Z' && taken.count(next))
            ++next;
        if (next <= 'Z') {
            w.letter = std::string(1, next);
            taken.insert(next++);
        }
    }
    std::set<std::pair<std::string, std::string>> existing;
    for (const auto& e : VxScsiEnumList())
        existing.insert({e.deviceId, e.instance});
    std::set<std::pair<std::string, std::string>> now;
    for (auto& w : wants) {
        w.entry.driveLetter = w.letter;
        std::string id = VxScsiEnumDeviceId(w.entry.manufacturer, w.entry.productId);
        std::string inst = VxScsiEnumInstanceName(w.entry.adapter, w.entry.target, w.entry.lun);
        auto key = std::make_pair(id, inst);
        now.insert(key);
        bool had = false;
        for (const auto& e : existing)
            had = had || (Lower(e.first) == Lower(id) && Lower(e.second) == Lower(inst));
        if (had)
            w.entry.autoInsertNotification.reset();
        VxScsiEnumAddDevice(w.entry);
    }
    // Devices that left the bus take their entries with them.
    for (const auto& key : made)
        if (!now.count(key))
            VxScsiEnumRemoveDevice(key.first, key.second);
    // The set also holds entries that existed before this process added them, so those go too once
    // their device leaves.
    made = now;
}

} // namespace vx::dev
