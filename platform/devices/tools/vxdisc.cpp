// vxdisc: what a person's hands do with the emulated drives' discs. It edits the bus description
// and the disc store under VEXMARA_HOME; a running program sees the change at its next command.
#include "platform/devices/bus.h"
#include "platform/devices/disc.h"
#include "platform/devices/export.h"
#include "platform/devices/textutil.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vx::dev;

namespace {

const char kUsage[] =
    "usage: vxdisc list                      the bus and what each tray holds\n"
    "       vxdisc discs                     the discs in the disc store\n"
    "       vxdisc load DEVICE FILE          put an ISO image, a CUE sheet or a disc file in a tray\n"
    "       vxdisc blank DEVICE [MINUTES]    put a fresh blank disc in a tray (74 minutes)\n"
    "       vxdisc eject DEVICE              take the disc out of a tray\n"
    "       vxdisc info DEVICE|DISC          the sessions and tracks of a disc\n"
    "       vxdisc export [--force] DEVICE|DISC FOLDER\n"
    "                                        an ISO per data track, a WAVE per audio track, CUE/BIN\n"
    "                                        (--force: replace files of those names in FOLDER)\n"
    "DEVICE is adapter:target (0:2), or a target of adapter 0 (2); targets are 0 to 7. DISC or\n"
    "FILE is a file, or the name of a disc in the store (disc-0001).\n";

// Returns the exit status 1, so that a command can end with `return Fail(...)`. Status 2 is kept
// for wrong usage.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "vxdisc: %s\n", message.c_str());
    return 1;
}

// adapter:target or a target of adapter 0; `why` says what is wrong with anything else.
bool ParseDevice(const std::string& s, uint8_t* adapter, uint8_t* target, std::string* why = nullptr)
{
    // The adapter starts at 0, which is what a bare target such as "2" relies on.
    uint64_t a = 0, t = 0;
    size_t colon = s.find(':');
    // The split is at the first colon, and both halves must be whole numbers: "0:2" gives 0 and 2,
    // while ":2" and "0:2:1" fail in ParseNumber.
    bool numbers = colon == std::string::npos
                       ? ParseNumber(s, &t)
                       : ParseNumber(s.substr(0, colon), &a) && ParseNumber(s.substr(colon + 1), &t);
    if (!numbers) {
        if (why)
            *why = "'" + s + "' is not a device (write adapter:target, as 0:2)";
        return false;
    }
    // The range is checked on the 64-bit values before they are narrowed; otherwise adapter 256
    // would turn into adapter 0.
    if (a > 255 || t > 7) {
        if (why)
            *why = "'" + s + "' is not a device: " + (t > 7 ? "targets are 0 to 7" : "adapters are 0 to 255");
        return false;
    }
    *adapter = static_cast<uint8_t>(a);
    *target = static_cast<uint8_t>(t);
    return true;
}

// The device named on the command line, or a message.
const DeviceConfig* FindDevice(const BusConfig& bus, const std::string& name, std::string* err)
{
    // Unlike in ParseDevice, `err` may not be null here, because the message for an absent device
    // is written without a test.
    uint8_t a = 0, t = 0;
    if (!ParseDevice(name, &a, &t, err))
        return nullptr;
    const DeviceConfig* d = bus.Target(a, t);
    if (!d)
        *err = "there is no device at " + std::to_string(a) + ":" + std::to_string(t) + " (see 'vxdisc list')";
    return d;
}

// A disc named on the command line: a file, or the name of a disc in the store.
std::string DiscPath(const std::string& name)
{
    std::error_code ec;
    // A file of that name wins over a disc in the store, and a name with a slash is never looked
    // up there. The link itself is examined, so a dangling link counts as present and is not
    // replaced by a store disc.
    if (fs::exists(fs::symlink_status(name, ec)) || name.find('/') != std::string::npos)
        return name;
    // "disc-0001" becomes disc-0001.vxd in the store folder. If that does not exist either, the
    // name goes back unchanged, so that a later error shows what was typed.
    std::string inStore = (fs::path(DiscStoreDir()) / (name + ".vxd")).string();
    return fs::exists(inStore, ec) ? inStore : name;
}

// Shortens a path directly inside the store to its bare name and returns any other path whole. The
// eject command relies on this: a result that differs from its input means the disc lies in the
// store.
std::string StoreName(const std::string& path)
{
    fs::path p(path);
    if (fs::path(p).parent_path() == fs::path(DiscStoreDir()).lexically_normal())
        return p.stem().string();
    return path;
}

