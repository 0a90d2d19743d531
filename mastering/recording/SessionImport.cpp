/*
 * Reads one session of a disc into a tree of CFileNode objects, taking names from the Joliet
 * hierarchy where a record can be matched to its ISO one. ImportSessionTree runs a SessionWalk,
 * which checks the volume descriptors and then follows the ISO path table folder by folder: read
 * the directory, pair it with its Joliet twin, make nodes and hang them into the tree. A folder's
 * node and Joliet extent are noted while its parent is handled, so parents have to come first in
 * the table. Damaged structures travel as exceptions and become a message in ImportSessionTree.
 */
#include "mastering/recording/SessionImport.h"

#include "mastering/model/ModelIds.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/recording/RecordingIds.h"
#include "platform/win32/wintime.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kBlock = 2048;
// A descriptor set longer than this is not a volume's.
constexpr DWORD kMaxDescriptors = 64;
// 65535 path-table records of the longest identifier.
constexpr DWORD kMaxPathTableBytes = 65535u * (8 + 256);
// Blocks per ReadBlocks call: 16 blocks are 32768 bytes.
constexpr WORD kReadChunk = 16;
// 33 fixed bytes and an identifier of at least one byte.
constexpr int kMinRecord = 34;

// Built byte by byte, so neither alignment nor the host's byte order matters. Each byte is widened
// before its shift, which keeps a top byte of 0x80 or more out of the sign bit. The bytes 00 08 00
// 00 give 2048.
DWORD Le32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

WORD Le16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | p[1] << 8);
}

BOOL IsDescriptor(const BYTE* b)
{
    return std::memcmp(b + 1, "CD001", 5) == 0;
}

// Why a session cannot be read as it stands; shown as the message's second argument.
struct Damaged {
    // Not owned: it has to outlive the throw, which the string literals used here do.
    const char* why;
};
// A read of the disc failed; such failures are not reported.
struct ReadFailed {};

