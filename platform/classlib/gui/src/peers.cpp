// The toolkit objects behind windows: which object a window class gets, and how the toolkit's
// events become the window messages and control notices of the class library.
#include "platform/classlib/gui/src/peers.h"

#include <wx/dnd.h>
#include <wx/gauge.h>
#include <wx/renderer.h>
#include <wx/scrolbar.h>
#include <wx/statbox.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

// Builds the toolkit window behind a handle and translates in both directions between the two.
// VxCreatePeer picks the object from class name and style bits, stores the per-kind state in the
// handle, attaches the object and binds lambdas that hold the handle. Those lambdas send messages
// through VxDeliver, whose true result asks for default handling, or tell the parent through
// VxNotifyParent and VxNotifyParentCommand. The other way, setters such as VxSetPeerText and
// VxRefreshListBox push the state into the toolkit. Any message may destroy the window, so
// handlers test VxIsLive before they use the handle again.
void VxMenuOpened(HWND hFrame, wxMenu* menu);
void VxMenuHighlight(HWND hFrame, int wxId);
void VxFrameMenuCommand(HWND hFrame, int wxId);

namespace {

// ---------------------------------------------------------------------------------------------
// Keys

UINT VkOfWx(int code)
{
    // Virtual keys carry no case, so 'a' (97) and 'A' both give 65; the typed case arrives
    // separately with WM_CHAR.
    if (code >= 'a' && code <= 'z')
        return static_cast<UINT>(code - 'a' + 'A');
    // Upper-case letters, digits and the space have the same value as virtual key and as
    // character, so the code passes through.
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == ' ')
        return static_cast<UINT>(code);
    // Number pad navigation keys share the virtual key of their main-keyboard twins. What still
    // tells them apart is the extended bit that KeyLParam sets from the toolkit code.
    switch (code) {
    case WXK_BACK: return VK_BACK;
    case WXK_TAB: return VK_TAB;
    case WXK_RETURN: case WXK_NUMPAD_ENTER: return VK_RETURN;
    case WXK_ESCAPE: return VK_ESCAPE;
    case WXK_SHIFT: return VK_SHIFT;
    case WXK_CONTROL: return VK_CONTROL;
    case WXK_ALT: return VK_MENU;
    case WXK_PAUSE: return VK_PAUSE;
    case WXK_CAPITAL: return VK_CAPITAL;
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: return VK_PRIOR;
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: return VK_NEXT;
    case WXK_END: case WXK_NUMPAD_END: return VK_END;
    case WXK_HOME: case WXK_NUMPAD_HOME: return VK_HOME;
    case WXK_LEFT: case WXK_NUMPAD_LEFT: return VK_LEFT;
    case WXK_UP: case WXK_NUMPAD_UP: return VK_UP;
    case WXK_RIGHT: case WXK_NUMPAD_RIGHT: return VK_RIGHT;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: return VK_DOWN;
    case WXK_INSERT: case WXK_NUMPAD_INSERT: return VK_INSERT;
    case WXK_DELETE: case WXK_NUMPAD_DELETE: return VK_DELETE;
    case WXK_HELP: return VK_HELP;
    case WXK_NUMPAD_MULTIPLY: case WXK_MULTIPLY: return VK_MULTIPLY;
    case WXK_NUMPAD_ADD: case WXK_ADD: return VK_ADD;
    case WXK_NUMPAD_SUBTRACT: case WXK_SUBTRACT: return VK_SUBTRACT;
    case WXK_NUMPAD_DECIMAL: case WXK_DECIMAL: return VK_DECIMAL;
    case WXK_NUMPAD_DIVIDE: case WXK_DIVIDE: return VK_DIVIDE;
    case WXK_NUMLOCK: return VK_NUMLOCK;
    case WXK_SCROLL: return VK_SCROLL;
    default:
        // Both toolkits number these keys in one run, so the distance from the first key carries
        // over: F5 is four past WXK_F1 and becomes VK_F1 + 4.
        if (code >= WXK_F1 && code <= WXK_F12)
            return static_cast<UINT>(VK_F1 + (code - WXK_F1));
        if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9)
            return static_cast<UINT>(VK_NUMPAD0 + (code - WXK_NUMPAD0));
        // Zero means no virtual key, as for a comma. OnKey then skips the event without a key
        // message, while the key notices of the list and tree pass the zero on to the parent.
        return 0;
    }
}

// Packs the key flags of a keyboard message: repeat count in the low word, then the extended, Alt
// and release bits. The scan code bits stay zero. Alt+Left going down gives 0x21000001; releasing
// a plain letter gives 0xC0000001.
LPARAM KeyLParam(const wxKeyEvent& e, bool up)
{
    DWORD lp = 1;
    int code = e.GetKeyCode();
    // The extended keys are the navigation block outside the number pad plus the pad's divide and
    // Enter. A receiver can tell the two Enter keys apart by this bit alone, since both arrive as
    // VK_RETURN.
    bool extended = code == WXK_INSERT || code == WXK_DELETE || code == WXK_HOME || code == WXK_END ||
                    code == WXK_PAGEUP || code == WXK_PAGEDOWN || code == WXK_LEFT || code == WXK_RIGHT ||
                    code == WXK_UP || code == WXK_DOWN || code == WXK_NUMPAD_DIVIDE || code == WXK_NUMPAD_ENTER;
    if (extended)
        lp |= 1u << 24;
    if (e.AltDown())
        lp |= 1u << 29;
    // A released key was down before, so bit 30 (previous state) and bit 31 (transition) are set
    // together.
    if (up)
        lp |= (1u << 30) | (1u << 31);
    return static_cast<LPARAM>(lp);
}

// Gathers the buttons and modifier keys held during the event. A move with Shift and the left
// button down gives MK_LBUTTON | MK_SHIFT, which is 5.
WPARAM MouseFlags(const wxMouseEvent& e)
{
    WPARAM f = 0;
    if (e.LeftIsDown()) f |= MK_LBUTTON;
    if (e.RightIsDown()) f |= MK_RBUTTON;
    if (e.MiddleIsDown()) f |= MK_MBUTTON;
    if (e.ShiftDown()) f |= MK_SHIFT;
    if (e.ControlDown()) f |= MK_CONTROL;
    return f;
}

// Maps a window to the device context of the paint event it is in. OnPaintEvent adds and removes
// the entry and VxCurrentPaintDC looks it up. The map is allocated once and not deleted, so it
// stays usable while static objects are destroyed at exit.
std::unordered_map<HWND, HDC>& PaintDCs()
{
    static auto* m = new std::unordered_map<HWND, HDC>;
    return *m;
}

// ---------------------------------------------------------------------------------------------
// Events shared by every peer

void OnMouse(HWND h, wxMouseEvent& e)
{
    // A return inside the lambda leaves only the lambda, so whatever the toolkit must learn has to
    // be set on the event before that point.
    VxGuard([&]() {
        UINT msg = 0;
        wxEventType t = e.GetEventType();
        // The toolkit's event types are values assigned at run time, not compile-time constants,
        // so a switch can't be used here.
        if (t == wxEVT_MOTION) msg = WM_MOUSEMOVE;
        else if (t == wxEVT_LEFT_DOWN) msg = WM_LBUTTONDOWN;
        else if (t == wxEVT_LEFT_UP) msg = WM_LBUTTONUP;
        else if (t == wxEVT_LEFT_DCLICK) msg = WM_LBUTTONDBLCLK;
        else if (t == wxEVT_RIGHT_DOWN) msg = WM_RBUTTONDOWN;
        else if (t == wxEVT_RIGHT_UP) msg = WM_RBUTTONUP;
        else if (t == wxEVT_RIGHT_DCLICK) msg = WM_RBUTTONDBLCLK;
        else if (t == wxEVT_MIDDLE_DOWN) msg = WM_MBUTTONDOWN;
        else if (t == wxEVT_MIDDLE_UP) msg = WM_MBUTTONUP;
        if (!msg) {
            e.Skip();
            return;
        }
        // While a window holds the capture, the mouse talks to it alone.
        HWND target = h;
        wxPoint pos = e.GetPosition();
        HWND cap = GetCapture();
        // The position is relative to the window that got the event, so it goes through screen
        // coordinates into those of the capturing window. With h at screen (100, 100) and the
        // capture at (200, 50), the point (5, 5) becomes (-95, 55). Receivers must therefore read
        // the packed words as signed.
        if (cap && cap != h && VxIsLive(cap) && cap->wx) {
            wxPoint screen = h->wx->ClientToScreen(pos);
            pos = cap->wx->ScreenToClient(screen);
            target = cap;
        }
        // A press announces itself first with WM_MOUSEACTIVATE, naming the top-level window and
        // the button message to come. Its answer isn't used, but its handler may destroy the
        // target, hence the test that follows.
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)
            VxSend(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(VxTopLevelOf(target)), MAKELPARAM(1, msg));
        if (!VxIsLive(target))
            return;
        // The cursor is asked for on plain moves only; during a capture the capturing window keeps
        // the cursor it has set.
        if (msg == WM_MOUSEMOVE && !cap && target->pWnd) {
            LRESULT handled = 0;
            bool def = VxDeliver(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(1, WM_MOUSEMOVE), &handled);
            (void)def;
        }
        if (!VxIsLive(target))
            return;
        bool def = VxDeliver(target, msg, MouseFlags(e), MAKELPARAM(pos.x, pos.y));
        // The toolkit's own mouse handling runs only if the message was left to the default and
        // stayed with the window that got the event. A redirected event must not also click the
        // control under the pointer.
        if (def && target == h)
            e.Skip();
    });
}

// Turns one toolkit key event into WM_KEYDOWN, WM_KEYUP or WM_CHAR. An event that isn't skipped
// ends here, and since the toolkit makes a character event only from a skipped key-down, a taken
// key press yields no WM_CHAR either.
void OnKey(HWND h, wxKeyEvent& e, UINT msg)
{
    VxGuard([&]() {
        // Characters keep their own code and case, with the plain key code as fallback when there
        // is no Unicode value. The other two messages need a virtual key.
        UINT vk = msg == WM_CHAR ? static_cast<UINT>(e.GetUnicodeKey() != WXK_NONE ? e.GetUnicodeKey() : e.GetKeyCode())
                                 : VkOfWx(e.GetKeyCode());
        // Ctrl+C may arrive as 'c': upper-cased it is 67, and less '@' (64) it is 3. A toolkit
        // that already delivers 3 is below 'A' and passes unchanged.
        if (msg == WM_CHAR && e.ControlDown() && vk >= 'A' && vk <= 'z' && vk != WXK_NONE) {
            // Control characters as the original keyboard gives them.
            vk = static_cast<UINT>(std::toupper(static_cast<int>(vk)) - '@');
        }
        if (vk == 0) {
            e.Skip();
            return;
        }
        LPARAM lp = KeyLParam(e, msg == WM_KEYUP);
        if (msg == WM_KEYDOWN) {
            // The windows above the focus may take a key first, as with the original loop.
            MSG m{h, msg, vk, lp, 0, {0, 0}};
            // The walk goes from the focus through its parents up to and including the first
            // window without WS_CHILD; an owner beyond that isn't asked. A handler may destroy
            // windows on the way, so each step tests the next one.
            for (HWND w = h; VxIsLive(w); w = (w->style & WS_CHILD) ? w->parent : nullptr) {
                if (w->pWnd && w->pWnd->PreTranslateMessage(&m))
                    return;
                if (!(w->style & WS_CHILD))
                    break;
            }
            // The application object is asked last, after the whole window chain has declined the
            // key.
            if (CWinApp* app = AfxGetApp())
                if (app->PreTranslateMessage(&m))
                    return;
        }
        if (!VxIsLive(h))
            return;
        bool def = VxDeliver(h, msg, vk, lp);
        if (def)
            e.Skip();
    });
}

