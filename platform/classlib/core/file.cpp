/*
 * Reads, writes, positions and names files through POSIX calls and reports failures as
 * CFileException with Windows error codes. CFile works directly on a descriptor, CStdioFile lays a
 * buffered stream over such a descriptor and translates line ends in text mode, and CMemFile
 * offers the same operations on a block of memory. Open fills the caller's exception object and
 * returns FALSE, while the constructors that take a file name throw the same details. The
 * descriptor has one owner at a time: once a stream exists, closing the stream closes the
 * descriptor, and m_hFile must then be reset so that the base class does not close it again.
 */
#include "platform/classlib/core/file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)
IMPLEMENT_DYNAMIC(CMemFile, CFile)

namespace {

constexpr LONG kErrorPathNotFound = 3;
constexpr LONG kErrorAccessDenied = 5;
constexpr LONG kErrorInvalidParameter = 87;
constexpr LONG kErrorNegativeSeek = 131;
constexpr LONG kErrorAlreadyExists = 183;

// Converts Unix time to Windows file time. The 11644473600 seconds lie between 1601 and 1970, so
// second 0 becomes 116444736000000000 ticks; a rest below 100 ns is dropped.
FILETIME ToFileTime(long long sec, long long nsec)
{
    // 100-nanosecond ticks from 1601-01-01; times before that are clamped to it.
    long long ticks = (sec + 11644473600LL) * 10000000LL + nsec / 100;
    if (ticks < 0)
        ticks = 0;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(ticks) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(ticks) >> 32);
    return ft;
}

// Makes the path independent of later changes of the current directory. The clean-up works on the
// text only: "/a/b/../c" becomes "/a/c" without resolving symbolic links. If the current directory
// can't be determined, the name is kept as given. The name must not be null.
CString AbsolutePath(LPCTSTR lpszFileName)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(lpszFileName), ec);
    if (ec)
        return CString(lpszFileName);
    return CString(p.lexically_normal().string().c_str());
}

// A missing folder on the way is "path not found" there, a missing last name "file not found".
LONG OsErrorForOpen(int nErrno, LPCTSTR lpszFileName)
{
    // ENOENT does not say which part is missing, so the parent is tested: "dir/x.txt" gives 3 when
    // dir does not exist and 2 when only x.txt is missing. A bare name has an empty parent and
    // stays 2.
    if (nErrno == ENOENT && lpszFileName) {
        std::filesystem::path parent = std::filesystem::path(lpszFileName).parent_path();
        std::error_code ec;
        if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
            return kErrorPathNotFound;
    }
    return CFileException::ErrnoToOsError(nErrno);
}

// Callers may pass no exception object, in which case only their FALSE result tells of the
// failure.
void FillError(CFileException* pError, LONG lOsError, LPCTSTR lpszFileName)
{
    if (!pError)
        return;
    pError->m_lOsError = lOsError;
    pError->m_cause = CFileException::OsErrorToException(lOsError);
    pError->m_strFileName = lpszFileName;
}

