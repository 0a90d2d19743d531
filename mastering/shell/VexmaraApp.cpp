/*
 * Starts the program, runs its application-wide commands and shows the About boxes. Start-up
 * registers the document template, lets the command line open a project or begin a new layout, and
 * only then reads the settings, loads cursors and fonts and looks for devices. File New and a
 * loaded project both end in the main view: the old panes are destroyed first, then one is built
 * for the CD kind. Two hooks, set in the constructor and cleared in the destructor, give other
 * modules a way to the pane switch and the Close Session dialog.
 */
#include "mastering/shell/VexmaraApp.h"

#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/model/VEXMARADoc.h"
#include "mastering/recording/CloseSessionDlg.h"
#include "mastering/recording/ReaderTools.h"
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/MainFrm.h"
#include "mastering/shell/NewCDDlg.h"
#include "mastering/shell/SettingsDialogs.h"
#include "mastering/shell/VexmaraView.h"
#include "mastering/shell/programstart.h"
#include "mastering/shell/resource.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/version.h"

// Indexed in the order of the table in LoadAppCursors. An entry is null before loading, after
// freeing and when its cursor could not be loaded.
HCURSOR g_hAppCursors[kAppCursorCount] = {};

namespace {

// The main window's own help request: the frame's resource as a help context.
constexpr DWORD kMainWindowHelp = HID_BASE_RESOURCE + IDR_MAINFRAME;
// Used for page 0 in HelpContextForPage and for the high context numbers that WinHelp does not map
// to a page.
constexpr DWORD kHelpNoLayout = 8510;

// Close Session from a disc information page.
INT_PTR RunCloseSessionDialog(CWnd* pParent)
{
    CCloseSessionDlg dlg(pParent);
    return dlg.DoModal();
}

// A plain function, because the hook holds a function pointer and not an object. It looks the
// application up on each call and does nothing without one.
void ShowPaneOfLoadedLayout(BYTE nType)
{
    if (CVEXMARAApp* app = GetVexmaraApp())
        app->ShowLayoutPaneForType(nType);
}

// AfxFormatString1 inserts text, so numeric codes pass through here first.
CString Decimal(UINT n)
{
    CString s;
    s.Format("%u", n);
    return s;
}

} // namespace

void LoadAppCursors()
{
    // The order fixes the index of each cursor, so entry 1 is IDC_DRAG_MOVE_ONE. The array has a
    // fixed length: an id left out would become 0 without a compile error.
    static const UINT ids[kAppCursorCount] = {AFX_IDC_NODROPCRSR, IDC_DRAG_MOVE_ONE, IDC_DRAG_COPY_ONE,
                                              IDC_DRAG_MOVE_MANY, IDC_DRAG_COPY_MANY, IDC_DRAG_TRACK,
                                              IDC_DRAG_TRACK_COPY};
    CWinApp* app = AfxGetApp();
    for (int i = 0; i < kAppCursorCount; ++i)
        g_hAppCursors[i] = app ? app->LoadCursor(ids[i]) : nullptr;
}

void FreeAppCursors()
{
    for (HCURSOR& h : g_hAppCursors) {
        if (h)
            DestroyCursor(h);
        // Cleared so that a second call finds nothing to destroy and no user of the array meets a
        // dead handle.
        h = nullptr;
    }
}

CVEXMARAApp* GetVexmaraApp()
{
    // The cast gives null both when there is no application object and when it is of another
    // class.
    return dynamic_cast<CVEXMARAApp*>(AfxGetApp());
}

CVEXMARAView* GetMainView()
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    return frame ? frame->GetMainView() : nullptr;
}

BEGIN_MESSAGE_MAP(CVEXMARAApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, OnFileNew)
    ON_COMMAND(ID_LAUNCH_EXPLORER, OnLaunchExplorer)
    ON_COMMAND(ID_RECORDER_SETUP, OnRecorderSetup)
    ON_COMMAND(ID_OPTIONS_SETTINGS, OnSettings)
    ON_COMMAND(ID_OPTIONS_CONFIRMATION, OnConfirmation)
    ON_COMMAND(ID_READER_SELECT, OnReaderSetup)
    ON_COMMAND(ID_VIEW_LOG_FILE, OnViewLogFile)
    ON_COMMAND(ID_SYSTEM_TESTS, OnSystemTests)
    ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

