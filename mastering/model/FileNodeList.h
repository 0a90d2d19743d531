// Lists of layout nodes: a folder's children and the document's node lists.
#pragma once

#include "platform/classlib/core/classlib.h"

#include <memory>

class CFileNode;

// Sort keys of InsertSorted.
enum : int {
    NODELIST_KEY_NAME = 1,       // a folder's children: long name, ignoring case
    NODELIST_KEY_PATHTABLE = 2,  // the folder list: depth, then the CD path
    NODELIST_KEY_POSITION = 3,   // the CD-position list: priority, then node number
    NODELIST_KEY_HOLE = 8,       // the hole list: absolute block
};

// Replace modes of InsertSorted.
enum : int {
    REPLACE_IF_NOT_OLDER = 0,
    REPLACE_ALWAYS = 2,
    REPLACE_ASK = 3,
    REPLACE_NEVER = 4,
};

// Results kept in the application object by the node operations.
enum : int {
    NODEOP_OK = 0,
    NODEOP_CLASH = 102,
    NODEOP_TOO_DEEP = 103,
    NODEOP_REFUSED = 104,     // refused with a message; the walk goes on
    NODEOP_CANCELLED = 110,
};

// Answers kept by the confirmations.
enum : int {
    ANSWER_NONE = 1,
    ANSWER_CANCEL = 2,
    ANSWER_YES = 6,
    ANSWER_NO = 7,
    ANSWER_YES_TO_ALL = 107,
    ANSWER_ISO_YES_TO_ALL = 1151,
};

// A list of node pointers. It owns its nodes only as a folder's child list (through the folder).
// Every change goes through the members below, which keep the list's look-up tables in step;
// large lists find a node or a name without walking.
class CFileNodeList : public CObList {
    DECLARE_SERIAL(CFileNodeList)
public:
    CFileNodeList();
    virtual ~CFileNodeList();
    virtual void Serialize(CArchive& ar);

    CFileNode* InsertSorted(CFileNode* pNode, int nKey, CFileNode* pSource, int nReplaceMode);
    CFileNode* MoveMerge(CFileNode* pNode);
    CFileNode* FindByName(LPCSTR pszName) const;
    int CountFolders() const;
    int CountFiles() const;
    int CountByPriority(BYTE nPriority) const;
    DWORD GetLargestNonFixedFileSize() const;
    void SetParent(CFileNode* pFolder);
    void DeleteAll();

    // Where a node stands in the list, or null.
    POSITION FindNode(const CFileNode* pNode) const;
    // Removes a node from the list (not deleting it); FALSE when it is not there.
    BOOL RemoveNode(const CFileNode* pNode);

    // Name look-ups of a child list (null entries and pIgnore skipped).
    BOOL HasLongName(LPCSTR pszName, const CFileNode* pIgnore) const;          // ignoring case
    BOOL HasRecordedNameExact(LPCSTR pszName, const CFileNode* pIgnore) const;  // level-1 flag clear
    // Any of the names a node is recorded or known under (long, 8.3, level-1), ignoring case.
    BOOL HasAnyName(LPCSTR pszName, const CFileNode* pIgnore) const;

    // Typed access.
    CFileNode* GetNextNode(POSITION& pos) const;
    CFileNode* GetPrevNode(POSITION& pos) const;
    CFileNode* GetNodeAt(POSITION pos) const;
    CFileNode* GetHeadNode() const;
    CFileNode* GetTailNode() const;

    // The list's changes; they hide the base list's members so the look-up tables stay right.
    POSITION AddHead(CObject* pNewElement);
    POSITION AddTail(CObject* pNewElement);
    POSITION InsertBefore(POSITION position, CObject* pNewElement);
    POSITION InsertAfter(POSITION position, CObject* pNewElement);
    void RemoveAt(POSITION position);
    CObject* RemoveHead();
    CObject* RemoveTail();
    void RemoveAll();
    void SetAt(POSITION pos, CObject* pNewElement);

    // Whether the last clash of InsertSorted or MoveMerge replaced the existing node.
    static BOOL LastInsertReplaced();

    // Called by a node whose names changed while it may stand in this list.
    void NodeRenamed(const CFileNode* pNode, const CString& strOldLong, const CString& strOldShort,
                     const CString& strOldIso);

private:
    struct Index;
    void Added(CFileNode* pNode, POSITION pos);
    void Removing(const CFileNode* pNode);
    Index* NameIndex() const;
    Index* PosIndex() const;
    CFileNode* ResolveClash(CFileNode* pExisting, CFileNode* pNode, CFileNode* pSource, int nReplaceMode);
    void GiveFreshShortName(CFileNode* pNode);

    mutable std::unique_ptr<Index> m_pIndex;
};

// The existing node as it was before the last replacement by InsertSorted or MoveMerge.
CFileNode& ReplacedNodeSnapshot();