// A device reading of the name is tried first, so a file called "2" has to be given as "./2".
// Anything else is looked up as a disc.
std::shared_ptr<Disc> OpenNamed(const BusConfig& bus, const std::string& name, std::string* err)
{
    uint8_t a = 0, t = 0;
    // The reason is kept aside, because a name that is no device may still be a disc. It is used
    // only if no such file turns up: "9" then reports that targets are 0 to 7.
    std::string notDevice;
    if (ParseDevice(name, &a, &t, &notDevice)) {
        const DeviceConfig* d = bus.Target(a, t);
        if (!d) {
            *err = "there is no device at " + std::to_string(a) + ":" + std::to_string(t) + " (see 'vxdisc list')";
            return nullptr;
        }
        // "blank" is a keyword in the bus description and not a path, so there is no file to load
        // for it.
        if (d->tray.empty() || d->tray == "blank") {
            *err = "the tray of " + name + " holds no disc file";
            return nullptr;
        }
        return LoadDisc(d->tray, err);
    }
    std::string path = DiscPath(name);
    std::error_code ec;
    // "9" or "0:12" meant a device when no file of that name is there.
    if (!fs::exists(fs::symlink_status(path, ec)) && name.find_first_not_of("0123456789:") == std::string::npos) {
        *err = notDevice;
        return nullptr;
    }
    return LoadDisc(path, err);
}

// Longer text is not cut; it pushes the following columns to the right.
std::string Padded(std::string s, size_t width)
{
    if (s.size() < width)
        s.resize(width, ' ');
    return s;
}

int List(const BusConfig& bus)
{
    if (bus.adapters.empty()) {
        std::printf("No host adapters.\n");
        return 0;
    }
    for (size_t a = 0; a < bus.adapters.size(); ++a) {
        const AdapterConfig& ad = bus.adapters[a];
        std::printf("Adapter %zu: %s (id %u)\n", a, ad.identifier.c_str(), ad.scsiId);
        if (ad.targets.empty())
            std::printf("  no devices\n");
        for (const auto& [t, d] : ad.targets) {
            // The configured identity is the fallback. Where the kind is known, a device is built
            // just to ask for the identity it reports, and if that fails the configured one is
            // printed.
            DeviceIdentity id = d.identity;
            std::string why;
            std::string note;
            if (DeviceKindKnown(d.kind)) {
                if (auto dev = MakeDevice(d, &why)) {
                    id = dev->Identity();
                }
            } else {
                note = "  (kind not available in this program)";
            }
            std::string tray;
            if (d.tray.empty())
                tray = d.trayOpen ? "open, empty" : "empty";
            else if (d.tray == "blank")
                tray = "a fresh blank disc";
            else {
                // A disc that fails to load does not stop the listing; its error takes the place
                // of the summary.
                std::string err;
                auto disc = LoadDisc(d.tray, &err);
                tray = StoreName(d.tray) + (disc ? " (" + DiscSummary(*disc) + ")" : " (" + err + ")");
                if (d.trayOpen)
                    tray = "open, " + tray;
            }
            std::printf("  %zu:%u  %s %s %s %s%s\n", a, t, Padded(d.kind, 15).c_str(), Padded(id.vendor, 8).c_str(),
                        Padded(id.product, 16).c_str(), Padded(id.revision, 4).c_str(), note.c_str());
            std::printf("        tray: %s\n", tray.c_str());
        }
    }
    return 0;
}

int Discs(const BusConfig& bus)
{
    std::vector<fs::path> found;
    std::error_code ec;
    // With the error code passed in, a store folder that does not exist gives an empty range
    // instead of an exception, and is reported as an empty store.
    for (const auto& e : fs::directory_iterator(DiscStoreDir(), ec))
        if (e.path().extension() == ".vxd")
            found.push_back(e.path());
    // Directory order is unspecified, so the names are sorted to give a steady listing.
    std::sort(found.begin(), found.end());
    if (found.empty()) {
        std::printf("The disc store %s is empty.\n", DiscStoreDir().c_str());
        return 0;
    }
    for (const auto& p : found) {
        std::string err;
        auto disc = LoadDiscFile(p.string(), &err);
        // Finds the tray that holds this disc. Both paths are normalised as text, so a/./b matches
        // a/b, but links are not followed.
        std::string where;
        for (size_t a = 0; a < bus.adapters.size(); ++a)
            for (const auto& [t, d] : bus.adapters[a].targets)
                if (fs::path(d.tray).lexically_normal() == p.lexically_normal())
                    where = "  in " + std::to_string(a) + ":" + std::to_string(t);
        std::printf("%s  %s%s\n", p.stem().string().c_str(), disc ? DiscSummary(*disc).c_str() : err.c_str(),
                    where.c_str());
    }
    return 0;
}

} // namespace

