// The emulated recorder models as the programs find them: the inquiry strings of each row of the
// recorder model table select its drive class, and the reader library analyses what a recorder
// wrote, through the recorder itself, as the disc it is.
#include "drives/recorders/tests/recorder_bus.h"

#include "drives/reader/lorimet.h"

using namespace rectest;

namespace {

std::string Field(const BYTE* p, size_t n)
{
    std::string s(reinterpret_cast<const char*>(p), n);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

TEST(RecorderModels, InquiryStringsSelectTheDriveClasses)
{
    struct Row {
        const char* kind;
        const char* vendor;
        const char* product;
        BYTE type;
        DWORD driveClass;
    };
    const Row rows[] = {
        {"sony-cdu920s", "SONY", "CD-R   CDU920S", 5, 11},    {"sony-cdu924s", "SONY", "CD-R   CDU924S", 5, 11},
        {"yamaha-cdr100", "YAMAHA", "CDR100", 4, 10},         {"yamaha-cdr102", "YAMAHA", "CDR102", 4, 10},
        {"ims-cdd521", "IMS", "CDD521", 4, 13},               {"ims-cdd522", "IMS", "CDD522", 4, 13},
        {"ims-cdd2000", "IMS", "CDD2000", 5, 13},             {"philips-cdd2000", "PHILIPS", "CDD2000", 5, 13},
        {"hp-c4324", "HP", "C4324/C4325", 5, 13},             {"ricoh-ro1420c", "RICOH", "RO-1420C", 5, 12},
        {"acer-cr1420c", "ACER", "CR-1420C", 5, 12},
    };
    // Seven targets on each adapter; the adapters keep id 7.
    auto where = [](size_t i) { return std::make_pair(static_cast<BYTE>(i / 7), static_cast<BYTE>(i % 7)); };
    std::string bus = "[adapter 0]\n[adapter 1]\n";
    for (size_t i = 0; i < std::size(rows); ++i)
        bus += "[target " + std::to_string(where(i).first) + ":" + std::to_string(where(i).second) + "]\nkind = " +
               rows[i].kind + "\ntray = blank\n";
    const std::string path = vx::dev::BusConfigPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, bus.data(), bus.size());
    std::string err;
    ASSERT_TRUE(vx::dev::RefreshProcessBus(&err)) << err;
    ASSERT_EQ(vxrec::RecorderModels().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].kind);
        Srb r;
        BYTE inq[44] = {};
        const auto [ha, target] = where(i);
        ASSERT_EQ(QLX_Inquiry(&r, ha, target, 0, inq, 44, 0, nullptr), 1u);
        EXPECT_EQ(inq[0], rows[i].type);
        EXPECT_EQ(inq[2] & 7, 2);
        EXPECT_EQ(Field(inq + 8, 8), rows[i].vendor);
        EXPECT_EQ(Field(inq + 16, 16), rows[i].product);
        EXPECT_EQ(QLX_GetCDDriveType(&r, ha, target, 0, 0) & 0xFFFF, rows[i].driveClass);
    }
}

class ReaderWalk : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override { VxSetTestClock(1000, 1); }
    void TearDown() override { VxClearTestClock(); }
};

// A data track and an audio track written track-at-once, then analysed by the reader library
// on the recorder (the track-information walk, or for the Sony the table-of-contents walk).
TEST_P(ReaderWalk, FindsTheTracksTheRecorderWrote)
{
    const Family& f = GetParam();
    FreshBus();
    Settle(f.target);
    const std::string dir = Folder(std::string("walk-") + f.name);
    const Bytes image = ReadFile(MakeIso(dir, "data", 300000, 4));
    const Bytes audio = WaveSamples(MakeWave(dir, "tone", 300, 523));
    const uint32_t n = static_cast<uint32_t>(image.size() / 2048), l = 300;
    Srb r;
    ASSERT_EQ(f.open(r, 0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2), 1u);
    ASSERT_EQ(WriteAll([&](const uint8_t* d, WORD k, WORD s) { return f.write(r, 0, d, k, s); }, image.data(), n, 2048), 1u);
    ASSERT_EQ(f.close(r, 0), 1u);
    ASSERT_EQ(f.open(r, 0, CDR_OPEN_WRITE, CDR_FORM_AUDIO, 2), 1u);
    ASSERT_EQ(WriteAll([&](const uint8_t* d, WORD k, WORD s) { return f.write(r, 0, d, k, s); }, audio.data(), l, 2352), 1u);
    ASSERT_EQ(f.close(r, 0), 1u);
    ASSERT_EQ(f.fixate(r, false, 1), 1u);

    READER_DISC_INFO info{};
    ASSERT_EQ(QLX_GetDiscSessionTrackInfo(&r, 0, f.target, 0, &info, 0, nullptr, nullptr), 1u);
    ASSERT_EQ(info.bTrackEntries, 2);
    EXPECT_EQ(info.bKind, 1);
    // The track-information walk takes each track's run-out off when a track follows; the Sony's
    // table-of-contents walk keeps it.
    const bool tocWalk = std::string(f.name) == "Sony";
    EXPECT_EQ(info.tracks[0].dwStart, 0u);
    EXPECT_EQ(info.tracks[0].dwLength, tocWalk ? n + 2 : n);
    EXPECT_EQ(info.tracks[0].bDataMode, 1);
    EXPECT_EQ(info.tracks[1].dwStart, n + 2 + 150);
    EXPECT_EQ(info.tracks[1].dwLength, l + 2);
    EXPECT_EQ(info.tracks[1].bDataMode, READER_TRACK_AUDIO_MODE);
    EXPECT_EQ(info.tracks[1].dwPregap, 150u);

    // The audio comes back through the reader library's CD-DA read as it went in.
    Bytes back(static_cast<size_t>(l) * 2352);
    const DWORD cls = QLX_GetCDDriveType(&r, 0, f.target, 0, 0) & 0xFFFF;
    for (uint32_t at = 0; at < l; at += 25) {
        const WORD k = static_cast<WORD>(std::min<uint32_t>(25, l - at));
        ASSERT_EQ(QLX_ReadCDDA(&r, 0, f.target, 0, back.data() + static_cast<size_t>(at) * 2352, n + 152 + at, k, 2352,
                               0, nullptr, static_cast<BYTE>(cls)),
                  1u);
    }
    EXPECT_EQ(back, audio);
}

INSTANTIATE_TEST_SUITE_P(Families, ReaderWalk, ::testing::ValuesIn(Families()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
