// The resource descriptions: reading them, their errors, and the embedded resources of a target.
#include "platform/classlib/gui/resources.h"
#include "platform/classlib/core/cstring.h"
#include "res/testids.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tests the reader of resource descriptions from two sides: resources built into the test program
// are looked up by id, and short texts are parsed from memory into a new set. The parsing tests
// share this helper, which reports the input as t.vxr, the name that the expected messages start
// with. A successful parse is judged by the templates in the set, a failed one by the error
// string.
bool Parse(const std::string& text, VxResourceSet& set, std::string& error)
{
    return VxParseResourceText(text, "t.vxr", {}, set, error);
}

TEST(GuiResources, ReadsTheEmbeddedSample)
{
    const VxDialogTemplate* d = VxFindDialogTemplate(IDD_SAMPLE);
    // Lookups give null for an unknown id, so this and the later pointer checks stop the test
    // before the pointer is used.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption, "Sample Dialog");
    EXPECT_EQ(d->fontName, "MS Sans Serif");
    EXPECT_EQ(d->pointSize, 8);
    EXPECT_EQ(d->cx, 186);
    EXPECT_EQ(d->cy, 95);
    EXPECT_EQ(d->style, static_cast<DWORD>(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT));
    // The size is asserted first because the checks below index the items directly.
    ASSERT_EQ(d->items.size(), 7u);
    // Statement defaults joined with the given style, NOT removing bits of the defaults.
    EXPECT_EQ(d->items[0].className, "Static");
    EXPECT_EQ(d->items[0].id, -1);
    EXPECT_EQ(d->items[0].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP));
    EXPECT_EQ(d->items[1].className, "Edit");
    EXPECT_EQ(d->items[1].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | ES_LEFT | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL));
    EXPECT_EQ(d->items[2].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP));
    EXPECT_EQ(d->items[3].id, IDC_LIST);
    EXPECT_EQ(d->items[3].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_USETABSTOPS));
    // The button kind is a number in the low bits and not a set of flags, so it is masked out and
    // compared as a whole.
    EXPECT_EQ(d->items[4].style & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON));
    EXPECT_EQ(d->items[5].style & WS_TABSTOP, 0u);
    // The item names its content by resource number instead of text; the icon style below says
    // what kind of resource the number refers to.
    EXPECT_EQ(d->items[6].textId, 128);
    EXPECT_EQ(d->items[6].style & SS_TYPEMASK, static_cast<DWORD>(SS_ICON));

    const VxMenuTemplate* m = VxFindMenuTemplate(IDR_MAIN);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->items.size(), 2u);
    EXPECT_EQ(m->items[0].text, "&File");
    EXPECT_TRUE(m->items[0].flags & MF_POPUP);
    ASSERT_EQ(m->items[0].items.size(), 3u);
    EXPECT_EQ(m->items[0].items[0].text, "&New\tCtrl+N");
    EXPECT_EQ(m->items[0].items[0].id, 0xE100u);
    EXPECT_EQ(m->items[0].items[1].flags, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(m->items[0].items[2].flags, static_cast<UINT>(MF_GRAYED));

    const VxAcceleratorTable* a = VxFindAcceleratorTable(IDR_MAIN);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->entries.size(), 4u);
    EXPECT_EQ(a->entries[0].key, 'N');
    EXPECT_EQ(a->entries[0].fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(a->entries[1].key, VK_DELETE);
    EXPECT_EQ(a->entries[1].fVirt, FVIRTKEY | FSHIFT);
    EXPECT_EQ(a->entries[2].key, VK_MULTIPLY);
    EXPECT_EQ(a->entries[3].key, 3);   // Ctrl+C as a character
    // Zero marks an entry that is matched as a character and not as a virtual key. Ctrl+C is 3
    // because C is the third letter.
    EXPECT_EQ(a->entries[3].fVirt, 0);

    const VxToolbarTemplate* tb = VxFindToolbarTemplate(IDR_MAIN);
    ASSERT_NE(tb, nullptr);
    // The 0 between the two ids is a separator, not a button.
    EXPECT_EQ(tb->buttons, (std::vector<UINT>{ID_TOOL_RED, 0, ID_TOOL_BLUE}));

    const VxImageResource* bmp = VxFindImage(VX_IMAGE_BITMAP, IDR_MAIN);
    ASSERT_NE(bmp, nullptr);
    // A PNG file opens with an eight-byte signature whose second byte is the letter P, so a usable
    // image has to be longer than that.
    EXPECT_GT(bmp->size, 8u);
    EXPECT_EQ(bmp->data[1], 'P');
    const VxImageResource* cur = VxFindImage(VX_IMAGE_CURSOR, 103);
    ASSERT_NE(cur, nullptr);
    // Kind and id together form the key: 103 exists as a cursor, and asking for a bitmap with that
    // number finds nothing.
    EXPECT_EQ(VxFindImage(VX_IMAGE_BITMAP, 103), nullptr);
}

TEST(GuiResources, StringTableFeedsTheStringLookup)
{
    CString s;
    ASSERT_TRUE(s.LoadString(IDS_GREETING));
    // The expected text holds real quotes and a real line break, so the escapes were resolved
    // before the string was stored.
    EXPECT_STREQ(static_cast<LPCTSTR>(s), "Hello, \"world\"\nsecond line");
    ASSERT_TRUE(s.LoadString(3002));
    EXPECT_STREQ(static_cast<LPCTSTR>(s), "Tab\there");
    EXPECT_NE(VxFindResourceModule("vxgui_resources_test"), nullptr);
}

