/*
 * Converts single values between their in-memory form and the bytes of disc structures, in buffers
 * the caller provides and sizes. Integers are taken apart and rebuilt by shifts, so the host's
 * byte order plays no part. Dates are written as decimal digits and accepted back only after a
 * range check, while text is widened by one shared routine, so that measured and written lengths
 * agree. Wildcard matching splits pattern and name into the same parts and compares them part by
 * part.
 */
#include "mastering/model/iso/IsoFields.h"

#include "platform/win32/codepage.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

int IsDChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The range from '%' to '?' takes in the digits and most punctuation; '#', '$', '@' and lower case
// letters stay outside.
int IsAChar(char c)
{
    return c == ' ' || c == '!' || c == '"' || (c >= '%' && c <= '?') || (c >= 'A' && c <= 'Z') || c == '_';
}

void PutLE32(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

void PutLE16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

void PutBE32(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}

void PutBE16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}

DWORD GetLE32(const BYTE* p)
{
    // Each byte is widened to DWORD before its shift; as a plain int, a top byte from 0x80 up
    // would shift into the sign bit.
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

WORD GetLE16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | p[1] << 8);
}

DWORD GetBE32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) << 24 | static_cast<DWORD>(p[1]) << 16 | static_cast<DWORD>(p[2]) << 8 |
           static_cast<DWORD>(p[3]);
}

WORD GetBE16(const BYTE* p)
{
    return static_cast<WORD>(p[0] << 8 | p[1]);
}

// Fills 8 bytes: the value 0x12345678 becomes 78 56 34 12 12 34 56 78.
void PutBoth32(BYTE* p, DWORD v)
{
    PutLE32(p, v);
    PutBE32(p + 4, v);
}

void PutBoth16(BYTE* p, WORD v)
{
    PutLE16(p, v);
    PutBE16(p + 2, v);
}

void FormatIsoDate(char* pszOut, const char* pDigits)
{
    std::memcpy(pszOut, pDigits, 4);
    pszOut[4] = '-';
    std::memcpy(pszOut + 5, pDigits + 4, 2);
    pszOut[7] = '-';
    std::memcpy(pszOut + 8, pDigits + 6, 2);
    pszOut[10] = 0;
}

void FormatIsoTime(char* pszOut, const char* pDigits)
{
    std::memcpy(pszOut, pDigits, 2);
    pszOut[2] = ':';
    std::memcpy(pszOut + 3, pDigits + 2, 2);
    pszOut[5] = ':';
    std::memcpy(pszOut + 6, pDigits + 4, 2);
    pszOut[8] = 0;
}

// Picks the digits by position and skips offsets 4 and 7 without checking what stands there, so
// the text must already have the layout that FormatIsoDate writes.
void ParseIsoDate(char* pDigits, const char* pszText)
{
    std::memcpy(pDigits, pszText, 4);
    std::memcpy(pDigits + 4, pszText + 5, 2);
    std::memcpy(pDigits + 6, pszText + 8, 2);
}

void ParseIsoTime(char* pDigits, const char* pszText)
{
    std::memcpy(pDigits, pszText, 2);
    std::memcpy(pDigits + 2, pszText + 3, 2);
    std::memcpy(pDigits + 4, pszText + 6, 2);
}

int IsValidDate(int nYear, int nMonth, int nDay)
{
    return nYear >= 1980 && nMonth >= 1 && nMonth <= 12 && nDay >= 1 && nDay <= 31;
}

int IsValidTime(int nHour, int nMinute, int nSecond)
{
    return nHour >= 0 && nHour <= 23 && nMinute >= 0 && nMinute <= 59 && nSecond >= 0 && nSecond <= 59;
}

void PutDescriptorDate(BYTE* p, const SYSTEMTIME& st)
{
    char digits[32];
    // The moduli hold every number to its field width, so exactly 16 digits come out. They go
    // through a scratch buffer because snprintf adds a NUL; 2024-03-15 13:45:31 gives
    // 2024031513453100.
    std::snprintf(digits, sizeof digits, "%04u%02u%02u%02u%02u%02u00", st.wYear % 10000u, st.wMonth % 100u,
                  st.wDay % 100u, st.wHour % 100u, st.wMinute % 100u, st.wSecond % 100u);
    std::memcpy(p, digits, 16);
    p[16] = 0;
}

void PutUnspecifiedDate(BYTE* p)
{
    std::memset(p, '0', 16);
    p[16] = 0;
}

