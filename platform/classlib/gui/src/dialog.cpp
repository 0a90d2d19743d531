// Dialogs from templates, dialog data exchange and validation, the file dialogs and message
// boxes.
#include "platform/classlib/gui/src/peers.h"
#include "platform/classlib/gui/src/testimpl.h"

#include <wx/artprov.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/statbmp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

// ---------------------------------------------------------------------------------------------
// CDialog

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
    ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
    ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

// A name made by MAKEINTRESOURCE is a small number packed into the pointer. In that case it is
// unpacked into the template ID, which VxGetTemplate looks up, and it serves as the help ID too.
// For a real string neither ID is set here.
CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd) : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd)
{
    if (IS_INTRESOURCE(lpszTemplateName)) {
        m_nIDTemplate = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
        m_nIDHelp = m_nIDTemplate;
    }
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDTemplate(nIDTemplate),
      m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog()
{
    // The handle is a pointer to the peer, so it must be proved live before pWnd is read. A window
    // that now belongs to another object is left standing.
    if (VxIsLive(m_hWnd) && m_hWnd->pWnd == this)
        DestroyWindow();
}

const VxDialogTemplate* CDialog::VxGetTemplate() const
{
    // A template held in memory wins over the numeric ID. With neither there is nothing to build,
    // which DoModal answers with -1 and Create with FALSE.
    if (m_lpDialogTemplate)
        return m_lpDialogTemplate;
    if (m_nIDTemplate)
        return VxFindDialogTemplate(m_nIDTemplate);
    return nullptr;
}

namespace {

// The window to own a dialog: the given parent's top-level window, else the main window.
HWND SafeOwner(CWnd* pParent)
{
    HWND h = pParent ? pParent->GetSafeHwnd() : nullptr;
    // A parent that is null, or has no live window any more, counts as not given.
    if (!VxIsLive(h)) {
        CWnd* main = AfxGetMainWnd();
        h = main ? main->GetSafeHwnd() : nullptr;
    }
    if (!VxIsLive(h))
        return nullptr;
    // The whole top-level window is returned because DoModal disables the owner; disabling just a
    // child would leave the rest of its frame taking input.
    return VxTopLevelOf(h);
}

// Makes one control of a dialog. The item's rectangle is in dialog units and is converted against
// hDlg, so VxBuildDialogWindow stores the base units in the dialog before it creates the first
// item. Returns null when the window cannot be made.
HWND CreateItem(HWND hDlg, const VxDialogItem& item, HFONT font)
{
    DWORD style = item.style | WS_CHILD;
    int x = VxDialogX(hDlg, item.x), y = VxDialogY(hDlg, item.y);
    int cx = VxDialogX(hDlg, item.cx), cy = VxDialogY(hDlg, item.cy);
    std::string text = item.text;
    // A static control that shows an icon or bitmap takes its image from textId, so its text must
    // not appear as a label.
    bool picture = strcasecmp(item.className.c_str(), WC_STATIC) == 0 &&
                   ((style & SS_TYPEMASK) == SS_ICON || (style & SS_TYPEMASK) == SS_BITMAP);
    if (picture)
        text.clear();
    // The ID travels in the menu argument, as usual for child windows, cut to 16 bits: an ID of -1
    // arrives as 65535.
    HWND h = CreateWindowEx(item.exStyle, item.className.c_str(), text.c_str(), style, x, y, cx, cy, hDlg,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(static_cast<WORD>(item.id))),
                            AfxGetInstanceHandle(), nullptr);
    if (!h)
        return nullptr;
    VxSetPeerFont(h, font);
    if (picture && item.textId > 0) {
        if ((style & SS_TYPEMASK) == SS_ICON) {
            // The program's own icons are tried first, then the system's stock icons. If neither
            // has the ID, the control stays empty.
            HICON icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(item.textId));
            if (!icon)
                icon = LoadIcon(nullptr, MAKEINTRESOURCE(item.textId));
            if (icon)
                VxSend(h, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        } else {
            HBITMAP bmp = LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(item.textId));
            if (bmp)
                VxSend(h, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp));
        }
    }
    return h;
}

} // namespace

