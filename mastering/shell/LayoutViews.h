// The page views of the layout panes: the folder tree and the file list of the data track, the
// audio track list, the Volume Info and Options forms and the image file form. Each is a view of
// the layout document, created by a pane with the main frame's creation context.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/iso/DataTrack.h"
#include "platform/classlib/gui/gui.h"

// The folder tree and the file list of the data track.
#include "mastering/shell/LayoutEditor.h"

// The audio track list.
class CAudioView : public CListView {
    DECLARE_DYNCREATE(CAudioView)
public:
    CAudioView();

    CVEXMARADoc* GetLayoutDocument() const { return dynamic_cast<CVEXMARADoc*>(GetDocument()); }
    void Refresh();
    void UpdateStatusTotal(CCmdUI* pCmdUI);

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    DECLARE_MESSAGE_MAP()
};

// The Volume Info form: the identification fields of the volume descriptors.
class CCDPropView : public CFormView {
    DECLARE_DYNCREATE(CCDPropView)
public:
    CCDPropView();

    CVEXMARADoc* GetLayoutDocument() const { return dynamic_cast<CVEXMARADoc*>(GetDocument()); }
    void LoadVolumeInfo();
    BOOL IsVolumeInfoChanged();
    void StoreVolumeInfo();

    void OnInitialUpdate() override;

protected:
    // The texts as the form shows them, one per field.
    void ReadForm(CString* pTexts);
    void DoDataExchange(CDataExchange* pDX) override;
};

// The Options form: the file names, the sector format and the file dates of the data track.
class CAdvPropView : public CFormView {
    DECLARE_DYNCREATE(CAdvPropView)
public:
    CAdvPropView();

    CVEXMARADoc* GetLayoutDocument() const { return dynamic_cast<CVEXMARADoc*>(GetDocument()); }
    void LoadFromDocument();
    BOOL IsOptionsChanged();
    void StoreToDocument();
    BOOL ParseSpecificDate();

    void OnInitialUpdate() override;

    CString m_strSpecificDate;
    CString m_strSpecificTime;
    BYTE m_nFileNameOption;
    BYTE m_nSectorMode;
    BYTE m_nDateOption;
    FILETIME m_ftSpecificDate;

protected:
    void ReadButtons();
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnDateFocus();
    DECLARE_MESSAGE_MAP()
};

// The image file form: the real image file of a layout and what it holds.
class CImageFileView : public CFormView, public CImageFileSource {
    DECLARE_DYNCREATE(CImageFileView)
public:
    CImageFileView();

    CVEXMARADoc* GetLayoutDocument() const { return dynamic_cast<CVEXMARADoc*>(GetDocument()); }
    CString GetImageFileName() override;
    void DetectContents(LPCSTR pszPath) override;

    void OnInitialUpdate() override;

protected:
    afx_msg void OnBrowse();
    afx_msg void OnDetectContents();
    DECLARE_MESSAGE_MAP()
};
