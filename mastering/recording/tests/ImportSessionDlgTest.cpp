// The Import Session dialog against discs in the emulated recorders: two sessions written through
// the drivers, and a two-session disc that xorriso made; the merged layout starts at the disc's
// next writable address and its image reads with isoinfo and xorriso with both sessions' files.
#include "RecordingTestUtil.h"

#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/DiscChecks.h"
#include "mastering/recording/ImportSessionDlg.h"
#include "mastering/recording/RecordingIds.h"
#include "platform/devices/disc.h"


using namespace rectest;
namespace fs = std::filesystem;

namespace {


// Each row runs the whole round trip on one recorder; the name only labels a failure, and the
// target is the address that SelectAt takes.
struct FamilyRow {
    const char* name;
    BYTE target;
};
const FamilyRow kFamilies[] = {{"Sony", 1}, {"Yamaha", 3}, {"IMS", 4}, {"Ricoh", 5}};

// Every test gets two small source trees, one file for the new session and a Joliet Mode 1
// document with nothing added yet. An ASSERT that fails inside a void helper leaves only that
// helper: the failure is recorded, but the calling test goes on with whatever state was reached.
class ImportSession : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        // The process id keeps test programs that run side by side out of each other's folders.
        // The removal below clears what an interrupted run with the same id left behind.
        dir = fs::path(::testing::TempDir()) / ("importdlg-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "one/Docs");
        // Both trees have a Docs folder with a different file in it, so the second session has to
        // show a single Docs that holds readme.txt and notes.txt together.
        fs::create_directories(dir / "two/Docs");
        fs::create_directories(dir / "new");
        WriteText((dir / "one/first session.txt").string(), "from the first session\n");
        WriteText((dir / "one/Docs/readme.txt").string(), "docs of one\n");
        WriteText((dir / "two/second session.txt").string(), "from the second session\n");
        WriteText((dir / "two/Docs/notes.txt").string(), "docs of two\n");
        // 700 * 1024 is 716800 bytes, so the new session carries 350 blocks of file data.
        WriteText((dir / "new/third.bin").string(), std::string(700 * 1024, 'x'));
        doc = std::make_unique<CVEXMARADoc>();
        doc->NewImage(CDTYPE_DATA);
        doc->m_nFileNameOption = FILENAMES_JOLIET;
        doc->m_nSectorMode = SECTORS_MODE1;
    }
    void TearDown() override
    {
        // The document goes first, while the base class still has the application up.
        doc.reset();
        fs::remove_all(dir);
        RecordingTest::TearDown();
    }

