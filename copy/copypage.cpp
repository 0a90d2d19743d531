/*
 * Runs the Copy page: the controls mirror the program's shared reader and recorder, and the
 * handlers write the user's choices back to them. OnInitDialog attaches the controls, sets a
 * drive-to-writers copy and fills both lists. The radio handlers enable the controls of the chosen
 * side and switch the other side when both would be image files. The lists are rebuilt from the
 * reader and recorder and not edited in place, and OnCopy hands the copy itself to the view.
 */
#include "copy/copypage.h"

#include "copy/copyapp.h"
#include "copy/copydoc.h"
#include "copy/copyview.h"
#include "copy/resource.h"
#include "copy/smalldlgs.h"

#include <cstdio>

IMPLEMENT_DYNAMIC(CCopyPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CCopyPage, CPropertyPage)
    ON_BN_CLICKED(IDC_SOURCE_DRIVE, OnSourceDrive)
    ON_BN_CLICKED(IDC_SOURCE_IMAGE, OnSourceImage)
    ON_BN_CLICKED(IDC_TARGET_WRITERS, OnTargetWriters)
    ON_BN_CLICKED(IDC_TARGET_IMAGE, OnTargetImage)
    ON_CBN_SELCHANGE(IDC_DRIVE_LIST, OnDriveChanged)
    ON_BN_CLICKED(IDC_SOURCE_BROWSE, OnBrowseSource)
    ON_BN_CLICKED(IDC_TARGET_BROWSE, OnBrowseTarget)
    ON_BN_CLICKED(IDC_ADD_WRITERS, OnAddWriters)
    ON_BN_CLICKED(IDC_REMOVE_WRITERS, OnRemoveWriters)
    ON_BN_CLICKED(IDC_COPY, OnCopy)
END_MESSAGE_MAP()

namespace {
const char kImageFilter[] = "Ferrow Images (*.frw) | *.frw ||";
}

CCopyPage::CCopyPage() : CPropertyPage(IDD_COPY_PAGE) {}
CCopyPage::~CCopyPage() = default;

BOOL CCopyPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_radioSourceDrive.SubclassDlgItem(IDC_SOURCE_DRIVE, this);
    m_radioSourceImage.SubclassDlgItem(IDC_SOURCE_IMAGE, this);
    m_radioTargetWriters.SubclassDlgItem(IDC_TARGET_WRITERS, this);
    m_radioTargetImage.SubclassDlgItem(IDC_TARGET_IMAGE, this);
    m_driveList.SubclassDlgItem(IDC_DRIVE_LIST, this);
    m_writerList.SubclassDlgItem(IDC_WRITER_LIST, this);

    // SetCheck sends no click notification, so the radio handlers do not run here and the path
    // fields and browse buttons are disabled by hand to match.
    m_radioSourceDrive.SetCheck(1);
    m_radioSourceImage.SetCheck(0);
    GetDlgItem(IDC_SOURCE_IMAGE_PATH)->EnableWindow(FALSE);
    GetDlgItem(IDC_SOURCE_BROWSE)->EnableWindow(FALSE);
    m_radioTargetWriters.SetCheck(1);
    m_radioTargetImage.SetCheck(0);
    GetDlgItem(IDC_TARGET_IMAGE_PATH)->EnableWindow(FALSE);
    GetDlgItem(IDC_TARGET_BROWSE)->EnableWindow(FALSE);
    FillSourceDrives();
    FillWriterList();
    return TRUE;
}

// Rescans the drives and selects the row of the reader's present source, or row 0 when the reader
// is not ready or its source is no longer listed.
void CCopyPage::FillSourceDrives()
{
    CWaitCursor wait;
    CReader& reader = FerrowApp()->m_reader;
    m_driveList.ResetContent();
    m_nSelectedDrive = 0;
    CPtrList* pList = reader.ScanSources(1);
    if (pList) {
        int index = 0;
        const SOURCE_INFO& current = reader.Source();
        for (POSITION pos = pList->GetHeadPosition(); pos; ++index) {
            auto* s = static_cast<SOURCE_INFO*>(pList->GetNext(pos));
            CString entry;
            entry.Format("%s %s (han:%d,id:%d,lun:%d)", s->szVendor, s->szProduct, s->bAdapter, s->bTarget, s->bLun);
            m_driveList.AddString(entry);
            // Adapter, target and lun together identify a drive; the product text would not tell
            // two equal models apart.
            if (reader.IsReady() && s->bAdapter == current.bAdapter && s->bTarget == current.bTarget &&
                s->bLun == current.bLun)
                m_nSelectedDrive = index;
        }
    }
    m_driveList.SetCurSel(m_nSelectedDrive);
    // SetCurSel sends no change notification, so the reader is told here. Passing false leaves the
    // disc unread, which keeps filling the list from waiting on a disc.
    SelectSourceDrive(false);
}

