// Frame windows, toolbars, status bars and the static splitter.
#include "platform/classlib/gui/src/peers.h"

#include <algorithm>
#include <cstring>

// Implements frame windows and what sits inside them: toolbars, status bars and a static splitter.
// A bar registers with its frame when created, and the frame's RecalcLayout gives each visible bar
// a strip of the client area and the main pane the rest. Commands reach the active view first,
// then the frame, then the application. WM_IDLEUPDATECMDUI makes visible bars ask along that route
// how their items should look, through small CCmdUI adapters. Frame and bars hold raw pointers to
// each other, so each destructor unhooks the other side. The splitter places its panes from ideal
// sizes, which dragging changes.
void VxApplyAccelerators(HWND hFrame, HACCEL hAccel);

namespace {
const char* const kBarClass = "AfxControlBar";
} // namespace

// ---------------------------------------------------------------------------------------------
// Control bars

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;

CControlBar::~CControlBar()
{
    // The frame's list holds raw pointers, so a bar that stayed in it would be walked after its
    // death by the next RecalcLayout. A frame that dies first sets m_pDockSite to null, and this
    // step is then skipped.
    if (m_pDockSite)
        m_pDockSite->VxRemoveControlBar(this);
}

int CControlBar::GetCount() const { return 0; }
DWORD CControlBar::GetBarStyle() { return m_dwStyle; }
void CControlBar::SetBarStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
void CControlBar::EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle; }
CFrameWnd* CControlBar::GetDockingFrame() const { return m_pDockSite; }
BOOL CControlBar::IsVisible() const { return (GetStyle() & WS_VISIBLE) != 0; }
// The base class asks for no room; a bar that wants a strip of the frame must override this, since
// RecalcLayout sizes bars from the result.
CSize CControlBar::CalcFixedLayout(BOOL, BOOL) { return CSize(0, 0); }

void CControlBar::PostNcDestroy()
{
    // Only a bar made with new may have m_bAutoDelete set. Nothing may touch the object after this
    // point.
    if (m_bAutoDelete)
        delete this;
}

// Creates the child window at zero size and registers the bar with a frame. Registering does not
// run the layout, so the bar gets its real place at the frame's next RecalcLayout.
BOOL CControlBar::VxCreateBar(CWnd* pParentWnd, DWORD dwStyle, UINT nID, LPCTSTR className)
{
    // One style word carries both bar flags and window styles. The CBRS_ bits stay in m_dwStyle,
    // where layout, borders and tips test them; they are stripped from the window style, where
    // Windows would read the same bits as something else.
    m_dwStyle = dwStyle & CBRS_ALL;
    DWORD style = (dwStyle & ~CBRS_ALL) | WS_CHILD;
    if (!CWnd::Create(className, nullptr, style, CRect(0, 0, 0, 0), pParentWnd, nID))
        return FALSE;
    // A parent that is not itself a frame, such as a dialog, leads to the frame further up. That
    // may be null, and the bar then works without a dock site.
    CFrameWnd* frame = pParentWnd && pParentWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(pParentWnd)
                                                                                      : GetParentFrame();
    m_pDockSite = frame;
    if (frame)
        frame->VxAddControlBar(this);
    return TRUE;
}

// Each border is an etched line two pixels thick, and the caller's rectangle shrinks by that much.
// With top 0 and bottom 30, rows 0 and 1 are the top line and rows 28 and 29 the bottom one,
// leaving 2 to 28.
void CControlBar::VxDrawBorders(CDC* pDC, CRect& rect)
{
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    if (m_dwStyle & CBRS_BORDER_TOP) {
        pDC->FillSolidRect(rect.left, rect.top, rect.Width(), 1, shadow);
        pDC->FillSolidRect(rect.left, rect.top + 1, rect.Width(), 1, light);
        rect.top += 2;
    }
    if (m_dwStyle & CBRS_BORDER_BOTTOM) {
        pDC->FillSolidRect(rect.left, rect.bottom - 2, rect.Width(), 1, shadow);
        pDC->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, light);
        rect.bottom -= 2;
    }
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM)
{
    // Hidden bars skip the work, so their items may be stale until the first update after they are
    // shown. wParam carries the flag that says whether items without a handler are to be disabled.
    if (IsVisible()) {
        CFrameWnd* target = m_pDockSite ? m_pDockSite : GetParentFrame();
        if (target)
            OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
    }
    return 0;
}

BOOL CControlBar::OnEraseBkgnd(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    // TRUE tells Windows that the background is done, so it does no erasing of its own.
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Toolbars

namespace {

// Turns the calls an update handler makes on CCmdUI into style changes on one toolbar button.
// m_nIndex names the button; CToolBar::OnUpdateCmdUI moves it along, so a single object serves the
// whole bar.
class CToolCmdUI : public CCmdUI {
public:
    explicit CToolCmdUI(CToolBar* bar) : m_bar(bar) {}
    void Enable(BOOL bOn) override
    {
        // In the CCmdUI protocol this flag says that a handler has chosen the state, so DoUpdate
        // does not apply its default of disabling a command nobody handles.
        m_bEnableChanged = TRUE;
        UINT style = m_bar->GetButtonStyle(static_cast<int>(m_nIndex));
        UINT now = bOn ? (style & ~TBBS_DISABLED) : (style | TBBS_DISABLED);
        // A button that becomes disabled must not keep looking pushed in.
        if (!bOn)
            now &= ~TBBS_PRESSED;
        // Updates run at every idle pass, so the style is written only when it differs, which
        // avoids needless repaints.
        if (now != style)
            m_bar->SetButtonStyle(static_cast<int>(m_nIndex), now);
    }
    void SetCheck(int nCheck) override
    {
        // Both bits are cleared first because the states exclude each other: 0 leaves neither, 1
        // sets checked, 2 sets indeterminate.
        UINT style = m_bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
        if (nCheck == 1)
            style |= TBBS_CHECKED;
        else if (nCheck == 2)
            style |= TBBS_INDETERMINATE;
        // A button whose handler reports a check state becomes a check box from then on, and
        // VxClickButton will flip its mark on a click.
        m_bar->SetButtonStyle(static_cast<int>(m_nIndex), style | TBBS_CHECKBOX);
    }
    // Buttons draw only their image, so text meant for a menu item with the same command is
    // dropped.
    void SetText(LPCTSTR) override {}

private:
    CToolBar* m_bar;
};

} // namespace

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_SIZE()
    ON_MESSAGE(WM_CANCELMODE, OnCancelModeMsg)
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMsg)
END_MESSAGE_MAP()

CToolBar::CToolBar() = default;
CToolBar::~CToolBar()
{
    // The toolbar owns its image strip; see SetBitmap for when ownership passes.
    if (m_hbmImageWell)
        DeleteObject(m_hbmImageWell);
}

// Buttons may be set before or after this call, because the layout works without a window and only
// asks for a repaint when there is one.
BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!VxCreateBar(pParentWnd, dwStyle, nID, kBarClass))
        return FALSE;
    VxLayoutButtons();
    return TRUE;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage)
{
    m_sizeButton = sizeButton;
    m_sizeImage = sizeImage;
    VxLayoutButtons();
}

void CToolBar::SetHeight(int cyHeight)
{
    // The given height is for the whole bar, so the borders come off before it becomes the button
    // height. The floor of 1 keeps button rectangles from turning empty or inverted.
    m_sizeButton.cy = std::max<LONG>(1, cyHeight - m_cyTopBorder - m_cyBottomBorder);
    VxLayoutButtons();
}

BOOL CToolBar::LoadToolBar(UINT nIDResource) { return LoadToolBar(MAKEINTRESOURCE(nIDResource)); }

BOOL CToolBar::LoadToolBar(LPCTSTR lpszResourceName)
{
    // Toolbar templates are looked up by number, so a resource named by a string is refused here.
    if (!IS_INTRESOURCE(lpszResourceName))
        return FALSE;
    // Undoes MAKEINTRESOURCE, which carries the id in the pointer value itself; there is no string
    // to read.
    UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszResourceName));
    const VxToolbarTemplate* t = VxFindToolbarTemplate(id);
    if (!t)
        return FALSE;
    // A button is 7 pixels larger than its image each way, which leaves room for the edge and for
    // the one-pixel shift when pressed. A 16 by 15 image gives a 23 by 22 button.
    SetSizes(CSize(t->cx + 7, t->cy + 7), CSize(t->cx, t->cy));
    if (!LoadBitmap(lpszResourceName))
        return FALSE;
    return SetButtons(t->buttons.data(), static_cast<int>(t->buttons.size()));
}

