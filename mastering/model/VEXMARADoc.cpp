/*
 * Holds a CD layout as a document: creates it empty, loads and saves it, and clears it. The folder
 * tree holds the nodes, while the position, folder and search lists merely point at them, so the
 * lists are emptied whenever the tree is deleted. The tracks are deleted by the document itself,
 * as their list does not do so. Opening clears the old layout first and then reads the file
 * through Serialize, which reports a foreign file by lowering m_bLoaded and a damaged one by
 * throwing. Either way the callers clear the document again, so a half-read layout does not
 * remain.
 */
#include "mastering/model/VEXMARADoc.h"

#include "mastering/model/LoadContext.h"
#include "mastering/model/ModelIds.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/model/iso/IsoFields.h"

#include <cstring>
#include <vector>

// Lets a document template create the document by its class, through the default constructor.
IMPLEMENT_DYNCREATE(CVEXMARADoc, CDocument)

namespace {

// The first string of a saved layout; Serialize refuses a file that begins with any other, so
// changing it would shut out existing projects.
const char kSignature[] = "ORV_CDIMAGE32";
const char kDataPreparer[] = "QUARLEN SOFTWORKERS";

// One handler serves all documents. It may stay null, in which case opening a layout shows no
// pane.
PFNSHOWLAYOUTPANE g_pfnShowLayoutPane = nullptr;

// Sets the fields that the primary and the Joliet descriptor have at the same offsets, counted
// from 0. Under ISO 9660 these are a volume set size and a sequence number of 1 and then four
// dates. Each date takes 17 bytes, hence the steps 813, 830, 847 and 864; the third, the
// expiration date, is left unspecified.
void FillTemplateFields(BYTE* d, const SYSTEMTIME& st)
{
    PutBoth16(d + 120, 1);
    PutBoth16(d + 124, 1);
    PutDescriptorDate(d + 813, st);
    PutDescriptorDate(d + 830, st);
    PutUnspecifiedDate(d + 847);
    PutDescriptorDate(d + 864, st);
}

// The low half goes first; ReadTime must keep the same order.
void WriteTime(CArchive& ar, const FILETIME& ft)
{
    ar << ft.dwLowDateTime << ft.dwHighDateTime;
}

void ReadTime(CArchive& ar, FILETIME& ft)
{
    ar >> ft.dwLowDateTime >> ft.dwHighDateTime;
}

} // namespace

void SetShowLayoutPaneHandler(PFNSHOWLAYOUTPANE pfn)
{
    g_pfnShowLayoutPane = pfn;
}

// Where ResetLayout also sets a field, it returns it to the value given here, so a changed default
// has to be changed in both places.
CVEXMARADoc::CVEXMARADoc()
    : m_nCDType(CDTYPE_NONE), m_nTotalBlocks(0), m_nDataTrackBlocks(0), m_nTrackCount(0), m_nAbsEndBlock(0),
      m_bRecording(FALSE), m_dwSourceDiscId(0), m_bSessionImported(0), m_nSessionStartBlock(0), m_nNodeCounter(0),
      m_nPathTableSize(0), m_nPathTableRelBlock(0), m_nPathTableAbsBlock(0), m_nJolietPathTableSize(0),
      m_nJolietPathTableRelBlock(0), m_nJolietPathTableAbsBlock(0), m_bValidated(FALSE), m_bLayoutChanged(FALSE),
      m_bClearing(FALSE), m_nFileNameOption(FILENAMES_JOLIET), m_nSectorMode(SECTORS_XA), m_nDateOption(DATES_FILE),
      m_ftSpecificDate{0, 0}, m_ftVolumeCreation{0, 0}, m_bLoaded(TRUE), m_bKeepOrder(TRUE),
      m_bForceSingleTrack(FALSE), m_bUseRecordingBlocks(FALSE), m_nDataTrackCount(0), m_nSessionBlocks(0),
      m_nDiscFreeBlocks(0), m_DiscState{0, 0, 0, 0}, m_nReadTransferSize(0), m_nWriteTransferSize(0),
      m_nWriteMode(4), m_nWriteMethod(0), m_bHeaderTempFile(FALSE), m_b74MinAnswered(FALSE), m_wDragAction(2),
      m_wDragSource(1), m_nActivePage(0)
{
    std::memset(m_PrimaryDescriptor, 0, sizeof m_PrimaryDescriptor);
    std::memset(m_JolietDescriptor, 0, sizeof m_JolietDescriptor);
    m_RootFolder.SetName("\\");
}

