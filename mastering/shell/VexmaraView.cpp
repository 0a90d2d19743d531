/*
 * Hosts the pane that edits the current layout, or paints a centred picture while there is none.
 * CreatePaneForType picks a builder by CD kind, and the builders share BuildPane, which can start
 * a new image, creates the pane in its slot and records the first page in the document. The seven
 * slots are the shared state that painting, sizing and destruction go through. DestroyAllPanes has
 * to run before another pane is built, because BuildPane overwrites its slot. The free functions
 * at the top read the packed bitmap behind the picture.
 */
#include "mastering/shell/VexmaraView.h"

#include "mastering/model/VEXMARADoc.h"
#include "mastering/shell/LayoutPanes.h"
#include "mastering/shell/MainFrm.h"
#include "mastering/shell/resource.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace {

// Bytes of one colour table entry after a header of that size.
int ColourEntryBytes(const BITMAPINFOHEADER* p)
{
    // The old core header is followed by three-byte colours, the later headers by four-byte ones.
    return p->biSize == sizeof(BITMAPCOREHEADER) ? 3 : 4;
}

int ColourCount(const BITMAPINFOHEADER* p)
{
    // The core header has a different layout with 16-bit sizes, so it must be recognised by its
    // size before any other field is read. Its table is always full: 4 bits give 16 entries, 24
    // bits give none.
    if (p->biSize == sizeof(BITMAPCOREHEADER)) {
        const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(p);
        return core->bcBitCount <= 8 ? 1 << core->bcBitCount : 0;
    }
    // A stated count wins over the depth: an 8-bit bitmap that names 16 colours has a table of 16,
    // not 256. Zero means the full table for the depth.
    if (p->biClrUsed)
        return static_cast<int>(p->biClrUsed);
    switch (p->biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

void PictureSize(const BITMAPINFOHEADER* p, int& cx, int& cy)
{
    if (p->biSize == sizeof(BITMAPCOREHEADER)) {
        const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(p);
        cx = core->bcWidth;
        cy = core->bcHeight;
    } else {
        cx = p->biWidth;
        // A negative height marks rows stored from the top down; only the size matters here.
        cy = std::abs(p->biHeight);
    }
}

} // namespace

BOOL CreateBitmapPalette(const BITMAPINFOHEADER* pBitmap, CPalette* pPalette)
{
    // A null bitmap is a normal case: the view's constructor passes one when the picture resource
    // is not found.
    if (!pBitmap || !pPalette)
        return FALSE;
    const int colours = ColourCount(pBitmap);
    if (colours <= 0)
        return FALSE;
    // LOGPALETTE already contains one entry, so the buffer has room for one more than needed.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(colours));
    auto* pal = reinterpret_cast<LOGPALETTE*>(storage.data());
    pal->palVersion = 0x300;
    pal->palNumEntries = static_cast<WORD>(colours);
    // The colour table starts right after the header. With a 40-byte header and four-byte colours,
    // entry 2 is at byte 48.
    const BYTE* table = reinterpret_cast<const BYTE*>(pBitmap) + pBitmap->biSize;
    const int step = ColourEntryBytes(pBitmap);
    for (int i = 0; i < colours; ++i) {
        const BYTE* e = table + i * step;
        // The table stores blue first while PALETTEENTRY starts with red, so the bytes are
        // assigned one by one and not copied as a block.
        pal->palPalEntry[i].peBlue = e[0];
        pal->palPalEntry[i].peGreen = e[1];
        pal->palPalEntry[i].peRed = e[2];
        pal->palPalEntry[i].peFlags = 0;
    }
    return pPalette->CreatePalette(pal);
}

void PaintBitmap(CDC* pDC, const CRect& rectDest, const BITMAPINFOHEADER* pBitmap, const CRect& rectSource,
                 CPalette* pPalette)
{
    if (!pDC || !pBitmap)
        return;
    CPalette* pOld = nullptr;
    if (pPalette && pPalette->GetSafeHandle()) {
        // TRUE selects it as a background palette. It must be realised before drawing for its
        // colours to take effect.
        pOld = pDC->SelectPalette(pPalette, TRUE);
        pDC->RealizePalette();
    }
    pDC->SetStretchBltMode(COLORONCOLOR);
    // The pixels follow the header and the colour table: an 8-bit picture with a 40-byte header
    // and 256 colours has them at byte 1064.
    const BYTE* bits = reinterpret_cast<const BYTE*>(pBitmap) + pBitmap->biSize +
                       ColourCount(pBitmap) * ColourEntryBytes(pBitmap);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(pBitmap);
    if (rectDest.Width() == rectSource.Width() && rectDest.Height() == rectSource.Height()) {
        // SetDIBitsToDevice counts source rows from the lower edge of the picture. For rows 0 to
        // 50 of a picture 200 high, the source y is 200 - 50 = 150.
        int cx = 0, cy = 0;
        PictureSize(pBitmap, cx, cy);
        ::SetDIBitsToDevice(pDC->m_hDC, rectDest.left, rectDest.top, static_cast<DWORD>(rectDest.Width()),
                            static_cast<DWORD>(rectDest.Height()), rectSource.left, cy - rectSource.bottom, 0,
                            static_cast<UINT>(cy), bits, info, DIB_RGB_COLORS);
    } else {
        ::StretchDIBits(pDC->m_hDC, rectDest.left, rectDest.top, rectDest.Width(), rectDest.Height(), rectSource.left,
                        rectSource.top, rectSource.Width(), rectSource.Height(), bits, info, DIB_RGB_COLORS, SRCCOPY);
    }
    // The old palette goes back in, so the caller's palette is not left selected in the device
    // context.
    if (pOld)
        pDC->SelectPalette(pOld, TRUE);
}

int BackgroundOffset(int nClient, int nPicture)
{
    // Integer division drops an odd pixel: a client of 641 and a picture of 400 give 120.
    return std::abs(nClient - nPicture) / 2;
}

// ---------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CVEXMARAView, CView)

BEGIN_MESSAGE_MAP(CVEXMARAView, CView)
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_COMMAND(ID_CANCEL_EDIT_CNTR, OnCancelEditCntr)
    ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
END_MESSAGE_MAP()

CVEXMARAView::CVEXMARAView()
    : m_pSelection(nullptr), m_pDataCDPane(nullptr), m_pAudioCDPane(nullptr), m_pMixedModePane(nullptr),
      m_pTwoSessionPane(nullptr), m_pImageFilePane(nullptr), m_pMixedImagePane(nullptr), m_pAudioImagePane(nullptr),
      m_pBackground(nullptr), m_pPalette(nullptr)
{
    m_brushBackground.CreateSolidBrush(RGB(192, 192, 192));
    HINSTANCE hInst = AfxGetInstanceHandle();
    // The pointer leads straight into the module's resource data, so it stays valid while the
    // module is loaded and is not freed by the destructor.
    if (HRSRC hRes = ::FindResource(hInst, MAKEINTRESOURCE(IDB_BACKGROUND), RT_BITMAP))
        if (HGLOBAL hData = ::LoadResource(hInst, hRes))
            m_pBackground = static_cast<const BITMAPINFOHEADER*>(::LockResource(hData));
    m_pPalette = new CPalette;
    // A picture without a colour table needs no palette. The null left here is accepted by
    // PaintBitmap and by the destructor.
    if (!CreateBitmapPalette(m_pBackground, m_pPalette)) {
        delete m_pPalette;
        m_pPalette = nullptr;
    }
}

CVEXMARAView::~CVEXMARAView()
{
    delete m_pPalette;
}

CVEXMARADoc* CVEXMARAView::GetLayoutDocument() const
{
    return dynamic_cast<CVEXMARADoc*>(GetDocument());
}

BOOL CVEXMARAView::PreCreateWindow(CREATESTRUCT& cs)
{
    return CView::PreCreateWindow(cs);
}

BOOL CVEXMARAView::IsSelected(const CObject* pDocItem) const
{
    // The null test matters: without it, a null item would count as selected whenever nothing is
    // selected.
    return pDocItem != nullptr && pDocItem == m_pSelection;
}

void CVEXMARAView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    // Drops the item of the former document; OnDraw then picks the first item of the new one.
    m_pSelection = nullptr;
}

