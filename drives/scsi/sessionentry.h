// One session of a disc/session/track information record, shared by the reader library's and
// the recorder drivers' records.
#pragma once

#include "platform/win32/wintypes.h"

#pragma pack(push, 1)
struct SESSION_ENTRY {
    BYTE bSession;      // the session byte of the drive's session descriptor
    BYTE bFirstTrack;   // first track of the session
    DWORD dwStart;      // start block
};
#pragma pack(pop)

static_assert(sizeof(SESSION_ENTRY) == 6, "a session entry is 6 bytes");
