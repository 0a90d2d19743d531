// The Delete command of the folder tree and of the file list: the Delete dialog naming what goes,
// the confirmations that the FileDelete and DirectoryDelete settings ask for, and the removal of
// the nodes and their items.
#include "mastering/shell/EditorDialogs.h"

#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/shell/EditorIds.h"
#include "mastering/shell/LayoutEditor.h"

namespace {

// Deletes nodes of a layout, starting from the folder tree in RunForTree or from the file list in
// RunForList. Both show the Delete dialog with the current choice as its text and, if the user
// edits it, look the new text up before going on. ConfirmFile and ConfirmFolder then ask, or
// answer IDYES themselves when their setting is off. m_bDeleted records a removal and is what both
// entry points return, so a run cancelled halfway still reports that something went.
CVEXMARASettings& App()
{
    return *GetVexmaraSettings();
}

void ShowWarningIcon(CWnd* pDlg)
{
    if (auto* icon = static_cast<CStatic*>(pDlg->GetDlgItem(IDC_CONFIRM_DELETE_ICON)))
        icon->SetIcon(AfxGetApp()->LoadStandardIcon(IDI_EXCLAMATION));
}

// Each of the four buttons ends a confirmation with its own identifier.
BOOL EndsWithButton(CDialog* pDlg, WPARAM wParam)
{
    // A command message carries the control's identifier in the low word and the notification code
    // in the high word. Returning TRUE keeps the base class from handling the same click again.
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == IDYES || id == IDNO || id == IDCANCEL || id == IDC_CONFIRM_YES_TO_ALL)) {
        pDlg->EndDialog(static_cast<int>(id));
        return TRUE;
    }
    return FALSE;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Confirmations

CConfirmDeleteDlg::CConfirmDeleteDlg(CWnd* pParent) : CDialog(IDD_CONFIRM_FILE_DELETE, pParent) {}

BOOL CConfirmDeleteDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_CONFIRM_DELETE_NAME, m_strName + "?");
    // Caption and prompt replace the template's texts only when the caller has set them.
    if (!m_strCaption.IsEmpty())
        SetWindowText(m_strCaption);
    if (!m_strPrompt.IsEmpty())
        SetDlgItemText(IDC_CONFIRM_DELETE_PROMPT, m_strPrompt);
    ShowWarningIcon(this);
    ApplyDialogFont(this);
    CenterWindow();
    return TRUE;
}

BOOL CConfirmDeleteDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    return EndsWithButton(this, wParam) || CDialog::OnCommand(wParam, lParam);
}

CConfirmFolderDeleteDlg::CConfirmFolderDeleteDlg(CWnd* pParent) : CDialog(IDD_CONFIRM_FOLDER_DELETE, pParent) {}

BOOL CConfirmFolderDeleteDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_CONFIRM_DELETE_NAME, m_strName + "?");
    ShowWarningIcon(this);
    ApplyDialogFont(this);
    CenterWindow();
    return TRUE;
}

BOOL CConfirmFolderDeleteDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    return EndsWithButton(this, wParam) || CDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// The Delete dialog

CDeleteDlg::CDeleteDlg(CWnd* pParent, CVEXMARADoc* pDoc) : CDialog(IDD_DELETE, pParent), m_bDeleted(FALSE), m_pDoc(pDoc)
{
}

void CDeleteDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The current folder is only shown: it has no length check.
    if (!pDX->m_bSaveAndValidate)
        DDX_Text(pDX, IDC_DELETE_FOLDER, m_strCurrentFolder);
    DDX_Text(pDX, IDC_DELETE_TEXT, m_strDelete);
}

BOOL CDeleteDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_DELETE_TEXT))) {
        // The whole text is selected, so typing replaces it. Because the focus is set here, the
        // method returns FALSE; TRUE would let the dialog manager move it to the first control.
        edit->SetFocus();
        edit->SetSel(0, -1);
    }
    CenterWindow();
    return FALSE;
}

int CDeleteDlg::ConfirmFile(const CString& strPath)
{
    // With the setting off no dialog appears, and callers see the same answer as a click on Yes.
    if (!App().m_bConfirmFileDelete)
        return IDYES;
    CConfirmDeleteDlg dlg(AfxGetMainWnd());
    dlg.SetName(strPath);
    return static_cast<int>(dlg.DoModal());
}

