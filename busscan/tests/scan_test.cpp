// The scan and its report against the emulated bus behind the ASPI manager.
#include "busscan/scanner.h"

#include "platform/aspi/aspiemu.h"
#include "platform/devices/bus.h"
#include "platform/devices/tests/testtools.h"
#include "platform/win32/wintime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A device whose INQUIRY answer ends after the revision.
class ShortInquiryDevice : public vx::dev::ScsiDevice {
public:
    explicit ShortInquiryDevice(const vx::dev::DeviceConfig& c) : ScsiDevice(c, vx::dev::DeviceIdentity()) {}
    void Execute(const vx::dev::ScsiRequest&, vx::dev::ScsiReply&) override {}
    void Inquiry(const vx::dev::ScsiRequest& rq, vx::dev::ScsiReply& rp) override
    {
        // The array has the 36 bytes of a standard INQUIRY answer, with the vendor at 8 to 15, the
        // product at 16 to 31 and the revision at 32 to 35. Only the vendor is filled in below, so
        // product and revision stay zero.
        uint8_t a[36] = {};
        // Byte 4 counts the bytes that follow it: 36 - 5 = 31.
        a[4] = 31;
        // The vendor is padded with blanks to its eight bytes, so "SHORT" goes out as "SHORT   ",
        // which the test compares with its blanks.
        for (size_t i = 0; i < 8; ++i)
            a[8 + i] = i < Identity().vendor.size() ? static_cast<uint8_t>(Identity().vendor[i]) : ' ';
        // The answer is cut to the allocation length in CDB byte 4. The scan asks for 44 bytes, so
        // these 36 go out and the last eight bytes of its buffer get nothing from this device.
        DataIn(rq, rp, a, std::min<size_t>(sizeof a, rq.cdb[4]));
    }
};
// Registration runs while the program's globals are set up, so the kind is known before a test
// writes a bus description that names it.
vx::dev::DeviceKindRegistrar g_shortKind("short-inquiry", [](const vx::dev::DeviceConfig& c) {
    return std::make_unique<ShortInquiryDevice>(c);
});

// The section header gives adapter and target, so these texts belong to adapter 0 and follow
// Adapter(0) in a description. A test may append a further line, such as a fault, because the text
// ends inside its section.
const char kReader[] = "[target 0:2]\nkind = cdrom\nvendor = VXEMU\nproduct = CD-ROM READER\n"
                       "revision = 1.00\nvendor-specific = 06/01/96\n";
const char kRecorder[] = "[target 0:4]\nkind = ims-cdd2000\nvendor = IMS\nproduct = CDD2000\n"
                         "revision = 1.24\nvendor-specific = 95/10/02\n";

const char kReaderLine[] =
    "SCSI ID: 2 -- Vendor: VXEMU     Product: CD-ROM READER     Version: 1.00  Date: 06/01/96";
const char kRecorderLine[] =
    "SCSI ID: 4 -- Vendor: IMS       Product: CDD2000           Version: 1.24  Date: 95/10/02";

// Puts a new bus description in place; the logs start empty (a device kept from the
// previous description keeps its log otherwise).
void WriteBus(const std::string& text)
{
    // The text goes to a second file that is then renamed over the real one, so a reader of the
    // path finds the old description or the new one and no half-written text.
    std::string path = vx::dev::BusConfigPath();
    vxtest::WriteFile(path + ".new", text);
    std::filesystem::rename(path + ".new", path);
    vx::dev::Bus& bus = vx::dev::ProcessBus();
    // All eight targets are cleared, target 7 included, because a test counts the INQUIRYs that
    // one received as well.
    for (size_t a = 0; a < bus.AdapterCount(); ++a)
        for (uint8_t t = 0; t < 8; ++t)
            if (auto dev = bus.Device(static_cast<uint8_t>(a), t))
                dev->Log().Clear();
}

