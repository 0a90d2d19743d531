// The bus description as a person writes it and as the programs write it back: bad values,
// unknown keys, values that would break the file, and what killed writers leave behind.
#include "platform/devices/bus.h"
#include "platform/devices/disc.h"
#include "platform/devices/tests/testtools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace vx::dev;

namespace {

// Fixture for the tests of the bus description file. Each test starts with a scratch folder in
// dir_ and with no file at BusConfigPath(), so a test that loads or updates the description has to
// put one there first.
class BusDescription : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = vxtest::Folder("busconf");
        std::filesystem::remove(BusConfigPath());
    }
    std::string dir_;
};

const std::string kReader = "[adapter 0]\n[target 0:2]\nkind = cdrom\n";

TEST_F(BusDescription, BadValuesAreErrorsWithTheirLine)
{
    struct Case {
        std::string text;
        // Looked for right after "bus.conf ", so it has to begin with the line number but may stop
        // early, as the rows for -5 and 0 do.
        std::string message;
    } cases[] = {
        {kReader + "spinup-ms = soon\n", "line 4: spinup-ms must be a number of milliseconds from 0 to 3600000"},
        {kReader + "blank-capacity = lots\n", "line 4: blank-capacity must be a number of blocks from 1 to 450000"},
        {kReader + "blank-capacity = -5\n", "line 4: blank-capacity must be"},
        {kReader + "blank-capacity = 0\n", "line 4: blank-capacity must be"},
        {kReader + "tray-open = perhaps\n", "line 4: tray-open must be yes or no"},
        {kReader + "drive-letter = EF\n", "line 4: drive-letter must be one letter"},
        {kReader + "auto-insert = 2\n", "line 4: auto-insert must be 0 or 1"},
        {kReader + "vendor = \"VXEMU\n", "line 4: the value of vendor has an unclosed quote"},
        {kReader + "tray = \"\n", "line 4: the value of tray has an unclosed quote"},
        {kReader + "cdda = d9\n", "line 4: cdda must be one of d8, d4-10, d4-12, none"},
        {"[adapter 0]\n[target 0:2]\nkind = generic\ntype = 99\n", "line 4: type must be a device type from 0 to 31"},
        // Numbers that would wrap in 32 bits.
        {"[adapter 4294967296]\n", "line 1: adapters are numbered 0 to 255"},
        {"[adapter 0]\n[target 0:4294967298]\n", "line 2: targets are numbered 0 to 7"},
        {"[adapter 0]\n[target 4294967296:2]\n", "line 2: adapters are numbered 0 to 255"},
        {"[adapter 0] trailing\n", "line 1: unknown section"},
        {"[target 0:2\n", "line 1: unknown section"},
    };
    // The wrapping numbers would land on valid ones: 4294967296 is 2^32 and would become adapter
    // 0, and 4294967298 would become target 2, the very target of kReader. A parser that narrowed
    // before its range check would take these sections and fail the test.
    for (const auto& c : cases) {
        BusConfig cfg;
        std::string err;
        EXPECT_FALSE(BusConfig::Parse(c.text, "bus.conf", &cfg, &err)) << c.text;
        EXPECT_NE(err.find("bus.conf " + c.message), std::string::npos) << c.text << ": " << err;
    }
    // Good values of the same keys.
    BusConfig cfg;
    std::string err;
    EXPECT_TRUE(BusConfig::Parse(kReader + "spinup-ms = 2000\nblank-capacity = 360000\ntray-open = no\n"
                                           "drive-letter = e\nauto-insert = 0\ncdda = D4-12\nvendor = \"NEC \"\n",
                                 "bus.conf", &cfg, &err))
        << err;
    EXPECT_TRUE(cfg.warnings.empty());
    EXPECT_EQ(cfg.Target(0, 2)->identity.vendor, "NEC ");
}

