// Allocation, descriptors, records, path tables and validation of layouts built in memory.
#include "IsoTestUtil.h"

#include "mastering/model/iso/DataTrack.h"
#include "mastering/model/iso/IsoFields.h"
#include "platform/win32/files.h"
#include "platform/win32/wintime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace isotest;

namespace {

// Find data as a listing gives it, with the alias a long-file-name volume would make.
WIN32_FIND_DATAA Find(const char* name, DWORD attributes, DWORD size = 0)
{
    WIN32_FIND_DATAA fd;
    std::memset(&fd, 0, sizeof fd);
    // The structure was zeroed and one byte less than the field is copied, so a name that is too
    // long is cut but still terminated.
    std::strncpy(fd.cFileName, name, sizeof fd.cFileName - 1);
    std::string alias = VxMakeShortAlias(name, {});
    std::strncpy(fd.cAlternateFileName, alias.c_str(), sizeof fd.cAlternateFileName - 1);
    fd.dwFileAttributes = attributes;
    fd.nFileSizeLow = size;
    // 1996-03-15 12:30:07 UTC
    SYSTEMTIME st{1996, 3, 5, 15, 12, 30, 7, 0};
    // The third field of SYSTEMTIME is the weekday, so 5 is Friday and 15 the day of the month.
    // The odd second lets the date tests tell full seconds from two-second steps.
    SystemTimeToFileTime(&st, &fd.ftLastWriteTime);
    return fd;
}

CFileNode* AddFile(CVEXMARADoc& doc, const char* name, DWORD size, CFileNode* parent = nullptr,
                   DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    // The path is made up: allocation works from the size in the find data, so no such file has to
    // exist. A null parent means the root folder.
    WIN32_FIND_DATAA fd = Find(name, attributes, size);
    return doc.AddFileNode(&fd, CString("/nowhere/") + name, parent ? parent : &doc.m_RootFolder, nullptr,
                           PRIORITY_NORMAL);
}

CFileNode* AddFolder(CVEXMARADoc& doc, const char* name, CFileNode* parent = nullptr,
                     DWORD attributes = FILE_ATTRIBUTE_DIRECTORY)
{
    WIN32_FIND_DATAA fd = Find(name, attributes);
    return doc.AddFileNode(&fd, CString("/nowhere/") + name, parent ? parent : &doc.m_RootFolder, nullptr,
                           PRIORITY_NORMAL);
}

void Allocate(CVEXMARADoc& doc)
{
    doc.AllocateBlocks();
}

std::string Written(CMemFile& f)
{
    // Built from pointer and length, because the output is full of NUL bytes that would end a C
    // string.
    return std::string(reinterpret_cast<const char*>(f.GetBuffer()), static_cast<size_t>(f.GetLength()));
}

TEST(IsoAllocate, EmptyLayoutWithAndWithoutJoliet)
{
    Layout l("alloc-empty", CDTYPE_DATA, FILENAMES_ISO_LEVEL1);
    l.doc.AllocateBlocks();
    // The root's path table record is 8 bytes, a one-byte name and a pad byte, 10 in all.
    EXPECT_EQ(l.doc.m_nPathTableSize, 10u);
    // Blocks 0 to 15 are the ISO 9660 system area and 16 to 19 hold the four descriptor units, so
    // the tables start at 20. L table 20 and M table 21 put the root at 22.
    EXPECT_EQ(l.doc.m_nPathTableRelBlock, 20u);
    EXPECT_EQ(l.doc.m_RootFolder.m_nRelBlock, 22u);
    // An empty folder still has its self and parent records, 2 x 34 = 68 bytes, and so takes a
    // block.
    EXPECT_EQ(l.doc.m_RootFolder.m_nSizeLow, 68u);
    EXPECT_EQ(l.doc.m_RootFolder.m_nBlockCount, 1u);
    EXPECT_EQ(l.doc.m_nDataTrackBlocks, 23u);
    EXPECT_EQ(l.doc.m_nTotalBlocks, 23u);
    EXPECT_EQ(l.doc.m_nJolietPathTableSize, 0u);
    EXPECT_EQ(l.doc.GetFirstFreeBlock(), 20u);

    l.doc.m_nFileNameOption = FILENAMES_JOLIET;
    l.doc.AllocateBlocks();
    // Joliet adds two tables and a second root extent: L 20, Joliet L 21, M 22, Joliet M 23, root
    // 24, Joliet root 25, which makes 26 blocks.
    EXPECT_EQ(l.doc.m_nJolietPathTableRelBlock, 21u);
    EXPECT_EQ(l.doc.m_nJolietPathTableSize, 10u);
    EXPECT_EQ(l.doc.m_RootFolder.m_nRelBlock, 24u);
    EXPECT_EQ(l.doc.m_RootFolder.m_nJolietRelBlock, 25u);
    EXPECT_EQ(l.doc.m_RootFolder.m_nJolietSize, 68u);
    EXPECT_EQ(l.doc.m_nDataTrackBlocks, 26u);
    EXPECT_EQ(l.doc.m_nAbsEndBlock, 26u);
}

TEST(IsoAllocate, RomeoNamesAreSaidOnceAndLaidOutAsIsoNames)
{
    Layout l("alloc-romeo", CDTYPE_DATA, FILENAMES_DOS83);
    AddFile(l.doc, "A.BIN", 5000);
    l.doc.AllocateBlocks();
    // The block count with 8.3 names is the reference that the second allocation has to reproduce.
    const DWORD isoBlocks = l.doc.m_nDataTrackBlocks;
    EXPECT_TRUE(TakeMessages().empty());

    AnswerMessages(IDOK);
    l.doc.m_nFileNameOption = FILENAMES_ROMEO;
    l.doc.AllocateBlocks();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"ROMEO: not implemented"});
    EXPECT_EQ(l.doc.m_nDataTrackBlocks, isoBlocks);
    EXPECT_EQ(l.doc.m_nJolietPathTableSize, 0u);
    EXPECT_EQ(l.doc.m_RootFolder.m_nJolietBlockCount, 0u);
}

