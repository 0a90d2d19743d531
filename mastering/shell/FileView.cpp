// The file list of the explorer page: the entries of the tree's current folder with their
// columns, the sort orders, the status total, selecting by pattern, and the list's own commands
// (Rename, Delete, Properties, double click).
#include "mastering/shell/LayoutEditor.h"

#include "mastering/model/ModelDialogs.h"
#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/shell/EditorDialogs.h"
#include "mastering/shell/EditorIds.h"
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/LayoutPanes.h"
#include "mastering/shell/MainFrm.h"
#include "mastering/shell/resource.h"

#include <cstring>
#include <new>

namespace {

// The values are positions in both image lists, so they must follow the order in which OnCreate
// adds the icons.
enum { IMAGE_UP = 0, IMAGE_FOLDER = 1, IMAGE_FILE = 2, IMAGE_FILE_ON_CD = 3 };
// These are column numbers for InsertColumn and SetItemText, and NextSortMode uses them as indexes
// into its two tables. A new or moved column needs matching changes there.
enum { COL_NAME, COL_DOS_NAME, COL_SIZE, COL_MODIFIED, COL_POSITION };

CString DateText(const FILETIME& ft)
{
    char date[kFileDateTextSize], time[kFileDateTextSize];
    FormatFileDate(date, ft);
    FormatFileTime(time, ft);
    return CString(date) + " " + time;
}

// Reduces a comparison result of unknown size to -1, 0 or 1, so that CompareItems returns the same
// range for names as for its other results.
int Sign(int n)
{
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

} // namespace

IMPLEMENT_DYNCREATE(CFileView, CListView)

BEGIN_MESSAGE_MAP(CFileView, CListView)
    ON_WM_CREATE()
    ON_WM_DROPFILES()
    ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnClick)
    ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
    ON_NOTIFY_REFLECT(LVN_BEGINDRAG, OnBeginDrag)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_COMMAND(ID_EDIT_DELETE, OnDelete)
    ON_COMMAND(ID_EDIT_RENAME, OnRename)
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_COMMAND(ID_EDIT_COPY, OnCopy)
    ON_COMMAND(ID_EDIT_MOVE, OnMove)
    ON_COMMAND(ID_EDIT_PROPERTIES, OnProperties)
END_MESSAGE_MAP()

CFileView::CFileView()
    : m_pFolder(nullptr), m_nTotalBytes(0), m_nEntryCount(0), m_nSortMode(0), m_nDragItem(-1), m_nDropItem(-1)
{
}

CFileView::~CFileView() = default;

BOOL CFileView::PreCreateWindow(CREATESTRUCT& cs)
{
    // The selection stays visible while the tree or a dialog has the focus, so the user can still
    // see what a command will act on.
    cs.style |= LVS_SHOWSELALWAYS;
    // Editing labels in place is switched off. A new name has to go through OnRename, which checks
    // for an existing one and updates the tree.
    cs.style &= ~LVS_EDITLABELS;
    return CListView::PreCreateWindow(cs);
}

int CFileView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CListView::OnCreate(lpcs) == -1)
        return -1;
    // Lets the window receive WM_DROPFILES, which ends in OnDropFiles.
    DragAcceptFiles(TRUE);
    m_NormalImages.Create(32, 32, ILC_COLOR | ILC_MASK, 4, 4);
    m_SmallImages.Create(16, 16, ILC_COLOR | ILC_MASK, 4, 4);
    CWinApp* app = AfxGetApp();
    // The order here defines the image numbers: up is 0, folder 1, file 2, file on CD 3. Both
    // lists get the same sequence, because a row has one image number for either size.
    for (UINT id : {IDI_NODE_UP, IDI_NODE_FOLDER, IDI_NODE_FILE, IDI_NODE_FILE_ON_CD}) {
        HICON icon = app ? app->LoadIcon(id) : nullptr;
        m_NormalImages.Add(icon);
        m_SmallImages.Add(icon);
    }
    CListCtrl& list = GetListCtrl();
    list.SetImageList(&m_NormalImages, LVSIL_NORMAL);
    list.SetImageList(&m_SmallImages, LVSIL_SMALL);
    InitColumns();
    return 0;
}

