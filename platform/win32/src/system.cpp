/*
 * Provides a set of Win32 system calls on top of Linux: last error, environment, folders,
 * temporary files, priority, global memory, starting programs, help, beeps and libraries. Failures
 * are reported the Win32 way, through the return value and usually a per-thread error code, with
 * errno values translated by one table. VxTempFile instead carries its error in the object and
 * owns both the open handle and the file on disk. The start, help and beep calls can be redirected
 * by hooks, which are copied under a mutex and run after it is released, so a hook may itself call
 * the setters.
 */
#include "platform/win32/system.h"

#include "platform/win32/files.h"
#include "platform/win32/src/handles.h"
#include "platform/win32/wintime.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// One value per thread, so a failure in one thread does not overwrite the code another thread is
// about to read.
thread_local DWORD t_lastError = 0;

// Copies a text into a caller's buffer by the rule of the environment and folder calls.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size)
{
    // size counts the terminator. For "abc" a size of 3 writes nothing and returns 4, the size
    // needed; a size of 4 copies the text and returns 3. A result below size therefore means
    // success.
    if (!buffer || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

std::string StripTrailingSeparators(std::string path)
{
    // Stops at one character so that the root "/" survives.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

uint32_t RandomNumber()
{
    uint32_t v = 0;
    // GRND_NONBLOCK makes the call fail rather than wait while the system has no random data
    // ready. The fallback mixes in a counter so that two calls within the same tick still differ.
    // Callers cope with repeats by trying another name.
    if (getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
        static std::atomic<uint32_t> counter{0};
        v = static_cast<uint32_t>(getpid()) * 2654435761u ^ GetTickCount() ^ (counter.fetch_add(1) * 40503u);
    }
    return v;
}

int OpenExclusive(const std::string& path)
{
    // O_EXCL makes the check and the creation one step: an existing name, even a symbolic link,
    // fails with EEXIST. Mode 0600 limits access to the owner, and O_CLOEXEC keeps the descriptor
    // out of programs we start.
    return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD dwErrCode)
{
    t_lastError = dwErrCode;
}

// Codes without an entry become ERROR_GEN_FAILURE, so a nonzero errno never turns into
// ERROR_SUCCESS.
DWORD VxErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ESPIPE: return ERROR_SEEK;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    case ENOSYS:
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return ERROR_NOT_READY;
    default: return ERROR_GEN_FAILURE;
    }
}

// Returns 0 for a missing variable and also for an empty one that fits the buffer; only the
// missing one sets the last error.
DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize)
{
    const char* v = lpName ? std::getenv(lpName) : nullptr;
    if (!v) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return CopyOut(v, lpBuffer, nSize);
}

