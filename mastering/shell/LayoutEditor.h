// The layout editor of a data track: the folder tree and the file list of the explorer page, the
// drag of files and folders between them, the Move and Copy commands and the drops from the
// file manager. Both views change the layout only through the document's node operations.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "platform/classlib/gui/gui.h"

#include <cstdint>

class CFileView;
class CImportProgressDlg;

// The drag state's values in the document.
enum : WORD { DRAG_COPY = 1, DRAG_MOVE = 2 };
enum : WORD { DRAG_FROM_TREE = 1, DRAG_FROM_LIST = 2 };

// Results of one copy or move step.
enum : int {
    MOVECOPY_COPIED = 0,
    MOVECOPY_MOVED = 102,
    MOVECOPY_TOO_DEEP = 103,
    MOVECOPY_CANCELLED = 110,
    MOVECOPY_SKIPPED = 115,
    MOVECOPY_NO_NODE = 120,
};

// The folder tree: the root folder, labelled with the volume label, and every folder below it.
class CDirView : public CTreeView, public CLayoutTreeView {
    DECLARE_DYNCREATE(CDirView)
public:
    CDirView();
    ~CDirView() override;

    CVEXMARADoc* GetLayoutDocument() const { return dynamic_cast<CVEXMARADoc*>(GetDocument()); }

    // Building and look-up.
    void Refresh(CFileNode* pFolder);
    int RebuildTree();
    HTREEITEM InsertNodeItem(HTREEITEM hParent, CFileNode* pFolder, int nOpen) override;
    int FillChildren(HTREEITEM hItem, CFileNode* pFolder);
    void DeleteChildItems(HTREEITEM hItem);
    // Deletes an item and forgets it (and its children) as current, drag or drop item.
    void DeleteItem(HTREEITEM hItem);
    void ForgetItem(HTREEITEM hItem);
    void RefreshBranch(HTREEITEM hItem);
    HTREEITEM GetSelectedOrRoot() const;
    CFileNode* GetSelectedNode() const;
    CFileNode* NodeOf(HTREEITEM hItem) const;
    HTREEITEM FindItemFromItem(HTREEITEM hItem, LPCSTR pszPath) const;
    HTREEITEM FindItemByPath(HTREEITEM hItem, LPCSTR pszRelative) override;
    HTREEITEM FindItemOfNode(CFileNode* pFolder) const;
    BOOL SetChildItemText(HTREEITEM hItem, CFileNode* pNode);
    void SelectChildNode(CFileNode* pNode);
    void SelectRoot();

    // Commands.
    void CreateFolder();
    void ExpandBranch();
    void ExpandAll();
    void CollapseBranch();
    void ExpandItemRecursive(HTREEITEM hItem);
    void MoveOrCopy(WORD wAction);
    void AfterMoveCopy(CFileNode* pOldParent, HTREEITEM hDest, int nResult);
    // Adds the paths dropped from the file manager to the selected folder.
    void ImportDroppedFiles(HDROP hDrop);
    void DropOnTarget();

    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDraw(CDC*) override {}

    // The drag state of this view.
    HTREEITEM m_hCurrentItem;
    HTREEITEM m_hDragItem;
    HTREEITEM m_hDropItem;
    CString m_strDragStatusName;

protected:
    CFileView* FileView() const;
    CImageList m_ImageList;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg void OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnDelete();
    afx_msg void OnRename();
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnMove();
    afx_msg void OnCopy();
    afx_msg void OnProperties();
    DECLARE_MESSAGE_MAP()
};

// The file list: the parent entry, the folders and the files of the folder chosen in the tree.
class CFileView : public CListView {
    DECLARE_DYNCREATE(CFileView)
public:
    CFileView();
    ~CFileView() override;

    CVEXMARADoc* GetLayoutDocument() const { return dynamic_cast<CVEXMARADoc*>(GetDocument()); }

    void Refresh(CFileNode* pFolder);
    int FillList(CFileNode* pFolder);
    void AddNodeItem(CFileNode* pNode, int& nIndex, int nImage);
    void UpdateStatusTotal();
    // The status pane's text while the data track is in front (the document's idle update).
    void UpdateStatusTotal(CCmdUI* pCmdUI);
    CString StatusTotalText() const;
    static int CompareItems(const CFileNode* a, const CFileNode* b, int nMode);
    static int CALLBACK CompareCallback(LPARAM a, LPARAM b, LPARAM nMode);
    // The sort mode after a click on a column's header.
    static int NextSortMode(int nColumn, int nMode);
    void SortList();
    void SelectAll(BOOL bSelect);
    void SelectItem(int nIndex, BOOL bSelect);
    int FindItemByName(LPCSTR pszName) const;
    void SelectByPattern(LPCSTR pszPattern, BOOL bSelect);
    // Selects the entries a text names, names split at each blank; at a name not listed it shows
    // the message with the folder's path and the name, and returns FALSE.
    BOOL SelectNamed(const CString& strNames, UINT nNotFound);
    void SetDropTarget(int nIndex);
    CFileNode* NodeAt(int nIndex) const;
    CFileNode* GetShownFolder() const { return m_pFolder; }

    // Copy and move of the drag source's nodes into a folder; the last step's result.
    int CopySelection(CFileNode* pDest);
    int MoveSelection(CFileNode* pDest);
    int CopyNode(CFileNode* pNode, CFileNode* pDest, CImportProgressDlg* pDlg);
    void MoveOrCopy(WORD wAction);
    void DropOnTarget();

    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDraw(CDC*) override {}

    CFileNode* m_pFolder;
    uint64_t m_nTotalBytes;
    DWORD m_nEntryCount;
    CString m_strDragStatusName;
    int m_nSortMode;
    int m_nDragItem;
    int m_nDropItem;

protected:
    void InitColumns();
    // The sources of a copy or move, in order: the selected entries, or the tree's drag item.
    CFileNode* FirstSource(int& nPos) const;
    CFileNode* NextSource(int& nPos) const;
    CImageList m_NormalImages;
    CImageList m_SmallImages;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg void OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDblClk(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnDelete();
    afx_msg void OnRename();
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnCopy();
    afx_msg void OnMove();
    afx_msg void OnProperties();
    DECLARE_MESSAGE_MAP()
};

// The cursor shown while the pointer stands over neither view: a release there drops nothing.
extern BOOL g_bDragOverNoDrop;

// The editor's shared helpers (LayoutDrag.cpp).
CString NodePath(const CFileNode* pNode);
// A message box of a string with %1 filled.
int EditorMessage(UINT nID, LPCSTR pszArg, UINT nType);
// The search result window points into the tree: it goes when nodes are deleted or moved.
void ForgetSearchResults(CVEXMARADoc* pDoc);
// Whether the drop confirmation setting is on.
BOOL AskMouseActions();
// A renamed node takes its sorted places again: the folder list and its folder's child list.
void ResortRenamedNode(CVEXMARADoc* pDoc, CFileNode* pNode, CFileNode* pFolder);
// The folder's CD path and a name with one backslash between them.
CString JoinCDPath(const CString& strFolder, const CString& strName);

template <class T>
int CompareValues(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

inline int CompareFileTimes(const FILETIME& a, const FILETIME& b)
{
    if (a.dwHighDateTime != b.dwHighDateTime)
        return CompareValues(a.dwHighDateTime, b.dwHighDateTime);
    return CompareValues(a.dwLowDateTime, b.dwLowDateTime);
}
