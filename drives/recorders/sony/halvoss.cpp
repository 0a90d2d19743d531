/*
 * Drives a Sony CD recorder through mode pages 0x20, 0x22, 0x23 and 0x31 and vendor commands. An
 * open reserves and locks the drive, saves its speed and block length, sets the pages and leaves a
 * record in g_devices; later reads, writes and the close work from that record. Track writes go
 * out as a 0xE1 stream, through a 16-block packet buffer or straight into the drive's buffer, by
 * the write method given at the open. The close sends what is left and restores the saved
 * settings. Disc-at-once has its own start, write and finish calls.
 */
#include "drives/recorders/sony/halvoss.h"

#include "drives/recorders/common/cdrio.h"
#include "drives/recorders/common/trackstate.h"
#include "drives/scsi/answers.h"

#include <cstring>
#include <memory>
#include <new>

using namespace cdr;

namespace {

// How long the drive buffer is read again, without pause, while the drive reports that it is
// becoming ready: a spin-up takes seconds, whatever the number of reads.
constexpr DWORD kBecomingReadyMs = 60000;

// What has to survive between exported calls on one drive. driveBuffer and driveFree count bytes,
// while packetSize and freeSlots count blocks; packetSize minus freeSlots is the number of blocks
// waiting in the packet buffer.
struct SonyState {
    TrackState ts{};
    // Set once an open has the drive configured. TrackWrite refuses a call whose block size
    // differs, which is why the buffer arithmetic below can rely on one size throughout.
    WORD openBlockSize = 0;
    DWORD driveBuffer = 0;
    DWORD driveFree = 0;
    // Allocated just by a plain open with write method 1. While it is null, TrackWrite sends
    // method 1 writes through WriteDriveBuffer instead.
    std::unique_ptr<BYTE[]> packet;
    WORD packetSize = 0;
    WORD freeSlots = 0;
    WORD packetBlockSize = 0;
    Post lastPost = nullptr;
    // The defaults, 2048 bytes and speed 2, are what the close restores if SaveSettings has not
    // yet managed to read the drive's own values.
    WORD savedBlockLength = 2048;
    BYTE savedSpeed = 2;

    // Forgets the open track but leaves savedBlockLength and savedSpeed alone: TrackClose calls
    // this first and restores the drive from those two fields afterwards.
    void Clear()
    {
        ClearState(ts);
        openBlockSize = 0;
        driveBuffer = driveFree = 0;
        packet.reset();
        packetSize = freeSlots = packetBlockSize = 0;
        lastPost = nullptr;
    }
};

// The link between the exported calls: an open, its writes and its close find the same record by
// naming the same drive.
DeviceTable<SonyState> g_devices;

SONY_DISC_PAGE& DiscPage(BYTE* list) { return ModePage<SONY_DISC_PAGE>(list); }
const SONY_DISC_PAGE& DiscPage(const BYTE* answer) { return ModePage<SONY_DISC_PAGE>(answer); }
SONY_TRACK_PAGE& TrackPage(BYTE* list) { return ModePage<SONY_TRACK_PAGE>(list); }

// A fresh list header: one block descriptor of that block length.
void ListHeader(BYTE* list, DWORD blockLength)
{
    // The whole header is reset before the descriptor length is set, because callers pass arrays
    // with unset contents. The 4 header bytes and the 8 descriptor bytes make the 12 that precede
    // a page in each list here.
    ModeListHeader(list) = MODE_LIST_HEADER{};
    ModeListHeader(list).bDescriptorLength = 8;
    SetModeBlockLength(list, blockLength);
}

// A list taken from a sense answer: the header's sense-only bytes cleared, its block descriptor
// kept.
void SelectHeader(BYTE* list)
{
    MODE_LIST_HEADER& header = ModeListHeader(list);
    // These bytes carry meaning in a sense answer but are reserved or differently used in a select
    // list, so an answer sent back unchanged could be refused.
    header.bDataLength = header.bMediumType = header.bDeviceSpecific = 0;
    header.bDescriptorLength = 8;
}

// The drive's code is the speed less one: 1, 2 and 4 become 0, 1 and 3. A speed outside these
// three is sent as double speed, not refused.
BYTE SpeedCode(BYTE speed)
{
    switch (speed) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 3;
    default: return 1;
    }
}

// The inverse of SpeedCode for the three known codes. Another code reads as speed 2, so that
// SaveSettings ends up with a value SpeedCode can encode again.
BYTE SpeedFromCode(BYTE code)
{
    return code == 0 ? 1 : code == 3 ? 4 : 2;
}

// Sony vendor command blocks (10 bytes; the logical unit goes into byte 1).
DWORD SendVendor(const Dev& d, BYTE op, BYTE byte5, BYTE dir = 0, void* data = nullptr, DWORD len = 0,
                 Post post = nullptr)
{
    BYTE cdb[10] = {op, 0, 0, 0, 0, byte5, 0, 0, 0, 0};
    return Vendor10(d, cdb, dir, data, len, post);
}

DWORD SendOpenTrack(const Dev& d, BYTE track) { return SendVendor(d, 0xF5, track); }
DWORD SendCloseTrack(const Dev& d, BYTE track) { return SendVendor(d, 0xF0, track); }
DWORD SendFlush(const Dev& d, BYTE track, Post post) { return SendVendor(d, 0xF2, track, 0, nullptr, 0, post); }
DWORD SendRecover(const Dev& d, BYTE value, Post post) { return SendVendor(d, 0xF6, value, 0, nullptr, 0, post); }

// Built apart from SendVendor because the flag belongs in byte 8, not byte 5, and because writing
// the table of contents needs the longer wait kTocWriteWaitMs.
DWORD SendFixation(const Dev& d, BYTE flag, Post post)
{
    BYTE cdb[10] = {0xF1, 0, 0, 0, 0, 0, 0, 0, flag, 0};
    return Vendor10(d, cdb, 0, nullptr, 0, post, kTocWriteWaitMs);
}

// The block count is a big-endian 32-bit value in bytes 5 to 8, so SendVendor, which fills byte 5
// alone, does not fit.
DWORD SendReserveTrack(const Dev& d, DWORD blocks, Post post)
{
    BYTE cdb[10] = {0xF3};
    SetBe32(cdb + 5, blocks);
    return Vendor10(d, cdb, 0, nullptr, 0, post);
}

DWORD SendReadBufferCapacity(const Dev& d, SONY_BUFFER_CAPACITY& answer)
{
    BYTE cdb[10] = {0xEC};
    return Vendor10(d, cdb, 0, &answer, sizeof answer, nullptr);
}

DWORD SendCueSheet(const Dev& d, const void* cue, WORD len, Post post)
{
    BYTE cdb[10] = {0xE0};
    SetBe16(cdb + 2, len);
    return Vendor10(d, cdb, SRB_DIR_OUT, const_cast<void*>(cue), len, post);
}

DWORD SendStopDiscAtOnce(const Dev& d, Post post)
{
    BYTE cdb[10] = {0xE2};
    return Vendor10(d, cdb, 0, nullptr, 0, post);
}

