/*
 * Checks the registry calls against the files that back them, from inside this process, through
 * the vxreg tool and from forked writers. A typical test sets values through a key handle, calls
 * VxRegistryReload to drop what is held in memory, then reads the values back; others write the
 * store file by hand and check how it is read or refused. Persistent keys and volatile keys live
 * in two separate files, and VxRegistryReboot clears the volatile ones. Tests share the helpers
 * below and the key kMainKey, and several expect to start without that key, so they depend on an
 * empty store at their start. The last test covers the SCSI device list, which is kept as volatile
 * keys in the same registry.
 */
#include "platform/win32/registry.h"
#include "platform/win32/scsienum.h"
#include "platform/win32/system.h"
#include "platform/win32/tests/test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

const char* const kMainKey = "SOFTWARE\\ORV\\ORV Vexmara Pro";
// The registry calls take the root as a handle and the path separately, while the tool and the key
// lines of the store file take one text that starts with the root's name.
const std::string kMainKeyFull = std::string("HKEY_LOCAL_MACHINE\\") + kMainKey;

// A failure is recorded with EXPECT because ASSERT needs a function that returns nothing. The
// caller then gets the null handle, and its next call on it fails too.
HKEY Create(const char* path, DWORD options = REG_OPTION_NON_VOLATILE, DWORD* disposition = nullptr)
{
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, options, KEY_ALL_ACCESS, nullptr,
                                 &key, disposition));
    return key;
}

// The terminating zero is part of the stored data, so "ERROR.LOG" with 9 characters is stored as
// 10 bytes. Sizes expected in the tests count it.
LONG SetString(HKEY key, const char* name, const std::string& value)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
        static_cast<DWORD>(value.size() + 1));
}

LONG SetDword(HKEY key, const char* name, DWORD value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// Reads values of up to 256 bytes and takes the text up to the first zero. A missing value, a
// value that is too large and an empty text all come back as "", so pass rc where the difference
// matters.
std::string QueryString(HKEY key, const char* name, LONG* rc = nullptr)
{
    char buf[256] = {};
    DWORD size = sizeof buf, type = 0;
    const LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    if (rc)
        *rc = r;
    return r == ERROR_SUCCESS ? std::string(buf) : std::string();
}

// The tool runs as a process of its own and knows nothing of this one's memory, so its answer
// shows what really reached the files. One newline at the end of its output is removed before the
// comparison.
std::string ReadValueWithTool(const std::string& key, const std::string& value, int* code = nullptr)
{
    std::string out;
    const int rc = vxtest::Run({vxtest::Tool("vxreg"), "get", key, value}, &out);
    if (code)
        *code = rc;
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(Win32Registry, ValuesOfEachKindRoundTripAndLandInTheStoreFile)
{
    DWORD disposition = 0;
    HKEY key = Create(kMainKey, REG_OPTION_NON_VOLATILE, &disposition);
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    ASSERT_EQ(ERROR_SUCCESS, SetString(key, "LogFileName", "ERROR.LOG"));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key, "SmallFileSizeThresholdInKB", 200));
    // The four bytes of this number are stored as binary data, lowest byte first, which gives the
    // 01,00,00,00 looked for in the file below.
    const DWORD flag = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "SCSIAsync", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&flag), 4));
    std::vector<BYTE> big(100000);
    // Multiplying by 7 and keeping the low byte runs through all 256 byte values before repeating,
    // for example i = 37 gives 259, stored as 3. Zeros, quotes and line ends are thus among the
    // data.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<BYTE>(i * 7);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Big", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size())));
    RegCloseKey(key);

    // Without the reload the checks below could be answered from memory and would say nothing
    // about the file.
    VxRegistryReload();
    // The path is spelled in another case than at creation: lookup ignores case, while the key
    // line checked in the file further down keeps the original spelling.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\orv\\ORV VEXMARA PRO", 0, KEY_ALL_ACCESS, &key));
    DWORD type = 0, size = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "logfilename", nullptr, &type, nullptr, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(10u, size); // with its terminating zero
    EXPECT_EQ("ERROR.LOG", QueryString(key, "LogFileName"));
    DWORD d = 0;
    size = 4;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "SmallFileSizeThresholdInKB", nullptr, &type, reinterpret_cast<BYTE*>(&d), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(200u, d);
    std::vector<BYTE> back(big.size());
    size = static_cast<DWORD>(back.size());
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Big", nullptr, &type, back.data(), &size));
    EXPECT_EQ(big, back);
    RegCloseKey(key);

    // The file is checked as text because other programs and people read it too: the header comes
    // first, lines end in CR LF, and 200 is written as eight hex digits, 000000c8.
    const std::string text = vxtest::ReadFile(VxRegistryStorePath());
    EXPECT_EQ(0u, text.find("REGEDIT4\r\n"));
    EXPECT_NE(std::string::npos, text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORV\\ORV Vexmara Pro]\r\n"));
    EXPECT_NE(std::string::npos, text.find("\"LogFileName\"=\"ERROR.LOG\"\r\n"));
    EXPECT_NE(std::string::npos, text.find("\"SmallFileSizeThresholdInKB\"=dword:000000c8\r\n"));
    EXPECT_NE(std::string::npos, text.find("\"SCSIAsync\"=hex:01,00,00,00\r\n"));
}

