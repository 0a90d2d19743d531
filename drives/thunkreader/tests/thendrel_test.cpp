// The thunk reader library as the mastering program uses it: loaded by file name at run time on
// Windows 95, its exports found by name.
#include "drives/reader/tests/readertest.h"
#include "drives/thunkreader/thendrel.h"
#include "platform/win32/scsienum.h"
#include "platform/win32/system.h"

#include <dlfcn.h>

#include <functional>

using namespace readertest;

namespace {

// A 16-bit partner of the test's own, in place of the stand-in: it records what it receives.
struct Seen {
    // Lies outside the function numbers 0 to 7, so a record that no call has filled cannot match
    // one.
    WORD function = 0xFFFF;
    std::vector<BYTE> args;
    bool mapped = false;     // the pointer argument led to the caller's memory
    // The segmented address as it arrived. The test needs it to build the expected bytes and to
    // check that the mapping has ended.
    SEGPTR pointer = 0;
};
Seen g_seen;
// The flat address the next call passes. It must be set before the call, because Record compares
// against it while the call runs.
void* g_expect = nullptr;

// Copies the raw argument bytes, then steps through them to the pointer, whose place depends on
// the function. The result carries 0x1234 in its high word, which shows whether an export returns
// all 32 bits: UMBRAST_PLAY gives 0x12340003.
DWORD Record(WORD function, const BYTE* args, DWORD size)
{
    g_seen = Seen{};
    g_seen.function = function;
    g_seen.args.assign(args, args + size);
    THUNK_ARG_READER in(args, size);
    // The drive comes first in every function's arguments and is skipped here.
    in.Word();
    SEGPTR p = 0;
    if (function == UMBRAST_READ_LONG || function == UMBRAST_DISC_INFO)
        p = in.Dword();
    else if (function == UMBRAST_READ_SECTORS) {
        // This function takes its pointer last, behind a 4-byte block number and a 2-byte count,
        // so with the drive word it starts at byte 8.
        in.Dword();
        in.Word();
        p = in.Dword();
    }
    if (p) {
        g_seen.pointer = p;
        // The mapping can only be checked here, during the call, since the export releases it
        // before returning.
        g_seen.mapped = MapSL(p) == g_expect;
    }
    return 0x12340000u | function;
}

THUNKDATA16 g_partner = {THUNKDATA_SIGNATURE, UMBRAST_FUNCTIONS, &Record};

// Owns one loaded copy of the library and the addresses of its exports. Loading already makes the
// thunk connection, so the environment and the partner must be set up before Load. The destructor
// closes the handle, so an object that has loaded must not be copied.
struct Exports {
    void* module = nullptr;
    BOOL (*DllMain)(HINSTANCE, DWORD, LPVOID) = nullptr;
    DWORD (*Eject)(WORD) = nullptr;
    DWORD (*GetDiscSessionTrackInfo)(WORD, READER_DISC_INFO*) = nullptr;
    DWORD (*Play)(WORD, DWORD, DWORD) = nullptr;
    DWORD (*ReadLong)(WORD, void*, DWORD, WORD, BOOL) = nullptr;
    DWORD (*Resume)(WORD) = nullptr;
    DWORD (*Seek)(WORD, DWORD) = nullptr;
    DWORD (*Stop)(WORD) = nullptr;
    WORD (*ReadSectors)(WORD, DWORD, WORD, void*) = nullptr;

