#include "platform/devices/sector.h"

#include <array>
#include <bit>
#include <cstring>

namespace vx::dev {

namespace {

// The word-wise EDC and ECC read the bytes of a sector in little-endian words.
static_assert(std::endian::native == std::endian::little);

const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

struct Tables {
    // The EDC's CRC a byte at a time (edc[0]) and for a byte followed by k more (edc[k]), so
    // that eight bytes take eight independent look-ups.
    std::array<std::array<uint32_t, 256>, 8> edc{};
    std::array<uint8_t, 256> eccF{};
    std::array<uint8_t, 256> eccB{};
    Tables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t e = i;
            for (int k = 0; k < 8; ++k)
                e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0u);
            edc[0][i] = e;
            uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11Du : 0u);
            eccF[i] = static_cast<uint8_t>(j);
            eccB[i ^ j] = static_cast<uint8_t>(i);
        }
        for (int t = 1; t < 8; ++t)
            for (uint32_t i = 0; i < 256; ++i)
                edc[t][i] = (edc[t - 1][i] >> 8) ^ edc[0][edc[t - 1][i] & 0xFF];
    }
};

const Tables& T()
{
    static const Tables t;
    return t;
}

// The Reed-Solomon product code over the 2064 bytes from the header on, as the CD-ROM sector
// layout defines it: P over 86 columns of 24 bytes (rows of 86 bytes), Q over 52 diagonals of 43
// bytes of the 26 rows that the P bytes complete. Each code word accumulates a = 2 (a ^ v) in
// GF(2^8) and b ^= v over its bytes; its parity bytes are (2a ^ b) / 3 and that ^ b. The code
// words are independent, so sixteen of them are worked at once in a vector of bytes.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef int8_t Signed16 __attribute__((vector_size(16)));

inline Bytes16 Times2(Bytes16 x)
{
    const Bytes16 high = reinterpret_cast<Bytes16>(reinterpret_cast<Signed16>(x) < 0);
    return (x + x) ^ (high & static_cast<uint8_t>(0x1D));
}

inline Bytes16 Load16(const uint8_t* p)
{
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <size_t Vectors>
void Parity(const Bytes16 (&a)[Vectors], const Bytes16 (&b)[Vectors], size_t count, uint8_t* dest)
{
    const Tables& t = T();
    uint8_t av[Vectors * 16], bv[Vectors * 16];
    std::memcpy(av, a, sizeof av);
    std::memcpy(bv, b, sizeof bv);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t x = t.eccB[t.eccF[av[i]] ^ bv[i]];
        dest[i] = x;
        dest[i + count] = x ^ bv[i];
    }
}

void Ecc(uint8_t* raw)
{
    const uint8_t* src = raw + 12;
    {
        // P: column c of row r at src[86 r + c]. The last vector of a row reaches ten bytes past
        // it; those lanes are not used.
        Bytes16 a[6] = {}, b[6] = {};
        for (int row = 0; row < 24; ++row) {
            const uint8_t* p = src + row * 86;
            for (int w = 0; w < 6; ++w) {
                const Bytes16 v = Load16(p + 16 * w);
                a[w] = Times2(a[w] ^ v);
                b[w] ^= v;
            }
        }
        Parity(a, b, 86, raw + 0x81C);
    }
    {
        // Q: byte l of the words of diagonal d at step n is src[86 ((d + n) mod 26) + 2n + l].
        // The words of each column pair are first laid out by diagonal, all of them before any
        // is read back, then every diagonal takes its steps together.
        alignas(16) uint16_t byDiagonal[43][32];
        for (int n = 0; n < 43; ++n) {
            const uint8_t* column = src + 2 * n;
            uint16_t* to = byDiagonal[n];
            const int shift = (26 - n % 26) % 26;
            for (int r = 0; r < 26 - shift; ++r)
                std::memcpy(to + r + shift, column + 86 * r, 2);
            for (int r = 26 - shift; r < 26; ++r)
                std::memcpy(to + r + shift - 26, column + 86 * r, 2);
            std::memset(to + 26, 0, 12);
        }
        Bytes16 a[4] = {}, b[4] = {};
        for (int n = 0; n < 43; ++n) {
            const uint8_t* run = reinterpret_cast<const uint8_t*>(byDiagonal[n]);
            for (int w = 0; w < 4; ++w) {
                const Bytes16 v = Load16(run + 16 * w);
                a[w] = Times2(a[w] ^ v);
                b[w] ^= v;
            }
        }
        Parity(a, b, 52, raw + 0x8C8);
    }
}