TEST(Win32Registry, QueriesIntoCallerBuffers)
{
    HKEY key = Create(kMainKey);
    // 300 characters and the terminating zero make 301 bytes, more than the 256-byte buffer below.
    ASSERT_EQ(ERROR_SUCCESS, SetString(key, "TempDir", std::string(300, 'x')));
    ASSERT_EQ(ERROR_SUCCESS, SetString(key, "Short", "abc"));

    // A value larger than the buffer is not read and the buffer keeps what it held.
    char buf[256];
    // The fill pattern makes a partial copy visible: a single byte written by the refused query
    // would break the row of Qs.
    std::memset(buf, 'Q', sizeof buf);
    DWORD size = sizeof buf, type = 0;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "TempDir", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size));
    EXPECT_EQ(301u, size);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(std::string(256, 'Q'), std::string(buf, 256));

    // Exactly fitting is enough; one byte short is not.
    size = 4;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Short", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size));
    EXPECT_STREQ("abc", buf);
    // The size is reset before each query because the call overwrites it: it goes in as the room
    // available and comes out as the room needed, here 4 for "abc" with its zero.
    size = 3;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "Short", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size));
    EXPECT_EQ(4u, size);

    // Null data asks for the size; data without a size is refused; a missing value is not found.
    size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "TempDir", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(301u, size);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExA(key, "Short", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr));
    size = sizeof buf;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Missing", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size));
    RegCloseKey(key);
}

TEST(Win32Registry, EnumerationAndCounts)
{
    HKEY key = Create(kMainKey);
    // The models are created out of name order, so the sorted list expected below cannot come from
    // the order of creation.
    for (const char* model : {"Sony CDU920S", "Acer CR-1420C", "yamaha CDR100", "Philips CDD2000"}) {
        HKEY sub = Create((std::string(kMainKey) + "\\" + model).c_str());
        RegCloseKey(sub);
    }
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key, "Zeta", 1));
    ASSERT_EQ(ERROR_SUCCESS, SetString(key, "AlphaLongestName", "0123456789"));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key, "zeta", 2)); // the same value, case ignored

    // Name lengths are reported without the terminating zero, so "AlphaLongestName" counts 16.
    // Data sizes include it for texts, so "0123456789" counts 11. Setting "zeta" after "Zeta"
    // leaves two values, not three.
    DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values,
                                 &maxName, &maxData, nullptr, nullptr));
    EXPECT_EQ(4u, subKeys);
    EXPECT_EQ(15u, maxSub); // "Philips CDD2000"
    EXPECT_EQ(2u, values);
    EXPECT_EQ(16u, maxName);
    EXPECT_EQ(11u, maxData);

    // Subkeys in name order ignoring case, with the case they were made with.
    std::vector<std::string> names;
    char name[129];
    // The loop may end only with ERROR_NO_MORE_ITEMS; another error fails the test instead of
    // passing as a short list. The length goes in as the buffer size with room for the zero and
    // comes out as the name's length without it, so it must be reset for each call.
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        const LONG rc = RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(ERROR_SUCCESS, rc);
        EXPECT_EQ(std::strlen(name), len);
        names.push_back(name);
    }
    EXPECT_EQ((std::vector<std::string>{"Acer CR-1420C", "Philips CDD2000", "Sony CDU920S", "yamaha CDR100"}), names);
    DWORD small = 15; // "Philips CDD2000" needs 16 with its zero
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExA(key, 1, name, &small, nullptr, nullptr, nullptr, nullptr));
    // RegEnumKeyA takes the buffer size by value and reports no length. 16 is exactly enough for
    // the 15 characters and the zero.
    EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyA(key, 1, name, 16));
    EXPECT_STREQ("Philips CDD2000", name);

    // Values in the order they were first set, with their data.
    DWORD len = sizeof name, type = 0, d = 0, size = 4;
    // The second write under "zeta" replaced the data with 2 but kept the place and the spelling
    // of the first write.
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueA(key, 0, name, &len, nullptr, &type, reinterpret_cast<BYTE*>(&d), &size));
    EXPECT_STREQ("Zeta", name);
    EXPECT_EQ(2u, d);
    len = sizeof name;
    size = 4;
    // The 11 bytes of "0123456789" do not fit into 4. The call reports that and gives the size
    // needed, as a query does.
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueA(key, 1, name, &len, nullptr, &type, reinterpret_cast<BYTE*>(&d), &size));
    EXPECT_EQ(11u, size);
    len = sizeof name;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueA(key, 2, name, &len, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

TEST(Win32Registry, KeysOpenCreateDeleteAndAccess)
{
    HKEY missing;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMainKey, 0, KEY_ALL_ACCESS, &missing));
    DWORD disposition = 0;
    HKEY key = Create(kMainKey, REG_OPTION_NON_VOLATILE, &disposition);
    RegCloseKey(key);
    key = Create(kMainKey, REG_OPTION_NON_VOLATILE, &disposition);
    EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
    // This handle is kept open while its key is deleted below, to see what later calls on it
    // return.
    HKEY sub = Create("SOFTWARE\\ORV\\ORV Vexmara Pro\\Ferrow");

    // A key opened for reading refuses writes.
    HKEY readOnly;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMainKey, 0, KEY_READ, &readOnly));
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetDword(readOnly, "X", 1));
    RegCloseKey(readOnly);

    // A key with subkeys is not deleted on its own; a whole branch is.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV"));
    // The path is relative to the open key and ignores case. The open handle does not stop the
    // deletion; it stays known but answers ERROR_KEY_DELETED from then on.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(key, "ferrow"));
    EXPECT_EQ(ERROR_KEY_DELETED, SetDword(sub, "X", 1));
    RegCloseKey(sub);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "None"));
    // RegDeleteTreeA takes the branch that RegDeleteKeyA refused above, including kMainKey, whose
    // handle is still open.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV"));
    EXPECT_EQ(ERROR_KEY_DELETED, SetDword(key, "X", 1));
    RegCloseKey(key);
    // The first close ends the handle even though its key is gone, so a second close finds an
    // unknown handle. A number that was never a handle is answered the same way on the next line.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    EXPECT_EQ(ERROR_INVALID_HANDLE, SetDword(reinterpret_cast<HKEY>(0x12345), "X", 1));
    // A key takes one line in the store file, so a name with a line break in it is refused before
    // anything is created.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "A\\B\nC", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
}

