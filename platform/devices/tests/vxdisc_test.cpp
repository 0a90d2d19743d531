// vxdisc as a person uses it, and what a running program sees of it; exported discs judged by
// independent tools.
#include "platform/devices/bus.h"
#include "platform/devices/export.h"
#include "platform/devices/tests/testtools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace vx::dev;

namespace {

// The path holds slashes, so the shell in Vxdisc runs this build's tool and does no search along
// PATH for another one.
const std::string kTool = std::string(VX_BINARY_DIR) + "/bin/vxdisc";

// Outcome of one run of the tool: `code` is what vxtest::Run returned, and `out` holds standard
// output and standard error mixed together, so a test can look for an error message and a normal
// answer in the same place.
struct Result {
    int code;
    std::string out;
};

Result Vxdisc(std::vector<std::string> args)
{
    args.insert(args.begin(), kTool);
    // Messages go to standard error; take them in with the rest.
    std::string out;
    // With `sh -c`, the first word after the script becomes $0 and the rest become "$@", so the
    // tool's path must stay first in args. The quotes keep each argument whole, even one with a
    // line break in its name, and exec puts the tool in the shell's place, so its exit code comes
    // back directly.
    std::vector<std::string> sh = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    sh.insert(sh.end(), args.begin(), args.end());
    // Bounded: a tool that waits on a pipe given for a file fails its test instead of hanging it.
    int code = vxtest::Run(sh, &out, 30000);
    return {code, out};
}

// The tool runs in a process of its own, while ProcessBus() lives in the test's process. The two
// meet only through files: the bus description at BusConfigPath() and the discs in the store. A
// test therefore changes something through one side and checks it through the other. The disc
// store is not emptied by SetUp.
class VxdiscTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = vxtest::Folder("vxdisc");
        // With no description on disk a test begins with the default bus, whose devices the tests
        // below name by address. Removing a file that does not exist is no error, so the first run
        // needs no special case.
        std::filesystem::remove(BusConfigPath());
        UnpinProcessBus();
    }
    std::string dir_;
};

