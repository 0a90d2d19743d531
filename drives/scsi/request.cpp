#include "drives/scsi/request.h"

#include "drives/scsi/scavorn.h"
#include "platform/win32/wintime.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace {

void InitExecSrb(SRB_ExecSCSICmd* srb, BYTE cdbLen, BYTE ha, BYTE target, BYTE lun, BYTE flags, BYTE* buf,
                 DWORD len, void* post)
{
    std::memset(srb, 0, sizeof(*srb));
    srb->SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb->SRB_HaId = ha;
    srb->SRB_Flags = flags;
    srb->SRB_Target = target;
    srb->SRB_Lun = lun;
    srb->SRB_BufLen = len;
    srb->SRB_BufPointer = buf;
    srb->SRB_SenseLen = REQUEST_SENSE_LEN;
    srb->SRB_CDBLen = cdbLen;
    srb->SRB_PostProc = post;
}

void Start(BYTE* cdb, BYTE len, BYTE op, BYTE lun)
{
    std::memset(cdb, 0, len);
    cdb[0] = op;
    cdb[1] = static_cast<BYTE>(lun << 5);
}

BYTE HostStatus(const SRB_ExecSCSICmd* srb)
{
    auto& b = const_cast<BYTE&>(srb->SRB_HaStat);
    return std::atomic_ref<BYTE>(b).load(std::memory_order_acquire);
}

// The first passes spin tight so a quick completion is seen at once; later ones let the
// manager's thread run.
void Relax(unsigned pass)
{
    if (pass > 1000)
        std::this_thread::yield();
}

} // namespace

void InitExecSrb6(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE flags, BYTE* buf, DWORD len, void* post)
{
    InitExecSrb(srb, 6, ha, target, lun, flags, buf, len, post);
}

void InitExecSrb10(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE flags, BYTE* buf, DWORD len, void* post)
{
    InitExecSrb(srb, 10, ha, target, lun, flags, buf, len, post);
}

void InitExecSrb12(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE flags, BYTE* buf, DWORD len, void* post)
{
    InitExecSrb(srb, 12, ha, target, lun, flags, buf, len, post);
}

void BuildCdbTestUnitReady(BYTE* cdb, BYTE lun)
{
    Start(cdb, 6, 0x00, lun);
}

void BuildCdbInquiry(BYTE* cdb, BYTE lun, BYTE allocLen, BOOL flag)
{
    Start(cdb, 6, 0x12, lun);
    cdb[4] = allocLen;
    if (flag)
        cdb[5] = 0x80;
}

void BuildCdbModeSelect6(BYTE* cdb, BYTE lun, BOOL pf, BYTE paramLen)
{
    Start(cdb, 6, 0x15, lun);
    if (pf)
        cdb[1] |= 0x10;
    cdb[4] = paramLen;
}

static void BuildReserveRelease(BYTE* cdb, BYTE op, BYTE lun, BOOL thirdParty, BYTE deviceId)
{
    Start(cdb, 6, op, lun);
    if (thirdParty)
        cdb[1] |= 0x10;
    cdb[1] |= static_cast<BYTE>((deviceId & 0x07) << 1);
}

void BuildCdbReserve6(BYTE* cdb, BYTE lun, BOOL thirdParty, BYTE deviceId)
{
    BuildReserveRelease(cdb, 0x16, lun, thirdParty, deviceId);
}

void BuildCdbRelease6(BYTE* cdb, BYTE lun, BOOL thirdParty, BYTE deviceId)
{
    BuildReserveRelease(cdb, 0x17, lun, thirdParty, deviceId);
}

void BuildCdbModeSense6(BYTE* cdb, BYTE lun, BYTE pageControl, BYTE pageCode, BYTE allocLen)
{
    Start(cdb, 6, 0x1A, lun);
    cdb[2] = static_cast<BYTE>(((pageControl & 0x03) << 6) | (pageCode & 0x3F));
    cdb[4] = allocLen;
}

void BuildCdbStartStopUnit(BYTE* cdb, BYTE lun, BOOL immed, BOOL start, BOOL loej)
{
    Start(cdb, 6, 0x1B, lun);
    if (immed)
        cdb[1] |= 0x01;
    cdb[4] = static_cast<BYTE>((start ? 0x01 : 0) | (loej ? 0x02 : 0));
}

void BuildCdbSendDiagnostic(BYTE* cdb, BYTE lun, BOOL selfTest, WORD paramLen)
{
    Start(cdb, 6, 0x1D, lun);
    if (selfTest)
        cdb[1] |= 0x04;
    SetBigEndian16(cdb + 3, paramLen);
}

void BuildCdbPreventAllow(BYTE* cdb, BYTE lun, BOOL prevent)
{
    Start(cdb, 6, 0x1E, lun);
    cdb[4] = prevent ? 0x01 : 0x00;
}

void BuildCdbReadCapacity(BYTE* cdb, BYTE lun, BYTE byte8)
{
    Start(cdb, 10, 0x25, lun);
    cdb[8] = byte8;
}

