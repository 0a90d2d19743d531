// Import of folders from disk into the layout.
#include "ModelTestUtil.h"
#include "mastering/model/FileImporter.h"
#include "platform/classlib/gui/testhooks.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

// Stands for the folder tree view: hands out items and notes what was asked of it.
struct RecordingTree : CLayoutTreeView {
    // Both lists keep the order of the calls, so a test can compare them with an exact sequence.
    std::vector<std::string> inserted;
    std::vector<std::string> found;
    // Keyed by the bare name, not by a path, so folders of the same name in different places would
    // share one item.
    std::map<std::string, HTREEITEM> items;
    // Handles are plain counters that nothing dereferences. Counting starts at 1 because a handle
    // of 0 would read as "not found".
    intptr_t next = 1;
    HTREEITEM FindItemByPath(HTREEITEM, LPCSTR pszName) override
    {
        found.push_back(pszName);
        // For an unknown name operator[] creates an entry and yields a null handle, which tells
        // the importer to insert an item.
        return items[pszName];
    }
    HTREEITEM InsertNodeItem(HTREEITEM, CFileNode* pFolder, int) override
    {
        inserted.push_back(static_cast<LPCSTR>(pFolder->LongName()));
        HTREEITEM h = reinterpret_cast<HTREEITEM>(next++);
        items[static_cast<LPCSTR>(pFolder->LongName())] = h;
        return h;
    }
};

// A progress dialog whose user confirms Cancel after a number of files.
struct CancellingDialog : CImportProgressDlg {
    // Counts down once per SetFileText call. With 2, the flag is raised while the second file is
    // announced, and that file is still added.
    int left;
    CancellingDialog(int files) : CImportProgressDlg(nullptr), left(files) {}
    void SetFileText(LPCSTR pszPath) override
    {
        CImportProgressDlg::SetFileText(pszPath);
        if (--left == 0)
            m_bCancelled = TRUE;
    }
};

// Gives each test a fresh data layout with a recording tree attached and an empty source folder.
// The settings object is declared before the document and so outlives it.
struct ImportTest : ::testing::Test {
    CVEXMARASettings app;
    CVEXMARADoc doc;
    RecordingTree tree;
    fs::path src;
    void SetUp() override
    {
        // Clears scripted answers first, so nothing queued by an earlier test can answer a
        // question in this one.
        VxResetTestHooks();
        app.m_bConfirmFileReplace = TRUE;
        app.m_nReplaceAnswer = ANSWER_NONE;
        doc.NewImage(CDTYPE_DATA);
        doc.AttachLayoutTree(&tree);
        src = Scratch("import");
    }
    // A scripted answer left over means that an expected message or dialog never appeared, so the
    // test fails even if its other checks pass.
    void TearDown() override { EXPECT_EQ(VxUnusedAnswers(), 0); }
    // Imports into the root unless a folder is given. The replace answer is reset each time, so a
    // "to all" answer from one import can't silence the question in the next.
    int Import(const fs::path& from, CFileNode* into = nullptr, CImportProgressDlg* dlg = nullptr)
    {
        app.m_nReplaceAnswer = ANSWER_NONE;
        CFileImporter importer;
        return importer.Import(from.string().c_str(), "*.*", TRUE, &doc, into ? into : &doc.m_RootFolder, nullptr,
                               nullptr, dlg, PRIORITY_NORMAL);
    }
    // Names the nodes in CD-position order, without the root that heads the list.
    std::vector<std::string> Order() const
    {
        std::vector<std::string> v;
        POSITION pos = doc.m_PositionList.GetHeadPosition();
        doc.m_PositionList.GetNextNode(pos);  // the root
        while (pos)
            v.push_back(static_cast<LPCSTR>(doc.m_PositionList.GetNextNode(pos)->LongName()));
        return v;
    }
};

} // namespace

