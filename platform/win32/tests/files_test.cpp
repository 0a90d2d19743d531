/*
 * Tests the file calls against real files and folders: listings, wildcards, short aliases,
 * handles, devices, moving and copying, drives and paths. The Win32Files fixture provides a
 * working folder below the suite's home; its tests put files there with Touch and compare what the
 * calls report. List runs the whole search sequence for tests that look at a complete folder, and
 * those need the folder to be empty at the start. Later calls can overwrite the last error, so a
 * GetLastError check must stay directly behind the call it belongs to. The wildcard and alias
 * tests that use plain TEST work on strings alone and need no files.
 */
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/tests/test_util.h"
#include "platform/win32/wintime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

namespace fs = std::filesystem;

// Gives a test m_dir, a folder made under the home folder; the names passed to Path and Touch are
// relative to it.
class Win32Files : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = VxHomeFolder() + "/files";
        fs::create_directories(m_dir);
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    void Touch(const std::string& name, const std::string& content = "x") const
    {
        vxtest::WriteFile(Path(name), content);
    }
    // Every entry of a listing: name, alias, attributes.
    struct Seen {
        std::string name, alias;
        DWORD attributes;
    };
    // Keeps the entries in the order the calls deliver them. A search that finds nothing gives an
    // empty list; one that did start must end with ERROR_NO_MORE_FILES and a successful FindClose.
    std::vector<Seen> List(const std::string& pattern) const
    {
        std::vector<Seen> out;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return out;
        // FindFirstFileA has already filled fd with the first entry, so it is stored before the
        // next one is asked for.
        do
            out.push_back({fd.cFileName, fd.cAlternateFileName, fd.dwFileAttributes});
        while (FindNextFileA(h, &fd));
        EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
        EXPECT_TRUE(FindClose(h));
        return out;
    }
    std::vector<std::string> Names(const std::string& pattern) const
    {
        std::vector<std::string> out;
        for (const auto& s : List(pattern))
            out.push_back(s.name);
        return out;
    }
    std::string m_dir;
};

// A listing puts "." and ".." first and sorts the rest without regard to case; plain byte order
// would put "Sub" before "b.txt". The index numbers in the attribute checks rely on this order.
TEST_F(Win32Files, ListingOrderDotsAndAttributes)
{
    Touch("b.txt");
    Touch("A.txt");
    Touch("c");
    Touch(".hidden");
    Touch("readonly.txt");
    // Taking away the write permission is what makes the file read-only; for ".hidden" the leading
    // dot is enough to make it hidden.
    chmod(Path("readonly.txt").c_str(), 0444);
    fs::create_directory(Path("Sub"));

    const auto all = List(m_dir + "/*.*");
    std::vector<std::string> names;
    for (const auto& s : all)
        names.push_back(s.name);
    EXPECT_EQ((std::vector<std::string>{".", "..", ".hidden", "A.txt", "b.txt", "c", "readonly.txt", "Sub"}), names);
    EXPECT_EQ(names, Names(m_dir + "/*"));
    // Folders carry the directory bit alone, while plain files also carry the archive bit.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), all[0].attributes);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), all[1].attributes);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), all[2].attributes);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), all[3].attributes);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), all[6].attributes);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), all[7].attributes);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesA(Path("readonly.txt").c_str()));

    // Patterns ignore case. A "?" stands for exactly one character, so in the next check "." fits
    // and ".." does not.
    EXPECT_EQ((std::vector<std::string>{"A.txt", "b.txt", "readonly.txt"}), Names(m_dir + "/*.TXT"));
    EXPECT_EQ((std::vector<std::string>{".", "c"}), Names(m_dir + "/?"));
    // Names without an extension; ".hidden" comes by its alias HIDDEN~1.
    EXPECT_EQ((std::vector<std::string>{".", "..", ".hidden", "c", "Sub"}), Names(m_dir + "/*."));

    // The root of the file system has no "." and "..".
    const auto rootNames = Names("/*");
    // Stops the test before rootNames[0] is read from an empty list.
    ASSERT_FALSE(rootNames.empty());
    EXPECT_NE(".", rootNames[0]);

    WIN32_FIND_DATAA fd;
    // A missing entry in an existing folder is ERROR_FILE_NOT_FOUND, and a missing folder on the
    // way is ERROR_PATH_NOT_FOUND, so a caller can tell the two apart.
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA((m_dir + "/*.none").c_str(), &fd));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA((m_dir + "/nofolder/*.*").c_str(), &fd));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA((m_dir + "/missing.txt").c_str(), &fd));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((m_dir + "/nofolder/x").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    // A value that FindFirstFileA did not hand out is refused.
    EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x4)));
}