TEST(Win32Registry, ValuesSurviveARestart)
{
    HKEY key = Create(kMainKey);
    ASSERT_EQ(ERROR_SUCCESS, SetString(key, "DefaultCDRecoder", "0,3,0"));
    RegCloseKey(key);

    // A new process reads what this one wrote.
    int code = -1;
    EXPECT_EQ("0,3,0", ReadValueWithTool(kMainKeyFull, "DefaultCDRecoder", &code));
    EXPECT_EQ(0, code);

    // And this process, started afresh, does too.
    VxRegistryReload();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMainKey, 0, KEY_ALL_ACCESS, &key));
    EXPECT_EQ("0,3,0", QueryString(key, "DefaultCDRecoder"));
    RegCloseKey(key);
}

TEST(Win32Registry, ChangesOfAnotherProgramAreSeenAtOnce)
{
    HKEY key = Create(kMainKey);
    ASSERT_EQ(ERROR_SUCCESS, SetString(key, "CDROM_Reader", "0,-1,-1,-1"));
    // The key stays open and there is no reload here: the next query has to notice by itself that
    // another process has changed the store.
    ASSERT_EQ(0, vxtest::Run({vxtest::Tool("vxreg"), "set", kMainKeyFull, "CDROM_Reader", "sz", "1,0,2,0"}));
    EXPECT_EQ("1,0,2,0", QueryString(key, "CDROM_Reader"));
    // Without a value name the tool deletes the key itself, and the handle held by this process
    // must notice that as well.
    ASSERT_EQ(0, vxtest::Run({vxtest::Tool("vxreg"), "delete", kMainKeyFull}));
    EXPECT_EQ(ERROR_KEY_DELETED, SetDword(key, "X", 1));
    RegCloseKey(key);
}

TEST(Win32Registry, VolatileKeysAreSharedButDoNotOutliveAReboot)
{
    HKEY main = Create(kMainKey);
    ASSERT_EQ(ERROR_SUCCESS, SetDword(main, "Kept", 7));
    DWORD disposition = 0;
    // The parent exists and is persistent; only the new key is volatile. Both kinds appear in one
    // tree to the caller although they are stored in different files.
    HKEY model = Create("SOFTWARE\\ORV\\ORV Vexmara Pro\\Sony CDU920S", REG_OPTION_VOLATILE, &disposition);
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    const DWORD speed = 2;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(model, "DefaultSpeed", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&speed), 4));
    // Below a volatile key everything is volatile, whatever was asked.
    HKEY below = Create("SOFTWARE\\ORV\\ORV Vexmara Pro\\Sony CDU920S\\Below");
    ASSERT_EQ(ERROR_SUCCESS, SetDword(below, "X", 1));
    RegCloseKey(below);
    RegCloseKey(model);

    // The volatile key must be missing from the persistent file, or it would come back after a
    // reboot.
    EXPECT_EQ(std::string::npos, vxtest::ReadFile(VxRegistryStorePath()).find("Sony"));
    EXPECT_NE(std::string::npos, vxtest::ReadFile(VxRegistryVolatileStorePath()).find("Sony CDU920S"));

    // Another program sees them, and so does this one after a restart without a reboot.
    EXPECT_EQ("02,00,00,00", ReadValueWithTool(kMainKeyFull + "\\Sony CDU920S", "DefaultSpeed"));
    // A reload stands for a restart of the program, so volatile keys survive it; VxRegistryReboot
    // below stands for a restart of the machine and drops them. The handle main stays usable
    // through both.
    VxRegistryReload();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV\\ORV Vexmara Pro\\Sony CDU920S\\Below", 0,
                                 KEY_READ, &below));
    RegCloseKey(below);

    VxRegistryReboot();
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV\\ORV Vexmara Pro\\Sony CDU920S", 0, KEY_READ, &model));
    // Starting at 9 makes sure that the 0 checked below was written by the call.
    DWORD subKeys = 9;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(main, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, subKeys);
    DWORD kept = 0, size = 4;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(main, "Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&kept), &size));
    EXPECT_EQ(7u, kept);
    // The next start creates the volatile key again.
    model = Create("SOFTWARE\\ORV\\ORV Vexmara Pro\\Sony CDU920S", REG_OPTION_VOLATILE, &disposition);
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    RegCloseKey(model);
    RegCloseKey(main);
}

TEST(Win32Registry, NamesAndTextsWithSpecialCharactersRoundTrip)
{
    // Brackets enclose the key in its line of the store file and quotes enclose value names and
    // texts, so these characters must be written and read back without ending the line's parts
    // early.
    HKEY key = Create("SOFTWARE\\Odd [name] with \"quotes\"");
    ASSERT_EQ(ERROR_SUCCESS, SetString(key, "back\\slash \"q\"", "C:\\TEMP\\ \"x\""));
    // The empty name stands for the key's default value. It is read back through a null name
    // below, so both spellings must reach the same value.
    ASSERT_EQ(ERROR_SUCCESS, SetString(key, "", "default"));
    ASSERT_EQ(ERROR_SUCCESS, SetString(key, "Lines", "one\r\ntwo"));
    // The literal is split before the "e" because a hex escape takes in all the hex digits that
    // follow, and "\x9Fe" would be read as one escape.
    ASSERT_EQ(ERROR_SUCCESS, SetString(key, "Utf8", "Gr\xC3\xBC\xC3\x9F" "e"));
    // A text stored without its terminating zero must come back as the same 2 bytes, with nothing
    // added, and still have the type REG_SZ.
    const BYTE noZero[] = {'a', 'b'};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "NoZero", 0, REG_SZ, noZero, 2));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Empty", 0, REG_BINARY, nullptr, 0));
    // Type and length are independent: three bytes marked REG_DWORD are kept as given, neither
    // filled up to four nor turned into another type.
    const BYTE odd[] = {1, 2, 3};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "OddDword", 0, REG_DWORD, odd, 3));
    RegCloseKey(key);

    VxRegistryReload();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Odd [name] with \"quotes\"", 0, KEY_READ, &key));
    EXPECT_EQ("C:\\TEMP\\ \"x\"", QueryString(key, "back\\slash \"q\""));
    EXPECT_EQ("default", QueryString(key, nullptr));
    EXPECT_EQ("one\r\ntwo", QueryString(key, "Lines"));
    EXPECT_EQ("Gr\xC3\xBC\xC3\x9F" "e", QueryString(key, "Utf8"));
    BYTE buf[8];
    DWORD size = sizeof buf, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "NoZero", nullptr, &type, buf, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(2u, size);
    size = sizeof buf;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Empty", nullptr, &type, buf, &size));
    EXPECT_EQ(0u, size);
    size = sizeof buf;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "OddDword", nullptr, &type, buf, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(3u, size);
    RegCloseKey(key);

    // Values on a root key are kept as well.
    ASSERT_EQ(ERROR_SUCCESS, SetString(HKEY_CURRENT_USER, "AtTheRoot", "r"));
    VxRegistryReload();
    EXPECT_EQ("r", QueryString(HKEY_CURRENT_USER, "AtTheRoot"));
}

