/*
 * Sets the auto-insert byte of CD-ROM devices by a recursive walk of the registry. The exported
 * function opens the root key and hands it to the walk, which opens and closes each subkey itself;
 * the key passed in stays the caller's to close.
 */
#include "setupdialogs/autonotify.h"
#include "setupdialogs/welmotte.h"

#include <cstring>

namespace welmotte {

int SetAutoInsertUnderKey(HKEY key, int enable)
{
    DWORD subKeys = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr) != ERROR_SUCCESS)
        return 0;

    if (subKeys > 0) {
        for (DWORD index = 0; index < subKeys; ++index) {
            char name[129];
            // Set again on each round, because the call replaces it with the length of the name
            // found.
            DWORD nameLen = sizeof(name);
            // An entry that cannot be read or opened is skipped, and its siblings are still
            // visited.
            if (RegEnumKeyExA(key, index, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                continue;
            HKEY sub = nullptr;
            if (RegOpenKeyExA(key, name, 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS)
                continue;
            SetAutoInsertUnderKey(sub, enable);
            RegCloseKey(sub);
        }
        return 1;
    }

    char deviceClass[257] = {};
    DWORD size = 256;
    DWORD type = 0;
    if (RegQueryValueExA(key, "Class", nullptr, &type, reinterpret_cast<BYTE*>(deviceClass), &size) != ERROR_SUCCESS)
        return 0;
    // Registry text may come without its terminator. "CDROM" stored with one gives size 6; a full
    // 256 bytes puts the zero in the last element.
    deviceClass[size < 256 ? size : 256] = '\0';
    if (std::strcmp(deviceClass, "CDROM") != 0)
        return 1;
    // Just the low 16 bits count: 0x10000 means off.
    BYTE on = (enable & 0xFFFF) ? 1 : 0;
    RegSetValueExA(key, "AutoInsertNotification", 0, REG_BINARY, &on, 1);
    return 1;
}

} // namespace welmotte

extern "C" int EnableCdromAutoNotify(int, int enable, int)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Enum\\SCSI", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return 0;
    // The result is dropped, so 1 means that the root key opened, not that a device was changed.
    welmotte::SetAutoInsertUnderKey(key, enable);
    RegCloseKey(key);
    return 1;
}