// Loads the bus description once, then runs the first command whose name and argument count both
// match. The exit status is 0 for success, 1 for a failed command and 2 for wrong usage.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Handled before the bus description is loaded, so help is available even when that file
    // cannot be read. Help that was asked for goes to stdout with status 0; a call without
    // arguments gets it on stderr with status 2.
    if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string& cmd = args[0];
    BusConfig bus;
    std::string err;
    if (!LoadBusConfig(&bus, &err))
        return Fail(err);
    for (const auto& w : bus.warnings)
        std::fprintf(stderr, "vxdisc: %s\n", w.c_str());
    bool force = false;
    if (cmd == "export") {
        // Starts after the command name, because `cmd` refers to args[0] and erasing later
        // elements leaves that one in place. The option may therefore stand anywhere after the
        // word export.
        for (auto it = args.begin() + 1; it != args.end();) {
            if (*it == "--force") {
                force = true;
                // The iterator returned by erase is already at the next argument, so it is not
                // advanced again.
                it = args.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Counts the arguments after the command, with --force already removed: "export --force 0:2
    // out" has three left, so need(2) holds.
    auto need = [&](size_t n) { return args.size() == n + 1; };

    if (cmd == "list" && need(0))
        return List(bus);
    if (cmd == "discs" && need(0))
        return Discs(bus);
    if (cmd == "load" && need(2)) {
        const DeviceConfig* d = FindDevice(bus, args[1], &err);
        if (!d)
            return Fail(err);
        // The disc is loaded before the bus file is touched, so a file that cannot be read leaves
        // the tray as it was.
        auto disc = LoadDisc(DiscPath(args[2]), &err);
        if (!disc)
            return Fail(err);
        if (!UpdateBusFileTray(d->adapter, d->target, disc->path, false, &err))
            return Fail(err);
        std::printf("%u:%u now holds %s (%s).\n", d->adapter, d->target, StoreName(disc->path).c_str(),
                    DiscSummary(*disc).c_str());
        return 0;
    }
    if (cmd == "blank" && (need(1) || need(2))) {
        const DeviceConfig* d = FindDevice(bus, args[1], &err);
        if (!d)
            return Fail(err);
        uint64_t minutes = 74;
        // The upper limit also keeps the block count small: 99 minutes come to 445500 blocks, well
        // within 32 bits.
        if (args.size() == 3 && (!ParseNumber(args[2], &minutes) || minutes < 1 || minutes > 99))
            return Fail("the length of a blank disc is given in minutes, from 1 to 99");
        // A minute is 60 seconds of 75 blocks, so 80 minutes give 80 * 60 * 75 = 360000. For 74
        // the fixed value equals the product.
        uint32_t blocks = minutes == 74 ? 333000 : static_cast<uint32_t>(minutes * 60 * 75);
        auto disc = CreateBlankDisc(NewStoreDiscPath(), blocks, &err);
        if (!disc)
            return Fail(err);
        if (!UpdateBusFileTray(d->adapter, d->target, disc->path, false, &err))
            return Fail(err);
        std::printf("%u:%u now holds %s (%s).\n", d->adapter, d->target, StoreName(disc->path).c_str(),
                    DiscSummary(*disc).c_str());
        return 0;
    }
    if (cmd == "eject" && need(1)) {
        const DeviceConfig* d = FindDevice(bus, args[1], &err);
        if (!d)
            return Fail(err);
        // Copied before the update, since the message below tells what the tray held until now.
        std::string was = d->tray;
        if (!UpdateBusFileTray(d->adapter, d->target, "", false, &err))
            return Fail(err);
        // An already empty tray is no error. Otherwise the message depends on whether StoreName
        // shortened the path, which shows that the disc is in the store.
        if (was.empty())
            std::printf("%u:%u was empty.\n", d->adapter, d->target);
        else if (StoreName(was) != was)
            std::printf("%u:%u is empty; %s stays in the disc store.\n", d->adapter, d->target, StoreName(was).c_str());
        else
            std::printf("%u:%u is empty.\n", d->adapter, d->target);
        return 0;
    }
    if (cmd == "info" && need(1)) {
        auto disc = OpenNamed(bus, args[1], &err);
        if (!disc)
            return Fail(err);
        std::printf("%s\n%s\n%s", disc->path.c_str(), DiscSummary(*disc).c_str(), DiscLayout(*disc).c_str());
        return 0;
    }
    if (cmd == "export" && need(2)) {
        auto disc = OpenNamed(bus, args[1], &err);
        if (!disc)
            return Fail(err);
        ExportResult r;
        // The hint about --force is added only when the export names files that are already there,
        // as the option would not help with other errors.
        if (!ExportDisc(*disc, args[2], &r, &err, force))
            return Fail(err + (r.existing.empty() ? "" : " (--force replaces them)"));
        // File names go to stdout and warnings to stderr, so the list can be piped into another
        // program.
        for (const auto& f : r.files)
            std::printf("%s\n", f.c_str());
        for (const auto& w : r.warnings)
            std::fprintf(stderr, "vxdisc: %s\n", w.c_str());
        return 0;
    }
    // Reached by an unknown command and also by a known one with the wrong number of arguments.
    std::fputs(kUsage, stderr);
    return 2;
}
