// Files in CD Position: the layout's CD-position list in its three priority groups, reordered by
// dragging rows or by the right button, reprioritised by dropping rows onto a priority folder.
#include "mastering/shell/CDPositionDlg.h"

#include "mastering/model/Utility.h"
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/shell/AudioIds.h"
#include "mastering/shell/AudioView.h"
#include "mastering/shell/EditorDialogs.h"
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/LayoutViews.h"
#include "mastering/shell/VexmaraApp.h"
#include "mastering/shell/resource.h"

#include <algorithm>
#include <vector>

// Lets the user rearrange the nodes of a document's m_PositionList in a modal dialog and renumbers
// their blocks as rows move. Fill splits the list by priority into m_Nodes and m_Lists, so that
// row i of a list and node i of its group are the same node; Move and ChangePriority keep the two
// in step. A drag runs through BeginDrag, DragMoveTo and DropAt under mouse capture, while the
// right button reaches Move through AskMoveAt. Edits go straight into the nodes, and Close joins
// the groups back into m_PositionList.
CString FormatBlockTime(DWORD nBlocks);

namespace {

// Indexed by priority, like kPriorityTexts, m_Lists and m_Nodes: entry p of all four belongs to
// the same group.
const int kListIds[3] = {IDC_POS_LIST0, IDC_POS_LIST1, IDC_POS_LIST2};
const UINT kPriorityTexts[3] = {IDS_PRIORITY_FASTEST, IDS_PRIORITY_FASTER, IDS_PRIORITY_NORMAL};

// One editor at a time: the drag and the cursor it replaced are the process's.
BOOL g_bPositionDrag = FALSE;
// Holds what SetCursor returned in BeginDrag, which may be null, so DropAt tests it before putting
// it back.
HCURSOR g_hCursorBeforeDrag = nullptr;

// Cursors 103 and 105 among the program's cursors.
HCURSOR DragCursor(bool bMany)
{
    // An empty slot falls back to the system arrow, because passing null to SetCursor would make
    // the pointer vanish during the drag.
    HCURSOR h = g_hAppCursors[bMany ? 3 : 1];
    return h ? h : ::LoadCursor(nullptr, IDC_ARROW);
}

std::vector<int> SelectedRows(const CListCtrl& list)
{
    // Collected in ascending order, which Move relies on to keep the moved rows in their relative
    // order.
    std::vector<int> rows;
    for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

} // namespace

BEGIN_MESSAGE_MAP(CPositionList, CListCtrl)
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

void CPositionList::OnRButtonDown(UINT nFlags, CPoint point)
{
    CWnd* dlg = GetParent();
    if (!dlg)
        return;
    // The point is relative to the list, but AskMoveAt expects the dialog's client coordinates, so
    // it is converted by way of the screen.
    ClientToScreen(&point);
    dlg->ScreenToClient(&point);
    // The base handler is not called: the list control's own right-button processing would select
    // the row under the pointer, and AskMoveAt refuses a selected row as its target. Posting lets
    // this handler return before the modal question opens.
    dlg->PostMessage(WM_RBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFilePositionDlg, CDialog)
    ON_BN_CLICKED(IDC_POS_SELECT, OnSelect)
    ON_BN_CLICKED(IDC_POS_HELP, OnHelp)
    ON_WM_DESTROY()
    ON_NOTIFY(NM_DBLCLK, IDC_POS_FOLDERS, OnFolderDblClk)
    ON_NOTIFY_RANGE(LVN_BEGINDRAG, IDC_POS_LIST0, IDC_POS_LIST1, OnBeginDrag)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CFilePositionDlg::CFilePositionDlg(CVEXMARADoc* pDoc, CWnd* pParent)
    : CDialog(IDD_FILE_POSITION, pParent), m_pDoc(pDoc), m_nOpen(-1), m_nTarget(-1), m_ptLine(-1, -1),
      m_bInsertBefore(0), m_nHighlight(-1), m_nFirstBlock(kFirstFreeBlock)
{
}

CFilePositionDlg::~CFilePositionDlg() = default;

BOOL CFilePositionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Attaches the objects to the template's controls, which the calls below need. For m_Lists it
    // is also what brings right-button presses to CPositionList.
    m_FolderList.SubclassDlgItem(IDC_POS_FOLDERS, this);
    for (int p = 0; p < 3; ++p)
        m_Lists[p].SubclassDlgItem(kListIds[p], this);
    m_ImageListLarge.Create(32, 32, ILC_MASK, 3, 3);
    m_ImageListSmall.Create(16, 16, ILC_MASK, 3, 3);
    // The order of the icons fixes the image indexes used by InsertRow and Open: 0 closed folder,
    // 1 document, 2 open folder.
    for (CImageList* images : {&m_ImageListLarge, &m_ImageListSmall})
        for (UINT icon : {IDI_FOLDER_CLOSED, IDI_DOCUMENT, IDI_FOLDER_OPEN})
            images->Add(AfxGetApp()->LoadIcon(icon));
    for (CListCtrl* list : {&m_FolderList, static_cast<CListCtrl*>(&m_Lists[0]), static_cast<CListCtrl*>(&m_Lists[1]),
                            static_cast<CListCtrl*>(&m_Lists[2])}) {
        list->SetImageList(&m_ImageListLarge, LVSIL_NORMAL);
        list->SetImageList(&m_ImageListSmall, LVSIL_SMALL);
    }
    for (int p = 0; p < 3; ++p) {
        CString text;
        text.LoadString(kPriorityTexts[p]);
        // The last argument makes the priority the folder's item data, which ChangePriority reads
        // back.
        m_FolderList.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, p, text, 0, 0, 0, p);
        CListCtrl& list = m_Lists[p];
        // The columns added next are visible only in report view, so any other view type is
        // replaced first.
        list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
        list.InsertColumn(0, "Full Path Name", LVCFMT_LEFT, 240);
        list.InsertColumn(1, "CD Position", LVCFMT_LEFT, 100);
        list.InsertColumn(2, "Size", LVCFMT_RIGHT, 100);
        list.InsertColumn(3, "Modified", LVCFMT_LEFT, 150);
    }
    for (int p = 0; p < 3; ++p)
        Fill(p);
    Open(0);
    // ChangePriority numbers the blocks from this start. An empty list keeps the constructor's
    // kFirstFreeBlock.
    if (m_pDoc && !m_pDoc->m_PositionList.IsEmpty())
        if (CFileNode* first = m_pDoc->m_PositionList.GetHeadNode())
            m_nFirstBlock = first->m_nRelBlock;
    CenterWindow();
    return TRUE;
}

