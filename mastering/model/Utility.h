// Small routines shared by the layout code, the dialogs and the recording engine.
#pragma once

#include "platform/classlib/core/classlib.h"
#include "platform/classlib/gui/gui.h"
#include "platform/win32/files.h"

// The date and time texts need at most this many bytes.
constexpr int kFileDateTextSize = 32;

// "%d/%d/%d" (month, day, two-digit year) of a UTC file time in local time; returns its length.
int FormatFileDate(char* pszOut, const FILETIME& ft);
// "%d:%02d:%02dAM" or "...PM" on a 12-hour clock; returns its length.
int FormatFileTime(char* pszOut, const FILETIME& ft);
// Shortens a path for a dialog line: the first folder, "..\" and as many last parts as fit.
CString& AbbreviatePath(CString& strResult, const CString& strPath, int nMaxLength);
// Gives the dialog's children a regular-weight copy of its font; the copy is made once.
CFont* ApplyDialogFont(CWnd* pWnd);
// Decimal with ',' between groups of three digits; the buffer needs 16 bytes.
void FormatThousands(LONG nValue, char* pszOut);
void SwapBytes16(BYTE* pBuffer, DWORD nLength);
void WaitMilliseconds(DWORD nMilliseconds);
// Free bytes of a drive's root, or of the file system holding a folder; saturates at 4 GiB - 1.
DWORD GetDriveFreeBytes(char cDriveLetter);
DWORD GetDriveFreeBytes(LPCSTR pszFolder);
int CompareFindData(const WIN32_FIND_DATAA* a, const WIN32_FIND_DATAA* b, int nKind);
int IsWindowsNT();
int IsWindowsNT4OrLater();
int IsWindows95();

// Lets a long walk keep its progress window alive (ModelDialogs.cpp).
void PumpPendingMessages(CWnd* pDialog);
