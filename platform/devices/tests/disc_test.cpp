// Disc files as a recorder writes them and a reader reads them back; CUE sheets and disc files
// that cannot be used.
#include "platform/devices/bus.h"
#include "platform/devices/disc.h"
#include "platform/devices/tests/testtools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using namespace vx::dev;

namespace {

// Gives the tests a scratch folder in dir_. Disc files and cue sheets are written there, so the
// relative file names inside them refer to the same folder.
class DiscFile : public ::testing::Test {
protected:
    void SetUp() override { dir_ = vxtest::Folder("discfile"); }
    std::string dir_;
};

// Reads count blocks from lba and returns their user data joined. The kind is taken from each
// sector's own header, so a sector framed wrongly fails here. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value; after a failure the loop goes on and the
// result holds whatever the buffers had.
std::vector<uint8_t> ReadUser(const Disc& d, int32_t lba, uint32_t count)
{
    std::vector<uint8_t> out;
    uint8_t raw[2352], user[2048];
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(d.ReadRaw(lba + static_cast<int32_t>(i), raw), ReadStatus::Ok);
        EXPECT_TRUE(ExtractFromRaw(KindOfRawSector(raw), raw, SectorFormat::User2048, user));
        out.insert(out.end(), user, user + 2048);
    }
    return out;
}

TEST_F(DiscFile, WrittenSessionsReadBackAfterReload)
{
    std::string iso = vxtest::MakeIso(dir_, "w", 120000);
    std::vector<uint8_t> image = vxtest::ReadFile(iso);
    uint32_t blocks = static_cast<uint32_t>(image.size() / 2048);
    std::string err;
    auto disc = CreateBlankDisc(dir_ + "/w.vxd", 333000, &err);
    ASSERT_TRUE(disc) << err;
    EXPECT_EQ(disc->NextWritable(), 0);

    DiscSession& s1 = disc->OpenSession();
    DiscTrack& t1 = disc->AddTrack(s1, 1, TrackMode::Mode1, 4, disc->NextWritable(), 150);
    // Streamed in the pieces a host sends.
    for (uint32_t at = 0; at < blocks; at += 27) {
        // The last piece is whatever is left: 60 blocks would go as 27, 27 and 6.
        uint32_t n = std::min<uint32_t>(27, blocks - at);
        ASSERT_TRUE(disc->AppendSectors(t1, image.data() + size_t(at) * 2048, n, SectorFormat::User2048, &err)) << err;
    }
    EXPECT_EQ(t1.length, blocks);
    t1.extra["x-written-by"] = "test recorder";
    disc->CloseSession(s1);
    disc->state = DiscState::Appendable;
    ASSERT_TRUE(disc->Save(&err)) << err;
    int32_t next = disc->NextWritable();
    // The next track starts after the first session's lead-out (6750 frames, 90 seconds), the
    // lead-in of the next session (4500, 60 seconds) and its pre-gap (150, 2 seconds). With 60
    // blocks written that is 60 + 11400 = 11460.
    EXPECT_EQ(next, static_cast<int32_t>(blocks) + 6750 + 4500 + 150);

    // Second session: audio frames, raw.
    DiscSession& s2 = disc->OpenSession();
    EXPECT_EQ(s2.number, 2);
    DiscTrack& t2 = disc->AddTrack(s2, 2, TrackMode::Audio, 0, next, 150);
    t2.isrc = "USVX19900009";
    // The pattern filled in below repeats every 256 bytes, and 2352 is not a multiple of 256, so
    // each of the ten frames begins at a different point of it and a read of the wrong frame would
    // be noticed.
    std::vector<uint8_t> frames(2352 * 10);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<uint8_t>(i * 31);
    ASSERT_TRUE(disc->AppendSectors(t2, frames.data(), 10, SectorFormat::Raw2352, &err)) << err;
    ASSERT_TRUE(disc->Save(&err));

    // What a reader sees of it while the second session is open, and after it is closed.
    auto open = LoadDisc(dir_ + "/w.vxd", &err);
    ASSERT_TRUE(open) << err;
    EXPECT_EQ(open->ClosedSessions().size(), 1u);
    // Readable up to the end of the first session: the ten audio frames are in the file but not
    // yet part of a closed session.
    EXPECT_EQ(open->ReadableEnd(), static_cast<int32_t>(blocks));
    uint8_t raw[2352];
    // By default ReadRaw() hides what an open session holds; false as the last argument lets it
    // through. Tests further down use that to check blocks before their session is closed.
    EXPECT_EQ(open->ReadRaw(next, raw), ReadStatus::OutOfRange);
    EXPECT_EQ(open->ReadRaw(next, raw, false), ReadStatus::Ok);
    EXPECT_EQ(open->sessions[0].tracks[0].extra.at("x-written-by"), "test recorder");

    disc->CloseSession(disc->sessions[1]);
    disc->state = DiscState::Closed;
    ASSERT_TRUE(disc->Save(&err));
    auto back = LoadDiscFile(dir_ + "/w.vxd", &err);
    ASSERT_TRUE(back) << err;
    EXPECT_TRUE(back->writable);
    EXPECT_EQ(back->state, DiscState::Closed);
    ASSERT_EQ(back->sessions.size(), 2u);
    EXPECT_EQ(back->sessions[1].leadout, next + 10);
    EXPECT_EQ(back->TrackByNumber(2)->isrc, "USVX19900009");
    EXPECT_TRUE(ReadUser(*back, 0, blocks) == image);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(back->ReadRaw(next + i, raw), ReadStatus::Ok);
        EXPECT_EQ(std::memcmp(raw, frames.data() + i * 2352, 2352), 0);
    }
    EXPECT_EQ(back->Describe(), disc->Describe());
    // The unwritten pre-gap of a data track reads as framed empty sectors.
    ASSERT_EQ(back->ReadRaw(next - 1, raw), ReadStatus::Ok);
    // This block lies between the sessions, past the first lead-out and 11300 frames before track
    // 2 starts, so it is in no track or pre-gap. The answer is Unwritten, not the OutOfRange given
    // above for a block of an open session.
    ASSERT_EQ(back->ReadRaw(static_cast<int32_t>(blocks) + 100, raw), ReadStatus::Unwritten);
}

