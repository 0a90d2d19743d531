// Each family's operations reach its driver (the emulated drive's command log shows what went
// out), the retry rules of TEST UNIT READY, the disc-at-once pregap and the all-recorders loop.
#include "RecordingTestUtil.h"

#include "mastering/recording/RecorderDispatch.h"
#include "mastering/recording/RecordingIds.h"

#include <cstring>

using namespace rectest;

namespace {

// One driver family and what its drive on adapter 0 should have in the command log after a track
// of four writes and a fixation.
struct FamilyRow {
    const char* name;
    BYTE target;
    BYTE writeOpcode;
    size_t writes;  // the Ricoh's first block goes out with its WRITE TRACK
    BYTE fixationOpcode;
    // Tells which structure the disc information holds: with 1 the bytes are read as
    // SONY_DISC_INFO, with 0 as the common DISC_INFO.
    BYTE layoutTag;
};

// 0x2A is the standard WRITE(10). The opcodes from 0xE1 up lie in the vendor range of SCSI, which
// is why they differ between the families.
const FamilyRow kFamilies[] = {
    {"Sony", 1, 0xE1, 4, 0xF1, 1},
    {"Yamaha", 3, 0x2A, 4, 0xE9, 0},
    {"IMS", 4, 0x2A, 4, 0xE9, 0},
    {"Ricoh", 5, 0x2A, 3, 0xE9, 0},
};


// Answers the SCSI Message dialog once and keeps the text it showed.
void AnswerScsiMessage(std::string* shown)
{
    // The lambda runs later, when the dialog comes up, so the string behind the pointer must live
    // until then. The text is read before IDOK closes the dialog.
    VxAnswerDialog(IDD_SCSI_MESSAGE, VxDialogScript()
                                         .Do([shown](CWnd* d) {
                                             CString s;
                                             d->GetDlgItem(IDC_SCSI_MESSAGE_TEXT)->GetWindowText(s);
                                             *shown = std::string(s);
                                         })
                                         .Press(IDOK));
}

} // namespace

using RecorderDispatch = RecordingTest;

TEST_F(RecorderDispatch, EveryFamilyWritesATrackThroughItsDriver)
{
    static BYTE data[27 * 2048];
    for (const FamilyRow& f : kFamilies) {
        SCOPED_TRACE(f.name);
        // Fresh discs raise a unit attention, which would otherwise be the answer to the first
        // command of the run.
        Settle();
        ASSERT_TRUE(SelectAt(*app, f.target));
        // A recorder marked as failed is skipped by the operations, so a mark left standing would
        // make the counts below come out as 0.
        app->recorder.SetFailedAll(0);
        CRecorder& r = app->recorder;
        EXPECT_EQ(r.ModeSelectBlockSizeSpeed(2048, 2, 0), 1u);
        EXPECT_EQ(r.TrackOpen(0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2, 1, 0, 0), 1u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r.TrackWrite(0, data, 27, 2048, 0, nullptr), 1u);
        EXPECT_EQ(r.TrackClose(0, FALSE, 0), 1u);
        EXPECT_EQ(r.Fixation(0, 1, 1, 0), 1u);
        // SelectAt cleared the logs, so these counts cover this family's run alone: four calls of
        // 27 blocks each.
        EXPECT_EQ(Commands(f.target, f.writeOpcode).size(), f.writes);
        ASSERT_EQ(Commands(f.target, f.fixationOpcode).size(), 1u);
        EXPECT_EQ(VxMessageBoxes().size(), 0u);
        EXPECT_TRUE(r.m_errors.IsEmpty());

        DISC_INFO info;
        // The 0xEE fill makes a tag that was never written show up, since it would match neither 0
        // nor 1.
        std::memset(&info, 0xEE, sizeof info);
        EXPECT_EQ(r.GetDiscSessionTrackInfo(0, &info), 1u);
        EXPECT_EQ(info.bLayoutTag, f.layoutTag);
        EXPECT_NE(CRecorder::GetDiscSummary(&info) & 0xFFFF, 0u) << "the summary sums the track lengths";
    }
}

