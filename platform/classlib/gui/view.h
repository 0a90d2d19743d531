// Views: the window that shows a document, with scrolling, control-based and dialog-based kinds.
#pragma once

#include "platform/classlib/gui/controls.h"
#include "platform/classlib/gui/frame.h"

class CDocument;
// The view classes use it only through pointers, so this declaration is enough until the
// definition at the end.
struct CPrintInfo;

// Abstract because OnDraw is pure: a concrete view must supply its drawing. The printing handlers
// take the same kind of device context as OnDraw, with a CPrintInfo beside it.
class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    virtual BOOL IsSelected(const CObject* pDocItem) const;
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnDraw(CDC* pDC) = 0;
    // pInfo is null when the context is for the screen. An override adjusts the context before
    // OnDraw sees it, which is how a scrolling view shifts its origin.
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd);
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    // The print dialog (under a test, the test's answer); FALSE when the user cancels.
    BOOL DoPreparePrinting(CPrintInfo* pInfo);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void PostNcDestroy() override;
    void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0) override;

    // Null until a document is attached, and a view can run without one, so callers of GetDocument
    // must allow for nullptr.
    CDocument* m_pDocument = nullptr;

protected:
    // Lets CDocument reach the protected members; m_pDocument is public and would not need it.
    friend class CDocument;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg LRESULT OnInitialUpdateMsg(WPARAM, LPARAM);
    afx_msg void OnFilePrint();
    DECLARE_MESSAGE_MAP()
};

class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
public:
    CScrollView();

    // Default for both the page and the line argument of SetScrollSizes, so a caller may give just
    // the map mode and the total size.
    static const SIZE sizeDefault;
    void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = sizeDefault,
                        const SIZE& sizeLine = sizeDefault);
    void SetScaleToFitSize(SIZE sizeTotal);
    CPoint GetScrollPosition() const;
    CPoint GetDeviceScrollPosition() const;
    void GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const;
    // Returns the logical size, in units of the map mode, not the pixel size kept in m_totalDev.
    CSize GetTotalSize() const { return m_totalLog; }
    void ScrollToPosition(POINT pt);
    void FillOutsideRect(CDC* pDC, CBrush* pBrush);
    // Resizes the parent frame so the view fits its whole scroll size.
    void ResizeParentToFit(BOOL bShrinkOnly = TRUE);

    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0) override;

protected:
    // 0 is none of the MM_ modes, which start at MM_TEXT = 1, so it marks a view whose scroll
    // sizes have not been set.
    int m_nMapMode = 0;
    // The total is kept in logical and in device units, page and line steps in device units alone.
    // A change of map mode or total must renew them together.
    CSize m_totalLog, m_totalDev, m_pageDev, m_lineDev;
    CPoint m_scroll;
    void UpdateBars();
    // With bDoScroll FALSE the class library's convention is to report whether a scroll is
    // possible without moving anything.
    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    DECLARE_MESSAGE_MAP()
};

// A view whose window is a control of a given class.
class CCtrlView : public CView {
    DECLARE_DYNCREATE(CCtrlView)
public:
    CCtrlView(LPCTSTR lpszClass, DWORD dwStyle);
    CCtrlView();
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDraw(CDC* pDC) override;

protected:
    CString m_strClass;
    // Has no initializer, unlike most fields here, so both constructors must set it.
    DWORD m_dwDefaultStyle;
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class CListView : public CCtrlView {
    DECLARE_DYNCREATE(CListView)
public:
    CListView();
    // Creates no separate control object: the reference is the view itself, seen as a CListCtrl,
    // because the view's own window is the list control. It stays valid just as long as the view
    // does, and calls need the window to exist.
    CListCtrl& GetListCtrl() const { return *reinterpret_cast<CListCtrl*>(const_cast<CListView*>(this)); }
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};

class CTreeView : public CCtrlView {
    DECLARE_DYNCREATE(CTreeView)
public:
    CTreeView();
    // Same arrangement as CListView::GetListCtrl, with the view's window being the tree control.
    CTreeCtrl& GetTreeCtrl() const { return *reinterpret_cast<CTreeCtrl*>(const_cast<CTreeView*>(this)); }
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};

// A view laid out from a dialog template, with dialog data exchange.
class CFormView : public CScrollView {
    DECLARE_DYNAMIC(CFormView)
public:
    explicit CFormView(LPCTSTR lpszTemplateName);
    // Takes an integer template identifier, as the test's form pane does with IDD_FORM; the other
    // constructor takes a name.
    explicit CFormView(UINT nIDTemplate);

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, void* pContext = nullptr) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    UINT m_nIDHelp = 0;

protected:
    // A bare pointer that owns nothing, so a name passed in as text must stay alive until the
    // template has been loaded.
    LPCTSTR m_lpszTemplateName = nullptr;
    UINT m_nIDTemplate = 0;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    DECLARE_MESSAGE_MAP()
};

// Printing is not offered; the structure exists for the views' print handlers.
struct CPrintInfo {
    BOOL m_bPreview = FALSE;
    BOOL m_bDirect = FALSE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 1;
    CString m_strPageDesc;
    CRect m_rectDraw;
    void SetMinPage(UINT nMinPage) { m_nMinPage = nMinPage; }
    void SetMaxPage(UINT nMaxPage) { m_nMaxPage = nMaxPage; }
    // With m_nMaxPage the default range is 1 to 65535, an open end for handlers that do not set a
    // page count.
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 0xFFFF;
};
