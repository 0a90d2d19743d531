// Passes of a copy on the emulated bus: a mixed-mode disc (an ISO track and two audio tracks)
// copied to three recorders at once, disc-at-once and track-at-once, from the reader and through
// an image file; every written disc taken out and judged against the source by cmp, cd-info and
// isoinfo. Simulation leaves the discs blank; a writer that fails in the middle is left out
// while the others finish.
#include "copy/copyengine.h"
#include "copy/copyerrors.h"
#include "copy/copylog.h"
#include "copy/imagefile.h"
#include "copy/imageflow.h"
#include "copy/sourcereader.h"
#include "copy/tests/copytest.h"

#include <filesystem>
#include <map>

using namespace copytest;

namespace {

// Shown before a disc-at-once run for a writer sent zero blocks that is not of the models named.
const char* const kZeroBlockWarning = "CDR100/102, 1420C, CDD2000 only!";

// The progress a pass shows, kept for the test; Cancel after `cancelAt` updates when set.
class RecordedProgress : public CCopyProgress {
public:
    void SetupInfo(const READER_DISC_INFO*, int, int simulate) override { simulated = simulate; }
    int UpdateProgress(DWORD done, DWORD total, int) override
    {
        if (updates == 0)
            boxesAtStart = VxMessageBoxes().size();
        ++updates;
        lastDone = done;
        lastTotal = total;
        return cancelAt && updates >= cancelAt ? COPY_CANCELLED : 0;
    }
    void SetStatusText(int line, const std::string& text) override { lines.push_back(std::to_string(line) + text); }
    void SetRemainingBlocks(DWORD, int) override {}

    int simulated = -1;
    int updates = 0;
    int cancelAt = 0;
    size_t boxesAtStart = 0;  // message boxes shown before the pass's first progress
    DWORD lastDone = 0, lastTotal = 0;
    std::vector<std::string> lines;
};

class CopyPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        VxSetTestClock(1000, 1);
        VxResetTestHooks();
        src_ = MakeMixedSource(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        VxClearTestClock();
        EXPECT_EQ(VxUnusedAnswers(), 0);
    }

    // A fresh bus with the source in the reader, its table of contents read, and the writers at
    // these targets as the set.
    void Start(const std::vector<BYTE>& targets, const std::string& extra = std::string())
    {
        dev_.Start(src_.cue, targets, extra);
        discs_.clear();
        for (BYTE t : targets)
            discs_[t] = rectest::RecorderAt(t)->DiscInTray()->path;
    }

    int FromCD(int writeMethod, int simulate = 0)
    {
        CCopyEngine engine(rec_, reader_, progress_);
        return engine.CopyFromCD(info_.get(), 2, simulate, 1, buffer_.data(), COPY_BUFFER_BYTES, writeMethod);
    }

