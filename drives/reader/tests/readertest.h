// Helpers of the reader library's tests: the emulated bus, its command log, and discs made by
// independent tools.
#pragma once

#include "drives/reader/lorimet.h"
#include "drives/scsi/request.h"
#include "platform/aspi/aspiemu.h"
#include "platform/devices/bus.h"
#include "platform/devices/cdrom.h"
#include "platform/devices/tests/testtools.h"
#include "platform/win32/wintime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace readertest {

inline void WriteBus(const std::string& text)
{
    std::string path = vx::dev::BusConfigPath();
    vxtest::WriteFile(path + ".new", text);
    std::filesystem::rename(path + ".new", path);
    std::string err;
    vx::dev::RefreshProcessBus(&err);
}

inline std::shared_ptr<vx::dev::ScsiDevice> Device(BYTE ha, BYTE target)
{
    return vx::dev::ProcessBus().Device(ha, target);
}

inline vx::dev::CdromReader* Reader(BYTE ha, BYTE target)
{
    return dynamic_cast<vx::dev::CdromReader*>(Device(ha, target).get());
}

// Commands the device saw, in order.
inline std::vector<vx::dev::LogEntry> Log(BYTE ha, BYTE target)
{
    return Device(ha, target)->Log().Entries();
}

inline std::vector<BYTE> Opcodes(BYTE ha, BYTE target)
{
    std::vector<BYTE> out;
    for (const auto& e : Log(ha, target))
        out.push_back(e.Opcode());
    return out;
}

inline size_t Count(BYTE ha, BYTE target, BYTE opcode)
{
    return Device(ha, target)->Log().EntriesFor(opcode).size();
}

inline void ClearLog(BYTE ha, BYTE target)
{
    Device(ha, target)->Log().Clear();
}

// Takes in the unit attention of a fresh disc, so that a test's first command sees the disc.
inline void Settle(BYTE ha, BYTE target)
{
    SRB_ExecSCSICmd srb;
    for (int i = 0; i < 3; ++i)
        if (QLX_TestUnitReady(CDCLASS_OTHER, &srb, ha, target, 0, nullptr) == SS_COMP)
            break;
    ClearLog(ha, target);
}

inline void AddFault(BYTE ha, BYTE target, const std::string& rule)
{
    vx::dev::Fault f;
    std::string why;
    ASSERT_TRUE(vx::dev::Fault::Parse(rule, &f, &why)) << rule << ": " << why;
    Device(ha, target)->Faults().Add(f);
}

// The test clock for the length of a scope: waits of 20 or 60 seconds run at once.
struct TestClock {
    explicit TestClock(DWORD step = 5) { VxSetTestClock(1000, step); }
    ~TestClock() { VxClearTestClock(); }
};

// Raw PCM frames (2352 bytes each) of a sox tone: exactly `frames` CD frames.
inline std::vector<uint8_t> MakeTone(const std::string& dir, const std::string& name, uint32_t frames, int freq,
                                     std::string* wavPath = nullptr)
{
    std::string wav = dir + "/" + name + ".wav";
    // The rate goes before -n: synth makes its samples at the input's rate.
    vxtest::Run({"sox", "-r", "44100", "-c", "2", "-n", "-b", "16", "-e", "signed-integer", wav, "synth",
                 std::to_string(frames * 588) + "s", "sine", std::to_string(freq)});
    if (wavPath)
        *wavPath = wav;
    std::vector<uint8_t> pcm = vxtest::WaveSamples(wav);
    EXPECT_EQ(pcm.size(), static_cast<size_t>(frames) * 2352) << wav;
    return pcm;
}

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t offset, size_t len)
{
    if (offset >= v.size())
        return {};
    return std::vector<uint8_t>(v.begin() + static_cast<long>(offset),
                                v.begin() + static_cast<long>(std::min(v.size(), offset + len)));
}

inline DWORD FileBlocks(const std::string& path, DWORD blockSize = 2048)
{
    return static_cast<DWORD>(std::filesystem::file_size(path) / blockSize);
}

} // namespace readertest
