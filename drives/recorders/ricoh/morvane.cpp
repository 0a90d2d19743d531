/*
 * Drives one recorder family by filling in mode parameter lists and vendor command blocks and
 * passing them to the shared cdr request helpers. Each device has a RicohState in g_devices, which
 * carries the open track and the drive settings saved before writing from one exported call to the
 * next. Track opens and closes run through the shared OpenTrack and CloseTrack, and kFamily
 * supplies the steps that differ for this drive. Disc-at-once goes around the track state: start
 * saves the settings and sends the cue sheet, writes and a cache flush follow, and finish puts the
 * settings back and unlocks the medium.
 */
#include "drives/recorders/ricoh/morvane.h"

#include "drives/recorders/common/cdrio.h"
#include "drives/recorders/common/generic.h"
#include "drives/recorders/common/trackstate.h"

#include <cstring>

using namespace cdr;

namespace {

// Per-device memory that has to outlive a single exported call. The defaults of 2048 bytes and
// speed 2 are what a restore sends if SaveSettings has not yet had a good answer from the drive.
struct RicohState {
    TrackState ts{};
    WORD savedBlockLength = 2048;
    BYTE savedSpeed = 2;
};

// Every export looks its device up here again, so state set by an open is found by the later write
// or close for the same device.
DeviceTable<RicohState> g_devices;

// Reads the current descriptor and page 0x31 into the state for a later restore. If the request
// fails, the earlier saved values stay as they were. Call it before changing the parameters, or
// the changed values become the ones restored.
void SaveSettings(const Dev& d, RicohState& s)
{
    BYTE answer[16] = {};
    if (ModeSense6(d, answer, 16, 0, 0x31) == CDR_STATUS_DONE) {
        s.savedBlockLength = static_cast<WORD>(ModeBlockLength(answer));
        // The speed is the high four bits, so the shift drops the test-write bit: 0x21 is saved as
        // speed 2.
        s.savedSpeed = ModePage<WRITE_PARAMETERS_PAGE>(answer).bSpeedTestWrite >> 4;
    }
}

// The 12-byte block length select and its read-back (step 5 and 6 of the write parameters).
CDR_RESULT SetBlockLength(const Dev& d, WORD blockSize)
{
    // Twelve bytes hold the four-byte mode header and one eight-byte block descriptor. No mode
    // page follows, so this select carries no speed or test-write setting.
    BYTE list[12] = {};
    ModeListHeader(list).bDescriptorLength = 8;
    SetModeBlockLength(list, blockSize);
    DWORD st = Tries(10, 500, [&] { return ModeSelect6(d, list, 12, false); });
    if (st != CDR_STATUS_DONE)
        return st;
    BYTE answer[16] = {};
    st = ModeSense6(d, answer, 16, 0, 0x31);
    if (st != CDR_STATUS_DONE)
        return st;
    // A select can be accepted without the drive taking the value, so the length is read back.
    // Both sides go through ModeBlockLength and are therefore compared in the same form. On a
    // mismatch the result pairs the read-back error with the done status of the sense request.
    if (ModeBlockLength(answer) != ModeBlockLength(list))
        return CDR_MAKE_RESULT(CDR_ERR_READBACK, st);
    return st;
}

// Page 0x31 always goes out with a 2048-byte block descriptor; the block length asked for
// follows in a select of its own.
CDR_RESULT SetWriteParameters(const Dev& d, WORD blockSize, BYTE speed, bool testWrite)
{
    BYTE answer[16] = {};
    // Only the status of this sense counts. The page sent below is built from zeros and takes
    // nothing from the answer, but a drive that cannot return the page ends the call before
    // anything is changed.
    DWORD st = Tries(4, 500, [&] { return ModeSense6(d, answer, 16, 0, 0x31); });
    if (st != CDR_STATUS_DONE)
        return st;
    BYTE list[16] = {};
    ModeListHeader(list).bDescriptorLength = 8;
    SetModeBlockLength(list, 2048);
    WRITE_PARAMETERS_PAGE& page = ModePage<WRITE_PARAMETERS_PAGE>(list);
    page.bPageCode = 0x31;
    page.bPageLength = 2;
    // Speed goes into the high four bits and test write into bit 0: speed 2 with test write gives
    // 0x21, without it 0x20. Only the low four bits of speed survive the cast to a byte.
    page.bSpeedTestWrite = static_cast<BYTE>((testWrite ? 1 : 0) | (speed << 4));
    const CDR_RESULT r = SelectPageReadBack(d, list, 16, sizeof page);
    if (r != CDR_STATUS_DONE)
        return r;
    return SetBlockLength(d, blockSize);
}

// Unlike the write parameters, the wanted block size goes out in the same select as the page, with
// no second select. The speed and test-write byte stays zero because the list starts cleared.
CDR_RESULT SetReadParameters(const Dev& d, WORD blockSize)
{
    BYTE answer[16] = {};
    ModeSense6(d, answer, 16, 0, 0x31);
    BYTE list[16] = {};
    ModeListHeader(list).bDescriptorLength = 8;
    SetModeBlockLength(list, blockSize);
    WRITE_PARAMETERS_PAGE& page = ModePage<WRITE_PARAMETERS_PAGE>(list);
    page.bPageCode = 0x31;
    page.bPageLength = 2;
    return SelectPageReadBack(d, list, 16, sizeof page);
}

// Asks for the full 20 bytes whatever form the drive answers in; callers tell the forms apart
// afterwards by the length byte.
DWORD SendTrackInfo(const Dev& d, BYTE track, BYTE* answer20)
{
    return TrackInfoE5(d, track, answer20, 20, SRB_DIR_IN);
}

// A length byte of 19 marks the long answer and 11 the short one. Free blocks are taken only from
// the long form, and an answer with any other length is not interpreted at all.
bool LongForm(const BYTE* answer) { return TrackInfoOf(answer).bLength == 19; }
bool KnownForm(const BYTE* answer) { return LongForm(answer) || TrackInfoOf(answer).bLength == 11; }

// Fills ts from the drive's answer for one track. Track 0 asks for the track after the last one.
// If a request fails, ts is left untouched and the status is returned as it is.
CDR_RESULT ReadTrackInfo(const Dev& d, TrackState& ts, BYTE track)
{
    BYTE answer[20];
    DWORD st;
    if (track == 0) {
        st = SendTrackInfo(d, 1, answer);
        if (st != CDR_STATUS_DONE)
            return st;
        // The answer for track 1 also names the last track. With a last track of 5, track 6 is
        // tried first; if the drive refuses it with sense code 0xAB, the loop below falls back to
        // 5. It stops at track 1, so the number never reaches 0.
        track = static_cast<BYTE>(TrackInfoOf(answer).bLastTrack + 1);
    }
    st = SendTrackInfo(d, track, answer);
    // A track the drive does not know yet: step back to the one before.
    while (st != CDR_STATUS_DONE && SenseAsc(d.srb) == 0xAB && track > 1) {
        --track;
        st = SendTrackInfo(d, track, answer);
    }
    if (st != CDR_STATUS_DONE)
        return st;
    // The request succeeded but its layout is unknown, so the state is marked as not open instead
    // of being filled from bytes that might mean something else.
    if (!KnownForm(answer)) {
        ts.open = 0;
        return CDR_MAKE_RESULT(CDR_ERR_TRACK_INFO, st);
    }
    StateFromTrackInfo(ts, track, answer, LongForm(answer));
    return st;
}

void SaveOpenSettings(const Dev& d)
{
    SaveSettings(d, g_devices.For(d));
}

// The write parameters always go out with 2048-byte blocks; the open's block size follows.
CDR_RESULT StartWrite(const Dev& d, const OpenArgs& args, WORD blockSize)
{
    // Test write is switched on for exactly one open mode; every other mode reaching this step
    // writes with the bit clear.
    const CDR_RESULT r = SetWriteParameters(d, 2048, args.speed, args.openMode == CDR_OPEN_TEST_WRITE);
    if (r != CDR_STATUS_DONE)
        return r;
    return SetBlockLength(d, blockSize);
}

CDR_RESULT SetReadBlockSize(const Dev& d, const OpenArgs&, WORD blockSize)
{
    return SetReadParameters(d, blockSize);
}

// Lets the medium be removed again after a failed start. The request is sent through its own
// OwnDev, not through the caller's d.
void CleanUpOpen(const Dev& d)
{
    OwnDev own(d);
    PreventAllow(own.dev, false);
}

// Puts back what SaveOpenSettings stored. The state is looked up through own, so own must lead to
// the same table entry as the device that was opened. Neither request's result is passed on: the
// step reports done even if the restore fails.
DWORD RestoreAfterClose(const Dev&, const Dev& own, bool)
{
    const RicohState& s = g_devices.For(own);
    Tries(4, 500, [&] { return TestUnitReady(own); });
    SetWriteParameters(own, s.savedBlockLength, s.savedSpeed, false);
    return CDR_STATUS_DONE;
}

// The initialiser is positional, so its entries must keep the order of the members of
// FamilyTraits. Open, close and the first writable address query all use this one table.
const FamilyTraits kFamily = {
    SaveOpenSettings, true, ReadTrackInfo, StartWrite, SetReadBlockSize, CleanUpOpen, RestoreAfterClose, false, 3,
};

// Shared by both track opens. The plain one passes ex as false and a block size of 0; the extended
// one passes true and the caller's size.
CDR_RESULT Open(const Dev& d, BYTE track, WORD openMode, WORD dataForm, BYTE speed, bool ex, WORD exBlockSize)
{
    return OpenTrack(d, g_devices.For(d).ts, OpenArgs{track, openMode, dataForm, speed, ex, exBlockSize, 0, false},
                     kFamily);
}

// The first write after an open uses vendor command 0xE6, which also tells the drive the track and
// its data type. Later writes are ordinary Write10 requests. The firstWriteSent flag in the
// device's state chooses between them.
CDR_RESULT WriteCommon(const Dev& d, BYTE track, void* buffer, WORD blocks, WORD blockSize, Post post)
{
    RicohState& s = g_devices.For(d);
    if (!NamesOpenTrack(s.ts, track, true))
        return CDR_MAKE_RESULT(CDR_ERR_NO_TRACK, 1);
    // Once the track has been started, the data continues with a fixed block address of 0; the
    // caller's position is not passed on.
    if (s.ts.firstWriteSent)
        return Write10(d, buffer, 0, blocks, blockSize, 0, SRB_DIR_OUT, post);
    BYTE type = 1;
    bool raw = false;
    // The data form becomes a type in the low bits, and raw adds 4. Form 2 gives 2, form 3 gives 0
    // + 4 = 4, form 4 gives 1 + 4 = 5, and any other form gives 1.
    switch (s.ts.dataForm) {
    case 2: type = 2; break;
    case 3: type = 0; raw = true; break;
    case 4: type = 1; raw = true; break;
    default: type = 1; break;
    }
    // A track number of 0 that passed the check above stands for the open track, so its real
    // number from the state goes into the command.
    BYTE cdb[10] = {0xE6, 0, 0, 0, 0, track ? track : s.ts.track, static_cast<BYTE>(type | (raw ? 4 : 0))};
    SetBe16(cdb + 7, blocks);
    // The count is widened before multiplying because the byte total easily exceeds 16 bits: 60
    // blocks of 2352 bytes are 141120 bytes.
    DWORD st = Vendor10(d, cdb, SRB_DIR_OUT, buffer, static_cast<DWORD>(blocks) * blockSize, post);
    s.ts.firstWriteSent = true;
    return st;
}

}  // namespace

