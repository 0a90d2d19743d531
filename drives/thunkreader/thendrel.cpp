/*
 * Forwards 32-bit calls to numbered functions of the 16-bit Umbrast.DLL over one connection held
 * in thk_ThunkData32. Mapping the library runs AttachOnLoad, which connects through EntryPoint; a
 * later DllMain attach gets the stored result. Each export then packs its arguments in a fixed
 * order and sends them through Call. Exports that take a buffer map it to a segmented address
 * first and release it once the call has returned.
 */
#include "drives/thunkreader/thendrel.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

THUNKDATA32 thk_ThunkData32 = {};

namespace {

std::mutex g_attachLock;
bool g_attached = false;   // the entry point ran for the process
BOOL g_connected = FALSE;

void DebugOutput(const char* text)
{
    std::fputs(text, stderr);
}

// The lock covers the whole connect or disconnect, so a second thread waits for the finished
// result instead of reading a half-made one.
BOOL EntryPoint(HINSTANCE instance, DWORD reason)
{
    std::lock_guard<std::mutex> guard(g_attachLock);
    if (reason == DLL_PROCESS_ATTACH) {
        // The constructor function and DllMain may both attach. The first result stands until a
        // detach, even when it is FALSE.
        if (g_attached)
            return g_connected;
        g_attached = true;
        g_connected = ThunkConnect32(&thk_ThunkData32, "thk_ThunkData16", "Umbrast.DLL", "Thendrel.DLL", instance,
                                     reason);
        if (!g_connected)
            DebugOutput("\n\rIn DllEntryPoint: thk_ThunkConnect32 ret FALSE\r\n");
        return g_connected;
    }
    if (reason == DLL_PROCESS_DETACH) {
        // Only a connection that was made is taken down. A second detach finds both flags cleared
        // and does nothing.
        if (g_attached && g_connected)
            ThunkConnect32(&thk_ThunkData32, "thk_ThunkData16", "Umbrast.DLL", "Thendrel.DLL", instance, reason);
        g_attached = false;
        g_connected = FALSE;
    }
    return TRUE;
}

HINSTANCE OwnInstance()
{
    Dl_info info{};
    // The address of a function in this library leads to the library's own load address, which
    // serves as the instance handle.
    if (dladdr(reinterpret_cast<void*>(&EntryPoint), &info))
        return info.dli_fbase;
    return nullptr;
}

// The loader may not run the entry point itself: the connection is also made when the library
// is mapped, and the entry point then reports what it found.
__attribute__((constructor)) void AttachOnLoad()
{
    EntryPoint(OwnInstance(), DLL_PROCESS_ATTACH);
}

__attribute__((destructor)) void DetachOnUnload()
{
    EntryPoint(OwnInstance(), DLL_PROCESS_DETACH);
}

DWORD Call(WORD function, const THUNK_ARGS& args)
{
    return ThunkCall16(&thk_ThunkData32, function, &args);
}

} // namespace

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    return EntryPoint(instance, reason);
}

DWORD GANTREL_Eject(WORD drive)
{
    THUNK_ARGS args;
    args.PushWord(drive);
    return Call(UMBRAST_EJECT, args);
}

DWORD GANTREL_GetDiscSessionTrackInfo(WORD drive, READER_DISC_INFO* info)
{
    THUNK_ARGS args;
    args.PushWord(drive);
    SEGPTR record = MapLS(info);
    args.PushDword(record);
    DWORD result = Call(UMBRAST_DISC_INFO, args);
    // The mapping must last for the whole call, because the 16-bit side reaches the record through
    // it.
    UnMapLS(record);
    return result;
}

DWORD GANTREL_Play(WORD drive, DWORD startBlock, DWORD blocks)
{
    THUNK_ARGS args;
    args.PushWord(drive);
    args.PushDword(startBlock);
    args.PushDword(blocks);
    return Call(UMBRAST_PLAY, args);
}

DWORD GANTREL_ReadLong(WORD drive, void* buffer, DWORD block, WORD blocks, BOOL audio)
{
    THUNK_ARGS args;
    args.PushWord(drive);
    SEGPTR data = MapLS(buffer);
    args.PushDword(data);
    args.PushDword(block);
    args.PushWord(blocks);
    // A 32-bit flag such as 0x10000 must not turn into 0 when cut to 16 bits.
    args.PushWord(audio ? 1 : 0);
    DWORD result = Call(UMBRAST_READ_LONG, args);
    UnMapLS(data);
    return result;
}

DWORD GANTREL_Resume(WORD drive)
{
    THUNK_ARGS args;
    args.PushWord(drive);
    return Call(UMBRAST_RESUME, args);
}

DWORD GANTREL_Seek(WORD drive, DWORD block)
{
    THUNK_ARGS args;
    args.PushWord(drive);
    args.PushDword(block);
    return Call(UMBRAST_SEEK, args);
}

DWORD GANTREL_Stop(WORD drive)
{
    THUNK_ARGS args;
    args.PushWord(drive);
    return Call(UMBRAST_STOP, args);
}

WORD ReadSectorsFromCD(WORD drive, DWORD block, WORD count, void* buffer)
{
    THUNK_ARGS args;
    args.PushWord(drive);
    // Arguments are read by position, so this order is fixed: block and count go before the
    // pointer, unlike in GANTREL_ReadLong.
    args.PushDword(block);
    args.PushWord(count);
    SEGPTR data = MapLS(buffer);
    args.PushDword(data);
    DWORD result = Call(UMBRAST_READ_SECTORS, args);
    UnMapLS(data);
    return LOWORD(result);
}
