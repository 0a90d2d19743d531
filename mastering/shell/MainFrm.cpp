/*
 * Builds the main window's bars and offers its panes a way to change the menu, toolbar, tip and
 * status text. The client area is created inside CFrameWnd::OnCreate, before the bars, so the tip
 * methods check that the text field has a window. OnCreateClient leaves the creation context in
 * the application object for panes made later. After that the frame mostly reacts to calls:
 * m_nToolBarId records the toolbar now loaded, and g_bInternalDrag selects the wording of drag
 * messages.
 */
#include "mastering/shell/MainFrm.h"

#include "mastering/model/VEXMARADoc.h"
#include "mastering/recording/ReaderTools.h"
#include "mastering/shell/VexmaraApp.h"
#include "mastering/shell/VexmaraView.h"
#include "mastering/shell/resource.h"

#include <algorithm>

BOOL g_bInternalDrag = FALSE;

namespace {

// The leading separator becomes the stretching message pane. The other ids also name string
// resources, whose text sets the width of their panes.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_VOLUME, ID_INDICATOR_DIR};
constexpr DWORD kBarStyle = CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
// These ids mark the toolbar slots reserved for the picture and the text; the static controls laid
// over them are created separately.
constexpr UINT kTipPictureId = 101;
constexpr UINT kTipTextId = 102;
constexpr DWORD kHelpTip = 6;

} // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_GETMINMAXINFO()
    ON_COMMAND(ID_RECORDER_DISC_INFO, OnDiscInfo)
    ON_COMMAND(ID_RECORDER_EJECT, OnEject)
    ON_COMMAND(ID_VIEW_TIPBAR, OnToggleTipBar)
    ON_UPDATE_COMMAND_UI(ID_VIEW_TIPBAR, OnUpdateToggleTipBar)
    ON_COMMAND(ID_TIP_SHOW_ME, OnTipHelp)
    ON_COMMAND(ID_HELP_FINDER, CFrameWnd::OnHelpFinder)
    ON_COMMAND(ID_HELP, CFrameWnd::OnHelp)
    ON_COMMAND(ID_CONTEXT_HELP, CFrameWnd::OnContextHelp)
    ON_COMMAND(ID_DEFAULT_HELP, CFrameWnd::OnHelpFinder)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : m_pSearchResults(nullptr), m_nToolBarId(IDR_MAINFRAME) {}

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    // Has to come before the bars are created, since both creation methods dock their bar to this
    // frame.
    EnableDocking(CBRS_ALIGN_ANY);
    if (!CreateMainToolBar() || !CreateTipBar())
        return -1;
    if (!m_wndStatusBar.Create(this) ||
        !m_wndStatusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
        return -1;
    ShowControlBar(&m_wndTipBar, TRUE, FALSE);
    return 0;
}

BOOL CMainFrame::CreateMainToolBar()
{
    if (!m_wndToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
        return FALSE;
    // MergePaneMenu compares against this value to avoid loading the same toolbar again.
    m_nToolBarId = IDR_MAINFRAME;
    m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | kBarStyle);
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    return TRUE;
}

// The tip field is 750 pixels wide, or as wide as the longest tip when this display's Arial is
// wider, so that no tip is cut off.
int CMainFrame::TipFieldWidth()
{
    // The added 8 pixels are a margin: a tip measuring 760 gives 768, while one of 740 gives 748
    // and leaves the width at 750.
    int width = 750;
    if (!m_fontTip.GetSafeHandle())
        return width;
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_fontTip);
    // Relies on the tip strings having consecutive ids from IDS_TIP_DATA_TRACK to IDS_TIP_START; a
    // tip outside that range isn't measured.
    for (UINT id = IDS_TIP_DATA_TRACK; id <= IDS_TIP_START; ++id) {
        CString tip;
        tip.LoadString(id);
        width = std::max(width, static_cast<int>(dc.GetTextExtent(tip).cx) + 8);
    }
    // The font must be out of the device context before the context is released.
    dc.SelectObject(old);
    return width;
}

