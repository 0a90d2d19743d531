// The document's editing operations on nodes and tracks, and its checks of the sources.
#include "mastering/model/VEXMARADoc.h"

#include "mastering/model/FileImporter.h"
#include "mastering/model/IsoNames.h"
#include "mastering/model/ModelDialogs.h"
#include "mastering/model/ModelIds.h"
#include "mastering/model/NameRules.h"
#include "mastering/model/Utility.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/model/WaveFile.h"
#include "mastering/model/iso/DataTrack.h"
#include "mastering/model/iso/DocIsoStrings.h"
#include "mastering/model/iso/IsoLayout.h"

#include <cstring>
#include <unistd.h>
#include <vector>

using namespace vxmodel;

namespace {

CVEXMARASettings& App()
{
    return *GetVexmaraSettings();
}

// Rounds up, so a partly filled last block counts whole: 0 bytes give 0 blocks, 1 byte gives 1 and
// kBlockBytes + 1 bytes give 2. The sum is made in 64 bits, because a size close to 4 GiB would
// wrap a DWORD and come out as almost no blocks.
DWORD BlocksForBytes(DWORD nBytes)
{
    return static_cast<DWORD>((static_cast<uint64_t>(nBytes) + kBlockBytes - 1) / kBlockBytes);
}

// Depth limit of the ISO level-1 file-name option: no folder below depth 8.
constexpr int kLevel1MaxFolderDepth = 8;

// Levels of folders below a folder (0 when it holds none).
int FolderHeight(const CFileNode* p)
{
    int height = 0;
    POSITION pos = p->m_Children.GetHeadPosition();
    while (pos) {
        // GetNextNode moves pos on before the child is looked at. Files add no height: a folder
        // holding A, which holds B, which holds only files, gives 2.
        const CFileNode* c = p->m_Children.GetNextNode(pos);
        if (c && c->IsFolder())
            height = std::max(height, 1 + FolderHeight(c));
    }
    return height;
}

void CopyName(char* dst, size_t size, const CString& src)
{
    // strncpy leaves the end open when the name fills the buffer, so the last byte is set by hand.
    // A longer name is cut to size - 1 bytes; size must be at least 1.
    std::strncpy(dst, src, size - 1);
    dst[size - 1] = '\0';
}

// A layout deeper than a project file can hold is not made: it could be saved but never opened.
void SayTooDeep(const CString& strName)
{
    CString msg, levels;
    levels.Format("%d", kMaxLayoutDepth);
    AfxFormatString2(msg, IDS_LAYOUT_TOO_DEEP, strName, levels);
    AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION, IDS_LAYOUT_TOO_DEEP);
}

// Returns a copy of the child pointers, without null entries. Callers unlink and delete children
// while they loop, which would invalidate a POSITION held in the live list. The copy owns nothing
// and goes stale once a child is deleted, so take a new one for each pass.
std::vector<CFileNode*> ChildrenOf(const CFileNode* p)
{
    std::vector<CFileNode*> v;
    POSITION pos = p->m_Children.GetHeadPosition();
    while (pos)
        if (CFileNode* c = p->m_Children.GetNextNode(pos))
            v.push_back(c);
    return v;
}

} // namespace

int CVEXMARADoc::ConfirmOverCapacity()
{
    CWnd* pMain = AfxGetMainWnd();
    // The main window takes no input while the question stands, so no second editing command can
    // start in the middle of the one that asked.
    if (pMain)
        pMain->EnableWindow(FALSE);
    int answer = AfxMessageBox(IDS_MAX_CD_SIZE, MB_YESNO | MB_ICONQUESTION);
    if (pMain)
        pMain->EnableWindow(TRUE);
    return answer;
}