TEST(IsoImageLayout, CopyAndMoveInsideARealImageSayTheyCannot)
{
    Layout l("image-ops", CDTYPE_DATA_IMAGE);
    CFileNode* a = AddFile(l.doc, "A.BIN", 10);
    CFileNode* dest = AddFolder(l.doc, "DEST");
    AnswerMessages(IDOK);
    EXPECT_EQ(l.doc.RFerrowFileInternal(a, dest), nullptr);
    EXPECT_EQ(l.doc.RCDMoveFileInternal(a, dest, nullptr), 0);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"RFerrowFileInternal(): not implemented yet",
                                                        "RCDMoveFileInternal(): not implemented yet"}));
    EXPECT_EQ(a->m_pParent, &l.doc.m_RootFolder);
}

TEST(IsoAllocate, FileBlocksSessionStartAndImageSize)
{
    Layout l("alloc-files", CDTYPE_DATA, FILENAMES_DOS83);
    // The sizes sit around the block limit: 2048 bytes need 1 block, 2049 need 2, 0 need none and
    // 1 needs a whole one.
    CFileNode* a = AddFile(l.doc, "A.BIN", 2048);
    CFileNode* b = AddFile(l.doc, "B.BIN", 2049);
    CFileNode* e = AddFile(l.doc, "E.BIN", 0);
    CFileNode* z = AddFile(l.doc, "Z.BIN", 1);
    // The session start is added to the absolute block numbers; relative ones and the track's
    // block count do not include it.
    l.doc.m_nSessionStartBlock = 30000;
    Allocate(l.doc);
    EXPECT_EQ(a->m_nBlockCount, 1u);
    EXPECT_EQ(b->m_nBlockCount, 2u);
    EXPECT_EQ(e->m_nBlockCount, 0u);
    // An empty file takes no block: the next node starts where it stands.
    EXPECT_EQ(z->m_nRelBlock, e->m_nRelBlock);
    for (CFileNode* p : {&l.doc.m_RootFolder, a, b, e, z})
        EXPECT_EQ(p->m_nAbsBlock, p->m_nRelBlock + 30000);
    EXPECT_EQ(l.doc.m_nPathTableAbsBlock, 30020u);
    EXPECT_EQ(l.doc.m_nAbsEndBlock, l.doc.m_nDataTrackBlocks + 30000);
    // The counter holds the last number given, not the number of nodes: the root is 0, so five
    // nodes end at 4.
    EXPECT_EQ(l.doc.m_nNodeCounter, 4u);

    // The query of a recorder that answers with a failure gives a session at block 0.
    SetFirstWritableAddrHandler([](DWORD* p) -> DWORD {
        *p = 5000;
        // The handler fills in 5000 and still fails, so the test shows that the address is ignored
        // then. The code is nonzero and odd like the success value 1, so a mere test for nonzero
        // would accept it.
        return 0x00020001;
    });
    // While recording, the session start comes from the recorder and replaces the 30000 set above.
    l.doc.m_bRecording = TRUE;
    l.doc.AllocateBlocks();
    EXPECT_EQ(l.doc.m_nSessionStartBlock, 0u);
    EXPECT_EQ(a->m_nAbsBlock, a->m_nRelBlock);
    SetFirstWritableAddrHandler([](DWORD* p) -> DWORD {
        *p = 5000;
        return 1;
    });
    l.doc.AllocateBlocks();
    EXPECT_EQ(l.doc.m_nSessionStartBlock, 5000u);
    // The handler is shared state and is taken out again so that later allocations do not meet it.
    SetFirstWritableAddrHandler(nullptr);
    l.doc.m_bRecording = FALSE;

    // The size is worked out from this field and the sector mode, so no allocation is needed: 1000
    // blocks make 1000 x 2056 bytes in XA and 1000 x 2048 in Mode 1.
    l.doc.m_nDataTrackBlocks = 1000;
    l.doc.m_nSectorMode = SECTORS_XA;
    EXPECT_EQ(l.doc.GetImageSize(), 2056000u);
    l.doc.m_nSectorMode = SECTORS_MODE1;
    EXPECT_EQ(l.doc.GetImageSize(), 2048000u);
    // Above 4 GiB the 64-bit size does not wrap.
    l.doc.m_nDataTrackBlocks = 3000000;
    // 3000000 x 2048 is 6144000000; cut to 32 bits it would come out as 1849032704.
    EXPECT_EQ(GetImageSize64(&l.doc), 3000000ull * 2048);
}

TEST(IsoAllocate, ReassignFromAPosition)
{
    Layout l("alloc-reassign", CDTYPE_DATA, FILENAMES_DOS83);
    CFileNode* a = AddFile(l.doc, "A.BIN", 4096);
    CFileNode* b = AddFile(l.doc, "B.BIN", 2048);
    Allocate(l.doc);
    DWORD first = l.doc.m_RootFolder.m_nRelBlock;
    // Wrong values are planted in both files, so that the expected ones below can only come from
    // the reassignment.
    a->m_nRelBlock = b->m_nRelBlock = 999;
    a->m_nNodeNumber = b->m_nNodeNumber = 77;
    l.doc.ReassignBlocksFrom(0, 3);
    EXPECT_EQ(l.doc.m_RootFolder.m_nNodeNumber, 0u);
    EXPECT_EQ(l.doc.m_RootFolder.m_nRelBlock, first);
    EXPECT_EQ(a->m_nNodeNumber, 1u);
    // The root takes one block, so A starts at first + 1; its 4096 bytes take two, so B starts at
    // first + 3.
    EXPECT_EQ(a->m_nRelBlock, first + 1);
    EXPECT_EQ(b->m_nRelBlock, first + 3);
    EXPECT_EQ(l.doc.m_nNodeCounter, 2u);
    b->m_nBlockCount = 5;
    // Position 2 is B, after the root at 0 and A at 1. B keeps its start at first + 3, and its
    // enlarged count of 5 moves the end of the track.
    l.doc.ReassignBlocksFrom(2, 4);
    EXPECT_EQ(l.doc.m_nDataTrackBlocks, first + 3 + 5);
}

