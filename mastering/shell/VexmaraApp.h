// The mastering program's application object: its start-up, the settings and the device objects
// it owns for the life of the process, the fonts and drag cursors of the views, the
// application-level commands and the help mapping by the layout page in front.
#pragma once

#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/Reader.h"
#include "mastering/recording/Recorder.h"
#include "platform/classlib/gui/gui.h"

class CVEXMARAView;

// The drag cursors: the class library's no-drop cursor, then the program's 103 to 108.
enum { kAppCursorCount = 7 };
extern HCURSOR g_hAppCursors[kAppCursorCount];
void LoadAppCursors();
void FreeAppCursors();

class CVEXMARAApp : public CWinApp, public CVEXMARASettings, public CRecordingHost {
public:
    CVEXMARAApp();
    ~CVEXMARAApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;

    // CRecordingHost
    CRecorder* GetRecorder() override { return &m_Recorder; }
    CReader* GetReader() override { return &m_Reader; }
    void RunRecorderSetup() override;
    void ShowDiscInfoSheet(CWnd* pParent) override;
    BOOL ConfirmPacketRecording(CWnd* pParent) override;

    // The pane of a loaded layout's kind (the document calls it once a project file is read).
    void ShowLayoutPaneForType(BYTE nType);
    void CreateFonts();
    // The help context of a main-window help request for the page in front.
    static DWORD HelpContextForPage(int nActivePage);

    // The main frame's creation context: the panes create their views with it.
    CCreateContext m_CreateContext;
    CRecorder m_Recorder;
    CReader m_Reader;
    CFont m_NormalFont;
    CFont m_BoldFont;

    afx_msg void OnAppAbout();
    afx_msg void OnFileNew();
    afx_msg void OnLaunchExplorer();
    afx_msg void OnRecorderSetup();
    afx_msg void OnSettings();
    afx_msg void OnConfirmation();
    afx_msg void OnReaderSetup();
    afx_msg void OnViewLogFile();
    afx_msg void OnSystemTests();

protected:
    DECLARE_MESSAGE_MAP()
};

// The running program's application object, or null (a test without one).
CVEXMARAApp* GetVexmaraApp();
// The main view of the main frame, or null.
CVEXMARAView* GetMainView();

// The About box (dialog 100) and its More Products box (dialog 165).
class CAboutDlg : public CDialog {
public:
    CAboutDlg();

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnMore();
    DECLARE_MESSAGE_MAP()
};

class CMoreProductsDlg : public CDialog {
public:
    explicit CMoreProductsDlg(CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
};
