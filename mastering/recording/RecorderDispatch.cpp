/*
 * Routes each recorder operation to the driver library that handles the recorder's type. A call
 * maps the driver type to a family, then hands the request block, the recorder's address and the
 * operation's arguments to that family's export, and the export's result word comes back
 * unchanged. Where a family's export takes fewer or narrower arguments, they are dropped, fixed or
 * cut down here. An operation the recorder has no driver call for returns 1 without sending
 * anything, except the first-writable-address query, which reports an error. No state is kept
 * between calls; what persists lives in the caller's recorder record.
 */
#include "mastering/recording/RecorderDispatch.h"

#include "drives/recorders/ims/pellgrin.h"
#include "drives/recorders/ricoh/morvane.h"
#include "drives/recorders/sony/halvoss.h"
#include "drives/recorders/yamaha/tamsork.h"

#include <cstring>

// All the functions below choose their driver through this mapping, so a new driver type of a
// known family needs only a case here, plus a look at the disc-at-once type test if it is an IMS
// type. A new family also needs its own case in the switches below. Type 2 gives FAMILY_SONY and
// type 8 FAMILY_IMS, while type 9 falls to the default and gives FAMILY_NONE.
DRIVER_FAMILY GetDriverFamily(int driverType)
{
    switch (driverType) {
    case 1:
    case 2: return FAMILY_SONY;
    case 3:
    case 4: return FAMILY_YAMAHA;
    case 5:
    case 6:
    case 7:
    case 8: return FAMILY_IMS;
    case 10: return FAMILY_RICOH;
    default: return FAMILY_NONE;
    }
}

namespace {

// The Philips CDD521 and CDD522 take no cue sheet.
bool ImsDiscAtOnce(const RECORDER_INFO* rec)
{
    // Of the IMS types 5 to 8, only 7 and 8 pass. Start, write and finish all apply this same
    // test, so for types 5 and 6 the whole disc-at-once sequence consistently makes no driver
    // call.
    return rec->driverType == 7 || rec->driverType == 8;
}

} // namespace

// Every export call below passes the record's address in the same three arguments.
#define DEV(srb) (srb), rec->adapter, rec->target, rec->lun
// Uses the request block inside the recorder record instead of one from the caller, so a posted
// command still has a valid block after the function returns. The record must therefore stay in
// place until the completion, and since there is one block per recorder, a second command through
// it has to wait for the first. Both macros expect a local variable named rec.
#define OWN_DEV DEV(&rec->srb)

// Initialises the driver library of each selected recorder, in order, with the same init record.
// Two recorders of one family cause two calls to that family's init. The return value is that of
// the last entry alone, and 1 when nothing is selected; an entry without a family counts as 1.
DWORD CDR_DLLInit(CDR_INIT_INFO* pInfo, const RECORDER_INFO* pSelected, int nSelected)
{
    DWORD result = 1;
    for (int i = 0; i < nSelected; ++i) {
        switch (GetDriverFamily(pSelected[i].driverType)) {
        case FAMILY_SONY: result = SONY_CDR_DLLInit(pInfo); break;
        case FAMILY_YAMAHA: result = YAMAHA_CDR_DLLInit(pInfo); break;
        case FAMILY_IMS: result = IMS_CDR_DLLInit(pInfo); break;
        case FAMILY_RICOH: result = RICOH2_CDR_DLLInit(pInfo); break;
        case FAMILY_NONE: result = 1; break;
        }
    }
    return result;
}

// The layout tag tells the reader of the record which layout the driver filled in: 1 for Sony, 0
// for the others. A null record is passed on to the driver as it is.
DWORD CDR_GetDiscSessionTrackInfo(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, DISC_INFO* pInfo)
{
    // Cleared before the call so that a record reused from a Sony recorder doesn't keep its old
    // tag.
    if (pInfo)
        pInfo->bLayoutTag = 0;
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: {
        const DWORD r = SONY_CDR_GetDiscSessionTrackInfo(DEV(srb), pInfo);
        // Set after the driver returns, whatever the result, so the tag alone doesn't show that
        // the read succeeded.
        if (pInfo)
            pInfo->bLayoutTag = 1;
        return r;
    }
    case FAMILY_YAMAHA: return YAMAHA_CDR_GetDiscSessionTrackInfo(DEV(srb), pInfo);
    case FAMILY_IMS: return IMS_CDR_GetDiscSessionTrackInfo(DEV(srb), pInfo);
    case FAMILY_RICOH: return RICOH2_CDR_GetDiscSessionTrackInfo(DEV(srb), pInfo);
    case FAMILY_NONE: break;
    }
    // Without a driver the record is left as it was apart from the cleared tag, although the
    // result is 1.
    return 1;
}

