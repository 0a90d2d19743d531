// Documents, document templates and the recent-file list.
#include "platform/classlib/gui/src/wndimpl.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

// The name the user sees for a document's file: its file name with extension.
CString FileTitleOf(const CString& path)
{
    std::string p = static_cast<LPCSTR>(path);
    // The cut is at the last slash: "/home/docs/a.txt" gives "a.txt", a path without a slash comes
    // back whole, and an empty path gives an empty title.
    size_t slash = p.find_last_of('/');
    return CString((slash == std::string::npos ? p : p.substr(slash + 1)).c_str());
}

// Makes a path absolute against the current directory and folds "." and ".." by text alone, so
// "/a/b/../c.txt" becomes "/a/c.txt". The file need not exist and symbolic links are not resolved.
// Document paths and recent-file entries both pass through here, which is what lets them be
// compared as plain strings. Null or empty input gives an empty string.
CString FullPath(LPCTSTR path)
{
    if (!path || !*path)
        return CString();
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec)
        return CString(path);
    return CString(abs.lexically_normal().string().c_str());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CDocument

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
    ON_COMMAND(ID_FILE_SAVE, OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    // Views outlive their document only by mistake; they no longer point at it.
    POSITION pos = m_viewList.GetHeadPosition();
    while (pos) {
        auto* v = static_cast<CView*>(m_viewList.GetNext(pos));
        v->m_pDocument = nullptr;
    }
    m_viewList.RemoveAll();
    // The template must forget the document here, or a CSingleDocTemplate would keep a dangling
    // m_pOnlyDoc and try to use it again on the next open.
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle)
{
    m_strTitle = lpszTitle ? lpszTitle : "";
    UpdateFrameCounts();
}

// The path is stored first because the title is derived from it. The recent-file list receives the
// full path, not the caller's spelling.
void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    m_strPathName = FullPath(lpszPathName);
    SetTitle(FileTitleOf(m_strPathName));
    if (bAddToMRU && AfxGetApp())
        AfxGetApp()->AddToRecentFileList(m_strPathName);
}

BOOL CDocument::IsModified() { return m_bModified; }
void CDocument::SetModifiedFlag(BOOL bModified) { m_bModified = bModified; }

void CDocument::AddView(CView* pView)
{
    // A view is listed at most once, so adding it again neither moves it nor triggers a second
    // round of title updates.
    if (!pView || m_viewList.Find(pView))
        return;
    m_viewList.AddTail(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

// Removing the last view of an auto-delete document ends in OnCloseDocument, which deletes the
// document. Callers must not touch it after this returns unless they cleared m_bAutoDelete first,
// as OnCloseDocument does.
void CDocument::RemoveView(CView* pView)
{
    POSITION pos = m_viewList.Find(pView);
    if (!pos)
        return;
    m_viewList.RemoveAt(pos);
    pView->m_pDocument = nullptr;
    // This stays the last statement, since the object may no longer exist when it returns.
    OnChangedViewList();
}

POSITION CDocument::GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    return static_cast<CView*>(const_cast<CPtrList&>(m_viewList).GetNext(rPosition));
}

// The sender is skipped because it is taken to show its own change already; a null sender reaches
// all views. The position moves on before OnUpdate runs.
void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* v = GetNextView(pos);
        if (v != pSender)
            v->OnUpdate(pSender, lHint, pHint);
    }
}

// A hook for derived documents to drop their data. It runs before a new or loaded document, again
// after a failed load, and on closing, so an override has to cope with data that is already empty
// or half loaded.
void CDocument::DeleteContents() {}

// Resets contents, path and modified flag but leaves the title alone; CSingleDocTemplate sets the
// default title before calling this.
BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// On success the caller owns the CFile and hands it back through ReleaseFile. On failure the
// result is null and the reason is in pError.
CFile* CDocument::GetFile(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    auto* f = new CFile;
    if (!f->Open(lpszFileName, nOpenFlags, pError)) {
        delete f;
        return nullptr;
    }
    return f;
}