    // An ISO image of a tree; a later session (start > 0) takes the earlier session's image.
    std::string MakeIso(const std::string& tree, const std::string& label, DWORD start, const std::string& previous)
    {
        const std::string out = (dir / (tree + ".iso")).string();
        std::vector<std::string> argv{"xorriso", "-as", "mkisofs", "-J", "-V", label, "-o", out};
        // With start 0 the tree becomes an image of its own. Otherwise -C names the first block of
        // the last session, fixed at 0 here, and that of the new one, and -M the image whose
        // directories are carried over. The block addresses in the result count from the start of
        // the disc, so the image reads correctly only when it lies at block start.
        if (start) {
            argv.insert(argv.end(), {"-C", "0," + std::to_string(start), "-M", previous});
        }
        argv.push_back((dir / tree).string());
        EXPECT_EQ(vxtest::Run(argv), 0);
        return out;
    }
    // Writes the image as one track and closes the session, on the recorder selected beforehand.
    // By default the disc stays open for a further session; with finalize it takes no more.
    void WriteTrack(const std::string& isoPath, bool finalize = false)
    {
        std::string data = ReadText(isoPath);
        // The writes below go out in chunks of 27 blocks, 55296 bytes, so the data is filled up
        // with zeros to a multiple of that. An image of 100000 bytes gives (100000 + 55295) /
        // 55296 = 2 chunks, or 110592 bytes. Without the padding the last write would read past
        // the end of the string.
        data.resize((data.size() + 27 * 2048 - 1) / (27 * 2048) * (27 * 2048), '\0');
        CRecorder& r = app->recorder;
        r.SetFailedAll(0);
        // Block size and speed are set before the track is opened, and the track is closed before
        // the fixation, which ends the session.
        ASSERT_EQ(r.ModeSelectBlockSizeSpeed(2048, 2, 0), 1u);
        ASSERT_EQ(r.TrackOpen(0, CDR_OPEN_WRITE, CDR_FORM_MODE1, 2, 1, 0, 0), 1u);
        for (size_t at = 0; at < data.size(); at += 27 * 2048)
            ASSERT_EQ(r.TrackWrite(0, &data[at], 27, 2048, 0, nullptr), 1u);
        ASSERT_EQ(r.TrackClose(0, FALSE, 0), 1u);
        ASSERT_EQ(r.Fixation(0, finalize ? 0 : 1, 1, 0), 1u);
    }
    // Asks the selected recorder where the next session may start. The answer changes with each
    // session written, so callers take it after WriteTrack and before they build the image meant
    // for that place.
    DWORD NextWritable()
    {
        DWORD nwa = 0;
        EXPECT_EQ(app->recorder.FirstWritableAddr(0, 0, 0, 1, 0, &nwa), 1u);
        return nwa;
    }
    // Runs the dialog: selects the lines, names the disc, imports. The lines it listed.
    std::vector<std::string> RunImport(CImportSessionDlg& dlg, const std::vector<int>& lines, INT_PTR expect = IDOK)
    {
        std::vector<std::string> listed;
        // The steps run inside DoModal, in the order given: the list is read before anything is
        // selected, then the lines, the disc name and OK follow. The lambda holds listed by
        // reference, which works because DoModal returns before this method does.
        VxDialogScript script;
        script
                                               .Do([&](CWnd* d) {
                                                   auto* lb = static_cast<CListBox*>(d->GetDlgItem(IDC_IS_SESSIONS));
                                                   for (int i = 0; i < lb->GetCount(); ++i) {
                                                       CString s;
                                                       lb->GetText(i, s);
                                                       listed.push_back(std::string(s));
                                                   }
                                               })
                                               .SelectItems(IDC_IS_SESSIONS, lines)
                                               .SetText(IDC_IS_DISC_NAME, "Backup disc")
                                               .Press(IDOK);
        // An OK that is refused leaves the dialog open, so a run that expects another result needs
        // Cancel as a last step to end DoModal.
        if (expect != IDOK)
            script.Press(IDCANCEL);
        // The answer has to be in place before DoModal, which returns only when the dialog closes.
        VxAnswerDialog(IDD_IMPORT_SESSION, script);
        EXPECT_EQ(dlg.DoModal(), expect);
        return listed;
    }
    void AddNewFile()
    {
        // AddFileNode takes the name, size and times of a file from a find record, so the file is
        // looked up first. The record stays valid after the handle is closed.
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((dir / "new/third.bin").string().c_str(), &fd);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        FindClose(h);
        ASSERT_TRUE(doc->AddFileNode(&fd, CString((dir / "new/third.bin").string().c_str()), &doc->m_RootFolder,
                                     nullptr, PRIORITY_NORMAL));
    }
    // The disc's earlier sessions and the image of the new one, each at its block.
    std::string Combined(const std::vector<std::pair<std::string, DWORD>>& parts)
    {
        const std::string out = (dir / "combined.img").string();
        std::string all;
        // The parts are laid down in the order given and a later one overwrites an earlier one
        // where they overlap. Gaps between sessions stay zero, as in a dump of the disc that
        // starts at block 0.
        for (const auto& [path, block] : parts) {
            const std::string bytes = ReadText(path);
            // Block 11750 becomes byte 24064000. The cast comes before the multiplication so that
            // the product is formed in size_t.
            const size_t at = static_cast<size_t>(block) * 2048;
            if (all.size() < at + bytes.size())
                all.resize(at + bytes.size(), '\0');
            all.replace(at, bytes.size(), bytes);
        }
        WriteText(out, all);
        return out;
    }
    // Two independent readers look at the directory of the session at start. Both need the whole
    // disc image, since files of the earlier sessions are reached through blocks that lie before
    // start.
    void ExpectBothSessionsRead(const std::string& combined, DWORD start)
    {
        std::string listing;
        ASSERT_EQ(vxtest::Run({"isoinfo", "-i", combined, "-T", std::to_string(start), "-J", "-f"}, &listing), 0);
        for (const char* f : {"/first session.txt", "/second session.txt", "/Docs/readme.txt", "/Docs/notes.txt",
                              "/third.bin"})
            EXPECT_NE(listing.find(f), std::string::npos) << f << " in\n" << listing;
        // A listing proves only the directory entries. Extracting a file of the first session also
        // proves that its entry in the new session points at the old data; this call goes through
        // the plain ISO names, the listing above through Joliet.
        std::string old;
        ASSERT_EQ(vxtest::Run({"isoinfo", "-i", combined, "-T", std::to_string(start), "-x", "/DOCS/README.TXT;1"}, &old), 0);
        EXPECT_EQ(old, "docs of one\n");
        std::string found;
        // The exit code is not looked at here; the names in the output decide.
        vxtest::Run({"xorriso", "-indev", "stdio:" + combined, "-load", "sbsector", std::to_string(start), "-find", "/",
             "-type", "f"},
            &found);
        for (const char* f : {"first session.txt", "second session.txt", "readme.txt", "notes.txt", "third.bin"})
            EXPECT_NE(found.find(f), std::string::npos) << f << " in\n" << found;
    }
    // Holds for both ways of importing, from the two sessions together or from the second alone,
    // because the second session's image lists the first one's files too.
    void ExpectImportedTree(const CFileNode* root)
    {
        ASSERT_TRUE(root);
        EXPECT_EQ(std::string(root->LongName()), "\\");
        const CFileNode* first = root->m_Children.FindByName("first session.txt");
        const CFileNode* second = root->m_Children.FindByName("second session.txt");
        const CFileNode* docs = root->m_Children.FindByName("Docs");
        ASSERT_TRUE(first && second && docs);
        // The short name has the space turned into an underscore and the base cut to eight
        // characters: "first session" gives FIRST_SE.
        EXPECT_EQ(std::string(first->ShortName()), "FIRST_SE.TXT");
        // "from the first session" has 22 characters, and the line feed makes 23.
        EXPECT_EQ(first->m_nSizeLow, 23u);
        EXPECT_EQ(first->m_bImported, 1);
        // 0x10 marks a directory and 0x01 makes it read-only.
        EXPECT_EQ(docs->m_dwAttributes, 0x11u);
        EXPECT_TRUE(docs->m_Children.FindByName("readme.txt"));
        EXPECT_TRUE(docs->m_Children.FindByName("notes.txt"));
        // Two files and one Docs: an entry found in both sessions must not appear twice.
        EXPECT_EQ(root->m_Children.GetCount(), 3);
    }
    // Merges the tree into the document, adds a file, builds the new session's image and reads it
    // back behind the earlier sessions. The parts in earlier must hold the images at the blocks
    // where the disc has them.
    void MergeAndWrite(CImportSessionDlg& dlg, const std::vector<std::pair<std::string, DWORD>>& earlier)
    {
        // Read from the drive independently of the merge, this is the value the document must
        // arrive at.
        const DWORD nwa = NextWritable();
        ASSERT_TRUE(MergeImportedSession(doc.get(), dlg));
        EXPECT_EQ(doc->m_nSessionStartBlock, nwa);
        EXPECT_EQ(doc->m_nPathTableAbsBlock, nwa + 20);
        EXPECT_EQ(doc->m_bSessionImported, 1);
        EXPECT_EQ(std::string(doc->m_strSourceDiscName), "Backup disc");
        EXPECT_EQ(doc->m_dwSourceDiscId, CRecorder::GetDiscSummary(&dlg.m_discInfo));
        // The file joins the merged root folder, and only then are blocks given out, so that the
        // new file has its place before the image is made.
        AddNewFile();
        doc->AllocateBlocks();
        const std::string image = (dir / "new.iso").string();
        VxAnswerMessageBoxContaining("Save changes", IDNO);
        ASSERT_EQ(doc->CreateRealImage(image.c_str()), 0);
        auto parts = earlier;
        parts.push_back({image, nwa});
        ExpectBothSessionsRead(Combined(parts), nwa);
    }

