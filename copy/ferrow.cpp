// The copy program's start (shared with the mastering program): its settings key, then its main
// window, which has a fixed size. The copy page, options and flows come with the copy program.
#include "copy/resource.h"
#include "mastering/shell/programstart.h"

CProgramStartApp theApp(IDR_MAINFRAME, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