// Makes a node from a find record and hangs it under pParent. Returns the node that stands in the
// tree afterwards, which after a name clash is the existing one and not the new one, or null when
// nothing was added. Callers tell the cases apart by m_nNodeOpResult and m_nReplaceAnswer. With no
// pParent the new node goes back unattached, and the caller owns it.
CFileNode* CVEXMARADoc::AddFileNode(WIN32_FIND_DATAA* pFind, const CString& strSourcePath, CFileNode* pParent,
                                    CFileNode* pTemplate, BYTE nPriority)
{
    CVEXMARASettings& app = App();
    if (!pFind)
        return nullptr;
    // Looks at the blocks already in the layout, not at the new file, so the file that crosses the
    // limit goes in and the next one asks. A yes is kept in m_b74MinAnswered and the question is
    // not put again while that is set.
    if (m_nTotalBlocks >= kCDCapacityBlocks && !m_b74MinAnswered) {
        if (ConfirmOverCapacity() != IDYES) {
            // The cancel answer is what stops a running import: CFileImporter tests it after each
            // call and gives up the whole walk.
            app.m_nReplaceAnswer = ANSWER_CANCEL;
            app.m_nNodeOpResult = NODEOP_CANCELLED;
            return nullptr;
        }
        m_b74MinAnswered = TRUE;
    }
    if (m_nNodeCounter >= kMaxNodeNumber) {
        AfxMessageBox(IDS_MAX_NODES, MB_OK | MB_ICONEXCLAMATION);
        app.m_nReplaceAnswer = ANSWER_CANCEL;
        app.m_nNodeOpResult = NODEOP_CANCELLED;
        return nullptr;
    }
    // Results of the previous call are cleared, or a caller would read an old clash or refusal as
    // this one's. Only a yes to all outlives the call, so that it holds for the rest of an import
    // or copy.
    m_bLayoutChanged = FALSE;
    app.m_nNodeOpResult = NODEOP_OK;
    if (app.m_nReplaceAnswer != ANSWER_YES_TO_ALL)
        app.m_nReplaceAnswer = ANSWER_NONE;

    const BOOL bFolder = (pFind->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The new folder would lie one level below its parent: a parent at depth 7 may still take one,
    // a parent at depth 8 may not.
    if (m_nFileNameOption == FILENAMES_ISO_LEVEL1 && bFolder && pParent &&
        pParent->GetDepthInt() >= kLevel1MaxFolderDepth) {
        CString msg;
        AfxFormatString1(msg, IDS_MAX_DIR_LEVELS, pFind->cFileName);
        AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION, IDS_MAX_DIR_LEVELS);
        app.m_nNodeOpResult = NODEOP_TOO_DEEP;
        return nullptr;
    }
    if (pParent && !pParent->CanHoldChildren()) {
        SayTooDeep(pFind->cFileName);
        app.m_nNodeOpResult = NODEOP_TOO_DEEP;
        return nullptr;
    }
    // One extent holds at most 4 GiB - 1 bytes; a larger file would be cut to its low 32 bits.
    if (!bFolder && pFind->nFileSizeHigh != 0) {
        CString msg;
        AfxFormatString1(msg, IDS_FILE_TOO_LARGE, strSourcePath.IsEmpty() ? CString(pFind->cFileName) : strSourcePath);
        AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION, IDS_FILE_TOO_LARGE);
        app.m_nNodeOpResult = NODEOP_REFUSED;
        return nullptr;
    }

    // A Joliet directory record holds at most 255 bytes; a longer name could not be recorded.
    if (m_nFileNameOption == FILENAMES_JOLIET && !LongNameFitsJolietRecord(pFind->cFileName, bFolder)) {
        CString units;
        units.Format("%d", MaxJolietNameUnits(bFolder));
        CString msg = kTextNameTooLongForCD;
        msg.Replace("%1", pFind->cFileName);
        msg.Replace("%2", units);
        AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION, IDS_NAME_TOO_LONG_FOR_CD);
        app.m_nNodeOpResult = NODEOP_REFUSED;
        return nullptr;
    }

    // This changes the caller's record as well, and must come before the constructor, which takes
    // the attributes from it.
    pFind->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    // The node is placed at the current end of the data track. The counters move on only once
    // AddChild has accepted it, so a refused node uses up no blocks.
    CFileNode* pNode = new CFileNode(pFind, m_nDataTrackBlocks, strSourcePath, pParent, nPriority, 0);
    const BOOL bImportedTemplate = pTemplate && pTemplate->m_bImported;
    if (!bImportedTemplate) {
        // m_nRelBlock and m_nAbsBlock differ by the start of the session. A node copied from an
        // imported one skips this and takes its template's fields, since its data already lie on
        // the disc.
        pNode->m_nAbsBlock += m_nSessionStartBlock;
        ++m_nNodeCounter;
        pNode->m_nNodeNumber = m_nNodeCounter;
    } else {
        // The imported data; the shell copies a folder's entries one by one afterwards, so that
        // each copy is listed and numbered like any other.
        pNode->CopyFieldsFrom(pTemplate);
        pNode->m_pParent = pParent;
    }
    // A folder is counted as one block whatever it holds.
    pNode->m_nBlockCount = bFolder ? 1 : BlocksForBytes(pNode->m_nSizeLow);
    if (!pParent)
        return pNode;

    // Three outcomes follow: the new node went in, the existing node took over its data, or the
    // existing node stayed as it was. In the last two pNode is only a carrier of data and is
    // deleted at the end.
    CFileNode* pInPlace = pParent->AddChild(pNode, pTemplate, REPLACE_ASK);
    if (pInPlace == pNode || (pInPlace && app.m_nNodeOpResult != NODEOP_CLASH)) {
        // Blocks are added only for data still to be written. Imported data take no new space, so
        // neither the totals nor the position list change for them.
        if (!bImportedTemplate) {
            if (!pInPlace->m_bImported) {
                m_nTotalBlocks += pInPlace->m_nBlockCount;
                m_nDataTrackBlocks += pInPlace->m_nBlockCount;
                m_PositionList.InsertSorted(pInPlace, NODELIST_KEY_POSITION, nullptr, REPLACE_ASK);
            }
            if (pInPlace->IsFolder())
                m_FolderList.InsertSorted(pInPlace, NODELIST_KEY_PATHTABLE, nullptr, REPLACE_ASK);
        } else {
            pInPlace->m_pParent = pParent;
            // A copy of an imported folder stands in the path table like every folder.
            if (pInPlace->IsFolder()) {
                // CopyFieldsFrom brought the template's number along; the copy needs its own
                // before it enters the lists.
                ++m_nNodeCounter;
                pInPlace->m_nNodeNumber = m_nNodeCounter;
                AddToPositionAndFolderLists(pInPlace);
            }
        }
        return pInPlace;
    }

    if (pInPlace && (app.m_nReplaceAnswer == ANSWER_YES || app.m_nReplaceAnswer == ANSWER_YES_TO_ALL)) {
        // The existing object now carries the new data, so its old size can only be read from the
        // snapshot. Replacing a file of 10 blocks by one of 4 takes 10 off both totals and adds 4.
        // The snapshot must be read before another insertion can overwrite it.
        const CFileNode& snap = ReplacedNodeSnapshot();
        m_bLayoutChanged = TRUE;
        if (m_nCDType == CDTYPE_DATA) {
            if (!snap.m_bImported) {
                m_nTotalBlocks -= snap.m_nBlockCount;
                m_nDataTrackBlocks -= snap.m_nBlockCount;
            }
            if (!bImportedTemplate) {
                m_nTotalBlocks += pNode->m_nBlockCount;
                m_nDataTrackBlocks += pNode->m_nBlockCount;
            }
        }
        // A file stands in the position list only while its data are still to be written. A
        // replacement that changes m_bImported therefore moves the node in or out of that list.
        if (snap.m_bImported && !pInPlace->m_bImported)
            m_PositionList.InsertSorted(pInPlace, NODELIST_KEY_POSITION, nullptr, REPLACE_ASK);
        else if (!snap.m_bImported && pInPlace->m_bImported)
            m_PositionList.RemoveNode(pInPlace);
    }
    delete pNode;
    return pInPlace;
}

