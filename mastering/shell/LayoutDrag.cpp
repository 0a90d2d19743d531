// Moving and copying inside the layout: the mouse drag between the folder tree and the file list
// (the program's own cursors and drop highlights, no shell service), the Move and Copy commands
// of both views, and the copy and move operations they end in.
#include "mastering/shell/LayoutEditor.h"

#include "mastering/model/ModelDialogs.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/shell/EditorIds.h"
#include "mastering/shell/MainFrm.h"
#include "mastering/shell/VexmaraApp.h"
#include "mastering/shell/resource.h"

#include <vector>

// Moves and copies files and folders within the layout, by mouse or by command. A drag starts in
// either view's OnBeginDrag, passes between tree and list by handing over the mouse capture, and
// ends in DropOnTarget of the view that gets the button release. Drops and dialog commands both
// end in CFileView's CopySelection or MoveSelection, which take their nodes from FirstSource and
// NextSource. The document's drag source, and the application's result and answer words, must
// therefore be set before those run. The views are refreshed afterwards, and only if the document
// is marked modified.
BOOL g_bDragOverNoDrop = FALSE;

namespace {

// Taken when a drag starts and put back by EndDrag, so it means something only between the two.
HCURSOR g_hSavedCursor = nullptr;

// Indexes into g_hAppCursors, so their order must match the order of that array.
enum { CURSOR_NO_DROP, CURSOR_MOVE_ONE, CURSOR_COPY_ONE, CURSOR_MOVE_MANY, CURSOR_COPY_MANY };

CVEXMARASettings& App()
{
    return *GetVexmaraSettings();
}

// An empty slot leaves the present cursor standing; the drag itself goes on.
void ShowDragCursor(int nIndex)
{
    if (HCURSOR h = g_hAppCursors[nIndex])
        ::SetCursor(h);
}

// The present cursor has to be saved before the drag cursor replaces it. The capture keeps mouse
// moves coming once the pointer leaves the view, and the focus brings the Ctrl key's messages
// here. The source word stays as set here even when the capture later passes to the other view.
void StartDrag(CWnd* pView, CVEXMARADoc* pDoc, WORD wSource)
{
    g_bInternalDrag = TRUE;
    g_bDragOverNoDrop = FALSE;
    g_hSavedCursor = ::GetCursor();
    ShowDragCursor(CURSOR_MOVE_ONE);
    pView->SetCapture();
    pView->SetFocus();
    pDoc->m_wDragSource = wSource;
}

// Both drops call this before the operation runs, so its question and progress dialog appear with
// the capture released and the drag flag down. The document's source and action words are left
// alone, because RunDrop still reads them.
void EndDrag()
{
    g_bInternalDrag = FALSE;
    ::SetCursor(g_hSavedCursor);
    ::ReleaseCapture();
}

// The cursor and the action by the Ctrl key, over a view.
void SetActionByCtrl(CVEXMARADoc* pDoc, BOOL bCtrl, BOOL bMany)
{
    // Three selected rows dragged with Ctrl down give DRAG_COPY and CURSOR_COPY_MANY; without
    // Ctrl, DRAG_MOVE and CURSOR_MOVE_MANY.
    pDoc->m_wDragAction = bCtrl ? DRAG_COPY : DRAG_MOVE;
    ShowDragCursor(bCtrl ? (bMany ? CURSOR_COPY_MANY : CURSOR_COPY_ONE) : (bMany ? CURSOR_MOVE_MANY : CURSOR_MOVE_ONE));
}

// A drag from the tree carries the one folder of m_hDragItem, however many rows the list has
// selected.
BOOL ManyFromList(CVEXMARADoc* pDoc, CFileView* pList)
{
    return pDoc->m_wDragSource == DRAG_FROM_LIST && pList && pList->GetListCtrl().GetSelectedCount() > 1;
}

// For the key handlers, whose messages carry no pointer position.
HWND WindowUnderCursor()
{
    POINT pt;
    ::GetCursorPos(&pt);
    return ::WindowFromPoint(pt);
}

// While the view holds the capture, the point may lie outside its client area, even with negative
// coordinates. It is passed by value, so the conversion leaves the caller's point in client
// coordinates.
HWND WindowUnder(CWnd* pView, CPoint point)
{
    pView->ClientToScreen(&point);
    return ::WindowFromPoint(point);
}

// Null without a document or when the view found is of another class, so callers test the result.
template <class View>
View* ViewOf(CVEXMARADoc* pDoc, LPCSTR pszClass)
{
    return pDoc ? dynamic_cast<View*>(pDoc->FindViewByClassName(pszClass)) : nullptr;
}

// An empty text clears the pane again at the end of a drag.
void ShowDragStatus(LPCSTR pszTarget)
{
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->SetDragStatusText(2, pszTarget);
}

// The Ctrl key's change over the view that holds the drag.
void CtrlChanged(CWnd* pView, CVEXMARADoc* pDoc, CFileView* pList, BOOL bDown, UINT nFlags, const CString& strTarget)
{
    // With the pointer elsewhere the key changes nothing, so the no-drop cursor is not
    // overwritten.
    if (!g_bInternalDrag || !pDoc || WindowUnderCursor() != pView->m_hWnd)
        return;
    // The action is set again on an auto-repeat too; only the status text is held back then.
    SetActionByCtrl(pDoc, bDown, ManyFromList(pDoc, pList));
    // The previous-key-state bit (bit 14 of the key data) marks an auto-repeat.
    if (!bDown || !(nFlags & 0x4000))
        ShowDragStatus(strTarget);
}

// A node's full path relative to a folder's: the folder's name, "\", the text.
CFileNode* ResolvePath(CVEXMARADoc* pDoc, CFileNode* pFolder, const CString& strText)
{
    // A leading backslash makes the text a path from the root, whatever folder was given.
    if (!strText.IsEmpty() && strText[0] == '\\')
        return pDoc->m_RootFolder.FindByPath(strText);
    // The folder's own search takes a path that begins with the folder's name: for a folder "Docs"
    // the text "a\b.txt" is looked up as "Docs\a\b.txt". A name already ending in a backslash gets
    // no second one.
    CString path = pFolder->LongName();
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '\\')
        path += "\\";
    return pFolder->FindByPath(path + strText);
}

