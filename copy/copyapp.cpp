/*
 * Starts the copy program and carries the drive choices between the stored settings, the source
 * reader and the writer set. OpenMainWindow needs the settings already loaded: it selects the
 * source drive and the writers from them, and only then creates the window. SaveSourceDrive and
 * SaveWriters take the current choices the other way. The remaining handlers serve the log viewer,
 * the About box and help.
 */
#include "copy/copyapp.h"

#include "copy/copydoc.h"
#include "copy/copyframe.h"
#include "copy/copyprogressdlg.h"
#include "copy/copyview.h"
#include "copy/resource.h"
#include "copy/smalldlgs.h"
#include "drives/reader/lorimet.h"
#include "platform/win32/system.h"

#include <memory>

BEGIN_MESSAGE_MAP(CFerrowApp, CProgramStartApp)
    ON_COMMAND(ID_VIEW_LOG_FILE, OnViewLogFile)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

CFerrowApp* FerrowApp() { return static_cast<CFerrowApp*>(AfxGetApp()); }

CFerrowApp::CFerrowApp() : CProgramStartApp(IDR_MAINFRAME, 0), m_recorder(nullptr)
{
    // Reader and recorder get callbacks here, so neither needs to know the program's dialogs. The
    // dialogs are built when a callback runs, since no window exists yet during construction.
    m_reader.SetScanDialogFactory([] { return std::unique_ptr<CScanProgress>(new CScanCDDlg); });
    m_recorder.SetNoWriterPrompt([] {
        CNoRecorderDlg dlg(AfxGetMainWnd());
        return dlg.DoModal() == IDOK ? IDRETRY : IDCANCEL;
    });
}

CFerrowApp::~CFerrowApp() = default;

BOOL CFerrowApp::BeforeSettings()
{
    Enable3dControls();
    CNoticeDlg notice;
    // Any answer but OK ends the start-up here.
    if (notice.DoModal() != IDOK)
        return FALSE;
    LoadStdProfileSettings(4);
    return TRUE;
}

int CFerrowApp::LoadSettings() { return m_settings.LoadSettings(); }

BOOL CFerrowApp::OpenMainWindow()
{
    // The reader library runs the Scanning CD dialog's messages between tracks.
    QLX_SetMessagePump([](void*) { AfxPumpMessages(); });
    m_reader.SelectSource(static_cast<BYTE>(m_settings.m_nSourceAdapter), static_cast<BYTE>(m_settings.m_nSourceTarget),
                          static_cast<BYTE>(m_settings.m_nSourceLun));
    WRITER_SETTING configured[FERROW_WRITER_ENTRIES];
    for (int i = 0; i < FERROW_WRITER_ENTRIES; ++i) {
        const FERROW_WRITER_ENTRY& e = m_settings.m_writers[i];
        // Drive numbers are stored as wider integers and narrowed to the byte fields the recorder
        // takes.
        configured[i] = WRITER_SETTING{e.bInUse, static_cast<BYTE>(e.nAdapter), static_cast<BYTE>(e.nTarget),
                                       static_cast<BYTE>(e.nLun)};
    }
    // The configured entries must be in place before the writers are selected.
    m_recorder.SetConfiguredWriters(configured, FERROW_WRITER_ENTRIES);
    m_recorder.SelectWriters();

    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CFerrowDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CFerrowView)));
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // With an empty command line this opens a new document, which creates the frame and the view,
    // so the template must be registered first and the drives are already selected.
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;
    return m_pMainWnd != nullptr;
}

int CFerrowApp::SaveSourceDrive()
{
    const SOURCE_INFO& s = m_reader.Source();
    return m_settings.SaveSourceDrive(m_reader.IsReady(), s.bAdapter, s.bTarget, s.bLun);
}

int CFerrowApp::SaveWriters()
{
    const int count = m_recorder.GetCount();
    // Writers beyond the table's size are not copied, and table entries past the count keep their
    // old contents.
    for (int i = 0; i < count && i < FERROW_WRITER_ENTRIES; ++i) {
        const WRITER_INFO& w = m_recorder.Writer(i);
        m_settings.m_writers[i] = FERROW_WRITER_ENTRY{1, w.bAdapter, w.bTarget, w.bLun, w.nSpeed};
    }
    return m_settings.SaveWriters(count);
}

int CFerrowApp::IsSourceAlsoWriter()
{
    const SOURCE_INFO& s = m_reader.Source();
    for (int i = 0; i < m_recorder.GetCount(); ++i) {
        const WRITER_INFO& w = m_recorder.Writer(i);
        // A drive is the same only when adapter, target and LUN all agree.
        if (w.bAdapter == s.bAdapter && w.bTarget == s.bTarget && w.bLun == s.bLun)
            return 1;
    }
    return 0;
}

void CFerrowApp::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    // The help file has twelve topics; anything else shows the contents topic.
    if (nCmd == HELP_CONTEXT && (dwData == 0 || dwData > 12))
        dwData = 4;
    CProgramStartApp::WinHelp(dwData, nCmd);
}

void CFerrowApp::OnViewLogFile()
{
    if (m_settings.m_strLogFileName.IsEmpty()) {
        AfxMessageBox(IDS_NO_LOG_FILE);
        return;
    }
    // The system's text viewer stands where Notepad (string 270) stood.
    UINT rc = VxOpenInViewer(static_cast<LPCTSTR>(m_settings.m_strLogFileName));
    // A result below 32 is an error code, which is put into the message text.
    if (rc < 32) {
        CString text, number;
        number.Format("%u", rc);
        AfxFormatString1(text, IDS_NOTEPAD_FAILED, number);
        AfxMessageBox(text, MB_ICONEXCLAMATION, IDS_NOTEPAD_FAILED);
    }
}

void CFerrowApp::OnAppAbout()
{
    CCopyAboutDlg dlg(m_pMainWnd);
    dlg.m_strVersion.LoadString(IDS_VERSION_LINE);
    dlg.m_strMaker.LoadString(IDS_MAKER_LINE);
    dlg.DoModal();
}
