// vxreg: reads and changes the suite's registry store from the command line.
//
//   vxreg create [--volatile] KEY
//   vxreg get KEY VALUE
//   vxreg set KEY VALUE (sz|dword|binary) DATA
//   vxreg delete KEY [VALUE]
//   vxreg list KEY
//
// KEY is a full path such as 'HKEY_LOCAL_MACHINE\SOFTWARE\ORV\ORV Vexmara Pro' (HKLM, HKCU, HKCR
// and HKU may stand for the root). VALUE "" or "@" is the key's default value. A dword is decimal
// or 0x-hex; binary data is hex bytes, with or without commas or blanks between them.
#include "platform/win32/registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns exit status 2, which stands for a wrong command line or unusable data; a registry call
// that fails gives 1 through Failed.
int Usage()
{
    std::fprintf(stderr,
        "usage: vxreg create [--volatile] KEY\n"
        "       vxreg get KEY VALUE\n"
        "       vxreg set KEY VALUE (sz|dword|binary) DATA\n"
        "       vxreg delete KEY [VALUE]\n"
        "       vxreg list KEY\n");
    return 2;
}

// Turns an error code into text for the user. Codes without their own text still become clear from
// the number that Failed prints beside it.
const char* Reason(LONG rc)
{
    switch (rc) {
    case ERROR_FILE_NOT_FOUND: return "there is no such key or value";
    case ERROR_BAD_PATHNAME: return "a key lies at most 512 levels below its root key";
    case ERROR_INVALID_PARAMETER:
        return "a key name holds 1 to 255 characters and a value name at most 16383, without control characters";
    case ERROR_BADDB: return "the registry store is damaged (see above)";
    case ERROR_ACCESS_DENIED: return "access is denied";
    case ERROR_KEY_DELETED: return "the key was deleted meanwhile";
    case ERROR_DISK_FULL: return "the disk is full";
    case ERROR_CANTWRITE: return "the registry store cannot be written";
    case ERROR_BADKEY: return "the root key is unknown";
    default: return "failed";
    }
}

// A key path as outside input may give it: long ones are cut, so the reason stays in sight.
std::string Shown(const std::string& key)
{
    constexpr size_t kShown = 160;
    if (key.size() <= kShown)
        return key;
    // The size is counted in bytes, so a key of 200 bytes shows its first 160 and then "... (200
    // characters)".
    return key.substr(0, kShown) + "... (" + std::to_string(key.size()) + " characters)";
}

// Prints the reason and returns 1, so a command can end with "return Failed(...)". Handles must be
// closed before that.
int Failed(const char* what, const std::string& key, LONG rc)
{
    std::fprintf(stderr, "vxreg: %s %s: %s (error %ld)\n", what, Shown(key).c_str(), Reason(rc), static_cast<long>(rc));
    return 1;
}

// The registry names a key's default value with an empty string; "@" is the form that is easier to
// type, and List prints it too.
const char* ValueName(const char* arg)
{
    return std::strcmp(arg, "@") == 0 ? "" : arg;
}

// On true the caller owns the key and must close it. On false the reason is in rc and there is
// nothing to close; a path with an unknown root never reaches the registry call.
bool OpenKey(const std::string& path, REGSAM access, HKEY* key, LONG* rc)
{
    HKEY hive;
    std::string sub;
    if (!VxRegistrySplitPath(path, &hive, &sub)) {
        *rc = ERROR_BADKEY;
        return false;
    }
    *rc = RegOpenKeyExA(hive, sub.c_str(), 0, access, key);
    return *rc == ERROR_SUCCESS;
}

// Gives text for strings, a decimal number for a dword and comma-separated hex for the rest. Data
// that does not fit its declared type also falls through to hex, so nothing is hidden.
std::string FormatData(DWORD type, const std::vector<BYTE>& data)
{
    char buf[32];
    // Counts as text only if the sole zero is the last byte. The test for empty data comes first,
    // because back() and size() - 1 need at least one byte.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !data.empty() && data.back() == 0 &&
        std::memchr(data.data(), 0, data.size() - 1) == nullptr)
        return std::string(reinterpret_cast<const char*>(data.data()), data.size() - 1);
    if (type == REG_DWORD && data.size() == 4) {
        // Bytes are stored lowest first: 2A 01 00 00 gives 0x12A, printed as 298. The top byte is
        // cast before the shift, since a value of 0x80 or more would overflow a signed int.
        const DWORD d = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
        std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(d));
        return buf;
    }
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", data[i]);
        out += buf;
    }
    return out;
}

