// Window handles, message dispatch and command routing, and the window object.
#include "platform/classlib/gui/src/wndimpl.h"

#include "platform/classlib/gui/testhooks.h"

#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/display.h>

#include <dlfcn.h>
#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <thread>
#include <unordered_set>

// ---------------------------------------------------------------------------------------------
// The toolkit

namespace {

// The toolkit's own messages go to the error output: a log window would be a modal box that
// nobody answers (a start that failed once and was tried again flushed its error into one).
class VxWxTraits : public wxGUIAppTraits {
public:
    wxLog* CreateLogTarget() override { return new wxLogStderr; }
};

class VxWxApp : public wxApp {
public:
    bool OnInit() override { return true; }
    wxAppTraits* CreateTraits() override { return new VxWxTraits; }
    // Exceptions meant for a test's caller must not cross the toolkit's C code.
    bool OnExceptionInMainLoop() override
    {
        // The toolkit calls this from inside its own catch block, so the bare rethrow recovers the
        // exception whatever its type. It is stored for VxRaisePendingFailure, and returning true
        // keeps the main loop running until then.
        try {
            throw;
        } catch (...) {
            VxKeepPendingFailure(std::current_exception());
        }
        return true;
    }
    void OnUnhandledException() override {}
};

// Both flags stay set once set: a started toolkit is not started twice, and a failed start is not
// attempted again by later calls.
bool g_toolkitStarted = false;
bool g_toolkitFailed = false;

void QuietAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    // A toolkit check must never open a dialog that waits for a hand.
    fprintf(stderr, "toolkit check failed: %s:%d %s: %s %s\n", VxU(file).c_str(), line, VxU(func).c_str(),
            VxU(cond).c_str(), VxU(msg).c_str());
}

void OnIdleTime(wxIdleEvent& event);
void ScreenSize(int& w, int& h);

} // namespace

bool VxToolkitRunning() { return g_toolkitStarted; }

