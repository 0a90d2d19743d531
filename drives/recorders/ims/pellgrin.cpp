/*
 * Drives a family of recorders through exported C functions that take the caller's request block
 * and the recorder's address. The track functions look up the recorder's ImsState in g_devices and
 * hand the work to the shared track code; for opens and closes, the kFamily hooks supply the speed
 * page, the WRITE TRACK command and the restoring of settings. A track must be opened before it is
 * read, written or measured. Disc-at-once runs stand apart: start, write and finish use no
 * open-track state and rely on the caller for their order.
 */
#include "drives/recorders/ims/pellgrin.h"

#include "drives/recorders/common/cdrio.h"
#include "drives/recorders/common/generic.h"
#include "drives/recorders/common/trackstate.h"

#include <cstring>

using namespace cdr;

namespace {

// The saved values stand until a plain TrackOpen replaces them; TrackOpenEx does not save, so a
// close after it sends whichever values are here.
struct ImsState {
    TrackState ts{};
    WORD savedBlockLength = 2048;
    BYTE savedSpeed = 2;
};

// Records are found by adapter, target and logical unit, not by request block, so a hook working
// on an OwnDev reaches the same record as the caller.
DeviceTable<ImsState> g_devices;

// Status 1 alone is not enough, because the answer may hold another page; the cleared buffer keeps
// an empty answer from matching. A failed command, even a timeout, counts as having no speed page.
bool HasSpeedPage(const Dev& d)
{
    BYTE answer[20] = {};
    return ModeSense6(d, answer, 20, 0, 0x23) == CDR_STATUS_DONE && ModePage<IMS_SPEED_PAGE>(answer).bPageCode == 0x23;
}

// The 20 bytes are a 4-byte header, an 8-byte block descriptor and the 8-byte page, whose length
// byte of 6 leaves out its first two bytes. The read-back compares the page, not the block
// descriptor.
CDR_RESULT SelectPage23(const Dev& d, WORD blockSize, BYTE speed, BYTE testWrite)
{
    BYTE list[20] = {};
    HeaderFromPage0(d, list, 20);
    SetModeBlockLength(list, blockSize);
    IMS_SPEED_PAGE& page = ModePage<IMS_SPEED_PAGE>(list);
    page.bPageCode = 0x23;
    page.bPageLength = 6;
    page.bSpeed = speed;
    page.bTestWrite = testWrite;
    return SelectPageReadBack(d, list, 20, sizeof page);
}

// Twelve bytes carry the header and block descriptor without a page, so PF is off and nothing is
// read back. After the fallback the result is that of the 2048 attempt, so status 1 does not prove
// that the drive took 2352.
DWORD SelectBlockLength(const Dev& d, WORD blockSize)
{
    auto once = [&](WORD size) {
        BYTE list[12] = {};
        HeaderFromPage0(d, list, 20);
        SetModeBlockLength(list, size);
        return Tries(10, 500, [&] { return ModeSelect6(d, list, 12, false); });
    };
    DWORD st = once(blockSize);
    if (st == CDR_STATUS_ERROR && blockSize == 2352)
        st = once(2048);  // drives without the speed page may refuse raw blocks
    return st;
}

void SaveSettings(const Dev& d, ImsState& s)
{
    BYTE answer[20] = {};
    // A failed command keeps the values saved earlier. A good answer without the speed page stores
    // 2048 and speed 4 instead.
    if (ModeSense6(d, answer, 20, 0, 0x23) != CDR_STATUS_DONE)
        return;
    const IMS_SPEED_PAGE& page = ModePage<IMS_SPEED_PAGE>(answer);
    if (page.bPageCode == 0x23) {
        s.savedBlockLength = static_cast<WORD>(ModeBlockLength(answer));
        s.savedSpeed = page.bSpeed;
    } else {
        s.savedBlockLength = 2048;
        s.savedSpeed = 4;
    }
}

// The 0xE5 answer is read when its byte 0 is above 17.
bool TrackInfoValid(const BYTE* answer)
{
    return TrackInfoOf(answer).bLength > 17;
}

// With the last value false, a blank disc's empty table does not end the disc information: a track
// count of 0 skips the track loop, and the free blocks of track 1 can still be read.
const TocInfoForm kTocInfo = {20, 20, TrackInfoValid, false};

// Serves both a failed track open and a failed disc-at-once start; of the two, only the latter
// reserves the unit itself. The caller's block is left alone so that it still holds the command
// that failed.
void CleanUp(const Dev& d)
{
    OwnDev own(d);
    Release6(own.dev, false, 0);
    PreventAllow(own.dev, false);
}

void SaveOpenSettings(const Dev& d)
{
    SaveSettings(d, g_devices.For(d));
}

CDR_RESULT ReadOpenTrackInfo(const Dev& d, TrackState& ts, BYTE track)
{
    return OpenTrackInfo(d, ts, track, kTocInfo);
}

// Without the speed page the drive cannot simulate; with it, block size, speed and test write go
// out together. Then WRITE TRACK announces the track.
CDR_RESULT StartWrite(const Dev& d, const OpenArgs& args, WORD blockSize)
{
    CDR_RESULT r;
    if (HasSpeedPage(d)) {
        r = SelectPage23(d, blockSize, args.speed, args.openMode == CDR_OPEN_TEST_WRITE ? 1 : 0);
    } else {
        // Refused before any setting is changed, because without simulation the drive would write
        // the disc for real.
        if (args.openMode == CDR_OPEN_TEST_WRITE)
            return CDR_MAKE_RESULT(CDR_ERR_BAD_MODE, 1);
        r = SelectBlockLength(d, blockSize);
    }
    if (r != CDR_STATUS_DONE)
        return r;
    // OpenTrack has already refused unknown data forms, so the type code is 1, 2, 4 or 5 and
    // cannot touch the option bits. Form 4 with writeTrackBit3 gives 5 | 0x08 = 0x0D in byte 6.
    BYTE cdb[10] = {0xE6, 0, 0, 0, 0, args.track,
                    static_cast<BYTE>(FormTypeCode(args.dataForm) | args.writeTrackOptions), 0, 0,
                    static_cast<BYTE>(args.writeTrackXa ? 0x40 : 0)};
    return Vendor10(d, cdb, 0, nullptr, 0);
}

CDR_RESULT SetReadBlockSize(const Dev& d, const OpenArgs& args, WORD blockSize)
{
    // Sending test write as 0 also ends a simulation setting left from an earlier write.
    if (HasSpeedPage(d))
        return SelectPage23(d, blockSize, args.speed, 0);
    return SelectBlockLength(d, blockSize);
}

DWORD RestoreAfterClose(const Dev&, const Dev& own, bool)
{
    const ImsState& s = g_devices.For(own);
    // The result is dropped, since kFamily has the close report the flush alone.
    SelectPage23(own, s.savedBlockLength, s.savedSpeed, 0);
    return CDR_STATUS_DONE;
}

const FamilyTraits kFamily = {
    SaveOpenSettings, false, ReadOpenTrackInfo, StartWrite, SetReadBlockSize, CleanUp, RestoreAfterClose, false, 7,
};

OpenArgs Args(BYTE track, WORD openMode, WORD dataForm, BYTE speed)
{
    return OpenArgs{track, openMode, dataForm, speed, false, 0, 0, false};
}

}  // namespace

