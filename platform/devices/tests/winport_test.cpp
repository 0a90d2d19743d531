// The Windows 95 side of the emulated bus: the SCSI port pass-through device and the device
// entries of the registry.
#include "platform/devices/bus.h"
#include "platform/devices/tests/testtools.h"
#include "platform/devices/winport.h"
#include "platform/win32/files.h"
#include "platform/win32/scsienum.h"
#include "platform/win32/system.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vx::dev;

namespace {

// Gives each test a bus with one host adapter and three targets: a reader with a disc at 2, a
// generic device at 4 and an empty drive at 5. The Windows version comes from an environment
// variable, and the bus from a file that has to be refreshed after it is written.
class WindowsPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = vxtest::Folder("winport");
        iso_ = vxtest::MakeIso(dir_, "port", 5000);
        // Set before the refresh, because the device entries depend on it: NoEntriesOnWindowsNt
        // refreshes without it and expects none.
        setenv("VEXMARA_WINDOWS", "95", 1);
        UnpinProcessBus();
        WriteBus("[adapter 0]\n"
                 "[target 0:2]\nkind = cdrom\ntray = " + iso_ + "\n"
                 "[target 0:4]\nkind = generic\ntype = 4\nvendor = YAMAHA\nproduct = CDR100\n"
                 "[target 0:5]\nkind = cdrom\ndrive-letter = f\nauto-insert = 0\n");
        ASSERT_TRUE(RefreshProcessBus());
    }
    void TearDown() override
    {
        unsetenv("VEXMARA_WINDOWS");
        // The entries are reached through free functions and not held by the fixture, so they are
        // cleared here to keep them out of the next test.
        VxScsiEnumClear();
    }
    // The text goes to a neighbouring name first and is renamed over the bus file, so a reader
    // meets either the old text or the new one, not half of it.
    static void WriteBus(const std::string& text)
    {
        vxtest::WriteFile(BusConfigPath() + ".new", text);
        std::filesystem::rename(BusConfigPath() + ".new", BusConfigPath());
    }
    // Builds a 44-byte request whose command bytes stay zero, which is opcode 0x00, TEST UNIT
    // READY. The timeout is stored low byte first: E8 03 is 0x03E8, or 1000.
    static std::vector<uint8_t> Block(uint8_t target, uint8_t cdbLen = 6)
    {
        std::vector<uint8_t> b(44, 0);
        b[0] = 44;
        b[3] = 0;
        b[4] = target;
        b[6] = cdbLen;
        b[7] = 14;
        b[16] = 0xE8; // 1000 ms
        b[17] = 0x03;
        return b;
    }
    std::string dir_, iso_;
};

