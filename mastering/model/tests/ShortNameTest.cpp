/*
 * Pins down how long file names become 8.3 short names, alone and beside names already in a
 * folder. Short wraps MakeUniqueShortName and turns a failure into text such as "<-1>", so good
 * and bad results compare the same way. In the folder test a node must be inserted before the next
 * one is named, because the number in the tail depends on the siblings already listed.
 */
#include "ModelTestUtil.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

std::string Short(const char* name, const CFileNode* folder = nullptr, int* result = nullptr)
{
    // 13 bytes hold 8 characters, the dot, 3 more and the terminator. The filler text shows
    // whether a successful call really wrote the buffer.
    char buf[13] = "unchanged";
    int n = MakeUniqueShortName(name, buf, sizeof buf, folder, nullptr);
    if (result)
        *result = n;
    return n < 0 ? std::string("<") + std::to_string(n) + ">" : std::string(buf);
}

} // namespace

TEST(ShortName, RuleWithoutAFolder)
{
    // A dropped character or a cut base forces a tail, as in "a+b.txt" to AB~1.TXT. A space turned
    // into an underscore or a cut extension does not.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"readme.txt", "README.TXT"},
        {"README.TXT", "README.TXT"},
        {"Long File Name.html", "LONG_F~1.HTM"},
        {".profile", "PROFIL~1"},
        {"a.b.c", "A.BC"},
        {"+++", "~1"},
        {"\\", "~1"},
        {"my file.txt", "MY_FILE.TXT"},
        {"abcdefgh.txt", "ABCDEFGH.TXT"},
        {"abcdefghi.txt", "ABCDEF~1.TXT"},
        {"a+b.txt", "AB~1.TXT"},
        {"name.longext", "NAME.LON"},
        {"\xc3\xa9t\xc3\xa9.txt", "\xc3\xa9T\xc3\xa9.TXT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Short(c.name), c.expected) << c.name;

    int n = 99;
    EXPECT_EQ(Short(".", nullptr, &n), "<-1>");
    EXPECT_EQ(Short("..", nullptr, &n), "<-1>");
    // An empty name is no error: the result is 0 and the buffer becomes empty.
    EXPECT_EQ(Short("", nullptr, &n), "");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Short(std::string(255, 'a').c_str(), nullptr, &n), "AAAAAA~1");
    EXPECT_EQ(Short(std::string(256, 'a').c_str(), nullptr, &n), "<-1>");
    // One byte under 13 is refused, although "A.TXT" itself would fit.
    char small[12];
    EXPECT_EQ(MakeUniqueShortName("a.txt", small, sizeof small, nullptr, nullptr), -1);
    EXPECT_EQ(MakeUniqueShortName(nullptr, small, 13, nullptr, nullptr), -1);
}

TEST(ShortName, TailsCountUpAndStayWithinEightCharacters)
{
    CFileNode folder;
    folder.m_dwAttributes = FILE_ATTRIBUTE_DIRECTORY;
    std::vector<std::string> got;
    for (int i = 0; i < 11; ++i) {
        CFileNode* f = MakeFile("", &folder);
        f->SetName(("Long File Name " + std::to_string(i) + ".html").c_str());
        folder.m_Children.InsertSorted(f, NODELIST_KEY_NAME, nullptr, REPLACE_NEVER);
        got.push_back(static_cast<LPCSTR>(f->ShortName()));
    }
    EXPECT_EQ(got[0], "LONG_F~1.HTM");
    EXPECT_EQ(got[1], "LONG_F~2.HTM");
    EXPECT_EQ(got[8], "LONG_F~9.HTM");
    // The tail now takes three characters, so the base shrinks from six to five: "LONG_" plus
    // "~10" is eight.
    EXPECT_EQ(got[9], "LONG_~10.HTM");
    EXPECT_EQ(got[10], "LONG_~11.HTM");

    // A name without a tail gets one once its plain short name is taken.
    CFileNode* a = MakeFile("", &folder);
    a->SetName("readme.txt");
    folder.m_Children.InsertSorted(a, NODELIST_KEY_NAME, nullptr, REPLACE_NEVER);
    EXPECT_EQ(std::string(a->ShortName()), "README.TXT");
    EXPECT_EQ(Short("ReadMe.txt", &folder), "README~1.TXT");
    folder.DeleteTree(nullptr);
}

TEST(ShortName, SetNameKeepsAnEmptyShortNameForAValidUpperCaseName)
{
    CFileNode n;
    n.SetName("readme.txt");
    EXPECT_EQ(std::string(n.ShortName()), "README.TXT");
    n.SetName("README.TXT");
    // Empty means that the name itself serves as the short name, and the earlier README.TXT must
    // not linger.
    EXPECT_TRUE(n.ShortName().IsEmpty());
    EXPECT_EQ(std::string(n.GetRecordedName(FALSE)), "README.TXT");
    n.SetName(".");
    EXPECT_TRUE(n.ShortName().IsEmpty());
    CFileNode root;
    root.SetName("\\");
    EXPECT_EQ(std::string(root.ShortName()), "~1");
}