TEST(GuiResources, ErrorsNameTheLine)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"1 DIALOG 0,0,10,10\nBEGIN\n  LTEXT \"a\", 5, 1, 2, 3\nEND\n", "t.vxr:4: expected ','"},
        {"STRINGTABLE\nBEGIN\n 5 \"x\"\n 5 \"y\"\nEND\n", "t.vxr:4: second string 5"},
        {"1 MENU\nBEGIN\n MENUITEM \"a\", UNKNOWN_ID\nEND\n", "t.vxr:3: unknown name 'UNKNOWN_ID'"},
        {"1 DIALOG 0,0,10,10\nBEGIN\n CONTROL \"\", 1, \"NoSuchClass\", 0, 1,1,1,1\nEND\n",
         "t.vxr:3: unknown control class \"NoSuchClass\""},
        {"1 WIDGET \"x\"\n", "t.vxr:1: unknown resource type 'WIDGET'"},
        {"STRINGTABLE\nBEGIN\n 5 \"open\n", "t.vxr:3: unterminated string"},
        {"0 BITMAP \"x.png\"\n", "t.vxr:1: resource identifier must be 1 to 65535"},
        {"1 ACCELERATORS\nBEGIN\n \"ab\", 5\nEND\n", "t.vxr:3: accelerator key must be one character or ^character"},
        {"#define A (B)\n#define B (A)\n1 MENU\nBEGIN\n MENUITEM \"a\", A\nEND\n", "refers to itself"},
    };
    for (const Case& c : cases) {
        // A new set for each entry keeps the resources of one text from clashing with those of the
        // next, such as the repeated string 5.
        VxResourceSet set;
        std::string error;
        EXPECT_FALSE(Parse(c.text, set, error)) << c.text;
        // A substring search, so the entry for circular defines can leave out the file and line.
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    }
}

TEST(GuiResources, DefinesAndExpressions)
{
    VxResourceSet set;
    std::string error;
    // Names expand inside other names and in number fields: NEXT becomes 0x100 + 2 = 0x102, and
    // BASE - 1 becomes 0xFF.
    const char* text =
        "#define BASE 0x100\n"
        "#define NEXT (BASE + 2) // comment\n"
        "#define MASK (WS_CHILD | WS_VISIBLE)\n"
        "NEXT DIALOGEX 1, 2, 3, 4\n"
        "STYLE MASK | NOT WS_VISIBLE\n"
        "FONT 9, \"Arial\", 700, 1, 0\n"
        "BEGIN\n"
        "  CONTROL 7, BASE - 1, \"Static\", SS_BITMAP, 0, 0, 10, 10, WS_EX_CLIENTEDGE\n"
        "END\n";
    ASSERT_TRUE(Parse(text, set, error)) << error;
    ASSERT_EQ(set.dialogs.size(), 1u);
    const VxDialogTemplate& d = set.dialogs[0];
    EXPECT_EQ(d.id, 0x102u);
    // MASK brings in WS_CHILD and WS_VISIBLE, and NOT takes the second away again. DS_SETFONT is
    // not written in the text; it comes from the FONT statement.
    EXPECT_EQ(d.style, static_cast<DWORD>(WS_CHILD | DS_SETFONT));
    EXPECT_EQ(d.weight, 700);
    EXPECT_TRUE(d.italic);
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].id, 0xFF);
    // A number in the place of the caption is kept as a resource id, not turned into the text "7".
    EXPECT_EQ(d.items[0].textId, 7);
    EXPECT_EQ(d.items[0].exStyle, static_cast<DWORD>(WS_EX_CLIENTEDGE));
}

TEST(GuiResources, ComboBoxStatementKeepsTheKindItNames)
{
    VxResourceSet set;
    std::string error;
    const char* text =
        "1 DIALOG 0, 0, 100, 100\n"
        "BEGIN\n"
        "  COMBOBOX 10, 0, 0, 50, 80\n"
        "  COMBOBOX 11, 0, 0, 50, 80, CBS_DROPDOWN | CBS_AUTOHSCROLL\n"
        "  COMBOBOX 12, 0, 0, 50, 80, CBS_DROPDOWNLIST\n"
        "END\n";
    ASSERT_TRUE(Parse(text, set, error)) << error;
    ASSERT_EQ(set.dialogs.size(), 1u);
    const auto& items = set.dialogs[0].items;
    ASSERT_EQ(items.size(), 3u);
    // The kind is a number in the lowest two bits: simple 1, drop-down 2, drop-down list 3.
    // Joining a default of 1 with a given 2 would make 3, the wrong kind, so a default may apply
    // only when the statement names none.
    EXPECT_EQ(items[0].style & 3, static_cast<DWORD>(CBS_SIMPLE));
    EXPECT_EQ(items[1].style & 3, static_cast<DWORD>(CBS_DROPDOWN));
    EXPECT_TRUE(items[1].style & CBS_AUTOHSCROLL);
    // The text does not mention WS_TABSTOP, so the statement's other defaults still apply when a
    // kind is given.
    EXPECT_TRUE(items[1].style & WS_TABSTOP);
    EXPECT_EQ(items[2].style & 3, static_cast<DWORD>(CBS_DROPDOWNLIST));
}

} // namespace
