// Every recorder operation of the writer set reaches a drive here: one switch per operation on
// the writer's driver type, calling the family's export with its own argument list. Nothing is
// retried or checked; what the driver answers goes back unchanged. Types without a family
// answer 1 and send nothing.
#include "copy/writerset.h"

#include "drives/recorders/ims/pellgrin.h"
#include "drives/recorders/ricoh/morvane.h"
#include "drives/recorders/sony/halvoss.h"
#include "drives/recorders/yamaha/tamsork.h"

namespace {

// The three helpers give the adapter, target and LUN bytes that every export below except the DLL
// init takes right after the request block, in this order. All three are plain BYTEs, so the
// compiler would not notice two of them swapped.
inline BYTE Ha(const WRITER_INFO& w) { return w.bAdapter; }
inline BYTE Tg(const WRITER_INFO& w) { return w.bTarget; }
inline BYTE Ln(const WRITER_INFO& w) { return w.bLun; }

} // namespace

// Answers from the driver type alone, without asking the drive. The start, write and finish calls
// of disc-at-once all test it before their own switch, so a type added here must also have a
// working case in each of those three.
bool CRecorder::DiscAtOnceCapable(int type)
{
    switch (FamilyOf(type)) {
    case DriverFamily::Sony:
    case DriverFamily::Yamaha:
    case DriverFamily::Ricoh: return true;
    // Only in this family does the answer depend on the model: DRIVER_HP_C4324 gives true, while
    // an IMS type other than the two named gives false even though FamilyOf puts it in the same
    // family.
    case DriverFamily::Ims: return type == DRIVER_PHILIPS_CDD2000 || type == DRIVER_HP_C4324;
    default: return false;
    }
}

// The writer record only selects the family here; its address is not passed on, and no request
// block is involved. The exports see nothing but the init record.
DWORD CRecorder::DrvDLLInit(const WRITER_INFO& w, CDR_INIT_INFO* info)
{
    switch (FamilyOf(w.nDriverType)) {
    case DriverFamily::Sony: return SONY_CDR_DLLInit(info);
    case DriverFamily::Yamaha: return YAMAHA_CDR_DLLInit(info);
    case DriverFamily::Ims: return IMS_CDR_DLLInit(info);
    case DriverFamily::Ricoh: return RICOH2_CDR_DLLInit(info);
    default: return 1;
    }
}

// Besides the driver's status, the caller gets bLayoutTag: 1 when the Sony export was given the
// record, 0 for every other type. The tag does not depend on the status, so it says nothing about
// whether the call succeeded. The record is written before the switch, so info must not be null
// even for a type without a family.
DWORD CRecorder::DrvGetDiscInfo(SRB_ExecSCSICmd* srb, const WRITER_INFO& w, DISC_INFO* info)
{
    info->bLayoutTag = 0;
    // This start value is what a type without a family returns, since the default case only breaks
    // out to the common end.
    DWORD st = 1;
    switch (FamilyOf(w.nDriverType)) {
    case DriverFamily::Sony:
        st = SONY_CDR_GetDiscSessionTrackInfo(srb, Ha(w), Tg(w), Ln(w), info);
        // Set after the call, because the export receives the whole record and whatever it left in
        // this field has to give way to the tag.
        info->bLayoutTag = 1;
        return st;
    case DriverFamily::Yamaha: st = YAMAHA_CDR_GetDiscSessionTrackInfo(srb, Ha(w), Tg(w), Ln(w), info); break;
    case DriverFamily::Ims: st = IMS_CDR_GetDiscSessionTrackInfo(srb, Ha(w), Tg(w), Ln(w), info); break;
    case DriverFamily::Ricoh: st = RICOH2_CDR_GetDiscSessionTrackInfo(srb, Ha(w), Tg(w), Ln(w), info); break;
    default: break;
    }
    // Cleared a second time for the same reason: the first clearing came before the export had the
    // record in its hands.
    info->bLayoutTag = 0;
    return st;
}

// The request block comes from the caller and the writer record is const, so this call leaves
// w.srb alone. The write, close, fixation and disc-at-once calls use w.srb instead.
DWORD CRecorder::DrvOpenTray(SRB_ExecSCSICmd* srb, const WRITER_INFO& w)
{
    switch (FamilyOf(w.nDriverType)) {
    case DriverFamily::Sony: return SONY_CDR_OpenTray(srb, Ha(w), Tg(w), Ln(w));
    case DriverFamily::Yamaha: return YAMAHA_CDR_OpenTray(srb, Ha(w), Tg(w), Ln(w));
    case DriverFamily::Ims: return IMS_CDR_OpenTray(srb, Ha(w), Tg(w), Ln(w));
    case DriverFamily::Ricoh: return RICOH2_CDR_OpenTray(srb, Ha(w), Tg(w), Ln(w));
    default: return 1;
    }
}

