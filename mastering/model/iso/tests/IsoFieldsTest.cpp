/*
 * Pins down, byte by byte, the small conversions that ISO 9660 and Joliet structures are built
 * from: character classes, numbers in both byte orders, dates as text and as packed words, UCS-2
 * text, blank filling and file name patterns. The functions write through bare pointers, so
 * several tests first fill a buffer with a marker such as 0xEE or 'x', make the call, and then
 * look for the marker just past the expected end. The tests share no state and can run in any
 * order.
 */
#include "mastering/model/iso/IsoFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies a run of bytes into a vector, so that it can be compared whole with a literal and a
// mismatch prints all its bytes.
std::vector<BYTE> Bytes(const BYTE* p, size_t n)
{
    return std::vector<BYTE>(p, p + n);
}

TEST(IsoCharClasses, DAndACharacters)
{
    for (char c : std::string("09AZ_"))
        EXPECT_TRUE(IsDChar(c)) << c;
    for (char c : std::string("az-. !\"%?"))
        EXPECT_FALSE(IsDChar(c)) << c;
    for (char c : std::string(" !\"%&'()*+,-./09:;<=>?AZ_"))
        EXPECT_TRUE(IsAChar(c)) << c;
    for (char c : std::string("#$@az[]{}~"))
        EXPECT_FALSE(IsAChar(c)) << c;
    // Every byte of a multi-byte character is in neither class.
    for (char c : std::string("\xC3\xA9\xE9\x80\xFF")) {
        EXPECT_FALSE(IsDChar(c));
        EXPECT_FALSE(IsAChar(c));
    }
}

TEST(IsoNumbers, ByteOrders)
{
    BYTE b[8] = {};
    PutBE32(b, 2048);
    EXPECT_EQ(Bytes(b, 4), (std::vector<BYTE>{0, 0, 8, 0}));
    PutLE16(b, 2048);
    EXPECT_EQ(Bytes(b, 2), (std::vector<BYTE>{0, 8}));
    // Four different byte values make any swap visible: the little-endian half 4, 3, 2, 1 comes
    // first, the big-endian half 1, 2, 3, 4 follows at offset 4.
    PutBoth32(b, 0x01020304);
    EXPECT_EQ(Bytes(b, 8), (std::vector<BYTE>{4, 3, 2, 1, 1, 2, 3, 4}));
    EXPECT_EQ(GetLE32(b), 0x01020304u);
    EXPECT_EQ(GetBE32(b + 4), 0x01020304u);
    PutBoth16(b, 0xABCD);
    EXPECT_EQ(Bytes(b, 4), (std::vector<BYTE>{0xCD, 0xAB, 0xAB, 0xCD}));
    EXPECT_EQ(GetLE16(b), 0xABCD);
    EXPECT_EQ(GetBE16(b + 2), 0xABCD);
}

TEST(IsoDates, TextFormsRoundTrip)
{
    const char digits[] = "1996031512300000";
    char date[11], clock[9];
    FormatIsoDate(date, digits);
    // The time starts after the eight digits of the date. Of "12300000" the last two digits, the
    // hundredths, have no place in the text form.
    FormatIsoTime(clock, digits + 8);
    EXPECT_STREQ(date, "1996-03-15");
    EXPECT_STREQ(clock, "12:30:00");
    char back[16];
    // Shows how far parsing writes: 8 digits of date and 6 of time, with neither hundredths nor a
    // terminating zero, so back[14] keeps its 'x'.
    std::memset(back, 'x', sizeof back);
    ParseIsoDate(back, date);
    ParseIsoTime(back + 8, clock);
    EXPECT_EQ(std::string(back, 14), "19960315123000");
    EXPECT_EQ(back[14], 'x');
}

TEST(IsoDates, Validity)
{
    EXPECT_FALSE(IsValidDate(1979, 1, 1));
    // The day is not checked against the length of the month, so 31 February passes.
    EXPECT_TRUE(IsValidDate(1996, 2, 31));
    EXPECT_FALSE(IsValidDate(1996, 13, 1));
    EXPECT_FALSE(IsValidDate(1996, 1, 0));
    EXPECT_TRUE(IsValidTime(23, 59, 59));
    EXPECT_FALSE(IsValidTime(24, 0, 0));
    EXPECT_FALSE(IsValidTime(0, 60, 0));
    EXPECT_FALSE(IsValidTime(0, 0, -1));
}

