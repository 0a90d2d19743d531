/*
 * Serializes volume structures and sector units into buffers that the caller has sized, without
 * checking their bounds. The record encoders return the padded length, by which a caller can
 * advance to the next record. A volume descriptor is completed in place: the layout fields are
 * filled around identifiers and dates that stay as they are, and a separate pass turns the NULs of
 * the text fields into blanks. The converters widen runs of blocks, working from the first to the
 * last.
 */
#include "mastering/model/iso/IsoLayout.h"

#include "mastering/model/iso/IsoFields.h"

#include <cstring>

void PutXaSubheader(BYTE* p, BYTE bSubmode)
{
    p[0] = p[1] = p[3] = 0;
    p[2] = bSubmode;
    // Copies the first four bytes as the second half, so the submode must be set before this.
    std::memcpy(p + 4, p, 4);
}

int EncodeDirRecord(BYTE* p, const IsoDirRecordFields& r)
{
    int n = r.nIdentifierBytes;
    int length = DirRecordLength(n);
    p[0] = static_cast<BYTE>(length);
    p[1] = 0;
    PutBoth32(p + 2, r.dwExtent);
    PutBoth32(p + 10, r.dwDataLength);
    std::memcpy(p + 18, r.date, 7);
    p[25] = r.bFlags;
    p[26] = 0;
    p[27] = 0;
    std::memcpy(p + 28, r.volumeSeq, 4);
    p[32] = static_cast<BYTE>(n);
    std::memcpy(p + 33, r.pIdentifier, static_cast<size_t>(n));
    // An even identifier length makes 33 + n odd and calls for a pad byte: 12 bytes give a 46-byte
    // record with p[45] zero. The root's one-byte identifier gives 34 and needs none.
    if (length > 33 + n)
        p[33 + n] = 0;
    return length;
}

int EncodePathTableRecord(BYTE* p, const BYTE* pIdentifier, int nIdentifierBytes, DWORD dwExtent,
                          WORD wParentNumber, BOOL bMostSignificantFirst)
{
    int n = nIdentifierBytes;
    p[0] = static_cast<BYTE>(n);
    p[1] = 0;
    // Only bytes 2 to 7 depend on the byte order, so the L and M forms of a record have the same
    // length.
    if (bMostSignificantFirst) {
        PutBE32(p + 2, dwExtent);
        PutBE16(p + 6, wParentNumber);
    } else {
        PutLE32(p + 2, dwExtent);
        PutLE16(p + 6, wParentNumber);
    }
    std::memcpy(p + 8, pIdentifier, static_cast<size_t>(n));
    if (n & 1)
        p[8 + n] = 0;
    return PathTableRecordLength(n);
}

void FillVolumeDescriptor(BYTE* d, const VolumeDescriptorLayout& v)
{
    d[0] = v.bType;
    std::memcpy(d + 1, "CD001", 5);
    d[6] = 1;
    d[7] = 0;
    std::memset(d + 72, 0, 8);
    PutBoth32(d + 80, v.dwVolumeSpaceBlocks);
    // The whole field is cleared before the escape bytes go in, so a reused buffer keeps no
    // earlier sequence.
    std::memset(d + 88, 0, 32);
    if (v.bJolietEscape) {
        d[88] = 0x25;
        d[89] = 0x2F;
        d[90] = 0x40;
    }
    PutBoth16(d + 128, static_cast<WORD>(kIsoBlockBytes));
    PutBoth32(d + 132, v.dwPathTableBytes);
    PutLE32(d + 140, v.dwLPathTableBlock);
    std::memset(d + 144, 0, 4);
    if (v.bSetMPathTable)
        PutBE32(d + 148, v.dwMPathTableBlock);
    std::memset(d + 152, 0, 4);
    // Takes exactly 34 bytes, the length of a record with a one-byte identifier; a longer one
    // would run into the text field at 190.
    std::memcpy(d + 156, v.pRootRecord, 34);
    // Readers refuse a descriptor whose file structure version is not 1.
    d[881] = 1;
    if (v.bXA)
        std::memcpy(d + 1024, "CD-XA001", 8);
    else
        std::memset(d + 1024, 0, 8);
}

void FillTerminator(BYTE* d)
{
    std::memset(d, 0, kIsoBlockBytes);
    d[0] = 255;
    std::memcpy(d + 1, "CD001", 5);
    d[6] = 1;
}

const DescriptorStringField kDescriptorStringFields[9] = {
    {8, 32}, {40, 32}, {190, 128}, {318, 128}, {446, 128}, {574, 128}, {702, 37}, {739, 37}, {776, 37},
};

// Replaces every NUL in a field, not just the trailing ones, so it belongs after the identifiers
// have been filled in.
void BlankDescriptorStrings(BYTE* d)
{
    for (const auto& f : kDescriptorStringFields)
        ReplaceChar(d + f.nOffset, 0, ' ', f.nLength);
}

void BlankDescriptorStringsUcs2(BYTE* d)
{
    for (const auto& f : kDescriptorStringFields)
        ReplaceCharUcs2(d + f.nOffset, 0, ' ', f.nLength & ~1);
}

void ConvertBlocks2048To2056(const BYTE* pSource, BYTE* pDest, DWORD nBlocks)
{
    for (DWORD i = 0; i < nBlocks; ++i) {
        PutXaSubheader(pDest, XA_SUBMODE_DATA);
        std::memcpy(pDest + kXaSubheaderBytes, pSource, kIsoBlockBytes);
        pSource += kIsoBlockBytes;
        pDest += kXaUnitBytes;
    }
}

// Bytes 0 to 15 and 2072 to 2351 of each sector are left as the caller had them.
void ConvertBlocks2048To2352(const BYTE* pSource, BYTE* pDest, DWORD nBlocks)
{
    for (DWORD i = 0; i < nBlocks; ++i) {
        PutXaSubheader(pDest + kRawSubheaderOffset, XA_SUBMODE_DATA);
        std::memcpy(pDest + kRawUserDataOffset, pSource, kIsoBlockBytes);
        pSource += kIsoBlockBytes;
        pDest += kRawSectorBytes;
    }
}

// Carries the subheader over from the source unit, so end-of-record and end-of-file submodes
// survive; the two converters above stamp each block as plain data.
void ConvertUnits2056To2352(const BYTE* pSource, BYTE* pDest, DWORD nUnits)
{
    for (DWORD i = 0; i < nUnits; ++i) {
        std::memcpy(pDest + kRawSubheaderOffset, pSource, kXaUnitBytes);
        pSource += kXaUnitBytes;
        pDest += kRawSectorBytes;
    }
}
