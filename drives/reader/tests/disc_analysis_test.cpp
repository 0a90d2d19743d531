// The disc walk against discs that independent tools made: genisoimage, xorriso and sox.
#include "drives/reader/tests/readertest.h"

#include <functional>

using namespace readertest;

namespace {

// The tests write a disc image into dir_, put it in the tray of an emulated drive with Load and
// run Walk, then compare the filled record with numbers computed from the image files. The walk
// and the later reads share srb_, so after a failed walk it still shows the command that failed.
// Expected sizes come from the block count of the generated file, so they follow whatever size the
// image tool produced.
class DiscAnalysis : public ::testing::Test {
protected:
    void SetUp() override { dir_ = vxtest::Folder("walk"); }

    // One reader of the given class at target 2 with the disc in its tray.
    void Load(const std::string& disc, const std::string& identity = "")
    {
        // identity holds whole settings lines, each ending in a newline, because it is joined
        // directly in front of the tray line. An empty identity leaves the drive's vendor and
        // product at the bus's defaults.
        WriteBus("[adapter 0]\n[target 0:2]\nkind = cdrom\n" + identity + "tray = " + disc + "\n");
        Settle(0, 2);
    }

    DWORD Walk(READER_DISC_INFO* info, BYTE probe = 0, ScanProgressProc progress = nullptr, void* dialog = nullptr)
    {
        // The record starts full of 0xCD, so a field the walk fails to write shows up as garbage.
        // The later checks for zero therefore prove that the walk cleared the record itself.
        std::memset(info, 0xCD, sizeof *info);
        return QLX_GetDiscSessionTrackInfo(&srb_, 0, 2, 0, info, probe, progress, dialog);
    }

    std::string dir_;
    SRB_ExecSCSICmd srb_;
};

TEST_F(DiscAnalysis, Mode1DataDiscFromGenisoimage)
{
    std::string iso = vxtest::MakeIso(dir_, "data", 400000);
    DWORD blocks = FileBlocks(iso);
    Load(iso);
    READER_DISC_INFO info;
    ASSERT_EQ(Walk(&info), DWORD(SS_COMP));
    EXPECT_EQ(info.bFlags, 0x81);
    EXPECT_EQ(info.bKind, 1);
    EXPECT_EQ(info.bSessions, 1);
    EXPECT_EQ(info.bSessionEntries, 1);
    EXPECT_EQ(info.sessions[0].bFirstTrack, 1);
    // The unary plus turns the member into a temporary. EXPECT_EQ binds references to its
    // arguments, and a reference cannot bind to a multi-byte member of a packed record; the
    // single-byte fields need no such step.
    EXPECT_EQ(+info.sessions[0].dwStart, 0u);
    EXPECT_EQ(info.bFirstTrack, 1);
    EXPECT_EQ(info.bLastTrack, 1);
    EXPECT_EQ(info.bTracks, 1);
    EXPECT_EQ(info.bTrackEntries, 1);
    EXPECT_EQ(+info.dwDiscBlocks, blocks);
    EXPECT_EQ(info.bSingleSession, 3);
    EXPECT_EQ(info.bReserved, 0);
    EXPECT_EQ(info.bMcnValid, 0);
    const READER_TRACK_ENTRY& t = info.tracks[0];
    EXPECT_EQ(t.bTrack, 1);
    EXPECT_EQ(+t.dwStart, 0u);
    EXPECT_EQ(+t.dwLength, blocks);
    EXPECT_EQ(t.bDataMode, 1);
    EXPECT_EQ(t.bControl, 4);
    // The ADR value is in the high four bits and the control value in the low four: 0x14 is ADR 1
    // with control 4, a data track. The audio tracks further down give 0x10 in the same way.
    EXPECT_EQ(t.bAdrControl, 0x14);
    // This is the length of a raw sector, not the 2048 bytes of user data. It goes with the raw
    // read that finds the mode: when that read fails, FailuresEndTheWalk expects 0 here.
    EXPECT_EQ(+t.wSectorSize, 2352);
    EXPECT_EQ(+t.dwGapTaken, 0u);
    // Two seconds at 75 blocks a second. The first track gets this pre-gap too, although it starts
    // at block 0.
    EXPECT_EQ(+t.dwPregap, 150u);
    EXPECT_EQ(+t.dwFree, 0u);
    // The identity is a sum that takes, for each track, its length plus the block count of the
    // whole disc. With one track that fills the disc, both terms are the same number.
    EXPECT_EQ(+info.dwIdentity, blocks + blocks);
    // Everything past the filled entries stays clear.
    EXPECT_EQ(info.tracks[1].bTrack, 0);
    EXPECT_EQ(+info.tracks[1].dwLength, 0u);

    // The walk put the block length back, and the data reads back equal to the image.
    EXPECT_EQ(Reader(0, 2)->BlockLength(), 2048);
    std::vector<uint8_t> image = vxtest::ReadFile(iso);
    std::vector<uint8_t> buf(2048 * 50);
    for (DWORD at = 0; at < blocks; at += 50) {
        // The last read is shorter unless the block count is a multiple of 50: with 230 blocks,
        // the read at 200 asks for 30. The compare below then uses just the front of buf, because
        // the rest still holds data of the read before.
        WORD n = static_cast<WORD>(std::min<DWORD>(50, blocks - at));
        ASSERT_EQ(QLX_Read(&srb_, 0, 2, 0, buf.data(), at, n, 2048, nullptr), DWORD(SS_COMP));
        ASSERT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + n * 2048), Slice(image, at * 2048, n * 2048)) << at;
    }

    // Probing a disc whose data ends where its table says changes nothing.
    READER_DISC_INFO probed;
    ASSERT_EQ(Walk(&probed, 1), DWORD(SS_COMP));
    // A compare of raw bytes works because Walk fills both records with the same pattern first, so
    // bytes the call leaves alone, padding included, are equal as well.
    EXPECT_EQ(std::memcmp(&probed, &info, sizeof info), 0);
}

