// What the steps of a disc-making run share: the run's folder of temporary files, its texts and
// the mark of an opened track.
#include "mastering/model/ModelIds.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/DiscMaking.h"
#include "mastering/recording/WritingIds.h"
#include "mastering/model/iso/IsoLayout.h"
#include "mastering/model/iso/Sector.h"
#include "platform/win32/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_runFolder;
std::atomic<int> g_bTrackOpened{0};
CAudioTrackReader* g_pAudioReader = nullptr;

// Removes the entries of a folder we made (plain files only: nothing of ours is a folder), then
// the folder itself.
void RemoveRunFolder(const std::string& folder)
{
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                continue;
            ::unlink((folder + "/" + e->d_name).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(folder.c_str());
}

} // namespace

CString RunTempFolder()
{
    if (!g_runFolder.empty()) {
        struct stat st;
        if (::lstat(g_runFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return CString(VxPathWithSeparator(g_runFolder).c_str());
        g_runFolder.clear();
    }
    CString base;
    if (CVEXMARASettings* settings = GetVexmaraSettings())
        base = settings->GetTempDir();
    if (base.IsEmpty())
        base = "/tmp";
    // mkdtemp makes the folder with mode 0700 and never takes one that exists.
    std::string templ = VxPathJoin(static_cast<LPCSTR>(base), "VEXMARA-XXXXXX");
    if (!::mkdtemp(templ.data()))
        return CString();
    g_runFolder = templ;
    return CString(VxPathWithSeparator(g_runFolder).c_str());
}

void EndRunTempFolder()
{
    if (g_runFolder.empty())
        return;
    RemoveRunFolder(g_runFolder);
    g_runFolder.clear();
}

BOOL CreateRunFile(CFile& file, const CString& strPath)
{
    // A name left from an earlier step of this run is ours to replace; anything else that stands
    // there (a link put in our place) is not followed.
    ::unlink(strPath);
    const int fd = ::open(strPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return FALSE;
    file.m_hFile = fd;
    file.m_bCloseOnDelete = TRUE;
    file.SetFilePath(strPath);
    return TRUE;
}

void NoteTrackOpened()
{
    g_bTrackOpened = 1;
}

BOOL RunOpenedTrack()
{
    return g_bTrackOpened.load();
}

void ClearTrackOpened()
{
    g_bTrackOpened = 0;
}

CString CAudioTrackReader::Description(int nAdapter, int nTarget, int nLun)
{
    return AddressOnly(nAdapter, nTarget, nLun);
}

CString CAudioTrackReader::AddressOnly(int nAdapter, int nTarget, int nLun)
{
    CString text;
    text.Format("%s %s (han:%d,id:%d,lun:%d)", "", "", nAdapter, nTarget, nLun);
    return text;
}

void SetAudioTrackReader(CAudioTrackReader* pReader)
{
    g_pAudioReader = pReader;
}

CAudioTrackReader* GetAudioTrackReader()
{
    return g_pAudioReader;
}

CString FormatHms(DWORD dwSeconds)
{
    CString text;
    text.Format("%02u:%02u:%02u", dwSeconds / 3600, (dwSeconds % 3600) / 60, dwSeconds % 60);
    return text;
}

CString EngineText(UINT nID, LPCSTR psz1, LPCSTR psz2)
{
    CString text;
    if (psz2)
        AfxFormatString2(text, nID, psz1 ? psz1 : "", psz2);
    else if (psz1)
        AfxFormatString1(text, nID, psz1);
    else
        text.LoadString(nID);
    return text;
}

int EngineMessage(UINT nID, UINT nType, LPCSTR psz1, LPCSTR psz2)
{
    return AfxMessageBox(EngineText(nID, psz1, psz2), nType, nID);
}

void ShowOutOfMemory()
{
    AfxMessageBox(IDS_OUT_OF_MEMORY, MB_OK | MB_ICONSTOP);
}

void ShowFileIOError()
{
    AfxMessageBox(IDS_WRITE_FILE_IO_ERROR, MB_OK | MB_ICONSTOP);
}

// Raw sectors of a disc-at-once XA track: sync, header and the error-correction area are the
// recorder's to fill, so they go out as zeros, whatever the buffer held before.
void Raw2352From2048(const BYTE* pSource, BYTE* pDest, DWORD nBlocks)
{
    for (DWORD i = 0; i < nBlocks; ++i) {
        BYTE* d = pDest + static_cast<size_t>(i) * kRawSectorBytes;
        std::memset(d, 0, kRawSubheaderOffset);
        std::memset(d + kRawUserDataOffset + kIsoBlockBytes, 0, kRawSectorBytes - kRawUserDataOffset - kIsoBlockBytes);
    }
    CSector::Convert2048To2352(pSource, pDest, nBlocks);
}

void Raw2352From2056(const BYTE* pSource, BYTE* pDest, DWORD nUnits)
{
    for (DWORD i = 0; i < nUnits; ++i) {
        BYTE* d = pDest + static_cast<size_t>(i) * kRawSectorBytes;
        std::memset(d, 0, kRawSubheaderOffset);
        std::memset(d + kRawSubheaderOffset + kXaUnitBytes, 0, kRawSectorBytes - kRawSubheaderOffset - kXaUnitBytes);
    }
    CSector::Convert2056To2352(pSource, pDest, nUnits);
}
