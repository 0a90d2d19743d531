// The Volume Info form: the identification fields of the primary volume descriptor, written into
// the Joliet descriptor as well.
#include "mastering/model/IsoNames.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/shell/AudioIds.h"
#include "mastering/shell/DataTrackForms.h"
#include "mastering/shell/resource.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <cstring>

namespace {

// A text field of the descriptors: its control, offset and width.
struct TextField {
    // Offsets and widths are in bytes and hold for both descriptors. The pointer to member lets
    // loading, reading, comparing and storing run over one table.
    int nID;
    int nOffset;
    int nWidth;
    bool bFileName;   // recorded with ";1"
    CString CCDPropView::*pText;
};
// The fields from 190 on follow each other without a gap: 702 + 37 = 739, 739 + 37 = 776, and 776
// + 37 = 813, where the first date begins.
const TextField kTextFields[] = {
    {IDC_VOL_SYSTEM, 8, 32, false, &CCDPropView::m_strSystem},
    {IDC_VOL_VOLUME, 40, 32, false, &CCDPropView::m_strVolume},
    {IDC_VOL_VOLUME_SET, 190, 128, false, &CCDPropView::m_strVolumeSet},
    {IDC_VOL_PUBLISHER, 318, 128, false, &CCDPropView::m_strPublisher},
    {IDC_VOL_PREPARER, 446, 128, false, &CCDPropView::m_strPreparer},
    {IDC_VOL_APPLICATION, 574, 128, false, &CCDPropView::m_strApplication},
    {IDC_VOL_COPYRIGHT, 702, 37, true, &CCDPropView::m_strCopyrightFile},
    {IDC_VOL_ABSTRACT, 739, 37, true, &CCDPropView::m_strAbstractFile},
    {IDC_VOL_BIBLIOGRAPHIC, 776, 37, true, &CCDPropView::m_strBibliographicFile},
};

// A date of the descriptors: its date and time boxes and its 17-byte field.
struct DateField {
    int nDateID;
    int nTimeID;
    int nOffset;
    CString CCDPropView::*pDate;
    CString CCDPropView::*pTime;
};
// The fields are 17 bytes apart. The form works with the first 14 of each, eight digits of date
// and six of time.
const DateField kDateFields[] = {
    {IDC_VOL_CREATION_DATE, IDC_VOL_CREATION_TIME, 813, &CCDPropView::m_strCreationDate, &CCDPropView::m_strCreationTime},
    {IDC_VOL_MODIFICATION_DATE, IDC_VOL_MODIFICATION_TIME, 830, &CCDPropView::m_strModificationDate,
     &CCDPropView::m_strModificationTime},
    {IDC_VOL_EXPIRATION_DATE, IDC_VOL_EXPIRATION_TIME, 847, &CCDPropView::m_strExpirationDate,
     &CCDPropView::m_strExpirationTime},
    {IDC_VOL_EFFECTIVE_DATE, IDC_VOL_EFFECTIVE_TIME, 864, &CCDPropView::m_strEffectiveDate,
     &CCDPropView::m_strEffectiveTime},
};

CString FieldText(const BYTE* pDescriptor, int nOffset, int nWidth)
{
    // A field that fills its whole width has no closing zero, so the search for one stops at the
    // width.
    const char* p = reinterpret_cast<const char*>(pDescriptor + nOffset);
    return CString(p, static_cast<int>(strnlen(p, static_cast<size_t>(nWidth))));
}

// The identifier as recorded: a file name with its version, cut so that the whole fits nRoom.
CString RecordedText(const TextField& f, const CString& text, int nRoom)
{
    // An empty name stays empty and does not become a lone version suffix.
    if (!f.bFileName || text.IsEmpty())
        return text.Left(nRoom);
    // Two places are kept for the suffix. With room for 37, up to 35 characters of the name
    // remain; in the Joliet field with room for 18, up to 16.
    return text.Left(std::max(0, nRoom - 2)) + ";1";
}

// The 14 digits of a descriptor date as the form stores them; a position the texts do not reach
// holds '0', so that no date carries a zero byte.
void DateDigits(char* pDigits, const CString& strDate, const CString& strTime)
{
    // The parsers take their characters by position: short texts are read from zeroed buffers.
    char date[11] = {}, time[9] = {};
    // Ten characters hold YYYY-MM-DD and eight hold HH:MM:SS. Copying one less than the buffer
    // keeps the closing zero even when the text is longer.
    std::strncpy(date, strDate, sizeof date - 1);
    std::strncpy(time, strTime, sizeof time - 1);
    ParseIsoDate(pDigits, date);
    ParseIsoTime(pDigits + 8, time);
    // This must come after both parsers, since it fills whatever positions they left at zero.
    std::replace(pDigits, pDigits + 14, '\0', '0');
}

} // namespace