// Returns the addresses of the slots, so that DestroyAllPanes can clear them. GetPane lists the
// same seven members, and a new kind of pane must be added to both.
std::array<CWnd**, 7> CVEXMARAView::PaneSlots()
{
    return {&m_pDataCDPane, &m_pAudioCDPane, &m_pMixedModePane, &m_pTwoSessionPane, &m_pImageFilePane,
            &m_pMixedImagePane, &m_pAudioImagePane};
}

CWnd* CVEXMARAView::GetPane() const
{
    for (CWnd* p : {m_pDataCDPane, m_pAudioCDPane, m_pMixedModePane, m_pTwoSessionPane, m_pImageFilePane,
                    m_pMixedImagePane, m_pAudioImagePane})
        if (p)
            return p;
    return nullptr;
}

void CVEXMARAView::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    pDC->FillRect(&client, &m_brushBackground);
    // A pane covers the client area, so the picture and the start tip appear only without one.
    if (m_pBackground && !GetPane()) {
        int cx = 0, cy = 0;
        PictureSize(m_pBackground, cx, cy);
        const int left = BackgroundOffset(client.Width(), cx);
        const int top = BackgroundOffset(client.Height(), cy);
        PaintBitmap(pDC, CRect(left, top, left + cx, top + cy), m_pBackground, CRect(0, 0, cx, cy), m_pPalette);
        if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
            frame->SetTipText(IDS_TIP_START);
    }
    // Embedded items have no presentation on this platform; the selection follows the first.
    CVEXMARADoc* pDoc = GetLayoutDocument();
    if (!m_pSelection && pDoc) {
        POSITION pos = pDoc->GetStartPosition();
        // The result is null when there is no item or it is of another class; the next paint then
        // looks again.
        m_pSelection = dynamic_cast<CVEXMARACntrItem*>(pos ? pDoc->GetNextClientItem(pos) : nullptr);
    }
    if (m_pSelection)
        m_pSelection->Draw(pDC, CRect(10, 10, 210, 210));
}

