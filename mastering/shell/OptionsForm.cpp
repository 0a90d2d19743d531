// The Options form: the file-name restriction, the data sector format and the date every file and
// folder receives on the disc.
#include "mastering/model/iso/IsoFields.h"
#include "mastering/shell/AudioIds.h"
#include "mastering/shell/DataTrackForms.h"
#include "mastering/shell/resource.h"
#include "platform/win32/wintime.h"

#include <cstdio>

namespace {

// Three numbers separated by one character, as the system's scanner reads them.
bool ReadTriple(const CString& text, char cSeparator, int& a, int& b, int& c)
{
    // The separator is placed into the format at run time, so '/' gives "%d/%d/%d" and ':' gives
    // "%d:%d:%d".
    const char format[] = {'%', 'd', cSeparator, '%', 'd', cSeparator, '%', 'd', '\0'};
    // sscanf returns the number of values it stored, so "12/31" gives 2 and is refused. The
    // outputs may then be partly filled, and callers must not use them on false.
    return std::sscanf(text, format, &a, &b, &c) == 3;
}

// Sets or clears each listed button itself. CheckDlgButton sends no BN_CLICKED, so the click
// handlers do not run and callers must set the matching option member on their own.
void CheckOnly(CWnd* pForm, std::initializer_list<int> ids, int nChecked)
{
    for (int id : ids)
        pForm->CheckDlgButton(id, id == nChecked ? BST_CHECKED : BST_UNCHECKED);
}

} // namespace

IMPLEMENT_DYNCREATE(CAdvPropView, CFormView)

BEGIN_MESSAGE_MAP(CAdvPropView, CFormView)
    ON_WM_DESTROY()
    ON_EN_SETFOCUS(IDC_OPT_DATE, OnDateFocus)
    ON_EN_SETFOCUS(IDC_OPT_TIME, OnDateFocus)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_OPT_ISO, IDC_OPT_ROMEO, OnFileNameButton)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_OPT_DOS, IDC_OPT_DOS, OnFileNameButton)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_OPT_MODE1, IDC_OPT_MODE2, OnSectorButton)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_OPT_FILE_DATE, IDC_OPT_SPECIFIC_DATE, OnDateButton)
END_MESSAGE_MAP()

CAdvPropView::CAdvPropView()
    : CFormView(IDD_OPTIONS), m_nFileNameOption(FILENAMES_JOLIET), m_nSectorMode(SECTORS_XA),
      m_nDateOption(DATES_FILE), m_ftSpecificDate{0, 0}
{
}

// Only the two text boxes are exchanged here. The radio buttons are written by CheckOnly and read
// through their click handlers, so UpdateData leaves the three option members alone.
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

// Fills the form's working copy from the document. The click handlers and ParseDate change only
// this copy until StoreToDocument writes it back, and IsOptionsChanged finds edits by comparing
// the two.
void CAdvPropView::LoadFromDocument()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc || !::IsWindow(m_hWnd))
        return;
    SYSTEMTIME now;
    // Local time is taken because the date and time boxes hold local time, with no zone conversion
    // in either direction.
    GetLocalTime(&now);
    m_nFileNameOption = doc->m_nFileNameOption;
    m_nSectorMode = doc->m_nSectorMode;
    m_nDateOption = doc->m_nDateOption;
    m_ftSpecificDate = doc->m_ftSpecificDate;

    // A value no button stands for shows Joliet and is kept as it is.
    int nameButton = IDC_OPT_JOLIET;
    switch (m_nFileNameOption) {
    case FILENAMES_ISO_LEVEL1: nameButton = IDC_OPT_ISO; break;
    case FILENAMES_DOS83: nameButton = IDC_OPT_DOS; break;
    case FILENAMES_ROMEO: nameButton = IDC_OPT_ROMEO; break;
    default: break;
    }
    CheckOnly(this, {IDC_OPT_JOLIET, IDC_OPT_DOS, IDC_OPT_ISO, IDC_OPT_ROMEO}, nameButton);
    // Any mode other than SECTORS_XA shows as Mode 1, while the member keeps the value it was
    // loaded with.
    CheckOnly(this, {IDC_OPT_MODE2, IDC_OPT_MODE1}, m_nSectorMode == SECTORS_XA ? IDC_OPT_MODE2 : IDC_OPT_MODE1);
    const int dateButton = m_nDateOption == DATES_VOLUME     ? IDC_OPT_DISC_DATE
                           : m_nDateOption == DATES_SPECIFIC ? IDC_OPT_SPECIFIC_DATE
                                                             : IDC_OPT_FILE_DATE;
    CheckOnly(this, {IDC_OPT_FILE_DATE, IDC_OPT_DISC_DATE, IDC_OPT_SPECIFIC_DATE}, dateButton);

    // The clock stands in when no specific date is in use or the stored one is all zero, so the
    // boxes start with a usable date. Only the form's copy changes, not the document's.
    if (m_nDateOption != DATES_SPECIFIC || (m_ftSpecificDate.dwLowDateTime == 0 && m_ftSpecificDate.dwHighDateTime == 0))
        SystemTimeToFileTime(&now, &m_ftSpecificDate);
    WORD wDate = 0, wTime = 0;
    // The DOS words count seconds in steps of two, so the text can differ from the stored time by
    // a second. They start at 0 so that the formatters get defined input if the conversion fails.
    FileTimeToDosDateTime(&m_ftSpecificDate, &wDate, &wTime);
    char text[16];
    FormatDosDate(text, wDate);
    m_strSpecificDate = text;
    FormatDosTime(text, wTime);
    m_strSpecificTime = text;
    UpdateData(FALSE);
}

