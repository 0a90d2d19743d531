// Small helpers shared by the tests of the platform layer.
#pragma once

#include "cmake/vxtest_process.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vxtest {

inline std::string Tool(const char* name)
{
    return std::string(VX_BINARY_DIR) + "/bin/" + name;
}

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string, just
// like an empty file.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Replaces old content; the stream closes on return, so a following read sees the text.
inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

} // namespace vxtest
