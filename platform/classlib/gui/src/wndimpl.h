// Inside the window layer: what a window, menu or drawing handle holds, and the bridge to the
// toolkit. Only the layer's own sources include this file.
#pragma once

#include "platform/classlib/gui/gui.h"

#include <wx/wx.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CWnd;

// Text between the layer (UTF-8 bytes) and the toolkit.
inline wxString VxW(const char* s) { return s ? wxString::FromUTF8(s) : wxString(); }
inline wxString VxW(const std::string& s) { return wxString::FromUTF8(s.c_str()); }
inline std::string VxU(const wxString& s)
{
    wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}
inline wxColour VxColour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF VxRGB(const wxColour& c) { return RGB(c.Red(), c.Green(), c.Blue()); }

// Starts the toolkit when it is not running yet (a library loaded by a program of another
// toolkit, or a test). False without a display.
bool VxEnsureToolkit();
bool VxToolkitRunning();

// ---------------------------------------------------------------------------------------------
// Windows

enum VxPeerKind {
    VX_PEER_NONE,
    VX_PEER_FRAME,      // top-level frame
    VX_PEER_DIALOG,     // top-level dialog
    VX_PEER_PANEL,      // plain child window, painted by its owner
    VX_PEER_BUTTON,
    VX_PEER_CHECK,
    VX_PEER_RADIO,
    VX_PEER_GROUP,
    VX_PEER_STATIC,
    VX_PEER_EDIT,
    VX_PEER_LISTBOX,
    VX_PEER_COMBO,
    VX_PEER_LISTVIEW,
    VX_PEER_TREEVIEW,
    VX_PEER_TAB,
    VX_PEER_PROGRESS,
    VX_PEER_SPIN,
    VX_PEER_SCROLLBAR,
};

// Control state the toolkit object does not keep (list box items, edit limits, ...).
struct VxControlState {
    virtual ~VxControlState() = default;
};

struct HWND__ {
    bool alive = true;
    bool destroying = false;
    std::string className;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    HWND parent = nullptr;        // the parent of a child, the owner of a popup
    std::vector<HWND> children;   // z-order, top first (the first is GW_CHILD)
    CWnd* pWnd = nullptr;         // the permanent object
    CWnd* pTemp = nullptr;        // a temporary object made for a handle without one
    std::vector<CWnd*> oldTemps;  // temporaries replaced by a permanent object
    wxWindow* wx = nullptr;
    VxPeerKind kind = VX_PEER_NONE;
    HFONT font = nullptr;
    HMENU menu = nullptr;
    HICON iconBig = nullptr, iconSmall = nullptr;
    LONG_PTR userData = 0;
    std::string text;             // windows whose text the toolkit does not show
    int baseUnitX = 0, baseUnitY = 0;   // dialogs: base units of the template font
    bool acceptFiles = false;
    bool redraw = true;
    HBRUSH classBrush = nullptr;
    HCURSOR classCursor = nullptr;
    std::unique_ptr<VxControlState> state;
    // Dialogs
    bool isDialog = false;
    int defaultButton = IDOK;
    // Modal run: set while the dialog runs its own loop.
    bool modalRunning = false;
    INT_PTR modalResult = 0;
    bool modalEnded = false;
};

// Every live window; handles of destroyed windows stay allocated so a stale handle is safe.
bool VxIsLive(HWND h);
HWND VxNewHandle();
void VxAttachPeer(HWND h, wxWindow* w, VxPeerKind kind);
HWND VxHandleFromWx(wxWindow* w);
// The top-level window of a handle (itself for frames and dialogs).
HWND VxTopLevelOf(HWND h);
wxWindow* VxWxParent(HWND parent);
// Handles of the toolkit's top-level windows that the layer made, in creation order.
std::vector<HWND> VxTopLevelWindows();

