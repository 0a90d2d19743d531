/*
 * Checks the text helpers, the comparison of directory entries and a few system queries against
 * fixed results. Most cases are tables of input and expected text, with edge values such as
 * midnight, negative numbers and odd byte counts. The system queries depend on the machine: they
 * expect no drive Q and a VEXMARA_HOME variable that names a place with free space.
 */
#include "ModelTestUtil.h"
#include "mastering/model/Utility.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// A file time of a local date and time.
FILETIME Local(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s)
{
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    FILETIME local, utc;
    SystemTimeToFileTime(&st, &local);
    // The table gives local times but the formatters take a UTC file time, so the expected text is
    // the local time whatever the zone.
    LocalFileTimeToFileTime(&local, &utc);
    return utc;
}

} // namespace

TEST(Utility, DatesAndTimes)
{
    char buf[kFileDateTextSize];
    // Hours 0 and 12 both print as 12, told apart by AM and PM. Month, day and year lose their
    // leading zeros, so 2001 gives "1", while minutes and seconds keep two digits.
    struct {
        FILETIME t;
        const char* date;
        const char* time;
    } cases[] = {
        {Local(1999, 12, 31, 0, 5, 9), "12/31/99", "12:05:09AM"},
        {Local(2001, 1, 2, 12, 0, 0), "1/2/1", "12:00:00PM"},
        {Local(2026, 7, 4, 23, 59, 59), "7/4/26", "11:59:59PM"},
        {Local(2010, 10, 10, 11, 30, 0), "10/10/10", "11:30:00AM"},
    };
    for (const auto& c : cases) {
        // The return value is the text length without the terminator.
        EXPECT_EQ(FormatFileDate(buf, c.t), static_cast<int>(std::strlen(c.date)));
        EXPECT_STREQ(buf, c.date);
        EXPECT_EQ(FormatFileTime(buf, c.t), static_cast<int>(std::strlen(c.time)));
        EXPECT_STREQ(buf, c.time);
    }
}

TEST(Utility, TextHelpers)
{
    CString r;
    // The shortened path has exactly 20 characters, so a length equal to the limit is accepted.
    EXPECT_EQ(std::string(AbbreviatePath(r, "C:\\ALPHA\\BETA\\GAMMA\\FILE.TXT", 20)), "C:\\..\\GAMMA\\FILE.TXT");
    EXPECT_EQ(std::string(AbbreviatePath(r, "C:\\ALPHA\\BETA\\GAMMA\\FILE.TXT", 40)), "C:\\ALPHA\\BETA\\GAMMA\\FILE.TXT");
    // The last name is never cut: the result has 27 characters although the limit is 10.
    EXPECT_EQ(std::string(AbbreviatePath(r, "C:\\ALPHA\\AVERYLONGFILENAME.TXT", 10)), "C:\\..\\AVERYLONGFILENAME.TXT");
    EXPECT_EQ(std::string(AbbreviatePath(r, "NOBACKSLASHATALLHERE", 5)), "NOBACKSLASHATALLHERE");
    EXPECT_EQ(std::string(AbbreviatePath(r, "\\LEADING\\SLASH\\NAME", 5)), "\\LEADING\\SLASH\\NAME");
    // Native paths: the first folder below the root stays, with "../" for what is left out.
    EXPECT_EQ(std::string(AbbreviatePath(r, "/home/user/music/album/track01.wav", 24)), "/home/../track01.wav");
    // With "album/" the text has 26 characters, which fits in 30 but not in the 24 of the case
    // before.
    EXPECT_EQ(std::string(AbbreviatePath(r, "/home/user/music/album/track01.wav", 30)), "/home/../album/track01.wav");
    EXPECT_EQ(std::string(AbbreviatePath(r, "/averyveryverylongfolder", 10)), "/averyveryverylongfolder");

    // The longest number here, "2,147,483,647", needs 14 bytes with its terminator.
    char buf[16];
    struct {
        LONG v;
        const char* text;
    } numbers[] = {{1000000, "1,000,000"}, {999, "999"}, {1000, "1,000"}, {0, "0"},
                   {-1000, "-1,000"}, {-100, "-100"}, {2147483647, "2,147,483,647"}};
    for (const auto& n : numbers) {
        FormatThousands(n.v, buf);
        EXPECT_STREQ(buf, n.text);
    }

    BYTE bytes[] = {1, 2, 3, 4, 5};
    // The last byte of an odd count has no partner and stays in place.
    SwapBytes16(bytes, 5);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 5), (std::vector<BYTE>{2, 1, 4, 3, 5}));
    SwapBytes16(bytes, 1);
    EXPECT_EQ(bytes[0], 2);
}

TEST(Utility, CompareFindData)
{
    WIN32_FIND_DATAA folderZ = FindData("Z", FILE_ATTRIBUTE_DIRECTORY);
    WIN32_FIND_DATAA fileA = FindData("A", FILE_ATTRIBUTE_NORMAL, 10, "", 5);
    WIN32_FIND_DATAA fileB = FindData("b", FILE_ATTRIBUTE_NORMAL, 20, "", 3);
    // Even keys sort upwards and the odd key after each reverses it. By name a folder goes before
    // a file even when its name is later, and the reversed key moves it behind.
    EXPECT_EQ(CompareFindData(&folderZ, &fileA, 0), -1);
    EXPECT_EQ(CompareFindData(&folderZ, &fileA, 1), 1);
    EXPECT_EQ(CompareFindData(&fileA, &fileB, 0), -1);
    EXPECT_EQ(CompareFindData(&fileA, &fileB, 1), 1);
    EXPECT_EQ(CompareFindData(&fileA, &fileB, 2), -1);
    EXPECT_EQ(CompareFindData(&fileA, &fileB, 3), 1);
    EXPECT_EQ(CompareFindData(&fileA, &fileB, 4), 1);
    EXPECT_EQ(CompareFindData(&fileA, &fileB, 5), -1);
    EXPECT_EQ(CompareFindData(&fileA, &fileA, 0), 0);
    // A null entry sorts last, and an unknown key such as 6 makes any two entries equal.
    EXPECT_EQ(CompareFindData(&fileA, nullptr, 0), -1);
    EXPECT_EQ(CompareFindData(nullptr, &fileA, 0), 1);
    EXPECT_EQ(CompareFindData(&fileA, &fileB, 6), 0);
}

TEST(Utility, SystemQueries)
{
    EXPECT_EQ(GetDriveFreeBytes('Q'), 0u);
    EXPECT_GT(GetDriveFreeBytes(std::getenv("VEXMARA_HOME")), 0u);
    // A sum of 1 means that exactly one of the two answers is true.
    EXPECT_EQ(IsWindowsNT() + IsWindows95(), 1);
    EXPECT_EQ(IsWindowsNT4OrLater(), IsWindowsNT());
    DWORD before = GetTickCount();
    WaitMilliseconds(20);
    // The unsigned difference stays right even if the tick counter wraps between the two readings.
    EXPECT_GT(GetTickCount() - before, 20u);
}
