// vxisoimage over trees a layout raises its boxes for, run as a user runs it (whatever display
// the test has), its images read back by isoinfo, xorriso and pycdlib.
#include "IsoTestUtil.h"

#include "platform/classlib/gui/afxres.h"
#include "platform/classlib/gui/dialog.h"
#include "platform/classlib/gui/testhooks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace isotest;

namespace {

void Put(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string Hex(const std::string& s)
{
    static const char* digits = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

// The tool's exit status and what it wrote on its standard error stream. A box that waited for
// a hand would hold it until the time-out.
int RunTool(const std::string& args, std::string& err)
{
    return isotest::Run("timeout 60 " + Quote(VXISOIMAGE) + " " + args, &err);
}

// The entries pycdlib sees, as "iso /PATH d" and "joliet /PATH f HEX" lines.
std::set<std::string> Listing(const fs::path& image)
{
    std::string out;
    EXPECT_EQ(isotest::Run("/usr/bin/python3 " + Quote(std::string(VX_SOURCE_DIR) +
                                                      "/mastering/model/iso/tests/tool_listing.py") +
                               " " + Quote(image.string()),
                           &out),
              0)
        << out;
    std::set<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

// xorriso and isoinfo read both hierarchies without a complaint.
void ExpectToolsContent(const fs::path& image, bool joliet)
{
    for (const char* fs : joliet ? std::vector<const char*>{"ecma119", "norock"} : std::vector<const char*>{"ecma119"}) {
        std::string out;
        EXPECT_EQ(isotest::Run(std::string("xorriso -abort_on FATAL -read_fs ") + fs + " -indev " +
                                   Quote(image.string()) + " -find / -exec lsdl",
                               &out),
                  0)
            << out;
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
        EXPECT_EQ(out.find("SORRY"), std::string::npos) << out;
    }
    std::string out;
    EXPECT_EQ(isotest::Run(std::string("isoinfo ") + (joliet ? "-J " : "") + "-l -i " + Quote(image.string()), &out), 0)
        << out;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

const std::string kDeep = "/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10";

// Folders ten deep, a file beside a folder of its name but for case, two files and two folders
// whose names differ only in case, a name too long for Joliet and one level 1 cannot carry.
fs::path AwkwardTree(const std::string& name)
{
    fs::path src = Scratch(name);
    Put(src.string() + kDeep + "/deep.txt", "deep");
    Put(src / "same", "file");
    Put(src / "SAME" / "in.txt", "in");
    Put(src / "README.TXT", "upper");
    Put(src / "Readme.txt", "lower");
    Put(src / "DOCS" / "two.txt", "two");
    Put(src / "Docs" / "one.txt", "one");
    Put(src / (std::string(120, 'x') + ".txt"), "long");
    Put(src / "bad name+;x.txt", "bad");
    return src;
}

TEST(VxIsoImageTool, JolietTreeWithBoxesIsMadeAndTheRefusedAreReported)
{
    fs::path src = AwkwardTree("tool-joliet-src");
    fs::path image = Scratch("tool-joliet") / "out.iso";
    std::string err;
    ASSERT_EQ(RunTool("-o " + Quote(image.string()) + " " + Quote(src.string()), err), 0) << err;

    const std::string s = src.string();
    // Each box on its own line with its number and the default button's answer.
    EXPECT_TRUE(Has(err, "message 69: Cannot create file (or folder) same. [OK]\n")) << err;
    EXPECT_TRUE(Has(err, "vxisoimage: " + s + "/same is left out\n")) << err;
    EXPECT_TRUE(Has(err, "message 9401: The name of \"" + std::string(120, 'x') + ".txt\" is too long")) << err;
    EXPECT_TRUE(Has(err, "vxisoimage: " + s + "/" + std::string(120, 'x') + ".txt is left out\n")) << err;
    EXPECT_TRUE(Has(err, "vxisoimage: 2 entries are left out of the image\n")) << err;
    // Names that fold together.
    EXPECT_TRUE(Has(err, "warning: " + s + "/README.TXT and " + s + "/Readme.txt are one name on the CD; " + s +
                             "/Readme.txt replaces the other\n"))
        << err;
    EXPECT_TRUE(Has(err, "warning: " + s + "/DOCS and " + s + "/Docs are one name on the CD; their contents go into one folder\n"))
        << err;
    EXPECT_FALSE(Has(err, "Gtk")) << err;

    std::set<std::string> seen = Listing(image);
    for (const std::string& want :
         {"joliet /Readme.txt;1 f " + Hex("lower"), std::string("joliet /DOCS d"), "joliet /DOCS/one.txt;1 f " + Hex("one"),
          "joliet /DOCS/two.txt;1 f " + Hex("two"), std::string("joliet /SAME d"), "joliet /SAME/in.txt;1 f " + Hex("in"),
          "joliet " + kDeep + "/deep.txt;1 f " + Hex("deep"), "joliet /bad name+;x.txt;1 f " + Hex("bad"),
          "iso /README~1.TXT;1 f " + Hex("lower"), std::string("iso /D1/D2/D3/D4/D5/D6/D7/D8/D9/D10 d")})
        EXPECT_TRUE(seen.count(want)) << want;
    size_t files = 0;
    for (const std::string& line : seen)
        files += line.rfind("joliet ", 0) == 0 && line.find(" f ") != std::string::npos;
    EXPECT_EQ(files, 6u);
    ExpectToolsContent(image, true);
}

TEST(VxIsoImageTool, NamesJolietRecordsAlikeAreOneName)
{
    // Characters beyond U+FFFF are each one '_' in a Joliet name: these pairs would be two
    // identical records in one directory.
    const std::string smile = "\xF0\x9F\x98\x80", grin = "\xF0\x9F\x98\x83";
    fs::path src = Scratch("tool-astral-src");
    Put(src / ("a" + smile + ".txt"), "smile");
    Put(src / ("a" + grin + ".txt"), "grin");
    Put(src / ("d" + smile) / "one.txt", "one");
    Put(src / ("d" + grin) / "two.txt", "two");
    Put(src / "e_.txt", "plain");
    Put(src / ("e" + smile + ".txt"), "emoji");
    fs::path image = Scratch("tool-astral") / "out.iso";
    std::string err;
    ASSERT_EQ(RunTool("-o " + Quote(image.string()) + " " + Quote(src.string()), err), 0) << err;

    // Each pair is said, and the file named as replacing the other is the one on the disc.
    const std::string s = src.string();
    std::set<std::string> seen = Listing(image);
    for (const auto& [first, second] : {std::pair<std::string, std::string>{"a" + smile + ".txt", "a" + grin + ".txt"},
                                        {"e_.txt", "e" + smile + ".txt"}}) {
        std::smatch m;
        const std::regex said("warning: " + s + "/(\\S+) and " + s + "/(\\S+) are one name on the CD; " + s +
                              "/(\\S+) replaces the other\n");
        std::string rest = err;
        bool found = false;
        while (std::regex_search(rest, m, said)) {
            std::set<std::string> pair{m[1].str(), m[2].str()};
            if (pair == std::set<std::string>{first, second}) {
                found = true;
                const std::string& winner = m[3].str();
                std::map<std::string, std::string> content{{"a" + smile + ".txt", "smile"}, {"a" + grin + ".txt", "grin"},
                                                           {"e_.txt", "plain"}, {"e" + smile + ".txt", "emoji"}};
                EXPECT_TRUE(seen.count("joliet /" + first.substr(0, 1) + "_.txt;1 f " + Hex(content[winner]))) << winner;
            }
            rest = m.suffix();
        }
        EXPECT_TRUE(found) << first << " / " << second << "\n" << err;
    }
    EXPECT_TRUE(Has(err, "are one name on the CD; their contents go into one folder\n")) << err;
    for (const std::string& want :
         {std::string("joliet /d_ d"), "joliet /d_/one.txt;1 f " + Hex("one"), "joliet /d_/two.txt;1 f " + Hex("two")})
        EXPECT_TRUE(seen.count(want)) << want;

    // One record per name in every Joliet directory, as the tools read them.
    std::string out;
    ASSERT_EQ(isotest::Run("xorriso -abort_on FATAL -read_fs norock -indev " + Quote(image.string()) +
                               " -find / -exec lsdl",
                           &out),
              0)
        << out;
    std::multiset<std::string> names;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t quote = line.find('\'');
        if (quote != std::string::npos && (line[0] == 'd' || line[0] == '-'))
            names.insert(line.substr(quote));
    }
    for (const std::string& name : names)
        EXPECT_EQ(names.count(name), 1u) << name << "\n" << out;
    EXPECT_EQ(names.size(), 6u) << out;  // the root, a_.txt, d_ and its two files, e_.txt
    ExpectToolsContent(image, true);
}

TEST(VxIsoImageTool, Level1TreeTooDeepAndRenamedAsTheBoxesDefault)
{
    fs::path src = AwkwardTree("tool-level1-src");
    fs::path image = Scratch("tool-level1") / "out.iso";
    std::string err;
    ASSERT_EQ(RunTool("-iso -o " + Quote(image.string()) + " " + Quote(src.string()), err), 0) << err;

    const std::string s = src.string();
    EXPECT_TRUE(Has(err, "message 57: ")) << err;
    EXPECT_TRUE(Has(err, "vxisoimage: " + s + "/d1/d2/d3/d4/d5/d6/d7/d8 is left out\n")) << err;
    // Taking the suggested names changes the layout; the question to save it takes "Yes", and
    // the tool has nowhere to save.
    EXPECT_TRUE(Has(err, "message " + std::to_string(AFX_IDP_ASK_TO_SAVE) + ": Save changes to Untitled? [Yes]\n")) << err;
    EXPECT_TRUE(Has(err, "vxisoimage: the layout is not saved: the tool keeps no project file\n")) << err;

    std::set<std::string> seen = Listing(image);
    EXPECT_TRUE(seen.count("iso /D1/D2/D3/D4/D5/D6/D7 d"));
    std::regex level1(R"(^iso (/[A-Z0-9_]{1,8})*(/[A-Z0-9_]{1,8}(\.[A-Z0-9_]{0,3})?;1 f [0-9a-f]*| d)$)");
    for (const std::string& line : seen) {
        EXPECT_TRUE(std::regex_match(line, level1)) << line;
        EXPECT_FALSE(Has(line, "/D8")) << line;
    }
    EXPECT_TRUE(seen.count("iso /BADNAM_1.TXT;1 f " + Hex("bad"))) << err;
    ExpectToolsContent(image, false);
}

TEST(VxIsoImageTool, WhatIsNoFolderIsRefused)
{
    fs::path dir = Scratch("tool-none");
    Put(dir / "file", "x");
    std::string err;
    EXPECT_EQ(RunTool("-o " + Quote((dir / "a.iso").string()) + " " + Quote((dir / "missing").string()), err), 1);
    EXPECT_TRUE(Has(err, "missing is not a folder")) << err;
    EXPECT_EQ(RunTool("-o " + Quote((dir / "a.iso").string()) + " " + Quote((dir / "file").string()), err), 1);
    EXPECT_TRUE(Has(err, "file is not a folder")) << err;
}

// Console messages take the answer of the button a box starts with focused.
TEST(ConsoleMessages, DefaultButtonAnswersAndTheNumberIsWritten)
{
    struct Case {
        UINT type;
        int answer;
        const char* button;
    } cases[] = {
        {MB_OK, IDOK, "OK"},
        {MB_YESNO, IDYES, "Yes"},
        {MB_YESNO | MB_DEFBUTTON2, IDNO, "No"},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, "Cancel"},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL, "Cancel"},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY, "Retry"},
        {MB_RETRYCANCEL, IDRETRY, "Retry"},
        // A default beyond the buttons is the first one.
        {MB_YESNO | MB_DEFBUTTON3, IDYES, "Yes"},
    };
    VxSetTestMode(false);
    VxSetConsoleMessages(true);
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        int answer = AfxMessageBox("Go on?", c.type, 4321);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer) << c.button;
        EXPECT_EQ(err, std::string("message 4321: Go on? [") + c.button + "]\n");
    }
    VxSetConsoleMessages(false);
    VxSetTestMode(true);
}

} // namespace
