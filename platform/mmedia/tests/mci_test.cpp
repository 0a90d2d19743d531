/*
 * Drives the waveform device through mciSendCommandA and checks both the command it would start
 * and a process it does start. The first test records the player's argument vector through the
 * hook, the second puts a shell script named play first on PATH and watches it begin and end, and
 * the third goes through error codes and their texts. The tests share one wave file, which sox
 * makes in the scratch folder. A hook left set would keep the second test from starting a process,
 * so the first test removes it after its last command.
 */
#include "platform/mmedia/mmsystem.h"
#include "platform/mmedia/mmtesthooks.h"
#include "mmtestutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace mmtest;

namespace {

std::string MakeWave()
{
    // The file is made once and then reused, even from an earlier run, as only its existence is
    // checked.
    auto p = ScratchDir() / "play.wav";
    if (!std::filesystem::exists(p)) {
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so does
        // not compile in a function that returns a string.
        EXPECT_EQ(Run({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", p.string(), "synth", "0.2", "sine", "440"}), 0);
    }
    return p.string();
}

MCIERROR OpenWave(const std::string& path, MCIDEVICEID& id)
{
    MCI_OPEN_PARMSA open{};
    // With MCI_OPEN_TYPE_ID this field holds a numeric device id in the place of a string pointer,
    // so it must not be read as text.
    open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(MCI_DEVTYPE_WAVEFORM_AUDIO));
    open.lpstrElementName = path.c_str();
    MCIERROR err = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_WAIT,
                                   reinterpret_cast<DWORD_PTR>(&open));
    id = open.wDeviceID;
    return err;
}

// PATH for the duration of a test.
struct PathOverride {
    std::string saved;
    explicit PathOverride(const std::string& value)
    {
        const char* old = std::getenv("PATH");
        // Copied into a string, since the setenv below may invalidate the pointer that getenv
        // gave.
        saved = old ? old : "";
        setenv("PATH", value.c_str(), 1);
    }
    ~PathOverride() { setenv("PATH", saved.c_str(), 1); }
};

} // namespace

TEST(Mci, PlayHandsTheFileToThePlayer)
{
    std::string path = MakeWave();
    std::vector<std::vector<std::string>> calls;
    VxMciSetPlayerHook([&](const std::vector<std::string>& argv) {
        calls.push_back(argv);
        return 0;
    });
    MCIDEVICEID id = 0;
    ASSERT_EQ(OpenWave(path, id), 0u);
    EXPECT_NE(id, 0u);
    MCI_PLAY_PARMS play{};
    EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)), 0u);
    // Positions are in milliseconds: 1500 becomes "1.500" and 2250 becomes "=2.250" below. The
    // equals sign makes sox take the second number as a position from the start of the audio, not
    // as a length after the first.
    play.dwFrom = 1500;
    play.dwTo = 2250;
    EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play)), 0u);
    MCI_GENERIC_PARMS generic{};
    EXPECT_EQ(mciSendCommandA(id, MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&generic)), 0u);
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&generic)), 0u);
    // The hook holds a reference to the local calls vector, so it must be gone before this test
    // returns.
    VxMciSetPlayerHook(nullptr);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"play", "-q", path}));
    EXPECT_EQ(calls[1], (std::vector<std::string>{"play", "-q", path, "trim", "1.500", "=2.250"}));
    // The device is gone after the close.
    EXPECT_EQ(mciSendCommandA(id, MCI_STOP, MCI_WAIT, 0), (MCIERROR)MCIERR_INVALID_DEVICE_ID);
}

TEST(Mci, StartsAndStopsAPlayerProcess)
{
    // A stand-in player that notes its arguments and plays for a long time.
    auto bin = ScratchDir() / "bin";
    std::filesystem::create_directories(bin);
    auto log = ScratchDir() / "player.log";
    {
        // The inner block closes the stream, so the script is complete and no longer open for
        // writing when it is run.
        std::ofstream s(bin / "play");
        // With exec the sleep takes over the shell's process id, so ending the player ends the
        // sleep too and leaves no child behind.
        s << "#!/bin/sh\necho \"$@\" > '" << log.string() << "'\nexec sleep 30\n";
    }
    std::filesystem::permissions(bin / "play", std::filesystem::perms::owner_all);
    PathOverride path(bin.string() + ":/usr/bin:/bin");

    std::string wave = MakeWave();
    MCIDEVICEID id = 0;
    ASSERT_EQ(OpenWave(wave, id), 0u);
    MCI_PLAY_PARMS play{};
    ASSERT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)), 0u);
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_MODE;
    ASSERT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)), 0u);
    EXPECT_EQ(status.dwReturn, (DWORD_PTR)MCI_MODE_PLAY);
    // Waits up to 200 times 10 ms, 2 seconds, for the script to reach its log; a stop sent sooner
    // could end it before it writes.
    for (int i = 0; i < 200 && !std::filesystem::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mciSendCommandA(id, MCI_STOP, MCI_WAIT, 0), 0u);
    // The limit of 10 seconds is well below the script's 30, so a stop that merely waits for the
    // player to finish fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)), 0u);
    EXPECT_EQ(status.dwReturn, (DWORD_PTR)MCI_MODE_STOP);
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0), 0u);
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "-q " + wave);
}

TEST(Mci, ErrorsAreCleanAndHaveTexts)
{
    std::string wave = MakeWave();
    MCIDEVICEID id = 0;
    EXPECT_EQ(OpenWave((ScratchDir() / "none.wav").string(), id), (MCIERROR)MCIERR_FILE_NOT_FOUND);
    auto junk = ScratchDir() / "junk.wav";
    WriteAll(junk, {'n', 'o', 't', ' ', 'r', 'i', 'f', 'f'});
    EXPECT_EQ(OpenWave(junk.string(), id), (MCIERROR)MCIERR_INVALID_FILE);
    EXPECT_EQ(mciSendCommandA(77, MCI_PLAY, 0, 0), (MCIERROR)MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT, 0), (MCIERROR)MCIERR_NULL_PARAMETER_BLOCK);

    {
        // No player installed: the play fails with a text that says what to install.
        auto empty = ScratchDir() / "emptybin";
        std::filesystem::create_directories(empty);
        // The wave file was made above, before this point, because sox could not be found on this
        // PATH either.
        PathOverride path(empty.string());
        ASSERT_EQ(OpenWave(wave, id), 0u);
        MCI_PLAY_PARMS play{};
        MCIERROR err = mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
        EXPECT_EQ(err, (MCIERROR)MCIERR_WAVE_OUTPUTSUNSUITABLE);
        char text[256];
        EXPECT_TRUE(mciGetErrorStringA(err, text, sizeof text));
        EXPECT_NE(std::string(text).find("play"), std::string::npos);
        EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0), 0u);
    }
    char small[8];
    EXPECT_TRUE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, small, sizeof small));
    // Eight bytes hold seven characters and the terminator, so the text is cut after the space.
    EXPECT_EQ(std::string(small), "Cannot ");
    // The "x" shows that an unknown code also empties the buffer, besides returning FALSE.
    char text[64] = "x";
    EXPECT_FALSE(mciGetErrorStringA(12345, text, sizeof text));
    EXPECT_EQ(text[0], '\0');
}
