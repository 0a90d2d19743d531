// The reader object on the emulated bus: the scan and the selection, the Windows 95 path through
// the thunk library, the per-model quirks of audio reads and the error texts.
#include "ReaderToolsTestUtil.h"

#include "mastering/recording/DiscMaking.h"
#include "mastering/recording/RecordingIds.h"

#include <cstdlib>

using namespace tooltest;

class ReaderObject : public ToolsTest {
protected:
    void SetUp() override
    {
        disc = MakeMixedDisc("reader");
        ToolsTest::SetUp();
    }
    std::string BusText() const override
    {
        // Every device holds the mixed-mode disc, so that each model's audio read can be seen.
        std::string text = "[adapter 0]\n";
        const char* kinds[] = {"sony-cdu920s", "cdrom", "yamaha-cdr100", "ims-cdd2000", "ricoh-ro1420c"};
        for (int t = 1; t <= 5; ++t)
            text += "[target 0:" + std::to_string(t) + "]\nkind = " + kinds[t - 1] + "\ntray = " + disc.cue + "\n";
        return text;
    }
    MixedDisc disc;
};

TEST_F(ReaderObject, TheScanListsReadersAndRecordersAndSelectsTheConfiguredOne)
{
    EXPECT_EQ(ReaderRows(app->reader, TRUE),
              (std::vector<std::string>{"SONY CD-R   CDU920S (han:0,id:1,lun:0)", "VXEMU CD-ROM READER (han:0,id:2,lun:0)",
                                        "YAMAHA CDR100 (han:0,id:3,lun:0)", "IMS CDD2000 (han:0,id:4,lun:0)",
                                        "RICOH RO-1420C (han:0,id:5,lun:0)"}));
    // A list that is not empty is given back without a word to the devices.
    rectest::ClearLogs();
    EXPECT_EQ(ReaderRows(app->reader, FALSE).size(), 5u);
    for (BYTE t = 1; t <= 5; ++t)
        EXPECT_TRUE(rectest::Commands(t, 0x12).empty());

    // Nothing configured: nothing selected; the configured address: that reader.
    app->SetDefaultReader(-1, -1, -1);
    EXPECT_FALSE(app->reader.SelectDefault());
    app->SetDefaultReader(0, 6, 0);
    EXPECT_FALSE(app->reader.SelectDefault());
    app->SetDefaultReader(0, 2, 0);
    ASSERT_TRUE(app->reader.SelectDefault());
    EXPECT_EQ(app->reader.m_selected.target, 2);
    EXPECT_STREQ(app->reader.m_selected.vendor, "VXEMU");
    EXPECT_FALSE(app->reader.m_selected.useThunk);
    EXPECT_EQ(app->reader.m_selected.cddaDriveClass, DWORD(CDCLASS_OTHER));
}

TEST_F(ReaderObject, TheWritingRunNamesTheReaderByItsVendorAndProduct)
{
    // The engine's reader side, as the disc-making run asks it for the reader of the settings.
    CAudioTrackReader* source = GetAudioTrackReader();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(std::string(source->Description(0, 2, 0)), "VXEMU CD-ROM READER (han:0,id:2,lun:0)");
    EXPECT_EQ(std::string(source->Description(0, 6, 0)), "  (han:0,id:6,lun:0)");
}

TEST_F(ReaderObject, TheTableOfContentsFillsTheReadersOwnRecord)
{
    Settle();
    app->SetDefaultReader(0, 2, 0);
    ASSERT_TRUE(app->reader.SelectDefault());
    ASSERT_EQ(app->reader.GetDiscSessionTrackInfo(&app->reader.m_discInfo, FALSE, nullptr), 1u);
    const READER_DISC_INFO& info = app->reader.m_discInfo;
    ASSERT_EQ(info.bTrackEntries, 3);
    EXPECT_EQ(info.tracks[1].dwStart, disc.track2);
    EXPECT_EQ(info.tracks[2].dwStart, disc.track3);
    EXPECT_EQ(info.tracks[0].bControl & 4, 4);
    EXPECT_EQ(info.tracks[1].bControl & 4, 0);
}