BOOL CVEXMARAView::OnPreparePrinting(CPrintInfo* pInfo)
{
    return DoPreparePrinting(pInfo);
}

void CVEXMARAView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CVEXMARAView::OnEndPrinting(CDC*, CPrintInfo*) {}

CRect CVEXMARAView::PaneRect()
{
    CRect rect;
    GetClientRect(&rect);
    // Leaves a two-pixel rim around the pane: a client of 800 by 600 gives (2, 2, 798, 598).
    rect.DeflateRect(2, 2);
    return rect;
}

// Shared by the seven builders. The slot must be empty on entry, because its old value is
// overwritten without being destroyed.
template <class Pane>
void CVEXMARAView::BuildPane(CWnd*& pSlot, BYTE nType, BOOL bNew, int nFirstPage, DWORD dwExtraStyle)
{
    CVEXMARADoc* pDoc = GetLayoutDocument();
    // The new image comes before the pane, so anything the pane reads from the document while it
    // is created belongs to the new layout.
    if (bNew && pDoc)
        pDoc->NewImage(nType);
    auto* pPane = new Pane;
    // Stored before Create, so GetPane already finds the pane while its window is being made.
    pSlot = pPane;
    pPane->Create(WS_CHILD | WS_VISIBLE | dwExtraStyle, PaneRect(), this, IDC_LAYOUT_PANE);
    // The help mapping of the application reads this number to choose the topic for the page in
    // front.
    if (pDoc)
        pDoc->m_nActivePage = nFirstPage;
    Invalidate();
}

void CVEXMARAView::CreateDataCDPane(BOOL bNew)
{
    // The only builder with an extra style: TCS_FOCUSNEVER keeps the tabs from taking the focus
    // when clicked.
    BuildPane<CDataCDPane>(m_pDataCDPane, CDTYPE_DATA, bNew, PAGE_DATA_TRACK, TCS_FOCUSNEVER);
}

void CVEXMARAView::CreateImageFilePane(BOOL bNew)
{
    BuildPane<CImageFilePane>(m_pImageFilePane, CDTYPE_DATA_IMAGE, bNew, PAGE_IMAGE_FILE);
}

void CVEXMARAView::CreateAudioCDPane(BOOL bNew)
{
    BuildPane<CAudioCDPane>(m_pAudioCDPane, CDTYPE_AUDIO, bNew, PAGE_AUDIO_TRACK);
}

void CVEXMARAView::CreateMixedModePane(BOOL bNew)
{
    BuildPane<CLayoutTabCtrl>(m_pMixedModePane, CDTYPE_MIXED, bNew, PAGE_DATA_TRACK);
}

void CVEXMARAView::CreateMixedImagePane(BOOL bNew)
{
    BuildPane<CMixedImagePane>(m_pMixedImagePane, CDTYPE_MIXED_IMAGE, bNew, PAGE_IMAGE_FILE);
}

