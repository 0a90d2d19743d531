/*
 * Binds a 32-bit library's thunk block to its partner's block, passes numbered calls through it
 * and maps flat pointers to 16:16 ones. ThunkConnect32 looks among the registered partners first,
 * then loads a library file, and ThunkCall16 hands the packed argument bytes to the entry found
 * that way. One lock guards both the partner registry and the selector table; the connection
 * fields of a THUNKDATA32 are changed outside it. A block must be attached before it is called.
 */
#include "platform/thunk/thunk.h"

#include "platform/win32/version.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

void THUNK_ARGS::PushWord(WORD value)
{
    if (size_ + 2 > kMaxBytes)
        return;
    bytes_[size_++] = static_cast<BYTE>(value);
    bytes_[size_++] = static_cast<BYTE>(value >> 8);
}

void THUNK_ARGS::PushDword(DWORD value)
{
    // Checked for all four bytes at once, so a value is never half stored: with 62 bytes used, the
    // low word alone would still fit.
    if (size_ + 4 > kMaxBytes)
        return;
    PushWord(LOWORD(value));
    PushWord(HIWORD(value));
}

WORD THUNK_ARG_READER::Word()
{
    // A failed read leaves the position where it was and clears the flag for good, so one Ok()
    // after the last read covers the whole frame.
    if (pos_ + 2 > size_) {
        ok_ = false;
        return 0;
    }
    WORD v = static_cast<WORD>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

DWORD THUNK_ARG_READER::Dword()
{
    // Two statements fix the order, low word first as PushDword stores it; as arguments of one
    // call they could be evaluated either way round.
    WORD low = Word();
    WORD high = Word();
    return static_cast<DWORD>(MAKELONG(low, high));
}

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Partner {
    std::string name16;
    THUNKDATA16* peer;
};

std::mutex g_lock;

std::map<std::string, Partner>& Partners()
{
    static std::map<std::string, Partner> partners;
    return partners;
}

// Selectors of the mapping: index << 3 | 7 (a local descriptor of ring 3), as the 16-bit side
// expects them; index 0 stays unused so that no mapped pointer is 0.
constexpr size_t kSelectors = 8192;

std::vector<const void*>& Selectors()
{
    static std::vector<const void*> table(kSelectors, nullptr);
    return table;
}

// "Umbrast.DLL" -> "libUmbrast.so", looked for beside this library first.
std::vector<std::string> LibraryCandidates(const std::string& dll16)
{
    std::string base = dll16;
    size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    // The rest of the name keeps its case, which matters on a case-sensitive file system:
    // "partner.dll" gives "libpartner.so".
    if (base.size() > 4 && Lower(base.substr(base.size() - 4)) == ".dll")
        base.resize(base.size() - 4);
    std::string file = "lib" + base + ".so";
    std::vector<std::string> out;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ThunkConnect32), &info) && info.dli_fname) {
        std::string self = info.dli_fname;
        size_t cut = self.find_last_of('/');
        if (cut != std::string::npos)
            out.push_back(self.substr(0, cut + 1) + file);
    }
    out.push_back(file);
    return out;
}

} // namespace

// Only the pointer is kept, so the peer must outlive its registration and any connection made
// through it.
void VxRegisterThunkPartner(const char* dll16, const char* name16, THUNKDATA16* peer)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::string key = Lower(dll16 ? dll16 : "");
    if (peer)
        Partners()[key] = Partner{name16 ? name16 : "", peer};
    else
        Partners().erase(key);
}

BOOL ThunkConnect32(THUNKDATA32* data, LPCSTR name16, LPCSTR dll16, LPCSTR dll32, HINSTANCE instance, DWORD reason)
{
    if (!data)
        return FALSE;
    if (reason == DLL_THREAD_ATTACH || reason == DLL_THREAD_DETACH)
        return TRUE;
    if (reason == DLL_PROCESS_DETACH) {
        // Attaches are counted, and only the last detach unloads the partner and clears the block.
        if (data->lConnections > 0 && --data->lConnections == 0) {
            if (data->hModule16)
                dlclose(data->hModule16);
            data->hModule16 = nullptr;
            data->pPeer = nullptr;
            data->dwSignature = 0;
        }
        return TRUE;
    }
    if (reason != DLL_PROCESS_ATTACH || !name16 || !dll16)
        return FALSE;
    // The flat-thunk services belong to Windows 95.
    if (!VxIsWindows95())
        return FALSE;
    if (data->lConnections > 0 && data->pPeer) {
        ++data->lConnections;
        return TRUE;
    }

    THUNKDATA16* peer = nullptr;
    void* module = nullptr;
    {
        // The lock is released before dlopen, since a library initializer that registers a partner
        // would otherwise block on it.
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = Partners().find(Lower(dll16));
        if (it != Partners().end() && it->second.name16 == name16)
            peer = it->second.peer;
    }
    if (!peer) {
        for (const std::string& candidate : LibraryCandidates(dll16)) {
            module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module)
                break;
        }
        if (!module)
            return FALSE;
        peer = static_cast<THUNKDATA16*>(dlsym(module, name16));
    }
    // Nothing is written to the block until the peer passes these checks, so a failed attach
    // leaves it as it was.
    if (!peer || peer->dwSignature != THUNKDATA_SIGNATURE || !peer->pfnEntry) {
        if (module)
            dlclose(module);
        return FALSE;
    }
    data->pPeer = peer;
    data->hModule16 = module;
    data->lConnections = 1;
    data->dwSignature = THUNKDATA_SIGNATURE;
    return TRUE;
}

DWORD ThunkCall16(THUNKDATA32* data, WORD function, const THUNK_ARGS* args)
{
    if (!data || data->dwSignature != THUNKDATA_SIGNATURE || !data->pPeer)
        return 0xFFFFFFFFu;
    THUNKDATA16* peer = data->pPeer;
    if (function >= peer->wFunctions)
        return 0xFFFFFFFFu;
    THUNK_ARGS none;
    const THUNK_ARGS& a = args ? *args : none;
    return peer->pfnEntry(function, a.Data(), a.Size());
}

SEGPTR MapLS(LPCVOID address)
{
    if (!address)
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    auto& table = Selectors();
    // Takes the lowest free index: index 1 gives selector 1 << 3 | 7 = 0x000F, hence pointer
    // 0x000F0000. A full table gives 0, and mapping one address twice uses two selectors.
    for (size_t i = 1; i < table.size(); ++i) {
        if (!table[i]) {
            table[i] = address;
            WORD selector = static_cast<WORD>((i << 3) | 7);
            return static_cast<SEGPTR>(selector) << 16;
        }
    }
    return 0;
}

void UnMapLS(SEGPTR pointer)
{
    // The offset is ignored, so a pointer advanced within its segment still frees the right
    // selector.
    size_t index = (pointer >> 16) >> 3;
    if (index == 0 || index >= kSelectors)
        return;
    std::lock_guard<std::mutex> guard(g_lock);
    Selectors()[index] = nullptr;
}

LPVOID MapSL(SEGPTR pointer)
{
    WORD selector = HIWORD(pointer);
    size_t index = selector >> 3;
    // 0x12340000 fails here, because the low three bits of 0x1234 are 4.
    if (index == 0 || index >= kSelectors || (selector & 7) != 7)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    const void* base = Selectors()[index];
    if (!base)
        return nullptr;
    return const_cast<BYTE*>(static_cast<const BYTE*>(base)) + LOWORD(pointer);
}
