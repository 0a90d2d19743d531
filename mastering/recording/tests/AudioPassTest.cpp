// The audio track pass beyond WAVE files: tracks copied from an audio CD in the reader, tracks
// whose sources fall short, and the tracks a disc-at-once recording cannot leave out.
#include "WritingTestUtil.h"

#include "mastering/recording/ReaderToolsIds.h"

using namespace wtest;

namespace {

// A reader holding one audio CD whose sectors are made from their block numbers.
class FakeReader : public CAudioTrackReader {
public:
    DWORD discId = 0x1234;
    std::vector<std::pair<DWORD, DWORD>> reads;
    int ejects = 0;
    int failEvery = 0;  // every n-th read fails once
    DWORD DiscIdentity() override { return discId; }
    void Eject() override { ++ejects; }
    void SaveBlockSize() override { ++saved; }
    void RestoreBlockSize() override { ++restored; }
    CString Description(int nAdapter, int nTarget, int nLun) override
    {
        CString text;
        text.Format("VXEMU CD-ROM READER (han:%d,id:%d,lun:%d)", nAdapter, nTarget, nLun);
        return text;
    }
    BOOL ReadCDDA(DWORD dwBlock, DWORD nSectors, BYTE* pBuffer) override
    {
        if (failEvery && ++calls % failEvery == 0)
            return FALSE;
        reads.emplace_back(dwBlock, nSectors);
        for (DWORD i = 0; i < nSectors; ++i)
            Sector(dwBlock + i, pBuffer + static_cast<size_t>(i) * 2352);
        return TRUE;
    }
    static void Sector(DWORD block, BYTE* p)
    {
        for (int k = 0; k < 2352; ++k)
            p[k] = static_cast<BYTE>((block * 7 + k * 13) ^ (k >> 5));
    }
    int saved = 0, restored = 0, calls = 0;
};

class AudioPass : public WritingTest {
protected:
    void SetUp() override
    {
        WritingTest::SetUp();
        doc.NewImage(CDTYPE_AUDIO);
    }
    CVEXMARADoc doc;
    FakeReader reader;
};

} // namespace

TEST_F(AudioPass, ACdTrackIsCopiedToTheHardDiskInSixteenSectorReadsAndWrittenFromThere)
{
    SetAudioTrackReader(&reader);
    reader.failEvery = 3;  // a failed read is tried again
    ASSERT_TRUE(doc.AddCDAudioTrack("Song", "The CD", reader.discId, 4, 1000, 0, 340, 1));
    for (BYTE target : {kYamaha, kIms}) {
        InsertBlank(target);
        Settle();
        reader.reads.clear();
        ASSERT_EQ(Make(doc, target), 0) << testing::PrintToString(Messages());
        // At most 16 sectors a read, the whole track, from its start block.
        DWORD next = 1000;
        for (const auto& [block, n] : reader.reads) {
            EXPECT_EQ(block, next);
            EXPECT_LE(n, 16u);
            next += n;
        }
        EXPECT_EQ(next, 1340u);
        EXPECT_EQ(reader.saved, reader.restored);
        EXPECT_TRUE(TempFolderEmpty());
        ExportTray(target, out / std::to_string(target));
        Bytes expected(340 * 2352);
        for (DWORD i = 0; i < 340; ++i)
            FakeReader::Sector(1000 + i, expected.data() + static_cast<size_t>(i) * 2352);
        // The samples are exchanged once, for the drive that takes them in Motorola order.
        EXPECT_EQ(AudioMatches(SoxSamples(out / std::to_string(target) / "track01.wav"), expected, SamplesExchangedOnDisc(target), true),
                  "")
            << int(target);
    }
}

