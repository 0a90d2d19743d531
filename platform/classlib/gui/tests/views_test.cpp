// Views: a static splitter with a tree view and a list view, a scrolling view, and a form view
// laid out from a dialog template.
#include "platform/classlib/gui/testhooks.h"
#include "res/guiids.h"

#include <gtest/gtest.h>

namespace {

class CFolderView : public CTreeView {
    DECLARE_DYNCREATE(CFolderView)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        // Adds to the bits the framework has already put in cs.style, and does so before the base
        // call so that CTreeView sees the complete style. TVS_SHOWSELALWAYS keeps the selected
        // folder marked while the focus is in the list pane.
        cs.style |= TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
        return CTreeView::PreCreateWindow(cs);
    }
};
IMPLEMENT_DYNCREATE(CFolderView, CTreeView)

class CFilesView : public CListView {
    DECLARE_DYNCREATE(CFilesView)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        // The test's second column, "Size", shows only in report mode. OR-ing works because the
        // view type in the low two bits is expected to be LVS_ICON, which is 0: 0 | 1 gives
        // LVS_REPORT.
        cs.style |= LVS_REPORT;
        return CListView::PreCreateWindow(cs);
    }
};
IMPLEMENT_DYNCREATE(CFilesView, CListView)

class CSplitFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CSplitFrame)
public:
    // Held by value, so the splitter lives exactly as long as the frame. The splitter test reaches
    // both panes through it.
    CSplitterWnd m_split;
    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) override
    {
        // The grid of one row and two columns must exist before a pane can be put into a cell.
        // Returning FALSE makes the frame's creation fail, which MakeFrame reports as nullptr.
        if (!m_split.CreateStatic(this, 1, 2))
            return FALSE;
        // If the left pane fails, && keeps the right one from being tried. The width of 150 given
        // here is what the splitter test later expects for column 0.
        return m_split.CreateView(0, 0, RUNTIME_CLASS(CFolderView), CSize(150, 100), pContext) &&
               m_split.CreateView(0, 1, RUNTIME_CLASS(CFilesView), CSize(100, 100), pContext);
    }
};
IMPLEMENT_DYNCREATE(CSplitFrame, CFrameWnd)

class CCanvasView : public CScrollView {
    DECLARE_DYNCREATE(CCanvasView)
public:
    // Viewport origin seen by the latest OnDraw. It is stale until a paint has run, so the test
    // forces one before reading it.
    CPoint m_drawnOrigin;
    void OnInitialUpdate() override
    {
        CScrollView::OnInitialUpdate();
        // In MM_TEXT one logical unit is one pixel, so the test can compare scroll positions with
        // client sizes directly.
        SetScrollSizes(MM_TEXT, CSize(2000, 1500));
    }
    void OnDraw(CDC* pDC) override
    {
        // Scrolling shows up here as a negative origin: at position (100, 150) it is (-100, -150),
        // and the text drawn at logical (100, 200) lands at client (0, 50).
        m_drawnOrigin = pDC->GetViewportOrg();
        pDC->TextOut(100, 200, "at 100, 200");
    }
};
IMPLEMENT_DYNCREATE(CCanvasView, CScrollView)

class CFormPane : public CFormView {
    DECLARE_DYNCREATE(CFormPane)
public:
    CFormPane() : CFormView(IDD_FORM) {}
    CString m_name = "in a view";
    // Serves both directions: UpdateData(FALSE) copies m_name to the control, UpdateData(TRUE)
    // copies the control's text back.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_FORM_NAME, m_name); }
    void OnInitialUpdate() override
    {
        CFormView::OnInitialUpdate();
        UpdateData(FALSE);
    }
};
IMPLEMENT_DYNCREATE(CFormPane, CFormView)

struct GuiViews : ::testing::Test {
    void SetUp() override
    {
        if (!VxHaveDisplay()) {
            // GTEST_SKIP returns from SetUp, so the hooks are not reset and the test body does not
            // run.
            GTEST_SKIP() << "no display (run under xvfb-run)";
        }
        VxResetTestHooks();
    }
    // A frame of the class with one view of the class (or the frame's own client), shown.
    template <class Frame>
    static Frame* MakeFrame(CRuntimeClass* viewClass)
    {
        // The tests end by calling DestroyWindow on the frame and do not delete it, following the
        // class library's rule that a frame deletes itself after its window is gone.
        auto* frame = new Frame;
        CCreateContext context;
        // Null for CSplitFrame, whose OnCreateClient names its own pane classes.
        context.m_pNewViewClass = viewClass;
        if (!frame->LoadFrame(IDR_DOCFRAME, WS_OVERLAPPEDWINDOW, nullptr, &context))
            return nullptr;
        // Triggers the views' OnInitialUpdate, which sets the scroll sizes or fills the form,
        // before the frame is sized and shown.
        frame->InitialUpdateFrame(nullptr, TRUE);
        frame->MoveWindow(0, 0, 600, 400);
        frame->ShowWindow(SW_SHOW);
        VxPumpMessages();
        return frame;
    }
};

