/*
 * Implements a string that owns a private, NUL-terminated heap buffer, along with its searching,
 * editing, comparing and printf-style formatting. Assignments go through AssignCopy and appends
 * through ConcatInPlace, which reuse the buffer if it is large enough. Strings without a buffer
 * all point at one shared empty character, marked by an allocated length of 0, which must never be
 * written or freed. GetBuffer hands out the raw buffer for outside writing, and ReleaseBuffer must
 * follow to set the length again. Case changes and whitespace tests are plain ASCII and ignore the
 * locale.
 */
#include "platform/classlib/core/cstring.h"

#include "platform/classlib/core/exceptions.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Shared by all strings without a buffer, so reading m_pchData needs no null test. Code that
// writes must first make sure the string has a buffer of its own.
char g_chNil[1] = {'\0'};

// Treats null as length 0, which is what lets the LPCSTR overloads accept null. The limit leaves
// room for the terminator within an int.
int SafeStrlen(LPCSTR lpsz)
{
    if (!lpsz)
        return 0;
    size_t n = std::strlen(lpsz);
    if (n > static_cast<size_t>(INT_MAX - 1))
        AfxThrowMemoryException();
    return static_cast<int>(n);
}

// Bytes outside a to z, including those above 0x7F, pass through unchanged.
char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Conversions for which a lone "l" is dropped, as the 32-bit value matches a plain int here.
// Others keep it, so "%ls" and "%lf" are left as they are.
bool IsIntegerConversion(char c)
{
    return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X' || c == 'c' ||
           c == 'n';
}

// Rewrites the length modifiers of the original platform into this one's: there "l" is 32 bits,
// "I64" 64 bits and "I32"/"I" 32 bits.
std::string TranslateFormat(LPCTSTR lpszFormat)
{
    std::string out;
    const char* p = lpszFormat;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        // From here one conversion is taken apart in printf order: flags, width, precision,
        // length, type. Only the length part is changed; the rest is copied.
        out += *p++;
        // "%%" takes no argument and is copied whole, so the second percent sign does not start a
        // new conversion.
        if (*p == '%') {
            out += *p++;
            continue;
        }
        // The test of *p comes first because strchr also finds the terminating NUL, and the loop
        // would run past the end.
        while (*p && std::strchr("-+ #0'", *p))
            out += *p++;
        while (*p && (*p == '*' || (*p >= '0' && *p <= '9')))
            out += *p++;
        if (*p == '.') {
            out += *p++;
            while (*p && (*p == '*' || (*p >= '0' && *p <= '9')))
                out += *p++;
        }
        std::string length;
        // The longer prefixes are tried before the bare "I". So "%I64d" becomes "%lld", while
        // "%I32u" and "%Iu" both become "%u".
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            length = "ll";
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
        } else if (p[0] == 'I') {
            p += 1;
        } else {
            while (*p && std::strchr("hlLqjzt", *p))
                length += *p++;
            // "%08lX" becomes "%08X", but "%lld" keeps its length, since only a single "l"
            // matches.
            if (length == "l" && IsIntegerConversion(*p))
                length.clear();
        }
        out += length;
        // A format that ends in the middle of a conversion stops here without reading past the
        // NUL.
        if (*p)
            out += *p++;
    }
    return out;
}

} // namespace

// Allocates nothing.
CString::CString() : m_pchData(g_chNil), m_nDataLength(0), m_nAllocLength(0) {}

// Makes a full copy; buffers are not shared between strings.
CString::CString(const CString& stringSrc) : CString()
{
    AssignCopy(stringSrc.m_pchData, stringSrc.m_nDataLength);
}

// Takes over the buffer and resets the source to the shared empty state, so just one of the two
// frees it.
CString::CString(CString&& stringSrc) noexcept
    : m_pchData(stringSrc.m_pchData), m_nDataLength(stringSrc.m_nDataLength),
      m_nAllocLength(stringSrc.m_nAllocLength)
{
    stringSrc.m_pchData = g_chNil;
    stringSrc.m_nDataLength = 0;
    stringSrc.m_nAllocLength = 0;
}

CString::CString(LPCSTR lpsz) : CString()
{
    AssignCopy(lpsz, SafeStrlen(lpsz));
}

// The length is taken as given, so the text need not be terminated and may contain NUL bytes. Null
// or a length of 0 or less gives an empty string.
CString::CString(LPCSTR lpch, int nLength) : CString()
{
    if (lpch && nLength > 0)
        AssignCopy(lpch, nLength);
}

