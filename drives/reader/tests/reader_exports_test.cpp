// The reader library's exports against the emulated bus: drive classes, command blocks, tries,
// time-outs and posted requests.
#include "drives/reader/tests/readertest.h"

#include <atomic>
#include <thread>

using namespace readertest;

namespace {

// SetUp puts four drives on one adapter: target 2 has a data disc and targets 3 to 5 hold the same
// audio disc under different identities. The tests call an export and then look at three things:
// its return value, the state left in srb_, and the commands the emulated drive logged.
class ReaderExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = vxtest::Folder("reader");
        iso_ = vxtest::MakeIso(dir_, "data", 200000);
        pcm_ = MakeTone(dir_, "tone", 600, 440);
        vxtest::WriteBytes(dir_ + "/audio.bin", pcm_);
        vxtest::WriteFile(dir_ + "/audio.cue", "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        WriteBus("[adapter 0]\n"
                 "[target 0:2]\nkind = cdrom\ntray = " + iso_ + "\n"
                 "[target 0:3]\nkind = cdrom\nvendor = NEC\nproduct = CD-ROM DRIVE:501\ntray = " + dir_ + "/audio.cue\n"
                 "[target 0:4]\nkind = cdrom\nvendor = MATSHITA\nproduct = CD-ROM CR-8004\ntray = " + dir_ + "/audio.cue\n"
                 "[target 0:5]\nkind = cdrom\nvendor = TOSHIBA\nproduct = CD-ROM XM-3401TA\ntray = " + dir_ + "/audio.cue\n");
        // The drives are settled here so that a test begins with an empty log:
        // DataReadBackEqualsTheImage expects exactly one entry without clearing it first.
        for (BYTE t : {2, 3, 4, 5})
            Settle(0, t);
    }

    std::string dir_, iso_;
    std::vector<uint8_t> pcm_;
    SRB_ExecSCSICmd srb_;
};

