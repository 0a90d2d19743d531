// The disc-at-once cue sheets of the Sony and the Yamaha layout, byte for byte.
#include "WritingTestUtil.h"

using namespace wtest;

namespace {

// Builds cue sheets from small documents and compares them with expected entries, eight bytes to
// an entry, and checks that other driver types are refused. Each CueCase describes a document
// through its data track and audio tracks; the parameterised test fills a CVEXMARADoc from it,
// asks CueSheetBytes for the size, has BuildCueSheet fill a buffer of that size and turns the
// bytes into hex text. Types 1 and 2 use the Sony layout, 3 and 4 the Yamaha layout.
struct CueCase {
    const char* name;
    CDImageType kind;
    BYTE sectors;
    BYTE dataTracks;
    DWORD dataBlocks;
    std::vector<std::pair<DWORD, BYTE>> audio;  // length, control
    int driverType;
    std::vector<std::string> entries;
};

std::string Hex(const BYTE* p, size_t n)
{
    std::string s;
    // Room for the longest piece: a space, two hex digits and the terminator. The first byte gets
    // no space, so the text compares directly with the entries in the table.
    char t[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", p[i]);
        s += t;
    }
    return s;
}

class CueSheets : public ::testing::TestWithParam<CueCase> {
protected:
    void SetUp() override
    {
        VxResetTestHooks();
        VxAnswerAnyMessageBox(IDOK, -1);
    }
};

} // namespace

TEST_P(CueSheets, AreTheDrivesWireFormat)
{
    const CueCase& c = GetParam();
    CVEXMARADoc doc;
    doc.NewImage(c.kind);
    doc.m_nSectorMode = c.sectors;
    doc.m_nDataTrackCount = c.dataTracks;
    doc.m_nDataTrackBlocks = c.dataBlocks;
    int n = 0;
    for (const auto& [length, control] : c.audio)
        doc.AddCDAudioTrack(("T" + std::to_string(++n)).c_str(), "CD", 1, 1, 0, control, length, 2);
    const WORD length = CueSheetBytes(&doc);
    // Every track takes two entries, for index 0 and index 1, and the lead-in and lead-out take
    // one each. One data track thus gives (1 + 0 + 1) * 16 = 32 bytes, or four entries.
    ASSERT_EQ(length, (c.dataTracks + c.audio.size() + 1) * 16);
    // The filler makes a byte that BuildCueSheet leaves unset show up as CC in the comparison.
    std::vector<BYTE> sheet(length, 0xCC);
    WORD len = length;
    ASSERT_TRUE(BuildCueSheet(&doc, sheet.data(), &len, c.driverType));
    EXPECT_EQ(len, length);
    std::vector<std::string> got;
    for (size_t at = 0; at < sheet.size(); at += 8)
        got.push_back(Hex(sheet.data() + at, 8));
    EXPECT_EQ(got, c.entries);
}

// The last three bytes are minute, second and frame in BCD, counted from 150 frames before block
// 0. For 1000 data blocks the lead-out is at 1150 frames, 15 seconds and 25 frames, written 00 15
// 25. In AudioYamaha the first track ends at 10150, or 02:15:25; the second has a two-second pause
// and starts at 02:17:25.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, CueSheets,
    ::testing::Values(
        CueCase{"Mode1DataSony", CDTYPE_DATA, SECTORS_MODE1, 1, 1000, {}, 1,
                {"41 00 00 00 00 00 00 00", "41 01 00 10 00 00 00 00", "41 01 01 11 00 00 02 00",
                 "41 AA 01 00 00 00 15 25"}},
        CueCase{"AudioYamaha", CDTYPE_AUDIO, SECTORS_MODE1, 0, 0, {{10000, 0}, {20000, 0}}, 3,
                {"01 00 00 00 00 00 00 00", "01 01 00 00 00 00 00 00", "01 01 01 00 00 00 02 00",
                 "01 02 00 00 00 02 15 25", "01 02 01 00 00 02 17 25", "01 AA 01 00 00 06 44 00"}},
        CueCase{"XaMixedSony", CDTYPE_MIXED, SECTORS_XA, 1, 5000, {{3000, 0}}, 2,
                {"41 00 00 00 00 00 20 00", "41 01 00 20 00 00 00 00", "41 01 01 25 00 00 02 00",
                 "01 02 00 00 00 01 08 50", "01 02 01 01 00 01 10 50", "01 AA 01 00 00 01 50 50"}},
        // The Yamaha codes of a data track, an audio track's own control bits, a carry into the minutes.
        CueCase{"XaMixedYamaha", CDTYPE_MIXED_IMAGE, SECTORS_XA, 1, 4350, {{4500, 2}}, 4,
                {"41 00 00 05 00 00 00 00", "41 01 00 05 07 00 00 00", "41 01 01 05 07 00 02 00",
                 "03 02 00 00 00 01 00 00", "03 02 01 00 00 01 02 00", "01 AA 01 00 00 02 02 00"}},
        CueCase{"Mode1DataYamaha", CDTYPE_DATA, SECTORS_MODE1, 1, 1000, {}, 3,
                {"41 00 00 02 00 00 00 00", "41 01 00 02 03 00 00 00", "41 01 01 02 03 00 02 00",
                 "41 AA 01 02 00 00 15 25"}}),
    [](const ::testing::TestParamInfo<CueCase>& i) { return std::string(i.param.name); });

TEST(CueSheetFamilies, ARecorderWithoutCueSheetsGetsNoneAndIsTold)
{
    VxResetTestHooks();
    VxAnswerAnyMessageBox(IDOK, -1);
    CVEXMARADoc doc;
    doc.NewImage(CDTYPE_DATA);
    doc.m_nDataTrackCount = 1;
    // 32 bytes are exactly what one data track needs, so the refusal comes from the driver type
    // and not from a short buffer.
    std::vector<BYTE> sheet(32, 0xCC);
    WORD len = 32;
    for (int type : {5, 6, 7, 8, 10, 0}) {
        EXPECT_FALSE(BuildCueSheet(&doc, sheet.data(), &len, type)) << type;
        // A refused type must leave the caller's buffer as it was.
        EXPECT_EQ(sheet, std::vector<BYTE>(32, 0xCC));
    }
    ASSERT_FALSE(VxMessageBoxes().empty());
    EXPECT_EQ(VxMessageBoxes().back().text, "DAO not supported in the selected CD-R drive");
}