void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void Header(uint8_t* raw, int32_t lba, uint8_t mode)
{
    std::memcpy(raw, kSync, 12);
    Msf m = LbaToMsf(lba);
    raw[12] = ToBcd(m.m);
    raw[13] = ToBcd(m.s);
    raw[14] = ToBcd(m.f);
    raw[15] = mode;
}

} // namespace

Msf LbaToMsf(int32_t lba)
{
    int64_t v = static_cast<int64_t>(lba) + kMsfOffset;
    if (v < 0)
        v += 450000; // lead-in addresses count down from 99:59:74
    Msf m;
    m.m = static_cast<uint8_t>((v / (60 * kFramesPerSecond)) % 100);
    m.s = static_cast<uint8_t>((v / kFramesPerSecond) % 60);
    m.f = static_cast<uint8_t>(v % kFramesPerSecond);
    return m;
}

int32_t MsfToLba(uint8_t m, uint8_t s, uint8_t f)
{
    int32_t v = m * 60 * kFramesPerSecond + s * kFramesPerSecond + f;
    if (m >= 90)
        v -= 450000;
    return v - kMsfOffset;
}

uint32_t SectorFormatSize(SectorFormat f)
{
    switch (f) {
    case SectorFormat::Raw2352: return 2352;
    case SectorFormat::User2048: return 2048;
    case SectorFormat::Xa2056: return 2056;
    case SectorFormat::Mode2_2336: return 2336;
    }
    return 2352;
}

bool SectorFormatFromSize(uint32_t size, SectorFormat* out)
{
    switch (size) {
    case 2352: *out = SectorFormat::Raw2352; return true;
    case 2048: *out = SectorFormat::User2048; return true;
    case 2056: *out = SectorFormat::Xa2056; return true;
    case 2336: *out = SectorFormat::Mode2_2336; return true;
    default: return false;
    }
}

uint32_t EdcCompute(const uint8_t* data, size_t len, uint32_t edc)
{
    const auto& e = T().edc;
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, data + i, 4);
        std::memcpy(&hi, data + i + 4, 4);
        lo ^= edc;
        edc = e[7][lo & 0xFF] ^ e[6][(lo >> 8) & 0xFF] ^ e[5][(lo >> 16) & 0xFF] ^ e[4][lo >> 24] ^
              e[3][hi & 0xFF] ^ e[2][(hi >> 8) & 0xFF] ^ e[1][(hi >> 16) & 0xFF] ^ e[0][hi >> 24];
    }
    for (; i < len; ++i)
        edc = (edc >> 8) ^ e[0][(edc ^ data[i]) & 0xFF];
    return edc;
}

namespace {

// Where the error codes of a Mode 1 and of a Form 1 sector begin: both run to the sector's end.
constexpr uint32_t kMode1Codes = 0x810;
constexpr uint32_t kForm1Codes = 0x818;

// Over the header as it is: a linking block's mark takes part.
void Mode1Codes(uint8_t* raw)
{
    PutLe32(raw + kMode1Codes, EdcCompute(raw, kMode1Codes));
    std::memset(raw + kMode1Codes + 4, 0, 8);
    Ecc(raw);
}

void Form1Codes(uint8_t* raw)
{
    PutLe32(raw + kForm1Codes, EdcCompute(raw + 16, kForm1Codes - 16));
    // The header takes no part in a Form 1 sector's ECC.
    uint8_t saved[4];
    std::memcpy(saved, raw + 12, 4);
    std::memset(raw + 12, 0, 4);
    Ecc(raw);
    std::memcpy(raw + 12, saved, 4);
}

void FrameMode1Marked(uint8_t* raw, int32_t lba, uint8_t modeByte)
{
    // The header takes part in a Mode 1 sector's EDC and ECC, so the mark goes in first.
    Header(raw, lba, modeByte);
    Mode1Codes(raw);
}

} // namespace

void FrameMode1(uint8_t* raw, int32_t lba)
{
    FrameMode1Marked(raw, lba, 1);
}

void FrameMode2Xa(uint8_t* raw, int32_t lba)
{
    Header(raw, lba, 2);
    bool form2 = (raw[18] & 0x20) != 0;
    if (form2) {
        PutLe32(raw + 0x92C, EdcCompute(raw + 16, 0x91C));
        return;
    }
    Form1Codes(raw);
}

void FrameMode2Formless(uint8_t* raw, int32_t lba)
{
    Header(raw, lba, 2);
}

bool HasSync(const uint8_t* raw)
{
    return std::memcmp(raw, kSync, 12) == 0;
}