TEST_F(RecorderDispatch, YamahaOpenTakesFixedWriteTrackFlags)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 3));
    // Here the fifth and sixth arguments are 3 and 1, where the other tests pass 1 and 0. Bits 3
    // to 5 of CDB byte 6 must still come out as 0x08.
    EXPECT_EQ(app->recorder.TrackOpen(0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2, 3, 1, 0), 1u);
    const auto opens = Commands(3, 0xE6);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].cdb[6] & 0x38, 0x08);
}

TEST_F(RecorderDispatch, SonyTestWriteIsSelectedOnlyAfterTheSpeed)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 1));
    // Counts the MODE SELECT(6) commands that carry page 0x20. The page follows a 4-byte header
    // and an 8-byte block descriptor, so its code is at offset 12; the mask drops the two upper
    // bits, and the size check passes over shorter parameter lists.
    auto testWritePages = [] {
        size_t n = 0;
        for (const auto& e : Commands(1, 0x15))
            n += e.dataOut.size() > 12 && (e.dataOut[12] & 0x3F) == 0x20;
        return n;
    };
    EXPECT_EQ(app->recorder.ModeSelectBlockSizeSpeed(2048, 2, 1), 1u);
    EXPECT_EQ(testWritePages(), 1u);

    Device(1)->Log().Clear();
    // With times=0 the fault does not run out. The check value is sense key, ASC and ASCQ, and the
    // first two reappear in the dialog text.
    AddFault(1, "op=0x15 times=0 check=5/26/00");
    std::string shown;
    AnswerScsiMessage(&shown);
    EXPECT_EQ(app->recorder.ModeSelectBlockSizeSpeed(2048, 2, 1), 4u);
    // The speed is refused first, so the test write page must not follow it, and the recorder ends
    // up marked as failed.
    EXPECT_EQ(testWritePages(), 0u);
    EXPECT_EQ(shown, "Invalid field parameter list\n\n(Sense Key: 05H  ASC: 26H)");
    EXPECT_EQ(RecorderFailed(app->recorder.m_selected[0]), 1);
}

TEST_F(RecorderDispatch, TestUnitReadyTriesSixTimesAndThenReports)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 4));
    AddFault(4, "op=0x00 times=0 check=2/04/00");
    // The start value 7 shows that a failing call really stores 0 and does not just leave the
    // variable alone.
    DWORD ready = 7;
    // With 0 as the last argument the failure comes back without a dialog, so no answer is
    // prepared yet. The second call passes 1 and needs one.
    EXPECT_EQ(app->recorder.TestUnitReady(0, &ready, 0), 4u);
    EXPECT_EQ(ready, 0u);
    EXPECT_EQ(Commands(4, 0x00).size(), 6u);
    std::string shown;
    AnswerScsiMessage(&shown);
    EXPECT_EQ(app->recorder.TestUnitReady(0, &ready, 1), 4u);
    EXPECT_EQ(shown, "Drive not ready\n\n(Sense Key: 02H  ASC: 04H)");
}

TEST_F(RecorderDispatch, MediumChangedStartsTheTriesAgainUntilTheDriveSettles)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 3));
    // Eight refusals are more than the six tries a drive that is not ready gets. Sense 6/28 does
    // not use those tries up, so the ninth command succeeds and the log holds 8 + 1 = 9.
    AddFault(3, "op=0x00 times=8 check=6/28/00");
    DWORD ready = 0;
    EXPECT_EQ(app->recorder.TestUnitReady(0, &ready, 1), 1u);
    EXPECT_EQ(ready, 1u);
    EXPECT_EQ(Commands(3, 0x00).size(), 9u);
}

TEST_F(RecorderDispatch, ADriveThatNeverSettlesEndsTheTriesOnTheTickClock)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 5));
    AddFault(5, "op=0x00 times=0 check=6/28/00");
    // The clock moves by 50 instead of the fixture's 1, so the time limit of the loop is reached
    // after fewer commands.
    VxSetTestClock(1000, 50);
    std::string shown;
    AnswerScsiMessage(&shown);
    DWORD ready = 0;
    EXPECT_EQ(app->recorder.TestUnitReady(0, &ready, 1), 4u);
    // Only a lower bound is checked: more than six commands show that the count of tries did not
    // end the loop, and the exact number depends on the clock.
    EXPECT_GT(Commands(5, 0x00).size(), 6u);
    EXPECT_EQ(shown, "Medium changed\n\n(Sense Key: 06H  ASC: 28H)");
}

