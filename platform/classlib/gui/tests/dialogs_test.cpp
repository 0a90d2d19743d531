// Dialogs from templates: data exchange and validation, notices through message maps, the
// test answers for modal runs and message boxes, and what a run records.
#include "platform/classlib/gui/testhooks.h"
#include "res/guiids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs a form dialog without a user: a test queues a script or a message box answer, opens the
// dialog, then checks the members, handler counters and hook records that the run left behind.
// CFormDlg fills its lists, exchanges its members with the controls and counts notices, so one
// class serves the modal and the modeless tests. The queued answers and the records are shared by
// the whole program, so SetUp clears them and TearDown checks that no answer was left over. An
// answer has to be queued before the call that opens its dialog or box. The last test needs no
// display, so it stands outside the fixture and resets the hooks itself.
struct GuiDialogs : ::testing::Test {
    void SetUp() override
    {
        if (!VxHaveDisplay()) {
            GTEST_SKIP() << "no display (run under xvfb-run)";
        }
        VxResetTestHooks();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped the test, so the display is checked
        // again before the hooks are touched.
        if (VxHaveDisplay()) {
            // A leftover answer means that an expected dialog or box did not open.
            EXPECT_EQ(VxUnusedAnswers(), 0);
        }
    }
};

// The members start with values that differ from what the scripts enter, so a changed member
// proves that a transfer took place.
class CFormDlg : public CDialog {
public:
    CFormDlg() : CDialog(IDD_FORM) {}
    CString m_name = "first";
    // Has to start within the 1 to 10 that DoDataExchange enforces, or an untouched form could not
    // be closed with OK.
    int m_count = 3;
    BOOL m_verify = FALSE;
    // Zero-based position in the radio group: 1 is the second button, and checking IDC_FORM_RADIO3
    // gives 2.
    int m_speed = 1;
    int m_choice = 0;
    CString m_choiceText;
    int m_initCalls = 0;
    int m_nameChanges = 0;
    int m_applies = 0;
    int m_comboChanges = 0;
    // Positions of the selected list rows, stored after an accepted OK; it stays empty after a
    // cancel or a failed check.
    std::vector<int> m_listChoices;

    BOOL OnInitDialog() override
    {
        ++m_initCalls;
        // The lists are filled before the base call, because that call loads the members into the
        // controls and m_choice can only select an entry that already exists.
        CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_FORM_COMBO));
        // The item data is the leading digit as a number, so "4x" stores 4. Using the index that
        // AddString returns keeps text and data together even if the list sorts its entries.
        for (const char* s : {"1x", "2x", "4x"})
            combo->SetItemData(combo->AddString(s), static_cast<DWORD_PTR>(s[0] - '0'));
        CListBox* list = static_cast<CListBox*>(GetDlgItem(IDC_FORM_LIST));
        for (const char* s : {"alpha", "beta", "gamma", "delta"})
            list->AddString(s);
        return CDialog::OnInitDialog();
    }
    // Runs in both directions, loading the controls or reading them back. Each DDV check directly
    // follows the DDX call for its control, because a failed check puts the focus on the control
    // exchanged last.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_FORM_NAME, m_name);
        DDV_MaxChars(pDX, m_name, 8);
        DDX_Text(pDX, IDC_FORM_COUNT, m_count);
        DDV_MinMaxInt(pDX, m_count, 1, 10);
        DDX_Check(pDX, IDC_FORM_CHECK, m_verify);
        // Takes the first button of the group and works with the position of the checked one, not
        // with a state for each button.
        DDX_Radio(pDX, IDC_FORM_RADIO1, m_speed);
        DDX_CBIndex(pDX, IDC_FORM_COMBO, m_choice);
        // The same combo box is read twice, as a position and as text: choosing entry 2 yields 2
        // and "4x".
        DDX_CBString(pDX, IDC_FORM_COMBO, m_choiceText);
    }
    void OnOK() override
    {
        CListBox* list = static_cast<CListBox*>(GetDlgItem(IDC_FORM_LIST));
        // The count is negative on error, for instance for a list that allows one selection, so it
        // is clamped to 0 before it becomes a vector size.
        int n = list->GetSelCount();
        std::vector<int> sel(static_cast<size_t>(n > 0 ? n : 0));
        if (n > 0)
            list->GetSelItems(n, sel.data());
        // The base call reads and validates the controls and ends the dialog if they pass. The
        // selection was collected first, while the dialog was still running.
        CDialog::OnOK();
        // Only a dialog whose data passed its checks ends.
        if (m_nModalResult == IDOK)
            m_listChoices = sel;
    }
    afx_msg void OnNameChange() { ++m_nameChanges; }
    afx_msg void OnApply() { ++m_applies; }
    afx_msg void OnComboChange() { ++m_comboChanges; }
    DECLARE_MESSAGE_MAP()
};

