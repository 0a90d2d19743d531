// The reading of a session's ISO 9660 and Joliet structures into nodes, from images that xorriso
// made, and what a damaged session gives.
#include "RecordingTestUtil.h"

#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/RecordingIds.h"
#include "mastering/recording/SessionImport.h"

#include <cstring>
#include <map>

namespace {


// A disc made of an image placed at a block.
class ImageDisc : public CDiscBlockReader {
public:
    ImageDisc(std::string bytes, DWORD start) : m_bytes(std::move(bytes)), m_start(start) {}
    // Serves whole requests or none: on FALSE the buffer is left untouched. A 24-block image at
    // block 0 refuses two blocks from block 23, since they would end at 25.
    BOOL ReadBlocks(DWORD dwBlock, BYTE* pBuffer, WORD wBlocks) override
    {
        ++reads;
        // Has to come before the subtraction below, which is unsigned and would wrap to a huge
        // offset for a block ahead of the start.
        if (dwBlock < m_start)
            return FALSE;
        // Widened to size_t before the multiplication, so a high block number cannot overflow 32
        // bits where size_t is 64 bits wide.
        const size_t at = static_cast<size_t>(dwBlock - m_start) * 2048, n = static_cast<size_t>(wBlocks) * 2048;
        if (at + n > m_bytes.size())
            return FALSE;
        std::memcpy(pBuffer, m_bytes.data() + at, n);
        return TRUE;
    }
    std::string m_bytes;
    DWORD m_start;
    int reads = 0;
};

struct Observer : CSessionImportObserver {
    std::vector<std::pair<UINT, std::string>> messages;
    std::vector<std::string> folders;
    // asked is at least 1 when it is compared, so -1 never matches and the walk runs to its end.
    int cancelAt = -1;
    int asked = 0;
    // True for one call alone, the one numbered cancelAt; a caller that asked again afterwards
    // would be told to go on.
    BOOL Cancelled() override { return ++asked == cancelAt; }
    void ReadingFolder(const CString& s) override { folders.push_back(std::string(s)); }
    void Message(UINT id, const CString& a, const CString& b) override
    {
        // Both arguments are joined as "a|b", so a test can check the start and search the rest in
        // one string.
        messages.push_back({id, std::string(a) + "|" + std::string(b)});
    }
};

// Path (with '\') -> the node, for every node below root.
void Collect(const CFileNode* folder, const std::string& prefix, std::map<std::string, const CFileNode*>& out)
{
    // Goes down the tree depth first. The map sorts the paths, so the order of the children is not
    // tested, and its pointers still belong to the tree.
    POSITION pos = folder->m_Children.GetHeadPosition();
    while (pos) {
        const CFileNode* c = folder->m_Children.GetNextNode(pos);
        const std::string path = prefix + "\\" + std::string(c->LongName());
        out[path] = c;
        if (c->IsFolder())
            Collect(c, path, out);
    }
}

class SessionImport : public rectest::RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        // The process id keeps test processes that run side by side out of each other's folder;
        // the removal below clears what an earlier process with the same id left.
        dir = std::filesystem::path(::testing::TempDir()) / ("import-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        // The names are chosen for their sort order. An underscore comes after capitals but before
        // small letters, so "_X.TXT" follows "AB.TXT" in the ISO directory while "_x.txt" precedes
        // "ab.txt" in the Joliet one. Pairing the two by position would mix up files.
        std::filesystem::create_directories(dir / "tree/_dir");
        std::filesystem::create_directories(dir / "tree/adir");
        std::filesystem::create_directories(dir / "tree/Empty");
        rectest::WriteText((dir / "tree/_x.txt").string(), "one\n");
        rectest::WriteText((dir / "tree/ab.txt").string(), "two\n");
        rectest::WriteText((dir / "tree/_dir/f1.txt").string(), "three\n");
        rectest::WriteText((dir / "tree/adir/f2.txt").string(), "four\n");
        // Two empty files have no data blocks of their own, so their extents need not tell them
        // apart, yet both names must come through.
        rectest::WriteText((dir / "tree/e1").string(), "");
        rectest::WriteText((dir / "tree/e2").string(), "");
        rectest::WriteText((dir / "tree/A long file name.text").string(), "long\n");
        root = std::make_unique<CFileNode>();
        root->m_dwAttributes = FILE_ATTRIBUTE_DIRECTORY;
    }
    void TearDown() override
    {
        // The children are deleted through the root before the root itself goes. Tests also call
        // this between imports and then use the same root again.
        root->DeleteTree(nullptr);
        root.reset();
        std::filesystem::remove_all(dir);
        RecordingTest::TearDown();
    }
    // Returns the whole image as a string, so tests can patch bytes before wrapping it in an
    // ImageDisc. The extra options have to stand before the tree path, which comes last.
    std::string MakeImage(const std::vector<std::string>& extra)
    {
        const std::string out = (dir / "t.iso").string();
        std::vector<std::string> argv{"xorriso", "-as", "mkisofs", "-V", "TESTVOL", "-o", out};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back((dir / "tree").string());
        EXPECT_EQ(vxtest::Run(argv), 0);
        return rectest::ReadText(out);
    }
    // The pointers are good until the next DeleteTree on root, so the map must be fetched again
    // after a new import.
    std::map<std::string, const CFileNode*> Nodes()
    {
        std::map<std::string, const CFileNode*> m;
        Collect(root.get(), "", m);
        return m;
    }

