// The recording log and the Write Disc Errors dialog: their lines byte for byte, with carriage
// return and line feed, the file that the error list saves, and the help topic of an error.
#include "RecordingTestUtil.h"

#include "mastering/recording/LogFile.h"
#include "mastering/recording/RecordingDialogs.h"

#include <cstdlib>
#include <ctime>

using namespace rectest;

namespace {

// 1996-06-01 14:05:09 UTC.
FILETIME FixedTime()
{
    return VxFileTimeFromUnix(833637909);
}

// The start record picks one pair of buffer sizes by speed: speed 1 reads the first pair, 2 the
// second and 4 the third. The empty braces zero the rest of the structure, which the speed 6 row
// of a later test relies on when it expects sizes of 0.
RECORDER_INFO Yamaha()
{
    RECORDER_INFO r{};
    std::strcpy(r.modelName, "Yamaha CDR100");
    r.adapter = 0;
    r.target = 3;
    // The sizes are whole blocks, 2048 bytes for reading and 2352 for writing: 31 and 27 blocks in
    // this pair, 30 and 26 in the next, one each in the last.
    r.readBufferSize[0] = 63488;
    r.writeBufferSize[0] = 63504;
    r.readBufferSize[1] = 61440;
    r.writeBufferSize[1] = 61152;
    r.readBufferSize[2] = 2048;
    r.writeBufferSize[2] = 2352;
    return r;
}

// A WRITE(10) for block 0x1234, or 4660, with a length of 0x1B = 27 blocks; both numbers are
// stored high byte first.
const BYTE kWrite10[10] = {0x2A, 0, 0, 0, 0x12, 0x34, 0, 0, 0x1B, 0};
const BYTE kTestUnitReady[6] = {0, 0, 0, 0, 0, 0};
// A READ(12) of one block at block 1. Its error line below carries no cdb part, unlike those of
// the two shorter commands.
const BYTE kRead12[12] = {0xA8, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};

// Sets up a fixed clock, a log path in a folder of its own and three recorder errors of different
// types, so that whole files can be compared byte for byte.
class LogTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        // The log prints local time, so the zone is pinned to UTC; otherwise 14:05:09 would shift
        // with the machine's setting.
        setenv("TZ", "UTC0", 1);
        tzset();
        const FILETIME ft = FixedTime();
        VxSetTestTimeOfDay(&ft);
        // Whether the log was opened before is remembered across CLogFile objects, so a test that
        // ran earlier in this process would otherwise turn emptying into appending.
        CLogFile::ResetFirstOpen();
        dir = std::filesystem::path(std::getenv("VEXMARA_HOME")) / "log";
        std::filesystem::create_directories(dir);
        logPath = (dir / "ERROR.LOG").string();
        app->m_strLogFileName = logPath.c_str();
        // The first argument is the recorder type, which decides the wording and the help topic;
        // the third and fourth are the sense key and code printed in the brackets, here 03/0C.
        app->recorder.AddError(3, 4, 3, 0x0C, kWrite10, 10);
        app->recorder.AddError(1, 4, 6, 0xCB, kTestUnitReady, 6);
        app->recorder.AddError(10, 0x82, 5, 0x24, kRead12, 12);
    }
    void TearDown() override
    {
        // The clock is shared by the whole process, so the fixed time is taken away before the
        // next test.
        VxSetTestTimeOfDay(nullptr);
        RecordingTest::TearDown();
    }

    std::filesystem::path dir;
    std::string logPath;
};

// The log and the saved error list are both compared with this text, which keeps the two in the
// same format.
const char* const kErrorLines =
    "SCSI error (03/0C) - Medium error, Unknown additional sense code - cdb:2A 00 00 00 12 34 00 00 1B 00\r\n"
    "SCSI error (06/CB) - Unit attention, Write error - cdb:00 00 00 00 00 00\r\n"
    "SCSI error (05/24) - Illegal request, Illegal field in command descriptor\r\n";

} // namespace

