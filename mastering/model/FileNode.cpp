/*
 * Implements one node of the layout tree: its names, its path and depth, the size of its directory
 * record and its form in a project archive. A folder owns its children through m_Children and they
 * point back through m_pParent, so path queries walk upwards while counts and sizes walk
 * downwards. The name setters change the strings first and then tell the parent's list, which
 * looks names up by their hashes. Loading rebuilds the parent links from the nesting of the
 * archive and records the nodes in the current load context. DeleteTree takes nodes out of the
 * document's lists before it frees them.
 */
#include "mastering/model/FileNode.h"

#include "mastering/model/BTree.h"
#include "mastering/model/NameRules.h"
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/LoadContext.h"
#include "mastering/model/iso/IsoFields.h"
#include "platform/win32/wintime.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace vxmodel;

IMPLEMENT_SERIAL(CFileNode, CObject, 2)

namespace {

const FILETIME kZeroTime = {0, 0};

// The files of one folder stand on its drive, and so do the folders of one device: an answer is
// kept for the files and folders that follow it (for a short while, so that a drive mounted
// later is seen), for the drive's type is read from the mount table.
WORD SourceDriveType(LPCSTR pszPath, bool bFolder)
{
    if (!pszPath || !*pszPath)
        return DRIVE_FIXED;
    // One answer is kept per thread, so no lock is needed.
    static thread_local std::string lastFolder;
    static thread_local WORD lastType = DRIVE_FIXED;
    static thread_local ULONGLONG lastTick = 0;
    static thread_local dev_t lastDevice = 0;
    static thread_local bool bLastDevice = false;
    const std::string folder = bFolder ? std::string(pszPath) : VxPathFolder(pszPath);
    const ULONGLONG now = GetTickCount64();
    // The tick starts at zero, but lastFolder is then empty and bLastDevice false, so an answer
    // that was never asked for cannot pass as fresh.
    const bool bFresh = now - lastTick < 2000;
    if (!folder.empty() && folder == lastFolder && bFresh)
        return lastType;
    struct stat st;
    const bool bDevice = !folder.empty() && ::stat(folder.c_str(), &st) == 0;
    // A new folder on the same device reuses the type without renewing lastTick, so the two
    // seconds run from the last real query and not from the last use.
    if (!(bDevice && bLastDevice && st.st_dev == lastDevice && bFresh)) {
        lastType = static_cast<WORD>(GetDriveTypeA(bFolder ? pszPath : folder.c_str()));
        lastTick = now;
    }
    // Stored even when the type was reused: the next file of this folder then returns above
    // without a stat call.
    lastFolder = folder;
    lastDevice = bDevice ? st.st_dev : 0;
    bLastDevice = bDevice;
    return lastType;
}

// Characters that a short name keeps besides letters and digits.
bool IsShortNameChar(unsigned char c)
{
    // Bytes from 0x80 up are kept whatever the encoding, and ShortUpper leaves them as they are.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80)
        return true;
    // strchr also finds the terminating zero of the set, so a zero byte has to be ruled out
    // separately.
    return std::strchr("$%'-_~!(){}^#&`@", c) != nullptr && c != 0;
}

char ShortUpper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
}

// Walks name[from, to) taking at most nMax characters by the short-name rule; returns the index
// where the walk stopped.
size_t TakeShortChars(const char* name, size_t from, size_t to, size_t nMax, std::string& out)
{
    size_t i = from;
    while (i < to && out.size() < nMax) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // A space becomes an underscore; other characters outside the set are dropped but still
        // move the index. "a+b" gives "AB" with index 3, and the caller sees from that difference
        // that something was lost.
        if (IsShortNameChar(c))
            out += ShortUpper(c);
        else if (c == ' ')
            out += '_';
        ++i;
    }
    return i;
}

} // namespace