CVEXMARAApp::CVEXMARAApp() : m_Recorder(), m_Reader()
{
    // Installed here and not in InitInstance, because ProcessShellCommand may already load a
    // project that needs the pane hook.
    SetShowLayoutPaneHandler(ShowPaneOfLoadedLayout);
    g_pfnCloseSessionDialog = RunCloseSessionDialog;
}

CVEXMARAApp::~CVEXMARAApp()
{
    SetShowLayoutPaneHandler(nullptr);
    // Cleared only while it still points to this dialog, so a function that replaced it stays in
    // place.
    if (g_pfnCloseSessionDialog == RunCloseSessionDialog)
        g_pfnCloseSessionDialog = nullptr;
}

BOOL CVEXMARAApp::InitInstance()
{
    // A 32-bit Windows with threads: Windows NT, or Windows 95 (version 4) and later.
    const DWORD version = GetVersion();
    // The top bit is clear on Windows NT, and the low byte is the major version. Windows 95 has
    // the bit set with 4 and passes; a 3.x system with the bit set is refused.
    if ((version & 0x80000000u) && (version & 0xFF) < 4) {
        AfxMessageBox(IDS_WRONG_PLATFORM, MB_OK);
        return FALSE;
    }
    // The platform's compound files and items need no start of their own; the step that
    // initialises them cannot fail here (message 100 stays for a platform where it can).

    Enable3dControls();
    LoadStdProfileSettings(4);

    auto* pTemplate = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CVEXMARAShellDoc),
                                             RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CVEXMARAView));
    pTemplate->SetContainerInfo(IDR_CNTR_INPLACE);
    // The template must be registered before ProcessShellCommand, which creates the document,
    // frame and view from it.
    AddDocTemplate(pTemplate);

    // With no file this is File New, so Create New CD comes before the settings are read.
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;

    // The main window and document can already exist at this point. Returning FALSE still ends
    // start-up, before the cursors, fonts and devices are touched.
    if (!LoadSettings()) {
        ReportNotInstalled();
        return FALSE;
    }
    LoadAppCursors();
    CreateFonts();

    // Nothing is said when no recorder or reader is there; the commands that need one ask.
    m_Recorder.SelectDefault();
    // The result is stored as exactly 1 or 0 in an inherited member.
    m_bReaderSelected = m_Reader.SelectDefault() ? 1 : 0;
    return TRUE;
}

int CVEXMARAApp::ExitInstance()
{
    // Also correct when start-up ended before LoadAppCursors, since null entries are skipped.
    FreeAppCursors();
    return CWinApp::ExitInstance();
}

DWORD CVEXMARAApp::HelpContextForPage(int nActivePage)
{
    // The index is the page number: page 2 gives context 3 and page 4 gives context 2. Outside 0
    // to 5 the result is 0, which WinHelp takes as no mapping.
    static const DWORD contexts[] = {kHelpNoLayout, 1, 3, 4, 2, 5};
    if (nActivePage >= 0 && nActivePage <= 5)
        return contexts[nActivePage];
    return 0;
}

void CVEXMARAApp::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    // Only the frame's own context request is replaced by that of the page in front. Without a
    // document, or with an unmapped page, the request goes on unchanged.
    if (dwData == kMainWindowHelp && nCmd == HELP_CONTEXT) {
        auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
        auto* pDoc = frame ? dynamic_cast<CVEXMARADoc*>(frame->GetActiveDocument()) : nullptr;
        if (pDoc) {
            if (DWORD context = HelpContextForPage(pDoc->m_nActivePage))
                dwData = context;
        }
    } else if (dwData >= 0x10000) {
        // Numbers from 0x10000 up are the framework's ranges for commands, resources and window
        // parts, so they are all sent to one topic. Lower numbers pass through as they are.
        dwData = kHelpNoLayout;
    }
    CWinApp::WinHelp(dwData, nCmd);
}

void CVEXMARAApp::CreateFonts()
{
    // The old fonts are released first, so the method can be called again; a CFont must be empty
    // before it takes a new handle.
    m_NormalFont.DeleteObject();
    m_BoldFont.DeleteObject();
    m_NormalFont.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 3, 2, 1, 0x22, "MS Sans Serif");
    m_BoldFont.CreateFont(15, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 3, 2, 1, 0x22, "MS Sans Serif");
}

