/*
 * Moves values, text and object graphs between memory and a CFile through one buffer. The typed
 * operators go through WriteValue and ReadValue, which check the archive's direction and then use
 * Write, or ReadExact with Read behind it. Classes and objects share one running index: storing
 * looks it up by address in m_storeMap, loading by position in m_loadArray. Both sides must
 * therefore hand out indexes in exactly the same order, or later tags resolve to the wrong entry.
 * A storing archive reaches the file in full only after Flush, Close or the destructor.
 */
#include "platform/classlib/core/archive.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>

namespace {

constexpr WORD wNullTag = 0;
constexpr WORD wNewClassTag = 0xFFFF;
constexpr WORD wClassTag = 0x8000;
constexpr WORD wBigObjectTag = 0x7FFF;
constexpr DWORD dwBigClassTag = 0x80000000;
// Keeps each index clear of bit 31, which dwBigClassTag uses to mark a class.
constexpr DWORD nMaxMapCount = 0x3FFFFFFE;

} // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_pDocument(nullptr), m_pFile(pFile), m_nMode(nMode),
      m_bUserBuf(lpBuf != nullptr), m_nBufSize(nBufSize < 128 ? 128 : nBufSize),
      m_nObjectSchema(static_cast<UINT>(-1)), m_nMapCount(1), m_nLoadDepth(0)
{
    // A caller's buffer below 128 bytes is not used, because m_nBufSize has already been raised to
    // 128 and writes would overrun it. m_bUserBuf is then cleared so that the destructor frees the
    // replacement.
    if (lpBuf && nBufSize >= 128)
        m_lpBufStart = static_cast<BYTE*>(lpBuf);
    else {
        m_bUserBuf = FALSE;
        m_lpBufStart = new BYTE[m_nBufSize];
    }
    m_lpBufCur = m_lpBufStart;
    // The end pointer means different things by direction: end of the valid data when loading, so
    // an empty buffer starts with it at the front, and end of the free space when storing.
    m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
    // Index 0 is the null tag, so a placeholder takes that slot and positions in the vector equal
    // archive indexes. m_nMapCount starts at 1 for the same reason.
    m_loadArray.push_back(LoadEntry{nullptr, false, 0});
    if (pFile)
        m_strFileName = pFile->GetFilePath();
}

CArchive::~CArchive()
{
    if (m_pFile && IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
        // An exception leaving a destructor would end the program, so a failed flush is swallowed
        // here. Callers who need to know about write errors must call Close first.
        try {
            Flush();
        } catch (CException* e) {
            e->Delete();
        }
    }
    m_pFile = nullptr;
    if (!m_bUserBuf)
        delete[] m_lpBufStart;
}

LPCTSTR CArchive::GetFileNameForErrors() const
{
    return m_strFileName;
}

void CArchive::ThrowArchive(int cause) const
{
    AfxThrowArchiveException(cause, m_strFileName);
}

UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    if (IsStoring())
        ThrowArchive(CArchiveException::writeOnly);
    if (!m_pFile || nMax == 0)
        return 0;
    BYTE* dst = static_cast<BYTE*>(lpBuf);
    UINT nDone = 0;
    while (nDone < nMax) {
        UINT nAvail = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
        if (nAvail) {
            UINT n = std::min(nAvail, nMax - nDone);
            std::memcpy(dst + nDone, m_lpBufCur, n);
            m_lpBufCur += n;
            nDone += n;
            continue;
        }
        UINT nRest = nMax - nDone;
        // With the buffer empty, a remainder of at least a full buffer goes straight to the
        // caller's memory. With 4096-byte buffering, 100 bytes buffered and 5000 wanted, 100 are
        // copied and the other 4900 are read directly; a remainder of 900 would refill the buffer
        // instead.
        if (nRest >= static_cast<UINT>(m_nBufSize)) {
            UINT n = m_pFile->Read(dst + nDone, nRest);
            if (n == 0)
                break;
            nDone += n;
        } else {
            UINT n = m_pFile->Read(m_lpBufStart, static_cast<UINT>(m_nBufSize));
            // Both pointers are set before the test for zero, so at the end of the file the buffer
            // is left empty and consistent.
            m_lpBufCur = m_lpBufStart;
            m_lpBufMax = m_lpBufStart + n;
            if (n == 0)
                break;
        }
    }
    return nDone;
}