std::string Adapter(int n, const std::string& identifier = "VXEMU SCSI BUS", int scsiId = 7)
{
    // The identifier is put in quotes because it may contain blanks.
    return "[adapter " + std::to_string(n) + "]\nidentifier = \"" + identifier + "\"\nscsi-id = " +
           std::to_string(scsiId) + "\n";
}

std::vector<std::string> Lines(const CPtrList& list)
{
    // The report is copied into standard strings so that whole reports can be compared, and
    // printed by the test library when they differ.
    std::vector<std::string> out;
    for (const CString& s : ReportLines(list))
        out.emplace_back(static_cast<LPCTSTR>(s));
    return out;
}

size_t Inquiries(int adapter, int target)
{
    // 0x12 is the INQUIRY operation code. A target without a device also gives 0, so a zero says
    // something about the scan only when the description has a device there.
    auto dev = vx::dev::ProcessBus().Device(static_cast<uint8_t>(adapter), static_cast<uint8_t>(target));
    return dev ? dev->Log().EntriesFor(0x12).size() : 0;
}

class BusScan : public ::testing::Test {
protected:
    // The variable makes the emulated manager fail. It lasts for the whole process, so it is
    // cleared before each test as well as after it.
    void SetUp() override { unsetenv("VEXMARA_ASPI"); }
    // This runs after a failed ASSERT too, so a test that stops half way leaves neither a stepped
    // clock nor list entries behind.
    void TearDown() override
    {
        unsetenv("VEXMARA_ASPI");
        VxClearTestClock();
        FreeAdapterList(list_);
    }
    SCAN_OUTCOME Scan()
    {
        // The scan fills the fixture's own list, so a second call in the same test works on the
        // result of the first. The re-scan and failure tests depend on that.
        SCAN_OUTCOME o = ReadScsiBuses(list_);
        return o;
    }
    // The 10 is the number of nodes the list allocates at a time; the list itself starts empty.
    CPtrList list_{10};
};

TEST_F(BusScan, ReportOfOneAdapterWithReaderAndRecorder)
{
    WriteBus(Adapter(0) + kReader + kRecorder);
    SCAN_OUTCOME o = Scan();
    EXPECT_EQ(o.nResult, scanDone);
    // An adapter takes twelve lines: four of heading, seven for targets 0 to 6 and a blank one.
    // Target n is therefore at index 4 + n of its adapter's block, which the other tests use for
    // their indexes.
    std::vector<std::string> expected = {
        "Adapter #0",
        "Adapter id = 7",
        "SCSI Manager ID: ASPI for WIN32  ",
        "Host Adapter ID: VXEMU SCSI BUS  ",
        "SCSI ID: 0 -- no device found",
        "SCSI ID: 1 -- no device found",
        kReaderLine,
        "SCSI ID: 3 -- no device found",
        kRecorderLine,
        "SCSI ID: 5 -- no device found",
        "SCSI ID: 6 -- no device found",
        "",
    };
    EXPECT_EQ(Lines(list_), expected);

    // The INQUIRY as the devices received it.
    auto log = vx::dev::ProcessBus().Device(0, 2)->Log().EntriesFor(0x12);
    // This is an ASSERT because the lines below index the first entry.
    ASSERT_EQ(log.size(), 1u);
    std::vector<uint8_t> cdb(log[0].cdb.begin(), log[0].cdb.begin() + 6);
    // Byte 4 is the allocation length: 44 is the 36 standard bytes and the eight of
    // vendor-specific text that hold the date.
    EXPECT_EQ(cdb, (std::vector<uint8_t>{0x12, 0, 0, 0, 44, 0}));
    EXPECT_EQ(log[0].bufLen, 44u);
    EXPECT_EQ(log[0].srbFlags, 0);

    const auto* info = static_cast<const SCAN_ADAPTER_INFO*>(list_.GetHead());
    const SCAN_TARGET_INFO& reader = info->Targets[2];
    EXPECT_EQ(reader.bPresent, 1u);
    EXPECT_EQ(reader.nAdapter, 0);
    EXPECT_EQ(reader.nTarget, 2);
    EXPECT_EQ(reader.nLun, 0);
    EXPECT_STREQ(reader.szVendor, "VXEMU   ");       // trailing blanks kept
    EXPECT_STREQ(reader.szProduct, "CD-ROM READER   ");
    EXPECT_STREQ(reader.szRevision, "1.00");
    EXPECT_STREQ(reader.szVendorSpecific, "06/01/96");
    EXPECT_EQ(info->Targets[3].bPresent, 0u);
}