// Describes what a path leads to, following symbolic links. On failure rStatus is left untouched.
BOOL StatusFromPath(const char* path, CFileStatus& rStatus)
{
    struct statx stx;
    if (statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return FALSE;
    rStatus.m_mtime = ToFileTime(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
    rStatus.m_atime = ToFileTime(stx.stx_atime.tv_sec, stx.stx_atime.tv_nsec);
    // Not every file system records a creation time; the mask tells whether the field was filled,
    // and otherwise the modification time is used.
    if (stx.stx_mask & STATX_BTIME)
        rStatus.m_ctime = ToFileTime(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
    else
        rStatus.m_ctime = rStatus.m_mtime;
    rStatus.m_size = stx.stx_size;
    BYTE attr = 0;
    if (S_ISDIR(stx.stx_mode))
        attr |= CFile::directory;
    else
        attr |= CFile::archive;
    // Only the owner's write bit counts, so this is not a test of whether the current user may
    // write.
    if (!(stx.stx_mode & S_IWUSR))
        attr |= CFile::readOnly;
    std::string name = std::filesystem::path(path).filename().string();
    // A leading dot marks a hidden file; the length test and the comparison keep "." and ".." out.
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attr |= CFile::hidden;
    rStatus.m_attribute = attr;
    rStatus.m_strFullName = AbsolutePath(path);
    return TRUE;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CFile

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

// Wraps a descriptor that remains the caller's: the destructor leaves it open, though an explicit
// Close or Abort does close it. No path is stored, so GetStatus returns FALSE until SetFilePath is
// called.
CFile::CFile(int hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

// The local exception object only carries the details; what is thrown is a new heap object that
// the handler can Delete.
CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : CFile()
{
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile()
{
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        ::close(m_hFile);
    m_hFile = hFileNull;
}

// Opens the descriptor for both CFile and CStdioFile. A file that is already open is closed first,
// even if the new open then fails. The handle, the ownership flag and the path are set only at the
// end, after every check has passed.
BOOL CFile::OpenDescriptor(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (m_hFile != hFileNull)
        Abort();
    if (!lpszFileName || !*lpszFileName) {
        FillError(pError, kErrorPathNotFound, lpszFileName);
        return FALSE;
    }
    int flags = O_CLOEXEC;
    // The low two bits hold the access mode; the one value that is none of the three modes is
    // refused with code 87.
    switch (nOpenFlags & 3) {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default:
        FillError(pError, kErrorInvalidParameter, lpszFileName);
        return FALSE;
    }
    if (nOpenFlags & modeCreate) {
        flags |= O_CREAT;
        // Creating empties an existing file unless modeNoTruncate is given. Without modeCreate a
        // missing file is an error.
        if (!(nOpenFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }
    int fd;
    do {
        // The permissions 0666 are still reduced by the process's umask.
        fd = ::open(lpszFileName, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FillError(pError, OsErrorForOpen(errno, lpszFileName), lpszFileName);
        return FALSE;
    }
    // A directory can be opened for reading without an error, so it has to be detected afterwards.
    // It gives code 5, the same that EISDIR gives when opening for writing.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        FillError(pError, kErrorAccessDenied, lpszFileName);
        return FALSE;
    }
    m_hFile = fd;
    m_bCloseOnDelete = TRUE;
    m_strFileName = AbsolutePath(lpszFileName);
    return TRUE;
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    return OpenDescriptor(lpszFileName, nOpenFlags, pError);
}

// Derives cause and Windows code from the same errno value and adds the stored path.
void CFile::ThrowErrno(int nErrno) const
{
    AfxThrowFileException(CFileException::ErrnoToException(nErrno),
                          CFileException::ErrnoToOsError(nErrno), m_strFileName);
}

// Repeats short reads until nCount bytes have arrived, so a smaller result means the end of the
// file and 0 means nothing was left.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName);
    BYTE* p = static_cast<BYTE*>(lpBuf);
    UINT nDone = 0;
    while (nDone < nCount) {
        ssize_t n = ::read(m_hFile, p + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The descriptor is known to be open, so EBADF here means it was opened without read
            // access and is reported as accessDenied instead of invalidFile.
            ThrowErrno(errno == EBADF ? EACCES : errno);
        }
        if (n == 0)
            break;
        nDone += static_cast<UINT>(n);
    }
    return nDone;
}

// Either writes all nCount bytes or throws; after an exception part of the data may already be in
// the file.
void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName);
    const BYTE* p = static_cast<const BYTE*>(lpBuf);
    UINT nDone = 0;
    while (nDone < nCount) {
        ssize_t n = ::write(m_hFile, p + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno == EBADF ? EACCES : errno);
        }
        // A write that makes no progress would repeat forever, so it is treated as a full disk,
        // code 112.
        if (n == 0)
            ThrowErrno(ENOSPC);
        nDone += static_cast<UINT>(n);
    }
}

// Positions beyond the end are allowed and do not change the length until something is written
// there.
ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName);
    int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : nFrom == end ? SEEK_END : -1;
    if (whence < 0)
        AfxThrowFileException(CFileException::badSeek, kErrorInvalidParameter, m_strFileName);
    off_t pos = ::lseek(m_hFile, static_cast<off_t>(lOff), whence);
    if (pos < 0) {
        // EINVAL means the target would lie before the start of the file, hence code 131 in place
        // of the 87 the errno table would give.
        if (errno == EINVAL)
            AfxThrowFileException(CFileException::badSeek, kErrorNegativeSeek, m_strFileName);
        ThrowErrno(errno);
    }
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetPosition() const
{
    off_t pos = m_hFile == hFileNull ? -1 : ::lseek(m_hFile, 0, SEEK_CUR);
    if (pos < 0)
        ThrowErrno(m_hFile == hFileNull ? EBADF : errno);
    return static_cast<ULONGLONG>(pos);
}

// Asks the system for the size and so leaves the file position alone.
ULONGLONG CFile::GetLength() const
{
    struct stat st;
    if (m_hFile == hFileNull || ::fstat(m_hFile, &st) != 0)
        ThrowErrno(m_hFile == hFileNull ? EBADF : errno);
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    // off_t is signed, so a larger value would turn negative in the cast. EFBIG reports it as
    // diskFull.
    if (dwNewLen > static_cast<ULONGLONG>(LLONG_MAX))
        ThrowErrno(EFBIG);
    if (m_hFile == hFileNull || ::ftruncate(m_hFile, static_cast<off_t>(dwNewLen)) != 0)
        ThrowErrno(m_hFile == hFileNull ? EBADF : errno);
}

void CFile::Flush()
{
    if (m_hFile == hFileNull)
        return;
    // Some descriptors, such as pipes, can't be synchronized and answer EINVAL or EROFS; that does
    // not count as a failure.
    if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
        ThrowErrno(errno);
}

// The members are reset before the close, so the object counts as closed even when this throws.
// After EINTR the descriptor must not be closed again, because Linux has already released it and
// its number may belong to another file.
void CFile::Close()
{
    int fd = m_hFile;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (fd != hFileNull && ::close(fd) != 0 && errno != EINTR)
        ThrowErrno(errno);
}

// Closes like Close but ignores errors, which makes it usable on failure paths.
void CFile::Abort()
{
    if (m_hFile != hFileNull)
        ::close(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}

// Without a slash ReverseFind gives -1 and Mid(0) returns the whole name; for "/tmp/a.txt" it
// gives 4 and Mid(5) returns "a.txt".
CString CFile::GetFileName() const
{
    int i = m_strFileName.ReverseFind('/');
    return m_strFileName.Mid(i + 1);
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    int i = name.ReverseFind('.');
    // Only the last extension is cut, so "a.tar.gz" gives "a.tar". A dot at index 0 is part of the
    // name, and ".profile" stays whole.
    return i > 0 ? name.Left(i) : name;
}

CString CFile::GetFilePath() const
{
    return m_strFileName;
}

// Changes only the stored path, not the open descriptor or the file on disk.
void CFile::SetFilePath(LPCTSTR lpszNewName)
{
    m_strFileName = AbsolutePath(lpszNewName);
}

// Looks the file up by its stored path, not by the descriptor, so it reports whatever is at that
// path now.
BOOL CFile::GetStatus(CFileStatus& rStatus) const
{
    if (m_strFileName.IsEmpty() || !StatusFromPath(m_strFileName, rStatus))
        return FALSE;
    return TRUE;
}

BOOL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus)
{
    if (!lpszFileName || !*lpszFileName)
        return FALSE;
    return StatusFromPath(lpszFileName, rStatus);
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName)
{
    // There a rename never replaces an existing file.
    if (::renameat2(AT_FDCWD, lpszOldName, AT_FDCWD, lpszNewName, RENAME_NOREPLACE) == 0)
        return;
    int err = errno;
    // The kernel or the file system may not support the no-replace flag. Existence is then tested
    // separately, with lstat so that a symbolic link whose target is missing also counts as an
    // existing name.
    if (err == EINVAL || err == ENOSYS) {
        struct stat st;
        if (::lstat(lpszNewName, &st) == 0)
            AfxThrowFileException(CFileException::accessDenied, kErrorAlreadyExists, lpszOldName);
        if (::rename(lpszOldName, lpszNewName) == 0)
            return;
        err = errno;
    }
    // The errno table would give 80 for EEXIST; a rename reports 183. Both lead to accessDenied.
    LONG os = err == EEXIST ? kErrorAlreadyExists : OsErrorForOpen(err, lpszOldName);
    AfxThrowFileException(CFileException::OsErrorToException(os), os, lpszOldName);
}

void CFile::Remove(LPCTSTR lpszFileName)
{
    if (::unlink(lpszFileName) != 0) {
        LONG os = OsErrorForOpen(errno, lpszFileName);
        AfxThrowFileException(CFileException::OsErrorToException(os), os, lpszFileName);
    }
}

// ---------------------------------------------------------------------------------------------
// CStdioFile

CStdioFile::CStdioFile() : m_pStream(nullptr), m_bText(TRUE) {}

CStdioFile::CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags) : CStdioFile()
{
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

// fclose also closes the descriptor. m_hFile must be reset here, or the base destructor would
// close the same number a second time.
CStdioFile::~CStdioFile()
{
    if (m_pStream) {
        std::fclose(m_pStream);
        m_pStream = nullptr;
        m_hFile = hFileNull;
    }
}

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (m_pStream)
        Abort();
    if (!OpenDescriptor(lpszFileName, nOpenFlags, pError))
        return FALSE;
    // Access, creation and truncation were settled when the descriptor was opened. fdopen does not
    // truncate, so "wb" keeps the contents of a file opened with modeNoTruncate.
    const char* mode = (nOpenFlags & 3) == modeRead ? "rb" : (nOpenFlags & 3) == modeWrite ? "wb" : "r+b";
    m_pStream = ::fdopen(m_hFile, mode);
    if (!m_pStream) {
        // errno is saved before the close can change it. Without a stream the descriptor still
        // belongs to CFile, so the base Abort closes it.
        int err = errno;
        CFile::Abort();
        FillError(pError, CFileException::ErrnoToOsError(err), lpszFileName);
        return FALSE;
    }
    m_bText = !(nOpenFlags & typeBinary);
    return TRUE;
}

// Reads one character for the text functions. In text mode "\r\n" is returned as one '\n', while a
// lone '\r' is returned as it is: "a\r\r\n" gives 'a', '\r', '\n'. The character read ahead is
// pushed back, so nothing is lost. EOF means the end of the file only, since read errors throw.
// The stream must be open.
int CStdioFile::GetChar()
{
    int c = std::getc(m_pStream);
    if (c == EOF) {
        if (std::ferror(m_pStream))
            ThrowErrno(errno ? errno : EIO);
        return EOF;
    }
    if (m_bText && c == '\r') {
        int c2 = std::getc(m_pStream);
        if (c2 == '\n')
            return '\n';
        if (c2 != EOF)
            std::ungetc(c2, m_pStream);
        else if (std::ferror(m_pStream))
            ThrowErrno(errno ? errno : EIO);
    }
    return c;
}

// In text mode the result counts characters after translation, so the file position may move
// further than the result says.
UINT CStdioFile::Read(void* lpBuf, UINT nCount)
{
    if (!m_pStream)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName);
    BYTE* p = static_cast<BYTE*>(lpBuf);
    if (!m_bText) {
        size_t n = std::fread(p, 1, nCount, m_pStream);
        if (n < nCount && std::ferror(m_pStream))
            ThrowErrno(errno ? errno : EIO);
        return static_cast<UINT>(n);
    }
    UINT n = 0;
    while (n < nCount) {
        int c = GetChar();
        if (c == EOF)
            break;
        p[n++] = static_cast<BYTE>(c);
    }
    return n;
}

void CStdioFile::Write(const void* lpBuf, UINT nCount)
{
    if (!m_pStream)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName);
    const char* p = static_cast<const char*>(lpBuf);
    if (!m_bText) {
        if (std::fwrite(p, 1, nCount, m_pStream) != nCount)
            ThrowErrno(errno ? errno : EIO);
        return;
    }
    UINT start = 0;
    // Writes each stretch between line ends in one call and puts "\r\n" in place of '\n'. The
    // extra round at i == nCount writes what follows the last line end: "a\nb" goes out as "a",
    // "\r\n", "b". A '\r' already before the '\n' is kept, so callers should pass bare '\n'.
    for (UINT i = 0; i <= nCount; ++i) {
        if (i == nCount || p[i] == '\n') {
            size_t run = i - start;
            if (run && std::fwrite(p + start, 1, run, m_pStream) != run)
                ThrowErrno(errno ? errno : EIO);
            if (i < nCount && std::fwrite("\r\n", 1, 2, m_pStream) != 2)
                ThrowErrno(errno ? errno : EIO);
            start = i + 1;
        }
    }
}