TEST(Win32Registry, ReadsAHandWrittenStore)
{
    ASSERT_TRUE(VxMakeFolders(VxHomeFolder()));
    // The text differs on purpose from what the store itself writes: a UTF-8 byte order mark,
    // plain LF line ends, a comment, spaces around an equals sign, upper-case hex digits and a hex
    // list continued on an indented line. All of them have to be accepted.
    vxtest::WriteFile(VxRegistryStorePath(),
        "\xEF\xBB\xBFREGEDIT4\n"
        "; written by hand\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORV\\ORV Vexmara Pro]\n"
        "\"UseLogFile\"=hex:01,00,\\\n"
        "  00,00\n"
        "@=\"d\"\n"
        "\"Number\" = dword:0000002A\n"
        "\"Multi\"=hex(7):61,00,00\n");
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMainKey, 0, KEY_READ, &key));
    BYTE buf[8];
    DWORD size = sizeof buf, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "UseLogFile", nullptr, &type, buf, &size));
    // The two bytes before the backslash and the two on the next line make one value of 4 bytes.
    EXPECT_EQ(4u, size);
    EXPECT_EQ(1, buf[0]);
    DWORD n = 0;
    size = 4;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&n), &size));
    // Hex 2A is 2 * 16 + 10 = 42.
    EXPECT_EQ(42u, n);
    size = sizeof buf;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Multi", nullptr, &type, buf, &size));
    // The number in hex(7) is the value's type, and 7 is REG_MULTI_SZ. The "@" line is the default
    // value, read below by the empty name.
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
    EXPECT_EQ("d", QueryString(key, ""));
    RegCloseKey(key);
}

TEST(Win32Registry, ADamagedStoreGivesAClearErrorAndIsLeftAlone)
{
    ASSERT_TRUE(VxMakeFolders(VxHomeFolder()));
    const std::string damaged = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"Broken\"=dword:xyz\r\n";
    vxtest::WriteFile(VxRegistryStorePath(), damaged);

    testing::internal::CaptureStderr();
    HKEY key;
    EXPECT_EQ(ERROR_BADDB, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key));
    // Creating and setting are refused as well as opening, because a save from a store that was
    // not fully read would overwrite the settings still in the file.
    EXPECT_EQ(ERROR_BADDB, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kMainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_BADDB, SetDword(HKEY_LOCAL_MACHINE, "X", 1));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find(VxRegistryStorePath()));
    EXPECT_NE(std::string::npos, err.find("line 4"));
    // Equal first and last positions mean that the word occurs no more than once, although three
    // calls failed.
    EXPECT_EQ(err.find("damaged"), err.rfind("damaged")) << "said once, not on every call";
    EXPECT_EQ(damaged, vxtest::ReadFile(VxRegistryStorePath()));

    // Other faults are told by their line as well.
    for (const auto& [text, line] : std::vector<std::pair<std::string, std::string>>{
             {"[HKEY_LOCAL_MACHINE\\A]\n", "line 1"},
             {"REGEDIT4\n\"v\"=\"x\"\n", "line 2"},
             {"REGEDIT4\n[HKEY_NOWHERE\\A]\n", "line 2"},
             {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex:01,0\n", "line 3"},
             {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"C:\\TEMP\"\n", "line 3"},
             {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex:01,\\\n", "line 3"},
             {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n", "line 2"}}) {
        // Each new text is picked up without a reload, and its own message is given although an
        // earlier fault was already reported.
        vxtest::WriteFile(VxRegistryStorePath(), text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ERROR_BADDB, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &key)) << text;
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(line)) << text;
    }

    // Once repaired, the store works again.
    vxtest::WriteFile(VxRegistryStorePath(), "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n");
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key));
    RegCloseKey(key);
}

// "name\name\..." as many levels deep as asked.
std::string DeepPath(size_t levels, const std::string& name = "k")
{
    std::string path;
    // The separator goes before each name but the first, so DeepPath(3) is "k\k\k" and DeepPath(0)
    // is empty.
    for (size_t i = 0; i < levels; ++i)
        path += (i ? "\\" : "") + name;
    return path;
}

