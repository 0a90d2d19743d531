// Track-at-once on every recorder family, through its driver: a data track from a genisoimage
// image written, closed and fixated, read back through the driver and through the emulated
// reader; a second session at the next writable address; a simulated run leaves the disc blank,
// and a fixation in test-write mode writes nothing.
#include "drives/recorders/tests/recorder_bus.h"

#include "platform/devices/export.h"
#include "platform/devices/sector.h"

using namespace rectest;

namespace {

// Runs each test once per recorder family. SetUp gives every run a fresh bus with the family's
// recorder settled at its target, so no test depends on a disc that another one wrote. The family
// name goes into the working folder, which keeps the images of different families apart.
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

    // Path of the emulated disc's file. It goes through the disc in the tray, so it must be asked
    // for before the tray is opened; the first test stores the path for that reason.
    std::string DiscPath() { return RecorderAt(GetParam().target)->DiscInTray()->path; }

    // Opens the next track, writes the image, closes the track and fixates (keeping the disc open).
    void WriteImage(const Bytes& image, bool keepOpen = true)
    {
        // The ASSERT lines end only this helper and not the test that called it, so after a
        // failure here the caller's own checks still run and may fail as well.
        const Family& f = GetParam();
        Srb r;
        ASSERT_EQ(f.open(r, 0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2), 1u) << f.name;
        // The block count is a whole division: an image of 800768 bytes gives 391 blocks. Bytes
        // beyond the last full block would not be written, so the images have to be multiples of
        // 2048 for the comparisons to hold.
        const DWORD st = WriteAll([&](const uint8_t* d, WORD n, WORD s) { return f.write(r, 0, d, n, s); },
                                  image.data(), static_cast<uint32_t>(image.size() / 2048), 2048);
        ASSERT_EQ(st, 1u) << f.name << " key " << int(r.Key()) << " asc " << int(r.Asc());
        // The order matters: the track is closed first, and the fixation then works on a session
        // whose track is complete. The simulated test shows what a fixation answers when the
        // session has no track.
        ASSERT_EQ(f.close(r, 0), 1u) << f.name;
        ASSERT_EQ(f.fixate(r, keepOpen, 1), 1u) << f.name;
    }

    // Reads in pieces of at most 16 blocks, so 40 blocks go as 16, 16 and 8. A failed read returns
    // an empty buffer instead of a partial one, which can't equal a non-empty image, so the
    // caller's EXPECT_EQ reports it.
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

// Checks one written track in three ways: through the recorder's own driver, through the reader
// after the disc has moved there, and by loading the disc file and exporting the track for
// isoinfo. A mistake shared by a driver's write and read would still show in the other two.
TEST_P(TrackAtOnce, DataTrackIsWrittenFixatedAndReadsBackAsTheImage)
{
    const Family& f = GetParam();
    const std::string iso = MakeIso(dir_, "first", 400000, 3);
    const Bytes image = ReadFile(iso);
    ASSERT_GT(image.size(), 0u);
    const uint32_t blocks = static_cast<uint32_t>(image.size() / 2048);

    Srb r;
    // Starts at a value that is not the expected one, so the 0 checked below must have been stored
    // by the call.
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
    EXPECT_EQ(s.tracks[0].length, blocks + 2);  // the track's two run-out blocks
    EXPECT_GT(s.freeBlocks, 300000u);
    EXPECT_EQ(ReadThroughDriver(s.tracks[0].start, blocks), image);
    // The two blocks after the image are the run-out counted in the length above, and they read
    // back as zeros.
    EXPECT_EQ(ReadThroughDriver(s.tracks[0].start + blocks, 2), Bytes(2 * 2048, 0));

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
        // A changed medium makes the drive answer one command with an error before it works
        // normally, so each piece gets up to three tries. The loop stops at the first status of 1,
        // and st starts at 0 so that the first try always happens.
        for (int i = 0; i < 3 && st != 1; ++i)  // the first answer reports the new disc
            st = SONY_CDR_DiscRead(&rr, 0, 2, 0, at, viaReader.data() + static_cast<size_t>(at) * 2048,
                                   const_cast<WORD*>(&n), 2048, nullptr);
        ASSERT_EQ(st, 1u);
    }
    EXPECT_EQ(viaReader, image);

