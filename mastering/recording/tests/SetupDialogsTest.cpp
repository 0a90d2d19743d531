// CD-ROM Reader Setup and the recorder setup dialogs: what they list and show, the reader test,
// and what they save in memory and in the registry.
#include "ReaderToolsTestUtil.h"


using namespace tooltest;

namespace {

// Dialog answers are scripted before a setup dialog runs, and the results are then compared across
// the screen texts, the app's memory, the model table and the registry. Each test queues
// VxDialogScript steps first because the dialogs are modal: the Do callbacks copy out control
// texts while the window still exists. The fixture starts each test from an empty settings key and
// a fresh model table, so a value read back by QueryString or QueryNumber was put there by the
// test itself. Commands logged on the emulated bus show whether a reader was really read.
std::string QueryString(const std::string& key, LPCSTR name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "<no key>";
    char buf[256];
    DWORD size = sizeof buf, type = 0;
    const LONG r = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS ? std::string(buf, size ? size - 1 : 0) : "<none>";
}

// Walks the table up to the row with an empty name and returns a pointer into the live table, not
// a copy, so the caller sees what a dialog changed. An unknown name gives nullptr.
const RECORDER_MODEL* Model(const char* name)
{
    for (int i = 0; g_RecorderModels[i].modelName[0]; ++i)
        if (std::string(g_RecorderModels[i].modelName) == name)
            return &g_RecorderModels[i];
    return nullptr;
}

} // namespace

class SetupDialogs : public ToolsTest {
protected:
    void SetUp() override
    {
        // BusText builds its answer from disc and data, so both are made before the base set-up
        // runs.
        disc = MakeMixedDisc("setup");
        data = vxtest::MakeIso(vxtest::Folder("setup-data"), "only", 20000, 9);
        ToolsTest::SetUp();
        Settle();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, VEXMARA_SETTINGS_KEY);
        CreateKey(VEXMARA_SETTINGS_KEY);
        ResetRecorderModelTable();
    }
    void TearDown() override
    {
        // The model table is global and the Advanced dialog writes into it, so it is put back here
        // as well as in SetUp; otherwise changed sizes would reach tests of other fixtures.
        ResetRecorderModelTable();
        ToolsTest::TearDown();
    }
    // The reader holds the mixed-mode disc; the Yamaha a disc with data only.
    std::string BusText() const override { return BusWith(disc.cue, data); }

    MixedDisc disc;
    std::string data;
};

TEST_F(SetupDialogs, TheReaderTestPassesOnceAndOkSavesTheTestedReader)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    // -1 for adapter, id and lun leaves no reader configured.
    app->SetDefaultReader(-1, -1, -1);
    std::string shownDefault;
    std::vector<std::string> rows;
    // Taken between the two presses of Test, so the count after the dialog can show that neither
    // the second press nor OK read the disc again.
    size_t readsAfterFirstTest = 0;
    VxAnswerDialog(IDD_READER_SETUP, VxDialogScript()
                                         .Do([&](CWnd* d) {
                                             shownDefault = Text(d, IDC_READER_DEFAULT);
                                             rows = ListRows(d, IDC_READER_LIST);
                                         })
                                         .Select(IDC_READER_LIST, 1)
                                         .Press(IDC_READER_TEST)
                                         .Do([&](CWnd*) { readsAfterFirstTest = rectest::Commands(2, 0xD8).size(); })
                                         .Press(IDC_READER_TEST)
                                         .Press(IDOK));
    // One answer for each of the two presses of Test; both report success.
    VxAnswerMessageBoxId(IDS_READER_CDDA_OK, IDOK, 2);
    RunReaderSetup();
    // Nothing configured: the first row stands as the default.
    EXPECT_EQ(shownDefault, "SONY CD-R   CDU920S (han:0,id:1,lun:0)");
    ASSERT_EQ(rows.size(), 5u);
    // Rows count from 0 and follow the bus ids, so row 1 is id 2, the reader the script selects.
    EXPECT_EQ(rows[1], "VXEMU CD-ROM READER (han:0,id:2,lun:0)");
    // The first audio track, 40 blocks, in reads of 16; the second test and OK use the result.
    EXPECT_EQ(readsAfterFirstTest, 3u);
    EXPECT_EQ(rectest::Commands(2, 0xD8).size(), 3u);
    int a, t, l;
    app->GetDefaultReader(a, t, l);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(app->m_bReaderSelected, 1);
    // The last three numbers are adapter 0, id 2 and lun 0, the same order SetDefaultReader takes.
    EXPECT_EQ(QueryString(VEXMARA_SETTINGS_KEY, "CDROM_Reader"), "1,0,2,0");
    EXPECT_TRUE(app->reader.m_bSelected);
    EXPECT_EQ(app->reader.m_selected.target, 2);
}

