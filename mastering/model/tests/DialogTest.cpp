// The name, move and confirmation dialogs, answered the way a person would.
#include "ModelTestUtil.h"
#include "mastering/model/IsoNames.h"
#include "mastering/model/ModelDialogs.h"
#include "mastering/model/Utility.h"
#include "mastering/model/WaveFile.h"
#include "platform/mmedia/mmtesthooks.h"
#include "platform/classlib/gui/testhooks.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// The reset before each test drops answers queued earlier. The check afterwards demands that every
// queued answer was used, so a box that should have appeared and did not fails the test even where
// nothing else looks for it.
struct DialogTest : ::testing::Test {
    void SetUp() override { VxResetTestHooks(); }
    void TearDown() override { EXPECT_EQ(VxUnusedAnswers(), 0); }
};

// Reads a control's text from the running dialog. Call it from a Do step, while the windows exist,
// and with an id the dialog really has: the result of GetDlgItem is not tested.
CString EditText(CWnd* pDlg, int id)
{
    CString s;
    pDlg->GetDlgItem(id)->GetWindowText(s);
    return s;
}

} // namespace

// The whole script is queued first and played once DoModal runs. The first OK meets an empty name,
// raises the message and leaves the dialog open, so the later steps still find it; the second OK
// closes it.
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
    // The message box takes its answer from a queue of its own, matched by the message id, not
    // from the dialog's script.
    VxAnswerMessageBoxId(IDS_MIN_CHARS, IDOK);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(shown), "\\DOCS");
    // 65 letters were typed and 64 come back: the excess is cut without a second message, as the
    // single box counted below confirms.
    EXPECT_EQ(std::string(dlg.m_strName), std::string(64, 'n'));
    ASSERT_EQ(VxMessageBoxes().size(), 1u);
    EXPECT_EQ(VxMessageBoxes()[0].text, "Please enter at minimum of 1 character(s). ");
    EXPECT_EQ(VxMessageBoxes()[0].helpId, static_cast<UINT>(IDS_MIN_CHARS));
}

TEST_F(DialogTest, CreateFolderShowsALongCurrentFolderWholeAndStillCreates)
{
    CCreateFolderDlg dlg(nullptr, nullptr);
    std::string deep;
    // Numbers 0 to 9 add 9 characters each and 10 to 29 add 10 each, so the path is 90 + 200 = 290
    // characters long.
    for (int i = 0; i < 30; ++i)
        deep += "\\folder " + std::to_string(i);
    // Guards the test itself: a path of 255 characters or fewer would not show that a long one is
    // displayed whole and raises no length message.
    ASSERT_GT(deep.size(), 255u);
    dlg.m_strCurrentFolder = deep.c_str();
    CString shown;
    VxAnswerDialog(IDD_CREATE_FOLDER, VxDialogScript()
                                          .Do([&](CWnd* d) { shown = EditText(d, IDC_CURRENT_FOLDER); })
                                          .SetText(IDC_FOLDER_NAME, "new")
                                          .Press(IDOK));
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(VxMessageBoxes().empty());
    EXPECT_EQ(std::string(shown), deep);
    EXPECT_EQ(std::string(dlg.m_strName), "new");
}

// Each bad name must be refused with the message while the dialog stays open, so that the good
// name typed next is the one returned.
TEST_F(DialogTest, NamesThatBreakPathLookupsAreRefused)
{
    // Besides the separators, wildcards and other reserved characters, the names \".\" and \"..\"
    // are refused as a whole, since in a path they mean the folder itself and its parent.
    for (const char* bad : {"a\\b", "x/y", "c:d", "what?", "star*", "\"q\"", "<", ">", "pipe|", ".", ".."}) {
        // The fixture resets just once per test, so every round clears the answers and recorded
        // boxes of the round before.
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
        // Tested inside the loop because the next round's reset would discard a leftover answer
        // before TearDown could count it.
        EXPECT_EQ(VxUnusedAnswers(), 0) << bad;
    }
    // The function behind the dialog is also asked directly. Dots are not forbidden as such: three
    // of them make a valid name, and so do spaces and parentheses.
    EXPECT_FALSE(IsValidLayoutName(""));
    EXPECT_TRUE(IsValidLayoutName("..."));
    EXPECT_TRUE(IsValidLayoutName("Read Me (1).txt"));
}