    std::string err;
    auto disc = vx::dev::LoadDisc(path, &err);
    ASSERT_TRUE(disc) << err;
    // WriteImage was called with keepOpen at its default of true, so the session is closed but the
    // disc still takes another one.
    EXPECT_EQ(disc->state, vx::dev::DiscState::Appendable);
    const std::string outDir = dir_ + "/out";
    vx::dev::ExportResult exported;
    ASSERT_TRUE(vx::dev::ExportDisc(*disc, outDir, &exported, &err)) << err;
    const std::string out = outDir + "/track01.iso";
    Bytes taken = ReadFile(out);
    EXPECT_EQ(taken, image);  // the track's data, without its run-out
    std::string listing;
    // With -J isoinfo lists the Joliet names, which keep the lower case and the space of the
    // second file; the plain ISO 9660 names would not match the text searched for.
    ASSERT_EQ(vxtest::Run({"isoinfo", "-i", out, "-J", "-f"}, &listing), 0);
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
    // For a first image of 200 blocks this gives 200 + 2 + 6750 + 4500 + 150 = 11602. The image
    // size comes from genisoimage, so the address is worked out from it and not written as a
    // constant.
    EXPECT_EQ(nwa, firstBlocks + 2 + 6750 + 4500 + 150);  // run-out, lead-out, lead-in and pre-gap

    // The second image can only be made now, because the address where it will start goes into it.
    const Bytes second = ReadFile(MakeIso(dir_, "s2", 150000, 9, nwa));
    ASSERT_GT(second.size(), 0u);
    WriteImage(second, false);

    DiscSummary s = f.info(r);
    EXPECT_EQ(s.sessions, 2);
    ASSERT_EQ(s.tracks.size(), 2u);
    EXPECT_EQ(s.tracks[1].number, 2);
    EXPECT_EQ(s.tracks[1].start, nwa);
    EXPECT_EQ(s.tracks[1].length, second.size() / 2048 + 2);
    EXPECT_EQ(ReadThroughDriver(nwa, static_cast<uint32_t>(second.size() / 2048)), second);
    // The first session is read again after the second was written, to show that the later write
    // left the earlier blocks alone.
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
    // The same steps as a real write follow, and each must report success: only the state of the
    // disc afterwards tells a simulated run from a real one.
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
    // Both forms count as blank: no session at all, or a first session that holds no track.
    EXPECT_TRUE(disc->sessions.empty() || disc->sessions.front().tracks.empty());
    DWORD nwa = 99;
    ASSERT_EQ(f.firstWritable(r, &nwa) & 0xFFFF, 1u);
    EXPECT_EQ(nwa, 0u);

    // Nothing was recorded, so a fixation finds the session empty, as after no track at all: the
    // Sony drive keeps its test write on after the close, the others are back to writing.
    EXPECT_EQ(f.fixate(r, true, 1), 4u);
    // Sense key 5 is ILLEGAL REQUEST. The additional code differs between the drives, so it comes
    // from the family's entry.
    EXPECT_EQ(r.Key(), 5);
    EXPECT_EQ(r.Asc(), f.emptySessionAsc);
    disc = vx::dev::LoadDisc(DiscPath(), &err);
    ASSERT_TRUE(disc) << err;
    EXPECT_EQ(disc->state, vx::dev::DiscState::Blank);
}

