/*
 * Checks the compound file writer and reader against each other and against olefile, run through a
 * Python script. Most trees are given as maps from "Storage/Stream" paths to bytes: the fixture
 * builds them in a CCompoundFile, commits, lays the same map out as plain files for the script,
 * and reads the tree back. The damage tests work in memory instead: they serialize a small file,
 * change bytes at offsets found through its header and directory, and expect a definite code from
 * Load. Other tests cover archives over streams, element names, failed saves and the nesting
 * limit.
 */
#include "platform/ole/storage.h"

#include "platform/classlib/core/archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

// The term i * 31 repeats every 256 bytes, so without i >> 9 all 512-byte sectors would look alike
// and swapped ones would go unnoticed. With seed 1, byte 0 is 1 and byte 512 is 2.
Bytes Pattern(size_t n, unsigned seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<BYTE>((i * 31 + seed + (i >> 9)) & 0xFF);
    return b;
}

void WriteStream(COleStorage* pStorage, const char* name, const Bytes& data)
{
    COleStreamFile f;
    ASSERT_TRUE(f.CreateStream(pStorage, name));
    f.Write(data.data(), static_cast<UINT>(data.size()));
    f.Close();
}

// A missing stream gives empty bytes, just as an empty one does. GetStreamSize tells them apart,
// with -1 for the missing one.
Bytes ReadStream(COleStorage* pStorage, const char* name)
{
    COleStreamFile f;
    if (!f.OpenStream(pStorage, name, CFile::modeRead))
        return {};
    Bytes b(f.GetLength());
    EXPECT_EQ(f.Read(b.data(), static_cast<UINT>(b.size())), b.size());
    return b;
}

class StorageTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vxole-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Streams by path ("Storage/Stream") with their bytes; storages come from the paths.
    void Build(CCompoundFile& cf, const std::map<std::string, Bytes>& streams)
    {
        for (const auto& [path, data] : streams) {
            COleStorage* pStorage = cf.GetRootStorage();
            std::string rest = path;
            // Each pass takes one storage name off the front: "Embedding 1/Inner/Deep" goes
            // through "Embedding 1" and "Inner" and leaves "Deep" as the stream's name.
            for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
                std::string part = rest.substr(0, slash);
                // An existing storage must be opened, not created again: CreateStorage would put
                // an empty one in its place and lose the streams written for earlier paths.
                COleStorage* pSub = pStorage->OpenStorage(part.c_str());
                pStorage = pSub ? pSub : pStorage->CreateStorage(part.c_str());
                ASSERT_NE(pStorage, nullptr);
            }
            WriteStream(pStorage, rest.c_str(), data);
        }
    }

    // olefile's judgement of the file against the expected streams.
    std::string OleFileCheck(const std::string& file, const std::map<std::string, Bytes>& streams)
    {
        std::string expected = m_dir + "/expected";
        // A test may call this several times in the same folder; files left from the last call
        // would count as expected streams.
        fs::remove_all(expected);
        for (const auto& [path, data] : streams) {
            fs::path p = fs::path(expected) / path;
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
        }
        // With no streams the loop makes no folder, and the script still needs one to compare
        // with.
        fs::create_directories(expected);
        // The script's error output is joined to its normal output, so a Python traceback ends up
        // in the verdict that a failed test prints.
        std::string cmd = "/usr/bin/python3 " VX_SOURCE_DIR "/platform/ole/tests/olefile_check.py '" + file +
                          "' '" + expected + "' 2>&1";
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[512];
        while (p && fgets(buf, sizeof buf, p))
            out += buf;
        int rc = p ? pclose(p) : -1;
        // The prefix carries the result and the script's text follows it, so callers look only at
        // the first three characters to judge.
        return rc == 0 ? "OK:" + out : "FAILED:" + out;
    }

    void ExpectSame(COleStorage* pStorage, const std::map<std::string, Bytes>& streams)
    {
        for (const auto& [path, data] : streams) {
            COleStorage* p = pStorage;
            std::string rest = path;
            for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
                p = p->OpenStorage(rest.substr(0, slash).c_str());
                ASSERT_NE(p, nullptr) << path;
            }
            EXPECT_EQ(ReadStream(p, rest.c_str()), data) << path;
        }
    }

    static Bytes Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_dir;
};

} // namespace