TEST_F(DialogTest, RenameStartsWithTheNameSelected)
{
    CRenameDlg dlg(nullptr, nullptr);
    dlg.m_strCurrentFolder = "\\";
    dlg.m_strFrom = dlg.m_strTo = "readme.txt";
    // Starting from -1 makes the test fail if the step that reads the selection never runs.
    int start = -1, end = -1;
    CString from;
    VxAnswerDialog(IDD_RENAME, VxDialogScript()
                                   .Do([&](CWnd* d) {
                                       // The selection belongs to the live edit control, so it is
                                       // read within the script; after DoModal returns there is no
                                       // window to ask.
                                       static_cast<CEdit*>(d->GetDlgItem(IDC_RENAME_TO))->GetSel(start, end);
                                       from = EditText(d, IDC_RENAME_FROM);
                                   })
                                   .Press(IDCANCEL));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(start, 0);
    // \"readme.txt\" has ten characters, so 0 to 10 covers the extension too and the first key
    // typed replaces the whole name.
    EXPECT_EQ(end, 10);
    EXPECT_EQ(std::string(from), "readme.txt");
}

TEST_F(DialogTest, MoveDialogCaptionTextsAndHelp)
{
    CMoveDlg dlg(nullptr);
    dlg.m_strCaption = "Copy Files";
    dlg.m_strCurrentFolder = "\\A";
    dlg.m_strFrom = "x.txt y.txt ";
    // The space at the end is deliberate: the text must come back from the dialog exactly as it
    // was given, without trimming.
    CString caption;
    VxAnswerDialog(IDD_MOVE, VxDialogScript()
                                 .Do([&](CWnd* d) { d->GetWindowText(caption); })
                                 .Press(IDHELP)
                                 .SetText(IDC_MOVE_TO, "\\B")
                                 .Press(IDOK));
    // Pressing Help must not close the dialog, or the target typed after it would never reach
    // m_strTo.
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(caption), "Copy Files");
    EXPECT_EQ(std::string(dlg.m_strTo), "\\B");
    EXPECT_EQ(std::string(dlg.m_strFrom), "x.txt y.txt ");
    auto help = VxHelpRequests();
    ASSERT_FALSE(help.empty());
    // The latest request is compared, so earlier help requests, if there are some, do not matter.
    EXPECT_EQ(help.back().context, 5525u);
}

// The suggestion is valid from the start, so the box has a name to fall back on. \"short.txt\" is
// accepted in capitals, and each later text breaks a rule and is put back to SHORT.TXT.
TEST_F(DialogTest, IsoNameBoxKeepsTheLastValidName)
{
    CIsoNameDlg dlg(nullptr);
    dlg.m_strBadName = "my file.txt";
    dlg.m_strPrompt = "Invalid ISO 9660 Level 1 compliant filename:";
    dlg.m_strNewName = "MY_FILE.TXT";
    std::vector<std::string> seen;
    // Records what the box shows right after each edit; looking only at the end would miss a bad
    // text that stood there for a while.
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
    // DoModal returns the id of the button pressed, which lets the caller tell this answer from a
    // plain OK.
    EXPECT_EQ(dlg.DoModal(), IDC_ISO_YES_TO_ALL);
    EXPECT_EQ(seen, (std::vector<std::string>{"SHORT.TXT", "SHORT.TXT", "SHORT.TXT", "SHORT.TXT", "SHORT.TXT"}));
    EXPECT_EQ(std::string(dlg.m_strNewName), "SHORT.TXT");
}