    // The source copied into an image file; the image's table of contents is read back.
    std::string MakeImage()
    {
        const std::string path = src_.dir + "/copy.frw";
        CFileCDImage out;
        EXPECT_TRUE(out.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        EXPECT_EQ(CopyCDToImageFile(reader_, info_.get(), out, buffer_.data(), COPY_BUFFER_BYTES, false, {}), 0);
        out.Close();
        return path;
    }

    int FromImage(const std::string& path, int writeMethod)
    {
        CFileCDImage image;
        EXPECT_TRUE(image.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
        EXPECT_EQ(image.CheckSignature(), 1);
        auto record = std::make_unique<READER_DISC_INFO>();
        EXPECT_EQ(image.ReadTOC(record.get()), 1);
        EXPECT_EQ(std::memcmp(record.get(), info_.get(), sizeof *record), 0);
        CCopyEngine engine(rec_, reader_, progress_);
        return engine.CopyFromImage(&image, record.get(), 2, 0, 1, buffer_.data(), COPY_BUFFER_BYTES, writeMethod);
    }

    std::shared_ptr<vx::dev::Disc> Written(BYTE target)
    {
        std::string err;
        auto d = vx::dev::LoadDisc(discs_[target], &err);
        EXPECT_TRUE(d) << err;
        return d;
    }

    std::string Export(BYTE target)
    {
        // A test may copy onto the same recorder twice: each copy is taken out into an empty folder.
        const std::string out = src_.dir + "/out-" + std::to_string(target);
        std::filesystem::remove_all(out);
        EXPECT_EQ(vxtest::Run({std::string(VX_BINARY_DIR) + "/bin/vxdisc", "export", discs_[target], out}), 0);
        return out;
    }

    // The source itself, taken out the same way.
    std::string ExportSource()
    {
        const std::string out = src_.dir + "/out-source";
        EXPECT_EQ(vxtest::Run({std::string(VX_BINARY_DIR) + "/bin/vxdisc", "export", src_.cue, out}), 0);
        return out;
    }

    // The data track's image equals the source's, and isoinfo reads its files; cd-info reads
    // the CUE/BIN with three tracks.
    void JudgeWithTools(const std::string& out)
    {
        EXPECT_EQ(vxtest::Run({"cmp", out + "/track01.iso", src_.iso}), 0);
        std::string listing;
        ASSERT_EQ(vxtest::Run({"isoinfo", "-i", out + "/track01.iso", "-J", "-f"}, &listing), 0);
        EXPECT_NE(listing.find("/BIG.BIN"), std::string::npos) << listing;
        EXPECT_NE(listing.find("/DOCS/Readme file.txt"), std::string::npos) << listing;
        std::string info;
        ASSERT_EQ(vxtest::Run({"cd-info", "--no-header", "--no-device-info", "--no-cddb", "--cue-file",
                                out + "/disc.cue"},
                               &info),
                  0)
            << info;
        EXPECT_NE(info.find("CD-ROM Track List (1 - 3)"), std::string::npos) << info;
        EXPECT_NE(info.find("ISO 9660: " + std::to_string(src_.DataBlocks()) + " blocks"), std::string::npos) << info;
    }

    // Disc-at-once: the tracks start where the source's do and the whole program area is the
    // source's, byte for byte.
    void JudgeExactCopy(BYTE target, const std::string& sourceOut)
    {
        SCOPED_TRACE("writer at target " + std::to_string(target));
        auto d = Written(target);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->state, vx::dev::DiscState::Closed);
        ASSERT_EQ(d->sessions.size(), 1u);
        const auto& t = d->sessions[0].tracks;
        ASSERT_EQ(t.size(), 3u);
        EXPECT_EQ(t[0].start, 0);
        EXPECT_EQ(t[0].length, src_.DataBlocks());
        EXPECT_EQ(t[1].start, static_cast<int32_t>(src_.Start2()));
        EXPECT_EQ(t[2].start, static_cast<int32_t>(src_.Start3()));
        EXPECT_EQ(t[2].length, src_.Frames2());
        const std::string out = Export(target);
        EXPECT_EQ(vxtest::Run({"cmp", out + "/disc.bin", sourceOut + "/disc.bin"}), 0);
        EXPECT_EQ(rectest::WaveSamples(out + "/track03.wav"), src_.audio2);
        JudgeWithTools(out);
    }

    // Track-at-once: each track holds the source track's blocks, followed by its run-out.
    void JudgeTrackCopy(BYTE target)
    {
        SCOPED_TRACE("writer at target " + std::to_string(target));
        auto d = Written(target);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->sessions.size(), 1u);
        const auto& t = d->sessions[0].tracks;
        ASSERT_EQ(t.size(), 3u);
        EXPECT_EQ(t[1].mode, vx::dev::TrackMode::Audio);
        const std::string out = Export(target);
        for (auto [file, audio] : {std::pair<std::string, const Bytes*>{"/track02.wav", &src_.audio1},
                                   {"/track03.wav", &src_.audio2}}) {
            Bytes wav = rectest::WaveSamples(out + file);
            ASSERT_EQ(wav.size(), audio->size() + 2 * 2352) << file;
            EXPECT_TRUE(std::equal(audio->begin(), audio->end(), wav.begin())) << file;
        }
        JudgeWithTools(out);
    }

    void ExpectBlank(BYTE target)
    {
        auto d = Written(target);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->state, vx::dev::DiscState::Blank) << int(target);
    }

    MixedSource src_;
    CopyDevices dev_;
    CReader& reader_ = dev_.reader;
    CRecorder& rec_ = dev_.rec;
    std::unique_ptr<READER_DISC_INFO>& info_ = dev_.info;
    std::vector<BYTE>& buffer_ = dev_.buffer;
    RecordedProgress progress_;
    std::map<BYTE, std::string> discs_;
};

