// Views: plain, scrolling, control-based and dialog-based, and printing through a view.
#include "platform/classlib/gui/src/peers.h"
#include "platform/classlib/gui/src/testimpl.h"

#include <wx/print.h>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// CView

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_MOUSEACTIVATE()
    ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMsg)
END_MESSAGE_MAP()

CView::CView() = default;

// A view that belongs to a document takes itself off the document's list before it dies, since the
// document would otherwise keep a pointer to a deleted object. A view created without a document
// has a null m_pDocument and skips this.
CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = VxViewClass;
    // A view's border is the sunken edge of the newer look.
    if (cs.style & WS_BORDER) {
        // The border is moved rather than doubled: with WS_BORDER gone, the client edge alone
        // decides the frame, and the window layer counts it as 2 pixels a side where WS_BORDER
        // counts as 1.
        cs.dwExStyle |= WS_EX_CLIENTEDGE;
        cs.style &= ~WS_BORDER;
    }
    return TRUE;
}

// Returning -1 makes the creating code destroy the window again and report failure, so the view
// joins its document after the base class has accepted the window.
int CView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // The creation parameter is cast without a check, so whoever creates a view must pass a
    // CCreateContext or null here.
    auto* pContext = static_cast<CCreateContext*>(lpcs ? lpcs->lpCreateParams : nullptr);
    if (pContext && pContext->m_pCurrentDoc)
        pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    // The frame must forget this view while both still exist: PostNcDestroy deletes the object
    // shortly afterwards, and command routing through a stale active view would reach freed
    // memory.
    CFrameWnd* pFrame = GetParentFrame();
    if (pFrame && pFrame->GetActiveView() == this)
        pFrame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

// A view deletes itself with its window, so it has to be made with new, and its creator must not
// use the pointer after the window is destroyed or after PreCreateWindow refuses.
void CView::PostNcDestroy() { delete this; }

void CView::CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType) { CWnd::CalcWindowRect(lpClientRect, nAdjustType); }

BOOL CView::IsSelected(const CObject*) const { return FALSE; }

// The null sender and zero hints mean that everything may have changed; the base OnUpdate answers
// by repainting the whole view.
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

void CView::OnActivateView(BOOL bActivate, CView*, CView*)
{
    // Focus moves only when the view's top-level window is the active one already, so activating a
    // view in a background frame does not pull the keyboard away from where the user is typing.
    if (bActivate && VxIsLive(m_hWnd)) {
        HWND top = VxTopLevelOf(m_hWnd);
        if (top && top == ::GetActiveWindow())
            SetFocus();
    }
}

void CView::OnActivateFrame(UINT, CFrameWnd*) {}

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo) { return DoPreparePrinting(pInfo); }
void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}
void CView::OnPrint(CDC* pDC, CPrintInfo*) { OnDraw(pDC); }

// Under a test the registered answer stands in for the print dialog, and FALSE makes OnFilePrint
// stop before anything is drawn. A missing answer fails the test, because VxTestFail does not
// return.
BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    if (VxTestMode()) {
        bool ok = false;
        if (!VxTakePrintAnswer(ok))
            VxTestFail("the print dialog was shown with no answer registered");
        return ok;
    }
    // The toolkit's print dialog comes with the printing itself.
    (void)pInfo;
    return VxEnsureToolkit();
}

void CView::OnPaint()
{
    // OnPrepareDC has to come before OnDraw: a scrolling view sets its mapping mode and shifts the
    // origin there, and OnDraw then draws in document coordinates.
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    // The base answer is returned unchanged; making the view active is a side effect, skipped when
    // it is active already so that repeated clicks do not run the activation again.
    int result = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    // A click makes the view the frame's active view, which commands go to first.
    CFrameWnd* pFrame = GetParentFrame();
    if (pFrame && pFrame->GetActiveView() != this)
        pFrame->SetActiveView(this);
    return result;
}

void CView::OnSetFocus(CWnd* pOldWnd) { CWnd::OnSetFocus(pOldWnd); }

LRESULT CView::OnInitialUpdateMsg(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}

// Commands go to the view's own message maps first and to its document second. The first target
// that handles one ends the search, so a view can override a document's handler for the same id.
BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return FALSE;
}

