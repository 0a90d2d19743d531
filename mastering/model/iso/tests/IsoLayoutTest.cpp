/*
 * Checks the on-disc structures of an ISO 9660 image at their byte offsets: directory records and
 * their placement in sectors, path table records, volume descriptors, and the conversion of
 * 2048-byte blocks into larger sector forms. Expected positions are written as plain numbers, so a
 * change of layout in the encoders fails here instead of moving both sides together. Buffers start
 * with a marker value, which separates bytes an encoder writes from those it must leave to its
 * caller.
 */
#include "mastering/model/iso/IsoFields.h"
#include "mastering/model/iso/IsoLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds the fields of a sample record. The identifier is borrowed, not copied: pIdentifier points
// into the caller's string, which must live until the record is encoded. A literal passed inside
// the EncodeDirRecord call is fine, since the temporary string lasts to the end of that statement.
IsoDirRecordFields Fields(const std::string& ident)
{
    IsoDirRecordFields f{};
    f.dwExtent = 0x1234;
    f.dwDataLength = 3000;
    const BYTE date[7] = {96, 3, 15, 12, 30, 0, 0};
    std::memcpy(f.date, date, 7);
    f.bFlags = 0x01;
    PutBoth16(f.volumeSeq, 1);
    f.pIdentifier = reinterpret_cast<const BYTE*>(ident.data());
    f.nIdentifierBytes = static_cast<int>(ident.size());
    return f;
}

TEST(IsoDirRecord, FieldsAndPadding)
{
    std::string ident = "README.TXT;1";
    BYTE r[256];
    std::memset(r, 0xEE, sizeof r);
    // 33 fixed bytes and 12 of identifier make 45; records have even length, so a fill byte brings
    // it to 46.
    int n = EncodeDirRecord(r, Fields(ident));
    EXPECT_EQ(n, 46);
    EXPECT_EQ(r[0], 46);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(GetLE32(r + 2), 0x1234u);
    EXPECT_EQ(GetBE32(r + 6), 0x1234u);
    EXPECT_EQ(GetLE32(r + 10), 3000u);
    EXPECT_EQ(GetBE32(r + 14), 3000u);
    EXPECT_EQ(r[18], 96);
    EXPECT_EQ(r[24], 0);
    EXPECT_EQ(r[25], 0x01);
    EXPECT_EQ(r[26], 0);
    EXPECT_EQ(r[27], 0);
    EXPECT_EQ(GetLE16(r + 28), 1);
    EXPECT_EQ(GetBE16(r + 30), 1);
    EXPECT_EQ(r[32], 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 33), 12), ident);
    EXPECT_EQ(r[45], 0);     // fill byte
    EXPECT_EQ(r[46], 0xEE);  // nothing written behind the record

    // A self record: identifier 0x00, 34 bytes.
    BYTE self = kSelfIdentifier;
    // The temporary string is gone after this statement, so the identifier must be set again
    // before encoding. With one byte the record is 33 + 1 = 34, already even.
    IsoDirRecordFields f = Fields("");
    f.pIdentifier = &self;
    f.nIdentifierBytes = 1;
    EXPECT_EQ(EncodeDirRecord(r, f), 34);
    // An odd identifier needs no fill byte.
    EXPECT_EQ(EncodeDirRecord(r, Fields("ABCDEFGHIJK")), 44);
}

TEST(IsoDirRecord, LengthLimits)
{
    // The length is stored in a single byte. 221 identifier bytes give 33 + 221 = 254; one more
    // gives 255, which the fill byte would raise to 256.
    EXPECT_EQ(DirRecordLength(kMaxIdentifierBytes), 254);
    EXPECT_GT(DirRecordLength(kMaxIdentifierBytes + 1), kMaxDirRecordBytes);
    // Joliet: a file carries ";1" as two more units.
    EXPECT_EQ(MaxJolietNameUnits(TRUE), 110);
    // A file of 108 units needs 216 + 4 bytes of identifier, so 33 + 220 + 1 = 254. With 109 units
    // it would be 256. A folder has no ";1" and gets the two units back.
    EXPECT_EQ(MaxJolietNameUnits(FALSE), 108);
    EXPECT_LE(DirRecordLength(2 * 108 + 4), kMaxDirRecordBytes);
    EXPECT_GT(DirRecordLength(2 * 109 + 4), kMaxDirRecordBytes);
    EXPECT_LE(DirRecordLength(2 * 110), kMaxDirRecordBytes);
    EXPECT_GT(DirRecordLength(2 * 111), kMaxDirRecordBytes);
}

