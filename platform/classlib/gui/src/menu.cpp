// Menus and accelerators: the layer's own menu model, mirrored into the toolkit's menu bar.
#include "platform/classlib/gui/src/wndimpl.h"

#include "platform/classlib/gui/testhooks.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

// Keeps menus as trees of entries and builds wxWidgets menus from them. The menu calls find an
// entry with EntryOf and edit the model; adding, replacing or removing an entry of a window's bar
// rebuilds the toolkit bar at once, while a popup's contents are brought up to date when it opens,
// after the window has handled WM_INITMENUPOPUP. Choices come back through a two-way map between
// command ids and toolkit ids and reach the frame as WM_COMMAND. A set of live handles lets stale
// ones be turned away, accelerators share the id map, and CMenu wraps the handle functions.
struct HACCEL__ {
    std::vector<ACCEL> entries;
};

namespace {

std::unordered_set<HMENU>& LiveMenus()
{
    // Allocated once and not deleted, so the set still exists when CMenu objects with static
    // lifetime are destroyed at program exit and look their handles up.
    static auto* s = new std::unordered_set<HMENU>;
    return *s;
}

// The toolkit menus of each frame's bar, to find the model of a menu the toolkit opened.
std::unordered_map<wxMenu*, HMENU>& WxMenus()
{
    static auto* m = new std::unordered_map<wxMenu*, HMENU>;
    return *m;
}

// Finds an entry by position or by command id, as MF_BYPOSITION in nFlags decides. On success
// pOwner and pIndex tell which menu holds the entry and where, and that menu can be a nested popup
// rather than h. The pointer returned points into the owner's vector, so it is valid until entries
// are added to or removed from that menu.
VxMenuEntry* EntryOf(HMENU h, UINT nItem, UINT nFlags, HMENU* pOwner = nullptr, size_t* pIndex = nullptr)
{
    if (!VxIsLiveMenu(h))
        return nullptr;
    if (nFlags & MF_BYPOSITION) {
        // nItem is unsigned, so a position of -1 arrives as a huge number and is turned away here
        // too.
        if (nItem >= h->items.size())
            return nullptr;
        if (pOwner) *pOwner = h;
        if (pIndex) *pIndex = nItem;
        return &h->items[nItem];
    }
    // By command: this menu, then its popups, as the system searches.
    for (size_t i = 0; i < h->items.size(); ++i) {
        VxMenuEntry& e = h->items[i];
        // Popups and separators are passed over, so they can be reached by position but not by
        // command id.
        if (!(e.flags & MF_POPUP) && !(e.flags & MF_SEPARATOR) && e.id == nItem) {
            if (pOwner) *pOwner = h;
            if (pIndex) *pIndex = i;
            return &e;
        }
    }
    // The popups are searched after all direct entries, depth first: an id present both here and
    // in a popup resolves to the one here.
    for (VxMenuEntry& e : h->items)
        if ((e.flags & MF_POPUP) && e.popup)
            if (VxMenuEntry* found = EntryOf(e.popup, nItem, nFlags, pOwner, pIndex))
                return found;
    return nullptr;
}

// Looks one level deep: a popup directly on a window's bar gives that bar, while a nested or free
// popup gives itself.
HMENU RootOf(HMENU h)
{
    // The bar a popup belongs to, when it belongs to one.
    for (HMENU m : LiveMenus())
        if (m->owner)
            for (const VxMenuEntry& e : m->items)
                if (e.popup == h)
                    return m;
    return h;
}

// A change of a bar's own entries shows at once; a popup's items are laid out again when it
// drops down.
void Changed(HMENU h)
{
    // The owner is set by SetMenu, so for a popup or a menu not yet given to a window this does
    // nothing.
    if (VxIsLiveMenu(h) && h->owner && VxIsLive(h->owner))
        VxSyncMenuBar(h->owner);
}

// Copies a template into a new live menu, depth first. The copy shares nothing with the template,
// so a program can change or destroy it and load the same template again.
HMENU BuildMenu(const std::vector<VxMenuItem>& items, bool popup)
{
    HMENU h = VxNewMenu(popup);
    for (const VxMenuItem& it : items) {
        VxMenuEntry e;
        e.id = it.id;
        e.text = it.text;
        e.flags = it.flags;
        if (it.flags & MF_POPUP)
            e.popup = BuildMenu(it.items, true);
        h->items.push_back(e);
    }
    return h;
}

// The label the toolkit shows: the key text after a tab only when the toolkit understands it,
// since the keys themselves are the accelerator table's.
wxString WxLabel(const std::string& text)
{
    // For "Cu&t\tCtrl+X" the tab is at 4, main is "Cu&t" and key is "Ctrl+X". Without a tab,
    // substr with npos takes the whole text and key stays empty.
    size_t tab = text.find('\t');
    std::string main = text.substr(0, tab);
    std::string key = tab == std::string::npos ? std::string() : text.substr(tab + 1);
    std::string out;
    for (size_t i = 0; i < main.size(); ++i) {
        if (main[i] == '&' && i + 1 < main.size() && main[i + 1] == '&') {
            out += "&&";
            ++i;
        } else {
            out += main[i];
        }
    }
    wxString label = VxW(out);
    if (!key.empty()) {
        wxAcceleratorEntry probe;
        // The parser expects the key after a tab, as in a full label. A key it can't read is set
        // off by spaces instead, so it is still shown but not taken for an accelerator.
        if (probe.FromString(VxW("\t" + key)))
            label += "\t" + VxW(key);
        else
            label += "    " + VxW(key);
    }
    return label;
}

// Drops a toolkit menu and its submenus from the map. It has to run while they still exist, since
// it walks their items; an entry left behind could later match a new wxMenu at the same address.
void ForgetMenu(wxMenu* menu)
{
    WxMenus().erase(menu);
    for (size_t i = 0; i < menu->GetMenuItemCount(); ++i)
        if (wxMenuItem* item = menu->FindItemByPosition(i))
            if (item->GetSubMenu())
                ForgetMenu(item->GetSubMenu());
}

wxMenu* BuildWxMenu(HMENU h);

// Lays out a toolkit menu's items from the model; checked items are check items.
void FillWxMenu(wxMenu* menu, HMENU h)
{
    // Takes the item at position 0 until none is left, because the rest move up after each
    // removal.
    while (menu->GetMenuItemCount() > 0) {
        wxMenuItem* item = menu->FindItemByPosition(0);
        if (item->GetSubMenu())
            ForgetMenu(item->GetSubMenu());
        // Destroy also deletes the item's submenu, which is why the submenu is forgotten first.
        menu->Destroy(item);
    }
    WxMenus()[menu] = h;
    for (const VxMenuEntry& e : h->items) {
        if (e.flags & MF_SEPARATOR) {
            menu->AppendSeparator();
        } else if (e.flags & MF_POPUP) {
            // A popup entry with no menu still gets an empty toolkit menu, so positions in the
            // toolkit menu match those in the model.
            wxMenu* sub = e.popup ? BuildWxMenu(e.popup) : new wxMenu;
            wxMenuItem* item = menu->AppendSubMenu(sub, WxLabel(e.text));
            item->Enable(!(e.flags & (MF_GRAYED | MF_DISABLED)));
        } else {
            // The kind of an item is fixed when it is made, and a plain item can't show a check.
            // An entry that gains a check later therefore makes SameLayout fail and the menu is
            // laid out again.
            bool check = (e.flags & MF_CHECKED) != 0;
            wxMenuItem* item = menu->Append(VxWxIdOfCommand(e.id), WxLabel(e.text), wxString(),
                                            check ? wxITEM_CHECK : wxITEM_NORMAL);
            if (check)
                item->Check(true);
            item->Enable(!(e.flags & (MF_GRAYED | MF_DISABLED)));
        }
    }
}

wxMenu* BuildWxMenu(HMENU h)
{
    auto* menu = new wxMenu;
    FillWxMenu(menu, h);
    return menu;
}

// Whether a toolkit menu still has the model's items, kinds and checks.
bool SameLayout(HMENU h, wxMenu* menu)
{
    if (menu->GetMenuItemCount() != h->items.size())
        return false;
    for (size_t i = 0; i < h->items.size(); ++i) {
        const VxMenuEntry& e = h->items[i];
        wxMenuItem* item = menu->FindItemByPosition(i);
        if (!item)
            return false;
        if (((e.flags & MF_SEPARATOR) != 0) != item->IsSeparator())
            return false;
        if (((e.flags & MF_POPUP) != 0) != (item->GetSubMenu() != nullptr))
            return false;
        // A submenu that was made for a null popup is not in the map; the lookup then yields a
        // null handle, which equals e.popup and counts as a match.
        if ((e.flags & MF_POPUP) && WxMenus()[item->GetSubMenu()] != e.popup)
            return false;
        if (!(e.flags & (MF_POPUP | MF_SEPARATOR))) {
            if (item->GetId() != VxWxIdOfCommand(e.id))
                return false;
            // The test goes one way: an unchecked entry may sit on a check item, so clearing a
            // check does not force a new layout.
            if (((e.flags & MF_CHECKED) != 0) && !item->IsCheckable())
                return false;
        }
    }
    return true;
}

void ForgetWxMenus(wxMenuBar* bar)
{
    if (!bar)
        return;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        ForgetMenu(bar->GetMenu(i));
}

// Applies the model's states to the toolkit's items of one menu.
void ApplyStates(HMENU h, wxMenu* menu)
{
    if (!VxIsLiveMenu(h) || !menu)
        return;
    if (!SameLayout(h, menu)) {
        // Laying out anew sets the checks, enabled states and labels as well, so nothing is left
        // to apply.
        FillWxMenu(menu, h);
        return;
    }
    // Handles one level; a submenu gets its own pass when it opens.
    size_t count = std::min(static_cast<size_t>(menu->GetMenuItemCount()), h->items.size());
    for (size_t i = 0; i < count; ++i) {
        const VxMenuEntry& e = h->items[i];
        wxMenuItem* item = menu->FindItemByPosition(i);
        if (!item || item->IsSeparator())
            continue;
        bool enable = !(e.flags & (MF_GRAYED | MF_DISABLED));
        // Each state is compared before it is set, so an unchanged item causes no work in the
        // toolkit.
        if (item->IsEnabled() != enable)
            item->Enable(enable);
        if (item->IsCheckable() && item->IsChecked() != ((e.flags & MF_CHECKED) != 0))
            item->Check((e.flags & MF_CHECKED) != 0);
        wxString label = WxLabel(e.text);
        if (item->GetItemLabel() != label)
            item->SetItemLabel(label);
    }
}

int g_popupAnswerId = -1;

} // namespace

