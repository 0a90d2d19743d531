/*
 * Holds pointers to nodes in an order chosen by a key, and finds them by name or by address. Short
 * lists are walked; longer ones get hash tables that the first search builds and that the
 * overridden adding and removing calls then keep in step. A hash hit is just a candidate, so the
 * name itself is compared again. InsertSorted and MoveMerge place a node and settle name clashes;
 * besides the node they return, their outcome lies in the settings object, LastInsertReplaced and
 * ReplacedNodeSnapshot. Nodes are freed by DeleteAll alone; the other removing calls only unlink
 * them.
 */
#include "mastering/model/FileNodeList.h"

#include "mastering/model/FileNode.h"
#include "mastering/model/ModelDialogs.h"
#include "mastering/model/ModelIds.h"
#include "mastering/model/NameRules.h"
#include "mastering/model/Utility.h"
#include "mastering/model/VexmaraSettings.h"
#include "platform/win32/wintime.h"

#include <cstring>
#include <string>
#include <unordered_map>

using namespace vxmodel;

IMPLEMENT_SERIAL(CFileNodeList, CObList, 2)

namespace {

// Lists shorter than this are searched by walking them.
constexpr INT_PTR kIndexThreshold = 32;

// Has to fold characters just as EqualLayoutNames does: two names that are equal there but had
// different keys would be missed in long lists and found in short ones.
uint64_t HashFolded(const char* s)
{
    uint64_t h = 1469598103934665603ull;
    FoldedName f(s);
    for (unsigned char c; (c = f.Next()) != 0;) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Keeps the case, to go with the strcmp in HasRecordedNameExact.
uint64_t HashExact(const char* s)
{
    uint64_t h = 7809847782465536322ull;
    for (; *s; ++s) {
        h ^= static_cast<unsigned char>(*s);
        h *= 1099511628211ull;
    }
    return h;
}

CString TransformedPath(const CFileNode* p)
{
    CString s = p->GetFullPath();
    // A space has a lower code than the other printable characters, so at the separator a shorter
    // folder name sorts before a longer one that begins with it.
    s.Replace('\\', ' ');
    return s;
}

// Whether the new file's last write is not earlier than the existing one's, as local calendar
// times in whole seconds.
bool NotOlder(const FILETIME& newTime, const FILETIME& oldTime)
{
    FILETIME ln, lo;
    // A time that cannot be converted is compared as it stands.
    if (!FileTimeToLocalFileTime(&newTime, &ln))
        ln = newTime;
    if (!FileTimeToLocalFileTime(&oldTime, &lo))
        lo = oldTime;
    auto secs = [](const FILETIME& f) {
        // A FILETIME counts units of 100 ns, ten million to the second. 15,000,000 and 19,000,000
        // both become 1, so a difference below a second makes neither file older.
        return ((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10000000ull;
    };
    return secs(ln) >= secs(lo);
}

CString NodeDetails(const CFileNode* p)
{
    char date[32], time[32];
    FormatFileDate(date, p->m_ftLastWrite);
    FormatFileTime(time, p->m_ftLastWrite);
    CString s;
    s.Format("%ld bytes %s %s", static_cast<long>(p->m_nSizeLow), date, time);
    return s;
}

CVEXMARASettings& App()
{
    return *GetVexmaraSettings();
}

// Written only when names clash; an insertion without a clash leaves the earlier value standing,
// so it says something only right after a clash.
BOOL g_bLastInsertReplaced = FALSE;

// The snapshot is a copy that lives on: it keeps no parent, which may go before it.
CFileNode& TakeSnapshot(const CFileNode* pExisting)
{
    CFileNode& snap = ReplacedNodeSnapshot();
    // CopyFieldsFrom reports the renaming to the parent the snapshot had before, so the link is
    // cleared ahead of the copy as well as after it.
    snap.m_pParent = nullptr;
    snap.CopyFieldsFrom(pExisting);
    snap.m_pParent = nullptr;
    return snap;
}

} // namespace

// Lookup tables for one list. The names and the positions are built separately, each at the first
// search that needs them.
struct CFileNodeList::Index {
    struct Keys {
        // The keys under which a node was filed. After a renaming they can no longer be worked out
        // from the node, so they are kept for taking it out again.
        uint64_t longKey, rec0Key, rec1Key, exact0Key;
    };
    bool namesBuilt = false;
    // Number of list entries the tables stand for, null entries included. If it differs from the
    // list's count, the tables are built anew.
    INT_PTR nameCount = 0;
    std::unordered_multimap<uint64_t, CFileNode*> longNames;
    // Recorded names of both levels; the long names are in longNames only, so HasAnyName searches
    // the two tables.
    std::unordered_multimap<uint64_t, CFileNode*> anyNames;
    std::unordered_multimap<uint64_t, CFileNode*> exact0;
    std::unordered_map<const CFileNode*, Keys> keysOf;

    bool posBuilt = false;
    bool posDuplicates = false;
    INT_PTR posCount = 0;
    std::unordered_map<const CFileNode*, POSITION> pos;

    static void EraseValue(std::unordered_multimap<uint64_t, CFileNode*>& m, uint64_t key, const CFileNode* p)
    {
        // Several nodes may share a key, so only the entry that points at this node is erased.
        auto range = m.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == p) {
                m.erase(it);
                return;
            }
        }
    }

    void AddNames(CFileNode* p)
    {
        // A node that stands in the list twice is filed once.
        if (keysOf.count(p))
            return;
        Keys k;
        k.longKey = HashFolded(p->LongName());
        k.rec0Key = HashFolded(p->GetRecordedName(FALSE));
        k.rec1Key = HashFolded(p->GetRecordedName(TRUE));
        k.exact0Key = HashExact(p->GetRecordedName(FALSE));
        longNames.emplace(k.longKey, p);
        anyNames.emplace(k.rec0Key, p);
        // Usually one entry serves both levels when the names fold alike; RemoveNames makes the
        // same test so that it erases as many entries as were added.
        if (k.rec1Key != k.rec0Key)
            anyNames.emplace(k.rec1Key, p);
        exact0.emplace(k.exact0Key, p);
        keysOf.emplace(p, k);
    }

    void RemoveNames(const CFileNode* p)
    {
        auto it = keysOf.find(p);
        if (it == keysOf.end())
            return;
        // Copied, because the next line destroys the element that the iterator points to.
        const Keys k = it->second;
        keysOf.erase(it);
        EraseValue(longNames, k.longKey, p);
        EraseValue(anyNames, k.rec0Key, p);
        if (k.rec1Key != k.rec0Key)
            EraseValue(anyNames, k.rec1Key, p);
        EraseValue(exact0, k.exact0Key, p);
    }

    void ClearNames()
    {
        namesBuilt = false;
        nameCount = 0;
        longNames.clear();
        anyNames.clear();
        exact0.clear();
        keysOf.clear();
    }

    void ClearPos()
    {
        posBuilt = false;
        posDuplicates = false;
        posCount = 0;
        pos.clear();
    }
};

CFileNodeList::CFileNodeList() : CObList(10)
{
}

CFileNode* CFileNodeList::GetNextNode(POSITION& pos) const
{
    return static_cast<CFileNode*>(CObList::GetNext(pos));
}

CFileNode* CFileNodeList::GetPrevNode(POSITION& pos) const
{
    return static_cast<CFileNode*>(CObList::GetPrev(pos));
}

CFileNode* CFileNodeList::GetNodeAt(POSITION pos) const
{
    return static_cast<CFileNode*>(CObList::GetAt(pos));
}

CFileNode* CFileNodeList::GetHeadNode() const
{
    return static_cast<CFileNode*>(CObList::GetHead());
}

CFileNode* CFileNodeList::GetTailNode() const
{
    return static_cast<CFileNode*>(CObList::GetTail());
}

// Defined here because Index is complete only at this point, and freeing m_pIndex needs the
// complete type.
CFileNodeList::~CFileNodeList() = default;

// Null tells the caller to walk the list. The tables are built on demand inside a const search,
// and names are dropped once the list has shrunk below the threshold.
CFileNodeList::Index* CFileNodeList::NameIndex() const
{
    if (GetCount() < kIndexThreshold) {
        if (m_pIndex && m_pIndex->namesBuilt)
            m_pIndex->ClearNames();
        return nullptr;
    }
    if (!m_pIndex)
        m_pIndex = std::make_unique<Index>();
    Index* ix = m_pIndex.get();
    if (!ix->namesBuilt || ix->nameCount != GetCount()) {
        ix->ClearNames();
        POSITION p = GetHeadPosition();
        while (p) {
            CFileNode* n = GetNextNode(p);
            if (n)
                ix->AddNames(n);
        }
        ix->namesBuilt = true;
        ix->nameCount = GetCount();
    }
    return ix;
}

CFileNodeList::Index* CFileNodeList::PosIndex() const
{
    if (GetCount() < kIndexThreshold)
        return nullptr;
    if (!m_pIndex)
        m_pIndex = std::make_unique<Index>();
    Index* ix = m_pIndex.get();
    if (!ix->posBuilt || ix->posCount != GetCount()) {
        ix->ClearPos();
        POSITION p = GetHeadPosition();
        while (p) {
            // GetNextNode moves p on, so the node's own position is saved first.
            POSITION at = p;
            CFileNode* n = GetNextNode(p);
            // The map holds one position per node. With a node listed twice it is not used at all,
            // and the walk in FindNode returns the first occurrence.
            if (n && !ix->pos.emplace(n, at).second)
                ix->posDuplicates = true;
        }
        ix->posBuilt = true;
        ix->posCount = GetCount();
    }
    return ix->posDuplicates ? nullptr : ix;
}

// Called after the base class has linked the entry, since the position exists only then. Tables
// not yet built are left for the next search. Null entries are counted but not filed.
void CFileNodeList::Added(CFileNode* pNode, POSITION pos)
{
    if (!m_pIndex)
        return;
    Index* ix = m_pIndex.get();
    if (ix->namesBuilt) {
        if (pNode)
            ix->AddNames(pNode);
        ++ix->nameCount;
    }
    if (ix->posBuilt) {
        if (pNode && !ix->pos.emplace(pNode, pos).second)
            ix->posDuplicates = true;
        ++ix->posCount;
    }
}

// Called before the base class unlinks the entry, while the node can still be read from its
// position.
void CFileNodeList::Removing(const CFileNode* pNode)
{
    if (!m_pIndex)
        return;
    Index* ix = m_pIndex.get();
    if (ix->namesBuilt) {
        if (pNode)
            ix->RemoveNames(pNode);
        --ix->nameCount;
    }
    if (ix->posBuilt) {
        // With duplicates the map cannot tell which position goes, so it is emptied and the next
        // search builds it again.
        if (ix->posDuplicates)
            ix->ClearPos();
        else {
            if (pNode)
                ix->pos.erase(pNode);
            --ix->posCount;
        }
    }
}

// The old names are not needed: the stored keys find the old entries, and the new ones are hashed
// from the node as it is now. The caller must therefore have changed the names already.
void CFileNodeList::NodeRenamed(const CFileNode* pNode, const CString&, const CString&, const CString&)
{
    if (!m_pIndex || !m_pIndex->namesBuilt || !pNode)
        return;
    Index* ix = m_pIndex.get();
    // A node may name this list's folder as its parent without having been inserted yet; there is
    // nothing to update then.
    if (!ix->keysOf.count(pNode))
        return;
    ix->RemoveNames(pNode);
    ix->AddNames(const_cast<CFileNode*>(pNode));
}

POSITION CFileNodeList::AddHead(CObject* pNewElement)
{
    POSITION p = CObList::AddHead(pNewElement);
    Added(static_cast<CFileNode*>(pNewElement), p);
    return p;
}

POSITION CFileNodeList::AddTail(CObject* pNewElement)
{
    POSITION p = CObList::AddTail(pNewElement);
    Added(static_cast<CFileNode*>(pNewElement), p);
    return p;
}

POSITION CFileNodeList::InsertBefore(POSITION position, CObject* pNewElement)
{
    POSITION p = CObList::InsertBefore(position, pNewElement);
    Added(static_cast<CFileNode*>(pNewElement), p);
    return p;
}

POSITION CFileNodeList::InsertAfter(POSITION position, CObject* pNewElement)
{
    POSITION p = CObList::InsertAfter(position, pNewElement);
    Added(static_cast<CFileNode*>(pNewElement), p);
    return p;
}

void CFileNodeList::RemoveAt(POSITION position)
{
    Removing(GetNodeAt(position));
    CObList::RemoveAt(position);
}

CObject* CFileNodeList::RemoveHead()
{
    // The list must not be empty; the callers test IsEmpty first.
    Removing(GetHeadNode());
    return CObList::RemoveHead();
}

CObject* CFileNodeList::RemoveTail()
{
    Removing(GetTailNode());
    return CObList::RemoveTail();
}

// Both tables are emptied along with the list. The nodes themselves live on.
void CFileNodeList::RemoveAll()
{
    if (m_pIndex) {
        m_pIndex->ClearNames();
        m_pIndex->ClearPos();
    }
    CObList::RemoveAll();
}

void CFileNodeList::SetAt(POSITION pos, CObject* pNewElement)
{
    // The position stays the same while its node changes, so the exchange is filed as one removal
    // and one addition, and the counts come out even.
    Removing(GetNodeAt(pos));
    CObList::SetAt(pos, pNewElement);
    Added(static_cast<CFileNode*>(pNewElement), pos);
}

// Compares addresses, not names. Null is never found, even where the list holds null entries.
POSITION CFileNodeList::FindNode(const CFileNode* pNode) const
{
    if (!pNode)
        return nullptr;
    if (Index* ix = PosIndex()) {
        auto it = ix->pos.find(pNode);
        return it == ix->pos.end() ? nullptr : it->second;
    }
    POSITION p = GetHeadPosition();
    while (p) {
        POSITION at = p;
        if (GetNextNode(p) == pNode)
            return at;
    }
    return nullptr;
}

// Only unlinks the node. A node that is not in the list is no error, so DeleteTree can call this
// without asking first.
BOOL CFileNodeList::RemoveNode(const CFileNode* pNode)
{
    POSITION p = FindNode(pNode);
    if (!p)
        return FALSE;
    RemoveAt(p);
    return TRUE;
}

BOOL CFileNodeList::HasLongName(LPCSTR pszName, const CFileNode* pIgnore) const
{
    if (!pszName)
        return FALSE;
    if (Index* ix = NameIndex()) {
        // pIgnore lets a node be tested against its siblings while it is in the list itself.
        auto range = ix->longNames.equal_range(HashFolded(pszName));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second != pIgnore && EqualLayoutNames(it->second->LongName(), pszName))
                return TRUE;
        return FALSE;
    }
    POSITION p = GetHeadPosition();
    while (p) {
        const CFileNode* n = GetNextNode(p);
        if (n && n != pIgnore && EqualLayoutNames(n->LongName(), pszName))
            return TRUE;
    }
    return FALSE;
}

