// Helpers of the layout model's tests: nodes made from plain values and a scratch folder.
#pragma once

#include "mastering/model/FileNode.h"
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/VexmaraSettings.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace modeltest {

// Builds the record a folder search would return, from plain values and without touching the disk.
inline WIN32_FIND_DATAA FindData(const char* name, DWORD attributes = FILE_ATTRIBUTE_NORMAL, DWORD sizeLow = 0,
                                 const char* shortName = "", DWORD writeTimeLow = 0)
{
    WIN32_FIND_DATAA fd;
    // Zeroing first leaves a terminator behind each strncpy, which copies at most size - 1
    // characters, so an overlong name is cut but stays terminated.
    std::memset(&fd, 0, sizeof fd);
    std::strncpy(fd.cFileName, name, sizeof fd.cFileName - 1);
    std::strncpy(fd.cAlternateFileName, shortName, sizeof fd.cAlternateFileName - 1);
    fd.dwFileAttributes = attributes;
    fd.nFileSizeLow = sizeLow;
    fd.ftLastWriteTime.dwLowDateTime = writeTimeLow;
    // The high half is the same for every record, so the low half alone decides which of two files
    // is newer.
    fd.ftLastWriteTime.dwHighDateTime = 0x01D00000;
    return fd;
}

// Only points the node at its parent. The caller must still add it to the parent's children, or
// delete it.
inline CFileNode* MakeFile(const char* name, CFileNode* parent = nullptr, DWORD size = 0, const char* shortName = "")
{
    WIN32_FIND_DATAA fd = FindData(name, FILE_ATTRIBUTE_NORMAL, size, shortName);
    return new CFileNode(&fd, 0, nullptr, parent, PRIORITY_NORMAL, 0);
}

inline CFileNode* MakeFolder(const char* name, CFileNode* parent = nullptr)
{
    WIN32_FIND_DATAA fd = FindData(name, FILE_ATTRIBUTE_DIRECTORY);
    return new CFileNode(&fd, 0, nullptr, parent, PRIORITY_NORMAL, 0);
}

// A folder of the test's own home, emptied for each use.
inline std::filesystem::path Scratch(const std::string& name)
{
    // Falls back to /tmp when the variable is not set. Two tests that run at once must not use the
    // same name, because each call deletes what the folder held.
    const char* home = std::getenv("VEXMARA_HOME");
    auto dir = std::filesystem::path(home ? home : "/tmp") / "scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Creates the parent folders as needed and replaces an existing file. Zero bytes give an empty
// file.
inline void WriteFile(const std::filesystem::path& p, size_t bytes, char fill = 'x')
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    std::string s(bytes, fill);
    f.write(s.data(), static_cast<std::streamsize>(s.size()));
}

// Returns the raw status of std::system: 0 means success, but other values are not the plain exit
// code.
inline int Run(const std::string& cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str());
}

} // namespace modeltest