extern "C" {

DWORD RICOH2_CDR_DLLInit(CDR_INIT_INFO* info)
{
    return InitDriver(info);
}

HANDLE RICOH2_CDR_GetParent(void)
{
    return ParentWindow();
}

HANDLE RICOH2_CDR_SetParent(HANDLE parent)
{
    return ReplaceParentWindow(parent);
}

// Builds the disc description in stages: disc status from the mode header, sessions, track range,
// capacity, one entry per track, then free space. Each stage before the free space ends the call
// on a failed request, leaving the fields gathered so far in info.
DWORD RICOH2_CDR_GetDiscSessionTrackInfo(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DISC_INFO* info)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    if (!info)
        return CDR_MAKE_RESULT(CDR_ERR_BAD_MODE, 1);
    // The entry counters below are only incremented, so they depend on starting from zero.
    std::memset(info, 0, DISC_INFO_SIZE);
    BYTE answer[20];
    BYTE m[16] = {};
    DWORD st = Tries(4, 0, [&] { return ModeSense6(d, m, 16, 0, 0x31); });
    if (st != CDR_STATUS_DONE)
        return st;
    info->bDiscStatus = ModeListHeader(m).bMediumType;
    // 804 bytes are the four-byte header plus 100 descriptors of eight bytes, enough for 99 tracks
    // and the lead-out.
    BYTE toc[804] = {};
    st = Tries(4, 0, [&] { return ReadToc(d, toc, sizeof toc, false, 1, 0xC0); });
    if (st != CDR_STATUS_DONE)
        return st;
    info->bFirstSession = TocHeader(toc).bFirst;
    info->bLastSession = TocHeader(toc).bLast;
    for (int n = 1; n <= info->bFirstSession && info->bSessionEntries < 100; ++n) {
        std::memset(toc, 0, sizeof toc);
        st = Tries(4, 0, [&] { return ReadToc(d, toc, sizeof toc, false, static_cast<BYTE>(n), 0xC0); });
        if (st != CDR_STATUS_DONE)
            return st;
        const auto& first = TocDescriptor<TOC_SESSION_DESCRIPTOR>(toc, 0);
        SESSION_ENTRY& e = info->sessions[n - 1];
        e.bSession = first.bSession;
        e.bFirstTrack = first.bFirstTrack;
        e.dwStart = GetBe32(first.address);
        ++info->bSessionEntries;
    }
    // Clears the session answers out of the shared buffer before the ordinary table of contents is
    // read into it.
    std::memset(toc, 0, sizeof toc);
    st = Tries(4, 0, [&] { return ReadToc(d, toc, sizeof toc, false, 0, 0x00); });
    if (st != CDR_STATUS_DONE)
        return st;
    const BYTE first = TocHeader(toc).bFirst, last = TocHeader(toc).bLast;
    // A last track of 0 means there are no tracks, and the loop below is skipped. Otherwise both
    // ends count: tracks 3 to 7 give 5.
    info->bTracks = last ? static_cast<BYTE>(last - first + 1) : 0;
    CAPACITY_ANSWER cap{};
    st = Tries(4, 0, [&] { return ReadCapacity(d, &cap, 0x02); });
    if (st != CDR_STATUS_DONE)
        return st;
    info->dwDiscEnd = GetBe32(cap.lastBlock);
    info->bFirstTrack = first;
    info->bLastTrack = last;
    if (info->bTracks) {
        for (int t = first; t <= last; ++t) {
            // Entries are placed by distance from the first track, so with a first track of 3,
            // track 5 lands at index 2. The check keeps the index within 100 entries.
            const int at = t - first;
            if (at < 0 || at >= 100)
                break;
            st = Tries(4, 0, [&] { return SendTrackInfo(d, static_cast<BYTE>(t), answer); });
            if (st != CDR_STATUS_DONE)
                return st;
            // An unknown layout leaves this track's entry zeroed and uncounted. bTrackEntries can
            // therefore be smaller than bTracks, and the filled entries need not be contiguous.
            if (!KnownForm(answer))
                continue;
            EntryFromTrackInfo(info->tracks[at], static_cast<BYTE>(t), answer, LongForm(answer));
            ++info->bTrackEntries;
            // Only the first track can change the status. If bits 0x80 and 0x01 are set and its
            // data mode is 2, bit 0x01 is replaced by 0x02, so 0x81 becomes 0x82.
            if (t == first && (info->bDiscStatus & 0x81) == 0x81 && info->tracks[at].bDataMode == 2)
                info->bDiscStatus = static_cast<BYTE>((info->bDiscStatus & ~0x01) | 0x02);
        }
    }
    info->dwFreeBlocks = 0;
    // Free space is asked of the track after the last one, which needs a number no higher than 99.
    // With a last track of 12, track 13 is queried. Without both status bits 0x80 and 0x08, free
    // space stays 0.
    if ((info->bDiscStatus & 0x88) == 0x88 && last < 99) {
        st = Tries(4, 0, [&] { return SendTrackInfo(d, static_cast<BYTE>(last + 1), answer); });
        if (st == CDR_STATUS_DONE && LongForm(answer))
            info->dwFreeBlocks = GetBe32(TrackInfoOf(answer).freeBlocks);
        // A disc end of 0 takes the free count; otherwise free space is cut to the disc end. An
        // end of 300000 with 330000 free blocks reports 300000 free.
        if (info->dwDiscEnd == 0)
            info->dwDiscEnd = info->dwFreeBlocks;
        else if (info->dwDiscEnd < info->dwFreeBlocks)
            info->dwFreeBlocks = info->dwDiscEnd;
    }
    return st;
}

