// The disc information pages over blank, appendable and closed discs in a Sony and a Yamaha
// recorder: their summary fields and rows, Eject, Close Session, Recover and Read Track.
#include "ReaderToolsTestUtil.h"

#include "mastering/model/ModelIds.h"
#include "mastering/recording/RecordingIds.h"

#include <filesystem>
#include <map>

using namespace tooltest;

namespace {

// What a page shows.
struct Shown {
    // Keyed by control id, so a whole page compares in one step and a mismatch prints every field.
    std::map<int, std::string> fields;
    std::vector<std::string> rows;
    // Whether each button was enabled at the moment of the look, not whether it was pressed.
    bool readTrack = false, recover = false, closeSession = false;
};

const int kSonyFields[] = {IDC_DI_STYLE, IDC_DI_DISC_TYPE, IDC_DI_STATUS, IDC_DI_TRACKS,
                           IDC_DI_SESSIONS, IDC_DI_CAPACITY, IDC_DI_FREE};
const int kStdFields[] = {IDC_DI_WRITE_PROTECTED, IDC_DI_DIMENSION, IDC_DI_HYBRID, IDC_DI_WO_AREA,
                          IDC_DI_DISC_TYPE, IDC_DI_FINISHED_SESSIONS, IDC_DI_UNFINISHED_SESSION,
                          IDC_DI_TRACKS, IDC_DI_CAPACITY, IDC_DI_FREE};

// Copies the texts, rows and button states out of the live page. It has to run inside a script
// step, because the controls are gone once the sheet closes; the tests compare the copies
// afterwards.
Shown Look(CWnd* sheet, bool sony)
{
    Shown s;
    auto* ps = static_cast<CPropertySheet*>(sheet);
    CWnd* page = ps->GetPage(0);
    // The two arrays differ in length, so they have no common type for the conditional; both are
    // turned into vectors first.
    for (int id : sony ? std::vector<int>(std::begin(kSonyFields), std::end(kSonyFields))
                       : std::vector<int>(std::begin(kStdFields), std::end(kStdFields)))
        s.fields[id] = Text(page, id);
    s.rows = ListRows(page, IDC_DI_LIST);
    s.readTrack = Enabled(page, IDC_DI_READ_TRACK);
    s.recover = Enabled(page, IDC_DI_RECOVER);
    s.closeSession = Enabled(page, IDC_DI_CLOSE_SESSION);
    return s;
}

} // namespace

class DiscInfoPages : public ToolsTest {
protected:
    void SetUp() override
    {
        // The disc has to exist before the base class sets up, because BusText puts the path of
        // its cue sheet into the bus description.
        disc = MakeMixedDisc("discinfo");
        ToolsTest::SetUp();
        Settle();
    }
    void TearDown() override
    {
        // The hook is a global that some tests point at their own function; clearing it keeps one
        // test's answer out of the next.
        g_pfnCloseSessionDialog = nullptr;
        ToolsTest::TearDown();
    }
    // Blank discs in the Sony and the Yamaha, the mixed-mode disc in the IMS.
    std::string BusText() const override
    {
        return "[adapter 0]\n[target 0:1]\nkind = sony-cdu920s\ntray = blank\n[target 0:2]\nkind = cdrom\n"
               "[target 0:3]\nkind = yamaha-cdr100\ntray = blank\n[target 0:4]\nkind = ims-cdd2000\ntray = " +
               disc.cue + "\n";
    }

    void Select(BYTE target)
    {
        app->SetDefaultRecorder(0, target, 0);
        ASSERT_TRUE(app->recorder.SelectDefault());
    }

    // Writes one data track of `blocks` track-at-once; with bClose the session is closed and the
    // disc left open for another.
    void WriteDataTrack(DWORD blocks, bool bClose, bool bFinal = false)
    {
        Bytes data(27 * 2048, 0x5A);
        app->recorder.SetFailedAll(0);
        ASSERT_EQ(app->recorder.TrackOpen(0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2, 1, 0, 0), 1u);
        // The last write is cut to what is left: 300 blocks go as eleven writes of 27 and one of
        // 3, 100 blocks as three of 27 and one of 19.
        for (DWORD at = 0; at < blocks; at += 27)
            ASSERT_EQ(app->recorder.TrackWrite(0, data.data(), static_cast<WORD>(std::min<DWORD>(27, blocks - at)),
                                               2048, 0, nullptr),
                      1u);
        ASSERT_EQ(app->recorder.TrackClose(0, FALSE, 0), 1u);
        if (bClose) {
            // The second argument is the keep-open flag: 1 lets another session follow, 0
            // finalizes the disc.
            ASSERT_EQ(app->recorder.Fixation(0, bFinal ? 0 : 1, 0, 0), 1u);
        }
    }