extern "C" {

DWORD IMS_CDR_DLLInit(CDR_INIT_INFO* info)
{
    return InitDriver(info);
}

HANDLE IMS_CDR_GetParent(void)
{
    return ParentWindow();
}

HANDLE IMS_CDR_SetParent(HANDLE parent)
{
    return ReplaceParentWindow(parent);
}

DWORD IMS_CDR_GetDiscSessionTrackInfo(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DISC_INFO* info)
{
    return TocDiscInfo(MakeDev(srb, ha, target, lun), info, kTocInfo);
}

DWORD IMS_CDR_OpenTray(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return Tries(4, 0, [&] {
        BYTE cdb[10] = {0xE7, 0x01, 0, 0, 0, 0, 0, 0, 0x01, 0};
        return Vendor10(d, cdb, 0, nullptr, 0);
    });
}

DWORD IMS_CDR_CloseTray(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    DWORD st = 0;
    for (int i = 0; i < 2; ++i) {
        BYTE cdb[10] = {0xE7, 0x01, 0, 0, 0, 0, 0, 0, 0x00, 0};
        st = Vendor10(d, cdb, 0, nullptr, 0);
    }
    return st;
}

CDR_RESULT IMS_CDR_TrackOpen(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, WORD openMode,
                             WORD dataForm, BYTE speed)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return OpenTrack(d, g_devices.For(d).ts, Args(track, openMode, dataForm, speed), kFamily);
}