// Tests the handle's value against the set without reading through it, so it can be asked about a
// handle whose menu is already deleted.
bool VxIsLiveMenu(HMENU h) { return h && LiveMenus().count(h) != 0; }

// Registers the menu as live, without which the other calls would refuse the handle. The caller
// owns it until it goes to DestroyMenu or becomes a popup of another menu.
HMENU VxNewMenu(bool popup)
{
    HMENU h = new HMENU__;
    h->isPopup = popup;
    LiveMenus().insert(h);
    return h;
}

// Destroys a menu with all its nested popups. A handle that is null or already destroyed is
// ignored, so an entry whose popup went earlier does no harm.
void VxDestroyMenuTree(HMENU h)
{
    if (!VxIsLiveMenu(h))
        return;
    for (VxMenuEntry& e : h->items)
        if (e.popup)
            VxDestroyMenuTree(e.popup);
    h->items.clear();
    h->alive = false;
    // Taken out of the set before the wrapper is deleted, so code that runs from here on sees the
    // handle as dead.
    LiveMenus().erase(h);
    if (h->pTemp) {
        // The wrapper's handle is cleared first so that its destructor finds no menu and does not
        // try to destroy this one again.
        h->pTemp->m_hMenu = nullptr;
        delete h->pTemp;
    }
    delete h;
}

