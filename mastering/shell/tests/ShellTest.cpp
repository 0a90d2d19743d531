// The mastering program's shell on the display: start-up order, Create New CD, the panes of each
// CD kind with their menus, tips and active pages, the forms' edits reaching the document, the
// image commands, the help mapping, the settings dialogs and the log viewer.
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/LayoutPanes.h"
#include "mastering/shell/LayoutViews.h"
#include "mastering/shell/MainFrm.h"
#include "mastering/shell/NewCDDlg.h"
#include "mastering/shell/SettingsDialogs.h"
#include "mastering/shell/VexmaraApp.h"
#include "mastering/shell/VexmaraView.h"
#include "mastering/shell/programstart.h"
#include "mastering/shell/resource.h"
#include "mastering/model/ModelIds.h"
#include "mastering/recording/ReaderTools.h"
#include "mastering/recording/RecordingIds.h"
#include "shared/browseids.h"
#include "platform/win32/scsienum.h"
#include "platform/classlib/gui/testhooks.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the mastering shell on a display with nobody at the keyboard: a test queues scripted
// answers for dialogs, message boxes and file dialogs, then starts the program or sends a command,
// and afterwards looks at the document, the panes and the records the hooks kept. Answers must be
// queued before the call that opens the dialog, because a modal dialog does not return until it is
// answered. The fixture gives a test its own folder and a new application object, and takes that
// object through its start. The settings key in the registry outlives a test and decides whether a
// start succeeds, so a test that starts the program sets it first.
void SetSettingsKey(bool present)
{
    if (present) {
        HKEY h = nullptr;
        DWORD disposition = 0;
        // The call opens the key if it is there already, so setting it again in the next test
        // succeeds. A failed ASSERT in this helper leaves the helper alone; the calling test runs
        // on.
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, VEXMARA_SETTINGS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                  &disposition),
                  ERROR_SUCCESS);
        RegCloseKey(h);
    } else {
        // The result is not looked at, since a key that is already absent is the state wanted.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, VEXMARA_SETTINGS_KEY);
    }
}

// Answers Create New CD with the item (and the box checked or not); -1 cancels.
void AnswerNewCD(int item, bool fromImage = false)
{
    VxDialogScript script;
    // A negative item cancels without touching the list or the box.
    if (item < 0) {
        script.Press(IDCANCEL);
    } else {
        // The item is picked before the box is checked, because the dialog enables the box
        // according to the chosen kind.
        script.Select(IDC_NEWCD_LIST, item);
        if (fromImage)
            script.SetCheck(IDC_NEWCD_FROM_IMAGE, 1);
        script.Press(IDOK);
    }
    VxAnswerDialog(IDD_NEW_CD, script);
}

struct Shell : ::testing::Test {
    // Owned by the fixture. It stays null when SetUp skips for want of a display, which TearDown
    // relies on.
    CVEXMARAApp* app = nullptr;
    fs::path dir;