// Builds an upper-case base of up to 8 characters and an extension of up to 3, then numbers the
// base until taken() refuses no more. "Long File Name.text" gives the base LONG_FIL, which is cut
// to LONG_F, and the extension TEX: LONG_F~1.TEX, and if that is taken, LONG_F~2.TEX.
int MakeUniqueShortNameWith(LPCSTR pszName, char* pszBuffer, UINT nBufferSize,
                            const std::function<bool(const char*)>& taken)
{
    // 13 bytes hold the longest result: 8 characters, a dot, 3 characters and the terminator. The
    // copy at the end relies on this and checks no size.
    if (nBufferSize < 13 || !pszBuffer || !pszName)
        return -1;
    if (std::strcmp(pszName, ".") == 0 || std::strcmp(pszName, "..") == 0)
        return -1;
    const size_t len = std::strlen(pszName);
    if (len >= 256)
        return -1;
    if (len == 0) {
        pszBuffer[0] = '\0';
        return 0;
    }
    // Leading dots and other unusable characters are passed over first, so that the dot of
    // ".profile" does not start an extension.
    size_t start = 0;
    while (start < len && !IsShortNameChar(static_cast<unsigned char>(pszName[start])))
        ++start;
    size_t dot = start;
    while (dot < len && pszName[dot] != '.')
        ++dot;

    std::string base;
    size_t consumed = TakeShortChars(pszName, start, dot, 8, base);
    // A tail marks a base that lost something. For ".profile" the walk stops at index 8 with the 7
    // characters PROFILE, so 8 > 7 asks for a tail and the result is PROFIL~1. A space that became
    // an underscore loses nothing: "my doc" gives MY_DOC.
    bool tail = dot > 8 || base.empty() || consumed > base.size();
    std::string ext;
    if (dot < len)
        TakeShortChars(pszName, dot + 1, len, 3, ext);

    std::string tailText;
    // Six characters leave room for "~1" within the eight.
    if (tail) {
        tailText = "~1";
        if (base.size() > 6)
            base.resize(6);
    }
    auto compose = [&] {
        std::string r = base + tailText;
        if (!ext.empty())
            r += "." + ext;
        return r;
    };
    std::string result = compose();
    if (taken) {
        // With a tail, ~1 is already in the first candidate and the next is ~2; without one, the
        // plain name is tried first and ~1 comes next.
        unsigned long counter = tail ? 1 : 0;
        while (taken(result.c_str())) {
            ++counter;
            // Seven digits and the tilde fill all eight places, so there is no longer number to
            // try.
            if (counter > 9999999) {
                pszBuffer[0] = '\0';
                return -1;
            }
            tailText = "~" + std::to_string(counter);
            // The base gives way as the number grows: going from ~9 to ~10, a base of six
            // characters drops to five.
            while (!base.empty() && base.size() + tailText.size() > 8)
                base.pop_back();
            result = compose();
        }
    }
    std::memcpy(pszBuffer, result.c_str(), result.size() + 1);
    return static_cast<int>(result.size());
}

int MakeUniqueShortName(LPCSTR pszName, char* pszBuffer, UINT nBufferSize, const CFileNode* pFolder,
                        const CFileNode* pIgnore)
{
    // Without a folder the function object stays empty, and the numbering loop is then skipped as
    // a whole.
    std::function<bool(const char*)> taken;
    if (pFolder)
        taken = [&](const char* s) { return pFolder->ShortNameUsed(s, pIgnore) != 0; };
    return MakeUniqueShortNameWith(pszName, pszBuffer, nBufferSize, taken);
}

CFileNode::CFileNode()
    : m_nNodeNumber(0), m_wDriveType(DRIVE_FIXED), m_ftCreation(kZeroTime), m_ftLastAccess(kZeroTime),
      m_ftLastWrite(kZeroTime), m_dwAttributes(0), m_nSizeHigh(0), m_nSizeLow(0), m_nRelBlock(0),
      m_nBlockCount(0), m_nPriority(PRIORITY_NORMAL), m_bImported(0), m_pParent(nullptr), m_wDirNumber(0),
      m_nAbsBlock(0), m_nRecBlock(0), m_nTempFileNumber(0), m_nDataTrack(0), m_nJolietRelBlock(0),
      m_nJolietAbsBlock(0), m_nJolietBlockCount(0), m_nJolietSize(0), m_nJolietRecBlock(0), m_bChanged(FALSE)
{
}

