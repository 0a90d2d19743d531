/*
 * Defines the global application object; main hands control to AfxWinMain.
 */
#include "busscan/busquill.h"

CBusquillApp theApp;

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
