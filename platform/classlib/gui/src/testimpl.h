// Inside the window layer: where modal runs, message boxes and file dialogs meet the answers a
// test registered (testhooks.h).
#pragma once

#include "platform/classlib/gui/testhooks.h"

#include <string>

// The script for a dialog or sheet about to run, or null (the answer is used up by the call).
const VxDialogScript* VxTakeDialogAnswer(UINT nIDTemplate, const std::string& caption);
// Runs a script on a dialog or sheet that is up. Throws VxGuiTestFailure when a step cannot be
// done, or when the dialog is still up after the last step.
void VxRunDialogScript(CWnd* pDialog, const VxDialogScript& script, bool bSheet);
void VxRecordDialogRun(UINT nIDTemplate, const std::string& caption, INT_PTR result);

// A message box: the answer (true) or none.
bool VxTakeMessageBoxAnswer(const VxMessageBoxRecord& box, int& result);
void VxRecordMessageBox(const VxMessageBoxRecord& box);

bool VxTakeFileDialogAnswer(bool bOpen, std::string& path);
void VxRecordFileDialog(const VxFileDialogRecord& rec);

bool VxTakePrintAnswer(bool& ok);

// Fails the test at once with a clear message.
[[noreturn]] void VxTestFail(const std::string& what);

// The window's state as text, for the failure message of an unanswered dialog.
std::string VxDescribeDialog(HWND h);
