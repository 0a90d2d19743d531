// The application framework: an SDI program with a frame, a view and a document; command
// routing with update rules; the document life cycle with the save-modified question; the
// recent-file list kept in the profile.
#include "platform/classlib/gui/testhooks.h"
#include "res/guiids.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The command handlers of the view, document, frame and application append their tag here, so the
// order of the entries is the order in which they ran. A test clears it before sending a command;
// comparing it with a one-element vector then also shows that no second handler ran.
std::vector<std::string> g_handled;   // who ran each command

class CTestDoc : public CDocument {
    DECLARE_DYNCREATE(CTestDoc)
public:
    CString m_text;
    int m_newCalls = 0;
    int m_deleteCalls = 0;
    // The base class comes first because it calls DeleteContents, which empties m_text; text set
    // before that call would be lost. The count goes up only when the base succeeds, so it tells
    // how many new documents were really begun.
    BOOL OnNewDocument() override
    {
        if (!CDocument::OnNewDocument())
            return FALSE;
        ++m_newCalls;
        m_text = "fresh";
        return TRUE;
    }
    // An SDI document object is reused for the next document, so the old text has to go here and
    // not in a destructor. The counters are left alone, which lets a test compare them across
    // several documents.
    void DeleteContents() override
    {
        ++m_deleteCalls;
        m_text.Empty();
    }
    // Makes Serialize throw after the text has gone into the archive, so a save fails with its
    // output partly produced. It has no effect on loading.
    bool m_failWrite = false;
    // The text is the whole file format. Storing and loading must handle the same fields in the
    // same order, or saved files no longer load.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_text;
            if (m_failWrite)
                AfxThrowFileException(CFileException::diskFull);
        } else {
            ar >> m_text;
        }
    }
    // The view maps the same command and is asked first, so this tag turns up in g_handled only if
    // the routing order changes.
    afx_msg void OnFirst() { g_handled.push_back("doc"); }
    afx_msg void OnDocOnly() { g_handled.push_back("doc"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
    ON_COMMAND(ID_CMD_FIRST, OnFirst)
    ON_COMMAND(ID_CMD_DOCONLY, OnDocOnly)
END_MESSAGE_MAP()

class CTestView : public CView {
    DECLARE_DYNCREATE(CTestView)
public:
    int m_initialUpdates = 0;
    int m_updates = 0;
    void OnDraw(CDC* pDC) override
    {
        CTestDoc* doc = static_cast<CTestDoc*>(GetDocument());
        CFont font;
        // The size is in tenths of a point, so 100 means 10 points.
        font.CreatePointFont(100, "Arial");
        CFont* old = pDC->SelectObject(&font);
        pDC->SetTextColor(RGB(0, 0, 160));
        pDC->TextOut(10, 10, doc ? doc->m_text : CString());
        CRect rc(10, 40, 300, 80);
        // DT_VCENTER works only together with DT_SINGLELINE.
        pDC->DrawText("Centred in a box", &rc, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        // The old font must be back in the device context before the local CFont is destroyed,
        // because a font that is still selected cannot be deleted properly.
        pDC->SelectObject(old);
    }
    // Counted before the base call, which in turn runs OnUpdate. The framework calls this when a
    // document is shown in the view for the first time, so the count follows each New and Open.
    void OnInitialUpdate() override
    {
        ++m_initialUpdates;
        CView::OnInitialUpdate();
    }
    void OnUpdate(CView*, LPARAM, CObject*) override
    {
        ++m_updates;
        Invalidate();
    }
    afx_msg void OnFirst() { g_handled.push_back("view"); }
    afx_msg void OnViewOnly() { g_handled.push_back("view"); }
    afx_msg void OnDisabled() { g_handled.push_back("disabled"); }
    // Runs when the menu opens and when the state is asked for through OnCmdMsg. The routing test
    // also expects it to keep a directly sent WM_COMMAND away from OnDisabled.
    afx_msg void OnUpdateDisabled(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
    ON_COMMAND(ID_CMD_FIRST, OnFirst)
    ON_COMMAND(ID_CMD_VIEWONLY, OnViewOnly)
    ON_COMMAND(ID_CMD_DISABLED, OnDisabled)
    ON_UPDATE_COMMAND_UI(ID_CMD_DISABLED, OnUpdateDisabled)
END_MESSAGE_MAP()

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM};

class CTestFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CTestFrame)
public:
    CToolBar m_wndToolBar;
    CStatusBar m_wndStatusBar;
    std::vector<UINT> m_range;
    // The base call comes first because the bars are child windows of the frame. Returning -1
    // makes the creation of the frame window fail, so a missing toolbar resource or indicator text
    // stops the start of the program.
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        if (CFrameWnd::OnCreate(lpcs) == -1)
            return -1;
        if (!m_wndToolBar.Create(this) || !m_wndToolBar.LoadToolBar(IDR_DOCFRAME))
            return -1;
        // The 3 is the number of entries in kIndicators and has to change with the array.
        if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 3))
            return -1;
        return 0;
    }
    afx_msg void OnFirst() { g_handled.push_back("frame"); }
    afx_msg void OnDocOnly() { g_handled.push_back("frame"); }
    afx_msg void OnAppOnly() { g_handled.push_back("frame"); }
    // One handler serves the ids from ID_CMD_RANGE0 to ID_CMD_RANGE3, both ends included, and
    // learns from nID which one was sent.
    afx_msg void OnRange(UINT nID) { m_range.push_back(nID); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(ID_CMD_FIRST, OnFirst)
    ON_COMMAND(ID_CMD_DOCONLY, OnDocOnly)
    ON_COMMAND_RANGE(ID_CMD_RANGE0, ID_CMD_RANGE3, OnRange)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
    // The name shows up in the frame title, as in "Untitled - Test Program", and as the caption of
    // message boxes; tests compare both.
    CTestApp() : CWinApp("Test Program") {}
    BOOL InitInstance() override
    {
        // Sets the length of the recent-file list; the recent-file test counts on exactly four
        // entries.
        LoadStdProfileSettings(4);
        // The template has to be registered before ProcessShellCommand, which needs it to create
        // the document, frame and view. The application owns it from here on. The frame loads its
        // toolbar from the same resource id, IDR_DOCFRAME.
        AddDocTemplate(new CSingleDocTemplate(IDR_DOCFRAME, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame),
                                              RUNTIME_CLASS(CTestView)));
        CCommandLineInfo info;
        ParseCommandLine(info);
        // Without arguments this makes a new document, with a file name it opens that file. Either
        // way it creates the main window, so m_pMainWnd may be used only after it succeeds.
        if (!ProcessShellCommand(info))
            return FALSE;
        m_pMainWnd->ShowWindow(SW_SHOW);
        m_pMainWnd->UpdateWindow();
        return TRUE;
    }
    afx_msg void OnFirst() { g_handled.push_back("app"); }
    afx_msg void OnAppOnly() { g_handled.push_back("app"); }
    DECLARE_MESSAGE_MAP()
};
// The base class has the handlers for New and Open but leaves mapping them to the program; without
// these two entries the commands would find no handler.
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_CMD_FIRST, OnFirst)
    ON_COMMAND(ID_CMD_APPONLY, OnAppOnly)
    ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

