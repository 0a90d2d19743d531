// The writer set: the scan and its model table, the set's edits, the driver dispatch by family,
// and the posted rounds with writers that fail, time out, or answer what is not a failure.
#include "copy/tests/copytest.h"

using namespace copytest;

namespace {

class WriterSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        VxSetTestClock(1000, 1);
        LoadBus(std::string());
        SettleAll();
    }
    void TearDown() override { VxClearTestClock(); }

    static WRITER_INFO Fake(BYTE target, int type)
    {
        WRITER_INFO w{};
        w.bTarget = target;
        w.nDriverType = type;
        return w;
    }

    // Opens a 2048-byte data track on every writer of the set.
    static void OpenDataTrack(CRecorder& rec)
    {
        ASSERT_EQ(rec.TrackOpenAll(0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2, 1, 2048, 0, 0, 0, 1), 1u);
        ASSERT_EQ(rec.CountFailed(), 0);
    }
};

TEST_F(WriterSet, ScanFindsTheSupportedRecordersWithTheirModelRows)
{
    CRecorder rec;
    CPtrList* list = rec.ScanWriters(1);
    ASSERT_NE(list, nullptr);
    struct Row {
        BYTE target;
        const char* model;
        int type;
    };
    const Row rows[] = {{1, "Sony CDU920S", 1}, {3, "Yamaha CDR100", 3}, {4, "Philips CDD2000", 7}, {5, "Ricoh RO-1420C", 10}};
    ASSERT_EQ(list->GetCount(), 4);  // the reader at target 2 is not a writer
    POSITION p = list->GetHeadPosition();
    for (const Row& r : rows) {
        const auto* w = static_cast<const WRITER_INFO*>(list->GetNext(p));
        EXPECT_EQ(w->bTarget, r.target);
        EXPECT_STREQ(w->szModelName, r.model);
        EXPECT_EQ(w->nDriverType, r.type);
        EXPECT_EQ(w->nSpeed, 2);
        EXPECT_EQ(w->dwReadBufferSize, 63488u);
        EXPECT_EQ(w->dwWriteBufferSize, 63504u);
    }
    // Without force the list is kept.
    EXPECT_EQ(rec.ScanWriters(0), list);
    // The configured entries choose the set, in scan order.
    const WRITER_SETTING cfg[] = {{1, 0, 5, 0}, {0, 0, 1, 0}, {1, 0, 3, 0}};
    rec.SetConfiguredWriters(cfg, 3);
    ASSERT_EQ(rec.SelectWriters(), 1);
    ASSERT_EQ(rec.GetCount(), 2);
    EXPECT_EQ(rec.Writer(0).bTarget, 3);
    EXPECT_EQ(rec.Writer(1).bTarget, 5);
}

TEST_F(WriterSet, DriverTypesByVendorAndProduct)
{
    struct Case {
        const char* vendor;
        const char* product;
        int type;
    };
    const Case cases[] = {
        {"IMS", "CDD521", 5},          {"PHILIPS", "CDD522", 6},   {"IMS", "CDD2000", 7},
        {"SONY", "CD-R   CDU920S", 1}, {"SONY", "CD-R   CDU924S", 2}, {"RICOH", "RO1060C", 9},
        {"RICOH", "RO-1420C", 10},     {"ACER", "CR-1420C", 10},   {"YAMAHA", "CDR100", 3},
        {"YAMAHA", "CDR102", 4},       {"HP", "C4324/C4325", 8},   {"SONY", "CDU-76S", 0},
        {"VXEMU", "CD-ROM READER", 0},
    };
    for (const Case& c : cases) {
        WRITER_INFO w{};
        std::snprintf(w.szVendor, sizeof w.szVendor, "%s", c.vendor);
        EXPECT_EQ(CRecorder::GetDriverType(&w, c.product), c.type) << c.vendor << " " << c.product;
    }
}

