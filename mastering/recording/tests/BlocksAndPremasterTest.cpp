// The layout in recording blocks and the pre-mastering into temporary files: which node goes
// into which file and track, where each is recorded, and what the files hold beside the real
// image of the same layout.
#include "WritingTestUtil.h"

using namespace wtest;

namespace {

class Planning : public WritingTest {
protected:
    void SetUp() override
    {
        WritingTest::SetUp();
        doc.NewImage(CDTYPE_DATA);
        doc.m_nFileNameOption = FILENAMES_JOLIET;
        doc.m_nSectorMode = SECTORS_MODE1;
        SetVolume(doc, "PLAN");
        TempDrive::freeBytes = 1ull << 40;
        TempDrive::cluster = 4096;
        SetTempSpaceQuery(TempDrive::Query);
    }

    CFileNode* File(const std::string& name, size_t bytes, BYTE priority = PRIORITY_NORMAL, CFileNode* parent = nullptr)
    {
        WriteData(src / name, bytes, static_cast<uint32_t>(bytes + name.size()));
        return AddFromDisk(doc, src / name, parent, priority);
    }
    CFileNode* Folder(const std::string& name, BYTE priority = PRIORITY_NORMAL)
    {
        fs::create_directories(src / name);
        return AddFromDisk(doc, src / name, nullptr, priority);
    }

    void Layout()
    {
        doc.m_bValidated = FALSE;
        ASSERT_EQ(doc.ValidateImage(nullptr, FALSE, FALSE), 0);
    }

    std::vector<CFileNode*> Planner() const
    {
        std::vector<CFileNode*> v;
        POSITION pos = doc.m_PlannerList.GetHeadPosition();
        while (pos)
            v.push_back(doc.m_PlannerList.GetNextNode(pos));
        return v;
    }

    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(temp))
            if (e.is_regular_file())
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    CVEXMARADoc doc;
};

} // namespace

TEST_F(Planning, SmallFilesShareOneTemporaryFileAndTheRootGroupComesFirst)
{
    // Priority 2 files: the root (priority 0) has file 1 to itself, the files share file 2.
    CFileNode* a = File("A.TXT", 3000);
    CFileNode* b = File("B.TXT", 5000);
    Layout();
    doc.m_bKeepOrder = FALSE;
    ASSERT_EQ(PlanSingleTrackLayout(&doc), 0);
    EXPECT_EQ(doc.m_RootFolder.m_nTempFileNumber, 1);
    EXPECT_EQ(a->m_nTempFileNumber, 2);
    EXPECT_EQ(b->m_nTempFileNumber, 2);
    EXPECT_EQ(Planner(), (std::vector<CFileNode*>{&doc.m_RootFolder, a, b}));
    ASSERT_EQ(doc.m_TrackBlockCounts.GetSize(), 1);
    EXPECT_EQ(doc.m_TrackBlockCounts[0], doc.m_nDataTrackBlocks);

    // Priority 0 files join the root's file.
    CVEXMARADoc other;
    other.NewImage(CDTYPE_DATA);
    CFileNode* c = AddFromDisk(other, src / "A.TXT", nullptr, PRIORITY_FASTEST);
    other.ValidateImage(nullptr, FALSE, FALSE);
    other.m_bKeepOrder = FALSE;
    ASSERT_EQ(PlanSingleTrackLayout(&other), 0);
    EXPECT_EQ(c->m_nTempFileNumber, 1);
    EXPECT_EQ(other.m_RootFolder.m_nTempFileNumber, 1);
}

TEST_F(Planning, LargeFilesAreReadInPlaceOrCopiedFromRemovableDrives)
{
    app->m_nSmallFileThresholdKB = 4;
    CFileNode* small = File("SMALL.BIN", 4095);
    CFileNode* edge = File("EDGE.BIN", 4096);      // exactly the threshold: large
    CFileNode* removable = File("CD.BIN", 9000);
    CFileNode* after = File("AFTER.BIN", 100);
    Layout();
    removable->m_wDriveType = DRIVE_CDROM;
    doc.m_bKeepOrder = FALSE;
    ASSERT_EQ(PlanSingleTrackLayout(&doc), 0);
    EXPECT_NE(small->m_nTempFileNumber, 0);
    EXPECT_EQ(edge->m_nTempFileNumber, 0);
    // The copy gets a file of its own, and the file after it starts a new group.
    EXPECT_GT(removable->m_nTempFileNumber, small->m_nTempFileNumber);
    EXPECT_GT(after->m_nTempFileNumber, removable->m_nTempFileNumber);

    app->m_bCopyFromRemovable = FALSE;
    ASSERT_EQ(PlanSingleTrackLayout(&doc), 0);
    EXPECT_EQ(removable->m_nTempFileNumber, 0);

    // Packet recording reads every file in place; only folders are pre-mastered.
    doc.m_nWriteMethod = WRITEMETHOD_PACKET;
    app->m_bCopyFromRemovable = TRUE;
    ASSERT_EQ(PlanSingleTrackLayout(&doc), 0);
    for (CFileNode* p : {small, edge, removable, after})
        EXPECT_EQ(p->m_nTempFileNumber, 0) << p->GetName();
    EXPECT_EQ(doc.m_RootFolder.m_nTempFileNumber, 1);
}

