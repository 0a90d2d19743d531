// Helpers of the device tests: running the independent tools that make and judge discs, and
// small file utilities.
#pragma once

#include "cmake/vxtest_process.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace vxtest {

inline std::string Home()
{
    const char* h = std::getenv("VEXMARA_HOME");
    return h ? h : "/tmp";
}

// A fresh folder under the test's home.
inline std::string Folder(const std::string& name)
{
    auto p = std::filesystem::path(Home()) / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A data folder with a few files of known content, and an ISO 9660 image of it made by
// genisoimage with Joliet names.
inline std::string MakeIso(const std::string& dir, const std::string& name, size_t bigFileBytes = 300000,
                           uint32_t seed = 1)
{
    std::string src = dir + "/" + name + "-src";
    std::filesystem::create_directories(src + "/SUB");
    std::vector<uint8_t> big(bigFileBytes);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : big) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    WriteBytes(src + "/BIG.BIN", big);
    WriteFile(src + "/SUB/readme.txt", "hello from " + name + "\n");
    std::string iso = dir + "/" + name + ".iso";
    Run({"genisoimage", "-quiet", "-J", "-r", "-V", "VXTEST", "-o", iso, src});
    return iso;
}

// A WAVE file of CD audio made by sox: a tone of `seconds`.
inline std::string MakeWave(const std::string& dir, const std::string& name, double seconds, int freq)
{
    std::string wav = dir + "/" + name + ".wav";
    Run({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", "-e", "signed-integer", wav, "synth",
         std::to_string(seconds), "sine", std::to_string(freq)});
    return wav;
}

// The samples of a WAVE file (its data chunk).
inline std::vector<uint8_t> WaveSamples(const std::string& wav)
{
    std::vector<uint8_t> f = ReadFile(wav);
    size_t pos = 12;
    while (pos + 8 <= f.size()) {
        uint32_t size = f[pos + 4] | (f[pos + 5] << 8) | (f[pos + 6] << 16) | (uint32_t(f[pos + 7]) << 24);
        if (std::string(f.begin() + static_cast<long>(pos), f.begin() + static_cast<long>(pos) + 4) == "data")
            return std::vector<uint8_t>(f.begin() + static_cast<long>(pos) + 8,
                                        f.begin() + static_cast<long>(std::min<size_t>(f.size(), pos + 8 + size)));
        pos += 8 + size + (size & 1);
    }
    return {};
}

} // namespace vxtest
