// The open-track record of a recorder driver and the operations that work only on it. Each
// driver library keeps one record per recorder (adapter, target, logical unit), so recorders of
// one family written in turn keep their own flush, close and first-write handling.
#pragma once

#include "drives/recorders/common/cdrio.h"
#include "drives/scsi/answers.h"

#include <cstring>
#include <map>

namespace cdr {

// CDR_TRACK_STATE
struct TrackState {
    BYTE track;
    DWORD start;
    DWORD length;
    DWORD freeBlocks;
    BYTE infoHigh;   // Sony: its own classification
    BYTE control;
    BYTE dataMode;   // 1, 2, 15
    BYTE spare[24];
    DWORD open;
    DWORD dataLength;
    DWORD freeLength;
    DWORD current;
    WORD openMode;
    WORD dataForm;
    BYTE writeMethod;     // Sony: 0 plain, 1 packet buffer, 2 drive buffer, 3 none
    bool firstWriteSent;  // Ricoh: the open's WRITE TRACK has gone out with its first data
};

// Open modes 3 and 4: a track opened for writing, real or simulated.
inline bool IsWriteOpen(const TrackState& s)
{
    return s.openMode == CDR_OPEN_WRITE || s.openMode == CDR_OPEN_TEST_WRITE;
}

inline void ClearState(TrackState& s)
{
    std::memset(&s, 0, sizeof s);
}

// Fills the position fields once start, length, free blocks are in.
inline void SettleOpen(TrackState& s)
{
    s.dataLength = s.length > s.freeBlocks ? s.length - s.freeBlocks : 0;
    s.freeLength = s.freeBlocks;
    s.current = s.start;
    s.open = 1;
}

// One record per recorder, created on first use and kept for the process.
template <typename State>
class DeviceTable {
public:
    State& For(const Dev& d) { return map_[(DWORD(d.ha) << 16) | (DWORD(d.target) << 8) | d.lun]; }

private:
    std::map<DWORD, State> map_;
};

// The track argument names the open track (Ricoh also takes 0 for it).
inline bool NamesOpenTrack(const TrackState& s, BYTE track, bool zeroIsOpen)
{
    return s.open == 1 && (s.track == track || (zeroIsOpen && track == 0));
}

inline CDR_RESULT TrackRead(const Dev& d, TrackState& s, BYTE track, void* buf, WORD* blocks, WORD blockSize,
                            Post post, bool zeroIsOpen)
{
    if (!NamesOpenTrack(s, track, zeroIsOpen) || !blocks)
        return CDR_MAKE_RESULT(CDR_ERR_NO_TRACK, 1);
    const DWORD end = s.start + s.dataLength;
    if (s.current >= end)
        return CDR_MAKE_RESULT(CDR_ERR_END_OF_TRACK, 1);
    WORD n = *blocks;
    if (static_cast<DWORD>(n) > end - s.current)
        n = static_cast<WORD>(end - s.current);
    *blocks = n;
    DWORD st = Read10(d, buf, s.current, n, blockSize, post);
    if (post || st == CDR_STATUS_DONE)
        s.current += n;
    return st;
}

inline CDR_RESULT TrackSeek(const Dev& d, TrackState& s, BYTE track, DWORD offset, Post post, bool zeroIsOpen)
{
    if (!NamesOpenTrack(s, track, zeroIsOpen))
        return CDR_MAKE_RESULT(CDR_ERR_NO_TRACK, 1);
    if (offset > s.dataLength)
        return CDR_MAKE_RESULT(CDR_ERR_END_OF_TRACK, 1);
    s.current = s.start + offset;
    return Seek10(d, s.current, post);
}

inline CDR_RESULT TrackGetLength(const TrackState& s, BYTE track, DWORD* out, bool freeLength, bool zeroIsOpen)
{
    if (!NamesOpenTrack(s, track, zeroIsOpen))
        return CDR_MAKE_RESULT(CDR_ERR_NO_TRACK, 1);
    if (out)
        *out = freeLength ? s.freeLength : s.dataLength;
    return 1;
}

inline CDR_RESULT TrackVerify(const Dev& d, TrackState& s, BYTE track, bool zeroIsOpen)
{
    if (!NamesOpenTrack(s, track, zeroIsOpen))
        return CDR_MAKE_RESULT(CDR_ERR_NO_TRACK, 1);
    DWORD remaining = s.length;
    int retries = 0;
    DWORD st = 1;
    while (remaining > 0) {
        WORD run = static_cast<WORD>(remaining > 65535 ? 65535 : remaining);
        st = Verify10(d, s.current, run, nullptr);
        if (st != CDR_STATUS_DONE) {
            if (retries >= 3 || st == CDR_STATUS_TIMEOUT)
                return st;
            ++retries;
            continue;
        }
        s.current += run;
        remaining -= run;
    }
    return st;
}

// The fixation command is sent again with the keep-open flag cleared while the drive answers
// that the session cannot be left open; a drive that keeps answering so is given up on.
template <typename SendFixation>
DWORD FixationWithRetry(const Dev& d, BYTE flag, Post post, BYTE retryAsc, SendFixation&& send)
{
    DWORD st = send(flag, post);
    for (int repeat = 0; repeat < 4; ++repeat) {
        if (post || st != CDR_STATUS_ERROR || SenseAsc(d.srb) != retryAsc)
            break;
        flag = 0;
        st = send(flag, post);
    }
    return st;
}

inline DWORD ReadDiscCapacityOp(const Dev& d, DWORD* lastBlock, DWORD* blockLength, BYTE byte8)
{
    CAPACITY_ANSWER answer{};
    DWORD st = Tries(4, 0, [&] { return ReadCapacity(d, &answer, byte8); });
    if (st == CDR_STATUS_DONE) {
        if (lastBlock)
            *lastBlock = GetBe32(answer.lastBlock);
        if (blockLength)
            *blockLength = GetBe32(answer.blockLength);
    }
    return st;
}

inline DWORD TestUnitReadyOp(const Dev& d, DWORD* ready)
{
    if (ready)
        *ready = 0;
    DWORD st = TestUnitReady(d, nullptr);
    if (st == CDR_STATUS_DONE && ready)
        *ready = 1;
    return st;
}

// Block size of a read open from the track's data mode; 0 when the driver cannot read it.
inline WORD ReadBlockSize(BYTE dataMode)
{
    if (dataMode == 1 || dataMode == 2)
        return 2048;
    if (dataMode == 15)
        return 2352;
    return 0;
}

// Block size of a write open from the data form; 0 for an unknown form.
inline WORD FormBlockSize(WORD form)
{
    switch (form) {
    case 1: return 2048;
    case 2: return 2056;
    case 3:
    case 4: return 2352;
    default: return 0;
    }
}

// Track type code of a write open's data form (IMS and Yamaha WRITE TRACK); 0 for an unknown form.
inline BYTE FormTypeCode(WORD form)
{
    switch (form) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 5;
    default: return 0;
    }
}

