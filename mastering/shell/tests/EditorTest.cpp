// The layout editor on the display: the file list's columns, sort orders and status total, the
// tree's commands, moving and copying with their rules and messages, Delete with its
// confirmations, Import Files with its listing order, Select Files' wildcards, the property
// sheets and the files dropped from the file manager.
#include "mastering/shell/tests/EditorFixture.h"
#include "shared/browsefolder.h"
#include "shared/browseids.h"

// ---------------------------------------------------------------------------------------------
// The file list

TEST_F(Editor, ListColumnsSortOrdersAndStatusTotal)
{
    CFileNode* docs = Add(Root(), "DOCS", true);
    Add(docs, "alpha", true);
    Add(docs, "Beta", true);
    CFileNode* big = Add(docs, "big.dat", false, 1048576);
    Add(docs, "Mid.txt", false, 524288);
    CFileNode* empty = Add(docs, "a long name with spaces.txt", false, 0);
    empty->Rename("a long name with spaces.txt");
    empty->m_nRelBlock = 4576;
    big->m_bImported = 1;
    Show(docs);

    // The parent entry first, empty, with the up image; then folders, then files.
    EXPECT_EQ(Rows(), (Strings{"", "alpha", "Beta", "a long name with spaces.txt", "big.dat", "Mid.txt"}));
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = 0;
    List()->GetListCtrl().GetItem(&item);
    EXPECT_EQ(item.iImage, 0);
    const int row = Row("a long name with spaces.txt");
    CListCtrl& list = List()->GetListCtrl();
    EXPECT_EQ(list.GetItemText(row, 1), "A_LONG~1.TXT");
    EXPECT_EQ(list.GetItemText(row, 2), "0");
    EXPECT_EQ(list.GetItemText(row, 4), "01:01:01");
    EXPECT_EQ(list.GetItemText(Row("big.dat"), 4), "In CD");
    EXPECT_EQ(list.GetItemText(Row("Mid.txt"), 2), "524288");
    EXPECT_EQ(list.GetItemText(Row("alpha"), 2), "");
    EXPECT_NE(list.GetItemText(Row("alpha"), 3).Find('/'), -1);

    // Status pane: folders count as entries; only while the data track is in front.
    EXPECT_EQ(List()->StatusTotalText(), "Dir: Total 5 file(s) (1.50 MB)");
    const int pane = Frame()->m_wndStatusBar.CommandToIndex(ID_INDICATOR_DIR);
    ASSERT_GE(pane, 0);
    Frame()->m_wndStatusBar.SetPaneText(pane, "");
    List()->UpdateStatusTotal();
    EXPECT_EQ(Frame()->m_wndStatusBar.GetPaneText(pane), "Dir: Total 5 file(s) (1.50 MB)");
    Doc()->m_nActivePage = 2;
    Frame()->m_wndStatusBar.SetPaneText(pane, "");
    List()->UpdateStatusTotal();
    EXPECT_EQ(Frame()->m_wndStatusBar.GetPaneText(pane), "");
    Doc()->m_nActivePage = 1;

    // Header clicks: ascending, descending, ascending again; the parent entry always first.
    struct Case {
        int column;
        int mode;
        Strings rows;
    } cases[] = {
        {0, 1, {"", "Mid.txt", "big.dat", "a long name with spaces.txt", "Beta", "alpha"}},
        {0, 0, {"", "alpha", "Beta", "a long name with spaces.txt", "big.dat", "Mid.txt"}},
        {2, 2, {"", "alpha", "Beta", "a long name with spaces.txt", "Mid.txt", "big.dat"}},
        {2, 3, {"", "big.dat", "Mid.txt", "a long name with spaces.txt", "alpha", "Beta"}},
        {1, 8, {"", "alpha", "Beta", "a long name with spaces.txt", "big.dat", "Mid.txt"}},
        {1, 10, {"", "Mid.txt", "big.dat", "a long name with spaces.txt", "Beta", "alpha"}},
        {4, 6, {"", "alpha", "Beta", "big.dat", "Mid.txt", "a long name with spaces.txt"}},
    };
    for (const Case& c : cases) {
        ClickHeader(c.column);
        EXPECT_EQ(List()->m_nSortMode, c.mode);
        EXPECT_EQ(Rows(), c.rows) << "mode " << c.mode;
    }
    EXPECT_EQ(CFileView::NextSortMode(3, 4), 5);
    EXPECT_EQ(CFileView::NextSortMode(3, 5), 4);

    // The root's list has no parent entry.
    Show(Root());
    EXPECT_EQ(Rows(), (Strings{"DOCS"}));
}