namespace {
// The display server may be too busy to take a connection for a moment (many programs starting
// at once on one virtual display); asking it a few times keeps that from reading as no display.
bool DisplayAnswers()
{
    // The library is looked up at run time, and a missing library or function is no proof of a
    // missing display, so those cases answer true and leave the decision to the toolkit.
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!lib)
        return true;   // the toolkit finds out by itself
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(lib, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(void*)>(dlsym(lib, "XCloseDisplay"));
    if (!open || !close)
        return true;
    // Twenty attempts with a pause of 100 ms after each failure wait about two seconds in the
    // worst case. A connection that succeeds is closed at once, because it is just a probe.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (void* d = open(nullptr)) {
            close(d);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The running program's own name: the application object's, else the process's.
std::string ProgramName()
{
    if (CWinApp* app = AfxGetApp())
        if (app->m_pszExeName && *app->m_pszExeName)
            return app->m_pszExeName;
    return program_invocation_short_name && *program_invocation_short_name ? program_invocation_short_name : "program";
}
} // namespace

// Starts the toolkit on first need and returns whether it can be used; the outcome is remembered.
// Window creation and printing call this, so a program that creates no window can run without a
// display.
bool VxEnsureToolkit()
{
    if (g_toolkitStarted)
        return true;
    if (g_toolkitFailed)
        return false;
    // A host program may have started the toolkit itself. It is then adopted as it is, and only
    // the handlers at the end of this function are installed.
    if (wxTheApp && wxTheApp->IsGUI()) {
        g_toolkitStarted = true;
    } else {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            g_toolkitFailed = true;
            return false;
        }
        if (!DisplayAnswers()) {
            g_toolkitFailed = true;
            return false;
        }
        // The last argument 0 keeps a value the user has set already. The variables must be in
        // place before the toolkit starts, since it reads them then.
        setenv("NO_AT_BRIDGE", "1", 0);
        setenv("GDK_BACKEND", "x11", 0);
        // The toolkit names the windows (their class and instance) after the program that runs.
        static std::string name = ProgramName();
        // The toolkit may hold on to the argument count and vector after this call, so both, and
        // the name they point to, have static storage.
        static int argc = 1;
        static char* argv[] = {name.data(), nullptr};
        // The toolkit's own connection can be refused for a moment too; a failed start leaves
        // nothing behind, so it is tried again. Only the last attempt may say why it failed.
        const int attempts = 10;
        bool started = false;
        for (int attempt = 0; attempt < attempts && !started; ++attempt) {
            if (attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // The log suppressor lives until the end of the loop pass and so covers the start
            // below. On the tenth pass it stays empty, and the reason for the failure reaches the
            // error output.
            std::optional<wxLogNull> quiet;
            if (attempt + 1 < attempts)
                quiet.emplace();
            // A new application object is installed for each attempt rather than reusing the one
            // from a failed start.
            wxApp::SetInstance(new VxWxApp);
            started = wxEntryStart(argc, argv);
        }
        if (!started) {
            std::fprintf(stderr, "the toolkit cannot start on the display %s\n", display);
            g_toolkitFailed = true;
            return false;
        }
        wxTheApp->CallOnInit();
        g_toolkitStarted = true;
    }
    wxSetAssertHandler(QuietAssert);
    // Setting a log target returns the previous one, which then belongs to the caller; deleting it
    // here avoids a leak.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();
    wxTheApp->Bind(wxEVT_IDLE, OnIdleTime);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Pending failures of toolkit events

namespace {
// The first exception caught in a place where it could not be thrown on, waiting for
// VxRaisePendingFailure.
std::exception_ptr g_pendingFailure;
std::vector<CWnd*> g_graveyard;   // temporary objects of destroyed windows, freed at idle

void FreeGraveyard()
{
    // The list is swapped out first, so anything added to the graveyard while the objects are
    // deleted goes to the fresh list and does not disturb this loop.
    std::vector<CWnd*> dead;
    dead.swap(g_graveyard);
    for (CWnd* p : dead)
        delete p;
}
} // namespace

// The first failure wins. Those that follow before it is raised are dropped, as they are often
// consequences of it.
void VxKeepPendingFailure(std::exception_ptr e)
{
    if (!g_pendingFailure)
        g_pendingFailure = e;
}

void VxRaisePendingFailure()
{
    if (g_pendingFailure) {
        // The stored failure is cleared before it is thrown, so it surfaces once and a caller that
        // catches it can go on.
        std::exception_ptr e = g_pendingFailure;
        g_pendingFailure = nullptr;
        std::rethrow_exception(e);
    }
}

// Runs code that the toolkit calls back into, where an exception must not travel on through the
// toolkit. Class library exceptions are thrown by pointer, so they are reported and then released
// with Delete; anything else, a test failure included, is kept for AfxPumpMessages to raise.
void VxGuard(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (CException* e) {
        // The class library reports an exception that reaches the message loop.
        e->ReportError();
        e->Delete();
    } catch (...) {
        VxKeepPendingFailure(std::current_exception());
    }
}

void AfxPumpMessages()
{
    if (!g_toolkitStarted || !wxTheApp)
        return;
    // Painting and input that are due; never the program's idle work.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    // Inside a running loop that loop is used. Outside one, a temporary loop is made active for
    // the duration, because dispatching needs an active loop.
    if (loop) {
        while (loop->Pending())
            loop->Dispatch();
    } else {
        wxGUIEventLoop temp;
        wxEventLoopActivator activate(&temp);
        while (temp.Pending())
            temp.Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
    // Failures kept by callbacks are thrown here, where the toolkit's frames are off the stack and
    // the exception can reach the caller that pumped.
    VxRaisePendingFailure();
}

// ---------------------------------------------------------------------------------------------
// Handles

namespace {

// The windows that exist, which is how stale handles are recognised. Like the other tables in this
// file it is allocated once and not freed, so it can still be used while static objects are being
// destroyed at exit.
std::unordered_set<HWND>& LiveWindows()
{
    static auto* s = new std::unordered_set<HWND>;
    return *s;
}

std::unordered_map<wxWindow*, HWND>& WxToHandle()
{
    static auto* m = new std::unordered_map<wxWindow*, HWND>;
    return *m;
}

// Top-level windows in the order they were attached to their toolkit windows. Searches for a
// top-level window go through the list in this order.
std::vector<HWND>& TopLevels()
{
    static auto* v = new std::vector<HWND>;
    return *v;
}

HWND g_desktop = nullptr;
HWND g_capture = nullptr;

// One message on its way through an object's WindowProc. DefWindowProc sets wantDefault when a
// handler asks for the default of a toolkit message, and VxDeliver reads it to tell the toolkit
// whether to go on.
struct MsgContext {
    HWND h;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool fromToolkit;
    bool wantDefault;
};
// Nested messages stack up here, innermost last, so DefWindowProc can see whether the message it
// was called for came from the toolkit.
thread_local std::vector<MsgContext*> t_context;

// Puts its own member on the context stack for as long as it lives, so the entry is removed even
// when a handler throws. It must stay where it was built, since the stack holds its address.
struct ContextScope {
    MsgContext ctx;
    ContextScope(HWND h, UINT msg, WPARAM w, LPARAM l, bool fromToolkit) : ctx{h, msg, w, l, fromToolkit, false}
    {
        t_context.push_back(&ctx);
    }
    ~ContextScope() { t_context.pop_back(); }
};

// The message being handled now. Default and GetCurrentMessage read it, and the send functions
// restore it after a nested message.
MSG g_currentMsg;

} // namespace

// The lookup comes before the handle is read, so a handle that is not in the set is not
// dereferenced. That makes this the check to use on a handle kept across other calls.
bool VxIsLive(HWND h) { return h && LiveWindows().count(h) != 0 && h->alive; }

HWND VxNewHandle()
{
    HWND h = new HWND__;
    LiveWindows().insert(h);
    return h;
}

// Ties a handle to its toolkit window for lookups in both directions. A null window is allowed and
// leaves a handle that has state but nothing on the screen.
void VxAttachPeer(HWND h, wxWindow* w, VxPeerKind kind)
{
    h->wx = w;
    h->kind = kind;
    if (w)
        WxToHandle()[w] = h;
    if (w && w->IsTopLevel())
        TopLevels().push_back(h);
}

HWND VxHandleFromWx(wxWindow* w)
{
    // Native controls may hand out their inner parts; the handle is the nearest outer one.
    auto& m = WxToHandle();
    while (w) {
        auto it = m.find(w);
        if (it != m.end() && VxIsLive(it->second))
            return it->second;
        // The search stops at a top-level window, so an unknown part of a dialog does not resolve
        // to the frame that owns the dialog.
        if (w->IsTopLevel())
            break;
        w = w->GetParent();
    }
    return nullptr;
}

// Climbs only through windows with WS_CHILD. For a popup, parent means its owner, so the popup is
// its own top level. A null or dead handle comes back unchanged.
HWND VxTopLevelOf(HWND h)
{
    while (VxIsLive(h) && (h->style & WS_CHILD) && h->parent)
        h = h->parent;
    return h;
}

wxWindow* VxWxParent(HWND parent)
{
    if (!VxIsLive(parent) || parent == g_desktop)
        return nullptr;
    return parent->wx;
}

// The result is a copy, so a caller may destroy windows while going through it; it should then
// check each handle again.
std::vector<HWND> VxTopLevelWindows()
{
    std::vector<HWND> out;
    for (HWND h : TopLevels())
        if (VxIsLive(h))
            out.push_back(h);
    return out;
}

namespace {

// The system's default handling, shared by code-sent messages and by the default step of
// handlers.
LRESULT DefaultCtlColor(HWND hParent, UINT msg, WPARAM wParam, LPARAM lParam);
void DefaultErase(HWND h, HDC hdc);

} // namespace

// What a message does when no handler takes it, or when a handler asks for the default. Messages
// that belong to a kind of control are tried first, and the common window messages follow.
LRESULT VxDefaultProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!VxIsLive(h))
        return 0;
    LRESULT result = 0;
    if (VxControlMessage(h, msg, wParam, lParam, result))
        return result;
    switch (msg) {
    case WM_SETTEXT:
        VxSetPeerText(h, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return TRUE;
    case WM_GETTEXT: {
        std::string text = VxGetPeerText(h);
        char* buf = reinterpret_cast<char*>(lParam);
        size_t size = static_cast<size_t>(wParam);
        if (!buf || size == 0)
            return 0;
        // One byte is kept for the terminator. With the text "Hello" and a buffer of 4, three
        // characters and a zero are written and 3 is returned.
        size_t n = std::min(text.size(), size - 1);
        std::memcpy(buf, text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(VxGetPeerText(h).size());
    case WM_SETFONT:
        VxSetPeerFont(h, reinterpret_cast<HFONT>(wParam));
        if (LOWORD(lParam) && h->wx)
            h->wx->Refresh();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(h->font);
    case WM_SETREDRAW:
        // InvalidateRect drops its requests while this flag is off, so turning it on again
        // repaints the whole window to catch up.
        h->redraw = wParam != 0;
        if (h->wx && h->redraw)
            h->wx->Refresh();
        return 0;
    case WM_CLOSE:
        if (h->isDialog) {
            // The dialog manager turns the close box into Cancel.
            VxSend(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        }
        DestroyWindow(h);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved for the system and must be masked off
        // before comparing. Closing goes through WM_CLOSE, so an OnClose handler can still refuse.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: VxSend(h, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(h, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(h, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(h, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_ERASEBKGND:
        DefaultErase(h, reinterpret_cast<HDC>(wParam));
        return 1;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return DefaultCtlColor(h, msg, wParam, lParam);
    case WM_MOUSEACTIVATE:
        if ((h->style & WS_CHILD) && h->parent) {
            // The parent is asked first, level by level up to the top-level window, and a non-zero
            // answer from it wins over the default of activating.
            LRESULT r = VxSend(h->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r)
                return r;
        }
        return 1;   // MA_ACTIVATE
    case WM_SETCURSOR:
        // A parent may take the cursor over before the class cursor is used, and that one applies
        // only when the hit-test code says the mouse is over the client area.
        if ((h->style & WS_CHILD) && h->parent && VxSend(h->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        if (h->classCursor && LOWORD(lParam) == 1) {
            SetCursor(h->classCursor);
            return TRUE;
        }
        return FALSE;
    case WM_HELP:
    case WM_CONTEXTMENU:
        // Help and context menu requests climb from child to parent until a handler takes them or
        // the top-level window is reached.
        if ((h->style & WS_CHILD) && h->parent)
            return VxSend(h->parent, msg, wParam, lParam);
        return 0;
    case WM_INITDIALOG:
        return TRUE;
    case WM_USER + 0:   // DM_GETDEFID
        if (h->isDialog)
            return MAKELRESULT(h->defaultButton, 0x534B);
        return 0;
    case WM_USER + 1:   // DM_SETDEFID
        if (h->isDialog)
            h->defaultButton = static_cast<int>(wParam);
        return TRUE;
    case WM_CANCELMODE:
        // Gives up the mouse only if this window holds it, so cancelling one window does not
        // disturb another's capture.
        if (g_capture == h)
            ReleaseCapture();
        return 0;
    default:
        return 0;
    }
}

// Sends a message from code and returns the answer at once. A window without an object goes
// straight to the default handling; otherwise WindowProc runs the message maps. A dead or null
// handle answers 0, which callers in this file rely on instead of checking first.
LRESULT VxSend(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!VxIsLive(h))
        return 0;
    CWnd* p = h->pWnd;
    if (!p)
        return VxDefaultProc(h, msg, wParam, lParam);
    ContextScope scope(h, msg, wParam, lParam, false);
    // Handlers often send further messages and then call Default for their own. Without saving and
    // restoring, Default would repeat the last nested message instead. The catch block restores it
    // when a handler throws.
    MSG saved = g_currentMsg;
    g_currentMsg = MSG{h, msg, wParam, lParam, 0, {0, 0}};
    LRESULT r;
    try {
        r = p->WindowProc(msg, wParam, lParam);
    } catch (...) {
        g_currentMsg = saved;
        throw;
    }
    g_currentMsg = saved;
    // The window may have been destroyed by its own handler, so nothing after the call touches the
    // handle.
    return r;
}

// Delivers a message that began as a toolkit event. True tells the caller to let the toolkit do
// its own processing too: there was no object to ask, or the handler called the default. A handler
// that keeps the message to itself makes this false. When nobody was asked, *pResult is left
// alone.
bool VxDeliver(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (!VxIsLive(h))
        return true;
    CWnd* p = h->pWnd;
    if (!p)
        return true;
    ContextScope scope(h, msg, wParam, lParam, true);
    MSG saved = g_currentMsg;
    g_currentMsg = MSG{h, msg, wParam, lParam, 0, {0, 0}};
    LRESULT r = 0;
    try {
        r = p->WindowProc(msg, wParam, lParam);
    } catch (...) {
        g_currentMsg = saved;
        throw;
    }
    g_currentMsg = saved;
    if (pResult)
        *pResult = r;
    return scope.ctx.wantDefault;
}

void VxNotifyParentCommand(HWND hCtl, UINT code)
{
    if (!VxIsLive(hCtl) || !(hCtl->style & WS_CHILD) || !hCtl->parent)
        return;
    // The control's handle in lParam is what tells CWnd::OnCommand that this is a control's
    // notification and not a menu command. The id shares wParam with the code, so it is cut to 16
    // bits.
    VxSend(hCtl->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(hCtl->id), code), reinterpret_cast<LPARAM>(hCtl));
}

LRESULT VxNotifyParent(HWND hCtl, NMHDR* pHdr)
{
    if (!VxIsLive(hCtl) || !hCtl->parent)
        return 0;
    // The sender fields are filled in here, so a caller has to set just the code and whatever
    // follows the header.
    pHdr->hwndFrom = hCtl;
    pHdr->idFrom = static_cast<UINT_PTR>(static_cast<WORD>(hCtl->id));
    return VxSend(hCtl->parent, WM_NOTIFY, pHdr->idFrom, reinterpret_cast<LPARAM>(pHdr));
}

// ---------------------------------------------------------------------------------------------
// Destruction

void VxDestroyWindowTree(HWND h)
{
    // Handlers run during the destruction and may destroy the same window again. The flag set
    // below makes that inner call return at once, so each window goes through these steps a single
    // time.
    if (!VxIsLive(h) || h->destroying)
        return;
    h->destroying = true;
    if (g_capture == h)
        ReleaseCapture();
    if (h->wx && h->wx->IsTopLevel() && h->wx->IsShown())
        h->wx->Hide();
    // WM_DESTROY goes out while the children still exist, so a handler can read their contents.
    // WM_NCDESTROY follows after they are gone and is the window's last message.
    VxSend(h, WM_DESTROY, 0, 0);
    // Children, then the popups this window owns.
    std::vector<HWND> children = h->children;
    // The loop runs over a copy, because each destroyed child removes itself from its parent's
    // list.
    for (HWND c : children)
        VxDestroyWindowTree(c);
    // Owned popups are not in the list of children. They are found by their owner link and would
    // otherwise be left behind pointing at a dead window.
    for (HWND t : VxTopLevelWindows())
        if (t != h && t->parent == h && !(t->style & WS_CHILD))
            VxDestroyWindowTree(t);
    // The object may delete itself while handling this message, so afterwards it is reached
    // through h->pWnd alone, which OnNcDestroy has cleared by then.
    VxSend(h, WM_NCDESTROY, 0, 0);
    if (h->pWnd) {
        // An object whose handler did not let go of the window.
        h->pWnd->m_hWnd = nullptr;
        h->pWnd = nullptr;
    }
    // Someone further up the stack may still hold a pointer from FromHandle. The temporary object
    // is therefore emptied now and deleted at idle time.
    if (h->pTemp) {
        h->pTemp->m_hWnd = nullptr;
        g_graveyard.push_back(h->pTemp);
        h->pTemp = nullptr;
    }
    for (CWnd* old : h->oldTemps) {
        old->m_hWnd = nullptr;
        g_graveyard.push_back(old);
    }
    h->oldTemps.clear();
    if (VxIsLive(h->parent)) {
        auto& sib = h->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
    }
    if (h->menu && !(h->style & WS_CHILD)) {
        // A frame's menu goes with it unless it was taken back.
        if (VxIsLiveMenu(h->menu) && h->menu->owner == h)
            h->menu->owner = nullptr;
    }
    // From here on VxIsLive rejects the handle. The handle's memory is not released in this
    // function, and the steps below still use it.
    h->alive = false;
    LiveWindows().erase(h);
    auto& tops = TopLevels();
    tops.erase(std::remove(tops.begin(), tops.end(), h), tops.end());
    if (wxWindow* w = h->wx) {
        // The link to the toolkit window is cut before that window goes, so an event it still
        // produces finds no handle.
        WxToHandle().erase(w);
        h->wx = nullptr;
        if (w->IsTopLevel()) {
            // The toolkit's Destroy puts off the deletion of a top-level window by itself, so no
            // deferral is needed here as it is for children.
            w->Destroy();
        } else {
            // A child may be destroyed from inside one of its own events; the toolkit object
            // goes once the event is over.
            w->Hide();
            // The parent may delete this child before the deferred call runs. The weak reference
            // is empty then, and a double deletion is avoided.
            wxWeakRef<wxWindow> ref(w);
            if (wxTheApp)
                wxTheApp->CallAfter([ref]() {
                    if (ref)
                        delete ref.get();
                });
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Command targets

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The end of the chain: a map with just the closing entry and no base function, at which
    // searches through derived maps stop.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the message maps from the most derived class towards the base, and within a map from
// top to bottom. An entry matches when message and code are equal and the id lies in its range, so
// an entry for 100 to 110 takes id 105. The first match runs and its answer goes to result, which
// stays untouched when nothing matched.
BOOL CCmdTarget::VxDispatchEntry(UINT nMessage, UINT nCode, UINT nID, AFX_MSGCALL& call, LRESULT& result,
                                 AFX_CMDHANDLERINFO* pHandlerInfo)
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nSig != AfxSig_end; ++e) {
            if (e->nMessage != nMessage || e->nCode != nCode || nID < e->nID || nID > e->nLastID)
                continue;
            // With pHandlerInfo the caller just wants to know who would handle the command, so the
            // entry is reported and not run. CCmdUI::DoUpdate uses this to decide whether an item
            // has a handler at all.
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                pHandlerInfo->pmf = e->pfn;
                return TRUE;
            }
            call.nID = nID;
            LRESULT r = e->pfn(this, call);
            if ((e->nSig == AfxSig_cmdEx || e->nSig == AfxSig_notifyEx) && !r)
                continue;   // the handler declined; the next entry may take it
            result = r;
            return TRUE;
        }
        if (map->pfnGetBaseMap == nullptr)
            break;
        // A root map that names itself as its base would keep this loop going for ever.
        if (map->pfnGetBaseMap() == map)
            break;
    }
    return FALSE;
}

// Sorts a routed command into one of three lookups by its code: an update request, a notification
// with WM_NOTIFY in the high word, or a plain command. Overrides such as the view's extend the
// route by calling other targets after this one.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    AFX_MSGCALL call;
    call.nID = nID;
    LRESULT r = 0;
    UINT code = static_cast<UINT>(nCode);
    if (code == CN_UPDATE_COMMAND_UI) {
        call.message = WM_COMMAND;
        call.pExtra = pExtra;
        return VxDispatchEntry(WM_COMMAND, CN_UPDATE_COMMAND_UI, nID, call, r, pHandlerInfo);
    }
    if (HIWORD(code) == WM_NOTIFY) {
        auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
        call.message = WM_NOTIFY;
        call.lParam = notify ? reinterpret_cast<LPARAM>(notify->pNMHDR) : 0;
        call.pExtra = notify ? notify->pResult : nullptr;
        // Only the low 16 bits of a notification code survive the packing in OnNotify, so a code
        // of -2 is looked up as 0xFFFE and the map entries must hold it in that form.
        return VxDispatchEntry(WM_NOTIFY, LOWORD(code), nID, call, r, pHandlerInfo);
    }
    call.message = WM_COMMAND;
    call.pExtra = pExtra;
    return VxDispatchEntry(WM_COMMAND, LOWORD(code), nID, call, r, pHandlerInfo);
}

// These three pass 1, -1 and 0 to the application's wait cursor, so a begin has to be paired with
// an end. Without an application object they do nothing.
void CCmdTarget::BeginWaitCursor() { AfxGetApp() ? AfxGetApp()->DoWaitCursor(1) : (void)0; }
void CCmdTarget::EndWaitCursor() { AfxGetApp() ? AfxGetApp()->DoWaitCursor(-1) : (void)0; }
void CCmdTarget::RestoreWaitCursor() { AfxGetApp() ? AfxGetApp()->DoWaitCursor(0) : (void)0; }

// ---------------------------------------------------------------------------------------------
// Update rules

CCmdUI::CCmdUI() = default;

void CCmdUI::Enable(BOOL bOn)
{
    if (m_pMenu) {
        if (m_pSubMenu)
            return;   // a popup's own entry follows its items
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther) {
        m_pOther->EnableWindow(bOn);
    }
    // Tells DoUpdate that a handler has decided about the item, so that its own fallback does not
    // overrule the decision.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck)
{
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther && VxIsLive(m_pOther->m_hWnd) && m_pOther->m_hWnd->kind == VX_PEER_CHECK) {
        // A menu item knows only checked and unchecked, but a check box gets the number as given,
        // so its third state can be set as well. Other kinds of control are left alone.
        m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
    }
}

void CCmdUI::SetRadio(BOOL bOn) { SetCheck(bOn ? 1 : 0); }

void CCmdUI::SetText(LPCTSTR lpszText)
{
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
        // The item keeps its enabled and checked state. Only the bits for its type are cleared, as
        // the item becomes a text item now.
        state &= ~(MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
    } else if (m_pOther) {
        m_pOther->SetWindowText(lpszText);
    }
}

// Lets the target set one item's state. Its update handler gets this object and calls Enable,
// SetCheck or SetText. If nobody called Enable, a second query without running anything finds out
// whether the command has a handler, and an item without one is disabled.
BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    // Separators carry id 0, and a control with id -1 shows up as 0xFFFF in the low word; neither
    // has a command to ask about.
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF)
        return TRUE;   // not a command
    m_bEnableChanged = FALSE;
    BOOL bResult = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr, nullptr};
        BOOL bHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
        Enable(bHandler);
    }
    return bResult;
}

// ---------------------------------------------------------------------------------------------
// The window object

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const char* const CWnd::VxWndClass = "AfxWnd";
// Frames and views share one class name, so comparing className with VxViewClass matches both.
const char* const CWnd::VxFrameClass = "AfxFrameOrView";
const char* const CWnd::VxViewClass = "AfxFrameOrView";
const char* const afxWnd = CWnd::VxWndClass;

// Every window's last message reaches its object: the main window's end ends the program, and
// objects that delete themselves (frames, views) do it there.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// By now the derived parts of the object are gone and virtual calls end in CWnd. A derived class's
// OnDestroy or PostNcDestroy is therefore not reached from here, which also keeps a self-deleting
// class from deleting itself twice. Classes that need their handlers must destroy the window
// earlier.
CWnd::~CWnd()
{
    if (VxIsLive(m_hWnd) && m_hWnd->pWnd == this) {
        // The object goes before its window: the window goes with it.
        HWND h = m_hWnd;
        VxDestroyWindowTree(h);
    }
    // This applies when the object is deleted while its window is already being destroyed: the
    // call above then returned at once, and the link must be cut so that later messages do not
    // reach a freed object.
    if (VxIsLive(m_hWnd) && m_hWnd->pWnd == this)
        m_hWnd->pWnd = nullptr;
}

HWND CWnd::GetSafeHwnd() const
{
    const void* volatile self = this;
    return self ? m_hWnd : nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!VxIsLive(hWnd))
        return nullptr;
    if (hWnd->pWnd)
        return hWnd->pWnd;
    if (!hWnd->pTemp) {
        hWnd->pTemp = new CWnd;
        hWnd->pTemp->m_hWnd = hWnd;
    }
    return hWnd->pTemp;
}