TEST_F(ReaderExports, DriveClassOfEachInquiryAnswer)
{
    struct Case {
        const char* vendor;
        const char* product;
        int ansi;
        DWORD cls;
    };
    // The ANSI version comes before the names: two rows repeat a vendor and product with version 0
    // and get CDCLASS_NO_ANSI. After that the product counts as well as the vendor, since one
    // vendor can appear with several classes.
    const Case cases[] = {
        {"SONY", "CD-R   CDU920S", 2, CDCLASS_SONY_CDR},
        {"SONY", "CD-R   CDU924S", 2, CDCLASS_SONY_CDR},
        {"SONY", "CD-ROM CDU-76S", 2, CDCLASS_SONY},
        {"SONY", "CD-R   CDU920S", 0, CDCLASS_NO_ANSI},
        {"IMS", "CDD2000", 2, CDCLASS_IMS_CDR},
        {"IMS", "CDD3610", 2, CDCLASS_VENDOR},
        {"PHILIPS", "CDD522", 2, CDCLASS_IMS_CDR},
        {"PHILIPS", "CDD521/10", 2, CDCLASS_IMS_CDR},
        {"HP", "C4324/C4325", 2, CDCLASS_IMS_CDR},
        {"HPQ", "C4324/C4325", 2, CDCLASS_IMS_CDR},   // a vendor that only begins with HP
        {"HP", "CD-Writer+", 2, CDCLASS_VENDOR},
        {"YAMAHA", "CDR100", 2, CDCLASS_YAMAHA_CDR},
        {"YAMAHA", "CDR102", 2, CDCLASS_YAMAHA_CDR},
        {"YAMAHA", "CRW4260", 2, CDCLASS_VENDOR},
        {"NEC", "CD-ROM DRIVE:501", 2, CDCLASS_NEC},
        {"RICOH", "RO-1420C", 2, CDCLASS_RICOH_CDR},
        {"RICOH", "MP6200S", 2, CDCLASS_SONY},
        {"ACER", "CR-1420C", 2, CDCLASS_RICOH_CDR},
        {"ACER", "CD-767E", 2, CDCLASS_SONY},
        {"MATSHITA", "CD-ROM CR-8004", 2, CDCLASS_MATSHITA},
        {"CREATIVE", "CD-ROM CD200", 2, CDCLASS_MATSHITA},
        {"TOSHIBA", "CD-ROM XM-3401TA", 2, CDCLASS_OTHER},
        {"TOSHIBA", "CD-ROM XM-3401TA", 0, CDCLASS_NO_ANSI},
    };
    // Seven targets an adapter, as many adapters as it takes.
    std::string bus;
    size_t n = std::size(cases);
    // Row i goes to adapter i / 7 and target i % 7, so row 16 is target 2 of adapter 2. The loop
    // that checks the classes uses the same split.
    for (size_t i = 0; i < n; ++i) {
        if (i % 7 == 0)
            bus += "[adapter " + std::to_string(i / 7) + "]\n";
        const Case& c = cases[i];
        bus += "[target " + std::to_string(i / 7) + ":" + std::to_string(i % 7) + "]\nkind = cdrom\nvendor = " +
               c.vendor + "\nproduct = " + c.product + "\nansi = " + std::to_string(c.ansi) + "\n";
    }
    WriteBus(bus);
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        BYTE ha = static_cast<BYTE>(i / 7), target = static_cast<BYTE>(i % 7);
        EXPECT_EQ(QLX_GetCDDriveType(&srb_, ha, target, 0, 0x12345678), c.cls)
            << c.vendor << " / " << c.product << " ansi " << c.ansi;
        // One INQUIRY of 44 bytes, never posted.
        auto log = Log(ha, target);
        ASSERT_EQ(log.size(), 1u);
        // Byte 4 of INQUIRY is the length of the answer wanted.
        EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0x12, 0, 0, 0, 44, 0}));
        EXPECT_EQ(log[0].srbFlags & SRB_POSTING, 0);
    }
    // No device there: the inquiry fails.
    EXPECT_EQ(QLX_GetCDDriveType(&srb_, 3, 5, 0, 0), DWORD(CDCLASS_OTHER));
    EXPECT_EQ(QLX_GetCDDriveType(&srb_, 9, 0, 0, 0), DWORD(CDCLASS_OTHER));
}

TEST_F(ReaderExports, CddaCommandOfEachClass)
{
    struct Case {
        BYTE target;
        BYTE cls;
        BYTE subCode;
        std::vector<uint8_t> cdb;
    };
    // Block 0x12C = 300, 10 blocks.
    const Case cases[] = {
        {3, CDCLASS_NEC, 0, {0xD4, 0x00, 0, 0, 0x01, 0x2C, 0, 0, 10, 0}},
        {4, CDCLASS_MATSHITA, 0, {0xD4, 0x00, 0, 0, 0x01, 0x2C, 0, 0, 0, 10, 0, 0}},
        {5, CDCLASS_OTHER, 0, {0xD8, 0x00, 0, 0, 0x01, 0x2C, 0, 0, 0, 10, 0, 0}},
        {5, CDCLASS_SONY, 0, {0xD8, 0x00, 0, 0, 0x01, 0x2C, 0, 0, 0, 10, 0, 0}},
    };
    // The class passed in picks the command, not the drive: target 5 gets the 0xD8 form under two
    // classes. CDCLASS_NEC uses a 10-byte command with the count ending in byte 8, and the others
    // use 12 bytes with the count ending in byte 9.
    for (const Case& c : cases) {
        ClearLog(0, c.target);
        std::vector<uint8_t> buf(10 * 2352);
        EXPECT_EQ(QLX_ReadCDDA(&srb_, 0, c.target, 0, buf.data(), 300, 10, 2352, c.subCode, nullptr, c.cls),
                  DWORD(SS_COMP))
            << int(c.cls);
        auto log = Log(0, c.target);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].cdb, c.cdb) << int(c.cls);
        EXPECT_EQ(log[0].bufLen, 10u * 2352u);
        // Blocks 300 to 309 lie inside the 600-block tone, so the slice starts at byte 300 * 2352.
        EXPECT_EQ(buf, Slice(pcm_, 300 * 2352, 10 * 2352)) << int(c.cls);
    }
}

