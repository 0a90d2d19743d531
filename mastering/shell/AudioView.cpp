// The audio track list: one row per track of the layout, WAVE files dropped from the file manager,
// the delete, properties, play and unlink commands, and the reordering drag.
#include "mastering/shell/AudioView.h"

#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/recording/Reader.h"
#include "mastering/shell/AudioIds.h"
#include "mastering/shell/DataTrackForms.h"
#include "mastering/shell/EditorDialogs.h"
#include "mastering/shell/EditorIds.h"
#include "mastering/shell/MainFrm.h"
#include "mastering/shell/VexmaraApp.h"
#include "mastering/shell/resource.h"
#include "platform/win32/files.h"

#include <algorithm>
#include <vector>

namespace {

// The cursors of the track drag among the program's cursors.
constexpr int kNoDropCursor = 0;
constexpr int kTrackCursor = 5;
constexpr int kTracksCursor = 6;

// Falls back to the system arrow when the slot holds no cursor, so SetCursor is not handed a null
// handle, which would hide the pointer. nIndex is not range-checked; pass one of the constants
// above.
HCURSOR AppCursor(int nIndex)
{
    return g_hAppCursors[nIndex] ? g_hAppCursors[nIndex] : ::LoadCursor(nullptr, IDC_ARROW);
}

// Asks only when the program's option to confirm mouse actions is on. With the option off, or
// without an application object, the action counts as confirmed and no box appears.
BOOL MouseActionConfirmed(UINT nPrompt)
{
    CVEXMARAApp* app = GetVexmaraApp();
    if (!app || !app->m_bConfirmMouseAction)
        return TRUE;
    return AfxMessageBox(nPrompt, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

} // namespace

// The reader plays at most 65535 sectors at a time; a longer track plays its first part.
WORD PlayableSectors(DWORD nSectors)
{
    // The limit is applied before the narrowing. A bare cast of 70000 sectors would wrap to 4464,
    // while this gives 65535.
    return static_cast<WORD>(std::min<DWORD>(nSectors, 0xFFFF));
}

IMPLEMENT_DYNCREATE(CAudioView, CListView)

BEGIN_MESSAGE_MAP(CAudioView, CListView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_DROPFILES()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_NOTIFY_REFLECT(LVN_BEGINDRAG, OnBeginDrag)
    ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
    ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnClick)
    ON_COMMAND(ID_TRACK_DELETE, OnDeleteTracks)
    ON_UPDATE_COMMAND_UI(ID_TRACK_DELETE, OnUpdateAnySelected)
    ON_COMMAND(ID_TRACK_TO_WAVE, OnCopyToWave)
    ON_UPDATE_COMMAND_UI(ID_TRACK_TO_WAVE, OnUpdateCopyToWave)
    ON_COMMAND(ID_TRACK_UNLINK_WAVE, OnUnlinkWave)
    ON_UPDATE_COMMAND_UI(ID_TRACK_UNLINK_WAVE, OnUpdateUnlinkWave)
    ON_COMMAND(ID_TRACK_PROPERTIES, OnProperties)
    ON_UPDATE_COMMAND_UI(ID_TRACK_PROPERTIES, OnUpdateAnySelected)
    ON_COMMAND(ID_TRACK_PLAY, OnPlay)
    ON_UPDATE_COMMAND_UI(ID_TRACK_PLAY, OnUpdateAnySelected)
    ON_COMMAND(ID_TRACK_STOP, OnStop)
    ON_UPDATE_COMMAND_UI(ID_TRACK_STOP, OnUpdateAnySelected)
END_MESSAGE_MAP()

CAudioView::CAudioView()
    : m_nPlayState(0), m_nSortKey(11), m_nDragItem(-1), m_nDropTarget(-1), m_ptLine(-1, -1), m_bInsertBefore(0),
      m_hOldCursor(nullptr)
{
}

CAudioView::~CAudioView() = default;

BOOL CAudioView::PreCreateWindow(CREATESTRUCT& cs)
{
    // LVS_SHOWSELALWAYS keeps the selected rows visible while a dialog or another pane has the
    // focus.
    cs.style |= LVS_REPORT | LVS_SHOWSELALWAYS;
    return CListView::PreCreateWindow(cs);
}

int CAudioView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CListView::OnCreate(lpcs) == -1)
        return -1;
    DragAcceptFiles(TRUE);
    CWinApp* app = AfxGetApp();
    // The order of the two Add calls fixes the image numbers: 0 is the CD track icon and 1 the
    // WAVE icon. FillList picks images by these numbers, so change both together.
    for (CImageList* images : {&m_ImageListNormal, &m_ImageListSmall}) {
        images->Create(32, 32, ILC_COLOR, 3, 3);
        images->Add(app ? app->LoadIcon(IDI_CD_TRACK) : nullptr);
        images->Add(app ? app->LoadIcon(IDI_WAVE_TRACK) : nullptr);
    }
    CListCtrl& list = GetListCtrl();
    list.SetImageList(&m_ImageListNormal, LVSIL_NORMAL);
    list.SetImageList(&m_ImageListSmall, LVSIL_SMALL);
    ModifyStyle(0, LVS_REPORT);
    list.InsertColumn(0, "Track", LVCFMT_LEFT, 400);
    list.InsertColumn(1, "Type", LVCFMT_LEFT, 80);
    list.InsertColumn(2, "Length", LVCFMT_LEFT, 150);
    // A pane built for a new layout gets no initial update.
    FillList();
    return 0;
}