// The variant to use when a null answer matters: it reports attached objects and makes no
// temporary ones.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) { return VxIsLive(hWnd) ? hWnd->pWnd : nullptr; }

// After this the window's messages go through this object's maps. A window takes one object at a
// time, so the call fails while another is attached; attaching the same object again succeeds.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (!VxIsLive(hWndNew) || (hWndNew->pWnd && hWndNew->pWnd != this))
        return FALSE;
    m_hWnd = hWndNew;
    hWndNew->pWnd = this;
    if (hWndNew->pTemp) {
        // Earlier callers may still hold the temporary object. It stays usable until the window is
        // destroyed and is released together with it.
        hWndNew->oldTemps.push_back(hWndNew->pTemp);
        hWndNew->pTemp = nullptr;
    }
    return TRUE;
}

// The window lives on without an object, and its messages get the default handling. The caller
// takes over the returned handle.
HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (VxIsLive(h) && h->pWnd == this)
        h->pWnd = nullptr;
    m_hWnd = nullptr;
    return h;
}

// No window procedure has to be replaced, because messages find their object through the handle's
// pWnd. Attaching is all that subclassing needs.
BOOL CWnd::SubclassWindow(HWND hWnd) { return Attach(hWnd); }

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    HWND h = ::GetDlgItem(pParent->GetSafeHwnd(), static_cast<int>(nID));
    return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow() { return Detach(); }

const MSG* CWnd::GetCurrentMessage() { return &g_currentMsg; }

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = VxWndClass;
    return TRUE;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void* pContext)
{
    // The control id travels in the menu argument, and VxCreateWindowFor reads it as an id because
    // WS_CHILD is set here. The rectangle's edges become a position and a size.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, pParentWnd->GetSafeHwnd(),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd->GetSafeHwnd(),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

namespace {
// Border thickness of a child window's frame, for its client rectangle.
int BorderOf(HWND h)
{
    // The widest edge is tested first and the values are not added up, so a window with both a
    // client edge and WS_BORDER has 2 pixels a side, not 3.
    if (h->exStyle & WS_EX_CLIENTEDGE)
        return 2;
    if (h->exStyle & WS_EX_STATICEDGE)
        return 1;
    if (h->style & WS_BORDER)
        return 1;
    return 0;
}

// Child window rectangles, relative to the parent's client area; the layer keeps them itself
// so that sizes are known at once, whatever the toolkit does later.
struct GeomState {
    // lastClient is the client size last announced with WM_SIZE. The starting value of -1 matches
    // no real size, so the first comparison counts as a change.
    RECT rc{};
    SIZE lastClient{-1, -1};
};
std::unordered_map<HWND, GeomState>& Geometry()
{
    static auto* g = new std::unordered_map<HWND, GeomState>;
    return *g;
}
} // namespace

// Builds a window in a fixed order: handle, link to the object, toolkit window, place in the
// family, then the messages WM_CREATE, WM_GETMINMAXINFO, WM_SIZE and WM_MOVE, and finally showing
// it. Handlers may destroy the window at each of these steps, so it is checked again between them,
// and null means that no window is left.
HWND VxCreateWindowFor(CWnd* pObject, CREATESTRUCT& cs)
{
    if (!VxEnsureToolkit())
        return nullptr;
    DWORD style = static_cast<DWORD>(cs.style);
    bool child = (style & WS_CHILD) != 0;
    // A child cannot exist without a live parent, whereas for a top-level window a dead owner is
    // simply dropped.
    if (child && !VxIsLive(cs.hwndParent))
        return nullptr;
    HWND h = VxNewHandle();
    h->className = cs.lpszClass ? cs.lpszClass : CWnd::VxWndClass;
    h->style = style;
    h->exStyle = cs.dwExStyle;
    h->parent = VxIsLive(cs.hwndParent) ? cs.hwndParent : nullptr;
    if (child)
        h->id = static_cast<int>(reinterpret_cast<INT_PTR>(cs.hMenu));
    else
        h->menu = cs.hMenu;
    h->text = cs.lpszName ? cs.lpszName : "";
    h->acceptFiles = (cs.dwExStyle & WS_EX_ACCEPTFILES) != 0;
    VxApplyClassInfo(h);
    if (pObject) {
        // Object and handle are linked before the toolkit window is made, so messages sent during
        // its creation reach the object's handlers.
        pObject->m_hWnd = h;
        h->pWnd = pObject;
    }

    // Default placement of top-level windows.
    if (!child) {
        int sw = 1280, sh = 1024;
        if (wxDisplay::GetCount() > 0) {
            wxRect r = wxDisplay(0u).GetClientArea();
            sw = r.width;
            sh = r.height;
        }
        // A default x replaces y as well, and a default width replaces the height too. On a work
        // area of 1280 by 1024 this places the window at 160, 128 with a size of 960 by 768.
        if (cs.x == CW_USEDEFAULT) {
            cs.x = sw / 8;
            cs.y = sh / 8;
        }
        if (cs.cx == CW_USEDEFAULT || cs.cx <= 0) {
            cs.cx = sw * 3 / 4;
            cs.cy = sh * 3 / 4;
        }
    } else {
        if (cs.x == CW_USEDEFAULT)
            cs.x = cs.y = 0;
        if (cs.cx == CW_USEDEFAULT)
            cs.cx = cs.cy = 0;
    }
    // The rectangle is recorded before the toolkit window exists, because size queries during
    // creation are answered from it. Negative sizes become 0.
    Geometry()[h].rc = RECT{cs.x, cs.y, cs.x + std::max(0, cs.cx), cs.y + std::max(0, cs.cy)};
    // On failure the object is unlinked and the handle dropped without a message, since no handler
    // has seen the window yet. Nor is PostNcDestroy called on this path.
    if (!VxCreatePeer(h, cs)) {
        h->pWnd = nullptr;
        if (pObject)
            pObject->m_hWnd = nullptr;
        h->alive = false;
        LiveWindows().erase(h);
        return nullptr;
    }
    // The child joins its parent's list at the end, after its earlier siblings. Lookups by id, the
    // tab order and broadcasts to descendants follow that list.
    if (h->parent && child)
        h->parent->children.push_back(h);
    if (!child && VxIsLiveMenu(h->menu)) {
        h->menu->owner = h;
        VxSyncMenuBar(h);
    }
    // A new window takes over its parent's font, so controls match the dialog they sit in; without
    // one the default interface font is used.
    if (!h->font)
        VxSetPeerFont(h, h->parent && VxIsLive(h->parent) && h->parent->font ? h->parent->font : VxDefaultGuiFont());
    if (!(style & WS_VISIBLE) && h->wx && !h->wx->IsTopLevel())
        h->wx->Hide();
    if ((style & WS_DISABLED) && h->wx)
        h->wx->Enable(false);

    // The window has its font, menu and parent by now, so a WM_CREATE handler can create children.
    // If it answers -1, the window is taken down in the regular way, and its object gets the
    // destroy messages.
    LRESULT r = VxSend(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    if (r == -1) {
        VxDestroyWindowTree(h);
        return nullptr;
    }
    if (!VxIsLive(h))
        return nullptr;
    if (!child && h->wx) {
        // The window's limits of size, as it answers the system's question.
        MINMAXINFO mmi{};
        int sw, sh;
        ScreenSize(sw, sh);
        mmi.ptMaxSize = POINT{sw, sh};
        mmi.ptMaxTrackSize = POINT{sw, sh};
        mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        // The handler edits the limits in place, starting from the screen size and the system's
        // minimum. The maximum applies just to windows without a sizing border; for the others -1
        // leaves the toolkit without an upper limit.
        VxSend(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (VxIsLive(h) && h->wx)
            h->wx->SetSizeHints(mmi.ptMinTrackSize.x, mmi.ptMinTrackSize.y,
                                (h->style & WS_THICKFRAME) ? -1 : mmi.ptMaxTrackSize.x,
                                (h->style & WS_THICKFRAME) ? -1 : mmi.ptMaxTrackSize.y);
    }
    if (!VxIsLive(h))
        return nullptr;
    RECT rc;
    ::GetClientRect(h, &rc);
    // The size is noted before WM_SIZE goes out, so a toolkit event reporting the same size does
    // not send the message a second time.
    Geometry()[h].lastClient = SIZE{rc.right, rc.bottom};
    VxSend(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    VxSend(h, WM_MOVE, 0, MAKELPARAM(cs.x, cs.y));
    if (VxIsLive(h) && (h->style & WS_VISIBLE) && h->wx && h->wx->IsTopLevel()) {
        // The visible bit is cleared for a moment because ShowWindow sends WM_SHOWWINDOW when the
        // bit changes. With the bit left on, the first showing would go unannounced.
        h->style &= ~WS_VISIBLE;
        ::ShowWindow(h, SW_SHOW);
    }
    return VxIsLive(h) ? h : nullptr;
}

// The other creation functions of CWnd end here. PreCreateWindow may change the class, styles and
// placement before anything is built.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    CREATESTRUCT cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    if (!PreCreateWindow(cs)) {
        // An object that frees itself with its window does so on refusal too, so after FALSE the
        // caller of such a class must not touch it again.
        PostNcDestroy();
        return FALSE;
    }
    return VxCreateWindowFor(this, cs) != nullptr;
}

HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                    int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    CREATESTRUCT cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpClassName;
    cs.lpszName = lpWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = X;
    cs.y = Y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = hMenu;
    cs.hInstance = hInstance;
    cs.lpCreateParams = lpParam;
    // The window starts without an object and gets the default handling until one is attached.
    return VxCreateWindowFor(nullptr, cs);
}

BOOL CWnd::DestroyWindow()
{
    // The object may delete itself while its window goes, so the handle is copied first and no
    // member is read afterwards.
    HWND h = m_hWnd;
    if (!VxIsLive(h))
        return FALSE;
    VxDestroyWindowTree(h);
    return TRUE;
}

// Runs after the window's last message. A plain window object belongs to whoever made it, so
// nothing happens here; classes that own themselves override this with a deletion.
void CWnd::PostNcDestroy() {}

void CWnd::CalcWindowRect(LPRECT lpClientRect, UINT)
{
    if (!VxIsLive(m_hWnd))
        return;
    // Grows a client rectangle to the window rectangle. A child with a client edge and a client
    // area of 100 by 50 needs 104 by 54. Top-level windows get no allowance.
    int b = (m_hWnd->style & WS_CHILD) ? BorderOf(m_hWnd) : 0;
    lpClientRect->left -= b;
    lpClientRect->top -= b;
    lpClientRect->right += b;
    lpClientRect->bottom += b;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return VxSend(m_hWnd, message, wParam, lParam); }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::PostMessage(m_hWnd, message, wParam, lParam); }

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    if (!VxIsLive(m_hWnd))
        return;
    // A copy of the list is used and each child checked again, because a handler may destroy
    // itself or its siblings.
    std::vector<HWND> children = m_hWnd->children;
    for (HWND c : children) {
        if (!VxIsLive(c))
            continue;
        if (!bOnlyPerm || c->pWnd)
            VxSend(c, message, wParam, lParam);
        if (bDeep && VxIsLive(c)) {
            // Children without an object are descended into through a temporary one, since
            // permanent windows may sit below them.
            CWnd* p = CWnd::FromHandle(c);
            if (p)
                p->SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
        }
    }
}

// The one entrance for an object's messages: its maps are tried first, and what they leave
// unhandled goes to the default. An override therefore sees a message before the handlers do.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

// Commands and notifications have their own routes through OnCommand and OnNotify. Colour requests
// are folded into one message, and the rest is looked up in the maps by number alone. *pResult is
// written only when something handled the message.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT lResult = 0;
    BOOL handled = FALSE;
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            lResult = 1;
            handled = TRUE;
        }
    } else if (message == WM_NOTIFY) {
        auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        if (pNMHDR && pNMHDR->hwndFrom && OnNotify(wParam, lParam, &lResult))
            handled = TRUE;
    } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        AFX_MSGCALL call;
        call.message = WM_CTLCOLORMSGBOX;
        call.wParam = wParam;
        call.lParam = lParam;
        // The colour messages for the different control types are looked up as one message, with
        // the type, counted from the first of them, in the place of the id.
        handled = VxDispatchEntry(WM_CTLCOLORMSGBOX, 0, message - WM_CTLCOLORMSGBOX, call, lResult);
        if (!handled) {
            // ON_WM_CTLCOLOR registers with id 0 .. the type; look for any type too.
            for (const AFX_MSGMAP* map = GetMessageMap(); map && !handled; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
                for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nSig != AfxSig_end; ++e)
                    if (e->nMessage == WM_CTLCOLORMSGBOX) {
                        call.nID = message - WM_CTLCOLORMSGBOX;
                        lResult = e->pfn(this, call);
                        handled = TRUE;
                        break;
                    }
        }
    } else {
        AFX_MSGCALL call;
        call.message = message;
        call.wParam = wParam;
        call.lParam = lParam;
        handled = VxDispatchEntry(message, 0, 0, call, lResult);
    }
    if (handled && pResult)
        *pResult = lResult;
    return handled;
}

// For a toolkit message the default action is not carried out here: the flag makes VxDeliver tell
// the toolkit to do it once the handler has returned. This applies to the innermost message and
// its own window; for a message sent by code, or one the handler made up, the layer's default runs
// at once.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!t_context.empty()) {
        MsgContext* c = t_context.back();
        if (c->fromToolkit && c->h == m_hWnd && c->msg == message) {
            c->wantDefault = true;
            // Painting and erasing from the toolkit still want the layer's default drawing.
            if (message == WM_ERASEBKGND)
                return VxDefaultProc(m_hWnd, message, wParam, lParam);
            return 0;
        }
    }
    return VxDefaultProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // The original parameters are repeated, so changing the arguments a handler received has no
    // influence on the default action.
    const MSG* m = GetCurrentMessage();
    return DefWindowProc(m->message, m->wParam, m->lParam);
}

