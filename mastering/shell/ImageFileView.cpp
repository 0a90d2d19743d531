// The Image File page: the real image file of a layout, its block size, volume name and date.
#include "mastering/model/ModelIds.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/recording/ReaderToolsIds.h"
#include "mastering/shell/AudioIds.h"
#include "mastering/shell/DataTrackForms.h"
#include "mastering/shell/VexmaraApp.h"
#include "mastering/shell/VexmaraView.h"
#include "mastering/shell/resource.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kUserBytes = 2048;
// Eight bytes more than the user data. ReadDescriptor takes them to stand in front of it.
constexpr DWORD kXaBytes = 2056;

// Block 16's user data when "CD001" stands at its bytes 1 to 5, read from a file of that unit.
bool ReadDescriptor(CFile& file, DWORD nUnit, BYTE* pUserData)
{
    // The buffer has the size of the larger unit, so nUnit must be one of the two constants above.
    BYTE unit[kXaBytes];
    // The start depends on the unit: 16 * 2048 is 32768, and 16 * 2056 is 32896. A file that ends
    // too early shows up as a short read below.
    file.Seek(static_cast<LONGLONG>(16) * nUnit, CFile::begin);
    if (file.Read(unit, nUnit) != nUnit)
        return false;
    // The user data is the last 2048 bytes of the unit, at offset 0 for the plain size and offset
    // 8 for the larger one.
    const BYTE* user = unit + (nUnit - kUserBytes);
    if (std::memcmp(user + 1, "CD001", 5) != 0)
        return false;
    // The caller's buffer, which must hold 2048 bytes, is written after the check has passed; a
    // failed try leaves it unchanged.
    std::memcpy(pUserData, user, kUserBytes);
    return true;
}

} // namespace

IMPLEMENT_DYNCREATE(CImageFileView, CFormView)

BEGIN_MESSAGE_MAP(CImageFileView, CFormView)
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_IMG_BROWSE, OnBrowse)
    ON_BN_CLICKED(IDC_IMG_DETECT, OnDetectContents)
END_MESSAGE_MAP()

CImageFileView::CImageFileView() : CFormView(IDD_IMAGE_FILE) {}

void CImageFileView::DoDataExchange(CDataExchange* pDX)
{
    CFormView::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_IMG_TYPE, m_strCDType);
    DDX_Text(pDX, IDC_IMG_CONTENTS, m_strContents);
    DDX_Text(pDX, IDC_IMG_DATE, m_strCreationDate);
    DDX_Text(pDX, IDC_IMG_VOLUME, m_strVolumeName);
    DDX_Text(pDX, IDC_IMG_FILE_NAME, m_strImageFileName);
}

// Takes the path from the document and examines the file at once, which also brings the document's
// sector mode and block count up to date.
void CImageFileView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    if (CVEXMARADoc* doc = GetLayoutDocument()) {
        m_strImageFileName = doc->m_strImageFilePath;
        SetDlgItemText(IDC_IMG_FILE_NAME, m_strImageFileName);
        DetectContents(m_strImageFileName);
    }
}

CString CImageFileView::GetImageFileName()
{
    // The edit field may hold a path typed by hand, so it is read while the window exists;
    // otherwise the last known name is returned.
    if (::IsWindow(m_hWnd))
        GetDlgItemText(IDC_IMG_FILE_NAME, m_strImageFileName);
    return m_strImageFileName;
}

// Writes the four result fields one by one and leaves out the file name, so a path being typed is
// not overwritten.
void CImageFileView::ShowInfo()
{
    if (!::IsWindow(m_hWnd))
        return;
    SetDlgItemText(IDC_IMG_TYPE, m_strCDType);
    SetDlgItemText(IDC_IMG_CONTENTS, m_strContents);
    SetDlgItemText(IDC_IMG_DATE, m_strCreationDate);
    SetDlgItemText(IDC_IMG_VOLUME, m_strVolumeName);
}