TEST(IsoAllocate, MinimumSizes)
{
    Layout l("alloc-min", CDTYPE_DATA, FILENAMES_DOS83);
    AnswerMessages(IDOK);
    // One block below the limit; 140 is the result for any volume or track that is too small in
    // this test.
    l.doc.m_nDataTrackBlocks = 299;
    EXPECT_EQ(l.doc.CheckMinimumSizes(), 140);
    auto shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The data volume size of this CD image is too small.\nThe minimum volume size is 300 blocks.");

    // The volume as a whole is now large enough, so the check gets as far as the separate tracks,
    // where the second is one block short.
    l.doc.m_nDataTrackBlocks = 600;
    l.doc.m_nDataTrackCount = 2;
    l.doc.m_TrackBlockCounts.Add(300);
    l.doc.m_TrackBlockCounts.Add(299);
    EXPECT_EQ(l.doc.CheckMinimumSizes(), 140);
    shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The data track 2 (299 blocks) is too small. The minimum track size is 300 blocks.\nYou "
                        "should make more free disk space in TEMP directory, and try again.");
    // The array index is 0-based while the message counts tracks from 1, so index 1 is the track
    // reported as 2.
    l.doc.m_TrackBlockCounts.SetAt(1, 300);
    EXPECT_EQ(l.doc.CheckMinimumSizes(), 0);

    Layout audio("alloc-min-audio", CDTYPE_AUDIO);
    // An audio layout has no data volume, so 0 data blocks must not bring up the volume message;
    // just the track length counts.
    audio.doc.m_nDataTrackBlocks = 0;
    CTrackNode* t = new CTrackNode;
    t->m_wTrackNumber = 1;
    t->m_dwLength = 299;
    audio.doc.m_TrackList.AddTail(t);
    EXPECT_EQ(audio.doc.CheckMinimumSizes(), 140);
    shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The audio track 1 (299 blocks) is too small. The minimum track size is 300 blocks.");
    t->m_dwLength = 300;
    EXPECT_EQ(audio.doc.CheckMinimumSizes(), 0);
}

TEST(IsoDescriptors, PrimaryAndJolietFields)
{
    Layout l("desc", CDTYPE_DATA, FILENAMES_JOLIET, SECTORS_XA);
    AddFolder(l.doc, "Docs");
    Allocate(l.doc);
    l.doc.BuildPrimaryDescriptor();
    l.doc.BuildJolietDescriptor();
    // These point into the document's own buffers, so they also show the result of the second
    // build further down without being fetched again.
    const BYTE* p = l.doc.m_PrimaryDescriptor;
    const BYTE* j = l.doc.m_JolietDescriptor;
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(j[0], 2);
    EXPECT_EQ(p[881], 1);
    EXPECT_EQ(j[881], 1);
    // ISO 9660 stores such numbers in both byte orders; the little-endian half comes first and is
    // the one read here.
    EXPECT_EQ(GetLE32(p + 80), l.doc.m_nDataTrackBlocks);
    EXPECT_EQ(GetLE32(p + 132), l.doc.m_nPathTableSize);
    EXPECT_EQ(GetLE32(p + 140), 20u);
    // M tables follow both L tables.
    EXPECT_EQ(GetBE32(p + 148), 20u + 1 + 1);
    // With one block per table the order is L 20, Joliet L 21, M 22, Joliet M 23. L locations are
    // stored little-endian, M locations big-endian.
    EXPECT_EQ(GetLE32(j + 140), 21u);
    EXPECT_EQ(GetBE32(j + 148), 21u + 1 + 1);
    for (int i = 88; i < 120; ++i)
        EXPECT_EQ(p[i], 0);
    // The escape sequence "%/@" marks the names of this descriptor as UCS-2 level 1. The same
    // field has to be zero in the primary descriptor, as the loop above checks.
    EXPECT_EQ(std::vector<BYTE>(j + 88, j + 91), (std::vector<BYTE>{0x25, 0x2F, 0x40}));
    // The signature that tells a reader the disc has CD-ROM XA sectors.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1024), 8), "CD-XA001");
    // Root records point at the root's two extents.
    EXPECT_EQ(p[156], 34);
    EXPECT_EQ(GetLE32(p + 158), l.doc.m_RootFolder.m_nAbsBlock);
    EXPECT_EQ(GetLE32(j + 158), l.doc.m_RootFolder.m_nJolietAbsBlock);
    // Byte 25 of a directory record holds its flags; 0x02 marks a folder. The root record begins
    // at offset 156.
    EXPECT_EQ(p[156 + 25], 0x02);
    // A new layout's template fields.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 446)), "QUARLEN SOFTWORKERS");
    // Sixteen '0' digits are the form of an unset date, here the expiration date.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 847), 16), std::string(16, '0'));
    // Creation, modification and effective dates, at 813, 830 and 864, are equal. Each field has
    // 17 bytes: 16 digits and a time zone byte.
    EXPECT_EQ(0, std::memcmp(p + 813, p + 830, 17));
    EXPECT_EQ(0, std::memcmp(p + 813, p + 864, 17));

    // Going back to Mode 1 and 8.3 names must undo what the first build left in the same buffer:
    // the XA signature goes, and without a Joliet L table the M table moves from 22 to 21.
    l.doc.m_nSectorMode = SECTORS_MODE1;
    l.doc.m_nFileNameOption = FILENAMES_DOS83;
    Allocate(l.doc);
    l.doc.BuildPrimaryDescriptor();
    for (int i = 1024; i < 1032; ++i)
        EXPECT_EQ(p[i], 0);
    EXPECT_EQ(GetBE32(p + 148), 20u + 1);
}