TEST_F(StorageTest, WrittenFilesOpenWithOlefileAndReadBackUnchanged)
{
    // The sizes sit on both sides of the 4096-byte limit: 4095 still goes into the mini stream,
    // 4096 into sectors of its own. The 8 << 20 bytes fill 16384 sectors; at 128 entries to a FAT
    // sector, they alone need 128 FAT sectors, more than the 109 the header can list.
    std::map<std::string, Bytes> streams = {
        {"Contents", Pattern(2151, 1)},
        {"Empty", {}},
        {"Below", Pattern(4095, 2)},
        {"AtCutOff", Pattern(4096, 3)},
        {"Large", Pattern(100000, 4)},
        // Past 109 FAT sectors: the FAT's own list continues in a DIFAT sector.
        {"Several MB", Pattern(8 << 20, 5)},
        {"Embedding 1/\x01Ole", Pattern(20, 6)},
        {"Embedding 1/CONTENTS", Pattern(5000, 7)},
        {"Embedding 1/Inner/Deep", Pattern(64, 8)},
    };
    std::string path = m_dir + "/layout.vxm";
    CCompoundFile cf;
    ASSERT_TRUE(cf.Create(path.c_str()));
    Build(cf, streams);
    COleException e;
    ASSERT_TRUE(cf.Commit(&e)) << std::hex << e.m_sc;
    cf.Close();

    std::string verdict = OleFileCheck(path, streams);
    // rfind with position 0 can match only at the very start, so this asks whether the verdict
    // begins with "OK:".
    EXPECT_EQ(verdict.rfind("OK:", 0), 0u) << verdict;
    EXPECT_NE(verdict.find("storage Embedding 1/Inner"), std::string::npos) << verdict;

    ASSERT_TRUE(CCompoundFile::IsStorageFile(path.c_str()));
    CCompoundFile back;
    ASSERT_TRUE(back.Open(path.c_str(), &e)) << std::hex << e.m_sc;
    ExpectSame(back.GetRootStorage(), streams);
    // Six streams and "Embedding 1"; what lies inside that storage isn't counted.
    EXPECT_EQ(back.GetRootStorage()->GetElementCount(), 7);
    EXPECT_EQ(back.GetRootStorage()->GetStreamSize("empty"), 0);

    // Writing what was read gives the same bytes.
    std::string again = m_dir + "/again.vxm";
    // Holds only while the output depends on the tree alone: a value taken from the clock or the
    // path during the save would make the files differ.
    ASSERT_TRUE(back.SaveAs(again.c_str()));
    EXPECT_EQ(Slurp(again), Slurp(path));
}

TEST_F(StorageTest, ManySiblingsFormValidTrees)
{
    // The counts lie around powers of two, where a balanced tree of siblings fills a level (1, 3,
    // 7, 31) or has to start a new one (2, 4, 8, 16).
    for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 16, 31, 33, 100}) {
        std::map<std::string, Bytes> streams;
        // For i = 0 the name is "A0", for i = 3 it is "Ddddddddd3": 1 + 21 % 13 = 9 letters, then
        // the number. The number keeps names distinct even when case is ignored.
        for (int i = 0; i < n; ++i) {
            // Names of mixed length and case, so the order is by length first.
            std::string name = std::string(1 + (i * 7) % 13, static_cast<char>('a' + i % 26)) + std::to_string(i);
            if (i % 3 == 0)
                name[0] = static_cast<char>(name[0] - 32);
            // Sizes grow from 0 in steps of 97, so i = 42 (4074 bytes) is the last in the mini
            // stream and i = 43 (4171 bytes) the first outside it.
            streams[name] = Pattern(static_cast<size_t>(i * 97), static_cast<unsigned>(i));
        }
        std::string path = m_dir + "/many" + std::to_string(n) + ".cfb";
        CCompoundFile cf;
        ASSERT_TRUE(cf.Create(path.c_str()));
        Build(cf, streams);
        ASSERT_TRUE(cf.Commit());
        std::string verdict = OleFileCheck(path, streams);
        EXPECT_EQ(verdict.rfind("OK:", 0), 0u) << n << ": " << verdict;
        CCompoundFile back;
        ASSERT_TRUE(back.Open(path.c_str()));
        ExpectSame(back.GetRootStorage(), streams);
    }
}

