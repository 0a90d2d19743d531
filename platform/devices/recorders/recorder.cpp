#include "platform/devices/recorders/recorder.h"

#include <algorithm>
#include <cstring>

namespace vxrec {

Recorder::Recorder(const ModelInfo& model) : model_(model), speed_(model.maxSpeed)
{
    disc_ = std::make_shared<Disc>();
}

Recorder::~Recorder() = default;

void Recorder::SetEjectHandler(std::function<void(std::shared_ptr<Disc>)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ejectHandler_ = std::move(handler);
}

void Recorder::InsertDisc(std::shared_ptr<Disc> disc)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    AbandonDao();
    open_ = OpenTrackState{};
    disc_ = std::move(disc);
    trayOpen_ = false;
    refillPending_ = false;
    unitAttention_ = true;
    OnDiscChange();
}

std::shared_ptr<Disc> Recorder::RemoveDisc()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    AbandonDao();
    open_ = OpenTrackState{};
    auto d = std::move(disc_);
    disc_.reset();
    trayOpen_ = true;
    refillPending_ = false;
    OnDiscChange();
    return d;
}

std::shared_ptr<const Disc> Recorder::CurrentDisc() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return disc_;
}

void Recorder::Eject()
{
    AbandonDao();
    open_ = OpenTrackState{};
    auto d = std::move(disc_);
    disc_.reset();
    trayOpen_ = true;
    refillPending_ = true;
    OnDiscChange();
    if (d && ejectHandler_)
        ejectHandler_(std::move(d));
}

void Recorder::EjectFromHost(Ctx& c)
{
    if (prevent_) {
        Fail(c, Err::Prevented);
        return;
    }
    Eject();
}

void Recorder::LoadFromHost()
{
    if (!trayOpen_)
        return;
    trayOpen_ = false;
    refillPending_ = false;
    if (!disc_)
        disc_ = std::make_shared<Disc>();
    unitAttention_ = true;
    OnDiscChange();
}

// ---------------------------------------------------------------------------------------------

void Recorder::SenseCode(Err e, uint8_t& key, uint8_t& asc, uint8_t& ascq) const
{
    key = 5;
    ascq = 0;
    switch (e) {
    case Err::NoMedium: key = 2; asc = 0x3A; break;
    case Err::TrayOpen: key = 2; asc = 0x3A; ascq = 0x02; break;
    case Err::InvalidCommand: asc = 0x20; break;
    case Err::BadCdbField: asc = 0x24; break;
    case Err::BadParamField: asc = 0x26; break;
    case Err::LbaRange: asc = 0x21; break;
    case Err::IllegalMode: asc = 0x64; break;
    case Err::NoTrack: asc = 0x2C; break;
    case Err::BadBlockLength: asc = 0xA6; break;
    case Err::NoSpace: asc = 0x63; break;
    case Err::NoRoomForSession: asc = 0xAA; break;
    case Err::BadTrack: asc = 0xAB; break;
    case Err::Sequence: asc = 0x2C; break;
    case Err::BadCueSheet: asc = 0x26; break;
    case Err::NotBlank: asc = 0x50; break;
    case Err::EmptySession: asc = 0xB1; break;
    case Err::Prevented: asc = 0x53; ascq = 0x02; break;
    }
}

bool Recorder::Fail(Ctx& c, Err e)
{
    uint8_t key, asc, ascq;
    SenseCode(e, key, asc, ascq);
    c.reply.status = 2;
    std::memset(c.reply.sense, 0, sizeof c.reply.sense);
    c.reply.sense[0] = 0x70;
    c.reply.sense[2] = key;
    c.reply.sense[7] = 10;
    c.reply.sense[12] = asc;
    c.reply.sense[13] = ascq;
    return false;
}

void Recorder::DataIn(Ctx& c, const uint8_t* src, uint32_t n)
{
    n = std::min(n, c.dataLen);
    if (n && c.data)
        std::memcpy(c.data, src, n);
    c.reply.transferred = n;
}

bool Recorder::NeedDisc(Ctx& c)
{
    if (trayOpen_ && refillPending_) {
        // The person at the drive puts a fresh blank in once the program has seen the open tray.
        Fail(c, Err::TrayOpen);
        LoadFromHost();
        unitAttention_ = false;
        return false;
    }
    if (!disc_)
        return Fail(c, trayOpen_ ? Err::TrayOpen : Err::NoMedium);
    return true;
}

uint8_t Recorder::MediumKindBits() const
{
    if (!disc_ || disc_->tracks.empty())
        return 0;
    const Track& t = disc_->tracks.front();
    if (t.IsAudio())
        return 0x04;
    return t.mode == TrackMode::Mode2 ? 0x02 : 0x01;
}

uint8_t Recorder::MediumType() const
{
    if (!disc_)
        return 0;
    return static_cast<uint8_t>(0x80 | MediumKindBits() | (disc_->Writable() ? 0x08 : 0));
}

uint8_t Recorder::DiscTypeFromFormat(uint8_t format)
{
    switch (format) {
    case 2:
    case 3: return 0x20;
    case 4: return 0x10;
    default: return 0x00;
    }
}

DataDir Recorder::Direction(const uint8_t* cdb) const
{
    switch (cdb[0]) {
    case 0x03: case 0x12: case 0x1A: case 0x25: case 0x28: case 0x42: case 0x43: case 0xD8:
        return DataDir::In;
    case 0x15: case 0x2A:
        return DataDir::Out;
    case 0x1D:
        return Be16(cdb + 3) ? DataDir::Out : DataDir::None;
    default:
        if (cdb[0] >= 0xC0)
            return VendorDirection(cdb[0]);
        return DataDir::None;
    }
}

