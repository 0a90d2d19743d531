// Writer sets of several families: each writer is sent its own family's cue sheet, block sizes
// and byte order, or the set is refused before anything is written. And the cue sheets of both
// layouts, byte for byte.
#include "copy/copyengine.h"
#include "copy/sourcereader.h"
#include "copy/tests/copytest.h"
#include "platform/devices/sector.h"

#include <optional>

using namespace copytest;

namespace {

class NoProgress : public CCopyProgress {
public:
    void SetupInfo(const READER_DISC_INFO*, int, int) override {}
    int UpdateProgress(DWORD, DWORD, int) override { return 0; }
    void SetStatusText(int, const std::string&) override {}
    void SetRemainingBlocks(DWORD, int) override {}
};

class MixedSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        VxSetTestClock(1000, 1);
        VxResetTestHooks();
    }
    void TearDown() override { VxClearTestClock(); }

    void Start(const std::string& tray, const std::vector<BYTE>& targets, const std::string& extra = std::string())
    {
        dev_.Start(tray, targets, extra);
    }

    int Copy(int writeMethod)
    {
        CCopyEngine engine(rec_, reader_, progress_);
        return engine.CopyFromCD(info_.get(), 2, 0, 1, buffer_.data(), COPY_BUFFER_BYTES, writeMethod);
    }

    // The first write of a writer whose data begins with these bytes.
    static std::optional<vx::dev::LogEntry> WriteStarting(BYTE target, const Bytes& start)
    {
        for (const auto& e : rectest::Device(target)->Log().Entries())
            if ((e.Opcode() == 0x2A || e.Opcode() == 0xE1 || e.Opcode() == 0xE6) && e.dataOut.size() >= start.size() &&
                std::equal(start.begin(), start.end(), e.dataOut.begin()))
                return e;
        return std::nullopt;
    }

    // Only the trays were opened: no mode page, reservation, track, cue sheet or data went out.
    static bool NothingWritten(BYTE target)
    {
        for (const auto& e : rectest::Device(target)->Log().Entries())
            switch (e.Opcode()) {
            case 0x15: case 0x16: case 0x2A: case 0x35: case 0xE0: case 0xE1: case 0xE6: case 0xE9: case 0xEA:
            case 0xED:
                return false;
            default: break;
            }
        return true;
    }

    CopyDevices dev_;
    CReader& reader_ = dev_.reader;
    CRecorder& rec_ = dev_.rec;
    std::unique_ptr<READER_DISC_INFO>& info_ = dev_.info;
    std::vector<BYTE>& buffer_ = dev_.buffer;
    NoProgress progress_;
};