// Code page text (UTF-8) of a UCS-2 big-endian identifier; a unit of a surrogate pair or a
// control character becomes '_'.
std::string Ucs2Name(const BYTE* p, int bytes)
{
    std::string out;
    // Takes two bytes at a time; an odd last byte is ignored.
    for (int i = 0; i + 1 < bytes; i += 2) {
        const unsigned u = static_cast<unsigned>(p[i]) << 8 | p[i + 1];
        if (u < 0x20 || (u >= 0xD800 && u <= 0xDFFF))
            out += '_';
        else if (u < 0x80)
            out += static_cast<char>(u);
        else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // Three bytes from 0x800 up: 0x20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// A name the layout can hold: cut at its version, no path separators, no control characters.
std::string LayoutName(std::string name, bool file)
{
    // The version goes first, so that the dot before it becomes the last character: "NAME.;1"
    // turns into "NAME." and then "NAME", while "README.TXT;1" keeps its extension.
    const size_t semi = name.rfind(';');
    if (semi != std::string::npos)
        name.erase(semi);
    // An ISO file without an extension is recorded "NAME."; the dot is no part of its name.
    if (file && !name.empty() && name.back() == '.')
        name.pop_back();
    for (char& c : name)
        if (c == '\\' || c == '/' || (static_cast<unsigned char>(c) < 0x20))
            c = '_';
    // These names would point at the folder itself or its parent. Emptied, they make Run skip the
    // record.
    if (name == "." || name == "..")
        name.clear();
    return name;
}

struct DirRecord {
    DWORD extent = 0;
    DWORD length = 0;
    BYTE flags = 0;
    // Year since 1900, month, day, hour, minute, second, as ISO 9660 records them; the time zone
    // byte that follows is left out.
    BYTE date[6] = {};
    std::string name;   // empty for the folder itself and its parent
    bool self = false;
    bool parent = false;
    bool Folder() const { return (flags & 0x02) != 0; }
};

// Reads up to 33 + r[32] bytes, which the caller must have in its buffer. Directory checks this
// for each record; a root record at offset 156 of a descriptor ends at 156 + 33 + 255 = 444 at the
// latest, well inside the block.
DirRecord ParseRecord(const BYTE* r, bool joliet)
{
    DirRecord d;
    d.extent = Le32(r + 2);
    d.length = Le32(r + 10);
    std::memcpy(d.date, r + 18, 6);
    d.flags = r[25];
    const int idLen = r[32];
    const BYTE* id = r + 33;
    // A one-byte identifier of 0 is the folder itself and 1 its parent, in both hierarchies. This
    // is tested before decoding, because such an identifier is no UCS-2 text.
    if (idLen == 1 && id[0] <= 1) {
        d.self = id[0] == 0;
        d.parent = id[0] == 1;
        return d;
    }
    const std::string raw = joliet ? Ucs2Name(id, idLen) : std::string(reinterpret_cast<const char*>(id), idLen);
    d.name = LayoutName(raw, !d.Folder());
    return d;
}

// The name is the raw identifier and serves just for the message about a folder that was not
// found; the tree takes its names from the directory records.
struct PathEntry {
    std::string name;
    DWORD extent;
};

class SessionWalk {
public:
    SessionWalk(CDiscBlockReader& disc, const SESSION_SPAN& span, CSessionImportObserver& obs)
        : m_disc(disc), m_span(span), m_obs(obs)
    {
    }

    int Run(CFileNode* root);

private:
    // Reads blocks that must lie in the session; FALSE on a failed read.
    BOOL Read(DWORD first, DWORD count, BYTE* buffer);
    const std::vector<DirRecord>* Directory(DWORD extent, bool joliet);
    std::vector<PathEntry> PathTable(const BYTE* pvd);
    // The Joliet records that go with the ISO records of a folder, by index into iso.
    std::vector<const DirRecord*> Pair(const std::vector<DirRecord>& iso, const std::vector<DirRecord>* joliet);
    std::vector<DWORD> Signature(DWORD extent, bool joliet);
    CFileNode* MakeNode(const DirRecord& r, const DirRecord* j);
    CFileNode* Adopt(CFileNode* folder, CFileNode* node);

    CDiscBlockReader& m_disc;
    const SESSION_SPAN& m_span;
    CSessionImportObserver& m_obs;
    // Parsed directories by extent, one map per hierarchy. Entries are not removed during the
    // walk, so the pointers that Directory returns, and the record pointers Pair takes from them,
    // stay valid.
    std::map<DWORD, std::unique_ptr<std::vector<DirRecord>>> m_isoDirs, m_jolietDirs;
    std::map<DWORD, CFileNode*> m_folders;     // ISO extent -> its folder node
    std::map<DWORD, DWORD> m_jolietOf;         // ISO extent -> Joliet extent of the same folder
    std::map<CFileNode*, int> m_depth;
    std::set<CFileNode*> m_mine;               // the nodes this session made or took over
    DWORD m_nodes = 0;
    // Counts the records of both hierarchies together, hence a limit of twice the node limit.
    DWORD m_recordsRead = 0;
};

BOOL SessionWalk::Read(DWORD first, DWORD count, BYTE* buffer)
{
    // Summed in 64 bits: in 32 bits a start or count near the top of the range could wrap round
    // and pass the check.
    const ULONGLONG end = static_cast<ULONGLONG>(m_span.dwStart) + m_span.dwLength;
    if (first < m_span.dwStart || static_cast<ULONGLONG>(first) + count > end)
        throw Damaged{"a structure lies outside the session"};
    for (DWORD done = 0; done < count;) {
        const WORD n = static_cast<WORD>(std::min<DWORD>(kReadChunk, count - done));
        if (!m_disc.ReadBlocks(first + done, buffer + static_cast<size_t>(done) * kBlock, n))
            return FALSE;
        done += n;
    }
    return TRUE;
}

// Returns the cached records of the directory at this extent, reading them on first use. Null
// means a failed read; a malformed directory throws Damaged instead. Nothing enters the cache
// until the whole directory has been parsed.
const std::vector<DirRecord>* SessionWalk::Directory(DWORD extent, bool joliet)
{
    auto& cache = joliet ? m_jolietDirs : m_isoDirs;
    auto it = cache.find(extent);
    if (it != cache.end())
        return it->second.get();
    BYTE block[kBlock];
    if (!Read(extent, 1, block))
        return nullptr;
    if (block[0] < kMinRecord)
        throw Damaged{"a directory does not start with its own record"};
    // The first record describes the directory itself, so its length field gives the size of the
    // whole. That is why an extent alone is enough to read a directory.
    const DWORD length = Le32(block + 10);
    // 2048 bytes give 1 block and 2049 give 2; a length of 0 still reads the block already at
    // hand.
    const DWORD blocks = length ? (length - 1) / kBlock + 1 : 1;
    if (blocks > m_span.dwLength)
        throw Damaged{"a directory is larger than the session"};
    auto records = std::make_unique<std::vector<DirRecord>>();
    for (DWORD b = 0; b < blocks; ++b) {
        if (b > 0 && !Read(extent + b, 1, block))
            return nullptr;
        for (DWORD off = 0; off < kBlock;) {
            const DWORD len = block[off];
            // Records do not cross a block boundary. A zero length byte means the rest of this
            // block is padding, and the next block goes on with further records.
            if (len == 0)
                break;
            // The record must hold its fixed part, end within the block and contain its
            // identifier. At offset 2000 a length of 60 would end at 2060, past 2048, and is
            // refused.
            if (len < kMinRecord || off + len > kBlock || 33u + block[off + 32] > len)
                throw Damaged{"a directory record does not fit its length"};
            if (++m_recordsRead > kMaxImportNodes * 2)
                throw Damaged{"too many directory records"};
            records->push_back(ParseRecord(block + off, joliet));
            off += len;
        }
    }
    return cache.emplace(extent, std::move(records)).first->second.get();
}

std::vector<PathEntry> SessionWalk::PathTable(const BYTE* pvd)
{
    const DWORD size = Le32(pvd + 132);
    DWORD location = Le32(pvd + 140);
    // A location below the session's start is taken as counted from that start: with a start of
    // 10000, block 19 means 10019.
    if (location < m_span.dwStart)
        location += m_span.dwStart;
    // The smallest table is a root record alone: 8 fixed bytes, a one-byte identifier and a pad
    // byte.
    if (size < 10 || size > kMaxPathTableBytes)
        throw Damaged{"the path table size is out of range"};
    const DWORD blocks = (size - 1) / kBlock + 1;
    // Rounded up to whole blocks, since Read fills whole blocks whatever the table's size.
    std::vector<BYTE> table(static_cast<size_t>(blocks) * kBlock, 0);
    if (!Read(location, blocks, table.data()))
        throw ReadFailed{};
    std::vector<PathEntry> entries;
    for (DWORD pos = 0; pos + 8 <= size;) {
        const BYTE* r = table.data() + pos;
        const DWORD idLen = r[0];
        if (idLen == 0)
            break;
        // An identifier of odd length is followed by a pad byte: 1 character takes 10 bytes, 8
        // take 16 and 11 take 20.
        const DWORD recLen = 8 + idLen + (idLen & 1);
        if (pos + recLen > size)
            throw Damaged{"a path table record runs past the table"};
        // Parents are numbered from 1. While a record is being read its own number is
        // entries.size() + 1, so it may name an earlier folder or itself, as the root does.
        const WORD parent = Le16(r + 6);
        if (entries.size() >= 65535 || parent == 0 || parent > entries.size() + 1)
            throw Damaged{"a path table record names no folder before it"};
        entries.push_back({std::string(reinterpret_cast<const char*>(r + 8), idLen), Le32(r + 2)});
        pos += recLen;
    }
    if (entries.empty())
        throw Damaged{"the path table is empty"};
    return entries;
}

// The sorted extents of a folder's non-empty files, which are the same in both hierarchies because
// both point at the same contents. Empty files are left out, as their extents say nothing about
// contents. A failed read gives an empty list.
std::vector<DWORD> SessionWalk::Signature(DWORD extent, bool joliet)
{
    std::vector<DWORD> sig;
    if (const auto* dir = Directory(extent, joliet))
        for (const DirRecord& r : *dir)
            if (!r.self && !r.parent && !r.Folder() && r.length > 0)
                sig.push_back(r.extent);
    std::sort(sig.begin(), sig.end());
    return sig;
}

std::vector<const DirRecord*> SessionWalk::Pair(const std::vector<DirRecord>& iso,
                                                const std::vector<DirRecord>* joliet)
{
    std::vector<const DirRecord*> out(iso.size(), nullptr);
    if (!joliet)
        return out;
    std::vector<bool> used(joliet->size(), false);
    // Marks the Joliet record as used, so that no two ISO records share one.
    auto take = [&](size_t i, size_t j) {
        out[i] = &(*joliet)[j];
        used[j] = true;
    };
    // Files share their contents: the same extent is the same file. Among files that share one
    // (empty files may), the order of the records decides.
    for (size_t i = 0; i < iso.size(); ++i) {
        if (iso[i].self || iso[i].parent || iso[i].Folder())
            continue;
        for (size_t j = 0; j < joliet->size(); ++j) {
            const DirRecord& r = (*joliet)[j];
            if (!used[j] && !r.self && !r.parent && !r.Folder() && r.extent == iso[i].extent && !r.name.empty()) {
                take(i, j);
                break;
            }
        }
    }
    // Folders have an extent of their own in each hierarchy: they go together when they hold
    // the same files, else when their names agree but for case; a single folder left on each
    // side is the same folder.
    auto folders = [&](auto&& same) {
        // Run once per criterion. Records paired by an earlier pass are skipped, so a weaker
        // criterion fills gaps but does not override a stronger one.
        for (size_t i = 0; i < iso.size(); ++i) {
            if (out[i] || !iso[i].Folder() || iso[i].self || iso[i].parent)
                continue;
            for (size_t j = 0; j < joliet->size(); ++j) {
                const DirRecord& r = (*joliet)[j];
                if (!used[j] && r.Folder() && !r.name.empty() && same(iso[i], r)) {
                    take(i, j);
                    break;
                }
            }
        }
    };
    folders([&](const DirRecord& a, const DirRecord& b) {
        // Folders recorded as "LONGNA~1" and "Long name" go together when both hold files at, say,
        // 500 and 730. An empty signature must not match, or any two folders without files of
        // their own would be paired.
        const std::vector<DWORD> sa = Signature(a.extent, false);
        return !sa.empty() && sa == Signature(b.extent, true);
    });
    folders([](const DirRecord& a, const DirRecord& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) == 0; });
    // li and lj keep the last folder left over on each side, and count for something just when
    // each side has exactly one.
    size_t isoLeft = 0, jolietLeft = 0, li = 0, lj = 0;
    for (size_t i = 0; i < iso.size(); ++i)
        if (!out[i] && iso[i].Folder() && !iso[i].self && !iso[i].parent)
            ++isoLeft, li = i;
    for (size_t j = 0; j < joliet->size(); ++j)
        if (!used[j] && (*joliet)[j].Folder() && !(*joliet)[j].name.empty())
            ++jolietLeft, lj = j;
    if (isoLeft == 1 && jolietLeft == 1)
        take(li, lj);
    return out;
}

// The caller owns the new node until it hands it to Adopt. A differing Joliet name becomes the
// node's name and the ISO name its short name; otherwise the ISO name stands alone.
CFileNode* SessionWalk::MakeNode(const DirRecord& r, const DirRecord* j)
{
    auto* node = new CFileNode;
    if (j && !j->name.empty() && j->name != r.name) {
        node->SetName(j->name.c_str());
        node->SetShortName(r.name.c_str());
    } else {
        node->SetName(r.name.c_str());
    }
    node->m_nNodeNumber = 0;
    node->m_nPriority = PRIORITY_NORMAL;
    node->m_nSizeHigh = 0;
    node->m_nSizeLow = r.length;
    const WORD date = MakeDosDate(r.date[0], r.date[1], r.date[2]);
    const WORD time = MakeDosTime(r.date[3], r.date[4], r.date[5]);
    FILETIME ft{};
    DosDateTimeToFileTime(date, time, &ft);
    node->m_ftCreation = node->m_ftLastAccess = node->m_ftLastWrite = ft;
    // Files and folders from a disc are read-only (0x01); the record's hidden flag adds 0x02.
    node->m_dwAttributes = (r.flags & 0x01) ? 0x03 : 0x01;
    if (r.Folder())
        node->m_dwAttributes |= FILE_ATTRIBUTE_DIRECTORY;
    node->m_nRelBlock = node->m_nAbsBlock = r.extent;
    // 5000 bytes take (4999 / 2048) + 1 = 3 blocks; an empty file takes none.
    node->m_nBlockCount = r.length ? (r.length - 1) / kBlock + 1 : 0;
    node->m_bImported = r.Folder() ? 0 : 1;
    return node;
}

// Puts the node into the folder. An entry of the same name from an earlier session gives way to
// it; a folder stays and takes the new session's record, keeping what it holds. Within one
// session the first of two entries of one name stays (null: the node was dropped).
CFileNode* SessionWalk::Adopt(CFileNode* folder, CFileNode* node)
{
    // From here the node belongs to this method: it is either linked into the folder or deleted.
    // Callers must go on with the returned pointer, which may be the older folder or null.
    if (CFileNode* old = folder->m_Children.FindByName(node->LongName())) {
        if (m_mine.count(old)) {
            delete node;
            return nullptr;
        }
        if (old->IsFolder() && node->IsFolder()) {
            old->m_nRelBlock = old->m_nAbsBlock = node->m_nRelBlock;
            old->m_nSizeLow = node->m_nSizeLow;
            old->m_nBlockCount = node->m_nBlockCount;
            old->m_ftCreation = old->m_ftLastAccess = old->m_ftLastWrite = node->m_ftLastWrite;
            delete node;
            // Counts as this session's own from now on, so a second record of the same name is
            // dropped instead of merged again.
            m_mine.insert(old);
            return old;
        }
        // Nothing of this session points into the earlier entry: it goes with what it holds.
        folder->m_Children.RemoveNode(old);
        old->m_pParent = folder;
        old->DeleteTree(nullptr);
    }
    node->m_pParent = folder;
    folder->m_Children.AddTail(node);
    m_mine.insert(node);
    return node;
}

int SessionWalk::Run(CFileNode* root)
{
    BYTE pvd[kBlock], block[kBlock];
    // The volume descriptors start at the session's 16th block, counted from 0.
    if (!Read(m_span.dwStart + 16, 1, pvd))
        return -1;
    // A session without the signature is not treated as damaged: it gets a message of its own.
    if (!IsDescriptor(pvd)) {
        m_obs.Message(IDS_SESSION_NOT_DATA, CString(), CString());
        return -1;
    }
    if (pvd[0] != 1)
        throw Damaged{"block 16 is not a primary volume descriptor"};
    bool joliet = false;
    DWORD jolietRoot = 0;
    for (DWORD n = 1;; ++n) {
        if (n > kMaxDescriptors)
            throw Damaged{"the volume descriptor set has no terminator"};
        if (!Read(m_span.dwStart + 16 + n, 1, block))
            return -1;
        if (!IsDescriptor(block))
            throw Damaged{"the volume descriptor set has no terminator"};
        // The first descriptor of type 2 supplies the Joliet root and ends the scan; without one,
        // the terminator of type 255 ends it and the ISO names are used.
        if (block[0] == 2) {
            if (block[156] < kMinRecord)
                throw Damaged{"the supplementary descriptor has no root record"};
            joliet = true;
            jolietRoot = Le32(block + 156 + 2);
            break;
        }
        if (block[0] == 255)
            break;
    }

    if (pvd[156] < kMinRecord)
        throw Damaged{"the primary descriptor has no root record"};
    const DirRecord rootRecord = ParseRecord(pvd + 156, false);
    {
        // A throwaway node lets MakeNode convert the root record. The fields are copied one by
        // one, so the caller's root keeps its name and children.
        CFileNode* probe = MakeNode(rootRecord, nullptr);
        root->m_nRelBlock = root->m_nAbsBlock = probe->m_nRelBlock;
        root->m_nSizeLow = probe->m_nSizeLow;
        root->m_nBlockCount = probe->m_nBlockCount;
        root->m_dwAttributes = probe->m_dwAttributes;
        root->m_ftCreation = root->m_ftLastAccess = root->m_ftLastWrite = probe->m_ftLastWrite;
        delete probe;
    }
    // Seeds the maps with the root; other folders enter them when their record is met in a parent
    // directory.
    m_folders[rootRecord.extent] = root;
    m_depth[root] = 0;
    if (joliet)
        m_jolietOf[rootRecord.extent] = jolietRoot;

    const std::vector<PathEntry> table = PathTable(pvd);
    std::map<DWORD, bool> done;
    for (const PathEntry& f : table) {
        if (m_obs.Cancelled())
            return 0;
        // Each extent is walked once, however often the table lists it. This also stops a folder
        // that points back at one of its ancestors.
        if (done[f.extent])
            continue;
        done[f.extent] = true;
        const std::vector<DirRecord>* dir = Directory(f.extent, false);
        if (!dir)
            return -1;
        // No directory handled so far has led to this folder, so there is no node to fill. The
        // user is told and the walk goes on.
        auto at = m_folders.find(f.extent);
        if (at == m_folders.end()) {
            const CString name(LayoutName(f.name, false).c_str());
            m_obs.Message(IDS_FOLDER_NOT_FOUND, name, name);
            continue;
        }
        CFileNode* folder = at->second;
        const std::vector<DirRecord>* jdir = nullptr;
        auto jo = m_jolietOf.find(f.extent);
        if (jo != m_jolietOf.end()) {
            jdir = Directory(jo->second, true);
            if (!jdir)
                return -1;
        }
        const std::vector<const DirRecord*> pairs = Pair(*dir, jdir);
        const int depth = m_depth[folder];
        for (size_t i = 0; i < dir->size(); ++i) {
            const DirRecord& r = (*dir)[i];
            if (r.self || r.parent || r.name.empty())
                continue;
            if (r.Folder() && depth + 1 > kMaxImportDepth)
                throw Damaged{"its folders nest too deep"};
            // Counts records before Adopt sees them, so dropped duplicates and merged folders
            // count towards the limit too.
            if (++m_nodes > kMaxImportNodes)
                throw Damaged{"it holds too many files"};
            // Files of earlier sessions lie before this one; nothing lies past its end.
            if (static_cast<ULONGLONG>(r.extent) + (r.length ? (r.length - 1) / kBlock + 1 : 0) >
                static_cast<ULONGLONG>(m_span.dwStart) + m_span.dwLength)
                throw Damaged{"a file lies past the end of the session"};
            CFileNode* node = Adopt(folder, MakeNode(r, pairs[i]));
            // The returned node may be a folder of an earlier session, and it is the one that
            // later path table entries must fill. emplace keeps the first node noted for an
            // extent.
            if (node && node->IsFolder()) {
                m_folders.emplace(r.extent, node);
                m_depth.emplace(node, depth + 1);
                if (pairs[i])
                    m_jolietOf.emplace(r.extent, pairs[i]->extent);
            }
        }
        m_obs.ReadingFolder(folder == root ? CString("\\") : folder->GetFullPath());
    }
    return 0;
}

} // namespace