TEST_F(StorageTest, ArchiveWritesContentsThroughAStream)
{
    std::string path = m_dir + "/doc.vxm";
    {
        CCompoundFile cf;
        ASSERT_TRUE(cf.Create(path.c_str()));
        COleStreamFile file;
        ASSERT_TRUE(file.CreateStream(cf.GetRootStorage(), "Contents"));
        CArchive ar(&file, CArchive::store);
        ar << CString("ORV_CDIMAGE32") << static_cast<BYTE>(1) << static_cast<DWORD>(20);
        ar << CString('x', 5000);
        // The archive buffers what it is given, so it must be closed while the file is still open,
        // and both before Commit writes the tree.
        ar.Close();
        file.Close();
        ASSERT_TRUE(cf.Commit());
    }
    CCompoundFile cf;
    ASSERT_TRUE(cf.Open(path.c_str()));
    COleStreamFile file;
    ASSERT_TRUE(file.OpenStream(cf.GetRootStorage(), "Contents", CFile::modeRead));
    // The signature takes a length byte and 13 characters, the BYTE 1 and the DWORD 4. A length of
    // 5000 doesn't fit in one byte, so the long string has a 3-byte prefix: a marker byte and a
    // 16-bit length.
    EXPECT_EQ(file.GetLength(), 14u + 1 + 4 + 3 + 5000);
    CArchive ar(&file, CArchive::load);
    CString sig, big;
    BYTE kind;
    DWORD blocks;
    ar >> sig >> kind >> blocks >> big;
    EXPECT_STREQ(sig, "ORV_CDIMAGE32");
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(blocks, 20u);
    EXPECT_EQ(big.GetLength(), 5000);
    BYTE extra;
    EXPECT_THROW(ar >> extra, CArchiveException*);
}

TEST_F(StorageTest, NamesAreCheckedAndMatchedIgnoringCase)
{
    CCompoundFile cf;
    ASSERT_TRUE(cf.Create((m_dir + "/names.cfb").c_str()));
    COleStorage* root = cf.GetRootStorage();
    COleStreamFile f;
    CFileException fe;
    // One name for each rule: empty, the four forbidden characters, and 34 units where 31 are
    // allowed.
    for (const char* bad : {"", "a/b", "a\\b", "c:", "x!", "0123456789012345678901234567890123"}) {
        EXPECT_FALSE(f.CreateStream(root, bad, CFile::modeReadWrite | CFile::modeCreate, &fe)) << bad;
        EXPECT_EQ(root->CreateStorage(bad), nullptr) << bad;
    }
    // Exactly 31 units, the longest name allowed.
    EXPECT_TRUE(f.CreateStream(root, "0123456789012345678901234567890"));
    WriteStream(root, "Contents", Pattern(10, 1));
    EXPECT_EQ(ReadStream(root, "CONTENTS"), Pattern(10, 1));
    WriteStream(root, "contents", Pattern(3, 2));
    // The 31-unit stream and "contents", which replaced "Contents" instead of joining it.
    EXPECT_EQ(root->GetElementCount(), 2);
    EXPECT_EQ(ReadStream(root, "Contents"), Pattern(3, 2));
    EXPECT_FALSE(f.OpenStream(root, "Missing", CFile::modeRead, &fe));
    EXPECT_EQ(fe.m_cause, CFileException::fileNotFound);
    ASSERT_TRUE(f.OpenStream(root, "Contents", CFile::modeRead));
    EXPECT_THROW(f.Write("x", 1), CFileException*);
    EXPECT_TRUE(root->RenameElement("Contents", "Renamed"));
    EXPECT_EQ(root->FindElement("Contents"), -1);
    EXPECT_TRUE(root->DestroyElement("renamed"));
    EXPECT_EQ(root->GetElementCount(), 1);
}

