// The program's string table: each module registers the texts its resources give, and
// LoadString looks them up by identifier.
#pragma once

#include "platform/classlib/core/cstring.h"

struct AFX_STRING_ENTRY {
    UINT nID;
    LPCSTR lpszText;
};

// Registers a module's table (copied). A module that registers again replaces its table.
// Lookups search the resource module (AfxSetResourceHandle) first, then every other module in
// the order they registered.
void AfxRegisterStringTable(HINSTANCE hModule, const AFX_STRING_ENTRY* pEntries, size_t nCount);
void AfxUnregisterStringTable(HINSTANCE hModule);
// Adds or replaces one entry of a module's table.
void AfxSetString(HINSTANCE hModule, UINT nID, LPCSTR lpszText);

HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);

// TRUE and the text when the table has the identifier.
BOOL AfxLookupString(UINT nID, CString& rString);

// Copies the text into a caller buffer (cut to nMaxBuf - 1 bytes, NUL-terminated); returns the
// bytes copied, 0 when there is no such entry.
int AfxLoadString(UINT nID, LPTSTR lpszBuf, UINT nMaxBuf);

// Replaces %1 ... %9 in the format with the given strings (a number past nString is removed).
void AfxFormatStrings(CString& rString, LPCTSTR lpszFormat, LPCTSTR const* rglpsz, int nString);
void AfxFormatStrings(CString& rString, UINT nIDS, LPCTSTR const* rglpsz, int nString);
void AfxFormatString1(CString& rString, UINT nIDS, LPCTSTR lpsz1);
void AfxFormatString2(CString& rString, UINT nIDS, LPCTSTR lpsz1, LPCTSTR lpsz2);

// The iSubString-th piece of a text cut at chSep; FALSE when there are fewer pieces.
BOOL AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, char chSep = '\n');
