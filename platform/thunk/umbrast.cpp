// The 16-bit reader library's stand-in. It serves the numbered functions of the thunk from the
// drives on the SCSI bus: a drive letter is found in the Windows 95 device entries
// (HKEY_LOCAL_MACHINE "Enum\SCSI", value "CurrentDriveLetterAssignment"), and the entry's
// manufacturer, product, target and logical unit pick the device on the first host adapter that
// has it. Results are 0 for success, else the failing status (15 for a drive letter that names no
// CD-ROM drive).
//
//   0 Eject (drive)                     4 Seek (drive, block)
//   1 Resume (drive)                    5 ReadLong (drive, buffer, block, blocks, audio):
//   2 Stop (drive)                        2352-byte CD-DA frames for audio, else 2048-byte blocks
//   3 Play (drive, block, blocks)       6 GetDiscSessionTrackInfo (drive, record)
//                                       7 ReadSectorsFromCD (drive, block, count, buffer): 2048 bytes
#include "platform/thunk/umbrast.h"

#include "drives/reader/lorimet.h"
#include "drives/scsi/request.h"
#include "drives/scsi/scavorn.h"
#include "platform/win32/registry.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr DWORD kInvalidDrive = 15;

struct Address {
    BYTE ha;
    BYTE target;
    BYTE lun;
};

struct Entry {
    std::string vendor;
    std::string product;
    int target = -1;
    int lun = -1;
};

std::optional<std::string> ReadString(HKEY key, const char* name)
{
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size > 4096)
        return std::nullopt;
    std::string value(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(std::min<size_t>(size, value.size()));
    while (!value.empty() && value.back() == '\0')
        value.pop_back();
    return value;
}

