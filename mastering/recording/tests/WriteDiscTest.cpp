// The disc checks before each copy on blank, appendable, closed and missing discs of every
// family, and the Write Disc dialog's choices and the copies it hands the disc-making run.
#include "RecordingTestUtil.h"

#include "mastering/recording/DiscChecks.h"
#include "mastering/recording/RecordingIds.h"
#include "mastering/recording/WriteDiscDlg.h"

#include <cstring>

using namespace rectest;

namespace {

// Discs are put into a chosen state on an emulated recorder, then CheckDisc or the Write Disc
// dialog is run against them with queued answers. MakeDisc selects the recorder and records
// through the same recorder object the checks use, so the checks meet a disc that was really
// written. The dialog tests go one step further and replace the disc-making run with a handler
// that keeps each request, so choices on screen can be compared with what is handed on. Room on
// the disc is also tested alone, as plain arithmetic without a bus.
struct Family {
    const char* name;
    BYTE target;
};
// The targets are the ids on the test bus. Some tests pick a family by index, 1 for the Yamaha and
// 2 for the IMS, so the order matters.
const Family kFamilies[] = {{"Sony", 1}, {"Yamaha", 3}, {"IMS", 4}, {"Ricoh", 5}};

enum class DiscKind { Blank, Appendable, Closed, Missing };

// The document is a data image of 800 blocks and one track, which fits a blank disc; tests change
// the fields they are about.
class WriteDisc : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        doc = std::make_unique<CVEXMARADoc>();
        doc->NewImage(CDTYPE_DATA);
        doc->m_nTotalBlocks = 800;
        doc->m_nTrackCount = 1;
        doc->m_nSectorMode = SECTORS_MODE1;
    }
    void TearDown() override
    {
        // The handler is global and the tests' lambdas hold references to their local variables,
        // so it is removed before anything could call it again.
        SetMakeDiscHandler(nullptr);
        doc.reset();
        RecordingTest::TearDown();
    }

    // Puts the disc of the kind into the recorder's tray, writing it through the recorder object.
    void MakeDisc(const Family& f, DiscKind kind)
    {
        // A blank disc must be in the tray on entry: Blank leaves it as it is, Missing takes it
        // out and the other two kinds record on it. A failed ASSERT returns from this function but
        // not from the calling test.
        Settle();
        ASSERT_TRUE(SelectAt(*app, f.target));
        if (kind == DiscKind::Blank)
            return;
        if (kind == DiscKind::Missing) {
            Device(f.target)->RemoveDisc();
            return;
        }
        WriteSession(kind == DiscKind::Closed);
    }
    void WriteSession(bool finalize)
    {
        // 27 blocks of 2048 zero bytes, static to keep 55296 bytes off the stack.
        static BYTE data[27 * 2048];
        CRecorder& r = app->recorder;
        r.SetFailedAll(0);
        ASSERT_EQ(r.ModeSelectBlockSizeSpeed(2048, 2, 0), 1u);
        ASSERT_EQ(r.TrackOpen(0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2, 1, 0, 0), 1u);
        // 12 writes of 27 blocks make a track of 324 blocks.
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(r.TrackWrite(0, data, 27, 2048, 0, nullptr), 1u);
        ASSERT_EQ(r.TrackClose(0, FALSE, 0), 1u);
        // The second argument decides what is left behind: 1 keeps the disc appendable, 0 closes
        // it for good. The track has to be closed before this step.
        ASSERT_EQ(r.Fixation(0, finalize ? 0 : 1, 1, 0), 1u);
        // Drops the commands logged while the disc was made, so they don't mix with those of the
        // check under test.
        ClearLogs();
    }

    std::unique_ptr<CVEXMARADoc> doc;
};

} // namespace

