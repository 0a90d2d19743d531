// The name, move and confirmation dialogs, answered the way a person would.
#include "ModelTestUtil.h"
#include "mastering/model/IsoNames.h"
#include "mastering/model/ModelDialogs.h"
#include "platform/classlib/gui/testhooks.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

struct DialogTest : ::testing::Test {
    void SetUp() override { VxResetTestHooks(); }
    void TearDown() override { EXPECT_EQ(VxUnusedAnswers(), 0); }
};

CString EditText(CWnd* pDlg, int id)
{
    CString s;
    pDlg->GetDlgItem(id)->GetWindowText(s);
    return s;
}

} // namespace

TEST_F(DialogTest, CreateFolderLimitsAndRequiresTheName)
{
    CCreateFolderDlg dlg(nullptr, nullptr);
    dlg.m_strCurrentFolder = "\\DOCS";
    CString shown;
    VxAnswerDialog(IDD_CREATE_FOLDER, VxDialogScript()
                                          .Do([&](CWnd* d) { shown = EditText(d, IDC_CURRENT_FOLDER); })
                                          .SetText(IDC_FOLDER_NAME, "")
                                          .Press(IDOK)  // refused: at least one character
                                          .SetText(IDC_FOLDER_NAME, std::string(65, 'n'))
                                          .Press(IDOK));
    VxAnswerMessageBoxId(IDS_MIN_CHARS, IDOK);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(shown), "\\DOCS");
    EXPECT_EQ(std::string(dlg.m_strName), std::string(64, 'n'));
    ASSERT_EQ(VxMessageBoxes().size(), 1u);
    EXPECT_EQ(VxMessageBoxes()[0].text, "Please enter at minimum of 1 character(s). ");
    EXPECT_EQ(VxMessageBoxes()[0].helpId, static_cast<UINT>(IDS_MIN_CHARS));
}

TEST_F(DialogTest, NamesThatBreakPathLookupsAreRefused)
{
    for (const char* bad : {"a\\b", "x/y", "c:d", "what?", "star*", "\"q\"", "<", ">", "pipe|", ".", ".."}) {
        VxResetTestHooks();
        CRenameDlg dlg(nullptr, nullptr);
        dlg.m_strFrom = dlg.m_strTo = "old.txt";
        VxAnswerDialog(IDD_RENAME, VxDialogScript()
                                       .SetText(IDC_RENAME_TO, bad)
                                       .Press(IDOK)
                                       .SetText(IDC_RENAME_TO, "good name.txt")
                                       .Press(IDOK));
        VxAnswerMessageBoxId(IDS_BAD_LAYOUT_NAME, IDOK);
        ASSERT_EQ(dlg.DoModal(), IDOK) << bad;
        EXPECT_EQ(std::string(dlg.m_strTo), "good name.txt") << bad;
        EXPECT_EQ(VxUnusedAnswers(), 0) << bad;
    }
    EXPECT_FALSE(IsValidLayoutName(""));
    EXPECT_TRUE(IsValidLayoutName("..."));
    EXPECT_TRUE(IsValidLayoutName("Read Me (1).txt"));
}

TEST_F(DialogTest, RenameStartsWithTheNameSelected)
{
    CRenameDlg dlg(nullptr, nullptr);
    dlg.m_strCurrentFolder = "\\";
    dlg.m_strFrom = dlg.m_strTo = "readme.txt";
    int start = -1, end = -1;
    CString from;
    VxAnswerDialog(IDD_RENAME, VxDialogScript()
                                   .Do([&](CWnd* d) {
                                       static_cast<CEdit*>(d->GetDlgItem(IDC_RENAME_TO))->GetSel(start, end);
                                       from = EditText(d, IDC_RENAME_FROM);
                                   })
                                   .Press(IDCANCEL));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 10);
    EXPECT_EQ(std::string(from), "readme.txt");
}

TEST_F(DialogTest, MoveDialogCaptionTextsAndHelp)
{
    CMoveDlg dlg(nullptr);
    dlg.m_strCaption = "Copy Files";
    dlg.m_strCurrentFolder = "\\A";
    dlg.m_strFrom = "x.txt y.txt ";
    CString caption;
    VxAnswerDialog(IDD_MOVE, VxDialogScript()
                                 .Do([&](CWnd* d) { d->GetWindowText(caption); })
                                 .Press(IDHELP)
                                 .SetText(IDC_MOVE_TO, "\\B")
                                 .Press(IDOK));
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(caption), "Copy Files");
    EXPECT_EQ(std::string(dlg.m_strTo), "\\B");
    EXPECT_EQ(std::string(dlg.m_strFrom), "x.txt y.txt ");
    auto help = VxHelpRequests();
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back().context, 5525u);
}