// TRACK_OPEN_ARGS carries the fields of all families together, and each case picks those its
// export takes. Only Sony gets discFormat and writeMethod, and only Yamaha and IMS get flagA;
// setting a field has no effect on a writer whose case leaves it out.
DWORD CRecorder::DrvTrackOpenEx(SRB_ExecSCSICmd* srb, const WRITER_INFO& w, const TRACK_OPEN_ARGS& a)
{
    switch (FamilyOf(w.nDriverType)) {
    case DriverFamily::Sony:
        return SONY_CDR_TrackOpenEx(srb, Ha(w), Tg(w), Ln(w), a.track, a.openMode, a.dataForm, a.speed, a.discFormat,
                                    a.writeMethod, a.blockSize, a.flagB);
    case DriverFamily::Yamaha:
        // The arguments are positional: the literal 1 and 0 on either side of flagA fill places
        // that no field of the argument record supplies.
        return YAMAHA_CDR_TrackOpenEx(srb, Ha(w), Tg(w), Ln(w), a.track, a.openMode, a.dataForm, a.speed, 1, a.flagA, 0,
                                      a.blockSize, a.flagB);
    case DriverFamily::Ims:
        return IMS_CDR_TrackOpenEx(srb, Ha(w), Tg(w), Ln(w), a.track, a.openMode, a.dataForm, a.speed, a.flagA,
                                   a.blockSize, a.flagB, 0);
    case DriverFamily::Ricoh:
        return RICOH2_CDR_TrackOpenEx(srb, Ha(w), Tg(w), Ln(w), a.track, a.openMode, a.dataForm, a.speed, a.blockSize,
                                      a.flagB);
    default: return 1;
    }
}

// The request runs in the writer's own block, which is why w is not const. Close, fixation and the
// disc-at-once calls share that block, so one writer can have only one of these requests under
// way, and the record must outlive a request that finishes through routine.
DWORD CRecorder::DrvTrackWrite(WRITER_INFO& w, BYTE track, void* buffer, WORD blocks, WORD blockSize, BYTE flag,
                               SRB_POSTPROC routine)
{
    SRB_ExecSCSICmd* srb = &w.srb;
    switch (FamilyOf(w.nDriverType)) {
    // Sony is served by the plain write export, which has no place for flag; the other families
    // get it through their Ex variants.
    case DriverFamily::Sony: return SONY_CDR_TrackWrite(srb, Ha(w), Tg(w), Ln(w), track, buffer, blocks, blockSize, routine);
    case DriverFamily::Yamaha:
        return YAMAHA_CDR_TrackWriteEx(srb, Ha(w), Tg(w), Ln(w), track, buffer, blocks, blockSize, flag, routine);
    case DriverFamily::Ims:
        return IMS_CDR_TrackWriteEx(srb, Ha(w), Tg(w), Ln(w), track, buffer, blocks, blockSize, flag, routine);
    case DriverFamily::Ricoh:
        return RICOH2_CDR_TrackWriteEx(srb, Ha(w), Tg(w), Ln(w), track, buffer, blocks, blockSize, flag, routine);
    default: return 1;
    }
}

DWORD CRecorder::DrvTrackClose(WRITER_INFO& w, int closeArg)
{
    SRB_ExecSCSICmd* srb = &w.srb;
    switch (FamilyOf(w.nDriverType)) {
    // Only Sony takes the argument narrowed to a byte, so just the low eight bits arrive: 0x101
    // would reach it as 1. The other families are handed the int without a cast.
    case DriverFamily::Sony: return SONY_CDR_TrackClose(srb, Ha(w), Tg(w), Ln(w), static_cast<BYTE>(closeArg));
    case DriverFamily::Yamaha: return YAMAHA_CDR_TrackClose(srb, Ha(w), Tg(w), Ln(w), closeArg);
    case DriverFamily::Ims: return IMS_CDR_TrackClose(srb, Ha(w), Tg(w), Ln(w), closeArg);
    case DriverFamily::Ricoh: return RICOH2_CDR_TrackClose(srb, Ha(w), Tg(w), Ln(w), closeArg);
    default: return 1;
    }
}