// Makes the window of a dialog template for its object: the window, its controls with the
// template's font, then WM_INITDIALOG. pPlace forces the child's rectangle (form views).
BOOL VxBuildDialogWindow(CWnd* pObject, const VxDialogTemplate* t, HWND hParent, bool bChild, const RECT* pPlace, UINT nID,
                         void* pParams)
{
    if (!t || !VxEnsureToolkit())
        return FALSE;
    // The template's font counts only when DS_SETFONT is set and a name is given. The choice
    // matters beyond looks, since the size of the dialog and its controls is measured in units of
    // this font.
    HFONT font = (t->style & DS_SETFONT) && !t->fontName.empty()
                     ? VxFontOfTemplate(t->fontName, t->pointSize, t->weight, t->italic, t->charSet)
                     : VxDefaultGuiFont();
    int bx, by;
    VxBaseUnitsOfFont(font, bx, by);
    // The window stays hidden while its controls are made and WM_INITDIALOG runs. CreateIndirect
    // looks at the template's own style afterwards to decide whether to show it.
    DWORD style = t->style & ~WS_VISIBLE;
    if (bChild || (style & WS_CHILD)) {
        // A child can carry no popup style, caption or sizing frame of its own, and it needs a
        // live parent to sit in. A dialog that is no child may have no owner at all.
        style = (style | WS_CHILD) & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME);
        if (!VxIsLive(hParent))
            return FALSE;
    } else {
        style &= ~WS_CHILD;
    }
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height. With base units 6 and 13, a template of 200 by 80 becomes 300 by 130 pixels.
    int w = MulDiv(t->cx, bx, 4), h = MulDiv(t->cy, by, 8);
    int x = MulDiv(t->x, bx, 4), y = MulDiv(t->y, by, 8);
    if (!(style & WS_CHILD)) {
        // Placed from the owner's client area, as templates count their position.
        POINT origin{0, 0};
        // With DS_ABSALIGN the template's position already counts from the screen, so the origin
        // stays 0,0; the same holds when there is no live owner.
        if (VxIsLive(hParent) && !(t->style & DS_ABSALIGN))
            ClientToScreen(hParent, &origin);
        x += origin.x;
        y += origin.y;
    }
    CREATESTRUCT cs{};
    cs.dwExStyle = t->exStyle;
    cs.lpszClass = "#32770";
    cs.lpszName = t->caption.c_str();
    cs.style = static_cast<LONG>(style);
    cs.x = x;
    cs.y = y;
    cs.cx = w;
    cs.cy = h;
    cs.hwndParent = hParent;
    // The same field holds the control ID for a child and the menu for a top-level window, so the
    // style decides which one is filled in.
    if (style & WS_CHILD)
        cs.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID));
    else
        cs.hMenu = t->menuId ? LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(t->menuId)) : nullptr;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = pParams;
    HWND hDlg = VxCreateWindowFor(pObject, cs);
    if (!hDlg)
        return FALSE;
    hDlg->isDialog = true;
    // A class name in the template replaces the standard dialog class on the peer, after creation.
    if (!t->className.empty())
        hDlg->className = t->className;
    hDlg->baseUnitX = bx;
    hDlg->baseUnitY = by;
    // This must be cleared before WM_INITDIALOG is sent. A handler may call EndDialog there, and
    // DoModal reads the flag afterwards to see whether it should still run.
    hDlg->modalEnded = false;
    VxSetPeerFont(hDlg, font);
    // The template's size is that of the client area, so a top-level dialog is sized by its client
    // and the frame comes on top. A child is moved to the computed rectangle, unless pPlace sets
    // another one at the end.
    if (hDlg->wx && hDlg->wx->IsTopLevel())
        hDlg->wx->SetClientSize(w, h);
    else if (!pPlace)
        MoveWindow(hDlg, x, y, w, h, FALSE);
    for (const VxDialogItem& item : t->items) {
        HWND c = CreateItem(hDlg, item, font);
        // A control that cannot be made is left out and the rest of the dialog is still built.
        // Code that needs it finds out later, as PrepareCtrl does by throwing.
        if (!c)
            continue;
        // If several items are marked as the default push button, the last one in the template
        // wins.
        if (strcasecmp(item.className.c_str(), WC_BUTTON) == 0 && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            hDlg->defaultButton = item.id;
    }
    // Creating controls can run program code, so the dialog is checked again before it is used.
    if (!VxIsLive(hDlg))
        return FALSE;
    // The hook comes before WM_INITDIALOG, so an override knows the font by the time OnInitDialog
    // runs.
    if (pObject && pObject->IsKindOf(RUNTIME_CLASS(CDialog)))
        static_cast<CDialog*>(pObject)->OnSetFont(CFont::FromHandle(font));
    HWND first = nullptr;
    // The first control in child order that is a tab stop, visible and enabled is offered to
    // WM_INITDIALOG as the one to get the focus.
    for (HWND c : hDlg->children)
        if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) {
            first = c;
            break;
        }
    // The handler's answer decides about the focus: nonzero lets it go to the first tab stop, zero
    // says the handler has placed it itself. The handler may also destroy the dialog or the
    // control, hence the checks that follow.
    LRESULT setFocus = VxSend(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0);
    if (!VxIsLive(hDlg))
        return FALSE;
    if (setFocus && first && VxIsLive(first))
        ::SetFocus(first);
    // The forced rectangle is applied after WM_INITDIALOG, so it overrides any size the handler
    // gave the window.
    if (pPlace)
        ::SetWindowPos(hDlg, nullptr, pPlace->left, pPlace->top, pPlace->right - pPlace->left, pPlace->bottom - pPlace->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    if ((t->style & DS_CENTER) && pObject)
        pObject->CenterWindow();
    return TRUE;
}

// A child dialog takes the given parent as it is, while any other is owned by a top-level window
// that SafeOwner finds. WS_CHILD in the template makes a child even if bChildDialog is FALSE.
BOOL CDialog::VxCreateFromTemplate(const VxDialogTemplate* t, CWnd* pParentWnd, BOOL bChildDialog)
{
    if (!t)
        return FALSE;
    bool child = bChildDialog || (t->style & WS_CHILD);
    HWND hParent = child ? (pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr) : SafeOwner(pParentWnd);
    return VxBuildDialogWindow(this, t, hParent, child, nullptr, 0, nullptr);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    // The result goes back to VxBuildDialogWindow, which reads it as permission to set the focus.
    return OnInitDialog();
}

LRESULT CDialog::OnCommandHelp(WPARAM, LPARAM)
{
    // Resource help topics are numbered from HID_BASE_RESOURCE. Without a help ID no topic opens,
    // yet the command still counts as handled.
    if (m_nIDHelp)
        WinHelp(HID_BASE_RESOURCE + m_nIDHelp, HELP_CONTEXT);
    return TRUE;
}

// Makes a modeless dialog. The template and, if given, the parent replace those from the
// constructor; a null parent keeps the earlier one. A help ID that is already set is kept.
BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    if (IS_INTRESOURCE(lpszTemplateName)) {
        m_nIDTemplate = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
        if (!m_nIDHelp)
            m_nIDHelp = m_nIDTemplate;
    }
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    const VxDialogTemplate* t = VxGetTemplate();
    if (!t)
        return FALSE;
    return CreateIndirect(t, m_pParentWnd);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) { return Create(MAKEINTRESOURCE(nIDTemplate), pParentWnd); }

BOOL CDialog::CreateIndirect(const VxDialogTemplate* pTemplate, CWnd* pParentWnd)
{
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    if (!VxCreateFromTemplate(pTemplate, m_pParentWnd, FALSE))
        return FALSE;
    // The window is shown only now, when its controls are filled, and only if the template asks
    // for it. Otherwise the caller must call ShowWindow.
    if ((pTemplate->style & WS_VISIBLE) && VxIsLive(m_hWnd))
        ShowWindow(SW_SHOWNORMAL);
    return TRUE;
}

