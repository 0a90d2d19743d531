// The scan against a scripted ASPI manager, for answers the emulated bus does not give: a host
// adapter inquiry that fails, and a request that not even an abort ends.
#include "busscan/scanner.h"

#include "platform/win32/wintime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct FakeManager {
    BYTE initStatus = SS_COMP;
    BYTE adapters = 1;
    std::map<BYTE, BYTE> haStatus;                 // adapter -> status of its inquiry
    std::map<std::pair<BYTE, BYTE>, std::string> devices;   // (adapter, target) -> vendor
    std::pair<BYTE, BYTE> hangs{0xFF, 0xFF};       // a request there never completes
    bool abortWorks = true;
    void* held = nullptr;                          // the request the manager still holds
    std::vector<std::pair<BYTE, BYTE>> execs;      // every INQUIRY sent
    int aborts = 0;

    // The held request completes late, as a manager's thread would do it.
    void CompleteHeld()
    {
        auto* s = static_cast<SCAN_SRB*>(held);
        std::memset(s->SRB_BufPointer, 'L', s->SRB_BufLen);
        AspiSetStatus(s, SS_COMP);
        held = nullptr;
    }
};

FakeManager g_fake;

} // namespace

extern "C" DWORD GetASPI32SupportInfo(void)
{
    return (DWORD(g_fake.initStatus) << 8) | (g_fake.initStatus == SS_COMP ? g_fake.adapters : 0);
}

extern "C" DWORD SendASPI32Command(void* srb)
{
    auto* h = static_cast<SRB_Header*>(srb);
    if (h->SRB_Cmd == SC_HA_INQUIRY) {
        auto* s = static_cast<SRB_HAInquiry*>(srb);
        BYTE st = g_fake.haStatus.count(s->SRB_HaId) ? g_fake.haStatus[s->SRB_HaId] : BYTE(SS_COMP);
        if (st == SS_COMP) {
            s->HA_Count = g_fake.adapters;
            s->HA_SCSI_ID = 7;
            std::memcpy(s->HA_ManagerId, "SCRIPTED MANAGER", 16);
            std::memcpy(s->HA_Identifier, "SCRIPTED ADAPTER", 16);
        }
        AspiSetStatus(s, st);
        return st;
    }
    if (h->SRB_Cmd == SC_ABORT_SRB) {
        auto* a = static_cast<SRB_Abort*>(srb);
        ++g_fake.aborts;
        if (a->SRB_ToAbort != g_fake.held || !g_fake.abortWorks) {
            AspiSetStatus(a, SS_ABORT_FAIL);
            return SS_ABORT_FAIL;
        }
        AspiSetStatus(g_fake.held, SS_ABORTED);
        g_fake.held = nullptr;
        AspiSetStatus(a, SS_COMP);
        return SS_COMP;
    }
    auto* s = static_cast<SCAN_SRB*>(srb);
    std::pair<BYTE, BYTE> where{s->SRB_HaId, s->SRB_Target};
    g_fake.execs.push_back(where);
    if (where == g_fake.hangs) {
        g_fake.held = s;
        AspiSetStatus(s, SS_PENDING);
        return SS_PENDING;
    }
    auto it = g_fake.devices.find(where);
    if (it == g_fake.devices.end()) {
        AspiSetStatus(s, SS_NO_DEVICE);
        return SS_NO_DEVICE;
    }
    std::memset(s->SRB_BufPointer, ' ', s->SRB_BufLen);
    std::memcpy(s->SRB_BufPointer + 8, it->second.data(), std::min<size_t>(8, it->second.size()));
    AspiSetStatus(s, SS_COMP);
    return SS_COMP;
}

namespace {

class ScriptedManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fake = FakeManager();
        VxSetTestClock(1000, 100);
    }
    void TearDown() override
    {
        VxClearTestClock();
        FreeAdapterList(list_);
    }
    CPtrList list_{10};
};

