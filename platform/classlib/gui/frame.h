// Frame windows with their control bars (toolbars, status bar), the static splitter and the
// creation context that ties a frame's views to a document.
#pragma once

#include "platform/classlib/gui/menu.h"
#include "platform/classlib/gui/wnd.h"

#include <string>
#include <vector>

// Surrounds a client area with control bars and carries commands between them, the views and the
// document. A frame keeps bare pointers to its bars and to its active view; each bar answers
// CalcFixedLayout with the space it wants and OnUpdateCmdUI with a refresh of its items. The
// creation context travels from Create or LoadFrame through OnCreateClient to the code that makes
// the views. A splitter can stand where a single view would, dividing that area into rows and
// columns of panes.
class CView;
class CDocument;
class CDocTemplate;
class CFrameWnd;
class CControlBar;

// What a frame passes to the views it creates: the five pointers of the class library.
struct CCreateContext {
    // All five pointers start null, so a creator sets just those that apply. The struct owns none
    // of them.
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// Control bar styles
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
// The four alignment bits together, for use as a mask: 0x1000 + 0x2000 + 0x4000 + 0x8000.
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_BORDER_3D 0x0080L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_SIZE_DYNAMIC 0x0004L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_FLOATING 0x0001L
#define CBRS_GRIPPER 0x00400000L
// Top and bottom give 0xA000, left and right 0x5000; a bar whose style meets this mask runs
// horizontally.
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_ORIENT_ANY (CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT)
// Covers the low 16 bits plus CBRS_GRIPPER. WS_CHILD and WS_VISIBLE lie outside it, so the mask
// can separate bar styles from window styles passed in the same DWORD.
#define CBRS_ALL 0x0040FFFFL
#define CBRS_NOALIGN 0x00000000L
// The border goes on the side opposite the alignment, the one facing the client area: here 0x1000
// | 0x0400 = 0x1400.
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)

// Toolbar button styles
#define TBBS_BUTTON 0x0000L
#define TBBS_SEPARATOR 0x0001L
#define TBBS_CHECKBOX 0x0002L
#define TBBS_GROUP 0x0004L
// Contains the TBBS_CHECKBOX bit, so a test for that bit also finds grouped buttons.
#define TBBS_CHECKGROUP (TBBS_GROUP | TBBS_CHECKBOX)
// States sit above the low 16 bits and button kinds within them, so one value carries both: a
// checked check box is 0x00010002. Changing a state must keep the kind bits.
#define TBBS_CHECKED 0x00010000L
#define TBBS_INDETERMINATE 0x00100000L
#define TBBS_DISABLED 0x00040000L
#define TBBS_PRESSED 0x01000000L

// Status bar pane styles
#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS 0x0100
#define SBPS_POPOUT 0x0200
#define SBPS_OWNERDRAW 0x1000
#define SBPS_DISABLED 0x04000000
// A pane with this style takes the width that the other panes leave over.
#define SBPS_STRETCH 0x08000000

// Frame styles
#define FWS_ADDTOTITLE 0x00008000L
// The frame styles use the low word, which Windows leaves to the window class, so they can be
// combined with WS_OVERLAPPEDWINDOW, whose bits are all in the high word.
#define FWS_PREFIXTITLE 0x00004000L
#define FWS_SNAPTOBARS 0x00002000L

// The literal does not fit a signed int and is unsigned; the cast makes it the smallest int, so it
// can be used as a coordinate in signed fields.
#define CW_USEDEFAULT (static_cast<int>(0x80000000))

// Help context bases of the class library.
#define HID_BASE_COMMAND 0x00010000UL
// The bases differ in the high word, so adding a 16-bit identifier cannot make two kinds collide:
// command 100 becomes 0x00010064, resource 100 becomes 0x00020064.
#define HID_BASE_RESOURCE 0x00020000UL
#define HID_BASE_PROMPT 0x00030000UL
#define HID_BASE_NCAREAS 0x00040000UL
#define HID_BASE_CONTROL 0x00050000UL

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar();
    ~CControlBar() override;

    int GetCount() const;
    DWORD GetBarStyle();
    void SetBarStyle(DWORD dwStyle);
    // Off by default because bars are usually members of their frame. Set it only for a bar made
    // with new, which is then deleted once its window is gone.
    BOOL m_bAutoDelete = FALSE;
    void EnableDocking(DWORD dwDockStyle);
    CFrameWnd* GetDockingFrame() const;
    // Constant, so CBRS_FLOATING in a bar's style has no effect on this answer.
    BOOL IsFloating() const { return FALSE; }
    BOOL IsVisible() const;

    // The size the bar takes in its frame's layout.
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    // pTarget is where the handlers are looked up. With bDisableIfNoHndler set, an item whose
    // command nobody handles is shown disabled. Being pure, it makes every concrete bar supply its
    // own refresh.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;
    void PostNcDestroy() override;

    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;
    CFrameWnd* m_pDockSite = nullptr;
    int m_cxLeftBorder = 6, m_cxRightBorder = 6, m_cyTopBorder = 2, m_cyBottomBorder = 2;