struct GuiApp : ::testing::Test {
    // Stays empty when SetUp skips the test, which is how TearDown knows that there is nothing to
    // remove.
    fs::path dir;
    void SetUp() override
    {
        // A skip leaves SetUp at once and the test body does not run, but TearDown still does.
        if (!VxHaveDisplay()) {
            GTEST_SKIP() << "no display (run under xvfb-run)";
        }
        // Tests count the recorded message boxes and file dialogs from zero, so what an earlier
        // test left must go first.
        VxResetTestHooks();
        g_handled.clear();
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("vxgui-app-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }
    // Starts the program as its main() would, up to the loop.
    static bool Start(CTestApp& app, std::vector<std::string> args = {})
    {
        // The first entry stands for the program's name, as in a real argv, so the arguments
        // proper begin at index 1.
        std::vector<std::string> all{"testprog"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of the vector, so they are taken only after the last
        // insertion; growing the vector later could move the strings. It lives until InitInstance
        // has parsed the command line.
        for (std::string& a : all)
            argv.push_back(a.data());
        // As in main(), argv ends with a null pointer that argc does not count: with one file
        // argument argc is 2 and argv has three entries.
        argv.push_back(nullptr);
        app.VxSetArguments(static_cast<int>(all.size()), argv.data());
        // InitInstance runs only if InitApplication succeeded.
        return app.InitApplication() && app.InitInstance();
    }
    // DestroyWindow sends no WM_CLOSE, so a modified document raises no question here. The window
    // check covers a program whose main window is already gone. ExitInstance comes last and writes
    // the recent-file list, which the next run reads.
    static void Stop(CTestApp& app)
    {
        if (app.m_pMainWnd && ::IsWindow(app.m_pMainWnd->m_hWnd))
            app.m_pMainWnd->DestroyWindow();
        app.ExitInstance();
    }
    // Asks the frame for its document at each call, so it also shows whether the object has been
    // replaced. The main window must exist.
    static CTestDoc* Doc(CTestApp& app)
    {
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        return static_cast<CTestDoc*>(frame->GetActiveDocument());
    }
    std::string File(const char* name) const { return (dir / name).string(); }
    // What the frame does as the user opens a menu of its bar: the update rules run.
    static void DropDown(CFrameWnd* frame, CMenu* popup, int index)
    {
        // The low word of the last parameter is the position of the popup in the menu bar; the
        // FALSE in the high word says that it is not the system menu.
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), MAKELPARAM(index, FALSE));
    }
};

TEST_F(GuiApp, CommandsRouteThroughViewDocumentFrameAndApplication)
{
    CTestApp app;
    ASSERT_TRUE(Start(app));
    auto* frame = static_cast<CTestFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame->GetActiveView(), nullptr);
    // ID_CMD_FIRST has handlers in all four classes, so "view" shows that the view is asked first.
    // ID_CMD_DOCONLY is mapped in the document and the frame, so "doc" shows that the document
    // comes before the frame.
    struct Case {
        UINT id;
        const char* who;
    } cases[] = {{ID_CMD_FIRST, "view"}, {ID_CMD_VIEWONLY, "view"}, {ID_CMD_DOCONLY, "doc"}, {ID_CMD_APPONLY, "app"}};
    for (const Case& c : cases) {
        g_handled.clear();
        // With the high word zero and no control handle the message looks like a menu choice.
        // SendMessage returns after the handler has run, so the result can be checked at once.
        frame->SendMessage(WM_COMMAND, c.id);
        EXPECT_EQ(g_handled, (std::vector<std::string>{c.who})) << c.id;
    }
    // A command whose update rule disables it does not run.
    g_handled.clear();
    frame->SendMessage(WM_COMMAND, ID_CMD_DISABLED);
    EXPECT_TRUE(g_handled.empty());
    CTestCmdUI state;
    state.m_nID = ID_CMD_DISABLED;
    // Asks for the state alone: the same route is searched for an update rule, which gets the
    // state object as its extra argument and writes m_bEnabled.
    frame->OnCmdMsg(ID_CMD_DISABLED, CN_UPDATE_COMMAND_UI, &state, nullptr);
    EXPECT_FALSE(state.m_bEnabled);