    void SetUp() override
    {
        // The skip comes before the application object is made. The test body is then left out,
        // but TearDown still runs.
        if (!VxHaveDisplay())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        // Drops answers and records left by an earlier test, which would otherwise upset the
        // counts of message boxes and unused answers.
        VxResetTestHooks();
        const char* home = std::getenv("VEXMARA_HOME");
        // The folder carries the test's name, so tests do not share files: without VEXMARA_HOME, a
        // test named T works in /tmp/shell-T.
        dir = fs::path(home ? home : "/tmp") / ("shell-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Files of an earlier run go first; otherwise an old out.iso could satisfy the check that
        // the image was written.
        fs::remove_all(dir);
        fs::create_directories(dir);
        app = new CVEXMARAApp;
    }
    void TearDown() override
    {
        if (!app)
            return;
        // The window goes while the application object still exists. The test for a live handle
        // covers a start that failed before or after making the window.
        if (app->m_pMainWnd && ::IsWindow(app->m_pMainWnd->m_hWnd))
            app->m_pMainWnd->DestroyWindow();
        // Called by hand, because the tests never enter the message loop that would end with it.
        app->ExitInstance();
        delete app;
        VxResetTestHooks();
    }
    bool Start(std::vector<std::string> args = {})
    {
        // Index 0 holds the program's name, as in a real argv, so the caller's arguments begin at
        // index 1.
        std::vector<std::string> all{"Vexmara"};
        all.insert(all.end(), args.begin(), args.end());
        // The pointers lead into the strings of `all`, so that vector must not change once they
        // are taken, and they hold good until Start returns.
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        // The closing null is not counted: without arguments the count passed is 1 while argv has
        // two entries.
        argv.push_back(nullptr);
        app->VxSetArguments(static_cast<int>(all.size()), argv.data());
        // InitInstance runs only if InitApplication succeeded; false from either one is a failed
        // start.
        return app->InitApplication() && app->InitInstance();
    }
    // Null if there is no main window or it is of another class. Doc() and View() go through this,
    // so they may be used only after a successful Start().
    CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app->m_pMainWnd); }
    CVEXMARAShellDoc* Doc() const { return dynamic_cast<CVEXMARAShellDoc*>(Frame()->GetActiveDocument()); }
    CVEXMARAView* View() const { return Frame()->GetMainView(); }
    // Null both when the view has no pane and when its pane is of another class.
    CLayoutPane* Pane() const { return dynamic_cast<CLayoutPane*>(View()->GetPane()); }
    bool Enabled(UINT id) const
    {
        CTestCmdUI state;
        state.m_nID = id;
        // Sends the update request along the frame's command route, so the answer fits the page
        // and document of this moment and has to be asked for again after a change.
        Frame()->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
        return state.m_bEnabled;
    }
    CString SecondMenuTitle() const
    {
        CString title;
        // Positions count from 0, so 1 is the second menu of the bar, the one that changes between
        // Edit and Track.
        Frame()->GetMenu()->GetMenuString(1, title, MF_BYPOSITION);
        return title;
    }
    // A click on a tab of the pane, with the notice the control sends.
    void ClickTab(int nTab)
    {
        CLayoutPane* pane = Pane();
        // Setting the selection from code sends no TCN_SELCHANGE, so without the hand-made notice
        // below the tab would move and the page would stay.
        pane->SetCurSel(nTab);
        NMHDR hdr{pane->m_hWnd, static_cast<UINT_PTR>(pane->GetDlgCtrlID()), static_cast<UINT>(TCN_SELCHANGE)};
        pane->GetParent()->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
        // Lets messages posted during the switch be handled before the caller checks the result.
        VxPumpMessages();
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
};

} // namespace

TEST_F(Shell, WithoutTheSettingsKeyCreateNewCDComesFirstThenMessage316)
{
    SetSettingsKey(false);
    AnswerNewCD(0);
    VxAnswerMessageBoxId(IDS_NOT_INSTALLED, IDOK);
    // The start fails for want of the key, but not before the dialog has been answered. The answer
    // is OK and not Cancel, so the failure cannot be put down to a cancelled dialog.
    EXPECT_FALSE(Start());
    ASSERT_FALSE(VxDialogsRun().empty());
    EXPECT_EQ(VxDialogsRun().front().id, static_cast<UINT>(IDD_NEW_CD));
    ASSERT_EQ(VxMessageBoxes().size(), 1u);
    EXPECT_EQ(VxMessageBoxes()[0].stringId, static_cast<UINT>(IDS_NOT_INSTALLED));
    EXPECT_EQ(VxUnusedAnswers(), 0);
}

TEST_F(Shell, CancelledCreateNewCDLeavesNoPaneAndGreysTheKindCommands)
{
    SetSettingsKey(true);
    AnswerNewCD(-1);
    // Cancelling is no failed start: the program runs on with a document that has no kind and
    // active page 0.
    ASSERT_TRUE(Start());
    EXPECT_EQ(View()->GetPane(), nullptr);
    EXPECT_EQ(Doc()->m_nCDType, CDTYPE_NONE);
    EXPECT_EQ(Doc()->m_nActivePage, 0);
    for (UINT id : {ID_RECORDER_WRITE_DISC, ID_IMAGE_VALIDATE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_IMAGE_CREATE_REAL,
                    ID_IMAGE_INFO, ID_EDIT_DEPORT_MULTISESSION, ID_TREE_EXPAND_ALL})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(Frame()->GetTipText(), "Tip: Select New to create a new CD image, or Open to open an existing one.");
    // F1 in the main window before any layout.
    app->WinHelp(HID_BASE_RESOURCE + IDR_MAINFRAME, HELP_CONTEXT);
    ASSERT_FALSE(VxHelpRequests().empty());
    // The same request gives 2 on the Audio Track tab, as the tab test below shows, so the topic
    // depends on the active page and not just on the context passed in.
    EXPECT_EQ(VxHelpRequests().back().context, 8510u);
    VxSaveScreenshot(Frame(), "vexmara-no-pane");
}

