/*
 * Drives Yamaha recorders: each exported call builds a device from the caller's request block and
 * address, then sends a SCSI command or hands over to the code shared by the recorder families.
 * Track-at-once goes through open, write or read, and close, with the open track kept per device
 * between the calls; the shared code reaches the Yamaha steps through the kFamily table.
 * Disc-at-once runs as start, write and finish and bypasses that table. Both ways change the
 * drive's block length and speed through mode page 0x31, and put saved values back at the end.
 */
#include "drives/recorders/yamaha/tamsork.h"

#include "drives/recorders/common/cdrio.h"
#include "drives/recorders/common/generic.h"
#include "drives/recorders/common/trackstate.h"

#include <cstring>

using namespace cdr;

namespace {

constexpr DWORD kReadyWaitMs = 10000;   // one TEST UNIT READY
constexpr int kReadyPolls = 61;         // after a close, one a second
constexpr DWORD kLeadInWaitMs = 60000;  // the drive writing its lead-in before disc-at-once data

// What must last between calls for one drive. The saved values are those to restore after writing;
// the defaults of 2048 bytes and double speed serve when the drive's own settings could not be
// read.
struct YamahaState {
    TrackState ts{};
    WORD savedBlockLength = 2048;
    BYTE savedSpeed = 2;
};

// Open, write and close arrive as separate calls, and each finds the state again through the
// device it builds from its own arguments.
DeviceTable<YamahaState> g_devices;

// The speed sits in the upper four bits, which leaves bit 0 free for the test-write flag. Any
// speed other than 1 or 2 is sent as the code that SpeedFromCode reads as 4, so 3 and 6 both
// become 4.
BYTE SpeedCode(BYTE speed)
{
    switch (speed) {
    case 1: return 0x00;
    case 2: return 0x10;
    default: return 0x20;
    }
}

BYTE SpeedFromCode(BYTE code)
{
    // The shift drops the test-write flag: 0x11 gives 1, which is double speed.
    switch (code >> 4) {
    case 0: return 1;
    case 1: return 2;
    default: return 4;
    }
}

// Sets block length, speed and test-write together; every call replaces all three. The list is 12
// bytes of header and block descriptor plus a page of 4, which is the code, the length and the 2
// bytes the length counts. Double speed with test-write gives 0x10 | 1 = 0x11.
CDR_RESULT SelectPage31(const Dev& d, WORD blockSize, BYTE speed, bool testWrite)
{
    BYTE list[16] = {};
    HeaderFromPage0(d, list, 12);
    SetModeBlockLength(list, blockSize);
    WRITE_PARAMETERS_PAGE& page = ModePage<WRITE_PARAMETERS_PAGE>(list);
    page.bPageCode = 0x31;
    page.bPageLength = 2;
    page.bSpeedTestWrite = static_cast<BYTE>(SpeedCode(speed) | (testWrite ? 1 : 0));
    return SelectPageReadBack(d, list, 16, sizeof page);
}

CDR_RESULT SelectPage32(const Dev& d, WORD blockSize)
{
    // 12 bytes of header and block descriptor plus a page of 8: the code, the length byte and the
    // 6 bytes it counts.
    BYTE list[20] = {};
    HeaderFromPage0(d, list, 12);
    SetModeBlockLength(list, blockSize);
    YAMAHA_DAO_PAGE& page = ModePage<YAMAHA_DAO_PAGE>(list);
    page.bPageCode = 0x32;
    page.bPageLength = 6;
    page.bMode = 4;
    return SelectPageReadBack(d, list, 20, sizeof page);
}

DWORD SelectBlockLength(const Dev& d, WORD blockSize)
{
    // Only the header and the block descriptor are sent, with no page after them, so the speed and
    // the test-write flag stay as they are in the drive.
    BYTE list[12] = {};
    HeaderFromPage0(d, list, 12);
    SetModeBlockLength(list, blockSize);
    return Tries(10, 500, [&] { return ModeSelect6(d, list, 12, false); });
}

// If the drive does not answer, the values saved earlier, or the defaults, stay in place. The
// test-write flag is not saved, so a later restore returns the drive to real writing.
void SaveSettings(const Dev& d, YamahaState& s)
{
    BYTE answer[16] = {};
    if (ModeSense6(d, answer, 16, 0, 0x31) == CDR_STATUS_DONE) {
        s.savedBlockLength = static_cast<WORD>(ModeBlockLength(answer));
        s.savedSpeed = SpeedFromCode(ModePage<WRITE_PARAMETERS_PAGE>(answer).bSpeedTestWrite);
    }
}

// The 0xE5 answer is read when its byte 0 is 18.
bool TrackInfoValid(const BYTE* answer)
{
    return TrackInfoOf(answer).bLength == 18;
}

// A blank disc answers the table of contents with its header alone.
const TocInfoForm kTocInfo = {12, 19, TrackInfoValid, true};

// WRITE TRACK: the type and the caller's bits in byte 6, the XA bit in byte 9.
DWORD SendWriteTrack(const Dev& d, BYTE track, BYTE type, BYTE options, bool xa, Post post)
{
    // No data goes with this command; the blocks follow in separate writes. The caller's options
    // are laid over the type code in the same byte, which is why WriteTrackOptions keeps them to
    // bits 3 to 5.
    BYTE cdb[10] = {0xE6, 0, 0, 0, 0, track, static_cast<BYTE>(type | options), 0, 0,
                    static_cast<BYTE>(xa ? 0x40 : 0)};
    return Vendor10(d, cdb, 0, nullptr, 0, post);
}

// The caller's three WRITE TRACK bits of the opens and the disc-at-once start: byte 6 bits 3-5.
BYTE WriteTrackOptions(BYTE bit3, BYTE bit4, BYTE bit5)
{
    // Only the lowest bit of each argument counts: 1, 0, 1 gives 0x08 | 0x20 = 0x28, and an
    // argument of 2 counts as 0.
    return static_cast<BYTE>(((bit3 & 1) << 3) | ((bit4 & 1) << 4) | ((bit5 & 1) << 5));
}

// After a pause of a second each, until the drive is ready again (at most a minute).
DWORD PollReady(const Dev& d)
{
    DWORD st = 0;
    for (int i = 0; i < kReadyPolls; ++i) {
        // The pause comes before the first test too, so even a drive that is ready at once costs a
        // second. If it never gets ready, the status of the last test is returned.
        DelayMilliseconds(1000);
        st = TestUnitReadyWithin(d, kReadyWaitMs);
        if (st == CDR_STATUS_DONE)
            break;
    }
    return st;
}

// Releases the tray after a failed open or disc-at-once start. It uses a request block of its own,
// so the caller's still holds the status and sense of the command that failed.
void CleanUpOpen(const Dev& d)
{
    DelayMilliseconds(2000);
    OwnDev own(d);
    PreventAllow(own.dev, false);
}

// The shared open knows nothing of YamahaState, so this step looks the state up itself.
void SaveOpenSettings(const Dev& d)
{
    SaveSettings(d, g_devices.For(d));
}

CDR_RESULT ReadOpenTrackInfo(const Dev& d, TrackState& ts, BYTE track)
{
    return OpenTrackInfo(d, ts, track, kTocInfo);
}

CDR_RESULT StartWrite(const Dev& d, const OpenArgs& args, WORD blockSize)
{
    // The mode page goes first, as the drive needs the block length, the speed and the test-write
    // flag before WRITE TRACK begins the track. If it fails, no track is started.
    const CDR_RESULT r = SelectPage31(d, blockSize, args.speed, args.openMode == CDR_OPEN_TEST_WRITE);
    if (r != CDR_STATUS_DONE)
        return r;
    return SendWriteTrack(d, args.track, FormTypeCode(args.dataForm), args.writeTrackOptions, args.writeTrackXa,
                          nullptr);
}

// TrackOpenEx sets the speed with the block size; TrackOpen the block length alone.
CDR_RESULT SetReadBlockSize(const Dev& d, const OpenArgs& args, WORD blockSize)
{
    if (args.ex)
        return SelectPage31(d, blockSize, args.speed, false);
    return SelectBlockLength(d, blockSize);
}

// A failed flush is what the caller must see: the polls then keep off its request block.
DWORD SettleAfterClose(const Dev& caller, const Dev& own, bool flushFailed)
{
    // The settings go back through the own request block and their result is dropped, so the
    // caller sees how the wait for the drive ended and not how the restore did. The restore also
    // ends test-write, which is why a fixation after a simulated track is a real one on this
    // drive.
    const YamahaState& s = g_devices.For(own);
    const DWORD ready = PollReady(flushFailed ? own : caller);
    SelectPage31(own, s.savedBlockLength, s.savedSpeed, false);
    return ready;
}

// The entries are matched by position, so they must keep the order of the fields in FamilyTraits.
// The steps named here are the ones that the shared open and close call back.
const FamilyTraits kFamily = {
    SaveOpenSettings, false, ReadOpenTrackInfo, StartWrite, SetReadBlockSize, CleanUpOpen, SettleAfterClose, true, 7,
};

// Describes a plain open, without a block size of the caller's or the XA bit;
// YAMAHA_CDR_TrackOpenEx sets these afterwards.
OpenArgs Args(BYTE track, WORD openMode, WORD dataForm, BYTE speed, BYTE options)
{
    return OpenArgs{track, openMode, dataForm, speed, false, 0, options, false};
}

}  // namespace

