// The real CD image file: the data track of a layout, block by block, as it would be recorded.
#include "mastering/model/Utility.h"
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/model/iso/DataTrack.h"
#include "mastering/model/iso/DocIsoStrings.h"
#include "mastering/model/iso/ImageOutput.h"
#include "mastering/model/iso/IsoLayout.h"
#include "mastering/model/iso/ProgressDialogs.h"
#include "mastering/model/iso/Sector.h"
#include "platform/win32/files.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace {

using vxiso::CImageOutput;
using vxiso::CSourceFile;

// Blocks read per piece: half a megabyte, so that a small file is one read into the image's
// buffer and a large one a few large ones.
constexpr DWORD kPieceBlocks = 256;
constexpr DWORD kPieceBytes = kPieceBlocks * kIsoBlockBytes;
// Files of at least this size are copied by the kernel, in pieces of kCopyPieceBytes between
// which the progress is shown and Cancel is read.
constexpr ULONGLONG kKernelCopyBytes = 256u << 10;
constexpr ULONGLONG kCopyPieceBytes = 16u << 20;
// Work buffer of the path tables and directory extents.
constexpr DWORD kWorkBufferBytes = 27 * kRawSectorBytes;

// How a run stops after its message: the image is deleted only when the user cancelled.
struct StopRun {
    bool bCancelled;
};

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec) && !ec;
}

// Whether the target names a file the layout reads from, or the project file. A source that is
// the target has the target's size, so only those are compared by identity.
BOOL TargetIsInUse(CVEXMARADoc* pDoc, const std::string& target)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(target, ec);
    if (ec)
        return FALSE;
    if (SameFile(target, static_cast<LPCSTR>(pDoc->GetPathName())))
        return TRUE;
    if (pDoc->m_nCDType == CDTYPE_DATA_IMAGE || pDoc->m_nCDType == CDTYPE_MIXED_IMAGE ||
        pDoc->m_nCDType == CDTYPE_AUDIO_DATA_IMAGE)
        if (SameFile(target, static_cast<LPCSTR>(pDoc->m_strImageFilePath)))
            return TRUE;
    POSITION pos = pDoc->m_PositionList.GetHeadPosition();
    while (pos) {
        CFileNode* p = pDoc->m_PositionList.GetNextNode(pos);
        if (!p)
            break;
        const ULONGLONG nodeSize = static_cast<ULONGLONG>(p->m_nSizeHigh) << 32 | p->m_nSizeLow;
        if (!p->IsFolder() && nodeSize == size && SameFile(target, static_cast<LPCSTR>(p->m_strSourcePath)))
            return TRUE;
    }
    POSITION tpos = pDoc->m_TrackList.GetHeadPosition();
    while (tpos) {
        CTrackNode* t = pDoc->m_TrackList.GetNextTrack(tpos);
        if (t && SameFile(target, static_cast<LPCSTR>(t->m_strFilePath)))
            return TRUE;
    }
    return FALSE;
}

// Free bytes where the image goes, in 64 bits.
ULONGLONG FreeBytesFor(const std::string& target)
{
    std::string folder = VxPathFolder(VxFullPath(target));
    ULARGE_INTEGER avail{};
    if (!GetDiskFreeSpaceExA(folder.c_str(), &avail, nullptr, nullptr))
        return 0;
    return avail.QuadPart;
}

ULONGLONG ExistingSize(const std::string& target)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(target, ec);
    return ec ? 0 : static_cast<ULONGLONG>(size);
}

void Stop(UINT nID, const char* pszText, const char* psz1, bool bCancelled = false)
{
    if (pszText)
        IsoMessageBox(nID, pszText, MB_OK | MB_ICONSTOP, psz1);
    throw StopRun{bCancelled};
}

BOOL IsImageLayout(CDImageType type)
{
    return type == CDTYPE_DATA_IMAGE || type == CDTYPE_MIXED_IMAGE || type == CDTYPE_AUDIO_DATA_IMAGE;
}

// The data track of a layout made from a real image file is that file: it is copied as it is.
void CopySourceImage(const CString& strSource, CImageOutput& image, CImageProgressDlg& dlg)
{
    CSourceFile source;
    if (!source.Open(strSource))
        Stop(IDS_FAILED_OPEN_SOURCE, kTextFailedOpenSource, strSource);
    const ULONGLONG length = source.GetLength();
    ULONGLONG done = 0;
    while (done < length) {
        const ULONGLONG left = length - done;
        const ULONGLONG n = image.CopyFrom(source, left < kCopyPieceBytes ? left : kCopyPieceBytes);
        if (n == 0) {
            source.Close();
            Stop(0, kTextFileSizeChanged, strSource);
        }
        done += n;
        if (dlg.m_bCancel) {
            source.Close();
            Stop(0, nullptr, nullptr, true);
        }
        dlg.SetProgress(static_cast<DWORD>(done / 2048), static_cast<DWORD>(length / 2048));
    }
    source.Close();
}