TEST(IsoDescriptors, VolumeLabel)
{
    Layout l("label");
    CString label("unchanged");
    // 32 characters fill the whole field, so the reader cannot rely on a terminator or a blank
    // after the label.
    l.SetVolume("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    l.doc.GetVolumeLabel(label);
    EXPECT_EQ(std::string(label), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    l.SetVolume("DATA");
    l.doc.GetVolumeLabel(label);
    EXPECT_EQ(std::string(label), "DATA");

    // An audio layout empties the caller's string, while a layout of no kind leaves it as it was;
    // a caller must set it beforehand in that case.
    Layout audio("label-audio", CDTYPE_AUDIO);
    label = "x";
    audio.doc.GetVolumeLabel(label);
    EXPECT_EQ(std::string(label), "");
    audio.doc.m_nCDType = CDTYPE_NONE;
    label = "kept";
    audio.doc.GetVolumeLabel(label);
    EXPECT_EQ(std::string(label), "kept");
}

TEST(IsoDescriptors, OutputUnits)
{
    struct Case {
        BYTE names, sectors, method;
        size_t unit;
    } cases[] = {
        {FILENAMES_ISO_LEVEL1, SECTORS_MODE1, 0, 2048},
        {FILENAMES_JOLIET, SECTORS_XA, 0, 2056},
        {FILENAMES_JOLIET, SECTORS_XA, 3, 2352},
    };
    for (const Case& c : cases) {
        Layout l("desc-out", CDTYPE_DATA, c.names, c.sectors);
        l.SetVolume("DATA");
        l.doc.m_nWriteMethod = c.method;
        Allocate(l.doc);
        CMemFile out;
        EXPECT_EQ(l.doc.WriteVolumeDescriptors(&out), 0);
        std::string s = Written(out);
        // Four units are written whatever the options are, which matches the four blocks kept free
        // between 16 and 19.
        ASSERT_EQ(s.size(), 4 * c.unit);
        // Where the user data starts in a unit: at once in 2048 bytes, after the 8-byte subheader
        // in 2056, and after 12 sync, 4 header and 8 subheader bytes in 2352.
        size_t data = c.unit == 2048 ? 0 : (c.unit == 2056 ? 8 : 24);
        auto unit = [&](int i) { return s.substr(i * c.unit + data, 2048); };
        EXPECT_EQ(unit(0), unit(1));
        EXPECT_EQ(unit(0).substr(40, 32), "DATA" + std::string(28, ' '));
        if (c.names == FILENAMES_JOLIET) {
            EXPECT_EQ(static_cast<BYTE>(unit(2)[0]), 2);
            std::string jv = unit(2).substr(40, 32);
            // Joliet text is big-endian UCS-2, so the 32-byte field holds 16 characters: 4 of the
            // label and 12 blanks. The explicit length is needed because the literal starts with a
            // NUL.
            std::string want("\0D\0A\0T\0A", 8);
            for (int i = 0; i < 12; ++i)
                want += std::string("\0 ", 2);
            EXPECT_EQ(jv, want);
        } else {
            // Without Joliet the third unit repeats the primary descriptor, so the terminator
            // stays in the fourth place.
            EXPECT_EQ(unit(2), unit(0));
        }
        std::string term = unit(3);
        // The literal is split after \xFF because the C and D that follow are hex digits and would
        // be read as part of the escape.
        EXPECT_EQ(term.substr(0, 7), std::string("\xFF" "CD001\x01", 7));
        EXPECT_EQ(term.find_first_not_of('\0', 7), std::string::npos);
        if (c.unit != 2048) {
            size_t sub = c.unit == 2056 ? 0 : 16;
            for (int i = 0; i < 4; ++i) {
                // In the XA submode 0x08 means data, 0x01 end of record and 0x80 end of file. So
                // each descriptor ends a record, and the terminator also ends the file.
                BYTE want = i == 3 ? 0x89 : 0x09;
                EXPECT_EQ(std::vector<BYTE>(s.begin() + i * c.unit + sub, s.begin() + i * c.unit + sub + 8),
                          (std::vector<BYTE>{0, 0, want, 0, 0, 0, want, 0}));
            }
        }
        if (c.unit == 2352) {
            // Sync and header, the first 16 bytes, and the 280 bytes after the user data at 24 +
            // 2048 = 2072 are left zero in this output.
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(s.substr(i * 2352, 16), std::string(16, '\0'));
                EXPECT_EQ(s.substr(i * 2352 + 2072, 280), std::string(280, '\0'));
            }
        }
    }
}

TEST(IsoRecords, NamesFlagsAndLengths)
{
    Layout l("records", CDTYPE_DATA, FILENAMES_JOLIET);
    CFileNode* f = AddFile(l.doc, "Readme.txt", 3000);
    CFileNode* h = AddFile(l.doc, "HIDDEN.TXT", 1, nullptr, FILE_ATTRIBUTE_HIDDEN);
    CFileNode* d = AddFolder(l.doc, "SUB", nullptr, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    Allocate(l.doc);
    BYTE r[256];
    l.doc.BuildDirRecord(r, f, 2);
    // A record is 33 fixed bytes and the name, made even: 33 + 12 = 45, so 46.
    EXPECT_EQ(r[0], 46);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 33), r[32]), "README.TXT;1");
    EXPECT_EQ(GetLE32(r + 10), 3000u);
    EXPECT_EQ(GetLE32(r + 2), f->m_nAbsBlock);
    EXPECT_EQ(r[25], 0);
    l.doc.BuildJolietDirRecord(r, f, 2);
    // Twelve characters take 24 bytes in UCS-2: 33 + 24 = 57, rounded up to 58.
    EXPECT_EQ(r[0], 58);
    // An octal escape takes at most three digits, so \0001 is a NUL followed by the character 1.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 33), r[32]), std::string("\0R\0e\0a\0d\0m\0e\0.\0t\0x\0t\0;\0001", 24));
    l.doc.BuildDirRecord(r, h, 2);
    EXPECT_EQ(r[25], 0x01);
    l.doc.BuildDirRecord(r, d, 2);
    // Flags add up: 0x01 for hidden and 0x02 for a folder.
    EXPECT_EQ(r[25], 0x03);
    EXPECT_EQ(GetLE32(r + 10), 68u);
    l.doc.BuildJolietDirRecord(r, d, 2);
    EXPECT_EQ(GetLE32(r + 2), d->m_nJolietAbsBlock);

    // Self and parent records of the root point at the root.
    l.doc.BuildDirRecord(r, &l.doc.m_RootFolder, 1);
    // The last argument picks the kind of record: 2 gave the node's own name above, 1 gives the
    // parent record, whose name is the single byte 1. So 33 + 1 = 34.
    EXPECT_EQ(r[0], 34);
    EXPECT_EQ(r[33], 1);
    EXPECT_EQ(GetLE32(r + 2), l.doc.m_RootFolder.m_nAbsBlock);
    // The volume sequence number comes from the descriptor.
    EXPECT_EQ(GetLE16(r + 28), 1);
    // The number is stored twice, little-endian at 28 and big-endian at 30.
    EXPECT_EQ(GetBE16(r + 30), 1);

    // Recording blocks while a run uses them, but never for imported nodes.
    l.doc.m_bUseRecordingBlocks = TRUE;
    f->m_nRecBlock = 123456;
    l.doc.BuildDirRecord(r, f, 2);
    EXPECT_EQ(GetLE32(r + 2), 123456u);
    // The recording block is still set, so going back to the absolute block is due to the import
    // mark alone.
    f->m_bImported = 1;
    l.doc.BuildDirRecord(r, f, 2);
    EXPECT_EQ(GetLE32(r + 2), f->m_nAbsBlock);
}