CVEXMARADoc::~CVEXMARADoc()
{
    // Raised before the tree is taken down, because DeleteTree is handed this document.
    m_bClearing = TRUE;
    m_RootFolder.DeleteTree(this);
    // The nodes went with the tree, so these lists only drop their pointers and must not delete or
    // follow them.
    m_PositionList.RemoveAll();
    m_FolderList.RemoveAll();
    m_SearchResultList.RemoveAll();
    m_PlannerList.RemoveAll();
    m_NodeIndex.RemoveAll();
    m_HoleList.DeleteAll();
    while (!m_TrackList.IsEmpty())
        delete static_cast<CTrackNode*>(m_TrackList.RemoveHead());
}

void CVEXMARADoc::InitPrimaryDescriptor(const SYSTEMTIME& st)
{
    FillTemplateFields(m_PrimaryDescriptor, st);
    // The text goes in without its terminating zero, 19 bytes in all.
    std::memcpy(m_PrimaryDescriptor + 446, kDataPreparer, sizeof kDataPreparer - 1);
}

void CVEXMARADoc::InitJolietDescriptor(const SYSTEMTIME& st)
{
    FillTemplateFields(m_JolietDescriptor, st);
    // The Joliet descriptor records text as big-endian UCS-2, so the same 19 characters fill 38
    // bytes.
    AsciiToUcs2BE(m_JolietDescriptor + 446, kDataPreparer);
}

// A folder enters both lists, a file only the position list. The lists are sorted on insertion, so
// the node's block numbers, name and parent should be set before this call.
void CVEXMARADoc::AddToPositionAndFolderLists(CFileNode* pNode)
{
    m_PositionList.InsertSorted(pNode, NODELIST_KEY_POSITION, nullptr, REPLACE_ASK);
    if (pNode->IsFolder())
        m_FolderList.InsertSorted(pNode, NODELIST_KEY_PATHTABLE, nullptr, REPLACE_ASK);
}

void CVEXMARADoc::NewImage(CDImageType nType)
{
    // Must come before the type is stored, since the reset puts it back to CDTYPE_NONE.
    ResetLayout();
    m_nCDType = nType;
    switch (nType) {
    case CDTYPE_DATA:
    case CDTYPE_DATA_IMAGE:
    case CDTYPE_MIXED:
    case CDTYPE_MIXED_IMAGE:
    case CDTYPE_AUDIO_DATA:
    case CDTYPE_AUDIO_DATA_IMAGE: {
        // The data part counts as one track, even while the layout has no files.
        m_nTrackCount = 1;
        SYSTEMTIME st;
        // The clock is read once, so both descriptors and the root folder carry the same moment.
        GetLocalTime(&st);
        InitPrimaryDescriptor(st);
        InitJolietDescriptor(st);
        FILETIME ft{0, 0};
        SystemTimeToFileTime(&st, &ft);
        m_RootFolder.m_pParent = nullptr;
        m_RootFolder.SetName("\\");
        m_RootFolder.m_strSourcePath.Empty();
        m_RootFolder.m_nSizeHigh = 0;
        m_RootFolder.m_nSizeLow = 0;
        m_RootFolder.m_ftCreation = m_RootFolder.m_ftLastAccess = m_RootFolder.m_ftLastWrite = ft;
        m_RootFolder.m_dwAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY;
        m_RootFolder.m_nPriority = PRIORITY_FASTEST;
        m_RootFolder.m_nBlockCount = 1;
        m_RootFolder.m_nNodeNumber = 0;
        // An empty layout has its root directory at the first free block, and the block totals
        // below start from the same number.
        m_RootFolder.m_nRelBlock = kFirstFreeBlock;
        m_RootFolder.m_nAbsBlock = kFirstFreeBlock;
        m_nNodeCounter = 0;
        m_nTotalBlocks = m_nDataTrackBlocks = kFirstFreeBlock;
        // Comes last because sorting looks at the fields set above.
        AddToPositionAndFolderLists(&m_RootFolder);
        break;
    }
    case CDTYPE_AUDIO:
    case CDTYPE_UNUSED:
        // An audio layout has no data track: its root takes no block and enters neither list.
        m_nTrackCount = 0;
        m_RootFolder.m_nBlockCount = 0;
        m_nNodeCounter = 0;
        m_RootFolder.m_nNodeNumber = 0;
        break;
    default:
        break;
    }
}