// Track-at-once: the Sony takes the data track's raw blocks as read, the Yamaha and the Philips
// its 2048 user bytes; the Philips takes audio most significant byte first.
TEST_F(MixedSet, TrackAtOnceSendsEachFamilyItsOwnBlocks)
{
    const MixedSource src = MakeMixedSource("mixed-tao");
    Start(src.cue, {3, 1, 4});
    ASSERT_EQ(Copy(COPY_TRACK_AT_ONCE), COPY_DONE);
    EXPECT_TRUE(rec_.Errors().empty());
    const Bytes user(src.image.begin(), src.image.begin() + 2048);
    const auto yamaha = WriteStarting(3, user);
    const auto ims = WriteStarting(4, user);
    ASSERT_TRUE(yamaha && ims);
    EXPECT_EQ(yamaha->bufLen, 27u * 2048);
    EXPECT_EQ(ims->bufLen, 27u * 2048);
    // The Sony's first data write: whole raw sectors (sync first).
    const auto sony = WriteStarting(1, Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(sony);
    EXPECT_EQ(sony->bufLen, 27u * 2352);
    Bytes swapped(src.audio1.begin(), src.audio1.begin() + 4096);
    SwapAudioBytes(swapped.data(), 4096);
    EXPECT_TRUE(WriteStarting(4, swapped));
    EXPECT_TRUE(WriteStarting(3, Bytes(src.audio1.begin(), src.audio1.begin() + 4096)));
    EXPECT_FALSE(WriteStarting(4, Bytes(src.audio1.begin(), src.audio1.begin() + 4096)));
}

// A Mode 2 track: 2352 bytes to the Sony, 2336 to the Yamaha and the Ricoh, 2332 to a Philips
// that is not the first writer.
TEST_F(MixedSet, AMode2TrackGoesOutInEachFamilysBlockSize)
{
    const std::string dir = rectest::Folder("mixed-mode2");
    Bytes bin;
    for (int i = 0; i < 400; ++i) {
        uint8_t in[2056] = {0, 0, 0x08, 0, 0, 0, 0x08, 0};
        for (int k = 0; k < 2048; ++k)
            in[8 + k] = static_cast<uint8_t>(i * 13 + k);
        uint8_t raw[2352];
        ASSERT_TRUE(vx::dev::BuildRawSector(vx::dev::SectorKind::Mode2Form1, i, in, vx::dev::SectorFormat::Xa2056, raw));
        bin.insert(bin.end(), raw, raw + 2352);
    }
    rectest::WriteFile(dir + "/xa.bin", bin.data(), bin.size());
    const std::string cue = "FILE xa.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n";
    rectest::WriteFile(dir + "/xa.cue", cue.data(), cue.size());
    Start(dir + "/xa.cue", {1, 3, 5, 4});
    ASSERT_EQ(info_->tracks[0].bDataMode, 2);
    ASSERT_EQ(Copy(COPY_TRACK_AT_ONCE), COPY_DONE);
    EXPECT_TRUE(rec_.Errors().empty()) << rec_.Errors().size();
    const Bytes afterHeader(bin.begin() + 16, bin.begin() + 16 + 64);
    const auto sony = WriteStarting(1, Bytes(bin.begin(), bin.begin() + 64));
    const auto yamaha = WriteStarting(3, afterHeader);
    const auto ricoh = WriteStarting(5, afterHeader);
    const auto ims = WriteStarting(4, afterHeader);
    ASSERT_TRUE(sony && yamaha && ricoh && ims);
    EXPECT_EQ(sony->bufLen, 27u * 2352);
    EXPECT_EQ(yamaha->bufLen, 27u * 2336);
    EXPECT_EQ(ricoh->bufLen, 27u * 2336);
    EXPECT_EQ(ims->bufLen, 27u * 2332);
}

// Disc-at-once with a Yamaha first: the Sony second gets the Sony cue sheet and no pre-gap
// blocks, the Yamaha its own with the pre-gaps; both discs are exact copies.
TEST_F(MixedSet, DiscAtOnceSendsEachFamilyItsOwnCueSheet)
{
    const MixedSource src = MakeMixedSource("mixed-dao");
    Start(src.cue, {3, 1});
    auto record = std::make_unique<READER_DISC_INFO>(*info_);
    std::vector<BYTE> sonyCue(CCopyEngine::CueSheetBytes(1, record.get()));
    WORD sonyLength = 0;
    CCopyEngine::BuildCueSheet(sonyCue.data(), &sonyLength, 1, record.get(), false);
    std::vector<BYTE> yamahaCue(CCopyEngine::CueSheetBytes(3, record.get()));
    WORD yamahaLength = 0;
    CCopyEngine::BuildCueSheet(yamahaCue.data(), &yamahaLength, 3, record.get(), false);
    ASSERT_EQ(Copy(COPY_DISC_AT_ONCE), COPY_DONE);
    EXPECT_TRUE(rec_.Errors().empty());
    auto sent = [](BYTE target, uint8_t op) {
        for (const auto& e : rectest::Device(target)->Log().Entries())
            if (e.Opcode() == op)
                return e.dataOut;
        return std::vector<uint8_t>();
    };
    EXPECT_EQ(sent(1, 0xE0), Bytes(sonyCue.begin(), sonyCue.begin() + sonyLength));
    EXPECT_EQ(sent(3, 0xEA), Bytes(yamahaCue.begin(), yamahaCue.begin() + yamahaLength));
    // The Sony got the source's blocks from the start to the lead-out and nothing more; the
    // Yamaha the first track's pre-gap besides.
    auto blocksSent = [](BYTE target, uint8_t op) {
        DWORD n = 0;
        for (const auto& e : rectest::Device(target)->Log().Entries())
            if (e.Opcode() == op)
                n += e.bufLen / 2352;
        return n;
    };
    EXPECT_EQ(blocksSent(1, 0xE1), info_->dwDiscBlocks);
    EXPECT_EQ(blocksSent(3, 0x2A), info_->dwDiscBlocks + 150);
    for (BYTE t : {1, 3}) {
        auto d = DiscAt(t);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->sessions.size(), 1u);
        ASSERT_EQ(d->sessions[0].tracks.size(), 3u);
        EXPECT_EQ(d->sessions[0].tracks[1].start, static_cast<int32_t>(src.Start2()));
        EXPECT_EQ(d->sessions[0].tracks[2].start, static_cast<int32_t>(src.Start3()));
    }
}