TEST_F(WriterSet, EditsRefuseDuplicatesAndASeventhWriter)
{
    CRecorder rec;
    EXPECT_EQ(rec.TrackCloseAll(0, 1, 1), COPY_SET_NOT_READY);  // nothing selected yet
    ChooseWriters(rec, {1, 3});
    EXPECT_EQ(rec.AddWriter(&rec.Writer(0)), -1);
    for (BYTE t = 10; rec.GetCount() < MAX_WRITERS; ++t) {
        WRITER_INFO w = Fake(t, 3);
        rec.AddWriter(&w);
    }
    WRITER_INFO seventh = Fake(20, 3);
    EXPECT_EQ(rec.AddWriter(&seventh), -1);
    EXPECT_EQ(rec.RemoveWriter(0, 99, 0), -1);
    while (rec.GetCount() > 0)
        rec.RemoveWriter(0, rec.Writer(0).bTarget, 0);
    // An empty set loops over nothing; the disc-at-once operations refuse it.
    EXPECT_EQ(rec.TrackCloseAll(0, 1, 1), 1u);
    EXPECT_EQ(rec.AllFailed(), 1);
    BYTE buf[2352];
    EXPECT_EQ(rec.DiscAtOnceWriteAll(buf, 1, 2352, nullptr), COPY_SET_NOT_READY);
    EXPECT_EQ(rec.WriteZeroBlocks(1, 2352, buf, sizeof buf, 0), COPY_SET_NOT_READY);
}

TEST_F(WriterSet, DispatchSendsNothingWhereTheFamilyHasNoSuchCommand)
{
    auto before = [](BYTE t) { return rectest::Device(t)->Log().Entries().size(); };
    SRB_ExecSCSICmd srb{};
    BYTE buf[2352] = {};
    DWORD ready = 0;
    // A Ricoh RO1060C (no driver) at the Sony's address: every operation answers 1.
    WRITER_INFO none = Fake(1, DRIVER_RICOH_RO1060C);
    const size_t sony = before(1);
    EXPECT_EQ(CRecorder::DrvOpenTray(&srb, none), 1u);
    EXPECT_EQ(CRecorder::DrvTestUnitReady(&srb, none, &ready), 1u);
    EXPECT_EQ(CRecorder::DrvTrackOpenEx(&srb, none, TRACK_OPEN_ARGS{0, 3, 1, 2, 1, 2048, 0, 0, 0}), 1u);
    EXPECT_EQ(CRecorder::DrvTrackWrite(none, 0, buf, 1, 2048, 0, nullptr), 1u);
    EXPECT_EQ(CRecorder::DrvFixation(none, 0, 0, 1, nullptr), 1u);
    EXPECT_EQ(before(1), sony);
    // A CDD521 takes no disc-at-once command; a Yamaha has no reserve.
    WRITER_INFO cdd521 = Fake(4, DRIVER_PHILIPS_CDD521);
    const size_t ims = before(4);
    EXPECT_EQ(CRecorder::DrvDiscAtOnceStart(cdd521, 3, 1, 2, 1, buf, 16, 1, nullptr), 1u);
    EXPECT_EQ(CRecorder::DrvDiscAtOnceWrite(cdd521, buf, 1, 2352, nullptr), 1u);
    EXPECT_EQ(CRecorder::DrvDiscAtOnceFinish(cdd521, nullptr), 1u);
    EXPECT_EQ(before(4), ims);
    WRITER_INFO yamaha = Fake(3, DRIVER_YAMAHA_CDR100);
    const size_t y = before(3);
    EXPECT_EQ(CRecorder::DrvReserveUnit(&srb, yamaha, 0, 0), 1u);
    EXPECT_EQ(CRecorder::DrvReleaseUnit(&srb, yamaha, 0, 0), 1u);
    EXPECT_EQ(before(3), y);
    // The disc information's layout tag: 1 after the Sony driver, 0 after the others, also
    // when the call failed.
    DISC_INFO info{};
    WRITER_INFO sonyWriter = Fake(1, DRIVER_SONY_CDU920S);
    EXPECT_EQ(CRecorder::DrvGetDiscInfo(&srb, sonyWriter, &info), 1u);
    EXPECT_EQ(info.bLayoutTag, 1);
    EXPECT_TRUE(CRecorder::DiscIsBlank(info));
    info.bLayoutTag = 7;
    WRITER_INFO gone = Fake(6, DRIVER_YAMAHA_CDR100);
    EXPECT_NE(CRecorder::DrvGetDiscInfo(&srb, gone, &info), 1u);
    EXPECT_EQ(info.bLayoutTag, 0);
}

