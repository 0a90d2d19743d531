// The command blocks each driver export sends, in order, as the emulated recorder's command log
// saw them. One table per family; a case prepares the disc, calls one export and names every
// command block it must send and the result it must give.
#include "drives/recorders/tests/recorder_bus.h"

using namespace rectest;

namespace {

// One row of a table. RunTable calls prepare and call with the same request block, and what
// prepare sends isn't counted.
struct Case {
    const char* name;
    // An ASSERT in here leaves just the lambda: RunTable doesn't look for the failure and goes on
    // to run call.
    std::function<void(Srb&)> prepare;  // may be empty
    // May return something other than the driver's status. Several rows return an output value, or
    // fold the status and the outputs into 1 for right and 0 for wrong.
    std::function<DWORD(Srb&)> call;
    // A plain 1 is the ASPI status SS_COMP and a plain 4 is SS_ERR, unless the row's lambda
    // returns a value of its own.
    DWORD result;
    // Upper-case hex bytes with single spaces, compared as a whole list: an extra, missing or
    // reordered command fails the row. An empty list demands that the call sends nothing.
    std::vector<std::string> cdbs;
};

// Holds the test clock for the length of each test and gives the tests the table runner and a
// helper that records a closed track.
class CommandBlocks : public ::testing::Test {
protected:
    void SetUp() override { VxSetTestClock(1000, 1); }
    // The clock is cleared even after a failed assertion, so that the next test doesn't inherit
    // it.
    void TearDown() override { VxClearTestClock(); }

    // Runs each row on a newly built bus, so that a disc written or a unit locked by one row can't
    // change the commands of the next. The target must be the one that the rows' own calls
    // address, since the log is read from there.
    void RunTable(BYTE target, const std::vector<Case>& cases)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The text sets up target 6 as an ims-cdd521 with a blank disc; ImsWithoutTheSpeedPage
            // depends on it. The other tables use targets 1, 3, 4 and 5 of the same bus.
            FreshBus("[target 0:6]\nkind = ims-cdd521\ntray = blank\n");
            Settle(target);
            Srb r;
            if (c.prepare)
                c.prepare(r);
            // Must stay between prepare and call. Earlier, the commands of the preparation would
            // be counted; later, those of the call would be lost.
            Device(target)->Log().Clear();
            const DWORD got = c.call(r);
            // EXPECT and not ASSERT, so a wrong result still lets the command lists be compared,
            // which usually tells more, and the remaining rows still run.
            EXPECT_EQ(got, c.result) << std::hex << got;
            EXPECT_EQ(Cdbs(target), c.cdbs);
        }
    }

    // Leaves a closed track of Mode 1 data on the disc, which the fixation rows need before their
    // call. It works through the family's own open, write and close, so the same helper serves all
    // four drivers.
    static void WriteBlocks(Srb& r, const Family& f, uint32_t blocks)
    {
        ASSERT_EQ(f.open(r, 0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2), 1u);
        // The count is widened before the multiplication, so that the product isn't cut to 32
        // bits.
        const Bytes data(static_cast<size_t>(blocks) * 2048, 0x5A);
        // The lambda fixes the request block and track 0 and leaves the buffer position, block
        // count and block size to WriteAll, so the data may go out in several writes.
        ASSERT_EQ(WriteAll([&](const uint8_t* d, WORD n, WORD s) { return f.write(r, 0, d, n, s); }, data.data(),
                           blocks, 2048),
                  1u);
        ASSERT_EQ(f.close(r, 0), 1u);
    }
};

// Returns a copy of the matching entry. An unknown name gives a value-initialized Family and no
// failure here, so a misspelling comes to light where a row first uses the entry.
Family FamilyNamed(const char* name)
{
    for (const auto& f : Families())
        if (std::string(f.name) == name)
            return f;
    return {};
}

// The disc-at-once rows of all four families send this same sheet. Its 32 bytes are the 0x20 in
// their command blocks: byte 3 of Sony's E0h, and byte 8 of the EDh of Ricoh and IMS and of
// Yamaha's EAh. A change in its length means changing those rows too.
const Bytes kCue = {0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
                    0x41, 0x01, 0x01, 0x11, 0x00, 0x00, 0x02, 0x00, 0x41, 0xAA, 0x01, 0x00, 0x00, 0x00, 0x15, 0x25};

