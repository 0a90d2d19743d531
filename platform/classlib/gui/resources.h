// Resources as data: each program and library describes its dialogs, menus, accelerators,
// toolbars, string table, bitmaps, icons and cursors in text files (see RESOURCES.md), which the
// build embeds into the target. At load the target's resources register themselves here, so a
// program or a library opened at run time finds them without a path.
#pragma once

#include "platform/classlib/gui/winuser.h"

#include <cstddef>
#include <string>
#include <vector>

struct VxDialogItem {
    std::string className;   // "Button", "Edit", "Static", "SysListView32", ...
    std::string text;        // caption; for an icon or bitmap static, the resource name
    int textId = -1;         // a numeric resource name given in place of the text, else -1
    int id = 0;              // control identifier (-1 for statics without one)
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    int x = 0, y = 0, cx = 0, cy = 0;   // dialog units
};

struct VxDialogTemplate {
    UINT id = 0;
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    int x = 0, y = 0, cx = 0, cy = 0;   // dialog units
    std::string caption;
    UINT menuId = 0;
    std::string className;
    std::string fontName;    // empty: the system font
    int pointSize = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    int charSet = DEFAULT_CHARSET;
    std::vector<VxDialogItem> items;
};

struct VxMenuItem {
    UINT id = 0;             // command; 0 for a separator or a popup
    std::string text;        // with '&' mnemonics and "\t" before the key text
    UINT flags = 0;          // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_HELP, ...
    std::vector<VxMenuItem> items;   // the popup's items
};

struct VxMenuTemplate {
    UINT id = 0;
    std::vector<VxMenuItem> items;   // the top-level entries
};

struct VxAcceleratorTable {
    UINT id = 0;
    std::vector<ACCEL> entries;
};

struct VxToolbarTemplate {
    UINT id = 0;
    int cx = 16, cy = 15;    // button image size in pixels
    std::vector<UINT> buttons;   // command ids; 0 is a separator
};

enum VxImageKind { VX_IMAGE_BITMAP = 1, VX_IMAGE_ICON = 2, VX_IMAGE_CURSOR = 3 };

struct VxImageResource {
    UINT id = 0;
    VxImageKind kind = VX_IMAGE_BITMAP;
    std::string file;        // as named in the description
    int hotX = 0, hotY = 0;  // cursors: the hot spot
    const unsigned char* data = nullptr;   // the file's bytes (PNG, XPM or BMP)
    size_t size = 0;
};

struct VxStringResource {
    UINT id = 0;
    std::string text;
};

struct VxResourceSet {
    std::vector<VxDialogTemplate> dialogs;
    std::vector<VxMenuTemplate> menus;
    std::vector<VxAcceleratorTable> accelerators;
    std::vector<VxToolbarTemplate> toolbars;
    std::vector<VxImageResource> images;
    std::vector<VxStringResource> strings;
};

// One embedded file of a target's resources.
struct VxResourceFile {
    const char* name;
    const unsigned char* data;
    size_t size;
};

// Called by the code the build generates: registers a module's resources (described by text,
// with its files) and returns the module's handle. The text was checked at build time.
HINSTANCE VxRegisterResourceModule(const char* moduleName, const char* text, size_t textLength,
                                   const VxResourceFile* files, size_t fileCount);
void VxUnregisterResourceModule(HINSTANCE hModule);

// Registers at construction, unregisters at destruction (a library closed with dlclose).
class VxResourceModuleRegistrar {
public:
    VxResourceModuleRegistrar(const char* moduleName, const char* text, size_t textLength,
                              const VxResourceFile* files, size_t fileCount)
        : m_hModule(VxRegisterResourceModule(moduleName, text, textLength, files, fileCount))
    {
    }
    ~VxResourceModuleRegistrar() { VxUnregisterResourceModule(m_hModule); }
    VxResourceModuleRegistrar(const VxResourceModuleRegistrar&) = delete;
    VxResourceModuleRegistrar& operator=(const VxResourceModuleRegistrar&) = delete;
    HINSTANCE Handle() const { return m_hModule; }

private:
    HINSTANCE m_hModule;
};

// The registered module of that name ("Vexmara", "Welmotte", ...), or null.
HINSTANCE VxFindResourceModule(const char* moduleName);
const char* VxResourceModuleName(HINSTANCE hModule);

// Lookups. hModule null searches the resource module (AfxSetResourceHandle) first and then every
// module in the order they registered. The results stay valid while their module is registered.
const VxDialogTemplate* VxFindDialogTemplate(UINT id, HINSTANCE hModule = nullptr);
const VxMenuTemplate* VxFindMenuTemplate(UINT id, HINSTANCE hModule = nullptr);
const VxAcceleratorTable* VxFindAcceleratorTable(UINT id, HINSTANCE hModule = nullptr);
const VxToolbarTemplate* VxFindToolbarTemplate(UINT id, HINSTANCE hModule = nullptr);
const VxImageResource* VxFindImage(VxImageKind kind, UINT id, HINSTANCE hModule = nullptr);
// The module that holds the resource, or null.
HINSTANCE VxFindResourceModuleOf(VxImageKind kind, UINT id);

// Parses a resource description. includeDirs are searched for #include files after the folder
// of the including file. Returns false with a message "file:line: text" on the first error.
// Files named by bitmaps, icons and cursors are recorded, not read.
bool VxParseResourceText(const std::string& text, const std::string& fileName,
                         const std::vector<std::string>& includeDirs, VxResourceSet& out,
                         std::string& error, std::vector<std::string>* includedFiles = nullptr);

// Turns a text into the form with every #include resolved to the #define lines it holds, so that
// the embedded text needs no files at run time.
bool VxFlattenResourceText(const std::string& text, const std::string& fileName,
                           const std::vector<std::string>& includeDirs, std::string& flat,
                           std::string& error, std::vector<std::string>* includedFiles = nullptr);

// The value of a named style or constant the descriptions may use (WS_CHILD, IDOK, ...).
bool VxLookupResourceConstant(const std::string& name, long long& value);