TEST_F(CopyPass, DiscAtOnceToThreeRecordersGivesExactCopies)
{
    Start({1, 3, 4});
    // The Philips is sent the pre-gaps as zero blocks: the warning about it comes before the
    // run starts (before the first progress), and only once.
    VxAnswerMessageBox(kZeroBlockWarning, IDOK);
    ASSERT_EQ(FromCD(COPY_DISC_AT_ONCE), COPY_DONE);
    EXPECT_EQ(VxMessageBoxes().size(), 1u);
    EXPECT_EQ(progress_.boxesAtStart, 1u);
    EXPECT_EQ(rec_.CountFailed(), 0);
    EXPECT_TRUE(rec_.Errors().empty());
    EXPECT_EQ(progress_.lastDone, progress_.lastTotal);
    const std::string source = ExportSource();
    for (BYTE t : {1, 3, 4})
        JudgeExactCopy(t, source);
    // Every tray opens at the end of the pass.
    for (BYTE t : {1, 3, 4})
        EXPECT_FALSE(rectest::RecorderAt(t)->MediumPresent());
}

TEST_F(CopyPass, TrackAtOnceToThreeRecordersCopiesEveryTrack)
{
    Start({3, 1, 5});
    ASSERT_EQ(FromCD(COPY_TRACK_AT_ONCE), COPY_DONE);
    EXPECT_EQ(rec_.CountFailed(), 0);
    EXPECT_TRUE(rec_.Errors().empty());
    for (BYTE t : {1, 3, 5})
        JudgeTrackCopy(t);
}

// Writers of one family are driven at once, each with its own state in the driver.
TEST_F(CopyPass, TwoWritersOfOneFamilyAtOnce)
{
    const std::string second = "[target 0:6]\nkind = yamaha-cdr102\ntray = blank\n";
    Start({3, 6}, second);
    ASSERT_EQ(FromCD(COPY_DISC_AT_ONCE), COPY_DONE);
    EXPECT_TRUE(rec_.Errors().empty());
    const std::string source = ExportSource();
    for (BYTE t : {3, 6})
        JudgeExactCopy(t, source);
    Start({6, 3}, second);
    ASSERT_EQ(FromCD(COPY_TRACK_AT_ONCE), COPY_DONE);
    EXPECT_TRUE(rec_.Errors().empty());
    for (BYTE t : {3, 6})
        JudgeTrackCopy(t);
}

TEST_F(CopyPass, ThroughAnImageFileTheCopiesAreTheSame)
{
    Start({1, 3, 4});
    const std::string image = MakeImage();
    VxAnswerMessageBox(kZeroBlockWarning, IDOK);
    ASSERT_EQ(FromImage(image, COPY_DISC_AT_ONCE), COPY_DONE);
    EXPECT_TRUE(rec_.Errors().empty());
    const std::string source = ExportSource();
    for (BYTE t : {1, 3, 4})
        JudgeExactCopy(t, source);

    Start({4, 5, 3});
    ASSERT_EQ(FromImage(image, COPY_TRACK_AT_ONCE), COPY_DONE);
    EXPECT_TRUE(rec_.Errors().empty());
    for (BYTE t : {3, 4, 5})
        JudgeTrackCopy(t);
}

TEST_F(CopyPass, SimulationLeavesTheDiscsBlank)
{
    for (int method : {COPY_DISC_AT_ONCE, COPY_TRACK_AT_ONCE}) {
        SCOPED_TRACE(method);
        Start({1, 3, 4});
        progress_ = RecordedProgress();
        if (method == COPY_DISC_AT_ONCE)
            VxAnswerMessageBox(kZeroBlockWarning, IDOK);
        ASSERT_EQ(FromCD(method, 1), COPY_DONE);
        EXPECT_EQ(progress_.simulated, 1);
        EXPECT_EQ(rec_.CountFailed(), 0);
        for (BYTE t : {1, 3, 4})
            ExpectBlank(t);
        // No fixation in a simulation.
        for (BYTE t : {3, 4})
            EXPECT_TRUE(Commands(t, 0xE9).empty());
    }
}

TEST_F(CopyPass, CancelEndsThePassWithTheTraysOpenAndTheReaderReset)
{
    Start({3, 1});
    progress_.cancelAt = 3;
    EXPECT_EQ(FromCD(COPY_DISC_AT_ONCE, 1), COPY_CANCELLED);
    for (BYTE t : {1, 3})
        EXPECT_FALSE(rectest::RecorderAt(t)->MediumPresent());
    WORD size = 0;
    SRB_ExecSCSICmd srb{};
    ASSERT_EQ(QLX_ModeSenseBlockSize(&srb, 0, 2, 0, &size), 1u);
    EXPECT_EQ(size, 2048);
}