const char* TypeName(DWORD type)
{
    switch (type) {
    case REG_SZ: return "sz";
    case REG_DWORD: return "dword";
    case REG_BINARY: return "binary";
    case REG_EXPAND_SZ: return "expand_sz";
    case REG_MULTI_SZ: return "multi_sz";
    default: return "other";
    }
}

// Drops the separators first and pairs the digits afterwards, so "01,ff", "01 FF" and "01ff" all
// give the same two bytes. The output is filled only after the whole text has passed; empty text
// gives no bytes and succeeds.
bool ParseBinary(const std::string& text, std::vector<BYTE>* out)
{
    std::string digits;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == ':' || c == '\t')
            continue;
        // The cast is needed because isxdigit is undefined for negative values, which a plain char
        // can hold.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        digits.push_back(c);
    }
    // An odd count leaves half a byte at the end, so the whole text is refused.
    if (digits.size() % 2)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2)
        out->push_back(static_cast<BYTE>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return true;
}

int Create(int argc, char** argv)
{
    bool isVolatile = false;
    // Places 0 and 1 hold the program and the command, so the arguments begin at 2.
    int i = 2;
    if (i < argc && std::strcmp(argv[i], "--volatile") == 0) {
        isVolatile = true;
        ++i;
    }
    // Exactly one argument, the key, must be left. This also catches "--volatile" without a key.
    if (i + 1 != argc)
        return Usage();
    HKEY hive;
    std::string sub;
    if (!VxRegistrySplitPath(argv[i], &hive, &sub))
        return Failed("cannot create", argv[i], ERROR_BADKEY);
    HKEY key;
    // An existing key is opened rather than treated as an error, so creating the same key twice
    // succeeds.
    const LONG rc = RegCreateKeyExA(hive, sub.c_str(), 0, nullptr,
        isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return Failed("cannot create", argv[i], rc);
    RegCloseKey(key);
    return 0;
}

int Get(int argc, char** argv)
{
    if (argc != 4)
        return Usage();
    HKEY key;
    LONG rc;
    if (!OpenKey(argv[2], KEY_READ, &key, &rc))
        return Failed("cannot open", argv[2], rc);
    DWORD type = 0, size = 0;
    // The first query passes no buffer and learns the type and size; the second fetches the data.
    // An empty value needs no second query.
    rc = RegQueryValueExA(key, ValueName(argv[3]), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (rc == ERROR_SUCCESS && size)
        rc = RegQueryValueExA(key, ValueName(argv[3]), nullptr, &type, data.data(), &size);
    // The key is closed before the result is judged, so the failure path does not leak it.
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return Failed("cannot read value of", argv[2], rc);
    // The second query may report fewer bytes than the first, so the data is cut to what was
    // really read.
    data.resize(size);
    std::printf("%s\n", FormatData(type, data).c_str());
    return 0;
}

// Converts and checks the data before the key is opened, so bad input leaves the registry
// untouched. The key must already exist, since it is opened and not created.
int Set(int argc, char** argv)
{
    if (argc != 6)
        return Usage();
    const std::string kind = argv[4], text = argv[5];
    DWORD type;
    std::vector<BYTE> data;
    if (kind == "sz") {
        type = REG_SZ;
        data.assign(text.begin(), text.end());
        // The closing zero is part of a stored string, and FormatData relies on it to recognise
        // text.
        data.push_back(0);
    } else if (kind == "dword") {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
        // Refuses empty text, leftovers after the number and values above 32 bits. On overflow
        // strtoull returns its largest value, so the same comparison catches that too.
        if (text.empty() || *end || v > 0xFFFFFFFFull) {
            std::fprintf(stderr, "vxreg: not a 32-bit number: %s\n", text.c_str());
            return 2;
        }
        type = REG_DWORD;
        // Lowest byte first, the order FormatData reads: 298 is stored as 2A 01 00 00.
        data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
    } else if (kind == "binary") {
        type = REG_BINARY;
        if (!ParseBinary(text, &data)) {
            std::fprintf(stderr, "vxreg: not a list of hex bytes: %s\n", text.c_str());
            return 2;
        }
    } else {
        return Usage();
    }
    HKEY key;
    LONG rc;
    if (!OpenKey(argv[2], KEY_ALL_ACCESS, &key, &rc))
        return Failed("cannot open", argv[2], rc);
    rc = RegSetValueExA(key, ValueName(argv[3]), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return Failed("cannot write value of", argv[2], rc);
    return 0;
}

// With a value name, removes that value and keeps the key. Without one, removes the key and
// everything below it.
int Delete(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return Usage();
    LONG rc;
    if (argc == 4) {
        HKEY key;
        if (!OpenKey(argv[2], KEY_ALL_ACCESS, &key, &rc))
            return Failed("cannot open", argv[2], rc);
        rc = RegDeleteValueA(key, ValueName(argv[3]));
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? 0 : Failed("cannot delete value of", argv[2], rc);
    }
    HKEY hive;
    std::string sub;
    // An empty subkey means the path names a root itself. It is refused here so that a bare HKCU
    // never reaches the tree deletion.
    if (!VxRegistrySplitPath(argv[2], &hive, &sub) || sub.empty())
        return Failed("cannot delete", argv[2], ERROR_ACCESS_DENIED);
    rc = RegDeleteTreeA(hive, sub.c_str());
    return rc == ERROR_SUCCESS ? 0 : Failed("cannot delete", argv[2], rc);
}

// Prints the subkeys in brackets first and then the values as name=type:data, using buffers sized
// from the key's own maxima.
int List(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    HKEY key;
    LONG rc;
    if (!OpenKey(argv[2], KEY_READ, &key, &rc))
        return Failed("cannot open", argv[2], rc);
    DWORD subKeys = 0, values = 0, maxSub = 0, maxName = 0, maxData = 0;
    rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData,
        nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
        RegCloseKey(key);
        return Failed("cannot read", argv[2], rc);
    }
    // One buffer serves both loops, so it takes the longer maximum. The reported lengths leave out
    // the closing zero, hence the extra 1.
    std::vector<char> name(std::max(maxSub, maxName) + 1);
    for (DWORD i = 0; i < subKeys; ++i) {
        // The call replaces len with the length of the name it found, so the full buffer size must
        // be set again for each entry.
        DWORD len = static_cast<DWORD>(name.size());
        if (RegEnumKeyExA(key, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            std::printf("[%s]\n", name.data());
    }
    std::vector<BYTE> data(maxData);
    for (DWORD i = 0; i < values; ++i) {
        // All three are set afresh each time, because len and size are both input and output.
        DWORD len = static_cast<DWORD>(name.size()), type = 0, size = static_cast<DWORD>(data.size());
        if (RegEnumValueA(key, i, name.data(), &len, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            continue;
        // The shared buffer may still hold the end of a longer earlier value, so just the first
        // size bytes are taken.
        std::vector<BYTE> v(data.begin(), data.begin() + size);
        std::printf("%s=%s:%s\n", len ? name.data() : "@", TypeName(type), FormatData(type, v).c_str());
    }
    RegCloseKey(key);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Each command needs at least one argument of its own, so fewer than three entries can never
    // be right. The exact count is left to the command's function.
    if (argc < 3)
        return Usage();
    const std::string cmd = argv[1];
    if (cmd == "create")
        return Create(argc, argv);
    if (cmd == "get")
        return Get(argc, argv);
    if (cmd == "set")
        return Set(argc, argv);
    if (cmd == "delete")
        return Delete(argc, argv);
    if (cmd == "list")
        return List(argc, argv);
    return Usage();
}
