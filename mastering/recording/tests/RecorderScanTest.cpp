// The scan, the default recorder and the wait for a recorder, against the emulated bus.
#include "RecordingTestUtil.h"

#include "mastering/recording/RecordingIds.h"

using namespace rectest;

namespace {

// Copies of what a scan listed, so that a test can go on comparing after a later scan has rebuilt
// the recorder's own list.
struct Listed {
    std::string text;
    int type;
    std::string vendor, product;
};

std::vector<Listed> Scanned(CRecorder& r, BOOL force)
{
    std::vector<Listed> out;
    // A scan that fails gives a null list, which looks like an empty bus here. A test that must
    // tell the two apart calls ScanDevices itself.
    CPtrList* list = r.ScanDevices(force);
    if (!list)
        return out;
    for (POSITION pos = list->GetHeadPosition(); pos;) {
        auto* rec = static_cast<RECORDER_INFO*>(list->GetNext(pos));
        out.push_back({std::string(CRecorder::FormatRecorderText(*rec)), rec->driverType, rec->vendor, rec->product});
    }
    return out;
}

size_t InquiriesSent()
{
    size_t n = 0;
    // Covers ids 0 to 6 of adapter 0; Commands gives an empty list for an id without a device.
    // 0x12 is INQUIRY.
    for (BYTE t = 0; t < 7; ++t)
        n += Commands(t, 0x12).size();
    return n;
}

} // namespace

using RecorderScan = RecordingTest;

TEST_F(RecorderScan, TheDefaultBusListsItsFourRecordersAndLeavesTheReaderOut)
{
    const auto list = Scanned(app->recorder, TRUE);
    // ASSERT, because the checks below index the list up to 3. Target 2 is the reader and must be
    // absent.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].text, " Sony CDU920S (han:0,id:1,lun:0)");
    EXPECT_EQ(list[0].type, 1);
    // The blanks inside the product string stay, and they have to, because the driver type is
    // picked by comparing this text.
    EXPECT_EQ(list[0].product, "CD-R   CDU920S");
    EXPECT_EQ(list[1].text, " Yamaha CDR100 (han:0,id:3,lun:0)");
    EXPECT_EQ(list[1].type, 3);
    EXPECT_EQ(list[2].text, " Philips CDD2000 (han:0,id:4,lun:0)");
    EXPECT_EQ(list[2].type, 7);
    EXPECT_EQ(list[3].text, " Ricoh RO-1420C (han:0,id:5,lun:0)");
    EXPECT_EQ(list[3].type, 10);
    // Trailing blanks of the inquiry strings are cut.
    EXPECT_EQ(list[1].vendor, "YAMAHA");
    auto* first = static_cast<RECORDER_INFO*>(app->recorder.m_detected.GetHead());
    EXPECT_EQ(first->defaultSpeed, 2u);
    // 63504 bytes are 27 blocks of 2352, the chunk size seen in the pregap test.
    EXPECT_EQ(first->writeBufferSize[1], 63504u);
}

TEST_F(RecorderScan, AnUnforcedScanKeepsTheListAndSendsNothing)
{
    ASSERT_EQ(Scanned(app->recorder, TRUE).size(), 4u);
    // Counting INQUIRY commands tells a kept list from one that was scanned again with the same
    // result: the unforced call leaves the count as it is, the forced one raises it.
    const size_t sent = InquiriesSent();
    EXPECT_EQ(Scanned(app->recorder, FALSE).size(), 4u);
    EXPECT_EQ(InquiriesSent(), sent);
    EXPECT_EQ(Scanned(app->recorder, TRUE).size(), 4u);
    EXPECT_GT(InquiriesSent(), sent);
}

class RecorderScanMixedBus : public RecordingTest {
protected:
    std::string BusText() const override
    {
        // Of the five targets on adapter 0 only 1 and 4 may be listed. The second adapter shows
        // that the scan goes on past the first and lists adapter by adapter.
        return "[adapter 0]\n"
               "[target 0:0]\nkind = generic\ntype = 0\n"                                        // a disk
               "[target 0:1]\nkind = cdrom\nvendor = SONY\nproduct = CD-R   CDU920S\ntray = blank\n"  // type 5
               "[target 0:2]\nkind = cdrom\n"                                                    // a reader
               "[target 0:3]\nkind = generic\ntype = 4\nvendor = NONAME\nproduct = CDR100\n"   // unknown maker
               "[target 0:4]\nkind = philips-cdd2000\nvendor = philips\ntray = blank\n"
               "[adapter 1]\n"
               "[target 1:0]\nkind = acer-cr1420c\ntray = blank\n"
               "[target 1:6]\nkind = hp-c4324\ntray = blank\n";
    }
};

TEST_F(RecorderScanMixedBus, OnlyDrivesOfTheModelTableAreListedWithTheirDriverTypes)
{
    const auto list = Scanned(app->recorder, TRUE);
    ASSERT_EQ(list.size(), 4u);
    // A CD-ROM class drive with a recorder's product is one.
    EXPECT_EQ(list[0].text, " Sony CDU920S (han:0,id:1,lun:0)");
    // The type follows from the inquiry strings alone, so answering as a CD-ROM class device makes
    // no difference.
    EXPECT_EQ(list[0].type, 1);
    // The table's vendor matches whatever its case; the driver type's does not.
    EXPECT_EQ(list[1].text, " Philips CDD2000 (han:0,id:4,lun:0)");
    EXPECT_EQ(list[1].type, 0);
    EXPECT_EQ(list[2].text, " Acer CR-1420C (han:1,id:0,lun:0)");
    EXPECT_EQ(list[2].type, 10);
    EXPECT_EQ(list[3].text, " HP SureStore CD-Writer (han:1,id:6,lun:0)");
    EXPECT_EQ(list[3].type, 8);
}