// ---------------------------------------------------------------------------------------------

void Recorder::Execute(const uint8_t* cdb, int cdbLen, uint8_t* data, uint32_t dataLen, Reply& reply)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    reply = Reply{};
    Ctx c{cdb, cdbLen, data, dataLen, reply};
    const uint8_t op = cdb[0];
    if (op == 0x03) {  // REQUEST SENSE
        DataIn(c, lastSense_, std::min<uint32_t>(cdb[4] ? cdb[4] : 4, sizeof lastSense_));
        std::memset(lastSense_, 0, sizeof lastSense_);
        return;
    }
    if (op != 0x12 && unitAttention_ && disc_) {
        unitAttention_ = false;
        if (reportUnitAttention_) {
            c.reply.status = 2;
            c.reply.sense[0] = 0x70;
            c.reply.sense[2] = 6;
            c.reply.sense[7] = 10;
            c.reply.sense[12] = 0x28;
            std::memcpy(lastSense_, c.reply.sense, sizeof lastSense_);
            return;
        }
    }
    Dispatch(c);
    if (reply.status == 2)
        std::memcpy(lastSense_, reply.sense, sizeof lastSense_);
}

void Recorder::Dispatch(Ctx& c)
{
    const uint8_t op = c.cdb[0];
    switch (op) {
    case 0x00:  // TEST UNIT READY
        NeedDisc(c);
        return;
    case 0x12:
        Inquiry(c);
        return;
    case 0x15:
        ModeSelect(c);
        return;
    case 0x1A:
        ModeSense(c);
        return;
    case 0x16:
    case 0x17:
        return;  // RESERVE / RELEASE: one host drives each recorder
    case 0x1B:
        StartStop(c);
        return;
    case 0x1D:  // SEND DIAGNOSTIC: the self test passes
        return;
    case 0x1E:
        prevent_ = (c.cdb[4] & 1) != 0;
        return;
    case 0x25:
        ReadCapacity(c);
        return;
    case 0x28:
        Read10(c);
        return;
    case 0x2A:
        if (NeedDisc(c))
            Write10(c);
        return;
    case 0x2B: {
        if (!NeedDisc(c))
            return;
        int32_t lba = static_cast<int32_t>(Be32(c.cdb + 2));
        if (lba < 0 || static_cast<uint32_t>(lba) >= D().capacity)
            Fail(c, Err::LbaRange);
        return;
    }
    case 0x2F:
        Verify(c);
        return;
    case 0x35:
        if (NeedDisc(c))
            SynchronizeCache(c);
        return;
    case 0x42:
        ReadSubChannel(c);
        return;
    case 0x43:
        ReadToc(c);
        return;
    case 0xD8:
        ReadCdda(c);
        return;
    default:
        if (op >= 0xC0 && Vendor(c))
            return;
        Fail(c, Err::InvalidCommand);
        return;
    }
}

std::vector<uint8_t> Recorder::InquiryData() const
{
    std::vector<uint8_t> d(44, 0);
    d[0] = model_.deviceType;
    d[1] = 0x80;  // removable
    d[2] = 0x02;
    d[3] = 0x02;
    d[4] = static_cast<uint8_t>(d.size() - 5);
    auto put = [&](size_t at, size_t width, const char* s) {
        size_t n = std::strlen(s);
        for (size_t i = 0; i < width; ++i)
            d[at + i] = static_cast<uint8_t>(i < n ? s[i] : ' ');
    };
    put(8, 8, model_.vendor);
    put(16, 16, model_.product);
    put(32, 4, model_.revision);
    put(36, 8, "09/01/95");
    return d;
}

void Recorder::Inquiry(Ctx& c)
{
    auto d = InquiryData();
    DataIn(c, d.data(), std::min<uint32_t>(static_cast<uint32_t>(d.size()), c.cdb[4]));
}

void Recorder::ModeSense(Ctx& c)
{
    const uint8_t pc = c.cdb[2] >> 6;
    const uint8_t code = c.cdb[2] & 0x3F;
    if (pc == 3)
        return void(Fail(c, Err::BadCdbField));  // no saved pages
    std::vector<uint8_t> out(12, 0);
    out[1] = MediumType();
    out[3] = 8;
    if (pc != 1)
        PutBe24(&out[9], blockLength_);
    else
        PutBe24(&out[9], 0xFFFFFF);
    std::vector<uint8_t> page;
    auto addPage = [&](uint8_t pcode) -> bool {
        page.clear();
        if (pcode == 0x01) {
            page = {0x01, 0x06, 0, 0, 0, 0, 0, 0};
            if (pc == 1)
                page[2] = 0xFF;
        } else if (!SensePage(pcode, pc, page)) {
            return false;
        }
        out.insert(out.end(), page.begin(), page.end());
        return true;
    };
    if (code == 0x3F) {
        addPage(0x01);
        for (uint8_t pcode : PageCodes())
            addPage(pcode);
    } else if (code != 0 && !addPage(code)) {
        return void(Fail(c, Err::BadCdbField));
    }
    out[0] = static_cast<uint8_t>(out.size() - 1);
    DataIn(c, out.data(), std::min<uint32_t>(static_cast<uint32_t>(out.size()), c.cdb[4]));
}