TEST(IsoDirRecord, PlacementNeverStraddlesASector)
{
    EXPECT_EQ(PlaceDirRecord(68, 46), 68u);
    // Ends exactly on the sector end: stays.
    EXPECT_EQ(PlaceDirRecord(2048 - 46, 46), 2048u - 46);
    // Would end 2 bytes past it: moves to the next sector.
    EXPECT_EQ(PlaceDirRecord(2048 - 44, 46), 2048u);
    EXPECT_EQ(PlaceDirRecord(2048, 46), 2048u);
    // 6136 + 10 would end at 6146, two bytes beyond the third sector, so the record starts at 3 *
    // 2048 = 6144.
    EXPECT_EQ(PlaceDirRecord(4096 + 2040, 10), 6144u);
    // 60 records of 46 bytes after the 68 of self and parent: 43 fit in the first sector.
    DWORD off = 68;
    int inFirst = 0;
    for (int i = 0; i < 60; ++i) {
        // off is the end of the previous record; placement may push it to the next sector before
        // the record is counted by where it starts.
        off = PlaceDirRecord(off, 46);
        if (off < 2048)
            ++inFirst;
        off += 46;
    }
    // 68 + 43 * 46 = 2046 leaves two bytes unused. The 44th record starts at 2048, and the
    // remaining 17 follow without a gap.
    EXPECT_EQ(inFirst, 43);
    EXPECT_EQ(off, 2048u + 17 * 46);
}

TEST(IsoPathTable, RootRecordBothOrders)
{
    BYTE root = 0;
    BYTE r[16];
    std::memset(r, 0xEE, sizeof r);
    // Eight fixed bytes, one of identifier and a fill byte make 10. The arguments after the
    // identifier length are the extent, 22, and the parent's number, 1; the last one chooses
    // big-endian order, which changes only those two numbers.
    EXPECT_EQ(EncodePathTableRecord(r, &root, 1, 22, 1, FALSE), 10);
    EXPECT_EQ(std::vector<BYTE>(r, r + 11), (std::vector<BYTE>{1, 0, 22, 0, 0, 0, 1, 0, 0, 0, 0xEE}));
    EXPECT_EQ(EncodePathTableRecord(r, &root, 1, 22, 1, TRUE), 10);
    EXPECT_EQ(std::vector<BYTE>(r, r + 10), (std::vector<BYTE>{1, 0, 0, 0, 0, 22, 0, 1, 0, 0}));
    const BYTE docs[] = {'D', 'O', 'C', 'S'};
    EXPECT_EQ(EncodePathTableRecord(r, docs, 4, 30, 1, FALSE), 12);
    EXPECT_EQ(PathTableRecordLength(5), 14);
}

TEST(IsoVolumeDescriptor, LayoutFields)
{
    BYTE d[2048];
    // A nonzero fill tells the fields set to zero on purpose from the ones that are not touched.
    std::memset(d, 0xAA, sizeof d);
    BYTE root[34];
    std::memset(root, 0x5C, sizeof root);
    VolumeDescriptorLayout v{};
    v.bType = 1;
    v.dwVolumeSpaceBlocks = 23;
    v.dwPathTableBytes = 10;
    v.dwLPathTableBlock = 20;
    v.dwMPathTableBlock = 21;
    v.pRootRecord = root;
    v.bXA = TRUE;
    v.bSetMPathTable = TRUE;
    FillVolumeDescriptor(d, v);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d + 1), 5), "CD001");
    EXPECT_EQ(d[6], 1);
    EXPECT_EQ(d[7], 0);
    EXPECT_EQ(d[8], 0xAA);  // identifiers are left alone
    for (int i = 72; i < 80; ++i)
        EXPECT_EQ(d[i], 0);
    EXPECT_EQ(GetLE32(d + 80), 23u);
    EXPECT_EQ(GetBE32(d + 84), 23u);
    for (int i = 88; i < 120; ++i)
        EXPECT_EQ(d[i], 0) << i;
    EXPECT_EQ(d[120], 0xAA);
    EXPECT_EQ(GetLE16(d + 128), 2048);
    EXPECT_EQ(GetBE16(d + 130), 2048);
    EXPECT_EQ(GetLE32(d + 132), 10u);
    EXPECT_EQ(GetBE32(d + 136), 10u);
    EXPECT_EQ(GetLE32(d + 140), 20u);
    EXPECT_EQ(GetLE32(d + 144), 0u);
    EXPECT_EQ(GetBE32(d + 148), 21u);
    EXPECT_EQ(GetLE32(d + 152), 0u);
    // The 34 bytes of the root record lie at 156 to 189; the marker at 190 shows the copy ends
    // there.
    EXPECT_EQ(d[156], 0x5C);
    EXPECT_EQ(d[189], 0x5C);
    EXPECT_EQ(d[190], 0xAA);
    EXPECT_EQ(d[881], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d + 1024), 8), "CD-XA001");

    v.bType = 2;
    v.bXA = FALSE;
    v.bJolietEscape = TRUE;
    v.bSetMPathTable = FALSE;
    // Fills the same buffer again without clearing it, because two flags differ in what "off"
    // means: without bXA the eight marker bytes at 1024 are zeroed, but without bSetMPathTable the
    // old block number stays.
    FillVolumeDescriptor(d, v);
    EXPECT_EQ(d[0], 2);
    EXPECT_EQ(d[88], 0x25);
    EXPECT_EQ(d[89], 0x2F);
    EXPECT_EQ(d[90], 0x40);
    EXPECT_EQ(d[91], 0);
    EXPECT_EQ(GetBE32(d + 148), 21u);  // kept from before
    for (int i = 1024; i < 1032; ++i)
        EXPECT_EQ(d[i], 0);
}