TEST_F(RecorderDispatch, YamahaPregapGoesInChunksOfTheBuffer)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 3));
    // The drive takes blocks once a disc-at-once recording of an audio track has started.
    const BYTE cue[] = {0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0x01, 0x01, 0x00, 0x00, 0, 0, 0, 0,
                        0x01, 0x01, 0x01, 0x00, 0, 0, 0x02, 0, 0x01, 0xAA, 0x01, 0x00, 0, 0, 0x06, 0};
    // The sheet has four entries of 8 bytes: lead-in, track 1 index 0 at 00:00:00, index 1 at
    // 00:02:00 and lead-out 0xAA at 00:06:00. The gap between the indexes is 2 seconds, which at
    // 75 blocks a second is the pregap of 150 blocks written below.
    ASSERT_EQ(app->recorder.DiscAtOnceStart(3, 3, 2, 0, cue, sizeof cue, 1, 1, nullptr), 1u);
    // 63504 bytes hold exactly 27 blocks of 2352. The 0x5A fill makes it visible that the call
    // clears the buffer before sending it.
    std::vector<BYTE> buffer(63504, 0x5A);
    EXPECT_EQ(app->recorder.DiscAtOnceWritePregap(150, 2352, buffer.data(), static_cast<DWORD>(buffer.size()), 1, nullptr), 1u);
    std::vector<uint32_t> chunks;
    for (const auto& e : Commands(3, 0x2A))
        chunks.push_back(e.bufLen / 2352);
    // 150 blocks are five full buffers of 27, that is 135, and a rest of 15.
    EXPECT_EQ(chunks, (std::vector<uint32_t>{27, 27, 27, 27, 27, 15}));
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 63504);
}

TEST_F(RecorderDispatch, OnlyTheYamahaFamilyGetsThePregapFromTheHost)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 4));
    std::vector<BYTE> buffer(63504, 0x5A);
    // For this drive the call still succeeds and clears the buffer but sends nothing, so the
    // caller needs no case of its own for the family.
    EXPECT_EQ(app->recorder.DiscAtOnceWritePregap(150, 2352, buffer.data(), 63504, 0, nullptr), 1u);
    EXPECT_TRUE(Commands(4).empty());
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 63504);
}

TEST_F(RecorderDispatch, AFailedRecorderIsSkippedUnlessForced)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 3));
    AddFault(3, "op=0xE6 check=5/24/00");
    // The list flag lists the failure once and shows nothing.
    const DWORD r = app->recorder.TrackOpen(0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2, 1, 0, 1);
    // Success is told by the low word alone; the error list keeps the whole status value.
    EXPECT_NE(LOWORD(r), 1);
    EXPECT_TRUE(app->recorder.AllFailed());
    ASSERT_EQ(app->recorder.m_errors.GetCount(), 1);
    // The entry copies the sense data and the CDB of the failed command, so it can be reported
    // after later commands have gone out.
    RECORDER_ERROR e;
    ASSERT_TRUE(app->recorder.m_errors.GetAt(0, e));
    EXPECT_EQ(e.driverType, 3);
    EXPECT_EQ(e.status, r);
    EXPECT_EQ(e.senseKey, 5);
    EXPECT_EQ(e.asc, 0x24);
    EXPECT_EQ(e.cdb[0], 0xE6);
    EXPECT_EQ(e.cdbLength, 10);
    EXPECT_EQ(VxMessageBoxes().size() + VxDialogsRun().size(), 0u);

    Device(3)->Log().Clear();
    // The second argument forces the call. Without it a marked recorder gives 1 and receives
    // nothing; with TRUE the command goes out despite the mark.
    EXPECT_EQ(app->recorder.TrackClose(0, FALSE, 1), 1u);
    EXPECT_EQ(app->recorder.Fixation(0, 1, 1, 1), 1u);
    EXPECT_TRUE(Commands(3).empty());
    app->recorder.TrackClose(0, TRUE, 1);
    EXPECT_FALSE(Commands(3).empty());
    app->recorder.SetFailedAll(0);
    EXPECT_FALSE(app->recorder.AllFailed());
}

