// Controls: their messages on the control state, and the class library's control classes.
#include "platform/classlib/gui/src/peers.h"

#include <wx/gauge.h>
#include <wx/imaglist.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Positions in the toolkit's text are characters; the system's are bytes of the code page.
long ByteToChar(const std::string& text, long byte)
{
    long chars = 0;
    for (long i = 0; i < byte && i < static_cast<long>(text.size()); ++i)
        if ((static_cast<unsigned char>(text[static_cast<size_t>(i)]) & 0xC0) != 0x80)
            ++chars;
    return chars;
}

long CharToByte(const std::string& text, long chars)
{
    long seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == chars)
                return static_cast<long>(i);
            ++seen;
        }
    }
    return static_cast<long>(text.size());
}

int CompareNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()); }

bool StartsNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// Searches after nStart, wrapping around, as the system's list and combo boxes search.
int FindIn(const std::vector<std::string>& items, int nStart, const std::string& what, bool exact)
{
    int n = static_cast<int>(items.size());
    if (n == 0)
        return LB_ERR;
    int first = (nStart < 0 || nStart >= n) ? 0 : nStart + 1;
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        if (exact ? CompareNoCase(items[static_cast<size_t>(i)], what) == 0 : StartsNoCase(items[static_cast<size_t>(i)], what))
            return i;
    }
    return LB_ERR;
}

std::vector<std::string> ListBoxTexts(VxListBoxState* st)
{
    std::vector<std::string> t;
    for (auto& it : st->items)
        t.push_back(it.text);
    return t;
}

std::vector<std::string> ComboTexts(wxComboBox* c)
{
    std::vector<std::string> t;
    for (unsigned i = 0; i < c->GetCount(); ++i)
        t.push_back(VxU(c->GetString(i)));
    return t;
}

void ResizeToImage(HWND h, const wxBitmap& bmp)
{
    if (!bmp.IsOk() || (h->style & (SS_CENTERIMAGE | SS_REALSIZEIMAGE)))
        return;
    RECT rc = VxChildRect(h);
    MoveWindow(h, rc.left, rc.top, bmp.GetWidth(), bmp.GetHeight(), TRUE);
}

bool ButtonMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    auto* st = VxStateOf<VxButtonState>(h);
    switch (msg) {
    case BM_GETCHECK:
        result = st ? st->check : 0;
        return true;
    case BM_SETCHECK: {
        int v = static_cast<int>(wParam);
        if (st)
            st->check = v;
        if (h->kind == VX_PEER_CHECK) {
            auto* c = static_cast<wxCheckBox*>(h->wx);
            if (c->Is3State())
                c->Set3StateValue(v == BST_INDETERMINATE ? wxCHK_UNDETERMINED : v == BST_CHECKED ? wxCHK_CHECKED : wxCHK_UNCHECKED);
            else
                c->SetValue(v == BST_CHECKED);
        } else if (h->kind == VX_PEER_RADIO) {
            auto* r = static_cast<wxRadioButton*>(h->wx);
            if (v == BST_CHECKED)
                r->SetValue(true);
            else if (r->GetValue())
                r->SetValue(false);
        }
        result = 0;
        return true;
    }
    case BM_GETSTATE:
        result = (st ? st->check : 0) | ((st && st->pushed) ? BST_PUSHED : 0) | (h->wx && h->wx->HasFocus() ? BST_FOCUS : 0);
        return true;
    case BM_SETSTATE:
        if (st)
            st->pushed = wParam != 0;
        result = 0;
        return true;
    case BM_SETSTYLE: {
        DWORD old = h->style;
        h->style = (h->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
        VxApplyStyle(h, old);
        if (h->kind == VX_PEER_BUTTON && (h->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            static_cast<wxButton*>(h->wx)->SetDefault();
        result = 0;
        return true;
    }
    case BM_CLICK:
        VxClickButton(h);
        result = 0;
        return true;
    case BM_SETIMAGE: {
        result = 0;
        if (!st || !h->wx || h->kind != VX_PEER_BUTTON)
            return true;
        auto* b = static_cast<wxButton*>(h->wx);
        if (wParam == IMAGE_ICON) {
            result = reinterpret_cast<LRESULT>(st->icon);
            st->icon = reinterpret_cast<HICON>(lParam);
            if (st->icon && st->icon->bitmap.IsOk())
                b->SetBitmap(st->icon->bitmap);
        } else {
            result = reinterpret_cast<LRESULT>(st->bitmap);
            st->bitmap = reinterpret_cast<HBITMAP>(lParam);
            if (VxIsLiveGdi(st->bitmap) && st->bitmap->bitmap.IsOk())
                b->SetBitmap(st->bitmap->bitmap);
        }
        return true;
    }
    case BM_GETIMAGE:
        result = st ? (wParam == IMAGE_ICON ? reinterpret_cast<LRESULT>(st->icon) : reinterpret_cast<LRESULT>(st->bitmap)) : 0;
        return true;
    default:
        return false;
    }
}

bool StaticMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    auto* st = VxStateOf<VxStaticState>(h);
    if (!st)
        return false;
    switch (msg) {
    case STM_SETICON:
        result = reinterpret_cast<LRESULT>(st->icon);
        st->icon = reinterpret_cast<HICON>(wParam);
        if (st->icon && (h->style & SS_TYPEMASK) == SS_ICON)
            ResizeToImage(h, st->icon->bitmap);
        h->wx->Refresh();
        return true;
    case STM_GETICON:
        result = reinterpret_cast<LRESULT>(st->icon);
        return true;
    case STM_SETIMAGE:
        if (wParam == IMAGE_BITMAP) {
            result = reinterpret_cast<LRESULT>(st->bitmap);
            st->bitmap = reinterpret_cast<HBITMAP>(lParam);
            if (VxIsLiveGdi(st->bitmap) && (h->style & SS_TYPEMASK) == SS_BITMAP)
                ResizeToImage(h, st->bitmap->bitmap);
        } else {
            result = reinterpret_cast<LRESULT>(st->icon);
            st->icon = reinterpret_cast<HICON>(lParam);
            if (st->icon && (h->style & SS_TYPEMASK) == SS_ICON)
                ResizeToImage(h, st->icon->bitmap);
        }
        h->wx->Refresh();
        return true;
    case STM_GETIMAGE:
        result = wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(st->bitmap) : reinterpret_cast<LRESULT>(st->icon);
        return true;
    default:
        return false;
    }
}

bool EditMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    auto* st = VxStateOf<VxEditState>(h);
    auto* e = static_cast<wxTextCtrl*>(h->wx);
    if (!st || !e)
        return false;
    std::string text = VxU(e->GetValue());
    switch (msg) {
    case EM_GETSEL: {
        long from = 0, to = 0;
        e->GetSelection(&from, &to);
        DWORD b1 = static_cast<DWORD>(CharToByte(text, from)), b2 = static_cast<DWORD>(CharToByte(text, to));
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = b1;
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = b2;
        result = MAKELRESULT(b1, b2);
        return true;
    }
    case EM_SETSEL: {
        long from = static_cast<long>(static_cast<int>(wParam)), to = static_cast<long>(static_cast<int>(lParam));
        if (from < 0) {
            e->SetSelection(e->GetInsertionPoint(), e->GetInsertionPoint());
        } else {
            long cf = ByteToChar(text, from);
            long ct = to < 0 ? e->GetLastPosition() : ByteToChar(text, to);
            e->SetSelection(cf, ct);
        }
        result = 0;
        return true;
    }
    case EM_REPLACESEL: {
        std::string add = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (st->multiline) {
            std::string t;
            for (size_t i = 0; i < add.size(); ++i)
                if (!(add[i] == '\r' && i + 1 < add.size() && add[i + 1] == '\n'))
                    t += add[i];
            add = t;
        }
        e->WriteText(VxW(add));
        result = 0;
        return true;
    }
    case EM_LIMITTEXT:
        st->limit = static_cast<UINT>(wParam);
        result = 0;
        return true;
    case EM_GETLIMITTEXT:
        result = st->limit ? st->limit : (st->multiline ? 0x7FFFFFFE : 30000);
        return true;
    case EM_GETMODIFY:
        result = st->modified;
        return true;
    case EM_SETMODIFY:
        st->modified = wParam != 0;
        result = 0;
        return true;
    case EM_SETREADONLY: {
        DWORD old = h->style;
        if (wParam)
            h->style |= ES_READONLY;
        else
            h->style &= ~ES_READONLY;
        VxApplyStyle(h, old);
        result = TRUE;
        return true;
    }
    case EM_GETLINECOUNT:
        result = st->multiline ? std::max(1, e->GetNumberOfLines()) : 1;
        return true;
    case EM_LINEINDEX: {
        long line = static_cast<int>(wParam);
        if (line < 0) {
            long x = 0, y = 0;
            e->PositionToXY(e->GetInsertionPoint(), &x, &y);
            line = y;
        }
        long pos = e->XYToPosition(0, line);
        result = pos < 0 ? -1 : CharToByte(VxU(e->GetValue()), pos);
        if (st->multiline && pos >= 0)
            result += line;   // each line end counts two bytes in the system's text
        return true;
    }
    case EM_LINEFROMCHAR: {
        long x = 0, y = 0;
        long idx = static_cast<int>(wParam);
        e->PositionToXY(idx < 0 ? e->GetInsertionPoint() : ByteToChar(text, idx), &x, &y);
        result = y;
        return true;
    }
    case EM_LINELENGTH: {
        long x = 0, y = 0;
        long idx = static_cast<int>(wParam);
        e->PositionToXY(idx < 0 ? e->GetInsertionPoint() : ByteToChar(text, idx), &x, &y);
        result = static_cast<LRESULT>(VxU(e->GetLineText(y)).size());
        return true;
    }
    case EM_GETLINE: {
        std::string line = VxU(e->GetLineText(static_cast<long>(wParam)));
        char* buf = reinterpret_cast<char*>(lParam);
        if (!buf) {
            result = 0;
            return true;
        }
        WORD max = *reinterpret_cast<WORD*>(buf);
        size_t n = std::min<size_t>(line.size(), max);
        std::memcpy(buf, line.data(), n);
        result = static_cast<LRESULT>(n);
        return true;
    }
    case EM_SCROLLCARET:
        e->ShowPosition(e->GetInsertionPoint());
        result = TRUE;
        return true;
    case EM_CANUNDO:
        result = e->CanUndo();
        return true;
    case EM_UNDO:
    case WM_UNDO:
        result = e->CanUndo();
        e->Undo();
        return true;
    case EM_SETPASSWORDCHAR:
        st->passwordChar = static_cast<char>(wParam);
        result = 0;
        return true;
    case WM_CUT: e->Cut(); result = 0; return true;
    case WM_COPY: e->Copy(); result = 0; return true;
    case WM_PASTE: e->Paste(); result = 0; return true;
    case WM_CLEAR: {
        long from, to;
        e->GetSelection(&from, &to);
        e->Remove(from, to);
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

void ListBoxChanged(HWND h) { VxRefreshListBox(h); }

bool ListBoxMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    auto* st = VxStateOf<VxListBoxState>(h);
    if (!st)
        return false;
    int n = static_cast<int>(st->items.size());
    int index = static_cast<int>(wParam);
    auto insertAt = [&](int at, const char* text) {
        VxListBoxItem it;
        it.text = text ? text : "";
        st->items.insert(st->items.begin() + at, it);
        if (st->curSel >= at)
            ++st->curSel;
        if (st->caret >= at)
            ++st->caret;
        ListBoxChanged(h);
        return at;
    };
    switch (msg) {
    case LB_ADDSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        int at = n;
        if (h->style & LBS_SORT) {
            std::string t = text ? text : "";
            at = 0;
            while (at < n && CompareNoCase(st->items[static_cast<size_t>(at)].text, t) <= 0)
                ++at;
        }
        result = insertAt(at, text);
        return true;
    }
    case LB_INSERTSTRING:
        result = (index < -1 || index > n) ? LB_ERR : insertAt(index == -1 ? n : index, reinterpret_cast<const char*>(lParam));
        return true;
    case LB_DELETESTRING:
        if (index < 0 || index >= n) {
            result = LB_ERR;
            return true;
        }
        st->items.erase(st->items.begin() + index);
        if (st->curSel == index) st->curSel = -1;
        else if (st->curSel > index) --st->curSel;
        if (st->caret >= static_cast<int>(st->items.size())) st->caret = static_cast<int>(st->items.size()) - 1;
        ListBoxChanged(h);
        result = static_cast<LRESULT>(st->items.size());
        return true;
    case LB_RESETCONTENT:
        st->items.clear();
        st->curSel = st->caret = st->anchor = -1;
        ListBoxChanged(h);
        result = 0;
        return true;
    case LB_GETCOUNT:
        result = n;
        return true;
    case LB_GETTEXT:
        if (index < 0 || index >= n) {
            result = LB_ERR;
            return true;
        }
        if (lParam)
            std::strcpy(reinterpret_cast<char*>(lParam), st->items[static_cast<size_t>(index)].text.c_str());
        result = static_cast<LRESULT>(st->items[static_cast<size_t>(index)].text.size());
        return true;
    case LB_GETTEXTLEN:
        result = (index < 0 || index >= n) ? LB_ERR : static_cast<LRESULT>(st->items[static_cast<size_t>(index)].text.size());
        return true;
    case LB_SETCURSEL:
        if (st->multiple) {
            result = LB_ERR;
            return true;
        }
        st->curSel = (index >= 0 && index < n) ? index : -1;
        st->caret = st->curSel;
        for (int i = 0; i < n; ++i)
            st->items[static_cast<size_t>(i)].selected = i == st->curSel;
        ListBoxChanged(h);
        if (st->curSel >= 0)
            static_cast<wxVListBox*>(h->wx)->ScrollToRow(static_cast<size_t>(st->curSel));
        result = st->curSel >= 0 ? st->curSel : LB_ERR;
        return true;
    case LB_GETCURSEL:
        result = st->multiple ? st->caret : (st->curSel >= 0 ? st->curSel : LB_ERR);
        return true;
    case LB_SETSEL: {
        if (!st->multiple) {
            result = LB_ERR;
            return true;
        }
        int which = static_cast<int>(lParam);
        for (int i = 0; i < n; ++i)
            if (which == -1 || i == which)
                st->items[static_cast<size_t>(i)].selected = wParam != 0;
        if (which >= 0 && which < n)
            st->caret = which;
        ListBoxChanged(h);
        result = (which < -1 || which >= n) ? LB_ERR : 0;
        return true;
    }
    case LB_GETSEL:
        result = (index < 0 || index >= n) ? LB_ERR
                 : st->multiple ? (st->items[static_cast<size_t>(index)].selected ? 1 : 0)
                                : (index == st->curSel ? 1 : 0);
        return true;
    case LB_GETSELCOUNT: {
        if (!st->multiple) {
            result = LB_ERR;
            return true;
        }
        int c = 0;
        for (auto& it : st->items)
            if (it.selected)
                ++c;
        result = c;
        return true;
    }
    case LB_GETSELITEMS: {
        if (!st->multiple) {
            result = LB_ERR;
            return true;
        }
        int max = static_cast<int>(wParam), c = 0;
        int* out = reinterpret_cast<int*>(lParam);
        for (int i = 0; i < n && c < max; ++i)
            if (st->items[static_cast<size_t>(i)].selected) {
                if (out)
                    out[c] = i;
                ++c;
            }
        result = c;
        return true;
    }
    case LB_SELITEMRANGE: {
        if (!st->multiple) {
            result = LB_ERR;
            return true;
        }
        int first = LOWORD(lParam), last = HIWORD(lParam);
        if (first > last)
            std::swap(first, last);
        for (int i = first; i <= last && i < n; ++i)
            st->items[static_cast<size_t>(i)].selected = wParam != 0;
        ListBoxChanged(h);
        result = 0;
        return true;
    }
    case LB_SETITEMDATA:
        if (index < 0 || index >= n) {
            result = LB_ERR;
            return true;
        }
        st->items[static_cast<size_t>(index)].data = static_cast<DWORD_PTR>(lParam);
        result = 0;
        return true;
    case LB_GETITEMDATA:
        result = (index < 0 || index >= n) ? LB_ERR : static_cast<LRESULT>(st->items[static_cast<size_t>(index)].data);
        return true;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
        std::string what = lParam ? reinterpret_cast<const char*>(lParam) : "";
        int found = FindIn(ListBoxTexts(st), index, what, msg == LB_FINDSTRINGEXACT);
        if (msg == LB_SELECTSTRING && found >= 0) {
            if (st->multiple) {
                st->items[static_cast<size_t>(found)].selected = true;
                st->caret = found;
                ListBoxChanged(h);
            } else {
                LRESULT r;
                ListBoxMessage(h, LB_SETCURSEL, static_cast<WPARAM>(found), 0, r);
            }
        }
        result = found;
        return true;
    }
    case LB_SETTABSTOPS: {
        st->tabStops.clear();
        const int* stops = reinterpret_cast<const int*>(lParam);
        for (int i = 0; stops && i < static_cast<int>(wParam); ++i)
            st->tabStops.push_back(stops[i]);
        ListBoxChanged(h);
        result = TRUE;
        return true;
    }
    case LB_SETHORIZONTALEXTENT:
        st->horizontalExtent = static_cast<int>(wParam);
        result = 0;
        return true;
    case LB_GETHORIZONTALEXTENT:
        result = st->horizontalExtent;
        return true;
    case LB_SETTOPINDEX:
        if (index >= 0 && index < n)
            static_cast<wxVListBox*>(h->wx)->ScrollToRow(static_cast<size_t>(index));
        result = (index >= 0 && index < n) ? 0 : LB_ERR;
        return true;
    case LB_GETTOPINDEX:
        result = static_cast<LRESULT>(static_cast<wxVListBox*>(h->wx)->GetVisibleBegin());
        return true;
    case LB_SETCARETINDEX:
        if (index >= 0 && index < n) {
            st->caret = index;
            result = 0;
        } else {
            result = LB_ERR;
        }
        return true;
    case LB_GETCARETINDEX:
        result = st->caret;
        return true;
    case 0x0198: {   // LB_GETITEMRECT
        auto* lb = static_cast<wxVListBox*>(h->wx);
        if (index < 0 || index >= n || !lParam) {
            result = LB_ERR;
            return true;
        }
        wxRect r = lb->GetItemRect(static_cast<size_t>(index));
        *reinterpret_cast<RECT*>(lParam) = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
        result = 0;
        return true;
    }
    case 0x01A0:   // LB_SETITEMHEIGHT
        st->itemHeight = LOWORD(lParam);
        ListBoxChanged(h);
        result = 0;
        return true;
    case 0x01A1: {   // LB_GETITEMHEIGHT
        wxClientDC dc(h->wx);
        dc.SetFont(h->wx->GetFont());
        result = st->itemHeight > 0 ? st->itemHeight : dc.GetCharHeight() + 2;
        return true;
    }
    default:
        return false;
    }
}