// Disables the owner, builds the window, runs it until EndDialog, destroys it and enables the
// owner again. Returns the value given to EndDialog, or -1 when the dialog could not be built. The
// object outlives its window, so exchanged members can be read after the return.
INT_PTR CDialog::DoModal()
{
    const VxDialogTemplate* t = VxGetTemplate();
    if (!t)
        return -1;
    if (!VxEnsureToolkit()) {
        if (VxTestMode())
            VxTestFail("dialog " + std::to_string(t->id) + " \"" + t->caption + "\" needs a display");
        return -1;
    }
    HWND hOwner = SafeOwner(m_pParentWnd);
    bool ownerDisabled = false;
    // An owner that is already disabled, say by an outer modal dialog, is not touched here or on
    // return. Enabling it afterwards would open it to input while the outer dialog still runs.
    if (VxIsLive(hOwner) && ::IsWindowEnabled(hOwner)) {
        // The owner takes no input while the dialog runs.
        ::EnableWindow(hOwner, FALSE);
        ownerDisabled = true;
    }
    auto restoreOwner = [&]() {
        if (ownerDisabled && VxIsLive(hOwner))
            ::EnableWindow(hOwner, TRUE);
    };
    // This stands as the result if the window goes away without a call to EndDialog.
    m_nModalResult = -1;
    if (!VxCreateFromTemplate(t, m_pParentWnd, FALSE)) {
        restoreOwner();
        return -1;
    }
    // The handle is kept apart from m_hWnd, which may change when the window is destroyed, so that
    // VxIsLive can still be asked about this very window.
    HWND h = m_hWnd;
    // The caption is read after WM_INITDIALOG, which may have changed it, and before the window is
    // destroyed, because the record at the end needs it.
    std::string caption = VxGetPeerText(h);
    try {
        // If OnInitDialog has already called EndDialog, the dialog never runs and the result set
        // there is returned.
        if (!h->modalEnded) {
            h->modalRunning = true;
            // In test mode a registered script plays the user's part and no modal loop starts.
            if (VxTestMode()) {
                const VxDialogScript* script = VxTakeDialogAnswer(t->id, caption);
                if (!script)
                    VxTestFail("modal dialog " + std::to_string(t->id) + " \"" + caption +
                               "\" ran with no answer registered; " + VxDescribeDialog(h));
                VxRunDialogScript(this, *script, false);
            } else if (h->wx) {
                auto* d = static_cast<wxDialog*>(h->wx);
                // ShowModal shows the toolkit's window directly, so the peer's own visible bit has
                // to be kept in step by hand. Functions such as Usable read that bit.
                h->style |= WS_VISIBLE;
                d->ShowModal();
                if (VxIsLive(h))
                    h->style &= ~WS_VISIBLE;
            }
        }
    } catch (...) {
        // An exception from a handler must not leave the owner disabled or the dialog on the
        // screen, so both are undone before it goes on to the caller.
        if (VxIsLive(h)) {
            h->modalRunning = false;
            DestroyWindow();
        }
        restoreOwner();
        throw;
    }
    if (VxIsLive(h)) {
        h->modalRunning = false;
        DestroyWindow();
    }
    restoreOwner();
    VxRecordDialogRun(t->id, caption, m_nModalResult);
    // This comes last, when the window is gone and the owner takes input again, so a failure
    // raised here leaves no dialog state behind.
    VxRaisePendingFailure();
    return m_nModalResult;
}

// Records the result and stops the dialog, but does not destroy the window. In a modal run that is
// left to DoModal, so a handler that calls this may still use the controls until it returns.
void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    HWND h = m_hWnd;
    if (!VxIsLive(h))
        return;
    h->modalResult = nResult;
    // The flag is set whether or not the dialog runs yet. DoModal relies on it when this is called
    // from OnInitDialog, where modalRunning is still false and the window is just hidden.
    h->modalEnded = true;
    if (h->modalRunning) {
        if (h->wx && h->wx->IsTopLevel()) {
            auto* d = static_cast<wxDialog*>(h->wx);
            // EndModal is allowed only while ShowModal runs. In a scripted run, or on a second
            // call, the stored result is all that is needed.
            if (d->IsModal())
                d->EndModal(nResult);
        }
    } else {
        // A modeless dialog that ends hides; its owner destroys it.
        ShowWindow(SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog()
{
    // Copies the members to the controls. An override should call this base method before it works
    // on controls that DDX_Control attaches, since they have no window until then.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnSetFont(CFont*) {}

void CDialog::OnOK()
{
    // When a value fails its check the dialog stays open, so the user can correct the entry. The
    // result is IDOK only after the exchange has gone through.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

// No exchange takes place, so the members keep the values they had before the dialog, or from the
// last UpdateData(TRUE).
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Moves the focus from the control that has it to the next tab stop. The cast is needed because
// GotoDlgCtrl is not const, though no member of the dialog changes.
void CDialog::NextDlgCtrl() const
{
    CWnd* next = GetNextDlgTabItem(GetFocus());
    if (next)
        const_cast<CDialog*>(this)->GotoDlgCtrl(next);
}

void CDialog::PrevDlgCtrl() const
{
    CWnd* prev = GetNextDlgTabItem(GetFocus(), TRUE);
    if (prev)
        const_cast<CDialog*>(this)->GotoDlgCtrl(prev);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    if (!pWndCtrl || !VxIsLive(pWndCtrl->m_hWnd))
        return;
    pWndCtrl->SetFocus();
    // An edit box that gets the focus this way shows its whole text selected.
    if (pWndCtrl->m_hWnd->kind == VX_PEER_EDIT)
        pWndCtrl->SendMessage(EM_SETSEL, 0, -1);
}

namespace {

// The letter a text marks with '&' ("&&" is a plain '&'), lower case; 0 for none.
int MnemonicOf(const std::string& text)
{
    // The scan stops one short of the end, so a trailing '&' marks nothing. "&Open" gives 'o',
    // "R&&D" gives 0, and "&&&X" gives 'x', because the first pair is skipped as a whole.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return std::tolower(static_cast<unsigned char>(text[i + 1]));
    }
    return 0;
}

// Looks at the control's own bits alone. Controls on a hidden page are kept out by EachControl,
// which does not enter a child dialog that fails this test.
bool Usable(HWND c)
{
    return VxIsLive(c) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED);
}

// Group boxes count as labels: their letter leads to a control after them, and they never take the
// focus themselves.
bool IsLabel(HWND c)
{
    return c->kind == VX_PEER_STATIC || c->kind == VX_PEER_GROUP;
}

// Walks the dialog's controls in their order, into the child dialogs (pages) that are shown.
template <class F>
bool EachControl(HWND parent, F&& f)
{
    // The walk ends as soon as f returns true, and that true is passed up through all nested
    // dialogs. A child dialog is entered instead of being handed to f.
    for (HWND c : parent->children) {
        if (!Usable(c))
            continue;
        if (c->isDialog ? EachControl(c, f) : f(c))
            return true;
    }
    return false;
}

} // namespace

// Returns true if the letter moved the focus, and false if the key is left for the caller to deal
// with. Buttons come first, so a letter shared by a button and a label belongs to the button.
bool VxFocusByMnemonic(HWND hDlg, int letter)
{
    if (!VxIsLive(hDlg))
        return false;
    letter = std::tolower(letter);
    // A button that the letter presses takes the key itself.
    const bool button = EachControl(hDlg, [&](HWND c) {
        return (c->kind == VX_PEER_BUTTON || c->kind == VX_PEER_CHECK || c->kind == VX_PEER_RADIO) &&
               MnemonicOf(c->text) == letter;
    });
    if (button)
        return false;
    // A label's letter moves the focus to the control after the label that the Tab key stops at.
    HWND target = nullptr;
    EachControl(hDlg, [&](HWND c) {
        // With SS_NOPREFIX the '&' is plain text, so such a label has no letter.
        if (!IsLabel(c) || (c->style & SS_NOPREFIX) || MnemonicOf(c->text) != letter)
            return false;
        // The search runs forward among the label's own siblings, so it stays on the same page.
        // For "&Name:" followed by an edit box it finds the box. If nothing suitable follows, the
        // walk goes on to another label with the same letter.
        const auto& siblings = c->parent->children;
        for (auto it = std::find(siblings.begin(), siblings.end(), c); it != siblings.end(); ++it)
            if (*it != c && Usable(*it) && !IsLabel(*it) && ((*it)->style & WS_TABSTOP)) {
                target = *it;
                return true;
            }
        return false;
    });
    if (!target)
        return false;
    ::SetFocus(target);
    if (target->kind == VX_PEER_EDIT)
        VxSend(target, EM_SETSEL, 0, -1);
    return true;
}

// The message is DM_SETDEFID, and WM_USER + 0 below is DM_GETDEFID. They go through the window, so
// a handler can see or change them.
void CDialog::SetDefID(UINT nID) { SendMessage(WM_USER + 1, nID, 0); }

DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, WM_USER + 0, 0, 0)); }

