// The archive: the class library's binary form of values, strings, lists and objects over a
// file, all numbers little-endian.
//   string: length below 255 as one byte; else 0xFF and a 16-bit length below 0xFFFE; else
//           0xFF, 0xFFFF and a 32-bit length; then the bytes, no terminator.
//   count:  16-bit below 0xFFFF; else 0xFFFF and a 32-bit count.
//   object: 0 for none; a class met for the first time: 0xFFFF, schema, name length, name;
//           a known class: 0x8000 | its index; then the object's own fields. One running index
//           from 1 is given to each new class and each object, in order; from 0x7FFF on, a tag
//           is 0x7FFF followed by the 32-bit tag (0x80000000 | index for a class).
// Damaged input never crashes: a read past the end throws endOfFile, a length or count beyond
// what the file still holds throws before anything is allocated, an unknown class throws
// badClass, a wrong schema badSchema, a tag out of range badIndex.
#pragma once

#include "platform/classlib/core/cstring.h"
#include "platform/classlib/core/exceptions.h"
#include "platform/classlib/core/file.h"
#include "platform/classlib/core/object.h"

#include <cstring>
#include <unordered_map>
#include <vector>

class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    ~CArchive();   // flushes a storing archive unless closed or aborted (errors are lost then)

    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsByteSwapping() const { return FALSE; }
    BOOL IsBufferEmpty() const { return m_lpBufCur == m_lpBufMax; }
    CFile* GetFile() const { return m_pFile; }

    // Raw bytes. Read returns fewer bytes only at the end of the file.
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    void Flush();
    void Close();
    void Abort();

    // Text: WriteString writes the characters only; ReadString reads through the next "\n"
    // and gives the line without "\r\n" / "\n" (FALSE at the end of the file).
    void WriteString(LPCTSTR lpsz);
    LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
    BOOL ReadString(CString& rString);

    CArchive& operator<<(BYTE by);
    CArchive& operator<<(WORD w);
    CArchive& operator<<(LONG l);
    CArchive& operator<<(DWORD dw);
    CArchive& operator<<(float f);
    CArchive& operator<<(double d);
    CArchive& operator<<(char ch) { return *this << static_cast<BYTE>(ch); }
    CArchive& operator<<(signed char ch) { return *this << static_cast<BYTE>(ch); }
    CArchive& operator<<(short w) { return *this << static_cast<WORD>(w); }
    // long is 32 bits on the original platform; its values are stored in 32 bits.
    CArchive& operator<<(long l) { return *this << static_cast<LONG>(l); }
    CArchive& operator<<(unsigned long l) { return *this << static_cast<DWORD>(l); }
    CArchive& operator<<(const FILETIME& ft);
    CArchive& operator<<(const CObject* pOb) { WriteObject(pOb); return *this; }

    CArchive& operator>>(BYTE& by);
    CArchive& operator>>(WORD& w);
    CArchive& operator>>(LONG& l);
    CArchive& operator>>(DWORD& dw);
    CArchive& operator>>(float& f);
    CArchive& operator>>(double& d);
    CArchive& operator>>(char& ch);
    CArchive& operator>>(signed char& ch);
    CArchive& operator>>(short& w);
    CArchive& operator>>(long& l);
    CArchive& operator>>(unsigned long& l);
    CArchive& operator>>(FILETIME& ft);
    CArchive& operator>>(CObject*& pOb) { pOb = ReadObject(nullptr); return *this; }
    CArchive& operator>>(const CObject*& pOb) { pOb = ReadObject(nullptr); return *this; }

    void WriteCount(DWORD dwCount);
    DWORD ReadCount();

    // Objects: WriteObject stores the class tag and the object; ReadObject creates the object
    // by its class name and lets it load itself. pClassRefRequested (or null) is the class the
    // object must be derived from (badClass otherwise).
    void WriteObject(const CObject* pOb);
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);

    void WriteClass(const CRuntimeClass* pClassRef);
    // *pObTag receives the object tag when the tag found is an object's, and null is returned.
    CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr,
                             UINT* pSchema = nullptr, DWORD* pObTag = nullptr);
    void SerializeClass(const CRuntimeClass* pClassRef);

    // Gives the object the next index without storing it (objects written another way).
    void MapObject(const CObject* pOb);

    // The schema of the object being loaded (for versionable classes); -1 once asked.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

    // Bytes the file still holds to be read (buffer included).
    ULONGLONG GetBytesRemaining() const;
    // Throws endOfFile unless at least nBytes are left to read; used before allocating.
    void EnsureRemaining(ULONGLONG nBytes) const;
    // Deepest nesting of objects ReadObject accepts.
    enum { nMaxLoadDepth = 2048 };

    LPCTSTR GetFileNameForErrors() const;

    // The document being stored or loaded (the class library's document, or any object).
    CObject* m_pDocument;

protected:
    void FillBuffer(UINT nBytesNeeded);
    void ReadExact(void* lpBuf, UINT nBytes);
    [[noreturn]] void ThrowArchive(int cause) const;

    template <class T>
    void WriteValue(T v)
    {
        if (IsLoading())
            ThrowArchive(CArchiveException::readOnly);
        BYTE b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        Write(b, sizeof(T));
    }
    template <class T>
    void ReadValue(T& v)
    {
        if (IsStoring())
            ThrowArchive(CArchiveException::writeOnly);
        BYTE b[sizeof(T)];
        ReadExact(b, sizeof(T));
        std::memcpy(&v, b, sizeof(T));
    }

    struct LoadEntry {
        void* p;            // CRuntimeClass* or CObject*
        bool bClass;
        UINT nSchema;
    };

    CFile* m_pFile;
    UINT m_nMode;
    BOOL m_bUserBuf;
    int m_nBufSize;
    BYTE* m_lpBufStart;
    BYTE* m_lpBufCur;
    BYTE* m_lpBufMax;
    UINT m_nObjectSchema;
    UINT m_nMapCount;       // next index to hand out
    int m_nLoadDepth;
    std::unordered_map<const void*, DWORD> m_storeMap;   // class or object -> index
    std::vector<LoadEntry> m_loadArray;                  // index -> class or object
    CString m_strFileName;
};

CArchive& operator<<(CArchive& ar, const CString& string);
CArchive& operator>>(CArchive& ar, CString& string);