void CVEXMARADoc::ResetLayout()
{
    m_nCDType = CDTYPE_NONE;
    m_nTotalBlocks = m_nDataTrackBlocks = 0;
    m_nAbsEndBlock = 0;
    m_bRecording = FALSE;
    m_dwSourceDiscId = 0;
    m_bSessionImported = 0;
    m_nSessionStartBlock = 0;
    m_nNodeCounter = 0;
    m_nTrackCount = 0;
    m_nPathTableSize = m_nPathTableRelBlock = m_nPathTableAbsBlock = 0;
    m_nJolietPathTableSize = m_nJolietPathTableRelBlock = m_nJolietPathTableAbsBlock = 0;
    m_bValidated = m_bLayoutChanged = m_bClearing = FALSE;
    m_strSourceDiscName.Empty();
    m_strImageFilePath.Empty();
    m_strSecondPath.Empty();
    // The tree goes before the lists that point into it; nothing between the two steps may walk
    // those lists.
    m_RootFolder.DeleteTree(this);
    // The document owns its tracks.
    while (!m_TrackList.IsEmpty())
        delete static_cast<CTrackNode*>(m_TrackList.RemoveHead());
    m_PositionList.RemoveAll();
    m_FolderList.RemoveAll();
    m_HoleList.DeleteAll();
    m_SearchResultList.RemoveAll();
    m_nFileNameOption = FILENAMES_JOLIET;
    m_nSectorMode = SECTORS_XA;
    m_nDateOption = DATES_FILE;
    // Serialize only ever lowers this flag, so without the reset one refused file would make the
    // next good one fail too.
    m_bLoaded = TRUE;

    m_bKeepOrder = TRUE;
    m_bForceSingleTrack = FALSE;
    m_bUseRecordingBlocks = FALSE;
    m_nDataTrackCount = 0;
    m_nSessionBlocks = 0;
    m_TempFileNames.RemoveAll();
    m_PlannerList.RemoveAll();
    m_nDiscFreeBlocks = 0;
    std::memset(m_DiscState, 0, sizeof m_DiscState);
    m_TrackBlockCounts.RemoveAll();
    m_nReadTransferSize = m_nWriteTransferSize = 0;
    m_nWriteMode = 4;
    m_nWriteMethod = 0;
    m_strHeaderTempFile.Empty();
    m_bHeaderTempFile = FALSE;
    m_b74MinAnswered = FALSE;
    m_wDragAction = 2;
    m_wDragSource = 1;
    m_nActivePage = 0;
}

void CVEXMARADoc::DeleteContents()
{
    DeleteItems();
    m_nCDType = CDTYPE_NONE;
    // Stays raised while the tree, lists and tracks go; ResetLayout lowers it again at the end.
    // That call finds the tree and the track list already empty, so its own deletions have nothing
    // left to do there.
    m_bClearing = TRUE;
    m_RootFolder.DeleteTree(this);
    m_PositionList.RemoveAll();
    m_FolderList.RemoveAll();
    m_NodeIndex.RemoveAll();
    m_TrackBlockCounts.RemoveAll();
    while (!m_TrackList.IsEmpty())
        delete static_cast<CTrackNode*>(m_TrackList.RemoveHead());
    ResetLayout();
}

BOOL CVEXMARADoc::OnNewDocument()
{
    // The base class clears the document through DeleteContents, so the layout has type
    // CDTYPE_NONE until NewImage gives it another.
    if (!CDocument::OnNewDocument())
        return FALSE;
    m_bClearing = FALSE;
    m_nActivePage = 0;
    return TRUE;
}