// Makes the selected row the reader's source, shows its disc's contents and saves the choice. With
// no selection, as when the list is empty, the reader and the saved drive stay as they were.
void CCopyPage::SelectSourceDrive(bool readContents)
{
    CFerrowApp* app = FerrowApp();
    const int sel = m_driveList.GetCurSel();
    if (sel < 0)
        return;
    // The row number doubles as the index into the reader's source list, so the combo must keep
    // that list's order; sorting it would select a different drive from the one shown.
    POSITION pos = app->m_reader.Sources().FindIndex(sel);
    if (!pos)
        return;
    m_nSelectedDrive = sel;
    const auto* s = static_cast<const SOURCE_INFO*>(app->m_reader.Sources().GetAt(pos));
    app->m_reader.SelectSource(s->bAdapter, s->bTarget, s->bLun);
    // Stays on show both when reading was not asked for and when ReadDiscInfo returns anything but
    // 1.
    CString contents = "Not available";
    if (readContents) {
        // The disc is read into the reader's own record, not a local copy, so the result outlasts
        // this call.
        READER_DISC_INFO& disc = app->m_reader.DiscRecord();
        if (app->m_reader.ReadDiscInfo(&disc, 1) == 1)
            contents.Format("%d tracks, %ld blocks", disc.bTracks, static_cast<long>(disc.dwDiscBlocks));
    }
    SetDlgItemText(IDC_SOURCE_CONTENTS, contents);
    app->SaveSourceDrive();
}

// Rebuilds the list from the recorder and sets Add and Remove by the count alone. The target
// choice is not looked at, so a call while an image file is the target would enable them again.
void CCopyPage::FillWriterList()
{
    CRecorder& rec = FerrowApp()->m_recorder;
    m_writerList.ResetContent();
    for (int i = 0; i < rec.GetCount(); ++i) {
        const WRITER_INFO& w = rec.Writer(i);
        CString entry;
        entry.Format("%s (han:%d,id:%d,lun:%d)", w.szModelName, w.bAdapter, w.bTarget, w.bLun);
        int n = m_writerList.AddString(entry);
        // Packs the address into one number that OnRemoveWriters takes apart by shifts: adapter 1,
        // target 3, lun 0 gives 65536 + 768 + 0 = 66304, or 0x10300. Each part must fit in a byte.
        // It is stored at the row AddString returned, which need not be i.
        m_writerList.SetItemData(n, static_cast<DWORD_PTR>(w.bAdapter) * 65536 + w.bTarget * 256 + w.bLun);
    }
    const int count = m_writerList.GetCount();
    GetDlgItem(IDC_REMOVE_WRITERS)->EnableWindow(count >= 1);
    GetDlgItem(IDC_ADD_WRITERS)->EnableWindow(count < MAX_WRITERS);
}

CString CCopyPage::GetSourceImagePath()
{
    CString s;
    GetDlgItemText(IDC_SOURCE_IMAGE_PATH, s);
    return s;
}

CString CCopyPage::GetTargetImagePath()
{
    CString s;
    GetDlgItemText(IDC_TARGET_IMAGE_PATH, s);
    return s;
}

BOOL CCopyPage::SourceIsDrive() const { return IsDlgButtonChecked(IDC_SOURCE_DRIVE) == BST_CHECKED; }
BOOL CCopyPage::TargetIsWriters() const { return IsDlgButtonChecked(IDC_TARGET_WRITERS) == BST_CHECKED; }

void CCopyPage::OnSourceDrive()
{
    m_driveList.EnableWindow(TRUE);
    GetDlgItem(IDC_SOURCE_IMAGE_PATH)->EnableWindow(FALSE);
    GetDlgItem(IDC_SOURCE_BROWSE)->EnableWindow(FALSE);
}

