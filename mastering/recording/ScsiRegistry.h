// The Windows 95 device entries of CD-ROM class devices under HKEY_LOCAL_MACHINE "Enum\SCSI":
// the drive letter Windows gave a device and its "AutoInsertNotification" switch. On Windows NT
// the key does not exist and every call reports "not found".
#pragma once

#include "platform/win32/wintypes.h"

// The "AutoInsertNotification" byte of the first matching entry whose switch is on, else 0.
// A matching entry's drive letter is stored through pDriveLetter (which may be null).
BYTE QueryScsiCdromEntry(LPCSTR pszVendor, LPCSTR pszProduct, BYTE bAdapter, BYTE bTarget, BYTE bLun,
                         BYTE* pDriveLetter);
// Writes the switch (1 for a non-zero value) into the first matching entry: 1 when one was found.
BOOL SetScsiCdromAutoInsert(LPCSTR pszVendor, LPCSTR pszProduct, BYTE bAdapter, BYTE bTarget, BYTE bLun,
                            int nValue);