BOOL CMainFrame::CreateTipBar()
{
    // Created first because TipFieldWidth measures with it and the text field uses it at the end.
    // The negative height asks for a character height of 12 units.
    m_fontTip.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 3, 2, 1, 0x22, "Arial");
    if (!m_wndTipBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR) ||
        !m_wndTipBar.LoadToolBar(IDR_TIPBAR))
        return FALSE;
    // Slots 0 and 2 are separators widened to hold the picture and the text, slots 1 and 3 are
    // gaps, and slot 4 is the real button.
    const UINT items[] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_TIP_SHOW_ME};
    if (!m_wndTipBar.SetButtons(items, static_cast<int>(std::size(items))))
        return FALSE;
    // For a separator the last argument is a width in pixels, not an image index. All widths must
    // be set before GetItemRect is asked for positions.
    m_wndTipBar.SetButtonInfo(0, kTipPictureId, TBBS_SEPARATOR, 16);
    m_wndTipBar.SetButtonInfo(1, ID_SEPARATOR, TBBS_SEPARATOR, 12);
    m_wndTipBar.SetButtonInfo(2, kTipTextId, TBBS_SEPARATOR, TipFieldWidth());
    m_wndTipBar.SetButtonInfo(3, ID_SEPARATOR, TBBS_SEPARATOR, 12);

    CRect rect;
    m_wndTipBar.GetItemRect(0, &rect);
    rect.top = 2;
    rect.bottom = 17;
    if (!m_wndTipBar.m_wndPicture.Create(nullptr, WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE, rect,
                                          &m_wndTipBar, 0xFFFF))
        return FALSE;
    // A missing bitmap only leaves the picture empty; the bar is still created.
    if (HBITMAP hBulb = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDB_TIP_BULB)))
        m_wndTipBar.m_wndPicture.SetBitmap(hBulb);

    m_wndTipBar.GetItemRect(2, &rect);
    rect.top = 2;
    rect.bottom = 24;
    if (!m_wndTipBar.m_wndText.Create("Tip", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, rect, &m_wndTipBar, 0xFFFF))
        return FALSE;

    m_wndTipBar.SetBarStyle(m_wndTipBar.GetBarStyle() | kBarStyle);
    m_wndTipBar.EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndTipBar);

    // The control doesn't own the font, so m_fontTip must live as long as the field uses it.
    if (m_fontTip.GetSafeHandle())
        m_wndTipBar.m_wndText.SetFont(&m_fontTip);
    SetTipText(IDS_TIP_START);
    return TRUE;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext)
{
    // The panes create their page views with this context, so they attach to the document.
    if (CVEXMARAApp* app = GetVexmaraApp()) {
        // The structure is copied, so it remains usable after this call. It is set before the base
        // call, which creates the view.
        if (pContext)
            app->m_CreateContext = *pContext;
        else
            app->m_CreateContext = CCreateContext{};
    }
    return CFrameWnd::OnCreateClient(lpcs, pContext);
}

// Looks at direct children only and returns the first match, or null.
CVEXMARAView* CMainFrame::GetMainView() const
{
    for (CWnd* pChild = GetWindow(GW_CHILD); pChild; pChild = pChild->GetWindow(GW_HWNDNEXT))
        if (auto* view = dynamic_cast<CVEXMARAView*>(pChild))
            return view;
    return nullptr;
}

// The entry takes over the title of the loaded menu, so the next call must pass that new title.
// The comparison ignores case but includes any ampersand in the text.
void CMainFrame::MergePaneMenu(CMenu& paneMenu, LPCSTR pszCurrentTitle, UINT nIDMenu)
{
    CMenu* pMenu = GetMenu();
    if (!pMenu)
        return;
    paneMenu.DestroyMenu();
    if (!paneMenu.LoadMenu(nIDMenu))
        return;
    CMenu* pSource = paneMenu.GetSubMenu(0);
    CString sourceTitle;
    paneMenu.GetMenuString(0, sourceTitle, MF_BYPOSITION);
    const UINT count = pMenu->GetMenuItemCount();
    for (UINT i = 0; i < count && pSource; ++i) {
        char text[81] = {};
        pMenu->GetMenuString(i, text, 80, MF_BYPOSITION);
        if (CString(text).CompareNoCase(pszCurrentTitle) != 0)
            continue;
        CMenu* pPopup = pMenu->GetSubMenu(static_cast<int>(i));
        if (!pPopup)
            break;
        pMenu->ModifyMenu(i, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(pPopup->GetSafeHmenu()), sourceTitle);
        // Removing position 0 repeatedly is needed because the remaining items move up each time.
        while (pPopup->GetMenuItemCount() > 0)
            pPopup->RemoveMenu(0, MF_BYPOSITION);
        const UINT items = pSource->GetMenuItemCount();
        for (UINT k = 0; k < items; ++k) {
            const UINT id = pSource->GetMenuItemID(static_cast<int>(k));
            // A separator reports id 0.
            if (id == 0) {
                pPopup->AppendMenu(MF_SEPARATOR);
            } else {
                CString itemText;
                pSource->GetMenuString(k, itemText, MF_BYPOSITION);
                pPopup->AppendMenu(MF_STRING, id, itemText);
            }
        }
        break;
    }
    // Windows doesn't repaint the menu bar by itself after a change to its entries.
    DrawMenuBar();
    const UINT toolbar = nIDMenu == IDR_TRACK_MENU ? IDR_TRACK_TOOLBAR : IDR_MAINFRAME;
    // The id is updated only after a successful load, so a failed load is tried again on the next
    // call.
    if (toolbar != m_nToolBarId && m_wndToolBar.LoadToolBar(toolbar)) {
        m_nToolBarId = toolbar;
        RecalcLayout();
        m_wndToolBar.Invalidate();
    }
}

