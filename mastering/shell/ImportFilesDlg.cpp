// The Import Files dialog: a listing of one folder of the computer's disks, and Add, which puts
// the chosen files and folders (with everything below them) into the tree's selected folder.
#include "mastering/shell/EditorDialogs.h"

#include "mastering/model/FileImporter.h"
#include "mastering/model/ModelDialogs.h"
#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/shell/EditorIds.h"
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/LayoutEditor.h"
#include "shared/browsefolder.h"
#include "platform/win32/files.h"

#include <cstring>
#include <new>

namespace {

// The values are positions in both image lists, so they must follow the order in which
// OnInitDialog adds the icons: up, folder, file.
enum { IMAGE_UP, IMAGE_FOLDER, IMAGE_FILE };
// Column numbers also drive the sort mode: a column's ascending mode is twice its number and the
// descending one is one more. Reordering the columns means changing the cases in
// CompareImportEntries too.
enum { COL_NAME, COL_SIZE, COL_MODIFIED };

// Matches exactly "." and "..". A name such as ".git" fails at its second character, and the third
// is read only when the second is a dot, so the test never runs past the terminator.
bool IsDotEntry(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Adapter for the list control's sort: a and b are the ImportEntry pointers AddListItem stored as
// row data, and nMode is the m_nSortMode value SortList passes in.
int CALLBACK CompareCallback(LPARAM a, LPARAM b, LPARAM nMode)
{
    return CompareImportEntries(reinterpret_cast<const ImportEntry*>(a), reinterpret_cast<const ImportEntry*>(b),
                                static_cast<int>(nMode));
}

CDocument* ActiveDocument()
{
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    return frame ? frame->GetActiveDocument() : nullptr;
}

} // namespace

// Orders two entries for modes 0 to 5. A null entry goes after a real one, two nulls are equal,
// and an unknown mode calls everything else equal.
int CompareImportEntries(const ImportEntry* a, const ImportEntry* b, int nMode)
{
    if (!a || !b)
        return a ? -1 : (b ? 1 : 0);
    if (nMode < 0 || nMode > 5)
        return 0;
    // The mode splits into column and direction: mode 3 gives 3 / 2 = 1, the size column, and 3 %
    // 2 = 1, descending.
    const bool descending = nMode % 2 == 1;
    // Folders and files never mix: folders lead in an ascending sort and trail in a descending
    // one. The direction is already counted in here, so this result skips the negation at the end.
    if (a->IsFolder() != b->IsFolder())
        return (a->IsFolder() != descending) ? -1 : 1;
    int c = 0;
    switch (nMode / 2) {
    case 0: c = CString(a->find.cFileName).CompareNoCase(b->find.cFileName); break;
    case 1: c = CompareValues(a->Size(), b->Size()); break;
    default: c = CompareFileTimes(a->find.ftLastWriteTime, b->find.ftLastWriteTime); break;
    }
    // Cut down to -1, 0 or 1 first, so that the negation for a descending sort cannot overflow
    // whatever the comparison returned.
    c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return descending ? -c : c;
}

// A first click on a column sorts it ascending and a second one turns it round. For the size
// column, mode 2 becomes 3, while 3 or another column's mode becomes 2. A column outside the table
// leaves the mode alone.
int NextImportSortMode(int nColumn, int nMode)
{
    if (nColumn < COL_NAME || nColumn > COL_MODIFIED)
        return nMode;
    const int ascending = nColumn * 2;
    return nMode == ascending ? ascending + 1 : ascending;
}

// Folders get an empty text. The cast makes the argument match %llu, since a variadic call does
// not convert it.
CString ImportSizeText(const ImportEntry& e)
{
    CString s;
    if (!e.IsFolder())
        s.Format("%llu", static_cast<unsigned long long>(e.Size()));
    return s;
}

BEGIN_MESSAGE_MAP(CImportFilesDlg, CDialog)
    ON_BN_CLICKED(IDC_IMPORT_BROWSE, OnBrowse)
    ON_CBN_SELCHANGE(IDC_IMPORT_LOOK_IN, OnLookInSelChange)
    ON_CBN_EDITCHANGE(IDC_IMPORT_LOOK_IN, OnLookInEditChange)
    ON_NOTIFY(NM_DBLCLK, IDC_IMPORT_LIST, OnListDblClk)
    ON_NOTIFY(LVN_COLUMNCLICK, IDC_IMPORT_LIST, OnColumnClick)
    ON_BN_CLICKED(IDC_IMPORT_ADD, OnAdd)
    ON_BN_CLICKED(IDHELP, OnHelp)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CImportFilesDlg::CImportFilesDlg(CWnd* pParent)
    : CDialog(IDD_IMPORT_FILES, pParent), m_nSortMode(0), m_bNonNormalPriority(FALSE)
{
}

CImportFilesDlg::~CImportFilesDlg()
{
    FreeItemData();
}

BOOL CImportFilesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The list must be attached before FillList runs, because FillList and AddListItem skip the
    // row work while m_List has no window.
    m_List.SubclassDlgItem(IDC_IMPORT_LIST, this);
    m_LookIn.SubclassDlgItem(IDC_IMPORT_LOOK_IN, this);
    m_Priority.SubclassDlgItem(IDC_PRIORITY, this);
    ApplyDialogFont(this);