DWORD CDR_OpenTray(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: return SONY_CDR_OpenTray(DEV(srb));
    case FAMILY_YAMAHA: return YAMAHA_CDR_OpenTray(DEV(srb));
    case FAMILY_IMS: return IMS_CDR_OpenTray(DEV(srb));
    case FAMILY_RICOH: return RICOH2_CDR_OpenTray(DEV(srb));
    case FAMILY_NONE: break;
    }
    return 1;
}

DWORD CDR_CloseTray(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec)
{
    // Only the IMS drives close their tray on command.
    if (GetDriverFamily(rec->driverType) == FAMILY_IMS)
        return IMS_CDR_CloseTray(DEV(srb));
    // Success without a command: the other families, and types with no family, leave the tray as
    // it is.
    return 1;
}

// Only the Sony export receives the disc format and the write method; for the other families those
// two arguments have no effect.
DWORD CDR_TrackOpen(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, BYTE track, WORD openMode, WORD dataForm, BYTE speed,
                    BYTE discFormat, BYTE writeMethod)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY:
        return SONY_CDR_TrackOpen(DEV(srb), track, openMode, dataForm, speed, discFormat, writeMethod);
    case FAMILY_YAMAHA:
        // The Yamaha drives get fixed WRITE TRACK flags, whatever the caller asks.
        return YAMAHA_CDR_TrackOpen(DEV(srb), track, openMode, dataForm, speed, 1, 0, 0);
    case FAMILY_IMS: return IMS_CDR_TrackOpen(DEV(srb), track, openMode, dataForm, speed);
    case FAMILY_RICOH: return RICOH2_CDR_TrackOpen(DEV(srb), track, openMode, dataForm, speed);
    case FAMILY_NONE: break;
    }
    return 1;
}

// The request block is the caller's, so a caller that passes a post routine must keep the block,
// the buffer and the block count alive until the command completes. With no driver the result is 1
// and neither the buffer nor the count is touched.
DWORD CDR_TrackRead(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, BYTE track, void* buffer, WORD* blocks,
                    WORD blockSize, SRB_POSTPROC post)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: return SONY_CDR_TrackRead(DEV(srb), track, buffer, blocks, blockSize, post);
    case FAMILY_YAMAHA: return YAMAHA_CDR_TrackRead(DEV(srb), track, buffer, blocks, blockSize, post);
    case FAMILY_IMS: return IMS_CDR_TrackRead(DEV(srb), track, buffer, blocks, blockSize, post);
    case FAMILY_RICOH: return RICOH2_CDR_TrackRead(DEV(srb), track, buffer, blocks, blockSize, post);
    case FAMILY_NONE: break;
    }
    return 1;
}

// Takes no request block, because writes may be posted: the command runs in the recorder's own
// block. The data buffer still belongs to the caller and must outlast a posted write.
DWORD CDR_TrackWrite(RECORDER_INFO* rec, BYTE track, void* buffer, WORD blocks, WORD blockSize, SRB_POSTPROC post)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: return SONY_CDR_TrackWrite(OWN_DEV, track, buffer, blocks, blockSize, post);
    case FAMILY_YAMAHA: return YAMAHA_CDR_TrackWrite(OWN_DEV, track, buffer, blocks, blockSize, post);
    case FAMILY_IMS: return IMS_CDR_TrackWrite(OWN_DEV, track, buffer, blocks, blockSize, post);
    case FAMILY_RICOH: return RICOH2_CDR_TrackWrite(OWN_DEV, track, buffer, blocks, blockSize, post);
    case FAMILY_NONE: break;
    }
    return 1;
}

DWORD CDR_TrackSeek(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, BYTE track, DWORD offset, SRB_POSTPROC post)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: return SONY_CDR_TrackSeek(DEV(srb), track, offset, post);
    case FAMILY_YAMAHA: return YAMAHA_CDR_TrackSeek(DEV(srb), track, offset, post);
    case FAMILY_IMS: return IMS_CDR_TrackSeek(DEV(srb), track, offset, post);
    case FAMILY_RICOH: return RICOH2_CDR_TrackSeek(DEV(srb), track, offset, post);
    case FAMILY_NONE: break;
    }
    return 1;
}

// The Sony export takes a single byte, so only the low 8 bits of the value reach it: 0x0102
// arrives as 0x02. The other families get the full value.
DWORD CDR_TrackClose(RECORDER_INFO* rec, DWORD value)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: return SONY_CDR_TrackClose(OWN_DEV, static_cast<BYTE>(value));
    case FAMILY_YAMAHA: return YAMAHA_CDR_TrackClose(OWN_DEV, value);
    case FAMILY_IMS: return IMS_CDR_TrackClose(OWN_DEV, value);
    case FAMILY_RICOH: return RICOH2_CDR_TrackClose(OWN_DEV, value);
    case FAMILY_NONE: break;
    }
    return 1;
}

