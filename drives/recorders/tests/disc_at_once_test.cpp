// Disc-at-once on every recorder family that has it: a Mode 1 data track from a genisoimage image
// and two audio tracks from sox WAVE files, laid out by a cue sheet of the programs' layouts
// (the Sony one for the Sony family, the Yamaha one for the others, whose hosts send the pre-gaps).
#include "drives/recorders/tests/recorder_bus.h"

#include "platform/devices/sector.h"

using namespace rectest;

namespace {

// Each recorder family burns the same three tracks in one disc-at-once run, and the result is
// compared with its sources. SetUp builds the sources, CueSheet describes them, and SendDisc
// streams them in the sheet's order between the family's daoStart and daoFinish. One test then
// checks the disc through the driver, the stored disc file and the exported tracks; the other runs
// the same sequence as a simulation and expects a blank disc.
class DiscAtOnce : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        VxSetTestClock(1000, 1);
        FreshBus();
        Settle(GetParam().target);
        // The family name in the folder keeps the sources and exports of the parameterised runs
        // apart.
        dir_ = Folder(std::string("dao-") + GetParam().name);
        image_ = ReadFile(MakeIso(dir_, "data", 250000, 21));
        wav1_ = WaveSamples(MakeWave(dir_, "one", 150, 440));
        wav2_ = WaveSamples(MakeWave(dir_, "two", 225, 660));
    }
    void TearDown() override { VxClearTestClock(); }

    // The division drops a partial block, so the whole-image comparisons hold only for an image
    // that is a multiple of 2048 bytes.
    uint32_t DataBlocks() const { return static_cast<uint32_t>(image_.size() / 2048); }

    Bytes CueSheet() const
    {
        const std::vector<CueTrack> t = {{true, DataBlocks()},
                                         {false, static_cast<uint32_t>(wav1_.size() / 2352)},
                                         {false, static_cast<uint32_t>(wav2_.size() / 2352)}};
        // The same flag decides in SendDisc whether zero blocks are sent, so the sheet and the
        // data stream must change together.
        return GetParam().hostSendsPregaps ? YamahaCueSheet(t) : SonyCueSheet(t);
    }

    // Sends the whole disc as the programs do: pre-gaps as zero blocks where the host gives them.
    DWORD SendDisc(Srb& r)
    {
        const Family& f = GetParam();
        auto write = [&](const uint8_t* d, WORD n, WORD s) { return f.daoWrite(r, d, n, s); };
        // Sized for the larger block, so one buffer serves the 2048-byte data pre-gap and the
        // 2352-byte audio ones.
        const Bytes zeros(150 * 2352, 0);
        // Starts as success because the first write is conditional; after a failure every later
        // write is skipped and the failing status is returned.
        DWORD st = 1;
        if (f.hostSendsPregaps)
            st = WriteAll(write, zeros.data(), 150, 2048);
        if (st == 1)
            st = WriteAll(write, image_.data(), DataBlocks(), 2048);
        for (const Bytes* w : {&wav1_, &wav2_}) {
            if (st == 1 && f.hostSendsPregaps)
                st = WriteAll(write, zeros.data(), 150, 2352);
            if (st == 1)
                st = WriteAll(write, w->data(), static_cast<uint32_t>(w->size() / 2352), 2352);
        }
        return st;
    }

    std::string dir_;
    Bytes image_, wav1_, wav2_;
};

