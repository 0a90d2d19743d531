/*
 * Builds the SCSI command blocks of the reader library and sends them through the ASPI manager.
 * The exports pack the caller's request block and address into a Dev and pass it to a sender in
 * the namespace or straight to Exec, which fills the request block, lets a lambda write the
 * command bytes, sends it and waits when there is no completion routine. Tries repeats a failed
 * command only in the waiting case. Each command overwrites the same request block, so with a
 * routine the caller must leave block and buffer alone until it has run.
 */
#include "drives/reader/lorimet.h"

#include "drives/reader/readercmd.h"
#include "drives/scsi/answers.h"
#include "drives/scsi/scavorn.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace lorimet {

namespace {

// Atomic, so the pump can be set on one thread while a walk on another reads it; null until
// QLX_SetMessagePump is called.
std::atomic<QLX_MESSAGE_PUMP> g_pump{nullptr};

struct VendorRow {
    const char* vendor;
    // Unused slots are null and are skipped by the search.
    const char* products[3];
    DWORD known;       // class when a product matches
    DWORD other;       // class when none does (or when the row lists no product)
};

// Tried in this order; vendors match as prefixes, products as substrings of bytes 16-43.
const VendorRow kVendors[] = {
    {"SONY", {"CD-R   CDU920S", "CD-R   CDU924S", nullptr}, CDCLASS_SONY_CDR, CDCLASS_SONY},
    {"IMS", {"CDD521", "CDD522", "CDD2000"}, CDCLASS_IMS_CDR, CDCLASS_VENDOR},
    {"PHILIPS", {"CDD521", "CDD522", "CDD2000"}, CDCLASS_IMS_CDR, CDCLASS_VENDOR},
    {"HP", {"C4324/C4325", nullptr, nullptr}, CDCLASS_IMS_CDR, CDCLASS_VENDOR},
    {"YAMAHA", {"CDR100", "CDR102", nullptr}, CDCLASS_YAMAHA_CDR, CDCLASS_VENDOR},
    {"NEC", {nullptr, nullptr, nullptr}, CDCLASS_NEC, CDCLASS_NEC},
    {"RICOH", {"RO-1420C", nullptr, nullptr}, CDCLASS_RICOH_CDR, CDCLASS_SONY},
    {"ACER", {"CR-1420C", nullptr, nullptr}, CDCLASS_RICOH_CDR, CDCLASS_SONY},
    {"MATSHITA", {nullptr, nullptr, nullptr}, CDCLASS_MATSHITA, CDCLASS_MATSHITA},
    {"CREATIVE", {nullptr, nullptr, nullptr}, CDCLASS_MATSHITA, CDCLASS_MATSHITA},
};

// Inquiry text is padded and has no terminating zero, so the search works on a fixed byte range
// instead of string functions. The answer must therefore hold at least 44 bytes.
bool ProductHas(const BYTE* inquiry, const char* text)
{
    const BYTE* first = inquiry + 16;
    const BYTE* last = inquiry + 44;
    size_t n = std::strlen(text);
    return std::search(first, last, text, text + n) != last;
}

} // namespace

// Exec uses this return value only when there is a completion routine; otherwise the status comes
// from the wait.
DWORD SendCommand(SRB_ExecSCSICmd* srb)
{
    return SCSIMgr_SendASPI32Command(srb);
}

// Callers should load the pointer once and test that copy for null, as a second call may return a
// different value.
QLX_MESSAGE_PUMP MessagePump()
{
    return g_pump.load();
}

// The first row whose vendor matches decides, and later rows are not tried. For example, PHILIPS
// with CDD2000 in the product bytes gives 13, any other PHILIPS drive gives 3, and a vendor
// without a row gives 1.
DWORD ClassifyInquiry(const BYTE* inquiry)
{
    // The low three bits of byte 2 are the ANSI version. The test comes before the vendor table,
    // so even a listed vendor gets class 0 here, which sends its TEST UNIT READY through the port
    // driver.
    if ((inquiry[2] & 0x07) == 0)
        return CDCLASS_NO_ANSI;
    for (const VendorRow& row : kVendors) {
        size_t n = std::strlen(row.vendor);
        if (std::memcmp(inquiry + 8, row.vendor, n) != 0)
            continue;
        for (const char* product : row.products)
            if (product && ProductHas(inquiry, product))
                return row.known;
        return row.other;
    }
    return CDCLASS_OTHER;
}

