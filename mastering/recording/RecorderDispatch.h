// The per-family dispatch of recorder commands: one function per driver operation. Each picks
// the driver library by the record's driver type and calls its export with the record's adapter,
// target and logical unit and the operation's arguments, reshaped where the families differ.
// A driver type without a library for the operation gives 1 without sending anything.
// The functions without a request block argument use the record's own block, because their
// command may complete after the call returns.
#pragma once

#include "mastering/recording/Recorder.h"

DWORD CDR_DLLInit(CDR_INIT_INFO* pInfo, const RECORDER_INFO* pSelected, int nSelected);
DWORD CDR_GetDiscSessionTrackInfo(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, DISC_INFO* pInfo);
DWORD CDR_OpenTray(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec);
DWORD CDR_CloseTray(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec);
DWORD CDR_TrackOpen(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, BYTE track, WORD openMode, WORD dataForm, BYTE speed,
                    BYTE discFormat, BYTE writeMethod);
DWORD CDR_TrackRead(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, BYTE track, void* buffer, WORD* blocks,
                    WORD blockSize, SRB_POSTPROC post);
DWORD CDR_TrackWrite(RECORDER_INFO* rec, BYTE track, void* buffer, WORD blocks, WORD blockSize, SRB_POSTPROC post);
DWORD CDR_TrackSeek(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, BYTE track, DWORD offset, SRB_POSTPROC post);
DWORD CDR_TrackClose(RECORDER_INFO* rec, DWORD value);
DWORD CDR_DiscRead(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, DWORD block, void* buffer, WORD* blocks,
                   WORD blockSize, SRB_POSTPROC post);
DWORD CDR_ModeSelectBlockSizeSpeed(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, WORD blockSize, BYTE speed,
                                   BYTE testWrite);
// A recorder without a driver library cannot tell its next writable address: the address is
// set to 0 and the call fails with SS_INVALID_CMD after saying so, so that no caller lays a
// session out from an address nobody read.
DWORD CDR_FirstWritableAddr(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, BYTE track, DWORD a, BYTE b, DWORD c,
                            DWORD* address);
DWORD CDR_Fixation(RECORDER_INFO* rec, BYTE immediate, BYTE flag, BYTE type, SRB_POSTPROC post);
DWORD CDR_TestUnitReady(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, DWORD* ready);
DWORD CDR_UnlockUnit(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, SRB_POSTPROC post);
DWORD CDR_RecoverTrack(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, BYTE value, SRB_POSTPROC post);
DWORD CDR_DiscAtOnceStart(RECORDER_INFO* rec, WORD writeMode, WORD dataForm, BYTE speed, BYTE discFormat,
                          const void* cueSheet, DWORD cueLength, BYTE sonyFlag, SRB_POSTPROC post);
DWORD CDR_DiscAtOnceWrite(RECORDER_INFO* rec, void* buffer, WORD blocks, WORD blockSize, SRB_POSTPROC post);
DWORD CDR_DiscAtOnceFinish(RECORDER_INFO* rec, SRB_POSTPROC post);
DWORD CDR_DiscAtOnceDiscontinue(RECORDER_INFO* rec, SRB_POSTPROC post);
