// Name comparisons of the layout: two names are one when a disc would record them alike. ASCII
// letters compare without case; a character beyond U+FFFF compares as '_', which the Joliet
// names record for it; a byte that starts no well-formed UTF-8 sequence compares as U+FFFD,
// which it is recorded as; every other character compares as its bytes.
#pragma once

#include "platform/win32/codepage.h"

#include <cstring>
#include <string_view>

namespace vxmodel {

inline char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The bytes of a name as they are compared, one at a time; 0 at its end.
class FoldedName {
public:
    explicit FoldedName(const char* s) : m_p(s ? s : "") {}

    unsigned char Next()
    {
        if (m_nAt < m_nPending)
            return m_Pending[m_nAt++];
        const unsigned char c = static_cast<unsigned char>(*m_p);
        if (c < 0x80) {
            if (c)
                ++m_p;
            return static_cast<unsigned char>(FoldAscii(static_cast<char>(c)));
        }
        return NextWide();
    }

private:
    unsigned char NextWide()
    {
        const size_t n = VxCharBytes(std::string_view(m_p, ::strnlen(m_p, 4)));
        m_nAt = 0;
        if (n == 4) {
            m_p += 4;
            m_nPending = 0;
            return '_';
        }
        if (n <= 1) {
            ++m_p;
            m_Pending[0] = 0xBF;
            m_Pending[1] = 0xBD;
            m_nPending = 2;
            return 0xEF;
        }
        const unsigned char first = static_cast<unsigned char>(m_p[0]);
        for (size_t i = 1; i < n; ++i)
            m_Pending[i - 1] = static_cast<unsigned char>(m_p[i]);
        m_nPending = static_cast<int>(n) - 1;
        m_p += n;
        return first;
    }

    const char* m_p;
    unsigned char m_Pending[3] = {};
    int m_nAt = 0;
    int m_nPending = 0;
};

inline int CompareLayoutNames(const char* a, const char* b)
{
    FoldedName fa(a), fb(b);
    for (;;) {
        const unsigned char ca = fa.Next(), cb = fb.Next();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

inline bool EqualLayoutNames(const char* a, const char* b)
{
    return CompareLayoutNames(a, b) == 0;
}

} // namespace vxmodel
