// What the recording engine's tests share: an application stand-in that owns the settings and
// the recorder object, the emulated bus (the embedded default, or a description of the test's
// own), and the command logs of its devices.
#pragma once

#include "cmake/vxtest_process.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/Recorder.h"
#include "platform/classlib/gui/testhooks.h"
#include "platform/devices/bus.h"
#include "platform/win32/wintime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace rectest {

// The application object as far as the engine sees it.
struct TestApp : CVEXMARASettings, CRecordingHost {
    CRecorder recorder;
    CRecorder* GetRecorder() override { return &recorder; }
};

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Puts a bus description in place with fresh devices and blank discs; empty: the embedded
// default bus.
inline void UseBus(const std::string& text = std::string())
{
    const std::string path = vx::dev::BusConfigPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string err;
    // An empty bus first, so that every device is made again.
    WriteText(path + ".new", "[adapter 0]\n");
    std::filesystem::rename(path + ".new", path);
    vx::dev::RefreshProcessBus(&err);
    WriteText(path + ".new", text.empty() ? vx::dev::BusConfig::DefaultText() : text);
    std::filesystem::rename(path + ".new", path);
    ASSERT_TRUE(vx::dev::RefreshProcessBus(&err)) << err;
}

inline std::shared_ptr<vx::dev::ScsiDevice> Device(BYTE target)
{
    return vx::dev::ProcessBus().Device(0, target);
}

inline void AddFault(BYTE target, const std::string& text)
{
    vx::dev::Fault f;
    std::string why;
    ASSERT_TRUE(vx::dev::Fault::Parse(text, &f, &why)) << why;
    Device(target)->Faults().Add(f);
}

inline std::vector<vx::dev::LogEntry> Commands(BYTE target, int opcode = -1)
{
    auto d = Device(target);
    if (!d)
        return {};
    return opcode < 0 ? d->Log().Entries() : d->Log().EntriesFor(static_cast<uint8_t>(opcode));
}

inline void ClearLogs()
{
    for (BYTE t = 0; t < 7; ++t)
        if (auto d = Device(t))
            d->Log().Clear();
}

// Takes the unit attention of the freshly loaded discs: three TEST UNIT READY to each device; the
// command logs start empty after it.
inline void SettleDrives()
{
    for (BYTE t = 0; t < 7; ++t) {
        auto d = Device(t);
        if (!d)
            continue;
        uint8_t cdb[6] = {};
        vx::dev::ScsiReply rp;
        for (int i = 0; i < 3; ++i)
            vx::dev::ProcessBus().Command(0, t, 0, cdb, 6, nullptr, 0, vx::dev::DataDir::None, &rp);
        d->Log().Clear();
    }
}

// Selects the recorder at a target of adapter 0 as the one selected recorder; the command logs
// start empty after it.
inline bool SelectAt(TestApp& app, BYTE target)
{
    app.SetDefaultRecorder(0, target, 0);
    const bool ok = app.recorder.SelectDefault() && app.recorder.m_selected[0].target == target;
    ClearLogs();
    return ok;
}

// The fixture: test clock, fresh hooks, the default bus and the application stand-in.
class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VxResetTestHooks();
        VxSetTestClock(1000, 1);
        UseBus(BusText());
        app = std::make_unique<TestApp>();
    }
    void TearDown() override
    {
        app.reset();
        VxClearTestClock();
        EXPECT_EQ(VxUnusedAnswers(), 0);
    }
    virtual std::string BusText() const { return std::string(); }

    // Takes the unit attention of the freshly loaded discs.
    static void Settle() { SettleDrives(); }

    std::unique_ptr<TestApp> app;
};

} // namespace rectest
