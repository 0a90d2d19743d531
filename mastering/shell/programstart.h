// The start that the mastering and the copy program share: the settings key that the installer
// creates must be there, else the program's message 316 (string 316 of its own resources) says
// so and the program ends; then the main window opens. A program hooks in before its settings
// are read, reads them in its own way, and makes its own main window.
#pragma once

#include "platform/classlib/gui/gui.h"

// The message a program shows when its settings key is missing.
#define IDS_NOT_INSTALLED 316

// The programs' settings key, which the installer creates and the programs never do.
extern const char kVexmaraSettingsKey[];
// Whether the installer's settings key is there.
BOOL ProgramSettingsKeyExists();
// Message 316 of the running program, as a plain box with an OK button.
void ReportNotInstalled();

class CProgramStartApp : public CWinApp {
public:
    // The main window of the default start: a frame from the program's frame resource (its
    // title string and menu) in the given style.
    CProgramStartApp(UINT nIDFrame, DWORD dwFrameStyle);
    BOOL InitInstance() override;

protected:
    // What comes before the settings; FALSE ends the program without a word.
    virtual BOOL BeforeSettings() { return TRUE; }
    // Reads the settings: FALSE when the settings key cannot be opened.
    virtual BOOL ReadSettings();
    // Makes the main window; FALSE ends the program.
    virtual BOOL OpenMainWindow();

private:
    UINT m_nIDFrame;
    DWORD m_dwFrameStyle;
};