TEST_F(AudioPass, AWaveCopyOfACdTrackIsWrittenWithoutTheReader)
{
    SetAudioTrackReader(&reader);
    const fs::path wav = MakeWave(src, "copy", 320, 440);
    CTrackNode* t = doc.AddCDAudioTrack("Song", "The CD", reader.discId, 2, 0, 0, 320, 1);
    ASSERT_TRUE(t);
    t->m_strFilePath = wav.string().c_str();
    ASSERT_EQ(Make(doc, kSony), 0) << testing::PrintToString(Messages());
    EXPECT_TRUE(reader.reads.empty());
    ExportTray(kSony, out);
    EXPECT_EQ(AudioMatches(SoxSamples(out / "track01.wav"), SoxSamples(wav), false, true), "");
}

TEST_F(AudioPass, AnotherDiscInTheReaderIsAskedForWithTheInsertSourceCDDialog)
{
    SetAudioTrackReader(&reader);
    reader.discId = 0x9999;
    const fs::path wav = MakeWave(src, "second", 320, 660);
    ASSERT_TRUE(doc.AddCDAudioTrack("Missing", "Lost CD", 0x1234, 1, 0, 0, 320, 1));
    ASSERT_TRUE(AddWave(doc, wav));
    // The prompt names the reader by its vendor and product; Cancel gives it up, and Continue
    // skips the track.
    std::string prompt, title;
    VxAnswerDialog(IDD_INSERT_SOURCE_CD, VxDialogScript()
                                             .Do([&](CWnd* d) {
                                                 CString text;
                                                 d->GetDlgItemText(IDC_SOURCE_PROMPT, text);
                                                 prompt = text;
                                                 d->GetDlgItemText(IDC_SOURCE_TITLE, text);
                                                 title = text;
                                             })
                                             .Press(IDCANCEL));
    VxAnswerDialog(IDD_TRACK_ERROR, VxDialogScript().Press(IDOK));
    ASSERT_EQ(Make(doc, kYamaha), 0) << testing::PrintToString(Messages());
    EXPECT_GE(reader.ejects, 1);
    EXPECT_EQ(prompt, "Please insert the following CD into CD-ROM drive VXEMU CD-ROM READER (han:0,id:2,lun:0):");
    EXPECT_EQ(title, "Lost CD");
    EXPECT_TRUE(Messages().empty()) << "no message box in place of the dialog";
    auto disc = TrayDisc(kYamaha);
    ASSERT_TRUE(disc && disc->sessions.size() == 1);
    EXPECT_EQ(disc->sessions[0].tracks.size(), 1u);

    // Retry once the disc is in: the track is copied.
    InsertBlank(kYamaha);
    Settle();
    VxAnswerDialog(IDD_INSERT_SOURCE_CD, VxDialogScript().Do([&](CWnd*) { reader.discId = 0x1234; }).Press(IDOK));
    ASSERT_EQ(Make(doc, kYamaha), 0) << testing::PrintToString(Messages());
    disc = TrayDisc(kYamaha);
    ASSERT_TRUE(disc && disc->sessions.size() == 1);
    EXPECT_EQ(disc->sessions[0].tracks.size(), 2u);
}

