// The folder tree of the explorer page: building it from the layout, finding items by node and
// path, its selection driving the file list, and the tree's own commands (Create Folder, Rename,
// Delete, Properties, the Tree menu).
#include "mastering/shell/LayoutEditor.h"

#include "mastering/model/FileImporter.h"
#include "mastering/model/ModelDialogs.h"
#include "mastering/model/ModelIds.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/shell/EditorDialogs.h"
#include "mastering/shell/EditorIds.h"
#include "mastering/shell/resource.h"

#include <cstring>

// Mirrors the document's folder nodes as tree items that carry a CFileNode pointer as item data,
// so commands go from item to node through NodeOf and from node back to item by walking its path.
// Selecting an item makes it m_hCurrentItem, gives it the open-folder picture and refreshes the
// file list. Editing commands change the nodes first, then patch the affected items, set the
// modified flag and refresh the list. The remembered handles must be dropped before their items
// are deleted, because they are later passed back to the control.
IMPLEMENT_DYNCREATE(CDirView, CTreeView)

BEGIN_MESSAGE_MAP(CDirView, CTreeView)
    ON_WM_CREATE()
    ON_WM_DROPFILES()
    ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelChanged)
    ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_COMMAND(ID_EDIT_DELETE, OnDelete)
    ON_COMMAND(ID_EDIT_RENAME, OnRename)
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_COMMAND(ID_EDIT_MOVE, OnMove)
    ON_COMMAND(ID_EDIT_COPY, OnCopy)
    ON_COMMAND(ID_EDIT_PROPERTIES, OnProperties)
END_MESSAGE_MAP()

CDirView::CDirView() : m_hCurrentItem(nullptr), m_hDragItem(nullptr), m_hDropItem(nullptr) {}

CDirView::~CDirView() = default;

BOOL CDirView::PreCreateWindow(CREATESTRUCT& cs)
{
    // The top level needs TVS_LINESATROOT as well as TVS_HASBUTTONS, or the volume item would have
    // no expand button.
    cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
    return CTreeView::PreCreateWindow(cs);
}

int CDirView::OnCreate(LPCREATESTRUCT lpcs)
{
    // Passing -1 on makes the window creation fail; nothing below may run without a tree control.
    if (CTreeView::OnCreate(lpcs) == -1)
        return -1;
    DragAcceptFiles(TRUE);
    m_ImageList.Create(16, 16, ILC_COLOR | ILC_MASK, 2, 2);
    // The loading order fixes the picture indexes: 0 is the closed folder, 1 the open one.
    // RebuildTree, InsertNodeItem and OnSelChanged use these as plain numbers. White pixels become
    // transparent.
    for (UINT id : {IDB_TREE_FOLDER_CLOSED, IDB_TREE_FOLDER_OPEN}) {
        CBitmap bmp;
        if (bmp.LoadBitmap(id))
            m_ImageList.Add(&bmp, RGB(255, 255, 255));
    }
    // The control only borrows the image list, which is why it is a member that lives as long as
    // the view.
    GetTreeCtrl().SetImageList(&m_ImageList, TVSIL_NORMAL);
    RebuildTree();
    return 0;
}

// Looked up afresh on each call, not cached. The result is null without a document or while no
// file list exists, so callers test it before refreshing.
CFileView* CDirView::FileView() const
{
    CVEXMARADoc* doc = GetLayoutDocument();
    return doc ? dynamic_cast<CFileView*>(doc->FindViewByClassName("CFileView")) : nullptr;
}

// The item does not own its node: the pointer is good only while the document keeps that node, so
// an item has to go when its node does. A null item gives a null node.
CFileNode* CDirView::NodeOf(HTREEITEM hItem) const
{
    return hItem ? reinterpret_cast<CFileNode*>(GetTreeCtrl().GetItemData(hItem)) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Building

void CDirView::Refresh(CFileNode* pFolder)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    // Only the root folder causes a rebuild; a call for another folder leaves the tree as it is.
    if (doc && pFolder == &doc->m_RootFolder)
        RebuildTree();
}