TEST_P(TrackAtOnce, FixationInTestWriteModeLeavesTheSessionOpen)
{
    const Family& f = GetParam();
    Srb r;
    ASSERT_EQ(f.open(r, 0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2), 1u);
    // Nothing reads this track as a file system, so a plain fill of 300 blocks is enough.
    const Bytes data(300 * 2048, 0x5A);
    ASSERT_EQ(WriteAll([&](const uint8_t* d, WORD n, WORD s) { return f.write(r, 0, d, n, s); }, data.data(), 300,
                       2048),
              1u);
    ASSERT_EQ(f.close(r, 0), 1u);
    // The track itself was written for real; test-write is switched on only between the close and
    // the fixation, so the fixation alone is simulated. It still reports success, and the open
    // session in the disc file is the proof that nothing was written.
    ASSERT_EQ(f.testWrite(r, true), 1u);
    EXPECT_EQ(f.fixate(r, false, 1), 1u);
    std::string err;
    auto disc = vx::dev::LoadDisc(DiscPath(), &err);
    ASSERT_TRUE(disc) << err;
    EXPECT_EQ(disc->state, vx::dev::DiscState::Appendable);
    ASSERT_EQ(disc->sessions.size(), 1u);
    EXPECT_FALSE(disc->sessions[0].closed);
    // The real fixation then closes it.
    ASSERT_EQ(f.testWrite(r, false), 1u);
    EXPECT_EQ(f.fixate(r, false, 1), 1u);
    disc = vx::dev::LoadDisc(DiscPath(), &err);
    ASSERT_TRUE(disc) << err;
    EXPECT_EQ(disc->state, vx::dev::DiscState::Closed);
}