TEST_F(SetupDialogs, ADataDiscAsksForAnAudioCdAndAFailingOrVanishedReaderIsNeverSaved)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    app->SetDefaultReader(0, 2, 0);
    // Three attempts in one dialog: OK on the data disc, OK on a reader that has left the bus,
    // then Cancel. The first two leave the dialog open, which is why the later steps can still
    // run.
    VxAnswerDialog(IDD_READER_SETUP, VxDialogScript()
                                         .Select(IDC_READER_LIST, 2)   // the Yamaha with a data disc
                                         .Press(IDOK)                  // Insert Audio CD: Cancel
                                         .Do([](CWnd*) {
                                             // The reader of row 1 leaves the bus; the rows keep
                                             // their devices.
                                             rectest::UseBus("[adapter 0]\n[target 0:3]\nkind = yamaha-cdr100\n"
                                                             "tray = blank\n");
                                         })
                                         .Select(IDC_READER_LIST, 1)
                                         .Press(IDOK)                  // not tested: stays open
                                         .Press(IDCANCEL));
    VxAnswerDialog(IDD_INSERT_AUDIO_CD, VxDialogScript().Press(IDCANCEL));
    RunReaderSetup();
    EXPECT_TRUE(MessageTexts().empty());
    // The default was already id 2 before the dialog, so the id below would look the same after a
    // save. This flag and the missing registry value show that nothing was saved.
    EXPECT_EQ(app->m_bReaderSelected, 0);
    EXPECT_EQ(QueryString(VEXMARA_SETTINGS_KEY, "CDROM_Reader"), "<none>");
    int a, t, l;
    app->GetDefaultReader(a, t, l);
    EXPECT_EQ(t, 2);
}

TEST_F(SetupDialogs, TheRecorderSetupSavesOnlyWithUseAsDefault)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    // The Philips at id 4 starts as the default, so the Yamaha and the Ricoh chosen later are both
    // real changes.
    app->SetDefaultRecorder(0, 4, 0);
    std::string shown, afterUse;
    std::vector<std::string> rows;
    VxAnswerDialog(IDD_RECORDER_SETUP, VxDialogScript()
                                           .Do([&](CWnd* d) {
                                               shown = Text(d, IDC_RS_DEFAULT);
                                               rows = ListRows(d, IDC_RS_LIST);
                                           })
                                           .Select(IDC_RS_LIST, 1)
                                           .Press(IDC_RS_USE_DEFAULT)
                                           .Do([&](CWnd* d) { afterUse = Text(d, IDC_RS_DEFAULT); })
                                           .Select(IDC_RS_LIST, 3)
                                           .Press(IDOK));
    RunRecorderSetup();
    // The reader at id 2 is no recorder and gets no row, so rows and ids part here: row 1 is id 3
    // and row 3 is id 5.
    EXPECT_EQ(rows, (std::vector<std::string>{"Sony CDU920S (han:0,id:1,lun:0)", "Yamaha CDR100 (han:0,id:3,lun:0)",
                                              "Philips CDD2000 (han:0,id:4,lun:0)",
                                              "Ricoh RO-1420C (han:0,id:5,lun:0)"}));
    EXPECT_EQ(shown, "Philips CDD2000 (han:0,id:4,lun:0)");
    EXPECT_EQ(afterUse, "Yamaha CDR100 (han:0,id:3,lun:0)");
    // Use as default wrote the Yamaha; OK chose the Ricoh in memory only.
    EXPECT_EQ(QueryString(VEXMARA_SETTINGS_KEY, "DefaultCDRecoder"), "0,3,0");
    int a, t, l;
    app->GetDefaultRecorder(a, t, l);
    EXPECT_EQ(t, 5);
    EXPECT_EQ(app->recorder.m_selected[0].target, 5);
}