// The operation's progress dialog, the main window disabled while it runs.
struct OperationWindow {
    CImportProgressDlg* pDlg;
    CWnd* pMain;
    // Meant as a local variable of the operation, so that leaving the function by any path enables
    // the main window again and frees the dialog.
    OperationWindow(CWnd* pParent, UINT nCaption, UINT nLabel)
    {
        pDlg = new CImportProgressDlg(pParent);
        CString text;
        text.LoadString(nCaption);
        pDlg->SetWindowText(text);
        text.LoadString(nLabel);
        pDlg->SetDlgItemText(IDC_IMPORT_LABEL, text);
        pMain = AfxGetMainWnd();
        if (pMain)
            pMain->EnableWindow(FALSE);
    }
    ~OperationWindow()
    {
        // The main window is enabled before the dialog goes: if it were still disabled, Windows
        // would pass the activation to some other window.
        if (pMain)
            pMain->EnableWindow(TRUE);
        pDlg->DestroyWindow();
        delete pDlg;
    }
};

// The drop of a drag on a folder: the application's two words reset, the question when the
// MouseAction setting asks for it, then the copy or move; false when nothing ran.
bool RunDrop(CVEXMARADoc* pDoc, CFileView* pList, CDirView* pTree, CFileNode* pTarget, CFileNode*& pOldParent,
             int& nResult)
{
    CVEXMARASettings& app = App();
    // Words left from an earlier operation could make CopyNode report a cancel or a skip that
    // nobody chose this time.
    app.m_nNodeOpResult = NODEOP_OK;
    app.m_nReplaceAnswer = ANSWER_NONE;
    pOldParent = nullptr;
    // The parent is read before the operation, since a move changes it and may free the node.
    // AfterMoveCopy compares against it to see whether the dragged folder has left.
    if (pDoc->m_wDragSource == DRAG_FROM_TREE && pTree)
        if (CFileNode* dragged = pTree->NodeOf(pTree->m_hDragItem))
            pOldParent = dragged->m_pParent;
    const BOOL bCopy = pDoc->m_wDragAction == DRAG_COPY;
    nResult = 0;
    // The operations are the list view's methods, so without a list nothing can run. When the
    // question is asked, every answer but Yes ends the drop, and the false result keeps the
    // callers from refreshing.
    if (!pList || (AskMouseActions() && EditorMessage(bCopy ? IDS_ASK_COPY : IDS_ASK_MOVE, pTarget->GetFullPath(),
                                                      MB_YESNO | MB_ICONQUESTION) != IDYES))
        return false;
    nResult = bCopy ? pList->CopySelection(pTarget) : pList->MoveSelection(pTarget);
    return true;
}

