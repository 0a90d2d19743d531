// Small helpers of the multimedia tests: a scratch folder and running the sox tools.
#pragma once

#include "cmake/vxtest_process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mmtest {

inline std::filesystem::path ScratchDir()
{
    static std::filesystem::path dir = [] {
        const char* home = std::getenv("VEXMARA_HOME");
        auto d = std::filesystem::path(home ? home : "/tmp") / "mmedia";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Runs a tool with an argument vector (no shell); its exit status. Its output is dropped.
inline int Run(const std::vector<std::string>& argv)
{
    return vxtest::Run(argv);
}

inline std::vector<unsigned char> ReadAll(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::filesystem::path& p, const std::vector<unsigned char>& bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The standard output of a tool, without its trailing line ends.
inline std::string Capture(const std::vector<std::string>& argv)
{
    std::string out;
    vxtest::Run(argv, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace mmtest
