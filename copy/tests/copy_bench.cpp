// How long a 650 MB disc takes to copy to one emulated recorder and to six at once, in one run.
// The recorders work at once, as on a real bus, so six take at most one and a half times as
// long as one.
//
//   copy_bench        VX_BENCH_METHOD=tao copies track-at-once; VX_BENCH_MB=100 a smaller disc
//
// Its folders go to memory (/dev/shm) when there is room there: what is measured is the
// emulation, not the disk's write-back of 5 GB of written discs.
#include "copy/copyengine.h"
#include "copy/tests/copytest.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>
#include <thread>

using namespace copytest;

namespace {

size_t DataBytes()
{
    const char* mb = std::getenv("VX_BENCH_MB");
    return (mb ? std::strtoul(mb, nullptr, 10) : 650u) * 1000u * 1000u;
}
constexpr double kGoal = 1.5;
const char kKind[] = "sony-cdu920s";
const std::vector<BYTE> kSix = {0, 1, 3, 4, 5, 6};

class QuietProgress : public CCopyProgress {
public:
    void SetupInfo(const READER_DISC_INFO*, int, int) override {}
    int UpdateProgress(DWORD, DWORD, int) override { return 0; }
    void SetStatusText(int, const std::string&) override {}
    void SetRemainingBlocks(DWORD, int) override {}
};

// A home in memory when it has room for the source and six written discs.
std::string MemoryHome()
{
    struct statvfs st {};
    if (statvfs("/dev/shm", &st) != 0 || static_cast<double>(st.f_bavail) * st.f_frsize < 7e9)
        return {};
    std::string pattern = "/dev/shm/vxbench-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

void WriteBusText(const std::string& text)
{
    const std::string path = vx::dev::BusConfigPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    rectest::WriteFile(path + ".new", text.data(), text.size());
    std::filesystem::rename(path + ".new", path);
    std::string err;
    ASSERT_TRUE(vx::dev::RefreshProcessBus(&err)) << err;
}

class CopyBench : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home_ = MemoryHome();
        if (!home_.empty())
            setenv("VEXMARA_HOME", home_.c_str(), 1);
        std::printf("folders in %s\n", vx::dev::VexmaraHome().c_str());
        const std::string dir = rectest::Folder("bench-source");
        const auto t0 = std::chrono::steady_clock::now();
        iso_ = rectest::MakeIso(dir, "data", DataBytes(), 5);
        std::filesystem::remove_all(dir + "/data-src");
        std::printf("source: %llu bytes of ISO image made in %.1f s\n",
                    static_cast<unsigned long long>(std::filesystem::file_size(iso_)),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    static void TearDownTestSuite()
    {
        if (!home_.empty())
            std::filesystem::remove_all(home_);
    }

    // A fresh bus: the source in the reader at target 2 and six blank recorders of one model.
    static void FreshBus()
    {
        WriteBusText("[adapter 0]\n");
        std::string text = "[adapter 0]\n[target 0:2]\nkind = cdrom\ntray = " + iso_ + "\n";
        for (BYTE t : kSix)
            text += "[target 0:" + std::to_string(t) + "]\nkind = " + kKind + "\ntray = blank\n";
        WriteBusText(text);
        rectest::Settle(2);
        for (BYTE t : kSix)
            rectest::Settle(t);
    }

    // Seconds the copy to these writers took; each written disc is checked against the source.
    double Copy(const std::vector<BYTE>& writers, int method)
    {
        FreshBus();
        CReader reader;
        CRecorder rec;
        READER_DISC_INFO info{};
        std::vector<BYTE> buffer(COPY_BUFFER_BYTES);
        EXPECT_EQ(reader.SelectSource(0, 2, 0), 1);
        EXPECT_EQ(reader.ReadDiscInfo(&info, 0), 1u);
        ChooseWriters(rec, writers);
        std::map<BYTE, std::string> discs;
        for (BYTE t : writers) {
            discs[t] = rectest::RecorderAt(t)->DiscInTray()->path;
            // The log keeps the commands, not the 650 MB they carried.
            rectest::Device(t)->Log().SetDataLimit(0);
        }
        QuietProgress progress;
        CCopyEngine engine(rec, reader, progress);
        const auto t0 = std::chrono::steady_clock::now();
        const int result = engine.CopyFromCD(&info, 2, 0, 1, buffer.data(), COPY_BUFFER_BYTES, method);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(result, COPY_DONE);
        EXPECT_EQ(rec.CountFailed(), 0);
        for (BYTE t : writers)
            Judge(discs[t]);
        for (const auto& [t, path] : discs) {
            std::filesystem::remove(path);
            std::filesystem::remove(std::filesystem::path(path).replace_extension(".vxs"));
        }
        return seconds;
    }

    // The copy's data track holds the source's blocks: its length, and every 997th block.
    void Judge(const std::string& path)
    {
        SCOPED_TRACE(path);
        std::string err;
        auto d = vx::dev::LoadDisc(path, &err);
        ASSERT_TRUE(d) << err;
        ASSERT_EQ(d->sessions.size(), 1u);
        const auto& t = d->sessions[0].tracks.at(0);
        const uint32_t blocks = static_cast<uint32_t>(std::filesystem::file_size(iso_) / 2048);
        ASSERT_EQ(d->UserBlocks(t), blocks);
        FILE* f = std::fopen(iso_.c_str(), "rb");
        ASSERT_TRUE(f);
        std::vector<uint8_t> want(2048), raw(2352);
        std::vector<uint32_t> samples;
        for (uint32_t b = 0; b < blocks; b += 997)
            samples.push_back(b);
        samples.push_back(blocks - 1);
        for (uint32_t b : samples) {
            std::fseek(f, static_cast<long>(b) * 2048, SEEK_SET);
            ASSERT_EQ(std::fread(want.data(), 1, 2048, f), 2048u);
            ASSERT_EQ(d->ReadRaw(t.start + static_cast<int32_t>(b), raw.data()), vx::dev::ReadStatus::Ok);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), raw.begin() + 16)) << "block " << b;
        }
        std::fclose(f);
    }

    static std::string home_, iso_;
};

