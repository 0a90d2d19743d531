/*
 * Checks how a layout document turns into bytes and back. StoreContents serializes a document into
 * memory, and the tests compare those bytes with hand-built ones, measure offsets in them, or
 * damage them and pass them to LoadContents, which must refuse them and leave the document
 * cleared. Later tests save and open real compound files in scratch directories and compare the
 * message boxes recorded by the test hooks. Those records outlive a test, so a test that reads
 * boxes first resets the hooks and sets a standing answer.
 */
#include "ModelTestUtil.h"
#include "mastering/model/ModelIds.h"
#include "platform/classlib/gui/testhooks.h"
#include "platform/ole/storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

using namespace modeltest;

namespace {

using Bytes = std::vector<BYTE>;

// Gives the bytes that the Contents stream of a saved file holds, without touching the disk. The
// archive buffers its output, so it must be closed before the length is read, or the file would
// still be short.
Bytes StoreContents(CVEXMARADoc& doc)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = &doc;
        doc.Serialize(ar);
        ar.Close();
    }
    ULONGLONG n = file.GetLength();
    Bytes bytes(static_cast<size_t>(n));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(n));
    return bytes;
}

// Takes ints so that byte lists need no cast for each value; the low eight bits are kept.
void Put(Bytes& b, std::initializer_list<int> v)
{
    for (int x : v)
        b.push_back(static_cast<BYTE>(x));
}

