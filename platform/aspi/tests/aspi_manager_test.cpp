// The manager's answers as a caller of its two calls sees them.
#include "platform/aspi/aspiemu.h"
#include "platform/aspi/wnaspi32.h"
#include "platform/devices/bus.h"
#include "platform/devices/tests/testtools.h"
#include "platform/win32/wintime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// Sends requests through the two ASPI calls to an emulated SCSI bus and checks the returned
// status, the fields written back into the request block, and the device's log. The fixture writes
// a bus description, and the support call makes the manager take it in before requests are sent.
// Faults added to a device make a command hang, wait or fail, and a gate device holds one inside
// until the test lets go, which fixes the order between threads. Posted requests finish on a
// thread of the manager and write into the caller's block, so a test waits for completions before
// that block goes out of scope.
void WriteBus(const std::string& text)
{
    std::string path = vx::dev::BusConfigPath();
    // The text is written beside the real file and renamed over it, so a reader finds the old
    // description or the whole new one, never half of it.
    vxtest::WriteFile(path + ".new", text);
    std::filesystem::rename(path + ".new", path);
}

class AspiManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure mode left in the environment would make the support call below report an
        // error.
        unsetenv("VEXMARA_ASPI");
        std::string dir = vxtest::Folder("aspi");
        iso_ = vxtest::MakeIso(dir, "disc");
        // Adapter 0 has a reader with a disc at 0:2 and a device of type 4 at 0:4; adapter 1 has
        // id 6 and a reader with an empty tray at 1:0. The tests below rely on these addresses and
        // on 0:3 and 0:6 being vacant.
        WriteBus("[adapter 0]\nidentifier = TEST BUS A\n"
                 "[target 0:2]\nkind = cdrom\ntray = " + iso_ + "\n"
                 "[target 0:4]\nkind = generic\ntype = 4\n"
                 "[adapter 1]\nidentifier = TEST BUS B\nscsi-id = 6\n"
                 "[target 1:0]\nkind = cdrom\n");
        // The low byte is the number of adapters and the next byte the status: SS_COMP is 1, so
        // two adapters give 0x0102. The call also brings in the description just written.
        ASSERT_EQ(GetASPI32SupportInfo(), (DWORD(SS_COMP) << 8) | 2);
        Reader()->Log().Clear();
        // A fresh bus reports the disc it was given as a change; take that in here.
        SRB_ExecSCSICmd s = Exec(0, 2, {0x00}, nullptr, 0);
        // The answer is not checked; the aim is that the first command of a test no longer meets
        // the report of a change.
        SendASPI32Command(&s);
    }
    std::shared_ptr<vx::dev::ScsiDevice> Reader() { return vx::dev::ProcessBus().Device(0, 2); }

    static SRB_ExecSCSICmd Exec(BYTE ha, BYTE target, std::initializer_list<BYTE> cdb, BYTE* buf, DWORD len,
                                BYTE flags = 0)
    {
        SRB_ExecSCSICmd s;
        // A zeroed block means logical unit 0, no completion routine, and no status or sense bytes
        // that could pass for an answer.
        std::memset(&s, 0, sizeof s);
        s.SRB_Cmd = SC_EXEC_SCSI_CMD;
        s.SRB_HaId = ha;
        s.SRB_Target = target;
        s.SRB_Flags = flags;
        // Just the pointer is stored, so the buffer must live until the request has completed.
        s.SRB_BufPointer = buf;
        s.SRB_BufLen = len;
        s.SRB_SenseLen = SENSE_LEN;
        // Rounds up to a command length of 6, 10 or 12: five bytes given for an INQUIRY go out as
        // 6, with the last one zero from the clearing above.
        s.SRB_CDBLen = static_cast<BYTE>(cdb.size() <= 6 ? 6 : cdb.size() <= 10 ? 10 : 12);
        std::copy(cdb.begin(), cdb.end(), s.CDBByte);
        // The block is returned by value. Its address, which abort and the completion routine use,
        // is that of the caller's variable.
        return s;
    }

    static bool WaitStatus(void* srb, unsigned ms = 5000)
    {
        // Measured in real time, so the limit still works in the test that puts the program on a
        // test clock.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (AspiGetStatus(srb) == SS_PENDING) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // True says that the status is final, not that the completion routine has returned; for
        // that a test calls WaitCompletions as well.
        return true;
    }

    std::string iso_;
};

TEST_F(AspiManager, SupportInfoReportsStatusAndAdapterCount)
{
    WriteBus("[adapter 0]\n");
    EXPECT_EQ(GetASPI32SupportInfo(), DWORD(SS_COMP) << 8 | 1);
    WriteBus("# no adapters\n");
    // A bus without adapters is still a working manager: status SS_COMP with a count of 0, unlike
    // the SS_NO_ADAPTERS forced through the environment below.
    EXPECT_EQ(GetASPI32SupportInfo(), DWORD(SS_COMP) << 8);
}

