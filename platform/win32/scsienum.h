// The Windows 95 SCSI device entries in the registry: one key per device instance under
// HKEY_LOCAL_MACHINE "Enum\SCSI\<device id>\<instance>", with the values that the system reads
// ("Class", "Manufacturer", "ProductId", "SCSITargetID", "SCSILUN",
// "CurrentDriveLetterAssignment", "AutoInsertNotification"). Windows 95 builds this branch at
// every start, so the keys made here are volatile: a reboot drops them. The emulated bus and the
// tests fill it; the system's own code reads it through the registry calls.
#pragma once

#include "platform/win32/registry.h"
#include "platform/win32/wintypes.h"

#include <optional>
#include <string>
#include <vector>

#define VX_SCSI_ENUM_KEY "Enum\\SCSI"

struct VxScsiEnumEntry {
    std::string deviceId;     // empty: made from manufacturer and product
    std::string instance;     // empty: made from adapter, target and LUN
    std::string deviceClass;  // "CDROM", "DiskDrive", ...
    std::string manufacturer; // the inquiry vendor id
    std::string productId;    // the inquiry product id
    int adapter = 0;          // only for the default instance name
    int target = 0;
    int lun = 0;
    std::string driveLetter;                    // "E"; empty: no such value
    std::optional<BYTE> autoInsertNotification; // absent: no such value
};

// The device id Windows 95 would give the device: vendor padded to 8 with '_', then the product
// with blanks as '_', characters a key name cannot hold replaced.
std::string VxScsiEnumDeviceId(const std::string& manufacturer, const std::string& productId);
// "ROOT&SCSI&<adapter>&<target>&<lun>".
std::string VxScsiEnumInstanceName(int adapter, int target, int lun);

// Creates or updates the entry's key and writes its values. Values of an existing key that the
// entry does not give are left as they are. Returns the registry result.
LONG VxScsiEnumAddDevice(const VxScsiEnumEntry& entry);
// Removes one instance key; its device id key goes too when it has no instance left.
LONG VxScsiEnumRemoveDevice(const std::string& deviceId, const std::string& instance);
// Removes the whole "Enum\SCSI" branch (as on Windows NT, which has none).
LONG VxScsiEnumClear();
// Every instance key found below "Enum\SCSI", with the values that could be read.
std::vector<VxScsiEnumEntry> VxScsiEnumList();