void CWnd::OnFinalRelease() { delete this; }

// A zero lParam marks a menu or accelerator command, and such a command is checked against its
// update rule first. A control's notification is offered to the control itself before the window
// and the rest of the route see it.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(wParam);
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (hWndCtrl == nullptr) {
        if (nID == 0)
            return FALSE;
        // A command whose rule disables it does not run.
        CTestCmdUI state;
        state.m_nID = nID;
        OnCmdMsg(nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr);
        // The disabled command counts as handled, so it is not offered to anyone else either.
        if (!state.m_bEnabled)
            return TRUE;
        nCode = CN_COMMAND;
    } else {
        LRESULT r = 0;
        if (CWnd* pChild = FromHandlePermanent(hWndCtrl)) {
            if (pChild->OnChildNotify(WM_COMMAND, wParam, lParam, &r))
                return TRUE;
        }
        // A control without an id can still handle its own notifications above, but there is no
        // number by which to route them further.
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    HWND hWndCtrl = pNMHDR->hwndFrom;
    // The id is read from the sending control, so a wrong id in wParam does no harm. The control
    // gets the first chance; after that WM_NOTIFY and the code are packed into one number that
    // OnCmdMsg takes apart.
    UINT nID = static_cast<UINT>(::GetDlgCtrlID(hWndCtrl));
    int nCode = static_cast<int>(pNMHDR->code);
    if (CWnd* pChild = FromHandlePermanent(hWndCtrl)) {
        if (pChild->OnChildNotify(WM_NOTIFY, static_cast<WPARAM>(nID), lParam, pResult))
            return TRUE;
    }
    AFX_NOTIFY notify{pResult, pNMHDR};
    return OnCmdMsg(nID, static_cast<int>(MAKELONG(nCode, WM_NOTIFY)), &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Offers a notification sent to the parent back to the control's own maps, under message numbers
// shifted by WM_REFLECT_BASE. That offset keeps them apart from messages addressed to the control
// as a window. FALSE lets the parent handle the notification.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    AFX_MSGCALL call;
    call.wParam = wParam;
    call.lParam = lParam;
    LRESULT r = 0;
    if (message == WM_COMMAND) {
        call.message = WM_REFLECT_BASE + WM_COMMAND;
        if (VxDispatchEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0, call, r)) {
            if (pResult)
                *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        LRESULT local = 0;
        call.message = WM_REFLECT_BASE + WM_NOTIFY;
        // Handlers are handed somewhere to write their result even when the caller does not want
        // it.
        call.pExtra = pResult ? pResult : &local;
        return VxDispatchEntry(WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(pNMHDR->code), 0, call, r);
    }
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        call.message = WM_REFLECT_BASE + WM_CTLCOLORSTATIC;
        call.nID = message - WM_CTLCOLORMSGBOX;
        // A handler that returns no brush counts as not having answered, and the parent's colours
        // then apply.
        if (VxDispatchEntry(WM_REFLECT_BASE + WM_CTLCOLORSTATIC, 0, 0, call, r) && r) {
            if (pResult)
                *pResult = r;
            return TRUE;
        }
    }
    return FALSE;
}

// Lets a parent's handler pass the message it is working on to the child. It depends on the
// current message, so it makes sense only from inside such a handler.
BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult)
{
    CWnd* p = FromHandlePermanent(hWndChild);
    if (!p)
        return FALSE;
    const MSG* m = GetCurrentMessage();
    return p->OnChildNotify(m->message, m->wParam, m->lParam, pResult);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Styles and identity

DWORD CWnd::GetStyle() const { return VxIsLive(m_hWnd) ? m_hWnd->style : 0; }
DWORD CWnd::GetExStyle() const { return VxIsLive(m_hWnd) ? m_hWnd->exStyle : 0; }

BOOL CWnd::ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    if (!VxIsLive(hWnd))
        return FALSE;
    DWORD old = hWnd->style;
    // Removing comes before adding, so a bit named in both ends up set. If nothing changes the
    // function returns FALSE and the toolkit window is left alone.
    DWORD now = (old & ~dwRemove) | dwAdd;
    if (now == old)
        return FALSE;
    hWnd->style = now;
    // The old style goes along, so that the toolkit window can be adjusted to what differs.
    VxApplyStyle(hWnd, old);
    if (nFlags && hWnd->wx)
        hWnd->wx->Refresh();
    return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) { return ModifyStyle(m_hWnd, dwRemove, dwAdd, nFlags); }

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT)
{
    if (!VxIsLive(m_hWnd))
        return FALSE;
    DWORD old = m_hWnd->exStyle;
    m_hWnd->exStyle = (old & ~dwRemove) | dwAdd;
    if (dwAdd & WS_EX_ACCEPTFILES)
        m_hWnd->acceptFiles = true;
    return old != m_hWnd->exStyle;
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

int CWnd::SetDlgCtrlID(int nID)
{
    if (!VxIsLive(m_hWnd))
        return 0;
    int old = m_hWnd->id;
    m_hWnd->id = nID;
    return old;
}

// Family

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

// Moves the window from one list of children to the other, at the end of the new one, and returns
// the old parent. For a window without WS_CHILD just the owner link changes.
CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    if (!VxIsLive(m_hWnd))
        return nullptr;
    HWND old = m_hWnd->parent;
    HWND np = pWndNewParent->GetSafeHwnd();
    if (VxIsLive(old)) {
        auto& sib = old->children;
        sib.erase(std::remove(sib.begin(), sib.end(), m_hWnd), sib.end());
    }
    m_hWnd->parent = np;
    if (VxIsLive(np) && (m_hWnd->style & WS_CHILD)) {
        np->children.push_back(m_hWnd);
        if (m_hWnd->wx && np->wx)
            m_hWnd->wx->Reparent(np->wx);
    }
    return FromHandle(old);
}

CWnd* CWnd::GetOwner() const
{
    if (!VxIsLive(m_hWnd))
        return nullptr;
    return FromHandle(m_hWnd->parent);
}

void CWnd::SetOwner(CWnd* pOwnerWnd)
{
    // For a child the same field is its real parent, so changing it here would break the tree; the
    // call is ignored for children.
    if (VxIsLive(m_hWnd) && !(m_hWnd->style & WS_CHILD))
        m_hWnd->parent = pOwnerWnd->GetSafeHwnd();
}

CWnd* CWnd::GetTopLevelParent() const { return FromHandle(VxTopLevelOf(m_hWnd)); }

CWnd* CWnd::GetTopLevelOwner() const
{
    HWND h = VxTopLevelOf(m_hWnd);
    // Alternates between two kinds of link: from a child to its top-level window, then from that
    // to its owner, until nobody owns it. A button in a dialog owned by the main frame leads to
    // the main frame.
    while (VxIsLive(h) && h->parent && VxIsLive(h->parent))
        h = VxTopLevelOf(h->parent);
    return FromHandle(h);
}

// Starts at the parent or owner, not at the window itself. The first frame with an attached object
// wins, and the search ends at a top-level window that is not a frame, so a button in a popup
// dialog does not find the frame that owns the dialog.
CFrameWnd* CWnd::GetParentFrame() const
{
    if (!VxIsLive(m_hWnd))
        return nullptr;
    for (HWND h = ::GetParent(m_hWnd); VxIsLive(h); h = ::GetParent(h)) {
        CWnd* p = FromHandlePermanent(h);
        if (p && p->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(p);
        if (!(h->style & WS_CHILD))
            break;
    }
    return nullptr;
}

// Frames can sit inside or belong to other frames. This climbs to the outermost one, beginning
// with the window itself if it is a frame.
CFrameWnd* CWnd::GetTopLevelFrame() const
{
    if (!VxIsLive(m_hWnd))
        return nullptr;
    CWnd* self = FromHandlePermanent(m_hWnd);
    CFrameWnd* pFrame = nullptr;
    if (self && self->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        pFrame = static_cast<CFrameWnd*>(self);
    else
        pFrame = GetParentFrame();
    while (pFrame) {
        CFrameWnd* next = pFrame->GetParentFrame();
        if (!next)
            break;
        pFrame = next;
    }
    return pFrame;
}

CWnd* CWnd::GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
CWnd* CWnd::GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
CWnd* CWnd::GetNextWindow(UINT nFlag) const { return FromHandle(::GetWindow(m_hWnd, nFlag)); }
BOOL CWnd::IsChild(const CWnd* pWnd) const { return ::IsChild(m_hWnd, pWnd->GetSafeHwnd()); }
CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
void CWnd::GetDlgItem(int nID, HWND* phWnd) const { *phWnd = ::GetDlgItem(m_hWnd, nID); }

// Direct children are checked before any of them is searched deeper, so when an id occurs twice
// the child nearest to this window is found.
CWnd* CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const
{
    if (!VxIsLive(m_hWnd))
        return nullptr;
    for (HWND c : m_hWnd->children) {
        if (c->id == nID && (!bOnlyPerm || c->pWnd))
            return FromHandle(c);
    }
    for (HWND c : m_hWnd->children) {
        CWnd* p = FromHandle(c);
        if (CWnd* found = p ? p->GetDescendantWindow(nID, bOnlyPerm) : nullptr)
            return found;
    }
    return nullptr;
}

CWnd* CWnd::ChildWindowFromPoint(POINT point) const
{
    if (!VxIsLive(m_hWnd))
        return nullptr;
    for (HWND c : m_hWnd->children) {
        if (!(c->style & WS_VISIBLE))
            continue;
        // The point is in this window's client coordinates, as the stored rectangles are. Right
        // and bottom edges are outside, so adjoining children do not both claim a point. The first
        // match in list order wins, and the window itself answers for uncovered client area.
        RECT rc = Geometry()[c].rc;
        if (point.x >= rc.left && point.x < rc.right && point.y >= rc.top && point.y < rc.bottom)
            return FromHandle(c);
    }
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    if (::PtInRect(&rc, point))
        return FromHandle(m_hWnd);
    return nullptr;
}

CWnd* CWnd::WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }
CWnd* CWnd::FindWindow(LPCTSTR lpszClassName, LPCTSTR lpszWindowName) { return FromHandle(::FindWindow(lpszClassName, lpszWindowName)); }
CWnd* CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
CWnd* CWnd::SetActiveWindow()
{
    // The previous active window has to be read before the change, as it is the return value.
    HWND old = ::GetActiveWindow();
    ::SetForegroundWindow(m_hWnd);
    return FromHandle(old);
}
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }

// Text and font

void CWnd::SetWindowText(LPCTSTR lpszString) { VxSend(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpszString ? lpszString : "")); }

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const
{
    return static_cast<int>(VxSend(m_hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpszStringBuf)));
}

void CWnd::GetWindowText(CString& rString) const
{
    // The length excludes the terminator, so the buffer is one larger. ReleaseBuffer then gets the
    // count actually copied, and the string's length fits even if the text became shorter in
    // between.
    int n = GetWindowTextLength();
    char* buf = rString.GetBuffer(n + 1);
    int got = GetWindowText(buf, n + 1);
    rString.ReleaseBuffer(got);
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(VxSend(m_hWnd, WM_GETTEXTLENGTH, 0, 0)); }

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    VxSend(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
}

CFont* CWnd::GetFont() const
{
    HFONT h = reinterpret_cast<HFONT>(VxSend(m_hWnd, WM_GETFONT, 0, 0));
    return h ? CFont::FromHandle(h) : nullptr;
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) { ::SetDlgItemText(m_hWnd, nID, lpszString); }

int CWnd::GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const
{
    return static_cast<int>(::GetDlgItemText(m_hWnd, nID, lpStr, nMaxCount));
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    rString.Empty();
    CWnd* p = GetDlgItem(nID);
    if (p)
        p->GetWindowText(rString);
    return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned)
{
    char buf[32];
    if (bSigned)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(nValue));
    else
        std::snprintf(buf, sizeof buf, "%u", nValue);
    SetDlgItemText(nID, buf);
}

// Parses the whole text, with spaces allowed on both sides: " 42 " gives 42, while "12x" and an
// empty text fail with 0. As 0 is also a legal value, lpTrans is the way to tell the two apart.
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    CString s;
    GetDlgItemText(nID, s);
    const char* p = s;
    while (*p == ' ')
        ++p;
    bool neg = false;
    if (bSigned && *p == '-') {
        neg = true;
        ++p;
    }
    unsigned long long v = 0;
    bool any = false;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        any = true;
        if (v > 0xFFFFFFFFULL)
            any = false;
        ++p;
    }
    while (*p == ' ')
        ++p;
    // The negative range reaches one further than the positive, so "-2147483648" is accepted as
    // signed and "2147483648" is not. Unsigned values go up to 4294967295 and may carry no minus
    // sign.
    bool ok = any && *p == 0 && (!bSigned || v <= (neg ? 0x80000000ULL : 0x7FFFFFFFULL));
    if (lpTrans)
        *lpTrans = ok;
    if (!ok)
        return 0;
    return neg ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton)
{
    // Returns the first button in the range that is checked, or 0. Ids without a control count as
    // unchecked, so gaps in the range do no harm.
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (IsDlgButtonChecked(id))
            return id;
    return 0;
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendDlgItemMessage(m_hWnd, nID, message, wParam, lParam);
}