IMPLEMENT_DYNCREATE(CCDPropView, CFormView)

BEGIN_MESSAGE_MAP(CCDPropView, CFormView)
    ON_WM_DESTROY()
    ON_CONTROL_RANGE(EN_CHANGE, IDC_VOL_CREATION_DATE, IDC_VOL_EFFECTIVE_DATE, FilterDateKey)
    ON_CONTROL_RANGE(EN_CHANGE, IDC_VOL_CREATION_TIME, IDC_VOL_EFFECTIVE_TIME, FilterTimeKey)
END_MESSAGE_MAP()

CCDPropView::CCDPropView() : CFormView(IDD_VOLUME_INFO) {}

// Each length check directly follows the exchange of its own field, because a failed check puts
// the focus on the control exchanged last. A failure leaves this method by an exception, and
// UpdateData then returns FALSE.
void CCDPropView::DoDataExchange(CDataExchange* pDX)
{
    CFormView::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_VOL_ABSTRACT, m_strAbstractFile);
    DDV_MaxChars(pDX, m_strAbstractFile, 37);
    DDX_Text(pDX, IDC_VOL_APPLICATION, m_strApplication);
    DDV_MaxChars(pDX, m_strApplication, 128);
    DDX_Text(pDX, IDC_VOL_BIBLIOGRAPHIC, m_strBibliographicFile);
    DDV_MaxChars(pDX, m_strBibliographicFile, 37);
    DDX_Text(pDX, IDC_VOL_COPYRIGHT, m_strCopyrightFile);
    DDV_MaxChars(pDX, m_strCopyrightFile, 37);
    DDX_Text(pDX, IDC_VOL_CREATION_DATE, m_strCreationDate);
    DDX_Text(pDX, IDC_VOL_CREATION_TIME, m_strCreationTime);
    DDX_Text(pDX, IDC_VOL_EFFECTIVE_DATE, m_strEffectiveDate);
    DDX_Text(pDX, IDC_VOL_EFFECTIVE_TIME, m_strEffectiveTime);
    DDX_Text(pDX, IDC_VOL_EXPIRATION_DATE, m_strExpirationDate);
    DDX_Text(pDX, IDC_VOL_EXPIRATION_TIME, m_strExpirationTime);
    DDX_Text(pDX, IDC_VOL_MODIFICATION_DATE, m_strModificationDate);
    DDX_Text(pDX, IDC_VOL_MODIFICATION_TIME, m_strModificationTime);
    DDX_Text(pDX, IDC_VOL_PREPARER, m_strPreparer);
    DDV_MaxChars(pDX, m_strPreparer, 128);
    DDX_Text(pDX, IDC_VOL_PUBLISHER, m_strPublisher);
    DDV_MaxChars(pDX, m_strPublisher, 128);
    DDX_Text(pDX, IDC_VOL_SYSTEM, m_strSystem);
    DDV_MaxChars(pDX, m_strSystem, 32);
    DDX_Text(pDX, IDC_VOL_VOLUME, m_strVolume);
    DDV_MaxChars(pDX, m_strVolume, 32);
    DDX_Text(pDX, IDC_VOL_VOLUME_SET, m_strVolumeSet);
    DDV_MaxChars(pDX, m_strVolumeSet, 32);
    // The character checks apply only when the form is read. Text already in a descriptor can be
    // shown even if it would not pass them.
    if (!pDX->m_bSaveAndValidate)
        return;

    // The characters each identifier may hold, field by field as the form lists them.
    auto check = [pDX](int nID, CString& text, bool bAChars) {
        if (text.IsEmpty())
            return;
        // The field is exchanged a second time to make it the current control again, so a failed
        // check points to this box and not to the last one above.
        DDX_Text(pDX, nID, text);
        if (bAChars)
            DDV_ACharacters(pDX, nID, text, nullptr);
        else
            DDV_DCharacters(pDX, nID, text, nullptr);
    };
    // True selects the wider a-character set, false the d-characters of upper-case letters, digits
    // and underscore.
    check(IDC_VOL_SYSTEM, m_strSystem, true);
    check(IDC_VOL_VOLUME, m_strVolume, false);
    check(IDC_VOL_VOLUME_SET, m_strVolumeSet, false);
    check(IDC_VOL_PUBLISHER, m_strPublisher, true);
    check(IDC_VOL_PREPARER, m_strPreparer, true);
    check(IDC_VOL_APPLICATION, m_strApplication, true);
    for (auto [nID, text] : {std::pair{IDC_VOL_COPYRIGHT, &m_strCopyrightFile},
                             std::pair{IDC_VOL_ABSTRACT, &m_strAbstractFile},
                             std::pair{IDC_VOL_BIBLIOGRAPHIC, &m_strBibliographicFile}}) {
        if (text->IsEmpty())
            continue;
        DDX_Text(pDX, nID, *text);
        // File names may hold d-characters and the dot; the 8.3 form is checked afterwards, once
        // the characters are known to be valid.
        DDV_DCharacters(pDX, nID, *text, ".");
        DDV_FileName83(pDX, nID, *text, TRUE);
    }
}