TEST(RecorderDriverType, StringsPickTheFamily)
{
    // The strings must match exactly. "CD-R CDU920S" with a single blank gives 0, while the same
    // name with three blanks gives 1, and lower-case "philips" gives 0 as well.
    struct Row {
        const char* vendor;
        const char* product;
        int type;
    } rows[] = {
        {"IMS", "CDD521", 5},         {"PHILIPS", "CDD522", 6},         {"IMS", "CDD2000", 7},
        {"SONY", "CD-R   CDU920S", 1}, {"SONY", "CD-R   CDU924S", 2},    {"SONY", "CD-R CDU920S", 0},
        {"RICOH", "RO1060C", 9},       {"RICOH", "RO-1420C", 10},        {"ACER", "CR-1420C", 10},
        {"YAMAHA", "CDR100", 3},       {"YAMAHA", "CDR102", 4},          {"HP", "C4324/C4325", 8},
        {"philips", "CDD2000", 0},     {"VXEMU", "CD-ROM READER", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CRecorder::GetDriverType(r.vendor, r.product), r.type) << r.vendor << " " << r.product;
}

TEST_F(RecorderScan, TheDefaultAddressPicksItsRecorder)
{
    EXPECT_TRUE(SelectAt(*app, 3));
    // An index into the scanned list, not a SCSI id: the recorders are at targets 1, 3, 4 and 5,
    // so target 3 is entry 1.
    EXPECT_EQ(app->recorder.m_nSelected, 1);
    EXPECT_STREQ(app->recorder.m_selected[0].modelName, "Yamaha CDR100");
}

TEST_F(RecorderScan, ADefaultThatNamesNoRecorderSelectsTheFirstAndBecomesTheDefaultInMemory)
{
    app->SetDefaultRecorder(0, 2, 0);  // the reader
    ASSERT_TRUE(app->recorder.SelectDefault());
    EXPECT_EQ(app->recorder.m_selected[0].target, 1);
    // The -1 values cannot be mistaken for an address. Target 2 was set above, so reading 1 shows
    // that the fallback replaced the default.
    int a = -1, t = -1, l = -1;
    app->GetDefaultRecorder(a, t, l);
    EXPECT_EQ(t, 1);
}

class RecorderScanNoRecorder : public RecordingTest {
protected:
    std::string BusText() const override { return "[adapter 0]\n[target 0:2]\nkind = cdrom\n"; }
};

TEST_F(RecorderScanNoRecorder, TheWaitShowsRetryUntilCancelAndTheOperationGives0x82)
{
    EXPECT_FALSE(app->recorder.SelectDefault());
    // IDOK is the retry button. This answer serves twice and the next one cancels, which makes the
    // three dialogs counted below, so SelectDefault showed none.
    VxAnswerDialog(IDD_NO_RECORDER, VxDialogScript().Press(IDOK), 2);
    VxAnswerDialog(IDD_NO_RECORDER, VxDialogScript().Press(IDCANCEL));
    EXPECT_EQ(app->recorder.OpenTray(0), 0x82u);
    EXPECT_EQ(VxDialogsRun().size(), 3u);
    // Nothing is shown by the operations that do not wait.
    EXPECT_EQ(app->recorder.TrackWrite(0, nullptr, 0, 2048, 0, nullptr), 0x82u);
    EXPECT_EQ(VxMessageBoxes().size(), 0u);
}

TEST_F(RecorderScanNoRecorder, RetryFindsARecorderThatWasSwitchedOn)
{
    VxAnswerDialog(IDD_NO_RECORDER, VxDialogScript().Press(IDOK));
    // The first retry scans the unchanged bus and finds nothing. The second swaps the bus while
    // the dialog is still open, so the scan after IDOK meets the new recorder.
    VxAnswerDialog(IDD_NO_RECORDER, VxDialogScript()
                                        .Do([](CWnd*) {
                                            UseBus("[adapter 0]\n[target 0:2]\nkind = cdrom\n"
                                                   "[target 0:5]\nkind = ricoh-ro1420c\ntray = blank\n");
                                        })
                                        .Press(IDOK));
    // The waiting operation goes on with the recorder it found, so the caller gets 1 and not 0x82.
    EXPECT_EQ(app->recorder.CloseTray(0), 1u);
    EXPECT_EQ(VxDialogsRun().size(), 2u);
    EXPECT_TRUE(app->recorder.m_bSelected);
    EXPECT_STREQ(app->recorder.m_selected[0].modelName, "Ricoh RO-1420C");
}

TEST_F(RecorderScanNoRecorder, AManagerThatCannotStartIsReportedUnlessQuiet)
{
    setenv("VEXMARA_ASPI", "fail", 1);
    VxAnswerAnyMessageBox(IDOK);
    EXPECT_EQ(app->recorder.ScanDevices(TRUE), nullptr);
    ASSERT_EQ(VxMessageBoxes().size(), 1u);
    EXPECT_EQ(VxMessageBoxes()[0].text, "ASPI for windows failed to initialize.");
    // The type also carries the button flags, so the icon bits are masked out before the
    // comparison.
    EXPECT_EQ(VxMessageBoxes()[0].type & MB_ICONSTOP, static_cast<UINT>(MB_ICONSTOP));
    // Quiet mode drops only the message. The result is still null, and the count of boxes stays at
    // 1.
    app->recorder.m_bQuiet = 1;
    EXPECT_EQ(app->recorder.ScanDevices(TRUE), nullptr);
    EXPECT_EQ(VxMessageBoxes().size(), 1u);
    // The environment belongs to the process, so the setting would make the scans of later tests
    // fail too.
    unsetenv("VEXMARA_ASPI");
}