// A writer that cannot take disc-at-once, or a Mode 2 track, stops the pass before anything is
// sent to the writers but the trays' opening.
TEST_F(MixedSet, ASetThatCannotBeWrittenIsRefusedBeforeWriting)
{
    const MixedSource src = MakeMixedSource("mixed-refused");
    Start(src.cue, {1, 3, 6}, "[target 0:6]\nkind = ims-cdd521\ntray = blank\n");
    ASSERT_EQ(rec_.Writer(2).nDriverType, DRIVER_PHILIPS_CDD521);
    EXPECT_EQ(Copy(COPY_DISC_AT_ONCE), COPY_DAO_NOT_POSSIBLE);
    for (BYTE t : {1, 3, 6})
        EXPECT_TRUE(NothingWritten(t)) << int(t);

    const std::string dir = rectest::Folder("mixed-refused-xa");
    Bytes bin(300 * 2352);
    for (int i = 0; i < 300; ++i) {
        uint8_t in[2056] = {0, 0, 0x08, 0, 0, 0, 0x08, 0};
        ASSERT_TRUE(vx::dev::BuildRawSector(vx::dev::SectorKind::Mode2Form1, i, in, vx::dev::SectorFormat::Xa2056,
                                            bin.data() + static_cast<size_t>(i) * 2352));
    }
    rectest::WriteFile(dir + "/xa.bin", bin.data(), bin.size());
    const std::string cue = "FILE xa.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n";
    rectest::WriteFile(dir + "/xa.cue", cue.data(), cue.size());
    Start(dir + "/xa.cue", {3});
    WRITER_INFO ro1060c{};
    std::snprintf(ro1060c.szModelName, sizeof ro1060c.szModelName, "Ricoh RO1060C");
    ro1060c.bTarget = 6;
    ro1060c.nDriverType = DRIVER_RICOH_RO1060C;
    ASSERT_GT(rec_.AddWriter(&ro1060c), 0);
    EXPECT_EQ(Copy(COPY_TRACK_AT_ONCE), COPY_FORMAT_NOT_WRITABLE);
    EXPECT_TRUE(NothingWritten(3));
}

