// Command targets, message maps, command update rules and the window object.
#pragma once

#include "platform/classlib/core/classlib.h"
#include "platform/classlib/gui/afxres.h"
#include "platform/classlib/gui/gdi.h"
#include "platform/classlib/gui/winuser.h"

// Message handling is table driven: the macros build a static array of entries per class, each
// pairing a message, code and id range with a small adapter that unpacks AFX_MSGCALL and calls a
// member function. GetMessageMap yields the table of an object's most derived class, and
// pfnGetBaseMap links it to the table of the base. VxDispatchEntry runs the first match along that
// chain, while OnCmdMsg does the routing for commands, notifications and update rules. Update
// rules travel that route with a CCmdUI as their payload. CWnd joins this dispatch to a window
// handle and wraps the window calls of Win32.
class CCmdTarget;
class CCmdUI;
class CWnd;
class CMenu;
class CScrollBar;
class CDataExchange;
class CFrameWnd;

// ---------------------------------------------------------------------------------------------
// Message maps. An entry matches a message (and for commands and notifications a code and a
// range of ids) and calls its handler through a small function that unpacks the arguments.

struct AFX_MSGCALL {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT nID = 0;          // commands and notifications
    // Its type depends on the kind of entry: the update adapters cast it to CCmdUI*, the
    // notification adapters to LRESULT*. There is no tag to check, so whoever fills the call must
    // match the entry it is about to run.
    void* pExtra = nullptr;
};

// Member functions with different signatures cannot share one table column, so handlers are stored
// as plain functions of this single shape. The lambdas in the macros capture nothing, which is
// what lets them convert to this pointer type.
typedef LRESULT (*AFX_PMSGHANDLER)(CCmdTarget* pTarget, AFX_MSGCALL& call);

enum AfxSig {
    AfxSig_end = 0,
    AfxSig_msg,       // window message: the result is the message's result
    AfxSig_cmd,       // command: handled
    AfxSig_cmdEx,     // command that may refuse: the result says whether it handled it
    AfxSig_update,    // command update rule
    AfxSig_notify,    // notification: handled
    AfxSig_notifyEx,  // notification that may refuse
};

// The macros fill these fields by position, so a change in their order or number has to be
// repeated in each macro that writes an entry.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    // First and last id form a range. Single-id macros write the same value twice, and entries for
    // window messages and reflected messages write 0 in both because the id plays no part in them.
    UINT nID;
    UINT nLastID;
    // One of the AfxSig values. The adapter in pfn already knows its argument types, so this tells
    // the dispatcher how to read the result: as the message's result, as a fixed "handled", or as
    // an answer that may be a refusal.
    UINT nSig;
    AFX_PMSGHANDLER pfn;
};

struct AFX_MSGMAP {
    // A function and not a pointer to the base map: the maps are statics local to functions, so
    // the base map is built when it is first asked for and no initialization order between source
    // files matters.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Reflected messages reach the control that sent them before its parent.
#define WM_REFLECT_BASE 0xBC00
// Equal to BN_CLICKED, which is also 0, so a menu command and a click on a button with the same id
// match the same entry, whether it was written with ON_COMMAND or ON_BN_CLICKED.
#define CN_COMMAND 0
// As a UINT this is 0xFFFFFFFF. Control codes pass through CN_NOTIFY_CODE and stay at or below
// 0xFFFF, so an update request cannot be mistaken for a notification.
#define CN_UPDATE_COMMAND_UI (static_cast<UINT>(-1))
// Common control codes are negative numbers, and the cut to 16 bits gives them one fixed form:
// NM_CLICK, -2, becomes 0xFFFE and not 0xFFFFFFFE. A code being looked up must be cut the same way
// or it will not compare equal.
#define CN_NOTIFY_CODE(code) (static_cast<UINT>(static_cast<WORD>(code)))

// The CTLCOLOR numbers follow the order of the Win32 messages, so the kind is the message minus
// WM_CTLCOLORMSGBOX: WM_CTLCOLORSTATIC is 0x0138, and 0x0138 - 0x0132 = 6, which is
// CTLCOLOR_STATIC.
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

#define afx_msg

// Leaves the class in its protected section, so members declared after it are protected until
// another access label. The override makes it a compile error to use this in a class that does not
// derive from CCmdTarget.
#define DECLARE_MESSAGE_MAP()                              \
protected:                                                 \
    static const AFX_MSGMAP* GetThisMessageMap();          \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens the body of GetThisMessageMap and the entry array, and leaves both open for
// END_MESSAGE_MAP to close. The entry macros depend on the alias ThisClass declared here. Since
// their lambdas sit inside a member function, they may call protected and private handlers of the
// class.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass [[maybe_unused]] = baseClass;                              \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Adds the AfxSig_end entry, whose null pfn must not be called, closes the array and returns the
// map. Without that entry a scan would have nothing to stop at, because the map carries no count.
// Taking the address of the base's GetThisMessageMap requires the base class to have one that is
// accessible here.
#define END_MESSAGE_MAP()                                                                        \
    {0, 0, 0, 0, AfxSig_end, nullptr}};                                                          \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                          \
    }

