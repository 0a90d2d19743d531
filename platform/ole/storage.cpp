/*
 * Loads a compound file whole into a tree of storages and stream bytes, lets callers change the
 * tree in memory, and saves it as a newly laid out file. Loading runs from CCompoundFile::Open
 * through Load to Reader, which checks the file's tables and builds the tree through two
 * callbacks. Saving runs from Commit to SaveAs, which takes the image from Serialize and renames a
 * finished temporary file over the target. COleStreamFile presents one stream as a CFile and
 * shares its bytes with the tree, so what it writes is part of the next save.
 */
#include "platform/ole/storage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

IMPLEMENT_DYNAMIC(COleException, CException)
IMPLEMENT_DYNAMIC(COleStreamFile, CFile)

struct COleStreamData {
    // Shared by the tree and any open COleStreamFile. If the element is destroyed or replaced, the
    // open stream keeps working on these bytes, but they no longer reach a save.
    std::vector<BYTE> bytes;
};

namespace {

// Values above this one are markers, such as the end of a chain, and not sector numbers.
constexpr DWORD MAXREGSECT = 0xFFFFFFFA;
constexpr DWORD DIFSECT = 0xFFFFFFFC;
constexpr DWORD FATSECT = 0xFFFFFFFD;
constexpr DWORD ENDOFCHAIN = 0xFFFFFFFE;
constexpr DWORD FREESECT = 0xFFFFFFFF;
constexpr DWORD NOSTREAM = 0xFFFFFFFF;
// Streams below this size are kept in 64-byte mini sectors; one of exactly 4096 bytes gets regular
// sectors.
constexpr DWORD kMiniStreamCutoff = 4096;
constexpr DWORD kMiniSectorSize = 64;
constexpr DWORD kSectorSize = 512;         // what this layer writes
constexpr DWORD kHeaderDifatEntries = 109;
// With the terminator this makes 32 units, the 64 bytes that a directory entry has for a name.
constexpr size_t kMaxNameUnits = 31;
const BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// --- UTF-8 and UTF-16 names --------------------------------------------------------------

std::u16string ToUtf16(LPCTSTR lpsz)
{
    std::u16string out;
    // A null name is treated as an empty one.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(lpsz ? lpsz : "");
    while (*p) {
        unsigned cp;
        int extra;
        if (*p < 0x80) {
            cp = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            // The byte cannot start a character. With extra at -1 the loop below does not run, so
            // just this byte is replaced.
            cp = 0xFFFD;
            extra = -1;
        }
        ++p;
        for (int i = 0; i < extra; ++i) {
            // This test also stops at the string's terminator, so a character cut off at the end
            // does not carry p past it.
            if ((*p & 0xC0) != 0x80) {
                cp = 0xFFFD;
                break;
            }
            cp = (cp << 6) | (*p++ & 0x3F);
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp >= 0x10000) {
            // Splits a large code point into two units: 0x1F600 less 0x10000 is 0xF600, whose
            // upper part 0x3D gives 0xD83D and lower part 0x200 gives 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

CString ToUtf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned cp = s[i];
        // Joins a surrogate pair back into one code point, the reverse of ToUtf16; a surrogate
        // without its partner becomes 0xFFFD below.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return CString(out.data(), static_cast<int>(out.size()));
}

char16_t UpperUnit(char16_t c)
{
    // Folds ASCII and Latin-1 letters only. 0xF7 is the division sign and has no upper case, and
    // 0xFF has its upper case outside Latin-1. Other letters, such as Greek ones, are compared as
    // they are.
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 32);
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 32);
    if (c == 0xFF)
        return 0x178;
    return c;
}

// The directory's order of names: shorter first, then unit by unit in upper case.
int CompareNames(const std::u16string& a, const std::u16string& b)
{
    // Length decides before the letters do, so "Z" sorts before "AA".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t ca = UpperUnit(a[i]), cb = UpperUnit(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

bool SameName(LPCTSTR a, LPCTSTR b)
{
    // Element lookup therefore ignores the case of these letters: "contents" finds "Contents".
    return CompareNames(ToUtf16(a), ToUtf16(b)) == 0;
}

FILETIME Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // A FILETIME counts steps of 100 ns from 1601, while the clock counts from 1970; 11644473600
    // is the number of seconds between the two.
    ULONGLONG t = (static_cast<ULONGLONG>(ts.tv_sec) + 11644473600ULL) * 10000000ULL + ts.tv_nsec / 100;
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// --- little-endian access ------------------------------------------------------------------

inline WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD Get32(const BYTE* p)
{
    // Each byte is widened before the shift, since a top byte of 0x80 or more would overflow an
    // int. Reading byte by byte also works at any alignment and on any host byte order.
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
inline void Put16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void Put32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

// Thrown inside this file and caught by Load and SaveAs, which turn it into a status code. It is
// not a CException, so callers must not see it.
struct CorruptFile {
    SCODE sc;
};

[[noreturn]] void Corrupt(SCODE sc = STG_E_DOCFILECORRUPT)
{
    throw CorruptFile{sc};
}

void SetError(COleException* pError, SCODE sc)
{
    if (pError)
        pError->m_sc = sc;
}

SCODE ScodeFromErrno(int err)
{
    switch (err) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    // Falls back to a write fault because its caller, SaveAs, is writing.
    default: return STG_E_WRITEFAULT;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// COleException

BOOL COleException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    const char* text;
    switch (m_sc) {
    case STG_E_FILENOTFOUND: text = "The file was not found."; break;
    case STG_E_PATHNOTFOUND: text = "The path was not found."; break;
    case STG_E_ACCESSDENIED: text = "Access to the file was denied."; break;
    case STG_E_INSUFFICIENTMEMORY: text = "Out of memory."; break;
    case STG_E_WRITEFAULT: text = "The file could not be written."; break;
    case STG_E_READFAULT: text = "The file could not be read."; break;
    // ReadHeader uses this code when the signature does not match, hence the text.
    case STG_E_FILEALREADYEXISTS: text = "The file is not a compound file."; break;
    case STG_E_MEDIUMFULL: text = "The disk is full."; break;
    case STG_E_INVALIDHEADER: text = "The compound file has an invalid header."; break;
    case STG_E_INVALIDNAME: text = "The name of a storage or stream is invalid."; break;
    case STG_E_DOCFILECORRUPT: text = "The compound file is damaged."; break;
    default: text = "An unexpected storage error occurred."; break;
    }
    if (!lpszError || nMaxError == 0)
        return FALSE;
    // Leaves room for the terminator: a buffer of 5 gets four characters of the text and still
    // returns TRUE.
    size_t n = std::min<size_t>(std::strlen(text), nMaxError - 1);
    std::memcpy(lpszError, text, n);
    lpszError[n] = '\0';
    return TRUE;
}

SCODE COleException::Process(const CException* pAnyException)
{
    if (!pAnyException)
        return S_OK;
    if (auto* p = dynamic_cast<const COleException*>(pAnyException))
        return p->m_sc;
    if (dynamic_cast<const CMemoryException*>(pAnyException))
        return STG_E_INSUFFICIENTMEMORY;
    if (auto* p = dynamic_cast<const CFileException*>(pAnyException)) {
        switch (p->m_cause) {
        case CFileException::fileNotFound: return STG_E_FILENOTFOUND;
        case CFileException::badPath: return STG_E_PATHNOTFOUND;
        case CFileException::accessDenied: return STG_E_ACCESSDENIED;
        case CFileException::diskFull: return STG_E_MEDIUMFULL;
        case CFileException::endOfFile: return STG_E_READFAULT;
        // Other causes count as write faults. CCompoundFile::Load turns that result into a read
        // fault, since it only reads.
        default: return STG_E_WRITEFAULT;
        }
    }
    return static_cast<SCODE>(0x80004005L);   // E_FAIL
}

void AfxThrowOleException(SCODE sc)
{
    // Allocated on the heap as the class library expects, so whoever catches it has to Delete it.
    throw new COleException(sc);
}

// ---------------------------------------------------------------------------------------------
// COleStorage

COleStorage::COleStorage(COleStorage* pParent, LPCTSTR lpszName)
    : m_pParent(pParent), m_strName(lpszName), m_nDepth(pParent ? pParent->m_nDepth + 1 : 0)
{
}

// Level by level, never one call a level: the sub-storages are taken out before each goes.
COleStorage::~COleStorage()
{
    std::vector<std::unique_ptr<COleStorage>> doomed;
    auto takeSubStorages = [&doomed](COleStorage* p) {
        for (Element& e : p->m_elements)
            if (e.pStorage)
                doomed.push_back(std::move(e.pStorage));
    };
    takeSubStorages(this);
    while (!doomed.empty()) {
        std::unique_ptr<COleStorage> p = std::move(doomed.back());
        doomed.pop_back();
        // Once its sub-storages have moved to the list, p is destroyed at the end of this pass
        // with none left. Its own destructor then finds nothing to take, and the call depth stays
        // the same however deep the tree is.
        takeSubStorages(p.get());
    }
}

BOOL COleStorage::IsValidName(LPCTSTR lpszName)
{
    if (!lpszName || !*lpszName)
        return FALSE;
    // The limit applies to UTF-16 units, not to the bytes of the argument: 31 accented letters
    // take 62 bytes in UTF-8 and still fit.
    std::u16string u = ToUtf16(lpszName);
    if (u.size() > kMaxNameUnits)
        return FALSE;
    for (char16_t c : u)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return FALSE;
    return TRUE;
}

int COleStorage::FindElement(LPCTSTR lpszName) const
{
    if (!lpszName)
        return -1;
    for (size_t i = 0; i < m_elements.size(); ++i)
        if (SameName(m_elements[i].strName, lpszName))
            return static_cast<int>(i);
    return -1;
}

COleStorage* COleStorage::CreateStorage(LPCTSTR lpszName)
{
    // A file with a deeper storage could not be opened again.
    if (!IsValidName(lpszName) || m_nDepth >= kMaxStorageDepth)
        return nullptr;
    // An existing stream or storage of this name is replaced, along with all it contains, so
    // pointers into the old storage end here.
    DestroyElement(lpszName);
    Element e;
    e.strName = lpszName;
    e.nType = STGTY_STORAGE;
    e.pStorage.reset(new COleStorage(this, lpszName));
    e.ftCreated = e.ftModified = Now();
    // Taken before the element is moved. The storage is on the heap, so the pointer stays good
    // when the vector grows, until the element is destroyed.
    COleStorage* p = e.pStorage.get();
    m_elements.push_back(std::move(e));
    return p;
}

COleStorage* COleStorage::OpenStorage(LPCTSTR lpszName) const
{
    int i = FindElement(lpszName);
    if (i < 0 || m_elements[i].nType != STGTY_STORAGE)
        return nullptr;
    // The storage stays owned by its parent; the caller must not free it.
    return m_elements[i].pStorage.get();
}

std::shared_ptr<COleStreamData> COleStorage::CreateStreamData(LPCTSTR lpszName)
{
    if (!IsValidName(lpszName))
        return nullptr;
    // As with CreateStorage, an older element of this name goes, whichever type it has.
    DestroyElement(lpszName);
    Element e;
    e.strName = lpszName;
    e.nType = STGTY_STREAM;
    e.pStream = std::make_shared<COleStreamData>();
    e.ftCreated = e.ftModified = FILETIME{0, 0};
    auto p = e.pStream;
    m_elements.push_back(std::move(e));
    return p;
}

std::shared_ptr<COleStreamData> COleStorage::OpenStreamData(LPCTSTR lpszName) const
{
    int i = FindElement(lpszName);
    if (i < 0 || m_elements[i].nType != STGTY_STREAM)
        return nullptr;
    return m_elements[i].pStream;
}

BOOL COleStorage::DestroyElement(LPCTSTR lpszName)
{
    int i = FindElement(lpszName);
    if (i < 0)
        return FALSE;
    // Erasing a storage frees its whole subtree, and the indices of later elements drop by one.
    m_elements.erase(m_elements.begin() + i);
    return TRUE;
}

BOOL COleStorage::RenameElement(LPCTSTR lpszOldName, LPCTSTR lpszNewName)
{
    int i = FindElement(lpszOldName);
    if (i < 0 || !IsValidName(lpszNewName))
        return FALSE;
    int j = FindElement(lpszNewName);
    // Finding the element itself is allowed, so a rename can change just the case, as from
    // "contents" to "Contents".
    if (j >= 0 && j != i)
        return FALSE;
    m_elements[i].strName = lpszNewName;
    // A storage has its own copy of its name, which must follow the one in the element.
    if (m_elements[i].pStorage)
        m_elements[i].pStorage->m_strName = lpszNewName;
    return TRUE;
}

CString COleStorage::GetElementName(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetElementCount())
        return CString();
    return m_elements[nIndex].strName;
}

int COleStorage::GetElementType(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetElementCount())
        return 0;
    return m_elements[nIndex].nType;
}

LONGLONG COleStorage::GetStreamSize(LPCTSTR lpszName) const
{
    auto p = OpenStreamData(lpszName);
    // -1 means there is no such stream, which keeps it apart from an empty one with size 0.
    return p ? static_cast<LONGLONG>(p->bytes.size()) : -1;
}

void COleStorage::CopyTo(COleStorage* pDest) const
{
    // Copying a storage onto itself would clear the source before it is read.
    if (!pDest || pDest == this)
        return;
    // The old content of the destination is replaced, not merged. Its name and its place in its
    // parent stay as they are.
    pDest->m_elements.clear();
    std::memcpy(pDest->m_clsid, m_clsid, sizeof m_clsid);
    pDest->m_dwStateBits = m_dwStateBits;
    for (const Element& e : m_elements) {
        Element c;
        c.strName = e.strName;
        c.nType = e.nType;
        c.ftCreated = e.ftCreated;
        c.ftModified = e.ftModified;
        if (e.nType == STGTY_STORAGE) {
            c.pStorage.reset(new COleStorage(pDest, e.strName));
            e.pStorage->CopyTo(c.pStorage.get());
        } else {
            // The bytes are duplicated rather than shared, so writing to one copy does not change
            // the other.
            c.pStream = std::make_shared<COleStreamData>(*e.pStream);
        }
        pDest->m_elements.push_back(std::move(c));
    }
}

void COleStorage::GetClass(BYTE clsid[16]) const
{
    std::memcpy(clsid, m_clsid, sizeof m_clsid);
}

void COleStorage::SetClass(const BYTE clsid[16])
{
    std::memcpy(m_clsid, clsid, sizeof m_clsid);
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// One 128-byte directory entry. The siblings in a storage form a binary tree through left and
// right, and child leads to the root of a storage's own tree; the three are indices into the
// directory.
struct DirEntry {
    std::u16string name;
    BYTE type;
    DWORD left, right, child;
    BYTE clsid[16];
    DWORD stateBits;
    FILETIME ctime, mtime;
    DWORD start;
    ULONGLONG size;
};

// Parses an image that the caller keeps alive, as only the pointer is stored. The file's numbers
// are checked against its size and against sectors already taken before they are used. Damage ends
// the parse with CorruptFile, and the caller then drops the half-built tree.
class Reader {
public:
    Reader(const BYTE* p, size_t n) : m_p(p), m_n(n) {}

    using NewStorage = std::function<COleStorage*(COleStorage*, const CString&, const DirEntry&)>;
    using NewStream = std::function<std::shared_ptr<COleStreamData>(COleStorage*, const CString&)>;

    // Fills the root with what the file holds; throws CorruptFile on any damage.
    void Read(COleStorage* pRoot, const NewStorage& newStorage, const NewStream& newStream)
    {
        // The order matters: the FAT needs the header's sector size, chains need the FAT, the mini
        // stream is found through the root's directory entry, and the tree needs all of them.
        ReadHeader();
        ReadFat();
        ReadDirectory();
        ReadMiniFat();
        BuildTree(pRoot, newStorage, newStream);
    }

    // Usable only after Read, which guarantees that entry 0 exists and is the root.
    const DirEntry& RootEntry() const { return m_entries[0]; }

private:
    void ReadHeader()
    {
        if (m_n < 512 || std::memcmp(m_p, kSignature, 8) != 0)
            Corrupt(STG_E_FILEALREADYEXISTS);
        WORD major = Get16(m_p + 0x1A);
        WORD byteOrder = Get16(m_p + 0x1C);
        WORD sectorShift = Get16(m_p + 0x1E);
        WORD miniShift = Get16(m_p + 0x20);
        // Two layouts are accepted: version 3 with sectors of 2^9 = 512 bytes, and version 4 with
        // 2^12 = 4096. Mini sectors have 2^6 = 64 bytes in both.
        if (byteOrder != 0xFFFE || !((major == 3 && sectorShift == 9) || (major == 4 && sectorShift == 12)) ||
            miniShift != 6 || Get32(m_p + 0x38) != kMiniStreamCutoff)
            Corrupt(STG_E_INVALIDHEADER);
        m_nSector = 1u << sectorShift;
        m_bV4 = major == 4;
        // The header takes up a whole sector, which is 4096 bytes in version 4, while the first
        // test asked for only 512.
        if (m_n < m_nSector)
            Corrupt(STG_E_INVALIDHEADER);
        // Only whole sectors after the header count; a chain into a cut-off tail is damage.
        m_nSectors = (m_n - m_nSector) / m_nSector;
        m_nFatSectors = Get32(m_p + 0x2C);
        m_dirStart = Get32(m_p + 0x30);
        m_miniFatStart = Get32(m_p + 0x3C);
        m_nMiniFatSectors = Get32(m_p + 0x40);
        m_difatStart = Get32(m_p + 0x44);
        m_nDifatSectors = Get32(m_p + 0x48);
        // Bounds both counts by the file's real size before they set the length of loops and the
        // memory reserved.
        if (m_nFatSectors > m_nSectors || m_nDifatSectors > m_nSectors)
            Corrupt();
        m_used.assign(m_nSectors, false);
    }

    // Sector 0 follows the header, hence the + 1. The number is not checked here, so Claim has to
    // accept it first.
    const BYTE* Sector(DWORD s) const { return m_p + static_cast<size_t>(s + 1) * m_nSector; }

    void Claim(DWORD s)
    {
        // Each sector may be used once in the whole file. That catches shared sectors and also
        // makes a looping chain stop at its first repeat.
        if (s >= m_nSectors || m_used[s])
            Corrupt();
        m_used[s] = true;
    }

    void ReadFat()
    {
        std::vector<DWORD> fatSectors;
        fatSectors.reserve(m_nFatSectors);
        // The header lists the first 109 FAT sectors; longer lists go on in DIFAT sectors.
        for (DWORD i = 0; i < kHeaderDifatEntries && fatSectors.size() < m_nFatSectors; ++i)
            fatSectors.push_back(Get32(m_p + 0x4C + 4 * i));
        // The last slot of a DIFAT sector links to the next one, which leaves 127 entries in a
        // 512-byte sector.
        DWORD entriesPerDifat = m_nSector / 4 - 1;
        DWORD d = m_difatStart;
        for (DWORD n = 0; fatSectors.size() < m_nFatSectors; ++n) {
            if (n >= m_nDifatSectors || d > MAXREGSECT)
                Corrupt();
            Claim(d);
            const BYTE* p = Sector(d);
            for (DWORD i = 0; i < entriesPerDifat && fatSectors.size() < m_nFatSectors; ++i)
                fatSectors.push_back(Get32(p + 4 * i));
            d = Get32(p + 4 * entriesPerDifat);
        }
        m_fat.reserve(static_cast<size_t>(m_nFatSectors) * (m_nSector / 4));
        for (DWORD s : fatSectors) {
            Claim(s);
            const BYTE* p = Sector(s);
            for (DWORD i = 0; i < m_nSector / 4; ++i)
                m_fat.push_back(Get32(p + 4 * i));
        }
    }

    // Follows a chain of the FAT, refusing loops, sectors shared with another chain and
    // sectors past the end of the file.
    std::vector<DWORD> Chain(DWORD start)
    {
        std::vector<DWORD> chain;
        DWORD s = start;
        while (s != ENDOFCHAIN) {
            // The marker for a free sector, or for a FAT sector, in the middle of a chain is
            // damage too. A start of ENDOFCHAIN does not get here and gives an empty chain.
            if (s > MAXREGSECT || s >= m_fat.size())
                Corrupt();
            Claim(s);
            chain.push_back(s);
            s = m_fat[s];
        }
        return chain;
    }

    std::vector<BYTE> ReadChain(DWORD start, ULONGLONG nBytes)
    {
        std::vector<DWORD> chain = Chain(start);
        // Compared before the buffer is allocated, so a declared size cannot claim more memory
        // than the chain's sectors fill. A chain longer than needed is accepted, and its extra
        // sectors are not copied.
        if (static_cast<ULONGLONG>(chain.size()) * m_nSector < nBytes)
            Corrupt();
        std::vector<BYTE> out(static_cast<size_t>(nBytes));
        size_t at = 0;
        for (DWORD s : chain) {
            if (at >= out.size())
                break;
            size_t n = std::min<size_t>(m_nSector, out.size() - at);
            std::memcpy(out.data() + at, Sector(s), n);
            at += n;
        }
        return out;
    }

    void ReadDirectory()
    {
        std::vector<DWORD> chain = Chain(m_dirStart);
        if (chain.empty())
            Corrupt();
        // That is 4 entries in a 512-byte sector and 32 in a 4096-byte one.
        DWORD perSector = m_nSector / 128;
        m_entries.reserve(chain.size() * perSector);
        for (DWORD s : chain) {
            const BYTE* sec = Sector(s);
            for (DWORD i = 0; i < perSector; ++i) {
                const BYTE* p = sec + 128 * i;
                DirEntry e;
                WORD nameBytes = Get16(p + 64);
                e.type = p[66];
                if (e.type == STGTY_STORAGE || e.type == STGTY_STREAM || e.type == STGTY_ROOT) {
                    // The stored length is in bytes and includes the terminator, so it is even and
                    // between 2 and 64.
                    if (nameBytes < 2 || nameBytes > 64 || (nameBytes & 1))
                        Corrupt();
                    // Stops before the terminator: a length of 22 yields the 10 units of "Root
                    // Entry".
                    for (WORD k = 0; k + 2 < nameBytes; k += 2)
                        e.name += static_cast<char16_t>(Get16(p + k));
                } else if (e.type != 0) {
                    Corrupt();
                }
                e.left = Get32(p + 68);
                e.right = Get32(p + 72);
                e.child = Get32(p + 76);
                std::memcpy(e.clsid, p + 80, 16);
                e.stateBits = Get32(p + 96);
                e.ctime = FILETIME{Get32(p + 100), Get32(p + 104)};
                e.mtime = FILETIME{Get32(p + 108), Get32(p + 112)};
                e.start = Get32(p + 116);
                // Version 3 files keep only 32 bits of the size; the high half may hold anything.
                e.size = Get32(p + 120);
                if (m_bV4)
                    e.size |= static_cast<ULONGLONG>(Get32(p + 124)) << 32;
                // Unused entries are kept as well, because the links between entries are positions
                // in this vector.
                m_entries.push_back(std::move(e));
            }
        }
        if (m_entries[0].type != STGTY_ROOT)
            Corrupt();
    }

    void ReadMiniFat()
    {
        const DirEntry& root = m_entries[0];
        if (root.size > 0) {
            // Rejects a root size larger than the file's sectors before the mini stream is read.
            if (root.size > static_cast<ULONGLONG>(m_nSectors) * m_nSector)
                Corrupt();
            m_miniStream = ReadChain(root.start, root.size);
        }
        // Both markers are accepted as meaning that the file has no mini FAT.
        if (m_miniFatStart != ENDOFCHAIN && m_miniFatStart != FREESECT) {
            for (DWORD s : Chain(m_miniFatStart)) {
                const BYTE* p = Sector(s);
                for (DWORD i = 0; i < m_nSector / 4; ++i)
                    m_miniFat.push_back(Get32(p + 4 * i));
            }
        }
        // Counts only whole mini sectors, so the copy in ReadMiniChain stays inside the mini
        // stream.
        m_miniUsed.assign(m_miniStream.size() / kMiniSectorSize, false);
    }

    std::vector<BYTE> ReadMiniChain(DWORD start, ULONGLONG nBytes)
    {
        // Writers differ in the start they give an empty stream; it has no sectors to check.
        if (nBytes == 0)
            return {};
        std::vector<BYTE> out(static_cast<size_t>(nBytes));
        size_t at = 0;
        DWORD s = start;
        while (at < out.size()) {
            // Tests the number against the mini FAT and the mini stream, since either may be the
            // shorter, and refuses a mini sector that is already taken.
            if (s >= m_miniFat.size() || s >= m_miniUsed.size() || m_miniUsed[s])
                Corrupt();
            m_miniUsed[s] = true;
            size_t n = std::min<size_t>(kMiniSectorSize, out.size() - at);
            std::memcpy(out.data() + at, m_miniStream.data() + static_cast<size_t>(s) * kMiniSectorSize, n);
            at += n;
            s = m_miniFat[s];
        }
        // The chain must end exactly where the size does, which is stricter than ReadChain.
        if (s != ENDOFCHAIN)
            Corrupt();
        return out;
    }

    // Walks each storage's sibling tree without recursion; an entry met twice is damage.
    void BuildTree(COleStorage* pRoot, const NewStorage& newStorage, const NewStream& newStream)
    {
        // Covers the whole directory, not one storage, so an entry cannot appear under two
        // parents, and the root cannot be its own descendant.
        std::vector<bool> seen(m_entries.size(), false);
        seen[0] = true;
        struct Pending {
            DWORD childRoot;
            COleStorage* pStorage;
            int nDepth;
        };
        std::vector<Pending> storages{{m_entries[0].child, pRoot, 0}};
        while (!storages.empty()) {
            Pending cur = storages.back();
            storages.pop_back();
            // In order, so the elements come out sorted as the directory orders them.
            std::vector<DWORD> stack;
            // Upper-case names of this storage. Lookup ignores case, so of two names differing
            // only in case the second could not be reached.
            std::set<std::u16string> names;
            DWORD id = cur.childRoot;
            while (id != NOSTREAM || !stack.empty()) {
                // Goes down the left links and stacks the entries on the way, takes the top one,
                // then turns to its right link. For a root B with A on its left and C on its right
                // this gives A, B, C.
                while (id != NOSTREAM) {
                    if (id >= m_entries.size() || seen[id])
                        Corrupt();
                    seen[id] = true;
                    stack.push_back(id);
                    id = m_entries[id].left;
                }
                id = stack.back();
                stack.pop_back();
                const DirEntry& e = m_entries[id];
                id = e.right;
                if (e.type != STGTY_STORAGE && e.type != STGTY_STREAM)
                    Corrupt();
                CString name = ToUtf8(e.name);
                std::u16string upper = e.name;
                for (char16_t& ch : upper)
                    ch = UpperUnit(ch);
                if (!COleStorage::IsValidName(name) || !names.insert(upper).second)
                    Corrupt();
                if (e.type == STGTY_STORAGE) {
                    // The same limit as in CreateStorage, so the trees that can be read and the
                    // trees that can be built end at the same depth.
                    if (cur.nDepth >= COleStorage::kMaxStorageDepth)
                        Corrupt();
                    COleStorage* pSub = newStorage(cur.pStorage, name, e);
                    // Sub-storages wait in the list until this storage is finished. Their pointers
                    // stay valid, because the elements hold storages on the heap.
                    storages.push_back(Pending{e.child, pSub, cur.nDepth + 1});
                } else {
                    // A stream cannot be larger than the file, so this bounds the memory asked for
                    // below.
                    if (e.size > 0xFFFFFFFFULL || e.size > m_n)
                        Corrupt();
                    auto data = newStream(cur.pStorage, name);
                    // The size alone tells whether start counts mini sectors or regular ones.
                    if (e.size < kMiniStreamCutoff)
                        data->bytes = ReadMiniChain(e.start, e.size);
                    else
                        data->bytes = ReadChain(e.start, e.size);
                }
            }
        }
    }

    const BYTE* m_p;
    size_t m_n;
    DWORD m_nSector = 512;
    bool m_bV4 = false;
    size_t m_nSectors = 0;
    DWORD m_nFatSectors = 0, m_dirStart = 0, m_miniFatStart = 0, m_nMiniFatSectors = 0;
    DWORD m_difatStart = 0, m_nDifatSectors = 0;
    std::vector<bool> m_used;
    std::vector<DWORD> m_fat;
    std::vector<DirEntry> m_entries;
    std::vector<BYTE> m_miniStream;
    std::vector<DWORD> m_miniFat;
    std::vector<bool> m_miniUsed;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// A directory entry being prepared for writing. The data pointer borrows the bytes of a stream in
// the tree, so the tree must not change while Serialize runs.
struct OutEntry {
    std::u16string name;
    BYTE type = 0;
    BYTE color = 1;   // 0 red, 1 black
    DWORD left = NOSTREAM, right = NOSTREAM, child = NOSTREAM;
    BYTE clsid[16] = {};
    DWORD stateBits = 0;
    FILETIME ctime{0, 0}, mtime{0, 0};
    DWORD start = ENDOFCHAIN;
    DWORD size = 0;
    const std::vector<BYTE>* data = nullptr;
};

int FloorLog2(size_t n)
{
    int h = 0;
    // Six elements give 2, the depth of the deepest node when they are halved into a tree.
    while (n >>= 1)
        ++h;
    return h;
}

// A tree built by halving a sorted run has every empty link at depth h or h + 1 (h the
// deepest node's depth); colouring the nodes at depth h red (below the root) keeps the black
// count equal on every path and no red node under a red one.
DWORD BuildSiblingTree(std::vector<OutEntry>& entries, const std::vector<DWORD>& sorted, size_t lo, size_t hi,
                       int depth, int h)
{
    if (lo >= hi)
        return NOSTREAM;
    // Six sorted names with h = 2: number 3 becomes the root, 1 and 5 are its children, and 0, 2
    // and 4 at depth 2 are red. An empty run ends above with NOSTREAM.
    size_t mid = lo + (hi - lo) / 2;
    DWORD id = sorted[mid];
    DWORD left = BuildSiblingTree(entries, sorted, lo, mid, depth + 1, h);
    DWORD right = BuildSiblingTree(entries, sorted, mid + 1, hi, depth + 1, h);
    OutEntry& e = entries[id];
    e.left = left;
    e.right = right;
    e.color = (depth == h && depth > 0) ? 0 : 1;
    return id;
}

DWORD CeilDiv(ULONGLONG a, ULONGLONG b)
{
    // Rounds up, so 65 bytes need two 64-byte mini sectors and 0 bytes need none. A result too big
    // for a sector number ends the save as a full disk.
    ULONGLONG q = (a + b - 1) / b;
    if (q > MAXREGSECT)
        throw CorruptFile{STG_E_MEDIUMFULL};
    return static_cast<DWORD>(q);
}

} // namespace

// Lays the file out as version 3: the header, then the FAT, DIFAT, directory, mini FAT, mini
// stream and large streams, each in consecutive sectors. The number of sectors is worked out
// first, because the FAT has to describe every one of them, itself included. A file without a root
// gives an empty image.
std::vector<BYTE> CCompoundFile::Serialize() const
{
    if (!m_pRoot)
        return {};

    // Directory: the root first, then each storage's elements, storage by storage.
    std::vector<OutEntry> entries(1);
    entries[0].name = u"Root Entry";
    entries[0].type = STGTY_ROOT;
    std::memcpy(entries[0].clsid, m_pRoot->m_clsid, 16);
    entries[0].stateBits = m_pRoot->m_dwStateBits;
    std::vector<std::pair<const COleStorage*, DWORD>> queue{{m_pRoot.get(), 0}};
    // Runs by index because the body appends to the queue, which may move its contents; for the
    // same reason the pair is copied out first.
    for (size_t q = 0; q < queue.size(); ++q) {
        const COleStorage* pStorage = queue[q].first;
        DWORD parentId = queue[q].second;
        // Sorted, so that a file read and written again comes out byte for byte the same.
        std::vector<const COleStorage::Element*> sorted;
        for (const COleStorage::Element& el : pStorage->m_elements)
            sorted.push_back(&el);
        std::stable_sort(sorted.begin(), sorted.end(), [](const COleStorage::Element* a, const COleStorage::Element* b) {
            return CompareNames(ToUtf16(a->strName), ToUtf16(b->strName)) < 0;
        });
        std::vector<DWORD> ids;
        for (const COleStorage::Element* pEl : sorted) {
            const COleStorage::Element& el = *pEl;
            OutEntry e;
            e.name = ToUtf16(el.strName);
            e.type = static_cast<BYTE>(el.nType);
            if (el.nType == STGTY_STORAGE) {
                std::memcpy(e.clsid, el.pStorage->m_clsid, 16);
                e.stateBits = el.pStorage->m_dwStateBits;
                e.ctime = el.ftCreated;
                e.mtime = el.ftModified;
                e.start = 0;
                queue.push_back({el.pStorage.get(), static_cast<DWORD>(entries.size())});
            } else {
                // A version 3 entry has a 32-bit size, so a longer stream cannot be stored.
                if (el.pStream->bytes.size() > 0xFFFFFFFFULL)
                    throw CorruptFile{STG_E_MEDIUMFULL};
                e.data = &el.pStream->bytes;
                e.size = static_cast<DWORD>(el.pStream->bytes.size());
            }
            // The id is the position the entry is about to take, so it has to be noted before the
            // push.
            ids.push_back(static_cast<DWORD>(entries.size()));
            entries.push_back(std::move(e));
        }
        // A storage points at the middle of its sorted elements, the root of their tree, and not
        // at the first.
        entries[parentId].child =
            ids.empty() ? NOSTREAM : BuildSiblingTree(entries, ids, 0, ids.size(), 0, FloorLog2(ids.size()));
    }

    // Small streams go to the mini stream, in directory order.
    DWORD nMiniSectors = 0;
    ULONGLONG nLargeSectors = 0;
    for (OutEntry& e : entries) {
        if (e.type != STGTY_STREAM || e.size == 0)
            continue;
        // A stream of 100 bytes takes 2 mini sectors from the current position. One of 5000 bytes
        // adds 10 regular sectors, and its start is set later, once the tables before it have
        // their places.
        if (e.size < kMiniStreamCutoff) {
            e.start = nMiniSectors;
            nMiniSectors += CeilDiv(e.size, kMiniSectorSize);
        } else {
            nLargeSectors += CeilDiv(e.size, kSectorSize);
        }
    }
    ULONGLONG nMiniStreamBytes = static_cast<ULONGLONG>(nMiniSectors) * kMiniSectorSize;
    DWORD nDirSectors = CeilDiv(entries.size(), kSectorSize / 128);
    DWORD nMiniFatSectors = CeilDiv(nMiniSectors, kSectorSize / 4);
    DWORD nMiniStreamSectors = CeilDiv(nMiniStreamBytes, kSectorSize);
    ULONGLONG nOther = static_cast<ULONGLONG>(nDirSectors) + nMiniFatSectors + nMiniStreamSectors + nLargeSectors;

    // The FAT covers itself and the DIFAT sectors that list it beyond the header's 109.
    DWORD nFat = 0, nDifat = 0;
    // FAT sectors need FAT entries themselves, so the counts are recomputed until they stop
    // changing. With 128 other sectors the first pass gives 1, the second needs 129 entries and
    // gives 2, and the third finds 130 and keeps 2. The counts only grow, so the loop settles.
    for (;;) {
        DWORD f = CeilDiv(nOther + nFat + nDifat, kSectorSize / 4);
        DWORD d = f > kHeaderDifatEntries ? CeilDiv(f - kHeaderDifatEntries, kSectorSize / 4 - 1) : 0;
        if (f == nFat && d == nDifat)
            break;
        nFat = f;
        nDifat = d;
    }
    ULONGLONG nTotal = nOther + nFat + nDifat;
    if (nTotal > MAXREGSECT)
        throw CorruptFile{STG_E_MEDIUMFULL};

    // Entries past the last sector of the file remain marked as free.
    std::vector<DWORD> fat(static_cast<size_t>(nFat) * (kSectorSize / 4), FREESECT);
    DWORD next = 0;
    // Hands out the next run of sectors and links them: three sectors from 5 on become 5 to 6, 6
    // to 7 and 7 to the end. The writing below relies on runs being unbroken.
    auto chain = [&](DWORD nSectors) -> DWORD {
        if (nSectors == 0)
            return ENDOFCHAIN;
        DWORD first = next;
        for (DWORD i = 0; i < nSectors; ++i, ++next)
            fat[next] = i + 1 < nSectors ? next + 1 : ENDOFCHAIN;
        return first;
    };
    DWORD firstFat = next;
    // FAT and DIFAT sectors get markers instead of links, since they are found through the header
    // and not by following a chain.
    for (DWORD i = 0; i < nFat; ++i)
        fat[next++] = FATSECT;
    DWORD firstDifat = nDifat ? next : ENDOFCHAIN;
    for (DWORD i = 0; i < nDifat; ++i)
        fat[next++] = DIFSECT;
    DWORD firstDir = chain(nDirSectors);
    DWORD firstMiniFat = chain(nMiniFatSectors);
    DWORD firstMiniStream = chain(nMiniStreamSectors);
    // The root has no data of its own; its start and size describe the mini stream.
    entries[0].start = firstMiniStream;
    entries[0].size = static_cast<DWORD>(nMiniStreamBytes);
    // Large streams take the rest in directory order. The sizes are rounded as in the count above,
    // so the runs end exactly at the total.
    for (OutEntry& e : entries)
        if (e.type == STGTY_STREAM && e.size >= kMiniStreamCutoff)
            e.start = chain(CeilDiv(e.size, kSectorSize));
        else if (e.type == STGTY_STREAM && e.size == 0)
            e.start = ENDOFCHAIN;

    // The extra sector is the header. Starting from zeros also settles the unused ends of sectors
    // and the fields that are not set below.
    std::vector<BYTE> out(static_cast<size_t>(nTotal + 1) * kSectorSize, 0);
    auto sector = [&](DWORD s) { return out.data() + static_cast<size_t>(s + 1) * kSectorSize; };

    BYTE* h = out.data();
    std::memcpy(h, kSignature, 8);
    Put16(h + 0x18, 0x003E);
    // Version 3, sector shift 9 and mini sector shift 6 are a combination that ReadHeader accepts,
    // at the same offsets.
    Put16(h + 0x1A, 3);
    Put16(h + 0x1C, 0xFFFE);
    Put16(h + 0x1E, 9);
    Put16(h + 0x20, 6);
    Put32(h + 0x2C, nFat);
    Put32(h + 0x30, firstDir);
    Put32(h + 0x38, kMiniStreamCutoff);
    Put32(h + 0x3C, firstMiniFat);
    Put32(h + 0x40, nMiniFatSectors);
    Put32(h + 0x44, firstDifat);
    Put32(h + 0x48, nDifat);
    for (DWORD i = 0; i < kHeaderDifatEntries; ++i)
        Put32(h + 0x4C + 4 * i, i < nFat ? firstFat + i : FREESECT);
    for (DWORD d = 0; d < nDifat; ++d) {
        BYTE* p = sector(firstDifat + d);
        for (DWORD i = 0; i < kSectorSize / 4 - 1; ++i) {
            // The first DIFAT sector starts with FAT sector 109 and the second with 109 + 127 =
            // 236; slots beyond the last FAT sector are marked free.
            DWORD k = kHeaderDifatEntries + d * (kSectorSize / 4 - 1) + i;
            Put32(p + 4 * i, k < nFat ? firstFat + k : FREESECT);
        }
        Put32(p + kSectorSize - 4, d + 1 < nDifat ? firstDifat + d + 1 : ENDOFCHAIN);
    }
    // A sector holds 128 entries, so entry 200 is slot 72 of the second FAT sector.
    for (size_t i = 0; i < fat.size(); ++i)
        Put32(sector(firstFat + static_cast<DWORD>(i / 128)) + 4 * (i % 128), fat[i]);

    for (size_t i = 0; i < nDirSectors * (kSectorSize / 128); ++i) {
        BYTE* p = sector(firstDir + static_cast<DWORD>(i / 4)) + 128 * (i % 4);
        // The directory fills whole sectors. Spare entries keep type 0, which the reader takes as
        // unused, but need their links set, because 0 would name the root.
        if (i >= entries.size()) {
            Put32(p + 68, NOSTREAM);
            Put32(p + 72, NOSTREAM);
            Put32(p + 76, NOSTREAM);
            continue;
        }
        const OutEntry& e = entries[i];
        for (size_t k = 0; k < e.name.size(); ++k)
            Put16(p + 2 * k, e.name[k]);
        // Counts bytes and includes the terminator, as ReadDirectory expects; the terminator
        // itself is already zero.
        Put16(p + 64, static_cast<WORD>(2 * (e.name.size() + 1)));
        p[66] = e.type;
        p[67] = e.color;
        Put32(p + 68, e.left);
        Put32(p + 72, e.right);
        Put32(p + 76, e.child);
        std::memcpy(p + 80, e.clsid, 16);
        Put32(p + 96, e.stateBits);
        Put32(p + 100, e.ctime.dwLowDateTime);
        Put32(p + 104, e.ctime.dwHighDateTime);
        Put32(p + 108, e.mtime.dwLowDateTime);
        Put32(p + 112, e.mtime.dwHighDateTime);
        Put32(p + 116, e.start);
        Put32(p + 120, e.size);
    }

    // Mini FAT and mini stream, then the large streams, each in its own run of sectors.
    std::vector<DWORD> miniFat(static_cast<size_t>(nMiniFatSectors) * (kSectorSize / 4), FREESECT);
    for (const OutEntry& e : entries) {
        if (e.type != STGTY_STREAM || e.size == 0)
            continue;
        if (e.size < kMiniStreamCutoff) {
            DWORD n = CeilDiv(e.size, kMiniSectorSize);
            // Links follow each other as in the regular FAT, since every small stream was given an
            // unbroken run of mini sectors.
            for (DWORD i = 0; i < n; ++i)
                miniFat[e.start + i] = i + 1 < n ? e.start + i + 1 : ENDOFCHAIN;
            size_t offset = static_cast<size_t>(e.start) * kMiniSectorSize;
            // The mini stream's sectors are consecutive, so a mini sector's place is a plain
            // offset from the first; one copy may cross sector boundaries.
            std::memcpy(sector(firstMiniStream) + offset, e.data->data(), e.size);
        } else {
            std::memcpy(sector(e.start), e.data->data(), e.size);
        }
    }
    for (size_t i = 0; i < miniFat.size(); ++i)
        Put32(sector(firstMiniFat + static_cast<DWORD>(i / 128)) + 4 * (i % 128), miniFat[i]);
    return out;
}

// ---------------------------------------------------------------------------------------------
// CCompoundFile

CCompoundFile::CCompoundFile() = default;

CCompoundFile::~CCompoundFile() = default;

BOOL CCompoundFile::Create(LPCTSTR lpszPath, COleException* pError)
{
    // What was open before is dropped without being saved, even if the new path turns out to be
    // empty. Nothing is created on disk until Commit.
    Close();
    if (!lpszPath || !*lpszPath) {
        SetError(pError, STG_E_PATHNOTFOUND);
        return FALSE;
    }
    m_pRoot.reset(new COleStorage(nullptr, "Root Entry"));
    m_strPath = lpszPath;
    return TRUE;
}

BOOL CCompoundFile::Open(LPCTSTR lpszPath, COleException* pError)
{
    Close();
    CFile file;
    CFileException fe;
    if (!file.Open(lpszPath, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
        SetError(pError, COleException::Process(&fe));
        return FALSE;
    }
    if (!Load(&file, pError))
        return FALSE;
    // Set after Load, because Load starts with Close, which empties the path.
    m_strPath = lpszPath;
    return TRUE;
}

BOOL CCompoundFile::Load(CFile* pFile, COleException* pError)
{
    Close();
    std::vector<BYTE> bytes;
    try {
        ULONGLONG n = pFile->GetLength();
        // Larger files are beyond what a document of this program holds in memory.
        if (n > (1ULL << 31)) {
            SetError(pError, STG_E_INSUFFICIENTMEMORY);
            return FALSE;
        }
        bytes.resize(static_cast<size_t>(n));
        pFile->SeekToBegin();
        if (pFile->Read(bytes.data(), static_cast<UINT>(n)) != n) {
            SetError(pError, STG_E_READFAULT);
            return FALSE;
        }
    } catch (CException* e) {
        // Process answers with a write fault for causes it has no code for; while reading, that is
        // reported as a read fault.
        SetError(pError, COleException::Process(e) == STG_E_WRITEFAULT ? STG_E_READFAULT : COleException::Process(e));
        e->Delete();
        return FALSE;
    } catch (std::bad_alloc&) {
        SetError(pError, STG_E_INSUFFICIENTMEMORY);
        return FALSE;
    }
    return Load(bytes.data(), bytes.size(), pError);
}

BOOL CCompoundFile::Load(const BYTE* pData, size_t nSize, COleException* pError)
{
    Close();
    // The tree is built aside and becomes the file's root only when complete. After a failure this
    // object is closed, since the old content went at the start.
    std::unique_ptr<COleStorage> root(new COleStorage(nullptr, "Root Entry"));
    try {
        Reader reader(pData, nSize);
        // The callbacks append elements directly instead of calling CreateStorage, which would
        // search for the name each time and set the current time. BuildTree has already checked
        // names, duplicates and depth.
        reader.Read(
            root.get(),
            [](COleStorage* pParent, const CString& name, const DirEntry& e) {
                COleStorage::Element el;
                el.strName = name;
                el.nType = STGTY_STORAGE;
                el.pStorage.reset(new COleStorage(pParent, name));
                el.pStorage->SetClass(e.clsid);
                el.pStorage->m_dwStateBits = e.stateBits;
                el.ftCreated = e.ctime;
                el.ftModified = e.mtime;
                COleStorage* p = el.pStorage.get();
                pParent->m_elements.push_back(std::move(el));
                return p;
            },
            [](COleStorage* pParent, const CString& name) {
                COleStorage::Element el;
                el.strName = name;
                el.nType = STGTY_STREAM;
                el.pStream = std::make_shared<COleStreamData>();
                el.ftCreated = el.ftModified = FILETIME{0, 0};
                auto p = el.pStream;
                pParent->m_elements.push_back(std::move(el));
                return p;
            });
        root->SetClass(reader.RootEntry().clsid);
        root->m_dwStateBits = reader.RootEntry().stateBits;
    } catch (CorruptFile& c) {
        SetError(pError, c.sc);
        return FALSE;
    } catch (std::bad_alloc&) {
        SetError(pError, STG_E_INSUFFICIENTMEMORY);
        return FALSE;
    }
    m_pRoot = std::move(root);
    return TRUE;
}

BOOL CCompoundFile::Commit(COleException* pError)
{
    // Without a path, as after a Load from memory, this fails with STG_E_INVALIDFUNCTION.
    return SaveAs(m_strPath, pError);
}

BOOL CCompoundFile::SaveAs(LPCTSTR lpszPath, COleException* pError)
{
    if (!m_pRoot || !lpszPath || !*lpszPath) {
        SetError(pError, STG_E_INVALIDFUNCTION);
        return FALSE;
    }
    std::vector<BYTE> bytes;
    try {
        // The image is finished in memory before the disk is touched, so a failure here leaves no
        // trace in the folder.
        bytes = Serialize();
    } catch (CorruptFile& c) {
        SetError(pError, c.sc);
        return FALSE;
    } catch (std::bad_alloc&) {
        SetError(pError, STG_E_INSUFFICIENTMEMORY);
        return FALSE;
    }

    // Write beside the real file (through a link, if the path is one), then rename over it.
    std::error_code ec;
    std::filesystem::path target(lpszPath);
    // Resolves links, because a rename onto a link would replace the link and leave the file
    // behind it unchanged.
    std::filesystem::path real = std::filesystem::exists(target, ec) ? std::filesystem::canonical(target, ec) : target;
    if (ec)
        real = target;
    std::filesystem::path dir = real.parent_path();
    // The temporary file goes in the target's own folder, as a rename does not work across file
    // systems.
    std::string tmpl = (dir.empty() ? std::filesystem::path(".") : dir).string() + "/." +
                       real.filename().string() + ".XXXXXX";
    // mkostemp writes the chosen name into its argument, so it needs a buffer of its own that can
    // be changed.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(pError, errno == ENOENT ? STG_E_PATHNOTFOUND : ScodeFromErrno(errno));
        return FALSE;
    }
    struct stat st;
    mode_t mode;
    // mkostemp creates a file that only its owner can use. The new file takes the mode of the one
    // it replaces or, if there is none, the usual mode for new files.
    if (::stat(real.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 turns
        // 0666 into 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    size_t done = 0;
    int err = 0;
    // write may take only part of the data, so the loop goes on from where it stopped and repeats
    // a call that a signal broke off. A result of 0 counts as a full disk.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data must be on the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (!err && ::fsync(fd) != 0)
        err = errno;
    // The descriptor is closed in any case, but an earlier error is the one reported.
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(name.data(), real.c_str()) != 0)
        err = errno;
    // The target is untouched until the rename succeeds, so on an error only the temporary file
    // has to go.
    if (err) {
        ::unlink(name.data());
        SetError(pError, ScodeFromErrno(err));
        return FALSE;
    }
    m_strPath = lpszPath;
    return TRUE;
}

void CCompoundFile::Close()
{
    m_pRoot.reset();
    m_strPath.Empty();
}

// Looks at the first 8 bytes only. TRUE does not promise that Open will succeed, and a short or
// unreadable file gives FALSE.
BOOL CCompoundFile::IsStorageFile(LPCTSTR lpszPath)
{
    CFile file;
    if (!file.Open(lpszPath, CFile::modeRead | CFile::shareDenyNone))
        return FALSE;
    BYTE sig[8];
    try {
        return file.Read(sig, 8) == 8 && std::memcmp(sig, kSignature, 8) == 0;
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    }
}

// ---------------------------------------------------------------------------------------------
// COleStreamFile

COleStreamFile::COleStreamFile() : m_nPosition(0), m_bWrite(FALSE) {}

COleStreamFile::~COleStreamFile() = default;

BOOL COleStreamFile::CreateStream(LPSTORAGE lpStorage, LPCTSTR lpszStreamName, UINT nOpenFlags,
                                  CFileException* pError)
{
    Abort();
    // An existing stream is replaced by a new, empty one. Streams already open on the old one keep
    // its bytes to themselves.
    std::shared_ptr<COleStreamData> data = lpStorage ? lpStorage->CreateStreamData(lpszStreamName) : nullptr;
    if (!data) {
        if (pError) {
            pError->m_cause = CFileException::badPath;
            pError->m_lOsError = 123;   // ERROR_INVALID_NAME
            pError->m_strFileName = lpszStreamName;
        }
        return FALSE;
    }
    m_pData = data;
    m_nPosition = 0;
    // The low two bits hold the access mode. Write and SetLength check this flag; Read works in
    // every mode.
    m_bWrite = (nOpenFlags & 3) != modeRead;
    m_strFileName = lpszStreamName;
    return TRUE;
}

BOOL COleStreamFile::OpenStream(LPSTORAGE lpStorage, LPCTSTR lpszStreamName, UINT nOpenFlags,
                                CFileException* pError)
{
    Abort();
    std::shared_ptr<COleStreamData> data = lpStorage ? lpStorage->OpenStreamData(lpszStreamName) : nullptr;
    // With modeCreate a missing stream is made, but an element of this name that is a storage is
    // replaced too, as OpenStreamData finds no stream there.
    if (!data && lpStorage && (nOpenFlags & modeCreate))
        return CreateStream(lpStorage, lpszStreamName, nOpenFlags, pError);
    if (!data) {
        if (pError) {
            pError->m_cause = CFileException::fileNotFound;
            pError->m_lOsError = 2;
            pError->m_strFileName = lpszStreamName;
        }
        return FALSE;
    }
    m_pData = data;
    m_nPosition = 0;
    m_bWrite = (nOpenFlags & 3) != modeRead;
    m_strFileName = lpszStreamName;
    // Empties the shared bytes in place, so other streams open on the same data see it empty as
    // well.
    if (m_bWrite && (nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate))
        m_pData->bytes.clear();
    return TRUE;
}

BOOL COleStreamFile::Open(LPCTSTR lpszFileName, UINT, CFileException* pError)
{
    // A stream lives in a storage; it is opened with OpenStream, never by a path.
    if (pError) {
        pError->m_cause = CFileException::generic;
        pError->m_lOsError = 1;   // ERROR_INVALID_FUNCTION
        pError->m_strFileName = lpszFileName;
    }
    return FALSE;
}

UINT COleStreamFile::Read(void* lpBuf, UINT nCount)
{
    if (!m_pData)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName);
    const std::vector<BYTE>& b = m_pData->bytes;
    // The position may lie past the end after a Seek or a shorter SetLength; that reads as the end
    // of the stream.
    if (m_nPosition >= b.size())
        return 0;
    size_t n = std::min<size_t>(nCount, b.size() - m_nPosition);
    std::memcpy(lpBuf, b.data() + m_nPosition, n);
    m_nPosition += n;
    return static_cast<UINT>(n);
}

void COleStreamFile::Write(const void* lpBuf, UINT nCount)
{
    if (!m_pData)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName);
    if (!m_bWrite)
        AfxThrowFileException(CFileException::accessDenied, 5, m_strFileName);
    if (nCount == 0)
        return;
    // Added in 64 bits, so the test against the 32-bit size of a directory entry cannot be fooled
    // by a wrapped sum.
    ULONGLONG end = static_cast<ULONGLONG>(m_nPosition) + nCount;
    if (end > 0xFFFFFFFFULL)
        AfxThrowFileException(CFileException::diskFull, 112, m_strFileName);
    std::vector<BYTE>& b = m_pData->bytes;
    try {
        // Growing fills the gap with zeros: writing 5 bytes at position 20 of a 10-byte stream
        // gives 25 bytes, with 10 to 19 zero.
        if (end > b.size())
            b.resize(static_cast<size_t>(end));
    } catch (std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    std::memcpy(b.data() + m_nPosition, lpBuf, nCount);
    m_nPosition = static_cast<size_t>(end);
}

ULONGLONG COleStreamFile::Seek(LONGLONG lOff, UINT nFrom)
{
    if (!m_pData)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName);
    // An unknown origin gives -1 and so fails as a bad seek below.
    long long base = nFrom == begin ? 0
                     : nFrom == current ? static_cast<long long>(m_nPosition)
                     : nFrom == end ? static_cast<long long>(m_pData->bytes.size()) : -1;
    // Going past the end is allowed and does not grow the stream; a later Write does that.
    if (base < 0 || base + lOff < 0 || base + lOff > 0xFFFFFFFFLL)
        AfxThrowFileException(CFileException::badSeek, 131, m_strFileName);
    m_nPosition = static_cast<size_t>(base + lOff);
    return m_nPosition;
}

ULONGLONG COleStreamFile::GetPosition() const
{
    return m_nPosition;
}

ULONGLONG COleStreamFile::GetLength() const
{
    return m_pData ? m_pData->bytes.size() : 0;
}

void COleStreamFile::SetLength(ULONGLONG dwNewLen)
{
    if (!m_pData)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName);
    if (!m_bWrite)
        AfxThrowFileException(CFileException::accessDenied, 5, m_strFileName);
    if (dwNewLen > 0xFFFFFFFFULL)
        AfxThrowFileException(CFileException::diskFull, 112, m_strFileName);
    try {
        // Growing adds zeros. The position stays where it is, even if the stream now ends before
        // it.
        m_pData->bytes.resize(static_cast<size_t>(dwNewLen));
    } catch (std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

// Written bytes are in the tree at once, so there is nothing to flush; they reach the disk when
// the compound file is saved.
void COleStreamFile::Flush() {}

void COleStreamFile::Close()
{
    // Gives up this object's share of the bytes, which live on in the storage. The name is kept
    // for the messages of later errors.
    m_pData.reset();
    m_nPosition = 0;
    m_bWrite = FALSE;
}

void COleStreamFile::Abort()
{
    Close();
}