void CFilePositionDlg::SetPositionText(int nPriority, int nIndex, CFileNode* pNode)
{
    m_Lists[nPriority].SetItemText(nIndex, 1, FormatBlockTime(pNode->m_nRelBlock));
}

void CFilePositionDlg::InsertRow(int nPriority, int nIndex, CFileNode* pNode)
{
    CListCtrl& list = m_Lists[nPriority];
    // The node pointer becomes the row's item data, from which the moves and the pattern selection
    // get back to the node. The other columns are set at the index InsertItem returns.
    const int item = list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, nIndex, pNode->GetFullPath(), 0, 0,
                                     pNode->IsFolder() ? 0 : 1, reinterpret_cast<LPARAM>(pNode));
    SetPositionText(nPriority, item, pNode);
    CString size;
    size.Format("%lu", static_cast<unsigned long>(pNode->m_nSizeLow));
    list.SetItemText(item, 2, size);
    char date[kFileDateTextSize], time[kFileDateTextSize];
    FormatFileDate(date, pNode->m_ftLastWrite);
    FormatFileTime(time, pNode->m_ftLastWrite);
    list.SetItemText(item, 3, CString(date) + " " + time);
}

void CFilePositionDlg::Fill(int nPriority)
{
    CWaitCursor wait;
    CListCtrl& list = m_Lists[nPriority];
    // Rows and node list are emptied together, so a refill cannot leave them out of step.
    list.DeleteAllItems();
    m_Nodes[nPriority].RemoveAll();
    if (!m_pDoc)
        return;
    try {
        // Only reserves room for the rows to come; it adds none.
        list.SetItemCount(m_pDoc->m_PositionList.CountByPriority(static_cast<BYTE>(nPriority)));
        int row = 0;
        POSITION pos = m_pDoc->m_PositionList.GetHeadPosition();
        while (pos) {
            CFileNode* node = m_pDoc->m_PositionList.GetNextNode(pos);
            // The row number advances only for nodes of this group. With priorities 0, 1, 0 in the
            // document's list, group 0 gets rows 0 and 1.
            if (!node || node->m_nPriority != nPriority)
                continue;
            m_Nodes[nPriority].AddTail(node);
            InsertRow(nPriority, row++, node);
        }
    } catch (CException* e) {
        e->Delete();
    }
}