DWORD DriveClass(const Dev& d)
{
    BYTE inquiry[44] = {};
    DWORD status = Exec(d, 6, inquiry, sizeof(inquiry), nullptr, kWaitMs,
                        [&](BYTE* cdb) { BuildCdbInquiry(cdb, d.lun, sizeof(inquiry), FALSE); });
    // Without this check the zeroed buffer of a failed inquiry would read as ANSI version 0 and
    // put the drive in class 0.
    if (status != SS_COMP)
        return CDCLASS_OTHER;
    return ClassifyInquiry(inquiry);
}

DWORD ModeSensePage1(const Dev& d, BYTE answer[20], int tries)
{
    return Tries(tries, kRetryPauseMs, nullptr, [&] {
        // Cleared before each try, so bytes left by a failed or short answer cannot mix with the
        // next one.
        std::memset(answer, 0, 20);
        return Exec(d, 6, answer, 20, nullptr, kWaitMs, [&](BYTE* cdb) { BuildCdbModeSense6(cdb, d.lun, 0, 0x01, 20); });
    });
}

// Reads the current mode data first and sends it back with a new block length, so the error
// recovery settings of page 1 survive. Both buffers are on the stack, so both commands must be
// waited for and no completion routine is offered.
DWORD ModeSelectBlockSize(const Dev& d, WORD blockSize)
{
    BYTE answer[20];
    DWORD status = ModeSensePage1(d, answer, 4);
    // Nothing has been sent to change the drive yet, so its block size is still the old one.
    if (status != SS_COMP)
        return status;
    // Fields not set below stay zero, among them the mode data length, which is reserved in a MODE
    // SELECT list.
    BYTE list[20] = {};
    MODE_LIST_HEADER& header = ModeListHeader(list);
    // Bit 7 reports write protection in sense data and is not sent back: 0x90 becomes 0x10.
    header.bDeviceSpecific = static_cast<BYTE>(ModeListHeader(answer).bDeviceSpecific & 0x7F);
    header.bDescriptorLength = 8;
    SetModeBlockLength(list, blockSize);
    std::memcpy(list + kModePageAt, answer + kModePageAt, sizeof list - kModePageAt);  // page 1 as it is
    // Each failed try is followed by a 500 ms pause, so ten failures add 5 s to the waits
    // themselves.
    return Tries(10, kRetryPauseMs, nullptr, [&] {
        return Exec(d, 6, list, sizeof(list), nullptr, kWaitMs, [&](BYTE* cdb) { BuildCdbModeSelect6(cdb, d.lun, TRUE, 20); });
    });
}

// The block size only determines the transfer length and is not part of the command. The drive
// must already be set to it, for instance by ModeSelectBlockSize, and the buffer must hold blocks
// times blockSize bytes.
DWORD ReadBlocks(const Dev& d, void* buf, DWORD block, WORD blocks, WORD blockSize, int tries, SRB_POSTPROC post)
{
    DWORD len = BlockTransferLength(blocks, blockSize);
    return Tries(tries, 0, post, [&] {
        return Exec(d, 10, buf, len, post, kReadWaitMs, [&](BYTE* cdb) { BuildCdbRead10(cdb, d.lun, block, blocks); });
    });
}

// The drive class selects one of three vendor command layouts, so a wrong class sends bytes that
// the drive reads differently. Classes other than NEC and Matshita, including unknown drives, take
// the 0xD8 form.
DWORD ReadCdda(const Dev& d, void* buf, DWORD block, WORD blocks, WORD blockSize, BYTE subCode, BYTE driveClass,
               int tries, SRB_POSTPROC post)
{
    DWORD len = BlockTransferLength(blocks, blockSize);
    // Exec sets up the request for this length and the lambda clears exactly as many bytes, so it
    // must agree with the layout written below.
    BYTE cdbLen = driveClass == CDCLASS_NEC ? 10 : 12;
    return Tries(tries, 0, post, [&] {
        return Exec(d, cdbLen, buf, len, post, kReadWaitMs, [&](BYTE* cdb) {
            std::memset(cdb, 0, cdbLen);
            if (driveClass == CDCLASS_NEC) {
                // This drive takes the sub-code request where others keep the logical unit.
                cdb[0] = 0xD4;
                // The request moves up one bit: 1 is sent as 2.
                cdb[1] = subCode ? static_cast<BYTE>(subCode * 2) : 0;
                SetBigEndian32(cdb + 2, block);
                // The count is 16 bits wide at byte 7 here, but 32 bits at byte 6 in the 12-byte
                // forms.
                SetBigEndian16(cdb + 7, blocks);
            } else if (driveClass == CDCLASS_MATSHITA) {
                // Same operation code as NEC but a longer command, and subCode is ignored in this
                // form.
                cdb[0] = 0xD4;
                cdb[1] = static_cast<BYTE>(d.lun << 5);
                SetBigEndian32(cdb + 2, block);
                SetBigEndian32(cdb + 6, blocks);
            } else {
                cdb[0] = 0xD8;
                // The logical unit sits in the top three bits: unit 2 gives 0x40.
                cdb[1] = static_cast<BYTE>(d.lun << 5);
                SetBigEndian32(cdb + 2, block);
                SetBigEndian32(cdb + 6, blocks);
                cdb[10] = subCode;
            }
        });
    });
}