TEST_F(Shell, CreateNewCDYieldsTheKindOfTheListAndTheBox)
{
    SetSettingsKey(true);
    // The program's own start-up dialog is cancelled; the cases below open their dialogs directly.
    AnswerNewCD(-1);
    ASSERT_TRUE(Start());
    struct Case {
        // Picks are made in order on one dialog, so a later item replaces an earlier one while the
        // box keeps its state.
        std::vector<std::pair<int, bool>> picks;   // item, then the box's state
        int kind;
    } cases[] = {
        {{{0, false}}, CDTYPE_DATA},
        {{{1, false}}, CDTYPE_AUDIO},
        {{{2, false}}, CDTYPE_MIXED},
        {{{2, true}}, CDTYPE_MIXED_IMAGE},
        {{{3, true}}, CDTYPE_DATA_IMAGE},
        // Checked on Mixed-mode CD, then CD-ROM: the disabled box stays checked but counts not.
        {{{2, true}, {0, true}}, CDTYPE_DATA},
    };
    for (const Case& c : cases) {
        CNewCDDlg dlg;
        VxDialogScript script;
        for (auto [item, box] : c.picks) {
            script.Select(IDC_NEWCD_LIST, item);
            if (box)
                script.Do([](CWnd* d) { static_cast<CButton*>(d->GetDlgItem(IDC_NEWCD_FROM_IMAGE))->SetCheck(1); });
        }
        // Looks at the box after the last pick and before OK, while its window still exists. In
        // the last case the final pick is CD-ROM, so the box must be disabled although it is
        // checked.
        script.Do([&](CWnd* d) {
            const int kind = static_cast<CNewCDDlg*>(d)->m_nCDType;
            EXPECT_EQ(d->GetDlgItem(IDC_NEWCD_FROM_IMAGE)->IsWindowEnabled(),
                      kind == CDTYPE_MIXED || kind == CDTYPE_AUDIO_DATA);
        });
        script.Press(IDOK);
        VxAnswerDialog(IDD_NEW_CD, script);
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_nCDType, c.kind);
    }
    // With nothing selected OK keeps the dialog open.
    CNewCDDlg dlg;
    // The Cancel at the end is reached only if OK was refused. Had OK closed the dialog, DoModal
    // would return IDOK.
    VxAnswerDialog(IDD_NEW_CD, VxDialogScript().Select(IDC_NEWCD_LIST, -1).Press(IDOK).Press(IDCANCEL));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(Shell, EachKindHasItsPaneFirstPageMenuAndToolbar)
{
    SetSettingsKey(true);
    AnswerNewCD(0);
    ASSERT_TRUE(Start());
    struct Case {
        BYTE kind;
        std::vector<std::string> tabs;
        // A page number, not a tab index: Audio Track is page 4 whether it is tab 0 of an audio CD
        // or tab 1 of a mixed one.
        int firstPage;
        const char* menu;
    } cases[] = {
        {CDTYPE_DATA, {"Data Track", "Volume Info", "Options"}, 1, "&Edit"},
        {CDTYPE_DATA_IMAGE, {"Image File"}, 5, "&Edit"},
        {CDTYPE_AUDIO, {"Audio Track"}, 4, "&Track"},
        {CDTYPE_MIXED, {"Data Track", "Audio Track", "Volume Info", "Options"}, 1, "&Edit"},
        {CDTYPE_MIXED_IMAGE, {"Image File", "Audio Track"}, 5, "&Edit"},
        {CDTYPE_AUDIO_DATA, {"Audio Track", "Data Track", "Volume Info", "Options"}, 4, "&Track"},
        {CDTYPE_AUDIO_DATA_IMAGE, {"Audio Track", "Image File"}, 4, "&Track"},
    };
    for (const Case& c : cases) {
        // The old pane has to go before the next is made. Creating panes directly also reaches the
        // two AUDIO_DATA kinds, which the dialog cases above do not produce.
        View()->DestroyAllPanes();
        ASSERT_TRUE(View()->CreatePaneForType(c.kind, TRUE));
        CLayoutPane* pane = Pane();
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(Doc()->m_nCDType, c.kind);
        // An ASSERT, because the loop below uses the pane's count to index the expected names.
        ASSERT_EQ(pane->GetItemCount(), static_cast<int>(c.tabs.size()));
        for (int i = 0; i < pane->GetItemCount(); ++i) {
            char text[64] = {};
            TCITEM item{};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            pane->GetItem(i, &item);
            EXPECT_EQ(std::string(text), c.tabs[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(Doc()->m_nActivePage, c.firstPage) << int(c.kind);
        EXPECT_EQ(SecondMenuTitle(), c.menu) << int(c.kind);
        // The toolbar goes with the menu: 152 beside Track and 2 beside Edit.
        EXPECT_EQ(Frame()->GetToolBarId(), std::string(c.menu) == "&Track" ? 152u : 2u);
        // Exactly one page shows.
        int shown = 0;
        // Pages without a window are passed over. The count then finds a page left visible beside
        // the active one as well as a pane that shows nothing.
        for (LayoutPage page : pane->Tabs())
            if (CWnd* w = pane->GetPageWindow(page))
                shown += w->IsWindowVisible() ? 1 : 0;
        EXPECT_EQ(shown, 1) << int(c.kind);
    }
}

TEST_F(Shell, TabChangesSwapMenuTipAndActivePage)
{
    SetSettingsKey(true);
    AnswerNewCD(2);   // Mixed-mode CD
    ASSERT_TRUE(Start());
    ASSERT_EQ(Doc()->m_nCDType, CDTYPE_MIXED);
    EXPECT_EQ(SecondMenuTitle(), "&Edit");
    EXPECT_TRUE(Enabled(ID_TREE_EXPAND_ALL));
    // Tab 1 of a mixed CD is Audio Track, so the active page goes from 1 to 4.
    ClickTab(1);
    EXPECT_EQ(Doc()->m_nActivePage, 4);
    EXPECT_EQ(SecondMenuTitle(), "&Track");
    EXPECT_EQ(Frame()->GetToolBarId(), 152u);
    EXPECT_EQ(Frame()->GetTipText(), "Tip: To add audio tracks, drag Wave files from Explorer and drop them into Audio "
                                     "Track window, or select Import Tracks under Track menu.");
    CMenu* track = Frame()->GetMenu()->GetSubMenu(1);
    ASSERT_NE(track, nullptr);
    // The first item is checked too, since a changed title alone would not prove that the menu's
    // contents were swapped.
    EXPECT_EQ(track->GetMenuItemID(0), static_cast<UINT>(ID_TRACK_IMPORT));
    // The layout still has its data track; the command is grey because the data page is no longer
    // in front.
    EXPECT_FALSE(Enabled(ID_TREE_EXPAND_ALL));
    EXPECT_FALSE(Enabled(ID_EDIT_IMPORT_MULTISESSION));
    // F1 on the Audio Track tab.
    app->WinHelp(HID_BASE_RESOURCE + IDR_MAINFRAME, HELP_CONTEXT);
    EXPECT_EQ(VxHelpRequests().back().context, 2u);
    ClickTab(0);
    EXPECT_EQ(SecondMenuTitle(), "&Edit");
    EXPECT_EQ(Frame()->GetToolBarId(), 2u);
    EXPECT_EQ(Doc()->m_nActivePage, 1);
}

TEST_F(Shell, FormEditsReachTheDocumentAtATabChangeAndBeforeSave)
{
    SetSettingsKey(true);
    AnswerNewCD(0);
    ASSERT_TRUE(Start());
    CVEXMARAShellDoc* doc = Doc();
    auto* form = dynamic_cast<CCDPropView*>(Pane()->GetPageWindow(PAGE_VOLUME_INFO));
    ASSERT_NE(form, nullptr);
    // Leaving an unchanged form changes nothing.
    ClickTab(1);
    // Leaving Volume Info is the moment its fields go to the document. Unchanged fields must not
    // set the modified flag, or a look at the page would lead to a prompt to save.
    ClickTab(2);
    EXPECT_FALSE(doc->IsModified());
    ClickTab(1);
    // This changes the control alone. The label reaches the document with the tab click that
    // follows.
    form->SetDlgItemText(IDC_VOL_VOLUME, "FIRST");
    ClickTab(2);
    EXPECT_TRUE(doc->IsModified());
    CString label;
    doc->GetVolumeLabel(label);
    EXPECT_EQ(label, "FIRST");

    // An edit not yet taken by a tab change is saved with the file.
    ClickTab(1);
    form->SetDlgItemText(IDC_VOL_VOLUME, "SECOND");
    auto* options = dynamic_cast<CAdvPropView*>(Pane()->GetPageWindow(PAGE_OPTIONS));
    ASSERT_NE(options, nullptr);
    // Options is edited while Volume Info is in front, so saving has to gather the fields of both
    // forms and not just of the visible one.
    static_cast<CButton*>(options->GetDlgItem(IDC_OPT_MODE1))->Click();
    // With the flag cleared, DoSave cannot take it as a sign that there is nothing to collect from
    // the forms.
    doc->SetModifiedFlag(FALSE);
    ASSERT_TRUE(doc->DoSave(Path("layout.vxm").c_str()));
    doc->GetVolumeLabel(label);
    EXPECT_EQ(label, "SECOND");
    EXPECT_EQ(doc->m_nSectorMode, SECTORS_MODE1);

    // A second document reads the file back, which shows that the edits were written and not
    // merely held in memory.
    CVEXMARAShellDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(Path("layout.vxm").c_str()));
    reread.GetVolumeLabel(label);
    EXPECT_EQ(label, "SECOND");
    EXPECT_EQ(reread.m_nSectorMode, SECTORS_MODE1);
}

TEST_F(Shell, AProjectFileOfAnUnknownKindLeavesAnEmptyLayout)
{
    SetSettingsKey(true);
    AnswerNewCD(0);
    ASSERT_TRUE(Start());
    const std::string good = Path("good.vxm");
    ASSERT_TRUE(Doc()->DoSave(good.c_str()));
    for (BYTE kind : {BYTE(0), BYTE(4), BYTE(9)}) {
        // A data layout with a folder, saved under a kind no pane has.
        CVEXMARAShellDoc other;
        // The layout is built under a valid kind so that the folder can be added. The odd kind is
        // put in just before saving.
        other.NewImage(CDTYPE_DATA);
        WIN32_FIND_DATAA fd{};
        fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        std::strcpy(fd.cFileName, "FOLDER");
        ASSERT_NE(other.AddFileNode(&fd, CString(dir.string().c_str()), &other.m_RootFolder, nullptr, PRIORITY_NORMAL),
                  nullptr);
        other.m_nCDType = kind;
        const std::string bad = Path(("kind" + std::to_string(kind) + ".vxm").c_str());
        ASSERT_TRUE(other.OnSaveDocument(bad.c_str()));

        // A good layout is opened before each bad one, so the failed open has an existing pane and
        // document to clear away.
        ASSERT_NE(app->OpenDocumentFile(good.c_str()), nullptr);
        ASSERT_NE(View()->GetPane(), nullptr);
        VxAnswerMessageBoxId(IDS_INVALID_CD_IMAGE, IDOK);
        app->OpenDocumentFile(bad.c_str());
        EXPECT_EQ(VxUnusedAnswers(), 0) << int(kind);
        EXPECT_EQ(View()->GetPane(), nullptr) << int(kind);
        EXPECT_EQ(Doc()->m_nCDType, CDTYPE_NONE);
        // Neither the folder read from the bad file nor the former layout may remain.
        EXPECT_TRUE(Doc()->m_RootFolder.m_Children.IsEmpty());
        EXPECT_EQ(Doc()->m_nActivePage, 0);
        // Handles waiting messages and idle work with no pane present, where code that still
        // expected one would fail.
        VxPumpMessages();
        VxRunIdle();
    }
}

TEST_F(Shell, CreateRealCDImageWritesTheImageAndSaysSo)
{
    SetSettingsKey(true);
    AnswerNewCD(0);
    ASSERT_TRUE(Start());
    const std::string image = Path("out.iso");
    // Both answers are queued before the command is sent, because SendMessage returns only when
    // the file dialog and the closing message are done.
    VxAnswerFileDialog(false, image);
    VxAnswerMessageBox("The real CD image was built successfully.", IDOK);
    Frame()->SendMessage(WM_COMMAND, ID_IMAGE_CREATE_REAL);
    EXPECT_EQ(VxUnusedAnswers(), 0);
    ASSERT_FALSE(VxFileDialogs().empty());
    EXPECT_EQ(VxFileDialogs().back().fileName, "Untitle1.iso");
    EXPECT_EQ(VxFileDialogs().back().defExt, "iso");
    ASSERT_TRUE(fs::exists(image));
    // A new layout is CD-ROM XA: units of 2056 bytes.
    EXPECT_EQ(fs::file_size(image) % 2056, 0u);

    // An audio layout greys the command, and its key (a command sent to the frame) runs nothing.
    View()->DestroyAllPanes();
    View()->CreatePaneForType(CDTYPE_AUDIO, TRUE);
    EXPECT_FALSE(Enabled(ID_IMAGE_CREATE_REAL));
    // The command is sent although it is grey, so an unchanged count of file dialogs shows that
    // nothing ran.
    const size_t dialogs = VxFileDialogs().size();
    Frame()->SendMessage(WM_COMMAND, ID_IMAGE_CREATE_REAL);
    EXPECT_EQ(VxFileDialogs().size(), dialogs);
}

TEST_F(Shell, StatusPanesAndImageInfoFigures)
{
    CVEXMARAShellDoc doc;
    doc.NewImage(CDTYPE_DATA);
    // At 75 blocks a second, 333000 blocks are 4440 seconds, or 74:00:00. At 2048 bytes a block
    // they are 681984000 bytes, which is 650.39 MB of 1048576 bytes.
    doc.m_nDataTrackBlocks = 333000;
    EXPECT_EQ(VolumePaneText(doc), "Volume: 74:00:00 (650.39 MB)");
    // The block count stays at 333000, so the empty text comes from the kind alone.
    doc.m_nCDType = CDTYPE_AUDIO;
    EXPECT_EQ(VolumePaneText(doc), "");
    doc.m_nCDType = CDTYPE_DATA;
    // A layout without blocks must give zero figures and still have a type and an icon.
    doc.m_nTotalBlocks = 0;
    CImageInfoDlg dlg;
    dlg.FillFrom(doc);
    EXPECT_EQ(dlg.m_strImageSize, "00:00:00 (0.00 MB)");
    EXPECT_EQ(dlg.m_strImageType, "CD-ROM");
    EXPECT_EQ(dlg.m_nIconId, static_cast<UINT>(IDI_CDROM));
}

TEST_F(Shell, ViewLogFileGivesTheViewerThePathAsOneArgument)
{
    std::vector<std::vector<std::string>> starts;
    // The hook takes the place of starting a program and keeps the argument list for the checks.
    VxSetStartProgramHook([&](const std::vector<std::string>& argv) {
        starts.push_back(argv);
        return 33u;
    });
    // An empty name must bring the message and start nothing.
    app->m_strLogFileName = "";
    VxAnswerMessageBoxId(IDS_NO_LOG_FILE, IDOK);
    app->OnViewLogFile();
    EXPECT_TRUE(starts.empty());
    // Holds a space, a semicolon and a $( ) group, which a command line would split or run. The
    // file is not created; the viewer is started all the same.
    const std::string odd = Path("my log; rm -rf x $(y).log");
    app->m_strLogFileName = odd.c_str();
    app->OnViewLogFile();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].back(), odd);
    for (const std::string& a : starts[0])
        EXPECT_NE(a, "sh");
    // The hook refers to the local `starts`, so it is taken out before that vector goes away.
    VxSetStartProgramHook(nullptr);
    EXPECT_EQ(VxUnusedAnswers(), 0);
}

