// The property sheets of a layout file and of a layout folder: names, place, size, CD position,
// dates, attributes and priority of a copy of the node; Hidden and the priority are written back
// by the caller after OK.
#include "mastering/shell/EditorDialogs.h"

#include "mastering/model/Utility.h"
#include "mastering/shell/EditorIds.h"

namespace {

// Both texts come from one file time and are separated by a tab.
CString DateTimeText(const FILETIME& ft)
{
    char date[kFileDateTextSize], time[kFileDateTextSize];
    FormatFileDate(date, ft);
    FormatFileTime(time, ft);
    return CString(date) + "\t" + time;
}

// What both pages show the same way.
void ShowCommonFields(CDialog* pPage, const CFileNode* pNode, CComboBox& priority)
{
    pPage->SetDlgItemText(IDC_PROP_NAME, pNode->LongName());
    // A node without a parent, such as a root, shows an empty path.
    pPage->SetDlgItemText(IDC_PROP_PATH, pNode->m_pParent ? pNode->m_pParent->GetFullPath() : CString());
    CString size;
    size.Format("%lu bytes", static_cast<unsigned long>(pNode->m_nSizeLow));
    pPage->SetDlgItemText(IDC_PROP_SIZE, size);
    // An imported node shows its absolute block, any other node its relative one.
    pPage->SetDlgItemText(IDC_PROP_POSITION, FormatCDPosition(pNode->m_bImported ? pNode->m_nAbsBlock : pNode->m_nRelBlock));
    // Without a separate short name, the long name fills this field too.
    pPage->SetDlgItemText(IDC_PROP_DOS_NAME, pNode->ShortName().IsEmpty() ? pNode->LongName() : pNode->ShortName());
    // The masks are reduced to 0 or 1 because CheckDlgButton takes a state: the raw Hidden bit is
    // 2, which would mean indeterminate.
    pPage->CheckDlgButton(IDC_PROP_READONLY, (pNode->m_dwAttributes & FILE_ATTRIBUTE_READONLY) ? 1 : 0);
    pPage->CheckDlgButton(IDC_PROP_HIDDEN, (pNode->m_dwAttributes & FILE_ATTRIBUTE_HIDDEN) ? 1 : 0);
    pPage->CheckDlgButton(IDC_PROP_ARCHIVE, (pNode->m_dwAttributes & FILE_ATTRIBUTE_ARCHIVE) ? 1 : 0);
    pPage->CheckDlgButton(IDC_PROP_SYSTEM, (pNode->m_dwAttributes & FILE_ATTRIBUTE_SYSTEM) ? 1 : 0);
    FillPriorityBox(priority, pNode->m_nPriority);
}

// Of the attribute boxes only Hidden is read back; changes to the others are not taken over.
// Everything goes into the node the page was given, which ShowNodeProperties makes a copy.
void TakeChanges(CDialog* pPage, CFileNode* pNode, CComboBox& priority)
{
    if (pPage->IsDlgButtonChecked(IDC_PROP_HIDDEN))
        pNode->m_dwAttributes |= FILE_ATTRIBUTE_HIDDEN;
    else
        pNode->m_dwAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
    const int sel = priority.GetCurSel();
    // Without a selection the old priority stays.
    if (sel >= 0)
        pNode->m_nPriority = static_cast<BYTE>(priority.GetItemData(sel));
}

} // namespace

// A second has 75 frames, so a minute has 60 * 75 = 4500. Block 10000 gives 2 minutes with 1000
// left, 13 seconds and 25 frames: "02:13:25". Block 0 gives "00:00:00", as no offset is added.
CString FormatCDPosition(DWORD nBlock)
{
    CString s;
    s.Format("%02lu:%02lu:%02lu (MM:SS:FF)", static_cast<unsigned long>(nBlock / 4500),
             static_cast<unsigned long>((nBlock % 4500) / 75), static_cast<unsigned long>(nBlock % 75));
    return s;
}

void FillPriorityBox(CComboBox& box, int nSelect)
{
    box.ResetContent();
    const UINT texts[] = {IDS_PRIORITY_FASTEST, IDS_PRIORITY_FASTER, IDS_PRIORITY_NORMAL};
    for (int i = 0; i < 3; ++i) {
        CString text;
        text.LoadString(texts[i]);
        const int at = box.AddString(text);
        // The value is stored at the position AddString reports, and TakeChanges reads it from
        // there instead of relying on the position.
        box.SetItemData(at, static_cast<DWORD_PTR>(i));
    }
    // nSelect is used as a list position, which equals the priority as long as the box keeps the
    // order of insertion. A value above 2 leaves nothing selected.
    box.SetCurSel(nSelect);
}

