// Morvane: the driver of the Ricoh RO-1420C and Acer CR-1420C recorders.
// Every device export takes the caller's request block, host adapter, target and logical unit;
// results are request statuses or CDR_RESULT words (cdrtypes.h).
#pragma once

#include "drives/recorders/cdrtypes.h"

extern "C" {

CDR_EXPORT DWORD RICOH2_CDR_DLLInit(CDR_INIT_INFO* info);
CDR_EXPORT HANDLE RICOH2_CDR_GetParent(void);
CDR_EXPORT HANDLE RICOH2_CDR_SetParent(HANDLE parent);
// info must have room for DISC_INFO_SIZE bytes, since all of them are cleared first. A null
// pointer is refused before any request is sent. The free-space query comes last, so a failure
// there is returned even though the rest of info is filled.
CDR_EXPORT DWORD RICOH2_CDR_GetDiscSessionTrackInfo(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                    DISC_INFO* info);
CDR_EXPORT DWORD RICOH2_CDR_OpenTray(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun);
// Stores the opened track in the device's state, which the other track calls rely on until the
// close. The block size is not a parameter here; use TrackOpenEx to give one.
CDR_EXPORT CDR_RESULT RICOH2_CDR_TrackOpen(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                           WORD openMode, WORD dataForm, BYTE speed);
// Passes blockSize on as an explicit choice, even when it is 0. The last argument is ignored.
CDR_EXPORT CDR_RESULT RICOH2_CDR_TrackOpenEx(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                             WORD openMode, WORD dataForm, BYTE speed, WORD blockSize,
                                             DWORD unused);
CDR_EXPORT CDR_RESULT RICOH2_CDR_TrackRead(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                           void* buffer, WORD* blocks, WORD blockSize, SRB_POSTPROC post);
// Needs an open track, and track must name it; otherwise CDR_ERR_NO_TRACK comes back and nothing
// is sent. The buffer must hold blocks times blockSize bytes, for example 16 × 2048 = 32768.
CDR_EXPORT CDR_RESULT RICOH2_CDR_TrackWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                            void* buffer, WORD blocks, WORD blockSize, SRB_POSTPROC post);
// Behaves exactly like TrackWrite, because flag is ignored.
CDR_EXPORT CDR_RESULT RICOH2_CDR_TrackWriteEx(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                              void* buffer, WORD blocks, WORD blockSize, BYTE flag,
                                              SRB_POSTPROC post);
CDR_EXPORT CDR_RESULT RICOH2_CDR_TrackSeek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                           DWORD offset, SRB_POSTPROC post);
// Shares its lookup with TrackGetFreeLength; a single switch picks the written or the free length.
CDR_EXPORT CDR_RESULT RICOH2_CDR_TrackGetDataLength(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                    BYTE track, DWORD* length);
CDR_EXPORT CDR_RESULT RICOH2_CDR_TrackGetFreeLength(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                    BYTE track, DWORD* length);
CDR_EXPORT CDR_RESULT RICOH2_CDR_TrackVerify(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track);
// Closes the track held in the device's state, so no track number is passed. The last argument is
// ignored.
CDR_EXPORT CDR_RESULT RICOH2_CDR_TrackClose(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD unused);
CDR_EXPORT DWORD RICOH2_CDR_DiscSeek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block,
                                     SRB_POSTPROC post);
// Addresses the disc by block and needs no open track. blocks is only read here, to get the
// requested count.
CDR_EXPORT DWORD RICOH2_CDR_DiscRead(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block,
                                     void* buffer, WORD* blocks, WORD blockSize, SRB_POSTPROC post);
// Any nonzero testWrite turns test write on. The result can be a read-back error even though the
// drive accepted the select, when the block length it reports differs from the one sent.
CDR_EXPORT CDR_RESULT RICOH2_CDR_ModeSelectBlockSizeSpeed(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                          WORD blockSize, BYTE speed, BYTE testWrite);
CDR_EXPORT DWORD RICOH2_CDR_ReserveTrack(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD blocks,
                                         SRB_POSTPROC post);