    fs::path dir;
    std::unique_ptr<CVEXMARADoc> doc;
};

} // namespace

TEST_F(ImportSession, TwoSessionsWrittenThroughEveryFamilyAreImportedAndAppendedTo)
{
    for (const FamilyRow& f : kFamilies) {
        SCOPED_TRACE(f.name);
        // A fresh bus, application and document for each family keep the discs written and the
        // layout merged in one round out of the next.
        UseBus();
        app = std::make_unique<TestApp>();
        doc = std::make_unique<CVEXMARADoc>();
        doc->NewImage(CDTYPE_DATA);
        doc->m_nFileNameOption = FILENAMES_JOLIET;
        doc->m_nSectorMode = SECTORS_MODE1;
        Settle();
        ASSERT_TRUE(SelectAt(*app, f.target));
        const std::string s1 = MakeIso("one", "FIRST", 0, "");
        WriteTrack(s1);
        // The second image depends on this address: its block numbers are right only if the track
        // really starts there.
        const DWORD start2 = NextWritable();
        const std::string s2 = MakeIso("two", "SECOND", start2, s1);
        WriteTrack(s2);

        CImportSessionDlg dlg(doc.get());
        const auto listed = RunImport(dlg, {0, 1});
        EXPECT_EQ(listed, (std::vector<std::string>{"Session 1 [FIRST]", "Session 2 [SECOND]"}));
        ExpectImportedTree(dlg.GetImportedTree());
        MergeAndWrite(dlg, {{s1, 0}, {s2, start2}});
    }
}