namespace {

// Lets the toolkit's printing loop draw through the view's OnPrepareDC and OnPrint. It borrows
// both pointers, and the CPrintInfo is a local of OnFilePrint, so the printout must not outlive
// that call.
class ViewPrintout : public wxPrintout {
public:
    ViewPrintout(CView* view, CPrintInfo* info) : wxPrintout("Print"), m_view(view), m_info(info) {}
    // A maximum of 0xFFFF counts as one page, and so does 0. With m_nMaxPage 3 pages 1 to 3 exist;
    // with 0xFFFF only page 1 does.
    bool HasPage(int page) override { return page >= 1 && static_cast<UINT>(page) <= std::max(1u, m_info->m_nMaxPage == 0xFFFF ? 1u : m_info->m_nMaxPage); }
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override
    {
        *minPage = static_cast<int>(m_info->m_nMinPage);
        *maxPage = m_info->m_nMaxPage == 0xFFFF ? 1 : static_cast<int>(m_info->m_nMaxPage);
        *pageFrom = *minPage;
        *pageTo = *maxPage;
    }
    bool OnPrintPage(int page) override
    {
        wxDC* dc = GetDC();
        if (!dc)
            return false;
        HDC h = VxNewDC(dc, false, nullptr);
        CDC cdc;
        cdc.Attach(h);
        // The page number and the drawing rectangle are set before the view is called, since
        // OnPrepareDC may choose its origin from them.
        m_info->m_nCurPage = static_cast<UINT>(page);
        wxSize size = dc->GetSize();
        m_info->m_rectDraw = CRect(0, 0, size.x, size.y);
        // An exception from the view's drawing must not unwind through the toolkit's printing
        // code. VxGuard reports it or keeps it for later, and the page still counts as printed.
        VxGuard([&]() {
            m_view->OnPrepareDC(&cdc, m_info);
            m_view->OnPrint(&cdc, m_info);
        });
        cdc.DeleteDC();
        return true;
    }

private:
    CView* m_view;
    CPrintInfo* m_info;
};

} // namespace

// Preparation, begin, pages and end run in this order around one CPrintInfo, so what
// OnPreparePrinting stores in it, such as the page range, is there when the pages are drawn.
void CView::OnFilePrint()
{
    CPrintInfo info;
    // The command id of the message being handled tells direct printing from the ordinary command;
    // further down it suppresses the toolkit's print dialog.
    info.m_bDirect = GetCurrentMessage()->message == WM_COMMAND && LOWORD(GetCurrentMessage()->wParam) == ID_FILE_PRINT_DIRECT;
    if (!OnPreparePrinting(&info))
        return;
    if (VxTestMode()) {
        // Under a test the pages go to pictures in the screenshots folder.
        wxBitmap page(794, 1123);
        {
            // The inner block ends the memory DC's life before the bitmap is saved, because a
            // bitmap should not be used elsewhere while it is selected into a DC. One page is
            // drawn here, whatever the page range says.
            wxMemoryDC mem(page);
            mem.SetBackground(*wxWHITE_BRUSH);
            mem.Clear();
            HDC h = VxNewDC(&mem, false, nullptr);
            CDC cdc;
            cdc.Attach(h);
            OnBeginPrinting(&cdc, &info);
            info.m_rectDraw = CRect(0, 0, 794, 1123);
            OnPrepareDC(&cdc, &info);
            OnPrint(&cdc, &info);
            OnEndPrinting(&cdc, &info);
            cdc.DeleteDC();
        }
        page.SaveFile(VxW(VxScreenshotPath("printed-page-1")), wxBITMAP_TYPE_PNG);
        return;
    }
    wxPrinter printer;
    ViewPrintout printout(this, &info);
    // No DC exists yet at this point, so an OnBeginPrinting override must accept null here,
    // although the test path above hands it a real one.
    OnBeginPrinting(nullptr, &info);
    printer.Print(VxIsLive(m_hWnd) ? VxTopLevelOf(m_hWnd)->wx : nullptr, &printout, !info.m_bDirect);
    OnEndPrinting(nullptr, &info);
}

// ---------------------------------------------------------------------------------------------
// CScrollView

IMPLEMENT_DYNAMIC(CScrollView, CView)

const SIZE CScrollView::sizeDefault = {0, 0};

BEGIN_MESSAGE_MAP(CScrollView, CView)
    ON_WM_SIZE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

CScrollView::CScrollView() = default;