void CFileView::InitColumns()
{
    // Columns show in report view alone, so the view type bits are replaced before the columns are
    // inserted.
    ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    CListCtrl& list = GetListCtrl();
    list.InsertColumn(COL_NAME, "Name", LVCFMT_LEFT, 150);
    list.InsertColumn(COL_DOS_NAME, "MS-DOS Name", LVCFMT_LEFT, 150);
    list.InsertColumn(COL_SIZE, "Size", LVCFMT_RIGHT, 100);
    list.InsertColumn(COL_MODIFIED, "Modified", LVCFMT_LEFT, 150);
    list.InsertColumn(COL_POSITION, "CD Position", LVCFMT_LEFT, 100);
}

void CFileView::OnUpdate(CView*, LPARAM lHint, CObject* pHint)
{
    // Hint 3 with a file node means "show this folder". Other updates, such as the plain one MFC
    // sends at start-up with hint 0, leave the rows as they are.
    if (lHint == 3)
        if (auto* node = dynamic_cast<CFileNode*>(pHint))
            Refresh(node);
}

CFileNode* CFileView::NodeAt(int nIndex) const
{
    // The range check also takes the -1 that GetNextItem returns when nothing is found, so callers
    // can pass its result straight in and test the node for null. The row holds a pointer to a
    // node of the folder tree and does not own it; for the up row that node is the folder above.
    if (nIndex < 0 || nIndex >= GetListCtrl().GetItemCount())
        return nullptr;
    return reinterpret_cast<CFileNode*>(GetListCtrl().GetItemData(nIndex));
}

// ---------------------------------------------------------------------------------------------
// Filling and sorting

void CFileView::Refresh(CFileNode* pFolder)
{
    // Null means "the same folder again", so a caller can refill the list without knowing which
    // folder it shows.
    if (pFolder)
        m_pFolder = pFolder;
    FillList(m_pFolder);
    UpdateStatusTotal();
}

// Fills the list in two passes, folders and then files, and gathers the totals for the status bar
// on the way. Returns 0, or -1 for a null folder or a failure. The totals are reset before the
// folder is tested, so a null folder leaves them at zero and the rows untouched.
int CFileView::FillList(CFileNode* pFolder)
{
    CWaitCursor wait;
    m_nTotalBytes = 0;
    m_nEntryCount = 0;
    if (!pFolder)
        return -1;
    CListCtrl& list = GetListCtrl();
    // The remembered drop row is an index into the rows about to be deleted. Kept, it would make
    // SetDropTarget clear the highlight of an unrelated row.
    m_nDropItem = -1;
    list.DeleteAllItems();
    try {
        // Reserves room in the control ahead of the inserts; the extra one is for the up row.
        list.SetItemCount(static_cast<int>(pFolder->m_Children.GetCount()) + 1);
        m_nEntryCount = static_cast<DWORD>(pFolder->m_Children.GetCount());
        int index = 0;
        // The root has no parent and so no up row. Elsewhere this row carries the parent folder as
        // its data and a blank name. OnRename recognises it by that blank, and CompareItems by its
        // node being the grandparent of the other entries.
        if (pFolder->m_pParent) {
            list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, index++, "", 0, 0, IMAGE_UP,
                            reinterpret_cast<LPARAM>(pFolder->m_pParent));
        }
        POSITION pos = pFolder->m_Children.GetHeadPosition();
        while (pos)
            if (CFileNode* child = pFolder->m_Children.GetNextNode(pos); child && child->IsFolder())
                AddNodeItem(child, index, IMAGE_FOLDER);
        pos = pFolder->m_Children.GetHeadPosition();
        while (pos)
            if (CFileNode* child = pFolder->m_Children.GetNextNode(pos); child && !child->IsFolder()) {
                AddNodeItem(child, index, child->m_bImported ? IMAGE_FILE_ON_CD : IMAGE_FILE);
                // The high half is widened before the shift, since a 32-bit value cannot be
                // shifted by 32. A high part of 1 and a low part of 5 give 4294967301 bytes.
                // Folders add nothing to the total.
                m_nTotalBytes += (static_cast<uint64_t>(child->m_nSizeHigh) << 32) | child->m_nSizeLow;
            }
        // Sorting with the stored mode keeps the order the user chose when the folder changes or
        // is refilled.
        SortList();
    } catch (CMemoryException* e) {
        // MFC throws its exceptions as pointers, which the handler has to delete. Rows inserted
        // before the failure remain in the list.
        e->Delete();
        AfxMessageBox(IDS_OUT_OF_MEMORY, MB_OK);
        return -1;
    } catch (const std::bad_alloc&) {
        AfxMessageBox(IDS_OUT_OF_MEMORY, MB_OK);
        return -1;
    } catch (CUserException* e) {
        // By MFC convention the user has already been told when this exception is thrown, so no
        // second message appears.
        e->Delete();
        return -1;
    }
    return 0;
}