BOOL CVEXMARADoc::OnOpenDocument(LPCTSTR lpszPathName)
{
    // The class library's open step over the compound file: clear, then load "Contents".
    DeleteContents();
    SetModifiedFlag(FALSE);
    CException* pError = nullptr;
    // False means that reading broke off, with the exception, if there is one, handed to this
    // function, which deletes it after the report.
    if (!LoadCompoundDocument(lpszPathName, this, &pError)) {
        DeleteContents();
        ReportSaveLoadException(lpszPathName, pError, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        if (pError)
            pError->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    // A file with a foreign signature ends Serialize without an exception, so it arrives here as a
    // load that seemed to succeed.
    if (!m_bLoaded) {
        AfxMessageBox(IDS_INVALID_CD_IMAGE, MB_OK | MB_ICONEXCLAMATION);
        DeleteContents();
        return FALSE;
    }
    m_bClearing = FALSE;
    m_nActivePage = 0;
    // The pane for this type is asked for before the views are told to update.
    if (g_pfnShowLayoutPane)
        g_pfnShowLayoutPane(m_nCDType);
    UpdateAllViews(nullptr, 3, &m_RootFolder);
    return TRUE;
}

void CVEXMARADoc::ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault)
{
    if (e && !bSaving && e->IsKindOf(RUNTIME_CLASS(COleException))) {
        // These storage errors mean that the file is no valid compound file. They are turned into
        // a bad-format archive error so that the base class reports an invalid format instead of
        // its general text. Other errors, and all errors while saving, pass through unchanged.
        switch (static_cast<COleException*>(e)->m_sc) {
        case STG_E_FILEALREADYEXISTS:
        case STG_E_INVALIDHEADER:
        case STG_E_DOCFILECORRUPT: {
            CArchiveException format(CArchiveException::badIndex, lpszPathName);
            CDocument::ReportSaveLoadException(lpszPathName, &format, bSaving, nIDPDefault);
            return;
        }
        default:
            break;
        }
    }
    CDocument::ReportSaveLoadException(lpszPathName, e, bSaving, nIDPDefault);
}

namespace {

// The first node, in tree order, that lies deeper than a project file can hold; null when none.
const CFileNode* FindTooDeepNode(const CFileNode* pRoot)
{
    // A stack of its own replaces recursion, so a very deep tree cannot exhaust the call stack.
    // The root has depth 1.
    std::vector<std::pair<const CFileNode*, int>> walk{{pRoot, 1}};
    while (!walk.empty()) {
        auto [p, depth] = walk.back();
        walk.pop_back();
        // The 1 accounts for the root: with a limit of 3, a node at depth 4 still passes and one
        // at depth 5 is returned.
        if (depth > kMaxLayoutDepth + 1)
            return p;
        std::vector<const CFileNode*> children;
        POSITION pos = p->m_Children.GetHeadPosition();
        while (pos)
            if (const CFileNode* c = p->m_Children.GetNextNode(pos))
                children.push_back(c);
        // Pushed in reverse so that the first child is popped first, which keeps the walk in tree
        // order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            walk.emplace_back(*it, depth + 1);
    }
    return nullptr;
}

} // namespace

BOOL CVEXMARADoc::OnSaveDocument(LPCTSTR lpszPathName)
{
    // A file the loader would refuse is not written.
    if (const CFileNode* pDeep = FindTooDeepNode(&m_RootFolder)) {
        CString msg, levels;
        levels.Format("%d", kMaxLayoutDepth);
        AfxFormatString2(msg, IDS_CANNOT_SAVE_TOO_DEEP, pDeep->GetFullPath(), levels);
        AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION, IDS_CANNOT_SAVE_TOO_DEEP);
        // Returns before the file is touched, so an earlier save stays intact.
        return FALSE;
    }
    CException* pError = nullptr;
    if (!SaveCompoundDocument(lpszPathName, this, &pError)) {
        ReportSaveLoadException(lpszPathName, pError, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        if (pError)
            pError->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Moves the node pointers from the index into the position list and leaves the index empty. It is
// meant for the end of a tree load; a second call would find no nodes and leave the list empty.
// The result is always 0.
int CVEXMARADoc::RebuildPositionList()
{
    m_PositionList.RemoveAll();
    m_NodeIndex.GetValues(m_PositionList);
    m_NodeIndex.RemoveAll();
    return 0;
}

void CVEXMARADoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CString signature(kSignature);
        ar << signature << m_nCDType << m_nTotalBlocks << m_nDataTrackBlocks << m_nNodeCounter << m_nTrackCount
           << m_strSourceDiscName << m_dwSourceDiscId << m_bSessionImported << m_nSessionStartBlock
           << m_nFileNameOption << m_nSectorMode << m_nDateOption;
        WriteTime(ar, m_ftSpecificDate);
        ar << m_strImageFilePath << m_strSecondPath;
        ar.Write(m_PrimaryDescriptor, kDescriptorBytes);
        ar.Write(m_JolietDescriptor, kDescriptorBytes);
        // The root is a member of the document, so it is serialized in place instead of being
        // written as a new object. Loading fills the same member.
        m_RootFolder.Serialize(ar);
        m_TrackList.Serialize(ar);
        SerializeItems(ar);
        return;
    }

    CString signature;
    ar >> signature;
    if (signature != kSignature) {
        // Nothing after the signature is read.
        m_bLoaded = FALSE;
        return;
    }
    // The order and types must match the storing branch above.
    ar >> m_nCDType >> m_nTotalBlocks >> m_nDataTrackBlocks >> m_nNodeCounter >> m_nTrackCount >>
        m_strSourceDiscName >> m_dwSourceDiscId >> m_bSessionImported >> m_nSessionStartBlock >> m_nFileNameOption >>
        m_nSectorMode >> m_nDateOption;
    ReadTime(ar, m_ftSpecificDate);
    ar >> m_strImageFilePath >> m_strSecondPath;
    // Read returns a short count at the end of the file instead of throwing, so the lengths are
    // checked here.
    if (ar.Read(m_PrimaryDescriptor, kDescriptorBytes) != kDescriptorBytes ||
        ar.Read(m_JolietDescriptor, kDescriptorBytes) != kDescriptorBytes)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.GetFileNameForErrors());

    // Has to exist before the first node or track is read: they find it through
    // CProjectLoadContext::Current and record themselves in it.
    CProjectLoadContext ctx(&m_NodeIndex);
    ctx.root = &m_RootFolder;
    try {
        m_RootFolder.Serialize(ar);
        m_RootFolder.m_pParent = nullptr;
        // The folder list is built once every folder hangs below its parent, so that its order
        // follows the depths and paths of the loaded tree.
        for (CFileNode* pFolder : ctx.folders)
            m_FolderList.InsertSorted(pFolder, NODELIST_KEY_PATHTABLE, nullptr, REPLACE_ASK);
        RebuildPositionList();
        // Kept inside the try block, because tracks read but not yet placed in the list can be
        // freed only with the context's records.
        m_TrackList.Serialize(ar);
    } catch (CException*) {
        // What hangs in no folder and in no list was read by the broken-off part: it goes here;
        // the rest goes with the tree and the track list when the document is cleared.
        m_NodeIndex.RemoveAll();
        m_FolderList.RemoveAll();
        m_PositionList.RemoveAll();
        // Collected first and deleted afterwards: deleting one node may take its children along,
        // and testing their parent pointers after that would read freed memory.
        std::vector<CFileNode*> loose;
        for (CFileNode* p : ctx.createdNodes)
            if (!p->m_pParent)
                loose.push_back(p);
        for (CFileNode* p : loose)
            delete p;
        // A placed track already belongs to the track list, and deleting it here as well would
        // free it twice.
        for (CTrackNode* t : ctx.createdTracks)
            if (!ctx.placed.count(t))
                delete t;
        // Passes the original exception on; the callers then clear the document.
        throw;
    }
    SerializeItems(ar);
}