void Recorder::ModeSelect(Ctx& c)
{
    uint32_t len = std::min<uint32_t>(c.cdb[4], c.dataLen);
    c.reply.transferred = len;
    if (len == 0)
        return;
    if (len < 4)
        return void(Fail(c, Err::BadParamField));
    const uint8_t* p = c.data;
    uint32_t bdl = p[3];
    if (bdl != 0 && bdl != 8)
        return void(Fail(c, Err::BadParamField));
    if (4 + bdl > len)
        return void(Fail(c, Err::BadParamField));
    if (dao_.loaded || open_.active) {
        // Parameters cannot change under a track or a disc-at-once run.
        if (bdl == 8 && Be24(p + 9) != blockLength_)
            return void(Fail(c, Err::Sequence));
    }
    if (bdl == 8) {
        uint32_t bl = Be24(p + 9);
        if (!IsStorableBlockSize(bl))
            return void(Fail(c, Err::BadParamField));
        blockLength_ = bl;
    }
    uint32_t at = 4 + bdl;
    while (at + 2 <= len) {
        uint32_t plen = p[at + 1] + 2u;
        if (at + plen > len)
            return void(Fail(c, Err::BadParamField));
        uint8_t code = p[at] & 0x3F;
        if (code != 0x01 && !SelectPage(c, p + at, plen)) {
            if (c.reply.status != 2)
                Fail(c, Err::BadParamField);
            return;
        }
        at += plen;
    }
}

void Recorder::StartStop(Ctx& c)
{
    const bool loej = (c.cdb[4] & 2) != 0;
    const bool start = (c.cdb[4] & 1) != 0;
    if (!loej)
        return;  // spin up / down: nothing to emulate
    if (start)
        LoadFromHost();
    else
        EjectFromHost(c);
}

void Recorder::ReadCapacity(Ctx& c)
{
    if (!NeedDisc(c))
        return;
    uint8_t out[8];
    int32_t end = D().RecordedEnd();
    PutBe32(out, end > 0 ? static_cast<uint32_t>(end - 1) : 0);
    PutBe32(out + 4, 2048);
    DataIn(c, out, 8);
}

void Recorder::Read10(Ctx& c)
{
    if (!NeedDisc(c))
        return;
    int32_t lba = static_cast<int32_t>(Be32(c.cdb + 2));
    uint32_t n = Be16(c.cdb + 7);
    uint32_t bl = blockLength_;
    if (static_cast<uint64_t>(n) * bl > c.dataLen)
        return void(Fail(c, Err::BadCdbField));
    for (uint32_t i = 0; i < n; ++i) {
        const Track* t = D().TrackAt(lba + static_cast<int32_t>(i));
        if (!t) {
            c.reply.transferred = i * bl;
            return void(Fail(c, Err::LbaRange));
        }
        if (!D().ReadBlock(lba + static_cast<int32_t>(i), bl, c.data + static_cast<size_t>(i) * bl)) {
            c.reply.transferred = i * bl;
            return void(Fail(c, Err::IllegalMode));
        }
    }
    c.reply.transferred = n * bl;
}

void Recorder::ReadCdda(Ctx& c)
{
    if (!NeedDisc(c))
        return;
    int32_t lba = static_cast<int32_t>(Be32(c.cdb + 2));
    uint32_t n = Be32(c.cdb + 6);
    uint32_t size;
    switch (c.cdb[10]) {
    case 0: size = 2352; break;
    case 1: size = 2368; break;
    case 2: size = 2448; break;
    case 3: size = 96; break;
    default: return void(Fail(c, Err::BadCdbField));
    }
    if (static_cast<uint64_t>(n) * size > c.dataLen)
        return void(Fail(c, Err::BadCdbField));
    uint8_t frame[2448];
    for (uint32_t i = 0; i < n; ++i) {
        const Track* t = D().TrackAt(lba + static_cast<int32_t>(i));
        if (!t)
            return void(Fail(c, Err::LbaRange));
        if (!t->IsAudio() || !D().ReadBlock(lba + static_cast<int32_t>(i), 2448, frame))
            return void(Fail(c, Err::IllegalMode));
        uint8_t* out = c.data + static_cast<size_t>(i) * size;
        if (size == 96) {
            std::memcpy(out, frame + 2352, 96);
        } else {
            std::memcpy(out, frame, 2352);
            if (size > 2352)
                std::memset(out + 2352, 0, size - 2352);
            if (size == 2448)
                std::memcpy(out + 2352, frame + 2352, 96);
        }
    }
    c.reply.transferred = n * size;
}

void Recorder::Verify(Ctx& c)
{
    if (!NeedDisc(c))
        return;
    int32_t lba = static_cast<int32_t>(Be32(c.cdb + 2));
    uint32_t n = Be16(c.cdb + 7);
    for (uint32_t i = 0; i < n; ++i)
        if (!D().TrackAt(lba + static_cast<int32_t>(i)))
            return void(Fail(c, Err::LbaRange));
}

namespace {

void PutAddress(uint8_t* p, int32_t lba, bool msf)
{
    if (msf) {
        uint8_t m, s, f;
        LbaToMsf(lba, m, s, f);
        p[0] = 0;
        p[1] = m;
        p[2] = s;
        p[3] = f;
    } else {
        PutBe32(p, static_cast<uint32_t>(lba));
    }
}

void PutBcdMsf(uint8_t* p, int32_t lba)
{
    uint8_t m, s, f;
    LbaToMsf(lba, m, s, f);
    p[0] = ToBcd(m);
    p[1] = ToBcd(s);
    p[2] = ToBcd(f);
}

}  // namespace

