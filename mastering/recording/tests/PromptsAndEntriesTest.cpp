// The disc prompts and the Please wait box, and the Windows 95 device entries of the recorders.
#include "RecordingTestUtil.h"

#include "mastering/recording/RecordingDialogs.h"
#include "mastering/recording/ScsiRegistry.h"
#include "platform/win32/scsienum.h"

using namespace rectest;

using DiscPrompts = RecordingTest;

// Scripts are queued before DoModal and used in order, one for each run of the dialog. The first
// run presses Help and then OK, the second presses Escape, so they return IDOK and IDCANCEL.
TEST_F(DiscPrompts, CheckDiscShowsItsMessageAndAnswersRetryCancelAndHelp)
{
    CRetryMessageDlg dlg(nullptr);
    dlg.m_strMessage = "Please insert a blank disc into the recorder.\nThe disc in it is closed.\nThird line.";
    CString shown;
    // Help has to leave the box open: the script still presses OK after it, and the first DoModal
    // must return IDOK. The text is read while the window exists and compared in full, so a lost
    // line break or third line would show.
    VxAnswerDialog(IDD_CHECK_DISC, VxDialogScript()
                                       .Do([&](CWnd* d) { d->GetDlgItem(IDC_CHECK_DISC_TEXT)->GetWindowText(shown); })
                                       .Press(IDHELP)
                                       .Press(IDOK));
    VxAnswerDialog(IDD_CHECK_DISC, VxDialogScript().Key(VK_ESCAPE));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(shown), std::string(dlg.m_strMessage));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    const auto help = VxHelpRequests();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].context, 5511u);
}

// Enter must give IDCANCEL, so a user who confirms without reading does not go on. IDOK comes only
// from pressing that button.
TEST_F(DiscPrompts, TheMultisessionWarningAnswersNoToEnter)
{
    CMultisessionWarningDlg dlg(nullptr);
    VxAnswerDialog(IDD_MULTISESSION_WARNING, VxDialogScript().Key(VK_RETURN));
    VxAnswerDialog(IDD_MULTISESSION_WARNING, VxDialogScript().Press(IDOK));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(VxDialogsRun()[0].caption, "ORV Vexmara Pro");
}

TEST_F(DiscPrompts, PleaseWaitTakesTheCaptionItIsGiven)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    // The constructor already creates the window, which is why a handle is expected without
    // DoModal or Create. The dialog is modeless, so the test itself destroys the window and then
    // deletes the object, in that order.
    auto* dlg = new CPleaseWaitDlg(nullptr);
    ASSERT_TRUE(dlg->GetSafeHwnd());
    CString caption;
    dlg->GetWindowText(caption);
    EXPECT_EQ(std::string(caption), "Please wait");
    CString closing;
    closing.LoadString(IDS_CLOSING_SESSION);
    dlg->SetWindowText(closing);
    dlg->GetWindowText(caption);
    EXPECT_EQ(std::string(caption), "Closing Session");
    dlg->DestroyWindow();
    delete dlg;
}

namespace {

VxScsiEnumEntry Entry(const char* cls, const char* vendor, const char* product, int adapter, int target,
                      const char* letter, std::optional<BYTE> autoInsert)
{
    VxScsiEnumEntry e;
    e.deviceClass = cls;
    e.manufacturer = vendor;
    e.productId = product;
    e.adapter = adapter;
    e.target = target;
    e.driveLetter = letter;
    e.autoInsertNotification = autoInsert;
    return e;
}

} // namespace

class DeviceEntries : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        // The device entries live outside the fixture. They are cleared before and after each
        // test, so that one test's entries cannot match another's query.
        VxScsiEnumClear();
    }
    void TearDown() override
    {
        VxScsiEnumClear();
        RecordingTest::TearDown();
    }
};