void CDialog::MapDialogRect(LPRECT lpRect) const { CWnd::MapDialogRect(lpRect); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) { return CWnd::PreTranslateMessage(pMsg); }

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Dialog data exchange

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

// Finds the control and remembers it as the last one. Fail and DDV_MaxChars use that memory, so a
// DDV call must come right after the DDX call for the same control. It throws for an ID that does
// not exist, so callers need not test for null.
HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND h = ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), nIDC);
    if (!h) {
        // The class library stops here too: a missing control is a program error.
        std::fprintf(stderr, "dialog data exchange: no control %d\n", nIDC);
        AfxThrowNotSupportedException();
    }
    m_hWndLastControl = h;
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND h = PrepareCtrl(nIDC);
    // This must follow PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return h;
}

// Does not return: it throws a user exception that leaves the whole exchange, so controls later in
// the exchange are not read. Members exchanged before the failure keep their new values.
void CDataExchange::Fail()
{
    // While the controls are being filled there is no entry for the user to correct, so the focus
    // is left alone.
    if (!m_bSaveAndValidate) {
        AfxThrowUserException();
    }
    // The user is brought back to the faulty control, and in an edit box the text is selected so
    // that typing replaces it.
    if (VxIsLive(m_hWndLastControl)) {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl)
            ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

namespace {

CString TextOf(HWND h)
{
    CString s;
    CWnd::FromHandle(h)->GetWindowText(s);
    return s;
}

void SetText(HWND h, const char* text)
{
    // Only a changed text is set, so that edit boxes do not tell of changes that are none.
    if (TextOf(h) != CString(text))
        SetWindowText(h, text);
}

// Reads a whole number as the class library's exchange reads it: blanks around it, an optional
// sign; anything else is not a number.
bool ParseInteger(const CString& text, bool allowNegative, long long minVal, long long maxVal, long long& out)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool neg = false;
    if (*p == '-' || *p == '+') {
        neg = *p == '-';
        // A minus sign is refused for unsigned targets whatever follows, so "-0" fails too.
        if (neg && !allowNegative)
            return false;
        ++p;
    }
    if (!(*p >= '0' && *p <= '9'))
        return false;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        // The limit is tested after each digit, so v stays below about 43 billion and cannot
        // overflow, however many digits are typed.
        v = v * 10 + (*p - '0');
        if (v > 0xFFFFFFFFLL)
            return false;
        ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    // Anything left over makes the text invalid, so "12a", "1 2" and "1,000" are refused, not read
    // as far as they go.
    if (*p)
        return false;
    // The sign is applied before the range check, so that -2147483648 is accepted for an int
    // although 2147483648 is not.
    if (neg)
        v = -v;
    if (v < minVal || v > maxVal)
        return false;
    out = v;
    return true;
}

// Shared by the integer versions of DDX_Text. On saving, a bad text brings up nIDPrompt and Fail
// throws, so value is assigned only from a number within the limits.
template <class T>
void ExchangeInteger(CDataExchange* pDX, int nIDC, T& value, bool isSigned, long long minVal, long long maxVal, UINT nIDPrompt)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long long v = 0;
        if (!ParseInteger(TextOf(h), isSigned, minVal, maxVal, v)) {
            AfxMessageBox(nIDPrompt);
            pDX->Fail();
        }
        value = static_cast<T>(v);
    } else {
        char buf[32];
        // Both branches widen the value to match the format, which also makes a BYTE of 65 appear
        // as "65" and not as the letter A.
        if (isSigned)
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
        else
            std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value));
        SetText(h, buf);
    }
}

// The range message with the two limits in the places of %1 and %2.
void RangeFail(CDataExchange* pDX, const char* minText, const char* maxText)
{
    CString msg;
    msg = VxLibraryFormat(AFX_IDP_PARSE_INT_RANGE, minText, maxText);
    // The message's own ID is passed as the help ID as well, so help can explain this very error.
    AfxMessageBox(msg, MB_ICONEXCLAMATION, AFX_IDP_PARSE_INT_RANGE);
    pDX->Fail();
}

} // namespace

// Text needs no check of its own here; a length limit comes from DDV_MaxChars called after it.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = TextOf(h);
    else
        SetText(h, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) { ExchangeInteger(pDX, nIDC, value, true, INT32_MIN, INT32_MAX, AFX_IDP_PARSE_INT); }
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) { ExchangeInteger(pDX, nIDC, value, false, 0, UINT32_MAX, AFX_IDP_PARSE_UINT); }
// A long is held to the 32-bit range even where the type is wider, so 3000000000 is refused.
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) { ExchangeInteger(pDX, nIDC, value, true, INT32_MIN, INT32_MAX, AFX_IDP_PARSE_INT); }
void DDX_Text(CDataExchange* pDX, int nIDC, short& value) { ExchangeInteger(pDX, nIDC, value, true, INT16_MIN, INT16_MAX, AFX_IDP_PARSE_INT); }
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) { ExchangeInteger(pDX, nIDC, value, false, 0, 255, AFX_IDP_PARSE_BYTE); }

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        CString text = TextOf(h);
        const char* p = text;
        char* end = nullptr;
        // strtod sets errno on overflow but does not clear it on success, so an old error would
        // otherwise look like a new one.
        errno = 0;
        double d = std::strtod(p, &end);
        // strtod skips blanks before the number but not after it, so those are passed over here.
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        // "1.5x" leaves an unread x, "1e999" sets ERANGE, and "inf" or "nan" are read but are not
        // finite; all of them are refused.
        if (end == p || !end || *end || errno == ERANGE || !std::isfinite(d)) {
            AfxMessageBox(AFX_IDP_PARSE_REAL);
            pDX->Fail();
        }
        value = d;
    } else {
        char buf[64];
        // Fifteen significant digits hide binary rounding, so 0.1 appears as 0.1. A member with
        // more digits than that comes back slightly changed after an exchange in both directions.
        std::snprintf(buf, sizeof buf, "%.15g", value);
        SetText(h, buf);
    }
}