CString::CString(const unsigned char* psz) : CString(reinterpret_cast<LPCSTR>(psz)) {}

CString::CString(char ch, int nRepeat) : CString()
{
    if (nRepeat > 0) {
        AllocBuffer(nRepeat);
        std::memset(m_pchData, ch, nRepeat);
    }
}

CString::~CString()
{
    Release();
}

// Back to the shared empty state. The allocated length, not the pointer, decides whether there is
// something to delete.
void CString::Release()
{
    if (m_nAllocLength)
        delete[] m_pchData;
    m_pchData = g_chNil;
    m_nDataLength = 0;
    m_nAllocLength = 0;
}

// Replaces the contents with an exact buffer of nLen characters plus terminator. The length is set
// at once but the characters are not, so the caller must fill them.
void CString::AllocBuffer(int nLen)
{
    if (nLen < 0 || nLen > INT_MAX - 1)
        AfxThrowMemoryException();
    if (nLen == 0) {
        Release();
        return;
    }
    char* p = new (std::nothrow) char[static_cast<size_t>(nLen) + 1];
    if (!p)
        AfxThrowMemoryException();
    // The old buffer goes only after the new one exists, so a failed allocation leaves the string
    // unchanged.
    Release();
    m_pchData = p;
    m_pchData[nLen] = '\0';
    m_nDataLength = nLen;
    m_nAllocLength = nLen;
}

void CString::AssignCopy(LPCSTR lpsz, int nLen)
{
    if (nLen <= 0) {
        Empty();
        return;
    }
    // Also the way a shorter text keeps a larger buffer. memmove is needed because the source may
    // overlap the target, as when a string is assigned its own tail.
    if (nLen <= m_nAllocLength) {
        std::memmove(m_pchData, lpsz, nLen);
        m_nDataLength = nLen;
        m_pchData[nLen] = '\0';
        return;
    }
    // The source may lie inside this string's own buffer.
    CString tmp;
    tmp.AllocBuffer(nLen);
    std::memcpy(tmp.m_pchData, lpsz, nLen);
    *this = std::move(tmp);
}

// Appends nLen characters. The source may be this string's own text, as in s += s.
void CString::ConcatInPlace(LPCSTR lpsz, int nLen)
{
    if (nLen <= 0)
        return;
    // Written as a subtraction so that the check itself cannot overflow.
    if (nLen > INT_MAX - 1 - m_nDataLength)
        AfxThrowMemoryException();
    int nNew = m_nDataLength + nLen;
    if (nNew <= m_nAllocLength) {
        std::memmove(m_pchData + m_nDataLength, lpsz, nLen);
        m_nDataLength = nNew;
        m_pchData[nNew] = '\0';
        return;
    }
    int nAlloc = nNew;
    // Doubles the buffer if that is more than needed, which keeps repeated small appends cheap. A
    // full buffer of 10 plus 3 characters grows to 20; plus 15 it gets exactly 25. A first append
    // to an empty string also gets the exact size.
    if (m_nAllocLength > 0 && m_nAllocLength < INT_MAX / 2 && m_nAllocLength * 2 > nNew)
        nAlloc = m_nAllocLength * 2;
    char* p = new (std::nothrow) char[static_cast<size_t>(nAlloc) + 1];
    if (!p)
        AfxThrowMemoryException();
    std::memcpy(p, m_pchData, m_nDataLength);
    std::memcpy(p + m_nDataLength, lpsz, nLen);
    p[nNew] = '\0';
    // Must come after both copies, since lpsz may point into the buffer freed here.
    Release();
    m_pchData = p;
    m_nDataLength = nNew;
    m_nAllocLength = nAlloc;
}

// Frees the buffer too, so pointers obtained from GetBuffer are invalid afterwards.
void CString::Empty()
{
    Release();
}

char CString::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nDataLength)
        return '\0';
    return m_pchData[nIndex];
}

// An index outside the text is ignored. This also keeps writes off the shared empty character and
// the terminator.
void CString::SetAt(int nIndex, char ch)
{
    if (nIndex < 0 || nIndex >= m_nDataLength)
        return;
    m_pchData[nIndex] = ch;
}

const CString& CString::operator=(const CString& stringSrc)
{
    if (this != &stringSrc)
        AssignCopy(stringSrc.m_pchData, stringSrc.m_nDataLength);
    return *this;
}