TEST_F(WriteDisc, TheChecksTellBlankAppendableClosedAndMissingDiscsOnEveryFamily)
{
    struct Case {
        DiscKind disc;
        CDImageType kind;
        // 0 is Track-At-Once, 1 Packet Recording and 3 Disc-At-Once, the values the dialog passes
        // on and not the positions in its list.
        BYTE method;
        int result;
        UINT message;          // a message box by id, or 0
        bool warning;          // the multisession warning is shown (answered Yes)
        // Compared only when the check passes, so the refused rows leave it 0.
        BYTE tracksOnDisc;
    };
    // On an appendable disc, data brings the warning and audio does not, while Disc-At-Once and a
    // disc image are refused without it. On a closed disc, data gets both the warning and the
    // refusal.
    const Case cases[] = {
        {DiscKind::Blank, CDTYPE_DATA, 0, 1, 0, false, 0},
        {DiscKind::Blank, CDTYPE_DATA_IMAGE, 3, 1, 0, false, 0},
        {DiscKind::Appendable, CDTYPE_DATA, 0, 1, 0, true, 1},
        {DiscKind::Appendable, CDTYPE_DATA, 3, 0, IDS_DAO_NEEDS_BLANK, false, 0},
        {DiscKind::Appendable, CDTYPE_DATA_IMAGE, 0, 0, IDS_IMAGE_NEEDS_BLANK, false, 0},
        {DiscKind::Appendable, CDTYPE_AUDIO, 0, 1, 0, false, 1},
        {DiscKind::Closed, CDTYPE_DATA, 0, 0, IDS_DISC_UNRECORDABLE, true, 0},
        {DiscKind::Closed, CDTYPE_AUDIO, 0, 0, IDS_DISC_UNRECORDABLE, false, 0},
        {DiscKind::Missing, CDTYPE_DATA, 0, 0, 0, false, 0},
    };
    for (const Family& f : kFamilies) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + " disc " + std::to_string(static_cast<int>(c.disc)) + " kind " +
                         std::to_string(c.kind) + " method " + std::to_string(c.method));
            // A new bus and a new app for each pair of family and case, as the round before left a
            // recorded or missing disc behind.
            UseBus();
            app = std::make_unique<TestApp>();
            doc->m_nCDType = c.kind;
            // Filled with a pattern so that state left from the round before, or never filled in,
            // cannot pass for the expected track count.
            std::memset(doc->m_DiscState, 0xEE, sizeof doc->m_DiscState);
            MakeDisc(f, c.disc);
            // Comes after MakeDisc and before the answers are queued; the other way round it would
            // throw the new answers away.
            VxResetTestHooks();
            if (c.message)
                VxAnswerMessageBoxId(c.message, IDOK);
            if (c.warning)
                VxAnswerDialog(IDD_MULTISESSION_WARNING, VxDialogScript().Press(IDOK));
            std::string scsi;
            if (c.disc == DiscKind::Missing)
                VxAnswerDialog(IDD_SCSI_MESSAGE, VxDialogScript()
                                                     .Do([&](CWnd* d) {
                                                         CString s;
                                                         d->GetDlgItem(IDC_SCSI_MESSAGE_TEXT)->GetWindowText(s);
                                                         scsi = std::string(s);
                                                     })
                                                     .Press(IDOK));
            EXPECT_EQ(CWriteDiscDlg::CheckDisc(nullptr, doc.get(), c.method), c.result);
            // No answer may be left over: this proves that the expected box, warning or SCSI
            // message did appear.
            EXPECT_EQ(VxUnusedAnswers(), 0);
            if (c.disc == DiscKind::Missing)
                EXPECT_NE(scsi.find("Medium not present"), std::string::npos) << scsi;
            if (c.result == 1) {
                EXPECT_EQ(DiscTracks(*doc), c.tracksOnDisc);
                EXPECT_GT(DiscFreeBlocks(*doc), 300000u);
            }
        }
    }
}

