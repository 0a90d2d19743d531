// Real CD image files of layouts built from folders on disk, read back by independent tools.
#include "IsoTestUtil.h"

#include "mastering/model/iso/IsoFields.h"
#include "mastering/model/iso/ProgressDialogs.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

using namespace isotest;

namespace {

// Names that need aliases, empty files, whole-block files, a hidden file, a name beyond ASCII,
// a folder whose directory spans several blocks, and folders `depth` levels deep.
void MakeTree(const fs::path& root, int depth)
{
    // The seed goes up with each file, so no two calls pass the same one.
    uint32_t seed = 1;
    WriteFile(root / "readme.txt", 10, seed++);
    WriteFile(root / "README2.TXT", 700, seed++);
    // This name and the next begin alike, so their 8.3 aliases must be told apart by number:
    // LONGFI~1.HTM and LONGFI~2.HTM.
    WriteFile(root / "Long File Name.html", 3000, seed++);
    WriteFile(root / "Long File Name 2.html", 5000, seed++);
    WriteFile(root / "empty.dat", 0, seed++);
    // 2048 bytes fill one block and 8192 fill four, so neither file has a padded last block.
    WriteFile(root / "exact2048.bin", 2048, seed++);
    WriteFile(root / "exact8192.bin", 8192, seed++);
    WriteFile(root / ".hidden", 33, seed++);
    WriteFile(root / "caf\xC3\xA9.txt", 44, seed++);
    fs::path deep = root;
    // The path grows with each turn: for a depth of 2, level1/file1.txt has 101 bytes and
    // level1/level2/file2.txt has 102. A depth of 0 would leave the empty file below in the root.
    for (int i = 1; i <= depth; ++i) {
        deep /= "level" + std::to_string(i);
        WriteFile(deep / ("file" + std::to_string(i) + ".txt"), 100 + i, seed++);
    }
    WriteFile(deep / "empty-deepest.txt", 0, seed++);
    for (int i = 0; i < 150; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "file number %03d with a long name.txt", i);
        // Sizes run from nothing to just under 5000 bytes: 0 for file 0, 4947 for file 51, then 44
        // for file 52, since 5044 wraps. Files of zero, one, two and three blocks therefore mix in
        // one folder.
        WriteFile(root / "Many Files" / name, static_cast<size_t>(i * 97 % 5000), seed++);
    }
    fs::create_directories(root / "Empty Folder");
}

// Returns an empty string on success, so that a test comparing with "" prints the code and the
// messages when it fails. Messages shown during a successful run are left for the test to take.
std::string WriteImage(Layout& l, const fs::path& image)
{
    int r = l.doc.CreateRealImage(image.string().c_str());
    if (r != 0) {
        std::string why = "CreateRealImage gave " + std::to_string(r);
        for (const std::string& m : TakeMessages())
            why += "; " + m;
        return why;
    }
    return std::string();
}

// Adds the whole folder and writes at once. A test that needs something in between, such as an
// answer or a counter, calls AddTree and WriteImage itself.
std::string BuildImage(Layout& l, const fs::path& src, const fs::path& image)
{
    AddTree(l.doc, src, &l.doc.m_RootFolder);
    return WriteImage(l, image);
}