void CStdioFile::WriteString(LPCTSTR lpsz)
{
    if (!lpsz)
        AfxThrowFileException(CFileException::generic, kErrorInvalidParameter, m_strFileName);
    size_t n = std::strlen(lpsz);
    while (n > UINT_MAX) {
        Write(lpsz, UINT_MAX);
        lpsz += UINT_MAX;
        n -= UINT_MAX;
    }
    Write(lpsz, static_cast<UINT>(n));
}

// nMax includes the terminator and the '\n' is kept. With nMax 4 the line "abcdef\n" arrives as
// "abc", "def" and "\n", so a text without '\n' may be an unfinished line.
LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax)
{
    if (!m_pStream)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName);
    if (!lpsz || nMax == 0)
        return nullptr;
    UINT n = 0;
    while (n + 1 < nMax) {
        int c = GetChar();
        if (c == EOF)
            break;
        lpsz[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    lpsz[n] = '\0';
    // Null marks the end of the file. With nMax 1 there is room for the terminator only, so the
    // empty text is returned without reading.
    return n == 0 && nMax > 1 ? nullptr : lpsz;
}

// Reads a line of any length and drops its '\n'. An empty line gives TRUE with an empty string;
// FALSE comes only when the end was reached before any character.
BOOL CStdioFile::ReadString(CString& rString)
{
    if (!m_pStream)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName);
    std::string line;
    bool any = false;
    for (;;) {
        int c = GetChar();
        if (c == EOF)
            break;
        any = true;
        if (c == '\n')
            break;
        line += static_cast<char>(c);
    }
    // CString counts its length in an int and needs room for the terminator.
    if (line.size() > static_cast<size_t>(INT_MAX - 1))
        AfxThrowMemoryException();
    rString = CString(line.data(), static_cast<int>(line.size()));
    return any ? TRUE : FALSE;
}

