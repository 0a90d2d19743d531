#include "platform/devices/textutil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::dev {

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
            while (i < n && !std::isspace(static_cast<unsigned char>(line[i])))
                tok += line[i++];
        }
        out->push_back(std::move(tok));
    }
    return true;
}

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
        if (v > (UINT64_MAX - d) / base)
            return false;
        v = v * base + d;
    }
    *out = v;
    return true;
}

bool ParseSigned(const std::string& s, int64_t* out)
{
    bool neg = !s.empty() && s[0] == '-';
    uint64_t v = 0;
    if (!ParseNumber(neg ? s.substr(1) : s, &v) || v > static_cast<uint64_t>(INT64_MAX))
        return false;
    *out = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

bool ReadTextFile(const std::string& path, std::string* out, size_t limit, std::string* err)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *err = "'" + path + "' is not a file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        close(fd);
        *err = "'" + path + "' is too large";
        return false;
    }
    out->assign(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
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
    ok = ok && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        *err = "cannot write '" + path + "': " + std::strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    return true;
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
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace vx::dev