// Rebuilds the whole toolkit bar from the window's menu, or removes the bar when the window has no
// live menu. The test of the peer's kind is what makes the cast to wxFrame valid.
void VxSyncMenuBar(HWND hFrame)
{
    if (!VxIsLive(hFrame) || !hFrame->wx || hFrame->kind != VX_PEER_FRAME)
        return;
    auto* frame = static_cast<wxFrame*>(hFrame->wx);
    wxMenuBar* old = frame->GetMenuBar();
    HMENU h = hFrame->menu;
    if (!VxIsLiveMenu(h)) {
        if (old) {
            ForgetWxMenus(old);
            frame->SetMenuBar(nullptr);
            delete old;
        }
        return;
    }
    auto* bar = new wxMenuBar;
    for (const VxMenuEntry& e : h->items) {
        // Just the popups go on the bar; a plain command or separator at the top level stays in
        // the model without being shown.
        if (e.flags & MF_POPUP) {
            wxMenu* sub = e.popup ? BuildWxMenu(e.popup) : new wxMenu;
            bar->Append(sub, WxLabel(e.text));
        }
    }
    // pos counts popups alone, because the bar holds nothing else: with popup, command, popup in
    // the model, the entries at 0 and 2 are the bar's 0 and 1.
    for (size_t i = 0, pos = 0; i < h->items.size(); ++i)
        if (h->items[i].flags & MF_POPUP) {
            bar->EnableTop(pos, !(h->items[i].flags & (MF_GRAYED | MF_DISABLED)));
            ++pos;
        }
    // The new menus were built while the old ones still existed, so their addresses differ and
    // forgetting the old ones can't drop a new entry. The old bar is deleted last, after the frame
    // has let go of it.
    if (old)
        ForgetWxMenus(old);
    frame->SetMenuBar(bar);
    delete old;
    // The bar takes room from the client area; the frame lays out its children anew.
    VxTopLevelSized(hFrame);
}

void VxMenuOpened(HWND hFrame, wxMenu* menu)
{
    // A menu that is not in the map was not built from the model, so the window gets no message
    // for it.
    auto it = WxMenus().find(menu);
    if (it == WxMenus().end() || !VxIsLive(hFrame))
        return;
    HMENU h = it->second;
    if (!VxIsLiveMenu(h))
        return;
    // The index is the popup's place in the model's bar, counting commands and separators too. It
    // stays 0 for a nested popup, as RootOf then returns the popup itself.
    UINT index = 0;
    HMENU root = RootOf(h);
    if (VxIsLiveMenu(root))
        for (size_t i = 0; i < root->items.size(); ++i)
            if (root->items[i].popup == h)
                index = static_cast<UINT>(i);
    // The frame runs the items' update rules here, as it does when a menu drops down.
    VxSend(hFrame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), MAKELPARAM(index, FALSE));
    // The handlers that just ran may have destroyed the menu, so it is looked up again before its
    // states are read.
    if (VxIsLiveMenu(h))
        ApplyStates(h, menu);
}