TEST_F(Shell, SettingsAndConfirmationSaveOnOKOnly)
{
    SetSettingsKey(true);
    // The settings are loaded without a start, as the dialogs under test need no main window.
    ASSERT_TRUE(app->LoadSettings());
    // A threshold of 10001 is refused and keeps the sheet open; 0 is taken.
    VxAnswerDialog("Settings", VxDialogScript()
                                   .Page(2)
                                   .SetText(IDC_ADV_THRESHOLD, "10001")
                                   .Press(IDOK)
                                   .SetText(IDC_ADV_THRESHOLD, "0")
                                   .SetCheck(IDC_ADV_POSTING, 0)
                                   .Press(IDOK));
    // Answers the refusal of 10001 whatever its text. The script then goes on in the same sheet
    // with 0.
    VxAnswerAnyMessageBox(IDOK);
    app->OnSettings();
    EXPECT_EQ(app->m_nSmallFileThresholdKB, 0u);
    EXPECT_FALSE(app->m_bSCSIAsync);
    // A separate settings object reads the stored value, so the check does not rest on the
    // application's own copy.
    CVEXMARASettings reread;
    ASSERT_TRUE(reread.LoadSettings());
    EXPECT_EQ(reread.m_nSmallFileThresholdKB, 0u);

    VxAnswerDialog(IDD_CONFIRMATION, VxDialogScript().SetCheck(IDC_CONFIRM_MOUSE, 1).Press(IDCANCEL));
    // Taken before the dialog runs, so the comparison holds whichever value was stored.
    const BOOL before = app->m_bConfirmMouseAction;
    app->OnConfirmation();
    EXPECT_EQ(app->m_bConfirmMouseAction, before);
    // Help leaves the dialog open, so the OK after it still finds the checked box and saves it.
    VxAnswerDialog(IDD_CONFIRMATION, VxDialogScript().SetCheck(IDC_CONFIRM_MOUSE, 1).Press(IDHELP).Press(IDOK));
    app->OnConfirmation();
    EXPECT_TRUE(app->m_bConfirmMouseAction);
    EXPECT_EQ(VxHelpRequests().back().context, 5515u);
    EXPECT_EQ(CPrefPropSheet::HelpContextOfPage(2), 5539u);
}

