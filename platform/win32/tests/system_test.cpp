/*
 * Checks the process-level part of the Win32 layer against the real system: environment and
 * folders, temporary files, starting programs, help and beep calls, priority, memory and loaded
 * modules. The tests share process-wide state, namely the environment, the current directory, the
 * hooks, the help record and the priority class. Several of them therefore put that state back
 * before they end. Results that would need a viewer, a help window or a speaker are caught by
 * hooks, which are removed by passing null. Failures are checked in pairs, first the return value
 * and then GetLastError, before another call can change it.
 */
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/tests/test_util.h"
#include "platform/win32/wintime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Restores one environment variable at the end of the scope, so a test may change it freely. The
// destructor also runs when a test leaves early.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : m_name(name)
    {
        const char* v = std::getenv(name);
        // A variable that was unset must be told from one that was set but empty: the first is
        // removed again at the end, the second is written back.
        m_had = v != nullptr;
        if (v)
            m_value = v;
    }
    ~EnvGuard()
    {
        if (m_had)
            setenv(m_name.c_str(), m_value.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_value;
    bool m_had = false;
};

TEST(Win32System, EnvironmentAndFolders)
{
    // Both guards must exist before the first setenv, since they record the value found at
    // construction.
    EnvGuard tmp("TMP"), temp("TEMP");
    const std::string folder = VxHomeFolder() + "/tmp";
    fs::create_directories(folder);
    setenv("TMP", folder.c_str(), 1);
    char buf[4096];
    DWORD n = GetTempPathA(sizeof buf, buf);
    EXPECT_EQ(folder + "/", std::string(buf, n));
    // A buffer of n bytes holds the path but not its closing zero, so the call returns the size it
    // needs, n + 1, instead of the length.
    EXPECT_EQ(n + 1, GetTempPathA(n, buf));
    // With TMP gone, TEMP decides the folder. The result gains a closing slash that the variable
    // does not have.
    unsetenv("TMP");
    setenv("TEMP", "/var/tmp", 1);
    EXPECT_EQ("/var/tmp/", VxTempFolder());

    n = GetEnvironmentVariableA("TEMP", buf, sizeof buf);
    // On success the length leaves out the zero: "/var/tmp" gives 8. With a buffer of 8 the zero
    // has no room, and the answer becomes the needed size, 9.
    EXPECT_EQ(8u, n);
    EXPECT_STREQ("/var/tmp", buf);
    EXPECT_EQ(9u, GetEnvironmentVariableA("TEMP", buf, 8));
    EXPECT_EQ(0u, GetEnvironmentVariableA("VX_SURELY_NOT_SET", buf, sizeof buf));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND), GetLastError());
    EXPECT_TRUE(SetEnvironmentVariableA("VX_SURELY_NOT_SET", "1"));
    EXPECT_EQ(1u, GetEnvironmentVariableA("VX_SURELY_NOT_SET", buf, sizeof buf));
    // A null value deletes the variable, which leaves the environment as it was before the test
    // set it.
    EXPECT_TRUE(SetEnvironmentVariableA("VX_SURELY_NOT_SET", nullptr));

    n = GetWindowsDirectoryA(buf, sizeof buf);
    EXPECT_EQ(VxHomeFolder() + "/windows", std::string(buf, n));
    EXPECT_TRUE(fs::is_directory(buf));
    // Position 0 means that the home folder begins with the value of VEXMARA_HOME, so that
    // variable must be set when the test runs.
    EXPECT_EQ(0u, VxHomeFolder().find(std::getenv("VEXMARA_HOME")));
}

