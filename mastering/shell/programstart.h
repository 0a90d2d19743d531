// The start that the mastering and the copy program share: the settings key that the installer
// creates must be there, else the program's message 316 (string 316 of its own resources) says
// so and the program ends; then the main window opens from the program's frame resource (its
// title string and menu).
#pragma once

#include "platform/classlib/gui/gui.h"

// The message a program shows when its settings key is missing.
#define IDS_NOT_INSTALLED 316

// Whether the installer's settings key is there.
BOOL ProgramSettingsKeyExists();
// Message 316 of the running program, as a plain box with an OK button.
void ReportNotInstalled();

class CProgramStartApp : public CWinApp {
public:
    CProgramStartApp(UINT nIDFrame, DWORD dwFrameStyle);
    BOOL InitInstance() override;

private:
    UINT m_nIDFrame;
    DWORD m_dwFrameStyle;
};