BOOL CFileNodeList::HasRecordedNameExact(LPCSTR pszName, const CFileNode* pIgnore) const
{
    if (!pszName)
        return FALSE;
    if (Index* ix = NameIndex()) {
        auto range = ix->exact0.equal_range(HashExact(pszName));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second != pIgnore && std::strcmp(it->second->GetRecordedName(FALSE), pszName) == 0)
                return TRUE;
        return FALSE;
    }
    POSITION p = GetHeadPosition();
    while (p) {
        const CFileNode* n = GetNextNode(p);
        if (n && n != pIgnore && std::strcmp(n->GetRecordedName(FALSE), pszName) == 0)
            return TRUE;
    }
    return FALSE;
}

// Tests the name against the long name and both recorded names of each node. A new short name has
// to be free in all three senses.
BOOL CFileNodeList::HasAnyName(LPCSTR pszName, const CFileNode* pIgnore) const
{
    if (!pszName)
        return FALSE;
    auto matches = [&](const CFileNode* n) {
        return EqualLayoutNames(n->LongName(), pszName) || EqualLayoutNames(n->GetRecordedName(FALSE), pszName) ||
               EqualLayoutNames(n->GetRecordedName(TRUE), pszName);
    };
    if (Index* ix = NameIndex()) {
        const uint64_t key = HashFolded(pszName);
        for (auto* m : {&ix->longNames, &ix->anyNames}) {
            auto range = m->equal_range(key);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second != pIgnore && matches(it->second))
                    return TRUE;
        }
        return FALSE;
    }
    POSITION p = GetHeadPosition();
    while (p) {
        const CFileNode* n = GetNextNode(p);
        if (n && n != pIgnore && matches(n))
            return TRUE;
    }
    return FALSE;
}

