// Property sheets and their pages: a tab strip over pages made from dialog templates, with
// OK, Cancel and Apply for modal sheets.
#include "platform/classlib/gui/src/peers.h"
#include "platform/classlib/gui/src/testimpl.h"

#include <algorithm>

namespace {
// Runs a property sheet as a tab strip with one page window in front at a time, plus a button row
// when the sheet is modal. DoModal and Create both go through VxBuild, which sizes everything from
// the page templates, makes the sheet, tabs and buttons, and activates the start page. VxActivate
// is the one place that switches pages, and it creates a page's window the first time that page is
// shown. Tab notices, button clicks and the close box lead back to VxActivate or PressButton,
// which ask the pages through their On... methods. The index m_nActive is shared by all of this;
// -1 means no page has been activated yet.
const int kMargin = 7;     // dialog units around the tab control and the buttons
const int kButtonW = 50;   // dialog units
const int kButtonH = 14;
const int kButtonGap = 4;

} // namespace

// ---------------------------------------------------------------------------------------------
// CPropertyPage

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
END_MESSAGE_MAP()

CPropertyPage::CPropertyPage() = default;

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) { Construct(nIDTemplate, nIDCaption); }

CPropertyPage::CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption)
{
    if (IS_INTRESOURCE(lpszTemplateName))
        Construct(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName)), nIDCaption);
}

// The id doubles as the help id, which PressButton adds to HID_BASE_RESOURCE for Help. A zero
// caption id leaves PSP_USETITLE unset, so VxGetCaption goes on to its other sources.
void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption)
{
    m_nIDTemplate = nIDTemplate;
    m_nIDHelp = nIDTemplate;
    m_lpszTemplateName = MAKEINTRESOURCE(nIDTemplate);
    m_psp.pszTemplate = m_lpszTemplateName;
    if (nIDCaption) {
        m_strCaption.LoadString(nIDCaption);
        m_psp.dwFlags |= PSP_USETITLE;
        m_psp.pszTitle = m_strCaption;
    }
}

// The tab text comes from the first source that has one: the title in m_psp when PSP_USETITLE is
// set, then m_strCaption, then the template's caption. With none of them the tab gets an empty
// string.
CString CPropertyPage::VxGetCaption() const
{
    if ((m_psp.dwFlags & PSP_USETITLE) && m_psp.pszTitle)
        return CString(m_psp.pszTitle);
    if (!m_strCaption.IsEmpty())
        return m_strCaption;
    const VxDialogTemplate* t = VxGetTemplate();
    return t ? CString(t->caption.c_str()) : CString();
}

// Turns OK into Close and disables Cancel, for a change that can no longer be undone. The sheet
// stays open, and without a sheet window the call does nothing.
void CPropertyPage::CancelToClose()
{
    if (!m_pSheet || !m_pSheet->m_hWnd)
        return;
    if (HWND ok = ::GetDlgItem(m_pSheet->m_hWnd, IDOK))
        ::SetWindowText(ok, VxLibraryString(AFX_IDS_PROPSHT_CLOSE));
    if (HWND cancel = ::GetDlgItem(m_pSheet->m_hWnd, IDCANCEL))
        ::EnableWindow(cancel, FALSE);
}

void CPropertyPage::SetModified(BOOL bChanged)
{
    // The flag must be stored before the sheet is told, because VxPageUnchanged scans the flags of
    // all pages. If pages 0 and 2 are changed and page 0 clears its flag, page 2 still keeps Apply
    // enabled.
    m_bChanged = bChanged;
    if (m_pSheet) {
        if (bChanged)
            m_pSheet->VxPageChanged();
        else
            m_pSheet->VxPageUnchanged(this);
    }
}