TEST_F(AspiManager, EmbeddedDefaultBusHasAReaderAndARecorderOfEachFamily)
{
    std::filesystem::remove(vx::dev::BusConfigPath());
    // Removing the file is not enough, because a process keeps the bus it has started on.
    // Unpinning makes the next call start anew and fall back on the built-in description.
    vx::dev::UnpinProcessBus();
    ASSERT_EQ(GetASPI32SupportInfo(), (DWORD(SS_COMP) << 8) | 1);
    struct Case {
        BYTE target;
        const char* vendor;
    } cases[] = {{1, "SONY    "}, {2, "VXEMU   "}, {3, "YAMAHA  "}, {4, "IMS     "}, {5, "RICOH   "}};
    for (const auto& c : cases) {
        BYTE buf[36] = {};
        SRB_ExecSCSICmd s = Exec(0, c.target, {0x12, 0, 0, 0, 36, 0}, buf, sizeof buf);
        ASSERT_EQ(SendASPI32Command(&s), DWORD(SS_COMP)) << int(c.target);
        // INQUIRY data holds the vendor in bytes 8 to 15, padded with blanks, so the expected
        // names are eight characters long.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 8), 8), c.vendor);
    }
    SRB_ExecSCSICmd none = Exec(0, 6, {0x00}, nullptr, 0);
    EXPECT_EQ(SendASPI32Command(&none), DWORD(SS_NO_DEVICE));
    // The recorders got blank discs of the store, and the description now names them.
    std::vector<uint8_t> text = vxtest::ReadFile(vx::dev::BusConfigPath());
    EXPECT_NE(std::string(text.begin(), text.end()).find("discs/disc-0001.vxd"), std::string::npos);
}

TEST_F(AspiManager, FailedManagerAnswersWithItsInitialisationStatus)
{
    setenv("VEXMARA_ASPI", "fail", 1);
    // The variable acts on the next call, with no restart of the manager needed.
    EXPECT_EQ(GetASPI32SupportInfo() >> 8, DWORD(SS_FAILED_INIT));
    SRB_HAInquiry q{};
    q.SRB_Cmd = SC_HA_INQUIRY;
    EXPECT_EQ(SendASPI32Command(&q), DWORD(SS_FAILED_INIT));
    // The failure is both returned and written into the block, because callers may look at either.
    EXPECT_EQ(AspiGetStatus(&q), SS_FAILED_INIT);
    setenv("VEXMARA_ASPI", "noadapters", 1);
    EXPECT_EQ(GetASPI32SupportInfo(), DWORD(SS_NO_ADAPTERS) << 8);
    unsetenv("VEXMARA_ASPI");
    // The forced failure does not stick: once the variable is gone the manager answers normally
    // again.
    EXPECT_EQ(GetASPI32SupportInfo() >> 8, DWORD(SS_COMP));
}

TEST_F(AspiManager, CorruptBusDescriptionFailsOnlyAtStart)
{
    // The process already runs on a good bus: a broken edit leaves it as it was.
    WriteBus("[adapter 0]\n[target 0:9]\nkind = cdrom\n");
    // Two adapters are those of the fixture's bus; the broken description names one, so it was not
    // taken even in part.
    EXPECT_EQ(GetASPI32SupportInfo(), (DWORD(SS_COMP) << 8) | 2);
    // A process that starts on it fails to initialise, until the file is mended.
    vx::dev::UnpinProcessBus();
    EXPECT_EQ(GetASPI32SupportInfo(), DWORD(SS_FAILED_INIT) << 8);
    WriteBus("[adapter 0]\n");
    // No second unpinning is needed: a failed start holds on to nothing, so the next call reads
    // the mended file.
    EXPECT_EQ(GetASPI32SupportInfo(), (DWORD(SS_COMP) << 8) | 1);
}

TEST_F(AspiManager, HostAdapterInquiry)
{
    SRB_HAInquiry q;
    // Filled with a value other than zero, so a field the manager failed to set would show.
    std::memset(&q, 0xCC, sizeof q);
    q.SRB_Cmd = SC_HA_INQUIRY;
    q.SRB_HaId = 1;
    q.SRB_Flags = 0;
    // Callers pass the block by address, so its layout has to keep this exact size.
    ASSERT_EQ(sizeof q, 60u);
    EXPECT_EQ(SendASPI32Command(&q), DWORD(SS_COMP));
    EXPECT_EQ(AspiGetStatus(&q), SS_COMP);
    EXPECT_EQ(q.HA_Count, 2);
    EXPECT_EQ(q.HA_SCSI_ID, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(q.HA_ManagerId), 16), "ASPI for WIN32  ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(q.HA_Identifier), 16), "TEST BUS B      ");
    // Bytes 4 to 7 hold the largest transfer, lowest byte first. The top byte is widened to
    // unsigned before the shift, as 24 places could overflow a signed int.
    uint32_t maxTransfer = q.HA_Unique[4] | (q.HA_Unique[5] << 8) | (q.HA_Unique[6] << 16) |
                           (uint32_t(q.HA_Unique[7]) << 24);
    EXPECT_GE(maxTransfer, 75264u);
    EXPECT_EQ(q.HA_Unique[3], 8);

    // Adapters count from 0, so with two of them number 2 is the first that does not exist.
    q.SRB_HaId = 2;
    EXPECT_EQ(SendASPI32Command(&q), DWORD(SS_INVALID_HA));
    EXPECT_EQ(AspiGetStatus(&q), SS_INVALID_HA);
}