TEST(IsoImage, Mode1WithJolietReadByTools)
{
    fs::path src = Scratch("img-joliet-src");
    MakeTree(src, 8);
    Layout l("img-joliet");
    l.SetVolume("VEXMARA_TEST");
    fs::path image = l.temp / "joliet.iso";
    ASSERT_EQ(BuildImage(l, src, image), "");
    // A Mode 1 image holds only the 2048 data bytes of each block, so the size must match the
    // block count exactly.
    EXPECT_EQ(fs::file_size(image), static_cast<uintmax_t>(l.doc.m_nDataTrackBlocks) * 2048);
    EXPECT_EQ(CheckWithTools(l.doc, image, "VEXMARA_TEST"), "");

    // The aliases as a long-file-name volume makes them, and the directory of many files spans
    // several blocks in both hierarchies.
    std::string listing;
    isotest::Run("isoinfo -l -i " + Quote(image.string()), &listing);
    EXPECT_NE(listing.find("LONGFI~1.HTM;1"), std::string::npos);
    EXPECT_NE(listing.find("LONGFI~2.HTM;1"), std::string::npos);
    // The two UTF-8 bytes of the accented letter become a single underscore.
    EXPECT_NE(listing.find("CAF_~1.TXT;1"), std::string::npos);
    EXPECT_NE(listing.find("README.TXT;1"), std::string::npos);
    CFileNode* many = l.doc.m_RootFolder.m_Children.FindByName("Many Files");
    ASSERT_NE(many, nullptr);
    // A directory record takes at least 34 bytes, so 150 of them need 5100 bytes, more than two
    // blocks.
    EXPECT_GT(many->m_nBlockCount, 1u);
    // Joliet stores two bytes per character: a name of 36 characters and the 33 fixed bytes make
    // 105 per record, or 15750 bytes for 150 files, which is over seven blocks.
    EXPECT_GT(many->m_nJolietBlockCount, 4u);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST(IsoImage, CharactersBeyondUcs2AreUnderscoresInJoliet)
{
    // U+1F600 and U+1D11E have no UCS-2 form; the longest name fits only when each counts as one.
    const std::string smile = "\xF0\x9F\x98\x80", clef = "\xF0\x9D\x84\x9E";
    fs::path src = Scratch("img-astral-src");
    WriteFile(src / ("smile" + smile + ".txt"), 44, 1);
    // The folder name holds such a character too, so directories are covered as well as files. The
    // inner name has two in a row and must come out with two underscores.
    WriteFile(src / ("clef" + clef) / ("inner" + smile + clef + ".txt"), 3000, 2);
    // 103 letters, one replaced character and ".txt" make 108. Counted as a surrogate pair, the
    // character would bring the name to 109.
    WriteFile(src / ("clef" + clef) / (std::string(103, 'a') + smile + ".txt"), 10, 3);
    Layout l("img-astral");
    l.SetVolume("ASTRAL");
    fs::path image = l.temp / "astral.iso";
    ASSERT_EQ(BuildImage(l, src, image), "");
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(CheckWithTools(l.doc, image, "ASTRAL"), "");

    // No surrogate is written anywhere.
    std::string bytes = ReadAll(image);
    // Joliet names are big-endian, so U+1F600 would begin with D8 3D and U+1D11E with D8 34. The
    // search covers file contents as well, so those must not happen to hold either pair.
    EXPECT_EQ(bytes.find("\xD8\x3D"), std::string::npos);
    EXPECT_EQ(bytes.find("\xD8\x34"), std::string::npos);
    std::string listing;
    EXPECT_EQ(isotest::Run("iso-info --no-header -l " + Quote(image.string()), &listing), 0);
    EXPECT_NE(listing.find("/clef_/:"), std::string::npos) << listing;
    EXPECT_NE(listing.find("inner__.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find(std::string(103, 'a') + "_.txt"), std::string::npos) << listing;
    std::string xorriso;
    // With norock, xorriso takes the names from the Joliet tree. Only a FATAL problem ends the run
    // early, so lesser complaints are searched for in the output below.
    EXPECT_EQ(isotest::Run("xorriso -abort_on FATAL -read_fs norock -indev " + Quote(image.string()) +
                               " -find / -exec lsdl",
                           &xorriso),
              0);
    EXPECT_EQ(xorriso.find("WARNING"), std::string::npos) << xorriso;
    EXPECT_EQ(xorriso.find("SORRY"), std::string::npos) << xorriso;
    EXPECT_NE(xorriso.find("/clef_/inner__.txt"), std::string::npos) << xorriso;
}

TEST(IsoImage, DeepestLayoutIsWrittenAndRead)
{
    // As deep as a layout may be, with a file in the deepest folder that may hold one: the
    // walks over the tree stay within the stack, and the tools read every level.
    fs::path src = Scratch("img-deepest-src");
    WriteFile(src / "bottom.txt", 3000, 5);
    Layout l("img-deepest");
    l.SetVolume("DEEPEST");
    CFileNode* parent = &l.doc.m_RootFolder;
    // Adds kMaxLayoutDepth - 1 folders, each inside the one before. With the root that makes
    // kMaxLayoutDepth folders, the number the walk must report.
    for (int i = 1; i < kMaxLayoutDepth; ++i) {
        // The folders exist only in the layout: made-up find data stands in for what a directory
        // search would return.
        WIN32_FIND_DATAA fd{};
        fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        // Names repeat after ten levels, which does no harm as no two of these folders share a
        // parent. Two characters per level keep the path short.
        std::snprintf(fd.cFileName, sizeof fd.cFileName, "D%d", i % 10);
        parent = l.doc.AddFileNode(&fd, src.string().c_str(), parent, nullptr, PRIORITY_NORMAL);
        ASSERT_NE(parent, nullptr) << i;
    }
    AddTree(l.doc, src, parent);
    // Shows that the deepest folder took the file, so the image really has something to read at
    // the bottom.
    ASSERT_EQ(parent->m_Children.GetCount(), 1);
    EXPECT_TRUE(TakeMessages().empty());
    fs::path image = l.temp / "deepest.iso";
    ASSERT_EQ(WriteImage(l, image), "");
    // isoinfo and xorriso stop at paths far shorter; pycdlib walks every level.
    std::string out;
    // The script prints the slash count, name and SHA-1 of each file it finds, then the number of
    // folders. The shell runs sha1sum only if the script succeeded, so one exit code covers both.
    EXPECT_EQ(isotest::Run("/usr/bin/python3 -c " +
                               Quote("import hashlib, io, pycdlib, sys\n"
                                     "iso = pycdlib.PyCdlib(); iso.open(sys.argv[1]); folders = 0\n"
                                     "for root, dirs, files in iso.walk(joliet_path='/'):\n"
                                     "    folders += 1\n"
                                     "    for f in files:\n"
                                     "        b = io.BytesIO(); iso.get_file_from_iso_fp(b, joliet_path=root + '/' + f)\n"
                                     "        print(root.count('/'), f, hashlib.sha1(b.getvalue()).hexdigest())\n"
                                     "print(folders)\n") +
                               " " + Quote(image.string()) + " && sha1sum " + Quote((src / "bottom.txt").string()),
                           &out),
              0)
        << out;
    // Words are read in the order printed: three for the only file, the folder count, then the sum
    // of the source. This relies on there being one file and on its name having no spaces. The
    // path that sha1sum prints last stays unread.
    std::istringstream lines(out);
    std::string depth, name, sum, folders, sourceSum;
    lines >> depth >> name >> sum >> folders >> sourceSum;
    // The file's folder has a path with one slash per level below the root, hence one less than
    // the folder count.
    EXPECT_EQ(depth, std::to_string(kMaxLayoutDepth - 1));
    EXPECT_EQ(name, "bottom.txt;1");
    EXPECT_EQ(sum, sourceSum);
    EXPECT_EQ(folders, std::to_string(kMaxLayoutDepth));
}

TEST(IsoImage, Level1NamesWithoutJoliet)
{
    fs::path src = Scratch("img-level1-src");
    // Seven levels below the root make eight with it, the most that ISO 9660 allows without
    // extensions.
    MakeTree(src, 7);
    Layout l("img-level1", CDTYPE_DATA, FILENAMES_ISO_LEVEL1);
    l.SetVolume("LEVEL1");
    AddTree(l.doc, src, &l.doc.m_RootFolder);
    // Every suggested name is taken, as after "Yes to All".
    l.app.m_nReplaceAnswer = ANSWER_ISO_YES_TO_ALL;
    // Taking the suggested names changes the layout, so writing asks first whether to save it.
    AnswerMessages(IDNO);
    fs::path image = l.temp / "level1.iso";
    ASSERT_EQ(WriteImage(l, image), "");
    EXPECT_EQ(CheckWithTools(l.doc, image, "LEVEL1"), "");

    std::string listing;
    isotest::Run("isoinfo -l -i " + Quote(image.string()), &listing);
    // Captures the last word of a listing line, after the closing bracket and two spaces. Headings
    // and blank lines do not match and are skipped.
    std::regex entry(R"(\]\s\s(\S+)\s*$)");
    // Allows a file as up to eight characters, an optional extension of up to three and ";1", a
    // folder without a dot, and the two dot entries. README.TXT;1 passes, while LONGFI~1.HTM;1
    // fails because of its tilde.
    std::regex level1(R"(^([A-Z0-9_]{1,8}(\.[A-Z0-9_]{0,3})?;1|[A-Z0-9_]{1,8}|\.|\.\.)$)");
    int names = 0;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, entry)) {
            ++names;
            EXPECT_TRUE(std::regex_match(m[1].str(), level1)) << m[1].str();
        }
    }
    // The folder of many files alone gives 150 names, so a listing that is empty or no longer
    // matches the pattern cannot pass unnoticed.
    EXPECT_GT(names, 150);
}

