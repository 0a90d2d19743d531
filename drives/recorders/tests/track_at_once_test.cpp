// Track-at-once on every recorder family, through its driver: a data track from a genisoimage
// image written, closed and fixated, read back through the driver and through the emulated
// reader; a second session at the next writable address; a simulated run leaves the disc blank.
#include "drives/recorders/tests/recorder_bus.h"

#include "platform/devices/export.h"
#include "platform/devices/sector.h"

using namespace rectest;

namespace {

class TrackAtOnce : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        VxSetTestClock(1000, 1);  // the drivers' pauses and polls run at once
        FreshBus();
        Settle(GetParam().target);
        dir_ = Folder(std::string("tao-") + GetParam().name);
    }

    void TearDown() override { VxClearTestClock(); }

    std::string DiscPath() { return RecorderAt(GetParam().target)->DiscInTray()->path; }

    // Opens the next track, writes the image, closes the track and fixates (keeping the disc open).
    void WriteImage(const Bytes& image, bool keepOpen = true)
    {
        const Family& f = GetParam();
        Srb r;
        ASSERT_EQ(f.open(r, 0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2), 1u) << f.name;
        const DWORD st = WriteAll([&](const uint8_t* d, WORD n, WORD s) { return f.write(r, 0, d, n, s); },
                                  image.data(), static_cast<uint32_t>(image.size() / 2048), 2048);
        ASSERT_EQ(st, 1u) << f.name << " key " << int(r.Key()) << " asc " << int(r.Asc());
        ASSERT_EQ(f.close(r, 0), 1u) << f.name;
        ASSERT_EQ(f.fixate(r, keepOpen, 1), 1u) << f.name;
    }

    Bytes ReadThroughDriver(uint32_t start, uint32_t blocks)
    {
        const Family& f = GetParam();
        Bytes out(static_cast<size_t>(blocks) * 2048);
        Srb r;
        for (uint32_t at = 0; at < blocks;) {
            const WORD n = static_cast<WORD>(std::min<uint32_t>(16, blocks - at));
            if (f.read(r, start + at, out.data() + static_cast<size_t>(at) * 2048, n, 2048) != 1)
                return {};
            at += n;
        }
        return out;
    }

    std::string dir_;
};

TEST_P(TrackAtOnce, DataTrackIsWrittenFixatedAndReadsBackAsTheImage)
{
    const Family& f = GetParam();
    const std::string iso = MakeIso(dir_, "first", 400000, 3);
    const Bytes image = ReadFile(iso);
    ASSERT_GT(image.size(), 0u);
    const uint32_t blocks = static_cast<uint32_t>(image.size() / 2048);

    Srb r;
    DWORD nwa = 1234;
    ASSERT_EQ(f.firstWritable(r, &nwa) & 0xFFFF, 1u);
    EXPECT_EQ(nwa, 0u);
    WriteImage(image);

    // The driver's disc information.
    DiscSummary s = f.info(r);
    ASSERT_EQ(s.status, 1u);
    ASSERT_EQ(s.tracks.size(), 1u);
    EXPECT_EQ(s.tracks[0].number, 1);
    EXPECT_EQ(s.tracks[0].start, 0u);
    EXPECT_EQ(s.tracks[0].length, blocks);
    EXPECT_GT(s.freeBlocks, 300000u);
    EXPECT_EQ(ReadThroughDriver(s.tracks[0].start, s.tracks[0].length), image);

    // Out of the recorder, into the reader: the same bytes, and isoinfo reads the track.
    const std::string path = DiscPath();
    ASSERT_EQ(f.openTray(r), 1u);
    WriteBus(path);  // into the reader's tray
    auto reader = Device(2);
    ASSERT_TRUE(reader && reader->MediumPresent());
    Bytes viaReader(image.size());
    for (uint32_t at = 0; at < blocks; at += 16) {
        const WORD n = static_cast<WORD>(std::min<uint32_t>(16, blocks - at));
        Srb rr;
        DWORD st = 0;
        for (int i = 0; i < 3 && st != 1; ++i)  // the first answer reports the new disc
            st = SONY_CDR_DiscRead(&rr, 0, 2, 0, at, viaReader.data() + static_cast<size_t>(at) * 2048,
                                   const_cast<WORD*>(&n), 2048, nullptr);
        ASSERT_EQ(st, 1u);
    }
    EXPECT_EQ(viaReader, image);

    std::string err;
    auto disc = vx::dev::LoadDisc(path, &err);
    ASSERT_TRUE(disc) << err;
    EXPECT_EQ(disc->state, vx::dev::DiscState::Appendable);
    const std::string outDir = dir_ + "/out";
    vx::dev::ExportResult exported;
    ASSERT_TRUE(vx::dev::ExportDisc(*disc, outDir, &exported, &err)) << err;
    const std::string out = outDir + "/track01.iso";
    EXPECT_EQ(ReadFile(out), image);
    std::string listing;
    ASSERT_EQ(rectest::Run({"isoinfo", "-i", out, "-J", "-f"}, &listing), 0);
    EXPECT_NE(listing.find("/BIG.BIN"), std::string::npos) << listing;
    EXPECT_NE(listing.find("/DOCS/Readme file.txt"), std::string::npos) << listing;
}