CWnd* CWnd::GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    if (!VxIsLive(m_hWnd))
        return nullptr;
    auto& kids = m_hWnd->children;
    auto it = std::find(kids.begin(), kids.end(), pWndCtl->GetSafeHwnd());
    if (it == kids.end())
        return nullptr;
    // The group runs from a WS_GROUP control to the control before the next WS_GROUP one.
    size_t i = static_cast<size_t>(it - kids.begin());
    // Without a WS_GROUP control before it, the group starts at the first child.
    size_t first = i;
    while (first > 0 && !(kids[first]->style & WS_GROUP))
        --first;
    size_t last = i;
    while (last + 1 < kids.size() && !(kids[last + 1]->style & WS_GROUP))
        ++last;
    size_t n = last - first + 1;
    for (size_t step = 1; step <= n; ++step) {
        // The position wraps within the group, and adding n keeps the unsigned arithmetic from
        // going below zero. In a group at 2 to 4, going forward from 4 gives 2, and going back
        // from 2 gives 4. The last step returns to the starting control, which is also the answer
        // when no other one is usable.
        size_t j = bPrevious ? first + (i - first + n - step) % n : first + (i - first + step) % n;
        HWND c = kids[j];
        if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            return FromHandle(c);
    }
    return pWndCtl;
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    if (!VxIsLive(m_hWnd) || m_hWnd->children.empty())
        return nullptr;
    auto& kids = m_hWnd->children;
    auto it = std::find(kids.begin(), kids.end(), pWndCtl->GetSafeHwnd());
    size_t n = kids.size();
    // With an unknown starting control the index is chosen so that the first step lands on the
    // first child going forward, or on the last going back.
    size_t i = it == kids.end() ? (bPrevious ? 0 : n - 1) : static_cast<size_t>(it - kids.begin());
    for (size_t step = 1; step <= n; ++step) {
        size_t j = bPrevious ? (i + n - step) % n : (i + step) % n;
        HWND c = kids[j];
        // Only a visible, enabled control with WS_TABSTOP can take the focus by tabbing. Null
        // means there is none, and the starting control itself is tried last.
        if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            return FromHandle(c);
    }
    return nullptr;
}

// State and placement

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) { ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint); }
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}
// The values 1, -1 and -2 are markers for a position and not objects, so they must be recognised
// before the pointer is used to read a handle.
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    HWND after = nullptr;
    if (pWndInsertAfter == reinterpret_cast<const CWnd*>(1))
        after = HWND_BOTTOM;
    else if (pWndInsertAfter == reinterpret_cast<const CWnd*>(-1))
        after = HWND_TOPMOST;
    else if (pWndInsertAfter == reinterpret_cast<const CWnd*>(-2))
        after = HWND_NOTOPMOST;
    else if (pWndInsertAfter)
        after = pWndInsertAfter->m_hWnd;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}
void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
// The two corners are converted as separate points, which relies on left with top and right with
// bottom being laid out like a POINT.
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&lpRect->right));
}
void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&lpRect->right));
}
void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, pwndTo->GetSafeHwnd(), reinterpret_cast<POINT*>(lpRect), 2);
}
void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const
{
    ::MapWindowPoints(m_hWnd, pwndTo->GetSafeHwnd(), lpPoint, nCount);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    if (!VxIsLive(m_hWnd))
        return;
    CRect rcDlg;
    GetWindowRect(&rcDlg);
    CRect rcArea, rcCenter;
    // A child is centred in its parent's client area, and its position is set in those
    // coordinates. It is not held inside the area as a top-level window is.
    if (m_hWnd->style & WS_CHILD) {
        HWND parent = m_hWnd->parent;
        ::GetClientRect(parent, &rcArea);
        rcCenter = rcArea;
        ::MapWindowPoints(m_hWnd->parent, m_hWnd->parent, nullptr, 0);
        int x = rcCenter.left + (rcCenter.Width() - rcDlg.Width()) / 2;
        int y = rcCenter.top + (rcCenter.Height() - rcDlg.Height()) / 2;
        ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &rcArea, 0);
    HWND hOwner = pAlternateOwner ? pAlternateOwner->m_hWnd : m_hWnd->parent;
    // If the owner given is a control, its whole top-level window serves as the reference. A
    // hidden or minimized owner has no useful place on the screen, so the work area is used
    // instead.
    if (VxIsLive(hOwner))
        hOwner = VxTopLevelOf(hOwner);
    if (VxIsLive(hOwner) && ::IsWindowVisible(hOwner) && !::IsIconic(hOwner))
        ::GetWindowRect(hOwner, &rcCenter);
    else
        rcCenter = rcArea;
    int x = (rcCenter.left + rcCenter.right) / 2 - rcDlg.Width() / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 - rcDlg.Height() / 2;
    // Keep the window on the work area.
    if (x + rcDlg.Width() > rcArea.right)
        x = rcArea.right - rcDlg.Width();
    // The left and top edges are corrected after the right and bottom ones, so a window larger
    // than the work area keeps its upper left corner, and with it the caption, in sight.
    if (x < rcArea.left)
        x = rcArea.left;
    if (y + rcDlg.Height() > rcArea.bottom)
        y = rcArea.bottom - rcDlg.Height();
    if (y < rcArea.top)
        y = rcArea.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }

// Painting

void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
void CWnd::ValidateRect(LPCRECT) {}
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn*, UINT flags)
{
    if (!VxIsLive(m_hWnd))
        return FALSE;
    if (flags & RDW_INVALIDATE)
        ::InvalidateRect(m_hWnd, lpRectUpdate, (flags & RDW_ERASE) != 0);
    // Immediate painting follows the invalidation, so it covers the area just marked. The region
    // argument is not used.
    if (flags & RDW_UPDATENOW)
        ::UpdateWindow(m_hWnd);
    return TRUE;
}
void CWnd::SetRedraw(BOOL bRedraw) { SendMessage(WM_SETREDRAW, bRedraw, 0); }
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* pDC) { return ::ReleaseDC(m_hWnd, pDC ? pDC->m_hDC : nullptr); }
void CWnd::DragAcceptFiles(BOOL bAccept) { ::DragAcceptFiles(m_hWnd, bAccept); }

// Menus

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
BOOL CWnd::SetMenu(CMenu* pMenu) { return ::SetMenu(m_hWnd, pMenu ? pMenu->m_hMenu : nullptr); }
void CWnd::DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
CMenu* CWnd::GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }

// Icons

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    if (!VxIsLive(m_hWnd))
        return nullptr;
    HICON& slot = bBigIcon ? m_hWnd->iconBig : m_hWnd->iconSmall;
    HICON old = slot;
    // Either slot also sets the toolkit window's icon, so the one set last is shown. The previous
    // handle is returned to the caller.
    slot = hIcon;
    if (hIcon && m_hWnd->wx && m_hWnd->wx->IsTopLevel() && hIcon->bitmap.IsOk()) {
        wxIcon icon;
        icon.CopyFromBitmap(hIcon->bitmap);
        static_cast<wxTopLevelWindow*>(m_hWnd->wx)->SetIcon(icon);
    }
    return old;
}

HICON CWnd::GetIcon(BOOL bBigIcon) const
{
    if (!VxIsLive(m_hWnd))
        return nullptr;
    return bBigIcon ? m_hWnd->iconBig : m_hWnd->iconSmall;
}

// Message boxes, help, data

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    // Without a caption the application's name is used, or an empty text if there is none.
    CString caption = lpszCaption ? CString(lpszCaption) : CString(AfxGetAppName() ? AfxGetAppName() : "");
    return ::MessageBox(m_hWnd, lpszText, caption, nType);
}

void CWnd::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(dwData, nCmd);
    else
        VxWinHelp(static_cast<DWORD>(dwData), nCmd);
}

// TRUE copies from the controls to the members with checks, and FALSE copies the other way. A
// failed check throws a CUserException out of DoDataExchange, so the members after it keep their
// old values. Other exceptions pass through to the caller.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        // The check that failed has told the user and set the focus.
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::ExecuteDlgInit(LPCTSTR) { return TRUE; }

void CWnd::MapDialogRect(LPRECT lpRect) const
{
    HWND h = m_hWnd;
    if (!VxIsLive(h))
        return;
    // Each edge is converted from dialog units to pixels by itself, with the scale of this
    // window's font, so the font must be set before the call.
    lpRect->left = VxDialogX(h, lpRect->left);
    lpRect->right = VxDialogX(h, lpRect->right);
    lpRect->top = VxDialogY(h, lpRect->top);
    lpRect->bottom = VxDialogY(h, lpRect->bottom);
}

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (!VxIsLive(m_hWnd))
        return;
    std::vector<HWND> kids = m_hWnd->children;
    for (HWND c : kids) {
        if (!VxIsLive(c))
            continue;
        CCmdUI state;
        state.m_pOther = FromHandle(c);
        // Static controls often have the id -1. Cut to 16 bits it becomes 0xFFFF, which DoUpdate
        // leaves alone.
        state.m_nID = static_cast<UINT>(static_cast<WORD>(c->id));
        // The fallback that disables controls without a handler is limited to push buttons; edit
        // fields and the like usually have no command handler and must stay usable.
        state.DoUpdate(pTarget, bDisableIfNoHndler && c->kind == VX_PEER_BUTTON);
    }
}

// Scrolling (panels keep their own scroll bar state)

struct VxScrollBarState {
    // The range runs from nMin to nMax inclusive. nPage is the visible part, and 0 means that no
    // page size is known.
    int nMin = 0, nMax = 0, nPos = 0, nPage = 0;
    bool shown = false;
};
struct VxPanelScroll {
    // Indexed by SB_HORZ and SB_VERT, which is why the functions below refuse larger bar numbers.
    VxScrollBarState bars[2];
};
namespace {
std::unordered_map<HWND, VxPanelScroll>& ScrollStates()
{
    static auto* m = new std::unordered_map<HWND, VxPanelScroll>;
    return *m;
}
void ApplyScroll(HWND h, int nBar)
{
    VxScrollBarState& s = ScrollStates()[h].bars[nBar];
    if (!h->wx)
        return;
    int orient = nBar == SB_HORZ ? wxHORIZONTAL : wxVERTICAL;
    // A window made without that bar keeps the state only (the toolkit cannot add a bar).
    if (!h->wx->HasFlag(nBar == SB_HORZ ? wxHSCROLL : wxVSCROLL)) {
        s.shown = false;
        return;
    }
    // Both ends belong to the range, so 0 to 999 makes 1000 units. The toolkit's bar begins at 0,
    // and the position is shifted by nMin to fit.
    int range = s.nMax - s.nMin + 1;
    int page = s.nPage > 0 ? s.nPage : 1;
    // A bar is needed while the page does not cover the range. For 0 to 999 a page of 400 shows
    // the bar, and a page of 1000 hides it.
    bool need = s.nMax > s.nMin && (s.nPage == 0 || s.nPage <= s.nMax - s.nMin);
    if (need)
        h->wx->SetScrollbar(orient, s.nPos - s.nMin, page, range);
    else
        h->wx->SetScrollbar(orient, 0, 0, 0);
    s.shown = need;
}
} // namespace

void VxSetScrollInfo(HWND h, int nBar, int nMin, int nMax, int nPage, int nPos)
{
    VxScrollBarState& s = ScrollStates()[h].bars[nBar];
    s.nMin = nMin;
    s.nMax = nMax;
    s.nPage = nPage;
    // The last position still shows a full page: for 0 to 999 with a page of 400 it is 600. When
    // the page is larger than the range, the limit falls back to nMin.
    int maxPos = nMax - std::max(nPage - 1, 0);
    s.nPos = std::max(nMin, std::min(nPos, std::max(nMin, maxPos)));
    ApplyScroll(h, nBar);
}

void VxGetScrollInfo(HWND h, int nBar, int& nMin, int& nMax, int& nPage, int& nPos)
{
    VxScrollBarState& s = ScrollStates()[h].bars[nBar];
    nMin = s.nMin;
    nMax = s.nMax;
    nPage = s.nPage;
    nPos = s.nPos;
}

int CWnd::GetScrollPos(int nBar) const
{
    if (!VxIsLive(m_hWnd) || nBar > SB_VERT)
        return 0;
    return ScrollStates()[m_hWnd].bars[nBar].nPos;
}

// Setting a position goes through the same limits as setting the whole bar, so the position stored
// may differ from the one asked for. The old one is returned.
int CWnd::SetScrollPos(int nBar, int nPos, BOOL)
{
    if (!VxIsLive(m_hWnd) || nBar > SB_VERT)
        return 0;
    VxScrollBarState& s = ScrollStates()[m_hWnd].bars[nBar];
    int old = s.nPos;
    VxSetScrollInfo(m_hWnd, nBar, s.nMin, s.nMax, s.nPage, nPos);
    return old;
}

void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const
{
    if (!VxIsLive(m_hWnd) || nBar > SB_VERT) {
        *lpMinPos = *lpMaxPos = 0;
        return;
    }
    VxScrollBarState& s = ScrollStates()[m_hWnd].bars[nBar];
    *lpMinPos = s.nMin;
    *lpMaxPos = s.nMax;
}

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL)
{
    if (!VxIsLive(m_hWnd) || nBar > SB_VERT)
        return;
    VxScrollBarState& s = ScrollStates()[m_hWnd].bars[nBar];
    // Page and position are carried over and limited again, because a shorter range may put the
    // old position out of reach.
    VxSetScrollInfo(m_hWnd, nBar, nMinPos, nMaxPos, s.nPage, s.nPos);
}

void CWnd::ShowScrollBar(UINT nBar, BOOL bShow)
{
    if (!VxIsLive(m_hWnd))
        return;
    for (int b = SB_HORZ; b <= SB_VERT; ++b) {
        if (nBar != SB_BOTH && static_cast<int>(nBar) != b)
            continue;
        if (bShow)
            m_hWnd->style |= (b == SB_HORZ ? WS_HSCROLL : WS_VSCROLL);
        else
            m_hWnd->style &= ~(b == SB_HORZ ? WS_HSCROLL : WS_VSCROLL);
        // The style bit is recorded for every kind of window, but the bar itself is refreshed for
        // panels and list boxes alone.
        if (m_hWnd->kind == VX_PEER_LISTBOX || m_hWnd->kind == VX_PEER_PANEL)
            ApplyScroll(m_hWnd, b);
    }
}

void CWnd::ScrollWindow(int, int, LPCRECT, LPCRECT)
{
    // The toolkit repaints the whole client area; scrolled contents draw themselves again.
    Invalidate(FALSE);
}

int CWnd::GetScrollLimit(int nBar)
{
    int nMin, nMax, nPage, nPos;
    if (!VxIsLive(m_hWnd) || nBar > SB_VERT)
        return 0;
    VxGetScrollInfo(m_hWnd, nBar, nMin, nMax, nPage, nPos);
    return std::max(nMin, nMax - std::max(nPage - 1, 0));
}

