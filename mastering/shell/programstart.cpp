/*
 * Runs the start as virtual steps in a fixed order. A step that returns FALSE ends InitInstance,
 * so the later ones do not run. A message comes here from the settings step alone, which by
 * default tries to open the settings key for reading.
 */
#include "mastering/shell/programstart.h"

#include "platform/win32/registry.h"

const char kVexmaraSettingsKey[] = "SOFTWARE\\ORV\\ORV Vexmara Pro";

BOOL ProgramSettingsKeyExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVexmaraSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return FALSE;
    RegCloseKey(key);
    return TRUE;
}

void ReportNotInstalled()
{
    AfxMessageBox(IDS_NOT_INSTALLED, MB_OK);
}

CProgramStartApp::CProgramStartApp(UINT nIDFrame, DWORD dwFrameStyle) : m_nIDFrame(nIDFrame), m_dwFrameStyle(dwFrameStyle) {}

BOOL CProgramStartApp::InitInstance()
{
    if (!BeforeSettings())
        return FALSE;
    if (!ReadSettings()) {
        ReportNotInstalled();
        return FALSE;
    }
    return OpenMainWindow();
}

BOOL CProgramStartApp::ReadSettings()
{
    return ProgramSettingsKeyExists();
}

BOOL CProgramStartApp::OpenMainWindow()
{
    // A frame that cannot be made has deleted itself.
    auto* pFrame = new CFrameWnd;
    if (!pFrame->LoadFrame(m_nIDFrame, m_dwFrameStyle))
        return FALSE;
    // Set after LoadFrame, so it cannot point at a deleted frame.
    m_pMainWnd = pFrame;
    pFrame->ShowWindow(SW_SHOW);
    pFrame->UpdateWindow();
    return TRUE;
}
