// What the disc-making tests share: layouts made of real files, the disc checks the Write Disc
// dialog makes before a run, the written disc taken out of the tray, and the independent tools
// that judge it.
#pragma once

#include "RecordingTestUtil.h"

#include "cmake/vxtest_process.h"
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/iso/IsoLayout.h"
#include "mastering/recording/DiscMaking.h"
#include "mastering/recording/MakeDisc.h"
#include "mastering/recording/WriteProgress.h"
#include "platform/devices/disc.h"
#include "platform/devices/export.h"
#include "platform/devices/recorders/recorder.h"
#include "platform/win32/files.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace wtest {

using namespace rectest;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Targets of the default bus.
constexpr BYTE kSony = 1, kYamaha = 3, kIms = 4, kRicoh = 5;

// The write and the fixation command of a recorder's family.
inline uint8_t WriteOpcode(BYTE target)
{
    return target == kSony ? 0xE1 : 0x2A;
}
inline uint8_t FixationOpcode(BYTE target)
{
    return target == kSony ? 0xF1 : 0xE9;
}

// A temporary drive of the test's size, for the planners: SetTempSpaceQuery(TempDrive::Query).
struct TempDrive {
    static inline ULONGLONG freeBytes = 0;
    static inline DWORD cluster = 4096;
    static BOOL Query(LPCSTR, ULONGLONG* pFree, DWORD* pCluster)
    {
        *pFree = freeBytes;
        *pCluster = cluster;
        return TRUE;
    }
};

inline fs::path Scratch(const std::string& name)
{
    const char* home = std::getenv("VEXMARA_HOME");
    fs::path p = fs::path(home ? home : "/tmp") / "writing" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

inline Bytes ReadBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A file of n bytes whose contents depend on the seed, so that a misplaced block shows.
inline void WriteData(const fs::path& p, size_t n, uint32_t seed)
{
    fs::create_directories(p.parent_path());
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<uint8_t>(x >> 16);
    }
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Adds a file or folder on disk below a layout folder (the root when null), as an import does.
inline CFileNode* AddFromDisk(CVEXMARADoc& doc, const fs::path& p, CFileNode* parent = nullptr,
                              BYTE priority = PRIORITY_NORMAL)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(p.string().c_str(), &fd);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << p;
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    FindClose(h);
    return doc.AddFileNode(&fd, CString(p.string().c_str()), parent ? parent : &doc.m_RootFolder, nullptr, priority);
}

// A folder on disk with everything below it.
inline CFileNode* AddTreeFromDisk(CVEXMARADoc& doc, const fs::path& dir, CFileNode* parent = nullptr)
{
    CFileNode* folder = AddFromDisk(doc, dir, parent);
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(dir))
        entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    for (const auto& e : entries) {
        if (fs::is_directory(e))
            AddTreeFromDisk(doc, e, folder);
        else
            AddFromDisk(doc, e, folder);
    }
    return folder;
}

inline CTrackNode* AddWave(CVEXMARADoc& doc, const fs::path& wav)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(wav.string().c_str(), &fd);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << wav;
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    FindClose(h);
    return doc.AddWaveTrack(&fd, CString(wav.string().c_str()), 2);
}

inline void SetVolume(CVEXMARADoc& doc, const char* label)
{
    std::memset(doc.m_PrimaryDescriptor + 40, ' ', 32);
    std::memcpy(doc.m_PrimaryDescriptor + 40, label, std::strlen(label));
    std::memset(doc.m_JolietDescriptor + 40, 0, 32);
    for (size_t i = 0; label[i] && i < 16; ++i)
        doc.m_JolietDescriptor[41 + 2 * i] = static_cast<BYTE>(label[i]);
}

// A WAVE file of CD audio made by sox; n sectors of 2352 bytes.
inline fs::path MakeWave(const fs::path& dir, const std::string& name, int sectors, int freq)
{
    const fs::path wav = dir / (name + ".wav");
    char samples[32];
    std::snprintf(samples, sizeof samples, "%ds", sectors * 588);
    std::string out;
    const int rc = vxtest::Run({"sox", "-D", "-r", "44100", "-c", "2", "-n", "-r", "44100", "-b", "16", "-c", "2",
                                "-e", "signed-integer", wav.string(), "synth", samples, "sine", std::to_string(freq)},
                                      &out);
    EXPECT_EQ(rc, 0) << out;
    return wav;
}