// The pointer over a window that is not the view holding the drag: over the other view the
// capture passes to it, anywhere else the no-drop cursor shows and the action becomes copy.
void DragOverOther(CVEXMARADoc* pDoc, CWnd* pOther, HWND hUnder)
{
    // From here on the other view's OnMouseMove follows the pointer, and the focus goes along so
    // that the Ctrl key reaches that view as well.
    if (pOther && hUnder == pOther->m_hWnd) {
        pOther->SetCapture();
        pOther->SetFocus();
        return;
    }
    // This flag, not the action, is what keeps a release from dropping; DRAG_COPY is only the
    // resting value that finished drags leave too.
    g_bDragOverNoDrop = TRUE;
    ShowDragCursor(CURSOR_NO_DROP);
    pDoc->m_wDragAction = DRAG_COPY;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared helpers

CString NodePath(const CFileNode* pNode)
{
    return pNode ? pNode->GetFullPath() : CString();
}

int EditorMessage(UINT nID, LPCSTR pszArg, UINT nType)
{
    // A null argument fills %1 with nothing.
    CString text;
    AfxFormatString1(text, nID, pszArg ? pszArg : "");
    // The string's ID serves as the help context too; the result is the button pressed, as
    // RunDrop's question needs it.
    return AfxMessageBox(text, nType, nID);
}

void ForgetSearchResults(CVEXMARADoc* pDoc)
{
    if (!pDoc)
        return;
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()); frame && frame->m_pSearchResults) {
        // The pointer is kept locally while the frame is told of the closing, and IsWindow is
        // tested after that, so a window already gone by then is not destroyed twice.
        CWnd* pResults = frame->m_pSearchResults;
        frame->OnSearchResultsClosed();
        if (::IsWindow(pResults->m_hWnd))
            pResults->DestroyWindow();
    }
    // Emptied last, when the window that lists these entries is gone.
    pDoc->m_SearchResultList.RemoveAll();
}

BOOL AskMouseActions()
{
    return App().m_bConfirmMouseAction;
}

void ResortRenamedNode(CVEXMARADoc* pDoc, CFileNode* pNode, CFileNode* pFolder)
{
    // The node is inserted again only if it was found and removed, so a node missing from a list
    // is not added to it. Files skip this step, as only folders are looked for in the folder list.
    if (pNode->IsFolder() && pDoc->m_FolderList.RemoveNode(pNode))
        pDoc->m_FolderList.InsertSorted(pNode, NODELIST_KEY_PATHTABLE, nullptr, REPLACE_ASK);
    if (pFolder->m_Children.RemoveNode(pNode))
        pFolder->m_Children.InsertSorted(pNode, NODELIST_KEY_NAME, nullptr, REPLACE_ASK);
}

CString JoinCDPath(const CString& strFolder, const CString& strName)
{
    // "\" and "A.TXT" give "\A.TXT", "\DOCS" and "A.TXT" give "\DOCS\A.TXT"; an empty folder path
    // also yields a leading backslash.
    if (!strFolder.IsEmpty() && strFolder[strFolder.GetLength() - 1] == '\\')
        return strFolder + strName;
    return strFolder + "\\" + strName;
}

// ---------------------------------------------------------------------------------------------
// The tree's drag

void CDirView::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    CVEXMARADoc* doc = GetLayoutDocument();
    auto* nm = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
    // A drag that came over from the list goes on; the control sees only a button held down.
    if (!doc || g_bInternalDrag)
        return;
    // The item under the point where the drag began comes first; the notification's own item is
    // used only when that point hits none.
    m_hDragItem = GetTreeCtrl().HitTest(CPoint(nm->ptDrag));
    if (!m_hDragItem)
        m_hDragItem = nm->itemNew.hItem;
    m_hDropItem = nullptr;
    StartDrag(this, doc, DRAG_FROM_TREE);
}

void CDirView::OnMouseMove(UINT nFlags, CPoint point)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (g_bInternalDrag && doc) {
        CFileView* list = FileView();
        HWND under = WindowUnder(this, point);
        if (under == m_hWnd) {
            g_bDragOverNoDrop = FALSE;
            // The drag has come over the tree, so a row highlighted in the list is no longer its
            // target.
            if (list)
                list->SetDropTarget(-1);
            if (HTREEITEM h = GetTreeCtrl().HitTest(point)) {
                // The drop highlight is more than display: DropOnTarget reads its target back from
                // it.
                GetTreeCtrl().SelectDropTarget(h);
                m_hDropItem = h;
                // Kept for the key handlers, which show it in the status bar when Ctrl changes.
                m_strDragStatusName = NodePath(NodeOf(h));
                SetActionByCtrl(doc, (nFlags & MK_CONTROL) != 0, ManyFromList(doc, list));
            }
        } else {
            DragOverOther(doc, list, under);
        }
    }
    CTreeView::OnMouseMove(nFlags, point);
}