int CDirView::RebuildTree()
{
    CTreeCtrl& tree = GetTreeCtrl();
    // The handles go with the items.
    m_hCurrentItem = m_hDragItem = m_hDropItem = nullptr;
    tree.DeleteAllItems();
    // Deleting items can send selection notices, and OnSelChanged then stores a handle again.
    // Clearing before the deletion keeps that handler from touching a dead item, clearing after it
    // drops whatever the handler stored.
    m_hCurrentItem = m_hDragItem = m_hDropItem = nullptr;
    CVEXMARADoc* doc = GetLayoutDocument();
    // Without a document or a disc type the tree stays empty, and the current item stays null.
    if (!doc || doc->m_nCDType == CDTYPE_NONE)
        return 0;
    CString label;
    doc->GetVolumeLabel(label);
    // The root's text falls back from the volume label to the root node's own name, then to a
    // resource string. Look-ups compare node names, not item texts, so this label may differ from
    // the node.
    if (label.IsEmpty())
        label = doc->m_RootFolder.LongName();
    if (label.IsEmpty())
        label.LoadString(IDS_NO_VOLUME_LABEL);
    HTREEITEM hRoot = tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, label, 1, 1, 0, 0,
                                      reinterpret_cast<LPARAM>(&doc->m_RootFolder), TVI_ROOT, TVI_LAST);
    // The root becomes current without being selected, which is why it was inserted with the open
    // picture. GetSelectedOrRoot falls back on this handle while nothing is selected.
    m_hCurrentItem = hRoot;
    FillChildren(hRoot, &doc->m_RootFolder);
    return 0;
}

// TVI_SORT puts the item in alphabetical place among its siblings. A null parent means the top
// level; a null folder inserts nothing.
HTREEITEM CDirView::InsertNodeItem(HTREEITEM hParent, CFileNode* pFolder, int nOpen)
{
    if (!pFolder)
        return nullptr;
    const int image = nOpen ? 1 : 0;
    return GetTreeCtrl().InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, pFolder->LongName(),
                                    image, image, 0, 0, reinterpret_cast<LPARAM>(pFolder),
                                    hParent ? hParent : TVI_ROOT, TVI_SORT);
}

