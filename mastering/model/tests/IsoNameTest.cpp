/*
 * Checks ISO 9660 names from two sides: whether a name meets the level-one rule as it stands, and
 * what a name becomes once characters outside the permitted set are replaced.
 */
#include "ModelTestUtil.h"
#include "mastering/model/IsoNames.h"

#include <gtest/gtest.h>

TEST(IsoName, LevelOneRule)
{
    struct {
        const char* name;
        int valid;
    } cases[] = {
        {"FOLDER.EXT", 1}, {"README.TXT", 1}, {"ABC", 1}, {"A_1.B2", 1}, {"ABCDEFGH.XYZ", 1},
        {"ABCDEFGHIJKLM", 0},  // 13 characters
        {"ABCDEFGHI.TX", 0},   // a base of 9
        {"ABC.DEFG", 0},       // an extension of 4
        {"ABC.D.E", 0},        // one dot at most
        {".TXT", 0},           // a base name is needed
        {"", 0}, {"readme.txt", 0}, {"MY FILE", 0}, {"A-B", 0}, {"\xc3\x89T\xc3\x89.TXT", 0},
    };
    for (const auto& c : cases) {
        // The same table runs through both functions and both flag values, since none of these
        // names may be judged differently.
        EXPECT_EQ(IsValidIsoFileNameBuf(c.name, 0), c.valid) << c.name;
        EXPECT_EQ(IsValidIsoFileNameBuf(c.name, 1), c.valid) << c.name;
        EXPECT_EQ(IsValidIsoFileName(c.name, 0), c.valid) << c.name;
    }
    EXPECT_EQ(IsValidIsoFileNameBuf(nullptr, 0), 0);
}

TEST(IsoName, DCharacterSuggestion)
{
    // Lower-case letters are replaced, not raised to upper case, and the dot stays.
    EXPECT_EQ(std::string(MakeDCharName("my file.txt")), "_______.___");
    EXPECT_EQ(std::string(MakeDCharName("README.TXT")), "README.TXT");
    // The suggestion mends characters only: two dots remain, so the result still fails the
    // level-one rule.
    EXPECT_EQ(std::string(MakeDCharName("A-B C.D.E")), "A_B_C.D.E");
    // A character of several bytes becomes one '_'.
    EXPECT_EQ(std::string(MakeDCharName("\xc3\x89T\xc3\x89.TXT")), "_T_.TXT");
    EXPECT_EQ(std::string(MakeDCharName("")), "");
}