// Sends the focus message to the window itself, then the matching notice to its parent. Which form
// the notice takes, and whether there is one, depends on the peer kind and its notify styles.
void OnFocus(HWND h, wxFocusEvent& e, bool gained)
{
    // Native controls need their focus events to work properly, for the caret for example, so the
    // event is passed on whatever the messages do.
    e.Skip();
    VxGuard([&]() {
        HWND other = VxHandleFromWx(e.GetWindow());
        VxDeliver(h, gained ? WM_SETFOCUS : WM_KILLFOCUS, reinterpret_cast<WPARAM>(other), 0);
        // The focus message can destroy the window, and the kind and style are read from the
        // handle below.
        if (!VxIsLive(h))
            return;
        UINT code = 0;
        switch (h->kind) {
        case VX_PEER_EDIT: code = gained ? EN_SETFOCUS : EN_KILLFOCUS; break;
        case VX_PEER_LISTBOX: code = (h->style & LBS_NOTIFY) ? (gained ? LBN_SETFOCUS : LBN_KILLFOCUS) : 0; break;
        case VX_PEER_COMBO: code = gained ? CBN_SETFOCUS : CBN_KILLFOCUS; break;
        case VX_PEER_BUTTON: case VX_PEER_CHECK: case VX_PEER_RADIO:
            code = (h->style & BS_NOTIFY) ? (gained ? BN_SETFOCUS : BN_KILLFOCUS) : 0;
            break;
        case VX_PEER_LISTVIEW: case VX_PEER_TREEVIEW: {
            // List and tree views speak through a notice header, so they send it here and leave
            // code at zero.
            NMHDR hdr{};
            hdr.code = gained ? NM_SETFOCUS : NM_KILLFOCUS;
            VxNotifyParent(h, &hdr);
            break;
        }
        default: break;
        }
        // Zero can stand for no notice because none of the focus codes above is zero.
        if (code)
            VxNotifyParentCommand(h, code);
    });
}

// Runs WM_PAINT with a device context that other code can find through VxCurrentPaintDC for the
// length of the message. If the window leaves painting to the default, VxPaintDefault draws it.
void OnPaintEvent(HWND h, wxWindow* w)
{
    // The toolkit requires a paint DC in every paint handler, even when nothing is drawn. Without
    // it, some platforms keep the area invalid and send the event again and again, so it is made
    // before the early return.
    wxPaintDC dc(w);
    if (!VxIsLive(h) || !h->redraw)
        return;
    HDC hdc = VxNewDC(&dc, false, h);
    PaintDCs()[h] = hdc;
    VxGuard([&]() {
        bool def = VxDeliver(h, WM_PAINT, 0, 0);
        // The paint handler may have destroyed the window, so the default drawing tests it again.
        if (def && VxIsLive(h))
            VxPaintDefault(h, hdc);
    });
    // The entry goes before the handle is freed, so no lookup can return a dead one. Both must be
    // gone before the stack object dc ends, because the handle points to it. The erase needs just
    // the pointer value, so a destroyed window does no harm.
    PaintDCs().erase(h);
    VxFreeDC(hdc);
}

// Passes the window's own scroll bars on as WM_HSCROLL or WM_VSCROLL to the window itself, with no
// bar handle. BindScrollBar, for separate scroll bar controls, sends to the parent instead.
void OnScrollWin(HWND h, wxScrollWinEvent& e)
{
    VxGuard([&]() {
        wxEventType t = e.GetEventType();
        WORD code;
        if (t == wxEVT_SCROLLWIN_TOP) code = SB_TOP;
        else if (t == wxEVT_SCROLLWIN_BOTTOM) code = SB_BOTTOM;
        else if (t == wxEVT_SCROLLWIN_LINEUP) code = SB_LINEUP;
        else if (t == wxEVT_SCROLLWIN_LINEDOWN) code = SB_LINEDOWN;
        else if (t == wxEVT_SCROLLWIN_PAGEUP) code = SB_PAGEUP;
        else if (t == wxEVT_SCROLLWIN_PAGEDOWN) code = SB_PAGEDOWN;
        else if (t == wxEVT_SCROLLWIN_THUMBTRACK) code = SB_THUMBTRACK;
        else code = SB_THUMBPOSITION;
        int nBar = e.GetOrientation() == wxHORIZONTAL ? SB_HORZ : SB_VERT;
        int nMin, nMax, nPage, nPos;
        VxGetScrollInfo(h, nBar, nMin, nMax, nPage, nPos);
        // The toolkit counts positions from zero while the window has its own minimum: with a
        // minimum of 10, toolkit position 5 is reported as 15. The message carries only the low 16
        // bits, so a handler with longer ranges must ask the scroll info.
        int pos = e.GetPosition() + nMin;
        VxDeliver(h, nBar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
        // Letting go of the thumb ends the scroll, so a second message follows the final position.
        if (code == SB_THUMBPOSITION)
            VxDeliver(h, nBar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
        // The bar shows what the window set, as with the original control.
        if (VxIsLive(h)) {
            // Reading the values and writing them straight back moves the toolkit's thumb to the
            // position the window's handler chose. If the handler set nothing, the thumb returns
            // to its old place.
            VxGetScrollInfo(h, nBar, nMin, nMax, nPage, nPos);
            VxSetScrollInfo(h, nBar, nMin, nMax, nPage, nPos);
        }
    });
}

// Packs the dropped names and the drop point into a new HDROP and sends WM_DROPFILES.
void OnDropFilesEvent(HWND h, wxDropFilesEvent& e)
{
    VxGuard([&]() {
        if (!h->acceptFiles)
            return;
        auto* drop = new HDROP__;
        for (int i = 0; i < e.GetNumberOfFiles(); ++i)
            drop->files.push_back(VxU(e.GetFiles()[i]));
        drop->pt = POINT{e.GetPosition().x, e.GetPosition().y};
        // Ownership passes with the message. A window that handles it must call DragFinish itself;
        // if it was left to the default, the drop is freed here.
        bool def = VxDeliver(h, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        if (def)
            DragFinish(drop);
    });
}

// Connects the input events that nearly all child peers share. With ownPaint the layer also takes
// over painting, erasing and the window's scroll bars; native controls pass false and keep their
// own drawing. Call it once per window, or messages are sent twice.
void BindCommon(HWND h, wxWindow* w, bool ownPaint)
{
    auto mouse = [h](wxMouseEvent& e) { OnMouse(h, e); };
    for (const auto& t : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN,
                          wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP})
        w->Bind(t, mouse);
    w->Bind(wxEVT_KEY_DOWN, [h](wxKeyEvent& e) { OnKey(h, e, WM_KEYDOWN); });
    w->Bind(wxEVT_KEY_UP, [h](wxKeyEvent& e) { OnKey(h, e, WM_KEYUP); });
    w->Bind(wxEVT_CHAR, [h](wxKeyEvent& e) { OnKey(h, e, WM_CHAR); });
    w->Bind(wxEVT_SET_FOCUS, [h](wxFocusEvent& e) { OnFocus(h, e, true); });
    w->Bind(wxEVT_KILL_FOCUS, [h](wxFocusEvent& e) { OnFocus(h, e, false); });
    // The toolkit insists that a window which captures the mouse handles this event. The layer's
    // record of the capture is cleared first, so a WM_CANCELMODE handler already sees it released.
    w->Bind(wxEVT_MOUSE_CAPTURE_LOST, [h](wxMouseCaptureLostEvent&) {
        VxCaptureLost(h);
        VxGuard([&]() { VxDeliver(h, WM_CANCELMODE, 0, 0); });
    });
    w->Bind(wxEVT_CONTEXT_MENU, [h](wxContextMenuEvent& e) {
        VxGuard([&]() {
            // The toolkit gives this point in screen coordinates, as WM_CONTEXTMENU wants it. When
            // the menu was asked for by keyboard the point is (-1, -1).
            wxPoint p = e.GetPosition();
            bool def = VxDeliver(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(p.x, p.y));
            if (def)
                e.Skip();
        });
    });
    w->Bind(wxEVT_DROP_FILES, [h](wxDropFilesEvent& e) { OnDropFilesEvent(h, e); });
    w->Bind(wxEVT_LEAVE_WINDOW, [h](wxMouseEvent& e) {
        e.Skip();
        VxGuard([&]() { VxDeliver(h, WM_MOUSELEAVE, 0, 0); });
    });
    if (ownPaint) {
        w->Bind(wxEVT_PAINT, [h, w](wxPaintEvent&) { OnPaintEvent(h, w); });
        // An empty handler that doesn't skip keeps the toolkit from erasing. The background is
        // drawn within the paint event instead, which avoids flicker.
        w->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
        for (const auto& t : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                              wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                              wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
            w->Bind(t, [h](wxScrollWinEvent& e) { OnScrollWin(h, e); });
    }
}

// Only the layer sizes children; a child's toolkit size event says nothing new.
void IgnoreChildSize(wxWindow* w)
{
    w->Bind(wxEVT_SIZE, [](wxSizeEvent& e) { e.Skip(); });
}

// ---------------------------------------------------------------------------------------------
// Window classes of the layer's own drawing

class VxPanel : public wxWindow {
public:
    VxPanel(wxWindow* parent, long style) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style) {}
    bool AcceptsFocus() const override { return m_acceptFocus; }
    // VxCreatePeer clears this for child dialogs and pages, so that the page itself doesn't take
    // the focus.
    bool m_acceptFocus = true;
};

// Surface for static controls, which PaintStatic draws. It refuses the focus, so the Tab key
// passes over it.
class VxStaticWindow : public wxWindow {
public:
    VxStaticWindow(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {}
    bool AcceptsFocus() const override { return false; }
};

// Top-level windows. The layer lays out their children itself, so the toolkit's own sizing of a
// single child is switched off.
void BindTopLevel(HWND h, wxTopLevelWindow* w)
{
    w->Bind(wxEVT_SIZE, [h](wxSizeEvent&) { VxGuard([&]() { VxTopLevelSized(h); }); });
    // The toolkit's own closing is vetoed first, so whether the window goes is decided by WM_CLOSE
    // and its default procedure. A handler can keep the window open simply by handling the
    // message.
    w->Bind(wxEVT_CLOSE_WINDOW, [h](wxCloseEvent& e) {
        if (e.CanVeto())
            e.Veto();
        VxGuard([&]() {
            bool def = VxDeliver(h, WM_CLOSE, 0, 0);
            if (def && VxIsLive(h))
                VxDefaultProc(h, WM_CLOSE, 0, 0);
        });
        // When the toolkit can't be refused, as at a forced close, the window is destroyed even if
        // its handler wanted to stay.
        if (!e.CanVeto() && VxIsLive(h))
            DestroyWindow(h);
    });
    w->Bind(wxEVT_ACTIVATE, [h](wxActivateEvent& e) {
        e.Skip();
        VxGuard([&]() { VxDeliver(h, WM_ACTIVATE, e.GetActive() ? 1 : 0, 0); });
    });
    w->Bind(wxEVT_PAINT, [h, w](wxPaintEvent&) { OnPaintEvent(h, w); });
    w->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    w->Bind(wxEVT_MENU, [h](wxCommandEvent& e) { VxGuard([&]() { VxFrameMenuCommand(h, e.GetId()); }); });
    w->Bind(wxEVT_MENU_OPEN, [h](wxMenuEvent& e) {
        e.Skip();
        VxGuard([&]() { VxMenuOpened(h, e.GetMenu()); });
    });
    w->Bind(wxEVT_MENU_HIGHLIGHT, [h](wxMenuEvent& e) { VxGuard([&]() { VxMenuHighlight(h, e.GetMenuId()); }); });
    w->Bind(wxEVT_MENU_CLOSE, [h](wxMenuEvent& e) {
        e.Skip();
        // A high word of 0xFFFF with a null menu is how WM_MENUSELECT says that the menu has
        // closed.
        VxGuard([&]() { VxDeliver(h, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0); });
    });
    auto mouse = [h](wxMouseEvent& e) { OnMouse(h, e); };
    // A top-level window passes on only moves and the left button here, and this binding gives it
    // no key messages. Those come from its children through BindCommon.
    for (const auto& t : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP})
        w->Bind(t, mouse);
}

// Peer for top-level windows that aren't dialogs. The empty DoGiveHelp stops the toolkit from
// writing menu help into a status bar of its own.
class VxFrameWindow : public wxFrame {
public:
    VxFrameWindow(wxWindow* parent, const wxString& title, long style)
        : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style)
    {
    }
    // The frame's status and tool bars are the layer's own windows.
    void DoGiveHelp(const wxString&, bool) override {}
};

class VxDialogWindow : public wxDialog {
public:
    VxDialogWindow(wxWindow* parent, const wxString& title, long style)
        : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style)
    {
    }
};

