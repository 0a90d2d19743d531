// The check of a layout before it is written: every source still readable, the node lists and
// blocks rebuilt, the names recordable, the volume creation date taken over.
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/iso/DataTrack.h"
#include "mastering/model/iso/DocIsoStrings.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/model/iso/IsoLayout.h"
#include "mastering/model/iso/ProgressDialogs.h"
#include "platform/win32/files.h"
#include "platform/win32/wintime.h"

#include <cstring>
#include <vector>

namespace {

// A null argument leaves its placeholder standing in the text, so messages without parameters pass
// through unchanged.
CString Substitute(const char* pszText, const char* psz1, const char* psz2)
{
    CString text(pszText);
    if (psz1)
        text.Replace("%1", psz1);
    if (psz2)
        text.Replace("%2", psz2);
    return text;
}

} // namespace

int IsoMessageBox(UINT nID, const char* pszText, UINT nType, const char* psz1, const char* psz2)
{
    return AfxMessageBox(Substitute(pszText, psz1, psz2), nType, nID);
}

// Tries the two unit sizes in turn and accepts the one that puts a volume descriptor in block 16:
// byte 32768 for plain 2048-byte blocks, byte 32896 for 2056-byte XA units. The output pointers
// may be null, and they are written only once a size has matched, so a caller's values survive a
// file that is not recognised.
BOOL DetectRealImage(LPCSTR pszPath, DWORD* pnUnitBytes, DWORD* pnBlocks, CString* pstrLabel)
{
    CFile file;
    if (!pszPath || !file.Open(pszPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
        return FALSE;
    BOOL found = FALSE;
    try {
        ULONGLONG length = file.GetLength();
        BYTE unit[kXaUnitBytes];
        for (DWORD size : {kIsoBlockBytes, kXaUnitBytes}) {
            const DWORD skip = size - kIsoBlockBytes;
            // Block 16 must be there in full, which takes 17 units: 34816 bytes at 2048 per block.
            if (length < 17ull * size)
                continue;
            file.Seek(static_cast<LONGLONG>(16ull * size), CFile::begin);
            // The identifier follows the descriptor's type byte, hence the 1; skip steps over the
            // XA subheader, and is 0 for plain blocks.
            if (file.Read(unit, size) != size || std::memcmp(unit + skip + 1, "CD001", 5) != 0)
                continue;
            if (pnUnitBytes)
                *pnUnitBytes = size;
            // The division drops an incomplete unit at the end of the file.
            if (pnBlocks)
                *pnBlocks = static_cast<DWORD>(length / size);
            if (pstrLabel) {
                // The volume identifier is 32 characters at offset 40, padded rather than
                // terminated, so its length is found from the end. "DISC" and 28 spaces give 4; a
                // blank field gives an empty label.
                const char* p = reinterpret_cast<const char*>(unit + skip + 40);
                int n = 32;
                while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0))
                    --n;
                *pstrLabel = CString(p, n);
            }
            found = TRUE;
            break;
        }
    } catch (CException* e) {
        // A read error counts as "not an image"; the exception goes no further, so the file is
        // still closed below.
        e->Delete();
        found = FALSE;
    }
    file.Close();
    return found;
}

namespace {

// The checks that keep a layout from being written as a disc it cannot be: file-name option,
// names that overrun a directory record, files too large for one extent, more folders than a
// path table numbers. Each shows its message; 110 when one fails.
int CheckRecordable(CVEXMARADoc* pDoc)
{
    if (pDoc->m_nFileNameOption == FILENAMES_ROMEO) {
        IsoMessageBox(IDS_ROMEO_NAMES, kTextRomeoNames, MB_OK | MB_ICONEXCLAMATION);
        return 110;
    }
    if (pDoc->m_FolderList.GetCount() > 0xFFFF) {
        IsoMessageBox(IDS_TOO_MANY_FOLDERS, kTextTooManyFolders, MB_OK | MB_ICONEXCLAMATION);
        return 110;
    }
    // Folders wait on an explicit stack, so deep nesting costs no call depth. Only children are
    // checked, which leaves out the root's own name, and the walk ends at the first node that
    // fails.
    std::vector<CFileNode*> walk{&pDoc->m_RootFolder};
    while (!walk.empty()) {
        CFileNode* f = walk.back();
        walk.pop_back();
        POSITION pos = f->m_Children.GetHeadPosition();
        while (pos) {
            CFileNode* c = f->m_Children.GetNextNode(pos);
            if (!c)
                continue;
            CString limit;
            if (!NodeNameFitsRecord(c, pDoc->m_nFileNameOption, limit)) {
                IsoMessageBox(IDS_NAME_TOO_LONG_FOR_CD, kTextNameTooLongForCD, MB_OK | MB_ICONEXCLAMATION,
                              c->GetFullPath(), limit);
                return 110;
            }
            if (c->IsFolder()) {
                // A nonzero high half means 4294967296 bytes or more; one byte less still passes.
                // Imported nodes are exempt from this limit.
                walk.push_back(c);
            } else if (c->m_nSizeHigh != 0 && !c->m_bImported) {
                IsoMessageBox(IDS_FILE_TOO_LARGE_FOR_CD, kTextFileTooLargeForCD, MB_OK | MB_ICONEXCLAMATION,
                              c->GetFullPath());
                return 110;
            }
        }
    }
    return 0;
}

// The volume creation date of the primary descriptor as a file time of the same local date and
// time (even seconds); the current time when the descriptor holds no usable date.
FILETIME VolumeCreationTime(const BYTE* pDescriptor)
{
    SYSTEMTIME st{};
    if (!ReadDescriptorDate(pDescriptor + 813, st))
        GetLocalTime(&st);
    // MakeDosDate is given the year counted from 1900, so 2024 goes in as 124.
    int year = st.wYear;
    if (year > 1900)
        year -= 1900;
    WORD d = MakeDosDate(static_cast<WORD>(year), st.wMonth, st.wDay);
    WORD t = MakeDosTime(st.wHour, st.wMinute, st.wSecond);
    // Stays zero if the conversion below rejects the date.
    FILETIME ft{0, 0};
    DosDateTimeToFileTime(d, t, &ft);
    return ft;
}

} // namespace

