/*
 * Checks the chunk reader and writer behind the mmio calls against files made or read by sox and
 * against bytes laid out by hand. Reading tests open a file, descend into the RIFF chunk and then
 * search for chunks inside it, with the RIFF's MMCKINFO as the parent that bounds the search.
 * Writing tests create chunks from the outside in and ascend from the inside out, because the
 * ascend settles a chunk's size, and then compare the file's bytes. Failure tests cover missing
 * chunks, files that cannot be opened, a pipe and sizes that run past the end.
 */
#include "platform/mmedia/mmsystem.h"
#include "mmtestutil.h"
#include "cmake/vxtest_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using namespace mmtest;

namespace {

const FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
// Chunk codes have four characters, so a shorter name such as this one is filled up with a space.
const FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
const FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');

std::string MakeSine(const char* name, const std::vector<std::string>& options, const char* seconds = "0.1")
{
    auto p = ScratchDir() / name;
    std::vector<std::string> argv = {"sox", "-n"};
    // sox applies format options to the file named after them, so they have to come before the
    // output path.
    argv.insert(argv.end(), options.begin(), options.end());
    for (const char* word : {p.c_str(), "synth", seconds, "sine", "440"})
        argv.push_back(word);
    EXPECT_EQ(Run(argv), 0) << "sox making " << name;
    return p.string();
}

} // namespace

TEST(Mmio, ReadsSoxWaveChunks)
{
    std::string path = MakeSine("read.wav", {"-r", "44100", "-b", "16", "-c", "2", "-e", "signed-integer"}, "1");
    HMMIO h = mmioOpenA(path.data(), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{}, fmt{}, data{};
    riff.fccType = kWave;
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), 0u);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    // The data of a chunk starts after its code and size, 4 + 4 bytes; for a RIFF chunk the form
    // type at offset 8 already counts as data.
    EXPECT_EQ(riff.dwDataOffset, 8u);
    fmt.ckid = kFmt;
    ASSERT_EQ(mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK), 0u);
    PCMWAVEFORMAT pcm{};
    ASSERT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(&pcm), sizeof pcm), 16);
    EXPECT_EQ(pcm.wf.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(pcm.wf.nChannels, 2);
    EXPECT_EQ(pcm.wf.nSamplesPerSec, 44100u);
    EXPECT_EQ(pcm.wBitsPerSample, 16);
    // Leaves the fmt chunk, so that the next search starts at the chunk after it.
    ASSERT_EQ(mmioAscend(h, &fmt, 0), 0u);
    data.ckid = kData;
    ASSERT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), 0u);
    // One second of 44100 frames, each with 2 channels of 2 bytes, gives 176400 bytes.
    EXPECT_EQ(data.cksize, 44100u * 4);
    // The data offset plus the size reaches the end of the file sox wrote.
    EXPECT_EQ(data.dwDataOffset + data.cksize, static_cast<DWORD>(std::filesystem::file_size(path)));
    std::vector<char> buf(100);
    EXPECT_EQ(mmioRead(h, buf.data(), 100), 100);
    EXPECT_EQ(mmioClose(h, 0), 0u);
}

TEST(Mmio, SearchesFailCleanly)
{
    std::string path = MakeSine("search.wav", {"-r", "8000", "-b", "8", "-c", "1"});
    HMMIO h = mmioOpenA(path.data(), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{}, ck{};
    riff.fccType = mmioFOURCC('A', 'V', 'I', ' ');
    EXPECT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), (MMRESULT)MMIOERR_CHUNKNOTFOUND);
    // The failed search has read on through the file, so the next one starts again from the
    // beginning.
    mmioSeek(h, 0, SEEK_SET);
    riff.fccType = kWave;
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), 0u);
    ck.ckid = mmioFOURCC('z', 'z', 'z', 'z');
    EXPECT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), (MMRESULT)MMIOERR_CHUNKNOTFOUND);
    mmioClose(h, 0);

    // A null handle alone does not tell why an open failed; the reason comes back in wErrorRet
    // when an MMIOINFO is passed.
    MMIOINFO info{};
    std::string missing = (ScratchDir() / "missing.wav").string();
    EXPECT_EQ(mmioOpenA(missing.data(), &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, (UINT)MMIOERR_FILENOTFOUND);
    // A directory can be opened for reading on POSIX systems, so its refusal is checked apart from
    // that of a missing file.
    std::string dir = ScratchDir().string();
    EXPECT_EQ(mmioOpenA(dir.data(), &info, MMIO_READ), nullptr);
}

// A pipe in place of a WAVE file fails the open at once in every mode; each open runs in a child
// with a time-out, so an open that waits again fails the test rather than hanging it.
TEST(Mmio, APipeIsRefusedWithoutWaiting)
{
    std::string pipe = (ScratchDir() / "pipe.wav").string();
    // mkfifo fails if the name exists, and an earlier run leaves its pipe behind.
    std::filesystem::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    // A plain open of a pipe for reading waits for a writer, and one for writing waits for a
    // reader. No other end is opened here, so such an open would not return.
    for (DWORD mode : {DWORD(MMIO_READ), DWORD(MMIO_WRITE), DWORD(MMIO_READWRITE), DWORD(MMIO_CREATE | MMIO_WRITE)}) {
        int rc = vxtest::RunInChild(
            [&](std::string*) {
                MMIOINFO info{};
                HMMIO h = mmioOpenA(pipe.data(), &info, mode);
                // The child boils the handle and the error code down to 0 or 1, which leaves
                // kTimedOut to mark an open that hangs.
                return h == nullptr && info.wErrorRet == MMIOERR_CANNOTOPEN ? 0 : 1;
            },
            10000);
        EXPECT_EQ(rc, 0) << "mode " << mode << (rc == vxtest::kTimedOut ? ": the open hangs" : "");
    }
}