CDR_RESULT IMS_CDR_TrackOpenEx(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, WORD openMode,
                               WORD dataForm, BYTE speed, BYTE writeTrackBit4, WORD blockSize, BYTE xa,
                               BYTE writeTrackBit3)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    OpenArgs args = Args(track, openMode, dataForm, speed);
    args.ex = true;
    args.exBlockSize = blockSize;
    // Any nonzero argument sets its bit, so both together give 0x18. The bits matter for write
    // opens only, as read opens do not send WRITE TRACK.
    args.writeTrackOptions = static_cast<BYTE>((writeTrackBit4 ? 0x10 : 0) | (writeTrackBit3 ? 0x08 : 0));
    args.writeTrackXa = xa != 0;
    return OpenTrack(d, g_devices.For(d).ts, args, kFamily);
}

// Reads from the position kept in the state and returns the count used: 27 blocks asked for with
// 10 left set *blocks to 10. A posted read moves the position on before its outcome is known.
CDR_RESULT IMS_CDR_TrackRead(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, void* buffer,
                             WORD* blocks, WORD blockSize, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return TrackRead(d, g_devices.For(d).ts, track, buffer, blocks, blockSize, post, false);
}

CDR_RESULT IMS_CDR_TrackWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, void* buffer,
                              WORD blocks, WORD blockSize, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return WriteOpenTrack(d, g_devices.For(d).ts, track, buffer, blocks, blockSize, 0, post);
}

CDR_RESULT IMS_CDR_TrackWriteEx(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, void* buffer,
                                WORD blocks, WORD blockSize, BYTE flag, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return WriteOpenTrack(d, g_devices.For(d).ts, track, buffer, blocks, blockSize, flag, post);
}

// The offset counts from the track's start. One equal to the data length is accepted, and the next
// read then reports the end of the track.
CDR_RESULT IMS_CDR_TrackSeek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, DWORD offset,
                             SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return TrackSeek(d, g_devices.For(d).ts, track, offset, post, false);
}

// Answers from the figures taken at the open; no command is sent, so srb serves only to build the
// Dev.
CDR_RESULT IMS_CDR_TrackGetDataLength(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                      DWORD* length)
{
    return TrackGetLength(g_devices.For(MakeDev(srb, ha, target, lun)).ts, track, length, false, false);
}

CDR_RESULT IMS_CDR_TrackGetFreeLength(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                      DWORD* length)
{
    return TrackGetLength(g_devices.For(MakeDev(srb, ha, target, lun)).ts, track, length, true, false);
}

CDR_RESULT IMS_CDR_TrackVerify(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return TrackVerify(d, g_devices.For(d).ts, track, false);
}

CDR_RESULT IMS_CDR_TrackClose(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return CloseTrack(d, g_devices.For(d).ts, kFamily);
}

DWORD IMS_CDR_DiscSeek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block, SRB_POSTPROC post)
{
    return Seek10(MakeDev(srb, ha, target, lun), block, post);
}

DWORD IMS_CDR_DiscRead(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block, void* buffer,
                       WORD* blocks, WORD blockSize, SRB_POSTPROC post)
{
    // The address is absolute on the disc and no open track is needed. A null blocks asks for 0
    // blocks.
    return Read10(MakeDev(srb, ha, target, lun), buffer, block, blocks ? *blocks : 0, blockSize, post);
}

CDR_RESULT IMS_CDR_ModeSelectBlockSizeSpeed(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, WORD blockSize,
                                            BYTE speed, BYTE testWrite)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    if (HasSpeedPage(d))
        return SelectPage23(d, blockSize, speed, testWrite);
    return SelectBlockLength(d, blockSize);
}

DWORD IMS_CDR_ReserveTrack(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD blocks, SRB_POSTPROC post)
{
    return ReserveTrackE4(MakeDev(srb, ha, target, lun), blocks, post);
}

DWORD IMS_CDR_ReadDiscCapacity(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* lastBlock,
                               DWORD* blockLength)
{
    return ReadDiscCapacityOp(MakeDev(srb, ha, target, lun), lastBlock, blockLength, 0);
}

DWORD IMS_CDR_FirstWritableAddr(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, BYTE typeBit2,
                                BYTE addressType, BYTE byte7Bit0, DWORD* address)
{
    return FirstWritableE2(MakeDev(srb, ha, target, lun), track, typeBit2, addressType, byte7Bit0, kFamily, address);
}

DWORD IMS_CDR_Fixation(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE immediate, BYTE flag, BYTE type,
                       SRB_POSTPROC post)
{
    // The mask keeps bit 3 clear, because FixationE9 uses it for the keep-open flag: type 9 goes
    // out as 1.
    return FixationE9(MakeDev(srb, ha, target, lun), immediate, flag, static_cast<BYTE>(type & 7), post);
}

DWORD IMS_CDR_TestUnitReady(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* ready)
{
    return TestUnitReadyOp(MakeDev(srb, ha, target, lun), ready);
}

