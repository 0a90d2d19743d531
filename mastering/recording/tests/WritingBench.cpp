// Writes a data layout of 650 MiB through the disc-making engine to an emulated recorder that
// has no speed limit, and prints the rate. Fails below the rate asked for.
//
// Usage: writing_bench WORKFOLDER [MIN_MB_PER_S]
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/MakeDisc.h"
#include "mastering/recording/Recorder.h"
#include "platform/devices/bus.h"
#include "platform/devices/disc.h"
#include "platform/win32/files.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 13;
constexpr size_t kFileBytes = 50u << 20;
constexpr BYTE kTarget = 3;

struct BenchApp : CVEXMARASettings, CRecordingHost {
    CRecorder recorder;
    CRecorder* GetRecorder() override { return &recorder; }
};

// Source files of varied bytes, made once and kept for the next run.
void MakeSources(const fs::path& dir)
{
    fs::create_directories(dir);
    std::vector<uint64_t> chunk(1 << 17);
    for (int i = 0; i < kFiles; ++i) {
        const fs::path p = dir / ("PART" + std::to_string(i) + ".BIN");
        std::error_code ec;
        if (fs::file_size(p, ec) == kFileBytes)
            continue;
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(i + 1);
        for (size_t done = 0; done < kFileBytes; done += chunk.size() * 8) {
            for (auto& v : chunk) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                v = x;
            }
            f.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 8));
        }
    }
}

CFileNode* Add(CVEXMARADoc& doc, const fs::path& p)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(p.string().c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    FindClose(h);
    return doc.AddFileNode(&fd, CString(p.string().c_str()), &doc.m_RootFolder, nullptr, PRIORITY_NORMAL);
}

// One run with the recorder model's write buffer (0: the built-in one); the rate in MB/s, or a
// negative number when the disc does not hold the session.
double RunOnce(const fs::path& work, DWORD writeBuffer)
{
    const fs::path home = work / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("VEXMARA_HOME", home.c_str(), 1);
    // An empty bus first, so that the recorder and its blank disc are made afresh.
    std::string err;
    for (const char* text : {"[adapter 0]\n",
                             "[adapter 0]\n[target 0:3]\nkind = yamaha-cdr100\ntray = blank\nblank-capacity = 400000\n"}) {
        {
            std::ofstream bus(home / "bus.conf.new");
            bus << text;
        }
        fs::rename(home / "bus.conf.new", home / "bus.conf");
        vx::dev::RefreshProcessBus(&err);
    }

    BenchApp app;
    app.m_bUseSystemTemp = FALSE;
    app.m_strTempDir = (work / "temp").string().c_str();
    fs::create_directories(work / "temp");
    app.m_nSmallFileThresholdKB = 200;
    app.m_bCopyFromRemovable = TRUE;
    app.m_bSCSIAsync = TRUE;
    app.m_bUseLogFile = FALSE;
    app.SetDefaultRecorder(0, kTarget, 0);
    if (!app.recorder.SelectDefault()) {
        std::fprintf(stderr, "no emulated recorder\n");
        return -1;
    }
    if (writeBuffer)
        app.recorder.m_selected[0].writeBufferSize[1] = writeBuffer;

    CVEXMARADoc doc;
    doc.NewImage(CDTYPE_DATA);
    doc.m_nSectorMode = SECTORS_MODE1;
    doc.m_nFileNameOption = FILENAMES_JOLIET;
    for (int i = 0; i < kFiles; ++i)
        if (!Add(doc, work / "src" / ("PART" + std::to_string(i) + ".BIN"))) {
            std::fprintf(stderr, "cannot add the sources\n");
            return -1;
        }
    DiscFreeBlocks(&doc) = 400000;
    DiscTrackCount(&doc) = 0;

    const auto start = std::chrono::steady_clock::now();
    const int r = MakeDisc(&doc, nullptr, 0, WRITEMODE_WRITE, 2, 0, TRUE, FALSE, 1, WRITEMETHOD_TAO, FALSE);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double mb = static_cast<double>(doc.m_nTotalBlocks) * 2048 / (1 << 20);
    const double rate = mb / seconds;
    std::printf("writing_bench: %.0f MiB data layout, %u-byte write buffer: %.2f s, %.0f MB/s, result %d\n", mb,
                app.recorder.m_selected[0].writeBufferSize[1], seconds, rate, r);

    auto device = vx::dev::ProcessBus().Device(0, kTarget);
    auto disc = device && device->DiscInTray() ? vx::dev::LoadDisc(device->DiscInTray()->path, &err) : nullptr;
    const bool written = disc && disc->sessions.size() == 1 && disc->sessions[0].tracks.size() == 1 &&
                         disc->UserBlocks(disc->sessions[0].tracks[0], false) == doc.m_nSessionBlocks;
    if (!written)
        std::printf("writing_bench: the disc does not hold the session %s\n", err.c_str());
    fs::remove_all(home);
    return r == 0 && written ? rate : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: writing_bench WORKFOLDER [MIN_MB_PER_S]\n");
        return 2;
    }
    const fs::path work = fs::absolute(argv[1]);
    const double minimum = argc > 2 ? std::atof(argv[2]) : 300.0;
    MakeSources(work / "src");
    // The built-in model's buffer (27 blocks a write) decides; a recorder with a buffer of 1 MiB
    // is shown beside it.
    const double rate = RunOnce(work, 0);
    const double large = RunOnce(work, 1u << 20);
    std::printf("writing_bench: %.0f MB/s with the model's buffer (at least %.0f asked), %.0f MB/s with 1 MiB\n",
                rate, minimum, large);
    return rate >= minimum && large > 0 ? 0 : 1;
}
