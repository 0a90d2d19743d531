/*
 * Keeps a list of SCSI devices in the registry, below VX_SCSI_ENUM_KEY in HKEY_LOCAL_MACHINE, with
 * one key for a device id and under it one key for an instance. Adding an entry derives the key
 * names that the caller left empty and writes the fields as values; listing walks the same two
 * levels and rebuilds entries from them. Removing works on one instance, clearing on the whole
 * tree, and both tidy up parent keys left empty. No state is held in memory, so the registry alone
 * decides what the next call sees.
 */
#include "platform/win32/scsienum.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A backslash would split the name into two key levels, so it becomes '_' like the control
// characters. The length stays the same.
std::string KeyNameSafe(const std::string& s)
{
    std::string out;
    // The bytes are read as unsigned: as a negative char, 0xE9 would count as less than 0x20 and
    // be replaced.
    for (unsigned char c : s)
        out.push_back(c == '\\' || c < 0x20 || c == 0x7F ? '_' : static_cast<char>(c));
    return out;
}

// Cuts trailing spaces only, the padding of fixed-width SCSI inquiry fields. Text made up of
// spaces comes back empty.
std::string Trimmed(const std::string& s)
{
    size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ')
        --e;
    return s.substr(0, e);
}

LONG SetString(HKEY key, const char* name, const std::string& value)
{
    // The size includes the terminating zero, which belongs to REG_SZ data.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
        static_cast<DWORD>(value.size() + 1));
}

// Asks for the size first, then for the data. On failure *out is left alone, so the caller's
// default survives.
bool QueryString(HKEY key, const char* name, std::string* out)
{
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::string buf(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS)
        return false;
    buf.resize(size);
    // The stored terminator is counted in size: "5" is read as two bytes and must end up as one
    // character.
    while (!buf.empty() && buf.back() == '\0')
        buf.pop_back();
    *out = buf;
    return true;
}

std::vector<std::string> SubKeys(HKEY key)
{
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // len goes in as the buffer size and comes out as the name length without the terminator,
        // so it has to be reset on each round.
        DWORD len = sizeof name;
        if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    return names;
}

} // namespace

// The vendor always fills eight characters, so the product starts at offset 8; the product is cut
// at 16 but not padded. "ABC " with "CD ROM X" gives "ABC_____CD_ROM_X".
std::string VxScsiEnumDeviceId(const std::string& manufacturer, const std::string& productId)
{
    std::string vendor = Trimmed(manufacturer).substr(0, 8);
    vendor.resize(8, '_');
    std::string product = Trimmed(productId).substr(0, 16);
    for (char& c : vendor)
        if (c == ' ')
            c = '_';
    for (char& c : product)
        if (c == ' ')
            c = '_';
    return KeyNameSafe(vendor + product);
}

// Adapter 0, target 3, lun 0 give "ROOT&SCSI&0&3&0". Three 11-character numbers make at most 45
// characters, well within the buffer.
std::string VxScsiEnumInstanceName(int adapter, int target, int lun)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "ROOT&SCSI&%d&%d&%d", adapter, target, lun);
    return buf;
}

// Names given in the entry win over derived ones. An instance that already exists is opened and
// its values are overwritten. Writing stops at the first error, which is returned.
LONG VxScsiEnumAddDevice(const VxScsiEnumEntry& entry)
{
    const std::string deviceId =
        KeyNameSafe(entry.deviceId.empty() ? VxScsiEnumDeviceId(entry.manufacturer, entry.productId) : entry.deviceId);
    const std::string instance = KeyNameSafe(
        entry.instance.empty() ? VxScsiEnumInstanceName(entry.adapter, entry.target, entry.lun) : entry.instance);
    if (deviceId.empty() || instance.empty())
        return ERROR_INVALID_PARAMETER;
    const std::string path = std::string(VX_SCSI_ENUM_KEY) + "\\" + deviceId + "\\" + instance;
    HKEY key;
    // Creates the missing parent keys as well. A volatile key is one the registry does not save to
    // disk.
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
        nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    const std::string target = std::to_string(entry.target), lun = std::to_string(entry.lun);
    if (rc == ERROR_SUCCESS)
        rc = SetString(key, "Class", entry.deviceClass);
    if (rc == ERROR_SUCCESS)
        rc = SetString(key, "Manufacturer", entry.manufacturer);
    if (rc == ERROR_SUCCESS)
        rc = SetString(key, "ProductId", entry.productId);
    if (rc == ERROR_SUCCESS)
        rc = SetString(key, "SCSITargetID", target);
    if (rc == ERROR_SUCCESS)
        rc = SetString(key, "SCSILUN", lun);
    if (rc == ERROR_SUCCESS && !entry.driveLetter.empty())
        rc = SetString(key, "CurrentDriveLetterAssignment", entry.driveLetter);
    // What counts is whether the field is set, so a set value of 0 is written too.
    if (rc == ERROR_SUCCESS && entry.autoInsertNotification) {
        const BYTE b = *entry.autoInsertNotification;
        rc = RegSetValueExA(key, "AutoInsertNotification", 0, REG_BINARY, &b, 1);
    }
    RegCloseKey(key);
    return rc;
}