// ---------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CPropPageFileProp, CPropertyPage)

CPropPageFileProp::CPropPageFileProp() : CPropertyPage(IDD_FILE_PROP), m_pNode(nullptr) {}

BOOL CPropPageFileProp::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_Icon.SubclassDlgItem(IDC_PROP_ICON, this);
    m_Priority.SubclassDlgItem(IDC_PRIORITY, this);
    if (!m_pNode)
        return TRUE;
    ShowCommonFields(this, m_pNode, m_Priority);
    SetDlgItemText(IDC_PROP_CREATED, DateTimeText(m_pNode->m_ftCreation));
    SetDlgItemText(IDC_PROP_MODIFIED, DateTimeText(m_pNode->m_ftLastWrite));
    CString accessed;
    if (m_pNode->m_bImported)
        accessed.LoadString(IDS_UNKNOWN);
    else
        accessed = DateTimeText(m_pNode->m_ftLastAccess);
    SetDlgItemText(IDC_PROP_ACCESSED, accessed);
    if (m_pNode->m_bImported) {
        CString from;
        from.LoadString(IDS_ALREADY_ON_CD);
        SetDlgItemText(IDC_PROP_FROM, from);
        m_Icon.SetIcon(AfxGetApp()->LoadIcon(IDI_NODE_FILE_ON_CD));
        // The disabled box still has its selection, so OK writes the same priority back.
        m_Priority.EnableWindow(FALSE);
    } else {
        CString from;
        AbbreviatePath(from, m_pNode->m_strSourcePath, 44);
        SetDlgItemText(IDC_PROP_FROM, from);
        m_Icon.SetIcon(AfxGetApp()->LoadIcon(IDI_NODE_FILE));
    }
    return TRUE;
}

void CPropPageFileProp::OnOK()
{
    // The controls are read before the base class is told of the OK.
    if (m_pNode)
        TakeChanges(this, m_pNode, m_Priority);
    CPropertyPage::OnOK();
}

IMPLEMENT_DYNCREATE(CPropPageDirProp, CPropertyPage)

CPropPageDirProp::CPropPageDirProp() : CPropertyPage(IDD_DIR_PROP), m_pNode(nullptr) {}

BOOL CPropPageDirProp::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_Priority.SubclassDlgItem(IDC_PRIORITY, this);
    if (!m_pNode)
        return TRUE;
    ShowCommonFields(this, m_pNode, m_Priority);
    CString contains;
    // The counts are not worked out here; the caller must set m_nFiles and m_nFolders before the
    // sheet opens.
    contains.Format("%lu Files, %lu Folders", static_cast<unsigned long>(m_nFiles),
                    static_cast<unsigned long>(m_nFolders));
    SetDlgItemText(IDC_PROP_CONTAINS, contains);
    SetDlgItemText(IDC_PROP_CREATED, DateTimeText(m_pNode->m_ftLastWrite));
    return TRUE;
}

void CPropPageDirProp::OnOK()
{
    if (m_pNode)
        TakeChanges(this, m_pNode, m_Priority);
    CPropertyPage::OnOK();
}

// ---------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPropSheetFileProp, CPropertySheet)

CPropSheetFileProp::CPropSheetFileProp(UINT nIDCaption, CWnd* pParent, UINT iSelectPage)
    : CPropertySheet(nIDCaption, pParent, iSelectPage), m_pNode(nullptr)
{
    // Removes the Apply button, so changes are taken on OK, and shows a Help button, whose command
    // OnCommand handles.
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
    AddPage(&m_Page);
}

INT_PTR CPropSheetFileProp::DoModal()
{
    // The caller sets m_pNode after construction, so it can be handed to the page only now, before
    // the page's OnInitDialog needs it.
    m_Page.m_pNode = m_pNode;
    return CPropertySheet::DoModal();
}

BOOL CPropSheetFileProp::OnInitDialog()
{
    CenterWindow(m_pParentWnd);
    return CPropertySheet::OnInitDialog();
}

