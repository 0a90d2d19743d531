/*
 * Turns the text of bus.conf into a set of emulated SCSI devices, runs commands on them and writes
 * tray changes back into that text. Parse builds a BusConfig, Apply compares it with the running
 * one to keep, make or drop devices, and Execute or Post carry a command through the device's own
 * queue into Run, where faults, dispatch and logging happen. Apply holds the bus mutex just to
 * copy state in and out, so device work is done outside it. The process-wide bus reloads when the
 * file's signature changes, unless a configuration is pinned. Edits hold a lock file from reading
 * to writing, so processes can share the description.
 */
#include "platform/devices/bus.h"
#include "platform/devices/clock.h"
#include "platform/devices/textutil.h"
#include "platform/devices/winport.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vx::dev {

// ---------------------------------------------------------------------------------------------
// The description

const char* BusConfig::DefaultText()
{
    // This text serves both when bus.conf is absent and as the starting text of the first edit, so
    // it has to pass Parse itself. Its targets 1 to 5 stay clear of the adapter's own scsi-id 7,
    // which Parse would refuse as a target.
    return "# Emulated SCSI bus of the Vexmara suite.\n"
           "[adapter 0]\n"
           "identifier = VXEMU SCSI BUS\n"
           "scsi-id = 7\n"
           "\n"
           "[target 0:1]\n"
           "kind = sony-cdu920s\n"
           "tray = blank\n"
           "\n"
           "[target 0:2]\n"
           "kind = cdrom\n"
           "tray =\n"
           "\n"
           "[target 0:3]\n"
           "kind = yamaha-cdr100\n"
           "tray = blank\n"
           "\n"
           "[target 0:4]\n"
           "kind = ims-cdd2000\n"
           "tray = blank\n"
           "\n"
           "[target 0:5]\n"
           "kind = ricoh-ro1420c\n"
           "tray = blank\n";
}

// Parse fills its output on success alone, so the result depends on DefaultText staying valid:
// with a text that fails, this would return a description without adapters.
BusConfig BusConfig::Default()
{
    BusConfig c;
    std::string err;
    Parse(DefaultText(), "the default bus", &c, &err);
    return c;
}

// The pointer leads into this description's own map and dies with the entry or the description.
// The range check comes first because adapter numbers are used directly as vector indexes.
const DeviceConfig* BusConfig::Target(uint8_t adapter, uint8_t target) const
{
    if (adapter >= adapters.size())
        return nullptr;
    auto it = adapters[adapter].targets.find(target);
    return it == adapters[adapter].targets.end() ? nullptr : &it->second;
}

namespace {

// "[adapter N]" or "[target A:T]"; numbers in plain decimal or 0x hexadecimal, none that wraps.
bool ParseSection(const std::string& line, int* adapter, int* target, std::string* why = nullptr)
{
    // Lets a failed check record its reason and return false in one statement. The reason is
    // optional because EditTargetKeys scans headers without needing one.
    auto refuse = [&](const std::string& w) {
        if (why)
            *why = w;
        return false;
    };
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return refuse("unknown section " + line);
    std::vector<std::string> tok;
    std::string ignored;
    // The brackets are cut off and the rest must split into exactly two words: "[target 0:2]"
    // gives "target" and "0:2".
    if (!Tokenize(line.substr(1, line.size() - 2), &tok, &ignored) || tok.size() != 2)
        return refuse("unknown section " + line);
    uint64_t a = 0, t = 0;
    std::string kind = Lower(tok[0]);
    // An adapter section reports its target as -1, which is how Parse tells the two sorts of
    // section apart. Both outputs are written after the checks have passed, so a refusal leaves
    // the caller's numbers as they were.
    if (kind == "adapter") {
        if (!ParseNumber(tok[1], &a))
            return refuse("unknown section " + line);
        if (a > 255)
            return refuse("adapters are numbered 0 to 255");
        *adapter = static_cast<int>(a);
        *target = -1;
        return true;
    }
    size_t colon = tok[1].find(':');
    // The order of these tests matters: a missing colon ends the condition before npos can reach
    // substr. "0:4" yields adapter 0 and target 4.
    if (kind != "target" || colon == std::string::npos || !ParseNumber(tok[1].substr(0, colon), &a) ||
        !ParseNumber(tok[1].substr(colon + 1), &t))
        return refuse("unknown section " + line);
    if (a > 255)
        return refuse("adapters are numbered 0 to 255");
    if (t > 7)
        return refuse("targets are numbered 0 to 7");
    *adapter = static_cast<int>(a);
    *target = static_cast<int>(t);
    return true;
}

// Takes off one surrounding pair of quotes and undoes no escapes, so FormatValue can wrap a value
// and get it back unchanged. A single quote character is too short to be a pair and stays.
std::string Unquote(const std::string& v)
{
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return v.substr(1, v.size() - 2);
    return v;
}

// Whatever is not one of these words, an empty value included, means a closed tray. Parse has by
// then refused other non-empty words through the check in CommonKeys.
bool TrayKeyIsYes(const std::string& v)
{
    std::string l = Lower(v);
    return l == "yes" || l == "1" || l == "true" || l == "open";
}

// An empty path stays empty, since that stands for no disc or no log; joining it to the home
// folder would turn it into a path. An absolute path is returned untouched, without being
// normalized.
std::string HomeRelative(const std::string& p)
{
    if (p.empty() || p[0] == '/')
        return p;
    return (fs::path(VexmaraHome()) / p).lexically_normal().string();
}

// Follows the convention of the key checks: an empty string means the value is accepted, other
// text is the message to show. Both limits are inclusive, so 0 and 3600000 both pass for
// spinup-ms.
std::string NumberFrom(const std::string& key, const std::string& v, uint64_t min, uint64_t max, const char* unit)
{
    uint64_t n = 0;
    if (ParseNumber(v, &n) && n >= min && n <= max)
        return {};
    return key + " must be a number of " + unit + " from " + std::to_string(min) + " to " + std::to_string(max);
}

// The keys every device reads, with what each accepts.
const std::vector<DeviceKey>& CommonKeys()
{
    // Built once and kept for the life of the process, so pointers from FindKey into it stay
    // valid. A null check means that Parse tests the value in its own branch or takes it as it is.
    static const std::vector<DeviceKey> keys = {
        {"kind", nullptr},
        {"vendor", nullptr},
        {"product", nullptr},
        {"revision", nullptr},
        {"vendor-specific", nullptr},
        {"ansi", nullptr},
        {"tray", nullptr},
        {"fault", nullptr},
        {"tray-open",
         [](const std::string& v) {
             std::string l = Lower(v);
             return l == "yes" || l == "no" || l == "1" || l == "0" || l == "true" || l == "false" || l == "open" ||
                            l == "closed"
                        ? std::string()
                        : "tray-open must be yes or no";
         }},
        {"spinup-ms", [](const std::string& v) { return NumberFrom("spinup-ms", v, 0, 3600000, "milliseconds"); }},
        {"blank-capacity",
         [](const std::string& v) { return NumberFrom("blank-capacity", v, 1, 450000, "blocks"); }},
        {"drive-letter",
         [](const std::string& v) {
             // The cast is needed because isalpha is undefined for negative values, which a plain
             // char can hold for bytes above 127.
             return v.size() == 1 && std::isalpha(static_cast<unsigned char>(v[0])) ? std::string()
                                                                                     : "drive-letter must be one letter";
         }},
        {"auto-insert",
         [](const std::string& v) { return v == "0" || v == "1" ? std::string() : "auto-insert must be 0 or 1"; }},
    };
    return keys;
}

// Names are compared exactly; Parse has lower-cased the key beforehand. The pointer is good for as
// long as the given vector is.
const DeviceKey* FindKey(const std::vector<DeviceKey>& keys, const std::string& name)
{
    for (const auto& k : keys)
        if (k.name == name)
            return &k;
    return nullptr;
}

// Why the command log cannot be appended to, or nothing. A pipe or a device in its place would
// stall every command.
std::string LogRefusal(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return "the log '" + path + "' is not a regular file";
        if (access(path.c_str(), W_OK) != 0)
            return "cannot write the log '" + path + "': " + std::strerror(errno);
        return {};
    }
    // When stat finds nothing, the log would have to be created, so its folder is tested for write
    // and search permission instead. A bare file name has an empty parent, which stands for the
    // current folder.
    std::string folder = fs::path(path).parent_path().string();
    if (access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write the log '" + path + "': " + std::strerror(errno);
    return {};
}

} // namespace