CFileNode* CFileNodeList::FindByName(LPCSTR pszName) const
{
    if (!pszName)
        return nullptr;
    if (Index* ix = NameIndex()) {
        auto range = ix->longNames.equal_range(HashFolded(pszName));
        CFileNode* pOnly = nullptr;
        int hits = 0;
        for (auto it = range.first; it != range.second; ++it) {
            if (EqualLayoutNames(it->second->LongName(), pszName)) {
                pOnly = it->second;
                ++hits;
            }
        }
        // The table does not keep the order of the list, so with two or more hits it cannot say
        // which comes first, and the walk below decides.
        if (hits <= 1)
            return pOnly;
        // Several nodes of one name (a hand-made project file): the first in the list wins.
    }
    POSITION p = GetHeadPosition();
    while (p) {
        CFileNode* n = GetNextNode(p);
        if (n && EqualLayoutNames(n->LongName(), pszName))
            return n;
    }
    return nullptr;
}

int CFileNodeList::CountFolders() const
{
    int n = 0;
    POSITION p = GetHeadPosition();
    while (p) {
        const CFileNode* c = GetNextNode(p);
        if (c && c->IsFolder())
            ++n;
    }
    return n;
}

int CFileNodeList::CountFiles() const
{
    int n = 0;
    POSITION p = GetHeadPosition();
    while (p) {
        const CFileNode* c = GetNextNode(p);
        if (c && !c->IsFolder())
            ++n;
    }
    return n;
}