TEST_F(Editor, DoubleClickRenameAndTheTreesOwnCommands)
{
    CFileNode* abc = Add(Root(), "abc", true);
    Add(abc, "inner.txt");
    Add(Root(), "file.txt");
    Show(Root());
    EXPECT_EQ(Tree()->GetTreeCtrl().GetItemText(Tree()->GetTreeCtrl().GetRootItem()), "\\");

    // The tree refuses a change of case alone; the list allows it.
    Tree()->GetTreeCtrl().SelectItem(Tree()->FindItemOfNode(abc));
    VxAnswerDialog(IDD_RENAME, VxDialogScript().SetText(IDC_RENAME_TO, "ABC").Press(IDOK));
    VxAnswerMessageBoxId(IDS_RENAME_EXISTS, IDOK);
    Command(Tree(), ID_EDIT_RENAME);
    EXPECT_EQ(abc->LongName(), "abc");
    Show(Root());
    SelectRows({"abc"});
    VxAnswerDialog(IDD_RENAME, VxDialogScript().SetText(IDC_RENAME_TO, "ABC").Press(IDOK));
    Command(List(), ID_EDIT_RENAME);
    EXPECT_EQ(abc->LongName(), "ABC");
    EXPECT_EQ(Tree()->GetTreeCtrl().GetItemText(Tree()->FindItemOfNode(abc)), "ABC");
    EXPECT_TRUE(Doc()->IsModified());

    // The root cannot be renamed.
    Tree()->SelectRoot();
    VxAnswerMessageBoxId(IDS_RENAME_ROOT, IDOK);
    Command(Tree(), ID_EDIT_RENAME);

    // A new folder: size 72, read-only and directory, the time now as the nodes keep it (UTC).
    FILETIME before;
    GetSystemTimeAsFileTime(&before);
    VxAnswerDialog(IDD_CREATE_FOLDER, VxDialogScript().SetText(IDC_FOLDER_NAME, "New Folder").Press(IDOK));
    Tree()->CreateFolder();
    CFileNode* made = Root()->FindByPath("\\New Folder");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_nSizeLow, 72u);
    EXPECT_EQ(made->m_dwAttributes, 0x11u);
    const auto ticks = [](const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    EXPECT_LE(ticks(before) - 10000000ull * 5, ticks(made->m_ftLastWrite));
    EXPECT_LE(ticks(made->m_ftLastWrite), ticks(before) + 10000000ull * 5);
    EXPECT_NE(Tree()->FindItemOfNode(made), nullptr);
    // The same name again: the message with the typed name, nothing new.
    Tree()->SelectRoot();
    VxAnswerDialog(IDD_CREATE_FOLDER, VxDialogScript().SetText(IDC_FOLDER_NAME, "abc").Press(IDOK));
    VxAnswerAnyMessageBox(IDOK);
    VxAnswerMessageBoxContaining("Cannot create folder abc: The specified name already exists.", IDOK);
    Tree()->CreateFolder();
    EXPECT_TRUE(SawMessage(IDS_FOLDER_EXISTS));

    // A double click on a folder entry goes down, on the parent entry up.
    Show(Root());
    List()->GetListCtrl().SetItemState(Row("ABC"), LVIS_FOCUSED, LVIS_FOCUSED);
    NMHDR hdr{List()->m_hWnd, static_cast<UINT_PTR>(List()->GetDlgCtrlID()), static_cast<UINT>(NM_DBLCLK)};
    List()->GetParent()->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    EXPECT_EQ(List()->GetShownFolder(), abc);
    EXPECT_EQ(Rows(), (Strings{"", "inner.txt"}));
    List()->GetListCtrl().SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
    List()->GetParent()->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    EXPECT_EQ(List()->GetShownFolder(), Root());
}

// ---------------------------------------------------------------------------------------------
// Moving and copying

