// Checks of ISO 9660 identifiers and level-1 names.
#pragma once

#include "platform/classlib/core/classlib.h"
#include "platform/classlib/gui/gui.h"

// Dialog-data checks: they test only while the exchange saves and validates, and on failure
// show their message and keep the dialog open on the field.
void DDV_MinChars(CDataExchange* pDX, const CString& strValue, int nMinChars);
void DDV_DCharacters(CDataExchange* pDX, int nIDC, const CString& strValue, LPCSTR pszExtra);
void DDV_ACharacters(CDataExchange* pDX, int nIDC, const CString& strValue, LPCSTR pszExtra);
void DDV_FileName83(CDataExchange* pDX, int nIDC, const CString& strValue, int bDCharacters);
// A name typed for a layout file or folder: not "." or "..", and none of \ / : * ? " < > |.
void DDV_LayoutName(CDataExchange* pDX, const CString& strValue);
BOOL IsValidLayoutName(LPCSTR pszName);

// The field name that the character messages show for a control.
CString FieldNameForControl(int nIDC);

// A level-1 name: 1 to 12 characters, d-characters and one dot at most, a base name of 1 to 8
// characters and an extension of at most 3 after the dot.
int IsValidIsoFileNameBuf(LPCSTR pszName, int bFolder);
int IsValidIsoFileName(const CString& strName, int bFolder);
// Every character that is neither a d-character nor '.' becomes '_'.
CString MakeDCharName(const CString& strName);