    // A failed ASSERT leaves only this function, not Load or the test, so the remaining names are
    // still looked up and each absent one is reported.
    template <typename F>
    void Find(F*& f, const char* name)
    {
        f = reinterpret_cast<F*>(dlsym(module, name));
        ASSERT_NE(f, nullptr) << name;
    }
    void Load()
    {
        std::string path = std::string(VX_BINARY_DIR) + "/lib/libThendrel.so";
        // The library's constructor function runs inside this call and tries the connection at
        // once. Anything it prints appears here, not at the later DllMain call.
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        Find(DllMain, "DllMain");
        Find(Eject, "GANTREL_Eject");
        Find(GetDiscSessionTrackInfo, "GANTREL_GetDiscSessionTrackInfo");
        Find(Play, "GANTREL_Play");
        Find(ReadLong, "GANTREL_ReadLong");
        Find(Resume, "GANTREL_Resume");
        Find(Seek, "GANTREL_Seek");
        Find(Stop, "GANTREL_Stop");
        Find(ReadSectors, "ReadSectorsFromCD");
        ASSERT_NE(dlsym(module, "thk_ThunkData32"), nullptr);
    }
    ~Exports()
    {
        if (module)
            dlclose(module);
    }
};

class ThunkReader : public ::testing::Test {
protected:
    // Both settings are process-wide and would carry over to the next test. An Exports local to a
    // test body is closed before this runs; one held by a fixture is closed after it.
    void TearDown() override
    {
        unsetenv("VEXMARA_WINDOWS");
        VxRegisterThunkPartner("Umbrast.DLL", nullptr, nullptr);
    }
};

TEST_F(ThunkReader, TheLoadFailsOffWindows95)
{
    unsetenv("VEXMARA_WINDOWS");
    // Capturing has to start before Load, because the message is written while the library is
    // being mapped.
    testing::internal::CaptureStderr();
    Exports x;
    x.Load();
    std::string said = testing::internal::GetCapturedStderr();
    // Returns the result stored at load time; the connection is not tried a second time.
    EXPECT_FALSE(x.DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_NE(said.find("In DllEntryPoint: thk_ThunkConnect32 ret FALSE"), std::string::npos);
    // Unbound, every call fails.
    EXPECT_NE(x.Eject('E'), 0u);
}

// The mastering program loads the library by its Windows name; the load stands or falls with
// the thunk connection, as on Windows.
TEST_F(ThunkReader, LoadByWindowsNameFollowsTheConnection)
{
    unsetenv("VEXMARA_WINDOWS");
    testing::internal::CaptureStderr();
    HMODULE refused = LoadLibraryA("Thendrel.DLL");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));

