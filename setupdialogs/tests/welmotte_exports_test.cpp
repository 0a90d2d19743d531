// An installer's view of the library: it is loaded at run time and each export is called with
// the user's answers scripted.
#include "platform/classlib/gui/testhooks.h"
#include "platform/win32/registry.h"
#include "setupdialogs/resource.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

typedef int (*Export)(HWND, int, char*);
typedef int (*SwitchExport)(int, int, int);

// Loads the library for one test and unloads it afterwards. A failed load leaves every pointer
// null, which SetUp turns into a test failure, since a constructor cannot use the ASSERT macros.
struct Library {
    void* module = nullptr;
    Export GetAgreement = nullptr, GetWelmotte = nullptr, ExitSetup = nullptr, FinishSetup = nullptr;
    SwitchExport EnableCdromAutoNotify = nullptr;

    Library()
    {
        std::string path = std::string(VX_BINARY_DIR) + "/lib/libWelmotte.so";
        // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here and
        // not in the middle of a test. RTLD_LOCAL keeps its symbols out of the lookups of other
        // libraries.
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return;
        GetAgreement = reinterpret_cast<Export>(dlsym(module, "GetAgreement"));
        GetWelmotte = reinterpret_cast<Export>(dlsym(module, "GetWelmotte"));
        ExitSetup = reinterpret_cast<Export>(dlsym(module, "ExitSetup"));
        FinishSetup = reinterpret_cast<Export>(dlsym(module, "FinishSetup"));
        EnableCdromAutoNotify = reinterpret_cast<SwitchExport>(dlsym(module, "EnableCdromAutoNotify"));
    }
    ~Library()
    {
        if (module)
            dlclose(module);
    }
};

class WelmotteExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        VxResetTestHooks();
        // A fatal failure in SetUp keeps the test body from running, so the tests can call the
        // pointers without checking them.
        ASSERT_NE(lib.module, nullptr) << dlerror();
        ASSERT_TRUE(lib.GetAgreement && lib.GetWelmotte && lib.ExitSetup && lib.FinishSetup &&
                    lib.EnableCdromAutoNotify);
    }
    // An answer left over means that a dialog the test expected did not appear.
    void TearDown() override { EXPECT_EQ(VxUnusedAnswers(), 0); }

    static std::string Text(CWnd* dlg, int id)
    {
        CString s;
        dlg->GetDlgItem(id)->GetWindowText(s);
        return static_cast<LPCTSTR>(s);
    }

    // A picture of a dialog holds its texts, fields and banner: many colours, not one flat fill
    // (as a picture of a window that was not drawn yet would be). ImageMagick counts them.
    static void ExpectPicture(const std::string& name)
    {
        const std::string path = VxScreenshotPath(name);
        // Removes a picture left by an earlier run, which would otherwise pass for a new one.
        std::filesystem::remove(path);
        pictures.push_back(path);
    }
    static void CheckPictures()
    {
        for (const std::string& path : pictures) {
            ASSERT_TRUE(std::filesystem::exists(path)) << path;
            // %k prints the number of different colours. If the tool is missing nothing is read,
            // fscanf does not return 1, and the test fails.
            FILE* p = popen(("identify -format %k '" + path + "'").c_str(), "r");
            ASSERT_NE(p, nullptr);
            int colours = 0;
            EXPECT_EQ(std::fscanf(p, "%d", &colours), 1);
            pclose(p);
            EXPECT_GT(colours, 16) << path;
        }
        pictures.clear();
    }
    // Shared by all tests of the fixture, so CheckPictures empties it once the pictures have been
    // checked.
    static inline std::vector<std::string> pictures;

    Library lib;
};

} // namespace

TEST_F(WelmotteExports, AgreementShowsTheWholeTextAndReturnsTheButton)
{
    std::string shown;
    ExpectPicture("welmotte-agreement.png");
    // The answer is queued before the export is called, because the call returns only when the
    // dialog has closed. The steps run in the order written, so the text is read before OK is
    // pressed.
    VxAnswerDialog(IDD_AGREEMENT, VxDialogScript()
                                      .Do([&](CWnd* dlg) { shown = Text(dlg, IDC_AGREEMENT_TEXT); })
                                      .Screenshot("welmotte-agreement.png")
                                      .Press(IDOK));
    // 1 is IDOK; the 2 expected below is IDCANCEL.
    EXPECT_EQ(lib.GetAgreement(nullptr, 0, nullptr), 1);
    CheckPictures();
    // rfind with position 0 can match at the very start alone, so this checks how the text begins.
    EXPECT_EQ(shown.rfind("END-USER LICENCE AGREEMENT", 0), 0u);
    EXPECT_NE(shown.find("Do you accept all the terms of this licence agreement?"), std::string::npos);

    VxAnswerDialog(IDD_AGREEMENT, VxDialogScript().Press(IDCANCEL));
    EXPECT_EQ(lib.GetAgreement(nullptr, 0, nullptr), 2);
}

