/*
 * Builds the tabbed panes of a layout and switches between their pages. Each pane class only hands
 * CLayoutPane two lists, the tabs in strip order and the pages in creation order; OnCreate turns
 * them into tab items and windows, using the create context saved in the application. A tab change
 * goes through OnSelChange, which stores the form being left and then calls ShowPage to swap
 * windows, menu and tip. m_windows runs parallel to m_pages and may hold null for a page that
 * could not be created, so its users test each entry. OnDestroy takes the windows down under two
 * different ownership rules.
 */
#include "mastering/shell/LayoutPanes.h"

#include "mastering/model/Utility.h"
#include "mastering/model/VEXMARADoc.h"
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/LayoutViews.h"
#include "mastering/shell/MainFrm.h"
#include "mastering/shell/VexmaraApp.h"
#include "mastering/shell/resource.h"

namespace {

// The tab band above the pages.
constexpr int kTabBand = 32;

// String resource for the tab's label; 0 stands for a page that has no tab.
UINT TabText(LayoutPage page)
{
    switch (page) {
    case PAGE_DATA_TRACK: return IDS_TAB_DATA_TRACK;
    case PAGE_VOLUME_INFO: return IDS_TAB_VOLUME_INFO;
    case PAGE_OPTIONS: return IDS_TAB_OPTIONS;
    case PAGE_AUDIO_TRACK: return IDS_TAB_AUDIO_TRACK;
    case PAGE_IMAGE_FILE: return IDS_TAB_IMAGE_FILE;
    default: return 0;
    }
}

// The view class to create for a page. The data track page gives null because it is a
// CExplorerWnd, which OnCreate makes directly with new.
CRuntimeClass* PageClass(LayoutPage page)
{
    switch (page) {
    case PAGE_VOLUME_INFO: return RUNTIME_CLASS(CCDPropView);
    case PAGE_OPTIONS: return RUNTIME_CLASS(CAdvPropView);
    case PAGE_AUDIO_TRACK: return RUNTIME_CLASS(CAudioView);
    case PAGE_IMAGE_FILE: return RUNTIME_CLASS(CImageFileView);
    default: return nullptr;
    }
}

// Points into the application object, which keeps ownership; null when there is no application.
// The context is what lets views created here by hand join the document.
CCreateContext* SavedContext()
{
    CVEXMARAApp* app = GetVexmaraApp();
    return app ? &app->m_CreateContext : nullptr;
}

using Entry = CLayoutPane::PageEntry;
// The three data pages look the same in several panes, so their entries are shared. The fields are
// page, control id, bRaised and bRaiseAudio.
const Entry kExplorer{PAGE_DATA_TRACK, IDC_PAGE_EXPLORER, false, false};
const Entry kVolumeInfo{PAGE_VOLUME_INFO, IDC_PAGE_VOLUME_INFO, false, false};
const Entry kOptions{PAGE_OPTIONS, IDC_PAGE_OPTIONS, false, false};

} // namespace

// The audio page puts the track menu in place of "&Edit", and the others put the edit menu in
// place of "&Track". The titles must therefore match those of the menus being swapped, or the next
// change finds nothing to replace.
PageLook GetPageLook(LayoutPage page)
{
    switch (page) {
    case PAGE_DATA_TRACK: return {IDS_TIP_DATA_TRACK, IDR_EDIT_MENU, "&Track"};
    case PAGE_VOLUME_INFO: return {IDS_TIP_VOLUME_INFO, IDR_EDIT_MENU, "&Track"};
    case PAGE_OPTIONS: return {IDS_TIP_OPTIONS, IDR_EDIT_MENU, "&Track"};
    case PAGE_AUDIO_TRACK: return {IDS_TIP_AUDIO_TRACK, IDR_TRACK_MENU, "&Edit"};
    case PAGE_IMAGE_FILE: return {IDS_TIP_IMAGE_FILE, IDR_EDIT_MENU, "&Track"};
    default: return {IDS_TIP_START, IDR_EDIT_MENU, "&Track"};
    }
}

// ---------------------------------------------------------------------------------------------
// The explorer page

IMPLEMENT_DYNAMIC(CExplorerWnd, CWnd)