namespace {
const int kFirstCommandWxId = 10000;   // above the toolkit's stock range, below its limit 0x7fff
// The two maps are filled together and mirror each other, and entries are not removed, so a
// command keeps its toolkit id for the whole run.
struct CommandIds {
    std::map<UINT, int> byCommand;
    std::map<int, UINT> byWxId;
    int next = kFirstCommandWxId;
};
CommandIds& Commands()
{
    static CommandIds ids;
    return ids;
}
} // namespace

// Gives a command its toolkit id, taking the next free one on first use: the first command asked
// for gets 10000, the next new one 10001. Once the range is used up, new commands get wxID_ANY,
// which is not recorded and so can't be turned back into a command.
int VxWxIdOfCommand(UINT id)
{
    CommandIds& c = Commands();
    auto it = c.byCommand.find(id);
    if (it != c.byCommand.end())
        return it->second;
    // 22767 distinct commands fit; a program has a few hundred.
    int wxId = c.next < 0x7fff ? c.next++ : wxID_ANY;
    if (wxId != wxID_ANY) {
        c.byCommand[id] = wxId;
        c.byWxId[wxId] = id;
    }
    return wxId;
}

// Leaves id untouched when the toolkit id is unknown, so callers must test the result or set id
// beforehand.
bool VxCommandOfWxId(int wxId, UINT& id)
{
    CommandIds& c = Commands();
    auto it = c.byWxId.find(wxId);
    if (it == c.byWxId.end())
        return false;
    id = it->second;
    return true;
}

void VxMenuHighlight(HWND hFrame, int wxId)
{
    UINT id = 0;
    // An id that belongs to no command is sent as 0, so the frame still hears that the highlight
    // has moved off a command.
    if (!VxCommandOfWxId(wxId, id))
        id = 0;
    VxSend(hFrame, WM_MENUSELECT, MAKEWPARAM(id, 0), 0);
}

// Turns a toolkit menu event into WM_COMMAND. Ids that were not handed out by VxWxIdOfCommand are
// dropped. The command travels in the low word, so it must fit in 16 bits.
void VxFrameMenuCommand(HWND hFrame, int wxId)
{
    if (wxId == g_popupAnswerId)
        return;
    UINT id = 0;
    if (!VxCommandOfWxId(wxId, id))
        return;
    // Menu and accelerator commands carry no control handle.
    VxSend(hFrame, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// ---------------------------------------------------------------------------------------------
// Free functions

HMENU CreateMenu() { return VxNewMenu(false); }
HMENU CreatePopupMenu() { return VxNewMenu(true); }

BOOL DestroyMenu(HMENU hMenu)
{
    if (!VxIsLiveMenu(hMenu))
        return FALSE;
    VxDestroyMenuTree(hMenu);
    return TRUE;
}

// Accepts integer resource ids, not names. The given module is searched first, then the lookup is
// repeated without a module. The result is a new menu on each call, and the caller owns it.
HMENU LoadMenu(HINSTANCE hInstance, LPCSTR lpMenuName)
{
    if (!lpMenuName || !IS_INTRESOURCE(lpMenuName))
        return nullptr;
    UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpMenuName));
    const VxMenuTemplate* t = hInstance ? VxFindMenuTemplate(id, hInstance) : nullptr;
    if (!t)
        t = VxFindMenuTemplate(id);
    if (!t)
        return nullptr;
    return BuildMenu(t->items, false);
}

BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    if (!VxIsLiveMenu(hMenu))
        return FALSE;
    VxMenuEntry e;
    // These bits tell how the call is to work and are not states of the entry, so they are not
    // stored with it.
    e.flags = uFlags & ~(MF_BYPOSITION | MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
    if (uFlags & MF_POPUP) {
        // For a popup, uIDNewItem carries the handle of the submenu. The entry refers to that same
        // menu without copying it, and destroying the parent destroys it too.
        e.popup = reinterpret_cast<HMENU>(uIDNewItem);
        if (VxIsLiveMenu(e.popup))
            e.popup->isPopup = true;
    } else if (!(uFlags & MF_SEPARATOR)) {
        e.id = static_cast<UINT>(uIDNewItem);
    }
    // With MF_BITMAP or MF_OWNERDRAW the pointer is not a string, so it must not be read as text.
    if (!(uFlags & MF_SEPARATOR) && lpNewItem && !(uFlags & (MF_BITMAP | MF_OWNERDRAW)))
        e.text = lpNewItem;
    hMenu->items.push_back(e);
    Changed(hMenu);
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu) { return VxIsLiveMenu(hMenu) ? static_cast<int>(hMenu->items.size()) : -1; }

