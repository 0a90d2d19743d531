/*
 * Turns a disc record into the byte layout at the head of an image file and back, and finds where
 * the sector data begins. The head is a signature, a fixed header, then a session table and a
 * track table that each open with a length. Writing uses the current layout only, while reading
 * also takes the older, shorter one. ReadTOC leaves the data offset in the object; SeekToData
 * relies on it and parses the head itself when it is not yet known, after which ReadBlocks reads
 * on from there.
 */
#include "copy/imagefile.h"

#include <algorithm>
#include <cstring>
#include <memory>

IMPLEMENT_DYNAMIC(CFileCDImage, CFile)

namespace {

void Put16(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}

void Put32(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}

WORD Get16(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }
// Each byte is widened to DWORD before the shift; as an int, a top byte of 0x80 or more would be
// shifted into the sign bit.
DWORD Get32(const BYTE* p) { return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3]; }

// The block sizes the copy program stores: raw sectors, and audio with its subcode.
bool StoredBlockSize(WORD size) { return size == 2352 || size == 2448; }

} // namespace

CFileCDImage::CFileCDImage() : m_dwDataOffset(0) {}

// Does not seek, whereas ReadTOC starts at offset 0, so the file must stand at its beginning.
// Sector sizes are stored as they are in the record, so they must be final by now.
void CFileCDImage::WriteTOC(const READER_DISC_INFO* info)
{
    // The limited counts go into both the header and the table lengths, so the loops stay within
    // the record's arrays and the file agrees with itself.
    const int sessions = std::min<int>(info->bSessionEntries, READER_MAX_SESSIONS);
    const int tracks = std::min<int>(info->bTrackEntries, READER_MAX_TRACKS);
    Write(FRW_SIGNATURE, FRW_SIGNATURE_BYTES);

    BYTE h[FRW_HEADER_BYTES] = {};
    Put32(h + 0, info->dwIdentity);
    h[4] = info->bFlags;
    h[5] = info->bKind;
    h[6] = info->bSessions;
    h[7] = static_cast<BYTE>(sessions);
    h[8] = info->bFirstTrack;
    h[9] = info->bLastTrack;
    h[10] = info->bTracks;
    h[11] = static_cast<BYTE>(tracks);
    Put32(h + 12, info->dwDiscBlocks);
    h[16] = info->bSingleSession;
    h[17] = info->bReserved;
    h[18] = info->bMcnValid;
    std::memcpy(h + 19, info->szMcn, 13);
    Write(h, sizeof h);

    BYTE head[4];
    // The length counts the two bytes that follow it as well as the entries: two sessions give 6 *
    // 2 + 2 = 14, and ReadTOC gets back (14 - 2) / 6 = 2.
    Put16(head, static_cast<DWORD>(6 * sessions + 2));
    head[2] = info->bSessions;
    head[3] = 0;
    Write(head, sizeof head);
    for (int i = 0; i < sessions; ++i) {
        BYTE e[6];
        e[0] = info->sessions[i].bSession;
        e[1] = info->sessions[i].bFirstTrack;
        Put32(e + 2, info->sessions[i].dwStart);
        Write(e, sizeof e);
    }

    Put16(head, static_cast<DWORD>(FRW_TRACK_ENTRY_BYTES * tracks + 2));
    head[2] = info->bFirstTrack;
    head[3] = info->bLastTrack;
    Write(head, sizeof head);
    for (int i = 0; i < tracks; ++i) {
        const READER_TRACK_ENTRY& t = info->tracks[i];
        BYTE e[FRW_TRACK_ENTRY_BYTES] = {};
        e[1] = t.bAdrControl;
        e[2] = t.bTrack;
        Put32(e + 4, t.dwStart);
        e[8] = t.bControl;
        e[9] = t.bDataMode;
        Put16(e + 10, t.wSectorSize);
        Put32(e + 12, t.dwLength);
        Put32(e + 16, t.dwGapTaken);
        Put32(e + 20, t.dwPregap);
        std::memcpy(e + 24, t.szIsrc, 12);
        e[36] = t.bIsrcValid;
        Write(e, sizeof e);
    }
}

int CFileCDImage::CheckSignature()
{
    Seek(0, begin);
    char sig[FRW_SIGNATURE_BYTES];
    if (Read(sig, sizeof sig) != sizeof sig)
        return 0;
    return std::memcmp(sig, FRW_SIGNATURE, FRW_SIGNATURE_BYTES) == 0 ||
                   std::memcmp(sig, FRW_OLD_SIGNATURE, FRW_SIGNATURE_BYTES) == 0
               ? 1
               : 0;
}

ULONGLONG CFileCDImage::SectorBytes(const READER_DISC_INFO& info)
{
    ULONGLONG bytes = 0;
    const READER_TRACK_ENTRY* prev = nullptr;
    for (int i = 0; i < std::min<int>(info.bTrackEntries, READER_MAX_TRACKS); ++i) {
        const READER_TRACK_ENTRY& t = info.tracks[i];
        // A gap is counted at the sector size of the track before it. With 2352-byte tracks of
        // 1000 and 500 blocks and a gap of 150 after the first, the sum is 1650 * 2352 = 3880800
        // bytes.
        if (prev)
            bytes += static_cast<ULONGLONG>(prev->dwGapTaken) * prev->wSectorSize;
        bytes += static_cast<ULONGLONG>(t.dwLength) * t.wSectorSize;
        prev = &t;
    }
    return bytes;
}