TEST_F(AspiManager, DeviceTypes)
{
    struct Case {
        // The type counts in rows with SS_COMP alone; in the others the 0 fills the place and is
        // not compared.
        BYTE ha, target, lun, status, type;
    } cases[] = {
        {0, 2, 0, SS_COMP, DTYPE_CDROM}, {0, 4, 0, SS_COMP, DTYPE_WORM}, {0, 3, 0, SS_NO_DEVICE, 0},
        {0, 2, 1, SS_NO_DEVICE, 0},      {1, 0, 0, SS_COMP, DTYPE_CDROM}, {2, 0, 0, SS_INVALID_HA, 0},
    };
    for (const auto& c : cases) {
        SRB_GDEVBlock g{};
        g.SRB_Cmd = SC_GET_DEV_TYPE;
        g.SRB_HaId = c.ha;
        g.SRB_Target = c.target;
        g.SRB_Lun = c.lun;
        EXPECT_EQ(SendASPI32Command(&g), DWORD(c.status)) << int(c.ha) << ":" << int(c.target);
        EXPECT_EQ(AspiGetStatus(&g), c.status);
        if (c.status == SS_COMP) {
            EXPECT_EQ(g.SRB_DeviceType, c.type);
        }
    }
}

TEST_F(AspiManager, SynchronousInquiryIsCompleteOnReturn)
{
    BYTE buf[44] = {};
    SRB_ExecSCSICmd s = Exec(0, 2, {0x12, 0, 0, 0, 44, 0}, buf, sizeof buf);
    // Without the posting flag, and with no fault to delay it, the command runs inside the call,
    // so the buffer and status can be read at once.
    EXPECT_EQ(SendASPI32Command(&s), DWORD(SS_COMP));
    EXPECT_EQ(AspiGetStatus(&s), SS_COMP);
    EXPECT_EQ(buf[0], DTYPE_CDROM);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 8), 8), "VXEMU   ");
    auto log = Reader()->Log().Entries();
    // An ASSERT, as back() on an empty log would be undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().Opcode(), 0x12);
    EXPECT_EQ(log.back().dir, vx::dev::DataDir::In); // from the opcode: the request set no direction
    EXPECT_EQ(log.back().aspiStatus, SS_COMP);
}

TEST_F(AspiManager, RejectedRequests)
{
    BYTE buf[64];
    struct Case {
        const char* what;
        SRB_ExecSCSICmd srb;
        BYTE status;
    };
    std::vector<Case> cases;
    cases.push_back({"bad adapter", Exec(5, 2, {0x00}, nullptr, 0), SS_INVALID_HA});
    cases.push_back({"absent target", Exec(0, 3, {0x00}, nullptr, 0), SS_NO_DEVICE});
    // The description gives adapter 0 no id, so it sits at 7, and a request to that id finds no
    // device.
    cases.push_back({"adapter's own id", Exec(0, 7, {0x00}, nullptr, 0), SS_NO_DEVICE});
    cases.push_back({"other logical unit", Exec(0, 2, {0x00}, nullptr, 0), SS_NO_DEVICE});
    // Exec sets logical unit 0, so the stored copy is changed after it is added. The wrong command
    // length below is set the same way.
    cases.back().srb.SRB_Lun = 1;
    cases.push_back({"command length", Exec(0, 2, {0x00}, nullptr, 0), SS_INVALID_SRB});
    // 7 is none of the lengths 6, 10 and 12 that Exec produces.
    cases.back().srb.SRB_CDBLen = 7;
    cases.push_back({"buffer missing", Exec(0, 2, {0x12, 0, 0, 0, 36}, nullptr, 36), SS_INVALID_SRB});
    cases.push_back({"both directions", Exec(0, 2, {0x12, 0, 0, 0, 36}, buf, 36, SRB_DIR_IN | SRB_DIR_OUT),
                     SS_INVALID_SRB});
    cases.push_back({"posting without routine", Exec(0, 2, {0x00}, nullptr, 0, SRB_POSTING), SS_INVALID_SRB});
    // The length claims 16 MB while the buffer has 64 bytes, so the request has to be refused on
    // its length before data moves.
    cases.push_back({"too big", Exec(0, 2, {0x28}, buf, 0x01000000), SS_BUFFER_TO_BIG});
    for (auto& c : cases) {
        EXPECT_EQ(SendASPI32Command(&c.srb), DWORD(c.status)) << c.what;
        EXPECT_EQ(AspiGetStatus(&c.srb), c.status) << c.what;
    }
    SRB_Header h{};
    // A bare header is sent, so an unknown command code must be refused without reading or writing
    // past the header.
    h.SRB_Cmd = 0x55;
    EXPECT_EQ(SendASPI32Command(&h), DWORD(SS_INVALID_CMD));
    EXPECT_EQ(SendASPI32Command(nullptr), DWORD(SS_INVALID_SRB));
}