extern "C" {

DWORD YAMAHA_CDR_DLLInit(CDR_INIT_INFO* info)
{
    return InitDriver(info);
}

HANDLE YAMAHA_CDR_GetParent(void)
{
    return ParentWindow();
}

HANDLE YAMAHA_CDR_SetParent(HANDLE parent)
{
    return ReplaceParentWindow(parent);
}

DWORD YAMAHA_CDR_GetCacheSize(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* size)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    YAMAHA_INQUIRY answer{};
    DWORD st = Tries(4, 0, [&] { return Inquiry(d, &answer, sizeof answer, true); });
    // The buffer field is used only if the answer has the expected length. Otherwise the size is
    // left untouched although the status is done, so the caller should set it beforehand. The
    // field counts blocks of 2048 bytes, high byte first: 256 blocks give 524288.
    if (st == CDR_STATUS_DONE && answer.bAdditionalLength == 0x33 && size)
        *size = static_cast<DWORD>(GetBe16(answer.bufferBlocks)) * 2048;
    return st;
}

DWORD YAMAHA_CDR_GetDiscSessionTrackInfo(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DISC_INFO* info)
{
    return TocDiscInfo(MakeDev(srb, ha, target, lun), info, kTocInfo);
}

DWORD YAMAHA_CDR_OpenTray(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun)
{
    BYTE cdb[10] = {0xE7};
    return Vendor10(MakeDev(srb, ha, target, lun), cdb, 0, nullptr, 0);
}

