/*
 * Runs the installer's four modal dialogs and draws their etched decoration. Each dialog prepares
 * its controls in OnInitDialog, once the base class has created and attached them, and ends with
 * the identifier of the pressed button as the result of DoModal. The name dialog copies its boxes
 * into members at every change, so that the caller can read the names after the window is gone.
 * Two of the dialogs share one paint routine for the banner and the separator.
 */
#include "setupdialogs/dialogs.h"

#include "setupdialogs/resource.h"
#include "setupdialogs/userinfo.h"
#include "setupdialogs/welmotte.h"

namespace {

// Centres a dialog on the whole screen.
void CenterOnScreen(CWnd* pWnd)
{
    CRect rect;
    pWnd->GetWindowRect(&rect);
    // On a screen 1024 wide a dialog 400 wide starts at 312. One larger than the screen gets a
    // negative start and sticks out equally on both sides.
    int x = (GetSystemMetrics(SM_CXSCREEN) - rect.Width()) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - rect.Height()) / 2;
    // The zero width and height are ignored because of SWP_NOSIZE.
    pWnd->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The banner picture in its placeholder, framed, and the etched separator line.
void PaintBannerAndSeparator(CDialog* pDlg)
{
    // Made before any control is looked up: constructing it marks the window as painted. Without
    // it WM_PAINT would keep coming back, even for a dialog with nothing to draw.
    CPaintDC dc(pDlg);
    if (CWnd* pBanner = pDlg->GetDlgItem(IDC_BANNER)) {
        CRect rect;
        pBanner->GetWindowRect(&rect);
        // GetWindowRect answers in screen coordinates, while the paint context draws in client
        // coordinates.
        pDlg->ScreenToClient(&rect);
        CBitmap bitmap;
        if (bitmap.LoadBitmap(IDB_BANNER)) {
            BITMAP info{};
            bitmap.GetBitmap(&info);
            CDC memDC;
            memDC.CreateCompatibleDC(&dc);
            CBitmap* pOld = memDC.SelectObject(&bitmap);
            // A picture larger than the placeholder is cropped, and a smaller one keeps its size;
            // nothing is stretched.
            int cx = info.bmWidth < rect.Width() ? info.bmWidth : rect.Width();
            int cy = info.bmHeight < rect.Height() ? info.bmHeight : rect.Height();
            dc.BitBlt(rect.left, rect.top, cx, cy, &memDC, 0, 0, SRCCOPY);
            // The bitmap must leave the memory context before it is destroyed, since a selected
            // bitmap cannot be deleted.
            memDC.SelectObject(pOld);
        }
        // Drawn after the picture, whose left and top edges it covers, and drawn even when the
        // picture does not load.
        DrawEtchedLine(&dc, rect, ETCH_FRAME);
    }
    if (CWnd* pSeparator = pDlg->GetDlgItem(IDC_SEPARATOR)) {
        CRect rect;
        pSeparator->GetWindowRect(&rect);
        pDlg->ScreenToClient(&rect);
        DrawEtchedLine(&dc, rect, ETCH_LINE);
    }
}

} // namespace

// Draws the shadow strokes first and the light ones second, one pixel apart, which gives the
// sunken look. LineTo leaves out its end point: for a frame from (10,20) to (110,60) the shadow
// covers x = 10 and y = 20, and the light covers y = 60 and x = 109, stopping below the shadow's
// top row.
void DrawEtchedLine(CDC* pDC, const CRect& rect, EtchForm form)
{
    CPen shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    CPen* pOld = pDC->SelectObject(&shadow);
    if (form == ETCH_FRAME) {
        pDC->MoveTo(rect.left, rect.bottom);
        pDC->LineTo(rect.left, rect.top);
        pDC->LineTo(rect.right, rect.top);
    } else {
        pDC->MoveTo(rect.left, rect.top);
        pDC->LineTo(rect.right, rect.top);
    }
    // On a white face the light edge would vanish; it takes the shadow colour then.
    COLORREF light = GetSysColor(COLOR_BTNFACE) == RGB(255, 255, 255) ? GetSysColor(COLOR_BTNSHADOW) : RGB(255, 255, 255);
    CPen highlight(PS_SOLID, 1, light);
    pDC->SelectObject(&highlight);
    if (form == ETCH_FRAME) {
        pDC->MoveTo(rect.left + 1, rect.bottom);
        pDC->LineTo(rect.right - 1, rect.bottom);
        pDC->LineTo(rect.right - 1, rect.top);
    } else {
        pDC->MoveTo(rect.left, rect.top + 1);
        pDC->LineTo(rect.right, rect.top + 1);
    }
    // Puts back the pen from before the first selection, so that neither local pen is still
    // selected when it is destroyed.
    pDC->SelectObject(pOld);
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAgreementDlg, CDialog)
END_MESSAGE_MAP()

CAgreementDlg::CAgreementDlg(CWnd* pParent) : CDialog(IDD_AGREEMENT, pParent) {}

void CAgreementDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Ties m_agreement to the control. It happens within CDialog::OnInitDialog, so the member is
    // unusable before that call.
    DDX_Control(pDX, IDC_AGREEMENT_TEXT, m_agreement);
}

