// The command layer of a recorder driver: each standard and vendor command block the drivers
// send, on the caller's request block, synchronously or posted. Compiled into each driver
// library, so every library keeps its own copy and its own last-failed record.
#pragma once

#include "drives/recorders/cdrtypes.h"
#include "drives/scsi/request.h"

#include <cstddef>

namespace cdr {

typedef void (*Post)(void*);

struct Dev {
    SRB_ExecSCSICmd* srb;
    BYTE ha;
    BYTE target;
    BYTE lun;
};

inline Dev MakeDev(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun)
{
    return Dev{srb, ha, target, lun};
}

// DLLInit: keeps the caller's parent-window record; the manager's support information unchanged.
DWORD InitDriver(const CDR_INIT_INFO* info);
HANDLE ParentWindow();
// Stores a new parent window and gives back the one it replaces.
HANDLE ReplaceParentWindow(HANDLE parent);

// A request block of the driver's own, for clean-up commands that must leave the caller's block
// holding the command that failed.
struct OwnDev {
    SRB_ExecSCSICmd block{};
    Dev dev;
    explicit OwnDev(const Dev& d) : dev{&block, d.ha, d.target, d.lun} {}
};

// Longest synchronous wait for one command. A minute covers a drive that spins up, seeks or
// writes out its buffer; only the commands after which the drive writes a lead-in or a table of
// contents (fixation, the flush that ends a disc-at-once run) are given minutes. A request that
// has not completed by then is aborted and waited for, and the call gives status 5.
constexpr DWORD kCommandWaitMs = 60u * 1000u;
constexpr DWORD kTocWriteWaitMs = 15u * 60u * 1000u;

// Sends the command block in cdb (6, 10 or 12 bytes) with the given direction flag and data.
// With post the request goes out posted and the send result comes back at once; without, the
// call waits at most limitMs for the status.
DWORD Send(const Dev& d, const BYTE* cdb, BYTE cdbLen, BYTE dirFlag, void* data, DWORD len, Post post,
           DWORD limitMs = kCommandWaitMs);

// Standard command blocks, as every driver builds them (logical unit in byte 1 bits 5-7).
DWORD TestUnitReady(const Dev& d, Post post = nullptr);
DWORD TestUnitReadyWithin(const Dev& d, DWORD limitMs);
DWORD Inquiry(const Dev& d, void* buf, BYTE len, bool vendorBit, Post post = nullptr);
DWORD ModeSense6(const Dev& d, void* buf, BYTE len, BYTE pageControl, BYTE page, Post post = nullptr);
DWORD ModeSelect6(const Dev& d, void* list, BYTE len, bool pf, Post post = nullptr);
DWORD Reserve6(const Dev& d, bool thirdParty, BYTE deviceId, Post post = nullptr);
DWORD Release6(const Dev& d, bool thirdParty, BYTE deviceId, Post post = nullptr);
DWORD StartStopUnit(const Dev& d, bool immed, bool start, bool loej, Post post = nullptr);
DWORD SendDiagnostic(const Dev& d, void* list, WORD len, bool selfTest, Post post = nullptr);
DWORD PreventAllow(const Dev& d, bool prevent, Post post = nullptr);
DWORD ReadCapacity(const Dev& d, void* buf8, BYTE byte8, Post post = nullptr);
DWORD Read10(const Dev& d, void* buf, DWORD lba, WORD blocks, WORD blockSize, Post post = nullptr);
DWORD Write10(const Dev& d, const void* buf, DWORD lba, WORD blocks, WORD blockSize, BYTE byte9, BYTE dirFlag,
              Post post = nullptr);
DWORD Seek10(const Dev& d, DWORD lba, Post post = nullptr);
DWORD Verify10(const Dev& d, DWORD lba, WORD blocks, Post post = nullptr);
DWORD SynchronizeCache(const Dev& d, Post post = nullptr, DWORD limitMs = kCommandWaitMs);
DWORD ReadSubChannel(const Dev& d, void* buf, WORD len, bool msf, bool subq, BYTE format, BYTE track,
                     Post post = nullptr);
// byte9 carries the format in bits 6-7 as the drivers send it.
DWORD ReadToc(const Dev& d, void* buf, WORD len, bool msf, BYTE track, BYTE byte9, Post post = nullptr);

// A 10-byte vendor block: the caller fills bytes 0 and 2-9; the logical unit goes into byte 1.
DWORD Vendor10(const Dev& d, BYTE cdb[10], BYTE dirFlag, void* data, DWORD len, Post post = nullptr,
               DWORD limitMs = kCommandWaitMs);

DWORD Ticks();

// The request block of the last synchronous command that did not complete with status 1.
void RecordFailure(const SRB_ExecSCSICmd* srb);
WORD CopyLastFailed(void* dest, WORD len);

// Sense fields of a finished request.
inline BYTE SenseKey(const SRB_ExecSCSICmd* srb) { return srb->SenseArea[2] & 0x0F; }
inline BYTE SenseAsc(const SRB_ExecSCSICmd* srb) { return srb->SenseArea[12]; }
inline BYTE SenseAscq(const SRB_ExecSCSICmd* srb) { return srb->SenseArea[13]; }

// Up to n tries, stopping at the first status 1, with an optional pause after each failure. A
// command that timed out is not sent again: a drive that did not answer within the command's
// wait will not answer the next one either.
template <typename F>
DWORD Tries(int n, DWORD pauseMs, F&& send)
{
    DWORD st = 0;
    for (int i = 0; i < n; ++i) {
        st = send();
        if (st == CDR_STATUS_DONE || st == CDR_STATUS_TIMEOUT)
            break;
        if (pauseMs)
            DelayMilliseconds(pauseMs);
    }
    return st;
}

inline DWORD GetBe32(const BYTE* p)
{
    return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3];
}
inline DWORD GetBe24(const BYTE* p) { return (DWORD(p[0]) << 16) | (DWORD(p[1]) << 8) | p[2]; }
inline WORD GetBe16(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }
inline void SetBe32(BYTE* p, DWORD v)
{
    p[0] = BYTE(v >> 24);
    p[1] = BYTE(v >> 16);
    p[2] = BYTE(v >> 8);
    p[3] = BYTE(v);
}
inline void SetBe16(BYTE* p, DWORD v)
{
    p[0] = BYTE(v >> 8);
    p[1] = BYTE(v);
}
inline void SetBe24(BYTE* p, DWORD v)
{
    p[0] = BYTE(v >> 16);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v);
}

}  // namespace cdr
