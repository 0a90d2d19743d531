/*
 * Turns lines, tokens and numbers of text files into values and back, and reads, checks and
 * replaces the files themselves. Failures come back as a return value, with a reason in the
 * caller's string where the function takes one. ReadTextFile opens through OpenRegularFile, which
 * turns away folders, pipes and devices. WriteFileAtomic and RemoveStaleTemporaries share one
 * naming scheme for temporary files, so a change to it must be made in both.
 */
#include "platform/devices/textutil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::dev {

namespace {

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened as
// a folder.
std::string Dirname(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// The '#' is tested only where a token would begin, so a#b stays one token. After a failure `out`
// still holds the tokens read before the open quote.
bool Tokenize(const std::string& line, std::vector<std::string>* out, std::string* why)
{
    out->clear();
    size_t i = 0, n = line.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        std::string tok;
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                char d = line[i++];
                // A backslash before any other character is kept as it is: "C:\dir" in quotes
                // keeps its single backslash.
                if (d == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) {
                    tok += line[i++];
                } else if (d == '"') {
                    closed = true;
                    break;
                } else {
                    tok += d;
                }
            }
            if (!closed) {
                *why = "unterminated quote";
                return false;
            }
        } else {
            // Quotes have no meaning inside a bare token, so it runs to the next blank.
            while (i < n && !std::isspace(static_cast<unsigned char>(line[i])))
                tok += line[i++];
        }
        out->push_back(std::move(tok));
    }
    return true;
}

// Writes a token that Tokenize reads back unchanged. An empty text needs quotes or it would
// vanish, and a '#' needs them or it could start a comment.
std::string QuoteToken(const std::string& s)
{
    bool plain = !s.empty();
    for (char c : s)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\\' || c == '#')
            plain = false;
    if (plain)
        return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    q += '"';
    return q;
}

bool ParseNumber(const std::string& s, uint64_t* out)
{
    if (s.empty())
        return false;
    uint64_t v = 0;
    size_t i = 0;
    unsigned base = 10;
    // A lone "0x" is too short for this test, stays decimal and fails at the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    }
    for (; i < s.size(); ++i) {
        char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Tested before multiplying, since unsigned overflow would wrap silently. With v =
        // 1844674407370955161 and base 10, a last digit of 5 just fits and a 6 is refused.
        if (v > (UINT64_MAX - d) / base)
            return false;
        v = v * base + d;
    }
    *out = v;
    return true;
}

// The sign is taken off first, so "-0x10" gives -16 and "--5" fails. Limiting the magnitude to
// INT64_MAX keeps the negation from overflowing.
bool ParseSigned(const std::string& s, int64_t* out)
{
    bool neg = !s.empty() && s[0] == '-';
    uint64_t v = 0;
    if (!ParseNumber(neg ? s.substr(1) : s, &v) || v > static_cast<uint64_t>(INT64_MAX))
        return false;
    *out = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

namespace {

std::string KindOfFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

std::string NotRegular(const std::string& path, mode_t mode)
{
    std::string kind = KindOfFile(mode);
    // The fallback kind already says "not a regular file", so the ending is added only to the
    // others: "is a pipe, not a regular file".
    return "'" + path + "' is " + (kind.rfind("not", 0) == 0 ? kind : kind + ", not a regular file");
}

} // namespace

int OpenRegularFile(const std::string& path, int flags, std::string* err)
{
    // Looked at before the open, so that a pipe is not opened for writing at all; the open itself
    // does not wait (a pipe put in its place in between is refused after it).
    struct stat st {};
    // A path that cannot be examined goes on to the open, which may create it if `flags` say so,
    // or else supplies the error.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *err = NotRegular(path, st.st_mode);
        return -1;
    }
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        *err = "cannot open '" + path + "': " + std::strerror(errno);
        return -1;
    }
    // Asks the descriptor and not the path, so the answer is about the file that was really
    // opened.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *err = NotRegular(path, st.st_mode);
        return -1;
    }
    // Non-blocking mode was wanted for the open alone; callers get an ordinary descriptor.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool CheckRegularFile(const std::string& path, std::string* err)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        *err = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *err = NotRegular(path, st.st_mode);
        return false;
    }
    if (access(path.c_str(), R_OK) != 0) {
        *err = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

bool ReadTextFile(const std::string& path, std::string* out, size_t limit, std::string* err)
{
    int fd = OpenRegularFile(path, O_RDONLY, err);
    if (fd < 0)
        return false;
    struct stat st {};
    fstat(fd, &st);
    // Checked before the buffer is allocated, so the limit also bounds the memory used.
    if (static_cast<uint64_t>(st.st_size) > limit) {
        close(fd);
        *err = "'" + path + "' is too large";
        return false;
    }
    out->assign(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    // A read may return less than asked for, so it repeats until the size seen at the start is
    // reached. If the file shrank meanwhile, the resize drops the unused zeros.
    while (got < out->size()) {
        ssize_t n = read(fd, out->data() + got, out->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    out->resize(got);
    close(fd);
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& text, std::string* err)
{
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    // O_NOFOLLOW makes the open fail if a symbolic link has the temporary name, instead of writing
    // to the link's target.
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *err = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        *err = "cannot write '" + path + "': " + std::strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

void RemoveStaleTemporaries(const std::string& path)
{
    std::string folder = Dirname(path);
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    std::string prefix = path.substr(path.find_last_of('/') + 1) + ".tmp";
    DIR* d = opendir(folder.c_str());
    if (!d)
        return;
    while (struct dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 || !name[prefix.size()])
            continue;
        uint64_t pid = 0;
        // Only a plain process number is accepted after the prefix. Zero would make kill address
        // the caller's own process group, and a file with our own number may still be in use.
        if (!ParseNumber(name + prefix.size(), &pid) || pid == 0 || pid > INT32_MAX ||
            static_cast<pid_t>(pid) == getpid())
            continue;
        // Signal 0 delivers nothing and only tests for the process. Only ESRCH proves it gone;
        // EPERM means it lives under another user, and its file stays.
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(d), name, 0);
    }
    closedir(d);
}

bool ValidLineValue(const std::string& s, std::string* why)
{
    // Unsigned, so that UTF-8 bytes from 0x80 up pass instead of counting as negative control
    // characters.
    for (unsigned char c : s) {
        if (c >= 0x20 && c != 0x7F)
            continue;
        *why = c == '\n' || c == '\r' ? "it holds a line break" : "it holds a control character";
        return false;
    }
    return true;
}

std::string Printable(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F) {
            // Room for four characters and the terminator, as in \x1B; a tab comes out as \x09.
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s)
{
    // The character is taken as unsigned because tolower is undefined for negative values other
    // than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace vx::dev
