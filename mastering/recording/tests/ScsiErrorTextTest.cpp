// What a failed recorder command tells the user: the ASPI status texts, the sense-key and
// additional-sense texts of each family, and the SCSI Message dialog after a failed command.
#include "RecordingTestUtil.h"

#include "mastering/recording/RecordingIds.h"

using namespace rectest;

namespace {

// Formats into a local buffer; the returned string is a copy of its own, made while that buffer
// still exists.
std::string SenseText(int type, BYTE key, BYTE asc)
{
    char out[123];
    return CRecorder::FormatSenseText(out, type, key, asc);
}

// The CString starts empty, so an id without a string resource comes back as an empty text, which
// is what the test of all codes looks for.
std::string Loaded(UINT id)
{
    CString s;
    s.LoadString(id);
    return std::string(s);
}

} // namespace

TEST(ScsiErrorText, EachFamilyReadsTheCodeItsOwnWay)
{
    // The type selects how a code is read: 0xC5 is a buffer under run for type 1 but unknown for
    // type 7, which uses 0xAD for it. The texts are compared to the character, so odd spellings
    // and the trailing space in the type 2 row count too.
    struct Row {
        int type;
        BYTE key, asc;
        const char* text;
    } rows[] = {
        {3, 5, 0x24, "Illegal request, Illegal field in command descriptor"},
        {1, 4, 0xC5, "Hardware error, Buffer under run"},
        {7, 4, 0xC5, "Hardware error, Unknown additional sense code"},
        {7, 4, 0xAD, "Hardware error, Buffer under run"},
        {10, 4, 0xE3, "Hardware error, The SCSI-LSI status contains an error."},
        {3, 4, 0xE3, "Hardware error, Unknown additional sense code"},
        {10, 3, 0x0C, "Medium error, Writing failed (The cause is not reported)."},
        {9, 3, 0xC7, "Medium error, Illegal Error Code is come from Syscon."},
        {10, 3, 0xF4, "Medium error, Data buffer operation failed."},
        {10, 2, 0x3A, "Not ready, Medium not present"},        // the generic table behind the Ricoh's
        {4, 2, 0x33, "Not ready, The drive couldn't read the ATIP code from the disc, possibly caused by dirt or "
                     "dust on the medium."},
        {2, 3, 0xCE, "Medium error, Unrecoverable track discripter "},
        {1, 3, 0xD5, "Medium error, Unknown additional sense code"},
        {0, 6, 0x84, "Unit attention, Tray out"},
        {5, 6, 0x03, "Unit attention, Tray out"},
        {8, 7, 0x00, "Unknown SCSI error, No reason."},
        {8, 0x0F, 0xD7, "Unknown SCSI error, Unknown additional sense code"},
        {6, 13, 0xD6, "Volume overflow, EEPROM failure"},
    };
    // The code is cast to int for the message because a BYTE would be streamed as a character.
    for (const Row& r : rows)
        EXPECT_EQ(SenseText(r.type, r.key, r.asc), r.text) << r.type << " " << int(r.asc);
    // "Unrecovered read error" reads the same in every family.
    for (int type : {1, 3, 7, 10, 0})
        EXPECT_EQ(SenseText(type, 3, 0x11), "Medium error, Unrecovered read error");
}

TEST(ScsiErrorText, EveryCodeOfEveryFamilyHasAText)
{
    // Covers 12 types by 256 codes, 3072 lookups. A code that a family does not know must still
    // lead to an id with a loadable text.
    for (int type = 0; type <= 11; ++type)
        for (int asc = 0; asc < 256; ++asc) {
            const UINT id = CRecorder::GetSenseTextId(type, static_cast<BYTE>(asc));
            EXPECT_FALSE(Loaded(id).empty()) << "type " << type << " asc " << asc << " id " << id;
        }
    // With a zero additional code the second half must read "No reason." for each of the 16 keys,
    // whatever the first half says.
    for (int key = 0; key < 16; ++key)
        EXPECT_NE(SenseText(1, static_cast<BYTE>(key), 0).find(", No reason."), std::string::npos);
}

using ScsiErrorReport = RecordingTest;