// With Track-At-Once the layout plus 200 must stay below the free count: 800 + 200 is not below
// 1000 but is below 1001. Packet recording first loses 7 × (1600 / 16) + 7 = 707 of 1600 blocks,
// which leaves 893, so 692 fits and 693 does not. The counts are unsigned, so a plain subtraction
// on a tiny disc would wrap to a huge amount of room. At 15 free blocks the formula leaves 8,
// still under the 200 kept free.
TEST(DiscSpace, TwoHundredBlocksStayFreeAndPacketRecordingNeverWraps)
{
    struct Case {
        DWORD free;
        BYTE method;
        DWORD layout;
        BOOL fits;
    };
    const Case cases[] = {
        {1000, 0, 800, FALSE}, {1001, 0, 800, TRUE}, {200, 0, 0, FALSE}, {201, 0, 0, TRUE},
        {1600, 1, 692, TRUE},  {1600, 1, 693, FALSE},
        // 7 × (free / 16) + 7 is more than a small free count: nothing is usable.
        {0, 1, 0, FALSE},      {5, 1, 0, FALSE},      {6, 1, 0, FALSE},  {15, 1, 0, FALSE},
    };
    EXPECT_EQ(UsableBlocks(1600, 1), 893u);
    EXPECT_EQ(UsableBlocks(5, 1), 0u);
    for (const Case& c : cases)
        EXPECT_EQ(DiscHasRoomFor(c.free, c.method, c.layout), c.fits) << c.free << " " << int(c.method) << " " << c.layout;
}

// Replaces the bus with a single Sony whose blank disc has almost no capacity; the document and
// the clean-up come from WriteDisc.
class SmallDisc : public WriteDisc {
protected:
    std::string BusText() const override
    {
        return "[adapter 0]\n[target 0:1]\nkind = sony-cdu920s\ntray = blank\nblank-capacity = 5\n";
    }
};

TEST_F(SmallDisc, PacketRecordingOnAlmostNoFreeBlocksIsRefused)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 1));
    // Even a layout of no blocks must be refused, so the refusal comes from the disc and not from
    // the size of the image.
    doc->m_nTotalBlocks = 0;
    VxAnswerMessageBoxId(IDS_DISC_FULL, IDOK);
    EXPECT_EQ(CWriteDiscDlg::CheckDisc(nullptr, doc.get(), 1), 0);
}

TEST_F(WriteDisc, ALayoutThatWouldPassNinetyNineTracksIsRefusedWithTheDiscsCount)
{
    MakeDisc(kFamilies[1], DiscKind::Appendable);
    // Audio brings no multisession warning, so the track count is the one question left. 1 + 99
    // passes the limit of 99, while 1 + 98 just reaches it and is accepted.
    doc->m_nCDType = CDTYPE_AUDIO;
    doc->m_nTrackCount = 99;
    VxAnswerMessageBox("The current disc already has 1 tracks. Adding this CD image would exceed the maximum number (99) "
                       "of tracks.",
                       IDOK);
    EXPECT_EQ(CWriteDiscDlg::CheckDisc(nullptr, doc.get(), 0), 0);
    doc->m_nTrackCount = 98;
    EXPECT_EQ(CWriteDiscDlg::CheckDisc(nullptr, doc.get(), 0), 1);
}

TEST_F(WriteDisc, DeclinedMultisessionWarningCancels)
{
    MakeDisc(kFamilies[2], DiscKind::Appendable);
    VxAnswerDialog(IDD_MULTISESSION_WARNING, VxDialogScript().Press(IDCANCEL));
    // 7 is neither answer, so the 1 below was written by CheckDisc. The return value is 0 for a
    // refusal as well; this output is what marks the user's own cancel.
    int cancelled = 7;
    EXPECT_EQ(CWriteDiscDlg::CheckDisc(nullptr, doc.get(), 0, &cancelled), 0);
    EXPECT_EQ(cancelled, 1);
}