BOOL CToolBar::LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCE(nIDResource)); }

BOOL CToolBar::LoadBitmap(LPCTSTR lpszResourceName)
{
    HBITMAP bmp = ::LoadBitmap(AfxFindResourceHandle(lpszResourceName, RT_BITMAP), lpszResourceName);
    if (!bmp)
        return FALSE;
    // SetBitmap takes ownership of the new handle, so it must not be deleted here.
    return SetBitmap(bmp);
}

BOOL CToolBar::SetBitmap(HBITMAP hbmImageWell)
{
    // The old strip is freed unless the same handle is passed again; deleting it then would leave
    // m_hbmImageWell pointing at a dead bitmap. Passing null drops the strip and returns FALSE.
    if (m_hbmImageWell && m_hbmImageWell != hbmImageWell)
        DeleteObject(m_hbmImageWell);
    m_hbmImageWell = hbmImageWell;
    Invalidate();
    return hbmImageWell != nullptr;
}

// Replaces the whole button list. A null array gives every entry id 0, which is ID_SEPARATOR, so
// the bar is then filled with separators that SetButtonInfo can change one by one.
BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount)
{
    m_buttons.clear();
    // Images are counted apart from positions because the strip has no cell for a separator. For a
    // button, a separator and a button, the images are 0 and 1 although the positions are 0 and 2.
    int image = 0;
    for (int i = 0; i < nIDCount; ++i) {
        Button b;
        b.nID = lpIDArray ? lpIDArray[i] : 0;
        if (b.nID == ID_SEPARATOR) {
            b.nStyle = TBBS_SEPARATOR;
            b.iImage = 8;   // a separator's width
        } else {
            b.nStyle = TBBS_BUTTON;
            b.iImage = image++;
        }
        m_buttons.push_back(b);
    }
    VxLayoutButtons();
    return TRUE;
}

// Rebuilds m_rects so that it matches m_buttons index for index. Hit testing and painting use one
// index for both lists, so any change to the button list or to a width must come through here.
void CToolBar::VxLayoutButtons()
{
    m_rects.clear();
    int x = m_cxLeftBorder;
    int y = m_cyTopBorder;
    for (const Button& b : m_buttons) {
        // For a separator iImage holds a width in pixels, not an image number. Starting at x = 0
        // with 23-pixel buttons, a button, an 8-pixel separator and a button begin at 0, 23 and
        // 31.
        int w = (b.nStyle & TBBS_SEPARATOR) ? b.iImage : m_sizeButton.cx;
        m_rects.emplace_back(x, y, x + w, y + m_sizeButton.cy);
        x += w;
    }
    if (m_hWnd)
        Invalidate();
}

int CToolBar::CommandToIndex(UINT nIDFind) const
{
    // The first match wins. Plain separators share one id, so searching for ID_SEPARATOR finds the
    // leftmost of them; -1 means no match.
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].nID == nIDFind)
            return static_cast<int>(i);
    return -1;
}

UINT CToolBar::GetItemID(int nIndex) const
{
    // A result of 0 can mean either a bad index or a plain separator, and callers such as
    // VxToolTipText treat both as having no command.
    return nIndex >= 0 && nIndex < static_cast<int>(m_buttons.size()) ? m_buttons[static_cast<size_t>(nIndex)].nID : 0;
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_rects.size()) || !lpRect) {
        if (lpRect)
            *lpRect = RECT{0, 0, 0, 0};
        return;
    }
    *lpRect = m_rects[static_cast<size_t>(nIndex)];
}

UINT CToolBar::GetButtonStyle(int nIndex) const
{
    return nIndex >= 0 && nIndex < static_cast<int>(m_buttons.size()) ? m_buttons[static_cast<size_t>(nIndex)].nStyle : 0;
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_buttons.size()))
        return;
    Button& b = m_buttons[static_cast<size_t>(nIndex)];
    // An unchanged style costs no repaint, which matters because SetCheck calls here on every
    // update.
    if (b.nStyle == nStyle)
        return;
    // Has to be read before the style is overwritten, as it decides below whether widths are
    // affected.
    bool wasSep = (b.nStyle & TBBS_SEPARATOR) != 0;
    b.nStyle = nStyle;
    // Gaining or losing the separator flag changes the meaning of iImage and so the width, which
    // moves every button to the right. Any other change affects only this button's look.
    if (wasSep != ((nStyle & TBBS_SEPARATOR) != 0))
        VxLayoutButtons();
    else if (m_hWnd && static_cast<size_t>(nIndex) < m_rects.size())
        InvalidateRect(&m_rects[static_cast<size_t>(nIndex)], TRUE);
}

void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_buttons.size())) {
        nID = nStyle = 0;
        iImage = 0;
        return;
    }
    const Button& b = m_buttons[static_cast<size_t>(nIndex)];
    nID = b.nID;
    nStyle = b.nStyle;
    iImage = b.iImage;
}

// Also the way to reserve room for a child control: TBBS_SEPARATOR with a nonzero id and an iImage
// of 120 leaves a gap 120 pixels wide, in which OnPaint draws no groove.
void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_buttons.size()))
        return;
    Button& b = m_buttons[static_cast<size_t>(nIndex)];
    b.nID = nID;
    b.nStyle = nStyle;
    b.iImage = iImage;
    // The new iImage may be a separator's width, so the positions are worked out again each time.
    VxLayoutButtons();
}

int CToolBar::GetCount() const { return static_cast<int>(m_buttons.size()); }

CSize CToolBar::CalcFixedLayout(BOOL, BOOL)
{
    int width = m_cxLeftBorder + m_cxRightBorder;
    // Each right edge already includes the left border, since the layout starts there, so only the
    // right border is added. The starting value covers a bar without buttons.
    for (const CRect& r : m_rects)
        width = std::max<int>(width, r.right + m_cxRightBorder);
    // The last 2 matches the thickness of one line from VxDrawBorders. With 22-pixel buttons and
    // borders that sum to 4, the bar is 28 high.
    return CSize(width, m_sizeButton.cy + m_cyTopBorder + m_cyBottomBorder + 2);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    CToolCmdUI state(this);
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(m_buttons.size());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        const Button& b = m_buttons[state.m_nIndex];
        // A separator has no command to ask about, even when it carries the id of a control placed
        // over it.
        if (b.nStyle & TBBS_SEPARATOR)
            continue;
        state.m_nID = b.nID;
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

// A command's string holds the status prompt, a newline and the tip. "Open a file\nOpen" gives
// "Open"; a string without a newline gives no tip. CFrameWnd::GetMessageString takes the other
// half.
CString CToolBar::VxToolTipText(int nIndex) const
{
    UINT id = GetItemID(nIndex);
    CString full;
    if (!id || !full.LoadString(id))
        return CString();
    int nl = full.Find('\n');
    return nl < 0 ? CString() : full.Mid(nl + 1);
}

void CToolBar::VxClickButton(int nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_buttons.size()))
        return;
    Button& b = m_buttons[static_cast<size_t>(nIndex)];
    if (b.nStyle & (TBBS_SEPARATOR | TBBS_DISABLED))
        return;
    // The mark flips before the command is sent, so a handler that reads the button sees the new
    // state. The next SetCheck from an update handler replaces it with the real one.
    if (b.nStyle & TBBS_CHECKBOX)
        b.nStyle ^= TBBS_CHECKED;
    // A button sends its command to the frame as a menu item does.
    CWnd* owner = m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetParent();
    // A zero lParam marks the command as coming from no control, which is also what
    // CFrameWnd::OnCommand tests in help mode. The command may run any code, so nothing here
    // touches the bar afterwards.
    if (owner)
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(b.nID, 0), 0);
}

void CToolBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    VxDrawBorders(&dc, rc);
    auto* bmp = static_cast<HBITMAP__*>(VxGdi(m_hbmImageWell));
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW);
    for (size_t i = 0; i < m_buttons.size() && i < m_rects.size(); ++i) {
        const Button& b = m_buttons[i];
        CRect r = m_rects[i];
        if (b.nStyle & TBBS_SEPARATOR) {
            // A separator with an id holds a control; a plain one shows as a groove.
            if (b.nID == 0 && r.Width() >= 6) {
                int x = r.left + r.Width() / 2 - 1;
                dc.FillSolidRect(x, r.top + 2, 1, r.Height() - 4, shadow);
                dc.FillSolidRect(x + 1, r.top + 2, 1, r.Height() - 4, light);
            }
            continue;
        }
        // A button looks pushed in for three reasons: its style says pressed, it is checked, or
        // the mouse is holding it down.
        bool down = (b.nStyle & (TBBS_PRESSED | TBBS_CHECKED)) || m_nPressed == static_cast<int>(i);
        bool hot = m_nHot == static_cast<int>(i) && !(b.nStyle & TBBS_DISABLED);
        if (down) {
            dc.Draw3dRect(&r, shadow, light);
            if (b.nStyle & TBBS_CHECKED)
                dc.FillSolidRect(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2, GetSysColor(COLOR_3DLIGHT));
        } else if (hot) {
            dc.Draw3dRect(&r, light, dark);
        }
        // Without a usable strip the edges are still drawn and only the picture is left out.
        if (!bmp || !bmp->bitmap.IsOk())
            continue;
        // The strip is one row of equal cells. Image 3 at a width of 16 starts at 48 and needs a
        // strip at least 64 wide; a cell that would run past the end is skipped.
        int sx = b.iImage * m_sizeImage.cx;
        if (sx + m_sizeImage.cx > bmp->bitmap.GetWidth())
            continue;
        // The height is capped because GetSubBitmap needs a rectangle that lies inside the bitmap.
        wxBitmap image = bmp->bitmap.GetSubBitmap(wxRect(sx, 0, m_sizeImage.cx, std::min<int>(m_sizeImage.cy, bmp->bitmap.GetHeight())));
        // Greys a separate image made for this paint; the strip itself keeps its colours for when
        // the button is enabled again.
        if (b.nStyle & TBBS_DISABLED)
            image = wxBitmap(image.ConvertToImage().ConvertToDisabled());
        // Centres the image and shifts it one pixel right and down while the button is pushed in.
        // A 16-pixel image in a 23-pixel button starts 3 pixels in, or 4 when down.
        int ix = r.left + (r.Width() - m_sizeImage.cx) / 2 + (down ? 1 : 0);
        int iy = r.top + (r.Height() - m_sizeImage.cy) / 2 + (down ? 1 : 0);
        if (dc.m_hDC && dc.m_hDC->dc)
            dc.m_hDC->dc->DrawBitmap(image, ix, iy, true);
    }
}

namespace {
int HitButton(const std::vector<CRect>& rects, CPoint point)
{
    // PtInRect leaves out the right and bottom edges, so a point on the border between two buttons
    // belongs only to the right-hand one.
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].PtInRect(point))
            return static_cast<int>(i);
    return -1;
}
} // namespace

void CToolBar::OnLButtonDown(UINT, CPoint point)
{
    int i = HitButton(m_rects, point);
    if (i < 0 || (m_buttons[static_cast<size_t>(i)].nStyle & (TBBS_SEPARATOR | TBBS_DISABLED)))
        return;
    m_nPressed = i;
    // With the mouse captured, the release reaches this window even if the pointer has left the
    // bar; otherwise the button could stay down.
    SetCapture();
    InvalidateRect(&m_rects[static_cast<size_t>(i)], TRUE);
}

void CToolBar::OnLButtonUp(UINT, CPoint point)
{
    int pressed = m_nPressed;
    // Cleared before the capture is released and the command is sent, so that messages handled in
    // between find no button held.
    m_nPressed = -1;
    if (GetCapture() == this)
        ReleaseCapture();
    if (pressed < 0)
        return;
    InvalidateRect(&m_rects[static_cast<size_t>(pressed)], TRUE);
    // Letting go anywhere but on the button that was pressed cancels the click. This stays the
    // last step, since the command may change or destroy the bar.
    if (HitButton(m_rects, point) == pressed)
        VxClickButton(pressed);
}

void CToolBar::OnMouseMove(UINT, CPoint point)
{
    int i = HitButton(m_rects, point);
    // Separators count as empty space, so they get neither a highlight nor a message.
    if (i >= 0 && (m_buttons[static_cast<size_t>(i)].nStyle & TBBS_SEPARATOR))
        i = -1;
    // Moves within one button end here; the repaint, tip and status text below change only when
    // the pointer crosses an edge.
    if (i == m_nHot)
        return;
    int old = m_nHot;
    m_nHot = i;
    if (old >= 0)
        InvalidateRect(&m_rects[static_cast<size_t>(old)], TRUE);
    if (i >= 0)
        InvalidateRect(&m_rects[static_cast<size_t>(i)], TRUE);
    // The tip belongs to the whole window, so it is replaced for each button and cleared with an
    // empty string between buttons.
    if ((m_dwStyle & CBRS_TOOLTIPS) && VxIsLive(m_hWnd) && m_hWnd->wx)
        m_hWnd->wx->SetToolTip(i >= 0 ? VxW(std::string(static_cast<LPCSTR>(VxToolTipText(i)))) : wxString());
    if ((m_dwStyle & CBRS_FLYBY) && m_pDockSite) {
        // The status bar tells what the button under the mouse does.
        if (i >= 0)
            m_pDockSite->SetMessageText(GetItemID(i));
        else
            m_pDockSite->SetMessageText(AFX_IDS_IDLEMESSAGE);
    }
}

LRESULT CToolBar::OnMouseLeaveMsg(WPARAM, LPARAM)
{
    // No mouse move arrives once the pointer is outside, so the highlight and the flyby text have
    // to be taken back here.
    if (m_nHot >= 0) {
        int old = m_nHot;
        m_nHot = -1;
        InvalidateRect(&m_rects[static_cast<size_t>(old)], TRUE);
        if ((m_dwStyle & CBRS_FLYBY) && m_pDockSite)
            m_pDockSite->SetMessageText(AFX_IDS_IDLEMESSAGE);
    }
    return 0;
}

LRESULT CToolBar::OnCancelModeMsg(WPARAM, LPARAM)
{
    if (m_nPressed >= 0) {
        int old = m_nPressed;
        // Forgetting the press means that a later button-up sends no command.
        m_nPressed = -1;
        InvalidateRect(&m_rects[static_cast<size_t>(old)], TRUE);
    }
    return 0;
}

void CToolBar::OnSize(UINT nType, int cx, int cy)
{
    CControlBar::OnSize(nType, cx, cy);
    // The background and border lines span the full width, so the strip exposed by resizing is not
    // enough to repaint.
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Status bars

namespace {

// The status bar's counterpart of CToolCmdUI, with m_nIndex naming a pane. Disabling hides a
// pane's text, and checking makes the pane stand out instead of looking sunken.
class CStatusCmdUI : public CCmdUI {
public:
    explicit CStatusCmdUI(CStatusBar* bar) : m_bar(bar) {}
    void Enable(BOOL bOn) override
    {
        m_bEnableChanged = TRUE;
        UINT style = m_bar->GetPaneStyle(static_cast<int>(m_nIndex));
        UINT now = bOn ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED);
        if (now != style)
            m_bar->SetPaneStyle(static_cast<int>(m_nIndex), now);
    }
    void SetCheck(int nCheck) override
    {
        UINT style = m_bar->GetPaneStyle(static_cast<int>(m_nIndex));
        // Any nonzero value pops the pane out, so the indeterminate state 2 looks the same as 1.
        UINT now = nCheck ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT);
        if (now != style)
            m_bar->SetPaneStyle(static_cast<int>(m_nIndex), now);
    }
    void SetText(LPCTSTR lpszText) override { m_bar->SetPaneText(static_cast<int>(m_nIndex), lpszText); }

private:
    CStatusBar* m_bar;
};

} // namespace

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_MESSAGE(WM_SETTEXT, OnSetText)
    ON_MESSAGE(WM_GETTEXT, OnGetText)
END_MESSAGE_MAP()

CStatusBar::CStatusBar() = default;
CStatusBar::~CStatusBar() = default;

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) { return VxCreateBar(pParentWnd, dwStyle, nID, kBarClass); }