    m_LargeImages.Create(32, 32, ILC_COLOR | ILC_MASK, 4, 4);
    m_SmallImages.Create(16, 16, ILC_COLOR | ILC_MASK, 4, 4);
    // This order defines the IMAGE_ values; both lists get the same icons so that an index means
    // the same in either.
    for (UINT id : {IDI_NODE_UP, IDI_NODE_FOLDER, IDI_NODE_FILE}) {
        HICON icon = AfxGetApp()->LoadIcon(id);
        m_LargeImages.Add(icon);
        m_SmallImages.Add(icon);
    }
    m_List.SetImageList(&m_LargeImages, LVSIL_NORMAL);
    m_List.SetImageList(&m_SmallImages, LVSIL_SMALL);
    FillPriorityBox(m_Priority, PRIORITY_NORMAL);
    InitColumns();

    // The first listing shows the process's current folder.
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    m_strCurrentFolder = cwd;
    AddToLookIn(m_strCurrentFolder, TRUE);
    FillList(m_strCurrentFolder);
    CenterWindow();
    return TRUE;
}

void CImportFilesDlg::InitColumns()
{
    m_List.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    m_List.InsertColumn(COL_NAME, "Name", LVCFMT_LEFT, 200);
    m_List.InsertColumn(COL_SIZE, "Size", LVCFMT_RIGHT, 100);
    m_List.InsertColumn(COL_MODIFIED, "Modified", LVCFMT_LEFT, 150);
}

// Puts the newest folder at the top. SetCurSel sends no selection notice to the dialog, so callers
// that change folder call FillList themselves.
void CImportFilesDlg::AddToLookIn(const CString& strFolder, BOOL bSelect)
{
    m_LookIn.InsertString(0, strFolder);
    if (bSelect)
        m_LookIn.SetCurSel(0);
}

// Joins with m_strCurrentFolder, so that member has to name the folder the rows came from whenever
// a row's path is built.
CString CImportFilesDlg::PathOf(const CString& strName) const
{
    return CString(VxPathJoin(std::string(m_strCurrentFolder), std::string(strName)).c_str());
}

// Destroys the entries that the rows point to by raw pointer; no row may be sorted or read through
// its item data afterwards.
void CImportFilesDlg::FreeItemData()
{
    m_Items.clear();
}

// Replaces the listing with the contents of strFolder. Returns 0 when the search cannot be opened,
// by which time the old rows are already gone, and 1 otherwise.
int CImportFilesDlg::FillList(const CString& strFolder)
{
    // Rows go before the entries they point to.
    if (m_List.GetSafeHwnd())
        m_List.DeleteAllItems();
    FreeItemData();
    const std::string pattern = VxPathJoin(std::string(strFolder), "*.*");
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int index = 0;
    // Folders first, then files, each pass a search of its own.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            h = FindFirstFileA(pattern.c_str(), &fd);
            if (h == INVALID_HANDLE_VALUE)
                break;
        }
        for (bool more = true; more; more = FindNextFileA(h, &fd)) {
            const bool folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // Pass 0 skips whatever is not a folder and pass 1 whatever is. The dot entries are
            // folders, so the second test matters in pass 0 only.
            if (folder != (pass == 0) || (folder && IsDotEntry(fd.cFileName)))
                continue;
            if (!AddListItem(fd, index)) {
                AfxMessageBox(IDS_OUT_OF_MEMORY, MB_OK);
                // Leaves the inner loop alone, so the search handle is still closed below.
                break;
            }
        }
        FindClose(h);
    }
    // Applies the mode last chosen by a column click, which therefore survives a change of folder.
    SortList();
    return 1;
}

