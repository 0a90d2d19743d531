// Pre-mastering: everything of a data track that is not read in place from a large source file
// goes into numbered temporary files, in recording order and in the form in which the blocks go
// to the recorder: the system area, the volume descriptors and the path tables (data track 1),
// the folders' directory extents, small files and copies of large files from removable drives.
#include "mastering/model/Utility.h"
#include "mastering/model/iso/IsoLayout.h"
#include "mastering/model/iso/Sector.h"
#include "mastering/recording/DiscMaking.h"
#include "mastering/recording/WriteProgress.h"
#include "platform/win32/files.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// How the walk ends early.
struct PremasterStop {
    // One of the MAKEDISC_ codes. Where the stop comes from an error, its message has already been
    // shown before the throw, so the handler in PremasterToTempFiles only takes over the code and
    // stays quiet.
    int result;
};

// The folder must already end in a separator, since none is added here: "C:\T\" and 12 give
// "C:\T\~0000012.TMP".
CString TempFileName(const CString& strFolder, int nNumber)
{
    CString name;
    name.Format("%s~%07d.TMP", static_cast<LPCSTR>(strFolder), nNumber);
    return name;
}

// Leaves the file open for the caller, or throws. The name enters the document's list only once
// the file exists, so a later cleanup deletes nothing that this run did not create.
void CreateTempFile(CVEXMARADoc* pDoc, CFile& file, const CString& strName)
{
    if (!CreateRunFile(file, strName)) {
        EngineMessage(IDS_OPEN_SOURCE_FAILED, MB_OK | MB_ICONSTOP, strName);
        ShowFileIOError();
        throw PremasterStop{MAKEDISC_FILE_ERROR};
    }
    pDoc->m_TempFileNames.AddTail(strName);
}

// Blocks 0-15, 16-19 and the path tables of data track 1.
void WriteHeader(CVEXMARADoc* pDoc, CFile& file, BYTE* pBuffer, DWORD nBufferBytes, const CString& strFolder)
{
    // The zero blocks have the length that blocks have in the temporary files, which is not always
    // 2048 bytes. With any other length here the volume descriptors would not begin at block 16.
    const DWORD unit = TempBlockBytes(pDoc);
    std::vector<BYTE> zero(unit, 0);
    for (int i = 0; i < 16; ++i)
        file.Write(zero.data(), unit);
    pDoc->WriteVolumeDescriptors(&file);
    if (pDoc->m_nFileNameOption == FILENAMES_ROMEO) {
        AfxMessageBox("ROMEO: not implemented", MB_OK);
        return;
    }
    const BOOL joliet = pDoc->m_nFileNameOption == FILENAMES_JOLIET;
    // All four tables are written, in this order, before any result is looked at. Without Joliet
    // the second and fourth entries are 0, which counts as success. A failure is then turned into
    // an exception, so that the caller's handlers show the message and choose the result code.
    int results[] = {
        pDoc->WritePathTable(pBuffer, nBufferBytes, 1, &file, strFolder),
        joliet ? pDoc->WriteJolietPathTable(pBuffer, nBufferBytes, 1, &file, strFolder) : 0,
        pDoc->WritePathTable(pBuffer, nBufferBytes, 2, &file, strFolder),
        joliet ? pDoc->WriteJolietPathTable(pBuffer, nBufferBytes, 2, &file, strFolder) : 0,
    };
    for (int r : results)
        if (r == MAKEDISC_OUT_OF_MEMORY)
            throw std::bad_alloc();
        else if (r != 0)
            AfxThrowFileException(CFileException::generic, -1, file.GetFilePath());
}

void WriteFolder(CVEXMARADoc* pDoc, CFileNode* p, CFile& file, BYTE* pBuffer, DWORD nBlocks)
{
    const BOOL joliet = pDoc->m_nFileNameOption == FILENAMES_JOLIET;
    // The buffer has to hold a folder's whole extent, in whichever of the two forms is larger.
    // With 3 ISO blocks, 5 Joliet blocks and a shared buffer of 4 blocks, a private buffer of 5
    // blocks is used for both writes.
    const DWORD need = std::max(p->m_nBlockCount, joliet ? p->m_nJolietBlockCount : 0);
    std::vector<BYTE> own;
    BYTE* buffer = pBuffer;
    DWORD bytes = nBlocks * kIsoBlockBytes;
    if (nBlocks < need) {
        own.assign(static_cast<size_t>(need) * kIsoBlockBytes, 0);
        buffer = own.data();
        bytes = need * kIsoBlockBytes;
    }
    // The Joliet extent follows the ISO extent of the same folder in the same temporary file.
    pDoc->WriteDirectories(buffer, bytes, p, &file);
    if (joliet)
        pDoc->WriteJolietDirectories(buffer, bytes, p, &file);
}

