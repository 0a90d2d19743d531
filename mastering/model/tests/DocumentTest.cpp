/*
 * Checks that the image document keeps its file tree, block totals and its position, folder, track
 * and hole lists in step while nodes are added, replaced, moved, merged and deleted. Each test
 * calls NewImage first, since the image kind decides how later edits count, and then feeds in
 * made-up find data, so most sources need not exist on disk. File sizes become blocks of 2048
 * bytes, audio sizes blocks of 2352. The document also reads the settings object, which it is
 * never handed, so that object is shared state that tests set before an edit.
 */
#include "ModelTestUtil.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// The settings member stands before the document, so it is constructed first and destroyed last,
// and is there for the document's whole life.
struct DocTest : ::testing::Test {
    CVEXMARASettings app;
    CVEXMARADoc doc;
    void SetUp() override
    {
        // With confirmation off, a name clash is settled without a dialog; no test here queues an
        // answer for one.
        app.m_bConfirmFileReplace = FALSE;
        app.m_nReplaceAnswer = ANSWER_NONE;
    }
    // The block count comes from the size given here, not from the path, which is only recorded. A
    // null parent means the root folder.
    CFileNode* AddFile(const char* name, DWORD size, CFileNode* parent = nullptr, DWORD writeLow = 0)
    {
        WIN32_FIND_DATAA fd = FindData(name, FILE_ATTRIBUTE_NORMAL, size, "", writeLow);
        return doc.AddFileNode(&fd, CString("/src/") + name, parent ? parent : &doc.m_RootFolder, nullptr,
                               PRIORITY_NORMAL);
    }
    CFileNode* AddFolder(const char* name, CFileNode* parent = nullptr)
    {
        WIN32_FIND_DATAA fd = FindData(name, FILE_ATTRIBUTE_DIRECTORY);
        return doc.AddFileNode(&fd, CString("/src/") + name, parent ? parent : &doc.m_RootFolder, nullptr,
                               PRIORITY_NORMAL);
    }
    // Copies the list in its own order, so one comparison checks both membership and sequence.
    // GetNextNode moves pos on and makes it null after the last entry, which ends the loop.
    std::vector<CFileNode*> Position() const
    {
        std::vector<CFileNode*> v;
        POSITION pos = doc.m_PositionList.GetHeadPosition();
        while (pos)
            v.push_back(doc.m_PositionList.GetNextNode(pos));
        return v;
    }
};

} // namespace

TEST_F(DocTest, NewImageByKind)
{
    doc.NewImage(CDTYPE_DATA);
    EXPECT_EQ(doc.m_nCDType, CDTYPE_DATA);
    // A new data image starts with the root folder's one block at block 20, yet the total is also
    // 20, so that block is not added to it. The first file therefore gets block 20 as well.
    EXPECT_EQ(doc.m_RootFolder.m_nRelBlock, 20u);
    EXPECT_EQ(doc.m_RootFolder.m_nAbsBlock, 20u);
    EXPECT_EQ(doc.m_RootFolder.m_nBlockCount, 1u);
    // 0x91 is the directory (0x10), read-only (0x01) and normal (0x80) attribute bits together.
    EXPECT_EQ(doc.m_RootFolder.m_dwAttributes, 0x91u);
    EXPECT_EQ(doc.m_RootFolder.m_nPriority, PRIORITY_FASTEST);
    EXPECT_EQ(doc.m_nTotalBlocks, 20u);
    EXPECT_EQ(doc.m_nDataTrackBlocks, 20u);
    EXPECT_EQ(doc.m_nTrackCount, 1);
    EXPECT_EQ(Position(), std::vector<CFileNode*>{&doc.m_RootFolder});
    EXPECT_EQ(doc.m_FolderList.GetCount(), 1);
    EXPECT_EQ(doc.m_FolderList.GetHeadNode(), &doc.m_RootFolder);
    EXPECT_EQ(std::string(doc.m_RootFolder.ShortName()), "~1");

    // The same document is reused, so this also shows that NewImage drops the data layout before
    // it sets up the audio one, which has no root extent.
    doc.NewImage(CDTYPE_AUDIO);
    EXPECT_EQ(doc.m_nCDType, CDTYPE_AUDIO);
    EXPECT_TRUE(doc.m_PositionList.IsEmpty());
    EXPECT_TRUE(doc.m_FolderList.IsEmpty());
    EXPECT_EQ(doc.m_nTrackCount, 0);
    EXPECT_EQ(doc.m_RootFolder.m_nBlockCount, 0u);

    doc.m_nFileNameOption = FILENAMES_ISO_LEVEL1;
    // The kind is stored even when nothing is built for it: for 9 the lists stay empty and the
    // total is 0. The name option is still put back to its default.
    doc.NewImage(9);
    EXPECT_EQ(doc.m_nCDType, 9);
    EXPECT_EQ(doc.m_nFileNameOption, FILENAMES_JOLIET);
    EXPECT_EQ(doc.m_nTotalBlocks, 0u);
    EXPECT_TRUE(doc.m_PositionList.IsEmpty());
}

