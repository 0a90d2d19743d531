// The common controls as the programs use them: list controls with columns, data, states,
// sorting and hit-testing; tree controls with sorted insertion, selection, the drop target and
// the reselection when the selected item goes; image lists from the programs' bitmaps.
#include "platform/classlib/gui/testhooks.h"
#include "res/guiids.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class CListsDlg : public CDialog {
public:
    CListsDlg() : CDialog(IDD_LISTS) {}
    // The control objects get their windows in DoDataExchange while the dialog is being created;
    // before that they must not be used.
    CListCtrl m_list;
    CTreeCtrl m_tree;
    std::vector<std::string> m_treeSelections;   // texts of the new selection, per notice
    // Counts rows that become selected, not deselections or changes of the focus alone.
    int m_listChanges = 0;
    // The list's notices in short: "S2"/"D2" row 2 selected/deselected, "F2" row 2 took the
    // focus, "x2" row 2 deleted, "all" every row deleted.
    std::vector<std::string> m_listNotices;

    // The first exchange, made as the dialog is initialised, attaches the objects to the dialog's
    // controls. Later exchanges find them attached and leave them so.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_LISTS_REPORT, m_list);
        DDX_Control(pDX, IDC_LISTS_TREE, m_tree);
    }
    afx_msg void OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult)
    {
        auto* tv = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
        // The notice has no new item when the selection becomes empty, and this is recorded as "".
        // The temporary text lives until push_back has copied it.
        m_treeSelections.push_back(tv->itemNew.hItem ? static_cast<LPCSTR>(m_tree.GetItemText(tv->itemNew.hItem)) : "");
        *pResult = 0;
    }
    afx_msg void OnListChanged(NMHDR* pNMHDR, LRESULT* pResult)
    {
        auto* lv = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
        if ((lv->uChanged & LVIF_STATE) && (lv->uNewState & LVIS_SELECTED) && !(lv->uOldState & LVIS_SELECTED))
            ++m_listChanges;
        // Exclusive-or leaves the bits that differ between the old and new state. A row that goes
        // from no state to selected and focused gives both bits and so two entries, "F2" before
        // "S2" for row 2; an unchanged state gives none.
        UINT changed = lv->uNewState ^ lv->uOldState;
        if (changed & LVIS_FOCUSED)
            m_listNotices.push_back(((lv->uNewState & LVIS_FOCUSED) ? "F" : "f") + std::to_string(lv->iItem));
        if (changed & LVIS_SELECTED)
            m_listNotices.push_back(((lv->uNewState & LVIS_SELECTED) ? "S" : "D") + std::to_string(lv->iItem));
        *pResult = 0;
    }
    afx_msg void OnListDeleted(NMHDR* pNMHDR, LRESULT* pResult)
    {
        // Two notices share this handler, and the code in the header tells them apart. The row
        // number is used only for a single deletion.
        auto* lv = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
        m_listNotices.push_back(lv->hdr.code == LVN_DELETEALLITEMS ? "all" : "x" + std::to_string(lv->iItem));
        *pResult = 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CListsDlg, CDialog)
    ON_NOTIFY(TVN_SELCHANGED, IDC_LISTS_TREE, OnTreeSelChanged)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_LISTS_REPORT, OnListChanged)
    ON_NOTIFY(LVN_DELETEITEM, IDC_LISTS_REPORT, OnListDeleted)
    ON_NOTIFY(LVN_DELETEALLITEMS, IDC_LISTS_REPORT, OnListDeleted)
END_MESSAGE_MAP()

struct GuiControls : ::testing::Test {
    CListsDlg dlg;
    void SetUp() override
    {
        if (!VxHaveDisplay()) {
            GTEST_SKIP() << "no display (run under xvfb-run)";
        }
        VxResetTestHooks();
        // A fatal failure in SetUp keeps the test body from running with a dialog that has no
        // window.
        ASSERT_TRUE(dlg.Create(IDD_LISTS));
        dlg.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // After a skip there is no window to destroy.
        if (dlg.m_hWnd)
            dlg.DestroyWindow();
    }
};

int CALLBACK BySize(LPARAM a, LPARAM b, LPARAM descending)
{
    // The arguments are the rows' item data, not their indices. Comparing avoids the overflow or
    // the cut to int that a subtraction could bring. With 300 and 100 r is 1; with descending set
    // the result is -1, so 300 comes first.
    int r = a < b ? -1 : a > b ? 1 : 0;
    return descending ? -r : r;
}

