// The mastering program: its one application object.
#include "mastering/shell/VexmaraApp.h"

CVEXMARAApp theApp;
