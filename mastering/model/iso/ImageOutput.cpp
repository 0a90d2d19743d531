/*
 * Gathers image data in one memory buffer and passes it in order to the underlying CFile, counting
 * the bytes that have gone out. Small writes and data filled in place through Reserve and Commit
 * share that buffer. Large writes and kernel copies bypass it, so the gathered bytes have to be
 * flushed ahead of them. Close writes out the rest, Abort drops it, and both cut off disk space
 * reserved beyond the written count.
 */
#include "mastering/model/iso/ImageOutput.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstring>
#include <unistd.h>

namespace vxiso {

namespace {

[[noreturn]] void ThrowErrno(int nErrno, const CString& strPath)
{
    AfxThrowFileException(CFileException::ErrnoToException(nErrno), CFileException::ErrnoToOsError(nErrno), strPath);
}

} // namespace

BOOL CSourceFile::Open(LPCSTR pszPath)
{
    Close();
    if (!pszPath || !*pszPath)
        return FALSE;
    int fd;
    do {
        // O_NONBLOCK keeps the open of a FIFO without a writer from blocking, so that the fstat
        // check below gets to reject it.
        fd = ::open(pszPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return FALSE;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FALSE;
    }
    m_hFile = fd;
    m_nLength = static_cast<ULONGLONG>(st.st_size);
    m_strPath = pszPath;
    return TRUE;
}

UINT CSourceFile::Read(void* pBuffer, UINT nCount)
{
    BYTE* p = static_cast<BYTE*>(pBuffer);
    UINT done = 0;
    while (done < nCount) {
        ssize_t n = ::read(m_hFile, p + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno, m_strPath);
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CSourceFile::Close()
{
    if (m_hFile >= 0)
        ::close(m_hFile);
    m_hFile = -1;
}

CImageOutput::CImageOutput(size_t nBufferBytes) : m_Buffer(nBufferBytes) {}

CImageOutput::~CImageOutput()
{
    // A destroyed output that was never closed lost its run: nothing more reaches the file.
    if (m_hFile != hFileNull)
        Abort();
}

void CImageOutput::WriteOut(const BYTE* p, size_t n)
{
    while (n) {
        const size_t piece = n < (1u << 30) ? n : (1u << 30);
        // The qualified call goes past this class's own Write, which would gather the bytes again
        // or recurse.
        CFile::Write(p, static_cast<UINT>(piece));
        m_nWritten += piece;
        p += piece;
        n -= piece;
    }
}

void CImageOutput::Write(const void* lpBuf, UINT nCount)
{
    const BYTE* p = static_cast<const BYTE*>(lpBuf);
    if (m_nFill + nCount > m_Buffer.size())
        Flush();
    // The buffer is empty here: even one gathered byte plus a piece this large exceeds its size
    // and was flushed above. Writing directly therefore keeps the order.
    if (nCount >= m_Buffer.size()) {
        WriteOut(p, nCount);
        return;
    }
    std::memcpy(m_Buffer.data() + m_nFill, p, nCount);
    m_nFill += nCount;
}

BYTE* CImageOutput::Reserve(UINT nCount)
{
    if (nCount > m_Buffer.size())
        AfxThrowFileException(CFileException::generic, -1, m_strFileName);
    if (m_nFill + nCount > m_Buffer.size())
        Flush();
    return m_Buffer.data() + m_nFill;
}

void CImageOutput::Commit(UINT nCount)
{
    m_nFill += nCount;
}

ULONGLONG CImageOutput::CopyFrom(CSourceFile& source, ULONGLONG nCount)
{
    if (nCount == 0)
        return 0;
    if (m_bKernelCopy) {
        Flush();
        for (;;) {
            const size_t want = nCount < (1u << 30) ? static_cast<size_t>(nCount) : (1u << 30);
            // Null offsets make the kernel use and advance both descriptors' own positions, so a
            // short copy, or the switch to reading below, resumes at the right byte.
            ssize_t n = ::copy_file_range(source.Handle(), nullptr, m_hFile, nullptr, want, 0);
            if (n >= 0) {
                m_nWritten += static_cast<ULONGLONG>(n);
                return static_cast<ULONGLONG>(n);
            }
            if (errno == EINTR)
                continue;
            // Files the kernel does not copy between (other file systems, special files) are
            // read through the buffer; anything else is the read or write error it is.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                vxiso::ThrowErrno(errno, source.Path());
            m_bKernelCopy = false;
            break;
        }
    }
    // Capping the request at the buffer size keeps Reserve from throwing; a caller with more to
    // copy has to call again.
    const UINT want = static_cast<UINT>(nCount < m_Buffer.size() ? nCount : m_Buffer.size());
    BYTE* p = Reserve(want);
    const UINT got = source.Read(p, want);
    Commit(got);
    return got;
}

void CImageOutput::Preallocate(ULONGLONG nBytes)
{
    if (m_hFile == hFileNull || nBytes <= m_nWritten)
        return;
    if (::fallocate(m_hFile, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(nBytes)) == 0)
        m_nPreallocated = nBytes;
}

void CImageOutput::ReleasePreallocated()
{
    if (m_hFile != hFileNull && m_nPreallocated > m_nWritten)
        (void)::ftruncate(m_hFile, static_cast<off_t>(m_nWritten));
    m_nPreallocated = 0;
}

void CImageOutput::Flush()
{
    if (!m_nFill)
        return;
    const size_t n = m_nFill;
    // Cleared before the write, so that a flush that throws is not repeated by a later Close.
    m_nFill = 0;
    WriteOut(m_Buffer.data(), n);
}

void CImageOutput::Close()
{
    if (m_hFile != hFileNull) {
        try {
            // Flushing comes first because ReleasePreallocated cuts the file at m_nWritten, which
            // must be final by then. When the flush throws, CFile::Close is not reached and the
            // handle stays open for Abort.
            Flush();
        } catch (CException*) {
            ReleasePreallocated();
            throw;
        }
        ReleasePreallocated();
    }
    CFile::Close();
}

void CImageOutput::Abort()
{
    m_nFill = 0;
    ReleasePreallocated();
    CFile::Abort();
}

} // namespace vxiso
