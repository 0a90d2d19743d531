// The switch for CD-ROM auto-insert notification over the SCSI device enumeration.
#pragma once

#include "platform/win32/registry.h"

namespace welmotte {

// Walks the key: a key with subkeys passes the walk on to each of them; a leaf whose "Class" is
// exactly "CDROM" gets "AutoInsertNotification" as one binary byte (1 on, 0 off).
int SetAutoInsertUnderKey(HKEY key, int enable);

} // namespace welmotte
