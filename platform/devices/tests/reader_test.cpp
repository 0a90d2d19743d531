// The emulated CD-ROM reader's answers, against discs made here by independent tools.
#include "platform/devices/bus.h"
#include "platform/devices/cdrom.h"
#include "platform/devices/export.h"
#include "platform/devices/sector.h"
#include "platform/devices/tests/testtools.h"
#include "platform/win32/wintime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace vx::dev;

namespace {

// One command's outcome as the tests read it: the bus reply with the bytes that came back. Key and
// Asc give 0 unless the status is 2 (check condition), so 0 also comes back for busy (0x08). A
// test that needs success must ask Good, which also wants a clean host status.
struct Answer {
    ScsiReply rp;
    std::vector<uint8_t> data;
    uint8_t Key() const { return rp.status == 2 ? rp.sense.Key() : 0; }
    uint8_t Asc() const { return rp.status == 2 ? rp.sense.Asc() : 0; }
    bool Good() const { return rp.status == 0 && rp.hostStatus == 0; }
};

// The top byte is widened to unsigned before the shift, since a promoted int would take a byte of
// 0x80 or more into its sign bit.
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

class Reader : public ::testing::Test {
protected:
    // The folder's name is fixed, so file names within one test must differ where both files are
    // still needed.
    void SetUp() override { dir_ = vxtest::Folder("reader"); }

    // A bus with one reader at 0:2 whose section has `extra` lines, holding `tray`.
    void Load(const std::string& tray, const std::string& extra = "")
    {
        // A failing ASSERT here ends Load only, and the calling test goes on. Load may be called
        // again in one test: the new configuration is applied to the same bus.
        BusConfig cfg;
        std::string err;
        // `extra` comes last in the text, so its lines belong to the target section. Nothing can
        // be put before the adapter section this way.
        ASSERT_TRUE(BusConfig::Parse("[adapter 0]\n[target 0:2]\nkind = cdrom\ntray = " + tray + "\n" + extra, "test",
                                     &cfg, &err))
            << err;
        std::vector<std::string> warnings;
        bus_.Apply(cfg, &warnings);
        ASSERT_TRUE(warnings.empty()) << warnings[0];
        // Take in the medium change of the load.
        Cmd({0x00, 0, 0, 0, 0, 0}, 0);
    }

    // Sends one CDB to LUN 0 of the reader. With `out` given, the buffer is a copy of it and its
    // size is what the bus is told; `len` then only has to be nonzero to keep the direction. The
    // length inside the CDB is the caller's own, so a test can make the two disagree.
    Answer Cmd(std::vector<uint8_t> cdb, size_t len, DataDir dir = DataDir::In, std::vector<uint8_t> out = {})
    {
        Answer a;
        a.data = out.empty() ? std::vector<uint8_t>(len) : out;
        // The return value only says that the bus took the command. A check condition or a host
        // error still returns true and is found in the reply.
        EXPECT_TRUE(bus_.Command(0, 2, 0, cdb.data(), static_cast<uint8_t>(cdb.size()), a.data.data(),
                                 static_cast<uint32_t>(a.data.size()), len ? dir : DataDir::None, &a.rp));
        // Input is cut to the bytes really transferred, so a test can use data.size() as the
        // length of the answer. A failed read may leave it empty or short, which is why tests
        // assert Good before they index into it.
        a.data.resize(out.empty() ? a.rp.transferred : a.data.size());
        return a;
    }

    // Address and count go out high byte first. blockLen only sizes the buffer: the drive uses the
    // length it was last set to, so the two must agree. Read10(16, 2, 2352) offers 4704 bytes.
    Answer Read10(uint32_t lba, uint16_t count, uint32_t blockLen)
    {
        return Cmd({0x28, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0,
                    uint8_t(count >> 8), uint8_t(count), 0},
                   size_t(count) * blockLen);
    }

    // The allocation length 0x0324 is 804 bytes, a 4-byte header and 100 descriptors of 8: 99
    // tracks and the lead-out. The format sits in the top two bits of the last byte, so format 2
    // is sent as 0x80. `from` is a track number for format 0 and a session number for format 2.
    Answer Toc(uint8_t format, uint8_t from, bool msf = false)
    {
        return Cmd({0x43, uint8_t(msf ? 2 : 0), 0, 0, 0, 0, from, 0x03, 0x24, uint8_t(format << 6)}, 804);
    }

    // Sets the drive's block length by MODE SELECT(6), which the reads after it depend on. The
    // list is a 4-byte header, an 8-byte block descriptor and the 8 bytes of page 1, 20 in all. A
    // length the drive should refuse is tested by passing the sense key it must answer with.
    void SetBlockLength(uint32_t len, uint8_t expectKey = 0)
    {
        std::vector<uint8_t> list(20, 0);
        list[3] = 8;
        // The length ends the descriptor at bytes 10 and 11, high byte first: 2352 is 0x0930, so
        // 0x09 and 0x30. Lengths above 65535 would lose their upper bits here.
        list[10] = uint8_t(len >> 8);
        list[11] = uint8_t(len);
        list[12] = 0x01;
        list[13] = 0x06;
        Answer a = Cmd({0x15, 0x10, 0, 0, 20, 0}, 20, DataDir::Out, list);
        EXPECT_EQ(a.Key(), expectKey) << "block length " << len;
    }

    // gtest makes a new fixture for each test, so modes, logs and pending sense last for one test
    // and no longer.
    Bus bus_;
    std::string dir_;
};

// The two codes of a sector's ECC (P over columns, Q over diagonals of the 2064 bytes from the
// header on) checked by their syndromes, which must be zero.
uint8_t GfMul(uint8_t a, uint8_t b)
{
    // Multiplication in GF(2^8), bit by bit: each set bit of b adds (by XOR) the matching doubling
    // of a.
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        // Doubling that pushes out the top bit is reduced by the polynomial 0x11D, whose low byte
        // is 0x1D. So GfMul(0x80, 2) is 0x1D and not 0.
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1D : 0));
        b >>= 1;
    }
    return r;
}

// Powers of the field's generator 2, the position weights of the second syndrome. n = 0 gives 1,
// and n = 8 is the first to wrap, giving 0x1D.
uint8_t GfPow2(int n)
{
    uint8_t r = 1;
    for (int i = 0; i < n; ++i)
        r = GfMul(r, 2);
    return r;
}

// Takes the sector by value because the header may be blanked for the check. Mode 2 Form 1 parity
// is reckoned with the four header bytes as zero, Mode 1 parity with the real header, so the wrong
// flag fails a good sector unless its header is zero anyway.
bool EccValid(std::vector<uint8_t> raw, bool zeroHeader)
{
    if (zeroHeader)
        std::memset(raw.data() + 12, 0, 4);
    // Offsets from here on count from the header, byte 12 of the raw sector. Data fills 0 to 2063,
    // P parity 2064 to 2235 and Q parity 2236 to 2339, which is the last byte of the 2352.
    const uint8_t* s = raw.data() + 12;
    // 86 columns of 26 bytes: 24 rows of data (24 * 86 = 2064) and two rows of P parity.
    // Neighbours in a column are 86 bytes apart.
    for (int c = 0; c < 86; ++c) {
        uint8_t s0 = 0, s1 = 0;
        for (int i = 0; i < 26; ++i) {
            uint8_t v = s[c + 86 * i];
            s0 ^= v;
            // s0 is the plain sum of the column, s1 the sum weighted by position, the last byte
            // having weight 1. Two equal errors in one column cancel in s0 but not in s1, so both
            // must be zero.
            s1 ^= GfMul(v, GfPow2(25 - i));
        }
        if (s0 || s1)
            return false;
    }
    for (int d = 0; d < 52; ++d) {
        uint8_t s0 = 0, s1 = 0;
        // The sector is taken as two interleaved byte planes of 26 rows, so d picks a row by its
        // upper bits and a plane by its lowest. d = 3 starts at row 1, plane 1, offset 87.
        int index = (d >> 1) * 86 + (d & 1);
        for (int i = 0; i < 45; ++i) {
            // 43 bytes lie on the diagonal; the last two are Q parity, kept 52 bytes apart behind
            // the P rows. For d = 0 these are offsets 2236 and 2288.
            uint8_t v = i < 43 ? s[index] : s[2236 + d + (i - 43) * 52];
            if (i < 43) {
                // One row down (86) and one byte pair to the right (2). The wrap is at 2236, past
                // the P rows, so Q protects P as well and P has to be right first. As the step is
                // below 2236, one subtraction is enough.
                index += 88;
                if (index >= 2236)
                    index -= 2236;
            }
            s0 ^= v;
            s1 ^= GfMul(v, GfPow2(44 - i));
        }
        if (s0 || s1)
            return false;
    }
    return true;
}

