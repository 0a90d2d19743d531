// Editing operations that ask the user or refuse with a message; the questions are answered here.
#include "ModelTestUtil.h"
#include "mastering/model/FileImporter.h"
#include "mastering/model/IsoNames.h"
#include "mastering/model/ModelDialogs.h"
#include "mastering/model/iso/DocIsoStrings.h"
#include "platform/classlib/gui/testhooks.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// Answers are queued before the call that asks, and the hooks hand them out when a dialog or
// message box opens. Each test starts with a data image and with confirmation on, so a name clash
// brings up the dialog.
struct EditTest : ::testing::Test {
    CVEXMARASettings app;
    CVEXMARADoc doc;
    void SetUp() override
    {
        // Clears what an earlier test left in the hooks, so that counts of dialogs and messages
        // start at zero.
        VxResetTestHooks();
        app.m_bConfirmFileReplace = TRUE;
        app.m_nReplaceAnswer = ANSWER_NONE;
        doc.NewImage(CDTYPE_DATA);
    }
    // A queued answer that was not used means an expected question did not come, which would
    // otherwise pass unseen.
    void TearDown() override { EXPECT_EQ(VxUnusedAnswers(), 0); }
    // The source path can be given apart from the name, for tests that need a real file or look at
    // the path shown.
    CFileNode* AddFile(const char* name, DWORD size, CFileNode* parent = nullptr, DWORD writeLow = 0,
                       const char* source = nullptr)
    {
        WIN32_FIND_DATAA fd = FindData(name, FILE_ATTRIBUTE_NORMAL, size, "", writeLow);
        return doc.AddFileNode(&fd, source ? CString(source) : CString("/src/") + name,
                               parent ? parent : &doc.m_RootFolder, nullptr, PRIORITY_NORMAL);
    }
    CFileNode* AddFolder(const char* name, CFileNode* parent = nullptr)
    {
        WIN32_FIND_DATAA fd = FindData(name, FILE_ATTRIBUTE_DIRECTORY);
        return doc.AddFileNode(&fd, CString("/src/") + name, parent ? parent : &doc.m_RootFolder, nullptr,
                               PRIORITY_NORMAL);
    }
};

// Answers the Confirm File Replace dialog with one button, and notes what it showed.
void AnswerReplace(int button, std::vector<std::string>* texts = nullptr)
{
    // Only queues the script; the dialog opens later, inside the add that follows. The lambda
    // holds the vector's pointer, so the vector must live until then. The texts are read before
    // the button is pressed, while the controls still exist.
    VxAnswerDialog(IDD_CONFIRM_REPLACE, VxDialogScript()
                                            .Do([texts](CWnd* d) {
                                                if (!texts)
                                                    return;
                                                // The order of these ids fixes the order of the
                                                // texts the caller gets: existing path, existing
                                                // details, new path, new details.
                                                for (int id : {IDC_REPLACE_OLD_PATH, IDC_REPLACE_OLD_DETAILS,
                                                               IDC_REPLACE_NEW_PATH, IDC_REPLACE_NEW_DETAILS}) {
                                                    CString s;
                                                    d->GetDlgItem(id)->GetWindowText(s);
                                                    texts->push_back(static_cast<LPCSTR>(s));
                                                }
                                            })
                                            .Press(button));
}

} // namespace

