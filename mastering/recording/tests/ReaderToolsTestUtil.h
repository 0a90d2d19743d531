// What the reader and disc tool tests share: an application stand-in with the reader object
// beside the recorder, discs made by genisoimage and sox, and small readers of what the dialogs
// show.
#pragma once

#include "RecordingTestUtil.h"

#include "platform/devices/tests/testtools.h"
#include "platform/win32/registry.h"
#include "mastering/recording/Reader.h"
#include "mastering/recording/ReaderTools.h"

#include <string>
#include <vector>

namespace tooltest {

using Bytes = std::vector<uint8_t>;

// A sox tone of exactly `frames` CD frames (588 samples each).
inline std::string MakeTone(const std::string& dir, const std::string& name, int frames, int freq)
{
    const std::string wav = dir + "/" + name + ".wav";
    vxtest::Run({"sox", "-r", "44100", "-c", "2", "-n", "-b", "16", "-e", "signed-integer", wav, "synth",
                 std::to_string(frames * 588) + "s", "sine", std::to_string(freq)});
    return wav;
}

// The application object as the disc tools see it.
struct ToolsApp : CVEXMARASettings, CRecordingHost {
    CRecorder recorder;
    CReader reader;
    CRecorder* GetRecorder() override { return &recorder; }
    CReader* GetReader() override { return &reader; }
};

// A mixed-mode disc: an ISO image from genisoimage, two sox tones, and the CUE sheet that joins
// them. `frames` of each tone; their samples come back in pcm1 and pcm2.
struct MixedDisc {
    std::string dir, iso, cue;
    Bytes image, pcm1, pcm2;
    DWORD isoBlocks = 0;
    DWORD track2 = 0;   // start block of track 2
    DWORD track3 = 0;
};

inline MixedDisc MakeMixedDisc(const std::string& name, int frames1 = 40, int frames2 = 17)
{
    MixedDisc d;
    d.dir = vxtest::Folder(name);
    d.iso = vxtest::MakeIso(d.dir, "data", 150000, 3);
    d.image = vxtest::ReadFile(d.iso);
    d.isoBlocks = static_cast<DWORD>(d.image.size() / 2048);
    d.pcm1 = vxtest::WaveSamples(MakeTone(d.dir, "one", frames1, 440));
    d.pcm2 = vxtest::WaveSamples(MakeTone(d.dir, "two", frames2, 660));
    d.cue = d.dir + "/mixed.cue";
    rectest::WriteText(d.cue, "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                              "FILE \"one.wav\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
                              "FILE \"two.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
    d.track2 = d.isoBlocks + 150;
    d.track3 = d.track2 + static_cast<DWORD>(frames1);
    return d;
}

// The default bus's layout with the given trays (empty: blank for the recorders).
inline std::string BusWith(const std::string& readerTray, const std::string& yamahaTray = "blank",
                           const std::string& extra = std::string())
{
    return "[adapter 0]\n"
           "[target 0:1]\nkind = sony-cdu920s\ntray = blank\n"
           "[target 0:2]\nkind = cdrom\ntray = " + readerTray + "\n"
           "[target 0:3]\nkind = yamaha-cdr100\ntray = " + yamahaTray + "\n"
           "[target 0:4]\nkind = ims-cdd2000\ntray = blank\n"
           "[target 0:5]\nkind = ricoh-ro1420c\ntray = blank\n" + extra;
}

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VxResetTestHooks();
        VxSetTestClock(1000, 1);
        rectest::UseBus(BusText());
        app = std::make_unique<ToolsApp>();
        app->SetDefaultReader(-1, -1, -1);
    }
    void TearDown() override
    {
        app.reset();
        VxClearTestClock();
        EXPECT_EQ(VxUnusedAnswers(), 0);
    }
    virtual std::string BusText() const { return std::string(); }

    static void Settle() { rectest::SettleDrives(); }

    std::unique_ptr<ToolsApp> app;
};

inline std::string Text(CWnd* dlg, int id)
{
    CString s;
    if (CWnd* w = dlg->GetDlgItem(id))
        w->GetWindowText(s);
    return std::string(s);
}

inline bool Enabled(CWnd* dlg, int id)
{
    CWnd* w = dlg->GetDlgItem(id);
    return w && w->IsWindowEnabled();
}

inline std::vector<std::string> ListRows(CWnd* dlg, int id)
{
    std::vector<std::string> rows;
    auto* list = static_cast<CListBox*>(dlg->GetDlgItem(id));
    for (int i = 0; list && i < list->GetCount(); ++i) {
        CString s;
        list->GetText(i, s);
        rows.push_back(std::string(s));
    }
    return rows;
}

inline std::vector<std::string> MessageTexts()
{
    std::vector<std::string> out;
    for (const auto& m : VxMessageBoxes())
        out.push_back(m.text);
    return out;
}

// The detected readers as the dialogs name them; " thunk" marks the Windows 95 path.
inline std::vector<std::string> ReaderRows(CReader& r, BOOL rescan)
{
    std::vector<std::string> out;
    CPtrList* list = r.ScanDevices(rescan);
    for (POSITION pos = list ? list->GetHeadPosition() : nullptr; pos;) {
        auto* rec = static_cast<READER_INFO*>(list->GetNext(pos));
        out.push_back(std::string(CReader::FormatReaderText(*rec)) + (rec->useThunk ? " thunk" : ""));
    }
    return out;
}

inline void CreateKey(const std::string& key)
{
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

// A 4-byte value under HKEY_LOCAL_MACHINE; 0xFFFFFFFF when there is none.
inline DWORD QueryNumber(const std::string& key, LPCSTR name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    DWORD v = 0xFFFFFFFF, size = sizeof v, type = 0;
    RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(h);
    return v;
}

} // namespace tooltest