const CString& CString::operator=(CString&& stringSrc) noexcept
{
    // Moving a string onto itself must do nothing, as Release would throw away the text about to
    // be taken.
    if (this != &stringSrc) {
        Release();
        m_pchData = stringSrc.m_pchData;
        m_nDataLength = stringSrc.m_nDataLength;
        m_nAllocLength = stringSrc.m_nAllocLength;
        stringSrc.m_pchData = g_chNil;
        stringSrc.m_nDataLength = 0;
        stringSrc.m_nAllocLength = 0;
    }
    return *this;
}

// Null empties the string.
const CString& CString::operator=(LPCSTR lpsz)
{
    AssignCopy(lpsz, SafeStrlen(lpsz));
    return *this;
}

const CString& CString::operator=(const unsigned char* psz)
{
    return *this = reinterpret_cast<LPCSTR>(psz);
}

const CString& CString::operator=(char ch)
{
    AssignCopy(&ch, 1);
    return *this;
}

const CString& CString::operator+=(const CString& string)
{
    ConcatInPlace(string.m_pchData, string.m_nDataLength);
    return *this;
}

const CString& CString::operator+=(LPCSTR lpsz)
{
    ConcatInPlace(lpsz, SafeStrlen(lpsz));
    return *this;
}

const CString& CString::operator+=(char ch)
{
    ConcatInPlace(&ch, 1);
    return *this;
}

CString operator+(const CString& string1, const CString& string2)
{
    CString s(string1);
    s += string2;
    return s;
}

CString operator+(const CString& string, LPCSTR lpsz)
{
    CString s(string);
    s += lpsz;
    return s;
}

CString operator+(LPCSTR lpsz, const CString& string)
{
    CString s(lpsz);
    s += string;
    return s;
}

CString operator+(const CString& string, char ch)
{
    CString s(string);
    s += ch;
    return s;
}

CString operator+(char ch, const CString& string)
{
    CString s(ch);
    s += string;
    return s;
}

// Byte order as given by strcmp, with null taken as an empty string. The comparison stops at the
// first NUL.
int CString::Compare(LPCSTR lpsz) const
{
    return std::strcmp(m_pchData, lpsz ? lpsz : "");
}

int CString::CompareNoCase(LPCSTR lpsz) const
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_pchData);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(lpsz ? lpsz : "");
    for (;; ++a, ++b) {
        // Compared as unsigned, so bytes above 0x7F sort after ASCII whether or not char is
        // signed.
        unsigned char ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(*a)));
        unsigned char cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(*b)));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both bytes are equal here, so a zero means both strings ended together.
        if (!ca)
            return 0;
    }
}

CString CString::Mid(int nFirst) const
{
    // A start past the end makes this count negative, which the other overload turns into 0 and an
    // empty result.
    return Mid(nFirst, m_nDataLength - (nFirst < 0 ? 0 : nFirst));
}

// Clamps both arguments to the text: on "hello", Mid(2, 10) has its count cut to 5 - 2 = 3 and
// gives "llo".
CString CString::Mid(int nFirst, int nCount) const
{
    if (nFirst < 0)
        nFirst = 0;
    if (nCount < 0)
        nCount = 0;
    if (nFirst > m_nDataLength)
        nFirst = m_nDataLength;
    if (nCount > m_nDataLength - nFirst)
        nCount = m_nDataLength - nFirst;
    return CString(m_pchData + nFirst, nCount);
}

CString CString::Left(int nCount) const
{
    if (nCount < 0)
        nCount = 0;
    if (nCount > m_nDataLength)
        nCount = m_nDataLength;
    return CString(m_pchData, nCount);
}

// On "hello", Right(2) copies from offset 5 - 2 = 3 and gives "lo". A count above the length gives
// the whole string.
CString CString::Right(int nCount) const
{
    if (nCount < 0)
        nCount = 0;
    if (nCount > m_nDataLength)
        nCount = m_nDataLength;
    return CString(m_pchData + m_nDataLength - nCount, nCount);
}

// Returns the leading run made up of characters in the set: "123abc" with "0123456789" gives
// "123". A null set gives an empty string.
CString CString::SpanIncluding(LPCSTR lpszCharSet) const
{
    return Left(static_cast<int>(std::strspn(m_pchData, lpszCharSet ? lpszCharSet : "")));
}