// Has to move the stream and not the descriptor, because the stream keeps its own buffer. Every
// failure is reported as badSeek with code 131.
ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom)
{
    if (!m_pStream)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName);
    int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : nFrom == end ? SEEK_END : -1;
    if (whence < 0 || ::fseeko(m_pStream, static_cast<off_t>(lOff), whence) != 0)
        AfxThrowFileException(CFileException::badSeek, kErrorNegativeSeek, m_strFileName);
    return GetPosition();
}

// ftello allows for buffered data, which the descriptor's own position does not.
ULONGLONG CStdioFile::GetPosition() const
{
    off_t pos = m_pStream ? ::ftello(m_pStream) : -1;
    if (pos < 0)
        ThrowErrno(m_pStream ? errno : EBADF);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CStdioFile::GetLength() const
{
    if (!m_pStream)
        ThrowErrno(EBADF);
    // Written data may still be in the stream's buffer, where fstat would not count it.
    if (std::fflush(m_pStream) != 0)
        ThrowErrno(errno);
    return CFile::GetLength();
}

void CStdioFile::SetLength(ULONGLONG dwNewLen)
{
    if (!m_pStream)
        ThrowErrno(EBADF);
    // Buffered data has to go out first, or a later flush could write it after the length was set.
    if (std::fflush(m_pStream) != 0)
        ThrowErrno(errno);
    CFile::SetLength(dwNewLen);
}

// Hands the buffer to the system; unlike CFile::Flush it does not wait for the disk.
void CStdioFile::Flush()
{
    if (m_pStream && std::fflush(m_pStream) != 0)
        ThrowErrno(errno);
}

// fclose writes the remaining buffer, so a full disk may show up only here. The members are
// cleared first, leaving the object closed even if this throws.
void CStdioFile::Close()
{
    FILE* stream = m_pStream;
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (stream && std::fclose(stream) != 0)
        ThrowErrno(errno);
}

void CStdioFile::Abort()
{
    if (m_pStream)
        std::fclose(m_pStream);
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}

// ---------------------------------------------------------------------------------------------
// CMemFile

CMemFile::CMemFile(UINT nGrowBytes)
    : m_nGrowBytes(nGrowBytes ? nGrowBytes : 1024), m_nPosition(0), m_nBufferSize(0),
      m_nFileSize(0), m_lpBuffer(nullptr), m_bAutoDelete(TRUE)
{
}

// The delegated constructor has to run first, because Attach frees the current buffer and needs it
// to be null.
CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : CMemFile()
{
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile()
{
    FreeBuffer();
}

// A fixed buffer belongs to the caller and is only forgotten, not freed.
void CMemFile::FreeBuffer()
{
    if (m_bAutoDelete)
        std::free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
}

// With nGrowBytes 0 the whole buffer counts as contents and can't grow. With another value the
// file starts empty and takes the buffer over, which must then come from malloc because it is
// later passed to realloc and free.
void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes)
{
    FreeBuffer();
    m_lpBuffer = lpBuffer;
    m_nBufferSize = nBufferSize;
    // A buffer that may grow is taken over as if the file had allocated it.
    m_nGrowBytes = nGrowBytes;
    m_bAutoDelete = nGrowBytes != 0;
    m_nFileSize = nGrowBytes == 0 ? nBufferSize : 0;
    m_nPosition = 0;
}

// Hands the buffer to the caller, who frees it with std::free if the file owned it. The length has
// to be read before this call, as the sizes are reset. The object can then be used again as an
// empty, growing file.
BYTE* CMemFile::Detach()
{
    BYTE* p = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
    if (!m_nGrowBytes)
        m_nGrowBytes = 1024;
    return p;
}

void CMemFile::GrowFile(size_t nNewSize)
{
    if (nNewSize <= m_nBufferSize)
        return;
    // A fixed buffer that is too small acts like a full disk.
    if (!m_bAutoDelete || m_nGrowBytes == 0)
        AfxThrowFileException(CFileException::diskFull, 112, m_strFileName);
    size_t nAlloc = m_nBufferSize;
    while (nAlloc < nNewSize) {
        if (nAlloc > SIZE_MAX / 2)
            AfxThrowMemoryException();
        // Grows by m_nGrowBytes or to double the size, whichever is more, so many small writes
        // need few reallocations. From 0 with steps of 1024, a request for 3000 bytes goes 1024,
        // 2048, 4096.
        nAlloc = nAlloc + m_nGrowBytes > nAlloc * 2 ? nAlloc + m_nGrowBytes : nAlloc * 2;
    }
    // The old pointer is kept until realloc has succeeded, so a failure leaves the contents
    // intact.
    BYTE* p = static_cast<BYTE*>(std::realloc(m_lpBuffer, nAlloc));
    if (!p)
        AfxThrowMemoryException();
    m_lpBuffer = p;
    m_nBufferSize = nAlloc;
}

// The position may lie beyond the end after a Seek; this test returns 0 then and keeps the
// subtraction below from wrapping.
UINT CMemFile::Read(void* lpBuf, UINT nCount)
{
    if (m_nPosition >= m_nFileSize || nCount == 0)
        return 0;
    size_t n = m_nFileSize - m_nPosition;
    if (n > nCount)
        n = nCount;
    std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    size_t nEnd = m_nPosition + nCount;
    GrowFile(nEnd);
    // A Seek beyond the end leaves a gap that must read as zeros: with 10 bytes and position 15,
    // bytes 10 to 14 are cleared before the data is copied.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
    m_nPosition = nEnd;
    if (nEnd > m_nFileSize)
        m_nFileSize = nEnd;
}

// An unknown nFrom gives base -1 and is refused together with targets below 0 and sums that would
// overflow. The buffer is not enlarged here; that waits for the next Write.
ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom)
{
    long long base = nFrom == begin ? 0
                     : nFrom == current ? static_cast<long long>(m_nPosition)
                     : nFrom == end ? static_cast<long long>(m_nFileSize) : -1;
    if (base < 0 || (lOff < 0 && base + lOff < 0) || (lOff > 0 && base > LLONG_MAX - lOff))
        AfxThrowFileException(CFileException::badSeek, kErrorNegativeSeek, m_strFileName);
    m_nPosition = static_cast<size_t>(base + lOff);
    return m_nPosition;
}

ULONGLONG CMemFile::GetPosition() const
{
    return m_nPosition;
}

ULONGLONG CMemFile::GetLength() const
{
    return m_nFileSize;
}

// New bytes are set to zero. Shrinking keeps the allocated block and pulls a position beyond the
// new end back to it, which CFile::SetLength does not do.
void CMemFile::SetLength(ULONGLONG dwNewLen)
{
    if (dwNewLen > SIZE_MAX)
        AfxThrowMemoryException();
    size_t n = static_cast<size_t>(dwNewLen);
    GrowFile(n);
    if (n > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, n - m_nFileSize);
    m_nFileSize = n;
    if (m_nPosition > n)
        m_nPosition = n;
}

void CMemFile::Flush() {}

// Discards the contents, so a caller who wants to keep them has to call Detach first. The object
// is left ready to grow again, even if a fixed buffer was attached.
void CMemFile::Close()
{
    FreeBuffer();
    m_nGrowBytes = m_nGrowBytes ? m_nGrowBytes : 1024;
    m_bAutoDelete = TRUE;
}

void CMemFile::Abort()
{
    Close();
}
