// The three forms of the layout panes: Volume Info, Options and Image File.
#include "mastering/model/Utility.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/shell/LayoutViews.h"
#include "mastering/shell/resource.h"
#include "platform/win32/wintime.h"

#include <algorithm>
#include <cstring>

namespace {

// A text field of the volume descriptors: its control, offset and width, and how many
// characters the form takes.
struct VolumeField {
    // Control id of the edit box in the Volume Info form; LoadVolumeInfo, ReadForm and the table
    // below tie box and field together.
    int nID;
    // Byte offset from the start of the descriptor, counted from 0. The primary and the Joliet
    // block share the same offsets.
    int nOffset;
    // Width in bytes, not characters: a Joliet field takes two bytes per character, so it holds
    // half as many.
    int nWidth;
    // Smaller than nWidth only for the volume set, where the form takes 32 of the 128 bytes.
    int nLimit;
};
const VolumeField kVolumeFields[] = {
    {IDC_VOL_SYSTEM, 8, 32, 32},          {IDC_VOL_VOLUME, 40, 32, 32},
    {IDC_VOL_VOLUME_SET, 190, 128, 32},   {IDC_VOL_PUBLISHER, 318, 128, 128},
    {IDC_VOL_PREPARER, 446, 128, 128},    {IDC_VOL_APPLICATION, 574, 128, 128},
    {IDC_VOL_COPYRIGHT, 702, 37, 37},     {IDC_VOL_ABSTRACT, 739, 37, 37},
    {IDC_VOL_BIBLIOGRAPHIC, 776, 37, 37},
};
// Sizes the text arrays that ReadForm fills, so a new row in the table needs no other change
// there.
constexpr int kVolumeFieldCount = static_cast<int>(std::size(kVolumeFields));

// Reads up to the first zero byte or the full width, whichever comes first, because a full field
// has no terminator. Padding spaces are kept as part of the text.
CString DescriptorText(const BYTE* pDescriptor, const VolumeField& f)
{
    const char* p = reinterpret_cast<const char*>(pDescriptor + f.nOffset);
    return CString(p, static_cast<int>(strnlen(p, static_cast<size_t>(f.nWidth))));
}

// Clears the whole field first, so a shorter text leaves no tail of the old one. A 50-character
// volume set is cut to 32 characters and the other 96 bytes stay zero.
void PutText(BYTE* pDescriptor, const VolumeField& f, const CString& text)
{
    std::memset(pDescriptor + f.nOffset, 0, static_cast<size_t>(f.nWidth));
    const int n = std::min(text.GetLength(), std::min(f.nLimit, f.nWidth));
    std::memcpy(pDescriptor + f.nOffset, static_cast<LPCSTR>(text), static_cast<size_t>(n));
}

// The Joliet block holds the same fields in UCS-2, as many characters as fit.
void PutJolietText(BYTE* pDescriptor, const VolumeField& f, const CString& text)
{
    std::memset(pDescriptor + f.nOffset, 0, static_cast<size_t>(f.nWidth));
    // The text is shortened from its end, one char at a time, until its UCS-2 form fits. A 37-byte
    // field takes at most 18 units, which is 36 bytes, and its last byte stays zero.
    CString part = text;
    while (Ucs2Length(part) * 2 > f.nWidth)
        part = part.Left(part.GetLength() - 1);
    AsciiToUcs2BE(pDescriptor + f.nOffset, part);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Volume Info

IMPLEMENT_DYNCREATE(CCDPropView, CFormView)

CCDPropView::CCDPropView() : CFormView(IDD_VOLUME_INFO) {}

void CCDPropView::DoDataExchange(CDataExchange* pDX)
{
    CFormView::DoDataExchange(pDX);
}

void CCDPropView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    LoadVolumeInfo();
}

// Fills the form from the primary descriptor only. It runs from OnInitialUpdate and also from the
// pane's OnCreate, so it must stay harmless when repeated; a repeat discards edits not yet stored.
void CCDPropView::LoadVolumeInfo()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc)
        return;
    for (const VolumeField& f : kVolumeFields) {
        // The limit holds back only what the user types; it does not shorten text set by the
        // program, so the readers cut to nLimit again.
        if (CWnd* edit = GetDlgItem(f.nID))
            static_cast<CEdit*>(edit)->LimitText(static_cast<UINT>(f.nLimit));
        SetDlgItemText(f.nID, DescriptorText(doc->m_PrimaryDescriptor, f));
    }
}

// pTexts must have room for kVolumeFieldCount strings; they come back in the order of
// kVolumeFields.
void CCDPropView::ReadForm(CString* pTexts)
{
    for (int i = 0; i < kVolumeFieldCount; ++i)
        GetDlgItemText(kVolumeFields[i].nID, pTexts[i]);
}