TEST_F(BusScan, AdaptersNumberedByPositionAndTargetSevenNotRead)
{
    // Adapter 1 has its own id at 6 and a device at target 7. The scan still reads target 6 and
    // leaves out target 7, so the choice does not follow the adapter's id.
    WriteBus(Adapter(0, "FIRST BUS") + kReader + Adapter(1, "SECOND BUS", 6) +
             "[target 1:7]\nkind = generic\nvendor = HIDDEN\n[target 1:0]\nkind = generic\ntype = 3\n"
             "vendor = PROC\nproduct = P\nrevision = 9\nvendor-specific = X\n");
    ASSERT_EQ(Scan().nResult, scanDone);
    std::vector<std::string> lines = Lines(list_);
    ASSERT_EQ(lines.size(), 24u);
    // The second adapter's block starts at index 12, so its target 0 is at 12 + 4 = 16 and its
    // target 6 at 22.
    EXPECT_EQ(lines[12], "Adapter #1");
    EXPECT_EQ(lines[13], "Adapter id = 6");
    EXPECT_EQ(lines[15], "Host Adapter ID: SECOND BUS      ");
    // Short texts are padded to their field widths of 8, 16, 4 and 8 characters, which keeps the
    // columns in line.
    EXPECT_EQ(lines[16], "SCSI ID: 0 -- Vendor: PROC      Product: P                 Version: 9     Date: X       ");
    EXPECT_EQ(lines[22], "SCSI ID: 6 -- no device found");
    // The description does put a device at 1:7, so the zero shows that the scan sent it no
    // INQUIRY.
    EXPECT_EQ(Inquiries(1, 7), 0u);
}

TEST_F(BusScan, SixteenByteIdentifiersPrintAsSixteenCharacters)
{
    // Both identifiers fill their fields: nothing of the next field may follow them.
    WriteBus(Adapter(0, "ABCDEFGHIJKLMNOP") + kReader);
    ASSERT_EQ(Scan().nResult, scanDone);
    std::vector<std::string> lines = Lines(list_);
    ASSERT_GE(lines.size(), 4u);
    // "ASPI for WIN32" has 14 characters; the two blanks that fill its 16-byte field are kept.
    EXPECT_EQ(lines[2], "SCSI Manager ID: ASPI for WIN32  ");
    EXPECT_EQ(lines[3], "Host Adapter ID: ABCDEFGHIJKLMNOP");
}

TEST_F(BusScan, NoAdapterGivesAnEmptyReport)
{
    WriteBus("# no host adapters\n");
    SCAN_OUTCOME o = Scan();
    // A manager that works but has no adapter is a finished scan, not a failure.
    EXPECT_EQ(o.nResult, scanDone);
    EXPECT_EQ(list_.GetCount(), 0);
    EXPECT_TRUE(ReportLines(list_).empty());
}

TEST_F(BusScan, ReScanAfterDeviceAndAdapterRemoved)
{
    WriteBus(Adapter(0) + kReader + kRecorder + Adapter(1, "SECOND BUS") + "[target 1:3]\nkind = cdrom\n");
    ASSERT_EQ(Scan().nResult, scanDone);
    ASSERT_EQ(list_.GetCount(), 2);
    EXPECT_EQ(Lines(list_)[8], kRecorderLine);

    // The recorder and the whole second adapter go away, so both a stale target line and a stale
    // list entry would show up below.
    WriteBus(Adapter(0) + kReader);
    ASSERT_EQ(Scan().nResult, scanDone);
    EXPECT_EQ(list_.GetCount(), 1);
    std::vector<std::string> lines = Lines(list_);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[6], kReaderLine);
    EXPECT_EQ(lines[8], "SCSI ID: 4 -- no device found");
}