TEST_F(DocTest, DeleteContentsClearsEverything)
{
    doc.NewImage(CDTYPE_MIXED);
    CFileNode* f = AddFolder("F");
    AddFile("a", 10, f);
    WIN32_FIND_DATAA w = FindData("t.wav", FILE_ATTRIBUTE_NORMAL, 2352);
    doc.AddWaveTrack(&w, "/none/t.wav", TRACK_KIND_WAVE);
    // Both options are moved off their defaults first; otherwise the checks after DeleteContents
    // would pass even if it left them alone.
    doc.m_nFileNameOption = FILENAMES_ISO_LEVEL1;
    doc.m_nSectorMode = SECTORS_MODE1;
    doc.DeleteContents();
    EXPECT_EQ(doc.m_nCDType, 0);
    EXPECT_EQ(doc.m_nFileNameOption, FILENAMES_JOLIET);
    EXPECT_EQ(doc.m_nSectorMode, SECTORS_XA);
    EXPECT_TRUE(doc.m_RootFolder.m_Children.IsEmpty());
    EXPECT_TRUE(doc.m_TrackList.IsEmpty());
    EXPECT_TRUE(doc.m_PositionList.IsEmpty());
    // The flag must be down again once clearing has ended, since the document stays in use
    // afterwards.
    EXPECT_FALSE(doc.m_bClearing);
}

