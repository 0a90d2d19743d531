// The emulated recorders' answers to what a drive refuses, command block by command block: the
// sense key and additional sense code each family gives.
#include "platform/devices/bus.h"
#include "platform/devices/recorders/recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the bus through an adapter with no targets before the wanted text, so the targets of the
// text are set up on a bus that does not have them yet. The ASSERT lines end this helper alone;
// the calling test goes on after a failure here.
void UseBus(const std::string& text)
{
    // The recorder kinds join the bus when their library is loaded.
    ASSERT_NE(vxrec::FindRecorderModel("sony-cdu920s"), nullptr);
    const std::string path = vx::dev::BusConfigPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        // The inner scope closes the stream, and so writes it out, before the rename puts the
        // finished file in the place of the old one.
        std::ofstream f(path + ".new", std::ios::trunc);
        f << "[adapter 0]\n";
    }
    std::filesystem::rename(path + ".new", path);
    vx::dev::RefreshProcessBus();
    {
        std::ofstream f(path + ".new", std::ios::trunc);
        f << text;
    }
    std::filesystem::rename(path + ".new", path);
    std::string err;
    ASSERT_TRUE(vx::dev::RefreshProcessBus(&err)) << err;
}

// One command: data goes out when `out` is given, else `in` bytes come back.
vx::dev::ScsiReply Cmd(uint8_t target, Bytes cdb, const Bytes& out = {}, uint32_t in = 0, Bytes* answer = nullptr)
{
    // One buffer serves both directions: a copy of what is sent, or `in` zero bytes for the
    // answer. Its size is also the length given to the bus.
    Bytes data = out.empty() ? Bytes(in) : out;
    vx::dev::ScsiReply rp;
    rp.status = 0xFF;  // no device answered
    vx::dev::ProcessBus().Command(0, target, 0, cdb.data(), static_cast<uint8_t>(cdb.size()), data.data(),
                                  static_cast<uint32_t>(data.size()),
                                  out.empty() ? (in ? vx::dev::DataDir::In : vx::dev::DataDir::None)
                                              : vx::dev::DataDir::Out,
                                  &rp);
    // The buffer is not cut to what came back, so a short answer leaves zeros at its end.
    if (answer)
        *answer = data;
    return rp;
}

// One row of the refusal table: the commands in `before` must succeed, then `cdb` must end in a
// check condition with this sense.
struct Refusal {
    const char* what;
    uint8_t target;
    std::vector<std::pair<Bytes, Bytes>> before;  // command blocks (and data out) that set the scene
    Bytes cdb;
    // Left empty, the row asks for 4096 bytes of answer instead of sending data.
    Bytes out;
    uint8_t key, asc, ascq;
};

// Blocks of one repeated non-zero byte, so data that was written can be told from the zeros of a
// run-out.
Bytes Blocks(size_t n, size_t size) { return Bytes(n * size, 0x5A); }

// Sony at 1, Yamaha at 3, CDD2000 at 4, Ricoh at 5, CDD521 at 6; small discs at 2 (a Yamaha).
const char* kBus = "[adapter 0]\n"
                   "[target 0:1]\nkind = sony-cdu920s\ntray = blank\n"
                   "[target 0:2]\nkind = yamaha-cdr102\ntray = blank\nblank-capacity = 20\n"
                   "[target 0:3]\nkind = yamaha-cdr100\ntray = blank\n"
                   "[target 0:4]\nkind = ims-cdd2000\ntray = blank\n"
                   "[target 0:5]\nkind = ricoh-ro1420c\ntray = blank\n"
                   "[target 0:6]\nkind = ims-cdd521\ntray = blank\n";

// Three entries of eight bytes, 24 in all, the length its command block gives. The other two
// sheets have a fourth entry, whose second byte is 0xAA.
const Bytes kCueNoLeadout = {0x41, 0x00, 0x00, 0x02, 0, 0, 0, 0, 0x41, 0x01, 0x00, 0x02, 0x03, 0, 0, 0,
                             0x41, 0x01, 0x01, 0x02, 0x03, 0, 0x02, 0};