// VxApplyAll calls this on each page that has a window. An override that returns FALSE stops the
// run there, brings its page to the front and keeps the sheet open.
BOOL CPropertyPage::OnApply()
{
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

// The first activation only clears the flag and leaves the controls as the page's creation set
// them up. Later ones reload the controls from the members, so changes made by other pages show.
// DoModal sets the flag again after each run, since the next run creates the page windows anew.
BOOL CPropertyPage::OnSetActive()
{
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

// Moves the controls into the members. FALSE, as when validation fails, keeps this page in front
// and also blocks OK and Apply.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

// ---------------------------------------------------------------------------------------------
// CPropertySheet

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
    ON_WM_CLOSE()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet() = default;

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) { Construct(nIDCaption, pParentWnd, iSelectPage); }

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) { Construct(pszCaption, pParentWnd, iSelectPage); }

CPropertySheet::~CPropertySheet()
{
    // Destroys the window only while its handle still belongs to this object.
    if (VxIsLive(m_hWnd) && m_hWnd->pWnd == this)
        DestroyWindow();
    // The sheet doesn't own its pages and deletes none of them. It clears a page's back pointer
    // only if that still names this sheet, since a later AddPage on another sheet may have taken
    // the page over.
    for (CPropertyPage* p : m_pages)
        if (p->m_pSheet == this)
            p->m_pSheet = nullptr;
}

void CPropertySheet::Construct(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    m_strCaption.LoadString(nIDCaption);
    m_pParentWnd = pParentWnd;
    m_psh.nStartPage = iSelectPage;
    // pszCaption points at the text held by m_strCaption, so it has to be set again whenever the
    // string changes, as SetTitle does.
    m_psh.pszCaption = m_strCaption;
}

void CPropertySheet::Construct(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    m_strCaption = pszCaption ? pszCaption : "";
    m_pParentWnd = pParentWnd;
    m_psh.nStartPage = iSelectPage;
    m_psh.pszCaption = m_strCaption;
}

// Adds the page at the end and, if the tabs exist, gives it a tab. No page window is made here;
// VxActivate does that when the page is first shown.
void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    if (!pPage)
        return;
    m_pages.push_back(pPage);
    pPage->m_pSheet = this;
    m_psh.nPages = static_cast<UINT>(m_pages.size());
    if (VxIsLive(m_hTab)) {
        CTabCtrl* tab = GetTabControl();
        tab->InsertItem(tab->GetItemCount(), pPage->VxGetCaption());
    }
}

// A page that isn't in the sheet gives index -1, which the other overload ignores.
void CPropertySheet::RemovePage(CPropertyPage* pPage) { RemovePage(GetPageIndex(pPage)); }

void CPropertySheet::RemovePage(int nPage)
{
    if (nPage < 0 || nPage >= static_cast<int>(m_pages.size()))
        return;
    CPropertyPage* page = m_pages[static_cast<size_t>(nPage)];
    if (VxIsLive(page->m_hWnd))
        page->DestroyWindow();
    page->m_pSheet = nullptr;
    m_pages.erase(m_pages.begin() + nPage);
    m_psh.nPages = static_cast<UINT>(m_pages.size());
    if (VxIsLive(m_hTab))
        GetTabControl()->DeleteItem(nPage);
    // The index must be cleared before VxActivate runs. Removing page 0 of 3 activates the new
    // page 0, and with the old index still in place VxActivate would take it as already in front.
    // Removing the last of 3 gives min(2, 1) = 1.
    if (m_nActive == nPage) {
        m_nActive = -1;
        if (!m_pages.empty() && VxIsLive(m_hWnd))
            VxActivate(std::min(nPage, static_cast<int>(m_pages.size()) - 1), false);
    } else if (m_nActive > nPage) {
        // Pages behind the removed one move down: with page 2 active, removing page 0 leaves the
        // same page active as index 1.
        --m_nActive;
    }
}

int CPropertySheet::GetPageCount() const { return static_cast<int>(m_pages.size()); }
// Until a page has been activated this reports the start page, so GetActivePage can return a page
// whose window doesn't exist yet. That is why callers here check its handle before calling into
// it.
int CPropertySheet::GetActiveIndex() const { return m_nActive >= 0 ? m_nActive : static_cast<int>(m_psh.nStartPage); }

