// Track Properties (the title, the number and the source of one track) and the progress dialog of
// a CD track copied to a WAVE file.
#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/shell/AudioIds.h"
#include "mastering/shell/AudioView.h"
#include "mastering/shell/resource.h"

#include <algorithm>

// The number starts at 1, inside the range that the data exchange accepts; the track may stay
// null, which OnInitDialog allows for.
CPropPageAudioProp::CPropPageAudioProp() : CPropertyPage(IDD_PAGE_AUDIO_PROP), m_nNumber(1), m_pTrack(nullptr) {}

void CPropPageAudioProp::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_TRACK_NUMBER, m_nNumber);
    // This has to follow the exchange of the number directly, as a failed check puts the focus
    // back on the control exchanged last. A CD holds at most 99 tracks.
    DDV_MinMaxUInt(pDX, m_nNumber, 1, 99);
    DDX_Text(pDX, IDC_TRACK_TITLE, m_strTitle);
    DDX_Text(pDX, IDC_TRACK_SOURCE, m_strSource);
}

BOOL CPropPageAudioProp::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_Icon.SubclassDlgItem(IDC_TRACK_ICON, this);
    // Without a track the page shows the wave icon.
    const bool bCD = m_pTrack && m_pTrack->m_nKind == TRACK_KIND_CD;
    m_Icon.SetIcon(AfxGetApp()->LoadIcon(bCD ? IDI_CD_TRACK : IDI_WAVE_TRACK));
    return TRUE;
}

CPropSheetAudioProp::CPropSheetAudioProp(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(nIDCaption, pParentWnd, iSelectPage)
{
    // The flags count only if they are set before the sheet's window is created.
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
    AddPage(&m_Page);
}

BOOL CPropSheetAudioProp::OnInitDialog()
{
    CenterWindow();
    return CPropertySheet::OnInitDialog();
}

BOOL CPropSheetAudioProp::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Help is answered here for the whole sheet; returning TRUE keeps the base class from handling
    // the button too.
    if (LOWORD(wParam) == IDHELP) {
        AfxGetApp()->WinHelp(HIDC_TRACK_PROPERTIES, HELP_CONTEXT);
        return TRUE;
    }
    return CPropertySheet::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------------------------

int CAudioToWaveDlg::s_nLastPercent = 0;

CAudioToWaveDlg::CAudioToWaveDlg(CWnd* pParent) : m_bStop(FALSE)
{
    // With console messages no window is made, so the setters below test GetSafeHwnd before they
    // touch a control.
    if (!VxConsoleMessages())
        Create(IDD_AUDIO_TO_WAVE, pParent);
}

BOOL CAudioToWaveDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    m_Progress.SubclassDlgItem(IDC_A2W_PROGRESS, this);
    if (CMenu* menu = GetSystemMenu(FALSE))
        menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    m_bStop = FALSE;
    CenterWindow();
    return TRUE;
}

void CAudioToWaveDlg::SetTexts(const CString& strCDTitle, const CString& strTrack, const CString& strWaveFile)
{
    m_strCDTitle = strCDTitle;
    m_strTrackName = strTrack;
    // The path is shortened before the window test, so the member holds the short form even
    // without a window.
    AbbreviatePath(m_strWaveFile, strWaveFile, 44);
    if (!GetSafeHwnd())
        return;
    SetDlgItemText(IDC_A2W_CD_TITLE, m_strCDTitle);
    SetDlgItemText(IDC_A2W_TRACK_NAME, m_strTrackName);
    SetDlgItemText(IDC_A2W_WAVE_FILE, m_strWaveFile);
}

void CAudioToWaveDlg::SetStatus(const CString& strStatus)
{
    if (GetSafeHwnd())
        SetDlgItemText(IDC_A2W_STATUS, strStatus);
}

// Ignores a total of zero, which could not be divided by, and touches the controls only when the
// whole percentage changes.
void CAudioToWaveDlg::SetProgress(DWORD nDone, DWORD nTotal)
{
    if (nTotal == 0)
        return;
    // Capping the count keeps the percentage at 100 or below.
    nDone = std::min(nDone, nTotal);
    // The product needs 64 bits: in a DWORD it would overflow above 42,949,672. The division
    // rounds down, so 199 of 200 gives 99.
    const int percent = static_cast<int>(static_cast<ULONGLONG>(nDone) * 100 / nTotal);
    if (percent == s_nLastPercent)
        return;
    s_nLastPercent = percent;
    if (!GetSafeHwnd())
        return;
    if (m_Progress.GetSafeHwnd()) {
        if (nDone == 0)
            m_Progress.SetRange(0, 100);
        else
            m_Progress.SetPos(percent);
    }
    CString text;
    text.Format("%d%%", percent);
    SetDlgItemText(IDC_A2W_PERCENT, text);
}

// The base class is not called, so the window stays open; a Yes only raises m_bStop.
void CAudioToWaveDlg::OnCancel()
{
    CWnd* main = AfxGetMainWnd();
    if (main)
        main->EnableWindow(FALSE);
    if (AfxMessageBox(IDS_CONFIRM_CANCEL, MB_YESNO | MB_ICONQUESTION) == IDYES)
        m_bStop = TRUE;
    if (main)
        main->EnableWindow(TRUE);
    if (GetSafeHwnd())
        SetFocus();
}