TEST_F(SetupDialogs, AdvancedOptionsShowTheModelAndSaveWhatTheyShow)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    const std::string subkey = std::string(VEXMARA_SETTINGS_KEY) + "\\Yamaha CDR100";
    CreateKey(subkey);
    app->SetDefaultRecorder(0, 3, 0);
    std::string name, firmware, read2x, write1x;
    // Each flag starts as the opposite of what is expected, so the checks fail if the Do callback
    // never ran.
    bool radio6x = true, write6x = true, speed2x = false;
    // Advanced opens the second dialog on top of this one, and its OK brings up the buffer
    // warning. Cancel here closes only the outer dialog; what Advanced saved stays.
    VxAnswerDialog(IDD_RECORDER_SETUP, VxDialogScript().Select(IDC_RS_LIST, 1).Press(IDC_RS_ADVANCED).Press(IDCANCEL));
    VxAnswerDialog(IDD_RECORDER_ADVANCED,
                   VxDialogScript()
                       .Do([&](CWnd* d) {
                           name = Text(d, IDC_RA_NAME);
                           firmware = Text(d, IDC_RA_FIRMWARE);
                           read2x = Text(d, IDC_RA_READ_2X);
                           write1x = Text(d, IDC_RA_WRITE_1X);
                           radio6x = Enabled(d, IDC_RA_SPEED_6X);
                           write6x = Enabled(d, IDC_RA_WRITE_6X);
                           speed2x = d->IsDlgButtonChecked(IDC_RA_SPEED_2X) != 0;
                       })
                       .SetCheck(IDC_RA_SPEED_4X, 1)
                       .SelectString(IDC_RA_WRITE_2X, "47040")
                       .Press(IDOK));
    VxAnswerDialog(IDD_BUFFER_WARNING, VxDialogScript().Press(IDOK));
    RunRecorderSetup();
    EXPECT_EQ(name, "Device name: Yamaha CDR100 (han:0,id:3,lun:0)");
    EXPECT_EQ(firmware.rfind("Firmware version: ", 0), 0u);
    EXPECT_GT(firmware.size(), std::string("Firmware version: ").size());
    EXPECT_EQ(read2x, "63488");
    EXPECT_EQ(write1x, "63504");
    EXPECT_TRUE(speed2x);
    EXPECT_FALSE(radio6x);
    EXPECT_FALSE(write6x);
    // The model row, its registry subkey and the rescanned recorders carry the new values.
    const RECORDER_MODEL* row = Model("Yamaha CDR100");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->defaultSpeed, 4u);
    // The index follows the speeds: 0 is 1X, 1 is 2X and 3 is 6X. The Yamaha has no 6X, so that
    // entry stays 0 and its control is disabled.
    EXPECT_EQ(row->writeBufferSize[1], 47040u);
    EXPECT_EQ(row->writeBufferSize[3], 0u);
    EXPECT_EQ(QueryNumber(subkey, "DefaultSpeed"), 4u);
    EXPECT_EQ(QueryNumber(subkey, "WriteBuffer_2X"), 47040u);
    // The 2X read size was not touched in the dialog and is written all the same: OK saves the
    // values shown, not just the changed ones.
    EXPECT_EQ(QueryNumber(subkey, "ReadBuffer_2X"), 63488u);
    EXPECT_EQ(QueryNumber(subkey, "WriteBuffer_6X"), 0u);
    RECORDER_INFO rec;
    ASSERT_TRUE(app->recorder.GetDefault(&rec));
    EXPECT_EQ(rec.writeBufferSize[1], 47040u);
}

TEST_F(SetupDialogs, NoToTheBufferWarningSavesNothing)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    const std::string subkey = std::string(VEXMARA_SETTINGS_KEY) + "\\Sony CDU920S";
    CreateKey(subkey);
    app->SetDefaultRecorder(0, 1, 0);
    VxAnswerDialog(IDD_RECORDER_SETUP, VxDialogScript().Press(IDC_RS_ADVANCED).Press(IDCANCEL));
    VxAnswerDialog(IDD_RECORDER_ADVANCED, VxDialogScript().SelectString(IDC_RA_READ_1X, "2048").Press(IDOK));
    // Cancel is the No of the test's name. The new read size of 2048 has been picked by then but
    // must not reach the table or the registry.
    VxAnswerDialog(IDD_BUFFER_WARNING, VxDialogScript().Press(IDCANCEL));
    RunRecorderSetup();
    EXPECT_EQ(Model("Sony CDU920S")->readBufferSize[0], 63488u);
    // The subkey exists but holds no such value, which QueryNumber reports as 0xFFFFFFFF.
    EXPECT_EQ(QueryNumber(subkey, "ReadBuffer_1X"), 0xFFFFFFFFu);
}