TEST_F(BusScan, FailedManagerLeavesTheListAsItWas)
{
    WriteBus(Adapter(0) + kReader + kRecorder);
    ASSERT_EQ(Scan().nResult, scanDone);
    std::vector<std::string> before = Lines(list_);

    setenv("VEXMARA_ASPI", "fail", 1);
    SCAN_OUTCOME o = Scan();
    EXPECT_EQ(o.nResult, scanManagerFailed);
    EXPECT_EQ(o.nStatus, SS_FAILED_INIT);
    EXPECT_STREQ(AspiErrorText(o.nStatus), "ASPI for windows failed to initialize.");
    EXPECT_EQ(Lines(list_), before);

    // A status the scanner has no text of its own for.
    setenv("VEXMARA_ASPI", "noadapters", 1);
    o = Scan();
    EXPECT_EQ(o.nResult, scanManagerFailed);
    EXPECT_STREQ(AspiErrorText(o.nStatus), "Unknown SCSI Request Block Status: E8 (Hex)");
    EXPECT_EQ(Lines(list_), before);
}

TEST_F(BusScan, FailedManagerAtFirstScanLeavesTheListEmpty)
{
    WriteBus(Adapter(0) + kReader);
    setenv("VEXMARA_ASPI", "fail", 1);
    EXPECT_EQ(Scan().nResult, scanManagerFailed);
    EXPECT_EQ(list_.GetCount(), 0);
}

// The three retries serve the whole scan, not each target.
TEST_F(BusScan, RetryBudgetIsSharedByAllTargets)
{
    auto dev = [](int target, int failures) {
        std::string s = "[target 0:" + std::to_string(target) + "]\nkind = generic\nvendor = DEV" +
                        std::to_string(target) + "\n";
        // The fault makes the first `failures` INQUIRYs to this target end with a check condition;
        // the next one is answered normally.
        if (failures)
            s += "fault = op=0x12 nth=1 times=" + std::to_string(failures) + " check=2/04/01\n";
        return s;
    };
    // Target 0 needs two retries and gets them; target 1 needs two and gets the last one;
    // target 2 needs one when none is left; target 3 answers at once.
    WriteBus(Adapter(0) + dev(0, 2) + dev(1, 2) + dev(2, 1) + dev(3, 0));
    ASSERT_EQ(Scan().nResult, scanDone);
    // Target 0 fails twice and succeeds at the third INQUIRY, target 1 fails its first and its one
    // retry, and target 2 fails its only one. The retries add up to 2 + 1 = 3.
    struct { int target; size_t inquiries; bool present; } cases[] = {
        {0, 3, true}, {1, 2, false}, {2, 1, false}, {3, 1, true},
    };
    const auto* info = static_cast<const SCAN_ADAPTER_INFO*>(list_.GetHead());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Inquiries(0, c.target), c.inquiries);
        EXPECT_EQ(info->Targets[c.target].bPresent != 0, c.present);
    }
    EXPECT_EQ(Lines(list_)[5], "SCSI ID: 1 -- no device found");
}

TEST_F(BusScan, AbsentTargetsSpendTheBudgetBeforeLaterDevices)
{
    // Target 0 is empty: its failed INQUIRY and all three retries go there.
    WriteBus(Adapter(0) + kReader + "fault = op=0x12 nth=1 times=1 check=6/29/00\n" + kRecorder);
    ASSERT_EQ(Scan().nResult, scanDone);
    // One retry would have got past the reader's single fault, so exactly one INQUIRY shows that
    // none was left for it.
    EXPECT_EQ(Inquiries(0, 2), 1u);
    std::vector<std::string> lines = Lines(list_);
    EXPECT_EQ(lines[6], "SCSI ID: 2 -- no device found");
    EXPECT_EQ(lines[8], kRecorderLine);
}