bool ComboMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    auto* st = VxStateOf<VxComboState>(h);
    auto* c = static_cast<wxComboBox*>(h->wx);
    if (!st || !c)
        return false;
    int n = static_cast<int>(c->GetCount());
    int index = static_cast<int>(wParam);
    auto insertAt = [&](int at, const char* text) {
        ++st->suppress;
        c->Insert(VxW(text ? text : ""), static_cast<unsigned>(at));
        --st->suppress;
        st->data.insert(st->data.begin() + at, 0);
        return at;
    };
    switch (msg) {
    case CB_ADDSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        int at = n;
        if (h->style & CBS_SORT) {
            std::string t = text ? text : "";
            at = 0;
            while (at < n && CompareNoCase(VxU(c->GetString(static_cast<unsigned>(at))), t) <= 0)
                ++at;
        }
        result = insertAt(at, text);
        return true;
    }
    case CB_INSERTSTRING:
        result = (index < -1 || index > n) ? CB_ERR : insertAt(index == -1 ? n : index, reinterpret_cast<const char*>(lParam));
        return true;
    case CB_DELETESTRING:
        if (index < 0 || index >= n) {
            result = CB_ERR;
            return true;
        }
        ++st->suppress;
        c->Delete(static_cast<unsigned>(index));
        --st->suppress;
        st->data.erase(st->data.begin() + index);
        result = n - 1;
        return true;
    case CB_RESETCONTENT:
        ++st->suppress;
        c->Clear();
        --st->suppress;
        st->data.clear();
        result = CB_OKAY;
        return true;
    case CB_GETCOUNT:
        result = n;
        return true;
    case CB_GETCURSEL: {
        int sel = c->GetSelection();
        result = sel == wxNOT_FOUND ? CB_ERR : sel;
        return true;
    }
    case CB_SETCURSEL:
        ++st->suppress;
        if (index >= 0 && index < n) {
            c->SetSelection(index);
            result = index;
        } else {
            c->SetSelection(wxNOT_FOUND);
            if ((h->style & 3) != CBS_DROPDOWNLIST)
                c->ChangeValue(wxString());
            result = CB_ERR;
        }
        --st->suppress;
        return true;
    case CB_GETLBTEXT:
        if (index < 0 || index >= n) {
            result = CB_ERR;
            return true;
        }
        if (lParam)
            std::strcpy(reinterpret_cast<char*>(lParam), VxU(c->GetString(static_cast<unsigned>(index))).c_str());
        result = static_cast<LRESULT>(VxU(c->GetString(static_cast<unsigned>(index))).size());
        return true;
    case CB_GETLBTEXTLEN:
        result = (index < 0 || index >= n) ? CB_ERR : static_cast<LRESULT>(VxU(c->GetString(static_cast<unsigned>(index))).size());
        return true;
    case CB_SETITEMDATA:
        if (index < 0 || index >= n) {
            result = CB_ERR;
            return true;
        }
        st->data[static_cast<size_t>(index)] = static_cast<DWORD_PTR>(lParam);
        result = CB_OKAY;
        return true;
    case CB_GETITEMDATA:
        result = (index < 0 || index >= n) ? CB_ERR : static_cast<LRESULT>(st->data[static_cast<size_t>(index)]);
        return true;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
        std::string what = lParam ? reinterpret_cast<const char*>(lParam) : "";
        int found = FindIn(ComboTexts(c), index, what, msg == CB_FINDSTRINGEXACT);
        if (msg == CB_SELECTSTRING && found >= 0) {
            ++st->suppress;
            c->SetSelection(found);
            --st->suppress;
        }
        result = found;
        return true;
    }
    case CB_LIMITTEXT:
        st->limit = static_cast<int>(wParam);
        if ((h->style & 3) != CBS_DROPDOWNLIST)
            c->SetMaxLength(static_cast<unsigned long>(wParam));
        result = TRUE;
        return true;
    case CB_GETEDITSEL: {
        long from = 0, to = 0;
        c->GetSelection(&from, &to);
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(from);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(to);
        result = MAKELRESULT(from, to);
        return true;
    }
    case CB_SETEDITSEL:
        c->SetSelection(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) < 0 ? c->GetLastPosition() : static_cast<long>(HIWORD(lParam)));
        result = TRUE;
        return true;
    case CB_SHOWDROPDOWN:
        if (wParam)
            c->Popup();
        else
            c->Dismiss();
        result = TRUE;
        return true;
    case CB_GETDROPPEDSTATE:
        result = FALSE;
        return true;
    case 0x0153:   // CB_SETITEMHEIGHT
        result = 0;
        return true;
    case 0x0154:   // CB_GETITEMHEIGHT
        result = c->GetBestSize().y;
        return true;
    case WM_CUT: c->Cut(); result = 0; return true;
    case WM_COPY: c->Copy(); result = 0; return true;
    case WM_PASTE: c->Paste(); result = 0; return true;
    case WM_CLEAR: {
        long from, to;
        c->GetSelection(&from, &to);
        c->Remove(from, to);
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

bool ProgressMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    auto* st = VxStateOf<VxProgressState>(h);
    auto* g = static_cast<wxGauge*>(h->wx);
    if (!st || !g)
        return false;
    auto apply = [&]() {
        int range = std::max(1, st->upper - st->lower);
        g->SetRange(range);
        g->SetValue(std::max(0, std::min(range, st->pos - st->lower)));
    };
    auto clamp = [&](int v) { return std::max(st->lower, std::min(st->upper, v)); };
    switch (msg) {
    case PBM_SETRANGE:
        result = MAKELRESULT(st->lower, st->upper);
        st->lower = static_cast<short>(LOWORD(lParam));
        st->upper = static_cast<short>(HIWORD(lParam));
        st->pos = clamp(st->pos);
        apply();
        return true;
    case PBM_SETRANGE32:
        result = MAKELRESULT(st->lower, st->upper);
        st->lower = static_cast<int>(wParam);
        st->upper = static_cast<int>(lParam);
        st->pos = clamp(st->pos);
        apply();
        return true;
    case PBM_SETPOS:
        result = st->pos;
        st->pos = clamp(static_cast<int>(wParam));
        apply();
        return true;
    case PBM_DELTAPOS:
        result = st->pos;
        st->pos = clamp(st->pos + static_cast<int>(wParam));
        apply();
        return true;
    case PBM_SETSTEP:
        result = st->step;
        st->step = static_cast<int>(wParam);
        return true;
    case PBM_STEPIT:
        result = st->pos;
        st->pos += st->step;
        // Stepping past the end starts again from the beginning, as the system's bar does.
        if (st->pos > st->upper)
            st->pos = st->lower + (st->pos - st->upper);
        st->pos = clamp(st->pos);
        apply();
        return true;
    case PBM_GETPOS:
        result = st->pos;
        return true;
    case 0x0407: {   // PBM_GETRANGE
        if (lParam) {
            auto* r = reinterpret_cast<int*>(lParam);
            r[0] = st->lower;
            r[1] = st->upper;
        }
        result = wParam ? st->lower : st->upper;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool VxControlMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (!VxIsLive(h) || !h->wx)
        return false;
    switch (h->kind) {
    case VX_PEER_BUTTON:
    case VX_PEER_CHECK:
    case VX_PEER_RADIO:
        return ButtonMessage(h, msg, wParam, lParam, result);
    case VX_PEER_STATIC:
        return StaticMessage(h, msg, wParam, lParam, result);
    case VX_PEER_EDIT:
        return EditMessage(h, msg, wParam, lParam, result);
    case VX_PEER_LISTBOX:
        return ListBoxMessage(h, msg, wParam, lParam, result);
    case VX_PEER_COMBO:
        return ComboMessage(h, msg, wParam, lParam, result);
    case VX_PEER_PROGRESS:
        return ProgressMessage(h, msg, wParam, lParam, result);
    default:
        return false;
    }
}

void VxClickButton(HWND h)
{
    if (!VxIsLive(h) || (h->style & WS_DISABLED))
        return;
    auto* st = VxStateOf<VxButtonState>(h);
    DWORD type = h->style & BS_TYPEMASK;
    if (h->kind == VX_PEER_CHECK && st) {
        if (type == BS_AUTOCHECKBOX)
            VxSend(h, BM_SETCHECK, st->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        else if (type == BS_AUTO3STATE)
            VxSend(h, BM_SETCHECK, (st->check + 1) % 3, 0);
    } else if (h->kind == VX_PEER_RADIO && type == BS_AUTORADIOBUTTON) {
        VxSend(h, BM_SETCHECK, BST_CHECKED, 0);
        HWND parent = h->parent;
        if (VxIsLive(parent)) {
            auto& kids = parent->children;
            auto it = std::find(kids.begin(), kids.end(), h);
            size_t i = static_cast<size_t>(it - kids.begin());
            size_t first = i;
            while (first > 0 && !(kids[first]->style & WS_GROUP))
                --first;
            size_t last = i;
            while (last + 1 < kids.size() && !(kids[last + 1]->style & WS_GROUP))
                ++last;
            for (size_t j = first; j <= last; ++j)
                if (kids[j] != h && kids[j]->kind == VX_PEER_RADIO && (kids[j]->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                    VxSend(kids[j], BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
    VxNotifyParentCommand(h, BN_CLICKED);
}

// ---------------------------------------------------------------------------------------------
// Tree item data

namespace {
class TreeData : public wxTreeItemData {
public:
    explicit TreeData(LPARAM p) : param(p) {}
    LPARAM param;
};
} // namespace

LPARAM VxTreeItemParam(wxTreeItemData* data)
{
    auto* d = dynamic_cast<TreeData*>(data);
    return d ? d->param : 0;
}

// ---------------------------------------------------------------------------------------------
// Image lists

namespace {
std::unordered_map<HIMAGELIST, bool>& LiveImageLists()
{
    static auto* m = new std::unordered_map<HIMAGELIST, bool>;
    return *m;
}

bool LiveList(HIMAGELIST h) { return h && LiveImageLists().count(h) != 0; }

wxBitmap MaskedBitmap(const wxBitmap& bmp, COLORREF crMask)
{
    if (!bmp.IsOk())
        return bmp;
    wxImage image = bmp.ConvertToImage();
    if (crMask == CLR_DEFAULT) {
        crMask = RGB(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
    }
    if (crMask != CLR_NONE && !image.HasAlpha())
        image.SetMaskColour(GetRValue(crMask), GetGValue(crMask), GetBValue(crMask));
    return wxBitmap(image);
}
} // namespace

wxImageList* VxWxImageList(HIMAGELIST h) { return LiveList(h) ? static_cast<wxImageList*>(h->impl) : nullptr; }

BOOL ImageList_Destroy(HIMAGELIST himl)
{
    if (!LiveList(himl))
        return FALSE;
    LiveImageLists().erase(himl);
    delete static_cast<wxImageList*>(himl->impl);
    himl->impl = nullptr;
    himl->alive = false;
    if (himl->pTemp) {
        himl->pTemp->m_hImageList = nullptr;
        delete himl->pTemp;
    }
    delete himl;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST himl) { return LiveList(himl) ? VxWxImageList(himl)->GetImageCount() : 0; }

IMPLEMENT_DYNCREATE(CImageList, CObject)

CImageList::~CImageList()
{
    if (LiveList(m_hImageList) && m_hImageList->pTemp != this)
        DeleteImageList();
}

HIMAGELIST CImageList::GetSafeHandle() const
{
    const void* volatile self = this;
    return self ? m_hImageList : nullptr;
}

CImageList* CImageList::FromHandle(HIMAGELIST hImageList)
{
    if (!LiveList(hImageList))
        return nullptr;
    if (hImageList->pOwner)
        return hImageList->pOwner;
    if (!hImageList->pTemp) {
        hImageList->pTemp = new CImageList;
        hImageList->pTemp->m_hImageList = hImageList;
    }
    return hImageList->pTemp;
}

BOOL CImageList::Attach(HIMAGELIST hImageList)
{
    if (!LiveList(hImageList))
        return FALSE;
    m_hImageList = hImageList;
    if (hImageList->pTemp != this)
        hImageList->pOwner = this;
    return TRUE;
}

HIMAGELIST CImageList::Detach()
{
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    if (LiveList(h) && h->pOwner == this)
        h->pOwner = nullptr;
    return h;
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int)
{
    DeleteImageList();
    if (!VxEnsureToolkit() || cx <= 0 || cy <= 0)
        return FALSE;
    auto* h = new _IMAGELIST;
    h->cx = cx;
    h->cy = cy;
    h->flags = nFlags;
    h->impl = new wxImageList(cx, cy, (nFlags & ILC_MASK) != 0, std::max(1, nInitial));
    LiveImageLists()[h] = true;
    m_hImageList = h;
    h->pOwner = this;
    return TRUE;
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask)
{
    return Create(MAKEINTRESOURCE(nBitmapID), cx, nGrow, crMask);
}

BOOL CImageList::Create(LPCTSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask)
{
    CBitmap bmp;
    if (!bmp.LoadBitmap(lpszBitmapID))
        return FALSE;
    CSize size = bmp.GetBitmapDimension();
    if (!Create(cx, size.cy, ILC_COLOR | (crMask != CLR_NONE ? ILC_MASK : 0), size.cx / std::max(1, cx), nGrow))
        return FALSE;
    Add(&bmp, crMask);
    return TRUE;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    HIMAGELIST h = Detach();
    if (LiveList(h) && h->pTemp == this)
        h->pTemp = nullptr;
    return ImageList_Destroy(h);
}

int CImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }

COLORREF CImageList::SetBkColor(COLORREF cr)
{
    if (!LiveList(m_hImageList))
        return CLR_NONE;
    COLORREF old = m_hImageList->bkColor;
    m_hImageList->bkColor = cr;
    return old;
}

COLORREF CImageList::GetBkColor() const { return LiveList(m_hImageList) ? m_hImageList->bkColor : CLR_NONE; }

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask)
{
    wxImageList* il = VxWxImageList(m_hImageList);
    auto* b = pbmImage ? static_cast<HBITMAP__*>(VxGdi(pbmImage->m_hObject)) : nullptr;
    if (!il || !b || !b->bitmap.IsOk())
        return -1;
    int first = il->GetImageCount();
    auto* m = pbmMask ? static_cast<HBITMAP__*>(VxGdi(pbmMask->m_hObject)) : nullptr;
    wxBitmap mask = m && m->bitmap.IsOk() ? m->bitmap : wxNullBitmap;
    int cx = m_hImageList->cx;
    for (int x = 0; x + cx <= b->bitmap.GetWidth(); x += cx) {
        wxBitmap part = b->bitmap.GetSubBitmap(wxRect(x, 0, cx, std::min(m_hImageList->cy, b->bitmap.GetHeight())));
        if (mask.IsOk() && mask.GetWidth() >= x + cx) {
            // The system's mask is black where the picture shows.
            wxImage mi = mask.GetSubBitmap(wxRect(x, 0, cx, std::min(m_hImageList->cy, mask.GetHeight()))).ConvertToImage();
            wxImage pi = part.ConvertToImage();
            pi.InitAlpha();
            for (int yy = 0; yy < pi.GetHeight() && yy < mi.GetHeight(); ++yy)
                for (int xx = 0; xx < pi.GetWidth() && xx < mi.GetWidth(); ++xx)
                    pi.SetAlpha(xx, yy, mi.GetRed(xx, yy) > 127 ? 0 : 255);
            part = wxBitmap(pi);
        }
        il->Add(part);
    }
    return il->GetImageCount() > first ? first : -1;
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    wxImageList* il = VxWxImageList(m_hImageList);
    auto* b = pbmImage ? static_cast<HBITMAP__*>(VxGdi(pbmImage->m_hObject)) : nullptr;
    if (!il || !b || !b->bitmap.IsOk())
        return -1;
    int first = il->GetImageCount();
    wxBitmap masked = MaskedBitmap(b->bitmap, crMask);
    int cx = m_hImageList->cx;
    for (int x = 0; x + cx <= masked.GetWidth(); x += cx)
        il->Add(masked.GetSubBitmap(wxRect(x, 0, cx, std::min(m_hImageList->cy, masked.GetHeight()))));
    return il->GetImageCount() > first ? first : -1;
}

int CImageList::Add(HICON hIcon)
{
    wxImageList* il = VxWxImageList(m_hImageList);
    if (!il || !hIcon || !hIcon->bitmap.IsOk())
        return -1;
    wxBitmap bmp = hIcon->bitmap;
    if (bmp.GetWidth() != m_hImageList->cx || bmp.GetHeight() != m_hImageList->cy) {
        wxImage image = bmp.ConvertToImage();
        image.Rescale(m_hImageList->cx, m_hImageList->cy, wxIMAGE_QUALITY_HIGH);
        bmp = wxBitmap(image);
    }
    return il->Add(bmp);
}

BOOL CImageList::Remove(int nImage)
{
    wxImageList* il = VxWxImageList(m_hImageList);
    if (!il)
        return FALSE;
    if (nImage == -1)
        return il->RemoveAll();
    return il->Remove(nImage);
}

BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap*)
{
    wxImageList* il = VxWxImageList(m_hImageList);
    auto* b = pbmImage ? static_cast<HBITMAP__*>(VxGdi(pbmImage->m_hObject)) : nullptr;
    if (!il || !b)
        return FALSE;
    return il->Replace(nImage, b->bitmap);
}

int CImageList::Replace(int nImage, HICON hIcon)
{
    wxImageList* il = VxWxImageList(m_hImageList);
    if (!il || !hIcon)
        return -1;
    if (nImage == -1)
        return Add(hIcon);
    return il->Replace(nImage, hIcon->bitmap) ? nImage : -1;
}

HICON CImageList::ExtractIcon(int nImage)
{
    wxImageList* il = VxWxImageList(m_hImageList);
    if (!il || nImage < 0 || nImage >= il->GetImageCount())
        return nullptr;
    auto* icon = new HICON__;
    icon->bitmap = il->GetBitmap(nImage);
    icon->shared = false;
    return icon;
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle)
{
    wxImageList* il = VxWxImageList(m_hImageList);
    if (!il || !pDC || !pDC->m_hDC || !pDC->m_hDC->dc)
        return FALSE;
    int flags = (nStyle & ILD_TRANSPARENT) || (m_hImageList->flags & ILC_MASK) ? wxIMAGELIST_DRAW_TRANSPARENT : wxIMAGELIST_DRAW_NORMAL;
    if (nStyle & (ILD_SELECTED | ILD_FOCUS))
        flags |= wxIMAGELIST_DRAW_SELECTED;
    return il->Draw(nImage, *pDC->m_hDC->dc, pt.x, pt.y, flags);
}

BOOL CImageList::SetOverlayImage(int, int) { return FALSE; }

// ---------------------------------------------------------------------------------------------
// Simple controls

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_STATIC, lpszText, dwStyle, rect, pParentWnd, nID);
}
HICON CStatic::SetIcon(HICON hIcon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon))); }
HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(::SendMessage(m_hWnd, STM_GETICON, 0, 0)); }
HBITMAP CStatic::SetBitmap(HBITMAP hBitmap)
{
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}
HBITMAP CStatic::GetBitmap() const { return reinterpret_cast<HBITMAP>(::SendMessage(m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0)); }
HCURSOR CStatic::SetCursor(HCURSOR hCursor) { return SetIcon(hCursor); }
HCURSOR CStatic::GetCursor() { return GetIcon(); }

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_BUTTON, lpszCaption, dwStyle, rect, pParentWnd, nID);
}
UINT CButton::GetState() const { return static_cast<UINT>(::SendMessage(m_hWnd, BM_GETSTATE, 0, 0)); }
void CButton::SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, bHighlight); }
int CButton::GetCheck() const { return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0)); }
void CButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
UINT CButton::GetButtonStyle() const { return static_cast<UINT>(GetStyle() & 0xFFFF); }
void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }
HICON CButton::SetIcon(HICON hIcon) { return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hIcon))); }
HICON CButton::GetIcon() const { return reinterpret_cast<HICON>(::SendMessage(m_hWnd, BM_GETIMAGE, IMAGE_ICON, 0)); }
HBITMAP CButton::SetBitmap(HBITMAP hBitmap)
{
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}
HBITMAP CButton::GetBitmap() const { return reinterpret_cast<HBITMAP>(::SendMessage(m_hWnd, BM_GETIMAGE, IMAGE_BITMAP, 0)); }
void CButton::Click() { VxClickButton(m_hWnd); }

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_EDIT, nullptr, dwStyle, rect, pParentWnd, nID);
}
BOOL CEdit::CanUndo() const { return static_cast<BOOL>(::SendMessage(m_hWnd, EM_CANUNDO, 0, 0)); }
int CEdit::GetLineCount() const { return static_cast<int>(::SendMessage(m_hWnd, EM_GETLINECOUNT, 0, 0)); }
BOOL CEdit::GetModify() const { return static_cast<BOOL>(::SendMessage(m_hWnd, EM_GETMODIFY, 0, 0)); }
void CEdit::SetModify(BOOL bModified) { SendMessage(EM_SETMODIFY, bModified); }
void CEdit::GetRect(LPRECT lpRect) const { GetClientRect(lpRect); }
DWORD CEdit::GetSel() const { return static_cast<DWORD>(::SendMessage(m_hWnd, EM_GETSEL, 0, 0)); }
void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    DWORD s = 0, e = 0;
    ::SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    nStartChar = static_cast<int>(s);
    nEndChar = static_cast<int>(e);
}
int CEdit::GetLine(int nIndex, LPTSTR lpszBuffer) const
{
    return static_cast<int>(::SendMessage(m_hWnd, EM_GETLINE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}
int CEdit::GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const
{
    if (!lpszBuffer || nMaxLength < 2)
        return 0;
    *reinterpret_cast<WORD*>(lpszBuffer) = static_cast<WORD>(nMaxLength);
    return GetLine(nIndex, lpszBuffer);
}
void CEdit::EmptyUndoBuffer() {}
int CEdit::LineIndex(int nLine) const { return static_cast<int>(::SendMessage(m_hWnd, EM_LINEINDEX, static_cast<WPARAM>(nLine), 0)); }
int CEdit::LineFromChar(int nIndex) const { return static_cast<int>(::SendMessage(m_hWnd, EM_LINEFROMCHAR, static_cast<WPARAM>(nIndex), 0)); }
int CEdit::LineLength(int nLine) const { return static_cast<int>(::SendMessage(m_hWnd, EM_LINELENGTH, static_cast<WPARAM>(nLine), 0)); }
void CEdit::LineScroll(int nLines, int)
{
    if (VxIsLive(m_hWnd) && m_hWnd->wx)
        static_cast<wxTextCtrl*>(m_hWnd->wx)->ScrollLines(nLines);
}
void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) { SendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText)); }
void CEdit::SetPasswordChar(TCHAR ch) { SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch))); }
void CEdit::SetSel(DWORD dwSelection, BOOL) { SendMessage(EM_SETSEL, LOWORD(dwSelection), HIWORD(dwSelection)); }
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL)
{
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), static_cast<LPARAM>(nEndChar));
}
BOOL CEdit::SetReadOnly(BOOL bReadOnly) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, bReadOnly)); }
BOOL CEdit::Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
void CEdit::Clear() { SendMessage(WM_CLEAR); }
void CEdit::Copy() { SendMessage(WM_COPY); }
void CEdit::Cut() { SendMessage(WM_CUT); }
void CEdit::Paste() { SendMessage(WM_PASTE); }
void CEdit::LimitText(int nChars) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(nChars)); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(::SendMessage(m_hWnd, EM_GETLIMITTEXT, 0, 0)); }

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_LISTBOX, nullptr, dwStyle, rect, pParentWnd, nID);
}
int CListBox::GetCount() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETCOUNT, 0, 0)); }
int CListBox::GetHorizontalExtent() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETHORIZONTALEXTENT, 0, 0)); }
void CListBox::SetHorizontalExtent(int cxExtent) { SendMessage(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(cxExtent)); }
int CListBox::GetTopIndex() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETTOPINDEX, 0, 0)); }
int CListBox::SetTopIndex(int nIndex) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(nIndex))); }
DWORD_PTR CListBox::GetItemData(int nIndex) const { return static_cast<DWORD_PTR>(::SendMessage(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0)); }
int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
}
void* CListBox::GetItemDataPtr(int nIndex) const { return reinterpret_cast<void*>(GetItemData(nIndex)); }
int CListBox::SetItemDataPtr(int nIndex, void* pData) { return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData)); }
int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const
{
    return static_cast<int>(::SendMessage(m_hWnd, 0x0198, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)));
}
int CListBox::GetSel(int nIndex) const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETSEL, static_cast<WPARAM>(nIndex), 0)); }
int CListBox::GetText(int nIndex, LPTSTR lpszBuffer) const
{
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}
void CListBox::GetText(int nIndex, CString& rString) const
{
    int n = GetTextLen(nIndex);
    if (n < 0) {
        rString.Empty();
        return;
    }
    GetText(nIndex, rString.GetBuffer(n + 1));
    rString.ReleaseBuffer(n);
}
int CListBox::GetTextLen(int nIndex) const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETTEXTLEN, static_cast<WPARAM>(nIndex), 0)); }
void CListBox::SetColumnWidth(int cxWidth) { SendMessage(0x0195, static_cast<WPARAM>(cxWidth)); }
BOOL CListBox::SetTabStops(int nTabStops, LPINT rgTabStops)
{
    return static_cast<BOOL>(SendMessage(LB_SETTABSTOPS, static_cast<WPARAM>(nTabStops), reinterpret_cast<LPARAM>(rgTabStops)));
}
void CListBox::SetTabStops() { SetTabStops(0, nullptr); }
BOOL CListBox::SetTabStops(const int& cxEachStop) { return SetTabStops(1, const_cast<int*>(&cxEachStop)); }
int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight)
{
    return static_cast<int>(SendMessage(0x01A0, static_cast<WPARAM>(nIndex), MAKELPARAM(cyItemHeight, 0)));
}
int CListBox::GetItemHeight(int nIndex) const { return static_cast<int>(::SendMessage(m_hWnd, 0x01A1, static_cast<WPARAM>(nIndex), 0)); }
int CListBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const
{
    return static_cast<int>(::SendMessage(m_hWnd, LB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), reinterpret_cast<LPARAM>(lpszFind)));
}
int CListBox::GetCaretIndex() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETCARETINDEX, 0, 0)); }
int CListBox::SetCaretIndex(int nIndex, BOOL bScroll) { return static_cast<int>(SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(nIndex), bScroll)); }
int CListBox::GetCurSel() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETCURSEL, 0, 0)); }
int CListBox::SetCurSel(int nSelect) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(nSelect))); }
int CListBox::SetSel(int nIndex, BOOL bSelect) { return static_cast<int>(SendMessage(LB_SETSEL, bSelect, nIndex)); }
int CListBox::GetSelCount() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETSELCOUNT, 0, 0)); }
int CListBox::GetSelItems(int nMaxItems, LPINT rgIndex) const
{
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETSELITEMS, static_cast<WPARAM>(nMaxItems), reinterpret_cast<LPARAM>(rgIndex)));
}
int CListBox::SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem)
{
    return static_cast<int>(SendMessage(LB_SELITEMRANGE, bSelect, MAKELPARAM(nFirstItem, nLastItem)));
}
int CListBox::AddString(LPCTSTR lpszItem) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem))); }
int CListBox::DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(LB_DELETESTRING, nIndex)); }
int CListBox::InsertString(int nIndex, LPCTSTR lpszItem)
{
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszItem)));
}
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
int CListBox::FindString(int nStartAfter, LPCTSTR lpszItem) const
{
    return static_cast<int>(::SendMessage(m_hWnd, LB_FINDSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszItem)));
}
int CListBox::SelectString(int nStartAfter, LPCTSTR lpszItem)
{
    return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszItem)));
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_COMBOBOX, nullptr, dwStyle, rect, pParentWnd, nID);
}
int CComboBox::GetCount() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCOUNT, 0, 0)); }
int CComboBox::GetCurSel() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCURSEL, 0, 0)); }
int CComboBox::SetCurSel(int nSelect) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(nSelect))); }
DWORD CComboBox::GetEditSel() const { return static_cast<DWORD>(::SendMessage(m_hWnd, CB_GETEDITSEL, 0, 0)); }
BOOL CComboBox::LimitText(int nMaxChars) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(nMaxChars))); }
BOOL CComboBox::SetEditSel(int nStartChar, int nEndChar)
{
    return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(nStartChar, nEndChar)));
}
DWORD_PTR CComboBox::GetItemData(int nIndex) const { return static_cast<DWORD_PTR>(::SendMessage(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0)); }
int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
}
void* CComboBox::GetItemDataPtr(int nIndex) const { return reinterpret_cast<void*>(GetItemData(nIndex)); }
int CComboBox::SetItemDataPtr(int nIndex, void* pData) { return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData)); }
int CComboBox::GetLBText(int nIndex, LPTSTR lpszText) const
{
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszText)));
}
void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    int n = GetLBTextLen(nIndex);
    if (n < 0) {
        rString.Empty();
        return;
    }
    GetLBText(nIndex, rString.GetBuffer(n + 1));
    rString.ReleaseBuffer(n);
}
int CComboBox::GetLBTextLen(int nIndex) const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex), 0)); }
int CComboBox::SetItemHeight(int nIndex, UINT cyItemHeight)
{
    return static_cast<int>(SendMessage(0x0153, static_cast<WPARAM>(nIndex), MAKELPARAM(cyItemHeight, 0)));
}
int CComboBox::GetItemHeight(int nIndex) const { return static_cast<int>(::SendMessage(m_hWnd, 0x0154, static_cast<WPARAM>(nIndex), 0)); }
int CComboBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const
{
    return static_cast<int>(::SendMessage(m_hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), reinterpret_cast<LPARAM>(lpszFind)));
}
BOOL CComboBox::GetDroppedState() const { return static_cast<BOOL>(::SendMessage(m_hWnd, CB_GETDROPPEDSTATE, 0, 0)); }
void CComboBox::ShowDropDown(BOOL bShowIt) { SendMessage(CB_SHOWDROPDOWN, bShowIt); }
int CComboBox::AddString(LPCTSTR lpszString) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString))); }
int CComboBox::DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(CB_DELETESTRING, nIndex)); }
int CComboBox::InsertString(int nIndex, LPCTSTR lpszString)
{
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszString)));
}
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::FindString(int nStartAfter, LPCTSTR lpszString) const
{
    return static_cast<int>(::SendMessage(m_hWnd, CB_FINDSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszString)));
}
int CComboBox::SelectString(int nStartAfter, LPCTSTR lpszString)
{
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszString)));
}
void CComboBox::Clear() { SendMessage(WM_CLEAR); }
void CComboBox::Copy() { SendMessage(WM_COPY); }
void CComboBox::Cut() { SendMessage(WM_CUT); }
void CComboBox::Paste() { SendMessage(WM_PASTE); }

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_SCROLLBAR, nullptr, dwStyle, rect, pParentWnd, nID);
}
int CScrollBar::GetScrollPos() const
{
    return VxIsLive(m_hWnd) && m_hWnd->wx ? static_cast<wxScrollBar*>(m_hWnd->wx)->GetThumbPosition() : 0;
}
int CScrollBar::SetScrollPos(int nPos, BOOL)
{
    if (!VxIsLive(m_hWnd) || !m_hWnd->wx)
        return 0;
    auto* sb = static_cast<wxScrollBar*>(m_hWnd->wx);
    int old = sb->GetThumbPosition();
    sb->SetThumbPosition(nPos);
    return old;
}
void CScrollBar::GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const
{
    *lpMinPos = 0;
    *lpMaxPos = VxIsLive(m_hWnd) && m_hWnd->wx ? static_cast<wxScrollBar*>(m_hWnd->wx)->GetRange() - 1 : 0;
}
void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL)
{
    if (!VxIsLive(m_hWnd) || !m_hWnd->wx)
        return;
    auto* sb = static_cast<wxScrollBar*>(m_hWnd->wx);
    sb->SetScrollbar(sb->GetThumbPosition(), 1, std::max(1, nMaxPos - nMinPos + 1), 1);
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(PROGRESS_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}
void CProgressCtrl::SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
void CProgressCtrl::SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
void CProgressCtrl::GetRange(int& nLower, int& nUpper)
{
    int r[2] = {0, 0};
    SendMessage(0x0407, 0, reinterpret_cast<LPARAM>(r));
    nLower = r[0];
    nUpper = r[1];
}
int CProgressCtrl::GetPos() { return static_cast<int>(SendMessage(PBM_GETPOS)); }
int CProgressCtrl::SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
int CProgressCtrl::OffsetPos(int nPos) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos))); }
int CProgressCtrl::SetStep(int nStep) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep))); }
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }

// ---------------------------------------------------------------------------------------------
// List control
//
// The rows live in the list's state (VxListCtrlState::rows); every method reads and changes them
// there. The peer shows them: in report view it is virtual and asks for the rows it paints, so a
// row costs no text measurement however long the list; the other views hold copies of the
// rows' items. The peer keeps its own record of the selection and the focus, by index; after
// rows move under it, it is given the rows' selection again.

namespace {

constexpr UINT kRowStates = LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED;   // the focus is an index

VxListWindow* ListOf(HWND h)
{
    return VxIsLive(h) && h->kind == VX_PEER_LISTVIEW ? static_cast<VxListWindow*>(h->wx) : nullptr;
}

// The rows of a live list control.
VxListCtrlState* RowsOf(HWND h) { return ListOf(h) ? VxStateOf<VxListCtrlState>(h) : nullptr; }

int RowCount(const VxListCtrlState* st) { return static_cast<int>(st->rows.size()); }
bool HasRow(const VxListCtrlState* st, int i) { return i >= 0 && i < RowCount(st); }

UINT RowState(const VxListCtrlState* st, int i)
{
    return (st->rows[static_cast<size_t>(i)].state & kRowStates) | (st->focus == i ? LVIS_FOCUSED : 0);
}

// Whether a row from the index on is selected or has the focus: their indexes change when rows
// come or go before them.
bool StateFrom(const VxListCtrlState* st, int from)
{
    if (st->focus >= from)
        return true;
    for (size_t i = static_cast<size_t>(std::max(0, from)); i < st->rows.size(); ++i)
        if (st->rows[i].state & LVIS_SELECTED)
            return true;
    return false;
}

// A cell of a row, made when it is first set.
VxListCell& CellOf(VxListRow& row, int col)
{
    if (row.cells.size() <= static_cast<size_t>(col))
        row.cells.resize(static_cast<size_t>(col) + 1);
    return row.cells[static_cast<size_t>(col)];
}

bool PeerSelected(VxListWindow* l, int i) { return l->GetItemState(i, wxLIST_STATE_SELECTED) != 0; }
int PeerFocus(VxListWindow* l) { return static_cast<int>(l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED)); }