// Sets the link to the parent but does not touch the parent's m_Children: the caller puts the node
// there, for instance with AddChild. With a null pFind the name is empty and the attributes are
// zero, so the node counts as a file.
CFileNode::CFileNode(const WIN32_FIND_DATAA* pFind, DWORD nBlock, LPCSTR pszSourcePath, CFileNode* pParent,
                     BYTE nPriority, BYTE bImported)
    : CFileNode()
{
    if (pFind) {
        m_strName = pFind->cFileName;
        m_strShortName = pFind->cAlternateFileName;
        m_ftCreation = pFind->ftCreationTime;
        m_ftLastAccess = pFind->ftLastAccessTime;
        m_ftLastWrite = pFind->ftLastWriteTime;
        m_dwAttributes = pFind->dwFileAttributes;
        m_nSizeHigh = pFind->nFileSizeHigh;
        m_nSizeLow = pFind->nFileSizeLow;
    }
    if (pszSourcePath)
        m_strSourcePath = pszSourcePath;
    // The directory bit decides whether the path itself or the folder above it is asked for its
    // drive.
    m_wDriveType = SourceDriveType(pszSourcePath, pFind && (pFind->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY));
    m_nRelBlock = nBlock;
    m_nAbsBlock = nBlock;
    m_nPriority = nPriority;
    m_bImported = bImported;
    m_pParent = pParent;
}

CFileNode::~CFileNode()
{
    // What DeleteTree left (nothing, normally); children are owned and listed nowhere else then.
    while (!m_Children.IsEmpty()) {
        // The child leaves the list before it is freed, so the list and its index never hold a
        // pointer to a dead node.
        CFileNode* pChild = static_cast<CFileNode*>(m_Children.RemoveHead());
        delete pChild;
    }
}

// Overwrites m_pParent as well, so a caller whose node has another place sets the link again
// afterwards, as CopyFrom does for its copies.
void CFileNode::CopyFieldsFrom(const CFileNode* o)
{
    if (!o || o == this)
        return;
    // The node still stands in the list of its old parent, and that list's index has to learn the
    // new names; m_pParent no longer leads there once the fields are copied.
    CFileNode* pOldParent = m_pParent;
    CString oldLong = m_strName, oldShort = m_strShortName, oldIso = m_strIsoName;
    m_nNodeNumber = o->m_nNodeNumber;
    m_strName = o->m_strName;
    m_strShortName = o->m_strShortName;
    m_strIsoName = o->m_strIsoName;
    m_strSourcePath = o->m_strSourcePath;
    m_wDriveType = o->m_wDriveType;
    m_ftCreation = o->m_ftCreation;
    m_ftLastAccess = o->m_ftLastAccess;
    m_ftLastWrite = o->m_ftLastWrite;
    m_dwAttributes = o->m_dwAttributes;
    m_nSizeHigh = o->m_nSizeHigh;
    m_nSizeLow = o->m_nSizeLow;
    m_nRelBlock = o->m_nRelBlock;
    m_nBlockCount = o->m_nBlockCount;
    m_nPriority = o->m_nPriority;
    m_bImported = o->m_bImported;
    m_pParent = o->m_pParent;
    m_wDirNumber = o->m_wDirNumber;
    m_nAbsBlock = o->m_nAbsBlock;
    m_nRecBlock = o->m_nRecBlock;
    m_strTempFile = o->m_strTempFile;
    m_nTempFileNumber = o->m_nTempFileNumber;
    m_nDataTrack = o->m_nDataTrack;
    if (pOldParent)
        pOldParent->m_Children.NodeRenamed(this, oldLong, oldShort, oldIso);
}

void CFileNode::CopyFrom(const CFileNode* o)
{
    if (!o || o == this)
        return;
    // Copy the other subtree first: it might hang below this node.
    std::vector<CFileNode*> copies;
    POSITION pos = o->m_Children.GetHeadPosition();
    while (pos) {
        const CFileNode* pChild = o->m_Children.GetNextNode(pos);
        if (!pChild)
            continue;
        CFileNode* pCopy = new CFileNode;
        // The recursion leaves the copy pointing at the parent of the original; the last loop
        // below puts that right.
        pCopy->CopyFrom(pChild);
        copies.push_back(pCopy);
    }
    // Nothing reads the other node after this line, which matters because the deletion that
    // follows may free it.
    CopyFieldsFrom(o);
    while (!m_Children.IsEmpty())
        delete static_cast<CFileNode*>(m_Children.RemoveHead());
    for (CFileNode* pCopy : copies) {
        pCopy->m_pParent = this;
        m_Children.AddTail(pCopy);
    }
}