// Rebuilds a find record from the node and sends it through AddFileNode, so a copy passes the same
// limits and name checks as an import. The node itself goes along as template, which keeps
// imported data imported. Only this one node is copied; the children of a folder are left to the
// caller.
CFileNode* CVEXMARADoc::CopyFileNode(CFileNode* pNode, CFileNode* pDest)
{
    if (!pNode || !pDest)
        return nullptr;
    WIN32_FIND_DATAA fd;
    std::memset(&fd, 0, sizeof fd);
    fd.dwFileAttributes = pNode->m_dwAttributes;
    fd.ftCreationTime = pNode->m_ftCreation;
    fd.ftLastAccessTime = pNode->m_ftLastAccess;
    fd.ftLastWriteTime = pNode->m_ftLastWrite;
    fd.nFileSizeHigh = pNode->m_nSizeHigh;
    fd.nFileSizeLow = pNode->m_nSizeLow;
    CopyName(fd.cFileName, sizeof fd.cFileName, pNode->LongName());
    CopyName(fd.cAlternateFileName, sizeof fd.cAlternateFileName, pNode->ShortName());
    return AddFileNode(&fd, pNode->m_strSourcePath, pDest, pNode, PRIORITY_NORMAL);
}

// Moves a node, and merges it when pDest already has a folder of its name. pNode may be deleted on
// the way, as an emptied folder after a merge, so a caller must not use it afterwards without
// checking that it still stands in the tree.
int CVEXMARADoc::MoveFileNode(CFileNode* pNode, CFileNode* pDest, CImportProgressDlg* pDlg)
{
    CVEXMARASettings& app = App();
    if (!pNode || !pDest)
        return NODEOP_CANCELLED;
    if (pDlg && pDlg->IsCancelled())
        return NODEOP_CANCELLED;
    if (pDlg)
        pDlg->SetFileText(pNode->GetFullPath());

    // Under the level-1 option the deepest folder of the moved subtree must stay within 8 levels.
    if (m_nFileNameOption == FILENAMES_ISO_LEVEL1 && pNode->IsFolder() &&
        pDest->GetDepthInt() + 1 + FolderHeight(pNode) > kLevel1MaxFolderDepth) {
        CString msg;
        AfxFormatString1(msg, IDS_MAX_DIR_LEVELS, pNode->LongName());
        AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION, IDS_MAX_DIR_LEVELS);
        app.m_nNodeOpResult = NODEOP_TOO_DEEP;
        return NODEOP_TOO_DEEP;
    }

    if (pDest->GetDepthInt() + 1 + pNode->GetSubtreeHeight() > kMaxLayoutDepth + 1) {
        SayTooDeep(pNode->LongName());
        app.m_nNodeOpResult = NODEOP_TOO_DEEP;
        return NODEOP_TOO_DEEP;
    }

    // Kept aside because m_pParent is overwritten below, while the old parent must still lose the
    // node from its list and be marked as changed at the end.
    CFileNode* pOldParent = pNode->m_pParent;
    app.m_nNodeOpResult = NODEOP_OK;
    CFileNode* pExisting = pDest->MoveChild(pNode);
    if (app.m_nReplaceAnswer == ANSWER_CANCEL)
        return NODEOP_CANCELLED;

    int result = NODEOP_OK;
    // MoveChild has put the node into the list of pDest. It must now leave the old list, or two
    // folders would hold the same pointer and both would delete it.
    if (app.m_nNodeOpResult != NODEOP_CLASH) {
        if (pOldParent)
            pOldParent->m_Children.RemoveNode(pNode);
        pNode->m_pParent = pDest;
    } else if (!pExisting) {
        // A file met a folder of its name (the list told the user): the node stays.
        return 115;
    } else if (pNode->IsFolder()) {
        // Two folders of one name are merged by moving the children one by one, each with its own
        // clash check. A cancel in the middle leaves the children already moved in their new
        // place.
        for (CFileNode* pChild : ChildrenOf(pNode)) {
            PumpPendingMessages(pDlg);
            result = MoveFileNode(pChild, pExisting, pDlg);
            if (result == NODEOP_CANCELLED)
                return NODEOP_CANCELLED;
        }
        // A child the user chose not to replace is still in here, and then the source folder stays
        // too.
        if (pNode->m_Children.IsEmpty())
            DeleteNode(pNode);
    } else {
        switch (app.m_nReplaceAnswer) {
        case ANSWER_CANCEL:
            return NODEOP_CANCELLED;
        case ANSWER_YES:
        case ANSWER_YES_TO_ALL:
            // Here the moved node survives and the one it replaces is deleted, the reverse of
            // AddFileNode, where the existing object stays and takes over the data.
            m_bLayoutChanged = TRUE;
            if (!pExisting->m_bImported) {
                if (m_nCDType == CDTYPE_DATA || m_nCDType == CDTYPE_MIXED || m_nCDType == CDTYPE_AUDIO_DATA) {
                    m_nTotalBlocks -= pExisting->m_nBlockCount;
                    m_nDataTrackBlocks -= pExisting->m_nBlockCount;
                } else {
                    // In a layout from an image file the replaced file leaves a hole, as a deletion does.
                    CFileNode* pHole = new CFileNode;
                    pHole->m_nRelBlock = pExisting->m_nRelBlock;
                    pHole->m_nAbsBlock = pExisting->m_nAbsBlock;
                    pHole->m_nBlockCount = pExisting->m_nBlockCount;
                    m_HoleList.InsertSorted(pHole, NODELIST_KEY_HOLE, nullptr, REPLACE_ASK);
                }
                // Each list that may hold the replaced node has to drop it before the delete
                // below, or it would keep a pointer to freed memory.
                m_PositionList.RemoveNode(pExisting);
                if (pExisting->IsFolder())
                    m_FolderList.RemoveNode(pExisting);
            }
            m_SearchResultList.RemoveNode(pExisting);
            m_PlannerList.RemoveNode(pExisting);
            if (pOldParent)
                pOldParent->m_Children.RemoveNode(pNode);
            pNode->m_pParent = pDest;
            pExisting->m_pParent = nullptr;
            delete pExisting;
            result = NODEOP_CLASH;
            break;
        case ANSWER_NO:
            // As when a file meets a folder, the node keeps its old parent and nothing is marked
            // as changed.
            return 115;
        default:
            return NODEOP_OK;
        }
    }
    // In a layout made from an image both folders now have other contents than in the image, so
    // both are marked.
    if (m_nCDType == CDTYPE_DATA_IMAGE || m_nCDType == CDTYPE_MIXED_IMAGE || m_nCDType == CDTYPE_AUDIO_DATA_IMAGE) {
        pDest->m_bChanged = TRUE;
        if (pOldParent)
            pOldParent->m_bChanged = TRUE;
    }
    return result;
}