TEST_F(GuiViews, StaticSplitterWithTreeAndListViews)
{
    CSplitFrame* frame = MakeFrame<CSplitFrame>(nullptr);
    ASSERT_NE(frame, nullptr);
    CSplitterWnd& split = frame->m_split;
    ASSERT_EQ(split.GetColumnCount(), 2);
    auto* tree = dynamic_cast<CFolderView*>(split.GetPane(0, 0));
    auto* list = dynamic_cast<CFilesView*>(split.GetPane(0, 1));
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(list, nullptr);
    // A splitter finds its panes by child identifier, so each view's identifier must match its row
    // and column.
    EXPECT_EQ(tree->GetDlgCtrlID(), split.IdFromRowCol(0, 0));
    EXPECT_EQ(list->GetDlgCtrlID(), split.IdFromRowCol(0, 1));

    CTreeCtrl& t = tree->GetTreeCtrl();
    HTREEITEM root = t.InsertItem("My CD");
    t.InsertItem("Audio", root, TVI_SORT);
    t.InsertItem("Data", root, TVI_SORT);
    t.Expand(root, TVE_EXPAND);
    t.SelectItem(root);
    CListCtrl& l = list->GetListCtrl();
    l.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
    l.InsertColumn(1, "Size", LVCFMT_RIGHT, 80);
    l.InsertItem(0, "track01.wav");
    l.SetItemText(0, 1, "42 MB");
    EXPECT_EQ(l.GetItemCount(), 1);
    // The count covers all levels: the root and its two children.
    EXPECT_EQ(t.GetCount(), 3u);

    // The panes share the client area beside the bars, the tree keeping its width.
    int cxTree = 0, cxMin = 0;
    split.GetColumnInfo(0, cxTree, cxMin);
    EXPECT_EQ(cxTree, 150);
    CRect rcTree, rcList;
    tree->GetWindowRect(&rcTree);
    list->GetWindowRect(&rcList);
    EXPECT_EQ(rcTree.Width(), 150);
    // Not an equality, because the splitter bar takes some pixels between the panes.
    EXPECT_GE(rcList.left, rcTree.right);
    EXPECT_EQ(rcList.top, rcTree.top);
    VxSaveScreenshot(frame, "views-splitter");
    frame->DestroyWindow();
}

TEST_F(GuiViews, ScrollViewScrollsAndDrawsWithTheOrigin)
{
    CFrameWnd* frame = MakeFrame<CFrameWnd>(RUNTIME_CLASS(CCanvasView));
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CCanvasView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetTotalSize(), CSize(2000, 1500));
    view->ScrollToPosition(CPoint(100, 150));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(100, 150));
    EXPECT_EQ(view->GetScrollPos(SB_VERT), 150);
    // Forces a repaint at the new position, so that m_drawnOrigin is fresh when it is checked.
    view->Invalidate();
    view->UpdateWindow();
    VxPumpMessages();
    EXPECT_EQ(view->m_drawnOrigin, CPoint(-100, -150));
    // Past the end the position stops at the last page.
    view->ScrollToPosition(CPoint(5000, 5000));
    CRect client;
    view->GetClientRect(&client);
    // The largest position leaves one full client area in view. With a client of 580 by 340 it
    // would be (1420, 1160).
    EXPECT_EQ(view->GetScrollPosition(), CPoint(2000 - client.Width(), 1500 - client.Height()));
    frame->DestroyWindow();
}

TEST_F(GuiViews, FormViewFromADialogTemplate)
{
    CFrameWnd* frame = MakeFrame<CFrameWnd>(RUNTIME_CLASS(CFormPane));
    ASSERT_NE(frame, nullptr);
    auto* form = dynamic_cast<CFormPane*>(frame->GetActiveView());
    ASSERT_NE(form, nullptr);
    CWnd* name = form->GetDlgItem(IDC_FORM_NAME);
    ASSERT_NE(name, nullptr);
    CString text;
    name->GetWindowText(text);
    EXPECT_EQ(text, "in a view");
    name->SetWindowText("typed");
    // SetWindowText changed only the control; this call is what carries "typed" into m_name.
    EXPECT_TRUE(form->UpdateData(TRUE));
    EXPECT_EQ(form->m_name, "typed");
    EXPECT_NE(form->GetDlgItem(IDOK), nullptr);
    VxSaveScreenshot(frame, "views-form");
    frame->DestroyWindow();
}

} // namespace