TEST(Win32System, TemporaryFilesAreExclusiveAndRemoved)
{
    const std::string folder = VxHomeFolder() + "/tmp";
    fs::create_directories(folder);
    std::string keptPath, removedPath;
    {
        // Two files made with the same folder, prefix and ending must get different names. The
        // inner block ends their lifetime, so the checks after it see what the destructors did.
        VxTempFile a = VxTempFile::Create(folder, "VX", ".TMP");
        VxTempFile b = VxTempFile::Create(folder, "VX", ".TMP");
        ASSERT_TRUE(a.IsOpen());
        ASSERT_TRUE(b.IsOpen());
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_EQ(0u, a.Path().find(folder + "/VX"));
        struct stat st;
        ASSERT_EQ(0, stat(a.Path().c_str(), &st));
        // Only the owner may read and write the file; group and others get no rights.
        EXPECT_EQ(0600u, st.st_mode & 0777);
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(a.Handle(), "data", 4, &n, nullptr));
        EXPECT_EQ("data", vxtest::ReadFile(a.Path()));
        removedPath = a.Path();
        // Keep hands back the path and cancels the removal, so b's file outlives its object while
        // a's does not.
        keptPath = b.Keep();
    }
    EXPECT_FALSE(fs::exists(removedPath));
    EXPECT_TRUE(fs::exists(keptPath));

    // A fixed name is made only when nothing is there, not even a link to somewhere else.
    const std::string fixed = folder + "/VEXMARA.TMP";
    {
        VxTempFile f = VxTempFile::CreateAt(fixed);
        ASSERT_TRUE(f.IsOpen());
        VxTempFile again = VxTempFile::CreateAt(fixed);
        EXPECT_FALSE(again.IsOpen());
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), again.Error());
        // The name must be free again here, because the symlink made below would fail on an
        // existing path.
        EXPECT_TRUE(f.Remove());
        EXPECT_FALSE(fs::exists(fixed));
    }
    const std::string victim = VxHomeFolder() + "/victim";
    vxtest::WriteFile(victim, "precious");
    // The link points at a file with known text. If CreateAt followed it, "precious" could be
    // lost; a failed CreateAt must not remove the link either.
    symlink(victim.c_str(), fixed.c_str());
    {
        VxTempFile f = VxTempFile::CreateAt(fixed);
        EXPECT_FALSE(f.IsOpen());
    }
    EXPECT_EQ("precious", vxtest::ReadFile(victim));
    EXPECT_TRUE(fs::is_symlink(fixed)) << "what someone else put there stays";

    char name[MAX_PATH];
    const UINT unique = GetTempFileNameA(folder.c_str(), "VEXMARA", 0, name);
    ASSERT_NE(0u, unique);
    char expected[64];
    // Three characters of the prefix are used, and the number follows in upper-case hex without
    // padding: "VEXMARA" and 0x1A2B would give "/VEX1A2B.TMP".
    std::snprintf(expected, sizeof expected, "/VEX%X.TMP", unique);
    EXPECT_EQ(folder + expected, name);
    EXPECT_TRUE(fs::exists(name));
    EXPECT_EQ(0x1234u, GetTempFileNameA(folder.c_str(), "ab", 0x1234, name));
    EXPECT_EQ(folder + "/ab1234.TMP", name);
    EXPECT_FALSE(fs::exists(name)) << "a given number only builds the name";
    // A folder path with a 300-character part cannot fit a name buffer of MAX_PATH (260)
    // characters.
    EXPECT_EQ(0u, GetTempFileNameA((folder + "/" + std::string(300, 'x')).c_str(), "ab", 0, name));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
}

TEST(Win32System, ProgramsStartWithAnArgumentVector)
{
    std::vector<std::vector<std::string>> started;
    // The hook takes the place of the real start. Its return value, 42, comes back through the
    // callers, which shows that they pass the result on.
    VxSetStartProgramHook([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return 42u;
    });
    // The relative log path below is completed from the current directory, so that must be the
    // home folder first.
    ASSERT_TRUE(SetCurrentDirectoryA(VxHomeFolder().c_str()));
    EXPECT_EQ(42u, VxOpenInViewer("logs/ERROR.LOG"));
    EXPECT_EQ(42u, VxOpenFileManager("/srv/cd image"));
    VxSetStartProgramHook(nullptr);
    ASSERT_EQ(2u, started.size());
    EXPECT_EQ((std::vector<std::string>{"xdg-open", VxHomeFolder() + "/logs/ERROR.LOG"}), started[0]);
    EXPECT_EQ((std::vector<std::string>{"xdg-open", "/srv/cd image"}), started[1]);

    // A real start: each argument reaches the program as it is, nothing is read by a shell.
    const std::string odd = VxHomeFolder() + "/a b;c $(x)";
    // As with WinExec, a result above 31 means success and smaller values are error codes. The
    // blank, semicolon and $(x) in the name would be split or run if a shell saw them.
    EXPECT_GT(VxStartProgram({"touch", odd}), 31u);
    // The call does not wait for touch to finish, so the test polls for up to 500 × 10 ms, which
    // is 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(odd); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_EQ(static_cast<UINT>(ERROR_FILE_NOT_FOUND), VxStartProgram({"/no/such/program"}));
    EXPECT_EQ(static_cast<UINT>(ERROR_FILE_NOT_FOUND), VxStartProgram({}));
}