TEST_F(Shell, ThePreferencesBrowseButtonChoosesTheTemporaryFolderInTheFolderBrowser)
{
    SetSettingsKey(true);
    ASSERT_TRUE(app->LoadSettings());
    // The folder browser lists the home folder as one of the drives.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    fs::create_directories(dir / "scratch space");
    ::setenv("HOME", dir.c_str(), 1);
    std::string shown;
    // Queued first although the Settings sheet opens first: the answers are told apart by the
    // dialog they name. The tree path runs from My Computer through the drive, which is the home
    // folder with a slash at its end, to the folder.
    VxAnswerDialog(IDD_BROWSE_FOLDER, VxDialogScript()
                                          .SelectTreeItem(IDC_BROWSE_TREE, "My Computer\\" + dir.string() + "/\\scratch space")
                                          .Press(IDOK));
    VxAnswerDialog("Settings", VxDialogScript()
                                   .Page(0)
                                   .SetCheck(IDC_PREF_SYSTEM_TEMP, 0)
                                   .Press(IDC_PREF_BROWSE)
                                   .Do([&](CWnd* sheet) {
                                       // Read after the browser has closed and before OK, so it
                                       // shows the page's field and not yet the saved setting.
                                       CString text;
                                       if (CWnd* page = static_cast<CPropertySheet*>(sheet)->GetActivePage())
                                           page->GetDlgItemText(IDC_PREF_TEMP_DIR, text);
                                       shown = text;
                                   })
                                   .Press(IDOK));
    app->OnSettings();
    ::setenv("HOME", oldHome.c_str(), 1);
    EXPECT_EQ(VxUnusedAnswers(), 0);
    EXPECT_EQ(shown, (dir / "scratch space").string());
    EXPECT_EQ(std::string(app->m_strTempDir), (dir / "scratch space").string());
    EXPECT_FALSE(app->m_bUseSystemTemp);
}

