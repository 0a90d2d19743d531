// Lists, arrays and maps with the class library's names and position-based walking.
#pragma once

#include "platform/classlib/core/archive.h"
#include "platform/classlib/core/cstring.h"
#include "platform/classlib/core/object.h"

#include <cstddef>
#include <vector>

#ifndef VX_INT_PTR_DEFINED
#define VX_INT_PTR_DEFINED
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
#endif

// Empty base that lets list nodes and map associations be handed out as opaque pointers and cast
// back with static_cast.
struct __POSITION {};
typedef __POSITION* POSITION;
// Marks a map walk that has not begun. It must differ from null, which means the walk is over or
// the map is empty, and it is never dereferenced.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

namespace vxcoll {

// Doubly linked list; a POSITION is a node.
template <class TYPE, class ARG_TYPE>
class ListImpl {
protected:
    struct Node : __POSITION {
        Node* pNext;
        Node* pPrev;
        TYPE data;
    };

public:
    ListImpl() = default;
    ~ListImpl() { RemoveAll(); }
    // The list owns its nodes, so a member-wise copy would delete them twice.
    ListImpl(const ListImpl&) = delete;
    ListImpl& operator=(const ListImpl&) = delete;

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // The list must not be empty for GetHead, GetTail, RemoveHead and RemoveTail: the end pointer
    // is used without a check.
    TYPE& GetHead() { return m_pNodeHead->data; }
    const TYPE& GetHead() const { return m_pNodeHead->data; }
    TYPE& GetTail() { return m_pNodeTail->data; }
    const TYPE& GetTail() const { return m_pNodeTail->data; }

    TYPE RemoveHead()
    {
        Node* p = m_pNodeHead;
        // The value is copied out first because Unlink deletes the node.
        TYPE v = p->data;
        Unlink(p);
        return v;
    }
    TYPE RemoveTail()
    {
        Node* p = m_pNodeTail;
        TYPE v = p->data;
        Unlink(p);
        return v;
    }

    POSITION AddHead(ARG_TYPE newElement) { return LinkAfter(nullptr, newElement); }
    // On an empty list the tail is null, which LinkAfter takes as "put in front", so the first
    // element becomes both head and tail.
    POSITION AddTail(ARG_TYPE newElement) { return LinkAfter(m_pNodeTail, newElement); }
    void AddHead(const ListImpl* pNewList)
    {
        // Keeps the other list's order in front of this one.
        for (Node* p = pNewList->m_pNodeTail; p; p = p->pPrev)
            AddHead(p->data);
    }
    void AddTail(const ListImpl* pNewList)
    {
        for (Node* p = pNewList->m_pNodeHead; p; p = p->pNext)
            AddTail(p->data);
    }

    // Frees the nodes only. Where the elements are pointers, as in CObList, the objects they point
    // to remain the caller's to delete.
    void RemoveAll()
    {
        Node* p = m_pNodeHead;
        while (p) {
            // The link has to be read before the node holding it is deleted.
            Node* next = p->pNext;
            delete p;
            p = next;
        }
        m_pNodeHead = m_pNodeTail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return m_pNodeHead; }
    POSITION GetTailPosition() const { return m_pNodeTail; }
    // Returns the element at the position and moves the position on, to null after the last one.
    // The position passed in must not be null. As it has already moved, the node just returned can
    // be removed without breaking the walk, provided the caller kept its old position.
    TYPE& GetNext(POSITION& rPosition)
    {
        Node* p = static_cast<Node*>(rPosition);
        rPosition = p->pNext;
        return p->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const
    {
        Node* p = static_cast<Node*>(rPosition);
        rPosition = p->pNext;
        return p->data;
    }
    // Mirror of GetNext for walking from the tail; the position becomes null after the head.
    TYPE& GetPrev(POSITION& rPosition)
    {
        Node* p = static_cast<Node*>(rPosition);
        rPosition = p->pPrev;
        return p->data;
    }
    const TYPE& GetPrev(POSITION& rPosition) const
    {
        Node* p = static_cast<Node*>(rPosition);
        rPosition = p->pPrev;
        return p->data;
    }
    TYPE& GetAt(POSITION position) { return static_cast<Node*>(position)->data; }
    const TYPE& GetAt(POSITION position) const { return static_cast<Node*>(position)->data; }
    void SetAt(POSITION pos, ARG_TYPE newElement) { static_cast<Node*>(pos)->data = newElement; }
    // Deletes the node, so the position and references to its element are invalid afterwards.
    // Other positions stay valid.
    void RemoveAt(POSITION position) { Unlink(static_cast<Node*>(position)); }

    // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        if (!position)
            return AddHead(newElement);
        // For the head node pPrev is null, and LinkAfter then puts the new element in front, so
        // the head needs no case of its own.
        return LinkAfter(static_cast<Node*>(position)->pPrev, newElement);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        if (!position)
            return AddTail(newElement);
        return LinkAfter(static_cast<Node*>(position), newElement);
    }

