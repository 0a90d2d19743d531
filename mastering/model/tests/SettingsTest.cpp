/*
 * Tests the settings object against the registry key it loads from and saves to. After calling its
 * loaders and savers, the tests read the registry through QueryString and QueryNumber, so that a
 * value is checked as stored and not just as the object reports it. The key and the table
 * g_RecorderModels outlive a single test, so the fixture clears both before and after each one.
 * LoadSettings fails unless the key exists, so a test that needs a successful load calls
 * CreateSettingsKey first.
 */
#include "ModelTestUtil.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// The key is not volatile, so its values outlast VxRegistryReboot, while the model subkeys do not.
void CreateSettingsKey()
{
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, VEXMARA_SETTINGS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

std::string QueryString(LPCSTR key, LPCSTR name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "<no key>";
    char buf[1024];
    DWORD size = sizeof buf, type = 0;
    LONG r = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS)
        return "<none>";
    if (type != REG_SZ)
        return "<type " + std::to_string(type) + ">";
    // The stored size counts the terminator: "0,0,0" takes six bytes and gives five characters. A
    // size of zero must not be reduced, or it would wrap around.
    return std::string(buf, size ? size - 1 : 0);
}

// The 4-byte value and its type.
std::pair<DWORD, DWORD> QueryNumber(LPCSTR key, LPCSTR name)
{
    // A missing key, a missing value or a size other than four bytes gives 0xDEAD with type 0,
    // which tells a missing value from a stored zero.
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return {0xDEAD, 0};
    DWORD v = 0, size = 4, type = 0;
    LONG r = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS && size == 4 ? std::make_pair(v, type) : std::make_pair(DWORD(0xDEAD), DWORD(0));
}

std::string ModelKey(const char* model)
{
    return std::string(VEXMARA_SETTINGS_KEY) + "\\" + model;
}

// Each test starts without the settings key and with the model table as built in, whatever the
// tests before it stored.
struct SettingsTest : ::testing::Test {
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // A key that is already gone is accepted. The open must then fail, which confirms the delete
    // and leaves no handle to close. The model table is reset as well, because loading and
    // UpdateModelTable change it.
    static void Clear()
    {
        LONG r = RegDeleteTreeA(HKEY_LOCAL_MACHINE, VEXMARA_SETTINGS_KEY);
        ASSERT_TRUE(r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) << r;
        HKEY h = nullptr;
        ASSERT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, VEXMARA_SETTINGS_KEY, 0, KEY_READ, &h), ERROR_SUCCESS);
        ResetRecorderModelTable();
    }
};

} // namespace

// Without the key a load fails and the members keep their starting values instead of the defaults.
// The savers called here fail too, and the key must still be missing afterwards.
TEST_F(SettingsTest, MissingKeyFailsAndWritesNothing)
{
    CVEXMARASettings s;
    EXPECT_FALSE(s.LoadSettings());
    EXPECT_EQ(s.m_nSmallFileThresholdKB, 0u);
    EXPECT_TRUE(s.m_strLogFileName.IsEmpty());
    EXPECT_FALSE(s.SaveReaderSetting(1, 0, 2, 0));
    EXPECT_FALSE(s.SaveConfirmationSettings(1, 1, 1, 1));
    EXPECT_FALSE(s.SaveModelSettings(g_RecorderModels[0]));
    HKEY h = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, VEXMARA_SETTINGS_KEY, 0, KEY_READ, &h), ERROR_SUCCESS);
}