// The peer's copy of a row's item, in the views that are not virtual.
wxListItem PeerItem(const VxListRow& row, int i)
{
    wxListItem info;
    info.SetId(i);
    info.SetColumn(0);
    info.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
    info.SetText(VxW(row.cells[0].text));
    info.SetImage(row.cells[0].image);
    return info;
}

void ShowDropHilite(VxListWindow* l, int i, bool on)
{
    // The drop target shows as the system shows it: in the selection's colours.
    if (l->IsVirtualView()) {
        l->RefreshItem(i);
        return;
    }
    l->SetItemBackgroundColour(i, on ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : l->GetBackgroundColour());
    l->SetItemTextColour(i, on ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT) : l->GetForegroundColour());
}

// Shows a row whose cell changed.
void ShowCell(VxListWindow* l, const VxListCtrlState* st, int i, int col)
{
    if (l->IsVirtualView()) {
        l->RefreshItem(i);
    } else if (col == 0) {
        wxListItem info = PeerItem(st->rows[static_cast<size_t>(i)], i);
        l->SetItem(info);
    }
}

// Takes the peer's selection and focus into the rows, without notices (what the peer did to
// them as it was told to change them).
void AdoptPeerRow(VxListWindow* l, VxListCtrlState* st, int i)
{
    if (!HasRow(st, i))
        return;
    UINT& s = st->rows[static_cast<size_t>(i)].state;
    s = PeerSelected(l, i) ? (s | LVIS_SELECTED) : (s & ~LVIS_SELECTED);
    if (l->GetItemState(i, wxLIST_STATE_FOCUSED))
        st->focus = i;
    else if (st->focus == i)
        st->focus = -1;
}