DWORD RICOH2_CDR_OpenTray(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun)
{
    return StartStopUnit(MakeDev(srb, ha, target, lun), true, false, true);
}

CDR_RESULT RICOH2_CDR_TrackOpen(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, WORD openMode,
                                WORD dataForm, BYTE speed)
{
    return Open(MakeDev(srb, ha, target, lun), track, openMode, dataForm, speed, false, 0);
}

CDR_RESULT RICOH2_CDR_TrackOpenEx(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, WORD openMode,
                                  WORD dataForm, BYTE speed, WORD blockSize, DWORD)
{
    return Open(MakeDev(srb, ha, target, lun), track, openMode, dataForm, speed, true, blockSize);
}

CDR_RESULT RICOH2_CDR_TrackRead(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, void* buffer,
                                WORD* blocks, WORD blockSize, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return TrackRead(d, g_devices.For(d).ts, track, buffer, blocks, blockSize, post, true);
}

CDR_RESULT RICOH2_CDR_TrackWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, void* buffer,
                                 WORD blocks, WORD blockSize, SRB_POSTPROC post)
{
    return WriteCommon(MakeDev(srb, ha, target, lun), track, buffer, blocks, blockSize, post);
}

CDR_RESULT RICOH2_CDR_TrackWriteEx(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                   void* buffer, WORD blocks, WORD blockSize, BYTE, SRB_POSTPROC post)
{
    return WriteCommon(MakeDev(srb, ha, target, lun), track, buffer, blocks, blockSize, post);
}