void CDirView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Pressing or releasing Ctrl with the mouse at rest sends no mouse move, so the cursor and
    // action are brought up to date here.
    if (nChar == VK_CONTROL)
        CtrlChanged(this, GetLayoutDocument(), FileView(), TRUE, nFlags, m_strDragStatusName);
    CTreeView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CDirView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_CONTROL)
        CtrlChanged(this, GetLayoutDocument(), FileView(), FALSE, nFlags, m_strDragStatusName);
    CTreeView::OnKeyUp(nChar, nRepCnt, nFlags);
}

void CDirView::OnLButtonUp(UINT nFlags, CPoint point)
{
    // The drop is finished before the control itself sees the button release.
    if (g_bInternalDrag)
        DropOnTarget();
    CTreeView::OnLButtonUp(nFlags, point);
}

void CDirView::DropOnTarget()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CTreeCtrl& tree = GetTreeCtrl();
    EndDrag();
    // Read before the highlight is cleared at the end. The selected item is refused as a target
    // below.
    HTREEITEM hTarget = tree.GetDropHilightItem();
    CFileNode* pTarget = NodeOf(hTarget);
    // A release where the cursor showed no-drop drops nothing.
    if (doc && !g_bDragOverNoDrop && hTarget && hTarget != tree.GetSelectedItem() && pTarget && pTarget->IsFolder()) {
        CFileNode* pOldParent = nullptr;
        int result = 0;
        const bool ran = RunDrop(doc, FileView(), this, pTarget, pOldParent, result);
        // A document that was already modified before the drop passes this test too, so the
        // refresh may run though nothing changed.
        if (ran && doc->IsModified())
            AfterMoveCopy(pOldParent, hTarget, result);
    }
    // The state is reset whether or not something was dropped, so the next drag starts with no
    // target, no text and the resting action.
    g_bDragOverNoDrop = FALSE;
    if (doc)
        doc->m_wDragAction = DRAG_COPY;
    m_strDragStatusName.Empty();
    ShowDragStatus("");
    tree.SelectDropTarget(nullptr);
}

// Brings the tree, and for a list drag also the list, in line with the layout after an operation.
// pOldParent must be the parent from before it, and hDest the item of the destination folder, or
// null if it has none.
void CDirView::AfterMoveCopy(CFileNode* pOldParent, HTREEITEM hDest, int nResult)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CTreeCtrl& tree = GetTreeCtrl();
    if (!doc)
        return;
    BOOL bDragItemGone = FALSE;
    CString draggedName;
    if (doc->m_wDragSource == DRAG_FROM_TREE && m_hDragItem) {
        // The item's node may have been merged into another folder and freed: its place in the
        // old parent tells, a pointer compared and never followed.
        CFileNode* dragged = NodeOf(m_hDragItem);
        if (pOldParent && !pOldParent->m_Children.FindNode(dragged)) {
            // The item goes before the branches are refreshed, because its node may no longer
            // exist.
            DeleteItem(m_hDragItem);
            m_hDragItem = nullptr;
            bDragItemGone = TRUE;
        } else if (dragged) {
            // The name is kept because the copy under the destination is a new node with a new
            // item, which can be found only by its text.
            draggedName = dragged->LongName();
        }
    }
    if (hDest)
        RefreshBranch(hDest);
    if (doc->m_wDragSource == DRAG_FROM_TREE) {
        // After a move the destination is selected. After a copy that ended with result 0
        // (MOVECOPY_COPIED), the child of the destination bearing the dragged folder's name is
        // selected. With any other result, such as 115 for a skipped node, the selection stays.
        if (bDragItemGone && hDest) {
            tree.SelectItem(hDest);
        } else if (nResult == 0 && hDest) {
            for (HTREEITEM h = tree.GetChildItem(hDest); h; h = tree.GetNextSiblingItem(h))
                if (tree.GetItemText(h) == draggedName) {
                    tree.SelectItem(h);
                    break;
                }
        }
    } else {
        // The rows came from the list, so the folder selected in the tree and the list's content
        // are both brought up to date.
        HTREEITEM h = GetSelectedOrRoot();
        RefreshBranch(h);
        if (CFileView* list = FileView())
            list->Refresh(NodeOf(h));
    }
}

// ---------------------------------------------------------------------------------------------
// The list's drag