void CFilePositionDlg::Open(int nPriority)
{
    if (nPriority < 0 || nPriority > 2)
        return;
    // The folder open until now gets its closed image back. On the first call m_nOpen is still -1
    // and there is none to reset.
    if (m_nOpen >= 0)
        m_FolderList.SetItem(m_nOpen, 0, LVIF_IMAGE, nullptr, 0, 0, 0, 0);
    m_FolderList.SetItem(nPriority, 0, LVIF_IMAGE, nullptr, 2, 0, 0, 0);
    m_nOpen = nPriority;
    for (int p = 0; p < 3; ++p) {
        // The three lists take turns: hidden ones are disabled as well, so they cannot take input.
        m_Lists[p].EnableWindow(p == nPriority);
        m_Lists[p].ShowWindow(p == nPriority ? SW_SHOW : SW_HIDE);
    }
}

void CFilePositionDlg::OnFolderDblClk(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    const int sel = m_FolderList.GetNextItem(-1, LVNI_SELECTED);
    // A double click with no folder selected gives -1, and one on the open folder needs no change.
    if (sel >= 0 && sel != m_nOpen)
        Open(sel);
}

int CFilePositionDlg::SelectedCount() const
{
    return m_nOpen >= 0 ? static_cast<int>(m_Lists[m_nOpen].GetSelectedCount()) : 0;
}

// ---------------------------------------------------------------------------------------------
// Dragging

void CFilePositionDlg::OnBeginDrag(UINT, NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    BeginDrag();
}

void CFilePositionDlg::BeginDrag()
{
    // Capture brings mouse moves and the button release to the dialog even over a child list, with
    // points in the dialog's client coordinates.
    SetCapture();
    SetFocus();
    g_bPositionDrag = TRUE;
    g_hCursorBeforeDrag = ::SetCursor(DragCursor(false));
    // DropAt acts on the target and the highlight, so nothing may be left over from an earlier
    // drag.
    m_nTarget = -1;
    m_ptLine = CPoint(-1, -1);
    m_nHighlight = -1;
}

void CFilePositionDlg::OnMouseMove(UINT nFlags, CPoint point)
{
    if (g_bPositionDrag)
        DragMoveTo(point);
    else
        CDialog::OnMouseMove(nFlags, point);
}

void CFilePositionDlg::Highlight(int nFolder)
{
    // The old mark is removed before the new one is set, so at most one folder is marked; -1 just
    // clears it.
    if (m_nHighlight >= 0)
        m_FolderList.SetItemState(m_nHighlight, 0, LVIS_DROPHILITED);
    m_nHighlight = nFolder;
    if (nFolder >= 0)
        m_FolderList.SetItemState(nFolder, LVIS_DROPHILITED, LVIS_DROPHILITED);
}

void CFilePositionDlg::DrawInsertLine(int nTarget, CPoint point)
{
    // A new target reaches m_nTarget and m_bInsertBefore through this call, and DropAt later reads
    // both. A target of -1 stands for no row.
    if (m_nOpen >= 0)
        DrawListInsertLine(m_Lists[m_nOpen], m_nTarget, m_ptLine, m_bInsertBefore, nTarget, point);
}

void CFilePositionDlg::DragMoveTo(CPoint point)
{
    CPoint screen = point;
    ClientToScreen(&screen);
    // With the mouse captured, the receiving window says nothing about what lies under the
    // pointer, so it is looked up from the screen point.
    CWnd* under = WindowFromPoint(screen);
    const bool bMany = SelectedCount() > 1;
    if (m_nOpen >= 0 && under && under->m_hWnd == m_Lists[m_nOpen].m_hWnd) {
        Highlight(-1);
        CPoint in = screen;
        m_Lists[m_nOpen].ScreenToClient(&in);
        const int row = m_Lists[m_nOpen].HitTest(in);
        // A selected row cannot be its own destination, so -1 is passed for it. Where no row is
        // hit, the previous line and target stay as they are.
        if (row >= 0)
            DrawInsertLine((m_Lists[m_nOpen].GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) ? -1 : row, in);
        ::SetCursor(DragCursor(bMany));
    } else if (under && under->m_hWnd == m_FolderList.m_hWnd) {
        DrawInsertLine(-1, point);
        CPoint in = screen;
        m_FolderList.ScreenToClient(&in);
        const int folder = m_FolderList.HitTest(in);
        // Between or beside the folders the last highlight stays, and a drop there still goes to
        // that folder.
        if (folder >= 0)
            Highlight(folder);
        ::SetCursor(DragCursor(bMany));
    } else {
        ::SetCursor(g_hAppCursors[0] ? g_hAppCursors[0] : ::LoadCursor(nullptr, IDC_ARROW));
        Highlight(-1);
        DrawInsertLine(-1, point);
    }
}