// One node goes through all the answers, so each step builds on the size the last one left.
// AddFileNode returns the existing node even when it is not replaced; the caller has to look at
// m_nReplaceAnswer to tell.
TEST_F(EditTest, EachReplaceAnswer)
{
    CFileNode* e = AddFile("same.txt", 2048, nullptr, 100);
    DWORD total = doc.m_nTotalBlocks;

    // No: the existing file stays.
    AnswerReplace(IDNO);
    EXPECT_EQ(AddFile("SAME.TXT", 2048 * 5), e);
    EXPECT_EQ(e->m_nSizeLow, 2048u);
    // The No is kept in the settings but does not settle the next clash: the following add asks
    // again.
    EXPECT_EQ(app.m_nReplaceAnswer, ANSWER_NO);
    EXPECT_EQ(doc.m_nTotalBlocks, total);

    // Yes: replaced; the totals change by the difference; the dialog showed both files.
    std::vector<std::string> texts;
    AnswerReplace(IDYES, &texts);
    EXPECT_EQ(AddFile("SAME.TXT", 2048 * 5, nullptr, 200, "/new/same.txt"), e);
    EXPECT_EQ(e->m_nSizeLow, 2048u * 5);
    // The file grows from 1 block to 5, so the total rises by 4.
    EXPECT_EQ(doc.m_nTotalBlocks, total + 4);
    ASSERT_EQ(texts.size(), 4u);
    // The existing file is shown by its path in the image, the new one by its source path.
    EXPECT_EQ(texts[0], "\\same.txt");
    // rfind with position 0 matches only at the start of the text. What follows the size is left
    // unchecked.
    EXPECT_EQ(texts[1].rfind("2048 bytes ", 0), 0u) << texts[1];
    EXPECT_EQ(texts[2], "/new/same.txt");
    EXPECT_EQ(texts[3].rfind("10240 bytes ", 0), 0u) << texts[3];

    // Yes to All: replaced now and without asking again until the answer is reset.
    AnswerReplace(IDC_YES_TO_ALL);
    EXPECT_EQ(AddFile("same.txt", 1), e);
    EXPECT_EQ(app.m_nReplaceAnswer, ANSWER_YES_TO_ALL);
    // No answer is queued for this add, and the count of three dialogs confirms that none opened.
    EXPECT_EQ(AddFile("same.txt", 2), e);
    EXPECT_EQ(e->m_nSizeLow, 2u);
    EXPECT_EQ(VxDialogsRun().size(), 3u);

    // Cancel: the file stays and the answer tells the caller to stop.
    app.m_nReplaceAnswer = ANSWER_NONE;
    AnswerReplace(IDCANCEL);
    EXPECT_EQ(AddFile("same.txt", 3), e);
    EXPECT_EQ(e->m_nSizeLow, 2u);
    EXPECT_EQ(app.m_nReplaceAnswer, ANSWER_CANCEL);
}

TEST_F(EditTest, FileMeetingAFolderOfItsName)
{
    AddFolder("Thing");
    // The message names the file being added, in its own case, not the folder that is in the way.
    VxAnswerMessageBox("Cannot create file (or folder) thing.", IDOK);
    EXPECT_EQ(AddFile("thing", 10), nullptr);
    // The null result alone does not say why the add failed; the reason is left in the settings.
    EXPECT_EQ(app.m_nNodeOpResult, NODEOP_CLASH);
    EXPECT_EQ(doc.m_RootFolder.m_Children.GetCount(), 1);
}

TEST_F(EditTest, CapacityIsAskedOncePerDocument)
{
    // The total is set straight to the limit, so even a one-byte file goes past it.
    doc.m_nTotalBlocks = doc.m_nDataTrackBlocks = kCDCapacityBlocks;
    VxAnswerMessageBoxId(IDS_MAX_CD_SIZE, IDNO);
    // A No refuses the file and leaves the question open, so the next add asks again.
    EXPECT_EQ(AddFile("a", 1), nullptr);
    EXPECT_EQ(app.m_nNodeOpResult, NODEOP_CANCELLED);
    EXPECT_EQ(app.m_nReplaceAnswer, ANSWER_CANCEL);
    EXPECT_TRUE(doc.m_RootFolder.m_Children.IsEmpty());
    VxAnswerMessageBoxId(IDS_MAX_CD_SIZE, IDYES);
    EXPECT_NE(AddFile("b", 1), nullptr);
    // After the Yes neither files nor audio tracks ask: four adds brought two questions in all.
    EXPECT_NE(AddFile("c", 1), nullptr);
    EXPECT_NE(doc.AddCDAudioTrack("t", "", 0, 1, 0, 0, 300, TRACK_KIND_CD), nullptr);
    EXPECT_EQ(VxMessageBoxes().size(), 2u);
}