TEST_F(BusDescription, UnknownKeysAndUnwritableLogsAreWarningsWithTheirLine)
{
    const std::string pipe = dir_ + "/log.pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    struct Case {
        std::string text;
        std::string warning;
    } cases[] = {
        {kReader + "tray-opne = yes\n", "bus.conf line 4: unknown key 'tray-opne' for a device of kind cdrom"},
        {"[adapter 0]\n[target 0:2]\ncdda = d8\nkind = generic\n",
         "bus.conf line 3: unknown key 'cdda' for a device of kind generic"},
        {"log = " + dir_ + "/no/such/folder/cmd.log\n" + kReader,
         "bus.conf line 1: cannot write the log '" + dir_ + "/no/such/folder/cmd.log': No such file or directory"},
        {"log = " + pipe + "\n" + kReader, "bus.conf line 1: the log '" + pipe + "' is not a regular file"},
        {"log = " + dir_ + "\n" + kReader, "is not a regular file; commands are not logged"},
    };
    for (const auto& c : cases) {
        BusConfig cfg;
        std::string err;
        ASSERT_TRUE(BusConfig::Parse(c.text, "bus.conf", &cfg, &err)) << c.text << ": " << err;
        ASSERT_EQ(cfg.warnings.size(), 1u) << c.text;
        EXPECT_NE(cfg.warnings[0].find(c.warning), std::string::npos) << cfg.warnings[0];
        EXPECT_TRUE(cfg.logFile.empty());
    }
    // A kind this program does not have is not judged by keys it cannot know.
    BusConfig cfg;
    std::string err;
    ASSERT_TRUE(BusConfig::Parse("[adapter 0]\n[target 0:4]\nkind = not-linked-here\nspeed = 4\n", "bus.conf", &cfg,
                                 &err));
    EXPECT_TRUE(cfg.warnings.empty());
}

TEST_F(BusDescription, APipeAsTheDescriptionIsRefused)
{
    ASSERT_EQ(mkfifo(BusConfigPath().c_str(), 0644), 0);
    std::string said;
    // Opening a pipe for reading waits for a writer, and here none comes. The load therefore runs
    // in a child with a limit of 10000, which turns a wait into kTimedOut; otherwise rc is the
    // lambda's result, 1 for a refused description, and said is what it left in out.
    int rc = vxtest::RunInChild(
        [](std::string* out) {
            BusConfig cfg;
            bool read = LoadBusConfig(&cfg, out);
            return read ? 0 : 1;
        },
        10000, &said);
    std::filesystem::remove(BusConfigPath());
    EXPECT_EQ(rc, 1) << (rc == vxtest::kTimedOut ? "reading the description hangs" : said);
    EXPECT_NE(said.find("bus.conf' is a pipe, not a regular file"), std::string::npos) << said;
}

// A pipe put in the place of the log while the bus runs is refused, not waited on.
TEST_F(BusDescription, ALogThatBecameAPipeDoesNotStallTheBus)
{
    const std::string log = dir_ + "/cmd.log";
    BusConfig cfg;
    std::string err;
    ASSERT_TRUE(BusConfig::Parse("log = " + log + "\n" + kReader, "bus.conf", &cfg, &err)) << err;
    ASSERT_EQ(cfg.logFile, log);
    Bus bus;
    bus.Apply(cfg);
    // mkfifo() fails on a path that exists, so this also checks that neither Parse() nor Apply()
    // has left a log file there.
    ASSERT_EQ(mkfifo(log.c_str(), 0644), 0);
    std::string said;
    int rc = vxtest::RunInChild(
        [&](std::string* out) {
            // The bus reports the unusable log on stderr, which is captured inside the child and
            // handed back through out, since the child's memory is not the test's.
            testing::internal::CaptureStderr();
            uint8_t tur[6] = {};
            ScsiReply rp;
            bool ran = bus.Command(0, 2, 0, tur, 6, nullptr, 0, DataDir::None, &rp);
            *out = testing::internal::GetCapturedStderr();
            return ran ? 0 : 1;
        },
        10000, &said);
    EXPECT_EQ(rc, 0) << (rc == vxtest::kTimedOut ? "the command hangs on the log" : said);
    EXPECT_NE(said.find("the command log is not written: '" + log + "' is a pipe"), std::string::npos) << said;
}

TEST_F(BusDescription, ValuesThatWouldBreakTheFileAreNotWritten)
{
    vxtest::WriteFile(BusConfigPath(), kReader);
    std::string err;
    // The first value would end the tray line and add a line of its own, kind = generic.iso, which
    // changes the device. The file is compared byte for byte after each attempt, so a refusal that
    // came after a partial write would show.
    for (const std::string bad : {std::string("a\nkind = generic.iso"), std::string("a\rb"), std::string("a\x01")}) {
        EXPECT_FALSE(UpdateBusFileTray(0, 2, dir_ + "/" + bad, false, &err));
        EXPECT_NE(err.find("cannot be written into the bus description as tray"), std::string::npos) << err;
        EXPECT_EQ(vxtest::ReadFile(BusConfigPath()), std::vector<uint8_t>(kReader.begin(), kReader.end()));
    }
    EXPECT_NE(err.find("it holds a control character"), std::string::npos) << err;
    EXPECT_FALSE(UpdateBusFileValue(0, 2, "vendor", "NEC\nkind = generic", &err));
    EXPECT_NE(err.find("'NEC\\nkind = generic' cannot be written into the bus description as vendor: it holds a "
                       "line break"),
              std::string::npos)
        << err;
    // Blanks at the ends are kept by quoting, and read back as they were.
    ASSERT_TRUE(UpdateBusFileValue(0, 2, "vendor", " NEC ", &err)) << err;
    BusConfig cfg;
    ASSERT_TRUE(LoadBusConfig(&cfg, &err)) << err;
    EXPECT_EQ(cfg.Target(0, 2)->identity.vendor, " NEC ");
}