CDR_RESULT YAMAHA_CDR_TrackOpen(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, WORD openMode,
                                WORD dataForm, BYTE speed, BYTE writeTrackBit3, BYTE writeTrackBit4,
                                BYTE writeTrackBit5)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    const BYTE options = WriteTrackOptions(writeTrackBit3, writeTrackBit4, writeTrackBit5);
    return OpenTrack(d, g_devices.For(d).ts, Args(track, openMode, dataForm, speed, options), kFamily);
}

CDR_RESULT YAMAHA_CDR_TrackOpenEx(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                  WORD openMode, WORD dataForm, BYTE speed, BYTE writeTrackBit3,
                                  BYTE writeTrackBit4, BYTE writeTrackBit5, WORD blockSize, BYTE xa)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    OpenArgs args =
        Args(track, openMode, dataForm, speed, WriteTrackOptions(writeTrackBit3, writeTrackBit4, writeTrackBit5));
    // With ex set, an open for reading selects page 0x31 with the speed instead of the block
    // length alone; see SetReadBlockSize.
    args.ex = true;
    args.exBlockSize = blockSize;
    args.writeTrackXa = xa != 0;
    return OpenTrack(d, g_devices.For(d).ts, args, kFamily);
}

CDR_RESULT YAMAHA_CDR_TrackRead(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, void* buffer,
                                WORD* blocks, WORD blockSize, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return TrackRead(d, g_devices.For(d).ts, track, buffer, blocks, blockSize, post, false);
}

CDR_RESULT YAMAHA_CDR_TrackWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, void* buffer,
                                 WORD blocks, WORD blockSize, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    // The plain write is the extended one with a flag of 0.
    return WriteOpenTrack(d, g_devices.For(d).ts, track, buffer, blocks, blockSize, 0, post);
}

CDR_RESULT YAMAHA_CDR_TrackWriteEx(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                   void* buffer, WORD blocks, WORD blockSize, BYTE flag, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return WriteOpenTrack(d, g_devices.For(d).ts, track, buffer, blocks, blockSize, flag, post);
}

CDR_RESULT YAMAHA_CDR_TrackSeek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, DWORD offset,
                                SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return TrackSeek(d, g_devices.For(d).ts, track, offset, post, false);
}