TEST_F(Planning, APlanThatNeedsExactlyTheFreeBytesDoesNotFit)
{
    File("A.TXT", 3000);
    Layout();
    doc.m_bKeepOrder = TRUE;
    // Needed: the root's and the file's blocks in 2048-byte units, and a cluster per file.
    const ULONGLONG reserve = (20ull + 2 * 1 + 2 * 1) * 2352;
    const ULONGLONG needed = (1 + 1 + 2) * 2048ull + 2 * TempDrive::cluster;
    TempDrive::freeBytes = needed + reserve;
    EXPECT_EQ(PlanSingleTrackLayout(&doc), MAKEDISC_TEMP_TOO_SMALL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Not enough free disk space in TEMP directory.\nRequired free disk space: " +
                                                   std::to_string(needed) + " bytes."});
    TempDrive::freeBytes = needed + reserve + 1;
    EXPECT_EQ(PlanSingleTrackLayout(&doc), 0);

    // The multi-track plan asks up front for a cluster and the largest item.
    TempDrive::freeBytes = 4096 + 200 * 1024 + reserve;
    EXPECT_EQ(PlanTrackLayout(&doc), MAKEDISC_TEMP_TOO_SMALL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Not enough free disk space in TEMP directory.\nRequired free disk space: " +
                                                   std::to_string(4096 + 200 * 1024) + " bytes."});
}

TEST_F(Planning, ATemporaryDriveTooSmallForTheTrackSplitsItAnd152BlocksLieBetween)
{
    app->m_nSmallFileThresholdKB = 100;
    std::vector<CFileNode*> files;
    for (int i = 0; i < 6; ++i)
        files.push_back(File("F" + std::to_string(i) + ".BIN", 60 * 1024));
    Layout();
    doc.m_bKeepOrder = FALSE;
    doc.m_bForceSingleTrack = FALSE;
    // Room for about three of the files at a time.
    TempDrive::freeBytes = 200 * 1024 + 4096 + (20 + 2 + 2) * 2352ull;
    ASSERT_EQ(PrepareLayout(&doc, nullptr, 27, nullptr), 0);
    ASSERT_GE(doc.m_nDataTrackCount, 2);
    ASSERT_EQ(doc.m_TrackBlockCounts.GetSize(), doc.m_nDataTrackCount);
    // Every node of a later track starts 152 blocks after the end of the track before it.
    CFileNode* lastOfOne = nullptr;
    CFileNode* firstOfTwo = nullptr;
    for (CFileNode* p : Planner()) {
        if (p->m_nDataTrack == 1)
            lastOfOne = p;
        else if (p->m_nDataTrack == 2 && !firstOfTwo)
            firstOfTwo = p;
    }
    ASSERT_TRUE(lastOfOne && firstOfTwo);
    EXPECT_EQ(firstOfTwo->m_nRecBlock, lastOfOne->m_nRecBlock + lastOfOne->m_nBlockCount + 152);
    EXPECT_NE(firstOfTwo->m_nTempFileNumber, lastOfOne->m_nTempFileNumber);
    // The session counts the gaps between the tracks, and the root's Joliet extent that the
    // per-track counts leave out.
    DWORD sum = 0;
    for (INT_PTR i = 0; i < doc.m_TrackBlockCounts.GetSize(); ++i)
        sum += doc.m_TrackBlockCounts[i];
    EXPECT_EQ(doc.m_nSessionBlocks, sum + 152u * (doc.m_nDataTrackCount - 1) + 1);
}