TEST(IsoRecords, Dates)
{
    Layout l("dates", CDTYPE_DATA, FILENAMES_DOS83);
    CFileNode* f = AddFile(l.doc, "A.TXT", 1);
    Allocate(l.doc);
    BYTE r[256];
    // The file's own time, in local time with full seconds.
    FILETIME local;
    SYSTEMTIME st{};
    // The expected fields go through the same conversion to local time, so the test holds in any
    // time zone; just the seconds are given as a literal.
    FileTimeToLocalFileTime(&f->m_ftLastWrite, &local);
    FileTimeToSystemTime(&local, &st);
    l.doc.BuildDirRecord(r, f, 2);
    EXPECT_EQ(std::vector<BYTE>(r + 18, r + 25),
              (std::vector<BYTE>{static_cast<BYTE>(st.wYear - 1900), static_cast<BYTE>(st.wMonth),
                                 static_cast<BYTE>(st.wDay), static_cast<BYTE>(st.wHour),
                                 static_cast<BYTE>(st.wMinute), 7, 0}));
    // A specific date goes through the MS-DOS form: seconds in pairs.
    SYSTEMTIME chosen{2001, 2, 0, 3, 4, 5, 9, 0};
    // The weekday is left at 0, as the conversion to a file time ignores it.
    SystemTimeToFileTime(&chosen, &l.doc.m_ftSpecificDate);
    l.doc.m_nDateOption = DATES_SPECIFIC;
    l.doc.BuildDirRecord(r, f, 2);
    // The year is counted from 1900, so 2001 gives 101, and second 9 becomes 8. Hour 4 stays 4:
    // the chosen date is not shifted to local time.
    EXPECT_EQ(std::vector<BYTE>(r + 18, r + 25), (std::vector<BYTE>{101, 2, 3, 4, 5, 8, 0}));
}

TEST(IsoExtents, SectorPackingAndXaSubheaders)
{
    Layout l("extents", CDTYPE_DATA, FILENAMES_DOS83);
    CFileNode* d = AddFolder(l.doc, "MANY");
    char name[16];
    for (int i = 0; i < 60; ++i) {
        std::snprintf(name, sizeof name, "F%05d.TXT", i);  // 10 characters: 46-byte records
        AddFile(l.doc, name, 1, d);
    }
    Allocate(l.doc);
    // A record may not cross a sector end. 43 records end at 68 + 43 x 46 = 2046, and the other 17
    // go to the next sector. The folder's size includes the 2 skipped bytes: 2048 + 782 = 2830.
    EXPECT_EQ(d->m_nSizeLow, 2048u + 17 * 46);
    EXPECT_EQ(d->m_nBlockCount, 2u);
    std::vector<BYTE> buffer(2048);
    CMemFile out;
    l.doc.WriteDirectories(buffer.data(), 2048, d, &out);
    std::string s = Written(out);
    ASSERT_EQ(s.size(), 4096u);
    // The first sector holds self, parent and 43 records; the 44th starts the second sector.
    EXPECT_EQ(std::string(s, 68 + 42 * 46 + 33, 12), "F00042.TXT;1");
    // The 2 bytes left over must be zero, since a record length of 0 tells a reader to go on with
    // the next sector.
    EXPECT_EQ(s.substr(68 + 43 * 46, 2), std::string(2, '\0'));
    EXPECT_EQ(std::string(s, 2048 + 33, 12), "F00043.TXT;1");
    // Parent record of a folder points at its parent.
    EXPECT_EQ(GetLE32(reinterpret_cast<const BYTE*>(s.data()) + 34 + 2), l.doc.m_RootFolder.m_nAbsBlock);

    // The sector mode changes the unit written, not the number of blocks, so the allocation made
    // above still holds.
    l.doc.m_nSectorMode = SECTORS_XA;
    CMemFile xa;
    l.doc.WriteDirectories(buffer.data(), 2048, d, &xa);
    s = Written(xa);
    ASSERT_EQ(s.size(), 2u * 2056);
    // Sectors before the last are marked as plain data, 0x08; the last one carries 0x89 to end
    // both record and file. The 4-byte subheader is stored twice.
    EXPECT_EQ(s.substr(0, 8), std::string("\0\0\x08\0\0\0\x08\0", 8));
    EXPECT_EQ(s.substr(2056, 8), std::string("\0\0\x89\0\0\0\x89\0", 8));
    CMemFile one;
    CFileNode* empty = AddFolder(l.doc, "EMPTY");
    Allocate(l.doc);
    // With a single sector the first is also the last, so it gets the end marks at once.
    l.doc.WriteDirectories(buffer.data(), 2048, empty, &one);
    s = Written(one);
    ASSERT_EQ(s.size(), 2056u);
    EXPECT_EQ(s.substr(0, 8), std::string("\0\0\x89\0\0\0\x89\0", 8));
}