void CArchive::ReadExact(void* lpBuf, UINT nBytes)
{
    // The direction test matters: when storing, the same pointer difference is free space, not
    // data. A storing archive falls through to Read, which throws writeOnly.
    if (static_cast<UINT>(m_lpBufMax - m_lpBufCur) >= nBytes && IsLoading()) {
        std::memcpy(lpBuf, m_lpBufCur, nBytes);
        m_lpBufCur += nBytes;
        return;
    }
    if (Read(lpBuf, nBytes) != nBytes)
        ThrowArchive(CArchiveException::endOfFile);
}

void CArchive::Write(const void* lpBuf, UINT nMax)
{
    if (IsLoading())
        ThrowArchive(CArchiveException::readOnly);
    if (!m_pFile || nMax == 0)
        return;
    const BYTE* src = static_cast<const BYTE*>(lpBuf);
    UINT nSpace = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
    if (nMax <= nSpace) {
        std::memcpy(m_lpBufCur, src, nMax);
        m_lpBufCur += nMax;
        return;
    }
    // Buffered bytes must reach the file before the new ones to keep their order. With 4000 of
    // 4096 bytes used, a 200-byte write flushes the 4000 and then starts the buffer afresh, while
    // a 5000-byte write flushes and goes directly to the file.
    Flush();
    if (nMax >= static_cast<UINT>(m_nBufSize)) {
        m_pFile->Write(src, nMax);
    } else {
        std::memcpy(m_lpBufCur, src, nMax);
        m_lpBufCur += nMax;
    }
}

void CArchive::Flush()
{
    if (!m_pFile)
        return;
    if (IsLoading()) {
        // Give back what was read ahead, so the file stands after the last byte used.
        if (m_lpBufMax != m_lpBufCur)
            m_pFile->Seek(-static_cast<LONGLONG>(m_lpBufMax - m_lpBufCur), CFile::current);
        m_lpBufCur = m_lpBufMax = m_lpBufStart;
    } else {
        UINT n = static_cast<UINT>(m_lpBufCur - m_lpBufStart);
        // The cursor is reset before the file write, so if that write throws, a later Flush, such
        // as the destructor's, does not send the same bytes again.
        m_lpBufCur = m_lpBufStart;
        if (n)
            m_pFile->Write(m_lpBufStart, n);
    }
}

void CArchive::Close()
{
    // Errors reach the caller here, unlike in the destructor. If Flush throws, m_pFile stays set.
    Flush();
    m_pFile = nullptr;
}

void CArchive::Abort()
{
    m_lpBufCur = m_lpBufStart;
    // Without a file the destructor skips its flush, so the bytes still buffered are dropped.
    m_pFile = nullptr;
}

ULONGLONG CArchive::GetBytesRemaining() const
{
    // The file position already stands past the read-ahead, so unread buffered bytes are added. In
    // a 10000-byte file with 4096 bytes buffered and 100 used, that is 3996 + 5904 = 9900.
    ULONGLONG nBuffered = IsLoading() ? static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur) : 0;
    if (!m_pFile)
        return nBuffered;
    try {
        ULONGLONG nLen = m_pFile->GetLength();
        ULONGLONG nPos = m_pFile->GetPosition();
        return nBuffered + (nLen > nPos ? nLen - nPos : 0);
    } catch (CException* e) {
        e->Delete();
        // A file that cannot tell its length counts as unlimited, so EnsureRemaining lets the
        // request through and a short read has to be caught later.
        return ULLONG_MAX;
    }
}