void Recorder::ReadToc(Ctx& c)
{
    if (!NeedDisc(c))
        return;
    const bool msf = (c.cdb[1] & 2) != 0;
    uint8_t format = c.cdb[9] >> 6;
    if (format == 0)
        format = c.cdb[2] & 0x0F;
    const uint8_t from = c.cdb[6];
    const uint32_t alloc = Be16(c.cdb + 7);
    const Disc& d = D();
    std::vector<uint8_t> out(4, 0);
    int sessionsWithTracks = 0;
    for (const auto& s : d.sessions)
        if (!d.SessionTracks(s.number).empty())
            sessionsWithTracks = s.number;

    switch (format) {
    case 0: {
        if (!d.tracks.empty()) {
            out[2] = static_cast<uint8_t>(d.tracks.front().number);
            out[3] = static_cast<uint8_t>(d.tracks.back().number);
            if (from != 0xAA && from > d.tracks.back().number)
                return void(Fail(c, Err::BadCdbField));
            for (const auto& t : d.tracks) {
                if (from != 0xAA && t.number < from)
                    continue;
                uint8_t e[8] = {0, static_cast<uint8_t>(0x10 | t.control), static_cast<uint8_t>(t.number), 0};
                PutAddress(e + 4, t.start, msf);
                out.insert(out.end(), e, e + 8);
            }
            uint8_t e[8] = {0, static_cast<uint8_t>(0x10 | d.tracks.back().control), 0xAA, 0};
            PutAddress(e + 4, d.RecordedEnd(), msf);
            out.insert(out.end(), e, e + 8);
        }
        break;
    }
    case 1: {
        if (!d.tracks.empty()) {
            out[2] = 1;
            out[3] = static_cast<uint8_t>(sessionsWithTracks);
            for (const auto& s : d.sessions) {
                auto ts = d.SessionTracks(s.number);
                if (ts.empty())
                    continue;
                uint8_t e[8] = {static_cast<uint8_t>(s.number), static_cast<uint8_t>(0x10 | ts.front()->control),
                                static_cast<uint8_t>(ts.front()->number), 0};
                PutAddress(e + 4, ts.front()->start, msf);
                out.insert(out.end(), e, e + 8);
            }
        }
        break;
    }
    case 2: {
        if (!d.tracks.empty()) {
            out[2] = 1;
            out[3] = static_cast<uint8_t>(sessionsWithTracks);
            for (const auto& s : d.sessions) {
                if (from != 0 && s.number != from)
                    continue;
                auto ts = d.SessionTracks(s.number);
                if (ts.empty())
                    continue;
                auto add = [&](uint8_t adrCtl, uint8_t point, const uint8_t atime[3], const uint8_t ptime[3]) {
                    uint8_t e[11] = {static_cast<uint8_t>(s.number), adrCtl, 0, point,
                                     atime[0], atime[1], atime[2], 0, ptime[0], ptime[1], ptime[2]};
                    out.insert(out.end(), e, e + 11);
                };
                const uint8_t zero[3] = {0, 0, 0};
                uint8_t p[3];
                p[0] = ToBcd(static_cast<unsigned>(ts.front()->number));
                p[1] = s.discType;
                p[2] = 0;
                add(static_cast<uint8_t>(0x10 | ts.front()->control), 0xA0, zero, p);
                p[0] = ToBcd(static_cast<unsigned>(ts.back()->number));
                p[1] = p[2] = 0;
                add(static_cast<uint8_t>(0x10 | ts.back()->control), 0xA1, zero, p);
                PutBcdMsf(p, s.closed ? s.leadout : ts.back()->End());
                add(static_cast<uint8_t>(0x10 | ts.back()->control), 0xA2, zero, p);
                for (const Track* t : ts) {
                    PutBcdMsf(p, t->start);
                    add(static_cast<uint8_t>(0x10 | t->control), ToBcd(static_cast<unsigned>(t->number)), zero, p);
                }
                if (s.closed && s.number == d.sessions.back().number && d.Writable()) {
                    // Start of the next possible program area and the last possible lead-out.
                    uint8_t a[3];
                    PutBcdMsf(a, d.NextWritable() - 150);
                    PutBcdMsf(p, static_cast<int32_t>(d.capacity) - 150);
                    add(0x50, 0xB0, a, p);
                }
            }
        }
        break;
    }
    case 3: {
        // One session per answer: the number of sessions, and the asked one's first track.
        if (!d.tracks.empty()) {
            out[2] = static_cast<uint8_t>(sessionsWithTracks);
            out[3] = static_cast<uint8_t>(sessionsWithTracks);
            int n = from ? from : 1;
            auto ts = d.SessionTracks(n);
            if (!ts.empty()) {
                uint8_t e[8] = {static_cast<uint8_t>(n), static_cast<uint8_t>(0x10 | ts.front()->control),
                                static_cast<uint8_t>(ts.front()->number), 0};
                PutAddress(e + 4, ts.front()->start, msf);
                out.insert(out.end(), e, e + 8);
            }
        }
        break;
    }
    default:
        return void(Fail(c, Err::BadCdbField));
    }
    PutBe16(&out[0], static_cast<uint32_t>(out.size() - 2));
    DataIn(c, out.data(), std::min<uint32_t>(static_cast<uint32_t>(out.size()), alloc));
}

