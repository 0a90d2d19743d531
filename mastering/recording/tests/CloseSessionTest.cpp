// Close Session on every family: the fixation it sends, and the disc as a reader and vxdisc then
// see it; a drive that keeps asking for the fixation again is given up after a bounded time.
#include "RecordingTestUtil.h"

#include "drives/reader/lorimet.h"
#include "mastering/recording/CloseSessionDlg.h"
#include "mastering/recording/RecordingIds.h"
#include "platform/devices/disc.h"


using namespace rectest;

namespace {

// Drives the Close Session dialog against four recorder families and checks the command each drive
// got, the state of its disc, and what the reader at target 2 and the vxdisc tool make of it.
// WriteOpenTrack leaves a session open and empties the logs, RunDialog answers the dialog from a
// script, and ReadThroughReader tries a copy of the disc in the reader. The order matters:
// scripted answers are registered before DoModal, and logs are cleared before the dialog so that
// the counts cover its commands alone. The loops make a new bus and application per pass, so no
// disc or log carries over.
struct FamilyRow {
    const char* name;
    BYTE target;
    BYTE opcode;
    // Where the family's fixation command carries the type and the keep-open flag.
    std::function<void(const uint8_t* cdb, int* type, int* keepOpen)> decode;
};

// Sony's F1 command has no type to compare, so its decoder gives -1 and the test skips that check.
// The three E9 families share byte 8: the low three bits are the type and bit 3 keeps the disc
// open, so 0x0B decodes to type 3, keep open.
const FamilyRow kFamilies[] = {
    {"Sony", 1, 0xF1, [](const uint8_t* c, int* type, int* open) { *type = -1, *open = c[8] & 1; }},
    {"Yamaha", 3, 0xE9, [](const uint8_t* c, int* type, int* open) { *type = c[8] & 7, *open = (c[8] & 8) != 0; }},
    {"IMS", 4, 0xE9, [](const uint8_t* c, int* type, int* open) { *type = c[8] & 7, *open = (c[8] & 8) != 0; }},
    {"Ricoh", 5, 0xE9, [](const uint8_t* c, int* type, int* open) { *type = c[8] & 7, *open = (c[8] & 8) != 0; }},
};


class CloseSession : public RecordingTest {
protected:
    // One data track of 324 blocks, its session left open.
    void WriteOpenTrack(BYTE target)
    {
        // Static, so zero-filled and off the stack: 27 blocks of 2048 bytes are 55296 bytes.
        // Writing it 12 times gives the 324 blocks.
        static BYTE data[27 * 2048];
        Settle();
        ASSERT_TRUE(SelectAt(*app, target));
        CRecorder& r = app->recorder;
        ASSERT_EQ(r.ModeSelectBlockSizeSpeed(2048, 2, 0), 1u);
        ASSERT_EQ(r.TrackOpen(0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2, 1, 0, 0), 1u);
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(r.TrackWrite(0, data, 27, 2048, 0, nullptr), 1u);
        // Closes the track without a fixation, which leaves the session open for the dialog to
        // close. An ASSERT that fails in this helper returns from the helper, not from the test
        // that called it.
        ASSERT_EQ(r.TrackClose(0, FALSE, 0), 1u);
        ClearLogs();
    }
    // Runs the dialog with the format and the finalize box; returns what it showed.
    std::vector<VxMessageBoxRecord> RunDialog(int formatIndex, int finalize)
    {
        CCloseSessionDlg dlg(nullptr);
        // The script has to be in place before DoModal, which runs the dialog to its end before it
        // returns.
        VxAnswerDialog(IDD_CLOSE_SESSION, VxDialogScript()
                                              .Select(IDC_WD_FORMAT, formatIndex)
                                              .SetCheck(IDC_WD_FINALIZE, finalize)
                                              .Press(IDOK));
        EXPECT_EQ(dlg.DoModal(), IDOK);
        return VxMessageBoxes();
    }
    // Reads block 16 of the disc of the recorder through the reader at target 2.
    DWORD ReadThroughReader(BYTE target)
    {
        auto disc = Device(target)->DiscInTray();
        std::string err;
        // Loads a second disc object from the same file, so the recorder keeps its own disc in the
        // tray while the reader gets the copy.
        auto copy = vx::dev::LoadDisc(disc->path, &err);
        EXPECT_TRUE(copy) << err;
        // The 0 differs from the 1 of a good read. A caller that expects an unreadable disc would
        // accept it, but the failed EXPECT above has already marked the test.
        if (!copy)
            return 0;
        Device(2)->InsertDisc(copy);
        Settle();
        SRB_ExecSCSICmd srb{};
        BYTE block[2048];
        // Block 16 lies well inside the 324 written blocks, so a result other than 1 comes from
        // the state of the session and not from the address.
        return QLX_Read(&srb, 0, 2, 0, block, 16, 1, 2048, nullptr);
    }
};

} // namespace

