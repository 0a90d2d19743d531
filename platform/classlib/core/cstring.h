// Byte string of the active code page (UTF-8), with the class library's members.
#pragma once

#include "platform/win32/wintypes.h"

#include <cstdarg>
#include <cstddef>
#include <type_traits>

class CString {
public:
    CString();
    CString(const CString& stringSrc);
    CString(CString&& stringSrc) noexcept;
    CString(LPCSTR lpsz);
    CString(LPCSTR lpch, int nLength);
    CString(const unsigned char* psz);
    explicit CString(char ch, int nRepeat = 1);
    ~CString();

    int GetLength() const { return m_nDataLength; }
    BOOL IsEmpty() const { return m_nDataLength == 0; }
    void Empty();

    char GetAt(int nIndex) const;
    char operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, char ch);
    operator LPCTSTR() const { return m_pchData; }

    const CString& operator=(const CString& stringSrc);
    const CString& operator=(CString&& stringSrc) noexcept;
    const CString& operator=(LPCSTR lpsz);
    const CString& operator=(const unsigned char* psz);
    const CString& operator=(char ch);

    const CString& operator+=(const CString& string);
    const CString& operator+=(LPCSTR lpsz);
    const CString& operator+=(char ch);

    friend CString operator+(const CString& string1, const CString& string2);
    friend CString operator+(const CString& string, LPCSTR lpsz);
    friend CString operator+(LPCSTR lpsz, const CString& string);
    friend CString operator+(const CString& string, char ch);
    friend CString operator+(char ch, const CString& string);

    // Byte-wise comparison (<0, 0, >0); the NoCase forms fold ASCII letters only.
    int Compare(LPCSTR lpsz) const;
    int CompareNoCase(LPCSTR lpsz) const;
    int Collate(LPCSTR lpsz) const { return Compare(lpsz); }
    int CollateNoCase(LPCSTR lpsz) const { return CompareNoCase(lpsz); }

    // Out-of-range positions and counts are clamped, as the class library does.
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(LPCSTR lpszCharSet) const;
    CString SpanExcluding(LPCSTR lpszCharSet) const;

    void MakeUpper();
    void MakeLower();
    void MakeReverse();

    int Replace(char chOld, char chNew);
    int Replace(LPCSTR lpszOld, LPCSTR lpszNew);
    int Remove(char ch);
    int Insert(int nIndex, char ch);
    int Insert(int nIndex, LPCSTR psz);
    int Delete(int nIndex, int nCount = 1);

    void TrimRight();
    void TrimLeft();
    void TrimRight(char chTarget);
    void TrimLeft(char chTarget);
    void TrimRight(LPCSTR lpszTargets);
    void TrimLeft(LPCSTR lpszTargets);

    // Positions are byte indexes; -1 when not found.
    int Find(char ch) const { return Find(ch, 0); }
    int Find(char ch, int nStart) const;
    int Find(LPCSTR lpszSub) const { return Find(lpszSub, 0); }
    int Find(LPCSTR lpszSub, int nStart) const;
    int ReverseFind(char ch) const;
    int FindOneOf(LPCSTR lpszCharSet) const;

    // printf-style formatting with the original platform's sizes: 'l' on an integer conversion
    // means 32 bits and "I64" means 64 bits; CString arguments are taken as their text.
    template <class... Args>
    void Format(LPCTSTR lpszFormat, const Args&... args)
    {
        FormatImpl(lpszFormat, FormatArg(args)...);
    }
    // The format comes from the string table.
    template <class... Args>
    void Format(UINT nFormatID, const Args&... args)
    {
        CString strFormat;
        strFormat.LoadString(nFormatID);
        FormatImpl(strFormat.m_pchData, FormatArg(args)...);
    }
    void FormatV(LPCTSTR lpszFormat, va_list argList);

    // Text of a string table entry; FALSE (and empty) when there is none.
    BOOL LoadString(UINT nID);

    // Direct access: the buffer holds at least nMinBufLength characters and a terminator.
    // ReleaseBuffer(-1) takes the length up to the first NUL.
    LPTSTR GetBuffer(int nMinBufLength);
    void ReleaseBuffer(int nNewLength = -1);
    LPTSTR GetBufferSetLength(int nNewLength);
    void FreeExtra();
    LPTSTR LockBuffer() { return GetBuffer(0); }
    void UnlockBuffer() {}

private:
    void AllocBuffer(int nLen);
    void AssignCopy(LPCSTR lpsz, int nLen);
    void ConcatInPlace(LPCSTR lpsz, int nLen);
    void Release();

    void FormatImpl(LPCTSTR lpszFormat, ...);

    // Every integer fills a whole 64-bit argument slot, so %d, %ld and %I64d of any integer
    // width read the right value.
    template <class T>
    static auto FormatArg(const T& v)
    {
        if constexpr (std::is_same_v<T, CString>)
            return static_cast<LPCTSTR>(v);
        else if constexpr (std::is_enum_v<T>)
            return static_cast<long long>(v);
        else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
            return static_cast<long long>(v);
        else if constexpr (std::is_integral_v<T>)
            return static_cast<unsigned long long>(v);
        else if constexpr (std::is_array_v<T>)
            return static_cast<const std::remove_extent_t<T>*>(v);
        else
            return v;
    }

    char* m_pchData;
    int m_nDataLength;
    int m_nAllocLength;   // 0: m_pchData points at the shared empty text
};

bool operator==(const CString& s1, const CString& s2);
bool operator==(const CString& s1, LPCSTR s2);
bool operator==(LPCSTR s1, const CString& s2);
bool operator!=(const CString& s1, const CString& s2);
bool operator!=(const CString& s1, LPCSTR s2);
bool operator!=(LPCSTR s1, const CString& s2);
bool operator<(const CString& s1, const CString& s2);
bool operator<(const CString& s1, LPCSTR s2);
bool operator<(LPCSTR s1, const CString& s2);
bool operator>(const CString& s1, const CString& s2);
bool operator>(const CString& s1, LPCSTR s2);
bool operator>(LPCSTR s1, const CString& s2);
bool operator<=(const CString& s1, const CString& s2);
bool operator<=(const CString& s1, LPCSTR s2);
bool operator<=(LPCSTR s1, const CString& s2);
bool operator>=(const CString& s1, const CString& s2);
bool operator>=(const CString& s1, LPCSTR s2);
bool operator>=(LPCSTR s1, const CString& s2);

// Format with the platform's sizes (see CString::Format) into a new string.
CString AfxFormatV(LPCTSTR lpszFormat, va_list argList);