    // Runs the sheet; `steps` act on its page and may look at it.
    void RunSheet(const std::function<void(VxDialogScript&)>& steps)
    {
        VxDialogScript script;
        script.Page(0);
        steps(script);
        script.Press(IDOK);
        VxAnswerDialog("Disc Information", script);
        ShowDiscInfoSheet(nullptr);
    }

    MixedDisc disc;
};

using Fields = std::map<int, std::string>;

TEST_F(DiscInfoPages, TheStandardPageShowsBlankAppendableAndClosedDiscs)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    Select(3);
    Shown blank, appendable, closed;
    RunSheet([&](VxDialogScript& s) { s.Do([&](CWnd* w) { blank = Look(w, false); }); });
    // Each look opens a new sheet, since a sheet reads the disc when it opens. The same disc goes
    // through all three states: blank, then one closed session, then a second one that is final.
    WriteDataTrack(300, true);
    RunSheet([&](VxDialogScript& s) { s.Do([&](CWnd* w) { appendable = Look(w, false); }); });
    WriteDataTrack(100, true, true);
    RunSheet([&](VxDialogScript& s) { s.Do([&](CWnd* w) { closed = Look(w, false); }); });

    const Fields blankFields = {{IDC_DI_WRITE_PROTECTED, "No"}, {IDC_DI_DIMENSION, "80 mm"},
                                {IDC_DI_HYBRID, "No"},          {IDC_DI_WO_AREA, "Yes"},
                                {IDC_DI_DISC_TYPE, "Not Available"}, {IDC_DI_FINISHED_SESSIONS, "0"},
                                {IDC_DI_UNFINISHED_SESSION, "0"}, {IDC_DI_TRACKS, "0"},
                                {IDC_DI_CAPACITY, "Not Available"}, {IDC_DI_FREE, "00:00:00 (0 MB)"}};
    EXPECT_EQ(blank.fields, blankFields);
    EXPECT_TRUE(blank.rows.empty());
    EXPECT_FALSE(blank.closeSession);

    // The expectations build on each other: a field not assigned here keeps its blank value, and
    // the closed disc below starts from the appendable one. So its finished sessions are still
    // expected as 1.
    Fields fields = blankFields;
    fields[IDC_DI_DISC_TYPE] = "First track in Mode 1";
    fields[IDC_DI_FINISHED_SESSIONS] = "1";
    fields[IDC_DI_UNFINISHED_SESSION] = "1";
    fields[IDC_DI_TRACKS] = "1";
    fields[IDC_DI_CAPACITY] = "74:00:00 (650 MB)";
    // The next track can start at block 11702: the 302 blocks of the first track plus 11400 for
    // lead-out, lead-in and pregap between the sessions. Of 333000 blocks, 321298 remain, which is
    // 71:23:73. Megabytes are rounded down, from 627.5 to 627.
    fields[IDC_DI_FREE] = "71:23:73 (627 MB)";
    EXPECT_EQ(appendable.fields, fields);
    // 300 blocks and the two run-out blocks.
    EXPECT_EQ(appendable.rows, std::vector<std::string>{" 01\t01\tMode 1\tWritten\t\t000000\t000302"});
    EXPECT_TRUE(appendable.closeSession);

    fields[IDC_DI_WO_AREA] = "No";
    fields[IDC_DI_UNFINISHED_SESSION] = "2";
    fields[IDC_DI_TRACKS] = "2";
    // On a closed disc the capacity is the end of the last track: 11702 + 102 = 11804 blocks, or
    // 157 seconds and 29 frames.
    fields[IDC_DI_CAPACITY] = "02:37:29 (23 MB)";
    fields[IDC_DI_FREE] = "00:00:00 (0 MB)";
    EXPECT_EQ(closed.fields, fields);
    EXPECT_EQ(closed.rows, (std::vector<std::string>{" 01\t01\tMode 1\tWritten\t\t000000\t000302",
                                                     " 02\t02\tMode 1\tWritten\t\t011702\t000102"}));
    EXPECT_FALSE(closed.readTrack);
}