// Works in two stages: the framework empties the document, then the dialog picks the CD kind and
// the view builds its pane. A kind other than CDTYPE_NONE after the first stage shows that the
// document was not emptied.
void CVEXMARAApp::OnFileNew()
{
    CWinApp::OnFileNew();
    CNewCDDlg dlg(nullptr);
    CVEXMARAView* pView = GetMainView();
    if (!pView)
        return;
    // The save question was cancelled: the old layout stays.
    auto* pDoc = dynamic_cast<CVEXMARADoc*>(pView->GetDocument());
    if (pDoc && pDoc->m_nCDType != CDTYPE_NONE)
        return;
    // Done before the dialog, so Cancel leaves the empty background and no pane of the discarded
    // layout.
    pView->DestroyAllPanes();
    if (dlg.DoModal() == IDOK)
        pView->CreatePaneForType(static_cast<BYTE>(dlg.m_nCDType), TRUE);
}

// Passes FALSE to the builder, so the contents just read are kept and no new image is started. An
// unknown kind and a missing view both lead to the message.
void CVEXMARAApp::ShowLayoutPaneForType(BYTE nType)
{
    CVEXMARAView* pView = GetMainView();
    if (pView)
        pView->DestroyAllPanes();
    if (pView && pView->CreatePaneForType(nType, FALSE))
        return;
    AfxMessageBox(IDS_INVALID_CD_IMAGE, MB_OK);
    // What the file held is no layout this program can show: nothing of it stays.
    if (pView) {
        if (CDocument* pDoc = pView->GetDocument()) {
            pDoc->DeleteContents();
            // Without this the program could ask to save contents it has just thrown away.
            pDoc->SetModifiedFlag(FALSE);
        }
    }
}

void CVEXMARAApp::OnAppAbout()
{
    CAboutDlg dlg;
    dlg.DoModal();
}