int CDeleteDlg::ConfirmFolder(const CString& strPath)
{
    if (!App().m_bConfirmDirectoryDelete)
        return IDYES;
    CConfirmFolderDeleteDlg dlg(AfxGetMainWnd());
    dlg.SetName(strPath);
    return static_cast<int>(dlg.DoModal());
}

void CDeleteDlg::DeleteFileNode(CFileNode* pNode)
{
    CWaitCursor wait;
    // The node must not be used after this call; the next one needs only the document.
    m_pDoc->DeleteNode(pNode);
    ForgetSearchResults(m_pDoc);
    m_bDeleted = TRUE;
}

BOOL CDeleteDlg::RunForTree(CDirView* pTree, HTREEITEM hItem)
{
    CFileNode* pFolder = pTree->NodeOf(hItem);
    if (!pFolder || !m_pDoc)
        return m_bDeleted;
    m_strCurrentFolder = pFolder->GetFullPath();
    m_strDelete = m_strCurrentFolder;
    // Kept to tell an accepted proposal from an edited one. Unchanged text skips the lookup and
    // deletes the tree's selected folder, so hItem has to be the selected item.
    const CString initial = m_strDelete;
    if (DoModal() != IDOK || m_strDelete.IsEmpty())
        return m_bDeleted;
    if (m_strDelete != initial) {
        CString lookup;
        CFileNode* found = nullptr;
        // A leading backslash means a path from the root. Anything else is taken relative to the
        // folder and prefixed with the folder's own name: in DOCS, typing A\B.TXT looks up
        // DOCS\A\B.TXT.
        if (m_strDelete[0] == '\\') {
            lookup = m_strDelete;
            found = m_pDoc->m_RootFolder.FindByPath(lookup);
        } else {
            lookup = pFolder->LongName();
            // The separator is added only if the name does not already end in one, which avoids a
            // doubled backslash.
            if (lookup.IsEmpty() || lookup[lookup.GetLength() - 1] != '\\')
                lookup += "\\";
            lookup += m_strDelete;
            found = pFolder->FindByPath(lookup);
        }
        if (!found) {
            EditorMessage(IDS_DELETE_NOT_FOUND, lookup, MB_OK | MB_ICONSTOP);
            return m_bDeleted;
        }
        // A typed file has no tree item: it goes after its own confirmation.
        if (!found->IsFolder()) {
            const int answer = ConfirmFile(found->GetFullPath());
            if (answer == IDYES || answer == IDC_CONFIRM_YES_TO_ALL)
                DeleteFileNode(found);
            return m_bDeleted;
        }
        HTREEITEM hFound = pTree->FindItemOfNode(found);
        if (!hFound) {
            EditorMessage(IDS_DELETE_NOT_FOUND, lookup, MB_OK | MB_ICONSTOP);
            return m_bDeleted;
        }
        // DeleteSelectedFolder works on the tree's selection, so the typed folder has to become
        // that selection first.
        pTree->GetTreeCtrl().SelectItem(hFound);
    }
    DeleteSelectedFolder(pTree);
    return m_bDeleted;
}

void CDeleteDlg::DeleteSelectedFolder(CDirView* pTree)
{
    HTREEITEM hItem = pTree->GetTreeCtrl().GetSelectedItem();
    CFileNode* pFolder = pTree->NodeOf(hItem);
    if (!pFolder)
        return;
    // For a single folder, Yes and Yes to All mean the same; No and Cancel both leave it.
    const int answer = ConfirmFolder(pFolder->GetFullPath());
    if (answer == IDYES || answer == IDC_CONFIRM_YES_TO_ALL)
        DeleteTreeItem(hItem, pTree);
}

int CDeleteDlg::DeleteTreeItem(HTREEITEM hItem, CDirView* pTree)
{
    CWaitCursor wait;
    CFileNode* pNode = pTree->NodeOf(hItem);
    if (!pNode)
        return 0;
    // A node without a parent is the root: its tree item stays and only the items below it go. In
    // both cases the items are removed while the node still exists.
    if (pNode->m_pParent)
        pTree->DeleteItem(hItem);
    else
        pTree->DeleteChildItems(hItem);
    m_pDoc->DeleteNode(pNode);
    ForgetSearchResults(m_pDoc);
    m_bDeleted = TRUE;
    return 0;
}

