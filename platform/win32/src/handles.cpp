/*
 * Keeps HandleObjects in one mutex-guarded map from number to shared pointer: AddHandle files an
 * object, GetHandle hands out a share of it, and RemoveHandle drops the map's share, so the
 * descriptor closes once the last holder lets go.
 */
#include "platform/win32/src/handles.h"

#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace vxwin32 {

namespace {

std::mutex g_mutex;
std::unordered_map<uintptr_t, std::shared_ptr<HandleObject>>& Table()
{
    // Allocated once and not freed, so the table outlives the static objects destroyed at exit.
    static auto* table = new std::unordered_map<uintptr_t, std::shared_ptr<HandleObject>>;
    return *table;
}
uintptr_t g_next = 0x10000;

} // namespace

HandleObject::~HandleObject()
{
    if (fd >= 0)
        close(fd);
    if (deleteOnClose && !path.empty())
        unlink(path.c_str());
}

HANDLE AddHandle(std::shared_ptr<HandleObject> object)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Values step by 4 under the mutex: 0x10000, 0x10004, and so on.
    const uintptr_t v = g_next;
    g_next += 4;
    Table().emplace(v, std::move(object));
    return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<HandleObject> GetHandle(HANDLE h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Table().find(reinterpret_cast<uintptr_t>(h));
    return it == Table().end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE h)
{
    std::shared_ptr<HandleObject> object;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Table().find(reinterpret_cast<uintptr_t>(h));
        if (it == Table().end())
            return false;
        object = std::move(it->second);
        Table().erase(it);
    }
    return true; // the object closes outside the lock
}

} // namespace vxwin32