// The pattern must cover the whole name. Only the name passed in counts: "*.htm" misses
// "page.html" here, although a listing finds such a file through its alias.
TEST(Win32Wildcards, DosPatterns)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // The bytes C3 A9 are one letter in UTF-8, so "?" must take both; the literal is split because
    // the c behind them would be read as another hex digit. "*.*" also fits a name without a dot,
    // "abc.*" fits "abc" itself, and "*." accepts "abc" but not "a.b".
    const Case cases[] = {
        {"*.*", "abc", true}, {"*.*", ".profile", true}, {"*", "a.b", true}, {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false}, {"a?c", "abc", true}, {"a?c", "ac", false}, {"a?c", "a\xC3\xA9" "c", true},
        {"abc.*", "abc", true}, {"abc.*", "abc.d", true}, {"*.", "abc", true}, {"*.", "a.b", false},
        {"*.htm", "page.html", false}, {"*a*b", "xAyB", true}, {"*a*b", "xAyBz", false}, {"??", "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.match, VxMatchWildcard(c.pattern, c.name)) << c.pattern << " " << c.name;
}

// An alias has up to 8 characters, a dot and up to 3 more, in upper case. A change of case alone
// needs no tail; a dropped, replaced or cut character forces ~1, or the next number that is not in
// taken.
TEST(Win32ShortNames, AliasesAsALongNameVolumeMakesThem)
{
    struct Case {
        const char* name;
        std::vector<std::string> taken;
        const char* alias;
    };
    // Occupies LONGFI~1.HTM to LONGFI~9.HTM, so the next tail is ~10. It is one character wider
    // and leaves five letters of the stem: LONGF~10.HTM.
    std::vector<std::string> nine;
    for (int i = 1; i <= 9; ++i)
        nine.push_back("LONGFI~" + std::to_string(i) + ".HTM");
    // An empty alias means that the name needs none. In "a.b.c" only the last dot separates the
    // extension and the other is dropped, while "..." has nothing left but its tail. Names in
    // taken are compared without regard to case, and a two-byte UTF-8 letter becomes a single
    // underscore.
    const Case cases[] = {
        {"readme.txt", {}, "README.TXT"},
        {"README.TXT", {}, ""},
        {"Long File Name.html", {}, "LONGFI~1.HTM"},
        {"Long File Name.html", {"longfi~1.htm"}, "LONGFI~2.HTM"},
        {"Long File Name.html", nine, "LONGF~10.HTM"},
        {".profile", {}, "PROFIL~1"},
        {"a.b.c", {}, "AB~1.C"},
        {"+++", {}, "___~1"},
        {"...", {}, "~1"},
        {"\xC3\xA9t\xC3\xA9.txt", {}, "_T_~1.TXT"},
        {"abc.jpeg", {}, "ABC~1.JPE"},
        {"x[1].txt", {}, "X_1_~1.TXT"},
        {"Makefile", {}, "MAKEFILE"},
        {"makefile.am", {"MAKEFILE.AM"}, "MAKEFI~1.AM"},
        {"ABCDEFGHI", {}, "ABCDEF~1"},
        {"A B", {}, "AB~1"},
        {".", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.alias, VxMakeShortAlias(c.name, c.taken)) << c.name;

    // True means that the name can serve as its own alias: at most 8 plus 3 characters, no lower
    // case, spaces or plus signs, and at most one dot with something on both sides of it.
    // "ABCDEFGH.ABC" sits exactly at the limit.
    for (const auto& [name, upper] : std::vector<std::pair<std::string, bool>>{{"README.TXT", true}, {"A", true},
             {"ABCDEFGH.ABC", true}, {"~1", true}, {"ABCDEFGHI", false}, {"A.B.C", false}, {"readme.txt", false},
             {".A", false}, {"A.", false}, {"A B", false}, {"A+B", false}, {"ABC.ABCD", false}, {"", false}})
        EXPECT_EQ(upper, VxIsUpperShortName(name)) << name;
}

// Aliases are handed out in listing order, so the number a file gets depends on its neighbours in
// the folder.
TEST_F(Win32Files, AliasesAreUniqueInTheFolderAndStable)
{
    Touch("Long File Name.html");
    Touch("Long File Name 2.html");
    Touch("README.TXT");
    Touch("readme.txt");
    Touch("page.html");
    const auto all = List(m_dir + "/*.*");
    std::map<std::string, std::string> alias;
    for (const auto& s : all)
        alias[s.name] = s.alias;
    EXPECT_EQ("LONGFI~1.HTM", alias["Long File Name 2.html"]); // sorted first: ' ' before '.'
    EXPECT_EQ("LONGFI~2.HTM", alias["Long File Name.html"]);
    // README.TXT is already a short name and keeps it, so readme.txt, which would give the same
    // alias, has to take a tail.
    EXPECT_EQ("", alias["README.TXT"]);
    EXPECT_EQ("README~1.TXT", alias["readme.txt"]);
    EXPECT_EQ("PAGE~1.HTM", alias["page.html"]); // the extension was cut
    EXPECT_EQ("", alias["."]);

    // The same aliases from an exact lookup, and an alias finds its long name.
    WIN32_FIND_DATAA fd;
    // The lookup of a single name must still take the neighbours into account: counted alone, this
    // file would get ~1.
    HANDLE h = FindFirstFileA(Path("Long File Name.html").c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_STREQ("LONGFI~2.HTM", fd.cAlternateFileName);
    // A name without wildcards gives exactly one entry.
    EXPECT_FALSE(FindNextFileA(h, &fd));
    FindClose(h);
    h = FindFirstFileA(Path("longfi~2.htm").c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_STREQ("Long File Name.html", fd.cFileName);
    FindClose(h);

    // A pattern matches the alias too.
    EXPECT_EQ((std::vector<std::string>{"page.html"}), Names(m_dir + "/p*.htm"));
}

TEST_F(Win32Files, ManyNamesSharingAStemTakeTheFreeTailsInOrder)
{
    // Two short names already hold tails 3 and 50; the long names take every other tail in
    // listing order, also where the tail's width cuts the stem shorter.
    Touch("DOCUME~3.TXT");
    Touch("DOCUM~50.TXT");
    char name[32];
    for (int i = 0; i < 120; ++i) {
        std::snprintf(name, sizeof name, "Document %03d.txt", i);
        Touch(name);
    }
    std::map<std::string, std::string> alias;
    for (const auto& s : List(m_dir + "/*.*"))
        alias[s.name] = s.alias;
    // The 120 names take the tails 1 to 122 without 3 and 50. Document 002 gets ~4, Document 008
    // gets ~10 and Document 097 gets ~100.
    std::vector<int> tails;
    for (int t = 1; tails.size() < 120; ++t)
        if (t != 3 && t != 50)
            tails.push_back(t);
    for (int i = 0; i < 120; ++i) {
        std::snprintf(name, sizeof name, "Document %03d.txt", i);
        const std::string tail = "~" + std::to_string(tails[i]);
        // The tail takes its room from the stem: DOCUME~4.TXT, DOCUM~10.TXT, DOCU~100.TXT.
        EXPECT_EQ(std::string("DOCUMENT").substr(0, 8 - tail.size()) + tail + ".TXT", alias[name]) << name;
    }
    EXPECT_EQ("", alias["DOCUME~3.TXT"]);
}

TEST_F(Win32Files, SizesSplitIntoHighAndLowWords)
{
    // In hex this is 0x140000003, so the high word is 1 and the low word 0x40000003.
    const uint64_t size = 5ull * 1024 * 1024 * 1024 + 3;
    HANDLE h = CreateFileA(Path("big.iso").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // SetFilePointer reads the high word from this variable and writes the high word of the new
    // position back to it.
    LONG high = static_cast<LONG>(size >> 32);
    ASSERT_EQ(static_cast<DWORD>(size), SetFilePointer(h, static_cast<LONG>(static_cast<DWORD>(size)), &high, FILE_BEGIN));
    EXPECT_EQ(1, high);
    // The size becomes the current position, so the move above must come first.
    ASSERT_TRUE(SetEndOfFile(h)); // sparse on the disk
    DWORD sizeHigh = 0;
    EXPECT_EQ(static_cast<DWORD>(size), GetFileSize(h, &sizeHigh));
    EXPECT_EQ(1u, sizeHigh);
    // Without a high word the position must fit in 32 bits.
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, 0, nullptr, FILE_END));
    // An offset of -6 needs all 64 bits, a low word of -6 with a high word of -1. With a high word
    // of 0 it would be a forward move of almost 4 GB.
    LONG back = -1;
    EXPECT_EQ(0x3FFFFFFDu, SetFilePointer(h, -6, &back, FILE_END)); // low word of 5 GB - 3
    EXPECT_EQ(1, back);
    CloseHandle(h);

    WIN32_FIND_DATAA fd;
    h = FindFirstFileA(Path("big.iso").c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    FindClose(h);
    EXPECT_EQ(1u, fd.nFileSizeHigh);
    EXPECT_EQ(static_cast<DWORD>(size), fd.nFileSizeLow);
    EXPECT_STREQ("BIG.ISO", fd.cAlternateFileName);
    EXPECT_STREQ("big.iso", fd.cFileName);
}

TEST_F(Win32Files, TimesOfAnEntry)
{
    Touch("old.txt");
    // utimensat takes the access time first and the modification time second. The half second
    // checks that fractions survive; it is 5000000 units of 100 ns.
    struct timespec times[2] = {{946684800, 0}, {915148800, 500000000}}; // 2000-01-01, 1999-01-01 00:00:00.5
    ASSERT_EQ(0, utimensat(AT_FDCWD, Path("old.txt").c_str(), times, 0));
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(Path("old.txt").c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    FindClose(h);
    EXPECT_EQ(VxFileTimeToQuad(VxFileTimeFromUnix(915148800, 500000000)), VxFileTimeToQuad(fd.ftLastWriteTime));
    EXPECT_EQ(VxFileTimeToQuad(VxFileTimeFromUnix(946684800)), VxFileTimeToQuad(fd.ftLastAccessTime));
    // Not every file system records a creation time. stx_mask tells whether one was supplied; if
    // not, the last write time is expected in its place.
    struct statx sx;
    ASSERT_EQ(0, statx(AT_FDCWD, Path("old.txt").c_str(), 0, STATX_BTIME, &sx));
    const FILETIME expected = (sx.stx_mask & STATX_BTIME) ? VxFileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                          : fd.ftLastWriteTime;
    EXPECT_EQ(VxFileTimeToQuad(expected), VxFileTimeToQuad(fd.ftCreationTime));

    // The direct query must agree with the listing. The size is 1 because Touch writes "x" by
    // default.
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(Path("old.txt").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(VxFileTimeToQuad(fd.ftLastWriteTime), VxFileTimeToQuad(data.ftLastWriteTime));
    EXPECT_EQ(1u, data.nFileSizeLow);
}

TEST_F(Win32Files, LinksToFoldersAreNotFollowedInListings)
{
    fs::create_directory(Path("tree"));
    Touch("tree/file.txt", "12345");
    // Points to the folder above tree, so following it would lead into tree again without end.
    symlink("..", Path("tree/loop").c_str());
    symlink("file.txt", Path("tree/alias.txt").c_str());
    // Neither a link without a target nor a pipe may appear in the listing.
    symlink("nowhere", Path("tree/dangling").c_str());
    mkfifo(Path("tree/pipe").c_str(), 0600);

    const auto all = List(Path("tree") + "/*.*");
    std::vector<std::string> names;
    for (const auto& s : all)
        names.push_back(s.name);
    EXPECT_EQ((std::vector<std::string>{".", "..", "alias.txt", "file.txt"}), names);

    // A walk down the tree ends.
    std::function<int(const std::string&, int)> walk = [&](const std::string& folder, int depth) {
        // EXPECT_LT records a failure and carries on, so the depth test before the recursion is
        // what ends a walk that runs in circles.
        EXPECT_LT(depth, 10);
        int count = 0;
        for (const auto& s : List(folder + "/*.*")) {
            if (s.name == "." || s.name == "..")
                continue;
            ++count;
            if ((s.attributes & FILE_ATTRIBUTE_DIRECTORY) && depth < 10)
                count += walk(folder + "/" + s.name, depth + 1);
        }
        return count;
    };
    // Counts alias.txt and file.txt; the link to the upper folder must add nothing.
    EXPECT_EQ(2, walk(Path("tree"), 0));

    // Named on its own, a link is followed.
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(Path("tree/loop").c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    FindClose(h);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), fd.dwFileAttributes);
    h = FindFirstFileA(Path("tree/alias.txt").c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    FindClose(h);
    // This is the size of the target, "12345"; the link's own text, "file.txt", is 8 bytes long.
    EXPECT_EQ(5u, fd.nFileSizeLow);
}

TEST_F(Win32Files, OpeningReadingAndWriting)
{
    const std::string f = Path("data.bin");
    HANDLE h = CreateFileA(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(11u, n);
    CloseHandle(h);
    // A closed handle is no longer known, so closing it again is an error.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());

    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
    // OPEN_ALWAYS succeeds and still sets ERROR_ALREADY_EXISTS, which is how a caller learns that
    // the file was there before.
    h = CreateFileA(f.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    // Zeroed, so that the 5 bytes read into it end as a C string.
    char buf[32] = {};
    // Skips "hello " and leaves 5 of the 11 bytes to read.
    ASSERT_EQ(6u, SetFilePointer(h, 6, nullptr, FILE_BEGIN));
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(5u, n);
    EXPECT_STREQ("world", buf);
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(0u, n) << "at the end a read gives nothing, and succeeds";
    // Moves back to just behind "hello", so that setting the end there cuts off the other 6 bytes.
    ASSERT_EQ(5u, SetFilePointer(h, 5, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(5u, GetFileSize(h, nullptr));
    // Control codes are for devices; an ordinary file refuses them.
    EXPECT_FALSE(DeviceIoControl(h, 1, nullptr, 0, nullptr, 0, &n, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FUNCTION), GetLastError());
    CloseHandle(h);

    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(Path("none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    // Even CREATE_ALWAYS makes only the file, not the folder it should lie in.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(Path("no/none").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    // The folder exists, so the answer is a refusal and not a missing file.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(m_dir.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());

    // A new file is never made through a link someone left there.
    symlink(Path("victim").c_str(), Path("trap").c_str());
    // The link's target does not exist, so following the link would create it; the next check
    // looks for exactly that.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(Path("trap").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    EXPECT_FALSE(fs::exists(Path("victim")));

    h = CreateFileA(Path("gone.tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The name is there while the handle is open, and closing the handle removes it.
    EXPECT_TRUE(fs::exists(Path("gone.tmp")));
    CloseHandle(h);
    EXPECT_FALSE(fs::exists(Path("gone.tmp")));
}

// A device for the namespace test. It answers one control code by copying the input to the output
// and refuses the rest through *error, which the caller of DeviceIoControl sees as the last error.
class EchoDevice : public VxDeviceFile {
public:
    BOOL IoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned, DWORD* error) override
    {
        if (code != 0x4D004) {
            *error = ERROR_INVALID_FUNCTION;
            return FALSE;
        }
        // The smaller size bounds the copy, so it stays within both buffers; it is also the count
        // reported back.
        const DWORD n = std::min(inSize, outSize);
        std::memcpy(out, in, n);
        *returned = n;
        return TRUE;
    }
};

TEST_F(Win32Files, DeviceNamespace)
{
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("\\\\.\\SCSIPORT.PDR", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

    DWORD seenAccess = 0;
    // The name is registered without the device prefix and is found without regard to case. The
    // handler keeps a reference to the local seenAccess, so it has to be removed before this test
    // returns.
    VxRegisterDeviceNamespace("SCSIPORT.PDR", [&](DWORD access, DWORD, DWORD, DWORD*) {
        seenAccess = access;
        return std::make_unique<EchoDevice>();
    });
    HANDLE h = CreateFileA("\\\\.\\scsiport.pdr", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(GENERIC_READ, seenAccess);
    BYTE in[44] = {0x12, 0x34}, out[44] = {};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(h, 0x4D004, in, sizeof in, out, sizeof out, &returned, nullptr));
    EXPECT_EQ(44u, returned);
    EXPECT_EQ(0x34, out[1]);
    EXPECT_FALSE(DeviceIoControl(h, 0x1234, in, sizeof in, out, sizeof out, &returned, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FUNCTION), GetLastError());
    char buf[4];
    // EchoDevice overrides only IoControl, so a read from it fails.
    EXPECT_FALSE(ReadFile(h, buf, 4, &returned, nullptr));
    EXPECT_TRUE(CloseHandle(h));

    // A handler can refuse by setting an error code and returning null, and CreateFileA reports
    // that code. The return type is written out because nullptr alone would not make it a
    // unique_ptr.
    VxRegisterDeviceNamespace("BUSY", [](DWORD, DWORD, DWORD, DWORD* error) -> std::unique_ptr<VxDeviceFile> {
        *error = ERROR_SHARING_VIOLATION;
        return nullptr;
    });
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("\\\\.\\BUSY", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());

    // A null handler removes the registration, and the name is unknown again.
    VxRegisterDeviceNamespace("SCSIPORT.PDR", nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("\\\\.\\SCSIPORT.PDR", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
}

TEST_F(Win32Files, FoldersMovingCopyingDeleting)
{
    EXPECT_TRUE(CreateDirectoryA(Path("d").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(Path("d").c_str(), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    // Only the last folder of a path is made; a missing parent is an error.
    EXPECT_FALSE(CreateDirectoryA(Path("x/y").c_str(), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    Touch("d/f", "content");
    // The folder still holds f, and RemoveDirectoryA takes only empty ones. DeleteFileA refuses a
    // folder altogether.
    EXPECT_FALSE(RemoveDirectoryA(Path("d").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DIR_NOT_EMPTY), GetLastError());
    EXPECT_FALSE(DeleteFileA(Path("d").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());

    Touch("other", "other");
    // MoveFileA does not overwrite, and the target must keep its content; replacing it needs
    // MOVEFILE_REPLACE_EXISTING.
    EXPECT_FALSE(MoveFileA(Path("d/f").c_str(), Path("other").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_EQ("other", vxtest::ReadFile(Path("other")));
    EXPECT_TRUE(MoveFileExA(Path("d/f").c_str(), Path("other").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ("content", vxtest::ReadFile(Path("other")));
    // Works now because the move took the only file out of the folder.
    EXPECT_TRUE(RemoveDirectoryA(Path("d").c_str()));

    // UTIME_OMIT in the nanoseconds leaves the access time alone, and the seconds beside it are
    // then ignored. The modification time is set far back so that a copy which keeps it can be
    // told from one stamped with the present time.
    struct timespec times[2] = {{UTIME_OMIT, UTIME_OMIT}, {915148800, 0}};
    times[0].tv_sec = 0;
    utimensat(AT_FDCWD, Path("other").c_str(), times, 0);
    EXPECT_TRUE(CopyFileA(Path("other").c_str(), Path("copy").c_str(), TRUE));
    EXPECT_EQ("content", vxtest::ReadFile(Path("copy")));
    struct stat st;
    stat(Path("copy").c_str(), &st);
    EXPECT_EQ(915148800, st.st_mtim.tv_sec);
    // TRUE forbids overwriting, and the first copy is already there.
    EXPECT_FALSE(CopyFileA(Path("other").c_str(), Path("copy").c_str(), TRUE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());

    // Copying a file onto itself, also through a link, must not empty it.
    symlink(Path("other").c_str(), Path("same").c_str());
    // FALSE allows overwriting, so the refusal has to come from seeing that both names lead to one
    // file. Emptying the target first would destroy the source.
    EXPECT_FALSE(CopyFileA(Path("other").c_str(), Path("other").c_str(), FALSE));
    EXPECT_FALSE(CopyFileA(Path("other").c_str(), Path("same").c_str(), FALSE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    EXPECT_EQ("content", vxtest::ReadFile(Path("other")));

    EXPECT_TRUE(DeleteFileA(Path("copy").c_str()));
    EXPECT_FALSE(DeleteFileA(Path("copy").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_TRUE(SetFileAttributesA(Path("other").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttributesA(Path("other").c_str()) & FILE_ATTRIBUTE_READONLY);
    // Setting FILE_ATTRIBUTE_NORMAL takes the read-only state away again.
    EXPECT_TRUE(SetFileAttributesA(Path("other").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(GetFileAttributesA(Path("other").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(Win32Files, FullPathsAndTheCurrentFolder)
{
    ASSERT_TRUE(SetCurrentDirectoryA(m_dir.c_str()));
    char cwd[4096];
    const DWORD len = GetCurrentDirectoryA(sizeof cwd, cwd);
    ASSERT_GT(len, 0u);
    const std::string here(cwd, len);
    // A buffer of len bytes has no room for the terminating zero. Success returns the length
    // without the zero, a short buffer the size with it.
    EXPECT_EQ(len + 1, GetCurrentDirectoryA(len, cwd)) << "too small: the size needed";

    struct Case {
        const char* in;
        std::string out;
        const char* filePart;
    };
    // Dots are resolved in the text alone, so a and b need not exist, and ".." at the root stays
    // at the root. A result that ends in a slash has no file part.
    const Case cases[] = {
        {"a/./b/../c.txt", here + "/a/c.txt", "c.txt"},
        {"/x/../../y", "/y", "y"},
        {"/", "/", nullptr},
        {"dir/", here + "/dir/", nullptr},
        {".", here, nullptr},
    };
    for (const auto& c : cases) {
        char buf[4096];
        LPSTR part = nullptr;
        const DWORD n = GetFullPathNameA(c.in, sizeof buf, buf, &part);
        EXPECT_EQ(c.out, std::string(buf, n)) << c.in;
        // For "." the path ends in the name of the current folder, and the file part is left
        // unchecked.
        if (c.filePart) {
            EXPECT_STREQ(c.filePart, part) << c.in;
        } else if (std::string(c.in) != ".") {
            EXPECT_EQ(nullptr, part) << c.in;
        }
    }
    char small[4];
    // A slash, the 5 characters of x.txt and the terminating zero make 7.
    EXPECT_EQ(here.size() + 7, GetFullPathNameA("x.txt", sizeof small, small, nullptr));
    EXPECT_FALSE(SetCurrentDirectoryA(Path("none").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

TEST_F(Win32Files, DrivesAndFreeSpace)
{
    EXPECT_EQ(static_cast<UINT>(DRIVE_NO_ROOT_DIR), GetDriveTypeA(Path("none/at/all").c_str()));
    // The test folder may lie on different kinds of disk, so several answers are accepted.
    const UINT here = GetDriveTypeA(m_dir.c_str());
    EXPECT_TRUE(here == DRIVE_FIXED || here == DRIVE_REMOVABLE || here == DRIVE_REMOTE) << here;
    struct Case {
        const char* type;
        const char* source;
        UINT drive;
    };
    // A udf volume on a loop device is still a CD-ROM, network file systems are remote whatever
    // their source looks like, and a disk whose device does not exist counts as fixed.
    for (const Case& c : {Case{"iso9660", "/dev/sr0", DRIVE_CDROM}, Case{"udf", "/dev/loop0", DRIVE_CDROM},
             Case{"nfs4", "server:/export", DRIVE_REMOTE}, Case{"cifs", "//server/share", DRIVE_REMOTE},
             Case{"fuse.sshfs", "user@host:", DRIVE_REMOTE}, Case{"ext4", "/dev/nonexistent-disk", DRIVE_FIXED},
             Case{"tmpfs", "tmpfs", DRIVE_FIXED}, Case{"fuseblk", "/dev/nonexistent", DRIVE_FIXED}})
        EXPECT_EQ(c.drive, VxDriveTypeForMount(c.type, c.source)) << c.type;

    ULARGE_INTEGER avail, total, freeBytes;
    ASSERT_TRUE(GetDiskFreeSpaceExA(m_dir.c_str(), &avail, &total, &freeBytes));
    struct statvfs sv;
    ASSERT_EQ(0, statvfs(m_dir.c_str(), &sv));
    EXPECT_EQ(static_cast<ULONGLONG>(sv.f_blocks) * sv.f_frsize, total.QuadPart);
    // Some file systems reserve space for the superuser, so the available bytes can be fewer than
    // the free ones.
    EXPECT_LE(avail.QuadPart, freeBytes.QuadPart);
    EXPECT_LE(freeBytes.QuadPart, total.QuadPart);
    DWORD spc = 0, bps = 0, freeClusters = 0, totalClusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA(m_dir.c_str(), &spc, &bps, &freeClusters, &totalClusters));
    EXPECT_EQ(512u, bps);
    // The cluster count is capped to keep this product below 2 GB. With 64 sectors of 512 bytes in
    // a cluster, 0x7FFFFFFF / 32768 allows at most 65535 clusters.
    const ULONGLONG product = static_cast<ULONGLONG>(spc) * bps * freeClusters;
    EXPECT_LE(product, 0x7FFFFFFFull);
    EXPECT_EQ(std::min<ULONGLONG>(avail.QuadPart / (spc * 512ull), 0x7FFFFFFFull / (spc * 512ull)), freeClusters);
    EXPECT_FALSE(GetDiskFreeSpaceExA(Path("none").c_str(), &avail, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());

    const auto volumes = VxListVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ("/", volumes[0]);
    char buf[8192];
    const DWORD n = GetLogicalDriveStringsA(sizeof buf, buf);
    ASSERT_GT(n, 0u);
    EXPECT_STREQ("/", buf);
    // The strings stand one behind another, each with its own zero, and one more zero ends the
    // list. The count n leaves that last zero out, so it lies at buf[n].
    EXPECT_EQ(0, buf[n]);
    // Even "/" alone needs 3 bytes with its two zeros, so 2 are too few and the size needed comes
    // back.
    EXPECT_EQ(n + 1, GetLogicalDriveStringsA(2, buf));
}

TEST_F(Win32Files, PathHelpers)
{
    struct Join {
        const char *a, *b, *out;
    };
    // One separator ends up between the parts, whether or not one of them brings its own, and an
    // empty part adds none.
    for (const Join& j : {Join{"a", "b", "a/b"}, Join{"a/", "b", "a/b"}, Join{"a", "/b", "a/b"}, Join{"", "b", "b"},
             Join{"a", "", "a"}, Join{"/", "x", "/x"}})
        EXPECT_EQ(j.out, VxPathJoin(j.a, j.b)) << j.a << " + " << j.b;
    EXPECT_EQ("name.ext", VxPathFileName("dir/name.ext"));
    EXPECT_EQ("name", VxPathFileTitle("/dir/name.ext"));
    EXPECT_EQ(".ext", VxPathExtension("/dir/name.tar.ext"));
    // The dot belongs to the folder, not to the last name, so there is no extension.
    EXPECT_EQ("", VxPathExtension("dir.d/name"));
    EXPECT_EQ("/a", VxPathFolder("/a/b"));
    // The root keeps its slash, while an empty result means that the path names no folder.
    EXPECT_EQ("/", VxPathFolder("/a"));
    EXPECT_EQ("", VxPathFolder("a"));
    EXPECT_EQ("a/", VxPathWithSeparator("a"));
    EXPECT_EQ("a/", VxPathWithSeparator("a/"));
    EXPECT_TRUE(VxIsPathSeparator('/'));
    EXPECT_FALSE(VxIsPathSeparator('\\'));

    const std::string root = VxPathRoot(m_dir);
    ASSERT_FALSE(root.empty());
    EXPECT_EQ('/', root.back());
    // The root without its final slash must begin the folder's path; for "/" nothing is left to
    // compare.
    EXPECT_EQ(0u, m_dir.compare(0, root.size() - 1, root.substr(0, root.size() - 1)));
    // A path that does not exist yet has the same root as the existing folder above it.
    EXPECT_EQ(root, VxPathRoot(Path("not/yet/made")));
    EXPECT_TRUE(VxPathIsRoot("/"));
    fs::create_directory(Path("plain"));
    EXPECT_FALSE(VxPathIsRoot(Path("plain")));
}

} // namespace