// Compares each box with the primary descriptor, leaving the Joliet block out of it. With no
// document or no window there is nothing to store, so the answer is FALSE.
BOOL CCDPropView::IsVolumeInfoChanged()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc || !::IsWindow(m_hWnd))
        return FALSE;
    CString texts[kVolumeFieldCount];
    ReadForm(texts);
    // Each text is cut to the same limit PutText uses, so characters that would never be stored do
    // not count as a change.
    for (int i = 0; i < kVolumeFieldCount; ++i)
        if (texts[i].Left(kVolumeFields[i].nLimit) != DescriptorText(doc->m_PrimaryDescriptor, kVolumeFields[i]))
            return TRUE;
    return FALSE;
}

// Writes every field to both descriptors from one reading of the form, which keeps the two in
// step. It does not set the document's modified flag.
void CCDPropView::StoreVolumeInfo()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc || !::IsWindow(m_hWnd))
        return;
    CString texts[kVolumeFieldCount];
    ReadForm(texts);
    for (int i = 0; i < kVolumeFieldCount; ++i) {
        PutText(doc->m_PrimaryDescriptor, kVolumeFields[i], texts[i]);
        // PutJolietText cuts by width alone, so the form's limit is applied here: 128 bytes would
        // hold 64 characters of a volume set, but only 32 are passed.
        PutJolietText(doc->m_JolietDescriptor, kVolumeFields[i], texts[i].Left(kVolumeFields[i].nLimit));
    }
}

// ---------------------------------------------------------------------------------------------
// Options

IMPLEMENT_DYNCREATE(CAdvPropView, CFormView)

BEGIN_MESSAGE_MAP(CAdvPropView, CFormView)
    ON_EN_SETFOCUS(IDC_OPT_DATE, OnDateFocus)
    ON_EN_SETFOCUS(IDC_OPT_TIME, OnDateFocus)
END_MESSAGE_MAP()

CAdvPropView::CAdvPropView()
    : CFormView(IDD_OPTIONS), m_nFileNameOption(FILENAMES_JOLIET), m_nSectorMode(SECTORS_XA),
      m_nDateOption(DATES_FILE), m_ftSpecificDate{0, 0}
{
}

// Only the two date strings go through data exchange. The radio buttons are set in
// LoadFromDocument and read in ReadButtons.
void CAdvPropView::DoDataExchange(CDataExchange* pDX)
{
    CFormView::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_OPT_DATE, m_strSpecificDate);
    DDX_Text(pDX, IDC_OPT_TIME, m_strSpecificTime);
}

void CAdvPropView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    LoadFromDocument();
}

// Copies the document's options into the members first and then sets the controls from the
// members. Like the Volume Info form, it may run more than once.
void CAdvPropView::LoadFromDocument()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc || !::IsWindow(m_hWnd))
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    m_nFileNameOption = doc->m_nFileNameOption;
    m_nSectorMode = doc->m_nSectorMode;
    m_nDateOption = doc->m_nDateOption;
    m_ftSpecificDate = doc->m_ftSpecificDate;

    // Joliet is the fallback: a document value with no case of its own also shows as Joliet.
    int nameButton = IDC_OPT_JOLIET;
    switch (m_nFileNameOption) {
    case FILENAMES_ISO_LEVEL1: nameButton = IDC_OPT_ISO; break;
    case FILENAMES_DOS83: nameButton = IDC_OPT_DOS; break;
    case FILENAMES_ROMEO: nameButton = IDC_OPT_ROMEO; break;
    default: break;
    }
    // CheckDlgButton changes just the one button, so each button of the group is set or cleared
    // explicitly.
    for (int id : {IDC_OPT_JOLIET, IDC_OPT_DOS, IDC_OPT_ISO, IDC_OPT_ROMEO})
        CheckDlgButton(id, id == nameButton ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_OPT_MODE2, m_nSectorMode == SECTORS_XA ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_OPT_MODE1, m_nSectorMode == SECTORS_XA ? BST_UNCHECKED : BST_CHECKED);
    const int dateButton = m_nDateOption == DATES_VOLUME     ? IDC_OPT_DISC_DATE
                           : m_nDateOption == DATES_SPECIFIC ? IDC_OPT_SPECIFIC_DATE
                                                             : IDC_OPT_FILE_DATE;
    for (int id : {IDC_OPT_FILE_DATE, IDC_OPT_DISC_DATE, IDC_OPT_SPECIFIC_DATE})
        CheckDlgButton(id, id == dateButton ? BST_CHECKED : BST_UNCHECKED);

    // The current time is offered as a starting value unless the document has a specific date in
    // use. The local clock time goes into the FILETIME without zone conversion, and the DOS
    // conversion below does not shift it either, so the boxes show local time.
    if (m_nDateOption != DATES_SPECIFIC || (m_ftSpecificDate.dwLowDateTime == 0 && m_ftSpecificDate.dwHighDateTime == 0))
        SystemTimeToFileTime(&now, &m_ftSpecificDate);
    WORD wDate = 0, wTime = 0;
    // DOS time counts in two-second steps, so an odd second is not shown exactly: 12:30:45 becomes
    // 12:30:44.
    FileTimeToDosDateTime(&m_ftSpecificDate, &wDate, &wTime);
    char text[16];
    FormatDosDate(text, wDate);
    m_strSpecificDate = text;
    FormatDosTime(text, wTime);
    m_strSpecificTime = text;
    // Moves the two strings into their boxes, so it has to come after both are set.
    UpdateData(FALSE);
}