// The body is pasted into the lambda and relies on the names pThis and call; it must return a
// value on its path. The downcast is valid only if the target really is a ThisClass, which holds
// when the entry was reached through the target's own map chain. The two void casts silence
// warnings for bodies that use neither name.
#define VX_MSG_ENTRY(msg, body)                                                                         \
    {static_cast<UINT>(msg), 0, 0, 0, AfxSig_msg,                                                       \
     [](CCmdTarget* pTarget, AFX_MSGCALL& call) -> LRESULT {                                            \
         ThisClass* pThis = static_cast<ThisClass*>(pTarget);                                           \
         (void)pThis;                                                                                   \
         (void)call;                                                                                    \
         body                                                                                           \
     }},

// Commands
#define ON_COMMAND(id, memberFxn)                                                                      \
    {WM_COMMAND, CN_COMMAND, static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(id)), AfxSig_cmd, \
     [](CCmdTarget* p, AFX_MSGCALL&) -> LRESULT { (static_cast<ThisClass*>(p)->memberFxn)(); return TRUE; }},
// The handler receives the id and its return value is passed on: FALSE means it declined the
// command. ON_COMMAND, by contrast, reports TRUE whatever the handler did.
#define ON_COMMAND_EX(id, memberFxn)                                                                   \
    {WM_COMMAND, CN_COMMAND, static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(id)), AfxSig_cmdEx, \
     [](CCmdTarget* p, AFX_MSGCALL& c) -> LRESULT { return (static_cast<ThisClass*>(p)->memberFxn)(c.nID); }},
// Both ends are cut to 16 bits before they are stored, so the first must not exceed the last after
// the cut. The handler gets the actual id and can work out an index from it: with a range starting
// at 100, id 103 is item 3.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                        \
    {WM_COMMAND, CN_COMMAND, static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(idLast)), AfxSig_cmd, \
     [](CCmdTarget* p, AFX_MSGCALL& c) -> LRESULT { (static_cast<ThisClass*>(p)->memberFxn)(c.nID); return TRUE; }},
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn)                                                     \
    {WM_COMMAND, CN_COMMAND, static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(idLast)), AfxSig_cmdEx, \
     [](CCmdTarget* p, AFX_MSGCALL& c) -> LRESULT { return (static_cast<ThisClass*>(p)->memberFxn)(c.nID); }},
// The adapter returns TRUE even if the rule changed nothing. A rule that wants another target to
// be asked as well has to say so through CCmdUI::ContinueRouting, as its own result is discarded.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                            \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(id)), AfxSig_update, \
     [](CCmdTarget* p, AFX_MSGCALL& c) -> LRESULT { (static_cast<ThisClass*>(p)->memberFxn)(static_cast<CCmdUI*>(c.pExtra)); return TRUE; }},
// One rule serves the whole range. It is not handed the id as an argument, unlike the handler of
// ON_COMMAND_RANGE, and reads it from the m_nID of the CCmdUI.
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                              \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(idLast)), AfxSig_update, \
     [](CCmdTarget* p, AFX_MSGCALL& c) -> LRESULT { (static_cast<ThisClass*>(p)->memberFxn)(static_cast<CCmdUI*>(c.pExtra)); return TRUE; }},