TEST(IsoExtents, RecordEndingOnTheSectorEnd)
{
    // Self and parent (68) and 45 records of 44 bytes fill the sector exactly; the next record
    // starts the second sector and nothing is skipped.
    Layout l("extents-exact", CDTYPE_DATA, FILENAMES_DOS83);
    CFileNode* d = AddFolder(l.doc, "D");
    for (int i = 0; i < 45; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "N%04d.TXT", i);  // 9 + ";1": 33 + 11 = 44
        AddFile(l.doc, n, 1, d);
    }
    AddFile(l.doc, "ZZ", 1, d);
    Allocate(l.doc);
    // 68 + 45 x 44 = 2048 leaves no gap. "ZZ;1" needs 33 + 4 = 37, padded to 38, and is all that
    // the second sector holds.
    EXPECT_EQ(d->m_nSizeLow, 2048u + 38);
    std::vector<BYTE> buffer(2048);
    CMemFile out;
    l.doc.WriteDirectories(buffer.data(), 2048, d, &out);
    std::string s = Written(out);
    ASSERT_EQ(s.size(), 4096u);
    // The last record of the first sector starts 44 bytes before its end, and its name 33 bytes
    // further on.
    EXPECT_EQ(std::string(s, 2048 - 44 + 33, 11), "N0044.TXT;1");
    EXPECT_EQ(static_cast<BYTE>(s[2048]), 38);
    EXPECT_EQ(std::string(s, 2048 + 33, 4), "ZZ;1");
}

TEST(IsoPathTables, RootOnlyAndFolders)
{
    Layout l("pt", CDTYPE_DATA, FILENAMES_JOLIET);
    Allocate(l.doc);
    std::vector<BYTE> buffer(2048);
    CMemFile out;
    EXPECT_EQ(l.doc.WritePathTable(buffer.data(), 2048, 1, &out, l.temp.string().c_str()), 0);
    std::string s = Written(out);
    ASSERT_EQ(s.size(), 2048u);
    // One byte is enough because the root of this small layout lies below block 256; the other
    // three bytes of the number are expected as zero.
    BYTE root = static_cast<BYTE>(l.doc.m_RootFolder.m_nAbsBlock);
    // The root record: name length 1, no extended attributes, the block in little-endian, parent
    // number 1, which is the root itself, then the one-byte name 0 and a pad byte.
    EXPECT_EQ(s.substr(0, 10), std::string("\x01\0", 2) + std::string(1, static_cast<char>(root)) +
                                   std::string("\0\0\0\x01\0\0\0", 7));
    EXPECT_EQ(s.find_first_not_of('\0', 10), std::string::npos);
    // A missing buffer is answered with 100 and not with a crash.
    EXPECT_EQ(l.doc.WritePathTable(nullptr, 2048, 1, &out, ""), 100);

    CFileNode* a = AddFolder(l.doc, "Alpha");
    CFileNode* b = AddFolder(l.doc, "Beta", a);
    Allocate(l.doc);
    // Each record has 8 bytes before its name, and odd names are padded: ALPHA takes 8 + 6 and
    // BETA 8 + 4, so the table has 36 bytes.
    EXPECT_EQ(l.doc.GetPathTableSize(), 10u + 8 + 6 + 8 + 4);
    // UCS-2 names are always even and need no pad: 10 for the root, 18 for Alpha and 16 for Beta
    // make 44.
    EXPECT_EQ(l.doc.GetJolietPathTableSize(), 10u + 8 + 10 + 8 + 8);
    CMemFile m;
    // The third argument selects the byte order: 2 writes the M table, 1 the L table.
    l.doc.WritePathTable(buffer.data(), 2048, 2, &m, l.temp.string().c_str());
    s = Written(m);
    const BYTE* p = reinterpret_cast<const BYTE*>(s.data());
    // M table: big-endian, folders numbered in depth order; BETA's parent is ALPHA (2).
    EXPECT_EQ(GetBE32(p + 10 + 2), a->m_nAbsBlock);
    EXPECT_EQ(GetBE16(p + 10 + 6), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 10 + 8), 5), "ALPHA");
    // BETA's record starts at 24, after 10 bytes for the root and 14 for ALPHA.
    EXPECT_EQ(GetBE32(p + 24 + 2), b->m_nAbsBlock);
    EXPECT_EQ(GetBE16(p + 24 + 6), 2);
    EXPECT_EQ(a->m_wDirNumber, 2);
    CMemFile j;
    l.doc.WriteJolietPathTable(buffer.data(), 2048, 1, &j, l.temp.string().c_str());
    s = Written(j);
    // The string was assigned anew, so the old pointer into it may no longer be used.
    p = reinterpret_cast<const BYTE*>(s.data());
    EXPECT_EQ(GetLE32(p + 10 + 2), a->m_nJolietAbsBlock);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 10 + 8), 10), std::string("\0A\0l\0p\0h\0a", 10));
}

