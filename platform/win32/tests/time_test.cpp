/*
 * Checks time conversion, the tick clock, the reported Windows version and the UTF-8 text
 * functions against fixed expected values. Most conversions are run forwards and then back, so an
 * error in either direction shows up. Time zone, test clocks and the version setting are
 * process-wide; the tests set them, read the results and then clear them. Calls that must fail are
 * checked for their return value and, where it matters, for the error code they leave.
 */
#include "platform/win32/codepage.h"
#include "platform/win32/system.h"
#include "platform/win32/version.h"
#include "platform/win32/wintime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Builds a SYSTEMTIME in UTC or local time as the caller means it. The day of the week stays 0,
// since the conversion to FILETIME does not use it and the way back works it out.
SYSTEMTIME Fields(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms = 0)
{
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

TEST(Win32Time, CalendarConversions)
{
    struct Case {
        SYSTEMTIME st;
        // Counts 100-ns steps since 1601. For 1970 that is 11644473600 seconds × 10000000 =
        // 116444736000000000.
        ULONGLONG quad;
        WORD dayOfWeek;
    };
    const Case cases[] = {
        {Fields(1601, 1, 1, 0, 0, 0), 0, 1},                      // the epoch, a Monday
        {Fields(1970, 1, 1, 0, 0, 0), 116444736000000000ULL, 4},  // Thursday
        {Fields(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ULL, 2},
        {Fields(1999, 12, 31, 23, 59, 59, 999), 125911583999990000ULL, 5},
        {Fields(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ULL, 5},
    };
    for (const auto& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
        EXPECT_EQ(c.quad, VxFileTimeToQuad(ft)) << c.st.wYear;
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(c.st.wYear, back.wYear);
        EXPECT_EQ(c.st.wMonth, back.wMonth);
        EXPECT_EQ(c.st.wDay, back.wDay);
        EXPECT_EQ(c.st.wHour, back.wHour);
        EXPECT_EQ(c.st.wMinute, back.wMinute);
        EXPECT_EQ(c.st.wSecond, back.wSecond);
        EXPECT_EQ(c.st.wMilliseconds, back.wMilliseconds);
        // The input carries day 0 in every case, so a correct weekday here must have been
        // calculated from the date. Sunday counts as 0.
        EXPECT_EQ(c.dayOfWeek, back.wDayOfWeek) << c.st.wYear;
    }
    // Fields out of range are refused.
    for (const SYSTEMTIME& bad : {Fields(1600, 12, 31, 0, 0, 0), Fields(2001, 13, 1, 0, 0, 0),
             Fields(2001, 4, 31, 0, 0, 0), Fields(1900, 2, 29, 0, 0, 0), Fields(2001, 1, 1, 24, 0, 0),
             Fields(2001, 1, 1, 0, 60, 0), Fields(2001, 1, 1, 0, 0, 60), Fields(2001, 1, 1, 0, 0, 0, 1000),
             Fields(2001, 1, 0, 0, 0, 0)}) {
        // Each entry breaks one rule: 1600 lies before the epoch, 1900 is no leap year because it
        // does not divide by 400, April has 30 days, and 1000 milliseconds is one too many.
        FILETIME ft;
        EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft)) << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
    }
    // The top bit makes the value negative when read as a signed 64-bit number, and such times are
    // refused.
    FILETIME tooLarge = VxFileTimeFromQuad(0x8000000000000000ULL);
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));

    // Unix time keeps 100-ns precision.
    const FILETIME ft = VxFileTimeFromUnix(1700000000, 123456789);
    int64_t s;
    uint32_t ns;
    VxFileTimeToUnix(ft, &s, &ns);
    EXPECT_EQ(1700000000, s);
    // 123456789 ns holds 1234567 whole steps of 100 ns, so 123456700 comes back and the last 89 ns
    // are dropped.
    EXPECT_EQ(123456700u, ns);
    // The year 1601 lies 11644473600 seconds before 1970. An earlier moment has no FILETIME, so
    // the result stops at 0 instead of wrapping to a huge number.
    EXPECT_EQ(0u, VxFileTimeToQuad(VxFileTimeFromUnix(-20000000000LL)));

    // The low half of a is 5 and that of b is 0, while only b has a high half. Comparing the low
    // halves first would give the wrong order.
    const FILETIME a = VxFileTimeFromQuad(5), b = VxFileTimeFromQuad(0x100000000ULL);
    EXPECT_EQ(-1, CompareFileTime(&a, &b));
    EXPECT_EQ(1, CompareFileTime(&b, &a));
    EXPECT_EQ(0, CompareFileTime(&a, &a));
}