// The names an enumeration call gives for index 0, 1, ... until it stops.
template <typename Enumerate>
std::vector<std::string> Names(Enumerate enumerate)
{
    std::vector<std::string> names;
    // Room for the longest name, 255 characters, and its zero.
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        // Any error ends the list, not just the end of the items, so callers compare the whole
        // result with the names they expect.
        if (enumerate(i, name, &len) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    return names;
}

// Gives the subkeys in the order of enumeration, which the comparisons rely on.
std::vector<std::string> SubkeyNames(HKEY key)
{
    return Names([key](DWORD i, char* name, DWORD* len) {
        return RegEnumKeyExA(key, i, name, len, nullptr, nullptr, nullptr, nullptr);
    });
}

// Passing null for the type, data and size asks for names alone, so large data cannot make the
// call fail.
std::vector<std::string> ValueNames(HKEY key)
{
    return Names([key](DWORD i, char* name, DWORD* len) {
        return RegEnumValueA(key, i, name, len, nullptr, nullptr, nullptr, nullptr);
    });
}

TEST(Win32Registry, KeysNestAtMost512LevelsWithNamesOf255Characters)
{
    HKEY main = Create(kMainKey);
    ASSERT_EQ(ERROR_SUCCESS, SetDword(main, "Kept", 7));
    // Kept to show that the refused calls below leave the file exactly as it was.
    const std::string before = vxtest::ReadFile(VxRegistryStorePath());

    // Too deep, from a root key or below an open key, or a name too long: refused, nothing made.
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_BAD_PATHNAME, RegCreateKeyExA(HKEY_LOCAL_MACHINE, DeepPath(513).c_str(), 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // The limit counts from the root: kMainKey is 3 levels deep, so 510 more make 513. Asking for
    // a volatile key does not lift it.
    EXPECT_EQ(ERROR_BAD_PATHNAME, RegCreateKeyExA(main, DeepPath(510).c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExA(main, std::string(256, 'n').c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(before, vxtest::ReadFile(VxRegistryStorePath()));
    // The path is checked before creation starts; otherwise the upper levels named "k" could be
    // left behind by the refused call.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "k", 0, KEY_READ, &key));

    // At the limits the key is made, saved and read back, and a value below it too.
    const std::string deepest = DeepPath(511) + "\\" + std::string(255, 'n');
    key = Create(deepest.c_str());
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key, "Deep", 512));
    RegCloseKey(key);
    HKEY below;
    EXPECT_EQ(ERROR_BAD_PATHNAME, RegCreateKeyExA(HKEY_LOCAL_MACHINE, (deepest + "\\x").c_str(), 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &below, nullptr));
    VxRegistryReload();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, deepest.c_str(), 0, KEY_READ, &key));
    DWORD d = 0, size = 4;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Deep", nullptr, nullptr, reinterpret_cast<BYTE*>(&d), &size));
    EXPECT_EQ(512u, d);
    RegCloseKey(key);
    // Deleting from the top has to work through all 512 levels, and clears the way for the
    // unchanged-file check below.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeA(HKEY_LOCAL_MACHINE, "k"));

    // The tool says why, and the store stays as it was.
    const std::string stored = vxtest::ReadFile(VxRegistryStorePath());
    // The capture redirects the error stream of the process itself, so the tool started below
    // inherits it and its messages land there.
    testing::internal::CaptureStderr();
    std::string said;  // standard output; the error output goes to the captured stream
    EXPECT_EQ(1, vxtest::Run({vxtest::Tool("vxreg"), "create", "HKLM\\" + DeepPath(24000)}, &said));
    EXPECT_EQ(1, vxtest::Run({vxtest::Tool("vxreg"), "create", kMainKeyFull + "\\" + std::string(300, 'n')}, &said));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("at most 512 levels")) << err;
    EXPECT_NE(std::string::npos, err.find("1 to 255 characters")) << err;
    // The first path alone has 24,000 names, 47,999 characters with the separators, so a message
    // quoting it in full would far exceed this bound.
    EXPECT_LT(err.size(), 1000u) << "a long path is shown cut";
    EXPECT_EQ(stored, vxtest::ReadFile(VxRegistryStorePath()));
    EXPECT_EQ("7", ReadValueWithTool(kMainKeyFull, "Kept"));
    RegCloseKey(main);
}

TEST(Win32Registry, AStoreBeyondTheLimitsIsRefusedByItsLine)
{
    ASSERT_TRUE(VxMakeFolders(VxHomeFolder()));
    const std::string head = "REGEDIT4\r\n\r\n";
    // 513 levels is just past the limit. 60,000 levels must end in the same plain message, so the
    // reader may not fail in some other way on extreme depth. The third entry is shallow but has
    // one name a character too long.
    for (const auto& [keyLine, message] : std::vector<std::pair<std::string, std::string>>{
             {"[HKEY_LOCAL_MACHINE\\" + DeepPath(513) + "]", "line 3: the key lies more than 512 levels"},
             {"[HKEY_LOCAL_MACHINE\\" + DeepPath(60000) + "]", "line 3: the key lies more than 512 levels"},
             {"[HKEY_LOCAL_MACHINE\\A\\" + std::string(256, 'n') + "]", "line 3: a key name is longer than 255"}}) {
        vxtest::WriteFile(VxRegistryStorePath(), head + keyLine + "\r\n\"v\"=dword:00000001\r\n");
        testing::internal::CaptureStderr();
        HKEY key;
        EXPECT_EQ(ERROR_BADDB, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &key));
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(message)) << message;
    }

    // A long key line within the limits reads, takes a change and reads back.
    const std::string deepest = DeepPath(400, std::string(250, 'n'));
    ASSERT_GT(deepest.size(), 100000u);
    vxtest::WriteFile(VxRegistryStorePath(), head + "[HKEY_LOCAL_MACHINE\\" + deepest + "]\r\n\"v\"=dword:00000001\r\n");
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, deepest.c_str(), 0, KEY_ALL_ACCESS, &key));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key, "w", 2));
    RegCloseKey(key);
    VxRegistryReload();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, deepest.c_str(), 0, KEY_READ, &key));
    // The value read from the file comes before the one added later, and this order survives the
    // save and the reload.
    EXPECT_EQ((std::vector<std::string>{"v", "w"}), ValueNames(key));
    RegCloseKey(key);
}

