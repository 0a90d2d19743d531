// Flat thunks: a 32-bit library calls numbered functions of its 16-bit partner library.
//
// The 32-bit side exports a THUNKDATA32 block and binds it in its library entry point:
//     ThunkConnect32(&thk_ThunkData32, "thk_ThunkData16", "Umbrast.DLL", "Thendrel.DLL", inst, reason);
// which loads the partner (the library file "libUmbrast.so" beside this one, or one registered
// with VxRegisterThunkPartner) and finds its exported THUNKDATA16 block by name. Flat thunks
// exist only on Windows 95: elsewhere the connection fails.
//
// A call pushes its arguments, in order, as 16-bit words and 32-bit words; pointers go as 16:16
// pointers made by MapLS and released by UnMapLS after the call. The 16-bit side reads its
// arguments in the same order and turns a 16:16 pointer back into a flat one with MapSL. The
// result is a 32-bit value made of a high and a low word.
#pragma once

#include "platform/win32/wintypes.h"

#include <cstddef>

#ifndef THUNK_EXPORT
#define THUNK_EXPORT __attribute__((visibility("default")))
#endif

#ifndef DLL_PROCESS_ATTACH
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
#endif

// A 16:16 pointer: selector in the high word, offset in the low word.
typedef DWORD SEGPTR;

// The arguments of one call, as the 16-bit side sees them.
class THUNK_ARGS {
public:
    static constexpr size_t kMaxBytes = 64;

    void PushWord(WORD value);
    void PushDword(DWORD value);
    const BYTE* Data() const { return bytes_; }
    DWORD Size() const { return size_; }

private:
    BYTE bytes_[kMaxBytes] = {};
    DWORD size_ = 0;
};

// Reads a call's arguments on the 16-bit side. Reading past the end gives 0 and marks it bad.
class THUNK_ARG_READER {
public:
    THUNK_ARG_READER(const BYTE* data, DWORD size) : data_(data), size_(size) {}
    WORD Word();
    DWORD Dword();
    bool Ok() const { return ok_; }

private:
    const BYTE* data_;
    DWORD size_;
    DWORD pos_ = 0;
    bool ok_ = true;
};

// The 16-bit side's entry: function number and arguments in, the 32-bit result out.
typedef DWORD (*THUNK16_ENTRY)(WORD function, const BYTE* args, DWORD argBytes);

#define THUNKDATA_SIGNATURE 0x314B4854u   // "THK1"

struct THUNKDATA16 {
    DWORD dwSignature;
    WORD wFunctions;           // functions 0 .. wFunctions - 1
    THUNK16_ENTRY pfnEntry;
};

struct THUNKDATA32 {
    DWORD dwSignature;         // set while connected
    THUNKDATA16* pPeer;
    void* hModule16;           // the partner library, when it was loaded from a file
    LONG lConnections;
};

extern "C" {

THUNK_EXPORT BOOL ThunkConnect32(THUNKDATA32* data, LPCSTR name16, LPCSTR dll16, LPCSTR dll32, HINSTANCE instance,
                                 DWORD reason);

// Calls function `function` of the connected partner. An unconnected block or a function number
// the partner does not have gives 0xFFFFFFFF.
THUNK_EXPORT DWORD ThunkCall16(THUNKDATA32* data, WORD function, const THUNK_ARGS* args);

// Pointer mapping services. MapLS of null is 0; UnMapLS of 0 does nothing; MapSL of a 16:16
// pointer that is not mapped is null.
THUNK_EXPORT SEGPTR MapLS(LPCVOID address);
THUNK_EXPORT void UnMapLS(SEGPTR pointer);
THUNK_EXPORT LPVOID MapSL(SEGPTR pointer);

}

// A partner that lives in the calling process (tests): ThunkConnect32 for that library file name
// takes `peer` instead of loading a file. Null removes the registration.
THUNK_EXPORT void VxRegisterThunkPartner(const char* dll16, const char* name16, THUNKDATA16* peer);
