// The pages of a layout's data track and audio tracks on the display: the Volume Info checks and
// the descriptor bytes they store, the Options date rules, what the Image File page finds in
// images of genisoimage and xorriso, WAVE files dropped on and played from the audio track list,
// the CD Audio page and the copy of a CD track into a WAVE file, Search and the CD position editor.
#include "mastering/shell/AudioIds.h"
#include "mastering/shell/CDPositionDlg.h"
#include "mastering/shell/EditorIds.h"
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/LayoutPanes.h"
#include "mastering/shell/LayoutViews.h"
#include "mastering/shell/MainFrm.h"
#include "mastering/shell/SearchDlg.h"
#include "mastering/shell/VexmaraApp.h"
#include "mastering/shell/VexmaraView.h"
#include "mastering/shell/programstart.h"
#include "mastering/shell/resource.h"
#include "mastering/model/ModelIds.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/recording/ReaderToolsIds.h"
#include "platform/classlib/gui/testhooks.h"
#include "platform/devices/bus.h"
#include "platform/devices/tests/testtools.h"
#include "platform/mmedia/mmtesthooks.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"
#include "shared/browseids.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Built from a pointer and a length, so zero bytes are kept and a comparison covers the padding as
// well as the text. The offset counts from the descriptor's first byte, and offset plus width must
// stay inside the descriptor.
std::string Field(const BYTE* p, int offset, int width)
{
    return std::string(reinterpret_cast<const char*>(p + offset), static_cast<size_t>(width));
}

// A text as a descriptor field holds it: the bytes, then zero bytes up to the width.
std::string Padded(const std::string& text, int width)
{
    std::string s = text;
    // This cuts as well as pads: a text longer than the field loses its end. "DISC_1" in 32 bytes
    // becomes 6 characters and 26 zero bytes.
    s.resize(static_cast<size_t>(width), '\0');
    return s;
}

// A text as the Joliet descriptor holds it: two bytes a character, the high byte first, which is
// zero for the plain ASCII texts used here. A field of 32 bytes thus holds 16 characters, and one
// of 37 bytes holds 18 with a byte left over.
std::string Ucs2(const std::string& text, int width)
{
    std::string s;
    for (char c : text) {
        s.push_back('\0');
        s.push_back(c);
    }
    s.resize(static_cast<size_t>(width), '\0');
    return s;
}

// Gives the process a bus with a recorder at target 1 and a CD-ROM reader at target 2 of adapter
// 0, the reader holding the given CUE sheet. It has to run before Start in the tests that use the
// reader, as they also save the reader's address before the program starts.
void UseBus(const std::string& readerTray)
{
    const std::string path = vx::dev::BusConfigPath();
    fs::create_directories(fs::path(path).parent_path());
    // An adapter without targets comes first, so the second refresh meets an empty bus and brings
    // in both targets with their new trays.
    vxtest::WriteFile(path + ".new", "[adapter 0]\n");
    // Written beside the real file and renamed over it, so the configuration path does not hold a
    // half-written file at any moment.
    fs::rename(path + ".new", path);
    vx::dev::RefreshProcessBus(nullptr);
    vxtest::WriteFile(path + ".new", "[adapter 0]\n[target 0:1]\nkind = sony-cdu920s\ntray = blank\n"
                                     "[target 0:2]\nkind = cdrom\ntray = " + readerTray + "\n");
    fs::rename(path + ".new", path);
    std::string err;
    // A failed ASSERT in a helper leaves just the helper; the test that called it goes on with the
    // failure recorded.
    ASSERT_TRUE(vx::dev::RefreshProcessBus(&err)) << err;
}

// Gives a test its own folder and its own program object, but does not start the program.
// Environment, bus and reader settings can therefore be prepared first; Start then runs the
// program up to an open layout. The page helpers may be used only after that.
struct Pages : ::testing::Test {
    // Stays null when SetUp skips the test. TearDown runs even then, and this is how it knows that
    // there is nothing to take down.
    CVEXMARAApp* app = nullptr;
    std::string dir;

