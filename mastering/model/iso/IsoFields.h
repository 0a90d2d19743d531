// Single fields of ISO 9660, Joliet and CD-ROM XA structures: character classes, numbers in both
// byte orders, descriptor and MS-DOS dates, BCD, UCS-2 names, blank filling and name patterns.
// None of these keeps state or allocates.
#pragma once

#include "platform/win32/wintypes.h"

// Character classes of one byte; a byte from 0x80 up (part of a UTF-8 sequence) is in neither.
int IsDChar(char c);
int IsAChar(char c);

// Numbers. None of these checks the buffer's length.
void PutLE32(BYTE* p, DWORD v);
void PutLE16(BYTE* p, WORD v);
void PutBE32(BYTE* p, DWORD v);
void PutBE16(BYTE* p, WORD v);
DWORD GetLE32(const BYTE* p);
WORD GetLE16(const BYTE* p);
DWORD GetBE32(const BYTE* p);
WORD GetBE16(const BYTE* p);
// A both-byte-order field: little-endian at p, big-endian right behind it.
void PutBoth32(BYTE* p, DWORD v);
void PutBoth16(BYTE* p, WORD v);

// Descriptor dates and their text form. FormatIsoDate writes 11 bytes ("yyyy-mm-dd" and a NUL)
// from 8 digits; FormatIsoTime 9 bytes ("hh:mm:ss" and a NUL) from 6 digits. The parsers copy the
// digits back and write no terminator.
void FormatIsoDate(char* pszOut, const char* pDigits);
void FormatIsoTime(char* pszOut, const char* pDigits);
void ParseIsoDate(char* pDigits, const char* pszText);
void ParseIsoTime(char* pDigits, const char* pszText);
int IsValidDate(int nYear, int nMonth, int nDay);
int IsValidTime(int nHour, int nMinute, int nSecond);

// The 17-byte descriptor date of a local time: 16 digits (hundredths "00") and a zero offset.
void PutDescriptorDate(BYTE* p, const SYSTEMTIME& st);
// The unspecified date: 16 '0' digits and a zero offset.
void PutUnspecifiedDate(BYTE* p);
// The local date and time a descriptor date holds; FALSE when its digits are not a date and time
// that an MS-DOS date can carry (unset, all zero, out of range).
BOOL ReadDescriptorDate(const BYTE* p, SYSTEMTIME& st);

// MS-DOS date and time words. Values out of what the words can hold are clamped: years
// 1980-2107, month 1-12, day 1-31, hour 0-23, minute and second 0-59.
WORD MakeDosDate(WORD nYearsSince1900, WORD nMonth, WORD nDay);
WORD MakeDosTime(WORD nHour, WORD nMinute, WORD nSecond);
// "%02d/%02d/%02d" (month, day, years since 1900) and "%02d:%02d:%02d"; 16 bytes suffice.
void FormatDosDate(char* pszOut, WORD wDate);
void FormatDosTime(char* pszOut, WORD wTime);

BYTE ToBcd(BYTE v);

// Code page text (UTF-8) widened to UCS-2 big-endian, as Joliet records it (a character beyond
// U+FFFF becomes '_'); writes no terminator. The destination takes 2 × Ucs2Length(pszSource) bytes.
BYTE* AsciiToUcs2BE(BYTE* pDest, const char* pszSource);
// UCS-2 big-endian back to code page text: clears nLength bytes at pDest and writes the
// characters of the nLength / 2 source units that fit into them.
char* Ucs2BEToAscii(char* pDest, const BYTE* pSource, int nLength);
// UCS-2 units a code page text widens to (a character beyond U+FFFF is one).
int Ucs2Length(const char* pszText);

// Blank filling.
void ReplaceChar(BYTE* pBuffer, char cFind, BYTE bReplace, int nLength);
void ReplaceCharUcs2(BYTE* pBuffer, char cFind, BYTE bReplace, int nLength);
void ReplaceTrailingChars(BYTE* pBuffer, char cFind, BYTE bReplace, int nLength);

// '*' and '?' patterns over drive, folder, base name and extension; 1 on a match.
int MatchWildcard(const char* pszPattern, const char* pszName, int bCaseSensitive);
