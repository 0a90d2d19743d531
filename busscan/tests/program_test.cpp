// The program's frame, view and commands on the emulated bus, under a display.
#include "busscan/busqdoc.h"
#include "busscan/busquill.h"
#include "busscan/busqview.h"
#include "busscan/mainfrm.h"
#include "busscan/resource.h"
#include "busscan/scanner.h"

#include "platform/classlib/gui/testhooks.h"
#include "platform/devices/bus.h"
#include "platform/devices/tests/testtools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The fixture calls InitInstance and ExitInstance on it directly, in place of AfxWinMain.
CBusquillApp g_app;   // the one application object of the process

// The recorder at target 4 is a separate text, so a test can take it off the bus and put it back.
const char kBus[] = "[adapter 0]\nidentifier = VXEMU SCSI BUS\nscsi-id = 7\n"
                    "[target 0:2]\nkind = cdrom\nvendor = VXEMU\nproduct = CD-ROM READER\nrevision = 1.00\n"
                    "vendor-specific = 06/01/96\n";
const char kRecorder[] = "[target 0:4]\nkind = ims-cdd2000\nvendor = IMS\nproduct = CDD2000\nrevision = 1.24\n"
                         "vendor-specific = 95/10/02\n";

// The text goes to a side file that is then renamed over the real one, so a scan cannot read a
// half-written configuration.
void WriteBus(const std::string& text)
{
    std::string path = vx::dev::BusConfigPath();
    vxtest::WriteFile(path + ".new", text);
    std::filesystem::rename(path + ".new", path);
}

// All tests share one frame, document and bus file, created once for the suite. A test that
// changes the bus must restore it, since the others expect both devices.
class BusquillProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        unsetenv("VEXMARA_ASPI");
        // The bus must be written before InitInstance, because creating the view already runs the
        // first scan.
        WriteBus(std::string(kBus) + kRecorder);
        std::filesystem::create_directories(std::string(VX_BINARY_DIR) + "/screenshots");
        ASSERT_TRUE(VxHaveDisplay());
        ASSERT_TRUE(g_app.InitInstance());
        s_pFrame = dynamic_cast<CMainFrame*>(g_app.m_pMainWnd);
        ASSERT_NE(s_pFrame, nullptr);
        s_pFrame->ShowWindow(SW_SHOW);
        VxPumpMessages();
    }
    static void TearDownTestSuite()
    {
        // The frame can be null here when the set-up stopped at a failed assertion.
        if (s_pFrame)
            s_pFrame->DestroyWindow();
        s_pFrame = nullptr;
        g_app.ExitInstance();
    }
    void SetUp() override
    {
        ASSERT_NE(s_pFrame, nullptr);
        ASSERT_NE(View(), nullptr);
        unsetenv("VEXMARA_ASPI");
        VxResetTestHooks();
    }
    // Keeps a manager failure forced by one test from reaching the next, even when that test
    // stopped early.
    void TearDown() override { unsetenv("VEXMARA_ASPI"); }

    // The document of the single-document template, and its view.
    static CBusquillDoc* Doc()
    {
        // A missing template or document gives null, not a crash; View passes this on and SetUp
        // asserts on it.
        POSITION pos = g_app.GetFirstDocTemplatePosition();
        CDocTemplate* pTemplate = pos ? g_app.GetNextDocTemplate(pos) : nullptr;
        POSITION docPos = pTemplate ? pTemplate->GetFirstDocPosition() : nullptr;
        return docPos ? dynamic_cast<CBusquillDoc*>(pTemplate->GetNextDoc(docPos)) : nullptr;
    }
    static CBusquillView* View()
    {
        CBusquillDoc* pDoc = Doc();
        POSITION pos = pDoc ? pDoc->GetFirstViewPosition() : nullptr;
        return pos ? dynamic_cast<CBusquillView*>(pDoc->GetNextView(pos)) : nullptr;
    }
    static std::string Line(size_t n)
    {
        std::vector<CString> lines = ReportLines(Doc()->m_AdapterList);
        return n < lines.size() ? std::string(static_cast<LPCTSTR>(lines[n])) : std::string("<none>");
    }
    static void Command(UINT nID)
    {
        // SendMessage returns only after the handler has run, so the scan is over by then; pumping
        // afterwards lets the repaint happen.
        s_pFrame->SendMessage(WM_COMMAND, nID);
        VxPumpMessages();
    }

    static CMainFrame* s_pFrame;
};

CMainFrame* BusquillProgram::s_pFrame = nullptr;