TEST(Mmio, HostileChunkSizesStayInsideTheFile)
{
    // A RIFF header that claims 4 GiB and a chunk whose size runs far past the end.
    std::vector<unsigned char> bytes = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E',
                                        'j', 'u', 'n', 'k', 0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
    // The junk chunk declares 0x7FFFFFF0 bytes, but 4 follow in a file of 24. The search for fmt
    // must step over junk, so it has to stop at the real end and report that nothing was found.
    auto p = ScratchDir() / "hostile.wav";
    WriteAll(p, bytes);
    std::string path = p.string();
    HMMIO h = mmioOpenA(path.data(), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{}, ck{};
    riff.fccType = kWave;
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), 0u);
    ck.ckid = kFmt;
    EXPECT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), (MMRESULT)MMIOERR_CHUNKNOTFOUND);
    mmioClose(h, 0);
}

TEST(Mmio, WritesAWaveFileThatSoxReads)
{
    auto p = ScratchDir() / "written.wav";
    std::string path = p.string();
    HMMIO h = mmioOpenA(path.data(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{}, fmt{}, data{};
    riff.fccType = kWave;
    // The RIFF size is not known yet; the ascend near the end of the writing fills it in.
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), 0u);
    fmt.ckid = kFmt;
    fmt.cksize = 16;
    ASSERT_EQ(mmioCreateChunk(h, &fmt, 0), 0u);
    // A frame is 2 channels of 2 bytes, so the block size is 4 and the byte rate 44100 * 4 =
    // 176400.
    PCMWAVEFORMAT pcm{{WAVE_FORMAT_PCM, 2, 44100, 176400, 4}, 16};
    ASSERT_EQ(mmioWrite(h, reinterpret_cast<const char*>(&pcm), 16), 16);
    ASSERT_EQ(mmioAscend(h, &fmt, 0), 0u);
    // The data chunk is declared larger than what follows; ascending sets the size written.
    data.ckid = kData;
    // Declares 23520 bytes, while the loop below writes 3 * 2352 = 7056, the size that must end up
    // in the header.
    data.cksize = 10 * 2352;
    ASSERT_EQ(mmioCreateChunk(h, &data, 0), 0u);
    std::vector<char> sector(2352, 0x11);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(mmioWrite(h, sector.data(), 2352), 2352);
    ASSERT_EQ(mmioAscend(h, &data, 0), 0u);
    EXPECT_EQ(data.cksize, 3u * 2352);
    ASSERT_EQ(mmioAscend(h, &riff, 0), 0u);
    // The file was opened with a buffer, so its bytes are compared only after the close.
    ASSERT_EQ(mmioClose(h, 0), 0u);

    auto bytes = ReadAll(p);
    // The 44 bytes are the RIFF header with its form type (12), the fmt header and data (8 + 16)
    // and the data header (8).
    ASSERT_EQ(bytes.size(), 44u + 3 * 2352);
    auto le32 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24; };
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(4), static_cast<int>(bytes.size() - 8));
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(16), 16);
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
    EXPECT_EQ(le32(40), 3 * 2352);
    // soxi -s counts samples per channel, so 7056 bytes at 4 bytes a frame give 1764.
    EXPECT_EQ(Capture({"soxi", "-s", path}), std::to_string(3 * 2352 / 4));
    EXPECT_EQ(Capture({"soxi", "-r", path}), "44100");
    EXPECT_EQ(Capture({"soxi", "-c", path}), "2");
}

TEST(Mmio, OddChunkIsPaddedAndReadOnlyRefusesWrites)
{
    auto p = ScratchDir() / "odd.riff";
    std::string path = p.string();
    HMMIO h = mmioOpenA(path.data(), nullptr, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{}, ck{};
    riff.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), 0u);
    ck.ckid = mmioFOURCC('o', 'd', 'd', ' ');
    ASSERT_EQ(mmioCreateChunk(h, &ck, 0), 0u);
    ASSERT_EQ(mmioWrite(h, "abc", 3), 3);
    // Three bytes of data end at an odd offset, so the ascend adds a zero byte. The chunk's own
    // size stays 3, but the RIFF size counts the pad: 4 + 8 + 3 + 1 = 16.
    ASSERT_EQ(mmioAscend(h, &ck, 0), 0u);
    ASSERT_EQ(mmioAscend(h, &riff, 0), 0u);
    mmioClose(h, 0);
    auto bytes = ReadAll(p);
    ASSERT_EQ(bytes.size(), 12u + 8 + 4);
    EXPECT_EQ(bytes[4], 16);   // "TEST" + header + 3 bytes + pad
    EXPECT_EQ(bytes[16], 3);
    EXPECT_EQ(bytes[23], 0);

    h = mmioOpenA(path.data(), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mmioWrite(h, "x", 1), -1);
    MMCKINFO nc{};
    // Creating a chunk writes a header, so a handle opened for reading must refuse it as it
    // refuses mmioWrite.
    EXPECT_NE(mmioCreateChunk(h, &nc, MMIO_CREATERIFF), 0u);
    mmioClose(h, 0);
}