// The value is the button's check state: 0 for clear, 1 for checked, and 2 for the third state of
// a three-state box.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
    else
        ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The whole group is exchanged as one number, the zero-based place of the checked button among the
// radio buttons. nIDC must name the first button of the group, because counting starts there.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND first = pDX->PrepareCtrl(nIDC);
    // -1 remains if no button of the group is checked.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    HWND parent = first->parent;
    if (!VxIsLive(parent))
        return;
    auto& kids = parent->children;
    auto it = std::find(kids.begin(), kids.end(), first);
    int index = 0;
    // The group runs from this button to the next control that starts a group.
    for (auto i = it; i != kids.end(); ++i) {
        HWND c = *i;
        // The first button normally carries WS_GROUP itself, so its own bit must not end the loop
        // at once.
        if (i != it && (c->style & WS_GROUP))
            break;
        // Other controls within the group are passed over without being counted. With two radio
        // buttons, a label and a third radio button, the third one has index 2.
        if (c->kind != VX_PEER_RADIO)
            continue;
        // On loading, each button is set or cleared, so a value of -1 or one beyond the group
        // clears them all.
        if (pDX->m_bSaveAndValidate) {
            if (::SendMessage(c, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = index;
        } else {
            ::SendMessage(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    CListBox* lb = static_cast<CListBox*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate) {
        // With nothing selected the index is negative and the value becomes empty, so an old
        // string does not survive.
        int sel = lb->GetCurSel();
        if (sel >= 0)
            lb->GetText(sel, value);
        else
            value.Empty();
    } else if (lb->SelectString(-1, value) == LB_ERR) {
        // SelectString looks for an item that begins with the value, so "Re" can select "Red". If
        // none does, the selection is cleared; use DDX_LBStringExact where the whole text must
        // match.
        lb->SetCurSel(-1);
    }
}

void DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    CListBox* lb = static_cast<CListBox*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate) {
        DDX_LBString(pDX, nIDC, value);
    } else {
        // When nothing matches, the index is LB_ERR, that is -1, which SetCurSel takes as an order
        // to clear the selection.
        int i = lb->FindStringExact(-1, value);
        lb->SetCurSel(i);
    }
}

// The index is zero-based and -1 means no selection in both directions.
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(h, LB_GETCURSEL, 0, 0));
    else
        ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    CComboBox* cb = static_cast<CComboBox*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate) {
        // The low two bits of the style hold the kind of combo box. A drop-down list has no edit
        // box, so its value comes from the selected item; the other kinds give the text in their
        // edit box, which need not be in the list.
        if ((h->style & 3) == CBS_DROPDOWNLIST) {
            int sel = cb->GetCurSel();
            if (sel >= 0)
                cb->GetLBText(sel, value);
            else
                value.Empty();
        } else {
            value = TextOf(h);
        }
    } else if (cb->SelectString(-1, value) == CB_ERR) {
        // A value that is not in the list can still be shown in the edit box. A drop-down list has
        // nowhere to show it, so its selection is cleared.
        if ((h->style & 3) != CBS_DROPDOWNLIST)
            SetWindowText(h, value);
        else
            cb->SetCurSel(-1);
    }
}

void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    CComboBox* cb = static_cast<CComboBox*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate) {
        DDX_CBString(pDX, nIDC, value);
    } else {
        int i = cb->FindStringExact(-1, value);
        // Unlike DDX_CBString, a drop-down list without an exact match keeps the selection it has.
        if (i >= 0)
            cb->SetCurSel(i);
        else if ((h->style & 3) != CBS_DROPDOWNLIST)
            SetWindowText(h, value);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
    else
        ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_Scroll(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    CScrollBar* sb = static_cast<CScrollBar*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate)
        value = sb->GetScrollPos();
    else
        sb->SetScrollPos(value);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // The control is attached on the first exchange, usually the one in OnInitDialog, and later
    // exchanges pass over it. Because of this test, calling UpdateData again does not subclass the
    // window twice.
    if (rControl.m_hWnd == nullptr) {
        HWND h = pDX->PrepareCtrl(nIDC);
        if (!rControl.SubclassWindow(h))
            AfxThrowNotSupportedException();
    }
}

// Works in both directions: on loading it limits what can be typed, on saving it checks what was
// read. The loading part acts on the last control, so it needs the DDX_Text for the same box just
// before it.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (!pDX->m_bSaveAndValidate) {
        // While the dialog runs, the box takes no more than that.
        if (pDX->m_hWndLastControl && pDX->m_bEditLastControl)
            ::SendMessage(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
        return;
    }
    // The check is still needed on saving because the value can be longer than the box allows, for
    // instance when the program set the text itself.
    if (value.GetLength() > nChars) {
        char num[16];
        std::snprintf(num, sizeof num, "%d", nChars);
        CString msg;
        msg = VxLibraryFormat(AFX_IDP_PARSE_STRING_SIZE, num);
        AfxMessageBox(msg, MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
        pDX->Fail();
    }
}

namespace {
// Compares with both limits included, and only on saving, so a member that is out of range can
// still be shown. The format must fit T, since the limits go through a variable argument list.
template <class T>
void CheckRange(CDataExchange* pDX, T value, T minVal, T maxVal, const char* fmt)
{
    if (!pDX->m_bSaveAndValidate)
        return;
    if (value < minVal || value > maxVal) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, fmt, minVal);
        std::snprintf(b, sizeof b, fmt, maxVal);
        RangeFail(pDX, a, b);
    }
}
} // namespace

// The small types are widened to unsigned or int by naming T, which lets one format serve for the
// value and both limits.
void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal) { CheckRange<unsigned>(pDX, value, minVal, maxVal, "%u"); }
void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal) { CheckRange<int>(pDX, value, minVal, maxVal, "%d"); }
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) { CheckRange<int>(pDX, value, minVal, maxVal, "%d"); }
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) { CheckRange<long>(pDX, value, minVal, maxVal, "%ld"); }
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) { CheckRange<unsigned>(pDX, value, minVal, maxVal, "%u"); }
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal) { CheckRange<unsigned>(pDX, value, minVal, maxVal, "%u"); }

void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal)
{
    // The test asks whether the value lies inside the limits, not outside, so a NaN, which fails
    // every comparison, is refused as well.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    char a[32], b[32];
    std::snprintf(a, sizeof a, "%g", minVal);
    std::snprintf(b, sizeof b, "%g", maxVal);
    CString msg;
    msg = VxLibraryFormat(AFX_IDP_PARSE_REAL_RANGE, a, b);
    AfxMessageBox(msg, MB_ICONEXCLAMATION, AFX_IDP_PARSE_REAL_RANGE);
    pDX->Fail();
}

