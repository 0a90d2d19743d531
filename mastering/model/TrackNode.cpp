/*
 * Holds the audio tracks of a layout, and saves and loads them with the project. A track comes
 * either from a file found on disk or from a track of a source disc, and a disc track with no file
 * path still has to be read from its disc. While a project loads, each track reports itself to the
 * load context, first as created and then as completed. The list uses those records to refuse a
 * track that is unfinished or already placed, and the document uses them to free what a broken
 * load left behind.
 */
#include "mastering/model/TrackNode.h"

#include "mastering/model/LoadContext.h"

// The 2 is the schema number the archive keeps with the class. Changing the fields in Serialize
// under the same number would let older data be read into the wrong fields.
IMPLEMENT_SERIAL(CTrackNode, CObject, 2)
IMPLEMENT_SERIAL(CTrackNodeList, CObList, 2)

CTrackNode::CTrackNode()
    : m_wTrackNumber(0), m_nKind(0), m_ftCreation{0, 0}, m_ftLastAccess{0, 0}, m_ftLastWrite{0, 0},
      m_dwAttributes(0), m_nSizeHigh(0), m_nSizeLow(0), m_dwSourceDiscId(0), m_nSourceTrack(0), m_dwSourceStart(0),
      m_nControl(0), m_dwStartBlock(0), m_dwLength(0)
{
}

// Without find data the name stays empty and the size and length stay 0; the kind is set in either
// case.
CTrackNode::CTrackNode(const WIN32_FIND_DATAA* pFind, DWORD nStartBlock, LPCSTR pszPath) : CTrackNode()
{
    m_nKind = TRACK_KIND_WAVE;
    if (pFind) {
        m_strName = pFind->cFileName;
        m_dwAttributes = pFind->dwFileAttributes;
        m_ftCreation = pFind->ftCreationTime;
        m_ftLastAccess = pFind->ftLastAccessTime;
        m_ftLastWrite = pFind->ftLastWriteTime;
        m_nSizeHigh = pFind->nFileSizeHigh;
        m_nSizeLow = pFind->nFileSizeLow;
    }
    if (pszPath)
        m_strFilePath = pszPath;
    m_dwStartBlock = nStartBlock;
    // A partly filled last sector counts whole: 2353 bytes give 2 sectors, 0 bytes give 0.
    m_dwLength = SectorsForBytes(m_nSizeLow);
}

// The file path is left empty, which NeedsReader and GetMaxCDTrackLength take to mean that the
// audio is still on the source disc.
CTrackNode::CTrackNode(LPCSTR pszName, LPCSTR pszCDTitle, DWORD dwSourceDiscId, BYTE nSourceTrack,
                       DWORD dwSourceStart, BYTE nControl, DWORD dwLength, DWORD dwStartBlock)
    : CTrackNode()
{
    m_nKind = TRACK_KIND_CD;
    if (pszName)
        m_strName = pszName;
    if (pszCDTitle)
        m_strCDTitle = pszCDTitle;
    m_dwSourceDiscId = dwSourceDiscId;
    m_nSourceTrack = nSourceTrack;
    m_dwSourceStart = dwSourceStart;
    m_nControl = nControl;
    m_dwLength = dwLength;
    m_dwStartBlock = dwStartBlock;
    // The byte size follows from the sectors: 75 of them give 176,400 bytes.
    m_nSizeLow = static_cast<DWORD>(static_cast<uint64_t>(dwLength) * kAudioSectorBytes);
}

CTrackNode::~CTrackNode() = default;

