/*
 * Runs the dialog that picks the kind of a new layout. OnInitDialog loads the icons, fills the
 * list from kItems and selects the first entry; each entry carries its CDTYPE value as item data.
 * A selection change copies that value to m_nCDType and updates the description and the image
 * check box. OnOK reads the selection once more and turns the kind into its image variant if the
 * box is checked.
 */
#include "mastering/shell/NewCDDlg.h"

#include "mastering/model/VEXMARADoc.h"
#include "mastering/shell/resource.h"

namespace {

// The icons of both image lists, in position order; position 3 (the two-session kind) is loaded
// but no item of the list shows it.
const UINT kIcons[] = {IDI_CDROM, IDI_CDAUDIO, IDI_MIXED, IDI_CDPLUS, IDI_IMAGE_FILE};

struct KindItem {
    // nIcon is a position in kIcons, and so in the image lists, not a resource id; the order of
    // the two tables must stay in step.
    UINT nText;
    int nIcon;
    int nKind;
};
const KindItem kItems[] = {
    {IDS_KIND_CDROM, 0, CDTYPE_DATA},
    {IDS_KIND_CDAUDIO, 1, CDTYPE_AUDIO},
    {IDS_KIND_MIXED, 2, CDTYPE_MIXED},
    {IDS_KIND_IMAGE_FILE, 4, CDTYPE_DATA_IMAGE},
};

} // namespace

BEGIN_MESSAGE_MAP(CNewCDDlg, CDialog)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_NEWCD_LIST, OnItemChanged)
    ON_NOTIFY(NM_DBLCLK, IDC_NEWCD_LIST, OnDblClk)
END_MESSAGE_MAP()

CNewCDDlg::CNewCDDlg(CWnd* pParent) : CDialog(IDD_NEW_CD, pParent), m_nCDType(CDTYPE_DATA) {}

CNewCDDlg::~CNewCDDlg() = default;

// For an unknown kind both outputs are left as they were, so the caller must test the result.
BOOL CNewCDDlg::GetKindLook(int nKind, UINT& nIcon, UINT& nDescription)
{
    switch (nKind) {
    case CDTYPE_DATA: nIcon = IDI_CDROM; nDescription = IDS_DESC_DATA; return TRUE;
    case CDTYPE_DATA_IMAGE: nIcon = IDI_IMAGE_FILE; nDescription = IDS_DESC_DATA_IMAGE; return TRUE;
    case CDTYPE_AUDIO: nIcon = IDI_CDAUDIO; nDescription = IDS_DESC_AUDIO; return TRUE;
    case CDTYPE_MIXED: nIcon = IDI_MIXED; nDescription = IDS_DESC_MIXED; return TRUE;
    case CDTYPE_AUDIO_DATA: nIcon = IDI_CDPLUS; nDescription = IDS_DESC_AUDIO_DATA; return TRUE;
    default: return FALSE;
    }
}

BOOL CNewCDDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_listKinds.SubclassDlgItem(IDC_NEWCD_LIST, this);
    m_checkFromImage.SubclassDlgItem(IDC_NEWCD_FROM_IMAGE, this);
    m_staticIcon.SubclassDlgItem(IDC_NEWCD_ICON, this);

    m_imageNormal.Create(32, 32, ILC_COLOR | ILC_MASK, 5, 5);
    m_imageSmall.Create(32, 32, ILC_COLOR | ILC_MASK, 5, 5);
    CWinApp* app = AfxGetApp();
    for (UINT id : kIcons) {
        HICON h = app->LoadIcon(id);
        m_imageNormal.Add(h);
        m_imageSmall.Add(h);
    }
    m_listKinds.SetImageList(&m_imageNormal, LVSIL_NORMAL);
    m_listKinds.SetImageList(&m_imageSmall, LVSIL_SMALL);

    m_nCDType = CDTYPE_DATA;
    m_checkFromImage.EnableWindow(FALSE);
    FillKindList();
    // Selecting the entry also sends LVN_ITEMCHANGED, so OnItemChanged runs during initialization;
    // the controls it uses are already attached.
    m_listKinds.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ShowDescription(m_nCDType);
    m_listKinds.SetFocus();
    CenterWindow();
    // FALSE tells Windows to leave the focus on the list, where it was just put.
    return FALSE;
}

void CNewCDDlg::FillKindList()
{
    m_listKinds.ModifyStyle(LVS_TYPEMASK, LVS_LIST);
    for (int i = 0; i < static_cast<int>(std::size(kItems)); ++i) {
        CString text;
        text.LoadString(kItems[i].nText);
        m_listKinds.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, i, text, 0, 0, kItems[i].nIcon,
                               static_cast<LPARAM>(kItems[i].nKind));
    }
}

void CNewCDDlg::ShowDescription(int nKind)
{
    UINT nIcon = 0, nText = 0;
    if (!GetKindLook(nKind, nIcon, nText))
        return;
    m_staticIcon.SetIcon(AfxGetApp()->LoadIcon(nIcon));
    CString text;
    text.LoadString(nText);
    SetDlgItemText(IDC_NEWCD_DESCRIPTION, text);
}

void CNewCDDlg::OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* pItem = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
    *pResult = 0;
    // The entry losing the selection is reported too; only the one gaining it matters.
    if (!(pItem->uNewState & LVIS_SELECTED) || pItem->iItem < 0 || pItem->iItem >= m_listKinds.GetItemCount())
        return;
    m_nCDType = static_cast<int>(m_listKinds.GetItemData(pItem->iItem));
    m_checkFromImage.EnableWindow(m_nCDType == CDTYPE_MIXED || m_nCDType == CDTYPE_AUDIO_DATA);
    ShowDescription(m_nCDType);
}

void CNewCDDlg::OnDblClk(NMHDR* /*pNMHDR*/, LRESULT* pResult)
{
    *pResult = 0;
    OnOK();
}

void CNewCDDlg::OnOK()
{
    const int nItem = m_listKinds.GetNextItem(-1, LVNI_SELECTED);
    // With nothing selected the dialog stays open. A double click on empty space can end here as
    // well.
    if (nItem < 0)
        return;
    m_nCDType = static_cast<int>(m_listKinds.GetItemData(nItem));
    // The box may still be checked from an earlier choice while it is disabled.
    if (m_checkFromImage.GetCheck() == BST_CHECKED) {
        // Only these two kinds have an image variant here, so a leftover check mark has no effect
        // on the others.
        if (m_nCDType == CDTYPE_MIXED)
            m_nCDType = CDTYPE_MIXED_IMAGE;
        else if (m_nCDType == CDTYPE_AUDIO_DATA)
            m_nCDType = CDTYPE_AUDIO_DATA_IMAGE;
    }
    EndDialog(IDOK);
}
