// The application object: start-up, the message loop with idle time, the command line, the
// profile with the recent-file list, help, and the standard File and App commands.
#pragma once

#include "platform/classlib/gui/dialog.h"
#include "platform/classlib/gui/doc.h"
#include "platform/classlib/gui/frame.h"

#include <memory>
#include <vector>

class CCommandLineInfo : public CObject {
public:
    CCommandLineInfo();
    ~CCommandLineInfo() override = default;

    // Called for every argument; bFlag when it began with '-' or '/' (the mark is removed).
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 } m_nShellCommand;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;
};

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // Start-up and the loop
    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL IsIdleMessage(MSG* pMsg);

    // Documents
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    virtual void AddToRecentFileList(LPCTSTR lpszPathName);
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);
    BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog, CDocTemplate* pTemplate);
    int GetOpenDocumentCount();

    // Command line
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    // The arguments the program was started with (AfxWinMain sets them).
    void VxSetArguments(int argc, char** argv);

    // Profile: an INI file of the program's own in the Windows folder, or the registry under
    // HKEY_CURRENT_USER\Software\<key>\<program> after SetRegistryKey.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);

    // Look
    BOOL Enable3dControls();
    BOOL Enable3dControlsStatic();
    void SetDialogBkColor(COLORREF clrCtlBk = RGB(192, 192, 192), COLORREF clrCtlText = RGB(0, 0, 0));
    HCURSOR LoadCursor(UINT nIDResource) const;
    HCURSOR LoadCursor(LPCTSTR lpszResourceName) const;
    HCURSOR LoadStandardCursor(LPCTSTR lpszCursorName) const;
    HCURSOR LoadOEMCursor(UINT nIDCursor) const;
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadIcon(LPCTSTR lpszResourceName) const;
    HICON LoadStandardIcon(LPCTSTR lpszIconName) const;
    virtual void DoWaitCursor(int nCode);

    // Help goes to the platform's help routine.
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // Standard commands
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnAppExit();
    afx_msg void OnHelp();
    afx_msg void OnHelpIndex();
    afx_msg void OnHelpFinder();
    afx_msg void OnHelpUsing();
    afx_msg void OnContextHelp();
    afx_msg BOOL OnOpenRecentFile(UINT nID);
    afx_msg void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);

    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    LPCTSTR m_pszHelpFilePath = nullptr;
    LPCTSTR m_pszProfileName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;
    CRecentFileList* m_pRecentFileList = nullptr;
    int m_nWaitCursorCount = 0;
    BOOL m_bHelpMode = FALSE;
    int m_nExitCode = 0;

    // Set by the class library while the program's loop is running.
    BOOL VxIsRunning() const { return m_bRunning; }
    // Ends the loop with the code (as the quit message does).
    void VxQuit(int nExitCode);
    std::vector<CDocTemplate*>& VxTemplates() { return m_templates; }
    // Colours of SetDialogBkColor, or false when none were set.
    bool VxDialogColors(COLORREF& back, COLORREF& text) const;

protected:
    std::vector<CDocTemplate*> m_templates;
    BOOL m_bRunning = FALSE;
    BOOL m_bQuit = FALSE;
    CString m_strAppName, m_strExeName, m_strHelpPath, m_strProfileName, m_strRegistryKey, m_strCmdLine;
    std::vector<std::string> m_args;
    bool m_bDialogColors = false;
    COLORREF m_clrDlgBk = RGB(192, 192, 192);
    COLORREF m_clrDlgText = RGB(0, 0, 0);
    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
LPCTSTR AfxGetAppName();

// The program's start: the application object's InitInstance, then its loop, then ExitInstance.
// The programs' main() calls it (or links vxclassgui_main, which does).
int AfxWinMain(int argc, char** argv);

// Shows the wait cursor for its lifetime.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    void Restore();
};

// The depth of wait cursors shown now (tests look at it).
int VxWaitCursorDepth();