    void SetUp() override
    {
        if (!VxHaveDisplay())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        VxResetTestHooks();
        // The folder is named after the running test, so tests do not meet each other's files.
        dir = vxtest::Folder(std::string("pages-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        HKEY h = nullptr;
        DWORD disposition = 0;
        // Stands in for the installer, whose key the start asks for. A key that exists already is
        // opened and not refused, so the disposition is of no interest and repeated runs work.
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, VEXMARA_SETTINGS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        &disposition);
        RegCloseKey(h);
        app = new CVEXMARAApp;
    }
    void TearDown() override
    {
        if (!app)
            return;
        // A test may have closed the main window itself, so the handle is checked before the
        // window is destroyed. The window goes first, then ExitInstance runs, and the object is
        // deleted last, because both earlier steps still use it.
        if (app->m_pMainWnd && ::IsWindow(app->m_pMainWnd->m_hWnd))
            app->m_pMainWnd->DestroyWindow();
        app->ExitInstance();
        delete app;
        // The hooks belong to the process, not to the fixture: answers that this test left over
        // would otherwise wait for the next one.
        VxResetTestHooks();
    }
    // Starts with a new layout of the Create New CD row (0 CD-ROM, 1 audio, 2 mixed, 3 image).
    void Start(int nRow, bool bFromImage = false)
    {
        // The answer to the Create New CD dialog has to be queued before InitInstance, because the
        // dialog runs inside that call and the test gets no turn while it is open.
        VxDialogScript script;
        script.Select(IDC_NEWCD_LIST, nRow);
        if (bFromImage)
            script.SetCheck(IDC_NEWCD_FROM_IMAGE, 1);
        script.Press(IDOK);
        VxAnswerDialog(IDD_NEW_CD, script);
        // The argument list takes pointers to writable characters, so the program name is an array
        // here and not a literal.
        char name[] = "Vexmara";
        char* argv[] = {name, nullptr};
        app->VxSetArguments(1, argv);
        // The && keeps the order and stops after a failed InitApplication. As in any helper, the
        // ASSERT does not end the calling test.
        ASSERT_TRUE(app->InitApplication() && app->InitInstance());
    }
    // Null when the main window is of another class. Doc and Pane go straight through the result,
    // so they need a Start that succeeded.
    CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app->m_pMainWnd); }
    CVEXMARAShellDoc* Doc() const { return dynamic_cast<CVEXMARAShellDoc*>(Frame()->GetActiveDocument()); }
    CLayoutPane* Pane() const { return dynamic_cast<CLayoutPane*>(Frame()->GetMainView()->GetPane()); }
    template <class T>
    T* Page(LayoutPage page) const
    {
        // Null both for a page that the pane does not have and for one of another class, which is
        // why the tests check the pointer before they use it.
        return dynamic_cast<T*>(Pane()->GetPageWindow(page));
    }
    void ShowTab(LayoutPage page)
    {
        const auto& tabs = Pane()->Tabs();
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i] == page) {
                Pane()->SetCurSel(static_cast<int>(i));
                NMHDR hdr{Pane()->m_hWnd, static_cast<UINT_PTR>(Pane()->GetDlgCtrlID()), static_cast<UINT>(TCN_SELCHANGE)};
                Pane()->GetParent()->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
            }
        VxPumpMessages();
    }
    // Makes a 440 Hz tone in the CD's own rate and sample size; one channel instead of two makes a
    // file that the format check refuses. CD audio has 75 blocks a second with 588 sample pairs in
    // each. So 0.6 seconds is 26,460 pairs or exactly 45 blocks, while 0.5 seconds is 37.5 blocks
    // and shows up as 38.
    std::string Wave(const std::string& name, double seconds, int channels = 2)
    {
        const std::string path = dir + "/" + name;
        vxtest::Run({"sox", "-n", "-r", "44100", "-b", "16", "-c", std::to_string(channels), "-e", "signed-integer",
                     path, "synth", std::to_string(seconds), "sine", "440"});
        return path;
    }
    // Reads one column from the top row down, so the result also tells in which order the list is
    // sorted at the moment.
    std::vector<std::string> Rows(CListCtrl& list, int column = 0) const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < list.GetItemCount(); ++i)
            rows.push_back(std::string(list.GetItemText(i, column)));
        return rows;
    }
    std::vector<UINT> MessageIds() const
    {
        std::vector<UINT> ids;
        for (const auto& m : VxMessageBoxes())
            ids.push_back(m.helpId);
        return ids;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Volume Info

TEST_F(Pages, VolumeInfoStoresEachFieldInBothDescriptorsAndRefusesWhatItsCharactersForbid)
{
    Start(0);
    CVEXMARAShellDoc* doc = Doc();
    auto* form = Page<CCDPropView>(PAGE_VOLUME_INFO);
    ASSERT_NE(form, nullptr);
    // Exactly 32 characters, all of them permitted in a system name, so the primary field is
    // filled to its last byte with no padding.
    const std::string system32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    form->SetDlgItemText(IDC_VOL_SYSTEM, system32.c_str());
    form->SetDlgItemText(IDC_VOL_VOLUME, "DISC_1");
    form->SetDlgItemText(IDC_VOL_PUBLISHER, "ORV \"MEDIA\" %&'()");
    form->SetDlgItemText(IDC_VOL_COPYRIGHT, "README.TXT");
    form->SetDlgItemText(IDC_VOL_ABSTRACT, "");
    // Month 13 and day 45 are on purpose: storing looks at the form of a date and not at the
    // calendar.
    form->SetDlgItemText(IDC_VOL_CREATION_DATE, "1996-13-45");
    form->SetDlgItemText(IDC_VOL_CREATION_TIME, "14:05:09");
    // A date cut short keeps digits only: no zero byte in a descriptor date.
    form->SetDlgItemText(IDC_VOL_EXPIRATION_DATE, "1997-0");
    form->SetDlgItemText(IDC_VOL_EXPIRATION_TIME, "");
    // The same question is asked again after the store and must then be answered with no, so a
    // store also has to renew what the form compares its boxes with.
    ASSERT_TRUE(form->IsVolumeInfoChanged());
    ASSERT_TRUE(form->StoreVolumeInfo());
    EXPECT_TRUE(VxMessageBoxes().empty());

    // These point into the document's own descriptors and are not copies, so the checks further
    // down see whatever a later store writes.
    const BYTE* pvd = doc->m_PrimaryDescriptor;
    const BYTE* svd = doc->m_JolietDescriptor;
    EXPECT_EQ(Field(pvd, 8, 32), system32);
    // The Joliet field has the same 32 bytes but two for a character, so the name is cut after its
    // 16th character, the P.
    EXPECT_EQ(Field(svd, 8, 32), Ucs2(system32.substr(0, 16), 32));
    EXPECT_EQ(Field(pvd, 40, 32), Padded("DISC_1", 32));
    EXPECT_EQ(Field(pvd, 318, 128), Padded("ORV \"MEDIA\" %&'()", 128));
    // Storing adds the version ";1" to the file name. The 12 characters then take 12 of the 37
    // bytes here and 24 of them in the Joliet descriptor, and zero bytes fill the rest.
    EXPECT_EQ(Field(pvd, 702, 37), Padded("README.TXT;1", 37));
    EXPECT_EQ(Field(svd, 702, 37), Ucs2("README.TXT;1", 37));
    // An empty file name stays empty: it gets no version, and the field is filled with zero bytes
    // and not with blanks.
    EXPECT_EQ(Field(pvd, 739, 37), std::string(37, '\0'));
    // The separators drop out and the date and time join into 14 digits: 1996, 13, 45, then 14,
    // 05, 09.
    EXPECT_EQ(Field(pvd, 813, 14), "19961345140509");
    EXPECT_EQ(Field(svd, 813, 14), "19961345140509");
    // "1997-0" yields the digits 19970. The missing three digits of the date and the six of the
    // empty time are filled with the character 0, not with zero bytes.
    EXPECT_EQ(Field(pvd, 847, 14), "19970000000000");
    EXPECT_FALSE(form->IsVolumeInfoChanged());
    // Shown again without the version.
    form->LoadVolumeInfo();
    CString text;
    form->GetDlgItemText(IDC_VOL_COPYRIGHT, text);
    EXPECT_EQ(text, "README.TXT");
    // The volume name retitles the folder tree's root.
    auto* tree = dynamic_cast<CDirView*>(doc->FindViewByClassName("CDirView"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetTreeCtrl().GetItemText(tree->GetTreeCtrl().GetRootItem()), "DISC_1");

    // Each refused text: its message, and neither descriptor changed.
    struct Case {
        int id;
        const char* text;
        UINT message;
        const char* part;   // what the message names
    } cases[] = {
        {IDC_VOL_VOLUME, "disc1", IDS_NON_D_CHARACTER, "Volume Name"},
        {IDC_VOL_SYSTEM, "lower", IDS_NON_A_CHARACTER, "System Name"},
        {IDC_VOL_COPYRIGHT, "LONGNAME1.TXT", IDS_INVALID_FILENAME_83D, "LONGNAME1.TXT"},
        {IDC_VOL_COPYRIGHT, "longname1.txt", IDS_NON_D_CHARACTER, "Copyright File Name"},
        {IDC_VOL_BIBLIOGRAPHIC, "BIB.", IDS_INVALID_FILENAME_83D, "BIB."},
    };
    // Real copies this time, taken after the good store, because the pointers would follow a
    // change and compare equal to themselves.
    const std::string before(reinterpret_cast<const char*>(pvd), kDescriptorBytes);
    const std::string beforeJoliet(reinterpret_cast<const char*>(svd), kDescriptorBytes);
    // "LONGNAME1.TXT" has permitted characters but nine of them before the dot, one more than 8.3
    // allows. The same name in lower case brings the character message instead, so characters are
    // checked before the shape of the name. "BIB." fails for a dot with no extension behind it.
    for (const Case& c : cases) {
        VxResetTestHooks();
        // Puts the stored, valid texts back into the boxes, so the text set next is the one wrong
        // field of this round.
        form->LoadVolumeInfo();
        form->SetDlgItemText(c.id, c.text);
        // The message box opens inside StoreVolumeInfo, so its answer must be waiting beforehand.
        VxAnswerMessageBoxId(c.message, IDOK);
        EXPECT_FALSE(form->StoreVolumeInfo()) << c.text;
        // One message and no more: the first field that fails ends the store. The count holds
        // because the hooks were reset at the top of the round.
        ASSERT_EQ(VxMessageBoxes().size(), 1u) << c.text;
        EXPECT_NE(VxMessageBoxes()[0].text.find(c.part), std::string::npos) << VxMessageBoxes()[0].text;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvd), kDescriptorBytes), before) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(svd), kDescriptorBytes), beforeJoliet) << c.text;
    }

    // A field that fails its check stops Create Real CD Image before its file dialog.
    VxResetTestHooks();
    form->SetDlgItemText(IDC_VOL_VOLUME, "disc1");
    VxAnswerMessageBoxId(IDS_NON_D_CHARACTER, IDOK);
    Frame()->SendMessage(WM_COMMAND, ID_IMAGE_CREATE_REAL);
    // The missing file dialog shows that the command stopped early, and the used-up answer below
    // shows that it stopped at the field check and not for some other reason.
    EXPECT_TRUE(VxFileDialogs().empty());
    EXPECT_EQ(VxUnusedAnswers(), 0);
}

