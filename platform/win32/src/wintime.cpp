/*
 * Converts between FILETIME, SYSTEMTIME, DOS and Unix times, and supplies the time of day, the
 * tick count and sleeping. The conversions meet in one 64-bit number, the count of 100-ns units
 * since 1601, which FieldsToQuad builds from calendar fields and QuadToFields takes apart again.
 * Two separate overrides serve tests: a fixed time of day behind a mutex, read by NowQuad, and a
 * tick clock in atomics, read by GetTickCount64 and moved on by Sleep. Setting one does not affect
 * the other.
 */
#include "platform/win32/wintime.h"

#include "platform/win32/system.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <time.h>

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kEpochDifference = 11644473600LL; // seconds from 1601-01-01 to 1970-01-01
constexpr ULONGLONG kMaxFileTime = 0x7FFFFFFFFFFFFFFFULL;
constexpr int64_t kDaysTo1970 = 134774; // days from 1601-01-01 to 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last. For 1970-01-01 this gives y 1969, era 4, yoe 369, doy 306 and doe 135080,
    // and 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The -3 turns into a large unsigned number here, and the sum wraps round to m - 3.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of doe before dividing by 365, so that the last day of a leap year
    // does not count as the start of the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12; FieldsToQuad tests it before it calls this.
unsigned DaysInMonth(int64_t y, unsigned m)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Calendar fields to 100-ns units since 1601, after checking them; false when out of range.
bool FieldsToQuad(int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
    unsigned ms, ULONGLONG* out)
{
    // The year limits keep the product below under 2^63 and the day count from going negative.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59 || ms > 999)
        return false;
    const int64_t days = DaysFromCivil(year, month, day) + kDaysTo1970;
    const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    *out = static_cast<ULONGLONG>(seconds) * kTicksPerSecond + static_cast<ULONGLONG>(ms) * 10000;
    return true;
}

void QuadToFields(ULONGLONG q, SYSTEMTIME* st)
{
    const ULONGLONG seconds = q / kTicksPerSecond;
    const int64_t days = static_cast<int64_t>(seconds / 86400);
    const unsigned rest = static_cast<unsigned>(seconds % 86400);
    int64_t y;
    unsigned m, d;
    CivilFromDays(days - kDaysTo1970, &y, &m, &d);
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    st->wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
    st->wHour = static_cast<WORD>(rest / 3600);
    st->wMinute = static_cast<WORD>(rest / 60 % 60);
    st->wSecond = static_cast<WORD>(rest % 60);
    st->wMilliseconds = static_cast<WORD>(q / 10000 % 1000);
}

// Offset of local time from UTC, in seconds, at the given instant.
int64_t LocalOffsetAt(int64_t unixSeconds)
{
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm tmv;
    if (!localtime_r(&t, &tmv))
        return 0;
    return tmv.tm_gmtoff;
}

// The tick clock of the tests. While g_testClock is false, the other two values have no effect on
// ticks or sleeping.
std::atomic<bool> g_testClock{false};
std::atomic<uint64_t> g_testNow{0};
std::atomic<uint32_t> g_testStep{1};

// Guards the two variables below together, so that a reader never pairs the flag with a
// half-written time.
std::mutex g_dayMutex;
bool g_fixedDay = false;
FILETIME g_fixedDayTime{};

ULONGLONG NowQuad()
{
    {
        std::lock_guard<std::mutex> lock(g_dayMutex);
        if (g_fixedDay)
            return VxFileTimeToQuad(g_fixedDayTime);
    }
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return VxFileTimeToQuad(VxFileTimeFromTimespec(ts));
}

// Milliseconds since boot. CLOCK_BOOTTIME also counts time spent suspended; CLOCK_MONOTONIC, the
// fallback, does not.
uint64_t RealTickMs()
{
    struct timespec ts;
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

} // namespace

ULONGLONG VxFileTimeToQuad(const FILETIME& ft)
{
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME VxFileTimeFromQuad(ULONGLONG value)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(value);
    ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return ft;
}

// Times before 1601 become 0, and anything finer than 100 ns is dropped. Unix time 0 gives
// 116444736000000000.
FILETIME VxFileTimeFromUnix(int64_t seconds, uint32_t nanoseconds)
{
    const int64_t since1601 = seconds + kEpochDifference;
    if (since1601 < 0)
        return VxFileTimeFromQuad(0);
    return VxFileTimeFromQuad(static_cast<ULONGLONG>(since1601) * kTicksPerSecond + nanoseconds / 100);
}

FILETIME VxFileTimeFromTimespec(const struct timespec& ts)
{
    return VxFileTimeFromUnix(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec));
}

void VxFileTimeToUnix(const FILETIME& ft, int64_t* seconds, uint32_t* nanoseconds)
{
    const ULONGLONG q = VxFileTimeToQuad(ft);
    if (seconds)
        *seconds = static_cast<int64_t>(q / kTicksPerSecond) - kEpochDifference;
    if (nanoseconds)
        *nanoseconds = static_cast<uint32_t>(q % kTicksPerSecond) * 100;
}

