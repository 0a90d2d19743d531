// The forms of a data track's layout pane: Volume Info (the identification fields of the volume
// descriptors), Options (file names, sector format, file dates) and Image File (a real image file
// and what it holds).
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/iso/DataTrack.h"
#include "platform/classlib/gui/gui.h"

class CCDPropView : public CFormView {
    DECLARE_DYNCREATE(CCDPropView)
public:
    CCDPropView();

    CVEXMARADoc* GetLayoutDocument() const { return dynamic_cast<CVEXMARADoc*>(GetDocument()); }
    void LoadVolumeInfo();
    // Nonzero when a field differs from the primary descriptor (the texts are read unchecked).
    BOOL IsVolumeInfoChanged();
    // Checks the fields and writes them into both descriptors; FALSE (its message shown, the
    // descriptors as they were) when a field fails its check.
    BOOL StoreVolumeInfo();
    // The checks alone; FALSE after the message of the first field that fails.
    BOOL ValidateVolumeInfo();
    void FilterDateKey(UINT nID);
    void FilterTimeKey(UINT nID);

    void OnInitialUpdate() override;

    CString m_strAbstractFile;
    CString m_strApplication;
    CString m_strBibliographicFile;
    CString m_strCopyrightFile;
    CString m_strCreationDate;
    CString m_strCreationTime;
    CString m_strEffectiveDate;
    CString m_strEffectiveTime;
    CString m_strExpirationDate;
    CString m_strExpirationTime;
    CString m_strModificationDate;
    CString m_strModificationTime;
    CString m_strPreparer;
    CString m_strPublisher;
    CString m_strSystem;
    CString m_strVolume;
    CString m_strVolumeSet;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The texts as the controls hold them, without the checks.
    void ReadControls();
    afx_msg void OnDestroy();
    // While the fields are put into the boxes, the typing filters keep still.
    BOOL m_bLoading = FALSE;
    DECLARE_MESSAGE_MAP()
};

class CAdvPropView : public CFormView {
    DECLARE_DYNCREATE(CAdvPropView)
public:
    CAdvPropView();

    CVEXMARADoc* GetLayoutDocument() const { return dynamic_cast<CVEXMARADoc*>(GetDocument()); }
    void LoadFromDocument();
    BOOL IsOptionsChanged();
    // FALSE, storing nothing, when the specific date or time is invalid (its message shown).
    BOOL StoreToDocument();
    BOOL ParseSpecificDate();

    void OnInitialUpdate() override;

    CString m_strSpecificDate;
    CString m_strSpecificTime;
    BYTE m_nFileNameOption;
    BYTE m_nSectorMode;
    BYTE m_nDateOption;
    FILETIME m_ftSpecificDate;

protected:
    BOOL ParseDate(BOOL bTell);
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnDestroy();
    afx_msg void OnDateFocus();
    afx_msg void OnFileNameButton(UINT nID);
    afx_msg void OnSectorButton(UINT nID);
    afx_msg void OnDateButton(UINT nID);
    DECLARE_MESSAGE_MAP()
};

class CImageFileView : public CFormView, public CImageFileSource {
    DECLARE_DYNCREATE(CImageFileView)
public:
    CImageFileView();

    CVEXMARADoc* GetLayoutDocument() const { return dynamic_cast<CVEXMARADoc*>(GetDocument()); }
    CString GetImageFileName() override;
    void DetectContents(LPCSTR pszPath) override;

    void OnInitialUpdate() override;

    CString m_strCDType;
    CString m_strContents;
    CString m_strCreationDate;
    CString m_strVolumeName;
    CString m_strImageFileName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void ShowInfo();
    afx_msg void OnDestroy();
    afx_msg void OnBrowse();
    afx_msg void OnDetectContents();
    DECLARE_MESSAGE_MAP()
};

// Stores the two forms of the document before its layout is written: FALSE when a Volume Info
// field or the specific date fails its check (the message shown, nothing of that form stored).
BOOL CommitLayoutForms(CVEXMARADoc* pDoc);

// A page view that goes away while it is the frame's active view hands that role back to the main
// view, so that the frame keeps an active document for its commands and title.
void HandBackActiveView(CView* pView);
