// Times the settings store on large stores: loading a key with 100,000 values, loading and
// listing many keys, and saving each of them again. Prints the times; fails only when what is
// read back is wrong.
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

constexpr int kValues = 100000;
// The two factors multiply to the number of keys ManyKeys writes, 100 * 1000 = 100,000. The
// printed labels carry their counts as fixed text, so a change to these constants needs the labels
// changed too.
constexpr int kParents = 100, kChildren = 1000; // 100,000 keys two levels below the root key
constexpr int kFlatKeys = 100000;               // subkeys of one key

const char* const kKey = "SOFTWARE\\ORV\\Bench";

double Millis(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The temporary stream is closed at the end of its statement, so the text is on disk before the
// reload. The reload makes the next registry call read the file, which is what LoadAndSave times
// as the load.
void WriteStore(const std::string& text)
{
    std::filesystem::create_directories(VxHomeFolder());
    std::ofstream(VxRegistryStorePath(), std::ios::binary | std::ios::trunc) << text;
    VxRegistryReload();
}

bool g_ok = true;

// A failed check is printed and remembered in g_ok, and the run goes on, so later timings still
// appear and main turns the flag into the exit code.
void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "registry_bench: %s\n", what);
        g_ok = false;
    }
}

// Loads the store (the first call after a reload reads it), then saves it once.
void LoadAndSave(const char* what, const std::string& openPath)
{
    HKEY key = nullptr;
    LONG rc = ERROR_SUCCESS;
    const double load = Millis([&] { rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, openPath.c_str(), 0, KEY_ALL_ACCESS, &key); });
    Check(rc == ERROR_SUCCESS, "the store does not load");
    const DWORD one = 1;
    // Setting one small value is enough to cause a save, so the time reflects the size of the
    // store and not of the value.
    const double save =
        Millis([&] { rc = RegSetValueExA(key, "Saved", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4); });
    Check(rc == ERROR_SUCCESS, "the store is not saved");
    RegCloseKey(key);
    std::printf("%-40s load %8.1f ms, save %8.1f ms\n", what, load, save);
}

void ManyValues()
{
    std::string text = std::string("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\") + kKey + "]\r\n";
    for (int i = 0; i < kValues; ++i)
        text += "\"Value" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\r\n";
    WriteStore(text);
    LoadAndSave("a key with 100000 values:", kKey);
    HKEY key;
    DWORD values = 0;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key);
    // The names are asked for as "value..." while the store holds "Value...", so each lookup also
    // has to ignore case. Value 12345 must give 12345 % 10 = 5. The extra "Saved" value from
    // LoadAndSave is not among the names asked for.
    const double query = Millis([&] {
        for (int i = 0; i < kValues; ++i) {
            DWORD d = 0, size = 4;
            if (RegQueryValueExA(key, ("value" + std::to_string(i)).c_str(), nullptr, nullptr,
                    reinterpret_cast<BYTE*>(&d), &size) == ERROR_SUCCESS && d == static_cast<DWORD>(i % 10))
                ++values;
        }
    });
    RegCloseKey(key);
    Check(values == kValues, "values read back wrong");
    std::printf("%-40s %8.1f ms\n", "  each of them queried:", query);
}

void ManyKeys()
{
    std::string text = "REGEDIT4\r\n\r\n";
    for (int p = 0; p < kParents; ++p)
        for (int c = 0; c < kChildren; ++c)
            text += std::string("[HKEY_LOCAL_MACHINE\\") + kKey + "\\Parent" + std::to_string(p) + "\\Child" +
                    std::to_string(c) + "]\r\n\"Number\"=dword:00000001\r\n\r\n";
    WriteStore(text);
    LoadAndSave("100000 keys below 100 keys:", kKey);
}

void ManySubkeys()
{
    std::string text = "REGEDIT4\r\n\r\n";
    for (int i = 0; i < kFlatKeys; ++i)
        text += std::string("[HKEY_LOCAL_MACHINE\\") + kKey + "\\Key" + std::to_string(i) + "]\r\n\r\n";
    WriteStore(text);
    LoadAndSave("one key with 100000 subkeys:", kKey);
    HKEY key;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key);
    int listed = 0;
    const double list = Millis([&] {
        char name[64];
        // The increment of listed runs after a successful call and is skipped by the break, so it
        // counts names actually returned. Any error ends the loop, and an early end shows up as a
        // wrong count below.
        for (DWORD i = 0;; ++i, ++listed) {
            DWORD len = sizeof name;
            if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
        }
    });
    RegCloseKey(key);
    Check(listed == kFlatKeys, "subkeys listed wrong");
    std::printf("%-40s %8.1f ms\n", "  listed:", list);
}

void DeepestKeys()
{
    // kKey already has three levels, so depth starts at 3 and the finished path has
    // VX_REG_MAX_KEY_DEPTH levels. The letter changes with the depth: depth 3 gives 'd', depth 26
    // gives 'a' again.
    std::string path = kKey;
    for (int depth = 3; depth < VX_REG_MAX_KEY_DEPTH; ++depth)
        path += "\\" + std::string(VX_REG_MAX_KEY_NAME, static_cast<char>('a' + depth % 26));
    WriteStore("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + path + "]\r\n");
    LoadAndSave("512 levels of 255-character names:", path);
}

} // namespace

int main()
{
    // The process id keeps runs at the same time apart. Both variables must be set before the
    // first registry call, since the store paths are meant to lie below this folder.
    const auto base = std::filesystem::temp_directory_path() / ("vxreg-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(base / "run");
    setenv("VEXMARA_HOME", (base / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
    ManyValues();
    ManyKeys();
    ManySubkeys();
    DeepestKeys();
    // With an error code, remove_all reports a failed cleanup without throwing, so it cannot
    // change the result of the run.
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return g_ok ? 0 : 1;
}
