// Compound files (structured storage): a tree of storages and streams in one file, in the
// published Compound File Binary format. Files are written as version 3 (512-byte sectors,
// streams below 4096 bytes in the mini stream); versions 3 and 4 are read.
//
// The whole tree is held in memory: Open reads and checks every chain of the file, and Commit
// writes a new file next to the old one and then puts it in its place, so a failed save never
// leaves a half-written file behind.
#pragma once

#include "platform/classlib/core/cstring.h"
#include "platform/classlib/core/exceptions.h"
#include "platform/classlib/core/file.h"

#include <memory>
#include <vector>

typedef LONG SCODE;
typedef LONG HRESULT;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define STG_E_INVALIDFUNCTION ((SCODE)0x80030001L)
#define STG_E_FILENOTFOUND ((SCODE)0x80030002L)
#define STG_E_PATHNOTFOUND ((SCODE)0x80030003L)
#define STG_E_ACCESSDENIED ((SCODE)0x80030005L)
#define STG_E_INSUFFICIENTMEMORY ((SCODE)0x80030008L)
#define STG_E_WRITEFAULT ((SCODE)0x8003001DL)
#define STG_E_READFAULT ((SCODE)0x8003001EL)
#define STG_E_FILEALREADYEXISTS ((SCODE)0x80030050L)
#define STG_E_MEDIUMFULL ((SCODE)0x80030070L)
#define STG_E_INVALIDHEADER ((SCODE)0x800300FBL)
#define STG_E_INVALIDNAME ((SCODE)0x800300FCL)
#define STG_E_DOCFILECORRUPT ((SCODE)0x80030109L)

// Element types, as the directory stores them.
enum { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_ROOT = 5 };

class COleException : public CException {
    DECLARE_DYNAMIC(COleException)
public:
    explicit COleException(SCODE sc = S_OK) : m_sc(sc) {}
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;
    // The status code of any exception: m_sc of an OLE exception, a storage code for the rest.
    static SCODE Process(const CException* pAnyException);
    SCODE m_sc;
};

[[noreturn]] void AfxThrowOleException(SCODE sc);

struct COleStreamData;

// One storage: named streams and sub-storages. Names are up to 31 UTF-16 units, without
// '/', '\', ':' or '!', and are matched ignoring case. Storages nest at most kMaxStorageDepth
// levels below the root: CreateStorage refuses a deeper one, and a file that holds one is
// refused as damaged.
class COleStorage {
public:
    static constexpr int kMaxStorageDepth = 256;

    COleStorage(const COleStorage&) = delete;
    COleStorage& operator=(const COleStorage&) = delete;
    ~COleStorage();

    const CString& GetName() const { return m_strName; }
    BOOL IsRoot() const { return m_pParent == nullptr; }
    COleStorage* GetParent() const { return m_pParent; }

    // A new, empty sub-storage in place of any element of that name; null for a bad name.
    COleStorage* CreateStorage(LPCTSTR lpszName);
    // The sub-storage of that name, or null.
    COleStorage* OpenStorage(LPCTSTR lpszName) const;
    BOOL DestroyElement(LPCTSTR lpszName);
    BOOL RenameElement(LPCTSTR lpszOldName, LPCTSTR lpszNewName);

    // Elements in the order they were created (or read).
    int GetElementCount() const { return static_cast<int>(m_elements.size()); }
    CString GetElementName(int nIndex) const;
    int GetElementType(int nIndex) const;   // STGTY_STORAGE or STGTY_STREAM, 0 when out of range
    int FindElement(LPCTSTR lpszName) const;   // index, or -1
    // Size of the stream of that name, or -1 when there is none.
    LONGLONG GetStreamSize(LPCTSTR lpszName) const;

    // Replaces the destination's elements with copies of this storage's whole contents.
    void CopyTo(COleStorage* pDest) const;

    void GetClass(BYTE clsid[16]) const;
    void SetClass(const BYTE clsid[16]);
    DWORD m_dwStateBits = 0;

    static BOOL IsValidName(LPCTSTR lpszName);

private:
    friend class CCompoundFile;
    friend class COleStreamFile;
    struct Element {
        CString strName;
        int nType;
        std::unique_ptr<COleStorage> pStorage;
        std::shared_ptr<COleStreamData> pStream;
        FILETIME ftCreated;
        FILETIME ftModified;
    };
    COleStorage(COleStorage* pParent, LPCTSTR lpszName);
    std::shared_ptr<COleStreamData> CreateStreamData(LPCTSTR lpszName);
    std::shared_ptr<COleStreamData> OpenStreamData(LPCTSTR lpszName) const;

    COleStorage* m_pParent;
    CString m_strName;
    int m_nDepth;   // levels below the root
    BYTE m_clsid[16] = {};
    std::vector<Element> m_elements;
};
typedef COleStorage* LPSTORAGE;

class CCompoundFile {
public:
    CCompoundFile();
    ~CCompoundFile();
    CCompoundFile(const CCompoundFile&) = delete;
    CCompoundFile& operator=(const CCompoundFile&) = delete;

    // A new, empty compound file that Commit writes to the path.
    BOOL Create(LPCTSTR lpszPath, COleException* pError = nullptr);
    // Reads and checks the file; a file that is not a compound file or is damaged is refused
    // (STG_E_FILEALREADYEXISTS, STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT).
    BOOL Open(LPCTSTR lpszPath, COleException* pError = nullptr);
    // The same from bytes already at hand or any file object (read from its start).
    BOOL Load(const BYTE* pData, size_t nSize, COleException* pError = nullptr);
    BOOL Load(CFile* pFile, COleException* pError = nullptr);

    // Writes the tree to the path given to Create or Open (or to a new path).
    BOOL Commit(COleException* pError = nullptr);
    BOOL SaveAs(LPCTSTR lpszPath, COleException* pError = nullptr);
    // The file's bytes, for writing elsewhere.
    std::vector<BYTE> Serialize() const;
    void Close();

    BOOL IsOpen() const { return m_pRoot != nullptr; }
    COleStorage* GetRootStorage() const { return m_pRoot.get(); }
    const CString& GetPath() const { return m_strPath; }

    // TRUE when the file starts with the compound file signature.
    static BOOL IsStorageFile(LPCTSTR lpszPath);

private:
    std::unique_ptr<COleStorage> m_pRoot;
    CString m_strPath;
};

// A stream of a storage as a file, so that an archive can store and load through it.
class COleStreamFile : public CFile {
    DECLARE_DYNAMIC(COleStreamFile)
public:
    COleStreamFile();
    ~COleStreamFile() override;

    // A new, empty stream in place of any element of that name.
    BOOL CreateStream(LPSTORAGE lpStorage, LPCTSTR lpszStreamName,
                      UINT nOpenFlags = modeReadWrite | shareExclusive | modeCreate,
                      CFileException* pError = nullptr);
    // An existing stream; with modeCreate one is created when there is none.
    BOOL OpenStream(LPSTORAGE lpStorage, LPCTSTR lpszStreamName,
                    UINT nOpenFlags = modeReadWrite | shareExclusive, CFileException* pError = nullptr);

    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;   // a stream holds at most 4 GB - 1
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG dwNewLen) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

private:
    std::shared_ptr<COleStreamData> m_pData;
    size_t m_nPosition;
    BOOL m_bWrite;
};
