// Inside the reader library: the senders of its commands and their try loops.
#pragma once

#include "drives/reader/lorimet.h"
#include "drives/scsi/request.h"

namespace lorimet {

// Waits of the library: 20 s for every command, 60 s for READ(10) and the CD-DA reads.
constexpr DWORD kWaitMs = 20000;
constexpr DWORD kReadWaitMs = 60000;
constexpr DWORD kRetryPauseMs = 500;

DWORD SendCommand(SRB_ExecSCSICmd* srb);

struct Dev {
    SRB_ExecSCSICmd* srb;
    BYTE ha;
    BYTE target;
    BYTE lun;
};

// Sets the request block up for a command block of cdbLen bytes that `build` writes, sends it and,
// without a completion routine, waits at most waitMs.
template <typename Build>
DWORD Exec(const Dev& d, BYTE cdbLen, void* buf, DWORD len, SRB_POSTPROC post, DWORD waitMs, Build&& build)
{
    if (!d.srb)
        return SS_INVALID_SRB;
    BYTE* data = static_cast<BYTE*>(buf);
    void* routine = reinterpret_cast<void*>(post);
    BYTE flags = SendFlags(routine, 0);
    if (cdbLen == 6)
        InitExecSrb6(d.srb, d.ha, d.target, d.lun, flags, data, len, routine);
    else if (cdbLen == 12)
        InitExecSrb12(d.srb, d.ha, d.target, d.lun, flags, data, len, routine);
    else
        InitExecSrb10(d.srb, d.ha, d.target, d.lun, flags, data, len, routine);
    build(d.srb->CDBByte);
    DWORD sent = SendCommand(d.srb);
    if (post)
        return sent;
    return WaitSrbCompletion(d.srb, waitMs);
}

// Up to n tries without a completion routine, stopping at the first status 1, with a pause after
// each failed one; with a routine, one send.
template <typename Send>
DWORD Tries(int n, DWORD pauseMs, SRB_POSTPROC post, Send&& send)
{
    if (post)
        return send();
    DWORD status = 0;
    for (int i = 0; i < n; ++i) {
        status = send();
        if (status == SS_COMP)
            break;
        if (pauseMs)
            DelayMilliseconds(pauseMs);
    }
    return status;
}

// Senders used by the exports and the disc walk (no completion routine).
DWORD ModeSensePage1(const Dev& d, BYTE answer[20], int tries);
DWORD ModeSelectBlockSize(const Dev& d, WORD blockSize);
DWORD ReadBlocks(const Dev& d, void* buf, DWORD block, WORD blocks, WORD blockSize, int tries, SRB_POSTPROC post);
DWORD ReadCdda(const Dev& d, void* buf, DWORD block, WORD blocks, WORD blockSize, BYTE subCode, BYTE driveClass,
               int tries, SRB_POSTPROC post);
DWORD ReadSubChannel(const Dev& d, void* buf, WORD len, BOOL msf, BOOL subq, BYTE format, BYTE track, int tries,
                     SRB_POSTPROC post);
DWORD ReadToc(const Dev& d, void* buf, WORD len, BOOL msf, BYTE track, BYTE format, int tries);
DWORD ReadCapacity(const Dev& d, BYTE answer[8], int tries);
DWORD ReadTrackInformation(const Dev& d, BYTE track, BYTE* answer, BYTE len, int tries);
DWORD TestUnitReady(BYTE driveClass, const Dev& d, SRB_POSTPROC post);
DWORD DriveClass(const Dev& d);
// The drive class of a standard inquiry answer of at least 44 bytes.
DWORD ClassifyInquiry(const BYTE* inquiry);

// The pump that the user interface set, or null.
QLX_MESSAGE_PUMP MessagePump();

} // namespace lorimet
