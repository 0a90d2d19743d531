// The waveform audio device of the media control interface. A device is a WAVE file opened for
// playing; playing starts an external player on it and stopping ends that process.
#include "platform/mmedia/mmsystem.h"
#include "platform/mmedia/mmtesthooks.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// One open device. The player is -1 while no process is known to be running for it, and the
// functions below treat anything not above 0 the same way.
struct WaveDevice {
    std::string path;
    pid_t player = -1;
};

// Guards the device table, the id counter and the hook. PlayerRunning and EndPlayer change a table
// entry without locking, so their callers must hold it.
std::mutex g_lock;
std::map<MCIDEVICEID, WaveDevice> g_devices;
MCIDEVICEID g_nextId = 1;
VxMciPlayerHook g_hook;

// A player must not outlive the program that started it.
struct PlayerReaper {
    // The reaper is declared after the lock and the table, so it is destroyed before them and can
    // still use both. The body stands further down because it needs EndPlayer.
    ~PlayerReaper();
} g_reaper;

bool SameNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the end of the shorter string, so this is true only when both ended
    // together: "wave" does not equal "waveaudio".
    return *a == *b;
}

bool EndsWithNoCase(const std::string& s, const char* tail)
{
    size_t n = std::strlen(tail);
    return s.size() >= n && SameNoCase(s.c_str() + s.size() - n, tail);
}

// The file must be a RIFF WAVE file with a format and a data chunk, as the device would load it.
MCIERROR CheckWaveFile(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return MCIERR_FILE_NOT_FOUND;
    HMMIO h = mmioOpenA(const_cast<char*>(path.c_str()), nullptr, MMIO_READ);
    if (!h)
        return MCIERR_FILE_NOT_FOUND;
    // The search fields of these records are input to mmioDescend, which overwrites them with what
    // it found. The filled riff record then bounds the two chunk searches.
    MMCKINFO riff{}, fmt{}, data{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    MCIERROR err = MCIERR_INVALID_FILE;
    if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == 0) {
        fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
        // 14 bytes is the size of WAVEFORMAT, the part common to the wave formats. The ascend
        // moves past the chunk's body; without it the next search would read format bytes as a
        // chunk header. The data chunk must therefore come after the format chunk.
        if (mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK) == 0 && fmt.cksize >= 14) {
            mmioAscend(h, &fmt, 0);
            data.ckid = mmioFOURCC('d', 'a', 't', 'a');
            if (mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) == 0)
                err = 0;
        }
    }
    mmioClose(h, 0);
    return err;
}

std::string FindOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    std::string all(path);
    size_t start = 0;
    // The test is <= so that the text after the last colon is handled like the rest; start then
    // becomes size + 1 and ends the loop. Empty entries are skipped, so "/usr/bin::/bin" tries two
    // directories and not the current one.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string dir = all.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string FormatSeconds(DWORD ms)
{
    char buf[32];
    // The remainder is padded to three digits: 1500 gives "1.500" and 61005 gives "61.005".
    std::snprintf(buf, sizeof buf, "%u.%03u", ms / 1000, ms % 1000);
    return buf;
}

// Builds the player's argument vector; empty when no player is installed or the range cannot be
// given to the one that is.
MCIERROR BuildPlayerArgs(const std::string& file, bool from, DWORD fromMs, bool to, DWORD toMs,
                         bool forHook, std::vector<std::string>& argv)
{
    // Starting from 0 without an end is the whole file, so it does not count as a range and
    // players that cannot trim can still serve it.
    const bool range = (from && fromMs != 0) || to;
    // For a hook the bare name is used without a search, so the arguments it sees do not depend on
    // which players are installed.
    std::string play = forHook ? std::string("play") : FindOnPath("play");
    if (!play.empty()) {
        argv = {play, "-q", file};
        if (range) {
            argv.push_back("trim");
            argv.push_back(FormatSeconds(from ? fromMs : 0));
            // To sox, "=" marks a position counted from the start of the audio; without it the
            // number would be a length. From 1500 to 4000 gives "trim 1.500 =4.000".
            if (to)
                argv.push_back("=" + FormatSeconds(toMs));
        }
        return 0;
    }
    for (const char* other : {"aplay", "paplay", "pw-play"}) {
        std::string exe = FindOnPath(other);
        if (exe.empty())
            continue;
        // The first of these players found decides. A range is refused rather than ignored, since
        // the whole file would be heard instead.
        if (range)
            return MCIERR_UNSUPPORTED_FUNCTION;
        if (std::strcmp(other, "aplay") == 0)
            argv = {exe, "-q", file};
        else
            argv = {exe, file};
        return 0;
    }
    return MCIERR_WAVE_OUTPUTSUNSUITABLE;
}

MCIERROR StartPlayer(const std::vector<std::string>& args, pid_t& pid)
{
    // The pointers borrow the strings of args, which must stay unchanged until posix_spawn
    // returns. The closing null ends the list.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The player gets no terminal input, and its messages do not mix with the program's own
    // output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawn does no PATH search, so argv[0] must already be the path FindOnPath built. It
    // returns the error number itself. A result of 0 tells that the process was created, not that
    // sound is playing.
    int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        pid = -1;
        return MCIERR_WAVE_OUTPUTSUNSUITABLE;
    }
    return 0;
}

