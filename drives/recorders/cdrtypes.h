// Records and result words shared by the four recorder driver libraries and their callers.
// Multi-byte fields of the records are little-endian; the drivers convert the drives' big-endian
// answers.
#pragma once

#include "drives/scsi/sessionentry.h"
#include "platform/aspi/wnaspi32.h"
#include "platform/win32/wintypes.h"

#ifndef CDR_EXPORT
#define CDR_EXPORT __attribute__((visibility("default")))
#endif

// CDR_RESULT: low word the request status, high word the driver error.
typedef DWORD CDR_RESULT;

#define CDR_STATUS_PENDING 0
#define CDR_STATUS_DONE 1
#define CDR_STATUS_ERROR 4
#define CDR_STATUS_TIMEOUT 5

#define CDR_ERR_NONE 0
#define CDR_ERR_NO_MEMORY 1
#define CDR_ERR_TRACK_INFO 2
#define CDR_ERR_BAD_MODE 3
#define CDR_ERR_NO_TRACK 4
#define CDR_ERR_END_OF_TRACK 5
#define CDR_ERR_READBACK 6

#define CDR_MAKE_RESULT(error, status) ((static_cast<DWORD>(error) << 16) | (static_cast<DWORD>(status) & 0xFFFF))

// Open modes of TrackOpen / TrackOpenEx.
#define CDR_OPEN_READ 1
#define CDR_OPEN_READ2 2
#define CDR_OPEN_WRITE 3
#define CDR_OPEN_TEST_WRITE 4

// Data forms of a write open.
#define CDR_FORM_MODE1 1   // 2048-byte blocks
#define CDR_FORM_MODE2 2   // 2056-byte blocks: XA subheader and data
#define CDR_FORM_AUDIO 3   // 2352-byte CD-DA frames
#define CDR_FORM_RAW 4     // 2352-byte blocks

#pragma pack(push, 1)

struct CDR_INIT_INFO {
    HANDLE hParent;    // parent window
    DWORD dwSecond;    // callers pass 1
};

struct TRACK_ENTRY {
    BYTE bTrack;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwFree;       // 0 when the drive's answer is the short form
    BYTE bInfoHigh;     // high nibble of track information byte 10
    BYTE bControl;      // low nibble of track information byte 10
    BYTE bDataMode;     // 1, 2, 15 (audio)
    BYTE reserved[24];
};

#define DISC_INFO_SIZE 4617
#define DISC_INFO_TAG_OFFSET 4616

struct DISC_INFO {
    BYTE bDiscStatus;   // medium-type byte of the mode parameter header
    BYTE bFirstSession;
    BYTE bLastSession;
    BYTE bTracks;
    BYTE bFirstTrack;
    BYTE bLastTrack;
    BYTE bSessionEntries;
    BYTE bTrackEntries;
    DWORD dwDiscEnd;
    DWORD dwFreeBlocks;
    SESSION_ENTRY sessions[100];
    TRACK_ENTRY tracks[100];
    BYTE bLayoutTag;    // set by the caller: 1 Sony layout, 0 this one
};

struct SONY_TRACK_ENTRY {
    BYTE bTrack;
    BYTE bForm;
    BYTE bWriteMethod;
    BYTE bSession;
    BYTE bStatus;
    DWORD dwStart;
    DWORD dwNextWritable;
    DWORD dwFree;
    DWORD dwPacketSize;
    DWORD dwLength;
};

#define SONY_DISC_INFO_SIZE 3126

struct SONY_DISC_INFO {
    BYTE bDiscType;
    BYTE bSessionFormat;
    BYTE bFirstTrack;
    BYTE bLastTrack;
    BYTE bSessions;
    BYTE raw8to11[4];
    BYTE bPage16;
    BYTE bPage17;
    BYTE raw20to23[4];
    BYTE bTracks;
    BYTE bSessionEntries;
    BYTE bTrackEntries;
    DWORD dwLeadout;
    DWORD dwLastFree;
    SESSION_ENTRY sessions[100];
    SONY_TRACK_ENTRY tracks[100];
};

// The answer of the Ricoh, IMS and Yamaha next-writable-address command 0xE2.
struct NEXT_WRITABLE_ANSWER {
    BYTE reserved0;
    BYTE address[4];
    BYTE reserved5;
};

