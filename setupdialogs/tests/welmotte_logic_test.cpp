/*
 * Exercises the logic behind the installer's exports: splitting, composing and filtering the
 * user-information string, the shape of the licence text, and the switch that writes
 * AutoInsertNotification below Enum\SCSI. The string tests are plain calls on literals. The
 * registry test creates its own keys with AddKey, runs the export and reads the outcome back
 * through NotifyByte, so it has to start with no Enum\SCSI key present.
 */
#include "setupdialogs/autonotify.h"
#include "setupdialogs/userinfo.h"
#include "setupdialogs/welmotte.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace welmotte;

TEST(UserInfoString, SplitsAtTheSeparators)
{
    // The rows run from no separator to text behind the second one, which is dropped. A company
    // name without a closing separator is still accepted and runs to the end.
    struct Case {
        const char* text;
        const char* user;
        const char* company;
    } cases[] = {
        {"", "", ""},
        {"Ann", "Ann", ""},
        {"Ann\xF4", "Ann", ""},
        {"Ann\xF4Works", "Ann", "Works"},
        {"Ann\xF4Works\xF4", "Ann", "Works"},
        {"Ann\xF4Works\xF4rest", "Ann", "Works"},
        {"\xF4Works\xF4", "", "Works"},
    };
    for (const Case& c : cases) {
        UserInfo info = SplitUserInfo(c.text);
        EXPECT_EQ(info.user, c.user) << c.text;
        EXPECT_EQ(info.company, c.company) << c.text;
    }
}

TEST(UserInfoString, ComposesAndCutsToTheMaximumLength)
{
    EXPECT_EQ(ComposeUserInfo({"abc", "xyz"}, 5), std::string("abc\xF4x"));
    EXPECT_EQ(ComposeUserInfo({"abc", "xyz"}, 100), std::string("abc\xF4xyz\xF4"));
    EXPECT_EQ(ComposeUserInfo({"", ""}, 100), std::string("\xF4\xF4"));
    EXPECT_EQ(ComposeUserInfo({"abc", "xyz"}, 0), std::string());
    // "é" is two bytes: a cut inside it drops the whole character.
    EXPECT_EQ(ComposeUserInfo({"ab\xC3\xA9", "x"}, 3), std::string("ab"));
    // Byte 4 is the separator, not a continuation byte, so this cut needs no stepping back; in the
    // case above, byte 3 is A9 and the cut moves to 2.
    EXPECT_EQ(ComposeUserInfo({"ab\xC3\xA9", "x"}, 4), std::string("ab\xC3\xA9"));
}

TEST(UserInfoString, BlankNamesAndSeparatorCharacters)
{
    EXPECT_TRUE(IsBlankString(""));
    EXPECT_TRUE(IsBlankString("   "));
    EXPECT_FALSE(IsBlankString(" a "));
    // U+100000 is F4 80 80 80; U+FFFFF (F3 BF BF BF) and ordinary text stay.
    EXPECT_EQ(RemoveSeparatorCharacters("a\xF4\x80\x80\x80" "b"), "ab");
    EXPECT_EQ(RemoveSeparatorCharacters("a\xF3\xBF\xBF\xBF" "b"), "a\xF3\xBF\xBF\xBF" "b");
    EXPECT_EQ(RemoveSeparatorCharacters("Jos\xC3\xA9"), "Jos\xC3\xA9");
}

TEST(AgreementText, SixtySixLinesEachEndingInCrLf)
{
    size_t count = 0;
    while (g_agreementText[count]) {
        std::string line = g_agreementText[count];
        // The shortest valid line is one character plus CR LF. ASSERT ends the test on anything
        // shorter, because size() - 2 would wrap around for a line under two bytes and make substr
        // throw.
        ASSERT_GE(line.size(), 3u) << "line " << count << " would end the text early";
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        ++count;
    }
    EXPECT_EQ(count, 66u);
}

namespace {

void AddKey(const std::string& path, const char* deviceClass)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // REG_SZ data includes its terminating null, hence the + 1. With a null deviceClass the key
    // gets no Class value.
    if (deviceClass)
        RegSetValueExA(key, "Class", 0, REG_SZ, reinterpret_cast<const BYTE*>(deviceClass),
            static_cast<DWORD>(std::strlen(deviceClass) + 1));
    RegCloseKey(key);
}

// The notification byte of a key, or -1 when it has none.
int NotifyByte(const std::string& path)
{
    HKEY key = nullptr;
    // The separate result -2 keeps a mistyped path from passing for a key without the value.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -2;
    // The buffer is larger than the one byte expected, so a value of two to four bytes is still
    // read and then caught by the size check.
    BYTE data[4] = {};
    DWORD size = sizeof(data), type = 0;
    LONG rc = RegQueryValueExA(key, "AutoInsertNotification", nullptr, &type, data, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return -1;
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 1u);
    return data[0];
}

} // namespace

TEST(AutoInsertSwitch, SetsOnlyCdromLeaves)
{
    // Must run before the first AddKey, which creates Enum\SCSI along with the keys below it.
    EXPECT_EQ(EnableCdromAutoNotify(0, 0, 0), 0) << "no Enum\\SCSI yet";

    const std::string cdrom = "Enum\\SCSI\\VENDOR__CDROM_DRIVE\\ROOT&0&2&0";
    const std::string disk = "Enum\\SCSI\\VENDOR__HARD_DISK\\ROOT&0&0&0";
    const std::string lower = "Enum\\SCSI\\VENDOR__OTHER\\ROOT&0&3&0";
    AddKey(cdrom, "CDROM");
    AddKey(disk, "DiskDrive");
    // Differs from the first key's class only in case, which shows that the class name is compared
    // case-sensitively.
    AddKey(lower, "cdrom");
    AddKey("Enum\\SCSI\\VENDOR__NOCLASS\\ROOT&0&4&0", nullptr);

    EXPECT_EQ(EnableCdromAutoNotify(0, 1, 0), 1);
    EXPECT_EQ(NotifyByte(cdrom), 1);
    EXPECT_EQ(NotifyByte(disk), -1);
    EXPECT_EQ(NotifyByte(lower), -1);
    EXPECT_EQ(NotifyByte("Enum\\SCSI\\VENDOR__CDROM_DRIVE"), -1) << "a key with subkeys is not examined";

    // Only the low 16 bits of the switch count.
    EXPECT_EQ(EnableCdromAutoNotify(0, 0x10000, 0), 1);
    // 0x10000 has its low 16 bits clear, so it counts as off and the 1 written by the earlier call
    // becomes 0.
    EXPECT_EQ(NotifyByte(cdrom), 0);
}