// Numbers follow the order of adding across the whole tree, not per folder, and the root takes
// none of them. Files and folders share the one sequence.
TEST_F(DocTest, AddedNodesAreNumberedListedAndReadOnly)
{
    doc.NewImage(CDTYPE_DATA);
    CFileNode* a = AddFile("a.txt", 5000);
    CFileNode* d = AddFolder("Dir");
    CFileNode* b = AddFile("b.txt", 1, d);
    ASSERT_TRUE(a && d && b);
    EXPECT_EQ(a->m_nNodeNumber, 1u);
    EXPECT_EQ(d->m_nNodeNumber, 2u);
    EXPECT_EQ(b->m_nNodeNumber, 3u);
    // 5000 bytes need three blocks, as two hold only 4096. A new folder is given one block.
    EXPECT_EQ(a->m_nBlockCount, 3u);
    EXPECT_EQ(d->m_nBlockCount, 1u);
    // The find data carried no read-only bit, so AddFileNode must have set it.
    for (CFileNode* n : {a, d, b})
        EXPECT_TRUE(n->m_dwAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(doc.m_nTotalBlocks, 20u + 3 + 1 + 1);
    EXPECT_EQ(doc.m_nDataTrackBlocks, doc.m_nTotalBlocks);
    EXPECT_EQ(Position(), (std::vector<CFileNode*>{&doc.m_RootFolder, a, d, b}));
    EXPECT_EQ(doc.m_FolderList.GetCount(), 2);
    EXPECT_EQ(b->m_pParent, d);
    EXPECT_EQ(b->m_nRelBlock, 24u);   // the data-track block count at the time it was added
}

TEST_F(DocTest, ReplacingAFileChangesTheTotalsByTheDifference)
{
    doc.NewImage(CDTYPE_DATA);
    CFileNode* a = AddFile("same.dat", 2048 * 3, nullptr, 100);
    DWORD before = doc.m_nTotalBlocks;
    // The name differs only in case, so it counts as the same file. The existing node takes over
    // the new size and keeps its number and its place in the lists, so pointers held to it stay
    // valid.
    CFileNode* again = AddFile("SAME.DAT", 2048 * 10, nullptr, 200);
    EXPECT_EQ(again, a);
    EXPECT_EQ(a->m_nSizeLow, 2048u * 10);
    EXPECT_EQ(a->m_nNodeNumber, 1u);
    // The total goes from 23 to 30: 20 at the start, less the old 3 blocks, plus the new 10.
    EXPECT_EQ(doc.m_nTotalBlocks, before - 3 + 10);
    EXPECT_EQ(doc.m_nDataTrackBlocks, before - 3 + 10);
    EXPECT_TRUE(doc.m_bLayoutChanged);
    EXPECT_EQ(doc.m_RootFolder.m_Children.GetCount(), 1);
    EXPECT_EQ(Position().size(), 2u);
}

// On a plain data image a deletion gives the blocks back; on the image kind the total stays and
// the freed extents are noted as holes.
TEST_F(DocTest, DeletingPerKind)
{
    doc.NewImage(CDTYPE_DATA);
    CFileNode* a = AddFile("a", 2048 * 4);
    CFileNode* imp = AddFile("imp", 2048 * 7);
    // Marked only after adding, so its 7 blocks are already in the total of 31. Deleting the first
    // file brings that to 27; deleting the imported one leaves it at 27.
    imp->m_bImported = 1;
    DWORD total = doc.m_nTotalBlocks;
    doc.DeleteNode(a);
    EXPECT_EQ(doc.m_nTotalBlocks, total - 4);
    EXPECT_EQ(doc.m_nDataTrackBlocks, total - 4);
    doc.DeleteNode(imp);
    EXPECT_EQ(doc.m_nTotalBlocks, total - 4);
    EXPECT_EQ(Position(), std::vector<CFileNode*>{&doc.m_RootFolder});
    EXPECT_TRUE(doc.m_HoleList.IsEmpty());

    doc.NewImage(CDTYPE_DATA_IMAGE);
    CFileNode* f = AddFolder("F");
    CFileNode* x = AddFile("x", 2048 * 2, f);
    // The extents are set by hand, the later file lower than the earlier one, so that the order of
    // the holes can't be mistaken for the order of adding.
    x->m_nRelBlock = 500;
    x->m_nAbsBlock = 500;
    CFileNode* y = AddFile("y", 2048 * 1, f);
    y->m_nRelBlock = 300;
    y->m_nAbsBlock = 300;
    total = doc.m_nTotalBlocks;
    doc.DeleteNode(f);
    EXPECT_EQ(doc.m_nTotalBlocks, total);
    // Holes for the folder's extent and both files, by absolute block.
    ASSERT_EQ(doc.m_HoleList.GetCount(), 3);
    std::vector<DWORD> holes;
    POSITION hp = doc.m_HoleList.GetHeadPosition();
    while (hp) {
        CFileNode* h = doc.m_HoleList.GetNextNode(hp);
        holes.push_back(h->m_nAbsBlock);
        holes.push_back(h->m_nBlockCount);
    }
    // The pairs are start block and block count. They come out ascending by start block although
    // the file at 500 was added before the one at 300.
    EXPECT_EQ(holes, (std::vector<DWORD>{20, 1, 300, 1, 500, 2}));
    EXPECT_EQ(doc.m_FolderList.GetCount(), 1);
    EXPECT_EQ(Position(), std::vector<CFileNode*>{&doc.m_RootFolder});
}

TEST_F(DocTest, TracksAndTheirBlocks)
{
    auto dir = Scratch("tracks");
    std::string wav = (dir / "six.wav").string();
    // AddWaveTrack gets a real file here, so sox must be installed for this test to pass.
    ASSERT_EQ(modeltest::Run("sox -n -r 44100 -b 16 -c 2 -e signed-integer '" + wav + "' synth 6 sine 440"), 0);
    doc.NewImage(CDTYPE_AUDIO);
    // Six seconds of 44100 stereo 16-bit samples make 1058400 bytes, which is 450 blocks of 2352.
    // The 44 header bytes in the file size must not end up in the track's size.
    WIN32_FIND_DATAA fd = FindData("six.wav", FILE_ATTRIBUTE_NORMAL, 1058400 + 44);
    CTrackNode* t = doc.AddWaveTrack(&fd, wav.c_str(), TRACK_KIND_WAVE);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_nSizeLow, 1058400u);
    EXPECT_EQ(t->m_dwLength, 450u);
    EXPECT_EQ(t->m_dwStartBlock, 150u);
    EXPECT_EQ(t->m_wTrackNumber, 1);
    CTrackNode* c = doc.AddCDAudioTrack("cd", "title", 1, 1, 0, 0, 300, TRACK_KIND_CD);
    // A gap of 150 blocks stands before each track, so this one starts at 750 and, with its 300
    // blocks, ends the image at 1050.
    EXPECT_EQ(c->m_dwStartBlock, 150u + 450 + 150);
    EXPECT_EQ(doc.m_nTotalBlocks, 150u + 450 + 150 + 300);
    EXPECT_EQ(doc.m_nTrackCount, 2);

    doc.NewImage(CDTYPE_AUDIO);
    CTrackNode* t1 = doc.AddCDAudioTrack("one", "", 0, 1, 0, 0, 300, TRACK_KIND_CD);
    CTrackNode* t2 = doc.AddCDAudioTrack("two", "", 0, 2, 0, 0, 600, TRACK_KIND_CD);
    CTrackNode* t3 = doc.AddCDAudioTrack("three", "", 0, 3, 0, 0, 900, TRACK_KIND_CD);
    doc.DeleteTrack(t2);
    EXPECT_EQ(doc.m_nTrackCount, 2);
    // Start blocks and track numbers are checked only after this call. With the 600-block track
    // gone, the last one starts at 150 + 300 + 150 = 600 and ends at 1500.
    doc.RenumberTracks();
    EXPECT_EQ(t1->m_dwStartBlock, 150u);
    EXPECT_EQ(t3->m_dwStartBlock, 600u);
    EXPECT_EQ(t3->m_wTrackNumber, 2);
    EXPECT_EQ(doc.m_nTotalBlocks, 1500u);
    EXPECT_EQ(doc.m_nTrackCount, 2);

    doc.NewImage(CDTYPE_MIXED);
    doc.AddCDAudioTrack("one", "", 0, 1, 0, 0, 300, TRACK_KIND_CD);
    doc.RenumberTracks();
    // On a mixed image the data part counts as a track, so one audio track makes two. Its start is
    // the end of the data part plus the gap, 170.
    EXPECT_EQ(doc.m_nTrackCount, 2);
    EXPECT_EQ(static_cast<CTrackNode*>(doc.m_TrackList.GetHead())->m_dwStartBlock, 20u + 150);
}