TEST_F(DeviceEntries, TheSwitchOfTheSelectedRecorderIsReadAndTurnedOff)
{
    // The entry carries the address of the recorder selected next, adapter 0 and target 3, so the
    // recorder's own calls and the direct query find the same switch.
    ASSERT_EQ(VxScsiEnumAddDevice(Entry("CDROM", "YAMAHA", "CDR100", 0, 3, "F", 1)), ERROR_SUCCESS);
    ASSERT_TRUE(SelectAt(*app, 3));
    EXPECT_EQ(app->recorder.GetAutoInsertNotification(0), 1);
    BYTE letter = 0;
    EXPECT_EQ(QueryScsiCdromEntry("YAMAHA", "CDR100", 0, 3, 0, &letter), 1);
    EXPECT_EQ(letter, 'F');
    EXPECT_TRUE(app->recorder.SetAutoInsertNotification(0, 0));
    EXPECT_EQ(app->recorder.GetAutoInsertNotification(0), 0);
    const auto entries = VxScsiEnumList();
    ASSERT_EQ(entries.size(), 1u);
    // The stored entry is read as well, which shows that the switch was written through and not
    // just remembered by the recorder object.
    EXPECT_EQ(entries[0].autoInsertNotification, std::optional<BYTE>(0));
}

// Names are compared over the length of the shorter one. The stored "RIC" matches "RICOH" on three
// letters, and an empty maker matches "SONY" because nothing is left to compare.
TEST_F(DeviceEntries, TheShorterNameDecidesAndTheClassMustBeCdrom)
{
    VxScsiEnumAddDevice(Entry("CDROM", "", "CD-R   CDU9", 0, 1, "E", 1));       // empty maker
    VxScsiEnumAddDevice(Entry("CDROM", "RIC", "RO-1420C", 0, 5, "G", 1));         // first letters only
    VxScsiEnumAddDevice(Entry("WORM", "IMS", "CDD2000", 0, 4, "H", 1));           // not a CD-ROM class entry
    VxScsiEnumAddDevice(Entry("CDROM", "YAMAHA", "CDR100", 0, 6, "I", 1));        // another target
    BYTE letter = 0;
    EXPECT_EQ(QueryScsiCdromEntry("SONY", "CD-R   CDU920S", 0, 1, 0, &letter), 1);
    EXPECT_EQ(letter, 'E');
    EXPECT_EQ(QueryScsiCdromEntry("RICOH", "RO-1420C", 1, 5, 0, &letter), 1);  // the adapter takes no part
    EXPECT_EQ(letter, 'G');
    // Cleared so that the 'G' of the last match cannot pass for a result. It must still be 0 after
    // both misses: the first entry has the wrong class, the second is at target 6 instead of 3.
    letter = 0;
    EXPECT_EQ(QueryScsiCdromEntry("IMS", "CDD2000", 0, 4, 0, &letter), 0);
    EXPECT_EQ(QueryScsiCdromEntry("YAMAHA", "CDR100", 0, 3, 0, &letter), 0);
    EXPECT_EQ(letter, 0);
    EXPECT_FALSE(SetScsiCdromAutoInsert("IMS", "CDD2000", 0, 4, 0, 0));
}

TEST_F(DeviceEntries, AnEntryWhoseSwitchIsOffStillGivesItsDriveLetter)
{
    VxScsiEnumAddDevice(Entry("CDROM", "IMS", "CDD2000", 0, 4, "K", 0));
    BYTE letter = 0;
    // A result of 0 means either a switch that is off or no entry at all. The drive letter tells
    // them apart: 'K' here, and still 0 in the query after the entries are cleared.
    EXPECT_EQ(QueryScsiCdromEntry("IMS", "CDD2000", 0, 4, 0, &letter), 0);
    EXPECT_EQ(letter, 'K');
    // Without the branch (Windows NT) nothing is found and nothing is written.
    VxScsiEnumClear();
    letter = 0;
    EXPECT_EQ(QueryScsiCdromEntry("IMS", "CDD2000", 0, 4, 0, &letter), 0);
    EXPECT_EQ(letter, 0);
    EXPECT_FALSE(SetScsiCdromAutoInsert("IMS", "CDD2000", 0, 4, 0, 1));
    EXPECT_TRUE(VxScsiEnumList().empty());
}
