// Pieces shared by the data track sources of the layout document.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/iso/IsoLayout.h"

#include <string>

namespace vxiso {

// Writes 2048-byte blocks in the unit of the document's sector mode and write method: the block
// (Mode 1), subheader and block (XA), or a 2352-byte raw sector (XA, disc-at-once).
class CUnitWriter {
public:
    CUnitWriter(const CVEXMARADoc* pDoc, CFile* pFile);
    void Write(const BYTE* pBlock, BYTE bSubmode);
    DWORD UnitBytes() const { return m_nUnit; }

private:
    CFile* m_pFile;
    BOOL m_bXA;
    DWORD m_nUnit;
    BYTE m_Unit[kRawSectorBytes];
};

// The block a record or path table points at for a node's ISO extent or content, and for a
// folder's Joliet extent.
DWORD IsoExtentOf(const CVEXMARADoc* pDoc, const CFileNode* pNode);
DWORD JolietExtentOf(const CVEXMARADoc* pDoc, const CFileNode* pNode);

// Identifier bytes of a named record (a file's with its ";1").
std::string IsoIdentifier(const CVEXMARADoc* pDoc, const CFileNode* pNode);
std::string JolietIdentifier(const CFileNode* pNode);

// The 7-byte recording date of a node by the document's date option.
void RecordDate(const CVEXMARADoc* pDoc, const CFileNode* pNode, BYTE* pDate);

// Builds a record: kind 0 the folder itself, 1 the parent record (pNode is then the parent, or
// the root for itself), anything else a named record. Returns its length.
int BuildNodeRecord(const CVEXMARADoc* pDoc, BYTE* p, const CFileNode* pNode, int nKind, BOOL bJoliet);

} // namespace vxiso