// An empty name means "use the next one": the ISO name counts for level 1 alone, then comes the
// short name, then the long name.
CString CFileNode::GetRecordedName(BOOL bLevel1) const
{
    if (bLevel1 && !m_strIsoName.IsEmpty())
        return m_strIsoName;
    if (!m_strShortName.IsEmpty())
        return m_strShortName;
    return m_strName;
}

void CFileNode::SetName(LPCSTR pszName)
{
    CString oldLong = m_strName, oldShort = m_strShortName, oldIso = m_strIsoName;
    m_strName = pszName ? pszName : "";
    m_strShortName.Empty();
    char buf[13];
    // The node itself is ignored, since its own earlier name must not force a number onto the new
    // one.
    int n = MakeUniqueShortName(m_strName, buf, sizeof buf, m_pParent, this);
    // The short name is stored only when it differs. "README.TXT" already has the right form and
    // leaves it empty, while "Readme.txt" stores README.TXT. When none can be made it stays empty
    // too, and the long name is recorded.
    if (n > 0 && std::strcmp(buf, m_strName) != 0)
        m_strShortName = buf;
    // Has to follow both assignments, because the list hashes the names that the node has at the
    // time of the call.
    if (m_pParent)
        m_pParent->m_Children.NodeRenamed(this, oldLong, oldShort, oldIso);
}

// Does not test whether a sibling has the name; GiveFreshShortName picks a free one before it
// calls this. Null clears the short name.
void CFileNode::SetShortName(LPCSTR pszShortName)
{
    CString oldLong = m_strName, oldShort = m_strShortName, oldIso = m_strIsoName;
    m_strShortName = pszShortName ? pszShortName : "";
    if (m_pParent)
        m_pParent->m_Children.NodeRenamed(this, oldLong, oldShort, oldIso);
}

void CFileNode::SetIsoName(LPCSTR pszIsoName)
{
    CString oldLong = m_strName, oldShort = m_strShortName, oldIso = m_strIsoName;
    m_strIsoName = pszIsoName ? pszIsoName : "";
    if (m_pParent)
        m_pParent->m_Children.NodeRenamed(this, oldLong, oldShort, oldIso);
}

// Compares byte for byte with the recorded names of the children, unlike ChildNameExists, which
// compares long names by the layout's rule.
int CFileNode::ShortNameUsed(LPCSTR pszName, const CFileNode* pIgnore) const
{
    return m_Children.HasRecordedNameExact(pszName, pIgnore) ? 1 : 0;
}

int CFileNode::ChildNameExists(LPCSTR pszName, const CFileNode* pIgnore) const
{
    return m_Children.HasLongName(pszName, pIgnore) ? 1 : 0;
}

// Compares like with like: long with long, recorded with recorded. A long name that equals the
// other node's short name is no match here, though CFileNodeList::HasAnyName would report it.
BOOL CFileNode::NameEquals(const CFileNode* o) const
{
    if (!o)
        return FALSE;
    if (EqualLayoutNames(m_strName, o->m_strName))
        return TRUE;
    if (EqualLayoutNames(GetRecordedName(FALSE), o->GetRecordedName(FALSE)))
        return TRUE;
    return EqualLayoutNames(GetRecordedName(TRUE), o->GetRecordedName(TRUE));
}

void CFileNode::GetFullPath(CString& strPath) const
{
    std::vector<const CFileNode*> chain;
    for (const CFileNode* p = this; p; p = p->m_pParent) {
        chain.push_back(p);
        // The bound ends the walk even if the parent links should form a ring.
        if (chain.size() > static_cast<size_t>(kMaxLayoutDepth) + 1)
            break;
    }
    std::string path;
    for (size_t i = chain.size(); i-- > 0;) {
        path += static_cast<LPCSTR>(chain[i]->m_strName);
        // No separator is added after a name that ends in one or after an empty top name: "D:\"
        // and "A" give "D:\A", and "", "A", "B" give "A\B".
        if (i != 0 && !path.empty() && path.back() != '\\')
            path += '\\';
    }
    strPath = path.c_str();
}