// Here the suggestion itself is too long, 16 characters before the dot, so there is no valid name
// to return to and typing is let through. Once A_VERY.TXT has been entered the strict rule
// applies, and going back to the 11 characters of A_VERY_LONG is refused.
TEST_F(DialogTest, IsoNameBoxWithAnInvalidSuggestionTakesWhatIsTyped)
{
    CString name = "A_VERY_LONG_NAME.TXT";
    VxAnswerDialog(IDD_ISO_NAME, VxDialogScript()
                                     .SetText(IDC_ISO_NEW_NAME, "A_VERY_LONG.TXT")
                                     .SetText(IDC_ISO_NEW_NAME, "A_VERY.TXT")
                                     .SetText(IDC_ISO_NEW_NAME, "A_VERY_LONG.TXT")  // back: refused now
                                     .Press(IDOK));
    // The last string goes in as the suggestion and comes out as the name chosen.
    EXPECT_EQ(AskIsoName(nullptr, "a very long name.txt", IDS_INVALID_ISO_FILENAME, name, FALSE), IDOK);
    EXPECT_EQ(std::string(name), "A_VERY.TXT");
}

TEST_F(DialogTest, ConfirmReplaceShowsBothFilesAndReturnsTheButton)
{
    // The results are written as plain numbers and not as the button names, so a changed id shows
    // up here as a failure.
    struct {
        int button;
        int result;
    } cases[] = {{IDYES, 6}, {IDC_YES_TO_ALL, 107}, {IDNO, 7}, {IDCANCEL, 2}};
    for (const auto& c : cases) {
        VxResetTestHooks();
        std::vector<std::string> texts;
        VxAnswerDialog(IDD_CONFIRM_REPLACE, VxDialogScript()
                                                .Do([&](CWnd* d) {
                                                    // The order of the ids must match the order of the
                                                    // arguments in the call below: old path and details,
                                                    // then new path and details.
                                                    for (int id : {IDC_REPLACE_OLD_PATH, IDC_REPLACE_OLD_DETAILS,
                                                                   IDC_REPLACE_NEW_PATH, IDC_REPLACE_NEW_DETAILS})
                                                        texts.push_back(static_cast<LPCSTR>(EditText(d, id)));
                                                })
                                                .Press(c.button));
        EXPECT_EQ(AskConfirmReplace("\\A&B\\x.txt", "10 bytes 1/2/26 3:04:05PM", "/src/x.txt",
                                    "20 bytes 1/3/26 4:05:06AM"),
                  c.result);
        // The ampersand in \"\\A&B\" must survive as text; dialog controls can otherwise take it
        // as the mark of a shortcut letter.
        EXPECT_EQ(texts, (std::vector<std::string>{"\\A&B\\x.txt", "10 bytes 1/2/26 3:04:05PM", "/src/x.txt",
                                                   "20 bytes 1/3/26 4:05:06AM"}));
    }
}

TEST_F(DialogTest, TransferRateShowsItsText)
{
    CTransferRateDlg dlg(nullptr);
    dlg.m_strRate = "2345 KB/sec";
    // Filled from the control and not from the member, so the test proves that the text reached
    // the window.
    CString shown;
    VxAnswerDialog(IDD_TRANSFER_RATE,
                   VxDialogScript().Do([&](CWnd* d) { shown = EditText(d, IDC_TRANSFER_RATE); }).Press(IDOK));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(shown), "2345 KB/sec");
}

