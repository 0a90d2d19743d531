// Byte layouts of the volume structures of a data track, from plain values: directory records,
// path table records, the packing of records into directory sectors, the volume descriptors, the
// XA subheader and the block unit converters.
#pragma once

#include "platform/win32/wintypes.h"

constexpr DWORD kIsoBlockBytes = 2048;
constexpr DWORD kXaUnitBytes = 2056;
constexpr DWORD kRawSectorBytes = 2352;
constexpr DWORD kXaSubheaderBytes = 8;
// Raw sector offsets of the XA subheader and of the user data.
constexpr DWORD kRawSubheaderOffset = 16;
constexpr DWORD kRawUserDataOffset = 24;

// Submodes of the XA subheader (file 0, channel 0, coding 0).
enum : BYTE {
    XA_SUBMODE_DATA = 0x08,
    XA_SUBMODE_END_OF_RECORD = 0x09,
    XA_SUBMODE_END_OF_FILE = 0x89,
};

// The 8 subheader bytes: 00 00 submode 00, twice.
void PutXaSubheader(BYTE* p, BYTE bSubmode);

// Blocks of a number of bytes (a file of 0 bytes takes none).
inline DWORD BlocksFor(DWORD nBytes)
{
    return nBytes / kIsoBlockBytes + (nBytes % kIsoBlockBytes != 0);
}
inline DWORD BlocksFor64(ULONGLONG nBytes)
{
    return static_cast<DWORD>(nBytes / kIsoBlockBytes + (nBytes % kIsoBlockBytes != 0));
}

// Directory records.
constexpr int kMaxDirRecordBytes = 255;
// Identifier bytes of the self, parent and root records.
constexpr BYTE kSelfIdentifier = 0x00;
constexpr BYTE kParentIdentifier = 0x01;

// Record length of an identifier of n bytes: 33 + n, even.
inline int DirRecordLength(int nIdentifierBytes)
{
    int n = 33 + nIdentifierBytes;
    return n + (n & 1);
}
// Longest identifier (in bytes, ";1" and UCS-2 included) whose record still fits its length byte.
constexpr int kMaxIdentifierBytes = 221;
// Longest Joliet name in UCS-2 units: a file's identifier also carries ";1" (two units).
inline int MaxJolietNameUnits(BOOL bFolder)
{
    return kMaxIdentifierBytes / 2 - (bFolder ? 0 : 2);
}
// Longest ISO identifier of a name (its ";1" not counted).
inline int MaxIsoNameBytes(BOOL bFolder)
{
    return kMaxIdentifierBytes - (bFolder ? 0 : 2);
}

struct IsoDirRecordFields {
    DWORD dwExtent;
    DWORD dwDataLength;
    BYTE date[7];        // years since 1900, month, day, hour, minute, second, offset
    BYTE bFlags;         // 0x01 hidden, 0x02 folder
    BYTE volumeSeq[4];   // 16-bit both-byte-order, as the descriptor holds it
    const BYTE* pIdentifier;
    int nIdentifierBytes;
};
// Writes the record and returns its length (at most 255 for identifiers of kMaxIdentifierBytes).
int EncodeDirRecord(BYTE* p, const IsoDirRecordFields& r);

// Where a record of nLength bytes starts in a directory extent whose records so far end at
// nOffset: no record straddles a sector end (one that ends exactly on it stays).
inline DWORD PlaceDirRecord(DWORD nOffset, DWORD nLength)
{
    DWORD inSector = nOffset % kIsoBlockBytes;
    return inSector + nLength > kIsoBlockBytes ? nOffset + (kIsoBlockBytes - inSector) : nOffset;
}

// Path table records: 8 + n, even.
inline int PathTableRecordLength(int nIdentifierBytes)
{
    return 8 + nIdentifierBytes + (nIdentifierBytes & 1);
}
// bMostSignificantFirst selects the M table's byte order.
int EncodePathTableRecord(BYTE* p, const BYTE* pIdentifier, int nIdentifierBytes, DWORD dwExtent,
                          WORD wParentNumber, BOOL bMostSignificantFirst);

// The volume descriptor fields that follow from the layout.
struct VolumeDescriptorLayout {
    BYTE bType;                 // 1 primary, 2 supplementary (Joliet)
    DWORD dwVolumeSpaceBlocks;
    DWORD dwPathTableBytes;
    DWORD dwLPathTableBlock;
    DWORD dwMPathTableBlock;
    const BYTE* pRootRecord;    // 34 bytes
    BOOL bXA;                   // "CD-XA001" at 1024
    BOOL bJolietEscape;         // UCS-2 level 1 escape sequence at 88
    BOOL bSetMPathTable;        // FALSE keeps bytes 148-151 as they are
};
// Writes those fields into a 2048-byte descriptor; the identifiers and dates stay as they are.
void FillVolumeDescriptor(BYTE* d, const VolumeDescriptorLayout& v);
// The set terminator's 2048 bytes.
void FillTerminator(BYTE* d);

// Offsets and lengths of the descriptor's text fields, whose NULs become blanks on output.
struct DescriptorStringField {
    int nOffset;
    int nLength;
};
extern const DescriptorStringField kDescriptorStringFields[9];
// NULs of the text fields to blanks; as UCS-2 characters for the Joliet descriptor (the odd last
// byte of a 37-byte field stays).
void BlankDescriptorStrings(BYTE* d);
void BlankDescriptorStringsUcs2(BYTE* d);

// Unit converters over runs of 2048-byte blocks; the destination runs must not overlap the source.
void ConvertBlocks2048To2056(const BYTE* pSource, BYTE* pDest, DWORD nBlocks);
// Only the subheader and the user data of each 2352-byte sector are written.
void ConvertBlocks2048To2352(const BYTE* pSource, BYTE* pDest, DWORD nBlocks);
void ConvertUnits2056To2352(const BYTE* pSource, BYTE* pDest, DWORD nUnits);