// Routes notices by control id and code to the counters; what finds no entry here goes on to
// CDialog.
BEGIN_MESSAGE_MAP(CFormDlg, CDialog)
    ON_EN_CHANGE(IDC_FORM_NAME, OnNameChange)
    ON_BN_CLICKED(IDC_FORM_APPLY, OnApply)
    ON_CBN_SELCHANGE(IDC_FORM_COMBO, OnComboChange)
END_MESSAGE_MAP()

TEST_F(GuiDialogs, ScriptedRunExchangesDataAndDeliversNotices)
{
    // The script's lambda writes to these locals by reference while DoModal runs, so they must
    // outlive that call.
    CString shownName;
    int shownCount = 0;
    VxAnswerDialog(IDD_FORM, VxDialogScript()
                                 .Do([&](CWnd* d) {
                                     // This step comes before the SetText steps, so it sees what
                                     // the dialog loaded from its members.
                                     d->GetDlgItemText(IDC_FORM_NAME, shownName);
                                     shownCount = static_cast<int>(d->GetDlgItemInt(IDC_FORM_COUNT));
                                 })
                                 .SetText(IDC_FORM_NAME, "second-name")
                                 .SetText(IDC_FORM_COUNT, "7")
                                 .SetCheck(IDC_FORM_CHECK, 1)
                                 .SetCheck(IDC_FORM_RADIO3, 1)
                                 .Select(IDC_FORM_COMBO, 2)
                                 .SelectItems(IDC_FORM_LIST, {1, 3})
                                 .Press(IDC_FORM_APPLY)
                                 .Screenshot("dialog-form")
                                 .Press(IDOK));
    CFormDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_initCalls, 1);
    // The initial values went into the controls before the script ran.
    EXPECT_EQ(shownName, "first");
    EXPECT_EQ(shownCount, 3);
    // The box takes no more than DDV_MaxChars allows.
    EXPECT_EQ(dlg.m_name, "second-n");
    EXPECT_EQ(dlg.m_count, 7);
    EXPECT_TRUE(dlg.m_verify);
    EXPECT_EQ(dlg.m_speed, 2);
    EXPECT_EQ(dlg.m_choice, 2);
    EXPECT_EQ(dlg.m_choiceText, "4x");
    EXPECT_EQ(dlg.m_listChoices, (std::vector<int>{1, 3}));
    // A lower bound, since the number of change notices for one text entry is not part of what is
    // tested.
    EXPECT_GE(dlg.m_nameChanges, 1);
    EXPECT_EQ(dlg.m_applies, 1);
    // Exactly one, from the scripted selection: setting the position from m_choice while loading
    // sends no selection notice.
    EXPECT_EQ(dlg.m_comboChanges, 1);
    ASSERT_EQ(VxDialogsRun().size(), 1u);
    EXPECT_EQ(VxDialogsRun()[0].id, static_cast<UINT>(IDD_FORM));
    EXPECT_EQ(VxDialogsRun()[0].caption, "Form");
    EXPECT_EQ(VxDialogsRun()[0].result, IDOK);
    // The window is gone by the time DoModal returns, while the members stay readable in the
    // object.
    EXPECT_FALSE(::IsWindow(dlg.m_hWnd));
}

TEST_F(GuiDialogs, FailedValidationKeepsTheDialogAndFocusesTheControl)
{
    // A table of bad entries: each shows its message, keeps the dialog open and puts the focus on
    // the control that failed; a good entry then ends the run.
    struct Case {
        int id;
        const char* bad;
        const char* message;
        const char* good;
    };
    // The two entries fail at different stages: "42" converts but breaks the range check, while
    // "x1" already fails in the conversion. The good values 10 and 1 are the two ends of the
    // range, which are both allowed.
    const Case cases[] = {
        {IDC_FORM_COUNT, "42", "Please enter an integer between 1 and 10.", "10"},
        {IDC_FORM_COUNT, "x1", "Please enter an integer.", "1"},
    };
    for (const Case& c : cases) {
        // Without this reset the second pass would still hold the first pass's box, and the count
        // of one would fail.
        VxResetTestHooks();
        int focused = 0;
        VxAnswerMessageBox(c.message, IDOK);
        VxAnswerDialog(IDD_FORM, VxDialogScript()
                                     .SetText(c.id, c.bad)
                                     .Press(IDOK)
                                     .Do([&](CWnd*) {
                                         // GetFocus gives null when no window of this program has
                                         // the focus; 0 then stands for no control.
                                         CWnd* f = CWnd::GetFocus();
                                         focused = f ? f->GetDlgCtrlID() : 0;
                                     })
                                     .SetText(c.id, c.good)
                                     .Press(IDOK));
        CFormDlg dlg;
        EXPECT_EQ(dlg.DoModal(), IDOK) << c.bad;
        EXPECT_EQ(focused, c.id) << c.bad;
        ASSERT_EQ(VxMessageBoxes().size(), 1u) << c.bad;
        EXPECT_TRUE(VxMessageBoxes()[0].type & MB_ICONEXCLAMATION) << c.bad;
        // Checked inside the loop because the reset at the start of the next pass would discard a
        // leftover before TearDown could see it.
        EXPECT_EQ(VxUnusedAnswers(), 0) << c.bad;
    }
}

