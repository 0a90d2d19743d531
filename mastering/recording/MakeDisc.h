// The disc-making engine: a layout document written to the selected recorder, track-at-once or
// disc-at-once, as a test write or for real.
//
// These are the layout document's disc-making members. They live in the recording engine, as
// functions that take the document, because the layout model's library does not link the
// recorder object.
#pragma once

#include "mastering/model/VEXMARADoc.h"

// Result codes of a run.
enum : int {
    MAKEDISC_OK = 0,
    MAKEDISC_OUT_OF_MEMORY = 100,
    MAKEDISC_TEMP_TOO_SMALL = 101,
    MAKEDISC_FILE_ERROR = 105,
    MAKEDISC_STOPPED = 110,
    MAKEDISC_FAILED = 121,
    MAKEDISC_POSTING_TIME_OUT = 124,
    MAKEDISC_TOO_SMALL = 140,
    MAKEDISC_CD_AUDIO_SOURCES = 142,
};

// Write modes and write methods as the Write Disc dialog passes them.
enum : WORD { WRITEMODE_WRITE = 3, WRITEMODE_TEST = 4 };
enum : BYTE { WRITEMETHOD_TAO = 0, WRITEMETHOD_PACKET = 1, WRITEMETHOD_DAO = 3 };

// One copy of the layout, from the Write Disc dialog's "&Write..." (write mode 3) or
// "&Simulate..." (4). Dispatches by the CD kind; kinds that cannot be written say "Not
// Implemented" and fail with 110, so that no next copy is asked for.
int MakeDisc(CVEXMARADoc* pDoc, CWnd* pParent, BYTE bTrack, WORD wWriteMode, BYTE bSpeed, DWORD dwUnused,
             BOOL bCloseSession, BOOL bFinalize, BYTE bCloseFormat, BYTE bWriteMethod, BOOL bKeepOrder);
int MakeDataDisc(CVEXMARADoc* pDoc, CWnd* pParent, BYTE bTrack, WORD wWriteMode, BYTE bSpeed, DWORD dwUnused,
                 BOOL bCloseSession, BOOL bFinalize, BYTE bCloseFormat, BYTE bWriteMethod, BOOL bKeepOrder);
int MakeDiscFromImageFile(CVEXMARADoc* pDoc, CWnd* pParent, BYTE bTrack, WORD wWriteMode, BYTE bSpeed,
                          DWORD dwUnused, BOOL bCloseSession, BOOL bFinalize, BYTE bCloseFormat, BYTE bWriteMethod);
int MakeAudioDisc(CVEXMARADoc* pDoc, CWnd* pParent, BYTE bTrack, WORD wWriteMode, BYTE bSpeed, DWORD dwUnused,
                  BOOL bCloseSession, BOOL bFinalize, BYTE bCloseFormat, BYTE bWriteMethod);

// What the disc checks before a run (the Write Disc dialog) found on the recorder's disc, kept
// in the document's disc-state members for the run: the blocks still writable, the tracks
// already recorded, and the disc's data mode as the drive reports it (the Sony drives' disc type
// code: 0x20 CD-ROM XA, 0x00 CD-ROM or CD-DA; the others' disc flags: bit 7 valid, bit 1 Mode 2
// data, bit 0 Mode 1 data).
enum { DISC_STATE_TRACKS = 0, DISC_STATE_TYPE_CODE = 1, DISC_STATE_FLAGS = 2 };
inline DWORD& DiscFreeBlocks(CVEXMARADoc* pDoc) { return pDoc->m_nDiscFreeBlocks; }
inline BYTE& DiscTrackCount(CVEXMARADoc* pDoc) { return pDoc->m_DiscState[DISC_STATE_TRACKS]; }
inline BYTE& DiscTypeCode(CVEXMARADoc* pDoc) { return pDoc->m_DiscState[DISC_STATE_TYPE_CODE]; }
inline BYTE& DiscFlags(CVEXMARADoc* pDoc) { return pDoc->m_DiscState[DISC_STATE_FLAGS]; }
