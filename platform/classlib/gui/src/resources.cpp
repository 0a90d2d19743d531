// The registry of the targets' embedded resources.
#include "platform/classlib/gui/resources.h"

#include "platform/classlib/core/strtable.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps a process-wide list of modules with their parsed resources and finds a dialog, menu,
// accelerator table, toolbar or image in it by number. VxRegisterResourceModule parses a module's
// text, attaches the image bytes, lists the module and hands its strings to the string table; the
// handle it returns is the Module's own address. The finders walk SearchOrder under the registry's
// lock and return pointers into the module's set, which end with VxUnregisterResourceModule.
struct Module {
    std::string name;
    VxResourceSet set;
};

struct Registry {
    // Recursive, so a thread that holds it in a finder can enter the registry again, for instance
    // from the AfxGetResourceHandle call in SearchOrder.
    std::recursive_mutex lock;
    std::vector<Module*> modules;   // registration order
};

Registry& Reg()
{
    static Registry* reg = new Registry;   // outlives the static objects of every module
    return *reg;
}

Module* FromHandle(HINSTANCE h)
{
    // The handle is compared as an address and not read through, so null or a foreign handle
    // simply gives null. The caller must hold the lock.
    for (Module* m : Reg().modules)
        if (m == h)
            return m;
    return nullptr;
}

// The search order: the resource module first, then every module as registered.
std::vector<Module*> SearchOrder(HINSTANCE hModule)
{
    std::vector<Module*> order;
    // A given handle limits the search to that module. An unknown one gives an empty order, so the
    // finder returns null without falling back to other modules.
    if (hModule) {
        if (Module* m = FromHandle(hModule))
            order.push_back(m);
        return order;
    }
    Module* first = FromHandle(AfxGetResourceHandle());
    if (first)
        order.push_back(first);
    // With A, B, C registered and C as the resource module, the order is C, A, B. If the resource
    // handle is not in the list, first is null and plain registration order results.
    for (Module* m : Reg().modules)
        if (m != first)
            order.push_back(m);
    return order;
}

template <class T>
const T* FindIn(const std::vector<T>& list, UINT id)
{
    for (const T& x : list)
        if (x.id == id)
            return &x;
    return nullptr;
}

} // namespace

HINSTANCE VxRegisterResourceModule(const char* moduleName, const char* text, size_t textLength,
                                   const VxResourceFile* files, size_t fileCount)
{
    auto* m = new Module;
    m->name = moduleName ? moduleName : "";
    std::string error;
    if (!VxParseResourceText(std::string(text, textLength), m->name, {}, m->set, error)) {
        // The build checked the text; reaching this means the embedded data was damaged.
        std::fprintf(stderr, "resources of %s: %s\n", m->name.c_str(), error.c_str());
        // Drops whatever was read before the error. The module is still registered, without
        // resources, so the caller gets a handle it can unregister.
        m->set = VxResourceSet();
    }
    // Files are matched by the exact name written in the description.
    for (VxImageResource& img : m->set.images)
        for (size_t i = 0; i < fileCount; ++i)
            if (files[i].name && img.file == files[i].name) {
                img.data = files[i].data;
                img.size = files[i].size;
            }
    {
        std::lock_guard<std::recursive_mutex> guard(Reg().lock);
        Reg().modules.push_back(m);
    }
    // The entries borrow the text held in m->set, which is why unregistering removes the string
    // table before it deletes the module.
    std::vector<AFX_STRING_ENTRY> entries;
    entries.reserve(m->set.strings.size());
    for (const VxStringResource& s : m->set.strings)
        entries.push_back({s.id, s.text.c_str()});
    AfxRegisterStringTable(static_cast<HINSTANCE>(m), entries.data(), entries.size());
    return static_cast<HINSTANCE>(m);
}

void VxUnregisterResourceModule(HINSTANCE hModule)
{
    Module* m = nullptr;
    {
        // Leaving the list under the lock ends new lookups. An unknown handle leaves m null and
        // nothing more happens.
        std::lock_guard<std::recursive_mutex> guard(Reg().lock);
        auto& mods = Reg().modules;
        for (auto it = mods.begin(); it != mods.end(); ++it)
            if (*it == hModule) {
                m = *it;
                mods.erase(it);
                break;
            }
    }
    if (!m)
        return;
    AfxUnregisterStringTable(hModule);
    delete m;
}

HINSTANCE VxFindResourceModule(const char* moduleName)
{
    std::lock_guard<std::recursive_mutex> guard(Reg().lock);
    for (Module* m : Reg().modules)
        if (moduleName && m->name == moduleName)
            return static_cast<HINSTANCE>(m);
    return nullptr;
}

const char* VxResourceModuleName(HINSTANCE hModule)
{
    std::lock_guard<std::recursive_mutex> guard(Reg().lock);
    Module* m = FromHandle(hModule);
    return m ? m->name.c_str() : nullptr;
}

const VxDialogTemplate* VxFindDialogTemplate(UINT id, HINSTANCE hModule)
{
    std::lock_guard<std::recursive_mutex> guard(Reg().lock);
    for (Module* m : SearchOrder(hModule))
        if (const auto* d = FindIn(m->set.dialogs, id))
            return d;
    return nullptr;
}

const VxMenuTemplate* VxFindMenuTemplate(UINT id, HINSTANCE hModule)
{
    std::lock_guard<std::recursive_mutex> guard(Reg().lock);
    for (Module* m : SearchOrder(hModule))
        if (const auto* d = FindIn(m->set.menus, id))
            return d;
    return nullptr;
}

const VxAcceleratorTable* VxFindAcceleratorTable(UINT id, HINSTANCE hModule)
{
    std::lock_guard<std::recursive_mutex> guard(Reg().lock);
    for (Module* m : SearchOrder(hModule))
        if (const auto* d = FindIn(m->set.accelerators, id))
            return d;
    return nullptr;
}

const VxToolbarTemplate* VxFindToolbarTemplate(UINT id, HINSTANCE hModule)
{
    std::lock_guard<std::recursive_mutex> guard(Reg().lock);
    for (Module* m : SearchOrder(hModule))
        if (const auto* d = FindIn(m->set.toolbars, id))
            return d;
    return nullptr;
}

const VxImageResource* VxFindImage(VxImageKind kind, UINT id, HINSTANCE hModule)
{
    std::lock_guard<std::recursive_mutex> guard(Reg().lock);
    // An entry without data does not end the search: a later module can still supply the same kind
    // and number.
    for (Module* m : SearchOrder(hModule))
        for (const VxImageResource& img : m->set.images)
            if (img.id == id && img.kind == kind && img.data)
                return &img;
    return nullptr;
}

HINSTANCE VxFindResourceModuleOf(VxImageKind kind, UINT id)
{
    std::lock_guard<std::recursive_mutex> guard(Reg().lock);
    for (Module* m : SearchOrder(nullptr))
        for (const VxImageResource& img : m->set.images)
            if (img.id == id && img.kind == kind && img.data)
                return static_cast<HINSTANCE>(m);
    return nullptr;
}