// Stores a copy of the find data in m_Items and shows it as a row. nIndex moves on only when a row
// is inserted; FALSE means that memory or the row insertion failed.
BOOL CImportFilesDlg::AddListItem(const WIN32_FIND_DATAA& fd, int& nIndex)
{
    ImportEntry* entry = nullptr;
    try {
        // Held through a unique_ptr, so the entry keeps its address when m_Items grows; the row's
        // item data relies on that.
        m_Items.push_back(std::make_unique<ImportEntry>());
        entry = m_Items.back().get();
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    std::memset(entry, 0, sizeof *entry);
    entry->find = fd;
    if (!m_List.GetSafeHwnd())
        return TRUE;
    const int i = m_List.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, nIndex++, fd.cFileName, 0, 0,
                                    entry->IsFolder() ? IMAGE_FOLDER : IMAGE_FILE, reinterpret_cast<LPARAM>(entry));
    if (i < 0)
        return FALSE;
    // Uses the index the control returned, which is where the row really landed.
    m_List.SetItemText(i, COL_SIZE, ImportSizeText(*entry));
    char date[kFileDateTextSize], time[kFileDateTextSize];
    FormatFileDate(date, fd.ftLastWriteTime);
    FormatFileTime(time, fd.ftLastWriteTime);
    m_List.SetItemText(i, COL_MODIFIED, CString(date) + " " + time);
    return TRUE;
}

void CImportFilesDlg::SortList()
{
    if (m_List.GetSafeHwnd())
        m_List.SortItems(CompareCallback, static_cast<DWORD_PTR>(m_nSortMode));
}

void CImportFilesDlg::OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    // For a column click the header is the start of an NMLISTVIEW, whose iSubItem is the clicked
    // column.
    m_nSortMode = NextImportSortMode(reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iSubItem, m_nSortMode);
    SortList();
}

void CImportFilesDlg::OnDestroy()
{
    CDialog::OnDestroy();
    FreeItemData();
}

// ---------------------------------------------------------------------------------------------
// Changing the folder

void CImportFilesDlg::OnBrowse()
{
    CBrowseFolderDlg dlg(this, IDI_BROWSE_COMPUTER_MASTERING);
    if (dlg.DoModal() != IDOK)
        return;
    m_strCurrentFolder = dlg.GetPath();
    AddToLookIn(m_strCurrentFolder, TRUE);
    FillList(m_strCurrentFolder);
}

void CImportFilesDlg::OnLookInSelChange()
{
    const int sel = m_LookIn.GetCurSel();
    if (sel < 0)
        return;
    // Reads the text from the drop-down list, because the edit part still shows the old text when
    // this notice arrives.
    m_LookIn.GetLBText(sel, m_strCurrentFolder);
    FillList(m_strCurrentFolder);
}

// Runs on each edit of the text, so half-typed paths come through and may empty the list. A path
// that can be searched joins the drop-down list unselected, leaving the user's typing alone.
void CImportFilesDlg::OnLookInEditChange()
{
    CString text;
    m_LookIn.GetWindowText(text);
    m_strCurrentFolder = text;
    if (FillList(m_strCurrentFolder))
        AddToLookIn(text, FALSE);
}

void CImportFilesDlg::OnListDblClk(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    const int focused = m_List.GetNextItem(-1, LVNI_FOCUSED);
    if (focused < 0)
        return;
    auto* entry = reinterpret_cast<ImportEntry*>(m_List.GetItemData(focused));
    if (!entry || !entry->IsFolder())
        return;
    // The path is built from the old folder and the row's text, so it must be taken before
    // FillList deletes the rows.
    m_strCurrentFolder = PathOf(m_List.GetItemText(focused, COL_NAME));
    AddToLookIn(m_strCurrentFolder, TRUE);
    FillList(m_strCurrentFolder);
}

void CImportFilesDlg::OnHelp()
{
    AfxGetApp()->WinHelp(HELP_IMPORT_FILES, HELP_CONTEXT);
}

// ---------------------------------------------------------------------------------------------
// Add

