// The process's table of file, listing and device handles. Handle values are never reused, so a
// stale handle is refused instead of reaching another object.
#pragma once

#include "platform/win32/files.h"

#include <memory>
#include <string>
#include <vector>

namespace vxwin32 {

struct FindState {
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

struct HandleObject {
    enum class Kind { File, Find, Device };
    Kind kind = Kind::File;
    int fd = -1;
    std::string path;           // for FILE_FLAG_DELETE_ON_CLOSE
    bool deleteOnClose = false;
    std::unique_ptr<FindState> find;
    std::unique_ptr<VxDeviceFile> device;
    ~HandleObject();
};

HANDLE AddHandle(std::shared_ptr<HandleObject> object);
// Null for an unknown or closed handle.
std::shared_ptr<HandleObject> GetHandle(HANDLE h);
// Removes it; the object goes when its last user lets go. False for an unknown handle.
bool RemoveHandle(HANDLE h);

} // namespace vxwin32
