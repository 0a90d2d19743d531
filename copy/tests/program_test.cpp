// The copy program's windows under a display, on the emulated bus: the Options page's paths, the
// Copy CD options by the first writer and the source, the track-at-once question, the Source CD
// Info lines, the size figure of an image and the program's help.
#include "copy/copyapp.h"
#include "copy/copydoc.h"
#include "copy/copyview.h"
#include "copy/resource.h"
#include "copy/smalldlgs.h"
#include "mastering/shell/programstart.h"

#include "platform/classlib/gui/testhooks.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Drives the copy program's real windows in one process: the fixture starts the application once,
// and the tests reach its sheet, view and dialogs through that running instance. A test queues its
// scripted answers before it opens a dialog, since DoModal returns only after the script has
// pressed a button. Disc records are built in memory, while the writer set and the settings key
// are shared between tests, so a test sets whatever of these it depends on.
CFerrowApp g_app;   // the one application object of the process

std::string StoredText(const char* name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVexmaraSettingsKey, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "<no key>";
    char buf[512] = {};
    // One byte less than the buffer is offered, so the last byte stays zero and the text ends even
    // if the value was stored without its terminator.
    DWORD type = 0, size = sizeof buf - 1;
    LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::string(buf) : "<none>";
}

// A disc record of tracks (mode, length) one after the other in one session.
std::unique_ptr<READER_DISC_INFO> Disc(BYTE kind, BYTE method, std::initializer_list<std::pair<BYTE, DWORD>> tracks)
{
    auto d = std::make_unique<READER_DISC_INFO>();
    std::memset(d.get(), 0, sizeof *d);
    d->bKind = kind;
    d->bSingleSession = method;
    d->bSessions = d->bSessionEntries = 1;
    d->sessions[0] = SESSION_ENTRY{1, 1, 0};
    DWORD start = 0;
    BYTE n = 0;
    // Each track starts where the one before ended: lengths 3000, 600 and 600 give starts 0, 3000
    // and 3600 and a disc of 4200 blocks. Because n is raised before it is stored, entry 0 carries
    // track number 1.
    for (auto [mode, length] : tracks) {
        READER_TRACK_ENTRY& t = d->tracks[n++];
        t.bTrack = n;
        t.bDataMode = mode;
        t.bControl = mode == READER_TRACK_AUDIO_MODE ? 0 : 4;
        t.dwStart = start;
        t.dwLength = length;
        t.wSectorSize = 2352;
        start += length;
    }
    d->bFirstTrack = 1;
    d->bLastTrack = d->bTracks = d->bTrackEntries = n;
    d->dwDiscBlocks = start;
    return d;
}

// Fixture around the single running program. SetUp resets the hooks before a test, and TearDown
// fails the test if an answer is left over, which means that a dialog or message it expected never
// came up.
class FerrowProgram : public ::testing::Test {
protected:
    // The settings key has to exist and the notice's answer has to be queued before InitInstance,
    // because a modal dialog shown during the start holds that call until it is answered.
    static void SetUpTestSuite()
    {
        HKEY h = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kVexmaraSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        RegCloseKey(h);
        ASSERT_TRUE(VxHaveDisplay());
        VxAnswerDialog(IDD_NOTICE, VxDialogScript().Press(IDOK));
        ASSERT_TRUE(g_app.InitInstance());
        ASSERT_NE(g_app.m_pMainWnd, nullptr);
        VxPumpMessages();
    }
    static void TearDownTestSuite()
    {
        if (g_app.m_pMainWnd)
            g_app.m_pMainWnd->DestroyWindow();
        g_app.ExitInstance();
    }
    void SetUp() override { VxResetTestHooks(); }
    void TearDown() override { EXPECT_EQ(VxUnusedAnswers(), 0); }

    static CFerrowView* View()
    {
        auto* pFrame = static_cast<CFrameWnd*>(g_app.m_pMainWnd);
        auto* pDoc = dynamic_cast<CFerrowDoc*>(pFrame->GetActiveDocument());
        return pDoc ? pDoc->GetCopyView() : nullptr;
    }
    static CGeneralPage& Options()
    {
        CAllControlsSheet* sheet = View()->GetSheet();
        sheet->SetActivePage(&sheet->m_generalPage);   // a page's controls exist once it was shown
        VxPumpMessages();
        return sheet->m_generalPage;
    }
    // The writer set: the writers at these targets, in this order.
    static void Writers(std::initializer_list<BYTE> targets)
    {
        // RemoveWriter shortens the set, so the loop takes entry 0 until none is left. The targets
        // form the outer loop because the set must follow the caller's order, not that of the
        // detected list. A target that wasn't detected adds nothing.
        CRecorder& rec = g_app.m_recorder;
        while (rec.GetCount())
            rec.RemoveWriter(rec.Writer(0).bAdapter, rec.Writer(0).bTarget, rec.Writer(0).bLun);
        for (BYTE t : targets)
            for (POSITION pos = rec.Detected().GetHeadPosition(); pos;) {
                auto* w = static_cast<WRITER_INFO*>(rec.Detected().GetNext(pos));
                if (w->bTarget == t)
                    rec.AddWriter(w);
            }
    }
};