CDR_RESULT RICOH2_CDR_TrackSeek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, DWORD offset,
                                SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return TrackSeek(d, g_devices.For(d).ts, track, offset, post, true);
}

CDR_RESULT RICOH2_CDR_TrackGetDataLength(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                         DWORD* length)
{
    // Only the stored track state is handed over, not the device, so the answer reflects what the
    // state held at the time of the call.
    return TrackGetLength(g_devices.For(MakeDev(srb, ha, target, lun)).ts, track, length, false, true);
}

CDR_RESULT RICOH2_CDR_TrackGetFreeLength(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                         DWORD* length)
{
    return TrackGetLength(g_devices.For(MakeDev(srb, ha, target, lun)).ts, track, length, true, true);
}

CDR_RESULT RICOH2_CDR_TrackVerify(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return TrackVerify(d, g_devices.For(d).ts, track, true);
}

CDR_RESULT RICOH2_CDR_TrackClose(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return CloseTrack(d, g_devices.For(d).ts, kFamily);
}

DWORD RICOH2_CDR_DiscSeek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block, SRB_POSTPROC post)
{
    return Seek10(MakeDev(srb, ha, target, lun), block, post);
}

DWORD RICOH2_CDR_DiscRead(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block, void* buffer,
                          WORD* blocks, WORD blockSize, SRB_POSTPROC post)
{
    // A null count pointer is treated as 0 blocks. The count is passed by value, so the caller's
    // word is not updated with the amount read.
    return Read10(MakeDev(srb, ha, target, lun), buffer, block, blocks ? *blocks : 0, blockSize, post);
}