int CDeleteDlg::DeleteListItem(int nIndex, CFileView* pList)
{
    CWaitCursor wait;
    // Read before the row goes, since afterwards the same index names the following row.
    CFileNode* pNode = pList->NodeAt(nIndex);
    pList->GetListCtrl().DeleteItem(nIndex);
    if (pNode)
        DeleteFileNode(pNode);
    return 0;
}

BOOL CDeleteDlg::RunForList(CFileView* pList, HTREEITEM hFolderItem)
{
    auto* tree = m_pDoc ? dynamic_cast<CDirView*>(m_pDoc->FindViewByClassName("CDirView")) : nullptr;
    CFileNode* pFolder = tree ? tree->NodeOf(hFolderItem) : nullptr;
    if (!pFolder || !tree)
        return m_bDeleted;
    CListCtrl& list = pList->GetListCtrl();
    m_strCurrentFolder = pFolder->GetFullPath();
    m_strDelete.Empty();
    // The proposal is the selected names, each followed by a space, and is compared below to see
    // whether the user changed it.
    for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED))
        if (CFileNode* node = pList->NodeAt(i))
            m_strDelete += node->LongName() + " ";
    const CString initial = m_strDelete;
    if (DoModal() != IDOK)
        return m_bDeleted;
    // Edited text must first be turned into a new selection by SelectNamed; if that fails, nothing
    // is deleted.
    if (m_strDelete != initial && !pList->SelectNamed(m_strDelete, IDS_DELETE_NOT_FOUND))
        return m_bDeleted;
    DeleteSelectedItems(pList, tree);
    return m_bDeleted;
}

void CDeleteDlg::DeleteSelectedItems(CFileView* pList, CDirView* pTree)
{
    CListCtrl& list = pList->GetListCtrl();
    BOOL bYesToAll = FALSE;
    BOOL bCancelled = FALSE;
    int i = list.GetNextItem(-1, LVNI_SELECTED);
    while (i >= 0 && !bCancelled) {
        // The parent entry: its label is empty and its node is the parent folder.
        if (list.GetItemText(i, 0).IsEmpty()) {
            i = list.GetNextItem(i, LVNI_SELECTED);
            continue;
        }
        CFileNode* pNode = pList->NodeAt(i);
        if (!pNode)
            break;
        int answer = IDYES;
        // After one Yes to All the answer stays IDYES for files and folders alike, with no further
        // questions.
        if (!bYesToAll)
            answer = pNode->IsFolder() ? ConfirmFolder(pNode->GetFullPath()) : ConfirmFile(pNode->GetFullPath());
        // Cancel ends the whole run, but entries already deleted stay deleted. No falls through to
        // the next selected entry.
        if (answer == IDCANCEL) {
            bCancelled = TRUE;
            break;
        }
        if (answer == IDC_CONFIRM_YES_TO_ALL)
            bYesToAll = TRUE;
        if (answer == IDYES || answer == IDC_CONFIRM_YES_TO_ALL) {
            if (pNode->IsFolder()) {
                // A folder with an item in the tree loses both item and node; without one, only
                // the node is deleted.
                if (HTREEITEM h = pTree->FindItemOfNode(pNode))
                    DeleteTreeItem(h, pTree);
                else
                    DeleteFileNode(pNode);
                // The folder's entry stays until the caller refills the list; it must not be
                // followed again.
                list.SetItemData(i, 0);
            } else {
                DeleteListItem(i, pList);
                // The list closed up: the entry now at this place is the next to look at.
                if (i < list.GetItemCount() && (list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED))
                    continue;
                // GetNextItem looks after the index it is given, so i - 1 includes row i itself.
                // With rows 2, 3 and 5 selected, deleting 2 brings the others to 2 and 4; deleting
                // 2 again brings the last to 3, which this search finds.
                i = list.GetNextItem(i - 1, LVNI_SELECTED);
                continue;
            }
        }
        i = list.GetNextItem(i, LVNI_SELECTED);
    }
}