void Recorder::ReadSubChannel(Ctx& c)
{
    if (!NeedDisc(c))
        return;
    const bool subq = (c.cdb[2] & 0x40) != 0;
    const uint8_t format = c.cdb[3];
    const uint32_t alloc = Be16(c.cdb + 7);
    std::vector<uint8_t> out(4, 0);
    out[1] = 0x15;  // no audio status
    if (subq) {
        const Disc& d = D();
        switch (format) {
        case 1: {
            out.resize(16, 0);
            out[4] = 1;
            if (!d.tracks.empty()) {
                out[5] = static_cast<uint8_t>(0x10 | d.tracks.front().control);
                out[6] = static_cast<uint8_t>(d.tracks.front().number);
                out[7] = 1;
            }
            break;
        }
        case 2:
            out.resize(24, 0);
            out[4] = 2;
            if (d.mcn.size() == 13) {
                out[8] = 0x80;
                std::memcpy(&out[9], d.mcn.data(), 13);
            }
            break;
        case 3: {
            out.resize(24, 0);
            out[4] = 3;
            const Track* t = d.FindTrack(c.cdb[6]);
            if (!t)
                return void(Fail(c, Err::BadCdbField));
            out[5] = static_cast<uint8_t>(0x10 | t->control);
            out[6] = static_cast<uint8_t>(t->number);
            if (t->isrc.size() == 12) {
                out[8] = 0x80;
                std::memcpy(&out[9], t->isrc.data(), 12);
            }
            break;
        }
        default:
            return void(Fail(c, Err::BadCdbField));
        }
    }
    PutBe16(&out[2], static_cast<uint32_t>(out.size() - 4));
    DataIn(c, out.data(), std::min<uint32_t>(static_cast<uint32_t>(out.size()), alloc));
}

// ---------------------------------------------------------------------------------------------
// Track-at-once

bool Recorder::StartTrack(Ctx& c, int requested, TrackMode mode, uint8_t control)
{
    if (open_.active || dao_.loaded)
        return Fail(c, Err::Sequence);
    const Disc& d = D();
    const int next = d.LastTrackNumber() + 1;
    if (requested != 0 && requested != next)
        return Fail(c, Err::BadTrack);
    if (!d.Writable() || next > 99)
        return Fail(c, Err::NoSpace);
    open_ = OpenTrackState{};
    open_.active = true;
    open_.simulated = testWrite_;
    open_.number = next;
    open_.start = d.NextWritable();
    open_.mode = mode;
    open_.control = control;
    open_.limit = reservation_;
    reservation_ = 0;
    return true;
}

namespace {

bool BlockFitsMode(TrackMode mode, uint32_t bytes)
{
    switch (mode) {
    case TrackMode::Audio: return bytes == 2352 || bytes == 2448;
    case TrackMode::Mode1: return bytes == 2048 || bytes == 2352;
    case TrackMode::Mode2: return bytes == 2048 || bytes == 2056 || bytes == 2336 || bytes == 2352;
    }
    return false;
}

void StoreBlocks(const Track& shape, int32_t firstLba, const uint8_t* src, uint32_t blocks, uint32_t bytes,
                 std::vector<uint8_t>& into)
{
    size_t at = into.size();
    into.resize(at + static_cast<size_t>(blocks) * bytes);
    std::memcpy(into.data() + at, src, static_cast<size_t>(blocks) * bytes);
    if (!shape.IsAudio() && bytes == 2352) {
        for (uint32_t i = 0; i < blocks; ++i) {
            uint8_t* s = into.data() + at + static_cast<size_t>(i) * 2352;
            uint8_t raw[2352];
            MakeRawSector(shape, firstLba + static_cast<int32_t>(i), s, raw);
            std::memcpy(s, raw, 2352);
        }
    }
}

}  // namespace

bool Recorder::AppendBlocks(Ctx& c, const uint8_t* data, uint32_t blocks, uint32_t bytes)
{
    if (!open_.active)
        return Fail(c, Err::NoTrack);
    if (!IsStorableBlockSize(bytes) || !BlockFitsMode(open_.mode, bytes))
        return Fail(c, Err::BadBlockLength);
    if (open_.blockBytes == 0)
        open_.blockBytes = bytes;
    else if (open_.blockBytes != bytes)
        return Fail(c, Err::BadBlockLength);
    if (static_cast<uint64_t>(blocks) * bytes > c.dataLen)
        return Fail(c, Err::BadBlockLength);
    const uint64_t end = static_cast<uint64_t>(open_.start) + open_.written + blocks;
    if (end > D().capacity || (open_.limit && open_.written + blocks > open_.limit))
        return Fail(c, Err::NoSpace);
    if (!open_.simulated) {
        Track shape;
        shape.mode = open_.mode;
        StoreBlocks(shape, open_.start + static_cast<int32_t>(open_.written), data, blocks, bytes, open_.data);
    }
    open_.written += blocks;
    c.reply.transferred = blocks * bytes;
    return true;
}

void Recorder::CloseTrack()
{
    if (!open_.active)
        return;
    if (!open_.simulated && open_.written > 0) {
        Track t;
        t.number = open_.number;
        t.control = open_.control;
        t.mode = open_.mode;
        t.start = open_.start;
        t.length = open_.written;
        t.pregap = kPregap;
        t.blockBytes = open_.blockBytes;
        t.data = std::move(open_.data);
        D().AddTrack(std::move(t));
    }
    open_ = OpenTrackState{};
}