// Brings the members up to date with the radio buttons. A group with no button checked leaves its
// member as it was.
void CAdvPropView::ReadButtons()
{
    if (IsDlgButtonChecked(IDC_OPT_JOLIET))
        m_nFileNameOption = FILENAMES_JOLIET;
    else if (IsDlgButtonChecked(IDC_OPT_DOS))
        m_nFileNameOption = FILENAMES_DOS83;
    else if (IsDlgButtonChecked(IDC_OPT_ISO))
        m_nFileNameOption = FILENAMES_ISO_LEVEL1;
    else if (IsDlgButtonChecked(IDC_OPT_ROMEO))
        m_nFileNameOption = FILENAMES_ROMEO;
    if (IsDlgButtonChecked(IDC_OPT_MODE2))
        m_nSectorMode = SECTORS_XA;
    else if (IsDlgButtonChecked(IDC_OPT_MODE1))
        m_nSectorMode = SECTORS_MODE1;
    if (IsDlgButtonChecked(IDC_OPT_FILE_DATE))
        m_nDateOption = DATES_FILE;
    else if (IsDlgButtonChecked(IDC_OPT_DISC_DATE))
        m_nDateOption = DATES_VOLUME;
    else if (IsDlgButtonChecked(IDC_OPT_SPECIFIC_DATE))
        m_nDateOption = DATES_SPECIFIC;
}

// Reads the two boxes into m_ftSpecificDate. That member changes only when every step succeeds; on
// FALSE it keeps its former value.
BOOL CAdvPropView::ParseSpecificDate()
{
    UpdateData(TRUE);
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // The order is month/day/year, so 3/9/99 is 9 March. All three numbers must be present in each
    // box.
    if (std::sscanf(m_strSpecificDate, "%d/%d/%d", &month, &day, &year) != 3 ||
        std::sscanf(m_strSpecificTime, "%d:%d:%d", &hour, &minute, &second) != 3)
        return FALSE;
    // The year is entered as years since 1900: 99 is checked as 1999.
    if (!IsValidDate(year + 1900, month, day) || !IsValidTime(hour, minute, second))
        return FALSE;
    FILETIME ft{0, 0};
    if (!DosDateTimeToFileTime(MakeDosDate(static_cast<WORD>(year), static_cast<WORD>(month), static_cast<WORD>(day)),
                               MakeDosTime(static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second)),
                               &ft))
        return FALSE;
    m_ftSpecificDate = ft;
    return TRUE;
}

// Asking also updates the members, since it calls ReadButtons and perhaps ParseSpecificDate; the
// document is left untouched.
BOOL CAdvPropView::IsOptionsChanged()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc || !::IsWindow(m_hWnd))
        return FALSE;
    ReadButtons();
    if (m_nFileNameOption != doc->m_nFileNameOption || m_nSectorMode != doc->m_nSectorMode ||
        m_nDateOption != doc->m_nDateOption)
        return TRUE;
    // The specific date counts only where it is used.
    if (m_nDateOption == DATES_SPECIFIC && ParseSpecificDate())
        return m_ftSpecificDate.dwLowDateTime != doc->m_ftSpecificDate.dwLowDateTime ||
               m_ftSpecificDate.dwHighDateTime != doc->m_ftSpecificDate.dwHighDateTime;
    return FALSE;
}

void CAdvPropView::StoreToDocument()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc || !::IsWindow(m_hWnd))
        return;
    // Buttons and date are read before the first write to the document, so a date that fails to
    // parse leaves all four document values as they were.
    ReadButtons();
    if (!ParseSpecificDate())
        return;
    doc->m_nFileNameOption = m_nFileNameOption;
    doc->m_nSectorMode = m_nSectorMode;
    doc->m_nDateOption = m_nDateOption;
    doc->m_ftSpecificDate = m_ftSpecificDate;
}

