// Test main: isolates each test process in folders of its own before any test runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <dlfcn.h>
#include <unistd.h>

namespace {

std::string MakeTempFolder(const char* tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("vxtest-") + tag + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// Removes the folders at the end unless the test run asks to keep them.
struct TempFolders : ::testing::Environment {
    std::string home, runtime;
    void TearDown() override
    {
        if (std::getenv("VX_KEEP_TEST_FILES"))
            return;
        std::error_code ec;
        if (!home.empty()) std::filesystem::remove_all(home, ec);
        if (!runtime.empty()) std::filesystem::remove_all(runtime, ec);
    }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    auto* folders = new TempFolders;
    if (!std::getenv("VX_SHARED_TEST_HOME")) {
        folders->home = MakeTempFolder("home");
        folders->runtime = MakeTempFolder("run");
        setenv("VEXMARA_HOME", folders->home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folders->runtime.c_str(), 1);
    }
    ::testing::AddGlobalTestEnvironment(folders);
    // A test program that carries the window layer answers its boxes and dialogs from the tests'
    // scripts; the layer never switches that on by itself.
    using EnterTestMode = void (*)(const char*);
    if (auto enter = reinterpret_cast<EnterTestMode>(dlsym(RTLD_DEFAULT, "VxEnterTestMode")))
        enter(VX_BINARY_DIR "/screenshots");
    return RUN_ALL_TESTS();
}