SectorKind KindOfRawSector(const uint8_t* raw)
{
    if (!HasSync(raw))
        return SectorKind::Audio;
    // Bits 7-5 of the mode byte name a linking block, not the data mode.
    const uint8_t mode = raw[15] & 0x03;
    if (mode == 1)
        return SectorKind::Mode1;
    if (mode == 2) {
        // An XA subheader is written twice; a formless sector has no such copy.
        if (std::memcmp(raw + 16, raw + 20, 4) != 0)
            return SectorKind::Mode2;
        return (raw[18] & 0x20) ? SectorKind::Mode2Form2 : SectorKind::Mode2Form1;
    }
    return SectorKind::Mode1;
}

LinkingBlock LinkingBlockOf(const uint8_t* raw)
{
    if (!HasSync(raw))
        return LinkingBlock::None;
    return static_cast<LinkingBlock>(raw[15] >> 5);
}

bool BuildLinkingBlock(SectorKind kind, int32_t lba, LinkingBlock type, uint8_t* raw)
{
    std::memset(raw, 0, kRawSectorSize);
    const uint8_t mark = static_cast<uint8_t>(static_cast<uint8_t>(type) << 5);
    switch (kind) {
    case SectorKind::Audio:
        return false;
    case SectorKind::Mode1:
        FrameMode1Marked(raw, lba, static_cast<uint8_t>(mark | 1));
        return true;
    case SectorKind::Mode2Form1:
    case SectorKind::Mode2Form2:
        // The header takes no part in the EDC and ECC of an XA sector.
        FrameMode2Xa(raw, lba);
        raw[15] = static_cast<uint8_t>(mark | 2);
        return true;
    case SectorKind::Mode2:
        FrameMode2Formless(raw, lba);
        raw[15] = static_cast<uint8_t>(mark | 2);
        return true;
    }
    return false;
}

namespace {

// The subheader of a Form 1 sector given as 2048 bytes: data.
constexpr uint8_t kDataSubheader[4] = {0, 0, 0x08, 0};

// Sync, header and a Mode 1 sector's eight zero bytes; its EDC and ECC are left zero.
void FrameMode1WithoutCodes(uint8_t* raw, int32_t lba)
{
    Header(raw, lba, 1);
    std::memset(raw + kMode1Codes, 0, kRawSectorSize - kMode1Codes);
}

// A Form 1 sector's header; its EDC and ECC are left zero. A Form 2 sector is framed whole: a
// zero EDC is one it may carry.
void FrameMode2XaWithoutCodes(uint8_t* raw, int32_t lba)
{
    if (raw[18] & 0x20) {
        FrameMode2Xa(raw, lba);
        return;
    }
    Header(raw, lba, 2);
    std::memset(raw + kForm1Codes, 0, kRawSectorSize - kForm1Codes);
}

bool IsZero(const uint8_t* p, size_t len)
{
    return p[0] == 0 && std::memcmp(p, p + 1, len - 1) == 0;
}

bool BuildSector(SectorKind kind, int32_t lba, const uint8_t* data, SectorFormat fmt, uint8_t* raw, bool codes)
{
    auto mode1 = codes ? FrameMode1 : FrameMode1WithoutCodes;
    auto xa = codes ? FrameMode2Xa : FrameMode2XaWithoutCodes;
    if (fmt == SectorFormat::Raw2352) {
        std::memcpy(raw, data, kRawSectorSize);
        // Hosts may leave sync, header, EDC and ECC zero for the drive to fill in.
        switch (kind) {
        case SectorKind::Audio: break;
        case SectorKind::Mode1: mode1(raw, lba); break;
        case SectorKind::Mode2Form1:
        case SectorKind::Mode2Form2: xa(raw, lba); break;
        case SectorKind::Mode2: FrameMode2Formless(raw, lba); break;
        }
        return true;
    }
    // Each case below writes every byte of the sector: nothing is cleared first.
    switch (kind) {
    case SectorKind::Audio:
        return false;
    case SectorKind::Mode1:
        if (fmt != SectorFormat::User2048)
            return false;
        std::memcpy(raw + 16, data, 2048);
        mode1(raw, lba);
        return true;
    case SectorKind::Mode2Form1:
    case SectorKind::Mode2Form2:
        if (fmt == SectorFormat::User2048) {
            if (kind == SectorKind::Mode2Form2)
                return false;
            std::memcpy(raw + 16, kDataSubheader, 4);
            std::memcpy(raw + 20, kDataSubheader, 4);
            std::memcpy(raw + 24, data, 2048);
        } else if (fmt == SectorFormat::Xa2056) {
            if (kind == SectorKind::Mode2Form2)
                return false;
            std::memcpy(raw + 16, data, 2056);
        } else {
            std::memcpy(raw + 16, data, 2336);
        }
        xa(raw, lba);
        return true;
    case SectorKind::Mode2:
        if (fmt != SectorFormat::Mode2_2336)
            return false;
        std::memcpy(raw + 16, data, 2336);
        FrameMode2Formless(raw, lba);
        return true;
    }
    return false;
}

} // namespace

