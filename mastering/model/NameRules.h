// Byte-wise name comparisons of the layout: ASCII letters compare without case, every other
// byte (UTF-8 sequences included) as it is.
#pragma once

#include <cstring>
#include <string>

namespace vxmodel {

inline char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline int CompareNoCaseAscii(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(FoldAscii(*a));
        unsigned char cb = static_cast<unsigned char>(FoldAscii(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

inline bool EqualNoCaseAscii(const char* a, const char* b)
{
    return CompareNoCaseAscii(a, b) == 0;
}

inline std::string FoldedKey(const char* s)
{
    std::string k(s ? s : "");
    for (char& c : k)
        c = FoldAscii(c);
    return k;
}

} // namespace vxmodel