BOOL CAgreementDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The text comes in pieces, ended by a null pointer or by an empty string; an empty piece in
    // the middle would cut off the rest.
    for (int i = 0; welmotte::g_agreementText[i] && *welmotte::g_agreementText[i]; ++i) {
        int end = m_agreement.GetWindowTextLength();
        // An empty selection at the end makes ReplaceSel append instead of overwriting.
        m_agreement.SetSel(end, end);
        m_agreement.ReplaceSel(welmotte::g_agreementText[i]);
    }
    // Appending leaves the caret at the end; this brings the reader back to the start.
    m_agreement.SetSel(0, 0);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNameEntryDlg, CDialog)
    ON_EN_CHANGE(IDC_USER_NAME, OnNameChange)
    ON_EN_CHANGE(IDC_COMPANY_NAME, OnNameChange)
    ON_BN_CLICKED(IDC_NEXT, OnNext)
    ON_BN_CLICKED(IDC_BACK, OnBack)
    ON_BN_CLICKED(IDC_CANCEL_SETUP, OnCancelSetup)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CNameEntryDlg::CNameEntryDlg(CWnd* pParent, const CString& user, const CString& company)
    : CDialog(IDD_USER_INFO, pParent), m_strUser(user), m_strCompany(company)
{
}

BOOL CNameEntryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CEdit* pUser = static_cast<CEdit*>(GetDlgItem(IDC_USER_NAME));
    CEdit* pCompany = static_cast<CEdit*>(GetDlgItem(IDC_COMPANY_NAME));
    pUser->LimitText(255);
    pCompany->LimitText(255);
    // Setting the first box sends its change notice, which reads both boxes: fill them from copies.
    CString user = m_strUser, company = m_strCompany;
    // With "Ann" and "Works", the notice from this line stores "Ann" and, the second box being
    // still empty, an empty company. The notice from the next line puts "Works" back.
    pUser->SetWindowText(user);
    pCompany->SetWindowText(company);
    CenterWindow();
    // Sets the button's first state without relying on a change notice having come.
    UpdateNextButton();
    return TRUE;
}

void CNameEntryDlg::OnNameChange()
{
    // A character whose UTF-8 form holds the separator byte would split the names in the wrong
    // place when the installer reads them back: such characters are refused.
    for (int id : {IDC_USER_NAME, IDC_COMPANY_NAME}) {
        CWnd* pEdit = GetDlgItem(id);
        CString text;
        pEdit->GetWindowText(text);
        std::string clean = welmotte::RemoveSeparatorCharacters(static_cast<LPCTSTR>(text));
        if (clean != static_cast<LPCTSTR>(text)) {
            MessageBeep(0);
            pEdit->SetWindowText(clean.c_str());
            // Setting the text moves the caret to the start; this returns it to the end, where
            // typing can go on.
            static_cast<CEdit*>(pEdit)->SetSel(static_cast<int>(clean.size()), static_cast<int>(clean.size()));
            return; // the new text sends its own change notice
        }
    }
    // Both names are stored whichever box changed, so they are up to date for any button that
    // closes the dialog.
    GetDlgItem(IDC_USER_NAME)->GetWindowText(m_strUser);
    GetDlgItem(IDC_COMPANY_NAME)->GetWindowText(m_strCompany);
    UpdateNextButton();
}

void CNameEntryDlg::UpdateNextButton()
{
    // Spaces alone do not count as a name; both boxes need real text.
    bool ready = !welmotte::IsBlankString(static_cast<LPCTSTR>(m_strUser)) &&
                 !welmotte::IsBlankString(static_cast<LPCTSTR>(m_strCompany));
    GetDlgItem(IDC_NEXT)->EnableWindow(ready);
}

// None of the three handlers touches the names: the caller tells Next from Back and Cancel by the
// result alone. Escape takes the base class's way and gives IDCANCEL instead.
void CNameEntryDlg::OnNext() { EndDialog(IDC_NEXT); }
void CNameEntryDlg::OnBack() { EndDialog(IDC_BACK); }
void CNameEntryDlg::OnCancelSetup() { EndDialog(IDC_CANCEL_SETUP); }
void CNameEntryDlg::OnPaint() { PaintBannerAndSeparator(this); }

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CExitSetupDlg, CDialog)
    ON_BN_CLICKED(IDC_RESUME, OnResume)
    ON_BN_CLICKED(IDC_CANCEL_SETUP, OnExitSetup)
END_MESSAGE_MAP()

CExitSetupDlg::CExitSetupDlg(CWnd* pParent) : CDialog(IDD_EXIT_SETUP, pParent) {}

BOOL CExitSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterOnScreen(this);
    return TRUE;
}

void CExitSetupDlg::OnResume() { EndDialog(IDC_RESUME); }
void CExitSetupDlg::OnExitSetup() { EndDialog(IDC_CANCEL_SETUP); }

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSetupDoneDlg, CDialog)
    ON_BN_CLICKED(IDC_CANCEL_SETUP, OnFinished)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CSetupDoneDlg::CSetupDoneDlg(CWnd* pParent) : CDialog(IDD_SETUP_DONE, pParent) {}

BOOL CSetupDoneDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterOnScreen(this);
    return TRUE;
}

void CSetupDoneDlg::OnFinished() { EndDialog(IDC_CANCEL_SETUP); }
void CSetupDoneDlg::OnPaint() { PaintBannerAndSeparator(this); }