CString CFileNode::GetFullPath() const
{
    CString s;
    GetFullPath(s);
    return s;
}

BOOL CFileNode::CopyFullPath(char* pszBuffer, int nSize) const
{
    if (!pszBuffer || nSize <= 0)
        return FALSE;
    CString s = GetFullPath();
    // A length equal to nSize is refused because the terminator needs a byte of its own: a buffer
    // of 10 takes 9 characters.
    if (s.GetLength() >= nSize) {
        pszBuffer[0] = '\0';
        return FALSE;
    }
    std::memcpy(pszBuffer, static_cast<LPCSTR>(s), static_cast<size_t>(s.GetLength()) + 1);
    return TRUE;
}

// Takes a path that starts with this node's own name. For "D\A\B", called on D, the part before
// the first backslash is dropped and A is looked up among the children, then the same is done with
// "A\B", until the rest "B" equals the name of the node reached.
CFileNode* CFileNode::FindByPath(LPCSTR pszPath)
{
    if (!pszPath)
        return nullptr;
    CFileNode* pNode = this;
    std::string path(pszPath);
    for (;;) {
        if (EqualLayoutNames(path.c_str(), pNode->m_strName))
            return pNode;
        size_t slash = path.find('\\');
        if (slash == std::string::npos)
            return nullptr;
        std::string rest = path.substr(slash + 1);
        std::string component = rest.substr(0, rest.find('\\'));
        CFileNode* pNext = pNode->m_Children.FindByName(component.c_str());
        if (!pNext)
            return nullptr;
        pNode = pNext;
        path = rest;
    }
}

BOOL CFileNode::IsDescendantOf(const CFileNode* pNode) const
{
    if (!pNode)
        return FALSE;
    int guard = 0;
    // Starts at the parent, so a node is not its own descendant.
    for (const CFileNode* p = m_pParent; p && guard <= kMaxLayoutDepth + 1; p = p->m_pParent, ++guard)
        if (p == pNode)
            return TRUE;
    return FALSE;
}

int CFileNode::GetDepthInt() const
{
    // A node without a parent has depth 1. The loop stops at kMaxLayoutDepth + 2, which also fits
    // the WORD that GetDepth returns.
    int depth = 1;
    for (const CFileNode* p = m_pParent; p && depth <= kMaxLayoutDepth + 1; p = p->m_pParent)
        ++depth;
    return depth;
}

WORD CFileNode::GetDepth() const
{
    return static_cast<WORD>(GetDepthInt());
}

int CFileNode::GetSubtreeHeight() const
{
    int height = 0;
    POSITION pos = m_Children.GetHeadPosition();
    while (pos) {
        const CFileNode* c = m_Children.GetNextNode(pos);
        // The 1 stands for the step down to the child: a folder that holds a folder with one file
        // has height 2.
        if (c)
            height = std::max(height, 1 + c->GetSubtreeHeight());
    }
    return height;
}

DWORD CFileNode::CountFilesRecursive() const
{
    DWORD n = 0;
    POSITION pos = m_Children.GetHeadPosition();
    while (pos) {
        const CFileNode* c = m_Children.GetNextNode(pos);
        if (!c)
            continue;
        // Folders add what they contain but are not counted themselves.
        if (c->IsFolder())
            n += c->CountFilesRecursive();
        else
            ++n;
    }
    return n;
}

DWORD CFileNode::CountFoldersRecursive() const
{
    DWORD n = 0;
    POSITION pos = m_Children.GetHeadPosition();
    while (pos) {
        const CFileNode* c = m_Children.GetNextNode(pos);
        if (c && c->IsFolder())
            n += 1 + c->CountFoldersRecursive();
    }
    return n;
}

// The result tells what became of pNode: pNode itself when it was inserted, the sibling of the
// same name on a clash, null when a file met a folder. In the last two cases pNode is in no list
// here and stays with the caller. Its m_pParent is not set by this call.
CFileNode* CFileNode::AddChild(CFileNode* pNode, CFileNode* pSource, int nReplaceMode)
{
    return m_Children.InsertSorted(pNode, NODELIST_KEY_NAME, pSource, nReplaceMode);
}

// On a clash the older sibling is returned even when pNode has taken its place;
// CFileNodeList::LastInsertReplaced tells the two cases apart.
CFileNode* CFileNode::MoveChild(CFileNode* pNode)
{
    return m_Children.MoveMerge(pNode);
}

