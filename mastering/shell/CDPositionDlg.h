// The CD position editor: the files and folders of a layout in the order their data is laid out,
// in three priority groups; rows are dragged to a new place or onto another priority.
#pragma once

#include "mastering/model/FileNodeList.h"
#include "platform/classlib/gui/gui.h"

class CVEXMARADoc;

// A priority list: a right-button press goes to the dialog, which asks where to move the rows.
class CPositionList : public CListCtrl {
protected:
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CFilePositionDlg : public CDialog {
public:
    CFilePositionDlg(CVEXMARADoc* pDoc, CWnd* pParent);
    ~CFilePositionDlg() override;

    void Fill(int nPriority);
    void Open(int nPriority);
    // Moves the open list's selected rows next to row nTarget.
    void Move(int nTarget, BOOL bBefore);
    // Gives the open list's selected rows the priority of folder nFolder.
    void ChangePriority(int nFolder);
    void SelectByPattern(LPCSTR pszPattern, BOOL bSelect);
    // The right-button question at a point of the dialog's client area.
    void AskMoveAt(CPoint point);
    void BeginDrag();
    void DragMoveTo(CPoint point);
    void DropAt(CPoint point);

    CListCtrl m_FolderList;
    CVEXMARADoc* m_pDoc;
    CImageList m_ImageListLarge;
    CImageList m_ImageListSmall;
    CPositionList m_Lists[3];
    CFileNodeList m_Nodes[3];
    int m_nOpen;
    int m_nTarget;
    CPoint m_ptLine;
    int m_bInsertBefore;
    int m_nHighlight;
    DWORD m_nFirstBlock;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void Close(int nResult);
    void InsertRow(int nPriority, int nIndex, CFileNode* pNode);
    void SetPositionText(int nPriority, int nIndex, CFileNode* pNode);
    void DrawInsertLine(int nTarget, CPoint point);
    void Highlight(int nFolder);
    int SelectedCount() const;
    afx_msg void OnSelect();
    afx_msg void OnHelp();
    afx_msg void OnDestroy();
    afx_msg void OnFolderDblClk(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginDrag(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// "File Move In CD Position": IDC_MOVE_BEFORE, IDC_MOVE_AFTER or IDCANCEL.
class CFileMoveDlg : public CDialog {
public:
    explicit CFileMoveDlg(CWnd* pParent);
    CString m_strPrompt;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnBefore();
    afx_msg void OnAfter();
    DECLARE_MESSAGE_MAP()
};