void CFileView::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    CVEXMARADoc* doc = GetLayoutDocument();
    // A drag begun in the tree can be in progress over the list; it must not be restarted with the
    // list as its source.
    if (!doc || g_bInternalDrag)
        return;
    m_nDragItem = reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iItem;
    // No row is a target until the pointer has stood over a folder.
    m_nDropItem = -1;
    StartDrag(this, doc, DRAG_FROM_LIST);
}

void CFileView::OnMouseMove(UINT nFlags, CPoint point)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (g_bInternalDrag && doc) {
        auto* tree = ViewOf<CDirView>(doc, "CDirView");
        HWND under = WindowUnder(this, point);
        if (under == m_hWnd) {
            g_bDragOverNoDrop = FALSE;
            // The counterpart of the tree's step: the drag is over the list, so the tree's
            // highlight goes.
            if (tree)
                tree->GetTreeCtrl().SelectDropTarget(nullptr);
            const int hit = GetListCtrl().HitTest(point);
            const DWORD view = GetStyle() & LVS_TYPEMASK;
            // Rows become targets only in the report and list styles; in the icon styles none is
            // set here.
            if (hit >= 0 && (view == LVS_REPORT || view == LVS_LIST)) {
                CFileNode* node = NodeAt(hit);
                // Only a folder can receive a drop: over a folder in row 2 the target is 2, over a
                // file in row 4 it is -1.
                const int target = node && node->IsFolder() ? hit : -1;
                SetDropTarget(target);
                m_strDragStatusName = target >= 0 ? NodePath(node) : CString();
                SetActionByCtrl(doc, (nFlags & MK_CONTROL) != 0, ManyFromList(doc, this));
            }
        } else {
            DragOverOther(doc, tree, under);
        }
    }
    CListView::OnMouseMove(nFlags, point);
}

void CFileView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_CONTROL)
        CtrlChanged(this, GetLayoutDocument(), this, TRUE, nFlags, m_strDragStatusName);
    CListView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CFileView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_CONTROL)
        CtrlChanged(this, GetLayoutDocument(), this, FALSE, nFlags, m_strDragStatusName);
    CListView::OnKeyUp(nChar, nRepCnt, nFlags);
}

void CFileView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (g_bInternalDrag)
        DropOnTarget();
    CListView::OnLButtonUp(nFlags, point);
}

void CFileView::DropOnTarget()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    auto* tree = ViewOf<CDirView>(doc, "CDirView");
    if (tree)
        tree->GetTreeCtrl().SelectDropTarget(nullptr);
    EndDrag();
    CListCtrl& list = GetListCtrl();
    CFileNode* pTarget = NodeAt(m_nDropItem);
    // A selected row is no target, since in a list drag it is itself among the sources. The index
    // is tested before GetItemState uses it.
    const bool valid = doc && !g_bDragOverNoDrop && m_nDropItem >= 0 &&
                       !(list.GetItemState(m_nDropItem, LVIS_SELECTED) & LVIS_SELECTED) && pTarget &&
                       pTarget->IsFolder();
    if (valid) {
        CFileNode* pOldParent = nullptr;
        int result = 0;
        const BOOL bCopy = doc->m_wDragAction == DRAG_COPY;
        const bool ran = RunDrop(doc, this, tree, pTarget, pOldParent, result);
        if (ran && doc->IsModified() && tree) {
            if (doc->m_wDragSource == DRAG_FROM_TREE) {
                // A folder dragged from the tree: its old item goes when it moved away.
                tree->AfterMoveCopy(pOldParent, tree->FindItemOfNode(pTarget), result);
            } else {
                HTREEITEM hCurrent = tree->GetSelectedOrRoot();
                // The drop went to the parent of the folder shown, as when \A\B is shown and the
                // target is \A. That branch lies above the current item and needs its own refresh.
                if (m_pFolder && m_pFolder->m_pParent == pTarget)
                    tree->RefreshBranch(tree->GetTreeCtrl().GetParentItem(hCurrent));
                tree->RefreshBranch(hCurrent);
            }
            // Only a move takes entries out of the shown folder. The tree is then led back to that
            // folder if its selection has come to stand elsewhere.
            if (!bCopy) {
                tree->Refresh(m_pFolder);
                if (HTREEITEM h = tree->FindItemOfNode(m_pFolder))
                    if (h != tree->GetSelectedOrRoot())
                        tree->GetTreeCtrl().SelectItem(h);
            }
            Refresh(m_pFolder);
        }
    }
    g_bDragOverNoDrop = FALSE;
    if (doc)
        doc->m_wDragAction = DRAG_COPY;
    m_strDragStatusName.Empty();
    ShowDragStatus("");
    SetDropTarget(-1);
}