void CFileNode::DeleteTree(CVEXMARADoc* pDoc)
{
    while (!m_Children.IsEmpty()) {
        CFileNode* pChild = m_Children.GetHeadNode();
        // Unlinked first, because the recursive call ends with the child freeing itself.
        m_Children.RemoveHead();
        if (pChild) {
            // A child with a null parent would return early below, as the root does, and so would
            // neither leave the document's lists nor be freed.
            pChild->m_pParent = this;
            pChild->DeleteTree(pDoc);
        }
    }
    // The root is emptied but survives.
    if (!m_pParent)
        return;
    // While the document is being cleared its counts and lists are left alone.
    if (pDoc && !pDoc->m_bClearing) {
        if (!m_bImported) {
            switch (pDoc->m_nCDType) {
            case 1:
            case 5:
            case 7:
                // For these types the blocks are given back to the totals; for the next group
                // their range is kept as a hole, sorted by its absolute block.
                pDoc->m_nTotalBlocks -= m_nBlockCount;
                pDoc->m_nDataTrackBlocks -= m_nBlockCount;
                break;
            case 2:
            case 6:
            case 8: {
                CFileNode* pHole = new CFileNode;
                pHole->m_nRelBlock = m_nRelBlock;
                pHole->m_nAbsBlock = m_nAbsBlock;
                pHole->m_nBlockCount = m_nBlockCount;
                pDoc->m_HoleList.InsertSorted(pHole, NODELIST_KEY_HOLE, nullptr, REPLACE_ASK);
                break;
            }
            default:
                break;
            }
        }
        // These lists point at the node without owning it, so the pointers have to go before the
        // delete.
        pDoc->m_PositionList.RemoveNode(this);
        if (IsFolder())
            pDoc->m_FolderList.RemoveNode(this);
    }
    // The node on which the caller began is not taken off its parent's list here; only the loop
    // above does that, for the children.
    delete this;
}

// A directory record has 33 fixed bytes, the name and, for a file, the two characters of the
// version suffix, made up to an even length. The file README.TXT takes 33 + 10 + 2 = 45, so 46;
// the folder DOCS takes 37, so 38.
int CFileNode::GetDirRecordLength(BOOL bLevel1) const
{
    int n = 33 + GetRecordedName(bLevel1).GetLength();
    if (!IsFolder())
        n += 2;
    return n + (n & 1);
}

// Joliet names have two bytes per character, the version suffix of a file included: "a.txt" takes
// 33 + 10 + 4 = 47, so 48.
int CFileNode::GetJolietRecordLength() const
{
    int n = 33 + 2 * Ucs2Length(m_strName);
    if (!IsFolder())
        n += 4;
    return n + (n & 1);
}

DWORD CFileNode::GetDirExtentSize(BOOL bJoliet, BOOL bLevel1) const
{
    if (!IsFolder())
        return 0;
    // The records for the folder itself and its parent come first: 34 bytes each, with a name of
    // one byte.
    DWORD size = 68;
    POSITION pos = m_Children.GetHeadPosition();
    while (pos) {
        const CFileNode* c = m_Children.GetNextNode(pos);
        if (!c)
            continue;
        DWORD len = static_cast<DWORD>(bJoliet ? c->GetJolietRecordLength() : c->GetDirRecordLength(bLevel1));
        DWORD off = size % 2048;
        // A record may not cross a sector boundary. At size 2040 a record of 46 bytes does not
        // fit, so 8 bytes are skipped and the size becomes 2094. The result is not rounded up to
        // whole sectors.
        if (off + len > 2048)
            size += 2048 - off;
        size += len;
    }
    return size;
}

int CFileNode::RefreshFromDisk()
{
    if (m_strSourcePath.IsEmpty())
        return 0;
    // The names the node carries in the layout are the user's: only the file's data is taken,
    // so the entry's short name is not needed and the folder need not be listed.
    WIN32_FILE_ATTRIBUTE_DATA fd;
    // On failure the node keeps all its old values.
    if (!GetFileAttributesExA(m_strSourcePath, GetFileExInfoStandard, &fd))
        return 0;
    m_dwAttributes = fd.dwFileAttributes | FILE_ATTRIBUTE_READONLY;
    m_ftCreation = fd.ftCreationTime;
    m_ftLastAccess = fd.ftLastAccessTime;
    m_ftLastWrite = fd.ftLastWriteTime;
    m_nSizeHigh = fd.nFileSizeHigh;
    m_nSizeLow = fd.nFileSizeLow;
    return 1;
}