// The result tells whether anything was taken out. Folders with new content must survive even when
// imported files inside them go.
TEST_F(DocTest, RemovingAnImportedSession)
{
    doc.NewImage(CDTYPE_DATA);
    EXPECT_EQ(doc.RemoveImportedSession(), 0);
    // \OLD (imported, with an imported file and an imported subfolder), \MIX (a new file and an
    // imported file), \EMPTYIMP (imported, empty), \NEW (a new file).
    CFileNode* old = AddFolder("OLD");
    CFileNode* oldFile = AddFile("o.txt", 10, old);
    CFileNode* oldSub = AddFolder("SUB", old);
    AddFile("deep.txt", 10, oldSub)->m_bImported = 1;
    CFileNode* mix = AddFolder("MIX");
    CFileNode* kept = AddFile("new.txt", 10, mix);
    AddFile("imp.txt", 10, mix)->m_bImported = 1;
    CFileNode* emptyImp = AddFolder("EMPTYIMP");
    CFileNode* fresh = AddFile("fresh.txt", 10);
    // New nodes start out as not imported, so the mark is set by hand once the tree stands. MIX is
    // left unmarked: only a file in it is imported.
    for (CFileNode* n : {old, oldFile, oldSub, emptyImp})
        n->m_bImported = 1;
    EXPECT_EQ(doc.RemoveImportedSession(), 1);
    EXPECT_EQ(doc.m_RootFolder.m_Children.FindByName("OLD"), nullptr);
    EXPECT_EQ(doc.m_RootFolder.m_Children.FindByName("MIX"), mix);
    EXPECT_EQ(mix->m_Children.GetCount(), 1);
    EXPECT_EQ(mix->m_Children.GetHeadNode(), kept);
    EXPECT_EQ(doc.m_RootFolder.m_Children.FindByName("fresh.txt"), fresh);
    // Something else was removed in the root's subtree, so the empty imported folder goes too.
    EXPECT_EQ(doc.m_RootFolder.m_Children.FindByName("EMPTYIMP"), nullptr);

    // An empty imported folder where nothing else is removed stays.
    doc.NewImage(CDTYPE_DATA);
    CFileNode* lone = AddFolder("LONE");
    lone->m_bImported = 1;
    EXPECT_EQ(doc.RemoveImportedSession(), 0);
    EXPECT_EQ(doc.m_RootFolder.m_Children.FindByName("LONE"), lone);
}