TEST_F(StorageTest, SavingReplacesAtomicallyAndFailsCleanly)
{
    std::string path = m_dir + "/keep.vxm";
    std::ofstream(path) << "old contents";
    CCompoundFile cf;
    // Create succeeds although the folder doesn't exist, because nothing touches the disk before
    // Commit.
    ASSERT_TRUE(cf.Create((m_dir + "/no/such/folder/x.vxm").c_str()));
    COleException e;
    EXPECT_FALSE(cf.Commit(&e));
    EXPECT_EQ(e.m_sc, STG_E_PATHNOTFOUND);
    // The failed Commit must leave the tree usable, since the same object is now saved to another
    // path, over the old text file.
    ASSERT_TRUE(cf.SaveAs(path.c_str()));
    EXPECT_TRUE(CCompoundFile::IsStorageFile(path.c_str()));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);   // no temporary file left behind
}

namespace {

// A small file: two large streams "A" and "B" of 8 sectors each, a small stream "s" in the
// mini stream, and a storage holding another small stream.
Bytes SmallFile()
{
    CCompoundFile cf;
    // The path is never written to, as only Serialize is called.
    cf.Create("/unused");
    COleStorage* root = cf.GetRootStorage();
    WriteStream(root, "A", Pattern(4096, 1));
    WriteStream(root, "B", Pattern(4096, 2));
    WriteStream(root, "s", Pattern(100, 3));
    WriteStream(root, "E", {});
    WriteStream(root->CreateStorage("Sub"), "t", Pattern(10, 4));
    return cf.Serialize();
}

void Put32(Bytes& b, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

DWORD Get32(const Bytes& b, size_t at)
{
    // The top byte is widened before the shift: as an int, a value of 0x80 or more would be
    // shifted into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
}

// The header fills the first 512 bytes, so sector 0 starts at 512 and sector 1 at 1024.
size_t Sector(DWORD s) { return 512 * (s + 1); }

// Offset of the directory entry with that one-letter name (the writer keeps the directory's
// sectors together).
size_t EntryOf(const Bytes& b, char name)
{
    DWORD first = Get32(b, 0x30);
    // Entries are 128 bytes, four to a sector, so eight cover two adjoining sectors. That is
    // enough for SmallFile's seven: the root, "A", "B", "s", "E", "Sub" and "t".
    for (size_t i = 0; i < 8; ++i) {
        size_t at = Sector(first) + 128 * i;
        if (b[at] == name && b[at + 1] == 0 && b[at + 2] == 0)
            return at;
    }
    // Offset 0 lies in the header and can't be an entry, so it stands for "not found".
    return 0;
}

SCODE LoadError(const Bytes& b)
{
    CCompoundFile cf;
    COleException e;
    if (cf.Load(b.data(), b.size(), &e))
        return S_OK;
    return e.m_sc;
}

} // namespace

TEST(StorageDamageTest, DamagedFilesAreRefused)
{
    Bytes good = SmallFile();
    // The undamaged file must load, or the refusals below would prove nothing.
    ASSERT_EQ(LoadError(good), S_OK);
    // An empty stream may name any start sector.
    Bytes emptyAtZero = good;
    ASSERT_NE(EntryOf(good, 'E'), 0u);
    // Byte 116 of an entry holds its start sector.
    Put32(emptyAtZero, EntryOf(good, 'E') + 116, 0);
    EXPECT_EQ(LoadError(emptyAtZero), S_OK);
    size_t a = EntryOf(good, 'A');
    size_t b = EntryOf(good, 'B');
    size_t s = EntryOf(good, 's');
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(s, 0u);
    // FAT entries take 4 bytes and this file's FAT is in sector 0, so Sector(0) + 4 * startA is
    // the entry that tells what follows A's first sector. The loop case points the entry of startA
    // + 1 back, and the chain runs startA, startA + 1, startA without end.
    DWORD startA = Get32(good, a + 116);

    // In an entry, byte 64 holds the name length, 66 the type, 68 and 72 the sibling links, 76 the
    // child and 120 the size. The sibling loop links "s" to the root's child, the top of the tree
    // that holds "s" itself. A name length of 3 can't be right for 2-byte units. For the repeated
    // FAT sector, the count at 0x2C becomes 2 and the second list slot, at 0x50, names sector 0
    // like the first.
    struct Case { const char* what; std::function<void(Bytes&)> damage; SCODE sc; } cases[] = {
        {"not a compound file", [](Bytes& x) { x[0] = 'M'; }, STG_E_FILEALREADYEXISTS},
        {"shorter than a header", [](Bytes& x) { x.resize(300); }, STG_E_FILEALREADYEXISTS},
        {"bad byte order", [](Bytes& x) { x[0x1C] = 0xFF; }, STG_E_INVALIDHEADER},
        {"odd sector size", [](Bytes& x) { x[0x1E] = 10; }, STG_E_INVALIDHEADER},
        {"loop in the FAT", [&](Bytes& x) { Put32(x, Sector(0) + 4 * (startA + 1), startA); },
         STG_E_DOCFILECORRUPT},
        {"chain past the end", [&](Bytes& x) { Put32(x, Sector(0) + 4 * startA, 0x00FFFFFF); },
         STG_E_DOCFILECORRUPT},
        {"chain into a free sector", [&](Bytes& x) { Put32(x, Sector(0) + 4 * startA, 0xFFFFFFFF); },
         STG_E_DOCFILECORRUPT},
        {"two streams sharing sectors", [&](Bytes& x) { Put32(x, b + 116, startA); }, STG_E_DOCFILECORRUPT},
        {"stream longer than its chain", [&](Bytes& x) { Put32(x, a + 120, 0x7FFFFFFF); },
         STG_E_DOCFILECORRUPT},
        {"loop in the sibling tree", [&](Bytes& x) { Put32(x, s + 68, Get32(x, Sector(Get32(x, 0x30)) + 76)); },
         STG_E_DOCFILECORRUPT},
        {"sibling out of range", [&](Bytes& x) { Put32(x, s + 72, 4000); }, STG_E_DOCFILECORRUPT},
        {"bad name length", [&](Bytes& x) { x[s + 64] = 3; }, STG_E_DOCFILECORRUPT},
        {"unknown entry type", [&](Bytes& x) { x[s + 66] = 9; }, STG_E_DOCFILECORRUPT},
        {"root entry missing", [](Bytes& x) { x[Sector(Get32(x, 0x30)) + 66] = STGTY_STORAGE; },
         STG_E_DOCFILECORRUPT},
        {"loop in the mini FAT",
         [&](Bytes& x) { Put32(x, Sector(Get32(x, 0x3C)) + 4 * (Get32(x, s + 116) + 1), Get32(x, s + 116)); },
         STG_E_DOCFILECORRUPT},
        {"mini chain past the mini stream", [&](Bytes& x) { Put32(x, s + 116, 5000); }, STG_E_DOCFILECORRUPT},
        {"FAT count beyond the file", [](Bytes& x) { Put32(x, 0x2C, 100000); }, STG_E_DOCFILECORRUPT},
        {"FAT sector listed twice", [](Bytes& x) { Put32(x, 0x2C, 2); Put32(x, 0x50, 0); }, STG_E_DOCFILECORRUPT},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        c.damage(bad);
        EXPECT_EQ(LoadError(bad), c.sc) << c.what;
    }
}

TEST(StorageDamageTest, TruncatedOrScrambledFilesNeverCrash)
{
    Bytes good = SmallFile();
    // As 17 is odd, the cuts fall at changing places within the sectors, not just on their
    // borders.
    for (size_t cut = 0; cut < good.size(); cut += 17) {
        Bytes part(good.begin(), good.begin() + cut);
        EXPECT_NE(LoadError(part), S_OK) << cut;
    }
    // The fixed seed gives the same damage in every run, so a crash can be repeated.
    std::mt19937 rng(12345);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes bad = good;
        int flips = 1 + static_cast<int>(rng() % 8);
        // A byte may be hit twice or get its old value back, so some rounds can leave the file
        // valid; loading is therefore not counted as a failure.
        for (int i = 0; i < flips; ++i)
            bad[rng() % bad.size()] = static_cast<BYTE>(rng());
        CCompoundFile cf;
        if (cf.Load(bad.data(), bad.size())) {
            ++loaded;
            cf.Serialize();   // what was accepted must also write out
        }
    }
    SUCCEED() << loaded << " scrambled files still loaded";
}