CDR_RESULT RICOH2_CDR_ModeSelectBlockSizeSpeed(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun,
                                               WORD blockSize, BYTE speed, BYTE testWrite)
{
    // Changes the drive without touching the saved settings. A disc-at-once start after this call
    // saves these values as the ones to restore.
    return SetWriteParameters(MakeDev(srb, ha, target, lun), blockSize, speed, testWrite != 0);
}

DWORD RICOH2_CDR_ReserveTrack(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD blocks,
                              SRB_POSTPROC post)
{
    return ReserveTrackE4(MakeDev(srb, ha, target, lun), blocks, post);
}

DWORD RICOH2_CDR_ReadDiscCapacity(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* lastBlock,
                                  DWORD* blockLength)
{
    return ReadDiscCapacityOp(MakeDev(srb, ha, target, lun), lastBlock, blockLength, 0x02);
}

DWORD RICOH2_CDR_FirstWritableAddr(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, BYTE typeBit2,
                                   BYTE addressType, BYTE byte7Bit0, DWORD* address)
{
    return FirstWritableE2(MakeDev(srb, ha, target, lun), track, typeBit2, addressType, byte7Bit0, kFamily, address);
}

DWORD RICOH2_CDR_Fixation(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE immediate, BYTE flag,
                          BYTE type, SRB_POSTPROC post)
{
    return FixationE9(MakeDev(srb, ha, target, lun), immediate, flag, type, post);
}