void CDocument::ReleaseFile(CFile* pFile, BOOL bAbort)
{
    if (!pFile)
        return;
    // Abort closes without raising an error, which suits the exception handlers that call this.
    // Close can throw, so the save path wraps that call in a try block of its own.
    if (bAbort)
        pFile->Abort();
    else
        pFile->Close();
    delete pFile;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName)
{
    CFileException fe;
    // The file is opened before anything is discarded, so a missing or locked file leaves the
    // present contents and the modified flag untouched.
    CFile* pFile = GetFile(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe);
    if (!pFile) {
        ReportSaveLoadException(lpszPathName, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    DeleteContents();
    // OpenDocumentFile reads this flag after a failure: set means the old contents are gone, clear
    // means the open failed before they were dropped.
    SetModifiedFlag();   // unclean while it loads
    try {
        CArchive ar(pFile, CArchive::load | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        CWaitCursor wait;
        // A file of zero bytes holds nothing to read, so it opens as an empty document instead of
        // failing with an end-of-file error.
        if (pFile->GetLength() != 0)
            Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        // The archive was local to the try block and is already destroyed here, so nothing refers
        // to the file when it is deleted. The second DeleteContents clears whatever was read
        // before the error.
        ReleaseFile(pFile, TRUE);
        DeleteContents();
        ReportSaveLoadException(lpszPathName, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        e->Delete();
        return FALSE;
    } catch (const std::bad_alloc&) {
        ReleaseFile(pFile, TRUE);
        DeleteContents();
        AfxMessageBox(AFX_IDP_FAILED_MEMORY_ALLOC);
        return FALSE;
    }
    ReleaseFile(pFile, FALSE);
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    // The new contents go to a file of their own first and replace the old file only when
    // complete, so a failed save never costs the document that was on disk.
    std::string target = lpszPathName ? lpszPathName : "";
    // The temporary file sits beside the target, for example "/d/a.txt.vxsave-" plus six
    // characters for "/d/a.txt". Being in the same directory keeps the final rename within one
    // file system.
    std::string temp = target + ".vxsave-XXXXXX";
    // mkstemp writes the chosen characters into the string itself and creates the file, which
    // reserves the name. Its descriptor is then closed, because the writing goes through a CFile
    // opened on that name.
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        CFileException fe(CFileException::ErrnoToException(errno), CFileException::ErrnoToOsError(errno), lpszPathName);
        ReportSaveLoadException(lpszPathName, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    ::close(fd);
    CFileException fe;
    CFile* pFile = GetFile(temp.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe);
    if (!pFile) {
        std::remove(temp.c_str());
        // The user is told about the file they asked for, not about the temporary one.
        fe.m_strFileName = lpszPathName;
        ReportSaveLoadException(lpszPathName, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    try {
        CArchive ar(pFile, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        CWaitCursor wait;
        Serialize(ar);
        // Closing the archive pushes its buffer into the file and the flush pushes the file's own
        // data out, so a write error such as a full disk shows up inside this try block, while the
        // target is still untouched.
        ar.Close();
        pFile->Flush();
    } catch (CException* e) {
        ReleaseFile(pFile, TRUE);
        std::remove(temp.c_str());
        ReportSaveLoadException(lpszPathName, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        e->Delete();
        return FALSE;
    } catch (const std::bad_alloc&) {
        ReleaseFile(pFile, TRUE);
        std::remove(temp.c_str());
        AfxMessageBox(AFX_IDP_FAILED_MEMORY_ALLOC);
        return FALSE;
    }
    // Closing can still report a write error. It has to be caught before the rename, or an
    // incomplete file could replace the good one.
    try {
        ReleaseFile(pFile, FALSE);
    } catch (CException* e) {
        std::remove(temp.c_str());
        ReportSaveLoadException(lpszPathName, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        e->Delete();
        return FALSE;
    }
    // Rename puts the finished file in the target's place in one step, so a reader finds either
    // the old contents or the new.
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        // errno is saved first because std::remove may overwrite it.
        int err = errno;
        std::remove(temp.c_str());
        CFileException ren(CFileException::ErrnoToException(err), CFileException::ErrnoToOsError(err), lpszPathName);
        ReportSaveLoadException(lpszPathName, &ren, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    // The flag is cleared only once the new file is in place. The document's path is not changed
    // here; DoSave does that.
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    // Every frame that shows the document goes with it.
    BOOL bAutoDelete = m_bAutoDelete;
    // With auto-delete off, losing the last view in the loop cannot re-enter this method through
    // OnChangedViewList and delete the document halfway.
    m_bAutoDelete = FALSE;
    // The loop takes the head anew each time instead of keeping a position, because destroying one
    // frame may remove several views from the list.
    while (!m_viewList.IsEmpty()) {
        auto* pView = static_cast<CView*>(m_viewList.GetHead());
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame && VxIsLive(pFrame->m_hWnd)) {
            PreCloseFrame(pFrame);
            pFrame->DestroyWindow();
        } else {
            RemoveView(pView);
        }
        // If the frame's destruction left this view in the list, it is taken out by hand;
        // otherwise the loop would meet the same head for ever.
        if (!m_viewList.IsEmpty() && m_viewList.GetHead() == pView)
            RemoveView(pView);
    }
    m_bAutoDelete = bAutoDelete;
    DeleteContents();
    // This comes last, and callers must treat the document as gone. With auto-delete off it stays
    // alive, empty and without views.
    if (m_bAutoDelete)
        delete this;
}

// Starts from the caller's default message and replaces it when the exception gives a more exact
// cause. A null exception or an unlisted cause keeps the default. The exception is not deleted
// here; handlers that caught one by pointer do that themselves.
void CDocument::ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault)
{
    UINT nIDP = nIDPDefault;
    if (e) {
        if (e->IsKindOf(RUNTIME_CLASS(CUserException)))
            return;   // the user was told already
        if (e->IsKindOf(RUNTIME_CLASS(CArchiveException))) {
            // These causes mean the bytes do not form a valid document. A file cut short, for
            // instance, raises endOfFile and is reported as an invalid format.
            switch (static_cast<CArchiveException*>(e)->m_cause) {
            case CArchiveException::badSchema:
            case CArchiveException::badClass:
            case CArchiveException::badIndex:
            case CArchiveException::endOfFile:
                nIDP = AFX_IDP_FAILED_INVALID_FORMAT;
                break;
            default:
                break;
            }
        } else if (e->IsKindOf(RUNTIME_CLASS(CFileException))) {
            switch (static_cast<CFileException*>(e)->m_cause) {
            case CFileException::fileNotFound:
            case CFileException::badPath:
                nIDP = AFX_IDP_FAILED_INVALID_PATH;
                break;
            case CFileException::diskFull:
                nIDP = AFX_IDP_FAILED_DISK_FULL;
                break;
            case CFileException::accessDenied:
                nIDP = bSaving ? AFX_IDP_FAILED_ACCESS_WRITE : AFX_IDP_FAILED_ACCESS_READ;
                break;
            case CFileException::badSeek:
            case CFileException::generic:
            case CFileException::tooManyOpenFiles:
            case CFileException::invalidFile:
            case CFileException::hardIO:
                nIDP = bSaving ? AFX_IDP_FAILED_IO_ERROR_WRITE : AFX_IDP_FAILED_IO_ERROR_READ;
                break;
            default:
                break;
            }
        } else if (e->IsKindOf(RUNTIME_CLASS(CMemoryException))) {
            nIDP = AFX_IDP_FAILED_MEMORY_ALLOC;
        }
    }
    CString prompt;
    if (lpszPathName && *lpszPathName)
        prompt = VxLibraryFormat(nIDP, lpszPathName);
    else
        prompt = VxLibraryString(nIDP);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, nIDP);
}

// The frame plays no part in the answer; it depends on the modified flag and on what the user
// replies.
BOOL CDocument::CanCloseFrame(CFrameWnd*) { return SaveModified(); }

// TRUE means the caller may go on to close or replace the document. Answering No also returns
// TRUE, with the changes still in memory and the flag still set. Answering Yes returns the result
// of the save, so a failed or cancelled save stops the caller too.
BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : FileTitleOf(m_strPathName);
    if (name.IsEmpty())
        name = VxLibraryString(AFX_IDS_UNTITLED);
    CString prompt;
    prompt = VxLibraryFormat(AFX_IDP_ASK_TO_SAVE, name);
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

void CDocument::PreCloseFrame(CFrameWnd*) {}

void CDocument::OnChangedViewList()
{
    // A document without views goes, unless it says otherwise.
    if (m_viewList.IsEmpty() && m_bAutoDelete) {
        // Nothing may follow this call but the return, as the document has normally deleted
        // itself.
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

// Saves under the given name, or asks for one if it is null or empty. With bReplace the document
// takes over the new path and title; without it they stay as they were, as for saving a copy.
// FALSE means the user cancelled or the save failed.
BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    CString newName = lpszPathName ? lpszPathName : "";
    if (newName.IsEmpty()) {
        CDocTemplate* pTemplate = GetDocTemplate();
        newName = m_strPathName;
        if (bReplace && newName.IsEmpty()) {
            newName = m_strTitle;
            // An untitled document proposes its title up to the first character that is awkward in
            // a file name: "Budget plan" with the extension ".txt" gives "Budget.txt".
            int bad = newName.FindOneOf(" #%;/\\");
            if (bad != -1)
                newName = newName.Left(bad);
            CString ext;
            if (pTemplate && pTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty())
                newName += ext;
        }
        if (!AfxGetApp() ||
            !AfxGetApp()->DoPromptFileName(newName, bReplace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY,
                                           OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, FALSE, pTemplate))
            return FALSE;
    }
    CWaitCursor wait;
    if (!OnSaveDocument(newName))
        return FALSE;
    // The new path is adopted after the save succeeds, so a failure leaves the document tied to
    // its former file.
    if (bReplace)
        SetPathName(newName);
    return TRUE;
}

BOOL CDocument::DoFileSave()
{
    // A file that cannot be written asks for another name.
    if (m_strPathName.IsEmpty() || ::access(m_strPathName, W_OK) != 0) {
        // The W_OK test also fails for a file that does not exist. A path that has vanished from
        // disk is simply written again under the same name; one that exists but is read-only leads
        // to the prompt.
        if (!m_strPathName.IsEmpty() && ::access(m_strPathName, F_OK) != 0)
            return DoSave(m_strPathName);
        return DoSave(nullptr);
    }
    return DoSave(m_strPathName);
}

// Refreshes titles through the views, so a frame holding several views is updated once for each.
// Frames without a live window are passed over, as happens while they are being destroyed.
void CDocument::UpdateFrameCounts()
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* v = GetNextView(pos);
        if (CFrameWnd* f = v->GetParentFrame())
            if (VxIsLive(f->m_hWnd))
                f->OnUpdateFrameTitle(TRUE);
    }
}

void CDocument::Serialize(CArchive&) {}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Commands the document does not handle go on to its template, if it has one.
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    // The document may be deleted by this call, so nothing follows it.
    OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }
void CDocument::OnFileSaveAs() { DoSave(nullptr); }

// ---------------------------------------------------------------------------------------------
// Templates

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
}

CDocTemplate::~CDocTemplate() = default;

// Loads the resource string once; later calls find it filled and return at once.
void CDocTemplate::LoadTemplate()
{
    if (m_strDocStrings.IsEmpty())
        m_strDocStrings.LoadString(m_nIDResource);
}

// Sets just the back pointer. Keeping track of open documents is left to derived templates.
void CDocTemplate::AddDocument(CDocument* pDoc)
{
    if (pDoc)
        pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    // The test keeps a template from detaching a document that now belongs to another one.
    if (pDoc && pDoc->m_pDocTemplate == this)
        pDoc->m_pDocTemplate = nullptr;
}

// The resource string is a list of fields separated by newlines, and the index picks one, counting
// from zero: index 1 of "a\nb\nc" is "b". The cast allows loading on first use from a const
// method.
BOOL CDocTemplate::GetDocString(CString& rString, enum DocStringIndex index) const
{
    const_cast<CDocTemplate*>(this)->LoadTemplate();
    return AfxExtractSubString(rString, m_strDocStrings, static_cast<int>(index), '\n');
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    CObject* obj = m_pDocClass->CreateObject();
    // An object of the wrong class, or none at all, gives null here; deleting a null obj does
    // nothing.
    auto* pDoc = dynamic_cast<CDocument*>(obj);
    if (!pDoc) {
        delete obj;
        return nullptr;
    }
    AddDocument(pDoc);
    return pDoc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    // The context travels through LoadFrame to the code that creates the view, telling it which
    // view class to make and which document to attach.
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (!m_pFrameClass)
        return nullptr;
    CObject* obj = m_pFrameClass->CreateObject();
    auto* pFrame = dynamic_cast<CFrameWnd*>(obj);
    if (!pFrame) {
        delete obj;
        return nullptr;
    }
    if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;   // the frame deleted itself with its window
    return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

// Stops at the first document whose user cancels or whose save fails; documents asked earlier may
// already be saved by then.
BOOL CDocTemplate::SaveAllModified()
{
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* d = GetNextDoc(pos);
        if (!d->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        // The position is advanced before closing, because OnCloseDocument may delete the
        // document.
        CDocument* d = GetNextDoc(pos);
        d->OnCloseDocument();
    }
}

// An open document with the same full path wins, then a matching extension. Anything else is still
// accepted as yesAttemptForeign, so this version rejects no path.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* d = GetNextDoc(pos);
        if (d->GetPathName() == FullPath(lpszPathName)) {
            rpDocMatch = d;
            return yesAlreadyOpen;
        }
    }
    CString ext;
    if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
        std::string path = lpszPathName ? lpszPathName : "";
        std::string e = static_cast<LPCSTR>(ext);
        // Compares the tail of the path without regard to case: for ".txt" the last four
        // characters of "/d/A.TXT" match. The length test keeps the pointer from starting before
        // the string.
        if (path.size() >= e.size() && strcasecmp(path.c_str() + path.size() - e.size(), e.c_str()) == 0)
            return yesAttemptNative;
    }
    return yesAttemptForeign;
}

void CDocTemplate::SetContainerInfo(UINT nIDOleInPlaceContainer) { m_nIDContainerResource = nIDOleInPlaceContainer; }

void CDocTemplate::SetServerInfo(UINT nIDOleEmbedding, UINT nIDOleInPlaceServer, CRuntimeClass* pOleFrameClass,
                                 CRuntimeClass* pOleViewClass)
{
    m_nIDEmbeddingResource = nIDOleEmbedding;
    m_nIDServerResource = nIDOleInPlaceServer;
    m_pOleFrameClass = pOleFrameClass;
    m_pOleViewClass = pOleViewClass;
}

BOOL CDocTemplate::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
    LoadTemplate();
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    // The document may outlive its template; without this its destructor would call RemoveDocument
    // on a destroyed object.
    if (m_pOnlyDoc)
        m_pOnlyDoc->m_pDocTemplate = nullptr;
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc)
{
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc)
{
    CDocTemplate::RemoveDocument(pDoc);
    if (m_pOnlyDoc == pDoc)
        m_pOnlyDoc = nullptr;
}

// The single document is walked like a list: the special start position stands for it, and
// GetNextDoc then sets the position to null, so a loop runs once, or not at all when there is no
// document.
POSITION CSingleDocTemplate::GetFirstDocPosition() const { return m_pOnlyDoc ? BEFORE_START_POSITION : nullptr; }

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const
{
    CDocument* d = rPos == BEFORE_START_POSITION ? m_pOnlyDoc : nullptr;
    rPos = nullptr;
    return d;
}

// A null path starts a new document; otherwise the file is loaded. The result is the document, or
// null if the user cancelled or a step failed. A document and frame made by this call are taken
// down again on failure, while a reused pair stays.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* pDocument = nullptr;
    CFrameWnd* pFrame = nullptr;
    BOOL bCreated = FALSE;
    BOOL bWasModified = FALSE;
    if (m_pOnlyDoc) {
        // The one document is used again; it may first ask to be saved.
        pDocument = m_pOnlyDoc;
        if (!pDocument->SaveModified())
            return nullptr;
        CWnd* main = AfxGetMainWnd();
        if (main && main->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            pFrame = static_cast<CFrameWnd*>(main);
    } else {
        pDocument = CreateNewDocument();
        bCreated = TRUE;
    }
    if (!pDocument) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    if (!pFrame) {
        BOOL bAutoDelete = pDocument->m_bAutoDelete;
        // A frame that fails may destroy its view, and losing that last view would delete the
        // document, which is still used and possibly deleted below.
        pDocument->m_bAutoDelete = FALSE;   // the document stays if the frame cannot be made
        pFrame = CreateNewFrame(pDocument, nullptr);
        pDocument->m_bAutoDelete = bAutoDelete;
        if (!pFrame) {
            AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
            if (bCreated)
                delete pDocument;
            return nullptr;
        }
        // The first frame made becomes the application's main window, which is where a later open
        // looks for the frame to use again.
        if (CWinApp* app = AfxGetApp())
            if (!app->m_pMainWnd)
                app->m_pMainWnd = pFrame;
    }
    if (!lpszPathName) {
        SetDefaultTitle(pDocument);
        if (!pDocument->OnNewDocument()) {
            // Destroying the frame takes its view along, and with the last view an auto-delete
            // document goes too, so there is no separate delete.
            if (bCreated)
                pFrame->DestroyWindow();
            return nullptr;
        }
    } else {
        CWaitCursor wait;
        bWasModified = pDocument->IsModified();
        // Cleared so that its state after a failed open tells whether OnOpenDocument had already
        // dropped the old contents.
        pDocument->SetModifiedFlag(FALSE);
        if (!pDocument->OnOpenDocument(lpszPathName)) {
            if (bCreated) {
                pFrame->DestroyWindow();
            } else if (!pDocument->IsModified()) {
                // The document that was there stays as it was.
                pDocument->SetModifiedFlag(bWasModified);
            } else {
                // The old contents are lost at this point, so the window falls back to a blank
                // untitled document. The caller still gets null, since the requested file was not
                // opened.
                SetDefaultTitle(pDocument);
                if (!pDocument->OnNewDocument())
                    return nullptr;
            }
            return nullptr;
        }
        // The path is taken over only after a successful load, which keeps failed files from
        // becoming the document's name.
        pDocument->SetPathName(lpszPathName);
    }
    InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
    return pDocument;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString name;
    if (!GetDocString(name, CDocTemplate::docName) || name.IsEmpty())
        name = VxLibraryString(AFX_IDS_UNTITLED);
    pDocument->SetTitle(name);
}

// ---------------------------------------------------------------------------------------------
// Recent files

CRecentFileList::CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize, int nMaxDispLen)
    : m_nStart(nStart), m_strSectionName(lpszSection), m_strEntryFormat(lpszEntryFormat), m_nMaxDisplayLength(nMaxDispLen)
{
    // The list keeps a fixed number of slots, and an empty string marks a free one. A negative
    // size counts as zero.
    m_names.resize(static_cast<size_t>(std::max(0, nSize)));
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetSize())
        return;
    m_names.erase(m_names.begin() + nIndex);
    // An empty slot is added at the end so that the size stays the same.
    m_names.push_back(CString());
}