TEST_F(ReaderExports, CddaSubCodeAndLogicalUnitBits)
{
    struct Case {
        BYTE cls;
        BYTE lun;
        BYTE subCode;
        BYTE byte1;
        BYTE byte10;
    };
    // The NEC command doubles the sub-code into byte 1 and leaves the unit out; the others
    // carry the unit, and only the 0xD8 form the sub-code (byte 10).
    const Case cases[] = {
        {CDCLASS_NEC, 3, 1, 0x02, 0},
        {CDCLASS_NEC, 3, 0, 0x00, 0},
        {CDCLASS_MATSHITA, 3, 1, 0x60, 0},
        {CDCLASS_OTHER, 3, 2, 0x60, 2},
    };
    for (const Case& c : cases) {
        ClearLog(0, 5);
        BYTE buf[2448];
        // The result is ignored and the command is read from srb_, so the test doesn't depend on a
        // drive that accepts logical unit 3. The buffer has room for a raw sector of 2352 bytes
        // and 96 bytes of sub-code.
        QLX_ReadCDDA(&srb_, 0, 5, c.lun, buf, 0, 1, sizeof buf, c.subCode, nullptr, c.cls);
        // Logical unit 3 in the top three bits gives 3 << 5 = 0x60. For CDCLASS_NEC, sub-code 1
        // doubles to 2.
        EXPECT_EQ(srb_.CDBByte[1], c.byte1) << int(c.cls);
        // The CDCLASS_NEC command is 10 bytes long, so byte 10 is not part of it and says nothing.
        if (c.cls != CDCLASS_NEC) {
            EXPECT_EQ(srb_.CDBByte[10], c.byte10) << int(c.cls);
        }
        EXPECT_EQ(srb_.SRB_Lun, c.lun);
    }
}

TEST_F(ReaderExports, DataReadBackEqualsTheImage)
{
    std::vector<uint8_t> image = vxtest::ReadFile(iso_);
    std::vector<uint8_t> buf(32 * 2048);
    EXPECT_EQ(QLX_Read(&srb_, 0, 2, 0, buf.data(), 16, 32, 2048, nullptr), DWORD(SS_COMP));
    EXPECT_EQ(buf, Slice(image, 16 * 2048, 32 * 2048));
    auto log = Log(0, 2);
    ASSERT_EQ(log.size(), 1u);
    // The first block, 16, ends in byte 5, and the count of 32 ends in byte 8.
    EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0x28, 0, 0, 0, 0, 16, 0, 0, 32, 0}));
    EXPECT_EQ(log[0].bufLen, 32u * 2048u);
}

