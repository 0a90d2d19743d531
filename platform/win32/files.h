// Files, folders, listings, drives and paths.
//
// The PC's disks are the native file system: native paths with '/' separators, no drive letters.
// Listings behave as on a Windows 95 long-file-name volume: entries come sorted by name (ignoring
// case), "." and ".." first in every folder but "/", "*.*" matches every name, attributes come from
// the mode and a leading dot, the creation time is the birth time where the file system keeps it
// (else the modification time), and each entry has an 8.3 alias made as such a volume makes one,
// unique in its folder, empty when the long name already is a valid upper-case 8.3 name. Entries
// that are links to folders are left out of listings, so a walk down the tree cannot loop; other
// entries that are neither files nor folders (pipes, sockets, devices) are left out too.
#pragma once

#include "platform/win32/system.h"
#include "platform/win32/wintypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;
typedef WIN32_FIND_DATAA* PWIN32_FIND_DATAA;

// A pattern is a folder path, '/', and a name with ? and * wildcards (matched ignoring case,
// against the long name and the alias). Without wildcards the one entry of that path is found.
// Fails with ERROR_PATH_NOT_FOUND when the folder does not exist and ERROR_FILE_NOT_FOUND when
// nothing matches.
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// The 8.3 alias that a long name would get in a folder whose other short names are taken
// (upper-case, compared ignoring case). Empty when the long name is its own short name.
std::string VxMakeShortAlias(const std::string& longName, const std::vector<std::string>& takenShortNames);
// True when the name is a valid 8.3 name written in upper case.
bool VxIsUpperShortName(const std::string& name);
// DOS wildcard match (? one character, * any run; "*.*" everything; a trailing ".*" also matches
// names without a dot), ignoring case.
bool VxMatchWildcard(const std::string& pattern, const std::string& name);

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
typedef WIN32_FILE_ATTRIBUTE_DATA* LPWIN32_FILE_ATTRIBUTE_DATA;
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel };

// These follow links, as opening the path would.
DWORD GetFileAttributesA(LPCSTR lpFileName);
BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation);
// Read-only clears or sets the owner's write permission; the other attributes have no native
// form and are accepted without effect.
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL RemoveDirectoryA(LPCSTR lpPathName);
BOOL DeleteFileA(LPCSTR lpFileName);
// Fails with ERROR_ALREADY_EXISTS when the new name exists; moves a file across file systems by
// copying it.
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
// Keeps the last-write time and the permissions. A copy onto the source itself fails with
// ERROR_SHARING_VIOLATION and leaves the file as it was.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);

// The absolute form of a path, with "." and ".." taken out by their names (links are not
// resolved). Returns the length without the terminating zero, or the size needed with it when the
// buffer is too small. lpFilePart (may be null) receives the start of the last component, or null
// when the path ends in '/'.
DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);
std::string VxFullPath(const std::string& path);
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
BOOL SetCurrentDirectoryA(LPCSTR lpPathName);

// Opening files, and devices in the "\\.\NAME" namespace.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

// CREATE_NEW never follows a link or reuses a file someone else made. CREATE_ALWAYS and
// OPEN_ALWAYS on an existing file succeed with ERROR_ALREADY_EXISTS as the last error.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
    LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
    HANDLE hTemplateFile);
// Reads until the count or the end of the file; overlapped operation is not offered (lpOverlapped
// must be null).
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
    LPOVERLAPPED lpOverlapped);
// A full disk fails with ERROR_DISK_FULL; *lpNumberOfBytesWritten tells how much went out.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
    LPOVERLAPPED lpOverlapped);
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
    DWORD dwMoveMethod);
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
BOOL SetEndOfFile(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime);
// A null time leaves that time as it is; the creation time has no native form and is ignored.
BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
    const FILETIME* lpLastWriteTime);
BOOL CloseHandle(HANDLE hObject);
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
    LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);

// A file handle over a native descriptor, which the handle then owns; and the descriptor of a
// file handle (-1 for any other handle).
HANDLE VxHandleFromFd(int fd);
int VxFdOfHandle(HANDLE h);

// The device namespace. A device opened as "\\.\NAME" is served by the opener registered for
// NAME (compared ignoring case); without one the open fails with ERROR_FILE_NOT_FOUND.
class VxDeviceFile {
public:
    virtual ~VxDeviceFile() = default;
    // Returns FALSE and sets *error on failure.
    virtual BOOL IoControl(DWORD code, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer, DWORD outSize,
        LPDWORD bytesReturned, DWORD* error) = 0;
};
// Returns the open device, or null with *error set.
typedef std::function<std::unique_ptr<VxDeviceFile>(DWORD access, DWORD share, DWORD creation, DWORD* error)>
    VxDeviceOpener;
// An empty opener removes the name.
void VxRegisterDeviceNamespace(const std::string& name, VxDeviceOpener opener);

// Drives. A path of any file or folder stands for the drive that holds it: its type and free
// space are those of the mounted file system under it.
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6
// iso9660 and udf mounts are CD-ROM drives, network file systems remote, a removable block device
// removable, anything else fixed; a path that does not exist gives DRIVE_NO_ROOT_DIR. Null means
// the current folder.
UINT GetDriveTypeA(LPCSTR lpRootPathName);
// The drive type of a mount by its file system type and its source device.
UINT VxDriveTypeForMount(const std::string& fsType, const std::string& source);
// The mount points a person would pick from: "/", the home folder and the mounts below /media,
// /mnt and /run/media, each ending in '/', as zero-terminated strings one after the other and an
// extra zero at the end. Returns the length without the last zero, or the size needed.
DWORD GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer);
std::vector<std::string> VxListVolumes();
// 64-bit free space of the file system holding the path. The caller's share first, then the
// total size and the total free bytes; each pointer may be null.
BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
    PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes);
// The old 32-bit form: counts are clamped so that clusters x bytes per cluster stays below 2 GB,
// as on the volumes of that time.
BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
    LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters);

// Native path helpers, standing in where a Windows path is taken apart or built.
constexpr char kVxPathSeparator = '/';
bool VxIsPathSeparator(char c);
// The mount point that holds the path (its "drive root"), ending in '/'; "/" when unsure.
std::string VxPathRoot(const std::string& path);
// True when the path names the root of a mounted file system (as "C:\" would).
bool VxPathIsRoot(const std::string& path);
// a + '/' + b, with exactly one separator between them; either may be empty.
std::string VxPathJoin(const std::string& a, const std::string& b);
// The path with a trailing '/' added unless it has one.
std::string VxPathWithSeparator(const std::string& path);
// The last component ("dir/name.ext" -> "name.ext").
std::string VxPathFileName(const std::string& path);
// The last component without its extension ("name").
std::string VxPathFileTitle(const std::string& path);
// The extension with its dot (".ext"), empty when the last component has no dot.
std::string VxPathExtension(const std::string& path);
// Everything before the last component, without a trailing '/' ("/" stays "/").
std::string VxPathFolder(const std::string& path);