TEST_F(GuiDialogs, CancelKeepsTheMembers)
{
    // The answer is matched by caption here instead of by template id. Escape ends the run as a
    // cancel, which skips OnOK and so the transfer into the members.
    VxAnswerDialog("Form", VxDialogScript().SetText(IDC_FORM_NAME, "changed").Key(VK_ESCAPE));
    CFormDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_name, "first");
}

TEST_F(GuiDialogs, UnansweredRunsFailAtOnce)
{
    CFormDlg dlg;
    // With no answer queued, the run throws instead of waiting for input, so a forgotten answer
    // cannot hang the test program.
    EXPECT_THROW(dlg.DoModal(), VxGuiTestFailure);
    EXPECT_THROW(AfxMessageBox("Nobody answers this."), VxGuiTestFailure);
    // The box is recorded all the same.
    ASSERT_EQ(VxMessageBoxes().size(), 1u);
    EXPECT_EQ(VxMessageBoxes()[0].text, "Nobody answers this.");
}

TEST_F(GuiDialogs, MessageBoxesAreAnsweredAndRecorded)
{
    VxAnswerMessageBoxId(IDS_QUESTION, IDNO);
    VxAnswerMessageBoxId(IDS_FORM_PROMPT, IDOK);
    VxAnswerMessageBoxContaining("disc", IDRETRY);
    // Serves two boxes that no narrower answer matches, the one from a window and "Last". With the
    // three answers above that makes the five boxes counted below.
    VxAnswerAnyMessageBox(IDOK, 2);

    EXPECT_EQ(AfxMessageBox(IDS_QUESTION, MB_YESNO | MB_ICONQUESTION), IDNO);
    CString prompt;
    AfxFormatString1(prompt, IDS_FORM_PROMPT, "joe");
    // Made from the string: the id matches the text.
    EXPECT_EQ(AfxMessageBox(prompt, MB_OK), IDOK);
    EXPECT_EQ(AfxMessageBox("Insert a disc.", MB_RETRYCANCEL, 77), IDRETRY);
    // No window is attached to this object, yet its message box still reaches the hooks.
    CWnd none;
    EXPECT_EQ(none.MessageBox("From a window", "Caption", MB_OK | MB_ICONSTOP), IDOK);
    EXPECT_EQ(AfxMessageBox("Last"), IDOK);

    const auto& boxes = VxMessageBoxes();
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].text, "Go on?");
    EXPECT_EQ(boxes[0].stringId, static_cast<UINT>(IDS_QUESTION));
    // The call passed no help id, so the string's id takes its place; the box with 77 shows an
    // explicit one.
    EXPECT_EQ(boxes[0].helpId, static_cast<UINT>(IDS_QUESTION));
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(boxes[0].result, IDNO);
    EXPECT_EQ(boxes[1].text, "The name joe is taken.");
    EXPECT_EQ(boxes[2].helpId, 77u);
    EXPECT_EQ(boxes[3].caption, "Caption");
    // Without a caption the box shows the program's name.
    EXPECT_EQ(boxes[4].caption, AfxGetAppName() ? AfxGetAppName() : "");
}