    std::filesystem::path dir;
    std::unique_ptr<CFileNode> root;
    Observer obs;
};

// The offset of the ISO directory record of a name in an image, or npos.
size_t FindRecord(const std::string& image, const std::string& id)
{
    // In a directory record the length of the identifier is byte 32 and the identifier starts at
    // byte 33. A hit counts only if the byte before it equals the length, 8 for "_X.TXT;1". Joliet
    // names are stored as two-byte characters, so this plain search finds the ISO record.
    for (size_t at = image.find(id); at != std::string::npos; at = image.find(id, at + 1))
        if (at >= 33 && static_cast<unsigned char>(image[at - 1]) == id.size())
            return at - 33;
    return std::string::npos;
}

} // namespace

TEST_F(SessionImport, JolietNamesGoWithTheirIsoRecordsByExtentNotByPlace)
{
    ImageDisc disc(MakeImage({"-J"}), 0);
    const SESSION_SPAN span{1, 0, static_cast<DWORD>(disc.m_bytes.size() / 2048 + 2)};
    ASSERT_EQ(ImportSessionTree(disc, span, root.get(), obs), 0);
    EXPECT_TRUE(obs.messages.empty());
    const auto nodes = Nodes();
    std::vector<std::string> paths;
    for (const auto& [path, node] : nodes)
        paths.push_back(path);
    // The map sorts by byte value, which puts capitals first, then the underscore, then small
    // letters.
    EXPECT_EQ(paths, (std::vector<std::string>{"\\A long file name.text", "\\Empty", "\\_dir", "\\_dir\\f1.txt", "\\_x.txt",
                                               "\\ab.txt", "\\adir", "\\adir\\f2.txt", "\\e1", "\\e2"}));
    // The ISO names stay as the 8.3 names; sizes, blocks and flags come from the records.
    const CFileNode* x = nodes.at("\\_x.txt");
    EXPECT_EQ(std::string(x->ShortName()), "_X.TXT");
    // "one\n" is 4 bytes and so takes one block.
    EXPECT_EQ(x->m_nSizeLow, 4u);
    EXPECT_EQ(x->m_nBlockCount, 1u);
    EXPECT_EQ(x->m_nRelBlock, x->m_nAbsBlock);
    EXPECT_EQ(x->m_bImported, 1);
    EXPECT_EQ(x->m_nPriority, PRIORITY_NORMAL);
    // 0x01 is the read-only attribute; the folder below has 0x11, read-only plus directory.
    EXPECT_EQ(x->m_dwAttributes, 0x01u);
    const std::string iso(disc.m_bytes);
    const size_t rec = FindRecord(iso, "_X.TXT;1");
    ASSERT_NE(rec, std::string::npos);
    DWORD extent;
    // The extent is stored at byte 2 of the record, little-endian half first. It is copied out
    // because the record need not be aligned for a DWORD.
    std::memcpy(&extent, iso.data() + rec + 2, 4);
    EXPECT_EQ(x->m_nRelBlock, extent);
    // The short name keeps eight characters, with blanks as underscores, and three of the
    // extension.
    EXPECT_EQ(std::string(nodes.at("\\A long file name.text")->ShortName()), "A_LONG_F.TEX");
    const CFileNode* d = nodes.at("\\_dir");
    EXPECT_EQ(d->m_dwAttributes, 0x11u);
    EXPECT_EQ(d->m_bImported, 0);
    EXPECT_EQ(std::string(d->ShortName()), "_DIR");
    EXPECT_EQ(nodes.at("\\e1")->m_nBlockCount, 0u);
    // The root, _dir, adir and Empty, each announced once; "adir" does not contain "_dir", so the
    // count below sees a single match.
    EXPECT_EQ(obs.folders.size(), 4u);
    EXPECT_EQ(std::count_if(obs.folders.begin(), obs.folders.end(),
                            [](const std::string& f) { return f.find("_dir") != std::string::npos; }),
              1)
        << ::testing::PrintToString(obs.folders);
}