// ---------------------------------------------------------------------------------------------
// The Move and Copy commands

void CDirView::OnMove()
{
    MoveOrCopy(DRAG_MOVE);
}

void CDirView::OnCopy()
{
    MoveOrCopy(DRAG_COPY);
}

// The selected folder is offered as the source. Names typed without a leading backslash are
// resolved from it, for the source and the destination alike.
void CDirView::MoveOrCopy(WORD wAction)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    HTREEITEM hSource = GetSelectedOrRoot();
    CFileNode* pSource = NodeOf(hSource);
    if (!doc || !pSource)
        return;
    const BOOL bMove = wAction == DRAG_MOVE;
    // Provisional: replaced below when the user typed another source.
    m_hDragItem = hSource;
    CMoveDlg dlg(this);
    dlg.m_strCurrentFolder = pSource->GetFullPath();
    dlg.m_strFrom = dlg.m_strCurrentFolder;
    dlg.m_strCaption.LoadString(bMove ? IDS_MOVE_FILES : IDS_COPY_FILES);
    if (dlg.DoModal() != IDOK || dlg.m_strFrom.IsEmpty() || dlg.m_strTo.IsEmpty())
        return;
    if (dlg.m_strFrom != dlg.m_strCurrentFolder) {
        CFileNode* found = ResolvePath(doc, pSource, dlg.m_strFrom);
        HTREEITEM hFound = found ? FindItemOfNode(found) : nullptr;
        // A file has no item in the tree: nothing of the tree would move, so say so.
        if (!hFound) {
            EditorMessage(bMove ? IDS_MOVE_NOT_FOUND : IDS_COPY_NOT_FOUND, dlg.m_strFrom, MB_OK | MB_ICONSTOP);
            return;
        }
        m_hDragItem = hFound;
    }
    CFileNode* pDest = ResolvePath(doc, pSource, dlg.m_strTo);
    if (!pDest || !pDest->IsFolder()) {
        EditorMessage(bMove ? IDS_MOVE_NO_FOLDER : IDS_COPY_NO_FOLDER, dlg.m_strTo, MB_OK | MB_ICONSTOP);
        return;
    }
    // May be null; AfterMoveCopy then refreshes no destination branch.
    m_hDropItem = FindItemOfNode(pDest);
    // FirstSource decides by this word, so the list's operation takes m_hDragItem and not the
    // selected rows.
    doc->m_wDragSource = DRAG_FROM_TREE;
    doc->m_wDragAction = wAction;
    if (m_hDragItem != hSource)
        GetTreeCtrl().SelectItem(m_hDragItem);
    // Read before the operation for the same reason as in RunDrop.
    CFileNode* pOldParent = NodeOf(m_hDragItem)->m_pParent;
    CVEXMARASettings& app = App();
    app.m_nNodeOpResult = NODEOP_OK;
    app.m_nReplaceAnswer = ANSWER_NONE;
    if (CFileView* list = FileView()) {
        const int result = bMove ? list->MoveSelection(pDest) : list->CopySelection(pDest);
        if (doc->IsModified())
            AfterMoveCopy(pOldParent, m_hDropItem, result);
    }
    doc->m_wDragAction = DRAG_COPY;
}

void CFileView::OnMove()
{
    MoveOrCopy(DRAG_MOVE);
}

void CFileView::OnCopy()
{
    MoveOrCopy(DRAG_COPY);
}