TEST(IsoImage, XaImageIsTheMode1ImageWithSubheaders)
{
    fs::path src = Scratch("img-xa-src");
    MakeTree(src, 3);
    Layout m1("img-xa-m1");
    Layout xa("img-xa", CDTYPE_DATA, FILENAMES_JOLIET, SECTORS_XA);
    for (Layout* l : {&m1, &xa}) {
        l->SetVolume("XA");
        // These 68 bytes are the four 17-byte volume dates. Both layouts get the same ones before
        // writing, or images made at different moments would differ there and break the byte
        // comparison below.
        std::memcpy(l->doc.m_PrimaryDescriptor + 813, m1.doc.m_PrimaryDescriptor + 813, 68);
        std::memcpy(l->doc.m_JolietDescriptor + 813, m1.doc.m_PrimaryDescriptor + 813, 68);
    }
    fs::path i1 = m1.temp / "m1.iso", ix = xa.temp / "xa.img";
    ASSERT_EQ(BuildImage(m1, src, i1), "");
    ASSERT_EQ(BuildImage(xa, src, ix), "");
    std::string mode1 = ReadAll(i1), units = ReadAll(ix);
    // A unit is an 8-byte subheader followed by 2048 bytes of data.
    ASSERT_EQ(units.size(), static_cast<size_t>(xa.doc.m_nDataTrackBlocks) * 2056);
    std::vector<BYTE> submodes;
    std::string stripped = StripSubheaders(units, &submodes);
    ASSERT_EQ(stripped.size(), mode1.size());
    // Only the XA mark of the three descriptors differs.
    std::set<size_t> marks;
    // The mark sits 1024 bytes into each descriptor, in block 16 at bytes 33792 to 33799. Three
    // descriptors give 24 positions.
    for (size_t b : {16, 17, 18})
        for (size_t i = 0; i < 8; ++i)
            marks.insert(b * 2048 + 1024 + i);
    size_t diffs = 0;
    for (size_t i = 0; i < mode1.size(); ++i)
        if (mode1[i] != stripped[i]) {
            ++diffs;
            EXPECT_TRUE(marks.count(i)) << "byte " << i << " of block " << i / 2048;
        }
    // Each difference is already known to lie in a mark. Equal counts mean that all 24 bytes
    // differ, so no descriptor lacks the mark.
    EXPECT_EQ(diffs, marks.size());
    EXPECT_EQ(stripped.substr(16 * 2048 + 1024, 8), "CD-XA001");

    // Each unit's subheader: both copies alike, and the submode its block calls for.
    std::vector<BYTE> want(xa.doc.m_nDataTrackBlocks, XA_SUBMODE_DATA);
    for (int b = 0; b < 16; ++b)
        want[b] = 0;
    want[16] = want[17] = want[18] = XA_SUBMODE_END_OF_RECORD;
    want[19] = XA_SUBMODE_END_OF_FILE;
    // Marks the last block of an extent: first 20 and count 3 mark block 22. A count of 0, as for
    // an empty file, marks nothing; without that check the block before would be marked.
    auto lastOf = [&](DWORD first, DWORD count) {
        if (count)
            want[first + count - 1] = XA_SUBMODE_END_OF_FILE;
    };
    // The path tables follow one another from block 20: ISO, Joliet, ISO, Joliet. With one block
    // each they end in blocks 20, 21, 22 and 23.
    DWORD iso = BlocksFor(xa.doc.m_nPathTableSize), jol = BlocksFor(xa.doc.m_nJolietPathTableSize);
    lastOf(20, iso);
    lastOf(20 + iso, jol);
    lastOf(20 + iso + jol, iso);
    lastOf(20 + 2 * iso + jol, jol);
    POSITION pos = xa.doc.m_PositionList.GetHeadPosition();
    while (pos) {
        CFileNode* p = xa.doc.m_PositionList.GetNextNode(pos);
        lastOf(p->m_nAbsBlock, p->m_nBlockCount);
        // A folder has a second directory in the Joliet hierarchy, while a file's data is shared
        // by both and is marked once.
        if (p->IsFolder())
            lastOf(p->m_nJolietAbsBlock, p->m_nJolietBlockCount);
    }
    for (size_t u = 0; u < submodes.size(); ++u) {
        const char* h = units.data() + u * 2056;
        // Byte 2 of the subheader is the submode. Bytes 4 to 7 repeat bytes 0 to 3, and the other
        // three bytes of a copy stay zero.
        EXPECT_EQ(static_cast<BYTE>(h[2]), want[u]) << "unit " << u;
        EXPECT_EQ(std::string(h, 4), std::string(h + 4, 4)) << "unit " << u;
        EXPECT_EQ(h[0] | h[1] | h[3], 0) << "unit " << u;
    }

    // The blocks without their subheaders are an image the tools read.
    fs::path plain = xa.temp / "xa-stripped.iso";
    {
        // The enclosing scope closes the stream, so everything is in the file before the tools
        // open it.
        std::ofstream f(plain, std::ios::binary);
        f.write(stripped.data(), static_cast<std::streamsize>(stripped.size()));
    }
    EXPECT_EQ(CheckWithTools(xa.doc, plain, "XA"), "");
}

