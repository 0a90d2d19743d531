// What a run does besides putting the layout on the disc: its temporary files, its recording
// blocks, its data tracks, simulation, copies, the kinds it refuses, and what the progress dialog
// shows.
#include "WritingTestUtil.h"

#include "platform/aspi/aspiemu.h"

using namespace wtest;

namespace {

// The user data of every block of the disc from 0 to the end of its last track: the session as
// a reader sees it, gaps between tracks included.
Bytes SessionImage(const vx::dev::Disc& disc)
{
    // Only data tracks move the end, so audio behind them adds nothing, and a disc without a data
    // track gives an empty image.
    int32_t end = 0;
    for (const auto& s : disc.sessions)
        for (const auto& t : s.tracks)
            if (!t.IsAudio())
                end = std::max(end, t.End());
    // The image starts as zeros and unreadable blocks are skipped below, so a gap keeps its space
    // and block n stays at byte n * 2048.
    Bytes image(static_cast<size_t>(end) * 2048, 0);
    uint8_t raw[2352];
    for (int32_t lba = 0; lba < end; ++lba) {
        if (disc.ReadRaw(lba, raw, false) != vx::dev::ReadStatus::Ok)
            continue;
        // The sector kind is taken from each raw block, so Mode 1 and XA discs go through the same
        // loop.
        vx::dev::ExtractFromRaw(vx::dev::KindOfRawSector(raw), raw, vx::dev::SectorFormat::User2048,
                                image.data() + static_cast<size_t>(lba) * 2048);
    }
    return image;
}

void WriteImage(const fs::path& p, const Bytes& b)
{
    // Truncating matters where a test writes the same name again, as for copy.iso: a shorter image
    // would otherwise keep the tail of the longer one.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

size_t Count(BYTE target, uint8_t opcode)
{
    return Commands(target, opcode).size();
}

// Files below a folder, by name.
std::vector<std::pair<std::string, uintmax_t>> FilesBelow(const fs::path& dir)
{
    std::vector<std::pair<std::string, uintmax_t>> v;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            v.emplace_back(e.path().filename().string(), e.file_size());
    // Directory iteration has no fixed order, so the list is sorted before a test compares it.
    std::sort(v.begin(), v.end());
    return v;
}

class Details : public WritingTest {
protected:
    void SetUp() override
    {
        WritingTest::SetUp();
        doc.NewImage(CDTYPE_DATA);
        doc.m_nFileNameOption = FILENAMES_ISO_LEVEL1;
        doc.m_nSectorMode = SECTORS_MODE1;
        SetVolume(doc, "SMALL");
    }

    // Root, a 10 KB file and a 1 MB file on the fixed disk.
    void SmallLayout()
    {
        WriteData(src / "SMALL.TXT", 10 * 1024, 11);
        WriteData(src / "LARGE.BIN", 1024 * 1024, 12);
        small = AddFromDisk(doc, src / "SMALL.TXT", nullptr, PRIORITY_FASTEST);
        large = AddFromDisk(doc, src / "LARGE.BIN", nullptr, PRIORITY_FASTEST);
    }

    fs::path RealImage()
    {
        const fs::path image = out / "real.iso";
        // This helper returns a value, and ASSERT can only be used in functions that return void.
        EXPECT_EQ(doc.CreateRealImage(image.string().c_str()), 0);
        return image;
    }

    CVEXMARADoc doc;
    // Both pointers stay null until SmallLayout has added the files.
    CFileNode* small = nullptr;
    CFileNode* large = nullptr;
};

} // namespace

TEST_F(Details, ASmallLayoutIsOneTemporaryFileAndTheSessionIsItsRealImage)
{
    SmallLayout();
    std::vector<std::pair<std::string, uintmax_t>> during;
    CString total;
    // The temporary file exists only while the run lasts, so the folder is looked at from inside
    // the progress callback. The snapshot is taken once, at the first progress above 0 %.
    CWriteProgressDlg::SetObserver([&](CWriteProgressDlg& dlg, CWriteProgressDlg::Phase phase) {
        if (phase == CWriteProgressDlg::PHASE_PROGRESS && during.empty() && dlg.m_nPercent > 0) {
            during = FilesBelow(temp);
            // The total is 540 * 2048 / 300 = 3686, divided by 1024 gives 3 seconds, and with the
            // 120 seconds for closing that is 00:02:03.
            total = dlg.GetItemText(IDC_WP_TOTAL_TIME);
        }
    });
    ASSERT_EQ(Make(doc, kSony), 0) << testing::PrintToString(Messages());
    // System area, descriptors, the two path tables, the root and the small file: 28 blocks.
    EXPECT_EQ(during, (std::vector<std::pair<std::string, uintmax_t>>{{"~0000001.TMP", 28u * 2048}}));
    EXPECT_EQ(doc.m_RootFolder.m_nRecBlock, 22u);
    // SMALL.TXT has 10 KB, which is 5 blocks, 23 to 27. LARGE.BIN follows at 28, exactly where the
    // temporary file of 28 blocks ends, since the large file is not in it.
    EXPECT_EQ(small->m_nRecBlock, 23u);
    EXPECT_EQ(large->m_nRecBlock, 28u);
    EXPECT_EQ(doc.m_nSessionBlocks, 28u + 512);
    EXPECT_EQ(doc.m_nDataTrackCount, 1);
    // The planned session: (540 blocks × 2048 / 300) / 1024 seconds and two minutes to close it.
    EXPECT_EQ(std::string(total), "00:02:03");
    EXPECT_TRUE(TempFolderEmpty());

    auto disc = TrayDisc(kSony);
    ASSERT_TRUE(disc);
    const fs::path session = out / "session.iso";
    WriteImage(session, SessionImage(*disc));
    const fs::path real = RealImage();
    // Two run-out blocks end the track after the image's last block.
    Bytes written = WithoutDescriptorTimes(ReadBytes(session));
    // The descriptors carry the time of their making. The recording and the real image are made
    // one after the other, so the times are taken out of both before the comparison.
    const Bytes image = WithoutDescriptorTimes(ReadBytes(real));
    ASSERT_EQ(written.size(), image.size() + 2 * 2048);
    EXPECT_TRUE(std::all_of(written.end() - 2 * 2048, written.end(), [](uint8_t b) { return b == 0; }));
    // The run-out blocks have been checked and are cut off, so the rest can be compared byte for
    // byte.
    written.resize(image.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing two images of about a megabyte;
    // FirstDifference names the place instead.
    EXPECT_TRUE(written == image) << FirstDifference(written, image);
    EXPECT_EQ(SameFileSystem(session, real), "");
}

TEST_F(Details, ASecondDataTrackStarts152BlocksAfterTheFirstEnds)
{
    doc.m_nFileNameOption = FILENAMES_JOLIET;
    // With the threshold at 200 KB the files of 150 KB count as small and go through temporary
    // files, which is what the limited space below acts on.
    app->m_nSmallFileThresholdKB = 200;
    for (int i = 0; i < 10; ++i)
        WriteData(src / ("F" + std::to_string(i) + ".BIN"), 150 * 1024, 20 + i);
    for (int i = 0; i < 10; ++i)
        AddFromDisk(doc, src / ("F" + std::to_string(i) + ".BIN"));
    // Room for five of the files at a time.
    TempDrive::freeBytes = 800 * 1024 + 24 * 2352ull;
    // The ten files need 1500 KB but the pretended drive offers little more than 800, so they
    // cannot all lie in temporary files at once and the data has to be split.
    TempDrive::cluster = 4096;
    SetTempSpaceQuery(TempDrive::Query);
    // Without this the layout would have to stay in one track, and there would be no second start
    // to check.
    doc.m_bForceSingleTrack = FALSE;
    ASSERT_EQ(Make(doc, kYamaha, WRITEMODE_WRITE, WRITEMETHOD_TAO, TRUE, FALSE), 0) << testing::PrintToString(Messages());
    // ASSERT, because with a single track the loop below would check nothing and still pass.
    ASSERT_GE(doc.m_nDataTrackCount, 2);
    EXPECT_TRUE(TempFolderEmpty());
    auto disc = TrayDisc(kYamaha);
    ASSERT_TRUE(disc && disc->sessions.size() == 1);
    const auto& tracks = disc->sessions[0].tracks;
    ASSERT_EQ(tracks.size(), static_cast<size_t>(doc.m_nDataTrackCount));
    // 152 is made up of the two run-out blocks that end a track and the gap of 150 blocks before
    // the next one.
    for (size_t i = 1; i < tracks.size(); ++i)
        EXPECT_EQ(tracks[i].start, tracks[i - 1].start + static_cast<int32_t>(disc->UserBlocks(tracks[i - 1], false)) + 152)
            << i;
    // Read as one session, the tracks hold the file system of the layout.
    const fs::path session = out / "session.iso";
    WriteImage(session, SessionImage(*disc));
    // Takes the small pretended drive away again before the real image is made and for the tests
    // that come after.
    SetTempSpaceQuery(nullptr);
    EXPECT_EQ(SameFileSystem(session, RealImage()), "");
}

TEST_F(Details, ASimulationLeavesTheDiscBlankSendsNoFixationAndOpensTheTray)
{
    SmallLayout();
    for (BYTE target : {kSony, kYamaha, kIms, kRicoh}) {
        std::vector<std::string> status;
        // The observer is called far more often than the text changes, so a status is kept only
        // when it differs from the last one. It is set anew for each drive, because it refers to
        // the list of this pass.
        CWriteProgressDlg::SetObserver([&](CWriteProgressDlg& dlg, CWriteProgressDlg::Phase) {
            const std::string s(dlg.GetItemText(IDC_WP_STATUS));
            if (status.empty() || status.back() != s)
                status.push_back(s);
        });
        ASSERT_EQ(Make(doc, target, WRITEMODE_TEST), 0) << int(target) << testing::PrintToString(Messages());
        // The message about the table of contents appears in a simulation too, so only the command
        // log can show that no fixation was sent.
        EXPECT_EQ(Count(target, FixationOpcode(target)), 0u) << int(target);
        EXPECT_TRUE(Device(target)->TrayIsOpen()) << int(target);
        // Guards the index size() - 2 below.
        ASSERT_GE(status.size(), 2u);
        EXPECT_EQ(status[status.size() - 2], "Writing table of contents (TOC).\nIt will take about 2 minutes ...");
        EXPECT_EQ(status.back(), "Write disc is successful.");
        EXPECT_NE(std::find(status.begin(), status.end(), "Writing files for data track 1...\n( Press Esc key to abort )"),
                  status.end());
        auto disc = TrayDisc(target);
        ASSERT_TRUE(disc);
        EXPECT_EQ(disc->state, vx::dev::DiscState::Blank) << int(target);
        // An empty session list ends the test early, so sessions[0] is touched only when it
        // exists.
        EXPECT_TRUE(disc->sessions.empty() || disc->sessions[0].tracks.empty()) << int(target);
    }
}

TEST_F(Details, EveryCopyIsWrittenWhole)
{
    SmallLayout();
    std::vector<std::string> paths;
    for (int copy = 0; copy < 2; ++copy) {
        ASSERT_EQ(Make(doc, kRicoh), 0) << copy;
        // The path is noted before the next blank takes the place of the written disc in the tray.
        paths.push_back(Device(kRicoh)->DiscInTray()->path);
        // The next blank disc, as the user puts it in after the Write Disc dialog asked for it.
        InsertBlank(kRicoh);
        // The new disc raises a unit attention, which the next run would otherwise meet at its
        // first command.
        Settle();
    }
    // Two different paths prove that the second run did not write onto the first disc again.
    ASSERT_NE(paths[0], paths[1]);
    for (const auto& p : paths) {
        std::string err;
        // Both discs have left the drive by now, so they are loaded from their files.
        auto disc = vx::dev::LoadDisc(p, &err);
        ASSERT_TRUE(disc) << err;
        WriteImage(out / "copy.iso", SessionImage(*disc));
        EXPECT_EQ(SameFileSystem(out / "copy.iso", RealImage()), "") << p;
    }
}

TEST_F(Details, TwoSessionKindsAreNotWrittenAndAskForNoNextCopy)
{
    for (CDImageType kind : {CDTYPE_AUDIO_DATA, CDTYPE_AUDIO_DATA_IMAGE, CDTYPE_UNUSED}) {
        // A new document for each kind, so nothing from the refusal before it carries over.
        CVEXMARADoc d;
        d.NewImage(kind);
        ASSERT_TRUE(SelectAt(*app, kSony));
        EXPECT_EQ(MakeDisc(&d, nullptr, 0, WRITEMODE_WRITE, 2, 0, TRUE, FALSE, 1, 0, TRUE), MAKEDISC_STOPPED);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Not Implemented"});
        // SelectAt emptied the log, so any command at all would come from MakeDisc.
        EXPECT_TRUE(Commands(kSony).empty());
    }
}

TEST_F(Details, ADiscOfTheOtherDataModeIsRefusedBeforeAnythingIsSent)
{
    SmallLayout();
    ASSERT_TRUE(SelectAt(*app, kYamaha));
    ASSERT_TRUE(CheckDisc(app->recorder, doc));
    // CheckDisc has just filled the disc information from the real blank disc, so the pretended
    // values must be set after it.
    DiscTrackCount(&doc) = 1;
    DiscFlags(&doc) = 0x82;  // valid, Mode 2 data, and the layout is Mode 1
    // Drops the commands CheckDisc sent, so the empty log below speaks for MakeDisc alone.
    ClearLogs();
    EXPECT_EQ(MakeDisc(&doc, nullptr, 0, WRITEMODE_WRITE, 2, 0, TRUE, FALSE, 1, 0, TRUE), MAKEDISC_STOPPED);
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Cannot write Mode 1 data to a Mode 2 disc, or Mode 2 data to a Mode 1 disc."});
    EXPECT_TRUE(Commands(kYamaha).empty());
    EXPECT_FALSE(doc.m_bRecording);

    // The Sony drives tell it by their disc type code.
    ASSERT_TRUE(SelectAt(*app, kSony));
    // 0x20 is the disc type that the XA session in the cue sheet test gets, so it stands against
    // the Mode 1 layout here.
    DiscTypeCode(&doc) = 0x20;
    EXPECT_EQ(MakeDisc(&doc, nullptr, 0, WRITEMODE_WRITE, 2, 0, TRUE, FALSE, 1, 0, TRUE), MAKEDISC_STOPPED);
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(Details, ARunThatFailsBeforeItsFirstTrackLeavesTheDiscAsItWas)
{
    SmallLayout();
    ASSERT_TRUE(SelectAt(*app, kIms));
    ASSERT_TRUE(CheckDisc(app->recorder, doc));
    // Exactly 200 blocks more than the session: not enough.
    ASSERT_EQ(doc.ValidateImage(nullptr, FALSE, FALSE), 0);
    // The session has 28 + 512 = 540 blocks. With 740 free the test sits on the limit itself and
    // shows that the free space must be greater than the session plus 200, not equal to it.
    DiscFreeBlocks(&doc) = 540 + 200;
    ClearLogs();
    EXPECT_EQ(MakeDisc(&doc, nullptr, 0, WRITEMODE_WRITE, 2, 0, TRUE, FALSE, 1, 0, TRUE), MAKEDISC_FAILED);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Insufficient free space in the disc."});
    // Neither a fixation nor a write went out, which is why the disc is still blank and can be
    // used for another run.
    EXPECT_EQ(Count(kIms, 0xE9), 0u);
    EXPECT_EQ(Count(kIms, 0x2A), 0u);
    EXPECT_TRUE(TempFolderEmpty());
    EXPECT_EQ(TrayDisc(kIms)->state, vx::dev::DiscState::Blank);
}

TEST_F(Details, TheTransferBufferFollowsTheModelsWriteBuffer)
{
    SmallLayout();
    struct Case {
        DWORD writeBuffer;
        uint16_t blocks;
    };
    // The buffer holds as many whole blocks of 2352 bytes as fit: 63504 gives 27, and 40000 gives
    // 17, since 17 * 2352 = 39984. A size of 0 falls back to 27, and the huge value must not
    // overflow on the way to its 512 blocks.
    for (const Case& c : {Case{63504, 27}, Case{40000, 17}, Case{0, 27}, Case{0xFFFFFFF0u, 512}}) {
        ASSERT_TRUE(SelectAt(*app, kYamaha));
        // Changed after SelectAt, because selecting fills the entry anew from the scanned model in
        // every pass.
        app->recorder.m_selected[0].writeBufferSize[1] = c.writeBuffer;
        ASSERT_TRUE(CheckDisc(app->recorder, doc));
        ClearLogs();
        ASSERT_EQ(MakeDisc(&doc, nullptr, 0, WRITEMODE_TEST, 2, 0, FALSE, FALSE, 1, 0, TRUE), 0) << c.writeBuffer;
        // The largest write is compared because the last one of a file may be shorter than the
        // buffer.
        uint16_t largest = 0;
        for (const auto& e : Commands(kYamaha, 0x2A))
            largest = std::max<uint16_t>(largest, static_cast<uint16_t>(e.cdb[7] << 8 | e.cdb[8]));
        // The last file ends the track: at most 512 blocks are left for one write.
        EXPECT_EQ(largest, c.blocks) << c.writeBuffer;
        // A run leaves the drive with its tray open, so each case begins with a new blank disc.
        InsertBlank(kYamaha);
        Settle();
    }
}

TEST(WriteProgressDialog, ShowsTheSpeedTheModeAndTheFirstEstimate)
{
    // This test has no fixture, so it must clear the answers and records of earlier tests itself.
    VxResetTestHooks();
    CVEXMARADoc doc;
    doc.NewImage(CDTYPE_DATA);
    doc.m_nTotalBlocks = 333000;
    {
        CWriteProgressDlg dlg(&doc, FALSE, 2, nullptr);
        EXPECT_EQ(std::string(dlg.GetItemText(IDC_WP_SPEED)), " 2X  (300 KB/sec)");
        EXPECT_EQ(std::string(dlg.GetItemText(IDC_WP_MODE)), " Recording");
        // 333000 * 2048 / 300 = 2273280, divided by 1024 gives 2220 seconds, which is 37 minutes.
        // The estimate before the run has no closing time in it.
        EXPECT_EQ(std::string(dlg.GetItemText(IDC_WP_TOTAL_TIME)), "00:37:00");
        EXPECT_EQ(std::string(dlg.GetItemText(IDC_WP_REMAINING_TIME)), "00:37:00");
        // The text is already set, but the field stays hidden at first.
        EXPECT_FALSE(dlg.IsItemShown(IDC_WP_TOTAL_TIME));
        dlg.DestroyWindow();
    }
    CWriteProgressDlg dlg(&doc, TRUE, 4, nullptr);
    // One speed step is 150 KB a second, so 4X shows 600.
    EXPECT_EQ(std::string(dlg.GetItemText(IDC_WP_SPEED)), " 4X  (600 KB/sec)");
    EXPECT_EQ(std::string(dlg.GetItemText(IDC_WP_MODE)), " Simulation");
    EXPECT_EQ(dlg.UpdateProgress(27, 300000, TRUE), 0);
    EXPECT_EQ(std::string(dlg.GetItemText(IDC_WP_PERCENT)), "0%");
    // More blocks than the total would give 133 %; the display stops at 100.
    EXPECT_EQ(dlg.UpdateProgress(400000, 300000, TRUE), 0);
    EXPECT_EQ(std::string(dlg.GetItemText(IDC_WP_PERCENT)), "100%");
    EXPECT_EQ(dlg.UpdateProgress(150000, 300000, TRUE), 0);
    EXPECT_EQ(std::string(dlg.GetItemText(IDC_WP_PERCENT)), "50%");
    // A test write under way stops at Esc without a question.
    dlg.OnCancel();
    EXPECT_TRUE(dlg.m_bStop);
    // A total of 0 gives 0 even though the stop flag is set, so it is dealt with ahead of the flag
    // and never used as a divisor. The next call has a real total and returns the stop.
    EXPECT_EQ(dlg.UpdateProgress(1, 0, TRUE), 0);
    EXPECT_EQ(dlg.UpdateProgress(1, 2, TRUE), MAKEDISC_STOPPED);
    EXPECT_TRUE(VxMessageBoxes().empty());
    // At 0 % it asks first, and No goes on.
    dlg.m_bStop = FALSE;
    // Brings the percentage back to 0, the case in which a simulation also asks. The flag was
    // cleared first, since a set one would stop the update.
    dlg.UpdateProgress(0, 10, TRUE);
    VxAnswerMessageBox("Do you wish to CANCEL this operation?", IDNO);
    dlg.OnCancel();
    EXPECT_FALSE(dlg.m_bStop);
    // So does the copy of a CD track, whatever the percentage.
    dlg.UpdateProgress(5, 10, TRUE);
    // 5 of 10 is 50 %, where the simulation above stopped without a question, so only the copying
    // flag can be the reason for the box.
    dlg.m_bCopying = TRUE;
    VxAnswerMessageBox("Do you wish to CANCEL this operation?", IDYES);
    dlg.OnCancel();
    EXPECT_TRUE(dlg.m_bStop);
    dlg.DestroyWindow();
}

TEST(WriteProgressDialog, APostedWriteIsWaitedForAtMostTheTimeOut)
{
    // The clock starts 256 ticks before the 32-bit counter wraps, so a wait of 60000 is sure to
    // cross the wrap.
    VxSetTestClock(0xFFFFFF00u, 1);
    g_bWritePending = 0;
    EXPECT_EQ(WaitWriteComplete(60000), 0);
    g_bWritePending = 1;
    // The difference taken below is unsigned, so it stays right across the wrap.
    const DWORD before = GetTickCount();
    EXPECT_EQ(WaitWriteComplete(60000), 1);
    // The clock wrapped during the wait: the measurement started again.
    EXPECT_GE(GetTickCount() - before, 60000u);
    // Giving up also clears the flag, so the next wait does not run into its time limit for the
    // same write.
    EXPECT_EQ(g_bWritePending.load(), 0);
    VxClearTestClock();
}

namespace {

std::string HexOf(const std::vector<uint8_t>& b, size_t n)
{
    std::string s;
    // Room for a blank, two hex digits and the terminator. The first byte is written without the
    // blank.
    char t[4];
    // Stops at the end of the data as well, so a sheet that is too short gives a shorter text and
    // fails the comparison instead of reading past the end.
    for (size_t i = 0; i < n && i < b.size(); ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
        s += t;
    }
    return s;
}

} // namespace

TEST_F(Details, TheWorkedCueSheetsGoToTheDriveAndMakeTheirDiscs)
{
    // A Mode 1 data CD of 1000 blocks on a Sony drive: 22 blocks of structures, the root, a file.
    WriteData(src / "FILL.BIN", 977 * 2048, 41);
    // The structures take blocks 0 to 21, the root block 22 and the file 977 blocks, together
    // 1000.
    AddFromDisk(doc, src / "FILL.BIN");
    ASSERT_EQ(Make(doc, kSony, WRITEMODE_WRITE, WRITEMETHOD_DAO), 0) << testing::PrintToString(Messages());
    ASSERT_EQ(doc.m_nDataTrackBlocks, 1000u);
    auto sent = Commands(kSony, 0xE0);
    ASSERT_EQ(sent.size(), 1u);
    // Each entry has 8 bytes, the last three being minute, second and frame in BCD. The lead-out
    // at 00:15:25 is 15 * 75 + 25 = 1150, which is the 1000 blocks plus the 150 before index 1.
    EXPECT_EQ(HexOf(sent[0].dataOut, 32), "41 00 00 00 00 00 00 00 41 01 00 10 00 00 00 00 "
                                          "41 01 01 11 00 00 02 00 41 AA 01 00 00 00 15 25");
    auto disc = TrayDisc(kSony);
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->state, vx::dev::DiscState::Closed);
    ASSERT_EQ(disc->sessions.size(), 1u);
    ASSERT_EQ(disc->sessions[0].tracks.size(), 1u);
    // Exactly 1000: a disc-at-once track has no run-out blocks, unlike the one in the first test.
    EXPECT_EQ(disc->sessions[0].tracks[0].length, 1000u);
    EXPECT_EQ(disc->sessions[0].leadout, 1000);

    // An audio CD of two tracks of 10000 and 20000 sectors on a Yamaha drive.
    CVEXMARADoc audio;
    audio.NewImage(CDTYPE_AUDIO);
    const fs::path one = MakeWave(src, "one", 10000, 440), two = MakeWave(src, "two", 20000, 660);
    ASSERT_TRUE(AddWave(audio, one) && AddWave(audio, two));
    ASSERT_EQ(Make(audio, kYamaha, WRITEMODE_WRITE, WRITEMETHOD_DAO), 0) << testing::PrintToString(Messages());
    sent = Commands(kYamaha, 0xEA);
    ASSERT_EQ(sent.size(), 1u);
    // Track 2 has index 0 at 02:15:25, frame 10150, and index 1 at 02:17:25, frame 10300. The
    // lead-out at 06:44:00 is 30300, 20000 sectors later. Disc addresses count from the first
    // index 1 and so are 150 lower, which gives the 10150 and 30150 below.
    EXPECT_EQ(HexOf(sent[0].dataOut, 48), "01 00 00 00 00 00 00 00 01 01 00 00 00 00 00 00 "
                                          "01 01 01 00 00 00 02 00 01 02 00 00 00 02 15 25 "
                                          "01 02 01 00 00 02 17 25 01 AA 01 00 00 06 44 00");
    disc = TrayDisc(kYamaha);
    ASSERT_TRUE(disc && disc->sessions.size() == 1 && disc->sessions[0].tracks.size() == 2);
    EXPECT_EQ(disc->sessions[0].tracks[0].start, 0);
    EXPECT_EQ(disc->sessions[0].tracks[1].start, 10150);
    EXPECT_EQ(disc->sessions[0].leadout, 30150);
    ExportTray(kYamaha, out / "audio");
    EXPECT_EQ(AudioMatches(SoxSamples(out / "audio" / "track01.wav"), SoxSamples(one), false, false), "");
    EXPECT_EQ(AudioMatches(SoxSamples(out / "audio" / "track02.wav"), SoxSamples(two), false, false), "");

    // A CD-ROM XA mixed-mode CD of 5000 data blocks and a track of 3000 sectors on a Sony drive.
    CVEXMARADoc mixed;
    mixed.NewImage(CDTYPE_MIXED);
    mixed.m_nSectorMode = SECTORS_XA;
    mixed.m_nFileNameOption = FILENAMES_ISO_LEVEL1;
    // 23 blocks go to the structures and the root, so the file fills the track to 5000.
    WriteData(src / "FILL5.BIN", (5000 - 23) * 2048, 42);
    AddFromDisk(mixed, src / "FILL5.BIN");
    const fs::path three = MakeWave(src, "three", 3000, 880);
    ASSERT_TRUE(AddWave(mixed, three));
    // The Sony tray still holds the closed disc of the first part, so it needs a blank one.
    InsertBlank(kSony);
    Settle();
    ASSERT_EQ(Make(mixed, kSony, WRITEMODE_WRITE, WRITEMETHOD_DAO), 0) << testing::PrintToString(Messages());
    ASSERT_EQ(mixed.m_nDataTrackBlocks, 5000u);
    sent = Commands(kSony, 0xE0);
    ASSERT_EQ(sent.size(), 1u);
    // The 20 in the first entry marks the session as XA. Track 2 begins its gap at 01:08:50, which
    // is 5150, and its music at 01:10:50, which is 5300; the lead-out at 01:50:50 is 8300, 3000
    // sectors on.
    EXPECT_EQ(HexOf(sent[0].dataOut, 48), "41 00 00 00 00 00 20 00 41 01 00 20 00 00 00 00 "
                                          "41 01 01 25 00 00 02 00 01 02 00 00 00 01 08 50 "
                                          "01 02 01 01 00 01 10 50 01 AA 01 00 00 01 50 50");
    disc = TrayDisc(kSony);
    ASSERT_TRUE(disc && disc->sessions.size() == 1 && disc->sessions[0].tracks.size() == 2);
    EXPECT_EQ(disc->sessions[0].discType, 0x20);
    EXPECT_EQ(disc->sessions[0].tracks[1].start, 5150);
    ExportTray(kSony, out / "mixed");
    EXPECT_EQ(AudioMatches(SoxSamples(out / "mixed" / "track02.wav"), SoxSamples(three), false, false), "");
    const fs::path image = out / "mixed.iso";
    ASSERT_EQ(mixed.CreateRealImage(image.string().c_str()), 0);
    // The XA image carries subheaders, while the exported track has plain blocks of 2048 bytes, so
    // they are stripped before the two file systems are compared.
    const Bytes plain = StripSubheaders(ReadBytes(image));
    WriteImage(out / "mixed2048.iso", plain);
    EXPECT_EQ(SameFileSystem(out / "mixed" / "track01.iso", out / "mixed2048.iso"), "");
}