// A writer that meets a medium error on its fifth write is out of the copy; the others finish
// and equal the source, and the error list names the failed one.
TEST_F(CopyPass, AWriterFailingInTheMiddleLeavesTheOthersToFinish)
{
    for (int method : {COPY_TRACK_AT_ONCE, COPY_DISC_AT_ONCE}) {
        SCOPED_TRACE(method);
        Start({1, 3, 4});
        AddFault(3, "op=0x2A nth=5 check=3/0C/00");
        if (method == COPY_DISC_AT_ONCE)
            VxAnswerMessageBox(kZeroBlockWarning, IDOK);
        ASSERT_EQ(FromCD(method), COPY_DONE);
        EXPECT_FALSE(rec_.IsFailed(0));
        EXPECT_TRUE(rec_.IsFailed(1));
        EXPECT_FALSE(rec_.IsFailed(2));
        const auto errors = rec_.Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].bTarget, 3);
        EXPECT_EQ(errors[0].bSenseKey, 3);
        EXPECT_EQ(errors[0].bAsc, 0x0C);
        EXPECT_EQ(errors[0].cdb[0], 0x2A);
        // The user is told which writer has no copy.
        EXPECT_EQ(copyerr::FailedWritersText(rec_),
                  "Disc copy failed for:\nCD Writer 2: Yamaha CDR100 (han:0,id:3,lun:0)\n"
                  "The copies of the other CD Writers were completed.\n\nPlease view the Log file for more details.");
        // The log names it.
        const std::string logPath = src_.dir + "/ERROR.LOG";
        {
            CCopyLog log;
            ASSERT_EQ(log.Open(logPath.c_str()), 0);
            log.WriteHeader(1, info_.get(), nullptr, &reader_.Source(), &rec_.Writer(0), rec_.GetCount());
            log.WriteErrors(rec_.Errors());
            log.WriteEnd();
        }
        const Bytes text = rectest::ReadFile(logPath);
        const std::string log(text.begin(), text.end());
        EXPECT_NE(log.find("CD Writer 2: Yamaha CDR100 (han:0,id:3,lun:0), speed:2X"), std::string::npos) << log;
        EXPECT_NE(log.find("Device (han:0,id:3,lun:0): SCSI error (03/0C) - Medium error; Unknown additional sense "
                           "code. - cdb:2A "),
                  std::string::npos)
            << log;
        if (method == COPY_DISC_AT_ONCE) {
            const std::string source = ExportSource();
            JudgeExactCopy(1, source);
            JudgeExactCopy(4, source);
        } else {
            JudgeTrackCopy(1);
            JudgeTrackCopy(4);
        }
    }
}

// A Sony behind a first writer of another family is sent its own open, blocks and fixation:
// its copy equals the source as the others' do.
TEST_F(CopyPass, ASonyBehindAnotherFamilyCopiesEveryTrack)
{
    for (const std::vector<BYTE>& set : {std::vector<BYTE>{4, 1}, {4, 3, 1}, {5, 1, 3}}) {
        SCOPED_TRACE(::testing::PrintToString(set));
        Start(set);
        ASSERT_EQ(FromCD(COPY_TRACK_AT_ONCE), COPY_DONE);
        EXPECT_EQ(rec_.CountFailed(), 0);
        EXPECT_TRUE(rec_.Errors().empty());
        for (BYTE t : set)
            JudgeTrackCopy(t);
    }
}

// When the only writer fails the pass fails.
TEST_F(CopyPass, APassWithoutAUsableWriterFails)
{
    Start({3});
    AddFault(3, "op=0x2A nth=2 check=3/0C/00");
    EXPECT_EQ(FromCD(COPY_TRACK_AT_ONCE), COPY_WRITE_FAILED);
    // A fixation that fails is a failed copy for that writer.
    Start({3, 4});
    AddFault(3, "op=0xE9 nth=1 check=3/A9/00");
    AddFault(4, "op=0xE9 nth=1 check=3/A9/00");
    EXPECT_EQ(FromCD(COPY_TRACK_AT_ONCE), COPY_WRITE_FAILED);
    EXPECT_EQ(rec_.Errors().size(), 2u);
    EXPECT_EQ(copyerr::FailedWritersText(rec_),
              "Disc copy failed for:\nCD Writer 1: Yamaha CDR100 (han:0,id:3,lun:0)\n"
              "CD Writer 2: Philips CDD2000 (han:0,id:4,lun:0)\n\nPlease view the Log file for more details.");
}

} // namespace