TEST_F(Shell, CloseSessionOfADiscInformationPageRunsTheCloseSessionDialog)
{
    // The application's hook that the pages call; Cancel closes nothing.
    ASSERT_NE(g_pfnCloseSessionDialog, nullptr);
    VxAnswerDialog(IDD_CLOSE_SESSION, VxDialogScript().Press(IDCANCEL));
    // Runs without a start, so the hook is in place once the application object exists. The
    // dialog's own result comes back to the page.
    EXPECT_EQ(g_pfnCloseSessionDialog(nullptr), IDCANCEL);
    ASSERT_FALSE(VxDialogsRun().empty());
    EXPECT_EQ(VxDialogsRun().back().id, static_cast<UINT>(IDD_CLOSE_SESSION));
}

TEST_F(Shell, ThePictureSitsHalfTheDifferenceFromTheEdge)
{
    // (1000 - 324) / 2 = 338.
    EXPECT_EQ(BackgroundOffset(1000, 324), 338);
    // The picture is larger by 24 here, and the result is 12 and not -12: the sign of the
    // difference is dropped.
    EXPECT_EQ(BackgroundOffset(300, 324), 12);
}

TEST_F(Shell, WriteDiscPresetsItsDialogAndStopsWhileAutoInsertIsOn)
{
    SetSettingsKey(true);
    AnswerNewCD(0);
    ASSERT_TRUE(Start());
    CRecorder& recorder = app->m_Recorder;
    // The steps below use the first selected recorder, so the test must stop if none was found.
    ASSERT_GT(recorder.m_nSelected, 0) << "the emulated bus has recorders";

    // With the switch off (no device entries, as on Windows NT) the dialog opens, preset.
    VxAnswerDialog(IDD_WRITE_DISC, VxDialogScript()
                                       .Do([](CWnd* d) {
                                           CString text;
                                           d->GetDlgItemText(IDC_WD_FILE_NAME, text);
                                           EXPECT_EQ(text, " Untitled");
                                           d->GetDlgItemText(IDC_WD_VOLUME_NAME, text);
                                           EXPECT_EQ(text, " NEW");
                                           EXPECT_TRUE(d->IsDlgButtonChecked(IDC_WD_CLOSE_SESSION));
                                           EXPECT_TRUE(d->IsDlgButtonChecked(IDC_WD_KEEP_ORDER));
                                           EXPECT_FALSE(d->IsDlgButtonChecked(IDC_WD_SINGLE_TRACK));
                                       })
                                       .Press(IDCANCEL));
    // The script above runs only when the command opens the dialog, so the label typed here is in
    // time. No tab change lies between, so the command itself has to take the edit from the form.
    auto* form = dynamic_cast<CCDPropView*>(Pane()->GetPageWindow(PAGE_VOLUME_INFO));
    ASSERT_NE(form, nullptr);
    form->SetDlgItemText(IDC_VOL_VOLUME, "NEW");
    Frame()->SendMessage(WM_COMMAND, ID_RECORDER_WRITE_DISC);
    EXPECT_EQ(VxUnusedAnswers(), 0);
    EXPECT_TRUE(Doc()->IsModified()) << "the form's edit reached the layout";

    // On Windows 95 with the switch on: the question, and no dialog for the rest of the run.
    ::setenv("VEXMARA_WINDOWS", "95", 1);
    // The new device entry repeats this recorder's vendor, product, adapter and target, so that a
    // lookup for recorder 0 finds it.
    const RECORDER_INFO& r = recorder.m_selected[0];
    VxScsiEnumEntry e;
    e.deviceClass = "CDROM";
    e.manufacturer = r.vendor;
    e.productId = r.product;
    e.adapter = r.adapter;
    e.target = r.target;
    e.driveLetter = "F";
    e.autoInsertNotification = 1;
    ASSERT_EQ(VxScsiEnumAddDevice(e), ERROR_SUCCESS);
    // From here on the count of dialogs run must stay the same: none of the next three commands
    // may reach the write dialog.
    const size_t runs = VxDialogsRun().size();
    VxAnswerMessageBoxId(IDS_AUTO_INSERT_ON, IDNO);
    Frame()->SendMessage(WM_COMMAND, ID_RECORDER_WRITE_DISC);
    EXPECT_EQ(recorder.GetAutoInsertNotification(0), 1) << "No leaves the registry alone";
    // Yes turns the switch off and brings a second message about restarting, so two answers are
    // needed.
    VxAnswerMessageBoxId(IDS_AUTO_INSERT_ON, IDYES);
    VxAnswerMessageBoxId(IDS_RESTART_SYSTEM, IDOK);
    Frame()->SendMessage(WM_COMMAND, ID_RECORDER_WRITE_DISC);
    EXPECT_EQ(recorder.GetAutoInsertNotification(0), 0);
    // Switched off now, yet writing waits for the next start.
    VxAnswerMessageBoxId(IDS_AUTO_INSERT_ON, IDNO);
    Frame()->SendMessage(WM_COMMAND, ID_RECORDER_WRITE_DISC);
    EXPECT_EQ(VxUnusedAnswers(), 0);
    EXPECT_EQ(VxDialogsRun().size(), runs);
    // The device entries and the VEXMARA_WINDOWS setting are shared by the process and would
    // change later tests.
    VxScsiEnumClear();
    ::unsetenv("VEXMARA_WINDOWS");
}