    // One id from inside the range and the last one, to show that the upper end belongs to it.
    frame->SendMessage(WM_COMMAND, ID_CMD_RANGE0 + 2);
    frame->SendMessage(WM_COMMAND, ID_CMD_RANGE3);
    EXPECT_EQ(frame->m_range, (std::vector<UINT>{ID_CMD_RANGE0 + 2, ID_CMD_RANGE3}));

    // The toolbar has the resource's buttons; the idle update greys the menu item that has no
    // handler anywhere.
    EXPECT_EQ(frame->m_wndToolBar.GetItemID(0), static_cast<UINT>(ID_FILE_NEW));
    // Separators take an index too, which is why the button after this one is found at index 3.
    EXPECT_EQ(frame->m_wndToolBar.GetItemID(2), static_cast<UINT>(ID_SEPARATOR));
    EXPECT_EQ(frame->m_wndToolBar.CommandToIndex(ID_CMD_FIRST), 3);
    CMenu* tools = frame->GetMenu()->GetSubMenu(1);
    ASSERT_NE(tools, nullptr);
    // The grey state is set only while the popup is being opened, so reading it before this
    // message would show the state from the resource.
    DropDown(frame, tools, 1);
    EXPECT_EQ(tools->GetMenuState(ID_CMD_DISABLED, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(tools->GetMenuState(ID_CMD_FIRST, MF_BYCOMMAND) & MF_GRAYED, 0u);
    VxPumpMessages();
    VxRunIdle();
    // Pane 0 is the ID_SEPARATOR entry of kIndicators, the stretching pane for messages.
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), "Ready");
    VxSaveScreenshot(frame, "app-frame");
    Stop(app);
}