CDR_EXPORT DWORD RICOH2_CDR_ReadDiscCapacity(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                             DWORD* lastBlock, DWORD* blockLength);
// 0xE2 byte 3 takes addressType, with bit 2 set by typeBit2; byte 7 bit 0 takes byte7Bit0.
CDR_EXPORT DWORD RICOH2_CDR_FirstWritableAddr(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                              BYTE typeBit2, BYTE addressType, BYTE byte7Bit0, DWORD* address);
CDR_EXPORT DWORD RICOH2_CDR_Fixation(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE immediate,
                                     BYTE flag, BYTE type, SRB_POSTPROC post);
CDR_EXPORT DWORD RICOH2_CDR_TestUnitReady(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* ready);
CDR_EXPORT DWORD RICOH2_CDR_StartStop(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE start,
                                      SRB_POSTPROC post);
// Any nonzero thirdParty counts as set, and deviceId is handed on with it; ReleaseUnit takes the
// same pair.
CDR_EXPORT DWORD RICOH2_CDR_ReserveUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty,
                                        BYTE deviceId, SRB_POSTPROC post);
CDR_EXPORT DWORD RICOH2_CDR_ReleaseUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty,
                                        BYTE deviceId, SRB_POSTPROC post);
// The track open and disc-at-once paths also change this lock, so a lock set here can be lifted by
// DiscAtOnceFinish.
CDR_EXPORT DWORD RICOH2_CDR_LockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post);
CDR_EXPORT DWORD RICOH2_CDR_UnlockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post);
CDR_EXPORT DWORD RICOH2_CDR_FlushCache(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post);
CDR_EXPORT DWORD RICOH2_CDR_ReadSubChannel(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer,
                                           WORD length, BYTE subQ, BYTE format, BYTE track, SRB_POSTPROC post);
CDR_EXPORT DWORD RICOH2_CDR_Diagnostic(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post);
CDR_EXPORT WORD RICOH2_CDR_GetLastFailedSRB(void* dest, WORD length);
// Answers 1 for the driver as a whole; it takes no device and sends no request. The same goes for
// SupportDummyWrite.
CDR_EXPORT DWORD RICOH2_CDR_SupportSpeedSelect(void);
CDR_EXPORT DWORD RICOH2_CDR_SupportDummyWrite(void);
CDR_EXPORT DWORD RICOH2_CDR_UpdatePMA(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post);
// Only the low byte of length counts, so one call can fetch at most 255 bytes, and a length of 256
// asks for none.
CDR_EXPORT DWORD RICOH2_CDR_ReadSession(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer,
                                        WORD length, SRB_POSTPROC post);
// DiscAtOnceStart sends its cue sheet through this call. Unlike ReadSession, it uses all 16 bits
// of length.
CDR_EXPORT DWORD RICOH2_CDR_WriteSession(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer,
                                         WORD length, BYTE flag, SRB_POSTPROC post);
// Begins a disc-at-once recording; DiscAtOnceWrite, DiscAtOnceFlushCache and DiscAtOnceFinish
// follow in that order. dataForm is ignored. post is attached to the cue sheet request alone, so
// it is not handed on if setting the write parameters fails first.
CDR_EXPORT CDR_RESULT RICOH2_CDR_DiscAtOnceStart(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                 WORD writeMode, WORD dataForm, BYTE speed, BYTE flag,
                                                 const void* cueSheet, WORD cueLength, SRB_POSTPROC post);
CDR_EXPORT DWORD RICOH2_CDR_DiscAtOnceWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer,
                                            WORD blocks, WORD blockSize, SRB_POSTPROC post);
// Call it after the last block and before DiscAtOnceFinish. It passes a wait limit of its own, so
// a caller should expect it to take longer than FlushCache.
CDR_EXPORT DWORD RICOH2_CDR_DiscAtOnceFlushCache(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                                 SRB_POSTPROC post);
// Returns 1 whatever the drive answers, so it cannot be used to tell whether the recording
// succeeded; check the results of the writes and the flush for that.
CDR_EXPORT DWORD RICOH2_CDR_DiscAtOnceFinish(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                             SRB_POSTPROC post);
}