void CArchive::EnsureRemaining(ULONGLONG nBytes) const
{
    if (IsLoading() && nBytes <= static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur))
        return;
    if (GetBytesRemaining() < nBytes)
        ThrowArchive(CArchiveException::endOfFile);
}

void CArchive::WriteString(LPCTSTR lpsz)
{
    if (lpsz)
        Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}

LPTSTR CArchive::ReadString(LPTSTR lpsz, UINT nMax)
{
    if (!lpsz || nMax == 0)
        return nullptr;
    UINT n = 0;
    bool any = false;
    // One place is kept for the terminator. A line longer than nMax - 1 characters comes back in
    // pieces, the next call going on where this one stopped.
    while (n + 1 < nMax) {
        char c;
        if (Read(&c, 1) != 1)
            break;
        // Tells an empty line, which returns an empty string, from the end of the file, which
        // returns null.
        any = true;
        if (c == '\n')
            break;
        lpsz[n++] = c;
    }
    if (n > 0 && lpsz[n - 1] == '\r')
        --n;
    lpsz[n] = '\0';
    return any ? lpsz : nullptr;
}

BOOL CArchive::ReadString(CString& rString)
{
    std::string line;
    bool any = false;
    for (;;) {
        char c;
        if (Read(&c, 1) != 1)
            break;
        any = true;
        if (c == '\n')
            break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > static_cast<size_t>(INT_MAX - 1))
        AfxThrowMemoryException();
    rString = CString(line.data(), static_cast<int>(line.size()));
    return any ? TRUE : FALSE;
}

// WriteValue copies the value's bytes as they lie in memory, so the little-endian form relies on a
// little-endian host.
CArchive& CArchive::operator<<(BYTE by) { WriteValue(by); return *this; }
CArchive& CArchive::operator<<(WORD w) { WriteValue(w); return *this; }
CArchive& CArchive::operator<<(LONG l) { WriteValue(l); return *this; }
CArchive& CArchive::operator<<(DWORD dw) { WriteValue(dw); return *this; }
CArchive& CArchive::operator<<(float f) { WriteValue(f); return *this; }
CArchive& CArchive::operator<<(double d) { WriteValue(d); return *this; }

CArchive& CArchive::operator<<(const FILETIME& ft)
{
    WriteValue(ft.dwLowDateTime);
    WriteValue(ft.dwHighDateTime);
    return *this;
}

CArchive& CArchive::operator>>(BYTE& by) { ReadValue(by); return *this; }
CArchive& CArchive::operator>>(WORD& w) { ReadValue(w); return *this; }
CArchive& CArchive::operator>>(LONG& l) { ReadValue(l); return *this; }
CArchive& CArchive::operator>>(DWORD& dw) { ReadValue(dw); return *this; }
CArchive& CArchive::operator>>(float& f) { ReadValue(f); return *this; }
CArchive& CArchive::operator>>(double& d) { ReadValue(d); return *this; }

CArchive& CArchive::operator>>(char& ch)
{
    BYTE b;
    ReadValue(b);
    ch = static_cast<char>(b);
    return *this;
}

CArchive& CArchive::operator>>(signed char& ch)
{
    BYTE b;
    ReadValue(b);
    ch = static_cast<signed char>(b);
    return *this;
}

CArchive& CArchive::operator>>(short& w)
{
    WORD v;
    ReadValue(v);
    w = static_cast<short>(v);
    return *this;
}

CArchive& CArchive::operator>>(long& l)
{
    // Reading through the 32-bit type keeps the sign when long is wider: stored FF FF FF FF gives
    // -1 here, but 4294967295 in the unsigned overload.
    LONG v;
    ReadValue(v);
    l = v;
    return *this;
}

CArchive& CArchive::operator>>(unsigned long& l)
{
    DWORD v;
    ReadValue(v);
    l = v;
    return *this;
}

