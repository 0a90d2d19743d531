/*
 * These tests cover CString as a value type: building, comparing, cutting, searching, editing,
 * formatting and direct buffer access. Most of them compare the text as a C string; lengths are
 * checked separately where a NUL inside the text or the buffer calls matter.
 */
#include "platform/classlib/core/cstring.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CStringTest, BuildsCopiesAndConcatenates)
{
    CString a("abc");
    CString b = a;
    b += "def";
    b += 'g';
    // The copy was changed by the appends above, and the original must not follow it.
    EXPECT_STREQ(a, "abc");
    EXPECT_STREQ(b, "abcdefg");
    EXPECT_EQ(b.GetLength(), 7);
    EXPECT_STREQ("x" + a + 'y' + CString("z"), "xabcyz");
    CString self("ab");
    // The source lies in the very buffer that may be moved to make room, so the append must not
    // read it after it is gone.
    self += self;
    EXPECT_STREQ(self, "abab");
    CString moved(std::move(b));
    EXPECT_STREQ(moved, "abcdefg");
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_STREQ(CString('-', 3), "---");
    // The explicit length keeps the NUL as an ordinary character, and comparison goes on behind
    // it: the two texts differ only in their third byte.
    CString withNul("a\0b", 3);
    EXPECT_EQ(withNul.GetLength(), 3);
    EXPECT_FALSE(withNul == CString("a\0c", 3));
}

TEST(CStringTest, ComparesBytesAndFoldsOnlyAsciiCase)
{
    CString s("Hello");
    EXPECT_TRUE(s == "Hello");
    EXPECT_TRUE("Hello" == s);
    EXPECT_TRUE(s != "hello");
    EXPECT_EQ(s.CompareNoCase("hELLO"), 0);
    // The first difference is at index 3, where 'l' sorts before 'p'.
    EXPECT_LT(s.Compare("Help"), 0);
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE(CString("b") >= "a");
    // A multi-byte character is not folded.
    EXPECT_NE(CString("\xC3\xA9").CompareNoCase("\xC3\x89"), 0);
    CString u("a\xC3\xA9z");
    u.MakeUpper();
    EXPECT_STREQ(u, "A\xC3\xA9Z");
}

TEST(CStringTest, ExtractsAndClampsRanges)
{
    CString s("abcdef");
    // A negative start becomes 0 without shortening the count, so Mid(-3, 2) gives "ab". Counts
    // past the end are cut, and a start past the end gives an empty string.
    struct Case { CString got; const char* want; } cases[] = {
        {s.Mid(2), "cdef"},     {s.Mid(2, 2), "cd"},  {s.Mid(-3, 2), "ab"},
        {s.Mid(4, 100), "ef"},  {s.Mid(10), ""},      {s.Left(3), "abc"},
        {s.Left(-1), ""},       {s.Left(99), "abcdef"}, {s.Right(2), "ef"},
        {s.Right(99), "abcdef"}, {s.SpanIncluding("abx"), "ab"},
        {s.SpanExcluding("dq"), "abc"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.got, c.want);
    EXPECT_EQ(s.GetAt(1), 'b');
    EXPECT_EQ(s[5], 'f');
    s.SetAt(0, 'A');
    EXPECT_STREQ(s, "Abcdef");
}

TEST(CStringTest, FindsCharactersAndSubstrings)
{
    CString s("a\\b\\c.txt");
    EXPECT_EQ(s.Find('\\'), 1);
    // The result counts from the start of the string, not from the index where the search began.
    EXPECT_EQ(s.Find('\\', 2), 3);
    EXPECT_EQ(s.ReverseFind('\\'), 3);
    EXPECT_EQ(s.Find("c.t"), 4);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_EQ(s.Find("b", 99), -1);
    EXPECT_EQ(s.FindOneOf(".:"), 5);
    EXPECT_EQ(s.FindOneOf("#"), -1);
}

TEST(CStringTest, TrimsReplacesAndEdits)
{
    CString s("  \t text \r\n");
    s.TrimLeft();
    s.TrimRight();
    EXPECT_STREQ(s, "text");
    CString t("xxabcxx");
    t.TrimLeft('x');
    // The argument is a set of characters, not a suffix: from "abcxx" both x and then c are
    // removed.
    t.TrimRight("xc");
    EXPECT_STREQ(t, "ab");
    CString r("a.b.c");
    // Replace returns the number of replacements, while Remove below returns the characters
    // removed: two "//" pairs make 4.
    EXPECT_EQ(r.Replace('.', '\\'), 2);
    EXPECT_STREQ(r, "a\\b\\c");
    EXPECT_EQ(r.Replace("\\", "//"), 2);
    EXPECT_STREQ(r, "a//b//c");
    EXPECT_EQ(r.Remove('/'), 4);
    EXPECT_STREQ(r, "abc");
    r.Insert(1, "XY");
    r.Delete(0);
    EXPECT_STREQ(r, "XYbc");
    r.MakeReverse();
    EXPECT_STREQ(r, "cbYX");
    r.MakeLower();
    EXPECT_STREQ(r, "cbyx");
}

TEST(CStringTest, FormatsWithThirtyTwoBitLongs)
{
    CString s;
    LONG l = -5;
    DWORD dw = 0xFFFFFFFFu;
    // LONG and DWORD have 32 bits here, but %ld and %lu mean 64 bits to the C library on many
    // 64-bit systems, so Format has to match the width itself. It also takes a CString directly
    // for %s, and %I64d for the 64-bit value.
    s.Format("%ld bytes %lu %s %02u:%02u %I64d %c", l, dw, CString("name"), 3u, 7, 1LL << 40, 'Z');
    EXPECT_STREQ(s, "-5 bytes 4294967295 name 03:07 1099511627776 Z");
    s.Format("%.2f|%5s|%-3d|%%|%X", 1.005 * 2, "ab", 4, 255u);
    EXPECT_STREQ(s, "2.01|   ab|4  |%|FF");
    char buf[] = "arr";
    s.Format("%s", buf);
    EXPECT_STREQ(s, "arr");
}

TEST(CStringTest, BufferAccessFollowsTheCallersLength)
{
    CString s("abc");
    char* p = s.GetBuffer(10);
    std::strcpy(p, "hello worl");   // ten characters and the terminator
    // The given length cuts the text to its first five characters. Without an argument, as below,
    // the length is found from the terminator.
    s.ReleaseBuffer(5);
    EXPECT_STREQ(s, "hello");
    p = s.GetBuffer(20);
    std::strcpy(p, "xy");
    s.ReleaseBuffer();
    EXPECT_STREQ(s, "xy");
    EXPECT_EQ(s.GetLength(), 2);
    // The length is 3 at once, so no release is needed. Index 2 held the terminator of "xy" and
    // now belongs to the text.
    p = s.GetBufferSetLength(3);
    p[2] = 'z';
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s[2], 'z');
    CString e;
    e.GetBuffer(0);
    e.ReleaseBuffer();
    EXPECT_TRUE(e.IsEmpty());
}