namespace {

void WriteTime(CArchive& ar, const FILETIME& ft)
{
    ar << ft.dwLowDateTime << ft.dwHighDateTime;
}

void ReadTime(CArchive& ar, FILETIME& ft)
{
    ar >> ft.dwLowDateTime >> ft.dwHighDateTime;
}

} // namespace

void CFileNode::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The order of the fields is the file format, so the reading half below has to follow it
        // exactly. Parent links and absolute blocks are not stored.
        ar << m_nNodeNumber << m_strName << m_strShortName << m_strIsoName << m_strSourcePath << m_wDriveType
           << m_dwAttributes;
        WriteTime(ar, m_ftCreation);
        WriteTime(ar, m_ftLastAccess);
        WriteTime(ar, m_ftLastWrite);
        ar << m_nSizeHigh << m_nSizeLow << m_nRelBlock << m_nBlockCount << m_nPriority << m_bImported;
        m_Children.Serialize(ar);
        return;
    }

    CProjectLoadContext* ctx = CProjectLoadContext::Current();
    // Noted before the first read, so that a node whose reading throws is already known to the
    // context.
    if (ctx && this != ctx->root)
        ctx->createdNodes.push_back(this);
    ar >> m_nNodeNumber >> m_strName >> m_strShortName >> m_strIsoName >> m_strSourcePath >> m_wDriveType >>
        m_dwAttributes;
    ReadTime(ar, m_ftCreation);
    ReadTime(ar, m_ftLastAccess);
    ReadTime(ar, m_ftLastWrite);
    ar >> m_nSizeHigh >> m_nSizeLow >> m_nRelBlock >> m_nBlockCount >> m_nPriority >> m_bImported;
    m_pParent = nullptr;

    if (ctx) {
        // The attributes have been read by now, so IsFolder can be asked. A folder enters the list
        // ahead of the folders below it.
        if (IsFolder())
            ctx->folders.push_back(this);
        if (IsFolder() || !m_bImported)
            ctx->index->Insert(static_cast<int>(m_nNodeNumber), this);
    }

    // The children; a file holds none, and the nesting has a bound.
    DWORD_PTR nCount = ar.ReadCount();
    if (nCount != 0 && !IsFolder())
        AfxThrowArchiveException(CArchiveException::badIndex, ar.GetFileNameForErrors());
    if (nCount != 0) {
        // The depth is counted in the context because a child gets its m_pParent only after it has
        // been read completely. The guard takes the count back on every way out, exceptions
        // included.
        int depth = ctx ? ++ctx->depth : GetDepthInt();
        struct DepthGuard {
            CProjectLoadContext* c;
            ~DepthGuard()
            {
                if (c)
                    --c->depth;
            }
        } guard{ctx};
        if (depth > kMaxLayoutDepth)
            AfxThrowArchiveException(CArchiveException::badIndex, ar.GetFileNameForErrors());
        for (DWORD_PTR i = 0; i < nCount; ++i) {
            CObject* pObject = ar.ReadObject(RUNTIME_CLASS(CFileNode));
            if (!pObject)
                continue;
            // An archive may refer back to an object it has already named. A node missing from
            // completed is still being read, such as a folder above this one, and taking it as a
            // child would close a ring.
            CFileNode* pChild = static_cast<CFileNode*>(pObject);
            // Each node is read once and has one folder: a second mention of a node is refused.
            if (ctx && (!ctx->completed.count(pChild) || !ctx->placed.insert(pChild).second))
                AfxThrowArchiveException(CArchiveException::badIndex, ar.GetFileNameForErrors());
            if (pChild->m_pParent)
                AfxThrowArchiveException(CArchiveException::badIndex, ar.GetFileNameForErrors());
            pChild->m_pParent = this;
            m_Children.AddTail(pChild);
        }
    }
    if (ctx)
        ctx->completed.insert(this);
}