void CCDPropView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_VOL_SYSTEM))) {
        edit->SetFocus();
        edit->SetSel(0, -1);
    }
    // Comes after the base call, when the controls exist and can take the values.
    LoadVolumeInfo();
}

// Copies the primary descriptor into the members and from there into the controls. The Joliet
// descriptor is not read, as StoreVolumeInfo writes it from the same members. Without a layout the
// members keep their values and are shown as they are.
void CCDPropView::LoadVolumeInfo()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (doc && doc->m_nCDType != CDTYPE_NONE) {
        const BYTE* pvd = doc->m_PrimaryDescriptor;
        for (const TextField& f : kTextFields) {
            CString text = FieldText(pvd, f.nOffset, f.nWidth);
            // The version suffix is the disc's, not the name's.
            if (f.bFileName && text.ReverseFind(';') >= 0)
                text = text.Left(text.ReverseFind(';'));
            this->*f.pText = text;
        }
        for (const DateField& f : kDateFields) {
            char date[16], time[16];
            FormatIsoDate(date, reinterpret_cast<const char*>(pvd + f.nOffset));
            // The time digits begin after the eight digits of the date.
            FormatIsoTime(time, reinterpret_cast<const char*>(pvd + f.nOffset + 8));
            this->*f.pDate = date;
            this->*f.pTime = time;
        }
    }
    if (::IsWindow(m_hWnd)) {
        // Filling the boxes sends change notifications. The flag keeps the key filters from
        // judging, and perhaps cutting, text the user did not type.
        m_bLoading = TRUE;
        UpdateData(FALSE);
        m_bLoading = FALSE;
        UpdateWindow();
    }
}

// Reads the raw texts without any check, so that a mere comparison brings up no error message. The
// members are overwritten in the process.
void CCDPropView::ReadControls()
{
    for (const TextField& f : kTextFields)
        GetDlgItemText(f.nID, this->*f.pText);
    for (const DateField& f : kDateFields) {
        GetDlgItemText(f.nDateID, this->*f.pDate);
        GetDlgItemText(f.nTimeID, this->*f.pTime);
    }
}

BOOL CCDPropView::ValidateVolumeInfo()
{
    // FALSE can mean a failed check or a missing window; CommitLayoutForms tests the window again
    // to tell them apart.
    return ::IsWindow(m_hWnd) && UpdateData(TRUE);
}

BOOL CCDPropView::IsVolumeInfoChanged()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc || doc->m_nCDType == CDTYPE_NONE || !::IsWindow(m_hWnd))
        return FALSE;
    // The members may be older than what the user sees, so they are refreshed before comparing.
    ReadControls();
    const BYTE* pvd = doc->m_PrimaryDescriptor;
    // Compares the text as it would be recorded, not as shown. A box with A.TXT matches a field
    // with A.TXT;1 and counts as unchanged.
    for (const TextField& f : kTextFields)
        if (RecordedText(f, this->*f.pText, f.nWidth) != FieldText(pvd, f.nOffset, f.nWidth))
            return TRUE;
    for (const DateField& f : kDateFields) {
        char digits[14];
        DateDigits(digits, this->*f.pDate, this->*f.pTime);
        if (std::memcmp(digits, pvd + f.nOffset, sizeof digits) != 0)
            return TRUE;
    }
    return FALSE;
}