// An existing but empty key counts as a first start: LoadSettings sets the defaults in memory and
// writes them to the registry.
TEST_F(SettingsTest, FirstStartWritesEveryDefault)
{
    CreateSettingsKey();
    CVEXMARASettings s;
    ASSERT_TRUE(s.LoadSettings());
    EXPECT_EQ(s.m_nSmallFileThresholdKB, 200u);
    EXPECT_EQ(s.m_bSCSIAsync, 1);
    EXPECT_EQ(s.m_bUseLogFile, 1);
    EXPECT_EQ(std::string(s.m_strLogFileName), "ERROR.LOG");
    EXPECT_EQ(s.m_bUseSystemTemp, 1);
    EXPECT_EQ(std::string(s.m_strTempDir), "C:\\TEMP");
    EXPECT_EQ(s.m_bCopyFromRemovable, 1);
    EXPECT_EQ(s.m_bConfirmFileDelete + s.m_bConfirmDirectoryDelete + s.m_bConfirmFileReplace + s.m_bConfirmMouseAction, 4);
    int a, t, l;
    s.GetDefaultRecorder(a, t, l);
    EXPECT_EQ(std::vector<int>({a, t, l}), std::vector<int>({0, 0, 0}));
    s.GetDefaultReader(a, t, l);
    EXPECT_EQ(std::vector<int>({s.m_bReaderSelected, a, t, l}), std::vector<int>({0, -1, -1, -1}));

    // The threshold is a REG_DWORD, but the flags are four bytes of REG_BINARY. QueryNumber checks
    // the size, and comparing the pair checks the type.
    EXPECT_EQ(QueryNumber(VEXMARA_SETTINGS_KEY, "SmallFileSizeThresholdInKB"), std::make_pair(DWORD(200), DWORD(REG_DWORD)));
    for (const char* flag : {"SCSIAsync", "UseLogFile", "UseSystemTemp", "CopyFromRemovable", "FileDelete",
                             "DirectoryDelete", "FileReplace", "MouseAction"})
        EXPECT_EQ(QueryNumber(VEXMARA_SETTINGS_KEY, flag), std::make_pair(DWORD(1), DWORD(REG_BINARY))) << flag;
    EXPECT_EQ(QueryString(VEXMARA_SETTINGS_KEY, "LogFileName"), "ERROR.LOG");
    EXPECT_EQ(QueryString(VEXMARA_SETTINGS_KEY, "TempDir"), "C:\\TEMP");
    EXPECT_EQ(QueryString(VEXMARA_SETTINGS_KEY, "DefaultCDRecoder"), "0,0,0");
    // The selected flag comes first, then three numbers that are -1 while no reader is selected.
    EXPECT_EQ(QueryString(VEXMARA_SETTINGS_KEY, "CDROM_Reader"), "0,-1,-1,-1");

    // Ten distinct model subkeys, volatile: gone once the volatile store is.
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, VEXMARA_SETTINGS_KEY, 0, KEY_READ, &h), ERROR_SUCCESS);
    DWORD subkeys = 0;
    RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(h);
    // Rows of the same name share a subkey, so this counts names and not table rows.
    EXPECT_EQ(subkeys, 10u);
    EXPECT_EQ(QueryNumber(ModelKey("Yamaha CDR100").c_str(), "ReadBuffer_4X"), std::make_pair(DWORD(63488), DWORD(REG_BINARY)));
    EXPECT_EQ(QueryNumber(ModelKey("Sony CDU920S").c_str(), "WriteBuffer_2X").first, 63504u);
    EXPECT_EQ(QueryNumber(ModelKey("Sony CDU920S").c_str(), "WriteBuffer_6X").first, 0u);
    // Drops the volatile keys. The model values are gone after it, while the log file name stays.
    VxRegistryReboot();
    EXPECT_EQ(QueryNumber(ModelKey("Sony CDU920S").c_str(), "DefaultSpeed").first, 0xDEADu);
    EXPECT_EQ(QueryString(VEXMARA_SETTINGS_KEY, "LogFileName"), "ERROR.LOG");
}

// One object saves and another loads. The table is reset in between, so the changed model numbers
// can come from the registry alone.
TEST_F(SettingsTest, StoredValuesAndModelSubkeysWin)
{
    CreateSettingsKey();
    {
        CVEXMARASettings s;
        ASSERT_TRUE(s.LoadSettings());
        ASSERT_TRUE(s.SaveGeneralSettings(FALSE, "/srv/tmp", FALSE, FALSE, "my.log", 64, FALSE));
        ASSERT_TRUE(s.SaveConfirmationSettings(0, 1, 0, 1));
        ASSERT_TRUE(s.SaveRecorderSetting(1, 4, 0));
        ASSERT_TRUE(s.SaveReaderSetting(1, 0, 3, 0));
        // A copy is changed, so the table keeps its own numbers until the next load.
        RECORDER_MODEL row = g_RecorderModels[2];
        row.defaultSpeed = 4;
        row.writeBufferSize[2] = 12345;
        ASSERT_TRUE(s.SaveModelSettings(row));
    }
    ResetRecorderModelTable();
    // Unlike a reboot, this keeps the volatile model subkeys, as the checks of row 2 show.
    VxRegistryReload();
    CVEXMARASettings s;
    ASSERT_TRUE(s.LoadSettings());
    EXPECT_EQ(s.m_nSmallFileThresholdKB, 64u);
    EXPECT_EQ(s.m_bUseSystemTemp, 0);
    EXPECT_EQ(std::string(s.m_strTempDir), "/srv/tmp");
    EXPECT_EQ(std::string(s.GetLogFileName()), "my.log");
    EXPECT_EQ(s.m_bConfirmFileReplace, 0);
    EXPECT_EQ(s.m_bConfirmMouseAction, 1);
    int a, t, l;
    s.GetDefaultRecorder(a, t, l);
    EXPECT_EQ(std::vector<int>({a, t, l}), std::vector<int>({1, 4, 0}));
    s.GetDefaultReader(a, t, l);
    EXPECT_EQ(std::vector<int>({s.m_bReaderSelected, a, t, l}), std::vector<int>({1, 0, 3, 0}));
    EXPECT_EQ(g_RecorderModels[2].defaultSpeed, 4u);
    EXPECT_EQ(g_RecorderModels[2].writeBufferSize[2], 12345u);
    // Changes the default in memory alone: the registry still has the 1,4,0 that
    // SaveRecorderSetting wrote.
    s.SetDefaultRecorder(2, 5, 0);
    s.GetDefaultRecorder(a, t, l);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(QueryString(VEXMARA_SETTINGS_KEY, "DefaultCDRecoder"), "1,4,0");
}