// The sector EDC worked out one bit at a time, low bit first, starting from 0 and with no final
// inversion. It uses no table, so it shares nothing with what it checks. An all-zero range gives
// 0.
uint32_t EdcBitwise(const uint8_t* p, size_t n)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xD8018001u : 0);
    }
    return crc;
}

// EDC words are stored low byte first, unlike the SCSI fields, which Be32 reads.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

TEST_F(Reader, IsoImageReadsBackAsTheImage)
{
    std::string iso = vxtest::MakeIso(dir_, "data");
    std::vector<uint8_t> image = vxtest::ReadFile(iso);
    // More than 100000 bytes is more than one read of 32 blocks (65536 bytes), so the loop below
    // has to join at least two reads.
    ASSERT_GT(image.size(), 100000u);
    uint32_t blocks = static_cast<uint32_t>(image.size() / 2048);
    Load(iso, "vendor = SONY\nproduct = CD-ROM CDU-76S\nrevision = 1.1a\n");

    Answer inq = Cmd({0x12, 0, 0, 0, 44, 0}, 44);
    ASSERT_TRUE(inq.Good());
    // Peripheral type 5 is a CD-ROM device; the low three bits of byte 2 are the ANSI version, 2
    // for SCSI-2.
    EXPECT_EQ(inq.data[0], 5);
    EXPECT_EQ(inq.data[2] & 7, 2);
    // The names have fixed widths of 8, 16 and 4 and are padded with spaces, so the short vendor
    // and product of the description must come back filled out to 28 characters in all.
    EXPECT_EQ(std::string(inq.data.begin() + 8, inq.data.begin() + 36), "SONY    CD-ROM CDU-76S  1.1a");

    Answer cap = Cmd({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    ASSERT_TRUE(cap.Good());
    // READ CAPACITY gives the address of the last block, not the number of blocks, hence the minus
    // one.
    EXPECT_EQ(Be32(cap.data.data()), blocks - 1);
    EXPECT_EQ(Be32(cap.data.data() + 4), 2048u);

    Answer toc = Toc(0, 0);
    ASSERT_TRUE(toc.Good());
    // Two descriptors of 8 bytes, track 1 and the lead-out (0xAA), whose address is the block
    // count itself.
    ASSERT_EQ(toc.data.size(), 4u + 16u);
    EXPECT_EQ(toc.data[2], 1);
    EXPECT_EQ(toc.data[3], 1);
    EXPECT_EQ(toc.data[5], 0x14); // ADR 1, data track
    EXPECT_EQ(toc.data[6], 1);
    EXPECT_EQ(Be32(&toc.data[8]), 0u);
    EXPECT_EQ(toc.data[14], 0xAA);
    EXPECT_EQ(Be32(&toc.data[16]), blocks);
    Answer msf = Toc(0, 0, true);
    // In MSF form a descriptor's address is a zero byte, then minute, second and frame, so the
    // lead-out's are at 17 to 19. LbaToMsf adds the 150 frames before block 0, as the start of
    // track 1 shows.
    Msf lo = LbaToMsf(static_cast<int32_t>(blocks));
    EXPECT_EQ(msf.data[10], 2); // track 1 at 00:02:00
    EXPECT_EQ(msf.data[17], lo.m);
    EXPECT_EQ(msf.data[18], lo.s);
    EXPECT_EQ(msf.data[19], lo.f);

    std::vector<uint8_t> back;
    for (uint32_t lba = 0; lba < blocks; lba += 32) {
        // The last read is shortened to what is left, since a read past the end would fail.
        uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(32, blocks - lba));
        Answer r = Read10(lba, n, 2048);
        ASSERT_TRUE(r.Good()) << lba;
        back.insert(back.end(), r.data.begin(), r.data.end());
    }
    EXPECT_TRUE(back == image);

    // The first address after the disc: illegal request (5), address out of range (0x21).
    Answer beyond = Read10(blocks, 1, 2048);
    EXPECT_EQ(beyond.Key(), 5);
    EXPECT_EQ(beyond.Asc(), 0x21);
}

TEST_F(Reader, BlockLengthSelectsRawOrUserData)
{
    std::string iso = vxtest::MakeIso(dir_, "raw", 50000);
    std::vector<uint8_t> image = vxtest::ReadFile(iso);
    Load(iso);
    SetBlockLength(2352);
    // Reads the mode back with the block descriptor (the 0x08 bit of byte 1 is clear), so the
    // answer has the same 20-byte layout as the list that was sent.
    Answer sense = Cmd({0x1A, 0, 0x01, 0, 20, 0}, 20);
    ASSERT_TRUE(sense.Good());
    EXPECT_EQ(sense.data.size(), 20u);
    EXPECT_EQ(sense.data[3], 8);
    EXPECT_EQ((sense.data[10] << 8) | sense.data[11], 2352);
    EXPECT_EQ(sense.data[12], 0x01);
    EXPECT_EQ(sense.data[1], 0x01); // a data disc

    Answer r = Read10(16, 2, 2352);
    ASSERT_TRUE(r.Good());
    for (int k = 0; k < 2; ++k) {
        // A raw Mode 1 sector is 12 bytes of sync, three of address, the mode byte, 2048 of user
        // data, then EDC and ECC.
        std::vector<uint8_t> raw(r.data.begin() + k * 2352, r.data.begin() + (k + 1) * 2352);
        EXPECT_TRUE(HasSync(raw.data()));
        // The header holds the absolute time in BCD. Block 16 is frame 166, so 00:02:16, and its
        // frame byte is 0x16, not 0x10.
        Msf m = LbaToMsf(16 + k);
        EXPECT_EQ(raw[12], ToBcd(m.m));
        EXPECT_EQ(raw[13], ToBcd(m.s));
        EXPECT_EQ(raw[14], ToBcd(m.f));
        EXPECT_EQ(raw[15], 1);
        EXPECT_TRUE(std::equal(raw.begin() + 16, raw.begin() + 2064, image.begin() + (16 + k) * 2048));
        // The EDC of Mode 1 covers all that stands before it, sync included: 12 + 4 + 2048 = 0x810
        // bytes.
        EXPECT_EQ(Le32(&raw[0x810]), EdcBitwise(raw.data(), 0x810));
        EXPECT_TRUE(EccValid(raw, false));
    }
    // "CD001" at byte 25 of the raw sector, as a disc walk looks for it.
    EXPECT_EQ(std::string(r.data.begin() + 17, r.data.begin() + 22), "CD001");

    // A Mode 1 track has no subheader to give.
    SetBlockLength(2056);
    // The length 2056 is accepted when it is set; only the read of a track that cannot give it
    // fails, with 0x64. A length such as 1024 is refused at once by the MODE SELECT itself.
    EXPECT_EQ(Read10(16, 1, 2056).Asc(), 0x64);
    SetBlockLength(1024, 5);
    // Going back to 2048 and reading again shows that neither the refused length nor the failed
    // read left the drive in a bad state.
    SetBlockLength(2048);
    EXPECT_TRUE(std::equal(image.begin() + 16 * 2048, image.begin() + 17 * 2048, Read10(16, 1, 2048).data.begin()));
}

TEST_F(Reader, ModeSelectListIsLoggedAndBadListsRefused)
{
    std::string iso = vxtest::MakeIso(dir_, "mode", 10000);
    Load(iso);
    auto dev = bus_.Device(0, 2);
    // Load has already sent a command of its own, which would make the entry count below two.
    dev->Log().Clear();
    SetBlockLength(2352);
    auto log = dev->Log().Entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Opcode(), 0x15);
    // The log keeps the parameter bytes with the command; 0x09 and 0x30 are the 2352 just set.
    ASSERT_EQ(log[0].dataOut.size(), 20u);
    EXPECT_EQ(log[0].dataOut[10], 0x09);
    EXPECT_EQ(log[0].dataOut[11], 0x30);
    // A list longer than the buffer the host gave is a transfer error, not a selection.
    std::vector<uint8_t> list(12, 0);
    list[3] = 8;
    // The CDB announces 20 bytes but the buffer has 12. The block length in this list is zero, so
    // the 2352 still found afterwards shows that nothing of the list was applied.
    Answer a = Cmd({0x15, 0x10, 0, 0, 20, 0}, 12, DataDir::Out, list);
    EXPECT_EQ(a.rp.hostStatus, 0x12);
    EXPECT_EQ(static_cast<CdromReader&>(*dev).BlockLength(), 2352);
}