TEST_F(DiscAnalysis, TwoSessionDiscFromXorriso)
{
    std::string a = dir_ + "/one", b = dir_ + "/two";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    vxtest::WriteFile(a + "/first.txt", std::string(150000, 'a'));
    vxtest::WriteFile(b + "/second.txt", std::string(90000, 'b'));
    std::string first = dir_ + "/first.iso", second = dir_ + "/second.iso";
    ASSERT_EQ(vxtest::Run({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-r", "-V", "ONE", "-o", first, a}), 0);
    DWORD n1 = FileBlocks(first);
    // The second session starts after the first session's lead-out of 6750 blocks, a lead-in of
    // 4500 and a pre-gap of 150, which is 11400 blocks in all. With n1 = 200, nwa is 11600.
    DWORD nwa = n1 + 6750 + 4500 + 150;
    // The first image must exist by now, since its size gives nwa and -M reads its directory. The
    // -C pair names the start of the previous session and the start of the new one, so the
    // addresses inside the second image count from the start of the disc, while the file itself
    // holds just the new blocks.
    ASSERT_EQ(vxtest::Run({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-r", "-V", "TWO", "-C",
                           "0," + std::to_string(nwa), "-M", first, "-o", second, b}),
              0);
    DWORD n2 = FileBlocks(second);
    // The index times count from the start of their own file, so nothing in the sheet states nwa.
    // The emulated disc has to put in the 11400 blocks between the sessions for the second track
    // to land there.
    vxtest::WriteFile(dir_ + "/two.cue", "FILE \"first.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                         "REM SESSION 02\nFILE \"second.iso\" BINARY\n  TRACK 02 MODE1/2048\n"
                                         "    INDEX 01 00:00:00\n");

    struct Case {
        const char* identity;
        BYTE sessions;        // field 6
        std::vector<SESSION_ENTRY> entries;
    };
    // A drive that reads the session table (format 1) reports its first session and the last
    // session's start; the drives that read the full table list every session.
    const Case cases[] = {
        {"", 1, {{2, 2, nwa}}},
        {"vendor = SONY\nproduct = CD-ROM CDU-76S\n", 2, {{1, 1, 0}, {2, 2, nwa}}},
        {"vendor = MATSHITA\nproduct = CD-ROM CR-8004\n", 2, {{1, 1, 0}, {2, 2, nwa}}},
    };
    // The same sheet goes into a differently named drive each round, so a difference in the
    // session list comes from the way the walk treats the drive and not from the disc. The track
    // results below are the same in all three rounds.
    for (const Case& c : cases) {
        Load(dir_ + "/two.cue", c.identity);
        READER_DISC_INFO info;
        ASSERT_EQ(Walk(&info), DWORD(SS_COMP)) << c.identity;
        EXPECT_EQ(info.bSessions, c.sessions) << c.identity;
        // This has to stop the test on a mismatch, because the loop below indexes the record by
        // the size of the expected list.
        ASSERT_EQ(info.bSessionEntries, c.entries.size()) << c.identity;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(info.sessions[i].bSession, c.entries[i].bSession) << c.identity << " " << i;
            EXPECT_EQ(info.sessions[i].bFirstTrack, c.entries[i].bFirstTrack) << c.identity << " " << i;
            EXPECT_EQ(+info.sessions[i].dwStart, +c.entries[i].dwStart) << c.identity << " " << i;
        }
        EXPECT_EQ(info.bKind, 1);
        EXPECT_EQ(info.bFlags, 0x81);
        EXPECT_EQ(info.bTracks, 2);
        ASSERT_EQ(info.bTrackEntries, 2);
        EXPECT_EQ(+info.dwDiscBlocks, nwa + n2);
        // The first track runs to the second less the gap of two tracks of one mode.
        EXPECT_EQ(+info.tracks[0].dwStart, 0u);
        // The lead-out and lead-in between the sessions stay in the first track's length. With n1
        // = 200 the second track starts at 11600, so the first is 11450 blocks long, far more than
        // its image.
        EXPECT_EQ(+info.tracks[0].dwLength, nwa - 150);
        EXPECT_EQ(+info.tracks[1].dwStart, nwa);
        EXPECT_EQ(+info.tracks[1].dwLength, n2);
        EXPECT_EQ(+info.tracks[1].dwPregap, 150u);
        EXPECT_EQ(info.tracks[0].bDataMode, 1);
        EXPECT_EQ(info.tracks[1].bDataMode, 1);
        // The value follows what the walk could learn and not what is on the disc: the default
        // drive counts one session and gets 3, although this disc has two.
        EXPECT_EQ(info.bSingleSession, c.sessions == 1 ? 3 : 0);
        // Length plus disc size for track 1, then the same for track 2. The disc size, nwa + n2,
        // is therefore counted twice.
        EXPECT_EQ(+info.dwIdentity, (nwa - 150) + (nwa + n2) + n2 + (nwa + n2));
    }

    // The second session's blocks read back equal to xorriso's image of it.
    std::vector<uint8_t> image = vxtest::ReadFile(second);
    std::vector<uint8_t> buf(2048 * n2);
    // The drive of the last case is still on the bus with the disc in its tray. The whole session
    // is read in one request, so n2 has to fit the 16-bit block count.
    ASSERT_EQ(QLX_Read(&srb_, 0, 2, 0, buf.data(), nwa, static_cast<WORD>(n2), 2048, nullptr), DWORD(SS_COMP));
    EXPECT_EQ(buf, image);
}

TEST_F(DiscAnalysis, AudioDiscFromSoxTones)
{
    // Two tracks 400 blocks apart on a disc of 1400 blocks.
    std::vector<uint8_t> one = MakeTone(dir_, "one", 400, 440);
    std::vector<uint8_t> two = MakeTone(dir_, "two", 1000, 1000);
    std::vector<uint8_t> bin = one;
    bin.insert(bin.end(), two.begin(), two.end());
    vxtest::WriteBytes(dir_ + "/audio.bin", bin);
    // Both tracks lie in one file, so the second index gives the split: 5 seconds and 25 frames
    // are 5 * 75 + 25 = 400 blocks, the length of the first tone.
    vxtest::WriteFile(dir_ + "/audio.cue", "CATALOG 0123456789012\nFILE \"audio.bin\" BINARY\n"
                                           "  TRACK 01 AUDIO\n    ISRC USVX19600001\n    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n    ISRC USVX19600002\n    INDEX 01 00:05:25\n");
    Load(dir_ + "/audio.cue");
    READER_DISC_INFO info;
    ASSERT_EQ(Walk(&info), DWORD(SS_COMP));
    EXPECT_EQ(info.bKind, 0);
    EXPECT_EQ(info.bFlags, 0x84);
    EXPECT_EQ(+info.dwDiscBlocks, 1400u);
    ASSERT_EQ(info.bTrackEntries, 2);
    // Track 2 starts at 400 and the walk counts the 150 blocks in front of it as its pre-gap,
    // which leaves 250. The sheet declares no gap, and those blocks hold samples of the first
    // tone.
    EXPECT_EQ(+info.tracks[0].dwLength, 250u);
    EXPECT_EQ(+info.tracks[1].dwStart, 400u);
    EXPECT_EQ(+info.tracks[1].dwLength, 1000u);
    EXPECT_EQ(+info.tracks[1].dwPregap, 150u);
    EXPECT_EQ(+info.tracks[0].dwPregap, 150u);
    // Track 1 adds 250 + 1400 and track 2 adds 1000 + 1400, which makes 4050.
    EXPECT_EQ(+info.dwIdentity, 250u + 1400u + 1000u + 1400u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(info.tracks[i].bDataMode, READER_TRACK_AUDIO_MODE);
        EXPECT_EQ(info.tracks[i].bControl, 0);
        EXPECT_EQ(info.tracks[i].bAdrControl, 0x10);
        EXPECT_EQ(+info.tracks[i].wSectorSize, 2352);
        EXPECT_EQ(info.tracks[i].bIsrcValid, 1);
    }
    // The string is built with an explicit length of 12, so the check does not depend on a
    // terminator after the code. The 13 digits of the catalogue number are taken the same way.
    EXPECT_EQ(std::string(info.tracks[0].szIsrc, 12), "USVX19600001");
    EXPECT_EQ(std::string(info.tracks[1].szIsrc, 12), "USVX19600002");
    EXPECT_EQ(info.bMcnValid, 1);
    EXPECT_EQ(std::string(info.szMcn, 13), "0123456789012");
    EXPECT_EQ(info.bSingleSession, 3);

    // An audio disc whose first track is track 1 is never asked for its block 16.
    auto reads = Device(0, 2)->Log().EntriesFor(0x28);
    EXPECT_TRUE(reads.empty());

    // The samples read back equal sox's.
    std::vector<uint8_t> buf(25 * 2352);
    // 25 divides 1400, so there is no short read at the end, and it divides 400, so no request
    // spans the two tracks.
    for (DWORD at = 0; at < 1400; at += 25) {
        ASSERT_EQ(QLX_ReadCDDA(&srb_, 0, 2, 0, buf.data(), at, 25, 2352, 0, nullptr, CDCLASS_OTHER), DWORD(SS_COMP));
        ASSERT_EQ(buf, Slice(bin, at * 2352, 25 * 2352)) << at;
    }
}

TEST_F(DiscAnalysis, DataTrackKinds)
{
    std::string iso = vxtest::MakeIso(dir_, "data", 100000);
    DWORD blocks = FileBlocks(iso);
    // The same image with the XA marker in its primary volume descriptor.
    std::vector<uint8_t> marked = vxtest::ReadFile(iso);
    // The primary volume descriptor is block 16 of the image, and the XA signature sits 1024 bytes
    // into it, at byte 33792. Eight characters are copied, without the terminator.
    std::memcpy(marked.data() + 16 * 2048 + 1024, "CD-XA001", 8);
    vxtest::WriteBytes(dir_ + "/marked.iso", marked);

    struct Case {
        const char* file;
        const char* mode;
        BYTE kind;
        BYTE flags;
        BYTE dataMode;
    };
    // The marker matters for a Mode 1 track alone, where it turns kind 1 into 2. A Mode 2 track
    // gives kind 3 with or without it. The flags and the data mode follow the track mode and
    // ignore the marker.
    const Case cases[] = {
        {"data.iso", "MODE1/2048", 1, 0x81, 1},
        {"marked.iso", "MODE1/2048", 2, 0x81, 1},
        {"data.iso", "MODE2/2048", 3, 0x82, 2},
        {"marked.iso", "MODE2/2048", 3, 0x82, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new sheet each time: the tray takes a disc by its file name.
        std::string cue = dir_ + "/kind" + std::to_string(++n) + ".cue";
        vxtest::WriteFile(cue, std::string("FILE \"") + c.file + "\" BINARY\n  TRACK 01 " + c.mode +
                                   "\n    INDEX 01 00:00:00\n");
        Load(cue);
        READER_DISC_INFO info;
        ASSERT_EQ(Walk(&info), DWORD(SS_COMP)) << c.file << " " << c.mode;
        EXPECT_EQ(info.bKind, c.kind) << c.file << " " << c.mode;
        EXPECT_EQ(info.bFlags, c.flags) << c.file << " " << c.mode;
        EXPECT_EQ(info.tracks[0].bDataMode, c.dataMode) << c.file << " " << c.mode;
        // The track holds the same number of blocks in either mode, since both sheets describe
        // 2048 bytes of user data a block.
        EXPECT_EQ(+info.tracks[0].dwLength, blocks) << c.file << " " << c.mode;
    }
}

TEST_F(DiscAnalysis, MixedModeDisc)
{
    std::string iso = vxtest::MakeIso(dir_, "data", 300000);
    DWORD blocks = FileBlocks(iso);
    std::string wav;
    std::vector<uint8_t> pcm = MakeTone(dir_, "song", 900, 660, &wav);
    // PREGAP adds two seconds, or 150 blocks, that are in neither file. The audio therefore starts
    // at blocks + 150, and the data track keeps its full length once the gap is taken off.
    vxtest::WriteFile(dir_ + "/mixed.cue", "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                           "FILE \"song.wav\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n"
                                           "    INDEX 01 00:00:00\n");
    Load(dir_ + "/mixed.cue");
    READER_DISC_INFO info;
    ASSERT_EQ(Walk(&info), DWORD(SS_COMP));
    EXPECT_EQ(info.bKind, 1);
    // The flags of both tracks are combined: 0x81 is what the Mode 1 disc gave and 0x84 what the
    // audio disc gave, so this disc gives 0x85.
    EXPECT_EQ(info.bFlags, 0x81 | 0x84);
    ASSERT_EQ(info.bTrackEntries, 2);
    const READER_TRACK_ENTRY& data = info.tracks[0];
    const READER_TRACK_ENTRY& audio = info.tracks[1];
    EXPECT_EQ(data.bDataMode, 1);
    EXPECT_EQ(+data.dwLength, blocks);
    EXPECT_EQ(audio.bTrack, 2);
    EXPECT_EQ(+audio.dwStart, blocks + 150);
    EXPECT_EQ(+audio.dwLength, 900u);
    EXPECT_EQ(+audio.dwPregap, 150u);
    EXPECT_EQ(audio.bDataMode, READER_TRACK_AUDIO_MODE);
    EXPECT_EQ(audio.bControl, 0);
    // The first track is data: no ISRC is asked for.
    EXPECT_EQ(audio.bIsrcValid, 0);
    // Byte 3 of READ SUB-CHANNEL selects the data format: 2 asks for the catalogue number and 3
    // for an ISRC. A 3 in the log would mean that the walk had asked for the audio track's code.
    for (const auto& e : Device(0, 2)->Log().EntriesFor(0x42))
        EXPECT_EQ(e.cdb[3], 2) << "only the catalogue number is read";
    EXPECT_EQ(+info.dwDiscBlocks, blocks + 150 + 900);
    // In the doubled plus signs the first adds and the second makes a temporary of the member. The
    // sum is again length plus disc size, taken once for each track.
    EXPECT_EQ(+info.dwIdentity, blocks + +info.dwDiscBlocks + 900 + +info.dwDiscBlocks);

    // Both tracks read back equal to their sources.
    std::vector<uint8_t> image = vxtest::ReadFile(iso);
    std::vector<uint8_t> buf(2048 * blocks);
    // One request covers the whole data track, so its size has to fit the 16-bit block count.
    ASSERT_EQ(QLX_Read(&srb_, 0, 2, 0, buf.data(), 0, static_cast<WORD>(blocks), 2048, nullptr), DWORD(SS_COMP));
    EXPECT_EQ(buf, image);
    std::vector<uint8_t> frames(900 * 2352);
    for (DWORD at = 0; at < 900; at += 20)
        ASSERT_EQ(QLX_ReadCDDA(&srb_, 0, 2, 0, frames.data() + at * 2352, +audio.dwStart + at, 20, 2352, 0, nullptr,
                               CDCLASS_OTHER),
                  DWORD(SS_COMP));
    EXPECT_EQ(frames, pcm);
}

TEST_F(DiscAnalysis, ProgressPumpAndAbort)
{
    std::string iso = vxtest::MakeIso(dir_, "data", 100000);
    MakeTone(dir_, "song", 400, 660);
    vxtest::WriteFile(dir_ + "/mixed.cue", "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                           "FILE \"song.wav\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n"
                                           "    INDEX 01 00:00:00\n");
    Load(dir_ + "/mixed.cue");

    // The callbacks are plain function pointers, so their lambdas can't capture locals and need
    // static variables. Statics keep their values, which is why the counters are reset before the
    // walks that check them.
    static std::vector<std::pair<int, int>> calls;
    static int abortAt;
    static int pumps;
    static void* pumped;
    QLX_SetMessagePump([](void* wnd) {
        ++pumps;
        pumped = wnd;
    });
    ScanProgressProc progress = [](int done, int total) {
        calls.emplace_back(done, total);
        // The call is added to the list before the compare, so abortAt counts from 1. With abortAt
        // at 0 the sizes never match and the walk runs to its end.
        return static_cast<int>(calls.size()) == abortAt ? 1 : 0;
    };
    // Just the address is used, as a recognisable value that the pump must receive unchanged.
    int dialog = 0;

    calls.clear();
    pumps = 0;
    abortAt = 0;
    READER_DISC_INFO info;
    ASSERT_EQ(Walk(&info, 0, progress, &dialog), DWORD(SS_COMP));
    // The routine is called ahead of each track with the number already done, so two tracks give 0
    // and 1 of 2, and there is no closing call with 2 of 2. The pump runs once for each of these
    // calls.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
    EXPECT_EQ(pumps, 2);
    EXPECT_EQ(pumped, &dialog);

    // Without a progress routine nothing is pumped.
    pumps = 0;
    ASSERT_EQ(Walk(&info, 0, nullptr, &dialog), DWORD(SS_COMP));
    EXPECT_EQ(pumps, 0);

    // Stopped at the first call: nothing listed.
    calls.clear();
    abortAt = 1;
    EXPECT_EQ(Walk(&info, 0, progress, nullptr), QLX_WALK_ABORTED);
    EXPECT_EQ(info.bTrackEntries, 0);
    EXPECT_EQ(calls.size(), 1u);

    // Stopped after the data track was read raw: the drive gets its own block length back.
    SRB_ExecSCSICmd srb;
    // 2056 differs both from the 2048 the drive starts with and from the 2352 of a raw read.
    // Finding it after the walk proves that the old length was restored and not merely a default
    // set.
    ASSERT_EQ(QLX_ModeSelectBlockSize(&srb, 0, 2, 0, 2056), DWORD(SS_COMP));
    calls.clear();
    // The first call lets the data track through and the second stops the walk ahead of the audio
    // track, so one entry is already filled when the abort comes back.
    abortAt = 2;
    EXPECT_EQ(Walk(&info, 0, progress, nullptr), QLX_WALK_ABORTED);
    EXPECT_EQ(info.bTrackEntries, 1);
    EXPECT_EQ(Reader(0, 2)->BlockLength(), 2056);
    // The pump belongs to the library and not to this test, so it is taken out again before other
    // tests run.
    QLX_SetMessagePump(nullptr);
}

TEST_F(DiscAnalysis, CdiDisc)
{
    // A disc whose block 16 carries the CD-I mark.
    std::vector<uint8_t> image(400 * 2048, 0);
    // The literal is split because a hex escape takes in every hex digit that follows, so the C
    // and D of the text would become part of it. The seven bytes are the leading 1, the five
    // characters of "CD-I " and the closing 1.
    std::memcpy(image.data() + 16 * 2048, "\x01" "CD-I \x01", 7);
    vxtest::WriteBytes(dir_ + "/cdi.img", image);
    vxtest::WriteFile(dir_ + "/cdi.cue", "FILE \"cdi.img\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    Load(dir_ + "/cdi.cue");
    // The sense data 5/24/00 is an illegal request with an invalid field in the command. Without a
    // limit on times, every READ SUB-CHANNEL fails.
    AddFault(0, 2, "op=0x42 times=0 check=5/24/00");
    READER_DISC_INFO info;
    // The walk reports the error of the catalogue number request, yet the record keeps what was
    // found before it. The failures in FailuresEndTheWalk differ, as they leave an empty record.
    EXPECT_EQ(Walk(&info), DWORD(SS_ERR));
    EXPECT_EQ(info.bKind, 4);
    EXPECT_EQ(info.bFlags & 0x83, 0x83);
    const READER_TRACK_ENTRY& made = info.tracks[0];
    EXPECT_EQ(made.bTrack, 1);
    EXPECT_EQ(+made.dwStart, 0u);
    EXPECT_EQ(made.bDataMode, 2);
    EXPECT_EQ(made.bControl, 4);
    // There is no ADR value in the high bits, unlike the 0x14 of the data track in the first test:
    // this entry is made by the walk and not copied from the disc's table.
    EXPECT_EQ(made.bAdrControl, 4);
    EXPECT_EQ(+made.wSectorSize, 2352);
    EXPECT_EQ(info.sessions[0].bSession, 1);
    EXPECT_EQ(info.sessions[0].bFirstTrack, 1);
    // The sheet has a single track, so the second entry exists because the made one is counted as
    // well.
    EXPECT_EQ(info.bTrackEntries, 2);
    // One try of the catalogue number pair only.
    EXPECT_EQ(Count(0, 2, 0x42), 2u);
}

TEST_F(DiscAnalysis, FailuresEndTheWalk)
{
    std::string iso = vxtest::MakeIso(dir_, "data", 100000);
    Load(iso);
    TestClock clock;
    READER_DISC_INFO info;

    // A missing record is refused with the same code as a stopped walk, and before any command
    // goes out, as the empty log shows.
    EXPECT_EQ(QLX_GetDiscSessionTrackInfo(&srb_, 0, 2, 0, nullptr, 0, nullptr, nullptr), QLX_WALK_ABORTED);
    EXPECT_EQ(Device(0, 2)->Log().Size(), 0u);

    // A drive that never becomes ready: four tries with pauses, then its status.
    AddFault(0, 2, "op=0x00 times=0 check=2/3A/00");
    DWORD before = GetTickCount();
    EXPECT_EQ(Walk(&info), DWORD(SS_ERR));
    EXPECT_EQ(Count(0, 2, 0x00), 4u);
    // Four pauses of 500 ms are 2000 ms, so the walk also pauses after the last try that fails.
    EXPECT_GE(GetTickCount() - before, 4u * 500u);
    EXPECT_EQ(Count(0, 2, 0x25), 0u);

    struct Case {
        const char* fault;
        size_t tries;
        BYTE opcode;
    };
    // The rows follow the order of the walk, first the capacity (0x25) and then the tables (0x43).
    // In the last row one 0x43 succeeds and the next fails four times, which makes five.
    const Case cases[] = {
        {"op=0x25 times=0 check=3/11/00", 4, 0x25},
        {"op=0x43 times=0 check=5/24/00", 4, 0x43},
        {"op=0x43 nth=2 times=0 check=5/24/00", 5, 0x43},   // the session table reads, the TOC does not
    };
    for (const Case& c : cases) {
        // The rule of the round before has to go first, or it would stop the walk at an earlier
        // command. The new one comes last, after the block length is set and the log emptied.
        Device(0, 2)->Faults().Clear();
        ASSERT_EQ(QLX_ModeSelectBlockSize(&srb_, 0, 2, 0, 2056), DWORD(SS_COMP));
        ClearLog(0, 2);
        AddFault(0, 2, c.fault);
        EXPECT_EQ(Walk(&info), DWORD(SS_ERR)) << c.fault;
        EXPECT_EQ(Count(0, 2, c.opcode), c.tries) << c.fault;
        // An empty record, and the caller's block holds the failed command.
        READER_DISC_INFO empty{};
        EXPECT_EQ(std::memcmp(&info, &empty, sizeof info), 0) << c.fault;
        // The walk sets the block length back after the failure, and that must not go through the
        // caller's block: srb_ would then hold a mode command and its status instead of the
        // command that failed.
        EXPECT_EQ(srb_.CDBByte[0], c.opcode) << c.fault;
        EXPECT_EQ(SrbSenseKey(&srb_), c.opcode == 0x25 ? 3 : 5) << c.fault;
        // The block length it found is set back.
        EXPECT_EQ(Reader(0, 2)->BlockLength(), 2056) << c.fault;
    }

    // A raw read that fails leaves the mode at 0 and the walk goes on.
    Device(0, 2)->Faults().Clear();
    // The rule starts at the second 0x28 because the first is the check of block 16, which has to
    // succeed. The second is the raw read that finds the mode of the track.
    AddFault(0, 2, "op=0x28 nth=2 times=0 check=3/11/00");
    EXPECT_EQ(Walk(&info), DWORD(SS_COMP));
    EXPECT_EQ(info.bTrackEntries, 1);
    EXPECT_EQ(info.tracks[0].bDataMode, 0);
    EXPECT_EQ(+info.tracks[0].wSectorSize, 0);
}

} // namespace

namespace {

// Recorders that the library knows are asked for their own track information.
class RecorderWalk : public ::testing::TestWithParam<const char*> {
};

// The disc has the same layout as in MixedModeDisc, but this drive class gets other results for
// the data track's length and for bSingleSession, because the track facts come from the recorder's
// own command.
TEST_P(RecorderWalk, TrackInformationWalk)
{
    std::string dir = vxtest::Folder("recwalk");
    std::string iso = vxtest::MakeIso(dir, "data", 300000);
    DWORD blocks = FileBlocks(iso);
    std::vector<uint8_t> pcm = MakeTone(dir, "song", 500, 660);
    vxtest::WriteFile(dir + "/mixed.cue", "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                          "FILE \"song.wav\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n"
                                          "    INDEX 01 00:00:00\n");
    WriteBus(std::string("[adapter 0]\n[target 0:4]\nkind = ") + GetParam() + "\ntray = " + dir + "/mixed.cue\n");
    Settle(0, 4);
    SRB_ExecSCSICmd srb;
    BYTE inquiry[44];
    ASSERT_EQ(QLX_Inquiry(&srb, 0, 4, 0, inquiry, 44, 0, nullptr), DWORD(SS_COMP));
    DWORD cls = QLX_GetCDDriveType(&srb, 0, 4, 0, 0);
    EXPECT_TRUE(cls == CDCLASS_YAMAHA_CDR || cls == CDCLASS_RICOH_CDR || cls == CDCLASS_IMS_CDR) << cls;

    READER_DISC_INFO info;
    // The class check above has already sent an INQUIRY, so the log is emptied to leave just the
    // commands of the walk.
    ClearLog(0, 4);
    ASSERT_EQ(QLX_GetDiscSessionTrackInfo(&srb, 0, 4, 0, &info, 0, nullptr, nullptr), DWORD(SS_COMP)) << GetParam();
    // One track information request a track, of 19 bytes; no raw reads of the tracks.
    auto asked = Device(0, 4)->Log().EntriesFor(0xE5);
    ASSERT_EQ(asked.size(), 2u);
    // Byte 5 carries the track number and byte 8 the answer's length, 19.
    EXPECT_EQ(asked[0].cdb, (std::vector<uint8_t>{0xE5, 0, 0, 0, 0, 1, 0, 0, 19, 0}));
    EXPECT_EQ(asked[1].cdb[5], 2);
    for (const auto& e : Device(0, 4)->Log().EntriesFor(0x28))
        EXPECT_EQ(GetBigEndian32(e.cdb.data() + 2), 16u) << "only the block-16 check reads";

    ASSERT_EQ(info.bTrackEntries, 2);
    const READER_TRACK_ENTRY& data = info.tracks[0];
    const READER_TRACK_ENTRY& audio = info.tracks[1];
    EXPECT_EQ(info.bKind, 1);
    EXPECT_EQ(+data.dwStart, 0u);
    EXPECT_EQ(data.bDataMode, 1);
    EXPECT_EQ(data.bControl, 4);
    EXPECT_EQ(+audio.dwStart, blocks + 150);
    EXPECT_EQ(+audio.dwLength, 500u);
    EXPECT_EQ(audio.bDataMode, READER_TRACK_AUDIO_MODE);
    EXPECT_EQ(audio.bControl, 0);
    // The data track ended before the audio track's start: two blocks come off its end, and the
    // audio track's pre-gap is what lies between, in whole seconds.
    EXPECT_EQ(+data.dwLength, blocks - 2);
    // A gap of 150 blocks, or of 152 with the two blocks taken off, holds two whole seconds of 75
    // blocks, so the result is 150 either way.
    EXPECT_EQ(+audio.dwPregap, 150u);
    EXPECT_EQ(+data.dwPregap, 150u);
    EXPECT_EQ(info.bSingleSession, 0);
    EXPECT_EQ(+info.dwDiscBlocks, blocks + 150 + 500);
    DWORD size = blocks + 150 + 500;
    // The data track enters the sum with its full block count, before the two blocks come off, so
    // the identity is the one an ordinary drive would give for this disc.
    EXPECT_EQ(+info.dwIdentity, blocks + size + 500 + size);
}

// Each value goes into the bus description as a drive kind. One added here has to fall into one of
// the three classes the test accepts and has to answer 0xE5.
INSTANTIATE_TEST_SUITE_P(Families, RecorderWalk, ::testing::Values("yamaha-cdr100", "ims-cdd2000", "ricoh-ro1420c"));

} // namespace
