// The reader object on Windows 95: a drive that reports no ANSI version is read through the thunk
// library by its drive letter. The system version is taken once per process, so these tests have
// an executable of their own.
#include "ReaderToolsTestUtil.h"

#include <cstdlib>

using namespace tooltest;

class ThunkReaderObject : public ToolsTest {
protected:
    void SetUp() override
    {
        // BusText() puts disc.cue into the bus description, so the disc has to exist before the
        // base SetUp runs, and the version has to be set before anything asks for it.
        setenv("VEXMARA_WINDOWS", "95", 1);
        disc = MakeMixedDisc("thunk");
        ToolsTest::SetUp();
    }
    void TearDown() override
    {
        ToolsTest::TearDown();
        unsetenv("VEXMARA_WINDOWS");
    }
    std::string BusText() const override
    {
        // Target 2 leaves ansi at its default and serves as the contrast; target 3 has ansi = 0
        // together with a drive letter, the pair that sends it to the thunk library.
        return "[adapter 0]\n[target 0:2]\nkind = cdrom\n"
               "[target 0:3]\nkind = cdrom\nvendor = TOSHIBA\nproduct = CD-ROM XM-3401TA\nansi = 0\n"
               "drive-letter = E\ntray = " + disc.cue + "\n";
    }
    MixedDisc disc;
};

TEST_F(ThunkReaderObject, ANoAnsiDriveIsReadThroughItsDriveLetter)
{
    ASSERT_NE(app->reader.m_hThunk, nullptr);
    EXPECT_EQ(ReaderRows(app->reader, TRUE), (std::vector<std::string>{"VXEMU CD-ROM READER (han:0,id:2,lun:0)",
                                                                  "TOSHIBA CD-ROM XM-3401TA (han:0,id:3,lun:0) thunk"}));
    Settle();
    app->SetDefaultReader(0, 3, 0);
    ASSERT_TRUE(app->reader.SelectDefault());
    // The selection keeps the character code of the letter, 0x45 for E, not a drive index.
    EXPECT_EQ(app->reader.m_selected.drive, DWORD('E'));
    ASSERT_EQ(app->reader.GetDiscSessionTrackInfo(&app->reader.m_discInfo, TRUE, nullptr), 1u);
    EXPECT_EQ(app->reader.m_discInfo.bTrackEntries, 3);
    Bytes audio(4 * 2352), data(2 * 2048);
    ASSERT_EQ(app->reader.ReadCDDA(audio.data(), disc.track3, 4, 2352, 0), 1u);
    EXPECT_EQ(audio, Bytes(disc.pcm2.begin(), disc.pcm2.begin() + 4 * 2352));
    ASSERT_EQ(app->reader.Read(data.data(), 16, 2, 2048), 1u);
    // Block 16 starts at byte 32768 of the image, and two blocks of 2048 end at 36864.
    EXPECT_EQ(data, Bytes(disc.image.begin() + 16 * 2048, disc.image.begin() + 18 * 2048));
    // Block lengths are the thunk library's business: nothing goes over ASPI for them.
    rectest::ClearLogs();
    EXPECT_EQ(app->reader.ModeSenseBlockSize(), 1u);
    EXPECT_EQ(app->reader.ModeSelectBlockSize(2352), 1u);
    EXPECT_EQ(app->reader.RestoreBlockSize(), 1u);
    EXPECT_TRUE(rectest::Commands(3, 0x15).empty());
    EXPECT_EQ(app->reader.Eject(), 1u);
    // The tray is checked on the emulated drive itself, since a result of 1 alone would not show
    // that it moved.
    EXPECT_TRUE(rectest::Device(3)->TrayIsOpen());
}

TEST_F(ThunkReaderObject, AMissingEntryPointIsAFailedReadNotAnUntouchedBuffer)
{
    Settle();
    app->SetDefaultReader(0, 3, 0);
    ASSERT_TRUE(app->reader.SelectDefault());
    // The pointers are taken out only after SelectDefault and put back at the end. The checks in
    // between are EXPECT, because a failing ASSERT would leave the test before the restore.
    const PFN_GANTREL_READLONG read = GANTREL_ReadLong_;
    const PFN_GANTREL_DISCINFO info = GANTREL_GetDiscSessionTrackInfo_;
    GANTREL_ReadLong_ = nullptr;
    GANTREL_GetDiscSessionTrackInfo_ = nullptr;
    Bytes buf(2352, 0xEE);
    EXPECT_EQ(app->reader.ReadCDDA(buf.data(), disc.track2, 1, 2352, 0), 4u);
    EXPECT_EQ(app->reader.Read(buf.data(), 16, 1, 2048), 4u);
    EXPECT_EQ(app->reader.GetDiscSessionTrackInfo(nullptr, FALSE, nullptr), 4u);
    GANTREL_ReadLong_ = read;
    GANTREL_GetDiscSessionTrackInfo_ = info;
}