namespace {

// The number that nDigits decimal digits at p spell, or -1 when one of them is not a digit.
int ReadDigits(const BYTE* p, int nDigits)
{
    int v = 0;
    for (int i = 0; i < nDigits; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

WORD Clamp(int v, int lo, int hi)
{
    return static_cast<WORD>(v < lo ? lo : (v > hi ? hi : v));
}

} // namespace

// Uses the first 14 digits only; the hundredths and the offset byte are ignored. On failure st is
// left untouched.
BOOL ReadDescriptorDate(const BYTE* p, SYSTEMTIME& st)
{
    int y = ReadDigits(p, 4), mo = ReadDigits(p + 4, 2), d = ReadDigits(p + 6, 2);
    int h = ReadDigits(p + 8, 2), mi = ReadDigits(p + 10, 2), s = ReadDigits(p + 12, 2);
    // ReadDigits reports a non-digit as -1, which is below the lower bound of each range, so this
    // one test also catches malformed text.
    if (!IsValidDate(y, mo, d) || y > 2107 || !IsValidTime(h, mi, s))
        return FALSE;
    std::memset(&st, 0, sizeof st);
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    return TRUE;
}

WORD MakeDosDate(WORD nYearsSince1900, WORD nMonth, WORD nDay)
{
    // The word holds 1980-2107: a later year would wrap into an early one.
    WORD years = Clamp(nYearsSince1900, 80, 207);
    // Year, month and day take 7, 4 and 5 bits. For 2024-03-15 the years value is 124, giving 44
    // << 9 | 3 << 5 | 15 = 0x586F; a month or day of 0 is recorded as 1.
    return static_cast<WORD>((years - 80) << 9 | Clamp(nMonth, 1, 12) << 5 | Clamp(nDay, 1, 31));
}

WORD MakeDosTime(WORD nHour, WORD nMinute, WORD nSecond)
{
    // Five bits are left for the seconds, so they are stored halved and an odd second is lost:
    // 13:45:31 becomes 0x6DAF, which FormatDosTime shows as 13:45:30.
    return static_cast<WORD>(Clamp(nHour, 0, 23) << 11 | Clamp(nMinute, 0, 59) << 5 | Clamp(nSecond, 0, 59) / 2);
}

void FormatDosDate(char* pszOut, WORD wDate)
{
    // Years from 2000 on print with three digits, as in 03/15/124 for 2024.
    std::snprintf(pszOut, 16, "%02d/%02d/%02d", (wDate >> 5) & 0x0F, wDate & 0x1F, (wDate >> 9) + 80);
}

void FormatDosTime(char* pszOut, WORD wTime)
{
    std::snprintf(pszOut, 16, "%02d:%02d:%02d", wTime >> 11, (wTime >> 5) & 0x3F, (wTime & 0x1F) * 2);
}

// Puts the tens in the high nibble and the units in the low one, so 45 becomes 0x45. The value
// must be at most 99, since larger tens do not fit a decimal nibble.
BYTE ToBcd(BYTE v)
{
    return static_cast<BYTE>((v / 10) << 4 | v % 10);
}

namespace {

// UCS-2 level 1 has no surrogates: a character beyond U+FFFF, which UTF-16 would write as a
// pair, is recorded as one '_'.
std::u16string ToUcs2Level1(const char* pszText)
{
    std::u16string wide = VxUtf8ToUcs2(pszText);
    size_t out = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        char16_t c = wide[i];
        // A valid pair is consumed as a whole and yields one '_'; the branch below gives an
        // unpaired surrogate its own '_'.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = u'_';
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = u'_';
        }
        // Compacts in place: out never passes i, so no unit is overwritten before it has been
        // read.
        wide[out++] = c;
    }
    wide.resize(out);
    return wide;
}

} // namespace

// Counts by running the same conversion as AsciiToUcs2BE, so a buffer sized from this result
// matches what that function writes. Null counts as 0.
int Ucs2Length(const char* pszText)
{
    return pszText ? static_cast<int>(ToUcs2Level1(pszText).size()) : 0;
}

BYTE* AsciiToUcs2BE(BYTE* pDest, const char* pszSource)
{
    // Null or empty text leaves the destination as it was, so a caller that needs a cleared field
    // must clear it beforehand.
    if (!pszSource || !*pszSource)
        return pDest;
    std::u16string wide = ToUcs2Level1(pszSource);
    for (size_t i = 0; i < wide.size(); ++i) {
        pDest[2 * i] = static_cast<BYTE>(wide[i] >> 8);
        pDest[2 * i + 1] = static_cast<BYTE>(wide[i]);
    }
    return pDest;
}