BEGIN_MESSAGE_MAP(CExplorerWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CExplorerWnd::CExplorerWnd() : m_pSplitter(nullptr) {}

// Covers a splitter that OnDestroy has not already deleted; after OnDestroy the pointer is null
// and this does nothing.
CExplorerWnd::~CExplorerWnd()
{
    delete m_pSplitter;
}

int CExplorerWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // Stored in the member before anything can fail, so on each early return OnDestroy or the
    // destructor still frees it.
    m_pSplitter = new CSplitterWnd;
    if (!m_pSplitter->CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return -1;
    CCreateContext* ctx = SavedContext();
    // A static splitter needs a view in every pane. The folder tree starts 130 wide, and the file
    // list, as the last column, gets the remaining width.
    if (!m_pSplitter->CreateView(0, 0, RUNTIME_CLASS(CDirView), CSize(130, 50), ctx) ||
        !m_pSplitter->CreateView(0, 1, RUNTIME_CLASS(CFileView), CSize(0, 0), ctx))
        return -1;
    return 0;
}

void CExplorerWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // Size messages can arrive while there is no splitter window, so both the pointer and the
    // handle are checked.
    if (m_pSplitter && ::IsWindow(m_pSplitter->m_hWnd))
        m_pSplitter->MoveWindow(0, 0, cx, cy, TRUE);
}

void CExplorerWnd::OnDestroy()
{
    CWnd::OnDestroy();
    if (m_pSplitter) {
        // The parent gets WM_DESTROY before its children, so the splitter window normally still
        // exists here. CSplitterWnd does not delete itself, hence the delete, and the null keeps
        // the destructor from repeating it.
        if (::IsWindow(m_pSplitter->m_hWnd))
            m_pSplitter->DestroyWindow();
        delete m_pSplitter;
        m_pSplitter = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// The pane family

IMPLEMENT_DYNAMIC(CLayoutPane, CTabCtrl)

BEGIN_MESSAGE_MAP(CLayoutPane, CTabCtrl)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_NOTIFY_REFLECT(TCN_SELCHANGE, OnSelChange)
END_MESSAGE_MAP()

CLayoutPane::CLayoutPane(std::vector<LayoutPage> tabs, std::vector<PageEntry> pages)
    : m_tabs(std::move(tabs)), m_pages(std::move(pages)), m_windows(m_pages.size(), nullptr), m_nCurrentTab(0)
{
}

CLayoutPane::~CLayoutPane() = default;

// Null means either that this pane has no such page or that its window could not be created.
CWnd* CLayoutPane::GetPageWindow(LayoutPage page) const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].page == page)
            return m_windows[i];
    return nullptr;
}

// The area below the tab band, in the strip's client coordinates. A 400 by 300 client area with an
// inset of 8 gives left 8, top 40, right 392, bottom 292. On Windows NT the same rectangle is used
// in the parent's coordinates, so the strip has to sit at the parent's origin for the two to line
// up.
CRect CLayoutPane::PageRect(int nInset)
{
    CRect rect;
    GetClientRect(&rect);
    rect.top += kTabBand;
    rect.DeflateRect(nInset, nInset);
    return rect;
}

CVEXMARADoc* CLayoutPane::ActiveDocument()
{
    if (auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()))
        if (auto* doc = dynamic_cast<CVEXMARADoc*>(frame->GetActiveDocument()))
            return doc;
    // While the first layout is built the frame has no active view yet.
    auto* view = dynamic_cast<CView*>(GetParent());
    // Works when the strip's parent is itself a view; otherwise the result is null and callers
    // must allow for that.
    return view ? dynamic_cast<CVEXMARADoc*>(view->GetDocument()) : nullptr;
}

CCDPropView* CLayoutPane::VolumeInfoForm() const
{
    return dynamic_cast<CCDPropView*>(GetPageWindow(PAGE_VOLUME_INFO));
}

CAdvPropView* CLayoutPane::OptionsForm() const
{
    return dynamic_cast<CAdvPropView*>(GetPageWindow(PAGE_OPTIONS));
}

