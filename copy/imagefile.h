// The copy program's image file (".frw"): the source disc's table of contents, then the raw
// blocks of every track as the reader delivered them, each track preceded by the gap that
// followed the track before it. Numbers are big-endian.
#pragma once

#include "copy/copytypes.h"
#include "platform/classlib/core/file.h"

#define FRW_SIGNATURE "ORV_FERROW32_V30"
#define FRW_OLD_SIGNATURE "ORV_FERROW32_001"
#define FRW_SIGNATURE_BYTES 16
#define FRW_HEADER_BYTES 32
#define FRW_OLD_HEADER_BYTES 17
#define FRW_TRACK_ENTRY_BYTES 37
#define FRW_OLD_TRACK_ENTRY_BYTES 36

class CFileCDImage : public CFile {
    DECLARE_DYNAMIC(CFileCDImage)
public:
    CFileCDImage();

    // Signature, header, session table and track table at the current position. Failures come
    // as the file class's exceptions.
    void WriteTOC(const READER_DISC_INFO* info);
    // 1 when the file begins with either signature.
    int CheckSignature();
    // 1 with the table of contents in the record and the data offset set; 0 when the table does
    // not fit the record or the file, or names blocks the file does not hold (a short or damaged
    // file), with the record left as it was. A failing read throws.
    int ReadTOC(READER_DISC_INFO* out);
    ULONGLONG SeekToData();
    // Bytes read: one read of blocks x blockSize at the current position.
    UINT ReadBlocks(void* buffer, WORD blocks, WORD blockSize);

    ULONGLONG DataOffset() const { return m_dwDataOffset; }
    // Bytes of sector data the table of contents names: every track's blocks and the gap after
    // each track but the last.
    static ULONGLONG SectorBytes(const READER_DISC_INFO& info);

private:
    ULONGLONG m_dwDataOffset;
};
