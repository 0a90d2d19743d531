// The version of Windows that the platform reports: Windows NT 4.0, or Windows 95 (4.0) when the
// environment variable VEXMARA_WINDOWS is "95". The variable is read on every call, so a test can
// run both.
#pragma once

#include "platform/win32/wintypes.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;
static_assert(sizeof(OSVERSIONINFOA) == 148, "the version record is 148 bytes");

// Low byte major version, next byte minor version; high word the build, with bit 31 set on
// Windows 95.
DWORD GetVersion();
// Fails with ERROR_INSUFFICIENT_BUFFER unless dwOSVersionInfoSize is sizeof(OSVERSIONINFOA).
BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

bool VxIsWindows95();