CPropertyPage* CPropertySheet::GetActivePage() const
{
    int i = GetActiveIndex();
    return i >= 0 && i < static_cast<int>(m_pages.size()) ? m_pages[static_cast<size_t>(i)] : nullptr;
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const
{
    return nPage >= 0 && nPage < static_cast<int>(m_pages.size()) ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage)
{
    auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

// Before the sheet has a window this only records the start page for VxBuild. Afterwards the
// current page is asked first and can refuse, which returns FALSE.
BOOL CPropertySheet::SetActivePage(int nPage)
{
    if (nPage < 0 || nPage >= static_cast<int>(m_pages.size()))
        return FALSE;
    if (!VxIsLive(m_hWnd)) {
        m_psh.nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    return VxActivate(nPage, true);
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage) { return SetActivePage(GetPageIndex(pPage)); }

void CPropertySheet::SetTitle(LPCTSTR lpszText, UINT nStyle)
{
    m_strCaption = lpszText ? lpszText : "";
    m_psh.pszCaption = m_strCaption;
    // The bit is only added: a later call without PSH_PROPTITLE keeps the prefix. The prefix goes
    // into the shown text alone and m_strCaption stays plain, so VxBuild can add it once more
    // without doubling it.
    if (nStyle & PSH_PROPTITLE)
        m_psh.dwFlags |= PSH_PROPTITLE;
    if (VxIsLive(m_hWnd)) {
        CString shown = m_strCaption;
        if (m_psh.dwFlags & PSH_PROPTITLE)
            shown = "Properties for " + m_strCaption;
        SetWindowText(shown);
    }
}

CTabCtrl* CPropertySheet::GetTabControl() const { return static_cast<CTabCtrl*>(CWnd::FromHandle(m_hTab)); }

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

// Builds the whole sheet but leaves it hidden; the caller shows it. It fails with no pages, since
// the font and the page area come from their templates. A null parent keeps the one given at
// construction.
BOOL CPropertySheet::VxBuild(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle, bool bModal)
{
    if (m_pages.empty() || !VxEnsureToolkit())
        return FALSE;
    m_bModal = bModal;
    m_pParentWnd = pParentWnd ? pParentWnd : m_pParentWnd;
    bool child = (dwStyle & WS_CHILD) != 0;
    // The sheet's font is its first page's.
    const VxDialogTemplate* first = m_pages.front()->VxGetTemplate();
    HFONT font = first && (first->style & DS_SETFONT) && !first->fontName.empty()
                     ? VxFontOfTemplate(first->fontName, first->pointSize, first->weight, first->italic, first->charSet)
                     : VxDefaultGuiFont();
    int bx, by;
    VxBaseUnitsOfFont(font, bx, by);
    // The page area is the largest page, in its own font's units.
    int pageW = 0, pageH = 0;
    for (CPropertyPage* p : m_pages) {
        const VxDialogTemplate* t = p->VxGetTemplate();
        if (!t)
            return FALSE;
        HFONT pf = (t->style & DS_SETFONT) && !t->fontName.empty()
                       ? VxFontOfTemplate(t->fontName, t->pointSize, t->weight, t->italic, t->charSet)
                       : VxDefaultGuiFont();
        int px, py;
        VxBaseUnitsOfFont(pf, px, py);
        // Dialog units are quarters of the base width and eighths of the base height. A template
        // 200 by 100 units in a font with base units 8 by 16 needs 400 by 200 pixels. Width and
        // height are maximised separately, so they may come from different pages.
        pageW = std::max(pageW, MulDiv(t->cx, px, 4));
        pageH = std::max(pageH, MulDiv(t->cy, py, 8));
    }
    int margin = child ? 0 : MulDiv(kMargin, bx, 4);
    int marginY = child ? 0 : MulDiv(kMargin, by, 8);
    bool showButtons = bModal;
    // The row counts its own height plus one margin below it. With a vertical base unit of 16 that
    // is 28 + 14 = 42 pixels.
    int buttonsH = showButtons ? MulDiv(kButtonH, by, 8) + marginY : 0;

    HWND hOwner = nullptr;
    // A child sheet can't exist without a live parent. A top-level one falls back to the main
    // window and may end up with no owner at all.
    if (child) {
        hOwner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
        if (!VxIsLive(hOwner))
            return FALSE;
    } else {
        HWND p = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
        if (!VxIsLive(p) && AfxGetMainWnd())
            p = AfxGetMainWnd()->GetSafeHwnd();
        hOwner = VxIsLive(p) ? VxTopLevelOf(p) : nullptr;
    }
    CString caption = m_strCaption;
    if (m_psh.dwFlags & PSH_PROPTITLE)
        caption = "Properties for " + m_strCaption;
    CREATESTRUCT cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = "#32770";
    cs.lpszName = caption;
    // WS_VISIBLE is held back so that nothing shows before layout is done. Create and DoModal show
    // the sheet afterwards.
    cs.style = static_cast<LONG>(dwStyle & ~WS_VISIBLE);
    cs.hwndParent = hOwner;
    // A provisional size: the real one depends on the tab control, which needs this window as its
    // parent.
    cs.cx = 100;
    cs.cy = 100;
    cs.hInstance = AfxGetInstanceHandle();
    if (!VxCreateWindowFor(this, cs))
        return FALSE;
    HWND h = m_hWnd;
    h->isDialog = true;
    h->baseUnitX = bx;
    h->baseUnitY = by;
    h->defaultButton = IDOK;
    VxSetPeerFont(h, font);

    // The tab control, then the page area inside it.
    m_hTab = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, margin, marginY,
                            100, 100, h, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDC_TAB_CONTROL)), nullptr, nullptr);
    if (!m_hTab)
        return FALSE;
    VxSetPeerFont(m_hTab, font);
    CTabCtrl* tab = GetTabControl();
    for (size_t i = 0; i < m_pages.size(); ++i)
        tab->InsertItem(static_cast<int>(i), m_pages[i]->VxGetCaption());
    // AdjustRect first grows the page area to the tab control's outer size, then, after the move,
    // turns the placed control's rectangle back into the page area. The tabs must be inserted
    // before this so the control measures with them in place. VxActivate puts each new page at
    // m_rcPage.
    CRect inner(0, 0, pageW, pageH);
    tab->AdjustRect(TRUE, &inner);
    int tabW = inner.Width(), tabH = inner.Height();
    ::MoveWindow(m_hTab, margin, marginY, tabW, tabH, FALSE);
    CRect page(margin, marginY, margin + tabW, marginY + tabH);
    tab->AdjustRect(FALSE, &page);
    m_rcPage = page;
    int clientW = tabW + 2 * margin;
    int clientH = tabH + 2 * marginY + buttonsH;
    if (showButtons) {
        // OK, Cancel, Apply and Help at the bottom right.
        std::vector<std::pair<int, CString>> buttons = {{IDOK, VxLibraryString(AFX_IDS_PROPSHT_OK)},
                                                        {IDCANCEL, VxLibraryString(AFX_IDS_PROPSHT_CANCEL)}};
        if (!(m_psh.dwFlags & PSH_NOAPPLYNOW))
            buttons.push_back({ID_APPLY_NOW, VxLibraryString(AFX_IDS_PROPSHT_APPLY)});
        if (m_psh.dwFlags & PSH_HASHELP)
            buttons.push_back({IDHELP, VxLibraryString(AFX_IDS_PROPSHT_HELP)});
        int bw = MulDiv(kButtonW, bx, 4), bh = MulDiv(kButtonH, by, 8), gap = MulDiv(kButtonGap, bx, 4);
        // Finds the left edge that makes the row end at the right margin. With a horizontal base
        // unit of 8, three buttons of 100 with gaps of 8 and a margin of 14 in a client width of
        // 500 start at 500 - 14 - 300 - 16 = 170, and the last one ends at 486.
        int x = clientW - margin - static_cast<int>(buttons.size()) * bw - (static_cast<int>(buttons.size()) - 1) * gap;
        int y = marginY + tabH + marginY;
        for (auto& [id, text] : buttons) {
            DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            HWND b = CreateWindowEx(0, WC_BUTTON, text, style, x, y, bw, bh, h,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
            if (b) {
                VxSetPeerFont(b, font);
                // Apply starts disabled; VxPageChanged enables it once a page reports a change.
                if (id == ID_APPLY_NOW)
                    ::EnableWindow(b, FALSE);
            }
            x += bw + gap;
        }
    }
    if (h->wx && h->wx->IsTopLevel())
        h->wx->SetClientSize(clientW, clientH);
    else
        ::MoveWindow(h, 0, 0, clientW, clientH, FALSE);
    m_bApplyEnabled = false;
    // A start page past the end falls back to the first: 5 in a sheet of 3 pages gives 0.
    int start = static_cast<int>(m_psh.nStartPage) < static_cast<int>(m_pages.size()) ? static_cast<int>(m_psh.nStartPage) : 0;
    m_nActive = -1;
    if (!VxActivate(start, false))
        return FALSE;
    // Runs after the first page is in place, so an override finds the tabs, the buttons and an
    // active page. Its result is not used.
    OnInitDialog();
    if (!child)
        CenterWindow();
    return TRUE;
}

// bNotifyKill is false where the current page has already been asked or must not be able to
// object. Selecting the page already in front succeeds without calling OnKillActive or
// OnSetActive.
BOOL CPropertySheet::VxActivate(int nPage, bool bNotifyKill)
{
    if (nPage < 0 || nPage >= static_cast<int>(m_pages.size()) || !VxIsLive(m_hWnd))
        return FALSE;
    CPropertyPage* cur = (m_nActive >= 0 && m_nActive < static_cast<int>(m_pages.size())) ? m_pages[static_cast<size_t>(m_nActive)] : nullptr;
    if (cur && nPage == m_nActive)
        return TRUE;
    // Leaving a page checks its data first; a failure keeps it in front.
    if (cur && bNotifyKill && VxIsLive(cur->m_hWnd) && !cur->OnKillActive())
        return FALSE;
    CPropertyPage* next = m_pages[static_cast<size_t>(nPage)];
    if (!VxIsLive(next->m_hWnd)) {
        const VxDialogTemplate* t = next->VxGetTemplate();
        next->m_pSheet = this;
        // The old page is hidden only further down, so if this creation fails it stays in front
        // and m_nActive still names it.
        if (!next->VxCreateFromTemplate(t, this, TRUE))
            return FALSE;
        HWND ph = next->m_hWnd;
        // Templates for pages often carry a caption and the disabled style. The caption text
        // belongs on the tab, and a disabled page would take no input.
        ph->style &= ~(WS_DISABLED | WS_CAPTION);
        if (ph->wx)
            ph->wx->Enable(true);
        ::MoveWindow(ph, m_rcPage.left, m_rcPage.top, m_rcPage.Width(), m_rcPage.Height(), FALSE);
        // Pages lie above the tab control.
        ::SetWindowPos(ph, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    if (cur && VxIsLive(cur->m_hWnd))
        cur->ShowWindow(SW_HIDE);
    m_nActive = nPage;
    GetTabControl()->SetCurSel(nPage);
    next->ShowWindow(SW_SHOW);
    next->OnSetActive();
    return TRUE;
}

void CPropertySheet::VxPageChanged()
{
    m_bApplyEnabled = true;
    if (HWND b = ::GetDlgItem(m_hWnd, ID_APPLY_NOW))
        ::EnableWindow(b, TRUE);
}

void CPropertySheet::VxPageUnchanged(CPropertyPage*)
{
    bool any = false;
    for (CPropertyPage* p : m_pages)
        if (p->m_bChanged)
            any = true;
    m_bApplyEnabled = any;
    if (HWND b = ::GetDlgItem(m_hWnd, ID_APPLY_NOW))
        ::EnableWindow(b, any);
}

// The page in front moves its controls into its members first, then the pages with windows apply
// in tab order. Pages before a failing one have already applied and are not rolled back.
BOOL CPropertySheet::VxApplyAll()
{
    CPropertyPage* cur = GetActivePage();
    if (cur && VxIsLive(cur->m_hWnd) && !cur->OnKillActive())
        return FALSE;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        CPropertyPage* p = m_pages[i];
        if (!VxIsLive(p->m_hWnd))
            continue;   // a page never shown has nothing to apply
        if (!p->OnApply()) {
            // Shows the page that refused, without asking the current page again, so that one
            // can't block the switch.
            VxActivate(static_cast<int>(i), false);
            return FALSE;
        }
    }
    // The flags go first, because VxPageUnchanged works out the Apply button's state from them.
    for (CPropertyPage* p : m_pages)
        p->m_bChanged = FALSE;
    VxPageUnchanged(nullptr);
    return TRUE;
}

void CPropertySheet::PressButton(int nButton)
{
    switch (nButton) {
    case PSBTN_OK:
        // OK applies even when no page reported a change, and the sheet closes only if every page
        // with a window agrees.
        if (VxApplyAll())
            EndDialog(IDOK);
        break;
    case PSBTN_APPLYNOW:
        if (m_bApplyEnabled)
            VxApplyAll();
        break;
    case PSBTN_CANCEL: {
        CPropertyPage* cur = GetActivePage();
        // Only the page in front can veto Cancel. Once it agrees, OnReset goes to every page that
        // has a window, not just this one.
        if (cur && VxIsLive(cur->m_hWnd) && !cur->OnQueryCancel())
            break;
        for (CPropertyPage* p : m_pages)
            if (VxIsLive(p->m_hWnd))
                p->OnReset();
        EndDialog(IDCANCEL);
        break;
    }
    case PSBTN_HELP: {
        CPropertyPage* cur = GetActivePage();
        if (cur && cur->m_nIDHelp)
            WinHelp(HID_BASE_RESOURCE + cur->m_nIDHelp, HELP_CONTEXT);
        break;
    }
    default:
        break;
    }
}

// Records the result and leaves the modal loop, but doesn't destroy the window; DoModal does that
// once the loop returns. The result is stored even when the window is already gone. EndModal is
// called only while the toolkit dialog is really modal, as a scripted run sets modalRunning
// without entering ShowModal.
void CPropertySheet::EndDialog(int nEndID)
{
    m_nModalResult = nEndID;
    HWND h = m_hWnd;
    if (!VxIsLive(h))
        return;
    h->modalResult = nEndID;
    h->modalEnded = true;
    if (h->modalRunning && h->wx && h->wx->IsTopLevel()) {
        auto* d = static_cast<wxDialog*>(h->wx);
        if (d->IsModal())
            d->EndModal(nEndID);
    }
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    HWND from = reinterpret_cast<HWND>(lParam);
    // Accepts commands with no control behind them and those from the sheet's direct children. A
    // button inside a page has the page as its parent, so one that shares an id such as IDOK
    // doesn't close the sheet.
    bool own = !from || (VxIsLive(from) && from->parent == m_hWnd);
    if (own && HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case IDOK: PressButton(PSBTN_OK); return TRUE;
        case IDCANCEL: PressButton(PSBTN_CANCEL); return TRUE;
        case ID_APPLY_NOW: PressButton(PSBTN_APPLYNOW); return TRUE;
        case IDHELP: PressButton(PSBTN_HELP); return TRUE;
        default: break;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->hwndFrom == m_hTab) {
        // Sent before the tab changes. A result of TRUE makes the control keep its current tab, so
        // a page whose data fails the check stays in front.
        if (hdr->code == TCN_SELCHANGING) {
            CPropertyPage* cur = GetActivePage();
            bool refuse = cur && VxIsLive(cur->m_hWnd) && !cur->OnKillActive();
            if (pResult)
                *pResult = refuse ? TRUE : FALSE;
            return TRUE;
        }
        if (hdr->code == TCN_SELCHANGE) {
            // The control has already moved to the new tab while m_nActive still names the old
            // page, which tells VxActivate what to hide. The old page agreed during
            // TCN_SELCHANGING, so it isn't asked twice.
            VxActivate(GetTabControl()->GetCurSel(), false);
            if (pResult)
                *pResult = 0;
            return TRUE;
        }
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

BOOL CPropertySheet::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The active page has the first word, then the sheet.
    CPropertyPage* cur = GetActivePage();
    if (cur && VxIsLive(cur->m_hWnd) && cur->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CPropertySheet::OnClose()
{
    // A modeless top-level sheet closes at once, without asking its pages. Others go through
    // Cancel, where the active page may refuse.
    if (m_bModeless && !(GetStyle() & WS_CHILD)) {
        DestroyWindow();
        return;
    }
    PressButton(PSBTN_CANCEL);
}

void CPropertySheet::OnSize(UINT nType, int cx, int cy) { CWnd::OnSize(nType, cx, cy); }

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle)
{
    // A style of -1 stands for the default frame: a visible popup with caption and system menu.
    if (dwStyle == static_cast<DWORD>(-1))
        dwStyle = DS_MODALFRAME | DS_3DLOOK | DS_CONTEXTHELP | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
    m_bModeless = TRUE;
    if (!VxBuild(pParentWnd, dwStyle, dwExStyle, false))
        return FALSE;
    // VxBuild removed WS_VISIBLE from the window's style, so the caller's wish to see the sheet is
    // carried out here.
    if (dwStyle & WS_VISIBLE)
        ShowWindow(SW_SHOWNORMAL);
    return TRUE;
}

INT_PTR CPropertySheet::DoModal()
{
    if (!VxEnsureToolkit()) {
        if (VxTestMode())
            VxTestFail("property sheet \"" + std::string(static_cast<LPCSTR>(m_strCaption)) + "\" needs a display");
        return -1;
    }
    m_bModeless = FALSE;
    HWND hOwner = nullptr;
    if (m_pParentWnd && VxIsLive(m_pParentWnd->m_hWnd))
        hOwner = VxTopLevelOf(m_pParentWnd->m_hWnd);
    else if (AfxGetMainWnd())
        hOwner = AfxGetMainWnd()->GetSafeHwnd();
    bool ownerDisabled = false;
    // The owner is disabled only if it was enabled, and restore undoes only that. An owner that
    // something else had already disabled stays disabled after the sheet closes.
    if (VxIsLive(hOwner) && ::IsWindowEnabled(hOwner)) {
        ::EnableWindow(hOwner, FALSE);
        ownerDisabled = true;
    }
    auto restore = [&]() {
        if (ownerDisabled && VxIsLive(hOwner))
            ::EnableWindow(hOwner, TRUE);
    };
    // This is the result if the sheet goes away without EndDialog being called.
    m_nModalResult = -1;
    DWORD style = DS_MODALFRAME | DS_3DLOOK | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    if (!VxBuild(m_pParentWnd, style, m_psh.dwFlags & PSH_HASHELP ? WS_EX_CONTEXTHELP : 0, true)) {
        restore();
        return -1;
    }
    HWND h = m_hWnd;
    // Read while the window exists, because the run is recorded under this caption after the
    // window is destroyed.
    std::string caption = VxGetPeerText(h);
    try {
        h->modalRunning = true;
        // In test mode a registered script drives the sheet in place of the modal loop, so nothing
        // waits for a user.
        if (VxTestMode()) {
            const VxDialogScript* script = VxTakeDialogAnswer(0, caption);
            if (!script)
                VxTestFail("property sheet \"" + caption + "\" ran with no answer registered; " + VxDescribeDialog(h));
            VxRunDialogScript(this, *script, true);
        } else if (h->wx) {
            h->style |= WS_VISIBLE;
            static_cast<wxDialog*>(h->wx)->ShowModal();
        }
    } catch (...) {
        // An exception must not leave the sheet open or its owner disabled. The handle is checked
        // because the window may already have been destroyed during the run.
        if (VxIsLive(h)) {
            h->modalRunning = false;
            DestroyWindow();
        }
        restore();
        throw;
    }
    if (VxIsLive(h)) {
        h->modalRunning = false;
        DestroyWindow();
    }
    restore();
    // The same sheet object can run again: with the index cleared GetActiveIndex reports the start
    // page, and the pages count their next activation as a first one.
    m_nActive = -1;
    for (CPropertyPage* p : m_pages)
        p->m_bFirstSetActive = TRUE;
    VxRecordDialogRun(0, caption, m_nModalResult);
    // Comes last, so that the window is gone, the owner is restored and the run is recorded before
    // a pending failure is raised.
    VxRaisePendingFailure();
    return m_nModalResult;
}
