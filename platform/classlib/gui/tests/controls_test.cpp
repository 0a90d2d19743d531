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
    CListCtrl m_list;
    CTreeCtrl m_tree;
    std::vector<std::string> m_treeSelections;   // texts of the new selection, per notice
    int m_listChanges = 0;

    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_LISTS_REPORT, m_list);
        DDX_Control(pDX, IDC_LISTS_TREE, m_tree);
    }
    afx_msg void OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult)
    {
        auto* tv = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
        m_treeSelections.push_back(tv->itemNew.hItem ? static_cast<LPCSTR>(m_tree.GetItemText(tv->itemNew.hItem)) : "");
        *pResult = 0;
    }
    afx_msg void OnListChanged(NMHDR* pNMHDR, LRESULT* pResult)
    {
        auto* lv = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
        if ((lv->uChanged & LVIF_STATE) && (lv->uNewState & LVIS_SELECTED) && !(lv->uOldState & LVIS_SELECTED))
            ++m_listChanges;
        *pResult = 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CListsDlg, CDialog)
    ON_NOTIFY(TVN_SELCHANGED, IDC_LISTS_TREE, OnTreeSelChanged)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_LISTS_REPORT, OnListChanged)
END_MESSAGE_MAP()

struct GuiControls : ::testing::Test {
    CListsDlg dlg;
    void SetUp() override
    {
        if (!VxHaveDisplay()) {
            GTEST_SKIP() << "no display (run under xvfb-run)";
        }
        VxResetTestHooks();
        ASSERT_TRUE(dlg.Create(IDD_LISTS));
        dlg.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        if (dlg.m_hWnd)
            dlg.DestroyWindow();
    }
};

int CALLBACK BySize(LPARAM a, LPARAM b, LPARAM descending)
{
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
        l.SetItemData(at, static_cast<DWORD_PTR>(rows[i].size));
    }
    EXPECT_EQ(l.GetItemCount(), 3);
    EXPECT_EQ(l.GetColumnWidth(0), 80);

    ASSERT_TRUE(l.SortItems(BySize, 1));
    EXPECT_EQ(l.GetItemText(0, 0), "beta.wav");
    EXPECT_EQ(l.GetItemText(1, 0), "gamma.txt");
    EXPECT_EQ(l.GetItemText(2, 1), "100");
    EXPECT_EQ(l.GetItemData(2), 100u);

    l.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    l.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(dlg.m_listChanges, 2);
    EXPECT_EQ(l.GetSelectedCount(), 2u);
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(l.GetNextItem(1, LVNI_SELECTED), 2);
    EXPECT_EQ(l.GetNextItem(2, LVNI_SELECTED), -1);
    EXPECT_EQ(l.GetNextItem(-1, LVNI_FOCUSED), 1);
    EXPECT_EQ(l.GetItemState(0, LVIS_SELECTED), 0u);

    LVFINDINFO find{};
    find.flags = LVFI_PARAM;
    find.lParam = 200;
    EXPECT_EQ(l.FindItem(&find), 1);

    // Deleting moves the items after it up.
    EXPECT_TRUE(l.DeleteItem(0));
    EXPECT_EQ(l.GetItemText(0, 0), "gamma.txt");
    EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 0);

    VxPumpMessages();
    CRect rc;
    ASSERT_TRUE(l.GetItemRect(1, &rc, LVIR_BOUNDS));
    EXPECT_GT(rc.Height(), 8);
    UINT flags = 0;
    EXPECT_EQ(l.HitTest(rc.CenterPoint(), &flags), 1);
    EXPECT_TRUE(flags & LVHT_ONITEM);
    CRect client;
    l.GetClientRect(&client);
    EXPECT_EQ(l.HitTest(CPoint(client.right - 2, client.bottom - 2), &flags), -1);
    VxSaveScreenshot(&dlg, "controls-lists");
}

