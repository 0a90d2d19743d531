// The request layer on its own, with a manager of the test's making in place of Scavorn: request
// block set-up, command blocks, and the bounded waits.
#include "drives/scsi/request.h"
#include "platform/win32/wintime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the layer handed to the manager.
struct FakeManager {
    std::mutex lock;
    std::vector<BYTE> commands;               // SRB_Cmd of every request
    std::vector<void*> abortTargets;
    bool honourAbort = true;
    void Reset()
    {
        std::lock_guard<std::mutex> g(lock);
        commands.clear();
        abortTargets.clear();
        honourAbort = true;
    }
};

FakeManager g_manager;

} // namespace

extern "C" DWORD SCSIMgr_SendASPI32Command(void* srb)
{
    auto* header = static_cast<SRB_Header*>(srb);
    std::lock_guard<std::mutex> g(g_manager.lock);
    g_manager.commands.push_back(header->SRB_Cmd);
    if (header->SRB_Cmd == SC_ABORT_SRB) {
        auto* abort = static_cast<SRB_Abort*>(srb);
        g_manager.abortTargets.push_back(abort->SRB_ToAbort);
        if (g_manager.honourAbort)
            AspiSetStatus(abort->SRB_ToAbort, SS_ABORTED);
        AspiSetStatus(srb, SS_COMP);
        return SS_COMP;
    }
    return SS_PENDING;
}

namespace {

class RequestLayer : public ::testing::Test {
protected:
    void SetUp() override { g_manager.Reset(); }
    void TearDown() override { VxClearTestClock(); }

