// TEST UNIT READY through the SCSI port pass-through device, for drives that report no ANSI
// version: against a port device of the test's own, and against the emulated bus's.
#include "drives/reader/tests/readertest.h"
#include "platform/win32/files.h"

#include <memory>

using namespace readertest;

namespace {

// The first three members are the answers a test chooses, and the rest is what the port saw. The
// defaults describe a port that opens and a command that ends with good status.
struct PortScript {
    bool open = true;
    BOOL result = TRUE;
    BYTE status = 0;
    int opened = 0;
    int closed = 0;
    std::vector<BYTE> input;
    DWORD inSize = 0, outSize = 0, code = 0;
    DWORD access = 0, share = 0, creation = 0;
};
// This has to be global: the library creates the port object through a registered function that
// can't capture anything, so a test never holds the object itself.
PortScript g_port;

class TestPort : public VxDeviceFile {
public:
    // The library owns the port through a unique_ptr, so the destructor marks the moment it closes
    // the device.
    ~TestPort() override { ++g_port.closed; }
    BOOL IoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                   DWORD* error) override
    {
        g_port.code = code;
        g_port.inSize = inSize;
        g_port.outSize = outSize;
        // The bytes are copied, because the caller's buffer need not outlive the call. The record
        // is made before the result is chosen, so a failing call is recorded too.
        g_port.input.assign(static_cast<BYTE*>(in), static_cast<BYTE*>(in) + inSize);
        if (!g_port.result) {
            *error = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        // Byte 2 of the pass-through block is the SCSI status, which the port hands back in the
        // output buffer. The size check keeps the write inside a buffer that is too short.
        if (out && outSize >= 3)
            static_cast<BYTE*>(out)[2] = g_port.status;
        if (returned)
            *returned = outSize;
        return TRUE;
    }
};

class PortPassThrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh script for each test, so counts and answers of an earlier one do not carry over.
        g_port = PortScript{};
        VxRegisterDeviceNamespace("SCSIPORT.PDR", [](DWORD access, DWORD share, DWORD creation,
                                                      DWORD* error) -> std::unique_ptr<VxDeviceFile> {
            g_port.access = access;
            g_port.share = share;
            g_port.creation = creation;
            // A failed open leaves both counters alone, so a test can tell it from a device that
            // was opened and closed.
            if (!g_port.open) {
                *error = ERROR_FILE_NOT_FOUND;
                return nullptr;
            }
            ++g_port.opened;
            return std::make_unique<TestPort>();
        });
    }
    SRB_ExecSCSICmd srb_;
};

TEST_F(PortPassThrough, BlockAndResults)
{
    // The block starts full of 0xEE, so the fields checked below must have been written by the
    // call.
    std::memset(&srb_, 0xEE, sizeof srb_);
    // Adapter, target and logical unit are all different, so two of them in exchanged places would
    // be noticed.
    EXPECT_EQ(QLX_TestUnitReady(CDCLASS_NO_ANSI, &srb_, 1, 4, 2, nullptr), DWORD(SS_COMP));
    EXPECT_EQ(g_port.access, GENERIC_READ);
    EXPECT_EQ(g_port.share, DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE));
    EXPECT_EQ(g_port.creation, DWORD(OPEN_EXISTING));
    // This is IOCTL_SCSI_PASS_THROUGH: device type 4, read and write access, function 0x401 and
    // buffered transfer.
    EXPECT_EQ(g_port.code, 0x4D004u);
    // The block is a 28-byte header followed by 16 bytes for the command.
    ASSERT_EQ(g_port.inSize, 44u);
    const std::vector<BYTE>& b = g_port.input;
    EXPECT_EQ(b[0] | (b[1] << 8), 44);
    EXPECT_EQ(b[2], 0);     // SCSI status
    EXPECT_EQ(b[3], 1);     // adapter
    EXPECT_EQ(b[4], 4);     // target
    EXPECT_EQ(b[5], 2);     // logical unit
    EXPECT_EQ(b[6], 6);     // command length
    EXPECT_EQ(b[7], 14);    // sense length
    EXPECT_EQ(b[8], 0);     // no data
    // The transfer length is stored with its low byte first, so the bytes are reversed for the
    // big-endian reader.
    EXPECT_EQ(GetBigEndian32(std::vector<BYTE>{b[15], b[14], b[13], b[12]}.data()), 0u);
    EXPECT_EQ(b[16] | (b[17] << 8) | (b[18] << 16) | (b[19] << 24), 1000);
    // The command starts at offset 28. Logical unit 2 goes into the top three bits of its second
    // byte: 2 << 5 = 0x40.
    EXPECT_EQ(std::vector<BYTE>(b.begin() + 28, b.begin() + 34), (std::vector<BYTE>{0x00, 0x40, 0, 0, 0, 0}));
    // The caller's block is set up as for the command, and not sent.
    EXPECT_EQ(srb_.SRB_Cmd, SC_EXEC_SCSI_CMD);
    EXPECT_EQ(srb_.SRB_HaId, 1);
    EXPECT_EQ(srb_.SRB_Target, 4);
    EXPECT_EQ(srb_.SRB_Lun, 2);
    EXPECT_EQ(srb_.SRB_CDBLen, 6);
    EXPECT_EQ(srb_.CDBByte[0], 0x00);
    EXPECT_EQ(srb_.CDBByte[1], 0x40);
    // No manager ever completes this block, so its status stays pending and the return value alone
    // tells whether the drive is ready.
    EXPECT_EQ(AspiGetStatus(&srb_), SS_PENDING);
    EXPECT_EQ(g_port.opened, 1);
    EXPECT_EQ(g_port.closed, 1);

    // Ready only when the command went through with good status; the device is closed every time.
    struct Case {
        bool open;
        BOOL result;
        BYTE status;
        DWORD expect;
    };
    // The fourth row keeps the status good, so its error can come from the failed call alone. The
    // last row shows that a port which won't open has its own code, apart from a drive that is not
    // ready.
    const Case cases[] = {
        {true, TRUE, STATUS_GOOD, SS_COMP},
        {true, TRUE, STATUS_CHKCOND, SS_ERR},
        {true, TRUE, STATUS_BUSY, SS_ERR},
        {true, FALSE, 0, SS_ERR},
        {false, TRUE, 0, QLX_NO_PORT_DEVICE},
    };
    for (const Case& c : cases) {
        g_port.open = c.open;
        g_port.result = c.result;
        g_port.status = c.status;
        g_port.opened = g_port.closed = 0;
        EXPECT_EQ(QLX_TestUnitReady(CDCLASS_NO_ANSI, &srb_, 0, 2, 0, nullptr), c.expect)
            << c.open << " " << c.result << " " << int(c.status);
        EXPECT_EQ(g_port.opened, c.open ? 1 : 0);
        EXPECT_EQ(g_port.closed, g_port.opened);
    }
}

TEST_F(PortPassThrough, OtherClassesNeverOpenThePort)
{
    WriteBus("[adapter 0]\n[target 0:2]\nkind = cdrom\n");
    // The answers are ignored, because the test is about the path and not about readiness. The
    // drive on the bus gives these commands somewhere to go.
    for (BYTE cls : {CDCLASS_OTHER, CDCLASS_SONY, CDCLASS_NEC, CDCLASS_YAMAHA_CDR})
        QLX_TestUnitReady(cls, &srb_, 0, 2, 0, nullptr);
    EXPECT_EQ(g_port.opened, 0);
}

} // namespace