TEST_F(Editor, MoveAndCopyRulesMessagesAndResults)
{
    CFileNode* a = Add(Root(), "A", true);
    CFileNode* aSub = Add(a, "SUB", true);
    Add(aSub, "deep.txt");
    CFileNode* b = Add(Root(), "B", true);
    Add(b, "SUB", true);
    Add(Root(), "one.txt", false, 10);
    Add(Root(), "two.txt", false, 20);
    Add(b, "two.txt", false, 99);
    Show(Root());
    CDirView* tree = Tree();
    CTreeCtrl& tc = tree->GetTreeCtrl();

    // A folder onto its own subfolder or onto its parent: the message, nothing changes.
    for (CFileNode* target : {aSub, Root()}) {
        Show(Root());
        tc.SelectItem(tree->FindItemOfNode(a));
        VxAnswerDialog(IDD_MOVE, VxDialogScript().SetText(IDC_MOVE_TO, static_cast<LPCSTR>(target->GetFullPath())).Press(IDOK));
        VxAnswerMessageBoxId(IDS_MOVE_INTO_ITSELF, IDOK);
        tree->MoveOrCopy(DRAG_MOVE);
        EXPECT_EQ(a->m_pParent, Root());
    }
    EXPECT_EQ(VxUnusedAnswers(), 0);

    // The tree's Move whose From names a file (no tree item): its message, no change.
    Show(Root());
    tc.SelectItem(tree->FindItemOfNode(a));
    VxAnswerDialog(IDD_MOVE, VxDialogScript().SetText(IDC_MOVE_FROM, "\\one.txt").SetText(IDC_MOVE_TO, "\\B").Press(IDOK));
    VxAnswerMessageBoxId(IDS_MOVE_NOT_FOUND, IDOK);
    tree->MoveOrCopy(DRAG_MOVE);
    EXPECT_NE(Root()->FindByPath("\\one.txt"), nullptr);
    EXPECT_EQ(a->m_pParent, Root());
    // A To that names a file: the destination message.
    VxAnswerDialog(IDD_MOVE, VxDialogScript().SetText(IDC_MOVE_TO, "\\one.txt").Press(IDOK));
    VxAnswerMessageBoxId(IDS_MOVE_NO_FOLDER, IDOK);
    tree->MoveOrCopy(DRAG_MOVE);

    // Copy A into B: A's SUB merges into B's SUB.
    Show(Root());
    tc.SelectItem(tree->FindItemOfNode(a));
    VxAnswerDialog(IDD_MOVE, VxDialogScript().SetText(IDC_MOVE_TO, "\\B").Press(IDOK));
    tree->MoveOrCopy(DRAG_COPY);
    EXPECT_NE(Root()->FindByPath("\\B\\A\\SUB\\deep.txt"), nullptr);
    EXPECT_NE(Root()->FindByPath("\\A\\SUB\\deep.txt"), nullptr);

    // From the list: one.txt and two.txt to B; two.txt clashes, No skips it.
    Show(Root());
    SelectRows({"one.txt", "two.txt"});
    VxAnswerDialog(IDD_MOVE, VxDialogScript()
                                 .Do([](CWnd* d) {
                                     CString from;
                                     d->GetDlgItemText(IDC_MOVE_FROM, from);
                                     EXPECT_EQ(from, "one.txt two.txt ");
                                 })
                                 .SetText(IDC_MOVE_TO, "B")
                                 .Press(IDOK));
    VxAnswerDialog(IDD_CONFIRM_REPLACE, VxDialogScript().Press(IDNO));
    List()->MoveOrCopy(DRAG_MOVE);
    EXPECT_EQ(Rows(), (Strings{"A", "B", "two.txt"}));
    EXPECT_EQ(Root()->FindByPath("\\B\\two.txt")->m_nSizeLow, 99u);
    EXPECT_NE(Root()->FindByPath("\\B\\one.txt"), nullptr);
    // A From name that is not listed: the message with the folder's path.
    VxAnswerDialog(IDD_MOVE, VxDialogScript().SetText(IDC_MOVE_FROM, "nothere.txt").SetText(IDC_MOVE_TO, "B").Press(IDOK));
    VxAnswerMessageBoxContaining("Cannot move \\nothere.txt: Cannot find", IDOK);
    SelectRows({"two.txt"});
    List()->MoveOrCopy(DRAG_MOVE);
    EXPECT_EQ(VxUnusedAnswers(), 0);
}