// Replaces all panes, taking each pane's first text and its fixed width from the string with its
// id. The window must exist already, as the text is measured on its device context.
BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    m_panes.clear();
    CClientDC dc(this);
    // OnPaint draws with this same font; widths measured in another one would not fit the text.
    if (CFont* f = GetFont())
        dc.SelectObject(f);
    BOOL ok = TRUE;
    for (int i = 0; i < nIDCount; ++i) {
        Pane p;
        p.nID = lpIDArray ? lpIDArray[i] : 0;
        if (p.nID == ID_SEPARATOR) {
            // A separator in first place becomes the borderless message area that takes up spare
            // width. The array ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM gives one
            // stretching pane and two fixed ones.
            p.nStyle = (i == 0) ? (SBPS_NOBORDERS | SBPS_STRETCH) : SBPS_NORMAL;
        } else {
            CString text = VxLibraryString(p.nID);
            // A missing string makes the result FALSE, but the pane is still added and the rest
            // are loaded, so indexes keep matching the caller's array.
            if (text.IsEmpty())
                ok = FALSE;
            p.text = text;
            p.cxText = dc.GetTextExtent(text).cx;
        }
        m_panes.push_back(p);
    }
    Invalidate();
    return ok;
}

int CStatusBar::CommandToIndex(UINT nIDFind) const
{
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].nID == nIDFind)
            return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < static_cast<int>(m_panes.size()) ? m_panes[static_cast<size_t>(nIndex)].nID : 0;
}

// Works out pane positions from the present client size at each call, so nothing stored goes stale
// when the window is resized. Take a client width of 400 and a stretching pane followed by two
// with text 30 wide. The last pane spans 360 to 398, the one before it 320 to 358, and the first
// gets 2 to 318.
std::vector<CRect> CStatusBar::VxPaneRects() const
{
    std::vector<CRect> rects(m_panes.size());
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(2, 2);
    if (m_panes.empty())
        return rects;
    // Fixed panes from the right; the stretching pane takes what is left.
    int right = rc.right;
    int stretch = -1;
    for (int i = static_cast<int>(m_panes.size()) - 1; i >= 0; --i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        // Going from the right, the first pane with the stretch flag takes the spare room; any
        // further one is treated as fixed.
        if ((p.nStyle & SBPS_STRETCH) && stretch < 0) {
            stretch = i;
            continue;
        }
        // The 8 covers the 3 pixels that OnPaint insets the text on either side and leaves 2
        // spare. The other 2, taken off below, are the gap between panes.
        int w = p.cxText + 8;
        rects[static_cast<size_t>(i)] = CRect(right - w, rc.top, right, rc.bottom);
        right -= w + 2;
    }
    if (stretch >= 0) {
        int left = rc.left;
        for (int i = 0; i < stretch; ++i)
            left = std::max<int>(left, rects[static_cast<size_t>(i)].right + 2);
        // If the fixed panes use up all the room, the stretching pane ends with zero width and not
        // with a negative one.
        rects[static_cast<size_t>(stretch)] = CRect(left, rc.top, std::max(left, right), rc.bottom);
    }
    return rects;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    std::vector<CRect> rects = VxPaneRects();
    if (nIndex < 0 || nIndex >= static_cast<int>(rects.size()) || !lpRect) {
        if (lpRect)
            *lpRect = RECT{0, 0, 0, 0};
        return;
    }
    *lpRect = rects[static_cast<size_t>(nIndex)];
}

void CStatusBar::GetPaneText(int nIndex, CString& rString) const
{
    rString = nIndex >= 0 && nIndex < static_cast<int>(m_panes.size()) ? m_panes[static_cast<size_t>(nIndex)].text : CString();
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    CString s;
    GetPaneText(nIndex, s);
    return s;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_panes.size()))
        return FALSE;
    Pane& p = m_panes[static_cast<size_t>(nIndex)];
    // A null text clears the pane.
    CString now = lpszNewText ? lpszNewText : "";
    // Unchanged text counts as success without a repaint, which keeps frequent updates from
    // flickering. FALSE means only that the index was bad.
    if (p.text == now)
        return TRUE;
    p.text = now;
    // The pane keeps its width when its text changes, so repainting its own rectangle is enough.
    if (bUpdate && m_hWnd) {
        std::vector<CRect> rects = VxPaneRects();
        InvalidateRect(&rects[static_cast<size_t>(nIndex)], TRUE);
    }
    return TRUE;
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_panes.size())) {
        nID = nStyle = 0;
        cxWidth = 0;
        return;
    }
    const Pane& p = m_panes[static_cast<size_t>(nIndex)];
    nID = p.nID;
    nStyle = p.nStyle;
    // This is the bare text width; VxPaneRects adds the padding. SetPaneInfo takes the same
    // measure, so the values can be passed back unchanged.
    cxWidth = p.cxText;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_panes.size()))
        return;
    Pane& p = m_panes[static_cast<size_t>(nIndex)];
    p.nID = nID;
    p.nStyle = nStyle;
    p.cxText = cxWidth;
    Invalidate();
}

UINT CStatusBar::GetPaneStyle(int nIndex) const
{
    return nIndex >= 0 && nIndex < static_cast<int>(m_panes.size()) ? m_panes[static_cast<size_t>(nIndex)].nStyle : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_panes.size()))
        return;
    m_panes[static_cast<size_t>(nIndex)].nStyle = nStyle;
    // The whole bar is repainted because a change of the stretch flag can move other panes too.
    Invalidate();
}

int CStatusBar::GetCount() const { return static_cast<int>(m_panes.size()); }

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL)
{
    CClientDC dc(this);
    if (CFont* f = GetFont())
        dc.SelectObject(f);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    // The width only asks for as much as there is, since the frame gives a top or bottom bar its
    // own width and uses just the height. A font 13 pixels high makes the bar 23 high.
    return CSize(32767, tm.tmHeight + 10);
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL)
{
    CStatusCmdUI state(this);
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(m_panes.size());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = m_panes[state.m_nIndex].nID;
        // Panes are never disabled only for having no rule.
        state.DoUpdate(pTarget, FALSE);
    }
}

void CStatusBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    if (CFont* f = GetFont())
        dc.SelectObject(f);
    // Keeps the text from painting a box of its own over the pane.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    std::vector<CRect> rects = VxPaneRects();
    for (size_t i = 0; i < m_panes.size(); ++i) {
        const Pane& p = m_panes[i];
        CRect r = rects[i];
        if (!(p.nStyle & SBPS_NOBORDERS)) {
            if (p.nStyle & SBPS_POPOUT)
                dc.Draw3dRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
            else
                dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        }
        // A disabled pane keeps its border but shows no text. This is how the Caps Lock indicator
        // goes blank while the key is off.
        if (p.nStyle & SBPS_DISABLED)
            continue;
        CRect tr = r;
        tr.DeflateRect(3, 1);
        // Text wider than its pane ends in an ellipsis, and an ampersand, as in a file name, is
        // shown as it is instead of underlining the next letter.
        dc.DrawText(p.text, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

void CStatusBar::OnSize(UINT nType, int cx, int cy)
{
    CControlBar::OnSize(nType, cx, cy);
    Invalidate();
}

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam)
{
    // The window text of a status bar is its first separator pane, which is how the frame's
    // SetMessageText reaches it with a plain SetWindowText. Without a separator, pane 0 stands in.
    int i = CommandToIndex(ID_SEPARATOR);
    if (i < 0)
        i = 0;
    return SetPaneText(i, reinterpret_cast<LPCTSTR>(lParam));
}

LRESULT CStatusBar::OnGetText(WPARAM wParam, LPARAM lParam)
{
    int i = CommandToIndex(ID_SEPARATOR);
    CString text = GetPaneText(i < 0 ? 0 : i);
    char* buf = reinterpret_cast<char*>(lParam);
    if (!buf || wParam == 0)
        return 0;
    // wParam is the buffer size with the closing zero counted. Ten characters into a buffer of 6
    // copies 5, adds the zero and returns 5. A size of 0 was turned away above, as wParam - 1
    // would wrap to a huge number.
    size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), wParam - 1);
    std::memcpy(buf, static_cast<LPCSTR>(text), n);
    buf[n] = 0;
    return static_cast<LRESULT>(n);
}

// ---------------------------------------------------------------------------------------------
// Frames

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

