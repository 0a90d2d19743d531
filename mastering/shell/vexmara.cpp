// The mastering program's start (shared with the copy program): its settings key, then its main
// window. The layout panes and the commands come with the shell.
#include "mastering/shell/programstart.h"
#include "mastering/shell/resource.h"

CProgramStartApp theApp(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW);
