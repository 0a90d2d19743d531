/*
 * Keeps the program's settings in memory and in the registry under VEXMARA_SETTINGS_KEY, with a
 * table of recorder models whose values each have a subkey below it. LoadSettings reads each value
 * and writes the default back where one cannot be read, then does the same for the table rows. The
 * Save methods write only to the registry and leave the members and the table alone, so a caller
 * that wants the running program to follow must change those too. GetVexmaraSettings hands out the
 * object constructed last, or a fallback when there is none.
 */
#include "mastering/model/VexmaraSettings.h"

#include "platform/win32/files.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <cstdio>
#include <cstring>
#include <string>

// The extra row is never filled, so even a full table ends with an empty modelName, the mark that
// the loops over it stop at.
RECORDER_MODEL g_RecorderModels[kRecorderModelRows + 1];

namespace {

// The longest string a value may hold: the reader takes 256 bytes with the terminating zero.
constexpr DWORD kMaxStringValue = 255;

// Set by the constructor and cleared by the destructor; not owned here.
CVEXMARASettings* g_pCurrent = nullptr;

// Starting values, which LoadModelRow replaces with those found in the registry. The model name is
// also the subkey name, so renaming a row cuts it off from its stored values. The two "Philips
// CDD2000" rows share one subkey and therefore load the same numbers.
const RECORDER_MODEL kBuiltInModels[] = {
    {"Sony CDU920S", "SONY", "CD-R   CDU920S", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Sony CDU924S", "SONY", "CD-R   CDU924S", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Yamaha CDR100", "YAMAHA", "CDR100", 2, {63488, 63488, 63488, 0}, {63504, 63504, 63504, 0}},
    {"Yamaha CDR102", "YAMAHA", "CDR102", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Philips CDD521", "IMS", "CDD521", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Philips CDD522", "IMS", "CDD522", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Philips CDD2000", "IMS", "CDD2000", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Philips CDD2000", "PHILIPS", "CDD2000", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"HP SureStore CD-Writer", "HP", "C4324/C4325", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Ricoh RO-1420C", "RICOH", "RO-1420C", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
    {"Acer CR-1420C", "ACER", "CR-1420C", 2, {63488, 63488, 0, 0}, {63504, 63504, 0, 0}},
};

// The position in these arrays is the index into readBufferSize and writeBufferSize, for loading
// and saving alike: "ReadBuffer_4X" belongs to element 2. Reordering the names would move stored
// values to other slots.
const char* const kReadBufferNames[4] = {"ReadBuffer_1X", "ReadBuffer_2X", "ReadBuffer_4X", "ReadBuffer_6X"};
const char* const kWriteBufferNames[4] = {"WriteBuffer_1X", "WriteBuffer_2X", "WriteBuffer_4X", "WriteBuffer_6X"};

// Fills the table during static initialization, so the built-in rows are there before LoadSettings
// walks them.
struct TableInit {
    TableInit() { ResetRecorderModelTable(); }
} g_tableInit;

// Opens the key but does not create it, so null means that it is missing or access was refused.
// Full access is requested even for loading, because loading writes missing defaults. The caller
// closes the handle.
HKEY OpenSettingsKey()
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, VEXMARA_SETTINGS_KEY, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS)
        return nullptr;
    return h;
}

// Stores the number as four bytes, lowest first, the order in which ReadNumber puts them together:
// 63488 is 0xF800 and becomes 00 F8 00 00.
bool WriteBinary4(HKEY h, LPCSTR name, DWORD value)
{
    BYTE b[4] = {LOBYTE(value), HIBYTE(value), LOBYTE(value >> 16), HIBYTE(value >> 16)};
    return RegSetValueExA(h, name, 0, REG_BINARY, b, 4) == ERROR_SUCCESS;
}

bool WriteDword(HKEY h, LPCSTR name, DWORD value)
{
    return RegSetValueExA(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) == ERROR_SUCCESS;
}

bool WriteString(HKEY h, LPCSTR name, const CString& value)
{
    // The size of a REG_SZ value includes the terminating zero, hence the 1 added to the length.
    return RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(value)),
                          static_cast<DWORD>(value.GetLength()) + 1) == ERROR_SUCCESS;
}