// Inserts one row and fills its columns. The caller's index moves on even when the insert fails,
// and the texts go to the position the control returned.
void CFileView::AddNodeItem(CFileNode* pNode, int& nIndex, int nImage)
{
    CListCtrl& list = GetListCtrl();
    const int i = list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, nIndex++, pNode->GetName(), 0, 0, nImage,
                                  reinterpret_cast<LPARAM>(pNode));
    if (i < 0)
        return;
    list.SetItemText(i, COL_DOS_NAME, pNode->GetRecordedName(FALSE));
    // Folders leave the size column blank.
    if (!pNode->IsFolder()) {
        CString size;
        size.Format("%llu", static_cast<unsigned long long>((static_cast<uint64_t>(pNode->m_nSizeHigh) << 32) |
                                                            pNode->m_nSizeLow));
        list.SetItemText(i, COL_SIZE, size);
    }
    list.SetItemText(i, COL_MODIFIED, DateText(pNode->m_ftLastWrite));
    // An imported file shows a fixed text in place of a position worked out from its block number.
    list.SetItemText(i, COL_POSITION, pNode->m_bImported ? CString("In CD") : FormatBlockTime(pNode->m_nRelBlock));
}

// Orders two nodes for a sort mode and returns -1, 0 or 1. The tests run from strongest to
// weakest: null nodes go last, the up row goes first, then folders and files are separated, and
// the mode's own value decides last. A later test counts only when the earlier ones leave the pair
// open.
int CFileView::CompareItems(const CFileNode* a, const CFileNode* b, int nMode)
{
    if (!a || !b)
        return a ? -1 : (b ? 1 : 0);
    // The up row holds the folder above the current one, and the other rows are children of the
    // current folder, so their grandparent is exactly that node. This keeps the up row on top in
    // descending orders too.
    auto grandparent = [](const CFileNode* n) { return n->m_pParent ? n->m_pParent->m_pParent : nullptr; };
    if (grandparent(b) == a)
        return -1;
    if (grandparent(a) == b)
        return 1;
    // Ascending modes put folders before files and descending modes put files first, so reversing
    // a column turns the whole list round below the up row. Number 9 is not used; the descending
    // partner of 8 is 10.
    const bool folderFirst = nMode == 0 || nMode == 2 || nMode == 4 || nMode == 6 || nMode == 8;
    const bool fileFirst = nMode == 1 || nMode == 3 || nMode == 5 || nMode == 7 || nMode == 10;
    if (a->IsFolder() != b->IsFolder()) {
        if (folderFirst)
            return a->IsFolder() ? -1 : 1;
        if (fileFirst)
            return a->IsFolder() ? 1 : -1;
    }
    switch (nMode) {
    case 0: return Sign(a->LongName().CompareNoCase(b->LongName()));
    case 1: return -Sign(a->LongName().CompareNoCase(b->LongName()));
    case 2: return CompareValues(a->m_nSizeLow, b->m_nSizeLow);
    case 3: return -CompareValues(a->m_nSizeLow, b->m_nSizeLow);
    case 4: return CompareFileTimes(a->m_ftLastWrite, b->m_ftLastWrite);
    case 5: return -CompareFileTimes(a->m_ftLastWrite, b->m_ftLastWrite);
    case 6: return CompareValues(a->m_nRelBlock, b->m_nRelBlock);
    case 7: return -CompareValues(a->m_nRelBlock, b->m_nRelBlock);
    case 8: return Sign(a->GetRecordedName(FALSE).CompareNoCase(b->GetRecordedName(FALSE)));
    case 10: return -Sign(a->GetRecordedName(FALSE).CompareNoCase(b->GetRecordedName(FALSE)));
    // An unknown mode treats the two as equal once folders and files have been considered.
    default: return 0;
    }
}