// An audio disc: two WAVE files made by sox, a BIN of their samples and a CUE sheet.
struct AudioDisc {
    std::string cue;
    std::vector<uint8_t> t1, t2; // samples, padded to whole frames
};

// Writes the BIN and CUE for two audio tracks and returns the samples to compare with. On the disc
// track 1 starts at 0, the pre-gap of track 2 at f1 (the frames of track 1), and track 2 itself at
// f1 + 150.
AudioDisc MakeAudio(const std::string& dir)
{
    AudioDisc d;
    auto pad = [](std::vector<uint8_t> v) {
        // Rounds up to whole frames of 2352 bytes: 2353 bytes become 4704, and an exact multiple
        // stays as it is. Without this, track 2 would not begin on a frame in the BIN.
        v.resize((v.size() + 2351) / 2352 * 2352, 0);
        return v;
    };
    d.t1 = pad(vxtest::WaveSamples(vxtest::MakeWave(dir, "one", 4.0, 440)));
    d.t2 = pad(vxtest::WaveSamples(vxtest::MakeWave(dir, "two", 3.0, 880)));
    // Two seconds of silence before track 2, kept in the BIN as its index 0.
    std::vector<uint8_t> bin = d.t1;
    bin.resize(bin.size() + 150 * 2352, 0);
    bin.insert(bin.end(), d.t2.begin(), d.t2.end());
    vxtest::WriteBytes(dir + "/audio.bin", bin);
    uint32_t f1 = static_cast<uint32_t>(d.t1.size() / 2352);
    // CUE times count from the start of the file, so the 150 frames before block 0 are not added.
    // Frame 4650 is written as 01:02:00.
    auto msf = [](uint32_t f) {
        char b[16];
        std::snprintf(b, sizeof b, "%02u:%02u:%02u", f / 4500, (f / 75) % 60, f % 75);
        return std::string(b);
    };
    d.cue = dir + "/audio.cue";
    vxtest::WriteFile(d.cue, "CATALOG 0123456789012\n"
                             "FILE \"audio.bin\" BINARY\n"
                             "  TRACK 01 AUDIO\n"
                             "    ISRC USVX19900001\n"
                             "    INDEX 01 00:00:00\n"
                             "  TRACK 02 AUDIO\n"
                             "    TITLE \"Second\"\n"
                             "    ISRC USVX19900002\n"
                             "    INDEX 00 " + msf(f1) + "\n"
                             "    INDEX 01 " + msf(f1 + 150) + "\n");
    return d;
}

TEST_F(Reader, AudioCueSheetTocSubChannelAndCdda)
{
    AudioDisc d = MakeAudio(dir_);
    Load(d.cue);
    uint32_t f1 = static_cast<uint32_t>(d.t1.size() / 2352), f2 = static_cast<uint32_t>(d.t2.size() / 2352);

    Answer toc = Toc(0, 0);
    ASSERT_TRUE(toc.Good());
    // Header and three descriptors: two tracks and the lead-out.
    ASSERT_EQ(toc.data.size(), 4u + 24u);
    // The TOC has ADR in the upper half and control in the lower, so an audio track is 0x10 where
    // a data track is 0x14.
    EXPECT_EQ(toc.data[5], 0x10);
    EXPECT_EQ(Be32(&toc.data[8]), 0u);
    EXPECT_EQ(toc.data[14], 2);
    EXPECT_EQ(Be32(&toc.data[16]), f1 + 150);
    EXPECT_EQ(Be32(&toc.data[24]), f1 + 150 + f2);
    // From track 2 on, and the lead-out alone.
    EXPECT_EQ(Toc(0, 2).data.size(), 4u + 16u);
    EXPECT_EQ(Toc(0, 0xAA).data.size(), 4u + 8u);
    // Only 0xAA may lie beyond the last track; another number there is an invalid field (0x24).
    EXPECT_EQ(Toc(0, 3).Asc(), 0x24);

    // READ SUB-CHANNEL with the SubQ bit (0x40) and format 2, the catalog number. Bit 7 of byte 8
    // says that a number was found, the digits follow from byte 9.
    Answer mcn = Cmd({0x42, 0, 0x40, 0x02, 0, 0, 0, 0, 24, 0}, 24);
    ASSERT_TRUE(mcn.Good());
    EXPECT_EQ(mcn.data[8] & 0x80, 0x80);
    EXPECT_EQ(std::string(mcn.data.begin() + 9, mcn.data.begin() + 22), "0123456789012");
    // Format 3 is the ISRC of the track named in byte 6, so the answer must be that of track 2 and
    // not of the first one.
    Answer isrc = Cmd({0x42, 0, 0x40, 0x03, 0, 0, 2, 0, 24, 0}, 24);
    ASSERT_TRUE(isrc.Good());
    EXPECT_EQ(isrc.data[8] & 0x80, 0x80);
    EXPECT_EQ(std::string(isrc.data.begin() + 9, isrc.data.begin() + 21), "USVX19900002");
    EXPECT_EQ(Cmd({0x42, 0, 0x40, 0x03, 0, 0, 5, 0, 24, 0}, 24).Asc(), 0x24);
    // Without SubQ only the header comes.
    EXPECT_EQ(Cmd({0x42, 0, 0x00, 0x02, 0, 0, 0, 0, 24, 0}, 24).data.size(), 4u);

    // CD-DA reads give the samples; the pre-gap of track 2 reads as what the BIN holds there.
    auto cdda = [&](uint32_t lba, uint32_t n, uint8_t sub, size_t size) {
        return Cmd({0xD8, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba),
                    uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), sub, 0},
                   n * size);
    };
    std::vector<uint8_t> back;
    for (uint32_t lba = 0; lba < f1; lba += 25) {
        Answer a = cdda(lba, std::min<uint32_t>(25, f1 - lba), 0, 2352);
        ASSERT_TRUE(a.Good());
        back.insert(back.end(), a.data.begin(), a.data.end());
    }
    EXPECT_TRUE(back == d.t1);
    Answer t2 = cdda(f1 + 150, f2, 0, 2352);
    ASSERT_TRUE(t2.Good());
    EXPECT_TRUE(t2.data == d.t2);
    // READ(10) at 2352 reads audio too; at 2048 it cannot.
    SetBlockLength(2352);
    EXPECT_TRUE(std::equal(d.t1.begin(), d.t1.begin() + 2352, Read10(0, 1, 2352).data.begin()));
    SetBlockLength(2048);
    EXPECT_EQ(Read10(0, 1, 2048).Asc(), 0x64);

    // Sub-code with the frames: Q names track and index, P marks the pre-gap.
    Answer q = cdda(f1 + 10, 1, 1, 2368);
    ASSERT_TRUE(q.Good());
    const uint8_t* qb = q.data.data() + 2352;
    // In the Q channel the halves are the other way round from the TOC: control above, ADR below.
    // Audio with ADR 1 is therefore 0x01.
    EXPECT_EQ(qb[0], 0x01);
    EXPECT_EQ(qb[1], 0x02);
    EXPECT_EQ(qb[2], 0x00);
    // The CRC covers the first ten bytes of Q and follows them high byte first.
    EXPECT_EQ(SubQCrc(qb, 10), uint16_t((qb[10] << 8) | qb[11]));
    Answer pw = cdda(f1 + 150, 1, 2, 2448);
    ASSERT_TRUE(pw.Good());
    // Each of the 96 bytes carries one bit of every channel, P being the top one.
    EXPECT_EQ(pw.data[2352] & 0x80, 0); // P off in the track
    Answer only = cdda(f1 + 20, 1, 3, 96);
    ASSERT_EQ(only.data.size(), 96u);
    EXPECT_EQ(only.data[0] & 0x80, 0x80); // P on in the pre-gap
    EXPECT_EQ(cdda(0, 1, 7, 2352).Asc(), 0x24);
}