TEST_F(AspiManager, CheckConditionCarriesSense)
{
    // Target 1:0 has an empty tray.
    SRB_ExecSCSICmd s = Exec(1, 0, {0x00}, nullptr, 0);
    // SS_ERR says no more than that something failed. The host status stays OK and the target
    // status holds the check condition, which puts the failure at the device.
    EXPECT_EQ(SendASPI32Command(&s), DWORD(SS_ERR));
    EXPECT_EQ(s.SRB_TargStat, STATUS_CHKCOND);
    EXPECT_EQ(s.SRB_HaStat, HASTAT_OK);
    EXPECT_EQ(s.SenseArea[0], 0x70);
    // The low four bits of byte 2 are the sense key, 2 for not ready; byte 12 gives the reason,
    // 0x3A for no medium.
    EXPECT_EQ(s.SenseArea[2] & 0x0F, 0x02);
    EXPECT_EQ(s.SenseArea[12], 0x3A);
    // The next REQUEST SENSE still has it.
    BYTE sense[18] = {};
    SRB_ExecSCSICmd r = Exec(1, 0, {0x03, 0, 0, 0, 18}, sense, sizeof sense);
    EXPECT_EQ(SendASPI32Command(&r), DWORD(SS_COMP));
    EXPECT_EQ(sense[12], 0x3A);
}

TEST_F(AspiManager, DirectionAndLengthErrorsAreHostStatuses)
{
    BYTE buf[44];
    // INQUIRY sends data to the host, so a request marked as output contradicts the device and
    // ends in a phase error.
    SRB_ExecSCSICmd wrongDir = Exec(0, 2, {0x12, 0, 0, 0, 44}, buf, sizeof buf, SRB_DIR_OUT);
    EXPECT_EQ(SendASPI32Command(&wrongDir), DWORD(SS_ERR));
    EXPECT_EQ(wrongDir.SRB_HaStat, HASTAT_PHASE_ERR);
    // The command allows 44 bytes and the buffer takes 20, which ends in an overrun and not in a
    // silently shortened answer.
    SRB_ExecSCSICmd shortBuf = Exec(0, 2, {0x12, 0, 0, 0, 44}, buf, 20);
    EXPECT_EQ(SendASPI32Command(&shortBuf), DWORD(SS_ERR));
    EXPECT_EQ(shortBuf.SRB_HaStat, HASTAT_DO_DU);
    SRB_ExecSCSICmd residual = Exec(0, 2, {0x12, 0, 0, 0, 20}, buf, sizeof buf, SRB_ENABLE_RESIDUAL_COUNT);
    EXPECT_EQ(SendASPI32Command(&residual), DWORD(SS_COMP));
    // The unused part of the buffer is written back: 44 - 20 = 24. The field no longer holds the
    // buffer's size, so it must be set again before the block is reused.
    EXPECT_EQ(residual.SRB_BufLen, 24u);
}

// Written on the manager's thread and read by the test, hence atomic. Tests that count calls set
// this to 0 first.
std::atomic<int> g_calls{0};
std::atomic<void*> g_block{nullptr};
std::atomic<BYTE> g_statusSeen{0};
std::atomic<std::thread::id> g_thread;

void PostRoutine(void* srb)
{
    g_block = srb;
    // The status is read inside the routine to show that it was already final when the routine was
    // called.
    g_statusSeen = AspiGetStatus(srb);
    g_thread = std::this_thread::get_id();
    // Counted last, so a thread that sees the new count also sees the block, status and thread
    // stored before it.
    ++g_calls;
}

