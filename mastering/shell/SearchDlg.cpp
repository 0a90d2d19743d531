// The Search command: the dialog that asks for the pattern and the start folder, the walk over the
// layout, and the window that lists what it found.
#include "mastering/shell/SearchDlg.h"

#include "mastering/model/ModelDialogs.h"
#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/shell/AudioIds.h"
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/LayoutViews.h"
#include "mastering/shell/MainFrm.h"
#include "mastering/shell/resource.h"

#include <cstring>

// Declared by hand instead of through a header, so this signature must be kept in step with the
// definition.
CString FormatBlockTime(DWORD nBlocks);

BEGIN_MESSAGE_MAP(CSearchDlg, CDialog)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CSearchDlg::CSearchDlg(CWnd* pParent) : CDialog(IDD_SEARCH, pParent), m_bAllSubdirectories(0) {}

// OnSearch sets the three members before DoModal; they are shown when the dialog opens and read
// back on OK, so the caller finds the user's input in the same members.
void CSearchDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_SEARCH_SUBDIRS, m_bAllSubdirectories);
    DDX_Text(pDX, IDC_SEARCH_FOR, m_strSearchFor);
    DDX_Text(pDX, IDC_SEARCH_FROM, m_strStartFrom);
}

BOOL CSearchDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}

void CSearchDlg::OnHelp()
{
    AfxGetApp()->WinHelp(HIDC_SEARCH, HELP_CONTEXT);
}

// ---------------------------------------------------------------------------------------------
// The result list

IMPLEMENT_DYNCREATE(CSearchResultView, CListView)

BEGIN_MESSAGE_MAP(CSearchResultView, CListView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnClick)
END_MESSAGE_MAP()

CSearchResultView::CSearchResultView() : m_nSortMode(0) {}

// The styles must be in place before the window is made. LVS_SHOWSELALWAYS keeps the selection
// visible while another window has the focus.
BOOL CSearchResultView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;
    return CListView::PreCreateWindow(cs);
}

int CSearchResultView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CListView::OnCreate(lpcs) == -1)
        return -1;
    // Both lists get their icons in the same order, folder at 0 and document at 1. SetResults
    // picks the image by these numbers, so the order of the Add calls must not change.
    m_ImageListLarge.Create(32, 32, ILC_MASK, 3, 3);
    m_ImageListSmall.Create(16, 16, ILC_MASK, 3, 3);
    for (CImageList* images : {&m_ImageListLarge, &m_ImageListSmall}) {
        images->Add(AfxGetApp()->LoadIcon(IDI_FOLDER_CLOSED));
        images->Add(AfxGetApp()->LoadIcon(IDI_DOCUMENT));
    }
    CListCtrl& list = GetListCtrl();
    list.SetImageList(&m_ImageListLarge, LVSIL_NORMAL);
    list.SetImageList(&m_ImageListSmall, LVSIL_SMALL);
    ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    // The column numbers are tied to the sort modes: column n sorts with mode 2n ascending and 2n
    // + 1 descending. A column that is moved or added needs matching changes in CompareItems, in
    // OnColumnClick and in the texts set by SetResults.
    list.InsertColumn(0, "Full Path Name", LVCFMT_LEFT, 250);
    list.InsertColumn(1, "Size", LVCFMT_RIGHT, 100);
    list.InsertColumn(2, "Modified", LVCFMT_LEFT, 150);
    list.InsertColumn(3, "CD Position", LVCFMT_LEFT, 100);
    return 0;
}

void CSearchResultView::OnDestroy()
{
    CWaitCursor wait;
    CListView::OnDestroy();
    // The list window still exists while WM_DESTROY is being handled, so its rows can be removed
    // even after the base call.
    GetListCtrl().DeleteAllItems();
}