TEST_F(GuiApp, DocumentLifeCycleWithTheSaveModifiedQuestion)
{
    CTestApp app;
    ASSERT_TRUE(Start(app));
    auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
    CTestDoc* doc = Doc(app);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_newCalls, 1);
    EXPECT_EQ(doc->GetTitle(), "Untitled");
    CString title;
    frame->GetWindowText(title);
    EXPECT_EQ(title, "Untitled - Test Program");
    auto* view = static_cast<CTestView*>(frame->GetActiveView());
    EXPECT_EQ(view->m_initialUpdates, 1);

    // Save As through the file dialog.
    doc->m_text = "first contents";
    doc->SetModifiedFlag();
    EXPECT_TRUE(doc->IsModified());
    // The answer has to be in place before the command is sent, because the dialog runs inside
    // SendMessage. The first argument is false for a save dialog and true for an open dialog.
    VxAnswerFileDialog(false, File("one.tst"));
    // The document has no path yet, so a plain Save has to ask for a name.
    frame->SendMessage(WM_COMMAND, ID_FILE_SAVE);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), File("one.tst").c_str());
    EXPECT_EQ(doc->GetTitle(), "one.tst");
    ASSERT_EQ(VxFileDialogs().size(), 1u);
    EXPECT_FALSE(VxFileDialogs()[0].open);
    EXPECT_EQ(VxFileDialogs()[0].defExt, "tst");
    EXPECT_NE(VxFileDialogs()[0].filter.find("Test Files (*.tst)|*.tst|"), std::string::npos);
    EXPECT_TRUE(fs::exists(File("one.tst")));

    // New on a modified document asks; Cancel keeps it, No drops the changes.
    doc->m_text = "changed";
    doc->SetModifiedFlag();
    VxAnswerMessageBox("Save changes to one.tst?", IDCANCEL);
    frame->SendMessage(WM_COMMAND, ID_FILE_NEW);
    EXPECT_EQ(doc->m_text, "changed");
    EXPECT_TRUE(doc->IsModified());
    VxAnswerMessageBoxId(AFX_IDP_ASK_TO_SAVE, IDNO);
    frame->SendMessage(WM_COMMAND, ID_FILE_NEW);
    // SDI keeps one document object and reuses it.
    EXPECT_EQ(Doc(app), doc);
    // One call came from the start and one from the New answered with No; the cancelled New did
    // not get as far as OnNewDocument.
    EXPECT_EQ(doc->m_newCalls, 2);
    EXPECT_EQ(doc->m_text, "fresh");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetTitle(), "Untitled");

    // Open reads the saved contents; Yes saves the modified document first.
    doc->SetModifiedFlag();
    // One Open command uses three answers: Yes to the question, a name for the document that has
    // never been saved, and the file to open.
    VxAnswerMessageBox("Save changes to Untitled?", IDYES);
    VxAnswerFileDialog(false, File("two.tst"));
    VxAnswerFileDialog(true, File("one.tst"));
    frame->SendMessage(WM_COMMAND, ID_FILE_OPEN);
    EXPECT_TRUE(fs::exists(File("two.tst")));
    EXPECT_EQ(doc->m_text, "first contents");
    EXPECT_EQ(doc->GetPathName(), File("one.tst").c_str());
    EXPECT_GE(view->m_initialUpdates, 2);
    frame->GetWindowText(title);
    EXPECT_EQ(title, "one.tst - Test Program");

    // A file that cannot be opened leaves the open document in place; one that breaks off while
    // it loads leaves an empty new document.
    VxAnswerAnyMessageBox(IDOK, 2);
    EXPECT_EQ(app.OpenDocumentFile(File("missing.tst").c_str()), nullptr);
    EXPECT_EQ(Doc(app)->GetPathName(), File("one.tst").c_str());
    EXPECT_EQ(Doc(app)->m_text, "first contents");
    {
        // The inner block closes the stream, so the byte is on disk before the file is opened.
        std::ofstream bad(File("bad.tst"), std::ios::binary);
        bad << "x";
    }
    // The single byte is too little for a stored string, so loading fails when the old contents
    // are already gone. The text "fresh" below shows that OnNewDocument ran afterwards.
    EXPECT_EQ(app.OpenDocumentFile(File("bad.tst").c_str()), nullptr);
    EXPECT_EQ(VxMessageBoxes().back().helpId, static_cast<UINT>(AFX_IDP_FAILED_INVALID_FORMAT));
    EXPECT_EQ(Doc(app)->GetTitle(), "Untitled");
    EXPECT_EQ(Doc(app)->m_text, "fresh");
    EXPECT_FALSE(Doc(app)->IsModified());
    Stop(app);
}