void CCopyPage::OnSourceImage()
{
    m_driveList.EnableWindow(FALSE);
    GetDlgItem(IDC_SOURCE_IMAGE_PATH)->EnableWindow(TRUE);
    GetDlgItem(IDC_SOURCE_BROWSE)->EnableWindow(TRUE);
    // An image file is never both the source and the target.
    m_radioTargetImage.SetCheck(0);
    m_radioTargetWriters.SetCheck(1);
    // The radio was switched by SetCheck, which sends no click, so the handler is called directly
    // to enable the writer controls and disable the target path.
    OnTargetWriters();
}

void CCopyPage::OnTargetWriters()
{
    const int count = m_writerList.GetCount();
    m_writerList.EnableWindow(TRUE);
    GetDlgItem(IDC_ADD_WRITERS)->EnableWindow(count < MAX_WRITERS);
    GetDlgItem(IDC_REMOVE_WRITERS)->EnableWindow(count >= 1);
    GetDlgItem(IDC_TARGET_IMAGE_PATH)->EnableWindow(FALSE);
    GetDlgItem(IDC_TARGET_BROWSE)->EnableWindow(FALSE);
}

void CCopyPage::OnTargetImage()
{
    m_writerList.EnableWindow(FALSE);
    GetDlgItem(IDC_ADD_WRITERS)->EnableWindow(FALSE);
    GetDlgItem(IDC_REMOVE_WRITERS)->EnableWindow(FALSE);
    GetDlgItem(IDC_TARGET_IMAGE_PATH)->EnableWindow(TRUE);
    GetDlgItem(IDC_TARGET_BROWSE)->EnableWindow(TRUE);
    // The same rule from the other side: an image target forces the source back to the drive.
    // OnSourceDrive switches no radio, so the two sides cannot call each other in a loop.
    m_radioSourceImage.SetCheck(0);
    m_radioSourceDrive.SetCheck(1);
    OnSourceDrive();
}

// A drive picked by the user has its disc read at once, unlike the selection made while the list
// is filled.
void CCopyPage::OnDriveChanged() { SelectSourceDrive(true); }

void CCopyPage::OnBrowseSource()
{
    CFileDialog dlg(TRUE, ".frw", "*.frw", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kImageFilter, this);
    if (dlg.DoModal() == IDOK)
        SetDlgItemText(IDC_SOURCE_IMAGE_PATH, dlg.GetPathName());
}

void CCopyPage::OnBrowseTarget()
{
    CFileDialog dlg(FALSE, ".frw", "Untitle1", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kImageFilter, this);
    if (dlg.DoModal() == IDOK)
        SetDlgItemText(IDC_TARGET_IMAGE_PATH, dlg.GetPathName());
}

void CCopyPage::OnAddWriters()
{
    CAddWritersDlg dlg(this);
    if (dlg.DoModal() == IDOK) {
        // The dialog's result is taken from the recorder, so the list is refilled before the set
        // is saved.
        FillWriterList();
        FerrowApp()->SaveWriters();
    }
}

void CCopyPage::OnRemoveWriters()
{
    CRecorder& rec = FerrowApp()->m_recorder;
    // Removal changes only the recorder, so the row numbers and selections stay valid throughout
    // the loop; the list is refilled once at the end. Testing for more than 0 also leaves out the
    // negative error result of GetSel.
    for (int i = 0; i < m_writerList.GetCount(); ++i) {
        if (m_writerList.GetSel(i) > 0) {
            const DWORD_PTR data = m_writerList.GetItemData(i);
            rec.RemoveWriter(static_cast<BYTE>(data >> 16), static_cast<BYTE>(data >> 8), static_cast<BYTE>(data));
        }
    }
    FillWriterList();
}

void CCopyPage::OnCopy()
{
    CFrameWnd* pFrame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    auto* pDoc = pFrame ? dynamic_cast<CFerrowDoc*>(pFrame->GetActiveDocument()) : nullptr;
    // Any missing link from main window to document to view makes the button do nothing.
    if (CFerrowView* pView = pDoc ? pDoc->GetCopyView() : nullptr)
        pView->OnCopy();
}
