// Whole runs on the emulated recorders: every CD kind, track-at-once on each family and
// disc-at-once where the family has it; the written disc taken out and read back by isoinfo,
// xorriso and pycdlib beside the real image of the same layout, the audio tracks beside their
// WAVE sources as sox reads them.
#include "WritingTestUtil.h"

using namespace wtest;

namespace {

// The parameter of one run: the recorder and the write method it is given. The tests read it
// through GetParam, and name becomes both the suffix of the test name and the text in failure
// output.
struct Way {
    const char* name;
    BYTE target;
    BYTE method;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Way;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const Way& w, std::ostream* os)
{
    *os << w.name;
}

class Runs : public WritingTest, public ::testing::WithParamInterface<Way> {
protected:
    void SetUp() override
    {
        WritingTest::SetUp();
        // A default kind for the data tests. The audio and mixed tests call NewImage again, and
        // they do so before they add content.
        doc.NewImage(CDTYPE_DATA);
    }

    // A tree of folders and files of several sizes, small and large.
    void DataLayout(BYTE names, BYTE sectors)
    {
        doc.m_nFileNameOption = names;
        doc.m_nSectorMode = sectors;
        SetVolume(doc, "WRITTEN");
        // The sizes try the edges of a 2048-byte block: 0 bytes needs none, 2049 is one byte past
        // a block, 150 * 1024 fills exactly 75, and 700 * 1024 + 5 leaves 5 bytes in block 351.
        WriteData(src / "tree" / "DOCS" / "NOTES.TXT", 3000, 1);
        WriteData(src / "tree" / "DOCS" / "EMPTY.TXT", 0, 2);
        WriteData(src / "tree" / "DOCS" / "DEEP" / "ODD.BIN", 2049, 3);
        WriteData(src / "tree" / "BIG.BIN", 700 * 1024 + 5, 4);
        WriteData(src / "tree" / "MEDIUM.DAT", 150 * 1024, 5);
        // The loop names top-level entries alone; DEEP and the files in DOCS come in with their
        // folder.
        for (const auto& e : {"DOCS", "BIG.BIN", "MEDIUM.DAT"}) {
            const fs::path p = src / "tree" / e;
            if (fs::is_directory(p))
                AddTreeFromDisk(doc, p);
            else
                AddFromDisk(doc, p);
        }
    }

    // A failed ASSERT here leaves this helper but not the calling test, which then goes on with
    // the waves gathered so far.
    void Waves(int n)
    {
        for (int i = 0; i < n; ++i) {
            // The numbers change with i, 320 and 440 and then 397 and 550, so that the tracks do
            // not share one source.
            const fs::path w = MakeWave(src, "track" + std::to_string(i), 320 + 77 * i, 440 + 110 * i);
            waves.push_back(w);
            ASSERT_TRUE(AddWave(doc, w));
        }
    }