TEST_F(GuiApp, SavingReplacesTheFileOnlyWhenTheWholeDocumentIsWritten)
{
    CTestApp app;
    ASSERT_TRUE(Start(app));
    CTestDoc* doc = Doc(app);
    doc->m_text = "kept";
    ASSERT_TRUE(doc->OnSaveDocument(File("keep.tst").c_str()));
    auto before = fs::file_size(File("keep.tst"));
    // Writing fails half-way: the old file stays whole and nothing else is left in the folder.
    doc->m_text = "a replacement that is longer";
    // The new text is longer than the old one, so a partly overwritten file would also show in its
    // size.
    doc->m_failWrite = true;
    VxAnswerAnyMessageBox(IDOK);
    EXPECT_FALSE(doc->OnSaveDocument(File("keep.tst").c_str()));
    EXPECT_EQ(fs::file_size(File("keep.tst")), before);
    ASSERT_EQ(VxMessageBoxes().size(), 1u);
    EXPECT_EQ(VxMessageBoxes()[0].text, "Destination disk drive is full.");
    // Only keep.tst may be there; a temporary file left by the failed save would make the count 2.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    doc->m_failWrite = false;
    // Reading the file back shows that its contents survived, which an equal size alone would not
    // prove.
    ASSERT_TRUE(doc->OnOpenDocument(File("keep.tst").c_str()));
    EXPECT_EQ(doc->m_text, "kept");
    Stop(app);
}