TEST_F(DiscInfoPages, TheSonyPageShowsBlankAppendableAndClosedDiscs)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    Select(1);
    Shown blank, appendable, closed;
    RunSheet([&](VxDialogScript& s) { s.Do([&](CWnd* w) { blank = Look(w, true); }); });
    WriteDataTrack(300, true);
    RunSheet([&](VxDialogScript& s) { s.Do([&](CWnd* w) { appendable = Look(w, true); }); });
    WriteDataTrack(100, true, true);
    RunSheet([&](VxDialogScript& s) { s.Do([&](CWnd* w) { closed = Look(w, true); }); });

    // The Sony page counts the track and session still to come, so a blank disc shows 1 and 1
    // where the standard page shows 0.
    const Fields blankFields = {{IDC_DI_STYLE, "Interrupted data disc"},
                                {IDC_DI_DISC_TYPE, "CD-DA or CD-ROM disc"},
                                {IDC_DI_STATUS, "Blank disc"},
                                {IDC_DI_TRACKS, "1"},
                                {IDC_DI_SESSIONS, "1"},
                                {IDC_DI_CAPACITY, "74:00:00 (333000 Blks, 650 MB)"},
                                {IDC_DI_FREE, "74:00:00 (333000 Blks, 650 MB)"}};
    EXPECT_EQ(blank.fields, blankFields);
    EXPECT_TRUE(blank.rows.empty());

    Fields fields = blankFields;
    fields[IDC_DI_STATUS] = "Recordable, not blank disc";
    fields[IDC_DI_TRACKS] = "2";
    fields[IDC_DI_SESSIONS] = "2";
    // Here the capacity of an appendable disc is what has been written, 302 blocks or 4 seconds
    // and 2 frames, while the standard page gives the full 74 minutes for the same disc.
    fields[IDC_DI_CAPACITY] = "00:04:02 (302 Blks, 0 MB)";
    fields[IDC_DI_FREE] = "71:23:73 (321298 Blks, 627 MB)";
    EXPECT_EQ(appendable.fields, fields);
    // The written track, and the track to come opening the next session.
    EXPECT_EQ(appendable.rows, (std::vector<std::string>{" 01\t01\tMode 1\tComplete\t\t000000\t000302",
                                                         " 02\t02\tMode 1\tReserved\t\t011702\t321298"}));

    fields[IDC_DI_STATUS] = "Unrecordable disc";
    fields[IDC_DI_SESSIONS] = "3";
    fields[IDC_DI_CAPACITY] = "02:37:29 (11804 Blks, 23 MB)";
    fields[IDC_DI_FREE] = "00:00:00 (0 Blks, 0 MB)";
    EXPECT_EQ(closed.fields, fields);
    EXPECT_EQ(closed.rows, (std::vector<std::string>{" 01\t01\tMode 1\tComplete\t\t000000\t000302",
                                                     " 02\t02\tMode 1\tComplete\t\t011702\t000102"}));
    // No session is open on these discs; nothing to recover.
    for (const Shown* sh : {&blank, &appendable, &closed}) {
        // The appendable disc differs from the standard page here, which does offer Close Session
        // for it. The other two buttons stay off as well: no row has been selected and no track is
        // damaged.
        EXPECT_FALSE(sh->closeSession);
        EXPECT_FALSE(sh->recover);
        EXPECT_FALSE(sh->readTrack);
    }
}

TEST_F(DiscInfoPages, TheSonyPageOffersCloseSessionForAnOpenSession)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    Select(1);
    // Without the fixation the session stays open, which is the state that enables the button on
    // this page.
    WriteDataTrack(100, false);
    // The hook is a plain function pointer, so the lambda cannot capture the fixture and reaches
    // the recorder through GetRecorderObject. It stands in for the dialog by sending the fixation
    // itself, and reports IDOK only if that worked.
    g_pfnCloseSessionDialog = [](CWnd*) -> INT_PTR {
        return GetRecorderObject()->Fixation(0, 1, 0, 0) == 1 ? IDOK : IDCANCEL;
    };
    Shown open, afterClose;
    RunSheet([&](VxDialogScript& s) {
        s.Do([&](CWnd* w) { open = Look(w, true); })
            .Press(IDC_DI_CLOSE_SESSION)
            .Do([&](CWnd* w) { afterClose = Look(w, true); });
    });
    EXPECT_TRUE(open.closeSession);
    EXPECT_EQ(open.fields[IDC_DI_STATUS], "Recordable, not blank disc");
    EXPECT_FALSE(afterClose.closeSession);
    EXPECT_EQ(afterClose.fields[IDC_DI_SESSIONS], "2");
}