TEST_F(WelmotteExports, UserInformationReturnsTheNamesCutToTheMaximum)
{
    // A hex escape takes in every hex digit that follows it. The x of "xyz" is not one; a name
    // starting with a to f or with a digit would need the literal split in two.
    char text[32] = "abc\xF4xyz\xF4";
    std::string user, company;
    ExpectPicture("welmotte-userinfo.png");
    VxAnswerDialog(IDD_USER_INFO, VxDialogScript()
                                      .Do([&](CWnd* dlg) {
                                          user = Text(dlg, IDC_USER_NAME);
                                          company = Text(dlg, IDC_COMPANY_NAME);
                                          EXPECT_TRUE(dlg->GetDlgItem(IDC_NEXT)->IsWindowEnabled());
                                      })
                                      .Screenshot("welmotte-userinfo.png")
                                      .Press(IDC_NEXT));
    EXPECT_EQ(lib.GetWelmotte(nullptr, 5, text), IDC_NEXT);
    CheckPictures();
    EXPECT_EQ(user, "abc");
    EXPECT_EQ(company, "xyz");
    // Three letters, the separator and one more letter make the 5 allowed; the rest of the company
    // and the closing separator are cut off.
    EXPECT_EQ(std::string(text), std::string("abc\xF4x"));
}

TEST_F(WelmotteExports, NextNeedsTwoNamesAndBackOrCancelKeepTheTypedNames)
{
    char text[300] = "";
    // Each flag starts as the opposite of what is expected, so a step that did not run fails the
    // test.
    bool enabledAtStart = true, enabledWithBlanks = true, enabledWithNames = false;
    VxAnswerDialog(IDD_USER_INFO, VxDialogScript()
                                      .Do([&](CWnd* dlg) { enabledAtStart = dlg->GetDlgItem(IDC_NEXT)->IsWindowEnabled(); })
                                      .SetText(IDC_USER_NAME, "   ")
                                      .SetText(IDC_COMPANY_NAME, "Works")
                                      .Do([&](CWnd* dlg) { enabledWithBlanks = dlg->GetDlgItem(IDC_NEXT)->IsWindowEnabled(); })
                                      .SetText(IDC_USER_NAME, "Ann")
                                      .Do([&](CWnd* dlg) { enabledWithNames = dlg->GetDlgItem(IDC_NEXT)->IsWindowEnabled(); })
                                      .Press(IDC_BACK));
    // Back is pressed, and the typed names still have to come back in the buffer.
    EXPECT_EQ(lib.GetWelmotte(nullptr, 255, text), IDC_BACK);
    EXPECT_FALSE(enabledAtStart);
    EXPECT_FALSE(enabledWithBlanks);
    EXPECT_TRUE(enabledWithNames);
    EXPECT_EQ(std::string(text), std::string("Ann\xF4Works\xF4"));

    // Starts from the text of the previous call: just the company is replaced, and "Ann" must
    // survive the round trip.
    VxAnswerDialog(IDD_USER_INFO, VxDialogScript().SetText(IDC_COMPANY_NAME, "Mill").Press(IDC_CANCEL_SETUP));
    EXPECT_EQ(lib.GetWelmotte(nullptr, 255, text), IDC_CANCEL_SETUP);
    EXPECT_EQ(std::string(text), std::string("Ann\xF4Mill\xF4"));

    // Escape presses none of the dialog's own buttons and gives IDCANCEL, which is 2.
    VxAnswerDialog(IDD_USER_INFO, VxDialogScript().Key(VK_ESCAPE));
    EXPECT_EQ(lib.GetWelmotte(nullptr, 255, text), 2);
}

TEST_F(WelmotteExports, NamesRefuseCharactersHoldingTheSeparatorByte)
{
    char text[300] = "";
    // The four bytes from F4 on have the form of one UTF-8 character. All four must go: dropping
    // F4 alone would leave three stray bytes between "A" and "nn".
    VxAnswerDialog(IDD_USER_INFO, VxDialogScript()
                                      .SetText(IDC_USER_NAME, "A\xF4\x80\x80\x80" "nn")
                                      .SetText(IDC_COMPANY_NAME, "Works")
                                      .Press(IDC_NEXT));
    EXPECT_EQ(lib.GetWelmotte(nullptr, 255, text), IDC_NEXT);
    EXPECT_EQ(std::string(text), std::string("Ann\xF4Works\xF4"));
}