// The samples of a WAVE file as sox reads them: raw 16-bit little-endian stereo.
inline Bytes SoxSamples(const fs::path& wav)
{
    const fs::path raw = wav.string() + ".raw";
    std::string out;
    EXPECT_EQ(vxtest::Run({"sox", wav.string(), "-t", "raw", "-e", "signed-integer", "-b", "16", "-L",
                                  raw.string()},
                                 &out),
              0)
        << out;
    Bytes b = ReadBytes(raw);
    fs::remove(raw);
    return b;
}

// What the Write Disc dialog's disc checks store in the document before a run.
inline bool CheckDisc(CRecorder& recorder, CVEXMARADoc& doc)
{
    DISC_INFO info;
    if (recorder.GetDiscSessionTrackInfo(0, &info) != 1)
        return false;
    if (info.bLayoutTag == 1) {
        const auto& sony = reinterpret_cast<const SONY_DISC_INFO&>(info);
        BYTE tracks = sony.bTracks;
        if ((sony.bPage16 & 0xC0) != 0x80 && tracks > 0)
            --tracks;
        DiscFreeBlocks(&doc) = sony.dwLastFree;
        DiscTrackCount(&doc) = tracks;
        DiscTypeCode(&doc) = sony.bSessionFormat;
    } else {
        DiscFreeBlocks(&doc) = info.dwFreeBlocks;
        DiscTrackCount(&doc) = info.bTracks;
        DiscFlags(&doc) = info.bDiscStatus;
    }
    // A Yamaha drive describes a blank disc by the header of its table of contents alone, so
    // its record names no free blocks: the blank disc's capacity is what is free.
    if (DiscFreeBlocks(&doc) == 0 && DiscTrackCount(&doc) == 0)
        if (auto d = Device(recorder.m_selected[0].target))
            if (d->DiscInTray())
                DiscFreeBlocks(&doc) = d->DiscInTray()->capacity;
    return true;
}

// The disc in a recorder's tray, as the disc file says now.
inline std::shared_ptr<vx::dev::Disc> TrayDisc(BYTE target)
{
    auto d = Device(target);
    if (!d || !d->DiscInTray())
        return nullptr;
    std::string err;
    auto disc = vx::dev::LoadDisc(d->DiscInTray()->path, &err);
    EXPECT_TRUE(disc) << err;
    return disc;
}

// A fresh blank disc in the recorder's tray, as the user puts in the next one.
inline void InsertBlank(BYTE target, uint32_t capacity = 333000)
{
    std::string err;
    auto blank = vx::dev::CreateBlankDisc(vx::dev::NewStoreDiscPath(), capacity, &err);
    ASSERT_TRUE(blank) << err;
    Device(target)->InsertDisc(blank);
}

// Takes the disc out with the devices' export into a folder; its files by name.
inline std::vector<std::string> ExportTray(BYTE target, const fs::path& folder)
{
    auto disc = TrayDisc(target);
    if (!disc)
        return {};
    vx::dev::ExportResult r;
    std::string err;
    EXPECT_TRUE(vx::dev::ExportDisc(*disc, folder.string(), &r, &err, true)) << err;
    std::vector<std::string> names;
    for (const auto& f : r.files)
        names.push_back(fs::path(f).filename().string());
    return names;
}

// The 2048-byte blocks of an image of 2056-byte units.
inline Bytes StripSubheaders(const Bytes& xa)
{
    Bytes out;
    for (size_t at = 0; at + kXaUnitBytes <= xa.size(); at += kXaUnitBytes)
        out.insert(out.end(), xa.begin() + static_cast<long>(at + kXaSubheaderBytes),
                   xa.begin() + static_cast<long>(at + kXaUnitBytes));
    return out;
}

// Where two byte strings first differ, for a failure message.
inline std::string FirstDifference(const Bytes& a, const Bytes& b)
{
    if (a == b)
        return "equal";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}

// The engine sends the IMS and Ricoh drives their samples most significant byte first, as those
// drives take them. An emulated recorder that knows the drive's byte order (it has
// HostAudioBigEndian) records the source's samples; one that does not keeps them exchanged.
struct RecorderKnowsAudioOrder : vxrec::Recorder {
    template <class T>
    static auto Test(int) -> decltype(&T::HostAudioBigEndian, std::true_type{});
    template <class T>
    static std::false_type Test(...);
    static constexpr bool value = decltype(Test<RecorderKnowsAudioOrder>(0))::value;
};
inline bool SamplesExchangedOnDisc(BYTE target)
{
    return (target == kIms || target == kRicoh) && !RecorderKnowsAudioOrder::value;
}

