// Scavorn hands the manager's two calls through unchanged.
#include "drives/scsi/scavorn.h"
#include "platform/aspi/wnaspi32.h"
#include "platform/devices/bus.h"
#include "platform/devices/tests/testtools.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Scavorn, PassesTheManagersAnswersThrough)
{
    // Two adapters, with a drive only at adapter 1, target 3, so the inquiry and the device
    // lookups below have one hit and one miss each.
    vxtest::WriteFile(vx::dev::BusConfigPath(), "[adapter 0]\nidentifier = FIRST\n[adapter 1]\n"
                                                "[target 1:3]\nkind = cdrom\n");
    EXPECT_EQ(SCSIMgr_GetASPI32SupportInfo(), GetASPI32SupportInfo());
    // The status sits in the second byte and the adapter count in the low byte. With SS_COMP equal
    // to 1, the value is 0x0102.
    EXPECT_EQ(SCSIMgr_GetASPI32SupportInfo(), (DWORD(SS_COMP) << 8) | 2);

    SRB_HAInquiry q;
    std::memset(&q, 0, sizeof q);
    q.SRB_Cmd = SC_HA_INQUIRY;
    EXPECT_EQ(SCSIMgr_SendASPI32Command(&q), DWORD(SS_COMP));
    EXPECT_EQ(q.HA_Count, 2);
    // The identifier is a fixed-width field, so only the five letters are compared, not a
    // terminated string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(q.HA_Identifier), 5), "FIRST");

    // A bad adapter and an absent target come back as the manager reports them.
    SRB_GDEVBlock dev;
    std::memset(&dev, 0, sizeof dev);
    dev.SRB_Cmd = SC_GET_DEV_TYPE;
    // Two adapters make 0 and 1 the valid numbers.
    dev.SRB_HaId = 9;
    EXPECT_EQ(SCSIMgr_SendASPI32Command(&dev), DWORD(SS_INVALID_HA));
    dev.SRB_HaId = 1;
    dev.SRB_Target = 3;
    EXPECT_EQ(SCSIMgr_SendASPI32Command(&dev), DWORD(SS_COMP));
    EXPECT_EQ(dev.SRB_DeviceType, DTYPE_CDROM);
    dev.SRB_Target = 4;
    EXPECT_EQ(SCSIMgr_SendASPI32Command(&dev), DWORD(SS_NO_DEVICE));

    setenv("VEXMARA_ASPI", "fail", 1);
    EXPECT_EQ(SCSIMgr_GetASPI32SupportInfo(), GetASPI32SupportInfo());
    EXPECT_EQ(SCSIMgr_GetASPI32SupportInfo() >> 8, DWORD(SS_FAILED_INIT));
    // The environment belongs to the whole process, so a value left set would reach later tests.
    unsetenv("VEXMARA_ASPI");
}

} // namespace