void CVEXMARAView::CreateTwoSessionPane(BOOL bNew)
{
    BuildPane<CTwoSessionPane>(m_pTwoSessionPane, CDTYPE_AUDIO_DATA, bNew, PAGE_AUDIO_TRACK);
}

void CVEXMARAView::CreateAudioImagePane(BOOL bNew)
{
    BuildPane<CAudioImagePane>(m_pAudioImagePane, CDTYPE_AUDIO_DATA_IMAGE, bNew, PAGE_AUDIO_TRACK);
}

// A new kind needs a case here, a builder, a slot and an entry in both slot lists. The caller must
// handle FALSE, as ShowLayoutPaneForType does with its message.
BOOL CVEXMARAView::CreatePaneForType(BYTE nType, BOOL bNew)
{
    switch (nType) {
    case CDTYPE_DATA: CreateDataCDPane(bNew); return TRUE;
    case CDTYPE_DATA_IMAGE: CreateImageFilePane(bNew); return TRUE;
    case CDTYPE_AUDIO: CreateAudioCDPane(bNew); return TRUE;
    case CDTYPE_MIXED: CreateMixedModePane(bNew); return TRUE;
    case CDTYPE_MIXED_IMAGE: CreateMixedImagePane(bNew); return TRUE;
    case CDTYPE_AUDIO_DATA: CreateTwoSessionPane(bNew); return TRUE;
    case CDTYPE_AUDIO_DATA_IMAGE: CreateAudioImagePane(bNew); return TRUE;
    default: return FALSE;
    }
}

void CVEXMARAView::DestroyAllPanes()
{
    // Takes the focus away from a pane that is about to be destroyed.
    if (::IsWindow(m_hWnd))
        SetFocus();
    for (CWnd** ppPane : PaneSlots()) {
        CWnd*& pPane = *ppPane;
        if (pPane && ::IsWindow(pPane->m_hWnd)) {
            pPane->DestroyWindow();
            // The view owns the pane objects. A pane class must therefore not delete itself when
            // its window goes, or it would be deleted twice.
            delete pPane;
            pPane = nullptr;
        }
    }
    if (CVEXMARADoc* pDoc = GetLayoutDocument())
        if (!GetPane())
            pDoc->m_nActivePage = PAGE_NONE;
    // The window is tested again because OnDestroy also comes through here.
    if (::IsWindow(m_hWnd))
        Invalidate();
}

void CVEXMARAView::OnDestroy()
{
    CView::OnDestroy();
    // WM_DESTROY reaches a parent before its children, so the panes still have their windows and
    // can be destroyed and deleted normally.
    DestroyAllPanes();
}

void CVEXMARAView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    const CRect rect = PaneRect();
    // Sizes can arrive while there is no pane or its window is not yet made; such slots are passed
    // over.
    for (CWnd** ppPane : PaneSlots())
        if (*ppPane && ::IsWindow((*ppPane)->m_hWnd))
            (*ppPane)->MoveWindow(&rect, TRUE);
}

void CVEXMARAView::OnSetFocus(CWnd* pOldWnd)
{
    // Embedded items are never active in place here, so the view keeps the focus.
    CView::OnSetFocus(pOldWnd);
}

void CVEXMARAView::OnCancelEditCntr()
{
    // No item of this view is ever active in place; there is nothing to close.
}

// ---------------------------------------------------------------------------------------------

IMPLEMENT_SERIAL(CVEXMARACntrItem, COleClientItem, 0)

CVEXMARACntrItem::CVEXMARACntrItem(COleItemContainer* pContainer) : COleClientItem(pContainer) {}

void CVEXMARACntrItem::OnChange(UINT nCode, DWORD dwParam)
{
    COleClientItem::OnChange(nCode, dwParam);
    // A null sender means that no view is left out of the update.
    if (auto* pDoc = dynamic_cast<CDocument*>(GetDocument()))
        pDoc->UpdateAllViews(nullptr);
}

void CVEXMARACntrItem::OnGetItemPosition(RECT& rPosition)
{
    // Must stay equal to the rectangle in which OnDraw draws the selected item.
    rPosition = CRect(10, 10, 210, 210);
}

BOOL CVEXMARACntrItem::OnChangeItemPosition(const RECT& rectPos)
{
    return COleClientItem::OnChangeItemPosition(rectPos);
}