// The dialog manager's keys: Escape is Cancel, Enter the default button.
void BindDialogKeys(HWND h, wxWindow* w)
{
    // This event comes before the focused control sees the key, so each key not meant for the
    // dialog has to be skipped, or the control would never get it.
    w->Bind(wxEVT_CHAR_HOOK, [h](wxKeyEvent& e) {
        int code = e.GetKeyCode();
        // Alt with a letter or digit is tried as a mnemonic. The result leaves the guarded lambda
        // through a variable, and a key that matches no control is passed on, for a menu for
        // instance.
        if (e.GetModifiers() == wxMOD_ALT && code > 0 && code < 128 && std::isalnum(code)) {
            bool taken = false;
            VxGuard([&]() { taken = VxFocusByMnemonic(h, code); });
            if (!taken)
                e.Skip();
            return;
        }
        // HasModifiers ignores Shift, so Shift+Enter still counts as Enter, while Ctrl or Alt with
        // these keys passes through.
        if (e.HasModifiers() || (code != WXK_ESCAPE && code != WXK_RETURN && code != WXK_NUMPAD_ENTER)) {
            e.Skip();
            return;
        }
        HWND focus = GetFocus();
        // The exceptions concern Enter only; Escape cancels whatever control has the focus.
        if (code != WXK_ESCAPE && VxIsLive(focus)) {
            // A multi-line edit gets Enter as a line break only if it has ES_WANTRETURN too.
            // Without that style the default button is pressed.
            if (focus->kind == VX_PEER_EDIT && (focus->style & ES_MULTILINE) && (focus->style & ES_WANTRETURN)) {
                e.Skip();
                return;
            }
            if (focus->kind == VX_PEER_BUTTON) {
                e.Skip();   // a focused push button takes Enter itself
                return;
            }
        }
        VxGuard([&]() {
            HWND dlg = h;
            // Keys in a child dialog (a page) go to the dialog that holds it.
            if (code == WXK_ESCAPE) {
                // A dialog without a Cancel button still gets the IDCANCEL command, with a null
                // control handle. Only a button that exists and is disabled blocks it.
                HWND btn = GetDlgItem(dlg, IDCANCEL);
                if (btn && !IsWindowEnabled(btn))
                    return;
                VxSend(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(btn));
            } else {
                LRESULT def = VxSend(dlg, WM_USER + 0, 0, 0);
                // The dialog's answer counts only if its high word is 0x534B; the low word is then
                // the button's id, so 0x534B0005 presses button 5. Any other answer falls back to
                // IDOK.
                int id = HIWORD(def) == 0x534B ? LOWORD(def) : IDOK;
                HWND btn = GetDlgItem(dlg, id);
                if (btn && !IsWindowEnabled(btn))
                    return;
                VxSend(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(btn));
            }
        });
    });
}

// ---------------------------------------------------------------------------------------------
// List box

} // namespace

// A virtual list box that holds no strings: the rows, tab stops and row height come from the
// VxListBoxState behind its handle, while the toolkit tracks the selection. VxRefreshListBox must
// be called after the rows change so that the count matches.
class VxListBoxWindow : public wxVListBox {
public:
    VxListBoxWindow(wxWindow* parent, long style, HWND h)
        : wxVListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style), m_h(h)
    {
    }

    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override
    {
        auto* st = VxStateOf<VxListBoxState>(m_h);
        // The toolkit may still ask for a row it was told of earlier while the state already has
        // fewer, so such a row is left undrawn.
        if (!st || n >= st->items.size())
            return;
        bool sel = IsSelected(n);
        dc.SetFont(GetFont());
        dc.SetTextForeground(sel ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                 : (IsEnabled() ? *wxBLACK : wxColour(128, 128, 128)));
        const std::string& text = st->items[n].text;
        // Two pixels of inset, less the horizontal scroll position, since the rectangle given
        // doesn't include that scroll.
        int x = rect.x + 2 - GetScrollPos(wxHORIZONTAL);
        int y = rect.y + 1;
        if (!(m_h->style & LBS_USETABSTOPS)) {
            dc.DrawText(VxW(text), x, y);
            return;
        }
        // Tab stops in dialog units of the control's font; without any, every 32 units.
        int baseX = 6, baseY = 13;
        VxBaseUnitsOfFont(m_h->font, baseX, baseY);
        std::vector<int> stops;
        // A horizontal dialog unit is a quarter of the font's base width: a stop at 20 units with
        // a base of 6 lies at 30 pixels from the text's start.
        for (int s : st->tabStops)
            stops.push_back(s * baseX / 4);
        int each = 32 * baseX / 4;
        // One stop alone means a repeated distance, not a single position, so it becomes the
        // interval and the list is emptied.
        if (stops.size() == 1) {
            each = stops[0];
            stops.clear();
        }
        size_t start = 0;
        int cx = x;
        // Draws the text piece by piece between tabs. The test allows start to equal the length,
        // so a text that ends in a tab gives one last empty piece and then leaves through the
        // break.
        while (start <= text.size()) {
            size_t tab = text.find('\t', start);
            std::string part = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            wxString wpart = VxW(part);
            dc.DrawText(wpart, cx, y);
            if (tab == std::string::npos)
                break;
            // Positions are measured from the text's start x, not from the window, so scrolling
            // doesn't shift the columns.
            int end = cx + dc.GetTextExtent(wpart).x - x;
            int next = -1;
            for (int s : stops)
                if (s > end) {
                    next = s;
                    break;
                }
            // Beyond the last stop the text goes to the next multiple of the interval: with 48, a
            // piece that ends at 50 gives (50 / 48 + 1) * 48 = 96. An interval of zero would
            // divide by zero, so a plain gap of 8 takes its place.
            if (next < 0)
                next = each > 0 ? (end / each + 1) * each : end + 8;
            cx = x + next;
            start = tab + 1;
        }
    }

    // Gives the same height for every row: the one the program set, or else the font's height plus
    // two, which leaves room for the one-pixel inset in OnDrawItem.
    wxCoord OnMeasureItem(size_t) const override
    {
        auto* st = VxStateOf<VxListBoxState>(m_h);
        if (st && st->itemHeight > 0)
            return st->itemHeight;
        // The device context needs a window that isn't const, though it is used here for measuring
        // only.
        wxClientDC dc(const_cast<VxListBoxWindow*>(this));
        dc.SetFont(GetFont());
        return dc.GetCharHeight() + 2;
    }

    HWND m_h;
};

class VxTabWindow : public wxWindow {
public:
    VxTabWindow(wxWindow* parent, HWND h) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE), m_h(h) {}
    HWND m_h;
};

namespace {

// Copies the toolkit's selection into the state after a user action. VxRefreshListBox goes the
// other way.
void SyncListBoxSelection(HWND h)
{
    auto* st = VxStateOf<VxListBoxState>(h);
    auto* lb = dynamic_cast<VxListBoxWindow*>(h->wx);
    if (!st || !lb)
        return;
    for (size_t i = 0; i < st->items.size(); ++i) {
        bool sel = lb->IsSelected(i);
        st->items[i].selected = sel;
    }
    // In a single-selection list the current row and the caret are the same, and -1 when nothing
    // is selected. With multiple selection both keep their value here.
    if (!st->multiple) {
        st->curSel = lb->GetSelection();
        st->caret = st->curSel;
    }
}

// ---------------------------------------------------------------------------------------------
// Tab control drawing and clicks

int TabBandHeight(HWND h, wxDC& dc)
{
    auto* st = VxStateOf<VxTabState>(h);
    int pad = st ? st->padding.cy : 3;
    int textH = dc.GetCharHeight();
    // A height the program fixed wins over the font. Otherwise, with text 13 high and a padding of
    // 3, the band is 13 + 6 + 4 = 23. The caller must have set the font in dc before this call.
    if (st && st->fixedSize.cy > 0)
        return st->fixedSize.cy;
    return textH + 2 * pad + 4;
}

// Works out one rectangle per tab, in item order, so that painting and hit testing can share the
// item's index. It must run again after the items, font, images or padding change.
void LayoutTabsOn(HWND h, wxDC& dc)
{
    auto* st = VxStateOf<VxTabState>(h);
    if (!st || !h->wx)
        return;
    dc.SetFont(h->wx->GetFont());
    st->rects.clear();
    int x = 2;
    int band = TabBandHeight(h, dc);
    for (const VxTabItem& it : st->items) {
        // A text 40 wide with a padding of 6 gives 40 + 12 + 4 = 56, so the first tab covers 2 to
        // 58 and the next starts at 58.
        int w = st->fixedSize.cx > 0 ? st->fixedSize.cx : dc.GetTextExtent(VxW(it.text)).x + 2 * st->padding.cx + 4;
        if (it.image >= 0 && st->images)
            w += st->images->cx + 3;
        st->rects.push_back(wxRect(x, 2, w, band - 2));
        x += w;
    }
}

int TabHitTest(HWND h, wxPoint p)
{
    auto* st = VxStateOf<VxTabState>(h);
    if (!st)
        return -1;
    for (size_t i = 0; i < st->rects.size(); ++i) {
        wxRect r = st->rects[i];
        // The selected tab is drawn larger than its rectangle, so its click area grows as well.
        // Where it then overlaps a neighbour, the lower index wins because the search goes
        // upwards.
        if (static_cast<int>(i) == st->curSel)
            r.Inflate(2, 2);
        if (r.Contains(p))
            return static_cast<int>(i);
    }
    return -1;
}

// Changes the tab in the order of the system's control: ask with TCN_SELCHANGING, store the new
// index, then report with TCN_SELCHANGE. During the first notice a parent still reads the old tab,
// during the second the new one.
void TabClicked(HWND h, int index)
{
    auto* st = VxStateOf<VxTabState>(h);
    // A click beside the tabs (-1) or on the current tab sends no notice at all.
    if (!st || index < 0 || index == st->curSel)
        return;
    NMHDR hdr{};
    hdr.code = TCN_SELCHANGING;
    if (VxNotifyParent(h, &hdr))
        return;   // the parent refused the change
    // The parent may have destroyed the control while answering, and st with it.
    if (!VxIsLive(h))
        return;
    st->curSel = index;
    st->focus = index;
    h->wx->Refresh();
    NMHDR hdr2{};
    hdr2.code = TCN_SELCHANGE;
    VxNotifyParent(h, &hdr2);
}

} // namespace