TEST_F(GuiControls, ListControlColumnsDataSortingAndSelection)
{
    CListCtrl& l = dlg.m_list;
    EXPECT_EQ(l.InsertColumn(0, "Name", LVCFMT_LEFT, 80), 0);
    EXPECT_EQ(l.InsertColumn(1, "Size", LVCFMT_RIGHT, 50), 1);
    const struct {
        const char* name;
        int size;
    } rows[] = {{"beta.wav", 300}, {"alpha.iso", 100}, {"gamma.txt", 200}};
    for (int i = 0; i < 3; ++i) {
        int at = l.InsertItem(i, rows[i].name);
        EXPECT_EQ(at, i);
        l.SetItemText(at, 1, std::to_string(rows[i].size).c_str());
        // The sort callback sees only this value, so it must hold the size; the text in column 1
        // is for display.
        l.SetItemData(at, static_cast<DWORD_PTR>(rows[i].size));
    }
    EXPECT_EQ(l.GetItemCount(), 3);
    EXPECT_EQ(l.GetColumnWidth(0), 80);

    // The 1 is handed to BySize as descending, so the sizes run 300, 200, 100 and the rows beta,
    // gamma, alpha.
    ASSERT_TRUE(l.SortItems(BySize, 1));
    EXPECT_EQ(l.GetItemText(0, 0), "beta.wav");
    EXPECT_EQ(l.GetItemText(1, 0), "gamma.txt");
    EXPECT_EQ(l.GetItemText(2, 1), "100");
    EXPECT_EQ(l.GetItemData(2), 100u);

    l.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    l.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // Two rows became selected; the focus that came with the first is not counted.
    EXPECT_EQ(dlg.m_listChanges, 2);
    EXPECT_EQ(l.GetSelectedCount(), 2u);
    // The search starts after the given row, so -1 begins at the top, and a result of -1 means
    // that there is no further match.
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(l.GetNextItem(1, LVNI_SELECTED), 2);
    EXPECT_EQ(l.GetNextItem(2, LVNI_SELECTED), -1);
    EXPECT_EQ(l.GetNextItem(-1, LVNI_FOCUSED), 1);
    EXPECT_EQ(l.GetItemState(0, LVIS_SELECTED), 0u);

    LVFINDINFO find{};
    // Searches by item data: 200 belongs to gamma.txt, which the sort put in row 1.
    find.flags = LVFI_PARAM;
    find.lParam = 200;
    EXPECT_EQ(l.FindItem(&find), 1);

    // Deleting moves the items after it up.
    EXPECT_TRUE(l.DeleteItem(0));
    EXPECT_EQ(l.GetItemText(0, 0), "gamma.txt");
    // The selected gamma.txt moved from row 1 to row 0 and took its state with it.
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 0);

    // Pending messages are handled first so that the rows are laid out before their rectangles are
    // asked for.
    VxPumpMessages();
    CRect rc;
    ASSERT_TRUE(l.GetItemRect(1, &rc, LVIR_BOUNDS));
    // The height depends on the font, so the test asks only for a plausible minimum.
    EXPECT_GT(rc.Height(), 8);
    UINT flags = 0;
    EXPECT_EQ(l.HitTest(rc.CenterPoint(), &flags), 1);
    EXPECT_TRUE(flags & LVHT_ONITEM);
    CRect client;
    l.GetClientRect(&client);
    // A point just inside the bottom right corner, below the last row, must hit nothing.
    EXPECT_EQ(l.HitTest(CPoint(client.right - 2, client.bottom - 2), &flags), -1);
    VxSaveScreenshot(&dlg, "controls-lists");
}

using Texts = std::vector<std::string>;

Texts SelectedTexts(const CListCtrl& l)
{
    Texts out;
    // Each result is the start of the next search, so the texts come from top to bottom and the
    // loop ends at -1.
    for (int i = l.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = l.GetNextItem(i, LVNI_SELECTED))
        out.push_back(static_cast<LPCSTR>(l.GetItemText(i, 0)));
    return out;
}

std::string FocusedText(const CListCtrl& l)
{
    // At most one row has the focus; without one the result is an empty string.
    int i = l.GetNextItem(-1, LVNI_FOCUSED);
    return i < 0 ? "" : static_cast<LPCSTR>(l.GetItemText(i, 0));
}