// The view commands for toolbar and status bar are looked up as control ids by their handlers, so
// a bar answers to them only if it was created with the same id. Their ON_COMMAND_EX handlers
// return FALSE to pass a command on.
BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_WM_INITMENUPOPUP()
    ON_WM_ACTIVATE()
    ON_WM_GETMINMAXINFO()
    ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
    ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
    ON_MESSAGE(WM_MENUSELECT, OnMenuSelectMsg)
    ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
    ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
    ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
    ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheck)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_KANA, OnUpdateKeyIndicator)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // Bars may outlive the frame, and their destructors would then call into it. A bar that has
    // since been docked elsewhere keeps its new dock site.
    for (CControlBar* bar : m_listControlBars)
        if (bar->m_pDockSite == this)
            bar->m_pDockSite = nullptr;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = VxFrameClass;
    // The document's name comes first in the title, as on the newer shells.
    if (cs.style & FWS_ADDTOTITLE)
        cs.style |= FWS_PREFIXTITLE;
    return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                       LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    HMENU hMenu = nullptr;
    if (lpszMenuName)
        hMenu = ::LoadMenu(AfxGetResourceHandle(), lpszMenuName);
    m_strTitle = lpszWindowName ? lpszWindowName : "";
    int x = rect.left, y = rect.top, cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    // With CW_USEDEFAULT on the left Windows picks the place, and the difference between the
    // rectangle's edges is no real size, so the size is left to Windows as well.
    if (rect.left == CW_USEDEFAULT) {
        cx = CW_USEDEFAULT;
        cy = CW_USEDEFAULT;
    }
    if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, cx, cy, pParentWnd->GetSafeHwnd(), hMenu, pContext)) {
        // A window frees its menu when it is destroyed; with no window made, the menu has to be
        // freed here.
        if (hMenu)
            ::DestroyMenu(hMenu);
        return FALSE;
    }
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    // One resource id serves for the title string, menu, icon, accelerators and help topic.
    m_nIDHelp = nIDResource;
    CString full;
    // The string has parts separated by newlines, and only the first is the window title.
    if (full.LoadString(nIDResource))
        AfxExtractSubString(m_strTitle, full, 0);
    if (!Create(nullptr, m_strTitle, dwDefaultStyle, rectDefault, pParentWnd, MAKEINTRESOURCE(nIDResource), 0, pContext))
        return FALSE;
    if (HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource))) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    // Comes after Create because applying the table needs the window handle.
    LoadAccelTable(MAKEINTRESOURCE(nIDResource));
    // With a context, a document is being opened, and InitialUpdateFrame sends this message once
    // the document is ready. Sending it here as well would update the views twice, the first time
    // too early.
    if (!pContext)
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

BOOL CFrameWnd::LoadAccelTable(LPCTSTR lpszResourceName)
{
    m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), lpszResourceName);
    if (m_hAccelTable)
        VxApplyAccelerators(m_hWnd, m_hAccelTable);
    return m_hAccelTable != nullptr;
}

BOOL CFrameWnd::LoadAccelTable(UINT nIDResource) { return LoadAccelTable(MAKEINTRESOURCE(nIDResource)); }

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // The context given to Create travels through Windows in lpCreateParams, so it can be used
    // while the window is still being created.
    auto* pContext = static_cast<CCreateContext*>(lpcs ? lpcs->lpCreateParams : nullptr);
    // The client view is made first so that the layout below has a pane to place. A result of -1
    // makes Windows abandon the creation.
    if (!OnCreateClient(lpcs, pContext))
        return -1;
    RecalcLayout();
    // The status bar, made after this, shows the idle text once the frame is up.
    PostMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // A frame without a view class is valid and counts as success; only a view that was asked for
    // and could not be made is a failure.
    if (pContext && pContext->m_pNewViewClass) {
        if (!CreateView(pContext, AFX_IDW_PANE_FIRST))
            return FALSE;
    }
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    if (!pContext || !pContext->m_pNewViewClass)
        return nullptr;
    CObject* obj = pContext->m_pNewViewClass->CreateObject();
    CWnd* pView = dynamic_cast<CWnd*>(obj);
    // The runtime class may produce something that is not a window. The object has no owner yet,
    // so it is deleted here; deleting null does nothing.
    if (!pView) {
        delete obj;
        return nullptr;
    }
    // A failed view deletes itself as its window goes.
    if (!pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), this, nID, pContext))
        return nullptr;
    return pView;
}

CView* CFrameWnd::GetActiveView() const { return m_pViewActive; }

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* pViewOld = m_pViewActive;
    if (pViewNew == pViewOld)
        return;
    // While the old view is being told, GetActiveView returns null, so its handler cannot take
    // either view for the active one. The new view is stored before it gets its own notice.
    m_pViewActive = nullptr;
    if (pViewOld && bNotify)
        pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
    m_pViewActive = pViewNew;
    if (pViewNew && bNotify)
        pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    CView* v = GetActiveView();
    return v ? v->GetDocument() : nullptr;
}

CFrameWnd* CFrameWnd::GetActiveFrame() { return this; }

void CFrameWnd::VxAddControlBar(CControlBar* pBar)
{
    // A bar registers itself on creation and may then be passed to DockControlBar as well; a
    // second entry would give it two strips in the layout. The list order is the layout order.
    if (std::find(m_listControlBars.begin(), m_listControlBars.end(), pBar) == m_listControlBars.end())
        m_listControlBars.push_back(pBar);
}

void CFrameWnd::VxRemoveControlBar(CControlBar* pBar)
{
    m_listControlBars.erase(std::remove(m_listControlBars.begin(), m_listControlBars.end(), pBar), m_listControlBars.end());
}

// Cuts strips off the client rectangle one bar at a time and gives the remainder to the pane with
// id AFX_IDW_PANE_FIRST. In an 800 by 600 client area, a top bar 28 high and a bottom bar 23 high
// leave the pane at 0, 28 with a size of 800 by 549.
void CFrameWnd::RecalcLayout(BOOL)
{
    if (!VxIsLive(m_hWnd))
        return;
    CRect rc;
    GetClientRect(&rc);
    // Bars in the order they were made: top bars stack downwards, bottom bars upwards.
    for (CControlBar* bar : m_listControlBars) {
        // Hidden bars take no room, which is why ShowControlBar has to run the layout again.
        if (!VxIsLive(bar->m_hWnd) || !bar->IsVisible())
            continue;
        CSize size = bar->CalcFixedLayout(TRUE, TRUE);
        if (bar->m_dwStyle & CBRS_ALIGN_BOTTOM) {
            bar->MoveWindow(rc.left, rc.bottom - size.cy, rc.Width(), size.cy);
            rc.bottom -= size.cy;
        } else if (bar->m_dwStyle & CBRS_ALIGN_LEFT) {
            // Side bars take only the height still free, so a left bar made after a top bar starts
            // below it, while one made earlier runs alongside it.
            bar->MoveWindow(rc.left, rc.top, size.cx, rc.Height());
            rc.left += size.cx;
        } else if (bar->m_dwStyle & CBRS_ALIGN_RIGHT) {
            bar->MoveWindow(rc.right - size.cx, rc.top, size.cx, rc.Height());
            rc.right -= size.cx;
        } else {
            bar->MoveWindow(rc.left, rc.top, rc.Width(), size.cy);
            rc.top += size.cy;
        }
    }
    // The limits at 0 matter in a small window, where the bars together can be larger than the
    // client area.
    if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST))
        pane->MoveWindow(rc.left, rc.top, std::max<int>(0, rc.Width()), std::max<int>(0, rc.Height()));
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    // A command of -1 means that the present state decides: a hidden frame is shown, a minimised
    // one restored. A visible frame that is not minimised keeps -1 and is neither shown again nor
    // raised.
    if (nCmdShow == -1) {
        if (!IsWindowVisible())
            nCmdShow = SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
    }
    if (nCmdShow != -1) {
        ShowWindow(nCmdShow);
        BringWindowToTop();
    }
}