// Every export's command block, sent once (posted) so that each shows up alone in the log.
TEST_F(ReaderExports, CommandBlocksOfTheExports)
{
    struct Case {
        const char* name;
        std::function<DWORD(SRB_POSTPROC)> call;
        std::vector<uint8_t> cdb;
    };
    // The completion routine runs on another thread and can't capture, so the counter is both
    // static and atomic.
    static std::atomic<int> completions{0};
    SRB_POSTPROC post = [](void*) { ++completions; };
    BYTE buf[64];
    // For reserve, the arguments 1 and 5 become 0x10 for a third party plus 5 << 1 for its id,
    // which makes 0x1A. Eject, close tray and stop share opcode 0x1B and differ in byte 4: 2, 1
    // and 0.
    const Case cases[] = {
        {"inquiry", [&](SRB_POSTPROC p) { return QLX_Inquiry(&srb_, 0, 2, 0, buf, 36, 1, p); },
         {0x12, 0, 0, 0, 36, 0x80}},
        {"test unit ready", [&](SRB_POSTPROC p) { return QLX_TestUnitReady(CDCLASS_OTHER, &srb_, 0, 2, 0, p); },
         {0x00, 0, 0, 0, 0, 0}},
        {"reserve", [&](SRB_POSTPROC p) { return QLX_ReserveUnit(&srb_, 0, 2, 0, 1, 5, p); }, {0x16, 0x1A, 0, 0, 0, 0}},
        {"release", [&](SRB_POSTPROC p) { return QLX_ReleaseUnit(&srb_, 0, 2, 0, 0, 0, p); }, {0x17, 0, 0, 0, 0, 0}},
        {"seek", [&](SRB_POSTPROC p) { return QLX_Seek(&srb_, 0, 2, 0, 0x0102, p); }, {0x2B, 0, 0, 0, 1, 2, 0, 0, 0, 0}},
        {"eject", [&](SRB_POSTPROC p) { return QLX_Eject(&srb_, 0, 5, 0, p); }, {0x1B, 1, 0, 0, 2, 0}},
        {"close tray", [&](SRB_POSTPROC p) { return QLX_CloseTray(&srb_, 0, 5, 0, p); }, {0x1B, 1, 0, 0, 1, 0}},
        {"play", [&](SRB_POSTPROC p) { return QLX_PlayAudio10(&srb_, 0, 5, 0, 75, 150, p); },
         {0x45, 0, 0, 0, 0, 75, 0, 0, 150, 0}},
        {"pause", [&](SRB_POSTPROC p) { return QLX_PauseResume(&srb_, 0, 5, 0, 0, p); }, {0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"resume", [&](SRB_POSTPROC p) { return QLX_PauseResume(&srb_, 0, 5, 0, 1, p); }, {0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"stop", [&](SRB_POSTPROC p) { return QLX_StopAudio(&srb_, 0, 5, 0, p); }, {0x1B, 1, 0, 0, 0, 0}},
        {"sub-channel", [&](SRB_POSTPROC p) { return QLX_ReadSubChannel(&srb_, 0, 5, 0, buf, 24, 1, 1, 1, 0, p); },
         {0x42, 2, 0x40, 1, 0, 0, 0, 0, 24, 0}},
        {"lock", [&](SRB_POSTPROC p) { return QLX_LockUnit(&srb_, 0, 2, 0, p); }, {0x1E, 0, 0, 0, 1, 0}},
        {"unlock", [&](SRB_POSTPROC p) { return QLX_UnlockUnit(&srb_, 0, 2, 0, p); }, {0x1E, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Some cases use target 2 and others target 5. Both logs are emptied here and joined
        // below, so a stray command to the other drive would also break the count of one.
        for (BYTE t : {2, 5})
            ClearLog(0, t);
        completions = 0;
        EXPECT_EQ(c.call(post), DWORD(SS_PENDING)) << c.name;
        // The next case reuses srb_ and buf, so this one must have completed before the loop goes
        // on.
        ASSERT_TRUE(vx::aspi::WaitCompletions(5000)) << c.name;
        EXPECT_EQ(completions.load(), 1) << c.name;
        auto log = Log(0, 2);
        auto more = Log(0, 5);
        log.insert(log.end(), more.begin(), more.end());
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(log[0].cdb, c.cdb) << c.name;
        EXPECT_EQ(log[0].srbFlags, SRB_POSTING) << c.name;
    }
}

TEST_F(ReaderExports, TriesWithoutACompletionRoutine)
{
    struct Case {
        const char* name;
        BYTE opcode;
        std::function<DWORD()> call;
        size_t tries;
    };
    BYTE buf[32 * 2352];
    WORD size = 0;
    // The last column is the number of times a command that keeps failing is sent. A 1 stands for
    // an export that does not try again.
    const Case cases[] = {
        {"inquiry", 0x12, [&] { return QLX_Inquiry(&srb_, 0, 2, 0, buf, 36, 0, nullptr); }, 1},
        {"read", 0x28, [&] { return QLX_Read(&srb_, 0, 2, 0, buf, 0, 1, 2048, nullptr); }, 3},
        {"cd-da", 0xD8, [&] { return QLX_ReadCDDA(&srb_, 0, 2, 0, buf, 0, 1, 2352, 0, nullptr, CDCLASS_OTHER); }, 3},
        {"seek", 0x2B, [&] { return QLX_Seek(&srb_, 0, 2, 0, 0, nullptr); }, 4},
        {"eject", 0x1B, [&] { return QLX_Eject(&srb_, 0, 2, 0, nullptr); }, 4},
        {"pause", 0x4B, [&] { return QLX_PauseResume(&srb_, 0, 2, 0, 0, nullptr); }, 4},
        {"sub-channel", 0x42, [&] { return QLX_ReadSubChannel(&srb_, 0, 2, 0, buf, 24, 0, 1, 2, 0, nullptr); }, 4},
        {"play", 0x45, [&] { return QLX_PlayAudio10(&srb_, 0, 2, 0, 0, 1, nullptr); }, 1},
        {"lock", 0x1E, [&] { return QLX_LockUnit(&srb_, 0, 2, 0, nullptr); }, 1},
        {"mode sense", 0x1A, [&] { return QLX_ModeSenseBlockSize(&srb_, 0, 2, 0, &size); }, 4},
    };
    TestClock clock;
    for (const Case& c : cases) {
        Device(0, 2)->Faults().Clear();
        ClearLog(0, 2);
        char rule[64];
        // 2/04/00 is a drive that is not ready, and times=0 sets no limit, so every try of this
        // opcode fails.
        std::snprintf(rule, sizeof rule, "op=0x%02X times=0 check=2/04/00", c.opcode);
        AddFault(0, 2, rule);
        EXPECT_EQ(c.call(), DWORD(SS_ERR)) << c.name;
        EXPECT_EQ(Count(0, 2, c.opcode), c.tries) << c.name;
        // The sense data of the last try is in the caller's block.
        EXPECT_EQ(SrbSenseKey(&srb_), 2) << c.name;
        EXPECT_EQ(SrbSenseAsc(&srb_), 0x04) << c.name;
    }
    // A try that succeeds ends the loop.
    Device(0, 2)->Faults().Clear();
    ClearLog(0, 2);
    // The first two reads fail and the third succeeds, which gives the count of 3 and a good
    // result.
    AddFault(0, 2, "op=0x28 nth=1 times=2 check=3/11/00");
    EXPECT_EQ(QLX_Read(&srb_, 0, 2, 0, buf, 0, 1, 2048, nullptr), DWORD(SS_COMP));
    EXPECT_EQ(Count(0, 2, 0x28), 3u);
    // With a completion routine the command goes out once and the send's answer comes back.
    static std::atomic<int> completions{0};
    completions = 0;
    Device(0, 2)->Faults().Clear();
    ClearLog(0, 2);
    AddFault(0, 2, "op=0x28 times=0 check=3/11/00");
    // The answer is pending although the command is going to fail. The caller learns of the
    // failure from the status in the block after the completion, and there is no second try.
    EXPECT_EQ(QLX_Read(&srb_, 0, 2, 0, buf, 0, 1, 2048, [](void*) { ++completions; }), DWORD(SS_PENDING));
    ASSERT_TRUE(vx::aspi::WaitCompletions(5000));
    EXPECT_EQ(Count(0, 2, 0x28), 1u);
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(AspiGetStatus(&srb_), SS_ERR);
}

TEST_F(ReaderExports, ModeSelectAndSenseOfTheBlockLength)
{
    TestClock clock;
    WORD size = 0;
    EXPECT_EQ(QLX_ModeSenseBlockSize(&srb_, 0, 2, 0, &size), DWORD(SS_COMP));
    EXPECT_EQ(size, 2048);
    // Each length differs from the one before, so each select has to change something. The list
    // ends with 2048, the value the failure checks below expect to find untouched.
    for (WORD wanted : {WORD(2352), WORD(2056), WORD(2048)}) {
        ClearLog(0, 2);
        EXPECT_EQ(QLX_ModeSelectBlockSize(&srb_, 0, 2, 0, wanted), DWORD(SS_COMP));
        EXPECT_EQ(Reader(0, 2)->BlockLength(), wanted);
        EXPECT_EQ(QLX_ModeSenseBlockSize(&srb_, 0, 2, 0, &size), DWORD(SS_COMP));
        EXPECT_EQ(size, wanted);
        auto sense = Device(0, 2)->Log().EntriesFor(0x1A);
        auto select = Device(0, 2)->Log().EntriesFor(0x15);
        ASSERT_EQ(select.size(), 1u);
        // The first sense in the log is the one the select sends itself, to fetch the page it then
        // writes back. The later one comes from the call that reads the length.
        EXPECT_EQ(sense[0].cdb, (std::vector<uint8_t>{0x1A, 0, 0x01, 0, 20, 0}));
        EXPECT_EQ(select[0].cdb, (std::vector<uint8_t>{0x15, 0x10, 0, 0, 20, 0}));
        const std::vector<uint8_t>& list = select[0].dataOut;
        // The list is a 4-byte header, an 8-byte block descriptor and 8 bytes of page 1.
        ASSERT_EQ(list.size(), 20u);
        EXPECT_EQ(list[0], 0);
        EXPECT_EQ(list[1], 0);
        EXPECT_EQ(list[3], 8);
        // These are the low two bytes of the descriptor's block length. For 2352 they are 0x09 and
        // 0x30.
        EXPECT_EQ((list[10] << 8) | list[11], wanted);
        // The mask drops the top two bits of the page code byte, which are not part of the page
        // number.
        EXPECT_EQ(list[12] & 0x3F, 0x01);   // page 1 as it was read
    }

    // Sense up to 4 tries, select up to 10, each failure followed by a pause.
    AddFault(0, 2, "op=0x15 times=0 check=5/26/00");
    ClearLog(0, 2);
    EXPECT_EQ(QLX_ModeSelectBlockSize(&srb_, 0, 2, 0, 2352), DWORD(SS_ERR));
    // The sense works at the first try and is not repeated when the select fails; only the select
    // is sent again.
    EXPECT_EQ(Count(0, 2, 0x1A), 1u);
    EXPECT_EQ(Count(0, 2, 0x15), 10u);
    Device(0, 2)->Faults().Clear();
    AddFault(0, 2, "op=0x1A times=0 check=5/24/00");
    ClearLog(0, 2);
    DWORD before = GetTickCount();
    EXPECT_EQ(QLX_ModeSelectBlockSize(&srb_, 0, 2, 0, 2352), DWORD(SS_ERR));
    EXPECT_GE(GetTickCount() - before, 4u * 500u);
    EXPECT_EQ(Count(0, 2, 0x1A), 4u);
    // With no page to write back, no select goes out, so the drive's block length can't have
    // changed.
    EXPECT_EQ(Count(0, 2, 0x15), 0u);
    EXPECT_EQ(Reader(0, 2)->BlockLength(), 2048);
}

TEST_F(ReaderExports, TimedOutRequestsAreAbortedBeforeTheBlockIsReused)
{
    TestClock clock(50);
    AddFault(0, 2, "op=0x28 times=0 hang");
    BYTE buf[2048];
    DWORD before = GetTickCount();
    // The hanging command never completes by itself, so each try ends when its wait runs out.
    // Three waits of 60 seconds make at least 180000 ms.
    EXPECT_EQ(QLX_Read(&srb_, 0, 2, 0, buf, 0, 1, 2048, nullptr), DWORD(SS_TIMEOUT));
    // Three tries of 60 seconds each.
    EXPECT_GE(GetTickCount() - before, 3u * 60000u);
    auto reads = Device(0, 2)->Log().EntriesFor(0x28);
    ASSERT_EQ(reads.size(), 3u);
    // Each try has to be aborted before the next one starts, because they all use the same block.
    // A request still held by the manager could write its status into the block while the next
    // command is in it.
    for (const auto& e : reads)
        EXPECT_EQ(e.aspiStatus, SS_ABORTED);
    EXPECT_NE(AspiGetStatus(&srb_), SS_PENDING);
    EXPECT_EQ(vx::aspi::PendingRequests(), 0u);

    // Other commands wait 20 seconds.
    AddFault(0, 2, "op=0x12 times=0 hang");
    before = GetTickCount();
    EXPECT_EQ(QLX_Inquiry(&srb_, 0, 2, 0, buf, 36, 0, nullptr), DWORD(SS_TIMEOUT));
    // The upper limit shows that the inquiry has the shorter wait, and also that it is not sent
    // three times as the read was.
    DWORD waited = GetTickCount() - before;
    EXPECT_GE(waited, 20000u);
    EXPECT_LT(waited, 60000u);
    EXPECT_EQ(vx::aspi::PendingRequests(), 0u);

    // The block is good for the next command at once.
    Device(0, 2)->Faults().Clear();
    EXPECT_EQ(QLX_Read(&srb_, 0, 2, 0, buf, 16, 1, 2048, nullptr), DWORD(SS_COMP));
    // Block 16 is the image's volume descriptor, which has a type byte and then the letters CD001.
    // Finding them proves that the block and the buffer work again after the aborts.
    EXPECT_EQ(std::memcmp(buf + 1, "CD001", 5), 0);
}

TEST_F(ReaderExports, PostedRequestCompletesFromTheManagersThread)
{
    static std::atomic<int> calls{0};
    static std::atomic<void*> seen{nullptr};
    static std::thread::id caller;
    static std::atomic<bool> otherThread{false};
    calls = 0;
    // The caller's id is stored before the request goes out, since the completion may run before
    // the call returns.
    caller = std::this_thread::get_id();
    BYTE inquiry[44] = {};
    DWORD sent = QLX_Inquiry(&srb_, 0, 2, 0, inquiry, 44, 0, [](void* srb) {
        ++calls;
        seen = srb;
        otherThread = std::this_thread::get_id() != caller;
    });
    EXPECT_EQ(sent, DWORD(SS_PENDING));
    // The block and the inquiry buffer belong to the manager until the completion, so they are
    // read after this wait.
    ASSERT_TRUE(vx::aspi::WaitCompletions(5000));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(seen.load(), &srb_);
    EXPECT_TRUE(otherThread.load());
    EXPECT_EQ(AspiGetStatus(&srb_), SS_COMP);
    EXPECT_EQ(inquiry[0], DTYPE_CDROM);
    // The low three bits of byte 2 are the ANSI version. The default drive reports one, which
    // keeps it out of CDCLASS_NO_ANSI.
    EXPECT_NE(inquiry[2] & 7, 0);
}

TEST_F(ReaderExports, PortPassThroughIsNotUsedOffWindows95)
{
    // Windows NT has no port pass-through device: class 0 gets 130 and the manager never sees
    // the command.
    unsetenv("VEXMARA_WINDOWS");
    EXPECT_EQ(QLX_TestUnitReady(CDCLASS_NO_ANSI, &srb_, 0, 2, 0, nullptr), DWORD(QLX_NO_PORT_DEVICE));
    EXPECT_EQ(Count(0, 2, 0x00), 0u);
    // Any other class goes through the manager.
    EXPECT_EQ(QLX_TestUnitReady(CDCLASS_SONY, &srb_, 0, 2, 0, nullptr), DWORD(SS_COMP));
    EXPECT_EQ(Count(0, 2, 0x00), 1u);
}

TEST_F(ReaderExports, RequestsOnABadAddress)
{
    BYTE buf[36];
    EXPECT_EQ(QLX_Inquiry(&srb_, 7, 2, 0, buf, 36, 0, nullptr), DWORD(SS_INVALID_HA));
    EXPECT_EQ(QLX_Inquiry(&srb_, 0, 6, 0, buf, 36, 0, nullptr), DWORD(SS_NO_DEVICE));
    // Without a block there is nowhere to store a status, so the return value has to carry the
    // error.
    EXPECT_EQ(QLX_Inquiry(nullptr, 0, 2, 0, buf, 36, 0, nullptr), DWORD(SS_INVALID_SRB));
}

// The emulated bus's own port device, live under Windows 95.
class EmulatedPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("VEXMARA_WINDOWS", "95", 1);
        std::string dir = vxtest::Folder("port");
        iso_ = vxtest::MakeIso(dir, "data", 50000);
        // An ANSI version of 0 puts both drives into the class that uses the port. Target 3 gets
        // no tray line and so has no disc.
        WriteBus("[adapter 0]\n[target 0:2]\nkind = cdrom\nansi = 0\ntray = " + iso_ + "\n"
                 "[target 0:3]\nkind = cdrom\nansi = 0\n");
    }
    // The variable holds for the whole process, so it is removed again to keep later tests off
    // this setting.
    void TearDown() override { unsetenv("VEXMARA_WINDOWS"); }
    std::string iso_;
    SRB_ExecSCSICmd srb_;
};

TEST_F(EmulatedPort, ReadinessOfDrivesWithoutAnsiVersion)
{
    ASSERT_EQ(QLX_GetCDDriveType(&srb_, 0, 2, 0, 0), DWORD(CDCLASS_NO_ANSI));
    // The fresh disc's unit attention first, then ready.
    DWORD first = QLX_TestUnitReady(CDCLASS_NO_ANSI, &srb_, 0, 2, 0, nullptr);
    // This fixture does not settle the drives, so the first answer may be either one. A unit
    // attention is reported once, so the second call has to find the drive ready.
    EXPECT_TRUE(first == SS_COMP || first == SS_ERR);
    EXPECT_EQ(QLX_TestUnitReady(CDCLASS_NO_ANSI, &srb_, 0, 2, 0, nullptr), DWORD(SS_COMP));
    auto turs = Device(0, 2)->Log().EntriesFor(0x00);
    ASSERT_FALSE(turs.empty());
    for (const auto& e : turs)
        EXPECT_EQ(e.via, "scsiport");
    // No disc: not ready. No device: the call fails.
    QLX_TestUnitReady(CDCLASS_NO_ANSI, &srb_, 0, 3, 0, nullptr);
    // The call before this one takes up a possible unit attention, so this error comes from the
    // missing disc.
    EXPECT_EQ(QLX_TestUnitReady(CDCLASS_NO_ANSI, &srb_, 0, 3, 0, nullptr), DWORD(SS_ERR));
    // The port itself opens, so a missing drive gives the ordinary error and not
    // QLX_NO_PORT_DEVICE.
    EXPECT_EQ(QLX_TestUnitReady(CDCLASS_NO_ANSI, &srb_, 0, 5, 0, nullptr), DWORD(SS_ERR));

    // The disc walk of such a drive checks readiness the same way.
    TestClock clock;
    READER_DISC_INFO info;
    // The earlier readiness checks are removed from the log, so the entries looked at below belong
    // to the walk.
    ClearLog(0, 2);
    EXPECT_EQ(QLX_GetDiscSessionTrackInfo(&srb_, 0, 2, 0, &info, 0, nullptr, nullptr), DWORD(SS_COMP));
    EXPECT_EQ(+info.tracks[0].dwLength, FileBlocks(iso_));
    auto log = Log(0, 2);
    ASSERT_GE(log.size(), 2u);
    // The walk sends one other command first, so the readiness check is the second entry.
    EXPECT_EQ(log[1].Opcode(), 0x00);
    EXPECT_EQ(log[1].via, "scsiport");
}

} // namespace