TEST_F(EditTest, LevelOneDepthAndItsMoves)
{
    doc.m_nFileNameOption = FILENAMES_ISO_LEVEL1;
    CFileNode* parent = &doc.m_RootFolder;
    // The root counts as depth 1, so D2 is at 2 and the last folder made, D8, is at the limit of
    // 8.
    for (int depth = 2; depth <= 8; ++depth) {
        parent = AddFolder(("D" + std::to_string(depth)).c_str(), parent);
        ASSERT_NE(parent, nullptr) << depth;
    }
    EXPECT_EQ(parent->GetDepth(), 8);
    VxAnswerMessageBoxId(IDS_MAX_DIR_LEVELS, IDOK);
    EXPECT_EQ(AddFolder("D9", parent), nullptr);
    EXPECT_EQ(app.m_nNodeOpResult, NODEOP_TOO_DEEP);
    EXPECT_EQ(VxMessageBoxes().back().helpId, static_cast<UINT>(IDS_MAX_DIR_LEVELS));
    EXPECT_NE(VxMessageBoxes().back().text.find("D9"), std::string::npos);
    // The limit is on folders: a file may still go into a folder at depth 8.
    EXPECT_NE(AddFile("file.txt", 1, parent), nullptr);

    // A folder with two levels below it may not move where its deepest folder would pass 8.
    CFileNode* top = AddFolder("TOP");
    CFileNode* mid = AddFolder("MID", top);
    AddFolder("LOW", mid);
    CFileNode* d6 = doc.m_RootFolder.FindByPath("\\D2\\D3\\D4\\D5\\D6");
    ASSERT_NE(d6, nullptr);
    VxAnswerMessageBoxId(IDS_MAX_DIR_LEVELS, IDOK);
    // Under D6 the three folders would be at 7, 8 and 9. Under D5 they are at 6, 7 and 8, which
    // just fits. The whole subtree is measured, not only the folder moved.
    EXPECT_EQ(doc.MoveFileNode(top, d6, nullptr), NODEOP_TOO_DEEP);
    // A refused move must leave the folder where it was, or the second move would start from a
    // broken tree.
    EXPECT_EQ(top->m_pParent, &doc.m_RootFolder);
    CFileNode* d5 = d6->m_pParent;
    EXPECT_EQ(doc.MoveFileNode(top, d5, nullptr), 0);
    EXPECT_EQ(doc.m_RootFolder.FindByPath("\\D2\\D3\\D4\\D5\\TOP\\MID\\LOW")->GetDepth(), 8);

    // Without the level-1 option there is no limit.
    doc.m_nFileNameOption = FILENAMES_JOLIET;
    // This is the same add that was refused above, now giving a folder at depth 9.
    EXPECT_NE(AddFolder("D9", parent), nullptr);
}

TEST_F(EditTest, TrackLimit)
{
    // The data part already counts as track 1, so 98 audio tracks bring the count to 99. The track
    // list holds only the audio ones.
    for (int i = 1; i < 99; ++i)
        ASSERT_NE(doc.AddCDAudioTrack("t", "", 0, 1, 0, 0, 1, TRACK_KIND_CD), nullptr) << i;
    EXPECT_EQ(doc.m_nTrackCount, 99);
    VxAnswerMessageBoxId(IDS_MAX_TRACKS, IDOK);
    EXPECT_EQ(doc.AddCDAudioTrack("t", "", 0, 1, 0, 0, 1, TRACK_KIND_CD), nullptr);
    EXPECT_EQ(doc.m_TrackList.GetCount(), 98);
}

TEST_F(EditTest, FilesOf4GiBAreRefused)
{
    WIN32_FIND_DATAA fd = FindData("huge.img", FILE_ATTRIBUTE_NORMAL, 5);
    // The high half counts in units of 4 GiB, so the size is 4294967301 bytes. Read by its low
    // half alone it would pass for a 5-byte file.
    fd.nFileSizeHigh = 1;
    VxAnswerMessageBoxId(IDS_FILE_TOO_LARGE, IDOK);
    EXPECT_EQ(doc.AddFileNode(&fd, "/src/huge.img", &doc.m_RootFolder, nullptr, PRIORITY_NORMAL), nullptr);
    EXPECT_EQ(app.m_nNodeOpResult, NODEOP_REFUSED);
    EXPECT_NE(VxMessageBoxes().back().text.find("/src/huge.img"), std::string::npos);
    EXPECT_TRUE(doc.m_RootFolder.m_Children.IsEmpty());
    // The refusal comes before anything is counted or linked in, so the document is as NewImage
    // left it.
    EXPECT_EQ(doc.m_nTotalBlocks, 20u);
}

TEST_F(EditTest, NamesTooLongForAJolietRecordAreRefused)
{
    // One name on each side of the limit: 108 characters are accepted, 109 refused.
    std::string longest(108, 'x'), tooLong(109, 'x');
    EXPECT_NE(AddFile(longest.c_str(), 1), nullptr);
    VxAnswerMessageBoxId(IDS_NAME_TOO_LONG_FOR_CD, IDOK);
    EXPECT_EQ(AddFile(tooLong.c_str(), 1), nullptr);
    EXPECT_EQ(app.m_nNodeOpResult, NODEOP_REFUSED);
    EXPECT_NE(VxMessageBoxes().back().text.find("108"), std::string::npos);
    // The level-1 option records 8.3 names only.
    doc.m_nFileNameOption = FILENAMES_ISO_LEVEL1;
    EXPECT_NE(AddFile(tooLong.c_str(), 1), nullptr);
}