// Control notifications through WM_COMMAND
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                         \
    {WM_COMMAND, CN_NOTIFY_CODE(wNotifyCode), static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(id)), AfxSig_cmd, \
     [](CCmdTarget* p, AFX_MSGCALL&) -> LRESULT { (static_cast<ThisClass*>(p)->memberFxn)(); return TRUE; }},
// Unlike ON_CONTROL, this passes the id to the handler, so one function can tell apart a row of
// controls that send the same code.
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                                           \
    {WM_COMMAND, CN_NOTIFY_CODE(wNotifyCode), static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(idLast)), AfxSig_cmd, \
     [](CCmdTarget* p, AFX_MSGCALL& c) -> LRESULT { (static_cast<ThisClass*>(p)->memberFxn)(c.nID); return TRUE; }},
// This and the shortcuts that follow fix the notification code and leave the rest to ON_CONTROL,
// so their handlers take no arguments and the notification counts as handled once they return.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCANCEL(id, memberFxn) ON_CONTROL(LBN_SELCANCEL, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)

// Notifications through WM_NOTIFY
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                          \
    {WM_NOTIFY, CN_NOTIFY_CODE(wNotifyCode), static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(id)), AfxSig_notify, \
     [](CCmdTarget* p, AFX_MSGCALL& c) -> LRESULT {                                                   \
         (static_cast<ThisClass*>(p)->memberFxn)(reinterpret_cast<NMHDR*>(c.lParam), reinterpret_cast<LRESULT*>(c.pExtra)); \
         return TRUE; }},
// The id comes first in the handler's arguments, which ON_NOTIFY leaves out. In both, the value
// for the sender goes through the LRESULT pointer; the TRUE returned here just says that the
// notification was handled.
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                            \
    {WM_NOTIFY, CN_NOTIFY_CODE(wNotifyCode), static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(idLast)), AfxSig_notify, \
     [](CCmdTarget* p, AFX_MSGCALL& c) -> LRESULT {                                                   \
         (static_cast<ThisClass*>(p)->memberFxn)(c.nID, reinterpret_cast<NMHDR*>(c.lParam), reinterpret_cast<LRESULT*>(c.pExtra)); \
         return TRUE; }},
// Two answers leave this handler: its return value says whether it took the notification, and the
// LRESULT pointer carries what the sender gets back. Returning FALSE lets the notification count
// as not handled.
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn)                                                       \
    {WM_NOTIFY, CN_NOTIFY_CODE(wNotifyCode), static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(id)), AfxSig_notifyEx, \
     [](CCmdTarget* p, AFX_MSGCALL& c) -> LRESULT {                                                   \
         return (static_cast<ThisClass*>(p)->memberFxn)(c.nID, reinterpret_cast<NMHDR*>(c.lParam), reinterpret_cast<LRESULT*>(c.pExtra)); }},
// Adding WM_REFLECT_BASE gives the entry its own message number, 0xBC00 + 0x004E = 0xBC4E, so a
// control's handler for its own notifications cannot match a WM_NOTIFY that one of its children
// sends to it. The id is 0 because the control is itself the sender.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                                      \
    {WM_REFLECT_BASE + WM_NOTIFY, CN_NOTIFY_CODE(wNotifyCode), 0, 0, AfxSig_notify,                     \
     [](CCmdTarget* p, AFX_MSGCALL& c) -> LRESULT {                                                   \
         (static_cast<ThisClass*>(p)->memberFxn)(reinterpret_cast<NMHDR*>(c.lParam), reinterpret_cast<LRESULT*>(c.pExtra)); \
         return TRUE; }},
// Lets the control decline: with a FALSE result the parent can still be offered the notification.
// The handler gets no id, in contrast to ON_NOTIFY_EX.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                                   \
    {WM_REFLECT_BASE + WM_NOTIFY, CN_NOTIFY_CODE(wNotifyCode), 0, 0, AfxSig_notifyEx,                   \
     [](CCmdTarget* p, AFX_MSGCALL& c) -> LRESULT {                                                   \
         return (static_cast<ThisClass*>(p)->memberFxn)(reinterpret_cast<NMHDR*>(c.lParam), reinterpret_cast<LRESULT*>(c.pExtra)); }},
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                                     \
    {WM_REFLECT_BASE + WM_COMMAND, CN_NOTIFY_CODE(wNotifyCode), 0, 0, AfxSig_cmd,                       \
     [](CCmdTarget* p, AFX_MSGCALL&) -> LRESULT { (static_cast<ThisClass*>(p)->memberFxn)(); return TRUE; }},