bool Recorder::Fixate(Ctx& c, bool keepOpen, uint8_t discType)
{
    if (dao_.loaded)
        return Fail(c, Err::Sequence);
    if (testWrite_ || open_.simulated) {
        open_ = OpenTrackState{};
        return true;  // a simulated fixation writes nothing
    }
    CloseTrack();
    Disc& d = D();
    if (!d.LastSessionOpen())
        return Fail(c, Err::EmptySession);
    if (keepOpen && !d.RoomForAnotherSession())
        return Fail(c, Err::NoRoomForSession);
    d.CloseSession(discType, !keepOpen);
    return true;
}

bool Recorder::ReserveTrack(Ctx& c, uint32_t blocks)
{
    if (open_.active || dao_.loaded)
        return Fail(c, Err::Sequence);
    if (blocks == 0 || blocks > D().FreeBlocks())
        return Fail(c, Err::NoSpace);
    reservation_ = blocks;
    return true;
}

uint32_t Recorder::TrackInformation(int track, uint8_t* out, uint32_t size, uint8_t lengthByte) const
{
    std::memset(out, 0, size);
    const Disc& d = *disc_;
    out[0] = lengthByte;
    out[1] = static_cast<uint8_t>(d.LastTrackNumber());
    int32_t start;
    uint32_t length, freeBlocks;
    uint8_t status, control, mode;
    if (const Track* t = d.FindTrack(track)) {
        start = t->start;
        length = t->length;
        freeBlocks = 0;
        status = 0;
        control = t->control;
        mode = t->IsAudio() ? 15 : (t->mode == TrackMode::Mode2 ? 2 : 1);
    } else if (open_.active && track == open_.number) {
        start = open_.start;
        freeBlocks = d.capacity - static_cast<uint32_t>(OpenTrackNextWritable());
        length = open_.written + freeBlocks;
        status = 2;
        control = open_.control;
        mode = open_.mode == TrackMode::Audio ? 15 : static_cast<uint8_t>(open_.mode);
    } else if (track == d.LastTrackNumber() + 1 && d.Writable()) {
        start = d.NextWritable();
        freeBlocks = d.FreeBlocks();
        length = freeBlocks;
        status = 1;
        control = 0;
        mode = 0;
    } else {
        return 0;
    }
    PutBe32(out + 2, static_cast<uint32_t>(start));
    PutBe32(out + 6, length);
    out[10] = static_cast<uint8_t>((status << 4) | (control & 0x0F));
    out[11] = mode;
    PutBe32(out + 12, freeBlocks);
    if (size >= 20 && status != 0)
        PutBe32(out + 16, static_cast<uint32_t>(status == 2 ? OpenTrackNextWritable() : start));
    return size;
}

bool Recorder::FirstWritable(Ctx& c, int track, int32_t& address)
{
    const Disc& d = D();
    if (open_.active && (track == 0 || track == open_.number)) {
        address = OpenTrackNextWritable();
        return true;
    }
    if ((track == 0 || track == d.LastTrackNumber() + 1) && d.Writable()) {
        address = d.NextWritable();
        return true;
    }
    if (!d.Writable())
        return Fail(c, Err::NoSpace);
    return Fail(c, Err::BadTrack);
}