void CFilePositionDlg::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (g_bPositionDrag)
        DropAt(point);
    else
        CDialog::OnLButtonUp(nFlags, point);
}

void CFilePositionDlg::DropAt(CPoint point)
{
    // Ended before anything else, together with the capture, because the message box below runs
    // its own message loop and the dialog must not go on treating mouse messages as a drag.
    g_bPositionDrag = FALSE;
    if (g_hCursorBeforeDrag)
        ::SetCursor(g_hCursorBeforeDrag);
    ReleaseCapture();
    CPoint screen = point;
    ClientToScreen(&screen);
    CWnd* under = WindowFromPoint(screen);
    if (m_nOpen >= 0 && under && under->m_hWnd == m_Lists[m_nOpen].m_hWnd) {
        CListCtrl& list = m_Lists[m_nOpen];
        const int target = m_nTarget;
        // The drop is ignored without a target, on a selected row or on a row that has no node.
        if (target >= 0 && !(list.GetItemState(target, LVIS_SELECTED) & LVIS_SELECTED) && list.GetItemData(target)) {
            CVEXMARAApp* app = GetVexmaraApp();
            if (app) {
                app->m_nNodeOpResult = 0;
                app->m_nReplaceAnswer = ANSWER_NONE;
            }
            // The question depends on m_bConfirmMouseAction; without an application object the
            // move goes ahead unasked.
            if (!app || !app->m_bConfirmMouseAction ||
                AfxMessageBox(IDS_MOVE_IN_POSITION, MB_YESNO | MB_ICONQUESTION) == IDYES)
                Move(target, m_bInsertBefore);
        }
    } else if (under && under->m_hWnd == m_FolderList.m_hWnd) {
        // Dropping on the folder selected in the folder list changes nothing.
        if (m_nHighlight >= 0 && m_nHighlight != m_FolderList.GetNextItem(-1, LVNI_SELECTED))
            ChangePriority(m_nHighlight);
    }
    Highlight(-1);
    DrawInsertLine(-1, point);
}

void CFilePositionDlg::OnRButtonDown(UINT, CPoint point)
{
    AskMoveAt(point);
}

void CFilePositionDlg::AskMoveAt(CPoint point)
{
    if (m_nOpen < 0)
        return;
    CListCtrl& list = m_Lists[m_nOpen];
    if (list.GetSelectedCount() == 0)
        return;
    CPoint in = point;
    ClientToScreen(&in);
    list.ScreenToClient(&in);
    const int row = list.HitTest(in);
    // The row under the pointer is the destination and the selection is what moves, so the two
    // must not overlap.
    if (row < 0 || (list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED))
        return;
    auto* node = reinterpret_cast<CFileNode*>(list.GetItemData(row));
    if (!node)
        return;
    char path[256];
    node->CopyFullPath(path, sizeof path);
    CFileMoveDlg dlg(this);
    AfxFormatString1(dlg.m_strPrompt, IDS_MOVE_NEXT_TO, path);
    const INT_PTR answer = dlg.DoModal();
    // Any other result, such as IDCANCEL, leaves the order alone.
    if (answer != IDC_MOVE_BEFORE && answer != IDC_MOVE_AFTER)
        return;
    Move(row, answer == IDC_MOVE_BEFORE);
    SetFocus();
}

// ---------------------------------------------------------------------------------------------
// Moving and priorities

