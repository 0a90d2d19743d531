// The registry: a hierarchical key store shared by every program of the suite.
//
// Persistent keys live in a text file in the REGEDIT4 export format, $VEXMARA_HOME/registry.reg
// (default ~/.config/vexmara/registry.reg). Volatile keys live in a second file of the same format
// under $XDG_RUNTIME_DIR/vexmara/ (else a private folder in the temporary folder), which does not
// outlive a reboot. Every change reaches the disk at once, atomically (temporary file, then
// rename) under a lock file, and a process picks up what another process changed on its next
// call. A file with nothing but blank lines is an empty store. A damaged persistent store makes
// every call fail with ERROR_BADDB; a damaged volatile store hides the volatile keys and refuses
// changes to them with ERROR_BADDB, while the persistent keys work as usual. A damaged file is
// named on standard error and never overwritten.
#pragma once

#include "platform/win32/wintypes.h"

#include <string>

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000000)))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001)))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002)))))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000003)))))

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7

// Access rights.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define READ_CONTROL 0x00020000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define SYNCHRONIZE 0x00100000L
#define KEY_READ ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE)
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE)
#define KEY_EXECUTE (KEY_READ & ~SYNCHRONIZE)
#define KEY_ALL_ACCESS \
    ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | \
      KEY_NOTIFY | KEY_CREATE_LINK) & ~SYNCHRONIZE)

// Options of RegCreateKeyExA.
#define REG_OPTION_RESERVED 0x00000000L
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L

// Dispositions reported by RegCreateKeyExA.
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// Limits, as on Windows: a key name holds 1 to 255 characters (ERROR_INVALID_PARAMETER
// otherwise), a value name up to 16383, and a key lies at most 512 levels below its root key
// (ERROR_BAD_PATHNAME). A change that would make a store file larger than 512 MB, the most a
// reader takes, fails with ERROR_CANTWRITE and leaves the store as it was.
#define VX_REG_MAX_KEY_NAME 255
#define VX_REG_MAX_VALUE_NAME 16383
#define VX_REG_MAX_KEY_DEPTH 512

// Key and value names are compared ignoring case and keep the case they were created with.
// Subkeys enumerate in name order, values in the order they were first set.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// Creates every missing key of the path; a key below a volatile key is volatile itself.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
    REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LONG RegCloseKey(HKEY hKey);
LONG RegFlushKey(HKEY hKey);

// With lpData null only the type and the size are reported. When the value does not fit,
// ERROR_MORE_DATA comes back with the needed size in *lpcbData and lpData untouched.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
    LPDWORD lpcbData);
// Stores exactly cbData bytes; callers pass a REG_SZ with its terminating zero.
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
    DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);

// lpcchName holds the buffer size in characters on entry and the name's length without its
// terminating zero on return.
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
    LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime);
LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
    LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
    LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
    LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise); RegDeleteTreeA takes a
// whole branch. A null or empty lpSubKey of RegDeleteTreeA empties hKey's own key.
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);

// Where the two stores live for this process (from VEXMARA_HOME and XDG_RUNTIME_DIR at the time
// of the call).
std::string VxRegistryStorePath();
std::string VxRegistryVolatileStorePath();

// Forgets everything held in memory; the next call reads the store files again, as a restarted
// program would.
void VxRegistryReload();
// As a reboot: removes the volatile store, then reloads.
void VxRegistryReboot();

// Called while a store file is being written, after each chunk: bytes written so far and the
// total. Lets a test stop a writer in the middle of a save. Null removes the hook.
typedef void (*VxRegistrySaveHook)(size_t written, size_t total);
void VxRegistrySetSaveHook(VxRegistrySaveHook hook);

// Full key path helpers for tools: "HKEY_LOCAL_MACHINE\A\B" or "HKLM\A\B" into the hive and the
// rest. Returns false for an unknown hive.
bool VxRegistrySplitPath(const std::string& fullPath, HKEY* hive, std::string* subKey);
