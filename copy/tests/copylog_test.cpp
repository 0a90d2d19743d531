// The copy log and the writer and reader messages, byte for byte.
#include "copy/copyerrors.h"
#include "copy/copylog.h"
#include "copy/sourcereader.h"
#include "copy/tests/copytest.h"
#include "platform/win32/wintime.h"

#include <cstring>

using namespace copytest;

namespace {

// Lets the expected text be written with plain line feeds while the log's lines end in CR LF. The
// input must have no CR of its own, or it would be doubled.
std::string Crlf(std::string s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string Text(const std::string& path)
{
    const Bytes b = rectest::ReadFile(path);
    return std::string(b.begin(), b.end());
}

// Fixes the clock and the log's per-run state, so that whole files can be compared with constant
// text.
class CopyLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The run state outlives a CCopyLog object, so without this a test would depend on whether
        // an earlier one had already opened a log.
        CCopyLog::StartNewRun();
        VxResetTestHooks();
        // 1996-06-01 12:34:56 local time
        SYSTEMTIME t{1996, 6, 0, 1, 12, 34, 56, 0};
        FILETIME local, utc;
        SystemTimeToFileTime(&t, &local);
        // The clock hook is given UTC, while the log prints local time; converting first makes the
        // header read 12:34:56.
        LocalFileTimeToFileTime(&local, &utc);
        VxSetTestTimeOfDay(&utc);
        path_ = rectest::Folder("log") + "/ERROR.LOG";
    }
    void TearDown() override
    {
        // The test clock would otherwise stay in force for the tests that follow.
        VxSetTestTimeOfDay(nullptr);
        EXPECT_EQ(VxUnusedAnswers(), 0);
    }

    // Two sessions, beginning at tracks 1 and 3.
    static READER_DISC_INFO Source()
    {
        READER_DISC_INFO d{};
        d.bSessions = 2;
        d.bSessionEntries = 2;
        d.bTrackEntries = 3;
        d.sessions[0] = SESSION_ENTRY{1, 1, 0};
        // The second session starts at track 3, so the log shows 02 beside that track and leaves
        // the session column of track 2 blank.
        d.sessions[1] = SESSION_ENTRY{2, 3, 20000};
        // Control 4 with mode 1 or 2 is logged as Mode 1 or Mode 2; the second track, with control
        // 0 and mode 15, as Audio.
        d.tracks[0] = READER_TRACK_ENTRY{1, 0, 1500, 0, 0, 4, 1, 0, 150, 2352, 0x14, 0, {}};
        d.tracks[1] = READER_TRACK_ENTRY{2, 1650, 300, 0, 0, 0, 15, 0, 150, 2352, 0x10, 0, {}};
        d.tracks[2] = READER_TRACK_ENTRY{3, 20000, 7, 0, 0, 4, 2, 0, 150, 2352, 0x14, 0, {}};
        return d;
    }

    std::string path_;
};