TEST_P(DiscAtOnce, DataAndAudioTracksAreWrittenAsTheirSources)
{
    const Family& f = GetParam();
    ASSERT_EQ(wav1_.size(), 150u * 2352);
    Srb r;
    ASSERT_EQ(f.daoStart(r, CDR_OPEN_WRITE, CDR_FORM_MODE1, CueSheet()), 1u)
        << f.name << " key " << int(r.Key()) << " asc " << std::hex << int(r.Asc());
    ASSERT_EQ(SendDisc(r), 1u) << f.name << " key " << int(r.Key()) << " asc " << std::hex << int(r.Asc());
    EXPECT_EQ(f.daoFinish(r), 1u);

    const uint32_t n = DataBlocks(), l1 = 150, l2 = 225;
    DiscSummary s = f.info(r);
    ASSERT_EQ(s.status, 1u);
    ASSERT_EQ(s.tracks.size(), 3u);
    EXPECT_EQ(s.tracks[0].start, 0u);
    // Track 1 fills blocks 0 to n-1 and a 150-block pre-gap follows: with n = 300, track 2 starts
    // at 450 and track 3 at 300 + 300 + 150 = 750.
    EXPECT_EQ(s.tracks[1].start, n + 150);
    EXPECT_EQ(s.tracks[2].start, n + 300 + l1);

    const std::string path = RecorderAt(f.target)->DiscInTray()->path;
    std::string err;
    // Loading the stored disc checks what was recorded without relying on the driver's own
    // answers.
    auto disc = vx::dev::LoadDisc(path, &err);
    ASSERT_TRUE(disc) << err;
    EXPECT_EQ(disc->state, vx::dev::DiscState::Closed);
    ASSERT_EQ(disc->sessions.size(), 1u);
    const auto& tracks = disc->sessions[0].tracks;
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].length, n);
    EXPECT_EQ(tracks[1].length, l1);
    EXPECT_EQ(tracks[2].length, l2);
    // The pre-gap has to come out the same whether the host sent it or not.
    EXPECT_EQ(tracks[1].pregap, 150u);
    EXPECT_EQ(DiscBlocks(*disc, 0, n, vx::dev::SectorFormat::User2048), image_);
    EXPECT_EQ(DiscBlocks(*disc, tracks[1].start, l1, vx::dev::SectorFormat::Raw2352), wav1_);
    EXPECT_EQ(DiscBlocks(*disc, tracks[2].start, l2, vx::dev::SectorFormat::Raw2352), wav2_);
    // Disc-at-once leaves some drives at 2352-byte blocks.
    ASSERT_EQ(f.blockSize(r, 2048), 1u);
    Bytes viaDriver(image_.size());
    // The whole track is read in one call, so its block count has to fit a WORD.
    ASSERT_EQ(f.read(r, 0, viaDriver.data(), static_cast<WORD>(n), 2048), 1u);
    EXPECT_EQ(viaDriver, image_);

    // Taken out with vxdisc: the WAVE files hold the sources, and cd-info reads the CUE/BIN.
    const std::string outDir = dir_ + "/out";
    ASSERT_EQ(vxtest::Run({std::string(VX_BINARY_DIR) + "/bin/vxdisc", "export", path, outDir}), 0);
    EXPECT_EQ(WaveSamples(outDir + "/track02.wav"), wav1_);
    EXPECT_EQ(WaveSamples(outDir + "/track03.wav"), wav2_);
    EXPECT_EQ(ReadFile(outDir + "/track01.iso"), image_);
    std::string out;
    ASSERT_EQ(vxtest::Run({"cd-info", "--no-header", "--no-device-info", "--no-cddb", "--cue-file",
                           outDir + "/disc.cue"},
                          &out),
              0)
        << out;
    // Pads to six digits as cd-info prints sector numbers: 450 becomes 000450.
    auto lsn = [](uint32_t v) {
        char t[16];
        std::snprintf(t, sizeof t, "%06u", v);
        return std::string(t);
    };
    EXPECT_NE(out.find("CD-ROM Track List (1 - 3)"), std::string::npos) << out;
    // Sector 0 shows as 00:02:00 because disc time runs 150 frames ahead, two seconds at 75 frames
    // each.
    EXPECT_NE(out.find("  1: 00:02:00  000000 data"), std::string::npos) << out;
    EXPECT_NE(out.find(lsn(n + 150) + " audio"), std::string::npos) << out;
    EXPECT_NE(out.find(lsn(n + 300 + l1) + " audio"), std::string::npos) << out;
    EXPECT_NE(out.find("ISO 9660: " + std::to_string(n) + " blocks"), std::string::npos) << out;
}

TEST_P(DiscAtOnce, SimulationLeavesTheDiscBlank)
{
    const Family& f = GetParam();
    Srb r;
    // Only the open mode differs from the real run; the cue sheet and all the data are still sent.
    ASSERT_EQ(f.daoStart(r, CDR_OPEN_TEST_WRITE, CDR_FORM_MODE1, CueSheet()), 1u);
    ASSERT_EQ(SendDisc(r), 1u);
    f.daoFinish(r);
    DiscSummary s = f.info(r);
    // Reading the disc information must succeed on a blank disc too, just with no tracks listed.
    EXPECT_EQ(s.status, 1u);
    EXPECT_TRUE(s.tracks.empty());
    std::string err;
    auto disc = vx::dev::LoadDisc(RecorderAt(f.target)->DiscInTray()->path, &err);
    ASSERT_TRUE(disc) << err;
    EXPECT_EQ(disc->state, vx::dev::DiscState::Blank);
}

// Test names come from the family names, which must therefore be unique and valid in a test name.
INSTANTIATE_TEST_SUITE_P(Families, DiscAtOnce, ::testing::ValuesIn(Families()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