namespace {
// Converts a length from the mapping mode's unit to pixels at 96 per inch. In MM_LOMETRIC, 254
// units are one inch and give 96; 127 give 48. Other modes, MM_TEXT among them, pass the value
// through.
int ToDevice(int nMapMode, int v)
{
    switch (nMapMode) {
    case MM_LOMETRIC: return MulDiv(v, 96, 254);
    case MM_HIMETRIC: return MulDiv(v, 96, 2540);
    case MM_LOENGLISH: return MulDiv(v, 96, 100);
    case MM_HIENGLISH: return MulDiv(v, 96, 1000);
    case MM_TWIPS: return MulDiv(v, 96, 1440);
    default: return v;
    }
}
} // namespace

// Sizes arrive in logical units and are kept in pixels as well, which is what the scrolling code
// works with. A content height of 2000 pixels with no page or line size given yields a page of 200
// and a line of 20.
void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine)
{
    m_nMapMode = nMapMode;
    m_totalLog = sizeTotal;
    m_totalDev = CSize(ToDevice(nMapMode, sizeTotal.cx), ToDevice(nMapMode, sizeTotal.cy));
    m_pageDev = CSize(ToDevice(nMapMode, sizePage.cx), ToDevice(nMapMode, sizePage.cy));
    m_lineDev = CSize(ToDevice(nMapMode, sizeLine.cx), ToDevice(nMapMode, sizeLine.cy));
    // The class library's defaults: a tenth of the whole, and a tenth of that.
    if (m_pageDev.cx == 0)
        m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy == 0)
        m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx == 0)
        m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy == 0)
        m_lineDev.cy = m_pageDev.cy / 10;
    // Before the window exists the sizes are just stored; the first OnSize brings the bars up to
    // date.
    if (VxIsLive(m_hWnd)) {
        UpdateBars();
        Invalidate(TRUE);
    }
}

void CScrollView::SetScaleToFitSize(SIZE sizeTotal) { SetScrollSizes(MM_TEXT, sizeTotal); }

CPoint CScrollView::GetScrollPosition() const { return m_scroll; }
CPoint CScrollView::GetDeviceScrollPosition() const { return m_scroll; }

void CScrollView::GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const
{
    nMapMode = m_nMapMode;
    sizeTotal = m_totalDev;
    sizePage = m_pageDev;
    sizeLine = m_lineDev;
}

// Recomputes both bars from the content and the client size, and pulls the position back when a
// larger window leaves less to scroll. Content of 1000 in a client width of 400 gives the range 0
// to 999, a page of 400 and a last position of 600.
void CScrollView::UpdateBars()
{
    if (!VxIsLive(m_hWnd))
        return;
    CRect rc;
    GetClientRect(&rc);
    // A bar shows only while the whole does not fit.
    if (m_totalDev.cx > rc.Width()) {
        m_scroll.x = std::min<LONG>(m_scroll.x, m_totalDev.cx - rc.Width());
        VxSetScrollInfo(m_hWnd, SB_HORZ, 0, m_totalDev.cx - 1, rc.Width(), m_scroll.x);
    } else {
        m_scroll.x = 0;
        VxSetScrollInfo(m_hWnd, SB_HORZ, 0, 0, 0, 0);
    }
    if (m_totalDev.cy > rc.Height()) {
        m_scroll.y = std::min<LONG>(m_scroll.y, m_totalDev.cy - rc.Height());
        VxSetScrollInfo(m_hWnd, SB_VERT, 0, m_totalDev.cy - 1, rc.Height(), m_scroll.y);
    } else {
        m_scroll.y = 0;
        VxSetScrollInfo(m_hWnd, SB_VERT, 0, 0, 0, 0);
    }
}

void CScrollView::ScrollToPosition(POINT pt)
{
    // The absolute target becomes a distance, so the limits are applied in one place, OnScrollBy.
    OnScrollBy(CSize(pt.x - m_scroll.x, pt.y - m_scroll.y), TRUE);
}

// Returns FALSE when the position would not change, for example at the end of the content. With
// bDoScroll FALSE it only answers whether a scroll is possible.
BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    CRect rc;
    GetClientRect(&rc);
    CPoint pos = m_scroll;
    // The inner maximum covers content smaller than the window, where the one legal position is 0.
    // With content 1000, client 400 and position 550, a step of 100 stops at 600.
    pos.x = std::max<LONG>(0, std::min<LONG>(pos.x + sizeScroll.cx, std::max<LONG>(0, m_totalDev.cx - rc.Width())));
    pos.y = std::max<LONG>(0, std::min<LONG>(pos.y + sizeScroll.cy, std::max<LONG>(0, m_totalDev.cy - rc.Height())));
    if (pos == m_scroll)
        return FALSE;
    if (bDoScroll) {
        m_scroll = pos;
        SetScrollPos(SB_HORZ, pos.x);
        SetScrollPos(SB_VERT, pos.y);
        Invalidate(TRUE);
    }
    return TRUE;
}

