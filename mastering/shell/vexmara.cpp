// The mastering program's start: the settings key that the installer creates must be there,
// then the main window opens. The layout panes, menus and commands come with the shell.
#include "platform/classlib/gui/gui.h"
#include "platform/win32/registry.h"

namespace {

const char kSettingsKey[] = "SOFTWARE\\ORV\\ORV Vexmara Pro";

class CVexmaraStartApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            AfxMessageBox("ORV Vexmara Pro was not installed properly, or it was altered.\n"
                          "Please re-install the software or contact technical support.");
            return FALSE;
        }
        RegCloseKey(key);
        auto* pFrame = new CFrameWnd;
        if (!pFrame->Create(nullptr, "ORV Vexmara Pro 95")) {
            delete pFrame;
            return FALSE;
        }
        m_pMainWnd = pFrame;
        pFrame->ShowWindow(SW_SHOW);
        pFrame->UpdateWindow();
        return TRUE;
    }
};

CVexmaraStartApp theApp;

} // namespace

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