int CFileNodeList::CountByPriority(BYTE nPriority) const
{
    int n = 0;
    POSITION p = GetHeadPosition();
    while (p) {
        const CFileNode* c = GetNextNode(p);
        if (c && c->m_nPriority == nPriority)
            ++n;
    }
    return n;
}

// Zero when no entry comes from a drive of another type than fixed.
DWORD CFileNodeList::GetLargestNonFixedFileSize() const
{
    DWORD largest = 0;
    POSITION p = GetHeadPosition();
    while (p) {
        const CFileNode* c = GetNextNode(p);
        if (c && c->m_wDriveType != DRIVE_FIXED && c->m_nSizeLow > largest)
            largest = c->m_nSizeLow;
    }
    return largest;
}

// Adding a node to a list does not set its m_pParent; this does it for all the entries at once.
void CFileNodeList::SetParent(CFileNode* pFolder)
{
    POSITION p = GetHeadPosition();
    while (p) {
        CFileNode* c = GetNextNode(p);
        if (c)
            c->m_pParent = pFolder;
    }
}

// Frees the nodes, and through their destructor all that is below them. Unlike
// CFileNode::DeleteTree it takes them out of no other list.
void CFileNodeList::DeleteAll()
{
    while (!IsEmpty())
        delete static_cast<CFileNode*>(RemoveHead());
}