void CRecentFileList::Add(LPCTSTR lpszPathName)
{
    if (!lpszPathName || !*lpszPathName || m_names.empty())
        return;
    CString path = FullPath(lpszPathName);
    // The newest first; a name already in the list moves to the front.
    size_t found = m_names.size() - 1;
    // Without a match, found stays at the last slot and the oldest name falls out. From a, b, c,
    // adding b gives b, a, c, while adding d gives d, a, b.
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == path) {
            found = i;
            break;
        }
    for (size_t i = found; i > 0; --i)
        m_names[i] = m_names[i - 1];
    m_names[0] = path;
}

BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex, LPCTSTR lpszCurDir, int nCurDir, BOOL) const
{
    if (nIndex < 0 || nIndex >= GetSize() || m_names[static_cast<size_t>(nIndex)].IsEmpty())
        return FALSE;
    std::string path = static_cast<LPCSTR>(m_names[static_cast<size_t>(nIndex)]);
    if (lpszCurDir && nCurDir > 0) {
        std::string dir(lpszCurDir, static_cast<size_t>(nCurDir));
        // The closing slash keeps "/home/u" from matching "/home/user/a.txt".
        if (!dir.empty() && dir.back() != '/')
            dir += '/';
        // Only files directly in the directory are shortened: in "/home/u", "/home/u/a.txt" shows
        // as "a.txt", but "/home/u/s/a.txt" keeps its full path.
        if (path.compare(0, dir.size(), dir) == 0 && path.find('/', dir.size()) == std::string::npos)
            path = path.substr(dir.size());
    }
    if (m_nMaxDisplayLength > 0 && static_cast<int>(path.size()) > m_nMaxDisplayLength) {
        // The first folder and the last ones that fit, with "..." between.
        size_t slash = path.find_last_of('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // The search starts at 1 to step over the leading slash. With a limit of 20,
        // "/home/user/docs/report.txt" becomes "/home/.../report.txt", exactly 20 characters; with
        // 15 just "report.txt" is left. The name itself is not cut, even when it exceeds the
        // limit.
        size_t first = path.find('/', 1);
        std::string head = first == std::string::npos ? std::string() : path.substr(0, first + 1);
        std::string shown = head + ".../" + name;
        if (static_cast<int>(shown.size()) > m_nMaxDisplayLength)
            shown = name;
        path = shown;
    }
    strName = path.c_str();
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI)
{
    CMenu* pMenu = pCmdUI->m_pMenu;
    // The placeholder's text is kept on the first call, before the items are replaced, so that it
    // can be shown again if the list becomes empty.
    if (m_strOriginal.IsEmpty() && pMenu)
        pMenu->GetMenuString(pCmdUI->m_nID, m_strOriginal, MF_BYCOMMAND);
    if (m_names.empty() || m_names[0].IsEmpty()) {
        // An empty list shows its place holder, greyed.
        if (!m_strOriginal.IsEmpty())
            pCmdUI->SetText(m_strOriginal);
        pCmdUI->Enable(FALSE);
        return;
    }
    if (!pMenu)
        return;
    // The old entries go before new ones are inserted, since both use the same range of command
    // IDs.
    for (int i = 0; i < GetSize(); ++i)
        pMenu->DeleteMenu(pCmdUI->m_nID + static_cast<UINT>(i), MF_BYCOMMAND);
    char cwd[4096];
    const char* cur = ::getcwd(cwd, sizeof cwd);
    for (int i = 0; i < GetSize(); ++i) {
        CString name;
        if (!GetDisplayName(name, i, cur, cur ? static_cast<int>(std::strlen(cur)) : 0))
            break;
        // A '&' in a name stays a '&'.
        name.Replace("&", "&&");
        CString text;
        // The ampersand makes the first digit the access key, so the first entry reads "&1 name".
        text.Format("&%d %s", i + 1, static_cast<LPCSTR>(name));
        pMenu->InsertMenu(pCmdUI->m_nIndex++, MF_STRING | MF_BYPOSITION, pCmdUI->m_nID++, text);
    }
    // The items after the new ones are examined next.
    pCmdUI->m_nIndex--;
    // Deleting and inserting changed the number of items, so the caller's loop limit has to be
    // counted again.
    pCmdUI->m_nIndexMax = pMenu->GetMenuItemCount();
    // Marks the item as handled, so that the update code does not grey it for want of a command
    // handler.
    pCmdUI->m_bEnableChanged = TRUE;
}

void CRecentFileList::ReadList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (int i = 0; i < GetSize(); ++i) {
        CString entry;
        // Entries are numbered from 1, so a format such as "File%d" reads "File1" into slot 0. An
        // entry that is absent yields an empty slot.
        entry.Format(m_strEntryFormat, i + 1);
        m_names[static_cast<size_t>(i)] = app->GetProfileString(m_strSectionName, entry, "");
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (int i = 0; i < GetSize(); ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        // A null value removes the entry from the profile, so names dropped from the list do not
        // come back at the next ReadList.
        app->WriteProfileString(m_strSectionName, entry, m_names[static_cast<size_t>(i)].IsEmpty() ? nullptr : static_cast<LPCSTR>(m_names[static_cast<size_t>(i)]));
    }
}

// Builds one name and pattern pair for a file dialog: "Text" and ".txt" give "Text|*.txt|". The
// extension must bring its own dot. If either part is empty the result is empty.
CString VxFilterFromDocString(const CString& filterName, const CString& filterExt)
{
    if (filterName.IsEmpty() || filterExt.IsEmpty())
        return CString();
    CString pattern = "*";
    pattern += filterExt;
    return filterName + "|" + pattern + "|";
}
