/*
 * Fills two views from the layout's tree of CFileNode objects: a tree control with the folders and
 * a report list with the children of one folder. Tree items and list rows carry raw node pointers
 * as item data, so they can be used only while those nodes live, and the views must be refilled
 * when nodes go away. Control runs from tree to list: a rebuild or a new selection in the tree
 * ends in CFileView::Refresh with the selected node. The views find each other through the
 * document by class name and test for null, since either may not exist yet.
 */
#include "mastering/shell/LayoutViews.h"

#include "mastering/model/ModelDialogs.h"
#include "mastering/model/Utility.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/resource.h"

#include <cstring>

namespace {

// A folder gets an empty size cell, although UpdateStatusTotal does add its m_nSizeLow to the
// total.
CString NodeSizeText(const CFileNode& n)
{
    if (n.IsFolder())
        return "";
    char digits[32];
    FormatThousands(static_cast<LONG>(n.m_nSizeLow), digits);
    return CString(digits);
}

CString NodeDateText(const CFileNode& n)
{
    char date[kFileDateTextSize], time[kFileDateTextSize];
    FormatFileDate(date, n.m_ftLastWrite);
    FormatFileTime(time, n.m_ftLastWrite);
    return CString(date) + " " + time;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Folder tree

IMPLEMENT_DYNCREATE(CDirView, CTreeView)

BEGIN_MESSAGE_MAP(CDirView, CTreeView)
    ON_WM_CREATE()
    ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelChanged)
END_MESSAGE_MAP()

CDirView::CDirView() : m_bFilling(FALSE) {}

BOOL CDirView::PreCreateWindow(CREATESTRUCT& cs)
{
    // TVS_SHOWSELALWAYS keeps the shown folder marked while the file list has the focus.
    cs.style |= TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS | TVS_SHOWSELALWAYS;
    return CTreeView::PreCreateWindow(cs);
}

// A pane built for a new layout gets no initial update: the tree fills itself at once.
int CDirView::OnCreate(LPCREATESTRUCT lpcs)
{
    // The control has to exist before Refresh can insert items, so the base class goes first.
    if (CTreeView::OnCreate(lpcs) == -1)
        return -1;
    Refresh(nullptr);
    return 0;
}

void CDirView::OnInitialUpdate()
{
    CTreeView::OnInitialUpdate();
    Refresh(nullptr);
}

// The hints are ignored and the whole tree is rebuilt. With no node to select, the selection goes
// back to the root.
void CDirView::OnUpdate(CView*, LPARAM, CObject*)
{
    Refresh(nullptr);
}

CFileView* CDirView::FileView() const
{
    CVEXMARADoc* doc = GetLayoutDocument();
    return doc ? dynamic_cast<CFileView*>(doc->FindViewByClassName("CFileView")) : nullptr;
}

// Walks depth first. hSelect is shared by the whole recursion and changes only when pSelect is
// met, so the caller's starting value survives when pSelect is null or not in the tree.
void CDirView::InsertFolders(HTREEITEM hParent, CFileNode* pFolder, CFileNode* pSelect, HTREEITEM& hSelect)
{
    POSITION pos = pFolder->m_Children.GetHeadPosition();
    while (pos) {
        CFileNode* child = pFolder->m_Children.GetNextNode(pos);
        if (!child || !child->IsFolder())
            continue;
        HTREEITEM h = InsertNodeItem(hParent, child, 0);
        if (child == pSelect)
            hSelect = h;
        InsertFolders(h, child, pSelect, hSelect);
    }
}

void CDirView::Refresh(CFileNode* pSelect)
{
    CTreeCtrl& tree = GetTreeCtrl();
    CVEXMARADoc* doc = GetLayoutDocument();
    // Clearing the tree and selecting an item both send TVN_SELCHANGED. The flag makes
    // OnSelChanged ignore them, so the list isn't refilled from a half-built tree.
    m_bFilling = TRUE;
    tree.DeleteAllItems();
    CFileNode* shown = nullptr;
    if (doc && doc->m_nCDType != CDTYPE_NONE) {
        CString label;
        doc->GetVolumeLabel(label);
        if (label.IsEmpty())
            label = "\\";
        // The root item points at the document's own m_RootFolder, so selecting it yields a node
        // just as a subfolder does.
        HTREEITEM hRoot = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, label, 0, 0, 0, 0,
                                          reinterpret_cast<LPARAM>(&doc->m_RootFolder), TVI_ROOT, TVI_LAST);
        HTREEITEM hSelect = hRoot;
        InsertFolders(hRoot, &doc->m_RootFolder, pSelect, hSelect);
        // Expanding works only once the item has children, hence after InsertFolders.
        tree.Expand(hRoot, TVE_EXPAND);
        tree.SelectItem(hSelect);
        shown = reinterpret_cast<CFileNode*>(tree.GetItemData(hSelect));
    }
    m_bFilling = FALSE;
    // One refill for the whole rebuild. Without a layout, shown is still null and the list is
    // emptied.
    if (CFileView* list = FileView())
        list->Refresh(shown);
}

CFileNode* CDirView::GetSelectedNode() const
{
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM h = tree.GetSelectedItem();
    return h ? reinterpret_cast<CFileNode*>(tree.GetItemData(h)) : nullptr;
}

// A real change of selection reaches OnSelChanged, which refills the list; if the root is already
// selected nothing happens.
void CDirView::SelectRoot()
{
    CTreeCtrl& tree = GetTreeCtrl();
    if (HTREEITEM h = tree.GetRootItem())
        tree.SelectItem(h);
}