TEST_F(AspiManager, PostedRequestCompletesFromTheManagersThreadOnce)
{
    g_calls = 0;
    BYTE buf[44] = {};
    SRB_ExecSCSICmd s = Exec(0, 2, {0x12, 0, 0, 0, 44}, buf, sizeof buf, SRB_POSTING);
    s.SRB_PostProc = reinterpret_cast<void*>(&PostRoutine);
    EXPECT_EQ(SendASPI32Command(&s), DWORD(SS_PENDING));
    ASSERT_TRUE(WaitStatus(&s));
    // The status is written before the routine is called, so waiting for the status alone could
    // read the call count too early.
    ASSERT_TRUE(vx::aspi::WaitCompletions(5000));
    EXPECT_EQ(AspiGetStatus(&s), SS_COMP);
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_EQ(g_block.load(), &s);
    EXPECT_EQ(g_statusSeen.load(), SS_COMP);
    EXPECT_NE(g_thread.load(), std::this_thread::get_id());
    EXPECT_EQ(buf[0], DTYPE_CDROM);
}

TEST_F(AspiManager, HungRequestEndsOnlyByAbort)
{
    for (bool posted : {false, true}) {
        g_calls = 0;
        vx::dev::Fault f;
        std::string why;
        ASSERT_TRUE(vx::dev::Fault::Parse("op=0x00 hang", &f, &why));
        // Added anew in each round, because the faults are cleared at the end of the round.
        Reader()->Faults().Add(f);
        SRB_ExecSCSICmd s = Exec(0, 2, {0x00}, nullptr, 0, posted ? SRB_POSTING : 0);
        s.SRB_PostProc = reinterpret_cast<void*>(&PostRoutine);
        EXPECT_EQ(SendASPI32Command(&s), DWORD(SS_PENDING));
        // Gives a request that wrongly completes time to do so before its status is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(AspiGetStatus(&s), SS_PENDING);
        EXPECT_EQ(vx::aspi::PendingRequests(), 1u);

        SRB_Abort a{};
        a.SRB_Cmd = SC_ABORT_SRB;
        a.SRB_ToAbort = &s;
        // Two statuses are in play: the abort request itself succeeds, and the request it names
        // ends as SS_ABORTED.
        EXPECT_EQ(SendASPI32Command(&a), DWORD(SS_COMP));
        EXPECT_EQ(AspiGetStatus(&s), SS_ABORTED);
        ASSERT_TRUE(vx::aspi::WaitCompletions(5000));
        // The routine is set in both rounds but called only for the one with the posting flag, and
        // an abort counts as a completion there.
        EXPECT_EQ(g_calls.load(), posted ? 1 : 0);
        // Nothing is left to complete into the block later.
        EXPECT_EQ(vx::aspi::PendingRequests(), 0u);
        // The same abort sent again finds nothing pending under that block, so it fails.
        EXPECT_EQ(SendASPI32Command(&a), DWORD(SS_ABORT_FAIL));
        Reader()->Faults().Clear();
        EXPECT_EQ(Reader()->Log().Entries().back().aspiStatus, SS_ABORTED);
    }
}

TEST_F(AspiManager, DelayedRequestCompletesLater)
{
    vx::dev::Fault f;
    std::string why;
    ASSERT_TRUE(vx::dev::Fault::Parse("op=0x12 delay=30", &f, &why));
    Reader()->Faults().Add(f);
    BYTE buf[36] = {};
    SRB_ExecSCSICmd s = Exec(0, 2, {0x12, 0, 0, 0, 36}, buf, sizeof buf);
    // Pending comes back although posting was not asked for, so a caller must be ready to wait
    // after a plain request too.
    EXPECT_EQ(SendASPI32Command(&s), DWORD(SS_PENDING));
    ASSERT_TRUE(WaitStatus(&s));
    EXPECT_EQ(AspiGetStatus(&s), SS_COMP);
    EXPECT_EQ(buf[0], DTYPE_CDROM);
}

TEST_F(AspiManager, LongDelayFallsDueOnTheTestClock)
{
    // The delay of 60000 is measured on this clock, so the test need not wait a real minute.
    VxSetTestClock(1000, 1);
    vx::dev::Fault f;
    std::string why;
    ASSERT_TRUE(vx::dev::Fault::Parse("op=0x00 delay=60000", &f, &why));
    Reader()->Faults().Add(f);
    g_calls = 0;
    SRB_ExecSCSICmd s = Exec(0, 2, {0x00}, nullptr, 0, SRB_POSTING);
    s.SRB_PostProc = reinterpret_cast<void*>(&PostRoutine);
    EXPECT_EQ(SendASPI32Command(&s), DWORD(SS_PENDING));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Ten real milliseconds have gone by and the request still waits, as the test clock has not
    // been moved.
    EXPECT_EQ(AspiGetStatus(&s), SS_PENDING);
    VxAdvanceTestClock(60000);
    // Moving the clock only makes the request due. It is completed on another thread, which takes
    // a moment of real time.
    EXPECT_TRUE(WaitStatus(&s));
    EXPECT_TRUE(vx::aspi::WaitCompletions(5000));
    EXPECT_EQ(AspiGetStatus(&s), SS_COMP);
    EXPECT_EQ(g_calls.load(), 1);
    // The clock is shared by the process and would hold up delayed requests of later tests.
    VxClearTestClock();
    Reader()->Faults().Clear();
}

