// What the node loader reaches while the document reads a project file.
#pragma once

#include <vector>

class CBTree;
class CFileNode;

struct CProjectLoadContext {
    CBTree* index = nullptr;
    std::vector<CFileNode*> folders;  // in the order read
    int depth = 0;

    explicit CProjectLoadContext(CBTree* pIndex);
    ~CProjectLoadContext();
    CProjectLoadContext(const CProjectLoadContext&) = delete;
    CProjectLoadContext& operator=(const CProjectLoadContext&) = delete;

    static CProjectLoadContext* Current();
private:
    CProjectLoadContext* m_pPrevious;
};
