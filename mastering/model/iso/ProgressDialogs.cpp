/*
 * Shows how far a running operation is as a whole percentage in a modeless dialog, in a variant
 * whose Cancel does nothing and one whose Cancel raises a flag that the operation polls. Progress
 * calls turn done and total into a percentage, store it, and pass it to the window if there is
 * one. The window is optional: when it is not created or has been destroyed its pointer is null,
 * while texts and percentage are still kept and can be read.
 */
#include "mastering/model/iso/ProgressDialogs.h"

#include "mastering/model/Utility.h"
#include "mastering/model/iso/IsoIds.h"

namespace {

CImageProgressDlg::Observer g_observer;

int PercentOf(DWORD nDone, DWORD nTotal)
{
    DWORD done = nDone < nTotal ? nDone : nTotal;
    return static_cast<int>(static_cast<ULONGLONG>(done) * 100 / nTotal);
}

// A modeless dialog with a bar and its "%d%%"; Cancel only raises the owner's flag, the
// operation sees it after its next piece and ends itself.
class CPercentDialog : public CDialog {
public:
    explicit CPercentDialog(BOOL* pCancel) : m_pCancel(pCancel) {}

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        ApplyDialogFont(this);
        m_bar.SubclassDlgItem(IDC_PROGRESS_BAR, this);
        m_bar.SetRange(0, 100);
        CenterWindow();
        ShowWindow(SW_SHOW);
        return TRUE;
    }

    void ShowPercent(int nPercent)
    {
        if (!GetSafeHwnd())
            return;
        if (m_bar.GetSafeHwnd())
            m_bar.SetPos(nPercent);
        CString text;
        text.Format("%d%%", nPercent);
        SetDlgItemText(IDC_PROGRESS_PERCENT, text);
    }

protected:
    // The base handler is not called, so the dialog stays open until its owner destroys it.
    void OnCancel() override
    {
        if (m_pCancel)
            *m_pCancel = TRUE;
    }
    // Left empty so that the Enter key does not close the dialog in the middle of a run.
    void OnOK() override {}

    CProgressCtrl m_bar;
    BOOL* m_pCancel;
};

} // namespace

struct CProgressDlg::Window : CPercentDialog {
    Window() : CPercentDialog(nullptr) {}
};

CProgressDlg::CProgressDlg(CWnd* pParent) : m_pWindow(new Window), m_nPercent(0)
{
    // A command-line tool shows no windows.
    if (VxConsoleMessages() || !m_pWindow->Create(IDD_PROGRESS, pParent))
        m_pWindow.reset();
}

CProgressDlg::~CProgressDlg()
{
    DestroyWindow();
}

void CProgressDlg::SetTitle(LPCSTR pszTitle)
{
    m_strTitle = pszTitle;
    if (m_pWindow && m_pWindow->GetSafeHwnd())
        m_pWindow->SetWindowText(pszTitle);
}

void CProgressDlg::SetPercent(DWORD nDone, DWORD nTotal)
{
    if (nTotal == 0)
        return;
    int percent = PercentOf(nDone, nTotal);
    // The stored value starts at 0, so 0 is let through; otherwise the first 0% would be taken for
    // a repeat and not be shown.
    if (percent == m_nPercent && percent != 0)
        return;
    m_nPercent = percent;
    if (m_pWindow)
        m_pWindow->ShowPercent(percent);
    AfxPumpMessages();
}

CWnd* CProgressDlg::GetProgressWindow()
{
    return m_pWindow && m_pWindow->GetSafeHwnd() ? m_pWindow.get() : nullptr;
}

void CProgressDlg::DestroyWindow()
{
    if (m_pWindow && m_pWindow->GetSafeHwnd())
        m_pWindow->DestroyWindow();
    m_pWindow.reset();
}

struct CImageProgressDlg::Window : CPercentDialog {
    explicit Window(BOOL* pCancel) : CPercentDialog(pCancel) {}
};

// The window keeps the address of m_bCancel, so it must not outlive this object. Starting at -1
// makes a first 0% count as a change.
CImageProgressDlg::CImageProgressDlg(CWnd* pParent) : m_bCancel(FALSE), m_pWindow(new Window(&m_bCancel)), m_nPercent(-1)
{
    if (VxConsoleMessages() || !m_pWindow->Create(IDD_IMAGE_PROGRESS, pParent))
        m_pWindow.reset();
}

CImageProgressDlg::~CImageProgressDlg()
{
    DestroyWindow();
}

void CImageProgressDlg::SetFromText(const CString& strFrom)
{
    m_strFrom = strFrom;
    if (m_pWindow && m_pWindow->GetSafeHwnd())
        m_pWindow->SetDlgItemText(IDC_IMAGE_FROM, strFrom);
}

void CImageProgressDlg::SetToText(const CString& strTo)
{
    m_strTo = strTo;
    if (m_pWindow && m_pWindow->GetSafeHwnd())
        m_pWindow->SetDlgItemText(IDC_IMAGE_TO, strTo);
}

void CImageProgressDlg::SetProgress(DWORD nDone, DWORD nTotal)
{
    if (nTotal == 0)
        return;
    int percent = PercentOf(nDone, nTotal);
    if (percent == m_nPercent)
        return;
    m_nPercent = percent;
    if (m_pWindow)
        m_pWindow->ShowPercent(percent);
    // Called even without a window, and before SetProgress returns, so a cancel flag set here is
    // visible to the operation at its next check.
    if (g_observer)
        g_observer(*this);
}

CWnd* CImageProgressDlg::GetProgressWindow()
{
    return m_pWindow && m_pWindow->GetSafeHwnd() ? m_pWindow.get() : nullptr;
}

void CImageProgressDlg::DestroyWindow()
{
    if (m_pWindow && m_pWindow->GetSafeHwnd())
        m_pWindow->DestroyWindow();
    m_pWindow.reset();
}

// One observer serves all image dialogs of the process; an empty function switches it off.
void CImageProgressDlg::SetObserver(Observer fn)
{
    g_observer = std::move(fn);
}
