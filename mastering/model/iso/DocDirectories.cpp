// Directory records, directory extents and path tables of the two hierarchies of a data track.
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/iso/DataTrack.h"
#include "mastering/model/iso/DocIsoInternal.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/model/iso/IsoLayout.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/wintime.h"

#include <cstring>
#include <string>

namespace vxiso {

// Fixes the unit size for the writer's whole life from the sector mode and write method. The unit
// is cleared once; later writes replace only the subheader and the data, so the other bytes stay
// zero.
CUnitWriter::CUnitWriter(const CVEXMARADoc* pDoc, CFile* pFile)
    : m_pFile(pFile), m_bXA(pDoc->m_nSectorMode == SECTORS_XA)
{
    if (!m_bXA)
        m_nUnit = kIsoBlockBytes;
    else if (pDoc->m_nWriteMethod == 3)
        m_nUnit = kRawSectorBytes;
    else
        m_nUnit = kXaUnitBytes;
    std::memset(m_Unit, 0, sizeof m_Unit);
}

// Expects a full block of 2048 bytes at pBlock, whatever part of it is in use. The submode matters
// only in XA mode, since plain blocks have no subheader.
void CUnitWriter::Write(const BYTE* pBlock, BYTE bSubmode)
{
    if (!m_bXA) {
        m_pFile->Write(pBlock, kIsoBlockBytes);
        return;
    }
    if (m_nUnit == kRawSectorBytes) {
        // Sync, header, EDC and ECC stay zero: the recorder makes them.
        PutXaSubheader(m_Unit + kRawSubheaderOffset, bSubmode);
        std::memcpy(m_Unit + kRawUserDataOffset, pBlock, kIsoBlockBytes);
    } else {
        PutXaSubheader(m_Unit, bSubmode);
        std::memcpy(m_Unit + kXaSubheaderBytes, pBlock, kIsoBlockBytes);
    }
    m_pFile->Write(m_Unit, m_nUnit);
}

// An imported node keeps its absolute block even while the document uses recording blocks; the
// other nodes then switch to the block stored for the recording.
DWORD IsoExtentOf(const CVEXMARADoc* pDoc, const CFileNode* pNode)
{
    return pDoc->m_bUseRecordingBlocks && !pNode->m_bImported ? pNode->m_nRecBlock : pNode->m_nAbsBlock;
}

DWORD JolietExtentOf(const CVEXMARADoc* pDoc, const CFileNode* pNode)
{
    // Files have no Joliet place of their own; only folders have a second extent.
    if (!pNode->IsFolder())
        return IsoExtentOf(pDoc, pNode);
    return pDoc->m_bUseRecordingBlocks && !pNode->m_bImported ? pNode->m_nJolietRecBlock : pNode->m_nJolietAbsBlock;
}

std::string IsoIdentifier(const CVEXMARADoc* pDoc, const CFileNode* pNode)
{
    CString name = pNode->GetRecordedName(pDoc->m_nFileNameOption == FILENAMES_ISO_LEVEL1);
    std::string id(static_cast<LPCSTR>(name), static_cast<size_t>(name.GetLength()));
    int limit = MaxIsoNameBytes(pNode->IsFolder());
    // The limit applies to the name without its version, so the cut comes before the suffix is
    // added. README.TXT becomes README.TXT;1, and a folder name gets no suffix.
    if (static_cast<int>(id.size()) > limit)
        id.resize(static_cast<size_t>(limit));
    if (!pNode->IsFolder())
        id += ";1";
    return id;
}

std::string JolietIdentifier(const CFileNode* pNode)
{
    const CString& name = pNode->LongName();
    int units = Ucs2Length(name);
    // Each unit takes two bytes, high byte first, so sizes double: a.txt has 5 units and gives 10
    // bytes, or 14 with the version suffix.
    std::string id(static_cast<size_t>(units) * 2, '\0');
    if (units)
        AsciiToUcs2BE(reinterpret_cast<BYTE*>(id.data()), name);
    // A name that does not fit is refused before anything is written; the cut only keeps a
    // record from overrunning its length byte.
    size_t limit = static_cast<size_t>(MaxJolietNameUnits(pNode->IsFolder())) * 2;
    if (id.size() > limit)
        id.resize(limit);
    // The octal escape ends after three digits, so the literal is 00, semicolon, 00, digit 1. The
    // explicit length is needed because the text starts with a zero byte.
    if (!pNode->IsFolder())
        id.append("\0;\0001", 4);
    return id;
}

namespace {

// Fills the seven-byte date of a directory record. The year is counted from 1900 and held within
// one byte: 2024 gives 124, and years outside 1900 to 2155 take the nearer end.
void DateFromSystemTime(const SYSTEMTIME& st, BYTE* pDate)
{
    int years = static_cast<int>(st.wYear) - 1900;
    pDate[0] = static_cast<BYTE>(years < 0 ? 0 : (years > 255 ? 255 : years));
    pDate[1] = static_cast<BYTE>(st.wMonth);
    pDate[2] = static_cast<BYTE>(st.wDay);
    pDate[3] = static_cast<BYTE>(st.wHour);
    pDate[4] = static_cast<BYTE>(st.wMinute);
    pDate[5] = static_cast<BYTE>(st.wSecond);
    pDate[6] = 0;
}

void DateFromDos(WORD wDate, WORD wTime, BYTE* pDate)
{
    // An MS-DOS year counts from 1980 and the record's from 1900, hence the 80. Date 0x5A21 gives
    // 125, 1, 1, which is 1 January 2025; time 0x63C5 gives 12:30:10, as seconds are stored
    // halved.
    pDate[0] = static_cast<BYTE>((wDate >> 9) + 80);
    pDate[1] = static_cast<BYTE>((wDate >> 5) & 0x0F);
    pDate[2] = static_cast<BYTE>(wDate & 0x1F);
    pDate[3] = static_cast<BYTE>(wTime >> 11);
    pDate[4] = static_cast<BYTE>((wTime >> 5) & 0x3F);
    pDate[5] = static_cast<BYTE>((wTime & 0x1F) * 2);
    pDate[6] = 0;
}

// Through an MS-DOS date and time, without a change of time zone; a time the MS-DOS form cannot
// hold becomes the nearest one it can.
void DateThroughDos(const FILETIME& ft, BYTE* pDate)
{
    WORD d = 0, t = 0;
    if (!FileTimeToDosDateTime(&ft, &d, &t)) {
        SYSTEMTIME st{};
        // An unreadable time or a year before 1980 becomes midnight on 1 January 1980. The year
        // argument counts from 1900 here.
        if (!FileTimeToSystemTime(&ft, &st) || st.wYear < 1980) {
            d = MakeDosDate(80, 1, 1);
            t = 0;
        } else {
            d = MakeDosDate(static_cast<WORD>(st.wYear - 1900), st.wMonth, st.wDay);
            t = MakeDosTime(st.wHour, st.wMinute, st.wSecond);
        }
    }
    DateFromDos(d, t, pDate);
}

} // namespace

// Volume and specific dates replace the date of every node alike. Otherwise an imported node keeps
// its stored time without a zone shift, while other nodes are converted to local time. That last
// path skips the MS-DOS form and so keeps odd seconds; the form is used there only when a
// conversion fails.
void RecordDate(const CVEXMARADoc* pDoc, const CFileNode* pNode, BYTE* pDate)
{
    switch (pDoc->m_nDateOption) {
    case DATES_VOLUME:
        DateThroughDos(pDoc->m_ftVolumeCreation, pDate);
        return;
    case DATES_SPECIFIC:
        DateThroughDos(pDoc->m_ftSpecificDate, pDate);
        return;
    default:
        break;
    }
    if (pNode->m_bImported) {
        DateThroughDos(pNode->m_ftLastWrite, pDate);
        return;
    }
    FILETIME local;
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&pNode->m_ftLastWrite, &local) || !FileTimeToSystemTime(&local, &st)) {
        DateThroughDos(pNode->m_ftLastWrite, pDate);
        return;
    }
    DateFromSystemTime(st, pDate);
}