TEST_F(Editor, DragDropsOnTheHighlightedFolderAndNothingWhereNoDropShows)
{
    CFileNode* a = Add(Root(), "A", true);
    CFileNode* b = Add(Root(), "B", true);
    Add(Root(), "one.txt", false, 10);
    Show(Root());
    CDirView* tree = Tree();
    CTreeCtrl& tc = tree->GetTreeCtrl();
    auto dragFromList = [&](std::vector<const char*> rows, const char* onto, WORD action, bool noDrop) {
        SelectRows(rows);
        Doc()->m_wDragSource = DRAG_FROM_LIST;
        Doc()->m_wDragAction = action;
        g_bInternalDrag = TRUE;
        g_bDragOverNoDrop = noDrop;
        List()->SetDropTarget(Row(onto));
        List()->DropOnTarget();
        EXPECT_FALSE(g_bInternalDrag);
        EXPECT_EQ(Doc()->m_wDragAction, DRAG_COPY);
    };
    // A release where the no-drop cursor showed drops nothing.
    dragFromList({"one.txt"}, "A", DRAG_MOVE, true);
    EXPECT_EQ(Rows(), (Strings{"A", "B", "one.txt"}));
    // With MouseAction on, No changes nothing; Yes copies.
    app->m_bConfirmMouseAction = TRUE;
    VxAnswerMessageBoxContaining("Do you wish to COPY the selected files or folders to \\A?", IDNO);
    dragFromList({"one.txt"}, "A", DRAG_COPY, false);
    EXPECT_EQ(a->m_Children.GetCount(), 0);
    VxAnswerMessageBoxId(IDS_ASK_COPY, IDYES);
    dragFromList({"one.txt"}, "A", DRAG_COPY, false);
    EXPECT_NE(Root()->FindByPath("\\A\\one.txt"), nullptr);
    EXPECT_NE(Root()->FindByPath("\\one.txt"), nullptr);
    app->m_bConfirmMouseAction = FALSE;
    // A drop on a file entry does nothing.
    dragFromList({"A"}, "one.txt", DRAG_MOVE, false);
    EXPECT_EQ(a->m_pParent, Root());

    // A folder dragged from the tree onto a list row: its old tree item goes with it.
    Show(Root());
    tree->m_hDragItem = tree->FindItemOfNode(a);
    Doc()->m_wDragSource = DRAG_FROM_TREE;
    Doc()->m_wDragAction = DRAG_MOVE;
    g_bInternalDrag = TRUE;
    g_bDragOverNoDrop = FALSE;
    List()->SetDropTarget(Row("B"));
    List()->DropOnTarget();
    EXPECT_EQ(a->m_pParent, b);
    HTREEITEM hRoot = tc.GetRootItem();
    std::vector<std::string> top;
    for (HTREEITEM h = tc.GetChildItem(hRoot); h; h = tc.GetNextSiblingItem(h)) {
        top.push_back(static_cast<LPCSTR>(tc.GetItemText(h)));
        EXPECT_NE(tree->NodeOf(h), a);
    }
    EXPECT_EQ(top, (Strings{"B"}));
    EXPECT_NE(tree->FindItemOfNode(a), nullptr);

    // From the tree onto a tree item: B (holding A) into a new C; the tree selects C.
    CFileNode* c = Add(Root(), "C", true);
    Show(Root());
    tree->m_hDragItem = tree->FindItemOfNode(b);
    Doc()->m_wDragSource = DRAG_FROM_TREE;
    Doc()->m_wDragAction = DRAG_MOVE;
    g_bInternalDrag = TRUE;
    tc.SelectDropTarget(tree->FindItemOfNode(c));
    tree->DropOnTarget();
    EXPECT_EQ(b->m_pParent, c);
    EXPECT_EQ(tree->NodeOf(tc.GetSelectedItem()), c);
    EXPECT_NE(tree->FindItemOfNode(a), nullptr);
    EXPECT_EQ(tc.GetDropHilightItem(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Delete

TEST_F(Editor, DeleteAsksAsTheSettingsSayAndWalksTheSelection)
{
    CFileNode* docs = Add(Root(), "DOCS", true);
    for (const char* n : {"f1", "f2", "f3", "f4"})
        Add(docs, n, false, 100);
    Add(docs, "SUB", true);
    Add(Root(), "top.txt");
    Show(docs);
    const DWORD total = Doc()->m_nTotalBlocks;
    // Positions 0 and 1 after the parent entry, Yes twice: both go.
    SelectRows({"f1", "f2"});
    VxAnswerDialog(IDD_DELETE, VxDialogScript().Press(IDOK));
    VxAnswerDialog(IDD_CONFIRM_FILE_DELETE, VxDialogScript().Press(IDYES), 2);
    Command(List(), ID_EDIT_DELETE);
    EXPECT_EQ(ChildNames(docs), (Strings{"f3", "f4", "SUB"}));
    EXPECT_EQ(Doc()->m_nTotalBlocks, total - 2);
    // Yes to All at the first: files and folders go without more questions; the parent entry
    // stays whatever.
    Show(docs);
    List()->SelectAll(TRUE);
    VxAnswerDialog(IDD_DELETE, VxDialogScript().Press(IDOK));
    VxAnswerDialog(IDD_CONFIRM_FOLDER_DELETE, VxDialogScript().Press(IDC_CONFIRM_YES_TO_ALL));
    Command(List(), ID_EDIT_DELETE);
    EXPECT_TRUE(docs->m_Children.IsEmpty());
    EXPECT_EQ(Root()->FindByPath("\\DOCS"), docs);
    EXPECT_EQ(VxUnusedAnswers(), 0);

    // The tree: a typed file path deletes that file after its confirmation.
    Show(Root());
    Tree()->GetTreeCtrl().SelectItem(Tree()->FindItemOfNode(docs));
    VxAnswerDialog(IDD_DELETE, VxDialogScript().SetText(IDC_DELETE_TEXT, "\\top.txt").Press(IDOK));
    VxAnswerDialog(IDD_CONFIRM_FILE_DELETE, VxDialogScript().Press(IDYES));
    Command(Tree(), ID_EDIT_DELETE);
    EXPECT_EQ(Root()->FindByPath("\\top.txt"), nullptr);
    EXPECT_EQ(Root()->FindByPath("\\DOCS"), docs);
    // A typed path that names nothing: message 563 with the lookup path.
    VxAnswerDialog(IDD_DELETE, VxDialogScript().SetText(IDC_DELETE_TEXT, "gone").Press(IDOK));
    VxAnswerMessageBoxContaining("Cannot delete DOCS\\gone: Cannot find", IDOK);
    Command(Tree(), ID_EDIT_DELETE);
    // The settings off: "\" empties the root without a question, the root item stays.
    app->m_bConfirmDirectoryDelete = FALSE;
    Doc()->m_SearchResultList.AddTail(docs);
    VxAnswerDialog(IDD_DELETE, VxDialogScript().SetText(IDC_DELETE_TEXT, "\\").Press(IDOK));
    Command(Tree(), ID_EDIT_DELETE);
    EXPECT_TRUE(Root()->m_Children.IsEmpty());
    EXPECT_NE(Tree()->GetTreeCtrl().GetRootItem(), nullptr);
    EXPECT_EQ(Tree()->GetTreeCtrl().GetChildItem(Tree()->GetTreeCtrl().GetRootItem()), nullptr);
    // The search results pointed at deleted nodes: they are gone.
    EXPECT_TRUE(Doc()->m_SearchResultList.IsEmpty());
    EXPECT_EQ(VxUnusedAnswers(), 0);
}

TEST_F(Editor, CancelAtTheThirdQuestionKeepsTheFirstTwoDeletions)
{
    for (const char* n : {"a", "b", "c", "d"})
        Add(Root(), n);
    Show(Root());
    List()->SelectAll(TRUE);
    VxAnswerDialog(IDD_DELETE, VxDialogScript().Press(IDOK));
    VxAnswerDialog(IDD_CONFIRM_FILE_DELETE, VxDialogScript().Press(IDYES), 2);
    VxAnswerDialog(IDD_CONFIRM_FILE_DELETE, VxDialogScript().Press(IDCANCEL));
    Command(List(), ID_EDIT_DELETE);
    EXPECT_EQ(ChildNames(Root()), (Strings{"c", "d"}));
    EXPECT_EQ(Rows(), (Strings{"c", "d"}));
}

// ---------------------------------------------------------------------------------------------
// Import Files and drops

TEST_F(Editor, ImportListingOrderAndAdd)
{
    const fs::path src = dir / "src";
    for (const char* f : {"zeta", "Alpha", "mid"})
        fs::create_directories(src / f);
    WriteFile(src / "b.txt", 30);
    WriteFile(src / "A.TXT", 10);
    WriteFile(src / "c d.txt", 20);
    WriteFile(src / "e.tar.gz", 50);
    WriteFile(src / "zeta" / "inside.txt", 5);
    // A sparse file of 5 GiB: shown with its whole size, refused at Add.
    {
        std::ofstream(src / "huge.img").close();
        fs::resize_file(src / "huge.img", 5ull << 30);
    }
    const std::string folder = src.string();
    auto rows = [](CWnd* d) {
        Strings r;
        auto* list = static_cast<CListCtrl*>(d->GetDlgItem(IDC_IMPORT_LIST));
        for (int i = 0; i < list->GetItemCount(); ++i)
            r.push_back(static_cast<LPCSTR>(list->GetItemText(i, 0)));
        return r;
    };
    auto click = [](CWnd* d, int column) {
        NMLISTVIEW nm{};
        nm.hdr = {d->GetDlgItem(IDC_IMPORT_LIST)->m_hWnd, IDC_IMPORT_LIST, static_cast<UINT>(LVN_COLUMNCLICK)};
        nm.iSubItem = column;
        d->SendMessage(WM_NOTIFY, IDC_IMPORT_LIST, reinterpret_cast<LPARAM>(&nm));
    };
    Add(Root(), "b.txt", false, 1);
    Add(Root(), "A.TXT", false, 1);
    Show(Root());
    VxDialogScript script;
    script.SetText(IDC_IMPORT_LOOK_IN, folder)
        .Do([&](CWnd* d) {
            EXPECT_EQ(rows(d), (Strings{"Alpha", "mid", "zeta", "A.TXT", "b.txt", "c d.txt", "e.tar.gz", "huge.img"}));
            auto* list = static_cast<CListCtrl*>(d->GetDlgItem(IDC_IMPORT_LIST));
            LVFINDINFO find{};
            find.flags = LVFI_STRING;
            find.psz = "huge.img";
            EXPECT_EQ(list->GetItemText(list->FindItem(&find), 1), "5368709120");
            click(d, 0);
            EXPECT_EQ(rows(d), (Strings{"huge.img", "e.tar.gz", "c d.txt", "b.txt", "A.TXT", "zeta", "mid", "Alpha"}));
            // By size (64 bits): folders first ascending, last descending; folders' own sizes
            // may be equal, and equal keys keep no order.
            click(d, 1);
            Strings r = rows(d);
            EXPECT_EQ(Strings(r.begin() + 3, r.end()), (Strings{"A.TXT", "c d.txt", "b.txt", "e.tar.gz", "huge.img"}));
            click(d, 1);
            r = rows(d);
            EXPECT_EQ(Strings(r.begin(), r.begin() + 5), (Strings{"huge.img", "e.tar.gz", "b.txt", "c d.txt", "A.TXT"}));
            EXPECT_EQ(Strings(r.begin() + 5, r.end()).size(), 3u);
            click(d, 0);
        })
        // Two names that exist: Yes to All at the first replaces both without a second question.
        .SelectItems(IDC_IMPORT_LIST, {2, 3, 4, 5, 7})
        .Select(IDC_PRIORITY, 0)
        .Press(IDC_IMPORT_ADD)
        .Press(IDOK);
    VxAnswerDialog(IDD_IMPORT_FILES, script);
    VxAnswerDialog(IDD_CONFIRM_REPLACE, VxDialogScript().Press(IDC_YES_TO_ALL));
    VxAnswerMessageBoxId(IDS_FILE_TOO_LARGE, IDOK);
    Doc()->SetModifiedFlag(FALSE);
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_IMPORT_FILES);
    EXPECT_EQ(VxUnusedAnswers(), 0);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(ChildNames(Root()), (Strings{"A.TXT", "b.txt", "c d.txt", "zeta"}));
    EXPECT_EQ(Root()->FindByPath("\\b.txt")->m_nSizeLow, 30u);
    EXPECT_NE(Root()->FindByPath("\\zeta\\inside.txt"), nullptr);
    EXPECT_EQ(Root()->FindByPath("\\zeta\\inside.txt")->m_nPriority, PRIORITY_FASTEST);
    EXPECT_NE(Tree()->FindItemOfNode(Root()->FindByPath("\\zeta")), nullptr);
    // Fastest Access: the command reassigned the positions, the fastest ones first.
    EXPECT_LT(Root()->FindByPath("\\c d.txt")->m_nRelBlock, Root()->FindByPath("\\zeta\\inside.txt")->m_nRelBlock + 1000);
    EXPECT_EQ(Doc()->m_PositionList.GetHeadNode()->m_nPriority, PRIORITY_FASTEST);
}

TEST_F(Editor, AnImportThatFailsKeepsAndShowsWhatItAdded)
{
    const fs::path src = dir / "src";
    WriteFile(src / "first.txt", 3);
    fs::create_directories(src / "clash");
    Add(Root(), "clash");   // a file where the folder would go
    Show(Root());
    // Files first (Name clicked), so the file is added before the folder fails.
    VxAnswerDialog(IDD_IMPORT_FILES, VxDialogScript()
                                         .SetText(IDC_IMPORT_LOOK_IN, src.string())
                                         .Do([](CWnd* d) {
                                             NMLISTVIEW nm{};
                                             nm.hdr = {d->GetDlgItem(IDC_IMPORT_LIST)->m_hWnd, IDC_IMPORT_LIST,
                                                       static_cast<UINT>(LVN_COLUMNCLICK)};
                                             d->SendMessage(WM_NOTIFY, IDC_IMPORT_LIST, reinterpret_cast<LPARAM>(&nm));
                                         })
                                         .SelectItems(IDC_IMPORT_LIST, {0, 1})
                                         .Press(IDC_IMPORT_ADD)
                                         .Press(IDOK));
    VxAnswerMessageBoxId(IDS_CANNOT_CREATE_FILE, IDOK);
    VxAnswerMessageBoxId(IDS_FAILED_CREATE_TREE, IDOK);
    Doc()->SetModifiedFlag(FALSE);
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_IMPORT_FILES);
    EXPECT_EQ(VxUnusedAnswers(), 0);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Rows(), (Strings{"clash", "first.txt"}));
}