// Returns -1 for a bad position and for a popup, which has no command id, and 0 for a separator.
UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    if (!VxIsLiveMenu(hMenu) || nPos < 0 || static_cast<size_t>(nPos) >= hMenu->items.size())
        return static_cast<UINT>(-1);
    const VxMenuEntry& e = hMenu->items[static_cast<size_t>(nPos)];
    if (e.flags & MF_POPUP)
        return static_cast<UINT>(-1);
    return (e.flags & MF_SEPARATOR) ? 0 : e.id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos)
{
    if (!VxIsLiveMenu(hMenu) || nPos < 0 || static_cast<size_t>(nPos) >= hMenu->items.size())
        return nullptr;
    const VxMenuEntry& e = hMenu->items[static_cast<size_t>(nPos)];
    return (e.flags & MF_POPUP) ? e.popup : nullptr;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    VxMenuEntry* e = EntryOf(hMenu, uId, uFlags);
    if (!e)
        return static_cast<UINT>(-1);
    UINT state = e->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_MENUBREAK |
                             MF_MENUBARBREAK | MF_HILITE | MF_DEFAULT);
    // For a popup the low byte keeps the flags and the bits above it hold the number of entries: a
    // grayed popup (0x11) with 3 entries gives 0x311.
    if ((e->flags & MF_POPUP) && VxIsLiveMenu(e->popup))
        state = (state & 0xFF) | (static_cast<UINT>(e->popup->items.size()) << 8);
    return state;
}

// uCheck carries both the way to search and the new state. Returns the earlier state, or -1 if
// there is no such entry. The toolkit item is not touched; ApplyStates carries the check over when
// the menu opens.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck)
{
    HMENU owner = nullptr;
    VxMenuEntry* e = EntryOf(hMenu, uIDCheckItem, uCheck, &owner);
    if (!e)
        return static_cast<DWORD>(-1);
    DWORD old = (e->flags & MF_CHECKED) ? MF_CHECKED : MF_UNCHECKED;
    if (uCheck & MF_CHECKED)
        e->flags |= MF_CHECKED;
    else
        e->flags &= ~MF_CHECKED;
    return old;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    HMENU owner = nullptr;
    VxMenuEntry* e = EntryOf(hMenu, uIDEnableItem, uEnable, &owner);
    if (!e)
        return -1;
    BOOL old = static_cast<BOOL>(e->flags & (MF_GRAYED | MF_DISABLED));
    // Both bits are replaced together, so passing MF_ENABLED, which is 0, clears gray and disabled
    // alike.
    e->flags = (e->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    // A top-level entry of a bar shows at once; items show when their menu drops down.
    if (VxIsLiveMenu(owner) && owner->owner && (e->flags & MF_POPUP) && VxIsLive(owner->owner) && owner->owner->wx) {
        auto* frame = static_cast<wxFrame*>(owner->owner->wx);
        if (wxMenuBar* bar = frame->GetMenuBar()) {
            // Turns the entry's place in the model into its place on the bar by counting the
            // popups before it, matching the way VxSyncMenuBar builds the bar.
            size_t pos = 0;
            for (VxMenuEntry& x : owner->items) {
                if (&x == e)
                    break;
                if (x.flags & MF_POPUP)
                    ++pos;
            }
            if (pos < bar->GetMenuCount())
                bar->EnableTop(pos, !(e->flags & (MF_GRAYED | MF_DISABLED)));
        }
    }
    return old;
}

HMENU GetMenu(HWND hWnd) { return VxIsLive(hWnd) && VxIsLiveMenu(hWnd->menu) ? hWnd->menu : nullptr; }

// Gives a top-level window a menu bar; child windows are refused. The earlier menu is released but
// not destroyed, so it is the caller's to reuse or destroy. A null hMenu removes the bar.
BOOL SetMenu(HWND hWnd, HMENU hMenu)
{
    if (!VxIsLive(hWnd) || (hWnd->style & WS_CHILD))
        return FALSE;
    // The owner is compared so that a menu since given to another window keeps its new owner.
    // Clearing comes before setting, so passing the same menu again works too.
    if (VxIsLiveMenu(hWnd->menu) && hWnd->menu->owner == hWnd)
        hWnd->menu->owner = nullptr;
    hWnd->menu = hMenu;
    if (VxIsLiveMenu(hMenu))
        hMenu->owner = hWnd;
    VxSyncMenuBar(hWnd);
    return TRUE;
}

BOOL DrawMenuBar(HWND hWnd)
{
    if (!VxIsLive(hWnd))
        return FALSE;
    VxSyncMenuBar(hWnd);
    return TRUE;
}

HMENU GetSystemMenu(HWND hWnd, BOOL)
{
    // The window's own menu of window commands: Close, Move, Minimize, ...
    static std::unordered_map<HWND, HMENU>* menus = new std::unordered_map<HWND, HMENU>;
    if (!VxIsLive(hWnd))
        return nullptr;
    // One menu is kept per window and handed out again, so changes made to it last. It is built
    // anew if it was destroyed in the meantime.
    auto it = menus->find(hWnd);
    if (it != menus->end() && VxIsLiveMenu(it->second))
        return it->second;
    HMENU m = VxNewMenu(true);
    AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    (*menus)[hWnd] = m;
    return m;
}

// The close box follows the Close item of the window's own menu.
bool VxSystemCloseEnabled(HWND hWnd)
{
    HMENU m = GetSystemMenu(hWnd, FALSE);
    UINT state = GetMenuState(m, SC_CLOSE, MF_BYCOMMAND);
    // -1 has to be tested first: it has all bits set and would otherwise read as grayed. A missing
    // Close item thus counts as enabled.
    return state == static_cast<UINT>(-1) || !(state & (MF_GRAYED | MF_DISABLED));
}

// Takes integer ids and searches like LoadMenu, but returns the same handle each time for the same
// table. The cached handles are shared, so they must not be deleted by a caller.
HACCEL LoadAccelerators(HINSTANCE hInstance, LPCSTR lpTableName)
{
    if (!lpTableName || !IS_INTRESOURCE(lpTableName))
        return nullptr;
    UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpTableName));
    const VxAcceleratorTable* t = hInstance ? VxFindAcceleratorTable(id, hInstance) : nullptr;
    if (!t)
        t = VxFindAcceleratorTable(id);
    if (!t)
        return nullptr;
    static std::map<const VxAcceleratorTable*, HACCEL>* cache = new std::map<const VxAcceleratorTable*, HACCEL>;
    auto it = cache->find(t);
    if (it != cache->end())
        return it->second;
    auto* a = new HACCEL__;
    a->entries = t->entries;
    (*cache)[t] = a;
    return a;
}