// Numbers are read straight into the member, whatever their stored type.
bool ReadNumber(HKEY h, LPCSTR name, DWORD& value)
{
    BYTE b[4];
    DWORD size = sizeof b;
    DWORD type = 0;
    // A value longer than four bytes fails here with ERROR_MORE_DATA and counts as unreadable; the
    // caller's variable is then left unchanged.
    if (RegQueryValueExA(h, name, nullptr, &type, b, &size) != ERROR_SUCCESS)
        return false;
    DWORD v = 0;
    // Only the bytes actually stored are used, so a shorter value is extended with zeros: a single
    // byte C8 gives 200.
    for (DWORD i = 0; i < size && i < 4; ++i)
        v |= static_cast<DWORD>(b[i]) << (8 * i);
    value = v;
    return true;
}

bool ReadString(HKEY h, LPCSTR name, CString& value)
{
    char buf[kMaxStringValue + 1];
    DWORD size = sizeof buf;
    DWORD type = 0;
    if (RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
        return false;
    // The stored text may lack its terminating zero, so one is added after the bytes read. A text
    // of 255 characters fills all 256 bytes; the size is cut to 255 and the zero lands on the old
    // terminator.
    if (size >= sizeof buf)
        size = sizeof buf - 1;
    buf[size] = '\0';
    value = buf;
    return true;
}

// On a failed read the default goes into the member and also into the registry, where the next
// start finds it. A failed write is ignored, since the member already holds a usable value.
void LoadFlag(HKEY h, LPCSTR name, BOOL& member, DWORD def)
{
    DWORD v;
    if (ReadNumber(h, name, v)) {
        member = static_cast<BOOL>(v);
    } else {
        member = static_cast<BOOL>(def);
        WriteBinary4(h, name, def);
    }
}

// Works like LoadFlag for texts. A stored text too long for ReadString counts as unreadable too,
// and is overwritten with the default.
void LoadText(HKEY h, LPCSTR name, CString& member, LPCSTR def)
{
    if (!ReadString(h, name, member)) {
        member = def;
        WriteString(h, name, member);
    }
}

void ModelSubkeyPath(char* out, size_t size, LPCSTR modelName)
{
    std::snprintf(out, size, "%s\\%s", VEXMARA_SETTINGS_KEY, modelName);
}

void LoadModelRow(RECORDER_MODEL& row)
{
    // Both sizes already count a terminating zero, so the longest model name fits together with
    // the backslash.
    char path[sizeof VEXMARA_SETTINGS_KEY + sizeof row.modelName + 2];
    ModelSubkeyPath(path, sizeof path, row.modelName);
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) {
        // A missing subkey is created here, which SaveModelValues relies on because it only opens
        // one. A volatile key lives in memory and is gone after a restart of the system; the next
        // load then creates it again from the table row.
        DWORD disposition = 0;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &h,
                            &disposition) != ERROR_SUCCESS)
            return;
    }
    // The row's current value serves as the default: it stays when nothing can be read, and is
    // written out so that the subkey ends up complete.
    auto field = [&](LPCSTR name, DWORD& member) {
        DWORD v;
        if (ReadNumber(h, name, v))
            member = v;
        else
            WriteBinary4(h, name, member);
    };
    field("DefaultSpeed", row.defaultSpeed);
    for (int i = 0; i < 4; ++i)
        field(kReadBufferNames[i], row.readBufferSize[i]);
    for (int i = 0; i < 4; ++i)
        field(kWriteBufferNames[i], row.writeBufferSize[i]);
    RegCloseKey(h);
}

} // namespace

void ResetRecorderModelTable()
{
    // Clearing first leaves empty names in the unused rows behind the built-in ones. Values loaded
    // or updated earlier are lost.
    std::memset(g_RecorderModels, 0, sizeof g_RecorderModels);
    static_assert(sizeof kBuiltInModels / sizeof kBuiltInModels[0] <= kRecorderModelRows);
    std::memcpy(g_RecorderModels, kBuiltInModels, sizeof kBuiltInModels);
}

CVEXMARASettings::CVEXMARASettings()
    : m_nNodeOpResult(0), m_nReplaceAnswer(1), m_nRecorderAdapter(0), m_nRecorderTarget(0), m_nRecorderLun(0),
      m_bReaderSelected(0), m_nReaderAdapter(0), m_nReaderTarget(0), m_nReaderLun(0), m_bConfirmFileDelete(0),
      m_bConfirmDirectoryDelete(0), m_bConfirmFileReplace(0), m_bConfirmMouseAction(0), m_bUseLogFile(0),
      m_bUseSystemTemp(0), m_bCopyFromRemovable(0), m_nSmallFileThresholdKB(0), m_bSCSIAsync(0)
{
    // The newest object becomes the current one. Its numbers are zero, apart from
    // m_nReplaceAnswer, until LoadSettings runs.
    g_pCurrent = this;
}