void CAudioView::OnDestroy()
{
    // The view gives up its active role and silences playback while its window still exists; the
    // base class handler comes after that, and the image lists go last, once the list control has
    // no more use for them.
    HandBackActiveView(this);
    // The play state tells which device was started last: 1 is the wave player of this view, 2 the
    // reader. The reader is asked for again here because it may be gone by now.
    if (m_nPlayState == 1)
        m_Player.Stop();
    else if (m_nPlayState == 2)
        if (CReader* reader = GetReaderObject())
            reader->StopAudio();
    CListView::OnDestroy();
    m_ImageListNormal.DeleteImageList();
    m_ImageListSmall.DeleteImageList();
}

void CAudioView::OnInitialUpdate()
{
    CListView::OnInitialUpdate();
    // OnUpdate ignores hints other than 3, so the first fill is made here and does not depend on
    // the update that the base class may send.
    Refresh();
}

void CAudioView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    // Only hint 3 rebuilds the rows. Other updates leave the list alone, which also keeps its
    // selection and focus.
    if (lHint == 3)
        Refresh();
}

void CAudioView::Refresh()
{
    FillList();
    UpdateStatusTotal();
}

// Turns sectors into minutes, seconds and frames at 75 frames a second, so 4500 make a minute. For
// example, 10000 sectors are 2 minutes with 1000 left over, which is 13 seconds and 25 frames:
// 02:13:25.
CString CAudioView::LengthText(DWORD nSectors)
{
    CString s;
    s.Format("%02lu:%02lu:%02lu", static_cast<unsigned long>(nSectors / 4500),
             static_cast<unsigned long>((nSectors % 4500) / 75), static_cast<unsigned long>(nSectors % 75));
    return s;
}

CString CAudioView::TrackText(CTrackNode* pTrack)
{
    CString s;
    // A CD track names its source disc and the track number there, while a WAVE track shows the
    // format text obtained through its file path. The format is asked for again whenever the text
    // is built, so filling a long list may take time.
    if (pTrack->m_nKind == TRACK_KIND_CD) {
        s.Format("%02d  %s  ( Track %02d from: %s )", static_cast<int>(pTrack->m_wTrackNumber),
                 static_cast<LPCSTR>(pTrack->m_strName), static_cast<int>(pTrack->m_nSourceTrack),
                 static_cast<LPCSTR>(pTrack->m_strCDTitle));
        return s;
    }
    s.Format("%02d  %s", static_cast<int>(pTrack->m_wTrackNumber), static_cast<LPCSTR>(pTrack->m_strName));
    CString format;
    CWaveFile().GetFormatText(pTrack->m_strFilePath, format);
    return s + "  ( " + format + " )";
}