TEST_F(ScriptedManager, FailedAdapterInquiryKeepsTheAdaptersBefore)
{
    g_fake.adapters = 3;
    g_fake.devices[{0, 1}] = "FIRST";
    g_fake.devices[{2, 1}] = "THIRD";
    g_fake.haStatus[1] = SS_INVALID_HA;
    SCAN_OUTCOME o = ReadScsiBuses(list_);
    EXPECT_EQ(o.nResult, scanAdapterFailed);
    EXPECT_EQ(o.nStatus, SS_INVALID_HA);
    EXPECT_STREQ(AspiErrorText(o.nStatus), "Invalid host adapter number.");
    ASSERT_EQ(list_.GetCount(), 1);
    EXPECT_EQ(static_cast<SCAN_ADAPTER_INFO*>(list_.GetHead())->nAdapter, 0);
    // Nothing was sent to the adapters from the failed one on.
    for (const auto& e : g_fake.execs)
        EXPECT_EQ(e.first, 0);
}

TEST_F(ScriptedManager, RequestThatNoAbortEndsIsNeverReused)
{
    g_fake.devices[{0, 1}] = "READER";
    g_fake.devices[{0, 3}] = "WRITER";
    g_fake.hangs = {0, 1};
    g_fake.abortWorks = false;
    SCAN_OUTCOME o = ReadScsiBuses(list_);
    EXPECT_EQ(o.nResult, scanRequestStuck);
    EXPECT_STREQ(AspiErrorText(o.nStatus), "Unable to abort SCSI Request Block.");
    EXPECT_EQ(list_.GetCount(), 0);
    EXPECT_TRUE(ScanRequestOutstanding(&g_ScanSrb));
    // The hung request was the last one sent: target 0, which is empty, had used up the retries.
    ASSERT_FALSE(g_fake.execs.empty());
    EXPECT_EQ(g_fake.execs.back(), std::make_pair(BYTE(0), BYTE(1)));
    size_t sent = g_fake.execs.size();

    // Re-Scan while the manager still holds the block: it is neither written nor sent again.
    SCAN_SRB before;
    std::memcpy(&before, &g_ScanSrb, sizeof before);
    o = ReadScsiBuses(list_);
    EXPECT_EQ(o.nResult, scanRequestStuck);
    EXPECT_EQ(g_fake.execs.size(), sent);
    EXPECT_EQ(std::memcmp(&before, &g_ScanSrb, sizeof before), 0);

    // Once the request has ended the block serves again.
    g_fake.CompleteHeld();
    g_fake.hangs = {0xFF, 0xFF};
    o = ReadScsiBuses(list_);
    EXPECT_EQ(o.nResult, scanDone);
    ASSERT_EQ(list_.GetCount(), 1);
    const auto* info = static_cast<const SCAN_ADAPTER_INFO*>(list_.GetHead());
    EXPECT_STREQ(info->Targets[1].szVendor, "READER  ");
    EXPECT_STREQ(info->Targets[3].szVendor, "WRITER  ");
    EXPECT_FALSE(ScanRequestOutstanding(&g_ScanSrb));
}

TEST_F(ScriptedManager, AbortedRequestEndsAndTheNextTargetIsRead)
{
    g_fake.devices[{0, 0}] = "ZERO";
    g_fake.devices[{0, 1}] = "ONE";
    g_fake.devices[{0, 2}] = "TWO";
    g_fake.hangs = {0, 1};
    SCAN_OUTCOME o = ReadScsiBuses(list_);
    EXPECT_EQ(o.nResult, scanDone);
    // Each retry of target 1 hangs as well and is aborted; the budget runs out there.
    EXPECT_EQ(g_fake.aborts, 4);
    const auto* info = static_cast<const SCAN_ADAPTER_INFO*>(list_.GetHead());
    EXPECT_EQ(info->Targets[1].bPresent, 0u);
    EXPECT_STREQ(info->Targets[2].szVendor, "TWO     ");
    std::vector<CString> lines = ReportLines(list_);
    EXPECT_STREQ(lines[2], "SCSI Manager ID: SCRIPTED MANAGER");
    EXPECT_STREQ(lines[5], "SCSI ID: 1 -- no device found");
}

} // namespace
