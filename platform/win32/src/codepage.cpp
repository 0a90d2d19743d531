/*
 * Converts between UTF-8 and UTF-16 units and steps through UTF-8 text one character at a time.
 * DecodeOne is the single judge of what counts as a well-formed sequence: widening, unit counting
 * and character stepping all go through it, and they all treat a byte it rejects as one character
 * of its own. Widen and Narrow do the conversions into strings, and the Win32-style calls wrap
 * them with argument checks, size queries and last-error codes. The byte-order variants go through
 * a u16string first and then split or join its units. No state is kept between calls.
 */
#include "platform/win32/codepage.h"

#include "platform/win32/system.h"

#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one well-formed UTF-8 sequence at s[pos]; returns its length, or 0 when the bytes there
// do not form one (overlong forms, surrogates and values above U+10FFFF included).
size_t DecodeOne(const unsigned char* s, size_t n, size_t pos, char32_t* out)
{
    if (pos >= n)
        return 0;
    const unsigned char b0 = s[pos];
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    size_t len;
    char32_t cp;
    char32_t min;
    // C0 and C1 could only begin overlong forms and F5 upwards would exceed U+10FFFF, so they fall
    // to the final else together with stray continuation bytes (80 to BF).
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes would be read.
    if (pos + len > n)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        const unsigned char b = s[pos + i];
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone does not rule out every bad value: E0 80 80 has the right shape but
    // decodes to 0, below the minimum 0x800, and ED A0 80 decodes to the surrogate D800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *out = cp;
    return len;
}

// The symbolic code pages all stand for UTF-8 here; for any other number the callers fail with
// ERROR_INVALID_PARAMETER.
bool IsUtf8CodePage(UINT cp)
{
    return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_UTF8 || cp == CP_MACCP;
}

// Widens into a u16string; false on an invalid sequence when strict.
bool Widen(const unsigned char* s, size_t n, bool strict, std::u16string* out)
{
    out->clear();
    // The byte count is enough room: one to three bytes give one unit and four bytes give two.
    out->reserve(n);
    size_t pos = 0;
    while (pos < n) {
        char32_t cp;
        size_t len = DecodeOne(s, n, pos, &cp);
        if (len == 0) {
            if (strict)
                return false;
            // Only one byte is skipped, so decoding picks up again at the next possible lead byte.
            // A truncated E2 82 therefore yields two replacement characters.
            cp = kReplacement;
            len = 1;
        }
        // Beyond U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose upper
        // bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(cp));
        }
        pos += len;
    }
    return true;
}

// Picks the shortest form by range, for example U+20AC becomes E2 82 AC. It does not check for
// surrogates; Narrow has to replace them first.
void AppendUtf8(char32_t cp, std::string* out)
{
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool Narrow(const char16_t* s, size_t n, bool strict, std::string* out)
{
    out->clear();
    // Three bytes per unit is the worst case, since a surrogate pair takes four bytes for two
    // units.
    out->reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        // A high surrogate counts as a pair only when a low one follows within the n units;
        // otherwise it drops to the unpaired case below.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (strict)
                return false;
            cp = kReplacement;
        }
        AppendUtf8(cp, out);
    }
    return true;
}