namespace {
// Translates a virtual key to the toolkit's key code, or gives 0 for a key with no counterpart
// here. Letters and digits have the same codes on both sides.
int WxKeyOfVirtual(WORD vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    switch (vk) {
    case VK_BACK: return WXK_BACK;
    case VK_TAB: return WXK_TAB;
    case VK_RETURN: return WXK_RETURN;
    case VK_ESCAPE: return WXK_ESCAPE;
    case VK_SPACE: return WXK_SPACE;
    case VK_PRIOR: return WXK_PAGEUP;
    case VK_NEXT: return WXK_PAGEDOWN;
    case VK_END: return WXK_END;
    case VK_HOME: return WXK_HOME;
    case VK_LEFT: return WXK_LEFT;
    case VK_UP: return WXK_UP;
    case VK_RIGHT: return WXK_RIGHT;
    case VK_DOWN: return WXK_DOWN;
    case VK_INSERT: return WXK_INSERT;
    case VK_DELETE: return WXK_DELETE;
    case VK_MULTIPLY: return WXK_NUMPAD_MULTIPLY;
    case VK_ADD: return WXK_NUMPAD_ADD;
    case VK_SUBTRACT: return WXK_NUMPAD_SUBTRACT;
    case VK_DIVIDE: return WXK_NUMPAD_DIVIDE;
    case VK_DECIMAL: return WXK_NUMPAD_DECIMAL;
    default:
        // The function keys and the numeric pad are consecutive on both sides, so an offset is
        // enough: VK_F5 is 4 past VK_F1 and becomes WXK_F1 + 4.
        if (vk >= VK_F1 && vk <= VK_F12)
            return WXK_F1 + (vk - VK_F1);
        if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
            return WXK_NUMPAD0 + (vk - VK_NUMPAD0);
        return 0;
    }
}
} // namespace