// Differs from kCueGood in one byte, 0x1F for 0x15: its low digit F is no decimal digit, so the
// refusal can only come from the time.
const Bytes kCueBadBcd = {0x41, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0x41, 0x01, 0x00, 0x10, 0, 0, 0, 0,
                          0x41, 0x01, 0x01, 0x11, 0, 0, 0x02, 0, 0x41, 0xAA, 0x01, 0x00, 0, 0, 0x1F, 0x25};
// Used where the sheet itself must not be the reason for the refusal: with a recorder that lacks
// the command and with discs already written to.
const Bytes kCueGood = {0x41, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0x41, 0x01, 0x00, 0x10, 0, 0, 0, 0,
                        0x41, 0x01, 0x01, 0x11, 0, 0, 0x02, 0, 0x41, 0xAA, 0x01, 0x00, 0, 0, 0x15, 0x25};

// Each row is judged by itself: new bus, unit attention taken, scene set, then the one command
// that must fail.
TEST(RecorderModel, RefusalsAnswerWithTheFamilysSense)
{
    // Bytes 7-8 hold the block count. 27 blocks do not fit on the disc at target 2, whose
    // blank-capacity is 20.
    const Bytes write27 = {0x2A, 0, 0, 0, 0, 0, 0, 0, 27, 0};
    const Bytes yamahaOpenAudio = {0xE6, 0, 0, 0, 0, 0, 0x04, 0, 0, 0};
    const Bytes imsOpenData = {0xE6, 0, 0, 0, 0, 0, 0x01, 0, 0, 0};
    const Bytes writeOneTrack = {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    // The key is 5, illegal request, in every row; the additional code tells the families apart,
    // as with an empty session: 0xB1 from Yamaha, 0xCD from Sony. Sony's 0xE1 counts bytes, not
    // blocks: 0x0800 is 2048, one block, while 0x07D0 is 2000. The block length 0x03E8 is 1000.
    const std::vector<Refusal> table = {
        {"Sony: data with no track open", 1, {}, {0xE1, 0, 0x08, 0, 0, 0, 0, 0, 0, 0}, Blocks(1, 2048), 5, 0xCD, 0},
        {"Yamaha: data with no track open", 3, {}, write27, Blocks(27, 2048), 5, 0x2C, 0},
        {"Ricoh: data with no track open", 5, {}, write27, Blocks(27, 2048), 5, 0x2C, 0},
        {"Sony: a byte count that is no number of blocks", 1, {{{0xF5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}}},
         {0xE1, 0, 0x07, 0xD0, 0, 0, 0, 0, 0, 0}, Blocks(1, 2000), 5, 0xC9, 0},
        {"Yamaha: 2048-byte blocks for an audio track", 3, {{yamahaOpenAudio, {}}}, writeOneTrack, Blocks(1, 2048), 5,
         0xA6, 0},
        {"IMS: blocks of another size than the block length", 4, {{imsOpenData, {}}}, writeOneTrack, Blocks(1, 2352),
         5, 0xA6, 0},
        {"Yamaha: beyond the free space", 2, {{{0xE6, 0, 0, 0, 0, 0, 0x01, 0, 0, 0}, {}}}, write27, Blocks(27, 2048),
         5, 0x63, 0},
        {"Yamaha: a track that is not the next", 3, {}, {0xE6, 0, 0, 0, 0, 5, 0x01, 0, 0, 0}, {}, 5, 0xAB, 0},
        {"Ricoh: information of a track beyond the next", 5, {}, {0xE5, 0, 0, 0, 0, 3, 0, 0, 20, 0}, {}, 5, 0xAB, 0},
        {"Yamaha: fixation of an empty session", 3, {}, {0xE9, 0, 0, 0, 0, 0, 0, 0, 0x09, 0}, {}, 5, 0xB1, 0},
        {"Sony: fixation of an empty session", 1, {}, {0xF1, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {}, 5, 0xCD, 0},
        {"Yamaha: a cue sheet without lead-out", 3, {}, {0xEA, 0, 0, 0, 0, 0, 0, 0, 24, 0}, kCueNoLeadout, 5, 0x26, 0},
        {"Sony: a cue sheet with a time that is no BCD", 1, {}, {0xE0, 0, 0, 32, 0, 0, 0, 0, 0, 0}, kCueBadBcd, 5, 0x88,
         0},
        {"CDD521: no disc-at-once", 6, {}, {0xED, 0, 0, 0, 0, 0, 0x09, 0, 32, 0}, kCueGood, 5, 0x20, 0},
        {"an unknown command", 4, {}, {0xD0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, 5, 0x20, 0},
        {"a block length no sector has", 3, {}, {0x15, 0x00, 0, 0, 12, 0},
         {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x03, 0xE8}, 5, 0x26, 0},
        {"a block that is not written", 5, {}, {0x28, 0, 0, 0, 0x10, 0, 0, 0, 1, 0}, {}, 5, 0x21, 0},
        {"eject while removal is prevented", 4, {{{0x1E, 0, 0, 0, 1, 0}, {}}}, {0x1B, 1, 0, 0, 0x02, 0}, {}, 5, 0x53,
         2},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.what);
        // Rows open tracks and lock the tray, so each one needs devices that carry nothing over
        // from the row before.
        UseBus(kBus);
        Cmd(t.target, {0, 0, 0, 0, 0, 0});  // the new disc's unit attention
        for (const auto& [cdb, out] : t.before) {
            auto rp = Cmd(t.target, cdb, out);
            // A scene that fails to set up would let the last command be refused for another
            // reason than the row names.
            ASSERT_EQ(rp.status, 0) << int(rp.sense.Asc());
        }
        Bytes in;
        auto rp = Cmd(t.target, t.cdb, t.out, t.out.empty() ? 4096 : 0, &in);
        // Status 2 is a check condition. If no device answered, the 0xFF set by Cmd shows up here.
        EXPECT_EQ(rp.status, 2);
        EXPECT_EQ(rp.sense.Key(), t.key);
        EXPECT_EQ(rp.sense.Asc(), t.asc);
        EXPECT_EQ(rp.sense.Ascq(), t.ascq);
    }
}

// A valid cue sheet must be refused once a track is on the disc, by Sony with 0xC7 and by Ricoh
// with 0x50.
TEST(RecorderModel, DiscAtOnceNeedsABlankDisc)
{
    UseBus(kBus);
    for (uint8_t target : {1, 5}) {
        Cmd(target, {0, 0, 0, 0, 0, 0});
        // A short track, closed and fixated.
        if (target == 1) {
            // Sony takes one command each to open, write and close the track.
            ASSERT_EQ(Cmd(1, {0xF5, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status, 0);
            ASSERT_EQ(Cmd(1, {0xE1, 0, 0x08, 0, 0, 0, 0, 0, 0, 0}, Blocks(1, 2048)).status, 0);
            ASSERT_EQ(Cmd(1, {0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status, 0);
            // 32 is four entries of eight bytes. Sony has the length in byte 3, Ricoh in byte 8.
            auto rp = Cmd(1, {0xE0, 0, 0, 32, 0, 0, 0, 0, 0, 0}, kCueGood);
            EXPECT_EQ(rp.sense.Asc(), 0xC7);
        } else {
            // Here the track number (byte 5), the block count (byte 8) and the data itself travel
            // in one command.
            ASSERT_EQ(Cmd(5, {0xE6, 0, 0, 0, 0, 1, 0x01, 0, 1, 0}, Blocks(1, 2048)).status, 0);
            ASSERT_EQ(Cmd(5, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status, 0);
            auto rp = Cmd(5, {0xED, 0, 0, 0, 0, 0, 1, 0, 32, 0}, kCueGood);
            EXPECT_EQ(rp.sense.Asc(), 0x50);
        }
    }
}

// Asks for the same track before and after it is written, then compares the answer with what the
// disc really holds.
TEST(RecorderModel, TrackInformationOfTheTrackToComeAndOfAWrittenOne)
{
    UseBus(kBus);
    Cmd(3, {0, 0, 0, 0, 0, 0});
    Bytes a;
    ASSERT_EQ(Cmd(3, {0xE5, 0, 0, 0, 0, 1, 0, 0, 19, 0}, {}, 19, &a).status, 0);
    // The first byte counts what follows it: 19 bytes were asked for, so 18.
    EXPECT_EQ(a[0], 18);
    EXPECT_EQ(vxrec::Be32(&a[2]), 0u);          // starts at block 0
    // Target 3 sets no blank-capacity, so the default of the ScsiDevice constructor holds.
    EXPECT_EQ(vxrec::Be32(&a[12]), 333000u);    // the whole disc is free
    ASSERT_EQ(Cmd(3, {0xE6, 0, 0, 0, 0, 0, 0x01, 0, 0, 0}).status, 0);
    ASSERT_EQ(Cmd(3, {0x2A, 0, 0, 0, 0, 0, 0, 0, 10, 0}, Blocks(10, 2048)).status, 0);
    ASSERT_EQ(Cmd(3, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status, 0);
    ASSERT_EQ(Cmd(3, {0xE5, 0, 0, 0, 0, 1, 0, 0, 19, 0}, {}, 19, &a).status, 0);
    EXPECT_EQ(vxrec::Be32(&a[6]), 12u);         // ten blocks and the run-out
    EXPECT_EQ(a[10] & 0x0F, 4);                 // a data track
    EXPECT_EQ(a[11] & 0x0F, 1);
    ASSERT_EQ(Cmd(3, {0xE5, 0, 0, 0, 0, 2, 0, 0, 19, 0}, {}, 19, &a).status, 0);
    // Track 1 takes blocks 0 to 11, and 150 blocks of pre-gap bring the next start to 162.
    EXPECT_EQ(vxrec::Be32(&a[2]), 12u + 150);   // the next track, after its pre-gap
    // The written track reads back; its run-out holds no data, and its sectors carry their
    // block type in the mode byte.
    ASSERT_EQ(Cmd(3, {0x28, 0, 0, 0, 0, 0, 0, 0, 10, 0}, {}, 10 * 2048, &a).status, 0);
    EXPECT_EQ(a, Blocks(10, 2048));
    ASSERT_EQ(Cmd(3, {0x28, 0, 0, 0, 0, 10, 0, 0, 2, 0}, {}, 2 * 2048, &a).status, 0);
    EXPECT_EQ(a, Bytes(2 * 2048, 0));
    // Looks at the disc behind the drive, since a read command returns the user data without the
    // mode byte.
    auto disc = vx::dev::ProcessBus().Device(0, 3)->DiscInTray();
    ASSERT_TRUE(disc);
    uint8_t raw[2352];
    // Block 9 is the last with data, 10 and 11 are the run-out. The low bits still say mode 1; the
    // high bits carry the block type.
    const std::pair<int32_t, uint8_t> marks[] = {{9, 0x01}, {10, 0xE1}, {11, 0xC1}};
    // Byte 15 of a raw sector is the mode byte, after 12 bytes of sync and 3 of address.
    for (const auto& [lba, mode] : marks) {
        ASSERT_EQ(disc->ReadRaw(lba, raw, false), vx::dev::ReadStatus::Ok) << lba;
        EXPECT_EQ(raw[15], mode) << lba;
    }
    // Ten, although the drive reports a length of 12: the run-out is not counted as user data.
    EXPECT_EQ(disc->UserBlocks(disc->sessions.at(0).tracks.at(0), false), 10u);
}

}  // namespace