// The Sony recorder sits at target 1. Its rows cover the single commands first, then the longer
// sequences of opening, writing and closing a track and of disc-at-once.
TEST_F(CommandBlocks, Sony)
{
    const Family f = FamilyNamed("Sony");
    // Static, so the lambdas can use it without a capture, and large enough for the biggest write
    // made from it: 27 * 2048 = 55296 bytes.
    static BYTE buf[65536];
    // Opens track 0 for writing in Mode 1 at speed 2, with disc format 1 and writing method 0. The
    // write rows use it as their preparation, so the commands of the open stay out of their lists.
    auto openPlain = [&](Srb& r) { ASSERT_EQ(SONY_CDR_TrackOpen(&r, 0, 1, 0, 0, 3, 1, 2, 1, 0), 1u); };
    // The finish of disc-at-once is called without a start and still sends the speed page, the
    // unlock and the release. The refused packet simulation likewise sends an unlock and a release
    // although no reserve or lock went out before.
    std::vector<Case> cases = {
        {"GetCacheSize", nullptr,
         [](Srb& r) {
             DWORD size = 0;
             SONY_CDR_GetCacheSize(&r, 0, 1, 0, &size);
             // Returns the size in place of the status, so the row's result is the 0x100000
             // itself. The empty command list shows that the drive isn't asked.
             return size;
         },
         0x100000, {}},
        {"OpenTray", nullptr, [](Srb& r) { return SONY_CDR_OpenTray(&r, 0, 1, 0); }, 1, {"1B 01 00 00 02 00"}},
        {"StartStop", nullptr, [](Srb& r) { return SONY_CDR_StartStop(&r, 0, 1, 0, 1, nullptr); }, 1,
         {"1B 01 00 00 01 00"}},
        {"ReserveUnit third party", nullptr, [](Srb& r) { return SONY_CDR_ReserveUnit(&r, 0, 1, 0, 1, 3, nullptr); }, 1,
         {"16 16 00 00 00 00"}},
        {"ReleaseUnit", nullptr, [](Srb& r) { return SONY_CDR_ReleaseUnit(&r, 0, 1, 0, 0, 0, nullptr); }, 1,
         {"17 00 00 00 00 00"}},
        {"LockUnit", nullptr, [](Srb& r) { return SONY_CDR_LockUnit(&r, 0, 1, 0, nullptr); }, 1, {"1E 00 00 00 01 00"}},
        {"UnlockUnit", nullptr, [](Srb& r) { return SONY_CDR_UnlockUnit(&r, 0, 1, 0, nullptr); }, 1,
         {"1E 00 00 00 00 00"}},
        {"TestUnitReady", nullptr,
         [](Srb& r) {
             DWORD ready = 0;
             DWORD st = SONY_CDR_TestUnitReady(&r, 0, 1, 0, &ready);
             // The status and the ready flag are separate answers and both must be 1. Ready starts
             // at 0, so a call that never writes it fails the row.
             return st == 1 && ready == 1 ? 1u : 0u;
         },
         1, {"00 00 00 00 00 00"}},
        {"RecoverTrack", nullptr, [](Srb& r) { return SONY_CDR_RecoverTrack(&r, 0, 1, 0, 5, nullptr); }, 1,
         {"F6 00 00 00 00 05 00 00 00 00"}},
        {"FlushCache", nullptr, [](Srb& r) { return SONY_CDR_FlushCache(&r, 0, 1, 0, 2, nullptr); }, 1,
         {"F2 00 00 00 00 02 00 00 00 00"}},
        {"ReserveTrack", nullptr, [](Srb& r) { return SONY_CDR_ReserveTrack(&r, 0, 1, 0, 1000, nullptr); }, 1,
         {"F3 00 00 00 00 00 00 03 E8 00"}},
        {"ReadSubChannel", nullptr,
         [](Srb& r) { return SONY_CDR_ReadSubChannel(&r, 0, 1, 0, buf, 24, 1, 2, 0, nullptr); }, 1,
         {"42 00 40 02 00 00 00 00 18 00"}},
        {"Diagnostic", nullptr, [](Srb& r) { return SONY_CDR_Diagnostic(&r, 0, 1, 0, buf, 4, 1, nullptr); }, 1,
         {"1D 04 00 00 04 00"}},
        {"ReadBuffCap", nullptr,
         [](Srb& r) {
             DWORD size = 0, free = 0;
             SONY_CDR_ReadBuffCap(&r, 0, 1, 0, &size, &free);
             // Nothing has been written yet, so the free part must equal the whole buffer, the
             // same 0x100000 that GetCacheSize gives.
             return size == 0x100000 && free == 0x100000 ? 1u : 0u;
         },
         1, {"EC 00 00 00 00 00 00 00 00 00"}},
        {"ReadDiscCapacity", nullptr,
         [](Srb& r) {
             // Starts at 9 because the right answer for a blank disc is 0: an output left
             // untouched would otherwise pass.
             DWORD last = 9, length = 0;
             DWORD st = SONY_CDR_ReadDiscCapacity(&r, 0, 1, 0, &last, &length);
             return st == 1 && last == 0 && length == 2048 ? 1u : 0u;
         },
         1, {"25 00 00 00 00 00 00 00 00 00"}},
        {"DiscSeek", nullptr, [](Srb& r) { return SONY_CDR_DiscSeek(&r, 0, 1, 0, 100, nullptr); }, 1,
         {"2B 00 00 00 00 64 00 00 00 00"}},
        {"Fixation", [&](Srb& r) { WriteBlocks(r, f, 300); },
         [](Srb& r) { return SONY_CDR_Fixation(&r, 0, 1, 0, 0, 1, nullptr); }, 1, {"F1 00 00 00 00 00 00 00 01 00"}},
        {"DiscAtOnceDiscontinue", nullptr, [](Srb& r) { return SONY_CDR_DiscAtOnceDiscontinue(&r, 0, 1, 0, nullptr); },
         1, {"E2 00 00 00 00 00 00 00 00 00"}},
        {"ModeSelectBlockSizeSpeed", nullptr,
         [](Srb& r) { return SONY_CDR_ModeSelectBlockSizeSpeed(&r, 0, 1, 0, 2048, 2); }, 1,
         {"15 10 00 00 10 00", "1A 00 31 00 10 00"}},
        {"ModeSelectDummyWrite", nullptr, [](Srb& r) { return SONY_CDR_ModeSelectDummyWrite(&r, 0, 1, 0, 2048, 1); },
         1, {"1A 00 20 00 14 00", "15 10 00 00 14 00", "1A 00 20 00 14 00"}},
        {"GetDiscSessionTrackInfo of a blank disc", nullptr,
         [](Srb& r) {
             DISC_INFO di{};
             // With no track on the disc the driver stops after the disc page; the list holds no
             // command for a track.
             return SONY_CDR_GetDiscSessionTrackInfo(&r, 0, 1, 0, &di);
         },
         1, {"1A 00 22 00 30 00"}},
        {"TrackOpen, plain writing", nullptr,
         [](Srb& r) { return SONY_CDR_TrackOpen(&r, 0, 1, 0, 0, 3, 1, 2, 1, 0); }, 1,
         {// reserve, lock, save the speed page
          "16 00 00 00 00 00", "1E 00 00 00 01 00", "1A 00 31 00 10 00",
          // the track's information: disc page, choose the track, track page
          "1A 00 22 00 30 00", "15 10 00 00 2C 00", "1A 00 23 00 30 00",
          // test write page, read back; speed page, read back
          "1A 00 20 00 14 00", "15 10 00 00 14 00", "1A 00 20 00 14 00", "15 10 00 00 10 00", "1A 00 31 00 10 00",
          // disc page current and changeable, choose the track, its page, write it, open the track
          "1A 00 22 00 30 00", "1A 00 62 00 30 00", "15 10 00 00 2C 00", "1A 00 23 00 30 00", "15 10 00 00 30 00",
          "F5 00 00 00 00 00 00 00 00 00"}},
        {"TrackOpen, packet writing of a simulation is refused", nullptr,
         [](Srb& r) { return SONY_CDR_TrackOpen(&r, 0, 1, 0, 0, 4, 1, 2, 1, 1); }, 0x30001,
         {"1E 00 00 00 00 00", "17 00 00 00 00 00"}},
        {"TrackWrite, plain", openPlain,
         [](Srb& r) { return SONY_CDR_TrackWrite(&r, 0, 1, 0, 0, buf, 27, 2048, nullptr); }, 1,
         {"E1 00 D8 00 00 00 00 00 00 00"}},
        {"TrackWrite of more than the byte count holds goes in two", openPlain,
         [](Srb& r) {
             // 1100 blocks are 2252800 bytes, more than the 21 bits of the E1h byte count hold.
             // 1024 blocks would be 0x200000, one past the limit, so the first command takes 1023
             // blocks (0x1FF800) and the second the other 77 (0x026800).
             static Bytes big(1100 * 2048, 1);
             return SONY_CDR_TrackWrite(&r, 0, 1, 0, 0, big.data(), 1100, 2048, nullptr);
         },
         1, {"E1 1F F8 00 00 00 00 00 00 00", "E1 02 68 00 00 00 00 00 00 00"}},
        {"TrackWrite of another block size is refused", openPlain,
         [](Srb& r) { return SONY_CDR_TrackWrite(&r, 0, 1, 0, 0, buf, 2, 2352, nullptr); }, 0x30001, {}},
        {"TrackWrite of another track", openPlain,
         [](Srb& r) { return SONY_CDR_TrackWrite(&r, 0, 1, 0, 3, buf, 2, 2048, nullptr); }, 0x40001, {}},
        {"TrackClose", [&](Srb& r) {
             openPlain(r);
             // The close needs a track with data in it. The write's result isn't checked here, and
             // its E1h is cleared from the log before the close runs.
             SONY_CDR_TrackWrite(&r, 0, 1, 0, 0, buf, 27, 2048, nullptr);
         },
         [](Srb& r) { return SONY_CDR_TrackClose(&r, 0, 1, 0, 0); }, 1,
         {"F0 00 00 00 00 00 00 00 00 00", "15 10 00 00 10 00", "1A 00 31 00 10 00", "1E 00 00 00 00 00",
          "17 00 00 00 00 00"}},
        {"FirstWritableAddr through the track page", nullptr,
         [](Srb& r) {
             // Any value but 0 will do: the first writable address of a blank disc is 0, and an
             // untouched output must not look right.
             DWORD a = 7;
             DWORD st = SONY_CDR_FirstWritableAddr(&r, 0, 1, 0, 0, 0, 0, 0, &a);
             return st == 1 && a == 0 ? 1u : 0u;
         },
         1, {"1A 00 22 00 30 00", "15 10 00 00 2C 00", "1A 00 23 00 30 00"}},
        {"FirstWritableAddr through the table of contents", [&](Srb& r) {
             // Flag 1 reads the address from the table of contents, so there has to be a closed
             // session: 300 blocks are written and then fixated.
             WriteBlocks(r, f, 300);
             SONY_CDR_Fixation(&r, 0, 1, 0, 0, 1, nullptr);
         },
         [](Srb& r) {
             DWORD a = 7;
             DWORD st = SONY_CDR_FirstWritableAddr(&r, 0, 1, 0, 0, 0, 0, 1, &a);
             // The session ends at block 300. After a first session come 6750 blocks of lead-out,
             // 4500 of the next lead-in and a pregap of 150, together 11400, so the next data may
             // start at 11700.
             return st == 1 && a == 300 + 11400 ? 1u : 0u;
         },
         1, {"1A 00 22 00 30 00", "43 02 00 00 00 00 00 04 50 80", "43 02 00 00 00 00 01 00 3B 80"}},
        {"DiscAtOnceStart", nullptr,
         [](Srb& r) {
             // The sequence runs like that of a plain open up to the choice of the track, but then
             // sends the cue sheet with E0h where the open goes on to the track page and F5h.
             return SONY_CDR_DiscAtOnceStart(&r, 0, 1, 0, 3, 1, 2, 1, kCue.data(), static_cast<WORD>(kCue.size()), 0,
                                             nullptr);
         },
         1,
         {"16 00 00 00 00 00", "1E 00 00 00 01 00", "1A 00 31 00 10 00", "1A 00 20 00 14 00", "15 10 00 00 14 00",
          "1A 00 20 00 14 00", "15 10 00 00 10 00", "1A 00 31 00 10 00", "1A 00 22 00 30 00", "1A 00 62 00 30 00",
          "15 10 00 00 2C 00", "E0 00 00 20 00 00 00 00 00 00"}},
        {"DiscAtOnceWrite", [](Srb& r) {
             // The write is logged on its own after a proper start. It uses the same E1h byte
             // count as a track write: 16 * 2048 = 32768, or 0x8000.
             SONY_CDR_DiscAtOnceStart(&r, 0, 1, 0, 3, 1, 2, 1, kCue.data(), static_cast<WORD>(kCue.size()), 0, nullptr);
         },
         [](Srb& r) { return SONY_CDR_DiscAtOnceWrite(&r, 0, 1, 0, buf, 16, 2048, nullptr); }, 1,
         {"E1 00 80 00 00 00 00 00 00 00"}},
        {"DiscAtOnceFinish", nullptr, [](Srb& r) { return SONY_CDR_DiscAtOnceFinish(&r, 0, 1, 0, nullptr); }, 1,
         {"15 10 00 00 10 00", "1A 00 31 00 10 00", "1E 00 00 00 00 00", "17 00 00 00 00 00"}},
    };
    RunTable(1, cases);
}