    // The second load can succeed only if the refused one was detached. With g_attached still set,
    // the entry point would repeat the stored FALSE.
    setenv("VEXMARA_WINDOWS", "95", 1);
    HMODULE module = LoadLibraryA("Thendrel.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "GANTREL_Eject"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ThunkReader, ExportsReachTheirFunctionsWithNarrowedArguments)
{
    setenv("VEXMARA_WINDOWS", "95", 1);
    // Registered before Load, since the library looks for its partner while it is being mapped.
    VxRegisterThunkPartner("Umbrast.DLL", "thk_ThunkData16", &g_partner);
    Exports x;
    x.Load();
    ASSERT_TRUE(x.DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));

    // Only the address matters in this test: Record never writes to the buffer.
    BYTE buffer[4 * 2352];
    READER_DISC_INFO info;
    // Builds the expected bytes low byte first: 0x45 becomes 45 00, and le32 turns 0x11223344 into
    // 44 33 22 11.
    auto le16 = [](std::vector<BYTE>& v, WORD w) {
        v.push_back(static_cast<BYTE>(w));
        v.push_back(static_cast<BYTE>(w >> 8));
    };
    auto le32 = [&](std::vector<BYTE>& v, DWORD d) {
        le16(v, LOWORD(d));
        le16(v, HIWORD(d));
    };
    struct Case {
        const char* name;
        std::function<DWORD()> call;
        WORD function;
        void* pointer;
        // Takes the segmented pointer as a parameter because its value is known only once the call
        // has been made.
        std::function<std::vector<BYTE>(SEGPTR)> args;
    };
    const Case cases[] = {
        {"eject", [&] { return x.Eject(0x45); }, UMBRAST_EJECT, nullptr,
         [&](SEGPTR) { std::vector<BYTE> v; le16(v, 0x45); return v; }},
        {"disc info", [&] { return x.GetDiscSessionTrackInfo(0x45, &info); }, UMBRAST_DISC_INFO, &info,
         [&](SEGPTR p) { std::vector<BYTE> v; le16(v, 0x45); le32(v, p); return v; }},
        {"play", [&] { return x.Play(0x44, 0x11223344, 0x55667788); }, UMBRAST_PLAY, nullptr,
         [&](SEGPTR) { std::vector<BYTE> v; le16(v, 0x44); le32(v, 0x11223344); le32(v, 0x55667788); return v; }},
        {"read long", [&] { return x.ReadLong(0x45, buffer, 0x1000, 4, 1); }, UMBRAST_READ_LONG, buffer,
         [&](SEGPTR p) { std::vector<BYTE> v; le16(v, 0x45); le32(v, p); le32(v, 0x1000); le16(v, 4); le16(v, 1); return v; }},
        // A 32-bit flag whose low word is 0 still asks for audio.
        {"read long, wide flag", [&] { return x.ReadLong(0x45, buffer, 7, 2, 0x10000); }, UMBRAST_READ_LONG, buffer,
         [&](SEGPTR p) { std::vector<BYTE> v; le16(v, 0x45); le32(v, p); le32(v, 7); le16(v, 2); le16(v, 1); return v; }},
        {"read long, data", [&] { return x.ReadLong(0x45, buffer, 7, 2, 0); }, UMBRAST_READ_LONG, buffer,
         [&](SEGPTR p) { std::vector<BYTE> v; le16(v, 0x45); le32(v, p); le32(v, 7); le16(v, 2); le16(v, 0); return v; }},
        {"resume", [&] { return x.Resume(0x46); }, UMBRAST_RESUME, nullptr,
         [&](SEGPTR) { std::vector<BYTE> v; le16(v, 0x46); return v; }},
        {"seek", [&] { return x.Seek(0x45, 0xDEADBEEF); }, UMBRAST_SEEK, nullptr,
         [&](SEGPTR) { std::vector<BYTE> v; le16(v, 0x45); le32(v, 0xDEADBEEF); return v; }},
        {"stop", [&] { return x.Stop(0x45); }, UMBRAST_STOP, nullptr,
         [&](SEGPTR) { std::vector<BYTE> v; le16(v, 0x45); return v; }},
    };
    for (const Case& c : cases) {
        g_expect = c.pointer;
        // This line makes the call and so refills g_seen; the checks after it read what the
        // partner has just recorded and must stay below.
        EXPECT_EQ(c.call(), 0x12340000u | c.function) << c.name;
        EXPECT_EQ(g_seen.function, c.function) << c.name;
        EXPECT_EQ(g_seen.args, c.args(g_seen.pointer)) << c.name;
        if (c.pointer) {
            EXPECT_TRUE(g_seen.mapped) << c.name;
            // Unmapped again after the call.
            EXPECT_EQ(MapSL(g_seen.pointer), nullptr) << c.name;
        }
    }

    // ReadSectorsFromCD gives only the low word of the result.
    g_expect = buffer;
    // The partner returns 0x12340007, of which 7 is left.
    EXPECT_EQ(x.ReadSectors(0x45, 16, 3, buffer), WORD(UMBRAST_READ_SECTORS));
    EXPECT_EQ(g_seen.function, UMBRAST_READ_SECTORS);
    std::vector<BYTE> want;
    le16(want, 0x45);
    le32(want, 16);
    le16(want, 3);
    // The pointer goes last here, while the long read sends it straight after the drive.
    le32(want, g_seen.pointer);
    EXPECT_EQ(g_seen.args, want);
    EXPECT_TRUE(g_seen.mapped);

    // A null record goes as a null pointer.
    g_expect = nullptr;
    x.GetDiscSessionTrackInfo(0x45, nullptr);
    EXPECT_EQ(g_seen.pointer, 0u);
    // A 2-byte drive and a 4-byte pointer: the null pointer still takes its full place.
    EXPECT_EQ(g_seen.args.size(), 6u);
}

// The stand-in of the 16-bit library, driving the emulated reader that the drive letter names.
class ThunkReaderOnTheBus : public ThunkReader {
protected:
    // The library is loaded last, so that the Windows version and the bus are in place when its
    // constructor function connects.
    void SetUp() override
    {
        setenv("VEXMARA_WINDOWS", "95", 1);
        dir_ = vxtest::Folder("thunk");
        iso_ = vxtest::MakeIso(dir_, "data", 200000);
        // Length of the data track in blocks, from which the start of the audio track is worked
        // out below.
        blocks_ = FileBlocks(iso_);
        pcm_ = MakeTone(dir_, "song", 300, 550);
        vxtest::WriteFile(dir_ + "/mixed.cue", "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n"
                                               "    INDEX 01 00:00:00\nFILE \"song.wav\" WAVE\n  TRACK 02 AUDIO\n"
                                               "    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");
        // A drive that reports no ANSI version, as the thunk path serves them, with the same
        // model at the same target on the first adapter but without a letter of its own.
        WriteBus("[adapter 0]\n[target 0:3]\nkind = cdrom\nvendor = NEC\nproduct = CD-ROM DRIVE:501\n"
                 "[adapter 1]\n[target 1:3]\nkind = cdrom\nvendor = TOSHIBA\nproduct = CD-ROM XM-3401TA\n"
                 "ansi = 0\ndrive-letter = E\ntray = " + dir_ + "/mixed.cue\n");
        Settle(1, 3);
        x_.Load();
    }