// The BOOL of the handler decides whether the notification counts as taken, so a control can watch
// a code such as EN_CHANGE and, by returning FALSE, leave it for the parent's handler.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn)                                                  \
    {WM_REFLECT_BASE + WM_COMMAND, CN_NOTIFY_CODE(wNotifyCode), 0, 0, AfxSig_cmdEx,                     \
     [](CCmdTarget* p, AFX_MSGCALL&) -> LRESULT { return (static_cast<ThisClass*>(p)->memberFxn)(); }},
#define ON_EN_CHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(EN_CHANGE, memberFxn)
// Calls a member named CtlColor, which CWnd does not declare, so a class using this entry must
// supply it. The entry is filed under the static control's message, whatever the kind of control;
// the kind is taken from nID. The returned brush handle becomes the message's result.
#define ON_WM_CTLCOLOR_REFLECT()                                                                       \
    {WM_REFLECT_BASE + WM_CTLCOLORSTATIC, 0, 0, 0, AfxSig_msg,                                          \
     [](CCmdTarget* p, AFX_MSGCALL& c) -> LRESULT {                                                   \
         return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(p)->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(c.wParam)), static_cast<UINT>(c.nID))); }},

// Window messages
#define ON_MESSAGE(message, memberFxn) \
    VX_MSG_ENTRY(message, return (pThis->memberFxn)(call.wParam, call.lParam);)
// OnCreate's int is widened with its sign, so -1 arrives as -1. In Win32 that value makes the
// creation of the window fail, while 0 lets it continue.
#define ON_WM_CREATE() \
    VX_MSG_ENTRY(WM_CREATE, return static_cast<LRESULT>(pThis->OnCreate(reinterpret_cast<LPCREATESTRUCT>(call.lParam)));)
#define ON_WM_DESTROY() VX_MSG_ENTRY(WM_DESTROY, pThis->OnDestroy(); return 0;)
#define ON_WM_NCDESTROY() VX_MSG_ENTRY(WM_NCDESTROY, pThis->OnNcDestroy(); return 0;)
#define ON_WM_CLOSE() VX_MSG_ENTRY(WM_CLOSE, pThis->OnClose(); return 0;)
// Width and height are taken as unsigned halves: an lParam of 0x01E00280 gives cx = 0x0280 = 640
// and cy = 0x01E0 = 480.
#define ON_WM_SIZE() \
    VX_MSG_ENTRY(WM_SIZE, pThis->OnSize(static_cast<UINT>(call.wParam), LOWORD(call.lParam), HIWORD(call.lParam)); return 0;)
// Positions need the signed macros because a window can lie left of or above the origin: a low
// half of 0xFFF6 must be read as -10, where LOWORD would give 65526.
#define ON_WM_MOVE() \
    VX_MSG_ENTRY(WM_MOVE, pThis->OnMove(GET_X_LPARAM(call.lParam), GET_Y_LPARAM(call.lParam)); return 0;)
#define ON_WM_PAINT() VX_MSG_ENTRY(WM_PAINT, pThis->OnPaint(); return 0;)
// The result goes back to the system: nonzero says that the background has been erased, zero
// leaves it marked for erasing when painting begins.
#define ON_WM_ERASEBKGND() \
    VX_MSG_ENTRY(WM_ERASEBKGND, return pThis->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)));)
// The window passed is the other party to the change: here the one that loses the focus, in
// ON_WM_KILLFOCUS the one that gains it. Win32 allows that handle to be null.
#define ON_WM_SETFOCUS() \
    VX_MSG_ENTRY(WM_SETFOCUS, pThis->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam))); return 0;)
#define ON_WM_KILLFOCUS() \
    VX_MSG_ENTRY(WM_KILLFOCUS, pThis->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam))); return 0;)