TEST_F(Pages, VolumeInfoDateBoxesRefuseWhatDoesNotBelongWhereItIsTyped)
{
    Start(0);
    auto* form = Page<CCDPropView>(PAGE_VOLUME_INFO);
    ASSERT_NE(form, nullptr);
    int beeps = 0;
    // The hook refers to a local variable, so it has to be taken out again before the test
    // returns.
    VxSetBeepHook([&](UINT) { ++beeps; });
    struct Case {
        int id;
        const char* typed;
        const char* kept;
    } cases[] = {
        {IDC_VOL_CREATION_DATE, "1996/", "1996"},
        {IDC_VOL_CREATION_DATE, "1996-0x", "1996-0"},
        {IDC_VOL_CREATION_DATE, "1996-06-", "1996-06-"},
        {IDC_VOL_CREATION_TIME, "14:a", "14:"},
        {IDC_VOL_CREATION_TIME, "140", "14"},
        {IDC_VOL_EFFECTIVE_TIME, "14:05:09", "14:05:09"},
    };
    // Counted from the table: a row whose text is shortened costs one beep, a row that is kept
    // costs none. Four of the six rows are shortened, so four beeps are expected. A slash does not
    // belong where the date has its hyphen, nor a third digit where the time has its colon.
    int expectedBeeps = 0;
    for (const Case& c : cases) {
        auto* edit = static_cast<CEdit*>(form->GetDlgItem(c.id));
        // The text as it stands after the last key, the caret behind that key.
        edit->SetWindowText(c.typed);
        const int end = static_cast<int>(std::strlen(c.typed));
        // Setting the text does not put the caret at its end, and the form needs the caret to know
        // which character was typed last.
        edit->SetSel(end, end);
        // The notice has the shape in which an edit box tells its parent of a change. SendMessage
        // returns after the form has dealt with it, so the corrected text can be read at once.
        form->SendMessage(WM_COMMAND, MAKEWPARAM(c.id, EN_CHANGE), reinterpret_cast<LPARAM>(edit->m_hWnd));
        CString text;
        edit->GetWindowText(text);
        EXPECT_EQ(std::string(text), c.kept) << c.typed;
        if (std::strcmp(c.typed, c.kept) != 0)
            ++expectedBeeps;
    }
    EXPECT_EQ(beeps, expectedBeeps);
    VxSetBeepHook(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Options

TEST_F(Pages, OptionsSpecificDatesFollowTheirRulesAndAnInvalidOneStoresNothing)
{
    Start(0);
    CVEXMARAShellDoc* doc = Doc();
    auto* form = Page<CAdvPropView>(PAGE_OPTIONS);
    ASSERT_NE(form, nullptr);
    // Types both texts, parses them and returns a copy of the result. The copy matters: the form
    // has one field for the specific date, and the next call overwrites it while ref must keep its
    // value.
    auto parsed = [&](const char* date, const char* time) {
        form->SetDlgItemText(IDC_OPT_DATE, date);
        form->SetDlgItemText(IDC_OPT_TIME, time);
        EXPECT_TRUE(form->ParseSpecificDate()) << date << " " << time;
        return form->m_ftSpecificDate;
    };
    auto same = [](FILETIME a, FILETIME b) { return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime; };
    const FILETIME ref = parsed("6/15/96", "14:05:09");
    // Leading zeros and the century make no difference. A year below 1900 counts from 1900, so 96
    // is 1996, and the 101 used further down is 2001.
    EXPECT_TRUE(same(parsed("06/15/96", "14:05:09"), ref));
    EXPECT_TRUE(same(parsed("06/15/1996", "14:05:09"), ref));
    // Seconds are kept in pairs; the month's length is not looked at.
    EXPECT_TRUE(same(parsed("12/31/2001", "23:59:59"), parsed("12/31/101", "23:59:58")));
    // The month's length is not the date check's business.
    form->SetDlgItemText(IDC_OPT_DATE, "2/31/97");
    // The time box still holds a valid time from the comparison before, so a message could come
    // from the date alone. The result is not asserted, just the silence.
    form->ParseSpecificDate();
    EXPECT_TRUE(VxMessageBoxes().empty());
    WORD wDate = 0, wTime = 0;
    // Takes the parsed time through the DOS format, which is how the rounding of the seconds
    // becomes visible.
    FileTimeToDosDateTime(&ref, &wDate, &wTime);
    EXPECT_EQ(wDate, MakeDosDate(96, 6, 15));
    // DOS time counts seconds in steps of two: 9 seconds are 4 whole steps, which read back as 8.
    EXPECT_EQ(wTime, MakeDosTime(14, 5, 8));

    // A two-digit 01 is not taken as 2001 but as 1901, which lies before 1980, where DOS dates
    // begin. The other rows put 13 in the month's place, use hyphens for slashes, give an hour
    // past 23, and give a word for a time.
    struct Bad {
        const char* date;
        const char* time;
        UINT message;
    } bad[] = {
        {"1/1/01", "10:00:00", IDS_INVALID_DATE},   // 1901
        {"13/1/97", "10:00:00", IDS_INVALID_DATE},
        {"1997-01-01", "10:00:00", IDS_INVALID_DATE},
        {"1/1/97", "24:00:00", IDS_INVALID_TIME},
        {"1/1/97", "ten", IDS_INVALID_TIME},
    };
    for (const Bad& b : bad) {
        // With the hooks reset in each round, an unused count of zero below means that this row
        // brought its own message.
        VxResetTestHooks();
        form->SetDlgItemText(IDC_OPT_DATE, b.date);
        form->SetDlgItemText(IDC_OPT_TIME, b.time);
        VxAnswerMessageBoxId(b.message, IDOK);
        EXPECT_FALSE(form->ParseSpecificDate()) << b.date << " " << b.time;
        EXPECT_EQ(VxUnusedAnswers(), 0) << b.date << " " << b.time;
    }

    // An invalid time with the files' own dates still keeps a changed name option out.
    VxResetTestHooks();
    form->LoadFromDocument();
    static_cast<CButton*>(form->GetDlgItem(IDC_OPT_ISO))->Click();
    form->SetDlgItemText(IDC_OPT_TIME, "25:00:00");
    VxAnswerMessageBoxId(IDS_INVALID_TIME, IDOK);
    EXPECT_FALSE(form->StoreToDocument());
    // The ISO button is pressed, yet the document still has its Joliet value: the time is checked
    // before the name option is stored, so a refused store does not leave the document half
    // changed.
    EXPECT_EQ(doc->m_nFileNameOption, FILENAMES_JOLIET);
    // Correcting the time is enough. The failed store left the pressed button as it was, so the
    // second try takes the ISO choice along.
    form->SetDlgItemText(IDC_OPT_TIME, "10:00:00");
    ASSERT_TRUE(form->StoreToDocument());
    EXPECT_EQ(doc->m_nFileNameOption, FILENAMES_ISO_LEVEL1);

    // The hidden Romeo button shows a value of 3; a value no button has shows Joliet; both stay.
    for (BYTE value : {BYTE(3), BYTE(7)}) {
        // Written straight into the document, since the visible buttons cannot produce these
        // values. 3 has its hidden button; 7 has none.
        doc->m_nFileNameOption = value;
        form->LoadFromDocument();
        EXPECT_EQ(form->IsDlgButtonChecked(IDC_OPT_ROMEO), value == 3 ? 1u : 0u);
        EXPECT_EQ(form->IsDlgButtonChecked(IDC_OPT_JOLIET), value == 3 ? 0u : 1u);
        // With 7, the Joliet button is on although the document's value is not the Joliet one.
        // That must not count as a change, or merely showing the page would replace the value on
        // the next store.
        EXPECT_FALSE(form->IsOptionsChanged());
        ASSERT_TRUE(form->StoreToDocument());
        EXPECT_EQ(doc->m_nFileNameOption, value);
    }
    // The date box's focus chooses the specific date.
    doc->m_nFileNameOption = FILENAMES_JOLIET;
    form->LoadFromDocument();
    // Makes sure that the page starts from the files' own dates, so the specific date found below
    // was chosen by the focus message.
    ASSERT_EQ(form->m_nDateOption, DATES_FILE);
    // The notice is sent directly, so the result does not depend on whether the test's window
    // really gets the keyboard.
    form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPT_DATE, EN_SETFOCUS),
                      reinterpret_cast<LPARAM>(form->GetDlgItem(IDC_OPT_DATE)->m_hWnd));
    EXPECT_EQ(form->m_nDateOption, DATES_SPECIFIC);
    EXPECT_TRUE(form->IsDlgButtonChecked(IDC_OPT_SPECIFIC_DATE));
    EXPECT_FALSE(form->IsDlgButtonChecked(IDC_OPT_FILE_DATE));
}

// ---------------------------------------------------------------------------------------------
// Image File