TEST_F(LogTest, ARunsRecordsLineForLine)
{
    CLogFile log;
    ASSERT_EQ(log.Open(), 0);
    const RECORDER_INFO r = Yamaha();
    // Speed 2 selects the sizes 61440 and 61152, mode 2 the sector format line and format 3 the
    // line on closing the session.
    EXPECT_EQ(log.WriteStartRecord(&r, 2, 12345, 2, 3), 0);
    // A first argument of 1 gives a data track, 0 an audio track.
    log.WriteTrackRecord(1, 1, 12345);
    log.WriteTrackRecord(0, 2, 900);
    // The text ends in a bare line feed, and the file must have carriage return and line feed.
    log.WriteString("Failed to open the source file \"/data/a.txt\".\n");
    log.WriteErrorRecords(&app->recorder.m_errors);
    log.WriteEndRecord();
    // Closing comes before the file is read back, so that nothing is left in a buffer.
    log.Close();
    EXPECT_EQ(ReadText(logPath), std::string("== 06/01/96 14:05:09 Start making disc ==\r\n"
                                             "Speed:2 - Device:Yamaha CDR100 (han:0,id:3,lun:0)\r\n"
                                             "Data sector format: CD-ROM XA Mode 2 Form 1\r\n"
                                             "Close session as: CD-ROM XA Mode 2\r\n"
                                             "Writing session - 12345 blocks\r\n"
                                             "Read size=61440, write size=61152\r\n"
                                             "Writing data track 1 - 12345 blocks\r\n"
                                             "Writing audio track 2 - 900 blocks\r\n"
                                             "Failed to open the source file \"/data/a.txt\".\r\n") +
                                 kErrorLines + "== 06/01/96 14:05:09 End making disc ==\r\n\r\n");
}

TEST_F(LogTest, TheStartRecordFollowsFormatAndSpeed)
{
    // Format 0 makes both lines CD-DA whatever the mode says. For the other formats the mode alone
    // decides the first line and the format the second. Speed 3 has no pair of its own and falls
    // back to the first, while speed 6 reads a pair left at zero.
    struct Row {
        BYTE speed, mode, format;
        const char* lines;
    } rows[] = {
        {1, 1, 0, "Data sector format: CD-DA\r\nClose session as: CD-DA\r\nWriting session - 7 blocks\r\n"
                  "Read size=63488, write size=63504\r\n"},
        {4, 1, 1, "Data sector format: CD-ROM Mode 1\r\nClose session as: CD-ROM\r\nWriting session - 7 blocks\r\n"
                  "Read size=2048, write size=2352\r\n"},
        {6, 2, 4, "Data sector format: CD-ROM XA Mode 2 Form 1\r\nClose session as: CD-I\r\n"
                  "Writing session - 7 blocks\r\nRead size=0, write size=0\r\n"},
        {2, 1, 2, "Data sector format: CD-ROM Mode 1\r\nClose session as: CD-ROM XA Mode 1\r\n"
                  "Writing session - 7 blocks\r\nRead size=61440, write size=61152\r\n"},
        // An unknown format adds its label alone.
        {3, 1, 5, "Data sector format: CD-ROM Mode 1\r\nClose session as: Writing session - 7 blocks\r\n"
                  "Read size=63488, write size=63504\r\n"},
    };
    const RECORDER_INFO r = Yamaha();
    for (const Row& row : rows) {
        // Every row has to start with an empty file, or its text would follow that of the row
        // before.
        CLogFile::ResetFirstOpen();
        CLogFile log;
        ASSERT_EQ(log.Open(), 0);
        log.WriteStartRecord(&r, row.speed, 7, row.mode, row.format);
        log.Close();
        const std::string text = ReadText(logPath);
        const std::string head = "== 06/01/96 14:05:09 Start making disc ==\r\nSpeed:" + std::to_string(row.speed) +
                                 " - Device:Yamaha CDR100 (han:0,id:3,lun:0)\r\n";
        EXPECT_EQ(text, head + row.lines);
    }
}