// Writes the form into both descriptors. TRUE also covers the cases with nothing to store: no
// document, no layout or no window. FALSE means that a check failed and both descriptors are
// untouched.
BOOL CCDPropView::StoreVolumeInfo()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc || doc->m_nCDType == CDTYPE_NONE || !::IsWindow(m_hWnd))
        return TRUE;
    // A field that fails its check reaches neither descriptor.
    if (!UpdateData(TRUE))
        return FALSE;

    BYTE* pvd = doc->m_PrimaryDescriptor;
    // Must be found out before the loop below overwrites the old name. Offset 40 and width 32
    // repeat the volume entry of kTextFields.
    const bool bVolumeRenamed = m_strVolume != FieldText(pvd, 40, 32);
    for (const TextField& f : kTextFields) {
        // Only the characters of the text are copied, without a closing zero, so the rest of a
        // longer old value would otherwise remain behind it.
        std::memset(pvd + f.nOffset, 0, static_cast<size_t>(f.nWidth));
        const CString text = RecordedText(f, this->*f.pText, f.nWidth);
        std::memcpy(pvd + f.nOffset, static_cast<LPCSTR>(text), static_cast<size_t>(text.GetLength()));
    }
    for (const DateField& f : kDateFields)
        DateDigits(reinterpret_cast<char*>(pvd + f.nOffset), this->*f.pDate, this->*f.pTime);
    doc->SetModifiedFlag(TRUE);
    // Sent after the loop, so a view that reads the primary descriptor finds the new name. Other
    // changes send no update.
    if (bVolumeRenamed)
        doc->UpdateAllViews(nullptr, 7, nullptr);

    // Joliet holds the same fields in UCS-2, half as many characters as bytes.
    BYTE* svd = doc->m_JolietDescriptor;
    for (const TextField& f : kTextFields) {
        std::memset(svd + f.nOffset, 0, static_cast<size_t>(f.nWidth));
        // A width of 32 gives 16 characters and a width of 37 gives 18, with the odd last byte
        // left at zero.
        CString text = RecordedText(f, this->*f.pText, f.nWidth / 2);
        // The length is measured again in UCS-2 units and the text shortened until it fits: for a
        // width of 37, 18 units take 36 bytes and fit, 19 would take 38.
        while (Ucs2Length(text) * 2 > f.nWidth)
            text = text.Left(text.GetLength() - 1);
        AsciiToUcs2BE(svd + f.nOffset, text);
    }
    // Dates are plain digits in both descriptors and are not widened to UCS-2.
    for (const DateField& f : kDateFields)
        DateDigits(reinterpret_cast<char*>(svd + f.nOffset), this->*f.pDate, this->*f.pTime);
    return TRUE;
}

namespace {

// Removes the character before the caret when it does not belong at its place.
void FilterKey(CWnd* pForm, UINT nID, bool bDate)
{
    auto* edit = static_cast<CEdit*>(pForm->GetDlgItem(static_cast<int>(nID)));
    if (!edit)
        return;
    CString text;
    edit->GetWindowText(text);
    // No date or time needs 16 characters. If the caret stands beyond this cut, the test below
    // ends the call.
    text = text.Left(16);
    int start = 0, end = 0;
    edit->GetSel(start, end);
    if (text.IsEmpty() || end <= 0 || end > text.GetLength())
        return;
    // The place of the character before the caret, counted from 1.
    const int p = end;
    const char c = text[p - 1];
    // Dates have their dashes at places 5 and 8, times their colons at 3 and 6; every other place
    // takes a digit. Typing x as the third character of a date removes it and puts the caret back
    // after the second.
    const bool bSeparator = bDate ? (p == 5 || p == 8) : (p == 3 || p == 6);
    const bool ok = bSeparator ? c == (bDate ? '-' : ':') : (c >= '0' && c <= '9');
    if (ok)
        return;
    MessageBeep(static_cast<UINT>(-1));
    text = text.Left(p - 1) + text.Mid(p);
    // This sends another change notification. The caret is then at the start, so the nested call
    // ends at its test for a caret position of 0.
    edit->SetWindowText(text);
    // Setting the text moved the caret to the start; it returns to where the removed character
    // stood.
    edit->SetSel(p - 1, p - 1);
}

} // namespace

void CCDPropView::FilterDateKey(UINT nID)
{
    if (!m_bLoading)
        FilterKey(this, nID, true);
}

void CCDPropView::FilterTimeKey(UINT nID)
{
    if (!m_bLoading)
        FilterKey(this, nID, false);
}

// Brings edits in open forms into the document. A form that is not open has nothing to commit, and
// FALSE tells the caller that a form refused its contents. Volume data already stored stays stored
// if the second form refuses.
BOOL CommitLayoutForms(CVEXMARADoc* pDoc)
{
    if (!pDoc)
        return TRUE;
    if (auto* form = dynamic_cast<CCDPropView*>(pDoc->FindViewByClassName("CCDPropView"))) {
        // A form object without a window also fails validation but must not block the caller, so
        // only a failure with a live window counts.
        if (!form->ValidateVolumeInfo() && ::IsWindow(form->m_hWnd))
            return FALSE;
        // The comparison comes first, so an unchanged form neither rewrites the descriptors nor
        // marks the document as modified.
        if (form->IsVolumeInfoChanged() && !form->StoreVolumeInfo())
            return FALSE;
    }
    if (auto* form = dynamic_cast<CAdvPropView*>(pDoc->FindViewByClassName("CAdvPropView"))) {
        if (form->IsOptionsChanged()) {
            if (!form->StoreToDocument())
                return FALSE;
            // Set here for this form, whereas StoreVolumeInfo sets the flag itself.
            pDoc->SetModifiedFlag(TRUE);
        }
    }
    return TRUE;
}

void CCDPropView::OnDestroy()
{
    // Called before the base handler, while the framework's own clean-up of the form has not
    // begun.
    HandBackActiveView(this);
    CFormView::OnDestroy();
}