// The coordinates are sign-extended because a window that has captured the mouse also gets
// positions outside its client area: 0x0014FFFB is x = -5, y = 20. The key and button flags come
// from wParam.
#define VX_MOUSE_ENTRY(msg, fn) \
    VX_MSG_ENTRY(msg, pThis->fn(static_cast<UINT>(call.wParam), CPoint(GET_X_LPARAM(call.lParam), GET_Y_LPARAM(call.lParam))); return 0;)
#define ON_WM_MOUSEMOVE() VX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() VX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() VX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() VX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() VX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() VX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() VX_MOUSE_ENTRY(WM_RBUTTONDBLCLK, OnRButtonDblClk)
// Splits lParam into the repeat count and the flags. With 0x001E0001 the handler sees nRepCnt = 1
// and nFlags = 0x001E, whose low byte is the scan code. For the WM_CHAR entry the first argument
// is a character, for the others a virtual key.
#define VX_KEY_ENTRY(msg, fn)                                                                                  \
    VX_MSG_ENTRY(msg, pThis->fn(static_cast<UINT>(call.wParam), LOWORD(call.lParam), HIWORD(call.lParam)); return 0;)
#define ON_WM_KEYDOWN() VX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() VX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() VX_KEY_ENTRY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() VX_KEY_ENTRY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() VX_KEY_ENTRY(WM_SYSKEYUP, OnSysKeyUp)
// The handler answers by changing the structure in place; the entry returns 0, so there is no
// other way back for its limits.
#define ON_WM_GETMINMAXINFO() \
    VX_MSG_ENTRY(WM_GETMINMAXINFO, pThis->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(call.lParam)); return 0;)
#define ON_WM_DROPFILES() VX_MSG_ENTRY(WM_DROPFILES, pThis->OnDropFiles(reinterpret_cast<HDROP>(call.wParam)); return 0;)
// wParam is passed unmasked. Windows uses its low four bits internally, so a handler compares nID
// & 0xFFF0 with the SC_ values: 0xF012 is then recognized as SC_MOVE, 0xF010.
#define ON_WM_SYSCOMMAND() \
    VX_MSG_ENTRY(WM_SYSCOMMAND, pThis->OnSysCommand(static_cast<UINT>(call.wParam), call.lParam); return 0;)
#define ON_WM_SHOWWINDOW() \
    VX_MSG_ENTRY(WM_SHOWWINDOW, pThis->OnShowWindow(static_cast<BOOL>(call.wParam), static_cast<UINT>(call.lParam)); return 0;)
// lParam holds the hit-test code in its low half and the mouse message that caused the request in
// its high half. A TRUE result tells the system that the cursor is set and stops further
// processing.
#define ON_WM_SETCURSOR()                                                                                      \
    VX_MSG_ENTRY(WM_SETCURSOR, return pThis->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), \
                                                         LOWORD(call.lParam), HIWORD(call.lParam));)
// Code and position share wParam: 0x00640005 is SB_THUMBTRACK at position 100. The position has
// just 16 bits, so a longer range needs the track position from the scroll information. The cast
// to CScrollBar is not checked, and by Win32 rules lParam is null when the window's own bar was
// used.
#define ON_WM_HSCROLL()                                                                                        \
    VX_MSG_ENTRY(WM_HSCROLL, pThis->OnHScroll(LOWORD(call.wParam), HIWORD(call.wParam),                        \
                                              reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)))); return 0;)
#define ON_WM_VSCROLL()                                                                                        \
    VX_MSG_ENTRY(WM_VSCROLL, pThis->OnVScroll(LOWORD(call.wParam), HIWORD(call.wParam),                        \
                                              reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)))); return 0;)
// The id keeps the full width of a pointer, which matters to code that uses an address as its
// timer id.
#define ON_WM_TIMER() VX_MSG_ENTRY(WM_TIMER, pThis->OnTimer(static_cast<UINT_PTR>(call.wParam)); return 0;)
#define ON_WM_INITMENUPOPUP()                                                                                  \
    VX_MSG_ENTRY(WM_INITMENUPOPUP, pThis->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(call.wParam)), \
                                                          LOWORD(call.lParam), HIWORD(call.lParam)); return 0;)