namespace {

// Reads the entries in list order from the live control, so it has to be called from a Do
// callback, before the dialog closes. The cast is unchecked: id must belong to a combo box.
std::vector<std::string> ComboTexts(CWnd* d, int id)
{
    std::vector<std::string> out;
    auto* cb = static_cast<CComboBox*>(d->GetDlgItem(id));
    for (int i = 0; i < cb->GetCount(); ++i) {
        CString s;
        cb->GetLBText(i, s);
        out.push_back(std::string(s));
    }
    return out;
}

int Checked(CWnd* d, int id)
{
    return static_cast<CButton*>(d->GetDlgItem(id))->GetCheck();
}

BOOL Enabled(CWnd* d, int id)
{
    return d->GetDlgItem(id)->IsWindowEnabled();
}

} // namespace

TEST_F(WriteDisc, TheRecorderDecidesTheSpeedsAndMethodsOnOffer)
{
    struct Case {
        BYTE target;
        CDImageType kind;
        BYTE imported;
        std::vector<std::string> speeds, methods;
    };
    // The Sony offers all three methods for new data; audio takes away Packet Recording and an
    // imported session takes away Disc-At-Once. The Yamaha adds 4X but has no Packet Recording,
    // and the last two recorders offer just Track-At-Once.
    const Case cases[] = {
        {1, CDTYPE_DATA, 0, {"1X (150 KB/sec)", "2X (300 KB/sec)"}, {"Track-At-Once", "Disc-At-Once", "Packet Recording"}},
        {1, CDTYPE_AUDIO, 0, {"1X (150 KB/sec)", "2X (300 KB/sec)"}, {"Track-At-Once", "Disc-At-Once"}},
        {1, CDTYPE_DATA, 1, {"1X (150 KB/sec)", "2X (300 KB/sec)"}, {"Track-At-Once", "Packet Recording"}},
        {3, CDTYPE_DATA, 0, {"1X (150 KB/sec)", "2X (300 KB/sec)", "4X (600 KB/sec)"}, {"Track-At-Once", "Disc-At-Once"}},
        {3, CDTYPE_DATA, 1, {"1X (150 KB/sec)", "2X (300 KB/sec)", "4X (600 KB/sec)"}, {"Track-At-Once"}},
        {4, CDTYPE_DATA, 0, {"1X (150 KB/sec)", "2X (300 KB/sec)"}, {"Track-At-Once"}},
        {5, CDTYPE_MIXED, 0, {"1X (150 KB/sec)", "2X (300 KB/sec)"}, {"Track-At-Once"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " kind " + std::to_string(c.kind));
        app->SetDefaultRecorder(0, c.target, 0);
        doc->m_nCDType = c.kind;
        doc->m_bSessionImported = c.imported;
        CWriteDiscDlg dlg(nullptr, doc.get());
        std::vector<std::string> speeds, methods, formats;
        CString recorder;
        // -1 is also what a combo box without a selection reports, so the later check for 1 needs
        // a real selection.
        int speedSel = -1;
        VxAnswerDialog(IDD_WRITE_DISC, VxDialogScript()
                                           .Do([&](CWnd* d) {
                                               speeds = ComboTexts(d, IDC_WD_SPEED);
                                               methods = ComboTexts(d, IDC_WD_METHOD);
                                               formats = ComboTexts(d, IDC_WD_FORMAT);
                                               speedSel = static_cast<CComboBox*>(d->GetDlgItem(IDC_WD_SPEED))->GetCurSel();
                                               d->GetDlgItem(IDC_WD_RECORDER)->GetWindowText(recorder);
                                           })
                                           .Press(IDCANCEL));
        dlg.DoModal();
        EXPECT_EQ(speeds, c.speeds);
        EXPECT_EQ(methods, c.methods);
        EXPECT_EQ(speedSel, 1) << "the model's default speed, 2X";
        // The audio layout offers three formats; the data and mixed ones here offer CD-ROM alone.
        const std::vector<std::string> audioFormats{"CD-ROM", "CD-ROM XA", "CD-DA"}, dataFormats{"CD-ROM"};
        EXPECT_EQ(formats, c.kind == CDTYPE_AUDIO ? audioFormats : dataFormats);
        EXPECT_EQ(std::string(recorder).find(" (han:0,id:" + std::to_string(c.target) + ",lun:0)") != std::string::npos,
                  true)
            << recorder;
    }
}

TEST_F(WriteDisc, DiscAtOnceLocksFinalizeAndTrackAtOnceGivesTheSessionControlsBack)
{
    app->SetDefaultRecorder(0, 1, 0);
    CWriteDiscDlg dlg(nullptr, doc.get());
    // Starts with the session to be closed, the state in which Finalize and the format can be
    // used.
    dlg.m_nCloseSession = 1;
    struct State {
        int finalize, single;
        BOOL finalizeOn, closeOn, simulateOn, formatOn;
    };
    std::vector<State> seen;
    // Takes a snapshot at each stop of the script, in the field order of State; the dialog is gone
    // by the time they are checked.
    auto look = [&](CWnd* d) {
        seen.push_back({Checked(d, IDC_WD_FINALIZE), Checked(d, IDC_WD_SINGLE_TRACK), Enabled(d, IDC_WD_FINALIZE),
                        Enabled(d, IDC_WD_CLOSE_SESSION), Enabled(d, IDC_WD_SIMULATE), Enabled(d, IDC_WD_FORMAT)});
    };
    VxAnswerDialog(IDD_WRITE_DISC, VxDialogScript()
                                       .Do(look)
                                       .Select(IDC_WD_METHOD, 1)   // Disc-At-Once
                                       .Do(look)
                                       .Select(IDC_WD_METHOD, 2)   // Packet Recording
                                       .Do(look)
                                       .Select(IDC_WD_METHOD, 0)
                                       .SetCheck(IDC_WD_CLOSE_SESSION, 0)
                                       .Do(look)
                                       .Press(IDCANCEL));
    dlg.DoModal();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].finalize, 0);
    EXPECT_TRUE(seen[0].finalizeOn && seen[0].closeOn && seen[0].simulateOn && seen[0].formatOn);
    EXPECT_EQ(seen[1].finalize, 1);
    EXPECT_EQ(seen[1].single, 1);
    EXPECT_FALSE(seen[1].finalizeOn || seen[1].closeOn);
    EXPECT_TRUE(seen[1].simulateOn);
    EXPECT_FALSE(seen[2].simulateOn) << "packet recording cannot be simulated";
    // The tick that Disc-At-Once forced is taken back when another method is chosen, so it does
    // not finalize a later disc by accident.
    EXPECT_EQ(seen[2].finalize, 0);
    EXPECT_TRUE(seen[2].closeOn && seen[2].finalizeOn);
    // Without closing the session there is nothing to finalize, so Finalize and the format are
    // disabled while Simulate stays.
    EXPECT_FALSE(seen[3].finalizeOn || seen[3].formatOn);
    EXPECT_TRUE(seen[3].simulateOn);
}