// ---------------------------------------------------------------------------------------------
// Message boxes

namespace {

// The answer for a box that cannot be shown because there is no display. It picks the button that
// stops or declines, so nothing is confirmed that no one saw; a box with just OK answers OK.
// DefaultButton makes a different choice for console messages.
int DefaultAnswer(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return IDOK;
    }
}


// The message box as a toolkit dialog, built from the MB_ flags. ShowModal returns the ID of the
// pressed button, such as IDYES, and Escape and the close box act through the same Press method.
class VxMessageDialog : public wxDialog {
public:
    VxMessageDialog(wxWindow* parent, const wxString& text, const wxString& caption, UINT type, UINT helpId)
        : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
          m_type(type), m_helpId(helpId)
    {
        SetBackgroundColour(VxColour(GetSysColor(COLOR_BTNFACE)));
        SetFont(VxDefaultGuiFont()->font);
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        wxArtID art;
        switch (type & MB_ICONMASK) {
        case MB_ICONHAND: art = wxART_ERROR; break;
        case MB_ICONQUESTION: art = wxART_QUESTION; break;
        case MB_ICONEXCLAMATION: art = wxART_WARNING; break;
        case MB_ICONASTERISK: art = wxART_INFORMATION; break;
        default: break;
        }
        // Without an icon flag art stays empty and the text takes the whole row.
        if (!art.empty())
            row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX, wxSize(32, 32))),
                     0, wxALL | wxALIGN_TOP, 12);
        auto* label = new wxStaticText(this, wxID_ANY, text);
        // Long text is wrapped at 420 pixels. This must come before SetSizerAndFit, which takes
        // the size of the box from the wrapped label.
        label->Wrap(420);
        row->Add(label, 1, wxALL | wxALIGN_CENTER_VERTICAL, 12);
        top->Add(row, 1, wxEXPAND);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        std::vector<int> ids;
        switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: ids = {IDOK, IDCANCEL}; break;
        case MB_ABORTRETRYIGNORE: ids = {IDABORT, IDRETRY, IDIGNORE}; break;
        case MB_YESNOCANCEL: ids = {IDYES, IDNO, IDCANCEL}; break;
        case MB_YESNO: ids = {IDYES, IDNO}; break;
        case MB_RETRYCANCEL: ids = {IDRETRY, IDCANCEL}; break;
        default: ids = {IDOK}; break;
        }
        // Help goes last, so it does not shift the positions that the MB_DEFBUTTON flags count.
        if (type & MB_HELP)
            ids.push_back(IDHELP);
        // The flags count in steps of 0x100, so MB_DEFBUTTON2 gives index 1, the second button. An
        // index beyond the last button falls back to the first.
        size_t def = ((type & MB_DEFMASK) >> 8);
        for (size_t i = 0; i < ids.size(); ++i) {
            int id = ids[i];
            auto* b = new wxButton(this, wxID_ANY, VxW(std::string(ButtonText(id))));
            b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { Press(id); });
            buttons->Add(b, 0, wxALL, 4);
            if (i == def || (def >= ids.size() && i == 0)) {
                b->SetDefault();
                b->SetFocus();
                m_default = id;
            }
            if (id == IDCANCEL)
                m_cancel = IDCANCEL;
        }
        // A box with a single OK button has nothing to decline, so Escape and the close box count
        // as OK.
        if (ids.size() == 1 && ids[0] == IDOK)
            m_cancel = IDOK;
        top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 8);
        SetSizerAndFit(top);
        // The hook sees keys before the focused button does. Keys it does not use must be skipped,
        // or Tab, Enter and the button letters would stop working.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
            if (e.GetKeyCode() == WXK_ESCAPE && m_cancel)
                Press(m_cancel);
            else if (e.GetKeyCode() == WXK_F1)
                Press(IDHELP);
            else
                e.Skip();
        });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            // Sets such as Yes/No and Abort/Retry/Ignore have no cancel button, so closing is
            // vetoed and the user has to choose an answer.
            if (m_cancel)
                Press(m_cancel);
            else if (e.CanVeto())
                e.Veto();
        });
        CentreOnParent();
    }

    // Static, so that the console branch of VxShowMessageBox can name the answer without making a
    // box. It has to strip the '&' marks itself.
    static const char* ButtonText(int id)
    {
        switch (id) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDABORT: return "&Abort";
        case IDRETRY: return "&Retry";
        case IDIGNORE: return "&Ignore";
        case IDYES: return "&Yes";
        case IDNO: return "&No";
        default: return "&Help";
        }
    }

    void Press(int id)
    {
        if (id == IDHELP) {
            // The box stays up while its help topic shows.
            if (m_helpId)
                AfxGetApp() ? AfxGetApp()->WinHelp(m_helpId, HELP_CONTEXT) : VxWinHelp(m_helpId, HELP_CONTEXT);
            return;
        }
        // Ends the modal loop and makes id the return value of ShowModal. Help returns before this
        // point and so does not count as an answer.
        EndModal(id);
    }

    UINT m_type;
    UINT m_helpId;
    int m_default = IDOK;
    // The button that Escape and the close box press; 0 means the box has none.
    int m_cancel = 0;
};

} // namespace