// The number passed to a check picks the field name in its message: 102 gives Volume Name, 106
// gives Publisher Name, and the unknown 4242 falls back to \"the string\". The extra string lists
// further characters to allow, which is why README.TXT passes with \".\". For the 8.3 check a last
// argument of 1 also demands d-characters, while 0 tests the shape alone: ABC passes, ABC. with an
// empty extension does not.
TEST_F(DialogTest, DataChecksOfTheVolumeFields)
{
    // The checks run on a live dialog; each failure shows its message and ends the exchange.
    struct Check {
        // Run twice for each row, once with an exchange that loads the dialog and once with one
        // that saves it.
        std::function<void(CDataExchange*)> run;
        // Compared as the beginning of the text shown, so a row may give just the part that
        // matters, as the last three do.
        const char* message;  // null: passes
    } checks[] = {
        {[](CDataExchange* dx) { DDV_MinChars(dx, "", 1); }, "Please enter at minimum of 1 character(s). "},
        {[](CDataExchange* dx) { DDV_MinChars(dx, "A", 1); }, nullptr},
        {[](CDataExchange* dx) { DDV_DCharacters(dx, 102, "README.TXT", "."); }, nullptr},
        {[](CDataExchange* dx) { DDV_DCharacters(dx, 102, "rEADME.TXT", "."); },
         "At least one non-d-character is found in Volume Name. Please use d-characters only."},
        {[](CDataExchange* dx) { DDV_DCharacters(dx, 4242, "A B", nullptr); },
         "At least one non-d-character is found in the string. Please use d-characters only."},
        {[](CDataExchange* dx) { DDV_ACharacters(dx, 106, "ORV PUBLISHING CO", nullptr); }, nullptr},
        {[](CDataExchange* dx) { DDV_ACharacters(dx, 106, "NUMBER #1", nullptr); },
         "At least one non-a-character is found in Publisher Name. Please use a-characters only."},
        {[](CDataExchange* dx) { DDV_FileName83(dx, 109, "COPYRGHT.TXT", 1); }, nullptr},
        {[](CDataExchange* dx) { DDV_FileName83(dx, 109, "ABC", 0); }, nullptr},
        {[](CDataExchange* dx) { DDV_FileName83(dx, 109, "ABCDEFGHI.TXT", 1); },
         "The file name \"ABCDEFGHI.TXT\" is invalid.\nA valid file name must be in 8.3 d-characters format: "
         "maximum 8 d-characters in name and 3 d-characters in extension."},
        {[](CDataExchange* dx) { DDV_FileName83(dx, 109, "ABC.TEXT", 0); },
         "The file name \"ABC.TEXT\" is invalid.\nA valid file name must be in 8.3 format: maximum 8 characters "
         "in name and 3 characters in extension."},
        {[](CDataExchange* dx) { DDV_FileName83(dx, 109, "C:ABC.TXT", 0); }, "The file name \"C:ABC.TXT\""},
        {[](CDataExchange* dx) { DDV_FileName83(dx, 109, "DIR\\ABC.TXT", 0); }, "The file name \"DIR\\ABC.TXT\""},
        {[](CDataExchange* dx) { DDV_FileName83(dx, 109, "ABC.", 0); }, "The file name \"ABC.\""},
    };
    int n = 0;
    for (const auto& c : checks) {
        VxResetTestHooks();
        bool failed = false;
        bool loadingFailed = false;
        VxAnswerDialog(IDD_TRANSFER_RATE, VxDialogScript()
                                              .Do([&](CWnd* d) {
                                                  // FALSE means data going to the dialog. Nothing may
                                                  // be refused in this direction, even a bad value, or
                                                  // a dialog holding one could not open.
                                                  CDataExchange loading(d, FALSE);
                                                  try {
                                                      c.run(&loading);
                                                  } catch (CException* e) {
                                                      // Exceptions of this class library are thrown as
                                                      // pointers, and the one who catches them releases
                                                      // them with Delete.
                                                      e->Delete();
                                                      loadingFailed = true;
                                                  }
                                                  // TRUE means data coming back from the dialog. Now a
                                                  // bad value shows its message and then throws, which
                                                  // is how the exchange is ended.
                                                  CDataExchange saving(d, TRUE);
                                                  try {
                                                      c.run(&saving);
                                                  } catch (CException* e) {
                                                      e->Delete();
                                                      failed = true;
                                                  }
                                              })
                                              .Press(IDOK));
        // The answer must be waiting before DoModal, since the message comes up while the script
        // is running.
        if (c.message)
            VxAnswerAnyMessageBox(IDOK);
        // This dialog only serves as a live window for the exchanges; its own field plays no part
        // in the checks.
        CTransferRateDlg dlg(nullptr);
        dlg.DoModal();
        EXPECT_FALSE(loadingFailed) << n;
        EXPECT_EQ(failed, c.message != nullptr) << n;
        if (c.message) {
            ASSERT_EQ(VxMessageBoxes().size(), 1u) << n;
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix.
            EXPECT_EQ(VxMessageBoxes()[0].text.rfind(c.message, 0), 0u) << n << ": " << VxMessageBoxes()[0].text;
            EXPECT_TRUE(VxMessageBoxes()[0].type & MB_ICONEXCLAMATION) << n;
        } else {
            EXPECT_TRUE(VxMessageBoxes().empty()) << n;
        }
        // Counts the rows so that a failure names the one it came from.
        ++n;
    }
}

