/*
 * Carries out the opening, closing, writing and fixation of tracks over a shared vendor command
 * set, and reads disc information from the table of contents. OpenTrack and CloseTrack fix the
 * order of steps and reach the family's differences through the FamilyTraits hooks; TocInfoForm
 * does the same for the table-of-contents readers. The caller's TrackState links the calls:
 * OpenTrackInfo fills it, WriteOpenTrack checks it and CloseTrack clears it, so writes belong
 * between a successful open and the close.
 */
#include "drives/recorders/common/generic.h"

#include <cstring>

namespace cdr {

CDR_RESULT OpenTrack(const Dev& d, TrackState& ts, const OpenArgs& args, const FamilyTraits& family)
{
    ClearState(ts);
    // IsWriteOpen reads the mode from the state, not from args, so it is stored before the checks.
    // From the finish helper on, each exit goes through it.
    ts.openMode = args.openMode;
    ts.dataForm = args.dataForm;
    PreventAllow(d, true);
    if (!args.ex || family.savesOnEx)
        family.saveSettings(d);
    // The track information hook may already have set the open flag when a later step fails; left
    // set, NamesOpenTrack would accept the track.
    auto finish = [&](CDR_RESULT r) -> CDR_RESULT {
        if (r != CDR_STATUS_DONE) {
            ts.open = 0;
            family.cleanUpOpen(d);
        }
        return r;
    };
    const CDR_RESULT badMode = CDR_MAKE_RESULT(CDR_ERR_BAD_MODE, 1);
    if (args.openMode < CDR_OPEN_READ || args.openMode > CDR_OPEN_TEST_WRITE)
        return finish(badMode);
    if (IsWriteOpen(ts)) {
        // The caller's block size of an ...Ex open does not make an unknown form writable.
        const WORD blockSize = args.ex ? args.exBlockSize : FormBlockSize(args.dataForm);
        if (blockSize == 0 || FormBlockSize(args.dataForm) == 0)
            return finish(badMode);
        const CDR_RESULT r = family.readTrackInfo(d, ts, args.track);
        if (r != CDR_STATUS_DONE)
            return finish(r);
        return finish(family.startWrite(d, args, blockSize));
    }
    const CDR_RESULT r = family.readTrackInfo(d, ts, args.track);
    if (r != CDR_STATUS_DONE)
        return finish(r);
    WORD blockSize;
    if (args.ex) {
        if (!ExReadModeOk(ts.dataMode))
            return finish(badMode);
        blockSize = args.exBlockSize;
    } else {
        blockSize = ReadBlockSize(ts.dataMode);
        if (blockSize == 0)
            return finish(badMode);
    }
    return finish(family.setReadBlockSize(d, args, blockSize));
}

CDR_RESULT CloseTrack(const Dev& d, TrackState& ts, const FamilyTraits& family)
{
    // The mode has to be read before ClearState zeroes it. A read open has nothing to flush and
    // counts as flushed.
    const DWORD flushed = IsWriteOpen(ts) ? FlushAtClose(d) : CDR_STATUS_DONE;
    ClearState(ts);
    // A failed flush leaves its sense data in the caller's block, and further commands on that
    // block would overwrite it.
    OwnDev own(d);
    const DWORD settled = family.settleAfterClose(d, own.dev, flushed != CDR_STATUS_DONE);
    PreventAllow(own.dev, false);
    return family.resultOfSettle && flushed == CDR_STATUS_DONE ? settled : flushed;
}

DWORD FirstWritableE2(const Dev& d, BYTE track, BYTE typeBit2, BYTE addressType, BYTE byte7Bit0,
                      const FamilyTraits& family, DWORD* address)
{
    // With a mask of 7, address type 9 and typeBit2 set give (9 & 7) | 4 = 5. Any nonzero typeBit2
    // counts, whereas byte7Bit0 is masked, so a 2 there sends 0.
    const BYTE byte3 = static_cast<BYTE>((addressType & family.addressTypeMask) | (typeBit2 ? 4 : 0));
    NEXT_WRITABLE_ANSWER answer{};
    BYTE cdb[10] = {0xE2, 0, static_cast<BYTE>(track & 0x7F), byte3, 0, 0, 0, static_cast<BYTE>(byte7Bit0 & 1),
                    sizeof answer, 0};
    DWORD st = Tries(4, 0, [&] { return Vendor10(d, cdb, 0, &answer, sizeof answer); });
    if (st == CDR_STATUS_DONE && address)
        *address = GetBe32(answer.address);
    return st;
}

DWORD ReserveTrackE4(const Dev& d, DWORD blocks, Post post)
{
    BYTE cdb[10] = {0xE4};
    SetBe32(cdb + 5, blocks);
    return Vendor10(d, cdb, 0, nullptr, 0, post);
}

DWORD TrackInfoE5(const Dev& d, BYTE track, BYTE* answer, BYTE len, BYTE dirFlag)
{
    // The buffer must hold len bytes. Clearing it keeps an earlier track's answer from passing the
    // caller's validity check when the drive sends less.
    std::memset(answer, 0, len);
    BYTE cdb[10] = {0xE5, 0, 0, 0, 0, track, 0, 0, len, 0};
    return Vendor10(d, cdb, dirFlag, answer, len);
}

DWORD FixationE9(const Dev& d, BYTE immediate, BYTE flag, BYTE typeBits, Post post)
{
    // Type bits 1 with the flag set send 9 in byte 8; if the drive then fails with additional
    // sense code 0xAA, up to four repeats send 1. A posted command is not repeated, since its
    // status is not known yet.
    return FixationWithRetry(d, flag, post, 0xAA, [&](BYTE f, Post p) {
        BYTE cdb[10] = {0xE9, static_cast<BYTE>(immediate ? 1 : 0), 0, 0, 0, 0, 0, 0,
                        static_cast<BYTE>(typeBits | (f ? 8 : 0)), 0};
        return Vendor10(d, cdb, 0, nullptr, 0, p, kTocWriteWaitMs);
    });
}

void HeaderFromPage0(const Dev& d, BYTE* list, BYTE senseLen)
{
    BYTE answer[20] = {};
    ModeSense6(d, answer, senseLen, 0, 0x00);
    const MODE_LIST_HEADER& sensed = ModeListHeader(answer);
    MODE_LIST_HEADER& header = ModeListHeader(list);
    header.bDataLength = 0;
    header.bMediumType = sensed.bMediumType;
    header.bDeviceSpecific = static_cast<BYTE>(sensed.bDeviceSpecific & 0x7F);
    header.bDescriptorLength = 8;
}

CDR_RESULT SelectPageReadBack(const Dev& d, BYTE* list, BYTE len, BYTE n)
{
    DWORD st = Tries(10, 500, [&] { return ModeSelect6(d, list, len, true); });
    if (st != CDR_STATUS_DONE)
        return st;
    // Holds the largest len a BYTE can give. A drive may accept the list and still round a value,
    // which only the comparison shows.
    BYTE answer[255] = {};
    st = ModeSense6(d, answer, len, 0, list[kModePageAt] & 0x3F);  // the page code
    if (st != CDR_STATUS_DONE)
        return st;
    if (std::memcmp(answer + kModePageAt, list + kModePageAt, n) != 0)
        return CDR_MAKE_RESULT(CDR_ERR_READBACK, st);
    return st;
}

CDR_RESULT WriteOpenTrack(const Dev& d, const TrackState& ts, BYTE track, void* buffer, WORD blocks, WORD blockSize,
                          BYTE flag, Post post)
{
    // A track opened as number 0 must be written as number 0 too. Writing leaves the state's free
    // length as the open read it.
    if (!NamesOpenTrack(ts, track, false))
        return CDR_MAKE_RESULT(CDR_ERR_NO_TRACK, 1);
    return Write10(d, buffer, 0, blocks, blockSize, flag ? 0x40 : 0, SRB_DIR_OUT, post);
}

DWORD FlushAtClose(const Dev& d)
{
    const DWORD st = SynchronizeCache(d);
    if (st == CDR_STATUS_ERROR && SenseKey(d.srb) == 1)
        return 1;  // recovered error
    return st;
}

DWORD TocDiscInfo(const Dev& d, DISC_INFO* info, const TocInfoForm& form)
{
    if (!info)
        return CDR_MAKE_RESULT(CDR_ERR_BAD_MODE, 1);
    std::memset(info, 0, DISC_INFO_SIZE);
    BYTE m[20] = {};
    DWORD st = Tries(4, 0, [&] { return ModeSense6(d, m, form.page0Length, 0, 0x00); });
    if (st != CDR_STATUS_DONE)
        return st;
    info->bDiscStatus = ModeListHeader(m).bMediumType;
    // 804 bytes are the 4-byte header and 100 descriptors of 8 bytes, enough for 99 tracks and the
    // lead-out.
    BYTE sessions[804] = {}, toc[804] = {};
    st = Tries(4, 0, [&] { return ReadToc(d, sessions, sizeof sessions, false, 0, 0x40); });
    if (st != CDR_STATUS_DONE || (form.emptyTocEnds && GetBe16(sessions) <= 2))
        return st;  // a blank disc has no table of contents yet
    st = Tries(4, 0, [&] { return ReadToc(d, toc, sizeof toc, false, 0, 0x00); });
    if (st != CDR_STATUS_DONE || (form.emptyTocEnds && GetBe16(toc) <= 2))
        return st;
    info->bFirstSession = TocHeader(sessions).bFirst;
    info->bLastSession = TocHeader(sessions).bLast;
    const BYTE first = TocHeader(toc).bFirst, last = TocHeader(toc).bLast;
    // First 3 and last 5 give 3 tracks. A last track of 0 means none; the plain sum would make 0
    // to 0 one track.
    info->bTracks = last ? static_cast<BYTE>(last - first + 1) : 0;
    const DWORD count = TocEntries(sessions, sizeof sessions, sizeof(TOC_SESSION_DESCRIPTOR));
    for (DWORD i = 0; i < count && i < 100; ++i) {
        const auto& e = TocDescriptor<TOC_SESSION_DESCRIPTOR>(sessions, i);
        info->sessions[i].bSession = e.bSession;
        info->sessions[i].bFirstTrack = e.bFirstTrack;
        info->sessions[i].dwStart = GetBe32(e.address);
        ++info->bSessionEntries;
    }
    DWORD leadout = 0;
    // A table without the lead-out descriptor is followed by a request that starts at the
    // lead-out. If that has none either, the disc end stays 0.
    if (!FindLeadout(toc, sizeof toc, &leadout)) {
        BYTE again[804] = {};
        st = Tries(4, 0, [&] { return ReadToc(d, again, sizeof again, false, kLeadoutTrack, 0x00); });
        if (st != CDR_STATUS_DONE)
            return st;
        FindLeadout(again, sizeof again, &leadout);
    }
    info->dwDiscEnd = leadout;
    info->bFirstTrack = first;
    info->bLastTrack = last;
    info->bTrackEntries = 0;
    BYTE answer[20];
    if (info->bTracks) {
        // t is wider than a byte so that a last track of 255 cannot wrap it. The index follows the
        // track number, so a rejected answer leaves a zeroed gap and bTrackEntries falls below
        // bTracks.
        for (int t = first; t <= last; ++t) {
            const int at = t - first;
            if (at < 0 || at >= 100)
                break;
            st = Tries(4, 0, [&] { return TrackInfoE5(d, static_cast<BYTE>(t), answer, form.trackInfoLength, 0); });
            if (st != CDR_STATUS_DONE)
                return st;
            if (!form.valid(answer))
                continue;
            EntryFromTrackInfo(info->tracks[at], static_cast<BYTE>(t), answer, true);
            ++info->bTrackEntries;
        }
    }
    info->dwFreeBlocks = 0;
    // Asks about the track after the last one; track numbers end at 99. A failure here becomes the
    // result although the rest of info is already filled.
    if ((info->bDiscStatus & 0x88) == 0x88 && last < 99) {
        const BYTE next = static_cast<BYTE>(last + 1);
        st = Tries(4, 0, [&] { return TrackInfoE5(d, next, answer, form.trackInfoLength, 0); });
        if (st == CDR_STATUS_DONE && form.valid(answer))
            info->dwFreeBlocks = GetBe32(TrackInfoOf(answer).freeBlocks);
        if (info->dwDiscEnd < info->dwFreeBlocks)
            info->dwFreeBlocks = info->dwDiscEnd;
    }
    return st;
}

CDR_RESULT OpenTrackInfo(const Dev& d, TrackState& ts, BYTE track, const TocInfoForm& form)
{
    BYTE t = track;
    DWORD st;
    if (t == 0) {
        BYTE toc[804] = {};
        st = ReadToc(d, toc, sizeof toc, false, 0, 0x00);
        if (st != CDR_STATUS_DONE)
            return st;
        t = static_cast<BYTE>(TocHeader(toc).bLast + 1);
    }
    BYTE answer[20];
    st = TrackInfoE5(d, t, answer, form.trackInfoLength, 0);
    if (st != CDR_STATUS_DONE)
        return st;
    if (!form.valid(answer)) {
        ts.open = 0;
        return CDR_MAKE_RESULT(CDR_ERR_TRACK_INFO, st);
    }
    StateFromTrackInfo(ts, track, answer, true);
    return st;
}

}  // namespace cdr
