// A red-black search tree from a node number to a layout node, used as a sort index.
#pragma once

#include "platform/classlib/core/classlib.h"

class CFileNode;
class CFileNodeList;

struct BTREE_NODE {
    int key;
    CFileNode* value;
    BOOL red;
    BTREE_NODE* left;
    BTREE_NODE* right;
};

class CBTree : public CObject {
    DECLARE_SERIAL(CBTree)
public:
    CBTree();
    virtual ~CBTree();
    virtual void Serialize(CArchive& ar);

    void Insert(int nKey, CFileNode* pValue);
    void GetValues(CFileNodeList& list) const;
    void RemoveAll();
    BOOL IsEmpty() const { return m_pHead->right == m_pSentinel; }

private:
    BTREE_NODE* Rotate(int v, BTREE_NODE* y);
    void Split(int v, BTREE_NODE*& x, BTREE_NODE*& p, BTREE_NODE*& g, BTREE_NODE*& gg);

    BTREE_NODE* m_pHead;
    BTREE_NODE* m_pSentinel;
};
