/*
 * Starts the program and runs its About dialog. InitInstance registers a single-document template
 * that ties document, frame and view classes together, and OnFileNew then creates one of each. The
 * dialog gives its child controls a regular-weight copy of its own font.
 */
#include "busscan/busquill.h"

#include "busscan/busqdoc.h"
#include "busscan/busqview.h"
#include "busscan/mainfrm.h"
#include "busscan/resource.h"

BEGIN_MESSAGE_MAP(CBusquillApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

CBusquillApp::CBusquillApp() = default;

BOOL CBusquillApp::InitInstance()
{
    SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
    LoadStdProfileSettings(4);

    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CBusquillDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CBusquillView)));
    // The command line names nothing: a new document, whose view scans at once.
    OnFileNew();
    // The main window is still null if OnFileNew could not create the frame; FALSE then ends the
    // start-up.
    return m_pMainWnd != nullptr;
}

void CBusquillApp::OnAppAbout()
{
    CAboutDlg dlg;
    dlg.DoModal();
}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX)
{
}

// Returns null without a dialog font or when creation fails. The static is set only on success, so
// a later call tries again.
CFont* CAboutDlg::RegularFont(CFont* pDialogFont)
{
    static CFont* s_pFont = nullptr;
    if (!s_pFont && pDialogFont) {
        LOGFONT lf;
        if (pDialogFont->GetObject(sizeof lf, &lf)) {
            lf.lfWeight = FW_NORMAL;
            auto* pFont = new CFont;
            if (pFont->CreateFontIndirect(&lf))
                s_pFont = pFont;
            else
                delete pFont;
        }
    }
    return s_pFont;
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CFont* pFont = RegularFont(GetFont()))
        for (CWnd* pChild = GetWindow(GW_CHILD); pChild; pChild = pChild->GetNextWindow())
            pChild->SetFont(pFont);
    return TRUE;
}