BOOL CPropSheetFileProp::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Help is handled here and not passed on to the base class.
    if (LOWORD(wParam) == IDHELP) {
        if (GetActiveIndex() == 0)
            AfxGetApp()->WinHelp(HELP_FILE_PROPERTIES, HELP_CONTEXT);
        return TRUE;
    }
    return CPropertySheet::OnCommand(wParam, lParam);
}

IMPLEMENT_DYNAMIC(CPropSheetDirProp, CPropertySheet)

CPropSheetDirProp::CPropSheetDirProp(UINT nIDCaption, CWnd* pParent, UINT iSelectPage)
    : CPropertySheet(nIDCaption, pParent, iSelectPage), m_pNode(nullptr)
{
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
    AddPage(&m_Page);
}

INT_PTR CPropSheetDirProp::DoModal()
{
    // As with the file sheet, the page must have its node before it is initialized.
    m_Page.m_pNode = m_pNode;
    return CPropertySheet::DoModal();
}

BOOL CPropSheetDirProp::OnInitDialog()
{
    CenterWindow(m_pParentWnd);
    return CPropertySheet::OnInitDialog();
}

BOOL CPropSheetDirProp::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDHELP) {
        if (GetActiveIndex() == 0)
            AfxGetApp()->WinHelp(HELP_FOLDER_PROPERTIES, HELP_CONTEXT);
        return TRUE;
    }
    return CPropertySheet::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------------------------

BOOL ShowNodeProperties(CVEXMARADoc* pDoc, CFileNode* pNode, CWnd* pParent)
{
    if (!pDoc || !pNode)
        return FALSE;
    // The sheet edits this copy, so Cancel leaves the layout's node untouched and OK can be
    // checked for real changes.
    CFileNode copy;
    copy.CopyFieldsFrom(pNode);
    INT_PTR result;
    if (pNode->IsFolder()) {
        CPropSheetDirProp sheet(IDS_FOLDER_PROPERTIES, pParent, 0);
        sheet.m_pNode = &copy;
        // Counted on the real node, then handed to the page as plain numbers.
        sheet.m_Page.m_nFiles = pNode->CountFilesRecursive();
        sheet.m_Page.m_nFolders = pNode->CountFoldersRecursive();
        result = sheet.DoModal();
    } else {
        CPropSheetFileProp sheet(IDS_FILE_PROPERTIES, pParent, 0);
        sheet.m_pNode = &copy;
        result = sheet.DoModal();
    }
    // The copy has no parent of its own to be listed under.
    BOOL bReordered = FALSE;
    // OK without a difference changes nothing and doesn't mark the document as modified.
    if (result == IDOK && (copy.m_dwAttributes != pNode->m_dwAttributes || copy.m_nPriority != pNode->m_nPriority)) {
        pNode->m_dwAttributes = copy.m_dwAttributes;
        pDoc->SetModifiedFlag(TRUE);
        if (copy.m_nPriority != pNode->m_nPriority) {
            pNode->m_nPriority = copy.m_nPriority;
            // Taking the node out and inserting it again gives it a place that fits its new
            // priority, and the blocks are then reassigned to follow the new order. A node that
            // wasn't in the list isn't added.
            if (pDoc->m_PositionList.RemoveNode(pNode)) {
                pDoc->m_PositionList.InsertSorted(pNode, NODELIST_KEY_POSITION, nullptr, REPLACE_ASK);
                pDoc->ReassignBlocksFrom(0, 3);
            }
            bReordered = TRUE;
        }
        const BYTE kind = pDoc->m_nCDType;
        // For the image kinds the change is also noted on the folder that holds the node, or on
        // the node itself when it has no parent.
        if (kind == CDTYPE_DATA_IMAGE || kind == CDTYPE_MIXED_IMAGE || kind == CDTYPE_AUDIO_DATA_IMAGE) {
            (pNode->m_pParent ? pNode->m_pParent : pNode)->m_bChanged = TRUE;
            pDoc->m_bLayoutChanged = TRUE;
        }
    }
    // Detaches the copy from the layout's folder before it is destroyed on return.
    copy.m_pParent = nullptr;
    // TRUE means the priority changed. A change of Hidden alone returns FALSE, though the document
    // is then marked as modified.
    return bReordered;
}