// The same len limits the transfer and goes into the command, so the drive is not asked for more
// than the buffer takes.
DWORD ReadSubChannel(const Dev& d, void* buf, WORD len, BOOL msf, BOOL subq, BYTE format, BYTE track, int tries,
                     SRB_POSTPROC post)
{
    return Tries(tries, 0, post, [&] {
        return Exec(d, 10, buf, len, post, kWaitMs,
                    [&](BYTE* cdb) { BuildCdbReadSubChannel(cdb, d.lun, msf, subq, format, track, len); });
    });
}

DWORD ReadToc(const Dev& d, void* buf, WORD len, BOOL msf, BYTE track, BYTE format, int tries)
{
    return Tries(tries, 0, nullptr, [&] {
        // A table shorter than len leaves zeros behind it, not old data.
        std::memset(buf, 0, len);
        return Exec(d, 10, buf, len, nullptr, kWaitMs,
                    [&](BYTE* cdb) { BuildCdbReadToc(cdb, d.lun, msf, track, len, format); });
    });
}

// The answer stays as the drive sends it: last block address, then block length, both big-endian.
DWORD ReadCapacity(const Dev& d, BYTE answer[8], int tries)
{
    return Tries(tries, 0, nullptr, [&] {
        std::memset(answer, 0, 8);
        return Exec(d, 10, answer, 8, nullptr, kWaitMs, [&](BYTE* cdb) { BuildCdbReadCapacity(cdb, d.lun); });
    });
}

DWORD ReadTrackInformation(const Dev& d, BYTE track, BYTE* answer, BYTE len, int tries)
{
    return Tries(tries, 0, nullptr, [&] {
        std::memset(answer, 0, len);
        return Exec(d, 10, answer, len, nullptr, kWaitMs, [&](BYTE* cdb) {
            std::memset(cdb, 0, 10);
            cdb[0] = 0xE5;
            cdb[1] = static_cast<BYTE>(d.lun << 5);
            cdb[5] = track;
            // len is a byte, so it fits here alone and the high length byte before it stays 0.
            cdb[8] = len;
        });
    });
}

} // namespace lorimet

using namespace lorimet;

DWORD QLX_Inquiry(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, BYTE length, BYTE flag,
                  SRB_POSTPROC post)
{
    Dev d{srb, ha, target, lun};
    return Exec(d, 6, buffer, length, post, kWaitMs, [&](BYTE* cdb) { BuildCdbInquiry(cdb, lun, length, flag); });
}

// Sent once, so a drive that is not ready is reported at once and any polling is up to the caller.
DWORD QLX_TestUnitReady(BYTE driveClass, SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return TestUnitReady(driveClass, Dev{srb, ha, target, lun}, post);
}

// The reservation outlives this call and is held by the device until it is released or reset.
DWORD QLX_ReserveUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty, BYTE deviceId,
                      SRB_POSTPROC post)
{
    Dev d{srb, ha, target, lun};
    return Exec(d, 6, nullptr, 0, post, kWaitMs, [&](BYTE* cdb) { BuildCdbReserve6(cdb, lun, thirdParty, deviceId); });
}

DWORD QLX_ReleaseUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty, BYTE deviceId,
                      SRB_POSTPROC post)
{
    Dev d{srb, ha, target, lun};
    return Exec(d, 6, nullptr, 0, post, kWaitMs, [&](BYTE* cdb) { BuildCdbRelease6(cdb, lun, thirdParty, deviceId); });
}

DWORD QLX_ModeSelectBlockSize(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, WORD blockSize)
{
    return ModeSelectBlockSize(Dev{srb, ha, target, lun}, blockSize);
}