TEST_F(Editor, FilesDroppedFromTheFileManagerGoToTheSelectedFolder)
{
    const fs::path src = dir / "drop";
    WriteFile(src / "one.txt", 4);
    WriteFile(src / "DOCS" / "x.txt", 4);
    WriteFile(src / "DOCS" / "y.txt", 4);
    {
        std::ofstream(src / "huge.img").close();
        fs::resize_file(src / "huge.img", 4ull << 30);
    }
    CFileNode* docs = Add(Root(), "DOCS", true);
    Add(docs, "old.txt");
    Doc()->SetPathName(Path("walk.vxm").c_str(), FALSE);
    WriteFile(Path("walk.vxm"), 1);
    Show(Root());
    // Nothing selected in the tree: the root, whichever entry was under the pointer.
    Tree()->GetTreeCtrl().SelectItem(nullptr);
    VxAnswerMessageBoxId(IDS_CANNOT_IMPORT_SELF, IDOK);
    VxAnswerMessageBoxId(IDS_FILE_TOO_LARGE, IDOK);
    VxDropFiles(List()->m_hWnd,
                {(src / "one.txt").string(), Path("walk.vxm"), (src / "huge.img").string(), (src / "DOCS").string(),
                 (src / "gone.txt").string()},
                POINT{5, 5});
    EXPECT_EQ(VxUnusedAnswers(), 0);
    EXPECT_EQ(ChildNames(Root()), (Strings{"DOCS", "one.txt"}));
    // The folder merged into the existing one, with one tree item.
    EXPECT_EQ(ChildNames(docs), (Strings{"old.txt", "x.txt", "y.txt"}));
    CTreeCtrl& tc = Tree()->GetTreeCtrl();
    int items = 0;
    for (HTREEITEM h = tc.GetChildItem(tc.GetRootItem()); h; h = tc.GetNextSiblingItem(h))
        ++items;
    EXPECT_EQ(items, 1);
    EXPECT_EQ(Rows(), (Strings{"DOCS", "one.txt"}));
    // MouseAction on, No: nothing is added.
    app->m_bConfirmMouseAction = TRUE;
    VxAnswerMessageBoxContaining("Do you wish to IMPORT the selected files or folders to \\?", IDNO);
    VxDropFiles(Tree()->m_hWnd, {(src / "DOCS" / "x.txt").string()}, POINT{5, 5});
    EXPECT_EQ(ChildNames(Root()), (Strings{"DOCS", "one.txt"}));
}