void CImportFilesDlg::OnAdd()
{
    auto* doc = dynamic_cast<CVEXMARADoc*>(ActiveDocument());
    auto* tree = doc ? dynamic_cast<CDirView*>(doc->FindViewByClassName("CDirView")) : nullptr;
    if (!tree)
        return;
    HTREEITEM hTarget = tree->GetSelectedOrRoot();
    CFileNode* pTarget = tree->NodeOf(hTarget);
    if (!pTarget)
        return;
    const int sel = m_Priority.GetCurSel();
    // The box keeps the priority value as item data, so its position in the list does not matter;
    // no selection means normal.
    const BYTE priority = sel < 0 ? static_cast<BYTE>(PRIORITY_NORMAL) : static_cast<BYTE>(m_Priority.GetItemData(sel));
    if (priority != PRIORITY_NORMAL)
        m_bNonNormalPriority = TRUE;
    // Clears the answer of an earlier run; a leftover ANSWER_CANCEL would make AddDiskEntry stop
    // at the first entry.
    GetVexmaraSettings()->m_nReplaceAnswer = ANSWER_NONE;
    const DWORD nodesBefore = doc->m_nNodeCounter;
    auto* pDlg = new CImportProgressDlg(this);
    BOOL bFailed = FALSE;
    for (int i = m_List.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_List.GetNextItem(i, LVNI_SELECTED)) {
        // The loop holds the user interface thread, so waiting messages are handled here to let a
        // click on Cancel get through.
        PumpPendingMessages(pDlg);
        if (pDlg->IsCancelled())
            break;
        const int added = AddDiskEntry(doc, tree, hTarget, PathOf(m_List.GetItemText(i, COL_NAME)), priority, this, pDlg);
        if (added == ADD_FAILED)
            bFailed = TRUE;
        // Both a stop and a failure end the loop; only ADD_NEXT goes on to the next selected row.
        if (added != ADD_NEXT)
            break;
    }
    pDlg->DestroyWindow();
    delete pDlg;
    if (bFailed) {
        AfxMessageBox(IDS_FAILED_CREATE_TREE, MB_OK);
        // An unchanged node counter means nothing was added before the failure, so the document is
        // not marked as modified.
        if (doc->m_nNodeCounter == nodesBefore)
            return;
        // What was added before the failure stays and shows.
        if (auto* list = dynamic_cast<CFileView*>(doc->FindViewByClassName("CFileView")))
            list->Refresh(pTarget);
    }
    doc->SetModifiedFlag(TRUE);
}

// Adds one file, or one folder with its contents, below hTarget. ADD_NEXT also covers entries
// passed over, ADD_STOP means the user cancelled, and ADD_FAILED that no node came back without a
// known refusal.
int AddDiskEntry(CVEXMARADoc* pDoc, CDirView* pTree, HTREEITEM hTarget, const CString& strPath, BYTE nPriority,
                 CWnd* pParent, CImportProgressDlg* pDlg)
{
    CVEXMARASettings& app = *GetVexmaraSettings();
    // The entry as the disk has it now; one that vanished is passed over.
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(strPath, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return ADD_NEXT;
    FindClose(h);
    CFileNode* pTarget = pTree->NodeOf(hTarget);
    pDlg->SetFileText(strPath);
    CFileNode* pNode = pDoc->AddFileNode(&fd, strPath, pTarget, nullptr, nPriority);
    // AddFileNode reports through the shared settings as well as its return value, and a cancel
    // outranks the node result.
    if (app.m_nReplaceAnswer == ANSWER_CANCEL)
        return ADD_STOP;
    const bool folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A file that met a file was replaced or kept by the answer; one too deep, or a file of
    // 4 GiB or more, was refused with its message.
    if ((!folder && app.m_nNodeOpResult == NODEOP_CLASH) || app.m_nNodeOpResult == NODEOP_TOO_DEEP ||
        app.m_nNodeOpResult == NODEOP_REFUSED)
        return ADD_NEXT;
    if (!pNode)
        return ADD_FAILED;
    if (!folder)
        return ADD_NEXT;
    // A folder that meets one of the same name is merged: its existing tree item is looked up and
    // the contents go there. Otherwise a new item is inserted.
    HTREEITEM hFolder = app.m_nNodeOpResult == NODEOP_CLASH ? pTree->FindItemByPath(hTarget, pNode->LongName())
                                                            : pTree->InsertNodeItem(hTarget, pNode, 0);
    CFileImporter importer;
    return importer.Import(strPath, "*.*", TRUE, pDoc, pNode, hFolder, pParent, pDlg, nPriority) == IMPORT_CANCELLED
               ? ADD_STOP
               : ADD_NEXT;
}

void RunImportFiles(CVEXMARADoc* pDoc)
{
    CImportFilesDlg dlg(nullptr);
    dlg.DoModal();
    if (!pDoc)
        return;
    // One added batch with another priority is enough to set this flag, and the blocks are
    // reassigned once, after the dialog has closed.
    if (dlg.m_bNonNormalPriority)
        pDoc->ReassignBlocksFrom(0, 7);
    auto* tree = dynamic_cast<CDirView*>(pDoc->FindViewByClassName("CDirView"));
    CFileNode* pFolder = tree ? tree->GetSelectedNode() : nullptr;
    if (tree)
        tree->Refresh(pFolder);
    if (auto* list = dynamic_cast<CFileView*>(pDoc->FindViewByClassName("CFileView")))
        list->Refresh(pFolder);
}

void CVEXMARAShellDoc::OnImportFiles()
{
    RunImportFiles(this);
}