TEST_F(GuiApp, RecentFilesKeepTheNewestFourAcrossRuns)
{
    std::vector<std::string> names;
    {
        CTestApp app;
        ASSERT_TRUE(Start(app));
        CTestDoc* doc = Doc(app);
        // Five saves go into a list of four, so a.tst drops out and the list reads e, d, c, b.
        // Opening c.tst then gives c, e, d, b.
        for (const char* n : {"a.tst", "b.tst", "c.tst", "d.tst", "e.tst"}) {
            doc->m_text = n;
            ASSERT_TRUE(doc->DoSave(File(n).c_str()));
        }
        // Opening one that is in the list moves it to the top.
        ASSERT_NE(app.OpenDocumentFile(File("c.tst").c_str()), nullptr);
        ASSERT_NE(app.m_pRecentFileList, nullptr);
        CRecentFileList& mru = *app.m_pRecentFileList;
        ASSERT_EQ(mru.GetSize(), 4);
        for (int i = 0; i < 4; ++i)
            names.push_back(static_cast<LPCSTR>(mru[i]));
        EXPECT_EQ(names, (std::vector<std::string>{File("c.tst"), File("e.tst"), File("d.tst"), File("b.tst")}));

        // The File menu shows them in place of the placeholder, numbered.
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        CMenu* file = frame->GetMenu()->GetSubMenu(0);
        // The placeholder is replaced by the file names when the popup opens, so the texts can be
        // read only after this.
        DropDown(frame, file, 0);
        CString text;
        file->GetMenuString(ID_FILE_MRU_FILE1, text, MF_BYCOMMAND);
        EXPECT_EQ(text.Left(3), "&1 ");
        EXPECT_NE(text.Find("c.tst"), -1);
        EXPECT_EQ(file->GetMenuState(ID_FILE_MRU_FILE1 + 3, MF_BYCOMMAND) & MF_GRAYED, 0u);

        // Choosing an entry opens it.
        frame->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 2);
        // The chosen entry was at index 2 of c, e, d, b, which is d.tst. Opening it moves it to
        // the top, so the list becomes d, c, e, b.
        EXPECT_EQ(Doc(app)->GetPathName(), File("d.tst").c_str());
        EXPECT_EQ(Doc(app)->m_text, "d.tst");
        // Read again because the choice changed the order; this is the order that the second run
        // must find.
        names.clear();
        for (int i = 0; i < 4; ++i)
            names.push_back(static_cast<LPCSTR>(mru[i]));
        Stop(app);
    }
    CTestApp again;
    ASSERT_TRUE(Start(again));
    ASSERT_NE(again.m_pRecentFileList, nullptr);
    ASSERT_EQ(again.m_pRecentFileList->GetSize(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::string((*again.m_pRecentFileList)[i]), names[static_cast<size_t>(i)]);
    Stop(again);
}

TEST_F(GuiApp, CommandLineOpensTheNamedFile)
{
    {
        // The first run only produces the file; its block ends before the second application
        // object is made.
        CTestApp app;
        ASSERT_TRUE(Start(app));
        Doc(app)->m_text = "from the command line";
        ASSERT_TRUE(Doc(app)->DoSave(File("cmd.tst").c_str()));
        Stop(app);
    }
    CTestApp app;
    ASSERT_TRUE(Start(app, {File("cmd.tst")}));
    EXPECT_EQ(Doc(app)->m_text, "from the command line");
    EXPECT_EQ(Doc(app)->GetPathName(), File("cmd.tst").c_str());
    Stop(app);
}

// Ends the test program when a loop that should have ended is still running after a while.
class LoopWatch {
public:
    // The text is kept as a pointer only, so it must outlive this object.
    explicit LoopWatch(const char* what)
        : m_thread([this, what] {
              std::unique_lock<std::mutex> lock(m_mutex);
              // Returns as soon as m_over is true, even if it was set before the wait began, and
              // returns false only if it is still unset after 20 seconds. The condition also
              // covers wake-ups without a reason.
              if (!m_done.wait_for(lock, std::chrono::seconds(20), [this] { return m_over; })) {
                  std::fprintf(stderr, "%s: the loop still runs\n", what);
                  // The main thread is stuck in the loop and cannot unwind, so the process ends at
                  // once without running destructors.
                  std::_Exit(1);
              }
          })
    {
    }
    // The lock is released before join, because the waiting thread needs the mutex to leave its
    // wait. Joining here keeps the thread from using members that are gone.
    ~LoopWatch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    // Declared last so that the mutex, the condition and the flag are initialised before the
    // thread that uses them starts.
    std::thread m_thread;
};

