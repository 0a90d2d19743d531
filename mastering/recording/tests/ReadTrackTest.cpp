// Read Track: tracks of a mixed-mode disc in the recorder into WAVE and raw files, judged by sox
// and isoinfo; Cancel, the failures and the questions about the output file.
#include "ReaderToolsTestUtil.h"

#include "mastering/model/ModelIds.h"
#include "mastering/recording/RecordingIds.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using namespace tooltest;

namespace {

// Trailing newlines and blanks are cut so that the answer compares as a plain string. The exit
// code is not looked at; a failed run shows as a mismatch in the caller.
std::string Soxi(const std::string& option, const std::string& path)
{
    std::string out;
    vxtest::Run({"soxi", option, path}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The top byte is widened to DWORD before the shift, since a value of 0x80 or more shifted by 24
// would not fit a signed int. There is no bounds check, so callers assert the file size first.
DWORD Le32At(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (DWORD(b[at + 3]) << 24);
}

} // namespace

class ReadTrack : public ToolsTest {
protected:
    void SetUp() override
    {
        // The disc must exist before ToolsTest::SetUp, because that calls BusText, which puts the
        // path of the CUE sheet into the bus description.
        disc = MakeMixedDisc("readtrack");
        out = vxtest::Folder("readtrack-out");
        ToolsTest::SetUp();
        Settle();
        app->SetDefaultRecorder(0, 3, 0);
        app->SetDefaultReader(0, 2, 0);
        ASSERT_TRUE(app->recorder.SelectDefault());
    }
    // The reader at target 2 gets an empty tray and the recorder at target 3 holds the disc, so
    // the tracks can only come from the recorder.
    std::string BusText() const override { return BusWith("", disc.cue); }

    int Run(DWORD first, DWORD length, WORD size, BOOL audio, const std::string& path, BOOL mayReplace = FALSE,
            const std::function<void(CReadTrackProgressDlg*)>& before = {})
    {
        auto* dlg = new CReadTrackProgressDlg(nullptr);
        dlg->m_bMayReplace = mayReplace;
        // The hook runs once the dialog exists but before the read starts, so a test can post
        // messages that the run will meet on its way.
        if (before)
            before(dlg);
        const int r = dlg->RunReadTrack(first, length, size, audio, path.c_str());
        dlg->DestroyWindow();
        delete dlg;
        return r;
    }

    MixedDisc disc;
    std::string out;
};

TEST_F(ReadTrack, SeventeenAudioBlocksMakeTheWaveFileThatSoxReads)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    const std::string wav = out + "/Track_3.wav";
    ASSERT_EQ(Run(disc.track3, 17, 2352, TRUE, wav), 0);
    const Bytes file = vxtest::ReadFile(wav);
    // 17 blocks of 2352 bytes are 39984 bytes of samples, and the 44-byte header makes 40028. The
    // size at offset 4 leaves out the first 8 bytes, giving 40020. At 4 bytes for each stereo
    // sample, sox counts 39984 / 4 = 9996.
    ASSERT_EQ(file.size(), 40028u);
    EXPECT_EQ(Le32At(file, 4), 40020u);
    EXPECT_EQ(Le32At(file, 40), 17u * 2352);
    EXPECT_EQ(Soxi("-r", wav), "44100");
    EXPECT_EQ(Soxi("-c", wav), "2");
    EXPECT_EQ(Soxi("-b", wav), "16");
    EXPECT_EQ(Soxi("-s", wav), "9996");
    EXPECT_EQ(vxtest::WaveSamples(wav), disc.pcm2);
    // The configured reader is selected again afterwards, its block length back at 2048.
    EXPECT_EQ(app->reader.m_selected.target, 2);
    // The 17 blocks take two read commands, so this length also covers a last read that is shorter
    // than the one before.
    EXPECT_EQ(rectest::Commands(3, 0xD8).size(), 2u);
}

TEST_F(ReadTrack, AnAudioTrackEqualsItsSourceAndTheDataTrackItsImage)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    const std::string wav = out + "/Track_2.wav";
    ASSERT_EQ(Run(disc.track2, 40, 2352, TRUE, wav), 0);
    EXPECT_EQ(vxtest::WaveSamples(wav), disc.pcm1);