namespace {

// When set, boxes are written to stderr and answered with their default button, with no window and
// no waiting.
bool g_bConsoleMessages = false;

// The button a box starts with focused: the one MB_DEFBUTTONn names, else the first.
int DefaultButton(UINT type)
{
    // The rows are indexed by the MB_ type value, from MB_OK as 0 to MB_RETRYCANCEL as 5, so their
    // order must not change. The buttons stand in the same order as in VxMessageDialog.
    static const std::vector<int> kButtons[] = {{IDOK}, {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
                                                {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO}, {IDRETRY, IDCANCEL}};
    const UINT kind = type & MB_TYPEMASK;
    if (kind >= std::size(kButtons))
        return IDOK;
    // MB_YESNO with MB_DEFBUTTON2 gives index 1 of {IDYES, IDNO}, so the answer is IDNO.
    const size_t def = (type & MB_DEFMASK) >> 8;
    return def < kButtons[kind].size() ? kButtons[kind][def] : kButtons[kind][0];
}

} // namespace

void VxSetConsoleMessages(bool on) { g_bConsoleMessages = on; }
bool VxConsoleMessages() { return g_bConsoleMessages; }

// The one place where message boxes end up. It tries four ways in turn: a registered test answer,
// the console, plain stderr text when there is no display, and at last a real box. Each way
// records the box with its result.
int VxShowMessageBox(HWND hOwner, const char* text, const char* caption, UINT type, UINT helpId, UINT stringId)
{
    VxMessageBoxRecord rec;
    rec.text = text ? text : "";
    rec.caption = caption ? caption : "";
    rec.type = type;
    rec.helpId = helpId;
    rec.stringId = stringId;
    if (VxTestMode()) {
        int result = 0;
        bool answered = VxTakeMessageBoxAnswer(rec, result);
        rec.result = answered ? result : 0;
        // The box is recorded before the failure is reported, so it appears in the record, with
        // result 0, even when no answer was registered.
        VxRecordMessageBox(rec);
        if (!answered)
            VxTestFail("message box \"" + rec.text + "\" (caption \"" + rec.caption + "\", string " +
                       std::to_string(stringId) + ", help " + std::to_string(rec.helpId) + ") was shown with no answer registered");
        return result;
    }
    if (g_bConsoleMessages) {
        rec.result = DefaultButton(type);
        std::string answer = VxMessageDialog::ButtonText(rec.result);
        answer.erase(std::remove(answer.begin(), answer.end(), '&'), answer.end());
        // The string ID identifies the message best, with the help ID in its place if there is
        // none. With caption "App", string 12 and text "Save?" the line reads "App: message 12:
        // Save? [Yes]".
        const UINT number = stringId ? stringId : helpId;
        std::fprintf(stderr, "%s%smessage %u: %s [%s]\n", rec.caption.c_str(), rec.caption.empty() ? "" : ": ",
                     number, rec.text.c_str(), answer.c_str());
        VxRecordMessageBox(rec);
        return rec.result;
    }
    if (!VxEnsureToolkit()) {
        std::fprintf(stderr, "%s: %s\n", rec.caption.c_str(), rec.text.c_str());
        rec.result = DefaultAnswer(type);
        VxRecordMessageBox(rec);
        return rec.result;
    }
    // Without a live owner the main window is used, so that the program's window does not take
    // input behind the box.
    HWND owner = VxIsLive(hOwner) ? VxTopLevelOf(hOwner) : nullptr;
    if (!owner && AfxGetMainWnd())
        owner = AfxGetMainWnd()->GetSafeHwnd();
    bool disabled = false;
    // As in CDialog::DoModal, an owner that was already disabled is not enabled afterwards.
    if (VxIsLive(owner) && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabled = true;
    }
    int result;
    {
        // The inner block ends the life of the dialog object before the owner is enabled again.
        VxMessageDialog dlg(VxIsLive(owner) ? owner->wx : nullptr, VxW(rec.text), VxW(rec.caption), type, helpId);
        result = dlg.ShowModal();
    }
    if (disabled && VxIsLive(owner))
        EnableWindow(owner, TRUE);
    rec.result = result;
    VxRecordMessageBox(rec);
    VxRaisePendingFailure();
    return result;
}

int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    // A null caption becomes "Error", as with the system's function, while an empty one stays
    // empty.
    return VxShowMessageBox(hWnd, lpText, lpCaption ? lpCaption : "Error", uType, 0, 0);
}

// A box of the program's without an icon gets the one its buttons suggest.
UINT VxWithDefaultIcon(UINT nType)
{
    // An icon the caller chose is never replaced.
    if (nType & MB_ICONMASK)
        return nType;
    switch (nType & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL: return nType | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL: return nType | MB_ICONQUESTION;
    case MB_ABORTRETRYIGNORE:
    case MB_RETRYCANCEL: return nType | MB_ICONEXCLAMATION;
    default: return nType;
    }
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp)
{
    // The application object gets the box first, so that a program overriding DoMessageBox sees
    // it. Without an application the box is shown directly and the default icon is added here.
    CWinApp* app = AfxGetApp();
    if (app)
        return app->DoMessageBox(lpszText, nType, nIDHelp);
    return VxShowMessageBox(nullptr, lpszText, "", VxWithDefaultIcon(nType), nIDHelp, 0);
}

void VxSetPromptStringId(UINT nID);

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text = VxLibraryString(nIDPrompt);
    // -1 stands for "no help ID given", and the prompt's ID is then used for help too.
    if (nIDHelp == static_cast<UINT>(-1))
        nIDHelp = nIDPrompt;
    if (CWinApp* app = AfxGetApp()) {
        // DoMessageBox has no parameter for the string ID, so it is handed over on the side. It
        // has to be set right before the call, so that it belongs to this box.
        VxSetPromptStringId(nIDPrompt);
        return app->DoMessageBox(text, nType, nIDHelp);
    }
    return VxShowMessageBox(nullptr, text, "", VxWithDefaultIcon(nType), nIDHelp, nIDPrompt);
}

int GetDialogBaseUnits()
{
    int bx, by;
    VxBaseUnitsOfFont(VxDefaultGuiFont(), bx, by);
    // The width is in the low word and the height in the high word: 6 and 13 give 13 * 65536 + 6 =
    // 851974.
    return MAKELONG(bx, by);
}

// ---------------------------------------------------------------------------------------------
// File dialogs

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)

CCommonDialog::CCommonDialog(CWnd* pParentWnd) : CDialog(static_cast<UINT>(0), pParentWnd) {}

// Fills m_ofn, which the caller may still change before DoModal. Its pointers lead into this
// object's own buffers and strings, so the object must stay in place and a plain copy would point
// back at the original.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_bOpenFileDialog(bOpenFileDialog)
{
    m_szFileName[0] = 0;
    m_szFileTitle[0] = 0;
    // A name longer than the buffer is cut to fit and still ends with a zero.
    if (lpszFileName)
        std::snprintf(m_szFileName, sizeof m_szFileName, "%s", lpszFileName);
    m_strDefExt = lpszDefExt ? lpszDefExt : "";
    m_strFilter = lpszFilter ? lpszFilter : "";
    m_ofn.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    m_ofn.Flags = dwFlags | OFN_EXPLORER;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
    // The pointers reach into the text of m_strDefExt and m_strFilter, so those strings must not
    // change while m_ofn is in use. Null stands for "none given".
    m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : static_cast<LPCSTR>(m_strDefExt);
    m_ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : static_cast<LPCSTR>(m_strFilter);
}