TEST(IsoImage, AppendedSessionReadAtItsStart)
{
    fs::path src = Scratch("img-append-src");
    MakeTree(src, 2);
    Layout l("img-append");
    l.SetVolume("SESSION2");
    // Block addresses count from here, though the image file itself begins with the session's
    // first block.
    l.doc.m_nSessionStartBlock = 30000;
    fs::path image = l.temp / "append.iso";
    ASSERT_EQ(BuildImage(l, src, image), "");
    // The first path table lies 20 blocks into the session: 30000 + 20.
    EXPECT_EQ(l.doc.m_nPathTableAbsBlock, 30020u);
    EXPECT_EQ(l.doc.m_RootFolder.m_nAbsBlock, l.doc.m_RootFolder.m_nRelBlock + 30000);
    EXPECT_EQ(CheckWithTools(l.doc, image, "SESSION2"), "");
}

TEST(IsoImage, SmallestImagesAndPartialBlocks)
{
    {
        Layout l("img-root-m1", CDTYPE_DATA, FILENAMES_ISO_LEVEL1);
        fs::path image = l.temp / "root.iso";
        ASSERT_EQ(l.doc.CreateRealImage(image.string().c_str()), 0);
        std::string s = ReadAll(image);
        // 16 blocks of system area, descriptors in 16 to 19, two path tables and the root
        // directory make 23.
        ASSERT_EQ(s.size(), 23u * 2048);
        // Without Joliet, blocks 17 and 18 both repeat the primary descriptor.
        EXPECT_EQ(s.substr(16 * 2048, 2048), s.substr(17 * 2048, 2048));
        EXPECT_EQ(s.substr(16 * 2048, 2048), s.substr(18 * 2048, 2048));
        // The system area is all zeros, so the first byte that is not zero is the type byte of the
        // first descriptor.
        EXPECT_EQ(s.find_first_not_of('\0'), 16u * 2048);
    }
    {
        Layout l("img-root-xa", CDTYPE_DATA, FILENAMES_JOLIET, SECTORS_XA);
        fs::path image = l.temp / "root.img";
        ASSERT_EQ(l.doc.CreateRealImage(image.string().c_str()), 0);
        std::string s = ReadAll(image);
        // Joliet adds two path tables and a second root directory to the 23 blocks: 26 units.
        ASSERT_EQ(s.size(), 26u * 2056);
        // Skips the 8-byte subheader to reach the descriptor type, where 2 marks the Joliet
        // descriptor.
        EXPECT_EQ(static_cast<BYTE>(s[18 * 2056 + 8]), 2);
        EXPECT_EQ(static_cast<BYTE>(s[19 * 2056 + 2]), 0x89);
        EXPECT_EQ(s.substr(0, 16 * 2056), std::string(16 * 2056, '\0'));
    }
    for (BYTE mode : {SECTORS_MODE1, SECTORS_XA}) {
        fs::path src = Scratch("img-3000-src");
        // 3000 bytes fill one block and 952 bytes of a second, leaving 1096 bytes that must be
        // zeros.
        WriteFile(src / "DATA.BIN", 3000, 9);
        WriteFile(src / "EMPTY.BIN", 0, 9);
        Layout l("img-3000", CDTYPE_DATA, FILENAMES_DOS83, mode);
        fs::path image = l.temp / "3000.img";
        ASSERT_EQ(BuildImage(l, src, image), "");
        CFileNode* f = l.doc.m_RootFolder.m_Children.FindByName("DATA.BIN");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->m_nBlockCount, 2u);
        // In an XA image the data starts 8 bytes into each unit; in Mode 1 the offset is 0. The
        // same arithmetic then serves both.
        const size_t unit = mode == SECTORS_XA ? 2056 : 2048, head = unit - 2048;
        std::string s = ReadAll(image), data = ReadAll(src / "DATA.BIN");
        std::string second = s.substr((f->m_nAbsBlock + 1) * unit + head, 2048);
        EXPECT_EQ(second.substr(0, 952), data.substr(2048));
        EXPECT_EQ(second.substr(952), std::string(1096, '\0'));
        if (mode == SECTORS_XA) {
            // The first of the two units is plain data, and the second carries the end-of-file
            // submode.
            EXPECT_EQ(static_cast<BYTE>(s[f->m_nAbsBlock * unit + 2]), 0x08);
            EXPECT_EQ(static_cast<BYTE>(s[(f->m_nAbsBlock + 1) * unit + 2]), 0x89);
        }
    }
}