// ---------------------------------------------------------------------------------------------
// Select Files

TEST_F(Editor, SelectFilesWildcards)
{
    CFileNode* d = Add(Root(), "DIR", true);
    for (const char* n : {"ABC.TXT", "abc.doc", "AB.TXT", "A.X", "README", "AXYZ.TXT"})
        Add(Root(), n);
    Add(d, "IN.TXT");
    Show(Root());
    struct Case {
        const char* pattern;
        Strings selected;
    } cases[] = {
        {"*.*", {"DIR", "A.X", "AB.TXT", "abc.doc", "ABC.TXT", "AXYZ.TXT", "README"}},
        {"*", {"DIR", "README"}},
        {"*.txt", {"AB.TXT", "ABC.TXT", "AXYZ.TXT"}},
        {"A?C.*", {"abc.doc", "ABC.TXT"}},
        {"A??.*", {"A.X", "AB.TXT", "abc.doc", "ABC.TXT"}},
        {"\\*.X", {"A.X"}},
    };
    auto selected = [&] {
        Strings s;
        CListCtrl& list = List()->GetListCtrl();
        for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED))
            s.push_back(static_cast<LPCSTR>(list.GetItemText(i, 0)));
        return s;
    };
    for (const Case& c : cases) {
        List()->SelectAll(FALSE);
        VxAnswerDialog(IDD_SELECT_FILES,
                       VxDialogScript().SetText(IDC_SELECT_PATTERN, c.pattern).Press(IDC_SELECT_SELECT).Press(IDCANCEL));
        Frame()->SendMessage(WM_COMMAND, ID_EDIT_SELECT_FILES);
        EXPECT_EQ(selected(), c.selected) << c.pattern;
    }
    // Select then Deselect with one pattern leaves what it matched unselected; a pattern that
    // matches nothing says so on Select only; an empty pattern does nothing.
    List()->SelectAll(TRUE);
    VxAnswerMessageBoxId(IDS_NOTHING_SELECTED, IDOK);
    VxAnswerDialog(IDD_SELECT_FILES, VxDialogScript()
                                         .SetText(IDC_SELECT_PATTERN, "*.TXT")
                                         .Press(IDC_SELECT_SELECT)
                                         .Press(IDC_SELECT_DESELECT)
                                         .SetText(IDC_SELECT_PATTERN, "\\DIR\\*.*")
                                         .Press(IDC_SELECT_DESELECT)
                                         .SetText(IDC_SELECT_PATTERN, "*.none")
                                         .Press(IDC_SELECT_SELECT)
                                         .Press(IDC_SELECT_DESELECT)
                                         .SetText(IDC_SELECT_PATTERN, "")
                                         .Press(IDC_SELECT_SELECT)
                                         .Press(IDCANCEL));
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_SELECT_FILES);
    EXPECT_EQ(selected(), (Strings{"DIR", "A.X", "abc.doc", "README"}));
    EXPECT_EQ(VxUnusedAnswers(), 0);
    // In DIR the folder part of the pattern matches.
    Show(d);
    List()->SelectAll(FALSE);
    List()->SelectByPattern("\\DIR\\*.*", TRUE);
    EXPECT_EQ(selected(), (Strings{"IN.TXT"}));
}