DWORD IMS_CDR_StartStop(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE start, SRB_POSTPROC post)
{
    return StartStopUnit(MakeDev(srb, ha, target, lun), true, start != 0, false, post);
}

// Reservations are not counted, so the RELEASE after a failed track open or at the end of a
// disc-at-once run also ends one taken here.
DWORD IMS_CDR_ReserveUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty, BYTE deviceId,
                          SRB_POSTPROC post)
{
    return Reserve6(MakeDev(srb, ha, target, lun), thirdParty != 0, deviceId, post);
}

DWORD IMS_CDR_ReleaseUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty, BYTE deviceId,
                          SRB_POSTPROC post)
{
    return Release6(MakeDev(srb, ha, target, lun), thirdParty != 0, deviceId, post);
}

DWORD IMS_CDR_LockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return PreventAllow(MakeDev(srb, ha, target, lun), true, post);
}

DWORD IMS_CDR_UnlockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return PreventAllow(MakeDev(srb, ha, target, lun), false, post);
}

DWORD IMS_CDR_Recover(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    BYTE cdb[10] = {0xEC};
    return Vendor10(MakeDev(srb, ha, target, lun), cdb, 0, nullptr, 0, post);
}

// The return is a yes or no, not a command status; 0 also covers a drive that did not answer.
DWORD IMS_CDR_SupportSpeedSelectDummyWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun)
{
    return HasSpeedPage(MakeDev(srb, ha, target, lun)) ? 1 : 0;
}

DWORD IMS_CDR_FlushCache(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return SynchronizeCache(MakeDev(srb, ha, target, lun), post);
}

DWORD IMS_CDR_ReadSubChannel(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, WORD length,
                             BYTE subQ, BYTE format, BYTE track, SRB_POSTPROC post)
{
    return ReadSubChannel(MakeDev(srb, ha, target, lun), buffer, length, false, subQ != 0, format, track, post);
}

DWORD IMS_CDR_Diagnostic(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return SendDiagnostic(MakeDev(srb, ha, target, lun), nullptr, 0, true, post);
}

WORD IMS_CDR_GetLastFailedSRB(void* dest, WORD length)
{
    return CopyLastFailed(dest, length);
}

// Reserves and locks the unit, then goes on only while each further step gives status 1. The steps
// are waited for, and the unnamed post argument is not used. Of the 0xEE command only the status
// counts, not the four bytes it returns.
CDR_RESULT IMS_CDR_DiscAtOnceStart(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, WORD writeMode, WORD,
                                   BYTE speed, BYTE flag, const void* cueSheet, WORD cueLength, SRB_POSTPROC)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    Reserve6(d, false, 0);
    PreventAllow(d, true);
    BYTE session[4] = {};
    BYTE rs[10] = {0xEE, 0, 0, 0, 0, 0, 0, 0, 4, 0};
    CDR_RESULT r = Vendor10(d, rs, SRB_DIR_IN, session, 4);
    // Raw 2352-byte blocks go through the speed page here, with no fallback to 2048. Write mode 4
    // asks for simulation.
    if (r == CDR_STATUS_DONE)
        r = SelectPage23(d, 2352, speed, writeMode == 4 ? 1 : 0);
    if (r == CDR_STATUS_DONE) {
        // A flag of 2 gives (2 & 7) | 8 = 0x0A in byte 6, and a cue sheet of 288 bytes puts 01 20
        // in bytes 7 and 8.
        BYTE cdb[10] = {0xED, 0, 0, 0, 0, 0, static_cast<BYTE>((flag & 7) | 8)};
        SetBe16(cdb + 7, cueLength);
        r = Vendor10(d, cdb, SRB_DIR_OUT, const_cast<void*>(cueSheet), cueLength);
    }
    if (r != CDR_STATUS_DONE)
        CleanUp(d);
    return r;
}

DWORD IMS_CDR_DiscAtOnceWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, WORD blocks,
                              WORD blockSize, SRB_POSTPROC post)
{
    return Write10(MakeDev(srb, ha, target, lun), buffer, 0, blocks, blockSize, 0, SRB_DIR_OUT, post);
}

// Even with post the flush is waited for, up to 15 minutes; only the final unlock is posted. The
// unit stays reserved and locked until the flush call returns. The result is the flush's status,
// not the unlock's.
DWORD IMS_CDR_DiscAtOnceFinish(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    // The drive writes the lead-out and the table of contents before it answers.
    DWORD st = SynchronizeCache(d, nullptr, kTocWriteWaitMs);
    Release6(d, false, 0);
    PreventAllow(d, false, post);
    return st;
}

}  // extern "C"
