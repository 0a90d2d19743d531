// Reading an earlier session of a disc into a tree of nodes: its volume descriptors, path tables
// and directories, ISO 9660 and Joliet. The disc's structures are outside input: every walk is
// bounded by the sizes read and by the session's blocks, and a damaged session ends with a
// message, never with a partial walk past what was read.
#pragma once

#include "mastering/model/FileNode.h"
#include "platform/classlib/core/classlib.h"

// Blocks of 2048 bytes of the disc.
class CDiscBlockReader {
public:
    virtual ~CDiscBlockReader() = default;
    virtual BOOL ReadBlocks(DWORD dwBlock, BYTE* pBuffer, WORD wBlocks) = 0;
};

// What an import tells the user and asks of the user.
class CSessionImportObserver {
public:
    virtual ~CSessionImportObserver() = default;
    // Before each folder: pending window messages run here; TRUE stops the import.
    virtual BOOL Cancelled() { return FALSE; }
    virtual void ReadingFolder(const CString& /*strPath*/) {}
    // A message from the string table with up to two arguments.
    virtual void Message(UINT nId, const CString& strArg1, const CString& strArg2) = 0;
};

// One session of the disc.
struct SESSION_SPAN {
    int nNumber;     // as the list names it
    DWORD dwStart;   // first block
    DWORD dwLength;  // blocks up to the next session or the end of the disc
};

// Block 16 of the session read: "CD001" there gives its label (the volume identifier without
// trailing blanks) and whether its volume fits the session (then it can be imported).
BOOL ReadSessionLabel(CDiscBlockReader& disc, const SESSION_SPAN& span, CString* pstrLabel, BOOL* pbImportable);

// Adds the files and folders of one session to the tree under pRoot (the root takes the
// session's root record; earlier sessions' entries of the same name are replaced, folders keep
// their entries). 0 imported (or stopped by the observer), -1 failed: the tree then holds only
// part of the session and the caller deletes it.
int ImportSessionTree(CDiscBlockReader& disc, const SESSION_SPAN& span, CFileNode* pRoot,
                      CSessionImportObserver& observer);

// The deepest folder an import takes, and the most nodes one session may add.
constexpr int kMaxImportDepth = kMaxLayoutDepth - 1;
constexpr DWORD kMaxImportNodes = 1000000;
