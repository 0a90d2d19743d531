// What the recording engine reads from a disc record before it writes: the disc's sessions,
// tracks and free blocks, whether it takes another session, whether a layout fits, and where the
// next session starts. The disc-making run reads what the checks leave in the document.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "mastering/recording/MakeDisc.h"
#include "mastering/recording/Recorder.h"

// The disc record as the checks see it, by its layout tag.
struct DISC_FACTS {
    BYTE first;       // sessions on the disc (generic: the first session number)
    BYTE tracks;      // tracks recorded
    DWORD free;       // blocks still writable after the last track
    BOOL recordable;  // the disc takes another track
    BYTE stateByte;   // generic: the disc flags (byte 0); Sony: the disc type code (byte 1)
};
DISC_FACTS ReadDiscFacts(const DISC_INFO& info);

// Blocks a layout may use of the free ones: packet recording (method 1) loses 7 blocks of every
// 16 and 7 more; never below 0.
DWORD UsableBlocks(DWORD dwFree, BYTE bMethod);
// 200 blocks are kept back for the lead-out and the links.
BOOL DiscHasRoomFor(DWORD dwFree, BYTE bMethod, DWORD dwLayoutBlocks);

// The disc state the checks leave in the document for the run (MakeDisc.h reads it): the free
// blocks, and the tracks, the Sony disc type code and the generic disc flags in its four
// disc-state bytes.
inline DWORD DiscFreeBlocks(const CVEXMARADoc& doc) { return doc.m_nDiscFreeBlocks; }
inline BYTE DiscTracks(const CVEXMARADoc& doc) { return doc.m_DiscState[DISC_STATE_TRACKS]; }
void StoreDiscFacts(CVEXMARADoc& doc, const DISC_FACTS& facts, BYTE bLayoutTag);

// Where the next session of the selected recorder's disc starts. A blank disc starts at 0 when
// the drive cannot say; on a disc that already holds a session a failed query (or an address the
// drive does not know) says so and returns FALSE, since laying the session out from block 0
// would write its directories over the earlier session's.
BOOL GetNextSessionStart(CRecorder& recorder, BOOL bDiscHasSession, DWORD* pdwStart);