TEST_F(AspiManager, ScriptedStatuses)
{
    // Host and target faults both return SS_ERR and leave the detail in their own field. A
    // scripted ASPI status is returned as it is, with the other two fields 0.
    struct Case {
        const char* fault;
        BYTE aspi, ha, targ;
    } cases[] = {
        {"host=0x11", SS_ERR, HASTAT_SEL_TO, 0},
        {"host=0x09", SS_ERR, HASTAT_TIMEOUT, 0},
        {"status=0x08", SS_ERR, 0, STATUS_BUSY},
        {"aspi=0xE5", SS_ASPI_IS_BUSY, 0, 0},
        {"check=3/11/00", SS_ERR, 0, STATUS_CHKCOND},
    };
    for (const auto& c : cases) {
        vx::dev::Fault f;
        std::string why;
        ASSERT_TRUE(vx::dev::Fault::Parse(std::string("op=0x00 ") + c.fault, &f, &why)) << why;
        // Removes the previous case's fault, so that one alone is on the device.
        Reader()->Faults().Clear();
        Reader()->Faults().Add(f);
        SRB_ExecSCSICmd s = Exec(0, 2, {0x00}, nullptr, 0);
        EXPECT_EQ(SendASPI32Command(&s), DWORD(c.aspi)) << c.fault;
        EXPECT_EQ(s.SRB_HaStat, c.ha) << c.fault;
        EXPECT_EQ(s.SRB_TargStat, c.targ) << c.fault;
        // Only the first TEST UNIT READY is hit.
        SRB_ExecSCSICmd again = Exec(0, 2, {0x00}, nullptr, 0);
        EXPECT_EQ(SendASPI32Command(&again), DWORD(SS_COMP)) << c.fault;
    }
    Reader()->Faults().Clear();
}

TEST_F(AspiManager, ResetAbortsWhatIsUnderWayAndReportsReset)
{
    vx::dev::Fault f;
    std::string why;
    ASSERT_TRUE(vx::dev::Fault::Parse("op=0x00 hang", &f, &why));
    Reader()->Faults().Add(f);
    SRB_ExecSCSICmd s = Exec(0, 2, {0x00}, nullptr, 0);
    EXPECT_EQ(SendASPI32Command(&s), DWORD(SS_PENDING));
    SRB_BusDeviceReset r{};
    r.SRB_Cmd = SC_RESET_DEV;
    r.SRB_HaId = 0;
    r.SRB_Target = 2;
    EXPECT_EQ(SendASPI32Command(&r), DWORD(SS_COMP));
    // The hung request has ended by the time the reset returns, so its block is free again.
    EXPECT_EQ(AspiGetStatus(&s), SS_ABORTED);
    Reader()->Faults().Clear();
    SRB_ExecSCSICmd t = Exec(0, 2, {0x00}, nullptr, 0);
    EXPECT_EQ(SendASPI32Command(&t), DWORD(SS_ERR));
    // The first command after a reset is not carried out but reports it: sense key 6, unit
    // attention, with 0x29 in byte 12.
    EXPECT_EQ(t.SenseArea[2] & 0x0F, 0x06);
    EXPECT_EQ(t.SenseArea[12], 0x29);
    r.SRB_Target = 3;
    EXPECT_EQ(SendASPI32Command(&r), DWORD(SS_NO_DEVICE));
}

// A device whose TEST UNIT READY holds it until the test lets it go (or five real seconds have
// passed, so that a manager that runs the command inside the send still returns).
class GateDevice : public vx::dev::ScsiDevice {
public:
    GateDevice() : ScsiDevice(Config(), vx::dev::DeviceIdentity{}) {}
    void Execute(const vx::dev::ScsiRequest& rq, vx::dev::ScsiReply&) override
    {
        // Other commands pass at once with the reply left as it came, so an INQUIRY that waits
        // does so for the device and not for the gate.
        if (rq.cdb[0] != 0x00)
            return;
        std::unique_lock<std::mutex> l(lock_);
        // Counted before the wait, so WaitEntered returns while the command is still inside.
        ++entered_;
        moved_.notify_all();
        // Waiting gives up the lock, which lets Open and Left take it. The gate is not shut again,
        // so after Open later commands go straight through.
        moved_.wait_for(l, std::chrono::seconds(5), [&] { return open_; });
        ++left_;
    }
    void Open()
    {
        std::lock_guard<std::mutex> l(lock_);
        open_ = true;
        moved_.notify_all();
    }
    bool WaitEntered(int n)
    {
        std::unique_lock<std::mutex> l(lock_);
        // Counts commands since the device was made, not those inside now. False means that five
        // seconds went by.
        return moved_.wait_for(l, std::chrono::seconds(5), [&] { return entered_ >= n; });
    }
    int Left()
    {
        std::lock_guard<std::mutex> l(lock_);
        return left_;
    }

private:
    // Static because the constructor calls it for the base class, before the members of this class
    // exist.
    static vx::dev::DeviceConfig Config()
    {
        vx::dev::DeviceConfig c;
        c.kind = "gate";
        return c;
    }
    std::mutex lock_;
    // Signals both an arrival and the opening, so notify_all is used: waking a single waiter could
    // pick one that waits for the other event.
    std::condition_variable moved_;
    bool open_ = false;
    int entered_ = 0, left_ = 0;
};