class RecorderDispatchNoLibrary : public RecordingTest {
protected:
    std::string BusText() const override
    {
        // The lower-case vendor of target 1 is accepted by the model table but matches no driver
        // type, so the recorder is listed with type 0.
        return "[adapter 0]\n"
               "[target 0:1]\nkind = philips-cdd2000\nvendor = philips\ntray = blank\n"
               "[target 0:2]\nkind = ims-cdd521\ntray = blank\n"
               "[target 0:3]\nkind = ims-cdd2000\ntray = blank\n";
    }
};

TEST_F(RecorderDispatchNoLibrary, ADriverTypeWithoutALibrarySendsNothing)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 1));
    ASSERT_EQ(app->recorder.m_selected[0].driverType, 0);
    static BYTE data[2048];
    CRecorder& r = app->recorder;
    // With type 0 these calls all return 1, so the empty log at the end is what proves that
    // nothing was sent.
    EXPECT_EQ(r.OpenTray(0), 1u);
    EXPECT_EQ(r.TrackOpen(0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2, 1, 0, 0), 1u);
    EXPECT_EQ(r.TrackWrite(0, data, 1, 2048, 0, nullptr), 1u);
    EXPECT_EQ(r.TrackClose(0, FALSE, 0), 1u);
    EXPECT_EQ(r.Fixation(0, 1, 1, 0), 1u);
    DISC_INFO info;
    EXPECT_EQ(r.GetDiscSessionTrackInfo(0, &info), 1u);
    EXPECT_EQ(info.bLayoutTag, 0);
    EXPECT_TRUE(Commands(1).empty());
}

TEST_F(RecorderDispatchNoLibrary, TheNextWritableAddressOfSuchADriveIsAFailureNotAGuess)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 1));
    // The answer has to be in place before the call that shows the box. The address must change
    // from 0xDEADBEEF to 0, so that no caller goes on with an old value.
    VxAnswerMessageBox("CDR_FirstWritableAddr: not support", IDOK);
    DWORD address = 0xDEADBEEF;
    EXPECT_EQ(app->recorder.FirstWritableAddr(0, 0, 0, 1, 0, &address), static_cast<DWORD>(SS_INVALID_CMD));
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(VxMessageBoxes().size(), 1u);
}

TEST_F(RecorderDispatchNoLibrary, DiscAtOnceReachesOnlyTheDrivesThatTakeACueSheet)
{
    Settle();
    static const BYTE cue[16] = {0x41, 0, 0, 0x10};
    ASSERT_TRUE(SelectAt(*app, 2));  // CDD521
    EXPECT_EQ(app->recorder.DiscAtOnceStart(1, 1, 2, 1, cue, sizeof cue, 0, 1, nullptr), 1u);
    EXPECT_TRUE(Commands(2).empty());
    ASSERT_TRUE(SelectAt(*app, 3));  // CDD2000
    // The result is left open here because the sheet is only a stub; what counts is that a command
    // reached the drive.
    app->recorder.DiscAtOnceStart(1, 1, 2, 1, cue, sizeof cue, 0, 1, nullptr);
    EXPECT_FALSE(Commands(3).empty());
}

TEST(RecorderDiscSummary, SumsTheTrackLengthsOfEitherLayout)
{
    DISC_INFO info;
    std::memset(&info, 0, sizeof info);
    info.bFirstSession = 1;
    info.bTracks = 3;
    info.bTrackEntries = 2;
    info.tracks[0].dwLength = 0x1FFFF;
    info.tracks[1].dwLength = 0x00003;
    info.tracks[2].dwLength = 0x10000;  // beyond the entries filled
    // The top byte is the session number, the next the track count, and the low word the sum of
    // the lengths cut to 16 bits: 0x1FFFF + 0x3 = 0x20002 leaves 0x0002.
    EXPECT_EQ(CRecorder::GetDiscSummary(&info), 0x01030002u);

    std::memset(&info, 0, sizeof info);
    // The Sony view lies over the same memory, so the structure is cleared first and the tag,
    // which selects this view, is set after the fields. 1234 is 0x04D2.
    auto& sony = reinterpret_cast<SONY_DISC_INFO&>(info);
    sony.bSessions = 2;
    sony.bTracks = 4;
    sony.bTrackEntries = 1;
    sony.tracks[0].dwLength = 1234;
    info.bLayoutTag = 1;
    EXPECT_EQ(CRecorder::GetDiscSummary(&info), 0x020404D2u);
}
