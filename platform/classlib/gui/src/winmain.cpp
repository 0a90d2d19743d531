// The entry point of a program built on CWinApp: its one application object runs from here.
#include "platform/classlib/gui/app.h"

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