TEST(IsoDates, DescriptorDate)
{
    SYSTEMTIME st{};
    st.wYear = 1996;
    st.wMonth = 3;
    st.wDay = 15;
    st.wHour = 12;
    st.wMinute = 30;
    st.wSecond = 7;
    BYTE d[17];
    PutDescriptorDate(d, st);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d), 16), "1996031512300700");
    EXPECT_EQ(d[16], 0);
    SYSTEMTIME back{};
    ASSERT_TRUE(ReadDescriptorDate(d, back));
    EXPECT_EQ(back.wYear, 1996);
    EXPECT_EQ(back.wSecond, 7);

    // An unset date is sixteen '0' characters, not zero bytes; only the 17th byte is a binary 0.
    // Zero bytes are the non-digit case further down.
    PutUnspecifiedDate(d);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d), 16), std::string(16, '0'));
    EXPECT_EQ(d[16], 0);
    // Unset, non-digit and unstorable dates are not taken.
    EXPECT_FALSE(ReadDescriptorDate(d, back));
    std::memset(d, 0, sizeof d);
    EXPECT_FALSE(ReadDescriptorDate(d, back));
    // Well-formed digits, but the year 2200 is refused. The case after it is refused for its hour,
    // 24.
    std::memcpy(d, "2200010100000000", 16);
    EXPECT_FALSE(ReadDescriptorDate(d, back));
    std::memcpy(d, "1999123124000000", 16);
    EXPECT_FALSE(ReadDescriptorDate(d, back));
}

TEST(IsoDosDates, WordsAndTexts)
{
    // Years count from 1900 in the argument and from 1980 in the word: 96 becomes 16 in the top
    // seven bits, above four bits of month and five of day.
    WORD d = MakeDosDate(96, 12, 31);
    EXPECT_EQ(d >> 9, 16);
    EXPECT_EQ((d >> 5) & 0xF, 12);
    EXPECT_EQ(d & 0x1F, 31);
    char text[16];
    // The text keeps the count from 1900 as it is, so 2001 prints as 101 and takes three digits.
    FormatDosDate(text, MakeDosDate(101, 2, 3));
    EXPECT_STREQ(text, "02/03/101");
    // Five bits hold the seconds in steps of two: 59 is stored as 29 and comes back as 58.
    WORD t = MakeDosTime(13, 5, 59);
    EXPECT_EQ(t & 0x1F, 29);
    FormatDosTime(text, t);
    EXPECT_STREQ(text, "13:05:58");
}

TEST(IsoDosDates, ClampToStorableRange)
{
    // Years before 1980 and after 2107 would wrap into other years.
    EXPECT_EQ(MakeDosDate(70, 1, 1), MakeDosDate(80, 1, 1));
    // Seven bits end at 127, which is 1980 + 127 = 2107, or 207 as an argument.
    EXPECT_EQ(MakeDosDate(300, 6, 1) >> 9, 127);
    EXPECT_EQ(MakeDosDate(208, 6, 1), MakeDosDate(207, 6, 1));
    // A month or day out of range never spills into the neighbouring fields.
    EXPECT_EQ(MakeDosDate(100, 40, 99), MakeDosDate(100, 12, 31));
    EXPECT_EQ(MakeDosDate(100, 0, 0), MakeDosDate(100, 1, 1));
    EXPECT_EQ(MakeDosTime(40, 70, 70), MakeDosTime(23, 59, 59));
}

TEST(IsoFields, Bcd)
{
    EXPECT_EQ(ToBcd(59), 0x59);
    EXPECT_EQ(ToBcd(0), 0x00);
    EXPECT_EQ(ToBcd(99), 0x99);
}

TEST(IsoUcs2, WidenAndNarrow)
{
    BYTE w[16];
    std::memset(w, 0xEE, sizeof w);
    AsciiToUcs2BE(w, "AB");
    EXPECT_EQ(Bytes(w, 5), (std::vector<BYTE>{0, 0x41, 0, 0x42, 0xEE}));
    std::memset(w, 0xEE, sizeof w);
    AsciiToUcs2BE(w, "");
    EXPECT_EQ(w[0], 0xEE);

    char n[8];
    std::memset(n, 'x', sizeof n);
    // The count is in source bytes. One byte is no whole unit, so the text is empty, and n[1]
    // shows that no more than one byte is written.
    Ucs2BEToAscii(n, w, 1);
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[1], 'x');
    const BYTE ab[] = {0, 0x41, 0, 0x42};
    // The same count bounds the destination: two units give "AB", and the rest of the 4 bytes is
    // filled with zeros.
    Ucs2BEToAscii(n, ab, 4);
    EXPECT_EQ(std::string(n, 4), std::string("AB\0\0", 4));
}