// Default handlers: the system's default for the message being handled.

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy()
{
    HWND h = m_hWnd;
    if (CWinApp* app = AfxGetApp()) {
        // These links are cleared before the object can delete itself below. Otherwise the
        // application would keep a pointer to a window object that is gone.
        if (app->m_pMainWnd == this) {
            // The main window's end is the program's end.
            app->m_pMainWnd = nullptr;
            app->VxQuit(0);
        }
        if (app->m_pActiveWnd == this)
            app->m_pActiveWnd = nullptr;
    }
    // The default needs m_hWnd, so it comes before the handle is cleared.
    Default();
    if (VxIsLive(h) && h->pWnd == this)
        h->pWnd = nullptr;
    m_hWnd = nullptr;
    // This must be the last statement, since an override may delete the object. A derived
    // OnNcDestroy has to treat its call to this function the same way.
    PostNcDestroy();
}
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
void CWnd::OnEnable(BOOL) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

// ---------------------------------------------------------------------------------------------
// Free window functions

namespace {

// A handle that stands for the whole screen. It has no toolkit window and is not among the
// top-level windows, so functions that need a size or position treat it separately.
HWND Desktop()
{
    if (!g_desktop) {
        g_desktop = VxNewHandle();
        g_desktop->className = "#32769";
        g_desktop->style = WS_VISIBLE;
    }
    return g_desktop;
}

void ScreenSize(int& w, int& h)
{
    // Fallback numbers for when there is no toolkit or no display to ask, so sizes can be computed
    // even then.
    w = 1280;
    h = 1024;
    if (g_toolkitStarted && wxDisplay::GetCount() > 0) {
        wxRect r = wxDisplay(0u).GetGeometry();
        w = r.width;
        h = r.height;
    }
}

} // namespace

BOOL IsWindow(HWND hWnd) { return VxIsLive(hWnd); }

BOOL IsWindowVisible(HWND hWnd)
{
    if (hWnd == g_desktop && hWnd)
        return TRUE;
    // A window is visible if it and its ancestors up to the top-level window have the visible bit.
    // Being covered or minimized does not count.
    for (HWND h = hWnd; VxIsLive(h); h = h->parent) {
        if (!(h->style & WS_VISIBLE))
            return FALSE;
        if (!(h->style & WS_CHILD))
            return TRUE;
    }
    return FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) { return VxIsLive(hWnd) && !(hWnd->style & WS_DISABLED); }

BOOL IsChild(HWND hWndParent, HWND hWnd)
{
    if (!VxIsLive(hWndParent))
        return FALSE;
    // Indirect descendants count, but the window itself does not. The climb stops at a top-level
    // window, so an owned popup is not a child of its owner.
    for (HWND h = hWnd; VxIsLive(h) && (h->style & WS_CHILD); h = h->parent)
        if (h->parent == hWndParent)
            return TRUE;
    return FALSE;
}

HWND GetParent(HWND hWnd)
{
    if (!VxIsLive(hWnd))
        return nullptr;
    // A popup's owner is what the original call returns for it.
    return VxIsLive(hWnd->parent) ? hWnd->parent : nullptr;
}

// Children are ordered by their parent's list, with its front as the first window, and top-level
// windows by the order in TopLevels. Null is returned at either end.
HWND GetWindow(HWND hWnd, UINT uCmd)
{
    if (!VxIsLive(hWnd))
        return nullptr;
    if (uCmd == GW_CHILD)
        return hWnd->children.empty() ? nullptr : hWnd->children.front();
    if (uCmd == GW_OWNER)
        return (hWnd->style & WS_CHILD) ? nullptr : hWnd->parent;
    std::vector<HWND> siblings;
    if ((hWnd->style & WS_CHILD) && VxIsLive(hWnd->parent))
        siblings = hWnd->parent->children;
    else
        siblings = VxTopLevelWindows();
    auto it = std::find(siblings.begin(), siblings.end(), hWnd);
    if (it == siblings.end())
        return nullptr;
    switch (uCmd) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return (it + 1) == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == siblings.begin() ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

HWND GetTopWindow(HWND hWnd)
{
    if (!hWnd) {
        auto tops = VxTopLevelWindows();
        return tops.empty() ? nullptr : tops.front();
    }
    return GetWindow(hWnd, GW_CHILD);
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    if (!VxIsLive(hDlg))
        return nullptr;
    // Only direct children are searched, and the first one with the id wins.
    for (HWND c : hDlg->children)
        if (VxIsLive(c) && c->id == nIDDlgItem)
            return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) { return VxIsLive(hWnd) ? hWnd->id : 0; }

HWND GetDesktopWindow() { return Desktop(); }

HWND GetActiveWindow()
{
    if (!g_toolkitStarted)
        return nullptr;
    // The toolkit knows no active window while another program has the focus. The main window is
    // returned then, so a message box or dialog still finds an owner.
    for (HWND h : VxTopLevelWindows())
        if (h->wx && static_cast<wxTopLevelWindow*>(h->wx)->IsActive())
            return h;
    if (CWinApp* app = AfxGetApp())
        if (app->m_pMainWnd)
            return app->m_pMainWnd->m_hWnd;
    return nullptr;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND GetFocus()
{
    if (!g_toolkitStarted)
        return nullptr;
    return VxHandleFromWx(wxWindow::FindFocus());
}

HWND SetFocus(HWND hWnd)
{
    HWND old = GetFocus();
    if (VxIsLive(hWnd) && hWnd->wx)
        hWnd->wx->SetFocus();
    return old;
}

HWND GetCapture() { return VxIsLive(g_capture) ? g_capture : nullptr; }

// The former holder lets go before the new window grabs the mouse, because the toolkit stacks
// captures and would hand the mouse back later. A null or dead window just ends the capture.
HWND SetCapture(HWND hWnd)
{
    HWND old = GetCapture();
    if (old == hWnd)
        return old;
    if (old && old->wx && old->wx->HasCapture())
        old->wx->ReleaseMouse();
    g_capture = VxIsLive(hWnd) ? hWnd : nullptr;
    if (g_capture && g_capture->wx && !g_capture->wx->HasCapture())
        g_capture->wx->CaptureMouse();
    return old;
}

BOOL ReleaseCapture()
{
    HWND old = GetCapture();
    // The layer's record is cleared first, so events raised by letting go of the mouse no longer
    // see a capture.
    g_capture = nullptr;
    if (old && old->wx && old->wx->HasCapture())
        old->wx->ReleaseMouse();
    return TRUE;
}

void VxCaptureLost(HWND h)
{
    // The mouse is gone already in this case, so the record is dropped without releasing anything.
    if (g_capture == h)
        g_capture = nullptr;
}

HWND WindowFromPoint(POINT pt)
{
    if (!g_toolkitStarted)
        return nullptr;
    return VxHandleFromWx(wxFindWindowAtPoint(wxPoint(pt.x, pt.y)));
}

// A null argument matches anything. The class name is compared without regard to case, the title
// exactly, and the first match among the top-level windows is returned.
HWND FindWindow(LPCSTR lpClassName, LPCSTR lpWindowName)
{
    for (HWND h : VxTopLevelWindows()) {
        if (lpClassName && strcasecmp(h->className.c_str(), lpClassName) != 0)
            continue;
        if (lpWindowName && VxGetPeerText(h) != lpWindowName)
            continue;
        return h;
    }
    return nullptr;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    if (!VxIsLive(hWnd))
        return FALSE;
    BOOL wasDisabled = (hWnd->style & WS_DISABLED) != 0;
    if (bEnable)
        hWnd->style &= ~WS_DISABLED;
    else
        hWnd->style |= WS_DISABLED;
    if (hWnd->wx)
        hWnd->wx->Enable(bEnable != 0);
    // WM_ENABLE goes out only when the state changes. The result is whether the window was
    // disabled before, which lets a caller restore that state later.
    if (wasDisabled != !bEnable)
        VxSend(hWnd, WM_ENABLE, bEnable, 0);
    return wasDisabled;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    if (!VxIsLive(hWnd))
        return FALSE;
    BOOL wasVisible = (hWnd->style & WS_VISIBLE) != 0;
    bool show = nCmdShow != SW_HIDE;
    wxWindow* w = hWnd->wx;
    // The style bit is set before the toolkit acts, so code reached by its events sees the new
    // state.
    if (show)
        hWnd->style |= WS_VISIBLE;
    else
        hWnd->style &= ~WS_VISIBLE;
    if (w) {
        if (w->IsTopLevel()) {
            auto* tlw = static_cast<wxTopLevelWindow*>(w);
            switch (nCmdShow) {
            case SW_MINIMIZE:
            case SW_SHOWMINIMIZED:
            case SW_SHOWMINNOACTIVE:
                tlw->Show();
                tlw->Iconize(true);
                break;
            case SW_MAXIMIZE:
                tlw->Show();
                tlw->Maximize(true);
                break;
            case SW_RESTORE:
            case SW_SHOWNORMAL:
                // Leaving both the minimized and the maximized state comes first, so the window
                // appears in its normal size.
                tlw->Iconize(false);
                tlw->Maximize(false);
                tlw->Show();
                break;
            case SW_HIDE:
                tlw->Hide();
                break;
            default:
                tlw->Show();
                break;
            }
        } else {
            w->Show(show);
        }
    }
    // Repeating a show or hide sends no message. The return value is the former visibility, not
    // success.
    if ((wasVisible != 0) != show)
        VxSend(hWnd, WM_SHOWWINDOW, show, 0);
    return wasVisible;
}

BOOL DestroyWindow(HWND hWnd)
{
    if (!VxIsLive(hWnd))
        return FALSE;
    VxDestroyWindowTree(hWnd);
    return TRUE;
}

namespace {

void PlaceChild(HWND h, const RECT& rc, bool repaint)
{
    GeomState& g = Geometry()[h];
    // What changed is worked out before the new rectangle is stored, and the rectangle is stored
    // before the toolkit moves the window, so queries made meanwhile get the new place.
    bool sized = (g.rc.right - g.rc.left) != (rc.right - rc.left) || (g.rc.bottom - g.rc.top) != (rc.bottom - rc.top);
    bool moved = g.rc.left != rc.left || g.rc.top != rc.top;
    g.rc = rc;
    if (h->wx) {
        h->wx->SetSize(VxToolkitRect(h, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top), wxSIZE_ALLOW_MINUS_ONE);
        if (repaint)
            h->wx->Refresh();
    }
    if (sized) {
        RECT client;
        GetClientRect(h, &client);
        if (g.lastClient.cx != client.right || g.lastClient.cy != client.bottom) {
            // Noted before the message is sent, so a WM_SIZE handler that places the window again
            // does not start an endless exchange. A change that leaves the client area the same
            // size sends nothing.
            g.lastClient = SIZE{client.right, client.bottom};
            VxSend(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
        }
    }
    if (moved)
        VxSend(h, WM_MOVE, 0, MAKELPARAM(rc.left, rc.top));
}

void PlaceTopLevel(HWND h, const RECT& rc, bool sizeIt, bool moveIt)
{
    GeomState& g = Geometry()[h];
    if (moveIt) {
        // Moving shifts all four edges, and sizing then measures from the new upper left corner.
        // The order of the two blocks matters when both are asked for.
        g.rc.right += rc.left - g.rc.left;
        g.rc.bottom += rc.top - g.rc.top;
        g.rc.left = rc.left;
        g.rc.top = rc.top;
    }
    if (sizeIt) {
        g.rc.right = g.rc.left + (rc.right - rc.left);
        g.rc.bottom = g.rc.top + (rc.bottom - rc.top);
    }
    if (h->wx) {
        if (sizeIt && moveIt)
            h->wx->SetSize(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        else if (sizeIt)
            h->wx->SetSize(rc.right - rc.left, rc.bottom - rc.top);
        else if (moveIt)
            h->wx->Move(rc.left, rc.top);
    }
    if (sizeIt)
        VxTopLevelSized(h);
}

} // namespace

// A top-level window's size may change by the toolkit's hand too: tell the window once per change.
void VxTopLevelSized(HWND h)
{
    if (!VxIsLive(h) || !h->wx)
        return;
    GeomState& g = Geometry()[h];
    wxSize cs = h->wx->GetClientSize();
    // Comparing with the last announced size makes this harmless to call twice, which happens when
    // a resize by code is followed by the toolkit's own event.
    if (g.lastClient.cx != cs.x || g.lastClient.cy != cs.y) {
        g.lastClient = SIZE{cs.x, cs.y};
        wxTopLevelWindow* tlw = static_cast<wxTopLevelWindow*>(h->wx);
        WPARAM kind = tlw->IsIconized() ? SIZE_MINIMIZED : tlw->IsMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
        VxSend(h, WM_SIZE, kind, MAKELPARAM(cs.x, cs.y));
    }
}

RECT VxChildRect(HWND h) { return Geometry()[h].rc; }

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    if (!VxIsLive(hWnd))
        return FALSE;
    // Negative sizes are treated as 0. Children are placed in the parent's client coordinates,
    // top-level windows on the screen.
    RECT rc{X, Y, X + std::max(0, nWidth), Y + std::max(0, nHeight)};
    if (hWnd->style & WS_CHILD)
        PlaceChild(hWnd, rc, bRepaint != 0);
    else
        PlaceTopLevel(hWnd, rc, true, true);
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    if (!VxIsLive(hWnd))
        return FALSE;
    // For children the order in the parent's list is the stacking order, front on top. The same
    // list gives the tab order, so raising a control changes where it comes when tabbing.
    if (!(uFlags & SWP_NOZORDER)) {
        if (hWnd->style & WS_CHILD) {
            auto& sib = hWnd->parent->children;
            sib.erase(std::remove(sib.begin(), sib.end(), hWnd), sib.end());
            if (hWndInsertAfter == HWND_TOP || hWndInsertAfter == HWND_TOPMOST) {
                sib.insert(sib.begin(), hWnd);
                if (hWnd->wx)
                    hWnd->wx->Raise();
            } else if (hWndInsertAfter == HWND_BOTTOM || hWndInsertAfter == HWND_NOTOPMOST) {
                sib.push_back(hWnd);
                if (hWnd->wx)
                    hWnd->wx->Lower();
            } else {
                auto it = std::find(sib.begin(), sib.end(), hWndInsertAfter);
                // The window goes right behind the sibling named, or to the end if that is no
                // sibling. The toolkit is not told about such a place in the middle.
                sib.insert(it == sib.end() ? sib.end() : it + 1, hWnd);
            }
        } else if (hWnd->wx && (hWndInsertAfter == HWND_TOP || hWndInsertAfter == HWND_TOPMOST)) {
            hWnd->wx->Raise();
        }
    }
    RECT cur;
    if (hWnd->style & WS_CHILD)
        cur = Geometry()[hWnd].rc;
    else
        GetWindowRect(hWnd, &cur);
    RECT rc = cur;
    bool sizeIt = !(uFlags & SWP_NOSIZE);
    bool moveIt = !(uFlags & SWP_NOMOVE);
    // Moving keeps the size. From 10, 10, 110, 60 a move to 20, 30 gives 20, 30, 120, 80, and a
    // new width of 200 then sets the right edge to 220.
    if (moveIt) {
        rc.right += X - rc.left;
        rc.bottom += Y - rc.top;
        rc.left = X;
        rc.top = Y;
    }
    if (sizeIt) {
        rc.right = rc.left + std::max(0, cx);
        rc.bottom = rc.top + std::max(0, cy);
    }
    if (sizeIt || moveIt) {
        if (hWnd->style & WS_CHILD)
            PlaceChild(hWnd, rc, !(uFlags & SWP_NOREDRAW));
        else
            PlaceTopLevel(hWnd, rc, sizeIt, moveIt);
    }
    // Showing comes after placing, so the window does not flash up at its old position.
    if (uFlags & SWP_SHOWWINDOW)
        ShowWindow(hWnd, SW_SHOWNA);
    if (uFlags & SWP_HIDEWINDOW)
        ShowWindow(hWnd, SW_HIDE);
    return TRUE;
}

// The result is in screen coordinates and is zeroed first, so a caller that ignores a failure gets
// an empty rectangle. For children it is worked out from the layer's own rectangles and not asked
// of the toolkit.
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    *lpRect = RECT{0, 0, 0, 0};
    if (hWnd && hWnd == g_desktop) {
        int w, h;
        ScreenSize(w, h);
        *lpRect = RECT{0, 0, w, h};
        return TRUE;
    }
    if (!VxIsLive(hWnd))
        return FALSE;
    if (hWnd->style & WS_CHILD) {
        RECT rc = Geometry()[hWnd].rc;
        POINT pt{rc.left, rc.top};
        ClientToScreen(hWnd->parent, &pt);
        *lpRect = RECT{pt.x, pt.y, pt.x + rc.right - rc.left, pt.y + rc.bottom - rc.top};
        return TRUE;
    }
    if (hWnd->wx) {
        wxRect r = hWnd->wx->GetScreenRect();
        // A toolkit window that is not shown may not have its final place yet, so the rectangle
        // asked for is reported instead.
        if (!hWnd->wx->IsShown()) {
            RECT g = Geometry()[hWnd].rc;
            r = wxRect(g.left, g.top, g.right - g.left, g.bottom - g.top);
        }
        *lpRect = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
    }
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    *lpRect = RECT{0, 0, 0, 0};
    if (hWnd && hWnd == g_desktop) {
        int w, h;
        ScreenSize(w, h);
        *lpRect = RECT{0, 0, w, h};
        return TRUE;
    }
    if (!VxIsLive(hWnd))
        return FALSE;
    if (hWnd->wx) {
        wxSize s = hWnd->wx->GetClientSize();
        if (hWnd->style & WS_CHILD) {
            // Until the toolkit knows the size, the layer's own rectangle says it.
            RECT rc = Geometry()[hWnd].rc;
            int b = BorderOf(hWnd);
            int w = std::max(0, static_cast<int>(rc.right - rc.left) - 2 * b);
            int h = std::max(0, static_cast<int>(rc.bottom - rc.top) - 2 * b);
            // The toolkit's size is used when it is plausible, which includes being smaller than
            // ours, as scroll bars take space. A larger or empty size is outdated and gives way to
            // the recorded one: a child of 100 by 50 with a client edge has a client area of 96 by
            // 46.
            if (s.x > w || s.y > h || s.x <= 0 || s.y <= 0)
                s = wxSize(w, h);
        }
        *lpRect = RECT{0, 0, std::max(0, s.x), std::max(0, s.y)};
        return TRUE;
    }
    RECT rc = Geometry()[hWnd].rc;
    int b = BorderOf(hWnd);
    *lpRect = RECT{0, 0, std::max(0, static_cast<int>(rc.right - rc.left) - 2 * b),
                   std::max(0, static_cast<int>(rc.bottom - rc.top) - 2 * b)};
    return TRUE;
}

// Adds the child's offset and border at each level until a top-level window is reached. In a child
// at 10, 20 with a border of 2, the point 0, 0 is 12, 22 in the parent. The desktop's coordinates
// are the screen's, so points there stay as they are.
BOOL ClientToScreen(HWND hWnd, POINT* lpPoint)
{
    if (!VxIsLive(hWnd) || hWnd == g_desktop)
        return hWnd == g_desktop && hWnd;
    if (hWnd->style & WS_CHILD) {
        RECT rc = Geometry()[hWnd].rc;
        int b = BorderOf(hWnd);
        lpPoint->x += rc.left + b;
        lpPoint->y += rc.top + b;
        return ClientToScreen(hWnd->parent, lpPoint);
    }
    if (hWnd->wx && hWnd->wx->IsShown()) {
        wxPoint p = hWnd->wx->ClientToScreen(wxPoint(lpPoint->x, lpPoint->y));
        lpPoint->x = p.x;
        lpPoint->y = p.y;
    } else {
        // A top-level window that is not on the screen is taken to be where its recorded rectangle
        // says.
        RECT rc = Geometry()[hWnd].rc;
        lpPoint->x += rc.left;
        lpPoint->y += rc.top;
    }
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, POINT* lpPoint)
{
    // The screen position of the window's origin is all that is needed, so this uses the other
    // direction and subtracts.
    POINT origin{0, 0};
    if (!ClientToScreen(hWnd, &origin))
        return FALSE;
    lpPoint->x -= origin.x;
    lpPoint->y -= origin.y;
    return TRUE;
}

// A null window stands for the screen, whose origin is 0, 0. With the source at 100, 50 and the
// target at 30, 20, each point shifts by 70, 30, and that shift is also returned, packed into one
// number.
int MapWindowPoints(HWND hWndFrom, HWND hWndTo, POINT* lpPoints, UINT cPoints)
{
    POINT from{0, 0}, to{0, 0};
    if (hWndFrom)
        ClientToScreen(hWndFrom, &from);
    if (hWndTo)
        ClientToScreen(hWndTo, &to);
    int dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    // While redrawing is switched off the request is dropped but still counts as done. A window
    // without a toolkit part has nothing to paint.
    if (!VxIsLive(hWnd) || !hWnd->wx || !hWnd->redraw)
        return VxIsLive(hWnd);
    if (lpRect)
        hWnd->wx->RefreshRect(wxRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top),
                              bErase != 0);
    else
        hWnd->wx->Refresh(bErase != 0);
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd)
{
    if (!VxIsLive(hWnd) || !hWnd->wx)
        return FALSE;
    if (hWnd->wx->IsShownOnScreen())
        hWnd->wx->Update();
    return TRUE;
}

BOOL SetWindowText(HWND hWnd, LPCSTR lpString) { return VxSend(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : "")) != 0; }

