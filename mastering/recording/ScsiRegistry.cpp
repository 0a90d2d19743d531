/*
 * Finds the registry entries of a CD-ROM device by vendor, product, target and LUN, and reads or
 * writes their auto-insert switch. Both public functions pack their arguments into a Search;
 * SearchAll opens the root key, SearchKey descends depth first, and SearchEntry tests the keys
 * that have no subkeys. One DWORD carries the outcome back up: non-zero ends the walk, zero lets
 * it go on to the next key. The CRecorder methods feed the same search from a selected recorder
 * slot.
 */
#include "mastering/recording/ScsiRegistry.h"

#include "mastering/recording/Recorder.h"
#include "platform/win32/registry.h"
#include "platform/win32/scsienum.h"

#include <cstdlib>
#include <cstring>

namespace {

// Device entries sit two levels below "Enum\SCSI"; a store deeper than this is not Windows'.
constexpr int kMaxDepth = 8;

struct Search {
    LPCSTR vendor;
    LPCSTR product;
    BYTE target;
    BYTE lun;
    BYTE* driveLetter;  // query form
    bool write;         // write form
    int value;
};

// Reads a string value into a buffer of that size; a value that does not fit is not read.
bool ReadString(HKEY key, LPCSTR name, char* buf, DWORD size)
{
    DWORD type = 0;
    DWORD n = size;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &n) != ERROR_SUCCESS)
        return false;
    // Registry strings may be stored without a terminator, so one is added behind the data. A
    // value that fills the whole buffer gets its last byte replaced instead.
    if (n < size)
        buf[n] = '\0';
    buf[size - 1] = '\0';
    return true;
}

// The first n characters agree, n being the shorter length.
bool AgreeShorter(LPCSTR a, LPCSTR b)
{
    // An empty string gives n = 0 and agrees with everything. "ABC" and "ABC-100" agree on their
    // first 3 characters.
    const size_t n = std::min(std::strlen(a), std::strlen(b));
    return std::strncmp(a, b, n) == 0;
}

DWORD SearchEntry(HKEY key, const Search& s)
{
    char cls[256] = {};
    if (!ReadString(key, "Class", cls, sizeof cls) || std::strcmp(cls, "CDROM") != 0)
        return 0;
    // Zeroed because the next two reads go unchecked: a missing manufacturer or product stays
    // empty and so agrees with any name.
    char manufacturer[10] = {}, product[18] = {}, target[8] = {}, lun[8] = {};
    ReadString(key, "Manufacturer", manufacturer, sizeof manufacturer);
    ReadString(key, "ProductId", product, sizeof product);
    const bool haveTarget = ReadString(key, "SCSITargetID", target, sizeof target);
    const bool haveLun = ReadString(key, "SCSILUN", lun, sizeof lun);
    // Both numbers must have been read, since atoi of an empty string gives 0 and would pass for
    // target 0 or LUN 0.
    if (!haveTarget || !haveLun || std::atoi(target) != s.target || std::atoi(lun) != s.lun ||
        !AgreeShorter(s.vendor, manufacturer) || !AgreeShorter(s.product, product))
        return 0;
    if (s.write) {
        const BYTE on = s.value ? 1 : 0;
        RegSetValueExA(key, "AutoInsertNotification", 0, REG_BINARY, &on, 1);
        return 1;
    }
    // The letter is stored before the switch is looked at, so the caller gets it even when the
    // result is 0.
    char letter[4] = {};
    if (ReadString(key, "CurrentDriveLetterAssignment", letter, sizeof letter) && s.driveLetter)
        *s.driveLetter = static_cast<BYTE>(letter[0]);
    // An entry without the switch reads as off.
    BYTE autoInsert = 0;
    DWORD type = 0, n = 1;
    if (RegQueryValueExA(key, "AutoInsertNotification", nullptr, &type, &autoInsert, &n) != ERROR_SUCCESS)
        autoInsert = 0;
    // A match whose switch is off returns 0 as well, so the query goes on to later entries.
    return autoInsert;
}

DWORD SearchKey(HKEY key, const Search& s, int depth)
{
    DWORD subKeys = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    if (subKeys == 0)
        return SearchEntry(key, s);
    // The root has depth 0, so a key at depth 8 that still has subkeys is not entered.
    if (depth >= kMaxDepth)
        return 0;
    for (DWORD i = 0; i < subKeys; ++i) {
        char name[129];
        DWORD len = sizeof name;
        if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS)
            continue;
        const DWORD r = SearchKey(sub, s, depth + 1);
        // Closed before the result is tested, so the early return leaks no handle.
        RegCloseKey(sub);
        if (r)
            return r;
    }
    return 0;
}

DWORD SearchAll(const Search& s)
{
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, VX_SCSI_ENUM_KEY, 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS)
        return 0;
    const DWORD r = SearchKey(root, s, 0);
    RegCloseKey(root);
    return r;
}

} // namespace

BYTE QueryScsiCdromEntry(LPCSTR pszVendor, LPCSTR pszProduct, BYTE, BYTE bTarget, BYTE bLun, BYTE* pDriveLetter)
{
    // A null name becomes the empty string, which matches any device; the adapter number takes no
    // part in the comparison.
    Search s{pszVendor ? pszVendor : "", pszProduct ? pszProduct : "", bTarget, bLun, pDriveLetter, false, 0};
    return static_cast<BYTE>(SearchAll(s));
}

BOOL SetScsiCdromAutoInsert(LPCSTR pszVendor, LPCSTR pszProduct, BYTE, BYTE bTarget, BYTE bLun, int nValue)
{
    Search s{pszVendor ? pszVendor : "", pszProduct ? pszProduct : "", bTarget, bLun, nullptr, true, nValue};
    return SearchAll(s) ? TRUE : FALSE;
}

BYTE CRecorder::GetAutoInsertNotification(int nSlot)
{
    if (nSlot < 0 || nSlot >= kMaxSelected)
        return 0;
    const RECORDER_INFO& r = m_selected[nSlot];
    BYTE letter = 0;
    return QueryScsiCdromEntry(r.vendor, r.product, r.adapter, r.target, r.lun, &letter);
}

BOOL CRecorder::SetAutoInsertNotification(int nSlot, int nValue)
{
    if (nSlot < 0 || nSlot >= kMaxSelected)
        return FALSE;
    const RECORDER_INFO& r = m_selected[nSlot];
    return SetScsiCdromAutoInsert(r.vendor, r.product, r.adapter, r.target, r.lun, nValue);
}
