// What the Ricoh, IMS and Yamaha drivers share: the vendor command blocks of their common set
// (10 bytes, the logical unit in byte 1), the close's flush, and the disc information that the
// IMS and Yamaha drivers read from the table of contents into the generic DISC_INFO layout.
// Compiled into each of the three libraries.
#pragma once

#include "drives/recorders/common/cdrio.h"
#include "drives/recorders/common/trackstate.h"

namespace cdr {

// The caller's arguments of a TrackOpen or TrackOpenEx.
struct OpenArgs {
    BYTE track;
    WORD openMode;
    WORD dataForm;
    BYTE speed;
    bool ex;                 // TrackOpenEx: the block size is the caller's
    WORD exBlockSize;
    BYTE writeTrackOptions;  // IMS, Yamaha: the caller's bits beside the type in WRITE TRACK byte 6
    bool writeTrackXa;       // IMS, Yamaha: WRITE TRACK byte 9 bit 6
};

// What the open and close of a family do beyond the outline they share. The family keeps its
// saved settings itself (one record per recorder), so each hook finds them from the device.
struct FamilyTraits {
    // Saves the drive's block length and speed before the open changes them.
    void (*saveSettings)(const Dev& d);
    bool savesOnEx;  // TrackOpenEx saves them too
    // Reads the track information into the state; its result ends a failed open.
    CDR_RESULT (*readTrackInfo)(const Dev& d, TrackState& ts, BYTE track);
    // A write open: block size, speed and test write, and the start of the track.
    CDR_RESULT (*startWrite)(const Dev& d, const OpenArgs& args, WORD blockSize);
    // A read open: the block size of the track's data.
    CDR_RESULT (*setReadBlockSize)(const Dev& d, const OpenArgs& args, WORD blockSize);
    // After a failed open, on the driver's own request block: the lock (and reservation) undone.
    void (*cleanUpOpen)(const Dev& d);
    // After the close's flush, on the driver's own block (`own`): the drive's readiness and the
    // saved settings put back. Its result is the close's when resultOfSettle and the flush
    // succeeded.
    DWORD (*settleAfterClose)(const Dev& caller, const Dev& own, bool flushFailed);
    bool resultOfSettle;
    // The caller's address-type bits that 0xE2 byte 3 takes (bit 2 is a flag of its own).
    BYTE addressTypeMask;
};

// TrackOpen / TrackOpenEx: the state cleared and the medium locked, the open mode and data form
// checked, the track information read, then the family's write or read parameters. On any error
// the open flag is cleared and the family cleans up.
CDR_RESULT OpenTrack(const Dev& d, TrackState& ts, const OpenArgs& args, const FamilyTraits& family);

// TrackClose: a write open flushed on the caller's block (a recovered error is success), the
// state cleared, the family's settling, then ALLOW on the driver's own block. The result is the
// flush's status, or the settling's (see FamilyTraits).
CDR_RESULT CloseTrack(const Dev& d, TrackState& ts, const FamilyTraits& family);

// 0xE2: the next writable address of a track. Byte 3 takes the caller's address type (within
// the family's mask), with bit 2 set by typeBit2; byte 7 bit 0 takes byte7Bit0. Up to 4 tries;
// *address is set only on status 1.
DWORD FirstWritableE2(const Dev& d, BYTE track, BYTE typeBit2, BYTE addressType, BYTE byte7Bit0,
                      const FamilyTraits& family, DWORD* address);

// 0xE4: reserves a track of that many blocks.
DWORD ReserveTrackE4(const Dev& d, DWORD blocks, Post post);

// 0xE5: the track information answer, cleared first; len is the family's allocation length.
DWORD TrackInfoE5(const Dev& d, BYTE track, BYTE* answer, BYTE len, BYTE dirFlag);

// 0xE9 with the keep-open flag and the type bits the family sends, repeated without the flag
// while the drive has no room for another session.
DWORD FixationE9(const Dev& d, BYTE immediate, BYTE flag, BYTE typeBits, Post post);

// The list header (MODE_LIST_HEADER without its block descriptor) as these drives take it: the
// medium type and the device-specific byte (less its write-protect bit) of a fresh MODE SENSE
// page 0 of senseLen bytes, and a block descriptor length of 8.
void HeaderFromPage0(const Dev& d, BYTE* list, BYTE senseLen);

// MODE SELECT with PF of the whole list (its page at kModePageAt), up to 10 tries with 500 ms
// pauses; then the page read back and its first n bytes compared with those sent: driver error 6
// on a difference.
CDR_RESULT SelectPageReadBack(const Dev& d, BYTE* list, BYTE len, BYTE n);

// TrackWrite / TrackWriteEx of the IMS and Yamaha drivers: WRITE(10) at address 0 (the drive
// places it at the track's write position), the flag in byte 9 bit 6; 0x40001 when the call names
// no open track.
CDR_RESULT WriteOpenTrack(const Dev& d, const TrackState& ts, BYTE track, void* buffer, WORD blocks, WORD blockSize,
                          BYTE flag, Post post);

// SYNCHRONIZE CACHE at the close of a write open: a recovered error counts as success.
DWORD FlushAtClose(const Dev& d);

// How a family reads the disc information from the table of contents.
struct TocInfoForm {
    BYTE page0Length;                   // the MODE SENSE page 0 that gives the disc status
    BYTE trackInfoLength;               // the 0xE5 allocation length
    bool (*valid)(const BYTE* answer);  // an 0xE5 answer in the form the driver reads
    bool emptyTocEnds;                  // a table of contents of data length 2 or less ends the call
};

// GetDiscSessionTrackInfo of the IMS and Yamaha drivers.
DWORD TocDiscInfo(const Dev& d, DISC_INFO* info, const TocInfoForm& form);

// The open's track information of the IMS and Yamaha drivers: track 0 is the one after the last
// in the table of contents, and the state keeps the caller's number. An answer of another form
// is driver error 2.
CDR_RESULT OpenTrackInfo(const Dev& d, TrackState& ts, BYTE track, const TocInfoForm& form);

}  // namespace cdr