TEST_F(CloseSession, TheFixationClosesTheSessionOrTheDiscOnEveryFamily)
{
    const std::string tool = std::string(VX_BINARY_DIR) + "/bin/vxdisc";
    for (const FamilyRow& f : kFamilies) {
        // Both ways of closing need a fresh disc, because the first fixation changes the state the
        // second would start from. Four families times two gives eight passes.
        for (int finalize = 0; finalize < 2; ++finalize) {
            SCOPED_TRACE(std::string(f.name) + (finalize ? " finalized" : " session"));
            UseBus();
            app = std::make_unique<TestApp>();
            VxResetTestHooks();
            WriteOpenTrack(f.target);
            // Taken before the dialog runs, this is the counterpart of the later read that must
            // return 1: the same block becomes readable through the fixation alone.
            EXPECT_NE(ReadThroughReader(f.target), 1u) << "a reader sees no open session";
            VxAnswerMessageBoxId(IDS_CLOSE_SESSION_DONE, IDOK);
            // CD-ROM XA (index 1) with the session only; CD-DA (index 2) finalized.
            const auto shown = RunDialog(finalize ? 2 : 1, finalize);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, "Close session successful.");
            const auto sent = Commands(f.target, f.opcode);
            ASSERT_EQ(sent.size(), 1u);
            int type = 0, keepOpen = 0;
            f.decode(sent[0].cdb.data(), &type, &keepOpen);
            // The finalize box and the keep-open flag are opposites: a ticked box must send 0, an
            // empty one 1.
            EXPECT_EQ(keepOpen, finalize ? 0 : 1);
            // Format index 1 must arrive as type 3 and index 2 as type 0, so the list index itself
            // is not what goes to the drive.
            if (type >= 0)
                EXPECT_EQ(type, finalize ? 0 : 3);
            auto disc = Device(f.target)->DiscInTray();
            ASSERT_TRUE(disc);
            EXPECT_EQ(disc->state, finalize ? vx::dev::DiscState::Closed : vx::dev::DiscState::Appendable);
            EXPECT_EQ(ReadThroughReader(f.target), 1u);
            std::string info;
            EXPECT_EQ(vxtest::Run({tool, "info", disc->path}, &info), 0);
            // Runs the tool on the disc file itself, which checks that the closed state has
            // reached the file and is not held just in the emulated drive.
            EXPECT_NE(info.find(std::string("disc file, ") + (finalize ? "closed" : "appendable") + ", 1 session, 1 track"),
                      std::string::npos)
                << info;
            EXPECT_EQ(info.find("last session open"), std::string::npos) << info;
        }
    }
}

TEST_F(CloseSession, NoFormatChosenSaysSoAndStaysOpen)
{
    WriteOpenTrack(3);
    CCloseSessionDlg dlg(nullptr);
    VxAnswerMessageBox("Invalid TOC selected", IDOK);
    // Index -1 leaves the list without a selection. OK then brings up the message and the dialog
    // stays open, so the script needs Cancel to end it; DoModal returning IDCANCEL proves that OK
    // did not close it.
    VxAnswerDialog(IDD_CLOSE_SESSION, VxDialogScript().Select(IDC_WD_FORMAT, -1).Press(IDOK).Press(IDCANCEL));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(Commands(3, 0xE9).empty());
}

TEST_F(CloseSession, ADriveThatAsksAgainAndAgainIsGivenUpOnTheTickClock)
{
    for (const FamilyRow& f : kFamilies) {
        SCOPED_TRACE(f.name);
        UseBus();
        app = std::make_unique<TestApp>();
        VxResetTestHooks();
        WriteOpenTrack(f.target);
        // The sense code that asks for another fixation differs: CC under F1 for the Sony, AA
        // under E9 for the other three. The same string builds the fault and the expected message
        // text.
        const std::string code = f.target == 1 ? "CC" : "AA";
        AddFault(f.target, "op=" + std::string(f.target == 1 ? "0xF1" : "0xE9") + " times=0 check=5/" + code + "/00");
        VxSetTestClock(1000, 1000);
        std::string shown;
        // The error dialog is answered by a script that copies its text before pressing OK, since
        // the control is gone once the dialog closes.
        VxAnswerDialog(IDD_SCSI_MESSAGE, VxDialogScript()
                                             .Do([&](CWnd* d) {
                                                 CString s;
                                                 d->GetDlgItem(IDC_SCSI_MESSAGE_TEXT)->GetWindowText(s);
                                                 shown = std::string(s);
                                             })
                                             .Press(IDOK));
        const auto boxes = RunDialog(0, 0);
        EXPECT_TRUE(boxes.empty()) << "no success message";
        EXPECT_NE(shown.find("(Sense Key: 05H  ASC: " + code + "H)"), std::string::npos) << shown;
        const size_t sent = Commands(f.target, f.opcode).size();
        // The two bounds enclose the retry loop: more than 5 commands show that it repeats, fewer
        // than 1000 that it ends although the fault does not go away.
        EXPECT_GT(sent, 5u) << "the recorder object goes on past the driver's tries";
        EXPECT_LT(sent, 1000u);
        VxSetTestClock(1000, 1);
    }
}

TEST_F(CloseSession, ADriveThatIsBusyForAWhileIsClosedInTheEnd)
{
    WriteOpenTrack(4);
    // Eight fixations are refused and the ninth is accepted, hence the nine E9 commands counted
    // below and the one success message.
    AddFault(4, "op=0xE9 times=8 check=5/AA/00");
    VxAnswerMessageBoxId(IDS_CLOSE_SESSION_DONE, IDOK);
    const auto shown = RunDialog(0, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(Commands(4, 0xE9).size(), 9u);
    // The first try keeps the session open as asked; the drivers clear the flag on a retry.
    EXPECT_EQ(Device(4)->DiscInTray()->state, vx::dev::DiscState::Closed);
}