TEST_F(FerrowProgram, TheTypedPathsAreStoredButNotTheSystemFolderShownInPlaceOfTheUsers)
{
    CGeneralPage& page = Options();
    page.SetDlgItemText(IDC_LOG_FILE, "/logs/copy.log");
    // Stores a known folder first, so the check below can tell an untouched value from one
    // overwritten by the text in the field.
    g_app.SaveTempDir("/scratch/mine");
    page.CheckDlgButton(IDC_USE_SYSTEM_TEMP, BST_CHECKED);
    page.SetDlgItemText(IDC_TEMP_DIR, "/the/system/temp");
    page.StoreEditedPaths();
    EXPECT_EQ(StoredText("LogFileName"), "/logs/copy.log");
    EXPECT_EQ(StoredText("TempDir"), "/scratch/mine");

    page.CheckDlgButton(IDC_USE_SYSTEM_TEMP, BST_UNCHECKED);
    page.SetDlgItemText(IDC_TEMP_DIR, "/scratch/typed");
    page.StoreEditedPaths();
    EXPECT_EQ(StoredText("TempDir"), "/scratch/typed");
}

TEST_F(FerrowProgram, TheCopyOptionsFollowTheFirstWriterAndTheSource)
{
    struct Case {
        std::initializer_list<BYTE> writers;
        BYTE method;                      // the source's write-method byte
        int tracks;
        std::vector<std::string> speeds;
        std::vector<std::string> methods;
        bool finalizeEnabled;
    };
    // Rows one and two hold the same writers in opposite order, and 4X shows up only with target 3
    // in front. Row three differs from row one in its single track, which adds Track-At-Once. The
    // finalize box is enabled only in the last two rows, where Track-At-Once is the sole method,
    // even though row four's source has method byte 3.
    const std::vector<Case> cases = {
        {{1, 3}, 3, 3, {"1X (150 KB/sec)", "2X (300 KB/sec)"}, {"Disc-At-Once"}, false},
        {{3, 1}, 3, 3, {"1X (150 KB/sec)", "2X (300 KB/sec)", "4X (600 KB/sec)"}, {"Disc-At-Once"}, false},
        {{1}, 3, 1, {"1X (150 KB/sec)", "2X (300 KB/sec)"}, {"Disc-At-Once", "Track-At-Once"}, false},
        {{4, 1}, 3, 3, {"1X (150 KB/sec)", "2X (300 KB/sec)"}, {"Track-At-Once"}, true},
        {{5}, 0, 3, {"1X (150 KB/sec)", "2X (300 KB/sec)"}, {"Track-At-Once"}, true},
    };
    for (const Case& c : cases) {
        Writers(c.writers);
        auto disc = c.tracks == 1 ? Disc(1, c.method, {{1, 3000}})
                                  : Disc(1, c.method, {{1, 3000}, {15, 600}, {15, 600}});
        std::vector<std::string> speeds, methods;
        bool finalize = false;
        auto list = [](CWnd* d, int id) {
            std::vector<std::string> out;
            auto* box = static_cast<CComboBox*>(d->GetDlgItem(id));
            for (int i = 0; i < box->GetCount(); ++i) {
                CString t;
                box->GetLBText(i, t);
                out.emplace_back(t);
            }
            return out;
        };
        // The script runs inside DoModal, while the controls exist. They are gone once the dialog
        // closes, so this step copies their contents into locals captured by reference before
        // Cancel ends it.
        VxAnswerDialog(IDD_COPY_OPTIONS, VxDialogScript()
                                             .Do([&](CWnd* d) {
                                                 speeds = list(d, IDC_SPEED_LIST);
                                                 methods = list(d, IDC_METHOD_LIST);
                                                 finalize = d->GetDlgItem(IDC_FINALIZE)->IsWindowEnabled() != FALSE;
                                             })
                                             .Press(IDCANCEL));
        CCopyOptionsDlg dlg(View());
        dlg.m_pSource = disc.get();
        dlg.m_bTargetIsWriters = 1;
        dlg.m_nCopies = 1;
        dlg.DoModal();
        EXPECT_EQ(speeds, c.speeds) << int(*c.writers.begin());
        EXPECT_EQ(methods, c.methods) << int(*c.writers.begin());
        EXPECT_EQ(finalize, c.finalizeEnabled) << int(*c.writers.begin());
    }
}