TEST_F(DiscFile, RawDataBlocksGetTheirFraming)
{
    std::string err;
    auto disc = CreateBlankDisc(dir_ + "/raw.vxd", 1000, &err);
    ASSERT_TRUE(disc);
    DiscSession& s = disc->OpenSession();
    DiscTrack& t = disc->AddTrack(s, 1, TrackMode::Mode1, 4, 0, 150);
    // A host sends 2352-byte data blocks with sync, header, EDC and ECC left zero.
    std::vector<uint8_t> in(2352, 0);
    // User data of a Mode 1 sector sits behind 12 bytes of sync and 4 of header, at 16 to 2063;
    // the 288 bytes after it are the place of EDC and ECC.
    for (int i = 16; i < 2064; ++i)
        in[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(disc->AppendSectors(t, in.data(), 1, SectorFormat::Raw2352, &err));
    uint8_t raw[2352], expect[2352];
    ASSERT_EQ(disc->ReadRaw(0, raw, false), ReadStatus::Ok);
    ASSERT_TRUE(BuildRawSector(SectorKind::Mode1, 0, in.data() + 16, SectorFormat::User2048, expect));
    EXPECT_EQ(std::memcmp(raw, expect, 2352), 0);
    // XA blocks without a subheader cannot go on a Mode 1 track, and nothing past the capacity.
    EXPECT_FALSE(disc->AppendSectors(t, in.data(), 1, SectorFormat::Xa2056, &err));
    EXPECT_FALSE(disc->WriteSectors(1000, in.data(), 1, SectorFormat::Raw2352, SectorKind::Mode1, &err));
    EXPECT_EQ(err, "beyond the disc's capacity");
}

// The store keeps Mode 1 and Form 1 sectors without EDC and ECC, which a raw read makes; a store
// whose sectors carry them (as earlier writers kept them) reads the same.
TEST_F(DiscFile, StoredSectorsReadRawWithTheirCodes)
{
    struct Case {
        const char* what;
        TrackMode mode;
        SectorFormat fmt;
        uint8_t submode;  // of an XA subheader in the data
        SectorKind kind;  // framed as
        // Whether the store is to hold zeros from the place of the codes on. Not so for Form 2,
        // whose user data runs on past the offset where a Form 1 sector has its EDC.
        bool codesLeftOut;
    };
    const Case cases[] = {
        {"mode 1 user data", TrackMode::Mode1, SectorFormat::User2048, 0, SectorKind::Mode1, true},
        {"mode 1 raw", TrackMode::Mode1, SectorFormat::Raw2352, 0, SectorKind::Mode1, true},
        {"form 1 user data", TrackMode::Mode2, SectorFormat::User2048, 0, SectorKind::Mode2Form1, true},
        {"form 1 with subheader", TrackMode::Mode2, SectorFormat::Xa2056, 0x08, SectorKind::Mode2Form1, true},
        {"form 1 of 2336", TrackMode::Mode2, SectorFormat::Mode2_2336, 0x08, SectorKind::Mode2Form1, true},
        {"form 2", TrackMode::Mode2, SectorFormat::Mode2_2336, 0x20, SectorKind::Mode2Form2, false},
    };
    // More blocks than the store takes in one write.
    constexpr int32_t kLba = 4321;
    constexpr uint32_t kCount = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        auto disc = CreateBlankDisc(dir_ + "/codes.vxd", 10000, &err);
        ASSERT_TRUE(disc) << err;
        DiscTrack& t = disc->AddTrack(disc->OpenSession(), 1, c.mode, 4, 0, 150);
        const uint32_t size = SectorFormatSize(c.fmt);
        std::vector<uint8_t> in(size_t(size) * kCount);
        // The second term tells blocks of 2048 bytes apart. i * 7 alone repeats every 256 bytes
        // and would fill each of them alike; with i / 2048 added, each byte of block 149 is 149
        // higher, modulo 256, than in block 0.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<uint8_t>(i * 7 + i / 2048);
        const uint32_t sub = c.fmt == SectorFormat::Raw2352 ? 16 : 0;
        for (uint32_t n = 0; n < kCount; ++n) {
            uint8_t* block = in.data() + size_t(n) * size;
            // Clears sync and header as a host may leave them. The bytes from 2064 on keep the
            // pattern, so for this row the codes that come in are wrong and must be replaced, not
            // passed on.
            if (c.fmt == SectorFormat::Raw2352)
                std::fill(block, block + 16, 0);
            // An XA subheader is four bytes sent twice: file 1, channel 0, the submode and coding
            // 0. Submode 0x08 marks data in Form 1; bit 5, set in 0x20, makes the sector Form 2.
            if (c.fmt == SectorFormat::Xa2056 || c.fmt == SectorFormat::Mode2_2336)
                for (int i : {0, 4})
                    block[sub + i] = 1, block[sub + i + 1] = 0, block[sub + i + 2] = c.submode, block[sub + i + 3] = 0;
        }
        // Written by address, 300 blocks from 4321 on, with nothing before them. WriteSectors() is
        // given no track, so the length is set by hand to cover the blocks.
        ASSERT_TRUE(disc->WriteSectors(kLba, in.data(), kCount, c.fmt, SectorKindForMode(t.mode), &err)) << err;
        t.length = kLba + kCount;

        std::vector<uint8_t> store = vxtest::ReadFile(disc->storeFile);
        // A sector is kept at its address times 2352, so the 4321 blocks that were not written
        // count too: 4621 * 2352 = 10868592 bytes.
        ASSERT_EQ(store.size(), (kLba + kCount) * 2352u);
        for (uint32_t n = 0; n < kCount; n += 149) {
            const int32_t lba = kLba + static_cast<int32_t>(n);
            uint8_t expect[2352], raw[2352];
            const uint8_t* block = in.data() + size_t(n) * size;
            // A raw block is compared by its user bytes: skip the 16 bytes of sync and header and
            // build the expected frame as from 2048-byte data.
            const uint8_t* data = c.fmt == SectorFormat::Raw2352 ? block + 16 : block;
            const SectorFormat fmt = c.fmt == SectorFormat::Raw2352 ? SectorFormat::User2048 : c.fmt;
            ASSERT_TRUE(BuildRawSector(c.kind, lba, data, fmt, expect));
            ASSERT_EQ(disc->ReadRaw(lba, raw, false), ReadStatus::Ok);
            EXPECT_EQ(std::memcmp(raw, expect, 2352), 0) << n;

            const uint8_t* kept = store.data() + size_t(lba) * 2352;
            // Where the EDC begins behind 2048 user bytes: 16 + 2048 = 0x810 for Mode 1, and 24 +
            // 2048 = 0x818 for Form 1, which has the 8-byte subheader too. For Form 2 the latter
            // offset is still inside the user data, which is why the bytes there are not zero.
            const uint32_t codes = c.kind == SectorKind::Mode1 ? 0x810 : 0x818;
            EXPECT_EQ(std::all_of(kept + codes, kept + 2352, [](uint8_t b) { return b == 0; }), c.codesLeftOut);
            EXPECT_EQ(std::memcmp(kept, expect, codes), 0);
        }

        // The whole frames in the store, as earlier writers kept them.
        for (uint32_t n = 0; n < kCount; ++n) {
            // Each sector is read complete into its place in the copy of the store, which is then
            // written back whole. From there on the codes are present, and a read must hand them
            // out as they are.
            uint8_t* kept = store.data() + size_t(kLba + n) * 2352;
            ASSERT_EQ(disc->ReadRaw(kLba + static_cast<int32_t>(n), kept, false), ReadStatus::Ok);
        }
        vxtest::WriteBytes(disc->storeFile, store);
        for (uint32_t n = 0; n < kCount; n += 149) {
            uint8_t raw[2352];
            ASSERT_EQ(disc->ReadRaw(kLba + static_cast<int32_t>(n), raw, false), ReadStatus::Ok);
            EXPECT_EQ(std::memcmp(raw, store.data() + size_t(kLba + n) * 2352, 2352), 0);
        }
    }
}