// Rebuilds the rows from the document's track list and then applies the current sort. Selection
// and focus are lost, since the old rows are deleted. Without a document the list stays empty.
void CAudioView::FillList()
{
    CWaitCursor wait;
    CListCtrl& list = GetListCtrl();
    list.DeleteAllItems();
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc)
        return;
    int row = 0;
    POSITION pos = doc->m_TrackList.GetHeadPosition();
    while (pos) {
        CTrackNode* track = doc->m_TrackList.GetNextTrack(pos);
        if (!track)
            continue;
        const int image = track->m_nKind == TRACK_KIND_CD ? 0 : 1;
        // The item data is the document's own track node, not a copy. The other methods cast it
        // back, so after a node is deleted the list must be refilled before a row is used again.
        const int item = list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, row++, TrackText(track), 0, 0, image,
                                         reinterpret_cast<LPARAM>(track));
        list.SetItemText(item, 1, track->m_nKind == TRACK_KIND_CD ? "CDDA" : "WAVE");
        list.SetItemText(item, 2, LengthText(track->m_dwLength));
    }
    // Rows go in by list order and are sorted afterwards, so a refill keeps the column and
    // direction the user chose.
    list.SortItems(CompareTracks, static_cast<DWORD_PTR>(m_nSortKey));
}

void CAudioView::UpdateStatusTotal()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    // The pane is shared with other pages, so it is written only while page 4 is active. A refresh
    // in the background must not replace the text of the page in front.
    if (!doc || !frame || doc->m_nActivePage != 4 || !::IsWindow(frame->m_wndStatusBar.m_hWnd))
        return;
    const int pane = frame->m_wndStatusBar.CommandToIndex(ID_INDICATOR_DIR);
    if (pane < 0)
        return;
    CString count, text;
    count.Format("%d", static_cast<int>(doc->m_TrackList.GetCount()));
    AfxFormatString1(text, IDS_TOTAL_TRACKS, count);
    frame->m_wndStatusBar.SetPaneText(pane, text, TRUE);
}

// The command-update form of the total. It writes through pCmdUI without looking at the active
// page, and shows 0 when there is no document.
void CAudioView::UpdateStatusTotal(CCmdUI* pCmdUI)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CString count, text;
    count.Format("%d", doc ? static_cast<int>(doc->m_TrackList.GetCount()) : 0);
    AfxFormatString1(text, IDS_TOTAL_TRACKS, count);
    pCmdUI->SetText(text);
}

// Sort callback for the keys set by OnColumnClick: 11 and 12 by track number, 13 and 14 by kind,
// 15 and 16 by length, the even key being the descending one. Rows without a track go last in
// either direction.
int CALLBACK CAudioView::CompareTracks(LPARAM lParam1, LPARAM lParam2, LPARAM lSortKey)
{
    auto* a = reinterpret_cast<CTrackNode*>(lParam1);
    auto* b = reinterpret_cast<CTrackNode*>(lParam2);
    if (!a || !b)
        return a ? -1 : (b ? 1 : 0);
    // Compares instead of subtracting, because the difference of two unsigned lengths could wrap
    // and give the wrong sign.
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    const int byNumber = cmp(a->m_wTrackNumber, b->m_wTrackNumber);
    int r = 0;
    switch (lSortKey) {
    case 11: return byNumber;
    case 12: return -byNumber;
    case 13: r = cmp(a->m_nKind, b->m_nKind); break;
    case 14: r = -cmp(a->m_nKind, b->m_nKind); break;
    case 15: r = cmp(a->m_dwLength, b->m_dwLength); break;
    case 16: r = -cmp(a->m_dwLength, b->m_dwLength); break;
    default: return 0;
    }
    // Equal kinds or lengths fall back to ascending track number, even under a descending key.
    // With key 16, tracks 2 and 5 of the same length stay in the order 2, 5.
    return r ? r : byNumber;
}

void CAudioView::OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    const int column = reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iSubItem;
    // A second click on a column reverses it, and a click on another column starts it ascending.
    // From key 11, two clicks on Length give 15 and then 16, and a click on Track returns to 11,
    // the one order in which BeginTrackDrag allows a drag.
    switch (column) {
    case 0: m_nSortKey = m_nSortKey == 11 ? 12 : 11; break;
    case 1: m_nSortKey = m_nSortKey == 13 ? 14 : 13; break;
    case 2: m_nSortKey = m_nSortKey == 15 ? 16 : 15; break;
    default: return;
    }
    GetListCtrl().SortItems(CompareTracks, static_cast<DWORD_PTR>(m_nSortKey));
}