TEST(IsoImage, TargetMayNotBeASourceOrTheProject)
{
    fs::path src = Scratch("img-target-src");
    WriteFile(src / "keep.bin", 5000, 5);
    WriteFile(src / "project.vxm", 300, 6);
    const std::string before = ReadAll(src / "keep.bin");
    Layout l("img-target");
    AddTree(l.doc, src, &l.doc.m_RootFolder);
    AnswerMessages(IDOK);
    EXPECT_EQ(l.doc.CreateRealImage((src / "keep.bin").string().c_str()), 110);
    // Unchanged contents show that the refusal came before the target was opened for writing,
    // which would have emptied it.
    EXPECT_EQ(ReadAll(src / "keep.bin"), before);
    auto shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("keep.bin"), std::string::npos);
    // Through a link, too.
    fs::create_symlink(src / "keep.bin", l.temp / "link.iso");
    EXPECT_EQ(l.doc.CreateRealImage((l.temp / "link.iso").string().c_str()), 110);
    EXPECT_EQ(ReadAll(src / "keep.bin"), before);
    // Drops the message about the link, so that the count at the end covers only the project.
    TakeMessages();

    // This layout has no files, so only its own project path can be the reason for the refusal.
    Layout p("img-target-project");
    p.doc.SetPathName((l.temp / "layout.vxm").string().c_str());
    WriteFile(l.temp / "layout.vxm", 1234, 7);
    EXPECT_EQ(p.doc.CreateRealImage((l.temp / "layout.vxm").string().c_str()), 110);
    EXPECT_EQ(fs::file_size(l.temp / "layout.vxm"), 1234u);
    EXPECT_EQ(TakeMessages().size(), 1u);
}

