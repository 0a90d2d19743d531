/*
 * Tests typed names against several sets of naming rules and builds names made of d-characters.
 * The DDV checks run from a dialog's DoDataExchange and do nothing while data flows to the
 * controls; when a text breaks the rule they show a message and call Fail. Apart from DDV_MinChars
 * they let an empty text pass, so a field that must be filled needs that check as well. The
 * IsValid functions show nothing and only return their verdict, so they can also be used outside a
 * data exchange.
 */
#include "mastering/model/IsoNames.h"

#include "mastering/model/ModelIds.h"
#include "mastering/model/iso/IsoFields.h"

#include <cstring>
#include <string>

namespace {

bool IsDCharacter(unsigned char c)
{
    return IsDChar(static_cast<char>(c)) != 0;
}

bool IsACharacter(unsigned char c)
{
    return IsAChar(static_cast<char>(c)) != 0;
}

// Bytes of the character that starts at p: a UTF-8 sequence is one character.
size_t CharLength(const char* p)
{
    unsigned char c = static_cast<unsigned char>(*p);
    size_t n = 1;
    if (c >= 0xF0 && c <= 0xF7)
        n = 4;
    else if (c >= 0xE0)
        n = 3;
    else if (c >= 0xC0)
        n = 2;
    // A lead byte counts only if its continuation bytes follow; otherwise the byte is taken alone.
    // The terminating zero is no continuation byte, so a sequence cut short by the end of the
    // string is not read past it, and a caller that steps by the result cannot jump over the
    // terminator.
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            return 1;
    return n;
}

void CheckCharacters(CDataExchange* pDX, int nIDC, const CString& strValue, LPCSTR pszExtra, bool (*isIn)(unsigned char),
                     UINT nMessage)
{
    if (!pDX->m_bSaveAndValidate || strValue.IsEmpty())
        return;
    const char* p = strValue;
    while (*p) {
        size_t n = CharLength(p);
        // A multi-byte character fails whatever pszExtra holds, because both tests look at a
        // single byte.
        bool ok = n == 1 && (isIn(static_cast<unsigned char>(*p)) || (pszExtra && *p && std::strchr(pszExtra, *p)));
        if (!ok) {
            CString msg;
            AfxFormatString1(msg, nMessage, FieldNameForControl(nIDC));
            AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION, nMessage);
            // The first bad character ends the check, so a text with several of them brings up one
            // message.
            pDX->Fail();
            return;
        }
        p += n;
    }
}

} // namespace

CString FieldNameForControl(int nIDC)
{
    switch (nIDC) {
    case 101: return "System Name";
    case 102: return "Volume Name";
    case 105: return "Volume Set Name";
    case 106: return "Publisher Name";
    case 107: return "Data Preparer Name";
    case 108: return "Application Name";
    case 109: return "Copyright File Name";
    case 1002: return "Abstract File Name";
    case 111: return "Bibliographic File Name";
    default: return "the string";
    }
}

void DDV_MinChars(CDataExchange* pDX, const CString& strValue, int nMinChars)
{
    if (!pDX->m_bSaveAndValidate)
        return;
    if (strValue.GetLength() < nMinChars) {
        CString number;
        number.Format("%d", nMinChars);
        CString msg;
        AfxFormatString1(msg, IDS_MIN_CHARS, number);
        AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION, IDS_MIN_CHARS);
        pDX->Fail();
    }
}

void DDV_DCharacters(CDataExchange* pDX, int nIDC, const CString& strValue, LPCSTR pszExtra)
{
    CheckCharacters(pDX, nIDC, strValue, pszExtra, IsDCharacter, IDS_NON_D_CHARACTER);
}

void DDV_ACharacters(CDataExchange* pDX, int nIDC, const CString& strValue, LPCSTR pszExtra)
{
    CheckCharacters(pDX, nIDC, strValue, pszExtra, IsACharacter, IDS_NON_A_CHARACTER);
}

void DDV_FileName83(CDataExchange* pDX, int, const CString& strValue, int bDCharacters)
{
    if (!pDX->m_bSaveAndValidate || strValue.IsEmpty())
        return;
    const char* s = strValue;
    bool ok = std::strpbrk(s, ":\\/") == nullptr;
    if (ok) {
        const char* dot = std::strchr(s, '.');
        size_t base = dot ? static_cast<size_t>(dot - s) : std::strlen(s);
        size_t ext = dot ? std::strlen(dot + 1) : 0;
        // The test for a second dot is needed besides the lengths: in "A.B.C" the part after the
        // first dot is "B.C", 3 long, which would pass as an extension. "README." fails because a
        // dot must be followed by something.
        ok = base >= 1 && base <= 8 && ext <= 3 && !(dot && ext == 0) && !(dot && std::strchr(dot + 1, '.'));
    }
    if (!ok) {
        UINT id = bDCharacters ? IDS_INVALID_FILENAME_83D : IDS_INVALID_FILENAME_83;
        CString msg;
        AfxFormatString1(msg, id, strValue);
        AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION, id);
        pDX->Fail();
    }
}

BOOL IsValidLayoutName(LPCSTR pszName)
{
    if (!pszName || !*pszName)
        return FALSE;
    if (std::strcmp(pszName, ".") == 0 || std::strcmp(pszName, "..") == 0)
        return FALSE;
    return std::strpbrk(pszName, "\\/:*?\"<>|") == nullptr;
}

void DDV_LayoutName(CDataExchange* pDX, const CString& strValue)
{
    if (!pDX->m_bSaveAndValidate || strValue.IsEmpty())
        return;
    if (!IsValidLayoutName(strValue)) {
        AfxMessageBox(IDS_BAD_LAYOUT_NAME, MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}

int IsValidIsoFileNameBuf(LPCSTR pszName, int)
{
    if (!pszName)
        return 0;
    size_t len = std::strlen(pszName);
    if (len < 1 || len > 12)
        return 0;
    const char* dot = std::strchr(pszName, '.');
    // One dot at most, and a base name before it.
    if (dot && (dot == pszName || std::strchr(dot + 1, '.')))
        return 0;
    size_t base = dot ? static_cast<size_t>(dot - pszName) : len;
    // The extension length includes its dot here, hence the limit of 4 below: "README.TXT" has len
    // 10, base 6 and ext 4. A bare trailing dot gives ext 1 and passes, unlike in DDV_FileName83.
    size_t ext = dot ? len - base : 0;
    if (base > 8 || ext > 4)
        return 0;
    for (const char* p = pszName; *p; ++p)
        if (*p != '.' && !IsDCharacter(static_cast<unsigned char>(*p)))
            return 0;
    return 1;
}

int IsValidIsoFileName(const CString& strName, int bFolder)
{
    return IsValidIsoFileNameBuf(strName, bFolder);
}

// Works by character, not by byte, so a two-byte UTF-8 letter gives one '_'. Dots are all kept and
// nothing is shortened, so the result can still fail IsValidIsoFileName: "A.B.C" comes back
// unchanged.
CString MakeDCharName(const CString& strName)
{
    std::string out;
    const char* p = strName;
    while (*p) {
        size_t n = CharLength(p);
        unsigned char c = static_cast<unsigned char>(*p);
        out += (n == 1 && (c == '.' || IsDCharacter(c))) ? static_cast<char>(c) : '_';
        p += n;
    }
    return CString(out.c_str());
}
