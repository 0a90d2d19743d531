/*
 * Runs CWaveFile over real files on disk and checks its result codes, format text and data sizes.
 * The valid files come from the external sox program, which must be installed. The broken ones are
 * made by loading a valid file into memory, cutting or patching its bytes and writing it back
 * under another name. Those edits rely on a plain 44-byte header: 12 bytes of RIFF header, 24 of
 * format chunk and 8 of data chunk header.
 */
#include "ModelTestUtil.h"
#include "mastering/model/WaveFile.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

std::string Sox(const std::filesystem::path& dir, const char* name, const std::string& options, const char* length)
{
    auto p = dir / name;
    // The quotes keep a path with spaces together as one argument.
    std::string cmd = "sox -n " + options + " '" + p.string() + "' synth " + length + " sine 440";
    // An ASSERT cannot be used here, as it needs a function that returns void.
    EXPECT_EQ(Run(cmd), 0) << cmd;
    return p.string();
}

void PutLE32(std::vector<char>& b, size_t at, uint32_t v)
{
    // RIFF sizes are stored low byte first, and the shifts give that order on any host.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<char>& b)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(b.data(), static_cast<std::streamsize>(b.size()));
}

} // namespace

TEST(WaveFile, SoxFilesGiveTheResultCodes)
{
    auto dir = Scratch("wave");
    // A null text skips the check of the description. The 44000 Hz case passes as CD audio, so the
    // rate need not be exactly 44100.
    struct Case {
        const char* name;
        std::string options;
        int check;
        const char* text;
    } cases[] = {
        {"cd.wav", "-r 44100 -b 16 -c 2 -e signed-integer", WAVE_OK, "44.1 kHz, 16 bit per sample, stereo"},
        {"mono.wav", "-r 44100 -b 16 -c 1 -e signed-integer", WAVE_NOT_CD_AUDIO, "44.1 kHz, 16 bit per sample, mono"},
        {"48k.wav", "-r 48000 -b 16 -c 2 -e signed-integer", WAVE_NOT_CD_AUDIO, "48.0 kHz, 16 bit per sample, stereo"},
        {"8bit.wav", "-r 44100 -b 8 -c 2 -e unsigned-integer", WAVE_NOT_CD_AUDIO, "44.1 kHz, 8 bit per sample, stereo"},
        {"adpcm.wav", "-r 44100 -c 2 -e ima-adpcm", WAVE_NOT_CD_AUDIO, "44.1 kHz, 4 bit per sample, stereo"},
        {"44k.wav", "-r 44000 -b 16 -c 2 -e signed-integer", WAVE_OK, "44.0 kHz, 16 bit per sample, stereo"},
        // CD audio has two channels, exactly.
        {"quad.wav", "-r 44100 -b 16 -c 4 -e signed-integer", WAVE_NOT_CD_AUDIO, nullptr},
    };
    // One object serves all the files, so nothing of one result may leak into the next.
    CWaveFile wave;
    for (const auto& c : cases) {
        std::string path = Sox(dir, c.name, c.options, "0.5");
        EXPECT_EQ(wave.CheckFormat(path.c_str()), c.check) << c.name;
        if (c.text) {
            // The description is appended to the caller's text, and it is available even for
            // formats that CheckFormat turns down.
            CString text = "Format: ";
            EXPECT_EQ(wave.GetFormatText(path.c_str(), text), WAVE_OK) << c.name;
            EXPECT_EQ(std::string(text), std::string("Format: ") + c.text) << c.name;
        }
    }
    PCMWAVEFORMAT fmt;
    DWORD size = 1;
    EXPECT_EQ(wave.GetFormatInfo((dir / "adpcm.wav").string().c_str(), &fmt, &size), WAVE_OK);
    EXPECT_EQ(fmt.wf.wFormatTag, WAVE_FORMAT_IMA_ADPCM);
}

