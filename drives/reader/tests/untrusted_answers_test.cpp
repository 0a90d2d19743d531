// A drive whose answers claim more than they carry: every count it reports is cut to the bytes
// received and to the tables of the record.
#include "drives/reader/tests/readertest.h"

using namespace readertest;

namespace {

// Builds each answer from the command block alone and keeps nothing between commands. The vendor
// and product lines a test puts in the bus text therefore change which commands arrive, not how
// this drive answers them.
class OverclaimingDrive : public vx::dev::ScsiDevice {
public:
    explicit OverclaimingDrive(const vx::dev::DeviceConfig& c) : ScsiDevice(c, Defaults()) {}

    // Static because the constructor calls it for a base class argument, before the object itself
    // exists.
    static vx::dev::DeviceIdentity Defaults()
    {
        vx::dev::DeviceIdentity id;
        id.vendor = "LIAR";
        id.product = "CD-ROM";
        id.revision = "1.0";
        return id;
    }

    void Execute(const vx::dev::ScsiRequest& rq, vx::dev::ScsiReply& rp) override
    {
        const uint8_t* c = rq.cdb;
        std::vector<uint8_t> a;
        switch (c[0]) {
        // Test unit ready and mode select succeed by leaving the reply untouched; the parameter
        // list of the latter is not looked at.
        case 0x00:
        case 0x15:
            return;
        // A consistent mode sense answer, the same for whichever page is asked: 4 header bytes and
        // an 8-byte descriptor put the page at byte 12, and its 2 + 6 bytes end at 20. Byte 10
        // makes the block length 0x000800, 2048.
        case 0x1A:
            a.assign(20, 0);
            a[0] = 19;
            a[1] = 0x81;
            a[3] = 8;
            a[10] = 0x08;
            a[12] = 0x01;
            a[13] = 6;
            break;
        case 0x25:
            a = {0, 0x01, 0x86, 0x9F, 0, 0, 8, 0};   // last block 99999
            break;
        case 0x43: {
            uint8_t format = c[9] >> 6;
            uint32_t alloc = (c[7] << 8) | c[8];
            a.assign(alloc, 0);
            a[0] = 0xFF;
            a[1] = 0xFE;     // far more than any allocation
            if (format == 0) {
                a[2] = 1;
                a[3] = 200;
                // Writes whole descriptors while they fit. An allocation of 804 bytes holds
                // exactly 100 of them, although the header claims tracks 1 to 200; the last is
                // then track 100 at block 99 * 500 = 49500.
                for (size_t i = 0; 4 + 8 * i + 8 <= alloc; ++i) {
                    uint8_t* d = &a[4 + 8 * i];
                    d[1] = 0x10;
                    d[2] = static_cast<uint8_t>(i + 1);
                    SetBigEndian32(d + 4, static_cast<DWORD>(i * 500));
                }
            } else if (format == 1) {
                a[2] = 0;
                a[3] = 250;
                for (size_t i = 0; 4 + 8 * i + 8 <= alloc; ++i)
                    a[4 + 8 * i + 2] = static_cast<uint8_t>(i + 1);
            } else {
                a[2] = 0;     // a session numbered 0 in the table
                a[3] = 3;
                uint8_t session = c[6];
                for (size_t i = 0; 4 + 11 * i + 11 <= alloc; ++i) {
                    uint8_t* d = &a[4 + 11 * i];
                    d[0] = session;
                    d[1] = 0x10;
                    // Session 2 gives 0x21, read as BCD 21. The time 00:02:00 below is block 0, as
                    // addresses start after the two-second lead of 150 frames.
                    d[3] = static_cast<uint8_t>(((session % 10) << 4) | 1);  // POINT session*10+1, BCD
                    d[8] = 0x00;
                    d[9] = 0x02;
                    d[10] = 0x00;
                }
            }
            break;
        }
        case 0x42:
            a.assign(24, 0);
            break;
        // Track information: the start follows the track number in CDB byte 5, so track 100 starts
        // at 100000. The 0xFF fill makes the bytes not set here stand out from zeros.
        case 0xE5:
            a.assign(c[8], 0xFF);
            a[0] = 18;
            SetBigEndian32(&a[2], 1000u * c[5]);
            SetBigEndian32(&a[6], 900);
            a[10] = 0x04;
            a[11] = 0x01;
            break;
        default:
            CheckCondition(rp, 0x05, 0x20, 0x00);
            return;
        }
        // The data is cut to the caller's buffer, but the lengths claimed inside it stay as they
        // are.
        DataIn(rq, rp, a.data(), std::min<size_t>(a.size(), rq.dataLen));
    }
};

// Registered during static initialization, before a test runs; the name must match the kind line
// that Walk writes.
const vx::dev::DeviceKindRegistrar kKind("overclaiming", [](const vx::dev::DeviceConfig& c) {
    return std::make_unique<OverclaimingDrive>(c);
});

struct Guarded {
    BYTE before[64];
    READER_DISC_INFO info;
    BYTE after[64];
};

class UntrustedAnswers : public ::testing::Test {
protected:
    // Clearing the log makes later counts cover this walk alone. The fill also covers info, so a
    // field the walk leaves unset reads as 0xA5 bytes, not as a plausible zero.
    DWORD Walk(const std::string& identity, Guarded* g)
    {
        WriteBus("[adapter 0]\n[target 0:1]\nkind = overclaiming\n" + identity);
        ClearLog(0, 1);
        std::memset(g, 0xA5, sizeof *g);
        SRB_ExecSCSICmd srb;
        return QLX_GetDiscSessionTrackInfo(&srb, 0, 1, 0, &g->info, 0, nullptr, nullptr);
    }
    static bool Intact(const Guarded& g)
    {
        for (BYTE b : g.before)
            if (b != 0xA5)
                return false;
        for (BYTE b : g.after)
            if (b != 0xA5)
                return false;
        return true;
    }
};

TEST_F(UntrustedAnswers, TableOfContentsWalk)
{
    Guarded g;
    EXPECT_EQ(Walk("", &g), DWORD(SS_COMP));
    EXPECT_TRUE(Intact(g));
    // The tables stop at 100 entries, while bTracks below keeps the claimed 200.
    EXPECT_EQ(g.info.bSessionEntries, 100);
    EXPECT_EQ(g.info.bTrackEntries, 100);
    EXPECT_EQ(g.info.tracks[99].bTrack, 100);
    EXPECT_EQ(+g.info.tracks[99].dwStart, 99u * 500u);
    EXPECT_EQ(g.info.bTracks, 200);
}

TEST_F(UntrustedAnswers, FullTableWithASessionZero)
{
    Guarded g;
    EXPECT_EQ(Walk("vendor = SONY\nproduct = CD-ROM CDU-76S\n", &g), DWORD(SS_COMP));
    EXPECT_TRUE(Intact(g));
    // Counts the claimed numbers 0 to 3, hence 4, while the table below gets 3 entries.
    EXPECT_EQ(g.info.bSessions, 4);
    // Session 0 is not asked for again; 1 to 3 give one entry each.
    std::vector<int> asked;
    for (const auto& e : Device(0, 1)->Log().EntriesFor(0x43))
        if ((e.cdb[9] >> 6) == 2)
            asked.push_back(e.cdb[6]);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));
    ASSERT_EQ(g.info.bSessionEntries, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.info.sessions[i].bSession, i + 1);
        EXPECT_EQ(g.info.sessions[i].bFirstTrack, (i + 1) * 10 + 1);
        EXPECT_EQ(+g.info.sessions[i].dwStart, 0u);
    }
}

// The table of contents claims 200 tracks, but the walk must stop asking once the table is full:
// 100 commands, not 200.
TEST_F(UntrustedAnswers, TrackInformationWalk)
{
    Guarded g;
    EXPECT_EQ(Walk("vendor = YAMAHA\nproduct = CDR100\n", &g), DWORD(SS_COMP));
    EXPECT_TRUE(Intact(g));
    EXPECT_EQ(g.info.bTrackEntries, 100);
    EXPECT_EQ(+g.info.tracks[99].dwStart, 100000u);
    EXPECT_EQ(Count(0, 1, 0xE5), 100u);
}

} // namespace