TEST_F(Pages, ImageFilePageTellsTheBlockSizeNameAndDateOfImagesAndRawFiles)
{
    Start(3);
    CVEXMARAShellDoc* doc = Doc();
    auto* view = Page<CImageFileView>(PAGE_IMAGE_FILE);
    ASSERT_NE(view, nullptr);
    const std::string src = dir + "/src";
    fs::create_directories(src);
    vxtest::WriteFile(src + "/A.TXT", std::string(5000, 'a'));
    const std::string geniso = dir + "/geniso.iso", xorr = dir + "/xorriso.iso";
    vxtest::Run({"genisoimage", "-quiet", "-J", "-r", "-V", "GENDISC", "-o", geniso, src});
    vxtest::Run({"xorriso", "-outdev", xorr, "-volid", "XORDISC", "-map", src, "/", "-commit"});
    // The same image in units of 2056 bytes, an XA subheader before each block.
    const std::vector<uint8_t> plain = vxtest::ReadFile(geniso);
    std::vector<uint8_t> xa;
    // Relies on the image being a whole number of 2048-byte blocks, or the last copy would read
    // past its end. Each block grows to 8 + 2048 bytes, so block 16 moves from byte 32,768 to
    // 32,896 and its data begins at 32,904.
    for (size_t at = 0; at < plain.size(); at += 2048) {
        xa.insert(xa.end(), 8, 0);
        xa.insert(xa.end(), plain.begin() + static_cast<long>(at), plain.begin() + static_cast<long>(at + 2048));
    }
    const std::string xaPath = dir + "/xa.iso";
    vxtest::WriteBytes(xaPath, xa);
    // Raw data one byte past 1000 blocks; an image of that length.
    const std::string raw = dir + "/raw.bin", longer = dir + "/longer.iso";
    // One byte too many tells the two roundings apart: raw data counts whole blocks and gives
    // 1000, while an image counts the block that was begun and gives 1001.
    vxtest::WriteBytes(raw, std::vector<uint8_t>(1000 * 2048 + 1, 7));
    std::vector<uint8_t> padded = plain;
    // The small image is shorter than this, so resize adds zero bytes behind it and leaves its
    // descriptors untouched.
    padded.resize(1000 * 2048 + 1, 0);
    vxtest::WriteBytes(longer, padded);

    // Reads the expected date from the image itself, as its time of making is not known
    // beforehand. Block 16 starts at 16 * 2048 = 32,768, and the creation date lies 813 bytes into
    // the descriptor there. The digits 19960615140509 would become "1996-06-15 14:05:09". The
    // offsets hold for plain 2048-byte blocks.
    auto isoDate = [](const std::string& path) {
        std::vector<uint8_t> b = vxtest::ReadFile(path);
        const char* d = reinterpret_cast<const char*>(b.data() + 32768 + 813);
        return std::string(d, 4) + "-" + std::string(d + 4, 2) + "-" + std::string(d + 6, 2) + " " +
               std::string(d + 8, 2) + ":" + std::string(d + 10, 2) + ":" + std::string(d + 12, 2);
    };
    // The block counts of the two generated images are worked out from their file sizes, since the
    // tools decide how much padding they write.
    struct Case {
        std::string path;
        const char* type;
        std::string contents;
        const char* volume;
        BYTE mode;
        DWORD blocks;
    } cases[] = {
        {geniso, "CD-ROM", std::to_string(plain.size() / 2048) + " blocks", "GENDISC", SECTORS_MODE1,
         static_cast<DWORD>(plain.size() / 2048)},
        {xorr, "CD-ROM", std::to_string(fs::file_size(xorr) / 2048) + " blocks", "XORDISC", SECTORS_MODE1,
         static_cast<DWORD>(fs::file_size(xorr) / 2048)},
        {xaPath, "CD-ROM XA", std::to_string(plain.size() / 2048) + " blocks", "GENDISC", SECTORS_XA,
         static_cast<DWORD>(plain.size() / 2048)},
        {longer, "CD-ROM", "1001 blocks", "GENDISC", SECTORS_MODE1, 1001},
        {raw, "Raw data", "1000 blocks (1 block = 2048 bytes)", "", SECTORS_MODE1, 1000},
    };
    // The same page and document go through all rows, so a row also proves that nothing of the
    // previous file is left standing. The raw file comes last, and its empty name must replace
    // GENDISC.
    for (const Case& c : cases) {
        view->SetDlgItemText(IDC_IMG_FILE_NAME, c.path.c_str());
        // Setting the name alone is not relied on for the result: the Detect button's command is
        // what makes the page read the file.
        view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_IMG_DETECT, BN_CLICKED), 0);
        CString text;
        view->GetDlgItemText(IDC_IMG_TYPE, text);
        EXPECT_EQ(text, c.type) << c.path;
        view->GetDlgItemText(IDC_IMG_CONTENTS, text);
        EXPECT_EQ(text, c.contents.c_str()) << c.path;
        view->GetDlgItemText(IDC_IMG_VOLUME, text);
        EXPECT_EQ(text, c.volume) << c.path;
        view->GetDlgItemText(IDC_IMG_DATE, text);
        // A file without a volume name has no date either. The XA image is compared with the date
        // of the plain image it was made from, as isoDate cannot find its way in 2056-byte units.
        EXPECT_EQ(std::string(text), std::string(c.volume).empty() ? std::string() : isoDate(c.path == xaPath ? geniso : c.path));
        EXPECT_EQ(doc->m_nSectorMode, c.mode) << c.path;
        EXPECT_EQ(doc->m_nDataTrackBlocks, c.blocks) << c.path;
        CString label;
        doc->GetVolumeLabel(label);
        EXPECT_EQ(label, c.volume) << c.path;
        EXPECT_EQ(doc->m_strImageFilePath, c.path.c_str());
    }
    // A file that cannot be opened: message 167, the document as it was.
    VxAnswerMessageBoxId(IDS_FAILED_OPEN_SOURCE, IDOK);
    view->DetectContents((dir + "/none.iso").c_str());
    EXPECT_EQ(VxUnusedAnswers(), 0);
    // Still the count of the raw file, the last row above, so the failed open did not clear or
    // replace the document's values.
    EXPECT_EQ(doc->m_nDataTrackBlocks, 1000u);
    // Browse takes the chosen file and marks the layout modified.
    doc->SetModifiedFlag(FALSE);
    VxAnswerFileDialog(true, geniso);
    view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_IMG_BROWSE, BN_CLICKED), 0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(view->GetImageFileName(), geniso.c_str());
}

// ---------------------------------------------------------------------------------------------
// Audio tracks

TEST_F(Pages, DroppedWaveFilesBecomeTracksOnlyWhenTheFormatCheckTakesThem)
{
    Start(1);
    CVEXMARAShellDoc* doc = Doc();
    auto* view = Page<CAudioView>(PAGE_AUDIO_TRACK);
    ASSERT_NE(view, nullptr);
    // The two lengths differ so that sorting by length gives another order than sorting by number;
    // the third file has one channel and is there to be refused.
    const std::string one = Wave("one.wav", 60.0), two = Wave("two.wav", 1.0), mono = Wave("mono.wav", 1.0, 1);
    const std::string project = dir + "/layout.vxm";
    // Saved first, so that the layout has a file of its own which can be dropped onto it.
    ASSERT_TRUE(doc->DoSave(project.c_str()));
    VxAnswerMessageBoxId(IDS_IMPORT_AUDIO_FILES, IDYES);
    VxAnswerMessageBoxId(IDS_CANNOT_IMPORT_SELF, IDOK);
    // Six paths are dropped. The two stereo files are taken; the other four use up three answers,
    // one for the layout's own file and two for the format check. None of them ends the import,
    // since the last path in the list still becomes a track.
    VxAnswerMessageBoxId(IDS_NOT_CD_AUDIO, IDOK, 2);
    VxDropFiles(view->m_hWnd, {one, project, mono, dir, dir + "/gone.wav", two}, POINT{10, 10});
    VxPumpMessages();
    EXPECT_EQ(VxUnusedAnswers(), 0);
    ASSERT_EQ(doc->m_TrackList.GetCount(), 2);
    EXPECT_TRUE(doc->IsModified());
    CListCtrl& list = view->GetListCtrl();
    // The second file is numbered 02 although refused paths lay between the two, so numbers are
    // given to accepted tracks and leave no gaps.
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"01  one.wav  ( 44.1 kHz, 16 bit per sample, stereo )",
                                                   "02  two.wav  ( 44.1 kHz, 16 bit per sample, stereo )"}));
    EXPECT_EQ(Rows(list, 1), (std::vector<std::string>{"WAVE", "WAVE"}));
    // Minutes, seconds and blocks: 60 seconds are 01:00:00 and one second is 00:01:00.
    EXPECT_EQ(Rows(list, 2), (std::vector<std::string>{"01:00:00", "00:01:00"}));
    CString status = Frame()->m_wndStatusBar.GetPaneText(Frame()->m_wndStatusBar.CommandToIndex(ID_INDICATOR_DIR));
    EXPECT_EQ(status, "Total 2 audio tracks");
    // Length sorts the short one first; Track twice, the last number first.
    NMLISTVIEW click{};
    // A hand-made header click; iSubItem carries the column, and the one notice structure is
    // reused for the later clicks.
    click.hdr = NMHDR{list.m_hWnd, 0, static_cast<UINT>(LVN_COLUMNCLICK)};
    click.iSubItem = 2;
    view->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(list.GetItemText(0, 0).Left(2), "02");
    click.iSubItem = 0;
    // The first click on Track sorts upwards and puts 01 on top. The second one, on the same
    // column, turns the order round, so 02 is first again.
    view->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
    view->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(view->m_nSortKey, 12);
    EXPECT_EQ(list.GetItemText(0, 0).Left(2), "02");
}