TEST_F(LogTest, TheFirstRecordingOfARunEmptiesTheFileAndLaterOnesAppend)
{
    WriteText(logPath, "left from an earlier run\r\n");
    // The first round empties the old text and the second appends. Neither calls Close, so the
    // destructor has to bring the record to disk before the next Open.
    for (int i = 0; i < 2; ++i) {
        CLogFile log;
        ASSERT_EQ(log.Open(), 0);
        log.WriteEndRecord();
    }
    const std::string end = "== 06/01/96 14:05:09 End making disc ==\r\n\r\n";
    EXPECT_EQ(ReadText(logPath), end + end);
    CLogFile::ResetFirstOpen();  // the program starts again
    CLogFile log;
    ASSERT_EQ(log.Open(), 0);
    log.WriteEndRecord();
    log.Close();
    EXPECT_EQ(ReadText(logPath), end);
}

TEST_F(LogTest, ALogThatCannotBeOpenedWritesNothingAndTheNextOpenStillEmpties)
{
    WriteText(logPath, "old\r\n");
    // The folder "missing" does not exist, so the file cannot be created.
    app->m_strLogFileName = (dir / "missing" / "ERROR.LOG").string().c_str();
    {
        CLogFile log;
        EXPECT_EQ(log.Open(), -1);
        const RECORDER_INFO r = Yamaha();
        // Writing to a log that failed to open is allowed: the start record returns -1 and the
        // other records do nothing, so a recording can go on without its log.
        EXPECT_EQ(log.WriteStartRecord(&r, 2, 1, 1, 1), -1);
        log.WriteErrorRecords(&app->recorder.m_errors);
        log.WriteEndRecord();
    }
    app->m_strLogFileName = logPath.c_str();
    CLogFile log;
    // The failed Open must not count as the first one. If it did, this one would append and "old"
    // would still be there.
    ASSERT_EQ(log.Open(), 0);
    log.Close();
    EXPECT_EQ(ReadText(logPath), "");
}

using WriteErrors = LogTest;

// The suite uses the log fixture under another name, so the three errors from its SetUp are what
// the dialog lists.
TEST_F(WriteErrors, TheDialogListsTheErrorsAndSavesThemAsTheLogHasThem)
{
    const std::string saved = (dir / "error.txt").string();
    std::vector<std::string> lines;
    // Both dialogs are answered in advance, because the file dialog opens from within DoModal when
    // Save As is pressed.
    VxAnswerFileDialog(false, saved);
    VxAnswerDialog(IDD_WRITE_ERRORS, VxDialogScript()
                                         .Do([&](CWnd* d) {
                                             auto* list = static_cast<CListBox*>(d->GetDlgItem(IDC_ERROR_LIST));
                                             for (int i = 0; i < list->GetCount(); ++i) {
                                                 CString s;
                                                 list->GetText(i, s);
                                                 lines.push_back(std::string(s));
                                             }
                                         })
                                         .Press(IDC_ERRORS_SAVE_AS)
                                         .Press(IDOK));
    CWriteErrorsDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(lines.size(), 3u);
    // List lines have no line ending; the carriage return and line feed are added only in the
    // file.
    EXPECT_EQ(lines[2], "SCSI error (05/24) - Illegal request, Illegal field in command descriptor");
    EXPECT_EQ(ReadText(saved), kErrorLines);
    ASSERT_EQ(VxFileDialogs().size(), 1u);
    // These are the values the program proposed when it opened the file dialog, not the path that
    // was answered.
    EXPECT_EQ(VxFileDialogs()[0].fileName, "error.txt");
    EXPECT_EQ(VxFileDialogs()[0].defExt, "TXT");
    EXPECT_EQ(VxFileDialogs()[0].filter, "Log Files (*.log)|*.log|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    // The list is read, never changed.
    EXPECT_EQ(app->recorder.m_errors.GetCount(), 3);
}

TEST_F(WriteErrors, HelpOpensTheTopicOfTheSelectedError)
{
    // Help is asked for three times, but the first time without a selection, so two requests are
    // expected. The second of them comes from a double click on the list, sent as the message a
    // real list box would send to its dialog.
    VxAnswerDialog(IDD_WRITE_ERRORS, VxDialogScript()
                                         .Press(IDHELP)  // nothing selected: nothing happens
                                         .Select(IDC_ERROR_LIST, 1)
                                         .Press(IDHELP)
                                         .Select(IDC_ERROR_LIST, 2)
                                         .Do([](CWnd* d) {
                                             d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ERROR_LIST, LBN_DBLCLK),
                                                            reinterpret_cast<LPARAM>(d->GetDlgItem(IDC_ERROR_LIST)->GetSafeHwnd()));
                                         })
                                         .Press(IDOK));
    CWriteErrorsDlg dlg(nullptr);
    dlg.DoModal();
    const auto help = VxHelpRequests();
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(help[0].context, 6551u);  // Sony, write error after unit attention
    EXPECT_EQ(help[1].context, 7012u);  // Ricoh: neither its table nor the Yamaha's has 0x24
}