// Replaces the rows with one for each node in the list; a null list just empties the view. Each
// row keeps the bare node pointer as its item data, which CompareItems reads, so the rows must be
// cleared before the nodes are deleted.
int CSearchResultView::SetResults(CFileNodeList* pList)
{
    CWaitCursor wait;
    CListCtrl& list = GetListCtrl();
    try {
        list.DeleteAllItems();
        if (!pList)
            return 0;
        // For a list that stores its own items this only reserves room ahead of the inserts; it
        // adds no rows.
        list.SetItemCount(static_cast<int>(pList->GetCount()));
        int row = 0;
        POSITION pos = pList->GetHeadPosition();
        while (pos) {
            CFileNode* node = pList->GetNextNode(pos);
            if (!node)
                continue;
            // The row number advances only for real nodes, so skipped null entries leave no gap.
            // The index returned by the insert is the one to use for the other columns.
            const int item = list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, row++, node->GetFullPath(), 0, 0,
                                             node->IsFolder() ? 0 : 1, reinterpret_cast<LPARAM>(node));
            CString size;
            size.Format("%lu", static_cast<unsigned long>(node->m_nSizeLow));
            list.SetItemText(item, 1, size);
            char date[kFileDateTextSize], time[kFileDateTextSize];
            FormatFileDate(date, node->m_ftLastWrite);
            FormatFileTime(time, node->m_ftLastWrite);
            list.SetItemText(item, 2, CString(date) + " " + time);
            list.SetItemText(item, 3, FormatBlockTime(node->m_nRelBlock));
        }
        // Sorting waits until all rows are in and uses the mode last chosen, so a new search keeps
        // the user's column and direction.
        list.SortItems(CompareItems, static_cast<DWORD_PTR>(m_nSortMode));
    } catch (CException* e) {
        // An exception caught by pointer must be released with Delete. Rows added before it stay
        // in the list, unsorted.
        e->Delete();
        return -1;
    }
    return 0;
}

// The list control passes the item data of two rows and the sort mode. Bit 0 of the mode means
// descending and the rest is twice the column, so 5 is Modified, newest first.
int CALLBACK CSearchResultView::CompareItems(LPARAM lParam1, LPARAM lParam2, LPARAM lMode)
{
    auto* a = reinterpret_cast<CFileNode*>(lParam1);
    auto* b = reinterpret_cast<CFileNode*>(lParam2);
    // Null entries go last in both directions, since this return comes before the direction is
    // applied.
    if (!a || !b)
        return a ? -1 : (b ? 1 : 0);
    const bool descending = (lMode & 1) != 0;
    // Folders come before files when ascending and after them when descending, whatever the
    // column.
    if (a->IsFolder() != b->IsFolder())
        return (a->IsFolder() ? -1 : 1) * (descending ? -1 : 1);
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    int r = 0;
    switch (lMode & ~1) {
    case 0: r = a->GetFullPath().CompareNoCase(b->GetFullPath()); r = r < 0 ? -1 : (r > 0 ? 1 : 0); break;
    case 2: r = cmp(a->m_nSizeLow, b->m_nSizeLow); break;
    case 4: r = CompareFileTime(&a->m_ftLastWrite, &b->m_ftLastWrite); break;
    case 6: r = cmp(a->m_nRelBlock, b->m_nRelBlock); break;
    default: return 0;
    }
    return descending ? -r : r;
}

// A first click on a column sorts it ascending and another click on the same column reverses it:
// column 1 gives mode 2, then 3, then 2 again. Moving to another column starts ascending.
void CSearchResultView::OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    const int first = reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iSubItem * 2;
    if (first < 0 || first > 6)
        return;
    m_nSortMode = m_nSortMode == first ? first + 1 : first;
    GetListCtrl().SortItems(CompareItems, static_cast<DWORD_PTR>(m_nSortMode));
}

// ---------------------------------------------------------------------------------------------
// The result window

IMPLEMENT_DYNCREATE(CSearchResultFrame, CMiniFrameWnd)

