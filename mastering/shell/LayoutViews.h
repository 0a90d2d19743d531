// The page views of the layout panes: the folder tree and the file list of the data track, the
// audio track list, the Volume Info and Options forms and the image file form. Each is a view of
// the layout document, created by a pane with the main frame's creation context.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/iso/DataTrack.h"
#include "platform/classlib/gui/gui.h"

// The audio track list and the forms of the data track have their own files.
#include "mastering/shell/AudioView.h"
#include "mastering/shell/DataTrackForms.h"

class CFileView;

// The folder tree: the root folder and its folders.
class CDirView : public CTreeView, public CLayoutTreeView {
    DECLARE_DYNCREATE(CDirView)
public:
    CDirView();

    CVEXMARADoc* GetLayoutDocument() const { return dynamic_cast<CVEXMARADoc*>(GetDocument()); }
    // Fills the tree anew from the root folder and selects the folder (the root when null or
    // no longer in the tree).
    void Refresh(CFileNode* pSelect);
    CFileNode* GetSelectedNode() const;
    void SelectRoot();
    void ExpandBranch();
    void ExpandAll();
    void CollapseBranch();

    // CLayoutTreeView
    HTREEITEM FindItemByPath(HTREEITEM hParent, LPCSTR pszName) override;
    HTREEITEM InsertNodeItem(HTREEITEM hParent, CFileNode* pFolder, int nFlags) override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    void InsertFolders(HTREEITEM hParent, CFileNode* pFolder, CFileNode* pSelect, HTREEITEM& hSelect);
    void ExpandAllBelow(HTREEITEM hItem, UINT nCode);
    CFileView* FileView() const;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
    BOOL m_bFilling;
    DECLARE_MESSAGE_MAP()
};

// The file list: the files and folders of the folder chosen in the tree.
class CFileView : public CListView {
    DECLARE_DYNCREATE(CFileView)
public:
    CFileView();

    CVEXMARADoc* GetLayoutDocument() const { return dynamic_cast<CVEXMARADoc*>(GetDocument()); }
    void Refresh(CFileNode* pFolder);
    CFileNode* GetShownFolder() const { return m_pFolder; }
    // "Dir: Total %d file(s) (%.2f MB)" of the folder shown, into the status pane.
    void UpdateStatusTotal(CCmdUI* pCmdUI);

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    CFileNode* m_pFolder;
    DECLARE_MESSAGE_MAP()
};
