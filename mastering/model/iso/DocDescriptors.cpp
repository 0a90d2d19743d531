// The volume descriptors of the layout and their output as blocks 16-19 of the data track.
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/iso/DataTrack.h"
#include "mastering/model/iso/DocIsoInternal.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/model/iso/IsoLayout.h"
#include "mastering/model/iso/Sector.h"

#include <cstring>

using namespace vxiso;

// Takes the track size and the path table places from the last allocation, so a change of the
// layout needs a new allocation before this.
void CVEXMARADoc::BuildPrimaryDescriptor()
{
    const BOOL bJoliet = m_nFileNameOption == FILENAMES_JOLIET;
    BYTE root[kMaxDirRecordBytes + 1];
    BuildNodeRecord(this, root, &m_RootFolder, 0, FALSE);
    VolumeDescriptorLayout v{};
    v.bType = 1;
    v.dwVolumeSpaceBlocks = m_nDataTrackBlocks;
    v.dwPathTableBytes = m_nPathTableSize;
    v.dwLPathTableBlock = m_nPathTableAbsBlock;
    // The M table stands behind the L tables of both hierarchies. With one block per table and the
    // first at block 20, the ISO L table is at 20, Joliet L at 21, this one at 22 and Joliet M at
    // 23.
    v.dwMPathTableBlock = m_nPathTableAbsBlock + BlocksFor(m_nPathTableSize) +
                          (bJoliet ? BlocksFor(m_nJolietPathTableSize) : 0);
    v.pRootRecord = root;
    v.bXA = m_nSectorMode == SECTORS_XA;
    v.bSetMPathTable = TRUE;
    FillVolumeDescriptor(m_PrimaryDescriptor, v);
}

void CVEXMARADoc::BuildJolietDescriptor()
{
    BYTE root[kMaxDirRecordBytes + 1];
    BuildNodeRecord(this, root, &m_RootFolder, 0, TRUE);
    VolumeDescriptorLayout v{};
    v.bType = 2;
    v.dwVolumeSpaceBlocks = m_nDataTrackBlocks;
    v.dwPathTableBytes = m_nJolietPathTableSize;
    v.dwLPathTableBlock = m_nJolietPathTableAbsBlock;
    // From the Joliet L table, its own blocks and then those of the ISO M table have to be passed:
    // 21 + 1 + 1 = 23 in the same example.
    v.dwMPathTableBlock =
        m_nJolietPathTableAbsBlock + BlocksFor(m_nJolietPathTableSize) + BlocksFor(m_nPathTableSize);
    v.pRootRecord = root;
    v.bXA = m_nSectorMode == SECTORS_XA;
    v.bJolietEscape = TRUE;
    v.bSetMPathTable = TRUE;
    FillVolumeDescriptor(m_JolietDescriptor, v);
}

void CVEXMARADoc::GetVolumeLabel(CString& strLabel)
{
    if (m_nCDType == CDTYPE_NONE)
        return;
    // The label field is 32 bytes at offset 40 and need not end in a zero, so the length is
    // limited here. Spaces that pad the field stay in the result.
    const char* p = reinterpret_cast<const char*>(m_PrimaryDescriptor + 40);
    size_t n = 0;
    while (n < 32 && p[n])
        ++n;
    strLabel = CString(p, static_cast<int>(n));
}

namespace {

// Writes the sector in the unit the document's sector mode and write method take.
void WriteSectorUnit(const CVEXMARADoc* pDoc, const CSector& sector, CFile* pFile)
{
    // Plain mode writes the 2048 data bytes alone. In XA mode, write method 3 takes the whole raw
    // sector and the other methods take the subheader with the data.
    if (pDoc->m_nSectorMode != SECTORS_XA)
        pFile->Write(sector.UserData(), kIsoBlockBytes);
    else if (pDoc->m_nWriteMethod == 3)
        pFile->Write(sector.Raw(), kRawSectorBytes);
    else
        pFile->Write(sector.XaUnit(), kXaUnitBytes);
}

} // namespace

// Rebuilds the descriptors from the current allocation and sends four sectors through one reused
// sector object. Blocks 16 and 17 both carry the primary descriptor, and the terminator comes last
// with the end-of-file submode.
int CVEXMARADoc::WriteVolumeDescriptors(CFile* pFile)
{
    CSector sector(1);
    BuildPrimaryDescriptor();
    sector.SetPrimaryDescriptor(m_PrimaryDescriptor);
    sector.SetSubheader(XA_SUBMODE_END_OF_RECORD);
    WriteSectorUnit(this, sector, pFile);
    WriteSectorUnit(this, sector, pFile);
    if (m_nFileNameOption == FILENAMES_JOLIET) {
        BuildJolietDescriptor();
        sector.SetJolietDescriptor(m_JolietDescriptor);
    }
    // Without Joliet names block 18 repeats the primary descriptor, so the set always fills
    // blocks 16-19 as the allocation expects.
    WriteSectorUnit(this, sector, pFile);
    sector.SetTerminator();
    sector.SetSubheader(XA_SUBMODE_END_OF_FILE);
    WriteSectorUnit(this, sector, pFile);
    return 0;
}