TEST_F(BusquillProgram, FrameShowsTheReportOfTheFirstScan)
{
    CString title;
    s_pFrame->GetWindowText(title);
    EXPECT_STREQ(title, "Quillbus");
    EXPECT_EQ(s_pFrame->GetActiveView(), View());
    EXPECT_EQ(Doc()->m_AdapterList.GetCount(), 1);
    EXPECT_EQ(Line(8), "SCSI ID: 4 -- Vendor: IMS       Product: CDD2000           Version: 1.24  Date: 95/10/02");

    // The paint laid the twelve lines out one font width plus two pixels apart.
    s_pFrame->RedrawWindow();
    VxPumpMessages();
    CClientDC dc(View());
    // The metrics depend on the selected font, so the report's own font must be in the DC to
    // repeat the sums of OnDraw.
    CFont* pOld = dc.SelectObject(CBusquillView::ReportFont());
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    dc.SelectObject(pOld);
    EXPECT_EQ(View()->GetTotalSize().cy, 12 * (tm.tmMaxCharWidth + 2));
    EXPECT_EQ(View()->GetTotalSize().cx, static_cast<int>(Line(6).size()) * tm.tmAveCharWidth);

    std::string shot = std::string(VX_BINARY_DIR) + "/screenshots/busquill.png";
    EXPECT_TRUE(VxSaveScreenshot(s_pFrame, shot));
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_TRUE(VxMessageBoxes().empty());
}

TEST_F(BusquillProgram, ReScanShowsARemovedDeviceAsMissing)
{
    WriteBus(kBus);
    Command(ID_SCAN_RESCAN);
    EXPECT_EQ(Doc()->m_AdapterList.GetCount(), 1);
    EXPECT_EQ(Line(8), "SCSI ID: 4 -- no device found");
    // Puts the recorder back for the other tests and shows that a rescan also finds an added
    // device.
    WriteBus(std::string(kBus) + kRecorder);
    Command(ID_SCAN_RESCAN);
    EXPECT_EQ(Line(8).rfind("SCSI ID: 4 -- Vendor: IMS", 0), 0u);
}

TEST_F(BusquillProgram, ManagerErrorsShowInAStopBox)
{
    // The help value is the id of the string that gave the text. E8 has no text of its own, so it
    // takes the unknown one with its value appended.
    struct { const char* env; const char* text; UINT help; } cases[] = {
        {"fail", "ASPI for windows failed to initialize.", 412},
        {"noadapters", "Unknown SCSI Request Block Status: E8 (Hex)", 415},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        // Resetting for each case makes the count of one box below refer to that case alone.
        VxResetTestHooks();
        setenv("VEXMARA_ASPI", c.env, 1);
        // The answer must be set up before the command, which does not return until the modal box
        // is closed.
        VxAnswerMessageBox(c.text, IDOK);
        Command(ID_SCAN_RESCAN);
        ASSERT_EQ(VxMessageBoxes().size(), 1u);
        EXPECT_EQ(VxMessageBoxes()[0].text, c.text);
        EXPECT_EQ(VxMessageBoxes()[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));
        EXPECT_EQ(VxMessageBoxes()[0].helpId, c.help);
        // The previous scan's adapters stay.
        EXPECT_EQ(Doc()->m_AdapterList.GetCount(), 1);
    }
}

TEST_F(BusquillProgram, AboutBoxShowsItsTextsInRegularWeight)
{
    // Stays 0 if the control or its font is missing, so the weight check at the end fails then
    // too.
    int weight = 0;
    // The script runs inside the command, while the dialog is modal, so capturing weight by
    // reference is valid. Messages are pumped before the screenshot to let the dialog paint.
    VxAnswerDialog(IDD_ABOUTBOX, VxDialogScript()
                                     .Do([&](CWnd* pDlg) {
                                         LOGFONT lf;
                                         CWnd* pText = pDlg->GetDlgItem(IDC_ABOUT_VERSION);
                                         if (pText && pText->GetFont() && pText->GetFont()->GetObject(sizeof lf, &lf))
                                             weight = lf.lfWeight;
                                     })
                                     .Do([](CWnd*) { VxPumpMessages(); })
                                     .Screenshot(std::string(VX_BINARY_DIR) + "/screenshots/busquill-about.png")
                                     .Press(IDOK));
    Command(ID_APP_ABOUT);
    ASSERT_EQ(VxDialogsRun().size(), 1u);
    EXPECT_EQ(VxDialogsRun()[0].caption, "About Quillbus");
    EXPECT_EQ(VxDialogsRun()[0].result, IDOK);
    EXPECT_EQ(weight, FW_NORMAL);
}

} // namespace
