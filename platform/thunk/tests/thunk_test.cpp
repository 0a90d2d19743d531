// The flat-thunk connection and the pointer mapping services.
#include "platform/thunk/thunk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <set>
#include <vector>

namespace {

struct Seen {
    WORD function = 0xFFFF;
    std::vector<BYTE> args;
};
Seen g_seen;

DWORD Record(WORD function, const BYTE* args, DWORD size)
{
    g_seen.function = function;
    g_seen.args.assign(args, args + size);
    return 0xABCD0000u | function;
}

THUNKDATA16 g_partner = {THUNKDATA_SIGNATURE, 3, &Record};

class Thunk : public ::testing::Test {
protected:
    void SetUp() override { setenv("VEXMARA_WINDOWS", "95", 1); }
    void TearDown() override
    {
        unsetenv("VEXMARA_WINDOWS");
        VxRegisterThunkPartner("Partner.DLL", nullptr, nullptr);
    }
};

TEST_F(Thunk, PointerMapping)
{
    EXPECT_EQ(MapLS(nullptr), 0u);
    EXPECT_EQ(MapSL(0), nullptr);
    UnMapLS(0);

    BYTE a[100], b[70000];
    SEGPTR pa = MapLS(a), pb = MapLS(b);
    EXPECT_NE(pa, 0u);
    EXPECT_NE(pa, pb);
    // Local descriptor table selectors of ring 3, offset 0.
    EXPECT_EQ(HIWORD(pa) & 7, 7);
    EXPECT_EQ(LOWORD(pa), 0);
    EXPECT_EQ(MapSL(pa), a);
    EXPECT_EQ(MapSL(pb), b);
    EXPECT_EQ(MapSL(pa + 40), a + 40);
    UnMapLS(pa);
    EXPECT_EQ(MapSL(pa), nullptr);
    EXPECT_EQ(MapSL(pb), b);
    UnMapLS(pb);
    // A made-up selector maps to nothing.
    EXPECT_EQ(MapSL(0x12340000u), nullptr);

    // Selectors are reused once released, so a long run does not run out of them.
    std::set<SEGPTR> seen;
    for (int i = 0; i < 20000; ++i) {
        SEGPTR p = MapLS(a);
        ASSERT_NE(p, 0u);
        seen.insert(p);
        UnMapLS(p);
    }
    EXPECT_LT(seen.size(), 10u);
}

TEST_F(Thunk, ArgumentsKeepTheirOrderAndWidth)
{
    THUNK_ARGS args;
    args.PushWord(0x1234);
    args.PushDword(0xA1B2C3D4);
    args.PushWord(0xFFFF);
    EXPECT_EQ(args.Size(), 8u);
    THUNK_ARG_READER in(args.Data(), args.Size());
    EXPECT_EQ(in.Word(), 0x1234);
    EXPECT_EQ(in.Dword(), 0xA1B2C3D4u);
    EXPECT_EQ(in.Word(), 0xFFFF);
    EXPECT_TRUE(in.Ok());
    // Reading past the end gives 0 and marks the frame bad.
    EXPECT_EQ(in.Dword(), 0u);
    EXPECT_FALSE(in.Ok());
}

TEST_F(Thunk, ConnectCallAndDisconnect)
{
    VxRegisterThunkPartner("Partner.DLL", "thk_Partner16", &g_partner);
    THUNKDATA32 data{};
    ASSERT_TRUE(ThunkConnect32(&data, "thk_Partner16", "partner.dll", "Me.DLL", nullptr, DLL_PROCESS_ATTACH));
    EXPECT_TRUE(ThunkConnect32(&data, "thk_Partner16", "partner.dll", "Me.DLL", nullptr, DLL_THREAD_ATTACH));

    THUNK_ARGS args;
    args.PushWord(0x45);
    args.PushDword(150);
    EXPECT_EQ(ThunkCall16(&data, 2, &args), 0xABCD0002u);
    EXPECT_EQ(g_seen.function, 2);
    EXPECT_EQ(g_seen.args, (std::vector<BYTE>{0x45, 0, 150, 0, 0, 0}));
    // A function the partner does not have.
    EXPECT_EQ(ThunkCall16(&data, 3, &args), 0xFFFFFFFFu);

    EXPECT_TRUE(ThunkConnect32(&data, "thk_Partner16", "partner.dll", "Me.DLL", nullptr, DLL_PROCESS_DETACH));
    EXPECT_EQ(ThunkCall16(&data, 2, &args), 0xFFFFFFFFu);
}

TEST_F(Thunk, ConnectionFailures)
{
    VxRegisterThunkPartner("Partner.DLL", "thk_Partner16", &g_partner);
    THUNKDATA32 data{};
    // Flat thunks belong to Windows 95.
    unsetenv("VEXMARA_WINDOWS");
    EXPECT_FALSE(ThunkConnect32(&data, "thk_Partner16", "Partner.DLL", "Me.DLL", nullptr, DLL_PROCESS_ATTACH));
    setenv("VEXMARA_WINDOWS", "95", 1);
    // The wrong block name, a library that is not there, a library without the block.
    EXPECT_FALSE(ThunkConnect32(&data, "thk_Other16", "Partner.DLL", "Me.DLL", nullptr, DLL_PROCESS_ATTACH));
    EXPECT_FALSE(ThunkConnect32(&data, "thk_ThunkData16", "Absent.DLL", "Me.DLL", nullptr, DLL_PROCESS_ATTACH));
    EXPECT_FALSE(ThunkConnect32(&data, "thk_Nothing16", "Umbrast.DLL", "Me.DLL", nullptr, DLL_PROCESS_ATTACH));
    EXPECT_FALSE(ThunkConnect32(nullptr, "thk_Partner16", "Partner.DLL", "Me.DLL", nullptr, DLL_PROCESS_ATTACH));
    EXPECT_EQ(ThunkCall16(&data, 0, nullptr), 0xFFFFFFFFu);
}

TEST_F(Thunk, ConnectsToTheReaderLibraryStandIn)
{
    // The 16-bit reader library is found beside the thunk library, under its file name.
    THUNKDATA32 data{};
    ASSERT_TRUE(ThunkConnect32(&data, "thk_ThunkData16", "Umbrast.DLL", "Thendrel.DLL", nullptr, DLL_PROCESS_ATTACH));
    EXPECT_NE(data.hModule16, nullptr);
    ASSERT_NE(data.pPeer, nullptr);
    EXPECT_EQ(data.pPeer->wFunctions, 8);
    // A drive letter that names no drive.
    THUNK_ARGS args;
    args.PushWord('!');
    EXPECT_NE(ThunkCall16(&data, 0, &args), 0u);
    EXPECT_TRUE(ThunkConnect32(&data, "thk_ThunkData16", "Umbrast.DLL", "Thendrel.DLL", nullptr, DLL_PROCESS_DETACH));
    EXPECT_EQ(data.pPeer, nullptr);
}

// The 16-bit side's first call in a process may come before anything has asked the manager for
// the bus: the drive letters are found all the same.
TEST_F(Thunk, DriveLetterFoundOnTheFirstCallOfAProcess)
{
    const std::string home = std::getenv("VEXMARA_HOME");
    {
        std::ofstream iso(home + "/first.iso", std::ios::binary);
        iso << std::string(2048 * 64, '\0');
        std::ofstream bus(home + "/bus.conf");
        bus << "[adapter 0]\n[target 0:2]\nkind = cdrom\ndrive-letter = E\ntray = " << home << "/first.iso\n";
    }
    THUNKDATA32 data{};
    ASSERT_TRUE(ThunkConnect32(&data, "thk_ThunkData16", "Umbrast.DLL", "Thendrel.DLL", nullptr, DLL_PROCESS_ATTACH));
    constexpr DWORD kInvalidDrive = 15;
    // Seek to block 16; the fresh disc's unit attention may take the first answer.
    DWORD result = kInvalidDrive;
    for (int i = 0; i < 3 && result != 0; ++i) {
        THUNK_ARGS args;
        args.PushWord('E');
        args.PushDword(16);
        result = ThunkCall16(&data, 4, &args);
        ASSERT_NE(result, kInvalidDrive) << "drive E was not found";
    }
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(ThunkConnect32(&data, "thk_ThunkData16", "Umbrast.DLL", "Thendrel.DLL", nullptr, DLL_PROCESS_DETACH));
}

} // namespace