// Returns the track of the row with the focus, which need not be selected. The result is null when
// no row has the focus, and it points into the document, so it must not be kept past a deletion.
CTrackNode* CAudioView::FocusedTrack() const
{
    CListCtrl& list = GetListCtrl();
    const int item = list.GetNextItem(-1, LVNI_FOCUSED);
    return item >= 0 ? reinterpret_cast<CTrackNode*>(list.GetItemData(item)) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Dropped WAVE files

BOOL FindCDAudioWave(const CString& strPath, WIN32_FIND_DATAA& fd)
{
    HANDLE h = FindFirstFileA(strPath, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    // Only the first match is wanted, so the search handle is closed before the format check and
    // its message box.
    FindClose(h);
    // Only what the model's check accepts becomes a track.
    if (CWaveFile().CheckFormat(strPath) != WAVE_OK) {
        CString msg;
        AfxFormatString1(msg, IDS_NOT_CD_AUDIO, strPath);
        AfxMessageBox(msg, MB_OK, IDS_NOT_CD_AUDIO);
        return FALSE;
    }
    return TRUE;
}

// Adds the dropped files one by one through the document's AddWaveTrack. A file that fails the
// checks here is skipped and the rest go on, but a refusal by the document ends the whole drop.
// DragFinish must be reached on both ways out, because it frees the drop data.
void CAudioView::OnDropFiles(HDROP hDropInfo)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!MouseActionConfirmed(IDS_IMPORT_AUDIO_FILES)) {
        DragFinish(hDropInfo);
        return;
    }
    const UINT count = DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; doc && i < count; ++i) {
        char path[MAX_PATH + 1] = {};
        DragQueryFile(hDropInfo, i, path, sizeof path);
        // A layout cannot contain itself. The comparison ignores case, as Windows paths do, and is
        // skipped for a layout that has no path yet.
        if (!doc->GetPathName().IsEmpty() && doc->GetPathName().CompareNoCase(path) == 0) {
            CString msg;
            AfxFormatString1(msg, IDS_CANNOT_IMPORT_SELF, path);
            AfxMessageBox(msg, MB_OK, IDS_CANNOT_IMPORT_SELF);
            continue;
        }
        WIN32_FIND_DATAA fd{};
        if (!FindCDAudioWave(path, fd))
            continue;
        CVEXMARAApp* app = GetVexmaraApp();
        // Cleared before each file, so that an ANSWER_CANCEL found after AddWaveTrack belongs to
        // this file and not to an earlier question.
        if (app)
            app->m_nReplaceAnswer = ANSWER_NONE;
        if (!doc->AddWaveTrack(&fd, path, TRACK_KIND_WAVE)) {
            // The 74-minute question answered No ends the drop quietly; any other refusal says so.
            if (!app || app->m_nReplaceAnswer != ANSWER_CANCEL) {
                CString msg;
                AfxFormatString1(msg, IDS_TRACK_REFUSED, path);
                AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION, IDS_TRACK_REFUSED);
            }
            break;
        }
    }
    DragFinish(hDropInfo);
    if (doc)
        doc->SetModifiedFlag(TRUE);
    Refresh();
}

// ---------------------------------------------------------------------------------------------
// Commands

void CAudioView::OnUpdateAnySelected(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetListCtrl().GetSelectedCount() > 0);
}

void CAudioView::OnUpdateCopyToWave(CCmdUI* pCmdUI)
{
    CTrackNode* track = FocusedTrack();
    pCmdUI->Enable(track && track->m_nKind == TRACK_KIND_CD);
}

void CAudioView::OnUpdateUnlinkWave(CCmdUI* pCmdUI)
{
    CTrackNode* track = FocusedTrack();
    pCmdUI->Enable(track && track->m_nKind == TRACK_KIND_CD && !track->m_strFilePath.IsEmpty());
}