TEST_F(WelmotteExports, ExitAndFinishDialogs)
{
    ExpectPicture("welmotte-exit.png");
    VxAnswerDialog(IDD_EXIT_SETUP, VxDialogScript().Screenshot("welmotte-exit.png").Press(IDC_RESUME));
    EXPECT_EQ(lib.ExitSetup(nullptr, 0, nullptr), IDC_RESUME);
    CheckPictures();
    VxAnswerDialog(IDD_EXIT_SETUP, VxDialogScript().Press(IDC_CANCEL_SETUP));
    EXPECT_EQ(lib.ExitSetup(nullptr, 0, nullptr), IDC_CANCEL_SETUP);
    // The exit dialog has no handler for Escape, so the base class closes it with IDCANCEL,
    // different from both of its buttons.
    VxAnswerDialog(IDD_EXIT_SETUP, VxDialogScript().Key(VK_ESCAPE));
    EXPECT_EQ(lib.ExitSetup(nullptr, 0, nullptr), 2);

    // Finishing switches the notification off, however the dialog is closed.
    HKEY key = nullptr;
    // The device key lies two levels below Enum\SCSI, so the walk has to go down through a key
    // with subkeys before it reaches the leaf.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Enum\\SCSI\\VENDOR__CDROM\\ROOT&0&2&0", 0, nullptr, 0,
                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The size 6 counts the terminator of "CDROM".
    RegSetValueExA(key, "Class", 0, REG_SZ, reinterpret_cast<const BYTE*>("CDROM"), 6);
    // Starts switched on, so that finding 0 later proves a write.
    BYTE on = 1;
    RegSetValueExA(key, "AutoInsertNotification", 0, REG_BINARY, &on, 1);

    ExpectPicture("welmotte-finish.png");
    // Closed with Escape rather than the button, to show that the switch does not depend on it.
    VxAnswerDialog(IDD_SETUP_DONE, VxDialogScript().Screenshot("welmotte-finish.png").Key(VK_ESCAPE));
    EXPECT_EQ(lib.FinishSetup(nullptr, 0, nullptr), 2);
    CheckPictures();
    // Neither 0 nor 1, so a read that stored nothing cannot look like a result.
    BYTE value = 9;
    DWORD size = 1, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "AutoInsertNotification", nullptr, &type, &value, &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 0);
    RegCloseKey(key);

    VxAnswerDialog(IDD_SETUP_DONE, VxDialogScript().Press(IDC_CANCEL_SETUP));
    EXPECT_EQ(lib.FinishSetup(nullptr, 0, nullptr), IDC_CANCEL_SETUP);
}

// Whatever escapes a dialog, the class library's exceptions and any other, the installer gets 0
// and goes on running.
TEST_F(WelmotteExports, AnExceptionInADialogReturnsZero)
{
    char text[32] = "abc\xF4xyz\xF4";
    // One row for each export that shows a dialog. Only GetWelmotte gets a buffer; the others
    // ignore their last argument.
    struct Case {
        const char* name;
        UINT dialog;
        Export run;
        char* text;
    } cases[] = {{"GetAgreement", IDD_AGREEMENT, lib.GetAgreement, nullptr},
                 {"GetWelmotte", IDD_USER_INFO, lib.GetWelmotte, text},
                 {"ExitSetup", IDD_EXIT_SETUP, lib.ExitSetup, nullptr},
                 {"FinishSetup", IDD_SETUP_DONE, lib.FinishSetup, nullptr}};
    for (const Case& c : cases) {
        // Caught as a std::exception. The second round below throws the class library's own kind,
        // by pointer, which takes another catch branch.
        VxAnswerDialog(c.dialog, VxDialogScript().Do([](CWnd*) { throw std::runtime_error("the dialog broke"); }));
        EXPECT_EQ(c.run(nullptr, 255, c.text), 0) << c.name;
        VxAnswerDialog(c.dialog, VxDialogScript().Do([](CWnd*) { AfxThrowUserException(); }));
        EXPECT_EQ(c.run(nullptr, 255, c.text), 0) << c.name;
    }
    // GetWelmotte writes the buffer after its dialog has returned, so two broken dialogs leave the
    // names untouched.
    EXPECT_EQ(std::string(text), std::string("abc\xF4xyz\xF4"));
}
