// Layouts of the answers and parameter lists that the reader library and the recorder drivers
// both read and build: READ CAPACITY, the recorders' track information, the mode parameter
// list's header and block descriptor, and the READ TOC answer with its descriptors. Multi-byte fields are big-endian, as the drive sends them.
#pragma once

#include "drives/scsi/request.h"
#include "platform/win32/wintypes.h"

#pragma pack(push, 1)

// READ CAPACITY.
struct CAPACITY_ANSWER {
    BYTE lastBlock[4];
    BYTE blockLength[4];
};

// The answer of the track information command 0xE5 of the Ricoh, IMS and Yamaha drives, as far
// as the drivers and the reader library read it. The Ricoh short form (length 11) ends before
// the free blocks.
struct TRACK_INFO_ANSWER {
    BYTE bLength;         // bytes that follow: the form of the answer
    BYTE bLastTrack;      // Ricoh: the last track on the disc
    BYTE start[4];
    BYTE length[4];
    BYTE bInfoControl;    // high nibble the track information, low nibble the control
    BYTE bDataMode;       // low nibble: 1, 2, 15 (audio)
    BYTE freeBlocks[4];
};

// A 6-byte MODE SENSE answer or MODE SELECT list: 4-byte header, one 8-byte block descriptor,
// then the page.
struct MODE_LIST_HEADER {
    BYTE bDataLength;        // of a sense answer; 0 in a select list
    BYTE bMediumType;
    BYTE bDeviceSpecific;    // bit 7: write protected
    BYTE bDescriptorLength;  // 8: one block descriptor follows
    BYTE bDensity;
    BYTE blocks[3];
    BYTE reserved8;
    BYTE blockLength[3];
};

// Mode page 0x08, caching: as far as the drivers set it.
struct MODE_CACHING_PAGE {
    BYTE bPageCode;
    BYTE bPageLength;  // 0x0A
    BYTE bFlags;       // bit 2: write cache enabled
    BYTE rest[9];
};

// READ TOC: the 4-byte header before the descriptors of every format.
struct TOC_HEADER {
    BYTE dataLength[2];  // bytes that follow this field
    BYTE bFirst;         // first track, or first session (session and full forms)
    BYTE bLast;          // last track, or last session
};

// Format 0: one track, or the lead-out (track 0xAA).
struct TOC_TRACK_DESCRIPTOR {
    BYTE reserved0;
    BYTE bAdrControl;  // high nibble the sub-channel Q content, low nibble the control (bit 2: data)
    BYTE bTrack;
    BYTE reserved3;
    BYTE address[4];
};

// Format 1 (and the session form of the Ricoh drives): the first track of a session.
struct TOC_SESSION_DESCRIPTOR {
    BYTE bSession;
    BYTE bAdrControl;
    BYTE bFirstTrack;
    BYTE reserved3;
    BYTE address[4];  // the first track's start
};

// Format 2, the full table of contents: one lead-in entry. Times are BCD minutes, seconds, frames.
struct TOC_FULL_DESCRIPTOR {
    BYTE bSession;
    BYTE bAdrControl;
    BYTE bTno;
    BYTE bPoint;         // a track number (BCD 01-99) or an entry code (0xA0-0xA2, 0xB0, ...)
    BYTE time[3];        // point 0xB0: the start of the next writable area; FF FF FF: none
    BYTE bZero;
    BYTE pointTime[3];   // a track point: the track's start (block 0 at 00:02:00)
};

#pragma pack(pop)

static_assert(sizeof(CAPACITY_ANSWER) == 8);
static_assert(sizeof(TRACK_INFO_ANSWER) == 16);
static_assert(sizeof(MODE_LIST_HEADER) == 12);
static_assert(sizeof(MODE_CACHING_PAGE) == 12);
static_assert(sizeof(TOC_HEADER) == 4);
static_assert(sizeof(TOC_TRACK_DESCRIPTOR) == 8);
static_assert(sizeof(TOC_SESSION_DESCRIPTOR) == 8);
static_assert(sizeof(TOC_FULL_DESCRIPTOR) == 11);

constexpr BYTE kCachingWriteCache = 0x04;

// Where a mode page starts in a 6-byte mode list (after the header and block descriptor).
constexpr unsigned kModePageAt = sizeof(MODE_LIST_HEADER);

inline MODE_LIST_HEADER& ModeListHeader(BYTE* list) { return *reinterpret_cast<MODE_LIST_HEADER*>(list); }
inline const MODE_LIST_HEADER& ModeListHeader(const BYTE* answer)
{
    return *reinterpret_cast<const MODE_LIST_HEADER*>(answer);
}

// The mode page of a list or answer, as its record.
template <typename Page>
Page& ModePage(BYTE* list)
{
    return *reinterpret_cast<Page*>(list + kModePageAt);
}
template <typename Page>
const Page& ModePage(const BYTE* answer)
{
    return *reinterpret_cast<const Page*>(answer + kModePageAt);
}

// The block length of a mode list's block descriptor.
inline DWORD ModeBlockLength(const BYTE* answer)
{
    const BYTE* b = ModeListHeader(answer).blockLength;
    return (DWORD(b[0]) << 16) | (DWORD(b[1]) << 8) | b[2];
}
inline void SetModeBlockLength(BYTE* list, DWORD blockLength)
{
    BYTE* b = ModeListHeader(list).blockLength;
    b[0] = static_cast<BYTE>(blockLength >> 16);
    b[1] = static_cast<BYTE>(blockLength >> 8);
    b[2] = static_cast<BYTE>(blockLength);
}

inline const TOC_HEADER& TocHeader(const BYTE* answer) { return *reinterpret_cast<const TOC_HEADER*>(answer); }

// Descriptor i of a READ TOC answer; the caller bounds i by the answer's descriptor count.
template <typename Descriptor>
const Descriptor& TocDescriptor(const BYTE* answer, unsigned i)
{
    return reinterpret_cast<const Descriptor*>(answer + sizeof(TOC_HEADER))[i];
}

// The track number of the lead-out descriptor, the data bit of the control nibble, and the
// full-form point that names the next writable area.
constexpr BYTE kLeadoutTrack = 0xAA;
constexpr BYTE kControlData = 0x04;
constexpr BYTE kPointNextArea = 0xB0;

// Frames of a BCD minutes-seconds-frames time.
inline DWORD BcdMsfFrames(const BYTE msf[3])
{
    return DWORD(BcdToBinary(msf[0])) * 4500 + DWORD(BcdToBinary(msf[1])) * 75 + BcdToBinary(msf[2]);
}

// The mode byte of a 2352-byte sector's header (after the 12 sync bytes and the address).
inline BYTE RawSectorMode(const BYTE* sector) { return sector[15]; }