struct ObserverReset {
    // The observer is static and outlives the test, while the lambdas capture locals by reference.
    // The destructor clears it even when a failed ASSERT returns early.
    ~ObserverReset() { CImageProgressDlg::SetObserver(nullptr); }
};

TEST(IsoImage, SourceChangedWhileWritingStopsTheRun)
{
    // The file of 6000 bytes once grows and once shrinks after the layout has recorded its size.
    for (size_t newSize : {size_t(10000), size_t(100)}) {
        fs::path src = Scratch("img-changed-src");
        WriteFile(src / "a.bin", 6000, 1);
        WriteFile(src / "b.bin", 6000, 2);
        Layout l("img-changed");
        AddTree(l.doc, src, &l.doc.m_RootFolder);
        ObserverReset reset;
        bool done = false;
        CImageProgressDlg::SetObserver([&](CImageProgressDlg&) {
            // The observer is called repeatedly; the flag makes the change happen once, at the
            // first call.
            if (!done) {
                WriteFile(src / "b.bin", newSize, 3);
                done = true;
            }
        });
        AnswerMessages(IDOK);
        fs::path image = l.temp / "changed.iso";
        EXPECT_EQ(l.doc.CreateRealImage(image.string().c_str()), 110);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"File size chanaged in " + (src / "b.bin").string()});
        // A failed image stays as far as it was written.
        EXPECT_TRUE(fs::exists(image));
    }
}

TEST(IsoImage, CancelDeletesTheImageAndAMissingSourceKeepsIt)
{
    fs::path src = Scratch("img-cancel-src");
    for (int i = 0; i < 20; ++i)
        WriteFile(src / ("f" + std::to_string(i) + ".bin"), 100000, static_cast<uint32_t>(i));
    {
        Layout l("img-cancel");
        AddTree(l.doc, src, &l.doc.m_RootFolder);
        ObserverReset reset;
        CImageProgressDlg::SetObserver([](CImageProgressDlg& dlg) {
            // Waits until part of the image is written, so that there is a file to delete.
            if (dlg.GetPercent() >= 30)
                dlg.m_bCancel = TRUE;
        });
        fs::path image = l.temp / "cancel.iso";
        EXPECT_EQ(l.doc.CreateRealImage(image.string().c_str()), 110);
        EXPECT_FALSE(fs::exists(image));
        EXPECT_TRUE(TakeMessages().empty());
    }
    {
        // This case comes second because it removes f7.bin from the folder that both cases use.
        Layout l("img-missing");
        AddTree(l.doc, src, &l.doc.m_RootFolder);
        ObserverReset reset;
        bool done = false;
        CImageProgressDlg::SetObserver([&](CImageProgressDlg&) {
            if (!done)
                fs::remove(src / "f7.bin");
            done = true;
        });
        AnswerMessages(IDOK);
        fs::path image = l.temp / "missing.iso";
        EXPECT_EQ(l.doc.CreateRealImage(image.string().c_str()), 110);
        EXPECT_EQ(TakeMessages(),
                  std::vector<std::string>{"Failed to open the source file \"" + (src / "f7.bin").string() + "\"."});
        EXPECT_TRUE(fs::exists(image));
    }
}