// Works in two passes: the lines are read in order, then the rules that span sections are checked.
// This lets a target stand above its adapter in the text. Everything is gathered in locals and
// moved to the output at the very end, so a failure leaves the caller's description alone and sets
// the error.
bool BusConfig::Parse(const std::string& text, const std::string& name, BusConfig* out, std::string* err)
{
    BusConfig c;
    std::map<int, AdapterConfig> adapters;
    std::vector<std::pair<int, DeviceConfig>> targets;
    // Every key of a target with its line, checked against its kind once the section is read.
    struct KeyLine {
        int line;
        std::string key, value;
    };
    // Runs parallel to targets: entry i holds the key lines of target i, so the two vectors must
    // grow together.
    std::vector<std::vector<KeyLine>> keyLines;
    int curAdapter = -1, curTarget = -1;
    bool inSection = false;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Captures the line number by reference, so the message names the line being read. The checks
    // after the loop build their own messages, as this counter then stands at the last line.
    auto fail = [&](const std::string& what) {
        *err = name + " line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            std::string why;
            if (!ParseSection(line, &curAdapter, &curTarget, &why))
                return fail(why);
            inSection = true;
            // Adapter sections are keyed by number in a sorted map, which the check for gaps
            // relies on later.
            if (curTarget < 0) {
                if (adapters.count(curAdapter))
                    return fail("adapter " + std::to_string(curAdapter) + " is described twice");
                adapters[curAdapter] = AdapterConfig{};
            } else {
                // Numbers are compared, not text, so "[target 0:1]" and "[target 0x0:1]" count as
                // the same target.
                for (const auto& [a, d] : targets)
                    if (a == curAdapter && d.target == curTarget)
                        return fail("target " + std::to_string(curAdapter) + ":" + std::to_string(curTarget) +
                                    " is described twice");
                DeviceConfig d;
                d.adapter = static_cast<uint8_t>(curAdapter);
                d.target = static_cast<uint8_t>(curTarget);
                targets.emplace_back(curAdapter, d);
                keyLines.emplace_back();
            }
            continue;
        }
        // The first equals sign splits the line, so a value may contain more of them: "tray =
        // a=b.iso" gives the value "a=b.iso".
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected \"key = value\"");
        std::string key = Lower(Trim(line.substr(0, eq)));
        std::string quoted = Trim(line.substr(eq + 1));
        // A value that opens with a quote must close with another one. The size test catches a
        // lone quote, which would otherwise count as its own closing quote.
        if (!quoted.empty() && quoted.front() == '"' && (quoted.size() < 2 || quoted.back() != '"'))
            return fail("the value of " + key + " has an unclosed quote");
        std::string value = Unquote(quoted);
        if (key.empty())
            return fail("a value without a key");
        // Once a section has begun there is no way back outside it, so the log line has to come
        // before the first header.
        if (!inSection) {
            if (key != "log")
                return fail("unknown key '" + key + "' outside a section");
            c.logFile = HomeRelative(value);
            // A log that cannot be written costs the logging, not the whole bus: the reason
            // becomes a warning and the path is cleared, which WriteLogLine takes as logging
            // switched off.
            if (std::string why = c.logFile.empty() ? "" : LogRefusal(c.logFile); !why.empty()) {
                c.warnings.push_back(name + " line " + std::to_string(lineNo) + ": " + why +
                                     "; commands are not logged");
                c.logFile.clear();
            }
            continue;
        }
        if (curTarget < 0) {
            AdapterConfig& a = adapters[curAdapter];
            if (key == "identifier") {
                if (value.size() > 16)
                    return fail("the identifier has at most 16 characters");
                a.identifier = value;
            } else if (key == "scsi-id") {
                uint64_t n = 0;
                if (!ParseNumber(value, &n) || n > 7)
                    return fail("scsi-id must be from 0 to 7");
                a.scsiId = static_cast<uint8_t>(n);
            } else {
                return fail("unknown adapter key '" + key + "'");
            }
            continue;
        }
        // The section being read is the last one added, because a header appends its target at
        // once.
        DeviceConfig& d = targets.back().second;
        // Kept with its line number so that the kind's own checks, made after the loop when the
        // kind is known, can still point at the right line.
        keyLines.back().push_back({lineNo, key, value});
        // An empty value skips the check, so a line such as "spinup-ms =" is accepted here.
        if (const DeviceKey* k = FindKey(CommonKeys(), key); k && k->check && !value.empty())
            if (std::string why = k->check(value); !why.empty())
                return fail(why);
        uint64_t n = 0;
        // Sets the error itself, so its callers just return false. The 8, 16 and 4 characters used
        // for vendor, product and revision are the widths of those fields in SCSI INQUIRY data.
        auto limit = [&](size_t max) {
            if (value.size() > max)
                return fail(key + " has at most " + std::to_string(max) + " characters");
            return true;
        };
        if (key == "kind") {
            d.kind = Lower(value);
        } else if (key == "vendor") {
            if (!limit(8))
                return false;
            d.identity.vendor = value;
        } else if (key == "product") {
            if (!limit(16))
                return false;
            d.identity.product = value;
        } else if (key == "revision") {
            if (!limit(4))
                return false;
            d.identity.revision = value;
        } else if (key == "vendor-specific") {
            if (!limit(8))
                return false;
            d.identity.vendorSpecific = value;
        } else if (key == "ansi") {
            if (!ParseNumber(value, &n) || n > 7)
                return fail("ansi must be from 0 to 7");
            d.ansi = static_cast<int>(n);
        } else if (key == "tray") {
            d.tray = value;
        } else if (key == "tray-open") {
            d.trayOpen = TrayKeyIsYes(value);
        } else if (key == "fault") {
            Fault f;
            std::string why;
            if (!Fault::Parse(value, &f, &why))
                return fail(why);
            // Fault lines add up, so one target can carry several. For the other keys a repeated
            // line replaces the earlier value.
            d.faults.push_back(f);
        }
        // Keeps the value as written, including keys that have no field of their own here.
        // SameDevice compares this map to decide whether a running device can stay. Of several
        // fault lines it holds the last one, so faults are compared through their own list.
        d.values[key] = value;
    }
    // A kind's own keys: checked by the kind; a key nobody reads is a warning. A kind this
    // program does not have is not made, and its keys are left as they are.
    for (size_t i = 0; i < targets.size(); ++i) {
        const DeviceConfig& d = targets[i].second;
        std::vector<DeviceKey> own;
        if (!DeviceKindKeys(d.kind, &own))
            continue;
        for (const auto& [at, key, value] : keyLines[i]) {
            // Common keys were checked while the lines were read; what is left belongs to the
            // kind.
            if (FindKey(CommonKeys(), key))
                continue;
            const std::string where = name + " line " + std::to_string(at) + ": ";
            const DeviceKey* k = FindKey(own, key);
            if (!k) {
                c.warnings.push_back(where + "unknown key '" + key + "' for a device of kind " + d.kind +
                                     " (it is ignored)");
                continue;
            }
            if (k->check && !value.empty())
                if (std::string why = k->check(value); !why.empty()) {
                    *err = where + why;
                    return false;
                }
        }
    }
    for (auto& [a, d] : targets) {
        // This test comes before the lookup of the adapter's id below, since indexing the map with
        // an unknown number would create that adapter.
        if (!adapters.count(a)) {
            *err = name + ": target " + std::to_string(a) + ":" + std::to_string(d.target) +
                   " names adapter " + std::to_string(a) + ", which is not described";
            return false;
        }
        if (d.kind.empty()) {
            *err = name + ": target " + std::to_string(a) + ":" + std::to_string(d.target) + " has no kind";
            return false;
        }
        // With scsi-id = 7, a section "[target 0:7]" is refused here, because the adapter itself
        // occupies that id.
        if (d.target == adapters[a].scsiId) {
            *err = name + ": target " + std::to_string(a) + ":" + std::to_string(d.target) +
                   " is the adapter's own id";
            return false;
        }
    }
    // The map yields adapters in rising order, so one counter finds the first gap: with adapters 0
    // and 2, the second step sees 2 where 1 is expected and names adapter 1. Afterwards the
    // position in the vector equals the adapter number.
    int expect = 0;
    for (auto& [n, a] : adapters) {
        if (n != expect) {
            *err = name + ": adapters must be numbered from 0 without gaps (adapter " + std::to_string(expect) +
                   " is missing)";
            return false;
        }
        ++expect;
        c.adapters.push_back(a);
    }
    for (auto& [a, d] : targets) {
        // The word "blank" is an instruction to ApplyTray and must not become a path. The values
        // map still holds the text as written.
        if (!d.tray.empty() && d.tray != "blank")
            d.tray = HomeRelative(d.tray);
        c.adapters[static_cast<size_t>(a)].targets[d.target] = d;
    }
    *out = std::move(c);
    return true;
}