// 0xE1 carries its byte count in 21 bits. Larger writes go out in pieces of whole blocks, each
// waited for except the last, so that one request block never carries two commands at once.
DWORD SendWriteData(const Dev& d, const BYTE* data, WORD blocks, WORD blockSize, Post post)
{
    // A zero size would divide by zero in the next step.
    if (blockSize == 0)
        return CDR_MAKE_RESULT(CDR_ERR_BAD_MODE, 1);
    // The largest whole number of blocks whose byte count fits in 21 bits. With 2352-byte blocks
    // it is 2097151 / 2352 = 891, so 2000 blocks go out as 891, 891 and 218.
    const DWORD maxBlocks = 0x1FFFFFu / blockSize;
    DWORD remaining = blocks;
    DWORD st = 1;
    // The test stands at the end, so a call with 0 blocks still sends one command with a count of
    // 0.
    do {
        const DWORD n = remaining > maxBlocks ? maxBlocks : remaining;
        const DWORD count = n * blockSize;
        remaining -= n;
        // Bits 16 to 20 of the count share byte 1 with the logical unit, which takes the upper
        // three bits; the mask keeps the count out of them.
        BYTE cdb[10] = {0xE1, static_cast<BYTE>((count >> 16) & 0x1F)};
        SetBe16(cdb + 2, count & 0xFFFF);
        // The caller's post procedure goes with the last piece alone, so it is called for the
        // whole write and not once per piece. A failed earlier piece ends the loop, since later
        // data must not follow a gap.
        st = Vendor10(d, cdb, 0, const_cast<BYTE*>(data), count, remaining ? nullptr : post);
        data += count;
        if (remaining && st != CDR_STATUS_DONE)
            return st;
    } while (remaining);
    return st;
}

// Page step 1: block length only.
DWORD SelectBlockLength(const Dev& d, DWORD blockLength)
{
    BYTE list[12];
    ListHeader(list, blockLength);
    return Tries(10, 500, [&] { return ModeSelect6(d, list, 12, false); });
}

// Page step 2: speed page 0x31, then read back once.
DWORD SelectSpeed(const Dev& d, DWORD blockLength, BYTE speed)
{
    // 16 bytes: 12 of header and block descriptor, 2 of page header and the 2 that bPageLength
    // announces.
    BYTE list[16] = {};
    ListHeader(list, blockLength);
    SONY_SPEED_PAGE& page = ModePage<SONY_SPEED_PAGE>(list);
    page.bPageCode = 0x31;
    page.bPageLength = 2;
    page.bSpeedCode = SpeedCode(speed);
    DWORD st = Tries(10, 500, [&] { return ModeSelect6(d, list, 16, true); });
    if (st != CDR_STATUS_DONE)
        return st;
    // The answer's contents are not compared; the status of the read-back is what the caller gets.
    BYTE answer[16] = {};
    return ModeSense6(d, answer, 16, 0, 0x31);
}

// Page step 3.
void SaveSettings(const Dev& d, SonyState& s)
{
    // Has to run before the open changes block length or speed, or the close would restore the
    // open's own settings. If the sense fails, the previously saved values stay in force.
    BYTE answer[16] = {};
    if (ModeSense6(d, answer, 16, 0, 0x31) == CDR_STATUS_DONE) {
        s.savedBlockLength = static_cast<WORD>(ModeBlockLength(answer));
        s.savedSpeed = SpeedFromCode(ModePage<SONY_SPEED_PAGE>(answer).bSpeedCode);
    }
}

constexpr BYTE kTestWriteBit = 0x02;

// Page step 4: the test-write bit of page 0x20, checked by reading it back.
CDR_RESULT SelectTestWrite(const Dev& d, WORD blockSize, bool testWrite, BYTE value)
{
    BYTE list[20] = {};
    // The page is read first so that flag bits other than test-write go back as the drive reported
    // them.
    DWORD st = ModeSense6(d, list, 20, 0, 0x20);
    if (st != CDR_STATUS_DONE)
        return st;
    SelectHeader(list);
    SetModeBlockLength(list, blockSize);
    SONY_WRITE_PAGE& page = ModePage<SONY_WRITE_PAGE>(list);
    page.bPageCode = 0x20;
    page.bPageLength = 6;
    // Clears the bit, then sets it if asked. Flags of 0x05 become 0x07 for a test write, and 0x07
    // becomes 0x05 for a real one.
    page.bFlags = static_cast<BYTE>((page.bFlags & ~kTestWriteBit) | (testWrite ? kTestWriteBit : 0));
    page.bValue = value;
    st = Tries(10, 500, [&] { return ModeSelect6(d, list, 20, true); });
    if (st != CDR_STATUS_DONE)
        return st;
    BYTE answer[20] = {};
    st = ModeSense6(d, answer, 20, 0, 0x20);
    if (st != CDR_STATUS_DONE)
        return st;
    // A drive may accept the select and still ignore the bit. Treating the mismatch as an error
    // keeps a requested simulation from becoming a real write. The error code goes into the upper
    // 16 bits of the result, the status into the lower 16.
    if ((ModePage<SONY_WRITE_PAGE>(answer).bFlags & kTestWriteBit) != (page.bFlags & kTestWriteBit))
        return CDR_MAKE_RESULT(CDR_ERR_READBACK, st);
    return st;
}

// Page control 0 asks for the current values and 1 for a mask of the bits that can be changed. The
// buffer must hold 48 bytes; it is zeroed first, so that fields a short answer leaves out read as
// 0.
DWORD SenseDiscPage(const Dev& d, BYTE* answer48, BYTE pageControl = 0)
{
    std::memset(answer48, 0, 48);
    return Tries(4, 0, [&] { return ModeSense6(d, answer48, 48, pageControl, 0x22); });
}

// Describes whichever track SelectTrack chose last, so a caller that wants a certain track has to
// select it beforehand.
DWORD SenseTrackPage(const Dev& d, BYTE* answer48)
{
    std::memset(answer48, 0, 48);
    return Tries(4, 0, [&] { return ModeSense6(d, answer48, 48, 0, 0x23); });
}

// Page step 5: chooses the track that page 0x23 describes, from a page 0x22 answer.
DWORD SelectTrack(const Dev& d, const BYTE* discAnswer, BYTE track, DWORD blockLength, int tries)
{
    // 44 bytes: 12 of header and block descriptor plus a 32-byte page, whose length field is 0x1E
    // because it leaves out its own two-byte head.
    BYTE list[44];
    ListHeader(list, blockLength);
    SONY_DISC_PAGE& page = DiscPage(list);
    // The whole page is copied, so any change PrepareDiscPage made to the caller's answer reaches
    // the drive with this select. The page code and length are then written afresh, as a sense
    // answer may carry other values in them.
    page = DiscPage(discAnswer);
    page.bPageCode = 0x22;
    page.bPageLength = 0x1E;
    page.bTrackSelector = track;
    return Tries(tries, 0, [&] { return ModeSelect6(d, list, 44, true); });
}

// The disc page as an open or a disc-at-once start leaves it: the current values with the write
// type and the session format of the caller's disc format, each where the drive lets it change.
DWORD PrepareDiscPage(const Dev& d, BYTE* cur48, BYTE writeType, BYTE discFormat)
{
    BYTE chg[48];
    DWORD st = SenseDiscPage(d, cur48);
    if (st != CDR_STATUS_DONE)
        return st;
    // Page control 1 returns the change mask; a field that reads 0 there cannot be changed, and
    // sending a new value in it could make the drive refuse the whole page.
    st = SenseDiscPage(d, chg, 1);
    if (st != CDR_STATUS_DONE)
        return st;
    SONY_DISC_PAGE& page = DiscPage(cur48);
    const SONY_DISC_PAGE& changeable = DiscPage(chg);
    // This edits the caller's copy and sends nothing. The values take effect when the caller
    // passes cur48 to SelectTrack.
    if (changeable.bDiscType != 0)
        page.bDiscType = writeType;
    // Formats 0 and 1 give 0x00, 2 and 3 give 0x20, and 4 gives 0x10. A format above 4 keeps the
    // session format the drive reported.
    if (changeable.bSessionFormat != 0) {
        if (discFormat <= 1)
            page.bSessionFormat = 0x00;
        else if (discFormat <= 3)
            page.bSessionFormat = 0x20;
        else if (discFormat == 4)
            page.bSessionFormat = 0x10;
    }
    return st;
}