CDR_RESULT YAMAHA_CDR_TrackGetDataLength(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                         DWORD* length)
{
    // Answered from the state of the open track without a command to the drive; the request block
    // serves only to find that state. The first of the two flags tells the free length from the
    // data length.
    return TrackGetLength(g_devices.For(MakeDev(srb, ha, target, lun)).ts, track, length, false, false);
}

CDR_RESULT YAMAHA_CDR_TrackGetFreeLength(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                         DWORD* length)
{
    return TrackGetLength(g_devices.For(MakeDev(srb, ha, target, lun)).ts, track, length, true, false);
}

// The last argument is ignored. The close ends in SettleAfterClose, so it waits for the drive and
// restores the settings.
CDR_RESULT YAMAHA_CDR_TrackClose(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return CloseTrack(d, g_devices.For(d).ts, kFamily);
}

DWORD YAMAHA_CDR_DiscSeek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block, SRB_POSTPROC post)
{
    return Seek10(MakeDev(srb, ha, target, lun), block, post);
}

DWORD YAMAHA_CDR_DiscRead(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block, void* buffer,
                          WORD* blocks, WORD blockSize, SRB_POSTPROC post)
{
    // Works on disc addresses and needs no open track. The count is passed by value, so the
    // caller's is not updated, and a null pointer asks for 0 blocks.
    return Read10(MakeDev(srb, ha, target, lun), buffer, block, blocks ? *blocks : 0, blockSize, post);
}

CDR_RESULT YAMAHA_CDR_ModeSelectBlockSizeSpeed(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                               WORD blockSize, BYTE speed, BYTE testWrite)
{
    // Changes the drive's settings directly and saves nothing. A disc-at-once start that follows
    // reads this block length and speed as the ones to restore, but not the test-write flag.
    return SelectPage31(MakeDev(srb, ha, target, lun), blockSize, speed, testWrite != 0);
}

DWORD YAMAHA_CDR_ReserveTrack(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD blocks,
                              SRB_POSTPROC post)
{
    return ReserveTrackE4(MakeDev(srb, ha, target, lun), blocks, post);
}

DWORD YAMAHA_CDR_ReadDiscCapacity(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* lastBlock,
                                  DWORD* blockLength)
{
    return ReadDiscCapacityOp(MakeDev(srb, ha, target, lun), lastBlock, blockLength, 0);
}

DWORD YAMAHA_CDR_FirstWritableAddr(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, BYTE typeBit2,
                                   BYTE addressType, BYTE byte7Bit0, DWORD* address)
{
    return FirstWritableE2(MakeDev(srb, ha, target, lun), track, typeBit2, addressType, byte7Bit0, kFamily, address);
}

DWORD YAMAHA_CDR_Fixation(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE immediate, BYTE flag,
                          BYTE type, SRB_POSTPROC post)
{
    // Only the low three bits of the type are passed on, so 9 is sent as 1. The command follows
    // the test-write flag of page 0x31: while that is set it succeeds and leaves the session open.
    return FixationE9(MakeDev(srb, ha, target, lun), immediate, flag, static_cast<BYTE>(type & 7), post);
}

DWORD YAMAHA_CDR_TestUnitReady(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* ready)
{
    // Cleared before the command, so every failure leaves 0. A caller that wants only the status
    // may pass null.
    if (ready)
        *ready = 0;
    DWORD st = TestUnitReadyWithin(MakeDev(srb, ha, target, lun), kReadyWaitMs);
    if (st == CDR_STATUS_DONE && ready)
        *ready = 1;
    return st;
}

DWORD YAMAHA_CDR_StartStop(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE start, SRB_POSTPROC post)
{
    return StartStopUnit(MakeDev(srb, ha, target, lun), true, start != 0, false, post);
}

DWORD YAMAHA_CDR_LockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return PreventAllow(MakeDev(srb, ha, target, lun), true, post);
}

DWORD YAMAHA_CDR_UnlockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return PreventAllow(MakeDev(srb, ha, target, lun), false, post);
}

DWORD YAMAHA_CDR_FlushCache(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return SynchronizeCache(MakeDev(srb, ha, target, lun), post);
}

DWORD YAMAHA_CDR_ReadSubChannel(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, WORD length,
                                BYTE subQ, BYTE format, BYTE track, SRB_POSTPROC post)
{
    return ReadSubChannel(MakeDev(srb, ha, target, lun), buffer, length, false, subQ != 0, format, track, post);
}

DWORD YAMAHA_CDR_Diagnostic(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return SendDiagnostic(MakeDev(srb, ha, target, lun), nullptr, 0, true, post);
}