void CImageFileView::DetectContents(LPCSTR pszPath)
{
    m_strCDType.Empty();
    m_strContents.Empty();
    m_strCreationDate.Empty();
    m_strVolumeName.Empty();
    // The blank fields are shown before the file is opened, so a failure does not leave the
    // previous image's details on the page.
    ShowInfo();
    const CString path = pszPath ? pszPath : "";
    if (path.IsEmpty())
        return;
    CFile file;
    // Other programs may keep the file open for reading and writing meanwhile.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) {
        CString msg;
        AfxFormatString1(msg, IDS_FAILED_OPEN_SOURCE, path);
        AfxMessageBox(msg, MB_OK | MB_ICONSTOP, IDS_FAILED_OPEN_SOURCE);
        return;
    }
    CVEXMARADoc* doc = GetLayoutDocument();
    try {
        const ULONGLONG length = file.GetLength();
        BYTE pvd[kUserBytes];
        DWORD unit = 0;
        // The plain unit is tried first. If neither size finds the descriptor, unit stays 0 and
        // the file counts as raw data.
        if (ReadDescriptor(file, kUserBytes, pvd))
            unit = kUserBytes;
        else if (ReadDescriptor(file, kXaBytes, pvd))
            unit = kXaBytes;
        BYTE nSectorMode = SECTORS_MODE1;
        DWORD blocks = 0;
        if (unit) {
            nSectorMode = unit == kXaBytes ? SECTORS_XA : SECTORS_MODE1;
            // Rounds up, so a partial last block counts: 5000 bytes in units of 2048 give 3
            // blocks. The result is capped to fit 32 bits.
            blocks = static_cast<DWORD>(std::min<ULONGLONG>((length + unit - 1) / unit, 0xFFFFFFFFull));
            m_strCDType.LoadString(unit == kXaBytes ? IDS_TYPE_CDROM_XA : IDS_TYPE_CDROM);
            const char* id = reinterpret_cast<const char*>(pvd + 40);
            // The identifier is a fixed field of 32 bytes that need not end in a zero, so the
            // length search is bounded.
            int n = static_cast<int>(strnlen(id, 32));
            // The disc pads its identifier with blanks; the layout keeps the name alone.
            while (n > 0 && id[n - 1] == ' ')
                --n;
            m_strVolumeName = CString(id, n);
            char date[16], time[16];
            FormatIsoDate(date, reinterpret_cast<const char*>(pvd + 813));
            // The time digits follow the eight date digits, hence the offset 821 after 813.
            FormatIsoTime(time, reinterpret_cast<const char*>(pvd + 821));
            m_strCreationDate = CString(date) + " " + time;
            m_strContents.Format("%lu blocks", static_cast<unsigned long>(blocks));
        } else {
            // Raw data rounds down, so the same 5000 bytes count as 2 blocks here.
            blocks = static_cast<DWORD>(std::min<ULONGLONG>(length / kUserBytes, 0xFFFFFFFFull));
            m_strCDType.LoadString(IDS_RAW_DATA);
            m_strContents.Format("%lu blocks (1 block = 2048 bytes)", static_cast<unsigned long>(blocks));
        }
        if (doc) {
            doc->m_nSectorMode = nSectorMode;
            doc->m_nDataTrackBlocks = blocks;
            // With a CD type set, the name is also copied into the document's descriptor. The
            // field is zeroed first so that no tail of a longer old name remains; raw data has no
            // name and leaves it zeroed.
            if (doc->m_nCDType != CDTYPE_NONE) {
                std::memset(doc->m_PrimaryDescriptor + 40, 0, 32);
                std::memcpy(doc->m_PrimaryDescriptor + 40, static_cast<LPCSTR>(m_strVolumeName),
                            static_cast<size_t>(std::min(m_strVolumeName.GetLength(), 32)));
            }
        }
    } catch (CMemoryException* e) {
        // The memory exception derives from CException, so its handler has to come first to be
        // reached.
        e->Delete();
        AfxMessageBox(IDS_OUT_OF_MEMORY, MB_OK);
    } catch (CException* e) {
        e->Delete();
        AfxMessageBox(IDS_FILE_IO_ERROR, MB_OK);
    }
    file.Close();
    ShowInfo();
}

void CImageFileView::OnBrowse()
{
    CString filter;
    filter.LoadString(IDS_REAL_IMAGE_FILTER);
    CFileDialog dlg(TRUE, "iso", "*.iso", OFN_HIDEREADONLY, filter, this);
    if (dlg.DoModal() != IDOK)
        return;
    const CString path = dlg.GetPathName();
    m_strImageFileName = path;
    SetDlgItemText(IDC_IMG_FILE_NAME, path);
    CVEXMARADoc* doc = GetLayoutDocument();
    // The path is stored before the detection, so the document names the same file its new block
    // count comes from.
    if (doc)
        doc->m_strImageFilePath = path;
    DetectContents(path);
    if (doc)
        doc->SetModifiedFlag(TRUE);
}

void CImageFileView::OnDetectContents()
{
    const CString path = GetImageFileName();
    if (CVEXMARADoc* doc = GetLayoutDocument())
        doc->m_strImageFilePath = path;
    DetectContents(path);
}

void CImageFileView::OnDestroy()
{
    // Done before the base class handles the destruction, while the parent frame can still be
    // asked for its active view.
    HandBackActiveView(this);
    CFormView::OnDestroy();
}

void HandBackActiveView(CView* pView)
{
    CFrameWnd* frame = pView->GetParentFrame();
    // A view that is not the active one has nothing to hand back.
    if (!frame || frame->GetActiveView() != pView)
        return;
    CView* main = GetMainView();
    // The main view takes over if it is another view and still has a window. Otherwise the frame
    // gets no active view, which is better than a pointer to one being destroyed.
    frame->SetActiveView(main && main != pView && ::IsWindow(main->m_hWnd) ? main : nullptr, FALSE);
}
