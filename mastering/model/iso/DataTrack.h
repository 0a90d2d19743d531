// What the data track code of the layout document needs from the recording engine and the shell,
// and the progress windows of validation and of the real image file.
#pragma once

#include "platform/classlib/core/classlib.h"
#include "platform/win32/wintypes.h"

#include <functional>

class CWnd;
class CFileNode;
class CVEXMARADoc;

// The recording engine's query of the first writable block of the selected recorder's disc: the
// recorder result word (1 = success) and the block. Without a handler a run starts at block 0.
typedef DWORD (*PFNFIRSTWRITABLEADDR)(DWORD* pdwAddress);
void SetFirstWritableAddrHandler(PFNFIRSTWRITABLEADDR pfn);

// The image-file pane of the layouts made from a real image file; the shell's pane view
// implements it besides its view class.
class CImageFileSource {
public:
    virtual ~CImageFileSource() = default;
    virtual CString GetImageFileName() = 0;
    // Reads the image's block size and volume label into the document and shows them.
    virtual void DetectContents(LPCSTR pszPath) = 0;
};

// Whether the name of a node fits a directory record of each hierarchy the layout records it in;
// FALSE with the reason in strWhy.
BOOL NodeNameFitsRecord(const CFileNode* pNode, BYTE nFileNameOption, CString& strWhy);

// The image size in 64 bits (the 32-bit form of the document wraps above 4 GiB).
ULONGLONG GetImageSize64(const CVEXMARADoc* pDoc);

// Whether a long name fits a Joliet directory record (UCS-2 units, ";1" of a file included).
BOOL LongNameFitsJolietRecord(LPCSTR pszName, BOOL bFolder);

// What a real image file holds: its unit (2048 or 2056 bytes, told by where "CD001" stands in
// block 16), its block count and its volume label. FALSE when the file cannot be read or is not
// such an image.
BOOL DetectRealImage(LPCSTR pszPath, DWORD* pnUnitBytes, DWORD* pnBlocks, CString* pstrLabel);