// Minutes, seconds and frames in plain binary, at 75 frames a second: 1:02:10 is 4500 + 150 + 10 =
// 4660. The two-second offset of block 0 is not taken off here.
DWORD MsfFrames(const BYTE* p)
{
    return DWORD(p[0]) * 4500 + DWORD(p[1]) * 75 + p[2];
}

// The write method outranks the status: a track with method 1 or 2 is class 1 whatever its status.
// The result goes into infoHigh of the track record.
BYTE TrackClass(BYTE status, BYTE method)
{
    if (method == 1 || method == 2)
        return 1;
    switch (status) {
    case 0: case 3: case 5: case 6: case 8: return 2;
    default: return 0;
    }
}

// Track information into the open-track record.
DWORD ReadTrackInfo(const Dev& d, SonyState& s, BYTE track, DWORD blockLength)
{
    BYTE disc[48];
    DWORD st = SenseDiscPage(d, disc);
    if (st != CDR_STATUS_DONE)
        return st;
    TrackState& ts = s.ts;
    // With a disc type of 0 the track pages are not used and the table of contents below supplies
    // the record instead.
    if (DiscPage(disc).bDiscType != 0) {
        // Track 0 stands for the last track on the disc when the page is selected, but the record
        // keeps the caller's 0, the number later calls are checked against.
        const BYTE t = track ? track : DiscPage(disc).bLastTrack;
        st = SelectTrack(d, disc, t, blockLength, 10);
        if (st != CDR_STATUS_DONE)
            return st;
        BYTE page[48];
        st = SenseTrackPage(d, page);
        if (st != CDR_STATUS_DONE)
            return st;
        const SONY_TRACK_PAGE& p = TrackPage(page);
        // A zero page length means the page describes no track. The record then stays as Clear
        // left it, and the call still returns the status of the sense.
        if (p.bPageLength != 0) {
            ts.track = track;
            ts.start = GetBe32(p.start);
            const DWORD startMsf = MsfFrames(p.startTime), endMsf = MsfFrames(p.endTime);
            // The end time names the last block, hence the + 1: from 0:02:00 to 0:12:00 is 900 -
            // 150 + 1 = 751 blocks. An end before the start gives 0 instead of a wrapped value.
            ts.length = endMsf >= startMsf ? endMsf - startMsf + 1 : 0;
            ts.freeBlocks = GetBe32(p.freeBlocks);
            ts.infoHigh = TrackClass(p.bStatus, p.bWriteMethod);
            // The low six bits hold the form; OpenCommon writes the same values 0x10, 0x12, 0x00
            // and 0x02 when it sets up a track for writing. 15 marks audio, as in the
            // table-of-contents branch below.
            switch (p.bForm & 0x3F) {
            case 0x00: case 0x02: ts.dataMode = 15; break;
            case 0x10: ts.dataMode = 1; break;
            case 0x11: case 0x12: ts.dataMode = 2; break;
            default: ts.dataMode = 0; break;
            }
            SettleOpen(ts);
        }
        return st;
    }
    // No disc page track information: the table of contents.
    BYTE toc[804] = {};
    st = Tries(4, 0, [&] { return ReadToc(d, toc, sizeof toc, false, 0, 0x00); });
    if (st != CDR_STATUS_DONE)
        return st;
    const DWORD entries = TocEntries(toc, sizeof toc, sizeof(TOC_TRACK_DESCRIPTOR));
    // If no entry has the wanted number, the loop ends with the record untouched and the status of
    // the read is returned.
    for (DWORD i = 0; i < entries; ++i) {
        const auto& e = TocDescriptor<TOC_TRACK_DESCRIPTOR>(toc, i);
        if (e.bTrack != track)
            continue;
        ts.track = track;
        ts.start = GetBe32(e.address);
        ts.infoHigh = 2;
        ts.control = e.bAdrControl & 0x0F;
        const bool data = (ts.control & kControlData) != 0;
        ts.dataMode = data ? 1 : 15;
        ts.length = 0;
        // The length comes from the next entry's address, so the last entry in the answer has none
        // and keeps 0.
        if (i + 1 < entries) {
            const auto& n = TocDescriptor<TOC_TRACK_DESCRIPTOR>(toc, i + 1);
            DWORD next = GetBe32(n.address);
            DWORD len = next > ts.start ? next - ts.start : 0;
            if (n.bTrack != kLeadoutTrack) {
                const bool nextData = (n.bAdrControl & kControlData) != 0;
                // The next track's address lies after its pregap, which must not count as part of
                // this track: 225 frames when audio is followed by data, otherwise 150. With
                // starts at 0 and 10000, an audio track before a data track is 9775 blocks long,
                // and one before audio is 9850. Before the lead-out nothing is taken off.
                const DWORD gap = (!data && nextData) ? 225 : 150;
                len = len > gap ? len - gap : 0;
            }
            ts.length = len;
        }
        ts.freeBlocks = 0;
        SettleOpen(ts);
        break;
    }
    return st;
}

// Undoes the lock and the reservation in the reverse order of OpenCommon. The results are ignored,
// because the caller already has a failure to report.
void CleanUpOpen(const Dev& d)
{
    OwnDev own(d);
    PreventAllow(own.dev, false);
    Release6(own.dev, false, 0);
}