// A file's content in block count blocks. Returns 105 when the source ended before them (the
// missing blocks are zeros, so that every later block stays where the layout put it).
int WriteFileContent(CVEXMARADoc* pDoc, CFileNode* p, CFile& file, BYTE* pBuffer, DWORD nBlocks, BYTE* pXa,
                     DWORD nXaBytes)
{
    CFile source;
    // Other programs may read the source but not write to it while it is being copied.
    if (!source.Open(p->m_strSourcePath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) {
        EngineMessage(IDS_OPEN_SOURCE_FAILED, MB_OK | MB_ICONSTOP, p->m_strSourcePath);
        ShowFileIOError();
        throw PremasterStop{MAKEDISC_FILE_ERROR};
    }
    const BOOL xa = pDoc->m_nSectorMode == SECTORS_XA;
    // Write method 3 is disc-at-once. XA blocks are then stored as raw 2352-byte blocks, otherwise
    // as 2056-byte blocks with the subheader in front.
    const BOOL raw = xa && pDoc->m_nWriteMethod == 3;
    const DWORD unit = TempBlockBytes(pDoc);
    // For XA the source is read into the second buffer and converted into pBuffer, which must
    // therefore have room for nXaBytes / 2048 blocks at the longer length. Without XA the data is
    // read straight into pBuffer and written from there.
    BYTE* in = xa ? pXa : pBuffer;
    const DWORD inBlocks = xa ? nXaBytes / kIsoBlockBytes : nBlocks;
    int result = 0;
    DWORD written = 0;
    while (written < p->m_nBlockCount) {
        // Never more than the file's own blocks: a file that grew keeps the layout's length.
        const DWORD want = std::min(inBlocks, p->m_nBlockCount - written);
        // A read may return less than was asked for, so reading goes on until the piece is full or
        // the source ends. A file of 40 blocks with room for 16 is taken as 16, 16 and 8.
        UINT got = 0;
        while (got < want * kIsoBlockBytes) {
            const UINT n = source.Read(in + got, want * kIsoBlockBytes - got);
            if (n == 0)
                break;
            got += n;
        }
        // Rounds up to whole blocks: 5000 bytes give 3 blocks, and the remaining 1144 bytes are
        // zeroed below.
        DWORD n = (got + kIsoBlockBytes - 1) / kIsoBlockBytes;
        // The source has ended although blocks are still due. The whole piece becomes zeros and
        // the loop carries on to the full block count, remembering the error for the return value.
        if (got == 0) {
            result = MAKEDISC_FILE_ERROR;
            n = want;
        }
        std::memset(in + got, 0, static_cast<size_t>(n) * kIsoBlockBytes - got);
        if (xa) {
            if (raw)
                Raw2352From2048(in, pBuffer, n);
            else
                CSector::Convert2048To2056(in, pBuffer, n);
            // Only the file's last block carries the end-of-file mark. It is block n - 1 of the
            // current piece, and in a raw block the subheader lies further in, hence the added
            // offset.
            if (written + n >= p->m_nBlockCount) {
                BYTE* last = pBuffer + static_cast<size_t>(n - 1) * unit + (raw ? kRawSubheaderOffset : 0);
                PutXaSubheader(last, XA_SUBMODE_END_OF_FILE);
            }
        }
        file.Write(pBuffer, n * unit);
        written += n;
    }
    source.Close();
    return result;
}

} // namespace

// The files must be closed before this is called, as Windows refuses to delete a file that is held
// open without delete sharing. A failed deletion is ignored, and the list is empty afterwards
// either way.
void DeleteListedTempFiles(CVEXMARADoc* pDoc)
{
    POSITION pos = pDoc->m_TempFileNames.GetHeadPosition();
    while (pos) {
        const CString name = pDoc->m_TempFileNames.GetNext(pos);
        if (!name.IsEmpty())
            DeleteFileA(name);
    }
    pDoc->m_TempFileNames.RemoveAll();
}