BOOL CAdvPropView::ParseSpecificDate()
{
    return ParseDate(TRUE);
}

// Turns the two text boxes into m_ftSpecificDate, which is assigned only after every check has
// passed. With bTell FALSE a bad entry just returns FALSE, without a message or a change of focus.
BOOL CAdvPropView::ParseDate(BOOL bTell)
{
    UpdateData(TRUE);
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    const bool bDate = ReadTriple(m_strSpecificDate, '/', month, day, year);
    // Years below 1900 count from 1900 before the validity check: 98 becomes 1998, 105 becomes
    // 2005, and a typed 2005 stays as it is.
    if (bDate && year < 1900)
        year += 1900;
    if (!bDate || !IsValidDate(year, month, day)) {
        if (!bTell)
            return FALSE;
        CString msg;
        AfxFormatString1(msg, IDS_INVALID_DATE, m_strSpecificDate);
        AfxMessageBox(msg, MB_OK, IDS_INVALID_DATE);
        // Moving the focus to the box also fires OnDateFocus, which selects the specific date
        // option.
        if (CWnd* box = GetDlgItem(IDC_OPT_DATE))
            box->SetFocus();
        return FALSE;
    }
    if (!ReadTriple(m_strSpecificTime, ':', hour, minute, second) || !IsValidTime(hour, minute, second)) {
        if (!bTell)
            return FALSE;
        CString msg;
        AfxFormatString1(msg, IDS_INVALID_TIME, m_strSpecificTime);
        AfxMessageBox(msg, MB_OK, IDS_INVALID_TIME);
        if (CWnd* box = GetDlgItem(IDC_OPT_TIME))
            box->SetFocus();
        return FALSE;
    }
    // MakeDosDate is handed the year counted from 1900, so 1998 goes in as 98 and 2005 as 105.
    if (year > 1900)
        year -= 1900;
    FILETIME ft{0, 0};
    // The words hold local time; no zone is applied.
    if (!DosDateTimeToFileTime(MakeDosDate(static_cast<WORD>(year), static_cast<WORD>(month), static_cast<WORD>(day)),
                               MakeDosTime(static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second)),
                               &ft))
        return FALSE;
    m_ftSpecificDate = ft;
    return TRUE;
}

BOOL CAdvPropView::IsOptionsChanged()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc || !::IsWindow(m_hWnd))
        return FALSE;
    if (m_nFileNameOption != doc->m_nFileNameOption || m_nSectorMode != doc->m_nSectorMode ||
        m_nDateOption != doc->m_nDateOption)
        return TRUE;
    // The specific date counts only where it is used: the load's clock time in a form whose files
    // keep their own dates is no edit. An invalid one counts, so that storing tells of it once.
    if (m_nDateOption != DATES_SPECIFIC)
        return FALSE;
    // The silent parse also refreshes m_ftSpecificDate from the text, so the comparison below sees
    // what is typed now and not what was loaded.
    if (!ParseDate(FALSE))
        return TRUE;
    return m_ftSpecificDate.dwLowDateTime != doc->m_ftSpecificDate.dwLowDateTime ||
           m_ftSpecificDate.dwHighDateTime != doc->m_ftSpecificDate.dwHighDateTime;
}

BOOL CAdvPropView::StoreToDocument()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    // With no document or no window there is nothing to store, which counts as success; FALSE is
    // kept for a date that could not be read.
    if (!doc || !::IsWindow(m_hWnd))
        return TRUE;
    // An invalid date keeps every option of the document as it was.
    if (!ParseSpecificDate())
        return FALSE;
    doc->m_nFileNameOption = m_nFileNameOption;
    doc->m_nSectorMode = m_nSectorMode;
    doc->m_nDateOption = m_nDateOption;
    doc->m_ftSpecificDate = m_ftSpecificDate;
    return TRUE;
}

// The ids come from two message map entries, a range and the DOS button on its own. An id without
// a case leaves the option unchanged.
void CAdvPropView::OnFileNameButton(UINT nID)
{
    switch (nID) {
    case IDC_OPT_ISO: m_nFileNameOption = FILENAMES_ISO_LEVEL1; break;
    case IDC_OPT_DOS: m_nFileNameOption = FILENAMES_DOS83; break;
    case IDC_OPT_JOLIET: m_nFileNameOption = FILENAMES_JOLIET; break;
    case IDC_OPT_ROMEO: m_nFileNameOption = FILENAMES_ROMEO; break;
    default: break;
    }
}

void CAdvPropView::OnSectorButton(UINT nID)
{
    m_nSectorMode = nID == IDC_OPT_MODE2 ? SECTORS_XA : SECTORS_MODE1;
}

void CAdvPropView::OnDateButton(UINT nID)
{
    m_nDateOption = nID == IDC_OPT_DISC_DATE ? DATES_VOLUME : nID == IDC_OPT_SPECIFIC_DATE ? DATES_SPECIFIC : DATES_FILE;
}

// Entering either text box chooses the specific date. The option is set by hand because checking
// the button from code does not call OnDateButton.
void CAdvPropView::OnDateFocus()
{
    CheckOnly(this, {IDC_OPT_FILE_DATE, IDC_OPT_DISC_DATE, IDC_OPT_SPECIFIC_DATE}, IDC_OPT_SPECIFIC_DATE);
    m_nDateOption = DATES_SPECIFIC;
}

void CAdvPropView::OnDestroy()
{
    HandBackActiveView(this);
    CFormView::OnDestroy();
}