// The family name becomes the last part of the test name. GoogleTest accepts only letters, digits
// and underscores there and wants each name once, which a new family's name must respect.
INSTANTIATE_TEST_SUITE_P(Families, TrackAtOnce, ::testing::ValuesIn(Families()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The block sizes of the copy program's track-at-once writes (its ...Ex opens and writes): audio
// with its sub-code, XA blocks without the header, and Form 2 blocks without their EDC.
class TrackAtOnceBlockSizes : public ::testing::Test {
protected:
    // No bus is set up here, since the test builds a new one for each row.
    void SetUp() override { VxSetTestClock(1000, 1); }
    void TearDown() override { VxClearTestClock(); }
};

TEST_F(TrackAtOnceBlockSizes, EveryBlockSizeOfTheCopyProgramIsTakenAndKept)
{
    // One open, write and close of a driver with its block size. The lambdas carry their own
    // target, form and size as literals, so a changed target or size has to be changed in them
    // too.
    struct Row {
        const char* name;
        BYTE target;
        WORD form;
        WORD size;
        std::function<CDR_RESULT(Srb&)> open;
        std::function<CDR_RESULT(Srb&, const uint8_t*, WORD)> write;
        std::function<CDR_RESULT(Srb&)> close;
        vx::dev::SectorFormat kept;  // how the blocks read back
        // Less than the block where part of it is not compared: of 2448 audio bytes the 96 of
        // sub-code are left out, and of 2336 XA bytes the last four.
        uint32_t compared;           // bytes of each block that come back as sent
    };
    const auto audio2448 = vx::dev::SectorFormat::Raw2352;
    const auto mode2 = vx::dev::SectorFormat::Mode2_2336;
    const Row rows[] = {
        {"Yamaha audio of 2448 bytes", 3, CDR_FORM_AUDIO, 2448,
         [](Srb& r) { return YAMAHA_CDR_TrackOpenEx(&r, 0, 3, 0, 0, 3, 3, 2, 1, 0, 0, 2448, 0); },
         [](Srb& r, const uint8_t* d, WORD n) {
             return YAMAHA_CDR_TrackWriteEx(&r, 0, 3, 0, 0, const_cast<uint8_t*>(d), n, 2448, 0, nullptr);
         },
         [](Srb& r) { return YAMAHA_CDR_TrackClose(&r, 0, 3, 0, 0); }, audio2448, 2352},
        {"Yamaha XA of 2336 bytes", 3, CDR_FORM_MODE2, 2336,
         [](Srb& r) { return YAMAHA_CDR_TrackOpenEx(&r, 0, 3, 0, 0, 3, 2, 2, 1, 0, 0, 2336, 1); },
         [](Srb& r, const uint8_t* d, WORD n) {
             return YAMAHA_CDR_TrackWriteEx(&r, 0, 3, 0, 0, const_cast<uint8_t*>(d), n, 2336, 1, nullptr);
         },
         [](Srb& r) { return YAMAHA_CDR_TrackClose(&r, 0, 3, 0, 0); }, mode2, 2332},
        {"IMS XA of 2332 bytes", 4, CDR_FORM_MODE2, 2332,
         [](Srb& r) { return IMS_CDR_TrackOpenEx(&r, 0, 4, 0, 0, 3, 2, 2, 0, 2332, 1, 0); },
         [](Srb& r, const uint8_t* d, WORD n) {
             return IMS_CDR_TrackWriteEx(&r, 0, 4, 0, 0, const_cast<uint8_t*>(d), n, 2332, 1, nullptr);
         },
         [](Srb& r) { return IMS_CDR_TrackClose(&r, 0, 4, 0, 0); }, mode2, 2332},
        {"Ricoh XA of 2336 bytes", 5, CDR_FORM_MODE2, 2336,
         [](Srb& r) { return RICOH2_CDR_TrackOpenEx(&r, 0, 5, 0, 0, 3, 2, 2, 2336, 0); },
         [](Srb& r, const uint8_t* d, WORD n) {
             return RICOH2_CDR_TrackWriteEx(&r, 0, 5, 0, 0, const_cast<uint8_t*>(d), n, 2336, 0, nullptr);
         },
         [](Srb& r) { return RICOH2_CDR_TrackClose(&r, 0, 5, 0, 0); }, mode2, 2332},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new bus per row means a blank disc, so the track found below at session 0, track 0 is
        // the one this row wrote.
        FreshBus();
        Settle(row.target);
        const uint32_t blocks = 60;
        Bytes data(static_cast<size_t>(blocks) * row.size);
        for (uint32_t b = 0; b < blocks; ++b) {
            uint8_t* p = data.data() + static_cast<size_t>(b) * row.size;
            for (uint32_t i = 0; i < row.size; ++i)
                p[i] = static_cast<uint8_t>(b * 7 + i * 13);
            if (row.form == CDR_FORM_MODE2) {
                // The sub-header is four bytes given twice. In the third, 0x28 is the Form 2 bit
                // 0x20 with the data bit 0x08.
                const uint8_t sub[8] = {0, 0, 0x28, 0, 0, 0, 0x28, 0};  // Form 2 data
                std::memcpy(p, sub, 8);
            }
        }
        Srb r;
        ASSERT_EQ(row.open(r), 1u);
        ASSERT_EQ(WriteAll([&](const uint8_t* d, WORD n, WORD) { return row.write(r, d, n); }, data.data(), blocks,
                           row.size),
                  1u)
            << "asc " << std::hex << int(r.Asc());
        ASSERT_EQ(row.close(r), 1u);
        std::string err;
        auto disc = vx::dev::LoadDisc(RecorderAt(row.target)->DiscInTray()->path, &err);
        ASSERT_TRUE(disc) << err;
        ASSERT_EQ(disc->sessions.at(0).tracks.at(0).length, blocks + 2);
        const Bytes back = DiscBlocks(*disc, 0, blocks, row.kept);
        const uint32_t keptSize = vx::dev::SectorFormatSize(row.kept);
        ASSERT_EQ(back.size(), static_cast<size_t>(blocks) * keptSize);
        // The two buffers have different steps. Block 2 of the audio row starts at 2 * 2352 = 4704
        // in what was read and at 2 * 2448 = 4896 in what was sent.
        for (uint32_t b = 0; b < blocks; ++b)
            ASSERT_EQ(std::memcmp(back.data() + static_cast<size_t>(b) * keptSize,
                                  data.data() + static_cast<size_t>(b) * row.size, row.compared),
                      0)
                << "block " << b;
    }
}

}  // namespace