protected:
    BOOL VxCreateBar(CWnd* pParentWnd, DWORD dwStyle, UINT nID, LPCTSTR className);
    void VxDrawBorders(CDC* pDC, CRect& rect);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    void SetSizes(SIZE sizeButton, SIZE sizeImage);
    void SetHeight(int cyHeight);
    BOOL LoadToolBar(UINT nIDResource);
    BOOL LoadToolBar(LPCTSTR lpszResourceName);
    BOOL LoadBitmap(UINT nIDResource);
    BOOL LoadBitmap(LPCTSTR lpszResourceName);
    BOOL SetBitmap(HBITMAP hbmImageWell);
    // nIDCount must match the array, since the pointer carries no length. Separators use up no
    // picture: for the ids A, ID_SEPARATOR, B the images are 0 for A and 1 for B.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);

    // Gives -1 when no button has the identifier; check for that before using the result as an
    // index.
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    virtual void GetItemRect(int nIndex, LPRECT lpRect) const;
    UINT GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, UINT nStyle);
    void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;
    // A separator's iImage is its width in pixels.
    void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
    // Hides the base function, which is not virtual: a call through a CControlBar pointer reaches
    // the base version instead.
    int GetCount() const;

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

    // The text a tool tip shows for a button (the part of its string after the line break).
    CString VxToolTipText(int nIndex) const;
    // A click on a button as the mouse gives it.
    void VxClickButton(int nIndex);

protected:
    struct Button {
        UINT nID = 0;
        UINT nStyle = TBBS_BUTTON;
        // Its meaning depends on nStyle, so test for TBBS_SEPARATOR before using it as a picture
        // index.
        int iImage = 0;
    };
    std::vector<Button> m_buttons;
    // Leaves 23 - 16 = 7 pixels across and 22 - 15 = 7 down around the default image for the
    // button's edges.
    CSize m_sizeButton{23, 22};
    CSize m_sizeImage{16, 15};
    HBITMAP m_hbmImageWell = nullptr;
    // -1 stands for no button, since 0 is a valid index; the same holds for m_nHot.
    int m_nPressed = -1;
    int m_nHot = -1;
    void VxLayoutButtons();
    std::vector<CRect> m_rects;
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    // A press can end without a button-up, for example when a dialog opens and Windows cancels the
    // mouse capture, so this path has to end it as well.
    afx_msg LRESULT OnCancelModeMsg(WPARAM, LPARAM);
    afx_msg LRESULT OnMouseLeaveMsg(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
    // Panes: ID_SEPARATOR is the stretching message pane; any other id is sized by and starts
    // with the text of its string.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);

    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    void GetPaneText(int nIndex, CString& rString) const;
    CString GetPaneText(int nIndex) const;
    // Pass FALSE for bUpdate to change several panes before one repaint.
    BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
    void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    UINT GetPaneStyle(int nIndex) const;
    void SetPaneStyle(int nIndex, UINT nStyle);
    int GetCount() const;

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    struct Pane {
        UINT nID = 0;
        UINT nStyle = 0;
        int cxText = 0;
        CString text;
    };
    std::vector<Pane> m_panes;
    // Returned by value and not kept in the class, so the result reflects the panes at the time of
    // the call; the toolbar stores its rectangles in m_rects instead.
    std::vector<CRect> VxPaneRects() const;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetText(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// ---------------------------------------------------------------------------------------------

class CFrameWnd : public CWnd {
    // Lets a document template make the frame from its runtime class alone, which is why the
    // constructor takes no arguments.
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    static const CRect rectDefault;

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
                DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
    // Creates the frame with the menu, accelerators, icon and title of one resource id.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    BOOL LoadAccelTable(LPCTSTR lpszResourceName);
    BOOL LoadAccelTable(UINT nIDResource);

    CView* GetActiveView() const;
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame();
    // The default identifier marks the window as the pane that gets the space left by the bars.
    // CSplitterWnd::CreateStatic has the same default, so a splitter can take the view's place.
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

    virtual void RecalcLayout(BOOL bNotify = TRUE);
    // -1 leaves the choice of show command to the frame's present state, such as restoring it when
    // minimized.
    virtual void ActivateFrame(int nCmdShow = -1);
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    void UpdateFrameTitleForDocument(LPCTSTR lpszDocName);
    void SetTitle(LPCTSTR lpszTitle);
    CString GetTitle() const;

    void EnableDocking(DWORD dwDockStyle);
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    // With bDelay set the layout is put off, so several bars can be switched with one
    // recalculation at the end.
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    CControlBar* GetControlBar(UINT nID);
    // Stores the bare pointer, so VxRemoveControlBar must run before the bar object goes away.
    void VxAddControlBar(CControlBar* pBar);
    void VxRemoveControlBar(CControlBar* pBar);

    void SetMessageText(LPCTSTR lpszText);
    void SetMessageText(UINT nID);
    // A command's string has two parts split by a line break: from "Open a file\nOpen" the message
    // is "Open a file", while "Open" is left for the tool tip.
    virtual void GetMessageString(UINT nID, CString& rMessage) const;
    CWnd* GetMessageBar();

    // In the library's routing the active view, and through it the document, comes before the
    // frame itself and then the application, so the most specific handler wins.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The place to build a splitter instead of the single view. It runs while the frame is being
    // created, and FALSE makes that creation fail.
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // By the library's rule the frame object deletes itself here, so it must come from new and
    // must not be touched after its window is destroyed.
    void PostNcDestroy() override;
    void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;

    // Runs every update rule of the frame's control bars and menus now, as idle time does.
    void VxUpdateCommandUI();

    // While TRUE, items of an opening menu that have no command handler are disabled; set it to
    // FALSE to control them by hand.
    BOOL m_bAutoMenuEnable = TRUE;
    UINT m_nIDHelp = 0;
    HACCEL m_hAccelTable = nullptr;
    CString m_strTitle;
    CMenu m_menuDefault;
    // The identifier whose message is wanted now, kept apart from the one last shown so that the
    // message line changes only when the two differ.
    UINT m_nIDTracking = 0;
    UINT m_nIDLastMessage = 0;
    CView* m_pViewActive = nullptr;
    std::vector<CControlBar*> m_listControlBars;
    DWORD m_dwDockStyle = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    // nID is the identifier of the bar itself. FALSE means the command was not handled here and
    // may be routed on.
    afx_msg BOOL OnBarCheck(UINT nID);
    afx_msg void OnUpdateKeyIndicator(CCmdUI* pCmdUI);
    afx_msg void OnHelp();
    afx_msg void OnHelpFinder();
    afx_msg void OnHelpIndex();
    afx_msg void OnContextHelp();
    afx_msg void OnHelpUsing();
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMenuSelectMsg(WPARAM wParam, LPARAM lParam);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    DECLARE_MESSAGE_MAP()
};

class CMiniFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMiniFrameWnd)
public:
    CMiniFrameWnd();
    // Hides CFrameWnd::Create and ends differently: the last argument is a window identifier, and
    // there is no menu or creation context.
    BOOL Create(LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd = nullptr, UINT nID = 0);
    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd = nullptr, UINT nID = 0);
};