bool PlayerRunning(WaveDevice& dev)
{
    if (dev.player <= 0)
        return false;
    int status;
    pid_t r = waitpid(dev.player, &status, WNOHANG);
    // A finished player is reaped here, and ECHILD means there is no such child left to wait for.
    // Either way the pid is dropped, because the system may give that number to another process.
    if (r == dev.player || (r < 0 && errno == ECHILD)) {
        dev.player = -1;
        return false;
    }
    return true;
}

void EndPlayer(WaveDevice& dev)
{
    if (dev.player <= 0)
        return;
    // Asking first means the signal goes only to a child not yet reaped, whose pid cannot have
    // been reused. The wait then collects it, so no zombie is left and the player is gone on
    // return.
    if (PlayerRunning(dev)) {
        kill(dev.player, SIGTERM);
        int status;
        while (waitpid(dev.player, &status, 0) < 0 && errno == EINTR) {
        }
    }
    dev.player = -1;
}

MCIERROR Open(DWORD_PTR flags, MCI_OPEN_PARMSA* p)
{
    if (!p)
        return MCIERR_NULL_PARAMETER_BLOCK;
    // The type-id flag only says how to read the type field, so it means nothing without
    // MCI_OPEN_TYPE.
    if ((flags & MCI_OPEN_TYPE_ID) && !(flags & MCI_OPEN_TYPE))
        return MCIERR_FLAGS_NOT_COMPATIBLE;
    if (flags & MCI_OPEN_ELEMENT_ID)
        return MCIERR_UNSUPPORTED_FUNCTION;
    if (!(flags & MCI_OPEN_ELEMENT) || !p->lpstrElementName || !*p->lpstrElementName)
        return MCIERR_UNSUPPORTED_FUNCTION;
    std::string file = p->lpstrElementName;
    if (flags & MCI_OPEN_TYPE) {
        if (flags & MCI_OPEN_TYPE_ID) {
            // With a type id, the pointer field carries a number in its low word and must not be
            // read as a string.
            if (LOWORD(reinterpret_cast<uintptr_t>(p->lpstrDeviceType)) != MCI_DEVTYPE_WAVEFORM_AUDIO)
                return MCIERR_DEVICE_NOT_INSTALLED;
        } else if (!p->lpstrDeviceType || !SameNoCase(p->lpstrDeviceType, "waveaudio")) {
            return MCIERR_INVALID_DEVICE_NAME;
        }
    } else if (!EndsWithNoCase(file, ".wav")) {
        return MCIERR_INVALID_DEVICE_NAME;
    }
    // The file is read before the lock is taken and before an id is used up, so a refused file
    // leaves no trace in the table.
    if (MCIERROR err = CheckWaveFile(file))
        return err;
    std::lock_guard<std::mutex> guard(g_lock);
    MCIDEVICEID id = g_nextId++;
    // Neither 0 nor the "all devices" value may be handed out: after 0xFFFFFFFE the counter goes
    // back to 1.
    if (g_nextId == MCI_ALL_DEVICE_ID || g_nextId == 0)
        g_nextId = 1;
    g_devices[id] = WaveDevice{file, -1};
    p->wDeviceID = id;
    return 0;
}

MCIERROR Play(MCIDEVICEID id, DWORD_PTR flags, MCI_PLAY_PARMS* p)
{
    if ((flags & (MCI_FROM | MCI_TO)) && !p)
        return MCIERR_NULL_PARAMETER_BLOCK;
    std::unique_lock<std::mutex> guard(g_lock);
    auto it = g_devices.find(id);
    if (it == g_devices.end())
        return MCIERR_INVALID_DEVICE_ID;
    WaveDevice& dev = it->second;
    // A device has one player at most, so the old one ends first. This comes before the range
    // check, so a refused range also leaves the device stopped.
    EndPlayer(dev);
    const bool from = flags & MCI_FROM, to = flags & MCI_TO;
    const DWORD fromMs = from ? p->dwFrom : 0, toMs = to ? p->dwTo : 0;
    if (from && to && toMs < fromMs)
        return MCIERR_FLAGS_NOT_COMPATIBLE;
    std::vector<std::string> args;
    VxMciPlayerHook hook = g_hook;
    if (MCIERROR err = BuildPlayerArgs(dev.path, from, fromMs, to, toMs, static_cast<bool>(hook), args))
        return err;
    if (hook) {
        // The hook runs unlocked, from a copy, so it may call back into the mci functions; g_lock
        // is not recursive. Do not touch dev after this point, since another call may erase it. No
        // pid is stored for a hook, so status reports the device as stopped.
        guard.unlock();
        return hook(args) == 0 ? 0 : MCIERR_HARDWARE;
    }
    // The lock is still held here, so the pid lands in the entry before another call can stop or
    // close the device.
    return StartPlayer(args, dev.player);
}