TEST_F(CopyLog, HeaderErrorsAndEndByteForByte)
{
    const READER_DISC_INFO d = Source();
    SOURCE_INFO reader{0, 2, 0, "VXEMU", "CD-ROM READER", "1.00", "", 1, 0, 1};
    WRITER_INFO writers[2] = {};
    std::strcpy(writers[0].szModelName, "Sony CDU920S");
    writers[0].bTarget = 1;
    writers[0].nSpeed = 2;
    std::strcpy(writers[1].szModelName, "Yamaha CDR100");
    writers[1].bAdapter = 1;
    writers[1].bTarget = 3;
    writers[1].nSpeed = 4;
    std::vector<WRITER_ERROR> errors(3);
    // The first number is the writer's family, which selects the wording, and the last is the
    // command length: 10 bytes are printed here, with 27 as 1B, and 6 for the next error.
    errors[0] = WRITER_ERROR{3, 4, 1, 3, 0, 3, 0x0C, {0x2A, 0, 0, 0, 0x10, 0, 0, 0, 27, 0}, 10};
    // Target 4 is not among the writers passed to WriteHeader; the line takes its address from the
    // error itself.
    errors[1] = WRITER_ERROR{5, 4, 0, 4, 0, 3, 0x30, {0x1B, 0, 0, 0, 2, 0}, 6};
    // With an all-zero command the expected line ends after the sense text, without a cdb part.
    errors[2] = WRITER_ERROR{1, 4, 0, 1, 0, 6, 0x29, {}, 16};
    {
        // The block destroys the log before the file is read back.
        CCopyLog log;
        EXPECT_EQ(log.WriteHeader(1, &d, nullptr, &reader, writers, 2), -1);  // not open yet
        ASSERT_EQ(log.Open(path_.c_str()), 0);
        ASSERT_EQ(log.WriteHeader(1, &d, nullptr, &reader, writers, 2), 0);
        log.WriteErrors(errors);
        log.WriteEnd();
    }
    const std::string expected = "== 06/01/96 12:34:56 Start copying disc ==\n"
                                 "\nSource Info:\n"
                                 "CD Drive: VXEMU CD-ROM READER (han:0,id:2,lun:0)\n"
                                 "Session\tTrack\tMode\tAddress\tLength (blocks)\n"
                                 " 01\t01\tMode 1\t000000\t001500 \n"
                                 "   \t02\tAudio\t001650\t000300 \n"
                                 " 02\t03\tMode 2\t020000\t000007 \n"
                                 "\nTarget Info:\n"
                                 "CD Writer 1: Sony CDU920S (han:0,id:1,lun:0), speed:2X\n"
                                 "CD Writer 2: Yamaha CDR100 (han:1,id:3,lun:0), speed:4X\n"
                                 "Device (han:1,id:3,lun:0): SCSI error (03/0C) - Medium error; Unknown additional sense "
                                 "code. - cdb:2A 00 00 00 10 00 00 00 1B 00\n"
                                 "Device (han:0,id:4,lun:0): SCSI error (03/30) - Medium error; Unknown medium format. - "
                                 "cdb:1B 00 00 00 02 00\n"
                                 "Device (han:0,id:1,lun:0): SCSI error (06/29) - Unit attention; Reset occurred.\n"
                                 "== 06/01/96 12:34:56 End copying disc ==\n\n";
    EXPECT_EQ(Text(path_), Crlf(expected));
}

TEST_F(CopyLog, TheFirstCopyOfARunStartsAfreshLaterOnesAdd)
{
    // Text from before the run has to be gone after the first Open, so it must not appear in the
    // result.
    rectest::WriteFile(path_, "old run\n", 8);
    const READER_DISC_INFO d = Source();
    // SetUp starts a new run once for both passes: the first Open empties the file and the second
    // adds to it, hence the text twice over. With no writers the target section keeps only its
    // heading.
    for (int copy = 0; copy < 2; ++copy) {
        CCopyLog log;
        ASSERT_EQ(log.Open(path_.c_str()), 0);
        log.WriteHeader(0, &d, "/discs/game.frw", nullptr, nullptr, 0);
        log.WriteEnd();
    }
    const std::string one = "== 06/01/96 12:34:56 Start copying disc ==\n"
                            "\nSource Info:\n"
                            "Image File: /discs/game.frw\n"
                            "Session\tTrack\tMode\tAddress\tLength (blocks)\n"
                            " 01\t01\tMode 1\t000000\t001500 \n"
                            "   \t02\tAudio\t001650\t000300 \n"
                            " 02\t03\tMode 2\t020000\t000007 \n"
                            "\nTarget Info:\n"
                            "== 06/01/96 12:34:56 End copying disc ==\n\n";
    EXPECT_EQ(Text(path_), Crlf(one + one));
    // A log that cannot be opened stays closed and writes nothing.
    CCopyLog bad;
    // path_ is a regular file by now, so a path that goes below it cannot be opened.
    EXPECT_EQ(bad.Open((path_ + "/not/there").c_str()), -1);
    EXPECT_EQ(bad.WriteHeader(0, &d, "x", nullptr, nullptr, 0), -1);
}

