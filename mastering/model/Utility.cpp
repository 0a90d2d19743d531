/*
 * Gives the layout code, dialogs and recording engine their shared helpers: texts for dates,
 * times, paths and numbers, a common dialog font, byte swapping, waiting, free drive space, a sort
 * order for found files and tests of the Windows platform. Most routines keep nothing between
 * calls. The exceptions are the dialog font and the version data, each obtained on first use and
 * then kept for the life of the program. Names are sorted by the layout's own comparison, so two
 * names that a disc would record alike also rank as equal here.
 */
#include "mastering/model/Utility.h"

#include "mastering/model/NameRules.h"
#include "platform/win32/system.h"
#include "platform/win32/version.h"
#include "platform/win32/wintime.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// On false the contents of st are not to be relied on, so both callers clear it before formatting.
bool LocalTimeOf(const FILETIME& ft, SYSTEMTIME& st)
{
    FILETIME local;
    if (!FileTimeToLocalFileTime(&ft, &local))
        return false;
    return FileTimeToSystemTime(&local, &st) != 0;
}

const OSVERSIONINFOA& VersionInfo()
{
    static OSVERSIONINFOA info = [] {
        OSVERSIONINFOA v;
        std::memset(&v, 0, sizeof v);
        // The call checks this size to learn which structure it was given, so it must be set
        // first. If the call fails, the zeros remain and neither the NT nor the 95 test holds.
        v.dwOSVersionInfoSize = sizeof v;
        GetVersionExA(&v);
        return v;
    }();
    return info;
}

// Windows use a font without owning it, so this one has to outlive each dialog it was given to.
CFont g_DialogFont;
bool g_bDialogFontMade = false;

} // namespace

int FormatFileDate(char* pszOut, const FILETIME& ft)
{
    SYSTEMTIME st{};
    if (!LocalTimeOf(ft, st))
        std::memset(&st, 0, sizeof st);
    // 1998 prints as 98 and 2005 as 5, without a leading zero.
    int year = st.wYear < 2000 ? st.wYear - 1900 : st.wYear - 2000;
    return std::snprintf(pszOut, kFileDateTextSize, "%d/%d/%d", st.wMonth, st.wDay, year);
}

int FormatFileTime(char* pszOut, const FILETIME& ft)
{
    SYSTEMTIME st{};
    if (!LocalTimeOf(ft, st))
        std::memset(&st, 0, sizeof st);
    // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
    int hour = st.wHour % 12;
    if (hour == 0)
        hour = 12;
    return std::snprintf(pszOut, kFileDateTextSize, "%d:%02d:%02d%s", hour, st.wMinute, st.wSecond,
                         st.wHour < 12 ? "AM" : "PM");
}

CString& AbbreviatePath(CString& strResult, const CString& strPath, int nMaxLength)
{
    if (strPath.GetLength() <= nMaxLength) {
        strResult = strPath;
        return strResult;
    }
    // A native path keeps its first folder below the root as the head, as "C:\" would be kept.
    const bool native = strPath.GetLength() > 0 && strPath[0] == '/';
    const char sep = native ? '/' : '\\';
    int first = native ? strPath.Find('/', 1) : strPath.Find('\\');
    // With no separator, or with a backslash at the very start, there is no head to keep and the
    // path is returned unshortened.
    if (first <= 0) {
        strResult = strPath;
        return strResult;
    }
    CString head = strPath.Left(first + 1);
    CString tail = strPath.Mid(first + 1);
    // The 3 is the length of "..\". With a limit of 16, "C:\Music\Live\Set\a.wav" loses "Music\"
    // and "Live\" and becomes "C:\..\Set\a.wav", 15 characters. The last part is never cut, so a
    // long file name can exceed the limit.
    while (head.GetLength() + tail.GetLength() + 3 > nMaxLength) {
        int slash = tail.Find(sep);
        if (slash < 0)
            break;
        tail = tail.Mid(slash + 1);
    }
    strResult = head + ".." + CString(sep) + tail;
    return strResult;
}