namespace {

std::string Trimmed(const std::string& s)
{
    // A string of blanks alone gives an empty one; without this test the substr below would start
    // at npos.
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// "Text|patterns|...||" as the toolkit's wildcard; "*.*" means every file here.
wxString WildcardOf(const std::string& filter)
{
    // "Text|*.txt; *.log|All|*.*||" becomes "Text|*.txt;*.log|All|*". The filter is first cut at
    // each bar into texts and patterns in turn, and the closing double bar yields an empty pair.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string text = Trimmed(parts[i]);
        std::string pattern = Trimmed(parts[i + 1]);
        // An empty pair marks the end of the list, and anything after it is ignored.
        if (text.empty() && pattern.empty())
            break;
        std::string pats;
        size_t p = 0;
        for (;;) {
            size_t semi = pattern.find(';', p);
            std::string one = Trimmed(pattern.substr(p, semi == std::string::npos ? std::string::npos : semi - p));
            if (one == "*.*")
                one = "*";
            if (!one.empty())
                pats += (pats.empty() ? "" : ";") + one;
            if (semi == std::string::npos)
                break;
            p = semi + 1;
        }
        if (!out.empty())
            out += "|";
        // A text without a usable pattern shows every file.
        out += text + "|" + (pats.empty() ? std::string("*") : pats);
    }
    return VxW(out.empty() ? std::string("*") : out);
}

} // namespace

// Records the request, gets a path from the test answers or the toolkit's dialog, completes its
// extension and writes it back through m_ofn. On IDCANCEL the file name buffer and m_strPathName
// keep what they held.
INT_PTR CFileDialog::DoModal()
{
    std::string initial = m_szFileName;
    std::string title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "";
    VxFileDialogRecord rec;
    rec.open = m_bOpenFileDialog != 0;
    rec.title = title;
    rec.filter = m_ofn.lpstrFilter ? m_ofn.lpstrFilter : "";
    rec.defExt = m_ofn.lpstrDefExt ? m_ofn.lpstrDefExt : "";
    rec.fileName = initial;
    rec.flags = m_ofn.Flags;
    // The record is made before the dialog runs, so cancelled dialogs are in it too.
    VxRecordFileDialog(rec);
    std::string path;
    if (VxTestMode()) {
        if (!VxTakeFileDialogAnswer(rec.open, path))
            VxTestFail(std::string(rec.open ? "an open" : "a save") + " file dialog (file \"" + initial +
                       "\") was shown with no answer registered");
        // An empty test answer plays the user pressing Cancel.
        if (path.empty())
            return IDCANCEL;
    } else {
        if (!VxEnsureToolkit())
            return IDCANCEL;
        long style = m_bOpenFileDialog ? wxFD_OPEN : wxFD_SAVE;
        // The overwrite question applies to saving alone and the must-exist rule to opening alone,
        // so each flag is ignored in the other kind of dialog.
        if (!m_bOpenFileDialog && (m_ofn.Flags & OFN_OVERWRITEPROMPT))
            style |= wxFD_OVERWRITE_PROMPT;
        if (m_bOpenFileDialog && (m_ofn.Flags & OFN_FILEMUSTEXIST))
            style |= wxFD_FILE_MUST_EXIST;
        std::string name = initial;
        std::string dir = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : "";
        size_t slash = name.find_last_of('/');
        // A folder in the initial name takes precedence over lpstrInitialDir: "/home/docs/a.txt"
        // opens /home/docs with a.txt filled in.
        if (slash != std::string::npos) {
            dir = name.substr(0, slash);
            name = name.substr(slash + 1);
        }
        // A pattern such as "*.txt" is not a file name, so the name field starts empty.
        if (name.find_first_of("*?") != std::string::npos)
            name.clear();
        HWND owner = SafeOwner(m_pParentWnd);
        CString defaultTitle = VxLibraryString(m_bOpenFileDialog ? AFX_IDS_OPENFILE : AFX_IDS_SAVEFILE);
        wxFileDialog dlg(VxIsLive(owner) ? owner->wx : nullptr, VxW(title.empty() ? std::string(defaultTitle) : title),
                         VxW(dir), VxW(name), WildcardOf(rec.filter), style);
        if (dlg.ShowModal() != wxID_OK)
            return IDCANCEL;
        path = VxU(dlg.GetPath());
    }
    // A name without an extension takes the default one.
    std::string ext = rec.defExt;
    // Both "txt" and ".txt" are accepted as the default extension, without giving two dots.
    if (!ext.empty() && ext[0] == '.')
        ext = ext.substr(1);
    size_t slash = path.find_last_of('/');
    // Only the last part of the path is searched for a dot. "/a.d/report" with default "txt"
    // becomes "/a.d/report.txt", although its folder has a dot.
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!ext.empty() && file.find('.') == std::string::npos)
        path += "." + ext;
    // A path longer than the caller's buffer is refused, as the system's dialog does, rather
    // than cut short.
    if (path.size() >= m_ofn.nMaxFile || !m_ofn.lpstrFile)
        return IDCANCEL;
    // The ending zero is copied as well; the size check above leaves room for it.
    std::memcpy(m_ofn.lpstrFile, path.c_str(), path.size() + 1);
    m_strPathName = path.c_str();
    // m_strPathName must be set first, because GetFileName reads it. The title buffer gets the
    // name with its extension, whereas GetFileTitle leaves the extension off.
    CString t = GetFileName();
    std::snprintf(m_szFileTitle, sizeof m_szFileTitle, "%s", static_cast<LPCSTR>(t));
    size_t offset = path.find_last_of('/');
    // Both offsets count from the start of the path: "/a.d/readme.txt" gives 5 for the name and 12
    // for the extension. A dot before the last slash belongs to a folder, so the extension offset
    // is then 0.
    m_ofn.nFileOffset = static_cast<WORD>(offset == std::string::npos ? 0 : offset + 1);
    size_t dot = path.find_last_of('.');
    m_ofn.nFileExtension = static_cast<WORD>(dot == std::string::npos || (offset != std::string::npos && dot < offset) ? 0 : dot + 1);
    return IDOK;
}

// Until DoModal has succeeded there is no chosen path, and the initial name is returned.
CString CFileDialog::GetPathName() const { return m_strPathName.IsEmpty() ? CString(m_szFileName) : m_strPathName; }

CString CFileDialog::GetFileName() const
{
    std::string p = static_cast<LPCSTR>(GetPathName());
    size_t slash = p.find_last_of('/');
    return CString((slash == std::string::npos ? p : p.substr(slash + 1)).c_str());
}

// The extension comes without its dot: "a.tar.gz" gives "gz". A name without a dot gives an empty
// string.
CString CFileDialog::GetFileExt() const
{
    std::string name = static_cast<LPCSTR>(GetFileName());
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? CString() : CString(name.substr(dot + 1).c_str());
}

// Only the last extension is removed, so "a.tar.gz" gives "a.tar", and ".profile" gives an empty
// title.
CString CFileDialog::GetFileTitle() const
{
    std::string name = static_cast<LPCSTR>(GetFileName());
    size_t dot = name.find_last_of('.');
    return CString((dot == std::string::npos ? name : name.substr(0, dot)).c_str());
}

// DoModal does not change the flags, so this returns what the caller put into them.
BOOL CFileDialog::GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
