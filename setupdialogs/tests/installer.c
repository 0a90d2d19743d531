/* An installer as the suite's setup program is one: it loads the setup dialogs library at run time
   and calls the exports its script names, one after the other, writing each result on a line of
   its own. It carries nothing of the test layer and no C++: a failure inside the library must
   come back as a result.

   Usage: welmotte_installer LIBRARY STEP...
   A step is GetAgreement, ExitSetup, FinishSetup or GetWelmotte=USER|COMPANY| (each | stands for
   the separator byte 0xF4 in the in/out string; the result line shows the string that came back
   the same way). */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef int (*ButtonExport)(void* owner, int unused1, int unused2);
typedef int (*NamesExport)(void* owner, int maxLength, char* text);

static void Swap(char* text, char from, char to)
{
    for (; *text; ++text)
        if (*text == from)
            *text = to;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s LIBRARY STEP...\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const char* step = argv[i];
        if (strncmp(step, "GetWelmotte=", 12) == 0) {
            NamesExport names = (NamesExport)dlsym(library, "GetWelmotte");
            char text[512];
            snprintf(text, sizeof text, "%s", step + 12);
            Swap(text, '|', '\xF4');
            if (!names)
                return 2;
            int result = names(NULL, 255, text);
            Swap(text, '\xF4', '|');
            printf("GetWelmotte %d %s\n", result, text);
        } else {
            ButtonExport button = (ButtonExport)dlsym(library, step);
            if (!button) {
                fprintf(stderr, "no export %s\n", step);
                return 2;
            }
            printf("%s %d\n", step, button(NULL, 0, 0));
        }
        fflush(stdout);
    }
    dlclose(library);
    return 0;
}