TEST(IsoPathTables, XaTablesGoThroughAPrivateTemporaryFile)
{
    Layout l("pt-xa", CDTYPE_DATA, FILENAMES_JOLIET, SECTORS_XA);
    Allocate(l.doc);
    // A file planted under the old fixed name, pointing elsewhere, is neither used nor touched.
    fs::path victim = l.temp / "victim";
    WriteFile(victim, 100, 1);
    fs::create_symlink(victim, l.temp / "VXMRA~PT.TMP");
    std::vector<BYTE> buffer(2048);
    CMemFile out;
    std::string dir = l.temp.string() + "/";
    EXPECT_EQ(l.doc.WritePathTable(buffer.data(), 2048, 1, &out, dir.c_str()), 0);
    std::string s = Written(out);
    ASSERT_EQ(s.size(), 2056u);
    EXPECT_EQ(s.substr(0, 8), std::string("\0\0\x89\0\0\0\x89\0", 8));
    EXPECT_EQ(static_cast<BYTE>(s[8]), 1);
    EXPECT_EQ(fs::file_size(victim), 100u);
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(l.temp))
        left.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    // The list also shows that no temporary file stays behind.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"VXMRA~PT.TMP", "victim"}));
    // A folder where no file can be made.
    EXPECT_EQ(l.doc.WritePathTable(buffer.data(), 2048, 1, &out, "/nonexistent-folder/"), 105);

    // A table of several blocks: every block but the last is plain data.
    for (int i = 0; i < 300; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "DIR%05d", i);
        AddFolder(l.doc, n);
    }
    Allocate(l.doc);
    // Each folder takes 8 + 8 bytes, so the table has 10 + 300 x 16 = 4810 bytes, more than two
    // blocks of 2048.
    ASSERT_EQ(BlocksFor(l.doc.m_nPathTableSize), 3u);
    CMemFile big;
    EXPECT_EQ(l.doc.WritePathTable(buffer.data(), 2048, 1, &big, dir.c_str()), 0);
    s = Written(big);
    ASSERT_EQ(s.size(), 3u * 2056);
    EXPECT_EQ(static_cast<BYTE>(s[2]), 0x08);
    EXPECT_EQ(static_cast<BYTE>(s[2056 + 2]), 0x08);
    EXPECT_EQ(static_cast<BYTE>(s[2 * 2056 + 2]), 0x89);
    // The records run on across the block ends, as ISO 9660 path tables do.
    EXPECT_EQ(std::string(s, 8 + 10 + 8, 8), "DIR00000");

    l.doc.m_nWriteMethod = 3;
    CMemFile raw;
    l.doc.WritePathTable(buffer.data(), 2048, 2, &raw, dir.c_str());
    s = Written(raw);
    // Write method 3 turns the same three blocks into raw sectors, with the subheader at 16 and
    // the table data at 24.
    ASSERT_EQ(s.size(), 3u * 2352);
    EXPECT_EQ(s.substr(0, 16), std::string(16, '\0'));
    EXPECT_EQ(s.substr(16, 8), std::string("\0\0\x08\0\0\0\x08\0", 8));
    EXPECT_EQ(s.substr(2 * 2352 + 16, 8), std::string("\0\0\x89\0\0\0\x89\0", 8));
    EXPECT_EQ(s.substr(2 * 2352 + 2072, 280), std::string(280, '\0'));
    EXPECT_EQ(static_cast<BYTE>(s[24]), 1);
}

TEST(IsoValidate, VolumeCreationDate)
{
    Layout l("validate-date", CDTYPE_DATA);
    std::memcpy(l.doc.m_PrimaryDescriptor + 813, "1996031512300700", 16);
    EXPECT_EQ(l.doc.ValidateImage(nullptr, FALSE, FALSE), 0);
    SYSTEMTIME st{};
    FileTimeToSystemTime(&l.doc.m_ftVolumeCreation, &st);
    EXPECT_EQ(st.wYear, 1996);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 15);
    EXPECT_EQ(st.wHour, 12);
    EXPECT_EQ(st.wMinute, 30);
    // The text has second 07, but the result is 6: the time comes back in steps of two seconds.
    EXPECT_EQ(st.wSecond, 6);

    // An unset date gives the current time, not a date of 1980 or garbage.
    std::memset(l.doc.m_PrimaryDescriptor + 813, 0, 17);
    l.doc.ValidateImage(nullptr, FALSE, FALSE);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FileTimeToSystemTime(&l.doc.m_ftVolumeCreation, &st);
    // The clock runs on between the validation and this reading, so just the year is compared.
    EXPECT_EQ(st.wYear, now.wYear);
}