// The table above compares command blocks alone; this test looks at the data that goes with them,
// first for a track open with disc format 3 and then for a cue sheet.
TEST_F(CommandBlocks, SonyPagesCarryWhatTheOpenAsks)
{
    FreshBus();
    Settle(1);
    Srb r;
    Device(1)->Log().Clear();
    ASSERT_EQ(SONY_CDR_TrackOpen(&r, 0, 1, 0, 0, 3, 1, 2, 3, 0), 1u);
    std::vector<vx::dev::LogEntry> selects;
    // Keeps the MODE SELECT commands in the order sent, so that each page can be picked by its
    // index.
    for (const auto& e : Device(1)->Log().Entries())
        if (e.Opcode() == 0x15)
            selects.push_back(e);
    // Guards the indexing below. The order is that of the plain open: 0 chooses the track, 1 is
    // the test write page, 2 the speed page, 3 the disc page and 4 the track page.
    ASSERT_EQ(selects.size(), 5u);
    // Test write off, 2048-byte blocks, speed code 1 (2x).
    EXPECT_EQ(selects[1].dataOut[15] & 0x02, 0);
    // The list is a 4-byte mode header, an 8-byte block descriptor whose last three bytes are the
    // block length (0x000800 = 2048), and then the page. Page data therefore begins at offset 12,
    // which is why the checks below index from there.
    EXPECT_EQ(Hex({selects[2].dataOut.begin(), selects[2].dataOut.end()}),
              "00 00 00 08 00 00 00 00 00 00 08 00 31 02 01 00");
    // Disc page: track-at-once (0xC0), XA session format for disc format 3, track 1 chosen.
    EXPECT_EQ(selects[3].dataOut[12], 0x22);
    EXPECT_EQ(selects[3].dataOut[14], 0xC0);
    EXPECT_EQ(selects[3].dataOut[15], 0x20);
    // The open asked for track 0, and on a blank disc that becomes track 1 in the page.
    EXPECT_EQ(selects[3].dataOut[30], 1);
    // Track page: Mode 1 form, plain writing.
    EXPECT_EQ(selects[4].dataOut[12], 0x23);
    EXPECT_EQ(selects[4].dataOut[16], 0x10);
    EXPECT_EQ(selects[4].dataOut[17], 0);
    // The cue sheet goes out unchanged, with the data-out flag.
    Device(1)->Log().Clear();
    // The open track is closed on the bus it was opened on, before FreshBus replaces that bus and
    // gives the disc-at-once start a blank disc again.
    SONY_CDR_TrackClose(&r, 0, 1, 0, 0);
    Settle(1);
    FreshBus();
    Settle(1);
    Device(1)->Log().Clear();
    ASSERT_EQ(SONY_CDR_DiscAtOnceStart(&r, 0, 1, 0, 3, 1, 2, 1, kCue.data(), static_cast<WORD>(kCue.size()), 0, nullptr), 1u);
    const auto log = Device(1)->Log().Entries();
    // back() on an empty vector is undefined, so the test has to stop here if nothing was logged.
    ASSERT_FALSE(log.empty());
    // The cue sheet is the last command of the start, so the last entry is the one that carries
    // it.
    EXPECT_EQ(log.back().srbFlags & SRB_DIR_OUT, SRB_DIR_OUT);
    EXPECT_EQ(log.back().dataOut, kCue);
}

