// Small helpers of the multimedia tests: a scratch folder and running the sox tools.
#pragma once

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

// Runs a command line built from fixed words and test-made paths only.
inline int Run(const std::string& cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str());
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

inline std::string Capture(const std::string& cmd)
{
    std::string out;
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace mmtest