// SortItems hands over the item data of two rows, not their indexes, so the values can be cast
// straight to nodes.
int CALLBACK CFileView::CompareCallback(LPARAM a, LPARAM b, LPARAM nMode)
{
    return CompareItems(reinterpret_cast<const CFileNode*>(a), reinterpret_cast<const CFileNode*>(b),
                        static_cast<int>(nMode));
}

// A click on the column already sorted ascending turns it round; otherwise the column starts
// ascending. From mode 0, a click on Size gives 2, the next gives 3, and a third gives 2 again.
// MS-DOS Name alternates between 8 and 10.
int CFileView::NextSortMode(int nColumn, int nMode)
{
    static const int ascending[] = {0, 8, 2, 4, 6};
    static const int descending[] = {1, 10, 3, 5, 7};
    // A column outside the tables leaves the mode unchanged and guards the array access.
    if (nColumn < 0 || nColumn > COL_POSITION)
        return nMode;
    return nMode == ascending[nColumn] ? descending[nColumn] : ascending[nColumn];
}

void CFileView::SortList()
{
    GetListCtrl().SortItems(CompareCallback, static_cast<DWORD_PTR>(m_nSortMode));
}

void CFileView::OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    auto* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
    // The new mode is stored before sorting, and later refills use it as well.
    m_nSortMode = NextSortMode(nm->iSubItem, m_nSortMode);
    CWaitCursor wait;
    SortList();
}

// ---------------------------------------------------------------------------------------------
// Status total

CString CFileView::StatusTotalText() const
{
    CString count, megabytes;
    count.Format("%lu", static_cast<unsigned long>(m_nEntryCount));
    // The divisor is 1024 * 1024, so 1572864 bytes show as 1.50.
    megabytes.Format("%.2f", static_cast<double>(m_nTotalBytes) / 1048576.0);
    CString text;
    AfxFormatString2(text, IDS_DIR_TOTAL, count, megabytes);
    return text;
}

void CFileView::UpdateStatusTotal()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    // The pane is written while the data track page is active, so a refill in the background
    // cannot replace another page's text. The window test covers a status bar that does not exist
    // yet or is already gone.
    if (!doc || !frame || doc->m_nActivePage != PAGE_DATA_TRACK || !::IsWindow(frame->m_wndStatusBar.m_hWnd))
        return;
    // The result is -1 when the bar has no such pane.
    const int pane = frame->m_wndStatusBar.CommandToIndex(ID_INDICATOR_DIR);
    if (pane >= 0)
        frame->m_wndStatusBar.SetPaneText(pane, StatusTotalText(), TRUE);
}

// Serves the command update mechanism: it writes the text from the totals FillList stored, without
// counting again.
void CFileView::UpdateStatusTotal(CCmdUI* pCmdUI)
{
    pCmdUI->SetText(StatusTotalText());
}

// ---------------------------------------------------------------------------------------------
// Selection