// Clicks the middle of a row, as the mouse does.
void ClickRow(CListCtrl& l, int row, UINT keys = 0)
{
    // The click goes to a position on the screen, so the layout has to be up to date before the
    // rectangle is read.
    VxPumpMessages();
    CRect rc;
    // A failure here leaves only this function; the calling test goes on and reports its own
    // mismatches.
    ASSERT_TRUE(l.GetItemRect(row, &rc, LVIR_BOUNDS));
    VxClickAt(l.m_hWnd, rc.CenterPoint(), keys);
}

TEST_F(GuiControls, ListRowsKeepSelectionFocusAndCellsAsRowsComeGoAndSort)
{
    CListCtrl& l = dlg.m_list;
    CImageList images;
    ASSERT_TRUE(images.Create(IDB_ITEMS, 16, 1, RGB(255, 0, 255)));
    l.SetImageList(&images, LVSIL_SMALL);
    l.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
    l.InsertColumn(1, "Size", LVCFMT_RIGHT, 50);
    const struct {
        const char* name;
        int size;
        int image;
    } rows[] = {{"delta", 4, 1}, {"alpha", 1, 0}, {"charlie", 3, 1}, {"bravo", 2, 0}};
    for (int i = 0; i < 4; ++i) {
        // The two zeros after the name are the state and its mask; the last argument is the item
        // data that BySize compares.
        int at = l.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, i, rows[i].name, 0, 0, rows[i].image, rows[i].size);
        l.SetItemText(at, 1, std::to_string(rows[i].size).c_str());
    }
    l.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    l.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    l.SetItemState(3, LVIS_DROPHILITED, LVIS_DROPHILITED);

    // A row put before them and one taken away before them: the states stay with their rows.
    EXPECT_EQ(l.InsertItem(LVIF_TEXT | LVIF_PARAM, 0, "echo", 0, 0, 0, 0), 0);
    // The rows are now echo, delta, alpha, charlie, bravo. Had the states stayed at their indices,
    // delta and alpha would be selected instead.
    EXPECT_EQ(SelectedTexts(l), (Texts{"alpha", "charlie"}));
    EXPECT_EQ(FocusedText(l), "charlie");
    dlg.m_listNotices.clear();
    EXPECT_TRUE(l.DeleteItem(1));
    // Only the deletion itself is reported; rows that move up because of it cause no notices of
    // selection or focus.
    EXPECT_EQ(dlg.m_listNotices, (Texts{"x1"}));
    EXPECT_EQ(SelectedTexts(l), (Texts{"alpha", "charlie"}));
    EXPECT_EQ(FocusedText(l), "charlie");
    // With delta gone the rows are echo, alpha, charlie, bravo, so the highlighted bravo is row 3.
    EXPECT_EQ(l.GetNextItem(-1, LVNI_DROPHILITED), 3);

    // Sorted by size: each row keeps its cells, data and states, and the sort tells nothing.
    dlg.m_listNotices.clear();
    ASSERT_TRUE(l.SortItems(BySize, 0));
    EXPECT_TRUE(dlg.m_listNotices.empty());
    // echo was inserted without LVIF_IMAGE and without a size text, so an image of -1 and an empty
    // cell are expected for it.
    const struct {
        const char* name;
        const char* size;
        int image;
    } sorted[] = {{"echo", "", -1}, {"alpha", "1", 0}, {"bravo", "2", 0}, {"charlie", "3", 1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.GetItemText(i, 0), sorted[i].name);
        EXPECT_EQ(l.GetItemText(i, 1), sorted[i].size);
        LVITEM item{};
        item.mask = LVIF_IMAGE | LVIF_PARAM;
        item.iItem = i;
        ASSERT_TRUE(l.GetItem(&item));
        EXPECT_EQ(item.iImage, sorted[i].image);
        // The sizes are 0 to 3, so after the sort each one equals the index of its row.
        EXPECT_EQ(item.lParam, i);
    }
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(l.GetNextItem(1, LVNI_SELECTED), 3);
    EXPECT_EQ(l.GetNextItem(3, LVNI_SELECTED), -1);
    EXPECT_EQ(FocusedText(l), "charlie");
    EXPECT_EQ(l.GetNextItem(-1, LVNI_DROPHILITED), 2);
    EXPECT_EQ(l.GetSelectedCount(), 2u);

    // The list on the screen moved its selection with the rows: a Ctrl click adds bravo alone.
    dlg.m_listNotices.clear();
    ClickRow(l, 2, MK_CONTROL);
    // Focus and selection are reported for bravo alone. Notices for other rows would mean that the
    // visible list and the stored states had drifted apart.
    EXPECT_EQ(dlg.m_listNotices, (Texts{"F2", "S2"}));
    EXPECT_EQ(SelectedTexts(l), (Texts{"alpha", "bravo", "charlie"}));
    VxSaveScreenshot(&dlg, "controls-list-sorted");

    // Rows the callback finds equal keep their order.
    dlg.m_listNotices.clear();
    EXPECT_TRUE(l.DeleteAllItems());
    EXPECT_TRUE(l.DeleteAllItems());
    // The first call gives a single "all" and no "x" entry for each row; the second finds an empty
    // list, succeeds and reports nothing.
    EXPECT_EQ(dlg.m_listNotices, (Texts{"all"}));
    for (int i = 0; i < 40; ++i)
        l.InsertItem(LVIF_TEXT | LVIF_PARAM, i, std::to_string(i).c_str(), 0, 0, 0, i % 3);
    // The data are the remainders by 3, so many rows compare equal. The expected order is 0, 3,
    // ... 39, then 1, 4, ... 37, then 2, 5, ... 38.
    ASSERT_TRUE(l.SortItems(BySize, 0));
    for (int i = 1; i < 40; ++i) {
        int a = std::atoi(l.GetItemText(i - 1, 0)), b = std::atoi(l.GetItemText(i, 0));
        EXPECT_TRUE(a % 3 < b % 3 || (a % 3 == b % 3 && a < b)) << a << " before " << b;
    }
}

