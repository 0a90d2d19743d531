// What the Ricoh, IMS and Yamaha drivers share: the vendor command blocks of their common set
// (10 bytes, the logical unit in byte 1), the close's flush, and the disc information that the
// IMS and Yamaha drivers read from the table of contents into the generic DISC_INFO layout.
// Compiled into each of the three libraries.
#pragma once

#include "drives/recorders/common/cdrio.h"
#include "drives/recorders/common/trackstate.h"

namespace cdr {

// 0xE2: the next writable address of a track; byte3 as the family builds it from its arguments.
// Up to 4 tries; *address is set only on status 1.
DWORD FirstWritableE2(const Dev& d, BYTE track, BYTE byte3, BYTE c, DWORD* address);

// 0xE4: reserves a track of that many blocks.
DWORD ReserveTrackE4(const Dev& d, DWORD blocks, Post post);

// 0xE5: the track information answer, cleared first; len is the family's allocation length.
DWORD TrackInfoE5(const Dev& d, BYTE track, BYTE* answer, BYTE len, BYTE dirFlag);

// 0xE9 with the keep-open flag and the type bits the family sends, repeated without the flag
// while the drive has no room for another session.
DWORD FixationE9(const Dev& d, BYTE immediate, BYTE flag, BYTE typeBits, Post post);

// Header bytes of a mode parameter list as these drives take it: the medium-type byte and the
// device-specific byte (less its write-protect bit) of a fresh MODE SENSE page 0 of senseLen
// bytes, and a block descriptor length of 8.
void HeaderFromPage0(const Dev& d, BYTE* list, BYTE senseLen);

// MODE SELECT with PF of the whole list (its page at byte 12), up to 10 tries with 500 ms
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