BEGIN_MESSAGE_MAP(CSearchResultFrame, CMiniFrameWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CSearchResultFrame::CSearchResultFrame() : m_pView(nullptr) {}

int CSearchResultFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CMiniFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    m_pView = new CSearchResultView;
    // The view starts with an empty rectangle, and OnSize stretches it over the client area.
    // Returning -1 on failure makes the creation of the frame fail too, which ShowSearchResults
    // handles.
    if (!m_pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0, nullptr)) {
        // A view whose window could not be made has deleted itself.
        m_pView = nullptr;
        return -1;
    }
    return 0;
}

void CSearchResultFrame::OnSize(UINT nType, int cx, int cy)
{
    CMiniFrameWnd::OnSize(nType, cx, cy);
    // Size messages can arrive while the frame has no view, before it is made or once OnClose has
    // let go of it.
    if (m_pView && ::IsWindow(m_pView->m_hWnd))
        m_pView->MoveWindow(0, 0, cx, cy, TRUE);
}

void CSearchResultFrame::OnClose()
{
    // The main window is fetched first because the base call destroys this frame, and a frame
    // object deletes itself with its window. After that call only the local pointer may be used,
    // no member.
    CWnd* main = AfxGetMainWnd();
    m_pView = nullptr;
    CMiniFrameWnd::OnClose();
    if (auto* frame = dynamic_cast<CMainFrame*>(main))
        frame->OnSearchResultsClosed();
}

void CSearchResultFrame::SetResults(CFileNodeList* pList)
{
    if (m_pView)
        m_pView->SetResults(pList);
}

void CSearchResultFrame::ClearResults()
{
    if (m_pView && ::IsWindow(m_pView->m_hWnd))
        m_pView->GetListCtrl().DeleteAllItems();
}

// The main frame holds one result window in m_pSearchResults; a later search reuses it and changes
// only its title and rows. The list is read during the call and its address is not kept, but the
// rows go on pointing to its nodes.
void ShowSearchResults(CMainFrame* pFrame, CFileNodeList* pList, const CString& strTitle)
{
    if (!pFrame)
        return;
    auto* window = dynamic_cast<CSearchResultFrame*>(pFrame->m_pSearchResults);
    if (!window) {
        CRect rect;
        pFrame->GetClientRect(&rect);
        // The margin is 30 on the left and right and 40 at the top and bottom, so a client area of
        // 800 by 600 gives a window of 740 by 520.
        rect.DeflateRect(30, 40);
        window = new CSearchResultFrame;
        if (!window->Create(nullptr, strTitle, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, rect,
                            pFrame)) {
            // A frame whose window could not be made has deleted itself, so the pointer is dropped
            // and not deleted here.
            pFrame->m_pSearchResults = nullptr;
            return;
        }
        pFrame->m_pSearchResults = window;
        window->CenterWindow();
        if (!window->IsWindowVisible())
            window->ShowWindow(SW_SHOW);
    } else {
        window->SetWindowText(strTitle);
    }
    window->SetResults(pList);
}

void ClearSearchResults(CVEXMARADoc* pDoc)
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    auto* window = frame ? dynamic_cast<CSearchResultFrame*>(frame->m_pSearchResults) : nullptr;
    // The window is shared by the main frame, so its rows are cleared only when this document is
    // the active one. The document's own result list is emptied in either case.
    if (window && frame->GetActiveDocument() == pDoc)
        window->ClearResults();
    if (pDoc)
        pDoc->m_SearchResultList.RemoveAll();
}

// ---------------------------------------------------------------------------------------------
// The command

