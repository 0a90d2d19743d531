// What tests use to drive the user interface: answers for modal runs, message boxes, file
// dialogs and popup menus; records of message boxes, help calls and started programs; key
// states; screenshots.
//
// Under a test (test mode), a modal dialog, property sheet, message box, file dialog or popup
// menu that would wait for the user takes the first registered answer that matches it. When no
// answer matches, it fails at once: it throws VxGuiTestFailure (and writes what was asked on
// the standard error stream) instead of waiting. Only a test program switches test mode on: the
// tests' common main does it through VxEnterTestMode, or a test calls VxSetTestMode. Nothing in
// a library or a shipped program does, so their boxes and dialogs wait for a real hand.
#pragma once

#include "platform/classlib/gui/gui.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct VxGuiTestFailure : std::logic_error {
    explicit VxGuiTestFailure(const std::string& what) : std::logic_error(what) {}
};

void VxSetTestMode(bool on);
bool VxTestMode();

// ---------------------------------------------------------------------------------------------
// Scripts for dialogs and property sheets: steps run in order once the dialog has initialised,
// each as the user's hand would do it (so the notices a control sends reach the dialog).

class VxDialogScript {
public:
    struct Step {
        enum Kind { Text, Check, Click, Select, SelectString, SelectItems, SelectTree, Page, Call, Shot, Close, Key };
        Kind kind;
        int id = 0;
        int value = 0;
        std::string text;
        std::vector<int> items;
        std::function<void(CWnd*)> fn;
    };

    // Types the text into an edit box or a combo box's edit (replacing its text).
    VxDialogScript& SetText(int id, const std::string& text);
    // Clicks a check box or radio button until it shows the state (0, 1 or 2).
    VxDialogScript& SetCheck(int id, int state);
    // Clicks a button (push buttons end the script's run when they end the dialog).
    VxDialogScript& Press(int id);
    // Chooses an entry of a list box, combo box or list control (-1: none), with its notices.
    VxDialogScript& Select(int id, int index);
    VxDialogScript& SelectString(int id, const std::string& text);
    // Sets the selection of a multiple-selection list box or a list control.
    VxDialogScript& SelectItems(int id, const std::vector<int>& indexes);
    // Selects the tree item named by its texts from the top, joined by '\'.
    VxDialogScript& SelectTreeItem(int id, const std::string& path);
    // Property sheets: clicks the tab of the page; later control steps act on that page.
    VxDialogScript& Page(int index);
    // Any other step, with the dialog (or the sheet).
    VxDialogScript& Do(std::function<void(CWnd* pDialog)> fn);
    // Saves a picture of the dialog as it is at this step (see VxSaveScreenshot).
    VxDialogScript& Screenshot(const std::string& name);
    // The title bar's close box.
    VxDialogScript& Close();
    // A key the dialog manager handles: VK_RETURN (the default button) or VK_ESCAPE.
    VxDialogScript& Key(int vk);

    const std::vector<Step>& Steps() const { return m_steps; }

private:
    std::vector<Step> m_steps;
};

// times: how many runs the answer serves; -1 for every run.
void VxAnswerDialog(UINT nIDTemplate, const VxDialogScript& script, int times = 1);
void VxAnswerDialog(const std::string& caption, const VxDialogScript& script, int times = 1);
// Message boxes by their whole text, by a part of it, by string id, or any message box. A string
// id matches AfxMessageBox(UINT), the help context, and a text made from that string (its %1 ...
// %9 standing for anything).
void VxAnswerMessageBox(const std::string& text, int result, int times = 1);
void VxAnswerMessageBoxContaining(const std::string& part, int result, int times = 1);
void VxAnswerMessageBoxId(UINT nIDPrompt, int result, int times = 1);
void VxAnswerAnyMessageBox(int result, int times = 1);
// File dialogs: the chosen full path, or an empty path for Cancel.
void VxAnswerFileDialog(bool bOpen, const std::string& path, int times = 1);
// Popup menus: the command chosen (0 for none).
void VxAnswerPopupMenu(UINT nCommand, int times = 1);
// The print dialog: OK or Cancel.
void VxAnswerPrintDialog(bool bOk, int times = 1);

// Answers still waiting: tests may check that every answer they gave was used.
int VxUnusedAnswers();
// Forgets every answer and every record (message boxes, dialogs, help calls, program starts).
void VxResetTestHooks();

// ---------------------------------------------------------------------------------------------
// Records

struct VxMessageBoxRecord {
    std::string text;
    std::string caption;
    UINT type = 0;      // MB_ flags
    UINT helpId = 0;    // the help context
    UINT stringId = 0;  // the string's identifier for AfxMessageBox(UINT), else 0
    int result = 0;
};
const std::vector<VxMessageBoxRecord>& VxMessageBoxes();

struct VxDialogRecord {
    UINT id = 0;         // template id (0 for sheets and file dialogs)
    std::string caption;
    INT_PTR result = 0;
};
const std::vector<VxDialogRecord>& VxDialogsRun();

struct VxFileDialogRecord {
    bool open = true;
    std::string title;
    std::string filter;
    std::string defExt;
    std::string fileName;   // the initial name
    DWORD flags = 0;
};
const std::vector<VxFileDialogRecord>& VxFileDialogs();

// Help requests (context and command) as the help routine received them.
std::vector<VxHelpCall> VxHelpRequests();

// Programs started through the platform (argument vectors), and the result a start gives under
// a test (above 31 means started).
const std::vector<std::vector<std::string>>& VxProgramStarts();
void VxSetProgramStartResult(UINT result);

// ---------------------------------------------------------------------------------------------
// Input and pictures

// GetKeyState and GetAsyncKeyState report the key as held down (true) or as the keyboard says.
void VxSetKeyState(int vk, bool down);
void VxClearKeyStates();

// Files dropped on a window, as a drop from the file manager gives them (pt in its client area).
void VxDropFiles(HWND hWnd, const std::vector<std::string>& files, POINT pt);

// A click of the left button at a point of a window's client area (MK_CONTROL, MK_SHIFT held
// as nFlags says), handled by the window's toolkit control as the mouse's: a list control
// selects the row under it and tells its parent.
void VxClickAt(HWND hWnd, POINT pt, UINT nFlags = 0);

// Alt and a letter in a dialog, as the dialog manager takes them before the toolkit: true when a
// label's letter moved the focus; false when a button carries the letter or nothing does.
bool VxDialogAltKey(HWND hDlg, char letter);

// Runs the toolkit's pending events and idle time, a few rounds.
void VxPumpMessages(int rounds = 3);
// Idle-time updates of the program: the application's OnIdle as the loop runs it.
void VxRunIdle();

// Saves the window, as it shows on the screen, as a PNG file. A name without '/' goes into the
// screenshots folder (VX_SCREENSHOT_DIR, else screenshots/ in the build folder). False without
// a display.
bool VxSaveScreenshot(CWnd* pWnd, const std::string& name);
bool VxSaveScreenshot(HWND hWnd, const std::string& name);
std::string VxScreenshotPath(const std::string& name);

// The toolkit runs (there is a display).
bool VxHaveDisplay();

// Where screenshots go when a name without a folder is given.
void VxSetScreenshotDir(const std::string& dir);

// The tests' common main looks this up by name (it links no window code itself): test mode on,
// screenshots into the folder given.
extern "C" void VxEnterTestMode(const char* screenshotDir);
