// Runs that meet faults of the recorder (a medium error, a time-out, a full disc, a disc taken
// out, a request that never completes), of their sources, or the user's stop: each ends with its
// result and messages, leaves nothing behind, and leaves a disc it did not write on as it was.
#include "WritingTestUtil.h"

#include "platform/aspi/aspiemu.h"
#include "platform/devices/recorders/recorder.h"

using namespace wtest;

namespace {

struct FaultCase {
    const char* name;
    BYTE target;
    const char* rule;   // %s: the family's write opcode
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class FaultRun : public WritingTest {
protected:
    void SetUp() override
    {
        WritingTest::SetUp();
        doc.NewImage(CDTYPE_DATA);
        doc.m_nFileNameOption = FILENAMES_JOLIET;
        doc.m_nSectorMode = SECTORS_MODE1;
        SetVolume(doc, "FAULTS");
        WriteData(src / "SMALL.TXT", 10 * 1024, 31);
        WriteData(src / "LARGE.BIN", 1024 * 1024, 32);
        WriteData(src / "OTHER.BIN", 300 * 1024, 33);
        AddFromDisk(doc, src / "SMALL.TXT");
        large = AddFromDisk(doc, src / "LARGE.BIN");
        AddFromDisk(doc, src / "OTHER.BIN");
        app->m_bUseLogFile = TRUE;
        app->m_strLogFileName = (out / "ERROR.LOG").string().c_str();
        CLogFile::ResetFirstOpen();
    }

    // What the dialog showed when the run finished.
    void WatchEnd()
    {
        CWriteProgressDlg::SetObserver([this](CWriteProgressDlg& dlg, CWriteProgressDlg::Phase phase) {
            if (phase != CWriteProgressDlg::PHASE_FINISHED)
                return;
            status = dlg.GetItemText(IDC_WP_STATUS);
            viewErrors = dlg.IsItemShown(IDC_WP_VIEW_ERRORS) && dlg.IsItemEnabled(IDC_WP_VIEW_ERRORS);
        });
    }

    // Nothing of the run is left: no temporary file, no request outstanding, no write pending.
    void NothingLeft()
    {
        EXPECT_TRUE(TempFolderEmpty());
        EXPECT_EQ(vx::aspi::PendingRequests(), 0u);
        EXPECT_EQ(g_bWritePending.load(), 0);
        EXPECT_FALSE(doc.m_bRecording);
        EXPECT_FALSE(doc.m_bUseRecordingBlocks);
    }

    std::string Log() { return ReadText((out / "ERROR.LOG").string()); }

    CVEXMARADoc doc;
    CFileNode* large = nullptr;
    std::string status;
    bool viewErrors = false;
};

class RecorderFaults : public FaultRun, public ::testing::WithParamInterface<FaultCase> {};

} // namespace

TEST_P(RecorderFaults, EndTheRunAsAFailureAndCloseTheSession)
{
    const FaultCase& c = GetParam();
    char op[8], rule[160];
    std::snprintf(op, sizeof op, "0x%02X", WriteOpcode(c.target));
    std::snprintf(rule, sizeof rule, c.rule, op);
    ASSERT_TRUE(SelectAt(*app, c.target));
    AddFault(c.target, rule);
    WatchEnd();
    EXPECT_EQ(Make(doc, c.target), MAKEDISC_FAILED) << rule;
    EXPECT_EQ(std::string(status), "Write disc with errors.");
    EXPECT_TRUE(viewErrors);
    EXPECT_FALSE(app->recorder.m_errors.IsEmpty());
    // The log has the start record, the error and the end.
    const std::string log = Log();
    EXPECT_NE(log.find("Start making disc"), std::string::npos) << log;
    EXPECT_NE(log.find("SCSI error ("), std::string::npos) << log;
    EXPECT_NE(log.find("End making disc"), std::string::npos) << log;
    // The track was opened: the session is closed after the failure, its result ignored.
    EXPECT_GE(Commands(c.target, FixationOpcode(c.target)).size(), 1u);
    NothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RecorderFaults,
    ::testing::Values(FaultCase{"SonyMediumError", kSony, "op=%s nth=3 check=3/0C/00"},
                      FaultCase{"YamahaMediumError", kYamaha, "op=%s nth=3 check=3/0C/00"},
                      FaultCase{"ImsMediumError", kIms, "op=%s nth=3 check=3/0C/00"},
                      FaultCase{"RicohMediumError", kRicoh, "op=%s nth=3 check=3/0C/00"},
                      FaultCase{"SonyTimeOut", kSony, "op=%s nth=2 host=0x09"},
                      FaultCase{"ImsTimeOut", kIms, "op=%s nth=2 host=0x09"},
                      FaultCase{"YamahaDiscRemoved", kYamaha, "op=%s nth=4 times=0 check=2/3A/00"},
                      FaultCase{"RicohDiscRemoved", kRicoh, "op=%s nth=4 times=0 check=2/3A/00"}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST_F(FaultRun, AFullDiscRefusesTheBlocksThatDoNotFit)
{
    for (BYTE target : {kSony, kYamaha}) {
        InsertBlank(target, 400);
        Settle();
        ASSERT_TRUE(SelectAt(*app, target));
        ASSERT_TRUE(CheckDisc(app->recorder, doc));
        // As if the disc had said it had room.
        DiscFreeBlocks(&doc) = 333000;
        WatchEnd();
        const BYTE format = 1;
        EXPECT_EQ(MakeDisc(&doc, nullptr, 0, WRITEMODE_WRITE, 2, 0, TRUE, FALSE, format, 0, TRUE), MAKEDISC_FAILED)
            << int(target);
        EXPECT_EQ(std::string(status), "Write disc with errors.");
        EXPECT_FALSE(app->recorder.m_errors.IsEmpty());
        NothingLeft();
    }
}

TEST_F(FaultRun, APostedWriteThatNeverCompletesIsAbortedAfterTheTimeOut)
{
    ASSERT_TRUE(SelectAt(*app, kIms));
    AddFault(kIms, "op=0x2A nth=3 hang");
    WatchEnd();
    EXPECT_EQ(Make(doc, kIms), MAKEDISC_FAILED);
    EXPECT_EQ(Messages(), std::vector<std::string>{"ASPI posting time out."});
    EXPECT_EQ(std::string(status), "Write disc with errors.");
    // No write after the lost one: its block and buffers were given back first.
    EXPECT_EQ(Commands(kIms, 0x2A).size(), 3u);
    NothingLeft();
}

TEST_F(FaultRun, APostedWriteTheManagerRefusesAtOnceStopsTheRunAtOnce)
{
    ASSERT_TRUE(SelectAt(*app, kYamaha));
    AddFault(kYamaha, "op=0x2A nth=2 aspi=0x81");
    WatchEnd();
    EXPECT_EQ(Make(doc, kYamaha), MAKEDISC_FAILED);
    EXPECT_EQ(Commands(kYamaha, 0x2A).size(), 2u);
    NothingLeft();
}

TEST_F(FaultRun, AnAppendableDiscThatReceivedNothingIsStillAppendable)
{
    ASSERT_EQ(Make(doc, kYamaha), 0) << testing::PrintToString(Messages());
    auto before = TrayDisc(kYamaha);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->state, vx::dev::DiscState::Appendable);
    const std::string description = before->Describe();

    // A second session whose very first block is refused.
    CVEXMARADoc second;
    second.NewImage(CDTYPE_DATA);
    SetVolume(second, "SECOND");
    second.m_nSectorMode = SECTORS_MODE1;
    AddFromDisk(second, src / "LARGE.BIN");
    AddFault(kYamaha, "op=0x2A nth=1 times=0 check=3/0C/00");
    EXPECT_EQ(Make(second, kYamaha), MAKEDISC_FAILED);
    auto after = TrayDisc(kYamaha);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->state, vx::dev::DiscState::Appendable);
    EXPECT_EQ(after->sessions.size(), before->sessions.size());
    EXPECT_EQ(after->Describe(), description);
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(FaultRun, TheUserStopsASimulationAndNothingIsLeft)
{
    for (BYTE method : {WRITEMETHOD_TAO, WRITEMETHOD_DAO}) {
        InsertBlank(kSony);
        Settle();
        CWriteProgressDlg::SetObserver([this](CWriteProgressDlg& dlg, CWriteProgressDlg::Phase phase) {
            if (phase == CWriteProgressDlg::PHASE_PROGRESS && dlg.m_nPercent >= 1 && !dlg.m_bStop)
                dlg.OnCancel();  // Esc in a test write
            if (phase == CWriteProgressDlg::PHASE_FINISHED)
                status = dlg.GetItemText(IDC_WP_STATUS);
        });
        EXPECT_EQ(Make(doc, kSony, WRITEMODE_TEST, method), MAKEDISC_STOPPED) << int(method);
        EXPECT_EQ(std::string(status), "User aborted.");
        EXPECT_TRUE(Device(kSony)->TrayIsOpen());
        auto recorder = std::dynamic_pointer_cast<vxrec::Recorder>(Device(kSony));
        ASSERT_TRUE(recorder);
        EXPECT_FALSE(recorder->DiscAtOnceActive());
        EXPECT_FALSE(recorder->TrackIsOpen());
        EXPECT_EQ(TrayDisc(kSony)->state, vx::dev::DiscState::Blank);
        EXPECT_TRUE(Messages().empty());
        NothingLeft();
    }
}

TEST_F(FaultRun, ASourceThatEndsEarlyIsWrittenAsZerosAndSaidInTheLog)
{
    // The large file is read in place; it loses its end while the run writes.
    bool cut = false;
    CWriteProgressDlg::SetObserver([&](CWriteProgressDlg& dlg, CWriteProgressDlg::Phase phase) {
        if (phase == CWriteProgressDlg::PHASE_PROGRESS && !cut && dlg.m_nPercent > 0) {
            fs::resize_file(src / "LARGE.BIN", 100 * 1024);
            cut = true;
        }
        if (phase == CWriteProgressDlg::PHASE_FINISHED)
            status = dlg.GetItemText(IDC_WP_STATUS);
    });
    EXPECT_EQ(Make(doc, kIms), MAKEDISC_FILE_ERROR);
    EXPECT_EQ(std::string(status), "Write disc is done with errors.\nPlease view the log file for errors.");
    EXPECT_NE(Log().find("File size chanaged in " + (src / "LARGE.BIN").string() + "\r\n"), std::string::npos) << Log();
    // The track keeps its length, so every later file is where the layout put it.
    auto disc = TrayDisc(kIms);
    ASSERT_TRUE(disc);
    ASSERT_EQ(disc->sessions.size(), 1u);
    EXPECT_EQ(disc->UserBlocks(disc->sessions[0].tracks[0], false), doc.m_nSessionBlocks);
    NothingLeft();
}

TEST_F(FaultRun, ATemporaryFileShorterThanPlannedFailsTheTrack)
{
    // The large file comes first in recording order, so its temporary file is read after it.
    app->m_nSmallFileThresholdKB = 200;
    bool cut = false;
    CWriteProgressDlg::SetObserver([&](CWriteProgressDlg& dlg, CWriteProgressDlg::Phase phase) {
        if (phase != CWriteProgressDlg::PHASE_PROGRESS || cut || dlg.m_nPercent == 0)
            return;
        for (const auto& e : fs::recursive_directory_iterator(temp))
            if (e.is_regular_file() && e.path().filename() != "~~000000.TMP")
                fs::resize_file(e.path(), 2048);
        cut = true;
    });
    EXPECT_EQ(Make(doc, kIms, WRITEMODE_WRITE, WRITEMETHOD_TAO, TRUE, FALSE), MAKEDISC_FAILED);
    EXPECT_TRUE(cut);
    EXPECT_NE(Log().find("File size chanaged in "), std::string::npos) << Log();
    NothingLeft();
}

TEST_F(FaultRun, AWaitedWriteThatNeverCompletesEndsTheRun)
{
    // The Sony drives are never written with posting: the driver's own wait ends it.
    ASSERT_TRUE(SelectAt(*app, kSony));
    AddFault(kSony, "op=0xE1 nth=2 hang");
    WatchEnd();
    EXPECT_EQ(Make(doc, kSony), MAKEDISC_FAILED);
    EXPECT_EQ(std::string(status), "Write disc with errors.");
    NothingLeft();
}