// A file's content into the image: its blocks, the last one padded with zeros, in XA mode each
// with its subheader. Small files are read straight into the image's buffer, large ones in
// Mode 1 are copied by the kernel. The progress counter moves on by the blocks written.
void CopyFileContent(CFileNode* p, BOOL bXA, CImageOutput& image, std::vector<BYTE>& readBuffer,
                     CImageProgressDlg& dlg, DWORD& counter, DWORD nBlocks)
{
    CSourceFile source;
    if (!source.Open(p->m_strSourcePath))
        Stop(IDS_FAILED_OPEN_SOURCE, kTextFailedOpenSource, p->m_strSourcePath);
    auto stop = [&](const char* pszText, bool bCancelled) {
        source.Close();
        Stop(0, pszText, pszText ? static_cast<LPCSTR>(p->m_strSourcePath) : nullptr, bCancelled);
    };
    // The blocks and records were laid out for the length the file had when it was validated;
    // another length would give a file of the wrong size or contents.
    const ULONGLONG expected = static_cast<ULONGLONG>(p->m_nSizeHigh) << 32 | p->m_nSizeLow;
    if (source.GetLength() != expected)
        stop(kTextFileSizeChanged, false);
    const DWORD first = counter;
    ULONGLONG done = 0;
    if (!bXA && expected >= kKernelCopyBytes) {
        while (done < expected) {
            const ULONGLONG left = expected - done;
            const ULONGLONG n = image.CopyFrom(source, left < kCopyPieceBytes ? left : kCopyPieceBytes);
            if (n == 0)
                stop(kTextFileSizeChanged, false);
            done += n;
            if (dlg.m_bCancel)
                stop(nullptr, true);
            counter = first + static_cast<DWORD>(done / kIsoBlockBytes);
            dlg.SetProgress(counter, nBlocks);
        }
        static const BYTE zeros[kIsoBlockBytes] = {};
        const DWORD tail = static_cast<DWORD>(p->m_nBlockCount * static_cast<ULONGLONG>(kIsoBlockBytes) - expected);
        if (tail)
            image.Write(zeros, tail);
    } else {
        const DWORD unit = bXA ? kXaUnitBytes : kIsoBlockBytes;
        DWORD remaining = p->m_nBlockCount;
        while (remaining) {
            const DWORD blocks = remaining < kPieceBlocks ? remaining : kPieceBlocks;
            const ULONGLONG left = expected - done;
            const DWORD want = static_cast<DWORD>(left < blocks * kIsoBlockBytes ? left : blocks * kIsoBlockBytes);
            BYTE* out = image.Reserve(blocks * unit);
            BYTE* in = bXA ? readBuffer.data() : out;
            if (source.Read(in, want) != want)
                stop(kTextFileSizeChanged, false);
            std::memset(in + want, 0, blocks * kIsoBlockBytes - want);
            done += want;
            if (bXA) {
                CSector::Convert2048To2056(in, out, blocks);
                if (done >= expected)
                    PutXaSubheader(out + (blocks - 1) * kXaUnitBytes, XA_SUBMODE_END_OF_FILE);
            }
            image.Commit(blocks * unit);
            if (dlg.m_bCancel)
                stop(nullptr, true);
            remaining -= blocks;
            counter += blocks;
            dlg.SetProgress(counter, nBlocks);
        }
    }
    counter = first + p->m_nBlockCount;
    source.Close();
}

// What was written of a run that failed stays in the image file.
void CloseKeepingWhatWasWritten(CImageOutput& image)
{
    try {
        image.Close();
    } catch (CException* e) {
        e->Delete();
        image.Abort();
    }
}

} // namespace