TEST(CopyMessages, SenseLinesByFamily)
{
    // The same sense code reads differently by family: 0x30 is an unknown medium format for type 7
    // but an unknown code for type 1. An unlisted key, such as 7, still gets the text of its
    // additional code.
    struct Case {
        int type;
        BYTE key, asc;
        const char* writer;
    };
    // The line ends in a full stop of its own, also after a text that has one.
    const Case cases[] = {
        {7, 3, 0x30, "Medium error; Unknown medium format."},
        {1, 3, 0x30, "Medium error; Unknown additional sense code."},
        {10, 3, 0xC5, "Medium error; Illegal Error Code is come from Syscon.."},
        {10, 5, 0xA4, "Illegal request; Disc write-protected."},
        {9, 4, 0xE3, "Hardware error; The SCSI-LSI status contains an error.."},
        {10, 4, 0xF7, "Hardware error; Data buffer operation failed.."},
        {3, 2, 0xB8, "Not ready; The drive is now writing lead-in with Disc at once mode.."},
        {4, 2, 0x04, "Not ready; Drive not ready."},
        {1, 5, 0xCE, "Illegal request; Unrecoverable track discripter ."},
        {5, 7, 0x04, "Unknown SCSI error; Drive not ready."},
        {5, 0, 0x00, "No sense; No reason.."},
        {5, 6, 0x84, "Unit attention; Unknown additional sense code."},
        {0, 0x0E, 0x65, "Miscompare; Verify failed."},
    };
    for (const Case& c : cases) {
        char line[256];
        // FormatSenseText writes into the caller's buffer and returns the text for the comparison.
        // The cast makes a failure show the code as a number, not a character.
        EXPECT_STREQ(CRecorder::FormatSenseText(line, c.type, c.key, c.asc), c.writer) << c.type << "/" << int(c.asc);
    }
    CReader reader;
    // The reader's texts end without a full stop, and an unknown key is added in hex after the
    // whole message.
    EXPECT_EQ(reader.FormatSourceSenseText(7, 0x04), "Unknown SCSI error; Drive not ready 07 (Hex)");
    EXPECT_EQ(reader.FormatSourceSenseText(3, 0x00), "Medium error; Unknown additional sense code");
    EXPECT_EQ(reader.FormatSourceSenseText(6, 0x84), "Unit attention; Tray out");
    EXPECT_EQ(copyerr::AspiStatusText(5), "Unknown SCSI Request Block Status: 05 (Hex)");
    EXPECT_EQ(copyerr::AspiStatusText(0x82), "SCSI device not installed.");
}

TEST(CopyMessages, WriterFailuresAreShownInStopBoxes)
{
    VxResetTestHooks();
    // Five calls follow but only three may show a box: a status of 1 and an ASPI error of 0 stay
    // silent. The last check fails if an answer is left over.
    VxAnswerAnyMessageBox(IDOK, 3);
    CRecorder::ReportStatus(3, 1, 0);  // done: nothing
    // The last argument packs the sense key in the high byte and the additional code in the low
    // one: 0x0330 is key 3, code 0x30.
    CRecorder::ReportStatus(7, 4, 0x0330);
    // A status of 5 is not reported through sense data but through the text for the request block
    // status.
    CRecorder::ReportStatus(3, 5, 0);
    CRecorder::ShowAspiError(0);
    CRecorder::ShowAspiError(0xE6);
    const auto& boxes = VxMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "CD-Recorder: Medium error; Unknown medium format.");
    EXPECT_EQ(boxes[1].text, "Unknown SCSI Request Block Status: 05 (Hex)");
    EXPECT_EQ(boxes[2].text, "Buffer size too big to handle!");
    for (const auto& b : boxes)
        EXPECT_EQ(b.type & MB_ICONHAND, static_cast<UINT>(MB_ICONHAND));
    EXPECT_EQ(VxUnusedAnswers(), 0);
}

} // namespace