CArchive& CArchive::operator>>(FILETIME& ft)
{
    ReadValue(ft.dwLowDateTime);
    ReadValue(ft.dwHighDateTime);
    return *this;
}

void CArchive::WriteCount(DWORD dwCount)
{
    // 0xFFFF is the escape mark, so the count 65535 itself needs the long form: 65534 takes 2
    // bytes, 65535 takes 6.
    if (dwCount < 0xFFFF) {
        *this << static_cast<WORD>(dwCount);
    } else {
        *this << static_cast<WORD>(0xFFFF);
        *this << dwCount;
    }
}

DWORD CArchive::ReadCount()
{
    WORD wCount;
    *this >> wCount;
    if (wCount != 0xFFFF)
        return wCount;
    DWORD dwCount;
    *this >> dwCount;
    return dwCount;
}

CArchive& operator<<(CArchive& ar, const CString& string)
{
    DWORD n = static_cast<DWORD>(string.GetLength());
    if (n < 255) {
        ar << static_cast<BYTE>(n);
    } else if (n < 0xFFFE) {
        // Length 255 is written as FF, FF 00. Length 65534 already needs the 32-bit form, because
        // 0xFFFE in the 16-bit field has another meaning to the reader.
        ar << static_cast<BYTE>(0xFF);
        ar << static_cast<WORD>(n);
    } else {
        ar << static_cast<BYTE>(0xFF);
        ar << static_cast<WORD>(0xFFFF);
        ar << n;
    }
    ar.Write(static_cast<LPCTSTR>(string), n);
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& string)
{
    DWORD n;
    BYTE bLen;
    ar >> bLen;
    if (bLen < 0xFF) {
        n = bLen;
    } else {
        WORD wLen;
        ar >> wLen;
        if (wLen < 0xFFFE) {
            n = wLen;
        } else if (wLen == 0xFFFF) {
            ar >> n;
        } else {
            // 0xFFFE marks a wide-character string, which this program never writes.
            AfxThrowArchiveException(CArchiveException::badIndex, ar.GetFileNameForErrors());
        }
    }
    // Checked before the buffer is sized, so a damaged length larger than the rest of the file
    // throws instead of causing a huge allocation.
    ar.EnsureRemaining(n);
    if (n > static_cast<DWORD>(INT_MAX - 1))
        AfxThrowMemoryException();
    // The text is read into a local string, so the caller's string keeps its old value if anything
    // throws.
    CString s;
    char* p = s.GetBufferSetLength(static_cast<int>(n));
    if (ar.Read(p, n) != n)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.GetFileNameForErrors());
    string = std::move(s);
    return ar;
}

void CRuntimeClass::Store(CArchive& ar) const
{
    size_t nLen = std::strlen(m_lpszClassName);
    ar << static_cast<WORD>(m_wSchema);
    ar << static_cast<WORD>(nLen);
    ar.Write(m_lpszClassName, static_cast<UINT>(nLen));
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum)
{
    WORD wSchema = 0, nLen = 0;
    ar >> wSchema;
    ar >> nLen;
    // No registered name is that long; a longer one is a damaged archive, not a class.
    constexpr WORD nMaxName = 255;
    if (nLen > nMaxName)
        AfxThrowArchiveException(CArchiveException::badClass, ar.GetFileNameForErrors());
    char szName[nMaxName + 1];
    if (ar.Read(szName, nLen) != nLen)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.GetFileNameForErrors());
    szName[nLen] = '\0';
    if (pwSchemaNum)
        *pwSchemaNum = wSchema;
    // A zero byte inside the name would make it look shorter as a C string and could match another
    // class. Null makes ReadClass throw badClass.
    if (std::memchr(szName, '\0', nLen))
        return nullptr;
    return FromName(szName);
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef)
{
    if (IsLoading())
        ThrowArchive(CArchiveException::readOnly);
    if (!pClassRef || pClassRef->m_wSchema == 0xFFFF)
        ThrowArchive(CArchiveException::badClass);
    auto it = m_storeMap.find(pClassRef);
    if (it != m_storeMap.end()) {
        DWORD nIndex = it->second;
        // Index 5 is written as 0x8005. Index 0x7FFF cannot use the short form, since with the
        // class bit it would be 0xFFFF, the new-class tag.
        if (nIndex < wBigObjectTag) {
            *this << static_cast<WORD>(wClassTag | nIndex);
        } else {
            *this << wBigObjectTag;
            *this << static_cast<DWORD>(dwBigClassTag | nIndex);
        }
        return;
    }
    *this << wNewClassTag;
    pClassRef->Store(*this);
    if (m_nMapCount >= nMaxMapCount)
        ThrowArchive(CArchiveException::badIndex);
    // The index is taken after the class record is written, matching ReadClass, which appends its
    // entry after Load.
    m_storeMap[pClassRef] = m_nMapCount++;
}

