/*
 * Maps Win32 file, search, handle and drive calls onto Linux system calls, taking paths with '/'
 * as separator. A failing call stores a Win32 code with SetLastError, mostly through Fail, after
 * VxErrorFromErrno or PathError has translated errno. Open files, searches and devices become
 * HandleObject entries made by AddHandle, and later calls fetch them with GetHandle and check
 * their kind before use. A search is a snapshot: FindFirstFileA collects the matching entries at
 * once and FindNextFileA just steps through them. Two tables are shared between threads, the 8.3
 * aliases of folders and the device openers, and each has its own mutex.
 */
#include "platform/win32/files.h"

#include "platform/win32/codepage.h"
#include "platform/win32/src/handles.h"
#include "platform/win32/wintime.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

using vxwin32::AddHandle;
using vxwin32::FindState;
using vxwin32::GetHandle;
using vxwin32::HandleObject;

namespace {

// Folds plain ASCII letters only, whatever the locale. Bytes of multi-byte characters are 0x80 or
// above and pass through unchanged, so folding cannot break them.
char Fold(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Folding keeps the byte count, so strings of different length can be rejected before looking at
// their contents.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

// Listing order: by name ignoring case, then by the exact bytes so that the order is total.
bool ListingLess(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Folding goes to upper case and the comparison is unsigned. So '_' (0x5F) sorts after 'Z'
        // (0x5A), and non-ASCII bytes sort after ASCII ones instead of before them as negative
        // chars.
        const unsigned char x = static_cast<unsigned char>(Fold(a[i])), y = static_cast<unsigned char>(Fold(b[i]));
        if (x != y)
            return x < y;
    }
    // With an equal prefix the shorter name comes first, "AB" before "abc".
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

std::string FoldedCopy(const std::string& s)
{
    std::string out(s);
    for (char& c : out)
        c = Fold(c);
    return out;
}

// The short names taken in one folder, with the next tail worth trying for each stem, so that a
// folder's aliases are made in time linear in its size even when every name shares a prefix.
struct ShortNameSet {
    // Holds folded copies, so Add and Has must both go through FoldedCopy; a raw insert of a
    // lower-case name would not be found again.
    std::unordered_set<std::string> folded;
    // The tail number at which the search for a stem resumes. A fresh entry is 0, which
    // MakeShortAliasIn raises to 1.
    std::unordered_map<std::string, unsigned> nextTail;

    void Add(const std::string& shortName) { folded.insert(FoldedCopy(shortName)); }
    bool Has(const std::string& candidate) const { return folded.count(FoldedCopy(candidate)) != 0; }
};

std::string MakeShortAliasIn(const std::string& longName, ShortNameSet& taken);

bool IsShortNameChar(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminating zero of the list, so a zero byte has to be excluded
    // separately. Lower-case letters are not accepted; callers that allow them fold first.
    return std::strchr("$%'-_@~`!(){}^#&", c) != nullptr && c != 0;
}

// Lets a BOOL function set its error and return FALSE in one statement. The argument is worked out
// before the call, so errno can be read inside it.
bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// ENOENT means the file when its folder exists and the path when it does not.
DWORD MissingError(const std::string& path)
{
    // An empty folder means a bare name, which lies in the current folder, so only the file can be
    // what is missing. For "/a/b/c" the answer depends on whether "/a/b" is a folder.
    const std::string folder = VxPathFolder(path);
    struct stat st;
    if (folder.empty() || (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

// Takes errno as a value because MissingError calls stat, which may change the global one. ENOENT
// is the one code that needs the path to be translated.
DWORD PathError(int err, const std::string& path)
{
    if (err == ENOENT)
        return MissingError(path);
    return VxErrorFromErrno(err);
}

// One listing entry in neutral form. StatEntry and DotEntry fill it and ToFindData turns it into
// the Win32 layout; an empty alias means there is no short name to report.
struct Entry {
    std::string name;
    std::string alias;
    DWORD attributes = 0;
    FILETIME creation{}, access{}, write{};
    uint64_t size = 0;
};

// Derives attributes from what a Unix file has. Read-only reflects the owner's write bit, not
// whether this process may write, which matches what SetFileAttributesA changes. Hidden comes from
// a leading dot, with "." and ".." excepted.
DWORD AttributesOf(mode_t mode, const std::string& name)
{
    DWORD a = S_ISDIR(mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(mode & S_IWUSR))
        a |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        a |= FILE_ATTRIBUTE_HIDDEN;
    return a;
}

FILETIME FromStatx(const struct statx_timestamp& t)
{
    return VxFileTimeFromUnix(t.tv_sec, t.tv_nsec);
}

// Missing means the first lookup of the name failed; Skip means the name is there but must not be
// listed. FindFirstFileA tries 8.3 aliases after Missing but not after Skip.
enum class StatOutcome { Ok, Missing, Skip };

// Looks an entry up the way listings show it. Links are followed; with skipFolderLinks a link to a
// folder is left out, and so is anything that is neither a file nor a folder.
StatOutcome StatEntry(int dirFd, const char* name, const std::string& shownName, bool skipFolderLinks, Entry* out)
{
    struct statx sx;
    // The first lookup does not follow links, so that a dangling link can be told from a name that
    // does not exist.
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return StatOutcome::Missing;
    const bool link = S_ISLNK(sx.stx_mode);
    // The second lookup overwrites sx, so from here on the type, size and times are those of the
    // link's target.
    if (link && statx(dirFd, name, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return StatOutcome::Skip; // dangling
    if (link && skipFolderLinks && S_ISDIR(sx.stx_mode))
        return StatOutcome::Skip;
    if (!S_ISDIR(sx.stx_mode) && !S_ISREG(sx.stx_mode))
        return StatOutcome::Skip;
    // The alias field is left as it was; callers that reuse an Entry must set it themselves.
    out->name = shownName;
    out->attributes = AttributesOf(sx.stx_mode, shownName);
    out->write = FromStatx(sx.stx_mtime);
    out->access = FromStatx(sx.stx_atime);
    // Not every filesystem records a birth time. The mask tells whether the kernel supplied one,
    // and otherwise the write time stands in.
    out->creation = (sx.stx_mask & STATX_BTIME) ? FromStatx(sx.stx_btime) : out->write;
    out->size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
    return StatOutcome::Ok;
}

void ToFindData(const Entry& e, WIN32_FIND_DATAA* fd)
{
    // Clearing the whole structure first also supplies the terminators: the copies below stop one
    // byte short of each array, so a name that is too long is cut but stays zero-terminated.
    std::memset(fd, 0, sizeof *fd);
    fd->dwFileAttributes = e.attributes;
    fd->ftCreationTime = e.creation;
    fd->ftLastAccessTime = e.access;
    fd->ftLastWriteTime = e.write;
    // The 64-bit size is split in two halves: 5 GiB gives high 1 and low 0x40000000.
    fd->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
    fd->nFileSizeLow = static_cast<DWORD>(e.size);
    std::memcpy(fd->cFileName, e.name.c_str(), std::min(e.name.size(), sizeof fd->cFileName - 1));
    std::memcpy(fd->cAlternateFileName, e.alias.c_str(), std::min(e.alias.size(), sizeof fd->cAlternateFileName - 1));
}

// ---- 8.3 aliases of a folder ----

struct FolderStamp {
    // Cheap evidence that a folder is unchanged. Adding, removing or renaming an entry updates the
    // folder's modification time, while device and inode catch a different folder that now sits at
    // the same path.
    dev_t dev = 0;
    ino_t ino = 0;
    long long mtimeNs = 0;
    off_t size = 0;
    bool operator==(const FolderStamp& o) const
    {
        return dev == o.dev && ino == o.ino && mtimeNs == o.mtimeNs && size == o.size;
    }
};

struct AliasTable {
    FolderStamp stamp;
    // In ListingLess order. Because that order is total, two equal sets of names give equal
    // vectors, which is how FolderAliases compares them.
    std::vector<std::string> names; // sorted
    // Keyed by long name. A name that is already a valid short name has no entry, and a name for
    // which no alias could be made has an empty one; AliasIn returns an empty string for both.
    std::unordered_map<std::string, std::string> alias;
};

// Guards the map returned by AliasCache. The tables need no lock once published, because they are
// const and replaced instead of edited.
std::mutex g_aliasMutex;
// Tables are shared, never copied: a listing keeps the one it was given even if the cache
// replaces it meanwhile.
using AliasTablePtr = std::shared_ptr<const AliasTable>;

// Call with g_aliasMutex held and keep it for as long as the reference is used. The map is
// allocated once and not destroyed, so it still works while static objects are being torn down at
// exit.
std::unordered_map<std::string, AliasTablePtr>& AliasCache()
{
    static auto* cache = new std::unordered_map<std::string, AliasTablePtr>;
    return *cache;
}

// On failure *s keeps the values it had.
bool StampOfFolder(int fd, FolderStamp* s)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s->size = st.st_size;
    return true;
}

// Every name that is its own short name keeps it; the others get aliases in listing order, so
// the same folder always gives the same aliases.
void ComputeAliases(AliasTable* t)
{
    t->alias.clear();
    ShortNameSet taken;
    // Two passes are needed. Real short names are reserved first, so that no alias can collide
    // with a file that sorts later: with "LONGFI~1.TXT" present, "longfilename.txt" gets
    // "LONGFI~2.TXT".
    for (const auto& n : t->names)
        if (VxIsUpperShortName(n))
            taken.Add(n);
    for (const auto& n : t->names) {
        if (VxIsUpperShortName(n))
            continue;
        std::string a = MakeShortAliasIn(n, taken);
        // MakeShortAliasIn does not record its result; without this the next name with the same
        // stem would get the same alias.
        if (!a.empty())
            taken.Add(a);
        t->alias.emplace(n, std::move(a));
    }
}

// Returns the names sorted, without "." and "..", and an empty list when the folder cannot be
// read.
std::vector<std::string> ReadNames(int dirFd)
{
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so the stream gets a duplicate and the caller's
    // dirFd stays open.
    const int dup = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0)
        return names;
    DIR* d = fdopendir(dup);
    if (!d) {
        close(dup);
        return names;
    }
    // A duplicate shares its read position with the original, so an earlier listing through dirFd
    // would otherwise leave this one starting at the end.
    rewinddir(d);
    while (struct dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        // The name must be copied now, since the next readdir may overwrite the buffer.
        names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end(), ListingLess);
    return names;
}

// The folder's sorted names and aliases. With names given (a fresh read) the table is rebuilt
// when they differ; without, a table whose folder is unchanged is reused when it knows the name.
AliasTablePtr FolderAliases(const std::string& key, int dirFd, const std::vector<std::string>* freshNames,
    const std::string& mustKnow)
{
    FolderStamp stamp;
    // When the names are read further down, the stamp is older than they are. A change made in
    // between then shows up as a differing stamp at the next lookup.
    StampOfFolder(dirFd, &stamp);
    // The lock is held while a table is built, so two threads asking for the same folder do not
    // both build it. Nothing called from here may take g_aliasMutex again.
    std::lock_guard<std::mutex> lock(g_aliasMutex);
    auto& cache = AliasCache();
    auto it = cache.find(key);
    if (it != cache.end()) {
        const AliasTable& known = *it->second;
        if (freshNames && known.names == *freshNames) {
            if (!(known.stamp == stamp)) {
                // A folder can be touched and end up with the same names. The aliases are still
                // right then, so a copy with the new stamp is published; the old table may be in
                // use elsewhere and must not be altered. The reference known is not used after the
                // swap, which may free its table.
                auto restamped = std::make_shared<AliasTable>(known);
                restamped->stamp = stamp;
                it->second = restamped;
            }
            return it->second;
        }
        // Timestamps are coarse, so a new entry can appear without a visible change of the stamp.
        // Requiring the name to be known catches that; an upper-case short name is exempt because
        // it has no entry in the map.
        if (!freshNames && known.stamp == stamp &&
            (mustKnow.empty() || known.alias.count(mustKnow) || VxIsUpperShortName(mustKnow)))
            return it->second;
    }
    // Keeps the cache bounded: once it holds 257 folders it is emptied before the next table goes
    // in. Listings still using a dropped table keep it through their own pointer. Clearing
    // invalidates the iterator, so the insertion below goes by key.
    if (cache.size() > 256)
        cache.clear();
    auto t = std::make_shared<AliasTable>();
    t->stamp = stamp;
    t->names = freshNames ? *freshNames : ReadNames(dirFd);
    ComputeAliases(t.get());
    cache[key] = t;
    return t;
}

std::string AliasIn(const AliasTable& t, const std::string& name)
{
    auto it = t.alias.find(name);
    return it == t.alias.end() ? std::string() : it->second;
}

// Splits "folder/pattern"; a bare name lies in the current folder.
void SplitPattern(const std::string& path, std::string* folder, std::string* pattern)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *pattern = path;
    } else {
        *folder = slash == 0 ? "/" : path.substr(0, slash);
        *pattern = path.substr(slash + 1);
    }
}

// Compares the resolved path, so a detour such as "/usr/.." counts as the root where it leads
// there. A folder that cannot be resolved does not.
bool IsFilesystemRoot(const std::string& folder)
{
    char* real = realpath(folder.c_str(), nullptr);
    if (!real)
        return false;
    const bool root = std::strcmp(real, "/") == 0;
    std::free(real);
    return root;
}

// Fills in the "." or ".." entry of a folder. The parent is reached by joining ".." and letting
// the kernel resolve it, so for a linked folder it is the parent of the link's target.
bool DotEntry(const std::string& folder, const char* which, Entry* out)
{
    const std::string path = std::string(which) == "." ? folder : VxPathJoin(folder, "..");
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    out->name = which;
    out->alias.clear();
    out->attributes = AttributesOf(sx.stx_mode, which);
    out->write = FromStatx(sx.stx_mtime);
    out->access = FromStatx(sx.stx_atime);
    out->creation = (sx.stx_mask & STATX_BTIME) ? FromStatx(sx.stx_btime) : out->write;
    out->size = 0;
    return true;
}

// ---- wildcard matching ----

bool GlobMatch(const std::string& p, size_t pi, const std::string& n, size_t ni)
{
    // One backtracking point is enough: once a later '*' is reached, the text before it has been
    // matched as early as possible and going back to an earlier star cannot help. "a*c" on "abcc":
    // the star first takes "b", the first 'c' matches but a 'c' is left over, so the star grows to
    // "bc" and the last 'c' completes the match.
    size_t starP = std::string::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (pi < p.size() && p[pi] == '?') {
            ++pi;
            // '?' and a growing '*' advance by whole characters as VxCharBytes measures them, so
            // neither stops in the middle of a multi-byte character. Literals are compared byte by
            // byte.
            ni += VxCharBytes(n, ni);
        } else if (pi < p.size() && Fold(p[pi]) == Fold(n[ni])) {
            ++pi;
            ++ni;
        } else if (starP != std::string::npos) {
            pi = starP + 1;
            starN += VxCharBytes(n, starN);
            ni = starN;
        } else {
            return false;
        }
    }
    // The name is used up; what remains of the pattern may only be stars, which match nothing.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

// A pattern may hit the alias instead of the name, as on Windows: "*.htm" finds "page.html"
// because its alias is "PAGE~1.HTM".
bool MatchEntry(const std::string& pattern, const Entry& e)
{
    return VxMatchWildcard(pattern, e.name) || (!e.alias.empty() && VxMatchWildcard(pattern, e.alias));
}

// ---- devices ----

std::mutex g_deviceMutex;
// Call with g_deviceMutex held. Keys are upper-cased by UpperAscii, so registration and lookup
// must both apply it.
std::map<std::string, VxDeviceOpener>& DeviceOpeners()
{
    static auto* openers = new std::map<std::string, VxDeviceOpener>;
    return *openers;
}

std::string UpperAscii(std::string s)
{
    for (char& c : s)
        c = Fold(c);
    return s;
}

// "\\.\NAME" (or "//./NAME") gives NAME.
bool DeviceName(const char* path, std::string* name)
{
    // The tests run left to right and stop at the first mismatch, so a path shorter than four
    // characters is not read past its terminator. Both separators must be of one kind; "\\./" is
    // no device prefix.
    if ((path[0] == '\\' && path[1] == '\\' && path[2] == '.' && path[3] == '\\') ||
        (path[0] == '/' && path[1] == '/' && path[2] == '.' && path[3] == '/')) {
        *name = path + 4;
        return true;
    }
    return false;
}

// Fetches a handle that must be a plain file, and sets ERROR_INVALID_HANDLE otherwise, so callers
// just return. The shared pointer keeps the object alive during the call even if the handle is
// removed meanwhile.
std::shared_ptr<HandleObject> FileObject(HANDLE h)
{
    auto obj = GetHandle(h);
    if (!obj || obj->kind != HandleObject::Kind::File) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return obj;
}

// ---- mounts ----

struct Mount {
    std::string point;
    std::string type;
    std::string source;
};

// The kernel writes blanks and similar characters in mount fields as a backslash and three octal
// digits. "\040" becomes 0*64 + 4*8 + 0 = 32, a space. A first digit of at most 3 keeps the value
// within one byte.
std::string UnescapeMountField(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3') {
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::vector<Mount> ReadMounts()
{
    std::vector<Mount> mounts;
    // The 'e' in the mode sets close-on-exec. If the list cannot be opened the result is empty,
    // and callers fall back to defaults such as DRIVE_FIXED or "/".
    FILE* f = std::fopen("/proc/self/mountinfo", "re");
    if (!f)
        return mounts;
    // getline allocates and grows this buffer and reuses it for the next line, so one free after
    // the loop is enough.
    char* line = nullptr;
    size_t cap = 0;
    while (getline(&line, &cap, f) > 0) {
        std::vector<std::string> fields;
        const char* p = line;
        while (*p && *p != '\n') {
            while (*p == ' ')
                ++p;
            const char* start = p;
            while (*p && *p != ' ' && *p != '\n')
                ++p;
            if (p > start)
                fields.emplace_back(start, p);
        }
        // id parent dev root point options [optional...] - type source superoptions
        auto dash = std::find(fields.begin(), fields.end(), "-");
        // The number of optional fields varies, so type and source are found relative to the lone
        // dash instead of by a fixed index. Lines without these parts are skipped.
        if (fields.size() < 5 || dash == fields.end() || dash + 2 >= fields.end())
            continue;
        mounts.push_back({UnescapeMountField(fields[4]), *(dash + 1), UnescapeMountField(*(dash + 2))});
    }
    std::free(line);
    std::fclose(f);
    return mounts;
}

// The mount that holds an existing absolute, resolved path (the last one of a stack).
bool MountOf(const std::string& resolved, Mount* out)
{
    const auto mounts = ReadMounts();
    size_t best = 0;
    bool found = false;
    for (const auto& m : mounts) {
        // The character after the prefix must be a slash, or "/mnt/usb" would also claim
        // "/mnt/usb2". The root is tested apart because its point already ends in the slash.
        const bool covers = m.point == "/" || resolved == m.point ||
                            (resolved.compare(0, m.point.size(), m.point) == 0 && resolved.size() > m.point.size() &&
                                resolved[m.point.size()] == '/');
        // The longest point wins. With equal length the later line wins, since a mount placed on
        // top of another hides it and is listed after it.
        if (covers && m.point.size() >= best) {
            best = m.point.size();
            *out = m;
            found = true;
        }
    }
    return found;
}

// Returns the absolute path with links resolved, or an empty string when the path does not exist
// or cannot be reached. Callers use that as their existence test.
std::string Resolve(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string r = real;
    std::free(real);
    return r;
}

// The nearest existing folder at or above the path, resolved.
std::string ResolveExistingAncestor(const std::string& path)
{
    // Each round removes the last component, so "/a/b/new" tries "/a/b/new", "/a/b", "/a" and "/"
    // until one exists. The empty case ends the loop when VxFullPath could not make the path
    // absolute.
    std::string p = VxFullPath(path);
    while (true) {
        std::string r = Resolve(p);
        if (!r.empty())
            return r;
        if (p == "/" || p.empty())
            return "/";
        p = VxPathFolder(p);
    }
}

// Compares the filesystem type exactly. A FUSE filesystem counts as remote only under the subtypes
// named here; others fall through to the later tests of VxDriveTypeForMount.
bool IsRemoteType(const std::string& type)
{
    static const char* const remote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph",
        "glusterfs", "davfs", "coda", "lustre", "fuse.sshfs", "fuse.s3fs", "fuse.rclone", "fuse.glusterfs",
        "fuse.davfs2", "fuse.gvfsd-fuse", "fuse.curlftpfs", "fuse.smbnetfs"};
    for (const char* r : remote)
        if (type == r)
            return true;
    return false;
}

bool ReadsOne(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f)
        return false;
    const int c = std::fgetc(f);
    std::fclose(f);
    return c == '1';
}

bool IsRemovableSource(const std::string& source)
{
    if (source.compare(0, 5, "/dev/") != 0)
        return false;
    // Sources are often links, for instance below /dev/disk or /dev/mapper, while /sys/class/block
    // uses the name of the real device.
    const std::string dev = Resolve(source);
    if (dev.empty())
        return false;
    const std::string name = VxPathFileName(dev);
    const std::string sys = "/sys/class/block/" + name;
    // A partition has no removable flag of its own. Its sysfs entry is a link into the folder of
    // the whole disk, so ".." after following it leads from sdb1 to sdb, where the flag is.
    return ReadsOne(sys + "/removable") || ReadsOne(sys + "/../removable");
}

} // namespace

// ---- aliases and wildcards ----

bool VxIsUpperShortName(const std::string& name)
{
    // Tells whether a name already has the 8.3 form: one to eight characters, then optionally one
    // dot and one to three more. "README.TXT" passes; "readme.txt" (lower case), ".ABC" (no base),
    // "A." (empty extension) and "A.B.C" (two dots) do not.
    if (name.empty() || name == "." || name == "..")
        return false;
    const size_t dot = name.find('.');
    const size_t baseLen = dot == std::string::npos ? name.size() : dot;
    if (baseLen < 1 || baseLen > 8)
        return false;
    if (dot != std::string::npos) {
        const size_t extLen = name.size() - dot - 1;
        if (extLen < 1 || extLen > 3 || name.find('.', dot + 1) != std::string::npos)
            return false;
    }
    for (size_t i = 0; i < name.size(); ++i)
        if (i != dot && !IsShortNameChar(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// One-off form for a caller with its own list of taken names. It builds a new set per call, so
// aliases for a whole folder should go through ComputeAliases, which keeps one.
std::string VxMakeShortAlias(const std::string& longName, const std::vector<std::string>& takenShortNames)
{
    ShortNameSet taken;
    for (const auto& t : takenShortNames)
        taken.Add(t);
    return MakeShortAliasIn(longName, taken);
}

namespace {

// Builds the alias for one name, or returns an empty string when the name needs none or no tail is
// free. A change of case alone loses nothing, so "readme.txt" becomes "README.TXT" if that is
// free. Once something is dropped, cut or replaced a tail is required: "longfilename.txt" gives
// "LONGFI~1.TXT", ".bashrc" gives "BASHRC~1". The caller must add the result to taken.
std::string MakeShortAliasIn(const std::string& longName, ShortNameSet& taken)
{
    if (longName.empty() || longName == "." || longName == ".." || VxIsUpperShortName(longName))
        return std::string();
    // Set when the short form no longer says everything the long name did; it forces a numbered
    // tail even if the plain form is free.
    bool lossy = false;
    // Blanks go, and so do leading dots; the last remaining dot starts the extension.
    std::string s;
    for (char c : longName) {
        if (c == ' ' || (c == '.' && s.empty())) {
            lossy = true;
            continue;
        }
        s.push_back(c);
    }
    const size_t dot = s.rfind('.');
    const std::string basePart = dot == std::string::npos ? s : s.substr(0, dot);
    const std::string extPart = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    // Converts one part and stops at the limit, which counts characters and not bytes. A
    // multi-byte character therefore becomes a single '_' and uses up one place.
    auto convert = [&lossy](const std::string& part, size_t limit) {
        std::string out;
        size_t chars = 0;
        for (size_t i = 0; i < part.size();) {
            const size_t len = VxCharBytes(part, i);
            const unsigned char c = static_cast<unsigned char>(part[i]);
            i += len;
            if (c == '.') {
                lossy = true; // inner dots of the base
                continue;
            }
            if (++chars > limit) {
                lossy = true;
                break;
            }
            const char up = Fold(static_cast<char>(c));
            if (len == 1 && IsShortNameChar(static_cast<unsigned char>(up))) {
                out.push_back(up);
            } else {
                out.push_back('_');
                lossy = true;
            }
        }
        return out;
    };
    std::string base = convert(basePart, 8);
    const std::string ext = convert(extPart, 3);
    // A dot with nothing usable after it, as in "name.", is dropped from the result, which also
    // counts as a loss.
    if (dot != std::string::npos && ext.empty())
        lossy = true;
    const std::string extText = ext.empty() ? std::string() : "." + ext;
    if (!lossy && !base.empty() && !taken.Has(base + extText))
        return base + extText;
    // Names only ever join the set, so every tail below the last one found for this stem is
    // still taken and the search goes on from there.
    unsigned& from = taken.nextTail[base + '/' + extText];
    // The largest tail, "~9999999", is eight characters long and fills the whole base, so a larger
    // number would not fit.
    for (unsigned n = std::max(from, 1u); n <= 9999999; ++n) {
        const std::string tail = "~" + std::to_string(n);
        // Cuts the base only as far as the tail needs: "LONGFILE" with "~1" becomes "LONGFI~1" and
        // with "~10" becomes "LONGF~10", while "README" keeps its six letters in "README~1".
        const std::string b = base.substr(0, base.size() + tail.size() > 8 ? 8 - tail.size() : base.size());
        const std::string candidate = b + tail + extText;
        if (!taken.Has(candidate)) {
            // Stores n and not n + 1, since the caller may not take the candidate. If it does, the
            // next search finds n taken and moves on by one.
            from = n;
            return candidate;
        }
    }
    return std::string();
}

} // namespace

// Adds the DOS rules about dots to GlobMatch. "*.*" matches names without a dot too, and the tests
// below let a trailing ".*" or "." stand for a missing extension.
bool VxMatchWildcard(const std::string& pattern, const std::string& name)
{
    if (pattern == "*" || pattern == "*.*")
        return true;
    if (GlobMatch(pattern, 0, name, 0))
        return true;
    // "read*.*" on "readme" fails as written because the name has no dot, then succeeds as
    // "read*".
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        GlobMatch(pattern.substr(0, pattern.size() - 2), 0, name, 0))
        return true;
    // A trailing dot asks for names without an extension: "*." matches "makefile" but not "a.txt".
    if (!pattern.empty() && pattern.back() == '.' && name.find('.') == std::string::npos)
        return GlobMatch(pattern.substr(0, pattern.size() - 1), 0, name, 0);
    return false;
}

// ---- listings ----

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData)
{
    if (!lpFileName || !*lpFileName || !lpFindFileData) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string folder, pattern;
    SplitPattern(lpFileName, &folder, &pattern);
    // The lookups of named entries go through this descriptor, so they stay with the same folder
    // even if its path is renamed or replaced meanwhile.
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The alias cache needs an absolute key, because a relative folder means something else after
    // a change of the current folder.
    const std::string key = VxFullPath(folder);
    auto state = std::make_unique<FindState>();
    const bool wild = pattern.find_first_of("*?") != std::string::npos;
    Entry e;
    if (pattern.empty()) {
        // A folder path with a trailing separator names no entry.
    } else if (!wild) {
        if (pattern == "." || pattern == "..") {
            if (DotEntry(folder, pattern.c_str(), &e)) {
                state->entries.emplace_back();
                ToFindData(e, &state->entries.back());
            }
        } else {
            // A name asked for directly may be a link to a folder, hence false here. The wildcard
            // branch passes true and leaves such links out, so a recursive walk built on wildcards
            // does not descend through links and run in circles.
            StatOutcome r = StatEntry(dirFd, pattern.c_str(), pattern, false, &e);
            if (r == StatOutcome::Ok) {
                e.alias = AliasIn(*FolderAliases(key, dirFd, nullptr, pattern), pattern);
            } else if (r == StatOutcome::Missing && pattern.find('~') != std::string::npos) {
                // An 8.3 alias finds its long name too.
                const AliasTablePtr t = FolderAliases(key, dirFd, nullptr, std::string());
                for (const auto& [name, alias] : t->alias) {
                    // An alias whose file can no longer be looked up does not end the search,
                    // since the table may be older than the folder.
                    if (EqualNoCase(alias, pattern) &&
                        StatEntry(dirFd, name.c_str(), name, false, &e) == StatOutcome::Ok) {
                        e.alias = alias;
                        r = StatOutcome::Ok;
                        break;
                    }
                }
            }
            if (r == StatOutcome::Ok) {
                state->entries.emplace_back();
                ToFindData(e, &state->entries.back());
            }
        }
    } else {
        // A wildcard listing reads the folder anew and hands the names to FolderAliases, so names
        // and aliases of one listing belong together.
        const std::vector<std::string> names = ReadNames(dirFd);
        const AliasTablePtr t = FolderAliases(key, dirFd, &names, std::string());
        // The root of the tree has no "." and "..", as with a drive root on Windows. Elsewhere
        // they come first and must match the pattern like other names.
        if (!IsFilesystemRoot(folder)) {
            for (const char* dot : {".", ".."}) {
                if (VxMatchWildcard(pattern, dot) && DotEntry(folder, dot, &e)) {
                    state->entries.emplace_back();
                    ToFindData(e, &state->entries.back());
                }
            }
        }
        for (const auto& name : names) {
            Entry probe;
            probe.name = name;
            probe.alias = AliasIn(*t, name);
            // Matching needs just the name and alias, so statx is spent on matching names alone.
            if (!MatchEntry(pattern, probe))
                continue;
            // Entries that vanished since the folder was read, dangling links and special files
            // are left out without an error.
            if (StatEntry(dirFd, name.c_str(), name, true, &e) != StatOutcome::Ok)
                continue;
            // StatEntry does not set the alias and e is reused from one round to the next, so
            // without this line a listing would show the wrong short name.
            e.alias = probe.alias;
            state->entries.emplace_back();
            ToFindData(e, &state->entries.back());
        }
    }
    // The snapshot is complete, so the search needs no open folder from here on.
    close(dirFd);
    if (state->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = state->entries[0];
    // Entry 0 has just been returned; FindNextFileA goes on with the second.
    state->next = 1;
    auto obj = std::make_shared<HandleObject>();
    obj->kind = HandleObject::Kind::Find;
    obj->find = std::move(state);
    return AddHandle(std::move(obj));
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData)
{
    auto obj = GetHandle(hFindFile);
    if (!obj || obj->kind != HandleObject::Kind::Find || !lpFindFileData)
        return Fail(ERROR_INVALID_HANDLE);
    FindState& st = *obj->find;
    // Reaching the end changes nothing, so further calls keep returning ERROR_NO_MORE_FILES until
    // the handle is closed.
    if (st.next >= st.entries.size())
        return Fail(ERROR_NO_MORE_FILES);
    *lpFindFileData = st.entries[st.next++];
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile)
{
    // The kind is checked before removal, so a file or device handle passed here by mistake stays
    // open.
    auto obj = GetHandle(hFindFile);
    if (!obj || obj->kind != HandleObject::Kind::Find)
        return Fail(ERROR_INVALID_HANDLE);
    vxwin32::RemoveHandle(hFindFile);
    return TRUE;
}

// ---- attributes, folders, moving and copying ----

DWORD GetFileAttributesA(LPCSTR lpFileName)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(lpFileName, GetFileExInfoStandard, &data))
        return INVALID_FILE_ATTRIBUTES;
    return data.dwFileAttributes;
}

BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation)
{
    if (!lpFileName || !*lpFileName || fInfoLevelId != GetFileExInfoStandard || !lpFileInformation)
        return Fail(ERROR_INVALID_PARAMETER);
    struct statx sx;
    // Links are followed, so the data describe the target and a dangling link is reported as not
    // found.
    if (statx(AT_FDCWD, lpFileName, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return Fail(PathError(errno, lpFileName));
    auto* d = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
    std::string name = VxPathFileName(lpFileName);
    d->dwFileAttributes = AttributesOf(sx.stx_mode, name);
    d->ftLastWriteTime = FromStatx(sx.stx_mtime);
    d->ftLastAccessTime = FromStatx(sx.stx_atime);
    // Relies on ftLastWriteTime having been set above, as it is the substitute when no birth time
    // is known.
    d->ftCreationTime = (sx.stx_mask & STATX_BTIME) ? FromStatx(sx.stx_btime) : d->ftLastWriteTime;
    const uint64_t size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
    d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
}

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes)
{
    struct stat st;
    if (!lpFileName || stat(lpFileName, &st) != 0)
        return Fail(lpFileName ? PathError(errno, lpFileName) : ERROR_INVALID_PARAMETER);
    // Of the Win32 attributes only read-only has an effect here. Setting it removes write
    // permission for owner, group and others, but clearing it gives it back to the owner alone:
    // 0664 becomes 0444 and then 0644.
    mode_t mode = st.st_mode & 07777;
    if (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (chmod(lpFileName, mode) != 0)
        return Fail(VxErrorFromErrno(errno));
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    if (!lpPathName || !*lpPathName)
        return Fail(ERROR_PATH_NOT_FOUND);
    // The mode is reduced by the process umask. ENOENT from mkdir means a parent is missing, so it
    // is a path error and not a file error.
    if (mkdir(lpPathName, 0777) != 0)
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : VxErrorFromErrno(errno));
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR lpPathName)
{
    if (!lpPathName || !*lpPathName)
        return Fail(ERROR_PATH_NOT_FOUND);
    if (rmdir(lpPathName) != 0) {
        if (errno == ENOTEMPTY || errno == EEXIST)
            return Fail(ERROR_DIR_NOT_EMPTY);
        // ENOTDIR has two causes. If stat succeeds, the path itself is something other than a
        // folder; if it fails, a component on the way is no folder.
        if (errno == ENOTDIR) {
            struct stat st;
            return Fail(stat(lpPathName, &st) == 0 ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
        }
        return Fail(PathError(errno, lpPathName));
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName)
{
    if (!lpFileName || !*lpFileName)
        return Fail(ERROR_PATH_NOT_FOUND);
    struct stat st;
    // lstat looks at the link itself, as unlink does. A link to a folder or a dangling link can
    // therefore be deleted, and its target is left alone.
    if (lstat(lpFileName, &st) != 0)
        return Fail(PathError(errno, lpFileName));
    if (S_ISDIR(st.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    if (unlink(lpFileName) != 0)
        return Fail(VxErrorFromErrno(errno));
    return TRUE;
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    if (!lpExistingFileName || !lpNewFileName)
        return Fail(ERROR_INVALID_PARAMETER);
    const int in = open(lpExistingFileName, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail(PathError(errno, lpExistingFileName));
    struct stat src;
    if (fstat(in, &src) != 0 || S_ISDIR(src.st_mode)) {
        close(in);
        return Fail(ERROR_ACCESS_DENIED);
    }
    struct stat dst;
    // Device and inode are compared instead of paths, which also catches hard links and symbolic
    // links to the source. The test has to come before the open below, which truncates.
    if (stat(lpNewFileName, &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        // Truncating the target would destroy the source.
        close(in);
        return Fail(ERROR_SHARING_VIOLATION);
    }
    const int out = open(lpNewFileName, O_WRONLY | O_CREAT | O_CLOEXEC | (bFailIfExists ? O_EXCL : O_TRUNC),
        src.st_mode & 0777);
    if (out < 0) {
        // close may change errno, so it is saved first.
        const int err = errno;
        close(in);
        return Fail(err == EEXIST ? ERROR_FILE_EXISTS : PathError(err, lpNewFileName));
    }
    std::vector<char> buf(1 << 20);
    DWORD error = ERROR_SUCCESS;
    while (true) {
        const ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = ERROR_READ_FAULT;
            break;
        }
        if (n == 0)
            break;
        // write may take less than it was offered, so the rest of the block is sent again from
        // where it stopped.
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = write(out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                error = (errno == ENOSPC || errno == EDQUOT) ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
                break;
            }
            done += w;
        }
        // The break inside the write loop leaves that loop only; this one ends the copy.
        if (error != ERROR_SUCCESS)
            break;
    }
    if (error == ERROR_SUCCESS) {
        // Times are set after the last write, since writing would move the modification time on.
        // The mode is set explicitly because the umask may have reduced it at creation. Neither
        // result is checked: a copy with complete data counts as a success.
        const struct timespec times[2] = {src.st_atim, src.st_mtim};
        futimens(out, times);
        fchmod(out, src.st_mode & 07777);
    }
    close(in);
    // Some filesystems report a failed write only on close, so its result decides about success
    // too.
    if (close(out) != 0 && error == ERROR_SUCCESS)
        error = ERROR_WRITE_FAULT;
    if (error != ERROR_SUCCESS) {
        unlink(lpNewFileName); // no half copy left behind
        return Fail(error);
    }
    return TRUE;
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    if (!lpExistingFileName || !lpNewFileName)
        return Fail(ERROR_INVALID_PARAMETER);
    struct stat src;
    // The source is examined without following links, because rename moves the link itself.
    if (lstat(lpExistingFileName, &src) != 0)
        return Fail(PathError(errno, lpExistingFileName));
    const bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    int rc;
    if (replace) {
        struct stat dst;
        // Replacing is meant for files; an existing folder as target is refused before rename is
        // tried.
        if (stat(lpNewFileName, &dst) == 0 && S_ISDIR(dst.st_mode))
            return Fail(ERROR_ACCESS_DENIED);
        rc = rename(lpExistingFileName, lpNewFileName);
    } else {
        // The flag lets the kernel check for an existing target and rename in one step, so a file
        // created by someone else in between is not overwritten.
        rc = renameat2(AT_FDCWD, lpExistingFileName, AT_FDCWD, lpNewFileName, RENAME_NOREPLACE);
        // EINVAL is what a filesystem without support for the flag returns. The check and the
        // rename are then two separate steps.
        if (rc != 0 && errno == EINVAL) {
            struct stat dst;
            if (lstat(lpNewFileName, &dst) == 0)
                return Fail(ERROR_ALREADY_EXISTS);
            rc = rename(lpExistingFileName, lpNewFileName);
        }
    }
    if (rc == 0)
        return TRUE;
    const int err = errno;
    if (err == EEXIST)
        return Fail(ERROR_ALREADY_EXISTS);
    if (err == EXDEV) {
        // rename cannot cross filesystems. The substitute, copying and deleting, is done for
        // regular files alone; folders and links are refused even with MOVEFILE_COPY_ALLOWED.
        if (!(dwFlags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(src.st_mode))
            return Fail(ERROR_NOT_SAME_DEVICE);
        // Without the replace flag the copy must fail on an existing target too. Its
        // ERROR_FILE_EXISTS is changed so that callers see the same code as when the rename itself
        // finds the target.
        if (!CopyFileA(lpExistingFileName, lpNewFileName, !replace)) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (unlink(lpExistingFileName) != 0) {
            // The code is taken before the next unlink can change errno.
            const DWORD e = VxErrorFromErrno(errno);
            unlink(lpNewFileName); // one file, not two
            return Fail(e);
        }
        return TRUE;
    }
    // The source was there a moment ago, so ENOENT is put down to the target's path and translated
    // with that.
    return Fail(PathError(err, lpNewFileName));
}

// Moves across filesystems when needed, but does not overwrite an existing target.
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName)
{
    return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

// ---- full paths and the current folder ----

std::string VxFullPath(const std::string& path)
{
    // Works on the text alone: the path need not exist and links are not resolved, so "link/.."
    // gives the folder that holds the link. In "/home/u", the path "../x/./y/" becomes
    // "/home/x/y/".
    std::string base;
    if (path.empty() || path[0] != '/') {
        std::vector<char> buf(PATH_MAX);
        while (!getcwd(buf.data(), buf.size())) {
            // ERANGE means the buffer is too small and is answered by doubling it. On another
            // error the path comes back as it was, so the result is not absolute in that case.
            if (errno != ERANGE)
                return path;
            buf.resize(buf.size() * 2);
        }
        base = buf.data();
    }
    const std::string all = base + "/" + path;
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= all.size()) {
        size_t next = all.find('/', pos);
        if (next == std::string::npos)
            next = all.size();
        const std::string part = all.substr(pos, next - pos);
        if (part == "..") {
            // ".." above the root is ignored, so "/../a" is "/a".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    if (out.empty())
        return "/";
    // A trailing slash is kept, because GetFullPathNameA uses it to tell that the path has no file
    // part.
    if (!path.empty() && path.back() == '/')
        out += "/";
    return out;
}

DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    const std::string full = VxFullPath(lpFileName);
    // The size returned here includes the terminator, the one at the end does not. For a path of
    // 10 characters a buffer of 10 gives 11 and no copy, while a buffer of 11 is filled and gives
    // 10. A result not smaller than nBufferLength thus means the buffer was too small.
    if (!lpBuffer || nBufferLength <= full.size())
        return static_cast<DWORD>(full.size() + 1);
    std::memcpy(lpBuffer, full.c_str(), full.size() + 1);
    if (lpFilePart) {
        const size_t slash = full.rfind('/');
        *lpFilePart = slash + 1 < full.size() ? lpBuffer + slash + 1 : nullptr;
    }
    return static_cast<DWORD>(full.size());
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::vector<char> buf(PATH_MAX);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) {
            SetLastError(VxErrorFromErrno(errno));
            return 0;
        }
        buf.resize(buf.size() * 2);
    }
    const std::string cwd = buf.data();
    // Follows the same length rule as GetFullPathNameA.
    if (!lpBuffer || nBufferLength <= cwd.size())
        return static_cast<DWORD>(cwd.size() + 1);
    std::memcpy(lpBuffer, cwd.c_str(), cwd.size() + 1);
    return static_cast<DWORD>(cwd.size());
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName)
{
    // The current folder belongs to the whole process, so relative paths in other threads change
    // their meaning as well.
    if (!lpPathName || chdir(lpPathName) != 0)
        return Fail(lpPathName ? (errno == ENOENT ? ERROR_PATH_NOT_FOUND : VxErrorFromErrno(errno))
                               : ERROR_INVALID_PARAMETER);
    return TRUE;
}

// ---- file handles ----

HANDLE VxHandleFromFd(int fd)
{
    // A negative descriptor, such as the result of a failed open, becomes INVALID_HANDLE_VALUE.
    // Other values are stored as given, without a duplicate.
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    auto obj = std::make_shared<HandleObject>();
    obj->kind = HandleObject::Kind::File;
    obj->fd = fd;
    return AddHandle(std::move(obj));
}

// The descriptor is not duplicated, so the caller shares it, and its file position, with the
// handle. Handles of another kind give -1.
int VxFdOfHandle(HANDLE h)
{
    auto obj = GetHandle(h);
    return obj && obj->kind == HandleObject::Kind::File ? obj->fd : -1;
}

void VxRegisterDeviceNamespace(const std::string& name, VxDeviceOpener opener)
{
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    // Registering a name again replaces its opener, and an empty opener removes it. Names
    // differing only in ASCII case are the same device.
    if (opener)
        DeviceOpeners()[UpperAscii(name)] = std::move(opener);
    else
        DeviceOpeners().erase(UpperAscii(name));
}

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
    DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string device;
    if (DeviceName(lpFileName, &device)) {
        // The opener is copied under the lock and called after it is released. Called under the
        // lock, an opener that registers or opens a device itself would block on the mutex
        // forever.
        VxDeviceOpener opener;
        {
            std::lock_guard<std::mutex> lock(g_deviceMutex);
            auto it = DeviceOpeners().find(UpperAscii(device));
            if (it != DeviceOpeners().end())
                opener = it->second;
        }
        if (!opener) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        // Applies when the opener returns nothing and leaves the error alone.
        DWORD error = ERROR_FILE_NOT_FOUND;
        std::unique_ptr<VxDeviceFile> dev = opener(dwDesiredAccess, dwShareMode, dwCreationDisposition, &error);
        if (!dev) {
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        auto obj = std::make_shared<HandleObject>();
        obj->kind = HandleObject::Kind::Device;
        obj->device = std::move(dev);
        SetLastError(ERROR_SUCCESS);
        return AddHandle(std::move(obj));
    }

    const bool wantRead = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool wantWrite = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    // O_NONBLOCK keeps open from waiting for the other end of a named pipe. It is cleared again
    // once the file is open, so later reads and writes block as usual.
    int flags = O_CLOEXEC | O_NONBLOCK | (wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY);
    struct stat before;
    // Has to be asked before open, which may create the file; it decides about
    // ERROR_ALREADY_EXISTS at the end.
    const bool existed = stat(lpFileName, &before) == 0;
    switch (dwCreationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
        if (!wantWrite) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // Folders are refused before open, so an open for reading cannot succeed on one. The fstat
    // below repeats the test on what was actually opened.
    if (existed && S_ISDIR(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The mode counts only if open creates the file. A new read-only file can still be written
    // through this handle, because the mode does not restrict the open that creates it.
    const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    const int fd = open(lpFileName, flags, mode);
    if (fd < 0) {
        const int err = errno;
        SetLastError(err == EEXIST ? ERROR_FILE_EXISTS : PathError(err, lpFileName));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto obj = std::make_shared<HandleObject>();
    obj->kind = HandleObject::Kind::File;
    obj->fd = fd;
    if (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) {
        obj->deleteOnClose = true;
        // Stored as an absolute path, since the current folder may be another one by the time the
        // handle is closed.
        obj->path = VxFullPath(lpFileName);
    }
    const bool reportExisting =
        existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    HANDLE h = AddHandle(std::move(obj));
    // Set after AddHandle, because callers read the last error even on success to learn whether
    // CREATE_ALWAYS or OPEN_ALWAYS met an existing file.
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
    LPOVERLAPPED lpOverlapped)
{
    // Cleared first, so that the early error returns leave a defined count.
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    auto obj = GetHandle(hFile);
    if (!obj)
        return Fail(ERROR_INVALID_HANDLE);
    if (obj->kind != HandleObject::Kind::File)
        return Fail(ERROR_INVALID_FUNCTION);
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead))
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    // A short read is continued until the requested count or the end of the file is reached; on a
    // pipe this can mean waiting for more data. The end of the file is a success with fewer bytes,
    // possibly 0.
    while (done < nNumberOfBytesToRead) {
        const ssize_t n = read(obj->fd, static_cast<char*>(lpBuffer) + done, nNumberOfBytesToRead - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes read before the error are still reported, and the file position has moved past
            // them.
            if (lpNumberOfBytesRead)
                *lpNumberOfBytesRead = done;
            return Fail(errno == EIO ? ERROR_READ_FAULT : VxErrorFromErrno(errno));
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
    LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    auto obj = GetHandle(hFile);
    if (!obj)
        return Fail(ERROR_INVALID_HANDLE);
    if (obj->kind != HandleObject::Kind::File)
        return Fail(ERROR_INVALID_FUNCTION);
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite))
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    // Continues after a partial write, so success means that the whole buffer was accepted.
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = write(obj->fd, static_cast<const char*>(lpBuffer) + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (lpNumberOfBytesWritten)
                *lpNumberOfBytesWritten = done;
            // A full disk and an exceeded quota are both reported as ERROR_DISK_FULL, as in
            // CopyFileA.
            const int err = errno;
            return Fail(err == ENOSPC || err == EDQUOT ? ERROR_DISK_FULL
                        : err == EIO                   ? ERROR_WRITE_FAULT
                                                       : VxErrorFromErrno(err));
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = done;
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
    DWORD dwMoveMethod)
{
    auto obj = FileObject(hFile);
    if (!obj)
        return FALSE;
    const int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                       : dwMoveMethod == FILE_END ? SEEK_END
                                                  : -1;
    if (whence < 0)
        return Fail(ERROR_INVALID_PARAMETER);
    // A position past the end is allowed and does not enlarge the file until something is written
    // or SetEndOfFile is called. EINVAL stands for a target before the start.
    const off_t pos = lseek(obj->fd, static_cast<off_t>(liDistanceToMove.QuadPart), whence);
    if (pos < 0)
        return Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : VxErrorFromErrno(errno));
    if (lpNewFilePointer)
        lpNewFilePointer->QuadPart = pos;
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    auto obj = FileObject(hFile);
    if (!obj)
        return INVALID_SET_FILE_POINTER;
    LARGE_INTEGER dist;
    // The two halves form one signed 64-bit distance: high -1 and low -16 give -16. The low half
    // is made unsigned first, or its sign would spill into the high half; high 1 with low bits
    // 0x80000000 must give 0x180000000. Without a high half the low one is signed by itself.
    if (lpDistanceToMoveHigh)
        dist.QuadPart = static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                              static_cast<uint32_t>(lDistanceToMove));
    else
        dist.QuadPart = lDistanceToMove;
    // Remembered so that the move can be undone if the new position cannot be returned.
    const off_t old = lseek(obj->fd, 0, SEEK_CUR);
    LARGE_INTEGER now;
    if (!SetFilePointerEx(hFile, dist, &now, dwMoveMethod))
        return INVALID_SET_FILE_POINTER;
    // 0xFFFFFFFF is INVALID_SET_FILE_POINTER, so the highest position a caller without a high half
    // can be given is 0xFFFFFFFE.
    if (!lpDistanceToMoveHigh && now.QuadPart > 0xFFFFFFFELL) {
        // The caller could not be told where it is.
        lseek(obj->fd, old, SEEK_SET);
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = static_cast<LONG>(now.QuadPart >> 32);
    // With a high half, a low half of 0xFFFFFFFF can be a valid result. Callers tell it from
    // failure by the last error, which therefore has to be cleared.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(now.QuadPart);
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize)
{
    auto obj = FileObject(hFile);
    if (!obj)
        return FALSE;
    struct stat st;
    if (!lpFileSize || fstat(obj->fd, &st) != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size))
        return INVALID_FILE_SIZE;
    // For 5 GiB the high half is 1 and the low half 0x40000000. A caller who passes no pointer
    // gets the low half alone.
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
    // Cleared because a low half of 0xFFFFFFFF looks like INVALID_FILE_SIZE.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size.QuadPart);
}

BOOL SetEndOfFile(HANDLE hFile)
{
    auto obj = FileObject(hFile);
    if (!obj)
        return FALSE;
    // The current position becomes the new end. A file that was shorter is extended and reads as
    // zeros there; the position itself stays.
    const off_t pos = lseek(obj->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(obj->fd, pos) != 0)
        return Fail(errno == ENOSPC ? ERROR_DISK_FULL : VxErrorFromErrno(errno));
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    auto obj = FileObject(hFile);
    if (!obj)
        return FALSE;
    // fsync answers EINVAL for descriptors that cannot be synchronised, such as pipes. There is
    // nothing to flush then, so that counts as success.
    if (fsync(obj->fd) != 0 && errno != EINVAL)
        return Fail(VxErrorFromErrno(errno));
    return TRUE;
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime)
{
    auto obj = FileObject(hFile);
    if (!obj)
        return FALSE;
    struct statx sx;
    if (statx(obj->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return Fail(VxErrorFromErrno(errno));
    if (lpLastWriteTime)
        *lpLastWriteTime = FromStatx(sx.stx_mtime);
    if (lpLastAccessTime)
        *lpLastAccessTime = FromStatx(sx.stx_atime);
    if (lpCreationTime)
        *lpCreationTime = (sx.stx_mask & STATX_BTIME) ? FromStatx(sx.stx_btime) : FromStatx(sx.stx_mtime);
    return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime, const FILETIME* lpLastWriteTime)
{
    auto obj = FileObject(hFile);
    if (!obj)
        return FALSE;
    struct timespec times[2];
    // The order is the one futimens expects, access time before modification time. The creation
    // time passed in is ignored.
    const FILETIME* in[2] = {lpLastAccessTime, lpLastWriteTime};
    for (int i = 0; i < 2; ++i) {
        if (!in[i]) {
            times[i].tv_sec = 0;
            // A null pointer means the time is to stay as it is, which UTIME_OMIT requests.
            times[i].tv_nsec = UTIME_OMIT;
        } else {
            int64_t s;
            uint32_t ns;
            VxFileTimeToUnix(*in[i], &s, &ns);
            times[i].tv_sec = static_cast<time_t>(s);
            times[i].tv_nsec = static_cast<long>(ns);
        }
    }
    if (futimens(obj->fd, times) != 0)
        return Fail(VxErrorFromErrno(errno));
    return TRUE;
}

BOOL CloseHandle(HANDLE hObject)
{
    // The handle from GetCurrentProcess is accepted without touching the handle table. Other
    // handles are removed whatever their kind.
    if (hObject == GetCurrentProcess())
        return TRUE;
    if (!vxwin32::RemoveHandle(hObject))
        return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
    LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped)
{
    auto obj = GetHandle(hDevice);
    if (!obj)
        return Fail(ERROR_INVALID_HANDLE);
    if (obj->kind != HandleObject::Kind::Device)
        return Fail(ERROR_INVALID_FUNCTION);
    if (lpOverlapped)
        return Fail(ERROR_INVALID_PARAMETER);
    // The device reports through these locals, so the caller may pass a null lpBytesReturned. The
    // count is handed on even when the request fails.
    DWORD returned = 0, error = ERROR_SUCCESS;
    const BOOL ok =
        obj->device->IoControl(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize, &returned, &error);
    if (lpBytesReturned)
        *lpBytesReturned = returned;
    // A device that fails without naming an error gets ERROR_GEN_FAILURE, so a failure does not
    // leave a last error of 0.
    if (!ok)
        return Fail(error ? error : ERROR_GEN_FAILURE);
    return TRUE;
}

// ---- drives ----

UINT GetDriveTypeA(LPCSTR lpRootPathName)
{
    // A path inside a volume works as well as its root, since the mount that holds it is looked
    // up. Null or empty means the current folder.
    const std::string resolved = Resolve(lpRootPathName && *lpRootPathName ? lpRootPathName : ".");
    if (resolved.empty())
        return DRIVE_NO_ROOT_DIR;
    Mount m;
    if (!MountOf(resolved, &m))
        return DRIVE_FIXED;
    return VxDriveTypeForMount(m.type, m.source);
}

UINT VxDriveTypeForMount(const std::string& fsType, const std::string& source)
{
    // The order matters. Optical drives also have removable media, so testing the device first
    // would report a disc as DRIVE_REMOVABLE.
    if (fsType == "iso9660" || fsType == "udf")
        return DRIVE_CDROM;
    if (IsRemoteType(fsType))
        return DRIVE_REMOTE;
    if (IsRemovableSource(source))
        return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

std::vector<std::string> VxListVolumes()
{
    std::vector<std::string> out{"/"};
    auto add = [&out](const std::string& p) {
        // The added separator makes "/home/u" and "/home/u/" the same entry, so a volume found
        // twice is listed once.
        const std::string v = VxPathWithSeparator(p);
        if (std::find(out.begin(), out.end(), v) == out.end())
            out.push_back(v);
    };
    // HOME is listed only if it exists, directly after the root.
    if (const char* home = std::getenv("HOME"); home && *home && Resolve(home) != "")
        add(home);
    for (const auto& m : ReadMounts()) {
        // The trailing slashes restrict this to mounts below these folders; one placed on "/mnt"
        // itself is not listed.
        for (const char* top : {"/media/", "/mnt/", "/run/media/"}) {
            if (m.point.compare(0, std::strlen(top), top) == 0) {
                add(m.point);
                break;
            }
        }
    }
    return out;
}

DWORD GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::string all;
    for (const auto& v : VxListVolumes()) {
        all += v;
        all.push_back('\0');
    }
    // The list ends with an extra zero after the last string. "/" and "/home/u/" take 2 + 9 = 11
    // characters, so a buffer of 12 is needed and 11 is returned on success.
    if (!lpBuffer || nBufferLength < all.size() + 1)
        return static_cast<DWORD>(all.size() + 1);
    std::memcpy(lpBuffer, all.data(), all.size());
    lpBuffer[all.size()] = 0;
    return static_cast<DWORD>(all.size());
}

BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
    PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes)
{
    struct statvfs sv;
    const char* path = lpDirectoryName && *lpDirectoryName ? lpDirectoryName : ".";
    if (statvfs(path, &sv) != 0)
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : VxErrorFromErrno(errno));
    // The block counts are in units of f_frsize, which may differ from the preferred transfer size
    // f_bsize; that one is just a fallback for a zero.
    const ULONGLONG unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    // f_bavail leaves out blocks reserved for the superuser while f_bfree includes them, so the
    // caller's share can be smaller than the total free space.
    if (lpFreeBytesAvailableToCaller)
        lpFreeBytesAvailableToCaller->QuadPart = static_cast<ULONGLONG>(sv.f_bavail) * unit;
    if (lpTotalNumberOfBytes)
        lpTotalNumberOfBytes->QuadPart = static_cast<ULONGLONG>(sv.f_blocks) * unit;
    if (lpTotalNumberOfFreeBytes)
        lpTotalNumberOfFreeBytes->QuadPart = static_cast<ULONGLONG>(sv.f_bfree) * unit;
    return TRUE;
}

BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
    LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters)
{
    struct statvfs sv;
    const char* path = lpRootPathName && *lpRootPathName ? lpRootPathName : ".";
    if (statvfs(path, &sv) != 0)
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : VxErrorFromErrno(errno));
    ULONGLONG cluster = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    if (cluster < 512)
        cluster = 512;
    // The cluster must be a whole number of 512-byte sectors: 4096 gives 8 sectors per cluster.
    cluster = cluster / 512 * 512;
    // Limits the cluster counts so that clusters times cluster size stays below 2 GiB and fits in
    // a signed 32-bit number. With 4096 bytes the limit is 524287 clusters, which is also what a
    // 100 GiB disk reports.
    const ULONGLONG maxClusters = 0x7FFFFFFFull / cluster;
    const ULONGLONG unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    // The counts are turned into bytes with the real unit before dividing, because cluster may
    // have been raised or rounded above.
    const ULONGLONG freeClusters = static_cast<ULONGLONG>(sv.f_bavail) * unit / cluster;
    const ULONGLONG totalClusters = static_cast<ULONGLONG>(sv.f_blocks) * unit / cluster;
    if (lpSectorsPerCluster)
        *lpSectorsPerCluster = static_cast<DWORD>(cluster / 512);
    if (lpBytesPerSector)
        *lpBytesPerSector = 512;
    if (lpNumberOfFreeClusters)
        *lpNumberOfFreeClusters = static_cast<DWORD>(std::min(freeClusters, maxClusters));
    if (lpTotalNumberOfClusters)
        *lpTotalNumberOfClusters = static_cast<DWORD>(std::min(totalClusters, maxClusters));
    return TRUE;
}

// ---- path helpers ----

bool VxIsPathSeparator(char c)
{
    return c == kVxPathSeparator;
}

std::string VxPathRoot(const std::string& path)
{
    // The path itself need not exist: its nearest existing ancestor lies on the volume where it
    // would be created.
    const std::string resolved = ResolveExistingAncestor(path.empty() ? "." : path);
    Mount m;
    if (!MountOf(resolved, &m))
        return "/";
    return VxPathWithSeparator(m.point);
}

bool VxPathIsRoot(const std::string& path)
{
    if (path.empty())
        return false;
    const std::string resolved = Resolve(path);
    // A path that cannot be resolved has no mount to compare with, so its text decides.
    if (resolved.empty())
        return VxFullPath(path) == "/";
    Mount m;
    // A mount point counts as a root just like "/".
    return resolved == "/" || (MountOf(resolved, &m) && m.point == resolved);
}

std::string VxPathJoin(const std::string& a, const std::string& b)
{
    size_t start = 0;
    // Leading slashes of the second part are dropped, so "/a" and "/b" give "/a/b" and an absolute
    // second part does not replace the first. With an empty first part the second is returned
    // unchanged, slashes included.
    while (start < b.size() && b[start] == '/')
        ++start;
    const std::string rest = b.substr(start);
    if (a.empty())
        return b;
    if (rest.empty())
        return a;
    return a.back() == '/' ? a + rest : a + "/" + rest;
}

std::string VxPathWithSeparator(const std::string& path)
{
    // An empty path stays empty; adding a slash would turn it into the root.
    if (path.empty() || path.back() == '/')
        return path;
    return path + "/";
}

std::string VxPathFileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // A path that ends in a slash has an empty file name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string VxPathExtension(const std::string& path)
{
    // The folder is removed first, so that a dot in a folder name is not taken for the extension.
    // The dot is part of the result: "a.tar.gz" gives ".gz".
    const std::string name = VxPathFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string VxPathFileTitle(const std::string& path)
{
    const std::string name = VxPathFileName(path);
    const size_t dot = name.rfind('.');
    // Complements VxPathExtension: the two put together give the file name again. For ".bashrc"
    // the title is empty and the extension is the whole name.
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string VxPathFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // A bare name gives an empty string and not ".", which MissingError and
    // ResolveExistingAncestor rely on. "/a" gives "/", and "/a/b/" gives "/a/b".
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}