// Shared body of both opens. Modes 3 and 4 open for writing, 4 as a test write; 1 and 2 open for
// reading. With ex set, the caller's block size replaces the one derived from the form. After the
// reservation, every exit goes through finish.
CDR_RESULT OpenCommon(const Dev& d, BYTE track, WORD openMode, WORD dataForm, BYTE speed, BYTE discFormat,
                      BYTE method, bool ex, WORD exBlockSize)
{
    SonyState& s = g_devices.For(d);
    DWORD st = 1;
    if (method != 0 && (openMode == 4 || dataForm == 3 || dataForm == 4)) {
        // The packet methods take neither test writes nor 2352-byte forms.
        CleanUpOpen(d);
        return CDR_MAKE_RESULT(CDR_ERR_BAD_MODE, 1);
    }
    // Also frees a packet buffer left from an earlier open, with any blocks still waiting in it.
    s.Clear();
    s.ts.openMode = openMode;
    s.ts.dataForm = dataForm;
    s.ts.writeMethod = method;
    Reserve6(d, false, 0);
    PreventAllow(d, true);
    // Comes ahead of every mode select below, so that the values kept for TrackClose are those
    // from before this open.
    SaveSettings(d, s);

    // Takes an error and a status apart and joins them into the result. On failure it also clears
    // ts.open and unlocks and releases the drive, so a caller has no cleanup to do after a failed
    // open.
    auto finish = [&](DWORD e, DWORD status) -> CDR_RESULT {
        if (e != 0 || (status & 0xFFFF) != CDR_STATUS_DONE) {
            s.ts.open = 0;  // nothing may be written through an open that failed
            CleanUpOpen(d);
        }
        return CDR_MAKE_RESULT(e, status);
    };

    if (openMode < 1 || openMode > 4)
        return finish(CDR_ERR_BAD_MODE, st);

    if (openMode == 3 || openMode == 4) {
        // The caller's block size of an ...Ex open does not make an unknown form writable; it is
        // refused before anything on the drive changes.
        const WORD bs = ex ? exBlockSize : FormBlockSize(dataForm);
        if (bs == 0 || FormBlockSize(dataForm) == 0)
            return finish(CDR_ERR_BAD_MODE, st);
        st = ReadTrackInfo(d, s, track, bs);
        if (st != CDR_STATUS_DONE)
            return finish(0, st);
        // A simulation must never write for real: a test-write page that does not take is the
        // end of the open.
        CDR_RESULT r = SelectTestWrite(d, bs, openMode == 4, 0);
        // The result of SelectTestWrite is already packed, so it is split again before finish
        // packs it anew.
        if (r != CDR_STATUS_DONE)
            return finish(r >> 16, r & 0xFFFF);
        st = SelectSpeed(d, bs, speed);
        if (st != CDR_STATUS_DONE)
            return finish(0, st);

        BYTE cur[48];
        // Reads the disc page into cur and sets the write type there; the SelectTrack below is
        // what sends it to the drive. Without that select the change would be lost.
        st = PrepareDiscPage(d, cur, 0xC0, discFormat);  // track-at-once
        if (st != CDR_STATUS_DONE)
            return finish(0, st);
        const BYTE t = track ? track : DiscPage(cur).bLastTrack;
        st = SelectTrack(d, cur, t, ModeBlockLength(cur), 10);
        if (st != CDR_STATUS_DONE)
            return finish(0, st);
        BYTE page[48];
        // The select just made decides which track this page describes, so the two must stay in
        // this order.
        st = SenseTrackPage(d, page);
        if (st != CDR_STATUS_DONE)
            return finish(0, st);
        BYTE list[48];
        // Starting from the drive's own page keeps the fields this open does not set. 48 bytes are
        // 12 of header and descriptor plus a 36-byte page, whose length field is 0x22.
        std::memcpy(list, page, 48);
        SelectHeader(list);
        SONY_TRACK_PAGE& p = TrackPage(list);
        p.bPageCode = 0x23;
        p.bPageLength = 0x22;
        // Each case keeps the top two bits of the reported form and sets the low six: 0x10, 0x12,
        // 0x00 and 0x02 for forms 1 to 4. A reported 0x80 becomes 0x92 for form 2.
        switch (dataForm) {
        case 1: p.bForm = static_cast<BYTE>((p.bForm & 0xD0) | 0x10); break;
        case 2: p.bForm = static_cast<BYTE>((p.bForm & 0xD2) | 0x12); break;
        case 3: p.bForm = static_cast<BYTE>(p.bForm & 0xC0); break;
        case 4: p.bForm = static_cast<BYTE>((p.bForm & 0xC2) | 0x02); break;
        default: return finish(CDR_ERR_BAD_MODE, st);
        }
        p.bWriteMethod = method;
        // In blocks, and the same 16 that sizes the packet buffer below: each full buffer must be
        // one packet to the drive.
        if (method == 1)
            SetBe32(p.packetSize, 16);
        st = Tries(10, 0, [&] { return ModeSelect6(d, list, 48, true); });
        if (st != CDR_STATUS_DONE)
            return finish(0, st);
        // Recorded after the drive has accepted the track page, so TrackWrite cannot match a block
        // size the drive turned down.
        s.openBlockSize = bs;

        if (method == 0) {
            st = SendOpenTrack(d, track);
        } else if (method == 1 || method == 2) {
            BYTE cache[24] = {};
            ListHeader(cache, bs);
            MODE_CACHING_PAGE& caching = ModePage<MODE_CACHING_PAGE>(cache);
            caching.bPageCode = 0x08;
            caching.bPageLength = 0x0A;
            caching.bFlags = kCachingWriteCache;
            DWORD cst = ModeSelect6(d, cache, 24, true);
            // The caching result decides an Ex open, which ends here; a plain open goes on
            // whatever the drive answered. After an Ex open driveFree is 0 and there is no packet
            // buffer, so TrackWrite goes through WriteDriveBuffer, which then flushes ahead of
            // each write.
            if (ex)
                return finish(0, cst);
            st = SenseDiscPage(d, cur);
            if (st != CDR_STATUS_DONE)
                return finish(0, st);
            const BYTE t2 = track ? track : DiscPage(cur).bLastTrack;
            st = SelectTrack(d, cur, t2, ModeBlockLength(cur), 4);
            if (st != CDR_STATUS_DONE)
                return finish(0, st);
            SONY_BUFFER_CAPACITY cap{};
            const DWORD began = Ticks();
            // Asks for the buffer capacity until it succeeds. Sense 2/4/1, not ready but becoming
            // ready, is the one failure that is repeated, for at most kBecomingReadyMs; another
            // failure leaves the loop at once and fails the open.
            for (;;) {
                st = SendReadBufferCapacity(d, cap);
                if (st == CDR_STATUS_DONE)
                    break;
                if (!(SenseKey(d.srb) == 2 && SenseAsc(d.srb) == 4 && SenseAscq(d.srb) == 1))
                    break;
                if (Ticks() - began >= kBecomingReadyMs)
                    break;
            }
            if (st != CDR_STATUS_DONE)
                return finish(0, st);
            // Starting values for WriteDriveBuffer, which afterwards keeps driveFree by its own
            // count and does not ask the drive again.
            s.driveBuffer = GetBe24(cap.size);
            s.driveFree = GetBe24(cap.freeBytes);
            if (method == 1) {
                s.packetSize = 16;
                s.freeSlots = 16;
                s.packetBlockSize = bs;
                // Room for 16 blocks, 32768 bytes at 2048 each, zeroed. The nothrow form turns a
                // failed allocation into a null pointer, which is reported as an error code
                // instead of an exception crossing the C interface.
                s.packet.reset(new (std::nothrow) BYTE[16u * bs]());
                if (!s.packet)
                    return finish(CDR_ERR_NO_MEMORY, st);
            }
        }
        return finish(0, st);
    }

    // Read opens.
    st = ReadTrackInfo(d, s, track, s.savedBlockLength);
    if (st != CDR_STATUS_DONE)
        return finish(0, st);
    WORD bs;
    // An Ex read open uses the caller's block size and sets the speed along with it. A plain one
    // derives the size from the track's data mode and sets the block length alone, leaving the
    // speed as it is.
    if (ex) {
        if (!ExReadModeOk(s.ts.dataMode))
            return finish(CDR_ERR_BAD_MODE, st);
        bs = exBlockSize;
        st = SelectSpeed(d, bs, speed);
    } else {
        bs = ReadBlockSize(s.ts.dataMode);
        if (bs == 0)
            return finish(CDR_ERR_BAD_MODE, st);
        st = SelectBlockLength(d, bs);
    }
    s.openBlockSize = bs;
    return finish(0, st);
}

// WRITE(10) at the track's next writable address, as page 0x23 gives it. Skipped (status 1,
// nothing sent) when the page describes no track.
DWORD WriteAtNextWritable(const Dev& d, const BYTE* data, WORD blocks, WORD blockSize, Post post, bool* sent)
{
    *sent = false;
    // The page is read afresh for every write because the address moves on with each one. It
    // describes the track selected at the open.
    BYTE page[48];
    DWORD st = SenseTrackPage(d, page);
    if (st != CDR_STATUS_DONE)
        return st;
    if (TrackPage(page).bPageLength == 0)
        return st;
    *sent = true;
    // sent is already true here, so a caller can tell a command that failed or is still running
    // from one that was not issued.
    return Write10(d, data, GetBe32(TrackPage(page).nextWritable), blocks, blockSize, 0, 0, post);
}

