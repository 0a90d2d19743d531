// The source reader: what the scan lists, the quirks of recorders as sources, the table of
// contents of a mixed-mode disc, the reads, ignored medium errors and the reader's messages.
#include "copy/sourcereader.h"
#include "copy/tests/copytest.h"

using namespace copytest;

namespace {

// Runs CReader against emulated drives: a test sets up a bus, scans or selects a source and
// compares what comes back with the disc image or with expected codes. The reads answer 1 when
// they succeed and 4 when the drive's error is reported. Where a message should appear, its text
// is queued before the call, and the teardown fails a test whose message never came.
class SourceReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        VxSetTestClock(1000, 1);
        VxResetTestHooks();
    }
    void TearDown() override
    {
        VxClearTestClock();
        EXPECT_EQ(VxUnusedAnswers(), 0);
    }
};

TEST_F(SourceReader, ReadsTheMixedModeDiscAsItIs)
{
    const MixedSource src = MakeMixedSource("reader-mixed");
    LoadBus(src.cue);
    SettleAll();
    CReader reader;
    ASSERT_NE(reader.ScanSources(1), nullptr);
    EXPECT_EQ(reader.Sources().GetCount(), 5);  // the reader and the four recorders
    ASSERT_EQ(reader.SelectSource(0, 2, 0), 1);
    EXPECT_EQ(reader.Source().bUseCDDA, 1);
    EXPECT_EQ(reader.Source().bSwapAudio, 0);

    READER_DISC_INFO info{};
    ASSERT_EQ(reader.ReadDiscInfo(&info, 0), 1u);
    EXPECT_EQ(info.bKind, 1);
    EXPECT_EQ(info.bSessions, 1);
    ASSERT_EQ(info.bTrackEntries, 3);
    EXPECT_EQ(info.tracks[0].dwStart, 0u);
    EXPECT_EQ(info.tracks[0].dwLength, src.DataBlocks());
    EXPECT_EQ(info.tracks[0].bDataMode, 1);
    EXPECT_EQ(info.tracks[1].dwStart, src.Start2());
    EXPECT_EQ(info.tracks[1].dwPregap, 150u);
    EXPECT_EQ(info.tracks[1].bDataMode, READER_TRACK_AUDIO_MODE);
    EXPECT_EQ(info.tracks[2].dwStart, src.Start3());
    EXPECT_EQ(info.tracks[2].dwLength, src.Frames2());
    EXPECT_EQ(info.dwDiscBlocks, src.Start3() + src.Frames2());

    // The size in force has to be saved before it is changed, as ResetBlockSize goes back to the
    // saved one.
    ASSERT_EQ(reader.SaveBlockSize(), 1u);
    EXPECT_EQ(reader.SavedBlockSize(), 2048);
    ASSERT_EQ(reader.SetBlockSize(2448), 1u);  // sent as 2352
    Bytes raw(16 * 2352);
    ASSERT_EQ(reader.ReadData(raw.data(), 16, 16, 2352), 1u);
    // A raw mode 1 sector has 12 sync and 4 header bytes before its 2048 data bytes, so the data
    // of block 16 begins at byte 16 of the buffer and at 16 * 2048 = 32768 in the image.
    EXPECT_TRUE(std::equal(raw.begin() + 16, raw.begin() + 16 + 2048, src.image.begin() + 16 * 2048));
    Bytes audio(25 * 2352);
    ASSERT_EQ(reader.ReadAudio(audio.data(), src.Start2(), 25, 2352, 0), 1u);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), src.audio1.begin()));
    EXPECT_EQ(reader.ResetBlockSize(), 1u);
    EXPECT_EQ(reader.ResetBlockSize(), 1u);  // nothing marked any more: nothing sent
}

TEST_F(SourceReader, RecordersAsSourcesSwapTheirAudio)
{
    struct Case {
        BYTE target;
        int useCdda;
        int swap;
    };
    LoadBus(std::string());
    CReader reader;
    // One reader goes through all four targets, so a flag set for one must be cleared for a later
    // one: swapping is on for 4 and 5 and off for 1 and 3.
    for (const Case& c : {Case{4, 0, 1}, Case{5, 1, 1}, Case{1, 1, 0}, Case{3, 1, 0}}) {
        ASSERT_EQ(reader.SelectSource(0, c.target, 0), 1);
        EXPECT_EQ(reader.Source().bUseCDDA, c.useCdda) << int(c.target);
        EXPECT_EQ(reader.Source().bSwapAudio, c.swap) << int(c.target);
    }
    Bytes b = {1, 2, 3, 4, 5};
    // The odd last byte has no partner and stays put: two pairs are swapped and the 5 is kept.
    SwapAudioBytes(b.data(), 5);
    EXPECT_EQ(b, (Bytes{2, 1, 4, 3, 5}));
}

TEST_F(SourceReader, ADriveWithoutAnsiVersionIsNotListed)
{
    rectest::FreshBus();
    const std::string bus = "[adapter 0]\n[target 0:2]\nkind = cdrom\nansi = 0\n";
    rectest::WriteFile(vx::dev::BusConfigPath(), bus.data(), bus.size());
    ASSERT_TRUE(vx::dev::RefreshProcessBus());
    CReader reader;
    // The scan still answers, only its list is empty. Selecting then fails, and reading the disc
    // without a source shows the message and answers not ready.
    ASSERT_NE(reader.ScanSources(1), nullptr);
    EXPECT_EQ(reader.Sources().GetCount(), 0);
    EXPECT_EQ(reader.SelectSource(0, 2, 0), 0);
    VxAnswerMessageBox("There is no CD drive found.", IDOK);
    READER_DISC_INFO info{};
    EXPECT_EQ(reader.ReadDiscInfo(&info, 0), DWORD{COPY_SET_NOT_READY});
}

TEST_F(SourceReader, MediumErrorsAreIgnoredOnlyWhenAskedAndOnlyPlain)
{
    const MixedSource src = MakeMixedSource("reader-medium");
    LoadBus(src.cue);
    SettleAll();
    CReader reader;
    ASSERT_EQ(reader.SelectSource(0, 2, 0), 1);
    BYTE buf[2048];
    AddFault(2, "op=0x28 nth=1 times=3 check=3/11/00");
    VxAnswerMessageBox("CD Drive: VXEMU CD-ROM READER (han:0,id:2,lun:0)\nMedium error; Unrecovered read error"
                       "\n\n(Sense Key: 03H  ASC: 11H)",
                       IDOK);
    EXPECT_EQ(reader.ReadData(buf, 16, 1, 2048), 4u);
    // Drops what may remain of the three planned failures, so the next fault starts from a clear
    // list.
    rectest::Device(2)->Faults().Clear();
    reader.SetIgnoreMediumErrors(1);
    AddFault(2, "op=0x28 nth=1 times=3 check=3/11/00");
    // The same fault now answers 1, and no message is queued because none may appear.
    EXPECT_EQ(reader.ReadData(buf, 16, 1, 2048), 1u);
    rectest::Device(2)->Faults().Clear();
    // Sense key 7 is no medium error, and has no text of its own.
    AddFault(2, "op=0x28 nth=1 times=3 check=7/04/00");
    VxAnswerMessageBox("CD Drive: VXEMU CD-ROM READER (han:0,id:2,lun:0)\nUnknown SCSI error; Drive not ready 07 (Hex)"
                       "\n\n(Sense Key: 07H  ASC: 04H)",
                       IDOK);
    // Ignoring is still switched on here, yet the read fails: it covers sense key 3 but not 7.
    EXPECT_EQ(reader.ReadData(buf, 16, 1, 2048), 4u);
}

} // namespace