TEST(IsoValidate, DataLayoutRebuildsListsAndBlocks)
{
    fs::path src = Scratch("validate-src");
    WriteFile(src / "b.bin", 5000, 1);
    WriteFile(src / "a.bin", 100, 2);
    Layout l("validate-data", CDTYPE_DATA, FILENAMES_JOLIET);
    AddTree(l.doc, src, &l.doc.m_RootFolder);
    // The files grew after they were added.
    WriteFile(src / "a.bin", 4097, 2);
    // Clearing the mark makes the next validation read the sources again, which is how the new
    // size of a.bin is found.
    l.doc.m_bValidated = FALSE;
    EXPECT_EQ(l.doc.ValidateImage(nullptr, TRUE, FALSE), 0);
    EXPECT_TRUE(l.doc.m_bValidated);
    std::vector<DWORD> numbers;
    POSITION pos = l.doc.m_PositionList.GetHeadPosition();
    while (pos)
        numbers.push_back(l.doc.m_PositionList.GetNextNode(pos)->m_nNodeNumber);
    // The position list starts with the root, and the numbers follow its order without gaps.
    EXPECT_EQ(numbers, (std::vector<DWORD>{0, 1, 2}));
    CFileNode* a = l.doc.m_RootFolder.m_Children.FindByName("a.bin");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_nSizeLow, 4097u);
    // 4097 bytes are one more than two blocks hold, so a third is needed.
    EXPECT_EQ(a->m_nBlockCount, 3u);
    EXPECT_TRUE(TakeMessages().empty());

    // A second validation of an unchanged layout does not walk the sources again.
    l.doc.SetModifiedFlag(FALSE);
    // If the sources were read again, the missing file would bring up a message and the validation
    // would fail.
    fs::remove(src / "b.bin");
    EXPECT_EQ(l.doc.ValidateImage(nullptr, TRUE, FALSE), 0);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST(IsoValidate, MessagesByKind)
{
    AnswerMessages(IDCANCEL);
    {
        // Kind 1: a missing source, the user stops.
        Layout l("validate-k1", CDTYPE_DATA);
        WIN32_FIND_DATAA fd = Find("gone.txt", FILE_ATTRIBUTE_NORMAL, 10);
        l.doc.AddFileNode(&fd, "/nonexistent/gone.txt", &l.doc.m_RootFolder, nullptr, PRIORITY_NORMAL);
        // Cancelling the message about a missing file ends the validation with 110 and leaves the
        // layout unvalidated.
        EXPECT_EQ(l.doc.ValidateImage(nullptr, TRUE, FALSE), 110);
        auto shown = TakeMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("/nonexistent/gone.txt"), std::string::npos);
        EXPECT_FALSE(l.doc.m_bValidated);
    }
    {
        // Kind 2: no image, a missing image, then a real one counted afresh each time.
        Layout l("validate-k2", CDTYPE_DATA_IMAGE);
        EXPECT_EQ(l.doc.ValidateImage(nullptr, TRUE, FALSE), 110);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"No real CD image file is selected."});
        l.doc.m_strImageFilePath = (l.temp / "none.iso").string().c_str();
        EXPECT_EQ(l.doc.ValidateImage(nullptr, TRUE, FALSE), 110);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Cannot find the file \"" +
                                                           (l.temp / "none.iso").string() + "\"."});
        fs::path iso = l.temp / "real.iso";
        isotest::Run("genisoimage -quiet -V REAL -o " + Quote(iso.string()) + " " + Quote(l.temp.string()));
        l.doc.m_strImageFilePath = iso.string().c_str();
        EXPECT_EQ(l.doc.ValidateImage(nullptr, TRUE, FALSE), 0);
        // The block count of a real image comes from its file size, not from a list of nodes.
        EXPECT_EQ(l.doc.m_nDataTrackBlocks, fs::file_size(iso) / 2048);
        // Validating again must replace the track counts and not add to them; otherwise the array
        // would have two entries here.
        l.doc.m_bValidated = FALSE;
        EXPECT_EQ(l.doc.ValidateImage(nullptr, TRUE, FALSE), 0);
        EXPECT_EQ(l.doc.m_TrackBlockCounts.GetSize(), 1);
        EXPECT_EQ(l.doc.m_TrackBlockCounts[0], l.doc.m_nDataTrackBlocks);
        EXPECT_EQ(l.doc.m_nDataTrackCount, 1);
        EXPECT_TRUE(TakeMessages().empty());
    }
    {
        // Kind 3: only the tracks are checked.
        Layout l("validate-k3", CDTYPE_AUDIO);
        CTrackNode* t = new CTrackNode;
        t->m_nKind = TRACK_KIND_WAVE;
        t->m_strFilePath = "/nonexistent/track.wav";
        t->m_strName = "track.wav";
        l.doc.m_TrackList.AddTail(t);
        EXPECT_EQ(l.doc.ValidateImage(nullptr, TRUE, FALSE), 110);
        auto shown = TakeMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("/nonexistent/track.wav"), std::string::npos);
    }
    {
        // Romeo names are refused before anything is written.
        Layout l("validate-romeo", CDTYPE_DATA, FILENAMES_ROMEO);
        EXPECT_EQ(l.doc.ValidateImage(nullptr, TRUE, FALSE), 110);
        auto shown = TakeMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("Romeo"), std::string::npos);
    }
    // The answer to messages is shared by the tests, so the usual OK is put back.
    AnswerMessages(IDOK);
}

TEST(IsoValidate, NamesThatOverrunARecordAreRefused)
{
    fs::path src = Scratch("validate-long");
    std::string longName(109, 'n');  // 109 UCS-2 characters and ";1" do not fit 255 bytes
    WriteFile(src / longName, 10, 3);
    WriteFile(src / std::string(108, 'm'), 10, 4);
    // Added while the layout recorded 8.3 names only, then switched to Joliet names.
    Layout l("validate-long", CDTYPE_DATA, FILENAMES_DOS83);
    // With 8.3 names the long name is accepted when it is added, so it is left to the validation
    // to find it after the switch.
    AddTree(l.doc, src, &l.doc.m_RootFolder);
    l.doc.m_nFileNameOption = FILENAMES_JOLIET;
    AnswerMessages(IDOK);
    EXPECT_EQ(l.doc.ValidateImage(nullptr, TRUE, FALSE), 110);
    auto shown = TakeMessages();
    // A single message: the name of 108 characters passes, and the one of 109 is reported together
    // with the limit.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(longName), std::string::npos);
    EXPECT_NE(shown[0].find("108"), std::string::npos);
    EXPECT_FALSE(l.doc.m_bValidated);

    // The record length is one byte. 108 characters and ";1" take 33 + 220 = 253 bytes, padded to
    // 254, while 109 take 33 + 222 = 255, which the pad byte raises to 256.
    EXPECT_TRUE(LongNameFitsJolietRecord(std::string(108, 'x').c_str(), FALSE));
    EXPECT_FALSE(LongNameFitsJolietRecord(std::string(109, 'x').c_str(), FALSE));
    // Folders carry no ";1", so they may have two characters more: 33 + 2 x 110 = 253 fits, 33 + 2
    // x 111 = 255 becomes 256 and does not.
    EXPECT_TRUE(LongNameFitsJolietRecord(std::string(110, 'x').c_str(), TRUE));
    EXPECT_FALSE(LongNameFitsJolietRecord(std::string(111, 'x').c_str(), TRUE));
    // Characters, not bytes: 108 two-byte characters still fit.
    std::string accents;
    // The text is 216 bytes long in UTF-8, so a limit applied to bytes would refuse it.
    for (int i = 0; i < 108; ++i)
        accents += "\xC3\xA9";
    EXPECT_TRUE(LongNameFitsJolietRecord(accents.c_str(), FALSE));
}

} // namespace