TEST_F(DialogTest, IsoNameBoxKeepsTheLastValidName)
{
    CIsoNameDlg dlg(nullptr);
    dlg.m_strBadName = "my file.txt";
    dlg.m_strPrompt = "Invalid ISO 9660 Level 1 compliant filename:";
    dlg.m_strNewName = "MY_FILE.TXT";
    std::vector<std::string> seen;
    auto look = [&](CWnd* d) { seen.push_back(static_cast<LPCSTR>(EditText(d, IDC_ISO_NEW_NAME))); };
    VxAnswerDialog(IDD_ISO_NAME, VxDialogScript()
                                     .SetText(IDC_ISO_NEW_NAME, "short.txt")       // capitals
                                     .Do(look)
                                     .SetText(IDC_ISO_NEW_NAME, "NINECHARS.TXT")   // 9 before the dot
                                     .Do(look)
                                     .SetText(IDC_ISO_NEW_NAME, "SHORT.TEXT")      // 4 after it
                                     .Do(look)
                                     .SetText(IDC_ISO_NEW_NAME, "SH-RT.TXT")       // not a d-character
                                     .Do(look)
                                     .SetText(IDC_ISO_NEW_NAME, "")                // emptied
                                     .Do(look)
                                     .Press(IDC_ISO_YES_TO_ALL));
    EXPECT_EQ(dlg.DoModal(), IDC_ISO_YES_TO_ALL);
    EXPECT_EQ(seen, (std::vector<std::string>{"SHORT.TXT", "SHORT.TXT", "SHORT.TXT", "SHORT.TXT", "SHORT.TXT"}));
    EXPECT_EQ(std::string(dlg.m_strNewName), "SHORT.TXT");
}

TEST_F(DialogTest, IsoNameBoxWithAnInvalidSuggestionTakesWhatIsTyped)
{
    CString name = "A_VERY_LONG_NAME.TXT";
    VxAnswerDialog(IDD_ISO_NAME, VxDialogScript()
                                     .SetText(IDC_ISO_NEW_NAME, "A_VERY_LONG.TXT")
                                     .SetText(IDC_ISO_NEW_NAME, "A_VERY.TXT")
                                     .SetText(IDC_ISO_NEW_NAME, "A_VERY_LONG.TXT")  // back: refused now
                                     .Press(IDOK));
    EXPECT_EQ(AskIsoName(nullptr, "a very long name.txt", IDS_INVALID_ISO_FILENAME, name, FALSE), IDOK);
    EXPECT_EQ(std::string(name), "A_VERY.TXT");
}

TEST_F(DialogTest, ConfirmReplaceShowsBothFilesAndReturnsTheButton)
{
    struct {
        int button;
        int result;
    } cases[] = {{IDYES, 6}, {IDC_YES_TO_ALL, 107}, {IDNO, 7}, {IDCANCEL, 2}};
    for (const auto& c : cases) {
        VxResetTestHooks();
        std::vector<std::string> texts;
        VxAnswerDialog(IDD_CONFIRM_REPLACE, VxDialogScript()
                                                .Do([&](CWnd* d) {
                                                    for (int id : {IDC_REPLACE_OLD_PATH, IDC_REPLACE_OLD_DETAILS,
                                                                   IDC_REPLACE_NEW_PATH, IDC_REPLACE_NEW_DETAILS})
                                                        texts.push_back(static_cast<LPCSTR>(EditText(d, id)));
                                                })
                                                .Press(c.button));
        EXPECT_EQ(AskConfirmReplace("\\A&B\\x.txt", "10 bytes 1/2/26 3:04:05PM", "/src/x.txt",
                                    "20 bytes 1/3/26 4:05:06AM"),
                  c.result);
        EXPECT_EQ(texts, (std::vector<std::string>{"\\A&B\\x.txt", "10 bytes 1/2/26 3:04:05PM", "/src/x.txt",
                                                   "20 bytes 1/3/26 4:05:06AM"}));
    }
}

TEST_F(DialogTest, TransferRateShowsItsText)
{
    CTransferRateDlg dlg(nullptr);
    dlg.m_strRate = "2345 KB/sec";
    CString shown;
    VxAnswerDialog(IDD_TRANSFER_RATE,
                   VxDialogScript().Do([&](CWnd* d) { shown = EditText(d, IDC_TRANSFER_RATE); }).Press(IDOK));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(shown), "2345 KB/sec");
}