TEST_F(Planning, TheFirstTemporaryFileHoldsTheImagesFirstBlocks)
{
    CFileNode* dir = Folder("DOCS", PRIORITY_FASTEST);
    File("README.TXT", 2500, PRIORITY_FASTEST, dir);
    File("NOTE.TXT", 10, PRIORITY_FASTEST);
    Layout();
    const fs::path image = out / "real.iso";
    ASSERT_EQ(doc.CreateRealImage(image.string().c_str()), 0);
    const Bytes real = ReadBytes(image);

    doc.m_bKeepOrder = TRUE;
    doc.m_bForceSingleTrack = TRUE;
    ASSERT_EQ(PrepareLayout(&doc, nullptr, 27, nullptr), 0);
    std::vector<BYTE> buffer(27 * 2352);
    ASSERT_EQ(PremasterToTempFiles(&doc, 1, &doc.m_PositionList, doc.m_PositionList.GetHeadPosition(), buffer.data(),
                                   27, nullptr, FALSE, TRUE, nullptr, 0),
              0);
    ASSERT_EQ(doc.m_TempFileNames.GetCount(), 1);
    EXPECT_FALSE(doc.m_bHeaderTempFile);
    const CString name = doc.m_TempFileNames.GetHead();
    EXPECT_EQ(fs::path(static_cast<LPCSTR>(name)).filename(), "~0000001.TMP");
    // The run's own folder: nobody else may write there.
    EXPECT_EQ(fs::status(fs::path(static_cast<LPCSTR>(name)).parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    const Bytes temp1 = ReadBytes(static_cast<LPCSTR>(name));
    // Everything of this layout is pre-mastered, so the file is the whole image.
    EXPECT_EQ(temp1.size(), real.size());
    EXPECT_EQ(WithoutDescriptorTimes(temp1), WithoutDescriptorTimes(real));
    DeleteListedTempFiles(&doc);
    EndRunTempFolder();
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(Planning, AFirstNodeReadInPlacePutsTheHeaderInAFileOfItsOwn)
{
    app->m_nSmallFileThresholdKB = 1;
    CFileNode* big = File("BIG.BIN", 5000, PRIORITY_FASTEST);
    Layout();
    // Keep order with the large file first in recording order: its blocks come from its source.
    doc.m_bKeepOrder = TRUE;
    doc.m_bForceSingleTrack = TRUE;
    ASSERT_EQ(PrepareLayout(&doc, nullptr, 27, nullptr), 0);
    EXPECT_EQ(big->m_nTempFileNumber, 0);
    std::vector<BYTE> buffer(27 * 2352);
    POSITION pos = doc.m_PositionList.FindNode(big);
    ASSERT_TRUE(pos);
    ASSERT_EQ(PremasterToTempFiles(&doc, 1, &doc.m_PositionList, pos, buffer.data(), 27, nullptr, FALSE, TRUE,
                                   nullptr, 0),
              0);
    EXPECT_TRUE(doc.m_bHeaderTempFile);
    EXPECT_EQ(fs::path(static_cast<LPCSTR>(doc.m_strHeaderTempFile)).filename(), "~~000000.TMP");
    const Bytes header = ReadBytes(static_cast<LPCSTR>(doc.m_strHeaderTempFile));
    EXPECT_EQ(header.size(), (20u + 2 + 2) * 2048);
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 16 * 2048), Bytes(16 * 2048, 0));
    EXPECT_EQ(std::memcmp(header.data() + 16 * 2048 + 1, "CD001", 5), 0);
    DeleteListedTempFiles(&doc);
    EndRunTempFolder();
}

TEST_F(Planning, XaBlocksCarryTheirSubheadersAndTheLastBlockOfAFileIsMarked)
{
    doc.m_nSectorMode = SECTORS_XA;
    CFileNode* odd = File("ODD.BIN", 2049, PRIORITY_FASTEST);
    CFileNode* empty = File("EMPTY.BIN", 0, PRIORITY_FASTEST);
    Layout();
    doc.m_bKeepOrder = TRUE;
    doc.m_bForceSingleTrack = TRUE;
    for (BYTE method : {WRITEMETHOD_TAO, WRITEMETHOD_DAO}) {
        doc.m_nWriteMethod = method;
        const DWORD unit = method == WRITEMETHOD_DAO ? 2352 : 2056;
        const DWORD sub = method == WRITEMETHOD_DAO ? 16 : 0;
        ASSERT_EQ(PrepareLayout(&doc, nullptr, 27, nullptr), 0);
        std::vector<BYTE> buffer(27 * 2352, 0xEE), xa(27 * 2048);
        ASSERT_EQ(PremasterToTempFiles(&doc, 1, &doc.m_PositionList, doc.m_PositionList.GetHeadPosition(),
                                       buffer.data(), 27, nullptr, FALSE, TRUE, xa.data(), xa.size()),
                  0);
        const Bytes t = ReadBytes(static_cast<LPCSTR>(doc.m_TempFileNames.GetHead()));
        const DWORD at = odd->m_nRecBlock * unit;
        ASSERT_GE(t.size(), at + 2 * unit);
        const Bytes first(t.begin() + at + sub, t.begin() + at + sub + 8);
        const Bytes second(t.begin() + at + unit + sub, t.begin() + at + unit + sub + 8);
        EXPECT_EQ(first, (Bytes{0, 0, 8, 0, 0, 0, 8, 0})) << unit;
        EXPECT_EQ(second, (Bytes{0, 0, 0x89, 0, 0, 0, 0x89, 0})) << unit;
        // The second block holds the file's last byte and zeros.
        EXPECT_EQ(t[at + unit + sub + 8], ReadBytes(src / "ODD.BIN").back());
        EXPECT_EQ(Bytes(t.begin() + at + unit + sub + 9, t.begin() + at + unit + sub + 8 + 2048), Bytes(2047, 0));
        // The empty file takes no block; the image ends where the odd file does.
        EXPECT_EQ(empty->m_nBlockCount, 0u);
        EXPECT_EQ(t.size(), (odd->m_nRecBlock + 2) * unit);
        if (method == WRITEMETHOD_DAO) {
            // Sync, header and error-correction bytes stay zero, whatever the buffer held.
            EXPECT_EQ(Bytes(t.begin() + at + unit, t.begin() + at + unit + 16), Bytes(16, 0));
            EXPECT_EQ(Bytes(t.begin() + at + unit + 2072, t.begin() + at + 2 * unit), Bytes(280, 0));
        }
        DeleteListedTempFiles(&doc);
    }
    EndRunTempFolder();
}