// Loads a layout from memory and shows no message boxes: the reason for a failure goes to pError,
// which may be null. As in OnOpenDocument, the old layout is lost even if the new one cannot be
// read.
BOOL CVEXMARADoc::LoadContents(const BYTE* pData, size_t nSize, CString* pError)
{
    DeleteContents();
    BOOL ok = TRUE;
    try {
        // The cast only satisfies the file class's constructor; the archive is opened for loading
        // and does not write to the buffer.
        CMemFile file(const_cast<BYTE*>(pData), static_cast<UINT>(nSize));
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        if (pError) {
            // Starts empty, so an exception without a message yields an empty text.
            char text[512] = "";
            e->GetErrorMessage(text, sizeof text);
            *pError = text;
        }
        e->Delete();
        ok = FALSE;
    }
    // A foreign signature raises no exception and has to be tested for separately.
    if (ok && !m_bLoaded) {
        if (pError)
            pError->LoadString(IDS_INVALID_CD_IMAGE);
        ok = FALSE;
    }
    if (!ok)
        DeleteContents();
    return ok;
}

CView* CVEXMARADoc::FindViewByClassName(LPCSTR pszClassName) const
{
    // The lookup needs a class registered under exactly this name; an unknown name gives null.
    // Views of derived classes match as well.
    CRuntimeClass* pClass = CRuntimeClass::FromName(pszClassName);
    if (!pClass)
        return nullptr;
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* pView = GetNextView(pos);
        if (pView && pView->IsKindOf(pClass))
            return pView;
    }
    return nullptr;
}

CLayoutTreeView* CVEXMARADoc::GetLayoutTreeView() const
{
    // An attached tree takes precedence over the views, so the document can work with a tree that
    // is not among them.
    if (m_pAttachedTree)
        return m_pAttachedTree;
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* pView = GetNextView(pos);
        // The cast is checked at run time, so views that offer no layout tree are passed over;
        // null comes back when none does.
        if (auto* pTree = dynamic_cast<CLayoutTreeView*>(pView))
            return pTree;
    }
    return nullptr;
}