TEST_F(VxdiscTool, LoadListAndEjectReachARunningBus)
{
    std::string iso = vxtest::MakeIso(dir_, "tool", 40000);
    Result list = Vxdisc({"list"});
    // SetUp removed the description, so the adapter and the reader expected here come from the
    // default bus.
    ASSERT_EQ(list.code, 0) << list.out;
    EXPECT_NE(list.out.find("Adapter 0: VXEMU SCSI BUS (id 7)"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("0:2  cdrom           VXEMU    CD-ROM READER    1.00"), std::string::npos) << list.out;

    // The program's bus, before and after the person loads a disc.
    auto reader = ProcessBus().Device(0, 2);
    // Kept until after the load, to be compared with the device found then.
    ASSERT_TRUE(reader);
    // Six zero bytes are the SCSI command TEST UNIT READY, which moves no data and only asks
    // whether the drive can be used.
    uint8_t tur[6] = {0};
    ScsiReply rp;
    // Command returns true even when the drive reports an error; the SCSI outcome is in rp, so
    // both have to be checked.
    ASSERT_TRUE(ProcessBus().Command(0, 2, 0, tur, 6, nullptr, 0, DataDir::None, &rp));
    // 0x3A is the additional sense code for "medium not present".
    EXPECT_EQ(rp.sense.Asc(), 0x3A);

    Result load = Vxdisc({"load", "0:2", iso});
    ASSERT_EQ(load.code, 0) << load.out;
    EXPECT_NE(load.out.find("0:2 now holds"), std::string::npos);
    // Nothing here tells the bus to read its description again: this plain command alone has to
    // notice what the other process changed.
    ASSERT_TRUE(ProcessBus().Command(0, 2, 0, tur, 6, nullptr, 0, DataDir::None, &rp));
    // Sense key 6 is a unit attention, which the drive reports once after a change. The same
    // command sent again must then succeed, so the order of these two calls matters.
    EXPECT_EQ(rp.sense.Key(), 6); // medium changed
    ASSERT_TRUE(ProcessBus().Command(0, 2, 0, tur, 6, nullptr, 0, DataDir::None, &rp));
    EXPECT_EQ(rp.status, 0);
    EXPECT_EQ(ProcessBus().Device(0, 2), reader); // the same device, with a new disc

    Result listed = Vxdisc({"list"});
    EXPECT_NE(listed.out.find("tray: " + iso + " (ISO image, closed, 1 session, 1 track"), std::string::npos)
        << listed.out;

    // A target without an adapter is taken on adapter 0: "2" empties the tray of 0:2, as the next
    // command shows.
    Result eject = Vxdisc({"eject", "2"});
    ASSERT_EQ(eject.code, 0) << eject.out;
    ASSERT_TRUE(ProcessBus().Command(0, 2, 0, tur, 6, nullptr, 0, DataDir::None, &rp));
    EXPECT_EQ(rp.sense.Asc(), 0x3A);
}

TEST_F(VxdiscTool, ADiscPutBackAfterTheProgramEjectedItReachesTheRunningBus)
{
    std::string iso = vxtest::MakeIso(dir_, "back", 40000);
    uint8_t tur[6] = {0};
    // START STOP UNIT with 2 in its fifth byte: the load/eject bit is set and the start bit is
    // clear, which means eject.
    const uint8_t eject[6] = {0x1B, 0, 0, 0, 2, 0};
    ScsiReply rp;
    // A unit attention after a change, then the answer that counts.
    auto ready = [&] {
        // Stops at the first answer that is not a unit attention, so one or two of them are passed
        // over. If all three tries give one, the status left in rp is not 0 and the lambda returns
        // false.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(ProcessBus().Command(0, 2, 0, tur, 6, nullptr, 0, DataDir::None, &rp));
            if (rp.sense.Key() != 6)
                break;
        }
        return rp.status == 0;
    };
    ASSERT_EQ(Vxdisc({"load", "0:2", iso}).code, 0);
    ASSERT_TRUE(ready());
    // The program takes the disc out; before it sends anything else the person puts the same
    // disc back.
    ASSERT_TRUE(ProcessBus().Command(0, 2, 0, eject, 6, nullptr, 0, DataDir::None, &rp));
    ASSERT_EQ(rp.status, 0);
    // The path is the same as in the first load, so comparing the old and new tray paths would
    // show no change, although the drive has been emptied in between.
    Result again = Vxdisc({"load", "0:2", iso});
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_TRUE(ready()) << "sense " << int(rp.sense.Key()) << "/" << int(rp.sense.Asc());
}

TEST_F(VxdiscTool, BlankDiscsLiveInTheStore)
{
    // The size is given in minutes: 80 minutes * 60 seconds * 75 blocks per second = 360000
    // blocks.
    Result blank = Vxdisc({"blank", "0:1", "80"});
    ASSERT_EQ(blank.code, 0) << blank.out;
    EXPECT_NE(blank.out.find("0:1 now holds disc-0001 (blank disc, 360000 blocks)"), std::string::npos) << blank.out;
    Result discs = Vxdisc({"discs"});
    EXPECT_NE(discs.out.find("disc-0001  blank disc, 360000 blocks  in 0:1"), std::string::npos) << discs.out;
    Result eject = Vxdisc({"eject", "0:1"});
    EXPECT_NE(eject.out.find("disc-0001 stays in the disc store"), std::string::npos) << eject.out;
    discs = Vxdisc({"discs"});
    // The line break right after "blocks" is the point of this check: it proves that the "in 0:1"
    // seen before the eject is gone.
    EXPECT_NE(discs.out.find("disc-0001  blank disc, 360000 blocks\n"), std::string::npos) << discs.out;
    Result info = Vxdisc({"info", "disc-0001"});
    EXPECT_EQ(info.code, 0) << info.out;
}

