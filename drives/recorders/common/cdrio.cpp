#include "drives/recorders/common/cdrio.h"

#include "drives/scsi/scavorn.h"
#include "drives/scsi/request.h"
#include "platform/win32/wintime.h"

#include <algorithm>
#include <cstring>

namespace cdr {

namespace {

SRB_ExecSCSICmd g_lastFailed;  // zero until a command fails

// Polls after the first ones yield the processor, so a long command does not hold a core and a
// test clock moves on.
DWORD WaitDone(SRB_ExecSCSICmd* srb, DWORD limitMs)
{
    BYTE st = AspiGetStatus(srb);
    if (st != SS_PENDING)
        return st;
    for (int spin = 0; spin < 2000; ++spin) {
        st = AspiGetStatus(srb);
        if (st != SS_PENDING)
            return st;
    }
    DWORD start = GetTickCount();
    for (;;) {
        st = AspiGetStatus(srb);
        if (st != SS_PENDING)
            return st;
        DWORD now = GetTickCount();
        if (now < start)
            start = now;
        else if (now - start > limitMs)
            break;
        Sleep(1);
    }
    // The drive never answered: take the request back before the block is used again.
    SRB_Abort ab{};
    ab.SRB_Cmd = SC_ABORT_SRB;
    ab.SRB_HaId = srb->SRB_HaId;
    ab.SRB_ToAbort = srb;
    SCSIMgr_SendASPI32Command(&ab);
    DWORD t0 = GetTickCount();
    while (AspiGetStatus(srb) == SS_PENDING) {
        DWORD now = GetTickCount();
        if (now < t0)
            t0 = now;
        else if (now - t0 > 5000)
            break;
        Sleep(1);
    }
    return CDR_STATUS_TIMEOUT;
}

}  // namespace

DWORD SendTimed(const Dev& d, const BYTE* cdb, BYTE cdbLen, BYTE dirFlag, void* data, DWORD len, Post post,
                DWORD limitMs)
{
    const BYTE flags = static_cast<BYTE>((post ? SRB_POSTING : 0) | dirFlag);
    SRB_ExecSCSICmd* srb = d.srb;
    switch (cdbLen) {
    case 6:
        InitExecSrb6(srb, d.ha, d.target, d.lun, flags, static_cast<BYTE*>(data), len, reinterpret_cast<void*>(post));
        break;
    case 12:
        InitExecSrb12(srb, d.ha, d.target, d.lun, flags, static_cast<BYTE*>(data), len, reinterpret_cast<void*>(post));
        break;
    default:
        InitExecSrb10(srb, d.ha, d.target, d.lun, flags, static_cast<BYTE*>(data), len, reinterpret_cast<void*>(post));
        break;
    }
    std::memcpy(srb->CDBByte, cdb, cdbLen);
    DWORD sent = SCSIMgr_SendASPI32Command(srb);
    if (post)
        return sent;
    DWORD st = WaitDone(srb, limitMs);
    if (st != CDR_STATUS_DONE)
        RecordFailure(srb);
    return st;
}

DWORD Send(const Dev& d, const BYTE* cdb, BYTE cdbLen, BYTE dirFlag, void* data, DWORD len, Post post)
{
    return SendTimed(d, cdb, cdbLen, dirFlag, data, len, post, kCommandWaitMs);
}

namespace {

inline BYTE LunBits(const Dev& d) { return static_cast<BYTE>((d.lun & 7) << 5); }

DWORD Std6(const Dev& d, BYTE b0, BYTE b1, BYTE b2, BYTE b3, BYTE b4, BYTE b5, BYTE dir, void* data, DWORD len,
           Post post)
{
    BYTE cdb[6] = {b0, static_cast<BYTE>(LunBits(d) | b1), b2, b3, b4, b5};
    return Send(d, cdb, 6, dir, data, len, post);
}

}  // namespace

DWORD TestUnitReady(const Dev& d, Post post)
{
    return Std6(d, 0x00, 0, 0, 0, 0, 0, 0, nullptr, 0, post);
}

DWORD TestUnitReadyWithin(const Dev& d, DWORD limitMs)
{
    BYTE cdb[6] = {0x00, LunBits(d)};
    return SendTimed(d, cdb, 6, 0, nullptr, 0, nullptr, limitMs);
}

DWORD Inquiry(const Dev& d, void* buf, BYTE len, bool vendorBit, Post post)
{
    return Std6(d, 0x12, 0, 0, 0, len, vendorBit ? 0x80 : 0, 0, buf, len, post);
}

DWORD ModeSense6(const Dev& d, void* buf, BYTE len, BYTE pageControl, BYTE page, Post post)
{
    return Std6(d, 0x1A, 0, static_cast<BYTE>((pageControl << 6) | (page & 0x3F)), 0, len, 0, 0, buf, len, post);
}

DWORD ModeSelect6(const Dev& d, void* list, BYTE len, bool pf, Post post)
{
    return Std6(d, 0x15, pf ? 0x10 : 0, 0, 0, len, 0, 0, list, len, post);
}

DWORD Reserve6(const Dev& d, bool thirdParty, BYTE deviceId, Post post)
{
    BYTE b1 = static_cast<BYTE>((thirdParty ? 0x10 : 0) | ((deviceId & 7) << 1));
    return Std6(d, 0x16, b1, 0, 0, 0, 0, 0, nullptr, 0, post);
}

DWORD Release6(const Dev& d, bool thirdParty, BYTE deviceId, Post post)
{
    BYTE b1 = static_cast<BYTE>((thirdParty ? 0x10 : 0) | ((deviceId & 7) << 1));
    return Std6(d, 0x17, b1, 0, 0, 0, 0, 0, nullptr, 0, post);
}

DWORD StartStopUnit(const Dev& d, bool immed, bool start, bool loej, Post post)
{
    return Std6(d, 0x1B, immed ? 1 : 0, 0, 0, static_cast<BYTE>((start ? 1 : 0) | (loej ? 2 : 0)), 0, 0, nullptr, 0,
                post);
}

DWORD SendDiagnostic(const Dev& d, void* list, WORD len, bool selfTest, Post post)
{
    return Std6(d, 0x1D, selfTest ? 0x04 : 0, 0, static_cast<BYTE>(len >> 8), static_cast<BYTE>(len), 0, 0,
                len ? list : nullptr, len, post);
}

DWORD PreventAllow(const Dev& d, bool prevent, Post post)
{
    return Std6(d, 0x1E, 0, 0, 0, prevent ? 1 : 0, 0, 0, nullptr, 0, post);
}

DWORD ReadCapacity(const Dev& d, void* buf8, BYTE byte8, Post post)
{
    BYTE cdb[10] = {0x25, LunBits(d), 0, 0, 0, 0, 0, 0, byte8, 0};
    return Send(d, cdb, 10, 0, buf8, 8, post);
}

DWORD Read10(const Dev& d, void* buf, DWORD lba, WORD blocks, WORD blockSize, Post post)
{
    BYTE cdb[10] = {0x28, LunBits(d)};
    SetBe32(cdb + 2, lba);
    SetBe16(cdb + 7, blocks);
    return Send(d, cdb, 10, 0, buf, static_cast<DWORD>(blocks) * blockSize, post);
}

DWORD Write10(const Dev& d, const void* buf, DWORD lba, WORD blocks, WORD blockSize, BYTE byte9, BYTE dirFlag,
              Post post)
{
    BYTE cdb[10] = {0x2A, LunBits(d)};
    SetBe32(cdb + 2, lba);
    SetBe16(cdb + 7, blocks);
    cdb[9] = byte9;
    return Send(d, cdb, 10, dirFlag, const_cast<void*>(buf), static_cast<DWORD>(blocks) * blockSize, post);
}

DWORD Seek10(const Dev& d, DWORD lba, Post post)
{
    BYTE cdb[10] = {0x2B, LunBits(d)};
    SetBe32(cdb + 2, lba);
    return Send(d, cdb, 10, 0, nullptr, 0, post);
}

DWORD Verify10(const Dev& d, DWORD lba, WORD blocks, Post post)
{
    BYTE cdb[10] = {0x2F, LunBits(d)};
    SetBe32(cdb + 2, lba);
    SetBe16(cdb + 7, blocks);
    return Send(d, cdb, 10, 0, nullptr, 0, post);
}

DWORD SynchronizeCache(const Dev& d, Post post)
{
    BYTE cdb[10] = {0x35, LunBits(d)};
    return Send(d, cdb, 10, 0, nullptr, 0, post);
}

DWORD ReadSubChannel(const Dev& d, void* buf, WORD len, bool msf, bool subq, BYTE format, BYTE track, Post post)
{
    BYTE cdb[10] = {0x42, static_cast<BYTE>(LunBits(d) | (msf ? 2 : 0)), static_cast<BYTE>(subq ? 0x40 : 0), format,
                    0, 0, track};
    SetBe16(cdb + 7, len);
    return Send(d, cdb, 10, 0, buf, len, post);
}

DWORD ReadToc(const Dev& d, void* buf, WORD len, bool msf, BYTE track, BYTE byte9, Post post)
{
    BYTE cdb[10] = {0x43, static_cast<BYTE>(LunBits(d) | (msf ? 2 : 0)), 0, 0, 0, 0, track};
    SetBe16(cdb + 7, len);
    cdb[9] = byte9;
    return Send(d, cdb, 10, 0, buf, len, post);
}

DWORD Vendor10(const Dev& d, BYTE cdb[10], BYTE dirFlag, void* data, DWORD len, Post post)
{
    cdb[1] = static_cast<BYTE>((cdb[1] & 0x1F) | LunBits(d));
    return Send(d, cdb, 10, dirFlag, data, len, post);
}

DWORD Ticks()
{
    return GetTickCount();
}

void DelayMilliseconds(DWORD ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        DWORD now = GetTickCount();
        if (now < start)
            start = now;
        else if (now - start > ms)
            return;
        Sleep(1);
    }
}

BYTE BcdToBinary(BYTE b)
{
    return static_cast<BYTE>((b >> 4) * 10 + (b & 0x0F));
}

void RecordFailure(const SRB_ExecSCSICmd* srb)
{
    std::memcpy(&g_lastFailed, srb, sizeof g_lastFailed);
}

WORD CopyLastFailed(void* dest, WORD len)
{
    WORD n = static_cast<WORD>(std::min<size_t>(len, sizeof g_lastFailed));
    if (dest && n)
        std::memcpy(dest, &g_lastFailed, n);
    return n;
}

}  // namespace cdr