CFont* ApplyDialogFont(CWnd* pWnd)
{
    if (!pWnd)
        return g_bDialogFontMade ? &g_DialogFont : nullptr;
    // The first dialog whose font can be copied decides the font for all later ones.
    if (!g_bDialogFontMade) {
        CFont* pFont = pWnd->GetFont();
        LOGFONT lf;
        if (pFont && pFont->GetLogFont(&lf)) {
            lf.lfWeight = FW_NORMAL;
            if (g_DialogFont.CreateFontIndirect(&lf))
                g_bDialogFontMade = true;
        }
    }
    if (!g_bDialogFontMade)
        return &g_DialogFont;
    for (CWnd* pChild = pWnd->GetWindow(GW_CHILD); pChild; pChild = pChild->GetWindow(GW_HWNDNEXT))
        pChild->SetFont(&g_DialogFont, TRUE);
    return &g_DialogFont;
}

void FormatThousands(LONG nValue, char* pszOut)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(nValue));
    const char* p = digits;
    std::string out;
    // The sign stands before the groups; only digits are grouped.
    if (*p == '-')
        out += *p++;
    int n = static_cast<int>(std::strlen(p));
    for (int i = 0; i < n; ++i) {
        out += p[i];
        // Counts the digits still to come: in 1234567 a comma follows where 6 and 3 are left,
        // giving 1,234,567.
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0)
            out += ',';
    }
    std::memcpy(pszOut, out.c_str(), out.size() + 1);
}

void SwapBytes16(BYTE* pBuffer, DWORD nLength)
{
    if (!pBuffer)
        return;
    // An odd last byte has no partner and stays in place.
    for (DWORD i = 0; i + 1 < nLength; i += 2) {
        BYTE t = pBuffer[i];
        pBuffer[i] = pBuffer[i + 1];
        pBuffer[i + 1] = t;
    }
}

void WaitMilliseconds(DWORD nMilliseconds)
{
    CWaitCursor wait;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD now = GetTickCount();
        // The tick count wraps to 0 after about 49.7 days; the wait then starts afresh from the
        // new count.
        if (now < start)
            start = now;
        else if (now - start > nMilliseconds)
            break;
        Sleep(1);
    }
}

DWORD GetDriveFreeBytes(LPCSTR pszFolder)
{
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    // A result of 0 thus means either a full drive or one that could not be queried.
    if (!pszFolder || !GetDiskFreeSpaceA(pszFolder, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return 0;
    uint64_t bytes = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector * freeClusters;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(bytes);
}

DWORD GetDriveFreeBytes(char cDriveLetter)
{
    char root[4] = {cDriveLetter, ':', '\\', '\0'};
    return GetDriveFreeBytes(root);
}

// Kinds 0 and 1 sort by name, 2 and 3 by size, 4 and 5 by last write time, the odd ones
// descending. A null entry goes last in both directions; another kind makes all entries equal.
int CompareFindData(const WIN32_FIND_DATAA* a, const WIN32_FIND_DATAA* b, int nKind)
{
    if (a && !b)
        return -1;
    if (!a && b)
        return 1;
    if (!a || nKind < 0 || nKind > 5)
        return 0;
    const bool aDir = (a->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool bDir = (b->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool descending = (nKind & 1) != 0;
    if (aDir != bDir) {
        int foldersFirst = aDir ? -1 : 1;
        // Descending order also turns the groups round, so folders then follow the files.
        return descending ? -foldersFirst : foldersFirst;
    }
    int c = 0;
    switch (nKind / 2) {
    case 0: c = vxmodel::CompareLayoutNames(a->cFileName, b->cFileName); break;
    case 1: c = a->nFileSizeLow < b->nFileSizeLow ? -1 : (a->nFileSizeLow > b->nFileSizeLow ? 1 : 0); break;
    default: c = CompareFileTime(&a->ftLastWriteTime, &b->ftLastWriteTime); break;
    }
    c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return descending ? -c : c;
}

int IsWindowsNT()
{
    return VersionInfo().dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;
}

int IsWindowsNT4OrLater()
{
    return IsWindowsNT() && VersionInfo().dwMajorVersion >= 4 ? 1 : 0;
}

int IsWindows95()
{
    // This platform value is shared by Windows 95, 98 and Me.
    return VersionInfo().dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? 1 : 0;
}