TEST(Win32Time, DosDateAndTimeWords)
{
    struct Case {
        SYSTEMTIME st;
        // The date word holds year minus 1980 from bit 9, month from bit 5 and day below. The time
        // word holds hours from bit 11, minutes from bit 5 and seconds halved. The end of 2107
        // gives (127 << 9) | (12 << 5) | 31 = 0xFF9F.
        WORD date, time;
    };
    const Case cases[] = {
        {Fields(1980, 1, 1, 0, 0, 0), 0x0021, 0x0000},
        {Fields(2107, 12, 31, 23, 59, 58), 0xFF9F, 0xBF7D},
        {Fields(1996, 3, 15, 12, 30, 0), static_cast<WORD>((16 << 9) | (3 << 5) | 15), static_cast<WORD>((12 << 11) | (30 << 5))},
        {Fields(2000, 2, 29, 1, 2, 4), static_cast<WORD>((20 << 9) | (2 << 5) | 29), static_cast<WORD>((1 << 11) | (2 << 5) | 2)},
    };
    for (const auto& c : cases) {
        FILETIME ft, back;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        WORD date = 0, time = 0;
        ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time)) << c.st.wYear;
        EXPECT_EQ(c.date, date) << c.st.wYear;
        EXPECT_EQ(c.time, time) << c.st.wYear;
        ASSERT_TRUE(DosDateTimeToFileTime(date, time, &back));
        // An exact round trip is possible because all the cases have even seconds and no
        // milliseconds.
        EXPECT_EQ(VxFileTimeToQuad(ft), VxFileTimeToQuad(back));
    }
    // Odd seconds lose one; the years outside 1980-2107 have no DOS form.
    FILETIME ft;
    SYSTEMTIME odd = Fields(2001, 6, 1, 23, 59, 59, 500);
    ASSERT_TRUE(SystemTimeToFileTime(&odd, &ft));
    WORD date, time;
    ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time));
    // 59.5 seconds is cut to 29 two-second steps. Rounding up would give 30, which stands for 60
    // seconds and is refused below.
    EXPECT_EQ(29, time & 0x1F);
    for (const SYSTEMTIME& out : {Fields(1979, 12, 31, 23, 59, 59), Fields(2108, 1, 1, 0, 0, 0)}) {
        ASSERT_TRUE(SystemTimeToFileTime(&out, &ft));
        EXPECT_FALSE(FileTimeToDosDateTime(&ft, &date, &time)) << out.wYear;
    }
    // Words that name no real date or time are refused.
    const WORD goodDate = 0x0021;
    // In order: month 0, month 13, day 0, 29 February 2001, hour 24, minute 60, and 30 two-second
    // steps.
    for (const auto& [d, t] : std::vector<std::pair<WORD, WORD>>{{0x0001, 0}, {0x01A1, 0}, {0x0020, 0},
             {static_cast<WORD>((21 << 9) | (2 << 5) | 29), 0}, {goodDate, static_cast<WORD>(24 << 11)},
             {goodDate, static_cast<WORD>(60 << 5)}, {goodDate, 30}}) {
        EXPECT_FALSE(DosDateTimeToFileTime(d, t, &ft)) << std::hex << d << " " << t;
    }
}