    // Searches from the node after startAfter, or from the head when it is null. Passing the
    // previous hit back in finds the next duplicate. The test is the element's ==: CStringList
    // compares text, the pointer lists compare addresses.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const
    {
        Node* p = startAfter ? static_cast<Node*>(startAfter)->pNext : m_pNodeHead;
        for (; p; p = p->pNext)
            if (p->data == searchValue)
                return p;
        return nullptr;
    }
    // Walks from the head, so the cost grows with the index: index 2 takes two steps. An index
    // outside 0 to count - 1 gives null.
    POSITION FindIndex(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nCount)
            return nullptr;
        Node* p = m_pNodeHead;
        while (nIndex--)
            p = p->pNext;
        return p;
    }

protected:
    // Every insertion ends up here. A null pPrev means the front of the list. With A and B linked,
    // LinkAfter(A, X) points X at A and B, then B back at X, then A on to X.
    POSITION LinkAfter(Node* pPrev, ARG_TYPE newElement)
    {
        Node* p = new Node;
        // The node is allocated and filled before any link changes, so an exception up to here
        // leaves the chain as it was.
        p->data = newElement;
        p->pPrev = pPrev;
        // Must be read before pPrev->pNext is overwritten below, or the rest of the list would be
        // lost.
        p->pNext = pPrev ? pPrev->pNext : m_pNodeHead;
        if (p->pNext)
            p->pNext->pPrev = p;
        else
            m_pNodeTail = p;
        if (pPrev)
            pPrev->pNext = p;
        else
            m_pNodeHead = p;
        ++m_nCount;
        return p;
    }
    // Joins the neighbours, then deletes the node. A missing neighbour means the node was at that
    // end, so the head or tail pointer moves instead; removing the sole node sets both to null.
    void Unlink(Node* p)
    {
        if (p->pPrev)
            p->pPrev->pNext = p->pNext;
        else
            m_pNodeHead = p->pNext;
        if (p->pNext)
            p->pNext->pPrev = p->pPrev;
        else
            m_pNodeTail = p->pPrev;
        delete p;
        --m_nCount;
    }

    // Both ends are null exactly when the count is 0.
    Node* m_pNodeHead = nullptr;
    Node* m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;
};

