/*
 * Stores text by module and numeric ID, and builds strings from it by lookup, placeholder
 * substitution and field extraction. One process-wide set of tables, guarded by a single lock,
 * serves every call. AfxLookupString is the central search: the module set as resource handle is
 * tried first, then the modules in registration order. CString::LoadString, AfxLoadString and the
 * ID-based formatting functions all reach the tables through it.
 */
#include "platform/classlib/core/strtable.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct ModuleTable {
    HINSTANCE hModule;
    std::map<UINT, std::string> strings;
};

struct StringTables {
    std::mutex lock;
    std::vector<ModuleTable> modules;   // registration order
    HINSTANCE hResource = nullptr;
};

StringTables& Tables()
{
    static StringTables* tables = new StringTables;   // outlives every module's static cleanup
    return *tables;
}

// Finds the module's table or appends an empty one. The caller must hold t.lock, and the reference
// is good only until the modules vector next changes.
ModuleTable& TableOf(StringTables& t, HINSTANCE hModule)
{
    for (ModuleTable& m : t.modules)
        if (m.hModule == hModule)
            return m;
    t.modules.push_back(ModuleTable{hModule, {}});
    return t.modules.back();
}

} // namespace

void AfxRegisterStringTable(HINSTANCE hModule, const AFX_STRING_ENTRY* pEntries, size_t nCount)
{
    StringTables& t = Tables();
    std::lock_guard<std::mutex> guard(t.lock);
    ModuleTable& m = TableOf(t, hModule);
    // Registering a module again replaces all its strings, including those added by AfxSetString,
    // but keeps its place in the search order. If an ID is repeated in pEntries, the last entry
    // wins.
    m.strings.clear();
    for (size_t i = 0; i < nCount; ++i)
        m.strings[pEntries[i].nID] = pEntries[i].lpszText ? pEntries[i].lpszText : "";
}

void AfxUnregisterStringTable(HINSTANCE hModule)
{
    StringTables& t = Tables();
    std::lock_guard<std::mutex> guard(t.lock);
    for (auto it = t.modules.begin(); it != t.modules.end(); ++it)
        if (it->hModule == hModule) {
            t.modules.erase(it);
            break;
        }
    // Clears the handle along with its module, so later lookups don't prefer a module that is
    // gone.
    if (t.hResource == hModule)
        t.hResource = nullptr;
}

void AfxSetString(HINSTANCE hModule, UINT nID, LPCSTR lpszText)
{
    StringTables& t = Tables();
    std::lock_guard<std::mutex> guard(t.lock);
    TableOf(t, hModule).strings[nID] = lpszText ? lpszText : "";
}

HINSTANCE AfxGetResourceHandle()
{
    StringTables& t = Tables();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.hResource;
}

void AfxSetResourceHandle(HINSTANCE hInstResource)
{
    StringTables& t = Tables();
    std::lock_guard<std::mutex> guard(t.lock);
    t.hResource = hInstResource;
}

BOOL AfxLookupString(UINT nID, CString& rString)
{
    StringTables& t = Tables();
    std::lock_guard<std::mutex> guard(t.lock);
    // Points into a map, so the lock has to stay held until the text is copied into rString.
    const std::string* found = nullptr;
    for (const ModuleTable& m : t.modules)
        if (m.hModule == t.hResource) {
            auto it = m.strings.find(nID);
            if (it != m.strings.end())
                found = &it->second;
        }
    // Reached when the resource module lacks the ID; the earliest registered module that has it
    // wins. An entry with empty text still counts as found and returns TRUE.
    for (size_t i = 0; !found && i < t.modules.size(); ++i) {
        auto it = t.modules[i].strings.find(nID);
        if (it != t.modules[i].strings.end())
            found = &it->second;
    }
    if (!found) {
        rString.Empty();
        return FALSE;
    }
    rString = CString(found->data(), static_cast<int>(found->size()));
    return TRUE;
}

BOOL CString::LoadString(UINT nID)
{
    return AfxLookupString(nID, *this);
}

int AfxLoadString(UINT nID, LPTSTR lpszBuf, UINT nMaxBuf)
{
    CString s;
    if (!lpszBuf || nMaxBuf == 0)
        return 0;
    if (!AfxLookupString(nID, s)) {
        *lpszBuf = '\0';
        return 0;
    }
    size_t n = static_cast<size_t>(s.GetLength());
    // Leaves room for the terminator: with nMaxBuf 4, "Hello" is stored as "Hel" and 3 is
    // returned.
    if (n > nMaxBuf - 1)
        n = nMaxBuf - 1;
    std::memcpy(lpszBuf, static_cast<LPCTSTR>(s), n);
    lpszBuf[n] = '\0';
    return static_cast<int>(n);
}

void AfxFormatStrings(CString& rString, LPCTSTR lpszFormat, LPCTSTR const* rglpsz, int nString)
{
    CString result;
    if (lpszFormat) {
        for (const char* p = lpszFormat; *p; ++p) {
            // Only one digit is read, so "%12" is argument 1 followed by "2". With arguments "3"
            // and "7", "%1 of %2" becomes "3 of 7". A placeholder whose argument is absent or null
            // is dropped, while "%%" and "%0" are copied as they stand. A final '%' is fine too,
            // since p[1] is then the terminator.
            if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
                int i = p[1] - '1';
                if (i < nString && rglpsz && rglpsz[i])
                    result += rglpsz[i];
                ++p;
            } else {
                result += *p;
            }
        }
    }
    // Assigned only at the end, so the format or an argument may point into rString's own text.
    rString = std::move(result);
}

void AfxFormatStrings(CString& rString, UINT nIDS, LPCTSTR const* rglpsz, int nString)
{
    CString format;
    // An unknown ID leaves format empty, so rString ends up empty as well.
    format.LoadString(nIDS);
    AfxFormatStrings(rString, format, rglpsz, nString);
}

void AfxFormatString1(CString& rString, UINT nIDS, LPCTSTR lpsz1)
{
    AfxFormatStrings(rString, nIDS, &lpsz1, 1);
}

void AfxFormatString2(CString& rString, UINT nIDS, LPCTSTR lpsz1, LPCTSTR lpsz2)
{
    LPCTSTR rglpsz[2] = {lpsz1, lpsz2};
    AfxFormatStrings(rString, nIDS, rglpsz, 2);
}

// Fields count from zero and may be empty: in "a,,b" with ',', index 1 gives an empty string and
// TRUE, index 2 gives "b", and index 3 gives FALSE with rString empty.
BOOL AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, char chSep)
{
    rString.Empty();
    if (!lpszFullString || iSubString < 0)
        return FALSE;
    const char* p = lpszFullString;
    while (iSubString--) {
        p = std::strchr(p, chSep);
        if (!p)
            return FALSE;
        ++p;
    }
    // The last field has no separator after it and runs to the end of the text.
    const char* end = std::strchr(p, chSep);
    int n = end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p));
    rString = CString(p, n);
    return TRUE;
}
