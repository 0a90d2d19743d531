// A file or folder of a disc layout.
#pragma once

#include "mastering/model/FileNodeList.h"
#include "platform/classlib/core/classlib.h"
#include "platform/win32/files.h"

#include <functional>

class CVEXMARADoc;

// Priorities of the CD position: lower values are placed first.
enum : BYTE { PRIORITY_FASTEST = 0, PRIORITY_FASTER = 1, PRIORITY_NORMAL = 2 };

// The deepest nesting a project file may hold: a native path cannot hold more levels, so no
// import can make a deeper layout, and the loader stops a hostile file well before the stack does.
constexpr int kMaxLayoutDepth = 2048;

class CFileNode : public CObject {
    DECLARE_SERIAL(CFileNode)
public:
    CFileNode();
    CFileNode(const WIN32_FIND_DATAA* pFind, DWORD nBlock, LPCSTR pszSourcePath, CFileNode* pParent,
              BYTE nPriority, BYTE bImported);
    // A node owns its children; the lists that point into the tree are cleaned by DeleteTree.
    virtual ~CFileNode();
    virtual void Serialize(CArchive& ar);

    // Copies every field down to the data track number, the parent included; a folder gets its
    // own copy of the other node's subtree in place of its children.
    void CopyFrom(const CFileNode* pOther);
    // The same fields without the children.
    void CopyFieldsFrom(const CFileNode* pOther);

    // Names.
    CString GetName() const { return m_strName; }
    CString GetSourcePath() const { return m_strSourcePath; }
    const CString& LongName() const { return m_strName; }
    const CString& ShortName() const { return m_strShortName; }
    const CString& IsoName() const { return m_strIsoName; }
    CString GetRecordedName(BOOL bLevel1) const;
    void SetName(LPCSTR pszName);
    void Rename(const CString& strName) { SetName(strName); }
    void SetShortName(LPCSTR pszShortName);
    void SetIsoName(LPCSTR pszIsoName);
    int ShortNameUsed(LPCSTR pszName, const CFileNode* pIgnore) const;
    int ChildNameExists(LPCSTR pszName, const CFileNode* pIgnore) const;
    BOOL NameEquals(const CFileNode* pOther) const;

    // Paths and tree queries.
    void GetFullPath(CString& strPath) const;
    CString GetFullPath() const;
    // FALSE, with an empty buffer, when the path does not fit.
    BOOL CopyFullPath(char* pszBuffer, int nSize) const;
    CFileNode* FindByPath(LPCSTR pszPath);
    BOOL IsDescendantOf(const CFileNode* pNode) const;
    WORD GetDepth() const;
    int GetDepthInt() const;
    // Whether entries may go below this folder: a project file holds no node deeper than
    // kMaxLayoutDepth + 1, the loader refuses one.
    BOOL CanHoldChildren() const { return GetDepthInt() <= kMaxLayoutDepth; }
    // Depth of the deepest node below this one, counted from this node (a file or empty folder: 0).
    int GetSubtreeHeight() const;
    DWORD CountFilesRecursive() const;
    DWORD CountFoldersRecursive() const;
    BOOL IsFolder() const { return (m_dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

    // Membership.
    CFileNode* AddChild(CFileNode* pNode, CFileNode* pSource, int nReplaceMode);
    CFileNode* MoveChild(CFileNode* pNode);
    void DeleteTree(CVEXMARADoc* pDoc);

    // Directory sizes.
    int GetDirRecordLength(BOOL bLevel1) const;
    int GetJolietRecordLength() const;
    DWORD GetDirExtentSize(BOOL bJoliet, BOOL bLevel1) const;

    // File system.
    int RefreshFromDisk();

    // Fields in declared order.
    DWORD m_nNodeNumber;
private:
    CString m_strName;
    CString m_strShortName;
    CString m_strIsoName;
public:
    CString m_strSourcePath;
    WORD m_wDriveType;
    FILETIME m_ftCreation;
    FILETIME m_ftLastAccess;
    FILETIME m_ftLastWrite;
    DWORD m_dwAttributes;
    DWORD m_nSizeHigh;
    DWORD m_nSizeLow;
    DWORD m_nRelBlock;
    DWORD m_nBlockCount;
    BYTE m_nPriority;
    BYTE m_bImported;
    CFileNode* m_pParent;
    CFileNodeList m_Children;
    WORD m_wDirNumber;
    DWORD m_nAbsBlock;
    DWORD m_nRecBlock;
    CString m_strTempFile;
    int m_nTempFileNumber;
    BYTE m_nDataTrack;
    DWORD m_nJolietRelBlock;
    DWORD m_nJolietAbsBlock;
    DWORD m_nJolietBlockCount;
    DWORD m_nJolietSize;
    DWORD m_nJolietRecBlock;
    // Set on folders whose entries changed in a layout taken from an image file.
    BOOL m_bChanged;
};

// The 8.3 short name of a name, unique among the children of pFolder (when given) but pIgnore.
// Returns its length, 0 for an empty name, -1 when none can be made.
int MakeUniqueShortName(LPCSTR pszName, char* pszBuffer, UINT nBufferSize, const CFileNode* pFolder,
                        const CFileNode* pIgnore);

// The same rule with the test of which names are taken given by the caller.
int MakeUniqueShortNameWith(LPCSTR pszName, char* pszBuffer, UINT nBufferSize,
                            const std::function<bool(const char*)>& taken);