// Whether an audio track taken off a disc holds the source's samples (exchanged when the
// emulated recorder keeps them so). A track written track-at-once may end with the two run-out
// frames of the recorder, which are silence.
inline std::string AudioMatches(Bytes written, Bytes source, bool motorola, bool trackAtOnce)
{
    if (motorola)
        for (size_t i = 0; i + 1 < source.size(); i += 2)
            std::swap(source[i], source[i + 1]);
    if (trackAtOnce && written.size() == source.size() + 2 * 2352) {
        if (!std::all_of(written.end() - 2 * 2352, written.end(), [](uint8_t b) { return b == 0; }))
            return "the run-out frames are not silent";
        written.resize(source.size());
    }
    return written == source ? std::string() : FirstDifference(written, source);
}

// Both images read by isoinfo, xorriso and pycdlib: the empty text when every tool sees the same
// file system (names, sizes and contents) in each, else what differs.
inline std::string SameFileSystem(const fs::path& a, const fs::path& b)
{
    std::string out;
    const int rc = vxtest::Run({"/usr/bin/python3", std::string(VX_SOURCE_DIR) + "/mastering/recording/tests/same_fs.py",
                                       a.string(), b.string()},
                                      &out);
    return rc == 0 ? std::string() : (out.empty() ? std::string("the checker failed") : out);
}

// The image with the four date fields of each volume descriptor blanked, so that two images of
// one layout made at different times compare.
inline Bytes WithoutDescriptorTimes(Bytes image)
{
    for (size_t block = 16; (block + 1) * 2048 <= image.size(); ++block) {
        uint8_t* d = image.data() + block * 2048;
        if (std::memcmp(d + 1, "CD001", 5) != 0 || d[0] == 0xFF)
            break;
        std::memset(d + 813, 0, 4 * 17);
    }
    return image;
}

// The fixture of the runs: the application stand-in with its temporary folder, fresh discs, and
// every message box answered with OK and recorded.
class WritingTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        temp = Scratch(Name() + "-temp");
        src = Scratch(Name() + "-src");
        out = Scratch(Name() + "-out");
        app->m_bUseSystemTemp = FALSE;
        app->m_strTempDir = temp.string().c_str();
        app->m_bUseLogFile = FALSE;
        // The settings' defaults, as a program start gives them.
        app->m_nSmallFileThresholdKB = 200;
        app->m_bCopyFromRemovable = TRUE;
        app->m_bSCSIAsync = TRUE;
        app->SetDefaultReader(0, 2, 0);
        app->m_bConfirmFileReplace = FALSE;
        app->m_nReplaceAnswer = 1;
        VxAnswerAnyMessageBox(IDOK, -1);
        Settle();
    }
    void TearDown() override
    {
        CWriteProgressDlg::SetObserver(nullptr);
        SetTempSpaceQuery(nullptr);
        SetAudioTrackReader(nullptr);
        RecordingTest::TearDown();
    }

    static std::string Name()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string n = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : n)
            if (c == '/')
                c = '_';
        return n;
    }

    // The texts of the message boxes shown since the last call.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        const auto& shown = VxMessageBoxes();
        for (size_t i = m_taken; i < shown.size(); ++i)
            texts.push_back(shown[i].text);
        m_taken = shown.size();
        return texts;
    }

    // Selects the recorder, reads its disc as the Write Disc dialog does, and runs one copy.
    int Make(CVEXMARADoc& doc, BYTE target, WORD mode = WRITEMODE_WRITE, BYTE method = WRITEMETHOD_TAO,
             BOOL close = TRUE, BOOL keepOrder = TRUE, BOOL finalize = FALSE)
    {
        if (!SelectAt(*app, target)) {
            ADD_FAILURE() << "no recorder at " << int(target);
            return -1;
        }
        if (!CheckDisc(app->recorder, doc)) {
            ADD_FAILURE() << "the disc could not be read";
            return -1;
        }
        ClearLogs();
        const BYTE format = doc.m_nCDType == CDTYPE_AUDIO ? 0 : (doc.m_nSectorMode == SECTORS_XA ? 3 : 1);
        if (method == WRITEMETHOD_DAO)
            doc.m_bForceSingleTrack = TRUE;
        return MakeDisc(&doc, nullptr, 0, mode, 2, 0, close, finalize, format, method, keepOrder);
    }

    // Nothing of a run is left in the temporary folder.
    bool TempFolderEmpty() const { return fs::is_empty(temp); }

    fs::path temp, src, out;
    size_t m_taken = 0;
};

} // namespace wtest