// Gives the peer the rows' selection and focus again after rows moved under its indexes.
void PushSelection(VxListWindow* l, VxListCtrlState* st)
{
    const int n = RowCount(st);
    if (n == 0)
        return;
    ++st->programmatic;
    if (l->IsVirtualView()) {
        // The peer selects or clears a range at once; the rows that differ go one by one.
        int selected = 0;
        for (const VxListRow& row : st->rows)
            selected += (row.state & LVIS_SELECTED) ? 1 : 0;
        l->SetItemState(-1, selected * 2 > n ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    for (int i = 0; i < n; ++i) {
        bool want = (st->rows[static_cast<size_t>(i)].state & LVIS_SELECTED) != 0;
        if (want != PeerSelected(l, i))
            l->SetItemState(i, want ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    int focus = st->focus;
    int peer = PeerFocus(l);
    if (focus != peer) {
        if (focus >= 0)
            l->SetItemState(focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        else
            l->SetItemState(peer, 0, wxLIST_STATE_FOCUSED);
    }
    --st->programmatic;
    st->focus = -1;
    for (int i = 0; i < n; ++i)
        AdoptPeerRow(l, st, i);
}

// Shows all rows anew (after a sort, a change of view, a column gone).
void ShowAllRows(VxListWindow* l, VxListCtrlState* st)
{
    const int n = RowCount(st);
    ++st->programmatic;
    if (l->IsVirtualView()) {
        l->SetItemCount(n);
    } else {
        l->DeleteAllItems();
        for (int i = 0; i < n; ++i) {
            wxListItem info = PeerItem(st->rows[static_cast<size_t>(i)], i);
            l->InsertItem(info);
            if (st->rows[static_cast<size_t>(i)].state & LVIS_DROPHILITED)
                ShowDropHilite(l, i, true);
        }
    }
    --st->programmatic;
    PushSelection(l, st);
    l->Refresh();
}

// Changes an item's state and tells the parent, as the system's list does for every change.
void ChangeState(HWND h, VxListWindow* l, int i, UINT state, UINT mask)
{
    auto* st = VxStateOf<VxListCtrlState>(h);
    UINT old = RowState(st, i);
    UINT now = (old & ~mask) | (state & mask);
    if (now == old)
        return;
    const int oldFocus = st->focus;
    UINT& bits = st->rows[static_cast<size_t>(i)].state;
    bits = (bits & ~(LVIS_CUT | LVIS_DROPHILITED)) | (now & (LVIS_CUT | LVIS_DROPHILITED));
    long peerMask = (mask & LVIS_SELECTED ? wxLIST_STATE_SELECTED : 0) | (mask & LVIS_FOCUSED ? wxLIST_STATE_FOCUSED : 0);
    if (peerMask) {
        long peerState = (now & LVIS_SELECTED ? wxLIST_STATE_SELECTED : 0) | (now & LVIS_FOCUSED ? wxLIST_STATE_FOCUSED : 0);
        ++st->programmatic;
        l->SetItemState(i, peerState, peerMask);
        --st->programmatic;
        // The peer may move the focus, and in a single-selection list the selection with it.
        AdoptPeerRow(l, st, i);
        if (oldFocus != i)
            AdoptPeerRow(l, st, oldFocus);
    }
    if ((now ^ old) & LVIS_DROPHILITED)
        ShowDropHilite(l, i, (now & LVIS_DROPHILITED) != 0);
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = i;
    nm.uChanged = LVIF_STATE;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.lParam = st->rows[static_cast<size_t>(i)].param;
    VxNotifyParent(h, &nm.hdr);
}

// The notice of a state the user changed, as the peer shows the row now.
void NotifyUserChange(HWND h, VxListWindow* l, int i, UINT bit, bool on)
{
    auto* st = VxStateOf<VxListCtrlState>(h);
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = i;
    nm.uChanged = LVIF_STATE;
    UINT s = (PeerSelected(l, i) ? LVIS_SELECTED : 0) | (l->GetItemState(i, wxLIST_STATE_FOCUSED) ? LVIS_FOCUSED : 0);
    nm.uNewState = s;
    nm.uOldState = on ? (s & ~bit) : (s | bit);
    nm.lParam = st->rows[static_cast<size_t>(i)].param;
    VxNotifyParent(h, &nm.hdr);
}

// The width a column needs for its cells (and its heading), as the toolkit measures it.
int AutoColumnWidth(VxListWindow* l, const VxListCtrlState* st, int col, bool heading)
{
    const int margin = 10;
    const int imageGap = 5;
    wxClientDC dc(l);
    dc.SetFont(l->GetFont());
    wxImageList* small = VxWxImageList(st->images[LVSIL_SMALL]);
    int widest = margin;
    for (const VxListRow& row : st->rows) {
        if (row.cells.size() <= static_cast<size_t>(col))
            continue;
        const VxListCell& cell = row.cells[static_cast<size_t>(col)];
        int w = 0;
        int iw = 0, ih = 0;
        if (cell.image != -1 && small && small->GetSize(cell.image, iw, ih))
            w += iw + imageGap;
        if (!cell.text.empty())
            w += dc.GetTextExtent(VxW(cell.text)).x;
        widest = std::max(widest, w);
    }
    if (heading) {
        wxListItem info;
        info.SetMask(wxLIST_MASK_TEXT);
        l->GetColumn(col, info);
        widest = std::max(widest, dc.GetTextExtent(info.GetText()).x + margin + 2 * 6);
    }
    return widest + margin;
}

} // namespace

long VxListStyle(DWORD style)
{
    long s = 0;
    switch (style & LVS_TYPEMASK) {
    case LVS_REPORT: s |= wxLC_REPORT | wxLC_VIRTUAL; break;
    case LVS_LIST: s |= wxLC_LIST; break;
    case LVS_SMALLICON: s |= wxLC_SMALL_ICON; break;
    default: s |= wxLC_ICON; break;
    }
    if (style & LVS_SINGLESEL) s |= wxLC_SINGLE_SEL;
    if (style & LVS_NOCOLUMNHEADER) s |= wxLC_NO_HEADER;
    if (style & LVS_EDITLABELS) s |= wxLC_EDIT_LABELS;
    return s;
}

void VxApplyListView(HWND h)
{
    VxListWindow* l = ListOf(h);
    auto* st = VxStateOf<VxListCtrlState>(h);
    if (!l || !st)
        return;
    const long kinds = wxLC_MASK_TYPE | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_NO_HEADER | wxLC_EDIT_LABELS;
    const long was = l->GetWindowStyleFlag();
    const long want = (was & ~kinds) | VxListStyle(h->style);
    if (want == was)
        return;
    if (!((want ^ was) & (wxLC_MASK_TYPE | wxLC_VIRTUAL))) {
        l->SetWindowStyleFlag(want);
        l->Refresh();
        return;
    }
    // The peer is emptied in the old view and filled in the new one.
    ++st->programmatic;
    if (l->IsVirtualView())
        l->SetItemCount(1);   // so that the row it keeps for painting goes too
    l->DeleteAllItems();
    l->SetWindowStyleFlag(want);
    --st->programmatic;
    ShowAllRows(l, st);
}

void VxSyncListSelection(HWND h, int focusNoticeRow)
{
    VxListWindow* l = ListOf(h);
    auto* st = VxStateOf<VxListCtrlState>(h);
    if (!l || !st || st->programmatic)
        return;
    int focus = PeerFocus(l);
    if (focus >= RowCount(st))
        focus = -1;
    if (focus != st->focus) {
        st->focus = focus;
        if (focus >= 0 && focus == focusNoticeRow)
            NotifyUserChange(h, l, focus, LVIS_FOCUSED, true);
    }
    // The parent may change the list as it hears of a row.
    for (int i = 0;; ++i) {
        l = ListOf(h);
        st = VxStateOf<VxListCtrlState>(h);
        if (!l || !st || st->programmatic || i >= RowCount(st))
            break;
        UINT& s = st->rows[static_cast<size_t>(i)].state;
        bool on = PeerSelected(l, i);
        if (on == ((s & LVIS_SELECTED) != 0))
            continue;
        s = on ? (s | LVIS_SELECTED) : (s & ~LVIS_SELECTED);
        NotifyUserChange(h, l, i, LVIS_SELECTED, on);
    }
}

namespace {

// What the mouse and keys do to the selection arrives partly without the peer's notices (a range
// chosen with Shift, say); the rows take it once the peer has handled the event.
class ListInput : public wxEvtHandler {
public:
    explicit ListInput(HWND h) : m_h(h) {}
    bool ProcessEvent(wxEvent& e) override
    {
        const bool done = wxEvtHandler::ProcessEvent(e);
        const wxEventType t = e.GetEventType();
        if (t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_UP || t == wxEVT_LEFT_DCLICK || t == wxEVT_RIGHT_DOWN ||
            t == wxEVT_RIGHT_UP || t == wxEVT_MIDDLE_DOWN || t == wxEVT_KEY_DOWN || t == wxEVT_CHAR || t == wxEVT_SET_FOCUS) {
            HWND h = m_h;
            VxGuard([h]() { VxSyncListSelection(h, -1); });
        }
        return done;
    }

private:
    HWND m_h;
};

} // namespace

VxListWindow::VxListWindow(wxWindow* parent, HWND h, long style)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style), m_h(h)
{
    m_dropHilite.SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    m_dropHilite.SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
    if (wxWindow* rows = GetTargetWindow()) {
        m_input = new ListInput(h);
        rows->PushEventHandler(m_input);
    }
}

VxListWindow::~VxListWindow()
{
    if (m_input) {
        if (wxWindow* rows = GetTargetWindow())
            rows->RemoveEventHandler(m_input);
        delete m_input;
    }
}

const VxListCell* VxListWindow::Cell(long item, long column) const
{
    auto* st = VxStateOf<VxListCtrlState>(m_h);
    if (!st || item < 0 || item >= static_cast<long>(st->rows.size()) || column < 0)
        return nullptr;
    const VxListRow& row = st->rows[static_cast<size_t>(item)];
    return static_cast<size_t>(column) < row.cells.size() ? &row.cells[static_cast<size_t>(column)] : nullptr;
}

wxString VxListWindow::OnGetItemText(long item, long column) const
{
    const VxListCell* c = Cell(item, column);
    return c ? VxW(c->text) : wxString();
}

int VxListWindow::OnGetItemImage(long item) const { return OnGetItemColumnImage(item, 0); }

int VxListWindow::OnGetItemColumnImage(long item, long column) const
{
    const VxListCell* c = Cell(item, column);
    return c ? c->image : -1;
}

wxItemAttr* VxListWindow::OnGetItemAttr(long item) const
{
    auto* st = VxStateOf<VxListCtrlState>(m_h);
    if (!st || item < 0 || item >= static_cast<long>(st->rows.size()))
        return nullptr;
    return (st->rows[static_cast<size_t>(item)].state & LVIS_DROPHILITED) ? &m_dropHilite : nullptr;
}

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_LISTVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}

COLORREF CListCtrl::GetBkColor() const
{
    VxListWindow* l = ListOf(m_hWnd);
    return l ? VxRGB(l->GetBackgroundColour()) : CLR_NONE;
}
BOOL CListCtrl::SetBkColor(COLORREF cr)
{
    VxListWindow* l = ListOf(m_hWnd);
    if (!l)
        return FALSE;
    if (cr != CLR_NONE)
        l->SetBackgroundColour(VxColour(cr));
    return TRUE;
}
COLORREF CListCtrl::GetTextColor() const
{
    VxListWindow* l = ListOf(m_hWnd);
    return l ? VxRGB(l->GetForegroundColour()) : CLR_NONE;
}
BOOL CListCtrl::SetTextColor(COLORREF cr)
{
    VxListWindow* l = ListOf(m_hWnd);
    if (!l)
        return FALSE;
    l->SetForegroundColour(VxColour(cr));
    return TRUE;
}
COLORREF CListCtrl::GetTextBkColor() const
{
    auto* st = VxStateOf<VxListCtrlState>(m_hWnd);
    return st ? st->textBkColor : CLR_NONE;
}
BOOL CListCtrl::SetTextBkColor(COLORREF cr)
{
    auto* st = VxStateOf<VxListCtrlState>(m_hWnd);
    if (!st)
        return FALSE;
    st->textBkColor = cr;
    return TRUE;
}

CImageList* CListCtrl::GetImageList(int nImageList) const
{
    auto* st = VxStateOf<VxListCtrlState>(m_hWnd);
    if (!st || nImageList < 0 || nImageList > 2)
        return nullptr;
    return CImageList::FromHandle(st->images[nImageList]);
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    auto* st = VxStateOf<VxListCtrlState>(m_hWnd);
    VxListWindow* l = ListOf(m_hWnd);
    if (!st || !l || nImageListType < 0 || nImageListType > 2)
        return nullptr;
    HIMAGELIST old = st->images[nImageListType];
    st->images[nImageListType] = pImageList ? pImageList->m_hImageList : nullptr;
    int which = nImageListType == LVSIL_NORMAL ? wxIMAGE_LIST_NORMAL : nImageListType == LVSIL_SMALL ? wxIMAGE_LIST_SMALL : wxIMAGE_LIST_STATE;
    l->SetImageList(VxWxImageList(st->images[nImageListType]), which);
    return CImageList::FromHandle(old);
}

int CListCtrl::GetItemCount() const
{
    auto* st = RowsOf(m_hWnd);
    return st ? RowCount(st) : 0;
}

// The list grows as items are inserted; the count is a hint for the room the rows take.
void CListCtrl::SetItemCount(int nItems)
{
    if (auto* st = RowsOf(m_hWnd); st && nItems > 0)
        st->rows.reserve(static_cast<size_t>(nItems));
}

BOOL CListCtrl::GetItem(LVITEM* pItem) const
{
    auto* st = RowsOf(m_hWnd);
    if (!st || !pItem || !HasRow(st, pItem->iItem))
        return FALSE;
    const VxListRow& row = st->rows[static_cast<size_t>(pItem->iItem)];
    const VxListCell* cell = pItem->iSubItem >= 0 && static_cast<size_t>(pItem->iSubItem) < row.cells.size()
                                 ? &row.cells[static_cast<size_t>(pItem->iSubItem)]
                                 : nullptr;
    if (pItem->mask & LVIF_TEXT) {
        const std::string t = cell ? cell->text : std::string();
        if (pItem->pszText && pItem->cchTextMax > 0) {
            size_t n = std::min<size_t>(t.size(), static_cast<size_t>(pItem->cchTextMax) - 1);
            std::memcpy(pItem->pszText, t.data(), n);
            pItem->pszText[n] = 0;
        }
    }
    if (pItem->mask & LVIF_IMAGE)
        pItem->iImage = cell ? cell->image : -1;
    if (pItem->mask & LVIF_PARAM)
        pItem->lParam = row.param;
    if (pItem->mask & LVIF_STATE)
        pItem->state = RowState(st, pItem->iItem) & pItem->stateMask;
    return TRUE;
}

BOOL CListCtrl::SetItem(const LVITEM* pItem)
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (!st || !pItem || !HasRow(st, pItem->iItem))
        return FALSE;
    const int i = pItem->iItem;
    if (pItem->mask & (LVIF_TEXT | LVIF_IMAGE)) {
        if (pItem->iSubItem < 0 || (pItem->iSubItem > 0 && l->GetColumnCount() <= pItem->iSubItem))
            return FALSE;
        VxListCell& cell = CellOf(st->rows[static_cast<size_t>(i)], pItem->iSubItem);
        if ((pItem->mask & LVIF_TEXT) && pItem->pszText != LPSTR_TEXTCALLBACK)
            cell.text = pItem->pszText ? pItem->pszText : "";
        if (pItem->mask & LVIF_IMAGE)
            cell.image = pItem->iImage;
        ShowCell(l, st, i, pItem->iSubItem);
    }
    if ((pItem->mask & LVIF_PARAM) && pItem->iSubItem == 0)
        st->rows[static_cast<size_t>(i)].param = pItem->lParam;
    if (pItem->mask & LVIF_STATE)
        ChangeState(m_hWnd, l, i, pItem->state, pItem->stateMask);
    return TRUE;
}

BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask,
                        LPARAM lParam)
{
    LVITEM item{};
    item.mask = nMask;
    item.iItem = nItem;
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
}

UINT CListCtrl::GetCallbackMask() const
{
    auto* st = VxStateOf<VxListCtrlState>(m_hWnd);
    return st ? st->callbackMask : 0;
}

BOOL CListCtrl::SetCallbackMask(UINT nMask)
{
    auto* st = VxStateOf<VxListCtrlState>(m_hWnd);
    if (!st)
        return FALSE;
    st->callbackMask = nMask;
    return TRUE;
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    auto* st = RowsOf(m_hWnd);
    if (!st)
        return -1;
    int count = RowCount(st);
    UINT want = static_cast<UINT>(nFlags) & (LVNI_SELECTED | LVNI_FOCUSED | LVNI_CUT | LVNI_DROPHILITED);
    int step = (nFlags & (LVNI_ABOVE | LVNI_TOLEFT)) ? -1 : 1;
    for (int i = nItem + step; i >= 0 && i < count; i += step) {
        if (want == 0)
            return i;
        if ((RowState(st, i) & want) == want)
            return i;
    }
    return -1;
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (!st || !lpRect || !HasRow(st, nItem))
        return FALSE;
    wxRect r;
    int code = nCode == LVIR_ICON ? wxLIST_RECT_ICON : nCode == LVIR_LABEL ? wxLIST_RECT_LABEL : wxLIST_RECT_BOUNDS;
    if (!l->GetItemRect(nItem, r, code))
        return FALSE;
    *lpRect = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
    return TRUE;
}

BOOL CListCtrl::SetItemPosition(int nItem, POINT pt)
{
    VxListWindow* l = ListOf(m_hWnd);
    return l && l->SetItemPosition(nItem, wxPoint(pt.x, pt.y));
}

BOOL CListCtrl::GetItemPosition(int nItem, LPPOINT lpPoint) const
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    wxPoint p;
    if (!st || !lpPoint || !HasRow(st, nItem) || !l->GetItemPosition(nItem, p))
        return FALSE;
    *lpPoint = POINT{p.x, p.y};
    return TRUE;
}

int CListCtrl::GetStringWidth(LPCTSTR lpsz) const
{
    VxListWindow* l = ListOf(m_hWnd);
    if (!l || !lpsz)
        return 0;
    wxClientDC dc(l);
    dc.SetFont(l->GetFont());
    return dc.GetTextExtent(VxW(lpsz)).x;
}

// Labels are edited through the layer's own dialogs; there is no edit control to hand out.
CEdit* CListCtrl::GetEditControl() const { return nullptr; }