TEST_F(DiscInfoPages, EjectClearsThePageAndCloseSessionReadsAgain)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    Select(3);
    WriteDataTrack(100, false);
    // Counts the look after Close Session, so the test can tell that this step of the script ran
    // exactly once.
    int closes = 0;
    g_pfnCloseSessionDialog = [](CWnd*) -> INT_PTR {
        return GetRecorderObject()->Fixation(0, 1, 0, 0) == 1 ? IDOK : IDCANCEL;
    };
    Shown open, afterClose, afterEject;
    // The order matters: Close Session needs the disc in the tray, so Eject comes last. The three
    // looks show the page with the open session, after the close, and emptied.
    RunSheet([&](VxDialogScript& s) {
        s.Do([&](CWnd* w) { open = Look(w, false); })
            .Press(IDC_DI_CLOSE_SESSION)
            .Do([&](CWnd* w) { afterClose = Look(w, false); ++closes; })
            .Press(IDC_DI_EJECT)
            .Do([&](CWnd* w) { afterEject = Look(w, false); });
    });
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(open.fields[IDC_DI_FINISHED_SESSIONS], "1");
    EXPECT_EQ(open.rows, std::vector<std::string>{" 01\t01\tMode 1\tWritten\t\t000000\t000102"});
    EXPECT_TRUE(open.closeSession);
    // After the close the disc has a second, empty session to append.
    EXPECT_EQ(afterClose.fields[IDC_DI_FREE], "71:26:48 (627 MB)");
    EXPECT_EQ(afterClose.fields[IDC_DI_CAPACITY], "74:00:00 (650 MB)");
    // Eject must blank every field rather than leave the values of a disc that is no longer in the
    // drive.
    for (const auto& [id, text] : afterEject.fields)
        EXPECT_EQ(text, "") << id;
    EXPECT_TRUE(afterEject.rows.empty());
    EXPECT_FALSE(afterEject.closeSession);
    EXPECT_TRUE(rectest::Device(3)->TrayIsOpen());
}

namespace {

// A Sony page that sees its first track as damaged, as a drive reports a track whose writing
// stopped half way.
class DamagedTrackPage : public CPropPageSonyDiscInfo {
public:
    // Lets the real read fill the record first and then overwrites the status of the first track;
    // the other way round, the read would put the true status back. This happens on every read, so
    // the track still looks damaged after the recovery.
    DWORD ReadRecord(DISC_INFO* pInfo) override
    {
        const DWORD r = CPropPageSonyDiscInfo::ReadRecord(pInfo);
        reinterpret_cast<SONY_DISC_INFO*>(pInfo)->tracks[0].bStatus = 8;
        ++reads;
        return r;
    }
    // Tells a page that read the disc again from one that kept its first record.
    int reads = 0;
};

} // namespace

TEST_F(DiscInfoPages, RecoverOnTheSonyPageEndsTheTrackAndReadsAgain)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    Select(1);
    WriteDataTrack(300, true);
    // The page is created here instead of by ShowDiscInfoSheet so that the test can pass in its
    // own class and still ask it for the number of reads after DoModal has returned.
    auto* page = new DamagedTrackPage;
    CPropSheetDiscInfo sheet(nullptr, page);
    // Both start at the opposite of what is expected, so a script step that did not run fails the
    // test.
    bool recover = false, readTrack = true;
    std::vector<std::string> rows;
    VxAnswerDialog("Disc Information", VxDialogScript()
                                           .Page(0)
                                           .Do([&](CWnd*) { rows = ListRows(page, IDC_DI_LIST); })
                                           .Select(IDC_DI_LIST, 0)
                                           .Do([&](CWnd*) { recover = Enabled(page, IDC_DI_RECOVER); })
                                           .Press(IDC_DI_RECOVER)
                                           .Do([&](CWnd*) { readTrack = Enabled(page, IDC_DI_READ_TRACK); })
                                           .Press(IDOK));
    VxAnswerMessageBox("Recover track was successful.", IDOK);
    // Drops the commands of the preparation, so the count of F6 below covers what the sheet sent.
    rectest::ClearLogs();
    sheet.DoModal();
    EXPECT_EQ(rows.at(0), " 01\t01\tMode 1\tDamaged\t\t000000\t000302");
    EXPECT_TRUE(recover);
    EXPECT_EQ(rectest::Commands(1, 0xF6).size(), 1u);
    // One read when the page opens and one after the recovery.
    EXPECT_EQ(page->reads, 2);
    // Read again: no row is selected any more.
    EXPECT_FALSE(readTrack);
}

