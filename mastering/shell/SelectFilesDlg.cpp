// The Select Files dialog: selects or deselects the entries of the file list or of the CD position
// editor's open list whose CD paths match a wildcard pattern, as often as the user likes, until Done.
#include "mastering/shell/EditorDialogs.h"

#include "mastering/shell/CDPositionDlg.h"
#include "mastering/shell/EditorIds.h"
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/LayoutEditor.h"

BEGIN_MESSAGE_MAP(CSelectFilesDlg, CDialog)
    ON_BN_CLICKED(IDC_SELECT_SELECT, OnSelect)
    ON_BN_CLICKED(IDC_SELECT_DESELECT, OnDeselect)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CSelectFilesDlg::CSelectFilesDlg(CWnd* pOwner) : CDialog(IDD_SELECT_FILES, pOwner), m_pOwner(pOwner) {}

void CSelectFilesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SELECT_PATTERN, m_strPattern);
}

BOOL CSelectFilesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow(m_pOwner);
    return TRUE;
}

void CSelectFilesDlg::Apply(BOOL bSelect)
{
    GetDlgItemText(IDC_SELECT_PATTERN, m_strPattern);
    if (m_strPattern.IsEmpty() || !m_pOwner)
        return;
    if (auto* list = dynamic_cast<CFileView*>(m_pOwner))
        list->SelectByPattern(m_strPattern, bSelect);
    else if (auto* position = dynamic_cast<CFilePositionDlg*>(m_pOwner))
        position->SelectByPattern(m_strPattern, bSelect);
}

void CSelectFilesDlg::OnSelect()
{
    Apply(TRUE);
}

void CSelectFilesDlg::OnDeselect()
{
    Apply(FALSE);
}

void CSelectFilesDlg::OnHelp()
{
    AfxGetApp()->WinHelp(HELP_SELECT_FILES, HELP_CONTEXT);
}

void RunSelectFiles(CVEXMARADoc* pDoc)
{
    auto* list = pDoc ? dynamic_cast<CFileView*>(pDoc->FindViewByClassName("CFileView")) : nullptr;
    if (!list)
        return;
    CSelectFilesDlg dlg(list);
    dlg.m_strPattern = "*.*";
    dlg.DoModal();
    list->SetFocus();
}

void CVEXMARAShellDoc::OnSelectFiles()
{
    RunSelectFiles(this);
}