void CScrollView::FillOutsideRect(CDC* pDC, CBrush* pBrush)
{
    CRect rc;
    GetClientRect(&rc);
    // The rectangle is the part of the client area the content still covers. The fills add
    // m_scroll back because OnPrepareDC has shifted the origin by it. Content of 300 by 200 in a
    // client area of 400 by 300 leaves a full-height strip on the right and a strip below the
    // content that stops at 300, so the two do not overlap.
    CRect inside(0, 0, m_totalDev.cx - m_scroll.x, m_totalDev.cy - m_scroll.y);
    if (rc.right > inside.right)
        pDC->FillRect(CRect(inside.right + m_scroll.x, m_scroll.y, rc.right + m_scroll.x, rc.bottom + m_scroll.y), pBrush);
    if (rc.bottom > inside.bottom)
        pDC->FillRect(CRect(m_scroll.x, inside.bottom + m_scroll.y, inside.right + m_scroll.x, rc.bottom + m_scroll.y), pBrush);
}

void CScrollView::ResizeParentToFit(BOOL bShrinkOnly)
{
    CFrameWnd* pFrame = GetParentFrame();
    if (!pFrame || !VxIsLive(m_hWnd))
        return;
    CRect client;
    GetClientRect(&client);
    CSize want = m_totalDev;
    // When only shrinking is allowed, the wanted size is capped at the present one. A client width
    // of 500 with content of 800 then stays as it is, while content of 300 narrows the frame by
    // 200.
    if (bShrinkOnly) {
        if (client.Width() < want.cx)
            want.cx = client.Width();
        if (client.Height() < want.cy)
            want.cy = client.Height();
    }
    // The frame grows or shrinks by what the view's client area lacks or has too much.
    int dx = want.cx - client.Width();
    int dy = want.cy - client.Height();
    if (dx == 0 && dy == 0)
        return;
    CRect frame;
    pFrame->GetWindowRect(&frame);
    pFrame->SetWindowPos(nullptr, 0, 0, frame.Width() + dx, frame.Height() + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pFrame->RecalcLayout();
    // The new client size may have made a bar unnecessary or needed, so they are computed again
    // after the layout.
    UpdateBars();
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    CView::OnPrepareDC(pDC, pInfo);
    if (!pDC)
        return;
    pDC->SetMapMode(m_nMapMode ? m_nMapMode : MM_TEXT);
    // The scroll offset applies to the screen alone. With print information present the origin
    // stays put, so a page does not start at wherever the user had scrolled to.
    if (!pInfo)
        pDC->SetViewportOrg(-m_scroll.x, -m_scroll.y);
}

void CScrollView::CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType) { CView::CalcWindowRect(lpClientRect, nAdjustType); }

void CScrollView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    UpdateBars();
}

namespace {
// Turns a scroll bar code into a signed distance. Tracking the thumb to 120 from position 100
// gives 20, and an unknown code gives 0, which OnScrollBy treats as no movement.
int ScrollDelta(UINT code, UINT pos, int cur, int line, int page, int max)
{
    switch (code) {
    case SB_LINEUP: return -line;
    case SB_LINEDOWN: return line;
    case SB_PAGEUP: return -page;
    case SB_PAGEDOWN: return page;
    case SB_TOP: return -cur;
    case SB_BOTTOM: return max - cur;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return static_cast<int>(pos) - cur;
    default: return 0;
    }
}
} // namespace

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    CRect rc;
    GetClientRect(&rc);
    // Line and page steps are at least one pixel, because the tenth-of-a-tenth default rounds to 0
    // for small content and the arrows would then do nothing.
    OnScrollBy(CSize(ScrollDelta(nSBCode, nPos, m_scroll.x, std::max<LONG>(1, m_lineDev.cx), std::max<LONG>(1, m_pageDev.cx),
                                 std::max<LONG>(0, m_totalDev.cx - rc.Width())), 0));
}

