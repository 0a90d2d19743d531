// The image file: its table of contents byte for byte, the older format, and files that are
// short or damaged.
#include "copy/imagefile.h"
#include "copy/imageflow.h"
#include "copy/tests/copytest.h"

#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace copytest;

namespace {

// One session, a data track and an audio track with an ISRC, a catalogue number.
READER_DISC_INFO TwoTracks()
{
    READER_DISC_INFO d{};
    d.dwIdentity = 0x01020304;
    d.bFlags = 0x85;
    d.bKind = 1;
    d.bSessions = 1;
    d.bSessionEntries = 1;
    d.bFirstTrack = 1;
    d.bLastTrack = 2;
    d.bTracks = 2;
    d.bTrackEntries = 2;
    d.dwDiscBlocks = 0x00001234;
    d.bSingleSession = 3;
    d.bReserved = 0x5A;
    d.bMcnValid = 1;
    std::memcpy(d.szMcn, "0123456789012", 13);
    d.sessions[0] = SESSION_ENTRY{1, 1, 0};
    READER_TRACK_ENTRY& a = d.tracks[0];
    a.bTrack = 1;
    a.dwStart = 0;
    a.dwLength = 0x1000;
    a.bControl = 4;
    a.bDataMode = 1;
    a.dwGapTaken = 0;
    a.dwPregap = 150;
    a.wSectorSize = 2352;
    a.bAdrControl = 0x14;
    READER_TRACK_ENTRY& b = d.tracks[1];
    b.bTrack = 2;
    b.dwStart = 0x1096;
    b.dwLength = 0x19E;
    b.bControl = 0;
    b.bDataMode = 15;
    b.dwPregap = 150;
    b.wSectorSize = 2448;
    b.bAdrControl = 0x10;
    b.bIsrcValid = 1;
    std::memcpy(b.szIsrc, "USXXX9900001", 12);
    return d;
}

// What that record gives, written out by hand.
Bytes TwoTracksToc()
{
    Bytes b;
    auto add = [&](std::initializer_list<int> v) {
        for (int x : v)
            b.push_back(static_cast<uint8_t>(x));
    };
    for (char c : std::string("ORV_FERROW32_V30"))
        b.push_back(static_cast<uint8_t>(c));
    add({0x01, 0x02, 0x03, 0x04, 0x85, 1, 1, 1, 1, 2, 2, 2, 0x00, 0x00, 0x12, 0x34, 3, 0x5A, 1});
    for (char c : std::string("0123456789012"))
        b.push_back(static_cast<uint8_t>(c));
    add({0x00, 0x08, 1, 0});                  // session table: 6 x 1 + 2, the session count
    add({1, 1, 0, 0, 0, 0});
    add({0x00, 0x4C, 1, 2});                  // track table: 37 x 2 + 2, first, last
    add({0, 0x14, 1, 0, 0, 0, 0, 0, 4, 1, 0x09, 0x30, 0, 0, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 150});
    for (int i = 0; i < 12; ++i)
        b.push_back(0);
    add({0});
    add({0, 0x10, 2, 0, 0, 0, 0x10, 0x96, 0, 15, 0x09, 0x90, 0, 0, 0x01, 0x9E, 0, 0, 0, 0, 0, 0, 0, 150});
    for (char c : std::string("USXXX9900001"))
        b.push_back(static_cast<uint8_t>(c));
    add({1});
    return b;
}

class ImageFile : public ::testing::Test {
protected:
    void SetUp() override { dir_ = rectest::Folder("image"); }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir_ + "/" + name;
        rectest::WriteFile(path, bytes.data(), bytes.size());
        return path;
    }

    std::string dir_;
};