    const std::string iso = out + "/Track_1.iso";
    // With 2048-byte blocks and audio off, the file gets no header and must equal the source image
    // byte for byte.
    ASSERT_EQ(Run(0, disc.isoBlocks, 2048, FALSE, iso), 0);
    EXPECT_EQ(vxtest::ReadFile(iso), disc.image);
    std::string listing;
    ASSERT_EQ(vxtest::Run({"isoinfo", "-J", "-l", "-i", iso}, &listing), 0);
    EXPECT_NE(listing.find("BIG.BIN"), std::string::npos) << listing;
}

TEST_F(ReadTrack, CancelKeepsAWaveFileWhoseSizesMatchWhatWasWritten)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    const std::string wav = out + "/cancelled.wav";
    // Cancelling asks twice: whether to stop, then whether to delete the output. No to the second
    // question keeps the partial file.
    VxAnswerMessageBoxId(IDS_CONFIRM_CANCEL, IDYES);
    VxAnswerMessageBoxId(IDS_DELETE_OUTPUT, IDNO);
    // The Cancel command is posted before the run begins and waits in the message queue. The run
    // finds it after 16 blocks are written, so the length of the partial file is predictable.
    const int r = Run(disc.track2, 40, 2352, TRUE, wav, FALSE,
                      [](CReadTrackProgressDlg* d) { d->PostMessage(WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(r, CReadTrackProgressDlg::kCancelled);
    const Bytes file = vxtest::ReadFile(wav);
    ASSERT_EQ(file.size(), 44u + 16 * 2352);
    // The header must describe the 16 blocks kept, not the 40 asked for: 16 * 2352 = 37632 bytes
    // of samples, which sox counts as 9408.
    EXPECT_EQ(Le32At(file, 4), file.size() - 8);
    EXPECT_EQ(Le32At(file, 40), 16u * 2352);
    EXPECT_EQ(Soxi("-s", wav), "9408");
}

TEST_F(ReadTrack, AFailedReadAsksToDeleteTheFileItMade)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    // The first READ(10) succeeds and the second fails with a medium error, so the output file
    // already exists when the run gives up and there is something to delete.
    rectest::AddFault(3, "op=0x28 nth=2 check=3/11/00 times=0");
    VxAnswerDialog(IDD_SCSI_MESSAGE, VxDialogScript().Press(IDOK), -1);
    VxAnswerMessageBoxId(IDS_DELETE_OUTPUT, IDYES);
    const std::string iso = out + "/failed.iso";
    EXPECT_EQ(Run(0, 100, 2048, FALSE, iso), CReadTrackProgressDlg::kReadFailed);
    EXPECT_FALSE(std::filesystem::exists(iso));
    EXPECT_EQ(MessageTexts().back(), "Do you wish to DELETE the output file \"" + iso + "\" ?");
}

TEST_F(ReadTrack, NoReaderAtTheRecordersAddressTouchesNoFile)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    // Someone else's file of that name stays as it was: this run made nothing to delete.
    const std::string wav = out + "/theirs.wav";
    vxtest::WriteFile(wav, "not ours");
    // The bus has no device at target 6. The run looks for a reader at the recorder's address, so
    // it must stop before it opens the output.
    app->SetDefaultRecorder(0, 6, 0);
    VxAnswerMessageBoxId(IDS_NO_CDROM_DRIVE, IDOK);
    EXPECT_EQ(Run(disc.track2, 17, 2352, TRUE, wav), CReadTrackProgressDlg::kCancelled);
    EXPECT_EQ(vxtest::ReadFile(wav), Bytes({'n', 'o', 't', ' ', 'o', 'u', 'r', 's'}));
    // The full list of messages is compared, which also shows that the user was not asked to
    // delete a file this run did not make.
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"No CD-ROM drive found."});
    EXPECT_EQ(app->reader.m_selected.target, 2);
}