#define SPLS_DYNAMIC_SPLIT 0x0001

class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    CSplitterWnd();
    ~CSplitterWnd() override;

    // Fixes the number of rows and columns. Every pane then needs its own CreateView call before
    // the splitter is shown.
    BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                      UINT nID = AFX_IDW_PANE_FIRST);
    virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    // Records the sizes only; call RecalcLayout afterwards to move the panes. A row that would get
    // less than cyMin is not shown.
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetColumnInfo(int col, int cxIdeal, int cxMin);
    CWnd* GetPane(int row, int col) const;
    BOOL IsChildPane(CWnd* pWnd, int* pRow, int* pCol);
    // The library numbers panes 16 to a row from AFX_IDW_PANE_FIRST: row 1, column 2 is 16 + 2 =
    // 18 above it.
    int IdFromRowCol(int row, int col) const;
    virtual CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr);
    virtual void SetActivePane(int row, int col, CWnd* pWnd = nullptr);
    virtual void RecalcLayout();

    int m_cxSplitter = 7;
    int m_cySplitter = 7;

protected:
    struct RowColInfo {
        int nMinSize = 0;
        // The size asked for, as opposed to nCurSize, the size the last layout could give; keeping
        // both lets a pane regain its size when the window grows again.
        int nIdealSize = 0;
        int nCurSize = 0;
    };
    int m_nRows = 0, m_nCols = 0;
    std::vector<RowColInfo> m_rows, m_cols;
    // -1 while no column bar is being dragged; m_nDragRow does the same for rows.
    int m_nDragCol = -1;
    int m_nDragRow = -1;
    int m_nDragStart = 0;
    // Together with m_nDragStart this lets a move be worked out from the whole distance since the
    // button went down, so rounding or limits do not add up: 200 with 30 pixels of travel gives
    // 230.
    int m_nDragOrigSize = 0;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()
};