TEST_F(ImageFile, TableOfContentsByteForByte)
{
    const READER_DISC_INFO d = TwoTracks();
    const std::string path = dir_ + "/two.frw";
    {
        CFileCDImage f;
        ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        f.WriteTOC(&d);
        EXPECT_EQ(f.GetPosition(), 136u);
    }
    const Bytes toc = rectest::ReadFile(path);
    EXPECT_EQ(toc, TwoTracksToc());

    // Read back with the sector data behind it: the same record, data at 136.
    Bytes file = toc;
    file.resize(136 + CFileCDImage::SectorBytes(d), 0xEE);
    Write("two.frw", file);
    CFileCDImage f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(f.CheckSignature(), 1);
    auto back = std::make_unique<READER_DISC_INFO>();
    ASSERT_EQ(f.ReadTOC(back.get()), 1);
    EXPECT_EQ(f.DataOffset(), 136u);
    EXPECT_EQ(std::memcmp(back.get(), &d, sizeof d), 0);
    // The data offset is found again without the table read first.
    CFileCDImage g;
    ASSERT_TRUE(g.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(g.SeekToData(), 136u);
    BYTE first[4];
    EXPECT_EQ(g.ReadBlocks(first, 1, 4), 4u);
    EXPECT_EQ(first[0], 0xEE);
}

TEST_F(ImageFile, OlderFormatHasAShortHeaderAndNoIsrcFlag)
{
    const READER_DISC_INFO d = TwoTracks();
    const Bytes now = TwoTracksToc();
    // Take the newer table apart into the older one.
    Bytes old(now.begin(), now.begin() + 16);
    std::memcpy(old.data(), "ORV_FERROW32_001", 16);
    old.insert(old.end(), now.begin() + 16, now.begin() + 33);
    old.insert(old.end(), now.begin() + 48, now.begin() + 58);
    old.push_back(0x00);
    old.push_back(0x4A);  // 36 x 2 + 2
    old.push_back(1);
    old.push_back(2);
    for (int i = 0; i < 2; ++i)
        old.insert(old.end(), now.begin() + 62 + 37 * i, now.begin() + 62 + 37 * i + 36);
    old.resize(old.size() + CFileCDImage::SectorBytes(d));
    const std::string path = Write("old.frw", old);

    CFileCDImage f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(f.CheckSignature(), 1);
    auto back = std::make_unique<READER_DISC_INFO>();
    back->bReserved = 0x77;
    back->bMcnValid = 9;
    ASSERT_EQ(f.ReadTOC(back.get()), 1);
    EXPECT_EQ(f.DataOffset(), 16u + 17 + 4 + 6 + 4 + 2 * 36);
    EXPECT_EQ(back->bReserved, 0x77);  // not in the older file: kept
    EXPECT_EQ(back->bMcnValid, 9);
    EXPECT_EQ(back->tracks[1].bIsrcValid, 0);
    EXPECT_EQ(std::memcmp(back->tracks[1].szIsrc, "USXXX9900001", 12), 0);
    EXPECT_EQ(back->tracks[1].wSectorSize, 2448);
    EXPECT_EQ(back->dwDiscBlocks, d.dwDiscBlocks);
}

// A file that is short, or whose tables do not fit the record or the file, is refused and the
// record is left as it was.
TEST_F(ImageFile, ShortOrDamagedFilesAreRefused)
{
    const READER_DISC_INFO d = TwoTracks();
    Bytes good = TwoTracksToc();
    good.resize(136 + CFileCDImage::SectorBytes(d));
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"only a signature", [](Bytes& b) { b.resize(16); }},
        {"a cut header", [](Bytes& b) { b.resize(30); }},
        {"a cut track table", [](Bytes& b) { b.resize(100); }},
        {"sector data missing", [](Bytes& b) { b.pop_back(); }},
        {"a session table length not of whole entries", [](Bytes& b) { b[49] = 9; }},
        {"a session table length below its head", [](Bytes& b) { b[48] = 0; b[49] = 1; }},
        {"more sessions than the record holds", [](Bytes& b) { b[48] = 0x02; b[49] = 0x60; }},
        {"more tracks than the record holds", [](Bytes& b) { b[58] = 0x0E; b[59] = 0x76; }},
        {"a track table length not of whole entries", [](Bytes& b) { b[59] = 0x4D; }},
        {"a block size of nothing", [](Bytes& b) { b[62 + 10] = 0; b[62 + 11] = 0; }},
        {"a block size larger than the buffer", [](Bytes& b) { b[62 + 10] = 0xFF; b[62 + 11] = 0xFF; }},
        {"a length beyond the file", [](Bytes& b) { b[62 + 12] = 0x7F; }},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        c.damage(bad);
        const std::string path = Write("bad.frw", bad);
        CFileCDImage f;
        ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
        auto back = std::make_unique<READER_DISC_INFO>();
        back->dwIdentity = 0xCAFE;
        EXPECT_EQ(f.ReadTOC(back.get()), 0) << c.what;
        EXPECT_EQ(back->dwIdentity, 0xCAFEu) << c.what;
        EXPECT_EQ(f.SeekToData(), 0u) << c.what;
    }
    const std::string path = Write("text.frw", Bytes{'h', 'e', 'l', 'l', 'o'});
    CFileCDImage f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(f.CheckSignature(), 0);
}

// The temporary image of a copy through the hard disk is made in a folder of its own that only
// the user can enter, never over something that is already there.
TEST_F(ImageFile, TheTemporaryImageIsMadeExclusivelyInAPrivateFolder)
{
    CTempImage first, second;
    CFileCDImage a, b;
    ASSERT_TRUE(first.Create(dir_, a));
    ASSERT_TRUE(second.Create(dir_, b));
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_EQ(std::filesystem::path(first.Path()).filename(), "~ORVFERW.FRW");
    struct stat st{};
    ASSERT_EQ(::stat(std::filesystem::path(first.Path()).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(first.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    a.Write("x", 1);
    a.Close();
    const std::string folder = std::filesystem::path(first.Path()).parent_path().string();
    first.Remove();
    EXPECT_FALSE(std::filesystem::exists(folder));
    CFileCDImage c;
    EXPECT_FALSE(CTempImage().Create(dir_ + "/missing", c));
}

TEST_F(ImageFile, FreeSpaceIsCountedInSixtyFourBits)
{
    struct statvfs vfs{};
    ASSERT_EQ(::statvfs(dir_.c_str(), &vfs), 0);
    const long long expected = static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
    const LONGLONG free = FreeDiskSpace(dir_ + "/not-yet.frw");
    ASSERT_GT(free, 0);
    // Within what the file system gives or takes meanwhile, and not cut to 32 bits.
    EXPECT_LT(std::llabs(free - expected), 64LL * 1024 * 1024);
    EXPECT_LT(std::llabs(FreeDiskSpace(dir_) - free), 64LL * 1024 * 1024);
}

} // namespace