int CFileCDImage::ReadTOC(READER_DISC_INFO* out)
{
    // Outside input: every count is checked against the record's tables and the file before a
    // field of the caller's record changes.
    READER_DISC_INFO info = *out;
    Seek(0, begin);
    char sig[FRW_SIGNATURE_BYTES];
    if (Read(sig, sizeof sig) != sizeof sig)
        return 0;
    const bool old = std::memcmp(sig, FRW_OLD_SIGNATURE, FRW_SIGNATURE_BYTES) == 0;

    BYTE h[FRW_HEADER_BYTES];
    const UINT headerBytes = old ? FRW_OLD_HEADER_BYTES : FRW_HEADER_BYTES;
    if (Read(h, headerBytes) != headerBytes)
        return 0;
    info.dwIdentity = Get32(h);
    info.bFlags = h[4];
    info.bKind = h[5];
    info.bSessions = h[6];
    info.bSessionEntries = h[7];
    info.bFirstTrack = h[8];
    info.bLastTrack = h[9];
    info.bTracks = h[10];
    info.bTrackEntries = h[11];
    info.dwDiscBlocks = Get32(h + 12);
    info.bSingleSession = h[16];
    // The old header ends at byte 16. For such a file these fields keep what the caller's record
    // held, since info began as a copy of it.
    if (!old) {
        info.bReserved = h[17];
        info.bMcnValid = h[18];
        std::memcpy(info.szMcn, h + 19, 13);
    }

    BYTE head[4];
    if (Read(head, 4) != 4)
        return 0;
    const WORD l1 = Get16(head);
    // Testing for less than 2 first keeps the subtraction from going negative. The counts taken
    // from this length, here and for the tracks, replace those read from the header.
    if (l1 < 2 || (l1 - 2) % 6 != 0 || (l1 - 2) / 6 > READER_MAX_SESSIONS)
        return 0;
    info.bSessions = head[2];
    info.bSessionEntries = static_cast<BYTE>((l1 - 2) / 6);
    for (int i = 0; i < info.bSessionEntries; ++i) {
        BYTE e[6];
        if (Read(e, 6) != 6)
            return 0;
        info.sessions[i].bSession = e[0];
        info.sessions[i].bFirstTrack = e[1];
        info.sessions[i].dwStart = Get32(e + 2);
    }

    if (Read(head, 4) != 4)
        return 0;
    const WORD l2 = Get16(head);
    // An old entry lacks only the last byte, the ISRC flag, so all other offsets are shared.
    // Twelve tracks give a length of 446 now and 434 in the old layout.
    const UINT entryBytes = old ? FRW_OLD_TRACK_ENTRY_BYTES : FRW_TRACK_ENTRY_BYTES;
    if (l2 < 2 || (l2 - 2) % entryBytes != 0 || (l2 - 2) / entryBytes > READER_MAX_TRACKS)
        return 0;
    info.bFirstTrack = head[2];
    info.bLastTrack = head[3];
    info.bTrackEntries = static_cast<BYTE>((l2 - 2) / entryBytes);
    for (int i = 0; i < info.bTrackEntries; ++i) {
        BYTE e[FRW_TRACK_ENTRY_BYTES];
        if (Read(e, entryBytes) != entryBytes)
            return 0;
        READER_TRACK_ENTRY& t = info.tracks[i];
        t.bAdrControl = e[1];
        t.bTrack = e[2];
        t.dwStart = Get32(e + 4);
        t.bControl = e[8];
        t.bDataMode = e[9];
        t.wSectorSize = Get16(e + 10);
        t.dwLength = Get32(e + 12);
        t.dwGapTaken = Get32(e + 16);
        t.dwPregap = Get32(e + 20);
        std::memcpy(t.szIsrc, e + 24, 12);
        t.bIsrcValid = old ? 0 : e[36];
        if (!StoredBlockSize(t.wSectorSize))
            return 0;
    }
    const ULONGLONG dataOffset = GetPosition();
    const ULONGLONG length = GetLength();
    // The first test guards the unsigned subtraction against wrapping. A file longer than needed
    // is accepted.
    if (length < dataOffset || SectorBytes(info) > length - dataOffset)
        return 0;
    *out = info;
    m_dwDataOffset = dataOffset;
    return 1;
}

ULONGLONG CFileCDImage::SeekToData()
{
    // Zero can stand for "not known yet" because the signature always comes before the data. The
    // scratch record is dropped; only the offset that ReadTOC sets is wanted.
    if (m_dwDataOffset == 0) {
        auto scratch = std::make_unique<READER_DISC_INFO>();
        if (!ReadTOC(scratch.get()))
            return 0;
    }
    return Seek(static_cast<LONGLONG>(m_dwDataOffset), begin);
}

UINT CFileCDImage::ReadBlocks(void* buffer, WORD blocks, WORD blockSize)
{
    // The cast makes the product unsigned; two WORDs multiplied as ints could overflow.
    return Read(buffer, static_cast<UINT>(blocks) * blockSize);
}