// Returns the text before the first character in the set: "key=value" with "=" gives "key". A null
// set stops nothing.
CString CString::SpanExcluding(LPCSTR lpszCharSet) const
{
    return Left(static_cast<int>(std::strcspn(m_pchData, lpszCharSet ? lpszCharSet : "")));
}

void CString::MakeUpper()
{
    // Runs zero times on an empty string, so the shared empty character is not written. MakeLower
    // and MakeReverse rely on the same.
    for (int i = 0; i < m_nDataLength; ++i)
        m_pchData[i] = AsciiUpper(m_pchData[i]);
}

void CString::MakeLower()
{
    for (int i = 0; i < m_nDataLength; ++i)
        m_pchData[i] = AsciiLower(m_pchData[i]);
}

void CString::MakeReverse()
{
    for (int i = 0, j = m_nDataLength - 1; i < j; ++i, --j) {
        char c = m_pchData[i];
        m_pchData[i] = m_pchData[j];
        m_pchData[j] = c;
    }
}

// Works in place and returns how many characters changed; equal characters count as no change.
int CString::Replace(char chOld, char chNew)
{
    int n = 0;
    if (chOld == chNew)
        return 0;
    for (int i = 0; i < m_nDataLength; ++i)
        if (m_pchData[i] == chOld) {
            m_pchData[i] = chNew;
            ++n;
        }
    return n;
}

// Replaces from left to right and does not look again at inserted text: "aaa" with "aa" replaced
// by "b" matches once at 0, leaves the last "a", and gives "ba". A null or empty lpszNew deletes
// the matches. Returns the number of replacements.
int CString::Replace(LPCSTR lpszOld, LPCSTR lpszNew)
{
    int nOld = SafeStrlen(lpszOld);
    if (nOld == 0)
        return 0;
    int nNew = SafeStrlen(lpszNew);
    // Built separately, so lpszOld and lpszNew may point into this string.
    CString result;
    int n = 0, i = 0;
    while (i < m_nDataLength) {
        const char* hit = std::strstr(m_pchData + i, lpszOld);
        if (!hit)
            break;
        int at = static_cast<int>(hit - m_pchData);
        result.ConcatInPlace(m_pchData + i, at - i);
        result.ConcatInPlace(lpszNew, nNew);
        // Continues after the match, so matches never overlap.
        i = at + nOld;
        ++n;
    }
    if (n == 0)
        return 0;
    result.ConcatInPlace(m_pchData + i, m_nDataLength - i);
    *this = std::move(result);
    return n;
}

// Closes the gaps in one pass: j is the write position and never gets ahead of i. Removing 'a'
// from "banana" leaves j at 3 and "bnn", and returns 3.
int CString::Remove(char ch)
{
    int j = 0;
    for (int i = 0; i < m_nDataLength; ++i)
        if (m_pchData[i] != ch)
            m_pchData[j++] = m_pchData[i];
    int n = m_nDataLength - j;
    // Without a buffer, m_pchData is the shared empty character and must not be written.
    if (m_nAllocLength) {
        m_nDataLength = j;
        m_pchData[j] = '\0';
    }
    return n;
}

int CString::Insert(int nIndex, char ch)
{
    char sz[2] = {ch, '\0'};
    return Insert(nIndex, sz);
}

// Clamps the index to the text, so a large one appends. Returns the new length.
int CString::Insert(int nIndex, LPCSTR psz)
{
    if (nIndex < 0)
        nIndex = 0;
    if (nIndex > m_nDataLength)
        nIndex = m_nDataLength;
    // Put together in a second string, so psz may point into this one.
    CString s(m_pchData, nIndex);
    s += psz;
    s.ConcatInPlace(m_pchData + nIndex, m_nDataLength - nIndex);
    *this = std::move(s);
    return m_nDataLength;
}

// Returns the new length; a count past the end is cut to what is left.
int CString::Delete(int nIndex, int nCount)
{
    if (nIndex < 0)
        nIndex = 0;
    if (nCount > 0 && nIndex < m_nDataLength) {
        if (nCount > m_nDataLength - nIndex)
            nCount = m_nDataLength - nIndex;
        // The extra 1 moves the terminator along. On "abcdef", Delete(1, 2) moves the 4 bytes
        // "def" and NUL to index 1, giving "adef".
        std::memmove(m_pchData + nIndex, m_pchData + nIndex + nCount,
                     m_nDataLength - nIndex - nCount + 1);
        m_nDataLength -= nCount;
    }
    return m_nDataLength;
}