TEST_F(GuiControls, ListUserClicksSelectWithOneNoticePerChange)
{
    CListCtrl& l = dlg.m_list;
    l.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    for (const char* name : {"one", "two", "three", "four"})
        l.InsertItem(l.GetItemCount(), name);
    // Each click starts from the state the previous one left, so the order of the entries matters.
    // The Shift click extends from row 0, which is already selected and gets no notice. The plain
    // click on row 1 finds it selected and so only deselects the others. The focus notice comes
    // first, then the rows from top to bottom.
    const struct {
        int row;
        UINT keys;
        Texts notices;
        Texts selected;
    } clicks[] = {
        {0, 0, {"F0", "S0"}, {"one"}},
        {2, MK_SHIFT, {"F2", "S1", "S2"}, {"one", "two", "three"}},
        {3, MK_CONTROL, {"F3", "S3"}, {"one", "two", "three", "four"}},
        {1, 0, {"F1", "D0", "D2", "D3"}, {"two"}},
        {3, 0, {"F3", "D1", "S3"}, {"four"}},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.row);
        dlg.m_listNotices.clear();
        ClickRow(l, c.row, c.keys);
        EXPECT_EQ(dlg.m_listNotices, c.notices);
        EXPECT_EQ(SelectedTexts(l), c.selected);
        EXPECT_EQ(l.GetNextItem(-1, LVNI_FOCUSED), c.row);
    }
}