// Ends the player but keeps the device open for another play. Stopping an idle device succeeds, as
// does stopping all when none is open.
MCIERROR Stop(MCIDEVICEID id)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (id == MCI_ALL_DEVICE_ID) {
        for (auto& [key, dev] : g_devices)
            EndPlayer(dev);
        return 0;
    }
    auto it = g_devices.find(id);
    if (it == g_devices.end())
        return MCIERR_INVALID_DEVICE_ID;
    EndPlayer(it->second);
    return 0;
}

MCIERROR Close(MCIDEVICEID id)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (id == MCI_ALL_DEVICE_ID) {
        for (auto& [key, dev] : g_devices)
            EndPlayer(dev);
        g_devices.clear();
        return 0;
    }
    auto it = g_devices.find(id);
    if (it == g_devices.end())
        return MCIERR_INVALID_DEVICE_ID;
    // The player must end before the entry is erased, as the entry holds the only record of its
    // pid.
    EndPlayer(it->second);
    g_devices.erase(it);
    return 0;
}

MCIERROR Status(MCIDEVICEID id, DWORD_PTR flags, MCI_STATUS_PARMS* p)
{
    if (!p)
        return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_STATUS_ITEM) || p->dwItem != MCI_STATUS_MODE)
        return MCIERR_UNSUPPORTED_FUNCTION;
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_devices.find(id);
    if (it == g_devices.end())
        return MCIERR_INVALID_DEVICE_ID;
    // This query also reaps a player that has finished by itself, which is how the mode turns from
    // play to stop.
    p->dwReturn = PlayerRunning(it->second) ? MCI_MODE_PLAY : MCI_MODE_STOP;
    return 0;
}

struct ErrorText {
    MCIERROR code;
    const char* text;
};

const ErrorText kErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, "Invalid device ID. Use the ID given to the device when the device was opened."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The driver cannot recognize the specified command."},
    {MCIERR_HARDWARE, "The sound device failed to start playing. Make sure a sound player is working."},
    {MCIERR_INVALID_DEVICE_NAME, "The specified device is not open or is not recognized by MCI."},
    {MCIERR_OUT_OF_MEMORY, "Not enough memory for this operation."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The MCI device you are using does not support the specified command."},
    {MCIERR_FILE_NOT_FOUND, "Cannot find the specified file. Make sure the path and filename are correct."},
    {MCIERR_INTERNAL, "An internal error occurred in the MCI device."},
    {MCIERR_FLAGS_NOT_COMPATIBLE, "The specified parameters cannot be used together."},
    {MCIERR_INVALID_FILE, "The specified file cannot be played on the specified MCI device. The file may be corrupt or in an incorrect format."},
    {MCIERR_NULL_PARAMETER_BLOCK, "A null parameter block was passed to MCI."},
    {MCIERR_DEVICE_NOT_INSTALLED, "The specified device is not installed on the system."},
    {MCIERR_WAVE_OUTPUTSUNSUITABLE, "No sound player that can play files in the current format is installed. Install sox (its \"play\" program) or alsa-utils (\"aplay\")."},
};

// Runs at normal program exit, with the static objects; an abrupt end such as _exit skips it.
PlayerReaper::~PlayerReaper()
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto& [key, dev] : g_devices)
        EndPlayer(dev);
}

} // namespace

void VxMciSetPlayerHook(VxMciPlayerHook hook)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // An empty hook brings the real players back. A play already under way keeps the copy it took.
    g_hook = std::move(hook);
}

// The message decides which record dwParam is taken to point to. Opening ignores IDDevice and
// returns the new id in its record; stop and close use the id alone.
MCIERROR mciSendCommandA(MCIDEVICEID IDDevice, UINT uMsg, DWORD_PTR fdwCommand, DWORD_PTR dwParam)
{
    switch (uMsg) {
    case MCI_OPEN: return Open(fdwCommand, reinterpret_cast<MCI_OPEN_PARMSA*>(dwParam));
    case MCI_PLAY: return Play(IDDevice, fdwCommand, reinterpret_cast<MCI_PLAY_PARMS*>(dwParam));
    case MCI_STOP: return Stop(IDDevice);
    case MCI_CLOSE: return Close(IDDevice);
    case MCI_STATUS: return Status(IDDevice, fdwCommand, reinterpret_cast<MCI_STATUS_PARMS*>(dwParam));
    default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

BOOL mciGetErrorStringA(MCIERROR mcierr, LPSTR pszText, UINT cchText)
{
    if (!pszText || cchText == 0)
        return FALSE;
    for (const auto& e : kErrorTexts) {
        if (e.code == mcierr) {
            // One byte is kept for the terminator: a buffer of 10 gets 9 characters at most. The
            // zero size was refused above, so the subtraction cannot wrap.
            size_t n = std::min<size_t>(std::strlen(e.text), cchText - 1);
            std::memcpy(pszText, e.text, n);
            pszText[n] = '\0';
            return TRUE;
        }
    }
    pszText[0] = '\0';
    return FALSE;
}
