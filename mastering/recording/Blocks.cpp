// The layout in recording blocks: which data track each node goes into, which nodes are
// pre-mastered into which temporary file, and the block where each starts on the disc.
#include "mastering/model/Utility.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/model/iso/DocIsoStrings.h"
#include "mastering/model/iso/IsoLayout.h"
#include "mastering/recording/DiscMaking.h"
#include "mastering/recording/WriteProgress.h"
#include "platform/win32/files.h"

#include <new>
#include <vector>

namespace {

// 6 MB, and 4 MB for the second try.
constexpr DWORD kMemoryCheckBytes = 6291456;
constexpr DWORD kMemoryCheckFallbackBytes = 4194304;
// Two blocks of run-out and the next track's pre-gap of 150 lie between two data tracks.
constexpr DWORD kTrackGapBlocks = 152;

// Null stands for the real system query; SetTempSpaceQuery puts another function in its place.
PFNTEMPSPACE g_pfnTempSpace = nullptr;

BOOL SystemTempSpace(LPCSTR pszRoot, ULONGLONG* pFree, DWORD* pCluster)
{
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpaceA(pszRoot, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return FALSE;
    // The first call is needed for the cluster size. This one gives the free bytes as a 64-bit
    // number and respects the user's disk quota. The results are stored once both have succeeded.
    ULARGE_INTEGER avail{};
    if (!GetDiskFreeSpaceExA(pszRoot, &avail, nullptr, nullptr))
        return FALSE;
    *pCluster = sectorsPerCluster * bytesPerSector;
    *pFree = avail.QuadPart;
    return TRUE;
}

// The settings that decide which file is large and which is copied.
struct PlanTerms {
    // In bytes; a file of this size or more is large.
    ULONGLONG threshold;
    BOOL copyRemovable;
    DWORD tempBlock;
    BOOL joliet;
    BOOL romeo;
};

PlanTerms TermsOf(const CVEXMARADoc* pDoc)
{
    PlanTerms t{};
    CVEXMARASettings* s = GetVexmaraSettings();
    // Widened before the multiplication so that a high setting cannot overflow. Without settings
    // the limit is 200 KB, or 204800 bytes.
    t.threshold = s ? static_cast<ULONGLONG>(s->m_nSmallFileThresholdKB) * 1024 : 200 * 1024;
    t.copyRemovable = s ? s->m_bCopyFromRemovable : TRUE;
    // Packet recording reads every file in place.
    if (pDoc->m_nWriteMethod == 1 || pDoc->m_nWriteMethod == 2) {
        // With a limit of 0 even an empty file is large, and none is copied, so just the folders
        // are pre-mastered.
        t.threshold = 0;
        t.copyRemovable = FALSE;
    }
    t.tempBlock = TempBlockBytes(pDoc);
    t.joliet = pDoc->m_nFileNameOption == FILENAMES_JOLIET;
    t.romeo = pDoc->m_nFileNameOption == FILENAMES_ROMEO;
    return t;
}

BOOL IsLarge(const CFileNode* p, const PlanTerms& t)
{
    // Folders are never large, whatever their size field holds.
    return !p->IsFolder() && static_cast<ULONGLONG>(p->m_nSizeLow) >= t.threshold;
}

BOOL IsCopied(const CFileNode* p, const PlanTerms& t)
{
    // This gives three kinds of node: folders and small files are pre-mastered, large files on a
    // fixed disk are read in place, and other large files are copied first if the settings allow
    // it.
    return IsLarge(p, t) && p->m_wDriveType != DRIVE_FIXED && t.copyRemovable;
}

// Bytes a pre-mastered node takes in its temporary file.
ULONGLONG PremasteredBytes(const CFileNode* p, const PlanTerms& t)
{
    // Widened first, as the product can pass 32 bits.
    ULONGLONG bytes = static_cast<ULONGLONG>(p->m_nBlockCount) * t.tempBlock;
    if (p->IsFolder()) {
        if (t.romeo)
            AfxMessageBox(kTextRomeoMessage, MB_OK);
        else if (t.joliet)
            bytes += static_cast<ULONGLONG>(p->m_nJolietBlockCount) * t.tempBlock;
    }
    return bytes;
}

// Blocks of the volume descriptors and path tables before the first node.
DWORD HeaderBlocks(const CVEXMARADoc* pDoc, const PlanTerms& t)
{
    // ISO 9660 keeps the path table in two byte orders, hence the factor 2. The Joliet tree has
    // its own pair.
    DWORD blocks = kFirstFreeBlock + 2 * BlocksFor(pDoc->m_nPathTableSize);
    if (t.romeo)
        AfxMessageBox(kTextRomeoMessage, MB_OK);
    else if (t.joliet)
        blocks += 2 * BlocksFor(pDoc->m_nJolietPathTableSize);
    return blocks;
}

// What both planners know of the temporary drive.
struct TempDrive {
    ULONGLONG freeBytes = 0;
    DWORD cluster = 0;
};

TempDrive QueryTempDrive(const CVEXMARADoc* pDoc, const PlanTerms& t)
{
    TempDrive d;
    CString folder;
    if (CVEXMARASettings* s = GetVexmaraSettings())
        folder = s->GetTempDir();
    const std::string root = VxPathRoot(static_cast<LPCSTR>(folder));
    // Space for descriptors and path tables, counted in raw sectors whatever the sector mode.
    ULONGLONG reserve = static_cast<ULONGLONG>(kFirstFreeBlock) + 2ull * BlocksFor(pDoc->m_nPathTableSize);
    if (t.joliet)
        reserve += 2ull * BlocksFor(pDoc->m_nJolietPathTableSize);
    reserve *= kRawSectorBytes;
    // Zero free bytes make both planners report that the temporary drive is too small, so a failed
    // query stops the run there.
    if (!QueryTempSpace(root.c_str(), &d.freeBytes, &d.cluster)) {
        d.freeBytes = 0;
        d.cluster = 0;
        return d;
    }
    if (reserve <= d.freeBytes)
        d.freeBytes -= reserve;
    return d;
}

// The grouping of pre-mastered nodes into temporary files, shared by the two planners.
class CGrouping {
public:
    // Nodes must be visited in the order of the position list, since group, priority and file
    // number carry over from one visit to the next. Unless the order is kept, a last Flush must
    // follow, or the open group never reaches the planner list.
    CGrouping(CVEXMARADoc* pDoc, const PlanTerms& t, BOOL bMultiTrack, ULONGLONG cluster)
        : m_pDoc(pDoc), m_t(t), m_bMulti(bMultiTrack), m_cluster(cluster), m_bKeepOrder(pDoc->m_bKeepOrder)
    {
    }

    void Visit(CFileNode* p)
    {
        // Keeping the order just numbers the nodes and leaves the planner list empty;
        // AssignRecordingBlocks then walks the position list instead.
        if (m_bKeepOrder)
            VisitInOrder(p);
        else
            VisitPlanned(p);
    }

    // Appends the group's nodes to the planner list: at the head when it holds the root folder.
    void Flush()
    {
        // The root flag survives this return. When the root folder opens the first group, the flag
        // is set before the still empty group is flushed, and it must last until the root's own
        // group goes out.
        if (m_group.empty())
            return;
        if (m_bRootFlag) {
            // Adding at the head reverses, so walking backwards keeps the order: A, B, C are added
            // as C, B, A.
            for (auto it = m_group.rbegin(); it != m_group.rend(); ++it)
                m_pDoc->m_PlannerList.AddHead(*it);
            m_bRootFlag = FALSE;
        } else {
            for (CFileNode* p : m_group)
                m_pDoc->m_PlannerList.AddTail(p);
        }
        m_group.clear();
    }

    void NextFile() { ++m_n; }
    int Number() const { return m_n; }

    // Running totals in bytes. They are public because PlanTrackLayout sets them back to 0 for
    // each new data track.
    ULONGLONG m_copied = 0;
    ULONGLONG m_premastered = 0;

private:
    void VisitPlanned(CFileNode* p)
    {
        if (IsLarge(p, m_t)) {
            if (IsCopied(p, m_t)) {
                p->m_nTempFileNumber = ++m_n;
                // With several tracks a cluster per file is added here for the unused end of its
                // last cluster. The single-track planner adds its clusters at the end.
                m_copied += p->m_nSizeLow + (m_bMulti ? m_cluster : 0);
                // Puts the waiting nodes ahead of the copied file in the list.
                Flush();
                m_bAfterCopy = TRUE;
            }
            // A file read in place does not close the open group, so it overtakes it. Small a,
            // large L on a hard disk and small b, all of one priority and without the root, end up
            // as L, a, b.
            m_pDoc->m_PlannerList.AddTail(p);
            return;
        }
        // The root has no parent; its whole group will go to the head of the list.
        if (!p->m_pParent)
            m_bRootFlag = TRUE;
        m_premastered += PremasteredBytes(p, m_t);
        // A node joins the open group unless its priority is higher or a copied file came between.
        // Priorities 0, 0, 1, 1, 0 give the file numbers 1, 1, 2, 2, 2.
        if (m_groupPriority >= p->m_nPriority && !m_bAfterCopy) {
            p->m_nTempFileNumber = m_n;
            m_group.push_back(p);
            return;
        }
        ++m_n;
        if (m_bMulti)
            m_premastered += m_cluster;
        m_groupPriority = p->m_nPriority;
        // The old group must leave before this node starts the new one.
        Flush();
        p->m_nTempFileNumber = m_n;
        m_group.push_back(p);
        m_bAfterCopy = FALSE;
    }

    void VisitInOrder(CFileNode* p)
    {
        if (IsLarge(p, m_t)) {
            // Any large file ends the current temporary file here, even one read in place, because
            // the nodes behind it must not move ahead of it. Small, large in place, small gives
            // the numbers 1, 0, 2.
            m_bAfterLarge = TRUE;
            m_groupPriority = p->m_nPriority;
            if (IsCopied(p, m_t)) {
                p->m_nTempFileNumber = ++m_n;
                m_copied += p->m_nSizeLow + (m_bMulti ? m_cluster : 0);
            }
            return;
        }
        m_premastered += PremasteredBytes(p, m_t);
        if (m_groupPriority < p->m_nPriority || m_bAfterLarge) {
            ++m_n;
            if (m_bMulti)
                m_premastered += m_cluster;
            m_groupPriority = p->m_nPriority;
        }
        p->m_nTempFileNumber = m_n;
        m_bAfterLarge = FALSE;
    }

    CVEXMARADoc* m_pDoc;
    PlanTerms m_t;
    BOOL m_bMulti;
    ULONGLONG m_cluster;
    BOOL m_bKeepOrder;
    // Nodes of the open temporary file that are not yet in the planner list.
    std::vector<CFileNode*> m_group;
    // Starts at 1, as 0 marks a node without a temporary file.
    int m_n = 1;
    BYTE m_groupPriority = 0;
    BOOL m_bAfterCopy = FALSE;
    BOOL m_bAfterLarge = FALSE;
    BOOL m_bRootFlag = FALSE;
};

CString Decimal(ULONGLONG v)
{
    CString text;
    text.Format("%llu", static_cast<unsigned long long>(v));
    return text;
}

void StartPlan(CVEXMARADoc* pDoc)
{
    // Planning can run again on the same document, and old entries would otherwise stay in front
    // of the new ones.
    pDoc->m_PlannerList.RemoveAll();
    pDoc->m_TrackBlockCounts.RemoveAll();
}

} // namespace

void SetTempSpaceQuery(PFNTEMPSPACE pfn)
{
    g_pfnTempSpace = pfn;
}

BOOL QueryTempSpace(LPCSTR pszFolder, ULONGLONG* pFreeBytes, DWORD* pClusterBytes)
{
    return (g_pfnTempSpace ? g_pfnTempSpace : SystemTempSpace)(pszFolder, pFreeBytes, pClusterBytes);
}

DWORD TempBlockBytes(const CVEXMARADoc* pDoc)
{
    if (pDoc->m_nSectorMode != SECTORS_XA)
        return kIsoBlockBytes;
    return pDoc->m_nWriteMethod == 3 ? kRawSectorBytes : kXaUnitBytes;
}

int PlanSingleTrackLayout(CVEXMARADoc* pDoc)
{
    const PlanTerms t = TermsOf(pDoc);
    const TempDrive drive = QueryTempDrive(pDoc, t);
    StartPlan(pDoc);
    CGrouping g(pDoc, t, FALSE, drive.cluster);
    POSITION pos = pDoc->m_PositionList.GetHeadPosition();
    while (pos) {
        CFileNode* p = pDoc->m_PositionList.GetNextNode(pos);
        if (!p)
            break;
        p->m_nDataTrack = 1;
        // Visit replaces the 0 for pre-mastered and copied nodes; a large file read in place keeps
        // it.
        p->m_nTempFileNumber = 0;
        g.Visit(p);
    }
    if (!pDoc->m_bKeepOrder)
        g.Flush();
    pDoc->m_TrackBlockCounts.Add(pDoc->m_nDataTrackBlocks);

    // One cluster for each file number covers the rounding that the grouping did not add. With 3
    // files and 32 KB clusters that is 96 KB.
    const ULONGLONG premastered = g.m_premastered + static_cast<ULONGLONG>(g.Number()) * drive.cluster;
    const ULONGLONG needed = g.m_copied + premastered;
    // The space must be strictly greater than the need; an exact fit is refused.
    if (needed < drive.freeBytes)
        return 0;
    EngineMessage(IDS_TEMP_TOO_SMALL, MB_OK | MB_ICONSTOP, Decimal(needed));
    return MAKEDISC_TEMP_TOO_SMALL;
}

int PlanTrackLayout(CVEXMARADoc* pDoc)
{
    const PlanTerms t = TermsOf(pDoc);
    const TempDrive drive = QueryTempDrive(pDoc, t);
    StartPlan(pDoc);

    ULONGLONG largest = t.copyRemovable ? pDoc->m_PositionList.GetLargestNonFixedFileSize() : 0;
    // The drive must have room for at least one file of the limit size, even if no file is to be
    // copied.
    if (largest < t.threshold)
        largest = t.threshold;
    const ULONGLONG upFront = drive.cluster + largest;
    if (drive.freeBytes <= upFront) {
        EngineMessage(IDS_TEMP_TOO_SMALL, MB_OK | MB_ICONSTOP, Decimal(upFront));
        return MAKEDISC_TEMP_TOO_SMALL;
    }

    CGrouping g(pDoc, t, TRUE, drive.cluster);
    // The first track also carries the descriptors and path tables; later ones start from 0.
    DWORD trackBlocks = HeaderBlocks(pDoc, t);
    BYTE track = 1;
    POSITION pos = pDoc->m_PositionList.GetHeadPosition();
    while (pos) {
        CFileNode* p = pDoc->m_PositionList.GetNextNode(pos);
        if (!p)
            break;
        // Large files read in place take no temporary space and so never open a new track.
        if (!IsLarge(p, t) || IsCopied(p, t)) {
            // With 100 MB free and 90 MB planned, a node of 12 MB does not fit, so it becomes the
            // first of the next track.
            const ULONGLONG need = static_cast<ULONGLONG>(p->m_nBlockCount) * t.tempBlock + drive.cluster +
                                   g.m_copied + g.m_premastered;
            if (need >= drive.freeBytes) {
                pDoc->m_TrackBlockCounts.Add(trackBlocks);
                g.NextFile();
                // Each track has the whole temporary space to itself, so the count starts afresh.
                g.m_premastered = g.m_copied = 0;
                trackBlocks = 0;
                ++track;
                // The old track's nodes go into the list before those of the new one, which keeps
                // the list in track order for AssignRecordingBlocks.
                if (!pDoc->m_bKeepOrder)
                    g.Flush();
            }
        }
        p->m_nDataTrack = track;
        p->m_nTempFileNumber = 0;
        trackBlocks += p->m_nBlockCount;
        g.Visit(p);
    }
    if (trackBlocks)
        pDoc->m_TrackBlockCounts.Add(trackBlocks);
    if (!pDoc->m_bKeepOrder)
        g.Flush();
    return 0;
}

DWORD AssignRecordingBlocks(CVEXMARADoc* pDoc)
{
    const PlanTerms t = TermsOf(pDoc);
    CFileNodeList& order = pDoc->m_bKeepOrder ? pDoc->m_PositionList : pDoc->m_PlannerList;
    const DWORD start = pDoc->m_nSessionStartBlock;
    // Positions are absolute on the disc, so they begin at the session's start and not at 0.
    DWORD block = start + HeaderBlocks(pDoc, t);
    BYTE current = 1;
    POSITION pos = order.GetHeadPosition();
    while (pos) {
        CFileNode* p = order.GetNextNode(pos);
        if (!p)
            break;
        PumpPendingMessages(nullptr);
        if (p->m_nDataTrack > current) {
            // If track 1 would continue at block 1000, the first node of track 2 goes to 1152.
            block += kTrackGapBlocks;
            current = p->m_nDataTrack;
        }
        p->m_nRecBlock = block;
        block += p->m_nBlockCount;
        // The Joliet directory lies right behind the folder's own. With 2 and 3 blocks from 500
        // on, they start at 500 and 502, and the next node at 505.
        if (p->IsFolder() && t.joliet) {
            p->m_nJolietRecBlock = block;
            block += p->m_nJolietBlockCount;
        }
    }
    pDoc->m_nDataTrackCount = current;
    // A length and not a position: it includes headers and track gaps but not the session's start.
    return block - start;
}

int PrepareLayout(CVEXMARADoc* pDoc, BYTE*, DWORD, CWriteProgressDlg* pDlg)
{
    // The steps after this one need working memory: better to say so now than half-way.
    BYTE* check = new (std::nothrow) BYTE[kMemoryCheckBytes]();
    if (!check)
        check = new (std::nothrow) BYTE[kMemoryCheckFallbackBytes]();
    // Leaves before the dialog is changed, so nothing has to be undone.
    if (!check) {
        ShowOutOfMemory();
        return MAKEDISC_OUT_OF_MEMORY;
    }
    if (pDlg) {
        pDlg->ShowTimeFields(FALSE);
        pDlg->SetItemText(IDC_WP_STATUS, "Calculating file system size...");
        pDlg->ShowItem(IDC_WP_PROCESSING, TRUE);
        pDlg->ShowItem(IDCANCEL, TRUE);
        pDlg->FocusItem(IDCANCEL);
    }
    const int result = pDoc->m_bForceSingleTrack ? PlanSingleTrackLayout(pDoc) : PlanTrackLayout(pDoc);
    if (result == 0) {
        // Needs the finished plan, as it reads the track numbers and, unless the order is kept,
        // the planner list. After a failed plan the session's size stays untouched.
        pDoc->m_nSessionBlocks = AssignRecordingBlocks(pDoc);
        // Audio tracks follow the data, each with its pre-gap; they get no position here and just
        // add to the session's length.
        POSITION pos = pDoc->m_TrackList.GetHeadPosition();
        while (pos) {
            CTrackNode* track = pDoc->m_TrackList.GetNextTrack(pos);
            if (track)
                pDoc->m_nSessionBlocks += track->m_dwLength + kPregapBlocks;
        }
        pDoc->m_nAbsEndBlock = pDoc->m_nSessionStartBlock + pDoc->m_nSessionBlocks;
    }
    if (pDlg) {
        pDlg->ShowItem(IDCANCEL, FALSE);
        pDlg->ShowItem(IDC_WP_PROCESSING, FALSE);
    }
    // Held until planning is over, and reached after a failed plan as well.
    delete[] check;
    return result;
}