TEST_F(WriteDisc, EachCopyIsCheckedAndHandedToTheRunUntilThePromptIsCancelled)
{
    Settle();
    app->SetDefaultRecorder(0, 3, 0);
    ASSERT_TRUE(app->recorder.SelectDefault());
    std::vector<DISC_RUN_REQUEST> runs;
    SetMakeDiscHandler([&](CVEXMARADoc* d, const DISC_RUN_REQUEST& rq) {
        EXPECT_EQ(d, doc.get());
        runs.push_back(rq);
        return 121;   // a failed copy does not stop the next
    });
    CWriteDiscDlg dlg(nullptr, doc.get());
    dlg.m_nCloseSession = 1;
    dlg.m_nKeepOrder = 1;
    // One answer for three copies: the confirmation comes once, before the first.
    VxAnswerMessageBoxId(IDS_CONFIRM_WRITE, IDYES);
    // The prompt for copy 2 is answered with Retry, the one for copy 3 with Cancel.
    std::vector<std::string> prompts;
    auto prompt = [&](int button) {
        return VxDialogScript()
            .Do([&](CWnd* d) {
                CString s;
                d->GetDlgItem(IDC_CHECK_DISC_TEXT)->GetWindowText(s);
                prompts.push_back(std::string(s));
            })
            .Press(button);
    };
    // Answers for the same dialog are used in the order they are queued. Copy 1 has no prompt, so
    // OK lets copy 2 run and Cancel stops before copy 3, which gives two runs out of three.
    VxAnswerDialog(IDD_CHECK_DISC, prompt(IDOK));
    VxAnswerDialog(IDD_CHECK_DISC, prompt(IDCANCEL));
    VxAnswerDialog(IDD_WRITE_DISC, VxDialogScript()
                                       .SetText(IDC_WD_COPIES, "3")
                                       .Select(IDC_WD_SPEED, 2)   // 4X
                                       .SetCheck(IDC_WD_FINALIZE, 1)
                                       .Press(IDC_WD_WRITE)
                                       .Press(IDCANCEL));
    dlg.DoModal();
    ASSERT_EQ(runs.size(), 2u);
    // The prompt says completed although the handler returned a failure for that copy. Its numbers
    // count from 1, nCopy from 0.
    EXPECT_EQ(prompts, (std::vector<std::string>{
                           "Copy #1 completed.\nPlease insert the next CD-R disc into the CD-Recorder.",
                           "Copy #2 completed.\nPlease insert the next CD-R disc into the CD-Recorder."}));
    for (int i = 0; i < 2; ++i) {
        const DISC_RUN_REQUEST& rq = runs[static_cast<size_t>(i)];
        EXPECT_EQ(rq.nCopy, i);
        EXPECT_EQ(rq.dwWriteMode, 3u);
        // The speed itself, 4, and not its position 2 in the list.
        EXPECT_EQ(rq.bSpeed, 4);
        EXPECT_EQ(rq.bMethod, 0);
        EXPECT_EQ(rq.bFormat, 1);
        EXPECT_EQ(rq.nCloseSession, 1);
        EXPECT_EQ(rq.nFinalize, 1);
        EXPECT_EQ(rq.nKeepOrder, 1);
        EXPECT_EQ(rq.recorder.target, 3);
        EXPECT_EQ(rq.pRecorder, &app->recorder);
    }
}