int Decimal(const std::optional<std::string>& text)
{
    if (!text || text->empty() || text->size() > 6)
        return -1;
    int v = 0;
    for (char c : *text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Depth-first over the device entries below `key`, looking for a CD-ROM entry with the letter.
bool FindLetter(HKEY key, char letter, Entry* out, int depth)
{
    if (depth > 8)
        return false;
    DWORD subKeys = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    if (subKeys == 0) {
        auto cls = ReadString(key, "Class");
        auto assigned = ReadString(key, "CurrentDriveLetterAssignment");
        if (!cls || *cls != "CDROM" || !assigned || assigned->empty())
            return false;
        if (std::toupper(static_cast<unsigned char>((*assigned)[0])) != letter)
            return false;
        out->vendor = ReadString(key, "Manufacturer").value_or("");
        out->product = ReadString(key, "ProductId").value_or("");
        out->target = Decimal(ReadString(key, "SCSITargetID"));
        out->lun = Decimal(ReadString(key, "SCSILUN"));
        return out->target >= 0 && out->lun >= 0;
    }
    for (DWORD i = 0; i < subKeys; ++i) {
        char name[256];
        DWORD len = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        bool found = FindLetter(sub, letter, out, depth + 1);
        RegCloseKey(sub);
        if (found)
            return true;
    }
    return false;
}

// Trailing blanks of an inquiry field do not take part in the comparison.
std::string Field(const BYTE* p, size_t n)
{
    std::string s(reinterpret_cast<const char*>(p), n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

bool PrefixAgree(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    return a.compare(0, n, b, 0, n) == 0;
}

std::optional<Address> Resolve(WORD drive)
{
    char letter = static_cast<char>(std::toupper(LOBYTE(drive)));
    if (letter < 'A' || letter > 'Z')
        return std::nullopt;
    // The manager first: it brings the bus up, and with it the device entries that name the
    // letters, also when this is the process's first call.
    DWORD support = SCSIMgr_GetASPI32SupportInfo();
    if (HIBYTE(LOWORD(support)) != SS_COMP)
        return std::nullopt;
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Enum\\SCSI", 0, KEY_READ, &root) != ERROR_SUCCESS)
        return std::nullopt;
    Entry entry;
    bool found = FindLetter(root, letter, &entry, 0);
    RegCloseKey(root);
    if (!found || entry.target > 7 || entry.lun > 7)
        return std::nullopt;
    BYTE adapters = LOBYTE(support);
    for (BYTE ha = 0; ha < adapters; ++ha) {
        SRB_ExecSCSICmd srb;
        BYTE inquiry[36] = {};
        BYTE target = static_cast<BYTE>(entry.target), lun = static_cast<BYTE>(entry.lun);
        if (QLX_Inquiry(&srb, ha, target, lun, inquiry, sizeof(inquiry), 0, nullptr) != SS_COMP)
            continue;
        if (PrefixAgree(Field(inquiry + 8, 8), entry.vendor) && PrefixAgree(Field(inquiry + 16, 16), entry.product))
            return Address{ha, target, lun};
    }
    return std::nullopt;
}

DWORD Result(DWORD status)
{
    return status == SS_COMP ? 0 : (status ? status : SS_ERR);
}

// PLAY AUDIO(10) carries a 16-bit length; longer plays go by their start and end times.
DWORD Play(const Address& a, DWORD block, DWORD blocks)
{
    SRB_ExecSCSICmd srb;
    if (blocks <= 0xFFFF)
        return QLX_PlayAudio10(&srb, a.ha, a.target, a.lun, block, static_cast<WORD>(blocks), nullptr);
    DWORD startMsf = block + 150, endMsf = block + blocks + 150;
    InitExecSrb10(&srb, a.ha, a.target, a.lun, 0, nullptr, 0, nullptr);
    BYTE* cdb = srb.CDBByte;
    cdb[0] = 0x47;
    cdb[1] = static_cast<BYTE>(a.lun << 5);
    cdb[3] = static_cast<BYTE>(startMsf / 4500);
    cdb[4] = static_cast<BYTE>(startMsf / 75 % 60);
    cdb[5] = static_cast<BYTE>(startMsf % 75);
    cdb[6] = static_cast<BYTE>(endMsf / 4500);
    cdb[7] = static_cast<BYTE>(endMsf / 75 % 60);
    cdb[8] = static_cast<BYTE>(endMsf % 75);
    SCSIMgr_SendASPI32Command(&srb);
    return WaitSrbCompletion(&srb, 20000);
}

DWORD Dispatch(WORD function, const BYTE* data, DWORD size)
{
    THUNK_ARG_READER in(data, size);
    WORD drive = in.Word();
    SRB_ExecSCSICmd srb;
    switch (function) {
    case 0:
    case 1:
    case 2: {
        auto a = Resolve(drive);
        if (!a)
            return kInvalidDrive;
        if (function == 0)
            return Result(QLX_Eject(&srb, a->ha, a->target, a->lun, nullptr));
        if (function == 1)
            return Result(QLX_PauseResume(&srb, a->ha, a->target, a->lun, 1, nullptr));
        return Result(QLX_StopAudio(&srb, a->ha, a->target, a->lun, nullptr));
    }
    case 3: {
        DWORD block = in.Dword();
        DWORD blocks = in.Dword();
        auto a = Resolve(drive);
        if (!in.Ok() || !a)
            return kInvalidDrive;
        return Result(Play(*a, block, blocks));
    }
    case 4: {
        DWORD block = in.Dword();
        auto a = Resolve(drive);
        if (!in.Ok() || !a)
            return kInvalidDrive;
        return Result(QLX_Seek(&srb, a->ha, a->target, a->lun, block, nullptr));
    }
    case 5: {
        void* buffer = MapSL(in.Dword());
        DWORD block = in.Dword();
        WORD blocks = in.Word();
        WORD audio = in.Word();
        auto a = Resolve(drive);
        if (!in.Ok() || !a)
            return kInvalidDrive;
        if (!buffer)
            return SS_INVALID_SRB;
        if (audio) {
            DWORD cls = QLX_GetCDDriveType(&srb, a->ha, a->target, a->lun, 0);
            return Result(QLX_ReadCDDA(&srb, a->ha, a->target, a->lun, buffer, block, blocks, 2352, 0, nullptr,
                                       static_cast<BYTE>(cls)));
        }
        return Result(QLX_Read(&srb, a->ha, a->target, a->lun, buffer, block, blocks, 2048, nullptr));
    }
    case 6: {
        auto* info = static_cast<READER_DISC_INFO*>(MapSL(in.Dword()));
        auto a = Resolve(drive);
        if (!in.Ok() || !a)
            return kInvalidDrive;
        return Result(QLX_GetDiscSessionTrackInfo(&srb, a->ha, a->target, a->lun, info, 0, nullptr, nullptr));
    }
    case 7: {
        DWORD block = in.Dword();
        WORD count = in.Word();
        void* buffer = MapSL(in.Dword());
        auto a = Resolve(drive);
        if (!in.Ok() || !a)
            return kInvalidDrive;
        if (!buffer)
            return SS_INVALID_SRB;
        return Result(QLX_Read(&srb, a->ha, a->target, a->lun, buffer, block, count, 2048, nullptr));
    }
    default:
        return 0xFFFFFFFFu;
    }
}

} // namespace

THUNKDATA16 thk_ThunkData16 = {THUNKDATA_SIGNATURE, 8, &Dispatch};
