// The real CD image file as it is written: whole runs of blocks gathered in memory and written
// in large sequential pieces, file contents copied by the kernel where it can.
#pragma once

#include "platform/classlib/core/file.h"

#include <vector>

namespace vxiso {

// A source file of the image, opened once for its copy: its length from the same descriptor, its
// bytes read in large pieces. Only a regular file opens (a FIFO would never end).
class CSourceFile {
public:
    CSourceFile() = default;
    CSourceFile(const CSourceFile&) = delete;
    CSourceFile& operator=(const CSourceFile&) = delete;
    ~CSourceFile() { Close(); }

    BOOL Open(LPCSTR pszPath);
    ULONGLONG GetLength() const { return m_nLength; }
    // Fewer bytes only at the end of the file; a read error throws the class library's file
    // exception.
    UINT Read(void* pBuffer, UINT nCount);
    void Close();
    int Handle() const { return m_hFile; }
    const CString& Path() const { return m_strPath; }

private:
    int m_hFile = -1;
    ULONGLONG m_nLength = 0;
    CString m_strPath;
};

class CImageOutput : public CFile {
public:
    explicit CImageOutput(size_t nBufferBytes = kDefaultBufferBytes);
    ~CImageOutput() override;

    // Gathered; a piece at least as large as the buffer goes out at once.
    void Write(const void* lpBuf, UINT nCount) override;
    // Room for nCount bytes at the end of what is gathered (at most the buffer's size), for a
    // caller that fills it in place; Commit then takes the bytes filled.
    BYTE* Reserve(UINT nCount);
    void Commit(UINT nCount);
    // Copies up to nCount bytes from the source's current position to the image's end; returns
    // the bytes copied (0 at the source's end). Falls back to a read into the buffer where the
    // kernel cannot copy between the two files.
    ULONGLONG CopyFrom(CSourceFile& source, ULONGLONG nCount);

    // Reserves the blocks of an image of this size on the disk ahead (where the file system can),
    // which spares the file system its allocation block by block; the file keeps the size
    // written, and a run that ends early gives back what it did not use.
    void Preallocate(ULONGLONG nBytes);

    void Flush() override;  // writes out what is gathered; no sync
    void Close() override;
    void Abort() override;  // drops what is gathered

    static constexpr size_t kDefaultBufferBytes = 1u << 20;

private:
    void WriteOut(const BYTE* p, size_t n);
    void ReleasePreallocated();

    std::vector<BYTE> m_Buffer;
    size_t m_nFill = 0;
    bool m_bKernelCopy = true;
    ULONGLONG m_nWritten = 0;
    ULONGLONG m_nPreallocated = 0;
};

} // namespace vxiso
