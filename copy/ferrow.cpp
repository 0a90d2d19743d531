// The copy program: its one application object.
#include "copy/copyapp.h"

CFerrowApp theApp;