void CMainFrame::SetTipText(UINT nIDString)
{
    CStatic& field = m_wndTipBar.m_wndText;
    if (!::IsWindow(field.m_hWnd))
        return;
    {
        // The inner block releases the device context before the new text is set. The fill wipes
        // the old tip so that a shorter one leaves no remains.
        CClientDC dc(&field);
        CRect rect;
        field.GetClientRect(&rect);
        dc.FillSolidRect(&rect, RGB(192, 192, 192));
    }
    CString text;
    text.LoadString(nIDString);
    field.SetWindowText(text);
}

CString CMainFrame::GetTipText() const
{
    CString text;
    if (::IsWindow(m_wndTipBar.m_wndText.m_hWnd))
        m_wndTipBar.m_wndText.GetWindowText(text);
    return text;
}

// An internal drag shows text only for action 2 with a target, worded as a copy while Ctrl is down
// and as a move otherwise; other cases blank the message. A drag from outside shows the target, or
// the idle message without one.
void CMainFrame::SetDragStatusText(int nAction, LPCSTR pszTarget)
{
    const CString target = pszTarget ? pszTarget : "";
    CString text;
    if (g_bInternalDrag) {
        if (!target.IsEmpty() && nAction == 2)
            AfxFormatString1(text, GetKeyState(VK_CONTROL) < 0 ? IDS_COPYING_TO : IDS_MOVING_TO, target);
    } else if (target.IsEmpty()) {
        text.LoadString(AFX_IDS_IDLEMESSAGE);
    } else {
        text = target;
    }
    SetMessageText(text);
}

// The leading :: in the body picks the global function; without it this method would call itself
// without end.
void CMainFrame::ShowDiscInfoSheet(CWnd* pParent)
{
    // The sheet waits for a recorder (Retry or Cancel) before it reads the disc.
    ::ShowDiscInfoSheet(pParent);
}

// Empties the document's result list and forgets the window pointer, without destroying the
// window. A second call does nothing.
void CMainFrame::OnSearchResultsClosed()
{
    if (!m_pSearchResults)
        return;
    if (auto* doc = dynamic_cast<CVEXMARADoc*>(GetActiveDocument()))
        doc->m_SearchResultList.RemoveAll();
    m_pSearchResults = nullptr;
}

void CMainFrame::OnDiscInfo()
{
    ShowDiscInfoSheet(this);
}

void CMainFrame::OnEject()
{
    if (CVEXMARAApp* app = GetVexmaraApp())
        app->m_Recorder.OpenTray(0);
}

void CMainFrame::OnToggleTipBar()
{
    ShowControlBar(&m_wndTipBar, !m_wndTipBar.IsWindowVisible(), FALSE);
}

void CMainFrame::OnUpdateToggleTipBar(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

void CMainFrame::OnTipHelp()
{
    AfxGetApp()->WinHelp(kHelpTip, HELP_CONTEXT);
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    // The limits apply to the whole window, borders included, in pixels.
    lpMMI->ptMinTrackSize.x = 340;
    lpMMI->ptMinTrackSize.y = 470;
}