TEST_F(EditTest, MissingAndUnreadableSources)
{
    auto dir = Scratch("sources");
    WriteFile(dir / "alpha.txt", 700);
    WriteFile(dir / "gone.txt", 10);
    WriteFile(dir / "gone2.txt", 10);
    std::string here = (dir / "alpha.txt").string(), gone = (dir / "gone.txt").string(),
                gone2 = (dir / "gone2.txt").string();
    CFileNode* a = AddFile("alpha.txt", 1, nullptr, 0, here.c_str());
    AddFile("gone.txt", 1, nullptr, 0, gone.c_str());
    AddFile("gone2.txt", 1, nullptr, 0, gone2.c_str());
    // The sources go only after the nodes were added, so it is the later check that has to find
    // them missing.
    std::filesystem::remove(gone);
    std::filesystem::remove(gone2);

    // OK deletes the node and goes on; Cancel stops with 110.
    doc.ClearNodeIndexes();
    // Each answer is tied to a full path, so the two messages can't take each other's answer: one
    // path is not part of the other.
    VxAnswerMessageBoxContaining(gone, IDOK);
    VxAnswerMessageBoxContaining(gone2, IDCANCEL);
    DWORD counter = 0;
    int result = 0;
    BYTE buffer[512];
    // The outcome comes back in result. The node deleted on OK is in the middle of the children
    // being walked, so the walk must go on past it.
    doc.CheckNodeSources(&doc.m_RootFolder, nullptr, counter, 10, result, TRUE, buffer, sizeof buffer, TRUE);
    EXPECT_EQ(result, NODEOP_CANCELLED);
    EXPECT_EQ(doc.m_RootFolder.m_Children.FindByName("gone.txt"), nullptr);
    EXPECT_NE(doc.m_RootFolder.m_Children.FindByName("gone2.txt"), nullptr);
    // The node was added with a size of 1; the check replaces that with the size found on disk.
    EXPECT_EQ(a->m_nSizeLow, 700u);
    EXPECT_NE(VxMessageBoxes()[0].text.find("which is the source file of \\gone.txt"), std::string::npos);
    doc.RebuildPositionList();
    // The root, alpha.txt and gone2.txt are left. The node whose message was cancelled is kept.
    EXPECT_EQ(doc.m_PositionList.GetCount(), 3);
}

TEST_F(EditTest, IsoNamesAreConfirmedAndKeptApart)
{
    doc.m_nFileNameOption = FILENAMES_ISO_LEVEL1;
    CFileNode* a = AddFile("my file.txt", 1);
    CFileNode* b = AddFile("my-file.txt", 1);
    CFileNode* c = AddFile("long name here.text", 1);
    ASSERT_TRUE(a && b && c);
    // The first gets the suggestion by Yes; the second would get the same name, which the
    // folder already records, so the dialog comes for it even after Yes to All.
    VxAnswerDialog(IDD_ISO_NAME, VxDialogScript().Press(IDOK));
    EXPECT_EQ(doc.ConfirmIsoName(a, nullptr), 0);
    // The confirmed name is stored in the node, and the recorded name is then taken from it.
    EXPECT_EQ(std::string(a->IsoName()), std::string(a->GetRecordedName(TRUE)));
    EXPECT_TRUE(IsValidIsoFileName(a->GetRecordedName(TRUE), FALSE));

    app.m_nReplaceAnswer = ANSWER_ISO_YES_TO_ALL;
    std::string suggested;
    VxAnswerDialog(IDD_ISO_NAME, VxDialogScript()
                                     .Do([&](CWnd* d) {
                                         CString s;
                                         d->GetDlgItem(IDC_ISO_NEW_NAME)->GetWindowText(s);
                                         suggested = static_cast<LPCSTR>(s);
                                     })
                                     .SetText(IDC_ISO_NEW_NAME, "MYFILE2.TXT")
                                     .Press(IDOK));
    EXPECT_EQ(doc.ConfirmIsoName(b, nullptr), 0);
    EXPECT_EQ(std::string(b->IsoName()), "MYFILE2.TXT");

    // A suggestion still longer than 8.3 brings the dialog back even after Yes to All.
    CFileNode* d = AddFile("verylongname.txt", 1);
    // Set again so that this case does not depend on what the last dialog left behind.
    app.m_nReplaceAnswer = ANSWER_ISO_YES_TO_ALL;
    VxAnswerDialog(IDD_ISO_NAME, VxDialogScript().SetText(IDC_ISO_NEW_NAME, "VLN.TXT").Press(IDOK));
    EXPECT_EQ(doc.ConfirmIsoName(d, nullptr), 0);
    EXPECT_EQ(std::string(d->IsoName()), "VLN.TXT");

    // Cancel stops the validation.
    VxAnswerDialog(IDD_ISO_NAME, VxDialogScript().Press(IDCANCEL));
    EXPECT_EQ(doc.ConfirmIsoName(c, nullptr), NODEOP_CANCELLED);
    // Cancelling must not leave a half-confirmed name on the node.
    EXPECT_TRUE(c->IsoName().IsEmpty());
    EXPECT_EQ(VxUnusedAnswers(), 0);
}