TEST_F(AudioPass, AWaveShorterThanItsTrackFailsTheTrack)
{
    const fs::path wav = MakeWave(src, "short", 400, 440);
    ASSERT_TRUE(AddWave(doc, wav));
    VxAnswerDialog(IDD_TRACK_ERROR, VxDialogScript().Press(IDCANCEL));
    CString status;
    bool cut = false;
    CWriteProgressDlg::SetObserver([&](CWriteProgressDlg& dlg, CWriteProgressDlg::Phase phase) {
        // The file loses most of its samples once the run has laid the disc out.
        if (!cut) {
            MakeWave(src, "short", 100, 440);
            cut = true;
        }
        if (phase == CWriteProgressDlg::PHASE_FINISHED)
            status = dlg.GetItemText(IDC_WP_STATUS);
    });
    EXPECT_EQ(Make(doc, kRicoh), MAKEDISC_FAILED);
    EXPECT_EQ(std::string(status), "Write disc with errors.");
    ASSERT_FALSE(VxDialogsRun().empty());
    EXPECT_EQ(VxDialogsRun().back().id, static_cast<UINT>(IDD_TRACK_ERROR));
    // Nothing was written of the short file: no shorter track stands on the disc.
    EXPECT_TRUE(Commands(kRicoh, 0x2A).empty());
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(AudioPass, DiscAtOnceNeedsEveryTrackOnTheHardDiskAndLeavesNoneOut)
{
    ASSERT_TRUE(doc.AddCDAudioTrack("Song", "The CD", reader.discId, 1, 0, 0, 320, 1));
    EXPECT_EQ(Make(doc, kSony, WRITEMODE_WRITE, WRITEMETHOD_DAO), MAKEDISC_CD_AUDIO_SOURCES);
    ASSERT_FALSE(Messages().empty());
    EXPECT_TRUE(Commands(kSony, 0xE0).empty());

    // A WAVE copy that is gone when its turn comes cannot be skipped: the run fails without the
    // question.
    CVEXMARADoc mixed;
    mixed.NewImage(CDTYPE_MIXED);
    mixed.m_nSectorMode = SECTORS_MODE1;
    WriteData(src / "DATA.BIN", 1024 * 1024, 5);
    AddFromDisk(mixed, src / "DATA.BIN");
    const fs::path wav = MakeWave(src, "gone", 320, 440);
    CTrackNode* t = mixed.AddCDAudioTrack("Song", "The CD", 0x4321, 1, 0, 0, 320, 1);
    t->m_strFilePath = wav.string().c_str();
    CWriteProgressDlg::SetObserver([&](CWriteProgressDlg& dlg, CWriteProgressDlg::Phase phase) {
        if (phase == CWriteProgressDlg::PHASE_PROGRESS && dlg.m_nPercent > 0 && fs::exists(wav))
            fs::remove(wav);
    });
    // Without a reader to read it from, the CD is asked for, and given up.
    VxAnswerDialog(IDD_INSERT_SOURCE_CD, VxDialogScript().Press(IDCANCEL));
    EXPECT_EQ(Make(mixed, kSony, WRITEMODE_WRITE, WRITEMETHOD_DAO), MAKEDISC_FAILED);
    for (const auto& d : VxDialogsRun())
        EXPECT_NE(d.id, static_cast<UINT>(IDD_TRACK_ERROR));
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(AudioPass, ARecorderWithoutCueSheetsIsNotStartedDiscAtOnce)
{
    const fs::path wav = MakeWave(src, "t", 320, 440);
    ASSERT_TRUE(AddWave(doc, wav));
    EXPECT_EQ(Make(doc, kIms, WRITEMODE_WRITE, WRITEMETHOD_DAO), MAKEDISC_FAILED);
    EXPECT_EQ(Messages(), std::vector<std::string>{"DAO not supported in the selected CD-R drive"});
    // Nothing but the disc's questions went to the drive: no write, no cue sheet.
    EXPECT_TRUE(Commands(kIms, 0x2A).empty());
    EXPECT_EQ(TrayDisc(kIms)->state, vx::dev::DiscState::Blank);
}

TEST_F(AudioPass, AFailedPregapFailsADiscAtOnceRun)
{
    doc.NewImage(CDTYPE_DATA);
    doc.m_nSectorMode = SECTORS_MODE1;
    WriteData(src / "DATA.BIN", 1024 * 1024, 6);
    AddFromDisk(doc, src / "DATA.BIN");
    // The Yamaha drives take the pre-gap from the host: its first write is refused.
    ASSERT_TRUE(SelectAt(*app, kYamaha));
    AddFault(kYamaha, "op=0x2A nth=1 check=3/0C/00");
    EXPECT_EQ(Make(doc, kYamaha, WRITEMODE_WRITE, WRITEMETHOD_DAO), MAKEDISC_FAILED);
    EXPECT_EQ(Commands(kYamaha, 0x2A).size(), 1u);
    EXPECT_TRUE(TempFolderEmpty());
}