TEST_F(Shell, DeportMultisessionRemovesTheImportedFilesAndTheSession)
{
    SetSettingsKey(true);
    AnswerNewCD(0);
    ASSERT_TRUE(Start());
    CVEXMARAShellDoc* doc = Doc();
    // The zeroed record has no directory attribute, so the nodes made from it are files.
    WIN32_FIND_DATAA fd{};
    std::strcpy(fd.cFileName, "OLD.TXT");
    fd.nFileSizeLow = 4096;
    CFileNode* old = doc->AddFileNode(&fd, CString(Path("OLD.TXT").c_str()), &doc->m_RootFolder, nullptr, PRIORITY_NORMAL);
    ASSERT_NE(old, nullptr);
    // Marks this file alone as coming from the earlier session; NEW.TXT keeps 0 and must survive.
    old->m_bImported = 1;
    std::strcpy(fd.cFileName, "NEW.TXT");
    ASSERT_NE(doc->AddFileNode(&fd, CString(Path("NEW.TXT").c_str()), &doc->m_RootFolder, nullptr, PRIORITY_NORMAL),
              nullptr);
    // One imported file does not enable the command; it waits for the document's own session flag,
    // which is set next.
    EXPECT_FALSE(Enabled(ID_EDIT_DEPORT_MULTISESSION));
    doc->m_bSessionImported = 1;
    doc->m_strSourceDiscName = "EARLIER";
    doc->m_dwSourceDiscId = 1234;
    doc->m_nSessionStartBlock = 11400;
    EXPECT_TRUE(Enabled(ID_EDIT_DEPORT_MULTISESSION));
    EXPECT_TRUE(Enabled(ID_EDIT_IMPORT_MULTISESSION));
    // Cleared so that the flag found afterwards was set by the command and not by adding the
    // files.
    doc->SetModifiedFlag(FALSE);
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_DEPORT_MULTISESSION);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_RootFolder.m_Children.CountFiles(), 1);
    EXPECT_EQ(doc->m_bSessionImported, 0);
    EXPECT_TRUE(doc->m_strSourceDiscName.IsEmpty());
    EXPECT_EQ(doc->m_dwSourceDiscId, 0u);
    EXPECT_EQ(doc->m_nSessionStartBlock, 0u);
    // The list on the data page must have dropped the removed file too, not just the document.
    auto* list = dynamic_cast<CFileView*>(doc->FindViewByClassName("CFileView"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetListCtrl().GetItemCount(), 1);
    // The data page must be in front for either command.
    ClickTab(1);
    EXPECT_FALSE(Enabled(ID_EDIT_IMPORT_MULTISESSION));
}