TEST_F(Pages, WavePageListsTheFolderChosenInTheFolderBrowserAndAddsItsWaves)
{
    fs::create_directories(dir + "/waves");
    Wave("waves/a.wav", 0.5);
    Wave("waves/b.wav", 0.5);
    Start(1);
    // The home folder is one of the browser's drives.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", dir.c_str(), 1);
    // Two answers for the same dialog are used in the order in which they were queued: the first
    // Browse is cancelled, the second one chooses the folder. The cancelled run must not keep the
    // second from working.
    VxAnswerDialog(IDD_BROWSE_FOLDER, VxDialogScript().Press(IDCANCEL));
    // Backslashes separate the levels of the tree. The middle level is the home folder's drive
    // entry, whose own text ends in a slash, hence the "/\\" before the last level.
    VxAnswerDialog(IDD_BROWSE_FOLDER, VxDialogScript()
                                          .SelectTreeItem(IDC_BROWSE_TREE, "My Computer\\" + dir + "/\\waves")
                                          .Press(IDOK));
    std::vector<std::string> rows;
    CString lookIn;
    // The sheet has no dialog number here and is found by its caption. Its rows and folder text
    // are copied out while it is open, because the controls are gone once OK has closed it; the
    // checks then run on the copies.
    VxAnswerDialog("Import Audio Tracks", VxDialogScript()
                                              .Press(IDC_WAVE_BROWSE)
                                              .Press(IDC_WAVE_BROWSE)
                                              .Do([&](CWnd* sheet) {
                                                  CWnd* page = static_cast<CPropertySheet*>(sheet)->GetActivePage();
                                                  rows = Rows(*static_cast<CListCtrl*>(page->GetDlgItem(IDC_WAVE_LIST)));
                                                  page->GetDlgItemText(IDC_WAVE_LOOK_IN, lookIn);
                                              })
                                              .SelectItems(IDC_WAVE_LIST, {0, 1})
                                              .Press(IDC_AUDIO_ADD)
                                              .Press(IDOK));
    // Returns after the sheet and both folder browsers have closed, so HOME can be put back
    // directly afterwards and before a check can end the test.
    Frame()->SendMessage(WM_COMMAND, ID_TRACK_IMPORT);
    ::setenv("HOME", oldHome.c_str(), 1);
    EXPECT_EQ(VxUnusedAnswers(), 0);
    // File names without their folder, which is shown by itself in the other text.
    EXPECT_EQ(rows, (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_EQ(std::string(lookIn), dir + "/waves");
    EXPECT_EQ(Doc()->m_TrackList.GetCount(), 2);
}

TEST_F(Pages, TrackDragsPropertiesAndDeletesKeepTheNumbersInListOrder)
{
    Start(1);
    CVEXMARAShellDoc* doc = Doc();
    auto* view = Page<CAudioView>(PAGE_AUDIO_TRACK);
    ASSERT_NE(view, nullptr);
    std::vector<std::string> files;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        files.push_back(Wave(name, 0.5));
    // With this off the drop asks no question, so no answer has to be queued for it.
    app->m_bConfirmMouseAction = FALSE;
    VxDropFiles(view->m_hWnd, files, POINT{10, 10});
    VxPumpMessages();
    CListCtrl& list = view->GetListCtrl();
    ASSERT_EQ(list.GetItemCount(), 4);
    // The tracks in the document's order, each as its number and the first letter of its title:
    // "1a2b3c4d" after the drop. A move that forgets to renumber shows up as numbers out of order.
    auto titles = [&] {
        std::string s;
        POSITION pos = doc->m_TrackList.GetHeadPosition();
        while (pos) {
            CTrackNode* t = doc->m_TrackList.GetNextTrack(pos);
            s += std::to_string(t->m_wTrackNumber) + std::string(t->m_strName.Left(1));
        }
        return s;
    };
    // The last two onto the upper half of the first row.
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    // The drop point is worked out from the row's real rectangle, so the test does not depend on
    // the font or the row height.
    CRect first;
    list.GetItemRect(0, &first, LVIR_BOUNDS);
    view->BeginTrackDrag(3);
    view->DragMoveTo(CPoint(first.left + 5, first.top + 1));
    // One pixel below the row's top lies in its upper half, which means before that row. The drag
    // is begun with one row, yet both selected rows move and keep their order among themselves, so
    // c and d come before a.
    view->DropTracks(CPoint(first.left + 5, first.top + 1));
    EXPECT_FALSE(g_bInternalDrag);
    EXPECT_EQ(titles(), "1c2d3a4b");
    // The start blocks must have been worked out anew for the new order. A gap of 150 blocks, two
    // seconds, goes before the first track and between tracks. With four tracks of 38 blocks the
    // starts are 150, 338, 526 and 714.
    DWORD start = 150;
    POSITION pos = doc->m_TrackList.GetHeadPosition();
    while (pos) {
        CTrackNode* t = doc->m_TrackList.GetNextTrack(pos);
        EXPECT_EQ(t->m_dwStartBlock, start);
        start += t->m_dwLength + 150;
    }

    // Track Properties: a new title and number 4.
    for (int i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, i == 0 ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
    // Number 100 is refused with a message and the sheet stays open, so the script can go on in
    // the same sheet with number 4 and a second OK.
    VxAnswerDialog("Track Properties", VxDialogScript()
                                           .Do([](CWnd* sheet) {
                                               CWnd* page = static_cast<CPropertySheet*>(sheet)->GetActivePage();
                                               CString source;
                                               page->GetDlgItemText(IDC_TRACK_SOURCE, source);
                                               // Half a second is 37.5 blocks, and the begun block
                                               // counts, so the page shows 38.
                                               EXPECT_NE(source.Find("c.wav   00:00:38 (mm:ss:ff)\n44.1 kHz"), -1)
                                                   << std::string(source);
                                           })
                                           .SetText(IDC_TRACK_NUMBER, "100")
                                           .Press(IDOK)
                                           .SetText(IDC_TRACK_NUMBER, "4")
                                           .SetText(IDC_TRACK_TITLE, "Coda")
                                           .Press(IDOK));
    VxAnswerAnyMessageBox(IDOK);
    view->OnProperties();
    // The c track went from the first place to the last and the others moved up by one. The
    // capital C is the first letter of its new title, so both changes were taken from the same OK.
    EXPECT_EQ(titles(), "1d2a3b4C");

    // Delete: No for the first, Yes to All for the rest.
    for (int i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, i != 1 ? LVIS_SELECTED : 0, LVIS_SELECTED);
    // The question is the file delete one, captioned for tracks, asked whatever the settings say.
    app->m_bConfirmFileDelete = FALSE;
    CString caption, prompt, name;
    // Rows 0, 2 and 3 are selected: d, b and the renamed track. Two answers are enough for the
    // three, because Yes to All at b also covers the one after it.
    VxAnswerDialog(IDD_CONFIRM_FILE_DELETE, VxDialogScript()
                                                .Do([&](CWnd* d) {
                                                    d->GetWindowText(caption);
                                                    d->GetDlgItemText(IDC_CONFIRM_DELETE_PROMPT, prompt);
                                                    d->GetDlgItemText(IDC_CONFIRM_DELETE_NAME, name);
                                                })
                                                .Press(IDNO));
    VxAnswerDialog(IDD_CONFIRM_FILE_DELETE, VxDialogScript().Press(IDC_CONFIRM_YES_TO_ALL));
    view->OnDeleteTracks();
    EXPECT_EQ(VxUnusedAnswers(), 0);
    // d stays through its No and a was not selected. They are numbered from 1 again without a gap.
    EXPECT_EQ(titles(), "1d2a");
    EXPECT_EQ(std::string(caption), "Confirm Track Delete");
    EXPECT_EQ(std::string(prompt), "Delete Track:");
    EXPECT_EQ(std::string(name), "d.wav?");
}

TEST_F(Pages, PlayingAWaveTrackStartsThePlayerOrSaysWhyNot)
{
    Start(1);
    auto* view = Page<CAudioView>(PAGE_AUDIO_TRACK);
    ASSERT_NE(view, nullptr);
    const std::string tone = Wave("tone.wav", 0.5);
    app->m_bConfirmMouseAction = FALSE;
    VxDropFiles(view->m_hWnd, {tone}, POINT{10, 10});
    VxPumpMessages();
    CListCtrl& list = view->GetListCtrl();
    ASSERT_EQ(list.GetItemCount(), 1);
    list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

    // With a sound device: the player gets the file as one argument.
    std::vector<std::vector<std::string>> started;
    // Takes the place of starting a real player. It records the arguments and returns 0, which the
    // view takes as a start that worked.
    VxMciSetPlayerHook([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return 0;
    });
    Frame()->SendMessage(WM_COMMAND, ID_TRACK_PLAY);
    EXPECT_EQ(view->m_nPlayState, 1);
    ASSERT_EQ(started.size(), 1u);
    // The path must arrive whole as the last argument, so blanks or other special characters in a
    // folder name need no quoting.
    EXPECT_EQ(started[0].back(), tone);
    Frame()->SendMessage(WM_COMMAND, ID_TRACK_STOP);
    // Taken out so that the next play looks for a real player program; it also refers to a local
    // variable.
    VxMciSetPlayerHook(nullptr);

    // Without one: message 191 with the reason.
    const std::string empty = dir + "/nobin";
    // With an empty folder as the whole search path, no player program can be found, whatever is
    // installed on the machine.
    fs::create_directories(empty);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", empty.c_str(), 1);
    VxAnswerMessageBoxId(IDS_CANNOT_PLAY, IDOK);
    Frame()->SendMessage(WM_COMMAND, ID_TRACK_PLAY);
    ::setenv("PATH", path.c_str(), 1);
    // PATH has been restored before this first check. A failed ASSERT below would leave the test
    // at once, and later tests need the path to run sox.
    EXPECT_EQ(VxUnusedAnswers(), 0);
    ASSERT_FALSE(VxMessageBoxes().empty());
    EXPECT_NE(VxMessageBoxes().back().text.find("Cannot play the file " + tone), std::string::npos);
}

TEST_F(Pages, PlayingACDTrackLongerThanOnePlayCommandPlaysItsFirst65535Sectors)
{
    // 70,000 sectors of silence, sparse on disk.
    {
        // In a block of its own so that the empty file is closed before its size is changed by
        // name.
        std::ofstream bin(dir + "/long.bin", std::ios::binary);
    }
    // An audio sector has 2352 bytes, so this makes 164,640,000 bytes that read as zeros. The ull
    // suffix has the product worked out in 64 bits.
    fs::resize_file(dir + "/long.bin", 70000ull * 2352);
    vxtest::WriteFile(dir + "/long.cue", "FILE \"long.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    UseBus(dir + "/long.cue");
    // Names adapter 0 and target 2, where UseBus has put the reader. Saved before Start, so the
    // program finds its reader chosen when it comes up.
    app->SaveReaderSetting(1, 0, 2, 0);
    Start(1);
    auto reader = vx::dev::ProcessBus().Device(0, 2);
    ASSERT_TRUE(reader);
    // Drops the commands that the start may have sent, so the entries counted below belong to the
    // import sheet.
    reader->Log().Clear();
    VxAnswerDialog("Import Audio Tracks", VxDialogScript()
                                              .Page(1)
                                              .SelectItems(IDC_CDDA_LIST, {0})
                                              .Press(IDC_AUDIO_PLAY)
                                              .Press(IDOK));
    Frame()->SendMessage(WM_COMMAND, ID_TRACK_IMPORT);
    EXPECT_EQ(VxUnusedAnswers(), 0);
    // 0x45 is the SCSI command PLAY AUDIO (10). One entry means that the rest of the track is not
    // sent as a second command.
    const auto plays = reader->Log().EntriesFor(0x45);
    ASSERT_EQ(plays.size(), 1u);
    const auto& cdb = plays[0].cdb;
    // Four bytes of start address, the highest first: the track begins at sector 0 of the disc.
    EXPECT_EQ((cdb[2] << 24) | (cdb[3] << 16) | (cdb[4] << 8) | cdb[5], 0);
    // The command has two bytes for the length, so 65,535 is the largest it can carry. Of the
    // 70,000 sectors the last 4,465 are not played.
    EXPECT_EQ((cdb[7] << 8) | cdb[8], 0xFFFF);
}

TEST_F(Pages, CDAudioTracksKeepTheirDiscAndCopyIntoAWaveFileThatSoxReadsBack)
{
    // An audio disc in the reader: two sox tones behind a CUE sheet.
    const std::string one = Wave("cd1.wav", 0.6), two = Wave("cd2.wav", 0.4);
    vxtest::WriteFile(dir + "/disc.cue", "FILE \"cd1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                         "FILE \"cd2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    UseBus(dir + "/disc.cue");
    app->SaveReaderSetting(1, 0, 2, 0);
    Start(1);
    CVEXMARAShellDoc* doc = Doc();
    ASSERT_TRUE(app->m_bReaderSelected);
    // The CD Audio page lists the disc; Add needs a CD title, then takes the renamed row.
    VxAnswerDialog("Import Audio Tracks",
                   VxDialogScript()
                       .Page(1)
                       .Do([](CWnd* sheet) {
                           CWnd* page = static_cast<CPropertySheet*>(sheet)->GetActivePage();
                           auto* list = static_cast<CListCtrl*>(page->GetDlgItem(IDC_CDDA_LIST));
                           // In a lambda the ASSERT ends just this step of the script; the steps
                           // after it still run.
                           ASSERT_EQ(list->GetItemCount(), 2);
                           EXPECT_EQ(list->GetItemText(0, 0), "01  Track 1");
                           // 0.6 seconds are 45 blocks, less than one second, so just the last
                           // part of the time is filled.
                           EXPECT_EQ(list->GetItemText(0, 1), "00:00:45");
                       })
                       .SelectItems(IDC_CDDA_LIST, {0})
                       .Do([](CWnd* sheet) {
                           CWnd* page = static_cast<CPropertySheet*>(sheet)->GetActivePage();
                           // Selecting a row does not give it the focus. The title typed further
                           // on is meant for the focused row, so the focus is set by hand.
                           static_cast<CListCtrl*>(page->GetDlgItem(IDC_CDDA_LIST))->SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
                       })
                       .Press(IDC_AUDIO_ADD)
                       .SetText(IDC_CDDA_TRACK_TITLE, "Opening")
                       .SetText(IDC_CDDA_CD_TITLE, "TONES")
                       .Press(IDC_AUDIO_ADD)
                       .Press(IDOK));
    // Belongs to the first Add, which is pressed while the CD title is still empty. It is queued
    // before the command below, which runs the whole script.
    VxAnswerMessageBoxId(IDS_CD_TITLE_REQUIRED, IDOK);
    Frame()->SendMessage(WM_COMMAND, ID_TRACK_IMPORT);
    EXPECT_EQ(VxUnusedAnswers(), 0);
    // One track, not two: the Add that was refused for want of a CD title added nothing.
    ASSERT_EQ(doc->m_TrackList.GetCount(), 1);
    POSITION head = doc->m_TrackList.GetHeadPosition();
    CTrackNode* track = doc->m_TrackList.GetNextTrack(head);
    EXPECT_EQ(track->m_strName, "Opening");
    EXPECT_EQ(track->m_strCDTitle, "TONES");
    EXPECT_EQ(track->m_dwLength, 45u);
    // The track remembers which disc it came from, so that the program can tell later whether that
    // disc is in the reader.
    EXPECT_EQ(track->m_dwSourceDiscId, app->m_Reader.m_discInfo.dwIdentity);
    auto* view = Page<CAudioView>(PAGE_AUDIO_TRACK);
    CListCtrl& list = view->GetListCtrl();
    EXPECT_EQ(list.GetItemText(0, 0), "01  Opening  ( Track 01 from: TONES )");
    EXPECT_EQ(list.GetItemText(0, 1), "CDDA");

    // The title is the disc's: the next run shows it, another disc's run does not.
    VxAnswerDialog("Import Audio Tracks", VxDialogScript().Page(1).Do([](CWnd* sheet) {
        CString title;
        static_cast<CPropertySheet*>(sheet)->GetActivePage()->GetDlgItemText(IDC_CDDA_CD_TITLE, title);
        EXPECT_EQ(title, "TONES");
    }).Press(IDOK));
    Frame()->SendMessage(WM_COMMAND, ID_TRACK_IMPORT);
    const DWORD id = app->m_Reader.m_discInfo.dwIdentity;
    // Changing the identity in memory makes the reader seem to hold another disc, with no need for
    // a second CUE sheet.
    app->m_Reader.m_discInfo.dwIdentity = id + 1;
    VxAnswerDialog("Import Audio Tracks", VxDialogScript().Page(1).Do([](CWnd* sheet) {
        CString title;
        static_cast<CPropertySheet*>(sheet)->GetActivePage()->GetDlgItemText(IDC_CDDA_CD_TITLE, title);
        EXPECT_EQ(title, "");
    }).Close());
    Frame()->SendMessage(WM_COMMAND, ID_TRACK_IMPORT);
    // The real identity comes back before the copy, so the disc in the reader again matches the
    // one that the track remembers.
    app->m_Reader.m_discInfo.dwIdentity = id;

    // CD Audio Track to WAVE File: the samples of the disc's track behind a 44-byte header.
    list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    const std::string copy = dir + "/copy.wav";
    VxAnswerFileDialog(false, copy);
    // Cleared so that the modified flag found after the copy must come from the copy.
    doc->SetModifiedFlag(FALSE);
    Frame()->SendMessage(WM_COMMAND, ID_TRACK_TO_WAVE);
    ASSERT_TRUE(fs::exists(copy));
    // 45 sectors of 2352 bytes are 105,840, and the header makes it 105,884. A lost or doubled
    // sector at either end would change the size.
    EXPECT_EQ(fs::file_size(copy), 44u + 45u * 2352u);
    // The samples must equal those of the tone behind the CUE sheet, so swapped bytes or channels
    // would show even where the size is right.
    EXPECT_EQ(vxtest::WaveSamples(copy), vxtest::WaveSamples(one));
    std::string soxInfo;
    EXPECT_EQ(vxtest::Run({"soxi", "-s", copy}, &soxInfo), 0);
    // soxi counts samples per channel. A sample pair takes 4 bytes, so a sector of 2352 bytes has
    // 588 pairs, and 45 sectors have 26,460.
    EXPECT_EQ(std::stoul(soxInfo), 45u * 588u);
    // The copy is also linked to its track, which is what Unlink undoes at the end of the test.
    EXPECT_EQ(track->m_strFilePath, copy.c_str());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(VxFileDialogs().empty());
    EXPECT_EQ(VxFileDialogs().back().defExt, "WAV");
    // The dialog proposes the track's title as the file name and leaves the extension to the
    // default one.
    EXPECT_EQ(VxFileDialogs().back().fileName, "Opening");

    // A file that cannot be made is reported and links nothing.
    track->m_strFilePath.Empty();
    VxAnswerFileDialog(false, dir + "/no/such/folder/copy.wav");
    VxAnswerAnyMessageBox(IDOK);
    Frame()->SendMessage(WM_COMMAND, ID_TRACK_TO_WAVE);
    EXPECT_TRUE(track->m_strFilePath.IsEmpty());

    // Unlink, deleting the file.
    track->m_strFilePath = copy.c_str();
    // The Yes is for deleting the file; the link goes as well, and both are checked below.
    VxAnswerMessageBoxId(IDS_UNLINK_WAVE, IDYES);
    Frame()->SendMessage(WM_COMMAND, ID_TRACK_UNLINK_WAVE);
    EXPECT_TRUE(track->m_strFilePath.IsEmpty());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(VxUnusedAnswers(), 0);
}

// ---------------------------------------------------------------------------------------------
// Search and CD position

namespace {

// Adds a file or folder to the layout as if a folder scan had found it. The path does not exist,
// which is enough for tests that look at names, sizes and positions and do not read the contents.
// The tests call AllocateBlocks after the last node, since the blocks are laid out there.
CFileNode* AddNode(CVEXMARADoc* doc, CFileNode* parent, const char* name, bool folder, DWORD size = 3000)
{
    WIN32_FIND_DATAA fd{};
    // The name has to fit into the fixed buffer of the find data, as the copy does not check its
    // length.
    std::strcpy(fd.cFileName, name);
    fd.dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    fd.nFileSizeLow = folder ? 0 : size;
    return doc->AddFileNode(&fd, CString("/nowhere/") + name, parent, nullptr, PRIORITY_NORMAL);
}

} // namespace

TEST_F(Pages, SearchFindsFilesByPatternAndItsWindowEmptiesWhenTheLayoutChanges)
{
    Start(0);
    CVEXMARAShellDoc* doc = Doc();
    CFileNode* docs = AddNode(doc, &doc->m_RootFolder, "DOCS", true);
    for (const char* name : {"README.TXT", "AB.TXT", "ABC.TXT", "ABCD.TXT", "ABCDE.TXT", "NOEXT", "AXYZ.TXT"})
        AddNode(doc, &doc->m_RootFolder, name, false);
    AddNode(doc, docs, "GUIDE.TXT", false);
    doc->AllocateBlocks();
    struct Case {
        const char* pattern;
        BOOL subfolders;
        std::vector<std::string> found;
    } cases[] = {
        {"*", TRUE, {"\\NOEXT"}},
        {"AB??.TXT", FALSE, {"\\AB.TXT", "\\ABC.TXT", "\\ABCD.TXT"}},
        {"A*Z.TXT", FALSE, {"\\AB.TXT", "\\ABC.TXT", "\\ABCD.TXT", "\\ABCDE.TXT", "\\AXYZ.TXT"}},
        {"*.txt", TRUE, {"\\AB.TXT", "\\ABC.TXT", "\\ABCD.TXT", "\\ABCDE.TXT", "\\AXYZ.TXT", "\\README.TXT", "\\DOCS\\GUIDE.TXT"}},
        {"DOCS\\*.TXT", TRUE, {}},
    };
    // The expected order differs from the order of adding: README.TXT was added first and comes
    // after AXYZ.TXT. A folder's own files come before those of its subfolders, and "*.txt" shows
    // that case is ignored. A folder name inside the pattern finds nothing.
    for (const Case& c : cases) {
        // Emptied first so that a row is compared with its own finds and not with those of the row
        // before.
        doc->m_SearchResultList.RemoveAll();
        EXPECT_EQ(doc->SearchFolder(&doc->m_RootFolder, c.pattern, c.subfolders, nullptr), 0);
        std::vector<std::string> found;
        POSITION pos = doc->m_SearchResultList.GetHeadPosition();
        while (pos)
            found.push_back(std::string(doc->m_SearchResultList.GetNextNode(pos)->GetFullPath()));
        EXPECT_EQ(found, c.found) << c.pattern;
    }

    // The command over the root: its window lists the files, and a change of the layout empties it.
    VxAnswerDialog(IDD_SEARCH, VxDialogScript().SetText(IDC_SEARCH_FOR, "A*.TXT").Press(IDOK));
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_SEARCH);
    auto* window = dynamic_cast<CSearchResultFrame*>(Frame()->m_pSearchResults);
    ASSERT_NE(window, nullptr);
    CString title;
    window->GetWindowText(title);
    EXPECT_EQ(title, "Search Result: Untitled [\\A*.TXT]");
    CListCtrl& rows = window->m_pView->GetListCtrl();
    // The five names beginning with A; GUIDE.TXT in the subfolder does not fit the pattern.
    EXPECT_EQ(rows.GetItemCount(), 5);
    EXPECT_EQ(rows.GetItemText(0, 0), "\\AB.TXT");
    EXPECT_EQ(rows.GetItemText(0, 1), "3000");
    VxSaveScreenshot(window, "vexmara-search-result");
    // The results are nodes of the layout itself, so a deleted file would stay in them as a stale
    // entry. The modified flag set next is the signal on which the window and the document's list
    // are emptied together.
    doc->DeleteNode(doc->m_RootFolder.FindByPath("\\AB.TXT"));
    doc->SetModifiedFlag(TRUE);
    EXPECT_EQ(rows.GetItemCount(), 0);
    EXPECT_TRUE(doc->m_SearchResultList.IsEmpty());
    // Closing forgets the window.
    window->SendMessage(WM_CLOSE);
    VxPumpMessages();
    // Closing must clear the frame's pointer, or the next search would use a window that no longer
    // exists.
    EXPECT_EQ(Frame()->m_pSearchResults, nullptr);

    // A start folder that is not in the layout.
    VxAnswerDialog(IDD_SEARCH, VxDialogScript().SetText(IDC_SEARCH_FROM, "\\NOPE").Press(IDOK));
    VxAnswerMessageBox("No matching files were found.", IDOK);
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_SEARCH);
    EXPECT_EQ(VxUnusedAnswers(), 0);
    // With nothing found, the message replaces the window, and none is opened.
    EXPECT_EQ(Frame()->m_pSearchResults, nullptr);
}

TEST_F(Pages, PositionEditorMovesSelectedRowsTogetherAndRelaysTheirBlocks)
{
    Start(0);
    CVEXMARAShellDoc* doc = Doc();
    // The node pointers are kept in the order of adding, so the blocks of a given file can be
    // asked for while the dialog is open. File number i has i + 1 blocks; as no two lengths are
    // equal, a wrong order also gives wrong start blocks.
    std::vector<CFileNode*> nodes;
    for (int i = 0; i < 10; ++i)
        nodes.push_back(AddNode(doc, &doc->m_RootFolder, ("F" + std::to_string(i) + ".DAT").c_str(), false, 2048u * (i + 1)));
    doc->AllocateBlocks();
    // Writes one priority's list as the digits of its file names, so "F3.DAT" becomes 3 and a
    // whole order fits into a short string.
    auto order = [](CFilePositionDlg* dlg, int p) {
        std::string s;
        POSITION pos = dlg->m_Nodes[p].GetHeadPosition();
        while (pos)
            s += std::string(dlg->m_Nodes[p].GetNextNode(pos)->LongName().Mid(1, 1));
        return s;
    };
    // Made before the script, because its steps work on this object and on the locals around it.
    // They run during DoModal, while all of these still exist.
    CFilePositionDlg dlg(doc, Frame());
    VxAnswerDialog(IDD_FILE_POSITION,
                   VxDialogScript()
                       .Do([&](CWnd*) {
                           CListCtrl& list = dlg.m_Lists[2];
                           ASSERT_EQ(dlg.m_nOpen, 0);
                           // The dialog comes up with list 0 open. The test files have normal
                           // priority and are found in list 2, which is filled when it is opened.
                           dlg.Open(2);
                           ASSERT_EQ(list.GetItemCount(), 10);
                           EXPECT_EQ(list.GetItemText(3, 0), "\\F3.DAT");
                           list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
                           list.SetItemState(5, LVIS_SELECTED, LVIS_SELECTED);
                           // Read before the move. Row 1 lies above both moved rows and keeps its
                           // place, so its block is a fixed point for the layout afterwards.
                           const DWORD row1 = nodes[1]->m_nRelBlock;
                           dlg.Move(8, TRUE);
                           // F2 and F5 are lifted out and put in together before the old row 8: 0
                           // 1 3 4 6 7, then 2 5, then 8 9. They were apart before and are
                           // neighbours now, still in their own order.
                           EXPECT_EQ(order(&dlg, 2), "0134672589");
                           // Rows 1 to 8 follow one another from row 1's block.
                           DWORD block = row1;
                           POSITION pos = dlg.m_Nodes[2].FindIndex(1);
                           for (int i = 1; i <= 8; ++i) {
                               CFileNode* n = dlg.m_Nodes[2].GetNextNode(pos);
                               EXPECT_EQ(n->m_nRelBlock, block) << i;
                               block += n->m_nBlockCount;
                           }
                           EXPECT_EQ(list.GetItemText(6, 0), "\\F2.DAT");
                           // Two rows to Fastest Access.
                           for (int i = 0; i < list.GetItemCount(); ++i)
                               list.SetItemState(i, i == 0 || i == 9 ? LVIS_SELECTED : 0, LVIS_SELECTED);
                           // Works on the selected rows of the open list and appends them to list
                           // 0 in their order. The first of them must then sit on the dialog's
                           // first block, ahead of the normal files.
                           dlg.ChangePriority(0);
                           EXPECT_EQ(order(&dlg, 0), "09");
                           EXPECT_EQ(order(&dlg, 2), "13467258");
                           EXPECT_EQ(dlg.m_Nodes[0].GetHeadNode()->m_nRelBlock, dlg.m_nFirstBlock);
                           // Selection by pattern, and nothing to select.
                           for (int i = 0; i < list.GetItemCount(); ++i)
                               list.SetItemState(i, 0, LVIS_SELECTED);
                           dlg.SelectByPattern("\\F4.DAT", TRUE);
                           std::string selected;
                           for (int i = 0; i < list.GetItemCount(); ++i)
                               if (list.GetItemState(i, LVIS_SELECTED))
                                   selected += std::string(list.GetItemText(i, 0));
                           EXPECT_EQ(selected, "\\F4.DAT");
                           // No name has the extension TXT, so the call below must say so; the
                           // answer is queued first because the message comes up within it.
                           VxAnswerMessageBoxId(IDS_NOTHING_SELECTED, IDOK);
                           dlg.SelectByPattern("*.TXT", TRUE);
                           // Select... runs Select Files over the open list.
                           VxAnswerDialog(IDD_SELECT_FILES, VxDialogScript()
                                                                .Press(IDC_SELECT_SELECT)
                                                                .SetText(IDC_SELECT_PATTERN, "F?.DAT")
                                                                .Press(IDC_SELECT_DESELECT)
                                                                .SetText(IDC_SELECT_PATTERN, "F3.*")
                                                                .Press(IDC_SELECT_SELECT)
                                                                .Press(IDCANCEL));
                           // The second pattern, F?.DAT, fits all eight names left in this list,
                           // so Deselect clears whatever the first Select took. F3.* then adds one
                           // file back. The dialog ends with Cancel and the selection stays, so
                           // its buttons work at once on the list.
                           dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_POS_SELECT, BN_CLICKED));
                           selected.clear();
                           for (int i = 0; i < list.GetItemCount(); ++i)
                               if (list.GetItemState(i, LVIS_SELECTED))
                                   selected += std::string(list.GetItemText(i, 0));
                           EXPECT_EQ(selected, "\\F3.DAT");
                           // The focus has to return to the open list, so the keyboard goes on
                           // working on the selected rows.
                           EXPECT_EQ(::GetFocus(), list.m_hWnd);
                       })
                       .Press(IDCANCEL));
    dlg.DoModal();
    EXPECT_EQ(VxUnusedAnswers(), 0);
    // Closing lays the whole list out anew: priority 0 first.
    std::string all;
    POSITION pos = doc->m_PositionList.GetHeadPosition();
    // Each file but the first must begin where the one before it ends. The first file's own block
    // is not checked, as it depends on what the layout puts before the files.
    DWORD block = 0;
    bool first = true;
    while (pos) {
        CFileNode* n = doc->m_PositionList.GetNextNode(pos);
        all += std::string(n->LongName().Mid(1, 1));
        if (!first)
            EXPECT_EQ(n->m_nRelBlock, block) << std::string(n->LongName());
        block = n->m_nRelBlock + n->m_nBlockCount;
        first = false;
    }
    // List 0 with F0 and F9, then list 2 in the order that the moves left, although the dialog was
    // left with Cancel.
    EXPECT_EQ(all, "0913467258");
}

TEST_F(Pages, FilePositionCommandRefillsTheFileListWithTheNewPositions)
{
    Start(0);
    CVEXMARAShellDoc* doc = Doc();
    // 20,000 bytes take 10 blocks each, so a change of order moves a file by enough blocks to
    // change the time that the list shows.
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"})
        AddNode(doc, &doc->m_RootFolder, name, false, 20000);
    doc->AllocateBlocks();
    auto* list = dynamic_cast<CFileView*>(doc->FindViewByClassName("CFileView"));
    ASSERT_NE(list, nullptr);
    list->Refresh(&doc->m_RootFolder);
    // Finds the row by name, since the list may be sorted anew between two calls. A missing row
    // gives a text that no position can look like, so it does not pass for a result.
    auto shown = [&](const char* name) {
        CListCtrl& rows = list->GetListCtrl();
        for (int i = 0; i < rows.GetItemCount(); ++i)
            if (rows.GetItemText(i, 0) == name)
                return std::string(rows.GetItemText(i, 4));
        return std::string("(no row)");
    };
    // Taken as a text before the command, when C.DAT still lies behind A.DAT and B.DAT.
    const std::string before = shown("C.DAT");
    // C.DAT to Fastest Access: it comes first on the disc.
    VxAnswerDialog(IDD_FILE_POSITION, VxDialogScript()
                                          .Do([&](CWnd* w) {
                                              // Here the command makes the dialog, so the script
                                              // gets it as a plain window and has to cast it
                                              // before it can reach the lists.
                                              auto* dlg = dynamic_cast<CFilePositionDlg*>(w);
                                              ASSERT_NE(dlg, nullptr);
                                              dlg->Open(2);
                                              CListCtrl& rows = dlg->m_Lists[2];
                                              for (int i = 0; i < rows.GetItemCount(); ++i)
                                                  if (rows.GetItemText(i, 0) == "\\C.DAT")
                                                      rows.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
                                              dlg->ChangePriority(0);
                                          })
                                          .Press(IDCANCEL));
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_FILE_POSITION);
    EXPECT_EQ(VxUnusedAnswers(), 0);
    CFileNode* c = doc->m_RootFolder.FindByPath("\\C.DAT");
    ASSERT_NE(c, nullptr);
    EXPECT_LT(c->m_nRelBlock, doc->m_RootFolder.FindByPath("\\A.DAT")->m_nRelBlock);
    // The test does not refresh the list after the command, so the new position can be there just
    // because the command did so. The comparison with the old text rules out a position that did
    // not change.
    EXPECT_EQ(shown("C.DAT"), std::string(FormatBlockTime(c->m_nRelBlock)));
    EXPECT_NE(shown("C.DAT"), before);
}