// Follows 20 blocks through packet writing. The first 16 go out during the write, the other 4 wait
// in the driver, and the close fills them up with 12 zero blocks. The disc image is then read to
// prove that data and padding landed where they should.
TEST_F(CommandBlocks, SonyPacketWritingKeepsSixteenBlocksAndPadsTheLastPacket)
{
    FreshBus();
    Settle(1);
    Srb r;
    // The same open as a plain one except for the last argument, the writing method, which is 1
    // for packets.
    ASSERT_EQ(SONY_CDR_TrackOpen(&r, 0, 1, 0, 0, 3, 1, 2, 1, 1), 1u);
    const auto open = Opcodes(1);
    // The log wasn't cleared after Settle, so just the tail of the open is compared. It ends by
    // asking for the buffer capacity (ECh), where a plain open ends with F5h.
    EXPECT_EQ(std::vector<uint8_t>(open.end() - 4, open.end()), (std::vector<uint8_t>{0x15, 0x1A, 0x15, 0xEC}));
    Bytes data(20 * 2048);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i / 2048 + 1);
    Device(1)->Log().Clear();
    ASSERT_EQ(SONY_CDR_TrackWrite(&r, 0, 1, 0, 0, data.data(), 20, 2048, nullptr), 1u)
        << ::testing::PrintToString(Cdbs(1)) << " asc " << std::hex << int(r.Asc());
    // One packet of 0x10 blocks goes to address 0 and is flushed at once. Nothing is sent for
    // blocks 17 to 20, though the call reports success for all 20.
    EXPECT_EQ(Cdbs(1), (std::vector<std::string>{"1A 00 23 00 30 00", "2A 00 00 00 00 00 00 00 10 00",
                                                 "F2 00 00 00 00 00 00 00 00 00"}));
    Device(1)->Log().Clear();
    ASSERT_EQ(SONY_CDR_TrackClose(&r, 0, 1, 0, 0), 1u)
        << ::testing::PrintToString(Cdbs(1)) << " asc " << std::hex << int(r.Asc());
    const auto close = Cdbs(1);
    // Makes the indexes 1 to 3 valid. The list may be longer, because the speed page, unlock and
    // release are not looked at here.
    ASSERT_GE(close.size(), 4u);
    // The second packet starts at address 0x10, right behind the first, and is again a full 0x10
    // blocks long. It must be written and flushed before F0h closes the track.
    EXPECT_EQ(close[1], "2A 00 00 00 00 10 00 00 10 00");
    EXPECT_EQ(close[2], "F2 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(close[3], "F0 00 00 00 00 00 00 00 00 00");
    std::string err;
    // Loads the image behind the tray's disc, so the checks below rest on what was recorded and
    // not on the command log.
    auto disc = vx::dev::LoadDisc(RecorderAt(1)->DiscInTray()->path, &err);
    ASSERT_TRUE(disc) << err;
    // Two packets of 16 blocks: the padding counts as part of the track, so the length is 32 and
    // not 20.
    ASSERT_EQ(disc->sessions.at(0).tracks.at(0).length, 32u);
    EXPECT_EQ(DiscBlocks(*disc, 0, 20, vx::dev::SectorFormat::User2048), data);
    EXPECT_EQ(DiscBlocks(*disc, 20, 12, vx::dev::SectorFormat::User2048), Bytes(12 * 2048, 0));
}

