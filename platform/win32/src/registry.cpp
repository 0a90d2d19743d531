/*
 * Implements the Win32 registry calls on top of two REGEDIT4 text files, one for lasting keys and
 * one for volatile keys. A typical call opens a Session, which takes the process mutex, then the
 * file lock, then reloads the in-memory tree when a file's stamp has changed. KeyOf or Find then
 * turns the handle into a Key by walking its stored path from the root, so no Key pointer outlives
 * a call except the enumeration cursor's. Writing calls change the tree first and then call
 * Store::Save, which rewrites the affected files whole.
 */
#include "platform/win32/registry.h"

#include "platform/win32/system.h"
#include "platform/win32/wintime.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kMaxKeyNameLength = VX_REG_MAX_KEY_NAME;
constexpr size_t kMaxValueNameLength = VX_REG_MAX_VALUE_NAME;
constexpr size_t kMaxKeyDepth = VX_REG_MAX_KEY_DEPTH;
// Applied to reading and writing alike, so a save never leaves a file that the next load would
// refuse for its size.
constexpr off_t kMaxStoreFileSize = 512L * 1024 * 1024;
// Upper bound for one write call, and so also the step in which the save hook hears of progress.
constexpr size_t kWriteChunk = 64 * 1024;

// Folds ASCII letters only and ignores the locale; bytes of 0x80 and above compare as they are.
// NameEquals, CaseLess and Folded all rest on it, so they agree on which names are the same.
char Fold(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool NameEquals(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

// Orders subkeys without regard to case, so "Abc" and "ABC" name one entry. Bytes compare
// unsigned, and a name that is the beginning of another comes first. RegEnumKeyExA lists subkeys
// in this order and the store files are written in it.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const unsigned char x = static_cast<unsigned char>(Fold(a[i])), y = static_cast<unsigned char>(Fold(b[i]));
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
};

// The data are the bytes as the caller gave them, with or without a closing zero. An empty name
// stands for the key's default value, written as @ in the files.
struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

std::string Folded(const std::string& name)
{
    std::string f = name;
    for (char& c : f)
        c = Fold(c);
    return f;
}

// One key with its values and, through unique_ptr, its whole branch. The values vector keeps the
// order of arrival, which RegEnumValueA exposes as indexes, while m_valueIndex finds a value by
// folded name; the two must change together. Below a volatile key all keys are volatile, a rule
// that creation and parsing keep and that saving relies on.
struct Key {
    std::string name;
    bool isVolatile = false;
    std::vector<Value> values;
    std::map<std::string, std::unique_ptr<Key>, CaseLess> children;
    ULONGLONG lastWrite = 0;

    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { DropChildren(); }

    // The pointer goes into the values vector, so a later ValueSlot or EraseValue on this key may
    // leave it dangling.
    Value* FindValue(const std::string& n)
    {
        auto it = m_valueIndex.find(Folded(n));
        return it == m_valueIndex.end() ? nullptr : &values[it->second];
    }
    // The value of that name, added at the end when there is none yet.
    Value& ValueSlot(const std::string& n)
    {
        // emplace leaves an existing entry alone, so values.size() is used only for a new name.
        // With two values stored, a third name gets index 2, the place that emplace_back then
        // fills.
        auto [it, added] = m_valueIndex.emplace(Folded(n), values.size());
        if (added) {
            values.emplace_back();
            values.back().name = n;
        }
        return values[it->second];
    }
    bool EraseValue(const std::string& n)
    {
        auto it = m_valueIndex.find(Folded(n));
        if (it == m_valueIndex.end())
            return false;
        const size_t gone = it->second;
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(gone));
        m_valueIndex.erase(it);
        // The vector has closed the gap, so the places behind it move down by one: erasing index 1
        // of three values turns index 2 into 1. Without this FindValue would return a neighbour or
        // reach past the end.
        for (auto& [folded, index] : m_valueIndex)
            if (index > gone)
                --index;
        return true;
    }
    Key* Child(const std::string& n)
    {
        auto it = children.find(n);
        return it == children.end() ? nullptr : it->second.get();
    }
    // Empties the key but keeps its name, volatile mark and write time, so it also serves for root
    // keys, which are never removed.
    void Clear()
    {
        values.clear();
        m_valueIndex.clear();
        DropChildren();
    }

private:
    // Frees the branch level by level, so its depth never becomes the depth of the call stack.
    void DropChildren()
    {
        std::vector<std::unique_ptr<Key>> pending;
        for (auto& [n, child] : children)
            pending.push_back(std::move(child));
        children.clear();
        while (!pending.empty()) {
            std::unique_ptr<Key> k = std::move(pending.back());
            pending.pop_back();
            for (auto& [n, child] : k->children)
                pending.push_back(std::move(child));
            // k is destroyed at the end of this turn and its destructor calls DropChildren again;
            // with the moved-from pointers gone, that call has nothing left to do.
            k->children.clear();
        }
    }

    // Folded value name to its place in values, so that loading a key is linear in its values.
    std::unordered_map<std::string, size_t> m_valueIndex;
};

// The position in these tables is the hive index, which also selects the entry in m_roots and is
// what HiveIndexOf returns. The hives table in VxRegistrySplitPath must keep the same order. Files
// are written with the long names, and either form is read.
const char* const kHiveNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
const char* const kHiveShortNames[] = {"HKCR", "HKCU", "HKLM", "HKU"};
constexpr int kHiveCount = 4;

// Returns -1 for an ordinary handle, which Resolve then looks up in Store::handles.
int HiveIndexOf(HKEY h)
{
    if (h == HKEY_CLASSES_ROOT)
        return 0;
    if (h == HKEY_CURRENT_USER)
        return 1;
    if (h == HKEY_LOCAL_MACHINE)
        return 2;
    if (h == HKEY_USERS)
        return 3;
    return -1;
}

int HiveIndexOfName(const std::string& name)
{
    for (int i = 0; i < kHiveCount; ++i)
        if (NameEquals(name, kHiveNames[i]) || NameEquals(name, kHiveShortNames[i]))
            return i;
    return -1;
}

// The state of a store file, used to notice that another program has saved. A save by rename shows
// as a different inode, an edit in place as a different size or time. Two missing files compare
// equal, so an absent store is not loaded again on each call.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    long long ctimeNs = 0;

    bool operator==(const Stamp& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs &&
               ctimeNs == o.ctimeNs;
    }
    bool operator!=(const Stamp& o) const { return !(*this == o); }
};

Stamp StampOf(const std::string& path)
{
    Stamp s;
    struct stat st;
    // Any failure of stat, not only a missing file, gives the default stamp with exists false.
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    // Seconds and nanoseconds are joined into one number, so two saves within a second can differ:
    // 5 s and 20 ns become 5000000020.
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return s;
}

// What a handle stands for: a place given by names, not a Key pointer. The tree can therefore be
// reloaded while handles are open. A handle whose key was deleted gets ERROR_KEY_DELETED, or
// reaches the new key once one is made at the same path.
struct OpenKey {
    int hive = 0;
    std::vector<std::string> path;
    REGSAM access = 0;
};

struct Paths {
    std::string home, persist, lock, runtimeFolder, volatileStore;
    bool runtimeIsPrivateTemp = false;
    // persist and lock are both the home folder plus a fixed name, so comparing persist covers
    // home and lock as well.
    bool operator==(const Paths& o) const { return persist == o.persist && volatileStore == o.volatileStore; }
};