TEST_F(GuiControls, ListRowsStayWhenTheViewChanges)
{
    CListCtrl& l = dlg.m_list;
    l.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
    l.InsertColumn(1, "Kind", LVCFMT_LEFT, 50);
    for (const char* name : {"gamma", "alpha", "beta"}) {
        // The first letter is the item data, so BySize sorts these rows by their initials.
        int at = l.InsertItem(LVIF_TEXT | LVIF_PARAM, l.GetItemCount(), name, 0, 0, 0, name[0]);
        l.SetItemText(at, 1, (std::string(name) + " kind").c_str());
    }
    l.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

    // The view type is a value in a group of style bits, not a flag of its own, so the whole group
    // is cleared before the new type is set.
    l.ModifyStyle(LVS_TYPEMASK, LVS_LIST);
    EXPECT_EQ(l.GetItemCount(), 3);
    EXPECT_EQ(l.GetItemText(0, 0), "gamma");
    EXPECT_EQ(SelectedTexts(l), (Texts{"alpha"}));
    EXPECT_EQ(FocusedText(l), "alpha");
    // Rows change in the list view as in the report view.
    ASSERT_TRUE(l.SortItems(BySize, 0));
    EXPECT_EQ(l.GetItemText(0, 0), "alpha");
    EXPECT_EQ(l.InsertItem(0, "delta"), 0);
    EXPECT_EQ(SelectedTexts(l), (Texts{"alpha"}));
    dlg.m_listNotices.clear();
    ClickRow(l, 3);
    // The rows are delta, alpha, beta, gamma. The selection moves from alpha in row 1 to gamma in
    // row 3, and the focus goes with it.
    EXPECT_EQ(dlg.m_listNotices, (Texts{"F3", "D1", "S3"}));
    EXPECT_EQ(l.GetItemText(3, 0), "gamma");
    VxSaveScreenshot(&dlg, "controls-list-view");

    l.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    const Texts names{"delta", "alpha", "beta", "gamma"};
    // The list view shows no second column, but its texts must still be there on return. delta was
    // added in that view without one, so its cell is empty.
    const Texts kinds{"", "alpha kind", "beta kind", "gamma kind"};
    ASSERT_EQ(l.GetItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(l.GetItemText(i, 0), names[static_cast<size_t>(i)].c_str());
        EXPECT_EQ(l.GetItemText(i, 1), kinds[static_cast<size_t>(i)].c_str());
    }
    EXPECT_EQ(SelectedTexts(l), (Texts{"gamma"}));
    EXPECT_EQ(FocusedText(l), "gamma");
    dlg.m_listNotices.clear();
    ClickRow(l, 1);
    EXPECT_EQ(dlg.m_listNotices, (Texts{"F1", "D3", "S1"}));
}

TEST_F(GuiControls, ListColumnAutosizeMeasuresTheRowsAsTheyAreNow)
{
    CListCtrl& l = dlg.m_list;
    l.InsertColumn(0, "Name", LVCFMT_LEFT, 40);
    l.InsertItem(0, "short");
    ASSERT_TRUE(l.SetColumnWidth(0, LVSCW_AUTOSIZE));
    // The width for the short row alone; it is compared again after the longer row has come and
    // gone.
    const int narrow = l.GetColumnWidth(0);
    EXPECT_GT(narrow, l.GetStringWidth("short"));
    const char* longer = "a name much longer than the first";
    l.InsertItem(1, longer);
    ASSERT_TRUE(l.SetColumnWidth(0, LVSCW_AUTOSIZE));
    EXPECT_GT(l.GetColumnWidth(0), l.GetStringWidth(longer));
    l.DeleteItem(1);
    ASSERT_TRUE(l.SetColumnWidth(0, LVSCW_AUTOSIZE));
    // Equality shows that the width is measured anew and does not remember the deleted row.
    EXPECT_EQ(l.GetColumnWidth(0), narrow);
    const char* heading = "A heading wider than any of the rows";
    LVCOLUMN col{};
    // Only the text is marked as valid, so the other settings of the column stay as they are.
    col.mask = LVCF_TEXT;
    // The structure has a non-const pointer because it also serves for reading; setting the column
    // only reads the text.
    col.pszText = const_cast<LPSTR>(heading);
    ASSERT_TRUE(l.SetColumn(0, &col));
    // Plain autosize measured the rows; this variant takes the heading into account as well.
    ASSERT_TRUE(l.SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER));
    EXPECT_GT(l.GetColumnWidth(0), l.GetStringWidth(heading));
}

