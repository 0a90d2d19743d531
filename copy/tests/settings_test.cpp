// The copy program's settings in the shared store: the first start's defaults, the volatile
// subkey, what each save writes and leaves, and the temporary-folder rule.
#include "copy/copysettings.h"
#include "mastering/shell/programstart.h"

#include "platform/win32/files.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Checks the settings class against the registry itself: CreateMainKey and SetText prepare what is
// stored, a CFerrowSettings object loads or saves, and Value reads the result back as text. The
// main key has to exist before LoadSettings does anything, and the subkey for the drive and the
// writers comes from that load, so the order is main key, load, then changes. The temporary-folder
// test needs no stored values: it varies the TMP variable and the object's members.
const std::string kSub = std::string(kVexmaraSettingsKey) + "\\" FERROW_SUBKEY;

void CreateMainKey()
{
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kVexmaraSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

// A value as stored: REG_SZ without its zero, REG_BINARY as bytes; "<none>" when missing.
std::string Value(const std::string& key, const char* name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "<no key>";
    char buf[512] = {};
    DWORD type = 0, size = sizeof buf;
    LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS)
        return "<none>";
    // The stored size must include the terminating zero. A text saved without it gives a marker
    // here and can't pass just because the buffer was zeroed.
    if (type == REG_SZ)
        return size && buf[size - 1] == 0 ? std::string(buf, size - 1) : "<no zero>";
    // Bytes are printed as unsigned decimals in stored order, so a four-byte 1 reads as "bin 1 0 0
    // 0".
    std::string bytes;
    for (DWORD i = 0; i < size; ++i)
        bytes += (i ? " " : "") + std::to_string(static_cast<unsigned char>(buf[i]));
    return "bin " + bytes;
}

void SetText(const std::string& key, const char* name, const std::string& text)
{
    // Opens without creating, so a key that doesn't exist yet fails the test here. The + 1 below
    // stores the terminating zero that Value insists on.
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
    RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
    RegCloseKey(h);
}

class FerrowSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The result is ignored because there may be nothing to delete yet; the restart then drops
        // the volatile keys.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV");
        VxRegistryReboot();
    }
};

TEST_F(FerrowSettings, AFirstStartWritesEveryDefaultAndASubkeyThatLastsUntilTheRestart)
{
    CreateMainKey();
    CFerrowSettings s;
    ASSERT_EQ(s.LoadSettings(), 1);
    EXPECT_EQ(Value(kSub, "CDDrive"), "0,-1,-1,-1");
    for (const char* w : {"CDWriter1", "CDWriter2", "CDWriter3", "CDWriter4", "CDWriter5", "CDWriter6"})
        EXPECT_EQ(Value(kSub, w), "0,-1,-1,-1,-1") << w;
    EXPECT_EQ(Value(kVexmaraSettingsKey, "UseLogFile"), "bin 1 0 0 0");
    EXPECT_EQ(Value(kVexmaraSettingsKey, "LogFileName"), "ERROR.LOG");
    EXPECT_EQ(Value(kVexmaraSettingsKey, "UseSystemTemp"), "bin 1 0 0 0");
    EXPECT_EQ(Value(kVexmaraSettingsKey, "TempDir"), "C:\\TEMP");
    EXPECT_EQ(s.m_nSourceAdapter, -1);
    EXPECT_EQ(s.m_writers[5].nSpeed, -1);
    EXPECT_EQ(s.m_bUseLogFile, 1);
    EXPECT_STREQ(s.m_strLogFileName, "ERROR.LOG");

    VxRegistryReboot();
    EXPECT_EQ(Value(kSub, "CDDrive"), "<no key>");
    EXPECT_EQ(Value(kVexmaraSettingsKey, "TempDir"), "C:\\TEMP");
}

TEST_F(FerrowSettings, StoredValuesAreReadAndAMissingMainKeyGivesNothing)
{
    CFerrowSettings none;
    // Without the main key the load and both saves answer 0, and the last check shows that none of
    // them created it.
    EXPECT_EQ(none.LoadSettings(), 0);
    EXPECT_EQ(none.SaveUseLogFile(0), 0);
    EXPECT_EQ(none.SaveSourceDrive(1, 0, 2, 0), 0);
    EXPECT_EQ(Value(kVexmaraSettingsKey, "UseLogFile"), "<no key>");

    CreateMainKey();
    CFerrowSettings first;
    // This load is there for its side effect: it creates the subkey, which SetText can only open.
    // The second object then has to read the stored values and must not put defaults over them;
    // CDWriter2 lands in m_writers[1].
    first.LoadSettings();
    SetText(kSub, "CDDrive", "1,0,2,0");
    SetText(kSub, "CDWriter2", "1,0,3,0,4");
    SetText(kVexmaraSettingsKey, "TempDir", "/scratch/work");
    CFerrowSettings s;
    ASSERT_EQ(s.LoadSettings(), 1);
    EXPECT_EQ(s.m_nSourceFlag, 1);
    EXPECT_EQ(s.m_nSourceTarget, 2);
    EXPECT_EQ(s.m_writers[1].bInUse, 1);
    EXPECT_EQ(s.m_writers[1].nTarget, 3);
    EXPECT_EQ(s.m_writers[1].nSpeed, 4);
    EXPECT_STREQ(s.m_strTempDir, "/scratch/work");
}