// Finishes a frame once its document is ready: it picks the first view, lets the views load their
// data, activates and shows the frame, then sets the title. The views are updated before the frame
// is shown, so they do not first appear empty.
void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    CView* pView = nullptr;
    // If a view is already active, pView stays null and that view gets no second activation notice
    // below.
    if (!GetActiveView()) {
        CWnd* pWnd = GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE);
        if (pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CView))) {
            pView = static_cast<CView*>(pWnd);
            // Set without notice because the view has not had WM_INITIALUPDATE yet; OnActivateView
            // follows after it.
            SetActiveView(pView, FALSE);
        }
    }
    if (bMakeVisible) {
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
        if (pView && VxIsLive(pView->m_hWnd))
            pView->OnActivateView(TRUE, pView, pView);
        int nCmdShow = -1;
        // The show state the application was started with applies only to the main window, or when
        // none is set yet, and only while this frame is hidden. Otherwise -1 leaves the choice to
        // ActivateFrame.
        if (CWinApp* app = AfxGetApp())
            if (app->m_pMainWnd == this || !app->m_pMainWnd)
                nCmdShow = IsWindowVisible() ? -1 : app->m_nCmdShow;
        ActivateFrame(nCmdShow);
    }
    if (pDoc)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // A frame without this style keeps whatever title it was given.
    if ((GetStyle() & FWS_ADDTOTITLE) == 0)
        return;
    CDocument* pDoc = GetActiveDocument();
    if (bAddToTitle && pDoc)
        UpdateFrameTitleForDocument(pDoc->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR lpszDocName)
{
    CString text;
    if (lpszDocName && *lpszDocName) {
        // With the title "App" and a document "Notes", the prefix style gives "Notes - App" and
        // the other form "App - Notes". PreCreateWindow adds the prefix style to every frame that
        // has FWS_ADDTOTITLE.
        if (GetStyle() & FWS_PREFIXTITLE)
            text = CString(lpszDocName) + " - " + m_strTitle;
        else
            text = m_strTitle + " - " + CString(lpszDocName);
    } else {
        text = m_strTitle;
    }
    CString now;
    GetWindowText(now);
    // Runs on every idle update, so the caption is set only when it differs; otherwise it would be
    // redrawn constantly.
    if (now != text)
        SetWindowText(text);
}

// Only stores the text; the caption follows at the next title update.
void CFrameWnd::SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle ? lpszTitle : ""; }
CString CFrameWnd::GetTitle() const { return m_strTitle; }

void CFrameWnd::EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle; }

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT, LPCRECT)
{
    if (!pBar)
        return;
    pBar->m_pDockSite = this;
    // Adding a bar that is already listed changes nothing, so it keeps its place in the order.
    VxAddControlBar(pBar);
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL)
{
    if (!pBar || !VxIsLive(pBar->m_hWnd))
        return;
    // SW_SHOWNA shows the bar without activating it, so the keyboard focus stays where the user is
    // working.
    pBar->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
    RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT nID)
{
    for (CControlBar* bar : m_listControlBars)
        if (VxIsLive(bar->m_hWnd) && static_cast<UINT>(bar->GetDlgCtrlID()) == nID)
            return bar;
    return nullptr;
}

// Searches all descendants, so the status bar need not be a direct child of the frame.
CWnd* CFrameWnd::GetMessageBar() { return GetDescendantWindow(AFX_IDW_STATUS_BAR, TRUE); }

void CFrameWnd::SetMessageText(LPCTSTR lpszText)
{
    if (CWnd* bar = GetMessageBar())
        bar->SetWindowText(lpszText);
}

void CFrameWnd::SetMessageText(UINT nID)
{
    CString text;
    GetMessageString(nID, text);
    SetMessageText(text);
    // Recorded only for texts given by id; the overload that takes a string leaves it alone.
    m_nIDLastMessage = nID;
}

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const
{
    CString full = VxLibraryString(nID);
    int nl = full.Find('\n');
    // Keeps the part before the newline: "Open a file\nOpen" gives "Open a file". The part after
    // it is the toolbar's tip.
    rMessage = nl < 0 ? full : full.Left(nl);
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    // A text in lParam wins; the id in wParam is used only when lParam is 0.
    if (lParam)
        SetMessageText(reinterpret_cast<LPCTSTR>(lParam));
    else
        SetMessageText(static_cast<UINT>(wParam));
    return 0;
}

LRESULT CFrameWnd::OnMenuSelectMsg(WPARAM wParam, LPARAM)
{
    UINT id = LOWORD(wParam);
    // Flags of 0xFFFF are how Windows reports that the menu has closed, and id 0 is a separator.
    // Both bring back the idle text.
    if (HIWORD(wParam) == 0xFFFF || id == 0) {
        m_nIDTracking = 0;
        SetMessageText(AFX_IDS_IDLEMESSAGE);
    } else {
        // Remembered so that asking for help while a menu item is highlighted opens that item's
        // topic; see OnCommandHelp.
        m_nIDTracking = id;
        SetMessageText(id);
    }
    return 0;
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    OnUpdateFrameTitle(TRUE);
    return 0;
}

// Brings titles, bars and menus up to date at once instead of at the next idle pass. Popup menus
// are normally updated only when opened, so each one in the menu bar is sent the message it would
// get then.
void CFrameWnd::VxUpdateCommandUI()
{
    SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    if (CMenu* menu = GetMenu()) {
        for (UINT i = 0; i < menu->GetMenuItemCount(); ++i)
            if (CMenu* popup = menu->GetSubMenu(static_cast<int>(i)))
                SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), MAKELPARAM(i, FALSE));
    }
}

// Asks for the state of each item just before a popup appears. A handler may enable, check,
// rename, insert or delete items, so the item count is read again after every update.
void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu)
{
    if (bSysMenu || !pPopupMenu)
        return;
    CCmdUI state;
    state.m_pMenu = pPopupMenu;
    state.m_nIndexMax = pPopupMenu->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = pPopupMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0)
            continue;   // a separator
        if (state.m_nID == static_cast<UINT>(-1)) {
            // A popup follows its first item's rule; it is never disabled for want of one.
            state.m_pSubMenu = pPopupMenu->GetSubMenu(static_cast<int>(state.m_nIndex));
            // GetMenuItemID returns -1 for an item that opens a submenu, so the id of the
            // submenu's first item takes its place. Submenus that are empty, or that start with a
            // separator or another submenu, are left as they are.
            if (!state.m_pSubMenu || (state.m_nID = state.m_pSubMenu->GetMenuItemID(0)) == 0 || state.m_nID == static_cast<UINT>(-1))
                continue;
            state.DoUpdate(this, FALSE);
        } else {
            state.m_pSubMenu = nullptr;
            // Ids from 0xF000 up are system commands, which Windows handles without any entry in a
            // message map. Disabling them for having no handler would be wrong.
            state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
        }
        // A rule may have added or removed items (the recent-file list).
        UINT nCount = pPopupMenu->GetMenuItemCount();
        // When items were removed, the index steps back by as many and then moves past items that
        // carry the id just handled. At index 5 of 10 with 9 left, it goes to 4 and skips from
        // there; the loop then adds 1. Without this an item would be missed.
        if (nCount < state.m_nIndexMax) {
            state.m_nIndex -= (state.m_nIndexMax - nCount);
            while (state.m_nIndex < nCount && pPopupMenu->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID)
                ++state.m_nIndex;
        }
        state.m_nIndexMax = nCount;
    }
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The class library's order: the active view (and its document), the frame, the application.
    CView* pView = GetActiveView();
    // The first to return TRUE ends the search, so a view's handler hides the frame's for the same
    // id. State queries take this path too and so are answered where the command would run.
    if (pView && VxIsLive(pView->m_hWnd) && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    if (app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return FALSE;
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CWinApp* app = AfxGetApp();
    // A zero lParam limits this to menus, accelerators and toolbar buttons, not notices from
    // controls. ID_CONTEXT_HELP goes through as usual, so that the same command can switch help
    // mode off again.
    if (app && app->m_bHelpMode && lParam == 0 && LOWORD(wParam) != ID_CONTEXT_HELP) {
        // In help mode a command shows its help instead of running.
        app->m_bHelpMode = FALSE;
        app->WinHelp(HID_BASE_COMMAND + LOWORD(wParam), HELP_CONTEXT);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// A frame must therefore be made with new, and no pointer to it is valid once its window is gone.
void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(dwData, nCmd);
    else
        VxWinHelp(static_cast<DWORD>(dwData), nCmd);
}

void CFrameWnd::OnDestroy()
{
    // The views are destroyed along with the frame, so the pointer is dropped first and without a
    // notice; later messages then find no active view to be passed to.
    SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CFrameWnd::OnClose()
{
    CDocument* pDocument = GetActiveDocument();
    // The document may refuse, for instance when the user cancels a prompt to save, and the frame
    // then stays open.
    if (pDocument && !pDocument->CanCloseFrame(this))
        return;
    // Kept in a local variable because it is read again after CloseAllDocuments, when this object
    // may no longer exist.
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        // With a document, CanCloseFrame has already been asked; a main window without one has to
        // ask about all open documents here.
        if (!pDocument && !app->SaveAllModified())
            return;
        // The documents close with the main window, then the window itself goes.
        app->CloseAllDocuments(FALSE);
        // Closing the documents may have destroyed this frame, and the frame deletes itself.
        if (app->m_pMainWnd != this)
            return;
    }
    if (pDocument && VxIsLive(m_hWnd))
        pDocument->PreCloseFrame(this);
    if (VxIsLive(m_hWnd))
        DestroyWindow();
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A minimised frame has no useful client area, and a layout in that state would squash the
    // panes to nothing.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd)
{
    // The frame hands the focus on to its active view.
    if (m_pViewActive && VxIsLive(m_pViewActive->m_hWnd))
        m_pViewActive->SetFocus();
    else if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST))
        pane->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    // State 0 is deactivation, which is not passed on; the view hears only of being activated, by
    // mouse or otherwise.
    if (nState && m_pViewActive && VxIsLive(m_pViewActive->m_hWnd))
        m_pViewActive->OnActivateFrame(nState, this);
}

void CFrameWnd::OnGetMinMaxInfo(MINMAXINFO* lpMMI) { CWnd::OnGetMinMaxInfo(lpMMI); }

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    CControlBar* bar = GetControlBar(pCmdUI->m_nID);
    if (bar) {
        pCmdUI->SetCheck(bar->IsVisible() ? 1 : 0);
        pCmdUI->Enable(TRUE);
        return;
    }
    // No bar of this frame has the id, so another handler along the route gets its chance to set
    // the item.
    pCmdUI->ContinueRouting();
}

BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    CControlBar* bar = GetControlBar(nID);
    // FALSE passes the command on, matching the ContinueRouting call in the update handler above.
    if (!bar)
        return FALSE;
    ShowControlBar(bar, !bar->IsVisible(), FALSE);
    return TRUE;
}

// Shows a lock key's state by enabling or disabling its pane, and a disabled pane hides its text.
void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* pCmdUI)
{
    int vk = 0;
    switch (pCmdUI->m_nID) {
    case ID_INDICATOR_CAPS: vk = VK_CAPITAL; break;
    case ID_INDICATOR_NUM: vk = VK_NUMLOCK; break;
    case ID_INDICATOR_SCRL: vk = VK_SCROLL; break;
    // An id without a key listed here, such as ID_INDICATOR_KANA, leaves vk at 0 and its pane
    // blank.
    default: break;
    }
    // The lowest bit from GetKeyState tells whether the key is switched on; the highest bit would
    // tell only whether it is held down.
    pCmdUI->Enable(vk && (::GetKeyState(vk) & 1));
}

LRESULT CFrameWnd::OnCommandHelp(WPARAM, LPARAM lParam)
{
    // A caller may name a topic itself. With 0, the highlighted menu item decides, and failing
    // that the frame's own resource id. The two bases keep command topics and resource topics
    // apart.
    if (lParam == 0)
        lParam = m_nIDTracking ? static_cast<LPARAM>(HID_BASE_COMMAND + m_nIDTracking)
                               : static_cast<LPARAM>(HID_BASE_RESOURCE + m_nIDHelp);
    if (lParam) {
        WinHelp(static_cast<DWORD_PTR>(lParam), HELP_CONTEXT);
        return TRUE;
    }
    return FALSE;
}

void CFrameWnd::OnHelp()
{
    // A modal dialog that is up answers for its own help; otherwise the frame does.
    HWND active = ::GetActiveWindow();
    // A zero result from the dialog means that it showed no help, and the request then goes to the
    // frame as if no dialog were up.
    if (VxIsLive(active) && active != m_hWnd && active->isDialog && VxSend(active, WM_COMMANDHELP, 0, 0))
        return;
    SendMessage(WM_COMMANDHELP, 0, 0);
}

void CFrameWnd::OnHelpFinder() { WinHelp(0, HELP_FINDER); }
void CFrameWnd::OnHelpIndex() { WinHelp(0, HELP_INDEX); }
void CFrameWnd::OnHelpUsing() { WinHelp(0, HELP_HELPONHELP); }

void CFrameWnd::OnContextHelp()
{
    // Only switches the mode; OnCommand acts on it at the next command and turns it off again.
    if (CWinApp* app = AfxGetApp())
        app->m_bHelpMode = !app->m_bHelpMode;
}

// ---------------------------------------------------------------------------------------------
// Mini frames

IMPLEMENT_DYNCREATE(CMiniFrameWnd, CFrameWnd)

CMiniFrameWnd::CMiniFrameWnd() = default;

BOOL CMiniFrameWnd::Create(LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateEx(0, lpClassName, lpWindowName, dwStyle, rect, pParentWnd, nID);
}

BOOL CMiniFrameWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle, const RECT& rect,
                             CWnd* pParentWnd, UINT nID)
{
    m_strTitle = lpWindowName ? lpWindowName : "";
    // An owned popup needs a top-level window as its owner, so the parent given is traced up to
    // one. Windows keeps an owned window above its owner and destroys it with it.
    HWND owner = pParentWnd ? VxTopLevelOf(pParentWnd->GetSafeHwnd()) : nullptr;
    // A small frame owned by its parent window.
    (void)nID;
    // WS_CHILD is removed because it cannot go with WS_POPUP. A popup has no control id, which is
    // why nID goes unused, and the thin caption comes from WS_EX_TOOLWINDOW.
    return CWnd::CreateEx(dwExStyle | WS_EX_TOOLWINDOW, lpClassName, lpWindowName, (dwStyle & ~WS_CHILD) | WS_POPUP, rect.left,
                          rect.top, rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Static splitter

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;
CSplitterWnd::~CSplitterWnd() = default;

BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID)
{
    // The limit of 16 comes from IdFromRowCol, which gives each row 16 ids; a column 16 would
    // share its id with column 0 of the next row.
    if (nRows < 1 || nCols < 1 || nRows > 16 || nCols > 16)
        return FALSE;
    m_nRows = nRows;
    m_nCols = nCols;
    // Filled before the window is created, so that a WM_SIZE during creation finds the tables at
    // their full size.
    m_rows.assign(static_cast<size_t>(nRows), RowColInfo{});
    m_cols.assign(static_cast<size_t>(nCols), RowColInfo{});
    return CWnd::Create(VxWndClass, nullptr, dwStyle | WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), pParentWnd, nID);
}