TEST_F(GuiControls, TreeControlSortedInsertionAndReselection)
{
    CTreeCtrl& t = dlg.m_tree;
    HTREEITEM root = t.InsertItem("CD", TVI_ROOT);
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
    t.DeleteItem(b);
    EXPECT_EQ(t.GetSelectedItem(), c);
    t.DeleteItem(c);
    EXPECT_EQ(t.GetSelectedItem(), a);
    t.DeleteItem(a);
    EXPECT_EQ(t.GetSelectedItem(), root);
    EXPECT_EQ(dlg.m_treeSelections, (std::vector<std::string>{"charlie", "alpha", "CD"}));

    HTREEITEM d = t.InsertItem("delta", root);
    t.Expand(root, TVE_EXPAND);
    EXPECT_TRUE(t.SelectDropTarget(d));
    EXPECT_EQ(t.GetDropHilightItem(), d);
    EXPECT_TRUE(t.GetItemState(d, TVIS_DROPHILITED) & TVIS_DROPHILITED);
    EXPECT_TRUE(t.SelectDropTarget(nullptr));
    EXPECT_EQ(t.GetDropHilightItem(), nullptr);

    VxPumpMessages();
    CRect rc;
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
    EXPECT_EQ(images.GetImageCount(), 2);
    dlg.m_tree.SetImageList(&images, TVSIL_NORMAL);
    HTREEITEM folder = dlg.m_tree.InsertItem("folder", 0, 1);
    int image = -1, selected = -1;
    ASSERT_TRUE(dlg.m_tree.GetItemImage(folder, image, selected));
    EXPECT_EQ(image, 0);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(dlg.m_tree.GetImageList(TVSIL_NORMAL), &images);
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
    EXPECT_EQ(text, "two\t2\tsecond");
    EXPECT_EQ(box.GetItemData(1), 99u);
    box.SetSel(0);
    box.SetSel(2);
    EXPECT_EQ(box.GetSelCount(), 2);
    int sel[2] = {-1, -1};
    EXPECT_EQ(box.GetSelItems(2, sel), 2);
    EXPECT_EQ(sel[0], 0);
    EXPECT_EQ(sel[1], 2);
    EXPECT_EQ(box.FindStringExact(-1, "three\t3\tthird"), 2);
    EXPECT_EQ(box.DeleteString(0), 2);
    EXPECT_EQ(box.GetSelCount(), 1);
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
    EXPECT_EQ(picture.SetBitmap(bmp), nullptr);
    EXPECT_EQ(picture.GetBitmap(), bmp);

    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(5, 50, 300, 70), &frame, 21));
    progress.SetRange32(0, 200);
    progress.SetStep(30);
    EXPECT_EQ(progress.SetPos(50), 0);
    EXPECT_EQ(progress.StepIt(), 50);
    EXPECT_EQ(progress.GetPos(), 80);
    // Steps past the end start again at the bottom, as the system's control does.
    progress.SetPos(190);
    progress.StepIt();
    EXPECT_EQ(progress.GetPos(), 20);
    int lo = -1, hi = -1;
    progress.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 200);

    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, CRect(5, 80, 200, 200), &frame, 22));
    for (const char* s : {"16x", "2x", "8x"}) {
        int at = combo.AddString(s);
        combo.SetItemData(at, static_cast<DWORD_PTR>(std::atoi(s)));
    }
    CString text;
    combo.GetLBText(0, text);
    EXPECT_EQ(text, "16x");
    EXPECT_EQ(combo.GetItemData(2), 8u);
    EXPECT_EQ(combo.SelectString(-1, "2"), 1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), 2u);
    EXPECT_EQ(combo.FindStringExact(-1, "8X"), 2);

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(5, 120, 300, 250), &frame, 23));
    tabs.InsertItem(0, "Data");
    tabs.InsertItem(1, "Audio");
    EXPECT_EQ(tabs.GetItemCount(), 2);
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_EQ(tabs.SetCurSel(1), 0);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    CRect inner(0, 0, 295, 130);
    tabs.AdjustRect(FALSE, &inner);
    EXPECT_GT(inner.top, 0);
    frame.DestroyWindow();
    ::DeleteObject(bmp);
}

} // namespace