TEST_F(ReadTrack, OutputThatCannotBeMadeOrWrittenFailsTheRun)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    // A WAVE file in a folder that does not exist.
    const std::string missing = out + "/no/such/folder/Track_2.wav";
    // A WAVE file that cannot be created and a raw file that may not be replaced show different
    // messages but return the same kFileError. Neither run made a file, so no delete answer is
    // queued for them.
    VxAnswerMessageBoxId(IDS_FAILED_OPEN_SOURCE, IDOK);
    EXPECT_EQ(Run(disc.track2, 17, 2352, TRUE, missing), CReadTrackProgressDlg::kFileError);
    // An existing file that the user did not agree to replace.
    const std::string existing = out + "/existing.iso";
    vxtest::WriteFile(existing, "keep me");
    VxAnswerMessageBoxId(IDS_FILE_IO_ERROR, IDOK);
    EXPECT_EQ(Run(0, 10, 2048, FALSE, existing), CReadTrackProgressDlg::kFileError);
    EXPECT_EQ(vxtest::ReadFile(existing).size(), 7u);
    // A full disk: the writes fail beyond 64 KB.
    const std::string full = out + "/full.wav";
    VxAnswerMessageBoxId(IDS_FILE_IO_ERROR, IDOK);
    VxAnswerMessageBoxId(IDS_DELETE_OUTPUT, IDYES);
    // Passing the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write fail with an error that the run can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be set again without privileges. The
    // whole track would need 44 + 40 * 2352 = 94124 bytes, well over 65536.
    small.rlim_cur = 65536;
    setrlimit(RLIMIT_FSIZE, &small);
    const int r = Run(disc.track2, 40, 2352, TRUE, full);
    // The limit holds for the whole process, so it is lifted straight after the run, before
    // anything else writes a file.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r, CReadTrackProgressDlg::kFileError);
    EXPECT_FALSE(std::filesystem::exists(full));
}

// The Read Track dialog: bounds of the start address, the cut of the length, the free space and
// the question before an existing file is replaced.
TEST_F(ReadTrack, TheDialogChecksItsFieldsAndAsksBeforeReplacing)
{
    if (!VxHaveDisplay())
        GTEST_SKIP() << "no display";
    DISC_INFO info{};
    ASSERT_EQ(app->recorder.GetDiscSessionTrackInfo(0, &info), 1u);
    CReadTrackDlg dlg(nullptr);
    dlg.m_pDiscInfo = &info;
    // Rows count from 0, so row 1 is track 2, as the proposed name Track_2.wav confirms.
    dlg.m_nRow = 1;
    dlg.m_dwStart = dlg.m_dwTrackStart = disc.track2;
    dlg.m_dwLength = dlg.m_dwTrackLength = 40;
    const std::string existing = out + "/Track_2.wav";
    vxtest::WriteFile(existing, "old");
    std::string name, size;
    // The name and block size are read before any field is changed, so they are the dialog's own
    // proposals. Start + 40 is the first block after the 40-block track and is refused. Start + 30
    // passes, but the file exists: the first OK is answered No and leaves the dialog open, the
    // second is answered Yes and closes it.
    VxAnswerDialog(IDD_READ_TRACK, VxDialogScript()
                                       .Do([&](CWnd* d) {
                                           name = Text(d, IDC_READ_FILE);
                                           size = Text(d, IDC_READ_SECTOR_SIZE);
                                       })
                                       .SetText(IDC_READ_START, std::to_string(disc.track2 + 40))
                                       .Press(IDOK)
                                       .SetText(IDC_READ_START, std::to_string(disc.track2 + 30))
                                       .SetText(IDC_READ_FILE, existing)
                                       .Press(IDOK)
                                       .Press(IDOK));
    VxAnswerMessageBoxId(IDS_BAD_START_ADDRESS, IDOK);
    VxAnswerMessageBoxId(IDS_REPLACE_OUTPUT, IDNO);
    VxAnswerMessageBoxId(IDS_REPLACE_OUTPUT, IDYES);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(name, "Track_2.wav");
    EXPECT_EQ(size, "2352");
    EXPECT_EQ(dlg.m_dwStart, disc.track2 + 30);
    EXPECT_EQ(dlg.m_dwLength, 10u);   // cut to the end of the track
    EXPECT_EQ(dlg.m_wBlockSize, 2352);
    // The consent is kept in the dialog, separate from the path. CReadTrackProgressDlg has its own
    // m_bMayReplace, and without it an existing file fails the run.
    EXPECT_TRUE(dlg.m_bReplaceAgreed);
}