// Gathers blocks until a packet is full, then writes and flushes it. With 16 free slots, 20 blocks
// fill and send one packet and leave 4 waiting with freeSlots at 12. Blocks that merely wait
// return status 1, and the post procedure is not passed to any command for them. TrackClose sends
// the rest.
CDR_RESULT WritePacketBuffer(const Dev& d, SonyState& s, BYTE track, const BYTE* data, WORD blocks, WORD bs,
                             Post post)
{
    s.lastPost = post;
    DWORD st = 1;
    DWORD remaining = blocks;
    while (remaining) {
        // Blocks already waiting, and so the slot where the new data begins: with 12 of 16 slots
        // free the copy starts at slot 4.
        const WORD used = static_cast<WORD>(s.packetSize - s.freeSlots);
        const WORD n = static_cast<WORD>(remaining < s.freeSlots ? remaining : s.freeSlots);
        std::memcpy(s.packet.get() + static_cast<size_t>(used) * s.packetBlockSize, data,
                    static_cast<size_t>(n) * bs);
        data += static_cast<size_t>(n) * bs;
        remaining -= n;
        s.freeSlots = static_cast<WORD>(s.freeSlots - n);
        if (s.freeSlots != 0)
            continue;
        bool sent;
        // Waited for, because the same buffer is filled again right after. On failure freeSlots
        // stays 0, so a later call copies nothing at first and sends this packet again before it
        // takes new data.
        st = WriteAtNextWritable(d, s.packet.get(), s.packetSize, bs, nullptr, &sent);
        if (st != CDR_STATUS_DONE)
            return st;
        if (!sent)
            return CDR_MAKE_RESULT(CDR_ERR_TRACK_INFO, st);  // the drive names no write position
        // The flush ends the packet on the disc. Just the last one, when the data ends exactly on
        // a packet boundary, carries the caller's post procedure.
        st = SendFlush(d, track, remaining ? nullptr : post);
        s.freeSlots = s.packetSize;
        if (remaining && st != CDR_STATUS_DONE)
            return st;
    }
    return st;
}

// Writes without a packet buffer, keeping count of the drive's free bytes so that a write does not
// exceed them. With 100000 bytes free, 60 blocks of 2048 go out as 48 blocks, a flush and the
// other 12. TrackWrite has already refused a block size of 0, which the division needs.
CDR_RESULT WriteDriveBuffer(const Dev& d, SonyState& s, BYTE track, const BYTE* data, WORD blocks, WORD bs,
                            Post post)
{
    DWORD st = 1;
    WORD left = blocks;
    if (static_cast<DWORD>(blocks) * bs > s.driveFree) {
        // Fits in a WORD: this branch runs when driveFree is below the size of the request, so n
        // cannot exceed blocks.
        const WORD n = static_cast<WORD>(s.driveFree / bs);
        if (n > 0) {
            bool sent;
            st = WriteAtNextWritable(d, data, n, bs, nullptr, &sent);
            if (st != CDR_STATUS_DONE)
                return st;
            data += static_cast<size_t>(n) * bs;
            left = static_cast<WORD>(left - n);
        }
        st = SendFlush(d, track, nullptr);
        // The count is set back to the whole buffer, as a flush empties it to the disc.
        s.driveFree = s.driveBuffer;
    }
    bool sent;
    st = WriteAtNextWritable(d, data, left, bs, post, &sent);
    // With a post procedure the command may still be running, so its status is not yet a success;
    // once sent, it occupies the buffer all the same and has to be counted.
    if (st == CDR_STATUS_DONE || (post && sent)) {
        const DWORD bytes = static_cast<DWORD>(left) * bs;
        s.driveFree = s.driveFree > bytes ? s.driveFree - bytes : 0;
    }
    return st;
}

}  // namespace