// A null insert-after window means the top of the sibling order, and the two flags make the zero
// position and size ignored. Elsewhere than on NT it does nothing.
void CLayoutPane::RaiseOnNT(CWnd* pWnd)
{
    if (pWnd && IsWindowsNT())
        pWnd->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

int CLayoutPane::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CTabCtrl::OnCreate(lpcs) == -1)
        return -1;
    // Tab item i is m_tabs[i]; OnSelChange relies on these indexes being equal.
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        CString text;
        text.LoadString(TabText(m_tabs[i]));
        InsertItem(static_cast<int>(i), text);
    }
    const CRect rect = PageRect(8);
    // On Windows NT the pages are siblings of the tab strip.
    CWnd* pParent = IsWindowsNT() ? GetParent() : this;
    CCreateContext* ctx = SavedContext();
    CWnd* pAudio = nullptr;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const PageEntry& entry = m_pages[i];
        CWnd* pWnd = nullptr;
        if (entry.page == PAGE_DATA_TRACK) {
            pWnd = new CExplorerWnd;
            // Unlike a view, a CExplorerWnd does not delete itself when creation fails, so it is
            // deleted here.
            if (!pWnd->Create(nullptr, "", WS_CHILD | WS_VISIBLE, rect, pParent, entry.nID, ctx)) {
                delete pWnd;
                pWnd = nullptr;
            }
        } else if (CRuntimeClass* cls = PageClass(entry.page)) {
            pWnd = static_cast<CWnd*>(cls->CreateObject());
            // A view that cannot be made has deleted itself.
            if (pWnd && !pWnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, rect, pParent, entry.nID, ctx))
                pWnd = nullptr;
        }
        // A failed page leaves null in its slot and the pane goes on without it, so the indexes
        // stay in line with m_pages.
        m_windows[i] = pWnd;
        if (entry.page == PAGE_AUDIO_TRACK)
            pAudio = pWnd;
        if (entry.bRaised)
            RaiseOnNT(pWnd);
        // pAudio is set only once the audio page has been made, so bRaiseAudio has an effect only
        // on entries that come after it in m_pages.
        if (entry.bRaiseAudio)
            RaiseOnNT(pAudio);
    }
    if (CVEXMARAApp* app = GetVexmaraApp())
        if (app->m_NormalFont.GetSafeHandle())
            SetFont(&app->m_NormalFont, TRUE);
    // The pane needs at least one tab, as front() on an empty list is undefined. All windows exist
    // by now, so this call also hides all but the first page.
    ShowPage(m_tabs.front());
    m_nCurrentTab = 0;
    // The forms are filled here directly rather than waiting for their OnInitialUpdate, which
    // loads them again when it runs.
    if (CCDPropView* form = VolumeInfoForm())
        form->LoadVolumeInfo();
    if (CAdvPropView* form = OptionsForm())
        form->LoadFromDocument();
    return 0;
}

// Shows one page window and hides the rest, then updates menu, active page and tip. It changes
// neither the selected tab nor m_nCurrentTab. A page this pane does not have leaves all its
// windows hidden, yet the menu, the document's active page and the tip still change.
void CLayoutPane::ShowPage(LayoutPage page)
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    CVEXMARADoc* doc = ActiveDocument();
    for (size_t i = 0; i < m_pages.size(); ++i) {
        CWnd* pWnd = m_windows[i];
        if (!pWnd || !::IsWindow(pWnd->m_hWnd))
            continue;
        if (m_pages[i].page == page) {
            pWnd->EnableWindow(TRUE);
            // The explorer page is also moved to the top of its siblings, since SWP_NOZORDER is
            // not given.
            if (page == PAGE_DATA_TRACK)
                pWnd->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
            else
                pWnd->ShowWindow(SW_SHOW);
        } else {
            pWnd->ShowWindow(SW_HIDE);
            // Hidden pages are disabled too, so they cannot take input while another page is in
            // front.
            pWnd->EnableWindow(FALSE);
        }
    }
    const PageLook look = GetPageLook(page);
    if (frame)
        frame->MergePaneMenu(m_menu, look.pszReplacedTitle, look.nMenu);
    if (doc)
        doc->m_nActivePage = page;
    if (frame)
        frame->SetTipText(look.nTip);
}

BOOL CLayoutPane::StoreChangedForms(BOOL bVolumeInfo, BOOL bOptions)
{
    return StoreLayoutForms(ActiveDocument(), bVolumeInfo, bOptions);
}

// The control already reports the new tab when this notification arrives, so the page being left
// is known only from m_nCurrentTab. Its form is stored before the switch; leaving any other page
// passes FALSE for both forms.
void CLayoutPane::OnSelChange(NMHDR* /*pNMHDR*/, LRESULT* pResult)
{
    *pResult = 0;
    if (m_nCurrentTab >= 0 && m_nCurrentTab < static_cast<int>(m_tabs.size())) {
        const LayoutPage leaving = m_tabs[static_cast<size_t>(m_nCurrentTab)];
        StoreChangedForms(leaving == PAGE_VOLUME_INFO, leaving == PAGE_OPTIONS);
    }
    const int nTab = GetCurSel();
    m_nCurrentTab = nTab;
    if (nTab >= 0 && nTab < static_cast<int>(m_tabs.size()))
        ShowPage(m_tabs[static_cast<size_t>(nTab)]);
}

