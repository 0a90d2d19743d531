// The disc walk: sessions, tracks, pre-gaps, data modes, the kind of disc, MCN and ISRC.
// Known recorders are asked for their own track information; every other drive is walked from
// its table of contents and the first block of each data track.
#include "drives/reader/lorimet.h"

#include "drives/reader/readercmd.h"
#include "drives/scsi/answers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lorimet {

namespace {

// The library's own request block: the end-of-track probe and the final block-length restore run
// on it, so the caller's block keeps the walk's last command and its sense data.
SRB_ExecSCSICmd g_ownSrb;

// Room for the 4-byte header and 100 descriptors of 8 bytes: 99 tracks and the lead-out.
constexpr WORD kTocBytes = 804;
// The same 100 entries at the raw table's 11 bytes each, plus the 4-byte header.
constexpr WORD kFullTocBytes = 1104;

bool IsAudio(const READER_TRACK_ENTRY& e)
{
    return e.bDataMode == READER_TRACK_AUDIO_MODE;
}

// Number of fixed-size descriptors an answer holds: its own data length, cut to what the buffer
// received and to the table it fills.
int DescriptorCount(const BYTE* answer, DWORD bufferLen, DWORD descLen, int tableMax)
{
    // The length field does not count its own two bytes but does count the first and last numbers.
    // Three tracks and a lead-out give 2 + 4 * 8 = 34, so (34 - 2) / 8 = 4 descriptors. A length
    // below 2 would wrap in the subtraction and is answered with 0.
    DWORD dataLen = GetBigEndian16(answer);
    if (dataLen < 2)
        return 0;
    DWORD avail = std::min<DWORD>(dataLen + 2, bufferLen);
    if (avail < 4)
        return 0;
    DWORD n = std::min<DWORD>((dataLen - 2) / descLen, (avail - 4) / descLen);
    return static_cast<int>(std::min<DWORD>(n, static_cast<DWORD>(tableMax)));
}

// One walk over one disc. Run reads the drive's state, sessions and table of contents, then hands
// over to TrackInfoWalk or TocWalk, which append to the track table and end with GapPass and
// ReadMcn. Commands whose sense data the caller may want go through d_, probes and the restore
// through own_. An entry counts once bTrackEntries is raised, the last step for each track.
class Walk {
public:
    Walk(const Dev& d, READER_DISC_INFO* info, BYTE probe, ScanProgressProc progress, void* dialog, DWORD cls)
        : d_(d), own_{&g_ownSrb, d.ha, d.target, d.lun}, info_(info), probe_(probe), progress_(progress),
          dialog_(dialog), class_(cls)
    {
    }

    DWORD Run();

private:
    DWORD Fail(DWORD status);
    DWORD Finish(DWORD status);
    bool ReportProgress(int index);
    DWORD Format1Sessions();
    DWORD FullTocSessions();
    void CdiTest(const BYTE* toc, int count);
    DWORD TocWalk(const BYTE* toc, int count);
    DWORD TrackInfoWalk(const BYTE* toc, int count);
    void Settle(READER_TRACK_ENTRY& prev, const READER_TRACK_ENTRY& cur);
    void ProbeForward(READER_TRACK_ENTRY& t, int gapClass);
    void ProbeBackward(READER_TRACK_ENTRY& t);
    DWORD ProbeRead(DWORD block, bool audio, BYTE* raw);
    DWORD ReadIsrc(READER_TRACK_ENTRY& e);
    DWORD ReadMcn();
    void GapPass(bool trackInfo);
    int SubChannelTries() const { return info_->bKind == 4 ? 1 : 4; }