BOOL CListCtrl::GetColumn(int nCol, LVCOLUMN* pColumn) const
{
    VxListWindow* l = ListOf(m_hWnd);
    if (!l || !pColumn || nCol < 0 || nCol >= l->GetColumnCount())
        return FALSE;
    wxListItem info;
    info.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT | wxLIST_MASK_WIDTH);
    l->GetColumn(nCol, info);
    if (pColumn->mask & LVCF_WIDTH)
        pColumn->cx = info.GetWidth();
    if (pColumn->mask & LVCF_FMT)
        pColumn->fmt = info.GetAlign() == wxLIST_FORMAT_RIGHT ? LVCFMT_RIGHT : info.GetAlign() == wxLIST_FORMAT_CENTRE ? LVCFMT_CENTER : LVCFMT_LEFT;
    if ((pColumn->mask & LVCF_TEXT) && pColumn->pszText && pColumn->cchTextMax > 0) {
        std::string t = VxU(info.GetText());
        size_t n = std::min<size_t>(t.size(), static_cast<size_t>(pColumn->cchTextMax) - 1);
        std::memcpy(pColumn->pszText, t.data(), n);
        pColumn->pszText[n] = 0;
    }
    if (pColumn->mask & LVCF_SUBITEM)
        pColumn->iSubItem = nCol;
    return TRUE;
}

BOOL CListCtrl::SetColumn(int nCol, const LVCOLUMN* pColumn)
{
    VxListWindow* l = ListOf(m_hWnd);
    if (!l || !pColumn || nCol < 0 || nCol >= l->GetColumnCount())
        return FALSE;
    wxListItem info;
    l->GetColumn(nCol, info);
    long mask = 0;
    if (pColumn->mask & LVCF_TEXT) {
        info.SetText(VxW(pColumn->pszText ? pColumn->pszText : ""));
        mask |= wxLIST_MASK_TEXT;
    }
    if (pColumn->mask & LVCF_FMT) {
        int j = pColumn->fmt & LVCFMT_JUSTIFYMASK;
        info.SetAlign(j == LVCFMT_RIGHT ? wxLIST_FORMAT_RIGHT : j == LVCFMT_CENTER ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT);
        mask |= wxLIST_MASK_FORMAT;
    }
    if (pColumn->mask & LVCF_WIDTH) {
        info.SetWidth(pColumn->cx);
        mask |= wxLIST_MASK_WIDTH;
    }
    info.SetMask(mask);
    return l->SetColumn(nCol, info);
}

int CListCtrl::GetColumnWidth(int nCol) const
{
    VxListWindow* l = ListOf(m_hWnd);
    return l && nCol >= 0 && nCol < l->GetColumnCount() ? l->GetColumnWidth(nCol) : 0;
}

BOOL CListCtrl::SetColumnWidth(int nCol, int cx)
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (!st)
        return FALSE;
    const bool autosize = cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER;
    int w = cx == LVSCW_AUTOSIZE ? wxLIST_AUTOSIZE : cx == LVSCW_AUTOSIZE_USEHEADER ? wxLIST_AUTOSIZE_USEHEADER : cx;
    if ((GetStyle() & LVS_TYPEMASK) == LVS_LIST)
        return l->SetColumnWidth(-1, w);
    if (nCol < 0 || nCol >= l->GetColumnCount())
        return FALSE;
    // The toolkit would measure a virtual list's cells only once; the rows are measured here.
    if (autosize && l->IsVirtualView())
        w = AutoColumnWidth(l, st, nCol, cx == LVSCW_AUTOSIZE_USEHEADER);
    return l->SetColumnWidth(nCol, w);
}

BOOL CListCtrl::GetViewRect(LPRECT lpRect) const
{
    VxListWindow* l = ListOf(m_hWnd);
    if (!l || !lpRect)
        return FALSE;
    wxRect r = l->GetViewRect();
    *lpRect = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
    return TRUE;
}

int CListCtrl::GetTopIndex() const
{
    VxListWindow* l = ListOf(m_hWnd);
    return l ? static_cast<int>(l->GetTopItem()) : 0;
}

int CListCtrl::GetCountPerPage() const
{
    VxListWindow* l = ListOf(m_hWnd);
    return l ? l->GetCountPerPage() : 0;
}

BOOL CListCtrl::GetOrigin(LPPOINT lpPoint) const
{
    if (!lpPoint)
        return FALSE;
    *lpPoint = POINT{0, 0};
    return TRUE;
}

BOOL CListCtrl::SetItemState(int nItem, LVITEM* pItem)
{
    return pItem && SetItemState(nItem, pItem->state, pItem->stateMask);
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (!st)
        return FALSE;
    // The parent hears of every change and may change the list as it does.
    if (nItem == -1) {
        for (int i = 0; (st = RowsOf(m_hWnd)) && i < RowCount(st); ++i)
            ChangeState(m_hWnd, l, i, nState, nMask);
        return TRUE;
    }
    if (!HasRow(st, nItem))
        return FALSE;
    if ((nMask & LVIS_FOCUSED) && (nState & LVIS_FOCUSED)) {
        // One item has the focus.
        if (st->focus >= 0 && st->focus != nItem)
            ChangeState(m_hWnd, l, st->focus, 0, LVIS_FOCUSED);
    }
    if ((nMask & LVIS_SELECTED) && (nState & LVIS_SELECTED) && (GetStyle() & LVS_SINGLESEL)) {
        for (int i = 0; (st = RowsOf(m_hWnd)) && i < RowCount(st); ++i)
            if (i != nItem && (st->rows[static_cast<size_t>(i)].state & LVIS_SELECTED))
                ChangeState(m_hWnd, l, i, 0, LVIS_SELECTED);
    }
    if (!(st = RowsOf(m_hWnd)) || !HasRow(st, nItem))
        return FALSE;
    ChangeState(m_hWnd, l, nItem, nState, nMask);
    return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    auto* st = RowsOf(m_hWnd);
    if (!st || !HasRow(st, nItem))
        return 0;
    return RowState(st, nItem) & nMask;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    auto* st = RowsOf(m_hWnd);
    if (!st || !HasRow(st, nItem) || nSubItem < 0)
        return CString();
    const VxListRow& row = st->rows[static_cast<size_t>(nItem)];
    return static_cast<size_t>(nSubItem) < row.cells.size() ? CString(row.cells[static_cast<size_t>(nSubItem)].text.c_str()) : CString();
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const
{
    CString s = GetItemText(nItem, nSubItem);
    if (!lpszText || nLen <= 0)
        return 0;
    int n = std::min(s.GetLength(), nLen - 1);
    std::memcpy(lpszText, static_cast<LPCTSTR>(s), static_cast<size_t>(n));
    lpszText[n] = 0;
    return n;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText)
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (!st || !HasRow(st, nItem) || nSubItem < 0)
        return FALSE;
    if (nSubItem > 0 && nSubItem >= l->GetColumnCount())
        return FALSE;
    CellOf(st->rows[static_cast<size_t>(nItem)], nSubItem).text = lpszText ? lpszText : "";
    ShowCell(l, st, nItem, nSubItem);
    return TRUE;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    auto* st = RowsOf(m_hWnd);
    if (!st || !HasRow(st, nItem))
        return FALSE;
    st->rows[static_cast<size_t>(nItem)].param = static_cast<LPARAM>(dwData);
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    auto* st = RowsOf(m_hWnd);
    if (!st || !HasRow(st, nItem))
        return 0;
    return static_cast<DWORD_PTR>(st->rows[static_cast<size_t>(nItem)].param);
}

UINT CListCtrl::GetSelectedCount() const
{
    auto* st = RowsOf(m_hWnd);
    if (!st)
        return 0;
    UINT n = 0;
    for (const VxListRow& row : st->rows)
        n += (row.state & LVIS_SELECTED) ? 1 : 0;
    return n;
}

int CListCtrl::InsertItem(const LVITEM* pItem)
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (!st || !pItem || pItem->iSubItem != 0)
        return -1;
    const int at = std::max(0, std::min(pItem->iItem, RowCount(st)));
    VxListRow row;
    row.cells.resize(1);
    if ((pItem->mask & LVIF_TEXT) && pItem->pszText && pItem->pszText != LPSTR_TEXTCALLBACK)
        row.cells[0].text = pItem->pszText;
    if (pItem->mask & LVIF_IMAGE)
        row.cells[0].image = pItem->iImage;
    if (pItem->mask & LVIF_PARAM)
        row.param = pItem->lParam;
    // Rows after the new one move down by one, and their selection and focus with them.
    const bool moved = StateFrom(st, at);
    if (st->focus >= at)
        ++st->focus;
    st->rows.insert(st->rows.begin() + at, std::move(row));
    ++st->programmatic;
    if (l->IsVirtualView()) {
        l->SetItemCount(RowCount(st));
    } else {
        wxListItem info = PeerItem(st->rows[static_cast<size_t>(at)], at);
        l->InsertItem(info);
    }
    --st->programmatic;
    if (moved && l->IsVirtualView())
        PushSelection(l, st);
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_INSERTITEM;
    nm.iItem = at;
    VxNotifyParent(m_hWnd, &nm.hdr);
    if ((pItem->mask & LVIF_STATE) && (pItem->state & pItem->stateMask))
        SetItemState(at, pItem->state, pItem->stateMask);
    return at;
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage)
{
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam)
{
    LVITEM item{};
    item.mask = nMask;
    item.iItem = nItem;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.state = nState;
    item.stateMask = nStateMask;
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(&item);
}

BOOL CListCtrl::DeleteItem(int nItem)
{
    auto* st = RowsOf(m_hWnd);
    if (!st || !HasRow(st, nItem))
        return FALSE;
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_DELETEITEM;
    nm.iItem = nItem;
    nm.lParam = st->rows[static_cast<size_t>(nItem)].param;
    VxNotifyParent(m_hWnd, &nm.hdr);
    VxListWindow* l = ListOf(m_hWnd);
    if (!(st = RowsOf(m_hWnd)) || !HasRow(st, nItem))
        return FALSE;
    const int count = RowCount(st);
    const bool moved = StateFrom(st, nItem);
    // The focus goes where the toolkit's list moves it: to the next row, to the one before when
    // the last goes.
    if (st->focus >= nItem && (st->focus != nItem || st->focus == count - 1))
        --st->focus;
    st->rows.erase(st->rows.begin() + nItem);
    ++st->programmatic;
    if (l->IsVirtualView())
        l->SetItemCount(count - 1);
    else
        l->DeleteItem(nItem);
    --st->programmatic;
    if (l->IsVirtualView()) {
        if (moved)
            PushSelection(l, st);
        if (count > 1 && st->focus >= 0)
            l->EnsureVisible(st->focus);
    }
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    auto* st = RowsOf(m_hWnd);
    if (!st)
        return FALSE;
    if (!st->rows.empty()) {
        NMLISTVIEW nm{};
        nm.hdr.code = LVN_DELETEALLITEMS;
        nm.iItem = -1;
        VxNotifyParent(m_hWnd, &nm.hdr);
        if (!(st = RowsOf(m_hWnd)))
            return FALSE;
    }
    VxListWindow* l = ListOf(m_hWnd);
    st->rows.clear();
    st->focus = -1;
    ++st->programmatic;
    if (l->IsVirtualView()) {
        l->SetItemCount(0);
        l->Refresh();
    } else {
        l->DeleteAllItems();
    }
    --st->programmatic;
    return TRUE;
}

int CListCtrl::FindItem(LVFINDINFO* pFindInfo, int nStart) const
{
    auto* st = RowsOf(m_hWnd);
    if (!st || !pFindInfo)
        return -1;
    int count = RowCount(st);
    for (int k = 0; k < count; ++k) {
        int i = nStart + 1 + k;
        if (i >= count) {
            if (!(pFindInfo->flags & LVFI_WRAP))
                break;
            i -= count;
        }
        const VxListRow& row = st->rows[static_cast<size_t>(i)];
        if (pFindInfo->flags & LVFI_PARAM) {
            if (row.param == pFindInfo->lParam)
                return i;
            continue;
        }
        if (pFindInfo->flags & (LVFI_STRING | LVFI_PARTIAL)) {
            const std::string& text = row.cells[0].text;
            std::string what = pFindInfo->psz ? pFindInfo->psz : "";
            // The string search of the system's list ignores case.
            bool match = (pFindInfo->flags & LVFI_PARTIAL) ? StartsNoCase(text, what) : CompareNoCase(text, what) == 0;
            if (match)
                return i;
        }
    }
    return -1;
}

int CListCtrl::HitTest(LVHITTESTINFO* pHitTestInfo) const
{
    if (!pHitTestInfo)
        return -1;
    UINT flags = 0;
    int i = HitTest(CPoint(pHitTestInfo->pt), &flags);
    pHitTestInfo->flags = flags;
    pHitTestInfo->iItem = i;
    return i;
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (!st) {
        if (pFlags)
            *pFlags = LVHT_NOWHERE;
        return -1;
    }
    // The toolkit tests points of its item area, below the header; the caller's point is in the
    // client area of the whole control, as the item rectangles are.
    wxPoint at(pt.x, pt.y);
    if (wxWindow* items = l->GetTargetWindow())
        at -= items->GetPosition();
    int wf = 0;
    long i = l->HitTest(at, wf);
    if (!HasRow(st, static_cast<int>(i)))
        i = -1;
    UINT f = 0;
    if (wf & wxLIST_HITTEST_ABOVE) f |= LVHT_ABOVE;
    if (wf & wxLIST_HITTEST_BELOW) f |= LVHT_BELOW;
    if (wf & wxLIST_HITTEST_TOLEFT) f |= LVHT_TOLEFT;
    if (wf & wxLIST_HITTEST_TORIGHT) f |= LVHT_TORIGHT;
    if (wf & wxLIST_HITTEST_ONITEMICON) f |= LVHT_ONITEMICON;
    if (wf & wxLIST_HITTEST_ONITEMLABEL) f |= LVHT_ONITEMLABEL;
    if (wf & wxLIST_HITTEST_ONITEMSTATEICON) f |= LVHT_ONITEMSTATEICON;
    if (i >= 0 && !(f & LVHT_ONITEM))
        f |= LVHT_ONITEMLABEL;
    if (i < 0 && f == 0)
        f = LVHT_NOWHERE;
    if (pFlags)
        *pFlags = f;
    return i < 0 ? -1 : static_cast<int>(i);
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL)
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    return st && HasRow(st, nItem) && l->EnsureVisible(nItem);
}

BOOL CListCtrl::Scroll(CSize size)
{
    VxListWindow* l = ListOf(m_hWnd);
    return l && l->ScrollList(size.cx, size.cy);
}

BOOL CListCtrl::RedrawItems(int nFirst, int nLast)
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (!st || st->rows.empty())
        return FALSE;
    int first = std::max(0, nFirst);
    int last = std::min(nLast, RowCount(st) - 1);
    if (first <= last)
        l->RefreshItems(first, last);
    return TRUE;
}

BOOL CListCtrl::Arrange(UINT)
{
    VxListWindow* l = ListOf(m_hWnd);
    return l && l->Arrange();
}