    // The real image of the layout, as its 2048-byte blocks.
    fs::path RealImage()
    {
        const fs::path image = out / "real.iso";
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(doc.CreateRealImage(image.string().c_str()), 0) << testing::PrintToString(Messages());
        // An XA image carries subheaders, which are stripped into a second file so that the
        // comparison has plain 2048-byte blocks on both sides.
        if (doc.m_nSectorMode == SECTORS_XA) {
            const Bytes plain = StripSubheaders(ReadBytes(image));
            std::ofstream f(out / "real2048.iso", std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
            return out / "real2048.iso";
        }
        return image;
    }

    // Runs the layout on the way, takes the disc out and compares it with the layout.
    void WriteAndCompare(int dataTracks)
    {
        // The disc is exported once and checked in track order: the data track if there is one,
        // then the waves in the order they were added. dataTracks acts as a flag, so values above
        // 1 would still check one data track.
        const Way& w = GetParam();
        const int r = Make(doc, w.target, WRITEMODE_WRITE, w.method, TRUE, FALSE);
        ASSERT_EQ(r, 0) << testing::PrintToString(Messages());
        EXPECT_TRUE(TempFolderEmpty());
        const fs::path taken = out / "disc";
        const auto files = ExportTray(w.target, taken);
        auto disc = TrayDisc(w.target);
        ASSERT_TRUE(disc);
        EXPECT_NE(disc->state, vx::dev::DiscState::Blank);
        int track = 1;
        if (dataTracks) {
            ASSERT_FALSE(files.empty());
            EXPECT_EQ(files[0], "track01.iso");
            const fs::path real = RealImage();
            EXPECT_EQ(SameFileSystem(taken / "track01.iso", real), "");
            ++track;
        }
        for (const fs::path& wav : waves) {
            char name[32];
            std::snprintf(name, sizeof name, "track%02d.wav", track++);
            ASSERT_TRUE(fs::exists(taken / name)) << name;
            // The last argument is true for track-at-once alone, so the two write methods are not
            // compared under the same terms.
            EXPECT_EQ(AudioMatches(SoxSamples(taken / name), SoxSamples(wav), Motorola(), w.method == WRITEMETHOD_TAO), "")
                << name;
        }
        EXPECT_EQ(disc->sessions.size(), 1u);
        ASSERT_FALSE(disc->sessions.empty());
        // track now stands one past the last number used. One data track and two waves leave it at
        // 4, so 3 tracks are expected in the single session.
        EXPECT_EQ(disc->sessions[0].tracks.size(), static_cast<size_t>(track - 1));
    }

    static bool Motorola() { return SamplesExchangedOnDisc(GetParam().target); }

    CVEXMARADoc doc;
    // The order is the track order, which WriteAndCompare relies on when it builds the exported
    // file names.
    std::vector<fs::path> waves;
};

} // namespace

TEST_P(Runs, DataCdMode1)
{
    DataLayout(FILENAMES_JOLIET, SECTORS_MODE1);
    WriteAndCompare(1);
}

TEST_P(Runs, DataCdXa)
{
    DataLayout(FILENAMES_JOLIET, SECTORS_XA);
    WriteAndCompare(1);
}

TEST_P(Runs, AudioCd)
{
    doc.NewImage(CDTYPE_AUDIO);
    Waves(2);
    WriteAndCompare(0);
}

TEST_P(Runs, MixedModeCd)
{
    doc.NewImage(CDTYPE_MIXED);
    DataLayout(FILENAMES_DOS83, SECTORS_MODE1);
    Waves(2);
    WriteAndCompare(1);
}

TEST_P(Runs, FromARealImageFile)
{
    // The image of another layout, written as it is, and an audio track after it.
    DataLayout(FILENAMES_JOLIET, SECTORS_XA);
    const fs::path image = out / "source.iso";
    ASSERT_EQ(doc.CreateRealImage(image.string().c_str()), 0);
    // A second document takes the finished image as its source, so doc must have written the file
    // before this run starts.
    CVEXMARADoc fromImage;
    fromImage.NewImage(CDTYPE_MIXED_IMAGE);
    fromImage.m_strImageFilePath = image.string().c_str();
    const fs::path wav = MakeWave(src, "after", 400, 523);
    ASSERT_TRUE(AddWave(fromImage, wav));
    const Way& w = GetParam();
    ASSERT_EQ(Make(fromImage, w.target, WRITEMODE_WRITE, w.method), 0) << testing::PrintToString(Messages());
    // The test sets no sector mode on fromImage; after the run it has to agree with the XA form of
    // the source image.
    EXPECT_EQ(fromImage.m_nSectorMode, SECTORS_XA);
    const fs::path taken = out / "disc";
    const auto files = ExportTray(w.target, taken);
    ASSERT_GE(files.size(), 2u);
    const Bytes plain = StripSubheaders(ReadBytes(image));
    const Bytes track = ReadBytes(taken / "track01.iso");
    // Stricter than WriteAndCompare: the track must equal the stripped source byte for byte.
    // Comparing inside EXPECT_TRUE keeps whole images out of the failure output.
    EXPECT_TRUE(track == plain) << FirstDifference(track, plain);
    EXPECT_EQ(AudioMatches(SoxSamples(taken / "track02.wav"), SoxSamples(wav), Motorola(), w.method == WRITEMETHOD_TAO),
              "");
}

// Six ways times five tests give 30 runs. The names end up in the test names, so they must be
// unique and hold letters, digits or underscores alone.
INSTANTIATE_TEST_SUITE_P(Recorders, Runs,
                         ::testing::Values(Way{"SonyTrackAtOnce", kSony, WRITEMETHOD_TAO},
                                           Way{"YamahaTrackAtOnce", kYamaha, WRITEMETHOD_TAO},
                                           Way{"ImsTrackAtOnce", kIms, WRITEMETHOD_TAO},
                                           Way{"RicohTrackAtOnce", kRicoh, WRITEMETHOD_TAO},
                                           Way{"SonyDiscAtOnce", kSony, WRITEMETHOD_DAO},
                                           Way{"YamahaDiscAtOnce", kYamaha, WRITEMETHOD_DAO}),
                         [](const ::testing::TestParamInfo<Way>& i) { return std::string(i.param.name); });