// The ...Ex read opens take the caller's size but refuse modes 0 and above 2 other than 15.
inline bool ExReadModeOk(BYTE dataMode)
{
    return dataMode == 1 || dataMode == 2 || dataMode == 15;
}

// The 0xE5 track information answer (TRACK_INFO_ANSWER) into the open-track state and into a
// disc information entry; withFree: the answer carries the free blocks.
inline const TRACK_INFO_ANSWER& TrackInfoOf(const BYTE* answer)
{
    return *reinterpret_cast<const TRACK_INFO_ANSWER*>(answer);
}

inline void StateFromTrackInfo(TrackState& s, BYTE track, const BYTE* answer, bool withFree)
{
    const TRACK_INFO_ANSWER& info = TrackInfoOf(answer);
    s.track = track;
    s.start = GetBe32(info.start);
    s.length = GetBe32(info.length);
    s.infoHigh = info.bInfoControl >> 4;
    s.control = info.bInfoControl & 0x0F;
    s.dataMode = info.bDataMode & 0x0F;
    s.freeBlocks = withFree ? GetBe32(info.freeBlocks) : 0;
    SettleOpen(s);
}

inline void EntryFromTrackInfo(TRACK_ENTRY& e, BYTE track, const BYTE* answer, bool withFree)
{
    const TRACK_INFO_ANSWER& info = TrackInfoOf(answer);
    e.bTrack = track;
    e.dwStart = GetBe32(info.start);
    e.dwLength = GetBe32(info.length);
    e.dwFree = withFree ? GetBe32(info.freeBlocks) : 0;
    e.bInfoHigh = info.bInfoControl >> 4;
    e.bControl = info.bInfoControl & 0x0F;
    e.bDataMode = info.bDataMode & 0x0F;
}

// Descriptor count of a READ TOC answer, bounded by what the buffer holds.
inline DWORD TocEntries(const BYTE* toc, DWORD bufferSize, DWORD entrySize)
{
    const DWORD len = GetBe16(toc);
    const DWORD n = len >= 2 ? (len - 2) / entrySize : 0;
    const DWORD cap = bufferSize > 4 ? (bufferSize - 4) / entrySize : 0;
    return n < cap ? n : cap;
}

// The address of the lead-out descriptor of a track table of contents; false when absent.
inline bool FindLeadout(const BYTE* toc, DWORD bufferSize, DWORD* address)
{
    const DWORD n = TocEntries(toc, bufferSize, sizeof(TOC_TRACK_DESCRIPTOR));
    for (DWORD i = 0; i < n; ++i) {
        const auto& e = TocDescriptor<TOC_TRACK_DESCRIPTOR>(toc, i);
        if (e.bTrack == kLeadoutTrack) {
            *address = GetBe32(e.address);
            return true;
        }
    }
    return false;
}

}  // namespace cdr
