// Property sheets: pages from templates behind tabs, the page change that validates the page
// being left, the Apply button, OK applying every page, and the modeless sheet.
#include "platform/classlib/gui/testhooks.h"
#include "res/guiids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs two property pages in a sheet and logs their activation, leaving and apply calls as
// strings, so that the tests can compare the exact order. The overrides add to g_events before
// they call the base class, so a page change that the base class then refuses still shows up. The
// log is shared by the tests, and the fixture empties it together with the hooks before each one.
// Two tests drive a modal sheet through a queued script; the last creates a modeless sheet and
// calls it directly.
std::vector<std::string> g_events;

class CValuePage : public CPropertyPage {
public:
    CValuePage() : CPropertyPage(IDD_PAGE_ONE) {}
    // Starts inside the 1 to 99 that DoDataExchange checks, so the page can be left without
    // editing.
    int m_value = 5;
    void DoDataExchange(CDataExchange* pDX) override
    {
        CPropertyPage::DoDataExchange(pDX);
        DDX_Text(pDX, IDC_PAGE_VALUE, m_value);
        DDV_MinMaxInt(pDX, m_value, 1, 99);
    }
    BOOL OnSetActive() override
    {
        g_events.push_back("set-active one");
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        g_events.push_back("kill-active one");
        // The base call reads and validates the page; a FALSE result keeps the page active and
        // stops the change.
        return CPropertyPage::OnKillActive();
    }
    BOOL OnApply() override
    {
        // Logs the member and not the control's text, so "apply one 42" also shows that the data
        // had been transferred before OnApply ran.
        g_events.push_back("apply one " + std::to_string(m_value));
        return CPropertyPage::OnApply();
    }
};

