// The request layer that every device library carries: it fills the caller's request block for a
// 6-, 10- or 12-byte command, builds the standard command blocks into it, and waits for the
// manager's completion. Each library links its own copy (hidden symbols), so nothing here is
// shared between libraries and the layer keeps no state of its own.
//
// A typical synchronous sender:
//     InitExecSrb10(srb, ha, target, lun, SendFlags(post, SRB_DIR_IN), buf, len, post);
//     BuildCdbReadCapacity(srb->CDBByte, lun);
//     DWORD st = SCSIMgr_SendASPI32Command(srb);
//     if (post) return st;
//     return WaitSrbCompletion(srb, 20000);
#pragma once

#include "platform/aspi/wnaspi32.h"
#include "platform/win32/wintypes.h"

// Status made by a library wait: no completion within the wait's limit, or the adapter reported
// a time-out while the request was still pending.
#define SS_TIMEOUT 0x05

// The sense length every request block carries.
#define REQUEST_SENSE_LEN 14

// How long a timed-out request is given to take its abort before the wait gives up on it.
#define ABORT_WAIT_MS 10000

// Clear the whole request block and set it up for an execute-command request with a command
// block of 6, 10 or 12 bytes. `post` is the completion routine (null for none); `flags` are
// stored as given (see SendFlags).
void InitExecSrb6(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE flags, BYTE* buf, DWORD len,
                  void* post);
void InitExecSrb10(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE flags, BYTE* buf, DWORD len,
                   void* post);
void InitExecSrb12(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE flags, BYTE* buf, DWORD len,
                   void* post);

// Posting when a completion routine is given, plus the sender's direction bit (0, SRB_DIR_IN or
// SRB_DIR_OUT).
inline BYTE SendFlags(const void* post, BYTE direction)
{
    return static_cast<BYTE>((post ? SRB_POSTING : 0) | direction);
}

// A block transfer's length: count and block size are each cut to 16 bits, the product is not.
inline DWORD BlockTransferLength(DWORD blocks, DWORD blockSize)
{
    return static_cast<DWORD>(static_cast<WORD>(blocks)) * static_cast<DWORD>(static_cast<WORD>(blockSize));
}

// Command block builders. Each clears its 6, 10 or 12 bytes, writes the operation code, ORs the
// logical unit into bits 5-7 of byte 1 (not PAUSE/RESUME) and stores the parameters big-endian.
// The `byteN` arguments are the few bits that differ between the libraries; they are ORed in.
void BuildCdbTestUnitReady(BYTE* cdb, BYTE lun);
void BuildCdbInquiry(BYTE* cdb, BYTE lun, BYTE allocLen, BOOL flag);
void BuildCdbModeSelect6(BYTE* cdb, BYTE lun, BOOL pf, BYTE paramLen);
void BuildCdbReserve6(BYTE* cdb, BYTE lun, BOOL thirdParty, BYTE deviceId);
void BuildCdbRelease6(BYTE* cdb, BYTE lun, BOOL thirdParty, BYTE deviceId);
void BuildCdbModeSense6(BYTE* cdb, BYTE lun, BYTE pageControl, BYTE pageCode, BYTE allocLen);
void BuildCdbStartStopUnit(BYTE* cdb, BYTE lun, BOOL immed, BOOL start, BOOL loej);
void BuildCdbSendDiagnostic(BYTE* cdb, BYTE lun, BOOL selfTest, WORD paramLen);
void BuildCdbPreventAllow(BYTE* cdb, BYTE lun, BOOL prevent);
void BuildCdbReadCapacity(BYTE* cdb, BYTE lun, BYTE byte8 = 0);
void BuildCdbRead10(BYTE* cdb, BYTE lun, DWORD lba, WORD blocks, BYTE byte1 = 0, BYTE byte9 = 0);
void BuildCdbWrite10(BYTE* cdb, BYTE lun, DWORD lba, WORD blocks, BYTE byte9 = 0);
void BuildCdbSeek10(BYTE* cdb, BYTE lun, DWORD lba);
void BuildCdbVerify10(BYTE* cdb, BYTE lun, DWORD lba, WORD blocks, BYTE byte1 = 0);
void BuildCdbSynchronizeCache(BYTE* cdb, BYTE lun, DWORD lba = 0, WORD blocks = 0);
void BuildCdbReadSubChannel(BYTE* cdb, BYTE lun, BOOL msf, BOOL subq, BYTE format, BYTE track, WORD allocLen);
// format 0 track descriptors, 1 session information, 2 full table of contents (byte 9 bits 6-7).
void BuildCdbReadToc(BYTE* cdb, BYTE lun, BOOL msf, BYTE track, WORD allocLen, BYTE format, BYTE byte9 = 0);
void BuildCdbPlayAudio10(BYTE* cdb, BYTE lun, DWORD lba, WORD blocks);
void BuildCdbPauseResume(BYTE* cdb, BOOL resume);

// Bounded wait for a request sent without posting: the status when it completes, else
// SS_TIMEOUT after more than `ms` milliseconds or when the adapter reports a time-out host status
// (checkHostStatus). A request that times out is aborted, and its final status awaited (bounded
// by ABORT_WAIT_MS), before the call returns: the block and its buffer may then be used again.
DWORD WaitSrbCompletion(SRB_ExecSCSICmd* srb, DWORD ms, bool checkHostStatus = true);

// Sends SC_ABORT_SRB for a pending request and waits, at most boundMs, for its final status.
// True when the request has a final status.
bool AbortSrbAndWait(SRB_ExecSCSICmd* srb, DWORD boundMs = ABORT_WAIT_MS);

// Busy pause on the tick counter; a counter that wraps restarts the measurement.
void DelayMilliseconds(DWORD ms);

// High nibble x 10 + low nibble.
inline BYTE BcdToBinary(BYTE b)
{
    return static_cast<BYTE>((b >> 4) * 10 + (b & 0x0F));
}

// Sense fields of a finished request block.
inline BYTE SrbSenseKey(const SRB_ExecSCSICmd* srb) { return srb->SenseArea[2] & 0x0F; }
inline BYTE SrbSenseAsc(const SRB_ExecSCSICmd* srb) { return srb->SenseArea[12]; }
inline BYTE SrbSenseAscq(const SRB_ExecSCSICmd* srb) { return srb->SenseArea[13]; }

// Big-endian fields of command blocks and answers.
inline DWORD GetBigEndian32(const BYTE* p)
{
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) | (static_cast<DWORD>(p[2]) << 8) | p[3];
}
inline WORD GetBigEndian16(const BYTE* p)
{
    return static_cast<WORD>((p[0] << 8) | p[1]);
}
inline void SetBigEndian32(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}
inline void SetBigEndian16(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}
