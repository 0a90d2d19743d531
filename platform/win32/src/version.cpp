/*
 * Answers the Windows version calls as 4.0, in the form of either NT or Windows 95, a choice that
 * VxIsWindows95 makes afresh on each call from the environment variable VEXMARA_WINDOWS.
 */
#include "platform/win32/version.h"

#include "platform/win32/system.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kNtBuild = 1381;
constexpr DWORD kWin95Build = 950;

} // namespace

bool VxIsWindows95()
{
    const char* v = std::getenv("VEXMARA_WINDOWS");
    return v && std::strcmp(v, "95") == 0;
}

DWORD GetVersion()
{
    // The top bit marks the family that is not NT: build 950 gives 0xC3B60004, while build 1381
    // gives 0x05650004.
    if (VxIsWindows95())
        return 0xC0000000u | (kWin95Build << 16) | 0x0004u;
    return (kNtBuild << 16) | 0x0004u;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info)
{
    // The caller must fill in the structure size first; a null pointer gets the same error.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 0;
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    if (VxIsWindows95()) {
        // Windows 95 keeps the version in the high word of the build number.
        info->dwBuildNumber = 0x04000000u | kWin95Build;
        info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    } else {
        info->dwBuildNumber = kNtBuild;
        info->dwPlatformId = VER_PLATFORM_WIN32_NT;
        std::strcpy(info->szCSDVersion, "Service Pack 6");
    }
    return TRUE;
}