void CArchive::WriteObject(const CObject* pOb)
{
    if (IsLoading())
        ThrowArchive(CArchiveException::readOnly);
    if (!pOb) {
        *this << wNullTag;
        return;
    }
    auto it = m_storeMap.find(pOb);
    if (it != m_storeMap.end()) {
        DWORD nIndex = it->second;
        if (nIndex < wBigObjectTag) {
            *this << static_cast<WORD>(nIndex);
        } else {
            *this << wBigObjectTag;
            *this << nIndex;
        }
        return;
    }
    WriteClass(pOb->GetRuntimeClass());
    if (m_nMapCount >= nMaxMapCount)
        ThrowArchive(CArchiveException::badIndex);
    // The object is mapped before its fields are written, so a reference back to it inside
    // Serialize becomes a tag instead of endless recursion. For the first object of a new class in
    // a fresh archive, the class gets 1 and the object 2; a second object of that class writes
    // 0x8001 and gets 3.
    m_storeMap[pOb] = m_nMapCount++;
    const_cast<CObject*>(pOb)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag)
{
    if (IsStoring())
        ThrowArchive(CArchiveException::writeOnly);
    WORD wTag;
    *this >> wTag;
    DWORD obTag;
    if (wTag == wBigObjectTag) {
        *this >> obTag;
    } else {
        // Moves the class bit from bit 15 to bit 31, so short and long tags are tested alike:
        // 0x8005 becomes 0x80000005, and 0x0005 stays 5. 0xFFFF becomes 0x80007FFF, which is why
        // the new-class test below looks at wTag.
        obTag = (static_cast<DWORD>(wTag & wClassTag) << 16) | (wTag & ~wClassTag);
    }
    if (!(obTag & dwBigClassTag)) {
        if (!pObTag)
            ThrowArchive(CArchiveException::badIndex);
        *pObTag = obTag;
        return nullptr;
    }

    CRuntimeClass* pClassRef;
    UINT nSchema;
    if (wTag == wNewClassTag) {
        pClassRef = CRuntimeClass::Load(*this, &nSchema);
        if (!pClassRef || pClassRef->m_wSchema == 0xFFFF)
            ThrowArchive(CArchiveException::badClass);
        // A differing schema is accepted only for a versionable class; the stored number is kept
        // in the entry, so later objects of the class get it too.
        if ((pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA) != nSchema &&
            !(pClassRef->m_wSchema & VERSIONABLE_SCHEMA))
            ThrowArchive(CArchiveException::badSchema);
        if (m_loadArray.size() >= nMaxMapCount)
            ThrowArchive(CArchiveException::badIndex);
        m_loadArray.push_back(LoadEntry{pClassRef, true, nSchema});
        m_nMapCount = static_cast<UINT>(m_loadArray.size());
    } else {
        DWORD nIndex = obTag & ~dwBigClassTag;
        // The entries hold untyped pointers, so bClass must be checked before the cast; an
        // object's index used as a class tag throws.
        if (nIndex == 0 || nIndex >= m_loadArray.size() || !m_loadArray[nIndex].bClass)
            ThrowArchive(CArchiveException::badIndex);
        pClassRef = static_cast<CRuntimeClass*>(m_loadArray[nIndex].p);
        nSchema = m_loadArray[nIndex].nSchema;
    }
    if (pClassRefRequested && !pClassRef->IsDerivedFrom(pClassRefRequested))
        ThrowArchive(CArchiveException::badClass);
    if (pSchema)
        *pSchema = nSchema;
    if (pObTag)
        *pObTag = 0;
    return pClassRef;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested)
{
    if (IsStoring())
        ThrowArchive(CArchiveException::writeOnly);
    UINT nSchema = 0;
    DWORD obTag = 0;
    CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);
    if (!pClassRef) {
        if (obTag == 0)
            return nullptr;
        if (obTag >= m_loadArray.size() || m_loadArray[obTag].bClass)
            ThrowArchive(CArchiveException::badIndex);
        CObject* pOb = static_cast<CObject*>(m_loadArray[obTag].p);
        if (pClassRefRequested && !pOb->IsKindOf(pClassRefRequested))
            ThrowArchive(CArchiveException::badClass);
        return pOb;
    }

    // Each nested object uses more call stack through Serialize, so the depth is limited.
    if (m_nLoadDepth >= nMaxLoadDepth)
        ThrowArchive(CArchiveException::generic);
    CObject* pOb = pClassRef->CreateObject();
    if (!pOb)
        ThrowArchive(CArchiveException::badClass);
    if (m_loadArray.size() >= nMaxMapCount)
        ThrowArchive(CArchiveException::badIndex);
    // Added before Serialize, as WriteObject does, so indexes agree and a back reference finds
    // this object, possibly only partly loaded.
    m_loadArray.push_back(LoadEntry{pOb, false, 0});
    m_nMapCount = static_cast<UINT>(m_loadArray.size());

    // A failure inside leaves the object as it is: it may already be known to others.
    struct DepthGuard {
        CArchive& ar;
        UINT nSchemaSave;
        // Also runs when Serialize throws. It gives the enclosing object its own schema back,
        // which the nested load has overwritten.
        ~DepthGuard()
        {
            --ar.m_nLoadDepth;
            ar.m_nObjectSchema = nSchemaSave;
        }
    } guard{*this, m_nObjectSchema};
    ++m_nLoadDepth;
    m_nObjectSchema = nSchema;
    pOb->Serialize(*this);
    return pOb;
}

void CArchive::SerializeClass(const CRuntimeClass* pClassRef)
{
    // When loading, no pObTag is passed, so an object or null tag at this place throws badIndex.
    if (IsStoring())
        WriteClass(pClassRef);
    else
        ReadClass(pClassRef);
}

void CArchive::MapObject(const CObject* pOb)
{
    // The loading side must call this at the same point in the sequence as the storing side, or
    // every later index is off by one.
    if (IsStoring()) {
        if (m_nMapCount >= nMaxMapCount)
            ThrowArchive(CArchiveException::badIndex);
        m_storeMap[pOb] = m_nMapCount++;
    } else {
        if (m_loadArray.size() >= nMaxMapCount)
            ThrowArchive(CArchiveException::badIndex);
        m_loadArray.push_back(LoadEntry{const_cast<CObject*>(pOb), false, 0});
        m_nMapCount = static_cast<UINT>(m_loadArray.size());
    }
}

UINT CArchive::GetObjectSchema()
{
    UINT n = m_nObjectSchema;
    // The value is handed out once per load; a second call in the same Serialize gets -1, so keep
    // the first result.
    m_nObjectSchema = static_cast<UINT>(-1);
    return n;
}