DWORD QLX_ModeSenseBlockSize(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, WORD* blockSize)
{
    BYTE answer[20];
    DWORD status = ModeSensePage1(Dev{srb, ha, target, lun}, answer, 4);
    // The caller's value is written only on success, and a null pointer just returns the status.
    if (status == SS_COMP && blockSize)
        *blockSize = static_cast<WORD>(ModeBlockLength(answer));
    return status;
}

DWORD QLX_Seek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block, SRB_POSTPROC post)
{
    Dev d{srb, ha, target, lun};
    return Tries(4, 0, post, [&] {
        return Exec(d, 10, nullptr, 0, post, kWaitMs, [&](BYTE* cdb) { BuildCdbSeek10(cdb, lun, block); });
    });
}

DWORD QLX_Read(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, DWORD block, WORD blocks,
               WORD blockSize, SRB_POSTPROC post)
{
    return ReadBlocks(Dev{srb, ha, target, lun}, buffer, block, blocks, blockSize, 3, post);
}

DWORD QLX_ReadCDDA(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, DWORD block, WORD blocks,
                   WORD blockSize, BYTE subCode, SRB_POSTPROC post, BYTE driveClass)
{
    return ReadCdda(Dev{srb, ha, target, lun}, buffer, block, blocks, blockSize, subCode, driveClass, 3, post);
}

// The start and loej arguments tell the exports below apart. When waiting, up to four tries follow
// each other without a pause.
static DWORD StartStop(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BOOL start, BOOL loej, SRB_POSTPROC post)
{
    Dev d{srb, ha, target, lun};
    return Tries(4, 0, post, [&] {
        return Exec(d, 6, nullptr, 0, post, kWaitMs, [&](BYTE* cdb) { BuildCdbStartStopUnit(cdb, lun, TRUE, start, loej); });
    });
}

DWORD QLX_Eject(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return StartStop(srb, ha, target, lun, FALSE, TRUE, post);
}

DWORD QLX_CloseTray(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return StartStop(srb, ha, target, lun, TRUE, FALSE, post);
}

// Stops the unit itself, not just the playback; QLX_PauseResume is the call that can be resumed.
DWORD QLX_StopAudio(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return StartStop(srb, ha, target, lun, FALSE, FALSE, post);
}

// The 16-bit count limits one call to 65535 blocks, about 14.5 minutes at 75 blocks a second.
DWORD QLX_PlayAudio10(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block, WORD blocks,
                      SRB_POSTPROC post)
{
    Dev d{srb, ha, target, lun};
    return Exec(d, 10, nullptr, 0, post, kWaitMs, [&](BYTE* cdb) { BuildCdbPlayAudio10(cdb, lun, block, blocks); });
}

DWORD QLX_PauseResume(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE resume, SRB_POSTPROC post)
{
    Dev d{srb, ha, target, lun};
    return Tries(4, 0, post, [&] {
        // The builder gets no logical unit; it reaches the manager only through the request block.
        return Exec(d, 10, nullptr, 0, post, kWaitMs, [&](BYTE* cdb) { BuildCdbPauseResume(cdb, resume); });
    });
}

DWORD QLX_ReadSubChannel(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, WORD length, BYTE msf,
                         BYTE subQ, BYTE format, BYTE track, SRB_POSTPROC post)
{
    return ReadSubChannel(Dev{srb, ha, target, lun}, buffer, length, msf, subQ, format, track, 4, post);
}

// The lock stays in the drive after the call returns, so pair it with QLX_UnlockUnit before
// ejecting.
DWORD QLX_LockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    Dev d{srb, ha, target, lun};
    return Exec(d, 6, nullptr, 0, post, kWaitMs, [&](BYTE* cdb) { BuildCdbPreventAllow(cdb, lun, TRUE); });
}

DWORD QLX_UnlockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    Dev d{srb, ha, target, lun};
    return Exec(d, 6, nullptr, 0, post, kWaitMs, [&](BYTE* cdb) { BuildCdbPreventAllow(cdb, lun, FALSE); });
}

// Returns a class, not an ASPI status. Pass it on to QLX_ReadCDDA and QLX_TestUnitReady, which
// choose their command path by it.
DWORD QLX_GetCDDriveType(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD)
{
    return DriveClass(Dev{srb, ha, target, lun});
}

// Null removes the pump. A walk may already have loaded the old routine, so that one must stay
// callable.
void QLX_SetMessagePump(QLX_MESSAGE_PUMP pump)
{
    g_pump.store(pump);
}