TEST_F(SessionImport, WithoutJolietTheIsoNamesAreTheLongNames)
{
    ImageDisc disc(MakeImage({}), 0);
    const SESSION_SPAN span{1, 0, static_cast<DWORD>(disc.m_bytes.size() / 2048 + 2)};
    ASSERT_EQ(ImportSessionTree(disc, span, root.get(), obs), 0);
    const auto nodes = Nodes();
    for (const char* p : {"\\AB.TXT", "\\_X.TXT", "\\E1", "\\EMPTY", "\\_DIR\\F1.TXT", "\\A_LONG_F.TEX"})
        EXPECT_EQ(nodes.count(p), 1u) << p;
}

TEST_F(SessionImport, AHiddenFileAndAPathTableRecordedFromTheSessionStart)
{
    std::string image = MakeImage({"-J"});
    const size_t rec = FindRecord(image, "AB.TXT;1");
    ASSERT_NE(rec, std::string::npos);
    // Byte 25 of the record holds the file flags, and bit 0 marks the file hidden. The Joliet
    // record stays as it was, so the hidden attribute checked below has to come from the ISO
    // record.
    image[rec + 25] = static_cast<char>(image[rec + 25] | 1);
    // The same image as a later session at block 30000: its extents are absolute there, its
    // path table location is recorded as if the session began at 0.
    const DWORD start = 30000;
    const std::string out = (dir / "s2.iso").string();
    ASSERT_EQ(vxtest::Run({"xorriso", "-as", "mkisofs", "-J", "-C", "0," + std::to_string(start), "-o", out,
                        (dir / "tree").string()}),
              0);
    std::string later = rectest::ReadText(out);
    DWORD location;
    // Byte 140 of the primary descriptor, in block 16, is the location of the little-endian path
    // table.
    std::memcpy(&location, later.data() + 16 * 2048 + 140, 4);
    // Guards the unsigned subtraction: a location below the start would wrap round.
    ASSERT_GT(location, start);
    location -= start;
    std::memcpy(&later[16 * 2048 + 140], &location, 4);
    {
        ImageDisc disc(image, 0);
        ASSERT_EQ(ImportSessionTree(disc, {1, 0, static_cast<DWORD>(image.size() / 2048 + 2)}, root.get(), obs), 0);
        EXPECT_EQ(Nodes().at("\\ab.txt")->m_dwAttributes, 0x03u);
    }
    // Without this the nodes of the first import would still hang under root when the second one
    // fills it.
    root->DeleteTree(nullptr);
    ImageDisc disc(later, start);
    // The third value of the span is a length counted from the session start, not an end block: it
    // stays near the image size although the session begins at 30000.
    ASSERT_EQ(ImportSessionTree(disc, {2, start, static_cast<DWORD>(later.size() / 2048 + 2)}, root.get(), obs), 0);
    EXPECT_TRUE(obs.messages.empty());
    const auto nodes = Nodes();
    ASSERT_EQ(nodes.count("\\adir\\f2.txt"), 1u);
    // Despite the session offset the node keeps the absolute block from the record.
    EXPECT_GT(nodes.at("\\adir\\f2.txt")->m_nRelBlock, start);
}