std::string BusConfigPath()
{
    return (fs::path(VexmaraHome()) / "bus.conf").string();
}

bool LoadBusConfig(BusConfig* out, std::string* err)
{
    std::string path = BusConfigPath();
    struct stat st {};
    // The default stands in just for a file that does not exist. Other stat failures go on to the
    // read, so an unreadable description is not silently replaced by the default. With the
    // default, sourcePath is not set.
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        *out = BusConfig::Default();
        return true;
    }
    std::string text;
    if (!ReadTextFile(path, &text, 1 << 20, err))
        return false;
    if (!BusConfig::Parse(text, path, out, err))
        return false;
    out->sourcePath = path;
    return true;
}

namespace {

// Holds the bus description's lock file while it is changed.
class BusFileLock {
public:
    // A separate file is locked because the description itself is replaced by a rename: a lock on
    // the old file would say nothing about the new one. A failure to create the folder is not
    // reported here; it shows up as a failed open, through Ok.
    BusFileLock()
    {
        std::error_code ec;
        fs::create_directories(VexmaraHome(), ec);
        fd_ = open((BusConfigPath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // Waits for as long as another holder keeps the lock; a signal that interrupts the wait
        // starts it again.
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~BusFileLock()
    {
        // The lock file stays on disk. Deleting it would let one process hold the old file while
        // another creates and locks a new one.
        if (fd_ >= 0) {
            flock(fd_, LOCK_UN);
            close(fd_);
        }
    }
    bool Ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Adds quotes where reading the line back would otherwise change the value: Parse trims outer
// blanks and takes a leading quote as the start of a quoted value. " a.iso" is therefore written
// with quotes, a.iso without.
std::string FormatValue(const std::string& v)
{
    if (!v.empty() && (std::isspace(static_cast<unsigned char>(v.front())) ||
                       std::isspace(static_cast<unsigned char>(v.back())) || v.front() == '"'))
        return "\"" + v + "\"";
    return v;
}

// Sets keys of one target section in the description's text, keeping the other lines.
bool EditTargetKeys(uint8_t adapter, uint8_t target, const std::vector<std::pair<std::string, std::string>>& keys,
                    std::string* err)
{
    // Held until the function returns, so reading, changing and writing form one step. Two
    // processes that edit different keys thus cannot overwrite each other's change.
    BusFileLock lock;
    if (!lock.Ok()) {
        *err = "cannot lock the bus description in " + VexmaraHome();
        return false;
    }
    // All values are checked before the file is read, so a refused one leaves the description
    // unchanged even if it comes last in the list.
    for (const auto& [key, value] : keys) {
        std::string why;
        if (!ValidLineValue(value, &why)) {
            *err = "'" + Printable(value) + "' cannot be written into the bus description as " + key + ": " + why;
            return false;
        }
    }
    std::string path = BusConfigPath();
    // What writers killed before their rename left beside the file.
    RemoveStaleTemporaries(path);
    std::string text;
    struct stat st {};
    // The first edit of a missing description writes out the whole default text with the change in
    // it.
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT)
        text = BusConfig::DefaultText();
    else if (!ReadTextFile(path, &text, 1 << 20, err))
        return false;
    // A description that does not parse is not edited. The parse also proves that the target
    // exists, which the search for its header below depends on.
    BusConfig check;
    if (!BusConfig::Parse(text, path, &check, err))
        return false;
    if (!check.Target(adapter, target)) {
        *err = "there is no device at " + std::to_string(adapter) + ":" + std::to_string(target);
        return false;
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // Both start at one past the last line; for begin that means not found yet, for end that the
    // section runs to the end of the file.
    size_t begin = lines.size(), end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = Trim(lines[i]);
        if (t.empty() || t[0] != '[')
            continue;
        int a = -1, tg = -1;
        // The next header after the wanted one closes the section. With headers at indexes 5 and
        // 9, begin is 5, end is 9 and the keys are sought from 6 to 8.
        if (begin != lines.size()) {
            end = i;
            break;
        }
        if (ParseSection(t, &a, &tg) && a == adapter && tg == target)
            begin = i;
    }
    for (const auto& [key, value] : keys) {
        bool done = false;
        for (size_t i = begin + 1; i < end; ++i) {
            std::string t = Trim(lines[i]);
            size_t eq = t.find('=');
            if (eq == std::string::npos || t[0] == '#')
                continue;
            if (Lower(Trim(t.substr(0, eq))) != key)
                continue;
            // An empty value removes the line, except for the tray: "tray =" stays as an explicit
            // statement that there is no disc.
            if (value.empty() && key != "tray") {
                lines.erase(lines.begin() + static_cast<long>(i));
                // The end moves with the removed line, so the next key is not sought in the
                // following section.
                --end;
            } else {
                lines[i] = value.empty() ? key + " =" : key + " = " + FormatValue(value);
            }
            done = true;
            break;
        }
        if (!done && (!value.empty() || key == "tray")) {
            // Steps back over the blank lines that close the section, so a new key lands below the
            // last written line and the gap before the next header survives.
            size_t at = end;
            while (at > begin + 1 && Trim(lines[at - 1]).empty())
                --at;
            lines.insert(lines.begin() + static_cast<long>(at), value.empty() ? key + " =" : key + " = " + FormatValue(value));
            ++end;
        }
    }
    // Each line gets a newline again, so a last line that lacked one gains it.
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return WriteFileAtomic(path, out, err);
}

} // namespace

// A closed tray is expressed by leaving tray-open out, hence the empty value, which deletes the
// line. Both keys go in one edit, so a reader does not see the new disc with the old tray state.
bool UpdateBusFileTray(uint8_t adapter, uint8_t target, const std::string& tray, bool open, std::string* err)
{
    return EditTargetKeys(adapter, target, {{"tray", tray}, {"tray-open", open ? "yes" : ""}}, err);
}

// The key is lower-cased because EditTargetKeys compares it exactly with the lower-cased names in
// the file.
bool UpdateBusFileValue(uint8_t adapter, uint8_t target, const std::string& key, const std::string& value,
                        std::string* err)
{
    return EditTargetKeys(adapter, target, {{Lower(key), value}}, err);
}

// ---------------------------------------------------------------------------------------------
// The bus

Bus::Bus() = default;
Bus::~Bus() = default;

size_t Bus::AdapterCount() const
{
    std::lock_guard<std::recursive_mutex> l(mutex_);
    return config_.adapters.size();
}

// The lock covers the lookup, not the use. The pointer leads into config_, so it is no longer good
// once Apply replaces the description or Attach makes the adapter list grow.
const AdapterConfig* Bus::Adapter(size_t index) const
{
    std::lock_guard<std::recursive_mutex> l(mutex_);
    return index < config_.adapters.size() ? &config_.adapters[index] : nullptr;
}

// Returns shared ownership, so a caller can finish with a device that is detached or replaced in
// the meantime.
std::shared_ptr<ScsiDevice> Bus::Device(uint8_t adapter, uint8_t target) const
{
    std::lock_guard<std::recursive_mutex> l(mutex_);
    auto it = devices_.find({adapter, target});
    return it == devices_.end() ? nullptr : it->second;
}

void Bus::Attach(uint8_t adapter, uint8_t target, std::shared_ptr<ScsiDevice> device)
{
    std::lock_guard<std::recursive_mutex> l(mutex_);
    // Missing adapters below the requested one are added too: attaching to adapter 2 on an empty
    // bus creates 0, 1 and 2. That keeps index and adapter number equal.
    while (config_.adapters.size() <= adapter)
        config_.adapters.push_back(AdapterConfig{});
    // The device's description must be copied before the pointer is moved into the map, and its
    // address is overwritten with the place it is attached to.
    DeviceConfig dc = device->Config();
    dc.adapter = adapter;
    dc.target = target;
    config_.adapters[adapter].targets[target] = dc;
    devices_[{adapter, target}] = std::move(device);
}

// The adapter remains even when its last target goes, so the numbers of the others do not shift. A
// command that already holds the device keeps it alive until done.
void Bus::Detach(uint8_t adapter, uint8_t target)
{
    std::lock_guard<std::recursive_mutex> l(mutex_);
    devices_.erase({adapter, target});
    if (adapter < config_.adapters.size())
        config_.adapters[adapter].targets.erase(target);
}

namespace {

// Two sections make the same device when everything but the tray and the faults agrees.
bool SameDevice(const DeviceConfig& a, const DeviceConfig& b)
{
    // Takes the map by value, so the erased keys vanish from a copy. A changed spinup-ms thus
    // means a new device, while a changed disc path leaves the old one running.
    auto strip = [](std::map<std::string, std::string> v) {
        v.erase("tray");
        v.erase("tray-open");
        v.erase("fault");
        return v;
    };
    return a.kind == b.kind && strip(a.values) == strip(b.values);
}

// Compares position by position through the formatted text, so the same faults in another order
// count as different.
bool SameFaults(const std::vector<Fault>& a, const std::vector<Fault>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Format() != b[i].Format())
            return false;
    return true;
}

} // namespace

// Apply installs this after it has set the tray, so the callback reports later changes and not
// those of Apply itself.
void Bus::WireTray(uint8_t adapter, uint8_t target, ScsiDevice& dev)
{
    dev.onTrayChanged = [this, adapter, target](ScsiDevice& d) {
        // The host moved the tray: the description follows, so that vxdisc and the next
        // process see the same tray.
        std::string tray;
        // With no disc the path stays empty, which the description writes as "tray =".
        if (auto disc = d.DiscInTray())
            tray = disc->path;
        {
            // The lock ends with this block, before the file is edited, so waiting for another
            // process's file lock does not hold up the bus.
            std::lock_guard<std::recursive_mutex> l(mutex_);
            if (adapter < config_.adapters.size()) {
                auto it = config_.adapters[adapter].targets.find(target);
                if (it != config_.adapters[adapter].targets.end()) {
                    it->second.tray = tray;
                    it->second.trayOpen = d.TrayIsOpen();
                    it->second.values["tray"] = tray;
                }
            }
            // What the tray holds now is what the description will say: a person who puts the
            // same disc back changes the description from this, not from what was applied before.
            applied_[{adapter, target}] = {tray, d.TrayIsOpen()};
        }
        if (persist_) {
            std::string err;
            if (!UpdateBusFileTray(adapter, target, tray, d.TrayIsOpen(), &err))
                std::fprintf(stderr, "vxdevices: %s\n", err.c_str());
        }
    };
}

// Brings the tray to what the section asks: a new blank disc, no disc, or the disc at a path.
// Apply calls it in the device's turn with the tray callback cleared. When a disc cannot be made
// or loaded, the tray is emptied rather than left with the previous disc, and the reason goes to
// the warnings if the caller passed a list.
void Bus::ApplyTray(ScsiDevice& dev, const DeviceConfig& cfg, std::vector<std::string>* warnings)
{
    auto current = dev.DiscInTray();
    std::string want = cfg.tray;
    if (want == "blank") {
        std::string err;
        auto blank = CreateBlankDisc(NewStoreDiscPath(), dev.blankCapacity, &err);
        if (!blank) {
            if (warnings)
                warnings->push_back("blank disc for " + std::to_string(cfg.adapter) + ":" +
                                    std::to_string(cfg.target) + ": " + err);
            dev.RemoveDisc();
            return;
        }
        dev.InsertDisc(blank);
        dev.SetTrayOpen(cfg.trayOpen);
        // The description names the new disc, so the next process finds the same one.
        std::string e2;
        // The edit is made just when trays are persisted. Without it the section would go on
        // saying "blank", and a later process would make another disc.
        if (persist_ && !UpdateBusFileTray(cfg.adapter, cfg.target, blank->path, cfg.trayOpen, &e2) && warnings)
            warnings->push_back(e2);
        return;
    }
    if (want.empty()) {
        if (current)
            dev.RemoveDisc();
        dev.SetTrayOpen(cfg.trayOpen);
        return;
    }
    // A disc that is already in the tray is not loaded again. The wanted path is normalized for
    // the comparison, so "/d/x/../a.iso" matches a disc at "/d/a.iso".
    if (!current || current->path != fs::path(want).lexically_normal().string()) {
        std::string err;
        auto disc = LoadDisc(want, &err);
        if (!disc) {
            if (warnings)
                warnings->push_back(err);
            dev.RemoveDisc();
            dev.SetTrayOpen(cfg.trayOpen);
            return;
        }
        dev.InsertDisc(disc);
    }
    dev.SetTrayOpen(cfg.trayOpen);
}

// Takes a snapshot, builds the next set of devices beside the running one and swaps it in at the
// end. Until then, commands find the old devices. A target that cannot be made is left out with a
// warning, and the others are still applied.
void Bus::Apply(const BusConfig& config, std::vector<std::string>* warnings)
{
    // A device is changed in its own turn and never under the bus's lock, which a command under
    // way may be waiting for.
    BusConfig old;
    std::map<std::pair<uint8_t, uint8_t>, std::shared_ptr<ScsiDevice>> had;
    std::map<std::pair<uint8_t, uint8_t>, std::pair<std::string, bool>> applied;
    {
        std::lock_guard<std::recursive_mutex> l(mutex_);
        old = config_;
        had = devices_;
        applied = applied_;
    }
    // Starts as the requested description and has its tray paths corrected below to what the
    // devices really hold.
    BusConfig now = config;
    std::map<std::pair<uint8_t, uint8_t>, std::shared_ptr<ScsiDevice>> next;
    std::map<std::pair<uint8_t, uint8_t>, std::pair<std::string, bool>> nextApplied;
    for (size_t a = 0; a < config.adapters.size(); ++a) {
        for (const auto& target : config.adapters[a].targets) {
            // Named references rather than a structured binding: the lambda below captures them.
            const uint8_t t = target.first;
            const DeviceConfig& cfg = target.second;
            auto key = std::make_pair(static_cast<uint8_t>(a), t);
            std::shared_ptr<ScsiDevice> dev;
            const DeviceConfig* before = old.Target(static_cast<uint8_t>(a), t);
            auto it = had.find(key);
            // An existing device is kept when its section agrees apart from tray and faults.
            // Otherwise a new one is made and the old one drops out of the map.
            if (it != had.end() && before && SameDevice(*before, cfg)) {
                dev = it->second;
                // The fault list is rebuilt just when its text changed, so reapplying the same
                // description leaves the device's faults alone.
                if (!SameFaults(before->faults, cfg.faults)) {
                    dev->Faults().Clear();
                    for (const auto& f : cfg.faults)
                        dev->Faults().Add(f);
                }
            } else {
                if (!DeviceKindKnown(cfg.kind))
                    continue; // a kind whose library is not part of this program
                std::string err;
                auto made = MakeDevice(cfg, &err);
                if (!made) {
                    if (warnings)
                        warnings->push_back(err);
                    continue;
                }
                dev = std::shared_ptr<ScsiDevice>(std::move(made));
            }
            auto done = applied.find(key);
            // The end test must come first, as a new target has no entry to compare with.
            bool kept = it != had.end() && dev == it->second;
            // Takes its turn among the device's commands, so a tray is not changed in the middle
            // of one.
            dev->Commands().Run([&] {
                // Without this, the changes ApplyTray makes would come back through the callback
                // as moves by the host and be written to the file.
                dev->onTrayChanged = nullptr;
                // The tray is touched when the request differs from the one applied last. If
                // "blank" and closed were applied before and are asked for again, the device keeps
                // the disc it has instead of getting another new one.
                if (!kept || done == applied.end() || done->second.first != cfg.tray ||
                    done->second.second != cfg.trayOpen)
                    ApplyTray(*dev, cfg, warnings);
                WireTray(key.first, key.second, *dev);
                // Keep what the tray holds now (a blank made above has its own path).
                if (auto d = dev->DiscInTray())
                    now.adapters[a].targets[t].tray = d->path;
            });
            // Records the request and not its outcome, so "blank" is stored as that word. If the
            // file then names the new disc, the next round does call ApplyTray, which finds that
            // disc already in the tray.
            nextApplied[key] = {cfg.tray, cfg.trayOpen};
            next[key] = dev;
        }
    }
    // Description, record and devices change together under one lock. The copy in had was declared
    // before this lock and is destroyed after it, so a dropped device does not end its life under
    // the lock.
    std::lock_guard<std::recursive_mutex> l(mutex_);
    config_ = std::move(now);
    applied_ = std::move(nextApplied);
    devices_ = std::move(next);
}

BusOutcome Bus::Execute(uint8_t adapter, uint8_t target, uint8_t lun, const uint8_t* cdb, uint8_t cdbLen,
                        uint8_t* data, uint32_t dataLen, uint8_t srbFlags, const char* via)
{
    BusOutcome out;
    auto dev = Device(adapter, target);
    // The device pointer in the outcome stays null here, which is how Command recognizes an
    // address without a device.
    if (!dev) {
        out.completion = BusOutcome::Completion::AspiStatus;
        out.aspiStatus = 0x82;
        return out;
    }
    // The lambda captures locals by reference, which relies on Run finishing the work before it
    // returns. Post queues its work instead and copies what it needs.
    dev->Commands().Run([&] { out = Run(dev, adapter, target, lun, cdb, cdbLen, data, dataLen, srbFlags, via); });
    return out;
}

// Queues a command and returns without waiting for its result. A false return means nothing was
// queued, so neither callback will be called. The data buffer is passed on as a pointer and must
// stay valid until the command is done.
bool Bus::Post(uint8_t adapter, uint8_t target, uint8_t lun, const uint8_t* cdb, uint8_t cdbLen, uint8_t* data,
               uint32_t dataLen, uint8_t srbFlags, std::function<bool()> start,
               std::function<std::function<void()>(BusOutcome&)> done)
{
    auto dev = Device(adapter, target);
    if (!dev || cdbLen > 16)
        return false;
    // The command bytes are copied because the caller's array may be gone when the turn comes. The
    // length test above guarantees that they fit into 16 bytes.
    std::array<uint8_t, 16> block{};
    std::copy(cdb, cdb + cdbLen, block.begin());
    dev->Commands().Post([=, this, start = std::move(start), done = std::move(done)]() -> std::function<void()> {
        // Asked when the turn comes, not when the command is queued, so a command can still be
        // called off while it waits. It then gets no sequence number and no log entry.
        if (!start())
            return nullptr;
        BusOutcome out = Run(dev, adapter, target, lun, block.data(), cdbLen, data, dataLen, srbFlags, "aspi");
        // What done returns is handed back to the queue as the result of this piece of work.
        return done(out);
    });
    return true;
}

// Carries out one command and records it. Both callers enter it from within the device's command
// queue. The result starts out with the device set, so a non-null device tells Command that the
// address was occupied.
BusOutcome Bus::Run(const std::shared_ptr<ScsiDevice>& dev, uint8_t adapter, uint8_t target, uint8_t lun,
                    const uint8_t* cdb, uint8_t cdbLen, uint8_t* data, uint32_t dataLen, uint8_t srbFlags,
                    const char* via)
{
    BusOutcome out;
    out.device = dev;
    ScsiRequest rq;
    rq.cdb = cdb;
    rq.cdbLen = cdbLen;
    rq.lun = lun;
    rq.data = data;
    rq.dataLen = dataLen;
    rq.srbFlags = srbFlags;
    rq.adapter = adapter;
    rq.target = target;
    uint8_t dirFlags = srbFlags & 0x18;
    // Of the two direction bits, exactly one must be set to decide the direction: 0x08 is in, 0x10
    // is out. With 0x00 or 0x18 the device derives it from the command bytes.
    rq.dir = dirFlags == 0x08 ? DataDir::In : dirFlags == 0x10 ? DataDir::Out : dev->DataDirection(cdb, cdbLen);

    LogEntry e;
    // fetch_add returns the value before the addition, hence the extra 1. The counter is shared by
    // the devices of this bus, so AllCommands can put their entries into one order.
    e.seq = seq_.fetch_add(1) + 1;
    out.seq = e.seq;
    e.tick = TickCount();
    e.adapter = adapter;
    e.target = target;
    e.lun = lun;
    e.cdb.assign(cdb, cdb + cdbLen);
    e.srbFlags = srbFlags;
    e.bufLen = dataLen;
    e.dir = rq.dir;
    e.via = via;
    // Outgoing data is copied before the command runs and cut to the log's limit: with a limit of
    // 64, a transfer of 2048 bytes leaves 64 in the entry.
    if (rq.dir == DataDir::Out && data)
        e.dataOut.assign(data, data + std::min<size_t>(dataLen, dev->Log().DataLimit()));

    // A reference into the outcome, so what a fault or the device writes reaches the caller
    // without another copy.
    ScsiReply& rp = out.reply;
    Fault f;
    // The first command byte selects the fault, so the command must have at least one byte. A
    // matching fault takes the place of the device's work, except for a delay.
    if (dev->Faults().Match(cdb[0], &f)) {
        e.fault = f.Format();
        switch (f.action) {
        case Fault::Action::CheckCondition:
            ScsiDevice::CheckCondition(rp, f.key, f.asc, f.ascq);
            break;
        case Fault::Action::TargetStatus:
            rp.status = f.value;
            break;
        case Fault::Action::AspiStatus:
            out.completion = BusOutcome::Completion::AspiStatus;
            out.aspiStatus = f.value;
            break;
        case Fault::Action::HostStatus:
            rp.hostStatus = f.value;
            break;
        case Fault::Action::NeverComplete:
            out.completion = BusOutcome::Completion::Never;
            break;
        case Fault::Action::Delay:
            // The device does its work at once; the outcome just tells the caller to report
            // completion delayMs later.
            dev->Dispatch(rq, rp);
            out.completion = BusOutcome::Completion::Delayed;
            out.delayMs = f.delayMs;
            break;
        }
    } else {
        dev->Dispatch(rq, rp);
    }
    e.status = rp.status;
    e.key = rp.sense.Key();
    e.asc = rp.sense.Asc();
    e.ascq = rp.sense.Ascq();
    // Sense data belongs to status 0x02, CHECK CONDITION. For another status the fields are
    // zeroed, so the log does not show sense that was not reported.
    if (rp.status != 0x02)
        e.key = e.asc = e.ascq = 0;
    e.hostStatus = rp.hostStatus;
    e.transferred = rp.transferred;
    // Must come before Append, which is given the entry by move.
    WriteLogLine(e);
    dev->Log().Append(std::move(e));
    return out;
}

// Returns true when a device was there, even if the command failed; the failure is in the reply.
// Without a device the reply is left untouched.
bool Bus::Command(uint8_t adapter, uint8_t target, uint8_t lun, const uint8_t* cdb, uint8_t cdbLen, uint8_t* data,
                  uint32_t dataLen, DataDir dir, ScsiReply* reply, const char* via)
{
    // The inverse of the flag test in Run. A direction that is neither in nor out gives 0x00,
    // which leaves the choice to the device.
    uint8_t flags = dir == DataDir::In ? 0x08 : dir == DataDir::Out ? 0x10 : 0x00;
    BusOutcome o = Execute(adapter, target, lun, cdb, cdbLen, data, dataLen, flags, via);
    if (!o.device)
        return false;
    *reply = o.reply;
    if (o.completion == BusOutcome::Completion::Never) {
        reply->hostStatus = 0x09; // the command timed out
    }
    // An ASPI fault logs its own value, a non-zero host or target status logs 0x04, and the rest
    // 0x01. A command that never completes got host status 0x09 above and so ends as 0x04.
    o.device->Log().SetFinalStatus(o.seq, o.completion == BusOutcome::Completion::AspiStatus ? o.aspiStatus
                                          : reply->hostStatus ? 0x04
                                          : reply->status ? 0x04
                                                          : 0x01);
    return true;
}

std::vector<LogEntry> Bus::AllCommands() const
{
    std::lock_guard<std::recursive_mutex> l(mutex_);
    std::vector<LogEntry> all;
    for (const auto& [k, d] : devices_) {
        auto e = d->Log().Entries();
        all.insert(all.end(), e.begin(), e.end());
    }
    // The entries arrive grouped by device; sorting by sequence number restores the order in which
    // Run took them up.
    std::sort(all.begin(), all.end(), [](const LogEntry& a, const LogEntry& b) { return a.seq < b.seq; });
    return all;
}

void Bus::WriteLogLine(const LogEntry& e)
{
    std::string file;
    {
        // The name is copied under the lock and the lock released, so slow file access does not
        // block the bus.
        std::lock_guard<std::recursive_mutex> l(mutex_);
        file = config_.logFile;
    }
    if (file.empty())
        return;
    char head[64];
    std::snprintf(head, sizeof head, "%llu %u:%u:%u", static_cast<unsigned long long>(e.seq), e.adapter, e.target,
                  e.lun);
    std::string line = head;
    line += " cdb";
    for (uint8_t b : e.cdb) {
        // Room for a blank, two hexadecimal digits and the closing zero.
        char h[4];
        std::snprintf(h, sizeof h, " %02X", b);
        line += h;
    }
    line += " via ";
    line += e.via;
    char tail[128];
    // A finished line reads, for example, "12 0:1:0 cdb 12 00 00 00 24 00 via aspi flags 08 len 36
    // -> status 00 sense 0/00/00 host 00 moved 36". The fault is added outside this buffer, as its
    // text has no fixed length.
    std::snprintf(tail, sizeof tail, " flags %02X len %u -> status %02X sense %X/%02X/%02X host %02X moved %u", e.srbFlags,
                  e.bufLen, e.status, e.key, e.asc, e.ascq, e.hostStatus, e.transferred);
    line += tail;
    if (!e.fault.empty())
        line += " fault " + e.fault;
    line += "\n";
    // Lines of commands run at once are not mixed.
    std::lock_guard<std::mutex> l(logLock_);
    // A pipe put in the log's place must not stall the bus: it is refused, and said once.
    std::string why;
    // Opened anew for each command, so a log that was moved or deleted is created again at the
    // next line.
    int fd = OpenRegularFile(file, O_WRONLY | O_CREAT | O_APPEND, &why);
    if (fd < 0) {
        // Remembers the refused path so that the message appears once and not per command. A
        // successful open clears it, after which a new refusal is reported again.
        if (logRefused_ != file)
            std::fprintf(stderr, "vxdevices: the command log is not written: %s\n", why.c_str());
        logRefused_ = file;
        return;
    }
    logRefused_.clear();
    // The line goes out in a single write to a file opened for appending, so it lands at the end
    // even when another process has added lines.
    ssize_t n = write(fd, line.data(), line.size());
    (void)n;
    close(fd);
}

// ---------------------------------------------------------------------------------------------
// The process's bus

namespace {

// Identifies one state of a file without reading it. The inode number is included because an
// atomic rewrite puts a new file in place, which may have the same size as the old one. The
// defaults describe a missing file, so creation and deletion also count as changes.
struct FileSig {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileSig& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
    }
};

FileSig SigOf(const std::string& path)
{
    FileSig s;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        // Widened before the multiplication so that it is done in 64 bits: 1.5 seconds becomes
        // 1500000000.
        s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return s;
}

struct ProcessState {
    std::recursive_mutex lock;
    Bus bus;
    // Set even after a failed first load, so that the failure is remembered until the file
    // changes.
    bool loaded = false;
    bool pinned = false;
    std::string path;
    FileSig sig;
    // Holds the reason when the first load failed and is empty while a usable bus stands.
    // RefreshProcessBus derives its result from it when the file is unchanged.
    std::string error;
};

ProcessState& State()
{
    static ProcessState* s = new ProcessState; // outlives every static user at exit
    return *s;
}

void Warn(const std::vector<std::string>& warnings)
{
    for (const auto& w : warnings)
        std::fprintf(stderr, "vxdevices: %s\n", w.c_str());
}

} // namespace

// Brings the process's bus up to date with the file and returns whether there is a usable bus. A
// pinned bus counts as usable and is left alone.
bool RefreshProcessBus(std::string* err)
{
    ProcessState& s = State();
    std::lock_guard<std::recursive_mutex> l(s.lock);
    if (s.pinned)
        return true;
    std::string path = BusConfigPath();
    FileSig sig = SigOf(path);
    // For an unchanged file the earlier verdict is repeated and err is not filled again.
    if (s.loaded && path == s.path && sig == s.sig)
        return s.error.empty();
    // Noted before loading, so a broken description is tried and reported once, not at each call,
    // until the file changes again.
    s.path = path;
    s.sig = sig;
    BusConfig cfg;
    std::string why;
    if (!LoadBusConfig(&cfg, &why)) {
        // With no earlier bus to fall back on, the failure itself becomes the state.
        if (!s.loaded) {
            s.error = why;
            s.loaded = true;
            if (err)
                *err = why;
            return false;
        }
        // A description broken while running: keep the bus as it is.
        std::fprintf(stderr, "vxdevices: %s (the bus stays as it was)\n", why.c_str());
        return s.error.empty();
    }
    std::vector<std::string> warnings = cfg.warnings;
    // Must be set before Apply, which consults it when it makes a blank disc and has to write that
    // disc's path into the file.
    s.bus.SetPersistTrays(true);
    s.bus.Apply(cfg, &warnings);
    Warn(warnings);
    // Comes after Apply, so the entries are built from the new set of devices.
    SyncScsiEnumEntries(s.bus);
    s.error.clear();
    s.loaded = true;
    // Applying may have written the description (blank discs); do not read it back as a change.
    s.sig = SigOf(path);
    return true;
}

// Ignores the result of the refresh: if the first load failed, the caller gets a bus without
// devices from the file, not an error.
Bus& ProcessBus()
{
    RefreshProcessBus(nullptr);
    return State().bus;
}

// Does not look at the file, so it suits callers that have just refreshed and want to see the same
// state.
Bus& RefreshedProcessBus()
{
    return State().bus;
}

// Puts a given description in place of the file's. Persisting is switched off before Apply, so
// tray changes on a pinned bus do not reach bus.conf, and pinned keeps RefreshProcessBus from
// replacing it.
void PinProcessBus(const BusConfig& config)
{
    ProcessState& s = State();
    std::lock_guard<std::recursive_mutex> l(s.lock);
    s.pinned = true;
    s.loaded = true;
    s.error.clear();
    std::vector<std::string> warnings = config.warnings;
    s.bus.SetPersistTrays(false);
    s.bus.Apply(config, &warnings);
    Warn(warnings);
    SyncScsiEnumEntries(s.bus);
}

// The pinned devices stay until the next refresh. Clearing loaded makes that refresh read the file
// even if its signature is unchanged, and it also switches persisting on again.
void UnpinProcessBus()
{
    ProcessState& s = State();
    std::lock_guard<std::recursive_mutex> l(s.lock);
    s.pinned = false;
    s.loaded = false;
    s.error.clear();
}

} // namespace vx::dev