TEST_F(DiscInfoPages, ReadTrackFromThePageSavesTheDataTrack)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    Select(4);
    const std::string out = vxtest::Folder("discinfo-out") + "/Track_1.iso";
    std::string start, length;
    // The answer for the inner dialog is registered before the sheet runs, because Read Track
    // opens that dialog while the sheet is still up. The script notes the proposed range before it
    // sets the file name.
    VxAnswerDialog(IDD_READ_TRACK, VxDialogScript()
                                       .Do([&](CWnd* d) {
                                           start = Text(d, IDC_READ_START);
                                           length = Text(d, IDC_READ_LENGTH);
                                       })
                                       .SetText(IDC_READ_FILE, out)
                                       .Press(IDOK));
    std::vector<std::string> rows;
    RunSheet([&](VxDialogScript& s) {
        // Row 0 is the data track; it has to be selected before Read Track is pressed, since the
        // button works on the selected row.
        s.Do([&](CWnd* w) { rows = Look(w, false).rows; }).Select(IDC_DI_LIST, 0).Press(IDC_DI_READ_TRACK);
    });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(start, "0");
    // The data track is followed by a gap: its last two blocks are taken for run-out.
    EXPECT_EQ(length, std::to_string(disc.isoBlocks - 2));
    const Bytes read = vxtest::ReadFile(out);
    // The size is asserted first because the comparison below walks as many bytes of the image as
    // the file holds.
    ASSERT_EQ(read.size(), (disc.isoBlocks - 2) * 2048u);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), disc.image.begin()));
    std::string listing;
    // Lists the saved file as an ISO image, which shows that its directories can still be read
    // without the last two blocks.
    EXPECT_EQ(vxtest::Run({"isoinfo", "-J", "-l", "-i", out}, &listing), 0);
    EXPECT_NE(listing.find("BIG.BIN"), std::string::npos);
}

TEST(DiscInfoFormat, BlockCountsAndRowsOfHandMadeRecords)
{
    // 74 minutes of 60 seconds with 75 blocks each are 333000 blocks; times 2048 bytes that is 650
    // MB, rounded down. The flag adds the block count to the text.
    EXPECT_EQ(std::string(CDiscInfoPage::FormatBlocks(333000, TRUE)), "74:00:00 (333000 Blks, 650 MB)");
    EXPECT_EQ(std::string(CDiscInfoPage::FormatBlocks(333000, FALSE)), "74:00:00 (650 MB)");
    EXPECT_EQ(std::string(CDiscInfoPage::FormatBlocks(0, TRUE)), "00:00:00 (0 Blks, 0 MB)");
    // A Sony session opened by an invisible track shows only its number; an invisible track
    // elsewhere gets a full row.
    DISC_INFO raw{};
    // A Sony view of the same memory, so values set through it are what FormatRows finds in raw,
    // and the memset further down clears both.
    auto& sony = reinterpret_cast<SONY_DISC_INFO&>(raw);
    sony.bTrackEntries = 3;
    // Session 1 begins with track 1 and session 2 with track 3. Track 2 is invisible but not first
    // in its session, so it gets a full row with an empty session column; track 3 opens session 2
    // and leaves just the number.
    sony.sessions[0] = {1, 1, 0};
    sony.sessions[1] = {2, 3, 0};
    sony.tracks[0] = {1, 0x10, 0, 1, 0, 0, 0, 0, 0, 1000};
    sony.tracks[1] = {2, 0x00, 0, 1, 1, 1150, 0, 0, 0, 500};
    sony.tracks[2] = {3, 0x12, 0, 2, 1, 13000, 0, 0, 0, 0};
    EXPECT_EQ(CDiscInfoPage::FormatRows(raw, TRUE),
              (std::vector<std::string>{" 01\t01\tMode 1\tComplete\t\t000000\t001000",
                                        " \t02\tAudio\tInvisible\t\t001150\t000500", " 02"}));
    // Counts beyond the arrays are clamped: 255 entries give 100 rows, never more.
    raw.bTrackEntries = 255;
    EXPECT_EQ(CDiscInfoPage::FormatRows(raw, FALSE).size(), 100u);
    // Clears the hand-made sessions and tracks, so the second clamp is checked on an empty record:
    // 200 entries give 100 rows in the Sony form too.
    std::memset(&raw, 0, sizeof raw);
    sony.bTrackEntries = 200;
    EXPECT_EQ(CDiscInfoPage::FormatRows(raw, TRUE).size(), 100u);
}