// Deletes the selected tracks, asking for each until Yes to All is given. With four tracks and the
// answers Yes, No, Yes to All, the first, third and fourth go and the second stays.
void CAudioView::OnDeleteTracks()
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc)
        return;
    CListCtrl& list = GetListCtrl();
    std::vector<CTrackNode*> selected;
    // The tracks are gathered before the first question, so the loop below works on nodes and does
    // not depend on what happens to the selection while a dialog is open.
    for (int item = list.GetNextItem(-1, LVNI_SELECTED); item >= 0; item = list.GetNextItem(item, LVNI_SELECTED))
        selected.push_back(reinterpret_cast<CTrackNode*>(list.GetItemData(item)));
    bool bAll = false, bDeleted = false;
    for (CTrackNode* track : selected) {
        if (!track)
            continue;
        if (!bAll) {
            CConfirmDeleteDlg dlg(AfxGetMainWnd());
            dlg.m_strCaption.LoadString(IDS_CONFIRM_TRACK_DELETE);
            dlg.m_strPrompt.LoadString(IDS_DELETE_TRACK_LABEL);
            dlg.SetName(track->m_strName);
            const INT_PTR answer = dlg.DoModal();
            // Cancel stops the rest but does not bring back tracks already deleted; the code after
            // the loop still renumbers and refreshes for those.
            if (answer == IDCANCEL)
                break;
            if (answer == IDNO)
                continue;
            bAll = answer == IDC_CONFIRM_YES_TO_ALL;
        }
        doc->DeleteTrack(track);
        bDeleted = true;
    }
    if (!bDeleted)
        return;
    doc->SetModifiedFlag(TRUE);
    // Numbers are put right before the refresh, because the row texts and the sort both read
    // m_wTrackNumber.
    doc->RenumberTracks();
    Refresh();
}

// Fills the property page from the focused track and applies the changes after OK. The title and
// the number are handled apart, so a new title stays even when the new position is refused.
void CAudioView::OnProperties()
{
    CTrackNode* track = FocusedTrack();
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!track || !doc)
        return;
    CPropSheetAudioProp sheet(IDS_TRACK_PROPERTIES, this, 0);
    sheet.m_Page.m_pTrack = track;
    sheet.m_Page.m_strTitle = track->m_strName;
    sheet.m_Page.m_nNumber = track->m_wTrackNumber;
    CString length;
    length.Format("%02u:%02u:%02u (mm:ss:ff)", static_cast<unsigned>(track->m_dwLength / 4500),
                  static_cast<unsigned>((track->m_dwLength % 4500) / 75), static_cast<unsigned>(track->m_dwLength % 75));
    if (track->m_nKind == TRACK_KIND_WAVE) {
        CString format;
        CWaveFile().GetFormatText(track->m_strFilePath, format);
        sheet.m_Page.m_strSource = track->m_strFilePath + "   " + length + "\n" + format;
    } else {
        CString from;
        from.Format("Track %02d from: %s", static_cast<int>(track->m_nSourceTrack),
                    static_cast<LPCSTR>(track->m_strCDTitle));
        sheet.m_Page.m_strSource = track->m_strCDTitle + "   " + length + "\n" + from;
    }
    if (sheet.DoModal() != IDOK)
        return;
    if (sheet.m_Page.m_strTitle != track->m_strName) {
        track->m_strName = sheet.m_Page.m_strTitle;
        CListCtrl& list = GetListCtrl();
        LVFINDINFO find{};
        find.flags = LVFI_PARAM;
        find.lParam = reinterpret_cast<LPARAM>(track);
        // The row is found by its track pointer, since a sorted list need not show tracks by
        // number. No sort key uses the title, so rewriting this one cell cannot put the rows out
        // of order.
        const int item = list.FindItem(&find);
        if (item >= 0)
            list.SetItemText(item, 0, TrackText(track));
        doc->SetModifiedFlag(TRUE);
    }
    if (sheet.m_Page.m_nNumber != track->m_wTrackNumber &&
        MoveTrackTo(track, static_cast<int>(sheet.m_Page.m_nNumber)) == 0) {
        doc->SetModifiedFlag(TRUE);
        doc->RenumberTracks();
        Refresh();
    }
}

// Moves a track to the 1-based position nPosition and returns 0, or returns -1 with the list
// untouched. It neither renumbers nor refreshes; the caller does both.
int CAudioView::MoveTrackTo(CTrackNode* pTrack, int nPosition)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!doc || nPosition < 1 || nPosition > static_cast<int>(doc->m_TrackList.GetCount()))
        return -1;
    POSITION at = doc->m_TrackList.Find(pTrack);
    if (!at)
        return -1;
    doc->m_TrackList.RemoveAt(at);
    // The index counts the list without the moved track, which makes nPosition its final place.
    // With A B C D, moving A to 3 leaves B C D, finds D at index 2 and gives B C A D. Moving it to
    // 4 finds nothing and appends.
    POSITION before = doc->m_TrackList.FindIndex(nPosition - 1);
    if (before)
        doc->m_TrackList.InsertBefore(before, pTrack);
    else
        doc->m_TrackList.AddTail(pTrack);
    return 0;
}