TEST_F(FerrowSettings, SavesWriteTheirValueAndTheWriterEntriesUpToTheSetsSize)
{
    CreateMainKey();
    CFerrowSettings s;
    s.LoadSettings();
    // Written behind the object's back: s still holds the default for the third writer, so a save
    // that went past two entries would replace this text with "0,-1,-1,-1,-1".
    SetText(kSub, "CDWriter3", "1,0,5,0,2");
    s.m_writers[0] = {1, 0, 1, 0, 2};
    s.m_writers[1] = {1, 0, 4, 0, 1};
    EXPECT_EQ(s.SaveWriters(2), 1);
    EXPECT_EQ(Value(kSub, "CDWriter1"), "1,0,1,0,2");
    EXPECT_EQ(Value(kSub, "CDWriter2"), "1,0,4,0,1");
    EXPECT_EQ(Value(kSub, "CDWriter3"), "1,0,5,0,2");  // beyond the set: kept

    EXPECT_EQ(s.SaveSourceDrive(1, 0, 2, 0), 1);
    EXPECT_EQ(Value(kSub, "CDDrive"), "1,0,2,0");
    EXPECT_EQ(s.SaveUseLogFile(0), 1);
    EXPECT_EQ(Value(kVexmaraSettingsKey, "UseLogFile"), "bin 0 0 0 0");
    EXPECT_EQ(s.SaveUseSystemTemp(0), 1);
    EXPECT_EQ(Value(kVexmaraSettingsKey, "UseSystemTemp"), "bin 0 0 0 0");
    EXPECT_EQ(s.SaveLogFileName("/logs/copy.log"), 1);
    EXPECT_EQ(Value(kVexmaraSettingsKey, "LogFileName"), "/logs/copy.log");
    EXPECT_EQ(s.SaveTempDir("/scratch"), 1);
    EXPECT_EQ(Value(kVexmaraSettingsKey, "TempDir"), "/scratch");

    // Without the subkey the drive and writer saves write nothing and still answer 1.
    VxRegistryReboot();
    // A missing main key makes this same save answer 0; a missing subkey doesn't, and neither save
    // brings the subkey back.
    EXPECT_EQ(s.SaveSourceDrive(1, 0, 3, 0), 1);
    EXPECT_EQ(s.SaveWriters(1), 1);
    EXPECT_EQ(Value(kSub, "CDDrive"), "<no key>");
}

TEST_F(FerrowSettings, TheTemporaryFolderFollowsTheSystemUnlessAFolderOfTheUsersIsChosen)
{
    namespace fs = std::filesystem;
    const fs::path base = fs::path(std::getenv("VEXMARA_HOME")) / "temp-rule";
    fs::remove_all(base);
    fs::create_directories(base);
    // The cases keep a pointer into tmp, so it must stay alive and unchanged while they are used.
    const std::string tmp = (base / "tmp").string(), mine = (base / "mine").string();
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    struct Case {
        const char* tmpVar;   // null: TMP unset
        int useSystem;
        std::string tempDir;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {tmp.c_str(), 1, mine, tmp},                          // the system folder wins
        {tmp.c_str(), 0, "", tmp},                            // an empty folder of the user's
        {tmp.c_str(), 0, mine, mine},
        {nullptr, 1, mine, VxPathJoin(windows, "TEMP")},      // no TMP: the Windows folder's TEMP
    };
    const char* old = std::getenv("TMP");
    // Copied at once, since setenv and unsetenv may invalidate the text old points to. Afterwards
    // old only tells whether TMP was set.
    const std::string saved = old ? old : "";
    for (const Case& c : cases) {
        if (c.tmpVar)
            setenv("TMP", c.tmpVar, 1);
        else
            unsetenv("TMP");
        // Removing the folder first makes the directory check below prove that GetTempDir created
        // it.
        fs::remove_all(c.expected);
        CFerrowSettings s;
        s.m_bUseSystemTemp = c.useSystem;
        s.m_strTempDir = c.tempDir.c_str();
        CString got;
        EXPECT_EQ(s.GetTempDir(got), 1);
        EXPECT_EQ(std::string(got), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.expected;  // made when missing
    }
    // A TMP that was unset before is unset again, not left empty, so later tests in the process
    // find the environment as it was.
    if (old)
        setenv("TMP", saved.c_str(), 1);
    else
        unsetenv("TMP");
}

} // namespace
