// Posted writing, as the copy program does it: the write goes out with a completion routine, the
// export returns at once, and the routine runs once from the manager's thread with the request.
#include "drives/recorders/tests/recorder_bus.h"

#include "platform/aspi/aspiemu.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace rectest;

namespace {

// Completions counted since the last reset. The routine runs on a thread other than the test's, so
// what it writes is atomic.
std::atomic<int> g_calls{0};
std::atomic<void*> g_block{nullptr};
std::atomic<bool> g_otherThread{false};
// A plain variable is enough here: SetUp stores it before a write is posted, and the routine only
// reads it.
std::thread::id g_caller;

// The count goes up last, so once WaitCalls sees it the block pointer and the thread flag of that
// completion are already stored.
void OnComplete(void* srb)
{
    g_block = srb;
    g_otherThread = std::this_thread::get_id() != g_caller;
    ++g_calls;
}

// Polls in real time, 5000 sleeps of at least a millisecond, so a lost completion fails the test
// after five seconds or more instead of hanging it. Further calls than n also satisfy it; tests
// that need an exact count compare g_calls themselves.
bool WaitCalls(int n)
{
    for (int i = 0; i < 5000 && g_calls < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_calls >= n;
}

class Posted : public ::testing::Test {
protected:
    void SetUp() override
    {
        VxSetTestClock(1000, 1);
        FreshBus();
        g_calls = 0;
        g_block = nullptr;
        g_caller = std::this_thread::get_id();
    }
    void TearDown() override { VxClearTestClock(); }
};

TEST_F(Posted, EveryFamilysWritesCompleteThroughTheRoutine)
{
    struct Row {
        BYTE target;
        std::function<CDR_RESULT(Srb&)> open;
        std::function<DWORD(Srb&, const void*, WORD)> write;
        std::function<CDR_RESULT(Srb&)> close;
    };
    const std::vector<Row> rows = {
        {1, [](Srb& r) { return SONY_CDR_TrackOpenEx(&r, 0, 1, 0, 0, 3, 1, 2, 1, 0, 2048, 0); },
         [](Srb& r, const void* d, WORD n) { return SONY_CDR_TrackWrite(&r, 0, 1, 0, 0, const_cast<void*>(d), n, 2048, OnComplete); },
         [](Srb& r) { return SONY_CDR_TrackClose(&r, 0, 1, 0, 0); }},
        {3, [](Srb& r) { return YAMAHA_CDR_TrackOpenEx(&r, 0, 3, 0, 0, 3, 1, 2, 1, 0, 0, 2048, 0); },
         [](Srb& r, const void* d, WORD n) { return YAMAHA_CDR_TrackWriteEx(&r, 0, 3, 0, 0, const_cast<void*>(d), n, 2048, 0, OnComplete); },
         [](Srb& r) { return YAMAHA_CDR_TrackClose(&r, 0, 3, 0, 0); }},
        {4, [](Srb& r) { return IMS_CDR_TrackOpenEx(&r, 0, 4, 0, 0, 3, 1, 2, 0, 2048, 0, 0); },
         [](Srb& r, const void* d, WORD n) { return IMS_CDR_TrackWriteEx(&r, 0, 4, 0, 0, const_cast<void*>(d), n, 2048, 0, OnComplete); },
         [](Srb& r) { return IMS_CDR_TrackClose(&r, 0, 4, 0, 0); }},
        {5, [](Srb& r) { return RICOH2_CDR_TrackOpenEx(&r, 0, 5, 0, 0, 3, 1, 2, 2048, 0); },
         [](Srb& r, const void* d, WORD n) { return RICOH2_CDR_TrackWriteEx(&r, 0, 5, 0, 0, const_cast<void*>(d), n, 2048, 0, OnComplete); },
         [](Srb& r) { return RICOH2_CDR_TrackClose(&r, 0, 5, 0, 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.target));
        Settle(row.target);
        // Reset for each family, because the waits below count from one again.
        g_calls = 0;
        Srb r;
        ASSERT_EQ(row.open(r), 1u);
        Bytes data(54 * 2048);
        // The target number shifts the pattern, so each family writes different bytes: for target
        // 3 they begin 3, 10, 17.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 7 + row.target);
        for (int piece = 0; piece < 2; ++piece) {
            // Both pieces use the same request block, so the second, which starts at byte 55296,
            // may go out only after the first has completed.
            EXPECT_EQ(row.write(r, data.data() + piece * 27 * 2048, 27), SS_PENDING);
            ASSERT_TRUE(WaitCalls(piece + 1));
            EXPECT_EQ(g_block.load(), &r.block);
            EXPECT_EQ(AspiGetStatus(&r.block), SS_COMP);
        }
        EXPECT_TRUE(g_otherThread.load());
        ASSERT_EQ(row.close(r), 1u);
        // Looked at again after the close: two writes, two calls, and none added by closing the
        // track.
        EXPECT_EQ(g_calls.load(), 2);
        std::string err;
        // The disc is loaded from its file, so the comparison covers what reached the file and not
        // what the recorder holds in memory.
        auto disc = vx::dev::LoadDisc(RecorderAt(row.target)->DiscInTray()->path, &err);
        ASSERT_TRUE(disc) << err;
        EXPECT_EQ(DiscBlocks(*disc, 0, 54, vx::dev::SectorFormat::User2048), data);
    }
}

// A Sony byte count too large for one command: the pieces before the last are waited for, the
// last goes out posted, and the routine runs once.
TEST_F(Posted, SonySplitWritePostsOnlyItsLastPiece)
{
    Settle(1);
    Srb r;
    ASSERT_EQ(SONY_CDR_TrackOpen(&r, 0, 1, 0, 0, 3, 1, 2, 1, 0), 1u);
    const Bytes big(1100 * 2048, 0x6B);
    // Cleared after the open, so that the log holds the write commands alone.
    Device(1)->Log().Clear();
    EXPECT_EQ(SONY_CDR_TrackWrite(&r, 0, 1, 0, 0, const_cast<uint8_t*>(big.data()), 1100, 2048, OnComplete), SS_PENDING);
    ASSERT_TRUE(WaitCalls(1));
    // WaitCalls can return while the routine is still on its way out, hence a second wait on the
    // manager's side before the log and the count are read.
    vx::aspi::WaitCompletions(1000);
    const auto log = Device(1)->Log().Entries();
    // 1100 blocks of 2048 bytes are 2252800 bytes, which the driver sends as two commands; only
    // the second carries the posting flag.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].srbFlags & SRB_POSTING, 0);
    EXPECT_EQ(log[1].srbFlags & SRB_POSTING, SRB_POSTING);
    EXPECT_EQ(g_calls.load(), 1);
    ASSERT_EQ(SONY_CDR_TrackClose(&r, 0, 1, 0, 0), 1u);
}

TEST_F(Posted, DiscAtOnceDataIsPostedAsWell)
{
    Settle(3);
    Srb r;
    const Bytes cue = YamahaCueSheet({{true, 300}});
    ASSERT_EQ(YAMAHA_CDR_DiscAtOnceStart(&r, 0, 3, 0, 3, 1, 2, 1, 0, 0, cue.data(), static_cast<WORD>(cue.size()), nullptr), 1u);
    const Bytes zeros(27 * 2048, 0);
    int sent = 0;
    // The host sends the Yamaha's pregap too: 150 blocks and the track's 300 make 450, in 18
    // pieces of 25.
    for (uint32_t done = 0; done < 450; done += 25) {
        EXPECT_EQ(YAMAHA_CDR_DiscAtOnceWrite(&r, 0, 3, 0, const_cast<uint8_t*>(zeros.data()), 25, 2048, OnComplete),
                  SS_PENDING);
        // The calls are not reset between pieces, so the count waited for grows with each one.
        ASSERT_TRUE(WaitCalls(++sent));
        EXPECT_EQ(AspiGetStatus(&r.block), SS_COMP);
    }
    ASSERT_EQ(YAMAHA_CDR_DiscAtOnceFinish(&r, 0, 3, 0, nullptr), 1u);
    EXPECT_EQ(RecorderAt(3)->DiscInTray()->state, vx::dev::DiscState::Closed);
}

}  // namespace