void CAudioView::OnPlay()
{
    // Whatever played before is stopped first, while m_nPlayState still names its device; the new
    // state is set below.
    OnStop();
    CTrackNode* track = FocusedTrack();
    if (!track)
        return;
    if (track->m_nKind == TRACK_KIND_WAVE) {
        m_Player.Play(track->m_strFilePath);
        m_nPlayState = 1;
    } else if (CReader* reader = GetReaderObject()) {
        reader->PlayAudio(track->m_dwSourceStart, PlayableSectors(track->m_dwLength));
        m_nPlayState = 2;
    }
}

void CAudioView::OnStop()
{
    if (m_nPlayState == 1)
        m_Player.Stop();
    else if (m_nPlayState == 2)
        if (CReader* reader = GetReaderObject())
            reader->StopAudio();
}

// Detaches a CD track from its WAVE copy. The answer decides only whether the file is deleted from
// disk: after No the link is cleared as well and the file stays.
void CAudioView::OnUnlinkWave()
{
    CTrackNode* track = FocusedTrack();
    CVEXMARADoc* doc = GetLayoutDocument();
    if (!track || !doc || track->m_nKind != TRACK_KIND_CD || track->m_strFilePath.IsEmpty())
        return;
    CString msg;
    AfxFormatString2(msg, IDS_UNLINK_WAVE, track->m_strName, track->m_strFilePath);
    if (AfxMessageBox(msg, MB_YESNO | MB_ICONQUESTION, IDS_UNLINK_WAVE) == IDYES) {
        try {
            CFile::Remove(track->m_strFilePath);
        } catch (CFileException* e) {
            e->ReportError();
            e->Delete();
            return;
        }
    }
    track->m_strFilePath.Empty();
    doc->SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------------------------------------
// Reordering by dragging

void CAudioView::OnDblClk(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    OnProperties();
}

void CAudioView::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    BeginTrackDrag(reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iItem);
}

void CAudioView::BeginTrackDrag(int nItem)
{
    // Only the list in track order can be reordered.
    if (m_nSortKey != 11)
        return;
    m_nDragItem = nItem;
    // This global flag is what makes OnMouseMove and OnLButtonUp take the drag path instead of the
    // base class one.
    g_bInternalDrag = TRUE;
    m_hOldCursor = ::SetCursor(AppCursor(kTrackCursor));
    // Capture keeps the moves and the button release coming here after the pointer leaves the
    // list; without it the drag could stay open.
    SetCapture();
    SetFocus();
    // Forgets the mark of an earlier drag, so the first DrawInsertLine has nothing to erase.
    m_nDropTarget = -1;
    m_ptLine = CPoint(-1, -1);
}

void CAudioView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!g_bInternalDrag) {
        CListView::OnMouseMove(nFlags, point);
        return;
    }
    DragMoveTo(point);
}

// Follows the pointer with the insertion line. Over another window, or over no row, the last mark
// stays; only the cursor changes, and that only over another window.
void CAudioView::DragMoveTo(CPoint point)
{
    CPoint screen = point;
    ClientToScreen(&screen);
    CWnd* under = WindowFromPoint(screen);
    if (under && under->m_hWnd != m_hWnd) {
        ::SetCursor(AppCursor(kNoDropCursor));
        return;
    }
    CListCtrl& list = GetListCtrl();
    const int item = list.HitTest(point);
    if (item < 0)
        return;
    // A selected row cannot be the target of its own move. The -1 erases the line and clears the
    // target, so a release there moves nothing.
    const int target = (list.GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED) ? -1 : item;
    DrawInsertLine(target, point);
    ::SetCursor(AppCursor(list.GetSelectedCount() > 1 ? kTracksCursor : kTrackCursor));
}

void CAudioView::DrawInsertLine(int nTarget, CPoint point)
{
    DrawListInsertLine(GetListCtrl(), m_nDropTarget, m_ptLine, m_bInsertBefore, nTarget, point);
}