TEST_F(WindowsPort, PassThroughCarriesTestUnitReady)
{
    HANDLE h = CreateFileA("\\\\.\\SCSIPORT.PDR", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Log and faults are used through this handle to check and disturb the commands that are sent
    // through the port.
    auto reader = ProcessBus().Device(0, 2);
    // The first command after the load reports the change, the next one is ready.
    for (uint8_t expect : {uint8_t(2), uint8_t(0)}) {
        // The output block is filled with 0xEE so that a status of 0 must have been written by the
        // call.
        std::vector<uint8_t> in = Block(2), out(44, 0xEE);
        DWORD got = 0;
        ASSERT_TRUE(DeviceIoControl(h, kIoctlScsiPassThrough, in.data(), 44, out.data(), 44, &got, nullptr));
        EXPECT_EQ(out[2], expect);
        EXPECT_EQ(got, 44u);
    }
    auto log = reader->Log().Entries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().via, "scsiport");
    EXPECT_EQ(log.back().Opcode(), 0x00);

    // Without an output block the status goes into the input block.
    std::vector<uint8_t> empty = Block(5);
    ASSERT_TRUE(DeviceIoControl(h, kIoctlScsiPassThrough, empty.data(), 44, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(empty[2], 2); // no disc: check condition

    // Three rows spoil one property of a good request: the target, the block size or the command
    // length. The last keeps the block and changes the control code.
    struct Bad {
        std::vector<uint8_t> block;
        DWORD size, code, error;
    } bad[] = {
        {Block(3), 44, kIoctlScsiPassThrough, 55},              // no device there
        {Block(2), 40, kIoctlScsiPassThrough, ERROR_INVALID_PARAMETER},
        {Block(2, 0), 44, kIoctlScsiPassThrough, ERROR_INVALID_PARAMETER},
        {Block(2), 44, 0x4D014, 1},
    };
    for (auto& b : bad) {
        // Reset so that an error left by the previous row cannot satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(DeviceIoControl(h, b.code, b.block.data(), b.size, nullptr, 0, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), b.error);
    }
    // A hung command does not leave the caller waiting.
    Fault f;
    std::string why;
    ASSERT_TRUE(Fault::Parse("hang", &f, &why));
    reader->Faults().Add(f);
    std::vector<uint8_t> hung = Block(2);
    EXPECT_FALSE(DeviceIoControl(h, kIoctlScsiPassThrough, hung.data(), 44, nullptr, 0, nullptr, nullptr));
    reader->Faults().Clear();
    CloseHandle(h);

    // Opening the port again in the same process must now fail, so the version may not be
    // remembered from the first open.
    unsetenv("VEXMARA_WINDOWS");
    EXPECT_EQ(CreateFileA("\\\\.\\SCSIPORT.PDR", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST_F(WindowsPort, DeviceEntriesFollowTheBus)
{
    auto find = [](int target) -> std::optional<VxScsiEnumEntry> {
        for (const auto& e : VxScsiEnumList())
            if (e.target == target)
                return e;
        return std::nullopt;
    };
    auto reader = find(2);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->deviceClass, "CDROM");
    EXPECT_EQ(reader->manufacturer, "VXEMU");
    EXPECT_EQ(reader->productId, "CD-ROM READER");
    EXPECT_EQ(reader->lun, 0);
    EXPECT_EQ(reader->driveLetter, "D");
    EXPECT_EQ(reader->autoInsertNotification, BYTE(1));
    // Target 4 is declared generic with type 4, yet it is listed in class CDROM and takes the
    // letter after the reader's D. Target 5 asks for its own letter.
    auto writer = find(4);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->deviceClass, "CDROM");
    EXPECT_EQ(writer->manufacturer, "YAMAHA");
    EXPECT_EQ(writer->driveLetter, "E");
    auto second = find(5);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->driveLetter, "F");
    EXPECT_EQ(second->autoInsertNotification, BYTE(0));

    // A program turns the notification off; the bus changing does not turn it back on.
    VxScsiEnumEntry off = *reader;
    off.autoInsertNotification = 0;
    ASSERT_EQ(VxScsiEnumAddDevice(off), ERROR_SUCCESS);
    // The new text has no auto-insert line for target 2, which gave 1 in the first check, so a 0
    // after the refresh can only be the program's own setting.
    WriteBus("[adapter 0]\n[target 0:2]\nkind = cdrom\ntray = " + iso_ + "\n");
    ASSERT_TRUE(RefreshProcessBus());
    reader = find(2);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->autoInsertNotification, BYTE(0));
    EXPECT_FALSE(find(4));
    EXPECT_FALSE(find(5));
}

TEST_F(WindowsPort, NoEntriesOnWindowsNt)
{
    // The refresh in SetUp already made entries as Windows 95; without this they would still be
    // listed at the end.
    VxScsiEnumClear();
    unsetenv("VEXMARA_WINDOWS");
    WriteBus("[adapter 0]\n[target 0:3]\nkind = cdrom\n");
    ASSERT_TRUE(RefreshProcessBus());
    EXPECT_TRUE(VxScsiEnumList().empty());
}

} // namespace