TEST_F(VxdiscTool, ClearMessagesForBadInput)
{
    // The name in the CUE sheet is relative and is looked up beside the sheet, so the message
    // expected below names gone.bin inside dir_.
    vxtest::WriteFile(dir_ + "/bad.cue", "FILE \"gone.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    vxtest::WriteFile(dir_ + "/odd.cue", "FILE x.bin BINARY\nWOBBLE 3\n");
    // 2352 bytes is one raw CD sector. Loaded as an ISO image it leaves 304 bytes over after one
    // block of 2048, which gives the size message below.
    vxtest::WriteBytes(dir_ + "/x.bin", std::vector<uint8_t>(2352));
    // A file whose name holds a line break and what would become a key of its own.
    const std::string broken = dir_ + "/a\nkind = generic.iso";
    // Four whole blocks make the size acceptable, so only the name can be the reason for the
    // refusal.
    vxtest::WriteBytes(broken, std::vector<uint8_t>(2048 * 4));
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. The tool has to look at the kind of file before it reads.
    ASSERT_EQ(mkfifo((dir_ + "/pipe.iso").c_str(), 0644), 0);
    // `message` is only a part of the expected output. In the table, code 1 stands for a command
    // that was understood but refused, and code 2 for a command line that does not fit the usage.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{"load", "0:2", dir_ + "/missing.iso"}, 1, "vxdisc: cannot open '" + dir_ + "/missing.iso'"},
        {{"load", "0:2", dir_ + "/bad.cue"}, 1, "bad.cue line 1: cannot open '" + dir_ + "/gone.bin'"},
        {{"load", "0:2", dir_ + "/odd.cue"}, 1, "odd.cue line 2: unknown command 'WOBBLE'"},
        {{"load", "0:6", dir_ + "/x.bin"}, 1, "vxdisc: there is no device at 0:6 (see 'vxdisc list')"},
        {{"load", "9", dir_ + "/x.bin"}, 1, "vxdisc: '9' is not a device: targets are 0 to 7"},
        {{"info", "0:9"}, 1, "vxdisc: '0:9' is not a device: targets are 0 to 7"},
        {{"load", "0:2", dir_ + "/x.bin"}, 1,
         "x.bin' is not an ISO image: its size (2352 bytes) is not a multiple of 2048 bytes"},
        {{"load", "0:2", dir_ + "/pipe.iso"}, 1, "pipe.iso' is a pipe, not a regular file"},
        {{"load", "0:2", broken}, 1, "a\\nkind = generic.iso' cannot be written into the bus description as tray: "
                                     "it holds a line break"},
        {{"load", "0:2", "disc-0099"}, 1, "cannot open 'disc-0099'"},
        {{"eject", "zero"}, 1, "'zero' is not a device"},
        {{"blank", "0:1", "120"}, 1, "in minutes, from 1 to 99"},
        {{"export", "0:2", dir_ + "/out"}, 1, "the tray of 0:2 holds no disc file"},
        {{"frobnicate"}, 2, "usage: vxdisc list"},
        {{"load", "0:2"}, 2, "usage:"},
    };
    for (const auto& c : cases) {
        Result r = Vxdisc(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << ": " << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    // Nothing of the refused loads reached the description.
    BusConfig cfg;
    std::string err;
    ASSERT_TRUE(LoadBusConfig(&cfg, &err)) << err;
    // The default bus has five targets; a refused load to 0:6 must not have added one.
    EXPECT_EQ(cfg.adapters[0].targets.size(), 5u);
    EXPECT_TRUE(cfg.Target(0, 2)->tray.empty());

    // A broken description is named, not crashed on.
    vxtest::WriteFile(BusConfigPath(), "[adapter 0]\n[target 0:3]\n");
    Result r = Vxdisc({"list"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("target 0:3 has no kind"), std::string::npos) << r.out;
    vxtest::WriteFile(BusConfigPath(), "[adapter 0]\n[target 0:3]\nkind = cdrom\nblank-capacity = -5\n");
    r = Vxdisc({"list"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("bus.conf line 4: blank-capacity must be a number of blocks from 1 to 450000"),
              std::string::npos)
        << r.out;
    // A key nobody reads is shown with its line; the rest works.
    vxtest::WriteFile(BusConfigPath(), "[adapter 0]\n[target 0:3]\nkind = cdrom\ntray-opne = yes\n");
    r = Vxdisc({"list"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("vxdisc: " + BusConfigPath() + " line 4: unknown key 'tray-opne'"), std::string::npos)
        << r.out;
}

TEST_F(VxdiscTool, LoadTakesTheNameOfADiscInTheStore)
{
    std::error_code ec;
    // Emptied so that the next blank is named disc-0001, which the rest of the test relies on.
    std::filesystem::remove_all(DiscStoreDir(), ec);
    // Without a number of minutes the blank gets 74 minutes: 74 * 60 * 75 = 333000 blocks.
    ASSERT_EQ(Vxdisc({"blank", "0:1"}).code, 0);
    ASSERT_EQ(Vxdisc({"eject", "0:1"}).code, 0);
    // The disc was made in 0:1 and goes into 0:3, so a disc in the store is not tied to the drive
    // that made it.
    Result load = Vxdisc({"load", "0:3", "disc-0001"});
    ASSERT_EQ(load.code, 0) << load.out;
    EXPECT_NE(load.out.find("0:3 now holds disc-0001 (blank disc, 333000 blocks)"), std::string::npos) << load.out;
    Result discs = Vxdisc({"discs"});
    EXPECT_NE(discs.out.find("disc-0001  blank disc, 333000 blocks  in 0:3"), std::string::npos) << discs.out;
}

TEST_F(VxdiscTool, ExportKeepsFilesAlreadyInTheFolderUnlessForced)
{
    vxtest::WriteBytes(dir_ + "/small.iso", std::vector<uint8_t>(2048 * 20, 0x5A));
    ASSERT_EQ(Vxdisc({"load", "0:2", dir_ + "/small.iso"}).code, 0);
    const std::string out = dir_ + "/out";
    std::filesystem::create_directories(out);
    vxtest::WriteFile(out + "/disc.cue", "mine\n");
    Result r = Vxdisc({"export", "0:2", out});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("vxdisc: '" + out + "' already holds disc.cue; nothing was written (--force replaces them)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(vxtest::ReadFile(out + "/disc.cue"), std::vector<uint8_t>({'m', 'i', 'n', 'e', '\n'}));
    // Only disc.cue was in the way, yet the track file must be missing too: the check for existing
    // files covers the whole export before the first write.
    EXPECT_FALSE(std::filesystem::exists(out + "/track01.iso"));

    r = Vxdisc({"export", "--force", "0:2", out});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(vxtest::ReadFile(out + "/track01.iso"), vxtest::ReadFile(dir_ + "/small.iso"));
    // A second export into the same folder is refused again, naming every file it would replace.
    r = Vxdisc({"export", "0:2", out});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("already holds track01.iso, disc.cue, disc.bin"), std::string::npos) << r.out;
}

// A blank that cannot be made (a capacity of 0) stops the bus with its line and leaves no empty
// disc file behind.
TEST_F(VxdiscTool, NoEmptyDiscFilesFromABadBlankCapacity)
{
    std::error_code ec;
    std::filesystem::remove_all(DiscStoreDir(), ec);
    // `tray = blank` asks for a new disc when the bus starts, so a bad capacity could leave a file
    // behind at each start.
    vxtest::WriteFile(BusConfigPath(), "[adapter 0]\n[target 0:1]\nkind = cdrom\ntray = blank\nblank-capacity = 0\n");
    // Started several times, since each try, by the tool and by this process, could add another
    // file.
    for (int start = 0; start < 3; ++start) {
        Result r = Vxdisc({"list"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("line 5: blank-capacity must be"), std::string::npos) << r.out;
        std::string err;
        // The order of the conditions matters: Device(0, 1) is asked for its disc only after the
        // refresh succeeded and the device was found.
        EXPECT_FALSE(RefreshProcessBus(&err) && ProcessBus().Device(0, 1) && ProcessBus().Device(0, 1)->DiscInTray());
    }
    // is_empty throws for a folder that does not exist, so existence is asked first.
    EXPECT_TRUE(!std::filesystem::exists(DiscStoreDir()) || std::filesystem::is_empty(DiscStoreDir()));
}

TEST_F(VxdiscTool, ExportedWrittenDiscIsReadByIndependentTools)
{
    std::string iso = vxtest::MakeIso(dir_, "exp", 150000);
    std::vector<uint8_t> image = vxtest::ReadFile(iso);
    std::string wav = vxtest::MakeWave(dir_, "exp", 2.0, 500);
    std::vector<uint8_t> samples = vxtest::WaveSamples(wav);
    // Two seconds of 16-bit stereo at 44100 Hz are 352800 bytes, exactly 150 sectors of 2352. The
    // division in the append below would drop a part sector, and the comparison with the exported
    // track would then fail.
    ASSERT_EQ(samples.size() % 2352, 0u);

    // A disc as a recorder writes it disc-at-once: a data track, then audio after its pre-gap.
    std::string err;
    auto disc = CreateBlankDisc(NewStoreDiscPath(), 333000, &err);
    ASSERT_TRUE(disc) << err;
    disc->mcn = "1234567890123";
    DiscSession& s = disc->OpenSession();
    DiscTrack& t1 = disc->AddTrack(s, 1, TrackMode::Mode1, 4, 0, 150);
    ASSERT_TRUE(disc->AppendSectors(t1, image.data(), uint32_t(image.size() / 2048), SectorFormat::User2048, &err));
    // The audio starts 150 sectors after the end of the data, which leaves room for a pre-gap of
    // two seconds.
    DiscTrack& t2 = disc->AddTrack(s, 2, TrackMode::Audio, 0, t1.End() + 150, 150);
    t2.isrc = "USVX19900077";
    ASSERT_TRUE(disc->AppendSectors(t2, samples.data(), uint32_t(samples.size() / 2352), SectorFormat::Raw2352, &err));
    disc->CloseSession(s);
    disc->state = DiscState::Closed;
    // The tool reads the disc from its file in another process, so it must be complete, closed and
    // saved before the export.
    ASSERT_TRUE(disc->Save(&err));
    std::string name = std::filesystem::path(disc->path).stem().string();

    std::string out = dir_ + "/out";
    // The disc is named by its file's stem in the store and was never put in a drive: export takes
    // such a name as well as a device address.
    Result r = Vxdisc({"export", name, out});
    ASSERT_EQ(r.code, 0) << r.out;
    // Compared with == inside EXPECT_TRUE so that a failure does not print the bytes of both
    // images.
    EXPECT_TRUE(vxtest::ReadFile(out + "/track01.iso") == image);
    std::string listing;
    ASSERT_EQ(vxtest::Run({"isoinfo", "-f", "-i", out + "/track01.iso"}, &listing), 0);
    EXPECT_NE(listing.find("BIG.BIN"), std::string::npos) << listing;
    EXPECT_TRUE(vxtest::WaveSamples(out + "/track02.wav") == samples);
    std::string soxInfo;
    ASSERT_EQ(vxtest::Run({"sox", "--i", "-s", out + "/track02.wav"}, &soxInfo), 0);
    // sox counts samples per channel, and one stereo pair takes 4 bytes: 352800 / 4 = 88200.
    EXPECT_EQ(std::stoul(soxInfo), samples.size() / 4);

    // The CUE/BIN loads back with the same layout, and cd-info reads it.
    auto back = LoadDisc(out + "/disc.cue", &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(back->mcn, "1234567890123");
    ASSERT_EQ(back->sessions[0].tracks.size(), 2u);
    // An equal start shows that the pre-gap survived the way through the CUE sheet; without it the
    // audio would begin 150 sectors too early.
    EXPECT_EQ(back->sessions[0].tracks[1].start, t2.start);
    EXPECT_EQ(back->sessions[0].tracks[1].isrc, "USVX19900077");
    EXPECT_EQ(back->ReadableEnd(), disc->ReadableEnd());
    std::string info;
    // The exit code is not looked at; only the text that cd-info prints is judged.
    vxtest::Run({"cd-info", "--no-device-info", "--no-cddb", "--cue-file", out + "/disc.cue"}, &info);
    EXPECT_NE(info.find("CD-ROM Track List (1 - 2)"), std::string::npos) << info;
    EXPECT_NE(info.find("audio"), std::string::npos) << info;
    EXPECT_NE(info.find("1234567890123"), std::string::npos) << info;
}

} // namespace