class GatedBus : public AspiManager {
protected:
    void SetUp() override
    {
        // The base comes first, since it loads the bus to which the gate is then attached at 0:5.
        AspiManager::SetUp();
        gate_ = std::make_shared<GateDevice>();
        vx::dev::ProcessBus().Attach(0, 5, gate_);
        g_calls = 0;
    }
    void TearDown() override
    {
        // A test that stopped at a failed ASSERT may have left a command at the gate. It is let
        // through and finished before the device is detached.
        gate_->Open();
        vx::aspi::WaitCompletions(5000);
        vx::dev::ProcessBus().Detach(0, 5);
    }
    SRB_ExecSCSICmd PostedTestUnitReady()
    {
        SRB_ExecSCSICmd s = Exec(0, 5, {0x00}, nullptr, 0, SRB_POSTING);
        s.SRB_PostProc = reinterpret_cast<void*>(&PostRoutine);
        return s;
    }
    // `running` holds the device; `waiting` is posted behind it.
    void PostBehind(SRB_ExecSCSICmd& running, SRB_ExecSCSICmd& waiting)
    {
        EXPECT_EQ(SendASPI32Command(&running), DWORD(SS_PENDING));
        // Makes sure the first command is inside the device before the second is posted. Otherwise
        // an abort might find the first one not started and take it back.
        ASSERT_TRUE(gate_->WaitEntered(1));
        EXPECT_EQ(SendASPI32Command(&waiting), DWORD(SS_PENDING));
    }
    std::shared_ptr<GateDevice> gate_;
};

