// Places of the layout's nodes in the data track, the block totals and the minimum sizes.
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/iso/DataTrack.h"
#include "mastering/model/iso/DocIsoStrings.h"
#include "mastering/model/iso/IsoLayout.h"

namespace {

PFNFIRSTWRITABLEADDR g_pfnFirstWritableAddr = nullptr;

} // namespace

void SetFirstWritableAddrHandler(PFNFIRSTWRITABLEADDR pfn)
{
    g_pfnFirstWritableAddr = pfn;
}

DWORD CVEXMARADoc::GetFirstFreeBlock()
{
    return kFirstFreeBlock;
}

// Lays the whole data track out in one walk over m_PositionList. The path tables come first, then
// each node takes the next free blocks in list order. Relative blocks count from the start of the
// track; absolute ones add the session start. The descriptors, directory records and path tables
// are later built from the values stored here, so this has to run before they are written.
void CVEXMARADoc::AllocateBlocks()
{
    if (m_bRecording) {
        DWORD addr = 0;
        DWORD result = g_pfnFirstWritableAddr ? g_pfnFirstWritableAddr(&addr) : 0;
        // A failed query counts as block 0. When the program is not recording, the session start
        // set earlier stays in force.
        m_nSessionStartBlock = result == 1 ? addr : 0;
    }
    const DWORD start = m_nSessionStartBlock;
    const BOOL bJoliet = m_nFileNameOption == FILENAMES_JOLIET;
    const BOOL bLevel1 = m_nFileNameOption == FILENAMES_ISO_LEVEL1;
    // Romeo names have no structures of their own: said once, then laid out as plain ISO names
    // (validation refuses them before anything is written).
    if (m_nFileNameOption == FILENAMES_ROMEO)
        AfxMessageBox(kTextRomeoMessage, MB_OK);

    DWORD total = kFirstFreeBlock;
    m_nPathTableRelBlock = kFirstFreeBlock;
    m_nPathTableAbsBlock = start + kFirstFreeBlock;
    m_nPathTableSize = GetPathTableSize();
    const DWORD isoTableBlocks = BlocksFor(m_nPathTableSize);
    // Each table is stored twice, once per byte order. With Joliet the order is ISO L, Joliet L,
    // ISO M, Joliet M, which the descriptors rely on when they work out where the M tables start.
    total += 2 * isoTableBlocks;
    if (bJoliet) {
        m_nJolietPathTableRelBlock = kFirstFreeBlock + isoTableBlocks;
        m_nJolietPathTableAbsBlock = start + m_nJolietPathTableRelBlock;
        m_nJolietPathTableSize = GetJolietPathTableSize();
        total += 2 * BlocksFor(m_nJolietPathTableSize);
    } else {
        m_nJolietPathTableSize = m_nJolietPathTableRelBlock = m_nJolietPathTableAbsBlock = 0;
    }

    DWORD number = 0;
    POSITION pos = m_PositionList.GetHeadPosition();
    while (pos) {
        CFileNode* p = m_PositionList.GetNextNode(pos);
        if (!p)
            break;
        p->m_nNodeNumber = number++;
        p->m_nRelBlock = total;
        p->m_nAbsBlock = start + total;
        if (p->IsFolder()) {
            DWORD size = p->GetDirExtentSize(FALSE, bLevel1);
            // A folder's size field holds the byte size of its ISO extent; the parent records of
            // its subfolders read it from here instead of sizing the folder again.
            p->m_nSizeLow = size;
            p->m_nBlockCount = BlocksFor(size);
            if (bJoliet) {
                DWORD jsize = p->GetDirExtentSize(TRUE, FALSE);
                // The Joliet extent follows the ISO extent of the same folder. With total at 30,
                // one ISO block and two Joliet blocks, the ISO extent is at 30, the Joliet one at
                // 31 and the next node at 33.
                p->m_nJolietRelBlock = total + p->m_nBlockCount;
                p->m_nJolietAbsBlock = start + p->m_nJolietRelBlock;
                p->m_nJolietSize = jsize;
                p->m_nJolietBlockCount = BlocksFor(jsize);
                total += p->m_nJolietBlockCount;
            } else {
                p->m_nJolietRelBlock = p->m_nJolietAbsBlock = p->m_nJolietSize = p->m_nJolietBlockCount = 0;
            }
        } else {
            // A file's data is placed once; the records of both hierarchies point to the same
            // blocks.
            p->m_nBlockCount = BlocksFor(p->m_nSizeLow);
        }
        total += p->m_nBlockCount;
    }
    m_nTotalBlocks = m_nDataTrackBlocks = total;
    m_nAbsEndBlock = total + start;
    // Holds the last number given out, not the count: five nodes leave 4, and an empty list leaves
    // 0.
    m_nNodeCounter = number ? number - 1 : 0;
}