int CDirView::FillChildren(HTREEITEM hItem, CFileNode* pFolder)
{
    if (!pFolder)
        return 0;
    POSITION pos = pFolder->m_Children.GetHeadPosition();
    while (pos) {
        CFileNode* child = pFolder->m_Children.GetNextNode(pos);
        // Files are passed over because they belong to the list view. A folder's item is inserted
        // before the recursion, since its handle is the parent for the next level.
        if (child && (child->m_dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
            FillChildren(InsertNodeItem(hItem, child, 0), child);
    }
    return 1;
}

void CDirView::DeleteChildItems(HTREEITEM hItem)
{
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM h = tree.GetChildItem(hItem);
    while (h) {
        // The sibling has to be fetched first: once the item is deleted its handle can no longer
        // be used to move on.
        HTREEITEM next = tree.GetNextSiblingItem(h);
        ForgetItem(h);
        tree.DeleteItem(h);
        h = next;
    }
}

// The view's remembered items must not outlive the item that holds them.
void CDirView::ForgetItem(HTREEITEM hItem)
{
    CTreeCtrl& tree = GetTreeCtrl();
    // Climbs from a remembered item towards the root, so one deep inside the branch counts too.
    // With A\B\C current and A going, the climb C, B, A finds a match. It needs living items, so
    // ForgetItem must run before the deletion.
    auto within = [&](HTREEITEM h) {
        for (; h; h = tree.GetParentItem(h))
            if (h == hItem)
                return true;
        return false;
    };
    if (within(m_hCurrentItem))
        m_hCurrentItem = nullptr;
    if (within(m_hDragItem))
        m_hDragItem = nullptr;
    if (within(m_hDropItem))
        m_hDropItem = nullptr;
}

void CDirView::DeleteItem(HTREEITEM hItem)
{
    if (!hItem)
        return;
    ForgetItem(hItem);
    GetTreeCtrl().DeleteItem(hItem);
    // ForgetItem leaves the current item null if it lay in the deleted branch. The control's new
    // selection replaces it, or else the root, so it is null only when the tree is empty.
    if (!m_hCurrentItem)
        m_hCurrentItem = GetTreeCtrl().GetSelectedItem();
    if (!m_hCurrentItem)
        m_hCurrentItem = GetTreeCtrl().GetRootItem();
}

void CDirView::RefreshBranch(HTREEITEM hItem)
{
    if (CFileNode* node = NodeOf(hItem)) {
        // The item itself stays, so its handle and its place remain valid; only what hangs below
        // is built anew, with the subfolders collapsed again.
        DeleteChildItems(hItem);
        FillChildren(hItem, node);
    }
}

HTREEITEM CDirView::GetSelectedOrRoot() const
{
    HTREEITEM h = GetTreeCtrl().GetSelectedItem();
    if (!h)
        h = m_hCurrentItem;
    return h ? h : GetTreeCtrl().GetRootItem();
}

CFileNode* CDirView::GetSelectedNode() const
{
    return NodeOf(GetSelectedOrRoot());
}

void CDirView::SelectRoot()
{
    // Selecting a different item sends the notice that fills the file list; if the root is
    // selected already, no notice comes and the list is not refreshed.
    if (HTREEITEM h = GetTreeCtrl().GetRootItem())
        GetTreeCtrl().SelectItem(h);
}

// ---------------------------------------------------------------------------------------------
// Look-up

HTREEITEM CDirView::FindItemFromItem(HTREEITEM hItem, LPCSTR pszPath) const
{
    // The path starts with the name of hItem itself. From item "A", "A\B\C" is cut to "B\C" and
    // child B is taken, then to "C" and child C, whose name equals the rest and ends the walk.
    CTreeCtrl& tree = GetTreeCtrl();
    CString path = pszPath ? pszPath : "";
    // A path as deep as the layout may be: walk, not recurse.
    for (int guard = 0; hItem && guard <= kMaxLayoutDepth + 1; ++guard) {
        CFileNode* node = NodeOf(hItem);
        if (!node)
            return nullptr;
        if (path.CompareNoCase(node->LongName()) == 0)
            return hItem;
        // No separator left and still no match means the path does not lead to this item.
        const int slash = path.Find('\\');
        if (slash < 0)
            return nullptr;
        CString rest = path.Mid(slash + 1);
        const int next = rest.Find('\\');
        const CString name = next < 0 ? rest : rest.Left(next);
        HTREEITEM found = nullptr;
        for (HTREEITEM h = tree.GetChildItem(hItem); h; h = tree.GetNextSiblingItem(h)) {
            CFileNode* child = NodeOf(h);
            // Child names must match in case as well, unlike the whole-path comparison above.
            if (child && child->LongName() == name) {
                found = h;
                break;
            }
        }
        // Item and path advance together, so the path again begins with the item's own name. A
        // missing child leaves null here, which ends the loop.
        hItem = found;
        path = rest;
    }
    return nullptr;
}

HTREEITEM CDirView::FindItemByPath(HTREEITEM hItem, LPCSTR pszRelative)
{
    CFileNode* node = NodeOf(hItem);
    if (!node)
        return nullptr;
    CString path = node->LongName();
    // A name already ending in a backslash gets no second one: "\" with "B" gives "\B". A doubled
    // separator would make an empty name that matches no child.
    if (path.IsEmpty() || path[path.GetLength() - 1] != '\\')
        path += "\\";
    path += pszRelative ? pszRelative : "";
    return FindItemFromItem(hItem, path);
}

HTREEITEM CDirView::FindItemOfNode(CFileNode* pFolder) const
{
    CVEXMARADoc* doc = GetLayoutDocument();
    HTREEITEM hRoot = GetTreeCtrl().GetRootItem();
    if (!doc || !pFolder || !hRoot)
        return nullptr;
    // The root is recognised by its address; other folders are found by walking their full path
    // down from it.
    if (pFolder == &doc->m_RootFolder)
        return hRoot;
    return FindItemFromItem(hRoot, pFolder->GetFullPath());
}

BOOL CDirView::SetChildItemText(HTREEITEM hItem, CFileNode* pNode)
{
    CTreeCtrl& tree = GetTreeCtrl();
    // Searches direct children only and compares node pointers, so it still finds the item after
    // the node has been renamed. Changing the text does not move the item in the sort order.
    for (HTREEITEM h = tree.GetChildItem(hItem); h; h = tree.GetNextSiblingItem(h))
        if (NodeOf(h) == pNode) {
            tree.SetItemText(h, pNode->LongName());
            return TRUE;
        }
    return FALSE;
}

void CDirView::SelectChildNode(CFileNode* pNode)
{
    CTreeCtrl& tree = GetTreeCtrl();
    if (!m_hCurrentItem)
        return;
    // Moves one level from the current folder, up to the parent or down to a child. A node
    // elsewhere in the tree leaves the selection alone.
    HTREEITEM hParent = tree.GetParentItem(m_hCurrentItem);
    if (hParent && NodeOf(hParent) == pNode) {
        tree.SelectItem(hParent);
        return;
    }
    for (HTREEITEM h = tree.GetChildItem(m_hCurrentItem); h; h = tree.GetNextSiblingItem(h))
        if (NodeOf(h) == pNode) {
            tree.SelectItem(h);
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// Notices

void CDirView::OnSelChanged(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    CTreeCtrl& tree = GetTreeCtrl();
    // A selection that only went away (an item deleted, the tree emptied) leaves the current
    // folder as it is.
    HTREEITEM hNew = tree.GetSelectedItem();
    if (!hNew)
        return;
    // The old item is closed before the new one is opened, so when both are the same item it ends
    // up open.
    if (m_hCurrentItem)
        tree.SetItemImage(m_hCurrentItem, 0, 0);
    m_hCurrentItem = hNew;
    tree.SetItemImage(m_hCurrentItem, 1, 1);
    if (CFileView* list = FileView())
        list->Refresh(NodeOf(m_hCurrentItem));
}

void CDirView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    // Hint 3 with the root folder rebuilds everything, while hint 7 only rewrites the root's text
    // and so keeps expansion and selection. Other updates go to the base class unless this view
    // sent them.
    if (lHint == 3 && doc && pHint == &doc->m_RootFolder) {
        RebuildTree();
    } else if (lHint == 7) {
        if (HTREEITEM hRoot = GetTreeCtrl().GetRootItem(); hRoot && doc) {
            CString label;
            doc->GetVolumeLabel(label);
            GetTreeCtrl().SetItemText(hRoot, label.IsEmpty() ? doc->m_RootFolder.LongName() : label);
        }
    } else if (pSender != this) {
        CTreeView::OnUpdate(pSender, lHint, pHint);
    }
}

// ---------------------------------------------------------------------------------------------
// Tree menu

void CDirView::ExpandItemRecursive(HTREEITEM hItem)
{
    CTreeCtrl& tree = GetTreeCtrl();
    if (!hItem)
        return;
    tree.Expand(hItem, TVE_EXPAND);
    for (HTREEITEM h = tree.GetChildItem(hItem); h; h = tree.GetNextSiblingItem(h))
        ExpandItemRecursive(h);
}

void CDirView::ExpandBranch()
{
    ExpandItemRecursive(GetSelectedOrRoot());
}

void CDirView::ExpandAll()
{
    ExpandItemRecursive(GetTreeCtrl().GetRootItem());
}

void CDirView::CollapseBranch()
{
    // Only this item is closed; its subfolders keep their own expanded state and show it when the
    // item is opened again.
    if (HTREEITEM h = GetSelectedOrRoot())
        GetTreeCtrl().Expand(h, TVE_COLLAPSE);
}

// ---------------------------------------------------------------------------------------------
// Create Folder, Rename, Delete, Properties

void CDirView::CreateFolder()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CVEXMARASettings& app = *GetVexmaraSettings();
    // This answer is shared application state and is read again after AddFileNode; a Cancel left
    // from an earlier operation would otherwise end this one silently.
    app.m_nReplaceAnswer = ANSWER_NONE;
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM hParent = tree.GetSelectedItem();
    if (!hParent)
        hParent = tree.GetRootItem();
    CFileNode* pParent = NodeOf(hParent);
    if (!doc || !pParent)
        return;
    CCreateFolderDlg dlg(doc, this);
    dlg.m_strCurrentFolder = pParent->GetFullPath();
    if (dlg.DoModal() != IDOK)
        return;

    WIN32_FIND_DATAA fd;
    // The new folder is described as if a directory search had found it. Zeroing first also
    // guarantees the terminator, as strncpy copies at most one character less than the buffer
    // holds.
    std::memset(&fd, 0, sizeof fd);
    // The directory bit is what FillChildren tests, so without it the folder would vanish from the
    // tree at the next rebuild.
    fd.dwFileAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
    // The nodes keep their times as the file system gives them: UTC.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    fd.ftCreationTime = fd.ftLastAccessTime = fd.ftLastWriteTime = now;
    fd.nFileSizeLow = 72;
    std::strncpy(fd.cFileName, dlg.m_strName, sizeof fd.cFileName - 1);
    char shortName[14] = {};
    // The alternate name is filled in only when it differs from the long one; otherwise it stays
    // empty.
    if (MakeUniqueShortName(fd.cFileName, shortName, sizeof shortName, pParent, nullptr) > 0 &&
        std::strcmp(shortName, fd.cFileName) != 0)
        std::strcpy(fd.cAlternateFileName, shortName);

    CFileNode* pNode = doc->AddFileNode(&fd, CString(), pParent, nullptr, PRIORITY_NORMAL);
    // The outcome comes back in the settings object as well as in the pointer, so the specific
    // results are sorted out before the general null test. These three end without a message from
    // here.
    if (app.m_nReplaceAnswer == ANSWER_CANCEL || app.m_nNodeOpResult == NODEOP_TOO_DEEP ||
        app.m_nNodeOpResult == NODEOP_REFUSED)
        return;
    if (app.m_nNodeOpResult == NODEOP_CLASH) {
        EditorMessage(IDS_FOLDER_EXISTS, dlg.m_strName, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!pNode) {
        AfxMessageBox(IDS_FAILED_CREATE_TREE, MB_OK);
        return;
    }
    InsertNodeItem(hParent, pNode, 0);
    doc->SetModifiedFlag(TRUE);
    if (CFileView* list = FileView())
        list->Refresh(pParent);
}

void CDirView::OnRename()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM hItem = tree.GetSelectedItem();
    CFileNode* pFolder = NodeOf(hItem);
    if (!doc || !pFolder)
        return;
    // A node without a parent is the root, which cannot be renamed here.
    if (!pFolder->m_pParent) {
        AfxMessageBox(IDS_RENAME_ROOT, MB_OK, IDS_RENAME_ROOT);
        return;
    }
    CFileNode* pParent = pFolder->m_pParent;
    CRenameDlg dlg(doc, this);
    dlg.m_strCurrentFolder = pParent->GetFullPath();
    dlg.m_strFrom = pFolder->LongName();
    dlg.m_strTo = pFolder->LongName();
    dlg.m_bFolder = TRUE;
    if (dlg.DoModal() != IDOK)
        return;
    // The dialog can return another source name than the one it was given. The rename then applies
    // to the sibling folder with exactly that name, and both item and node are switched to it.
    if (dlg.m_strFrom != pFolder->LongName()) {
        HTREEITEM hFound = nullptr;
        for (HTREEITEM h = tree.GetChildItem(tree.GetParentItem(hItem)); h; h = tree.GetNextSiblingItem(h))
            if (CFileNode* n = NodeOf(h); n && n->LongName() == dlg.m_strFrom) {
                hFound = h;
                break;
            }
        if (!hFound) {
            EditorMessage(IDS_RENAME_NOT_FOUND, dlg.m_strFrom, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        hItem = hFound;
        pFolder = NodeOf(hFound);
    }
    // Tested before anything is changed, so a refused name leaves node, tree and modified flag
    // untouched.
    if (pParent->ChildNameExists(dlg.m_strTo, nullptr)) {
        EditorMessage(IDS_RENAME_EXISTS, dlg.m_strFrom, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    pFolder->Rename(dlg.m_strTo);
    // The text is read back from the node rather than from the dialog, so the item shows the name
    // the node really holds.
    tree.SetItemText(hItem, pFolder->LongName());
    ResortRenamedNode(doc, pFolder, pParent);
    doc->SetModifiedFlag(TRUE);
}

void CDirView::OnDelete()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    HTREEITEM hItem = GetTreeCtrl().GetSelectedItem();
    if (!doc || !hItem)
        return;
    CDeleteDlg dlg(this, doc);
    if (!dlg.RunForTree(this, hItem))
        return;
    // The item passed in may have gone with its folder: the current item is always alive.
    HTREEITEM hShow = GetTreeCtrl().GetSelectedItem();
    if (!hShow)
        hShow = m_hCurrentItem;
    doc->SetModifiedFlag(TRUE);
    if (CFileView* list = FileView())
        list->Refresh(NodeOf(hShow));
}

void CDirView::OnProperties()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CFileNode* pFolder = GetSelectedNode();
    if (!doc || !pFolder)
        return;
    // The list is refreshed for the current folder, since that is what it displays, and only when
    // the call reports a change.
    if (ShowNodeProperties(doc, pFolder, this))
        if (CFileView* list = FileView())
            list->Refresh(NodeOf(m_hCurrentItem));
}

// ---------------------------------------------------------------------------------------------
// Files dropped from the file manager

void CDirView::OnDropFiles(HDROP hDropInfo)
{
    // The drop handle passes to ImportDroppedFiles, which releases it on all its ways out.
    ImportDroppedFiles(hDropInfo);
}

void CDirView::ImportDroppedFiles(HDROP hDrop)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CVEXMARASettings& app = *GetVexmaraSettings();
    app.m_nReplaceAnswer = ANSWER_NONE;
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM hTarget = tree.GetSelectedItem();
    if (!hTarget)
        hTarget = tree.GetRootItem();
    CFileNode* pTarget = NodeOf(hTarget);
    if (!doc || !pTarget) {
        DragFinish(hDrop);
        return;
    }
    // The question appears only when mouse actions are to be confirmed; any answer but Yes drops
    // the import.
    if (AskMouseActions() && EditorMessage(IDS_ASK_IMPORT, pTarget->GetFullPath(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        DragFinish(hDrop);
        return;
    }
    const CString project = doc->GetPathName();
    // Index 0xFFFFFFFF asks for the number of dropped entries instead of a name.
    const UINT count = DragQueryFile(hDrop, 0xFFFFFFFF, nullptr, 0);
    // Kept to tell after a failure whether anything had been added by then.
    const DWORD nodesBefore = doc->m_nNodeCounter;
    auto* pDlg = new CImportProgressDlg(this);
    BOOL bFailed = FALSE;
    for (UINT i = 0; i < count; ++i) {
        // The import runs in this one call, so waiting messages are handled between entries;
        // otherwise a click on Cancel would not be seen by the test that follows.
        PumpPendingMessages(pDlg);
        if (pDlg->IsCancelled())
            break;
        // The length excludes the terminator, hence the extra one: "C:\a.txt" reports 8 and needs
        // a buffer of 9.
        const UINT len = DragQueryFile(hDrop, i, nullptr, 0);
        CString path;
        DragQueryFile(hDrop, i, path.GetBuffer(static_cast<int>(len) + 1), len + 1);
        path.ReleaseBuffer();
        // The open project file is skipped and the loop goes on with the next entry. A project
        // never saved has an empty path and nothing to compare.
        if (!project.IsEmpty() && path.CompareNoCase(project) == 0) {
            EditorMessage(IDS_CANNOT_IMPORT_SELF, path, MB_OK);
            continue;
        }
        const int added = AddDiskEntry(doc, this, hTarget, path, PRIORITY_NORMAL, this, pDlg);
        // A failure is remembered for the message below and, like a stop, also ends the loop.
        if (added == ADD_FAILED)
            bFailed = TRUE;
        if (added != ADD_NEXT)
            break;
    }
    // Releases the memory of the drop, so it has to wait until the last name has been read.
    DragFinish(hDrop);
    // The window goes before its object, which must still exist while the window is being
    // destroyed.
    pDlg->DestroyWindow();
    delete pDlg;
    if (bFailed) {
        AfxMessageBox(IDS_FAILED_CREATE_TREE, MB_OK);
        // What was added before the failure stays, and shows.
        if (doc->m_nNodeCounter == nodesBefore)
            return;
    }
    doc->SetModifiedFlag(TRUE);
    if (CFileView* list = FileView())
        list->Refresh(pTarget);
}