// Growable array; out-of-range indexes are the caller's fault, as with the class library.
template <class TYPE, class ARG_TYPE>
class ArrayImpl {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_data.empty(); }
    // Gives -1 for an empty array, so a loop up to and including this bound does not run.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // Grows with default values (0, null or an empty string) and cuts off the end when shrinking.
    // A negative size counts as 0, and nGrowBy has no effect since the vector picks its own
    // growth.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1)
    {
        (void)nGrowBy;
        m_data.resize(nNewSize < 0 ? 0 : static_cast<size_t>(nNewSize), TYPE());
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    // Drops the elements but keeps the vector's capacity; FreeExtra asks for that to be given
    // back.
    void RemoveAll() { m_data.clear(); }

    TYPE GetAt(INT_PTR nIndex) const { return m_data[static_cast<size_t>(nIndex)]; }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_data[static_cast<size_t>(nIndex)] = newElement; }
    // Returns a reference into the vector, unlike GetAt, which copies. A call that makes the array
    // grow can move the storage and leave the reference, or a GetData pointer, dangling.
    TYPE& ElementAt(INT_PTR nIndex) { return m_data[static_cast<size_t>(nIndex)]; }
    const TYPE* GetData() const { return m_data.data(); }
    TYPE* GetData() { return m_data.data(); }

    // Extends the array when needed: with size 2, setting index 5 makes the size 6 and leaves 2 to
    // 4 at their default values.
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement)
    {
        if (nIndex >= GetSize())
            SetSize(nIndex + 1);
        m_data[static_cast<size_t>(nIndex)] = newElement;
    }
    // Returns the index of the new element.
    INT_PTR Add(ARG_TYPE newElement)
    {
        m_data.push_back(newElement);
        return GetSize() - 1;
    }
    // Returns the old size, which is the index of the first appended element.
    INT_PTR Append(const ArrayImpl& src)
    {
        INT_PTR nOld = GetSize();
        m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
        return nOld;
    }
    void Copy(const ArrayImpl& src)
    {
        if (this != &src)
            m_data = src.m_data;
    }

    TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }

    // Inserts nCount copies and shifts later elements up. Past the end, the gap is filled with
    // default values first: with size 2, inserting two copies at index 5 gives size 7, with the
    // copies at 5 and 6.
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1)
    {
        if (nCount <= 0)
            return;
        if (nIndex >= GetSize()) {
            SetSize(nIndex);
            m_data.insert(m_data.end(), static_cast<size_t>(nCount), newElement);
        } else {
            m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), newElement);
        }
    }
    void InsertAt(INT_PTR nStartIndex, const ArrayImpl* pNewArray)
    {
        if (nStartIndex > GetSize())
            SetSize(nStartIndex);
        m_data.insert(m_data.begin() + nStartIndex, pNewArray->m_data.begin(), pNewArray->m_data.end());
    }
    // Out-of-range starts and non-positive counts do nothing, and a count past the end is cut:
    // with size 5, RemoveAt(3, 10) removes elements 3 and 4.
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1)
    {
        if (nIndex < 0 || nCount <= 0 || nIndex >= GetSize())
            return;
        // Compared by subtraction, so a very large nCount cannot overflow as nIndex + nCount
        // could.
        if (nCount > GetSize() - nIndex)
            nCount = GetSize() - nIndex;
        m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
    }

protected:
    std::vector<TYPE> m_data;
};

// Multiplies by 33 and adds each byte: "ab" gives 97 * 33 + 98 = 3299, which is bucket 1 of 17. A
// null key hashes to 0 like an empty string, matching CString's ==, which treats null as empty.
inline UINT HashKey(LPCTSTR key)
{
    UINT nHash = 0;
    while (key && *key)
        nHash = (nHash << 5) + nHash + static_cast<unsigned char>(*key++);
    return nHash;
}
// Drops the low four bits, so 0x1230 and 0x123F share the hash 0x123; the key comparison in Find
// tells them apart.
inline UINT HashKey(const void* key) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(key) >> 4); }
inline UINT HashKey(WORD key) { return key; }

// Chained hash map; a POSITION is an association.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class MapImpl {
protected:
    struct Assoc : __POSITION {
        Assoc* pNext;
        // Full hash kept so that GetNextAssoc can find the node's bucket again without hashing the
        // key.
        UINT nHashValue;
        KEY key;
        VALUE value;
    };