int CVEXMARADoc::ValidateImage(CWnd* pParent, BOOL bReadTest, BOOL bAskSave)
{
    CWaitCursor wait;
    if (!pParent)
        pParent = AfxGetMainWnd();
    // Permission-only still has the sources checked, but with a null buffer in place of the one
    // for reading their contents.
    const BOOL bReadFromSources = bReadTest && bReadTest != READTEST_PERMISSION_ONLY;
    std::vector<BYTE> readBuffer;
    if (bReadFromSources)
        readBuffer.assign(512, 0);
    CProgressDlg progress(pParent);
    progress.SetTitle(kTextValidatingCDImage);
    // The parent stays disabled until the end of the function. The failing cases below therefore
    // set result and break; an early return would leave the window dead.
    if (pParent)
        pParent->EnableWindow(FALSE);
    DWORD total = static_cast<DWORD>(m_TrackList.GetCount() + m_PositionList.GetCount());
    DWORD counter = 0;
    int result = 0;

    // A layout that passed before and has not been modified since skips all the source checks.
    if (!m_bValidated || IsModified()) {
        switch (m_nCDType) {
        case CDTYPE_DATA:
        case CDTYPE_MIXED:
        case CDTYPE_AUDIO_DATA:
            // The lists and blocks are rebuilt even when a source has failed; only the
            // recordability check depends on result.
            ClearNodeIndexes();
            CheckNodeSources(&m_RootFolder, &progress, counter, total, result, bReadTest != FALSE,
                             bReadFromSources ? readBuffer.data() : nullptr, 512, bReadTest != FALSE);
            RebuildPositionList();
            // Romeo names are refused below with their own message; their layout would only
            // repeat that they cannot be written.
            if (m_nFileNameOption != FILENAMES_ROMEO)
                AllocateBlocks();
            if (result == 0)
                result = CheckRecordable(this);
            break;
        case CDTYPE_DATA_IMAGE:
        case CDTYPE_MIXED_IMAGE:
        case CDTYPE_AUDIO_DATA_IMAGE: {
            // Without an open image view the path already stored in the document is used.
            CImageFileSource* pane = dynamic_cast<CImageFileSource*>(FindViewByClassName("CImageFileView"));
            if (pane)
                m_strImageFilePath = pane->GetImageFileName();
            if (m_strImageFilePath.IsEmpty()) {
                IsoMessageBox(IDS_NO_IMAGE_FILE, kTextNoImageFile, MB_OK | MB_ICONEXCLAMATION);
                result = 110;
                break;
            }
            if (GetFileAttributesA(m_strImageFilePath) == INVALID_FILE_ATTRIBUTES) {
                IsoMessageBox(IDS_CANNOT_FIND_FILE, kTextCannotFindFile, MB_OK | MB_ICONEXCLAMATION,
                              m_strImageFilePath);
                result = 110;
                break;
            }
            if (pane) {
                pane->DetectContents(m_strImageFilePath);
            } else {
                // With no view to do the detection, it is done here. An unrecognised file leaves
                // the sector mode and block count as they were.
                DWORD unit = 0, blocks = 0;
                CString label;
                if (DetectRealImage(m_strImageFilePath, &unit, &blocks, &label)) {
                    m_nSectorMode = unit == kXaUnitBytes ? SECTORS_XA : SECTORS_MODE1;
                    m_nDataTrackBlocks = blocks;
                }
            }
            // One data track, counted afresh at every validation.
            m_nDataTrackCount = 1;
            m_TrackBlockCounts.RemoveAll();
            m_TrackBlockCounts.Add(m_nDataTrackBlocks);
            // Opened only to prove that it can be read, since the attribute test above shows no
            // more than that it exists.
            CFile file;
            if (!file.Open(m_strImageFilePath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) {
                CString msg(kTextImageReadDenied);
                msg += m_strImageFilePath;
                AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION);
                result = 110;
                break;
            }
            file.Close();
            break;
        }
        default:
            break;
        }
        if (result == 0)
            CheckTrackSources(&progress, counter, total, result, bReadTest);
        // Updated after a failure too: 300 blocks in a session starting at 1000 end at 1300.
        m_nAbsEndBlock = m_nTotalBlocks + m_nSessionStartBlock;
        if (result == 0)
            m_bValidated = TRUE;
    }

    // Taken over on every call, even when the checks were skipped.
    m_ftVolumeCreation = VolumeCreationTime(m_PrimaryDescriptor);

    progress.SetPercent(1, 1);
    // Enabled before the progress window goes, so that Windows can give the activation back to the
    // parent.
    if (pParent)
        pParent->EnableWindow(TRUE);
    progress.DestroyWindow();

    if (IsModified()) {
        // The outcome of the save prompt does not alter the result, and the views are refreshed
        // either way.
        if (bAskSave)
            SaveModified();
        UpdateAllViews(nullptr, 3, &m_RootFolder);
    }
    return result;
}