int PremasterToTempFiles(CVEXMARADoc* pDoc, BYTE bTrack, CFileNodeList* pList, POSITION pos, BYTE* pBuffer,
                         DWORD nBlocks, CWriteProgressDlg* pDlg, BOOL bShowCancel, BOOL bWriteHeader,
                         BYTE* pXaBuffer, DWORD nXaBytes)
{
    // Starts from an empty list, so that the cleanup after a failure concerns this call's files
    // only.
    pDoc->m_TempFileNames.RemoveAll();
    pDoc->m_bUseRecordingBlocks = TRUE;
    if (pDlg) {
        pDlg->ShowTimeFields(FALSE);
        CString number;
        number.Format("%u", bTrack);
        pDlg->SetItemText(IDC_WP_STATUS, EngineText(IDS_PREPARING_DATA_TRACK, number));
        pDlg->ShowItem(IDC_WP_PROCESSING, TRUE);
        pDlg->SetItemText(IDC_WP_TRACK_NAME, " " + EngineText(IDS_DATA_TRACK_N, number));
        CString blocks;
        // Tracks count from 1 and the array from 0. A track outside the array leaves the number
        // blank.
        if (bTrack >= 1 && static_cast<INT_PTR>(bTrack) <= pDoc->m_TrackBlockCounts.GetSize())
            blocks.Format("%u", pDoc->m_TrackBlockCounts[bTrack - 1]);
        pDlg->SetItemText(IDC_WP_TRACK_SIZE, " " + EngineText(IDS_N_BLOCKS, blocks));
        pDlg->ShowItem(IDCANCEL, bShowCancel);
        if (pDoc->m_nWriteMode == 3)
            pDlg->EnableItem(IDCANCEL, bShowCancel);
        if (bShowCancel)
            pDlg->FocusItem(IDCANCEL);
    }

    const CString folder = RunTempFolder();
    CFile file;
    BOOL open = FALSE;
    int current = 0;
    int result = 0;
    try {
        if (folder.IsEmpty()) {
            EngineMessage(IDS_OPEN_SOURCE_FAILED, MB_OK | MB_ICONSTOP, TempFileName(folder, 1));
            ShowFileIOError();
            throw PremasterStop{MAKEDISC_FILE_ERROR};
        }
        const DWORD bufferBytes = nBlocks * kIsoBlockBytes;
        // Takes the nodes from pos up to the first one of a later data track, so the list must be
        // in track order. The stop flag is tested once per node, which means that a large file is
        // finished before a stop takes effect.
        while (pos) {
            if (pDlg) {
                PumpPendingMessages(pDlg);
                if (pDlg->m_bStop)
                    throw PremasterStop{MAKEDISC_STOPPED};
            }
            CFileNode* p = pList->GetNodeAt(pos);
            if (!p || p->m_nDataTrack > bTrack)
                break;
            // Moves on before the node is handled, because the "continue" below would otherwise
            // meet the same node again.
            pList->GetNextNode(pos);
            if (pDlg)
                pDlg->SetItemText(IDC_WP_PROCESSING, "Processing: " + p->m_strSourcePath);
            // Neighbouring nodes share a temporary file, and a higher number starts the next one.
            // Numbers 0, 1, 1, 2 mean: no file, open file 1, append to it, close it and open file
            // 2. The numbers must not fall along the list.
            if (p->m_nTempFileNumber > current) {
                if (open) {
                    file.Close();
                    open = FALSE;
                }
                current = p->m_nTempFileNumber;
                CreateTempFile(pDoc, file, TempFileName(folder, current));
                open = TRUE;
            }
            // Done once, at the first node of track 1 and before that node's own data. If that
            // node has just opened a temporary file, the header goes to its start; otherwise it
            // gets a file of its own. The second "~" keeps that name apart from the numbered ones,
            // and "current" stays 0, so file 1 is still opened later.
            if (bWriteHeader && bTrack == 1) {
                pDoc->m_bHeaderTempFile = FALSE;
                if (!open) {
                    const CString header = folder + "~~000000.TMP";
                    CreateTempFile(pDoc, file, header);
                    open = TRUE;
                    pDoc->m_strHeaderTempFile = header;
                    pDoc->m_bHeaderTempFile = TRUE;
                }
                WriteHeader(pDoc, file, pBuffer, bufferBytes, folder);
                bWriteHeader = FALSE;
                // The header file holds the header only; the nodes that follow are read in place
                // until the next temporary file begins.
                if (pDoc->m_bHeaderTempFile) {
                    file.Close();
                    open = FALSE;
                }
            }
            if (p->m_nTempFileNumber == 0)
                continue;
            p->m_strTempFile = file.GetFilePath();
            if (p->IsFolder()) {
                WriteFolder(pDoc, p, file, pBuffer, nBlocks);
            } else {
                // A source that ended early does not stop the walk. The remaining nodes are still
                // processed, but the code is kept and the temporary files are deleted at the end.
                const int r = WriteFileContent(pDoc, p, file, pBuffer, nBlocks, pXaBuffer, nXaBytes);
                if (r != 0)
                    result = r;
            }
        }
        // Closing inside the try block lets a failure while flushing count as a file error.
        if (open) {
            file.Close();
            open = FALSE;
        }
    } catch (const PremasterStop& stop) {
        result = stop.result;
    } catch (const std::bad_alloc&) {
        ShowOutOfMemory();
        result = MAKEDISC_OUT_OF_MEMORY;
    } catch (CMemoryException* e) {
        e->Delete();
        ShowOutOfMemory();
        result = MAKEDISC_OUT_OF_MEMORY;
    } catch (CException* e) {
        e->Delete();
        ShowFileIOError();
        result = MAKEDISC_FILE_ERROR;
    }
    // Abort closes without throwing, and it has to come before the deletion below.
    if (open)
        file.Abort();
    if (result != 0)
        DeleteListedTempFiles(pDoc);
    if (pDlg) {
        pDlg->ShowItem(IDCANCEL, FALSE);
        pDlg->ShowItem(IDC_WP_PROCESSING, FALSE);
    }
    return result;
}