// Returns 1 after taking over the file's present data; with no path or no such file it returns 0
// and leaves every field as it was.
int CTrackNode::RefreshFromDisk()
{
    if (m_strFilePath.IsEmpty())
        return 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(m_strFilePath, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(h);
    // The read-only bit is added whatever the file itself has.
    m_dwAttributes = fd.dwFileAttributes | FILE_ATTRIBUTE_READONLY;
    m_ftCreation = fd.ftCreationTime;
    m_ftLastAccess = fd.ftLastAccessTime;
    m_ftLastWrite = fd.ftLastWriteTime;
    m_nSizeHigh = fd.nFileSizeHigh;
    m_nSizeLow = fd.nFileSizeLow;
    m_strName = fd.cFileName;
    return 1;
}

void CTrackNode::Serialize(CArchive& ar)
{
    // Both branches must name the same fields in the same order, since the archive stores no field
    // names.
    if (ar.IsStoring()) {
        ar << m_wTrackNumber << m_nKind << m_strName << m_strFilePath << m_dwAttributes;
        ar << m_ftCreation.dwLowDateTime << m_ftCreation.dwHighDateTime;
        ar << m_ftLastAccess.dwLowDateTime << m_ftLastAccess.dwHighDateTime;
        ar << m_ftLastWrite.dwLowDateTime << m_ftLastWrite.dwHighDateTime;
        ar << m_nSizeHigh << m_nSizeLow << m_strCDTitle << m_dwSourceDiscId << m_nSourceTrack << m_dwSourceStart
           << m_nControl << m_dwStartBlock << m_dwLength;
    } else {
        CProjectLoadContext* ctx = CProjectLoadContext::Current();
        // Recorded before the first read, so that a read that throws still leaves the document a
        // pointer by which to delete this track.
        if (ctx)
            ctx->createdTracks.push_back(this);
        ar >> m_wTrackNumber >> m_nKind >> m_strName >> m_strFilePath >> m_dwAttributes;
        ar >> m_ftCreation.dwLowDateTime >> m_ftCreation.dwHighDateTime;
        ar >> m_ftLastAccess.dwLowDateTime >> m_ftLastAccess.dwHighDateTime;
        ar >> m_ftLastWrite.dwLowDateTime >> m_ftLastWrite.dwHighDateTime;
        ar >> m_nSizeHigh >> m_nSizeLow >> m_strCDTitle >> m_dwSourceDiscId >> m_nSourceTrack >> m_dwSourceStart >>
            m_nControl >> m_dwStartBlock >> m_dwLength;
        // Reached only when every field was read.
        if (ctx)
            ctx->completed.insert(this);
    }
}

// The list's memory grows by ten elements at a time.
CTrackNodeList::CTrackNodeList() : CObList(10)
{
}

CTrackNodeList::~CTrackNodeList() = default;

// Saving uses the base class's layout, a count and then the objects; loading reads that same
// layout by hand so that each track can be checked before it is added.
void CTrackNodeList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CObList::Serialize(ar);
        return;
    }
    DWORD_PTR n = ar.ReadCount();
    for (DWORD_PTR i = 0; i < n; ++i) {
        CObject* p = ar.ReadObject(RUNTIME_CLASS(CTrackNode));
        if (!p)
            continue;
        // A track named twice by the file would be deleted twice.
        CProjectLoadContext* ctx = CProjectLoadContext::Current();
        // Inserting into placed both tests and records: if a file names one track at places 1 and
        // 3, the second insert fails and the load stops. Without a context the list itself is
        // searched.
        if (ctx ? (!ctx->completed.count(p) || !ctx->placed.insert(p).second) : Find(p) != nullptr)
            AfxThrowArchiveException(CArchiveException::badIndex, ar.GetFileNameForErrors());
        AddTail(p);
    }
}

int CTrackNodeList::CountCDTracks() const
{
    int n = 0;
    POSITION pos = GetHeadPosition();
    while (pos) {
        const CTrackNode* t = GetNextTrack(pos);
        if (t && t->m_nKind == TRACK_KIND_CD)
            ++n;
    }
    return n;
}

DWORD CTrackNodeList::GetMaxCDTrackLength(BOOL bIncludeCopied) const
{
    DWORD longest = 0;
    POSITION pos = GetHeadPosition();
    while (pos) {
        const CTrackNode* t = GetNextTrack(pos);
        if (!t || t->m_nKind != TRACK_KIND_CD)
            continue;
        // A CD track with a file path has already been copied to disk; it counts only when the
        // caller asks for it.
        if (!bIncludeCopied && !t->m_strFilePath.IsEmpty())
            continue;
        if (t->m_dwLength > longest)
            longest = t->m_dwLength;
    }
    return longest;
}

int CTrackNodeList::NeedsReader() const
{
    POSITION pos = GetHeadPosition();
    while (pos) {
        const CTrackNode* t = GetNextTrack(pos);
        if (t && t->m_nKind == TRACK_KIND_CD && t->m_strFilePath.IsEmpty())
            return 1;
    }
    return 0;
}