TEST_F(DiscFile, BadDiscFilesAreRefusedWithTheirLine)
{
    struct Case {
        const char* text;
        // Enough of the error to tell the cause. Where the path of dir_ would follow, the text
        // stops at the quote.
        const char* message;
    } cases[] = {
        {"hello\n", "line 1: not a disc file"},
        {"vxdisc 1\ncapacity 0\n", "line 2: capacity must be"},
        {"vxdisc 1\nstore s.vxs\ntrack 1 mode mode1 start 0\n", "line 3: a track line before any session"},
        {"vxdisc 1\nstore s.vxs\nsession 1\ntrack 1 mode mode9 start 0\n", "line 4: unknown track mode"},
        {"vxdisc 1\nstore s.vxs\nsession 1\ntrack 1 mode audio start 0 format 2048 file x\n",
         "audio tracks are kept in 2352-byte frames"},
        {"vxdisc 1\nsession 1\ntrack 1 mode mode1 start 0\n", "names no file and the disc has no store"},
        {"vxdisc 1\nstore s.vxs\nsession 1 closed 1 leadout 100\ntrack 1 mode mode1 start 0 length 50\n"
         "track 2 mode mode1 start 40 length 10\n",
         "track 2 overlaps the track before it"},
        {"vxdisc 1\nstore s.vxs\nsession 1 closed 1 leadout 10\ntrack 1 mode mode1 start 0 length 50\n",
         "lead-out of session 1 lies inside its tracks"},
        {"vxdisc 1\nstore s.vxs\nsession 1\ntrack 2 mode mode1 start 0\n", "track 2 does not follow track 0"},
        {"vxdisc 1\nstore s.vxs\nsession 1\nsession 2\n", "session 1 is open but is not the last"},
        {"vxdisc 1\nmcn 12345\n", "mcn must be 13 digits"},
        {"vxdisc 1\nstore s.vxs\nsession 1\ntrack 1 mode mode1 start 0 isrc \"bad isrc!!!!\"\n", "isrc must be"},
        {"vxdisc 1\nstore \"s.vxs\nsession 1\n", "unterminated quote"},
        {"vxdisc 1\nstore s.vxs\ncapacity 100\nsession 1\ntrack 1 mode mode1 start 90 length 20\n",
         "ends beyond the disc's capacity"},
        // Cut short after its first line, or before its capacity.
        {"vxdisc 1\n", "line 1: the disc file ends before its state line"},
        {"vxdisc 1\nstate blank\n", "line 2: the disc file ends before its capacity line"},
        // Track files that are missing, a folder, a link loop; an offset far past their end.
        {"vxdisc 1\nstate closed\ncapacity 100\nsession 1 closed 1 leadout 10\n"
         "track 1 mode mode1 start 0 length 10 file gone.iso format 2048\n",
         "line 5: the file of track 1: cannot open '"},
        {"vxdisc 1\nstate closed\ncapacity 100\nsession 1 closed 1 leadout 10\n"
         "track 1 mode mode1 start 0 length 10 file sub format 2048\n",
         "line 5: the file of track 1: '"},
        {"vxdisc 1\nstate closed\ncapacity 100\nsession 1 closed 1 leadout 10\n"
         "track 1 mode mode1 start 0 length 10 file loop format 2048\n",
         "Too many levels of symbolic links"},
        {"vxdisc 1\nstate closed\ncapacity 100\nsession 1 closed 1 leadout 10\n"
         "track 1 mode mode1 start 0 length 10 file t.iso offset 9223372036854775000 format 2048\n",
         "line 5: the offset of track 1 (9223372036854775000) lies beyond the end of '"},
        {"vxdisc 1\nstate closed\ncapacity 100\nsession 1 closed 1 leadout 10\n"
         "track 1 mode mode1 start 0 length 10 file t.iso offset 18446744073709551616 format 2048\n",
         "line 5: bad file offset"},
        {"vxdisc 1\nstate blank\ncapacity 100\nstore sub\n", "line 4: the store '"},
    };
    // What the rows about track files need: a folder in place of a file, a link that leads to
    // itself, and an image of ten blocks, exactly the length its tracks claim, so that just the
    // offset can be at fault.
    std::filesystem::create_directories(dir_ + "/sub");
    std::filesystem::create_symlink("loop", dir_ + "/loop");
    vxtest::WriteBytes(dir_ + "/t.iso", std::vector<uint8_t>(2048 * 10));
    // Of the two large offsets, 9223372036854775000 fits a signed 64-bit number with 807 to spare,
    // so it is read and then refused for lying past the file; adding the track's 20480 bytes to it
    // would overflow. 18446744073709551616 is 2^64, fits no 64-bit number and is refused as a bad
    // offset.
    for (const auto& c : cases) {
        vxtest::WriteFile(dir_ + "/bad.vxd", c.text);
        std::string err;
        EXPECT_FALSE(LoadDiscFile(dir_ + "/bad.vxd", &err)) << c.text;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // The same disc with its file in place loads.
    vxtest::WriteFile(dir_ + "/good.vxd", "vxdisc 1\nstate closed\ncapacity 100\nsession 1 closed 1 leadout 10\n"
                                          "track 1 mode mode1 start 0 length 10 file t.iso format 2048\n");
    std::string err;
    // The text differs from the gone.iso row in the file name alone, so that row is refused for
    // its missing file and nothing else.
    EXPECT_TRUE(LoadDiscFile(dir_ + "/good.vxd", &err)) << err;
}

TEST_F(DiscFile, BadCueSheetsAreRefusedWithTheirLine)
{
    // Ten audio frames, 0 to 9. An INDEX 01 at 00:00:20 is therefore past the end and leaves its
    // track nothing.
    vxtest::WriteBytes(dir_ + "/a.bin", std::vector<uint8_t>(2352 * 10));
    vxtest::WriteFile(dir_ + "/notwave.wav", "RIFF....AVI ");
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"FILE missing.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "line 1: cannot open"},
        {"TRACK 01 AUDIO\n", "line 1: TRACK before any FILE"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\n", "track 1 has no INDEX 01"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:61:00\n", "line 3: INDEX needs"},
        {"FILE a.bin BINARY\nTRACK 01 CDG\nINDEX 01 00:00:00\n", "line 2: track mode 'CDG' is not supported"},
        {"FILE a.bin MP3\n", "file type 'MP3' is not supported"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n", "track 3 does not follow track 1"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFROBNICATE\n", "line 4: unknown command"},
        {"FILE notwave.wav WAVE\n", "not a RIFF WAVE file"},
        {"CATALOG 12\n", "CATALOG needs 13 digits"},
        {"REM only a remark\n", "has no tracks"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:05\nTRACK 02 AUDIO\nINDEX 01 00:00:02\n",
         "track 2 begins before the track before it"},
        // An empty BIN would give a lead-out at block 0 (READ CAPACITY 0xFFFFFFFF).
        {"FILE empty.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n", "line 1: '"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:20\n",
         "line 2: track 1 holds no sectors: '"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         "line 4: track 2 begins at the INDEX 01 of track 1, which would hold no sectors"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:02\nTRACK 02 AUDIO\nINDEX 00 00:00:02\n"
         "INDEX 01 00:00:04\n",
         "line 4: track 2 begins at the INDEX 01 of track 1"},
        // Times whose fields would wrap in 32 bits.
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 4294967296:00:00\n", "line 3: INDEX needs"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:4294967297:00\n", "line 3: INDEX needs"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nPREGAP 00:00:18446744073709551617\nINDEX 01 00:00:00\n",
         "line 3: PREGAP needs"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 -1:00:00\n", "line 3: INDEX needs"},
        {"FILE sub BINARY\n", "line 1: '"},
    };
    vxtest::WriteBytes(dir_ + "/empty.bin", {});
    std::filesystem::create_directories(dir_ + "/sub");
    // The oversized fields would wrap to times that pass: 4294967296 minutes to 0, 4294967297
    // seconds to 1, and 2^64 + 1 frames to 1. In the row with INDEX 00, track 2 begins at that
    // index, frame 2, and not at its INDEX 01, frame 4; track 1 also starts at frame 2 and would
    // be left without a sector.
    for (const auto& c : cases) {
        vxtest::WriteFile(dir_ + "/bad.cue", c.text);
        std::string err;
        EXPECT_FALSE(LoadDisc(dir_ + "/bad.cue", &err)) << c.text;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// What is wrong with a WAVE file is said as it is: a header that is missing or damaged is not
// called a format other than CD audio.
TEST_F(DiscFile, WaveFilesOfACueSheetSayWhatIsWrong)
{
    // RIFF numbers are little-endian, low byte first: 44100 is 0xAC44, and le32() writes it as 44
    // AC 00 00.
    auto le16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    auto le32 = [&](std::string& s, uint32_t v) {
        le16(s, v & 0xFFFF);
        le16(s, v >> 16);
    };
    // A format chunk of 16 bytes with its derived fields in agreement: for 44100 Hz, 2 channels
    // and 16 bits the byte rate is 176400 and a sample frame takes 4 bytes. The mono and float
    // rows are thus refused for their format and not for a damaged header.
    auto fmt = [&](unsigned tag, unsigned channels, uint32_t rate, unsigned bits) {
        std::string f = "fmt ";
        le32(f, 16);
        le16(f, tag);
        le16(f, channels);
        le32(f, rate);
        le32(f, rate * channels * bits / 8);
        le16(f, channels * bits / 8);
        le16(f, bits);
        return f;
    };
    auto riff = [&](const std::string& chunks) {
        std::string r = "RIFF";
        le32(r, static_cast<uint32_t>(4 + chunks.size()));
        return r + "WAVE" + chunks;
    };
    std::string data = "data";
    // 2352 bytes are one CD frame of 588 stereo samples, so the good file at the end has a length
    // of 1.
    le32(data, 2352);
    data += std::string(2352, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty", "", "has no WAVE header"},
        {"short", "RIFF", "has no WAVE header"},
        {"nofmt", riff(data), "is damaged (no format chunk before its data)"},
        {"cutfmt", riff(fmt(1, 2, 44100, 16).substr(0, 14)), "is damaged (its format chunk is cut short)"},
        {"onlyfmt", riff(fmt(1, 2, 44100, 16)), "has no data chunk"},
        {"mono", riff(fmt(1, 1, 22050, 8) + data), "is not 44.1 kHz 16-bit stereo PCM (it is PCM, 22050 Hz, 8-bit, 1 channel)"},
        {"float", riff(fmt(3, 2, 44100, 32) + data), "(it is format tag 3, 44100 Hz, 32-bit, 2 channels)"},
    };
    // The cutfmt row keeps 14 bytes of its format chunk, the 8-byte chunk head and 6 of the 16
    // bytes it announces, while the RIFF size is computed after the cut and fits what is there.
    for (const auto& c : cases) {
        vxtest::WriteFile(dir_ + "/" + c.name + ".wav", c.bytes);
        vxtest::WriteFile(dir_ + "/w.cue", std::string("FILE ") + c.name + ".wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
        std::string err;
        EXPECT_FALSE(LoadDisc(dir_ + "/w.cue", &err)) << c.name;
        EXPECT_NE(err.find("w.cue line 1: "), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        if (std::string(c.name) != "mono" && std::string(c.name) != "float")
            EXPECT_EQ(err.find("not 44.1 kHz"), std::string::npos) << c.name << ": " << err;
    }
    vxtest::WriteFile(dir_ + "/good.wav", riff(fmt(1, 2, 44100, 16) + data));
    vxtest::WriteFile(dir_ + "/w.cue", "FILE good.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    std::string err;
    auto d = LoadDisc(dir_ + "/w.cue", &err);
    ASSERT_TRUE(d) << err;
    EXPECT_EQ(d->sessions[0].tracks[0].length, 1u);
}

// A pipe (or anything that is not a regular file) where a disc or one of its files should be is
// refused at once, never waited on. Each load runs in a child with a time-out, so that a reader
// that waits again fails the test instead of hanging it.
TEST_F(DiscFile, WhatIsNotARegularFileIsRefusedWithoutWaiting)
{
    std::filesystem::create_directories(dir_ + "/folder.iso");
    std::filesystem::create_symlink("loop.iso", dir_ + "/loop.iso");
    const std::string pipe = dir_ + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir_ + "/pipe.cue").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir_ + "/pipe.vxd").c_str(), 0644), 0);
    vxtest::WriteBytes(dir_ + "/t.iso", std::vector<uint8_t>(2048 * 10));
    // From here on the sheet or disc file is itself a regular file and the pipe is one step
    // further in: as track data, as a wave file, as a track's file and as the store.
    vxtest::WriteFile(dir_ + "/bin.cue", "FILE pipe BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
    vxtest::WriteFile(dir_ + "/wave.cue", "FILE pipe WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    vxtest::WriteFile(dir_ + "/track.vxd", "vxdisc 1\nstate closed\ncapacity 100\nsession 1 closed 1 leadout 10\n"
                                           "track 1 mode mode1 start 0 length 10 file pipe format 2048\n");
    vxtest::WriteFile(dir_ + "/store.vxd", "vxdisc 1\nstate blank\ncapacity 100\nstore pipe\n");
    struct Case {
        std::string disc;
        std::string message;
    } cases[] = {
        {pipe, "'" + pipe + "' is a pipe, not a regular file"},
        {dir_ + "/pipe.cue", "pipe.cue' is a pipe"},
        {dir_ + "/pipe.vxd", "pipe.vxd' is a pipe"},
        {dir_ + "/bin.cue", "bin.cue line 1: '" + pipe + "' is a pipe"},
        {dir_ + "/wave.cue", "wave.cue line 1: '" + pipe + "' is a pipe"},
        {dir_ + "/track.vxd", "track.vxd line 5: the file of track 1: '" + pipe + "' is a pipe"},
        {dir_ + "/store.vxd", "store.vxd line 4: the store '" + pipe + "' is not a regular file"},
        {dir_ + "/folder.iso", "folder.iso' is a folder, not a regular file"},
        {dir_ + "/loop.iso", "loop.iso': Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        std::string said;
        // The child's memory is separate, so the error text travels back through out and the
        // outcome as the result: 1 when LoadDisc() gave null, 0 when it accepted the file.
        int rc = vxtest::RunInChild(
            [&](std::string* out) {
                std::string err;
                bool loaded = LoadDisc(c.disc, &err) != nullptr;
                *out = err;
                return loaded ? 0 : 1;
            },
            10000, &said);
        EXPECT_EQ(rc, 1) << c.disc << (rc == vxtest::kTimedOut ? ": the load hangs" : "");
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }

    // A track's file that became a pipe after the load is an error to read, not a wait.
    vxtest::WriteFile(dir_ + "/later.vxd", "vxdisc 1\nstate closed\ncapacity 100\nsession 1 closed 1 leadout 10\n"
                                           "track 1 mode mode1 start 0 length 10 file later.iso format 2048\n");
    vxtest::WriteBytes(dir_ + "/later.iso", std::vector<uint8_t>(2048 * 10));
    std::string err;
    auto disc = LoadDisc(dir_ + "/later.vxd", &err);
    ASSERT_TRUE(disc) << err;
    // A file removed while open can still be read through its descriptor, so the IoError expected
    // below means that the path is looked at again for the read and refused then.
    std::filesystem::remove(dir_ + "/later.iso");
    ASSERT_EQ(mkfifo((dir_ + "/later.iso").c_str(), 0644), 0);
    int rc = vxtest::RunInChild(
        [&](std::string*) {
            uint8_t raw[2352];
            return disc->ReadRaw(3, raw) == ReadStatus::IoError ? 0 : 1;
        },
        10000);
    EXPECT_EQ(rc, 0) << (rc == vxtest::kTimedOut ? "the read hangs" : "the read did not fail");
}

TEST_F(DiscFile, IsoImagesAreWholeBlocks)
{
    vxtest::WriteBytes(dir_ + "/odd.iso", std::vector<uint8_t>(2048 * 3 + 100));
    std::string err;
    EXPECT_FALSE(LoadDisc(dir_ + "/odd.iso", &err));
    EXPECT_NE(err.find("odd.iso' is not an ISO image: its size (6244 bytes) is not a multiple of 2048 bytes"),
              std::string::npos)
        << err;
    vxtest::WriteBytes(dir_ + "/even.iso", std::vector<uint8_t>(2048 * 3));
    auto d = LoadDisc(dir_ + "/even.iso", &err);
    ASSERT_TRUE(d) << err;
    EXPECT_EQ(d->ReadableEnd(), 3);
}

// A blank disc that cannot be made leaves nothing in the store.
TEST_F(DiscFile, FailedBlankLeavesNoFileInTheStore)
{
    std::error_code ec;
    // The store starts empty, so that the number in the file name is predictable. With the error
    // code argument a failure does not throw.
    std::filesystem::remove_all(DiscStoreDir(), ec);
    std::string err;
    EXPECT_FALSE(CreateBlankDisc(NewStoreDiscPath(), 0, &err));
    EXPECT_TRUE(std::filesystem::is_empty(DiscStoreDir())) << err;
    auto disc = CreateBlankDisc(NewStoreDiscPath(), 1000, &err);
    ASSERT_TRUE(disc) << err;
    // The failed attempt has used up no number: the first disc that is made gets 0001.
    EXPECT_EQ(std::filesystem::path(disc->path).filename(), "disc-0001.vxd");
}

TEST_F(DiscFile, CueSessionsAndGapsLayOut)
{
    vxtest::WriteBytes(dir_ + "/a.bin", std::vector<uint8_t>(2352 * 400));
    vxtest::WriteBytes(dir_ + "/d.bin", std::vector<uint8_t>(2048 * 300));
    vxtest::WriteFile(dir_ + "/s.cue", "FILE a.bin BINARY\n"
                                       "TRACK 01 AUDIO\nFLAGS DCP PRE\nINDEX 01 00:00:00\n"
                                       "TRACK 02 AUDIO\nPREGAP 00:01:00\nINDEX 01 00:02:00\nPOSTGAP 00:00:10\n"
                                       "REM SESSION 02\n"
                                       "FILE d.bin BINARY\nTRACK 03 MODE1/2048\nINDEX 01 00:00:00\n");
    std::string err;
    auto d = LoadDisc(dir_ + "/s.cue", &err);
    ASSERT_TRUE(d) << err;
    ASSERT_EQ(d->sessions.size(), 2u);
    const auto& a = d->sessions[0].tracks;
    // PRE is bit 0 of the control field and DCP is bit 1.
    EXPECT_EQ(a[0].control, 0x3);
    EXPECT_EQ(a[0].pregap, 150u);
    // Track 1 ends where the INDEX 01 of track 2 lies in the file, 00:02:00, which is frame 150.
    EXPECT_EQ(a[0].length, 150u);
    // PREGAP frames are not in the file but take up room on the disc: one second, 75 frames, moves
    // track 2 from 150 to 225.
    EXPECT_EQ(a[1].start, 150 + 75);
    EXPECT_EQ(a[1].pregap, 75u);
    // The rest of the file, 400 - 150 = 250 frames, and the 10 frames of POSTGAP, which the length
    // includes.
    EXPECT_EQ(a[1].length, 250u + 10);
    EXPECT_EQ(d->sessions[0].leadout, 150 + 75 + 260);
    const DiscTrack& t3 = d->sessions[1].tracks[0];
    // The gap between sessions is the same 6750 + 4500 + 150 frames as in the recorder test: 485 +
    // 11400 = 11885.
    EXPECT_EQ(t3.start, d->sessions[0].leadout + 11400);
    EXPECT_EQ(t3.pregap, 150u);
    EXPECT_EQ(t3.length, 300u);
    EXPECT_EQ(d->sessions[1].leadout, t3.start + 300);
    // PREGAP frames are silence; the track's own frames come from the file after its start.
    uint8_t raw[2352];
    EXPECT_EQ(d->ReadRaw(160, raw), ReadStatus::Ok);
    EXPECT_EQ(d->ReadRaw(t3.start + 299, raw), ReadStatus::Ok);
    // Byte 15 is the mode in the sector header. The file holds bare 2048-byte blocks, so this
    // header was made for the read.
    EXPECT_EQ(raw[15], 1);
}

} // namespace
