// The copy program's start: the settings key that the installer creates must be there,
// then the main window opens. The copy page, options and flows come with the copy program.
#include "platform/classlib/gui/gui.h"
#include "platform/win32/registry.h"

namespace {

const char kSettingsKey[] = "SOFTWARE\\ORV\\ORV Vexmara Pro";

class CFerrowStartApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            AfxMessageBox("The program was altered or not installed properly. Unable to run!\n"
                          "Please re-install or contact technical support.");
            return FALSE;
        }
        RegCloseKey(key);
        auto* pFrame = new CFrameWnd;
        if (!pFrame->Create(nullptr, "ORV Ferrow 95")) {
            delete pFrame;
            return FALSE;
        }
        m_pMainWnd = pFrame;
        pFrame->ShowWindow(SW_SHOW);
        pFrame->UpdateWindow();
        return TRUE;
    }
};

CFerrowStartApp theApp;

} // namespace

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