// Row 1, column 2 is 18 past the first id. Row 0, column 0 is AFX_IDW_PANE_FIRST itself, the id
// that CFrameWnd::InitialUpdateFrame searches for to find the first view. IsChildPane reverses
// this sum.
int CSplitterWnd::IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || !pViewClass)
        return FALSE;
    // A column's width is shared by all its rows, and a row's height by all its columns, so the
    // last pane created in each decides the size.
    m_cols[static_cast<size_t>(col)].nIdealSize = sizeInit.cx;
    m_rows[static_cast<size_t>(row)].nIdealSize = sizeInit.cy;
    CObject* obj = pViewClass->CreateObject();
    CWnd* pWnd = dynamic_cast<CWnd*>(obj);
    if (!pWnd) {
        delete obj;
        return FALSE;
    }
    // The pane gets a context even when the caller has none; its fields then keep their defaults.
    CCreateContext context;
    if (pContext)
        context = *pContext;
    if (!pWnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, sizeInit.cx, sizeInit.cy), this,
                      static_cast<UINT>(IdFromRowCol(row, col)), &context))
        return FALSE;
    // Runs after each pane, so the layout has to cope with cells that are still empty.
    RecalcLayout();
    return TRUE;
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const
{
    if (row < 0 || row >= m_nRows) {
        cyCur = cyMin = 0;
        return;
    }
    cyCur = m_rows[static_cast<size_t>(row)].nCurSize;
    cyMin = m_rows[static_cast<size_t>(row)].nMinSize;
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin)
{
    if (row < 0 || row >= m_nRows)
        return;
    // Takes effect only at the next RecalcLayout, which the caller has to run. That allows several
    // rows to be set before anything moves.
    m_rows[static_cast<size_t>(row)].nIdealSize = cyIdeal;
    m_rows[static_cast<size_t>(row)].nMinSize = cyMin;
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const
{
    if (col < 0 || col >= m_nCols) {
        cxCur = cxMin = 0;
        return;
    }
    cxCur = m_cols[static_cast<size_t>(col)].nCurSize;
    cxMin = m_cols[static_cast<size_t>(col)].nMinSize;
}

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin)
{
    if (col < 0 || col >= m_nCols)
        return;
    // As with rows, nothing moves until RecalcLayout is called.
    m_cols[static_cast<size_t>(col)].nIdealSize = cxIdeal;
    m_cols[static_cast<size_t>(col)].nMinSize = cxMin;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const { return GetDlgItem(IdFromRowCol(row, col)); }

BOOL CSplitterWnd::IsChildPane(CWnd* pWnd, int* pRow, int* pCol)
{
    if (!pWnd || pWnd->GetParent() != this)
        return FALSE;
    int id = pWnd->GetDlgCtrlID() - AFX_IDW_PANE_FIRST;
    // Negative ids are refused first, since division and remainder would not give a proper cell
    // for them. An id 18 past the first gives row 1, column 2.
    if (id < 0 || id / 16 >= m_nRows || id % 16 >= m_nCols)
        return FALSE;
    if (pRow)
        *pRow = id / 16;
    if (pCol)
        *pCol = id % 16;
    return TRUE;
}

CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol)
{
    CWnd* focus = GetFocus();
    // The focus may be in a control deep inside a pane, so the search climbs to the splitter's
    // direct child. If the focus lies outside the splitter, it runs out of parents and null is
    // returned.
    while (focus && focus->GetParent() != this)
        focus = focus->GetParent();
    if (focus && IsChildPane(focus, pRow, pCol))
        return focus;
    return nullptr;
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd)
{
    // A window passed in takes precedence, and row and column are then ignored.
    CWnd* pane = pWnd ? pWnd : GetPane(row, col);
    if (pane)
        pane->SetFocus();
}

namespace {
// Sizes along one direction: every part but the last takes its ideal size, the last the rest.
void Distribute(std::vector<int>& sizes, std::vector<int> ideal, const std::vector<int>& mins, int total, int bar)
{
    size_t n = ideal.size();
    sizes.assign(n, 0);
    // The bars between the parts come off first. A total of 500 with two parts and a bar of 6
    // leaves 494; an ideal of 150 for the first part gives the second 344.
    int left = total - bar * static_cast<int>(n - 1);
    for (size_t i = 0; i < n; ++i) {
        if (i + 1 == n) {
            sizes[i] = std::max(0, left);
            break;
        }
        int s = std::max(ideal[i], mins[i]);
        // The room left wins over both the ideal and the minimum. With 100 left, an ideal of 50
        // and a minimum of 120, the part gets 100 and those after it get 0.
        s = std::min(s, std::max(0, left));
        sizes[i] = s;
        left -= s;
    }
}
} // namespace

// Works out column widths and row heights separately, then moves the pane in each cell. The
// results are kept in nCurSize, which OnPaint and OnLButtonDown use to find the bars, so a changed
// ideal size shows only after this has run.
void CSplitterWnd::RecalcLayout()
{
    // Also called before the window exists and while it is being destroyed; there is nothing to
    // place then.
    if (!VxIsLive(m_hWnd) || m_nRows == 0 || m_nCols == 0)
        return;
    CRect rc;
    GetClientRect(&rc);
    std::vector<int> colIdeal, colMin, rowIdeal, rowMin, colSizes, rowSizes;
    for (auto& c : m_cols) {
        colIdeal.push_back(c.nIdealSize);
        colMin.push_back(c.nMinSize);
    }
    for (auto& r : m_rows) {
        rowIdeal.push_back(r.nIdealSize);
        rowMin.push_back(r.nMinSize);
    }
    Distribute(colSizes, colIdeal, colMin, rc.Width(), m_cxSplitter);
    Distribute(rowSizes, rowIdeal, rowMin, rc.Height(), m_cySplitter);
    int y = 0;
    for (int r = 0; r < m_nRows; ++r) {
        int x = 0;
        m_rows[static_cast<size_t>(r)].nCurSize = rowSizes[static_cast<size_t>(r)];
        for (int c = 0; c < m_nCols; ++c) {
            m_cols[static_cast<size_t>(c)].nCurSize = colSizes[static_cast<size_t>(c)];
            // A cell without a pane yet is skipped but keeps its space.
            if (CWnd* pane = GetPane(r, c))
                pane->MoveWindow(x, y, colSizes[static_cast<size_t>(c)], rowSizes[static_cast<size_t>(r)]);
            x += colSizes[static_cast<size_t>(c)] + m_cxSplitter;
        }
        y += rowSizes[static_cast<size_t>(r)] + m_cySplitter;
    }
    Invalidate();
}

void CSplitterWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    int x = 0;
    // The last column has no bar after it, hence the test on c + 1; rows below work the same way.
    for (int c = 0; c + 1 < m_nCols; ++c) {
        x += m_cols[static_cast<size_t>(c)].nCurSize;
        CRect bar(x, 0, x + m_cxSplitter, rc.Height());
        dc.Draw3dRect(&bar, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        x += m_cxSplitter;
    }
    int y = 0;
    for (int r = 0; r + 1 < m_nRows; ++r) {
        y += m_rows[static_cast<size_t>(r)].nCurSize;
        CRect bar(0, y, rc.Width(), y + m_cySplitter);
        dc.Draw3dRect(&bar, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        y += m_cySplitter;
    }
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point)
{
    int x = 0;
    // Column bars are tested before row bars, so a press where two bars cross drags the column. A
    // press on no bar starts nothing.
    for (int c = 0; c + 1 < m_nCols; ++c) {
        x += m_cols[static_cast<size_t>(c)].nCurSize;
        if (point.x >= x && point.x < x + m_cxSplitter) {
            m_nDragCol = c;
            m_nDragStart = point.x;
            // The size and pointer position at the start are kept so that OnMouseMove can work
            // from them. The capture keeps the drag going over the panes, which would otherwise
            // take the mouse messages.
            m_nDragOrigSize = m_cols[static_cast<size_t>(c)].nCurSize;
            SetCapture();
            return;
        }
        x += m_cxSplitter;
    }
    int y = 0;
    for (int r = 0; r + 1 < m_nRows; ++r) {
        y += m_rows[static_cast<size_t>(r)].nCurSize;
        if (point.y >= y && point.y < y + m_cySplitter) {
            m_nDragRow = r;
            m_nDragStart = point.y;
            m_nDragOrigSize = m_rows[static_cast<size_t>(r)].nCurSize;
            SetCapture();
            return;
        }
        y += m_cySplitter;
    }
}

void CSplitterWnd::OnMouseMove(UINT, CPoint point)
{
    if (m_nDragCol >= 0) {
        // Measured from the start of the drag, not from the last move, so rounding and limits do
        // not add up. A column 150 wide, grabbed at 152 and dragged to 180, becomes 178. Only
        // negative sizes are stopped here; Distribute applies the minimum and the room available.
        m_cols[static_cast<size_t>(m_nDragCol)].nIdealSize = std::max(0, m_nDragOrigSize + point.x - m_nDragStart);
        RecalcLayout();
    } else if (m_nDragRow >= 0) {
        m_rows[static_cast<size_t>(m_nDragRow)].nIdealSize = std::max(0, m_nDragOrigSize + point.y - m_nDragStart);
        RecalcLayout();
    }
}

void CSplitterWnd::OnLButtonUp(UINT, CPoint)
{
    if (m_nDragCol >= 0 || m_nDragRow >= 0) {
        // An index of -1 means that no drag is under way. The check above also keeps a stray
        // button-up from releasing a capture that this window did not take.
        m_nDragCol = m_nDragRow = -1;
        ReleaseCapture();
    }
}

BOOL CSplitterWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // The pointer is over the splitter itself only on a bar, since panes cover the rest; messages
    // passed up from a pane name that pane and get the default cursor.
    if (pWnd == this) {
        ::SetCursor(::LoadCursor(nullptr, m_nCols > 1 ? IDC_SIZEWE : IDC_SIZENS));
        return TRUE;
    }
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}
