/*
 * Keeps the copy program's settings in the registry under the main settings key of
 * HKEY_LOCAL_MACHINE. Loading also writes: a value that is missing gets its default stored on the
 * way. Saving changes the member first and then the registry, so the running program uses the new
 * setting even when the store fails. The key is opened anew for each call and closed by the small
 * key holder when that call returns. Source drive and writers sit in the subkey as comma-separated
 * text, the numeric settings in the main key as four raw bytes.
 */
#include "copy/copysettings.h"

#include "mastering/shell/programstart.h"

#include "platform/win32/files.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <cstdio>
#include <cstring>
#include <vector>


namespace {

// The longest string value accepted, in bytes; ReadText keeps one byte more for a closing zero.
const DWORD kMaxText = 256;

// The key opened with full access, or null; closed when the object goes.
class Key {
public:
    // A null parent leaves the handle null, so a subkey can be opened from a failed main key
    // without a check between. Full access is asked for even when only reading, because a missing
    // value is written at once.
    Key(HKEY parent, const char* name)
    {
        if (parent && RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, &m_h) != ERROR_SUCCESS)
            m_h = nullptr;
    }
    // Opens the copy program's subkey, or creates it volatile.
    static Key Subkey(const Key& main)
    {
        Key k(main.m_h, FERROW_SUBKEY);
        if (!k.m_h && main.m_h) {
            DWORD disposition = 0;
            // A key created volatile lives in memory and is gone after a restart of Windows, so
            // the drive entries then begin again with their defaults. A subkey that already exists
            // is opened as it is.
            if (RegCreateKeyExA(main.m_h, FERROW_SUBKEY, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                &k.m_h, &disposition) != ERROR_SUCCESS)
                k.m_h = nullptr;
        }
        return k;
    }
    // The source gives up its handle, so the key is closed once.
    Key(Key&& o) noexcept : m_h(o.m_h) { o.m_h = nullptr; }
    ~Key()
    {
        if (m_h)
            RegCloseKey(m_h);
    }
    explicit operator bool() const { return m_h != nullptr; }
    HKEY h() const { return m_h; }

private:
    HKEY m_h = nullptr;
};

bool WriteText(HKEY h, const char* name, const char* text)
{
    // The size has to count the closing zero of the text.
    return RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

bool WriteBinary4(HKEY h, const char* name, int value)
{
    // Lowest byte first: 300, or 0x12C, is stored as 2C 01 00 00.
    BYTE b[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                 static_cast<BYTE>(value >> 24)};
    return RegSetValueExA(h, name, 0, REG_BINARY, b, 4) == ERROR_SUCCESS;
}

// A string value of up to 256 bytes; a missing one gets the default written. A value of another
// type or size is not the program's: the default is used and the value left as it is.
CString ReadText(HKEY h, const char* name, const char* fallback)
{
    char buf[kMaxText + 1] = {};
    DWORD type = 0, size = kMaxText;
    LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    if (rc == ERROR_FILE_NOT_FOUND) {
        WriteText(h, name, fallback);
        return fallback;
    }
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return fallback;
    // A registry string may be stored without its closing zero, so one is set here. A value longer
    // than the buffer never gets this far: the query fails and the default is returned.
    buf[size < kMaxText ? size : kMaxText] = 0;
    return buf;
}

int ReadBinary4(HKEY h, const char* name, int fallback)
{
    BYTE b[4] = {};
    DWORD type = 0, size = sizeof b;
    LONG rc = RegQueryValueExA(h, name, nullptr, &type, b, &size);
    if (rc == ERROR_FILE_NOT_FOUND) {
        WriteBinary4(h, name, fallback);
        return fallback;
    }
    if (rc != ERROR_SUCCESS || size != 4)
        return fallback;
    // The top byte is shifted as unsigned, since a value of 128 or more would not fit a signed int
    // there.
    return static_cast<int>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned>(b[3]) << 24));
}

} // namespace

CFerrowSettings::CFerrowSettings()
{
    for (auto& w : m_writers)
        w = FERROW_WRITER_ENTRY{0, 0, 0, 0, 0};
}