TEST_F(Reader, CddaCommandFollowsTheDriveClass)
{
    AudioDisc d = MakeAudio(dir_);
    // Which of the three CD-DA commands each vendor's drive must accept; in every row it is just
    // one. 0xD4 stands for two commands, told apart by the length of the CDB.
    struct Case {
        const char* vendor;
        bool d8, d4ten, d4twelve;
    } cases[] = {
        {"TOSHIBA", true, false, false},
        {"NEC", false, true, false},
        {"MATSHITA", false, false, true},
        {"CREATIVE", false, false, true},
    };
    for (const auto& c : cases) {
        Load(d.cue, std::string("vendor = ") + c.vendor + "\n");
        // The same request three times: one frame at address 5. The count is in bytes 6 to 9 of
        // the 12-byte forms and in bytes 7 and 8 of the 10-byte one.
        Answer d8 = Cmd({0xD8, 0, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0}, 2352);
        Answer ten = Cmd({0xD4, 0, 0, 0, 0, 5, 0, 0, 1, 0}, 2352);
        Answer twelve = Cmd({0xD4, 0, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0}, 2352);
        EXPECT_EQ(d8.Good(), c.d8) << c.vendor;
        EXPECT_EQ(ten.Good(), c.d4ten) << c.vendor;
        EXPECT_EQ(twelve.Good(), c.d4twelve) << c.vendor;
        for (const Answer* a : {&d8, &ten, &twelve})
            if (a->Good()) {
                EXPECT_TRUE(std::equal(a->data.begin(), a->data.end(), d.t1.begin() + 5 * 2352)) << c.vendor;
            } else {
                // The commands of other drives must fail as unknown opcodes (0x20), not as bad
                // fields or read errors.
                EXPECT_EQ(a->Asc(), 0x20) << c.vendor;
            }
    }
}