// Splits the desktop in two: at 1024 by 768 the program gets the upper 1024 by 384 and the file
// manager the same size from y = 384.
void CVEXMARAApp::OnLaunchExplorer()
{
    CRect desk;
    CWnd::GetDesktopWindow()->GetWindowRect(&desk);
    const int w = desk.Width();
    const int h = desk.Height() / 2;
    if (m_pMainWnd) {
        // A maximised or minimised window is restored first, so that the move applies to its
        // normal state.
        m_pMainWnd->ShowWindow(SW_RESTORE);
        m_pMainWnd->MoveWindow(0, 0, w, h);
    }
    const BOOL bExplorer = IsWindows95() || IsWindowsNT4OrLater();
    CString title;
    title.LoadString(bExplorer ? IDS_EXPLORING : IDS_FILE_MANAGER);
    LPCSTR pszClass = bExplorer ? "ExploreWClass" : "WFS_Frame";
    CWnd* pBrowser = CWnd::FindWindow(pszClass, nullptr);
    // A file manager that is already open is reused, whatever folder it shows; a new one is
    // started only when none is found.
    if (!pBrowser) {
        // The file manager beside the program shows the folder the program works in.
        const UINT code = VxOpenFileManager(VxFullPath("."));
        // Codes below 32 count as failures, and the number itself is put into the message.
        if (code < 32) {
            CString msg;
            AfxFormatString1(msg, IDS_EXPLORER_FAILED, Decimal(code));
            AfxMessageBox(msg, MB_OK | MB_ICONSTOP, IDS_EXPLORER_FAILED);
            return;
        }
        pBrowser = CWnd::FindWindow(pszClass, nullptr);
        // The new window may not exist yet. The command then ends quietly, with the program
        // already moved to the upper half.
        if (!pBrowser)
            return;
    }
    pBrowser->ShowWindow(SW_SHOWNORMAL);
    pBrowser->MoveWindow(0, h, w, h);
    // A null insert-after handle means the top of the window order; the flags keep the position
    // and size just set.
    pBrowser->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void CVEXMARAApp::OnViewLogFile()
{
    if (m_strLogFileName.IsEmpty()) {
        AfxMessageBox(IDS_NO_LOG_FILE, MB_OK);
        return;
    }
    // The viewer gets the log's path as its one argument; no shell reads the name.
    const UINT code = VxOpenInViewer(static_cast<LPCSTR>(m_strLogFileName));
    if (code < 32) {
        CString msg;
        AfxFormatString1(msg, IDS_NOTEPAD_FAILED, Decimal(code));
        AfxMessageBox(msg, MB_OK | MB_ICONSTOP, IDS_NOTEPAD_FAILED);
    }
}

void CVEXMARAApp::OnSettings()
{
    RunSettingsSheet(*this);
}

void CVEXMARAApp::OnConfirmation()
{
    RunConfirmationDialog(*this);
}

// The scope operator in the body is needed: without it the name would find this member again and
// recurse without end. ShowDiscInfoSheet below follows the same pattern.
void CVEXMARAApp::RunRecorderSetup()
{
    ::RunRecorderSetup();
}

void CVEXMARAApp::ShowDiscInfoSheet(CWnd* pParent)
{
    ::ShowDiscInfoSheet(pParent);
}

BOOL CVEXMARAApp::ConfirmPacketRecording(CWnd* pParent)
{
    CPacketReminderDlg dlg(pParent);
    // Closing the box by any way other than OK counts as a refusal.
    return dlg.DoModal() == IDOK;
}

void CVEXMARAApp::OnRecorderSetup()
{
    RunRecorderSetup();
}

void CVEXMARAApp::OnReaderSetup()
{
    RunReaderSetup();
}

void CVEXMARAApp::OnSystemTests()
{
    RunSystemTests();
}

// ---------------------------------------------------------------------------------------------
// About

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
    ON_BN_CLICKED(IDC_ABOUT_MORE, OnMore)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CFont* pDialogFont = ApplyDialogFont(this);
    // Static because a control does not own the font it is given: it must outlive the dialog, and
    // later About boxes use it again.
    static CFont s_warningFont;
    static bool s_triedWarningFont = false;
    // The one attempt is spent only once a dialog font exists to copy from. If creation then
    // fails, it is not repeated.
    if (!s_triedWarningFont && pDialogFont) {
        s_triedWarningFont = true;
        LOGFONT lf{};
        if (pDialogFont->GetLogFont(&lf)) {
            // A negative height asks for the character height without the internal leading. Fields
            // not set here, such as the character set, come from the dialog font.
            lf.lfHeight = -10;
            lf.lfWeight = FW_NORMAL;
            lf.lfOutPrecision = 3;
            lf.lfClipPrecision = 2;
            lf.lfQuality = 1;
            lf.lfPitchAndFamily = 0x22;
            std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
            s_warningFont.CreateFontIndirect(&lf);
        }
    }
    // Without a handle the warning keeps the font it already has.
    if (s_warningFont.GetSafeHandle())
        if (CWnd* pWarning = GetDlgItem(IDC_ABOUT_WARNING))
            pWarning->SetFont(&s_warningFont);

    CString text;
    text.LoadString(IDS_ABOUT_TITLE);
    SetDlgItemText(IDC_ABOUT_TITLE, text);
    text.LoadString(IDS_ABOUT_TEXT);
    SetDlgItemText(IDC_ABOUT_TEXT, text);

    MEMORYSTATUS ms{};
    ms.dwLength = sizeof ms;
    GlobalMemoryStatus(&ms);
    char buffer[32];
    // Bytes become kilobytes before the digits are grouped: 67108864 bytes are passed on as 65536.
    FormatThousands(static_cast<LONG>(ms.dwAvailPhys / 1024), buffer);
    SetDlgItemText(IDC_ABOUT_PHYSICAL, CString(buffer) + " KB Free");
    FormatThousands(static_cast<LONG>(ms.dwAvailVirtual / 1024), buffer);
    SetDlgItemText(IDC_ABOUT_VIRTUAL, CString(buffer) + " KB Free");
    CenterWindow();
    return TRUE;
}

void CAboutDlg::OnMore()
{
    CMoreProductsDlg dlg(this);
    dlg.DoModal();
}

CMoreProductsDlg::CMoreProductsDlg(CWnd* pParent) : CDialog(IDD_MORE_PRODUCTS, pParent) {}

BOOL CMoreProductsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}
