// The real CD image file: the data track of a layout, block by block, as it would be recorded.
#include "mastering/model/Utility.h"
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/model/iso/DataTrack.h"
#include "mastering/model/iso/DocIsoStrings.h"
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

// Blocks copied per piece: the work buffers hold 27 raw sectors.
constexpr DWORD kPieceBlocks = 27;
constexpr DWORD kWorkBufferBytes = kPieceBlocks * kRawSectorBytes;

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
void CopySourceImage(const CString& strSource, CFile& image, std::vector<BYTE>& work, CImageProgressDlg& dlg)
{
    CFile source;
    if (!source.Open(strSource, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
        Stop(IDS_FAILED_OPEN_SOURCE, kTextFailedOpenSource, strSource);
    const ULONGLONG length = source.GetLength();
    ULONGLONG done = 0;
    while (done < length) {
        ULONGLONG left = length - done;
        UINT n = source.Read(work.data(), static_cast<UINT>(left < work.size() ? left : work.size()));
        if (n == 0) {
            source.Close();
            Stop(0, kTextFileSizeChanged, strSource);
        }
        image.Write(work.data(), n);
        done += n;
        if (dlg.m_bCancel) {
            source.Close();
            Stop(0, nullptr, nullptr, true);
        }
        dlg.SetProgress(static_cast<DWORD>(done / 2048), static_cast<DWORD>(length / 2048));
    }
    source.Close();
}

} // namespace

int CVEXMARADoc::CreateRealImage(const CString& strPath)
{
    PumpPendingMessages(nullptr);
    if (ValidateImage(nullptr, TRUE, TRUE) != 0)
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

    CFile image;
    BOOL bOpen = FALSE;
    int result = 0;
    try {
        std::vector<BYTE> work(kWorkBufferBytes, 0);
        std::vector<BYTE> readBuffer;
        if (bXA)
            readBuffer.assign(kWorkBufferBytes, 0);

        if (FreeBytesFor(target) + ExistingSize(target) <= GetImageSize64(this))
            Stop(0, kTextInsufficientDiskSpace, nullptr);

        if (!image.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::shareExclusive))
            Stop(IDS_FAILED_OPEN_SOURCE, kTextFailedOpenSource, strPath);
        bOpen = TRUE;

        if (IsImageLayout(m_nCDType)) {
            CopySourceImage(m_strImageFilePath, image, work, dlg);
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

            CFile source;
            if (!source.Open(p->m_strSourcePath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
                Stop(IDS_FAILED_OPEN_SOURCE, kTextFailedOpenSource, p->m_strSourcePath);
            // The blocks and records were laid out for the length the file had when it was
            // validated; another length would give a file of the wrong size or contents.
            const ULONGLONG expected = static_cast<ULONGLONG>(p->m_nSizeHigh) << 32 | p->m_nSizeLow;
            if (source.GetLength() != expected) {
                source.Close();
                Stop(0, kTextFileSizeChanged, p->m_strSourcePath);
            }
            ULONGLONG done = 0;
            DWORD remaining = p->m_nBlockCount;
            while (remaining) {
                const DWORD want = (remaining < kPieceBlocks ? remaining : kPieceBlocks) * kIsoBlockBytes;
                BYTE* in = bXA ? readBuffer.data() : work.data();
                DWORD got = 0;
                while (got < want) {
                    UINT n = source.Read(in + got, want - got);
                    if (n == 0)
                        break;
                    got += n;
                }
                if (got == 0) {
                    source.Close();
                    Stop(0, kTextFileSizeChanged, p->m_strSourcePath);
                }
                const DWORD blocks = BlocksFor(got);
                std::memset(in + got, 0, blocks * kIsoBlockBytes - got);
                done += got;
                if (bXA) {
                    CSector::Convert2048To2056(in, work.data(), blocks);
                    if (done >= expected)
                        PutXaSubheader(work.data() + (blocks - 1) * kXaUnitBytes, XA_SUBMODE_END_OF_FILE);
                }
                image.Write(work.data(), blocks * unit);
                if (dlg.m_bCancel) {
                    source.Close();
                    Stop(0, nullptr, nullptr, true);
                }
                remaining -= blocks < remaining ? blocks : remaining;
                counter += blocks;
                dlg.SetProgress(counter, nBlocks);
            }
            source.Close();
        }
        dlg.SetProgress(nBlocks, nBlocks);
        image.Close();
        bOpen = FALSE;
    } catch (const StopRun& stop) {
        result = 110;
        if (bOpen) {
            image.Abort();
            if (stop.bCancelled)
                DeleteFileA(strPath);
        }
    } catch (CMemoryException* e) {
        e->Delete();
        if (bOpen)
            image.Abort();
        IsoMessageBox(0, kTextOutOfMemory, MB_OK | MB_ICONSTOP);
        result = 100;
    } catch (const std::bad_alloc&) {
        if (bOpen)
            image.Abort();
        IsoMessageBox(0, kTextOutOfMemory, MB_OK | MB_ICONSTOP);
        result = 100;
    } catch (CFileException* e) {
        e->Delete();
        if (bOpen)
            image.Abort();
        IsoMessageBox(0, kTextFileIOError, MB_OK | MB_ICONSTOP);
        result = 105;
    } catch (CException* e) {
        e->Delete();
        if (bOpen)
            image.Abort();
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