std::string Hex64(uint64_t v)
{
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Worked out afresh on each call, so a changed XDG_RUNTIME_DIR is noticed at the next Refresh,
// which then loads from the other place. EnsureRuntimeFolder makes the runtime folder later, when
// a volatile store has to be written.
Paths CurrentPaths()
{
    Paths p;
    p.home = VxHomeFolder();
    p.persist = p.home + "/registry.reg";
    p.lock = p.home + "/registry.lock";
    const char* rt = std::getenv("XDG_RUNTIME_DIR");
    if (rt && *rt) {
        p.runtimeFolder = std::string(rt) + "/vexmara";
    } else {
        std::string tmp = VxTempFolder();
        p.runtimeFolder = tmp + "vexmara-" + std::to_string(static_cast<unsigned long>(getuid()));
        p.runtimeIsPrivateTemp = true;
    }
    // One volatile store per persistent store, so two homes never share their volatile keys.
    uint64_t h = 1469598103934665603ULL;
    // Mixes in each byte by xor and multiply, with unsigned wraparound. The result is part of the
    // file name, so other constants or another order would leave volatile stores already written
    // unfound.
    for (unsigned char c : p.home) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    p.volatileStore = p.runtimeFolder + "/volatile-" + Hex64(h) + ".reg";
    return p;
}

// A folder in the shared temporary folder is used only when it is ours and not a link.
bool PrivateFolderIsSafe(const std::string& folder)
{
    struct stat st;
    // lstat looks at a link itself, so a symbolic link fails the S_ISDIR test even when it points
    // to a folder. The mode test wants no rights for group or others: 0700 passes, while 0755
    // leaves 055 and is refused.
    if (lstat(folder.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool EnsureRuntimeFolder(const Paths& p)
{
    if (p.runtimeIsPrivateTemp) {
        // A folder that exists already is no error, but someone else may have made it, so it must
        // still pass the test of owner and mode.
        if (mkdir(p.runtimeFolder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        return PrivateFolderIsSafe(p.runtimeFolder);
    }
    return VxMakeFolders(p.runtimeFolder);
}

// ---- REGEDIT4 text ----

void AppendQuoted(std::string& out, const std::string& text)
{
    // Escapes just the two characters that Parser::Quoted undoes: C:\a is written as "C:\\a". Line
    // breaks are not escaped and would split the line; ValidValueName keeps them out of names and
    // StringFitsQuotedForm out of data.
    out.push_back('"');
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// A string goes out in quotes only if the reader will rebuild the same bytes, and the reader adds
// exactly one closing zero. The bytes 41 42 00 become "AB"; 41 42 without the zero, or with a line
// break inside, go out as hex(1) instead.
bool StringFitsQuotedForm(const Value& v)
{
    if (v.type != REG_SZ || v.data.empty() || v.data.back() != 0)
        return false;
    for (size_t i = 0; i + 1 < v.data.size(); ++i) {
        const BYTE b = v.data[i];
        if (b == 0 || (b < 0x20 && b != '\t') || b == 0x7F)
            return false;
    }
    return true;
}

// column is the number of characters already on the line. A continuation line starts with two
// spaces and takes 25 bytes: the last comma brings it to 77, and 77 + 3 passes 78. The first byte
// is written without a test, so a long value name does not push it off its line.
void AppendHexList(std::string& out, const std::vector<BYTE>& data, size_t column)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
            ++column;
            if (column + 3 > 78) {
                out += "\\\r\n  ";
                column = 2;
            }
        }
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
        column += 2;
    }
}

// Picks the most readable form that still gives back type and bytes exactly. A REG_DWORD that is
// not four bytes long cannot be written as dword: and falls through to the typed hex form.
void AppendValue(std::string& out, const Value& v)
{
    const size_t lineStart = out.size();
    if (v.name.empty())
        out.push_back('@');
    else
        AppendQuoted(out, v.name);
    out.push_back('=');
    if (StringFitsQuotedForm(v)) {
        AppendQuoted(out, std::string(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        // The data are taken as little-endian whatever the machine: 1f 00 00 00 gives
        // dword:0000001f.
        const DWORD d = static_cast<DWORD>(v.data[0]) | (static_cast<DWORD>(v.data[1]) << 8) |
                        (static_cast<DWORD>(v.data[2]) << 16) | (static_cast<DWORD>(v.data[3]) << 24);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        out += buf;
    } else {
        if (v.type == REG_BINARY) {
            out += "hex:";
        } else {
            char buf[24];
            std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
            out += buf;
        }
        AppendHexList(out, v.data, out.size() - lineStart);
    }
    out += "\r\n";
}

// Writes the keys below a root key in the order a reader meets them again: each key before its
// subkeys. The walk keeps its own stack (at most the depth limit), and stops as soon as the text
// passes what a reader accepts.
bool AppendKeys(std::string& out, const char* hiveName, const Key& root, bool volatileFile)
{
    // One open key of the walk: next is the child to visit next, and pathLength is where path is
    // cut back before that child's name is added.
    struct Level {
        const Key* key;
        std::map<std::string, std::unique_ptr<Key>, CaseLess>::const_iterator next;
        size_t pathLength;
    };
    std::string path = hiveName;
    std::vector<Level> levels{{&root, root.children.begin(), path.size()}};
    while (!levels.empty()) {
        // Good only until the push_back at the end of the turn, which may move the levels. child
        // stays good, as it refers to a Key in the tree and not to the vector.
        Level& level = levels.back();
        if (level.next == level.key->children.end()) {
            levels.pop_back();
            continue;
        }
        const Key& child = *level.next->second;
        ++level.next;
        path.resize(level.pathLength);
        path += '\\';
        path += child.name;
        // For the volatile file, persistent keys are walked through but not written; their names
        // still appear in the paths of the volatile keys below them.
        if (child.isVolatile == volatileFile) {
            out += "[" + path + "]\r\n";
            for (const auto& v : child.values)
                AppendValue(out, v);
            out += "\r\n";
            if (out.size() > static_cast<size_t>(kMaxStoreFileSize))
                return false;
        }
        // A volatile key holds only volatile keys, so the persistent file stops there.
        if (volatileFile || !child.isVolatile)
            levels.push_back({&child, child.children.begin(), path.size()});
    }
    return true;
}

// The text of one store file; false when it would be larger than a reader accepts.
bool Serialize(const Key* roots, bool volatileFile, std::string* out)
{
    *out = "REGEDIT4\r\n\r\n";
    for (int i = 0; i < kHiveCount; ++i) {
        // Root keys are never volatile, so their own values belong to the persistent file alone.
        if (!volatileFile && !roots[i].values.empty()) {
            *out += std::string("[") + kHiveNames[i] + "]\r\n";
            for (const auto& v : roots[i].values)
                AppendValue(*out, v);
            *out += "\r\n";
        }
        if (!AppendKeys(*out, kHiveNames[i], roots[i], volatileFile))
            return false;
    }
    // AppendKeys measures only after a key it has written, so root values with no key after them
    // are caught here.
    return out->size() <= static_cast<size_t>(kMaxStoreFileSize);
}

// Looks only below the key, not at its own mark, which is why DeleteKey tests that separately.
bool HasVolatile(const Key& key)
{
    std::vector<const Key*> pending{&key};
    while (!pending.empty()) {
        const Key* k = pending.back();
        pending.pop_back();
        for (const auto& [n, child] : k->children) {
            if (child->isVolatile)
                return true;
            pending.push_back(child.get());
        }
    }
    return false;
}

// Reads one store text line by line and adds it to the given roots. Load runs it for the
// persistent file and then for the volatile one on the same roots, because volatile keys hang
// below keys that must exist by then. After a failure the roots hold what came before the bad
// line, and the caller has to remove it.
class Parser {
public:
    Parser(const std::string& text, Key* roots, bool volatileFile, ULONGLONG loadTime)
        : m_text(text), m_roots(roots), m_volatile(volatileFile), m_time(loadTime)
    {
    }

    // False with a message naming the line when the text is not a well-formed store.
    bool Run(std::string* error)
    {
        // A UTF-8 byte order mark is skipped; it would otherwise stick to the first line and make
        // the comparison with REGEDIT4 fail.
        if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            m_pos = 3;
        bool sawHeader = false, sawComment = false;
        std::string line;
        while (NextLine(&line)) {
            std::string t = Trim(line);
            if (t.empty())
                continue;
            if (t[0] == ';') {
                sawComment = true;
                continue;
            }
            if (!sawHeader) {
                if (t != "REGEDIT4")
                    return Fail(error, "the file does not begin with REGEDIT4");
                sawHeader = true;
                continue;
            }
            if (t[0] == '[') {
                if (!Section(t, error))
                    return false;
            } else if (t[0] == '"' || t[0] == '@') {
                if (!ValueLine(t, error))
                    return false;
            } else {
                return Fail(error, "this line is neither a key in brackets nor a value");
            }
        }
        // A file of blank lines holds no settings: it is an empty store, as a missing one is.
        // Comments alone are not a store someone meant to leave empty.
        if (!sawHeader && sawComment) {
            *error = "it holds comments but no REGEDIT4 line";
            return false;
        }
        return true;
    }

private:
    bool Fail(std::string* error, const std::string& what)
    {
        *error = "line " + std::to_string(m_lineNo) + ": " + what;
        return false;
    }

    static std::string Trim(const std::string& s)
    {
        size_t b = 0, e = s.size();
        while (b < e && (s[b] == ' ' || s[b] == '\t'))
            ++b;
        while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
            --e;
        return s.substr(b, e - b);
    }

    // Accepts \n and \r\n, and a last line without either. HexList calls it too, so m_lineNo also
    // counts continuation lines.
    bool NextLine(std::string* line)
    {
        if (m_pos >= m_text.size())
            return false;
        size_t e = m_text.find('\n', m_pos);
        if (e == std::string::npos)
            e = m_text.size();
        *line = m_text.substr(m_pos, e - m_pos);
        if (!line->empty() && line->back() == '\r')
            line->pop_back();
        m_pos = e + 1;
        ++m_lineNo;
        return true;
    }

    bool Section(const std::string& t, std::string* error)
    {
        // The last bracket must end the line, so a key name may itself contain ']'.
        const size_t close = t.rfind(']');
        if (close == std::string::npos || close != t.size() - 1)
            return Fail(error, "a key name must end with ']'");
        const std::string inner = t.substr(1, close - 1);
        if (!inner.empty() && inner[0] == '-')
            return Fail(error, "removing keys is not allowed in a store file");
        std::vector<std::string> parts;
        size_t start = 0;
        while (true) {
            // parts also counts the root key, so the root plus kMaxKeyDepth names still passes and
            // only one name more is refused.
            if (parts.size() > kMaxKeyDepth)
                return Fail(error, "the key lies more than 512 levels below its root key");
            const size_t bs = inner.find('\\', start);
            parts.push_back(inner.substr(start, bs == std::string::npos ? std::string::npos : bs - start));
            if (bs == std::string::npos)
                break;
            start = bs + 1;
        }
        const int hive = HiveIndexOfName(parts[0]);
        if (hive < 0)
            return Fail(error, "unknown root key \"" + parts[0] + "\"");
        for (size_t i = 1; i < parts.size(); ++i) {
            if (parts[i].empty())
                return Fail(error, "empty key name in the path");
            if (parts[i].size() > kMaxKeyNameLength)
                return Fail(error, "a key name is longer than 255 characters");
        }
        // The early returns below leave this null, and ValueLine then drops the values that follow
        // in a volatile file.
        m_current = nullptr;
        Key* k = &m_roots[hive];
        if (parts.size() == 1) {
            // The volatile file carries no values of root keys, so those found there are dropped
            // too.
            m_current = m_volatile ? nullptr : k;
            return true;
        }
        for (size_t i = 1; i < parts.size(); ++i) {
            Key* child = k->Child(parts[i]);
            const bool last = i + 1 == parts.size();
            if (!child) {
                // A volatile key hangs below keys that already exist; one whose parent is gone
                // (the persistent store was replaced meanwhile) is dropped.
                if (m_volatile && !last)
                    return true;
                auto nk = std::make_unique<Key>();
                nk->name = parts[i];
                nk->isVolatile = m_volatile || k->isVolatile;
                // Write times are not kept in the files, so each key read gets the time of the
                // load.
                nk->lastWrite = m_time;
                child = nk.get();
                k->children.emplace(parts[i], std::move(nk));
            } else if (last && m_volatile && !child->isVolatile) {
                // The same key in both stores: the persistent one stands.
                return true;
            }
            k = child;
        }
        m_current = k;
        return true;
    }

    // Reads a quoted text starting at t[pos] == '"'; pos ends after the closing quote.
    bool Quoted(const std::string& t, size_t& pos, std::string* out, std::string* error)
    {
        ++pos;
        out->clear();
        while (pos < t.size()) {
            const char c = t[pos];
            if (c == '"') {
                ++pos;
                return true;
            }
            if (c == '\\') {
                // Matches AppendQuoted, which writes no other escapes. A path typed with single
                // backslashes, such as "C:\dir", is thus an error and not silently changed.
                if (pos + 1 >= t.size() || (t[pos + 1] != '\\' && t[pos + 1] != '"'))
                    return Fail(error, "a backslash in quotes must be followed by \\ or \"");
                out->push_back(t[pos + 1]);
                pos += 2;
                continue;
            }
            out->push_back(c);
            ++pos;
        }
        return Fail(error, "a quoted text is not closed");
    }

    static int HexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // A backslash at the end of a line means the list goes on, and the next line is fetched here
    // rather than in Run. Each byte needs two digits and then a separator or the end: "01,02" and
    // "01 02" pass, "1,2" and "0102" do not. An empty list is accepted and gives a value without
    // data.
    bool HexList(std::string rest, std::vector<BYTE>* out, std::string* error)
    {
        while (true) {
            std::string r = Trim(rest);
            bool more = false;
            if (!r.empty() && r.back() == '\\') {
                more = true;
                r.pop_back();
            }
            size_t i = 0;
            while (i < r.size()) {
                while (i < r.size() && (r[i] == ' ' || r[i] == '\t' || r[i] == ','))
                    ++i;
                if (i >= r.size())
                    break;
                if (i + 1 >= r.size() || HexDigit(r[i]) < 0 || HexDigit(r[i + 1]) < 0 ||
                    (i + 2 < r.size() && r[i + 2] != ',' && r[i + 2] != ' ' && r[i + 2] != '\t'))
                    return Fail(error, "bytes must be two hex digits separated by commas");
                out->push_back(static_cast<BYTE>(HexDigit(r[i]) * 16 + HexDigit(r[i + 1])));
                i += 2;
            }
            if (!more)
                return true;
            if (!NextLine(&rest))
                return Fail(error, "the file ends inside a list of bytes");
        }
    }

    // The data are parsed in full before m_current is looked at, so a malformed value is an error
    // even when it belongs to a dropped key.
    bool ValueLine(const std::string& t, std::string* error)
    {
        // HexList may read on over several lines, so the first one is kept for the message further
        // down.
        const int startLine = m_lineNo;
        std::string name;
        size_t pos = 0;
        if (t[0] == '@') {
            pos = 1;
        } else {
            if (!Quoted(t, pos, &name, error))
                return false;
            if (name.size() > kMaxValueNameLength)
                return Fail(error, "a value name is longer than 16383 characters");
        }
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t'))
            ++pos;
        if (pos >= t.size() || t[pos] != '=')
            return Fail(error, "'=' expected after the value name");
        ++pos;
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t'))
            ++pos;
        Value v;
        v.name = name;
        const std::string data = t.substr(pos);
        if (!data.empty() && data[0] == '"') {
            std::string text;
            size_t p = 0;
            if (!Quoted(data, p, &text, error))
                return false;
            if (!Trim(data.substr(p)).empty())
                return Fail(error, "unexpected text after the closing quote");
            v.type = REG_SZ;
            v.data.assign(text.begin(), text.end());
            // The writer leaves out the closing zero, so it is put back: "" becomes the single
            // byte 00.
            v.data.push_back(0);
        } else if (data.compare(0, 6, "dword:") == 0) {
            const std::string digits = Trim(data.substr(6));
            if (digits.empty() || digits.size() > 8)
                return Fail(error, "a dword needs one to eight hex digits");
            DWORD d = 0;
            for (char c : digits) {
                const int h = HexDigit(c);
                if (h < 0)
                    return Fail(error, "a dword needs one to eight hex digits");
                // With at most eight digits d cannot overflow: "1f" gives 1 * 16 + 15 = 31, stored
                // as 1f 00 00 00.
                d = d * 16 + static_cast<DWORD>(h);
            }
            v.type = REG_DWORD;
            v.data = {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8), static_cast<BYTE>(d >> 16),
                static_cast<BYTE>(d >> 24)};
        } else if (data.compare(0, 4, "hex:") == 0 || data.compare(0, 4, "hex(") == 0) {
            // p ends on the colon in both forms: 3 in "hex:", and close + 1 when a type is given.
            size_t p = 3;
            v.type = REG_BINARY;
            if (data[3] == '(') {
                // The type digits lie from position 4 to close - 1, so a close of 12 means eight
                // digits, all a DWORD can hold. In "hex(7):" close is 5 and the colon is at 6.
                const size_t close = data.find(')', 4);
                if (close == std::string::npos || close == 4 || close > 12 || close + 1 >= data.size() ||
                    data[close + 1] != ':')
                    return Fail(error, "hex(type): expected");
                DWORD type = 0;
                for (size_t i = 4; i < close; ++i) {
                    const int h = HexDigit(data[i]);
                    if (h < 0)
                        return Fail(error, "hex(type): expected");
                    type = type * 16 + static_cast<DWORD>(h);
                }
                v.type = type;
                p = close + 1;
            }
            if (!HexList(data.substr(p + 1), &v.data, error))
                return false;
        } else if (Trim(data) == "-") {
            return Fail(error, "removing values is not allowed in a store file");
        } else {
            return Fail(error, "unknown kind of value data");
        }
        if (!m_current) {
            if (m_volatile)
                return true; // belongs to a dropped volatile key
            m_lineNo = startLine;
            return Fail(error, "a value before the first key");
        }
        // A second value whose name differs only in case lands in the same slot. The move replaces
        // the name as well, so the last spelling read stands.
        Value& slot = m_current->ValueSlot(v.name);
        slot = std::move(v);
        return true;
    }

    // Held by reference, so the text must outlive the parser and stay unchanged while Run reads
    // it.
    const std::string& m_text;
    Key* m_roots;
    bool m_volatile;
    ULONGLONG m_time;
    size_t m_pos = 0;
    int m_lineNo = 0;
    // The key that value lines go to; null before the first section and after a section whose
    // values are to be dropped.
    Key* m_current = nullptr;
};

// ---- the store ----

enum class ReadResult { Missing, Read, Failed };

// Missing is kept apart from Failed because an absent store counts as an empty one. A store that
// exists but cannot be read must not look empty, or the next save would overwrite it.
ReadResult ReadWholeFile(const std::string& path, std::string* out, std::string* error)
{
    // Non-blocking, so that a pipe put in the store's place cannot hang the program.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return ReadResult::Missing;
        *error = std::string("it cannot be opened: ") + std::strerror(errno);
        return ReadResult::Failed;
    }
    struct stat st;
    // fstat asks about the open descriptor, so the file tested is the very one that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = "it is not a regular file";
        return ReadResult::Failed;
    }
    if (st.st_size > kMaxStoreFileSize) {
        close(fd);
        *error = "it is larger than 512 MB";
        return ReadResult::Failed;
    }
    out->clear();
    out->reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    while (true) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = std::string("it cannot be read: ") + std::strerror(errno);
            close(fd);
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        out->append(buf, static_cast<size_t>(n));
        // The file may have grown since fstat, so the limit is also held against the bytes
        // actually read.
        if (out->size() > static_cast<size_t>(kMaxStoreFileSize)) {
            close(fd);
            *error = "it is larger than 512 MB";
            return ReadResult::Failed;
        }
    }
    close(fd);
    return ReadResult::Read;
}

// Holds the tree, the open handles and the lock descriptor for the whole process. mu guards all of
// it, and using the tree or the files also calls for the file lock. Session sets this up in the
// right order; the few functions that do without a Session take mu themselves.
class Store {
public:
    std::mutex mu;
    VxRegistrySaveHook saveHook = nullptr;

    // Brings the in-memory tree up to date with the files; false when a file is damaged.
    bool Refresh()
    {
        Paths p = CurrentPaths();
        if (!(p == m_paths)) {
            m_paths = p;
            m_loaded = false;
        }
        // Stamps are taken before the files are read, so a change that slips in during the load
        // shows as a difference at the next call.
        const Stamp ps = StampOf(m_paths.persist);
        const Stamp vs = VolatileReadable() ? StampOf(m_paths.volatileStore) : Stamp();
        // A damaged store is remembered in the same way: while its file stays unchanged, the
        // answer is false without parsing it again.
        if (m_loaded && ps == m_persistStamp && vs == m_volatileStamp)
            return !m_bad;
        Load(ps, vs);
        return !m_bad;
    }

    void Forget() { m_loaded = false; }

    const Paths& CurrentPathsCached() const { return m_paths; }

    Key* Root(int hive) { return &m_roots[hive]; }

    // Writes the stores marked dirty; on failure memory is reset to what the disk holds.
    LONG Save(bool persistDirty, bool volatileDirty)
    {
        LONG rc = Write(persistDirty, volatileDirty);
        // The caller has already changed the tree, so after a failure it no longer matches the
        // files. The next Refresh reads them again and the unsaved change is gone.
        if (rc != ERROR_SUCCESS)
            m_loaded = false;
        return rc;
    }

    // The lock file serialises the programs; readers share it, writers hold it alone.
    bool Lock(bool exclusive)
    {
        // flock belongs to the open file, which fork shares, so parent and child would not shut
        // each other out. Closing the child's copy does not release the parent's lock.
        if (m_lockFd >= 0 && m_lockPid != getpid()) {
            // A forked child must not share its parent's open lock.
            close(m_lockFd);
            m_lockFd = -1;
        }
        // The lock has a file of its own because a save renames a new file over the store, and a
        // lock on the replaced file would not guard the new one.
        const std::string lockPath = CurrentPaths().lock;
        if (m_lockFd >= 0 && lockPath != m_lockPath) {
            close(m_lockFd);
            m_lockFd = -1;
        }
        if (m_lockFd < 0) {
            if (exclusive && !VxMakeFolders(VxHomeFolder()))
                return false;
            m_lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (m_lockFd < 0)
                return !exclusive; // nothing to read yet: no folder, no store
            m_lockPath = lockPath;
            m_lockPid = getpid();
        }
        // Waits until other programs let go and tries again after a signal. On any other error a
        // reader goes on without the lock, while a writer is refused.
        while (flock(m_lockFd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR)
                return !exclusive;
        }
        m_locked = true;
        return true;
    }

    // Gives up the lock but keeps the descriptor open for the next call. When Lock went on without
    // a lock, m_locked is false and nothing happens here.
    void Unlock()
    {
        if (m_locked && m_lockFd >= 0)
            flock(m_lockFd, LOCK_UN);
        m_locked = false;
    }

    void RemoveVolatileStore()
    {
        Paths p = CurrentPaths();
        unlink(p.volatileStore.c_str());
        m_loaded = false;
    }

    std::unordered_map<uintptr_t, OpenKey> handles;
    uintptr_t nextHandle = 0x1000;

    // Changes whenever the tree may have changed (a load or any writing call), so that the
    // enumeration cursor below never outlives the keys it points into.
    uint64_t generation = 0;
    struct EnumCursor {
        // Differs from the store's starting generation of 0, so the first use finds no match and
        // sets the iterator, which has no value before that.
        uint64_t generation = ~uint64_t(0);
        const Key* key = nullptr;
        DWORD index = 0;
        std::map<std::string, std::unique_ptr<Key>, CaseLess>::const_iterator at;
    } enumCursor;

private:
    // A runtime folder inside the temporary folder counts only if it passes the test of owner and
    // mode; otherwise Refresh and Load treat the volatile store as missing.
    bool VolatileReadable() const
    {
        return !m_paths.runtimeIsPrivateTemp || PrivateFolderIsSafe(m_paths.runtimeFolder);
    }

    LONG Write(bool persistDirty, bool volatileDirty)
    {
        // Looks at the tree as it is after the change. When no volatile key is left, the file is
        // removed further down instead of being rewritten.
        bool anyVolatile = false;
        for (int i = 0; i < kHiveCount && volatileDirty && !anyVolatile; ++i)
            anyVolatile = HasVolatile(m_roots[i]);
        // A damaged volatile store is left as it is: a change that needs it fails as a whole.
        if (m_volatileBad) {
            if (volatileDirty && anyVolatile)
                return ERROR_BADDB;
            volatileDirty = false;
        }
        // Both texts are built before either file is touched, so a text that grows too large fails
        // the call with both files as they were.
        std::string persistText, volatileText;
        if (persistDirty && !Serialize(m_roots, false, &persistText))
            return TooLarge(m_paths.persist);
        if (volatileDirty && anyVolatile && !Serialize(m_roots, true, &volatileText))
            return TooLarge(m_paths.volatileStore);
        if (persistDirty) {
            if (!VxMakeFolders(m_paths.home))
                return ERROR_CANTWRITE;
            if (LONG rc = WriteAtomic(m_paths.persist, persistText))
                return rc;
            // Takes the stamp of the file just saved, so that the next Refresh does not mistake it
            // for another program's change and reload.
            m_persistStamp = StampOf(m_paths.persist);
        }
        if (volatileDirty) {
            if (!anyVolatile) {
                // A file that is already gone is as good as one removed, since the aim is only
                // that none is left.
                if (unlink(m_paths.volatileStore.c_str()) != 0 && errno != ENOENT)
                    return ERROR_CANTWRITE;
            } else if (!EnsureRuntimeFolder(m_paths)) {
                return ERROR_CANTWRITE;
            } else if (LONG rc = WriteAtomic(m_paths.volatileStore, volatileText)) {
                return rc;
            }
            m_volatileStamp = StampOf(m_paths.volatileStore);
        }
        return ERROR_SUCCESS;
    }

    static LONG TooLarge(const std::string& path)
    {
        std::fprintf(stderr, "vexmara: a change of the registry is not saved: the store %s would grow beyond 512 MB.\n",
            path.c_str());
        return ERROR_CANTWRITE;
    }

    void Load(const Stamp& ps, const Stamp& vs)
    {
        // The old keys are freed here, so the generation has to move on: the enumeration cursor
        // may still point into them.
        for (auto& r : m_roots)
            r.Clear();
        ++generation;
        m_bad = false;
        m_volatileBad = false;
        m_persistStamp = ps;
        m_volatileStamp = vs;
        // Set before anything is read, so a damaged file counts as loaded too and is not read
        // again until its stamp changes.
        m_loaded = true;
        const ULONGLONG now = [] {
            FILETIME ft;
            GetSystemTimeAsFileTime(&ft);
            return VxFileTimeToQuad(ft);
        }();
        std::string text, error;
        for (int pass = 0; pass < 2; ++pass) {
            const bool isVolatile = pass == 1;
            if (isVolatile && !VolatileReadable())
                continue;
            const std::string& path = isVolatile ? m_paths.volatileStore : m_paths.persist;
            const ReadResult r = ReadWholeFile(path, &text, &error);
            if (r == ReadResult::Missing)
                continue;
            if (r == ReadResult::Read) {
                Parser parser(text, m_roots, isVolatile, now);
                if (parser.Run(&error))
                    continue;
            }
            if (isVolatile) {
                VolatileDamaged(error, vs);
            } else {
                PersistentDamaged(error, ps);
            }
            // After a damaged persistent store the volatile one is not read, as the keys its own
            // would hang from are gone.
            return;
        }
    }

    void PersistentDamaged(const std::string& error, const Stamp& ps)
    {
        // Removes the keys read before the bad line, so that no call sees, or saves, half a store.
        // With m_bad set, Refresh answers false and the Session reports ERROR_BADDB.
        for (auto& r : m_roots)
            r.Clear();
        m_bad = true;
        if (FirstReport(m_paths.persist, error, ps))
            std::fprintf(stderr,
                "vexmara: the registry store %s is damaged (%s). It is left unchanged; settings cannot be read or "
                "written until it is repaired or removed.\n",
                m_paths.persist.c_str(), error.c_str());
    }

    // The persistent keys stay; the volatile ones read so far go, as if the file were missing.
    void VolatileDamaged(const std::string& error, const Stamp& vs)
    {
        for (auto& r : m_roots)
            DropVolatile(r);
        m_volatileBad = true;
        if (FirstReport(m_paths.volatileStore, error, vs))
            std::fprintf(stderr,
                "vexmara: the volatile registry store %s is damaged (%s). It is left unchanged; the keys kept until "
                "the next restart of the computer cannot be read or written until it is repaired or removed. The "
                "settings in %s are used as usual.\n",
                m_paths.volatileStore.c_str(), error.c_str(), m_paths.persist.c_str());
    }

    static void DropVolatile(Key& root)
    {
        std::vector<Key*> pending{&root};
        while (!pending.empty()) {
            Key* k = pending.back();
            pending.pop_back();
            for (auto it = k->children.begin(); it != k->children.end();) {
                if (it->second->isVolatile) {
                    // Takes the whole branch along. Nothing lasting is lost, because below a
                    // volatile key there are only volatile keys.
                    it = k->children.erase(it);
                } else {
                    pending.push_back(it->second.get());
                    ++it;
                }
            }
        }
    }

    // Say it once for each state of the damaged file, not on every call.
    bool FirstReport(const std::string& path, const std::string& error, const Stamp& stamp)
    {
        const std::string message = path + ": " + error;
        // The stamp is compared as well, so a file that was edited but is still damaged in the
        // same way is reported again.
        if (message == m_lastMessage && stamp == m_messageStamp)
            return false;
        m_lastMessage = message;
        m_messageStamp = stamp;
        return true;
    }

    // Replaces the file in one step: the text goes to a temporary file in the same folder, which
    // is then renamed over the old one. Someone opening the path finds the old text or the new
    // one, never a part. If a step up to the rename fails, the temporary file is removed and the
    // old store stays.
    LONG WriteAtomic(const std::string& path, const std::string& content)
    {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        RemoveStaleTemporaries(folder, base + ".tmp");
        std::string tmp = path + ".tmpXXXXXX";
        const int fd = mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0)
            return VxErrorFromErrno(errno) == ERROR_DISK_FULL ? ERROR_DISK_FULL : ERROR_CANTWRITE;
        fchmod(fd, 0600);
        size_t done = 0;
        LONG rc = ERROR_SUCCESS;
        while (done < content.size()) {
            // write may take fewer bytes than asked, so done moves on by what it reports. With
            // full writes, 150000 bytes go out as 65536, 65536 and 18928.
            const size_t n = std::min(kWriteChunk, content.size() - done);
            const ssize_t w = write(fd, content.data() + done, n);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                rc = errno == ENOSPC ? ERROR_DISK_FULL : ERROR_CANTWRITE;
                break;
            }
            done += static_cast<size_t>(w);
            if (saveHook)
                saveHook(done, content.size());
        }
        // The content must reach the disk before the rename; otherwise a crash could leave the
        // store's name on an incomplete file.
        if (rc == ERROR_SUCCESS && fsync(fd) != 0)
            rc = ERROR_CANTWRITE;
        if (close(fd) != 0 && rc == ERROR_SUCCESS)
            rc = ERROR_CANTWRITE;
        if (rc == ERROR_SUCCESS && rename(tmp.c_str(), path.c_str()) != 0)
            rc = ERROR_CANTWRITE;
        if (rc != ERROR_SUCCESS) {
            unlink(tmp.c_str());
            return rc;
        }
        // Flushes the folder too, so that the rename itself lasts through a crash. Failure is
        // ignored here, since the new file is already in place.
        const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            fsync(dfd);
            close(dfd);
        }
        return ERROR_SUCCESS;
    }

    // Temporary files of writers that died in the middle of a save; only called under the
    // exclusive lock, so no live writer owns one.
    static void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix)
    {
        DIR* d = opendir(folder.c_str());
        if (!d)
            return;
        while (struct dirent* e = readdir(d)) {
            // The length must be exactly the prefix plus the six characters mkostemp fills in, as
            // in registry.reg.tmpAb12Cd. Other files that merely begin alike are left alone.
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0 &&
                std::strlen(e->d_name) == prefix.size() + 6)
                unlinkat(dirfd(d), e->d_name, 0);
        }
        closedir(d);
    }

    Key m_roots[kHiveCount];
    Paths m_paths;
    bool m_loaded = false;
    // m_bad stops each Session with ERROR_BADDB. m_volatileBad leaves persistent keys usable and
    // refuses only saves that would have to write volatile keys.
    bool m_bad = false;
    bool m_volatileBad = false;
    Stamp m_persistStamp, m_volatileStamp;
    std::string m_lastMessage;
    Stamp m_messageStamp;
    int m_lockFd = -1;
    pid_t m_lockPid = 0;
    std::string m_lockPath;
    bool m_locked = false;
};