TEST_F(GuiDialogs, AltAndALabelsLetterFocusesTheControlAfterIt)
{
    CFormDlg dlg;
    // A modeless dialog returns control at once, so the test can send the Alt keys itself instead
    // of through a script.
    ASSERT_TRUE(dlg.Create(IDD_FORM));
    CWnd* name = dlg.GetDlgItem(IDC_FORM_NAME);
    CWnd* count = dlg.GetDlgItem(IDC_FORM_COUNT);
    dlg.SetDlgItemText(IDC_FORM_COUNT, "12");
    EXPECT_TRUE(VxDialogAltKey(dlg.m_hWnd, 'c'));
    EXPECT_EQ(::GetFocus(), count->m_hWnd);
    // The reply packs the start of the selection in the low word and its end in the high word. For
    // "12" that is 0 and 2, so the whole text is selected on arrival.
    DWORD sel = static_cast<DWORD>(count->SendMessage(EM_GETSEL));
    EXPECT_EQ(LOWORD(sel), 0);
    EXPECT_EQ(HIWORD(sel), 2);
    // Upper case here and lower case above: the case of the letter does not matter.
    EXPECT_TRUE(VxDialogAltKey(dlg.m_hWnd, 'N'));
    EXPECT_EQ(::GetFocus(), name->m_hWnd);
    // The check box's and the button's letters are the toolkit's to press; an unmarked letter
    // does nothing.
    for (char letter : {'v', 'a', 'z'}) {
        EXPECT_FALSE(VxDialogAltKey(dlg.m_hWnd, letter)) << letter;
        EXPECT_EQ(::GetFocus(), name->m_hWnd) << letter;
    }
    // A disabled control is passed over for the next one the Tab key stops at.
    count->EnableWindow(FALSE);
    EXPECT_TRUE(VxDialogAltKey(dlg.m_hWnd, 'c'));
    EXPECT_EQ(::GetFocus(), dlg.GetDlgItem(IDC_FORM_CHECK)->m_hWnd);
    EXPECT_TRUE(dlg.DestroyWindow());
}

TEST_F(GuiDialogs, ModelessDialogLivesUntilDestroyed)
{
    CFormDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_FORM));
    EXPECT_EQ(dlg.m_initCalls, 1);
    CWnd* name = dlg.GetDlgItem(IDC_FORM_NAME);
    ASSERT_NE(name, nullptr);
    CString text;
    name->GetWindowText(text);
    EXPECT_EQ(text, "first");
    dlg.SetDlgItemText(IDC_FORM_COUNT, "0");
    // Queued before UpdateData, because the validation box opens inside that call. The entry 0
    // lies just below the minimum of 1.
    VxAnswerMessageBoxContaining("between 1 and 10", IDOK);
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    dlg.GetDlgItem(IDC_FORM_CHECK)->EnableWindow(FALSE);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_FORM_CHECK)->IsWindowEnabled());
    CRect rc;
    // A horizontal unit is a quarter of the average character width and a vertical one an eighth
    // of the character height. With a face of 6 by 13 pixels the client area is about 330 by 211;
    // the wide limits leave room for other fonts.
    dlg.GetClientRect(&rc);
    // 220 x 130 dialog units in an 8-point face: a sensible size in pixels.
    EXPECT_GT(rc.Width(), 250);
    EXPECT_LT(rc.Width(), 500);
    EXPECT_GT(rc.Height(), 150);
    EXPECT_LT(rc.Height(), 320);
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

} // namespace

namespace {

// Records that need no display.
TEST(GuiHooks, ProgramStartsHelpAndWaitCursorsAreRecorded)
{
    VxResetTestHooks();
    VxSetProgramStartResult(33);
    // Arguments are kept as separate strings, so a path with a space stays one entry.
    EXPECT_EQ(VxStartProgram({"viewer", "/tmp/a log.txt"}), 33u);
    ASSERT_EQ(VxProgramStarts().size(), 1u);
    EXPECT_EQ(VxProgramStarts()[0], (std::vector<std::string>{"viewer", "/tmp/a log.txt"}));
    VxSetProgramStartResult(2);
    EXPECT_EQ(VxStartProgram({"missing"}), 2u);

    CWnd none;
    // Only the context is given, so the recorded command shows the default.
    none.WinHelp(0x10000 + 5507);
    auto help = VxHelpRequests();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].context, 0x10000u + 5507);
    EXPECT_EQ(help[0].command, static_cast<UINT>(HELP_CONTEXT));

    // Depths are compared with this starting value, so the test does not depend on it being 0.
    // Both cursors end with the inner block, which brings the depth back.
    int before = VxWaitCursorDepth();
    {
        CWaitCursor outer;
        CWaitCursor inner;
        EXPECT_EQ(VxWaitCursorDepth(), before + 2);
    }
    EXPECT_EQ(VxWaitCursorDepth(), before);
    VxResetTestHooks();
    EXPECT_TRUE(VxProgramStarts().empty());
    EXPECT_TRUE(VxHelpRequests().empty());
}

} // namespace
