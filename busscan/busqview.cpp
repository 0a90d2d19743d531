/*
 * Runs the scan and draws its report. The first update and the rescan command both go through
 * ScanBuses, which refills the document's list and then either invalidates the view or reports the
 * failure in a message box. OnDraw formats the list afresh at each paint and derives the scroll
 * sizes from the lines it drew, so the sizes set before the first scan are only placeholders.
 */
#include "busscan/busqview.h"

#include "busscan/busqdoc.h"
#include "busscan/resource.h"
#include "busscan/scanner.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CBusquillView, CScrollView)

BEGIN_MESSAGE_MAP(CBusquillView, CScrollView)
    ON_COMMAND(ID_SCAN_RESCAN, OnScanRescan)
END_MESSAGE_MAP()

CBusquillView::CBusquillView() = default;
CBusquillView::~CBusquillView() = default;

CBusquillDoc* CBusquillView::GetDocument() const
{
    return static_cast<CBusquillDoc*>(m_pDocument);
}

CFont* CBusquillView::ReportFont()
{
    static CFont* s_pFont = [] {
        auto* pFont = new CFont;
        pFont->CreateFont(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STRING_PRECIS,
                          CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
        return pFont;
    }();
    return s_pFont;
}

void CBusquillView::OnInitialUpdate()
{
    SetScrollSizes(MM_TEXT, CSize(100, 100));
    ReportFont();
    ScanBuses();
}

void CBusquillView::OnScanRescan()
{
    ScanBuses();
}

void CBusquillView::ScanBuses()
{
    CWaitCursor wait;
    SCAN_OUTCOME outcome = ReadScsiBuses(GetDocument()->m_AdapterList);
    switch (outcome.nResult) {
    case scanDone:
        Invalidate();
        break;
    case scanOutOfMemory:
        AfxMessageBox(IDS_OUT_OF_MEMORY);
        break;
    default:
        ShowAspiError(outcome.nStatus);
        break;
    }
}

void CBusquillView::ShowAspiError(BYTE status)
{
    UINT nIDHelp = 0;
    CString text = AspiErrorText(status, &nIDHelp);
    if (text.IsEmpty())
        return;
    AfxMessageBox(text, MB_ICONSTOP, nIDHelp);
}

void CBusquillView::OnDraw(CDC* pDC)
{
    CFont* pOldFont = pDC->SelectObject(ReportFont());
    TEXTMETRIC tm;
    pDC->GetTextMetrics(&tm);
    const int cyLine = tm.tmMaxCharWidth + 2;

    int y = 0;
    int cxWidest = 0;
    for (const CString& line : ReportLines(GetDocument()->m_AdapterList)) {
        y += cyLine;
        pDC->TextOut(8, y, line);
        cxWidest = std::max<int>(cxWidest, line.GetLength() * tm.tmAveCharWidth);
    }
    pDC->SelectObject(pOldFont);

    CRect rcClient;
    GetClientRect(&rcClient);
    CSize sizeTotal(cxWidest, y);
    // A page is a whole number of lines: a client height of 100 with 30-pixel lines gives 90.
    CSize sizePage(0, cyLine > 0 ? rcClient.Height() / cyLine * cyLine : 0);
    CSize sizeLine(0, cyLine);
    // Setting the same sizes again would only ask for another paint.
    int nMapMode;
    CSize total, page, line;
    GetDeviceScrollSizes(nMapMode, total, page, line);
    // The page and line widths are passed as 0, which MFC replaces with a share of the total, so
    // only the heights can be compared.
    if (nMapMode != MM_TEXT || total != sizeTotal || page.cy != sizePage.cy || line.cy != sizeLine.cy)
        SetScrollSizes(MM_TEXT, sizeTotal, sizePage, sizeLine);
}