int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount)
{
    return static_cast<int>(VxSend(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLength(HWND hWnd) { return static_cast<int>(VxSend(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

LONG GetWindowLong(HWND hWnd, int nIndex)
{
    if (!VxIsLive(hWnd))
        return 0;
    switch (nIndex) {
    case GWL_STYLE: return static_cast<LONG>(hWnd->style);
    case GWL_EXSTYLE: return static_cast<LONG>(hWnd->exStyle);
    case GWL_ID: return hWnd->id;
    case GWL_USERDATA: return static_cast<LONG>(hWnd->userData);
    default: return 0;
    }
}

LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong)
{
    if (!VxIsLive(hWnd))
        return 0;
    LONG old = GetWindowLong(hWnd, nIndex);
    switch (nIndex) {
    case GWL_STYLE: {
        DWORD before = hWnd->style;
        hWnd->style = static_cast<DWORD>(dwNewLong);
        // Only a style change has to reach the toolkit window, and the former style is passed so
        // the difference can be seen. The other values are just stored.
        VxApplyStyle(hWnd, before);
        break;
    }
    case GWL_EXSTYLE: hWnd->exStyle = static_cast<DWORD>(dwNewLong); break;
    case GWL_ID: hWnd->id = dwNewLong; break;
    case GWL_USERDATA: hWnd->userData = dwNewLong; break;
    default: break;
    }
    return old;
}

LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) { return VxSend(hWnd, Msg, wParam, lParam); }

// The message waits in the toolkit's queue and is handled after the current event. Data that
// lParam points to must therefore live until then and cannot be on the sender's stack.
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd && !VxIsLive(hWnd))
        return FALSE;
    if (!g_toolkitStarted || !wxTheApp) {
        // Without a loop the message is delivered at once.
        if (hWnd)
            VxSend(hWnd, Msg, wParam, lParam);
        return TRUE;
    }
    wxTheApp->CallAfter([hWnd, Msg, wParam, lParam]() {
        // The call runs straight from the toolkit's loop, so exceptions are caught here.
        VxGuard([&]() {
            if (!hWnd) {
                // Of the messages posted to no window, just WM_QUIT has an effect: it ends the
                // application with the exit code in wParam.
                if (Msg == WM_QUIT && AfxGetApp())
                    AfxGetApp()->VxQuit(static_cast<int>(wParam));
                return;
            }
            // The window may have been destroyed between posting and delivery; the message is then
            // dropped.
            if (VxIsLive(hWnd))
                VxSend(hWnd, Msg, wParam, lParam);
        });
    });
    return TRUE;
}

void PostQuitMessage(int nExitCode)
{
    if (CWinApp* app = AfxGetApp())
        app->VxQuit(nExitCode);
}

LRESULT SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return VxSend(GetDlgItem(hDlg, nIDDlgItem), Msg, wParam, lParam);
}

BOOL SetDlgItemText(HWND hDlg, int nIDDlgItem, LPCSTR lpString)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    return h ? SetWindowText(h, lpString) : FALSE;
}