// Prepares the drive in a fixed order: tray locked, settings saved, pages 0x31 and 0x32 selected,
// cue sheet sent, WRITE TRACK last. The settings must be saved before page 0x31 replaces them, and
// YAMAHA_CDR_DiscAtOnceFinish puts them back.
CDR_RESULT YAMAHA_CDR_DiscAtOnceStart(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, WORD writeMode,
                                      WORD dataForm, BYTE speed, BYTE writeTrackBit3, BYTE writeTrackBit4,
                                      BYTE writeTrackBit5, const void* cueSheet, WORD cueLength, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    YamahaState& s = g_devices.For(d);
    PreventAllow(d, true);
    SaveSettings(d, s);
    // Starts as done, and each step below runs only while it still is, so the first failure is the
    // result returned.
    CDR_RESULT r = 1;
    const WORD bs = FormBlockSize(dataForm);
    const BYTE type = FormTypeCode(dataForm);
    // Mode 3 writes and mode 4 is the same with test-write on. The check comes after the tray was
    // locked, so a refused mode or form has to pass through the clean-up below as well.
    if (writeMode != 3 && writeMode != 4)
        r = CDR_MAKE_RESULT(CDR_ERR_BAD_MODE, 1);
    else if (bs == 0 || type == 0)
        r = CDR_MAKE_RESULT(CDR_ERR_BAD_MODE, 1);
    if (r == CDR_STATUS_DONE)
        r = SelectPage31(d, bs, speed, writeMode == 4);
    if (r == CDR_STATUS_DONE)
        r = SelectPage32(d, bs);
    if (r == CDR_STATUS_DONE) {
        BYTE cdb[10] = {0xEA};
        // The length goes into bytes 7 and 8, high byte first: 0x0120 is sent as 01 20.
        SetBe16(cdb + 7, cueLength);
        r = Vendor10(d, cdb, 0, const_cast<void*>(cueSheet), cueLength);
    }
    // Only this last command gets the caller's post routine; the ones before it must have finished
    // before the next can be sent.
    if (r == CDR_STATUS_DONE)
        r = SendWriteTrack(d, 0, type, WriteTrackOptions(writeTrackBit3, writeTrackBit4, writeTrackBit5), false,
                           post);
    // With a post routine WRITE TRACK may still be running here, so a status other than done does
    // not yet mean a failure.
    if (!post && r != CDR_STATUS_DONE)
        CleanUpOpen(d);
    return r;
}

DWORD YAMAHA_CDR_DiscAtOnceWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, WORD blocks,
                                 WORD blockSize, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    // The address is 0 in every call: the blocks are laid down in the order they are sent,
    // following the cue sheet.
    DWORD st = Write10(d, buffer, 0, blocks, blockSize, 0, SRB_DIR_OUT, post);
    // The result is not known yet when a post routine is used, so the repeat below is only for
    // callers that wait.
    if (post)
        return st;
    // The drive answers that it is still writing the lead-in; the data goes again once it is done.
    DWORD last = Ticks(), waited = 0;
    // Only the sense code 0xB8 is worth a repeat; any other error goes back at once. The sense is
    // read from the caller's request block, which each repeat fills anew.
    while (st == CDR_STATUS_ERROR && SenseAsc(srb) == 0xB8 && waited <= kLeadInWaitMs) {
        DelayMilliseconds(10);
        const DWORD now = Ticks();
        // Adds up the steps between two readings. If the tick counter wraps, say from 0xFFFFFFF0
        // to 5, that step counts as 0 instead of ending the wait early.
        waited += now >= last ? now - last : 0;
        last = now;
        st = Write10(d, buffer, 0, blocks, blockSize, 0, SRB_DIR_OUT, nullptr);
    }
    return st;
}

DWORD YAMAHA_CDR_DiscAtOnceFinish(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    YamahaState& s = g_devices.For(d);
    // The drive writes the lead-out and the table of contents before it answers.
    SynchronizeCache(d, nullptr, kTocWriteWaitMs);
    // The mode page is restored only after the drive has been polled, and the tray is released
    // last, so that the disc stays locked in while the drive is finishing it.
    PollReady(d);
    SelectPage31(d, s.savedBlockLength, s.savedSpeed, false);
    return PreventAllow(d, false, post);
}

WORD YAMAHA_CDR_GetLastFailedSRB(void* dest, WORD length)
{
    // Takes no device: the record copied is not part of the per-device state above.
    return CopyLastFailed(dest, length);
}

}  // extern "C"