// A writer that fails in the middle is out of the set; the others go on, and the error list
// names it with its sense and command block.
TEST_F(WriterSet, AFailedWriteMarksOnlyThatWriter)
{
    CRecorder rec;
    ChooseWriters(rec, {1, 3, 4});
    OpenDataTrack(rec);
    AddFault(3, "op=0x2A nth=2 check=3/0C/00");
    static BYTE buf[27 * 2048];
    for (int round = 0; round < 4; ++round)
        EXPECT_NE(rec.TrackWriteAll(0, buf, 27, 2048, 0, nullptr), CRecorder::kTimedOut);
    EXPECT_FALSE(rec.IsFailed(0));
    EXPECT_TRUE(rec.IsFailed(1));
    EXPECT_FALSE(rec.IsFailed(2));
    EXPECT_EQ(Commands(3, 0x2A).size(), 2u);  // nothing after the failure
    EXPECT_EQ(Commands(1, 0xE1).size(), 4u);  // the Sony's write
    const auto errors = rec.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].nDriverType, 3);
    EXPECT_EQ(errors[0].nStatus, 4);
    EXPECT_EQ(errors[0].bTarget, 3);
    EXPECT_EQ(errors[0].bSenseKey, 3);
    EXPECT_EQ(errors[0].bAsc, 0x0C);
    EXPECT_EQ(errors[0].bCdbLength, 10);
    EXPECT_EQ(errors[0].cdb[0], 0x2A);
    EXPECT_EQ(rec.TrackCloseAll(0, 1, 1), 1u);
    EXPECT_EQ(rec.Errors().size(), 1u);  // the failed writer's close adds nothing
}

// Unit attention with 0x80 is the Sony's "write complete"; the same code with another key, or
// from another family, is a failure.
TEST_F(WriterSet, WriteCompleteIsNoFailureOnlyForTheSonyWithUnitAttention)
{
    CRecorder rec;
    ChooseWriters(rec, {1, 3, 5});
    OpenDataTrack(rec);
    AddFault(1, "op=0xE1 nth=1 check=6/80/00");
    AddFault(3, "op=0x2A nth=1 check=6/80/00");
    AddFault(5, "op=0x2A nth=1 check=5/80/00");  // the Ricoh's second write: its first opens the track
    static BYTE buf[27 * 2048];
    rec.TrackWriteAll(0, buf, 27, 2048, 0, nullptr);
    rec.TrackWriteAll(0, buf, 27, 2048, 0, nullptr);
    EXPECT_FALSE(rec.IsFailed(0));
    EXPECT_TRUE(rec.IsFailed(1));
    EXPECT_TRUE(rec.IsFailed(2));
    EXPECT_EQ(rec.Errors().size(), 2u);
}

// A writer whose command never completes is taken back when the wait runs out: the others have
// finished their part of the round and go on.
TEST_F(WriterSet, ATimedOutWriterIsAbortedAndTheOthersGoOn)
{
    CRecorder rec;
    ChooseWriters(rec, {1, 3, 4});
    OpenDataTrack(rec);
    AddFault(4, "op=0x2A nth=1 hang");
    static BYTE buf[27 * 2048];
    EXPECT_NE(rec.TrackWriteAll(0, buf, 27, 2048, 0, nullptr), CRecorder::kTimedOut);
    EXPECT_EQ(vx::aspi::PendingRequests(), 0u);
    EXPECT_TRUE(rec.IsFailed(2));
    EXPECT_FALSE(rec.IsFailed(0));
    EXPECT_FALSE(rec.IsFailed(1));
    const auto errors = rec.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].bTarget, 4);
    EXPECT_NE(errors[0].nStatus, 1);
    // The next round goes to the two others only.
    EXPECT_EQ(rec.TrackWriteAll(0, buf, 27, 2048, 0, nullptr), 1u);
    EXPECT_EQ(Commands(4, 0x2A).size(), 1u);
    EXPECT_EQ(Commands(3, 0x2A).size(), 2u);
}