// The position is in screen coordinates. A menu asked for from the keyboard arrives as 0xFFFFFFFF,
// which the signed macros turn into the point (-1, -1) that handlers can test for; LOWORD and
// HIWORD would give 65535 twice.
#define ON_WM_CONTEXTMENU()                                                                                    \
    VX_MSG_ENTRY(WM_CONTEXTMENU, pThis->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)),   \
                                                      CPoint(GET_X_LPARAM(call.lParam), GET_Y_LPARAM(call.lParam))); return 0;)
// wParam is shared: the low half is the activation state, the high half is nonzero when the window
// is minimized. The state is therefore to be tested through nState and not by looking at wParam as
// a whole.
#define ON_WM_ACTIVATE()                                                                                       \
    VX_MSG_ENTRY(WM_ACTIVATE, pThis->OnActivate(LOWORD(call.wParam), CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)), \
                                                HIWORD(call.wParam)); return 0;)
// The int returned is one of the MA_ values and decides both whether the window is activated and
// whether the click is then delivered to it.
#define ON_WM_MOUSEACTIVATE()                                                                                  \
    VX_MSG_ENTRY(WM_MOUSEACTIVATE, return pThis->OnMouseActivate(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), \
                                                                 LOWORD(call.lParam), HIWORD(call.lParam));)
#define ON_WM_ENABLE() VX_MSG_ENTRY(WM_ENABLE, pThis->OnEnable(static_cast<BOOL>(call.wParam)); return 0;)
#define ON_WM_HELPINFO() VX_MSG_ENTRY(WM_HELP, return pThis->OnHelpInfo(reinterpret_cast<HELPINFO*>(call.lParam));)
// The entry is filed under WM_CTLCOLORMSGBOX alone, so one line in a map can stand for the whole
// family of colour messages: it is found when the lookup uses this number, and nID must then hold
// the CTLCOLOR kind. The handler's brush handle is returned as the message's result.
#define ON_WM_CTLCOLOR()                                                                                       \
    VX_MSG_ENTRY(WM_CTLCOLORMSGBOX, return reinterpret_cast<LRESULT>(pThis->OnCtlColor(                        \
        CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)), \
        static_cast<UINT>(call.nID)));)

// ---------------------------------------------------------------------------------------------

struct AFX_CMDHANDLERINFO {
    // The object that pmf must be called with. The two belong together, since pmf casts its target
    // to the class whose map it came from.
    CCmdTarget* pTarget;
    AFX_PMSGHANDLER pmf;
};

// Bundles the two pointers a WM_NOTIFY handler needs so that they fit the single pExtra of
// OnCmdMsg. The adapters expect them unpacked again, the header in lParam and the result pointer
// in pExtra.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Routes a command or notification: nCode is CN_COMMAND, CN_UPDATE_COMMAND_UI (pExtra the
    // CCmdUI), a control's code, or MAKELONG(code, WM_NOTIFY) with an AFX_NOTIFY. With
    // pHandlerInfo the handler is only looked up, not called.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    // Static and public, so a derived class's map can take its address as the link to this base.
    static const AFX_MSGMAP* GetThisMessageMap();
    // Virtual so that code holding a plain CCmdTarget starts its search in the most derived class.
    // That order lets a derived entry win over a base entry for the same message.
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // Runs the first entry of the map chain that matches; false when none does.
    BOOL VxDispatchEntry(UINT nMessage, UINT nCode, UINT nID, AFX_MSGCALL& call, LRESULT& result,
                         AFX_CMDHANDLERINFO* pHandlerInfo = nullptr);
};

// The state an update rule sets on a menu item, toolbar button or status pane.
class CCmdUI {
public:
    CCmdUI();
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr;
    // Records that a rule has spoken about enabling. This is different from the enabled state
    // itself: a rule that calls Enable(TRUE) sets it too, as CTestCmdUI shows.
    BOOL m_bEnableChanged = FALSE;
    // Set through ContinueRouting. Update adapters report TRUE regardless, so this flag is a
    // rule's means of asking that the search go on.
    BOOL m_bContinueRouting = FALSE;
    UINT m_nIndexMax = 0;
    CMenu* m_pParentMenu = nullptr;

    // The four setters are virtual so that a rule can be written once, without knowing whether a
    // menu item, a button, a pane or just a test object will receive the state.
    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCTSTR lpszText);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Runs the rule through the target's routing; returns whether a rule or a handler was found.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
};