bool Recorder::SharedVendor(Ctx& c, uint32_t trackInfoSize)
{
    switch (c.cdb[0]) {
    case 0xE2: {
        if (!NeedDisc(c))
            return true;
        int32_t address = 0;
        if (!FirstWritable(c, c.cdb[2] & 0x7F, address))
            return true;
        uint8_t out[6] = {};
        PutBe32(out + 1, static_cast<uint32_t>(address));
        DataIn(c, out, std::min<uint32_t>(6, c.cdb[8]));
        return true;
    }
    case 0xE4:
        if (NeedDisc(c))
            ReserveTrack(c, Be32(c.cdb + 5));
        return true;
    case 0xE5: {
        if (!NeedDisc(c))
            return true;
        uint8_t out[20];
        if (!TrackInformation(c.cdb[5], out, trackInfoSize, static_cast<uint8_t>(trackInfoSize - 1)))
            return Fail(c, Err::BadTrack), true;
        DataIn(c, out, std::min<uint32_t>(trackInfoSize, c.cdb[8]));
        return true;
    }
    case 0xE9:
        if (NeedDisc(c))
            Fixate(c, (c.cdb[8] & 0x08) != 0, DiscTypeFromFormat(c.cdb[8] & 0x07));
        return true;
    case 0xEE: {
        if (!NeedDisc(c))
            return true;
        uint8_t out[4] = {0, 2, static_cast<uint8_t>(D().ClosedSessions()),
                          static_cast<uint8_t>(D().IsBlank() ? 0 : D().finalized ? 2 : 1)};
        DataIn(c, out, std::min<uint32_t>(4, c.cdb[8]));
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Disc-at-once

namespace {

TrackMode ModeFromCue(uint8_t control, uint8_t form)
{
    if (!(control & 4))
        return TrackMode::Audio;
    if (form == 0x02 || (form >= 0x10 && form <= 0x13))
        return TrackMode::Mode1;
    return TrackMode::Mode2;
}

uint32_t PreferredBytes(bool audio, uint8_t form, uint8_t second)
{
    if (audio)
        return (second == 0x10) ? 2448 : 2352;
    switch (form) {
    case 0x11: return 2048;
    case 0x13: return 2352;
    case 0x1A: return 2336;
    case 0x25: return 2056;
    case 0x26: return 2352;
    default: return second == 0x03 ? 2048 : 0;
    }
}

}  // namespace

bool Recorder::LoadCueSheet(Ctx& c, const uint8_t* cue, uint32_t len, bool driveFillsGaps)
{
    if (open_.active || dao_.loaded)
        return Fail(c, Err::Sequence);
    if (!D().IsBlank())
        return Fail(c, Err::NotBlank);
    if (len == 0 || len % 8 != 0 || !cue)
        return Fail(c, Err::BadCueSheet);
    struct Pos {
        int tno, idx;
        int32_t lba;
        uint8_t ctl, form, second;
    };
    std::vector<Pos> pos;
    std::string mcn;
    std::vector<std::pair<int, std::string>> isrcs;
    bool haveLeadout = false;
    int32_t leadout = 0;
    for (uint32_t at = 0; at < len && !haveLeadout; at += 8) {
        const uint8_t* e = cue + at;
        const uint8_t adr = e[0] & 0x0F, ctl = e[0] >> 4;
        if (adr == 2) {
            for (int i = 1; i < 8 && mcn.size() < 13; ++i)
                mcn.push_back(static_cast<char>(e[i]));
            continue;
        }
        if (adr == 3) {
            if (!IsBcd(e[1]))
                return Fail(c, Err::BadCueSheet);
            int tno = static_cast<int>(FromBcd(e[1]));
            if (isrcs.empty() || isrcs.back().first != tno || isrcs.back().second.size() >= 12)
                isrcs.emplace_back(tno, std::string());
            for (int i = 2; i < 8 && isrcs.back().second.size() < 12; ++i)
                isrcs.back().second.push_back(static_cast<char>(e[i]));
            continue;
        }
        if (adr != 1 || !IsBcd(e[2]) || (e[1] != 0xAA && !IsBcd(e[1])))
            return Fail(c, Err::BadCueSheet);
        const int tno = e[1] == 0xAA ? 0xAA : static_cast<int>(FromBcd(e[1]));
        if (tno == 0)
            continue;  // lead-in
        if (!IsBcd(e[5]) || !IsBcd(e[6]) || !IsBcd(e[7]) || FromBcd(e[6]) > 59 || FromBcd(e[7]) > 74)
            return Fail(c, Err::BadCueSheet);
        const int32_t lba = static_cast<int32_t>(FromBcd(e[5]) * 4500 + FromBcd(e[6]) * 75 + FromBcd(e[7])) - 150;
        if (tno == 0xAA) {
            leadout = lba;
            haveLeadout = true;
            break;
        }
        pos.push_back({tno, static_cast<int>(FromBcd(e[2])), lba, ctl, e[3], e[4]});
    }
    if (!haveLeadout || pos.empty() || pos.front().tno != 1)
        return Fail(c, Err::BadCueSheet);
    DaoState d;
    d.simulated = testWrite_;
    d.leadout = leadout;
    d.mcn = mcn.size() == 13 ? mcn : std::string();
    for (size_t i = 0; i < pos.size(); ++i) {
        const Pos& p = pos[i];
        const int32_t next = i + 1 < pos.size() ? pos[i + 1].lba : leadout;
        if (next <= p.lba && !(p.idx == 1 && next == p.lba && i + 1 == pos.size()))
            return Fail(c, Err::BadCueSheet);
        if (i > 0 && p.lba < pos[i - 1].lba)
            return Fail(c, Err::BadCueSheet);
        if (d.tracks.empty() || d.tracks.back().number != p.tno) {
            if (p.tno != static_cast<int>(d.tracks.size()) + 1)
                return Fail(c, Err::BadCueSheet);
            if (!d.tracks.empty() && d.tracks.back().start == INT32_MIN)
                return Fail(c, Err::BadCueSheet);  // a track without index 1
            DaoTrack t;
            t.number = p.tno;
            t.control = p.ctl;
            t.mode = ModeFromCue(p.ctl, p.form);
            t.pregapStart = p.lba;
            t.start = INT32_MIN;
            d.tracks.push_back(t);
        }
        DaoTrack& t = d.tracks.back();
        if (p.idx == 1 && t.start == INT32_MIN) {
            t.start = p.lba;
            t.control = p.ctl;
            t.mode = ModeFromCue(p.ctl, p.form);
        } else if (p.idx == 0 && t.start != INT32_MIN) {
            return Fail(c, Err::BadCueSheet);
        }
        DaoArea a;
        a.begin = p.lba;
        a.end = next;
        a.track = static_cast<int>(d.tracks.size()) - 1;
        a.index = p.idx;
        a.host = !driveFillsGaps || (p.form & 0x07) != 0;
        a.preferredBytes = PreferredBytes(!(p.ctl & 4), p.form, p.second);
        if (a.end > a.begin)
            d.areas.push_back(a);
    }
    if (d.tracks.back().start == INT32_MIN || leadout > static_cast<int32_t>(D().capacity) ||
        d.tracks.front().pregapStart < -150)
        return Fail(c, Err::BadCueSheet);
    for (size_t i = 0; i < d.tracks.size(); ++i) {
        d.tracks[i].end = i + 1 < d.tracks.size() ? d.tracks[i + 1].pregapStart : leadout;
        for (auto& [tno, isrc] : isrcs)
            if (tno == d.tracks[i].number && isrc.size() == 12)
                d.tracks[i].isrc = isrc;
        if (d.tracks[i].end <= d.tracks[i].start)
            return Fail(c, Err::BadCueSheet);
    }
    d.cursor = d.areas.empty() ? leadout : d.areas.front().begin;
    d.loaded = true;
    dao_ = std::move(d);
    c.reply.transferred = len;
    return true;
}

uint32_t Recorder::DaoBlockBytes(uint32_t count) const
{
    int32_t cur = dao_.cursor;
    const DaoArea* area = nullptr;
    for (const auto& a : dao_.areas) {
        if (a.end <= cur || !a.host)
            continue;
        area = &a;
        break;
    }
    if (!area)
        return blockLength_;
    const DaoTrack& t = dao_.tracks[static_cast<size_t>(area->track)];
    uint32_t cands[] = {t.blockBytes, area->preferredBytes, blockLength_, 2352, 2448, 2048, 2056, 2336};
    for (uint32_t b : cands) {
        if (b == 0 || count % b != 0)
            continue;
        if (area->index == 0 ? IsStorableBlockSize(b) : BlockFitsMode(t.mode, b))
            return b;
    }
    return 0;
}

bool Recorder::DaoWrite(Ctx& c, const uint8_t* data, uint32_t blocks, uint32_t bytes)
{
    if (!dao_.loaded)
        return Fail(c, Err::NoTrack);
    if (!IsStorableBlockSize(bytes) || static_cast<uint64_t>(blocks) * bytes > c.dataLen)
        return Fail(c, Err::BadBlockLength);
    dao_.started = true;
    auto skipGenerated = [&] {
        for (const auto& a : dao_.areas)
            if (dao_.cursor >= a.begin && dao_.cursor < a.end && !a.host)
                dao_.cursor = a.end;
    };
    for (uint32_t i = 0; i < blocks; ++i) {
        skipGenerated();
        const DaoArea* area = nullptr;
        for (const auto& a : dao_.areas)
            if (dao_.cursor >= a.begin && dao_.cursor < a.end)
                area = &a;
        if (!area || dao_.cursor >= dao_.leadout) {
            c.reply.transferred = i * bytes;
            return Fail(c, Err::NoSpace);
        }
        DaoTrack& t = dao_.tracks[static_cast<size_t>(area->track)];
        const uint8_t* src = data + static_cast<size_t>(i) * bytes;
        if (area->index != 0) {
            if (t.blockBytes == 0) {
                if (!BlockFitsMode(t.mode, bytes)) {
                    c.reply.transferred = i * bytes;
                    return Fail(c, Err::BadBlockLength);
                }
                t.blockBytes = bytes;
            } else if (t.blockBytes != bytes) {
                c.reply.transferred = i * bytes;
                return Fail(c, Err::BadBlockLength);
            }
            if (!dao_.simulated) {
                Track shape;
                shape.mode = t.mode;
                StoreBlocks(shape, dao_.cursor, src, 1, bytes, t.data);
            }
        }
        ++dao_.cursor;
    }
    c.reply.transferred = blocks * bytes;
    skipGenerated();
    if (dao_.cursor >= dao_.leadout)
        DaoCommit();
    return true;
}

void Recorder::DaoCommit()
{
    if (!dao_.simulated) {
        Disc& d = D();
        bool xa = false;
        for (auto& dt : dao_.tracks) {
            Track t;
            t.number = dt.number;
            t.control = dt.control;
            t.mode = dt.mode;
            t.start = dt.start;
            t.length = static_cast<uint32_t>(dt.end - dt.start);
            t.pregap = static_cast<uint32_t>(dt.start - dt.pregapStart);
            t.blockBytes = dt.blockBytes ? dt.blockBytes : (dt.mode == TrackMode::Audio ? 2352 : 2048);
            t.isrc = dt.isrc;
            t.data = std::move(dt.data);
            t.data.resize(static_cast<size_t>(t.length) * t.blockBytes, 0);
            xa = xa || t.mode == TrackMode::Mode2;
            d.AddTrack(std::move(t));
        }
        d.mcn = dao_.mcn;
        d.CloseSession(xa ? 0x20 : 0x00, true);
    }
    dao_ = DaoState{};
}

void Recorder::AbandonDao()
{
    dao_ = DaoState{};
}

// ---------------------------------------------------------------------------------------------
// Writes and flushes as most families take them: the data goes to the track's write position.

void Recorder::Write10(Ctx& c)
{
    const uint32_t n = Be16(c.cdb + 7);
    if (n == 0)
        return;
    if (dao_.loaded) {
        if (c.dataLen % n != 0)
            return void(Fail(c, Err::BadBlockLength));
        DaoWrite(c, c.data, n, c.dataLen / n);
        return;
    }
    if (!open_.active)
        return void(Fail(c, Err::NoTrack));
    if (static_cast<uint64_t>(n) * blockLength_ != c.dataLen)
        return void(Fail(c, Err::BadBlockLength));
    AppendBlocks(c, c.data, n, blockLength_);
}

void Recorder::SynchronizeCache(Ctx& c)
{
    if (dao_.loaded) {
        if (dao_.started)
            Fail(c, Err::Sequence);  // the drive ran dry before the lead-out
        return;
    }
    CloseTrack();
}

}  // namespace vxrec