// Counts units before the zero, so the text must be terminated; the caller adds one to include the
// terminator.
size_t Length16(const char16_t* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Splits by shifting, so the result does not depend on the byte order of the host: U+20AC gives 20
// AC big-endian and AC 20 little-endian.
std::string ToBytes(const std::u16string& w, bool bigEndian)
{
    std::string out;
    out.reserve(w.size() * 2);
    for (char16_t c : w) {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

std::string FromBytes(const void* bytes, size_t byteCount, bool bigEndian)
{
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    std::u16string w;
    w.reserve(byteCount / 2);
    // Testing i + 1 rather than byteCount - 1 drops an odd last byte and also keeps a count of
    // zero from wrapping around.
    for (size_t i = 0; i + 1 < byteCount; i += 2)
        w.push_back(static_cast<char16_t>(bigEndian ? (b[i] << 8) | b[i + 1] : (b[i + 1] << 8) | b[i]));
    return VxUcs2ToUtf8(w);
}

} // namespace

UINT GetACP()
{
    return CP_UTF8;
}

UINT GetOEMCP()
{
    return CP_UTF8;
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
    int cchWideChar)
{
    if (!IsUtf8CodePage(CodePage)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted like any other character, so it is part of the returned
    // count. With an explicit count no terminator is added.
    const size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    std::u16string w;
    if (!Widen(reinterpret_cast<const unsigned char*>(lpMultiByteStr), n, (dwFlags & MB_ERR_INVALID_CHARS) != 0, &w)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // The size query comes after the conversion, so in strict mode it fails on invalid text just
    // as a real conversion would.
    if (cchWideChar == 0)
        return static_cast<int>(w.size());
    if (w.size() > static_cast<size_t>(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, w.data(), w.size() * sizeof(char16_t));
    return static_cast<int>(w.size());
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
    int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    if (!IsUtf8CodePage(CodePage) || lpDefaultChar || lpUsedDefaultChar) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t n = cchWideChar == -1 ? Length16(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    std::string s;
    if (!Narrow(lpWideCharStr, n, (dwFlags & WC_ERR_INVALID_CHARS) != 0, &s)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (cbMultiByte == 0)
        return static_cast<int>(s.size());
    // Checked before the copy, so a buffer that is too small is left untouched.
    if (s.size() > static_cast<size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, s.data(), s.size());
    return static_cast<int>(s.size());
}

LPSTR CharNextA(LPCSTR lpsz)
{
    if (!lpsz || !*lpsz)
        return const_cast<LPSTR>(lpsz);
    // Four bytes are the longest sequence, so the scan need not measure the whole string. Stopping
    // at the zero makes a truncated sequence step by one byte instead of past the terminator.
    const size_t len = VxCharBytes(std::string_view(lpsz, ::strnlen(lpsz, 4)));
    return const_cast<LPSTR>(lpsz + (len ? len : 1));
}

LPSTR CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent)
{
    if (!lpszStart || !lpszCurrent || lpszCurrent <= lpszStart)
        return const_cast<LPSTR>(lpszStart);
    // Walk back over continuation bytes, at most three, and accept the start only when the
    // sequence found there really ends at the current position.
    for (int back = 2; back <= 4; ++back) {
        if (lpszCurrent - back < lpszStart)
            break;
        const char* p = lpszCurrent - back;
        // After "a" and E2 82 AC, two bytes back finds 82, which is no start; three back finds a
        // sequence of exactly three bytes and is accepted.
        if (VxCharBytes(std::string_view(p, static_cast<size_t>(back))) == static_cast<size_t>(back))
            return const_cast<LPSTR>(p);
    }
    // Reached for a single-byte character and for a byte outside any well-formed sequence.
    return const_cast<LPSTR>(lpszCurrent - 1);
}

std::u16string VxUtf8ToUcs2(std::string_view utf8)
{
    std::u16string w;
    // The result can be ignored because Widen fails only in strict mode.
    Widen(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), false, &w);
    return w;
}

std::string VxUcs2ToUtf8(std::u16string_view ucs2)
{
    std::string s;
    Narrow(ucs2.data(), ucs2.size(), false, &s);
    return s;
}

std::string VxUtf8ToUcs2BE(std::string_view utf8)
{
    return ToBytes(VxUtf8ToUcs2(utf8), true);
}

std::string VxUtf8ToUcs2LE(std::string_view utf8)
{
    return ToBytes(VxUtf8ToUcs2(utf8), false);
}

std::string VxUcs2BEToUtf8(const void* bytes, size_t byteCount)
{
    return FromBytes(bytes, byteCount, true);
}

std::string VxUcs2LEToUtf8(const void* bytes, size_t byteCount)
{
    return FromBytes(bytes, byteCount, false);
}

size_t VxUcs2Length(std::string_view utf8)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t pos = 0, units = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        const size_t len = DecodeOne(s, utf8.size(), pos, &cp);
        // Must count as Widen does. The length is tested first because cp is not set when decoding
        // fails.
        units += len && cp >= 0x10000 ? 2 : 1;
        pos += len ? len : 1;
    }
    return units;
}

size_t VxUtf8PrefixForUcs2Units(std::string_view utf8, size_t maxUnits)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t pos = 0, units = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        size_t len = DecodeOne(s, utf8.size(), pos, &cp);
        size_t need = 1;
        if (len == 0)
            len = 1;
        else if (cp >= 0x10000)
            need = 2;
        // Stops at the first character that does not fit, even if a later one would. For "a"
        // followed by U+1F600 and a limit of 2, the second character would bring the total to 3,
        // so the result is 1.
        if (units + need > maxUnits)
            break;
        units += need;
        pos += len;
    }
    return pos;
}

size_t VxCharBytes(std::string_view text, size_t pos)
{
    if (pos >= text.size())
        return 0;
    char32_t cp;
    const size_t len = DecodeOne(reinterpret_cast<const unsigned char*>(text.data()), text.size(), pos, &cp);
    return len ? len : 1;
}

size_t VxCharCount(std::string_view text)
{
    size_t count = 0;
    // Inside the text VxCharBytes returns at least 1, so the loop moves forward even over invalid
    // bytes.
    for (size_t pos = 0; pos < text.size(); pos += VxCharBytes(text, pos))
        ++count;
    return count;
}

bool VxIsSingleChar(std::string_view text)
{
    // One invalid byte passes as a single character; two in a row do not.
    return !text.empty() && VxCharBytes(text, 0) == text.size();
}

bool VxIsMultiByteChar(std::string_view text, size_t pos)
{
    return VxCharBytes(text, pos) > 1;
}