// nLength is both the source size in bytes and the capacity of pDest. The two buffers must not
// overlap, because pDest is cleared before the source is read. Text that fills all nLength bytes
// ends without a NUL.
char* Ucs2BEToAscii(char* pDest, const BYTE* pSource, int nLength)
{
    if (nLength <= 0)
        return pDest;
    std::memset(pDest, 0, static_cast<size_t>(nLength));
    if (nLength < 2)
        return pDest;
    std::string narrow = VxUcs2BEToUtf8(pSource, static_cast<size_t>(nLength / 2) * 2);
    // A character that widened into fewer bytes than it takes as code page text may not fit:
    // keep whole characters only.
    size_t n = 0;
    while (n < narrow.size()) {
        size_t step = VxCharBytes(narrow, n);
        // Four characters of three UTF-8 bytes each come from 8 source bytes but need 12, so two
        // are kept and the last two bytes stay zero.
        if (step == 0 || n + step > static_cast<size_t>(nLength))
            break;
        n += step;
    }
    std::memcpy(pDest, narrow.data(), n);
    return pDest;
}

void ReplaceChar(BYTE* pBuffer, char cFind, BYTE bReplace, int nLength)
{
    for (int i = 0; i < nLength; ++i)
        if (pBuffer[i] == static_cast<BYTE>(cFind))
            pBuffer[i] = bReplace;
}

void ReplaceCharUcs2(BYTE* pBuffer, char cFind, BYTE bReplace, int nLength)
{
    for (int i = 0; i + 1 < nLength; i += 2)
        if (pBuffer[i + 1] == static_cast<BYTE>(cFind))
            pBuffer[i + 1] = bReplace;
}

// Walks back from the end and stops at the first other byte, so occurrences inside the text
// survive.
void ReplaceTrailingChars(BYTE* pBuffer, char cFind, BYTE bReplace, int nLength)
{
    for (int i = nLength - 1; i >= 0 && pBuffer[i] == static_cast<BYTE>(cFind); --i)
        pBuffer[i] = bReplace;
}

namespace {

struct PathParts {
    std::string_view drive, folder, base, ext;
};

// Drive, folder, base name and extension (with its '.'), as the C library's path splitting
// gives them; both separators count, so native and layout paths split alike.
PathParts SplitPath(std::string_view s)
{
    PathParts parts;
    if (s.size() >= 2 && s[1] == ':') {
        parts.drive = s.substr(0, 2);
        s.remove_prefix(2);
    }
    // The folder is cut off before the search for the dot, so a dot in a folder name does not
    // start an extension. The views point into the caller's text and live only as long as it does.
    size_t sep = s.find_last_of("\\/");
    if (sep != std::string_view::npos) {
        parts.folder = s.substr(0, sep + 1);
        s.remove_prefix(sep + 1);
    }
    size_t dot = s.rfind('.');
    if (dot != std::string_view::npos) {
        parts.base = s.substr(0, dot);
        parts.ext = s.substr(dot);
    } else {
        parts.base = s;
    }
    return parts;
}

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

bool MatchPart(std::string_view pattern, std::string_view name, bool bCase)
{
    size_t positions = pattern.size() > name.size() ? pattern.size() : name.size();
    size_t j = 0;
    for (size_t i = 0; i < positions; ++i) {
        // A '*' accepts the rest of the part, even an empty rest, and whatever follows it in the
        // pattern is not looked at.
        if (j < pattern.size() && pattern[j] == '*')
            return true;
        if (j >= pattern.size())
            return false;
        char pc = pattern[j++];
        // This comes before the check for the name's end, so a '?' also matches a missing
        // character: "AB?" accepts "AB".
        if (pc == '?')
            continue;
        if (i >= name.size())
            return false;
        char nc = name[i];
        if (!bCase) {
            pc = Upper(pc);
            nc = Upper(nc);
        }
        if (pc != nc)
            return false;
    }
    return true;
}

} // namespace

int MatchWildcard(const char* pszPattern, const char* pszName, int bCaseSensitive)
{
    if (!pszName || !*pszName || !pszPattern)
        return 0;
    PathParts p = SplitPath(pszPattern), n = SplitPath(pszName);
    // Drive and folder count only when the pattern names them, and their case is ignored whatever
    // bCaseSensitive says.
    if (!p.drive.empty() && !EqualNoCase(p.drive, n.drive))
        return 0;
    if (!p.folder.empty() && !EqualNoCase(p.folder, n.folder))
        return 0;
    // A missing extension becomes a bare '.', so "*.*" also matches "README", while "*" alone does
    // not match "README.TXT".
    if (p.ext.empty())
        p.ext = ".";
    if (n.ext.empty())
        n.ext = ".";
    return MatchPart(p.base, n.base, bCaseSensitive != 0) && MatchPart(p.ext, n.ext, bCaseSensitive != 0);
}