// Leaving this page is not logged, as OnKillActive is not overridden, so the expected lists hold
// no such entry for it.
class CFlagPage : public CPropertyPage {
public:
    CFlagPage() : CPropertyPage(IDD_PAGE_TWO) {}
    BOOL m_flag = FALSE;
    void DoDataExchange(CDataExchange* pDX) override
    {
        CPropertyPage::DoDataExchange(pDX);
        DDX_Check(pDX, IDC_PAGE_FLAG, m_flag);
    }
    BOOL OnSetActive() override
    {
        g_events.push_back("set-active two");
        return CPropertyPage::OnSetActive();
    }
    BOOL OnApply() override
    {
        g_events.push_back(std::string("apply two ") + (m_flag ? "on" : "off"));
        return CPropertyPage::OnApply();
    }
    // A click changes the page; setting the box from the member does not.
    afx_msg void OnFlag() { SetModified(); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CFlagPage, CPropertyPage)
    ON_BN_CLICKED(IDC_PAGE_FLAG, OnFlag)
END_MESSAGE_MAP()

struct GuiPropertySheet : ::testing::Test {
    void SetUp() override
    {
        if (!VxHaveDisplay()) {
            GTEST_SKIP() << "no display (run under xvfb-run)";
        }
        VxResetTestHooks();
        g_events.clear();
    }
    void TearDown() override
    {
        if (VxHaveDisplay()) {
            EXPECT_EQ(VxUnusedAnswers(), 0);
        }
    }
};

TEST_F(GuiPropertySheet, PagesValidateOnLeavingAndApplyTheirData)
{
    // The sheet is given the addresses of the pages, so they have to outlive it. Declaring them
    // first ensures this, as locals are destroyed in reverse order. The order of the AddPage calls
    // sets the indexes 0 and 1.
    CValuePage one;
    CFlagPage two;
    CPropertySheet sheet("Settings");
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    // These start as the opposite of the expected results, and the index below starts at -1, so a
    // script step that did not run makes the test fail.
    bool applyBefore = true, applyAfter = false;
    int activeAfterBadValue = -1;
    VxAnswerMessageBox("Please enter an integer between 1 and 99.", IDOK);
    // 150 breaks the range, so the first Page(1) shows the box and stays on page 0. 42 passes, so
    // the second Page(1) reaches the flag page.
    VxAnswerDialog("Settings", VxDialogScript()
                                   .SetText(IDC_PAGE_VALUE, "150")
                                   .Page(1)
                                   .Do([&](CWnd*) { activeAfterBadValue = sheet.GetActiveIndex(); })
                                   .SetText(IDC_PAGE_VALUE, "42")
                                   .Page(1)
                                   .Do([&](CWnd* s) { applyBefore = s->GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled(); })
                                   .SetCheck(IDC_PAGE_FLAG, 1)
                                   .Do([&](CWnd* s) { applyAfter = s->GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled(); })
                                   .Screenshot("propsheet-options")
                                   .Press(ID_APPLY_NOW)
                                   .Press(IDOK));
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // Still disabled although the value was edited, because CValuePage does not call SetModified;
    // the click on the flag does.
    EXPECT_FALSE(applyBefore);
    EXPECT_TRUE(applyAfter);
    // The bad value kept the first page up.
    EXPECT_EQ(activeAfterBadValue, 0);
    EXPECT_EQ(one.m_value, 42);
    EXPECT_TRUE(two.m_flag);
    ASSERT_EQ(VxMessageBoxes().size(), 1u);
    // The two leaving entries for page one are the refused try with 150 and the accepted one with
    // 42.
    const std::vector<std::string> expected = {
        "set-active one", "kill-active one", "kill-active one", "set-active two",
        // Apply and then OK: each page that was shown hears of it.
        "apply one 42", "apply two on", "apply one 42", "apply two on"};
    EXPECT_EQ(g_events, expected);
}

TEST_F(GuiPropertySheet, CancelKeepsTheMembersAndTheTabsNameThePages)
{
    CValuePage one;
    CFlagPage two;
    // The last argument is the index of the page to start on.
    CPropertySheet sheet("Settings", nullptr, 1);
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    std::vector<std::string> tabs;
    VxAnswerDialog("Settings", VxDialogScript()
                                   .Do([&](CWnd*) {
                                       // GetItem copies the label into the caller's buffer, whose
                                       // size must be set beforehand. The label is then copied
                                       // into a string, because the buffer ends with the loop
                                       // pass.
                                       CTabCtrl* tab = sheet.GetTabControl();
                                       for (int i = 0; i < tab->GetItemCount(); ++i) {
                                           char text[64] = {};
                                           TCITEM item{};
                                           item.mask = TCIF_TEXT;
                                           item.pszText = text;
                                           item.cchTextMax = sizeof text;
                                           tab->GetItem(i, &item);
                                           tabs.push_back(text);
                                       }
                                   })
                                   .SetCheck(IDC_PAGE_FLAG, 1)
                                   .Press(IDCANCEL));
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(tabs, (std::vector<std::string>{"General", "Options"}));
    // The box was checked on screen, but cancelling does not carry that state into the member.
    EXPECT_FALSE(two.m_flag);
    // The start page was the second; the first was never shown.
    EXPECT_EQ(g_events, (std::vector<std::string>{"set-active two"}));
}

TEST_F(GuiPropertySheet, ModelessSheetSwitchesPages)
{
    CValuePage one;
    CFlagPage two;
    CPropertySheet sheet("Modeless");
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    // Create returns with the first page active, so the test goes on without a script or a modal
    // loop.
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(sheet.GetActivePage(), &one);
    // Switching from code also leaves page one, whose untouched value 5 passes its check, so no
    // message box answer is needed.
    EXPECT_TRUE(sheet.SetActivePage(1));
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_TRUE(::IsWindow(two.m_hWnd));
    EXPECT_TRUE(two.IsWindowVisible());
    EXPECT_FALSE(one.IsWindowVisible());
    sheet.DestroyWindow();
    // The page's window is destroyed along with the sheet, while the page object lives on until
    // the end of the test.
    EXPECT_FALSE(::IsWindow(one.m_hWnd));
}

} // namespace