// The longest text accepted is 255 characters; 256 is refused for the log file name and for the
// temp directory.
TEST_F(SettingsTest, SaversRefuseWhatCouldNotBeReadBack)
{
    CreateSettingsKey();
    CVEXMARASettings s;
    ASSERT_TRUE(s.LoadSettings());
    CString longName(std::string(256, 'n').c_str());
    EXPECT_FALSE(s.SaveGeneralSettings(TRUE, "/tmp", TRUE, TRUE, longName, 200, TRUE));
    // Here just the directory is too long, yet the valid x.log must not be stored either. So both
    // lengths have to be checked before anything is written.
    EXPECT_FALSE(s.SaveGeneralSettings(TRUE, longName, TRUE, TRUE, "x.log", 200, TRUE));
    EXPECT_EQ(QueryString(VEXMARA_SETTINGS_KEY, "LogFileName"), "ERROR.LOG");
    CString fits(std::string(255, 'f').c_str());
    EXPECT_TRUE(s.SaveGeneralSettings(TRUE, "/tmp", TRUE, TRUE, fits, 200, TRUE));
    VxRegistryReload();
    CVEXMARASettings again;
    ASSERT_TRUE(again.LoadSettings());
    EXPECT_EQ(std::string(again.m_strLogFileName), std::string(255, 'f'));

    // A model without its subkey: nothing written, and the caller hears so.
    RECORDER_MODEL row{};
    std::strcpy(row.modelName, "No Such Model");
    EXPECT_FALSE(s.SaveModelSettings(row));
    EXPECT_EQ(QueryNumber(ModelKey("No Such Model").c_str(), "DefaultSpeed").first, 0xDEADu);
}

// Rows 6 and 7 bear the same name and must both change, while row 5 keeps its speed of 2. Case
// counts, so the lower-case spelling matches no row.
TEST_F(SettingsTest, UpdateModelTableMatchesEveryRowOfTheName)
{
    struct Recorder {
        char modelName[33];
        DWORD defaultSpeed;
        DWORD readBufferSize[4];
        DWORD writeBufferSize[4];
    } r = {"Philips CDD2000", 1, {1, 2, 3, 4}, {5, 6, 7, 8}};
    CVEXMARASettings s;
    EXPECT_TRUE(s.UpdateModelTable(r));
    EXPECT_EQ(g_RecorderModels[6].writeBufferSize[3], 8u);
    EXPECT_EQ(g_RecorderModels[7].readBufferSize[0], 1u);
    EXPECT_EQ(g_RecorderModels[7].defaultSpeed, 1u);
    EXPECT_EQ(g_RecorderModels[5].defaultSpeed, 2u);
    std::strcpy(r.modelName, "philips cdd2000");
    EXPECT_FALSE(s.UpdateModelTable(&r));
    // A row with an empty name must not match. Comparing over just the length of the row's name
    // would take it as equal to anything.
    g_RecorderModels[0].modelName[0] = '\0';
    EXPECT_FALSE(s.UpdateModelTable(r));
}

// The directory in TMP is used when the system one is chosen or none is configured, and the
// configured one otherwise. When TMP is not set, TEMP under the Windows directory takes its place.
TEST_F(SettingsTest, TempDirRule)
{
    CVEXMARASettings s;
    auto base = Scratch("temp");
    std::string tmp = (base / "fromtmp").string();
    setenv("TMP", tmp.c_str(), 1);
    s.m_bUseSystemTemp = TRUE;
    s.m_strTempDir = (base / "configured").string().c_str();
    EXPECT_EQ(std::string(s.GetTempDir()), tmp);
    // The test has not made this directory, so GetTempDir has to create it.
    EXPECT_TRUE(std::filesystem::is_directory(tmp));
    s.m_bUseSystemTemp = FALSE;
    EXPECT_EQ(std::string(s.GetTempDir()), (base / "configured").string());
    // With nothing configured, the system directory is used although the flag is off.
    s.m_strTempDir.Empty();
    EXPECT_EQ(std::string(s.GetTempDir()), tmp);
    unsetenv("TMP");
    char windows[1024];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    EXPECT_EQ(std::string(s.GetTempDir()), std::string(windows) + "/TEMP");

    s.m_bUseSystemTemp = FALSE;
    std::string name = (base / "exact").string();
    s.m_strTempDir = name.c_str();
    // Room for exactly the name and its terminator. With one byte less the call must fail and
    // leave the buffer as it was, which the '#' shows.
    std::vector<char> buf(name.size() + 1, '#');
    EXPECT_TRUE(s.GetTempDir(buf.data(), static_cast<unsigned>(buf.size())));
    EXPECT_EQ(std::string(buf.data()), name);
    std::vector<char> tight(name.size(), '#');
    EXPECT_FALSE(s.GetTempDir(tight.data(), static_cast<unsigned>(tight.size())));
    EXPECT_EQ(tight[0], '#');
}