// The Ricoh recorder sits at target 5. Its driver locks the unit without reserving it, so its rows
// contain no 16h or 17h.
TEST_F(CommandBlocks, Ricoh)
{
    const Family f = FamilyNamed("Ricoh");
    static BYTE buf[65536];
    auto open = [](Srb& r) { ASSERT_EQ(RICOH2_CDR_TrackOpen(&r, 0, 5, 0, 0, 3, 1, 2), 1u); };
    // The steps for setting block size and speed: sense page 31h, select it with a 16-byte list,
    // sense it again, then send a 12-byte list, which has room for the header and block descriptor
    // alone, and sense once more. The open, close and disc-at-once finish rows reuse it, so a
    // change here moves them all.
    const std::vector<std::string> setWrite2048 = {"1A 00 31 00 10 00", "15 10 00 00 10 00", "1A 00 31 00 10 00",
                                                   "15 00 00 00 0C 00", "1A 00 31 00 10 00"};
    // The disc-at-once write runs without a start: the command is still sent, the recorder rejects
    // it and the row expects status 4.
    std::vector<Case> cases = {
        {"OpenTray", nullptr, [](Srb& r) { return RICOH2_CDR_OpenTray(&r, 0, 5, 0); }, 1, {"1B 01 00 00 02 00"}},
        {"StartStop ejects with start", nullptr, [](Srb& r) { return RICOH2_CDR_StartStop(&r, 0, 5, 0, 1, nullptr); }, 1,
         {"1B 01 00 00 02 00"}},
        {"StartStop", nullptr, [](Srb& r) { return RICOH2_CDR_StartStop(&r, 0, 5, 0, 0, nullptr); }, 1,
         {"1B 01 00 00 00 00"}},
        {"ReadDiscCapacity", nullptr,
         [](Srb& r) {
             DWORD a, b;
             // The two outputs are ignored; the row checks the status and the command block, whose
             // byte 8 is 02 where Sony's is 00.
             return RICOH2_CDR_ReadDiscCapacity(&r, 0, 5, 0, &a, &b);
         },
         1, {"25 00 00 00 00 00 00 00 02 00"}},
        {"FirstWritableAddr", nullptr,
         [](Srb& r) {
             DWORD a = 5;
             DWORD st = RICOH2_CDR_FirstWritableAddr(&r, 0, 5, 0, 0, 1, 3, 1, &a);
             return st == 1 && a == 0 ? 1u : 0u;
         },
         1, {"E2 00 00 07 00 00 00 01 06 00"}},
        {"ReserveTrack", nullptr, [](Srb& r) { return RICOH2_CDR_ReserveTrack(&r, 0, 5, 0, 1000, nullptr); }, 1,
         {"E4 00 00 00 00 00 00 03 E8 00"}},
        {"UpdatePMA", nullptr, [](Srb& r) { return RICOH2_CDR_UpdatePMA(&r, 0, 5, 0, nullptr); }, 1,
         {"EA 00 00 00 00 00 00 00 00 00"}},
        {"ReadSession", nullptr, [](Srb& r) { return RICOH2_CDR_ReadSession(&r, 0, 5, 0, buf, 4, nullptr); }, 1,
         {"EE 00 00 00 00 00 00 00 04 00"}},
        {"Diagnostic", nullptr, [](Srb& r) { return RICOH2_CDR_Diagnostic(&r, 0, 5, 0, nullptr); }, 1,
         {"1D 04 00 00 00 00"}},
        {"FlushCache", nullptr, [](Srb& r) { return RICOH2_CDR_FlushCache(&r, 0, 5, 0, nullptr); }, 1,
         {"35 00 00 00 00 00 00 00 00 00"}},
        {"Supports", nullptr,
         [](Srb&) { return RICOH2_CDR_SupportSpeedSelect() + RICOH2_CDR_SupportDummyWrite(); }, 2, {}},
        {"Fixation", [&](Srb& r) { WriteBlocks(r, f, 300); },
         [](Srb& r) { return RICOH2_CDR_Fixation(&r, 0, 5, 0, 1, 1, 1, nullptr); }, 1,
         {"E9 01 00 00 00 00 00 00 09 00"}},
        {"ModeSelectBlockSizeSpeed", nullptr,
         [](Srb& r) { return RICOH2_CDR_ModeSelectBlockSizeSpeed(&r, 0, 5, 0, 2048, 2, 1); }, 1, setWrite2048},
        {"TrackOpen", nullptr, [](Srb& r) { return RICOH2_CDR_TrackOpen(&r, 0, 5, 0, 0, 3, 1, 2); }, 1,
         [&] {
             // Built by a lambda that is called on the spot, since the shared steps have to be
             // spliced into the middle of the list. Track 1 is asked for twice with E5h before the
             // block size is set.
             std::vector<std::string> v = {"1E 00 00 00 01 00", "1A 00 31 00 10 00", "E5 00 00 00 00 01 00 00 14 00",
                                           "E5 00 00 00 00 01 00 00 14 00"};
             v.insert(v.end(), setWrite2048.begin(), setWrite2048.end());
             // The open ends with a second setting of the block length and sends no write-track
             // command; the first write does that.
             v.insert(v.end(), {"15 00 00 00 0C 00", "1A 00 31 00 10 00"});
             return v;
         }()},
        {"TrackWrite: the first write carries the track", open,
         [](Srb& r) {
             // The first write goes out as E6h with track 1 and 27 (0x1B) blocks, the second as an
             // ordinary 2Ah. The first call names track 0 and the second track 1, and both are
             // accepted.
             RICOH2_CDR_TrackWrite(&r, 0, 5, 0, 0, buf, 27, 2048, nullptr);
             return RICOH2_CDR_TrackWriteEx(&r, 0, 5, 0, 1, buf, 27, 2048, 1, nullptr);
         },
         1, {"E6 00 00 00 00 01 01 00 1B 00", "2A 00 00 00 00 00 00 00 1B 00"}},
        {"TrackClose", [&](Srb& r) {
             open(r);
             RICOH2_CDR_TrackWrite(&r, 0, 5, 0, 0, buf, 27, 2048, nullptr);
         },
         [](Srb& r) { return RICOH2_CDR_TrackClose(&r, 0, 5, 0, 0); }, 1,
         [&] {
             // The cache is flushed and the unit tested for readiness before the mode pages are
             // touched, and the unlock comes last.
             std::vector<std::string> v = {"35 00 00 00 00 00 00 00 00 00", "00 00 00 00 00 00"};
             v.insert(v.end(), setWrite2048.begin(), setWrite2048.end());
             v.push_back("1E 00 00 00 00 00");
             return v;
         }()},
        {"GetDiscSessionTrackInfo of a blank disc", nullptr,
         [](Srb& r) {
             DISC_INFO di{};
             DWORD st = RICOH2_CDR_GetDiscSessionTrackInfo(&r, 0, 5, 0, &di);
             // The free blocks are kept below the disc's last block.
             return st == 1 && di.dwDiscEnd == 332999 && di.dwFreeBlocks == 332999 && di.bTracks == 0 ? 1u : 0u;
         },
         1,
         {"1A 00 31 00 10 00", "43 00 00 00 00 00 01 03 24 C0", "43 00 00 00 00 00 00 03 24 00",
          "25 00 00 00 00 00 00 00 02 00", "E5 00 00 00 00 01 00 00 14 00"}},
        {"DiscAtOnceStart", nullptr,
         [](Srb& r) {
             return RICOH2_CDR_DiscAtOnceStart(&r, 0, 5, 0, 3, 1, 2, 1, kCue.data(), static_cast<WORD>(kCue.size()), nullptr);
         },
         1,
         {"1E 00 00 00 01 00", "1A 00 31 00 10 00", "1A 00 31 00 10 00", "15 10 00 00 10 00", "1A 00 31 00 10 00",
          "15 00 00 00 0C 00", "1A 00 31 00 10 00", "ED 00 00 00 00 00 01 00 20 00"}},
        {"DiscAtOnceWrite", nullptr, [](Srb& r) { return RICOH2_CDR_DiscAtOnceWrite(&r, 0, 5, 0, buf, 2, 2048, nullptr); },
         4, {"2A 00 00 00 00 00 00 00 02 00"}},
        {"DiscAtOnceFinish", nullptr, [](Srb& r) { return RICOH2_CDR_DiscAtOnceFinish(&r, 0, 5, 0, nullptr); }, 1,
         [&] {
             // The block size and speed steps and the unlock, with no flush in front, unlike the
             // finish of IMS and Yamaha.
             std::vector<std::string> v = setWrite2048;
             v.push_back("1E 00 00 00 00 00");
             return v;
         }()},
    };
    RunTable(5, cases);
}

