// Documents and document templates: the life cycle of File New, Open, Save, Save As, the
// save-modified question and the recent-file list.
#pragma once

#include "platform/classlib/core/archive.h"
#include "platform/classlib/core/collections.h"
#include "platform/classlib/core/file.h"
#include "platform/classlib/gui/frame.h"
#include "platform/classlib/gui/view.h"

#include <vector>

// Ties data in memory to the windows that show it and the files that store it. A template holds
// the runtime classes of a document, its frame and its view. A document keeps a pointer back to
// its template, a list of its views, and the title, path and modified flag that opening, saving
// and closing work on. The recent-file list stands apart: it holds path names and moves them to
// and from the profile through ReadList and WriteList.
class CDocTemplate;
class CWinApp;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    // Returns a reference to the member, so the text changes with the next SetTitle; copy it to
    // keep the old title or to outlive the document.
    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // bAddToMRU defaults to TRUE, so a path that must stay out of the recent-file list needs an
    // explicit FALSE.
    virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    virtual POSITION GetFirstViewPosition() const;
    // Moves rPosition on through the reference. Start from GetFirstViewPosition and call this
    // while the position is not null.
    virtual CView* GetNextView(POSITION& rPosition) const;
    // By the library's convention pSender is skipped because it has already shown its own change;
    // null reaches all the views.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr);

    virtual void DeleteContents();
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
    virtual void OnCloseDocument();
    virtual void ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault);
    virtual CFile* GetFile(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError);
    // The counterpart of GetFile: a file obtained there is given back here, with bAbort set after
    // a failure. Override the two together if the file is not a plain CFile.
    virtual void ReleaseFile(CFile* pFile, BOOL bAbort);
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    // FALSE means the user cancelled or the save failed, so the caller must give up closing or
    // replacing the document.
    virtual BOOL SaveModified();
    virtual void PreCloseFrame(CFrameWnd* pFrame);
    virtual void OnChangedViewList();
    virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();
    virtual void UpdateFrameCounts();
    void Serialize(CArchive& ar) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    // Holds untyped pointers, so each entry has to be cast back to CView. The list does not own
    // the views.
    CPtrList m_viewList;
    BOOL m_bModified = FALSE;
    BOOL m_bAutoDelete = TRUE;
    BOOL m_bEmbedded = FALSE;

protected:
    afx_msg void OnFileClose();
    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();
    DECLARE_MESSAGE_MAP()
};

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    // The values number the fields of the document string from 0, so their order is fixed by the
    // resources: filterName is field 3 and filterExt field 4.
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    // Ordered from weakest to strongest, noAttempt being 0 and yesAlreadyOpen 5, so the best
    // template for a path is found by comparing values.
    enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };

    ~CDocTemplate() override;

    UINT m_nIDResource;
    // The template makes its objects from these classes, so each class needs dynamic creation and
    // a constructor without arguments.
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    CString m_strDocStrings;
    UINT m_nIDServerResource = 0;
    UINT m_nIDEmbeddingResource = 0;
    UINT m_nIDContainerResource = 0;
    CRuntimeClass* m_pOleFrameClass = nullptr;
    CRuntimeClass* m_pOleViewClass = nullptr;
    BOOL m_bAutoDelete = TRUE;

    virtual void LoadTemplate();
    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument* GetNextDoc(POSITION& rPos) const = 0;
    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);
    virtual BOOL GetDocString(CString& rString, enum DocStringIndex index) const;
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    // Belongs after CreateNewFrame and after the document has been loaded or reset, so that the
    // views first draw finished data.
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument* pDocument) = 0;
    virtual Confidence MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch);
    void SetContainerInfo(UINT nIDOleInPlaceContainer);
    void SetServerInfo(UINT nIDOleEmbedding, UINT nIDOleInPlaceServer = 0, CRuntimeClass* pOleFrameClass = nullptr,
                       CRuntimeClass* pOleViewClass = nullptr);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
};

// Implements the document walk and the open step that the base leaves pure, using one pointer
// where other templates would need a list.
class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                       CRuntimeClass* pViewClass);
    ~CSingleDocTemplate() override;

    void AddDocument(CDocument* pDoc) override;
    void RemoveDocument(CDocument* pDoc) override;
    POSITION GetFirstDocPosition() const override;
    CDocument* GetNextDoc(POSITION& rPos) const override;
    // New (no path) or Open: asks to save a modified document first; the first call creates the
    // frame and its views; a failed open keeps the document that was there.
    CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* pDocument) override;

protected:
    // Null while no document is registered.
    CDocument* m_pOnlyDoc = nullptr;
};

// The recent-file list: the newest first, in the profile section "Recent File List" with the
// entries "File1" .. "File<n>".
class CRecentFileList {
public:
    CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize, int nMaxDispLen = 30);
    virtual ~CRecentFileList() = default;

    int GetSize() const { return static_cast<int>(m_names.size()); }
    // The index must lie in 0 to GetSize() - 1. The cast turns -1 into the largest size_t, not
    // into the last entry.
    CString& operator[](int nIndex) { return m_names[static_cast<size_t>(nIndex)]; }
    virtual void Remove(int nIndex);
    virtual void Add(LPCTSTR lpszPathName);
    BOOL GetDisplayName(CString& strName, int nIndex, LPCTSTR lpszCurDir, int nCurDir, BOOL bAtLeastName = TRUE) const;
    virtual void UpdateMenu(CCmdUI* pCmdUI);
    virtual void ReadList();
    virtual void WriteList();

    UINT m_nStart;
    CString m_strSectionName;
    // A format taking the entry number, such as "File%d". Stored numbers run one ahead of indexes:
    // index 0 is File1.
    CString m_strEntryFormat;
    int m_nMaxDisplayLength;
    CString m_strOriginal;

protected:
    std::vector<CString> m_names;
};

// Splits "text|pattern|text|pattern||" into the toolkit's wildcard form.
CString VxFilterFromDocString(const CString& filterName, const CString& filterExt);
