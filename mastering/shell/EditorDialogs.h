// The layout editor's dialogs: Delete with its two confirmations, Import Files, Select Files, and
// the file and folder property sheets.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "platform/classlib/gui/gui.h"

#include <cstdint>
#include <list>
#include <memory>

class CDirView;
class CFileView;
class CImportProgressDlg;

// ---------------------------------------------------------------------------------------------
// Delete

// Confirm File Delete: 6 Yes, 107 Yes to All, 7 No, 2 Cancel.
class CConfirmDeleteDlg : public CDialog {
public:
    explicit CConfirmDeleteDlg(CWnd* pParent);
    void SetName(LPCSTR pszName) { m_strName = pszName; }
    CString m_strName;
    CString m_strCaption;
    CString m_strPrompt;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CConfirmFolderDeleteDlg : public CDialog {
public:
    explicit CConfirmFolderDeleteDlg(CWnd* pParent);
    void SetName(LPCSTR pszName) { m_strName = pszName; }
    CString m_strName;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// The Delete dialog and the whole delete operation of the tree and of the list.
class CDeleteDlg : public CDialog {
public:
    CDeleteDlg(CWnd* pParent, CVEXMARADoc* pDoc);

    BOOL RunForTree(CDirView* pTree, HTREEITEM hItem);
    BOOL RunForList(CFileView* pList, HTREEITEM hFolderItem);
    void DeleteSelectedFolder(CDirView* pTree);
    void DeleteSelectedItems(CFileView* pList, CDirView* pTree);
    int DeleteTreeItem(HTREEITEM hItem, CDirView* pTree);
    int DeleteListItem(int nIndex, CFileView* pList);

    CString m_strCurrentFolder;
    CString m_strDelete;
    BOOL m_bDeleted;
    CVEXMARADoc* m_pDoc;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // The answer of a confirmation, or Yes when its setting is off.
    int ConfirmFile(const CString& strPath);
    int ConfirmFolder(const CString& strPath);
    void DeleteFileNode(CFileNode* pNode);
};

// ---------------------------------------------------------------------------------------------
// Import Files

// One listed directory entry; sizes in 64 bits.
struct ImportEntry {
    WIN32_FIND_DATAA find;
    uint64_t Size() const { return (static_cast<uint64_t>(find.nFileSizeHigh) << 32) | find.nFileSizeLow; }
    BOOL IsFolder() const { return (find.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// The listing order of the dialog's modes 0 to 5 (folders first in the even ones).
int CompareImportEntries(const ImportEntry* a, const ImportEntry* b, int nMode);
int NextImportSortMode(int nColumn, int nMode);
// "%llu" of a listed file's size; empty for a folder.
CString ImportSizeText(const ImportEntry& e);

class CImportFilesDlg : public CDialog {
public:
    explicit CImportFilesDlg(CWnd* pParent = nullptr);
    ~CImportFilesDlg() override;

    int FillList(const CString& strFolder);
    BOOL AddListItem(const WIN32_FIND_DATAA& fd, int& nIndex);
    void FreeItemData();
    void SortList();

    CString m_strCurrentFolder;
    int m_nSortMode;
    BOOL m_bNonNormalPriority;

protected:
    BOOL OnInitDialog() override;
    void InitColumns();
    CString PathOf(const CString& strName) const;
    void AddToLookIn(const CString& strFolder, BOOL bSelect);

    afx_msg void OnBrowse();
    afx_msg void OnLookInSelChange();
    afx_msg void OnLookInEditChange();
    afx_msg void OnListDblClk(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnAdd();
    afx_msg void OnHelp();
    afx_msg void OnDestroy();

    CListCtrl m_List;
    CComboBox m_LookIn;
    CComboBox m_Priority;
    CImageList m_LargeImages;
    CImageList m_SmallImages;
    std::list<std::unique_ptr<ImportEntry>> m_Items;
    DECLARE_MESSAGE_MAP()
};

// Adds one disk entry, a file or a folder with everything below it, to the folder of a tree item,
// as Import Files and the drops do: ADD_NEXT to go on, ADD_STOP (cancelled or refused) or
// ADD_FAILED (no node: message 33 is the caller's).
enum { ADD_NEXT, ADD_STOP, ADD_FAILED };
int AddDiskEntry(CVEXMARADoc* pDoc, CDirView* pTree, HTREEITEM hTarget, const CString& strPath, BYTE nPriority,
                 CWnd* pParent, CImportProgressDlg* pDlg);

// Runs the Import Files command on the document (the document's command handler calls it).
void RunImportFiles(CVEXMARADoc* pDoc);

// ---------------------------------------------------------------------------------------------
// Select Files

class CSelectFilesDlg : public CDialog {
public:
    explicit CSelectFilesDlg(CWnd* pOwner);
    CString m_strPattern;
    CWnd* m_pOwner;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void Apply(BOOL bSelect);
    afx_msg void OnSelect();
    afx_msg void OnDeselect();
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

void RunSelectFiles(CVEXMARADoc* pDoc);

// ---------------------------------------------------------------------------------------------
// Properties

// "%02lu:%02lu:%02lu (MM:SS:FF)" of a block.
CString FormatCDPosition(DWORD nBlock);
// The three priority entries, their values as item data, the node's selected.
void FillPriorityBox(CComboBox& box, int nSelect);

class CPropPageFileProp : public CPropertyPage {
    DECLARE_DYNCREATE(CPropPageFileProp)
public:
    CPropPageFileProp();
    CFileNode* m_pNode;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    CStatic m_Icon;
    CComboBox m_Priority;
};

class CPropPageDirProp : public CPropertyPage {
    DECLARE_DYNCREATE(CPropPageDirProp)
public:
    CPropPageDirProp();
    CFileNode* m_pNode;
    // What the folder holds below it: the node shown is a copy without its children.
    DWORD m_nFiles = 0;
    DWORD m_nFolders = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    CComboBox m_Priority;
};

class CPropSheetFileProp : public CPropertySheet {
    DECLARE_DYNAMIC(CPropSheetFileProp)
public:
    CPropSheetFileProp(UINT nIDCaption, CWnd* pParent, UINT iSelectPage);
    CPropPageFileProp m_Page;
    CFileNode* m_pNode;
    // Hands the node to the page before the page opens.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CPropSheetDirProp : public CPropertySheet {
    DECLARE_DYNAMIC(CPropSheetDirProp)
public:
    CPropSheetDirProp(UINT nIDCaption, CWnd* pParent, UINT iSelectPage);
    CPropPageDirProp m_Page;
    CFileNode* m_pNode;
    // Hands the node to the page before the page opens.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// Shows a node in its property sheet over the view and writes Hidden and the priority back
// after OK; TRUE when the priority changed (the CD positions were reassigned).
BOOL ShowNodeProperties(CVEXMARADoc* pDoc, CFileNode* pNode, CWnd* pParent);