// The IMS recorder sits at target 4. Unlike Ricoh, its driver sends the write-track command E6h at
// the open, so the writes that follow are all 2Ah.
TEST_F(CommandBlocks, Ims)
{
    const Family f = FamilyNamed("IMS");
    static BYTE buf[65536];
    auto open = [](Srb& r) { ASSERT_EQ(IMS_CDR_TrackOpen(&r, 0, 4, 0, 0, 3, 1, 2), 1u); };
    // The speed page steps of this family: sense with page code 0, select a 20-byte list, then
    // sense page 23h to read the result back.
    const std::vector<std::string> page23 = {"1A 00 00 00 14 00", "15 10 00 00 14 00", "1A 00 23 00 14 00"};
    std::vector<Case> cases = {
        {"OpenTray", nullptr, [](Srb& r) { return IMS_CDR_OpenTray(&r, 0, 4, 0); }, 1,
         {"E7 01 00 00 00 00 00 00 01 00"}},
        {"CloseTray sends two loads", nullptr, [](Srb& r) { return IMS_CDR_CloseTray(&r, 0, 4, 0); }, 1,
         {"E7 01 00 00 00 00 00 00 00 00", "E7 01 00 00 00 00 00 00 00 00"}},
        {"StartStop", nullptr, [](Srb& r) { return IMS_CDR_StartStop(&r, 0, 4, 0, 1, nullptr); }, 1,
         {"1B 01 00 00 01 00"}},
        {"Recover", nullptr, [](Srb& r) { return IMS_CDR_Recover(&r, 0, 4, 0, nullptr); }, 1,
         {"EC 00 00 00 00 00 00 00 00 00"}},
        {"SupportSpeedSelectDummyWrite", nullptr,
         [](Srb& r) { return IMS_CDR_SupportSpeedSelectDummyWrite(&r, 0, 4, 0); }, 1, {"1A 00 23 00 14 00"}},
        {"FirstWritableAddr", nullptr,
         [](Srb& r) {
             DWORD a = 5;
             DWORD st = IMS_CDR_FirstWritableAddr(&r, 0, 4, 0, 0x81, 1, 2, 1, &a);
             // Returns the address itself, with 99 standing for a failed status, because 0 is the
             // right address here and must not also mean failure.
             return st == 1 ? a : 99u;
         },
         0, {"E2 00 01 06 00 00 00 01 06 00"}},
        {"Fixation", [&](Srb& r) { WriteBlocks(r, f, 300); },
         [](Srb& r) { return IMS_CDR_Fixation(&r, 0, 4, 0, 0, 0, 0x0A, nullptr); }, 1,
         {"E9 00 00 00 00 00 00 00 02 00"}},
        {"ModeSelectBlockSizeSpeed", nullptr,
         [](Srb& r) { return IMS_CDR_ModeSelectBlockSizeSpeed(&r, 0, 4, 0, 2048, 2, 0); }, 1,
         [&] {
             // Page 23h is sensed once before the shared steps, as a first look at whether the
             // recorder has it; target 6 shows the other outcome.
             std::vector<std::string> v = {"1A 00 23 00 14 00"};
             v.insert(v.end(), page23.begin(), page23.end());
             return v;
         }()},
        {"TrackOpen", nullptr, [](Srb& r) { return IMS_CDR_TrackOpen(&r, 0, 4, 0, 0, 3, 1, 2); }, 1,
         [&] {
             // The table of contents is read with room for 0x324 = 804 bytes: a 4-byte header and
             // 100 descriptors of 8 bytes, the most the command can return.
             std::vector<std::string> v = {"1E 00 00 00 01 00", "1A 00 23 00 14 00", "43 00 00 00 00 00 00 03 24 00",
                                           "E5 00 00 00 00 01 00 00 14 00", "1A 00 23 00 14 00"};
             v.insert(v.end(), page23.begin(), page23.end());
             v.push_back("E6 00 00 00 00 00 01 00 00 00");
             return v;
         }()},
        {"TrackOpenEx carries its flags", nullptr,
         [](Srb& r) { return IMS_CDR_TrackOpenEx(&r, 0, 4, 0, 0, 3, 2, 2, 1, 2056, 1, 1); }, 1,
         [&] {
             // TrackOpenEx leaves out the page 23h sense that TrackOpen sends right after the
             // lock. Its flags show up in bytes 6 and 9 of E6h.
             std::vector<std::string> v = {"1E 00 00 00 01 00", "43 00 00 00 00 00 00 03 24 00",
                                           "E5 00 00 00 00 01 00 00 14 00", "1A 00 23 00 14 00"};
             v.insert(v.end(), page23.begin(), page23.end());
             v.push_back("E6 00 00 00 00 00 1A 00 00 40");
             return v;
         }()},
        {"TrackWrite and TrackWriteEx", open,
         [](Srb& r) {
             // The two writes differ in the last byte alone: the flag of TrackWriteEx sets 0x40
             // there, the same bit that the flagged open sets in E6h.
             IMS_CDR_TrackWrite(&r, 0, 4, 0, 0, buf, 27, 2048, nullptr);
             return IMS_CDR_TrackWriteEx(&r, 0, 4, 0, 0, buf, 27, 2048, 1, nullptr);
         },
         1, {"2A 00 00 00 00 00 00 00 1B 00", "2A 00 00 00 00 00 00 00 1B 40"}},
        {"TrackWrite names another track", open,
         [](Srb& r) { return IMS_CDR_TrackWrite(&r, 0, 4, 0, 1, buf, 27, 2048, nullptr); }, 0x40001, {}},
        {"TrackClose", [&](Srb& r) {
             open(r);
             IMS_CDR_TrackWrite(&r, 0, 4, 0, 0, buf, 27, 2048, nullptr);
         },
         [](Srb& r) { return IMS_CDR_TrackClose(&r, 0, 4, 0, 0); }, 1,
         [&] {
             std::vector<std::string> v = {"35 00 00 00 00 00 00 00 00 00"};
             v.insert(v.end(), page23.begin(), page23.end());
             v.push_back("1E 00 00 00 00 00");
             return v;
         }()},
        {"GetDiscSessionTrackInfo of a blank disc", nullptr,
         [](Srb& r) {
             DISC_INFO di{};
             DWORD st = IMS_CDR_GetDiscSessionTrackInfo(&r, 0, 4, 0, &di);
             // The free blocks are the whole 333000 here, where the Ricoh driver reports one less
             // for its disc.
             return st == 1 && di.dwFreeBlocks == 333000 && di.bTracks == 0 && di.bFirstSession == 0 ? 1u : 0u;
         },
         1,
         {"1A 00 00 00 14 00", "43 00 00 00 00 00 00 03 24 40", "43 00 00 00 00 00 00 03 24 00",
          "E5 00 00 00 00 01 00 00 14 00"}},
        {"DiscAtOnceStart", nullptr,
         [](Srb& r) {
             return IMS_CDR_DiscAtOnceStart(&r, 0, 4, 0, 3, 1, 2, 1, kCue.data(), static_cast<WORD>(kCue.size()), nullptr);
         },
         1,
         [&] {
             // Here the unit is reserved as well as locked, which the plain open of this family
             // doesn't do. The session is read with EEh before the page is set, and the cue sheet
             // goes last.
             std::vector<std::string> v = {"16 00 00 00 00 00", "1E 00 00 00 01 00", "EE 00 00 00 00 00 00 00 04 00"};
             v.insert(v.end(), page23.begin(), page23.end());
             v.push_back("ED 00 00 00 00 00 09 00 20 00");
             return v;
         }()},
        {"DiscAtOnceFinish", nullptr, [](Srb& r) { return IMS_CDR_DiscAtOnceFinish(&r, 0, 4, 0, nullptr); }, 1,
         {"35 00 00 00 00 00 00 00 00 00", "17 00 00 00 00 00", "1E 00 00 00 00 00"}},
    };
    RunTable(4, cases);
}