void CLayoutPane::OnSize(UINT nType, int cx, int cy)
{
    CTabCtrl::OnSize(nType, cx, cy);
    // The first page window stands for the whole set: without it no page is moved.
    if (m_windows.empty() || !m_windows.front() || !::IsWindow(m_windows.front()->m_hWnd))
        return;
    const CRect rect = PageRect(4);
    // Hidden pages are moved as well, so they already have the right size when ShowPage brings
    // them up.
    for (CWnd* pWnd : m_windows)
        if (pWnd && ::IsWindow(pWnd->m_hWnd))
            pWnd->MoveWindow(&rect, TRUE);
}

// Destroys the page windows explicitly, because on Windows NT they are children of the strip's
// parent and do not go away with the strip.
void CLayoutPane::OnDestroy()
{
    CTabCtrl::OnDestroy();
    m_menu.DestroyMenu();
    for (size_t i = 0; i < m_windows.size(); ++i) {
        CWnd* pWnd = m_windows[i];
        // The slot is emptied before the window is destroyed, so a call to GetPageWindow during
        // the destruction gets null instead of a dying view.
        m_windows[i] = nullptr;
        if (!pWnd)
            continue;
        // Views delete themselves with their windows; the explorer page is the pane's to delete.
        const bool bExplorer = m_pages[i].page == PAGE_DATA_TRACK;
        if (::IsWindow(pWnd->m_hWnd))
            pWnd->DestroyWindow();
        if (bExplorer)
            delete pWnd;
    }
}

// ---------------------------------------------------------------------------------------------
// The members

IMPLEMENT_DYNAMIC(CDataCDPane, CLayoutPane)
CDataCDPane::CDataCDPane()
    : CLayoutPane({PAGE_DATA_TRACK, PAGE_VOLUME_INFO, PAGE_OPTIONS}, {kExplorer, kVolumeInfo, kOptions})
{
}

// A single page and a single tab, so OnCreate's first ShowPage already brings up all there is.
IMPLEMENT_DYNAMIC(CImageFilePane, CLayoutPane)
CImageFilePane::CImageFilePane() : CLayoutPane({PAGE_IMAGE_FILE}, {{PAGE_IMAGE_FILE, 0, false, false}}) {}

IMPLEMENT_DYNAMIC(CAudioCDPane, CLayoutPane)
CAudioCDPane::CAudioCDPane() : CLayoutPane({PAGE_AUDIO_TRACK}, {{PAGE_AUDIO_TRACK, 0, true, false}}) {}

// The audio view is created second and raised at once on Windows NT.
IMPLEMENT_DYNAMIC(CLayoutTabCtrl, CLayoutPane)
CLayoutTabCtrl::CLayoutTabCtrl()
    : CLayoutPane({PAGE_DATA_TRACK, PAGE_AUDIO_TRACK, PAGE_VOLUME_INFO, PAGE_OPTIONS},
                  {kExplorer, {PAGE_AUDIO_TRACK, 1, true, false}, kVolumeInfo, kOptions})
{
}

IMPLEMENT_DYNAMIC(CMixedImagePane, CLayoutPane)
CMixedImagePane::CMixedImagePane()
    : CLayoutPane({PAGE_IMAGE_FILE, PAGE_AUDIO_TRACK},
                  {{PAGE_IMAGE_FILE, 0, false, false}, {PAGE_AUDIO_TRACK, 1, true, false}})
{
}

// The audio view is created first but not raised then. Its raise comes after the volume info form,
// through that entry's bRaiseAudio, which puts it above the explorer and volume info pages; the
// options form is created after that.
IMPLEMENT_DYNAMIC(CTwoSessionPane, CLayoutPane)
CTwoSessionPane::CTwoSessionPane()
    : CLayoutPane({PAGE_AUDIO_TRACK, PAGE_DATA_TRACK, PAGE_VOLUME_INFO, PAGE_OPTIONS},
                  {{PAGE_AUDIO_TRACK, 0, false, false}, kExplorer, {PAGE_VOLUME_INFO, IDC_PAGE_VOLUME_INFO, false, true},
                   kOptions})
{
}

// Here the audio page is both first tab and first window, and it is raised before the image page
// exists.
IMPLEMENT_DYNAMIC(CAudioImagePane, CLayoutPane)
CAudioImagePane::CAudioImagePane()
    : CLayoutPane({PAGE_AUDIO_TRACK, PAGE_IMAGE_FILE},
                  {{PAGE_AUDIO_TRACK, 0, true, false}, {PAGE_IMAGE_FILE, 1, false, false}})
{
}