void CFilePositionDlg::Move(int nTarget, BOOL bBefore)
{
    if (m_nOpen < 0)
        return;
    CWaitCursor wait;
    const int p = m_nOpen;
    CListCtrl& list = m_Lists[p];
    CFileNodeList& nodes = m_Nodes[p];
    // Read before the nodes are reordered: whichever node ends up in row 0 must start where the
    // group started.
    const DWORD s = list.GetItemCount() > 0 ? reinterpret_cast<CFileNode*>(list.GetItemData(0))->m_nRelBlock : 0;
    auto* target = reinterpret_cast<CFileNode*>(list.GetItemData(nTarget));
    const std::vector<int> rows = SelectedRows(list);
    CFileNode* previous = nullptr;
    for (int row : rows) {
        auto* node = reinterpret_cast<CFileNode*>(list.GetItemData(row));
        // The target stays put as the anchor, and a node missing from the group is passed over.
        if (!node || node == target || !nodes.RemoveNode(node))
            continue;
        // The first node goes beside the target and later ones follow it, which keeps their order.
        // In A B C D, moving B and D before A gives B D A C.
        if (!previous) {
            POSITION at = nodes.FindNode(target);
            if (bBefore)
                nodes.InsertBefore(at, node);
            else
                nodes.InsertAfter(at, node);
        } else {
            nodes.InsertAfter(nodes.FindNode(previous), node);
        }
        previous = node;
    }
    if (!previous)
        return;
    if (m_pDoc)
        m_pDoc->SetModifiedFlag(TRUE);
    // Only rows between the target and the outermost selected rows can change place, so just that
    // range is renumbered and redrawn.
    int lo = nTarget, hi = nTarget;
    for (int row : rows) {
        lo = std::min(lo, row);
        hi = std::max(hi, row);
    }
    // The row above the range did not move, so its block is a valid starting point.
    if (lo > 0)
        --lo;
    hi = std::min(hi, list.GetItemCount() - 1);
    // The rows from lo to hi follow one another on the disc again.
    POSITION pos = nodes.FindIndex(lo);
    DWORD block = 0;
    for (int i = lo; i <= hi && pos; ++i) {
        CFileNode* node = nodes.GetNextNode(pos);
        // Take A, B, C at blocks 100, 110, 115 with 10, 5 and 20 blocks. Moving C before A gives
        // lo 0, hi 2 and s 100, so C gets 100, A 120 and B 130. The range still takes 35 blocks,
        // so rows below hi keep their places.
        if (i == lo)
            block = lo == 0 ? s : node->m_nRelBlock;
        node->m_nRelBlock = block;
        block += node->m_nBlockCount;
    }
    // Deleting from the bottom up keeps the remaining indexes valid.
    for (int i = hi; i >= lo; --i)
        list.DeleteItem(i);
    // Built again from the node list, the rows show their new positions and come back unselected.
    pos = nodes.FindIndex(lo);
    for (int i = lo; i <= hi && pos; ++i)
        InsertRow(p, i, nodes.GetNextNode(pos));
}

void CFilePositionDlg::ChangePriority(int nFolder)
{
    CWaitCursor wait;
    if (m_nOpen < 0 || nFolder < 0 || nFolder > 2)
        return;
    CListCtrl& list = m_Lists[m_nOpen];
    const BYTE priority = static_cast<BYTE>(m_FolderList.GetItemData(nFolder));
    bool bMoved = false;
    // The search restarts at the top each time because deleting a row shifts those below it. It
    // ends since each pass removes one selected row and InsertRow adds an unselected one.
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(-1, LVNI_SELECTED)) {
        auto* node = reinterpret_cast<CFileNode*>(list.GetItemData(row));
        list.DeleteItem(row);
        if (!node)
            continue;
        m_Nodes[m_nOpen].RemoveNode(node);
        node->m_nPriority = priority;
        m_Nodes[priority].AddTail(node);
        InsertRow(priority, m_Lists[priority].GetItemCount(), node);
        bMoved = true;
    }
    // The three groups lie on the disc one after the other.
    DWORD block = m_nFirstBlock;
    for (int p = 0; p < 3; ++p) {
        int i = 0;
        POSITION pos = m_Nodes[p].GetHeadPosition();
        while (pos) {
            CFileNode* node = m_Nodes[p].GetNextNode(pos);
            node->m_nRelBlock = block;
            block += node->m_nBlockCount;
            SetPositionText(p, i++, node);
        }
    }
    if (bMoved && m_pDoc)
        m_pDoc->SetModifiedFlag(TRUE);
}