DWORD CRecorder::DrvFixation(WRITER_INFO& w, BYTE immediate, BYTE flag, BYTE type, SRB_POSTPROC routine)
{
    SRB_ExecSCSICmd* srb = &w.srb;
    switch (FamilyOf(w.nDriverType)) {
    // The Sony export has no argument for type, so a caller's choice there makes no difference on
    // these writers.
    case DriverFamily::Sony: return SONY_CDR_Fixation(srb, Ha(w), Tg(w), Ln(w), immediate, flag, routine);
    case DriverFamily::Yamaha: return YAMAHA_CDR_Fixation(srb, Ha(w), Tg(w), Ln(w), immediate, flag, type, routine);
    case DriverFamily::Ims: return IMS_CDR_Fixation(srb, Ha(w), Tg(w), Ln(w), immediate, flag, type, routine);
    case DriverFamily::Ricoh: return RICOH2_CDR_Fixation(srb, Ha(w), Tg(w), Ln(w), immediate, flag, type, routine);
    default: return 1;
    }
}

DWORD CRecorder::DrvTestUnitReady(SRB_ExecSCSICmd* srb, const WRITER_INFO& w, DWORD* ready)
{
    switch (FamilyOf(w.nDriverType)) {
    case DriverFamily::Sony: return SONY_CDR_TestUnitReady(srb, Ha(w), Tg(w), Ln(w), ready);
    case DriverFamily::Yamaha: return YAMAHA_CDR_TestUnitReady(srb, Ha(w), Tg(w), Ln(w), ready);
    case DriverFamily::Ims: return IMS_CDR_TestUnitReady(srb, Ha(w), Tg(w), Ln(w), ready);
    case DriverFamily::Ricoh: return RICOH2_CDR_TestUnitReady(srb, Ha(w), Tg(w), Ln(w), ready);
    // The output is filled here because no export will do it, so the caller does not read an unset
    // value. A null ready is allowed for in this branch alone; the other cases pass the pointer on
    // as it is.
    default:
        if (ready)
            *ready = 1;
        return 1;
    }
}

// Yamaha has no case here, so such a writer gets 1 and no command, just like an unknown type.
DWORD CRecorder::DrvReserveUnit(SRB_ExecSCSICmd* srb, const WRITER_INFO& w, BYTE thirdParty, BYTE deviceId)
{
    switch (FamilyOf(w.nDriverType)) {
    case DriverFamily::Sony: return SONY_CDR_ReserveUnit(srb, Ha(w), Tg(w), Ln(w), thirdParty, deviceId, nullptr);
    case DriverFamily::Ims: return IMS_CDR_ReserveUnit(srb, Ha(w), Tg(w), Ln(w), thirdParty, deviceId, nullptr);
    case DriverFamily::Ricoh: return RICOH2_CDR_ReserveUnit(srb, Ha(w), Tg(w), Ln(w), thirdParty, deviceId, nullptr);
    default: return 1;
    }
}

// Covers the same families as DrvReserveUnit, so the two stay a pair: a family added to one needs
// a case in the other, or a reservation would have no matching release.
DWORD CRecorder::DrvReleaseUnit(SRB_ExecSCSICmd* srb, const WRITER_INFO& w, BYTE thirdParty, BYTE deviceId)
{
    switch (FamilyOf(w.nDriverType)) {
    case DriverFamily::Sony: return SONY_CDR_ReleaseUnit(srb, Ha(w), Tg(w), Ln(w), thirdParty, deviceId, nullptr);
    case DriverFamily::Ims: return IMS_CDR_ReleaseUnit(srb, Ha(w), Tg(w), Ln(w), thirdParty, deviceId, nullptr);
    case DriverFamily::Ricoh: return RICOH2_CDR_ReleaseUnit(srb, Ha(w), Tg(w), Ln(w), thirdParty, deviceId, nullptr);
    default: return 1;
    }
}

// Unlike reserve and release, this one does reach Yamaha writers.
DWORD CRecorder::DrvUnlockUnit(SRB_ExecSCSICmd* srb, const WRITER_INFO& w)
{
    switch (FamilyOf(w.nDriverType)) {
    case DriverFamily::Sony: return SONY_CDR_UnlockUnit(srb, Ha(w), Tg(w), Ln(w), nullptr);
    case DriverFamily::Yamaha: return YAMAHA_CDR_UnlockUnit(srb, Ha(w), Tg(w), Ln(w), nullptr);
    case DriverFamily::Ims: return IMS_CDR_UnlockUnit(srb, Ha(w), Tg(w), Ln(w), nullptr);
    case DriverFamily::Ricoh: return RICOH2_CDR_UnlockUnit(srb, Ha(w), Tg(w), Ln(w), nullptr);
    default: return 1;
    }
}