// Gives a frame the toolkit form of its accelerator table.
void VxApplyAccelerators(HWND hFrame, HACCEL hAccel)
{
    if (!VxIsLive(hFrame) || !hFrame->wx || !hAccel)
        return;
    std::vector<wxAcceleratorEntry> entries;
    for (const ACCEL& a : hAccel->entries) {
        int flags = 0;
        int key = 0;
        // Ctrl and Shift are read for virtual keys; for a character entry they are already part of
        // the character.
        if (a.fVirt & FVIRTKEY) {
            key = WxKeyOfVirtual(a.key);
            if (a.fVirt & FCONTROL) flags |= wxACCEL_CTRL;
            if (a.fVirt & FSHIFT) flags |= wxACCEL_SHIFT;
        } else if (a.key > 0 && a.key < 27) {
            // Characters 1 to 26 are Ctrl+A to Ctrl+Z: 3 gives 'A' + 2, which is Ctrl+C.
            key = 'A' + a.key - 1;   // a control character
            flags |= wxACCEL_CTRL;
        } else {
            key = a.key;
        }
        if (a.fVirt & FALT) flags |= wxACCEL_ALT;
        // A key without a translation is left out, and if no entry remains the window keeps the
        // table it had.
        if (key)
            entries.emplace_back(flags, key, VxWxIdOfCommand(a.cmd));
    }
    if (!entries.empty())
        hFrame->wx->SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

// ---------------------------------------------------------------------------------------------
// CMenu

IMPLEMENT_DYNCREATE(CMenu, CObject)

CMenu::~CMenu()
{
    // A menu that is a window's menu bar belongs to the window; anything else goes with us.
    if (VxIsLiveMenu(m_hMenu) && m_hMenu->pTemp != this && !m_hMenu->owner)
        DestroyMenu();
}

HMENU CMenu::GetSafeHmenu() const
{
    // The volatile copy keeps the null test in place: a compiler may assume that this is not null
    // and drop a direct comparison.
    const void* volatile self = this;
    return self ? m_hMenu : nullptr;
}

// Returns the one wrapper kept with the menu, making it on first use. The menu owns it and deletes
// it when destroyed, so callers must neither delete it nor keep it longer than the menu.
CMenu* CMenu::FromHandle(HMENU hMenu)
{
    if (!VxIsLiveMenu(hMenu))
        return nullptr;
    if (!hMenu->pTemp) {
        hMenu->pTemp = new CMenu;
        hMenu->pTemp->m_hMenu = hMenu;
    }
    return hMenu->pTemp;
}

// Takes over a live handle and refuses a dead or null one, which is how a failed create or load
// turns into FALSE. The handle held before is replaced without being destroyed, so call this on an
// empty CMenu.
BOOL CMenu::Attach(HMENU hMenu)
{
    if (!VxIsLiveMenu(hMenu))
        return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

// Gives up the handle without destroying the menu. Call it after appending this menu as a popup of
// another: a popup has no window as owner, so the destructor would otherwise destroy it under its
// parent.
HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT nIDResource) { return LoadMenu(MAKEINTRESOURCE(nIDResource)); }
BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName) { return Attach(::LoadMenu(nullptr, lpszResourceName)); }

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    HMENU h = Detach();
    // The menu deletes its wrapper when it goes, so if this object is that wrapper the link is cut
    // first; otherwise the object would be deleted inside its own method.
    if (VxIsLiveMenu(h) && h->pTemp == this)
        h->pTemp = nullptr;
    return ::DestroyMenu(h);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return ::AppendMenu(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

// Inserts before the entry that nPosition names. When searching by command, the new entry goes
// into whichever popup holds the match, not necessarily into this menu.
BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    if (!VxIsLiveMenu(m_hMenu))
        return FALSE;
    HMENU owner = m_hMenu;
    size_t index = m_hMenu->items.size();
    if (nFlags & MF_BYPOSITION) {
        // -1 means at the end, and a larger position is cut to the size: 7 in a menu of 3 entries
        // gives 3, which appends.
        if (nPosition != static_cast<UINT>(-1))
            index = std::min<size_t>(nPosition, m_hMenu->items.size());
    } else if (!EntryOf(m_hMenu, nPosition, MF_BYCOMMAND, &owner, &index)) {
        return FALSE;
    }
    VxMenuEntry e;
    e.flags = nFlags & ~(MF_BYPOSITION);
    if (nFlags & MF_POPUP)
        e.popup = reinterpret_cast<HMENU>(nIDNewItem);
    else if (!(nFlags & MF_SEPARATOR))
        e.id = static_cast<UINT>(nIDNewItem);
    if (lpszNewItem && !(nFlags & MF_SEPARATOR))
        e.text = lpszNewItem;
    owner->items.insert(owner->items.begin() + static_cast<long>(index), e);
    Changed(owner);
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    HMENU owner = nullptr;
    VxMenuEntry* e = EntryOf(m_hMenu, nPosition, nFlags, &owner);
    if (!e)
        return FALSE;
    // Noted before the entry is overwritten, as the old popup can't be reached through it
    // afterwards.
    HMENU oldPopup = (e->flags & MF_POPUP) ? e->popup : nullptr;
    e->flags = nFlags & ~(MF_BYPOSITION);
    if (nFlags & MF_POPUP) {
        e->popup = reinterpret_cast<HMENU>(nIDNewItem);
        e->id = 0;
    } else {
        e->popup = nullptr;
        e->id = (nFlags & MF_SEPARATOR) ? 0 : static_cast<UINT>(nIDNewItem);
        // A popup replaced by an item is destroyed, as the system does.
        if (oldPopup && oldPopup != reinterpret_cast<HMENU>(nIDNewItem))
            ::DestroyMenu(oldPopup);
    }
    e->text = (lpszNewItem && !(nFlags & MF_SEPARATOR)) ? lpszNewItem : "";
    Changed(owner);
    return TRUE;
}