TEST_F(ImportSession, ATwoSessionDiscOfXorrisoInTheTray)
{
    const std::string s1 = MakeIso("one", "FIRST", 0, "");
    // Image sizes in blocks; they fix the track lengths and the start of the second session in the
    // disc description below.
    const DWORD n1 = static_cast<DWORD>(fs::file_size(s1) / 2048);
    // The second session after the first one's lead-out, the next lead-in and a pre-gap.
    const DWORD start2 = n1 + 2 + 6750 + 4500 + 150;
    const std::string s2 = MakeIso("two", "SECOND", start2, s1);
    const DWORD n2 = static_cast<DWORD>(fs::file_size(s2) / 2048);
    const std::string vxd = (dir / "two-sessions.vxd").string();
    // Tracks, lead-outs and starts are given in blocks counted from the start of the disc. Each
    // track is two blocks longer than its image, and start2 allows for the same two. With n1 =
    // 200, the first lead-out is at 202 and the second track starts at 11602.
    WriteText(vxd, "vxdisc 1\nstate appendable\ncapacity 333000\nstore two-sessions.vxs\n"
                   "session 1 type 0x00 closed 1 leadout " + std::to_string(n1 + 2) + "\n"
                   "track 1 mode mode1 control 4 start 0 length " + std::to_string(n1 + 2) +
                       " pregap 150 file " + s1 + " offset 0 format 2048\n"
                   "session 2 type 0x00 closed 1 leadout " + std::to_string(start2 + n2 + 2) + "\n"
                   "track 2 mode mode1 control 4 start " + std::to_string(start2) + " length " + std::to_string(n2 + 2) +
                       " pregap 150 file " + s2 + " offset 0 format 2048\n");
    std::string err;
    auto disc = vx::dev::LoadDisc(vxd, &err);
    ASSERT_TRUE(disc) << err;
    Device(4)->InsertDisc(disc);
    Settle();
    ASSERT_TRUE(SelectAt(*app, 4));

    CImportSessionDlg dlg(doc.get());
    // The last session holds the whole tree; the first one's files are listed in it again.
    const auto listed = RunImport(dlg, {1});
    EXPECT_EQ(listed, (std::vector<std::string>{"Session 1 [FIRST]", "Session 2 [SECOND]"}));
    ExpectImportedTree(dlg.GetImportedTree());
    const CFileNode* first = dlg.GetImportedTree()->m_Children.FindByName("first session.txt");
    ASSERT_TRUE(first);
    // Files of the second session lie at start2 or later, so a block below n1 can only point into
    // the first image.
    EXPECT_LT(first->m_nRelBlock, n1) << "a file of the first session keeps its blocks";
    MergeAndWrite(dlg, {{s1, 0}, {s2, start2}});
}

TEST_F(ImportSession, ACancelConfirmedDuringTheImportLeavesNothing)
{
    // Drives a cancel from within the import, where a script cannot press a button because the OK
    // handler is still running.
    struct CancellingDlg : CImportSessionDlg {
        using CImportSessionDlg::CImportSessionDlg;
        int folders = 0;
        BOOL Cancelled() override
        {
            // Cancel is pressed before every folder: the first question is answered No.
            ++folders;
            OnCancel();
            return CImportSessionDlg::Cancelled();
        }
    };
    Settle();
    ASSERT_TRUE(SelectAt(*app, 3));
    WriteTrack(MakeIso("one", "FIRST", 0, ""));
    CancellingDlg dlg(doc.get());
    // The answers are used in order. At the root folder the question gets No and the import goes
    // on; at Docs it gets Yes and the import stops, which makes the two calls counted below.
    VxAnswerMessageBoxId(IDS_ABORT_IMPORT, IDNO);
    VxAnswerMessageBoxId(IDS_ABORT_IMPORT, IDYES);
    VxAnswerDialog(IDD_IMPORT_SESSION, VxDialogScript()
                                           .SelectItems(IDC_IS_SESSIONS, {0})
                                           .SetText(IDC_IS_DISC_NAME, "Backup disc")
                                           .Press(IDOK));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.folders, 2);
    EXPECT_EQ(dlg.GetImportedTree(), nullptr);
    // Without an imported tree the merge refuses and leaves the document untouched.
    EXPECT_FALSE(MergeImportedSession(doc.get(), dlg));
    EXPECT_TRUE(doc->m_RootFolder.m_Children.IsEmpty());
    EXPECT_EQ(doc->m_bSessionImported, 0);
}

