// Track-at-once discs written through each family's driver, taken to the emulated reader and
// walked by the reader library with probing: the run-out and link blocks the recorders mark are
// where the walk finds each track's data to end, and the exported image holds the data alone.
#include "drives/reader/lorimet.h"
#include "drives/recorders/tests/recorder_bus.h"

#include "platform/devices/export.h"
#include "platform/devices/sector.h"

using namespace rectest;

namespace {

class TrackLinks : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        VxSetTestClock(1000, 1);
        FreshBus();
        Settle(GetParam().target);
        dir_ = Folder(std::string("links-") + GetParam().name);
    }
    void TearDown() override { VxClearTestClock(); }

    // One Mode 1 track of the given blocks, opened, written and closed through the driver.
    void WriteTrack(const Bytes& blocks)
    {
        const Family& f = GetParam();
        Srb r;
        ASSERT_EQ(f.open(r, 0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2), 1u);
        ASSERT_EQ(WriteAll([&](const uint8_t* d, WORD n, WORD s) { return f.write(r, 0, d, n, s); }, blocks.data(),
                           static_cast<uint32_t>(blocks.size() / 2048), 2048),
                  1u)
            << "key " << int(r.Key()) << " asc " << int(r.Asc());
        ASSERT_EQ(f.close(r, 0), 1u);
    }

    // Fixates, and puts the disc into the reader at target 2.
    std::string FixateAndMoveToReader()
    {
        const Family& f = GetParam();
        Srb r;
        EXPECT_EQ(f.fixate(r, false, 1), 1u);
        const std::string path = RecorderAt(f.target)->DiscInTray()->path;
        EXPECT_EQ(f.openTray(r), 1u);
        WriteBus(path);
        return path;
    }

    DWORD Walk(READER_DISC_INFO* info, BYTE probe)
    {
        std::memset(info, 0xCD, sizeof *info);
        SRB_ExecSCSICmd srb{};
        return QLX_GetDiscSessionTrackInfo(&srb, 0, 2, 0, info, probe, nullptr, nullptr);
    }

    std::string dir_;
};

Bytes Pattern(uint32_t blocks, uint32_t seed)
{
    Bytes b(static_cast<size_t>(blocks) * 2048);
    uint32_t x = seed;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

TEST_P(TrackLinks, ProbedWalkEndsTheTrackBeforeItsRunOut)
{
    const Bytes image = ReadFile(MakeIso(dir_, "data", 300000, 21));
    ASSERT_GT(image.size(), 0u);
    const uint32_t blocks = static_cast<uint32_t>(image.size() / 2048);
    WriteTrack(image);
    const std::string path = FixateAndMoveToReader();

    READER_DISC_INFO info;
    ASSERT_EQ(Walk(&info, 1), DWORD(SS_COMP));
    ASSERT_EQ(info.bTrackEntries, 1);
    EXPECT_EQ(+info.dwDiscBlocks, blocks + 2);
    EXPECT_EQ(+info.tracks[0].dwLength, blocks);
    EXPECT_EQ(info.tracks[0].bDataMode, 1);
    EXPECT_EQ(info.bSingleSession, 0);  // the probe moved the track's end
    EXPECT_EQ(+info.dwIdentity, blocks + (blocks + 2));

    // Without probing the walk takes the table of contents as it stands.
    ASSERT_EQ(Walk(&info, 0), DWORD(SS_COMP));
    EXPECT_EQ(+info.tracks[0].dwLength, blocks + 2);
    EXPECT_EQ(info.bSingleSession, 3);

    // The data reads up to its last block; the run-out does not read as user data.
    SRB_ExecSCSICmd srb{};
    Bytes buf(2048 * 2);
    ASSERT_EQ(QLX_Read(&srb, 0, 2, 0, buf.data(), blocks - 2, 2, 2048, nullptr), DWORD(SS_COMP));
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), image.end() - 2 * 2048));
    EXPECT_NE(QLX_Read(&srb, 0, 2, 0, buf.data(), blocks, 1, 2048, nullptr), DWORD(SS_COMP));
    EXPECT_EQ(srb.SenseArea[2] & 0x0F, 5);
    EXPECT_EQ(srb.SenseArea[12], 0x64);

    // The exported image is the written one, block for block.
    std::string err;
    auto disc = vx::dev::LoadDisc(path, &err);
    ASSERT_TRUE(disc) << err;
    vx::dev::ExportResult exported;
    ASSERT_TRUE(vx::dev::ExportDisc(*disc, dir_ + "/out", &exported, &err)) << err;
    EXPECT_TRUE(exported.warnings.empty());
    EXPECT_EQ(ReadFile(dir_ + "/out/track01.iso"), image);
}

TEST_P(TrackLinks, TwoTracksOfOneSessionAreEachCutAtTheirRunOut)
{
    const uint32_t n1 = 700, n2 = 450;
    const Bytes first = Pattern(n1, 5), second = Pattern(n2, 9);
    WriteTrack(first);
    WriteTrack(second);
    FixateAndMoveToReader();

    READER_DISC_INFO info;
    ASSERT_EQ(Walk(&info, 1), DWORD(SS_COMP));
    ASSERT_EQ(info.bTrackEntries, 2);
    const uint32_t start2 = n1 + 2 + 150;
    EXPECT_EQ(+info.tracks[0].dwStart, 0u);
    EXPECT_EQ(+info.tracks[0].dwLength, n1);  // the link block that follows stops the forward probe
    EXPECT_EQ(+info.tracks[1].dwStart, start2);
    EXPECT_EQ(+info.tracks[1].dwLength, n2);
    EXPECT_EQ(+info.tracks[1].dwPregap, 150u);
    EXPECT_EQ(info.bSingleSession, 0);

    // Both tracks read back through the reader as they were written.
    SRB_ExecSCSICmd srb{};
    Bytes buf(static_cast<size_t>(n1) * 2048);
    for (uint32_t at = 0; at < n1; at += 50)
        ASSERT_EQ(QLX_Read(&srb, 0, 2, 0, buf.data() + static_cast<size_t>(at) * 2048, at, 50, 2048, nullptr),
                  DWORD(SS_COMP));
    EXPECT_EQ(buf, first);
    buf.resize(static_cast<size_t>(n2) * 2048);
    for (uint32_t at = 0; at < n2; at += 50)
        ASSERT_EQ(QLX_Read(&srb, 0, 2, 0, buf.data() + static_cast<size_t>(at) * 2048, start2 + at, 50, 2048, nullptr),
                  DWORD(SS_COMP));
    EXPECT_EQ(buf, second);
}

INSTANTIATE_TEST_SUITE_P(Families, TrackLinks, ::testing::ValuesIn(Families()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