void CFileView::MoveOrCopy(WORD wAction)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CListCtrl& list = GetListCtrl();
    // At least one row must have the focus; otherwise the command does nothing.
    if (!doc || !m_pFolder || list.GetNextItem(-1, LVNI_FOCUSED) < 0)
        return;
    const BOOL bMove = wAction == DRAG_MOVE;
    CMoveDlg dlg(this);
    dlg.m_strCurrentFolder = m_pFolder->GetFullPath();
    // Each selected name is followed by a blank, so two files are offered as "a.txt b.txt ". Rows
    // without text in the first column are left out.
    for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED))
        if (CFileNode* node = NodeAt(i); node && !list.GetItemText(i, 0).IsEmpty())
            dlg.m_strFrom += node->LongName() + " ";
    // Kept to tell whether the user edited the text. If not, the selection itself is used, so
    // offered names that contain blanks need not be split again.
    const CString offered = dlg.m_strFrom;
    dlg.m_strCaption.LoadString(bMove ? IDS_MOVE_FILES : IDS_COPY_FILES);
    if (dlg.DoModal() != IDOK || dlg.m_strFrom.IsEmpty() || dlg.m_strTo.IsEmpty())
        return;
    // Turns the typed names into the list's selection, which FirstSource and NextSource then walk.
    // A name not listed has had its message by the time this returns.
    if (dlg.m_strFrom != offered && !SelectNamed(dlg.m_strFrom, bMove ? IDS_MOVE_NOT_FOUND : IDS_COPY_NOT_FOUND))
        return;
    CFileNode* pDest = ResolvePath(doc, m_pFolder, dlg.m_strTo);
    if (!pDest || !pDest->IsFolder()) {
        EditorMessage(bMove ? IDS_MOVE_NO_FOLDER : IDS_COPY_NO_FOLDER, dlg.m_strTo, MB_OK | MB_ICONSTOP);
        return;
    }
    doc->m_wDragSource = DRAG_FROM_LIST;
    doc->m_wDragAction = wAction;
    CVEXMARASettings& app = App();
    app.m_nNodeOpResult = NODEOP_OK;
    app.m_nReplaceAnswer = ANSWER_NONE;
    if (bMove)
        MoveSelection(pDest);
    else
        CopySelection(pDest);
    if (doc->IsModified()) {
        if (auto* tree = ViewOf<CDirView>(doc, "CDirView")) {
            tree->RefreshBranch(tree->GetSelectedOrRoot());
            if (bMove)
                tree->Refresh(m_pFolder);
        }
        // A copy of these rows into the folder shown is refused by CopySelection, so the list's
        // entries change only with a move.
        if (bMove)
            Refresh(m_pFolder);
    }
    doc->m_wDragAction = DRAG_COPY;
}

// ---------------------------------------------------------------------------------------------
// The operations

CFileNode* CFileView::FirstSource(int& nPos) const
{
    CVEXMARADoc* doc = GetLayoutDocument();
    // Stays -1 for a tree source, which makes it the only one.
    nPos = -1;
    if (doc && doc->m_wDragSource == DRAG_FROM_LIST) {
        nPos = GetListCtrl().GetNextItem(-1, LVNI_SELECTED);
        return NodeAt(nPos);
    }
    auto* tree = ViewOf<CDirView>(doc, "CDirView");
    return tree ? tree->NodeOf(tree->m_hDragItem) : nullptr;
}

CFileNode* CFileView::NextSource(int& nPos) const
{
    CVEXMARADoc* doc = GetLayoutDocument();
    // A tree drag has one source, so the walk ends after FirstSource.
    if (!doc || doc->m_wDragSource != DRAG_FROM_LIST || nPos < 0)
        return nullptr;
    // The walk goes on from the last row index and so relies on the rows keeping their places
    // between calls.
    nPos = GetListCtrl().GetNextItem(nPos, LVNI_SELECTED);
    return nPos < 0 ? nullptr : NodeAt(nPos);
}

int CFileView::CopySelection(CFileNode* pDest)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc || !pDest)
        return 0;
    OperationWindow op(this, IDS_COPY_FILES, IDS_COPYING_FILE);
    int result = 0;
    int pos = -1;
    for (CFileNode* node = FirstSource(pos); node; node = NextSource(pos)) {
        // Lets the dialog handle its messages, without which a press on Cancel would not be
        // noticed during the loop.
        PumpPendingMessages(op.pDlg);
        // The nodes copied so far stay, and the result remains that of the last one.
        if (op.pDlg->IsCancelled())
            break;
        // The list also shows an entry for the parent folder; selected along with others, it is
        // passed over without a message.
        if (doc->m_wDragSource == DRAG_FROM_LIST && m_pFolder && node == m_pFolder->m_pParent)
            continue;
        // Refused are a node onto itself, into its own subtree and into the folder it already lies
        // in: \A\B can go neither to \A\B\C nor to \A. The message concerns this node alone, and
        // the next source still gets its turn.
        if (pDest == node || pDest->IsDescendantOf(node) || pDest == node->m_pParent) {
            EditorMessage(IDS_COPY_INTO_ITSELF, node->GetFullPath(), MB_OK | MB_ICONSTOP);
            continue;
        }
        result = CopyNode(node, pDest, op.pDlg);
        // A skipped node does not end the run; a cancel, a too deep folder or a missing copy does.
        if (result != MOVECOPY_COPIED && result != MOVECOPY_SKIPPED)
            break;
    }
    return result;
}

