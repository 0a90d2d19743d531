// Time: file times, calendar times, MS-DOS date and time words, and the tick clock.
//
// GetTickCount and Sleep go through one clock that a test can replace. With the test clock on,
// every GetTickCount reading advances the clock by a fixed step and Sleep advances it by its
// argument without waiting, so code that spins on the tick count or sleeps until a 20- or
// 60-second time-out runs through at once:
//
//     VxSetTestClock(0xFFFFF000, 100);   // starts near the wrap, each reading +100 ms
//     ... code under test ...
//     VxClearTestClock();
#pragma once

#include "platform/win32/wintypes.h"

#include <cstdint>
#include <ctime>

// File time <-> Unix time. A file time counts 100 ns from 1601-01-01 UTC.
ULONGLONG VxFileTimeToQuad(const FILETIME& ft);
FILETIME VxFileTimeFromQuad(ULONGLONG value);
FILETIME VxFileTimeFromUnix(int64_t seconds, uint32_t nanoseconds = 0);
FILETIME VxFileTimeFromTimespec(const struct timespec& ts);
// Seconds and nanoseconds since 1970 (negative seconds before it).
void VxFileTimeToUnix(const FILETIME& ft, int64_t* seconds, uint32_t* nanoseconds);
time_t VxFileTimeToTimeT(const FILETIME& ft);

void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

// FileTimeToSystemTime fails for values above 0x7FFFFFFFFFFFFFFF; SystemTimeToFileTime fails
// for fields out of range (ERROR_INVALID_PARAMETER). wDayOfWeek is ignored on input.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);

// Local time uses the time zone's offset (daylight saving included) at the moment converted.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);

// MS-DOS words: date = (year - 1980) << 9 | month << 5 | day, time = hour << 11 | minute << 5 |
// second / 2. Years 1980 to 2107 only; no time-zone conversion either way.
BOOL FileTimeToDosDateTime(const FILETIME* lpFileTime, LPWORD lpFatDate, LPWORD lpFatTime);
BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, LPFILETIME lpFileTime);

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// Milliseconds since the system started, in 32 bits: wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD dwMilliseconds);

// The test clock (see the top of this file).
void VxSetTestClock(DWORD startMs, DWORD stepPerReadMs = 1);
void VxAdvanceTestClock(DWORD ms);
void VxClearTestClock();
bool VxTestClockActive();

// A fixed time of day for GetSystemTime, GetLocalTime and GetSystemTimeAsFileTime (UTC); null
// goes back to the real time.
void VxSetTestTimeOfDay(const FILETIME* utc);