extern "C" {

DWORD SONY_CDR_DLLInit(CDR_INIT_INFO* info)
{
    return InitDriver(info);
}

HANDLE SONY_CDR_GetParent(void)
{
    return ParentWindow();
}

HANDLE SONY_CDR_SetParent(HANDLE parent)
{
    return ReplaceParentWindow(parent);
}

// A fixed 1 MB; the drive is not asked, so the address arguments go unused. ReadBuffCap returns
// the drive's real figures.
DWORD SONY_CDR_GetCacheSize(SRB_ExecSCSICmd*, BYTE, BYTE, BYTE, DWORD* size)
{
    if (size)
        *size = 0x100000;
    return 1;
}

// Fills the caller's structure from the mode pages, or from the table of contents when the disc
// type reads 0. On an error part of the structure may already be filled. The caller must provide
// SONY_DISC_INFO_SIZE bytes, because info is treated as the larger SONY_DISC_INFO.
DWORD SONY_CDR_GetDiscSessionTrackInfo(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DISC_INFO* info)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    if (!info)
        return CDR_MAKE_RESULT(CDR_ERR_BAD_MODE, 1);
    auto* si = reinterpret_cast<SONY_DISC_INFO*>(info);
    std::memset(si, 0, SONY_DISC_INFO_SIZE);
    BYTE disc[48];
    DWORD st = SenseDiscPage(d, disc);
    if (st != CDR_STATUS_DONE)
        return st;
    const SONY_DISC_PAGE& p = DiscPage(disc);
    si->bDiscType = p.bDiscType;
    si->bSessionFormat = p.bSessionFormat;
    si->bFirstTrack = p.bFirstTrack;
    si->bLastTrack = p.bLastTrack;
    si->bSessions = p.bSessions;
    std::memcpy(si->raw8to11, p.raw8to11, 4);
    si->bPage16 = p.bPage16;
    si->bPage17 = p.bPage17;
    std::memcpy(si->raw20to23, p.raw20to23, 4);
    si->bTracks = static_cast<BYTE>(p.bLastTrack - p.bFirstTrack + 1);
    // All ones means the drive has no lead-out address. Otherwise the first byte is skipped and
    // the other three are minutes, seconds and frames.
    const bool noLeadout = GetBe32(p.leadout) == 0xFFFFFFFF;
    si->dwLeadout = noLeadout ? 0 : MsfFrames(p.leadout + 1);
    si->dwLastFree = 0;
    // Up to 63 no track or session is listed, and the lead-out position serves as the free space.
    if (p.bPage16 <= 63) {
        si->bSessionEntries = 0;
        si->bTrackEntries = 0;
        si->dwLastFree = si->dwLeadout;
        return st;
    }
    if (p.bDiscType != 0) {
        // t is an int because a BYTE counter could not pass a bLastTrack of 255. The second
        // condition stops at 100 entries.
        for (int t = p.bFirstTrack; t <= p.bLastTrack && si->bTrackEntries < 100; ++t) {
            // The track page describes one track at a time, so each has to be selected before it
            // is read. On return the last one visited is still selected.
            st = SelectTrack(d, disc, static_cast<BYTE>(t), 2048, 10);
            if (st != CDR_STATUS_DONE)
                return st;
            BYTE page[48];
            st = SenseTrackPage(d, page);
            if (st != CDR_STATUS_DONE)
                return st;
            const SONY_TRACK_PAGE& q = TrackPage(page);
            if (q.bPageLength == 0)
                continue;
            SONY_TRACK_ENTRY& e = si->tracks[si->bTrackEntries];
            e.bTrack = q.bTrack;
            e.bForm = q.bForm & 0x3F;
            e.bWriteMethod = q.bWriteMethod;
            e.bSession = q.bSession;
            e.bStatus = q.bStatus;
            e.dwStart = GetBe32(q.start);
            e.dwNextWritable = GetBe32(q.nextWritable);
            e.dwFree = GetBe32(q.freeBlocks);
            e.dwPacketSize = GetBe32(q.packetSize);
            // The end address is the track's last block.
            const DWORD first = MsfFrames(q.startTime), last = MsfFrames(q.endTime);
            e.dwLength = last >= first ? last - first + 1 : 0;
            // Overwritten for each track, so the value that remains is that of the last track
            // described: the smaller of its length and its free blocks.
            si->dwLastFree = e.dwLength < e.dwFree ? e.dwLength : e.dwFree;
            ++si->bTrackEntries;
            const int sn = q.bSession;
            if (sn >= 1 && sn <= 100) {
                // Sessions are stored by number here, session 1 at index 0. The tracks come in
                // rising order, so the first one seen of a session sets its first track and start
                // and counts the session once.
                SESSION_ENTRY& se = si->sessions[sn - 1];
                se.bSession = static_cast<BYTE>(sn);
                if (se.bFirstTrack == 0 || se.bFirstTrack > t) {
                    se.bFirstTrack = static_cast<BYTE>(t);
                    se.dwStart = e.dwStart;
                    ++si->bSessionEntries;
                }
            }
        }
        return st;
    }

    // Table-of-contents path.
    BYTE full[1104] = {};
    st = Tries(4, 0, [&] { return ReadToc(d, full, sizeof full, true, 0, 0x80); });
    if (st != CDR_STATUS_DONE)
        return st;
    const TOC_HEADER& sessions = TocHeader(full);
    // The header of this form of the answer holds the first and last session numbers, not track
    // numbers; sessions 1 to 3 give 3.
    si->bSessions = static_cast<BYTE>(
        (sessions.bLast > sessions.bFirst ? sessions.bLast - sessions.bFirst : sessions.bFirst - sessions.bLast) + 1);
    for (int sn = sessions.bFirst; sn <= sessions.bLast && si->bSessionEntries < 100; ++sn) {
        BYTE one[1104] = {};
        st = Tries(4, 0, [&] { return ReadToc(d, one, sizeof one, true, static_cast<BYTE>(sn), 0x80); });
        if (st != CDR_STATUS_DONE)
            return st;
        const DWORD count = TocEntries(one, sizeof one, sizeof(TOC_FULL_DESCRIPTOR));
        for (DWORD i = 0; i < count; ++i) {
            const auto& e = TocDescriptor<TOC_FULL_DESCRIPTOR>(one, i);
            const BYTE point = BcdToBinary(e.bPoint);
            // The points of a full table of contents are BCD. Values above 0x99, such as 0xA0, are
            // not tracks and are passed over; the first real track found gives the session's
            // start.
            if (e.bPoint > 0x99 || point < 1 || point > 99)
                continue;
            SESSION_ENTRY& se = si->sessions[si->bSessionEntries++];
            se.bSession = e.bSession;
            se.bFirstTrack = point;
            const DWORD frames = BcdMsfFrames(e.pointTime);
            // Absolute time counts from two seconds before block 0: 0:02:00 is 150 frames and
            // becomes block 0. Smaller times give 0 instead of wrapping.
            se.dwStart = frames >= 150 ? frames - 150 : 0;
            break;
        }
    }
    BYTE toc[804] = {};
    st = Tries(4, 0, [&] { return ReadToc(d, toc, sizeof toc, false, 0, 0x00); });
    if (st != CDR_STATUS_DONE)
        return st;
    const TOC_HEADER& tracks = TocHeader(toc);
    si->bTracks = tracks.bLast != 0 ? static_cast<BYTE>(tracks.bLast - tracks.bFirst + 1) : 0;
    // The lead-out's address less the two seconds before block 0; 0 when there is none.
    auto leadoutOf = [](const BYTE* t, DWORD size) -> DWORD {
        DWORD a = 0;
        if (!FindLeadout(t, size, &a))
            return 0;
        return a > 150 ? a - 150 : 0;
    };
    if (si->dwLeadout == 0)
        si->dwLeadout = leadoutOf(toc, sizeof toc);
    // Second attempt, this time asking for the table of contents from the lead-out on, for when
    // neither the disc page nor the first answer gave a position.
    if (si->dwLeadout == 0) {
        BYTE again[804] = {};
        st = Tries(4, 0, [&] { return ReadToc(d, again, sizeof again, false, kLeadoutTrack, 0x00); });
        if (st != CDR_STATUS_DONE)
            return st;
        si->dwLeadout = leadoutOf(again, sizeof again);
    }
    si->bTrackEntries = 0;
    si->dwLastFree = 0;
    const DWORD entries = TocEntries(toc, sizeof toc, sizeof(TOC_TRACK_DESCRIPTOR));
    for (DWORD i = 0; i < entries && si->bTrackEntries < 100; ++i) {
        const auto& e = TocDescriptor<TOC_TRACK_DESCRIPTOR>(toc, i);
        if (e.bTrack == kLeadoutTrack)
            break;
        SONY_TRACK_ENTRY& te = si->tracks[si->bTrackEntries];
        te.bTrack = e.bTrack;
        te.dwStart = GetBe32(e.address);
        // The short table of contents gives neither write method nor session, so every entry gets
        // the fixed values 0xFF and 1.
        te.bWriteMethod = 0xFF;
        te.bSession = 1;
        te.bStatus = 0;
        const BYTE control = e.bAdrControl & 0x0F;
        BYTE code = 0;
        if (control & kControlData) {
            // The control bits tell data from audio but not which data mode. A raw 2352-byte
            // sector includes the header that holds the mode, so the block length is changed
            // before the read. The sector lies 16 blocks into the track.
            st = SelectBlockLength(d, 2352);
            if (st != CDR_STATUS_DONE)
                return st;
            BYTE sector[2352];
            st = Tries(4, 0, [&] { return Read10(d, sector, te.dwStart + 16, 1, 2352); });
            if (st != CDR_STATUS_DONE)
                return st;
            const BYTE mode = RawSectorMode(sector);
            if (mode == 1)
                code |= 0x10;
            else if (mode == 2)
                code |= si->bSessionFormat ? 0x12 : 0x11;
            else
                code = 0xFF;
        } else if (control & 1) {
            // Control bit 0 on an audio track marks pre-emphasis and becomes form 0x02.
            code |= 0x02;
        }
        // Control bit 1 means that copying is permitted and gives 0x40, otherwise 0x80. A mode 1
        // data track without it ends up as 0x10 | 0x80 = 0x90. An unknown mode stays 0xFF, as all
        // bits are set already.
        code |= (control & 2) ? 0x40 : 0x80;
        te.bForm = code;
        if (si->bTrackEntries > 0) {
            SONY_TRACK_ENTRY& prev = si->tracks[si->bTrackEntries - 1];
            // A track's length becomes known when the next one starts: starts at 0 and 20000 give
            // 20000. Unlike ReadTrackInfo, this takes no pregap off.
            prev.dwLength = te.dwStart - prev.dwStart;
        }
        ++si->bTrackEntries;
    }
    if (si->bTrackEntries > 0) {
        SONY_TRACK_ENTRY& last = si->tracks[si->bTrackEntries - 1];
        // No entry follows the last track, so the lead-out closes it; a lead-out that is unknown
        // or lies before the start gives 0.
        last.dwLength = si->dwLeadout > last.dwStart ? si->dwLeadout - last.dwStart : 0;
    }
    return st;
}

DWORD SONY_CDR_OpenTray(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun)
{
    return StartStopUnit(MakeDev(srb, ha, target, lun), true, false, true);
}

CDR_RESULT SONY_CDR_TrackOpen(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, WORD openMode,
                              WORD dataForm, BYTE speed, BYTE discFormat, BYTE writeMethod)
{
    return OpenCommon(MakeDev(srb, ha, target, lun), track, openMode, dataForm, speed, discFormat, writeMethod,
                      false, 0);
}

// Passes the caller's block size on in place of the one derived from the data form. The last
// argument is ignored.
CDR_RESULT SONY_CDR_TrackOpenEx(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, WORD openMode,
                                WORD dataForm, BYTE speed, BYTE discFormat, BYTE writeMethod, WORD blockSize,
                                DWORD)
{
    return OpenCommon(MakeDev(srb, ha, target, lun), track, openMode, dataForm, speed, discFormat, writeMethod,
                      true, blockSize);
}

CDR_RESULT SONY_CDR_TrackRead(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, void* buffer,
                              WORD* blocks, WORD blockSize, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return TrackRead(d, g_devices.For(d).ts, track, buffer, blocks, blockSize, post, false);
}