// The main window's end is the program's end, with exit code 0: closed by its close box (the
// frame gets WM_CLOSE) or by File > Exit.
TEST_F(GuiApp, DestroyingTheMainWindowEndsTheLoopWithZero)
{
    struct Case {
        const char* how;
        UINT msg;
        WPARAM wParam;
    } cases[] = {{"close box", WM_CLOSE, 0}, {"system menu", WM_SYSCOMMAND, SC_CLOSE}, {"Exit", WM_COMMAND, ID_APP_EXIT}};
    for (const Case& c : cases) {
        CTestApp app;
        ASSERT_TRUE(Start(app)) << c.how;
        // Posted and not sent: the message must still be in the queue when Run begins, otherwise
        // the window would be gone before the loop starts.
        ASSERT_TRUE(::PostMessage(app.m_pMainWnd->m_hWnd, c.msg, c.wParam, 0)) << c.how;
        int code = -1;
        {
            // The block ends the watch as soon as Run returns, so the checks after it are not
            // timed.
            LoopWatch watch(c.how);
            code = app.Run();
        }
        EXPECT_EQ(code, 0) << c.how;
        // The main window is already gone and detached here, which is why this test does not call
        // Stop.
        EXPECT_EQ(app.m_pMainWnd, nullptr) << c.how;
        EXPECT_EQ(app.GetOpenDocumentCount(), 0) << c.how;
    }
}

TEST_F(GuiApp, HelpAndMessageBoxesOfTheProgram)
{
    CTestApp app;
    ASSERT_TRUE(Start(app));
    app.WinHelp(0x20000 + 123);
    app.m_pMainWnd->WinHelp(77, HELP_CONTEXT);
    auto help = VxHelpRequests();
    ASSERT_EQ(help.size(), 2u);
    VxAnswerAnyMessageBox(IDOK);
    AfxMessageBox("With the program's name");
    EXPECT_EQ(VxMessageBoxes().back().caption, "Test Program");
    // No type was passed, so the exclamation icon is the one AfxMessageBox adds by itself.
    EXPECT_TRUE(VxMessageBoxes().back().type & MB_ICONEXCLAMATION);
    Stop(app);
}

} // namespace

namespace {

// The profile without windows: an INI file of the program's own, or the registry after
// SetRegistryKey; both survive to the next run.
TEST(GuiProfile, IniFileAndRegistryKeepTheSettings)
{
    for (bool registry : {false, true}) {
        SCOPED_TRACE(registry ? "registry" : "ini file");
        {
            CWinApp app("Profile Test");
            char arg0[] = "proftest";
            char* argv[] = {arg0, nullptr};
            app.VxSetArguments(1, argv);
            // Must come before the first access to the profile, because it decides where the
            // settings are kept. The second run has to make the same call to find them.
            if (registry)
                app.SetRegistryKey("Test Maker");
            // The default comes back only when no such entry is stored, so each pass needs a store
            // without Speed. In the registry pass this also shows that the value from the INI file
            // is not seen.
            EXPECT_EQ(app.GetProfileInt("Options", "Speed", 4), 4u);
            EXPECT_TRUE(app.WriteProfileInt("Options", "Speed", 8));
            EXPECT_TRUE(app.WriteProfileString("Options", "Folder", "/home/user/My Discs"));
            EXPECT_TRUE(app.WriteProfileString("Gone", "Entry", "x"));
            // A null entry name removes the whole section; a null value, as for Unused below,
            // removes just that entry.
            EXPECT_TRUE(app.WriteProfileString("Gone", nullptr, nullptr));
            EXPECT_TRUE(app.WriteProfileString("Options", "Unused", "y"));
            EXPECT_TRUE(app.WriteProfileString("Options", "Unused", nullptr));
        }
        CWinApp again("Profile Test");
        char arg0[] = "proftest";
        char* argv[] = {arg0, nullptr};
        again.VxSetArguments(1, argv);
        if (registry)
            again.SetRegistryKey("Test Maker");
        // The default 4 differs from the stored 8, so a lost entry cannot pass for a kept one. The
        // default "none" does the same for the removed entries.
        EXPECT_EQ(again.GetProfileInt("Options", "Speed", 4), 8u);
        EXPECT_EQ(again.GetProfileString("Options", "Folder"), "/home/user/My Discs");
        EXPECT_EQ(again.GetProfileString("Options", "Unused", "none"), "none");
        EXPECT_EQ(again.GetProfileString("Gone", "Entry", "none"), "none");
    }
}

} // namespace