// Builds one directory record and returns the length from the encoder. Kind 0 is the folder's
// record for itself, kind 1 the record for its parent, and other kinds use the node's name. For
// kind 1 the caller passes the parent folder as pNode, since extent, size and date are taken from
// the node given.
int BuildNodeRecord(const CVEXMARADoc* pDoc, BYTE* p, const CFileNode* pNode, int nKind, BOOL bJoliet)
{
    const BOOL bLevel1 = pDoc->m_nFileNameOption == FILENAMES_ISO_LEVEL1;
    IsoDirRecordFields r{};
    r.dwExtent = bJoliet ? JolietExtentOf(pDoc, pNode) : IsoExtentOf(pDoc, pNode);
    if (!pNode->IsFolder())
        r.dwDataLength = pNode->m_nSizeLow;
    else if (bJoliet)
        r.dwDataLength = pNode->m_nJolietSize;
    else if (nKind == 1)
        // The parent's extent was sized when this one was placed; sizing it again for each of
        // its subfolders would walk a wide folder once per child.
        r.dwDataLength = pNode->m_nSizeLow;
    else
        r.dwDataLength = pNode->GetDirExtentSize(FALSE, bLevel1);
    RecordDate(pDoc, pNode, r.date);
    // Bit 0x01 marks a hidden entry and bit 0x02 a directory.
    if (pNode->m_dwAttributes & FILE_ATTRIBUTE_HIDDEN)
        r.bFlags |= 0x01;
    if (pNode->IsFolder())
        r.bFlags |= 0x02;
    // The volume sequence number is copied from offset 124 of the matching descriptor, so the
    // records and the descriptor agree.
    std::memcpy(r.volumeSeq, (bJoliet ? pDoc->m_JolietDescriptor : pDoc->m_PrimaryDescriptor) + 124, 4);

    // The record fields only point to the identifier, so this byte and the string have to live
    // until the encoder has run.
    BYTE special = kSelfIdentifier;
    std::string id;
    if (nKind == 1)
        special = kParentIdentifier;
    else if (nKind != 0 && pNode->m_pParent)
        id = bJoliet ? JolietIdentifier(pNode) : IsoIdentifier(pDoc, pNode);
    // A node without a parent, or one whose name is empty, falls back to the one-byte identifier,
    // so the identifier is never empty.
    if (id.empty()) {
        r.pIdentifier = &special;
        r.nIdentifierBytes = 1;
    } else {
        r.pIdentifier = reinterpret_cast<const BYTE*>(id.data());
        r.nIdentifierBytes = static_cast<int>(id.size());
    }
    return EncodeDirRecord(p, r);
}