// Called when a sibling already has one of the node's recorded names. The long name stays as it
// is.
void CFileNodeList::GiveFreshShortName(CFileNode* pNode)
{
    char buf[13];
    auto taken = [&](const char* s) { return HasAnyName(s, pNode) != 0; };
    int n = MakeUniqueShortNameWith(pNode->LongName(), buf, sizeof buf, taken);
    // An empty short name stands for a long name that already has the right form. If none can be
    // made (n not above zero), the old short name is kept.
    if (n > 0)
        pNode->SetShortName(std::strcmp(buf, pNode->LongName()) == 0 ? "" : buf);
    // Comes after the short name: once the ISO name is cleared, level 1 falls back to the short
    // name that was just made free.
    if (!pNode->IsoName().IsEmpty() && HasAnyName(pNode->IsoName(), pNode))
        pNode->SetIsoName("");
}

// E is the sibling in the list, N the newcomer, and S, when given, supplies just the path shown in
// the question. N is never linked here: even when it replaces E, its fields are copied and the N
// object stays with the caller. Null means that a file met a folder.
CFileNode* CFileNodeList::ResolveClash(CFileNode* E, CFileNode* N, CFileNode* S, int nMode)
{
    CVEXMARASettings& app = App();
    g_bLastInsertReplaced = FALSE;
    // Two folders are not replaced; the caller gets the existing one and can carry on with its
    // contents.
    if (E->IsFolder() && N->IsFolder()) {
        app.m_nNodeOpResult = NODEOP_CLASH;
        return E;
    }
    if (E->IsFolder() != N->IsFolder()) {
        CString msg;
        AfxFormatString1(msg, IDS_CANNOT_CREATE_FILE, N->LongName());
        AfxMessageBox(msg, MB_OK, IDS_CANNOT_CREATE_FILE);
        app.m_nNodeOpResult = NODEOP_CLASH;
        return nullptr;
    }
    bool replace = false;
    switch (nMode) {
    case REPLACE_IF_NOT_OLDER: replace = NotOlder(N->m_ftLastWrite, E->m_ftLastWrite); break;
    case REPLACE_ALWAYS: replace = true; break;
    case REPLACE_ASK:
        // The answer is kept in the settings from one clash to the next: "yes to all" ends the
        // questions, while after another answer the next clash asks again.
        if (app.m_nReplaceAnswer == ANSWER_YES_TO_ALL) {
            replace = true;
        } else {
            // With confirmation switched off, yes is taken as the answer.
            int answer = ANSWER_YES;
            if (app.m_bConfirmFileReplace) {
                CString newPath;
                if (S)
                    newPath = S->GetFullPath();
                else if (N->m_bImported)
                    newPath = N->GetFullPath();
                else
                    newPath = N->m_strSourcePath;
                answer = AskConfirmReplace(E->GetFullPath(), NodeDetails(E), newPath, NodeDetails(N));
            }
            app.m_nReplaceAnswer = answer;
            replace = answer == ANSWER_YES || answer == ANSWER_YES_TO_ALL;
        }
        break;
    default: break;
    }
    g_bLastInsertReplaced = replace;
    if (replace) {
        // Taken before the copy, because the old values of E are gone after it.
        CFileNode& snap = TakeSnapshot(E);
        // E keeps its address and its place in the list, so pointers to it in other lists stay
        // valid.
        E->CopyFieldsFrom(N);
        // When neither node is imported, E also keeps its number and start blocks, while the block
        // count and the sizes are those of the new file. Otherwise all these values come from N.
        if (!snap.m_bImported && !N->m_bImported) {
            E->m_nNodeNumber = snap.m_nNodeNumber;
            E->m_nRelBlock = snap.m_nRelBlock;
            E->m_nAbsBlock = snap.m_nAbsBlock;
        }
    }
    app.m_nNodeOpResult = NODEOP_CLASH;
    return E;
}