TEST_F(DialogTest, DialogsShowARegularWeightFont)
{
    CCreateFolderDlg dlg(nullptr, nullptr);
    int weight = 0;
    VxAnswerDialog(IDD_CREATE_FOLDER, VxDialogScript()
                                          .Do([&](CWnd* d) {
                                              // Cleared first, so a button without a font leaves
                                              // the weight at 0 and fails the comparison with
                                              // FW_NORMAL.
                                              LOGFONT lf{};
                                              if (CFont* f = d->GetDlgItem(IDOK)->GetFont())
                                                  f->GetLogFont(&lf);
                                              weight = lf.lfWeight;
                                          })
                                          .Press(IDCANCEL));
    dlg.DoModal();
    EXPECT_EQ(weight, FW_NORMAL);
    // Without a window the call must still give a result that is not null.
    EXPECT_NE(ApplyDialogFont(nullptr), nullptr);
}

TEST_F(DialogTest, PlayingAWaveFile)
{
    auto dir = Scratch("play");
    std::string wav = (dir / "t.wav").string();
    // Makes a real stereo file of a tenth of a second with the sox program; if that command fails
    // the test stops here.
    ASSERT_EQ(modeltest::Run("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 0.1 sine 440"), 0);
    std::vector<std::vector<std::string>> started;
    int playResult = 0;
    // Takes the place of starting a player: it notes the command line and returns playResult. That
    // variable is captured by reference, so changing it later makes the same hook report a
    // failure.
    VxMciSetPlayerHook([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return playResult;
    });
    CWaveFile wave;
    EXPECT_EQ(wave.Play(wav.c_str()), 0u);
    EXPECT_EQ(wave.Stop(), 0u);
    ASSERT_EQ(started.size(), 1u);
    // The file is the last argument of the command, whatever player and options stand before it.
    EXPECT_EQ(started[0].back(), wav);

    // A player that fails: the message names the file and gives the device's text.
    playResult = 1;
    VxAnswerMessageBoxContaining("Cannot play the file " + wav + ".\n\n", IDOK);
    EXPECT_NE(wave.Play(wav.c_str()), 0u);
    ASSERT_EQ(VxMessageBoxes().size(), 1u);
    // The text has to be longer than its fixed opening, which proves that the device's explanation
    // follows without tying the test to its wording.
    EXPECT_GT(VxMessageBoxes()[0].text.size(), ("Cannot play the file " + wav + ".\n\n").size());
    // A file the device cannot open: no message, the error only.
    EXPECT_NE(wave.Play((dir / "none.wav").string().c_str()), 0u);
    // Still the one box from the failed player: the missing file added none.
    EXPECT_EQ(VxMessageBoxes().size(), 1u);
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope.
    VxMciSetPlayerHook(nullptr);

    // An error number the device has no text for must still give a readable message.
    VxAnswerMessageBoxContaining("Unknown error.", IDOK);
    wave.ShowMciError("x.wav", 99999);
}