// Both results are set before the read, so a failure leaves an empty label and FALSE. For a
// session of 5000 blocks from 10000, a volume size of 4000 fits as counted from the session and
// 14000 as counted from block 0; 16000 fits neither way.
BOOL ReadSessionLabel(CDiscBlockReader& disc, const SESSION_SPAN& span, CString* pstrLabel, BOOL* pbImportable)
{
    BYTE block[kBlock] = {};
    *pbImportable = FALSE;
    pstrLabel->Empty();
    if (!disc.ReadBlocks(span.dwStart + 16, block, 1) || !IsDescriptor(block))
        return FALSE;
    // The identifier is a fixed field of 32 bytes at offset 40, padded at its end; one of blanks
    // alone gives an empty label.
    int n = 32;
    while (n > 0 && (block[40 + n - 1] == ' ' || block[40 + n - 1] == 0))
        --n;
    *pstrLabel = CString(std::string(reinterpret_cast<const char*>(block + 40), static_cast<size_t>(n)).c_str());
    // A multisession writer may count the volume from the disc's block 0 rather than from the
    // session's: either way the volume must end within the session.
    const DWORD volume = Le32(block + 80);
    *pbImportable = volume < span.dwLength || (volume > span.dwStart && volume - span.dwStart < span.dwLength);
    return TRUE;
}

int ImportSessionTree(CDiscBlockReader& disc, const SESSION_SPAN& span, CFileNode* pRoot,
                      CSessionImportObserver& observer)
{
    if (!pRoot)
        return -1;
    SessionWalk walk(disc, span, observer);
    try {
        // Most read failures come back from Run as -1. PathTable returns its entries by value and
        // throws ReadFailed instead, which is caught below without a message and ends in the same
        // -1.
        return walk.Run(pRoot);
    } catch (const Damaged& d) {
        CString number;
        number.Format("%d", span.nNumber);
        observer.Message(IDS_SESSION_DAMAGED, number, d.why);
    } catch (const std::bad_alloc&) {
        observer.Message(IDS_OUT_OF_MEMORY, CString(), CString());
    } catch (const ReadFailed&) {
    }
    return -1;
}