    Dev d_;
    Dev own_;
    READER_DISC_INFO* info_;
    BYTE probe_;
    ScanProgressProc progress_;
    void* dialog_;
    DWORD class_;
    // Block length to restore at the end. It stays 0 when the mode sense failed, and then Finish
    // sends nothing.
    WORD remembered_ = 0;
    BYTE mediumType_ = 0;
    // Set when a track's end was pulled back in a way that speaks against one plain session; it
    // keeps bSingleSession at 0.
    bool moved_ = false;
    bool cdi_ = false;
    // Sessions the drive reported, first to last. Field 6 holds this only for the full table;
    // from the session table it holds the first session's number.
    int sessionCount_ = 0;
};

DWORD Walk::Run()
{
    // The walk ORs into bFlags and adds to dwIdentity, so both have to start from zero.
    std::memset(info_, 0, sizeof(*info_));

    BYTE sense[20];
    // A failure here does not end the walk; it only leaves the block length and medium type at 0.
    if (ModeSensePage1(d_, sense, 4) == SS_COMP) {
        remembered_ = static_cast<WORD>(ModeBlockLength(sense));
        mediumType_ = ModeListHeader(sense).bMediumType;
    }

    BYTE capacity[sizeof(CAPACITY_ANSWER)];
    DWORD status = ReadCapacity(d_, capacity, 4);
    if (status != SS_COMP)
        return Fail(status);

    // These recorder classes report start, length and mode per track, so their walk needs no
    // probing or raw reads.
    bool trackInfo = class_ == CDCLASS_YAMAHA_CDR || class_ == CDCLASS_RICOH_CDR || class_ == CDCLASS_IMS_CDR;
    bool fullToc = !trackInfo && (class_ == CDCLASS_SONY || class_ == CDCLASS_MATSHITA || class_ == CDCLASS_SONY_CDR);
    status = fullToc ? FullTocSessions() : Format1Sessions();
    if (status != SS_COMP)
        return Fail(status);

    BYTE toc[kTocBytes];
    status = ReadToc(d_, toc, sizeof(toc), FALSE, 0, 0, 4);
    if (status != SS_COMP)
        return Fail(status);
    BYTE first = TocHeader(toc).bFirst, last = TocHeader(toc).bLast;
    info_->bFirstTrack = first;
    info_->bLastTrack = last;
    if (first == 0 && last == 0)
        info_->bTracks = 0;
    else if (last < first)
        info_->bTracks = first;
    else
        info_->bTracks = static_cast<BYTE>(last - first + 1);
    // The count includes the lead-out descriptor when the drive sends one, so both walks have to
    // pass over it.
    int count = DescriptorCount(toc, sizeof(toc), sizeof(TOC_TRACK_DESCRIPTOR), READER_MAX_TRACKS);

    // The drive answers with the address of the last block, so the size is one more: 299999 gives
    // 300000. An answer of 0 stays 0 and does not become a disc of one block.
    DWORD lastBlock = GetBigEndian32(reinterpret_cast<const CAPACITY_ANSWER*>(capacity)->lastBlock);
    info_->dwDiscBlocks = lastBlock ? lastBlock + 1 : 0;
    info_->bTrackEntries = 0;

    // Has to run before the walks: it may fill entry 0 with a CD-i track, and they append behind
    // whatever is counted by then.
    CdiTest(toc, count);
    return trackInfo ? TrackInfoWalk(toc, count) : TocWalk(toc, count);
}

// For failures before the track walk: the caller gets an all-zero result. Later exits call Finish
// directly and keep the tracks counted so far.
DWORD Walk::Fail(DWORD status)
{
    std::memset(info_, 0, sizeof(*info_));
    return Finish(status);
}

// Puts back the block length the drive had, on every way out of the walk.
DWORD Walk::Finish(DWORD status)
{
    // The outcome of the restore is dropped, so the caller still sees the status that ended the
    // walk.
    if (remembered_)
        ModeSelectBlockSize(own_, remembered_);
    return status;
}

// Answers true when the callback asks to stop. The message pump runs first, so that a click in the
// dialog can reach the callback's answer. Without a callback the walk cannot be stopped and
// nothing is pumped.
bool Walk::ReportProgress(int index)
{
    if (!progress_)
        return false;
    if (QLX_MESSAGE_PUMP pump = MessagePump(); pump && dialog_)
        pump(dialog_);
    int total = info_->bTracks;
    // The index runs over descriptors and may pass the track count, so it is capped at the total.
    return progress_(std::min(total, index), total) != 0;
}

DWORD Walk::Format1Sessions()
{
    BYTE answer[kTocBytes];
    DWORD status = ReadToc(d_, answer, sizeof(answer), FALSE, 0, 1, 4);
    if (status != SS_COMP)
        return status;
    const TOC_HEADER& header = TocHeader(answer);
    info_->bSessions = header.bFirst;
    // With sessions 1 to 3 this gives 3; the absolute value keeps a reversed pair from giving zero
    // or a negative count.
    sessionCount_ = std::abs(header.bLast - header.bFirst) + 1;
    int n = DescriptorCount(answer, sizeof(answer), sizeof(TOC_SESSION_DESCRIPTOR), READER_MAX_SESSIONS);
    for (int i = 0; i < n; ++i) {
        const auto& p = TocDescriptor<TOC_SESSION_DESCRIPTOR>(answer, i);
        SESSION_ENTRY& s = info_->sessions[i];
        s.bSession = p.bSession;
        s.bFirstTrack = p.bFirstTrack;
        s.dwStart = GetBigEndian32(p.address);
    }
    info_->bSessionEntries = static_cast<BYTE>(n);
    return status;
}

// Reads the raw table once for the session range, then once per session, and takes the first track
// listed in each answer as that session's start. A session that can't be read ends the loop, but
// the sessions found so far stand and the result is still that of the first read.
DWORD Walk::FullTocSessions()
{
    BYTE answer[kFullTocBytes];
    DWORD status = ReadToc(d_, answer, sizeof(answer), TRUE, 0, 2, 4);
    if (status != SS_COMP)
        return status;
    int first = TocHeader(answer).bFirst, last = TocHeader(answer).bLast;
    sessionCount_ = std::abs(last - first) + 1;
    info_->bSessions = static_cast<BYTE>(sessionCount_);
    int entries = 0;
    BYTE one[kFullTocBytes];
    for (int session = first; session <= last && entries < READER_MAX_SESSIONS; ++session) {
        // Session 0 would ask for the whole table again.
        if (session == 0)
            continue;
        if (ReadToc(d_, one, sizeof(one), TRUE, static_cast<BYTE>(session), 2, 4) != SS_COMP)
            break;
        int n = DescriptorCount(one, sizeof(one), sizeof(TOC_FULL_DESCRIPTOR), 100);
        for (int i = 0; i < n; ++i) {
            const auto& p = TocDescriptor<TOC_FULL_DESCRIPTOR>(one, i);
            BYTE point = BcdToBinary(p.bPoint);
            // Points outside 1 to 99 are not tracks, such as the lead-in's pointer entries, and
            // give no start address.
            if (point < 1 || point > 99)
                continue;
            // Disc time runs 150 frames ahead of block addresses: 00:02:00 is 150 frames and
            // becomes block 0. The sum is signed so that an earlier time ends up as 0 and does not
            // wrap.
            long start = static_cast<long>(BcdMsfFrames(p.pointTime)) - 150L;
            SESSION_ENTRY& s = info_->sessions[entries++];
            s.bSession = p.bSession;
            s.bFirstTrack = point;
            s.dwStart = start > 0 ? static_cast<DWORD>(start) : 0;
            break;
        }
    }
    info_->bSessionEntries = static_cast<BYTE>(entries);
    return status;
}

// Looks for a CD-i disc by the "CD-I" identifier in block 16. On a hit it enters track 1 itself,
// with length 0; the walk that follows fills the length in from the next track's start or the
// disc's end.
void Walk::CdiTest(const BYTE* toc, int count)
{
    if (count == 0)
        return;
    const auto& p = TocDescriptor<TOC_TRACK_DESCRIPTOR>(toc, 0);
    // A disc whose first listed track is an audio track 1 is not tested. A table that begins above
    // track 1 may have left the CD-i track out.
    if (!(p.bTrack > 1 || (p.bAdrControl & kControlData)))
        return;
    ModeSelectBlockSize(d_, 2048);
    BYTE block[2048] = {};
    if (ReadBlocks(d_, block, 16, 1, 2048, 4, nullptr) != SS_COMP || std::memcmp(block + 1, "CD-I", 4) != 0)
        return;
    cdi_ = true;
    info_->bKind = 4;
    info_->bFlags |= 0x83;
    READER_TRACK_ENTRY& e = info_->tracks[0];
    e.bTrack = 1;
    e.dwStart = 0;
    e.bDataMode = 2;
    e.bControl = 4;
    e.bAdrControl = 4;
    e.wSectorSize = 2352;
    info_->sessions[0] = SESSION_ENTRY{1, 1, 0};
    info_->bTrackEntries = 1;
}

// Builds the table from the table of contents. A track's length is known only when the next one is
// reached, so Settle finishes the previous entry each time and the last one is finished after the
// loop.
DWORD Walk::TocWalk(const BYTE* toc, int count)
{
    bool firstAudio = count > 0 && !(TocDescriptor<TOC_TRACK_DESCRIPTOR>(toc, 0).bAdrControl & kControlData);
    int firstIndex = -1;
    for (int i = 0; i < count; ++i) {
        const auto& p = TocDescriptor<TOC_TRACK_DESCRIPTOR>(toc, i);
        BYTE track = p.bTrack;
        DWORD lba = GetBigEndian32(p.address);
        int n = info_->bTrackEntries;
        if (track == kLeadoutTrack) {
            if (n > 0) {
                READER_TRACK_ENTRY& prev = info_->tracks[n - 1];
                prev.dwLength = lba > prev.dwStart ? lba - prev.dwStart : 0;
            }
            continue;
        }
        if (n >= READER_MAX_TRACKS)
            break;
        if (ReportProgress(i))
            return Finish(QLX_WALK_ABORTED);
        if (firstIndex < 0)
            firstIndex = i;
        bool isFirst = i == firstIndex;

        READER_TRACK_ENTRY& e = info_->tracks[n];
        std::memset(&e, 0, sizeof(e));
        e.bTrack = track;
        e.dwStart = lba;
        e.bControl = p.bAdrControl & 0x0F;
        e.bAdrControl = p.bAdrControl;
        if (p.bAdrControl & kControlData) {
            // Set anew for each data track, because the 2048-byte read below and the probes of
            // Settle change the drive's block length in between.
            DWORD status = ModeSelectBlockSize(d_, 2352);
            if (status != SS_COMP)
                return Finish(status);
            BYTE raw[2352] = {};
            // The first track is read at its block 16, where the volume descriptor lies, so the
            // same raw block serves the marker test below. If the read fails, mode and sector size
            // stay 0 and the walk goes on.
            bool rawOk = ReadBlocks(d_, raw, isFirst ? lba + 16 : lba, 1, 2352, 4, nullptr) == SS_COMP;
            if (rawOk) {
                // A raw sector starts with 12 sync bytes and 3 address bytes; byte 15 is the mode.
                e.bDataMode = raw[15];
                e.wSectorSize = 2352;
            }
            if (isFirst && !cdi_) {
                BYTE block[2048] = {};
                if (ModeSelectBlockSize(d_, 2048) == SS_COMP)
                    ReadBlocks(d_, block, lba + 16, 1, 2048, 4, nullptr);
                // Two signs count: the XA signature at byte 1024 of the descriptor, or "CD001" at
                // raw byte 25. That offset is 16 header bytes, 8 subheader bytes and the type
                // byte, so it matches only a mode 2 sector; in mode 1 the text would be at 17.
                bool marker = std::memcmp(block + 1024, "CD-XA001", 8) == 0 ||
                              (rawOk && std::memcmp(raw + 25, "CD001", 5) == 0);
                // Marker and mode 2 give kind 3, a marker without mode 2 (also when the raw read
                // failed) gives 2, and no marker gives 1.
                if (marker && e.bDataMode == 2) {
                    info_->bKind = 3;
                    info_->bFlags |= 0x82;
                } else if (marker) {
                    info_->bKind = 2;
                    info_->bFlags |= 0x81;
                } else {
                    info_->bKind = 1;
                    info_->bFlags |= 0x81;
                }
            }
        } else {
            e.bDataMode = READER_TRACK_AUDIO_MODE;
            e.wSectorSize = 2352;
            info_->bFlags |= 0x84;
            if (isFirst && !cdi_)
                info_->bKind = 0;
        }
        // Needs the start and data mode of the new entry, so it comes after both are filled in.
        if (n > 0)
            Settle(info_->tracks[n - 1], e);
        // ISRCs are read only on discs whose first listed track is audio. A failed read ends the
        // walk before this track is counted.
        if (firstAudio && !(p.bAdrControl & kControlData)) {
            DWORD status = ReadIsrc(e);
            if (status != SS_COMP)
                return Finish(status);
        }
        info_->bTrackEntries = static_cast<BYTE>(n + 1);
    }

    int n = info_->bTrackEntries;
    if (n > 0) {
        READER_TRACK_ENTRY& lastEntry = info_->tracks[n - 1];
        // No track follows to measure against, so the length runs to the end of the disc, with no
        // gap taken off and only the backward probe.
        lastEntry.dwLength = info_->dwDiscBlocks > lastEntry.dwStart ? info_->dwDiscBlocks - lastEntry.dwStart : 0;
        if (probe_)
            ProbeBackward(lastEntry);
        info_->dwIdentity += lastEntry.dwLength + info_->dwDiscBlocks;
    }
    info_->bSingleSession = sessionCount_ == 1 && !moved_ ? 3 : 0;
    GapPass(false);
    // The status of the catalogue number read becomes the result of the whole walk; the track
    // table stays filled either way.
    return Finish(ReadMcn());
}

// Sets the previous track's length to the distance to the next start, less the pre-gap presumed
// between them. With starts 0 and 10000, equal modes or a following audio track leave 9850 blocks,
// and any other change of mode leaves 9775. With probing on, the real end is then searched from
// there.
void Walk::Settle(READER_TRACK_ENTRY& prev, const READER_TRACK_ENTRY& cur)
{
    prev.dwLength = cur.dwStart > prev.dwStart ? cur.dwStart - prev.dwStart : 0;
    int gapClass = (prev.bDataMode == cur.bDataMode || IsAudio(cur)) ? 2 : 3;
    // Tested before the subtraction, so taking off up to 225 blocks can't wrap.
    if (prev.dwLength < 300)
        gapClass = 0;
    DWORD gap = gapClass == 2 ? 150 : gapClass == 3 ? 225 : 0;
    prev.dwLength -= gap;
    if (probe_) {
        ProbeForward(prev, gapClass);
        ProbeBackward(prev);
    }
    info_->dwIdentity += prev.dwLength + info_->dwDiscBlocks;
}

// Reads one raw block on the library's own request block. Audio gets a second chance through the
// drive class's CD-DA read, for drives that refuse a plain read of audio.
DWORD Walk::ProbeRead(DWORD block, bool audio, BYTE* raw)
{
    ModeSelectBlockSize(own_, 2352);
    DWORD status = ReadBlocks(own_, raw, block, 1, 2352, 1, nullptr);
    if (status != SS_COMP && audio)
        status = ReadCdda(own_, raw, block, 1, 2352, 0, static_cast<BYTE>(class_), 1, nullptr);
    return status;
}

// Gives back the presumed gap in steps of 75 blocks as long as the block at each step can be read.
// gapClass is the number of steps, 2 for 150 and 3 for 225, so the track never grows past the next
// start: 9850 becomes 9925 after one good read and 10000 after two.
void Walk::ProbeForward(READER_TRACK_ENTRY& t, int gapClass)
{
    DWORD block = t.dwStart + t.dwLength;
    BYTE raw[2352];
    for (int i = 0; i < gapClass; ++i) {
        if (ProbeRead(block, IsAudio(t), raw) != SS_COMP)
            break;
        t.dwLength += 75;
        block += 75;
    }
}

// Drops up to four blocks from the end of a data track while the last one is unreadable or its
// mode byte is 32 or more, that is, has one of its top three bits set.
void Walk::ProbeBackward(READER_TRACK_ENTRY& t)
{
    if (IsAudio(t))
        return;
    BYTE raw[2352];
    for (int step = 0; step < 4 && t.dwLength > 0; ++step) {
        DWORD block = t.dwStart + t.dwLength - 1;
        std::memset(raw, 0, sizeof(raw));
        bool ok = ProbeRead(block, false, raw) == SS_COMP;
        if (ok && raw[15] < 32)
            break;
        t.dwLength -= 1;
        // A single unreadable last block is dropped without counting as a move. A readable block
        // with such a mode byte, or a second drop, does count.
        if (ok || step > 0)
            moved_ = true;
    }
}

DWORD Walk::ReadIsrc(READER_TRACK_ENTRY& e)
{
    BYTE answer[24] = {};
    DWORD status = ReadSubChannel(d_, answer, sizeof(answer), FALSE, TRUE, 3, e.bTrack, SubChannelTries(), nullptr);
    if (status != SS_COMP)
        return status;
    // Bit 7 of byte 8 says whether the code is valid. The text is copied even when it is clear, so
    // bIsrcValid has to be checked before the text is used.
    e.bIsrcValid = (answer[8] & 0x80) ? 1 : 0;
    std::memcpy(e.szIsrc, answer + 9, sizeof(e.szIsrc));
    return status;
}

DWORD Walk::ReadMcn()
{
    BYTE answer[24];
    DWORD status = 0;
    // Each round asks with track 0 and, if that fails, with track 1, so up to eight commands are
    // sent, or two on a CD-i disc.
    for (int i = 0; i < SubChannelTries(); ++i) {
        std::memset(answer, 0, sizeof(answer));
        status = ReadSubChannel(d_, answer, sizeof(answer), FALSE, TRUE, 2, 0, 1, nullptr);
        if (status != SS_COMP) {
            std::memset(answer, 0, sizeof(answer));
            status = ReadSubChannel(d_, answer, sizeof(answer), FALSE, TRUE, 2, 1, 1, nullptr);
        }
        if (status == SS_COMP)
            break;
    }
    if (status == SS_COMP) {
        info_->bMcnValid = (answer[8] & 0x80) ? 1 : 0;
        std::memcpy(info_->szMcn, answer + 9, sizeof(info_->szMcn));
    }
    return status;
}

// Works out the pre-gaps once all lengths are final. Where two tracks touch, the gap is cut from
// the end of the earlier one; where they do not, it is the space already between them.
void Walk::GapPass(bool trackInfo)
{
    int n = info_->bTrackEntries;
    for (int i = 1; i < n; ++i) {
        READER_TRACK_ENTRY& p = info_->tracks[i - 1];
        READER_TRACK_ENTRY& t = info_->tracks[i];
        DWORD end = p.dwStart + p.dwLength;
        if (end == t.dwStart) {
            p.dwGapTaken = 0;
            bool dataThenAudio = !IsAudio(p) && IsAudio(t);
            // Two touching audio tracks keep their full length and the later one gets a pre-gap of
            // 0.
            if (!(IsAudio(p) && IsAudio(t))) {
                DWORD gap = (p.bDataMode == t.bDataMode || dataThenAudio) ? 150 : 225;
                if (p.dwLength > 299)
                    p.dwGapTaken = gap;
            }
            p.dwLength -= p.dwGapTaken;
            t.dwPregap = p.dwGapTaken;
            // Has to follow the two lines above, which still need the value: the length stays
            // shortened and the next track keeps its 150, but no gap is noted as taken.
            if (trackInfo && p.dwGapTaken == 150 && dataThenAudio)
                p.dwGapTaken = 0;
        } else {
            // Rounded down to whole seconds of 75 blocks. This also absorbs the two blocks
            // TrackInfoWalk may have cut: 152 becomes 150. Overlapping tracks give 0.
            t.dwPregap = t.dwStart > end ? (t.dwStart - end) / 75 * 75 : 0;
        }
    }
    if (n > 0) {
        info_->tracks[n - 1].dwGapTaken = 0;
        info_->tracks[0].dwPregap = info_->tracks[0].dwStart + 150;
    }
}

DWORD Walk::TrackInfoWalk(const BYTE* toc, int count)
{
    // This overwrites the flags CdiTest set, which is why they are set again just below.
    info_->bFlags = mediumType_;
    if (cdi_) {
        info_->bFlags |= 0x83;
    } else {
        BYTE f = info_->bFlags;
        // Bit 0 is tested before bit 1, so the CD-i flags 0x83 would come out as kind 1 here; CD-i
        // discs keep their kind 4 by skipping this chain.
        if ((f & 0x80) && (f & 0x01))
            info_->bKind = 1;
        else if ((f & 0x80) && (f & 0x02))
            info_->bKind = 3;
        else if ((f & 0x80) && (f & 0x04))
            info_->bKind = 0;
        else
            info_->bKind = 1;
    }

    bool firstAudio = count > 0 && !(TocDescriptor<TOC_TRACK_DESCRIPTOR>(toc, 0).bAdrControl & kControlData);
    DWORD highestEnd = 0;
    bool endFound = false;
    for (int i = 0; i < count; ++i) {
        const auto& p = TocDescriptor<TOC_TRACK_DESCRIPTOR>(toc, i);
        BYTE track = p.bTrack;
        if (track == kLeadoutTrack)
            continue;
        int n = info_->bTrackEntries;
        if (n >= READER_MAX_TRACKS)
            break;
        if (ReportProgress(i))
            return Finish(QLX_WALK_ABORTED);
        BYTE answer[19];
        DWORD status = ReadTrackInformation(d_, track, answer, sizeof(answer), SubChannelTries());
        if (status != SS_COMP) {
            // On a CD-i disc a track the drive won't describe just ends the list, and the tracks
            // so far are completed as usual.
            if (info_->bKind == 4)
                break;
            return Finish(status);
        }
        const auto& info = *reinterpret_cast<const TRACK_INFO_ANSWER*>(answer);
        DWORD start = GetBigEndian32(info.start);
        DWORD length = GetBigEndian32(info.length);
        // A track reported with no length ends the list; later descriptors are not asked for.
        if (length == 0)
            break;
        READER_TRACK_ENTRY& e = info_->tracks[n];
        std::memset(&e, 0, sizeof(e));
        e.bTrack = track;
        e.dwStart = start;
        e.dwLength = length;
        e.dwFree = GetBigEndian32(info.freeBlocks);
        e.bInfoHigh = info.bInfoControl >> 4;
        e.bControl = info.bInfoControl & 0x0F;
        e.bDataMode = info.bDataMode & 0x0F;
        e.wSectorSize = 2352;
        e.bAdrControl = p.bAdrControl;
        // The CD-i track starts at 0, so the first listed track's start is its length. Done before
        // the gap test below, which would otherwise see a space after it and set moved_.
        if (cdi_ && n > 0 && info_->tracks[0].dwLength == 0)
            info_->tracks[0].dwLength = start;
        if (n > 0) {
            READER_TRACK_ENTRY& prev = info_->tracks[n - 1];
            // A space between the tracks costs the earlier one its last two blocks: 0 + 10000
            // followed by a start at 10150 leaves 9998.
            if (prev.dwStart + prev.dwLength < start) {
                prev.dwLength = prev.dwLength > 2 ? prev.dwLength - 2 : 0;
                moved_ = true;
            }
        }
        if (firstAudio && !(p.bAdrControl & kControlData)) {
            status = ReadIsrc(e);
            if (status != SS_COMP)
                return Finish(status);
        }
        // Uses the length as the drive gave it and the disc size from the capacity, before the
        // cuts to either further down.
        info_->dwIdentity += length + info_->dwDiscBlocks;
        highestEnd = std::max(highestEnd, start + length);
        endFound = true;
        info_->bTrackEntries = static_cast<BYTE>(n + 1);
    }
    // The capacity may reach beyond the last described track, so the disc size is cut to the
    // highest track end. With no track described it is left alone.
    if (endFound)
        info_->dwDiscBlocks = std::min(info_->dwDiscBlocks, highestEnd);
    if (cdi_ && info_->tracks[0].dwLength == 0)
        info_->tracks[0].dwLength = info_->dwDiscBlocks;
    info_->bSingleSession = sessionCount_ == 1 && !moved_ ? 3 : 0;
    GapPass(true);
    return Finish(ReadMcn());
}

} // namespace

} // namespace lorimet

using namespace lorimet;

DWORD QLX_GetDiscSessionTrackInfo(SRB_ExecSCSICmd* srb, BYTE ha, BYTE target, BYTE lun, READER_DISC_INFO* info,
                                  BYTE probe, ScanProgressProc progress, void* hDialog)
{
    // A null result pointer gets the same code as a walk stopped by the progress callback.
    if (!info)
        return QLX_WALK_ABORTED;
    Dev d{srb, ha, target, lun};
    DWORD cls = DriveClass(d);
    // The drive gets up to four tries to become ready. If it does not, the caller's structure is
    // left untouched, since only Run clears it.
    DWORD status = Tries(4, kRetryPauseMs, nullptr, [&] { return TestUnitReady(static_cast<BYTE>(cls), d, nullptr); });
    if (status != SS_COMP)
        return status;
    Walk walk(d, info, probe, progress, hDialog, cls);
    return walk.Run();
}