TEST(WaveFile, DataSizesAndBrokenFiles)
{
    auto dir = Scratch("wave2");
    CWaveFile wave;
    // 450 sectors of 2352 bytes = 264600 stereo frames = 6 seconds.
    std::string cd = Sox(dir, "six.wav", "-r 44100 -b 16 -c 2 -e signed-integer", "6");
    PCMWAVEFORMAT fmt;
    DWORD size = 0;
    // The rest of the test cuts up this file, so there is no point in going on without it.
    ASSERT_EQ(wave.GetFormatInfo(cd.c_str(), &fmt, &size), WAVE_OK);
    // 6 seconds of 44100 frames at 4 bytes each.
    EXPECT_EQ(size, 1058400u);
    EXPECT_EQ(fmt.wf.nChannels, 2);

    // Cut off in the middle of its data: the size is what the file still holds.
    auto bytes = ReadBytes(cd);
    std::string cut = (dir / "cut.wav").string();
    // The header still announces 1058400 bytes, but just 1000 follow it.
    WriteBytes(cut, std::vector<char>(bytes.begin(), bytes.begin() + 44 + 1000));
    EXPECT_EQ(wave.CheckFormat(cut.c_str()), WAVE_OK);
    EXPECT_EQ(wave.GetFormatInfo(cut.c_str(), &fmt, &size), WAVE_OK);
    EXPECT_EQ(size, 1000u);
    // Cut off inside the format chunk, and inside the RIFF header.
    std::string cutFmt = (dir / "cutfmt.wav").string();
    // 30 bytes end after 10 of the 16 bytes of format data.
    WriteBytes(cutFmt, std::vector<char>(bytes.begin(), bytes.begin() + 30));
    EXPECT_EQ(wave.CheckFormat(cutFmt.c_str()), WAVE_BAD_FORMAT_CHUNK);
    std::string cutRiff = (dir / "cutriff.wav").string();
    // 10 bytes end in the middle of the form type, which starts at offset 8.
    WriteBytes(cutRiff, std::vector<char>(bytes.begin(), bytes.begin() + 10));
    EXPECT_EQ(wave.CheckFormat(cutRiff.c_str()), WAVE_NOT_RIFF_WAVE);

    // A "fmt " chunk of 14 bytes.
    std::vector<char> shortFmt(bytes.begin(), bytes.begin() + 44 + 400);
    // The chunk size is at offset 16. Removing bytes 34 and 35, the bits per sample, makes the
    // chunk really 14 bytes long, so the data chunk still follows it directly.
    PutLE32(shortFmt, 16, 14);
    shortFmt.erase(shortFmt.begin() + 34, shortFmt.begin() + 36);
    // The RIFF size leaves out its own 8-byte header.
    PutLE32(shortFmt, 4, static_cast<uint32_t>(shortFmt.size() - 8));
    std::string fmt14 = (dir / "fmt14.wav").string();
    WriteBytes(fmt14, shortFmt);
    EXPECT_EQ(wave.CheckFormat(fmt14.c_str()), WAVE_BAD_FORMAT_CHUNK);

    // The "data" chunk before the "fmt " chunk: the format check passes, the size is not found.
    std::vector<char> swapped(bytes.begin(), bytes.begin() + 12);
    // 8 bytes of chunk header and 400 of samples, whose size is then patched to match.
    std::vector<char> data(bytes.begin() + 36, bytes.begin() + 44 + 400);
    PutLE32(data, 4, 400);
    swapped.insert(swapped.end(), data.begin(), data.end());
    swapped.insert(swapped.end(), bytes.begin() + 12, bytes.begin() + 36);
    PutLE32(swapped, 4, static_cast<uint32_t>(swapped.size() - 8));
    std::string swappedPath = (dir / "swapped.wav").string();
    WriteBytes(swappedPath, swapped);
    EXPECT_EQ(wave.CheckFormat(swappedPath.c_str()), WAVE_OK);
    EXPECT_EQ(wave.GetFormatInfo(swappedPath.c_str(), &fmt, &size), WAVE_BAD_FORMAT_CHUNK);

    // Plain PCM in four channels is not CD audio either.
    std::vector<char> four = bytes;
    // Offset 22 is the low byte of the channel count. The other format fields still describe
    // stereo, so the count alone must decide.
    four[22] = 4;
    std::string fourPath = (dir / "four.wav").string();
    WriteBytes(fourPath, four);
    EXPECT_EQ(wave.CheckFormat(fourPath.c_str()), WAVE_NOT_CD_AUDIO);

    // Not a WAVE form at all, and no file.
    std::vector<char> avi = bytes;
    // The file stays a RIFF file, and just its form type changes.
    std::memcpy(avi.data() + 8, "AVI ", 4);
    std::string aviPath = (dir / "movie.avi").string();
    WriteBytes(aviPath, avi);
    EXPECT_EQ(wave.CheckFormat(aviPath.c_str()), WAVE_NOT_RIFF_WAVE);
    EXPECT_EQ(wave.CheckFormat((dir / "missing.wav").string().c_str()), WAVE_CANNOT_OPEN);
    CString untouched = "same";
    EXPECT_EQ(wave.GetFormatText(aviPath.c_str(), untouched), WAVE_NOT_RIFF_WAVE);
    // A failed call leaves the caller's text as it was.
    EXPECT_EQ(std::string(untouched), "same");
}