TEST_F(ScsiErrorReport, TheAspiStatusTexts)
{
    // The last two rows take the fallback, which prints the status as two hex digits. The row with
    // 0x40000 shows that a bit above the low word does not hide status 0xE6.
    struct Row {
        DWORD status;
        const char* text;
    } rows[] = {
        {0x02, "SCSI Request Block aborted."},
        {0x03, "Unable to abort SCSI Request Block."},
        {0x04, "SCSI Request Block completed with error."},
        {0x80, "Invalid ASPI command, or the command is not supported by the CD-Recorder.."},
        {0x81, "Invalid host adapter number."},
        {0x82, "SCSI device not installed."},
        {0xE0, "Invalid parameter set in SCSI Request Block."},
        {0xE4, "ASPI for windows failed to initialize."},
        {0xE5, "No resources available to execute SCSI command."},
        {0x40000 | 0xE6, "Buffer size too big to handle!"},
        {0x05, "Unknown SCSI Request Block Status: 05 (Hex)"},
        {0xE1, "Unknown SCSI Request Block Status: E1 (Hex)"},
    };
    for (const Row& r : rows) {
        // Resetting for each row makes the count of one box belong to that row; the answer is set
        // up again after the reset.
        VxResetTestHooks();
        VxAnswerAnyMessageBox(IDOK);
        app->recorder.ShowAspiError(r.status);
        ASSERT_EQ(VxMessageBoxes().size(), 1u) << r.text;
        EXPECT_EQ(VxMessageBoxes()[0].text, r.text);
        // The mask keeps the icon bits, so the buttons of the box play no part in the check.
        EXPECT_EQ(VxMessageBoxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
    }
    // Neither a zero status nor 0x50001 may open a box, so the list must still be empty after both
    // calls.
    VxResetTestHooks();
    app->recorder.ShowAspiError(0);
    app->recorder.ShowAspiError(0x50001);
    EXPECT_TRUE(VxMessageBoxes().empty());
}

TEST_F(ScsiErrorReport, ACheckConditionGoesToTheScsiMessageDialog)
{
    ASSERT_TRUE(SelectAt(*app, 3));
    // Filled by the dialog script while ReportStatus runs; the lambda holds a reference, so the
    // variable must outlive that call.
    CString shown;
    VxAnswerDialog(IDD_SCSI_MESSAGE, VxDialogScript()
                                         .Do([&](CWnd* d) { d->GetDlgItem(IDC_SCSI_MESSAGE_TEXT)->GetWindowText(shown); })
                                         .Press(IDOK));
    // The second argument packs the sense key in the high byte and the additional code in the low
    // one: 0x0311 shows as key 03H and ASC 11H.
    app->recorder.ReportStatus(4, 0x0311);
    EXPECT_EQ(std::string(shown), "Unrecovered read error\n\n(Sense Key: 03H  ASC: 11H)");
    EXPECT_TRUE(VxMessageBoxes().empty());
    // A driver error with a good request status is not reported.
    app->recorder.ReportStatus(0x40001, 0);
    // The count is still the one dialog of the first call, so the second call opened none.
    EXPECT_EQ(VxDialogsRun().size(), 1u);
}

TEST_F(ScsiErrorReport, AFailedWriteShowsItsFamilysText)
{
    // The rows set the same fault against different targets: 3/0C has its own text on target 5 and
    // is unknown on 1, 3 and 4, while 3/CC is known on 1 and not on 4. Target 1 is given opcode
    // 0xE1 where the others get 0x2A, so a fault must name the opcode its recorder uses for
    // writing.
    struct Row {
        BYTE target;
        const char* fault;
        const char* text;
    } rows[] = {
        {1, "op=0xE1 nth=2 check=3/0C/00", "Unknown additional sense code\n\n(Sense Key: 03H  ASC: 0CH)"},
        {3, "op=0x2A nth=2 check=3/0C/00", "Unknown additional sense code\n\n(Sense Key: 03H  ASC: 0CH)"},
        {4, "op=0x2A nth=2 check=3/0C/00", "Unknown additional sense code\n\n(Sense Key: 03H  ASC: 0CH)"},
        {5, "op=0x2A nth=1 check=3/0C/00", "Writing failed (The cause is not reported).\n\n(Sense Key: 03H  ASC: 0CH)"},
        {3, "op=0x2A nth=2 check=5/21/00", "Invalid block address\n\n(Sense Key: 05H  ASC: 21H)"},
        {1, "op=0xE1 nth=2 check=3/CC/00", "Not enough disc space\n\n(Sense Key: 03H  ASC: CCH)"},
        {4, "op=0x2A nth=2 check=3/CC/00", "Unknown additional sense code\n\n(Sense Key: 03H  ASC: CCH)"},
    };
    // 27 blocks, 55296 zero bytes. Being static keeps them off the stack and shared by all rows.
    static BYTE data[27 * 2048];
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fault);
        UseBus();
        Settle();
        VxResetTestHooks();
        ASSERT_TRUE(SelectAt(*app, r.target));
        // Cleared first, so that AllFailed at the end of the row can be put down to this write.
        app->recorder.SetFailedAll(0);
        AddFault(r.target, r.fault);
        ASSERT_EQ(app->recorder.TrackOpen(0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2, 1, 0, 0), 1u);
        CString shown;
        VxAnswerDialog(IDD_SCSI_MESSAGE,
                       VxDialogScript()
                           .Do([&](CWnd* d) { d->GetDlgItem(IDC_SCSI_MESSAGE_TEXT)->GetWindowText(shown); })
                           .Press(IDOK));
        DWORD result = 1;
        // A result of 1 lets the loop go on. Up to three writes leave room for a fault set on the
        // first or second write command, and any other result ends the loop at once.
        for (int i = 0; i < 3 && result == 1; ++i)
            result = app->recorder.TrackWrite(0, data, 27, 2048, 0, nullptr);
        EXPECT_EQ(LOWORD(result), 4);
        EXPECT_EQ(std::string(shown), r.text);
        EXPECT_TRUE(app->recorder.AllFailed());
        // The track is closed after the failure too, before the next row sets up its bus.
        app->recorder.TrackClose(0, TRUE, 1);
    }
}

TEST_F(ScsiErrorReport, ARequestTheAdapterRefusesShowsItsStatus)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 4));
    AddFault(4, "op=0x00 times=0 aspi=0x82");
    VxAnswerAnyMessageBox(IDOK);
    DWORD ready = 0;
    // The adapter status both comes back as the return value and is shown to the user, in a plain
    // message box.
    EXPECT_EQ(app->recorder.TestUnitReady(0, &ready, 1), 0x82u);
    ASSERT_EQ(VxMessageBoxes().size(), 1u);
    EXPECT_EQ(VxMessageBoxes()[0].text, "SCSI device not installed.");
}