void CFilePositionDlg::SelectByPattern(LPCSTR pszPattern, BOOL bSelect)
{
    CWaitCursor wait;
    if (m_nOpen < 0)
        return;
    CListCtrl& list = m_Lists[m_nOpen];
    bool bMatched = false;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        auto* node = reinterpret_cast<CFileNode*>(list.GetItemData(i));
        // Rows that do not match keep their state, so successive patterns add to or take from the
        // selection.
        if (!node || !MatchWildcard(pszPattern, node->GetFullPath(), 0))
            continue;
        list.SetItemState(i, bSelect ? LVIS_SELECTED : 0, LVIS_SELECTED);
        bMatched = true;
    }
    if (!bMatched && bSelect)
        AfxMessageBox(IDS_NOTHING_SELECTED, MB_OK);
}

void CFilePositionDlg::OnSelect()
{
    CSelectFilesDlg dlg(this);
    dlg.m_strPattern = "*.*";
    dlg.DoModal();
    // Gives the keyboard back to the open list once the selection dialog has closed.
    if (m_nOpen >= 0)
        m_Lists[m_nOpen].SetFocus();
}

void CFilePositionDlg::OnHelp()
{
    AfxGetApp()->WinHelp(HIDC_FILE_POSITION, HELP_CONTEXT);
}

void CFilePositionDlg::Close(int nResult)
{
    // Moves change the nodes as they happen, so Cancel comes here as well and the document's list
    // is brought into line with them. The flag may also stem from changes made before the dialog
    // opened.
    if (m_pDoc && m_pDoc->IsModified()) {
        CFileNodeList& all = m_pDoc->m_PositionList;
        // The groups are appended in the order 0, 1, 2. This must come before EndDialog, since
        // OnDestroy empties m_Nodes.
        all.RemoveAll();
        for (CFileNodeList& nodes : m_Nodes) {
            POSITION pos = nodes.GetHeadPosition();
            while (pos)
                all.AddTail(nodes.GetNextNode(pos));
        }
        m_pDoc->ReassignBlocksFrom(0, 3);
    }
    EndDialog(nResult);
}

void CFilePositionDlg::OnOK()
{
    Close(IDOK);
}

void CFilePositionDlg::OnCancel()
{
    Close(IDCANCEL);
}

void CFilePositionDlg::OnDestroy()
{
    CWaitCursor wait;
    for (int p = 0; p < 3; ++p) {
        // The handle is tested because a list that was never attached has no window to clear.
        if (::IsWindow(m_Lists[p].m_hWnd))
            m_Lists[p].DeleteAllItems();
        m_Nodes[p].RemoveAll();
    }
    CDialog::OnDestroy();
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFileMoveDlg, CDialog)
    ON_BN_CLICKED(IDC_MOVE_BEFORE, OnBefore)
    ON_BN_CLICKED(IDC_MOVE_AFTER, OnAfter)
END_MESSAGE_MAP()

CFileMoveDlg::CFileMoveDlg(CWnd* pParent) : CDialog(IDD_FILE_MOVE, pParent) {}

BOOL CFileMoveDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* icon = static_cast<CStatic*>(GetDlgItem(IDC_MOVE_ICON)))
        icon->SetIcon(AfxGetApp()->LoadStandardIcon(IDI_QUESTION));
    // Copied once here, so the caller must set m_strPrompt before DoModal.
    SetDlgItemText(IDC_MOVE_PROMPT, m_strPrompt);
    CenterWindow();
    return TRUE;
}

void CFileMoveDlg::OnBefore()
{
    // The button's identifier becomes the result of DoModal, which AskMoveAt compares.
    EndDialog(IDC_MOVE_BEFORE);
}

void CFileMoveDlg::OnAfter()
{
    EndDialog(IDC_MOVE_AFTER);
}

// ---------------------------------------------------------------------------------------------

void CVEXMARAShellDoc::OnFilePosition()
{
    CFilePositionDlg dlg(this, AfxGetMainWnd());
    dlg.DoModal();
    // The dialog's result is not consulted, because closing with Cancel can leave moved nodes too;
    // the modified flag decides.
    if (!IsModified())
        return;
    auto* tree = dynamic_cast<CDirView*>(FindViewByClassName("CDirView"));
    CFileNode* folder = tree ? tree->GetSelectedNode() : nullptr;
    // Without a tree view or a selected folder, the file list is refreshed from the root.
    if (!folder)
        folder = &m_RootFolder;
    if (tree)
        tree->Refresh(folder);
    // Its CD Position column shows the blocks the editor has just given the nodes.
    if (auto* list = dynamic_cast<CFileView*>(FindViewByClassName("CFileView")))
        list->Refresh(folder);
}