// Gives nodes new places from a list position on, using the block counts already stored in them.
// Bit 1 of wFlags renumbers the nodes, bit 2 moves their blocks and bit 4 stores the new end as
// the size of the data track. A negative position visits no node.
int CVEXMARADoc::ReassignBlocksFrom(int nPosition, WORD wFlags)
{
    const BOOL bJoliet = m_nFileNameOption == FILENAMES_JOLIET;
    m_nPathTableSize = GetPathTableSize();
    if (bJoliet)
        m_nJolietPathTableSize = GetJolietPathTableSize();
    else
        m_nJolietPathTableSize = m_nJolietPathTableRelBlock = m_nJolietPathTableAbsBlock = 0;

    DWORD number = 0;
    DWORD block = kFirstFreeBlock + 2 * BlocksFor(m_nPathTableSize) + 2 * BlocksFor(m_nJolietPathTableSize);
    POSITION pos = nPosition >= 0 ? m_PositionList.FindIndex(nPosition) : nullptr;
    // From a later position the first node supplies the starting number and block, so it keeps its
    // own place and only its followers can shift.
    if (pos && nPosition > 0) {
        if (CFileNode* first = m_PositionList.GetNodeAt(pos)) {
            number = first->m_nNodeNumber;
            block = first->m_nRelBlock;
        }
    }
    while (pos) {
        CFileNode* p = m_PositionList.GetNextNode(pos);
        if (!p)
            break;
        if (wFlags & 1)
            p->m_nNodeNumber = number++;
        if (wFlags & 2) {
            p->m_nRelBlock = block;
            p->m_nAbsBlock = m_nSessionStartBlock + block;
        }
        block += p->m_nBlockCount;
    }
    if (wFlags & 1)
        m_nNodeCounter = number ? number - 1 : 0;
    if (wFlags & 4)
        m_nDataTrackBlocks = block;
    return 0;
}

DWORD CVEXMARADoc::GetImageSize()
{
    return m_nDataTrackBlocks * (m_nSectorMode == SECTORS_XA ? kXaUnitBytes : kIsoBlockBytes);
}

ULONGLONG GetImageSize64(const CVEXMARADoc* pDoc)
{
    // The cast comes before the multiplication, so the product is formed in 64 bits: 2097152
    // blocks of 2048 bytes give 4294967296, which 32 bits would turn into 0.
    return static_cast<ULONGLONG>(pDoc->m_nDataTrackBlocks) *
           (pDoc->m_nSectorMode == SECTORS_XA ? kXaUnitBytes : kIsoBlockBytes);
}

// Stops at the first track that is too short, tells the user and returns 140; 0 means that every
// size checked is sufficient. It compares stored block counts, so the layout has to be allocated
// first.
int CVEXMARADoc::CheckMinimumSizes()
{
    if (m_nCDType != CDTYPE_AUDIO && m_nDataTrackBlocks < kMinimumTrackBlocks) {
        IsoMessageBox(IDS_VOLUME_TOO_SMALL, kTextVolumeTooSmall, MB_OK | MB_ICONEXCLAMATION);
        return 140;
    }
    if (m_nCDType == CDTYPE_DATA) {
        // Both limits are needed: the array may hold fewer entries than the track count says. The
        // message counts tracks from 1.
        for (int i = 0; i < m_nDataTrackCount && i < m_TrackBlockCounts.GetSize(); ++i) {
            DWORD n = m_TrackBlockCounts[i];
            if (n < kMinimumTrackBlocks) {
                CString number, count;
                number.Format("%d", i + 1);
                count.Format("%lu", static_cast<unsigned long>(n));
                IsoMessageBox(IDS_DATA_TRACK_TOO_SMALL, kTextDataTrackTooSmall, MB_OK | MB_ICONEXCLAMATION, number,
                              count);
                return 140;
            }
        }
    }
    POSITION pos = m_TrackList.GetHeadPosition();
    while (pos) {
        CTrackNode* t = m_TrackList.GetNextTrack(pos);
        if (t && t->m_dwLength < kMinimumTrackBlocks) {
            CString number, count;
            number.Format("%u", static_cast<unsigned>(t->m_wTrackNumber));
            count.Format("%lu", static_cast<unsigned long>(t->m_dwLength));
            IsoMessageBox(IDS_AUDIO_TRACK_TOO_SMALL, kTextAudioTrackTooSmall, MB_OK | MB_ICONEXCLAMATION, number,
                          count);
            return 140;
        }
    }
    return 0;
}