TEST_F(DocTest, MovingNodes)
{
    doc.NewImage(CDTYPE_DATA);
    CFileNode* a = AddFolder("A");
    CFileNode* b = AddFolder("B");
    CFileNode* f = AddFile("f.txt", 100, a);
    app.m_nReplaceAnswer = ANSWER_NONE;
    // No clash here, so the node itself changes parent and the result is 0.
    EXPECT_EQ(doc.MoveFileNode(f, b, nullptr), 0);
    EXPECT_EQ(f->m_pParent, b);
    EXPECT_TRUE(a->m_Children.IsEmpty());
    EXPECT_EQ(b->m_Children.GetHeadNode(), f);

    // A folder meeting a folder of its name merges into it; the emptied source goes.
    CFileNode* a2 = AddFolder("SUB", a);
    CFileNode* inA = AddFile("one.txt", 2048, a2);
    CFileNode* b2 = AddFolder("sub", b);
    CFileNode* clash = AddFile("ONE.TXT", 4096, b2);
    DWORD total = doc.m_nTotalBlocks;
    // The result is NODEOP_CLASH although the merge is carried through, so a caller can't take a
    // nonzero result to mean that nothing moved.
    EXPECT_EQ(doc.MoveFileNode(a2, b, nullptr), NODEOP_CLASH);
    EXPECT_EQ(a->m_Children.GetCount(), 0);
    EXPECT_EQ(b2->m_Children.GetCount(), 1);
    // The moved node takes the place of the one it meets, the reverse of AddFileNode, where the
    // existing node stays and only its data changes.
    EXPECT_EQ(b2->m_Children.GetHeadNode(), inA);
    EXPECT_EQ(inA->m_pParent, b2);
    (void)clash;
    // The replaced file's blocks and the source folder's block are gone from the totals.
    EXPECT_EQ(doc.m_nTotalBlocks, total - 2 - 1);
    // Only the pointer value is compared. The source folder has left the tree, so it must not be
    // followed.
    for (CFileNode* n : Position())
        EXPECT_NE(n, a2);
}

TEST_F(DocTest, CopyingAndMerging)
{
    doc.NewImage(CDTYPE_DATA);
    CFileNode* a = AddFolder("A");
    CFileNode* b = AddFolder("B");
    CFileNode* f = AddFile("f.txt", 100, a);
    CFileNode* copy = doc.CopyFileNode(f, b);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, f);
    EXPECT_EQ(copy->m_pParent, b);
    EXPECT_EQ(copy->m_nPriority, PRIORITY_NORMAL);
    EXPECT_EQ(std::string(copy->m_strSourcePath), std::string(f->m_strSourcePath));
    // The two folders and the file took 1 to 3, so the copy gets its own next number rather than
    // the one of its source.
    EXPECT_EQ(copy->m_nNodeNumber, 4u);

    // A session tree merges into the layout: new folders get numbers, clashing files are
    // replaced by the mode, and nothing of the imported tree is left over.
    CFileNode* imported = new CFileNode;
    imported->m_dwAttributes = FILE_ATTRIBUTE_DIRECTORY;
    CFileNode* ia = MakeFolder("A", imported);
    ia->m_bImported = 1;
    imported->m_Children.AddTail(ia);
    CFileNode* iaf = MakeFile("f.txt", ia, 999);
    iaf->m_bImported = 1;
    ia->m_Children.AddTail(iaf);
    CFileNode* ic = MakeFolder("C", imported);
    ic->m_bImported = 1;
    imported->m_Children.AddTail(ic);
    CFileNode* icg = MakeFolder("G", ic);
    icg->m_bImported = 1;
    ic->m_Children.AddTail(icg);
    app.m_nReplaceAnswer = ANSWER_NONE;
    EXPECT_EQ(doc.MergeSessionTree(&doc.m_RootFolder, imported, REPLACE_ALWAYS), 0);
    EXPECT_TRUE(imported->m_Children.IsEmpty());
    delete imported;
    // The document's node survives and takes the size and the imported mark from the session's
    // file, so f is still a valid pointer.
    EXPECT_EQ(f->m_nSizeLow, 999u);
    EXPECT_EQ(f->m_bImported, 1);
    EXPECT_EQ(doc.m_RootFolder.m_Children.FindByName("C"), ic);
    EXPECT_EQ(ic->m_pParent, &doc.m_RootFolder);
    EXPECT_EQ(icg->m_pParent, ic);
    // A parent is numbered before its subfolders.
    EXPECT_GT(icg->m_nNodeNumber, ic->m_nNodeNumber);
    auto pos = Position();
    EXPECT_NE(std::find(pos.begin(), pos.end(), icg), pos.end());
    // Imported folders are in the position list, but a file that has become imported drops out of
    // it.
    EXPECT_EQ(std::find(pos.begin(), pos.end(), f), pos.end());
}

