// Injected faults and the drives' own refusals end in the result codes and driver errors the
// drivers give, every retry and wait loop has an end, and each recorder keeps its own open track.
#include "drives/recorders/tests/recorder_bus.h"

#include "platform/aspi/aspiemu.h"

using namespace rectest;

namespace {

class Faults : public ::testing::Test {
protected:
    void SetUp() override { VxSetTestClock(1000, 1); }
    void TearDown() override { VxClearTestClock(); }

    static void AddFault(BYTE target, const std::string& text)
    {
        vx::dev::Fault f;
        std::string why;
        ASSERT_TRUE(vx::dev::Fault::Parse(text, &f, &why)) << why;
        Device(target)->Faults().Add(f);
    }

    static size_t Count(BYTE target, uint8_t op)
    {
        return Device(target)->Log().EntriesFor(op).size();
    }

    static void OpenAndWrite(const Family& f, Srb& r, uint32_t blocks, uint8_t fill = 0x33)
    {
        ASSERT_EQ(f.open(r, 0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2), 1u);
        const Bytes data(static_cast<size_t>(blocks) * 2048, fill);
        ASSERT_EQ(WriteAll([&](const uint8_t* d, WORD n, WORD s) { return f.write(r, 0, d, n, s); }, data.data(),
                           blocks, 2048),
                  1u);
    }
};

Family Named(const char* name)
{
    for (const auto& f : Families())
        if (std::string(f.name) == name)
            return f;
    return {};
}

TEST_F(Faults, MediumErrorOnTheThirdWriteComesBackWithItsSense)
{
    FreshBus();
    for (const char* name : {"Sony", "Yamaha", "IMS", "Ricoh"}) {
        SCOPED_TRACE(name);
        const Family f = Named(name);
        Settle(f.target);
        // Sony writes with 0xE1; the Ricoh's first block goes with its WRITE TRACK.
        const std::string op = std::string(name) == "Sony" ? "0xE1" : "0x2A";
        AddFault(f.target, "op=" + op + " nth=" + (std::string(name) == "Ricoh" ? "2" : "3") + " check=3/0C/00");
        Srb r;
        ASSERT_EQ(f.open(r, 0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2), 1u);
        static BYTE buf[27 * 2048];
        EXPECT_EQ(f.write(r, 0, buf, 27, 2048), 1u);
        EXPECT_EQ(f.write(r, 0, buf, 27, 2048), 1u);
        EXPECT_EQ(f.write(r, 0, buf, 27, 2048), 4u);
        EXPECT_EQ(r.Key(), 3);
        EXPECT_EQ(r.Asc(), 0x0C);
    }
}

TEST_F(Faults, NoRoomForAnotherSessionFixesTheDiscWithTheFlagCleared)
{
    // 300 blocks on a disc of 11999: lead-out, lead-in and pre-gap leave no room for a session.
    FreshBus("blank-capacity = 11999\n[target 0:6]\nkind = sony-cdu924s\ntray = blank\nblank-capacity = 11999\n");
    struct Row {
        const char* family;
        BYTE target;
        const char* first;
        const char* second;
    };
    const Row rows[] = {
        {"Ricoh", 5, "E9 00 00 00 00 00 00 00 09 00", "E9 00 00 00 00 00 00 00 01 00"},
        {"Sony", 6, "F1 00 00 00 00 00 00 00 01 00", "F1 00 00 00 00 00 00 00 00 00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.family);
        Family f = Named(row.family);
        if (f.target != row.target) {  // the second Sony, at target 6
            f.target = row.target;
            f.open = [](Srb& r, BYTE t, WORD m, WORD form, BYTE sp) {
                return SONY_CDR_TrackOpen(&r, 0, 6, 0, t, m, form, sp, 1, 0);
            };
            f.write = [](Srb& r, BYTE t, const void* d, WORD n, WORD b) {
                return SONY_CDR_TrackWrite(&r, 0, 6, 0, t, const_cast<void*>(d), n, b, nullptr);
            };
            f.close = [](Srb& r, BYTE t) { return SONY_CDR_TrackClose(&r, 0, 6, 0, t); };
            f.fixate = [](Srb& r, bool keep, BYTE) { return SONY_CDR_Fixation(&r, 0, 6, 0, 0, keep ? 1 : 0, nullptr); };
        }
        Settle(f.target);
        Srb r;
        OpenAndWrite(f, r, 300);
        ASSERT_EQ(f.close(r, 0), 1u);
        Device(f.target)->Log().Clear();
        EXPECT_EQ(f.fixate(r, true, 1), 1u);
        EXPECT_EQ(Cdbs(f.target), (std::vector<std::string>{row.first, row.second}));
        EXPECT_EQ(RecorderAt(f.target)->DiscInTray()->state, vx::dev::DiscState::Closed);
    }
}

TEST_F(Faults, FixationRetryEnds)
{
    FreshBus();
    Settle(3);
    AddFault(3, "op=0xE9 times=0 check=5/AA/00");
    Srb r;
    EXPECT_EQ(YAMAHA_CDR_Fixation(&r, 0, 3, 0, 0, 1, 1, nullptr), 4u);
    EXPECT_EQ(Count(3, 0xE9), 5u);
    EXPECT_EQ(r.Asc(), 0xAA);
}

TEST_F(Faults, RequestThatNeverCompletesTimesOutAndIsTakenBack)
{
    VxSetTestClock(1000, 1000);
    FreshBus();
    Settle(4);
    Settle(3);
    AddFault(4, "op=0x2A hang");
    Srb r;
    ASSERT_EQ(IMS_CDR_TrackOpen(&r, 0, 4, 0, 0, 3, 1, 2), 1u);
    static BYTE buf[27 * 2048];
    EXPECT_EQ(IMS_CDR_TrackWrite(&r, 0, 4, 0, 0, buf, 27, 2048, nullptr), 5u);
    vx::aspi::WaitCompletions(1000);
    EXPECT_EQ(vx::aspi::PendingRequests(), 0u);
    EXPECT_NE(AspiGetStatus(&r.block), SS_PENDING);

    // The Yamaha's own TEST UNIT READY waits ten seconds.
    AddFault(3, "op=0x00 hang");
    DWORD ready = 1;
    const DWORD before = GetTickCount();
    EXPECT_EQ(YAMAHA_CDR_TestUnitReady(&r, 0, 3, 0, &ready), 5u);
    EXPECT_EQ(ready, 0u);
    const DWORD spent = GetTickCount() - before;
    EXPECT_GE(spent, 10000u);
    EXPECT_LT(spent, 60000u);
}

// A command that never completes is given the wait its work needs and then taken back: a minute
// for a write or a flush, a quarter of an hour for the fixation and the end of a disc-at-once
// run, after which the drive writes the lead-in or the table of contents.
TEST_F(Faults, CommandThatNeverCompletesIsGivenTheWaitOfItsWork)
{
    VxSetTestClock(1000, 1000);
    FreshBus();
    constexpr DWORD kMinute = 60000, kQuarterHour = 15 * kMinute;
    struct Row {
        const char* family;
        const char* write;
        const char* flush;
        std::function<DWORD(Srb&)> flushCall;
        const char* fixation;
        const char* discAtOnceEnd;  // null: the family's finish writes nothing
    };
    const Row rows[] = {
        {"Sony", "0xE1", "0xF2", [](Srb& r) { return SONY_CDR_FlushCache(&r, 0, 1, 0, 0, nullptr); }, "0xF1", nullptr},
        {"Yamaha", "0x2A", "0x35", [](Srb& r) { return YAMAHA_CDR_FlushCache(&r, 0, 3, 0, nullptr); }, "0xE9", "0x35"},
        {"IMS", "0x2A", "0x35", [](Srb& r) { return IMS_CDR_FlushCache(&r, 0, 4, 0, nullptr); }, "0xE9", "0x35"},
        {"Ricoh", "0x2A", "0x35", [](Srb& r) { return RICOH2_CDR_FlushCache(&r, 0, 5, 0, nullptr); }, "0xE9", "0x35"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.family);
        const Family f = Named(row.family);
        Settle(f.target);
        Srb r;
        // Spent ticks of one call; the call must end with status 5 and its request taken back.
        auto timesOut = [&](const char* op, const std::function<DWORD()>& call, DWORD expectStatus = 5) {
            AddFault(f.target, std::string("op=") + op + " hang");
            const DWORD before = GetTickCount();
            EXPECT_EQ(call(), expectStatus);
            const DWORD spent = GetTickCount() - before;
            vx::aspi::WaitCompletions(1000);
            EXPECT_EQ(vx::aspi::PendingRequests(), 0u);
            EXPECT_NE(AspiGetStatus(&r.block), SS_PENDING);
            return spent;
        };
        OpenAndWrite(f, r, 27);  // the Ricoh's first write goes with its WRITE TRACK
        static BYTE buf[27 * 2048];
        DWORD spent = timesOut(row.write, [&] { return f.write(r, 0, buf, 27, 2048); });
        EXPECT_GE(spent, kMinute);
        EXPECT_LT(spent, 2 * kMinute);
        spent = timesOut(row.flush, [&] { return row.flushCall(r); });
        EXPECT_GE(spent, kMinute);
        EXPECT_LT(spent, 2 * kMinute);
        f.close(r, 0);
        spent = timesOut(row.fixation, [&] { return f.fixate(r, true, 1); });
        EXPECT_GE(spent, kQuarterHour);
        EXPECT_LT(spent, kQuarterHour + kMinute);
        if (row.discAtOnceEnd) {
            // The Yamaha's finish answers with its last command, once the drive is ready again.
            const DWORD finished = std::string(row.family) == "Yamaha" ? 1 : 5;
            spent = timesOut(row.discAtOnceEnd, [&] { return f.daoFinish(r); }, finished);
            EXPECT_GE(spent, kQuarterHour);
            EXPECT_LT(spent, kQuarterHour + 2 * kMinute);
        }
    }
    // A command that timed out is not tried again.
    Device(4)->Log().Clear();
    AddFault(4, "op=0x25 hang");
    Srb r;
    DWORD last = 0, size = 0;
    const DWORD before = GetTickCount();
    EXPECT_EQ(IMS_CDR_ReadDiscCapacity(&r, 0, 4, 0, &last, &size), 5u);
    EXPECT_LT(GetTickCount() - before, 2 * kMinute);
    EXPECT_EQ(Count(4, 0x25), 1u);
}

TEST_F(Faults, YamahaCloseWaitsForTheDriveAtMostAMinute)
{
    FreshBus();
    Settle(3);
    const Family f = Named("Yamaha");
    Srb r;
    // Ready again after three polls.
    OpenAndWrite(f, r, 30);
    AddFault(3, "op=0x00 times=3 check=2/04/08");
    Device(3)->Log().Clear();
    EXPECT_EQ(f.close(r, 0), 1u);
    EXPECT_EQ(Count(3, 0x00), 4u);
    // Never ready: 61 polls, then the last status.
    OpenAndWrite(f, r, 30);
    AddFault(3, "op=0x00 times=0 check=2/04/08");
    Device(3)->Log().Clear();
    const DWORD before = GetTickCount();
    EXPECT_EQ(f.close(r, 0), 4u);
    EXPECT_EQ(Count(3, 0x00), 61u);
    EXPECT_GE(GetTickCount() - before, 61000u);
}

TEST_F(Faults, YamahaCloseReportsAFailedFlush)
{
    FreshBus();
    Settle(3);
    const Family f = Named("Yamaha");
    Srb r;
    OpenAndWrite(f, r, 30);
    AddFault(3, "op=0x35 check=3/0C/00");
    EXPECT_EQ(f.close(r, 0), 4u);
    EXPECT_EQ(r.block.CDBByte[0], 0x35);  // the caller's block keeps the failed flush
    EXPECT_EQ(r.Key(), 3);
    EXPECT_EQ(r.Asc(), 0x0C);
    // A recovered error is no failure.
    FreshBus();
    Settle(3);
    OpenAndWrite(f, r, 30);
    AddFault(3, "op=0x35 check=1/17/00");
    EXPECT_EQ(f.close(r, 0), 1u);
    // A flush that never completes is a time-out.
    VxSetTestClock(1000, 1000);
    FreshBus();
    Settle(3);
    OpenAndWrite(f, r, 30);
    AddFault(3, "op=0x35 hang");
    EXPECT_EQ(f.close(r, 0), 5u);
}

TEST_F(Faults, YamahaDiscAtOnceWriteWaitsOutTheLeadIn)
{
    VxSetTestClock(1000, 10);
    FreshBus();
    Settle(3);
    Srb r;
    const Bytes cue = YamahaCueSheet({{true, 300}});
    ASSERT_EQ(YAMAHA_CDR_DiscAtOnceStart(&r, 0, 3, 0, 3, 1, 2, 1, 0, 0, cue.data(), static_cast<WORD>(cue.size()), nullptr), 1u);
    AddFault(3, "op=0x2A times=2 check=2/B8/00");
    static BYTE zeros[27 * 2048];
    Device(3)->Log().Clear();
    EXPECT_EQ(YAMAHA_CDR_DiscAtOnceWrite(&r, 0, 3, 0, zeros, 27, 2048, nullptr), 1u);
    EXPECT_EQ(Count(3, 0x2A), 3u);
    // A lead-in that never ends is given up after a minute.
    AddFault(3, "op=0x2A times=0 check=2/B8/00");
    EXPECT_EQ(YAMAHA_CDR_DiscAtOnceWrite(&r, 0, 3, 0, zeros, 27, 2048, nullptr), 4u);
    EXPECT_EQ(r.Asc(), 0xB8);
}

TEST_F(Faults, SonyBufferWaitLastsWhileTheDriveBecomesReadyAndEnds)
{
    VxSetTestClock(1000, 50);
    FreshBus();
    Settle(1);
    // Ready after a few reads: the open goes on.
    AddFault(1, "op=0xEC times=5 check=2/04/01");
    Srb r;
    EXPECT_EQ(SONY_CDR_TrackOpen(&r, 0, 1, 0, 0, 3, 1, 2, 1, 2), 1u);
    EXPECT_EQ(Count(1, 0xEC), 6u);
    SONY_CDR_TrackClose(&r, 0, 1, 0, 0);
    // Never ready: the reads end after a minute, whatever their number.
    Device(1)->Log().Clear();
    AddFault(1, "op=0xEC times=0 check=2/04/01");
    const DWORD before = GetTickCount();
    EXPECT_EQ(SONY_CDR_TrackOpen(&r, 0, 1, 0, 0, 3, 1, 2, 1, 2), 4u);
    const DWORD spent = GetTickCount() - before;
    EXPECT_GE(spent, 60000u);
    EXPECT_LT(spent, 120000u);
    EXPECT_GT(Count(1, 0xEC), 1u);
}

TEST_F(Faults, SonySimulationNeverWritesForRealWhenTheTestWritePageFails)
{
    FreshBus();
    Settle(1);
    // The open's second mode select is the test-write page.
    AddFault(1, "op=0x15 nth=2 times=10 check=5/26/00");
    Srb r;
    EXPECT_EQ(SONY_CDR_TrackOpen(&r, 0, 1, 0, 0, 4, 1, 2, 1, 0) & 0xFFFF, 4u);
    EXPECT_EQ(Count(1, 0xF5), 0u);
    const auto ops = Opcodes(1);
    EXPECT_EQ(std::vector<uint8_t>(ops.end() - 2, ops.end()), (std::vector<uint8_t>{0x1E, 0x17}));
    static BYTE buf[2048];
    EXPECT_EQ(SONY_CDR_TrackWrite(&r, 0, 1, 0, 0, buf, 1, 2048, nullptr), 0x40001u);
}

TEST_F(Faults, SonyFirstWritableAddressOfAClosedDiscIsAFailure)
{
    FreshBus();
    Settle(1);
    const Family f = Named("Sony");
    Srb r;
    OpenAndWrite(f, r, 300);
    ASSERT_EQ(f.close(r, 0), 1u);
    ASSERT_EQ(f.fixate(r, false, 1), 1u);
    for (BYTE flag : {0, 1}) {
        DWORD a = 0;
        EXPECT_EQ(SONY_CDR_FirstWritableAddr(&r, 0, 1, 0, 0, 0, 0, flag, &a), 0x20001u);
        EXPECT_EQ(a, 0xFFFFFFFFu);
    }
}

TEST_F(Faults, DriverErrorCodesOfEachFailure)
{
    FreshBus("[target 0:6]\nkind = yamaha-cdr102\ntray = blank\n");
    Settle(5);
    Settle(6);
    Srb r;
    // A speed the drive does not have reads back different.
    EXPECT_EQ(RICOH2_CDR_ModeSelectBlockSizeSpeed(&r, 0, 5, 0, 2048, 4, 0), 0x60001u);
    EXPECT_EQ(YAMAHA_CDR_ModeSelectBlockSizeSpeed(&r, 0, 6, 0, 2048, 4, 0), 0x60001u);
    // Open modes and data forms outside 1-4.
    EXPECT_EQ(RICOH2_CDR_TrackOpen(&r, 0, 5, 0, 0, 5, 1, 2), 0x30001u);
    EXPECT_EQ(YAMAHA_CDR_TrackOpen(&r, 0, 6, 0, 0, 3, 7, 2, 1, 0, 0), 0x30001u);
    // A read open of the track to come: its data mode is none the driver reads.
    EXPECT_EQ(RICOH2_CDR_TrackOpen(&r, 0, 5, 0, 1, 1, 1, 2), 0x30001u);
}

TEST_F(Faults, ReadOpenKeepsToTheTrack)
{
    FreshBus();
    Settle(4);
    const Family f = Named("IMS");
    Srb r;
    OpenAndWrite(f, r, 100, 0x44);
    ASSERT_EQ(f.close(r, 0), 1u);
    ASSERT_EQ(f.fixate(r, true, 1), 1u);

    ASSERT_EQ(IMS_CDR_TrackOpen(&r, 0, 4, 0, 1, 1, 1, 2), 1u);
    DWORD len = 0;
    ASSERT_EQ(IMS_CDR_TrackGetDataLength(&r, 0, 4, 0, 1, &len), 1u);
    EXPECT_EQ(len, 102u);  // with the run-out
    EXPECT_EQ(IMS_CDR_TrackGetFreeLength(&r, 0, 4, 0, 1, &len), 1u);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(IMS_CDR_TrackVerify(&r, 0, 4, 0, 1), 1u);

    EXPECT_EQ(IMS_CDR_TrackSeek(&r, 0, 4, 0, 1, 102, nullptr), 1u);
    EXPECT_EQ(IMS_CDR_TrackSeek(&r, 0, 4, 0, 1, 103, nullptr), 0x50001u);
    ASSERT_EQ(IMS_CDR_TrackSeek(&r, 0, 4, 0, 1, 92, nullptr), 1u);
    static BYTE buf[20 * 2048];
    WORD n = 20;
    ASSERT_EQ(IMS_CDR_TrackRead(&r, 0, 4, 0, 1, buf, &n, 2048, nullptr), 1u);
    EXPECT_EQ(n, 10);  // what remains of the track
    EXPECT_EQ(buf[0], 0x44);
    Device(4)->Log().Clear();
    n = 5;
    EXPECT_EQ(IMS_CDR_TrackRead(&r, 0, 4, 0, 1, buf, &n, 2048, nullptr), 0x50001u);
    EXPECT_EQ(Device(4)->Log().Size(), 0u);
    EXPECT_EQ(IMS_CDR_TrackRead(&r, 0, 4, 0, 2, buf, &n, 2048, nullptr), 0x40001u);

    ASSERT_EQ(IMS_CDR_TrackClose(&r, 0, 4, 0, 0), 1u);
    EXPECT_EQ(IMS_CDR_TrackGetFreeLength(&r, 0, 4, 0, 1, &len), 0x40001u);
}

TEST_F(Faults, LastFailedRequestIsKept)
{
    FreshBus();
    Settle(1);
    Srb r;
    static BYTE buf[2048];
    EXPECT_EQ(SONY_CDR_DiscRead(&r, 0, 1, 0, 5000, buf, nullptr, 2048, nullptr), 1u);  // no blocks: nothing fails
    WORD one = 1;
    EXPECT_EQ(SONY_CDR_DiscRead(&r, 0, 1, 0, 5000, buf, &one, 2048, nullptr), 4u);
    BYTE copy[512] = {};
    EXPECT_EQ(SONY_CDR_GetLastFailedSRB(copy, 200), std::min<WORD>(200, sizeof(SRB_ExecSCSICmd)));
    EXPECT_EQ(SONY_CDR_GetLastFailedSRB(copy, 10), 10);
    SRB_ExecSCSICmd last{};
    SONY_CDR_GetLastFailedSRB(&last, sizeof last);
    EXPECT_EQ(last.CDBByte[0], 0x28);
    EXPECT_EQ(last.SRB_Status, SS_ERR);
    EXPECT_EQ(last.CDBByte[4], 0x13);
    EXPECT_EQ(last.CDBByte[5], 0x88);
    // Every library keeps its own.
    EXPECT_EQ(YAMAHA_CDR_GetLastFailedSRB(&last, sizeof last), sizeof last);
    EXPECT_FALSE(last.CDBByte[0] == 0x28 && last.CDBByte[4] == 0x13 && last.CDBByte[5] == 0x88);
}

TEST_F(Faults, EachRecorderOfAFamilyKeepsItsOwnTrack)
{
    FreshBus("[target 0:6]\nkind = sony-cdu924s\ntray = blank\n");
    Settle(1);
    Settle(6);
    Srb a, b;
    ASSERT_EQ(SONY_CDR_TrackOpen(&a, 0, 1, 0, 0, 3, 1, 2, 1, 0), 1u);
    ASSERT_EQ(SONY_CDR_TrackOpen(&b, 0, 6, 0, 0, 3, 1, 2, 1, 1), 1u);  // packet writing on the second
    const Bytes one(20 * 2048, 0x11), two(20 * 2048, 0x22);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(SONY_CDR_TrackWrite(&a, 0, 1, 0, 0, const_cast<uint8_t*>(one.data()) + i * 10 * 2048, 10, 2048, nullptr), 1u);
        ASSERT_EQ(SONY_CDR_TrackWrite(&b, 0, 6, 0, 0, const_cast<uint8_t*>(two.data()) + i * 10 * 2048, 10, 2048, nullptr), 1u);
    }
    ASSERT_EQ(SONY_CDR_TrackClose(&a, 0, 1, 0, 0), 1u);
    ASSERT_EQ(SONY_CDR_TrackClose(&b, 0, 6, 0, 0), 1u);
    std::string err;
    auto d1 = vx::dev::LoadDisc(RecorderAt(1)->DiscInTray()->path, &err);
    auto d6 = vx::dev::LoadDisc(RecorderAt(6)->DiscInTray()->path, &err);
    ASSERT_TRUE(d1 && d6) << err;
    EXPECT_EQ(d1->sessions.at(0).tracks.at(0).length, 20u + 2);
    EXPECT_EQ(d6->sessions.at(0).tracks.at(0).length, 32u + 2);  // two packets of 16, and the run-out
    EXPECT_EQ(DiscBlocks(*d1, 0, 20, vx::dev::SectorFormat::User2048), one);
    EXPECT_EQ(DiscBlocks(*d6, 0, 20, vx::dev::SectorFormat::User2048), two);
}

TEST_F(Faults, EjectedDiscStaysInTheStoreAndABlankComesNext)
{
    FreshBus();
    Settle(4);
    const Family f = Named("IMS");
    Srb r;
    OpenAndWrite(f, r, 50);
    ASSERT_EQ(f.close(r, 0), 1u);
    ASSERT_EQ(f.fixate(r, true, 1), 1u);
    const std::string written = RecorderAt(4)->DiscInTray()->path;
    ASSERT_EQ(IMS_CDR_UnlockUnit(&r, 0, 4, 0, nullptr), 1u);
    ASSERT_EQ(IMS_CDR_OpenTray(&r, 0, 4, 0), 1u);
    DWORD ready = 1;
    EXPECT_EQ(IMS_CDR_TestUnitReady(&r, 0, 4, 0, &ready), 4u);
    EXPECT_EQ(r.Asc(), 0x3A);
    // The second load command meets the news of the disc the first one brought in.
    EXPECT_EQ(IMS_CDR_CloseTray(&r, 0, 4, 0), 4u);
    EXPECT_EQ(r.Asc(), 0x28);
    EXPECT_EQ(IMS_CDR_TestUnitReady(&r, 0, 4, 0, &ready), 1u);
    EXPECT_EQ(ready, 1u);
    EXPECT_NE(RecorderAt(4)->DiscInTray()->path, written);
    EXPECT_TRUE(f.info(r).tracks.empty());
    std::string err;
    auto old = vx::dev::LoadDisc(written, &err);
    ASSERT_TRUE(old) << err;
    EXPECT_EQ(old->sessions.at(0).tracks.at(0).length, 50u + 2);
}

}  // namespace