uint32_t StoredUserDataHead(SectorKind kind, int32_t lba, uint8_t head[kStoredHeadMax])
{
    if (kind == SectorKind::Mode1) {
        Header(head, lba, 1);
        return 16;
    }
    Header(head, lba, 2);
    std::memcpy(head + 16, kDataSubheader, 4);
    std::memcpy(head + 20, kDataSubheader, 4);
    return 24;
}

bool BuildRawSector(SectorKind kind, int32_t lba, const uint8_t* data, SectorFormat fmt, uint8_t* raw)
{
    return BuildSector(kind, lba, data, fmt, raw, true);
}

bool BuildStoredSector(SectorKind kind, int32_t lba, const uint8_t* data, SectorFormat fmt, uint8_t* raw)
{
    return BuildSector(kind, lba, data, fmt, raw, false);
}

void CompleteStoredSector(uint8_t* raw)
{
    if (!HasSync(raw))
        return;
    switch (KindOfRawSector(raw)) {
    case SectorKind::Mode1:
        if (IsZero(raw + kMode1Codes, kRawSectorSize - kMode1Codes))
            Mode1Codes(raw);
        break;
    case SectorKind::Mode2Form1:
        if (IsZero(raw + kForm1Codes, kRawSectorSize - kForm1Codes))
            Form1Codes(raw);
        break;
    default: break;
    }
}

bool ExtractFromRaw(SectorKind kind, const uint8_t* raw, SectorFormat fmt, uint8_t* out)
{
    switch (fmt) {
    case SectorFormat::Raw2352:
        std::memcpy(out, raw, kRawSectorSize);
        return true;
    case SectorFormat::User2048:
        if (kind == SectorKind::Mode1) {
            std::memcpy(out, raw + 16, 2048);
            return true;
        }
        if (kind == SectorKind::Mode2Form1) {
            std::memcpy(out, raw + 24, 2048);
            return true;
        }
        return false;
    case SectorFormat::Xa2056:
        if (kind != SectorKind::Mode2Form1)
            return false;
        std::memcpy(out, raw + 16, 2056);
        return true;
    case SectorFormat::Mode2_2336:
        if (kind == SectorKind::Audio || kind == SectorKind::Mode1)
            return false;
        std::memcpy(out, raw + 16, 2336);
        return true;
    }
    return false;
}

uint16_t SubQCrc(const uint8_t* q, size_t len)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < len; ++i) {
        crc ^= static_cast<uint16_t>(q[i]) << 8;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return static_cast<uint16_t>(~crc);
}

void BuildQ(const QPosition& q, uint8_t out[12])
{
    out[0] = static_cast<uint8_t>((q.control << 4) | 0x01);
    out[1] = q.track == 0xAA ? 0xAA : ToBcd(q.track);
    out[2] = ToBcd(q.index);
    int32_t rel = q.relative < 0 ? -q.relative : q.relative;
    out[3] = ToBcd(static_cast<uint8_t>((rel / 4500) % 100));
    out[4] = ToBcd(static_cast<uint8_t>((rel / 75) % 60));
    out[5] = ToBcd(static_cast<uint8_t>(rel % 75));
    out[6] = 0;
    Msf a = LbaToMsf(q.absolute);
    out[7] = ToBcd(a.m);
    out[8] = ToBcd(a.s);
    out[9] = ToBcd(a.f);
    uint16_t crc = SubQCrc(out, 10);
    out[10] = static_cast<uint8_t>(crc >> 8);
    out[11] = static_cast<uint8_t>(crc);
}

void BuildRawSubcode(const QPosition& q, bool pFlag, uint8_t out[96])
{
    uint8_t qb[12];
    BuildQ(q, qb);
    for (int i = 0; i < 96; ++i) {
        uint8_t v = pFlag ? 0x80 : 0;
        if (qb[i / 8] & (0x80 >> (i % 8)))
            v |= 0x40;
        out[i] = v;
    }
}

} // namespace vx::dev