void CString::TrimRight()
{
    int n = m_nDataLength;
    while (n > 0 && IsSpace(m_pchData[n - 1]))
        --n;
    // Writes only when something was trimmed, which cannot happen on the shared empty buffer.
    if (n != m_nDataLength) {
        m_pchData[n] = '\0';
        m_nDataLength = n;
    }
}

void CString::TrimLeft()
{
    int n = 0;
    while (n < m_nDataLength && IsSpace(m_pchData[n]))
        ++n;
    // With n at 0, Delete changes nothing.
    Delete(0, n);
}

void CString::TrimRight(char chTarget)
{
    int n = m_nDataLength;
    while (n > 0 && m_pchData[n - 1] == chTarget)
        --n;
    if (n != m_nDataLength) {
        m_pchData[n] = '\0';
        m_nDataLength = n;
    }
}

void CString::TrimLeft(char chTarget)
{
    int n = 0;
    while (n < m_nDataLength && m_pchData[n] == chTarget)
        ++n;
    Delete(0, n);
}

// The targets are a set of single characters, not a suffix to match. Null trims nothing.
void CString::TrimRight(LPCSTR lpszTargets)
{
    if (!lpszTargets)
        return;
    int n = m_nDataLength;
    while (n > 0 && std::strchr(lpszTargets, m_pchData[n - 1]))
        --n;
    if (n != m_nDataLength) {
        m_pchData[n] = '\0';
        m_nDataLength = n;
    }
}

void CString::TrimLeft(LPCSTR lpszTargets)
{
    if (!lpszTargets)
        return;
    int n = 0;
    while (n < m_nDataLength && std::strchr(lpszTargets, m_pchData[n]))
        ++n;
    Delete(0, n);
}

// Goes by the stored length, so it also finds characters after an embedded NUL, unlike the
// substring search.
int CString::Find(char ch, int nStart) const
{
    if (nStart < 0)
        nStart = 0;
    for (int i = nStart; i < m_nDataLength; ++i)
        if (m_pchData[i] == ch)
            return i;
    return -1;
}