DWORD CDR_DiscRead(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, DWORD block, void* buffer, WORD* blocks,
                   WORD blockSize, SRB_POSTPROC post)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: return SONY_CDR_DiscRead(DEV(srb), block, buffer, blocks, blockSize, post);
    case FAMILY_YAMAHA: return YAMAHA_CDR_DiscRead(DEV(srb), block, buffer, blocks, blockSize, post);
    case FAMILY_IMS: return IMS_CDR_DiscRead(DEV(srb), block, buffer, blocks, blockSize, post);
    case FAMILY_RICOH: return RICOH2_CDR_DiscRead(DEV(srb), block, buffer, blocks, blockSize, post);
    case FAMILY_NONE: break;
    }
    return 1;
}

DWORD CDR_ModeSelectBlockSizeSpeed(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, WORD blockSize, BYTE speed,
                                   BYTE testWrite)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: {
        // The Sony drives set the test write on a page of its own, only once the block size
        // and speed are taken.
        const DWORD r = SONY_CDR_ModeSelectBlockSizeSpeed(DEV(srb), blockSize, speed);
        // Any result but 1 ends the operation here and is returned as it stands, so the test-write
        // setting is not sent.
        if (r != 1)
            return r;
        return SONY_CDR_ModeSelectDummyWrite(DEV(srb), blockSize, testWrite);
    }
    case FAMILY_YAMAHA: return YAMAHA_CDR_ModeSelectBlockSizeSpeed(DEV(srb), blockSize, speed, testWrite);
    case FAMILY_IMS: return IMS_CDR_ModeSelectBlockSizeSpeed(DEV(srb), blockSize, speed, testWrite);
    case FAMILY_RICOH: return RICOH2_CDR_ModeSelectBlockSizeSpeed(DEV(srb), blockSize, speed, testWrite);
    case FAMILY_NONE: break;
    }
    return 1;
}

// The width of the arguments depends on the family. Sony gets a in full, the others only its low
// byte, so 0x1234 reaches them as 0x34; c is cut to a byte for every family.
DWORD CDR_FirstWritableAddr(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, BYTE track, DWORD a, BYTE b, DWORD c,
                            DWORD* address)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: return SONY_CDR_FirstWritableAddr(DEV(srb), track, a, b, static_cast<BYTE>(c), address);
    case FAMILY_YAMAHA:
        return YAMAHA_CDR_FirstWritableAddr(DEV(srb), track, static_cast<BYTE>(a), b, static_cast<BYTE>(c), address);
    case FAMILY_IMS:
        return IMS_CDR_FirstWritableAddr(DEV(srb), track, static_cast<BYTE>(a), b, static_cast<BYTE>(c), address);
    case FAMILY_RICOH:
        return RICOH2_CDR_FirstWritableAddr(DEV(srb), track, static_cast<BYTE>(a), b, static_cast<BYTE>(c), address);
    case FAMILY_NONE: break;
    }
    // The one operation here that doesn't answer 1 for a recorder without a driver: a made-up
    // success would let the caller use an address nobody supplied. It shows a message box, so the
    // call blocks until the user closes it, then zeroes the address and returns an error status.
    AfxMessageBox("CDR_FirstWritableAddr: not support");
    if (address)
        *address = 0;
    return SS_INVALID_CMD;
}

// The Sony export has no type argument, so the type is ignored for that family.
DWORD CDR_Fixation(RECORDER_INFO* rec, BYTE immediate, BYTE flag, BYTE type, SRB_POSTPROC post)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: return SONY_CDR_Fixation(OWN_DEV, immediate, flag, post);
    case FAMILY_YAMAHA: return YAMAHA_CDR_Fixation(OWN_DEV, immediate, flag, type, post);
    case FAMILY_IMS: return IMS_CDR_Fixation(OWN_DEV, immediate, flag, type, post);
    case FAMILY_RICOH: return RICOH2_CDR_Fixation(OWN_DEV, immediate, flag, type, post);
    case FAMILY_NONE: break;
    }
    return 1;
}

// Without a driver the result is 1 but the ready word is not written, so the caller should give it
// a value before the call.
DWORD CDR_TestUnitReady(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, DWORD* ready)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: return SONY_CDR_TestUnitReady(DEV(srb), ready);
    case FAMILY_YAMAHA: return YAMAHA_CDR_TestUnitReady(DEV(srb), ready);
    case FAMILY_IMS: return IMS_CDR_TestUnitReady(DEV(srb), ready);
    case FAMILY_RICOH: return RICOH2_CDR_TestUnitReady(DEV(srb), ready);
    case FAMILY_NONE: break;
    }
    return 1;
}