TEST(Win32Time, LocalTimeFollowsTheZoneAtThatMoment)
{
    const char* old = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv. After this, old
    // only tells whether TZ was set at all.
    const std::string saved = old ? old : "";
    // POSIX counts the offset westwards, so CET-1 is one hour ahead of UTC. Summer time runs from
    // the last Sunday in March to the last Sunday in October. Spelling the rule out avoids any
    // need for a zone database, and tzset makes the C library read it.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    struct Case {
        SYSTEMTIME utc;
        WORD localHour;
    };
    // Winter adds one hour (12 to 13), summer two (12 to 14), and 23:30 on New Year's Eve passes
    // midnight to hour 0. The offset must come from the date converted, not from today's.
    for (const Case& c : {Case{Fields(2024, 1, 15, 12, 0, 0), 13}, Case{Fields(2024, 7, 15, 12, 0, 0), 14},
             Case{Fields(2024, 12, 31, 23, 30, 0), 0}}) {
        FILETIME utc, local, back;
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        SYSTEMTIME st;
        FileTimeToSystemTime(&local, &st);
        EXPECT_EQ(c.localHour, st.wHour) << c.utc.wMonth;
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(VxFileTimeToQuad(utc), VxFileTimeToQuad(back)) << c.utc.wMonth;
    }
    // A fixed time of day serves every clock reading.
    SYSTEMTIME fixed = Fields(1997, 3, 7, 16, 4, 9);
    FILETIME fixedFt;
    ASSERT_TRUE(SystemTimeToFileTime(&fixed, &fixedFt));
    VxSetTestTimeOfDay(&fixedFt);
    SYSTEMTIME now, local;
    // Both readings are taken before the fixed time is removed, and the checks follow afterwards,
    // so the real time of day is back by then.
    GetSystemTime(&now);
    GetLocalTime(&local);
    VxSetTestTimeOfDay(nullptr);
    EXPECT_EQ(1997, now.wYear);
    EXPECT_EQ(16, now.wHour);
    // 7 March lies before the start of summer time, so local time is 16 + 1 = 17. That day was a
    // Friday, number 5.
    EXPECT_EQ(17, local.wHour);
    EXPECT_EQ(5, local.wDayOfWeek);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(Win32Time, TestClockMakesLongTimeOutsRunAtOnce)
{
    // The steady clock measures real time apart from the test clock, which lets the end of this
    // part prove that nothing really waited.
    const auto start = std::chrono::steady_clock::now();
    // A reading returns the current value and then adds the step: 0xFFFFFF00, 0xFFFFFF80, and 0x80
    // more wraps to 0.
    VxSetTestClock(0xFFFFFF00u, 0x80);
    EXPECT_TRUE(VxTestClockActive());
    EXPECT_EQ(0xFFFFFF00u, GetTickCount());
    EXPECT_EQ(0xFFFFFF80u, GetTickCount());
    EXPECT_EQ(0x00000000u, GetTickCount()) << "the 32-bit count wraps";

    // A 60-second spin on the tick count, restarting at a wrap, as the drivers wait.
    VxSetTestClock(0xFFFF0000u, 1);
    DWORD begin = GetTickCount();
    int reads = 0;
    while (true) {
        const DWORD now = GetTickCount();
        ++reads;
        if (now < begin)
            begin = now;
        else if (now - begin > 60000)
            break;
    }
    // The step is 1, so the n-th reading in the loop lies n ahead of begin. The limit of 60000 is
    // passed at reading 60001.
    EXPECT_GT(reads, 60000);

    const DWORD before = GetTickCount();
    // On the test clock, Sleep moves the count forward instead of waiting. The count wraps on the
    // way, but the unsigned subtraction below still gives the true distance.
    Sleep(20000);
    EXPECT_GE(GetTickCount() - before, 20000u);
    VxAdvanceTestClock(5000);
    EXPECT_GE(GetTickCount() - before, 25000u);
    VxClearTestClock();
    EXPECT_FALSE(VxTestClockActive());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // The real clock: Sleep waits at least as long as asked.
    const DWORD t0 = GetTickCount();
    Sleep(30);
    // One millisecond less than asked is accepted, which leaves room for rounding in
    // whole-millisecond ticks.
    EXPECT_GE(GetTickCount() - t0, 29u);
}