void DrawListInsertLine(CListCtrl& list, int& nTarget, CPoint& ptLine, int& bInsertBefore, int nNewTarget,
                        CPoint point)
{
    CClientDC dc(&list);
    // The old line is painted over in the background colour. This has to come before nTarget is
    // overwritten, since the old row gives the width to erase.
    if (nTarget >= 0 && ptLine.x >= 0) {
        CRect old;
        list.GetItemRect(nTarget, &old, LVIR_BOUNDS);
        CPen erase(PS_SOLID, 1, list.GetBkColor());
        CPen* previous = dc.SelectObject(&erase);
        dc.MoveTo(ptLine);
        dc.LineTo(ptLine.x + old.Width(), ptLine.y);
        // The stock pen goes back into the device context before the erasing pen is destroyed, and
        // the new line below is then drawn with it.
        dc.SelectObject(previous);
        ptLine = CPoint(-1, -1);
    }
    nTarget = nNewTarget;
    if (nNewTarget < 0)
        return;
    CRect rect;
    list.GetItemRect(nNewTarget, &rect, LVIR_BOUNDS);
    // The upper half of a row means before, the lower half after. For a row with top 40 and height
    // 17 the middle is 40 + 8, so y 47 inserts before and y 48 after.
    bInsertBefore = point.y < rect.top + rect.Height() / 2 ? 1 : 0;
    ptLine = CPoint(rect.left, bInsertBefore ? rect.top : rect.bottom);
    dc.MoveTo(ptLine);
    dc.LineTo(rect.right, ptLine.y);
}

void CAudioView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!g_bInternalDrag) {
        CListView::OnLButtonUp(nFlags, point);
        return;
    }
    DropTracks(point);
}

void CAudioView::DropTracks(CPoint)
{
    // Flag, cursor and capture are restored before the question is shown, so that its message box
    // gets the mouse in the normal way.
    g_bInternalDrag = FALSE;
    if (m_hOldCursor)
        ::SetCursor(m_hOldCursor);
    ReleaseCapture();
    CListCtrl& list = GetListCtrl();
    // A release outside the list acts on the row marked last, as a release over it would.
    const int target = m_nDropTarget;
    // The target is tested again at the drop. MoveSelectedTracks needs a row outside the
    // selection, because it takes the first selected track out of the list before looking up the
    // target.
    if (target >= 0 && !(list.GetItemState(target, LVIS_SELECTED) & LVIS_SELECTED) && list.GetItemData(target) &&
        MouseActionConfirmed(IDS_MOVE_TRACKS))
        MoveSelectedTracks(target, m_bInsertBefore);
    DrawInsertLine(-1, CPoint(0, 0));
}

// Moves the selected tracks as a block in row order, even if they were apart. In A B C D E with A
// and C selected and dropped after D, A lands behind D and C behind A: B D A C E. Returns FALSE
// when nothing moved.
BOOL CAudioView::MoveSelectedTracks(int nTarget, BOOL bBefore)
{
    CVEXMARADoc* doc = GetLayoutDocument();
    CListCtrl& list = GetListCtrl();
    auto* targetTrack = reinterpret_cast<CTrackNode*>(list.GetItemData(nTarget));
    if (!doc || !targetTrack)
        return FALSE;
    std::vector<CTrackNode*> selected;
    for (int item = list.GetNextItem(-1, LVNI_SELECTED); item >= 0; item = list.GetNextItem(item, LVNI_SELECTED))
        selected.push_back(reinterpret_cast<CTrackNode*>(list.GetItemData(item)));
    CTrackNodeList& tracks = doc->m_TrackList;
    CTrackNode* previous = nullptr;
    bool bMoved = false;
    for (CTrackNode* track : selected) {
        POSITION at = track ? tracks.Find(track) : nullptr;
        if (!at)
            continue;
        tracks.RemoveAt(at);
        // Only the first track is placed against the target. The later ones follow their
        // predecessor, since placing each directly after the target would reverse their order.
        if (!previous) {
            POSITION t = tracks.Find(targetTrack);
            if (bBefore)
                tracks.InsertBefore(t, track);
            else
                tracks.InsertAfter(t, track);
        } else if (POSITION p = tracks.Find(previous)) {
            tracks.InsertAfter(p, track);
        } else {
            tracks.AddTail(track);
        }
        previous = track;
        bMoved = true;
    }
    if (!bMoved)
        return FALSE;
    doc->SetModifiedFlag(TRUE);
    doc->RenumberTracks();
    Refresh();
    return TRUE;
}