Store& TheStore()
{
    static Store* store = new Store; // lives to the end of the process, past static destructors
    return *store;
}

// Holds the process mutex and the file lock for one call and brings the tree up to date.
class Session {
public:
    // The mutex is taken in the initialiser list, before the file lock, because Lock and Refresh
    // work on fields shared by all threads. Callers have to look at Status before they touch the
    // tree.
    explicit Session(bool exclusive) : m_store(TheStore()), m_guard(m_store.mu)
    {
        m_lockOk = m_store.Lock(exclusive);
        m_fresh = m_lockOk && m_store.Refresh();
        // Raised up front, even if the call ends up changing nothing; that costs no more than a
        // fresh start of the next enumeration.
        if (exclusive)
            ++m_store.generation;
    }
    // The body runs before m_guard is destroyed, so the file lock is given up while the mutex is
    // still held.
    ~Session() { m_store.Unlock(); }

    // ERROR_SUCCESS when the store can be used.
    LONG Status() const
    {
        if (!m_lockOk)
            return ERROR_CANTWRITE;
        return m_fresh ? ERROR_SUCCESS : ERROR_BADDB;
    }
    Store& store() { return m_store; }

private:
    Store& m_store;
    std::lock_guard<std::mutex> m_guard;
    bool m_lockOk = false;
    bool m_fresh = false;
};