TEST_P(TrackAtOnce, SecondSessionFollowsAtTheNextWritableAddress)
{
    const Family& f = GetParam();
    const Bytes first = ReadFile(MakeIso(dir_, "s1", 200000, 5));
    WriteImage(first);

    Srb r;
    DWORD nwa = 0;
    ASSERT_EQ(f.firstWritable(r, &nwa) & 0xFFFF, 1u);
    const uint32_t firstBlocks = static_cast<uint32_t>(first.size() / 2048);
    EXPECT_EQ(nwa, firstBlocks + 6750 + 4500 + 150);  // lead-out, lead-in and pre-gap

    const Bytes second = ReadFile(MakeIso(dir_, "s2", 150000, 9, nwa));
    ASSERT_GT(second.size(), 0u);
    WriteImage(second, false);

    DiscSummary s = f.info(r);
    ASSERT_EQ(s.tracks.size(), 2u);
    EXPECT_EQ(s.tracks[1].number, 2);
    EXPECT_EQ(s.tracks[1].start, nwa);
    EXPECT_EQ(s.tracks[1].length, second.size() / 2048);
    EXPECT_EQ(ReadThroughDriver(nwa, s.tracks[1].length), second);
    EXPECT_EQ(ReadThroughDriver(0, firstBlocks), first);

    // The disc was finalized: no address to write at.
    std::string err;
    auto disc = vx::dev::LoadDisc(DiscPath(), &err);
    ASSERT_TRUE(disc) << err;
    EXPECT_EQ(disc->state, vx::dev::DiscState::Closed);
    ASSERT_EQ(disc->sessions.size(), 2u);
    EXPECT_EQ(disc->sessions[1].tracks.front().start, static_cast<int32_t>(nwa));
    EXPECT_NE(f.firstWritable(r, &nwa), 1u);
}

TEST_P(TrackAtOnce, SimulatedRunLeavesTheDiscBlank)
{
    const Family& f = GetParam();
    const Bytes image = ReadFile(MakeIso(dir_, "sim", 100000, 11));
    Srb r;
    ASSERT_EQ(f.open(r, 0, CDR_OPEN_TEST_WRITE, CDR_FORM_MODE1, 2), 1u);
    ASSERT_EQ(WriteAll([&](const uint8_t* d, WORD n, WORD s) { return f.write(r, 0, d, n, s); }, image.data(),
                       static_cast<uint32_t>(image.size() / 2048), 2048),
              1u);
    ASSERT_EQ(f.close(r, 0), 1u);

    DiscSummary s = f.info(r);
    EXPECT_EQ(s.status, 1u);
    EXPECT_TRUE(s.tracks.empty());
    std::string err;
    auto disc = vx::dev::LoadDisc(DiscPath(), &err);
    ASSERT_TRUE(disc) << err;
    EXPECT_EQ(disc->state, vx::dev::DiscState::Blank);
    EXPECT_TRUE(disc->sessions.empty() || disc->sessions.front().tracks.empty());
    DWORD nwa = 99;
    ASSERT_EQ(f.firstWritable(r, &nwa) & 0xFFFF, 1u);
    EXPECT_EQ(nwa, 0u);
}

INSTANTIATE_TEST_SUITE_P(Families, TrackAtOnce, ::testing::ValuesIn(Families()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