// Asks the rule of a command without showing anything: what a command's source checks before
// the command runs.
class CTestCmdUI : public CCmdUI {
public:
    // Starts enabled, so a command counts as allowed when no rule exists or when its rule does not
    // mention enabling. Code that needs to know which of these happened looks at m_bEnableChanged.
    CTestCmdUI() { m_bEnabled = TRUE; }
    void Enable(BOOL bOn = TRUE) override { m_bEnabled = bOn; m_bEnableChanged = TRUE; }
    void SetCheck(int nCheck = 1) override { m_nCheck = nCheck; }
    // Shares m_nCheck with SetCheck, so the later call of the two wins and a radio mark cannot be
    // told from a check mark: SetRadio(TRUE) and SetCheck(1) both leave 1.
    void SetRadio(BOOL bOn = TRUE) override { m_nCheck = bOn ? 1 : 0; }
    // A null text is stored as an empty string. m_bTextSet is what separates a rule that set an
    // empty text from one that set none.
    void SetText(LPCTSTR lpszText) override { m_strText = lpszText ? lpszText : ""; m_bTextSet = TRUE; }

    BOOL m_bEnabled;
    // -1 means that no rule has set a mark, which keeps that case apart from an explicit 0,
    // unchecked.
    int m_nCheck = -1;
    CString m_strText;
    BOOL m_bTextSet = FALSE;
};