// Target 6 is the ims-cdd521 that RunTable adds to the bus, a recorder without page 23h. The
// driver then can't choose speed or test writing: a real write falls back to a 12-byte list that
// sets the block length alone, while a simulation and disc-at-once fail and give the unit back.
TEST_F(CommandBlocks, ImsWithoutTheSpeedPage)
{
    std::vector<Case> cases = {
        {"a simulation is refused after the track information", nullptr,
         [](Srb& r) { return IMS_CDR_TrackOpen(&r, 0, 6, 0, 0, 4, 1, 2); }, 0x30001,
         {"1E 00 00 00 01 00", "1A 00 23 00 14 00", "43 00 00 00 00 00 00 03 24 00", "E5 00 00 00 00 01 00 00 14 00",
          "1A 00 23 00 14 00", "17 00 00 00 00 00", "1E 00 00 00 00 00"}},
        {"a write sets the block length only", nullptr,
         [](Srb& r) { return IMS_CDR_TrackOpen(&r, 0, 6, 0, 0, 3, 1, 2); }, 1,
         {"1E 00 00 00 01 00", "1A 00 23 00 14 00", "43 00 00 00 00 00 00 03 24 00", "E5 00 00 00 00 01 00 00 14 00",
          "1A 00 23 00 14 00", "1A 00 00 00 14 00", "15 00 00 00 0C 00", "E6 00 00 00 00 00 01 00 00 00"}},
        {"the capability test", nullptr, [](Srb& r) { return IMS_CDR_SupportSpeedSelectDummyWrite(&r, 0, 6, 0); }, 0,
         {"1A 00 23 00 14 00"}},
        {"no disc-at-once", nullptr,
         [](Srb& r) {
             // The select of the 20-byte list is tried ten times before the start gives up with
             // status 4, then releases and unlocks. The ten identical entries are those tries, so
             // a change in the retry count changes this list.
             return IMS_CDR_DiscAtOnceStart(&r, 0, 6, 0, 3, 1, 2, 1, kCue.data(), static_cast<WORD>(kCue.size()), nullptr);
         },
         4,
         {"16 00 00 00 00 00", "1E 00 00 00 01 00", "EE 00 00 00 00 00 00 00 04 00", "1A 00 00 00 14 00",
          "15 10 00 00 14 00", "15 10 00 00 14 00", "15 10 00 00 14 00", "15 10 00 00 14 00", "15 10 00 00 14 00",
          "15 10 00 00 14 00", "15 10 00 00 14 00", "15 10 00 00 14 00", "15 10 00 00 14 00", "15 10 00 00 14 00",
          "17 00 00 00 00 00", "1E 00 00 00 00 00"}},
    };
    RunTable(6, cases);
}