TEST(Win32Registry, AStoreOfBlankLinesIsEmpty)
{
    ASSERT_TRUE(VxMakeFolders(VxHomeFolder()));
    HKEY key;
    // Nothing at all, white space alone and a byte order mark alone all count as a new store. Each
    // round overwrites the file, so the "First" value saved in the round before is gone again.
    for (const std::string text : {"", "\r\n  \r\n\t\n", "\xEF\xBB\xBF"}) {
        vxtest::WriteFile(VxRegistryStorePath(), text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key));
        EXPECT_EQ(ERROR_SUCCESS, SetDword(HKEY_LOCAL_MACHINE, "First", 1));
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        // The first save turns the blank file into a proper store, beginning with the header.
        EXPECT_EQ(0u, vxtest::ReadFile(VxRegistryStorePath()).find("REGEDIT4\r\n"));
    }

    // Comments alone are not an empty store: told without a line that does not exist.
    const std::string comments = "; settings\r\n\r\n; more\r\n";
    vxtest::WriteFile(VxRegistryStorePath(), comments);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ERROR_BADDB, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("no REGEDIT4 line")) << err;
    EXPECT_EQ(std::string::npos, err.find("line 0")) << err;
    EXPECT_EQ(comments, vxtest::ReadFile(VxRegistryStorePath()));
}

TEST(Win32Registry, ADamagedVolatileStoreLeavesThePersistentSettingsInUse)
{
    HKEY main = Create(kMainKey);
    ASSERT_EQ(ERROR_SUCCESS, SetDword(main, "Kept", 7));
    HKEY model = Create("SOFTWARE\\ORV\\ORV Vexmara Pro\\Sony CDU920S", REG_OPTION_VOLATILE);
    ASSERT_EQ(ERROR_SUCCESS, SetDword(model, "DefaultSpeed", 2));
    RegCloseKey(model);
    // The added line makes a valid volatile file unreadable at its end, while the persistent file
    // stays intact.
    const std::string damaged = vxtest::ReadFile(VxRegistryVolatileStorePath()) + "\"Broken\"=dword:xyz\r\n";
    vxtest::WriteFile(VxRegistryVolatileStorePath(), damaged);

    testing::internal::CaptureStderr();
    DWORD d = 0, size = 4;
    // The handle was opened before the damage and its key is persistent, so it goes on working.
    // The volatile key is no longer found, even though its own lines in the file are still
    // readable.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(main, "Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&d), &size));
    EXPECT_EQ(7u, d);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV\\ORV Vexmara Pro\\Sony CDU920S", 0, KEY_READ, &model));
    EXPECT_EQ(ERROR_SUCCESS, SetDword(main, "Changed", 1));
    HKEY other;
    // A new volatile key would need a save of the damaged file, so it is refused, while the
    // persistent change above goes through.
    EXPECT_EQ(ERROR_BADDB, RegCreateKeyExA(main, "Philips CDD2000", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                               nullptr, &other, nullptr));
    const std::string err = testing::internal::GetCapturedStderr();
    // The capture has ended by now, so what the tool says about the damaged file does not get into
    // err and upset the check that it was said once.
    EXPECT_EQ("1", ReadValueWithTool(kMainKeyFull, "Changed")); // another program reads them as well
    EXPECT_NE(std::string::npos, err.find("volatile registry store " + VxRegistryVolatileStorePath())) << err;
    EXPECT_NE(std::string::npos, err.find("line ")) << err;
    EXPECT_NE(std::string::npos, err.find("settings in " + VxRegistryStorePath() + " are used")) << err;
    // The volatile message has its own path after "registry store", so this text would appear only
    // if the persistent store were called damaged too.
    EXPECT_EQ(std::string::npos, err.find("registry store " + VxRegistryStorePath())) << err;
    EXPECT_EQ(err.find("damaged"), err.rfind("damaged")) << "said once, not on every call";

    // Deleting the branch that held the volatile key leaves the damaged file alone as well.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE"));
    EXPECT_EQ(damaged, vxtest::ReadFile(VxRegistryVolatileStorePath()));

    // A reboot removes it, and volatile keys work again.
    VxRegistryReboot();
    // The branch was deleted above, so this call also has to create the missing parents again.
    model = Create("SOFTWARE\\ORV\\ORV Vexmara Pro\\Sony CDU920S", REG_OPTION_VOLATILE);
    EXPECT_EQ(ERROR_SUCCESS, SetDword(model, "DefaultSpeed", 4));
    RegCloseKey(model);
    RegCloseKey(main);
}

TEST(Win32Registry, EnumerationFollowsDeletionsAndNewKeys)
{
    HKEY key = Create(kMainKey);
    for (const char* name : {"A", "B", "C", "D"})
        ASSERT_EQ(ERROR_SUCCESS, SetDword(key, name, 1));
    // The deletion ignores case and removes "B". Set again below, "B" counts as new and goes to
    // the end, while overwriting "c" leaves "C" in its place.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "b"));
    EXPECT_EQ(ERROR_SUCCESS, SetDword(key, "c", 3)); // keeps its place and its name
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key, "B", 2));
    EXPECT_EQ((std::vector<std::string>{"A", "C", "D", "B"}), ValueNames(key));
    DWORD d = 0, size = 4;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "c", nullptr, nullptr, reinterpret_cast<BYTE*>(&d), &size));
    EXPECT_EQ(3u, d);

    for (const char* name : {"k2", "k4", "k6"})
        RegCloseKey(Create((std::string(kMainKey) + "\\" + name).c_str()));
    char name[16];
    DWORD len = sizeof name;
    // Subkeys are now k2, k4, k6, so index 1 is k4. This call also gives the registry a position
    // it might remember, which the next changes make out of date.
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key, 1, name, &len, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("k4", name);
    // Keys made and removed between two calls, here and by another program, count at once.
    RegCloseKey(Create((std::string(kMainKey) + "\\k3").c_str()));
    len = sizeof name;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key, 2, name, &len, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("k4", name);
    // With k2 gone the list is k3, k4, k6, so index 2 now means k6. The change comes from another
    // process and has to be noticed during the enumeration.
    ASSERT_EQ(0, vxtest::Run({vxtest::Tool("vxreg"), "delete", kMainKeyFull + "\\k2"}));
    len = sizeof name;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key, 2, name, &len, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("k6", name);
    EXPECT_EQ((std::vector<std::string>{"k3", "k4", "k6"}), SubkeyNames(key));
    RegCloseKey(key);
}