CEdit* CListCtrl::EditLabel(int nItem)
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (st && HasRow(st, nItem))
        l->EditLabel(nItem);
    return nullptr;
}

int CListCtrl::InsertColumn(int nCol, const LVCOLUMN* pColumn)
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (!st || !pColumn)
        return -1;
    int j = (pColumn->mask & LVCF_FMT) ? (pColumn->fmt & LVCFMT_JUSTIFYMASK) : LVCFMT_LEFT;
    wxListColumnFormat align = j == LVCFMT_RIGHT ? wxLIST_FORMAT_RIGHT : j == LVCFMT_CENTER ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT;
    int width = (pColumn->mask & LVCF_WIDTH) ? pColumn->cx : wxLIST_AUTOSIZE;
    const int columns = l->GetColumnCount();
    long at = l->InsertColumn(std::max(0, std::min(nCol, columns)),
                              VxW((pColumn->mask & LVCF_TEXT) && pColumn->pszText ? pColumn->pszText : ""), align, width);
    // The cells of a column put before others move along, as the toolkit moves them.
    if (at >= 0 && at < columns) {
        for (VxListRow& row : st->rows)
            if (static_cast<size_t>(at) < row.cells.size())
                row.cells.insert(row.cells.begin() + at, VxListCell{});
        l->Refresh();
    }
    return static_cast<int>(at);
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMN col{};
    col.mask = LVCF_TEXT | LVCF_FMT;
    col.pszText = const_cast<LPSTR>(lpszColumnHeading);
    col.fmt = nFormat;
    if (nWidth != -1) {
        col.mask |= LVCF_WIDTH;
        col.cx = nWidth;
    }
    if (nSubItem != -1) {
        col.mask |= LVCF_SUBITEM;
        col.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &col);
}

BOOL CListCtrl::DeleteColumn(int nCol)
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (!st || nCol < 0 || nCol >= l->GetColumnCount() || !l->DeleteColumn(nCol))
        return FALSE;
    for (VxListRow& row : st->rows) {
        if (static_cast<size_t>(nCol) < row.cells.size())
            row.cells.erase(row.cells.begin() + nCol);
        if (row.cells.empty())
            row.cells.resize(1);
    }
    ShowAllRows(l, st);
    return TRUE;
}

BOOL CListCtrl::Update(int nItem)
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (!st || !HasRow(st, nItem))
        return FALSE;
    l->RefreshItem(nItem);
    return TRUE;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData)
{
    VxListWindow* l = ListOf(m_hWnd);
    auto* st = RowsOf(m_hWnd);
    if (!st || !pfnCompare)
        return FALSE;
    // Rows the callback finds equal keep their order; selection, focus and drop highlight go
    // with their rows.
    const size_t n = st->rows.size();
    std::vector<LPARAM> params(n);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) {
        params[i] = st->rows[i].param;
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return pfnCompare(params[a], params[b], static_cast<LPARAM>(dwData)) < 0;
    });
    if (!(st = RowsOf(m_hWnd)) || st->rows.size() != n)
        return FALSE;
    std::vector<VxListRow> sorted;
    sorted.reserve(n);
    int focus = -1;
    for (size_t k = 0; k < n; ++k) {
        if (static_cast<int>(order[k]) == st->focus)
            focus = static_cast<int>(k);
        sorted.push_back(std::move(st->rows[order[k]]));
    }
    st->rows = std::move(sorted);
    st->focus = focus;
    ShowAllRows(l, st);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Tree control

namespace {

wxTreeCtrl* TreeOf(HWND h)
{
    return VxIsLive(h) && h->kind == VX_PEER_TREEVIEW ? static_cast<wxTreeCtrl*>(h->wx) : nullptr;
}

wxTreeItemId Item(VxTreeState* st, HTREEITEM h)
{
    if (!h || h == TVI_ROOT)
        return st->root;
    return VxTreeItem(h);
}

HTREEITEM Handle(VxTreeState* st, const wxTreeItemId& id)
{
    if (!id.IsOk() || id == st->root)
        return nullptr;
    return VxTreeHandle(id);
}

bool IsAncestorOrSelf(wxTreeCtrl* t, const wxTreeItemId& anc, wxTreeItemId id)
{
    while (id.IsOk()) {
        if (id == anc)
            return true;
        id = t->GetItemParent(id);
    }
    return false;
}

} // namespace

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_TREEVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    if (!t || !hItem || !lpRect)
        return FALSE;
    wxRect r;
    if (!t->GetBoundingRect(VxTreeItem(hItem), r, bTextOnly != 0))
        return FALSE;
    *lpRect = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
    return TRUE;
}

UINT CTreeCtrl::GetCount() const
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    return t ? static_cast<UINT>(t->GetCount()) : 0;
}

UINT CTreeCtrl::GetIndent() const
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    return t ? t->GetIndent() : 0;
}

void CTreeCtrl::SetIndent(UINT nIndent)
{
    if (wxTreeCtrl* t = TreeOf(m_hWnd))
        t->SetIndent(nIndent);
}

CImageList* CTreeCtrl::GetImageList(UINT nImageList) const
{
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    return st && nImageList <= 2 ? CImageList::FromHandle(st->images[nImageList]) : nullptr;
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    wxTreeCtrl* t = TreeOf(m_hWnd);
    if (!st || !t || nImageListType < 0 || nImageListType > 2)
        return nullptr;
    HIMAGELIST old = st->images[nImageListType];
    st->images[nImageListType] = pImageList ? pImageList->m_hImageList : nullptr;
    if (nImageListType == TVSIL_NORMAL)
        t->SetImageList(VxWxImageList(st->images[nImageListType]));
    else
        t->SetStateImageList(VxWxImageList(st->images[nImageListType]));
    return CImageList::FromHandle(old);
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    if (!t || !st)
        return nullptr;
    wxTreeItemIdValue cookie;
    switch (nCode) {
    case TVGN_ROOT: return Handle(st, t->GetFirstChild(st->root, cookie));
    case TVGN_NEXT: return hItem ? Handle(st, t->GetNextSibling(VxTreeItem(hItem))) : nullptr;
    case TVGN_PREVIOUS: return hItem ? Handle(st, t->GetPrevSibling(VxTreeItem(hItem))) : nullptr;
    case TVGN_PARENT: return hItem ? Handle(st, t->GetItemParent(VxTreeItem(hItem))) : nullptr;
    case TVGN_CHILD: return Handle(st, t->GetFirstChild(Item(st, hItem), cookie));
    case TVGN_FIRSTVISIBLE: return Handle(st, t->GetFirstVisibleItem());
    case TVGN_NEXTVISIBLE: return hItem ? Handle(st, t->GetNextVisible(VxTreeItem(hItem))) : nullptr;
    case TVGN_PREVIOUSVISIBLE: return hItem ? Handle(st, t->GetPrevVisible(VxTreeItem(hItem))) : nullptr;
    case TVGN_DROPHILITE: return st->dropHilite;
    case TVGN_CARET: return Handle(st, t->GetSelection());
    default: return nullptr;
    }
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
HTREEITEM CTreeCtrl::GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXTVISIBLE); }
HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUSVISIBLE); }
HTREEITEM CTreeCtrl::GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
HTREEITEM CTreeCtrl::GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
HTREEITEM CTreeCtrl::GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }

BOOL CTreeCtrl::GetItem(TVITEM* pItem) const
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    if (!t || !pItem || !pItem->hItem)
        return FALSE;
    wxTreeItemId id = VxTreeItem(pItem->hItem);
    if (pItem->mask & TVIF_TEXT) {
        std::string s = VxU(t->GetItemText(id));
        if (pItem->pszText && pItem->cchTextMax > 0) {
            size_t n = std::min<size_t>(s.size(), static_cast<size_t>(pItem->cchTextMax) - 1);
            std::memcpy(pItem->pszText, s.data(), n);
            pItem->pszText[n] = 0;
        }
    }
    if (pItem->mask & TVIF_IMAGE)
        pItem->iImage = t->GetItemImage(id, wxTreeItemIcon_Normal);
    if (pItem->mask & TVIF_SELECTEDIMAGE)
        pItem->iSelectedImage = t->GetItemImage(id, wxTreeItemIcon_Selected);
    if (pItem->mask & TVIF_PARAM)
        pItem->lParam = VxTreeItemParam(t->GetItemData(id));
    if (pItem->mask & TVIF_STATE)
        pItem->state = GetItemState(pItem->hItem, pItem->stateMask ? pItem->stateMask : 0xFFFF);
    if (pItem->mask & TVIF_CHILDREN)
        pItem->cChildren = t->ItemHasChildren(id) ? 1 : 0;
    return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    if (!t || !hItem)
        return CString();
    return CString(VxU(t->GetItemText(VxTreeItem(hItem))).c_str());
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    if (!t || !hItem)
        return FALSE;
    nImage = t->GetItemImage(VxTreeItem(hItem), wxTreeItemIcon_Normal);
    nSelectedImage = t->GetItemImage(VxTreeItem(hItem), wxTreeItemIcon_Selected);
    if (nSelectedImage < 0)
        nSelectedImage = nImage;
    return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    if (!t || !hItem)
        return 0;
    wxTreeItemId id = VxTreeItem(hItem);
    UINT s = 0;
    if (t->IsSelected(id)) s |= TVIS_SELECTED;
    if (t->IsExpanded(id)) s |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    if (t->IsBold(id)) s |= TVIS_BOLD;
    if (st && st->dropHilite == hItem) s |= TVIS_DROPHILITED;
    return s & nStateMask;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    if (!t || !hItem)
        return 0;
    return static_cast<DWORD_PTR>(VxTreeItemParam(t->GetItemData(VxTreeItem(hItem))));
}

BOOL CTreeCtrl::SetItem(TVITEM* pItem)
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    if (!t || !pItem || !pItem->hItem)
        return FALSE;
    wxTreeItemId id = VxTreeItem(pItem->hItem);
    if ((pItem->mask & TVIF_TEXT) && pItem->pszText != LPSTR_TEXTCALLBACK)
        t->SetItemText(id, VxW(pItem->pszText ? pItem->pszText : ""));
    if (pItem->mask & TVIF_IMAGE)
        t->SetItemImage(id, pItem->iImage, wxTreeItemIcon_Normal);
    if (pItem->mask & TVIF_SELECTEDIMAGE)
        t->SetItemImage(id, pItem->iSelectedImage, wxTreeItemIcon_Selected);
    if (pItem->mask & TVIF_PARAM)
        t->SetItemData(id, new TreeData(pItem->lParam));
    if (pItem->mask & TVIF_CHILDREN)
        t->SetItemHasChildren(id, pItem->cChildren != 0);
    if (pItem->mask & TVIF_STATE)
        SetItemState(pItem->hItem, pItem->state, pItem->stateMask);
    return TRUE;
}

BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                        UINT nStateMask, LPARAM lParam)
{
    TVITEM item{};
    item.hItem = hItem;
    item.mask = nMask;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    item.iSelectedImage = nSelectedImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem) { return SetItem(hItem, TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0); }

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage)
{
    return SetItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, nImage, nSelectedImage, 0, 0, 0);
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask)
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    if (!t || !hItem)
        return FALSE;
    wxTreeItemId id = VxTreeItem(hItem);
    if (nStateMask & TVIS_BOLD)
        t->SetItemBold(id, (nState & TVIS_BOLD) != 0);
    if (nStateMask & TVIS_EXPANDED) {
        ++st->programmatic;
        if (nState & TVIS_EXPANDED)
            t->Expand(id);
        else
            t->Collapse(id);
        --st->programmatic;
    }
    if (nStateMask & TVIS_DROPHILITED) {
        if (nState & TVIS_DROPHILITED)
            SelectDropTarget(hItem);
        else if (st->dropHilite == hItem)
            SelectDropTarget(nullptr);
    }
    if ((nStateMask & TVIS_SELECTED) && (nState & TVIS_SELECTED))
        SelectItem(hItem);
    return TRUE;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData)
{
    return SetItem(hItem, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(dwData));
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    return t && hItem && t->ItemHasChildren(VxTreeItem(hItem));
}

CEdit* CTreeCtrl::GetEditControl() const { return nullptr; }

UINT CTreeCtrl::GetVisibleCount() const
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    if (!t)
        return 0;
    wxClientDC dc(t);
    dc.SetFont(t->GetFont());
    int row = std::max(1, dc.GetCharHeight() + 4);
    return static_cast<UINT>(t->GetClientSize().y / row);
}

HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCT lpInsertStruct)
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    if (!t || !st || !lpInsertStruct)
        return nullptr;
    const TVITEM& item = lpInsertStruct->item;
    wxTreeItemId parent = Item(st, lpInsertStruct->hParent);
    wxString text = VxW(((item.mask & TVIF_TEXT) && item.pszText && item.pszText != LPSTR_TEXTCALLBACK) ? item.pszText : "");
    int image = (item.mask & TVIF_IMAGE) ? item.iImage : -1;
    int selImage = (item.mask & TVIF_SELECTEDIMAGE) ? item.iSelectedImage : image;
    auto* data = new TreeData((item.mask & TVIF_PARAM) ? item.lParam : 0);
    HTREEITEM after = lpInsertStruct->hInsertAfter;
    wxTreeItemId id;
    ++st->programmatic;
    if (after == TVI_FIRST) {
        id = t->PrependItem(parent, text, image, selImage, data);
    } else if (after == TVI_SORT) {
        // At the sorted place among the siblings, by text without regard to case.
        size_t pos = 0;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = t->GetFirstChild(parent, cookie); c.IsOk(); c = t->GetNextChild(parent, cookie)) {
            if (t->GetItemText(c).CmpNoCase(text) > 0)
                break;
            ++pos;
        }
        id = t->InsertItem(parent, pos, text, image, selImage, data);
    } else if (after == TVI_LAST || after == nullptr || after == TVI_ROOT) {
        id = t->AppendItem(parent, text, image, selImage, data);
    } else {
        id = t->InsertItem(parent, VxTreeItem(after), text, image, selImage, data);
    }
    --st->programmatic;
    if (!id.IsOk())
        return nullptr;
    if (item.mask & TVIF_CHILDREN)
        t->SetItemHasChildren(id, item.cChildren != 0);
    if ((item.mask & TVIF_STATE) && (item.stateMask & TVIS_BOLD))
        t->SetItemBold(id, (item.state & TVIS_BOLD) != 0);
    return VxTreeHandle(id);
}

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    TVINSERTSTRUCT tvis{};
    tvis.hParent = hParent;
    tvis.hInsertAfter = hInsertAfter;
    tvis.item.mask = nMask;
    tvis.item.pszText = const_cast<LPSTR>(lpszItem);
    tvis.item.iImage = nImage;
    tvis.item.iSelectedImage = nSelectedImage;
    tvis.item.state = nState;
    tvis.item.stateMask = nStateMask;
    tvis.item.lParam = lParam;
    return InsertItem(&tvis);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0, hParent,
                      hInsertAfter);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem)
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    if (!t || !st)
        return FALSE;
    if (!hItem || hItem == TVI_ROOT)
        return DeleteAllItems();
    wxTreeItemId id = VxTreeItem(hItem);
    wxTreeItemId sel = t->GetSelection();
    wxTreeItemId next;
    bool selectionGoes = sel.IsOk() && sel != st->root && IsAncestorOrSelf(t, id, sel);
    if (selectionGoes) {
        next = t->GetNextSibling(id);
        if (!next.IsOk())
            next = t->GetPrevSibling(id);
        if (!next.IsOk()) {
            next = t->GetItemParent(id);
            if (next == st->root)
                next = wxTreeItemId();
        }
    }
    if (st->dropHilite && IsAncestorOrSelf(t, id, VxTreeItem(st->dropHilite)))
        st->dropHilite = nullptr;
    ++st->deleting;
    if (selectionGoes)
        t->Unselect();
    t->Delete(id);
    --st->deleting;
    if (selectionGoes && VxIsLive(m_hWnd)) {
        if (next.IsOk()) {
            ++st->programmatic;
            t->SelectItem(next);
            --st->programmatic;
        } else {
            NMTREEVIEW nm{};
            nm.hdr.code = TVN_SELCHANGED;
            nm.action = TVC_UNKNOWN;
            VxNotifyParent(m_hWnd, &nm.hdr);
        }
    }
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems()
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    if (!t || !st)
        return FALSE;
    bool hadSelection = t->GetSelection().IsOk() && t->GetSelection() != st->root;
    st->dropHilite = nullptr;
    ++st->deleting;
    t->Unselect();
    t->DeleteChildren(st->root);
    --st->deleting;
    if (hadSelection) {
        NMTREEVIEW nm{};
        nm.hdr.code = TVN_SELCHANGED;
        nm.action = TVC_UNKNOWN;
        VxNotifyParent(m_hWnd, &nm.hdr);
    }
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode)
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    if (!t || !hItem)
        return FALSE;
    wxTreeItemId id = VxTreeItem(hItem);
    if (!t->ItemHasChildren(id))
        return FALSE;
    ++st->programmatic;
    switch (nCode & 3) {
    case TVE_EXPAND: t->Expand(id); break;
    case TVE_COLLAPSE:
        if (nCode & TVE_COLLAPSERESET)
            t->CollapseAndReset(id);
        else
            t->Collapse(id);
        break;
    case TVE_TOGGLE: t->Toggle(id); break;
    default: break;
    }
    --st->programmatic;
    return TRUE;
}

BOOL CTreeCtrl::Select(HTREEITEM hItem, UINT nCode)
{
    switch (nCode) {
    case TVGN_CARET: return SelectItem(hItem);
    case TVGN_DROPHILITE: return SelectDropTarget(hItem);
    case TVGN_FIRSTVISIBLE: return SelectSetFirstVisible(hItem);
    default: return FALSE;
    }
}

BOOL CTreeCtrl::SelectItem(HTREEITEM hItem)
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    if (!t || !st)
        return FALSE;
    if (!hItem) {
        wxTreeItemId old = t->GetSelection();
        if (!old.IsOk() || old == st->root)
            return TRUE;
        ++st->deleting;
        t->Unselect();
        --st->deleting;
        NMTREEVIEW nm{};
        nm.hdr.code = TVN_SELCHANGED;
        nm.action = TVC_UNKNOWN;
        nm.itemOld.hItem = Handle(st, old);
        nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        nm.itemOld.lParam = VxTreeItemParam(t->GetItemData(old));
        VxNotifyParent(m_hWnd, &nm.hdr);
        return TRUE;
    }
    ++st->programmatic;
    t->SelectItem(VxTreeItem(hItem));
    --st->programmatic;
    return TRUE;
}

BOOL CTreeCtrl::SelectDropTarget(HTREEITEM hItem)
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    if (!t || !st)
        return FALSE;
    if (st->dropHilite == hItem)
        return TRUE;
    if (st->dropHilite)
        t->SetItemDropHighlight(VxTreeItem(st->dropHilite), false);
    st->dropHilite = hItem;
    if (hItem)
        t->SetItemDropHighlight(VxTreeItem(hItem), true);
    return TRUE;
}

BOOL CTreeCtrl::SelectSetFirstVisible(HTREEITEM hItem)
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    if (!t || !hItem)
        return FALSE;
    t->ScrollTo(VxTreeItem(hItem));
    return TRUE;
}

CEdit* CTreeCtrl::EditLabel(HTREEITEM hItem)
{
    if (wxTreeCtrl* t = TreeOf(m_hWnd))
        if (hItem)
            t->EditLabel(VxTreeItem(hItem));
    return nullptr;
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    if (!t || !st) {
        if (pFlags)
            *pFlags = TVHT_NOWHERE;
        return nullptr;
    }
    int wf = 0;
    wxTreeItemId id = t->HitTest(wxPoint(pt.x, pt.y), wf);
    UINT f = 0;
    if (wf & wxTREE_HITTEST_ABOVE) f |= TVHT_ABOVE;
    if (wf & wxTREE_HITTEST_BELOW) f |= TVHT_BELOW;
    if (wf & wxTREE_HITTEST_NOWHERE) f |= TVHT_NOWHERE;
    if (wf & wxTREE_HITTEST_ONITEMBUTTON) f |= TVHT_ONITEMBUTTON;
    if (wf & wxTREE_HITTEST_ONITEMICON) f |= TVHT_ONITEMICON;
    if (wf & wxTREE_HITTEST_ONITEMINDENT) f |= TVHT_ONITEMINDENT;
    if (wf & wxTREE_HITTEST_ONITEMLABEL) f |= TVHT_ONITEMLABEL;
    if (wf & wxTREE_HITTEST_ONITEMRIGHT) f |= TVHT_ONITEMRIGHT;
    if (wf & wxTREE_HITTEST_ONITEMSTATEICON) f |= TVHT_ONITEMSTATEICON;
    if (wf & wxTREE_HITTEST_TOLEFT) f |= TVHT_TOLEFT;
    if (wf & wxTREE_HITTEST_TORIGHT) f |= TVHT_TORIGHT;
    if (pFlags)
        *pFlags = f ? f : TVHT_NOWHERE;
    return Handle(st, id);
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* pHitTestInfo) const
{
    if (!pHitTestInfo)
        return nullptr;
    pHitTestInfo->hItem = HitTest(CPoint(pHitTestInfo->pt), &pHitTestInfo->flags);
    return pHitTestInfo->hItem;
}

BOOL CTreeCtrl::SortChildren(HTREEITEM hItem)
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    if (!t || !st)
        return FALSE;
    t->SortChildren(Item(st, hItem));
    return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem)
{
    wxTreeCtrl* t = TreeOf(m_hWnd);
    auto* st = VxStateOf<VxTreeState>(m_hWnd);
    if (!t || !hItem)
        return FALSE;
    ++st->programmatic;
    t->EnsureVisible(VxTreeItem(hItem));
    --st->programmatic;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Tab control

namespace {
VxTabState* TabOf(HWND h) { return VxStateOf<VxTabState>(h); }
void TabChanged(HWND h)
{
    if (VxIsLive(h) && h->wx) {
        VxLayoutTabs(h);
        h->wx->Refresh();
    }
}
} // namespace

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_TABCONTROL, nullptr, dwStyle, rect, pParentWnd, nID);
}

CImageList* CTabCtrl::GetImageList() const
{
    VxTabState* st = TabOf(m_hWnd);
    return st ? CImageList::FromHandle(st->images) : nullptr;
}

CImageList* CTabCtrl::SetImageList(CImageList* pImageList)
{
    VxTabState* st = TabOf(m_hWnd);
    if (!st)
        return nullptr;
    HIMAGELIST old = st->images;
    st->images = pImageList ? pImageList->m_hImageList : nullptr;
    TabChanged(m_hWnd);
    return CImageList::FromHandle(old);
}

int CTabCtrl::GetItemCount() const
{
    VxTabState* st = TabOf(m_hWnd);
    return st ? static_cast<int>(st->items.size()) : 0;
}

BOOL CTabCtrl::GetItem(int nItem, TCITEM* pTabCtrlItem) const
{
    VxTabState* st = TabOf(m_hWnd);
    if (!st || !pTabCtrlItem || nItem < 0 || nItem >= static_cast<int>(st->items.size()))
        return FALSE;
    const VxTabItem& it = st->items[static_cast<size_t>(nItem)];
    if ((pTabCtrlItem->mask & TCIF_TEXT) && pTabCtrlItem->pszText && pTabCtrlItem->cchTextMax > 0) {
        size_t n = std::min<size_t>(it.text.size(), static_cast<size_t>(pTabCtrlItem->cchTextMax) - 1);
        std::memcpy(pTabCtrlItem->pszText, it.text.data(), n);
        pTabCtrlItem->pszText[n] = 0;
    }
    if (pTabCtrlItem->mask & TCIF_IMAGE)
        pTabCtrlItem->iImage = it.image;
    if (pTabCtrlItem->mask & TCIF_PARAM)
        pTabCtrlItem->lParam = it.param;
    return TRUE;
}

BOOL CTabCtrl::SetItem(int nItem, TCITEM* pTabCtrlItem)
{
    VxTabState* st = TabOf(m_hWnd);
    if (!st || !pTabCtrlItem || nItem < 0 || nItem >= static_cast<int>(st->items.size()))
        return FALSE;
    VxTabItem& it = st->items[static_cast<size_t>(nItem)];
    if (pTabCtrlItem->mask & TCIF_TEXT)
        it.text = pTabCtrlItem->pszText ? pTabCtrlItem->pszText : "";
    if (pTabCtrlItem->mask & TCIF_IMAGE)
        it.image = pTabCtrlItem->iImage;
    if (pTabCtrlItem->mask & TCIF_PARAM)
        it.param = pTabCtrlItem->lParam;
    TabChanged(m_hWnd);
    return TRUE;
}

BOOL CTabCtrl::GetItemRect(int nItem, LPRECT lpRect) const
{
    VxTabState* st = TabOf(m_hWnd);
    if (!st || !lpRect || nItem < 0 || nItem >= static_cast<int>(st->items.size()))
        return FALSE;
    VxLayoutTabs(m_hWnd);
    if (static_cast<size_t>(nItem) >= st->rects.size())
        return FALSE;
    wxRect r = st->rects[static_cast<size_t>(nItem)];
    *lpRect = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
    return TRUE;
}

int CTabCtrl::GetCurSel() const
{
    VxTabState* st = TabOf(m_hWnd);
    return st ? st->curSel : -1;
}

int CTabCtrl::SetCurSel(int nItem)
{
    VxTabState* st = TabOf(m_hWnd);
    if (!st || nItem < 0 || nItem >= static_cast<int>(st->items.size()))
        return -1;
    int old = st->curSel;
    st->curSel = nItem;
    st->focus = nItem;
    TabChanged(m_hWnd);
    return old;
}

CSize CTabCtrl::SetItemSize(CSize size)
{
    VxTabState* st = TabOf(m_hWnd);
    if (!st)
        return CSize();
    CSize old(st->fixedSize);
    st->fixedSize = size;
    TabChanged(m_hWnd);
    return old;
}

void CTabCtrl::SetPadding(CSize size)
{
    if (VxTabState* st = TabOf(m_hWnd)) {
        st->padding = size;
        TabChanged(m_hWnd);
    }
}

int CTabCtrl::GetRowCount() const { return GetItemCount() > 0 ? 1 : 0; }

int CTabCtrl::GetCurFocus() const
{
    VxTabState* st = TabOf(m_hWnd);
    return st ? st->focus : -1;
}

void CTabCtrl::SetCurFocus(int nItem)
{
    if (VxTabState* st = TabOf(m_hWnd)) {
        st->focus = nItem;
        TabChanged(m_hWnd);
    }
}

BOOL CTabCtrl::InsertItem(int nItem, TCITEM* pTabCtrlItem)
{
    VxTabState* st = TabOf(m_hWnd);
    if (!st || !pTabCtrlItem || nItem < 0)
        return -1;
    VxTabItem it;
    if (pTabCtrlItem->mask & TCIF_TEXT)
        it.text = pTabCtrlItem->pszText ? pTabCtrlItem->pszText : "";
    if (pTabCtrlItem->mask & TCIF_IMAGE)
        it.image = pTabCtrlItem->iImage;
    if (pTabCtrlItem->mask & TCIF_PARAM)
        it.param = pTabCtrlItem->lParam;
    int at = std::min(nItem, static_cast<int>(st->items.size()));
    st->items.insert(st->items.begin() + at, it);
    if (st->curSel < 0)
        st->curSel = 0;   // the first tab is selected as it is inserted
    else if (st->curSel >= at && st->items.size() > 1)
        ++st->curSel;
    TabChanged(m_hWnd);
    return at;
}

BOOL CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(lpszItem);
    return InsertItem(nItem, &item);
}

BOOL CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage)
{
    TCITEM item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    return InsertItem(nItem, &item);
}

BOOL CTabCtrl::DeleteItem(int nItem)
{
    VxTabState* st = TabOf(m_hWnd);
    if (!st || nItem < 0 || nItem >= static_cast<int>(st->items.size()))
        return FALSE;
    st->items.erase(st->items.begin() + nItem);
    if (st->curSel == nItem)
        st->curSel = -1;
    else if (st->curSel > nItem)
        --st->curSel;
    TabChanged(m_hWnd);
    return TRUE;
}

BOOL CTabCtrl::DeleteAllItems()
{
    VxTabState* st = TabOf(m_hWnd);
    if (!st)
        return FALSE;
    st->items.clear();
    st->curSel = st->focus = -1;
    TabChanged(m_hWnd);
    return TRUE;
}

void CTabCtrl::AdjustRect(BOOL bLarger, LPRECT lpRect)
{
    if (!lpRect)
        return;
    int band = VxTabBandHeight(m_hWnd);
    if (bLarger) {
        lpRect->left -= 4;
        lpRect->right += 4;
        lpRect->top -= band + 4;
        lpRect->bottom += 4;
    } else {
        lpRect->left += 4;
        lpRect->right -= 4;
        lpRect->top += band + 4;
        lpRect->bottom -= 4;
    }
}

int CTabCtrl::HitTest(TCHITTESTINFO* pHitTestInfo) const
{
    VxTabState* st = TabOf(m_hWnd);
    if (!st || !pHitTestInfo)
        return -1;
    VxLayoutTabs(m_hWnd);
    for (size_t i = 0; i < st->rects.size(); ++i)
        if (st->rects[i].Contains(wxPoint(pHitTestInfo->pt.x, pHitTestInfo->pt.y))) {
            pHitTestInfo->flags = TCHT_ONITEMLABEL;
            return static_cast<int>(i);
        }
    pHitTestInfo->flags = TCHT_NOWHERE;
    return -1;
}