TEST(Win32System, HelpCallsAreShownAndRecorded)
{
    // The record of help calls is shared by the process, so it is emptied before the count of
    // three is checked.
    VxClearHelpCalls();
    testing::internal::CaptureStderr();
    VxWinHelp(5507, HELP_CONTEXT);
    VxWinHelp(0, HELP_QUIT);
    // HELP_QUIT prints nothing, yet it is still recorded as the second call.
    EXPECT_EQ("Help topic 5507\n", testing::internal::GetCapturedStderr());
    std::vector<std::string> shown;
    VxSetHelpHook([&](DWORD, UINT, const std::string& text) { shown.push_back(text); });
    VxWinHelp(8510, HELP_CONTEXT);
    VxSetHelpHook(nullptr);
    EXPECT_EQ((std::vector<std::string>{"Help topic 8510"}), shown);
    const auto calls = VxHelpCalls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(5507u, calls[0].context);
    EXPECT_EQ(static_cast<UINT>(HELP_QUIT), calls[1].command);
    EXPECT_EQ(8510u, calls[2].context);

    int beeps = 0;
    VxSetBeepHook([&](UINT) { ++beeps; });
    EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
    VxSetBeepHook(nullptr);
    // With the hook removed, MessageBeep still succeeds but the counter stays at 1.
    EXPECT_TRUE(MessageBeep(MB_OK));
    EXPECT_EQ(1, beeps);
}

TEST(Win32System, PriorityClass)
{
    EXPECT_EQ(static_cast<DWORD>(NORMAL_PRIORITY_CLASS), GetPriorityClass(GetCurrentProcess()));
    // Raising the priority may need a right that the user lacks, so both outcomes are accepted and
    // each is checked in full.
    if (SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS)) {
        EXPECT_EQ(static_cast<DWORD>(HIGH_PRIORITY_CLASS), GetPriorityClass(GetCurrentProcess()));
        // A thread started now runs at the same priority.
        DWORD inThread = 0;
        // The join comes before inThread is read, so the value is complete and there is no race.
        std::thread([&] { inThread = GetPriorityClass(GetCurrentProcess()); }).join();
        EXPECT_EQ(static_cast<DWORD>(HIGH_PRIORITY_CLASS), inThread);
        EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS));
    } else {
        // Without the right to raise it, the priority stays as it was.
        EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
        EXPECT_EQ(static_cast<DWORD>(NORMAL_PRIORITY_CLASS), GetPriorityClass(GetCurrentProcess()));
    }
    EXPECT_FALSE(SetPriorityClass(GetCurrentProcess(), 0x1234));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    // 0x40 is not a handle to this process, so the handle is refused although the priority class
    // is valid.
    EXPECT_FALSE(SetPriorityClass(reinterpret_cast<HANDLE>(0x40), HIGH_PRIORITY_CLASS));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(Win32System, MemoryAndModules)
{
    // GHND asks for movable memory filled with zeros. The block must be locked to get a pointer,
    // and the loop checks that each byte is zero.
    HGLOBAL h = GlobalAlloc(GHND, 63504);
    ASSERT_NE(nullptr, h);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(63504u, GlobalSize(h));
    bool zero = true;
    for (size_t i = 0; i < 63504; ++i)
        zero = zero && p[i] == 0;
    EXPECT_TRUE(zero);
    EXPECT_TRUE(VirtualLock(p, 63504));
    EXPECT_TRUE(VirtualUnlock(p, 63504));
    GlobalUnlock(h);
    EXPECT_EQ(nullptr, GlobalFree(h));

    MEMORYSTATUS ms;
    GlobalMemoryStatus(&ms);
    EXPECT_GT(ms.dwTotalPhys, 0u);
    // The total is held to 2 GB minus one byte, so it stays positive even in code that reads it as
    // a signed 32-bit number.
    EXPECT_LE(ms.dwTotalPhys, 0x7FFFFFFFu);
    EXPECT_LE(ms.dwAvailPhys, ms.dwTotalPhys);

    char name[4096];
    DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
    ASSERT_GT(n, 0u);
    EXPECT_EQ("win32_system_test", VxPathFileName(std::string(name, n)));
    char small[5];
    // A path that does not fit returns the buffer size, 5, and leaves four characters and a zero,
    // so the cut text is still a valid string.
    EXPECT_EQ(5u, GetModuleFileNameA(nullptr, small, sizeof small));
    EXPECT_EQ(4u, std::strlen(small));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

    HMODULE m = LoadLibraryA("libc.so.6");
    ASSERT_NE(nullptr, m);
    EXPECT_NE(nullptr, GetProcAddress(m, "getpid"));
    EXPECT_EQ(nullptr, GetProcAddress(m, "NoSuchEntryPoint"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
    n = GetModuleFileNameA(m, name, sizeof name);
    EXPECT_NE(std::string::npos, std::string(name, n).find("libc.so.6"));
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(nullptr, LoadLibraryA("/no/such/library.so"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
}

} // namespace