public:
    explicit MapImpl(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    ~MapImpl() { RemoveAll(); }
    MapImpl(const MapImpl&) = delete;
    MapImpl& operator=(const MapImpl&) = delete;

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // Leaves rValue untouched when the key is missing.
    BOOL Lookup(ARG_KEY key, VALUE& rValue) const
    {
        Assoc* p = Find(key);
        if (!p)
            return FALSE;
        rValue = p->value;
        return TRUE;
    }
    // Finds the value or adds a default one, so merely reading a missing key through this operator
    // inserts it; use Lookup to test. Nodes do not move when others are added, so the reference
    // holds until the key is removed.
    VALUE& operator[](ARG_KEY key)
    {
        Assoc* p = Find(key);
        if (p)
            return p->value;
        // The table is created on first insertion with 17 buckets and does not grow with the
        // count. For large maps, call InitHashTable with a bigger size beforehand to keep the
        // chains short.
        if (m_buckets.empty())
            InitHashTable(17);
        UINT nHash = HashKey(key);
        p = new Assoc;
        p->nHashValue = nHash;
        p->key = key;
        p->value = VALUE();
        size_t b = nHash % m_buckets.size();
        // New nodes go to the front of the chain, so a walk meets the newest first within a
        // bucket.
        p->pNext = m_buckets[b];
        m_buckets[b] = p;
        ++m_nCount;
        return p->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key)
    {
        if (m_buckets.empty())
            return FALSE;
        UINT nHash = HashKey(key);
        // Points at the link leading to the node, be it the bucket head or a pNext, so removing
        // the first node needs no special case.
        Assoc** pp = &m_buckets[nHash % m_buckets.size()];
        for (; *pp; pp = &(*pp)->pNext) {
            if ((*pp)->key == key) {
                Assoc* p = *pp;
                *pp = p->pNext;
                delete p;
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll()
    {
        // The reference lets the loop move the bucket head itself, which leaves it null at the
        // end. The buckets stay, so the table size survives.
        for (Assoc*& head : m_buckets) {
            while (head) {
                Assoc* next = head->pNext;
                delete head;
                head = next;
            }
        }
        m_nCount = 0;
    }

    // Null for an empty map, which GetNextAssoc must not be called with.
    POSITION GetStartPosition() const { return m_nCount ? BEFORE_START_POSITION : nullptr; }
    // Copies out the current pair and works out the following position before returning, so the
    // pair just returned may be removed during the walk.
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const
    {
        Assoc* p = static_cast<Assoc*>(rNextPosition);
        if (rNextPosition == BEFORE_START_POSITION) {
            p = nullptr;
            // First call: take the first non-empty bucket. There is one, as the start position is
            // only given out when the count is above 0.
            for (size_t b = 0; b < m_buckets.size() && !p; ++b)
                p = m_buckets[b];
        }
        rKey = p->key;
        rValue = p->value;
        Assoc* next = p->pNext;
        // At the end of a chain, goes on with the next non-empty bucket. A node with hash 3299
        // among 17 buckets sits in bucket 1, so the search starts at 2. None left gives null,
        // which ends the walk.
        for (size_t b = p->nHashValue % m_buckets.size() + 1; !next && b < m_buckets.size(); ++b)
            next = m_buckets[b];
        rNextPosition = next;
    }

    UINT GetHashTableSize() const { return static_cast<UINT>(m_buckets.size()); }
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE)
    {
        (void)bAllocNow;
        // Ignored while the map holds anything, as the chains would be lost and stored hashes
        // would point to other buckets. Size 0 is refused because the hash is taken modulo the
        // size.
        if (m_nCount == 0 && hashSize > 0)
            m_buckets.assign(hashSize, nullptr);
    }

protected:
    Assoc* Find(ARG_KEY key) const
    {
        // No table exists before the first insertion, and the modulo below would divide by zero.
        if (m_buckets.empty())
            return nullptr;
        for (Assoc* p = m_buckets[HashKey(key) % m_buckets.size()]; p; p = p->pNext)
            if (p->key == key)
                return p;
        return nullptr;
    }

    std::vector<Assoc*> m_buckets;
    INT_PTR m_nCount = 0;
};

} // namespace vxcoll

class CPtrList : public CObject, public vxcoll::ListImpl<void*, void*> {
    DECLARE_DYNAMIC(CPtrList)
public:
    explicit CPtrList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
};

// Holds plain pointers: removing an element or destroying the list does not delete the object.
class CObList : public CObject, public vxcoll::ListImpl<CObject*, CObject*> {
    DECLARE_SERIAL(CObList)
public:
    explicit CObList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    // The count, then each element as an object.
    void Serialize(CArchive& ar) override;
};

// Takes strings as LPCTSTR but stores CString copies, so the caller's buffer may go away
// afterwards.
class CStringList : public CObject, public vxcoll::ListImpl<CString, LPCTSTR> {
    DECLARE_SERIAL(CStringList)
public:
    explicit CStringList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    void Serialize(CArchive& ar) override;
};

class CPtrArray : public CObject, public vxcoll::ArrayImpl<void*, void*> {
    DECLARE_DYNAMIC(CPtrArray)
};

// Does not own the objects either; shrinking or clearing the array only drops the pointers.
class CObArray : public CObject, public vxcoll::ArrayImpl<CObject*, CObject*> {
    DECLARE_SERIAL(CObArray)
public:
    void Serialize(CArchive& ar) override;
};

class CByteArray : public CObject, public vxcoll::ArrayImpl<BYTE, BYTE> {
    DECLARE_SERIAL(CByteArray)
public:
    void Serialize(CArchive& ar) override;
};

class CWordArray : public CObject, public vxcoll::ArrayImpl<WORD, WORD> {
    DECLARE_SERIAL(CWordArray)
public:
    void Serialize(CArchive& ar) override;
};

class CDWordArray : public CObject, public vxcoll::ArrayImpl<DWORD, DWORD> {
    DECLARE_SERIAL(CDWordArray)
public:
    void Serialize(CArchive& ar) override;
};

class CUIntArray : public CObject, public vxcoll::ArrayImpl<UINT, UINT> {
    DECLARE_DYNAMIC(CUIntArray)
};

class CStringArray : public CObject, public vxcoll::ArrayImpl<CString, LPCTSTR> {
    DECLARE_SERIAL(CStringArray)
public:
    void Serialize(CArchive& ar) override;
};

// Keys are copied into CString; the pointer values are neither owned nor freed.
class CMapStringToPtr : public CObject, public vxcoll::MapImpl<CString, LPCTSTR, void*, void*> {
    DECLARE_DYNAMIC(CMapStringToPtr)
public:
    explicit CMapStringToPtr(INT_PTR nBlockSize = 10) : MapImpl(nBlockSize) {}
};

class CMapStringToString : public CObject, public vxcoll::MapImpl<CString, LPCTSTR, CString, LPCTSTR> {
    DECLARE_SERIAL(CMapStringToString)
public:
    explicit CMapStringToString(INT_PTR nBlockSize = 10) : MapImpl(nBlockSize) {}
    void Serialize(CArchive& ar) override;
};

class CMapPtrToPtr : public CObject, public vxcoll::MapImpl<void*, void*, void*, void*> {
    DECLARE_DYNAMIC(CMapPtrToPtr)
public:
    explicit CMapPtrToPtr(INT_PTR nBlockSize = 10) : MapImpl(nBlockSize) {}
};

class CMapWordToPtr : public CObject, public vxcoll::MapImpl<WORD, WORD, void*, void*> {
    DECLARE_DYNAMIC(CMapWordToPtr)
public:
    explicit CMapWordToPtr(INT_PTR nBlockSize = 10) : MapImpl(nBlockSize) {}
};