CVEXMARASettings::~CVEXMARASettings()
{
    // A newer object may have taken the place since; its registration must survive the end of this
    // one.
    if (g_pCurrent == this)
        g_pCurrent = nullptr;
}

CVEXMARASettings* GetVexmaraSettings()
{
    if (g_pCurrent)
        return g_pCurrent;
    // Without an application object (a tool, a test) one process-wide set stands in.
    static CVEXMARASettings* pFallback = [] {
        // The constructor registers every new object as current. Restoring the pointer keeps that
        // place for objects constructed elsewhere, and the fallback is reached only through this
        // static. It is not loaded here, so it keeps the constructor's values.
        CVEXMARASettings* saved = g_pCurrent;
        auto* p = new CVEXMARASettings;
        g_pCurrent = saved;
        return p;
    }();
    return pFallback;
}

// Returns FALSE with the members unchanged when the key cannot be opened. Single values that fail
// to load do not change the TRUE result.
BOOL CVEXMARASettings::LoadSettings()
{
    HKEY h = OpenSettingsKey();
    if (!h)
        return FALSE;
    DWORD threshold;
    if (ReadNumber(h, "SmallFileSizeThresholdInKB", threshold)) {
        m_nSmallFileThresholdKB = threshold;
    } else {
        m_nSmallFileThresholdKB = 200;
        WriteDword(h, "SmallFileSizeThresholdInKB", 200);
    }
    LoadFlag(h, "SCSIAsync", m_bSCSIAsync, 1);
    LoadFlag(h, "UseLogFile", m_bUseLogFile, 1);
    LoadText(h, "LogFileName", m_strLogFileName, "ERROR.LOG");
    LoadFlag(h, "UseSystemTemp", m_bUseSystemTemp, 1);
    LoadText(h, "TempDir", m_strTempDir, "C:\\TEMP");
    LoadFlag(h, "CopyFromRemovable", m_bCopyFromRemovable, 1);
    CString recorder, reader;
    LoadText(h, "DefaultCDRecoder", recorder, "0,0,0");
    // Numbers that sscanf cannot parse leave their members as they were. SaveRecorderSetting
    // writes the same value name and number order, so the two must change together.
    std::sscanf(recorder, "%d,%d,%d", &m_nRecorderAdapter, &m_nRecorderTarget, &m_nRecorderLun);
    LoadText(h, "CDROM_Reader", reader, "0,-1,-1,-1");
    // The first number is the selection flag and the other three are the address: the default
    // "0,-1,-1,-1" gives a cleared flag and -1 in each address member.
    std::sscanf(reader, "%d,%d,%d,%d", &m_bReaderSelected, &m_nReaderAdapter, &m_nReaderTarget, &m_nReaderLun);
    LoadFlag(h, "FileDelete", m_bConfirmFileDelete, 1);
    LoadFlag(h, "DirectoryDelete", m_bConfirmDirectoryDelete, 1);
    LoadFlag(h, "FileReplace", m_bConfirmFileReplace, 1);
    LoadFlag(h, "MouseAction", m_bConfirmMouseAction, 1);
    // Must run on the table as ResetRecorderModelTable left it or later calls updated it, since
    // the names in it choose the subkeys.
    for (int i = 0; i < kRecorderModelRows && g_RecorderModels[i].modelName[0]; ++i)
        LoadModelRow(g_RecorderModels[i]);
    RegCloseKey(h);
    return TRUE;
}