TEST_F(SessionImport, AnAudioSessionOrAFailedReadIsNoImport)
{
    // Forty zero blocks hold no volume descriptor, so the session is reported as not being data
    // and nothing is imported.
    ImageDisc audio(std::string(40 * 2048, '\0'), 0);
    EXPECT_EQ(ImportSessionTree(audio, {1, 0, 40}, root.get(), obs), -1);
    ASSERT_EQ(obs.messages.size(), 1u);
    EXPECT_EQ(obs.messages[0].first, static_cast<UINT>(IDS_SESSION_NOT_DATA));

    Observer quiet;
    std::string image = MakeImage({"-J"});
    // Blocks 0 to 23 remain, so the descriptors can still be read. The span below claims 400
    // blocks, which makes the later failure one of reading and not of a range check.
    image.resize(24 * 2048);   // the directories are cut off
    ImageDisc cut(image, 0);
    EXPECT_EQ(ImportSessionTree(cut, {1, 0, 400}, root.get(), quiet), -1);
    EXPECT_TRUE(quiet.messages.empty()) << "a failed read is not reported";
}

TEST_F(SessionImport, ADamagedSessionSaysWhatIsWrong)
{
    const std::string good = MakeImage({"-J"});
    const size_t pvd = 16 * 2048;
    DWORD ptable;
    std::memcpy(&ptable, good.data() + pvd + 140, 4);
    // Dividing and multiplying rounds down to the block start: a record at 50000 gives block 24,
    // offset 49152. AB.TXT lies in the root folder, so this is the root directory's block.
    const size_t rootDir = FindRecord(good, "AB.TXT;1") / 2048 * 2048;
    // The first byte of a record is its length, so adding it leads to the second record of the
    // directory.
    const size_t second = rootDir + static_cast<unsigned char>(good[rootDir]);
    // Writes one little-endian value. Where a field also has a big-endian copy, that copy keeps
    // its old value.
    auto put32 = [](std::string& s, size_t at, DWORD v) { std::memcpy(&s[at], &v, 4); };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* why;
    };
    // The root's path table record takes 10 bytes, so offset 10 is the next record and 6 bytes
    // further is its parent number; 9 is more than the four folders there are. In directory
    // records, byte 2 is the extent, 10 the data length and 32 the identifier length.
    const Case cases[] = {
        {"path table size", [&](std::string& s) { put32(s, pvd + 132, 0xFFFFFFF0u); }, "path table size"},
        {"path table past the session", [&](std::string& s) { put32(s, pvd + 140, 5000000); }, "outside the session"},
        {"path record past the table", [&](std::string& s) { s[ptable * 2048 + 10] = static_cast<char>(200); },
         "path table record"},
        {"parent after its child", [&](std::string& s) { s[ptable * 2048 + 10 + 6] = 9; }, "names no folder"},
        {"short directory record", [&](std::string& s) { s[second] = 20; }, "does not fit"},
        {"identifier past its record", [&](std::string& s) { s[second + 32] = static_cast<char>(250); }, "does not fit"},
        {"huge directory", [&](std::string& s) { put32(s, rootDir + 10, 0x7FFFFFFF); }, "larger than the session"},
        {"no terminator",
         [&](std::string& s) {
             // Blocks 17 and 18 are turned into type 1, which removes the terminator's type.
             for (size_t b = 17; b < 19; ++b)
                 s[b * 2048] = 1;
             // Copies of the primary descriptor fill the blocks that follow, up to block 99 or the
             // end of the image, so a search going on past block 18 meets no terminator there
             // either.
             for (size_t b = 19; b < 100 && (b + 1) * 2048 <= s.size(); ++b)
                 std::memcpy(&s[b * 2048], s.data() + pvd, 2048);
         },
         "terminator"},
        {"file past the session", [&](std::string& s) { put32(s, FindRecord(s, "AB.TXT;1") + 2, 900000); },
         "past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each damage works on a fresh copy, so the cases cannot add up.
        std::string image = good;
        c.damage(image);
        ImageDisc disc(image, 0);
        Observer o;
        // A failed import may have added nodes before it stopped, so root is emptied for each
        // case.
        root->DeleteTree(nullptr);
        EXPECT_EQ(ImportSessionTree(disc, {3, 0, static_cast<DWORD>(image.size() / 2048 + 2)}, root.get(), o), -1);
        ASSERT_EQ(o.messages.size(), 1u);
        EXPECT_EQ(o.messages[0].first, static_cast<UINT>(IDS_SESSION_DAMAGED));
        EXPECT_NE(o.messages[0].second.find(c.why), std::string::npos) << o.messages[0].second;
        // rfind from position 0 tests for a prefix: the first argument of the message must be the
        // session number 3 given in the span.
        EXPECT_EQ(o.messages[0].second.rfind("3|", 0), 0u);
    }
}