TEST_F(ImportTest, FilesBeforeSubfoldersWithTheirData)
{
    WriteFile(src / "a.txt", 3000);
    WriteFile(src / "sub" / "b.txt", 10);
    WriteFile(src / "c.txt", 0);
    WriteFile(src / ".hidden", 5);
    ASSERT_EQ(Import(src), IMPORT_DONE);
    // All files of a folder come before its subfolders: "sub" follows "c.txt", and its own file
    // comes after it.
    EXPECT_EQ(Order(), (std::vector<std::string>{".hidden", "a.txt", "c.txt", "sub", "b.txt"}));
    EXPECT_EQ(tree.inserted, std::vector<std::string>{"sub"});

    CFileNode* a = doc.m_RootFolder.FindByPath("\\a.txt");
    ASSERT_NE(a, nullptr);
    // The expected times and attributes are read through the same kind of call as on Windows, so
    // the test depends on no fixed date.
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((src / "a.txt").string().c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FindClose(h);
    EXPECT_EQ(a->m_nSizeLow, 3000u);
    // 3000 bytes need two blocks of 2048.
    EXPECT_EQ(a->m_nBlockCount, 2u);
    // Imported nodes gain the read-only attribute, whatever the file has on disk.
    EXPECT_EQ(a->m_dwAttributes, fd.dwFileAttributes | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(a->m_ftLastWrite.dwLowDateTime, fd.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(a->m_ftLastWrite.dwHighDateTime, fd.ftLastWriteTime.dwHighDateTime);
    EXPECT_EQ(a->m_ftCreation.dwLowDateTime, fd.ftCreationTime.dwLowDateTime);
    EXPECT_EQ(std::string(a->m_strSourcePath), (src / "a.txt").string());
    EXPECT_EQ(a->m_wDriveType, DRIVE_FIXED);
    CFileNode* hidden = doc.m_RootFolder.FindByPath("\\.hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->m_dwAttributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(hidden->ShortName().IsEmpty());
    CFileNode* sub = doc.m_RootFolder.FindByPath("\\sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->IsFolder());
    EXPECT_EQ(doc.m_FolderList.GetCount(), 2);
    // After the leading 20 the terms follow Order(): .hidden takes 1 block, a.txt 2, the empty
    // c.txt 0, the folder sub 1 and b.txt 1, which makes 25.
    EXPECT_EQ(doc.m_nTotalBlocks, 20u + 1 + 2 + 0 + 1 + 1);

    // An empty folder adds nothing.
    fs::create_directories(src / "empty");
    CFileNode* e = doc.m_RootFolder.FindByPath("\\sub");
    EXPECT_EQ(Import(src / "empty", e), IMPORT_DONE);
    // Still just b.txt from the first import.
    EXPECT_EQ(e->m_Children.GetCount(), 1);
}

// The layout already has "SUB" and the disk has "sub". The names match without regard to case, so
// the files land in the existing node and no second folder appears.
TEST_F(ImportTest, MergesIntoAnExistingFolderAndItsTreeItem)
{
    WriteFile(src / "sub" / "one.txt", 1);
    WriteFile(src / "sub" / "two.txt", 1);
    WIN32_FIND_DATAA d = FindData("SUB", FILE_ATTRIBUTE_DIRECTORY);
    CFileNode* existing = doc.AddFileNode(&d, "/elsewhere/SUB", &doc.m_RootFolder, nullptr, PRIORITY_NORMAL);
    // Planted under the spelling on disk, since that is the name the importer looks up. A non-null
    // item found there must keep it from inserting another.
    tree.items["sub"] = reinterpret_cast<HTREEITEM>(77);
    ASSERT_EQ(Import(src), IMPORT_DONE);
    EXPECT_EQ(tree.found, std::vector<std::string>{"sub"});
    EXPECT_TRUE(tree.inserted.empty());
    EXPECT_EQ(existing->m_Children.GetCount(), 2);
    EXPECT_EQ(doc.m_RootFolder.m_Children.GetCount(), 1);
}

TEST_F(ImportTest, TheOpenProjectFileIsSkipped)
{
    WriteFile(src / "keep.txt", 1);
    WriteFile(src / "layout.vxm", 100);
    // The document recognises its own file by this path. FALSE keeps it out of the recent-file
    // list.
    doc.SetPathName((src / "layout.vxm").string().c_str(), FALSE);
    VxAnswerMessageBox("Cannot import the file " + (src / "layout.vxm").string() +
                           ". Cannot import the CD image file itself.",
                       IDOK);
    // Refusing one file doesn't end the import: the result is still IMPORT_DONE and keep.txt is in
    // the layout.
    ASSERT_EQ(Import(src), IMPORT_DONE);
    EXPECT_EQ(Order(), std::vector<std::string>{"keep.txt"});
}

TEST_F(ImportTest, CancelKeepsWhatWasAdded)
{
    for (const char* n : {"1.txt", "2.txt", "3.txt", "4.txt"})
        WriteFile(src / n, 1);
    WriteFile(src / "sub" / "5.txt", 1);
    // The user cancels at the second file, so 3.txt, 4.txt and the whole of "sub" are never
    // reached, while the two files already added stay.
    CancellingDialog dlg(2);
    EXPECT_EQ(Import(src, nullptr, &dlg), IMPORT_CANCELLED);
    EXPECT_EQ(Order(), (std::vector<std::string>{"1.txt", "2.txt"}));

    // Cancel in the replace question ends the import as well.
    CVEXMARADoc other;
    other.NewImage(CDTYPE_DATA);
    other.AttachLayoutTree(&tree);
    // Placed in the layout beforehand so that 2.txt from disk clashes with it and brings up the
    // replace question.
    WIN32_FIND_DATAA f = FindData("2.txt", FILE_ATTRIBUTE_NORMAL, 1);
    other.AddFileNode(&f, "/x/2.txt", &other.m_RootFolder, nullptr, PRIORITY_NORMAL);
    VxAnswerDialog(IDD_CONFIRM_REPLACE, VxDialogScript().Press(IDCANCEL));
    app.m_nReplaceAnswer = ANSWER_NONE;
    CFileImporter importer;
    // No progress dialog is passed here, so the cancellation can only come from the replace
    // question. By then 1.txt has been added.
    EXPECT_EQ(importer.Import(src.string().c_str(), "*.*", TRUE, &other, &other.m_RootFolder, nullptr, nullptr,
                              nullptr, PRIORITY_NORMAL),
              IMPORT_CANCELLED);
    EXPECT_EQ(other.m_RootFolder.m_Children.GetCount(), 2);  // 2.txt from before, and 1.txt
}

TEST_F(ImportTest, LinksToFoldersAreNotFollowedAndHugeFilesAreRefused)
{
    WriteFile(src / "a.txt", 1);
    fs::create_directories(src / "inner");
    // The link points back to the folder that contains it. Following it would go round through
    // inner/loop/inner/loop without end.
    fs::create_directory_symlink(src, src / "inner" / "loop");
    {
        // A sparse file of 4 GiB.
        std::ofstream f(src / "huge.img", std::ios::binary);
    }
    // Exactly 2^32 bytes, one more than 32 bits can hold: the low half of the size is 0, so a
    // check of that half alone would take the file for an empty one.
    fs::resize_file(src / "huge.img", 4ull << 30);
    VxAnswerMessageBoxId(IDS_FILE_TOO_LARGE, IDOK);
    ASSERT_EQ(Import(src), IMPORT_DONE);
    EXPECT_EQ(Order(), (std::vector<std::string>{"a.txt", "inner"}));
    EXPECT_TRUE(doc.m_RootFolder.FindByPath("\\inner")->m_Children.IsEmpty());
}

TEST_F(ImportTest, WithoutAFolderTreeNothingIsImported)
{
    WriteFile(src / "a.txt", 1);
    // Undoes what SetUp attached. The import then reports cancelled, not done, and leaves the root
    // without children.
    doc.AttachLayoutTree(nullptr);
    EXPECT_EQ(Import(src), IMPORT_CANCELLED);
    EXPECT_TRUE(doc.m_RootFolder.m_Children.IsEmpty());
}
