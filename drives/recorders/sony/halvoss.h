// Halvoss: the driver of the Sony CDU920S and CDU924S recorders.
// Every device export takes the caller's request block, host adapter, target and logical unit;
// results are request statuses or CDR_RESULT words (cdrtypes.h). The caller's DISC_INFO buffer
// is filled in the Sony layout (SONY_DISC_INFO).
#pragma once

#include "drives/recorders/cdrtypes.h"

extern "C" {

CDR_EXPORT DWORD SONY_CDR_DLLInit(CDR_INIT_INFO* info);
CDR_EXPORT HANDLE SONY_CDR_GetParent(void);
CDR_EXPORT HANDLE SONY_CDR_SetParent(HANDLE parent);
// Gives the buffer size without sending a command; the CDU920S/924S answer is 0x100000 bytes.
CDR_EXPORT DWORD SONY_CDR_GetCacheSize(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* size);
CDR_EXPORT DWORD SONY_CDR_GetDiscSessionTrackInfo(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                  DISC_INFO* info);
// Sends START STOP UNIT with the immediate and load/eject bits set and the start bit clear, so the
// drive may report completion before the tray has finished moving.
CDR_EXPORT DWORD SONY_CDR_OpenTray(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun);
// Reserves and locks the unit, then writes the mode pages that describe the track. A writeMethod
// of 0 is plain writing and 1 is packet writing, which can't be combined with a simulation
// (openMode 4): that gives 0x30001. A successful open must be paired with SONY_CDR_TrackClose,
// which unlocks and releases the unit.
CDR_EXPORT CDR_RESULT SONY_CDR_TrackOpen(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                         WORD openMode, WORD dataForm, BYTE speed, BYTE discFormat,
                                         BYTE writeMethod);
CDR_EXPORT CDR_RESULT SONY_CDR_TrackOpenEx(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                           WORD openMode, WORD dataForm, BYTE speed, BYTE discFormat,
                                           BYTE writeMethod, WORD blockSize, DWORD unused);
CDR_EXPORT CDR_RESULT SONY_CDR_TrackRead(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                         void* buffer, WORD* blocks, WORD blockSize, SRB_POSTPROC post);
// The track and block size must be those of the open: another track gives 0x40001 and another
// block size 0x30001, in both cases with no command sent. A transfer too big for the command's
// 21-bit byte count is split. In packet writing, blocks that don't fill a packet of 16 are held
// back until the close.
CDR_EXPORT CDR_RESULT SONY_CDR_TrackWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                          void* buffer, WORD blocks, WORD blockSize, SRB_POSTPROC post);
CDR_EXPORT CDR_RESULT SONY_CDR_TrackSeek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                         DWORD offset, SRB_POSTPROC post);
CDR_EXPORT CDR_RESULT SONY_CDR_TrackGetDataLength(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                  BYTE track, DWORD* length);
CDR_EXPORT CDR_RESULT SONY_CDR_TrackGetFreeLength(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                  BYTE track, DWORD* length);
// In packet writing the held blocks are padded with zeros to a full packet and written before the
// track is closed. Then come the speed page, the unlock and the release, in that order.
CDR_EXPORT CDR_RESULT SONY_CDR_TrackClose(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track);
CDR_EXPORT DWORD SONY_CDR_DiscSeek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block,
                                   SRB_POSTPROC post);
CDR_EXPORT DWORD SONY_CDR_DiscRead(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block,
                                   void* buffer, WORD* blocks, WORD blockSize, SRB_POSTPROC post);
// Reads the speed page back after writing it. The page takes a code and not the speed itself:
// speed 2 goes out as code 1.
CDR_EXPORT CDR_RESULT SONY_CDR_ModeSelectBlockSizeSpeed(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                        WORD blockSize, BYTE speed);
// Senses page 20h, selects it and senses it again.
CDR_EXPORT CDR_RESULT SONY_CDR_ModeSelectDummyWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                    WORD blockSize, BYTE testWrite);
CDR_EXPORT DWORD SONY_CDR_ReserveTrack(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD blocks,
                                       SRB_POSTPROC post);
CDR_EXPORT DWORD SONY_CDR_ReadDiscCapacity(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                           DWORD* lastBlock, DWORD* blockLength);
// A flag of 0 takes the address from the track page; 1 takes it from the table of contents, as for
// a disc that already has a closed session.
CDR_EXPORT CDR_RESULT SONY_CDR_FirstWritableAddr(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                 BYTE track, DWORD unused1, DWORD unused2, BYTE flag,
                                                 DWORD* address);
// The flag goes into byte 8 of the command block.
CDR_EXPORT DWORD SONY_CDR_Fixation(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD unused, BYTE flag,
                                   SRB_POSTPROC post);
CDR_EXPORT DWORD SONY_CDR_TestUnitReady(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* ready);
CDR_EXPORT DWORD SONY_CDR_StartStop(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE start,
                                    SRB_POSTPROC post);
// For a third party the device id is shifted in beside the flag in byte 1: id 3 gives 0x10 | 3 <<
// 1 = 0x16.
CDR_EXPORT DWORD SONY_CDR_ReserveUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty,
                                      BYTE deviceId, SRB_POSTPROC post);
CDR_EXPORT DWORD SONY_CDR_ReleaseUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty,
                                      BYTE deviceId, SRB_POSTPROC post);
CDR_EXPORT DWORD SONY_CDR_LockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post);
CDR_EXPORT DWORD SONY_CDR_UnlockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post);
CDR_EXPORT DWORD SONY_CDR_RecoverTrack(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE value,
                                       SRB_POSTPROC post);
CDR_EXPORT DWORD SONY_CDR_FlushCache(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                     SRB_POSTPROC post);
CDR_EXPORT DWORD SONY_CDR_ReadSubChannel(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer,
                                         WORD length, BYTE subQ, BYTE format, BYTE track, SRB_POSTPROC post);
CDR_EXPORT DWORD SONY_CDR_Diagnostic(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* list,
                                     WORD length, BYTE selfTest, SRB_POSTPROC post);
CDR_EXPORT WORD SONY_CDR_GetLastFailedSRB(void* dest, WORD length);
CDR_EXPORT DWORD SONY_CDR_ReadBuffCap(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* size,
                                      DWORD* freeBytes);
// Takes the place of SONY_CDR_TrackOpen for disc-at-once: it reserves, locks and sets the pages,
// then sends the cue sheet unchanged as its last command.
CDR_EXPORT CDR_RESULT SONY_CDR_DiscAtOnceStart(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                               WORD writeMode, WORD dataForm, BYTE speed, BYTE discFormat,
                                               const void* cueSheet, WORD cueLength, BYTE page20Value,
                                               SRB_POSTPROC post);
CDR_EXPORT DWORD SONY_CDR_DiscAtOnceWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer,
                                          WORD blocks, WORD blockSize, SRB_POSTPROC post);
// Writes the speed page, unlocks and releases; it sends no close-track command.
CDR_EXPORT DWORD SONY_CDR_DiscAtOnceFinish(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                           SRB_POSTPROC post);
// Sends E2h alone; unlocking and releasing are the work of SONY_CDR_DiscAtOnceFinish.
CDR_EXPORT DWORD SONY_CDR_DiscAtOnceDiscontinue(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                SRB_POSTPROC post);
}