// The child stops in the middle of writing the store and waits to be killed.
int g_pausePipe = -1;
// Called during a save with the bytes written so far and the total. For 8 MB it stops at the first
// call from 4 MB on, but not once everything is written. The byte sent tells the parent that the
// file is half written, and the loop then holds the child there until the signal comes.
void PauseHalfway(size_t written, size_t total)
{
    if (written * 2 >= total && written < total) {
        const char c = 'x';
        if (write(g_pausePipe, &c, 1) == 1)
            for (;;)
                pause();
    }
}

TEST(Win32Registry, AWriterKilledInTheMiddleOfASaveLeavesTheLastGoodStore)
{
    // A store of several megabytes, so that a save takes many chunks.
    std::string text = "REGEDIT4\r\n\r\n[" + kMainKeyFull + "]\r\n";
    std::string bytes;
    // The first byte goes without a comma. 2048 bytes take 2 + 2047 * 3 = 6143 characters, and
    // 1500 such values make more than 9 million, well above the 4 MB checked below.
    for (int i = 0; i < 2048; ++i)
        bytes += i ? ",5a" : "5a";
    for (int i = 0; i < 1500; ++i)
        text += "\"Value" + std::to_string(i) + "\"=hex:" + bytes + "\r\n";
    ASSERT_TRUE(VxMakeFolders(VxHomeFolder()));
    vxtest::WriteFile(VxRegistryStorePath(), text);
    HKEY key = Create(kMainKey);
    // This save rewrites the hand-made text in the store's own form, so the comparison after the
    // kill is with a file the registry itself has written.
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key, "Settled", 1)); // the store as this layer writes it
    const std::string good = vxtest::ReadFile(VxRegistryStorePath());
    ASSERT_GT(good.size(), 4u * 1024 * 1024);

    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // The child inherits the open key and the loaded store, so its first change leads directly to
    // a save.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        g_pausePipe = fds[1];
        VxRegistrySetSaveHook(PauseHalfway);
        SetString(key, "Value0", "changed");
        // _exit leaves at once, without running the test framework's remaining work or flushing
        // its buffers a second time in the child.
        _exit(3); // the hook never lets it get here
    }
    // The parent must give up its own write end: if the child ended before the hook ran, the read
    // below would otherwise wait forever instead of returning 0.
    close(fds[1]);
    char c = 0;
    ASSERT_EQ(1, read(fds[0], &c, 1));
    close(fds[0]);
    // SIGKILL cannot be caught, so the child has no chance to finish the save or tidy up. The
    // status check below confirms it died by the signal and did not reach _exit(3).
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The half-written data must have gone to a different file, as the store itself is unchanged
    // byte for byte.
    EXPECT_EQ(good, vxtest::ReadFile(VxRegistryStorePath()));
    VxRegistryReload();
    BYTE buf[2048];
    DWORD size = sizeof buf;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Value0", nullptr, nullptr, buf, &size));
    // The old value has 2048 bytes; "changed" would have given 8 with its zero.
    EXPECT_EQ(2048u, size);

    // The dead writer's lock is gone with it, and the next save clears its half-written file.
    auto temporaries = [] {
        int n = 0;
        DIR* d = opendir(VxHomeFolder().c_str());
        while (struct dirent* e = readdir(d))
            n += std::strncmp(e->d_name, "registry.reg.tmp", 16) == 0;
        closedir(d);
        return n;
    };
    // One file is left from the killed save. The next save must both get past the dead writer's
    // lock and remove this file.
    EXPECT_EQ(1, temporaries());
    ASSERT_EQ(ERROR_SUCCESS, SetString(key, "Value0", "changed"));
    EXPECT_EQ(0, temporaries());
    EXPECT_EQ("changed", ReadValueWithTool(kMainKeyFull, "Value0"));
    RegCloseKey(key);
}

// Four processes add 40 values each to the same key. A writer that saved from an outdated copy
// would drop values of the others, and the total of 160 would not be reached.
TEST(Win32Registry, ProgramsWritingAtTheSameTimeLoseNothing)
{
    HKEY key = Create(kMainKey);
    RegCloseKey(key);
    std::vector<pid_t> children;
    for (int c = 0; c < 4; ++c) {
        // The children are forked with no key open, and each opens its own handle. Their exit
        // codes tell a failed open, 1, from a failed write, 2.
        const pid_t pid = fork();
        if (pid == 0) {
            HKEY k;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMainKey, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS)
                _exit(1);
            for (int i = 0; i < 40; ++i)
                if (SetDword(k, ("P" + std::to_string(c) + "_" + std::to_string(i)).c_str(), i) != ERROR_SUCCESS)
                    _exit(2);
            _exit(0);
        }
        children.push_back(pid);
    }
    // All children are waited for before counting, so no write is still under way.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMainKey, 0, KEY_READ, &key));
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                 nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(160u, values);
    RegCloseKey(key);
}

