#include "mastering/shell/LayoutViews.h"

#include "mastering/model/ModelDialogs.h"
#include "mastering/model/Utility.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/resource.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------
// Audio track list

IMPLEMENT_DYNCREATE(CAudioView, CListView)

BEGIN_MESSAGE_MAP(CAudioView, CListView)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CAudioView::CAudioView() = default;

BOOL CAudioView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= LVS_REPORT | LVS_SHOWSELALWAYS;
    return CListView::PreCreateWindow(cs);
}

int CAudioView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CListView::OnCreate(lpcs) == -1)
        return -1;
    CListCtrl& list = GetListCtrl();
    list.InsertColumn(0, "Track", LVCFMT_LEFT, 60);
    list.InsertColumn(1, "Title", LVCFMT_LEFT, 200);
    list.InsertColumn(2, "Length", LVCFMT_LEFT, 90);
    list.InsertColumn(3, "Source", LVCFMT_LEFT, 240);
    Refresh();
    return 0;
}

void CAudioView::OnInitialUpdate()
{
    CListView::OnInitialUpdate();
    Refresh();
}

void CAudioView::OnUpdate(CView*, LPARAM, CObject*)
{
    Refresh();
}

void CAudioView::Refresh()
{
    CListCtrl& list = GetListCtrl();
    list.DeleteAllItems();
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc)
        return;
    int row = 0;
    POSITION pos = doc->m_TrackList.GetHeadPosition();
    while (pos) {
        auto* track = static_cast<CTrackNode*>(doc->m_TrackList.GetNext(pos));
        if (!track)
            continue;
        CString number;
        number.Format("%d", track->m_wTrackNumber);
        list.InsertItem(LVIF_TEXT | LVIF_PARAM, row, number, 0, 0, 0, reinterpret_cast<LPARAM>(track));
        list.SetItemText(row, 1, track->m_strName);
        list.SetItemText(row, 2, FormatBlockTime(track->m_dwLength));
        list.SetItemText(row, 3, track->m_nKind == 2 ? track->m_strFilePath : track->m_strCDTitle);
        ++row;
    }
}

void CAudioView::UpdateStatusTotal(CCmdUI* pCmdUI)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CString text;
    text.Format("Total %d audio tracks", doc ? static_cast<int>(doc->m_TrackList.GetCount()) : 0);
    pCmdUI->SetText(text);
}