// The cue sheets of an audio CD whose second track follows the first without a pre-gap.
TEST_F(MixedSet, CueSheetsOfBothLayouts)
{
    READER_DISC_INFO d{};
    d.bKind = 0;
    d.bTracks = 2;
    d.bTrackEntries = 2;
    d.dwDiscBlocks = 500;
    d.tracks[0] = READER_TRACK_ENTRY{1, 0, 200, 0, 0, 0, 15, 0, 150, 2352, 0x10, 0, {}};
    d.tracks[1] = READER_TRACK_ENTRY{2, 200, 300, 0, 0, 0, 15, 0, 0, 2352, 0x10, 0, {}};
    std::vector<BYTE> cue(CCopyEngine::CueSheetBytes(1, &d));
    WORD length = 0;
    CCopyEngine::BuildCueSheet(cue.data(), &length, 1, &d, false);
    const Bytes sony = {0x01, 0, 0, 0, 0, 0, 0, 0,            // lead-in, CD-DA
                        0x01, 0x01, 0, 0x00, 0, 0, 0, 0,      // track 1 index 0 at 00:00:00
                        0x01, 0x01, 1, 0x01, 0, 0, 0x02, 0,   // index 1 at 00:02:00
                        0x01, 0x02, 1, 0x01, 0, 0, 0x04, 0x50, // track 2 index 1 at 00:04:50, no index 0
                        0x01, 0xAA, 1, 0, 0, 0, 0x08, 0x50};  // lead-out at 00:08:50
    EXPECT_EQ(Bytes(cue.begin(), cue.begin() + length), sony);
    EXPECT_EQ(d.tracks[0].dwLength, 200u);  // the Sony layout moves nothing

    cue.assign(CCopyEngine::CueSheetBytes(3, &d), 0);
    CCopyEngine::BuildCueSheet(cue.data(), &length, 3, &d, false);
    const Bytes yamaha = {0x01, 0, 0, 0x00, 0, 0, 0, 0,
                          0x01, 0x01, 0, 0x00, 0x00, 0, 0, 0,
                          0x01, 0x01, 1, 0x00, 0x00, 0, 0x02, 0,
                          0x01, 0x02, 0, 0x00, 0x00, 0, 0x02, 0x50,  // index 0 50 blocks after track 1's start
                          0x01, 0x02, 1, 0x00, 0x00, 0, 0x04, 0x50,
                          0x01, 0xAA, 1, 0x00, 0, 0, 0x08, 0x50};
    EXPECT_EQ(Bytes(cue.begin(), cue.begin() + length), yamaha);
    EXPECT_EQ(d.tracks[0].dwLength, 50u);
    EXPECT_EQ(d.tracks[0].dwGapTaken, 150u);
    EXPECT_EQ(d.tracks[1].dwPregap, 150u);
    // Built again, the record stays as it is.
    CCopyEngine::BuildCueSheet(cue.data(), &length, 3, &d, false);
    EXPECT_EQ(d.tracks[0].dwLength, 50u);

    // With a catalogue number and ISRCs the Yamaha sheet has its whole length.
    d.bMcnValid = 1;
    std::memcpy(d.szMcn, "0123456789012", 13);
    for (auto& t : d.tracks) {
        t.bIsrcValid = 1;
        std::memcpy(t.szIsrc, "USXXX9900001", 12);
    }
    CCopyEngine::BuildCueSheet(cue.data(), &length, 3, &d, false);
    EXPECT_EQ(length, 32 * 3);
    EXPECT_EQ(Bytes(cue.begin(), cue.begin() + 16),
              (Bytes{0x02, '0', '1', '2', '3', '4', '5', '6', 0x02, '7', '8', '9', '0', '1', '2', 0}));
    EXPECT_EQ(Bytes(cue.begin() + 24, cue.begin() + 40),
              (Bytes{0x03, 0x01, 'U', 'S', 'X', 'X', 'X', '9', 0x03, 0x01, '9', '0', '0', '0', '0', '1'}));
}

TEST(CopyHelpers, WritingTimeAndSectorLayouts)
{
    EXPECT_EQ(FormatWritingTime(300000, 2), "00:38:16");
    EXPECT_EQ(FormatWritingTime(0, 1), "00:00:00");
    EXPECT_EQ(ToBCD(79), 0x79);
    uint8_t sectors[2 * 2352] = {};
    sectors[18] = 0x20;  // the first a Form 2 sector
    sectors[16] = 0xA1;
    sectors[2352 + 16] = 0xB2;
    uint8_t out[2 * 2352] = {};
    EXPECT_EQ(ExtractXAForm(sectors, out, 2), 2332u + 2056u);
    EXPECT_EQ(out[0], 0xA1);
    EXPECT_EQ(out[2332], 0xB2);
    EXPECT_EQ(ExtractUserData(sectors, out, 2336, 2), 2u * 2336);
    EXPECT_EQ(out[2336], 0xB2);
    EXPECT_EQ(ExtractUserData(sectors, out, 2352, 2), 0u);
    READER_DISC_INFO d{};
    d.bTracks = 3;
    d.bTrackEntries = 3;
    d.tracks[0].bDataMode = 1;
    d.tracks[1].bDataMode = 15;
    d.tracks[2].bDataMode = 15;
    EXPECT_EQ(AllLaterTracksAudio(&d), 1);
    d.tracks[2].bDataMode = 1;
    EXPECT_EQ(AllLaterTracksAudio(&d), 0);
    d.bTracks = 1;
    EXPECT_EQ(AllLaterTracksAudio(&d), 1);
}

} // namespace