DWORD RICOH2_CDR_TestUnitReady(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* ready)
{
    return TestUnitReadyOp(MakeDev(srb, ha, target, lun), ready);
}

DWORD RICOH2_CDR_StartStop(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE start, SRB_POSTPROC post)
{
    return StartStopUnit(MakeDev(srb, ha, target, lun), true, false, start != 0, post);
}

DWORD RICOH2_CDR_ReserveUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty,
                             BYTE deviceId, SRB_POSTPROC post)
{
    return Reserve6(MakeDev(srb, ha, target, lun), thirdParty != 0, deviceId, post);
}

DWORD RICOH2_CDR_ReleaseUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty,
                             BYTE deviceId, SRB_POSTPROC post)
{
    return Release6(MakeDev(srb, ha, target, lun), thirdParty != 0, deviceId, post);
}

DWORD RICOH2_CDR_LockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return PreventAllow(MakeDev(srb, ha, target, lun), true, post);
}

DWORD RICOH2_CDR_UnlockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return PreventAllow(MakeDev(srb, ha, target, lun), false, post);
}

DWORD RICOH2_CDR_FlushCache(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return SynchronizeCache(MakeDev(srb, ha, target, lun), post);
}

DWORD RICOH2_CDR_ReadSubChannel(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, WORD length,
                                BYTE subQ, BYTE format, BYTE track, SRB_POSTPROC post)
{
    return ReadSubChannel(MakeDev(srb, ha, target, lun), buffer, length, false, subQ != 0, format, track, post);
}