// Per model: the audio command, and whether the samples are swapped afterwards.
TEST_F(ReaderObject, AudioReadsFollowTheQuirksOfTheModel)
{
    struct Case {
        BYTE target;
        BOOL useReadCDDA;
        BOOL swap;
        uint8_t opcode;
    };
    const Case cases[] = {
        {1, TRUE, FALSE, 0xD8},   // Sony CDU920S: the CD-DA command, samples as they are
        {2, TRUE, FALSE, 0xD8},
        {4, FALSE, TRUE, 0x28},   // IMS CDD2000: READ(10) at the caller's block size, swapped
        {5, TRUE, TRUE, 0xD8},    // Ricoh RO-1420C: the CD-DA command, swapped
        // The IMS and Ricoh drives give audio most significant byte first; the swap brings the
        // samples back, so every drive reads the source's samples.
    };
    Settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        app->SetDefaultReader(0, c.target, 0);
        ASSERT_TRUE(app->reader.SelectDefault());
        EXPECT_EQ(app->reader.m_selected.useReadCDDA, c.useReadCDDA);
        EXPECT_EQ(app->reader.m_selected.swapAudioBytes, c.swap);
        app->reader.ModeSenseBlockSize();
        ASSERT_EQ(app->reader.ModeSelectBlockSize(2352), 1u);
        rectest::ClearLogs();
        Bytes buf(3 * 2352);
        ASSERT_EQ(app->reader.ReadCDDA(buf.data(), disc.track2 + 5, 3, 2352, 0), 1u);
        const Bytes want(disc.pcm1.begin() + 5 * 2352, disc.pcm1.begin() + 8 * 2352);
        EXPECT_EQ(buf, want);
        const auto reads = rectest::Commands(c.target);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].Opcode(), c.opcode);
        // The reader goes back to 2048-byte blocks.
        EXPECT_EQ(app->reader.RestoreBlockSize(), 1u);
        ASSERT_EQ(rectest::Commands(c.target, 0x15).size(), 1u);
        EXPECT_EQ(app->reader.m_wBlockLength, 2048);
    }
    // Without a change of the block length before, nothing is sent.
    rectest::ClearLogs();
    EXPECT_EQ(app->reader.RestoreBlockSize(), 1u);
    EXPECT_TRUE(rectest::Commands(5).empty());
}

TEST_F(ReaderObject, AFailedReadShowsTheSenseKeyOfTheReader)
{
    Settle();
    app->SetDefaultReader(0, 2, 0);
    ASSERT_TRUE(app->reader.SelectDefault());
    rectest::AddFault(2, "op=0x28 check=3/11/00 times=0");
    std::string shown;
    VxAnswerDialog(IDD_SCSI_MESSAGE, VxDialogScript()
                                         .Do([&](CWnd* d) { shown = Text(d, IDC_SCSI_MESSAGE_TEXT); })
                                         .Press(IDOK));
    Bytes buf(2048);
    EXPECT_EQ(LOWORD(app->reader.Read(buf.data(), 16, 1, 2048)), 4u);
    EXPECT_EQ(shown, "CD-ROM Reader: Medium error\n\n(Sense Key: 03H  ASC: 11H)");
}

TEST(ReaderTexts, StatusAndSenseKeyTables)
{
    VxResetTestHooks();
    struct Aspi {
        WORD status;
        const char* text;
    };
    const Aspi aspi[] = {
        {0x02, "SCSI Request Block aborted."},
        {0x80, "Invalid ASPI command, or the command is not supported by the CD-Recorder.."},
        {0xE0, "Invalid parameter set in SCSI Request Block."},
        {0xE6, "Buffer size too big to handle!"},
        {0xE1, "Unknown SCSI Request Block Status: E1 (Hex)"},
        {0xE3, "Unknown SCSI Request Block Status: E3 (Hex)"},
    };
    VxAnswerAnyMessageBox(IDOK, -1);
    for (const Aspi& a : aspi)
        CReader::ShowAspiError(a.status);
    CReader::ShowAspiError(0);
    CReader::ShowAspiError(1);
    const auto& boxes = VxMessageBoxes();
    ASSERT_EQ(boxes.size(), std::size(aspi));
    for (size_t i = 0; i < std::size(aspi); ++i) {
        EXPECT_EQ(boxes[i].text, aspi[i].text);
        EXPECT_EQ(boxes[i].type & MB_ICONSTOP, unsigned(MB_ICONSTOP));
    }
    struct Key {
        BYTE key;
        const char* text;
    };
    const Key keys[] = {{0, "CD-ROM Reader: No sense"},          {2, "CD-ROM Reader: Not ready"},
                        {5, "CD-ROM Reader: Illegal request"},   {8, "CD-ROM Reader: Blank check"},
                        {14, "CD-ROM Reader: Miscompare"},       {7, "CD-ROM Reader: Unknown SCSI error 07 (Hex)"},
                        {10, "CD-ROM Reader: Unknown SCSI error 0A (Hex)"}, {15, "CD-ROM Reader: Unknown SCSI error 0F (Hex)"}};
    for (const Key& k : keys) {
        CString s;
        CReader::FormatSenseText(s, k.key, 0x3A);
        EXPECT_EQ(std::string(s), k.text);
    }
    VxResetTestHooks();
}

TEST_F(ReaderObject, OnWindowsNtTheThunkLibraryIsNotLoadedAndNoAnsiDrivesAreLeftOut)
{
    EXPECT_EQ(app->reader.m_hThunk, nullptr);
    rectest::UseBus("[adapter 0]\n[target 0:2]\nkind = cdrom\n"
                    "[target 0:3]\nkind = cdrom\nansi = 0\n"
                    "[target 0:4]\nkind = generic\ntype = 5\n[target 0:5]\nkind = generic\ntype = 0\n");
    // A generic device of type 5 is a CD-ROM drive too; type 0 is not.
    EXPECT_EQ(ReaderRows(app->reader, TRUE), (std::vector<std::string>{"VXEMU CD-ROM READER (han:0,id:2,lun:0)",
                                                                  "VXEMU GENERIC DEVICE (han:0,id:4,lun:0)"}));
}