TEST_F(Reader, MixedModeDiscFromSeveralFiles)
{
    std::string iso = vxtest::MakeIso(dir_, "mixed", 80000);
    std::vector<uint8_t> image = vxtest::ReadFile(iso);
    std::string w1 = vxtest::MakeWave(dir_, "m1", 2.0, 300);
    std::string w2 = vxtest::MakeWave(dir_, "m2", 2.5, 600);
    vxtest::WriteFile(dir_ + "/mixed.cue", "FILE \"mixed.iso\" BINARY\n"
                                           "  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                           "FILE \"m1.wav\" WAVE\n"
                                           "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
                                           "FILE \"m2.wav\" WAVE\n"
                                           "  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
    Load(dir_ + "/mixed.cue");
    uint32_t blocks = static_cast<uint32_t>(image.size() / 2048);
    auto s1 = vxtest::WaveSamples(w1), s2 = vxtest::WaveSamples(w2);
    // A last partial frame still takes a whole one on the disc, so the count is rounded up.
    uint32_t f1 = static_cast<uint32_t>((s1.size() + 2351) / 2352);

    Answer toc = Toc(0, 0);
    ASSERT_TRUE(toc.Good());
    ASSERT_EQ(toc.data.size(), 4u + 32u);
    EXPECT_EQ(toc.data[5], 0x14);
    EXPECT_EQ(toc.data[13], 0x10);
    // The PREGAP moves track 2 by 150 frames though no file holds them; track 3 has none and
    // follows at once.
    EXPECT_EQ(Be32(&toc.data[16]), blocks + 150);
    EXPECT_EQ(Be32(&toc.data[24]), blocks + 150 + f1);

    EXPECT_TRUE(std::equal(image.begin() + 16 * 2048, image.begin() + 18 * 2048, Read10(16, 2, 2048).data.begin()));
    // Only the low two address bytes are filled in, here and in the two reads below, so the disc
    // has to stay under 65536 blocks.
    Answer a2 = Cmd({0xD8, 0, 0, 0, uint8_t((blocks + 150) >> 8), uint8_t(blocks + 150), 0, 0, 0, 2, 0, 0}, 2 * 2352);
    ASSERT_TRUE(a2.Good());
    EXPECT_TRUE(std::equal(a2.data.begin(), a2.data.end(), s1.begin()));
    // The PREGAP is not in the file: it reads as silence.
    Answer gap = Cmd({0xD8, 0, 0, 0, uint8_t((blocks + 10) >> 8), uint8_t(blocks + 10), 0, 0, 0, 1, 0, 0}, 2352);
    ASSERT_TRUE(gap.Good());
    EXPECT_TRUE(std::all_of(gap.data.begin(), gap.data.end(), [](uint8_t b) { return b == 0; }));
    uint32_t t3 = blocks + 150 + f1;
    Answer a3 = Cmd({0xD8, 0, 0, 0, uint8_t(t3 >> 8), uint8_t(t3), 0, 0, 0, 1, 0, 0}, 2352);
    EXPECT_TRUE(std::equal(a3.data.begin(), a3.data.end(), s2.begin()));
    // The 0x08 bit leaves out the block descriptor, so page 1 follows the header directly: 4 + 8 =
    // 12 bytes. Byte 1 is the medium type.
    Answer ms = Cmd({0x1A, 0x08, 0x01, 0, 12, 0}, 12);
    EXPECT_EQ(ms.data[1], 0x03); // data and audio
}

TEST_F(Reader, TwoSessionDiscMadeByXorriso)
{
    std::string a = dir_ + "/s1", b = dir_ + "/s2";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    vxtest::WriteFile(a + "/first.txt", std::string(70000, 'a'));
    vxtest::WriteFile(b + "/second.txt", std::string(50000, 'b'));
    std::string iso1 = dir_ + "/s1.iso", iso2 = dir_ + "/s2.iso";
    ASSERT_EQ(vxtest::Run({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-r", "-o", iso1, a}), 0);
    uint32_t b1 = static_cast<uint32_t>(std::filesystem::file_size(iso1) / 2048);
    // The least distance from the end of the first session to the data of the second: lead-out of
    // 6750 blocks, lead-in of 4500 and pre-gap of 150, together 11400.
    uint32_t next = b1 + 11400;
    // -C names where the old session starts and the new one will, -M the image to merge. The
    // second image then holds disc addresses that count from `next` though its file begins at 0,
    // so it only works when track 2 starts exactly there.
    ASSERT_EQ(vxtest::Run({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-r", "-C", "0," + std::to_string(next), "-M",
                           iso1, "-o", iso2, b}),
              0);
    uint32_t b2 = static_cast<uint32_t>(std::filesystem::file_size(iso2) / 2048);
    vxtest::WriteFile(dir_ + "/two.vxd", "vxdisc 1\nstate appendable\ncapacity 333000\n"
                                         "session 1 type 0x00 closed 1 leadout " + std::to_string(b1) + "\n"
                                         "track 1 mode mode1 control 4 start 0 length " + std::to_string(b1) +
                                             " pregap 150 file s1.iso offset 0 format 2048\n"
                                         "session 2 type 0x00 closed 1 leadout " + std::to_string(next + b2) + "\n"
                                         "track 2 mode mode1 control 4 start " + std::to_string(next) + " length " +
                                             std::to_string(b2) + " pregap 150 file s2.iso offset 0 format 2048\n");
    Load(dir_ + "/two.vxd");

    Answer s = Toc(1, 0);
    ASSERT_TRUE(s.Good());
    EXPECT_EQ(s.data[2], 1);
    EXPECT_EQ(s.data[3], 2);
    EXPECT_EQ(s.data[4], 2);
    // Format 1 tells of the last session: its first track here, and the address of that track from
    // byte 8.
    EXPECT_EQ(s.data[6], 2);
    EXPECT_EQ(Be32(&s.data[8]), next);

    Answer full = Toc(2, 0, true);
    ASSERT_TRUE(full.Good());
    EXPECT_EQ(full.data[2], 1);
    EXPECT_EQ(full.data[3], 2);
    // Session 2 alone starts with its A0 point; its track 2 is at next in BCD.
    Answer s2 = Toc(2, 2, true);
    ASSERT_TRUE(s2.Good());
    const uint8_t* e = &s2.data[4];
    // Full TOC entries are 11 bytes long, the session first and the point at byte 3. Asking from
    // session 2 must leave out those of session 1.
    EXPECT_EQ(e[0], 2);
    EXPECT_EQ(e[3], 0xA0);
    bool seen = false;
    for (size_t i = 4; i + 11 <= s2.data.size(); i += 11) {
        const uint8_t* d = &s2.data[i];
        if (d[3] == 0x02) {
            seen = true;
            // The point's time is in BCD and absolute, so 150 frames come off to get the block
            // address.
            EXPECT_EQ(FromBcd(d[8]) * 4500 + FromBcd(d[9]) * 75 + FromBcd(d[10]) - 150, int(next));
        }
    }
    EXPECT_TRUE(seen);
    // An appendable disc tells where the next session may go.
    bool b0 = false;
    for (size_t i = 4; i + 11 <= full.data.size(); i += 11)
        b0 = b0 || full.data[i + 3] == 0xB0;
    EXPECT_TRUE(b0);

    Answer cap = Cmd({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    // The capacity reaches to the end of the last session and counts the gap before it.
    EXPECT_EQ(Be32(cap.data.data()), next + b2 - 1);
    std::vector<uint8_t> img2 = vxtest::ReadFile(iso2);
    // A volume descriptor stands 16 blocks after the start of its session, not of the disc.
    Answer pvd = Read10(next + 16, 1, 2048);
    ASSERT_TRUE(pvd.Good());
    EXPECT_TRUE(std::equal(pvd.data.begin(), pvd.data.end(), img2.begin() + 16 * 2048));
    // Between the sessions there is nothing to read.
    EXPECT_EQ(Read10(b1 + 100, 1, 2048).Asc(), 0x21);

    // Read back in full, the disc is a multisession image isoinfo reads with both files.
    std::vector<uint8_t> whole(size_t(next + b2) * 2048, 0);
    for (uint32_t lba : {0u, next}) {
        uint32_t n = lba == 0 ? b1 : b2;
        for (uint32_t k = 0; k < n; k += 16) {
            Answer r = Read10(lba + k, uint16_t(std::min<uint32_t>(16, n - k)), 2048);
            ASSERT_TRUE(r.Good());
            std::copy(r.data.begin(), r.data.end(), whole.begin() + size_t(lba + k) * 2048);
        }
    }
    vxtest::WriteBytes(dir_ + "/whole.iso", whole);
    std::string listing;
    // -T points isoinfo at the second session. Its tree lists the first session's file too, so
    // finding both names shows that the two parts fit together. Plain ISO 9660 names are in upper
    // case.
    ASSERT_EQ(vxtest::Run({"isoinfo", "-f", "-i", dir_ + "/whole.iso", "-T", std::to_string(next)}, &listing), 0);
    EXPECT_NE(listing.find("FIRST.TXT"), std::string::npos) << listing;
    EXPECT_NE(listing.find("SECOND.TXT"), std::string::npos) << listing;
}

TEST_F(Reader, XaTracksAtEveryBlockLength)
{
    // Form 1 sectors with their own subheaders, kept raw in a BIN.
    std::vector<uint8_t> bin, user;
    for (int i = 0; i < 20; ++i) {
        // The four subheader bytes are stored twice. 0x08 in the third marks data; with 0x20 clear
        // the sector is Form 1.
        uint8_t in[2056] = {0, 0, 0x08, 0, 0, 0, 0x08, 0};
        for (int k = 0; k < 2048; ++k)
            in[8 + k] = uint8_t(i * 7 + k);
        user.insert(user.end(), in + 8, in + 2056);
        uint8_t raw[2352];
        ASSERT_TRUE(BuildRawSector(SectorKind::Mode2Form1, i, in, SectorFormat::Xa2056, raw));
        bin.insert(bin.end(), raw, raw + 2352);
    }
    vxtest::WriteBytes(dir_ + "/xa.bin", bin);
    vxtest::WriteFile(dir_ + "/xa.cue", "FILE xa.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    Load(dir_ + "/xa.cue");
    Answer full = Toc(2, 0, true);
    // The first entry is point A0, whose second address byte gives the disc type.
    EXPECT_EQ(full.data[4 + 9], 0x20); // A0: a CD-ROM XA disc
    // At 2048 the subheader is dropped; at 2056 further down it comes first, with the user data
    // from byte 8.
    EXPECT_TRUE(std::equal(user.begin() + 3 * 2048, user.begin() + 5 * 2048, Read10(3, 2, 2048).data.begin()));
    SetBlockLength(2056);
    Answer x = Read10(3, 1, 2056);
    ASSERT_TRUE(x.Good());
    EXPECT_EQ(x.data[2], 0x08);
    EXPECT_TRUE(std::equal(x.data.begin() + 8, x.data.end(), user.begin() + 3 * 2048));
    SetBlockLength(2336);
    // 2336 bytes are the raw sector without its first 16, sync and header.
    EXPECT_TRUE(std::equal(bin.begin() + 3 * 2352 + 16, bin.begin() + 4 * 2352, Read10(3, 1, 2336).data.begin()));
    SetBlockLength(2352);
    Answer raw = Read10(3, 1, 2352);
    EXPECT_TRUE(EccValid(raw.data, true));
    // In Form 1 the EDC starts at the subheader and leaves out the header: 8 + 2048 = 0x808 bytes
    // from byte 16, stored at 0x818.
    EXPECT_EQ(Le32(&raw.data[0x818]), EdcBitwise(raw.data.data() + 16, 0x808));
}

TEST_F(Reader, RawAndFormlessCueTracks)
{
    // A Mode 1 image kept as raw sectors, and Mode 2 sectors kept without sync and header.
    std::string iso = vxtest::MakeIso(dir_, "cue", 30000);
    std::vector<uint8_t> image = vxtest::ReadFile(iso), raw, formless;
    uint32_t blocks = static_cast<uint32_t>(image.size() / 2048);
    for (uint32_t i = 0; i < blocks; ++i) {
        uint8_t r[2352];
        ASSERT_TRUE(BuildRawSector(SectorKind::Mode1, int32_t(i), &image[size_t(i) * 2048], SectorFormat::User2048, r));
        raw.insert(raw.end(), r, r + 2352);
    }
    for (int i = 0; i < 10; ++i) {
        // The 0x20 bit makes these Form 2, with 2324 bytes of data after the subheader and no ECC.
        uint8_t f[2336] = {0, 0, 0x20, 0, 0, 0, 0x20, 0}; // Form 2 subheaders
        for (int k = 8; k < 2336; ++k)
            f[k] = uint8_t(k + i);
        formless.insert(formless.end(), f, f + 2336);
    }
    vxtest::WriteBytes(dir_ + "/raw.bin", raw);
    vxtest::WriteBytes(dir_ + "/m2.bin", formless);
    vxtest::WriteFile(dir_ + "/two.cue", "FILE raw.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                                         "FILE m2.bin BINARY\nTRACK 02 MODE2/2336\nPREGAP 00:03:00\nINDEX 01 00:00:00\n");
    Load(dir_ + "/two.cue");
    std::vector<uint8_t> back;
    for (uint32_t lba = 0; lba < blocks; lba += 16) {
        Answer r = Read10(lba, uint16_t(std::min<uint32_t>(16, blocks - lba)), 2048);
        ASSERT_TRUE(r.Good());
        back.insert(back.end(), r.data.begin(), r.data.end());
    }
    EXPECT_TRUE(back == image);
    // The three seconds of PREGAP are 225 frames, which neither file holds.
    uint32_t t2 = blocks + 225;
    Answer toc = Toc(0, 2);
    EXPECT_EQ(Be32(&toc.data[8]), t2);
    // Form 2 sectors have no 2048-byte form; at 2336 they are what the file holds.
    EXPECT_EQ(Read10(t2, 1, 2048).Asc(), 0x64);
    SetBlockLength(2336);
    Answer m2 = Read10(t2 + 3, 2, 2336);
    ASSERT_TRUE(m2.Good());
    // The drive makes the EDC of each sector (its last 4 bytes).
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(std::equal(m2.data.begin() + k * 2336, m2.data.begin() + k * 2336 + 2332,
                               formless.begin() + (3 + k) * 2336));
    SetBlockLength(2352);
    Answer r2 = Read10(t2 + 3, 1, 2352);
    EXPECT_EQ(r2.data[15], 2);
    // Form 2 reckons its EDC over 0x91C bytes from the subheader on, which puts it at 0x92C, the
    // last four bytes of the sector.
    EXPECT_EQ(Le32(&r2.data[0x92C]), EdcBitwise(r2.data.data() + 16, 0x91C));
}

// A disc written track at once: a Mode 1 and an XA track in one session, each with the link and
// run-in blocks that begin its pre-gap and the run-out that ends it.
TEST_F(Reader, LinkingBlocksOfTrackAtOnceTracks)
{
    std::string err;
    auto disc = CreateBlankDisc(dir_ + "/tao.vxd", 333000, &err);
    ASSERT_TRUE(disc) << err;
    const uint32_t n1 = 40, n2 = 30;
    // Both tracks are written from the start of one buffer, which is therefore as long as the
    // longer track.
    std::vector<uint8_t> user(size_t(std::max(n1, n2)) * 2048);
    for (size_t i = 0; i < user.size(); ++i)
        user[i] = uint8_t(i * 31 + 7);
    DiscSession& s = disc->OpenSession();
    DiscTrack& t1 = disc->AddTrack(s, 1, TrackMode::Mode1, 4, 0, 150);
    // The data goes in first, then the link blocks around it, and only then is the track made
    // longer by its run-out. The reference is not used again once the second track is added.
    ASSERT_TRUE(disc->AppendSectors(t1, user.data(), n1, SectorFormat::User2048, &err)) << err;
    ASSERT_TRUE(disc->WriteTrackAtOnceLinks(0, n1, 150, TrackMode::Mode1, &err)) << err;
    t1.length += kRunOutBlocks;
    // Track 2 starts at 40 + 2 + 150 = 192: the data of track 1, its two run-out blocks, and the
    // pre-gap, which begins with the link block at 42.
    const int32_t start2 = int32_t(n1 + 2 + 150);
    DiscTrack& t2 = disc->AddTrack(s, 2, TrackMode::Mode2, 4, start2, 150);
    ASSERT_TRUE(disc->AppendSectors(t2, user.data(), n2, SectorFormat::User2048, &err)) << err;
    ASSERT_TRUE(disc->WriteTrackAtOnceLinks(start2, n2, 150, TrackMode::Mode2, &err)) << err;
    t2.length += kRunOutBlocks;
    disc->CloseSession(s);
    disc->state = DiscState::Closed;
    // The reader opens the disc by its path, so it must be saved before Load.
    ASSERT_TRUE(disc->Save(&err)) << err;
    // The track's length is now 42, but the run-out does not count as user data.
    EXPECT_EQ(disc->UserBlocks(disc->sessions[0].tracks[0]), n1);
    EXPECT_EQ(disc->UserBlocks(disc->sessions[0].tracks[1]), n2);
    Load(disc->path);

    const int32_t link = int32_t(n1 + 2);
    struct Row {
        int32_t lba;
        uint8_t mode;  // byte 15 of the raw sector; 0: no raw read either
        uint8_t key, asc;  // of a user data read
    };
    // The mode byte has the kind of block in its top three bits and the mode in its lowest: 0xE1
    // is the first run-out block of a Mode 1 track, 0x82 the first run-in block of a Mode 2 track.
    // A user data read is refused where the top bits are set, while a raw read takes the block.
    const Row rows[] = {
        {int32_t(n1) - 1, 0x01, 0, 0},     // the last block of data
        {int32_t(n1), 0xE1, 5, 0x64},      // first run-out
        {int32_t(n1) + 1, 0xC1, 5, 0x64},  // second run-out
        {link, 0, 3, 0x02},                // link: no header to be found
        {link + 1, 0x82, 5, 0x64},         // run-in blocks of the XA track's pre-gap
        {link + 2, 0x62, 5, 0x64},
        {link + 3, 0x42, 5, 0x64},
        {link + 4, 0x22, 5, 0x64},
        {link + 5, 0x02, 0, 0},            // the rest of the pre-gap: empty Form 1 sectors
        {start2 + int32_t(n2), 0xE2, 5, 0x64},
        {start2 + int32_t(n2) + 1, 0xC2, 5, 0x64},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lba);
        // The pass before left the drive at 2352, so the length is set anew each time.
        SetBlockLength(2048);
        Answer a = Read10(uint32_t(r.lba), 1, 2048);
        EXPECT_EQ(a.Key(), r.key);
        EXPECT_EQ(a.Asc(), r.asc);
        if (r.key) {
            // The top bit of the first sense byte says that bytes 3 to 6 hold a valid address.
            EXPECT_EQ(a.rp.sense.bytes[0] & 0x80, 0x80);  // the failing address is given
            EXPECT_EQ(Be32(&a.rp.sense.bytes[3]), uint32_t(r.lba));
        }
        SetBlockLength(2352);
        Answer raw = Read10(uint32_t(r.lba), 1, 2352);
        // With no header to find, the link block is a medium error (3) at either block length, and
        // nothing more can be checked.
        if (r.mode == 0) {
            EXPECT_EQ(raw.Key(), 3);
            EXPECT_EQ(raw.Asc(), 0x02);
            continue;
        }
        ASSERT_TRUE(raw.Good());
        EXPECT_TRUE(HasSync(raw.data.data()));
        EXPECT_EQ(raw.data[15], r.mode);
        Msf m = LbaToMsf(r.lba);
        EXPECT_EQ(raw.data[12], ToBcd(m.m));
        // The low two bits are the mode, whatever the block kind: 0xC1 is checked as Mode 1, 0x62
        // as Mode 2. Run-out and run-in blocks must carry correct EDC and ECC too.
        if ((r.mode & 3) == 1) {
            EXPECT_EQ(Le32(&raw.data[0x810]), EdcBitwise(raw.data.data(), 0x810));
            EXPECT_TRUE(EccValid(raw.data, false));
        } else {
            EXPECT_EQ(Le32(&raw.data[0x818]), EdcBitwise(raw.data.data() + 16, 0x808));
            EXPECT_TRUE(EccValid(raw.data, true));
        }
    }

    // A read that runs into the run-out hands over the data before it.
    SetBlockLength(2048);
    // Blocks 37, 38 and 39 are data and 40 is the first run-out block, so the check condition
    // comes together with three blocks.
    Answer across = Read10(n1 - 3, 4, 2048);
    EXPECT_EQ(across.Asc(), 0x64);
    ASSERT_EQ(across.data.size(), 3u * 2048);
    EXPECT_TRUE(std::equal(across.data.begin(), across.data.end(), user.begin() + (n1 - 3) * 2048));

    // The CD-DA read takes frames as they are, the link block's too.
    Answer frame = Cmd({0xD8, 0, 0, 0, 0, uint8_t(link), 0, 0, 0, 1, 0, 0}, 2352);
    ASSERT_TRUE(frame.Good());
    // The frame that READ(10) could not give: 0xA2 marks a link block, with the mode of the track
    // it leads into.
    EXPECT_EQ(frame.data[15], 0xA2);

    // Each exported image holds its track's data and nothing more.
    ExportResult exported;
    ASSERT_TRUE(ExportDisc(*disc, dir_ + "/out", &exported, &err)) << err;
    EXPECT_TRUE(exported.warnings.empty());
    std::vector<uint8_t> iso1 = vxtest::ReadFile(dir_ + "/out/track01.iso");
    std::vector<uint8_t> iso2 = vxtest::ReadFile(dir_ + "/out/track02.iso");
    // 40 and 30 blocks: the run-out, though part of each track's length, is not exported.
    EXPECT_TRUE(iso1 == std::vector<uint8_t>(user.begin(), user.begin() + n1 * 2048));
    EXPECT_TRUE(iso2 == std::vector<uint8_t>(user.begin(), user.begin() + n2 * 2048));
}

TEST_F(Reader, TrayAndAudioPlay)
{
    AudioDisc d = MakeAudio(dir_);
    Load(d.cue);
    // Current position (format 1): byte 1 is the audio status, byte 6 the track. Each call is a
    // new command, so it sees the state at that moment.
    auto status = [&] { return Cmd({0x42, 0, 0x40, 0x01, 0, 0, 0, 0, 16, 0}, 16); };
    EXPECT_EQ(status().data[1], CdromReader::kAudioNoStatus);
    // Plays 100 frames from address 10, about 1.3 seconds at 75 frames a second.
    ASSERT_TRUE(Cmd({0x45, 0, 0, 0, 0, 10, 0, 0, 100, 0}, 0).Good());
    Answer st = status();
    EXPECT_EQ(st.data[1], CdromReader::kAudioPlaying);
    EXPECT_EQ(st.data[6], 1);
    // Resuming a running play and pausing a paused one are no errors.
    ASSERT_TRUE(Cmd({0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0).Good());
    EXPECT_EQ(status().data[1], CdromReader::kAudioPlaying);
    ASSERT_TRUE(Cmd({0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0).Good());
    EXPECT_EQ(status().data[1], CdromReader::kAudioPaused);
    ASSERT_TRUE(Cmd({0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0).Good());
    EXPECT_EQ(status().data[1], CdromReader::kAudioPaused);
    ASSERT_TRUE(Cmd({0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0).Good());
    EXPECT_EQ(status().data[1], CdromReader::kAudioPlaying);
    ASSERT_TRUE(Cmd({0x1B, 1, 0, 0, 0, 0}, 0).Good()); // stop
    EXPECT_EQ(status().data[1], CdromReader::kAudioNoStatus);
    // A stop, unlike a pause, ends the play, so there is nothing to resume: command sequence error
    // (0x2C).
    EXPECT_EQ(Cmd({0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0).Asc(), 0x2C);
    ASSERT_TRUE(Cmd({0x48, 0, 0, 0, 2, 1, 0, 2, 1, 0}, 0).Good()); // track 2
    EXPECT_EQ(status().data[6], 2);
    // From 00:02:00 to 00:02:10, which are blocks 0 to 10 and so lie in track 1.
    ASSERT_TRUE(Cmd({0x47, 0, 0, 0, 2, 0, 0, 2, 10, 0}, 0).Good()); // by MSF
    EXPECT_EQ(status().data[6], 1);

    // Removal prevented, then allowed; the open tray has no medium; loading reports the change.
    ASSERT_TRUE(Cmd({0x1E, 0, 0, 0, 1, 0}, 0).Good());
    // In byte 4, bit 1 asks for tray movement and bit 0 says load, so 2 opens and 3 closes. A stop
    // without tray movement is 0.
    Answer refused = Cmd({0x1B, 1, 0, 0, 2, 0}, 0);
    EXPECT_EQ(refused.Key(), 5);
    EXPECT_EQ(refused.Asc(), 0x53);
    ASSERT_TRUE(Cmd({0x1E, 0, 0, 0, 0, 0}, 0).Good());
    ASSERT_TRUE(Cmd({0x1B, 1, 0, 0, 2, 0}, 0).Good());
    Answer open = Cmd({0x00, 0, 0, 0, 0, 0}, 0);
    EXPECT_EQ(open.Key(), 2);
    EXPECT_EQ(open.Asc(), 0x3A);
    EXPECT_EQ(open.rp.sense.Ascq(), 0x02);
    ASSERT_TRUE(Cmd({0x1B, 1, 0, 0, 3, 0}, 0).Good());
    // The unit attention (6) of the new medium is given to one command and then gone, so the next
    // one succeeds.
    EXPECT_EQ(Cmd({0x00, 0, 0, 0, 0, 0}, 0).Key(), 6);
    EXPECT_TRUE(Cmd({0x00, 0, 0, 0, 0, 0}, 0).Good());
}

TEST_F(Reader, DrivesThatReportNoAnsiVersionAndOtherUnits)
{
    std::string iso = vxtest::MakeIso(dir_, "ansi", 5000);
    Load(iso, "ansi = 0\nvendor = MITSUMI\n");
    Answer inq = Cmd({0x12, 0, 0, 0, 36, 0}, 36);
    EXPECT_EQ(inq.data[2] & 7, 0);
    ScsiReply rp;
    uint8_t buf[36];
    // The LUN is also in the top three bits of CDB byte 1, so 0x20 agrees with the LUN 1 given to
    // the bus. Cmd always uses LUN 0, hence the direct calls.
    uint8_t cdb[6] = {0x12, 0x20, 0, 0, 36, 0};
    ASSERT_TRUE(bus_.Command(0, 2, 1, cdb, 6, buf, 36, DataDir::In, &rp));
    EXPECT_EQ(buf[0], 0x7F); // no such logical unit
    uint8_t tur[6] = {0x00, 0x20, 0, 0, 0, 0};
    // INQUIRY must answer even for a missing unit; other commands to it fail with 0x25.
    ASSERT_TRUE(bus_.Command(0, 2, 1, tur, 6, nullptr, 0, DataDir::None, &rp));
    EXPECT_EQ(rp.sense.Asc(), 0x25);
    EXPECT_EQ(Cmd({0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0).Asc(), 0x20);
}

TEST_F(Reader, ScriptedFaultsFromTheDescription)
{
    std::string iso = vxtest::MakeIso(dir_, "faults", 5000);
    // nth counts matching commands from 1: with nth=2 and times=2 the second and third reads fail,
    // while the first and fourth succeed. The other fault names no nth and strikes the first READ
    // CAPACITY.
    Load(iso, "fault = op=0x28 nth=2 times=2 check=3/11/00\nfault = op=0x25 status=0x08\n");
    EXPECT_TRUE(Read10(16, 1, 2048).Good());
    EXPECT_EQ(Read10(16, 1, 2048).Key(), 3);
    EXPECT_EQ(Read10(16, 1, 2048).Key(), 3);
    EXPECT_TRUE(Read10(16, 1, 2048).Good());
    // Busy is a status without sense, so Key would give 0 here; the status itself has to be
    // checked.
    EXPECT_EQ(Cmd({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).rp.status, 0x08);
    auto log = bus_.Device(0, 2)->Log().EntriesFor(0x28);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].fault.empty());
    // The log gives the fault in the words of the description, and only for the commands it
    // struck.
    EXPECT_EQ(log[1].fault, "op=0x28 nth=2 times=2 check=3/11/00");
    EXPECT_EQ(log[1].key, 3);
    EXPECT_EQ(log[1].asc, 0x11);
}

TEST_F(Reader, EmptyTrayAndUnreadableDiscs)
{
    Load("");
    Answer none = Cmd({0x00, 0, 0, 0, 0, 0}, 0);
    EXPECT_EQ(none.Key(), 2);
    EXPECT_EQ(none.Asc(), 0x3A);
    // Not only the readiness test but also a command that needs the disc reports the missing
    // medium.
    EXPECT_EQ(Toc(0, 0).Asc(), 0x3A);
    std::string err;
    auto blank = CreateBlankDisc(dir_ + "/blank.vxd", 333000, &err);
    ASSERT_TRUE(blank) << err;
    Load(dir_ + "/blank.vxd");
    // Blank media make the unit ready; what is missing is only the table of contents, an error of
    // its own (0x57).
    EXPECT_TRUE(Cmd({0x00, 0, 0, 0, 0, 0}, 0).Good());
    EXPECT_EQ(Toc(0, 0).Asc(), 0x57); // a blank disc has no table of contents to read
}

TEST_F(Reader, BecomingReadyAndPlayingFollowTheTickClock)
{
    AudioDisc d = MakeAudio(dir_);
    // The counter is 4096 ms short of its wrap. The steps of 2500 and 1000 leave 596 ms, so the
    // wrap falls within the last step of 5000, while the play runs. Elapsed time must be a
    // difference of unsigned ticks to come out right.
    VxSetTestClock(0xFFFFF000, 1); // near the wrap of the counter
    Load(d.cue, "spinup-ms = 2000\n");
    // Not ready, becoming ready (2/04/01) until the 2000 ms are over; the step of 2500 ms passes
    // them.
    Answer early = Cmd({0x00, 0, 0, 0, 0, 0}, 0);
    EXPECT_EQ(early.Key(), 2);
    EXPECT_EQ(early.Asc(), 0x04);
    EXPECT_EQ(early.rp.sense.Ascq(), 0x01);
    VxAdvanceTestClock(2500);
    EXPECT_TRUE(Cmd({0x00, 0, 0, 0, 0, 0}, 0).Good());

    // Audio status and absolute block address, taken from one answer so that they belong together.
    auto position = [&] {
        Answer a = Cmd({0x42, 0, 0x40, 0x01, 0, 0, 0, 0, 16, 0}, 16);
        return std::make_pair(a.data[1], int(Be32(&a.data[8])));
    };
    ASSERT_TRUE(Cmd({0x45, 0, 0, 0, 0, 0, 0, 0, 150, 0}, 0).Good()); // two seconds from block 0
    VxAdvanceTestClock(1000);
    auto p = position();
    EXPECT_EQ(p.first, CdromReader::kAudioPlaying);
    // 1000 ms are 75 frames; the upper bound leaves room for a little more than the time advanced.
    EXPECT_GE(p.second, 75);
    EXPECT_LT(p.second, 90);
    VxAdvanceTestClock(5000);
    p = position();
    EXPECT_EQ(p.first, CdromReader::kAudioCompleted);
    // The position stops at the end of the range and does not run on with the clock.
    EXPECT_EQ(p.second, 150);
    EXPECT_EQ(position().first, CdromReader::kAudioNoStatus); // reported once
    // The test clock is not part of the fixture and would still hold in the tests that follow.
    VxClearTestClock();
}

TEST_F(Reader, TenByteModePagesSmallReadsAndSenseTable)
{
    std::string iso = vxtest::MakeIso(dir_, "ten", 20000);
    std::vector<uint8_t> image = vxtest::ReadFile(iso);
    Load(iso);
    // MODE SELECT(10) of 2352 and MODE SENSE(10) of page 1.
    std::vector<uint8_t> list(24, 0);
    list[7] = 8;
    list[14] = 0x09;
    list[15] = 0x30;
    list[16] = 0x01;
    list[17] = 0x06;
    ASSERT_TRUE(Cmd({0x55, 0x10, 0, 0, 0, 0, 0, 0, 24, 0}, 24, DataDir::Out, list).Good());
    Answer s10 = Cmd({0x5A, 0, 0x01, 0, 0, 0, 0, 0, 24, 0}, 24);
    ASSERT_TRUE(s10.Good());
    EXPECT_EQ(s10.data.size(), 24u);
    EXPECT_EQ(s10.data[7], 8);
    EXPECT_EQ((s10.data[14] << 8) | s10.data[15], 2352);
    EXPECT_EQ(s10.data[16], 0x01);
    // The reads in the table below expect blocks of 2048 bytes.
    SetBlockLength(2048);
    // Changeable values say what may be set; the audio page comes with all pages.
    Answer ch = Cmd({0x1A, 0, 0x41, 0, 20, 0}, 20);
    EXPECT_EQ(ch.data[10], 0xFF);
    Answer all = Cmd({0x1A, 0x08, 0x3F, 0, 255, 0}, 255);
    ASSERT_TRUE(all.Good());
    // 255 bytes are allowed but 28 come: the header, the 8 bytes of page 1 and the 16 of the audio
    // page 0x0E. The block descriptor is left out.
    EXPECT_EQ(all.data.size(), 4u + 8 + 16);
    EXPECT_EQ(all.data[12], 0x0E);

    // Commands with the sense expected of each. Key and code 0 stand for no check condition.
    struct Case {
        std::vector<uint8_t> cdb;
        size_t len;
        uint8_t key, asc;
    } cases[] = {
        {{0x1A, 0, 0x2A, 0, 20, 0}, 20, 5, 0x24},             // a page this drive does not have
        {{0x1A, 0, 0xC1, 0, 20, 0}, 20, 5, 0x39},             // saved values
        {{0x43, 0, 0x05, 0, 0, 0, 0, 0x03, 0x24, 0}, 804, 5, 0x24}, // CD-TEXT
        {{0x12, 0x01, 0x80, 0, 36, 0}, 36, 5, 0x24},          // vital product data
        {{0x2B, 0, 0, 0, 0x40, 0, 0, 0, 0, 0}, 0, 5, 0x21},   // seek past the end
        {{0x08, 0, 0, 16, 2, 0}, 4096, 0, 0},                 // READ(6)
        {{0xA8, 0, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0}, 2048, 0, 0}, // READ(12)
        {{0x2B, 0, 0, 0, 0, 5, 0, 0, 0, 0}, 0, 0, 0},         // seek
        {{0x16, 0, 0, 0, 0, 0}, 0, 0, 0},                     // reserve
        {{0x17, 0, 0, 0, 0, 0}, 0, 0, 0},                     // release
        {{0x1D, 0x04, 0, 0, 0, 0}, 0, 0, 0},                  // self test
    };
    for (const auto& c : cases) {
        Answer a = Cmd(c.cdb, c.len);
        EXPECT_EQ(a.Key(), c.key) << std::hex << int(c.cdb[0]);
        EXPECT_EQ(a.Asc(), c.asc) << std::hex << int(c.cdb[0]);
        // Both reads start at block 16; the READ(6) takes two blocks, the READ(12) one.
        if (c.cdb[0] == 0x08 || c.cdb[0] == 0xA8) {
            EXPECT_TRUE(std::equal(a.data.begin(), a.data.end(), image.begin() + 16 * 2048));
        }
    }
    // REQUEST SENSE gives the last check condition once, then the current state.
    Cmd({0x1A, 0, 0x2A, 0, 20, 0}, 20);
    Answer rs = Cmd({0x03, 0, 0, 0, 18, 0}, 18);
    EXPECT_EQ(rs.data[2], 5);
    EXPECT_EQ(rs.data[12], 0x24);
    EXPECT_EQ(Cmd({0x03, 0, 0, 0, 18, 0}, 18).data[2], 0);
}

TEST_F(Reader, CommandLogFileOfTheDescription)
{
    std::string iso = vxtest::MakeIso(dir_, "logged", 5000);
    BusConfig cfg;
    std::string err;
    // Load is not used: the log line has to stand before the first section, and its TEST UNIT
    // READY would be in the log as well.
    ASSERT_TRUE(BusConfig::Parse("log = " + dir_ + "/cmd.log\n[adapter 0]\n[target 0:2]\nkind = cdrom\ntray = " + iso +
                                     "\nfault = op=0x25 check=2/04/01\n",
                                 "test", &cfg, &err));
    bus_.Apply(cfg);
    Cmd({0x12, 0, 0, 0, 36, 0}, 36);
    Cmd({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    // Read while the bus is still in use, so each line must have reached the file by the time its
    // command returns.
    std::vector<uint8_t> text = vxtest::ReadFile(dir_ + "/cmd.log");
    std::string log(text.begin(), text.end());
    EXPECT_NE(log.find("0:2:0 cdb 12 00 00 00 24 00 via direct flags 08 len 36 -> status 00"), std::string::npos)
        << log;
    EXPECT_NE(log.find("cdb 25 00 00 00 00 00 00 00 00 00 via direct flags 08 len 8 -> status 02 sense 2/04/01"),
              std::string::npos)
        << log;
    // The logged fault is written out in full: nth and times, which the description leaves out,
    // appear as 1.
    EXPECT_NE(log.find("fault op=0x25 nth=1 times=1 check=2/04/01"), std::string::npos) << log;
}

} // namespace