TEST_F(EditTest, YesToAllRenamesLaterNamesWithoutAsking)
{
    doc.m_nFileNameOption = FILENAMES_ISO_LEVEL1;
    CFileNode* a = AddFile("A B.TXT", 1);
    CFileNode* b = AddFile("C D.TXT", 1);
    // One answer for two names. Both suggestions fit 8.3 and differ from each other, so nothing
    // forces the dialog to come back.
    VxAnswerDialog(IDD_ISO_NAME, VxDialogScript().Press(IDC_ISO_YES_TO_ALL));
    EXPECT_EQ(doc.ConfirmIsoName(a, nullptr), 0);
    EXPECT_EQ(app.m_nReplaceAnswer, ANSWER_ISO_YES_TO_ALL);
    EXPECT_EQ(doc.ConfirmIsoName(b, nullptr), 0);
    EXPECT_EQ(VxDialogsRun().size(), 1u);
    EXPECT_TRUE(IsValidIsoFileName(b->GetRecordedName(TRUE), FALSE));
    // The space, which such a name can't hold, becomes an underscore.
    EXPECT_EQ(std::string(a->GetRecordedName(TRUE)), "A_B.TXT");
    EXPECT_EQ(std::string(b->GetRecordedName(TRUE)), "C_D.TXT");
}

TEST_F(EditTest, OpeningFilesThatAreNoLayouts)
{
    auto dir = Scratch("open");
    // A compound file whose "Contents" holds another signature.
    std::string other = (dir / "other.vxm").string();
    {
        // The saving document lives in its own block, so it is gone before the file is patched.
        CVEXMARADoc saved;
        saved.NewImage(CDTYPE_DATA);
        ASSERT_TRUE(saved.OnSaveDocument(other.c_str()));
    }
    {
        // This block closes the stream at its end, so the changed bytes are written out before the
        // document opens the file.
        std::fstream f(other, std::ios::in | std::ios::out | std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        size_t at = all.find("ORV_CDIMAGE32");
        ASSERT_NE(at, std::string::npos);
        // A seek is required between reading and writing on one file stream. Three bytes replace
        // three, so nothing else in the file moves and only the signature is wrong.
        f.seekp(static_cast<std::streamoff>(at));
        f.write("XRV", 3);
    }
    VxAnswerMessageBox("Invalid CD image.", IDOK);
    EXPECT_FALSE(doc.OnOpenDocument(other.c_str()));
    // The failed open does not bring back the data image made in SetUp: the document is left
    // empty.
    EXPECT_EQ(doc.m_nCDType, 0);
    EXPECT_TRUE(doc.m_PositionList.IsEmpty());

    // Not a compound file at all, and a file cut short: the class library's message.
    std::string text = (dir / "text.vxm").string();
    WriteFile(text, 5000, 't');
    // The wording here is not the document's own, so any message box is accepted.
    VxAnswerAnyMessageBox(IDOK);
    EXPECT_FALSE(doc.OnOpenDocument(text.c_str()));
    std::string cut = (dir / "cut.vxm").string();
    std::filesystem::copy_file(other, cut);
    std::filesystem::resize_file(cut, 1024);
    VxAnswerAnyMessageBox(IDOK);
    EXPECT_FALSE(doc.OnOpenDocument(cut.c_str()));
    EXPECT_EQ(doc.m_nCDType, 0);
}