// The Yamaha recorder sits at target 3. Its driver locks without reserving, and its open and its
// disc-at-once start both end with the write-track command E6h.
TEST_F(CommandBlocks, Yamaha)
{
    const Family f = FamilyNamed("Yamaha");
    static BYTE buf[65536];
    auto open = [](Srb& r) { ASSERT_EQ(YAMAHA_CDR_TrackOpen(&r, 0, 3, 0, 0, 3, 1, 2, 1, 0, 0), 1u); };
    // The speed page steps of this family: sense with page code 0 into 12 bytes, select a 16-byte
    // list, then sense page 31h to read it back.
    const std::vector<std::string> page31 = {"1A 00 00 00 0C 00", "15 10 00 00 10 00", "1A 00 31 00 10 00"};
    std::vector<Case> cases = {
        {"OpenTray", nullptr, [](Srb& r) { return YAMAHA_CDR_OpenTray(&r, 0, 3, 0); }, 1,
         {"E7 00 00 00 00 00 00 00 00 00"}},
        {"GetCacheSize from the inquiry data", nullptr,
         [](Srb& r) {
             DWORD size = 0;
             YAMAHA_CDR_GetCacheSize(&r, 0, 3, 0, &size);
             // The size replaces the status as the row's result. This driver takes it from 0x38
             // bytes of inquiry data, where Sony's answers without a command.
             return size;
         },
         0x80000, {"12 00 00 00 38 80"}},
        {"StartStop", nullptr, [](Srb& r) { return YAMAHA_CDR_StartStop(&r, 0, 3, 0, 0, nullptr); }, 1,
         {"1B 01 00 00 00 00"}},
        {"Fixation", [&](Srb& r) { WriteBlocks(r, f, 300); },
         [](Srb& r) { return YAMAHA_CDR_Fixation(&r, 0, 3, 0, 0, 1, 3, nullptr); }, 1,
         {"E9 00 00 00 00 00 00 00 0B 00"}},
        {"ModeSelectBlockSizeSpeed", nullptr,
         [](Srb& r) { return YAMAHA_CDR_ModeSelectBlockSizeSpeed(&r, 0, 3, 0, 2048, 4, 0); }, 1, page31},
        {"TrackOpen", nullptr, [](Srb& r) { return YAMAHA_CDR_TrackOpen(&r, 0, 3, 0, 0, 3, 1, 2, 1, 0, 0); }, 1,
         [&] {
             // Track 1 is asked for with 0x13 bytes, one less than the 0x14 that the Ricoh and IMS
             // drivers ask for.
             std::vector<std::string> v = {"1E 00 00 00 01 00", "1A 00 31 00 10 00", "43 00 00 00 00 00 00 03 24 00",
                                           "E5 00 00 00 00 01 00 00 13 00"};
             v.insert(v.end(), page31.begin(), page31.end());
             v.push_back("E6 00 00 00 00 00 09 00 00 00");
             return v;
         }()},
        {"TrackOpenEx carries flag D", nullptr,
         [](Srb& r) { return YAMAHA_CDR_TrackOpenEx(&r, 0, 3, 0, 0, 3, 2, 2, 1, 1, 1, 2056, 1); }, 1,
         [&] {
             // As with IMS, the extended open skips the first sense of the speed page, and its
             // extra flag sets 0x40 in the last byte of E6h.
             std::vector<std::string> v = {"1E 00 00 00 01 00", "43 00 00 00 00 00 00 03 24 00",
                                           "E5 00 00 00 00 01 00 00 13 00"};
             v.insert(v.end(), page31.begin(), page31.end());
             v.push_back("E6 00 00 00 00 00 3A 00 00 40");
             return v;
         }()},
        {"TrackWriteEx", open,
         [](Srb& r) { return YAMAHA_CDR_TrackWriteEx(&r, 0, 3, 0, 0, buf, 27, 2048, 1, nullptr); }, 1,
         {"2A 00 00 00 00 00 00 00 1B 40"}},
        {"TrackClose", [&](Srb& r) {
             open(r);
             YAMAHA_CDR_TrackWrite(&r, 0, 3, 0, 0, buf, 27, 2048, nullptr);
         },
         [](Srb& r) { return YAMAHA_CDR_TrackClose(&r, 0, 3, 0, 0); }, 1,
         [&] {
             // The same five steps as the disc-at-once finish below: flush, readiness test, speed
             // page and, last, the unlock.
             std::vector<std::string> v = {"35 00 00 00 00 00 00 00 00 00", "00 00 00 00 00 00"};
             v.insert(v.end(), page31.begin(), page31.end());
             v.push_back("1E 00 00 00 00 00");
             return v;
         }()},
        {"GetDiscSessionTrackInfo of a blank disc", nullptr,
         [](Srb& r) {
             DISC_INFO di{};
             DWORD st = YAMAHA_CDR_GetDiscSessionTrackInfo(&r, 0, 3, 0, &di);
             return st == 1 && di.dwFreeBlocks == 333000 && di.bTracks == 0 ? 1u : 0u;
         },
         1,
         {"1A 00 00 00 0C 00", "43 00 00 00 00 00 00 03 24 40", "43 00 00 00 00 00 00 03 24 00",
          "E5 00 00 00 00 01 00 00 13 00"}},
        {"DiscAtOnceStart with a write mode it cannot take", nullptr,
         [](Srb& r) {
             // Write mode 1 is refused after the lock is taken, so the driver has to unlock again
             // before it returns; the last command of the row checks this.
             return YAMAHA_CDR_DiscAtOnceStart(&r, 0, 3, 0, 1, 1, 2, 1, 0, 0, kCue.data(),
                                               static_cast<WORD>(kCue.size()), nullptr);
         },
         0x30001, {"1E 00 00 00 01 00", "1A 00 31 00 10 00", "1E 00 00 00 00 00"}},
        {"DiscAtOnceStart", nullptr,
         [](Srb& r) {
             return YAMAHA_CDR_DiscAtOnceStart(&r, 0, 3, 0, 3, 1, 2, 1, 0, 0, kCue.data(),
                                               static_cast<WORD>(kCue.size()), nullptr);
         },
         1,
         [&] {
             std::vector<std::string> v = {"1E 00 00 00 01 00", "1A 00 31 00 10 00"};
             v.insert(v.end(), page31.begin(), page31.end());
             // After the speed page comes page 32h, then the cue sheet with EAh. E6h follows the
             // cue sheet, with the same 09 in byte 6 as in the plain open.
             v.insert(v.end(), {"1A 00 00 00 0C 00", "15 10 00 00 14 00", "1A 00 32 00 14 00",
                                "EA 00 00 00 00 00 00 00 20 00", "E6 00 00 00 00 00 09 00 00 00"});
             return v;
         }()},
        {"DiscAtOnceFinish", nullptr, [](Srb& r) { return YAMAHA_CDR_DiscAtOnceFinish(&r, 0, 3, 0, nullptr); }, 1,
         [&] {
             std::vector<std::string> v = {"35 00 00 00 00 00 00 00 00 00", "00 00 00 00 00 00"};
             v.insert(v.end(), page31.begin(), page31.end());
             v.push_back("1E 00 00 00 00 00");
             return v;
         }()},
    };
    RunTable(3, cases);
}

// The families fill in the data direction flags of the request differently, and the command blocks
// don't show it. With neither flag set, ASPI leaves the direction to the SCSI command itself.
TEST_F(CommandBlocks, DirectionFlagsAreTheFamiliesOwn)
{
    FreshBus();
    Settle(5);
    Settle(3);
    Srb r;
    ASSERT_EQ(RICOH2_CDR_TrackOpen(&r, 0, 5, 0, 0, 3, 1, 2), 1u);
    // The log still holds the rest of the open, so the E5h entries are picked by opcode.
    for (const auto& e : Device(5)->Log().Entries())
        if (e.Opcode() == 0xE5)
            EXPECT_EQ(e.srbFlags & (SRB_DIR_IN | SRB_DIR_OUT), SRB_DIR_IN);
    ASSERT_EQ(YAMAHA_CDR_TrackOpen(&r, 0, 3, 0, 0, 3, 1, 2, 1, 0, 0), 1u);
    // The Yamaha driver sets no direction flag on E5h, which reads data, nor on E6h; Ricoh's E5h
    // above carries the inward flag.
    for (const auto& e : Device(3)->Log().Entries())
        if (e.Opcode() == 0xE5 || e.Opcode() == 0xE6)
            EXPECT_EQ(e.srbFlags & (SRB_DIR_IN | SRB_DIR_OUT), 0);
    // Cleared so that entry 0 is the write itself and not a command of the open.
    Device(3)->Log().Clear();
    static BYTE buf[2048 * 4];
    ASSERT_EQ(YAMAHA_CDR_TrackWrite(&r, 0, 3, 0, 0, buf, 4, 2048, nullptr), 1u);
    // The flag is set for 2Ah although the same driver leaves it out of the open's commands, so
    // the choice is made per command.
    EXPECT_EQ(Device(3)->Log().Entries().at(0).srbFlags & SRB_DIR_OUT, SRB_DIR_OUT);
}

}  // namespace