// The dialog manager's Alt+letter for a label: the focus goes to the control that follows the
// label whose text marks the letter with '&'. False when a button carries the letter (the toolkit
// presses it) or no label does.
bool VxFocusByMnemonic(HWND hDlg, int letter);
// Sends a message to the window's object (its message map and window procedure).
LRESULT VxSend(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// Delivers a message from a toolkit event. Returns true when the toolkit should go on with its
// own handling of the event (no handler took it, or the handler asked for the default).
bool VxDeliver(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult = nullptr);
// The default handling of the system for a message sent by code (not from a toolkit event).
LRESULT VxDefaultProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// A control tells its parent: WM_COMMAND with the code, or WM_NOTIFY with the structure.
void VxNotifyParentCommand(HWND hCtl, UINT code);
LRESULT VxNotifyParent(HWND hCtl, NMHDR* pHdr);

// Creates a window, with the object that handles its messages (or none).
HWND VxCreateWindowFor(CWnd* pObject, CREATESTRUCT& cs);
// The class brush and cursor of a registered window class.
void VxApplyClassInfo(HWND h);
// Creates the toolkit object for a window being created. False when the class is unknown.
bool VxCreatePeer(HWND h, const CREATESTRUCT& cs);
void VxDestroyWindowTree(HWND h);
void VxSetPeerFont(HWND h, HFONT hFont);
void VxSetPeerText(HWND h, const std::string& text);
std::string VxGetPeerText(HWND h);
void VxApplyStyle(HWND h, DWORD oldStyle);

// Geometry the layer keeps: a child's rectangle in its parent's client area; a top-level
// window's size change reported by the toolkit.
RECT VxChildRect(HWND h);
void VxTopLevelSized(HWND h);
// Where the toolkit control of a child goes for the rectangle the program gave: a check box or
// radio button lower than the toolkit can draw one grows about its middle.
wxRect VxToolkitRect(HWND h, int x, int y, int cx, int cy);
void VxCaptureLost(HWND h);
// Scroll bars of panels (views and plain windows).
void VxSetScrollInfo(HWND h, int nBar, int nMin, int nMax, int nPage, int nPos);
void VxGetScrollInfo(HWND h, int nBar, int& nMin, int& nMax, int& nPage, int& nPos);
// The background brush of a window that has not painted itself.
HBRUSH VxBackgroundBrush(HWND h);

// Control messages (LB_, CB_, EM_, BM_, ...) on the control's own state.
bool VxControlMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Dialog units of a dialog or of its template font.
void VxBaseUnitsOfFont(HFONT hFont, int& baseX, int& baseY);
int VxDialogX(HWND hDlg, int units);
int VxDialogY(HWND hDlg, int units);

// Toolkit events that ended in an exception meant for the caller (a test's failure) are kept
// and raised again when the pump returns.
void VxKeepPendingFailure(std::exception_ptr e);
void VxRaisePendingFailure();
// Runs one piece of work from a toolkit event, turning the class library's exceptions into
// their message as the original system does.
void VxGuard(const std::function<void()>& fn);

// ---------------------------------------------------------------------------------------------
// Menus

struct VxMenuEntry {
    UINT id = 0;
    std::string text;
    UINT flags = 0;   // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED, ...
    HMENU popup = nullptr;
};

struct HMENU__ {
    bool alive = true;
    bool isPopup = false;
    std::vector<VxMenuEntry> items;
    HWND owner = nullptr;   // the window whose menu bar it is
    CMenu* pTemp = nullptr;
};
bool VxIsLiveMenu(HMENU h);
HMENU VxNewMenu(bool popup);
void VxDestroyMenuTree(HMENU h);
// Builds the toolkit menu bar of a frame from its menu.
void VxSyncMenuBar(HWND hFrame);
// The toolkit's identifier of a command: given out on first use from a range clear of the
// toolkit's stock identifiers (which would bring stock labels), the same for every menu.
int VxWxIdOfCommand(UINT id);
// The command of a toolkit identifier; false for identifiers that are not commands.
bool VxCommandOfWxId(int wxId, UINT& id);

// ---------------------------------------------------------------------------------------------
// Drawing objects

enum VxGdiKind { VX_GDI_PEN = 1, VX_GDI_BRUSH, VX_GDI_FONT, VX_GDI_BITMAP, VX_GDI_PALETTE, VX_GDI_RGN };

struct VxGdiObject {
    VxGdiKind kind;
    bool stock = false;
    bool alive = true;
    CGdiObject* pTemp = nullptr;
    explicit VxGdiObject(VxGdiKind k) : kind(k) {}
    virtual ~VxGdiObject() = default;
};

struct HPEN__ : VxGdiObject {
    HPEN__() : VxGdiObject(VX_GDI_PEN) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct HBRUSH__ : VxGdiObject {
    HBRUSH__() : VxGdiObject(VX_GDI_BRUSH) {}
    int style = BS_SOLID;
    COLORREF color = 0;
};

struct HFONT__ : VxGdiObject {
    HFONT__() : VxGdiObject(VX_GDI_FONT) {}
    LOGFONT lf{};
    wxFont font;
};

struct HBITMAP__ : VxGdiObject {
    HBITMAP__() : VxGdiObject(VX_GDI_BITMAP) {}
    wxBitmap bitmap;
    HDC selectedInto = nullptr;
    // The resource's device-independent form, when the bitmap came from resources.
    std::vector<BYTE> dib;
};

struct HPALETTE__ : VxGdiObject {
    HPALETTE__() : VxGdiObject(VX_GDI_PALETTE) {}
    std::vector<PALETTEENTRY> entries;
};

struct HRGN__ : VxGdiObject {
    HRGN__() : VxGdiObject(VX_GDI_RGN) {}
    RECT rect{};
};

bool VxIsLiveGdi(HGDIOBJ h);
VxGdiObject* VxGdi(HGDIOBJ h);
void VxRegisterGdi(VxGdiObject* obj);
void VxDeleteGdi(VxGdiObject* obj);
// The toolkit font for a logical font; faces the system lacks map to similar ones.
wxFont VxMakeFont(const LOGFONT& lf);
HFONT VxDefaultGuiFont();
HFONT VxFontOfTemplate(const std::string& face, int pointSize, int weight, bool italic, int charSet);
wxBitmap VxBitmapFromResource(const VxImageResource& img);
// The device-independent form of a bitmap resource (header, colour table, bits).
bool VxDibOfResource(const VxImageResource& img, std::vector<BYTE>& dib);
wxImage VxImageFromDib(const BITMAPINFO* bmi, const void* bits, int* pWidth = nullptr, int* pHeight = nullptr);

// Icons and cursors share a handle type, as in the original system.
struct HICON__ {
    bool isCursor = false;
    wxBitmap bitmap;
    wxCursor cursor;
    wxStockCursor stock = wxCURSOR_NONE;
    UINT resourceId = 0;
    bool shared = true;
};
HICON VxStockCursor(wxStockCursor id, UINT resourceId);
HCURSOR VxCurrentCursor();

// A device context: the toolkit's DC and the state the original system keeps per context.
struct HDC__ {
    wxDC* dc = nullptr;
    bool ownsDc = false;
    std::unique_ptr<wxMemoryDC> memory;   // compatible DCs
    HWND hWnd = nullptr;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP defaultBitmap = nullptr;
    HPALETTE palette = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    int mapMode = MM_TEXT;
    int rop2 = R2_COPYPEN;
    UINT textAlign = 0;
    POINT viewportOrg{0, 0};
    POINT windowOrg{0, 0};
    POINT pos{0, 0};
    bool clipped = false;
    RECT clip{};
    CDC* pTemp = nullptr;
    struct Saved {
        HPEN pen; HBRUSH brush; HFONT font; COLORREF text, bk; int bkMode; POINT vo, wo; bool clipped; RECT clip;
    };
    std::vector<Saved> saved;
};
HDC VxNewDC(wxDC* dc, bool owns, HWND hWnd);
void VxFreeDC(HDC h);
void VxApplyDCState(HDC h);

// The background brush a dialog or control gets from WM_CTLCOLOR..., with the text colours.
struct VxCtlColors {
    bool custom = false;
    wxColour text;
    wxColour back;
    bool transparent = false;
};
VxCtlColors VxQueryCtlColor(HWND hCtl, UINT ctlType);

// The class library's own texts (prompts, captions, button labels). A program's string table
// entry of the same identifier takes precedence.
CString VxLibraryString(UINT id);
// The text with %1 (and %2) replaced.
CString VxLibraryFormat(UINT id, LPCSTR arg1, LPCSTR arg2 = nullptr);
