// What the emulated bus shows of itself to the Windows 95 side of the platform: the SCSI port
// pass-through device "\\.\SCSIPORT.PDR" (DeviceIoControl 0x4D004 with a 44-byte pass-through
// block of a command without data) and the "Enum\SCSI" device entries. Both are live only while
// VEXMARA_WINDOWS=95.
//
// The pass-through block: length (WORD, 44) @0, SCSI status @2 (written back, into the output
// block when one is given, else into the input block), path (adapter) @3, target @4, LUN @5,
// CDB length @6 (1-16), sense length @7, data direction @8, data length (DWORD, 0) @12,
// time-out @16, data buffer @20, sense offset @24, CDB @28. DeviceIoControl succeeds when a
// device took the command, whatever its status; it fails when no device is at the address or
// the block is not such a block.
//
// Device entries: one per device of type 4 or 5 (class "CDROM") and per other device (class
// "DiskDrive" for type 0, else "Other"), named as Windows 95 names them, with "Manufacturer",
// "ProductId" (INQUIRY strings without their trailing blanks), "SCSITargetID", "SCSILUN",
// "CurrentDriveLetterAssignment" (a CD-ROM's "drive-letter" from the bus description, else the
// next free letter from D) and "AutoInsertNotification" (1, or "auto-insert" of the
// description, written only when the entry is made, so that a program's change stays).
#pragma once

namespace vx::dev {

class Bus;

constexpr unsigned long kIoctlScsiPassThrough = 0x4D004;

// Brings the entries in line with the bus (under VEXMARA_WINDOWS=95 only).
void SyncScsiEnumEntries(const Bus& bus);

} // namespace vx::dev