// Empty parts are skipped: "\A\\B\" gives A and B. Null or "" gives no parts at all, which callers
// take as the key behind the handle itself.
std::vector<std::string> SplitSubKey(LPCSTR subKey)
{
    std::vector<std::string> parts;
    if (!subKey)
        return parts;
    std::string cur;
    for (const char* p = subKey; *p; ++p) {
        if (*p == '\\') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(*p);
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

// Key names stand unescaped between brackets in the files, so a line break or other control
// character in one could not be read back. A backslash does not get this far, as SplitSubKey cuts
// there.
bool ValidKeyName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxKeyNameLength)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// Null means the default value. Line breaks are refused because a quoted name has to stay on one
// line of the store file.
bool ValidValueName(LPCSTR name)
{
    if (!name)
        return true;
    const size_t n = std::strlen(name);
    if (n > kMaxValueNameLength)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (name[i] == '\r' || name[i] == '\n')
            return false;
    return true;
}

// The open key behind a handle; predefined root keys need no opening.
LONG Resolve(Store& s, HKEY h, OpenKey* out)
{
    const int hive = HiveIndexOf(h);
    if (hive >= 0) {
        // A predefined root counts as opened with KEY_ALL_ACCESS and an empty path, so Find
        // returns the root itself.
        out->hive = hive;
        out->path.clear();
        out->access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    auto it = s.handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == s.handles.end())
        return ERROR_INVALID_HANDLE;
    *out = it->second;
    return ERROR_SUCCESS;
}

// Gives null as soon as a name is missing, and k itself for a count of 0. DeleteKey passes one
// less than the full length to reach the parent.
Key* Walk(Key* k, const std::vector<std::string>& parts, size_t count)
{
    for (size_t i = 0; i < count && k; ++i)
        k = k->Child(parts[i]);
    return k;
}

Key* Find(Store& s, const OpenKey& ok)
{
    return Walk(s.Root(ok.hive), ok.path, ok.path.size());
}

// Resolves a handle to its key, with the access it needs.
LONG KeyOf(Store& s, HKEY h, REGSAM needed, Key** key, OpenKey* ok = nullptr)
{
    OpenKey tmp;
    OpenKey& o = ok ? *ok : tmp;
    LONG rc = Resolve(s, h, &o);
    if (rc != ERROR_SUCCESS)
        return rc;
    // All the needed bits must be there, not just one of them.
    if ((o.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    *key = Find(s, o);
    // The handle is open but its path no longer leads to a key, because this or another program
    // has deleted it.
    return *key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

HKEY NewHandle(Store& s, OpenKey ok)
{
    // Numbers rise by 4, 0x1000 then 0x1004, and are not used again, so a closed handle is not
    // taken for a later one.
    const uintptr_t v = s.nextHandle;
    s.nextHandle += 4;
    s.handles.emplace(v, std::move(ok));
    return reinterpret_cast<HKEY>(v);
}

ULONGLONG Now()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return VxFileTimeToQuad(ft);
}

void SetFileTimeOut(LPFILETIME out, ULONGLONG q)
{
    if (out)
        *out = VxFileTimeFromQuad(q);
}

} // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    Session session(false);
    if (LONG st = session.Status())
        return st;
    Store& s = session.store();
    OpenKey base;
    LONG rc = Resolve(s, hKey, &base);
    if (rc != ERROR_SUCCESS)
        return rc;
    Key* k = Find(s, base);
    if (!k)
        return ERROR_KEY_DELETED;
    // With an empty subkey the loop does nothing and the result is a second handle to the same
    // key, with its own access.
    OpenKey result = base;
    for (const std::string& part : SplitSubKey(lpSubKey)) {
        k = k->Child(part);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        // Takes the stored spelling, not the caller's; lookups ignore case either way.
        result.path.push_back(k->name);
    }
    result.access = samDesired;
    *phkResult = NewHandle(s, std::move(result));
    return ERROR_SUCCESS;
}

LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    return RegOpenKeyExA(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD dwOptions, REGSAM samDesired,
    LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    // Names are checked before the Session starts, so a bad one costs neither a lock nor a load.
    const std::vector<std::string> parts = SplitSubKey(lpSubKey);
    for (const auto& p : parts)
        if (!ValidKeyName(p))
            return ERROR_INVALID_PARAMETER;
    Session session(true);
    if (LONG st = session.Status())
        return st;
    Store& s = session.store();
    OpenKey base;
    LONG rc = Resolve(s, hKey, &base);
    if (rc != ERROR_SUCCESS)
        return rc;
    Key* k = Find(s, base);
    if (!k)
        return ERROR_KEY_DELETED;
    // Refused before anything is made, so a path that goes too deep leaves no keys behind.
    if (base.path.size() + parts.size() > kMaxKeyDepth)
        return ERROR_BAD_PATHNAME;
    OpenKey result = base;
    bool created = false, persistDirty = false, volatileDirty = false;
    for (const std::string& part : parts) {
        Key* child = k->Child(part);
        if (!child) {
            // Tested only at the first missing key, while the tree is still unchanged; what
            // follows below it is new as well. If the whole path exists, KEY_CREATE_SUB_KEY is not
            // needed.
            if (!created && (base.access & KEY_CREATE_SUB_KEY) == 0)
                return ERROR_ACCESS_DENIED;
            auto nk = std::make_unique<Key>();
            nk->name = part;
            // The mark passes down from the parent, so the keys made in one call are either all
            // volatile or all persistent. Creating A\B\C below a volatile A marks B and C volatile
            // whatever the options say.
            nk->isVolatile = (dwOptions & REG_OPTION_VOLATILE) != 0 || k->isVolatile;
            nk->lastWrite = Now();
            (nk->isVolatile ? volatileDirty : persistDirty) = true;
            child = nk.get();
            k->children.emplace(part, std::move(nk));
            created = true;
        }
        k = child;
        result.path.push_back(k->name);
    }
    if (created) {
        // One save covers the whole new path. If it fails, no handle is given out and the next
        // call reloads the tree without the new keys.
        rc = s.Save(persistDirty, volatileDirty);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    if (lpdwDisposition)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    result.access = samDesired;
    *phkResult = NewHandle(s, std::move(result));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    return RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, phkResult,
        nullptr);
}

LONG RegCloseKey(HKEY hKey)
{
    if (HiveIndexOf(hKey) >= 0)
        return ERROR_SUCCESS;
    // Handles live in this process only, so the mutex is enough. Without a Session, closing works
    // even while the store is damaged.
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.mu);
    return s.handles.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegFlushKey(HKEY hKey)
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.mu);
    OpenKey ok;
    return Resolve(s, hKey, &ok); // every change is on disk already
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    Session session(false);
    if (LONG st = session.Status())
        return st;
    Key* k;
    LONG rc = KeyOf(session.store(), hKey, KEY_QUERY_VALUE, &k);
    if (rc != ERROR_SUCCESS)
        return rc;
    const Value* v = k->FindValue(lpValueName ? lpValueName : "");
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    const DWORD size = static_cast<DWORD>(v->data.size());
    if (lpType)
        *lpType = v->type;
    if (lpData) {
        // For 10 bytes of data and a buffer of 4, *lpcbData becomes 10 and nothing is copied, so
        // the caller can try again with enough room. A null lpData asks for type and size alone.
        if (*lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        // An empty vector may have a null data pointer, which memcpy must not be given.
        if (size)
            std::memcpy(lpData, v->data.data(), size);
    }
    if (lpcbData)
        *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    if ((!lpData && cbData > 0) || !ValidValueName(lpValueName))
        return ERROR_INVALID_PARAMETER;
    Session session(true);
    if (LONG st = session.Status())
        return st;
    Key* k;
    LONG rc = KeyOf(session.store(), hKey, KEY_SET_VALUE, &k);
    if (rc != ERROR_SUCCESS)
        return rc;
    const std::string name = lpValueName ? lpValueName : "";
    // Refers into the values vector and is used before anything else is added. A value that exists
    // already keeps its stored spelling.
    Value& v = k->ValueSlot(name);
    v.type = dwType;
    v.data.assign(lpData, lpData + cbData);
    k->lastWrite = Now();
    // A key's values are saved in the same file as the key, so exactly one of the two stores is
    // marked dirty.
    return session.store().Save(!k->isVolatile, k->isVolatile);
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    Session session(true);
    if (LONG st = session.Status())
        return st;
    Key* k;
    LONG rc = KeyOf(session.store(), hKey, KEY_SET_VALUE, &k);
    if (rc != ERROR_SUCCESS)
        return rc;
    // A missing value ends the call before Save, so the files are not rewritten for nothing.
    if (!k->EraseValue(lpValueName ? lpValueName : ""))
        return ERROR_FILE_NOT_FOUND;
    k->lastWrite = Now();
    return session.store().Save(!k->isVolatile, k->isVolatile);
}