TEST_F(ImportSession, NoNameNoImportAndABlankOrClosedDiscListsNothing)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 5));
    {
        // A blank disc has no sessions: nothing to select.
        CImportSessionDlg dlg(doc.get());
        // Starting from -1, a count of 0 proves that the step ran and found an empty list.
        int count = -1;
        VxAnswerDialog(IDD_IMPORT_SESSION, VxDialogScript()
                                               .Do([&](CWnd* d) {
                                                   count = static_cast<CListBox*>(d->GetDlgItem(IDC_IS_SESSIONS))->GetCount();
                                               })
                                               .Press(IDCANCEL));
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(count, 0);
    }
    WriteTrack(MakeIso("one", "FIRST", 0, ""));
    {
        CImportSessionDlg dlg(doc.get());
        // The line is selected but no name is entered, so OK brings the message and the dialog
        // stays open until Cancel.
        VxAnswerMessageBoxId(IDS_ENTER_DISC_NAME, IDOK);
        VxAnswerDialog(IDD_IMPORT_SESSION,
                       VxDialogScript().SelectItems(IDC_IS_SESSIONS, {0}).Press(IDOK).Press(IDCANCEL));
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    UseBus();
    app = std::make_unique<TestApp>();
    Settle();
    ASSERT_TRUE(SelectAt(*app, 5));
    // The image made earlier in this test is still in the folder; it goes onto the new bus's disc,
    // this time with the disc closed for good.
    WriteTrack((dir / "one.iso").string(), true);
    {
        CImportSessionDlg dlg(doc.get());
        VxAnswerMessageBoxId(IDS_DISC_UNRECORDABLE, IDOK);
        VxAnswerDialog(IDD_IMPORT_SESSION, VxDialogScript().Press(IDCANCEL));
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
}

TEST_F(ImportSession, AFailedNextWritableAddressOnADiscWithASessionStopsTheMerge)
{
    Settle();
    ASSERT_TRUE(SelectAt(*app, 4));
    WriteTrack(MakeIso("one", "FIRST", 0, ""));
    CImportSessionDlg dlg(doc.get());
    RunImport(dlg, {0});
    ASSERT_TRUE(dlg.GetImportedTree());
    // The fault is set only after the import, which needs a working drive. From here on the query
    // for the next address fails with sense 5/24, an illegal request.
    AddFault(4, "op=0xE2 times=0 check=5/24/00");
    VxAnswerDialog(IDD_SCSI_MESSAGE, VxDialogScript().Press(IDOK));
    VxAnswerMessageBoxId(IDS_NO_NEXT_WRITABLE, IDOK);
    // Two messages come up, the SCSI error and then the missing address, and the merge stops
    // before it changes the document.
    EXPECT_FALSE(MergeImportedSession(doc.get(), dlg));
    EXPECT_TRUE(doc->m_RootFolder.m_Children.IsEmpty()) << "the layout is left as it was";
    EXPECT_EQ(doc->m_nSessionStartBlock, 0u);
    EXPECT_TRUE(dlg.GetImportedTree()) << "the tree stays for another try";
    // On a blank disc the same failure starts the session at block 0.
    DWORD start = 7;
    UseBus();
    app = std::make_unique<TestApp>();
    Settle();
    ASSERT_TRUE(SelectAt(*app, 4));
    // The new bus does not carry the earlier fault, so it is set again.
    AddFault(4, "op=0xE2 times=0 check=5/24/00");
    VxAnswerDialog(IDD_SCSI_MESSAGE, VxDialogScript().Press(IDOK));
    // FALSE stands for a disc without a session. The failure is then no obstacle: the call
    // succeeds and must overwrite the 7 in start with 0.
    EXPECT_TRUE(GetNextSessionStart(app->recorder, FALSE, &start));
    EXPECT_EQ(start, 0u);
}