void BuildCdbRead10(BYTE* cdb, BYTE lun, DWORD lba, WORD blocks, BYTE byte1, BYTE byte9)
{
    Start(cdb, 10, 0x28, lun);
    cdb[1] |= byte1;
    SetBigEndian32(cdb + 2, lba);
    SetBigEndian16(cdb + 7, blocks);
    cdb[9] = byte9;
}

void BuildCdbWrite10(BYTE* cdb, BYTE lun, DWORD lba, WORD blocks, BYTE byte9)
{
    Start(cdb, 10, 0x2A, lun);
    SetBigEndian32(cdb + 2, lba);
    SetBigEndian16(cdb + 7, blocks);
    cdb[9] = byte9;
}

void BuildCdbSeek10(BYTE* cdb, BYTE lun, DWORD lba)
{
    Start(cdb, 10, 0x2B, lun);
    SetBigEndian32(cdb + 2, lba);
}

void BuildCdbVerify10(BYTE* cdb, BYTE lun, DWORD lba, WORD blocks, BYTE byte1)
{
    Start(cdb, 10, 0x2F, lun);
    cdb[1] |= byte1;
    SetBigEndian32(cdb + 2, lba);
    SetBigEndian16(cdb + 7, blocks);
}

void BuildCdbSynchronizeCache(BYTE* cdb, BYTE lun, DWORD lba, WORD blocks)
{
    Start(cdb, 10, 0x35, lun);
    SetBigEndian32(cdb + 2, lba);
    SetBigEndian16(cdb + 7, blocks);
}

void BuildCdbReadSubChannel(BYTE* cdb, BYTE lun, BOOL msf, BOOL subq, BYTE format, BYTE track, WORD allocLen)
{
    Start(cdb, 10, 0x42, lun);
    if (msf)
        cdb[1] |= 0x02;
    if (subq)
        cdb[2] = 0x40;
    cdb[3] = format;
    cdb[6] = track;
    SetBigEndian16(cdb + 7, allocLen);
}

void BuildCdbReadToc(BYTE* cdb, BYTE lun, BOOL msf, BYTE track, WORD allocLen, BYTE format, BYTE byte9)
{
    Start(cdb, 10, 0x43, lun);
    if (msf)
        cdb[1] |= 0x02;
    cdb[6] = track;
    SetBigEndian16(cdb + 7, allocLen);
    cdb[9] = static_cast<BYTE>(((format & 0x03) << 6) | byte9);
}

void BuildCdbPlayAudio10(BYTE* cdb, BYTE lun, DWORD lba, WORD blocks)
{
    Start(cdb, 10, 0x45, lun);
    SetBigEndian32(cdb + 2, lba);
    SetBigEndian16(cdb + 7, blocks);
}

void BuildCdbPauseResume(BYTE* cdb, BOOL resume)
{
    Start(cdb, 10, 0x4B, 0);
    cdb[8] = resume ? 0x01 : 0x00;
}

bool AbortSrbAndWait(SRB_ExecSCSICmd* srb, DWORD boundMs)
{
    if (AspiGetStatus(srb) != SS_PENDING)
        return true;
    SRB_Abort abort{};
    abort.SRB_Cmd = SC_ABORT_SRB;
    abort.SRB_HaId = srb->SRB_HaId;
    abort.SRB_ToAbort = srb;
    SCSIMgr_SendASPI32Command(&abort);
    DWORD start = GetTickCount();
    for (unsigned pass = 0; AspiGetStatus(srb) == SS_PENDING; ++pass) {
        DWORD now = GetTickCount();
        if (now < start)
            start = now;
        else if (now - start > boundMs)
            return AspiGetStatus(srb) != SS_PENDING;
        Relax(pass);
    }
    return true;
}

DWORD WaitSrbCompletion(SRB_ExecSCSICmd* srb, DWORD ms, bool checkHostStatus)
{
    BYTE status = AspiGetStatus(srb);
    if (status != SS_PENDING)
        return status;
    DWORD start = GetTickCount();
    for (unsigned pass = 0;; ++pass) {
        status = AspiGetStatus(srb);
        if (status != SS_PENDING)
            return status;
        DWORD now = GetTickCount();
        if (now < start) {
            start = now;
        } else {
            BYTE ha = checkHostStatus ? HostStatus(srb) : 0;
            if (ha == HASTAT_TIMEOUT || ha == HASTAT_COMMAND_TIMEOUT || now - start > ms) {
                // A completion may still arrive: take the request back first, so it can never
                // write into a block or buffer that the caller reuses.
                if (AspiGetStatus(srb) != SS_PENDING)
                    return AspiGetStatus(srb);
                AbortSrbAndWait(srb);
                return SS_TIMEOUT;
            }
        }
        Relax(pass);
    }
}

void DelayMilliseconds(DWORD ms)
{
    DWORD start = GetTickCount();
    for (unsigned pass = 0;; ++pass) {
        DWORD now = GetTickCount();
        if (now < start)
            start = now;
        else if (now - start > ms)
            return;
        Relax(pass);
    }
}