TEST_F(WriteErrors, AnEmptyListShowsNothingAndASaveThatCannotBeMadeChangesNothing)
{
    // SetUp has already put in three errors, so the empty list has to be made here.
    app->recorder.ClearErrors();
    int count = -1;
    VxAnswerDialog(IDD_WRITE_ERRORS, VxDialogScript()
                                         .Do([&](CWnd* d) {
                                             count = static_cast<CListBox*>(d->GetDlgItem(IDC_ERROR_LIST))->GetCount();
                                             // The folders in this path do not exist. The call
                                             // reports a plain error code and shows no file
                                             // dialog, and the dialog stays usable for the steps
                                             // that follow.
                                             EXPECT_EQ(static_cast<CWriteErrorsDlg*>(d)->SaveToFile(
                                                           (std::filesystem::path(std::getenv("VEXMARA_HOME")) /
                                                            "no" / "such" / "error.txt").string().c_str()),
                                                       104);
                                         })
                                         .Press(IDHELP)
                                         .Press(IDOK));
    CWriteErrorsDlg dlg(nullptr);
    dlg.DoModal();
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(VxHelpRequests().empty());
}

// A plain TEST cannot share a suite name with a TEST_F, hence the separate name. GetHelpContext is
// static and needs neither the dialog nor a recorder.
TEST(WriteErrorsHelp, ContextsByFamilyKeyAndCode)
{
    // The same code leads to different topics by type: 0x02 gives 6503 for type 1 but 7069 for
    // type 7. The rows with types 3 and 10 for 0x24 and 0x32 and those from 0x84 up to 0xFF cover
    // further types and both ends of the code range.
    struct Row {
        int type;
        BYTE key, asc;
        DWORD context;
    } rows[] = {
        {3, 5, 0x24, 7012}, {10, 3, 0x32, 8001}, {1, 6, 0xCB, 6551}, {2, 3, 0xCB, 6550}, {7, 3, 0x02, 7069},
        {1, 3, 0x02, 6503}, {1, 3, 0x47, 6526}, {1, 3, 0x01, 7069}, {5, 3, 0xA0, 7037}, {6, 3, 0xB6, 7059},
        {8, 3, 0xD6, 7068}, {0, 3, 0x84, 7001}, {11, 3, 0xD7, 7069}, {9, 3, 0xFF, 7530}, {10, 3, 0xE3, 7511},
        {10, 3, 0xBF, 6538}, {4, 3, 0xB8, 8003}, {4, 3, 0x30, 7017}, {3, 3, 0x2C, 7018},
    };
    // The casts make key and code print as numbers; a BYTE would go to the stream as a character.
    for (const Row& r : rows)
        EXPECT_EQ(CWriteErrorsDlg::GetHelpContext(r.type, r.key, r.asc), r.context)
            << r.type << " " << int(r.key) << " " << int(r.asc);
}