int CFerrowSettings::LoadSettings()
{
    Key main(HKEY_LOCAL_MACHINE, kVexmaraSettingsKey);
    if (!main)
        return 0;
    if (Key sub = Key::Subkey(main)) {
        CString drive = ReadText(sub.h(), "CDDrive", "0,-1,-1,-1");
        // Fields that the text does not reach keep their earlier values: "1,0,3" sets flag,
        // adapter and target and leaves the LUN alone.
        std::sscanf(drive, "%d,%d,%d,%d", &m_nSourceFlag, &m_nSourceAdapter, &m_nSourceTarget, &m_nSourceLun);
        for (int n = 0; n < FERROW_WRITER_ENTRIES; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "CDWriter%d", n + 1);
            CString v = ReadText(sub.h(), name, "0,-1,-1,-1,-1");
            FERROW_WRITER_ENTRY& w = m_writers[n];
            std::sscanf(v, "%d,%d,%d,%d,%d", &w.bInUse, &w.nAdapter, &w.nTarget, &w.nLun, &w.nSpeed);
        }
    }
    // The four shared values are read even when the subkey could be neither opened nor created.
    m_bUseLogFile = ReadBinary4(main.h(), "UseLogFile", 1);
    m_strLogFileName = ReadText(main.h(), "LogFileName", "ERROR.LOG");
    m_bUseSystemTemp = ReadBinary4(main.h(), "UseSystemTemp", 1);
    m_strTempDir = ReadText(main.h(), "TempDir", "C:\\TEMP");
    return 1;
}

int CFerrowSettings::SaveSourceDrive(int flag, int adapter, int target, int lun)
{
    m_nSourceFlag = flag;
    m_nSourceAdapter = adapter;
    m_nSourceTarget = target;
    m_nSourceLun = lun;
    Key main(HKEY_LOCAL_MACHINE, kVexmaraSettingsKey);
    if (!main)
        return 0;
    // The subkey is opened but not created here; LoadSettings is what creates it.
    if (Key sub(main.h(), FERROW_SUBKEY); sub) {
        char text[64];
        std::snprintf(text, sizeof text, "%d,%d,%d,%d", flag, adapter, target, lun);
        WriteText(sub.h(), "CDDrive", text);
    }
    return 1;
}

int CFerrowSettings::SaveWriters(int count)
{
    Key main(HKEY_LOCAL_MACHINE, kVexmaraSettingsKey);
    if (!main)
        return 0;
    if (Key sub(main.h(), FERROW_SUBKEY); sub) {
        for (int n = 0; n < count && n < FERROW_WRITER_ENTRIES; ++n) {
            const FERROW_WRITER_ENTRY& w = m_writers[n];
            char name[16], text[80];
            std::snprintf(name, sizeof name, "CDWriter%d", n + 1);
            std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d", w.bInUse, w.nAdapter, w.nTarget, w.nLun, w.nSpeed);
            WriteText(sub.h(), name, text);
        }
    }
    return 1;
}

int CFerrowSettings::SaveUseLogFile(int value)
{
    m_bUseLogFile = value;
    Key main(HKEY_LOCAL_MACHINE, kVexmaraSettingsKey);
    // Unlike the drive and writer saves, this returns 0 also when the write itself fails.
    return main && WriteBinary4(main.h(), "UseLogFile", value) ? 1 : 0;
}

int CFerrowSettings::SaveUseSystemTemp(int value)
{
    m_bUseSystemTemp = value;
    Key main(HKEY_LOCAL_MACHINE, kVexmaraSettingsKey);
    return main && WriteBinary4(main.h(), "UseSystemTemp", value) ? 1 : 0;
}

int CFerrowSettings::SaveLogFileName(const CString& name)
{
    m_strLogFileName = name;
    Key main(HKEY_LOCAL_MACHINE, kVexmaraSettingsKey);
    return main && WriteText(main.h(), "LogFileName", name) ? 1 : 0;
}

int CFerrowSettings::SaveTempDir(const CString& dir)
{
    m_strTempDir = dir;
    Key main(HKEY_LOCAL_MACHINE, kVexmaraSettingsKey);
    return main && WriteText(main.h(), "TempDir", dir) ? 1 : 0;
}

CString CFerrowSettings::SystemTempDir()
{
    char buf[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("TMP", buf, sizeof buf);
    // An unset variable gives 0 and one too long gives the size it would need, so both fall
    // through to the Windows folder.
    if (n > 0 && n < sizeof buf)
        return buf;
    char windows[MAX_PATH] = {};
    UINT w = GetWindowsDirectoryA(windows, sizeof windows);
    if (w == 0 || w >= sizeof windows)
        windows[0] = 0;
    return VxPathJoin(windows, "TEMP").c_str();
}

int CFerrowSettings::GetTempDir(CString& out)
{
    out = (m_bUseSystemTemp || m_strTempDir.IsEmpty()) ? SystemTempDir() : m_strTempDir;
    // A path that cannot be queried is taken as missing. CreateDirectoryA makes just the last
    // folder of the path.
    if (GetFileAttributesA(out) == INVALID_FILE_ATTRIBUTES)
        CreateDirectoryA(out, nullptr);
    return 1;
}
