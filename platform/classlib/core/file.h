// Binary, text and memory files with the class library's names. Failures throw
// CFileException with the cause and the Windows error code the same failure gives there.
#pragma once

#include "platform/classlib/core/cstring.h"
#include "platform/classlib/core/exceptions.h"
#include "platform/classlib/core/object.h"

#include <cstdio>

struct CFileStatus {
    FILETIME m_ctime;        // creation (birth time where the file system keeps it, else change time)
    FILETIME m_mtime;        // last write
    FILETIME m_atime;        // last access
    ULONGLONG m_size;
    BYTE m_attribute;        // CFile::Attribute bits
    CString m_strFullName;   // absolute path
};

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000
    };
    enum Attribute {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20
    };
    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };
    enum { hFileNull = -1 };

    CFile();
    explicit CFile(int hFile);                       // attaches an open descriptor
    CFile(LPCTSTR lpszFileName, UINT nOpenFlags);    // throws on failure
    ~CFile() override;

    // FALSE on failure, with the cause in *pError when given. Sharing flags are accepted; the
    // platform does not enforce them between processes.
    virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    virtual UINT Read(void* lpBuf, UINT nCount);      // fewer bytes only at the end of the file
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual void Flush();
    virtual void Close();
    virtual void Abort();                             // closes without throwing

    virtual CString GetFileName() const;              // the name without its folder
    virtual CString GetFileTitle() const;             // the name without folder and extension
    virtual CString GetFilePath() const;              // the absolute path
    virtual void SetFilePath(LPCTSTR lpszNewName);

    BOOL GetStatus(CFileStatus& rStatus) const;
    static BOOL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);
    static void Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);
    static void Remove(LPCTSTR lpszFileName);

    int m_hFile;
    BOOL m_bCloseOnDelete;
    CString m_strFileName;

protected:
    // Opens the descriptor for Open and its text-file override.
    BOOL OpenDescriptor(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError);
    [[noreturn]] void ThrowErrno(int nErrno) const;
};

// Text file: in text mode (the default) "\n" is written as "\r\n", and reading turns "\r\n"
// into "\n", so lines with either end are read alike. typeBinary turns translation off.
class CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile();
    CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags);
    ~CStdioFile() override;

    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

    // Writes the text with the line ends of the mode.
    virtual void WriteString(LPCTSTR lpsz);
    // Up to nMax - 1 characters or through the next "\n" (kept); null at the end of the file.
    virtual LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
    // The next line without its end; FALSE at the end of the file.
    virtual BOOL ReadString(CString& rString);

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG dwNewLen) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    FILE* m_pStream;

private:
    int GetChar();
    BOOL m_bText;
};

// A file in memory that grows by nGrowBytes steps; or over a caller's buffer, which with
// nGrowBytes 0 cannot grow (a write past its end fails with diskFull).
class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    ~CMemFile() override;

    void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    // Gives up the buffer (allocated with malloc when the file made it); the file is empty after.
    BYTE* Detach();

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG dwNewLen) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    // The bytes written so far (valid until the next write).
    const BYTE* GetBuffer() const { return m_lpBuffer; }

private:
    void GrowFile(size_t nNewSize);
    void FreeBuffer();

    UINT m_nGrowBytes;
    size_t m_nPosition;
    size_t m_nBufferSize;
    size_t m_nFileSize;
    BYTE* m_lpBuffer;
    BOOL m_bAutoDelete;   // the file allocated the buffer
};