int CString::Find(LPCSTR lpszSub, int nStart) const
{
    if (!lpszSub)
        return -1;
    if (nStart < 0)
        nStart = 0;
    // A start equal to the length is allowed and points at the terminator, so an empty substring
    // is found there. Beyond that, strstr would read outside the text.
    if (nStart > m_nDataLength)
        return -1;
    const char* p = std::strstr(m_pchData + nStart, lpszSub);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CString::ReverseFind(char ch) const
{
    for (int i = m_nDataLength - 1; i >= 0; --i)
        if (m_pchData[i] == ch)
            return i;
    return -1;
}

int CString::FindOneOf(LPCSTR lpszCharSet) const
{
    if (!lpszCharSet)
        return -1;
    size_t n = std::strcspn(m_pchData, lpszCharSet);
    // strcspn gives the offset of the terminator when nothing matches, which is turned into -1
    // here.
    return static_cast<int>(n) < m_nDataLength ? static_cast<int>(n) : -1;
}

void CString::FormatImpl(LPCTSTR lpszFormat, ...)
{
    va_list args;
    va_start(args, lpszFormat);
    FormatV(lpszFormat, args);
    va_end(args);
}

// The text is complete in a temporary before it is assigned, so arguments may point into this
// string, as when appending to itself through "%s".
void CString::FormatV(LPCTSTR lpszFormat, va_list argList)
{
    *this = AfxFormatV(lpszFormat, argList);
}

CString AfxFormatV(LPCTSTR lpszFormat, va_list argList)
{
    CString result;
    if (!lpszFormat)
        return result;
    std::string fmt = TranslateFormat(lpszFormat);
    va_list copy;
    // Formatting runs twice, once to measure and once to write, and a va_list cannot be reused
    // after the first pass.
    va_copy(copy, argList);
    int n = std::vsnprintf(nullptr, 0, fmt.c_str(), copy);
    va_end(copy);
    // Both an empty result and a formatting error give an empty string.
    if (n <= 0)
        return result;
    char* p = result.GetBuffer(n);
    std::vsnprintf(p, static_cast<size_t>(n) + 1, fmt.c_str(), argList);
    result.ReleaseBuffer(n);
    return result;
}

// Returns a writable buffer for at least nMinBufLength characters plus terminator, keeping the
// current text. The stored length does not follow what the caller writes until ReleaseBuffer is
// called.
LPTSTR CString::GetBuffer(int nMinBufLength)
{
    if (nMinBufLength < 0)
        nMinBufLength = 0;
    if (m_nAllocLength == 0 || nMinBufLength > m_nAllocLength) {
        int nAlloc = nMinBufLength > m_nDataLength ? nMinBufLength : m_nDataLength;
        // Even a request for 0 gets a real buffer, so the shared empty character is never handed
        // out for writing.
        if (nAlloc == 0)
            nAlloc = 1;
        if (nAlloc > INT_MAX - 1)
            AfxThrowMemoryException();
        char* p = new (std::nothrow) char[static_cast<size_t>(nAlloc) + 1];
        if (!p)
            AfxThrowMemoryException();
        int nLen = m_nDataLength;
        std::memcpy(p, m_pchData, nLen);
        // Zeroes the rest, so text written without a terminator still ends within a freshly
        // allocated buffer.
        std::memset(p + nLen, 0, static_cast<size_t>(nAlloc) + 1 - nLen);
        Release();
        m_pchData = p;
        m_nDataLength = nLen;
        m_nAllocLength = nAlloc;
    }
    return m_pchData;
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (m_nAllocLength == 0)
        return;
    // A negative length means the caller wrote a terminated string. The search is bounded by the
    // buffer in case the terminator is missing.
    if (nNewLength < 0)
        nNewLength = static_cast<int>(strnlen(m_pchData, static_cast<size_t>(m_nAllocLength)));
    if (nNewLength > m_nAllocLength)
        nNewLength = m_nAllocLength;
    m_nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
}

LPTSTR CString::GetBufferSetLength(int nNewLength)
{
    if (nNewLength < 0)
        nNewLength = 0;
    // Makes sure there is a private buffer, even for length 0, so the terminator can be written
    // below.
    GetBuffer(nNewLength);
    m_nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
    return m_pchData;
}

// Copies the text into a buffer of exact size; an empty string gives its buffer up altogether.
void CString::FreeExtra()
{
    if (m_nAllocLength > m_nDataLength) {
        CString s(m_pchData, m_nDataLength);
        *this = std::move(s);
    }
}

bool operator==(const CString& s1, const CString& s2)
{
    // Compares lengths and bytes, so text after an embedded NUL counts here. The overloads taking
    // LPCSTR and the ordering operators use Compare, which stops at the first NUL.
    return s1.GetLength() == s2.GetLength() &&
           std::memcmp(static_cast<LPCTSTR>(s1), static_cast<LPCTSTR>(s2), s1.GetLength()) == 0;
}
bool operator==(const CString& s1, LPCSTR s2) { return s1.Compare(s2) == 0; }
bool operator==(LPCSTR s1, const CString& s2) { return s2.Compare(s1) == 0; }
bool operator!=(const CString& s1, const CString& s2) { return !(s1 == s2); }
bool operator!=(const CString& s1, LPCSTR s2) { return s1.Compare(s2) != 0; }
bool operator!=(LPCSTR s1, const CString& s2) { return s2.Compare(s1) != 0; }
bool operator<(const CString& s1, const CString& s2) { return s1.Compare(s2) < 0; }
bool operator<(const CString& s1, LPCSTR s2) { return s1.Compare(s2) < 0; }
// With the plain pointer on the left, the operands are swapped and the test is reversed: s1 < s2
// becomes s2.Compare(s1) > 0. The other operators of this form do the same.
bool operator<(LPCSTR s1, const CString& s2) { return s2.Compare(s1) > 0; }
bool operator>(const CString& s1, const CString& s2) { return s1.Compare(s2) > 0; }
bool operator>(const CString& s1, LPCSTR s2) { return s1.Compare(s2) > 0; }
bool operator>(LPCSTR s1, const CString& s2) { return s2.Compare(s1) < 0; }
bool operator<=(const CString& s1, const CString& s2) { return s1.Compare(s2) <= 0; }
bool operator<=(const CString& s1, LPCSTR s2) { return s1.Compare(s2) <= 0; }
bool operator<=(LPCSTR s1, const CString& s2) { return s2.Compare(s1) >= 0; }
bool operator>=(const CString& s1, const CString& s2) { return s1.Compare(s2) >= 0; }
bool operator>=(const CString& s1, LPCSTR s2) { return s1.Compare(s2) >= 0; }
bool operator>=(LPCSTR s1, const CString& s2) { return s2.Compare(s1) <= 0; }