// Copies one node and then, for a folder, its children into the new folder by calling itself. The
// application's result and answer words must have been reset by the caller, as they are read after
// each node.
int CFileView::CopyNode(CFileNode* pNode, CFileNode* pDest, CImportProgressDlg* pDlg)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CVEXMARASettings& app = App();
    if (pDlg && pDlg->IsCancelled())
        return MOVECOPY_CANCELLED;
    if (pDlg)
        pDlg->SetFileText(pNode->GetFullPath());
    const BYTE kind = doc->m_nCDType;
    // The three image kinds take a different document method from the other layouts; both return
    // the new node or null.
    CFileNode* pCopy = (kind == CDTYPE_DATA_IMAGE || kind == CDTYPE_MIXED_IMAGE || kind == CDTYPE_AUDIO_DATA_IMAGE)
                           ? doc->RFerrowFileInternal(pNode, pDest)
                           : doc->CopyFileNode(pNode, pDest);
    // The answers and the depth result are tested before the null pointer, so that a cancel or
    // skip is reported as such and not as MOVECOPY_NO_NODE.
    if (app.m_nReplaceAnswer == ANSWER_CANCEL)
        return MOVECOPY_CANCELLED;
    if (app.m_nReplaceAnswer == ANSWER_NO)
        return MOVECOPY_SKIPPED;
    if (app.m_nNodeOpResult == NODEOP_TOO_DEEP)
        return MOVECOPY_TOO_DEEP;
    if (!pCopy)
        return MOVECOPY_NO_NODE;
    // Set for each node, so a copy broken off halfway still counts as a change and the callers
    // refresh the views.
    doc->SetModifiedFlag(TRUE);
    if (!pNode->IsFolder())
        return MOVECOPY_COPIED;
    // The children as they stand now: copying into a folder below the source is refused above.
    std::vector<CFileNode*> children;
    POSITION pos = pNode->m_Children.GetHeadPosition();
    while (pos)
        if (CFileNode* c = pNode->m_Children.GetNextNode(pos))
            children.push_back(c);
    // Stands as the result for a folder without children.
    int result = MOVECOPY_COPIED;
    for (CFileNode* child : children) {
        if (pDlg)
            PumpPendingMessages(pDlg);
        result = CopyNode(child, pCopy, pDlg);
        // Passes the reason up through all levels at once; what has been copied by then is not
        // taken back.
        if (result != MOVECOPY_COPIED && result != MOVECOPY_SKIPPED)
            return result;
    }
    // The last child's result, so a folder whose last file was skipped gives 115, which the
    // callers treat like 0.
    return result;
}

int CFileView::MoveSelection(CFileNode* pDest)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc || !pDest)
        return 0;
    OperationWindow op(this, IDS_MOVE_FILES, IDS_MOVING_FILE);
    // The sources first: a move changes the list's folder under the walk.
    std::vector<CFileNode*> sources;
    int pos = -1;
    for (CFileNode* node = FirstSource(pos); node; node = NextSource(pos))
        sources.push_back(node);
    int result = 0;
    bool moved = false;
    for (CFileNode* node : sources) {
        PumpPendingMessages(op.pDlg);
        if (op.pDlg->IsCancelled())
            break;
        // As in CopySelection, the parent folder's entry is no source.
        if (doc->m_wDragSource == DRAG_FROM_LIST && m_pFolder && node == m_pFolder->m_pParent)
            continue;
        if (pDest == node || pDest->IsDescendantOf(node) || pDest == node->m_pParent) {
            EditorMessage(IDS_MOVE_INTO_ITSELF, node->GetFullPath(), MB_OK | MB_ICONSTOP);
            continue;
        }
        const BYTE kind = doc->m_nCDType;
        // The document's method takes the whole node together with the dialog, so unlike CopyNode
        // nothing here walks the children.
        result = (kind == CDTYPE_DATA_IMAGE || kind == CDTYPE_MIXED_IMAGE || kind == CDTYPE_AUDIO_DATA_IMAGE)
                     ? doc->RCDMoveFileInternal(node, pDest, op.pDlg)
                     : doc->MoveFileNode(node, pDest, op.pDlg);
        // Nodes moved earlier in the loop stay where they went, and the search results are still
        // dropped for them below.
        if (result == MOVECOPY_CANCELLED)
            break;
        doc->SetModifiedFlag(TRUE);
        moved = true;
    }
    // Once for the whole run: the result rows may refer to nodes that a move has merged and freed.
    if (moved)
        ForgetSearchResults(doc);
    return result;
}
