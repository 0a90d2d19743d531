/*
 * Keeps file nodes ordered by an integer key and lists them in that order. Insert balances on its
 * way down, using Split to recolour and Rotate to restructure, so nodes need no parent links. The
 * real root hangs to the right of m_pHead, and m_pSentinel stands for every absent child. The tree
 * owns its BTREE_NODEs but not the file nodes they point to.
 */
#include "mastering/model/BTree.h"

#include "mastering/model/FileNode.h"
#include "platform/classlib/gui/gui.h"

#include <climits>

#include <vector>

IMPLEMENT_SERIAL(CBTree, CObject, 2)

CBTree::CBTree()
{
    m_pSentinel = new BTREE_NODE{0, nullptr, FALSE, nullptr, nullptr};
    m_pSentinel->left = m_pSentinel->right = m_pSentinel;
    // Key -1 is below every stored key, so the root is always a right child and can be rotated
    // like any other node.
    m_pHead = new BTREE_NODE{-1, nullptr, FALSE, nullptr, m_pSentinel};
}

CBTree::~CBTree()
{
    // Must come first, since it reads both the head and the sentinel.
    RemoveAll();
    delete m_pHead;
    delete m_pSentinel;
}

void CBTree::Serialize(CArchive&)
{
}

// Lifts the grandchild of y on the search path of v above its parent and returns it. Colours are
// left to Split.
BTREE_NODE* CBTree::Rotate(int v, BTREE_NODE* y)
{
    BTREE_NODE* c = v < y->key ? y->left : y->right;
    BTREE_NODE* gc;
    if (v < c->key) {
        gc = c->left;
        c->left = gc->right;
        gc->right = c;
    } else {
        gc = c->right;
        c->right = gc->left;
        gc->left = c;
    }
    if (v < y->key)
        y->left = gc;
    else
        y->right = gc;
    return gc;
}

void CBTree::Split(int v, BTREE_NODE*& x, BTREE_NODE*& p, BTREE_NODE*& g, BTREE_NODE*& gg)
{
    x->red = TRUE;
    x->left->red = FALSE;
    x->right->red = FALSE;
    m_pSentinel->red = FALSE;
    if (p->red) {
        g->red = TRUE;
        // A bent path needs two rotations. With g = 10, p = 5 and v = 7, the first puts 7 above 5,
        // the second puts it above 10.
        if ((v < g->key) != (v < p->key))
            p = Rotate(v, g);
        x = Rotate(v, gg);
        x->red = FALSE;
    }
}

void CBTree::Insert(int v, CFileNode* pValue)
{
    // Every key must sort to the right of the head; a number past the signed range sorts last.
    if (v < 0)
        v = INT_MAX;
    BTREE_NODE* x = m_pHead;
    BTREE_NODE* p = m_pHead;
    BTREE_NODE* g = m_pHead;
    BTREE_NODE* gg = m_pHead;
    while (x != m_pSentinel) {
        gg = g;
        g = p;
        p = x;
        // Equal keys go right, so duplicates are kept and listed in order of insertion.
        x = v < x->key ? x->left : x->right;
        if (x != m_pSentinel && x->left != m_pSentinel && x->right != m_pSentinel && x->left->red && x->right->red)
            Split(v, x, p, g, gg);
    }
    x = new BTREE_NODE{v, pValue, TRUE, m_pSentinel, m_pSentinel};
    if (v < p->key)
        p->left = x;
    else
        p->right = x;
    Split(v, x, p, g, gg);
    // Split may have left the root red.
    m_pHead->right->red = FALSE;
}

void CBTree::GetValues(CFileNodeList& list) const
{
    // In order, without recursion.
    std::vector<const BTREE_NODE*> stack;
    const BTREE_NODE* x = m_pHead->right;
    while (x != m_pSentinel || !stack.empty()) {
        while (x != m_pSentinel) {
            stack.push_back(x);
            x = x->left;
        }
        x = stack.back();
        stack.pop_back();
        list.AddTail(x->value);
        x = x->right;
    }
}

void CBTree::RemoveAll()
{
    CWaitCursor wait;
    std::vector<BTREE_NODE*> stack;
    if (m_pHead->right != m_pSentinel)
        stack.push_back(m_pHead->right);
    while (!stack.empty()) {
        BTREE_NODE* n = stack.back();
        stack.pop_back();
        // The children are stacked before their parent is deleted, as its links are gone
        // afterwards.
        if (n->left != m_pSentinel)
            stack.push_back(n->left);
        if (n->right != m_pSentinel)
            stack.push_back(n->right);
        delete n;
    }
    m_pHead->right = m_pSentinel;
}
