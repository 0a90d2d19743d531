// System services: last error, environment, the home, temporary and Windows folders, exclusive
// temporary files, process priority, memory, starting other programs, help, loading libraries.
#pragma once

#include "platform/win32/wintypes.h"

#include <functional>
#include <string>
#include <vector>

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
// The Windows error code that stands for a C library errno value.
DWORD VxErrorFromErrno(int err);

// Both return the length without the terminating zero, or the size needed (with the zero) when
// the buffer is too small; GetEnvironmentVariableA returns 0 with ERROR_ENVVAR_NOT_FOUND for a
// variable that is not set.
DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
BOOL SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);

// The suite's own folder: $VEXMARA_HOME, else ~/.config/vexmara. Not created here.
std::string VxHomeFolder();
// Creates a folder and its missing parents (mode 0700 for the ones made). True when it exists.
bool VxMakeFolders(const std::string& path);

// The temporary folder: TMP, else TEMP, else TMPDIR, else /tmp; always ending in '/'.
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
std::string VxTempFolder();
// The folder standing for the Windows folder: $VEXMARA_HOME/windows (created on demand). Without
// a trailing '/', as the real call gives it. Same return rule as GetEnvironmentVariableA.
UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);

// GetTempFileNameA: "<path>/<up to 3 prefix characters><hex number>.TMP". With uUnique 0 the file
// is created, exclusively, trying numbers until one is free; otherwise only the name is built.
// lpTempFileName must hold MAX_PATH bytes; a longer name fails with ERROR_FILENAME_EXCED_RANGE.
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);

// A temporary file made exclusively (O_EXCL | O_NOFOLLOW, mode 0600): never a file or link that
// someone else put there. Removed when the object goes, unless Keep() was called.
class VxTempFile {
public:
    VxTempFile() = default;
    ~VxTempFile();
    VxTempFile(VxTempFile&& other) noexcept;
    VxTempFile& operator=(VxTempFile&& other) noexcept;
    VxTempFile(const VxTempFile&) = delete;
    VxTempFile& operator=(const VxTempFile&) = delete;

    // In the folder, named prefix + a number + suffix (for example "VX" ... ".TMP").
    static VxTempFile Create(const std::string& folder, const std::string& prefix, const std::string& suffix);
    // Exactly this path; fails when anything already exists there.
    static VxTempFile CreateAt(const std::string& path);

    bool IsOpen() const { return m_handle != nullptr; }
    const std::string& Path() const { return m_path; }
    // A handle for ReadFile, WriteFile, SetFilePointer and the like; owned by this object.
    HANDLE Handle() const { return m_handle; }
    int Fd() const;
    // Closes the handle; the file stays until Remove() or the destructor.
    void Close();
    // Closes and deletes the file now.
    bool Remove();
    // The file outlives this object; returns its path.
    std::string Keep();
    // Error code of a failed Create / CreateAt.
    DWORD Error() const { return m_error; }

private:
    std::string m_path;
    HANDLE m_handle = nullptr;
    DWORD m_error = 0;
    bool m_exists = false;
};

// Process priority classes; they map to nice values of every thread of the process. Raising the
// priority needs the right to do so: without it SetPriorityClass returns FALSE and nothing else
// happens.
#define IDLE_PRIORITY_CLASS 0x00000040
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000
#define NORMAL_PRIORITY_CLASS 0x00000020
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000
#define HIGH_PRIORITY_CLASS 0x00000080
#define REALTIME_PRIORITY_CLASS 0x00000100

// The pseudo handle of the calling process; other handles are refused.
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
BOOL SetPriorityClass(HANDLE hProcess, DWORD dwPriorityClass);
DWORD GetPriorityClass(HANDLE hProcess);

// Memory.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);
// Keeps pages in memory (mlock); fails when the process may not lock that much.
BOOL VirtualLock(LPVOID lpAddress, SIZE_T dwSize);
BOOL VirtualUnlock(LPVOID lpAddress, SIZE_T dwSize);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
typedef MEMORYSTATUS* LPMEMORYSTATUS;
// Sizes are clamped to 2 GB - 1, as a 32-bit program sees them.
void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);

// Starting other programs, always with an argument vector and never through a shell. The result
// follows the old start call: above 31 when the program started, else an error code
// (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_FORMAT, ...). The program's exit is
// collected in the background.
UINT VxStartProgram(const std::vector<std::string>& argv);
// The user's viewer for a file (the text editor of the log file) and the file manager for a
// folder, both through xdg-open. Relative paths are made absolute first.
UINT VxOpenInViewer(const std::string& path);
UINT VxOpenFileManager(const std::string& folder);
// A test hook: when set, it receives the argument vector in place of a start and its result is
// the start's result. Null goes back to starting programs.
typedef std::function<UINT(const std::vector<std::string>& argv)> VxStartProgramHook;
void VxSetStartProgramHook(VxStartProgramHook hook);

// Help. There is no help file: the help routine shows the topic's context number, on stderr or
// through the hook that the user interface sets (a message box), and keeps a record of every call
// for tests.
#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_INDEX 0x0003L
#define HELP_CONTENTS 0x0003L
#define HELP_HELPONHELP 0x0004L
#define HELP_SETINDEX 0x0005L
#define HELP_SETCONTENTS 0x0005L
#define HELP_CONTEXTPOPUP 0x0008L
#define HELP_FORCEFILE 0x0009L
#define HELP_KEY 0x0101L
#define HELP_COMMAND 0x0102L
#define HELP_PARTIALKEY 0x0105L
#define HELP_FINDER 0x000BL

struct VxHelpCall {
    DWORD context;
    UINT command;
};
void VxWinHelp(DWORD context, UINT command);
// The text the help routine shows for a call ("Help topic 5507", ...); empty for HELP_QUIT.
std::string VxHelpText(DWORD context, UINT command);
typedef std::function<void(DWORD context, UINT command, const std::string& text)> VxHelpHook;
void VxSetHelpHook(VxHelpHook hook);
std::vector<VxHelpCall> VxHelpCalls();
void VxClearHelpCalls();

// Sounds (the message box types name them).
#ifndef MB_OK
#define MB_OK 0x00000000L
#endif
#ifndef MB_ICONHAND
#define MB_ICONHAND 0x00000010L
#endif
#ifndef MB_ICONQUESTION
#define MB_ICONQUESTION 0x00000020L
#endif
#ifndef MB_ICONEXCLAMATION
#define MB_ICONEXCLAMATION 0x00000030L
#endif
#ifndef MB_ICONASTERISK
#define MB_ICONASTERISK 0x00000040L
#endif
BOOL MessageBeep(UINT uType);
// The user interface sets this to its toolkit's bell; without it a beep does nothing.
typedef std::function<void(UINT type)> VxBeepHook;
void VxSetBeepHook(VxBeepHook hook);

// Libraries loaded by file name at run time. hModule null in GetModuleFileNameA means the
// program itself. The name is cut to nSize - 1 characters (ERROR_INSUFFICIENT_BUFFER) when the
// buffer is too small; the result is the number of characters copied.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
// Loads a shared library by path or by name; a Windows name ("Name.DLL") finds libName.so
// beside the suite's libraries. A "DllMain" export is called on load and unload, and a load
// it refuses fails with ERROR_DLL_INIT_FAILED.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
typedef void (*FARPROC)();
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Debugger output goes to standard error.
void OutputDebugStringA(LPCSTR lpOutputString);
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
