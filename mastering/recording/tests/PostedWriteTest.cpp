// Posted writes: the completion routine runs on the manager's thread while the writer waits,
// records a failed write against its recorder and releases the writer; the status, the failed
// flags and the error list hold across the two threads.
#include "RecordingTestUtil.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace rectest;

namespace {

std::atomic<int> g_calls{0};
std::atomic<int> g_lastFailed{-1};
std::atomic<bool> g_onOtherThread{false};
std::thread::id g_writer;

// What a track writer registers: it releases the wait.
void OnWriteComplete(int failed)
{
    g_lastFailed = failed;
    g_onOtherThread = std::this_thread::get_id() != g_writer;
    ++g_calls;
    g_bWritePending = 0;
}

class PostedWrite : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        g_calls = 0;
        g_lastFailed = -1;
        g_onOtherThread = false;
        g_writer = std::this_thread::get_id();
        Settle();
        ASSERT_TRUE(SelectAt(*app, 3));
        app->recorder.SetFailedAll(0);
        ASSERT_EQ(app->recorder.TrackOpen(0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2, 1, 0, 0), 1u);
    }

    // The writer's side: post, fill the other buffer (here: read the shared state), wait.
    DWORD PostAndWait(bool* sawPending = nullptr)
    {
        static BYTE buffers[2][27 * 2048];
        g_bWritePending = 1;
        const DWORD r = app->recorder.TrackWrite(0, buffers[n_++ & 1], 27, 2048, 1, OnWriteComplete);
        if (sawPending)
            *sawPending = g_bWritePending.load() == 1;
        for (int i = 0; i < 20000 && g_bWritePending.load(); ++i) {
            (void)app->recorder.AllFailed();
            VxAdvanceTestClock(5);
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        EXPECT_EQ(g_bWritePending.load(), 0) << "the completion never came";
        return r;
    }

    int n_ = 0;
};

} // namespace

TEST_F(PostedWrite, WritesThatCompleteAtOnceReleaseTheWriterWithNoError)
{
    for (int i = 0; i < 4; ++i)
        PostAndWait();
    EXPECT_EQ(g_calls.load(), 4);
    EXPECT_EQ(g_lastFailed.load(), 0);
    EXPECT_TRUE(g_onOtherThread.load());
    EXPECT_TRUE(app->recorder.m_errors.IsEmpty());
    EXPECT_FALSE(app->recorder.AllFailed());
    EXPECT_EQ(app->recorder.TrackClose(0, FALSE, 0), 1u);
    EXPECT_EQ(Commands(3, 0x2A).size(), 4u);
}

TEST_F(PostedWrite, ALateCompletionComesWhileTheWriterWaits)
{
    AddFault(3, "op=0x2A times=0 delay=500");
    bool pending = false;
    EXPECT_EQ(LOWORD(PostAndWait(&pending)), SS_PENDING);
    EXPECT_TRUE(pending);
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_EQ(g_lastFailed.load(), 0);
    EXPECT_TRUE(app->recorder.m_errors.IsEmpty());
}

TEST_F(PostedWrite, AFailedWriteIsListedWithItsSenseAndCommandBlock)
{
    AddFault(3, "op=0x2A nth=2 delay=300 check=3/0C/00");
    PostAndWait();
    EXPECT_EQ(g_lastFailed.load(), 0);
    PostAndWait();
    EXPECT_EQ(g_lastFailed.load(), 1);
    EXPECT_TRUE(app->recorder.AllFailed());
    ASSERT_EQ(app->recorder.m_errors.GetCount(), 1);
    RECORDER_ERROR e;
    ASSERT_TRUE(app->recorder.m_errors.GetAt(0, e));
    EXPECT_EQ(e.driverType, 3);
    EXPECT_EQ(e.status, 4u);
    EXPECT_EQ(e.senseKey, 3);
    EXPECT_EQ(e.asc, 0x0C);
    EXPECT_EQ(e.cdbLength, 10);
    EXPECT_EQ(e.cdb[0], 0x2A);
    // Nothing is shown from the completion; the list shows it later.
    EXPECT_TRUE(VxMessageBoxes().empty());
    EXPECT_TRUE(VxDialogsRun().empty());
}

TEST_F(PostedWrite, EveryStatusButSuccessIsAFailure)
{
    // An adapter that loses the request is as bad as a check condition.
    AddFault(3, "op=0x2A nth=1 host=0x11");
    AddFault(3, "op=0x2A nth=2 aspi=0x02");
    PostAndWait();
    EXPECT_EQ(g_lastFailed.load(), 1);
    app->recorder.SetFailedAll(0);
    PostAndWait();
    EXPECT_EQ(g_lastFailed.load(), 1);
    const auto errors = app->recorder.m_errors.Snapshot();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].status, 4u);
    EXPECT_EQ(errors[1].status, 2u);
    EXPECT_TRUE(app->recorder.AllFailed());
}

TEST_F(PostedWrite, ManyLateWritesKeepTheListAndTheFlagsStraight)
{
    // Every third write fails; the writer reads the list between writes.
    for (int i = 0; i < 10; ++i)
        AddFault(3, "op=0x2A nth=" + std::to_string(3 * i + 3) + " delay=" + std::to_string(50 * (i % 4)) +
                        " check=3/0C/00");
    int failures = 0;
    for (int i = 0; i < 30; ++i) {
        app->recorder.SetFailedAll(0);
        PostAndWait();
        failures += g_lastFailed.load();
        EXPECT_EQ(app->recorder.m_errors.GetCount(), failures);
        EXPECT_EQ(app->recorder.AllFailed(), g_lastFailed.load() == 1);
    }
    EXPECT_EQ(failures, 10);
    EXPECT_EQ(g_calls.load(), 30);
}

TEST_F(PostedWrite, AnOperationWithoutCompletionUnregistersIt)
{
    PostAndWait();
    EXPECT_EQ(g_pfnWriteComplete.load(), &OnWriteComplete);
    static BYTE data[2048];
    EXPECT_EQ(app->recorder.TrackWrite(0, data, 1, 2048, 0, nullptr), 1u);
    EXPECT_EQ(g_pfnWriteComplete.load(), nullptr);
    // A completion that arrives now calls nothing; one for another device records nothing.
    SRB_ExecSCSICmd srb{};
    srb.SRB_HaId = 0;
    srb.SRB_Target = 3;
    AspiSetStatus(&srb, SS_ERR);
    CRecorder::OnSrbComplete(&srb);
    EXPECT_EQ(g_calls.load(), 1);
    g_pfnWriteComplete = OnWriteComplete;
    app->recorder.SetFailedAll(0);
    app->recorder.ClearErrors();
    srb.SRB_Target = 6;
    CRecorder::OnSrbComplete(&srb);
    EXPECT_EQ(g_calls.load(), 2);
    EXPECT_EQ(g_lastFailed.load(), 0);
    EXPECT_TRUE(app->recorder.m_errors.IsEmpty());
    g_pfnWriteComplete = nullptr;
}