// ---------------------------------------------------------------------------------------------

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    ~CWnd() override;

    // Null until the object is tied to a window. Code that may meet such an object, or a null
    // pointer to one, should go through GetSafeHwnd and not read this field.
    HWND m_hWnd = nullptr;
    // Both accept a null object, as the class library's callers expect.
    operator HWND() const { return GetSafeHwnd(); }
    HWND GetSafeHwnd() const;

    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    static const MSG* GetCurrentMessage();

    // Creation
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, void* pContext = nullptr);
    // As in Win32, nIDorHMenu has two meanings: for a child window it is the child's id cast to a
    // handle, for other windows it is a menu. The overload below takes the id as a number and a
    // rectangle in place of position and size.
    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                  int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    virtual void PostNcDestroy();
    virtual void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0);

    // Messages
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE,
                                  BOOL bOnlyPerm = FALSE);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Handled or not is the return value, and the message's own result travels through pResult.
    // The two must stay apart because 0 is a valid result of a handled message.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    static BOOL ReflectLastMsg(HWND hWndChild, LRESULT* pResult = nullptr);
    LRESULT Default();
    virtual void OnFinalRelease();

    // Styles and identity
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    // nFlags has no default here, unlike in the member version. With one, a call such as
    // ModifyStyle(0, 1, 2) would be ambiguous, since a literal 0 converts equally well to a null
    // HWND and to a DWORD.
    static BOOL ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags);
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);

    // Family
    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* pWndNewParent);
    CWnd* GetOwner() const;
    void SetOwner(CWnd* pOwnerWnd);
    CWnd* GetTopLevelParent() const;
    CWnd* GetTopLevelOwner() const;
    CFrameWnd* GetParentFrame() const;
    CFrameWnd* GetTopLevelFrame() const;
    CWnd* GetWindow(UINT nCmd) const;
    CWnd* GetTopWindow() const;
    CWnd* GetNextWindow(UINT nFlag = GW_HWNDNEXT) const;
    BOOL IsChild(const CWnd* pWnd) const;
    CWnd* GetDlgItem(int nID) const;
    // Gives the bare handle through phWnd, for callers that have no use for a CWnd object.
    void GetDlgItem(int nID, HWND* phWnd) const;
    CWnd* GetDescendantWindow(int nID, BOOL bOnlyPerm = FALSE) const;
    CWnd* ChildWindowFromPoint(POINT point) const;
    static CWnd* WindowFromPoint(POINT point);
    static CWnd* FindWindow(LPCTSTR lpszClassName, LPCTSTR lpszWindowName);
    static CWnd* GetDesktopWindow();
    static CWnd* GetActiveWindow();
    static CWnd* GetForegroundWindow();
    CWnd* SetActiveWindow();
    BOOL SetForegroundWindow();
    static CWnd* GetFocus();
    CWnd* SetFocus();
    static CWnd* GetCapture();
    CWnd* SetCapture();

    // Text and font
    void SetWindowText(LPCTSTR lpszString);
    // As in Win32, nMaxCount includes the terminating null: a buffer of 10 holds at most 9
    // characters and longer text is cut. The CString overload spares the caller that limit.
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const;
    int GetDlgItemText(int nID, CString& rString) const;
    // The value is unsigned in the signature but shown as signed by default: -5 arrives as
    // 0xFFFFFFFB and is displayed as -5, or as 4294967291 when bSigned is FALSE.
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    // A result of 0 can mean a typed zero or text that is not a number. By Win32 rules lpTrans
    // tells them apart, so pass it wherever 0 is a valid entry.
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton);
    UINT IsDlgButtonChecked(int nIDButton) const;
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    CWnd* GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const;
    CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const;

    // State and placement
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const;
    void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const;
    void CenterWindow(CWnd* pAlternateOwner = nullptr);
    void BringWindowToTop();

    // Painting
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    // With the defaults the whole client area is invalidated and repainted before the call
    // returns, so OnPaint may run inside it. Pass RDW_INVALIDATE alone to leave the painting for
    // later.
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, CRgn* prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // Windows does not repaint by itself what changed while redrawing was off, so a pair of calls
    // with FALSE and TRUE is normally followed by Invalidate.
    void SetRedraw(BOOL bRedraw = TRUE);
    // A context obtained here or from GetWindowDC is to be handed back with ReleaseDC on the same
    // window, not deleted.
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* pDC);
    void DragAcceptFiles(BOOL bAccept = TRUE);

    // Menus
    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* pMenu);
    void DrawMenuBar();
    CMenu* GetSystemMenu(BOOL bRevert) const;

    // Scrolling
    int GetScrollPos(int nBar) const;
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    void GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const;
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE);
    void ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect = nullptr, LPCRECT lpClipRect = nullptr);
    int GetScrollLimit(int nBar);

    // Icons
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;

    // Message boxes, help, dialog data
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
    // The direction is the point to watch: TRUE, the default, moves data from the controls to the
    // object's members and validates it, FALSE fills the controls from the members. DoDataExchange
    // describes the fields for both directions.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL ExecuteDlgInit(LPCTSTR lpszResourceName);
    void MapDialogRect(LPRECT lpRect) const;

    // Command update of child controls at idle time.
    void UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    // Handlers of window messages; the base versions do the system's default.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    // These handlers are not virtual. A derived class that declares its own version must also list
    // the message in its map, because the adapter calls the version seen from the class that owns
    // the entry; a base entry would go on calling the base's.
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSysKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    // The system does not delete the brush it gets back, so a handler should return one that
    // outlives the call, such as a member, and not create a new one for each message.
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);

    // The window class names the layer registers for windows of its own.
    static const char* const VxWndClass;           // plain windows
    static const char* const VxFrameClass;         // frames
    static const char* const VxViewClass;          // views

protected:
    // GetMessageMap, public in CCmdTarget, becomes protected when called through a CWnd. Outside
    // code reaches it through a CCmdTarget pointer or through the friend declared below.
    DECLARE_MESSAGE_MAP()
    friend struct VxWndAccess;
};

// The extern is needed: the pointer itself is const, and a const at namespace scope is otherwise
// private to each source file in C++.
extern const char* const afxWnd;

// The main window of the running program, and the class library's instance handle.
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();

// Registers a window class name for CWnd::Create (class brush, cursor, icon).
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                            HICON hIcon = nullptr);
// Bits to combine for nClassStyle: CS_VREDRAW | CS_HREDRAW is 0x0003 and repaints the whole window
// when its height or width changes; adding CS_DBLCLKS makes it 0x000B.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
// Windows sends double-click messages just to classes with this bit. Without it the second press
// arrives as another WM_LBUTTONDOWN, and an ON_WM_LBUTTONDBLCLK entry is not reached.
#define CS_DBLCLKS 0x0008
// Gives each window of the class a context of its own, which keeps its settings between uses,
// whereas CS_CLASSDC shares one among the windows of the class.
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800

// Long operations call this between steps: with windows on the screen it runs the toolkit's
// pending events (painting, input); without a display it does nothing.
void AfxPumpMessages();