TEST_F(FerrowProgram, CopiesOutsideOneToTenThousandKeepTheDialogOpen)
{
    Writers({1});
    auto disc = Disc(1, 0, {{1, 3000}});
    // One answer for each rejected count, 0 and 10001. The dialog is still open after either
    // message, so the script can type the next value; 10000 is the upper limit itself and is
    // accepted.
    VxAnswerMessageBoxContaining("", IDOK, 2);   // the class library's range message, twice
    VxAnswerDialog(IDD_COPY_OPTIONS, VxDialogScript()
                                         .SetText(IDC_COPIES, "0")
                                         .Press(IDOK)
                                         .SetText(IDC_COPIES, "10001")
                                         .Press(IDOK)
                                         .SetText(IDC_COPIES, "10000")
                                         .Press(IDOK));
    CCopyOptionsDlg dlg(View());
    dlg.m_pSource = disc.get();
    dlg.m_bTargetIsWriters = 1;
    dlg.m_nCopies = 1;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nCopies, 10000u);
    EXPECT_EQ(dlg.m_nCopyMode, 2);
    EXPECT_EQ(dlg.m_nSpeed, 2);
}

TEST_F(FerrowProgram, ADiscWrittenAtOnceCopiedTrackByTrackAsksAndKeepsTheAddresses)
{
    // A CD-DA disc with a short track goes track-at-once without a question.
    auto audio = Disc(0, 3, {{15, 250}, {15, 900}});
    int method = COPY_DISC_AT_ONCE;
    EXPECT_EQ(View()->CheckTaoFallback(audio.get(), &method), 0);
    EXPECT_EQ(method, COPY_TRACK_AT_ONCE);

    // Two data tracks: the warning; Yes with the addresses kept takes two blocks off every track
    // but the last; No declines.
    auto data = Disc(1, 3, {{1, 1000}, {1, 1000}, {1, 1000}});
    // The script only presses IDOK, so keeping the addresses is what the warning proposes by
    // itself. The record is changed in place: 1000 - 2 = 998 blocks for tracks 1 and 2, the full
    // 1000 for the last, and the write-method byte drops from 3 to 0.
    VxAnswerDialog(IDD_TAO_WARNING, VxDialogScript().Press(IDOK));
    method = COPY_TRACK_AT_ONCE;
    EXPECT_EQ(View()->CheckTaoFallback(data.get(), &method), 0);
    EXPECT_EQ(data->tracks[0].dwLength, 998u);
    EXPECT_EQ(data->tracks[1].dwLength, 998u);
    EXPECT_EQ(data->tracks[2].dwLength, 1000u);
    EXPECT_EQ(data->bSingleSession, 0);

    // A new record is needed, because the accepted warning has rewritten the lengths and the
    // method byte of the first one.
    auto again = Disc(1, 3, {{1, 1000}, {1, 1000}});
    VxAnswerDialog(IDD_TAO_WARNING, VxDialogScript().Press(IDCANCEL));
    EXPECT_EQ(View()->CheckTaoFallback(again.get(), &method), COPY_CANCELLED);
}

TEST_F(FerrowProgram, SourceInfoNamesEachSessionOnItsFirstTrack)
{
    auto d = Disc(3, 0, {{1, 150}, {2, 2000}, {15, 300}});
    d->tracks[3] = READER_TRACK_ENTRY{};
    d->tracks[3].bTrack = 0xAA;   // a lead-out entry is left out
    d->bTrackEntries = 4;
    d->tracks[2].bDataMode = 0;
    d->bSessions = d->bSessionEntries = 2;
    // Session 2 opens with track 2 at block 150, the end of track 1. Track 3 belongs to it as
    // well, so its session column stays blank; its start is 150 + 2000 = 2150.
    d->sessions[1] = SESSION_ENTRY{2, 2, 150};
    const std::vector<CString> lines = CSourceInfoDlg::Lines(*d);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_STREQ(lines[0], " 01\t01\tMode 1\t000000\t000150");
    EXPECT_STREQ(lines[1], " 02\t02\tMode 2\t000150\t002000");
    EXPECT_STREQ(lines[2], "   \t03\tUnknown\t002150\t000300");
}

TEST_F(FerrowProgram, TheImageSizeFigureAndTheHelpTopics)
{
    auto d = Disc(1, 0, {{1, 1000}, {15, 300}});
    // The gap counts as blocks of its track: 1000 + 150 = 1150. With the second track's 300 that
    // makes 1450 blocks of 2352 bytes, and 104 bytes come on top, 3410504 in all.
    d->tracks[0].dwGapTaken = 150;
    EXPECT_EQ(CFerrowDoc::GetImageFileSize(*d), 24u + 6 + 37 * 2 + (1150 + 300) * 2352u);

    // Requests are recorded in call order. Topics 13 and 0 both end up at 4, while 9 is passed on
    // unchanged.
    g_app.WinHelp(13);
    g_app.WinHelp(0);
    g_app.WinHelp(9);
    const auto calls = VxHelpRequests();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].context, 4u);
    EXPECT_EQ(calls[1].context, 4u);
    EXPECT_EQ(calls[2].context, 9u);
}

} // namespace