// Chooses the path by the write method stored at the open, not by an argument. The open must have
// named the same track, and the block size must equal the one it set.
CDR_RESULT SONY_CDR_TrackWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, void* buffer,
                               WORD blocks, WORD blockSize, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    SonyState& s = g_devices.For(d);
    if (!NamesOpenTrack(s.ts, track, false))
        return CDR_MAKE_RESULT(CDR_ERR_NO_TRACK, 1);
    if (blockSize == 0 || blockSize != s.openBlockSize)
        return CDR_MAKE_RESULT(CDR_ERR_BAD_MODE, 1);
    const BYTE* data = static_cast<const BYTE*>(buffer);
    switch (s.ts.writeMethod) {
    case 0:
        return SendWriteData(d, data, blocks, blockSize, post);
    case 1:
        if (s.packet)
            return WritePacketBuffer(d, s, track, data, blocks, blockSize, post);
        return WriteDriveBuffer(d, s, track, data, blocks, blockSize, post);  // no packet buffer was set up
    case 2:
        return WriteDriveBuffer(d, s, track, data, blocks, blockSize, post);
    default:
        return 1;
    }
}

CDR_RESULT SONY_CDR_TrackSeek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, DWORD offset,
                              SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    return TrackSeek(d, g_devices.For(d).ts, track, offset, post, false);
}

CDR_RESULT SONY_CDR_TrackGetDataLength(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                       DWORD* length)
{
    return TrackGetLength(g_devices.For(MakeDev(srb, ha, target, lun)).ts, track, length, false, false);
}

CDR_RESULT SONY_CDR_TrackGetFreeLength(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track,
                                       DWORD* length)
{
    return TrackGetLength(g_devices.For(MakeDev(srb, ha, target, lun)).ts, track, length, true, false);
}

// Sends what is waiting, flushes for methods 1 and 2 and closes the track, each step only if the
// one before did not fail. The record is cleared and the drive restored, unlocked and released in
// every case, even when no track was open for writing.
CDR_RESULT SONY_CDR_TrackClose(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    SonyState& s = g_devices.For(d);
    DWORD err = 0, st = 1;
    const BYTE method = s.ts.writeMethod;
    if (IsWriteOpen(s.ts)) {
        bool failed = false;
        if (method == 1 && s.packet && s.freeSlots < s.packetSize) {
            // The last packet goes out whole; the slots not filled are zero.
            const WORD used = static_cast<WORD>(s.packetSize - s.freeSlots);
            // After 20 blocks 4 are waiting, so the other 12 slots are cleared; otherwise they
            // would still hold blocks of the packet before and write them a second time.
            std::memset(s.packet.get() + static_cast<size_t>(used) * s.packetBlockSize, 0,
                        static_cast<size_t>(s.freeSlots) * s.packetBlockSize);
            bool sent;
            st = WriteAtNextWritable(d, s.packet.get(), s.packetSize, s.packetBlockSize, nullptr, &sent);
            if (st == CDR_STATUS_DONE && sent)
                s.freeSlots = s.packetSize;
            else if (st != CDR_STATUS_DONE)
                failed = true;
        }
        if (!failed && (method == 1 || method == 2)) {
            st = SendFlush(d, track, nullptr);
            failed = st != CDR_STATUS_DONE;
        }
        if (!failed) {
            st = SendCloseTrack(d, track);
            // Sense key 1 means that the command succeeded after the drive corrected an error
            // itself, so the close counts as done.
            if (st == CDR_STATUS_ERROR && SenseKey(d.srb) == 1)
                st = 1;  // recovered error
        }
    }
    s.Clear();
    OwnDev own(d);
    // Uses the two saved fields that Clear leaves in place. The result is dropped, so the caller
    // gets the status of the flush or close and not that of the restore.
    SelectSpeed(own.dev, s.savedBlockLength, s.savedSpeed);
    PreventAllow(own.dev, false);
    Release6(own.dev, false, 0);
    return CDR_MAKE_RESULT(err, st);
}

DWORD SONY_CDR_DiscSeek(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block, SRB_POSTPROC post)
{
    return Seek10(MakeDev(srb, ha, target, lun), block, post);
}

DWORD SONY_CDR_DiscRead(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD block, void* buffer,
                        WORD* blocks, WORD blockSize, SRB_POSTPROC post)
{
    // A null blocks pointer is taken as a count of 0.
    return Read10(MakeDev(srb, ha, target, lun), buffer, block, blocks ? *blocks : 0, blockSize, post);
}

CDR_RESULT SONY_CDR_ModeSelectBlockSizeSpeed(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, WORD blockSize,
                                             BYTE speed)
{
    return SelectSpeed(MakeDev(srb, ha, target, lun), blockSize, speed);
}

CDR_RESULT SONY_CDR_ModeSelectDummyWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, WORD blockSize,
                                         BYTE testWrite)
{
    // Passes 0 as the page value, so whatever bValue page 0x20 held before is replaced along with
    // the test-write bit.
    return SelectTestWrite(MakeDev(srb, ha, target, lun), blockSize, testWrite != 0, 0);
}

DWORD SONY_CDR_ReserveTrack(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD blocks, SRB_POSTPROC post)
{
    return SendReserveTrack(MakeDev(srb, ha, target, lun), blocks, post);
}

DWORD SONY_CDR_ReadDiscCapacity(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* lastBlock,
                                DWORD* blockLength)
{
    return ReadDiscCapacityOp(MakeDev(srb, ha, target, lun), lastBlock, blockLength, 0);
}

// Finds the address where the next write may start. A track number, or flag 0, asks the track
// page, with track 0 meaning the last track; track 0 with a nonzero flag looks for the next
// session's area in the table of contents. *address holds 0xFFFFFFFF whenever no address was
// found.
CDR_RESULT SONY_CDR_FirstWritableAddr(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, DWORD,
                                      DWORD, BYTE flag, DWORD* address)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    DWORD found = 0xFFFFFFFF;
    if (address)
        *address = found;
    BYTE disc[48];
    DWORD st = SenseDiscPage(d, disc);
    if (st != CDR_STATUS_DONE)
        return st;
    if (DiscPage(disc).bPage17 != 0) {
        if (track != 0 || flag == 0) {
            const BYTE t = track ? track : DiscPage(disc).bLastTrack;
            st = SelectTrack(d, disc, t, 2048, 4);
            if (st != CDR_STATUS_DONE)
                return st;
            BYTE page[48];
            st = SenseTrackPage(d, page);
            if (st != CDR_STATUS_DONE)
                return st;
            const SONY_TRACK_PAGE& p = TrackPage(page);
            if (p.bPageLength != 0) {
                const bool closed = p.bStatus == 0 || p.bStatus == 5 || p.bStatus == 6;
                const bool full = GetBe32(p.freeBlocks) == 0;
                // A track that is closed or has no free blocks has no usable write address,
                // whatever the page's address field says.
                found = (!closed && !full) ? GetBe32(p.nextWritable) : 0xFFFFFFFF;
            }
        } else {
            BYTE first[1104] = {};
            st = Tries(4, 0, [&] { return ReadToc(d, first, sizeof first, true, 0, 0x80); });
            if (st != CDR_STATUS_DONE)
                return st;
            // The length field does not count its own two bytes, hence the + 2 in the buffer size.
            // This first read serves to learn that length and the number of the last session.
            const DWORD tocLen = GetBe16(first);
            std::unique_ptr<BYTE[]> buf(new (std::nothrow) BYTE[tocLen + 2]());
            if (!buf)
                return 230;
            const BYTE last = TocHeader(first).bLast;
            st = Tries(4, 0, [&] { return ReadToc(d, buf.get(), static_cast<WORD>(tocLen + 2), true, last, 0x80); });
            if (st != CDR_STATUS_DONE)
                return st;
            // The last session's 0xB0 entry (mode 5) names the start of the next writable area.
            const DWORD count = TocEntries(buf.get(), tocLen + 2, sizeof(TOC_FULL_DESCRIPTOR));
            for (DWORD i = 0; i < count; ++i) {
                const auto& e = TocDescriptor<TOC_FULL_DESCRIPTOR>(buf.get(), i);
                if (e.bPoint != kPointNextArea || (e.bAdrControl >> 4) != 5 || e.bSession != last)
                    continue;
                // FF:FF:FF is how the disc says that no further session can follow; it is tested
                // before the BCD conversion, which would turn it into an ordinary number.
                if (e.time[0] == 0xFF && e.time[1] == 0xFF && e.time[2] == 0xFF)
                    found = 0xFFFFFFFF;
                else
                    found = BcdMsfFrames(e.time);
                break;
            }
        }
    }
    if (address)
        *address = found;
    // No writable address is a failure, not an address.
    if (found == 0xFFFFFFFF)
        return CDR_MAKE_RESULT(CDR_ERR_TRACK_INFO, st);
    return st;
}