TEST(Win32Version, NtByDefaultWindows95OnRequest)
{
    // A value inherited from the caller's environment would hide the default, so it is removed
    // first.
    unsetenv("VEXMARA_WINDOWS");
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), info.dwPlatformId);
    EXPECT_EQ(4u, info.dwMajorVersion);
    EXPECT_EQ(0u, info.dwMinorVersion);
    // The top bit of GetVersion is clear on NT and set on Windows 95; the lowest byte is the major
    // version.
    EXPECT_EQ(0u, GetVersion() & 0x80000000u);
    EXPECT_EQ(4u, GetVersion() & 0xFF);
    EXPECT_FALSE(VxIsWindows95());

    setenv("VEXMARA_WINDOWS", "95", 1);
    // The changed answer shows that the variable is not read just once at the start, so a test can
    // switch versions while running.
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS), info.dwPlatformId);
    EXPECT_EQ(4u, info.dwMajorVersion);
    EXPECT_EQ(0u, info.dwMinorVersion);
    // On Windows 95 the build number is the low word only; the high word repeats the version, so
    // it is masked off.
    EXPECT_EQ(950u, info.dwBuildNumber & 0xFFFF);
    EXPECT_NE(0u, GetVersion() & 0x80000000u);
    EXPECT_TRUE(VxIsWindows95());
    unsetenv("VEXMARA_WINDOWS");

    // A size smaller than the structure is refused, since the caller may not have room for all
    // fields.
    info.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

TEST(Win32CodePage, WideningAndNarrowing)
{
    EXPECT_EQ(65001u, GetACP());
    const char* text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80"; // "Grüße € 😀"
    // Length -1 means up to and including the closing zero, and an output size of 0 asks only for
    // the room needed.
    const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    EXPECT_EQ(11, units); // 9 characters, the last one two units, and the zero
    std::u16string wide(static_cast<size_t>(units), u'\0');
    ASSERT_EQ(units, MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units));
    EXPECT_EQ(u'\u00FC', wide[2]);
    EXPECT_EQ(u'\u20AC', wide[6]);
    // U+1F600 does not fit one 16-bit unit, so it becomes the surrogate pair D83D DE00 at places 8
    // and 9.
    EXPECT_EQ(0xD83D, wide[8]);
    EXPECT_EQ(0xDE00, wide[9]);
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units - 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    ASSERT_EQ(bytes, WideCharToMultiByte(CP_ACP, 0, wide.data(), units, narrow.data(), bytes, nullptr, nullptr));
    EXPECT_STREQ(text, narrow.c_str());
    BOOL usedDefault = FALSE;
    // UTF-8 can express every character, so Windows refuses a default character or a used flag for
    // it.
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, "?", &usedDefault));

    // Malformed input: replaced, or refused on request.
    WCHAR w[4];
    EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "a\xFF" "b", 3, w, 4));
    EXPECT_EQ(0xFFFD, w[1]);
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\xFF" "b", 3, w, 4));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
    EXPECT_EQ(2, MultiByteToWideChar(CP_ACP, 0, "\xC0\xAF", 2, w, 4)) << "an overlong form is two bad bytes";
    // A high surrogate without its partner has no UTF-8 form. It turns into U+FFFD, three bytes,
    // which with the x makes 4.
    const WCHAR lone[] = {0xD800, u'x'};
    char out[8];
    ASSERT_EQ(4, WideCharToMultiByte(CP_ACP, 0, lone, 2, out, 8, nullptr, nullptr));
    EXPECT_EQ(std::string("\xEF\xBF\xBDx"), std::string(out, 4));
}