BOOL CVEXMARASettings::SaveGeneralSettings(BOOL bUseSystemTemp, const CString& strTempDir, BOOL bCopyFromRemovable,
                                           BOOL bUseLogFile, const CString& strLogFileName,
                                           DWORD nSmallFileThresholdKB, BOOL bSCSIAsync)
{
    // A longer text could not be read back: the next start would put the default in its place.
    if (static_cast<DWORD>(strTempDir.GetLength()) > kMaxStringValue ||
        static_cast<DWORD>(strLogFileName.GetLength()) > kMaxStringValue)
        return FALSE;
    HKEY h = OpenSettingsKey();
    if (!h)
        return FALSE;
    bool ok = WriteDword(h, "SmallFileSizeThresholdInKB", nSmallFileThresholdKB);
    // The &= operator does not short-circuit, so a failed write does not stop the later ones.
    // FALSE can therefore mean that some of the values were stored.
    ok &= WriteBinary4(h, "SCSIAsync", static_cast<DWORD>(bSCSIAsync));
    ok &= WriteBinary4(h, "UseLogFile", static_cast<DWORD>(bUseLogFile));
    ok &= WriteString(h, "LogFileName", strLogFileName);
    ok &= WriteBinary4(h, "UseSystemTemp", static_cast<DWORD>(bUseSystemTemp));
    ok &= WriteString(h, "TempDir", strTempDir);
    ok &= WriteBinary4(h, "CopyFromRemovable", static_cast<DWORD>(bCopyFromRemovable));
    RegCloseKey(h);
    return ok ? TRUE : FALSE;
}

BOOL CVEXMARASettings::SaveConfirmationSettings(BOOL bFileDelete, BOOL bDirectoryDelete, BOOL bFileReplace,
                                                BOOL bMouseAction)
{
    HKEY h = OpenSettingsKey();
    if (!h)
        return FALSE;
    bool ok = WriteBinary4(h, "FileDelete", static_cast<DWORD>(bFileDelete));
    ok &= WriteBinary4(h, "DirectoryDelete", static_cast<DWORD>(bDirectoryDelete));
    ok &= WriteBinary4(h, "FileReplace", static_cast<DWORD>(bFileReplace));
    ok &= WriteBinary4(h, "MouseAction", static_cast<DWORD>(bMouseAction));
    RegCloseKey(h);
    return ok ? TRUE : FALSE;
}

BOOL CVEXMARASettings::SaveReaderSetting(int nFlag, int nAdapter, int nTarget, int nLun)
{
    HKEY h = OpenSettingsKey();
    if (!h)
        return FALSE;
    CString text;
    // Same order as the sscanf in LoadSettings: flag 1, adapter 0, target 4 and unit 0 give
    // "1,0,4,0".
    text.Format("%d,%d,%d,%d", nFlag, nAdapter, nTarget, nLun);
    bool ok = WriteString(h, "CDROM_Reader", text);
    RegCloseKey(h);
    return ok ? TRUE : FALSE;
}

BOOL CVEXMARASettings::SaveRecorderSetting(int nAdapter, int nTarget, int nLun)
{
    HKEY h = OpenSettingsKey();
    if (!h)
        return FALSE;
    CString text;
    text.Format("%d,%d,%d", nAdapter, nTarget, nLun);
    bool ok = WriteString(h, "DefaultCDRecoder", text);
    RegCloseKey(h);
    return ok ? TRUE : FALSE;
}

BOOL CVEXMARASettings::SaveModelSettings(const RECORDER_MODEL& row)
{
    return SaveModelValues(row.modelName, row.defaultSpeed, row.readBufferSize, row.writeBufferSize);
}

// Both pointers must lead to four numbers, in the order of the name arrays. The table in memory
// stays as it is; UpdateModelValues changes that.
BOOL CVEXMARASettings::SaveModelValues(LPCSTR pszModelName, DWORD nDefaultSpeed, const DWORD* pRead, const DWORD* pWrite)
{
    if (!pszModelName || !*pszModelName || !pRead || !pWrite)
        return FALSE;
    HKEY h = OpenSettingsKey();
    if (!h)
        return FALSE;
    std::string path = std::string(VEXMARA_SETTINGS_KEY) + "\\" + pszModelName;
    HKEY sub = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS) {
        // Nothing is written for a model without its subkey, and the caller hears so.
        RegCloseKey(h);
        return FALSE;
    }
    bool ok = WriteBinary4(sub, "DefaultSpeed", nDefaultSpeed);
    for (int i = 0; i < 4; ++i)
        ok &= WriteBinary4(sub, kReadBufferNames[i], pRead[i]);
    for (int i = 0; i < 4; ++i)
        ok &= WriteBinary4(sub, kWriteBufferNames[i], pWrite[i]);
    RegCloseKey(sub);
    RegCloseKey(h);
    return ok ? TRUE : FALSE;
}