    std::string dir_, iso_;
    DWORD blocks_ = 0;
    std::vector<uint8_t> pcm_;
    Exports x_;
};

TEST_F(ThunkReaderOnTheBus, DiscInformationAndReadsThroughTheDriveLetter)
{
    ASSERT_TRUE(x_.DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
    bool listed = false;
    // Checks first that the letter E belongs to the Toshiba drive at target 3; otherwise the
    // results below would say nothing about the lookup by letter.
    for (const auto& e : VxScsiEnumList())
        listed |= e.driveLetter == "E" && e.manufacturer == "TOSHIBA" && e.target == 3;
    ASSERT_TRUE(listed);

    READER_DISC_INFO viaThunk, direct;
    EXPECT_EQ(x_.GetDiscSessionTrackInfo('E', &viaThunk), 0u);
    SRB_ExecSCSICmd srb;
    // The same request sent straight to adapter 1, target 3. Equal bytes show that the letter led
    // to that drive and that the record came back through the thunk intact.
    ASSERT_EQ(QLX_GetDiscSessionTrackInfo(&srb, 1, 3, 0, &direct, 0, nullptr, nullptr), DWORD(SS_COMP));
    EXPECT_EQ(std::memcmp(&viaThunk, &direct, sizeof direct), 0);
    EXPECT_EQ(viaThunk.bTrackEntries, 2);
    // Track 2 starts after the data track and its two-second pregap, 2 * 75 = 150 blocks. The
    // unary plus makes a plain value, so the macro does not bind a reference to the field.
    EXPECT_EQ(+viaThunk.tracks[1].dwStart, blocks_ + 150);
    // The letter in lower case names the same drive.
    EXPECT_EQ(x_.GetDiscSessionTrackInfo('e', &viaThunk), 0u);

    std::vector<uint8_t> image = vxtest::ReadFile(iso_);
    std::vector<uint8_t> buf(10 * 2352);
    EXPECT_EQ(x_.ReadLong('E', buf.data(), 16, 10, 0), 0u);
    // A data read delivers 2048 bytes a block, so only the first 20480 bytes of the buffer are
    // compared. Block 16 starts at byte 32768 of the image.
    EXPECT_EQ(Slice(buf, 0, 10 * 2048), Slice(image, 16 * 2048, 10 * 2048));
    // Starts 20 blocks into the audio track, where each block is 2352 bytes, so the samples are
    // expected from byte 47040 of the song.
    EXPECT_EQ(x_.ReadLong('E', buf.data(), blocks_ + 150 + 20, 10, 1), 0u);
    EXPECT_EQ(buf, Slice(pcm_, 20 * 2352, 10 * 2352));
    std::vector<uint8_t> sectors(3 * 2048);
    EXPECT_EQ(x_.ReadSectors('E', 17, 3, sectors.data()), 0);
    EXPECT_EQ(sectors, Slice(image, 17 * 2048, 3 * 2048));

    // Drops the commands of the reads above, so the counts below cover only what follows.
    ClearLog(1, 3);
    EXPECT_EQ(x_.Play('E', blocks_ + 150, 100), 0u);
    EXPECT_EQ(x_.Seek('E', 20), 0u);
    EXPECT_EQ(x_.Stop('E'), 0u);
    auto log = Log(1, 3);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(Count(1, 3, 0x45), 1u);
    auto play = Device(1, 3)->Log().EntriesFor(0x45);
    ASSERT_EQ(play.size(), 1u);
    // The command holds the start block as four big-endian bytes from byte 2 and the length as two
    // from byte 7.
    EXPECT_EQ(GetBigEndian32(play[0].cdb.data() + 2), blocks_ + 150);
    EXPECT_EQ(GetBigEndian16(play[0].cdb.data() + 7), 100);
    // A play longer than 16 bits of blocks goes by its times (this disc is shorter: refused).
    EXPECT_NE(x_.Play('E', 0, 70000), 0u);
    // Times run at 75 blocks a second and block 0 lies at 150, so the end is 0 + 70000 + 150 =
    // 70150, or 15 * 4500 + 35 * 75 + 25. The command is logged although the drive refuses it.
    auto msf = Device(1, 3)->Log().EntriesFor(0x47);
    ASSERT_EQ(msf.size(), 1u);
    // 00:02:00 to 15:35:25 (70150 blocks).
    EXPECT_EQ(std::vector<uint8_t>(msf[0].cdb.begin() + 3, msf[0].cdb.begin() + 9),
              (std::vector<uint8_t>{0, 2, 0, 15, 35, 25}));
    // Ejecting comes after all calls that need the disc, and the open tray is what makes the last
    // disc information call fail.
    EXPECT_EQ(x_.Eject('E'), 0u);
    EXPECT_TRUE(Device(1, 3)->TrayIsOpen());

    // A letter that names no CD-ROM drive, and a walk of an open tray, are failures.
    TestClock clock;
    EXPECT_NE(x_.Eject('Q'), 0u);
    EXPECT_NE(x_.GetDiscSessionTrackInfo('E', &viaThunk), 0u);
}

} // namespace