// The temporary files of a writer that was killed before its rename are cleared by the next
// writer; those of a live one, and other files, stay.
TEST_F(BusDescription, TemporariesOfKilledWritersAreRemoved)
{
    vxtest::WriteFile(BusConfigPath(), kReader);
    pid_t dead = 0;
    {
        std::string out;
        // The child hands back its own process id and ends, so once RunInChild() has returned, the
        // number belongs to no running process unless the system has given it out again.
        ASSERT_EQ(vxtest::RunInChild([&](std::string* o) { *o = std::to_string(getpid()); return 0; }, 10000, &out), 0);
        dead = static_cast<pid_t>(std::stol(out));
    }
    const std::string stale = BusConfigPath() + ".tmp" + std::to_string(dead);
    // The parent of the test process is still running, so a temporary file with its id counts as
    // one in use.
    const std::string live = BusConfigPath() + ".tmp" + std::to_string(getppid());
    const std::string other = BusConfigPath() + ".tmpnotes";
    for (const auto& f : {stale, live, other})
        vxtest::WriteFile(f, "half a description");
    std::string err;
    ASSERT_TRUE(UpdateBusFileTray(0, 2, "", true, &err)) << err;
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(other));
    std::filesystem::remove(live);
    std::filesystem::remove(other);

    // Disc files are saved the same way, and cleared the same way.
    auto disc = CreateBlankDisc(dir_ + "/d.vxd", 1000, &err);
    ASSERT_TRUE(disc) << err;
    const std::string staleDisc = disc->path + ".tmp" + std::to_string(dead);
    vxtest::WriteFile(staleDisc, "vxdisc 1\n");
    ASSERT_TRUE(disc->Save(&err)) << err;
    EXPECT_FALSE(std::filesystem::exists(staleDisc));
}

} // namespace

TEST(CommandLogBudget, ALongRunKeepsItsRecentCommandsAndAPrefixOfTheirDataPastTheBudget)
{
    vx::dev::CommandLog log;
    const size_t block = 8192;
    // Number of whole blocks the budget holds. Entries 0 to full - 1 keep their data entire, and
    // from entry full on just kDataPrefix bytes of each block are kept, while the entries
    // themselves stay.
    const size_t full = vx::dev::CommandLog::kKeptData / block;
    for (size_t i = 0; i < full + 100; ++i) {
        vx::dev::LogEntry e;
        e.seq = i;
        e.cdb = {0x2A};
        e.dataOut.assign(block, static_cast<uint8_t>(i));
        log.Append(std::move(e));
    }
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), full + 100);
    EXPECT_EQ(entries[0].dataOut.size(), block);
    EXPECT_EQ(entries[full - 1].dataOut.size(), block);
    EXPECT_EQ(entries[full].dataOut.size(), vx::dev::CommandLog::kDataPrefix);
    // Each block is filled with the low byte of its number, so the first byte kept identifies the
    // entry and shows that the front of the data is what remains.
    EXPECT_EQ(entries.back().dataOut[0], static_cast<uint8_t>(full + 99));
    // Past the entry count the older half goes, and its data with it: later entries keep theirs.
    for (size_t i = log.Size(); i < vx::dev::CommandLog::kKeptEntries; ++i) {
        // Entries without data bring the log to exactly kKeptEntries and add nothing to the data
        // held, so the next Append() is the one that sets off the removal.
        vx::dev::LogEntry e;
        e.seq = i;
        e.cdb = {0x00};
        log.Append(std::move(e));
    }
    vx::dev::LogEntry last;
    last.seq = 1u << 30;
    last.cdb = {0x2A};
    last.dataOut.assign(block, 0x77);
    log.Append(std::move(last));
    entries = log.Entries();
    // Half of the entries plus the new one. Its block is kept whole again although the budget was
    // used up before, which shows that the bytes of removed entries are given back.
    ASSERT_EQ(entries.size(), vx::dev::CommandLog::kKeptEntries / 2 + 1);
    EXPECT_EQ(entries.back().dataOut.size(), block);
    log.Clear();
    EXPECT_EQ(log.Size(), 0u);
}