// Low byte first, as the archive writes a DWORD: 300 becomes 2C 01 00 00.
void Put32(Bytes& b, DWORD v)
{
    Put(b, {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

void PutTime(Bytes& b, const FILETIME& t)
{
    Put32(b, t.dwLowDateTime);
    Put32(b, t.dwHighDateTime);
}

// The settings object is a fixture member, so it exists before a test makes its first document and
// outlives the documents local to the test.
struct ProjectTest : ::testing::Test {
    CVEXMARASettings app;
};

// Shows n bytes from an offset as text, so that a failed comparison is readable. A range running
// past the end gives a shorter string and no error. Each byte is followed by a space, hence the
// trailing space in the expected strings.
std::string Hex(const Bytes& b, size_t from, size_t n)
{
    std::string s;
    // Two digits, the space and the terminator.
    char buf[4];
    for (size_t i = from; i < from + n && i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", b[i]);
        s += buf;
    }
    return s;
}

} // namespace

// Spells out the whole stream of a new data layout, so a change to the order, width or default of
// a stored field fails here. Short strings are a length byte and their characters: 0x0D is the 13
// characters of the signature, and an empty string is a lone 0x00.
TEST_F(ProjectTest, EmptyDataLayoutIsTheKnownByteSequence)
{
    CVEXMARADoc doc;
    doc.NewImage(CDTYPE_DATA);
    Bytes got = StoreContents(doc);

    Bytes want;
    Put(want, {0x0D});
    for (char c : std::string("ORV_CDIMAGE32"))
        want.push_back(static_cast<BYTE>(c));
    Put(want, {0x01});
    Put32(want, 20);
    Put32(want, 20);
    Put32(want, 0);
    // The second byte is the empty source disc name, which one of the damage cases below replaces
    // by a huge length.
    Put(want, {0x01, 0x00});
    Put32(want, 0);
    Put(want, {0x00});
    Put32(want, 0);
    // Three one-byte options, the eight bytes of the specific date and two empty strings.
    Put(want, {0x02, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00});
    // Both descriptors are copied from the document itself, so this comparison covers their place
    // and length. What they contain is looked at separately at the end.
    want.insert(want.end(), doc.m_PrimaryDescriptor, doc.m_PrimaryDescriptor + 2048);
    want.insert(want.end(), doc.m_JolietDescriptor, doc.m_JolietDescriptor + 2048);
    Put32(want, 0);
    // The root's name "\", its short name "~1" and two empty strings, then drive type 3 and
    // attributes 0x91, low byte first. 0x91 is 0x80 + 0x10 + 0x01: normal, directory and
    // read-only.
    Put(want, {0x01, 0x5C, 0x02, 0x7E, 0x31, 0x00, 0x00, 0x03, 0x00, 0x91, 0, 0, 0});
    PutTime(want, doc.m_RootFolder.m_ftCreation);
    PutTime(want, doc.m_RootFolder.m_ftLastAccess);
    PutTime(want, doc.m_RootFolder.m_ftLastWrite);
    // A size of zero in two halves, then block 20 and a block count of 1.
    Put32(want, 0);
    Put32(want, 0);
    Put32(want, 20);
    Put32(want, 1);
    // The first four bytes end the root record: priority, imported flag and a two-byte child count
    // of zero.
    Put(want, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    // Sizes come first, so that a missing or extra field is reported as a difference in length
    // with the last 40 bytes stored, before thousands of bytes are compared.
    ASSERT_EQ(got.size(), want.size()) << Hex(got, got.size() > 40 ? got.size() - 40 : 0, 40);
    EXPECT_EQ(got, want);
    // The descriptor templates hold the data preparer and the dates of the new layout.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc.m_PrimaryDescriptor + 446), 19), "QUARLEN SOFTWORKERS");
    // Joliet text has two bytes for each character, high byte first, so the letter stands one byte
    // later than in the primary descriptor.
    EXPECT_EQ(doc.m_JolietDescriptor[447], 'Q');
    // Sixteen '0' digits are how a volume descriptor says that a date is not set.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc.m_PrimaryDescriptor + 847), 16), std::string(16, '0'));
}

// Covers the forms that a small layout does not reach: a count that needs both its bytes, a string
// too long for one length byte, and a class tag that refers back to an earlier one. The offsets
// are summed from field widths, so a new stored field means changing these sums too.
TEST_F(ProjectTest, LongCountsAndStringPrefixes)
{
    CVEXMARADoc doc;
    doc.NewImage(CDTYPE_DATA);
    // 300 characters with the slash. A single length byte holds up to 254, since 0xFF announces
    // the longer form.
    std::string longPath = "/" + std::string(299, 'p');
    // 300 children make the count 0x012C, which one byte could not hold.
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.TXT", i);
        WIN32_FIND_DATAA fd = FindData(name, FILE_ATTRIBUTE_NORMAL, 100);
        ASSERT_NE(doc.AddFileNode(&fd, i == 0 ? CString(longPath.c_str()) : CString("/src"), &doc.m_RootFolder,
                                  nullptr, PRIORITY_NORMAL),
                  nullptr);
    }
    Bytes b = StoreContents(doc);
    // The root record: number, "\", "~1", level-1 name, source path, drive type, attributes,
    // three times, size, block, count, priority, imported, then the 300 children.
    size_t root = 1 + 13 + 1 + 4 + 4 + 4 + 1 + 1 + 4 + 1 + 4 + 3 + 8 + 1 + 1 + 4096;
    // The header is 51 bytes, so with both descriptors the root record starts at 4147. Its fields
    // before the count take 59 bytes, which puts the child count at 4206.
    size_t count = root + 4 + 2 + 3 + 1 + 1 + 2 + 4 + 24 + 4 + 4 + 4 + 4 + 1 + 1;
    EXPECT_EQ(Hex(b, count, 2), "2C 01 ");
    // A class met for the first time is written as FF FF, its schema 2 and the length of its name,
    // 9, two bytes each.
    EXPECT_EQ(Hex(b, count + 2, 6), "FF FF 02 00 09 00 ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[count + 8]), 9), "CFileNode");
    // The first child: number, name "F000.TXT", no 8.3 name, no level-1 name, then its path.
    size_t child = count + 17;
    EXPECT_EQ(Hex(b, child + 4, 1), "08 ");
    // Four bytes of number, nine for the name with its length byte, and one for each of the two
    // empty strings.
    size_t path = child + 4 + 9 + 1 + 1;
    // FF says that a two-byte length follows, and 2C 01 is 300.
    EXPECT_EQ(Hex(b, path, 3), "FF 2C 01 ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[path + 3]), 300), longPath);
    // Every later child is tagged with the class's index.
    size_t second = path + 3 + 300 + 2 + 4 + 24 + 16 + 2 + 2;
    // The high bit marks a class reference and the rest is the index, so class 1 is the word
    // 0x8001, stored as 01 80. The sum above ends with the first child's own child count, two zero
    // bytes.
    EXPECT_EQ(Hex(b, second, 2), "01 80 ");
}

// Fills the fields with telling values, saves, drops the document and loads the bytes into a new
// one, so a field that is skipped, swapped or cut short shows up. The node pointers die with the
// first document; only the bytes and the full paths leave the inner block, and the paths find the
// same nodes again.
TEST_F(ProjectTest, EveryFieldSurvivesSaveAndOpen)
{
    Bytes saved;
    std::vector<std::string> paths;
    {
        CVEXMARADoc doc;
        doc.NewImage(CDTYPE_MIXED);
        doc.m_nFileNameOption = FILENAMES_ISO_LEVEL1;
        doc.m_nSectorMode = SECTORS_MODE1;
        doc.m_nDateOption = DATES_SPECIFIC;
        doc.m_ftSpecificDate = {0x11223344, 0x01D55667};
        doc.m_strSourceDiscName = "Old disc";
        doc.m_dwSourceDiscId = 0xCAFEBABE;
        doc.m_bSessionImported = 1;
        doc.m_nSessionStartBlock = 11400;
        doc.m_strImageFilePath = "/images/x.iso";
        doc.m_strSecondPath = "second";
        // The two patterns differ and change from byte to byte, so exchanged or shifted
        // descriptors cannot pass: index 1 holds 7 in one and 14 in the other.
        for (int i = 0; i < 2048; ++i) {
            doc.m_PrimaryDescriptor[i] = static_cast<BYTE>(i * 7);
            doc.m_JolietDescriptor[i] = static_cast<BYTE>(i * 13 + 1);
        }
        WIN32_FIND_DATAA dir = FindData("Docs", FILE_ATTRIBUTE_DIRECTORY);
        CFileNode* docs = doc.AddFileNode(&dir, "/src/Docs", &doc.m_RootFolder, nullptr, PRIORITY_FASTER);
        // The fourth argument is the 8.3 name, and the last one becomes the low half of the last
        // write time.
        WIN32_FIND_DATAA f1 = FindData("Read Me.txt", FILE_ATTRIBUTE_NORMAL, 5000, "README~1.TXT", 77);
        f1.ftCreationTime = {1, 2};
        f1.ftLastAccessTime = {3, 4};
        f1.nFileSizeHigh = 0;
        CFileNode* readme = doc.AddFileNode(&f1, "/src/Docs/Read Me.txt", docs, nullptr, PRIORITY_FASTEST);
        readme->SetIsoName("READ_ME.TXT");
        WIN32_FIND_DATAA f2 = FindData("old.bin", FILE_ATTRIBUTE_NORMAL, 123);
        CFileNode* old = doc.AddFileNode(&f2, "", &doc.m_RootFolder, nullptr, PRIORITY_NORMAL);
        // Set by hand after adding. An imported file must keep the block given here and stay out
        // of the rebuilt position list.
        old->m_bImported = 1;
        old->m_nRelBlock = 999;
        doc.AddCDAudioTrack("Track 1", "Album", 0x12345678, 3, 4500, 2, 1000, TRACK_KIND_CD);
        // Five audio sectors of 2352 bytes.
        WIN32_FIND_DATAA w = FindData("song.wav", FILE_ATTRIBUTE_NORMAL, 2352 * 5);
        doc.AddWaveTrack(&w, "/music/song.wav", TRACK_KIND_WAVE);
        saved = StoreContents(doc);
        for (CFileNode* n : {&doc.m_RootFolder, docs, readme, old})
            paths.push_back(static_cast<LPCSTR>(n->GetFullPath()));
    }
    CVEXMARADoc doc;
    CString error;
    ASSERT_TRUE(doc.LoadContents(saved.data(), saved.size(), &error)) << error;
    EXPECT_EQ(doc.m_nCDType, CDTYPE_MIXED);
    EXPECT_EQ(doc.m_nFileNameOption, FILENAMES_ISO_LEVEL1);
    EXPECT_EQ(doc.m_nSectorMode, SECTORS_MODE1);
    EXPECT_EQ(doc.m_nDateOption, DATES_SPECIFIC);
    EXPECT_EQ(doc.m_ftSpecificDate.dwLowDateTime, 0x11223344u);
    EXPECT_EQ(doc.m_ftSpecificDate.dwHighDateTime, 0x01D55667u);
    EXPECT_EQ(std::string(doc.m_strSourceDiscName), "Old disc");
    EXPECT_EQ(doc.m_dwSourceDiscId, 0xCAFEBABEu);
    EXPECT_EQ(doc.m_bSessionImported, 1);
    EXPECT_EQ(doc.m_nSessionStartBlock, 11400u);
    EXPECT_EQ(std::string(doc.m_strImageFilePath), "/images/x.iso");
    EXPECT_EQ(std::string(doc.m_strSecondPath), "second");
    // The root has number 0, so the counter equals the three nodes added: Docs is 1, Read Me.txt
    // is 2 and old.bin is 3.
    EXPECT_EQ(doc.m_nNodeCounter, 3u);
    // In this mixed layout the count is one more than the entries of the track list, of which
    // there are two.
    EXPECT_EQ(doc.m_nTrackCount, 3);
    for (int i = 0; i < 2048; ++i) {
        ASSERT_EQ(doc.m_PrimaryDescriptor[i], static_cast<BYTE>(i * 7));
        ASSERT_EQ(doc.m_JolietDescriptor[i], static_cast<BYTE>(i * 13 + 1));
    }
    CFileNode* docs = doc.m_RootFolder.FindByPath(paths[1].c_str());
    CFileNode* readme = doc.m_RootFolder.FindByPath(paths[2].c_str());
    CFileNode* old = doc.m_RootFolder.FindByPath(paths[3].c_str());
    ASSERT_TRUE(docs && readme && old);
    // A stored record names no parent, so loading has to link each node to its folder again.
    EXPECT_EQ(readme->m_pParent, docs);
    EXPECT_EQ(docs->m_pParent, &doc.m_RootFolder);
    EXPECT_EQ(std::string(readme->ShortName()), "README~1.TXT");
    EXPECT_EQ(std::string(readme->IsoName()), "READ_ME.TXT");
    EXPECT_EQ(std::string(readme->m_strSourcePath), "/src/Docs/Read Me.txt");
    EXPECT_EQ(readme->m_nSizeLow, 5000u);
    // 5000 bytes need three blocks of 2048, as two hold 4096.
    EXPECT_EQ(readme->m_nBlockCount, 3u);
    EXPECT_EQ(readme->m_nPriority, PRIORITY_FASTEST);
    EXPECT_EQ(readme->m_ftCreation.dwLowDateTime, 1u);
    EXPECT_EQ(readme->m_ftLastAccess.dwHighDateTime, 4u);
    EXPECT_EQ(readme->m_ftLastWrite.dwLowDateTime, 77u);
    // The find data said just normal. Adding the file set read-only as well, and both must come
    // back.
    EXPECT_EQ(readme->m_dwAttributes, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(docs->m_nPriority, PRIORITY_FASTER);
    EXPECT_EQ(old->m_bImported, 1);
    EXPECT_EQ(old->m_nRelBlock, 999u);
    // The node lists are rebuilt: every folder and every file not imported, by node number.
    std::vector<CFileNode*> position;
    POSITION pos = doc.m_PositionList.GetHeadPosition();
    while (pos)
        position.push_back(doc.m_PositionList.GetNextNode(pos));
    EXPECT_EQ(position, (std::vector<CFileNode*>{&doc.m_RootFolder, docs, readme}));
    // The root and Docs.
    EXPECT_EQ(doc.m_FolderList.GetCount(), 2);
    EXPECT_TRUE(doc.m_NodeIndex.IsEmpty());

    ASSERT_EQ(doc.m_TrackList.GetCount(), 2);
    CTrackNode* t1 = static_cast<CTrackNode*>(doc.m_TrackList.GetHead());
    CTrackNode* t2 = static_cast<CTrackNode*>(doc.m_TrackList.GetTail());
    EXPECT_EQ(t1->m_wTrackNumber, 1);
    EXPECT_EQ(t1->m_nKind, TRACK_KIND_CD);
    EXPECT_EQ(std::string(t1->m_strCDTitle), "Album");
    EXPECT_EQ(t1->m_dwSourceDiscId, 0x12345678u);
    EXPECT_EQ(t1->m_nSourceTrack, 3);
    EXPECT_EQ(t1->m_dwSourceStart, 4500u);
    EXPECT_EQ(t1->m_nControl, 2);
    EXPECT_EQ(t1->m_dwLength, 1000u);
    EXPECT_EQ(t2->m_nKind, TRACK_KIND_WAVE);
    EXPECT_EQ(std::string(t2->m_strFilePath), "/music/song.wav");
    // The second track begins after the 1000 blocks of the first and a gap of 150 blocks, which is
    // two seconds at 75 blocks a second.
    EXPECT_EQ(t2->m_dwStartBlock, t1->m_dwStartBlock + 1000 + 150);
    // Saving again gives the same bytes.
    EXPECT_EQ(StoreContents(doc), saved);
}

// The nodes are added as c, a, b and so get the numbers 1, 2 and 3 after the root's 0. A list
// rebuilt by name would read "\abc" instead.
TEST_F(ProjectTest, PositionListFollowsNodeNumbersWhateverTheTreeOrder)
{
    Bytes saved;
    {
        CVEXMARADoc doc;
        doc.NewImage(CDTYPE_DATA);
        for (const char* name : {"c", "a", "b"}) {
            WIN32_FIND_DATAA fd = FindData(name, FILE_ATTRIBUTE_NORMAL, 1);
            doc.AddFileNode(&fd, "/x", &doc.m_RootFolder, nullptr, PRIORITY_NORMAL);
        }
        saved = StoreContents(doc);
    }
    CVEXMARADoc doc;
    ASSERT_TRUE(doc.LoadContents(saved.data(), saved.size()));
    std::string order;
    POSITION pos = doc.m_PositionList.GetHeadPosition();
    while (pos)
        order += static_cast<LPCSTR>(doc.m_PositionList.GetNextNode(pos)->LongName());
    EXPECT_EQ(order, "\\cab");
}

namespace {

// A layout with every kind of record, as saved.
Bytes SampleContents()
{
    // Two nested folders put one node's record inside another's, and the track brings in a second
    // class. The root has exactly one child, which the tests that patch these bytes rely on.
    CVEXMARADoc doc;
    doc.NewImage(CDTYPE_MIXED);
    WIN32_FIND_DATAA dir = FindData("Docs", FILE_ATTRIBUTE_DIRECTORY);
    CFileNode* docs = doc.AddFileNode(&dir, "/src/Docs", &doc.m_RootFolder, nullptr, PRIORITY_NORMAL);
    WIN32_FIND_DATAA sub = FindData("Sub", FILE_ATTRIBUTE_DIRECTORY);
    CFileNode* s = doc.AddFileNode(&sub, "/src/Docs/Sub", docs, nullptr, PRIORITY_NORMAL);
    WIN32_FIND_DATAA f = FindData("a.txt", FILE_ATTRIBUTE_NORMAL, 100);
    doc.AddFileNode(&f, "/src/Docs/Sub/a.txt", s, nullptr, PRIORITY_NORMAL);
    doc.AddCDAudioTrack("Track", "Title", 1, 1, 0, 0, 300, TRACK_KIND_CD);
    return StoreContents(doc);
}

// Where the first child's class tag stands in SampleContents (the "Docs" folder).
size_t FirstChildTag(const Bytes& b)
{
    // Six bytes stand between the start of a new-class tag and the name: FF FF, the schema and the
    // name length. The first node alone spells the name out, as later ones refer back to it. The
    // nine characters are searched without a terminator, which is not stored. The data must
    // contain the name, or the result means nothing.
    const char name[] = "CFileNode";
    auto it = std::search(b.begin(), b.end(), name, name + 9);
    return static_cast<size_t>(it - b.begin()) - 6;
}

} // namespace

// One document takes all the loads in turn, good and bad. The first damaged load therefore meets a
// filled document that it has to clear, and the good load at the end shows that the failures left
// nothing in the way.
TEST_F(ProjectTest, DamagedAndHostileContentsAreRefused)
{
    Bytes good = SampleContents();
    CVEXMARADoc doc;
    ASSERT_TRUE(doc.LoadContents(good.data(), good.size()));
    EXPECT_EQ(doc.m_RootFolder.CountFilesRecursive(), 1u);

    // Cut off anywhere: refused, and the document is left cleared.
    for (size_t n = 0; n < good.size(); n += (n < 64 || good.size() - n < 200) ? 1 : 97) {
        CString error;
        ASSERT_FALSE(doc.LoadContents(good.data(), n, &error)) << n;
        EXPECT_FALSE(error.IsEmpty());
        EXPECT_EQ(doc.m_nCDType, 0) << n;
        EXPECT_TRUE(doc.m_RootFolder.m_Children.IsEmpty()) << n;
        EXPECT_TRUE(doc.m_TrackList.IsEmpty()) << n;
        EXPECT_TRUE(doc.m_PositionList.IsEmpty()) << n;
    }

    // Each case damages its own copy of the good bytes in one place, so the refusal can be put
    // down to that. Counted from the class tag, the schema is at 2, the name length at 4 and the
    // name at 6.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"other signature", [](Bytes& b) { b[1] = 'X'; }},
        {"huge string length", [](Bytes& b) {
             // The source disc name's prefix: 0xFF, 0xFFFF, then a 32-bit length.
             size_t at = 1 + 13 + 1 + 4 + 4 + 4 + 1;
             // The single zero byte of the empty name gives way to a length of 0x7FFFFFF0, far
             // more than the bytes that follow.
             b.erase(b.begin() + static_cast<long>(at));
             Bytes huge = {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F};
             b.insert(b.begin() + static_cast<long>(at), huge.begin(), huge.end());
         }},
        {"huge child count", [](Bytes& b) {
             // The two bytes before the tag are the root's child count. FF FF there announces a
             // 32-bit count, here 0x7FFFFFFF.
             size_t tag = FirstChildTag(b);
             b[tag - 2] = 0xFF;
             b[tag - 1] = 0xFF;
             Bytes count = {0xFF, 0xFF, 0xFF, 0x7F};
             b.insert(b.begin() + static_cast<long>(tag), count.begin(), count.end());
         }},
        {"unknown class", [](Bytes& b) { b[FirstChildTag(b) + 6 + 8] = 'X'; }},
        {"a track class where a node stands", [](Bytes& b) {
             // The new name belongs to a class that layouts do use, and its length goes from 9 to
             // 10 to match, so the tag itself is well formed. What has to fail is the type of the
             // object.
             size_t tag = FirstChildTag(b);
             const char track[] = "CTrackNode";
             b[tag + 4] = 10;
             b.erase(b.begin() + static_cast<long>(tag + 6), b.begin() + static_cast<long>(tag + 15));
             b.insert(b.begin() + static_cast<long>(tag + 6), track, track + 10);
         }},
        {"wrong schema", [](Bytes& b) { b[FirstChildTag(b) + 2] = 7; }},
    };
    for (const auto& c : cases) {
        Bytes b = good;
        c.damage(b);
        CString error;
        EXPECT_FALSE(doc.LoadContents(b.data(), b.size(), &error)) << c.what;
        EXPECT_FALSE(error.IsEmpty()) << c.what;
        EXPECT_EQ(doc.m_nCDType, 0) << c.what;
        EXPECT_TRUE(doc.m_RootFolder.m_Children.IsEmpty()) << c.what;
    }
    // Still usable afterwards.
    ASSERT_TRUE(doc.LoadContents(good.data(), good.size()));
    EXPECT_EQ(doc.m_nCDType, CDTYPE_MIXED);
}

// These streams come from Serialize and are well formed byte for byte, so the loader has to check
// the shape of the tree as well.
TEST_F(ProjectTest, ChildrenUnderAFileAndNestingBeyondTheBound)
{
    // Built by hand: a file with a child, and folders nested deeper than a layout can be.
    auto make = [](int depth, bool fileParent) {
        // The nodes go straight into the child lists, past the depth check of AddFileNode. With
        // depth 3 and fileParent set, the chain is folder, file, folder: i == 1 makes the file and
        // the last folder hangs below it.
        CVEXMARADoc doc;
        doc.NewImage(CDTYPE_DATA);
        CFileNode* parent = &doc.m_RootFolder;
        for (int i = 0; i < depth; ++i) {
            CFileNode* f = (fileParent && i == depth - 2) ? MakeFile("f", parent) : MakeFolder("d", parent);
            parent->m_Children.AddTail(f);
            parent = f;
        }
        return StoreContents(doc);
    };
    CVEXMARADoc doc;
    Bytes fileWithChild = make(3, true);
    CString error;
    EXPECT_FALSE(doc.LoadContents(fileWithChild.data(), fileWithChild.size(), &error));
    // One level under the bound loads and one over it is refused. A layout exactly at the bound is
    // saved and opened in LayoutsAreNoDeeperThanAProjectFileHolds.
    Bytes deepest = make(kMaxLayoutDepth - 1, false);
    EXPECT_TRUE(doc.LoadContents(deepest.data(), deepest.size(), &error)) << error;
    Bytes tooDeep = make(kMaxLayoutDepth + 1, false);
    EXPECT_FALSE(doc.LoadContents(tooDeep.data(), tooDeep.size(), &error));
    // The failed load must also clear away the deep layout loaded just before it.
    EXPECT_TRUE(doc.m_RootFolder.m_Children.IsEmpty());
}

// An archive may refer back to an object it has already stored. Taken as a child, such a reference
// would put one node into the tree twice, so the load must fail.
TEST_F(ProjectTest, NodeNamedTwiceIsRefused)
{
    // Two child slots of the root that name the same node: the second one as a back reference.
    Bytes b = SampleContents();
    size_t tag = FirstChildTag(b);
    // The root's child count is 1; make it 2 and let the second child be object index 2
    // (class CFileNode is index 1, the first node object index 2; an object reference is its
    // bare index).
    ASSERT_EQ(b[tag - 2], 1);
    b[tag - 2] = 2;
    // The first child's record ends where the track list count (01 00) begins: find the track
    // list by its class name and step back over the list count.
    const char track[] = "CTrackNode";
    auto it = std::search(b.begin(), b.end(), track, track + 10);
    // Six bytes of class tag and two of list count stand in front of the name.
    size_t trackCount = static_cast<size_t>(it - b.begin()) - 6 - 2;
    Bytes ref = {0x02, 0x00};
    // The raised count and the inserted reference belong together. With just one of them,
    // everything behind would be read from the wrong place, and the load could fail for that
    // reason instead.
    b.insert(b.begin() + static_cast<long>(trackCount), ref.begin(), ref.end());
    CVEXMARADoc doc;
    CString error;
    EXPECT_FALSE(doc.LoadContents(b.data(), b.size(), &error));
    EXPECT_TRUE(doc.m_RootFolder.m_Children.IsEmpty());
}

// Python's olefile takes the stream out of the saved file, so the check of the file format does
// not rest on the project's own reader. This needs python3 with olefile installed.
TEST_F(ProjectTest, SavedFileIsACompoundFileWithTheContentsStream)
{
    auto dir = Scratch("project");
    std::string path = (dir / "layout.vxm").string();
    Bytes expected;
    {
        CVEXMARADoc doc;
        doc.NewImage(CDTYPE_DATA);
        expected = StoreContents(doc);
        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    }
    std::string dump = (dir / "contents.bin").string();
    std::string cmd = "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                      "open(sys.argv[2],'wb').write(o.openstream('Contents').read())\" '" +
                      path + "' '" + dump + "'";
    ASSERT_EQ(modeltest::Run(cmd), 0);
    std::ifstream f(dump, std::ios::binary);
    Bytes got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, expected);

    CVEXMARADoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    EXPECT_EQ(doc.m_nCDType, CDTYPE_DATA);
    EXPECT_EQ(StoreContents(doc), expected);
}

namespace {

// The boxes shown since the last call, as "help context: text".
std::vector<std::string> TakeBoxes()
{
    // The records are copied before the reset drops them. The standing answer is then set again,
    // so the next box is answered with OK as before.
    std::vector<std::string> out;
    for (const VxMessageBoxRecord& r : VxMessageBoxes())
        out.push_back(std::to_string(r.helpId) + ": " + r.text);
    VxResetTestHooks();
    VxAnswerAnyMessageBox(IDOK, -1);
    return out;
}

WIN32_FIND_DATAA FolderData(const char* name)
{
    return FindData(name, FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

// The depth limit has to hold wherever a layout can grow or travel: adding, moving, saving and
// loading. A gap in one of them would let a layout be built that cannot be opened again.
TEST_F(ProjectTest, LayoutsAreNoDeeperThanAProjectFileHolds)
{
    VxResetTestHooks();
    VxAnswerAnyMessageBox(IDOK, -1);
    auto dir = Scratch("deep-project");
    const std::string path = (dir / "deep.vxm").string();
    const std::string levels = std::to_string(kMaxLayoutDepth);

    // Folders as deep as a project file holds are added; one level more is refused and said so.
    CVEXMARADoc doc;
    doc.NewImage(CDTYPE_DATA);
    CFileNode* parent = &doc.m_RootFolder;
    // The root is level 0, so the loop leaves parent at the last level allowed.
    for (int i = 1; i <= kMaxLayoutDepth; ++i) {
        WIN32_FIND_DATAA fd = FolderData("d");
        parent = doc.AddFileNode(&fd, "/src/d", parent, nullptr, PRIORITY_NORMAL);
        ASSERT_NE(parent, nullptr) << i;
    }
    ASSERT_TRUE(TakeBoxes().empty());
    // A file takes up a level too, so neither of the two fits below the last folder.
    WIN32_FIND_DATAA deeper = FolderData("deeper"), file = FindData("f.txt");
    EXPECT_EQ(doc.AddFileNode(&deeper, "/src/deeper", parent, nullptr, PRIORITY_NORMAL), nullptr);
    EXPECT_EQ(doc.AddFileNode(&file, "/src/f.txt", parent, nullptr, PRIORITY_NORMAL), nullptr);
    // AddFileNode itself returns just a null pointer; the reason is left in the settings object.
    EXPECT_EQ(GetVexmaraSettings()->m_nNodeOpResult, NODEOP_TOO_DEEP);
    const std::string tooDeep = std::to_string(IDS_LAYOUT_TOO_DEEP) + ": Cannot place %1 there: a layout holds at most " +
                                levels + " levels of folders.";
    auto named = [&](const char* name) {
        std::string t = tooDeep;
        return t.replace(t.find("%1"), 2, name);
    };
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{named("deeper"), named("f.txt")}));

    // A folder with contents moved below the deepest but one would put them too deep.
    WIN32_FIND_DATAA a = FolderData("a"), inner = FindData("inner.txt");
    CFileNode* moved = doc.AddFileNode(&a, "/src/a", &doc.m_RootFolder, nullptr, PRIORITY_NORMAL);
    ASSERT_NE(doc.AddFileNode(&inner, "/src/a/inner.txt", moved, nullptr, PRIORITY_NORMAL), nullptr);
    // The target is at level kMaxLayoutDepth - 1, so the folder would still fit, but inner.txt
    // would end up one level too low. The check has to count what the folder contains, and a
    // refused move leaves the folder where it was.
    EXPECT_EQ(doc.MoveFileNode(moved, parent->m_pParent, nullptr), NODEOP_TOO_DEEP);
    EXPECT_EQ(moved->m_pParent, &doc.m_RootFolder);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{named("a")}));

    // What was built saves and opens again with every level.
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    {
        CVEXMARADoc back;
        ASSERT_TRUE(back.OnOpenDocument(path.c_str())) << ::testing::PrintToString(TakeBoxes());
        // Follows the chain of folders named d; the root's other child, a, is passed over.
        const CFileNode* p = &back.m_RootFolder;
        int depth = 0;
        while (const CFileNode* c = p->m_Children.FindByName("d")) {
            p = c;
            ++depth;
        }
        EXPECT_EQ(depth, kMaxLayoutDepth);
    }

    // A layout made deeper by hand is not saved: the loader would refuse the file.
    CFileNode* extra = MakeFolder("extra", parent);
    parent->m_Children.AddTail(extra);
    const std::string other = (dir / "deeper.vxm").string();
    EXPECT_FALSE(doc.OnSaveDocument(other.c_str()));
    EXPECT_FALSE(std::filesystem::exists(other));
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind from position 0 can match at the very start alone, so this checks how the text begins.
    // The path has one \d for each level, and just its two ends are compared.
    EXPECT_EQ(boxes[0].rfind(std::to_string(IDS_CANNOT_SAVE_TOO_DEEP) + ": The layout cannot be saved: \\d\\d\\", 0), 0u)
        << boxes[0];
    EXPECT_NE(boxes[0].find("\\extra lies deeper than the " + levels + " levels of folders a project file can hold."),
              std::string::npos)
        << boxes[0];

    // Such a file written all the same is refused as a file of a bad format, naming it.
    {
        // Writes the stream through the storage classes, past the depth check of OnSaveDocument.
        // The stream is closed, the storage committed and cf destroyed before the file is opened
        // again.
        CCompoundFile cf;
        ASSERT_TRUE(cf.Create(other.c_str()));
        Bytes contents = StoreContents(doc);
        COleStreamFile s;
        ASSERT_TRUE(s.CreateStream(cf.GetRootStorage(), "Contents"));
        s.Write(contents.data(), static_cast<UINT>(contents.size()));
        s.Close();
        ASSERT_TRUE(cf.Commit());
    }
    CVEXMARADoc back;
    // The exception is handed to the caller, who takes the message from it and then frees it with
    // Delete.
    CException* pError = nullptr;
    EXPECT_FALSE(back.LoadCompoundDocument(other.c_str(), &back, &pError));
    ASSERT_NE(pError, nullptr);
    char text[512] = "";
    pError->GetErrorMessage(text, sizeof text);
    pError->Delete();
    EXPECT_EQ(std::string(text), other + " has a bad format.");
    // Through OnOpenDocument the same failure ends in one box with a general text that does not
    // name the file.
    EXPECT_FALSE(back.OnOpenDocument(other.c_str()));
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{std::to_string(AFX_IDP_FAILED_INVALID_FORMAT) + ": Unexpected file format."}));
    EXPECT_TRUE(back.m_RootFolder.m_Children.IsEmpty());
}