namespace {

// A file of storages nested `depth` deep, written by a script of its own.
Bytes NestedStorages(const std::string& dir, int depth)
{
    std::string file = dir + "/nested-" + std::to_string(depth) + ".cfb";
    // A script has to write these files, because CreateStorage refuses to go past the limit.
    std::string cmd = "/usr/bin/python3 " VX_SOURCE_DIR "/platform/ole/tests/nested_storages.py '" + file + "' " +
                      std::to_string(depth);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(StorageTest, StoragesNestNoDeeperThanTheLimit)
{
    const int limit = COleStorage::kMaxStorageDepth;
    Bytes atLimit = NestedStorages(m_dir, limit);
    // If the script failed, the bytes would be empty; this stops the test before it judges a file
    // that isn't there.
    ASSERT_GT(atLimit.size(), 512u);
    EXPECT_EQ(LoadError(atLimit), S_OK);
    // One more level, or 200,000 of them, is refused as damage; nothing walks them one call a level.
    EXPECT_EQ(LoadError(NestedStorages(m_dir, limit + 1)), STG_E_DOCFILECORRUPT);
    EXPECT_EQ(LoadError(NestedStorages(m_dir, 200000)), STG_E_DOCFILECORRUPT);

    // What cannot be read back is not made: the deepest storage takes no sub-storage.
    CCompoundFile cf;
    ASSERT_TRUE(cf.Create((m_dir + "/deep.cfb").c_str()));
    COleStorage* p = cf.GetRootStorage();
    // The root is at depth 0, so the last pass makes "s256" at depth 256, the deepest allowed.
    // "deeper" would be at 257.
    for (int i = 1; i <= limit; ++i) {
        p = p->CreateStorage(("s" + std::to_string(i)).c_str());
        ASSERT_NE(p, nullptr) << i;
    }
    EXPECT_EQ(p->CreateStorage("deeper"), nullptr);
    // The limit counts storages only, so the deepest one still takes a stream.
    WriteStream(p, "deepest", Pattern(10, 7));
    ASSERT_TRUE(cf.Commit());
    std::string path;
    for (int i = 1; i <= limit; ++i)
        path += "s" + std::to_string(i) + "/";
    EXPECT_EQ(OleFileCheck(m_dir + "/deep.cfb", {{path + "deepest", Pattern(10, 7)}}).substr(0, 3), "OK:");
    CCompoundFile again;
    ASSERT_TRUE(again.Open((m_dir + "/deep.cfb").c_str()));
    COleStorage* q = again.GetRootStorage();
    // Stops at the first missing level, so that the assertion below reports it and nothing is
    // called on a null storage.
    for (int i = 1; i <= limit && q; ++i)
        q = q->OpenStorage(("s" + std::to_string(i)).c_str());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(ReadStream(q, "deepest"), Pattern(10, 7));
}