DWORD CDR_UnlockUnit(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, SRB_POSTPROC post)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: return SONY_CDR_UnlockUnit(DEV(srb), post);
    case FAMILY_YAMAHA: return YAMAHA_CDR_UnlockUnit(DEV(srb), post);
    case FAMILY_IMS: return IMS_CDR_UnlockUnit(DEV(srb), post);
    case FAMILY_RICOH: return RICOH2_CDR_UnlockUnit(DEV(srb), post);
    case FAMILY_NONE: break;
    }
    return 1;
}

// Only the Sony library is asked to recover a track; for any other recorder the result is 1 with
// no command sent.
DWORD CDR_RecoverTrack(SRB_ExecSCSICmd* srb, RECORDER_INFO* rec, BYTE value, SRB_POSTPROC post)
{
    if (GetDriverFamily(rec->driverType) == FAMILY_SONY)
        return SONY_CDR_RecoverTrack(DEV(srb), value, post);
    return 1;
}

// Begins a disc-at-once recording in the recorder's own request block. A result of 1 doesn't prove
// that a command went out, since Ricoh, IMS types 5 and 6 and recorders without a family return it
// too. The cue sheet length is passed on as 16 bits, so it must not exceed 65535.
DWORD CDR_DiscAtOnceStart(RECORDER_INFO* rec, WORD writeMode, WORD dataForm, BYTE speed, BYTE discFormat,
                          const void* cueSheet, DWORD cueLength, BYTE sonyFlag, SRB_POSTPROC post)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY:
        return SONY_CDR_DiscAtOnceStart(OWN_DEV, writeMode, dataForm, speed, discFormat, cueSheet,
                                        static_cast<WORD>(cueLength), sonyFlag, post);
    case FAMILY_YAMAHA:
        // As in the track open, Yamaha gets the fixed values 1, 0, 0 in place of the disc format.
        // The last flag of this function goes to Sony alone.
        return YAMAHA_CDR_DiscAtOnceStart(OWN_DEV, writeMode, dataForm, speed, 1, 0, 0, cueSheet,
                                          static_cast<WORD>(cueLength & 0xFFFF), post);
    case FAMILY_IMS:
        if (!ImsDiscAtOnce(rec))
            return 1;
        return IMS_CDR_DiscAtOnceStart(OWN_DEV, writeMode, dataForm, speed, discFormat, cueSheet,
                                       static_cast<WORD>(cueLength), post);
    case FAMILY_RICOH:
    case FAMILY_NONE: break;
    }
    return 1;
}

// Covers the same recorders as the start; the rest return 1 and the buffer is not read.
DWORD CDR_DiscAtOnceWrite(RECORDER_INFO* rec, void* buffer, WORD blocks, WORD blockSize, SRB_POSTPROC post)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: return SONY_CDR_DiscAtOnceWrite(OWN_DEV, buffer, blocks, blockSize, post);
    case FAMILY_YAMAHA: return YAMAHA_CDR_DiscAtOnceWrite(OWN_DEV, buffer, blocks, blockSize, post);
    case FAMILY_IMS:
        if (!ImsDiscAtOnce(rec))
            return 1;
        return IMS_CDR_DiscAtOnceWrite(OWN_DEV, buffer, blocks, blockSize, post);
    case FAMILY_RICOH:
    case FAMILY_NONE: break;
    }
    return 1;
}

DWORD CDR_DiscAtOnceFinish(RECORDER_INFO* rec, SRB_POSTPROC post)
{
    switch (GetDriverFamily(rec->driverType)) {
    case FAMILY_SONY: return SONY_CDR_DiscAtOnceFinish(OWN_DEV, post);
    case FAMILY_YAMAHA: return YAMAHA_CDR_DiscAtOnceFinish(OWN_DEV, post);
    case FAMILY_IMS:
        if (!ImsDiscAtOnce(rec))
            return 1;
        return IMS_CDR_DiscAtOnceFinish(OWN_DEV, post);
    case FAMILY_RICOH:
    case FAMILY_NONE: break;
    }
    return 1;
}

// Only Sony has a call for breaking off a disc-at-once recording; elsewhere the result is 1 and
// the drive is told nothing.
DWORD CDR_DiscAtOnceDiscontinue(RECORDER_INFO* rec, SRB_POSTPROC post)
{
    if (GetDriverFamily(rec->driverType) == FAMILY_SONY)
        return SONY_CDR_DiscAtOnceDiscontinue(OWN_DEV, post);
    return 1;
}