void CDirView::OnSelChanged(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    if (m_bFilling)
        return;
    if (CFileView* list = FileView())
        list->Refresh(GetSelectedNode());
}

// Compares pszName with the direct children of one item only, ignoring case: "docs" finds "Docs",
// but nothing deeper is searched. A null hParent stands for the root item.
HTREEITEM CDirView::FindItemByPath(HTREEITEM hParent, LPCSTR pszName)
{
    CTreeCtrl& tree = GetTreeCtrl();
    for (HTREEITEM h = tree.GetChildItem(hParent ? hParent : tree.GetRootItem()); h; h = tree.GetNextSiblingItem(h))
        if (tree.GetItemText(h).CompareNoCase(pszName) == 0)
            return h;
    return nullptr;
}

HTREEITEM CDirView::InsertNodeItem(HTREEITEM hParent, CFileNode* pFolder, int /*nFlags*/)
{
    return GetTreeCtrl().InsertItem(TVIF_TEXT | TVIF_PARAM, pFolder->LongName(), 0, 0, 0, 0,
                                    reinterpret_cast<LPARAM>(pFolder), hParent ? hParent : TVI_ROOT, TVI_LAST);
}

// Handles hItem, its following siblings and everything below them. ExpandBranch therefore passes
// the first child of the selected item; passing the item itself would also expand its siblings.
void CDirView::ExpandAllBelow(HTREEITEM hItem, UINT nCode)
{
    CTreeCtrl& tree = GetTreeCtrl();
    for (HTREEITEM h = hItem; h; h = tree.GetNextSiblingItem(h)) {
        tree.Expand(h, nCode);
        ExpandAllBelow(tree.GetChildItem(h), nCode);
    }
}

void CDirView::ExpandBranch()
{
    CTreeCtrl& tree = GetTreeCtrl();
    if (HTREEITEM h = tree.GetSelectedItem()) {
        tree.Expand(h, TVE_EXPAND);
        ExpandAllBelow(tree.GetChildItem(h), TVE_EXPAND);
    }
}

void CDirView::ExpandAll()
{
    ExpandAllBelow(GetTreeCtrl().GetRootItem(), TVE_EXPAND);
}

// Closes just the selected item; the items below keep their own expanded state for the next time
// it is opened.
void CDirView::CollapseBranch()
{
    CTreeCtrl& tree = GetTreeCtrl();
    if (HTREEITEM h = tree.GetSelectedItem())
        tree.Expand(h, TVE_COLLAPSE);
}

// ---------------------------------------------------------------------------------------------
// File list

IMPLEMENT_DYNCREATE(CFileView, CListView)

BEGIN_MESSAGE_MAP(CFileView, CListView)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CFileView::CFileView() : m_pFolder(nullptr) {}

BOOL CFileView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= LVS_REPORT | LVS_SHOWSELALWAYS;
    return CListView::PreCreateWindow(cs);
}

int CFileView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CListView::OnCreate(lpcs) == -1)
        return -1;
    CListCtrl& list = GetListCtrl();
    // The column numbers must match the SetItemText calls in Refresh.
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 180);
    list.InsertColumn(1, "Size", LVCFMT_RIGHT, 90);
    list.InsertColumn(2, "Modified", LVCFMT_LEFT, 140);
    list.InsertColumn(3, "CD Position", LVCFMT_LEFT, 90);
    // The folder tree, made first, shows its selected folder here.
    if (CVEXMARADoc* doc = GetLayoutDocument())
        if (auto* tree = dynamic_cast<CDirView*>(doc->FindViewByClassName("CDirView")))
            Refresh(tree->GetSelectedNode());
    return 0;
}

void CFileView::OnInitialUpdate()
{
    CListView::OnInitialUpdate();
}

void CFileView::OnUpdate(CView*, LPARAM, CObject*)
{
    // The folder tree refills this list from its selection.
}

void CFileView::Refresh(CFileNode* pFolder)
{
    // Kept even when null, because UpdateStatusTotal reads it later to count the same folder.
    m_pFolder = pFolder;
    CListCtrl& list = GetListCtrl();
    list.DeleteAllItems();
    if (!pFolder)
        return;
    int row = 0;
    POSITION pos = pFolder->m_Children.GetHeadPosition();
    while (pos) {
        CFileNode* child = pFolder->m_Children.GetNextNode(pos);
        if (!child)
            continue;
        // The row advances only for a node that was inserted, so the SetItemText calls below hit
        // the row just made.
        list.InsertItem(LVIF_TEXT | LVIF_PARAM, row, child->LongName(), 0, 0, 0, reinterpret_cast<LPARAM>(child));
        list.SetItemText(row, 1, NodeSizeText(*child));
        list.SetItemText(row, 2, NodeDateText(*child));
        list.SetItemText(row, 3, child->m_bImported ? CString("In CD") : FormatBlockTime(child->m_nRelBlock));
        ++row;
    }
}

void CFileView::UpdateStatusTotal(CCmdUI* pCmdUI)
{
    // Folders count as entries too; the bytes are the files' and the folders' extents.
    int entries = 0;
    // A double holds sums beyond 32 bits. Only direct children are added: two files of 1572864
    // bytes give 3145728 / 1048576 = "3.00 MB".
    double bytes = 0;
    if (m_pFolder) {
        POSITION pos = m_pFolder->m_Children.GetHeadPosition();
        while (pos)
            if (CFileNode* child = m_pFolder->m_Children.GetNextNode(pos)) {
                ++entries;
                bytes += child->m_nSizeLow;
            }
    }
    CString text;
    text.Format("Dir: Total %d file(s) (%.2f MB)", entries, bytes / 1048576.0);
    pCmdUI->SetText(text);
}
