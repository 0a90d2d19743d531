/*
 * Tests the sector buffer: one raw 2352-byte area viewed as user data or as a unit with its
 * subheader, along with the descriptor fillers and static converters that work on it. The form
 * given to the constructor decides how much ClearUserData clears.
 */
#include "mastering/model/iso/IsoFields.h"
#include "mastering/model/iso/Sector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(IsoSector, StartsZeroAndClearsItsForm)
{
    CSector s(2);
    for (int i = 0; i < 2352; ++i)
        ASSERT_EQ(s.Raw()[i], 0) << i;
    std::memset(s.Raw(), 0xAB, 2352);
    // Zero reports success. Form 2 clears 2324 bytes from offset 24, that is up to 2347, and
    // leaves the last four.
    EXPECT_EQ(s.ClearUserData(), 0u);
    for (int i = 24; i < 24 + 2324; ++i)
        ASSERT_EQ(s.Raw()[i], 0) << i;
    for (int i = 2348; i < 2352; ++i)
        EXPECT_EQ(s.Raw()[i], 0xAB);
    EXPECT_EQ(s.Raw()[23], 0xAB);

    CSector odd(3);
    std::memset(odd.Raw(), 0xAB, 2352);
    // An unknown form is handed back as the result, and nothing is cleared.
    EXPECT_EQ(odd.ClearUserData(), 3u);
    EXPECT_EQ(odd.Raw()[100], 0xAB);
}

TEST(IsoSector, CreatableByClassName)
{
    CRuntimeClass* rc = CRuntimeClass::FromName("CSector");
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->m_wSchema, 2u);
    // Creation by name passes no form, so the object has the default, 1.
    std::unique_ptr<CObject> o(rc->CreateObject());
    auto* s = dynamic_cast<CSector*>(o.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetForm(), 1u);
}

TEST(IsoSector, DescriptorFillers)
{
    BYTE d[2048] = {};
    d[0] = 1;
    std::memcpy(d + 40, "DATA", 4);
    d[813] = '1';
    CSector s(1);
    s.SetPrimaryDescriptor(d);
    EXPECT_EQ(s.UserData()[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.UserData() + 40), 32), "DATA" + std::string(28, ' '));
    EXPECT_EQ(s.UserData()[8], ' ');
    EXPECT_EQ(s.UserData()[7], 0);  // outside the text fields
    EXPECT_EQ(s.UserData()[813], '1');
    EXPECT_EQ(d[41], 'A');          // the template itself stays as it was
    EXPECT_EQ(d[44], 0);

    BYTE j[2048] = {};
    AsciiToUcs2BE(j + 40, "DATA");
    s.SetJolietDescriptor(j);
    std::vector<BYTE> want = {0, 'D', 0, 'A', 0, 'T', 0, 'A'};
    for (int i = 0; i < 12; ++i) {
        want.push_back(0);
        want.push_back(' ');
    }
    EXPECT_EQ(std::vector<BYTE>(s.UserData() + 40, s.UserData() + 72), want);

    s.SetSubheader(0x89);
    // Replaces the descriptor text left from the step before, but must keep the subheader, whose
    // submode 0x89 stands at offsets 2 and 6.
    s.SetTerminator();
    const BYTE* u = s.UserData();
    EXPECT_EQ(u[0], 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(u + 1), 5), "CD001");
    EXPECT_EQ(u[6], 1);
    for (int i = 7; i < 2048; ++i)
        ASSERT_EQ(u[i], 0) << i;
    EXPECT_EQ(std::vector<BYTE>(s.XaUnit(), s.XaUnit() + 8), (std::vector<BYTE>{0, 0, 0x89, 0, 0, 0, 0x89, 0}));
}

TEST(IsoSector, StaticConverters)
{
    std::vector<BYTE> blocks(3 * 2048, 0x11);
    std::vector<BYTE> out(3 * 2056 + 4, 0xEE);
    CSector::Convert2048To2056(blocks.data(), out.data(), 3);
    // Three units take 3 * 2056 = 6168 bytes, so 6167 is the last one written.
    EXPECT_EQ(out[6167], 0x11);
    EXPECT_EQ(out[6168], 0xEE);
    std::vector<BYTE> raw(3 * 2352, 0xEE);
    CSector::Convert2056To2352(out.data(), raw.data(), 3);
    // Offset 18 is the submode: 16 bytes left alone, then the third byte of the subheader.
    EXPECT_EQ(raw[2352 + 18], 0x08);
    EXPECT_EQ(raw[2352 + 15], 0xEE);
    CSector::Convert2048To2352(blocks.data(), raw.data(), 1);
    EXPECT_EQ(raw[24], 0x11);
}

} // namespace