    static SRB_ExecSCSICmd Pending()
    {
        SRB_ExecSCSICmd srb;
        InitExecSrb10(&srb, 1, 2, 0, 0, nullptr, 0, nullptr);
        return srb;
    }
};

TEST_F(RequestLayer, InitClearsTheWholeBlockAndSetsTheFields)
{
    struct Case {
        void (*init)(SRB_ExecSCSICmd*, BYTE, BYTE, BYTE, BYTE, BYTE*, DWORD, void*);
        BYTE cdbLen;
    };
    const Case cases[] = {{InitExecSrb6, 6}, {InitExecSrb10, 10}, {InitExecSrb12, 12}};
    BYTE buffer[32];
    void* post = reinterpret_cast<void*>(&SCSIMgr_SendASPI32Command);
    for (const Case& c : cases) {
        SRB_ExecSCSICmd srb;
        std::memset(&srb, 0xA5, sizeof srb);
        c.init(&srb, 3, 5, 1, SendFlags(post, SRB_DIR_IN), buffer, 75264, post);
        EXPECT_EQ(srb.SRB_Cmd, SC_EXEC_SCSI_CMD);
        EXPECT_EQ(AspiGetStatus(&srb), 0);
        EXPECT_EQ(srb.SRB_HaId, 3);
        EXPECT_EQ(srb.SRB_Flags, SRB_POSTING | SRB_DIR_IN);
        EXPECT_EQ(+srb.SRB_Hdr_Rsvd, 0u);
        EXPECT_EQ(srb.SRB_Target, 5);
        EXPECT_EQ(srb.SRB_Lun, 1);
        EXPECT_EQ(+srb.SRB_Rsvd1, 0);
        EXPECT_EQ(+srb.SRB_BufLen, 75264u);
        EXPECT_EQ(static_cast<void*>(srb.SRB_BufPointer), buffer);
        EXPECT_EQ(srb.SRB_SenseLen, 14);
        EXPECT_EQ(srb.SRB_CDBLen, c.cdbLen);
        EXPECT_EQ(srb.SRB_HaStat, 0);
        EXPECT_EQ(srb.SRB_TargStat, 0);
        EXPECT_EQ(static_cast<void*>(srb.SRB_PostProc), post);
        for (BYTE b : srb.SRB_Rsvd2)
            EXPECT_EQ(b, 0);
        for (BYTE b : srb.CDBByte)
            EXPECT_EQ(b, 0);
        for (BYTE b : srb.SenseArea)
            EXPECT_EQ(b, 0);
    }
    EXPECT_EQ(SendFlags(nullptr, 0), 0);
    EXPECT_EQ(SendFlags(nullptr, SRB_DIR_OUT), SRB_DIR_OUT);
}

TEST_F(RequestLayer, BlockTransferLengthDoesNotWrapAt64K)
{
    EXPECT_EQ(BlockTransferLength(32, 2352), 75264u);
    EXPECT_EQ(BlockTransferLength(0xFFFF, 0xFFFF), 0xFFFE0001u);
    // Count and block size are each taken as 16-bit quantities first.
    EXPECT_EQ(BlockTransferLength(0x10001, 2048), 2048u);
    EXPECT_EQ(BlockTransferLength(2, 0x10930), 2u * 0x0930u);
}

TEST_F(RequestLayer, CommandBlocks)
{
    struct Case {
        const char* name;
        std::function<void(BYTE*)> build;
        std::vector<BYTE> bytes;
    };
    // Logical unit 5 everywhere: 0xA0 in byte 1.
    const Case cases[] = {
        {"TEST UNIT READY", [](BYTE* c) { BuildCdbTestUnitReady(c, 5); }, {0x00, 0xA0, 0, 0, 0, 0}},
        {"INQUIRY", [](BYTE* c) { BuildCdbInquiry(c, 5, 44, FALSE); }, {0x12, 0xA0, 0, 0, 44, 0}},
        {"INQUIRY flag", [](BYTE* c) { BuildCdbInquiry(c, 5, 36, TRUE); }, {0x12, 0xA0, 0, 0, 36, 0x80}},
        {"MODE SELECT PF", [](BYTE* c) { BuildCdbModeSelect6(c, 5, TRUE, 20); }, {0x15, 0xB0, 0, 0, 20, 0}},
        {"MODE SELECT", [](BYTE* c) { BuildCdbModeSelect6(c, 5, FALSE, 12); }, {0x15, 0xA0, 0, 0, 12, 0}},
        {"RESERVE 3rdPty", [](BYTE* c) { BuildCdbReserve6(c, 5, TRUE, 6); }, {0x16, 0xBC, 0, 0, 0, 0}},
        {"RESERVE", [](BYTE* c) { BuildCdbReserve6(c, 5, FALSE, 0); }, {0x16, 0xA0, 0, 0, 0, 0}},
        {"RELEASE 3rdPty", [](BYTE* c) { BuildCdbRelease6(c, 5, TRUE, 3); }, {0x17, 0xB6, 0, 0, 0, 0}},
        {"MODE SENSE", [](BYTE* c) { BuildCdbModeSense6(c, 5, 0, 0x01, 20); }, {0x1A, 0xA0, 0x01, 0, 20, 0}},
        {"MODE SENSE saved", [](BYTE* c) { BuildCdbModeSense6(c, 5, 3, 0x2A, 0xFC); }, {0x1A, 0xA0, 0xEA, 0, 0xFC, 0}},
        {"START STOP eject", [](BYTE* c) { BuildCdbStartStopUnit(c, 5, TRUE, FALSE, TRUE); }, {0x1B, 0xA1, 0, 0, 2, 0}},
        {"START STOP load", [](BYTE* c) { BuildCdbStartStopUnit(c, 5, TRUE, TRUE, FALSE); }, {0x1B, 0xA1, 0, 0, 1, 0}},
        {"START STOP stop", [](BYTE* c) { BuildCdbStartStopUnit(c, 5, FALSE, FALSE, FALSE); }, {0x1B, 0xA0, 0, 0, 0, 0}},
        {"SEND DIAGNOSTIC", [](BYTE* c) { BuildCdbSendDiagnostic(c, 5, TRUE, 0x0102); }, {0x1D, 0xA4, 0, 1, 2, 0}},
        {"PREVENT", [](BYTE* c) { BuildCdbPreventAllow(c, 5, TRUE); }, {0x1E, 0xA0, 0, 0, 1, 0}},
        {"ALLOW", [](BYTE* c) { BuildCdbPreventAllow(c, 5, FALSE); }, {0x1E, 0xA0, 0, 0, 0, 0}},
        {"READ CAPACITY", [](BYTE* c) { BuildCdbReadCapacity(c, 5); }, {0x25, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"READ CAPACITY byte 8", [](BYTE* c) { BuildCdbReadCapacity(c, 5, 0x02); },
         {0x25, 0xA0, 0, 0, 0, 0, 0, 0, 0x02, 0}},
        {"READ(10)", [](BYTE* c) { BuildCdbRead10(c, 5, 0x01020304, 0x0506); },
         {0x28, 0xA0, 1, 2, 3, 4, 0, 5, 6, 0}},
        {"READ(10) extra bits", [](BYTE* c) { BuildCdbRead10(c, 5, 16, 1, 0x08, 0x40); },
         {0x28, 0xA8, 0, 0, 0, 16, 0, 0, 1, 0x40}},
        {"WRITE(10)", [](BYTE* c) { BuildCdbWrite10(c, 5, 0x00ABCDEF, 27, 0x40); },
         {0x2A, 0xA0, 0, 0xAB, 0xCD, 0xEF, 0, 0, 27, 0x40}},
        {"SEEK(10)", [](BYTE* c) { BuildCdbSeek10(c, 5, 333000); }, {0x2B, 0xA0, 0, 0x05, 0x14, 0xC8, 0, 0, 0, 0}},
        {"VERIFY(10)", [](BYTE* c) { BuildCdbVerify10(c, 5, 0x10, 0xFFFF); },
         {0x2F, 0xA0, 0, 0, 0, 0x10, 0, 0xFF, 0xFF, 0}},
        {"SYNCHRONIZE CACHE", [](BYTE* c) { BuildCdbSynchronizeCache(c, 5); }, {0x35, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"READ SUB-CHANNEL ISRC", [](BYTE* c) { BuildCdbReadSubChannel(c, 5, FALSE, TRUE, 3, 7, 24); },
         {0x42, 0xA0, 0x40, 3, 0, 0, 7, 0, 24, 0}},
        {"READ SUB-CHANNEL MSF", [](BYTE* c) { BuildCdbReadSubChannel(c, 5, TRUE, FALSE, 1, 0, 0x0110); },
         {0x42, 0xA2, 0, 1, 0, 0, 0, 0x01, 0x10, 0}},
        {"READ TOC format 0", [](BYTE* c) { BuildCdbReadToc(c, 5, FALSE, 0, 804, 0); },
         {0x43, 0xA0, 0, 0, 0, 0, 0, 0x03, 0x24, 0x00}},
        {"READ TOC format 1", [](BYTE* c) { BuildCdbReadToc(c, 5, FALSE, 0, 804, 1); },
         {0x43, 0xA0, 0, 0, 0, 0, 0, 0x03, 0x24, 0x40}},
        {"READ TOC format 2 MSF", [](BYTE* c) { BuildCdbReadToc(c, 5, TRUE, 2, 1104, 2); },
         {0x43, 0xA2, 0, 0, 0, 0, 2, 0x04, 0x50, 0x80}},
        {"PLAY AUDIO(10)", [](BYTE* c) { BuildCdbPlayAudio10(c, 5, 0x1234, 0x4321); },
         {0x45, 0xA0, 0, 0, 0x12, 0x34, 0, 0x43, 0x21, 0}},
        {"PAUSE", [](BYTE* c) { BuildCdbPauseResume(c, FALSE); }, {0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"RESUME", [](BYTE* c) { BuildCdbPauseResume(c, TRUE); }, {0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        BYTE cdb[16];
        std::memset(cdb, 0xEE, sizeof cdb);
        c.build(cdb);
        std::vector<BYTE> got(cdb, cdb + c.bytes.size());
        EXPECT_EQ(got, c.bytes) << c.name;
        // Nothing past the command's own length is touched.
        EXPECT_EQ(cdb[c.bytes.size()], 0xEE) << c.name;
    }
}

TEST_F(RequestLayer, Bcd)
{
    EXPECT_EQ(BcdToBinary(0x00), 0);
    EXPECT_EQ(BcdToBinary(0x09), 9);
    EXPECT_EQ(BcdToBinary(0x10), 10);
    EXPECT_EQ(BcdToBinary(0x74), 74);
    EXPECT_EQ(BcdToBinary(0x99), 99);
}

TEST_F(RequestLayer, WaitReturnsAFinalStatusAtOnce)
{
    SRB_ExecSCSICmd srb = Pending();
    AspiSetStatus(&srb, SS_ERR);
    EXPECT_EQ(WaitSrbCompletion(&srb, 20000), DWORD(SS_ERR));
    EXPECT_TRUE(g_manager.commands.empty());
}

TEST_F(RequestLayer, WaitSeesACompletionFromAnotherThread)
{
    SRB_ExecSCSICmd srb = Pending();
    std::thread manager([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        AspiSetStatus(&srb, SS_COMP);
    });
    EXPECT_EQ(WaitSrbCompletion(&srb, 20000), DWORD(SS_COMP));
    manager.join();
    EXPECT_TRUE(g_manager.commands.empty());
}

TEST_F(RequestLayer, AdapterTimeOutEndsTheWaitBeforeItsLimit)
{
    for (BYTE hostStatus : {BYTE(HASTAT_TIMEOUT), BYTE(HASTAT_COMMAND_TIMEOUT)}) {
        g_manager.Reset();
        SRB_ExecSCSICmd srb = Pending();
        srb.SRB_HaStat = hostStatus;
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(WaitSrbCompletion(&srb, 20000), DWORD(SS_TIMEOUT));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
        // The request was taken back before the block is handed back.
        ASSERT_EQ(g_manager.abortTargets.size(), 1u);
        EXPECT_EQ(g_manager.abortTargets[0], &srb);
        EXPECT_EQ(AspiGetStatus(&srb), SS_ABORTED);
    }
    // Other host statuses do not end the wait.
    SRB_ExecSCSICmd srb = Pending();
    srb.SRB_HaStat = HASTAT_SEL_TO;
    std::thread manager([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        AspiSetStatus(&srb, SS_ERR);
    });
    EXPECT_EQ(WaitSrbCompletion(&srb, 20000), DWORD(SS_ERR));
    manager.join();
    EXPECT_EQ(WaitSrbCompletion(&srb, 20000, false), DWORD(SS_ERR));
}

TEST_F(RequestLayer, TimeOutAbortsAndWaitsForTheFinalStatus)
{
    VxSetTestClock(5000, 10);
    SRB_ExecSCSICmd srb = Pending();
    EXPECT_EQ(WaitSrbCompletion(&srb, 60000), DWORD(SS_TIMEOUT));
    EXPECT_GE(GetTickCount(), 5000u + 60000u);
    ASSERT_EQ(g_manager.commands.size(), 1u);
    EXPECT_EQ(g_manager.commands[0], SC_ABORT_SRB);
    EXPECT_EQ(AspiGetStatus(&srb), SS_ABORTED);
}

TEST_F(RequestLayer, AbortThatNeverLandsIsStillBounded)
{
    VxSetTestClock(0, 50);
    g_manager.honourAbort = false;
    SRB_ExecSCSICmd srb = Pending();
    EXPECT_EQ(WaitSrbCompletion(&srb, 20000), DWORD(SS_TIMEOUT));
    EXPECT_EQ(g_manager.abortTargets.size(), 1u);
    EXPECT_EQ(AspiGetStatus(&srb), SS_PENDING);
    EXPECT_GE(GetTickCount(), 20000u + ABORT_WAIT_MS);
}

TEST_F(RequestLayer, WrappingTickCounterRestartsTheMeasurement)
{
    // 256 readings before the counter wraps: a wait of 1000 ms must then still run its full
    // length after the wrap instead of ending early.
    VxSetTestClock(0xFFFFFF00u, 1);
    SRB_ExecSCSICmd srb = Pending();
    EXPECT_EQ(WaitSrbCompletion(&srb, 1000), DWORD(SS_TIMEOUT));
    DWORD after = GetTickCount();
    EXPECT_GT(after, 1000u);
    EXPECT_LT(after, 0x80000000u);

    VxSetTestClock(0xFFFFFF00u, 1);
    DelayMilliseconds(1000);
    after = GetTickCount();
    EXPECT_GT(after, 1000u);
    EXPECT_LT(after, 0x80000000u);
}

TEST_F(RequestLayer, DelayRunsOnTheTickCounter)
{
    VxSetTestClock(100, 1);
    DelayMilliseconds(500);
    EXPECT_GT(GetTickCount(), 600u);
    VxClearTestClock();
    auto t0 = std::chrono::steady_clock::now();
    DelayMilliseconds(30);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(29));
}

} // namespace