CFileNode* CFileNodeList::InsertSorted(CFileNode* N, int nKey, CFileNode* S, int nMode)
{
    if (!N)
        return nullptr;
    if (IsEmpty()) {
        AddTail(N);
        return N;
    }

    if (nKey == NODELIST_KEY_NAME) {
        // A name clash is looked for among all the siblings, not only those the walk meets.
        if (CFileNode* E = FindByName(N->LongName()); E && E != N)
            return ResolveClash(E, N, S, nMode);
        // The long name is free at this point, but a sibling may still be recorded under the same
        // short or ISO name.
        if (HasAnyName(N->GetRecordedName(FALSE), N) || HasAnyName(N->GetRecordedName(TRUE), N))
            GiveFreshShortName(N);
    }

    // Computed once for the new node.
    int nDepth = 0;
    CString nPath;
    // Needs N->m_pParent to be set, since depth and path both follow the parent links.
    if (nKey == NODELIST_KEY_PATHTABLE) {
        nDepth = N->GetDepthInt();
        nPath = TransformedPath(N);
    }

    // The walk goes backwards, so nodes that arrive already sorted are placed after one
    // comparison. Equal keys do not count as "after", so N goes before its equals.
    POSITION pos = GetTailPosition();
    while (pos) {
        POSITION at = pos;
        const CFileNode* E = GetPrevNode(pos);
        if (!E)
            continue;
        bool after = false;
        switch (nKey) {
        case NODELIST_KEY_NAME:
            after = CompareLayoutNames(E->LongName(), N->LongName()) < 0;
            break;
        case NODELIST_KEY_PATHTABLE: {
            int eDepth = E->GetDepthInt();
            if (nDepth > eDepth)
                after = true;
            else if (nDepth == eDepth)
                after = CompareLayoutNames(TransformedPath(E), nPath) < 0;
            break;
        }
        case NODELIST_KEY_POSITION:
            // Priority first, then node number. With (0,5), (2,3), (2,9) in the list, a new (2,4)
            // passes (2,9), stops at (2,3) and goes in behind it.
            after = N->m_nPriority > E->m_nPriority ||
                    (N->m_nPriority == E->m_nPriority && N->m_nNodeNumber > E->m_nNodeNumber);
            break;
        case NODELIST_KEY_HOLE:
            after = N->m_nAbsBlock > E->m_nAbsBlock;
            break;
        default:
            break;
        }
        if (after) {
            InsertAfter(at, N);
            return N;
        }
    }
    // Reached when no entry sorts before N, or when the key is none of the four.
    AddHead(N);
    return N;
}

