// Thendrel: reaches the 16-bit reader library through a flat thunk, on Windows 95 only. Each
// export forwards one call, its arguments narrowed, to a numbered function of the 16-bit library
// and returns that function's result (0 = success). The drive argument is the character code of
// the drive's letter.
#pragma once

#include "drives/reader/lorimet.h"
#include "platform/thunk/thunk.h"
#include "platform/win32/wintypes.h"

#ifndef THENDREL_EXPORT
#define THENDREL_EXPORT __attribute__((visibility("default")))
#endif

// Function numbers of the 16-bit library.
#define UMBRAST_EJECT 0
#define UMBRAST_RESUME 1
#define UMBRAST_STOP 2
#define UMBRAST_PLAY 3
#define UMBRAST_SEEK 4
#define UMBRAST_READ_LONG 5
#define UMBRAST_DISC_INFO 6
#define UMBRAST_READ_SECTORS 7
#define UMBRAST_FUNCTIONS 8

extern "C" {

THENDREL_EXPORT extern THUNKDATA32 thk_ThunkData32;

// The library entry point: binds the thunk when the process attaches; FALSE when that fails.
THENDREL_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

THENDREL_EXPORT DWORD GANTREL_Eject(WORD drive);
THENDREL_EXPORT DWORD GANTREL_GetDiscSessionTrackInfo(WORD drive, READER_DISC_INFO* info);
THENDREL_EXPORT DWORD GANTREL_Play(WORD drive, DWORD startBlock, DWORD blocks);
THENDREL_EXPORT DWORD GANTREL_ReadLong(WORD drive, void* buffer, DWORD block, WORD blocks, BOOL audio);
THENDREL_EXPORT DWORD GANTREL_Resume(WORD drive);
THENDREL_EXPORT DWORD GANTREL_Seek(WORD drive, DWORD block);
THENDREL_EXPORT DWORD GANTREL_Stop(WORD drive);
THENDREL_EXPORT WORD ReadSectorsFromCD(WORD drive, DWORD block, WORD count, void* buffer);

}