TEST_F(GatedBus, APostedCommandRunsOnItsDeviceWhileOtherDevicesAndTheHostGoOn)
{
    SRB_ExecSCSICmd held = PostedTestUnitReady();
    EXPECT_EQ(SendASPI32Command(&held), DWORD(SS_PENDING));
    ASSERT_TRUE(gate_->WaitEntered(1));
    // Nothing has left the gate, so the posted send returned while its command was still running.
    EXPECT_EQ(gate_->Left(), 0) << "the send waited for the command";

    // Another device answers at once while the first is busy.
    BYTE buf[36] = {};
    SRB_ExecSCSICmd inquiry = Exec(0, 2, {0x12, 0, 0, 0, 36}, buf, sizeof buf);
    EXPECT_EQ(SendASPI32Command(&inquiry), DWORD(SS_COMP));
    EXPECT_EQ(gate_->Left(), 0);

    // A command for the busy device itself waits for it, and runs after it.
    SRB_ExecSCSICmd after = Exec(0, 5, {0x12, 0, 0, 0, 36}, buf, sizeof buf);
    // 0xFFFF marks a send that has not returned yet.
    std::atomic<DWORD> afterStatus{0xFFFF};
    // Sent from a second thread, because this call blocks until the gate opens and the test itself
    // has to open it.
    std::thread host([&] { afterStatus = SendASPI32Command(&after); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(afterStatus.load(), 0xFFFFu);
    EXPECT_EQ(AspiGetStatus(&held), SS_PENDING);
    gate_->Open();
    host.join();
    EXPECT_EQ(afterStatus.load(), DWORD(SS_COMP));
    ASSERT_TRUE(vx::aspi::WaitCompletions(5000));
    EXPECT_EQ(AspiGetStatus(&held), SS_COMP);
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_EQ(g_statusSeen.load(), SS_COMP);
    EXPECT_NE(g_thread.load(), std::this_thread::get_id());
    auto log = gate_->Log().Entries();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Opcode(), 0x00);
    EXPECT_EQ(log[0].aspiStatus, SS_COMP);
    // The order in the log shows that the INQUIRY ran after the command that held the device, not
    // beside it.
    EXPECT_EQ(log[1].Opcode(), 0x12);
}

TEST_F(GatedBus, AbortTakesBackAPostedRequestThatHasNotStartedButNotTheRunningOne)
{
    SRB_ExecSCSICmd running = PostedTestUnitReady();
    SRB_ExecSCSICmd waiting = PostedTestUnitReady();
    PostBehind(running, waiting);
    // The count takes in the running request as well as the one behind it.
    EXPECT_EQ(vx::aspi::PendingRequests(), 2u);

    SRB_Abort a{};
    a.SRB_Cmd = SC_ABORT_SRB;
    a.SRB_ToAbort = &waiting;
    EXPECT_EQ(SendASPI32Command(&a), DWORD(SS_COMP));
    EXPECT_EQ(AspiGetStatus(&waiting), SS_ABORTED);
    a.SRB_ToAbort = &running;
    // A command the device has begun cannot be taken back; the refused abort leaves it pending,
    // and it completes normally once the gate opens.
    EXPECT_EQ(SendASPI32Command(&a), DWORD(SS_ABORT_FAIL));
    EXPECT_EQ(AspiGetStatus(&running), SS_PENDING);

    gate_->Open();
    ASSERT_TRUE(vx::aspi::WaitCompletions(5000));
    EXPECT_EQ(AspiGetStatus(&running), SS_COMP);
    EXPECT_EQ(AspiGetStatus(&waiting), SS_ABORTED);
    // The aborted request was posted too, so its routine is called as well as that of the finished
    // one.
    EXPECT_EQ(g_calls.load(), 2);
    EXPECT_EQ(vx::aspi::PendingRequests(), 0u);
    // The taken-back command never reached the device.
    EXPECT_EQ(gate_->Log().Size(), 1u);
    EXPECT_EQ(gate_->Left(), 1);
}

TEST_F(GatedBus, ResetAbortsThePostedRequestsItsDeviceHasNotStarted)
{
    SRB_ExecSCSICmd running = PostedTestUnitReady();
    SRB_ExecSCSICmd waiting = PostedTestUnitReady();
    PostBehind(running, waiting);
    SRB_BusDeviceReset r{};
    r.SRB_Cmd = SC_RESET_DEV;
    r.SRB_Target = 5;
    // The reset comes after the command under way.
    std::thread host([&] { SendASPI32Command(&r); });
    // Gives the reset time to act. It cannot finish yet, as the gate is still shut, but the
    // waiting request must already be aborted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(AspiGetStatus(&waiting), SS_ABORTED);
    // The host status tells a request ended by a reset from one ended by an abort request.
    EXPECT_EQ(waiting.SRB_HaStat, HASTAT_BUS_RESET);
    gate_->Open();
    host.join();
    EXPECT_EQ(AspiGetStatus(&r), SS_COMP);
    ASSERT_TRUE(vx::aspi::WaitCompletions(5000));
    // The running command is spared: the reset waits for it and it ends with SS_COMP.
    EXPECT_EQ(AspiGetStatus(&running), SS_COMP);
    EXPECT_EQ(g_calls.load(), 2);
    EXPECT_EQ(gate_->Log().Size(), 1u);
}

std::atomic<DWORD> g_routineSent{0};

// A completion routine that asks its own device something, synchronously.
void AskingRoutine(void* srb)
{
    BYTE buf[36] = {};
    SRB_ExecSCSICmd s{};
    s.SRB_Cmd = SC_EXEC_SCSI_CMD;
    // The adapter stays 0 from the clearing of the block, which is where the gate sits, so the
    // target is enough to reach the same device.
    s.SRB_Target = static_cast<SRB_ExecSCSICmd*>(srb)->SRB_Target;
    s.SRB_BufPointer = buf;
    s.SRB_BufLen = sizeof buf;
    s.SRB_SenseLen = SENSE_LEN;
    s.SRB_CDBLen = 6;
    s.CDBByte[0] = 0x12;
    s.CDBByte[4] = sizeof buf;
    // This waits for the device from inside a completion. It would hang if the manager still held
    // the device during the routine, or had to run the request posted next first.
    g_routineSent = SendASPI32Command(&s);
    // Called after the inner send, so the call count rises only once the question has been
    // answered.
    PostRoutine(srb);
}

TEST_F(GatedBus, ARoutineMaySendToItsOwnDeviceWhileMoreIsPostedForIt)
{
    g_routineSent = 0;
    SRB_ExecSCSICmd first = PostedTestUnitReady();
    first.SRB_PostProc = reinterpret_cast<void*>(&AskingRoutine);
    SRB_ExecSCSICmd second = PostedTestUnitReady();
    // The second request is queued while the gate is shut, so it is already waiting when the first
    // one's routine sends its INQUIRY.
    PostBehind(first, second);
    gate_->Open();
    ASSERT_TRUE(vx::aspi::WaitCompletions(5000));
    EXPECT_EQ(g_routineSent.load(), DWORD(SS_COMP));
    EXPECT_EQ(AspiGetStatus(&second), SS_COMP);
    EXPECT_EQ(g_calls.load(), 2);
    auto log = gate_->Log().Entries();
    // The two posted commands and the routine's INQUIRY between them.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].Opcode(), 0x12); // the routine's question came before the second request
}

} // namespace