// Like InsertSorted by name, but here the node object itself moves in: on a replacement N takes
// the place of E in the list, where ResolveClash would copy the fields. There is no mode, so the
// stored answer or the user decides.
CFileNode* CFileNodeList::MoveMerge(CFileNode* N)
{
    if (!N)
        return nullptr;
    if (IsEmpty()) {
        AddTail(N);
        return N;
    }
    CVEXMARASettings& app = App();
    CFileNode* E = FindByName(N->LongName());
    if (E && E != N) {
        g_bLastInsertReplaced = FALSE;
        if (E->IsFolder() && N->IsFolder()) {
            app.m_nNodeOpResult = NODEOP_CLASH;
            return E;
        }
        if (E->IsFolder() != N->IsFolder()) {
            CString msg;
            AfxFormatString1(msg, IDS_CANNOT_CREATE_FILE, N->LongName());
            AfxMessageBox(msg, MB_OK, IDS_CANNOT_CREATE_FILE);
            app.m_nNodeOpResult = NODEOP_CLASH;
            return nullptr;
        }
        bool replace;
        if (app.m_nReplaceAnswer == ANSWER_YES_TO_ALL) {
            replace = true;
        } else {
            int answer = ANSWER_YES;
            if (app.m_bConfirmFileReplace)
                answer = AskConfirmReplace(E->GetFullPath(), NodeDetails(E), N->GetFullPath(), NodeDetails(N));
            app.m_nReplaceAnswer = answer;
            replace = answer == ANSWER_YES || answer == ANSWER_YES_TO_ALL;
        }
        g_bLastInsertReplaced = replace;
        if (replace) {
            TakeSnapshot(E);
            POSITION at = FindNode(E);
            if (at) {
                // N goes in behind E before E is taken out, so N inherits the place without a
                // search and the position is still valid when it is used.
                InsertAfter(at, N);
                RemoveAt(at);
            }
        }
        app.m_nNodeOpResult = NODEOP_CLASH;
        // After a replacement E is no longer in this list but has not been freed; it is left to
        // the caller.
        return E;
    }
    if (HasAnyName(N->GetRecordedName(FALSE), N) || HasAnyName(N->GetRecordedName(TRUE), N))
        GiveFreshShortName(N);
    POSITION pos = GetTailPosition();
    while (pos) {
        POSITION at = pos;
        const CFileNode* X = GetPrevNode(pos);
        if (X && CompareLayoutNames(X->LongName(), N->LongName()) < 0) {
            InsertAfter(at, N);
            return N;
        }
    }
    AddHead(N);
    return N;
}

void CFileNodeList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CObList::Serialize(ar);
        return;
    }
    DWORD_PTR n = ar.ReadCount();
    // Read here and not by the base class, so that each object is checked to be a CFileNode.
    // AddTail keeps the stored order; the parent links are not set.
    for (DWORD_PTR i = 0; i < n; ++i) {
        CObject* p = ar.ReadObject(RUNTIME_CLASS(CFileNode));
        if (p)
            AddTail(p);
    }
}

BOOL CFileNodeList::LastInsertReplaced()
{
    return g_bLastInsertReplaced;
}

// There is one snapshot for all lists, and the next replacement overwrites it, so a caller reads
// what it needs before it inserts again.
CFileNode& ReplacedNodeSnapshot()
{
    static CFileNode snapshot;
    return snapshot;
}