// Unlinks first and deletes second, so that the parent's list never points at a freed node. The
// document goes along to DeleteTree, unlike in MergeSessionTree, which passes null. The pointer is
// dead afterwards; loops that call this walk a ChildrenOf copy.
void CVEXMARADoc::DeleteNode(CFileNode* pNode)
{
    if (!pNode)
        return;
    if (pNode->m_pParent)
        pNode->m_pParent->m_Children.RemoveNode(pNode);
    pNode->DeleteTree(this);
}

CTrackNode* CVEXMARADoc::AddWaveTrack(WIN32_FIND_DATAA* pFind, const CString& strPath, BYTE nKind)
{
    CVEXMARASettings& app = App();
    if (m_nTotalBlocks >= kCDCapacityBlocks && !m_b74MinAnswered) {
        if (ConfirmOverCapacity() != IDYES) {
            app.m_nReplaceAnswer = ANSWER_CANCEL;
            app.m_nNodeOpResult = NODEOP_CANCELLED;
            return nullptr;
        }
        m_b74MinAnswered = TRUE;
    }
    // m_nTrackCount includes the data track when there is one, see RenumberTracks, so the limit
    // holds for the whole disc. Only the null return reports this case; the node result and the
    // replace answer are left alone.
    if (m_nTrackCount >= kMaxTracks) {
        AfxMessageBox(IDS_MAX_TRACKS, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    // A track starts after its pregap, and both count towards the total. If kPregapBlocks were
    // 150, a track of 3000 blocks added at a total of 1000 would start at 1150 and leave the total
    // at 4150.
    CTrackNode* pTrack = new CTrackNode(pFind, m_nTotalBlocks + kPregapBlocks, strPath);
    pTrack->m_wTrackNumber = static_cast<WORD>(m_TrackList.GetCount() + 1);
    ++m_nTrackCount;
    if (nKind == TRACK_KIND_WAVE) {
        PCMWAVEFORMAT fmt;
        DWORD nData = 0;
        CWaveFile wave;
        // Zero means the header was read. The length must then come from the audio data alone, as
        // the file size also counts the header. If the header can't be read, the size from the
        // constructor stays in use.
        if (wave.GetFormatInfo(strPath, &fmt, &nData) == 0) {
            pTrack->m_nSizeLow = nData;
            pTrack->m_nSizeHigh = 0;
        }
        pTrack->m_dwLength = SectorsForBytes(pTrack->m_nSizeLow);
    }
    pTrack->m_nKind = nKind;
    m_nTotalBlocks += pTrack->m_dwLength + kPregapBlocks;
    m_TrackList.AddTail(pTrack);
    return pTrack;
}

// Works like AddWaveTrack, but the length comes from the caller and no file is opened, so a wrong
// dwLength would shift each track added after this one.
CTrackNode* CVEXMARADoc::AddCDAudioTrack(LPCSTR pszName, LPCSTR pszCDTitle, DWORD dwSourceDiscId, BYTE nSourceTrack,
                                         DWORD dwSourceStart, BYTE nControl, DWORD dwLength, BYTE nKind)
{
    CVEXMARASettings& app = App();
    if (m_nTotalBlocks >= kCDCapacityBlocks && !m_b74MinAnswered) {
        if (ConfirmOverCapacity() != IDYES) {
            app.m_nReplaceAnswer = ANSWER_CANCEL;
            app.m_nNodeOpResult = NODEOP_CANCELLED;
            return nullptr;
        }
        m_b74MinAnswered = TRUE;
    }
    if (m_nTrackCount >= kMaxTracks) {
        AfxMessageBox(IDS_MAX_TRACKS, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    CTrackNode* pTrack = new CTrackNode(pszName, pszCDTitle, dwSourceDiscId, nSourceTrack, dwSourceStart, nControl,
                                        dwLength, m_nTotalBlocks + kPregapBlocks);
    pTrack->m_wTrackNumber = static_cast<WORD>(m_TrackList.GetCount() + 1);
    ++m_nTrackCount;
    pTrack->m_nKind = nKind;
    m_nTotalBlocks += pTrack->m_dwLength + kPregapBlocks;
    m_TrackList.AddTail(pTrack);
    return pTrack;
}

// Removes and frees the track but leaves the numbers and start blocks of the others and
// m_nTotalBlocks as they are. RenumberTracks brings these up to date.
void CVEXMARADoc::DeleteTrack(CTrackNode* pTrack)
{
    if (!pTrack)
        return;
    if (POSITION pos = m_TrackList.Find(pTrack))
        m_TrackList.RemoveAt(pos);
    delete pTrack;
    if (m_nTrackCount > 0)
        --m_nTrackCount;
}

// Lays the audio tracks out again from the start, in list order. With 5000 data blocks, tracks of
// 1000 and 2000 blocks and a pregap of 150, they start at 5150 and 6300, the total is 8300 and the
// track count is 3. The numbers given here count only the tracks in the list, from 1.
void CVEXMARADoc::RenumberTracks()
{
    m_nTrackCount = 1;
    // Without a data track the audio starts at block 0; otherwise the data track counts as one
    // track and its blocks come first.
    if (m_nCDType == CDTYPE_AUDIO || m_nCDType == CDTYPE_UNUSED) {
        m_nTrackCount = 0;
        m_nTotalBlocks = 0;
    } else {
        m_nTotalBlocks = m_nDataTrackBlocks;
    }
    WORD n = 0;
    POSITION pos = m_TrackList.GetHeadPosition();
    while (pos) {
        CTrackNode* t = m_TrackList.GetNextTrack(pos);
        if (!t)
            continue;
        t->m_wTrackNumber = ++n;
        t->m_dwStartBlock = m_nTotalBlocks + kPregapBlocks;
        m_nTotalBlocks += t->m_dwLength + kPregapBlocks;
    }
    m_nTrackCount = static_cast<BYTE>(m_nTrackCount + m_TrackList.GetCount());
}

// Registers a folder that came in with a merge, and the folders below it. A parent gets its number
// before its subfolders, so numbers rise on the way down. The folder must already hang under its
// new parent. Files get no number here.
void CVEXMARADoc::NumberMergedFolders(CFileNode* pFolder)
{
    if (!pFolder)
        return;
    ++m_nNodeCounter;
    pFolder->m_nNodeNumber = m_nNodeCounter;
    m_FolderList.InsertSorted(pFolder, NODELIST_KEY_PATHTABLE, nullptr, REPLACE_ASK);
    m_PositionList.InsertSorted(pFolder, NODELIST_KEY_POSITION, nullptr, REPLACE_ASK);
    for (CFileNode* c : ChildrenOf(pFolder))
        if (c->IsFolder())
            NumberMergedFolders(c);
}

int CVEXMARADoc::MergeSessionTree(CFileNode* L, CFileNode* I, int nMode)
{
    CVEXMARASettings& app = App();
    if (!L || !I)
        return -1;
    auto dropImported = [&] {
        while (!I->m_Children.IsEmpty()) {
            CFileNode* c = I->m_Children.GetHeadNode();
            // Each child leaves the list before it is deleted, so the loop always ends and the
            // list never holds a freed node.
            I->m_Children.RemoveHead();
            if (c) {
                c->m_pParent = I;
                c->DeleteTree(nullptr);
            }
        }
        if (I->m_pParent)
            delete I;
    };
    if (app.m_nReplaceAnswer == ANSWER_CANCEL) {
        dropImported();
        return 0;
    }
    int result = 0;
    for (CFileNode* C : ChildrenOf(I)) {
        // Entries merged so far stay in L; the rest goes with dropImported.
        if (app.m_nReplaceAnswer == ANSWER_CANCEL)
            break;
        CFileNode* X = L->m_Children.FindByName(C->LongName());
        if (X && X->IsFolder() && C->IsFolder()) {
            I->m_Children.RemoveNode(C);
            C->m_pParent = L;   // it merges and goes; a parent makes the merge delete it
            if (MergeSessionTree(X, C, nMode) < 0)
                result = -1;
            continue;
        }
        // On null the entry is still in the list of I, and dropImported deletes it after the loop.
        CFileNode* pInPlace = L->AddChild(C, nullptr, nMode);
        if (!pInPlace) {
            result = -1;
            continue;
        }
        // L has taken the node itself with all below it. It must leave the list of I, or
        // dropImported would delete a node that now belongs to L.
        if (pInPlace == C) {
            I->m_Children.RemoveNode(C);
            C->m_pParent = L;
            if (!C->m_bImported) {
                m_nTotalBlocks += C->m_nBlockCount;
                m_nDataTrackBlocks += C->m_nBlockCount;
            }
            if (C->IsFolder())
                NumberMergedFolders(C);
            continue;
        }
        // The existing node stays in place with the data of C, and the snapshot tells what it held
        // before. The old blocks go out of the totals and the new ones come in, each only if not
        // imported, as in AddFileNode.
        if (CFileNodeList::LastInsertReplaced()) {
            const CFileNode& snap = ReplacedNodeSnapshot();
            m_bLayoutChanged = TRUE;
            if (!snap.m_bImported) {
                m_nTotalBlocks -= snap.m_nBlockCount;
                m_nDataTrackBlocks -= snap.m_nBlockCount;
            }
            if (!C->m_bImported) {
                m_nTotalBlocks += C->m_nBlockCount;
                m_nDataTrackBlocks += C->m_nBlockCount;
            }
            if (!snap.m_bImported && pInPlace->m_bImported)
                m_PositionList.RemoveNode(pInPlace);
        }
        pInPlace->m_pParent = L;
        // Whether its data were taken over or turned down, C is no longer needed. It is unlinked
        // first, so that dropImported does not meet it again.
        I->m_Children.RemoveNode(C);
        C->m_pParent = I;
        C->DeleteTree(nullptr);
    }
    dropImported();
    return result;
}

// Works in three passes: imported files go first, then each subfolder is handled the same way,
// then the folders marked as imported go. Returns 1 if anything below F was deleted, which tells
// the level above to check whether F is now empty. Each pass takes a new ChildrenOf copy, because
// the one before may have freed nodes.
int CVEXMARADoc::RemoveImportedNodes(CFileNode* F)
{
    if (!F || F->m_Children.IsEmpty())
        return 0;
    int removed = 0;
    for (CFileNode* c : ChildrenOf(F)) {
        if (!c->IsFolder() && c->m_bImported) {
            DeleteNode(c);
            removed = 1;
        }
    }
    for (CFileNode* g : ChildrenOf(F)) {
        if (!g->IsFolder())
            continue;
        // A folder that lost something and is now empty is marked, so the last pass removes it. If
        // A holds only an imported file, the call for A deletes the file and returns 1, A is found
        // empty, and A goes as well. A folder that was empty from the start returns 0 and is not
        // marked here.
        if (RemoveImportedNodes(g)) {
            removed = 1;
            if (g->m_Children.IsEmpty())
                g->m_bImported = 1;
        }
    }
    if (removed) {
        for (CFileNode* g : ChildrenOf(F))
            if (g->IsFolder() && g->m_bImported)
                DeleteNode(g);
    }
    return removed;
}

int CVEXMARADoc::RemoveImportedSession()
{
    CWaitCursor wait;
    return RemoveImportedNodes(&m_RootFolder);
}

// CheckNodeSources inserts into the folder list and the node index without emptying them, so they
// have to be cleared before such a walk. It does not refill the position list.
void CVEXMARADoc::ClearNodeIndexes()
{
    m_PositionList.RemoveAll();
    m_FolderList.RemoveAll();
    m_NodeIndex.RemoveAll();
}

// Asks about a missing or unreadable source: 1 = the node is to be deleted, 0 = cancelled.
int CVEXMARADoc::SourceProblem(UINT nMessage, const CString& strSource, const CString& strOnDisc)
{
    CString msg;
    AfxFormatString2(msg, nMessage, strSource, strOnDisc);
    return AfxMessageBox(msg, MB_OKCANCEL | MB_ICONEXCLAMATION, nMessage) == IDOK ? 1 : 0;
}

// Walks the tree from F, checks that the source files can still be read, and fills the node index
// and folder list on the way. Once nResult is NODEOP_CANCELLED no more questions are asked, but
// the walk goes on so that the indexes are filled. nResult and nCounter run through all levels and
// must be set by the first caller.
void CVEXMARADoc::CheckNodeSources(CFileNode* F, CLayoutProgress* pDlg, DWORD& nCounter, DWORD nTotal, int& nResult,
                                   BOOL bCheck, BYTE* pReadBuffer, DWORD nReadLength, BOOL bNameCheck)
{
    if (!F)
        return;
    CWnd* pWnd = pDlg ? pDlg->GetProgressWindow() : nullptr;
    PumpPendingMessages(pWnd);
    // The root has no parent and no name of its own to confirm.
    if (F->m_pParent && nResult != NODEOP_CANCELLED && bNameCheck && m_nFileNameOption == FILENAMES_ISO_LEVEL1)
        nResult = ConfirmIsoName(F, pWnd);
    m_NodeIndex.Insert(static_cast<int>(F->m_nNodeNumber), F);
    if (pDlg)
        pDlg->SetProgress(++nCounter, nTotal);
    m_FolderList.InsertSorted(F, NODELIST_KEY_PATHTABLE, nullptr, REPLACE_ASK);

    for (CFileNode* c : ChildrenOf(F)) {
        // Folders have their turn in the second loop. Imported files have no source to check and
        // get neither an index entry nor a progress step.
        if (c->IsFolder() || c->m_bImported)
            continue;
        if (nResult != NODEOP_CANCELLED && bNameCheck && m_nFileNameOption == FILENAMES_ISO_LEVEL1)
            nResult = ConfirmIsoName(c, pWnd);
        if (nResult != NODEOP_CANCELLED) {
            UINT problem = 0;
            if (!c->RefreshFromDisk()) {
                problem = IDS_SOURCE_NOT_FOUND;
            } else if (bCheck && !pReadBuffer) {
                // The caller opens and reads each source itself right after: only whether it
                // may is asked here, so that each file is opened once.
                if (access(c->m_strSourcePath, R_OK) != 0)
                    problem = IDS_READ_DENIED;
            } else if (bCheck) {
                CFile file;
                if (!file.Open(c->m_strSourcePath, CFile::modeRead | CFile::shareDenyWrite)) {
                    problem = IDS_READ_DENIED;
                } else if (pReadBuffer && nReadLength > 0) {
                    ULONGLONG length = file.GetLength();
                    // Reads the start of the file as a test, at most nReadLength bytes. A file of
                    // 500 bytes with a limit of 2048 must give 500. An empty file wants 0 and
                    // passes. A read error leaves got at 0 and so counts as denied.
                    UINT want = static_cast<UINT>(length < nReadLength ? length : nReadLength);
                    UINT got = 0;
                    try {
                        got = file.Read(pReadBuffer, want);
                    } catch (CException* e) {
                        e->Delete();
                    }
                    if (got < want)
                        problem = IDS_READ_DENIED;
                    file.Close();
                }
            }
            if (problem) {
                // A deleted node must not reach the index below, hence the continue. After a
                // cancel the node stays and is still indexed.
                if (SourceProblem(problem, c->m_strSourcePath, c->GetFullPath())) {
                    DeleteNode(c);
                    SetModifiedFlag();
                    continue;
                }
                nResult = NODEOP_CANCELLED;
            }
        }
        m_NodeIndex.Insert(static_cast<int>(c->m_nNodeNumber), c);
        if (pDlg)
            pDlg->SetProgress(++nCounter, nTotal);
    }
    for (CFileNode* c : ChildrenOf(F))
        if (c->IsFolder())
            CheckNodeSources(c, pDlg, nCounter, nTotal, nResult, bCheck, pReadBuffer, nReadLength, bNameCheck);
}

// Checks the sources of the audio tracks and lays the tracks out again in the same pass, since a
// file may have changed its length. Unlike CheckNodeSources it resets nResult itself and stops at
// the first cancel; m_nTotalBlocks then covers only the tracks before that one.
void CVEXMARADoc::CheckTrackSources(CLayoutProgress* pDlg, DWORD& nCounter, DWORD nTotal, int& nResult, BOOL bCheck)
{
    CWaitCursor wait;
    m_nTotalBlocks = m_nDataTrackBlocks;
    nResult = 0;
    CWnd* pWnd = pDlg ? pDlg->GetProgressWindow() : nullptr;
    // DeleteTrack changes the list during the loop, so the loop runs over a copy.
    std::vector<CTrackNode*> tracks;
    POSITION pos = m_TrackList.GetHeadPosition();
    while (pos)
        if (CTrackNode* t = m_TrackList.GetNextTrack(pos))
            tracks.push_back(t);
    for (CTrackNode* t : tracks) {
        PumpPendingMessages(pWnd);
        // A track from a CD that has a file path is read from that file and checked like a wave.
        // Without one there is no file to look at, and the track is only given its place.
        if (t->m_nKind == TRACK_KIND_WAVE || (t->m_nKind == TRACK_KIND_CD && !t->m_strFilePath.IsEmpty())) {
            UINT problem = 0;
            if (!t->RefreshFromDisk()) {
                problem = IDS_SOURCE_NOT_FOUND;
            } else {
                PCMWAVEFORMAT fmt;
                DWORD nData = 0;
                CWaveFile wave;
                if (wave.GetFormatInfo(t->m_strFilePath, &fmt, &nData) == 0)
                    t->m_nSizeLow = nData;
                if (bCheck) {
                    CFile file;
                    if (!file.Open(t->m_strFilePath, CFile::modeRead | CFile::shareDenyWrite))
                        problem = IDS_READ_DENIED;
                    else
                        file.Close();
                }
                t->m_dwLength = SectorsForBytes(t->m_nSizeLow);
            }
            if (problem) {
                if (SourceProblem(problem, t->m_strFilePath, t->m_strName)) {
                    // The total has not moved on yet, so the next track takes over the place of
                    // the deleted one.
                    DeleteTrack(t);
                    SetModifiedFlag();
                    continue;
                }
                nResult = NODEOP_CANCELLED;
                return;
            }
        }
        t->m_dwStartBlock = m_nTotalBlocks + kPregapBlocks;
        m_nTotalBlocks += kPregapBlocks + t->m_dwLength;
        if (pDlg)
            pDlg->SetProgress(++nCounter, nTotal);
    }
}

BOOL CVEXMARADoc::IsoNameAcceptable(const CFileNode* pNode, const CString& strName) const
{
    if (!IsValidIsoFileName(strName, pNode->IsFolder()))
        return FALSE;
    // One folder never records two nodes under the same identifier.
    const CFileNode* pParent = pNode->m_pParent;
    if (!pParent)
        return TRUE;
    POSITION pos = pParent->m_Children.GetHeadPosition();
    while (pos) {
        const CFileNode* s = pParent->m_Children.GetNextNode(pos);
        // The node itself is left out, or its own name would always count as taken. The others are
        // compared by the name that would be recorded, not by the long name, because two different
        // long names can give the same identifier.
        if (s && s != pNode && EqualLayoutNames(s->GetRecordedName(TRUE), strName))
            return FALSE;
    }
    return TRUE;
}

// Repeats until the name is valid and free in its folder, or the user gives up. Each round
// proposes a name made from the last one, which the user can edit. Returns NODEOP_CANCELLED only
// for a cancel; any other refusal returns 0 and leaves the old name.
int CVEXMARADoc::ConfirmIsoName(CFileNode* pNode, CWnd* pParent)
{
    if (!pNode)
        return 0;
    CVEXMARASettings& app = App();
    const CString strOld = pNode->GetRecordedName(TRUE);
    CString strNew = strOld;
    const UINT nPrompt = pNode->IsFolder() ? IDS_INVALID_ISO_DIRNAME : IDS_INVALID_ISO_FILENAME;
    while (!IsoNameAcceptable(pNode, strNew)) {
        CString strTyped = MakeDCharName(strNew);
        int answer;
        // After a yes to all the proposal is taken without asking, but only if it is acceptable.
        // If it is already taken in the folder the user is asked even so, as the loop could
        // otherwise run forever on the same proposal.
        if (app.m_nReplaceAnswer == ANSWER_ISO_YES_TO_ALL && IsoNameAcceptable(pNode, strTyped)) {
            answer = ANSWER_ISO_YES_TO_ALL;
        } else {
            answer = AskIsoName(pParent, strOld, nPrompt, strTyped, pNode->IsFolder());
            // Stored in the settings so that a yes to all also holds for the nodes checked after
            // this one.
            app.m_nReplaceAnswer = answer;
        }
        if (answer == IDOK || answer == ANSWER_ISO_YES_TO_ALL) {
            // An empty entry changes nothing, and the same question comes again.
            if (!strTyped.IsEmpty())
                strNew = strTyped;
            continue;
        }
        if (answer == IDCANCEL)
            return NODEOP_CANCELLED;
        return 0;
    }
    // A name that was fine from the start never enters the loop, so the document is not marked as
    // modified.
    if (strNew != strOld && !strNew.IsEmpty()) {
        SetIsoName(pNode, strNew);
        SetModifiedFlag();
    }
    return 0;
}

void CVEXMARADoc::SetIsoName(CFileNode* pNode, LPCSTR pszName)
{
    if (pNode)
        pNode->SetIsoName(pszName);
}