// The names are used exactly as passed, without the replacement done when adding, so pass them as
// VxScsiEnumList returns them.
LONG VxScsiEnumRemoveDevice(const std::string& deviceId, const std::string& instance)
{
    const std::string devicePath = std::string(VX_SCSI_ENUM_KEY) + "\\" + deviceId;
    LONG rc = RegDeleteTreeA(HKEY_LOCAL_MACHINE, (devicePath + "\\" + instance).c_str());
    if (rc != ERROR_SUCCESS)
        return rc;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, devicePath.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        DWORD subKeys = 0;
        // The device key goes only when the count was really read and is zero; other instances
        // keep it alive. The outcome of this tidying is not reported, since the instance itself is
        // already gone.
        const bool empty =
            RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr) == ERROR_SUCCESS &&
            subKeys == 0;
        RegCloseKey(key);
        if (empty)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, devicePath.c_str());
    }
    return ERROR_SUCCESS;
}

// A tree that is not there counts as cleared.
LONG VxScsiEnumClear()
{
    LONG rc = RegDeleteTreeA(HKEY_LOCAL_MACHINE, VX_SCSI_ENUM_KEY);
    if (rc == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS)
        return rc;
    // "Enum" itself goes too when nothing else is under it.
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Enum", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        // Starting at 1 means that a failed query leaves "Enum" in place.
        DWORD subKeys = 1, values = 1;
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
            nullptr, nullptr);
        RegCloseKey(key);
        if (subKeys == 0 && values == 0)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Enum");
    }
    return ERROR_SUCCESS;
}

// Keys that cannot be opened are skipped, and missing values leave the entry's defaults. The
// adapter has no value of its own; it shows only in a derived instance name.
std::vector<VxScsiEnumEntry> VxScsiEnumList()
{
    std::vector<VxScsiEnumEntry> out;
    HKEY root;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, VX_SCSI_ENUM_KEY, 0, KEY_READ, &root) != ERROR_SUCCESS)
        return out;
    for (const auto& deviceId : SubKeys(root)) {
        HKEY dev;
        if (RegOpenKeyExA(root, deviceId.c_str(), 0, KEY_READ, &dev) != ERROR_SUCCESS)
            continue;
        for (const auto& instance : SubKeys(dev)) {
            HKEY inst;
            if (RegOpenKeyExA(dev, instance.c_str(), 0, KEY_READ, &inst) != ERROR_SUCCESS)
                continue;
            VxScsiEnumEntry e;
            e.deviceId = deviceId;
            e.instance = instance;
            QueryString(inst, "Class", &e.deviceClass);
            QueryString(inst, "Manufacturer", &e.manufacturer);
            QueryString(inst, "ProductId", &e.productId);
            std::string s;
            if (QueryString(inst, "SCSITargetID", &s))
                e.target = std::atoi(s.c_str());
            if (QueryString(inst, "SCSILUN", &s))
                e.lun = std::atoi(s.c_str());
            QueryString(inst, "CurrentDriveLetterAssignment", &e.driveLetter);
            BYTE b = 0;
            DWORD size = 1;
            // A longer value makes the query fail and an empty one sets size to 0, so only a value
            // of exactly one byte is taken.
            if (RegQueryValueExA(inst, "AutoInsertNotification", nullptr, nullptr, &b, &size) == ERROR_SUCCESS &&
                size == 1)
                e.autoInsertNotification = b;
            RegCloseKey(inst);
            out.push_back(std::move(e));
        }
        RegCloseKey(dev);
    }
    RegCloseKey(root);
    return out;
}