// The three files fail at different points of opening, yet the user must see the same single box
// for each.
TEST_F(ProjectTest, FilesThatAreNoProjectsSayTheirFormatIsWrong)
{
    VxResetTestHooks();
    VxAnswerAnyMessageBox(IDOK, -1);
    auto dir = Scratch("no-project");
    const std::string format = std::to_string(AFX_IDP_FAILED_INVALID_FORMAT) + ": Unexpected file format.";
    // A compound file without "Contents", one with 200,000 nested storages, and no compound file.
    const std::string empty = (dir / "empty.vxm").string();
    {
        CCompoundFile cf;
        ASSERT_TRUE(cf.Create(empty.c_str()));
        ASSERT_TRUE(cf.Commit());
    }
    const std::string nested = (dir / "nested.vxm").string();
    // A reader that called itself once for each level of nesting could run out of stack on this
    // file.
    ASSERT_EQ(modeltest::Run("/usr/bin/python3 " VX_SOURCE_DIR "/platform/ole/tests/nested_storages.py '" + nested +
                             "' 200000"),
              0);
    const std::string text = (dir / "text.vxm").string();
    WriteFile(text, 4000, 't');
    // Each file gets a new document, and TakeBoxes empties the records, so boxes of one file are
    // not counted for the next.
    for (const std::string& path : {empty, nested, text}) {
        CVEXMARADoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(path.c_str())) << path;
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{format}) << path;
    }
}
