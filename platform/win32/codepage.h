// The active code page is UTF-8 (65001), as on a Windows system set to that code page: code page
// text is UTF-8, widened text is UCS-2 (UTF-16 units; a character beyond U+FFFF takes two).
// A multi-byte UTF-8 character is one character, and it belongs to no ISO 9660 character set.
#pragma once

#include "platform/win32/wintypes.h"

#include <string>
#include <string_view>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080

UINT GetACP();
UINT GetOEMCP();

// cbMultiByte / cchWideChar of -1 include the terminating zero. A destination size of 0 asks for
// the needed size. Invalid UTF-8 becomes U+FFFD unless MB_ERR_INVALID_CHARS is given (then the
// call fails with ERROR_NO_UNICODE_TRANSLATION). A destination too small fails with
// ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
    int cchWideChar);
// Unpaired surrogates become U+FFFD. For UTF-8, lpDefaultChar and lpUsedDefaultChar must be null.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
    int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);

// Moves over one character; stops at the terminating zero.
LPSTR CharNextA(LPCSTR lpsz);
LPSTR CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);

std::u16string VxUtf8ToUcs2(std::string_view utf8);
std::string VxUcs2ToUtf8(std::u16string_view ucs2);

// UCS-2 as bytes, most significant byte first (Joliet) or least significant first. No terminator.
std::string VxUtf8ToUcs2BE(std::string_view utf8);
std::string VxUtf8ToUcs2LE(std::string_view utf8);
// An odd last byte is ignored.
std::string VxUcs2BEToUtf8(const void* bytes, size_t byteCount);
std::string VxUcs2LEToUtf8(const void* bytes, size_t byteCount);

// Number of UCS-2 units the text widens to.
size_t VxUcs2Length(std::string_view utf8);
// Length in bytes of the longest leading part of the text that widens to at most maxUnits UCS-2
// units without cutting a character.
size_t VxUtf8PrefixForUcs2Units(std::string_view utf8, size_t maxUnits);

// Bytes of the character that starts at text[pos]: 1 for a single byte and for a byte that does
// not start a well-formed UTF-8 sequence, 2 to 4 for a well-formed sequence. 0 at the end.
size_t VxCharBytes(std::string_view text, size_t pos = 0);
// Number of characters (each invalid byte counts as one).
size_t VxCharCount(std::string_view text);
// True when the text is exactly one character.
bool VxIsSingleChar(std::string_view text);
// True when the character at text[pos] takes more than one byte.
bool VxIsMultiByteChar(std::string_view text, size_t pos = 0);