TEST(IsoUcs2, MultiByteCharactersAreOneUnit)
{
    // "é" is two bytes of code page text and one UCS-2 character.
    const char* name = "caf\xC3\xA9";
    EXPECT_EQ(Ucs2Length(name), 4);
    BYTE w[8] = {};
    AsciiToUcs2BE(w, name);
    EXPECT_EQ(Bytes(w, 8), (std::vector<BYTE>{0, 'c', 0, 'a', 0, 'f', 0, 0xE9}));
    char back[8] = {};
    Ucs2BEToAscii(back, w, 8);
    EXPECT_STREQ(back, name);
    // A character beyond U+FFFF has no UCS-2 form: it is one '_', never a surrogate pair.
    const char* astral = "a\xF0\x9F\x98\x80z";
    EXPECT_EQ(Ucs2Length(astral), 3);
    std::memset(w, 0xEE, sizeof w);
    AsciiToUcs2BE(w, astral);
    EXPECT_EQ(Bytes(w, 7), (std::vector<BYTE>{0, 'a', 0, '_', 0, 'z', 0xEE}));
    // A character whose code page form does not fit the destination is left out whole.
    const BYTE euro[] = {0x20, 0xAC};
    // U+20AC takes three bytes in UTF-8 and the count allows two. A partly written character would
    // leave invalid text behind.
    char small[2] = {'x', 'x'};
    Ucs2BEToAscii(small, euro, 2);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[1], 0);
}

TEST(IsoBlankFilling, ReplaceVariants)
{
    BYTE b[6] = {'A', 'B', 'C', ' ', ' ', ' '};
    ReplaceTrailingChars(b, ' ', 0, 6);
    EXPECT_EQ(Bytes(b, 6), (std::vector<BYTE>{'A', 'B', 'C', 0, 0, 0}));
    BYTE blanks[4] = {' ', ' ', ' ', ' '};
    // With no other character to stop at, the whole field is replaced.
    ReplaceTrailingChars(blanks, ' ', 0, 4);
    EXPECT_EQ(Bytes(blanks, 4), (std::vector<BYTE>(4, 0)));

    BYTE c[5] = {0, 'A', 0, 0, 0};
    ReplaceChar(c, 0, ' ', 4);
    EXPECT_EQ(Bytes(c, 5), (std::vector<BYTE>{' ', 'A', ' ', ' ', 0}));
    ReplaceChar(c, 'A', 'B', 0);
    EXPECT_EQ(c[1], 'A');

    BYTE u[5] = {0, 0, 1, 0, 0};
    // The low byte of a pair decides: 01 00 becomes 01 20 although the unit is not zero. The fifth
    // byte is half a unit and stays.
    ReplaceCharUcs2(u, 0, ' ', 5);
    EXPECT_EQ(Bytes(u, 5), (std::vector<BYTE>{0, ' ', 1, ' ', 0}));
}

TEST(IsoWildcards, Patterns)
{
    // The patterns follow DOS habits: "*.*" also takes a name without a dot, a lone "*" takes only
    // such names, and '?' may stand for no character at all, so "A?" matches "A". An empty name
    // matches nothing, and a nonzero bCase makes letter case count.
    struct Case {
        const char* pattern;
        const char* name;
        int bCase;
        int expected;
    } cases[] = {
        {"*.*", "README.TXT", 0, 1},
        {"*.*", "noext", 0, 1},
        {"*.*", "C:\\DIR\\FILE.DOC", 0, 1},
        {"*", "noext", 0, 1},
        {"*", "README.TXT", 0, 0},
        {"A?", "A", 0, 1},
        {"A?", "AB", 0, 1},
        {"A?", "ABC", 0, 0},
        {"*.TXT", "readme.txt", 0, 1},
        {"*.TXT", "readme.txt", 1, 0},
        {"*.TXT", "README.TX", 0, 0},
        {"C:*.*", "D:FILE.TXT", 0, 0},
        {"c:*.*", "C:FILE.TXT", 0, 1},
        {"\\DOCS\\*.*", "\\docs\\a.b", 0, 1},
        {"\\DOCS\\*.*", "\\OTHER\\a.b", 0, 0},
        {"R??DME.*", "README.md", 0, 1},
        {"*.*", "", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.pattern, c.name, c.bCase), c.expected) << c.pattern << " / " << c.name;
}

} // namespace