// Takes the entry out but leaves a popup alive, unlike DeleteMenu. The caller must hold the
// popup's handle already to reuse or destroy it.
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    HMENU owner = nullptr;
    size_t index = 0;
    if (!EntryOf(m_hMenu, nPosition, nFlags, &owner, &index))
        return FALSE;
    owner->items.erase(owner->items.begin() + static_cast<long>(index));
    Changed(owner);
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    HMENU owner = nullptr;
    size_t index = 0;
    VxMenuEntry* e = EntryOf(m_hMenu, nPosition, nFlags, &owner, &index);
    if (!e)
        return FALSE;
    // Read before the erase, which invalidates e. The popup is then destroyed once no entry of
    // this menu refers to it.
    HMENU popup = (e->flags & MF_POPUP) ? e->popup : nullptr;
    owner->items.erase(owner->items.begin() + static_cast<long>(index));
    if (popup)
        ::DestroyMenu(popup);
    Changed(owner);
    return TRUE;
}

UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
UINT CMenu::GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }

int CMenu::GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const
{
    VxMenuEntry* e = EntryOf(m_hMenu, nIDItem, nFlags);
    if (!e)
        return 0;
    // Without a buffer the length of the text is returned, not counting the closing zero, so the
    // caller can size one.
    if (!lpString || nMaxCount <= 0)
        return static_cast<int>(e->text.size());
    // One place is kept for the closing zero: "Open" with nMaxCount 4 copies "Ope" and returns 3.
    size_t n = std::min<size_t>(e->text.size(), static_cast<size_t>(nMaxCount) - 1);
    std::memcpy(lpString, e->text.data(), n);
    lpString[n] = 0;
    return static_cast<int>(n);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    VxMenuEntry* e = EntryOf(m_hMenu, nIDItem, nFlags);
    // A missing entry empties the string and returns 0, the same as an entry without text.
    rString = e ? e->text.c_str() : "";
    return rString.GetLength();
}

// The result is the submenu's shared wrapper from FromHandle, or null when the position holds no
// live popup.
CMenu* CMenu::GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) { return ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck); }

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags)
{
    // Both ends are included: with 10 to 12 and nIDItem 11, 11 gets the check and 10 and 12 lose
    // it. Ids with no entry are skipped without failing the call.
    for (UINT id = nIDFirst; id <= nIDLast; ++id)
        ::CheckMenuItem(m_hMenu, id, (nFlags & MF_BYPOSITION) | (id == nIDItem ? MF_CHECKED : MF_UNCHECKED));
    return TRUE;
}

BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos)
{
    VxMenuEntry* e = EntryOf(m_hMenu, uItem, fByPos ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!e)
        return FALSE;
    e->flags |= MF_DEFAULT;
    return TRUE;
}

// Popup menus answered by tests come from here.
bool VxTakePopupAnswer(UINT& nCommand);
void VxRecordPopupMenu();

// Shows the menu at a screen position and delivers the choice. In test mode nothing is shown and
// no WM_INITMENUPOPUP is sent; the choice comes from a registered answer, and a missing answer
// throws so that a test can't hang on a menu.
BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT)
{
    if (!VxIsLiveMenu(m_hMenu) || !pWnd)
        return FALSE;
    UINT chosen = 0;
    if (VxTestMode()) {
        if (!VxTakePopupAnswer(chosen)) {
            std::string what = "a popup menu was shown with no answer registered";
            fprintf(stderr, "%s\n", what.c_str());
            throw VxGuiTestFailure(what);
        }
    } else {
        if (!VxEnsureToolkit() || !pWnd->m_hWnd || !pWnd->m_hWnd->wx)
            return FALSE;
        // The menu's rules run before it shows, as for a menu of the bar.
        VxSend(pWnd->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m_hMenu), MAKELPARAM(0, FALSE));
        wxMenu* menu = BuildWxMenu(m_hMenu);
        ApplyStates(m_hMenu, menu);
        int result = wxID_NONE;
        // result is captured by reference, which holds because PopupMenu returns after the menu
        // has closed. It stays wxID_NONE if the user picks nothing, and chosen then stays 0.
        menu->Bind(wxEVT_MENU, [&result](wxCommandEvent& e) { result = e.GetId(); });
        wxWindow* w = pWnd->m_hWnd->wx;
        // x and y are screen coordinates, while PopupMenu expects them relative to the window.
        wxPoint at = w->ScreenToClient(wxPoint(x, y));
        g_popupAnswerId = wxID_NONE;
        w->PopupMenu(menu, at);
        WxMenus().erase(menu);
        delete menu;
        UINT cmd = 0;
        if (VxCommandOfWxId(result, cmd))
            chosen = cmd;
    }
    // With TPM_RETURNCMD the command is the return value and no message is sent; 0 means nothing
    // was chosen.
    if (nFlags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    // Posted rather than sent, so the command runs after this call has returned to its caller.
    if (chosen)
        pWnd->PostMessage(WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}