TEST_F(WriteDisc, SimulateAsksNothingAndAStoppedRunEndsTheCopies)
{
    Settle();
    app->SetDefaultRecorder(0, 1, 0);
    ASSERT_TRUE(app->recorder.SelectDefault());
    std::vector<DISC_RUN_REQUEST> runs;
    SetMakeDiscHandler([&](CVEXMARADoc*, const DISC_RUN_REQUEST& rq) {
        runs.push_back(rq);
        // Unlike the 121 of the test before, this result ends the whole series, so one run is made
        // although two copies were asked for.
        return 110;
    });
    CWriteDiscDlg dlg(nullptr, doc.get());
    // No answers are queued for the confirmation or the disc prompt, as a simulation should show
    // neither.
    VxAnswerDialog(IDD_WRITE_DISC, VxDialogScript()
                                       .SetText(IDC_WD_COPIES, "2")
                                       .Select(IDC_WD_METHOD, 1)   // Disc-At-Once
                                       .Press(IDC_WD_SIMULATE)
                                       .Press(IDCANCEL));
    dlg.DoModal();
    ASSERT_EQ(runs.size(), 1u);
    // 4 asks for a simulation, where a real write passes 3. Disc-At-Once is position 1 in the list
    // but goes out as method 3, and it sets Finalize without the script touching it.
    EXPECT_EQ(runs[0].dwWriteMode, 4u);
    EXPECT_EQ(runs[0].bMethod, 3);
    EXPECT_EQ(runs[0].nFinalize, 1);
    EXPECT_EQ(runs[0].bSpeed, 2);
}