std::string CopyBench::home_, CopyBench::iso_;

TEST_F(CopyBench, SixRecordersTakeAtMostOneAndAHalfTimesOne)
{
    const char* m = std::getenv("VX_BENCH_METHOD");
    const bool tao = m && std::string(m) == "tao";
    const int method = tao ? COPY_TRACK_AT_ONCE : COPY_DISC_AT_ONCE;
    std::printf("copying %s to %s recorders\n", tao ? "track-at-once" : "disc-at-once", kKind);
    // Each copy is made twice, in turns, and the quicker time counts: other work on the machine
    // only ever makes a copy slower.
    double one = 1e9, six = 1e9;
    for (int round = 1; round <= 2; ++round) {
        const double a = Copy({1}, method);
        std::printf("round %d: one recorder  %6.2f s\n", round, a);
        const double b = Copy(kSix, method);
        std::printf("round %d: six recorders %6.2f s\n", round, b);
        one = std::min(one, a);
        six = std::min(six, b);
    }
    // The recorders' workers need six processors at once: other work on the machine shows here.
    std::ifstream load("/proc/loadavg");
    std::string avg;
    load >> avg;
    std::printf("processors: %u, load average: %s\n", std::thread::hardware_concurrency(), avg.c_str());
    const double ratio = six / one;
    std::printf("one recorder %.2f s, six recorders %.2f s: six / one = %.2f (goal: at most %.1f) - %s\n", one, six,
                ratio, kGoal, ratio <= kGoal ? "met" : "NOT met");
    EXPECT_LE(ratio, kGoal);
}

} // namespace