// Lets code change the tab as a click does, with both notices and the parent's right to refuse.
void VxClickTab(HWND hTab, int index) { TabClicked(hTab, index); }

int VxTabBandHeight(HWND h)
{
    if (!VxIsLive(h) || !h->wx)
        return 0;
    // A client DC serves for measuring outside a paint event. The font has to be selected first,
    // because the band height follows from it.
    wxClientDC dc(h->wx);
    dc.SetFont(h->wx->GetFont());
    return TabBandHeight(h, dc);
}

void VxLayoutTabs(HWND h)
{
    if (!VxIsLive(h) || !h->wx)
        return;
    wxClientDC dc(h->wx);
    LayoutTabsOn(h, dc);
}

// Pushes rows and selection from the state into the toolkit's list. It does nothing while the
// handle has no list box window yet.
void VxRefreshListBox(HWND h)
{
    auto* st = VxStateOf<VxListBoxState>(h);
    auto* lb = dynamic_cast<VxListBoxWindow*>(h->wx);
    if (!st || !lb)
        return;
    // The count has to come first, since the toolkit accepts a selection only for rows it knows
    // of.
    lb->SetItemCount(st->items.size());
    if (st->multiple) {
        for (size_t i = 0; i < st->items.size(); ++i)
            lb->Select(i, st->items[i].selected);
    } else {
        // A curSel of -1 clears the selection.
        lb->SetSelection(st->curSel);
    }
    lb->Refresh();
}