namespace {

// Writes the extent of one folder in one hierarchy and does not descend into subfolders. The
// buffer collects one block at a time: fill counts the bytes in it, while offset is the position
// in the whole extent. A missing folder or a buffer under one block writes nothing and reports
// nothing.
void WriteExtent(CVEXMARADoc* pDoc, BYTE* pBuffer, DWORD nBufferSize, CFileNode* pFolder, CFile* pFile, BOOL bJoliet)
{
    if (!pFolder || !pBuffer || nBufferSize < kIsoBlockBytes)
        return;
    CUnitWriter out(pDoc, pFile);
    std::memset(pBuffer, 0, kIsoBlockBytes);
    DWORD fill = 0;
    fill += BuildNodeRecord(pDoc, pBuffer, pFolder, 0, bJoliet);
    // The root has no parent and names itself in the second record.
    fill += BuildNodeRecord(pDoc, pBuffer + fill, pFolder->m_pParent ? pFolder->m_pParent : pFolder, 1, bJoliet);
    DWORD offset = fill;
    POSITION pos = pFolder->m_Children.GetHeadPosition();
    while (pos) {
        CFileNode* c = pFolder->m_Children.GetNextNode(pos);
        if (!c)
            continue;
        BYTE record[kMaxDirRecordBytes + 1];
        DWORD length = static_cast<DWORD>(BuildNodeRecord(pDoc, record, c, 2, bJoliet));
        DWORD placed = PlaceDirRecord(offset, length);
        // A moved position means the record would not fit in the current block. At offset 2000, a
        // record of 60 bytes moves to 2048; the block goes out with 48 zero bytes at its end and
        // the record starts the next one.
        if (placed != offset) {
            offset = placed;
            if (fill) {
                out.Write(pBuffer, XA_SUBMODE_DATA);
                std::memset(pBuffer, 0, kIsoBlockBytes);
                fill = 0;
            }
        }
        // A block filled to exactly 2048 bytes does not move the position, so it is flushed here;
        // otherwise the copy would run past the block. Waiting for a next record also leaves the
        // final block to the write below, which marks the end of the file.
        if (fill == kIsoBlockBytes) {
            out.Write(pBuffer, XA_SUBMODE_DATA);
            std::memset(pBuffer, 0, kIsoBlockBytes);
            fill = 0;
        }
        std::memcpy(pBuffer + fill, record, length);
        offset += length;
        fill += length;
    }
    if (fill)
        out.Write(pBuffer, XA_SUBMODE_END_OF_FILE);
}

// The identifier of a folder in a path table.
std::string PathTableIdentifier(const CVEXMARADoc* pDoc, const CFileNode* pFolder, BOOL bJoliet)
{
    // The root's identifier is a single zero byte, so the string is built with an explicit length.
    if (!pFolder->m_pParent)
        return std::string(1, '\0');
    if (bJoliet)
        return JolietIdentifier(pFolder);
    return IsoIdentifier(pDoc, pFolder);
}

// Adds up the record lengths without padding to a block. It takes the identifiers from the same
// function as the writing code, which keeps the stored size and the written bytes in step.
DWORD PathTableSize(const CVEXMARADoc* pDoc, BOOL bJoliet)
{
    DWORD size = 0;
    POSITION pos = pDoc->m_FolderList.GetHeadPosition();
    while (pos) {
        const CFileNode* f = pDoc->m_FolderList.GetNextNode(pos);
        if (!f)
            continue;
        size += static_cast<DWORD>(PathTableRecordLength(static_cast<int>(PathTableIdentifier(pDoc, f, bJoliet).size())));
    }
    return size;
}

// The path table's bytes go to the sink in pieces; it returns the count written.
template <class Sink>
DWORD EmitPathTable(CVEXMARADoc* pDoc, BYTE* pBuffer, int nType, BOOL bJoliet, Sink&& sink)
{
    // Type 1 gives the table with low bytes first, any other value the one with high bytes first.
    const BOOL bMsb = nType != 1;
    // All folders are numbered from 1 in list order before a record is made, because each record
    // needs the number of its parent.
    WORD number = 0;
    POSITION pos = pDoc->m_FolderList.GetHeadPosition();
    while (pos) {
        CFileNode* f = pDoc->m_FolderList.GetNextNode(pos);
        if (f)
            f->m_wDirNumber = ++number;
    }
    DWORD written = 0;
    pos = pDoc->m_FolderList.GetHeadPosition();
    while (pos) {
        CFileNode* f = pDoc->m_FolderList.GetNextNode(pos);
        if (!f)
            continue;
        std::string id = PathTableIdentifier(pDoc, f, bJoliet);
        // The root is its own parent in the table.
        WORD parent = f->m_pParent ? f->m_pParent->m_wDirNumber : f->m_wDirNumber;
        DWORD extent = bJoliet ? JolietExtentOf(pDoc, f) : IsoExtentOf(pDoc, f);
        int n = EncodePathTableRecord(pBuffer, reinterpret_cast<const BYTE*>(id.data()), static_cast<int>(id.size()),
                                      extent, parent, bMsb);
        // The next record overwrites the buffer, so the sink has to use up the bytes before it
        // returns.
        sink(pBuffer, static_cast<DWORD>(n));
        written += static_cast<DWORD>(n);
    }
    return written;
}

// Writes one path table, padded with zeros to the blocks reserved for it. The size stored by the
// allocation sets that padding, so it has to match the current folder list. Returns 100 for a
// missing or too small buffer, 105 when the temporary file cannot be made and 0 on success.
int WriteTable(CVEXMARADoc* pDoc, BYTE* pBuffer, DWORD nBufferSize, int nType, CFile* pFile, LPCSTR pszTempDir,
               BOOL bJoliet)
{
    if (!pBuffer)
        return 100;
    if (nBufferSize < kIsoBlockBytes)
        return 100;
    const DWORD storedSize = bJoliet ? pDoc->m_nJolietPathTableSize : pDoc->m_nPathTableSize;
    const DWORD padded = BlocksFor(storedSize) * kIsoBlockBytes;
    std::memset(pBuffer, 0, kIsoBlockBytes);

    if (pDoc->m_nSectorMode != SECTORS_XA) {
        DWORD written = EmitPathTable(pDoc, pBuffer, nType, bJoliet,
                                      [&](const BYTE* p, DWORD n) { pFile->Write(p, n); });
        if (padded > written) {
            // The buffer still holds the last record and has to be cleared before it serves as
            // padding. A table of 2100 bytes takes two blocks, so 1996 zero bytes follow.
            std::memset(pBuffer, 0, kIsoBlockBytes);
            for (DWORD remaining = padded - written; remaining;) {
                DWORD n = remaining < kIsoBlockBytes ? remaining : kIsoBlockBytes;
                pFile->Write(pBuffer, n);
                remaining -= n;
            }
        }
        return 0;
    }

    // In XA each block needs its subheader, the last one another: the table is staged in a
    // temporary file of our own, made exclusively and removed here.
    VxTempFile temp = VxTempFile::Create(pszTempDir ? pszTempDir : "", "VXMRA~PT", ".TMP");
    if (!temp.IsOpen())
        return 105;
    auto put = [&](const BYTE* p, DWORD n) {
        DWORD done = 0;
        // A short write counts as a failure too, since the table would otherwise lose bytes
        // unnoticed.
        if (!WriteFile(temp.Handle(), p, n, &done, nullptr) || done != n)
            AfxThrowFileException(CFileException::diskFull, -1, temp.Path().c_str());
    };
    DWORD written = EmitPathTable(pDoc, pBuffer, nType, bJoliet, put);
    if (padded > written) {
        std::memset(pBuffer, 0, kIsoBlockBytes);
        for (DWORD remaining = padded - written; remaining;) {
            DWORD n = remaining < kIsoBlockBytes ? remaining : kIsoBlockBytes;
            put(pBuffer, n);
            remaining -= n;
        }
    }
    DWORD total = padded > written ? padded : written;
    // Writing left the file position at the end; reading has to start from the first byte again.
    if (SetFilePointer(temp.Handle(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        AfxThrowFileException(CFileException::badSeek, -1, temp.Path().c_str());
    CUnitWriter out(pDoc, pFile);
    for (DWORD at = 0; at < total; at += kIsoBlockBytes) {
        DWORD want = total - at < kIsoBlockBytes ? total - at : kIsoBlockBytes;
        // Clearing first fills the rest of the block with zeros when the last read is shorter than
        // a block.
        std::memset(pBuffer, 0, kIsoBlockBytes);
        DWORD got = 0;
        if (!ReadFile(temp.Handle(), pBuffer, want, &got, nullptr) || got != want)
            AfxThrowFileException(CFileException::endOfFile, -1, temp.Path().c_str());
        // With 4096 bytes in total, the block at 0 is marked as data and the one at 2048 as the
        // end of the file, since 2048 + 2048 reaches the total.
        out.Write(pBuffer, at + kIsoBlockBytes >= total ? XA_SUBMODE_END_OF_FILE : XA_SUBMODE_DATA);
    }
    temp.Remove();
    return 0;
}

} // namespace

} // namespace vxiso

using namespace vxiso;

// The buffer needs room for the longest record, as no size is passed. A null buffer or node leaves
// everything unchanged.
void CVEXMARADoc::BuildDirRecord(BYTE* pBuffer, CFileNode* pNode, int nKind)
{
    if (pBuffer && pNode)
        BuildNodeRecord(this, pBuffer, pNode, nKind, FALSE);
}

void CVEXMARADoc::BuildJolietDirRecord(BYTE* pBuffer, CFileNode* pNode, int nKind)
{
    if (pBuffer && pNode)
        BuildNodeRecord(this, pBuffer, pNode, nKind, TRUE);
}

// Counts the folders in m_FolderList, so that list has to be current before the layout is
// allocated.
DWORD CVEXMARADoc::GetPathTableSize()
{
    return PathTableSize(this, FALSE);
}

DWORD CVEXMARADoc::GetJolietPathTableSize()
{
    return PathTableSize(this, TRUE);
}

void CVEXMARADoc::WriteDirectories(BYTE* pBuffer, DWORD nBufferSize, CFileNode* pFolder, CFile* pFile)
{
    WriteExtent(this, pBuffer, nBufferSize, pFolder, pFile, FALSE);
}

void CVEXMARADoc::WriteJolietDirectories(BYTE* pBuffer, DWORD nBufferSize, CFileNode* pFolder, CFile* pFile)
{
    WriteExtent(this, pBuffer, nBufferSize, pFolder, pFile, TRUE);
}

int CVEXMARADoc::WritePathTable(BYTE* pBuffer, DWORD nBufferSize, int nType, CFile* pFile, LPCSTR pszTempDir)
{
    return WriteTable(this, pBuffer, nBufferSize, nType, pFile, pszTempDir, FALSE);
}

int CVEXMARADoc::WriteJolietPathTable(BYTE* pBuffer, DWORD nBufferSize, int nType, CFile* pFile, LPCSTR pszTempDir)
{
    return WriteTable(this, pBuffer, nBufferSize, nType, pFile, pszTempDir, TRUE);
}

BOOL LongNameFitsJolietRecord(LPCSTR pszName, BOOL bFolder)
{
    // This is the limit at which JolietIdentifier cuts, so a name that passes here is recorded
    // whole.
    return Ucs2Length(pszName) <= MaxJolietNameUnits(bFolder);
}

// The root passes at once because its records carry no name. The ISO name is checked under every
// name option, since that hierarchy is written beside the Joliet one too. On failure strWhy
// receives just the permitted length as a number; on success it is left as it was.
BOOL NodeNameFitsRecord(const CFileNode* pNode, BYTE nFileNameOption, CString& strWhy)
{
    if (!pNode->m_pParent)
        return TRUE;
    const BOOL bFolder = pNode->IsFolder();
    CString iso = pNode->GetRecordedName(nFileNameOption == FILENAMES_ISO_LEVEL1);
    if (iso.GetLength() > MaxIsoNameBytes(bFolder)) {
        strWhy.Format("%d", MaxIsoNameBytes(bFolder));
        return FALSE;
    }
    if (nFileNameOption == FILENAMES_JOLIET && !LongNameFitsJolietRecord(pNode->LongName(), bFolder)) {
        strWhy.Format("%d", MaxJolietNameUnits(bFolder));
        return FALSE;
    }
    return TRUE;
}
