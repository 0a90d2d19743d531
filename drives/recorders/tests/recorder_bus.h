// What the recorder driver tests share: a bus with one recorder of each family (and a reader),
// the four drivers behind one small face, and the independent tools that make and judge discs.
#pragma once

#include "cmake/vxtest_process.h"
#include "drives/recorders/ims/pellgrin.h"
#include "drives/recorders/ricoh/morvane.h"
#include "drives/recorders/sony/halvoss.h"
#include "drives/recorders/yamaha/tamsork.h"
#include "drives/scsi/scavorn.h"
#include "platform/devices/bus.h"
#include "platform/devices/disc.h"
#include "platform/devices/recorders/recorder.h"
#include "platform/win32/wintime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace rectest {

using Bytes = std::vector<uint8_t>;

inline std::string Home()
{
    const char* h = std::getenv("VEXMARA_HOME");
    return h ? h : "/tmp";
}

// Whatever stands under that name is deleted first, so two tests that need their files at the same
// time must use different names.
inline std::string Folder(const std::string& name)
{
    auto p = std::filesystem::path(Home()) / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

// A file that can't be opened gives an empty vector, the same as an empty file.
inline Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Replaces the old contents. The stream is closed on return, so the file can be renamed or handed
// to another program straight away.
inline void WriteFile(const std::string& path, const void* data, size_t n)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

// An ISO 9660 image with Joliet names made by genisoimage from a folder of known files; with
// `at` non-zero, made to lie at that block of the disc (a later session).
inline std::string MakeIso(const std::string& dir, const std::string& name, size_t bigBytes, uint32_t seed,
                           uint32_t at = 0)
{
    const std::string src = dir + "/" + name + "-src";
    std::filesystem::create_directories(src + "/DOCS");
    Bytes big(bigBytes);
    // A linear congruential generator in wrapping 32-bit arithmetic: the same seed gives the same
    // file on every run. The bytes come from bits 16 to 23, because the lowest bits of such a
    // generator repeat after very few steps.
    uint32_t x = seed * 2654435761u + 7;
    for (auto& b : big) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    WriteFile(src + "/BIG.BIN", big.data(), big.size());
    // The lower case letters and the space in this file's name don't fit a plain ISO 9660 name, so
    // reading it back unchanged needs the Joliet tree.
    const std::string note = "written by the " + name + " test\n";
    WriteFile(src + "/DOCS/Readme file.txt", note.data(), note.size());
    const std::string iso = dir + "/" + name + ".iso";
    std::vector<std::string> argv = {"genisoimage", "-quiet", "-J", "-V", "VXREC", "-o", iso};
    // The second number of -C is where the new session begins, and genisoimage counts the block
    // addresses inside the image from there. Such an image reads properly only when it is written
    // at that block.
    if (at) {
        argv.push_back("-C");
        argv.push_back("0," + std::to_string(at));
    }
    argv.push_back(src);
    vxtest::Run(argv);
    return iso;
}

// A WAVE file of CD audio (44.1 kHz, 16 bits, stereo) made by sox, and its samples.
inline std::string MakeWave(const std::string& dir, const std::string& name, int frames, int freq)
{
    const std::string wav = dir + "/" + name + ".wav";
    char seconds[32];
    // CD audio runs at 75 frames a second: 300 frames give "4.000000", which is 176400 stereo
    // samples or 705600 bytes, exactly 300 blocks of 2352.
    std::snprintf(seconds, sizeof seconds, "%.6f", frames / 75.0);
    vxtest::Run({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", "-e", "signed-integer", wav, "synth", seconds,
                 "sine", std::to_string(freq)});
    return wav;
}

// Walks the RIFF chunks up to "data" instead of assuming a 44-byte header, since other chunks may
// stand before the samples. A file without that chunk gives an empty result.
inline Bytes WaveSamples(const std::string& wav)
{
    Bytes f = ReadFile(wav);
    // The first 12 bytes are "RIFF", the total size and "WAVE"; the chunks begin after them.
    size_t pos = 12;
    while (pos + 8 <= f.size()) {
        // Chunk sizes are little-endian. The top byte is widened to unsigned before the shift, so
        // that it can't run into the sign bit of an int.
        const uint32_t size = f[pos + 4] | (f[pos + 5] << 8) | (f[pos + 6] << 16) | (uint32_t(f[pos + 7]) << 24);
        if (std::memcmp(&f[pos], "data", 4) == 0)
            return Bytes(f.begin() + static_cast<long>(pos + 8),
                         f.begin() + static_cast<long>(std::min<size_t>(f.size(), pos + 8 + size)));
        // Chunks lie on even offsets, so an odd size is followed by a pad byte: a chunk of 7 bytes
        // moves the position by 8 + 7 + 1 = 16.
        pos += 8 + size + (size & 1);
    }
    return {};
}

// The test bus: a Sony at target 1, the reader at 2, a Yamaha at 3, an IMS CDD2000 at 4, a
// Ricoh at 5 (the embedded default's layout), and whatever further sections a test adds.
inline void WriteBus(const std::string& readerTray = std::string(), const std::string& extra = std::string())
{
    // The target numbers here are repeated as constants in the calls of Families(), so the two
    // must change together.
    std::string text = "[adapter 0]\n"
                       "[target 0:1]\nkind = sony-cdu920s\ntray = blank\n"
                       "[target 0:2]\nkind = cdrom\ntray = " + readerTray + "\n"
                       "[target 0:3]\nkind = yamaha-cdr100\ntray = blank\n"
                       "[target 0:4]\nkind = ims-cdd2000\ntray = blank\n"
                       "[target 0:5]\nkind = ricoh-ro1420c\ntray = blank\n" +
                       extra;
    const std::string path = vx::dev::BusConfigPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Written under another name and then renamed over the old file, so that a reader of the
    // configuration finds either the old text or the new, not half of one.
    WriteFile(path + ".new", text.data(), text.size());
    std::filesystem::rename(path + ".new", path);
    std::string err;
    vx::dev::RefreshProcessBus(&err);
}

// A bus with fresh devices and fresh blank discs, whatever an earlier test left.
inline void FreshBus(const std::string& extra = std::string())
{
    const std::string path = vx::dev::BusConfigPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // An adapter without targets is put on the bus first. That way no device of an earlier test is
    // still there when WriteBus names the same targets again.
    const std::string empty = "[adapter 0]\n";
    WriteFile(path + ".new", empty.data(), empty.size());
    std::filesystem::rename(path + ".new", path);
    std::string err;
    vx::dev::RefreshProcessBus(&err);
    WriteBus(std::string(), extra);
}

// Looked up on the bus at each call, so it follows a bus that has been rebuilt; a pointer kept
// from before FreshBus may belong to a device no longer on it.
inline std::shared_ptr<vx::dev::ScsiDevice> Device(BYTE target)
{
    return vx::dev::ProcessBus().Device(0, target);
}

// Null when the device at that target is not a recorder, so use it only for targets known to hold
// one.
inline std::shared_ptr<vxrec::Recorder> RecorderAt(BYTE target)
{
    return std::dynamic_pointer_cast<vxrec::Recorder>(Device(target));
}

// The command blocks a device saw, as hexadecimal text ("2A 00 00 00 00 00 00 00 10 00").
inline std::string Hex(const std::vector<uint8_t>& b)
{
    std::string s;
    // Room for a space, two digits and the terminating zero.
    char t[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
        s += t;
    }
    return s;
}

// One string per logged command, in log order. The log also holds the commands of earlier steps,
// so clear it before the step to be examined.
inline std::vector<std::string> Cdbs(BYTE target)
{
    std::vector<std::string> out;
    for (const auto& e : Device(target)->Log().Entries())
        out.push_back(Hex(e.cdb));
    return out;
}

// The same log cut down to the operation codes, for checks where the order of commands matters and
// their operands don't.
inline std::vector<uint8_t> Opcodes(BYTE target)
{
    std::vector<uint8_t> out;
    for (const auto& e : Device(target)->Log().Entries())
        out.push_back(e.Opcode());
    return out;
}

// One request block, for the drivers' callers.
struct Srb {
    // Zeroed at the start, then reused from call to call, so status and sense belong to the last
    // request. With a posted write the object must outlive the completion, because the manager
    // works on this very block.
    SRB_ExecSCSICmd block{};
    // Lets a test write &r where a driver wants the request block. The address of the wrapper
    // itself can therefore only be had through std::addressof.
    SRB_ExecSCSICmd* operator&() { return &block; }
    // In fixed-format SCSI sense data the low four bits of byte 2 are the sense key; the upper
    // bits are flags and must be masked off.
    BYTE Key() const { return block.SenseArea[2] & 0x0F; }
    // Byte 12 of fixed-format sense data is the additional sense code.
    BYTE Asc() const { return block.SenseArea[12]; }
};

// A track as the drivers' disc information reports it.
struct InfoTrack {
    int number;
    uint32_t start;
    uint32_t length;
};
struct DiscSummary {
    DWORD status = 0;
    std::vector<InfoTrack> tracks;   // recorded tracks only
    // Taken from dwLastFree for the Sony and from dwFreeBlocks for the other three.
    uint32_t freeBlocks = 0;
    int sessions = 0;                // recorded sessions
};

// The common operations of the four drivers, for the tests that run on every family.
struct Family {
    const char* name;
    // Serves Settle, Device and RecorderAt; the functions below already have the same target built
    // in and don't read this field.
    BYTE target;
    bool discAtOnce;
    bool hostSendsPregaps;           // the host writes the index 0 areas of a disc-at-once run
    // Operations return the driver's result unchanged, and 1 means success.
    std::function<CDR_RESULT(Srb&, BYTE track, WORD mode, WORD form, BYTE speed)> open;
    std::function<CDR_RESULT(Srb&, BYTE track, const void* data, WORD blocks, WORD size)> write;
    // Only the Sony's close uses the track number; the other three pass 0 to their drivers.
    std::function<CDR_RESULT(Srb&, BYTE track)> close;
    // The Sony's fixation call has no parameter for the type, so there it is dropped.
    std::function<DWORD(Srb&, bool keepOpen, BYTE type)> fixate;
    std::function<DiscSummary(Srb&)> info;
    std::function<DWORD(Srb&, DWORD lba, void* buf, WORD blocks, WORD size)> read;
    std::function<DWORD(Srb&, DWORD* address)> firstWritable;
    std::function<DWORD(Srb&)> openTray;
    std::function<CDR_RESULT(Srb&, WORD blockSize)> blockSize;  // and 2x, no test write
    std::function<CDR_RESULT(Srb&, bool on)> testWrite;         // 2048-byte blocks
    BYTE emptySessionAsc;            // the family's sense code for a fixation with nothing to close
    // Disc-at-once: start with the cue sheet, write, finish.
    std::function<CDR_RESULT(Srb&, WORD mode, WORD form, const Bytes& cue)> daoStart;
    std::function<DWORD(Srb&, const void* data, WORD blocks, WORD size)> daoWrite;
    std::function<DWORD(Srb&)> daoFinish;
};

// For the three drivers that fill a plain DISC_INFO. The loop stops at 100 entries whatever the
// count byte says, so a wrong count can't lead it further.
inline DiscSummary GenericSummary(DWORD st, const DISC_INFO& di)
{
    DiscSummary s;
    s.status = st;
    for (int i = 0; i < di.bTrackEntries && i < 100; ++i)
        s.tracks.push_back({di.tracks[i].bTrack, di.tracks[i].dwStart, di.tracks[i].dwLength});
    s.freeBlocks = di.dwFreeBlocks;
    s.sessions = di.bSessionEntries;
    return s;
}

// The Sony driver fills the caller's buffer in its own layout, although the argument is declared
// as DISC_INFO. The bytes are therefore read through SONY_DISC_INFO, and GenericSummary must not
// be used on them.
inline DiscSummary SonySummary(DWORD st, const DISC_INFO& raw)
{
    const auto& si = reinterpret_cast<const SONY_DISC_INFO&>(raw);
    DiscSummary s;
    s.status = st;
    for (int i = 0; i < si.bTrackEntries && i < 100; ++i) {
        // An entry counts as recorded if its write method is 0xFF, whatever its status, or if its
        // status is 5 or 0. With another write method, status 1 or 2 leaves it out, so the number
        // of tracks can be smaller than bTrackEntries.
        const auto& e = si.tracks[i];
        // The page path also lists the track to come (status 1 or 2).
        if (e.bWriteMethod == 0xFF || e.bStatus == 5 || e.bStatus == 0)
            s.tracks.push_back({e.bTrack, e.dwStart, e.dwLength});
    }
    s.freeBlocks = si.dwLastFree;
    s.sessions = si.bSessionEntries;
    return s;
}

// GoogleTest finds this through the namespace of Family and prints the name in its messages;
// otherwise it would dump the structure's bytes.
inline void PrintTo(const Family& f, std::ostream* os)
{
    *os << f.name;
}

// Returns the four families by value, ready for ValuesIn. The functions capture nothing, so copies
// of a Family stay valid anywhere, but each is tied to adapter 0 and its fixed target. The names
// become parts of test names, so they must be distinct and made of letters and digits; some tests
// also compare them.
inline std::vector<Family> Families()
{
    std::vector<Family> f;
    {
        Family s;
        s.name = "Sony";
        s.target = 1;
        s.discAtOnce = true;
        // The one family with false: a disc-at-once run on it must leave out the 150 pregap blocks
        // that the others expect from the host.
        s.hostSendsPregaps = false;
        s.open = [](Srb& r, BYTE t, WORD m, WORD form, BYTE sp) { return SONY_CDR_TrackOpen(&r, 0, 1, 0, t, m, form, sp, 1, 0); };
        s.write = [](Srb& r, BYTE t, const void* d, WORD n, WORD b) {
            return SONY_CDR_TrackWrite(&r, 0, 1, 0, t, const_cast<void*>(d), n, b, nullptr);
        };
        s.close = [](Srb& r, BYTE t) { return SONY_CDR_TrackClose(&r, 0, 1, 0, t); };
        s.fixate = [](Srb& r, bool keep, BYTE) { return SONY_CDR_Fixation(&r, 0, 1, 0, 0, keep ? 1 : 0, nullptr); };
        s.info = [](Srb& r) {
            DISC_INFO di{};
            DWORD st = SONY_CDR_GetDiscSessionTrackInfo(&r, 0, 1, 0, &di);
            return SonySummary(st, di);
        };
        // The driver takes the block count by address. It gets the lambda's own copy, so a count
        // changed by the driver doesn't reach the test.
        s.read = [](Srb& r, DWORD lba, void* b, WORD n, WORD sz) { return SONY_CDR_DiscRead(&r, 0, 1, 0, lba, b, &n, sz, nullptr); };
        s.firstWritable = [](Srb& r, DWORD* a) { return SONY_CDR_FirstWritableAddr(&r, 0, 1, 0, 0, 0, 0, 0, a); };
        s.openTray = [](Srb& r) { return SONY_CDR_OpenTray(&r, 0, 1, 0); };
        s.blockSize = [](Srb& r, WORD b) { return SONY_CDR_ModeSelectBlockSizeSpeed(&r, 0, 1, 0, b, 2); };
        // The Sony has a separate call for test writing; the other drivers set it together with
        // block size and speed.
        s.testWrite = [](Srb& r, bool on) { return SONY_CDR_ModeSelectDummyWrite(&r, 0, 1, 0, 2048, on ? 1 : 0); };
        s.emptySessionAsc = 0xCD;
        s.daoStart = [](Srb& r, WORD m, WORD form, const Bytes& cue) {
            return SONY_CDR_DiscAtOnceStart(&r, 0, 1, 0, m, form, 2, 1, cue.data(), static_cast<WORD>(cue.size()), 0, nullptr);
        };
        s.daoWrite = [](Srb& r, const void* d, WORD n, WORD b) {
            return SONY_CDR_DiscAtOnceWrite(&r, 0, 1, 0, const_cast<void*>(d), n, b, nullptr);
        };
        s.daoFinish = [](Srb& r) { return SONY_CDR_DiscAtOnceFinish(&r, 0, 1, 0, nullptr); };
        f.push_back(s);
    }
    {
        Family y;
        y.name = "Yamaha";
        y.target = 3;
        y.discAtOnce = true;
        y.hostSendsPregaps = true;
        y.open = [](Srb& r, BYTE t, WORD m, WORD form, BYTE sp) { return YAMAHA_CDR_TrackOpen(&r, 0, 3, 0, t, m, form, sp, 1, 0, 0); };
        y.write = [](Srb& r, BYTE t, const void* d, WORD n, WORD b) {
            return YAMAHA_CDR_TrackWrite(&r, 0, 3, 0, t, const_cast<void*>(d), n, b, nullptr);
        };
        y.close = [](Srb& r, BYTE) { return YAMAHA_CDR_TrackClose(&r, 0, 3, 0, 0); };
        y.fixate = [](Srb& r, bool keep, BYTE type) { return YAMAHA_CDR_Fixation(&r, 0, 3, 0, 0, keep ? 1 : 0, type, nullptr); };
        y.info = [](Srb& r) {
            DISC_INFO di{};
            DWORD st = YAMAHA_CDR_GetDiscSessionTrackInfo(&r, 0, 3, 0, &di);
            return GenericSummary(st, di);
        };
        y.read = [](Srb& r, DWORD lba, void* b, WORD n, WORD sz) { return YAMAHA_CDR_DiscRead(&r, 0, 3, 0, lba, b, &n, sz, nullptr); };
        y.firstWritable = [](Srb& r, DWORD* a) { return YAMAHA_CDR_FirstWritableAddr(&r, 0, 3, 0, 0, 0, 1, 0, a); };
        y.openTray = [](Srb& r) { return YAMAHA_CDR_OpenTray(&r, 0, 3, 0); };
        // The last argument is the test-write switch, so setting a block size this way also turns
        // test writing off.
        y.blockSize = [](Srb& r, WORD b) { return YAMAHA_CDR_ModeSelectBlockSizeSpeed(&r, 0, 3, 0, b, 2, 0); };
        // The same call as blockSize with the block size fixed at 2048, so a test that needs
        // another size must not call testWrite after setting it.
        y.testWrite = [](Srb& r, bool on) { return YAMAHA_CDR_ModeSelectBlockSizeSpeed(&r, 0, 3, 0, 2048, 2, on ? 1 : 0); };
        y.emptySessionAsc = 0xB1;
        y.daoStart = [](Srb& r, WORD m, WORD form, const Bytes& cue) {
            return YAMAHA_CDR_DiscAtOnceStart(&r, 0, 3, 0, m, form, 2, 1, 0, 0, cue.data(), static_cast<WORD>(cue.size()), nullptr);
        };
        y.daoWrite = [](Srb& r, const void* d, WORD n, WORD b) {
            return YAMAHA_CDR_DiscAtOnceWrite(&r, 0, 3, 0, const_cast<void*>(d), n, b, nullptr);
        };
        y.daoFinish = [](Srb& r) { return YAMAHA_CDR_DiscAtOnceFinish(&r, 0, 3, 0, nullptr); };
        f.push_back(y);
    }
    {
        Family i;
        i.name = "IMS";
        i.target = 4;
        i.discAtOnce = true;
        i.hostSendsPregaps = true;
        i.open = [](Srb& r, BYTE t, WORD m, WORD form, BYTE sp) { return IMS_CDR_TrackOpen(&r, 0, 4, 0, t, m, form, sp); };
        i.write = [](Srb& r, BYTE t, const void* d, WORD n, WORD b) {
            return IMS_CDR_TrackWrite(&r, 0, 4, 0, t, const_cast<void*>(d), n, b, nullptr);
        };
        i.close = [](Srb& r, BYTE) { return IMS_CDR_TrackClose(&r, 0, 4, 0, 0); };
        i.fixate = [](Srb& r, bool keep, BYTE type) { return IMS_CDR_Fixation(&r, 0, 4, 0, 0, keep ? 1 : 0, type, nullptr); };
        i.info = [](Srb& r) {
            DISC_INFO di{};
            DWORD st = IMS_CDR_GetDiscSessionTrackInfo(&r, 0, 4, 0, &di);
            return GenericSummary(st, di);
        };
        i.read = [](Srb& r, DWORD lba, void* b, WORD n, WORD sz) { return IMS_CDR_DiscRead(&r, 0, 4, 0, lba, b, &n, sz, nullptr); };
        i.firstWritable = [](Srb& r, DWORD* a) { return IMS_CDR_FirstWritableAddr(&r, 0, 4, 0, 0, 0, 1, 0, a); };
        i.openTray = [](Srb& r) { return IMS_CDR_OpenTray(&r, 0, 4, 0); };
        i.blockSize = [](Srb& r, WORD b) { return IMS_CDR_ModeSelectBlockSizeSpeed(&r, 0, 4, 0, b, 2, 0); };
        // As with the Yamaha, this also puts the block size back to 2048 and the speed to 2.
        i.testWrite = [](Srb& r, bool on) { return IMS_CDR_ModeSelectBlockSizeSpeed(&r, 0, 4, 0, 2048, 2, on ? 1 : 0); };
        i.emptySessionAsc = 0xB1;
        i.daoStart = [](Srb& r, WORD m, WORD form, const Bytes& cue) {
            return IMS_CDR_DiscAtOnceStart(&r, 0, 4, 0, m, form, 2, 1, cue.data(), static_cast<WORD>(cue.size()), nullptr);
        };
        i.daoWrite = [](Srb& r, const void* d, WORD n, WORD b) {
            return IMS_CDR_DiscAtOnceWrite(&r, 0, 4, 0, const_cast<void*>(d), n, b, nullptr);
        };
        i.daoFinish = [](Srb& r) { return IMS_CDR_DiscAtOnceFinish(&r, 0, 4, 0, nullptr); };
        f.push_back(i);
    }
    {
        Family k;
        k.name = "Ricoh";
        k.target = 5;
        k.discAtOnce = true;
        k.hostSendsPregaps = true;
        k.open = [](Srb& r, BYTE t, WORD m, WORD form, BYTE sp) { return RICOH2_CDR_TrackOpen(&r, 0, 5, 0, t, m, form, sp); };
        k.write = [](Srb& r, BYTE t, const void* d, WORD n, WORD b) {
            return RICOH2_CDR_TrackWrite(&r, 0, 5, 0, t, const_cast<void*>(d), n, b, nullptr);
        };
        k.close = [](Srb& r, BYTE) { return RICOH2_CDR_TrackClose(&r, 0, 5, 0, 0); };
        k.fixate = [](Srb& r, bool keep, BYTE type) { return RICOH2_CDR_Fixation(&r, 0, 5, 0, 0, keep ? 1 : 0, type, nullptr); };
        k.info = [](Srb& r) {
            DISC_INFO di{};
            DWORD st = RICOH2_CDR_GetDiscSessionTrackInfo(&r, 0, 5, 0, &di);
            return GenericSummary(st, di);
        };
        k.read = [](Srb& r, DWORD lba, void* b, WORD n, WORD sz) { return RICOH2_CDR_DiscRead(&r, 0, 5, 0, lba, b, &n, sz, nullptr); };
        k.firstWritable = [](Srb& r, DWORD* a) { return RICOH2_CDR_FirstWritableAddr(&r, 0, 5, 0, 0, 0, 1, 0, a); };
        k.openTray = [](Srb& r) { return RICOH2_CDR_OpenTray(&r, 0, 5, 0); };
        k.blockSize = [](Srb& r, WORD b) { return RICOH2_CDR_ModeSelectBlockSizeSpeed(&r, 0, 5, 0, b, 2, 0); };
        k.testWrite = [](Srb& r, bool on) { return RICOH2_CDR_ModeSelectBlockSizeSpeed(&r, 0, 5, 0, 2048, 2, on ? 1 : 0); };
        k.emptySessionAsc = 0xB1;
        k.daoStart = [](Srb& r, WORD m, WORD form, const Bytes& cue) {
            return RICOH2_CDR_DiscAtOnceStart(&r, 0, 5, 0, m, form, 2, 1, cue.data(), static_cast<WORD>(cue.size()), nullptr);
        };
        k.daoWrite = [](Srb& r, const void* d, WORD n, WORD b) {
            return RICOH2_CDR_DiscAtOnceWrite(&r, 0, 5, 0, const_cast<void*>(d), n, b, nullptr);
        };
        // The Ricoh ends a disc-at-once run in two steps: the cache is flushed first, then the run
        // is finished. The result handed back is that of the flush.
        k.daoFinish = [](Srb& r) {
            DWORD st = RICOH2_CDR_DiscAtOnceFlushCache(&r, 0, 5, 0, nullptr);
            RICOH2_CDR_DiscAtOnceFinish(&r, 0, 5, 0, nullptr);
            return st;
        };
        f.push_back(k);
    }
    return f;
}

// Takes the first unit attention of a freshly loaded disc.
inline void Settle(BYTE target)
{
    // The Sony driver's call serves for every target, because TEST UNIT READY is the same command
    // on all SCSI devices. The first attempt may only collect the unit attention; at most three
    // are made, and the loop ends as soon as the unit reports ready.
    Srb r;
    DWORD ready = 0;
    for (int i = 0; i < 3 && !ready; ++i)
        SONY_CDR_TestUnitReady(&r, 0, target, 0, &ready);
}

// Writes data in pieces of up to 27 blocks, as the programs do.
template <typename W>
DWORD WriteAll(W&& write, const uint8_t* data, uint32_t blocks, WORD size)
{
    // 60 blocks go out as 27, 27 and 6. With no blocks the writer isn't called and the result is
    // 1.
    for (uint32_t at = 0; at < blocks;) {
        const WORD n = static_cast<WORD>(std::min<uint32_t>(27, blocks - at));
        // The offset is computed in size_t, so a long track doesn't overflow 32 bits.
        const DWORD r = write(data + static_cast<size_t>(at) * size, n, size);
        // Stops at the first piece that fails and returns its result, so the sense data in the
        // caller's request block still describes that piece. For the same reason a posted write,
        // which returns SS_PENDING, can't go through here.
        if (r != 1)
            return r;
        at += n;
    }
    return 1;
}

// Blocks of a written disc file, as a reader's raw view gives them.
inline Bytes DiscBlocks(const vx::dev::Disc& d, int32_t lba, uint32_t count, vx::dev::SectorFormat fmt)
{
    // The size of one block in the format asked for, 2048 for User2048; the result holds count
    // such blocks one after another.
    const uint32_t size = vx::dev::SectorFormatSize(fmt);
    Bytes out(static_cast<size_t>(count) * size);
    uint8_t raw[2352];
    for (uint32_t i = 0; i < count; ++i) {
        // The track is needed as well as the raw sector, because the kind of sector decides which
        // bytes are cut out of the 2352.
        const vx::dev::DiscTrack* t = d.FindTrack(lba + static_cast<int32_t>(i), nullptr, false);
        // A block outside the tracks, unreadable or not available in this format makes the whole
        // result empty, so a comparison with the expected data fails instead of passing on part of
        // it.
        if (!t || d.ReadRaw(lba + static_cast<int32_t>(i), raw, false) != vx::dev::ReadStatus::Ok)
            return {};
        if (!vx::dev::ExtractFromRaw(d.KindAt(*t, raw), raw, fmt, out.data() + static_cast<size_t>(i) * size))
            return {};
    }
    return out;
}

// Builds cue sheets from the two layouts the programs make: 8-byte entries, BCD times from the
// start of the program area.
struct CueTrack {
    bool data;           // a Mode 1 data track (only as track 1)
    // Without the pregap; the builders add 150 blocks, two seconds, before each track.
    uint32_t blocks;
};

// Appends minute, second and frame for a block address, at 75 frames a second and 4500 a minute.
// Block 4650 gives 01 02 00. No two-second offset is added, since these times count from the start
// of the pregap of track 1.
inline void PutMsf(Bytes& e, uint32_t a)
{
    e.push_back(vxrec::ToBcd(a / 4500));
    e.push_back(vxrec::ToBcd((a % 4500) / 75));
    e.push_back(vxrec::ToBcd(a % 75));
}

inline Bytes SonyCueSheet(const std::vector<CueTrack>& tracks)
{
    Bytes c;
    const bool data = !tracks.empty() && tracks[0].data;
    // The lead-in entry, track number 0. The first byte is 0x41 for data and 0x01 for audio, and
    // follows the first track.
    c.insert(c.end(), {static_cast<uint8_t>(data ? 0x41 : 0x01), 0, 0, 0, 0, 0, 0, 0});
    // The running address in blocks: where the next track's index 0 goes, and after the loop where
    // the lead-out begins.
    uint32_t a = 0;
    int n = 0;
    for (const auto& t : tracks) {
        ++n;
        if (t.data) {
            // Index 0 at 00:00:00 and index 1 at 00:02:00 are written as constants, which holds
            // only because a data track comes first. The Sony sheet gives the pregap form 0x10 and
            // the track itself 0x11.
            c.insert(c.end(), {0x41, 0x01, 0x00, 0x10, 0, 0, 0, 0});
            c.insert(c.end(), {0x41, 0x01, 0x01, 0x11, 0, 0, 0x02, 0});
            // Set and not added, again because the data track is track 1: 300 blocks put the next
            // entry at 450.
            a = t.blocks + 150;
            continue;
        }
        // Each audio track gets two entries, index 0 at the running address and index 1 150 blocks
        // later. After 300 data blocks, an audio track of 300 has them at 00:06:00 and 00:08:00,
        // and the lead-out follows at 00:12:00.
        c.insert(c.end(), {0x01, vxrec::ToBcd(n), 0x00, 0x00, 0x00});
        PutMsf(c, a);
        a += 150;
        c.insert(c.end(), {0x01, vxrec::ToBcd(n), 0x01, 0x01, 0x00});
        PutMsf(c, a);
        a += t.blocks;
    }
    // The lead-out, track number 0xAA, takes its first byte from the last track. The list must
    // hold at least one track, because back() is called on it.
    c.insert(c.end(), {static_cast<uint8_t>(tracks.back().data ? 0x41 : 0x01), 0xAA, 0x01, 0x00, 0x00});
    PutMsf(c, a);
    return c;
}

// The same entries and times as the Sony sheet, but data tracks are marked 0x02 with 0x03 in the
// byte after it, and the lead-in and lead-out carry a form as well.
inline Bytes YamahaCueSheet(const std::vector<CueTrack>& tracks)
{
    Bytes c;
    const bool data = !tracks.empty() && tracks[0].data;
    c.insert(c.end(), {static_cast<uint8_t>(data ? 0x41 : 0x01), 0, 0, static_cast<uint8_t>(data ? 0x02 : 0x00), 0, 0, 0, 0});
    uint32_t a = 0;
    int n = 0;
    // The form of the last track handled, which the lead-out entry has to repeat.
    uint8_t lastForm = 0;
    for (const auto& t : tracks) {
        ++n;
        if (t.data) {
            // Both entries of the data track have the same form here, unlike the Sony's pair.
            c.insert(c.end(), {0x41, 0x01, 0x00, 0x02, 0x03, 0, 0, 0});
            c.insert(c.end(), {0x41, 0x01, 0x01, 0x02, 0x03, 0, 0x02, 0});
            a = t.blocks + 150;
            lastForm = 0x02;
            continue;
        }
        c.insert(c.end(), {0x01, vxrec::ToBcd(n), 0x00, 0x00, 0x00});
        PutMsf(c, a);
        a += 150;
        c.insert(c.end(), {0x01, vxrec::ToBcd(n), 0x01, 0x00, 0x00});
        PutMsf(c, a);
        a += t.blocks;
        lastForm = 0x00;
    }
    // A single data track of 300 blocks ends with 41 AA 01 02 00 00 06 00, and the whole sheet is
    // four entries or 32 bytes. If an audio track comes last, the entry starts with 01 and its
    // form is 00.
    c.insert(c.end(), {static_cast<uint8_t>(tracks.back().data ? 0x41 : 0x01), 0xAA, 0x01, lastForm, 0x00});
    PutMsf(c, a);
    return c;
}

}  // namespace rectest
