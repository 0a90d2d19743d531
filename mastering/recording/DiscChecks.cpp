#include "mastering/recording/DiscChecks.h"

#include "mastering/recording/RecordingIds.h"

#include <cstring>

namespace {

DWORD Dword(const BYTE* p)
{
    DWORD v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr DWORD kReservedBlocks = 200;

} // namespace

DISC_FACTS ReadDiscFacts(const DISC_INFO& info)
{
    const BYTE* raw = reinterpret_cast<const BYTE*>(&info);
    DISC_FACTS f{};
    if (info.bLayoutTag == 1) {
        // Byte 9 is the disc page's state: 0x80 in the top bits is a closed disc, and its
        // counts then need no correction for the track to come.
        const bool closed = (raw[9] & 0xC0) == 0x80;
        f.first = raw[4];
        f.tracks = raw[15];
        f.free = Dword(raw + 22);
        if (!closed) {
            if (f.first > 0)
                --f.first;
            if (f.tracks > 0)
                --f.tracks;
        }
        f.recordable = !closed;
        f.stateByte = raw[1];
    } else {
        f.first = raw[1];
        f.tracks = raw[3];
        f.free = Dword(raw + 12);
        f.recordable = (raw[0] & 0x88) == 0x88;
        f.stateByte = raw[0];
        // The IMS and Yamaha drivers read no free count from a disc without a table of
        // contents: a blank disc then holds what a disc of 74 minutes holds.
        if (f.recordable && !f.first && !f.tracks && !f.free)
            f.free = kCDCapacityBlocks;
    }
    return f;
}

DWORD UsableBlocks(DWORD dwFree, BYTE bMethod)
{
    if (bMethod != 1)
        return dwFree;
    const DWORD lost = 7 * (dwFree / 16) + 7;
    return dwFree > lost ? dwFree - lost : 0;
}

BOOL DiscHasRoomFor(DWORD dwFree, BYTE bMethod, DWORD dwLayoutBlocks)
{
    const DWORD usable = UsableBlocks(dwFree, bMethod);
    return usable > kReservedBlocks && usable - kReservedBlocks > dwLayoutBlocks;
}

void StoreDiscFacts(CVEXMARADoc& doc, const DISC_FACTS& facts, BYTE bLayoutTag)
{
    doc.m_nDiscFreeBlocks = facts.free;
    doc.m_DiscState[DISC_STATE_TRACKS] = facts.tracks;
    if (bLayoutTag == 1)
        doc.m_DiscState[DISC_STATE_TYPE_CODE] = facts.stateByte;
    else
        doc.m_DiscState[DISC_STATE_FLAGS] = facts.stateByte;
}

BOOL GetNextSessionStart(CRecorder& recorder, BOOL bDiscHasSession, DWORD* pdwStart)
{
    DWORD address = 0;
    const DWORD r = recorder.FirstWritableAddr(0, 0, 0, 1, 0, &address);
    const bool known = r == 1 && address != 0xFFFFFFFF;
    if (known) {
        *pdwStart = address;
        return TRUE;
    }
    if (!bDiscHasSession) {
        *pdwStart = 0;
        return TRUE;
    }
    AfxMessageBox(IDS_NO_NEXT_WRITABLE, MB_OK | MB_ICONSTOP);
    return FALSE;
}