TEST(Win32Registry, ToolCreatesListsAndDeletes)
{
    const std::string tool = vxtest::Tool("vxreg");
    ASSERT_EQ(0, vxtest::Run({tool, "create", kMainKeyFull}));
    // A volatile subkey, to see that the list shows it beside the persistent values.
    ASSERT_EQ(0, vxtest::Run({tool, "create", "--volatile", kMainKeyFull + "\\Ferrow"}));
    ASSERT_EQ(0, vxtest::Run({tool, "set", kMainKeyFull, "SmallFileSizeThresholdInKB", "dword", "0xC8"}));
    ASSERT_EQ(0, vxtest::Run({tool, "set", kMainKeyFull, "UseLogFile", "binary", "01,00,00,00"}));
    ASSERT_EQ(0, vxtest::Run({tool, "set", kMainKeyFull, "LogFileName", "sz", "ERROR.LOG"}));
    std::string out;
    // The short root name HKLM is accepted as well. Subkeys come first in brackets, then the
    // values in the order they were set; the number given as 0xC8 is shown in decimal as 200.
    ASSERT_EQ(0, vxtest::Run({tool, "list", "HKLM\\SOFTWARE\\ORV\\ORV Vexmara Pro"}, &out));
    EXPECT_EQ("[Ferrow]\nSmallFileSizeThresholdInKB=dword:200\nUseLogFile=binary:01,00,00,00\n"
              "LogFileName=sz:ERROR.LOG\n",
        out);
    // Exit code 2 stands for an argument that cannot be understood, and 1 for a request that is
    // well formed but fails, such as reading the deleted value below.
    EXPECT_EQ(2, vxtest::Run({tool, "set", kMainKeyFull, "X", "dword", "nope"}));
    EXPECT_EQ(0, vxtest::Run({tool, "delete", kMainKeyFull, "UseLogFile"}));
    EXPECT_EQ(1, vxtest::Run({tool, "get", kMainKeyFull, "UseLogFile"}));
    // With a value name, delete removed that value alone; without one it takes the whole branch,
    // subkeys included.
    EXPECT_EQ(0, vxtest::Run({tool, "delete", "HKEY_LOCAL_MACHINE\\SOFTWARE"}));
    EXPECT_EQ(1, vxtest::Run({tool, "list", kMainKeyFull}));
}

TEST(Win32ScsiEnum, DeviceEntriesAreVolatileKeysWithTheirValues)
{
    VxScsiEnumEntry cd;
    cd.deviceClass = "CDROM";
    cd.manufacturer = "SONY";
    cd.productId = "CD-R   CDU920S";
    cd.adapter = 0;
    cd.target = 4;
    cd.lun = 0;
    cd.driveLetter = "E";
    cd.autoInsertNotification = 1;
    ASSERT_EQ(ERROR_SUCCESS, VxScsiEnumAddDevice(cd));
    VxScsiEnumEntry disk;
    // A second device of another class, with no switch and no drive letter given, shows that the
    // entries stay independent when one is removed.
    disk.deviceClass = "DiskDrive";
    disk.manufacturer = "QUANTUM";
    disk.productId = "FIREBALL";
    disk.target = 0;
    ASSERT_EQ(ERROR_SUCCESS, VxScsiEnumAddDevice(disk));

    // The maker's name is filled up to eight characters with underscores, so "SONY" becomes
    // "SONY____". Blanks inside the product name become underscores too, one for one.
    const std::string id = VxScsiEnumDeviceId("SONY", "CD-R   CDU920S");
    EXPECT_EQ("SONY____CD-R___CDU920S", id);
    const std::string path = std::string("Enum\\SCSI\\") + id + "\\" + VxScsiEnumInstanceName(0, 4, 0);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key));
    EXPECT_EQ("CDROM", QueryString(key, "Class"));
    // The bus numbers are stored as texts, not as numbers, so they are read with QueryString.
    EXPECT_EQ("4", QueryString(key, "SCSITargetID"));
    EXPECT_EQ("0", QueryString(key, "SCSILUN"));
    EXPECT_EQ("E", QueryString(key, "CurrentDriveLetterAssignment"));
    // Starts at 9, so the 1 checked below must have come from the registry. The switch is a single
    // byte of binary data.
    BYTE b = 9;
    DWORD size = 1, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "AutoInsertNotification", nullptr, &type, &b, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    EXPECT_EQ(1, b);
    RegCloseKey(key);

    // Adding again without the switch keeps the switch as it was.
    b = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "AutoInsertNotification", 0, REG_BINARY, &b, 1));
    RegCloseKey(key);
    cd.autoInsertNotification.reset();
    ASSERT_EQ(ERROR_SUCCESS, VxScsiEnumAddDevice(cd));
    auto list = VxScsiEnumList();
    ASSERT_EQ(2u, list.size());
    // The order of the list is not relied on: with two entries, the one that is not a disk is
    // picked by its class.
    const auto& first = list[0].deviceClass == "CDROM" ? list[0] : list[1];
    ASSERT_TRUE(first.autoInsertNotification.has_value());
    EXPECT_EQ(0, *first.autoInsertNotification);
    // The product name comes back with its blanks, although the key name holds underscores in
    // their place.
    EXPECT_EQ("CD-R   CDU920S", first.productId);

    // The device entries must be in the volatile file alone, so the reboot below empties the list.
    EXPECT_EQ(std::string::npos, vxtest::ReadFile(VxRegistryStorePath()).find("Enum"));
    VxRegistryReboot();
    EXPECT_TRUE(VxScsiEnumList().empty());

    ASSERT_EQ(ERROR_SUCCESS, VxScsiEnumAddDevice(cd));
    ASSERT_EQ(ERROR_SUCCESS, VxScsiEnumAddDevice(disk));
    ASSERT_EQ(ERROR_SUCCESS, VxScsiEnumRemoveDevice(id, VxScsiEnumInstanceName(0, 4, 0)));
    // The removed instance was the last one below its device key, so that key is gone too, while
    // the disk is still listed.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string("Enum\\SCSI\\") + id).c_str(), 0, KEY_READ, &key));
    EXPECT_EQ(1u, VxScsiEnumList().size());
    // Clearing removes the keys up to and including "Enum", not just the device entries below it.
    ASSERT_EQ(ERROR_SUCCESS, VxScsiEnumClear());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Enum", 0, KEY_READ, &key));
}

} // namespace
