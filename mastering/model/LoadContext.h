// What the node loader reaches while the document reads a project file.
#pragma once

#include <unordered_set>
#include <vector>

class CBTree;
class CFileNode;
class CTrackNode;

// It also keeps what the loader created, so that a file that breaks off leaves nothing behind,
// and it tells objects that the file names twice from the ones just read.
struct CProjectLoadContext {
    CBTree* index = nullptr;
    const CFileNode* root = nullptr;
    std::vector<CFileNode*> folders;  // in the order read
    int depth = 0;
    std::vector<CFileNode*> createdNodes;
    std::vector<CTrackNode*> createdTracks;
    std::unordered_set<const void*> completed;
    std::unordered_set<const void*> placed;

    explicit CProjectLoadContext(CBTree* pIndex);
    ~CProjectLoadContext();
    CProjectLoadContext(const CProjectLoadContext&) = delete;
    CProjectLoadContext& operator=(const CProjectLoadContext&) = delete;

    static CProjectLoadContext* Current();
private:
    CProjectLoadContext* m_pPrevious;
};