TEST(Win32CodePage, Ucs2ByteStringsAndCharacterCounts)
{
    struct Case {
        const char* utf8;
        // The expected bytes contain zeros, so the cases give the length explicitly; a plain
        // literal would stop at the first one.
        std::string be;
        size_t units;
        size_t chars;
    };
    const Case cases[] = {
        {"AB", std::string("\x00" "A" "\x00" "B", 4), 2, 2},
        {"\xC3\xA9", std::string("\x00\xE9", 2), 1, 1},
        {"\xE2\x82\xAC", std::string("\x20\xAC", 2), 1, 1},
        {"\xF0\x9F\x98\x80", std::string("\xD8\x3D\xDE\x00", 4), 2, 1},
        {"", std::string(), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.be, VxUtf8ToUcs2BE(c.utf8)) << c.utf8;
        // The little-endian form is the same data with the two bytes of each unit swapped.
        std::string le = c.be;
        for (size_t i = 0; i + 1 < le.size(); i += 2)
            std::swap(le[i], le[i + 1]);
        EXPECT_EQ(le, VxUtf8ToUcs2LE(c.utf8)) << c.utf8;
        EXPECT_EQ(c.utf8, VxUcs2BEToUtf8(c.be.data(), c.be.size()));
        EXPECT_EQ(c.utf8, VxUcs2LEToUtf8(le.data(), le.size()));
        EXPECT_EQ(c.units, VxUcs2Length(c.utf8)) << c.utf8;
        EXPECT_EQ(c.chars, VxCharCount(c.utf8)) << c.utf8;
    }
    EXPECT_EQ("A", VxUcs2BEToUtf8("\x00" "A" "\x00", 3)) << "an odd last byte is ignored";

    const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a é € 😀
    // The characters take 1, 2, 3 and 4 bytes but 1, 1, 1 and 2 units. Three units cover 1 + 2 + 3
    // = 6 bytes; a fourth would split the pair, so the cut stays at 6.
    EXPECT_EQ(6u, VxUtf8PrefixForUcs2Units(mixed, 3));
    EXPECT_EQ(6u, VxUtf8PrefixForUcs2Units(mixed, 4)) << "the last character needs two units";
    EXPECT_EQ(10u, VxUtf8PrefixForUcs2Units(mixed, 5));
    EXPECT_EQ(0u, VxUtf8PrefixForUcs2Units(mixed, 0));

    EXPECT_TRUE(VxIsSingleChar("a"));
    EXPECT_TRUE(VxIsSingleChar("\xC3\xA9"));
    EXPECT_TRUE(VxIsSingleChar("\xFF"));
    EXPECT_FALSE(VxIsSingleChar("ab"));
    EXPECT_FALSE(VxIsSingleChar(""));
    EXPECT_FALSE(VxIsSingleChar("\xC3\xA9x"));
    EXPECT_TRUE(VxIsSingleChar("\xC3")) << "a cut sequence is one bad byte, which counts as a character";
    EXPECT_TRUE(VxIsMultiByteChar(mixed, 1));
    EXPECT_FALSE(VxIsMultiByteChar(mixed, 0));
    // Four whole characters and one bad byte, which counts as a character of its own.
    EXPECT_EQ(5u, VxCharCount(mixed + "\xFF"));

    const char* p = mixed.c_str();
    // Steps move by whole characters: from byte 1 the two-byte é leads to byte 3, and going back
    // from byte 10 skips four bytes to 6.
    const char* q = CharNextA(p);
    EXPECT_EQ(p + 1, q);
    q = CharNextA(q);
    EXPECT_EQ(p + 3, q);
    EXPECT_EQ(p + 1, CharPrevA(p, q));
    EXPECT_EQ(p + 6, CharPrevA(p, p + 10));
}

} // namespace