DWORD CRecorder::DrvDiscAtOnceStart(WRITER_INFO& w, WORD writeMode, WORD dataForm, BYTE speed, BYTE flag,
                                    const BYTE* cue, WORD cueLength, BYTE flag2, SRB_POSTPROC routine)
{
    // The family switch alone would let every IMS type through, as its case does not look at the
    // model. This test stops the models that cannot write disc-at-once before a command is sent.
    if (!DiscAtOnceCapable(w.nDriverType))
        return 1;
    SRB_ExecSCSICmd* srb = &w.srb;
    switch (FamilyOf(w.nDriverType)) {
    case DriverFamily::Sony:
        return SONY_CDR_DiscAtOnceStart(srb, Ha(w), Tg(w), Ln(w), writeMode, dataForm, speed, flag, cue, cueLength, flag2,
                                        routine);
    case DriverFamily::Yamaha:
        // Yamaha receives neither flag nor flag2 but the fixed values 1, 0, 0 before the cue
        // sheet. Only the Sony export takes flag2.
        return YAMAHA_CDR_DiscAtOnceStart(srb, Ha(w), Tg(w), Ln(w), writeMode, dataForm, speed, 1, 0, 0, cue, cueLength,
                                          routine);
    case DriverFamily::Ims:
        return IMS_CDR_DiscAtOnceStart(srb, Ha(w), Tg(w), Ln(w), writeMode, dataForm, speed, flag, cue, cueLength, routine);
    case DriverFamily::Ricoh:
        return RICOH2_CDR_DiscAtOnceStart(srb, Ha(w), Tg(w), Ln(w), writeMode, dataForm, speed, flag, cue, cueLength,
                                          routine);
    default: return 1;
    }
}

// Takes neither a track number nor a flag, unlike DrvTrackWrite: the cue sheet given at the start
// is the only description of the tracks these calls pass. The gate is the same as at the start, so
// a type refused there is refused here too.
DWORD CRecorder::DrvDiscAtOnceWrite(WRITER_INFO& w, void* buffer, WORD blocks, WORD blockSize, SRB_POSTPROC routine)
{
    if (!DiscAtOnceCapable(w.nDriverType))
        return 1;
    SRB_ExecSCSICmd* srb = &w.srb;
    switch (FamilyOf(w.nDriverType)) {
    case DriverFamily::Sony: return SONY_CDR_DiscAtOnceWrite(srb, Ha(w), Tg(w), Ln(w), buffer, blocks, blockSize, routine);
    case DriverFamily::Yamaha:
        return YAMAHA_CDR_DiscAtOnceWrite(srb, Ha(w), Tg(w), Ln(w), buffer, blocks, blockSize, routine);
    case DriverFamily::Ims: return IMS_CDR_DiscAtOnceWrite(srb, Ha(w), Tg(w), Ln(w), buffer, blocks, blockSize, routine);
    case DriverFamily::Ricoh:
        return RICOH2_CDR_DiscAtOnceWrite(srb, Ha(w), Tg(w), Ln(w), buffer, blocks, blockSize, routine);
    default: return 1;
    }
}

// Ends the sequence of start and writes. It uses the same w.srb as they do, so the last write must
// be done with the block before this is called.
DWORD CRecorder::DrvDiscAtOnceFinish(WRITER_INFO& w, SRB_POSTPROC routine)
{
    if (!DiscAtOnceCapable(w.nDriverType))
        return 1;
    SRB_ExecSCSICmd* srb = &w.srb;
    switch (FamilyOf(w.nDriverType)) {
    case DriverFamily::Sony: return SONY_CDR_DiscAtOnceFinish(srb, Ha(w), Tg(w), Ln(w), routine);
    case DriverFamily::Yamaha: return YAMAHA_CDR_DiscAtOnceFinish(srb, Ha(w), Tg(w), Ln(w), routine);
    case DriverFamily::Ims: return IMS_CDR_DiscAtOnceFinish(srb, Ha(w), Tg(w), Ln(w), routine);
    case DriverFamily::Ricoh: return RICOH2_CDR_DiscAtOnceFinish(srb, Ha(w), Tg(w), Ln(w), routine);
    default: return 1;
    }
}