TEST_F(SessionImport, TheObserverStopsTheWalkBeforeAFolder)
{
    ImageDisc disc(MakeImage({"-J"}), 0);
    // The first question is answered no and the root folder is read; the second stops the walk.
    // Stopping gives 0, not -1, so the return value does not tell a cancelled import from a full
    // one.
    obs.cancelAt = 2;
    EXPECT_EQ(ImportSessionTree(disc, {1, 0, static_cast<DWORD>(disc.m_bytes.size() / 2048 + 2)}, root.get(), obs), 0);
    EXPECT_EQ(obs.folders.size(), 1u);
}

TEST_F(SessionImport, TheLabelAndWhetherTheVolumeFitsItsSession)
{
    ImageDisc disc(MakeImage({"-J"}), 0);
    const DWORD blocks = static_cast<DWORD>(disc.m_bytes.size() / 2048);
    DWORD volume;
    // Byte 80 of the primary descriptor is the volume size in blocks.
    std::memcpy(&volume, disc.m_bytes.data() + 16 * 2048 + 80, 4);
    CString label;
    BOOL importable = TRUE;
    // The volume needs one block to spare: a span of volume + 1 is importable and a span of volume
    // is not. The label is still read in the second case, so the return value and the flag answer
    // different questions.
    EXPECT_TRUE(ReadSessionLabel(disc, {1, 0, volume + 1}, &label, &importable));
    EXPECT_EQ(std::string(label), "TESTVOL");
    EXPECT_TRUE(importable);
    EXPECT_TRUE(ReadSessionLabel(disc, {1, 0, volume}, &label, &importable));
    EXPECT_FALSE(importable);
    // Zero blocks have no descriptor to take a label from, and here the return value itself is
    // FALSE.
    ImageDisc audio(std::string(blocks * 2048, '\0'), 0);
    EXPECT_FALSE(ReadSessionLabel(audio, {1, 0, blocks}, &label, &importable));
}