BOOL SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue)
{
    if (!lpName || !*lpName || std::strchr(lpName, '=')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null value removes the variable, and removing one that is not set succeeds.
    const int rc = lpValue ? setenv(lpName, lpValue, 1) : unsetenv(lpName);
    if (rc != 0) {
        SetLastError(VxErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// VEXMARA_HOME is used as the folder itself, while the other sources get "/.config/vexmara" added:
// HOME=/home/u/ gives /home/u/.config/vexmara. Variables set to empty text are passed over.
std::string VxHomeFolder()
{
    const char* v = std::getenv("VEXMARA_HOME");
    if (v && *v)
        return StripTrailingSeparators(v);
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    } else {
        home = "/tmp";
    }
    return StripTrailingSeparators(home) + "/.config/vexmara";
}

// Creates the missing folders from the top down: "/a/b" makes "/a", then "/a/b". True means that
// the path is a folder at the end, whether or not it was there before.
bool VxMakeFolders(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash, so the root is never a part. At the last
        // part find returns npos, substr then yields the whole path, and the loop ends.
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty())
            continue;
        // EEXIST is fine here: the parent is there already, or another process has just made it.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST can also stem from a plain file of that name, so the result is checked once more.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first variable that is set and not empty wins, in the order listed.
std::string VxTempFolder()
{
    for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return VxPathWithSeparator(v);
    }
    return "/tmp/";
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer)
{
    return CopyOut(VxTempFolder(), lpBuffer, nBufferLength);
}

// Creates the folder on each call, even one that only asks for the size. The path is returned
// whether or not that worked.
UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    const std::string folder = VxHomeFolder() + "/windows";
    VxMakeFolders(folder);
    return CopyOut(folder, lpBuffer, uSize);
}

// With a nonzero low word in uUnique only the name is built and no file is made: prefix "abcd" and
// 0x1234A give "abc234A.TMP" and return 0x234A. Otherwise a free number is searched and its file
// created. lpTempFileName must have room for MAX_PATH characters; 0 means failure.
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string folder = VxPathWithSeparator(lpPathName);
    const std::string prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : std::string();
    auto nameFor = [&](unsigned n) {
        char num[8];
        std::snprintf(num, sizeof num, "%X", n & 0xFFFF);
        return folder + prefix + num + ".TMP";
    };
    auto emit = [&](const std::string& name) {
        // A name of MAX_PATH characters is already too long because the terminator needs a place.
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return true;
    };
    if (uUnique & 0xFFFF)
        return emit(nameFor(uUnique)) ? (uUnique & 0xFFFF) : 0;
    // Zero is the failure result, so n must never be 0. The "| 1" ensures that for the start, and
    // the step wraps from 0xFFFF to 1, so the loop tries every number from 1 to 0xFFFF once.
    unsigned n = (RandomNumber() & 0xFFFF) | 1;
    for (unsigned tries = 0; tries < 0xFFFF; ++tries, n = (n % 0xFFFF) + 1) {
        const std::string name = nameFor(n);
        // Checked before creating, or a file would be left behind whose name cannot be handed
        // back.
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        const int fd = OpenExclusive(name);
        if (fd >= 0) {
            // The empty file stays on disk to reserve the name; deleting it is up to the caller.
            close(fd);
            emit(name);
            return n;
        }
        // Only a taken name is worth another number. Errors such as a missing folder would come
        // back on every try.
        if (errno != EEXIST) {
            SetLastError(VxErrorFromErrno(errno));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

// ---- temporary files ----

VxTempFile::~VxTempFile()
{
    // The handle is closed first, then the file is deleted, unless Keep or Remove has already
    // cleared m_exists.
    Close();
    if (m_exists)
        unlink(m_path.c_str());
}

// m_exists marks who has to delete the file. The source gives it up together with the handle, or
// its destructor would delete the file the new object now owns.
VxTempFile::VxTempFile(VxTempFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_handle(other.m_handle), m_error(other.m_error), m_exists(other.m_exists)
{
    other.m_handle = nullptr;
    other.m_exists = false;
}

VxTempFile& VxTempFile::operator=(VxTempFile&& other) noexcept
{
    // Without this test, assigning an object to itself would delete its own file.
    if (this != &other) {
        // The target's old file is given up as in the destructor, before its path is overwritten.
        Close();
        if (m_exists)
            unlink(m_path.c_str());
        m_path = std::move(other.m_path);
        m_handle = other.m_handle;
        m_error = other.m_error;
        m_exists = other.m_exists;
        other.m_handle = nullptr;
        other.m_exists = false;
    }
    return *this;
}

// Tries up to 1000 random names of the form prefix, eight hex digits, suffix; 0x1A2B becomes
// "00001A2B". On failure the returned object holds only an error code and owns nothing, so
// destroying it deletes no file.
VxTempFile VxTempFile::Create(const std::string& folder, const std::string& prefix, const std::string& suffix)
{
    VxTempFile f;
    const std::string base = VxPathWithSeparator(folder) + prefix;
    for (int tries = 0; tries < 1000; ++tries) {
        char num[16];
        std::snprintf(num, sizeof num, "%08X", RandomNumber());
        const std::string path = base + num + suffix;
        const int fd = OpenExclusive(path);
        if (fd >= 0) {
            f.m_path = path;
            f.m_handle = VxHandleFromFd(fd);
            f.m_exists = true;
            return f;
        }
        if (errno != EEXIST) {
            f.m_error = VxErrorFromErrno(errno);
            return f;
        }
    }
    f.m_error = ERROR_FILE_EXISTS;
    return f;
}

// Makes a single attempt. A file already there is left untouched and not owned, and it is reported
// as ERROR_FILE_EXISTS instead of the table's ERROR_ALREADY_EXISTS.
VxTempFile VxTempFile::CreateAt(const std::string& path)
{
    VxTempFile f;
    const int fd = OpenExclusive(path);
    if (fd < 0) {
        f.m_error = errno == EEXIST ? ERROR_FILE_EXISTS : VxErrorFromErrno(errno);
        return f;
    }
    f.m_path = path;
    f.m_handle = VxHandleFromFd(fd);
    f.m_exists = true;
    return f;
}

// Gives -1 after Close or a failed creation.
int VxTempFile::Fd() const
{
    return m_handle ? VxFdOfHandle(m_handle) : -1;
}

// Closes only the handle; the file remains and is still owned. Clearing m_handle makes a second
// call harmless.
void VxTempFile::Close()
{
    if (m_handle) {
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
}

// Ownership ends even when unlink fails, so the destructor does not try again. False means that
// the deletion failed or that there was no owned file.
bool VxTempFile::Remove()
{
    Close();
    if (!m_exists)
        return false;
    m_exists = false;
    return unlink(m_path.c_str()) == 0;
}

// Hands the file over to the caller: the destructor will no longer delete it. The handle stays
// open until Close or destruction.
std::string VxTempFile::Keep()
{
    m_exists = false;
    return m_path;
}

// ---- process priority ----

namespace {

// Lets one SetPriorityClass walk finish before the next starts; interleaved walks could leave
// threads with different nice values.
std::mutex g_priorityMutex;

// ok is needed because 0 is the proper nice value of the normal class.
int NiceOfClass(DWORD cls, bool* ok)
{
    *ok = true;
    switch (cls) {
    case IDLE_PRIORITY_CLASS: return 19;
    case BELOW_NORMAL_PRIORITY_CLASS: return 10;
    case NORMAL_PRIORITY_CLASS: return 0;
    case ABOVE_NORMAL_PRIORITY_CLASS: return -5;
    case HIGH_PRIORITY_CLASS: return -10;
    case REALTIME_PRIORITY_CLASS: return -20;
    default: *ok = false; return 0;
    }
}

// The limits lie about halfway between the values of NiceOfClass, so a nice value set elsewhere
// lands in a near class: -7 counts as above normal, -8 as high. The values set here map back to
// their own class.
DWORD ClassOfNice(int nice)
{
    if (nice <= -15)
        return REALTIME_PRIORITY_CLASS;
    if (nice <= -8)
        return HIGH_PRIORITY_CLASS;
    if (nice <= -3)
        return ABOVE_NORMAL_PRIORITY_CLASS;
    if (nice < 5)
        return NORMAL_PRIORITY_CLASS;
    if (nice < 15)
        return BELOW_NORMAL_PRIORITY_CLASS;
    return IDLE_PRIORITY_CLASS;
}

bool IsCurrentProcess(HANDLE h)
{
    return h == GetCurrentProcess();
}

} // namespace

HANDLE GetCurrentProcess()
{
    // The pseudo handle that Win32 uses for the calling process. It is compared by value and
    // refers to no open object.
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

BOOL SetPriorityClass(HANDLE hProcess, DWORD dwPriorityClass)
{
    if (!IsCurrentProcess(hProcess)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool ok;
    const int nice = NiceOfClass(dwPriorityClass, &ok);
    if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_priorityMutex);
    // A priority class holds for the whole process, so every thread gets the nice value.
    bool failed = false;
    int err = 0;
    // On Linux setpriority with a thread id changes just that thread, so the ids are taken from
    // the process's task folder.
    DIR* d = opendir("/proc/self/task");
    if (d) {
        while (struct dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const id_t tid = static_cast<id_t>(std::strtoul(e->d_name, nullptr, 10));
            // ESRCH means that the thread ended after it was listed, which is no failure. After
            // another error the remaining threads are still tried, and the last such error is
            // reported. Negative nice values usually need extra rights.
            if (setpriority(PRIO_PROCESS, tid, nice) != 0 && errno != ESRCH) {
                failed = true;
                err = errno;
            }
        }
        closedir(d);
    } else if (setpriority(PRIO_PROCESS, 0, nice) != 0) {
        failed = true;
        err = errno;
    }
    if (failed) {
        SetLastError(VxErrorFromErrno(err));
        return FALSE;
    }
    return TRUE;
}

DWORD GetPriorityClass(HANDLE hProcess)
{
    if (!IsCurrentProcess(hProcess)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from an error.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (nice == -1 && errno != 0) {
        SetLastError(VxErrorFromErrno(errno));
        return 0;
    }
    return ClassOfNice(nice);
}

// ---- memory ----

namespace {

constexpr uint32_t kGlobalMagic = 0x56584D47; // "VXMG"

// Sits directly in front of the memory handed out. The alignment rounds the header's size up, so
// the address behind it is aligned as strictly as one from malloc.
struct alignas(std::max_align_t) GlobalHeader {
    uint32_t magic;
    // The size asked for, without the header; it may be 0.
    size_t size;
};

// Reads the bytes in front of h, so h must be a value that GlobalAlloc returned.
GlobalHeader* HeaderOf(HGLOBAL h)
{
    if (!h)
        return nullptr;
    auto* header = reinterpret_cast<GlobalHeader*>(static_cast<char*>(h) - sizeof(GlobalHeader));
    return header->magic == kGlobalMagic ? header : nullptr;
}

// Anything above 0x7FFFFFFF is reported as that value: 8 GiB shows as one byte less than 2 GiB.
SIZE_T Clamp2G(unsigned long long v)
{
    return static_cast<SIZE_T>(v > 0x7FFFFFFFull ? 0x7FFFFFFFull : v);
}

} // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    // A request for 0 bytes still gets one byte of its own. A huge request wraps around, and total
    // then comes out smaller than dwBytes: with a 16-byte header, the largest SIZE_T gives 15.
    const size_t total = sizeof(GlobalHeader) + (dwBytes ? dwBytes : 1);
    if (total < dwBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* p = (uFlags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* header = static_cast<GlobalHeader*>(p);
    header->magic = kGlobalMagic;
    header->size = dwBytes;
    // The handle is the address of the data itself, which is why GlobalLock can return it
    // unchanged.
    return reinterpret_cast<char*>(p) + sizeof(GlobalHeader);
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    if (!HeaderOf(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return hMem;
}

// FALSE is returned in both cases, so the caller has to read the last error: NO_ERROR stands for
// an unlocked block.
BOOL GlobalUnlock(HGLOBAL hMem)
{
    if (!HeaderOf(hMem))
        SetLastError(ERROR_INVALID_HANDLE);
    else
        SetLastError(NO_ERROR);
    return FALSE; // no lock count is kept: the block is unlocked
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    GlobalHeader* h = HeaderOf(hMem);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return h->size;
}

// Null means success, as in Win32; getting the handle back means that it was not freed.
HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (!hMem)
        return nullptr;
    GlobalHeader* h = HeaderOf(hMem);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    h->magic = 0;
    std::free(h);
    return nullptr;
}

BOOL VirtualLock(LPVOID lpAddress, SIZE_T dwSize)
{
    if (!lpAddress || mlock(lpAddress, dwSize) != 0) {
        SetLastError(lpAddress ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL VirtualUnlock(LPVOID lpAddress, SIZE_T dwSize)
{
    if (!lpAddress || munlock(lpAddress, dwSize) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// If sysinfo fails, the caller still gets a cleared structure with its length set.
void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer)
{
    if (!lpBuffer)
        return;
    struct sysinfo si;
    std::memset(lpBuffer, 0, sizeof *lpBuffer);
    lpBuffer->dwLength = sizeof *lpBuffer;
    if (sysinfo(&si) != 0)
        return;
    // sysinfo counts in units of mem_unit bytes; a unit of 0 is taken as single bytes.
    const unsigned long long unit = si.mem_unit ? si.mem_unit : 1;
    const unsigned long long total = si.totalram * unit, avail = (si.freeram + si.bufferram) * unit;
    const unsigned long long swapTotal = si.totalswap * unit, swapFree = si.freeswap * unit;
    // Worked out from the full figures, before clamping: with 8000 in total and 2000 available,
    // the load is 100 - 25 = 75 percent.
    lpBuffer->dwMemoryLoad = total ? static_cast<DWORD>(100 - avail * 100 / total) : 0;
    lpBuffer->dwTotalPhys = Clamp2G(total);
    lpBuffer->dwAvailPhys = Clamp2G(avail);
    lpBuffer->dwTotalPageFile = Clamp2G(total + swapTotal);
    lpBuffer->dwAvailPageFile = Clamp2G(avail + swapFree);
    lpBuffer->dwTotalVirtual = Clamp2G(0x7FFE0000ull);
    lpBuffer->dwAvailVirtual = Clamp2G(std::min(0x7FFE0000ull, avail + swapFree));
}

// ---- starting programs ----

namespace {

std::mutex g_startMutex;
// The hook is allocated once and never freed, so it remains usable while static objects are
// destroyed at exit. The help and beep stores do the same.
VxStartProgramHook& StartHook()
{
    static auto* hook = new VxStartProgramHook;
    return *hook;
}

// Start results share one number with the success value 33, so every code returned here has to
// stay below that.
UINT StartCodeOfErrno(int err)
{
    switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    default: return 0; // out of resources
    }
}

} // namespace

void VxSetStartProgramHook(VxStartProgramHook hook)
{
    std::lock_guard<std::mutex> lock(g_startMutex);
    StartHook() = std::move(hook);
}

// Returns 33 once the program has started, otherwise a smaller code. An installed hook replaces
// the start entirely: it sees even an empty argv, and its result is passed on.
UINT VxStartProgram(const std::vector<std::string>& argv)
{
    VxStartProgramHook hook;
    {
        std::lock_guard<std::mutex> lock(g_startMutex);
        hook = StartHook();
    }
    if (hook)
        return hook(argv);
    if (argv.empty() || argv[0].empty())
        return ERROR_FILE_NOT_FOUND;
    // The pointers refer to the strings in argv, which outlive the call; the null entry ends the
    // list.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A child inherits blocked and ignored signals. The empty mask and the full default set give
    // it a normal start, and they take effect only through the flags set below.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Its own session: a terminal's Ctrl+C aimed at us leaves the viewer alone.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // Looks the program up in PATH when its name has no slash. The error is the return value, not
    // errno.
    const int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return StartCodeOfErrno(rc);
    try {
        // Someone has to collect the exit status, or the ended child remains as a zombie. The
        // detached thread does so without holding up the caller, and waits again when a signal
        // interrupts it.
        std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a thread the child stays a zombie until we exit; it has started all the same.
    }
    return 33;
}

// The result tells only whether xdg-open itself was started, not whether a viewer showed the file.
UINT VxOpenInViewer(const std::string& path)
{
    return VxStartProgram({"xdg-open", VxFullPath(path)});
}

UINT VxOpenFileManager(const std::string& folder)
{
    return VxStartProgram({"xdg-open", VxFullPath(folder)});
}

// ---- help ----

namespace {

// Protects the list of calls as well as the hook.
std::mutex g_helpMutex;
std::vector<VxHelpCall>& HelpCalls()
{
    static auto* calls = new std::vector<VxHelpCall>;
    return *calls;
}
VxHelpHook& HelpHook()
{
    static auto* hook = new VxHelpHook;
    return *hook;
}

std::mutex g_beepMutex;
VxBeepHook& BeepHook()
{
    static auto* hook = new VxBeepHook;
    return *hook;
}

} // namespace

// Quitting yields empty text, for which VxWinHelp prints nothing. Commands without a case name the
// topic: context 12 gives "Help topic 12".
std::string VxHelpText(DWORD context, UINT command)
{
    switch (command) {
    case HELP_QUIT: return std::string();
    case HELP_CONTENTS:
    case HELP_FINDER: return "Help contents";
    case HELP_HELPONHELP: return "Help on help";
    default: return "Help topic " + std::to_string(context);
    }
}

void VxWinHelp(DWORD context, UINT command)
{
    const std::string text = VxHelpText(context, command);
    VxHelpHook hook;
    {
        std::lock_guard<std::mutex> lock(g_helpMutex);
        // The call is recorded before anything is shown, so a hook that reads VxHelpCalls already
        // finds it there.
        HelpCalls().push_back({context, command});
        hook = HelpHook();
    }
    if (hook)
        hook(context, command, text);
    else if (!text.empty())
        std::fprintf(stderr, "%s\n", text.c_str());
}

void VxSetHelpHook(VxHelpHook hook)
{
    std::lock_guard<std::mutex> lock(g_helpMutex);
    HelpHook() = std::move(hook);
}

// Returns a copy made under the lock, which later help calls do not change.
std::vector<VxHelpCall> VxHelpCalls()
{
    std::lock_guard<std::mutex> lock(g_helpMutex);
    return HelpCalls();
}

void VxClearHelpCalls()
{
    std::lock_guard<std::mutex> lock(g_helpMutex);
    HelpCalls().clear();
}

// Without a hook no sound is made, and the call still reports success.
BOOL MessageBeep(UINT uType)
{
    VxBeepHook hook;
    {
        std::lock_guard<std::mutex> lock(g_beepMutex);
        hook = BeepHook();
    }
    if (hook)
        hook(uType);
    return TRUE;
}

void VxSetBeepHook(VxBeepHook hook)
{
    std::lock_guard<std::mutex> lock(g_beepMutex);
    BeepHook() = std::move(hook);
}

// ---- libraries ----

namespace {

typedef BOOL (*DllEntryPoint)(HINSTANCE, DWORD, LPVOID);

// A Windows library name ("Thendrel.DLL") stands for lib<name>.so beside our own libraries.
void* OpenWindowsLibrary(const std::string& name)
{
    // Five characters is the shortest name with something before ".dll", such as "a.dll". A name
    // with a slash is a path and is not translated.
    if (name.find('/') != std::string::npos || name.size() < 5)
        return nullptr;
    std::string ext = name.substr(name.size() - 4);
    // Only the extension ignores case. The base name keeps its own, so "Thendrel.DLL" becomes
    // "libThendrel.so".
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".dll")
        return nullptr;
    std::string soName = "lib" + name.substr(0, name.size() - 4) + ".so";
    Dl_info info{};
    // Asks the loader which file contains LoadLibraryA, which gives the folder this code was
    // loaded from.
    if (dladdr(reinterpret_cast<void*>(&LoadLibraryA), &info) && info.dli_fname) {
        std::string folder = info.dli_fname;
        size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
        if (void* h = dlopen((folder + "/" + soName).c_str(), RTLD_NOW | RTLD_LOCAL))
            return h;
    }
    // Without a folder, dlopen goes through its usual search path.
    return dlopen(soName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The name is tried as given before it is read as a Windows name. RTLD_NOW makes unresolved
    // functions fail here instead of at their first call.
    void* h = dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        h = OpenWindowsLibrary(lpLibFileName);
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // As the system loader does: a library whose entry point refuses to attach is not loaded.
    if (auto entry = reinterpret_cast<DllEntryPoint>(dlsym(h, "DllMain"))) {
        if (!entry(h, DLL_PROCESS_ATTACH, nullptr)) {
            dlclose(h);
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    return h;
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    if (!hLibModule) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The entry point has to run before dlclose, which may unmap its code.
    if (auto entry = reinterpret_cast<DllEntryPoint>(dlsym(hLibModule, "DllMain")))
        entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
    if (dlclose(hLibModule) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

void OutputDebugStringA(LPCSTR lpOutputString)
{
    // No line break is added; the text has to bring its own.
    if (lpOutputString)
        std::fprintf(stderr, "%s", lpOutputString);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    // Small values are ordinals, which shared objects do not have.
    if (!hModule || reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
        // A null name ends up here too, since its value is below 0x10000.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* sym = dlsym(hModule, lpProcName);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

// A null module stands for the running program. On success the length without the terminator is
// returned.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    std::string name;
    if (!hModule) {
        std::vector<char> buf(4096);
        while (true) {
            const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
            if (n < 0) {
                SetLastError(VxErrorFromErrno(errno));
                return 0;
            }
            // readlink cuts long paths without notice and adds no terminator. A result that fills
            // the whole buffer may be cut, so the buffer is doubled and the link read again.
            if (static_cast<size_t>(n) < buf.size()) {
                name.assign(buf.data(), static_cast<size_t>(n));
                break;
            }
            buf.resize(buf.size() * 2);
        }
    } else {
        // The loader's own record for the library holds the path it was loaded from.
        struct link_map* map = nullptr;
        if (dlinfo(hModule, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        name = map->l_name;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A path that does not fit is cut and terminated, and nSize is returned: "/opt/app" with nSize
    // 5 gives "/opt" and 5. A path of exactly nSize characters is cut as well, to make room for
    // the terminator.
    if (name.size() >= nSize) {
        std::memcpy(lpFilename, name.data(), nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, name.c_str(), name.size() + 1);
    return static_cast<DWORD>(name.size());
}