UINT GetDlgItemText(HWND hDlg, int nIDDlgItem, LPSTR lpString, int nMaxCount)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    if (!h) {
        // A missing control gives an empty text, so the caller's buffer does not keep what was in
        // it.
        if (lpString && nMaxCount > 0)
            lpString[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(h, lpString, nMaxCount));
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
    HWND h = GetDlgItem(hDlg, nIDButton);
    if (!h)
        return FALSE;
    VxSend(h, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
    HWND h = GetDlgItem(hDlg, nIDButton);
    return h ? static_cast<UINT>(VxSend(h, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    // The chosen button is set and the others in the range are cleared one by one. Ids without a
    // control are skipped.
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        CheckDlgButton(hDlg, id, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// A dialog with an object ends through CDialog. For one without, the result and the end mark are
// left in the handle.
BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    CWnd* p = CWnd::FromHandlePermanent(hDlg);
    if (p && p->IsKindOf(RUNTIME_CLASS(CDialog))) {
        static_cast<CDialog*>(p)->EndDialog(static_cast<int>(nResult));
        return TRUE;
    }
    if (!VxIsLive(hDlg))
        return FALSE;
    hDlg->modalResult = nResult;
    hDlg->modalEnded = true;
    return TRUE;
}

BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL SetForegroundWindow(HWND hWnd)
{
    if (!VxIsLive(hWnd))
        return FALSE;
    HWND top = VxTopLevelOf(hWnd);
    if (top->wx) {
        top->wx->Raise();
        static_cast<wxTopLevelWindow*>(top->wx)->RequestUserAttention(0);
    }
    return TRUE;
}

BOOL IsIconic(HWND hWnd)
{
    if (!VxIsLive(hWnd) || !hWnd->wx || !hWnd->wx->IsTopLevel())
        return FALSE;
    return static_cast<wxTopLevelWindow*>(hWnd->wx)->IsIconized();
}

BOOL IsZoomed(HWND hWnd)
{
    if (!VxIsLive(hWnd) || !hWnd->wx || !hWnd->wx->IsTopLevel())
        return FALSE;
    return static_cast<wxTopLevelWindow*>(hWnd->wx)->IsMaximized();
}

// Sizes of the screen are real, and the rest are fixed numbers, so layouts computed from them do
// not depend on the desktop's theme. The full-screen height leaves out the caption's 19 pixels: a
// screen of 1024 gives 1005.
int GetSystemMetrics(int nIndex)
{
    int w, h;
    ScreenSize(w, h);
    switch (nIndex) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXMAXIMIZED: return w;
    case SM_CYSCREEN: case SM_CYMAXIMIZED: return h;
    case SM_CYFULLSCREEN: return h - 19;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    default: return 0;
    }
}

// A fixed palette, independent of the desktop's theme. VxQueryCtlColor compares with these values
// to find controls that were given colours of their own, so both must use the same table. Unknown
// indexes give black.
DWORD GetSysColor(int nIndex)
{
    switch (nIndex) {
    case COLOR_SCROLLBAR: return RGB(192, 192, 192);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION: return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_MENU: return RGB(192, 192, 192);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_ACTIVEBORDER: case COLOR_INACTIVEBORDER: return RGB(192, 192, 192);
    case COLOR_APPWORKSPACE: return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(192, 192, 192);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(0, 0, 0);
    case COLOR_3DLIGHT: return RGB(223, 223, 223);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    default: return RGB(0, 0, 0);
    }
}

// One brush is made for each index on first use and handed out from then on. It is shared, so a
// caller must not treat it as its own.
HBRUSH GetSysColorBrush(int nIndex)
{
    static std::unordered_map<int, HBRUSH>* brushes = new std::unordered_map<int, HBRUSH>;
    auto it = brushes->find(nIndex);
    if (it != brushes->end())
        return it->second;
    HBRUSH b = CreateSolidBrush(GetSysColor(nIndex));
    VxGdi(b)->stock = true;
    (*brushes)[nIndex] = b;
    return b;
}

BOOL SystemParametersInfo(UINT uiAction, UINT, LPVOID pvParam, UINT)
{
    if (uiAction == SPI_GETWORKAREA && pvParam) {
        RECT* rc = static_cast<RECT*>(pvParam);
        // The whole screen is the answer until the toolkit can report the area without panels and
        // docks.
        int w, h;
        ScreenSize(w, h);
        *rc = RECT{0, 0, w, h};
        if (g_toolkitStarted && wxDisplay::GetCount() > 0) {
            wxRect r = wxDisplay(0u).GetClientArea();
            *rc = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
        }
        return TRUE;
    }
    return FALSE;
}

// Keys: the keyboard's state, or the state a test set.
namespace {
// Keys whose state a test has fixed. An entry here overrides the real keyboard until the states
// are cleared.
std::unordered_map<int, bool>& ForcedKeys()
{
    static auto* m = new std::unordered_map<int, bool>;
    return *m;
}
// Translates the keys this layer knows; letters and digits have the same code on both sides. For
// others GetKeyState answers that the key is up.
wxKeyCode WxKeyOfVk(int vk)
{
    switch (vk) {
    case VK_CONTROL: return WXK_CONTROL;
    case VK_SHIFT: return WXK_SHIFT;
    case VK_MENU: return WXK_ALT;
    case VK_CAPITAL: return WXK_CAPITAL;
    case VK_NUMLOCK: return WXK_NUMLOCK;
    case VK_SCROLL: return WXK_SCROLL;
    case VK_LBUTTON: return WXK_LBUTTON;
    case VK_RBUTTON: return WXK_RBUTTON;
    case VK_MBUTTON: return WXK_MBUTTON;
    case VK_ESCAPE: return WXK_ESCAPE;
    default:
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
            return static_cast<wxKeyCode>(vk);
        return WXK_NONE;
    }
}
} // namespace

void VxSetKeyState(int vk, bool down) { ForcedKeys()[vk] = down; }
void VxClearKeyStates() { ForcedKeys().clear(); }

SHORT GetKeyState(int nVirtKey)
{
    // Forced states are looked at before the toolkit check, so they work in a test that has no
    // display.
    auto it = ForcedKeys().find(nVirtKey);
    if (it != ForcedKeys().end())
        return it->second ? static_cast<SHORT>(0x8000) : 0;
    if (!g_toolkitStarted)
        return 0;
    wxKeyCode k = WxKeyOfVk(nVirtKey);
    if (k == WXK_NONE)
        return 0;
    // Mouse buttons are not part of the toolkit's keyboard state and are read from the mouse
    // instead. A pressed key or button sets the high bit, which makes the result negative.
    if (k == WXK_LBUTTON || k == WXK_RBUTTON || k == WXK_MBUTTON) {
        wxMouseState ms = wxGetMouseState();
        bool down = (k == WXK_LBUTTON && ms.LeftIsDown()) || (k == WXK_RBUTTON && ms.RightIsDown()) ||
                    (k == WXK_MBUTTON && ms.MiddleIsDown());
        return down ? static_cast<SHORT>(0x8000) : 0;
    }
    bool state = wxGetKeyState(k);
    if (k == WXK_CAPITAL || k == WXK_NUMLOCK || k == WXK_SCROLL)
        return state ? 1 : 0;   // the toggle bit
    return state ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int vKey) { return GetKeyState(vKey); }

BOOL GetCursorPos(POINT* lpPoint)
{
    if (!lpPoint)
        return FALSE;
    if (!g_toolkitStarted) {
        *lpPoint = POINT{0, 0};
        return TRUE;
    }
    wxPoint p = wxGetMousePosition();
    *lpPoint = POINT{p.x, p.y};
    return TRUE;
}

BOOL SetCursorPos(int X, int Y)
{
    if (!g_toolkitStarted)
        return FALSE;
    // The toolkit moves the pointer relative to a window, so the first shown top-level window
    // serves as the reference. Without one the pointer cannot be moved.
    HWND top = nullptr;
    for (HWND h : VxTopLevelWindows())
        if (h->wx && h->wx->IsShown()) {
            top = h;
            break;
        }
    if (!top)
        return FALSE;
    wxPoint p = top->wx->ScreenToClient(wxPoint(X, Y));
    top->wx->WarpPointer(p.x, p.y);
    return TRUE;
}

BOOL PeekMessage(LPMSG lpMsg, HWND, UINT, UINT, UINT)
{
    // The toolkit dispatches its events itself; peeking runs what is due and reports an empty
    // queue, so the callers' loops end.
    AfxPumpMessages();
    if (lpMsg)
        *lpMsg = MSG{};
    return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* lpMsg)
{
    if (!lpMsg || !VxIsLive(lpMsg->hwnd))
        return 0;
    return VxSend(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

DWORD GetMessageTime() { return static_cast<DWORD>(wxGetLocalTimeMillis().GetLo()); }

// ---------------------------------------------------------------------------------------------
// Idle time

namespace {
// How many idle calls have come in a row. OnIdle gets the number and can put its less urgent work
// into later rounds; it starts again at 0 once OnIdle has no more to do.
LONG g_idleCount = 0;

void OnIdleTime(wxIdleEvent& event)
{
    // Skipping lets the toolkit do its own idle work as well.
    event.Skip();
    FreeGraveyard();
    CWinApp* app = AfxGetApp();
    if (!app || !app->VxIsRunning())
        return;
    bool more = false;
    // OnIdle is the program's code called from a toolkit event, so its exceptions are caught.
    // After one, more stays false and the round ends.
    VxGuard([&]() { more = app->OnIdle(g_idleCount++) != 0; });
    if (more)
        event.RequestMore();
    else
        g_idleCount = 0;
}
} // namespace

void VxRunIdle()
{
    FreeGraveyard();
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    // At most eight rounds, so an OnIdle that asks for more each time cannot hold the caller.
    // Exceptions go straight to the caller here.
    for (LONG n = 0; n < 8; ++n)
        if (!app->OnIdle(n))
            break;
}

// ---------------------------------------------------------------------------------------------
// Colours of controls and backgrounds

namespace {

// Chooses text colour, background colour and brush for a control nobody else has coloured. The
// colours are written into the DC and the brush is returned. The order is the control itself, the
// application's dialog colours, then the system colours.
LRESULT DefaultCtlColor(HWND hParent, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HDC hdc = reinterpret_cast<HDC>(wParam);
    HWND hCtl = reinterpret_cast<HWND>(lParam);
    // A control that colours itself (reflected) comes first.
    if (CWnd* pChild = CWnd::FromHandlePermanent(hCtl)) {
        LRESULT r = 0;
        // A dialog asking about its own background passes itself as the control, and it must not
        // be asked as its own child.
        if (hCtl != hParent && pChild->OnChildNotify(msg, wParam, lParam, &r) && r)
            return r;
    }
    COLORREF back, text;
    CWinApp* app = AfxGetApp();
    // Controls nested in panels inside a dialog count too, because the top-level window is looked
    // at as well.
    bool dialogLike = VxIsLive(hParent) && (hParent->isDialog || (VxTopLevelOf(hParent) && VxTopLevelOf(hParent)->isDialog));
    if (app && dialogLike && msg != WM_CTLCOLOREDIT && msg != WM_CTLCOLORLISTBOX && app->VxDialogColors(back, text)) {
        if (hdc) {
            hdc->textColor = text;
            hdc->bkColor = back;
        }
        static HBRUSH dlgBrush = nullptr;
        static COLORREF dlgColor = 0;
        // The brush is kept between calls and made anew when the application's dialog colour has
        // changed.
        if (!dlgBrush || dlgColor != back) {
            dlgBrush = CreateSolidBrush(back);
            VxGdi(dlgBrush)->stock = true;
            dlgColor = back;
        }
        return reinterpret_cast<LRESULT>(dlgBrush);
    }
    int index = (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX) ? COLOR_WINDOW : COLOR_BTNFACE;
    if (hdc) {
        hdc->textColor = GetSysColor(COLOR_WINDOWTEXT);
        hdc->bkColor = GetSysColor(index);
    }
    return reinterpret_cast<LRESULT>(GetSysColorBrush(index));
}

void DefaultErase(HWND h, HDC hdc)
{
    if (!hdc || !hdc->dc)
        return;
    HBRUSH brush = VxBackgroundBrush(h);
    if (!brush)
        return;
    RECT rc;
    GetClientRect(h, &rc);
    FillRect(hdc, &rc, brush);
}

} // namespace

// The first source that applies wins: the brush of the registered class, the answer of a dialog to
// WM_CTLCOLORDLG, the window colour for view and plain window panels, and the button face for the
// rest. Null comes back for a dead window.
HBRUSH VxBackgroundBrush(HWND h)
{
    if (!VxIsLive(h))
        return nullptr;
    if (h->classBrush)
        return h->classBrush;
    if (h->isDialog) {
        // The handler expects a DC to set colours in, so a temporary one is supplied, and only the
        // brush it returns is used.
        HDC tmp = VxNewDC(nullptr, false, h);
        HBRUSH b = reinterpret_cast<HBRUSH>(VxSend(h, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(tmp), reinterpret_cast<LPARAM>(h)));
        VxFreeDC(tmp);
        return b ? b : GetSysColorBrush(COLOR_BTNFACE);
    }
    if (h->kind == VX_PEER_PANEL && (h->className == CWnd::VxViewClass || h->className == CWnd::VxWndClass))
        return GetSysColorBrush(COLOR_WINDOW);
    return GetSysColorBrush(COLOR_BTNFACE);
}

// Asks the parent how a control should look, with the same message the control would send while
// painting. A temporary DC collects what the handler sets. Without a live parent the default
// result is returned.
VxCtlColors VxQueryCtlColor(HWND hCtl, UINT ctlType)
{
    VxCtlColors out;
    if (!VxIsLive(hCtl) || !VxIsLive(hCtl->parent))
        return out;
    HDC tmp = VxNewDC(nullptr, false, hCtl);
    // Set to opaque first, so a handler that makes the text background transparent can be noticed
    // afterwards.
    tmp->bkMode = OPAQUE;
    HBRUSH b = reinterpret_cast<HBRUSH>(
        VxSend(hCtl->parent, WM_CTLCOLORMSGBOX + ctlType, reinterpret_cast<WPARAM>(tmp), reinterpret_cast<LPARAM>(hCtl)));
    out.text = VxColour(tmp->textColor);
    out.transparent = tmp->bkMode == TRANSPARENT;
    // A real brush decides the background, ahead of the DC's background colour, which serves when
    // the handler returned nothing usable. A null brush means that what lies behind should show
    // through.
    if (b && VxIsLiveGdi(b) && VxGdi(b)->kind == VX_GDI_BRUSH) {
        auto* brush = static_cast<HBRUSH__*>(VxGdi(b));
        out.back = VxColour(brush->color);
        out.transparent = out.transparent || brush->style == BS_NULL;
    } else {
        out.back = VxColour(tmp->bkColor);
    }
    int defIndex = (ctlType == CTLCOLOR_EDIT || ctlType == CTLCOLOR_LISTBOX) ? COLOR_WINDOW : COLOR_BTNFACE;
    // Tells whether anything differs from the standard colours for this type of control; edit
    // fields and list boxes are measured against the window colour, others against the button
    // face.
    out.custom = VxRGB(out.back) != GetSysColor(defIndex) || tmp->textColor != GetSysColor(COLOR_WINDOWTEXT);
    VxFreeDC(tmp);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Registered window classes

namespace {
// What a window takes over from its registered class when it is created. The handles are stored as
// given, so they must stay valid as long as windows of the class are made or used.
struct ClassInfo {
    UINT style;
    HCURSOR cursor;
    HBRUSH brush;
    HICON icon;
};
std::map<std::string, ClassInfo>& Classes()
{
    static auto* m = new std::map<std::string, ClassInfo>;
    return *m;
}
} // namespace

LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    char name[96];
    // The name is built from the four values, so equal values lead to the same class and
    // registering twice does no harm. Style 3 with no cursor, brush value 6 and no icon gives
    // "Afx:3:0:6:0".
    std::snprintf(name, sizeof name, "Afx:%x:%lx:%lx:%lx", nClassStyle, reinterpret_cast<unsigned long>(hCursor),
                  reinterpret_cast<unsigned long>(hbrBackground), reinterpret_cast<unsigned long>(hIcon));
    auto it = Classes().find(name);
    if (it == Classes().end())
        it = Classes().emplace(name, ClassInfo{nClassStyle, hCursor, hbrBackground, hIcon}).first;
    // The pointer refers to the key inside the map. Map entries do not move and none is removed
    // here, so callers can keep it.
    return it->first.c_str();
}

// Runs early in window creation, before the toolkit window is made. A class name that was not
// registered, such as a control's, leaves the handle as it is.
void VxApplyClassInfo(HWND h)
{
    auto it = Classes().find(h->className);
    if (it == Classes().end())
        return;
    // The stored value may be a small number in place of a brush. A 6, for example, becomes the
    // shared brush for system colour 5; a live brush is used unchanged.
    HBRUSH b = it->second.brush;
    // A system colour given as COLOR_x + 1.
    if (b && !VxIsLiveGdi(b) && reinterpret_cast<intptr_t>(b) <= 31)
        b = GetSysColorBrush(static_cast<int>(reinterpret_cast<intptr_t>(b)) - 1);
    h->classBrush = b;
    h->classCursor = it->second.cursor;
    h->iconBig = it->second.icon;
}