TEST(IsoVolumeDescriptor, TerminatorAndBlanks)
{
    BYTE d[2048];
    std::memset(d, 0xAA, sizeof d);
    FillTerminator(d);
    EXPECT_EQ(d[0], 255);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d + 1), 5), "CD001");
    EXPECT_EQ(d[6], 1);
    for (int i = 7; i < 2048; ++i)
        ASSERT_EQ(d[i], 0) << i;

    std::memset(d, 0, sizeof d);
    std::memcpy(d + 40, "DATA", 4);
    // Zeros in the text fields become blanks, while bytes outside them, such as 7, 72 and 813,
    // must remain binary zero.
    BlankDescriptorStrings(d);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d + 40), 32), "DATA" + std::string(28, ' '));
    EXPECT_EQ(d[7], 0);
    EXPECT_EQ(d[72], 0);
    EXPECT_EQ(d[812], ' ');
    EXPECT_EQ(d[813], 0);

    std::memset(d, 0, sizeof d);
    AsciiToUcs2BE(d + 40, "DATA");
    BlankDescriptorStringsUcs2(d);
    std::vector<BYTE> expected = {0, 'D', 0, 'A', 0, 'T', 0, 'A'};
    // Four letters and twelve blanks are 16 units, the 32 bytes of the field.
    for (int i = 0; i < 12; ++i) {
        expected.push_back(0);
        expected.push_back(' ');
    }
    EXPECT_EQ(std::vector<BYTE>(d + 40, d + 72), expected);
    // The odd last byte of a 37-byte field stays.
    EXPECT_EQ(d[702 + 36], 0);
    // Offset 35 is the low byte of the 18th and last whole unit.
    EXPECT_EQ(d[702 + 35], ' ');
}

TEST(IsoUnits, Converters)
{
    std::vector<BYTE> blocks(3 * 2048);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<BYTE>(i * 7);
    std::vector<BYTE> units(3 * 2056 + 1, 0xEE);
    ConvertBlocks2048To2056(blocks.data(), units.data(), 3);
    EXPECT_EQ(units[3 * 2056], 0xEE);  // 6168 bytes, no more
    for (int b = 0; b < 3; ++b) {
        // The subheader is written twice in a row, so the submode 8 appears at offsets 2 and 6.
        EXPECT_EQ(std::vector<BYTE>(units.begin() + b * 2056, units.begin() + b * 2056 + 8),
                  (std::vector<BYTE>{0, 0, 8, 0, 0, 0, 8, 0}));
        EXPECT_EQ(0, std::memcmp(units.data() + b * 2056 + 8, blocks.data() + b * 2048, 2048));
    }
    ConvertBlocks2048To2056(blocks.data(), units.data(), 0);

    std::vector<BYTE> raw(2 * 2352, 0xEE);
    // Fills only offsets 16 to 2071 of a sector: 8 bytes of subheader and 2048 of data. The 16
    // bytes before and the 280 after keep their marker.
    ConvertBlocks2048To2352(blocks.data(), raw.data(), 2);
    for (int s = 0; s < 2; ++s) {
        const BYTE* p = raw.data() + s * 2352;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(p[i], 0xEE);
        EXPECT_EQ(p[18], 0x08);
        EXPECT_EQ(0, std::memcmp(p + 24, blocks.data() + s * 2048, 2048));
        for (int i = 2072; i < 2352; ++i)
            EXPECT_EQ(p[i], 0xEE);
    }

    std::vector<BYTE> raw2(2 * 2352, 0xEE);
    // A submode other than the default 8 proves that the subheader is carried over from the unit
    // and not generated anew.
    units[2] = 0x89;
    ConvertUnits2056To2352(units.data(), raw2.data(), 2);
    EXPECT_EQ(raw2[15], 0xEE);
    EXPECT_EQ(raw2[18], 0x89);
    EXPECT_EQ(0, std::memcmp(raw2.data() + 2352 + 16, units.data() + 2056, 2056));
    EXPECT_EQ(raw2[2352 + 2072], 0xEE);
}

} // namespace