void CFileView::SelectAll(BOOL bSelect)
{
    CListCtrl& list = GetListCtrl();
    // The last argument limits the change to the selected bit, so focus and drop highlight stay as
    // they are.
    for (int i = 0, n = list.GetItemCount(); i < n; ++i)
        list.SetItemState(i, bSelect ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

void CFileView::SelectItem(int nIndex, BOOL bSelect)
{
    GetListCtrl().SetItemState(nIndex, bSelect ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

int CFileView::FindItemByName(LPCSTR pszName) const
{
    LVFINDINFO find{};
    find.flags = LVFI_STRING;
    find.psz = pszName;
    // Starting after -1 searches from the first row. Without further flags the whole text of the
    // first column has to match, and -1 means no row did.
    return GetListCtrl().FindItem(&find, -1);
}

// Selects or clears the rows whose node matches a wildcard and leaves the others alone, so several
// patterns can be applied in turn. The pattern is compared with the node's full path, not with the
// name in the row.
void CFileView::SelectByPattern(LPCSTR pszPattern, BOOL bSelect)
{
    CWaitCursor wait;
    CListCtrl& list = GetListCtrl();
    BOOL bMatched = FALSE;
    for (int i = 0, n = list.GetItemCount(); i < n; ++i) {
        CFileNode* node = NodeAt(i);
        if (node && MatchWildcard(pszPattern, node->GetFullPath(), 0)) {
            SelectItem(i, bSelect);
            bMatched = TRUE;
        }
    }
    // Clearing with a pattern that matches nothing is not worth a message; selecting with one is.
    if (!bMatched && bSelect)
        AfxMessageBox(IDS_NOTHING_SELECTED, MB_OK);
}

// Replaces the selection with the rows named in a list separated by blanks. "A.TXT B.TXT" is cut
// at position 5, the next search starts at 6, and the end of the text closes the second name. An
// empty list just clears the selection and succeeds. At the first name not found it reports the
// path and returns FALSE, with the names before it still selected.
BOOL CFileView::SelectNamed(const CString& strNames, UINT nNotFound)
{
    SelectAll(FALSE);
    int start = 0;
    while (start < strNames.GetLength()) {
        int blank = strNames.Find(' ', start);
        if (blank < 0)
            blank = strNames.GetLength();
        const CString name = strNames.Mid(start, blank - start);
        start = blank + 1;
        const int found = FindItemByName(name);
        if (found < 0) {
            EditorMessage(nNotFound, JoinCDPath(m_pFolder ? m_pFolder->GetFullPath() : CString(), name),
                          MB_OK | MB_ICONSTOP);
            return FALSE;
        }
        SelectItem(found, TRUE);
    }
    return TRUE;
}

void CFileView::SetDropTarget(int nIndex)
{
    CListCtrl& list = GetListCtrl();
    // The old row may be gone since the last call, so its index is checked against the current
    // count. Passing -1 removes the highlight without setting another.
    if (m_nDropItem >= 0 && m_nDropItem < list.GetItemCount())
        list.SetItemState(m_nDropItem, 0, LVIS_DROPHILITED);
    if (nIndex >= 0)
        list.SetItemState(nIndex, LVIS_DROPHILITED, LVIS_DROPHILITED);
    m_nDropItem = nIndex;
}

// ---------------------------------------------------------------------------------------------
// Double click, Rename, Delete, Properties

void CFileView::OnDblClk(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    CVEXMARADoc* doc = GetLayoutDocument();
    auto* tree = doc ? dynamic_cast<CDirView*>(doc->FindViewByClassName("CDirView")) : nullptr;
    if (!tree)
        return;
    const int focused = GetListCtrl().GetNextItem(-1, LVNI_FOCUSED);
    CFileNode* node = NodeAt(focused);
    if (!node)
        return;
    // A folder is opened by selecting it in the tree, which keeps the tree's selection in step
    // with the list. The up row takes the same way, since its node is the parent folder.
    if (node->IsFolder())
        tree->SelectChildNode(node);
    else
        OnProperties();
}

void CFileView::OnRename()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CListCtrl& list = GetListCtrl();
    int index = list.GetNextItem(-1, LVNI_SELECTED);
    CFileNode* node = NodeAt(index);
    if (!doc || !node)
        return;
    auto* tree = dynamic_cast<CDirView*>(doc->FindViewByClassName("CDirView"));
    // The up row stands for the folder above and not for an entry of this list, so its own name
    // must not be offered for renaming. The dialog then opens with blank names, and the user types
    // which entry is meant.
    const bool parentEntry = !node->m_pParent || (index == 0 && list.GetItemText(0, COL_NAME).IsEmpty());
    CFileNode* lookup = nullptr;
    CString from;
    if (parentEntry) {
        // For the up row the names are looked up in the folder on show: the tree's selected one,
        // or the list's own folder when the tree gives none.
        lookup = tree ? tree->GetSelectedNode() : m_pFolder;
        if (!lookup)
            lookup = m_pFolder;
    } else {
        lookup = node->m_pParent;
        from = node->LongName();
    }
    if (!lookup)
        return;
    CRenameDlg dlg(doc, this);
    dlg.m_strCurrentFolder = lookup->GetFullPath();
    dlg.m_strFrom = from;
    dlg.m_strTo = from;
    dlg.m_bFolder = node->IsFolder();
    if (dlg.DoModal() != IDOK)
        return;
    // The user may have typed another source name, so the selected row no longer decides. The row
    // is searched by its long name, with upper and lower case distinct and the blank up row
    // skipped, and both index and node move to the row found.
    if (parentEntry || dlg.m_strFrom != node->LongName()) {
        int found = -1;
        for (int i = 0, n = list.GetItemCount(); i < n; ++i) {
            CFileNode* candidate = NodeAt(i);
            if (candidate && !list.GetItemText(i, COL_NAME).IsEmpty() && candidate->LongName() == dlg.m_strFrom) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            EditorMessage(IDS_RENAME_NOT_FOUND, dlg.m_strFrom, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        index = found;
        node = NodeAt(found);
    }
    // The check comes before Rename, so a refused name leaves the node, the list and the
    // document's modified flag as they were.
    if (lookup->ChildNameExists(dlg.m_strTo, node)) {
        EditorMessage(IDS_RENAME_EXISTS, dlg.m_strFrom, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    node->Rename(dlg.m_strTo);
    list.SetItemText(index, COL_NAME, node->LongName());
    // The recorded name is read again because it belongs to the node that has just been renamed.
    list.SetItemText(index, COL_DOS_NAME, node->GetRecordedName(FALSE));
    ResortRenamedNode(doc, node, lookup);
    // A folder also stands in the tree, where its label would otherwise keep the old name.
    if (node->IsFolder() && tree)
        tree->SetChildItemText(tree->GetSelectedOrRoot(), node);
    doc->SetModifiedFlag(TRUE);
}

void CFileView::OnDelete()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    auto* tree = doc ? dynamic_cast<CDirView*>(doc->FindViewByClassName("CDirView")) : nullptr;
    if (!tree)
        return;
    CDeleteDlg dlg(this, doc);
    HTREEITEM hFolder = tree->GetSelectedOrRoot();
    // The node is taken before the dialog runs and serves as the lasting reference: the tree is
    // refreshed afterwards, and a tree handle need not survive that.
    CFileNode* pFolder = tree->NodeOf(hFolder);
    if (!dlg.RunForList(this, hFolder))
        return;
    // The list deletes only entries below its folder, which therefore stays.
    doc->SetModifiedFlag(TRUE);
    tree->Refresh(pFolder);
    // The rows hold node pointers, so the list must be refilled after a deletion before a row is
    // used again.
    Refresh(pFolder);
    if (HTREEITEM h = tree->FindItemOfNode(pFolder))
        tree->GetTreeCtrl().SelectItem(h);
}

void CFileView::OnProperties()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CFileNode* node = NodeAt(GetListCtrl().GetNextItem(-1, LVNI_SELECTED));
    if (!doc || !node)
        return;
    // The list is refilled only when the dialog function reports success, since names, dates or
    // order may then differ.
    if (ShowNodeProperties(doc, node, this))
        Refresh(m_pFolder);
}

// ---------------------------------------------------------------------------------------------
// Files dropped from the file manager: the tree adds them to its selected folder.

void CFileView::OnDropFiles(HDROP hDropInfo)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    auto* tree = doc ? dynamic_cast<CDirView*>(doc->FindViewByClassName("CDirView")) : nullptr;
    // The drop handle goes to the tree if there is one. Without a tree it is released here, or its
    // memory would stay allocated.
    if (tree)
        tree->ImportDroppedFiles(hDropInfo);
    else
        DragFinish(hDropInfo);
}
