// The Search dialog, and the window that lists the files a search found.
#pragma once

#include "mastering/model/FileNodeList.h"
#include "platform/classlib/gui/gui.h"

class CMainFrame;
class CVEXMARADoc;

class CSearchDlg : public CDialog {
public:
    explicit CSearchDlg(CWnd* pParent);

    int m_bAllSubdirectories;
    CString m_strSearchFor;
    CString m_strStartFrom;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

class CSearchResultView : public CListView {
    DECLARE_DYNCREATE(CSearchResultView)
public:
    CSearchResultView();

    // 0, or -1 when filling stopped on an exception.
    int SetResults(CFileNodeList* pList);
    static int CALLBACK CompareItems(LPARAM lParam1, LPARAM lParam2, LPARAM lMode);
    void OnDraw(CDC*) override {}

    int m_nSortMode;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult);
    CImageList m_ImageListLarge;
    CImageList m_ImageListSmall;
    DECLARE_MESSAGE_MAP()
};

class CSearchResultFrame : public CMiniFrameWnd {
    DECLARE_DYNCREATE(CSearchResultFrame)
public:
    CSearchResultFrame();

    void SetResults(CFileNodeList* pList);
    // Empties the rows: the nodes they stood for may be gone.
    void ClearResults();

    CSearchResultView* m_pView;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()
};

// Shows the list in the main frame's search result window, opening it when none is open.
void ShowSearchResults(CMainFrame* pFrame, CFileNodeList* pList, const CString& strTitle);
// The layout of the document changed: the rows and the result list no longer stand.
void ClearSearchResults(CVEXMARADoc* pDoc);