time_t VxFileTimeToTimeT(const FILETIME& ft)
{
    int64_t s;
    VxFileTimeToUnix(ft, &s, nullptr);
    return static_cast<time_t>(s);
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime)
{
    if (lpSystemTimeAsFileTime)
        *lpSystemTimeAsFileTime = VxFileTimeFromQuad(NowQuad());
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime)
{
    if (lpSystemTime)
        QuadToFields(NowQuad(), lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
    if (!lpSystemTime)
        return;
    FILETIME utc = VxFileTimeFromQuad(NowQuad()), local;
    // Fails when a zone west of UTC would take the time below 1601; UTC is then reported instead.
    if (!FileTimeToLocalFileTime(&utc, &local))
        local = utc;
    QuadToFields(VxFileTimeToQuad(local), lpSystemTime);
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime)
{
    if (!lpFileTime || !lpSystemTime || VxFileTimeToQuad(*lpFileTime) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QuadToFields(VxFileTimeToQuad(*lpFileTime), lpSystemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime)
{
    ULONGLONG q;
    if (!lpSystemTime || !lpFileTime ||
        !FieldsToQuad(lpSystemTime->wYear, lpSystemTime->wMonth, lpSystemTime->wDay, lpSystemTime->wHour,
            lpSystemTime->wMinute, lpSystemTime->wSecond, lpSystemTime->wMilliseconds, &q)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpFileTime = VxFileTimeFromQuad(q);
    return TRUE;
}

// Uses the offset in force at the file time itself, so a summer time keeps its summer offset even
// when it is converted in winter.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime)
{
    if (!lpFileTime || !lpLocalFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t seconds;
    VxFileTimeToUnix(*lpFileTime, &seconds, nullptr);
    const int64_t q = static_cast<int64_t>(VxFileTimeToQuad(*lpFileTime)) + LocalOffsetAt(seconds) * kTicksPerSecond;
    if (q < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpLocalFileTime = VxFileTimeFromQuad(static_cast<ULONGLONG>(q));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime)
{
    if (!lpLocalFileTime || !lpFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t local;
    VxFileTimeToUnix(*lpLocalFileTime, &local, nullptr);
    // The offset belongs to the UTC instant, which is what we are looking for: guess, then correct.
    const int64_t guess = local - LocalOffsetAt(local);
    // Take a zone that goes from +1 to +2 hours at 01:00 UTC. For local 01:30 that day the first
    // lookup gives +2 and the guess 23:30 the day before, where the offset is +1, so the result is
    // the right 00:30 UTC.
    const int64_t offset = LocalOffsetAt(guess);
    const int64_t q = static_cast<int64_t>(VxFileTimeToQuad(*lpLocalFileTime)) - offset * kTicksPerSecond;
    if (q < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpFileTime = VxFileTimeFromQuad(static_cast<ULONGLONG>(q));
    return TRUE;
}

// The date has 7 bits for years from 1980, hence the limit of 2107, and the time stores seconds
// halved, so 59 comes back as 58. No zone conversion takes place.
BOOL FileTimeToDosDateTime(const FILETIME* lpFileTime, LPWORD lpFatDate, LPWORD lpFatTime)
{
    SYSTEMTIME st;
    if (!lpFileTime || !lpFatDate || !lpFatTime || !FileTimeToSystemTime(lpFileTime, &st) || st.wYear < 1980 ||
        st.wYear > 2107) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpFatDate = static_cast<WORD>(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
    *lpFatTime = static_cast<WORD>((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
    return TRUE;
}

// FieldsToQuad refuses bit patterns that are no date or time, such as a zero date (month 0, day 0)
// or stored seconds of 30, which would mean 60.
BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, LPFILETIME lpFileTime)
{
    ULONGLONG q;
    if (!lpFileTime ||
        !FieldsToQuad(1980 + (wFatDate >> 9), (wFatDate >> 5) & 0x0F, wFatDate & 0x1F, wFatTime >> 11,
            (wFatTime >> 5) & 0x3F, (wFatTime & 0x1F) * 2, 0, &q)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpFileTime = VxFileTimeFromQuad(q);
    return TRUE;
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2)
{
    const ULONGLONG a = VxFileTimeToQuad(*lpFileTime1), b = VxFileTimeToQuad(*lpFileTime2);
    return a < b ? -1 : a > b ? 1 : 0;
}

// Under the test clock a read returns the current value and then moves the clock on: start 1000
// and step 5 give 1000, 1005, 1010.
ULONGLONG GetTickCount64()
{
    if (g_testClock.load(std::memory_order_acquire))
        return g_testNow.fetch_add(g_testStep.load(std::memory_order_relaxed), std::memory_order_acq_rel);
    return RealTickMs();
}

// Keeps the low 32 bits, so it wraps to 0 after about 49.7 days; take differences in unsigned
// 32-bit arithmetic.
DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}

void Sleep(DWORD dwMilliseconds)
{
    // Under the test clock a sleep takes no real time: it adds its length to the clock and lets
    // other threads run.
    if (g_testClock.load(std::memory_order_acquire)) {
        g_testNow.fetch_add(dwMilliseconds, std::memory_order_acq_rel);
        std::this_thread::yield();
        return;
    }
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    struct timespec req;
    req.tv_sec = dwMilliseconds / 1000;
    req.tv_nsec = static_cast<long>(dwMilliseconds % 1000) * 1000000L;
    // An interrupted nanosleep writes the time left into req, so the loop sleeps only for the
    // rest.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

void VxSetTestClock(DWORD startMs, DWORD stepPerReadMs)
{
    g_testNow.store(startMs, std::memory_order_release);
    g_testStep.store(stepPerReadMs, std::memory_order_release);
    // Stored last with release order, so a thread that sees the flag set also sees the new start
    // and step.
    g_testClock.store(true, std::memory_order_release);
}

void VxAdvanceTestClock(DWORD ms)
{
    g_testNow.fetch_add(ms, std::memory_order_acq_rel);
}

void VxClearTestClock()
{
    g_testClock.store(false, std::memory_order_release);
}

bool VxTestClockActive()
{
    return g_testClock.load(std::memory_order_acquire);
}

// Null goes back to the real clock. A fixed time stands still until the next call.
void VxSetTestTimeOfDay(const FILETIME* utc)
{
    std::lock_guard<std::mutex> lock(g_dayMutex);
    g_fixedDay = utc != nullptr;
    if (utc)
        g_fixedDayTime = *utc;
}