// The Sony drives' vendor mode pages 0x22 (disc) and 0x23 (track), from byte 12 of a mode sense
// answer or list (after the header and the block descriptor). Multi-byte fields are big-endian,
// as the drive sends them; times are binary minutes, seconds, frames.
struct SONY_DISC_PAGE {
    BYTE bPageCode;
    BYTE bPageLength;     // 0x1E
    BYTE bDiscType;       // non-zero: tracks are described by page 0x23; written with the write type
    BYTE bSessionFormat;
    BYTE bFirstTrack;
    BYTE bLastTrack;      // also the track that track number 0 stands for
    BYTE bSessions;
    BYTE reserved7;
    BYTE raw8to11[4];
    BYTE leadout[4];      // [1..3] the time; FF FF FF FF: none
    BYTE bPage16;         // above 63: the disc has tracks to list
    BYTE bPage17;         // non-zero: the drive can name a writable address
    BYTE bTrackSelector;  // the track that page 0x23 describes next
    BYTE reserved19;
    BYTE raw20to23[4];
    BYTE reserved24[8];
};

struct SONY_TRACK_PAGE {
    BYTE bPageCode;
    BYTE bPageLength;     // 0x22; 0 when the page describes no track
    BYTE reserved2;
    BYTE bTrack;
    BYTE bForm;           // bits 0-5 the data form code
    BYTE bWriteMethod;
    BYTE bSession;
    BYTE bStatus;
    BYTE start[4];
    BYTE nextWritable[4];
    BYTE freeBlocks[4];
    BYTE packetSize[4];
    BYTE reserved24;
    BYTE startTime[3];
    BYTE reserved28;
    BYTE endTime[3];      // of the track's last block
    BYTE reserved32[4];
};

// Sony vendor page 0x31: the speed.
struct SONY_SPEED_PAGE {
    BYTE bPageCode;
    BYTE bPageLength;  // 2
    BYTE bSpeedCode;   // 0 single, 1 double, 3 quadruple speed
    BYTE reserved3;
};

// Sony vendor page 0x20: the test write, and the value the disc-at-once start passes on.
struct SONY_WRITE_PAGE {
    BYTE bPageCode;
    BYTE bPageLength;  // 6
    BYTE reserved2;
    BYTE bFlags;       // bit 1: test write
    BYTE reserved4;
    BYTE bValue;
    BYTE reserved6[2];
};

// The answer of the Sony READ BUFFER CAPACITY command 0xEC.
struct SONY_BUFFER_CAPACITY {
    BYTE reserved0;
    BYTE size[3];
    BYTE reserved4;
    BYTE freeBytes[3];
};

// The Yamaha vendor inquiry answer, as far as the driver reads it.
struct YAMAHA_INQUIRY {
    BYTE standard[4];
    BYTE bAdditionalLength;  // 0x33: the answer carries the buffer size
    BYTE reserved5[49];
    BYTE bufferBlocks[2];    // the drive's buffer in 2048-byte blocks
};

// IMS vendor page 0x23: speed and test write, on the drives that have it.
struct IMS_SPEED_PAGE {
    BYTE bPageCode;
    BYTE bPageLength;  // 6
    BYTE bSpeed;
    BYTE bTestWrite;   // 1: test write
    BYTE reserved4[4];
};

// The Ricoh and Yamaha vendor page 0x31: the write parameters.
struct WRITE_PARAMETERS_PAGE {
    BYTE bPageCode;
    BYTE bPageLength;      // 2
    BYTE reserved2;
    BYTE bSpeedTestWrite;  // high nibble the speed (Ricoh) or its code (Yamaha); bit 0: test write
};

// Yamaha vendor page 0x32: the disc-at-once mode.
struct YAMAHA_DAO_PAGE {
    BYTE bPageCode;
    BYTE bPageLength;  // 6
    BYTE reserved2;
    BYTE bMode;        // 4 as the driver sends it before a cue sheet
    BYTE reserved4[4];
};

#pragma pack(pop)

static_assert(sizeof(TRACK_ENTRY) == 40);
static_assert(sizeof(DISC_INFO) == DISC_INFO_SIZE);
static_assert(sizeof(SONY_TRACK_ENTRY) == 25);
static_assert(sizeof(SONY_DISC_INFO) == SONY_DISC_INFO_SIZE);
static_assert(sizeof(NEXT_WRITABLE_ANSWER) == 6);
static_assert(sizeof(SONY_DISC_PAGE) == 32);
static_assert(sizeof(SONY_TRACK_PAGE) == 36);
static_assert(sizeof(SONY_SPEED_PAGE) == 4);
static_assert(sizeof(SONY_WRITE_PAGE) == 8);
static_assert(sizeof(SONY_BUFFER_CAPACITY) == 8);
static_assert(sizeof(YAMAHA_INQUIRY) == 56);
static_assert(sizeof(IMS_SPEED_PAGE) == 8);
static_assert(sizeof(WRITE_PARAMETERS_PAGE) == 4);
static_assert(sizeof(YAMAHA_DAO_PAGE) == 8);