// Returns null outside a paint event, so callers can tell whether they are inside WM_PAINT.
HDC VxCurrentPaintDC(HWND h)
{
    auto it = PaintDCs().find(h);
    return it == PaintDCs().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// The default drawing of the layer's own windows

namespace {

// Draws a static control by its type: plain shapes return early, then come the parent's colours
// and the sunken edge, and last an image or the text.
void PaintStatic(HWND h, wxDC& dc)
{
    auto* st = VxStateOf<VxStaticState>(h);
    wxSize size = h->wx->GetClientSize();
    wxRect rc(0, 0, size.x, size.y);
    DWORD type = h->style & SS_TYPEMASK;
    wxColour face = VxColour(GetSysColor(COLOR_BTNFACE));
    wxColour shadow = VxColour(GetSysColor(COLOR_BTNSHADOW));
    wxColour light = VxColour(GetSysColor(COLOR_BTNHIGHLIGHT));
    auto frame = [&](const wxColour& c) {
        dc.SetPen(wxPen(c));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(rc);
    };
    // Shapes use fixed or system colours and return before the parent is asked for any.
    switch (type) {
    case SS_BLACKRECT: dc.SetBrush(*wxBLACK_BRUSH); dc.SetPen(*wxTRANSPARENT_PEN); dc.DrawRectangle(rc); return;
    case SS_GRAYRECT: dc.SetBrush(wxBrush(shadow)); dc.SetPen(*wxTRANSPARENT_PEN); dc.DrawRectangle(rc); return;
    case SS_WHITERECT: dc.SetBrush(*wxWHITE_BRUSH); dc.SetPen(*wxTRANSPARENT_PEN); dc.DrawRectangle(rc); return;
    case SS_BLACKFRAME: frame(*wxBLACK); return;
    case SS_GRAYFRAME: frame(shadow); return;
    case SS_WHITEFRAME: frame(*wxWHITE); return;
    // An etched line is a dark pixel line with a light one beside it, so it shows fully only in a
    // window at least two pixels thick.
    case SS_ETCHEDHORZ:
        dc.SetPen(wxPen(shadow));
        dc.DrawLine(0, 0, size.x, 0);
        dc.SetPen(wxPen(light));
        dc.DrawLine(0, 1, size.x, 1);
        return;
    case SS_ETCHEDVERT:
        dc.SetPen(wxPen(shadow));
        dc.DrawLine(0, 0, 0, size.y);
        dc.SetPen(wxPen(light));
        dc.DrawLine(1, 0, 1, size.y);
        return;
    case SS_ETCHEDFRAME:
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(shadow));
        dc.DrawRectangle(0, 0, size.x - 1, size.y - 1);
        dc.SetPen(wxPen(light));
        dc.DrawRectangle(1, 1, size.x - 1, size.y - 1);
        return;
    default:
        break;
    }
    VxCtlColors colors = VxQueryCtlColor(h, CTLCOLOR_STATIC);
    // A transparent answer leaves the pixels already there. Otherwise the parent's colour fills
    // the background, or the button face if it gave none.
    if (!colors.transparent) {
        dc.SetBrush(wxBrush(colors.back.IsOk() ? colors.back : face));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(rc);
    }
    if (h->style & SS_SUNKEN) {
        dc.SetPen(wxPen(shadow));
        dc.DrawLine(0, 0, size.x - 1, 0);
        dc.DrawLine(0, 0, 0, size.y - 1);
        dc.SetPen(wxPen(light));
        dc.DrawLine(size.x - 1, 0, size.x - 1, size.y);
        dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
        // Shrinks the area by the edge just drawn, so neither text nor image covers it.
        rc.Deflate(1);
    }
    if (type == SS_ICON || type == SS_BITMAP) {
        wxBitmap bmp;
        if (type == SS_ICON && st && st->icon)
            bmp = st->icon->bitmap;
        if (type == SS_BITMAP && st && st->bitmap && VxIsLiveGdi(st->bitmap))
            bmp = st->bitmap->bitmap;
        if (!bmp.IsOk())
            return;
        int x = 0, y = 0;
        // Without this style the image sits at the top left corner. A centred image larger than
        // the window gets a negative offset, (40 - 60) / 2 = -10 for example, and the clipping
        // cuts it evenly on both sides.
        if (h->style & SS_CENTERIMAGE) {
            x = (size.x - bmp.GetWidth()) / 2;
            y = (size.y - bmp.GetHeight()) / 2;
        }
        dc.SetClippingRegion(rc);
        dc.DrawBitmap(bmp, x, y, true);
        dc.DestroyClippingRegion();
        return;
    }
    UINT fmt = DT_EXPANDTABS;
    if (type == SS_CENTER) fmt |= DT_CENTER | DT_WORDBREAK;
    else if (type == SS_RIGHT) fmt |= DT_RIGHT | DT_WORDBREAK;
    else if (type == SS_LEFTNOWORDWRAP) fmt |= DT_LEFT;
    else if (type == SS_SIMPLE) fmt |= DT_LEFT | DT_SINGLELINE;
    else fmt |= DT_LEFT | DT_WORDBREAK;
    if (h->style & SS_NOPREFIX)
        fmt |= DT_NOPREFIX;
    // SS_WORDELLIPSIS serves as a mask over both ellipsis bits, so the styles are compared as a
    // value and not tested bit by bit.
    if ((h->style & SS_WORDELLIPSIS) == SS_ENDELLIPSIS)
        fmt |= DT_END_ELLIPSIS;
    else if ((h->style & SS_WORDELLIPSIS) == SS_PATHELLIPSIS)
        fmt |= DT_PATH_ELLIPSIS;
    // Vertical centring works only for single-line text, so the two flags go together.
    if ((h->style & SS_CENTERIMAGE) && type != SS_ICON && type != SS_BITMAP)
        fmt |= DT_VCENTER | DT_SINGLELINE;
    dc.SetFont(h->wx->GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    bool enabled = !(h->style & WS_DISABLED);
    // A disabled control ignores the text colour its parent gave and uses the shadow colour.
    dc.SetTextForeground(enabled ? (colors.text.IsOk() ? colors.text : *wxBLACK) : shadow);
    VxDrawText(dc, h->text, rc, fmt);
}

// Draws the empty body first, then each tab with its edges, image and text, and a dotted frame if
// the control has the focus.
void PaintTab(HWND h, wxDC& dc)
{
    auto* st = VxStateOf<VxTabState>(h);
    wxSize size = h->wx->GetClientSize();
    wxColour face = VxColour(GetSysColor(COLOR_BTNFACE));
    wxColour shadow = VxColour(GetSysColor(COLOR_BTNSHADOW));
    wxColour dark = VxColour(GetSysColor(COLOR_3DDKSHADOW));
    dc.SetFont(h->wx->GetFont());
    // The layout is redone on each paint, so there is a rectangle for every item when the loop
    // below indexes them.
    LayoutTabsOn(h, dc);
    dc.SetBrush(wxBrush(face));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, size.x, size.y);
    int band = TabBandHeight(h, dc);
    // The body's frame.
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(0, band, size.x - 1, band);
    dc.DrawLine(0, band, 0, size.y - 1);
    dc.SetPen(wxPen(dark));
    dc.DrawLine(size.x - 1, band, size.x - 1, size.y);
    dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
    dc.SetPen(wxPen(shadow));
    dc.DrawLine(size.x - 2, band + 1, size.x - 2, size.y - 1);
    dc.DrawLine(1, size.y - 2, size.x - 1, size.y - 2);
    if (!st)
        return;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (size_t i = 0; i < st->items.size(); ++i) {
        wxRect r = st->rects[i];
        bool sel = static_cast<int>(i) == st->curSel;
        // The selected tab grows by 2 on each side and 2 upwards. From y = 2 and height band - 2
        // it becomes y = 0 and height band + 1, which covers the white line at y = band, so the
        // tab joins the body.
        if (sel) {
            r.Inflate(2, 0);
            r.y -= 2;
            r.height += 3;
        }
        dc.SetBrush(wxBrush(face));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(r.x, r.y, r.width, r.height);
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawLine(r.x, r.y + r.height, r.x, r.y + 2);
        dc.DrawLine(r.x, r.y + 2, r.x + 2, r.y);
        dc.DrawLine(r.x + 2, r.y, r.x + r.width - 2, r.y);
        dc.SetPen(wxPen(dark));
        dc.DrawLine(r.x + r.width - 2, r.y + 1, r.x + r.width - 1, r.y + 2);
        dc.DrawLine(r.x + r.width - 1, r.y + 2, r.x + r.width - 1, r.y + r.height);
        dc.SetPen(wxPen(shadow));
        dc.DrawLine(r.x + r.width - 2, r.y + 2, r.x + r.width - 2, r.y + r.height);
        int tx = r.x + st->padding.cx + 2;
        if (st->items[i].image >= 0 && st->images) {
            if (wxImageList* il = VxWxImageList(st->images))
                il->Draw(st->items[i].image, dc, tx, r.y + (r.height - st->images->cy) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
            // Text starts after the image, with the same 3-pixel gap that LayoutTabsOn added to
            // the width; change the two together.
            tx += st->images->cx + 3;
        }
        dc.SetTextForeground((h->style & WS_DISABLED) ? shadow : *wxBLACK);
        wxRect tr(tx, r.y, r.x + r.width - tx, r.height);
        VxDrawText(dc, st->items[i].text, tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        if (sel && h->wx->HasFocus()) {
            wxRect fr = r;
            fr.Deflate(3);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
            dc.DrawRectangle(fr);
        }
    }
}

} // namespace

// Does the default part of WM_PAINT for windows the layer draws itself. Native controls fall
// through to nothing, because the toolkit paints them.
void VxPaintDefault(HWND h, HDC hdc)
{
    if (!VxIsLive(h) || !h->wx || !hdc || !hdc->dc)
        return;
    wxDC& dc = *hdc->dc;
    switch (h->kind) {
    case VX_PEER_STATIC:
        PaintStatic(h, dc);
        break;
    case VX_PEER_TAB:
        PaintTab(h, dc);
        break;
    case VX_PEER_PANEL:
    case VX_PEER_FRAME:
    case VX_PEER_DIALOG:
        // The background, as erasing does.
        VxSend(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Creation

namespace {

// Picks one border by rank: the sunken client edge beats the static edge, which beats WS_BORDER,
// since the toolkit takes only one border style.
long BorderStyle(const CREATESTRUCT& cs)
{
    DWORD style = static_cast<DWORD>(cs.style);
    if (cs.dwExStyle & WS_EX_CLIENTEDGE)
        return wxBORDER_SUNKEN;
    if (cs.dwExStyle & WS_EX_STATICEDGE)
        return wxBORDER_SIMPLE;
    if (style & WS_BORDER)
        return wxBORDER_SIMPLE;
    return wxBORDER_NONE;
}

void Place(HWND h, wxWindow* w, const CREATESTRUCT& cs)
{
    if (w->IsTopLevel())
        return;
    // Negative sizes are raised to zero. The flag makes a coordinate of -1 a real position;
    // without it the toolkit would read it as "use the default".
    w->SetSize(VxToolkitRect(h, cs.x, cs.y, std::max(0, cs.cx), std::max(0, cs.cy)), wxSIZE_ALLOW_MINUS_ONE);
    IgnoreChildSize(w);
}

} // namespace

wxRect VxToolkitRect(HWND h, int x, int y, int cx, int cy)
{
    wxRect r(x, y, cx, cy);
    // Dialog templates often give check boxes and radio buttons less height than the toolkit
    // needs. The box grows around its middle: 10 given and 18 needed moves the top up by 4 and
    // sets the height to 18. Other kinds keep their rectangle.
    if (h && h->wx && (h->kind == VX_PEER_CHECK || h->kind == VX_PEER_RADIO) && cy > 0) {
        int need = h->wx->GetBestSize().GetHeight();
        if (need > cy) {
            r.y -= (need - cy) / 2;
            r.height = need;
        }
    }
    return r;
}

namespace {

void BindButton(HWND h, wxWindow* w)
{
    w->Bind(wxEVT_BUTTON, [h](wxCommandEvent&) { VxGuard([&]() { VxNotifyParentCommand(h, BN_CLICKED); }); });
}

// Keeps the stored check state and the toolkit's box in step. When this event arrives the toolkit
// has already changed the box, so the state must follow it, or the box must be put back, before
// the parent hears of the click.
void BindCheck(HWND h, wxCheckBox* w)
{
    w->Bind(wxEVT_CHECKBOX, [h, w](wxCommandEvent&) {
        VxGuard([&]() {
            auto* st = VxStateOf<VxButtonState>(h);
            DWORD type = h->style & BS_TYPEMASK;
            if (type == BS_CHECKBOX || type == BS_3STATE) {
                // The program sets the state of a plain check box itself.
                if (st) {
                    if (st->check == BST_INDETERMINATE)
                        w->Set3StateValue(wxCHK_UNDETERMINED);
                    else
                        w->SetValue(st->check == BST_CHECKED);
                }
            } else if (st) {
                // Only a box made with three states is asked for its third one; the others are
                // read as a plain yes or no.
                wxCheckBoxState v = w->Is3State() ? w->Get3StateValue() : (w->GetValue() ? wxCHK_CHECKED : wxCHK_UNCHECKED);
                st->check = v == wxCHK_CHECKED ? BST_CHECKED : v == wxCHK_UNDETERMINED ? BST_INDETERMINATE : BST_UNCHECKED;
            }
            // Sent last, so a parent that asks for the check state while handling the click gets
            // the new value.
            VxNotifyParentCommand(h, BN_CLICKED);
        });
    });
}

void BindRadio(HWND h, wxRadioButton* w)
{
    w->Bind(wxEVT_RADIOBUTTON, [h, w](wxCommandEvent&) {
        VxGuard([&]() {
            DWORD type = h->style & BS_TYPEMASK;
            if (type == BS_AUTORADIOBUTTON) {
                // The group's other buttons clear, as the system's automatic radio buttons do.
                CheckDlgButton(h->parent, h->id, BST_CHECKED);
                HWND parent = h->parent;
                if (VxIsLive(parent)) {
                    auto& kids = parent->children;
                    auto it = std::find(kids.begin(), kids.end(), h);
                    size_t i = static_cast<size_t>(it - kids.begin());
                    size_t first = i;
                    // A group starts at the nearest child at or before this one with WS_GROUP and
                    // ends just before the next child that has it. With the style on children 1
                    // and 4, a click on child 2 covers 1 to 3.
                    while (first > 0 && !(kids[first]->style & WS_GROUP))
                        --first;
                    size_t last = i;
                    while (last + 1 < kids.size() && !(kids[last + 1]->style & WS_GROUP))
                        ++last;
                    for (size_t j = first; j <= last; ++j)
                        if (kids[j] != h && kids[j]->kind == VX_PEER_RADIO && (kids[j]->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                            VxSend(kids[j], BM_SETCHECK, BST_UNCHECKED, 0);
                }
            } else if (auto* st = VxStateOf<VxButtonState>(h)) {
                // A plain radio button changes only when the program says so, so the toolkit's
                // mark is set back to the stored state before the notice.
                w->SetValue(st->check == BST_CHECKED);
            }
            VxNotifyParentCommand(h, BN_CLICKED);
        });
    });
}

// Follows the user's typing: checks the length, remembers the text as the one to fall back on, and
// sends the edit notices.
void BindEdit(HWND h, wxTextCtrl* w)
{
    w->Bind(wxEVT_TEXT, [h, w](wxCommandEvent&) {
        VxGuard([&]() {
            auto* st = VxStateOf<VxEditState>(h);
            // The counter is above zero while the layer itself changes the text, so that such a
            // change isn't taken for typing.
            if (!st || st->suppress)
                return;
            std::string now = VxU(w->GetValue());
            // No limit set means 30000 for one line and practically none for several. The length
            // is that of the converted std::string, so it counts bytes and not necessarily
            // characters.
            UINT limit = st->limit ? st->limit : (st->multiline ? 0x7FFFFFFEu : 30000u);
            if (now.size() > limit) {
                // Typing beyond the limit is refused, as the system's edit control refuses it.
                long ip = w->GetInsertionPoint();
                ++st->suppress;
                w->ChangeValue(VxW(st->last));
                --st->suppress;
                // The restored text may be shorter than the refused one, so the caret is kept
                // within its end.
                w->SetInsertionPoint(std::min<long>(ip, w->GetLastPosition()));
                VxNotifyParentCommand(h, EN_MAXTEXT);
                return;
            }
            st->last = now;
            st->modified = true;
            // EN_UPDATE goes before EN_CHANGE, the order programs know from the system's control.
            // Text and modified flag are already stored by then.
            VxNotifyParentCommand(h, EN_UPDATE);
            VxNotifyParentCommand(h, EN_CHANGE);
        });
    });
}

void BindCombo(HWND h, wxComboBox* w)
{
    w->Bind(wxEVT_COMBOBOX, [h](wxCommandEvent&) {
        VxGuard([&]() {
            auto* st = VxStateOf<VxComboState>(h);
            if (st && st->suppress)
                return;
            // While the parent handles the selection, text changes it causes must not come back as
            // edit notices, so the counter stays raised across both calls.
            if (st)
                ++st->suppress;
            VxNotifyParentCommand(h, CBN_SELCHANGE);
            if (VxIsLive(h))
                VxNotifyParentCommand(h, CBN_SELENDOK);
            // The state is fetched again rather than reused, because the parent may have destroyed
            // the combo box while handling a notice.
            if ((st = VxStateOf<VxComboState>(h)))
                --st->suppress;
        });
    });
    w->Bind(wxEVT_TEXT, [h](wxCommandEvent&) {
        VxGuard([&]() {
            auto* st = VxStateOf<VxComboState>(h);
            // A drop-down list has no edit field, so a change of its shown text is no edit.
            if (!st || st->suppress || (h->style & 3) == CBS_DROPDOWNLIST)
                return;
            VxNotifyParentCommand(h, CBN_EDITUPDATE);
            VxNotifyParentCommand(h, CBN_EDITCHANGE);
        });
    });
    w->Bind(wxEVT_COMBOBOX_DROPDOWN, [h](wxCommandEvent&) { VxGuard([&]() { VxNotifyParentCommand(h, CBN_DROPDOWN); }); });
    w->Bind(wxEVT_COMBOBOX_CLOSEUP, [h](wxCommandEvent&) { VxGuard([&]() { VxNotifyParentCommand(h, CBN_CLOSEUP); }); });
}

void BindListBox(HWND h, VxListBoxWindow* w)
{
    w->Bind(wxEVT_LISTBOX, [h](wxCommandEvent&) {
        VxGuard([&]() {
            // The state is brought up to date even without LBS_NOTIFY: that style decides only
            // whether the parent is told.
            SyncListBoxSelection(h);
            if (h->style & LBS_NOTIFY)
                VxNotifyParentCommand(h, LBN_SELCHANGE);
        });
    });
    w->Bind(wxEVT_LISTBOX_DCLICK, [h](wxCommandEvent&) {
        VxGuard([&]() {
            SyncListBoxSelection(h);
            if (h->style & LBS_NOTIFY)
                VxNotifyParentCommand(h, LBN_DBLCLK);
        });
    });
}

// Starts a list notice with code and row filled in and all else zero; an item of -1 stands for no
// row, as for a column header.
NMLISTVIEW ListNotice(UINT code, int item)
{
    NMLISTVIEW nm{};
    nm.hdr.code = code;
    nm.iItem = item;
    nm.iSubItem = 0;
    return nm;
}

void BindListCtrl(HWND h, wxListCtrl* w)
{
    // Each notice of the peer brings the rows in line with what the user did; the rows' own
    // notices follow from that.
    w->Bind(wxEVT_LIST_ITEM_SELECTED, [h](wxListEvent&) { VxGuard([&]() { VxSyncListSelection(h, -1); }); });
    w->Bind(wxEVT_LIST_ITEM_DESELECTED, [h](wxListEvent&) { VxGuard([&]() { VxSyncListSelection(h, -1); }); });
    w->Bind(wxEVT_LIST_ITEM_FOCUSED, [h](wxListEvent& e) {
        VxGuard([&]() { VxSyncListSelection(h, static_cast<int>(e.GetIndex())); });
    });
    w->Bind(wxEVT_LIST_COL_CLICK, [h](wxListEvent& e) {
        VxGuard([&]() {
            NMLISTVIEW nm = ListNotice(LVN_COLUMNCLICK, -1);
            nm.iSubItem = e.GetColumn();
            VxNotifyParent(h, &nm.hdr);
        });
    });
    auto drag = [h](wxListEvent& e, UINT code) {
        VxGuard([&]() {
            NMLISTVIEW nm = ListNotice(code, static_cast<int>(e.GetIndex()));
            nm.ptAction = POINT{e.GetPoint().x, e.GetPoint().y};
            VxNotifyParent(h, &nm.hdr);
        });
    };
    w->Bind(wxEVT_LIST_BEGIN_DRAG, [drag](wxListEvent& e) { drag(e, LVN_BEGINDRAG); });
    w->Bind(wxEVT_LIST_BEGIN_RDRAG, [drag](wxListEvent& e) { drag(e, LVN_BEGINRDRAG); });
    w->Bind(wxEVT_LIST_KEY_DOWN, [h](wxListEvent& e) {
        e.Skip();
        VxGuard([&]() {
            NMLVKEYDOWN nm{};
            nm.hdr.code = LVN_KEYDOWN;
            nm.wVKey = static_cast<WORD>(VkOfWx(e.GetKeyCode()));
            VxNotifyParent(h, &nm.hdr);
            // Enter sends a second notice of its own, after the general key notice.
            if (nm.wVKey == VK_RETURN) {
                NMHDR ret{};
                ret.code = NM_RETURN;
                VxNotifyParent(h, &ret);
            }
        });
    });
    w->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [h](wxListEvent& e) {
        e.Skip();
        VxGuard([&]() {
            NMHDR hdr{};
            hdr.code = NM_RCLICK;
            VxNotifyParent(h, &hdr);
        });
    });
    w->Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, [h](wxListEvent& e) {
        VxGuard([&]() {
            NMLVDISPINFO di{};
            di.hdr.code = LVN_BEGINLABELEDIT;
            di.item.iItem = static_cast<int>(e.GetIndex());
            // For the start of an edit, a nonzero answer forbids it. At the end of an edit the
            // sense is reversed: there nonzero accepts the new text.
            if (VxNotifyParent(h, &di.hdr))
                e.Veto();
        });
    });
    w->Bind(wxEVT_LIST_END_LABEL_EDIT, [h](wxListEvent& e) {
        VxGuard([&]() {
            NMLVDISPINFO di{};
            di.hdr.code = LVN_ENDLABELEDIT;
            di.item.iItem = static_cast<int>(e.GetIndex());
            di.item.mask = LVIF_TEXT;
            std::string text = VxU(e.GetLabel());
            // A cancelled edit is reported with a null text. Otherwise the pointer leads into a
            // local string, so the parent must copy the text during the notice.
            di.item.pszText = e.IsEditCancelled() ? nullptr : text.data();
            if (!VxNotifyParent(h, &di.hdr)) {
                e.Veto();
            } else if (!e.IsEditCancelled()) {
                // The label the parent took is the item's text.
                auto* st = VxStateOf<VxListCtrlState>(h);
                long i = e.GetIndex();
                // The label edited is the row's first column. The index is checked because the
                // parent may have removed rows while answering.
                if (st && i >= 0 && i < static_cast<long>(st->rows.size()))
                    st->rows[static_cast<size_t>(i)].cells[0].text = text;
            }
        });
    });
    // Double clicks and clicks as the list's notices.
    w->Bind(wxEVT_LEFT_DCLICK, [h](wxMouseEvent& e) {
        e.Skip();
        VxGuard([&]() {
            NMHDR hdr{};
            hdr.code = NM_DBLCLK;
            VxNotifyParent(h, &hdr);
        });
    });
}

void BindTreeCtrl(HWND h, wxTreeCtrl* w)
{
    // Describes a tree item for a notice. An invalid id, as when nothing was selected before,
    // gives a null handle and a zero parameter.
    auto fill = [w](TVITEM& item, const wxTreeItemId& id) {
        item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
        item.hItem = id.IsOk() ? VxTreeHandle(id) : nullptr;
        item.lParam = 0;
        if (id.IsOk()) {
            item.lParam = VxTreeItemParam(w->GetItemData(id));
            item.state = (w->IsSelected(id) ? TVIS_SELECTED : 0) | (w->IsExpanded(id) ? TVIS_EXPANDED : 0);
        }
    };
    auto selNotice = [h, fill](wxTreeEvent& e, UINT code) -> bool {
        // The parent's answer has to leave the guarded lambda through this variable. It stays
        // false when no notice was sent, so the change then goes ahead.
        bool refused = false;
        VxGuard([&]() {
            auto* st = VxStateOf<VxTreeState>(h);
            // While the tree is being emptied the selection hops from item to item; these changes
            // are not reported.
            if (!st || st->deleting)
                return;
            NMTREEVIEW nm{};
            nm.hdr.code = code;
            // Lets the parent tell a selection made by code from one made by the user.
            nm.action = st->programmatic ? TVC_UNKNOWN : TVC_BYMOUSE;
            fill(nm.itemOld, e.GetOldItem());
            fill(nm.itemNew, e.GetItem());
            refused = VxNotifyParent(h, &nm.hdr) != 0;
        });
        return refused;
    };
    w->Bind(wxEVT_TREE_SEL_CHANGING, [selNotice](wxTreeEvent& e) {
        if (selNotice(e, TVN_SELCHANGING))
            e.Veto();
    });
    // The change has happened by now, so the answer is dropped.
    w->Bind(wxEVT_TREE_SEL_CHANGED, [selNotice](wxTreeEvent& e) { selNotice(e, TVN_SELCHANGED); });
    auto expand = [h, fill](wxTreeEvent& e, UINT code, UINT action) -> bool {
        bool refused = false;
        auto* st = VxStateOf<VxTreeState>(h);
        if (!st || st->programmatic || st->deleting)
            return false;   // expanding by code sends no notice, as with the system's tree
        VxGuard([&]() {
            NMTREEVIEW nm{};
            nm.hdr.code = code;
            nm.action = action;
            fill(nm.itemNew, e.GetItem());
            refused = VxNotifyParent(h, &nm.hdr) != 0;
        });
        return refused;
    };
    w->Bind(wxEVT_TREE_ITEM_EXPANDING, [expand](wxTreeEvent& e) {
        if (expand(e, TVN_ITEMEXPANDING, TVE_EXPAND))
            e.Veto();
    });
    // Opening and closing share the same notice codes; the parent tells them apart by the action
    // value.
    w->Bind(wxEVT_TREE_ITEM_COLLAPSING, [expand](wxTreeEvent& e) {
        if (expand(e, TVN_ITEMEXPANDING, TVE_COLLAPSE))
            e.Veto();
    });
    w->Bind(wxEVT_TREE_ITEM_EXPANDED, [expand](wxTreeEvent& e) { expand(e, TVN_ITEMEXPANDED, TVE_EXPAND); });
    w->Bind(wxEVT_TREE_ITEM_COLLAPSED, [expand](wxTreeEvent& e) { expand(e, TVN_ITEMEXPANDED, TVE_COLLAPSE); });
    auto drag = [h, fill](wxTreeEvent& e, UINT code) {
        VxGuard([&]() {
            NMTREEVIEW nm{};
            nm.hdr.code = code;
            fill(nm.itemNew, e.GetItem());
            nm.ptDrag = POINT{e.GetPoint().x, e.GetPoint().y};
            VxNotifyParent(h, &nm.hdr);
        });
    };
    w->Bind(wxEVT_TREE_BEGIN_DRAG, [drag](wxTreeEvent& e) { drag(e, TVN_BEGINDRAG); });
    w->Bind(wxEVT_TREE_BEGIN_RDRAG, [drag](wxTreeEvent& e) { drag(e, TVN_BEGINRDRAG); });
    w->Bind(wxEVT_TREE_KEY_DOWN, [h](wxTreeEvent& e) {
        e.Skip();
        VxGuard([&]() {
            NMTVKEYDOWN nm{};
            nm.hdr.code = TVN_KEYDOWN;
            nm.wVKey = static_cast<WORD>(VkOfWx(e.GetKeyCode()));
            VxNotifyParent(h, &nm.hdr);
        });
    });
    w->Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, [h](wxTreeEvent& e) {
        e.Skip();
        VxGuard([&]() {
            NMHDR hdr{};
            hdr.code = NM_RCLICK;
            VxNotifyParent(h, &hdr);
        });
    });
    w->Bind(wxEVT_TREE_DELETE_ITEM, [h, fill](wxTreeEvent& e) {
        VxGuard([&]() {
            auto* st = VxStateOf<VxTreeState>(h);
            // The hidden root belongs to the layer, not to the program, so its deletion isn't
            // reported.
            if (!st || !e.GetItem().IsOk() || e.GetItem() == st->root)
                return;
            // A stored highlight must not outlive its item, so it is forgotten before the handle
            // becomes invalid.
            if (st->dropHilite == VxTreeHandle(e.GetItem()))
                st->dropHilite = nullptr;
            NMTREEVIEW nm{};
            nm.hdr.code = TVN_DELETEITEM;
            // The item still exists during this event, so the parent gets its parameter and can
            // release what it attached to it.
            fill(nm.itemOld, e.GetItem());
            VxNotifyParent(h, &nm.hdr);
        });
    });
    w->Bind(wxEVT_LEFT_DCLICK, [h](wxMouseEvent& e) {
        e.Skip();
        VxGuard([&]() {
            NMHDR hdr{};
            hdr.code = NM_DBLCLK;
            VxNotifyParent(h, &hdr);
        });
    });
}

// Adds tab switching by mouse and arrow keys. It is bound after BindCommon and therefore runs
// first; a skipped event then goes on to the common handlers.
void BindTab(HWND h, VxTabWindow* w)
{
    w->Bind(wxEVT_LEFT_DOWN, [h, w](wxMouseEvent& e) {
        VxGuard([&]() {
            // The focus moves before the tab changes, so the parent's handler for the change can
            // move it on to a page.
            if (!(h->style & TCS_FOCUSNEVER))
                w->SetFocus();
            TabClicked(h, TabHitTest(h, e.GetPosition()));
        });
        e.Skip();
    });
    w->Bind(wxEVT_KEY_DOWN, [h](wxKeyEvent& e) {
        auto* st = VxStateOf<VxTabState>(h);
        if (!st) {
            e.Skip();
            return;
        }
        int code = e.GetKeyCode();
        // Left and right stop at the first and last tab without wrapping. An arrow that switches
        // tabs isn't skipped, so it doesn't also become a WM_KEYDOWN.
        if (code == WXK_LEFT && st->curSel > 0)
            VxGuard([&]() { TabClicked(h, st->curSel - 1); });
        else if (code == WXK_RIGHT && st->curSel + 1 < static_cast<int>(st->items.size()))
            VxGuard([&]() { TabClicked(h, st->curSel + 1); });
        else
            e.Skip();
    });
    // The dotted frame depends on the focus, so gaining or losing it needs a repaint.
    w->Bind(wxEVT_SET_FOCUS, [w](wxFocusEvent& e) { w->Refresh(); e.Skip(); });
    w->Bind(wxEVT_KILL_FOCUS, [w](wxFocusEvent& e) { w->Refresh(); e.Skip(); });
}

// Reports a scroll bar control to its parent, with the bar's handle in the message so that the
// parent can tell several bars apart. The position is cut to 16 bits.
void BindScrollBar(HWND h, wxScrollBar* w)
{
    auto handler = [h, w](wxScrollEvent& e) {
        VxGuard([&]() {
            wxEventType t = e.GetEventType();
            WORD code;
            if (t == wxEVT_SCROLL_TOP) code = SB_TOP;
            else if (t == wxEVT_SCROLL_BOTTOM) code = SB_BOTTOM;
            else if (t == wxEVT_SCROLL_LINEUP) code = SB_LINEUP;
            else if (t == wxEVT_SCROLL_LINEDOWN) code = SB_LINEDOWN;
            else if (t == wxEVT_SCROLL_PAGEUP) code = SB_PAGEUP;
            else if (t == wxEVT_SCROLL_PAGEDOWN) code = SB_PAGEDOWN;
            else if (t == wxEVT_SCROLL_THUMBTRACK) code = SB_THUMBTRACK;
            else if (t == wxEVT_SCROLL_THUMBRELEASE) code = SB_THUMBPOSITION;
            else code = SB_ENDSCROLL;
            UINT msg = (h->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
            if (VxIsLive(h->parent))
                VxSend(h->parent, msg, MAKEWPARAM(code, static_cast<WORD>(w->GetThumbPosition())), reinterpret_cast<LPARAM>(h));
        });
    };
    for (const auto& t : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                          wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                          wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        w->Bind(t, handler);
}

// Window class names are compared without regard to case, so "BUTTON" and "Button" are the same
// class.
bool IsClass(const std::string& cls, const char* name) { return strcasecmp(cls.c_str(), name) == 0; }

} // namespace

// Creates the toolkit object for a handle whose class name, text, style and parent are already
// set. It returns false only for a child whose parent has no toolkit window. Each branch stores
// the state before it binds handlers that read it, and ends with placing the window.
bool VxCreatePeer(HWND h, const CREATESTRUCT& cs)
{
    DWORD style = static_cast<DWORD>(cs.style);
    bool child = (style & WS_CHILD) != 0;
    const std::string& cls = h->className;
    // A child needs its direct parent. For a top-level window the parent is merely an owner, so it
    // is raised to that window's own top level and may be missing.
    wxWindow* parent = child ? VxWxParent(h->parent) : VxWxParent(VxIsLive(h->parent) ? VxTopLevelOf(h->parent) : nullptr);
    if (child && !parent)
        return false;
    wxString text = VxW(h->text);
    bool isDialogClass = IsClass(cls, "#32770");

    if (!child) {
        long wstyle = 0;
        // WS_CAPTION consists of more than one bit, WS_BORDER among them, so only the full pattern
        // counts as a title bar.
        if ((style & WS_CAPTION) == WS_CAPTION) wstyle |= wxCAPTION;
        if (style & WS_SYSMENU) wstyle |= wxSYSTEM_MENU | wxCLOSE_BOX;
        if (style & WS_MINIMIZEBOX) wstyle |= wxMINIMIZE_BOX;
        if (style & WS_MAXIMIZEBOX) wstyle |= wxMAXIMIZE_BOX;
        if (style & WS_THICKFRAME) wstyle |= wxRESIZE_BORDER;
        if (!(style & WS_CAPTION) && !(style & WS_THICKFRAME))
            wstyle |= wxBORDER_SIMPLE;
        if (cs.dwExStyle & WS_EX_TOPMOST) wstyle |= wxSTAY_ON_TOP;
        if (cs.dwExStyle & WS_EX_TOOLWINDOW) wstyle |= wxFRAME_TOOL_WINDOW;
        if (isDialogClass) {
            if (cs.dwExStyle & WS_EX_CONTEXTHELP) wstyle |= wxDIALOG_EX_CONTEXTHELP;
            auto* d = new VxDialogWindow(parent, text, wstyle | wxTAB_TRAVERSAL);
            h->isDialog = true;
            VxAttachPeer(h, d, VX_PEER_DIALOG);
            d->SetBackgroundColour(VxColour(GetSysColor(COLOR_BTNFACE)));
            BindTopLevel(h, d);
            BindDialogKeys(h, d);
            // Sizing comes last, when the handle is attached and the handlers are bound, so the
            // size event can already lay out the window. A size below 1 is raised to 1.
            d->SetSize(cs.x, cs.y, std::max(1, cs.cx), std::max(1, cs.cy));
            return true;
        }
        if (parent)
            wstyle |= wxFRAME_FLOAT_ON_PARENT;
        auto* f = new VxFrameWindow(parent, text, wstyle);
        VxAttachPeer(h, f, VX_PEER_FRAME);
        f->SetBackgroundColour(VxColour(GetSysColor(COLOR_BTNFACE)));
        BindTopLevel(h, f);
        f->SetSize(cs.x, cs.y, std::max(1, cs.cx), std::max(1, cs.cy));
        return true;
    }

    long border = BorderStyle(cs);
    wxWindow* w = nullptr;
    if (IsClass(cls, WC_BUTTON)) {
        DWORD type = style & BS_TYPEMASK;
        auto st = std::make_unique<VxButtonState>();
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
            long s = (type == BS_3STATE || type == BS_AUTO3STATE) ? (wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER) : 0;
            if (style & BS_LEFTTEXT) s |= wxALIGN_RIGHT;
            auto* c = new wxCheckBox(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, s);
            h->state = std::move(st);
            VxAttachPeer(h, c, VX_PEER_CHECK);
            BindCheck(h, c);
            w = c;
        } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            long s = (style & WS_GROUP) ? wxRB_GROUP : 0;
            auto* r = new wxRadioButton(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, s);
            // The toolkit may select the first button of a new group by itself. Here a group
            // starts with none selected until the program chooses.
            if (style & WS_GROUP)
                r->SetValue(false);
            h->state = std::move(st);
            VxAttachPeer(h, r, VX_PEER_RADIO);
            BindRadio(h, r);
            w = r;
        } else if (type == BS_GROUPBOX) {
            auto* g = new wxStaticBox(parent, wxID_ANY, text);
            VxAttachPeer(h, g, VX_PEER_GROUP);
            w = g;
        } else {
            // Exact fit lets a button become smaller than the toolkit's standard size, as dialog
            // templates often ask.
            auto* b = new wxButton(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
            if (type == BS_DEFPUSHBUTTON)
                b->SetDefault();
            h->state = std::move(st);
            VxAttachPeer(h, b, VX_PEER_BUTTON);
            BindButton(h, b);
            w = b;
        }
    } else if (IsClass(cls, WC_EDIT)) {
        long s = border == wxBORDER_NONE ? wxBORDER_NONE : wxBORDER_THEME;
        auto st = std::make_unique<VxEditState>();
        if (style & ES_MULTILINE) {
            s |= wxTE_MULTILINE;
            st->multiline = true;
            // Lines wrap only if neither way of horizontal scrolling was asked for.
            if (!(style & ES_AUTOHSCROLL) && !(style & WS_HSCROLL))
                s |= wxTE_BESTWRAP;
            else
                s |= wxTE_DONTWRAP;
        }
        if (style & ES_READONLY) s |= wxTE_READONLY;
        if (style & ES_PASSWORD) s |= wxTE_PASSWORD;
        if (style & ES_CENTER) s |= wxTE_CENTRE;
        else if (style & ES_RIGHT) s |= wxTE_RIGHT;
        std::string initial = h->text;
        // The control starts empty and gets its text below through VxSetPeerText, which adapts the
        // line ends and sends the change notices. That needs the state and the attached peer to be
        // in place.
        auto* e = new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, s);
        st->last = initial;
        h->state = std::move(st);
        VxAttachPeer(h, e, VX_PEER_EDIT);
        BindEdit(h, e);
        if (!initial.empty())
            VxSetPeerText(h, initial);
        w = e;
    } else if (IsClass(cls, WC_STATIC)) {
        auto* s = new VxStaticWindow(parent);
        h->state = std::make_unique<VxStaticState>();
        VxAttachPeer(h, s, VX_PEER_STATIC);
        BindCommon(h, s, true);
        w = s;
        if (style & SS_NOTIFY) {
            s->Bind(wxEVT_LEFT_UP, [h](wxMouseEvent& e) {
                e.Skip();
                VxGuard([&]() { VxNotifyParentCommand(h, STN_CLICKED); });
            });
        }
        // Returns here because BindCommon has already run with painting included; the call at the
        // end of the function would bind the handlers a second time.
        Place(h, w, cs);
        return true;
    } else if (IsClass(cls, WC_LISTBOX)) {
        long s = (border == wxBORDER_NONE ? wxBORDER_NONE : wxBORDER_SUNKEN);
        auto st = std::make_unique<VxListBoxState>();
        if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
            s |= wxLB_MULTIPLE;
            st->multiple = true;
        }
        if (style & WS_HSCROLL) s |= wxHSCROLL;
        // The state is stored before the window exists, as the list asks it for row heights and
        // texts.
        h->state = std::move(st);
        auto* lb = new VxListBoxWindow(parent, s, h);
        lb->SetBackgroundColour(*wxWHITE);
        VxAttachPeer(h, lb, VX_PEER_LISTBOX);
        BindListBox(h, lb);
        w = lb;
    } else if (IsClass(cls, WC_COMBOBOX)) {
        long s = 0;
        DWORD kind = style & 3;
        if (kind == CBS_DROPDOWNLIST) s |= wxCB_READONLY;
        else if (kind == CBS_SIMPLE) s |= wxCB_SIMPLE;
        else s |= wxCB_DROPDOWN;
        auto* c = new wxComboBox(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr, s);
        h->state = std::make_unique<VxComboState>();
        VxAttachPeer(h, c, VX_PEER_COMBO);
        BindCombo(h, c);
        w = c;
        // The template's height includes the drop-down list; the box itself keeps its own.
        int natural = c->GetBestSize().y;
        // Only the height is replaced, in a copy, since cs belongs to the caller.
        CREATESTRUCT c2 = cs;
        c2.cy = natural;
        Place(h, w, c2);
        BindCommon(h, w, false);
        return true;
    } else if (IsClass(cls, WC_LISTVIEW)) {
        long s = (border == wxBORDER_NONE ? wxBORDER_NONE : wxBORDER_SUNKEN) | VxListStyle(style);
        if (style & LVS_ALIGNLEFT) s |= wxLC_ALIGN_LEFT;
        if (style & LVS_AUTOARRANGE) s |= wxLC_AUTOARRANGE;
        h->state = std::make_unique<VxListCtrlState>();
        auto* l = new VxListWindow(parent, h, s);
        VxAttachPeer(h, l, VX_PEER_LISTVIEW);
        BindListCtrl(h, l);
        w = l;
    } else if (IsClass(cls, WC_TREEVIEW)) {
        long s = (border == wxBORDER_NONE ? wxBORDER_NONE : wxBORDER_SUNKEN) | wxTR_HIDE_ROOT | wxTR_SINGLE;
        if (style & TVS_HASBUTTONS) s |= wxTR_HAS_BUTTONS;
        else s |= wxTR_NO_BUTTONS;
        if (!(style & TVS_HASLINES)) s |= wxTR_NO_LINES;
        if (style & TVS_LINESATROOT) s |= wxTR_LINES_AT_ROOT;
        if (style & TVS_EDITLABELS) s |= wxTR_EDIT_LABELS;
        auto* t = new VxTreeWindow(parent, s);
        auto st = std::make_unique<VxTreeState>();
        // The toolkit's tree has a single root, while the system's tree has many top items. This
        // root is hidden and the program's top items can hang below it.
        st->root = t->AddRoot(wxString());
        h->state = std::move(st);
        VxAttachPeer(h, t, VX_PEER_TREEVIEW);
        BindTreeCtrl(h, t);
        w = t;
    } else if (IsClass(cls, WC_TABCONTROL)) {
        auto* t = new VxTabWindow(parent, h);
        h->state = std::make_unique<VxTabState>();
        VxAttachPeer(h, t, VX_PEER_TAB);
        BindCommon(h, t, true);
        BindTab(h, t);
        Place(h, t, cs);
        return true;
    } else if (IsClass(cls, PROGRESS_CLASS)) {
        long s = (style & PBS_VERTICAL) ? wxGA_VERTICAL : wxGA_HORIZONTAL;
        if (style & PBS_SMOOTH) s |= wxGA_SMOOTH;
        auto* g = new wxGauge(parent, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, s);
        h->state = std::make_unique<VxProgressState>();
        VxAttachPeer(h, g, VX_PEER_PROGRESS);
        w = g;
    } else if (IsClass(cls, WC_SCROLLBAR)) {
        auto* sb = new wxScrollBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   (style & SBS_VERT) ? wxSB_VERTICAL : wxSB_HORIZONTAL);
        VxAttachPeer(h, sb, VX_PEER_SCROLLBAR);
        BindScrollBar(h, sb);
        w = sb;
    } else {
        // Plain windows: views, panes, bars, splitters, child dialogs and pages.
        long s = border | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS;
        if (isDialogClass || (style & DS_CONTROL))
            s |= wxTAB_TRAVERSAL;
        // The toolkit gives scroll bars only to windows made with them; views (a scrolling view
        // adds its bars later) get both, shown only while there is something to scroll.
        if ((style & WS_VSCROLL) || IsClass(cls, CWnd::VxViewClass)) s |= wxVSCROLL;
        if ((style & WS_HSCROLL) || IsClass(cls, CWnd::VxViewClass)) s |= wxHSCROLL;
        if (style & WS_CLIPCHILDREN) s |= wxCLIP_CHILDREN;
        auto* p = new VxPanel(parent, s);
        if (isDialogClass) {
            h->isDialog = true;
            p->m_acceptFocus = false;
        }
        VxAttachPeer(h, p, VX_PEER_PANEL);
        p->SetBackgroundColour(VxColour(GetSysColor(COLOR_BTNFACE)));
        BindCommon(h, p, true);
        Place(h, p, cs);
        return true;
    }
    // Reached by the native controls, which draw themselves and so bind only the input events.
    BindCommon(h, w, false);
    Place(h, w, cs);
    return true;
}

// The handle is remembered even if there is no window to apply it to yet. A null or dead font
// changes nothing in the toolkit's window.
void VxSetPeerFont(HWND h, HFONT hFont)
{
    if (!VxIsLive(h))
        return;
    h->font = hFont;
    if (!h->wx || !hFont || !VxIsLiveGdi(hFont))
        return;
    h->wx->SetFont(hFont->font);
    // Row heights and tab widths are measured with the font, so both have to be worked out again.
    if (h->kind == VX_PEER_LISTBOX)
        VxRefreshListBox(h);
    if (h->kind == VX_PEER_TAB)
        VxLayoutTabs(h);
    h->wx->Refresh();
}

void VxSetPeerText(HWND h, const std::string& text)
{
    if (!VxIsLive(h))
        return;
    // Stored for every kind, so that VxGetPeerText can answer for windows whose text the toolkit
    // doesn't change.
    h->text = text;
    wxWindow* w = h->wx;
    if (!w)
        return;
    switch (h->kind) {
    case VX_PEER_FRAME:
    case VX_PEER_DIALOG:
        static_cast<wxTopLevelWindow*>(w)->SetTitle(VxW(text));
        break;
    case VX_PEER_BUTTON:
    case VX_PEER_CHECK:
    case VX_PEER_RADIO:
    case VX_PEER_GROUP:
        w->SetLabel(VxW(text));
        break;
    case VX_PEER_EDIT: {
        auto* st = VxStateOf<VxEditState>(h);
        std::string shown = text;
        // The toolkit separates lines with a single newline, so "a\r\nb" is shown as "a\nb". A
        // carriage return that stands alone is kept. VxGetPeerText does the reverse.
        if (st && st->multiline) {
            std::string t;
            for (size_t i = 0; i < shown.size(); ++i) {
                if (shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n')
                    continue;
                t += shown[i];
            }
            shown = t;
        }
        if (st) {
            // Raised around the change so that BindEdit doesn't take the program's text for
            // typing; afterwards the text counts as unmodified.
            ++st->suppress;
            st->last = text;
        }
        static_cast<wxTextCtrl*>(w)->ChangeValue(VxW(shown));
        if (st) {
            --st->suppress;
            st->modified = false;
        }
        // The system's edit control tells its parent of every change of its text.
        VxNotifyParentCommand(h, EN_UPDATE);
        VxNotifyParentCommand(h, EN_CHANGE);
        break;
    }
    case VX_PEER_COMBO: {
        auto* c = static_cast<wxComboBox*>(w);
        auto* st = VxStateOf<VxComboState>(h);
        // In a drop-down list the shown text follows from the selected entry, so setting it freely
        // has no effect on the control.
        if ((h->style & 3) != CBS_DROPDOWNLIST) {
            if (st)
                ++st->suppress;
            c->ChangeValue(VxW(text));
            if (st)
                --st->suppress;
        }
        break;
    }
    case VX_PEER_STATIC:
    case VX_PEER_PANEL:
        w->Refresh();
        break;
    default:
        break;
    }
}

std::string VxGetPeerText(HWND h)
{
    if (!VxIsLive(h))
        return std::string();
    wxWindow* w = h->wx;
    if (!w)
        return h->text;
    switch (h->kind) {
    // The edit control is asked directly, because typing doesn't update h->text.
    case VX_PEER_EDIT: {
        std::string t = VxU(static_cast<wxTextCtrl*>(w)->GetValue());
        auto* st = VxStateOf<VxEditState>(h);
        if (st && st->multiline) {
            std::string out;
            for (char c : t) {
                // Each newline gets its carriage return back: "a\nb" is returned as "a\r\nb", one
                // byte longer than what the control holds.
                if (c == '\n')
                    out += '\r';
                out += c;
            }
            return out;
        }
        return t;
    }
    case VX_PEER_COMBO:
        return VxU(static_cast<wxComboBox*>(w)->GetValue());
    default:
        return h->text;
    }
}

// Carries a style change over to the toolkit. The handle must already hold the new style, and only
// bits that differ from oldStyle matter for most kinds.
void VxApplyStyle(HWND h, DWORD oldStyle)
{
    if (!VxIsLive(h) || !h->wx)
        return;
    DWORD now = h->style;
    wxWindow* w = h->wx;
    if ((now ^ oldStyle) & WS_VISIBLE)
        w->Show((now & WS_VISIBLE) != 0);
    if ((now ^ oldStyle) & WS_DISABLED)
        w->Enable(!(now & WS_DISABLED));
    switch (h->kind) {
    case VX_PEER_LISTVIEW:
        if ((now ^ oldStyle) & (LVS_TYPEMASK | LVS_SINGLESEL | LVS_NOCOLUMNHEADER | LVS_EDITLABELS))
            VxApplyListView(h);
        break;
    case VX_PEER_TREEVIEW: {
        auto* t = static_cast<wxTreeCtrl*>(w);
        // All the translated bits are cleared and then set anew from the current style, so a style
        // that was removed really goes away. Other toolkit styles stay.
        long s = t->GetWindowStyleFlag() & ~(wxTR_HAS_BUTTONS | wxTR_NO_BUTTONS | wxTR_NO_LINES | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS);
        s |= (now & TVS_HASBUTTONS) ? wxTR_HAS_BUTTONS : wxTR_NO_BUTTONS;
        if (!(now & TVS_HASLINES)) s |= wxTR_NO_LINES;
        if (now & TVS_LINESATROOT) s |= wxTR_LINES_AT_ROOT;
        if (now & TVS_EDITLABELS) s |= wxTR_EDIT_LABELS;
        t->SetWindowStyleFlag(s);
        t->Refresh();
        break;
    }
    case VX_PEER_EDIT:
        if ((now ^ oldStyle) & ES_READONLY)
            static_cast<wxTextCtrl*>(w)->SetEditable(!(now & ES_READONLY));
        break;
    case VX_PEER_BUTTON:
        // Only a button that becomes the default acts here; the toolkit keeps one default per
        // window, so the former one gives way by itself.
        if (((now ^ oldStyle) & BS_TYPEMASK) && (now & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            static_cast<wxButton*>(w)->SetDefault();
        break;
    case VX_PEER_PANEL: {
        long s = w->GetWindowStyleFlag();
        if ((now ^ oldStyle) & WS_VSCROLL)
            s = (now & WS_VSCROLL) ? (s | wxVSCROLL) : (s & ~wxVSCROLL);
        if ((now ^ oldStyle) & WS_HSCROLL)
            s = (now & WS_HSCROLL) ? (s | wxHSCROLL) : (s & ~wxHSCROLL);
        w->SetWindowStyleFlag(s);
        w->Refresh();
        break;
    }
    default:
        w->Refresh();
        break;
    }
}

// Measures the font's average character width and its height, the base of all dialog unit sums.
// Without a running toolkit, or with a useless measurement, it answers 6 and 13.
void VxBaseUnitsOfFont(HFONT hFont, int& baseX, int& baseY)
{
    baseX = 6;
    baseY = 13;
    if (!VxToolkitRunning())
        return;
    wxFont font = (hFont && VxIsLiveGdi(hFont)) ? hFont->font : VxDefaultGuiFont()->font;
    wxScreenDC dc;
    dc.SetFont(font);
    wxCoord w = 0, hgt = 0;
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &hgt);
    // The original system's rounding of the average width of these 52 letters.
    baseX = static_cast<int>((w / 26 + 1) / 2);
    baseY = dc.GetCharHeight();
    if (baseX <= 0)
        baseX = 6;
    if (baseY <= 0)
        baseY = 13;
}

int VxDialogX(HWND hDlg, int units)
{
    // The dialog's stored units are preferred; the font is measured only if there are none, or if
    // the dialog isn't live.
    int bx = VxIsLive(hDlg) ? hDlg->baseUnitX : 0;
    if (bx <= 0) {
        int by;
        VxBaseUnitsOfFont(VxIsLive(hDlg) ? hDlg->font : nullptr, bx, by);
    }
    // Four horizontal units make one base width, rounded to the nearest pixel: 7 units at base 6
    // are 10.5 and become 11.
    return MulDiv(units, bx, 4);
}

int VxDialogY(HWND hDlg, int units)
{
    int by = VxIsLive(hDlg) ? hDlg->baseUnitY : 0;
    if (by <= 0) {
        int bx;
        VxBaseUnitsOfFont(VxIsLive(hDlg) ? hDlg->font : nullptr, bx, by);
    }
    // Vertically, eight units make one base height: 14 units at base 13 are 22.75 and become 23.
    return MulDiv(units, by, 8);
}

// Files dropped from the file manager

UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch)
{
    if (!hDrop)
        return 0;
    // This index asks for the number of files instead of a name.
    if (iFile == 0xFFFFFFFFu)
        return static_cast<UINT>(hDrop->files.size());
    if (iFile >= hDrop->files.size())
        return 0;
    const std::string& f = hDrop->files[iFile];
    // Without a buffer the answer is the length needed, not counting the terminating zero, so
    // callers must add one.
    if (!lpszFile || cch == 0)
        return static_cast<UINT>(f.size());
    // A name that is too long is cut to leave room for the zero: "abcdefg" with a buffer of 5
    // gives "abcd" and returns 4.
    size_t n = std::min<size_t>(f.size(), cch - 1);
    std::memcpy(lpszFile, f.data(), n);
    lpszFile[n] = 0;
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP hDrop, POINT* lppt)
{
    if (!hDrop || !lppt)
        return FALSE;
    *lppt = hDrop->pt;
    return hDrop->client;
}

// Ends the life of a drop; a window that handles WM_DROPFILES calls it once, after reading the
// names.
void DragFinish(HDROP hDrop) { delete hDrop; }

void DragAcceptFiles(HWND hWnd, BOOL fAccept)
{
    if (!VxIsLive(hWnd))
        return;
    // The flag is what OnDropFilesEvent checks. It and the extended style are kept even if there
    // is no toolkit window to tell.
    hWnd->acceptFiles = fAccept != 0;
    if (fAccept)
        hWnd->exStyle |= WS_EX_ACCEPTFILES;
    else
        hWnd->exStyle &= ~WS_EX_ACCEPTFILES;
    if (hWnd->wx)
        hWnd->wx->DragAcceptFiles(fAccept != 0);
}

// Drops for tests: the same message a drop from the file manager gives.
void VxDropFiles(HWND hWnd, const std::vector<std::string>& files, POINT pt)
{
    if (!VxIsLive(hWnd))
        return;
    auto* drop = new HDROP__;
    drop->files = files;
    drop->pt = pt;
    // Ownership follows the same rule as for a real drop: a handler that takes the message frees
    // it, otherwise it is freed here. The window's accept flag isn't consulted on this path.
    bool def = VxDeliver(hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    if (def)
        DragFinish(drop);
}