int CVEXMARAShellDoc::SearchFolder(CFileNode* pFolder, LPCSTR pszPattern, BOOL bSubfolders, CImportProgressDlg* pDlg)
{
    // The dialog is optional; without it the walk shows no progress and cannot be cancelled.
    if (pDlg)
        pDlg->SetFileText(pFolder->GetFullPath());
    POSITION pos = pFolder->m_Children.GetHeadPosition();
    while (pos) {
        CFileNode* child = pFolder->m_Children.GetNextNode(pos);
        // The walk runs on the window thread, so messages must be pumped for the Cancel button to
        // respond. A cancel returns 2, which passes up through every level of the recursion, while
        // 0 means the folder was finished.
        PumpPendingMessages(pDlg);
        if (pDlg && pDlg->IsCancelled())
            return 2;
        // The pattern is matched against the long name alone, not the path, and folders are never
        // added as results.
        if (child && !child->IsFolder() && MatchWildcard(pszPattern, child->LongName(), 0))
            m_SearchResultList.AddTail(child);
    }
    if (!bSubfolders)
        return 0;
    // A second pass enters the subfolders, so the matches of a folder are listed ahead of those
    // from below it.
    pos = pFolder->m_Children.GetHeadPosition();
    while (pos) {
        CFileNode* child = pFolder->m_Children.GetNextNode(pos);
        if (child && child->IsFolder())
            if (int r = SearchFolder(child, pszPattern, bSubfolders, pDlg))
                return r;
    }
    return 0;
}

void CVEXMARAShellDoc::OnSearch()
{
    auto* list = dynamic_cast<CFileView*>(FindViewByClassName("CFileView"));
    // The search starts from the folder the list shows, the root while it shows none yet.
    CFileNode* shown = list ? list->GetShownFolder() : nullptr;
    if (!shown)
        shown = &m_RootFolder;
    CSearchDlg dlg(AfxGetMainWnd());
    dlg.m_strSearchFor = "*.*";
    dlg.m_strStartFrom = shown->GetFullPath();
    dlg.m_bAllSubdirectories = 1;
    if (dlg.DoModal() != IDOK)
        return;
    // A cleared start box falls back to the folder shown, and the title below then names that
    // folder too.
    if (dlg.m_strStartFrom.IsEmpty())
        dlg.m_strStartFrom = shown->GetFullPath();
    CFileNode* start = m_RootFolder.FindByPath(dlg.m_strStartFrom);
    // An unknown start folder ends the command before the result list is cleared, so the results
    // of the last search stay.
    if (!start) {
        CString text, caption;
        text.LoadString(IDS_NO_MATCHING_FILES);
        caption.LoadString(IDS_SEARCH_RESULT);
        ::MessageBox(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, text, caption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CWnd* main = AfxGetMainWnd();
    int result = 0;
    {
        CImportProgressDlg progress(main);
        progress.SetWindowText("Searching Files");
        progress.SetDlgItemText(IDC_IMPORT_LABEL, "Reading folder:");
        // The walk pumps messages, so the main window is disabled to keep the user from changing
        // the layout under it.
        if (main)
            main->EnableWindow(FALSE);
        m_SearchResultList.RemoveAll();
        CWaitCursor wait;
        result = SearchFolder(start, dlg.m_strSearchFor, dlg.m_bAllSubdirectories, &progress);
        // The main window is enabled again before the progress dialog goes; otherwise Windows
        // could activate another program's window when the dialog closes.
        if (main)
            main->EnableWindow(TRUE);
        if (progress.GetSafeHwnd())
            progress.DestroyWindow();
    }
    // A cancelled search drops its partial matches and does not open or refill the result window.
    if (result == 2) {
        m_SearchResultList.RemoveAll();
        return;
    }
    CString title;
    title.LoadString(IDS_SEARCH_RESULT);
    CString from = dlg.m_strStartFrom;
    if (from.Right(1) != "\\")
        from += "\\";
    title += ": " + GetTitle() + " [" + from + dlg.m_strSearchFor + "]";
    ShowSearchResults(dynamic_cast<CMainFrame*>(main), &m_SearchResultList, title);
}

void CVEXMARAShellDoc::SetModifiedFlag(BOOL bModified)
{
    // A change to the layout may remove nodes that the rows point to, so the results go as soon as
    // the document is marked modified. Clearing the flag leaves them alone.
    if (bModified)
        ClearSearchResults(this);
    CVEXMARADoc::SetModifiedFlag(bModified);
}

void CVEXMARAShellDoc::DeleteContents()
{
    // The rows and the result list hold bare node pointers, so they are emptied before the base
    // class clears the document.
    ClearSearchResults(this);
    CVEXMARADoc::DeleteContents();
}
