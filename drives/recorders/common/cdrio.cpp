/*
 * Sends SCSI commands to a recorder through ASPI. Each command wrapper builds its CDB in a local
 * array, except Vendor10, which takes the caller's, and all of them go through Send, which fills
 * the request block that Dev points to. Without a post routine Send waits and returns the final
 * status; with one it returns right after submission, and the outcome is left to the routine. A
 * waited command that fails is copied to one shared record, which CopyLastFailed hands out. The
 * request block belongs to the caller, so a Dev must not start another command while a posted one
 * still uses it.
 */
#include "drives/recorders/common/cdrio.h"

#include "drives/scsi/scavorn.h"
#include "platform/win32/wintime.h"

#include <algorithm>
#include <cstring>

namespace cdr {

namespace {

// Each failure overwrites the one before; a successful command leaves the old one in place.
SRB_ExecSCSICmd g_lastFailed;  // zero until a command fails
CDR_INIT_INFO g_initInfo{};     // stored for the caller; no behaviour depends on it

}  // namespace

// A null info keeps the parent window stored earlier. The return value is the ASPI support word,
// with the adapter count in its low byte and the manager status in the next, not a CDR_STATUS
// value.
DWORD InitDriver(const CDR_INIT_INFO* info)
{
    if (info)
        g_initInfo = *info;
    return SCSIMgr_GetASPI32SupportInfo();
}

HANDLE ParentWindow()
{
    return g_initInfo.hParent;
}

// Returns the old handle so that the caller can put it back later.
HANDLE ReplaceParentWindow(HANDLE parent)
{
    HANDLE old = g_initInfo.hParent;
    g_initInfo.hParent = parent;
    return old;
}

// With a post routine, data and the request block must stay valid until the command completes, and
// limitMs has no effect.
DWORD Send(const Dev& d, const BYTE* cdb, BYTE cdbLen, BYTE dirFlag, void* data, DWORD len, Post post,
           DWORD limitMs)
{
    const BYTE flags = SendFlags(reinterpret_cast<void*>(post), dirFlag);
    SRB_ExecSCSICmd* srb = d.srb;
    BYTE* buf = static_cast<BYTE*>(data);
    void* routine = reinterpret_cast<void*>(post);
    switch (cdbLen) {
    case 6: InitExecSrb6(srb, d.ha, d.target, d.lun, flags, buf, len, routine); break;
    case 12: InitExecSrb12(srb, d.ha, d.target, d.lun, flags, buf, len, routine); break;
    // Lengths other than 6 and 12 are set up as 10-byte commands.
    default: InitExecSrb10(srb, d.ha, d.target, d.lun, flags, buf, len, routine); break;
    }
    // The CDB is copied into the request block, so a wrapper's local array may go out of scope
    // while a posted command is still running.
    std::memcpy(srb->CDBByte, cdb, cdbLen);
    const DWORD sent = SCSIMgr_SendASPI32Command(srb);
    // This is the submission result, not the command's outcome, and a later failure is not
    // recorded here.
    if (post)
        return sent;
    const DWORD st = WaitSrbCompletion(srb, limitMs, false);
    if (st != CDR_STATUS_DONE)
        RecordFailure(srb);
    return st;
}

DWORD TestUnitReady(const Dev& d, Post post)
{
    BYTE cdb[6];
    BuildCdbTestUnitReady(cdb, d.lun);
    return Send(d, cdb, 6, 0, nullptr, 0, post);
}

// Has no post parameter because the time limit applies just to the wait inside Send.
DWORD TestUnitReadyWithin(const Dev& d, DWORD limitMs)
{
    BYTE cdb[6];
    BuildCdbTestUnitReady(cdb, d.lun);
    return Send(d, cdb, 6, 0, nullptr, 0, nullptr, limitMs);
}

// The same len goes into the CDB as allocation length and to Send as buffer size, so the drive is
// not asked for more than buf holds. The other reads with a len work alike.
DWORD Inquiry(const Dev& d, void* buf, BYTE len, bool vendorBit, Post post)
{
    BYTE cdb[6];
    BuildCdbInquiry(cdb, d.lun, len, vendorBit);
    return Send(d, cdb, 6, 0, buf, len, post);
}

DWORD ModeSense6(const Dev& d, void* buf, BYTE len, BYTE pageControl, BYTE page, Post post)
{
    BYTE cdb[6];
    BuildCdbModeSense6(cdb, d.lun, pageControl, page, len);
    return Send(d, cdb, 6, 0, buf, len, post);
}

DWORD ModeSelect6(const Dev& d, void* list, BYTE len, bool pf, Post post)
{
    BYTE cdb[6];
    BuildCdbModeSelect6(cdb, d.lun, pf, len);
    return Send(d, cdb, 6, 0, list, len, post);
}

DWORD Reserve6(const Dev& d, bool thirdParty, BYTE deviceId, Post post)
{
    BYTE cdb[6];
    BuildCdbReserve6(cdb, d.lun, thirdParty, deviceId);
    return Send(d, cdb, 6, 0, nullptr, 0, post);
}

DWORD Release6(const Dev& d, bool thirdParty, BYTE deviceId, Post post)
{
    BYTE cdb[6];
    BuildCdbRelease6(cdb, d.lun, thirdParty, deviceId);
    return Send(d, cdb, 6, 0, nullptr, 0, post);
}

DWORD StartStopUnit(const Dev& d, bool immed, bool start, bool loej, Post post)
{
    BYTE cdb[6];
    BuildCdbStartStopUnit(cdb, d.lun, immed, start, loej);
    return Send(d, cdb, 6, 0, nullptr, 0, post);
}

DWORD SendDiagnostic(const Dev& d, void* list, WORD len, bool selfTest, Post post)
{
    BYTE cdb[6];
    BuildCdbSendDiagnostic(cdb, d.lun, selfTest, len);
    // Without a parameter list the pointer is dropped too, so the request names no buffer.
    return Send(d, cdb, 6, 0, len ? list : nullptr, len, post);
}

DWORD PreventAllow(const Dev& d, bool prevent, Post post)
{
    BYTE cdb[6];
    BuildCdbPreventAllow(cdb, d.lun, prevent);
    return Send(d, cdb, 6, 0, nullptr, 0, post);
}

// buf8 must hold 8 bytes: the last block address and the block length, both big-endian.
DWORD ReadCapacity(const Dev& d, void* buf8, BYTE byte8, Post post)
{
    BYTE cdb[10];
    BuildCdbReadCapacity(cdb, d.lun, byte8);
    return Send(d, cdb, 10, 0, buf8, 8, post);
}

// The CDB carries just a block count, so blockSize must match the block length the drive is set
// to, or the transfer length will disagree with what it sends.
DWORD Read10(const Dev& d, void* buf, DWORD lba, WORD blocks, WORD blockSize, Post post)
{
    BYTE cdb[10];
    BuildCdbRead10(cdb, d.lun, lba, blocks);
    return Send(d, cdb, 10, 0, buf, BlockTransferLength(blocks, blockSize), post);
}

DWORD Write10(const Dev& d, const void* buf, DWORD lba, WORD blocks, WORD blockSize, BYTE byte9, BYTE dirFlag,
              Post post)
{
    BYTE cdb[10];
    BuildCdbWrite10(cdb, d.lun, lba, blocks, byte9);
    // The cast is there because Send takes one pointer type for both directions.
    return Send(d, cdb, 10, dirFlag, const_cast<void*>(buf), BlockTransferLength(blocks, blockSize), post);
}

DWORD Seek10(const Dev& d, DWORD lba, Post post)
{
    BYTE cdb[10];
    BuildCdbSeek10(cdb, d.lun, lba);
    return Send(d, cdb, 10, 0, nullptr, 0, post);
}

// The drive checks the blocks itself and no data comes back, hence the null buffer.
DWORD Verify10(const Dev& d, DWORD lba, WORD blocks, Post post)
{
    BYTE cdb[10];
    BuildCdbVerify10(cdb, d.lun, lba, blocks);
    return Send(d, cdb, 10, 0, nullptr, 0, post);
}

DWORD SynchronizeCache(const Dev& d, Post post, DWORD limitMs)
{
    BYTE cdb[10];
    BuildCdbSynchronizeCache(cdb, d.lun);
    return Send(d, cdb, 10, 0, nullptr, 0, post, limitMs);
}

DWORD ReadSubChannel(const Dev& d, void* buf, WORD len, bool msf, bool subq, BYTE format, BYTE track, Post post)
{
    BYTE cdb[10];
    BuildCdbReadSubChannel(cdb, d.lun, msf, subq, format, track, len);
    return Send(d, cdb, 10, 0, buf, len, post);
}

// The format sits in the top two bits of byte9: 0x40 gives 1 and 0x80 gives 2. The lower six bits
// are dropped.
DWORD ReadToc(const Dev& d, void* buf, WORD len, bool msf, BYTE track, BYTE byte9, Post post)
{
    BYTE cdb[10];
    BuildCdbReadToc(cdb, d.lun, msf, track, len, static_cast<BYTE>(byte9 >> 6));
    return Send(d, cdb, 10, 0, buf, len, post);
}

// Changes the caller's CDB in place, replacing the top three bits of byte 1 with the LUN: 0x01
// with LUN 2 becomes 0x41.
DWORD Vendor10(const Dev& d, BYTE cdb[10], BYTE dirFlag, void* data, DWORD len, Post post, DWORD limitMs)
{
    cdb[1] = static_cast<BYTE>((cdb[1] & 0x1F) | ((d.lun & 7) << 5));
    return Send(d, cdb, 10, dirFlag, data, len, post, limitMs);
}

// The counter wraps after about 49.7 days, so compare times by unsigned subtraction, not by order.
DWORD Ticks()
{
    return GetTickCount();
}

// Copies the whole block, so the caller may reuse srb at once.
void RecordFailure(const SRB_ExecSCSICmd* srb)
{
    std::memcpy(&g_lastFailed, srb, sizeof g_lastFailed);
}

// Returns the number of bytes that fit even when dest is null, so a null dest with a large len
// yields the record's size.
WORD CopyLastFailed(void* dest, WORD len)
{
    const WORD n = static_cast<WORD>(std::min<size_t>(len, sizeof g_lastFailed));
    if (dest && n)
        std::memcpy(dest, &g_lastFailed, n);
    return n;
}

}  // namespace cdr