// Changes only the table in memory. Returns FALSE when no row has exactly this name, compared with
// case.
BOOL CVEXMARASettings::UpdateModelValues(LPCSTR pszModelName, DWORD nDefaultSpeed, const DWORD* pRead,
                                         const DWORD* pWrite)
{
    if (!pszModelName || !pRead || !pWrite)
        return FALSE;
    BOOL matched = FALSE;
    for (int i = 0; i < kRecorderModelRows && g_RecorderModels[i].modelName[0]; ++i) {
        RECORDER_MODEL& row = g_RecorderModels[i];
        if (std::strcmp(row.modelName, pszModelName) != 0)
            continue;
        row.defaultSpeed = nDefaultSpeed;
        std::memcpy(row.readBufferSize, pRead, sizeof row.readBufferSize);
        std::memcpy(row.writeBufferSize, pWrite, sizeof row.writeBufferSize);
        // The search goes on after a match because a name can occur twice: both "Philips CDD2000"
        // rows must stay equal, as they share a subkey.
        matched = TRUE;
    }
    return matched;
}

void CVEXMARASettings::GetDefaultRecorder(int& nAdapter, int& nTarget, int& nLun) const
{
    nAdapter = m_nRecorderAdapter;
    nTarget = m_nRecorderTarget;
    nLun = m_nRecorderLun;
}

// Changes the members only; SaveRecorderSetting makes the choice last beyond this run.
void CVEXMARASettings::SetDefaultRecorder(int nAdapter, int nTarget, int nLun)
{
    m_nRecorderAdapter = nAdapter;
    m_nRecorderTarget = nTarget;
    m_nRecorderLun = nLun;
}

// The address alone does not tell whether a reader was chosen: m_bReaderSelected holds that, and
// neither this method nor SetDefaultReader touches it.
void CVEXMARASettings::GetDefaultReader(int& nAdapter, int& nTarget, int& nLun) const
{
    nAdapter = m_nReaderAdapter;
    nTarget = m_nReaderTarget;
    nLun = m_nReaderLun;
}

void CVEXMARASettings::SetDefaultReader(int nAdapter, int nTarget, int nLun)
{
    m_nReaderAdapter = nAdapter;
    m_nReaderTarget = nTarget;
    m_nReaderLun = nLun;
}

// Takes the user's folder if the system one is switched off and the text is not empty, otherwise
// the TMP variable, and last TEMP below the Windows directory.
CString CVEXMARASettings::GetTempDir()
{
    std::string folder;
    if (!m_bUseSystemTemp && !m_strTempDir.IsEmpty()) {
        folder = static_cast<LPCSTR>(m_strTempDir);
    } else {
        // With no buffer the call returns the size including the terminating zero, and with one
        // the length without it: "C:\TMP" gives 7, then 6. A second result that is not smaller
        // means the variable changed in between or the call failed; the text is then emptied and
        // the Windows directory is used.
        DWORD n = GetEnvironmentVariableA("TMP", nullptr, 0);
        if (n > 0) {
            std::string value(n, '\0');
            DWORD got = GetEnvironmentVariableA("TMP", value.data(), n);
            value.resize(got < n ? got : 0);
            folder = value;
        }
        if (folder.empty()) {
            UINT w = GetWindowsDirectoryA(nullptr, 0);
            std::string windows(w ? w : 1, '\0');
            UINT got = w ? GetWindowsDirectoryA(windows.data(), w) : 0;
            windows.resize(got < w ? got : 0);
            folder = VxPathJoin(windows, "TEMP");
        }
    }
    // One level is made when missing; a failure shows later, when a file cannot be made there.
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        CreateDirectoryA(folder.c_str(), nullptr);
    return CString(folder.c_str());
}

// The length must be below nSize to leave room for the terminating zero: "C:\TEMP" has 7
// characters and needs 8 bytes. On FALSE the buffer is untouched, though the folder may already
// have been created.
BOOL CVEXMARASettings::GetTempDir(char* pszBuffer, unsigned nSize)
{
    CString folder = GetTempDir();
    if (!pszBuffer || static_cast<unsigned>(folder.GetLength()) >= nSize)
        return FALSE;
    std::memcpy(pszBuffer, static_cast<LPCSTR>(folder), static_cast<size_t>(folder.GetLength()) + 1);
    return TRUE;
}