TEST_F(DocTest, RenamingGivesAFreshUniqueShortName)
{
    doc.NewImage(CDTYPE_DATA);
    CFileNode* a = AddFile("Quarterly Report.doc", 1);
    CFileNode* b = AddFile("other.txt", 1);
    a->SetName("Quarterly Report.doc");
    // The first six characters and a counter make the base. The second name begins alike, so its
    // counter must go on to 2.
    EXPECT_EQ(std::string(a->ShortName()), "QUARTE~1.DOC");
    b->Rename("Quarterly Reports.doc");
    EXPECT_EQ(std::string(b->LongName()), "Quarterly Reports.doc");
    EXPECT_EQ(std::string(b->ShortName()), "QUARTE~2.DOC");
    EXPECT_EQ(doc.m_RootFolder.FindByPath("\\quarterly reports.doc"), b);
    EXPECT_EQ(doc.m_RootFolder.m_Children.FindByName("other.txt"), nullptr);
    EXPECT_EQ(doc.m_RootFolder.ShortNameUsed("QUARTE~2.DOC", nullptr), 1);
}

// Runs one add, replace and delete sequence on each kind. For CDTYPE_DATA the total goes 23, 25,
// 20.
TEST_F(DocTest, BlockTotalsPerKind)
{
    struct {
        CDImageType kind;
        bool replaceCounts;   // a replaced file's blocks are taken out of the totals
        bool deleteCounts;    // a deleted file's blocks are taken out
        bool hole;            // a deleted file leaves a hole
    } kinds[] = {
        {CDTYPE_DATA, true, true, false},        {CDTYPE_DATA_IMAGE, false, false, true},
        {CDTYPE_MIXED, false, true, false},      {CDTYPE_MIXED_IMAGE, false, false, true},
        {CDTYPE_AUDIO_DATA, false, true, false}, {CDTYPE_AUDIO_DATA_IMAGE, false, false, true},
    };
    for (const auto& k : kinds) {
        doc.NewImage(k.kind);
        CFileNode* f = AddFile("f.dat", 2048 * 3);
        EXPECT_EQ(doc.m_nTotalBlocks, 23u) << int(k.kind);
        AddFile("F.DAT", 2048 * 5);  // replaces f.dat
        // Where replacing does not count, the total stays at 23: the old 3 blocks are not taken
        // out and the new 5 are not added.
        EXPECT_EQ(doc.m_nTotalBlocks, k.replaceCounts ? 25u : 23u) << int(k.kind);
        DWORD before = doc.m_nTotalBlocks;
        doc.DeleteNode(f);
        // The deletion takes out the size the node has now, 5 blocks, not the 3 it was first added
        // with.
        EXPECT_EQ(doc.m_nTotalBlocks, k.deleteCounts ? before - 5 : before) << int(k.kind);
        EXPECT_EQ(doc.m_HoleList.GetCount(), k.hole ? 1 : 0) << int(k.kind);
        EXPECT_EQ(doc.m_PositionList.GetCount(), 1) << int(k.kind);
    }
}