TEST_F(GuiControls, TreeControlSortedInsertionAndReselection)
{
    CTreeCtrl& t = dlg.m_tree;
    HTREEITEM root = t.InsertItem("CD", TVI_ROOT);
    // The items go in as charlie, alpha, bravo, so the sibling order checked below can come only
    // from the sorted insertion.
    HTREEITEM c = t.InsertItem("charlie", root, TVI_SORT);
    HTREEITEM a = t.InsertItem("alpha", root, TVI_SORT);
    HTREEITEM b = t.InsertItem("bravo", root, TVI_SORT);
    t.SetItemData(b, 42);
    EXPECT_EQ(t.GetCount(), 4u);
    EXPECT_EQ(t.GetChildItem(root), a);
    EXPECT_EQ(t.GetNextSiblingItem(a), b);
    EXPECT_EQ(t.GetNextSiblingItem(b), c);
    EXPECT_EQ(t.GetParentItem(b), root);
    EXPECT_EQ(t.GetItemData(b), 42u);
    EXPECT_TRUE(t.ItemHasChildren(root));
    EXPECT_TRUE(t.Expand(root, TVE_EXPAND));
    EXPECT_TRUE(t.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);

    ASSERT_TRUE(t.SelectItem(b));
    EXPECT_EQ(t.GetSelectedItem(), b);
    ASSERT_FALSE(dlg.m_treeSelections.empty());
    EXPECT_EQ(dlg.m_treeSelections.back(), "bravo");

    // The selected item goes: the next sibling takes the selection, then the previous one, then
    // the parent; each time the dialog hears of it.
    dlg.m_treeSelections.clear();
    // bravo stands between alpha and charlie, so charlie is next. charlie is then the last
    // sibling, which leaves alpha, and after alpha no sibling is left, so the root takes over. The
    // deleted handles must not be used again.
    t.DeleteItem(b);
    EXPECT_EQ(t.GetSelectedItem(), c);
    t.DeleteItem(c);
    EXPECT_EQ(t.GetSelectedItem(), a);
    t.DeleteItem(a);
    EXPECT_EQ(t.GetSelectedItem(), root);
    EXPECT_EQ(dlg.m_treeSelections, (std::vector<std::string>{"charlie", "alpha", "CD"}));

    HTREEITEM d = t.InsertItem("delta", root);
    // The root had lost its last child, so it is expanded again to make the new item visible for
    // the hit test.
    t.Expand(root, TVE_EXPAND);
    EXPECT_TRUE(t.SelectDropTarget(d));
    EXPECT_EQ(t.GetDropHilightItem(), d);
    EXPECT_TRUE(t.GetItemState(d, TVIS_DROPHILITED) & TVIS_DROPHILITED);
    EXPECT_TRUE(t.SelectDropTarget(nullptr));
    EXPECT_EQ(t.GetDropHilightItem(), nullptr);

    VxPumpMessages();
    CRect rc;
    // TRUE asks for the rectangle of the text only, so its centre must count as a hit on the
    // label.
    ASSERT_TRUE(t.GetItemRect(d, &rc, TRUE));
    UINT flags = 0;
    EXPECT_EQ(t.HitTest(rc.CenterPoint(), &flags), d);
    EXPECT_TRUE(flags & TVHT_ONITEMLABEL);
    CRect client;
    t.GetClientRect(&client);
    EXPECT_EQ(t.HitTest(CPoint(client.left + 2, client.bottom - 2), &flags), nullptr);
    EXPECT_TRUE(flags & TVHT_NOWHERE);
}

TEST_F(GuiControls, ImageListsFromTheProgramsBitmaps)
{
    CImageList images;
    ASSERT_TRUE(images.Create(IDB_ITEMS, 16, 1, RGB(255, 0, 255)));
    // Cutting the bitmap into pieces 16 pixels wide gives two images, with indices 0 and 1.
    EXPECT_EQ(images.GetImageCount(), 2);
    dlg.m_tree.SetImageList(&images, TVSIL_NORMAL);
    HTREEITEM folder = dlg.m_tree.InsertItem("folder", 0, 1);
    int image = -1, selected = -1;
    ASSERT_TRUE(dlg.m_tree.GetItemImage(folder, image, selected));
    EXPECT_EQ(image, 0);
    EXPECT_EQ(selected, 1);
    // The control hands back the very object it was given, not another wrapper for the same list.
    EXPECT_EQ(dlg.m_tree.GetImageList(TVSIL_NORMAL), &images);
    // The dialog outlives this function but the local image list does not, so the tree has to let
    // go of it first.
    dlg.m_tree.SetImageList(nullptr, TVSIL_NORMAL);
}