DWORD RICOH2_CDR_Diagnostic(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return SendDiagnostic(MakeDev(srb, ha, target, lun), nullptr, 0, true, post);
}

WORD RICOH2_CDR_GetLastFailedSRB(void* dest, WORD length)
{
    return CopyLastFailed(dest, length);
}

DWORD RICOH2_CDR_SupportSpeedSelect(void)
{
    return 1;
}

DWORD RICOH2_CDR_SupportDummyWrite(void)
{
    return 1;
}

DWORD RICOH2_CDR_UpdatePMA(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    // The remaining nine bytes are zero, and the command moves no data in either direction.
    BYTE cdb[10] = {0xEA};
    return Vendor10(MakeDev(srb, ha, target, lun), cdb, 0, nullptr, 0, post);
}

DWORD RICOH2_CDR_ReadSession(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, WORD length,
                             SRB_POSTPROC post)
{
    // The command has one length byte, and the transfer size is cut the same way so that the two
    // agree: a length of 300 becomes 44 in both.
    BYTE cdb[10] = {0xEE, 0, 0, 0, 0, 0, 0, 0, static_cast<BYTE>(length), 0};
    return Vendor10(MakeDev(srb, ha, target, lun), cdb, SRB_DIR_IN, buffer, static_cast<BYTE>(length), post);
}

DWORD RICOH2_CDR_WriteSession(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, WORD length,
                              BYTE flag, SRB_POSTPROC post)
{
    BYTE cdb[10] = {0xED, 0, 0, 0, 0, 0, flag};
    // The length takes bytes 7 and 8, high byte first: 300 is sent as 0x01 0x2C.
    SetBe16(cdb + 7, length);
    return Vendor10(MakeDev(srb, ha, target, lun), cdb, SRB_DIR_OUT, buffer, length, post);
}

CDR_RESULT RICOH2_CDR_DiscAtOnceStart(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, WORD writeMode, WORD,
                                      BYTE speed, BYTE flag, const void* cueSheet, WORD cueLength,
                                      SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    RicohState& s = g_devices.For(d);
    PreventAllow(d, true);
    // Must come before the write parameters are changed; otherwise the finish would restore
    // 2352-byte blocks and the new speed.
    SaveSettings(d, s);
    // The block length is fixed at 2352 bytes, a whole raw CD sector, whatever data form the
    // caller names. Mode 4 is the only one that turns test write on.
    CDR_RESULT r = SetWriteParameters(d, 2352, speed, writeMode == 4);
    if (r == CDR_STATUS_DONE)
        r = RICOH2_CDR_WriteSession(srb, ha, target, lun, const_cast<void*>(cueSheet), cueLength, flag, post);
    // Only a call without a post routine unlocks the medium here. After a good start it stays
    // locked until DiscAtOnceFinish.
    if (!post && r != CDR_STATUS_DONE)
        CleanUpOpen(d);
    return r;
}

DWORD RICOH2_CDR_DiscAtOnceWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, WORD blocks,
                                 WORD blockSize, SRB_POSTPROC post)
{
    // The address is fixed at 0 and no track state is consulted, so blocks must be handed over in
    // the order they belong on the disc.
    return Write10(MakeDev(srb, ha, target, lun), buffer, 0, blocks, blockSize, 0, SRB_DIR_OUT, post);
}

DWORD RICOH2_CDR_DiscAtOnceFlushCache(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    // The drive writes the lead-out and the table of contents before it answers.
    return SynchronizeCache(MakeDev(srb, ha, target, lun), post, kTocWriteWaitMs);
}

DWORD RICOH2_CDR_DiscAtOnceFinish(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    RicohState& s = g_devices.For(d);
    // Uses the values stored by DiscAtOnceStart and clears test write. It runs without the post
    // routine, which goes only to the unlock that follows.
    SetWriteParameters(d, s.savedBlockLength, s.savedSpeed, false);
    PreventAllow(d, false, post);
    return 1;
}

}  // extern "C"