DWORD SONY_CDR_Fixation(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD, BYTE flag, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    // The helper runs the retries and issues the command through this callable, with the flag and
    // post procedure it passes in at each call. The second DWORD argument of the export is
    // ignored.
    return FixationWithRetry(d, flag, post, 0xCC, [&](BYTE f, Post p) { return SendFixation(d, f, p); });
}

DWORD SONY_CDR_TestUnitReady(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* ready)
{
    return TestUnitReadyOp(MakeDev(srb, ha, target, lun), ready);
}

DWORD SONY_CDR_StartStop(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE start, SRB_POSTPROC post)
{
    return StartStopUnit(MakeDev(srb, ha, target, lun), true, start != 0, false, post);
}

DWORD SONY_CDR_ReserveUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty, BYTE deviceId,
                           SRB_POSTPROC post)
{
    return Reserve6(MakeDev(srb, ha, target, lun), thirdParty != 0, deviceId, post);
}

DWORD SONY_CDR_ReleaseUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE thirdParty, BYTE deviceId,
                           SRB_POSTPROC post)
{
    return Release6(MakeDev(srb, ha, target, lun), thirdParty != 0, deviceId, post);
}

DWORD SONY_CDR_LockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return PreventAllow(MakeDev(srb, ha, target, lun), true, post);
}

DWORD SONY_CDR_UnlockUnit(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return PreventAllow(MakeDev(srb, ha, target, lun), false, post);
}

DWORD SONY_CDR_RecoverTrack(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE value, SRB_POSTPROC post)
{
    return SendRecover(MakeDev(srb, ha, target, lun), value, post);
}

DWORD SONY_CDR_FlushCache(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, BYTE track, SRB_POSTPROC post)
{
    return SendFlush(MakeDev(srb, ha, target, lun), track, post);
}

DWORD SONY_CDR_ReadSubChannel(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, WORD length,
                              BYTE subQ, BYTE format, BYTE track, SRB_POSTPROC post)
{
    return ReadSubChannel(MakeDev(srb, ha, target, lun), buffer, length, false, subQ != 0, format, track, post);
}

DWORD SONY_CDR_Diagnostic(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* list, WORD length,
                          BYTE selfTest, SRB_POSTPROC post)
{
    return SendDiagnostic(MakeDev(srb, ha, target, lun), list, length, selfTest != 0, post);
}

WORD SONY_CDR_GetLastFailedSRB(void* dest, WORD length)
{
    return CopyLastFailed(dest, length);
}

DWORD SONY_CDR_ReadBuffCap(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, DWORD* size, DWORD* freeBytes)
{
    // Both results are zeroed before the command, so a failure leaves 0 and not the caller's old
    // values. Either pointer may be null.
    if (size)
        *size = 0;
    if (freeBytes)
        *freeBytes = 0;
    SONY_BUFFER_CAPACITY answer{};
    DWORD st = SendReadBufferCapacity(MakeDev(srb, ha, target, lun), answer);
    if (st == CDR_STATUS_DONE) {
        if (size)
            *size = GetBe24(answer.size);
        if (freeBytes)
            *freeBytes = GetBe24(answer.freeBytes);
    }
    return st;
}

// Reserves and locks the drive, saves its settings, sets test write, speed and disc page in turn,
// and sends the cue sheet last, when the drive is ready to judge it. The data then follows through
// DiscAtOnceWrite, and DiscAtOnceFinish restores the settings saved here.
CDR_RESULT SONY_CDR_DiscAtOnceStart(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, WORD writeMode,
                                    WORD dataForm, BYTE speed, BYTE discFormat, const void* cueSheet,
                                    WORD cueLength, BYTE page20Value, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    SonyState& s = g_devices.For(d);
    Reserve6(d, false, 0);
    PreventAllow(d, true);
    SaveSettings(d, s);
    DWORD err = 0, st = 1;
    const WORD bs = FormBlockSize(dataForm);
    auto finish = [&]() -> CDR_RESULT {
        // With a post procedure the cue sheet may still be running, and its status then differs
        // from done without being a failure; releasing the drive at that point would disturb it.
        if (!post && (err != 0 || st != CDR_STATUS_DONE)) {
            OwnDev own(d);
            Release6(own.dev, false, 0);
            PreventAllow(own.dev, false);
        }
        return CDR_MAKE_RESULT(err, st);
    };
    if (bs == 0) {
        err = CDR_ERR_BAD_MODE;
        return finish();
    }
    CDR_RESULT r = SelectTestWrite(d, bs, writeMode == 4, page20Value);
    if (r != CDR_STATUS_DONE) {
        err = r >> 16;
        st = r & 0xFFFF;
        return finish();
    }
    st = SelectSpeed(d, bs, speed);
    if (st != CDR_STATUS_DONE)
        return finish();
    BYTE cur[48];
    // The page is only edited in cur here; the SelectTrack that follows sends the disc-at-once
    // write type to the drive.
    st = PrepareDiscPage(d, cur, 0x00, discFormat);  // disc-at-once
    if (st != CDR_STATUS_DONE)
        return finish();
    st = SelectTrack(d, cur, DiscPage(cur).bLastTrack, ModeBlockLength(cur), 10);
    if (st != CDR_STATUS_DONE)
        return finish();
    st = SendCueSheet(d, cueSheet, cueLength, post);
    return finish();
}

DWORD SONY_CDR_DiscAtOnceWrite(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, void* buffer, WORD blocks,
                               WORD blockSize, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    DWORD st = SendWriteData(d, static_cast<const BYTE*>(buffer), blocks, blockSize, post);
    // Without a post procedure the sense data is final by now and can be judged here. With one,
    // the command may still be running, so the status goes back unchanged.
    if (!post && st == CDR_STATUS_ERROR && SenseKey(srb) == 6 && SenseAsc(srb) == 0x80)
        return 1;  // the drive reports the write complete
    return st;
}

// Restores the speed and block length saved by DiscAtOnceStart, then unlocks and releases. The
// release comes last and carries the post procedure, so its call marks the end of the whole
// sequence. The return value is 1 whatever the commands reported.
DWORD SONY_CDR_DiscAtOnceFinish(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    const Dev d = MakeDev(srb, ha, target, lun);
    SonyState& s = g_devices.For(d);
    SelectSpeed(d, s.savedBlockLength, s.savedSpeed);
    PreventAllow(d, false);
    Release6(d, false, 0, post);
    return 1;
}

// Sends the stop command alone. The lock, the reservation and the changed settings from
// DiscAtOnceStart remain until DiscAtOnceFinish is called.
DWORD SONY_CDR_DiscAtOnceDiscontinue(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, SRB_POSTPROC post)
{
    return SendStopDiscAtOnce(MakeDev(srb, ha, target, lun), post);
}

}  // extern "C"
