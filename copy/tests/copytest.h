// What the copy engine's tests share: the test bus of the recorder tests (a Sony at target 1,
// the reader at 2, a Yamaha at 3, an IMS CDD2000 at 4, a Ricoh at 5), a mixed-mode source disc
// made with genisoimage and sox, a writer set chosen by target, and a progress that records what
// a pass shows.
#pragma once

#include "copy/sourcereader.h"
#include "copy/writerset.h"
#include "drives/recorders/tests/recorder_bus.h"
#include "platform/aspi/aspiemu.h"
#include "platform/classlib/gui/testhooks.h"
#include "platform/devices/export.h"

#include <string>
#include <vector>

namespace copytest {

using rectest::Bytes;

// The mixed-mode source: a Mode 1 ISO track, then two audio tracks (the first after a two-second
// pre-gap), as a CUE sheet the reader loads.
struct MixedSource {
    std::string dir, cue, iso;
    Bytes image, audio1, audio2;
    uint32_t DataBlocks() const { return static_cast<uint32_t>(image.size() / 2048); }
    uint32_t Frames1() const { return static_cast<uint32_t>(audio1.size() / 2352); }
    uint32_t Frames2() const { return static_cast<uint32_t>(audio2.size() / 2352); }
    // Where the audio tracks start on the source (and on an exact copy).
    uint32_t Start2() const { return DataBlocks() + 150; }
    uint32_t Start3() const { return Start2() + Frames1(); }
};

inline MixedSource MakeMixedSource(const std::string& name, size_t dataBytes = 300000, int frames1 = 450,
                                   int frames2 = 375)
{
    MixedSource s;
    s.dir = rectest::Folder(name);
    s.iso = rectest::MakeIso(s.dir, "data", dataBytes, 11);
    s.image = rectest::ReadFile(s.iso);
    s.audio1 = rectest::WaveSamples(rectest::MakeWave(s.dir, "one", frames1, 440));
    s.audio2 = rectest::WaveSamples(rectest::MakeWave(s.dir, "two", frames2, 660));
    s.cue = s.dir + "/source.cue";
    const std::string text = "FILE \"data.iso\" BINARY\n"
                             "  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                             "FILE \"one.wav\" WAVE\n"
                             "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
                             "FILE \"two.wav\" WAVE\n"
                             "  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n";
    rectest::WriteFile(s.cue, text.data(), text.size());
    return s;
}

// A fresh bus with the source in the reader's tray; `extra` adds target sections.
inline void LoadBus(const std::string& readerTray, const std::string& extra = std::string())
{
    rectest::FreshBus(extra);
    rectest::WriteBus(readerTray, extra);
}

// The written disc in a recorder's tray.
inline std::shared_ptr<vx::dev::Disc> DiscAt(BYTE target)
{
    auto r = rectest::RecorderAt(target);
    if (!r || !r->DiscInTray())
        return nullptr;
    std::string err;
    return vx::dev::LoadDisc(r->DiscInTray()->path, &err);
}

// A writer set of the writers at these targets of adapter 0, in this order.
inline void ChooseWriters(CRecorder& rec, const std::vector<BYTE>& targets)
{
    // The program selects a set first; the copy page then changes it writer by writer.
    ASSERT_NE(rec.ScanWriters(1), nullptr);
    ASSERT_EQ(rec.SelectWriters(), 1);
    while (rec.GetCount() > 0)
        rec.RemoveWriter(rec.Writer(0).bAdapter, rec.Writer(0).bTarget, rec.Writer(0).bLun);
    for (BYTE t : targets) {
        bool found = false;
        for (POSITION p = rec.Detected().GetHeadPosition(); p;) {
            auto* w = static_cast<WRITER_INFO*>(rec.Detected().GetNext(p));
            if (w->bAdapter == 0 && w->bTarget == t) {
                ASSERT_GT(rec.AddWriter(w), 0);
                found = true;
            }
        }
        ASSERT_TRUE(found) << "no writer at target " << int(t);
    }
}

// The command blocks of one opcode a device saw.
inline std::vector<vx::dev::LogEntry> Commands(BYTE target, uint8_t opcode)
{
    std::vector<vx::dev::LogEntry> out;
    for (const auto& e : rectest::Device(target)->Log().Entries())
        if (e.Opcode() == opcode)
            out.push_back(e);
    return out;
}

inline void AddFault(BYTE target, const std::string& text)
{
    vx::dev::Fault f;
    std::string why;
    ASSERT_TRUE(vx::dev::Fault::Parse(text, &f, &why)) << why;
    rectest::Device(target)->Faults().Add(f);
}

// Takes the unit attention of a fresh disc on every device of the test bus.
inline void SettleAll()
{
    for (BYTE t : {1, 2, 3, 4, 5})
        if (rectest::Device(t))
            rectest::Settle(t);
}

// A copy's devices: the source reader with the disc's table of contents, and the writer set.
struct CopyDevices {
    CReader reader;
    CRecorder rec;
    std::unique_ptr<READER_DISC_INFO> info;
    std::vector<BYTE> buffer = std::vector<BYTE>(COPY_BUFFER_BYTES);

    // A fresh bus with `tray` in the reader, its table of contents read, the writers at these
    // targets as the set (target 6 made by `extra`), their logs emptied.
    void Start(const std::string& tray, const std::vector<BYTE>& targets, const std::string& extra = std::string())
    {
        LoadBus(tray, extra);
        SettleAll();
        if (!extra.empty())
            rectest::Settle(6);
        ASSERT_EQ(reader.SelectSource(0, 2, 0), 1);
        info = std::make_unique<READER_DISC_INFO>();
        ASSERT_EQ(reader.ReadDiscInfo(info.get(), 0), 1u);
        ChooseWriters(rec, targets);
        rec.ClearErrors();
        rec.SetFailedAll(0);
        for (BYTE t : targets)
            rectest::Device(t)->Log().Clear();
    }
};

} // namespace copytest