// When every writer times out the round answers 5.
TEST_F(WriterSet, ARoundInWhichEveryWriterTimesOutAnswersFive)
{
    CRecorder rec;
    ChooseWriters(rec, {3, 4});
    OpenDataTrack(rec);
    AddFault(3, "op=0x2A nth=1 hang");
    AddFault(4, "op=0x2A nth=1 hang");
    static BYTE buf[27 * 2048];
    EXPECT_EQ(rec.TrackWriteAll(0, buf, 27, 2048, 0, nullptr), CRecorder::kTimedOut);
    EXPECT_EQ(rec.AllFailed(), 1);
    EXPECT_EQ(vx::aspi::PendingRequests(), 0u);
}

// A writer that is gone from the bus is refused by the manager at the post: it is failed at once
// and the round does not wait for it.
TEST_F(WriterSet, AWriterRefusedAtThePostIsFailedAtOnce)
{
    CRecorder rec;
    ChooseWriters(rec, {1, 3});
    OpenDataTrack(rec);
    vx::dev::ProcessBus().Detach(0, 3);
    static BYTE buf[27 * 2048];
    EXPECT_EQ(rec.TrackWriteAll(0, buf, 27, 2048, 0, nullptr), DWORD{SS_NO_DEVICE});
    EXPECT_FALSE(rec.IsFailed(0));
    EXPECT_TRUE(rec.IsFailed(1));
    const auto errors = rec.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].nStatus, SS_NO_DEVICE);
}

// "Writing lead-in" sends the same blocks again, to a Yamaha in a disc-at-once run only, and
// not for ever.
TEST_F(WriterSet, LeadInAnswersAreSentAgainOnlyForYamahaDiscAtOnceWrites)
{
    static BYTE buf[27 * 2352];
    {
        // A track-at-once write that meets it is a failure.
        CRecorder rec;
        ChooseWriters(rec, {3});
        OpenDataTrack(rec);
        AddFault(3, "op=0x2A nth=1 check=2/B8/00");
        rec.TrackWriteAll(0, buf, 27, 2048, 0, nullptr);
        EXPECT_EQ(rec.CountFailed(), 1);
        EXPECT_EQ(Commands(3, 0x2A).size(), 1u);
    }
    LoadBus(std::string());
    SettleAll();
    const Bytes cue = rectest::YamahaCueSheet({{false, 300}});
    CRecorder rec;
    ChooseWriters(rec, {3});
    ASSERT_NE(rec.DiscAtOnceStartAll(CDR_OPEN_WRITE, CDR_FORM_AUDIO, 2, 0, cue.data(), static_cast<WORD>(cue.size()),
                                     1, nullptr),
              CRecorder::kTimedOut);
    ASSERT_EQ(rec.CountFailed(), 0);
    const size_t sent = Commands(3, 0x2A).size();
    AddFault(3, "op=0x2A times=3 check=2/B8/00");
    EXPECT_EQ(rec.DiscAtOnceWriteAll(buf, 25, 2352, nullptr), 1u);
    EXPECT_EQ(rec.CountFailed(), 0);
    EXPECT_EQ(Commands(3, 0x2A).size(), sent + 4);
    rectest::Device(3)->Faults().Clear();
    AddFault(3, "op=0x2A times=0 check=2/B8/00");
    rec.DiscAtOnceWriteAll(buf, 25, 2352, nullptr);
    EXPECT_EQ(rec.CountFailed(), 1);
    EXPECT_LT(Commands(3, 0x2A).size(), sent + 4 + 2000);
    rectest::Device(3)->Faults().Clear();
    rec.DiscAtOnceFinishAll(1, nullptr);
}

} // namespace
