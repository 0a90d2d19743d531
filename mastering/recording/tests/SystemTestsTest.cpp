// The System Tests: the hard disk's rate from a real test file in a private folder, and the
// recorder's write sizes found by simulated writes and saved for its model.
#include "ReaderToolsTestUtil.h"

#include "mastering/model/ModelIds.h"
#include "mastering/recording/RecordingIds.h"

#include <filesystem>

using namespace tooltest;

namespace {

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    return out;
}

} // namespace

class SystemTests : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        temp = vxtest::Folder("systemtests-temp");
        app->m_bUseSystemTemp = FALSE;
        app->m_strTempDir = temp.c_str();
        app->m_nSmallFileThresholdKB = 1;
        ResetRecorderModelTable();
        Settle();
    }
    void TearDown() override
    {
        ResetRecorderModelTable();
        ToolsTest::TearDown();
    }
    std::string temp;
};

TEST_F(SystemTests, TheHardDiskTestReadsARealFileAndReportsItsRate)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    // A file of that name in the temporary folder is someone else's: it stays as it is.
    vxtest::WriteFile(temp + "/VEXMARA.TMP", "someone else's");
    std::string rate;
    VxAnswerDialog(IDD_TRANSFER_RATE, VxDialogScript().Do([&](CWnd* d) {
        rate = Text(d, IDC_TRANSFER_RATE);
    }).Press(IDOK));
    CTestSelectDlg tests(nullptr);
    tests.TestHardDiskTransferRate();
    // 30 MB read within one second of the test clock.
    EXPECT_EQ(rate, "30720 KB/sec");
    EXPECT_EQ(Entries(temp), std::vector<std::string>{"VEXMARA.TMP"});
    EXPECT_EQ(vxtest::ReadFile(temp + "/VEXMARA.TMP").size(), 14u);
}

TEST_F(SystemTests, AHardDiskTestFileThatCannotBeMadeIsReportedAndNothingStays)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    app->m_strTempDir = (temp + "/not-a-folder").c_str();
    vxtest::WriteFile(temp + "/not-a-folder", "a file");
    VxAnswerMessageBoxId(IDS_FAILED_OPEN_SOURCE, IDOK);
    CTestSelectDlg tests(nullptr);
    tests.TestHardDiskTransferRate();
    EXPECT_EQ(Entries(temp), std::vector<std::string>{"not-a-folder"});
}

TEST_F(SystemTests, TheRecorderSweepRaisesTheWriteSizeUntilItPassesAndSavesIt)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    const std::string subkey = std::string(VEXMARA_SETTINGS_KEY) + "\\Yamaha CDR100";
    CreateKey(subkey);
    // The Yamaha offers 1X, 2X and 4X; its 1X size is set low, and its first two writes fail.
    for (int i = 0; g_RecorderModels[i].modelName[0]; ++i)
        if (std::string(g_RecorderModels[i].modelName) == "Yamaha CDR100") {
            g_RecorderModels[i].writeBufferSize[0] = 10 * 2352;
            g_RecorderModels[i].writeBufferSize[1] = 20 * 2352;
        }
    app->SetDefaultRecorder(0, 3, 0);
    app->m_bSCSIAsync = TRUE;
    ASSERT_TRUE(app->recorder.SelectDefault());
    rectest::AddFault(3, "op=0x2A nth=1 times=2 check=3/0C/00");
    std::vector<std::string> results;
    VxAnswerDialog(IDD_RECORDER_TEST_RESULTS, VxDialogScript().Do([&](CWnd* d) {
        for (int id : {IDC_RESULT_1X_DATA, IDC_RESULT_1X_AUDIO, IDC_RESULT_2X_DATA, IDC_RESULT_2X_AUDIO,
                       IDC_RESULT_4X_DATA, IDC_RESULT_4X_AUDIO, IDC_RESULT_6X_DATA, IDC_RESULT_6X_AUDIO})
            results.push_back(Text(d, id));
        results.push_back(Enabled(d, IDC_LABEL_6X_DATA) ? "6X on" : "6X off");
    }).Press(IDOK));
    CTestSelectDlg tests(nullptr);
    tests.TestCDRecorder();
    EXPECT_EQ(results, (std::vector<std::string>{"Passed", "Passed", "Passed", "Passed", "Passed", "Passed", "", "",
                                                 "6X off"}));
    // Two failed attempts at 10 sectors and 11: 12 sectors passed at 1X; 4X is the new default.
    EXPECT_EQ(QueryNumber(subkey, "WriteBuffer_1X"), 12u * 2352);
    EXPECT_EQ(QueryNumber(subkey, "WriteBuffer_2X"), 20u * 2352);
    EXPECT_EQ(QueryNumber(subkey, "DefaultSpeed"), 4u);
    RECORDER_INFO rec;
    ASSERT_TRUE(app->recorder.GetDefault(&rec));
    EXPECT_EQ(rec.writeBufferSize[0], 12u * 2352);
    EXPECT_EQ(rec.defaultSpeed, 4u);
    // Only test writes went out, and the test files are gone; the disc is ejected.
    const auto writes = rectest::Commands(3, 0x2A);
    size_t at12 = 0;
    for (const auto& e : writes) {
        EXPECT_LE(e.cdb[8], 27);
        at12 += e.cdb[8] == 12;
    }
    // At 12 sectors a write: the 30 MB file's 15360 data blocks, and 1114 of its 13375 audio
    // blocks' writes (the small files and the last audio piece are shorter).
    EXPECT_EQ(at12, 15360u / 12 + 13375u / 12);
    EXPECT_FALSE(rectest::Device(3)->DiscInTray() && !rectest::Device(3)->TrayIsOpen());
    EXPECT_TRUE(Entries(temp).empty());
}

TEST_F(SystemTests, ARecordedDiscBringsUpTheBlankDiscPromptAndCancelEndsQuietly)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    app->SetDefaultRecorder(0, 3, 0);
    ASSERT_TRUE(app->recorder.SelectDefault());
    Bytes data(27 * 2048);
    ASSERT_EQ(app->recorder.TrackOpen(0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2, 1, 0, 0), 1u);
    ASSERT_EQ(app->recorder.TrackWrite(0, data.data(), 27, 2048, 0, nullptr), 1u);
    ASSERT_EQ(app->recorder.TrackClose(0, FALSE, 0), 1u);
    std::string prompt;
    VxAnswerDialog(IDD_CHECK_DISC, VxDialogScript().Do([&](CWnd* d) {
        prompt = Text(d, IDC_CHECK_DISC_TEXT);
    }).Press(IDCANCEL));
    CTestSelectDlg tests(nullptr);
    tests.TestCDRecorder();
    EXPECT_EQ(prompt, "Please insert a BLANK disc into the CD-Recorder.\nNo data will be written into the disc in this test.");
    EXPECT_TRUE(rectest::Device(3)->TrayIsOpen());
    EXPECT_TRUE(Entries(temp).empty());
}