void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    CRect rc;
    GetClientRect(&rc);
    OnScrollBy(CSize(0, ScrollDelta(nSBCode, nPos, m_scroll.y, std::max<LONG>(1, m_lineDev.cy), std::max<LONG>(1, m_pageDev.cy),
                                    std::max<LONG>(0, m_totalDev.cy - rc.Height()))));
}

// ---------------------------------------------------------------------------------------------
// Control views

IMPLEMENT_DYNCREATE(CCtrlView, CView)
IMPLEMENT_DYNCREATE(CListView, CCtrlView)
IMPLEMENT_DYNCREATE(CTreeView, CCtrlView)

BEGIN_MESSAGE_MAP(CCtrlView, CView)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CCtrlView::CCtrlView(LPCTSTR lpszClass, DWORD dwStyle) : m_strClass(lpszClass), m_dwDefaultStyle(dwStyle) {}
CCtrlView::CCtrlView() : m_dwDefaultStyle(0) {}

BOOL CCtrlView::PreCreateWindow(CREATESTRUCT& cs)
{
    // The class has to be set before the base call, which fills in the plain view class when it
    // finds none.
    cs.lpszClass = m_strClass;
    cs.style |= m_dwDefaultStyle;
    return CView::PreCreateWindow(cs);
}

void CCtrlView::OnDraw(CDC*) {}

// The control paints itself.
void CCtrlView::OnPaint() { Default(); }

CListView::CListView() : CCtrlView(WC_LISTVIEW, 0) {}

BOOL CListView::PreCreateWindow(CREATESTRUCT& cs) { return CCtrlView::PreCreateWindow(cs); }

CTreeView::CTreeView() : CCtrlView(WC_TREEVIEW, 0) {}

BOOL CTreeView::PreCreateWindow(CREATESTRUCT& cs) { return CCtrlView::PreCreateWindow(cs); }

// ---------------------------------------------------------------------------------------------
// Form views

IMPLEMENT_DYNAMIC(CFormView, CScrollView)

BEGIN_MESSAGE_MAP(CFormView, CScrollView)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CFormView::CFormView(LPCTSTR lpszTemplateName) : m_lpszTemplateName(lpszTemplateName)
{
    // A numeric resource name carries the template id itself. Create looks the template up by
    // m_nIDTemplate, so a form needs that id to be non-zero.
    if (IS_INTRESOURCE(lpszTemplateName)) {
        m_nIDTemplate = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
        m_nIDHelp = m_nIDTemplate;
    }
}

CFormView::CFormView(UINT nIDTemplate) : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDTemplate(nIDTemplate)
{
    m_nIDHelp = nIDTemplate;
}

BOOL VxBuildDialogWindow(CWnd* pObject, const VxDialogTemplate* t, HWND hParent, bool bChild, const RECT* pPlace, UINT nID,
                         void* pParams);

// The class and window names are ignored, since the template describes the window. Creation fails
// without a template or a parent.
BOOL CFormView::Create(LPCTSTR, LPCTSTR, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID, void* pContext)
{
    const VxDialogTemplate* t = m_nIDTemplate ? VxFindDialogTemplate(m_nIDTemplate) : nullptr;
    if (!t || !pParentWnd)
        return FALSE;
    (void)dwStyle;
    if (!VxBuildDialogWindow(this, t, pParentWnd->GetSafeHwnd(), true, &rect, nID, pContext))
        return FALSE;
    // The form scrolls over the template's size.
    SetScrollSizes(MM_TEXT, CSize(VxDialogX(m_hWnd, t->cx), VxDialogY(m_hWnd, t->cy)));
    // The form is shown last, once its controls and scroll sizes are in place, and without being
    // activated.
    if (dwStyle & WS_VISIBLE)
        ShowWindow(SW_SHOWNA);
    return TRUE;
}

int CFormView::OnCreate(LPCREATESTRUCT lpcs) { return CScrollView::OnCreate(lpcs); }

void CFormView::OnInitialUpdate()
{
    // The controls are filled from the members before the first update, so OnUpdate overrides find
    // them holding the object's data.
    UpdateData(FALSE);
    CScrollView::OnInitialUpdate();
}

void CFormView::OnDraw(CDC*) {}

BOOL CFormView::PreTranslateMessage(MSG* pMsg) { return CScrollView::PreTranslateMessage(pMsg); }