namespace {

// Callers enumerate with rising indexes, so the walk goes on from where the last call stopped
// instead of from the first subkey: listing a key is linear in its subkeys.
Key* ChildAt(Store& s, Key* k, DWORD index)
{
    // Keeps the iterator from being moved past the end and dereferenced there.
    if (index >= k->children.size())
        return nullptr;
    Store::EnumCursor& c = s.enumCursor;
    if (c.generation != s.generation || c.key != k || c.index > index) {
        c.generation = s.generation;
        c.key = k;
        c.index = 0;
        c.at = k->children.begin();
    }
    // For the indexes 0, 1, 2 the iterator moves 0, 1 and 1 steps. A smaller index than last time,
    // another key or a new generation has already sent it back to the beginning above.
    std::advance(c.at, index - c.index);
    c.index = index;
    return c.at->second.get();
}

} // namespace

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
    LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime)
{
    if (!lpName || !lpcchName)
        return ERROR_INVALID_PARAMETER;
    Session session(false);
    if (LONG st = session.Status())
        return st;
    Key* k;
    LONG rc = KeyOf(session.store(), hKey, KEY_ENUMERATE_SUB_KEYS, &k);
    if (rc != ERROR_SUCCESS)
        return rc;
    Key* child = ChildAt(session.store(), k, dwIndex);
    if (!child)
        return ERROR_NO_MORE_ITEMS;
    // The buffer needs room for the closing zero: a name of 4 characters wants at least 5, and the
    // length handed back is 4.
    if (*lpcchName <= child->name.size())
        return ERROR_MORE_DATA;
    std::memcpy(lpName, child->name.c_str(), child->name.size() + 1);
    *lpcchName = static_cast<DWORD>(child->name.size());
    if (lpClass && lpcchClass && *lpcchClass > 0)
        lpClass[0] = 0;
    if (lpcchClass)
        *lpcchClass = 0;
    SetFileTimeOut(lpftLastWriteTime, child->lastWrite);
    return ERROR_SUCCESS;
}

LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName)
{
    // The length written back goes into this copy, as this form has no way to return it.
    DWORD cch = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &cch, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
    LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    Session session(false);
    if (LONG st = session.Status())
        return st;
    Key* k;
    LONG rc = KeyOf(session.store(), hKey, KEY_QUERY_VALUE, &k);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (dwIndex >= k->values.size())
        return ERROR_NO_MORE_ITEMS;
    // Indexes follow the order in which values were added. Deleting one moves the later ones down,
    // so a caller that deletes while counting upwards skips values.
    const Value& v = k->values[dwIndex];
    if (*lpcchValueName <= v.name.size())
        return ERROR_MORE_DATA;
    std::memcpy(lpValueName, v.name.c_str(), v.name.size() + 1);
    *lpcchValueName = static_cast<DWORD>(v.name.size());
    if (lpType)
        *lpType = v.type;
    const DWORD size = static_cast<DWORD>(v.data.size());
    // Name, name length and type are already written by now, so ERROR_MORE_DATA from here concerns
    // the data alone.
    if (lpData) {
        if (*lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        if (size)
            std::memcpy(lpData, v.data.data(), size);
    }
    if (lpcbData)
        *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
    LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
    LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime)
{
    Session session(false);
    if (LONG st = session.Status())
        return st;
    Key* k;
    LONG rc = KeyOf(session.store(), hKey, KEY_QUERY_VALUE, &k);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (lpClass && lpcchClass && *lpcchClass > 0)
        lpClass[0] = 0;
    if (lpcchClass)
        *lpcchClass = 0;
    // Name lengths leave out the closing zero, so a caller adds 1 when sizing a name buffer for
    // RegEnumKeyExA or RegEnumValueA. Data sizes are plain bytes.
    DWORD maxSub = 0, maxName = 0, maxData = 0;
    for (const auto& [n, child] : k->children)
        maxSub = std::max(maxSub, static_cast<DWORD>(child->name.size()));
    for (const auto& v : k->values) {
        maxName = std::max(maxName, static_cast<DWORD>(v.name.size()));
        maxData = std::max(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (lpcSubKeys)
        *lpcSubKeys = static_cast<DWORD>(k->children.size());
    if (lpcbMaxSubKeyLen)
        *lpcbMaxSubKeyLen = maxSub;
    if (lpcbMaxClassLen)
        *lpcbMaxClassLen = 0;
    if (lpcValues)
        *lpcValues = static_cast<DWORD>(k->values.size());
    if (lpcbMaxValueNameLen)
        *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen)
        *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor)
        *lpcbSecurityDescriptor = 0;
    SetFileTimeOut(lpftLastWriteTime, k->lastWrite);
    return ERROR_SUCCESS;
}

namespace {

// Deletes the key named by hKey and lpSubKey; whole branches only when asked.
LONG DeleteKey(HKEY hKey, LPCSTR lpSubKey, bool tree)
{
    Session session(true);
    if (LONG st = session.Status())
        return st;
    Store& s = session.store();
    OpenKey base;
    LONG rc = Resolve(s, hKey, &base);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::string> full = base.path;
    for (const auto& p : SplitSubKey(lpSubKey))
        full.push_back(p);
    Key* root = s.Root(base.hive);
    // Walked separately to tell two failures apart: the key behind the handle is gone, or only the
    // subkey does not exist.
    if (!Walk(root, base.path, base.path.size()))
        return ERROR_KEY_DELETED;
    Key* target = Walk(root, full, full.size());
    if (!target)
        return ERROR_FILE_NOT_FOUND;
    // Worked out before anything is deleted, while target can still be examined. A persistent key
    // with volatile keys below it touches both files.
    const bool persistDirty = !target->isVolatile;
    const bool volatileDirty = target->isVolatile || HasVolatile(*target);
    if (full.empty()) {
        // A root key stays; a tree deletion empties it.
        if (!tree)
            return ERROR_ACCESS_DENIED;
        target->Clear();
        // Both stores are marked dirty; with no volatile key left in any root, Write removes the
        // volatile file.
        return s.Save(true, true);
    }
    // A tree deletion without a subkey empties the key behind the handle but keeps the key, so the
    // handle stays usable.
    if (tree && SplitSubKey(lpSubKey).empty()) {
        target->Clear();
        target->lastWrite = Now();
        return s.Save(persistDirty, volatileDirty);
    }
    if (!tree && !target->children.empty())
        return ERROR_ACCESS_DENIED;
    // For A\B the walk stops after A, and B is erased from its children. The parent must exist,
    // since target was reached through it. After the erase target is dangling and must not be
    // used.
    Key* parent = Walk(root, full, full.size() - 1);
    parent->children.erase(full.back());
    parent->lastWrite = Now();
    return s.Save(persistDirty, volatileDirty);
}

} // namespace

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    // DeleteKey reads null as the key behind the handle, which suits RegDeleteTreeA; here the
    // caller has to pass "" to mean that.
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, lpSubKey, false);
}

LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey)
{
    return DeleteKey(hKey, lpSubKey, true);
}

std::string VxRegistryStorePath()
{
    return CurrentPaths().persist;
}

std::string VxRegistryVolatileStorePath()
{
    return CurrentPaths().volatileStore;
}

void VxRegistryReload()
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.mu);
    // The next Session reads the files again even if their stamps are unchanged.
    s.Forget();
}

void VxRegistryReboot()
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.mu);
    // Takes the lock directly, since a Session would first load a tree that is about to be thrown
    // away. Open handles stay in the table; those to volatile keys get ERROR_KEY_DELETED
    // afterwards.
    const bool locked = s.Lock(true);
    s.RemoveVolatileStore();
    if (locked)
        s.Unlock();
}

void VxRegistrySetSaveHook(VxRegistrySaveHook hook)
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.mu);
    // The hook is called during a save with the mutex held, so it must not call registry functions
    // itself: the mutex is not recursive.
    s.saveHook = hook;
}

bool VxRegistrySplitPath(const std::string& fullPath, HKEY* hive, std::string* subKey)
{
    // "HKCU\Software\X" gives HKEY_CURRENT_USER and "Software\X". Without a backslash substr takes
    // the whole text as the root name and the subkey is empty.
    const size_t bs = fullPath.find('\\');
    const std::string head = fullPath.substr(0, bs);
    const int index = HiveIndexOfName(head);
    if (index < 0)
        return false;
    static const HKEY hives[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    if (hive)
        *hive = hives[index];
    if (subKey)
        *subKey = bs == std::string::npos ? std::string() : fullPath.substr(bs + 1);
    return true;
}
