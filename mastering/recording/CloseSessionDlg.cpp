/*
 * Collects a session format and a finalize choice, then closes the session with one Fixation call.
 * OnInitDialog stores each format's code as item data in the combo box and OnOK reads it back from
 * there, so the displayed text is never interpreted. While the recorder works, the dialog is
 * disabled and a wait window is up.
 */
#include "mastering/recording/CloseSessionDlg.h"

#include "mastering/recording/Recorder.h"
#include "mastering/recording/RecordingDialogs.h"
#include "mastering/recording/RecordingIds.h"

namespace {

constexpr DWORD kHelpCloseSession = 5513;

} // namespace

BEGIN_MESSAGE_MAP(CCloseSessionDlg, CDialog)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CCloseSessionDlg::CCloseSessionDlg(CWnd* pParent) : CDialog(IDD_CLOSE_SESSION, pParent)
{
}

void CCloseSessionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WD_FORMAT, m_cbFormat);
    DDX_Check(pDX, IDC_WD_FINALIZE, m_nFinalize);
}

BOOL CCloseSessionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    static const struct {
        const char* text;
        BYTE code;
    } kFormats[] = {{"CD-ROM", 1}, {"CD-ROM XA", 3}, {"CD-DA", 0}};
    // AddString returns the item's index, so text and code stay paired even if the combo box
    // sorts.
    for (const auto& f : kFormats)
        m_cbFormat.SetItemData(m_cbFormat.AddString(f.text), f.code);
    m_cbFormat.SetCurSel(0);
    return TRUE;
}

void CCloseSessionDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    const int sel = m_cbFormat.GetCurSel();
    if (sel < 0) {
        AfxMessageBox("Invalid TOC selected");
        return;
    }
    const BYTE type = static_cast<BYTE>(m_cbFormat.GetItemData(sel));

    auto* wait = new CPleaseWaitDlg(this);
    CString text;
    text.LoadString(IDS_CLOSING_SESSION);
    wait->SetWindowText(text);
    // A disabled dialog takes no second OK during the fixation. It is enabled again before the
    // wait window is destroyed, since Windows could otherwise activate another window.
    EnableWindow(FALSE);
    DWORD r = CRecorder::kNoRecorder;
    if (CRecorder* recorder = GetRecorderObject()) {
        recorder->SetFailedAll(0);
        // The flag keeps the disc open for a further session: set unless the disc is finalized.
        r = recorder->Fixation(0, m_nFinalize ? 0 : 1, type, 0);
    }
    EnableWindow(TRUE);
    wait->DestroyWindow();
    delete wait;
    if (r == 1)
        AfxMessageBox(IDS_CLOSE_SESSION_DONE);
    EndDialog(IDOK);
}

void CCloseSessionDlg::OnHelp()
{
    WinHelp(kHelpCloseSession, HELP_CONTEXT);
}
