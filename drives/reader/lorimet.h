// Lorimet: the CD-ROM reader library. Every device export takes the caller's request block, the
// host adapter, target and logical unit, then its own arguments, and often a completion routine
// last. Without a completion routine the call waits inside the library (20 s, 60 s for reads)
// and returns the ASPI status (1 = completed without error, 4 = completed with error and sense
// data in the request block, 5 = time-out); with one it returns what the manager's send returned
// and the routine runs when the request completes.
#pragma once

#include "drives/scsi/sessionentry.h"
#include "platform/aspi/wnaspi32.h"
#include "platform/win32/wintypes.h"

#ifndef LORIMET_EXPORT
#define LORIMET_EXPORT __attribute__((visibility("default")))
#endif

// Drive classes of QLX_GetCDDriveType: they pick the CD-DA read command and the disc walk.
#define CDCLASS_NO_ANSI 0       // inquiry reports no ANSI version
#define CDCLASS_OTHER 1         // unknown vendor, or the inquiry failed
#define CDCLASS_SONY 2          // also Ricoh and Acer drives that are not the known recorders
#define CDCLASS_VENDOR 3        // IMS, Philips, HP, Yamaha drives that are not the known recorders
#define CDCLASS_NEC 4
#define CDCLASS_MATSHITA 5      // also Creative
#define CDCLASS_YAMAHA_CDR 10
#define CDCLASS_SONY_CDR 11
#define CDCLASS_RICOH_CDR 12
#define CDCLASS_IMS_CDR 13

// Result of a disc walk given no record, or stopped by its progress routine.
#define QLX_WALK_ABORTED 0xFFFF0000u

// Status of QLX_TestUnitReady when the port pass-through device cannot be opened.
#define QLX_NO_PORT_DEVICE 0x82

#define READER_TRACK_AUDIO_MODE 15
#define READER_MAX_TRACKS 100
#define READER_MAX_SESSIONS 100

#pragma pack(push, 1)

struct READER_TRACK_ENTRY {
    BYTE bTrack;
    DWORD dwStart;          // start block
    DWORD dwLength;         // blocks, after gap and probe corrections
    DWORD dwFree;           // track-information walk: the drive's bytes 12-15; else 0
    BYTE bInfoHigh;         // track-information walk: high nibble of the drive's byte 10; else 0
    BYTE bControl;          // control nibble
    BYTE bDataMode;         // 15 audio; data: the sector mode (1, 2) or 0 when unread
    DWORD dwGapTaken;       // blocks taken off this track's end as the next track's pre-gap
    DWORD dwPregap;         // this track's pre-gap; for the first track its start + 150
    WORD wSectorSize;       // 2352
    BYTE bAdrControl;       // ADR/control byte of the track's table-of-contents descriptor
    BYTE bIsrcValid;
    char szIsrc[12];
};

struct READER_DISC_INFO {
    DWORD dwIdentity;       // identity sum of the disc: callers compare it to recognise a disc
    BYTE bFlags;            // 0x81 data, 0x82 Mode 2 data, 0x83 CD-I, 0x84 audio seen (ORed);
                            // the track-information walk keeps the drive's medium type here
    BYTE bKind;             // 0 audio, 1 data, 2 data with an XA marker in Mode 1, 3 Mode 2 data, 4 CD-I
    BYTE bSessions;         // full table: number of sessions; session table: first session
    BYTE bSessionEntries;
    BYTE bFirstTrack;
    BYTE bLastTrack;
    BYTE bTracks;
    BYTE bTrackEntries;
    DWORD dwDiscBlocks;     // last block + 1 from READ CAPACITY
    BYTE bSingleSession;    // 3: one session and no track end moved
    BYTE bReserved;
    BYTE bMcnValid;
    char szMcn[13];
    SESSION_ENTRY sessions[READER_MAX_SESSIONS];
    READER_TRACK_ENTRY tracks[READER_MAX_TRACKS];
};

#pragma pack(pop)

static_assert(sizeof(READER_TRACK_ENTRY) == 40, "a reader track entry is 40 bytes");
static_assert(sizeof(READER_DISC_INFO) == 4632, "the reader disc record is 4632 bytes");

// Progress of a disc walk: tracks done and total; a non-zero answer stops the walk.
typedef int (*ScanProgressProc)(int done, int total);

// Runs the waiting messages of a window (the progress dialog of a disc walk). The user interface
// sets it; without one a walk does not pump.
typedef void (*QLX_MESSAGE_PUMP)(void* hWnd);

extern "C" {

LORIMET_EXPORT DWORD QLX_Inquiry(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, BYTE length,
                                 BYTE flag, SRB_POSTPROC post);
// Class 0 goes through the SCSI port pass-through device and never through the manager.
LORIMET_EXPORT DWORD QLX_TestUnitReady(BYTE driveClass, SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                       SRB_POSTPROC post);
LORIMET_EXPORT DWORD QLX_ReserveUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty,
                                     BYTE deviceId, SRB_POSTPROC post);
LORIMET_EXPORT DWORD QLX_ReleaseUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty,
                                     BYTE deviceId, SRB_POSTPROC post);
LORIMET_EXPORT DWORD QLX_ModeSelectBlockSize(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, WORD blockSize);
LORIMET_EXPORT DWORD QLX_ModeSenseBlockSize(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, WORD* blockSize);
LORIMET_EXPORT DWORD QLX_GetDiscSessionTrackInfo(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                 READER_DISC_INFO* info, BYTE probe, ScanProgressProc progress,
                                                 void* hDialog);
LORIMET_EXPORT DWORD QLX_Seek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block, SRB_POSTPROC post);
LORIMET_EXPORT DWORD QLX_Read(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, DWORD block,
                              WORD blocks, WORD blockSize, SRB_POSTPROC post);
LORIMET_EXPORT DWORD QLX_ReadCDDA(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, DWORD block,
                                  WORD blocks, WORD blockSize, BYTE subCode, SRB_POSTPROC post, BYTE driveClass);
LORIMET_EXPORT DWORD QLX_Eject(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post);
LORIMET_EXPORT DWORD QLX_CloseTray(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post);
LORIMET_EXPORT DWORD QLX_PlayAudio10(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block, WORD blocks,
                                     SRB_POSTPROC post);
LORIMET_EXPORT DWORD QLX_PauseResume(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE resume,
                                     SRB_POSTPROC post);
LORIMET_EXPORT DWORD QLX_StopAudio(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post);
LORIMET_EXPORT DWORD QLX_ReadSubChannel(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer,
                                        WORD length, BYTE msf, BYTE subQ, BYTE format, BYTE track,
                                        SRB_POSTPROC post);
LORIMET_EXPORT DWORD QLX_LockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post);
LORIMET_EXPORT DWORD QLX_UnlockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post);
// The drive class (CDCLASS_*). The last argument is not used.
LORIMET_EXPORT DWORD QLX_GetCDDriveType(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD unused);

// The message pump a disc walk runs before each track when it has a progress routine.
LORIMET_EXPORT void QLX_SetMessagePump(QLX_MESSAGE_PUMP pump);

}