// ---------------------------------------------------------------------------------------------
// Properties

TEST_F(Editor, PropertySheetsShowTheNodeAndWriteBackHiddenAndPriority)
{
    CFileNode* d = Add(Root(), "DIR", true);
    CFileNode* f = Add(Root(), "file.txt", false, 1234);
    Add(d, "x");
    Add(d, "y");
    CFileNode* sub = Add(d, "SUB", true);
    for (const char* n : {"1", "2", "3"})
        Add(sub, n);
    f->m_nRelBlock = 3000;
    Show(Root());
    struct Shown {
        CString name, size, position, from, accessed, contains;
        int readOnly = -1, priority = -1;
        BOOL priorityEnabled = TRUE;
    } shown;
    auto read = [&](CWnd* sheet) {
        CWnd* page = static_cast<CPropertySheet*>(sheet)->GetActivePage();
        page->GetDlgItemText(IDC_PROP_NAME, shown.name);
        page->GetDlgItemText(IDC_PROP_SIZE, shown.size);
        page->GetDlgItemText(IDC_PROP_POSITION, shown.position);
        page->GetDlgItemText(IDC_PROP_FROM, shown.from);
        page->GetDlgItemText(IDC_PROP_ACCESSED, shown.accessed);
        page->GetDlgItemText(IDC_PROP_CONTAINS, shown.contains);
        shown.readOnly = static_cast<int>(page->IsDlgButtonChecked(IDC_PROP_READONLY));
        auto* box = static_cast<CComboBox*>(page->GetDlgItem(IDC_PRIORITY));
        shown.priority = box->GetCurSel();
        shown.priorityEnabled = box->IsWindowEnabled();
    };
    SelectRows({"file.txt"});
    VxAnswerDialog("File Properties", VxDialogScript().Do(read).SetCheck(IDC_PROP_HIDDEN, 1).Press(IDOK));
    Doc()->SetModifiedFlag(FALSE);
    Command(List(), ID_EDIT_PROPERTIES);
    EXPECT_EQ(shown.name, "file.txt");
    EXPECT_EQ(shown.size, "1234 bytes");
    EXPECT_EQ(shown.position, "00:40:00 (MM:SS:FF)");
    EXPECT_EQ(shown.readOnly, 1);
    EXPECT_EQ(shown.priority, PRIORITY_NORMAL);
    EXPECT_NE(shown.from.Find("file.txt"), -1);
    EXPECT_TRUE(f->m_dwAttributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(f->m_nRelBlock, 3000u);
    EXPECT_EQ(FormatCDPosition(4574), "01:00:74 (MM:SS:FF)");

    // Cancel after changes leaves the node as it was.
    VxAnswerDialog("File Properties", VxDialogScript().SetCheck(IDC_PROP_HIDDEN, 0).Select(IDC_PRIORITY, 0).Press(IDCANCEL));
    Command(List(), ID_EDIT_PROPERTIES);
    EXPECT_TRUE(f->m_dwAttributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(f->m_nPriority, PRIORITY_NORMAL);

    // A new priority reorders the CD positions: the file goes first.
    VxAnswerDialog("File Properties", VxDialogScript().Select(IDC_PRIORITY, 0).Press(IDOK));
    Command(List(), ID_EDIT_PROPERTIES);
    EXPECT_EQ(f->m_nPriority, PRIORITY_FASTEST);
    POSITION pos = Doc()->m_PositionList.GetHeadPosition();
    CFileNode* first = nullptr;
    while (pos && !first)
        if (CFileNode* n = Doc()->m_PositionList.GetNextNode(pos); n && n->m_pParent)
            first = n;
    EXPECT_EQ(first, f);
    EXPECT_LT(f->m_nRelBlock, sub->m_nRelBlock);
    SelectRows({"file.txt"});

    // An imported file: already on the CD, access unknown, the priority fixed.
    f->m_bImported = 1;
    f->m_nAbsBlock = 4574;
    VxAnswerDialog("File Properties", VxDialogScript().Do(read).Press(IDCANCEL));
    Command(List(), ID_EDIT_PROPERTIES);
    EXPECT_EQ(shown.from, "Already written in CD");
    EXPECT_EQ(shown.accessed, "Unknown");
    EXPECT_EQ(shown.position, "01:00:74 (MM:SS:FF)");
    EXPECT_FALSE(shown.priorityEnabled);

    // A folder: what it holds below it, from the tree's command.
    Tree()->GetTreeCtrl().SelectItem(Tree()->FindItemOfNode(d));
    VxAnswerDialog("Folder Properties", VxDialogScript().Do(read).Press(IDCANCEL));
    Command(Tree(), ID_EDIT_PROPERTIES);
    EXPECT_EQ(shown.contains, "5 Files, 1 Folders");
    EXPECT_EQ(shown.name, "DIR");
    EXPECT_EQ(VxUnusedAnswers(), 0);
}

TEST_F(Editor, BrowseChoosesTheFolderThroughTheFolderBrowser)
{
    const fs::path src = dir / "src";
    WriteFile(src / "one.txt", 3);
    Show(Root());
    std::string shown;
    // The browser ends with Cancel first (nothing changes), then with the folder it was given.
    VxAnswerDialog(IDD_BROWSE_FOLDER, VxDialogScript().Press(IDCANCEL));
    // The home folder is one of the browser's drives.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir.c_str(), 1);
    VxAnswerDialog(IDD_BROWSE_FOLDER, VxDialogScript()
                                          .SelectTreeItem(IDC_BROWSE_TREE, "My Computer\\" + dir.string() + "/\\src")
                                          .Press(IDOK));
    VxAnswerDialog(IDD_IMPORT_FILES, VxDialogScript()
                                         .Press(IDC_IMPORT_BROWSE)
                                         .Press(IDC_IMPORT_BROWSE)
                                         .Do([&](CWnd* d) {
                                             auto* list = static_cast<CListCtrl*>(d->GetDlgItem(IDC_IMPORT_LIST));
                                             if (list->GetItemCount() > 0)
                                                 shown = static_cast<LPCSTR>(list->GetItemText(0, 0));
                                         })
                                         .Press(IDOK));
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_IMPORT_FILES);
    setenv("HOME", oldHome.c_str(), 1);
    EXPECT_EQ(VxUnusedAnswers(), 0);
    EXPECT_EQ(shown, "one.txt");
}