TEST(GuiListBox, TabStopsAndMultipleSelection)
{
    if (!VxHaveDisplay()) {
        GTEST_SKIP() << "no display (run under xvfb-run)";
    }
    CFrameWnd& frame = *new CFrameWnd;   // a frame deletes itself when its window goes
    ASSERT_TRUE(frame.Create(nullptr, "Lists", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
    CListBox box;
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | LBS_USETABSTOPS | LBS_MULTIPLESEL | LBS_NOTIFY, CRect(5, 5, 200, 150),
                           &frame, 10));
    int stops[] = {40, 80};
    EXPECT_TRUE(box.SetTabStops(2, stops));
    box.AddString("one\t1\tfirst");
    box.AddString("two\t2\tsecond");
    box.AddString("three\t3\tthird");
    box.SetItemData(1, 99);
    CString text;
    box.GetText(1, text);
    // The tabs stay in the stored text; the tab stops change only how it is drawn.
    EXPECT_EQ(text, "two\t2\tsecond");
    EXPECT_EQ(box.GetItemData(1), 99u);
    box.SetSel(0);
    box.SetSel(2);
    EXPECT_EQ(box.GetSelCount(), 2);
    int sel[2] = {-1, -1};
    EXPECT_EQ(box.GetSelItems(2, sel), 2);
    EXPECT_EQ(sel[0], 0);
    EXPECT_EQ(sel[1], 2);
    // The whole text including the tabs has to match, and -1 starts the search at the first entry.
    EXPECT_EQ(box.FindStringExact(-1, "three\t3\tthird"), 2);
    // Returns the number of entries left. The deleted entry was one of the two selected, so one
    // selection remains.
    EXPECT_EQ(box.DeleteString(0), 2);
    EXPECT_EQ(box.GetSelCount(), 1);
    // The frame object deletes itself here, so the reference must not be used afterwards.
    frame.DestroyWindow();
}

TEST(GuiSmallControls, StaticPicturesProgressComboAndTabs)
{
    if (!VxHaveDisplay()) {
        GTEST_SKIP() << "no display (run under xvfb-run)";
    }
    VxResetTestHooks();
    CFrameWnd& frame = *new CFrameWnd;   // a frame deletes itself when its window goes
    ASSERT_TRUE(frame.Create(nullptr, "Controls", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));

    CStatic picture;
    ASSERT_TRUE(picture.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(5, 5, 40, 40), &frame, 20));
    HBITMAP bmp = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_ITEMS));
    ASSERT_NE(bmp, nullptr);
    // The return value is the previous bitmap, and a new control has none.
    EXPECT_EQ(picture.SetBitmap(bmp), nullptr);
    EXPECT_EQ(picture.GetBitmap(), bmp);

    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(5, 50, 300, 70), &frame, 21));
    progress.SetRange32(0, 200);
    progress.SetStep(30);
    // SetPos and StepIt both return the position before the change: 0 here, then 50 for the step
    // from 50 to 80.
    EXPECT_EQ(progress.SetPos(50), 0);
    EXPECT_EQ(progress.StepIt(), 50);
    EXPECT_EQ(progress.GetPos(), 80);
    // Steps past the end start again at the bottom, as the system's control does.
    progress.SetPos(190);
    // 190 plus 30 is 220, which is 20 past the end of the range, so the position becomes 20.
    progress.StepIt();
    EXPECT_EQ(progress.GetPos(), 20);
    int lo = -1, hi = -1;
    progress.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 200);

    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, CRect(5, 80, 200, 200), &frame, 22));
    for (const char* s : {"16x", "2x", "8x"}) {
        // The box sorts its entries, so the data must go to the index that AddString returns and
        // not to a running count.
        int at = combo.AddString(s);
        combo.SetItemData(at, static_cast<DWORD_PTR>(std::atoi(s)));
    }
    CString text;
    combo.GetLBText(0, text);
    // The order is that of text, not of numbers, so "16x" comes before "2x".
    EXPECT_EQ(text, "16x");
    EXPECT_EQ(combo.GetItemData(2), 8u);
    // SelectString needs only the beginning of an entry, so "2" finds "2x".
    EXPECT_EQ(combo.SelectString(-1, "2"), 1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), 2u);
    // The exact search compares the whole text but ignores case.
    EXPECT_EQ(combo.FindStringExact(-1, "8X"), 2);

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(5, 120, 300, 250), &frame, 23));
    tabs.InsertItem(0, "Data");
    tabs.InsertItem(1, "Audio");
    EXPECT_EQ(tabs.GetItemCount(), 2);
    EXPECT_EQ(tabs.GetCurSel(), 0);
    // Returns the tab that was selected before; the first tab inserted was selected by itself.
    EXPECT_EQ(tabs.SetCurSel(1), 0);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    CRect inner(0, 0, 295, 130);
    // FALSE turns the rectangle of the whole control into the area left for a page, so its top
    // moves down below the tabs.
    tabs.AdjustRect(FALSE, &inner);
    EXPECT_GT(inner.top, 0);
    // The picture control uses the bitmap until its window is gone, so the frame is destroyed
    // before the bitmap is deleted.
    frame.DestroyWindow();
    ::DeleteObject(bmp);
}

} // namespace