TEST(IsoImage, LargeFilesAreCopiedWholeInBothSectorModes)
{
    // Around the size from which the kernel copies, beyond one piece of a read or a copy, and
    // each with a last block the file fills partly or wholly.
    fs::path src = Scratch("img-large-src");
    WriteFile(src / "a.bin", 256u << 10, 1);
    // One byte over 128 blocks gives a 129th block holding a single byte. The next file is one
    // byte short of 128 full blocks.
    WriteFile(src / "b.bin", (256u << 10) + 1, 2);
    WriteFile(src / "c.bin", (256u << 10) - 1, 3);
    WriteFile(src / "d.bin", (1u << 20) + 3000, 4);
    // 17 MiB are 8704 blocks, and the 5 bytes left over make one more.
    WriteFile(src / "e.bin", (17u << 20) + 5, 5);
    WriteFile(src / "small.txt", 10, 6);
    Layout m1("img-large-m1");
    Layout xa("img-large-xa", CDTYPE_DATA, FILENAMES_JOLIET, SECTORS_XA);
    for (Layout* l : {&m1, &xa}) {
        l->SetVolume("LARGE");
        std::memcpy(l->doc.m_PrimaryDescriptor + 813, m1.doc.m_PrimaryDescriptor + 813, 68);
        std::memcpy(l->doc.m_JolietDescriptor + 813, m1.doc.m_PrimaryDescriptor + 813, 68);
    }
    fs::path i1 = m1.temp / "large.iso", ix = xa.temp / "large.img";
    ASSERT_EQ(BuildImage(m1, src, i1), "");
    ASSERT_EQ(BuildImage(xa, src, ix), "");
    EXPECT_EQ(fs::file_size(i1), static_cast<uintmax_t>(m1.doc.m_nDataTrackBlocks) * 2048);
    EXPECT_EQ(CheckWithTools(m1.doc, i1, "LARGE"), "");

    // The XA image is the Mode 1 one with subheaders; each file's last unit ends the file.
    std::string units = ReadAll(ix);
    ASSERT_EQ(units.size(), static_cast<size_t>(xa.doc.m_nDataTrackBlocks) * 2056);
    std::vector<BYTE> submodes;
    std::string stripped = StripSubheaders(units, &submodes), mode1 = ReadAll(i1);
    ASSERT_EQ(stripped.size(), mode1.size());
    // Starts after the descriptors, whose XA marks differ. EXPECT_TRUE keeps a mismatch from
    // printing both images.
    EXPECT_TRUE(stripped.substr(19 * 2048) == mode1.substr(19 * 2048));
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin"}) {
        CFileNode* f = xa.doc.m_RootFolder.m_Children.FindByName(name);
        ASSERT_NE(f, nullptr);
        // For a.bin, units 0 to 126 must be data and unit 127 the end of the file.
        for (DWORD b = 0; b < f->m_nBlockCount; ++b)
            ASSERT_EQ(submodes[f->m_nAbsBlock + b], b + 1 == f->m_nBlockCount ? XA_SUBMODE_END_OF_FILE : XA_SUBMODE_DATA)
                << name << " block " << b;
    }
    EXPECT_TRUE(TakeMessages().empty());
}

// Opens of the files in a folder while the image is made, by name.
class OpenCounter {
public:
    // Events queue up from here on, so construct it after the files are written and added. The
    // watch covers the folder itself, not its subfolders.
    explicit OpenCounter(const fs::path& dir) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, dir.c_str(), IN_OPEN);
    }
    ~OpenCounter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    // Empties the queue and counts the events by file name. The descriptor does not block, so read
    // fails once nothing is left and the loop ends instead of waiting.
    std::map<std::string, int> Take()
    {
        std::map<std::string, int> opens;
        // The alignment lets the bytes be read as inotify_event structures.
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                // An event about the watched folder itself carries no name, and opens of
                // subfolders are left out.
                if (e->len && !(e->mask & IN_ISDIR))
                    ++opens[e->name];
                // Events vary in size: len counts the name together with its padding, so this
                // lands on the next event.
                p += sizeof(inotify_event) + e->len;
            }
        return opens;
    }
    bool Ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

