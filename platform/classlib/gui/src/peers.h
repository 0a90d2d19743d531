// The toolkit objects behind windows and the state of controls (shared by peers.cpp and the
// control classes).
#pragma once

#include "platform/classlib/gui/src/wndimpl.h"

#include <wx/listctrl.h>
#include <wx/treectrl.h>
#include <wx/vlbox.h>

#include <string>
#include <unordered_map>
#include <vector>

struct VxEditState : VxControlState {
    UINT limit = 0;          // 0: the system's default
    bool modified = false;
    bool multiline = false;
    std::string last;        // the text before the latest change, to refuse one over the limit
    int suppress = 0;        // text changes made by the layer itself
    char passwordChar = 0;
};

struct VxListBoxItem {
    std::string text;
    DWORD_PTR data = 0;
    bool selected = false;
};

struct VxListBoxState : VxControlState {
    std::vector<VxListBoxItem> items;
    int curSel = -1;
    int caret = -1;
    int anchor = -1;
    std::vector<int> tabStops;   // dialog units
    int horizontalExtent = 0;
    int itemHeight = 0;
    bool multiple = false;
};

struct VxComboState : VxControlState {
    std::vector<DWORD_PTR> data;
    int limit = 0;
    int suppress = 0;
};

struct VxStaticState : VxControlState {
    HICON icon = nullptr;
    HBITMAP bitmap = nullptr;
};

struct VxButtonState : VxControlState {
    HICON icon = nullptr;
    HBITMAP bitmap = nullptr;
    int check = 0;
    bool pushed = false;
};

struct VxProgressState : VxControlState {
    int lower = 0;
    int upper = 100;
    int pos = 0;
    int step = 10;
};

struct VxListCell {
    std::string text;
    int image = -1;
};

// A row of a list control: the list keeps its rows itself and the toolkit only shows them, so
// filling, sorting and reading a long list never waits on the toolkit's own items.
struct VxListRow {
    std::vector<VxListCell> cells;   // the item, then its sub-items (as far as they were set)
    LPARAM param = 0;
    UINT state = 0;                  // LVIS_SELECTED, LVIS_CUT, LVIS_DROPHILITED
};

struct VxListCtrlState : VxControlState {
    std::vector<VxListRow> rows;
    int focus = -1;                  // the row with the focus
    HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
    UINT callbackMask = 0;
    int programmatic = 0;
    COLORREF bkColor = CLR_NONE;
    COLORREF textColor = CLR_NONE;
    COLORREF textBkColor = CLR_NONE;
};

struct VxTreeState : VxControlState {
    wxTreeItemId root;       // the hidden root whose children are the top-level items
    HTREEITEM dropHilite = nullptr;
    HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
    int programmatic = 0;
    int deleting = 0;
};

struct VxTabItem {
    std::string text;
    int image = -1;
    LPARAM param = 0;
};

struct VxTabState : VxControlState {
    std::vector<VxTabItem> items;
    int curSel = -1;
    int focus = -1;
    HIMAGELIST images = nullptr;
    SIZE padding{6, 3};
    SIZE fixedSize{0, 0};
    std::vector<wxRect> rects;   // computed with the last paint or layout
};

template <class T>
T* VxStateOf(HWND h)
{
    if (!VxIsLive(h) || !h->state)
        return nullptr;
    return dynamic_cast<T*>(h->state.get());
}

// The list control's peer. In report view it is virtual: it asks for the rows it paints, and
// measures no text when rows come and go. The toolkit shows the other views only from items of
// its own; there it holds copies of the rows. A handler on its item area brings what the mouse
// and keys did to the selection into the rows (VxSyncListSelection).
class VxListWindow : public wxListCtrl {
public:
    VxListWindow(wxWindow* parent, HWND h, long style);
    ~VxListWindow() override;
    bool IsVirtualView() const { return HasFlag(wxLC_VIRTUAL); }

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;
    int OnGetItemColumnImage(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    const VxListCell* Cell(long item, long column) const;
    HWND m_h;
    wxEvtHandler* m_input = nullptr;
    mutable wxItemAttr m_dropHilite;
};

// Takes the selection and focus the user gave the peer into the rows, with the parent's
// LVN_ITEMCHANGED for each row whose selection changed, and for the row that took the focus
// when the peer's notice (noticeRow, -1 for none) says so.
void VxSyncListSelection(HWND h, int focusNoticeRow);
// The peer's style for a list control's style (its view, selection, header, label editing).
long VxListStyle(DWORD style);
// Shows the rows in the view of the list's style, after the style changed.
void VxApplyListView(HWND h);

// The tree peer sorts children by text without regard to case, as the system's tree does.
class VxTreeWindow : public wxTreeCtrl {
public:
    VxTreeWindow(wxWindow* parent, long style) : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style) {}
    int OnCompareItems(const wxTreeItemId& a, const wxTreeItemId& b) override
    {
        return GetItemText(a).CmpNoCase(GetItemText(b));
    }
};

// A click on a tab, as the mouse gives it (with the parent's notices).
void VxClickTab(HWND hTab, int index);
// The height of a tab control's band of tabs.
int VxTabBandHeight(HWND h);
// A click on a button, as the mouse gives it: automatic buttons change their state, and the
// parent gets the click notice.
void VxClickButton(HWND h);

// The list box and tab peers are drawn by the layer.
class VxListBoxWindow;
class VxTabWindow;
void VxRefreshListBox(HWND h);
void VxLayoutTabs(HWND h);

// wx tree items behind handles
inline HTREEITEM VxTreeHandle(const wxTreeItemId& id) { return static_cast<HTREEITEM>(id.GetID()); }
inline wxTreeItemId VxTreeItem(HTREEITEM h) { return wxTreeItemId(static_cast<void*>(h)); }

// The item data of a tree item.
LPARAM VxTreeItemParam(wxTreeItemData* data);

// Image lists
wxImageList* VxWxImageList(HIMAGELIST h);

// The device context a window's paint event made, for CPaintDC.
HDC VxCurrentPaintDC(HWND h);
// Draws a window's own default contents (statics, tabs, panels' backgrounds).
void VxPaintDefault(HWND h, HDC hdc);
// Draws text the way the system's DrawText does, on a toolkit DC (used by the layer's own
// controls); returns the height.
int VxDrawText(wxDC& dc, const std::string& text, wxRect rc, UINT format, int tabWidth = 0);

// Files dropped on a window
struct HDROP__ {
    std::vector<std::string> files;
    POINT pt{0, 0};
    bool client = true;
};