int CVEXMARADoc::CreateRealImage(const CString& strPath)
{
    PumpPendingMessages(nullptr);
    // Each source is opened once, by the copy below, which says so when it cannot be.
    if (ValidateImage(nullptr, READTEST_PERMISSION_ONLY, TRUE) != 0)
        return 110;

    const std::string target(static_cast<LPCSTR>(strPath));
    if (TargetIsInUse(this, target)) {
        IsoMessageBox(IDS_IMAGE_OVER_SOURCE, kTextImageOverSource, MB_OK | MB_ICONSTOP, strPath);
        return 110;
    }

    CImageProgressDlg dlg(nullptr);
    {
        CString from, to;
        AbbreviatePath(from, GetPathName(), 42);
        AbbreviatePath(to, strPath, 42);
        dlg.SetFromText(from);
        dlg.SetToText(to);
    }

    CString tempDir;
    if (CVEXMARASettings* settings = GetVexmaraSettings())
        tempDir = settings->GetTempDir();
    tempDir = VxPathWithSeparator(static_cast<LPCSTR>(tempDir)).c_str();

    m_nWriteMethod = 0;
    const BOOL bXA = m_nSectorMode == SECTORS_XA;
    const BOOL bJoliet = m_nFileNameOption == FILENAMES_JOLIET;
    const DWORD unit = bXA ? kXaUnitBytes : kIsoBlockBytes;
    const DWORD nBlocks = m_nDataTrackBlocks;

    CImageOutput image;
    BOOL bOpen = FALSE;
    int result = 0;
    try {
        std::vector<BYTE> work(kWorkBufferBytes, 0);
        std::vector<BYTE> readBuffer;
        if (bXA)
            readBuffer.assign(kPieceBytes, 0);

        if (FreeBytesFor(target) + ExistingSize(target) <= GetImageSize64(this))
            Stop(0, kTextInsufficientDiskSpace, nullptr);

        if (!image.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::shareExclusive))
            Stop(IDS_FAILED_OPEN_SOURCE, kTextFailedOpenSource, strPath);
        bOpen = TRUE;
        image.Preallocate(GetImageSize64(this));

        if (IsImageLayout(m_nCDType)) {
            CopySourceImage(m_strImageFilePath, image, dlg);
            image.Close();
            bOpen = FALSE;
            dlg.DestroyWindow();
            return 0;
        }

        // System area: 16 zero units, an XA unit's subheader zero too.
        std::memset(work.data(), 0, 16 * unit);
        image.Write(work.data(), 16 * unit);
        DWORD counter = 16;
        dlg.SetProgress(counter, nBlocks);

        WriteVolumeDescriptors(&image);
        counter = kFirstFreeBlock;

        int tables[] = {
            WritePathTable(work.data(), kWorkBufferBytes, 1, &image, tempDir),
            bJoliet ? WriteJolietPathTable(work.data(), kWorkBufferBytes, 1, &image, tempDir) : 0,
            WritePathTable(work.data(), kWorkBufferBytes, 2, &image, tempDir),
            bJoliet ? WriteJolietPathTable(work.data(), kWorkBufferBytes, 2, &image, tempDir) : 0,
        };
        for (int r : tables)
            if (r != 0)
                AfxThrowFileException(CFileException::generic, -1, tempDir);
        counter += 2 * BlocksFor(m_nPathTableSize) + (bJoliet ? 2 * BlocksFor(m_nJolietPathTableSize) : 0);
        dlg.SetProgress(counter, nBlocks);

        POSITION pos = m_PositionList.GetHeadPosition();
        while (pos) {
            CFileNode* p = m_PositionList.GetNextNode(pos);
            if (!p)
                break;
            PumpPendingMessages(dlg.GetProgressWindow());
            if (p->IsFolder()) {
                WriteDirectories(work.data(), kWorkBufferBytes, p, &image);
                if (bJoliet)
                    WriteJolietDirectories(work.data(), kWorkBufferBytes, p, &image);
                if (dlg.m_bCancel)
                    Stop(0, nullptr, nullptr, true);
                counter += p->m_nBlockCount;
                dlg.SetProgress(counter, nBlocks);
                continue;
            }

            CopyFileContent(p, bXA, image, readBuffer, dlg, counter, nBlocks);
        }
        dlg.SetProgress(nBlocks, nBlocks);
        image.Close();
        bOpen = FALSE;
    } catch (const StopRun& stop) {
        result = 110;
        if (bOpen && stop.bCancelled) {
            image.Abort();
            DeleteFileA(strPath);
        } else if (bOpen) {
            CloseKeepingWhatWasWritten(image);
        }
    } catch (CMemoryException* e) {
        e->Delete();
        if (bOpen)
            CloseKeepingWhatWasWritten(image);
        IsoMessageBox(0, kTextOutOfMemory, MB_OK | MB_ICONSTOP);
        result = 100;
    } catch (const std::bad_alloc&) {
        if (bOpen)
            CloseKeepingWhatWasWritten(image);
        IsoMessageBox(0, kTextOutOfMemory, MB_OK | MB_ICONSTOP);
        result = 100;
    } catch (CFileException* e) {
        e->Delete();
        if (bOpen)
            CloseKeepingWhatWasWritten(image);
        IsoMessageBox(0, kTextFileIOError, MB_OK | MB_ICONSTOP);
        result = 105;
    } catch (CException* e) {
        e->Delete();
        if (bOpen)
            CloseKeepingWhatWasWritten(image);
        IsoMessageBox(0, kTextFileIOError, MB_OK | MB_ICONSTOP);
        result = 105;
    }
    dlg.DestroyWindow();
    return result;
}

CFileNode* CVEXMARADoc::RFerrowFileInternal(CFileNode*, CFileNode*)
{
    AfxMessageBox(CString("RFerrowFileInternal") + kTextImageOperationMissing, MB_OK);
    return nullptr;
}

int CVEXMARADoc::RCDMoveFileInternal(CFileNode*, CFileNode*, CImportProgressDlg*)
{
    AfxMessageBox(CString("RCDMoveFileInternal") + kTextImageOperationMissing, MB_OK);
    return 0;
}