// Entering either the date or the time box selects the specific date, so the user need not press
// its button first. The other two buttons are cleared here because CheckDlgButton does not do it.
void CAdvPropView::OnDateFocus()
{
    CheckDlgButton(IDC_OPT_FILE_DATE, BST_UNCHECKED);
    CheckDlgButton(IDC_OPT_DISC_DATE, BST_UNCHECKED);
    CheckDlgButton(IDC_OPT_SPECIFIC_DATE, BST_CHECKED);
    m_nDateOption = DATES_SPECIFIC;
}

// ---------------------------------------------------------------------------------------------
// Image File

IMPLEMENT_DYNCREATE(CImageFileView, CFormView)

BEGIN_MESSAGE_MAP(CImageFileView, CFormView)
    ON_BN_CLICKED(IDC_IMG_BROWSE, OnBrowse)
    ON_BN_CLICKED(IDC_IMG_DETECT, OnDetectContents)
END_MESSAGE_MAP()

CImageFileView::CImageFileView() : CFormView(IDD_IMAGE_FILE) {}

// Shows the document's image path and examines the file at once; an empty path just clears the
// result fields.
void CImageFileView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    if (CVEXMARADoc* doc = GetLayoutDocument()) {
        SetDlgItemText(IDC_IMG_FILE_NAME, doc->m_strImageFilePath);
        DetectContents(doc->m_strImageFilePath);
    }
}

CString CImageFileView::GetImageFileName()
{
    CString name;
    GetDlgItemText(IDC_IMG_FILE_NAME, name);
    return name;
}

// Examines the image and passes its sector mode, block count and volume label on to the document.
// If there is no document, no path or no recognised image, it clears the result fields and leaves
// the document unchanged. It does not set the modified flag; OnBrowse does that itself.
void CImageFileView::DetectContents(LPCSTR pszPath)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    DWORD unit = 0, blocks = 0;
    CString label;
    if (!doc || !pszPath || !*pszPath || !DetectRealImage(pszPath, &unit, &blocks, &label)) {
        for (int id : {IDC_IMG_TYPE, IDC_IMG_CONTENTS, IDC_IMG_DATE, IDC_IMG_VOLUME})
            SetDlgItemText(id, "");
        return;
    }
    // A unit of 2056 bytes is taken as XA and any other size as Mode 1; the type text below uses
    // the same test.
    doc->m_nSectorMode = unit == 2056 ? SECTORS_XA : SECTORS_MODE1;
    doc->m_nDataTrackBlocks = blocks;
    // Offset 40 and width 32 are the IDC_VOL_VOLUME row of kVolumeFields. The field is cleared
    // first, and a label over 32 characters is cut, so the next field is not touched.
    std::memset(doc->m_PrimaryDescriptor + 40, 0, 32);
    std::memcpy(doc->m_PrimaryDescriptor + 40, static_cast<LPCSTR>(label), std::min(label.GetLength(), 32));
    SetDlgItemText(IDC_IMG_TYPE, unit == 2056 ? "CD-ROM XA" : "CD-ROM");
    CString contents;
    // The casts make the arguments match %lu, which a variable argument list cannot check.
    contents.Format("%lu blocks of %lu bytes", static_cast<unsigned long>(blocks), static_cast<unsigned long>(unit));
    SetDlgItemText(IDC_IMG_CONTENTS, contents);
    SetDlgItemText(IDC_IMG_VOLUME, label);
}

void CImageFileView::OnBrowse()
{
    CString filter;
    filter.LoadString(IDS_REAL_IMAGE_FILTER);
    CFileDialog dlg(TRUE, "iso", "*.iso", OFN_HIDEREADONLY, filter, this);
    // Cancelling leaves the form and the document as they were.
    if (dlg.DoModal() != IDOK)
        return;
    CVEXMARADoc* doc = GetLayoutDocument();
    const CString path = dlg.GetPathName();
    SetDlgItemText(IDC_IMG_FILE_NAME, path);
    if (doc) {
        // The path is stored before detection, so the document keeps the chosen file even when it
        // is not recognised as an image.
        doc->m_strImageFilePath = path;
        DetectContents(path);
        doc->SetModifiedFlag(TRUE);
    }
}

// Works on the text in the name box, so a path typed by hand is taken up as well as one chosen
// with OnBrowse.
void CImageFileView::OnDetectContents()
{
    const CString path = GetImageFileName();
    if (CVEXMARADoc* doc = GetLayoutDocument())
        doc->m_strImageFilePath = path;
    DetectContents(path);
}