TEST(IsoImage, EachSourceIsOpenedOnce)
{
    fs::path src = Scratch("img-once-src");
    WriteFile(src / "small.txt", 700, 1);
    WriteFile(src / "large.bin", 600000, 2);
    WriteFile(src / "empty.dat", 0, 3);
    for (BYTE mode : {SECTORS_MODE1, SECTORS_XA}) {
        Layout l("img-once", CDTYPE_DATA, FILENAMES_JOLIET, mode);
        AddTree(l.doc, src, &l.doc.m_RootFolder);
        OpenCounter counter(src);
        ASSERT_TRUE(counter.Ok());
        ASSERT_EQ(WriteImage(l, l.temp / "once.iso"), "");
        // Comparing whole maps catches a file opened twice, one not opened at all and any other
        // file opened in the folder.
        EXPECT_EQ(counter.Take(), (std::map<std::string, int>{{"empty.dat", 1}, {"large.bin", 1}, {"small.txt", 1}}))
            << "sector mode " << int(mode);
    }
}

TEST(IsoImage, ASourceThatIsNoRegularFileStopsTheRun)
{
    // A FIFO in a file's place would never end: it is a source that cannot be opened.
    fs::path src = Scratch("img-fifo-src");
    // A regular file while the tree is added, so the layout takes it in as 10 bytes; the FIFO
    // replaces it only afterwards.
    WriteFile(src / "a pipe", 10, 1);
    WriteFile(src / "z.bin", 8u << 20, 2);
    Layout l("img-fifo");
    AddTree(l.doc, src, &l.doc.m_RootFolder);
    fs::remove(src / "a pipe");
    ASSERT_EQ(mkfifo((src / "a pipe").c_str(), 0600), 0);
    AnswerMessages(IDOK);
    fs::path image = l.temp / "fifo.iso";
    EXPECT_EQ(l.doc.CreateRealImage(image.string().c_str()), 110);
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{"Failed to open the source file \"" + (src / "a pipe").string() + "\"."});
    // The image stays as far as it was written, and holds no more of the disk than that.
    struct stat st {};
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    EXPECT_LT(st.st_size, 1 << 20);
    // st_size is the length and st_blocks the space really taken, in units of 512 bytes. Space
    // reserved for the 8 MiB of z.bin would show up here even if the length were small.
    EXPECT_LT(st.st_blocks * 512, 1 << 20);
}

TEST(IsoImage, ProgressDialogTexts)
{
    Layout l("img-texts");
    l.doc.SetPathName("/home/user/projects/discs/2024/holiday pictures/layout.vxm");
    ObserverReset reset;
    CString from, to;
    CImageProgressDlg::SetObserver([&](CImageProgressDlg& dlg) {
        from = dlg.GetFromText();
        to = dlg.GetToText();
    });
    fs::path image = l.temp / "texts.iso";
    ASSERT_EQ(l.doc.CreateRealImage(image.string().c_str()), 0);
    // Looks for the file names alone, so a path shortened to fit the dialog passes too.
    EXPECT_NE(std::string(from).find("layout.vxm"), std::string::npos);
    EXPECT_NE(std::string(to).find("texts.iso"), std::string::npos);
}

} // namespace

namespace {

TEST(IsoImage, ImageLayoutWritesItsImageFile)
{
    Layout l("img-from-image", CDTYPE_DATA_IMAGE);
    fs::path src = Scratch("img-from-image-src");
    WriteFile(src / "a.bin", 70000, 4);
    fs::path made = l.temp / "made.iso";
    ASSERT_EQ(isotest::Run("genisoimage -quiet -V MADE -o " + Quote(made.string()) + " " + Quote(src.string())), 0);
    l.doc.m_strImageFilePath = made.string().c_str();
    fs::path copy = l.temp / "copy.iso";
    ASSERT_EQ(l.doc.CreateRealImage(copy.string().c_str()), 0);
    // The image must be copied byte for byte, not built anew.
    EXPECT_EQ(ReadAll(copy), ReadAll(made));
    AnswerMessages(IDOK);
    // The image file is the source of this layout, so it may not be the target either. The earlier
    // copy then proves that it was left unchanged.
    EXPECT_EQ(l.doc.CreateRealImage(made.string().c_str()), 110);
    EXPECT_EQ(TakeMessages().size(), 1u);
    EXPECT_EQ(ReadAll(copy), ReadAll(made));
}

} // namespace