TEST_F(BusScan, HungInquiryIsAbortedAndTheScanGoesOn)
{
    WriteBus(Adapter(0) + kReader + "fault = op=0x12 hang\n" + kRecorder);
    // Every reading of the clock moves it on, so the time-out passes at once.
    VxSetTestClock(0xFFFFF000, 50);
    SCAN_OUTCOME o = Scan();
    VxClearTestClock();
    EXPECT_EQ(o.nResult, scanDone);
    auto log = vx::dev::ProcessBus().Device(0, 2)->Log().EntriesFor(0x12);
    // Target 0 is empty and uses up the retries first, so the hung INQUIRY is sent once.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].aspiStatus, SS_ABORTED);
    // The scan's request block is a global, g_ScanSrb, so the manager must have let go of it
    // before the next target is asked.
    EXPECT_EQ(vx::aspi::PendingRequests(), 0u);
    EXPECT_FALSE(ScanRequestOutstanding(&g_ScanSrb));
    std::vector<std::string> lines = Lines(list_);
    EXPECT_EQ(lines[6], "SCSI ID: 2 -- no device found");
    EXPECT_EQ(lines[8], kRecorderLine);
}

TEST_F(BusScan, ShortInquiryAnswerShowsNoTextOfAnEarlierTarget)
{
    // Target 0 answers in full, target 1 with the 36 bytes before the vendor-specific text.
    WriteBus(Adapter(0) + "[target 0:0]\nkind = generic\nvendor = FULL\nvendor-specific = 12345678\n" +
             "[target 0:1]\nkind = short-inquiry\nvendor = SHORT\n");
    // Target 0 comes first and fills all 44 bytes of its answer. Text left from it would appear as
    // "12345678" in target 1, whose answer stops eight bytes earlier.
    ASSERT_EQ(Scan().nResult, scanDone);
    const auto* info = static_cast<const SCAN_ADAPTER_INFO*>(list_.GetHead());
    EXPECT_STREQ(info->Targets[0].szVendorSpecific, "12345678");
    EXPECT_STREQ(info->Targets[1].szVendor, "SHORT   ");
    EXPECT_STREQ(info->Targets[1].szVendorSpecific, "");
}

TEST(BusquillTexts, EveryStatusHasItsText)
{
    struct { BYTE status; const char* text; UINT id; } cases[] = {
        {0x00, "", 0},
        {0x01, "", 0},
        {0x02, "SCSI Request Block aborted.", 402},
        {0x03, "Unable to abort SCSI Request Block.", 403},
        {0x04, "SCSI Request Block completed with error.", 404},
        {0x80, "Invalid ASPI command.", 405},
        {0x81, "Invalid host adapter number.", 406},
        {0x82, "SCSI device not installed.", 407},
        {0xE0, "Invalid parameter set in SCSI Request Block.", 408},
        {0xE4, "ASPI for windows failed to initialize.", 412},
        {0xE5, "No resources available to execute SCSI command.", 413},
        {0xE6, "Buffer size too big to handle!", 414},
        {0x05, "Unknown SCSI Request Block Status: 05 (Hex)", 415},
        {0xE1, "Unknown SCSI Request Block Status: E1 (Hex)", 415},
        {0xFF, "Unknown SCSI Request Block Status: FF (Hex)", 415},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // The id starts at a value no case expects, so statuses 0x00 and 0x01 pass only if the
        // function really writes 0 for them.
        UINT id = 99;
        EXPECT_STREQ(AspiErrorText(c.status, &id), c.text);
        EXPECT_EQ(id, c.id);
    }
    CString oom;
    EXPECT_TRUE(oom.LoadString(30));
    EXPECT_STREQ(oom, "Out of memory.");
}

} // namespace
