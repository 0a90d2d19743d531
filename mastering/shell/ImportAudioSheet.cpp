// The Import Audio Tracks sheet: the Wave page lists the WAVE files of a folder, the CD Audio page
// the tracks of the disc in the reader; each adds the chosen ones to the layout at once.
#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/recording/Reader.h"
#include "mastering/recording/ReaderToolsIds.h"
#include "mastering/shell/AudioIds.h"
#include "shared/browsefolder.h"
#include "mastering/shell/AudioView.h"
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/LayoutPanes.h"
#include "mastering/shell/VexmaraApp.h"
#include "mastering/shell/resource.h"
#include "platform/win32/files.h"

#include <cstring>

// Runs a two-page sheet that adds tracks to the active layout while it stays open. Rows carry
// pointers as item data: the Wave page owns copies of the folder's find results, while the CD page
// points into the disc information of the reader object. Adding walks the selected rows, hands
// them to the document and refreshes the audio view once if something was added. The disc title is
// kept in the reader object with the identity of its disc beside it, so both have to change
// together. Rows must be deleted before the data behind them is freed or read anew.
WORD PlayableSectors(DWORD nSectors);

namespace {

// The disc whose title the CD Audio page last confirmed: a title belongs to its disc only.
DWORD g_dwTitleDiscId = 0;
// Set while the item-change handler runs: the changes it makes come back to it.
BOOL g_bInItemChanged = FALSE;

// Gives null when the main window is no frame or its active document is of another kind; the Add
// handlers then do nothing.
CVEXMARADoc* ActiveLayout()
{
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    return frame ? dynamic_cast<CVEXMARADoc*>(frame->GetActiveDocument()) : nullptr;
}

void RefreshAudioView(CVEXMARADoc* pDoc)
{
    if (auto* view = dynamic_cast<CAudioView*>(pDoc->FindViewByClassName("CAudioView")))
        view->Refresh();
}

// Fills both image lists in the same order and switches the list to report view. The place of an
// icon in the argument is its image number, so the wave icon, third in its list, is image 2.
void AddImageLists(CListCtrl& list, CImageList& normal, CImageList& small, std::initializer_list<UINT> icons, int nGrow)
{
    normal.Create(32, 32, ILC_COLOR, nGrow, nGrow);
    small.Create(16, 16, ILC_COLOR, nGrow, nGrow);
    for (UINT id : icons) {
        normal.Add(AfxGetApp()->LoadIcon(id));
        small.Add(AfxGetApp()->LoadIcon(id));
    }
    list.SetImageList(&normal, LVSIL_NORMAL);
    list.SetImageList(&small, LVSIL_SMALL);
    list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The sheet

CImportTrackPropSheet::CImportTrackPropSheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(nIDCaption, pParentWnd, iSelectPage)
{
    // Removes the Apply button and shows Help, which OnCommand answers. The flags must be set
    // before the sheet's window is created.
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
    // The order of the pages matters: OnCommand takes index 1 for the CD Audio page when it picks
    // the help topic.
    AddPage(&m_PageWave);
    AddPage(&m_PageCDDA);
}

BOOL CImportTrackPropSheet::OnInitDialog()
{
    CenterWindow();
    BOOL result = CPropertySheet::OnInitDialog();
    // One Done button in place of OK and Cancel: the pages add at once.
    CWnd* cancel = GetDlgItem(IDCANCEL);
    CWnd* ok = GetDlgItem(IDOK);
    if (cancel && ok) {
        // The remaining button moves to the place of Cancel, whose screen position is first
        // converted to the sheet's own coordinates. Keeping OK rather than Cancel means that
        // closing runs the pages' OnOK, where the CD page saves its title.
        CRect rect;
        cancel->GetWindowRect(&rect);
        ScreenToClient(&rect);
        cancel->ShowWindow(SW_HIDE);
        cancel->EnableWindow(FALSE);
        ok->SetWindowText("&Done");
        ok->SetWindowPos(nullptr, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return result;
}

BOOL CImportTrackPropSheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDHELP) {
        // The topic follows the page on show, and returning TRUE keeps the base class from
        // handling the command again.
        AfxGetApp()->WinHelp(GetActiveIndex() == 1 ? HIDC_IMPORT_CDDA : HIDC_IMPORT_WAVE, HELP_CONTEXT);
        return TRUE;
    }
    return CPropertySheet::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// The Wave page

BEGIN_MESSAGE_MAP(CPropPageWave, CPropertyPage)
    ON_CBN_SELCHANGE(IDC_WAVE_LOOK_IN, OnLookInSelChange)
    ON_CBN_EDITCHANGE(IDC_WAVE_LOOK_IN, OnLookInEditChange)
    ON_BN_CLICKED(IDC_WAVE_BROWSE, OnBrowse)
    ON_BN_CLICKED(IDC_AUDIO_ADD, OnAdd)
    ON_BN_CLICKED(IDC_AUDIO_PLAY, OnPlay)
    ON_BN_CLICKED(IDC_AUDIO_STOP, OnStop)
    ON_NOTIFY(LVN_COLUMNCLICK, IDC_WAVE_LIST, OnColumnClick)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CPropPageWave::CPropPageWave() : CPropertyPage(IDD_PAGE_WAVE), m_nSortMode(0) {}

CPropPageWave::~CPropPageWave()
{
    // The copies may already have been freed in OnDestroy. The vector is empty then, and this
    // second call does nothing.
    FreeItemData();
}

BOOL CPropPageWave::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The controls exist once the base class has run, so they are attached to the members after it
    // and before the list is filled.
    m_LookIn.SubclassDlgItem(IDC_WAVE_LOOK_IN, this);
    m_List.SubclassDlgItem(IDC_WAVE_LIST, this);
    AddImageLists(m_List, m_ImageListNormal, m_ImageListSmall, {IDI_DRIVE, IDI_FOLDER_CLOSED, IDI_WAVE_TRACK}, 4);
    InitColumns();
    char dir[MAX_PATH + 1] = {};
    // The page starts in the current directory of the process. The zeroed buffer gives an empty
    // folder if the call fails.
    GetCurrentDirectoryA(MAX_PATH, dir);
    m_strFolder = dir;
    m_LookIn.InsertString(0, m_strFolder);
    m_LookIn.SetCurSel(0);
    FillList(m_strFolder);
    return TRUE;
}

void CPropPageWave::InitColumns()
{
    m_List.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
    m_List.InsertColumn(1, "Size", LVCFMT_RIGHT, 100);
    m_List.InsertColumn(2, "Modified", LVCFMT_LEFT, 150);
}

// Frees the copies the rows point to. Clearing the vector makes a repeated call harmless.
void CPropPageWave::FreeItemData()
{
    for (WIN32_FIND_DATAA* p : m_ItemData)
        delete p;
    m_ItemData.clear();
}

// Lists the wave files of a folder, sorted by the current mode. Returns FALSE when the search
// finds nothing or the folder cannot be read; the list is empty by then.
BOOL CPropPageWave::FillList(const CString& strFolder)
{
    // The rows go before the copies they point to, so that the control holds no dangling pointers.
    if (::IsWindow(m_List.m_hWnd))
        m_List.DeleteAllItems();
    FreeItemData();
    const std::string pattern = VxPathJoin(static_cast<LPCSTR>(strFolder), "*.WAV");
    WIN32_FIND_DATAA fd{};
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    int index = 0;
    do {
        // A folder can match the pattern as well and is passed over. In this loop "continue" jumps
        // to the FindNextFileA test, so the search still moves on.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !std::strcmp(fd.cFileName, ".") ||
            !std::strcmp(fd.cFileName, ".."))
            continue;
        // When memory runs out the search ends, but the rows so far are kept and sorted.
        if (!AddListItem(fd, index, 2))
            break;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    // The control passes the two item data values and the mode to the callback, so the comparison
    // needs nothing from the page itself.
    m_List.SortItems(
        [](LPARAM a, LPARAM b, LPARAM mode) {
            return CompareFindData(reinterpret_cast<const WIN32_FIND_DATAA*>(a),
                                   reinterpret_cast<const WIN32_FIND_DATAA*>(b), static_cast<int>(mode));
        },
        static_cast<DWORD_PTR>(m_nSortMode));
    return TRUE;
}

BOOL CPropPageWave::AddListItem(const WIN32_FIND_DATAA& entry, int& nIndex, int nImage)
{
    // The nothrow form returns null instead of throwing, which is what the test below relies on. A
    // copy is needed because the search overwrites the caller's structure with the next file.
    auto* copy = new (std::nothrow) WIN32_FIND_DATAA(entry);
    if (!copy) {
        AfxMessageBox(IDS_OUT_OF_MEMORY, MB_OK);
        return FALSE;
    }
    // The page takes ownership before the row is inserted, so the copy is freed later even if the
    // insert fails.
    m_ItemData.push_back(copy);
    const int item = m_List.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, nIndex++, entry.cFileName, 0, 0, nImage,
                                       reinterpret_cast<LPARAM>(copy));
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CString size;
        size.Format("%lu", static_cast<unsigned long>(entry.nFileSizeLow));
        m_List.SetItemText(item, 1, size);
    }
    char date[kFileDateTextSize], time[kFileDateTextSize];
    FormatFileDate(date, entry.ftLastWriteTime);
    FormatFileTime(time, entry.ftLastWriteTime);
    m_List.SetItemText(item, 2, CString(date) + " " + time);
    return TRUE;
}

CString CPropPageWave::RowPath(int nRow) const
{
    // The path is joined from the folder and the name in the row. It is right only while
    // m_strFolder is the folder the list was filled from, so code that changes the folder has to
    // refill the list too.
    return VxPathJoin(static_cast<LPCSTR>(m_strFolder), static_cast<LPCSTR>(m_List.GetItemText(nRow, 0))).c_str();
}

void CPropPageWave::OnLookInSelChange()
{
    const int sel = m_LookIn.GetCurSel();
    if (sel < 0)
        return;
    // The text is taken from the chosen entry, because during this notification the edit part
    // still shows the old text.
    m_LookIn.GetLBText(sel, m_strFolder);
    FillList(m_strFolder);
}

void CPropPageWave::OnLookInEditChange()
{
    m_LookIn.GetWindowText(m_strFolder);
    // This runs at each change of the typed text. A folder joins the drop-down list only if the
    // search finds something there, which keeps half-typed paths out.
    if (FillList(m_strFolder))
        m_LookIn.InsertString(0, m_strFolder);
}

void CPropPageWave::OnBrowse()
{
    CBrowseFolderDlg dlg(this, IDI_BROWSE_COMPUTER_MASTERING);
    if (dlg.DoModal() != IDOK)
        return;
    m_strFolder = dlg.GetPath();
    m_LookIn.InsertString(0, m_strFolder);
    m_LookIn.SetCurSel(0);
    FillList(m_strFolder);
}

void CPropPageWave::OnAdd()
{
    CVEXMARADoc* doc = ActiveLayout();
    if (!doc)
        return;
    bool bAdded = false;
    for (int row = m_List.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_List.GetNextItem(row, LVNI_SELECTED)) {
        const CString path = RowPath(row);
        WIN32_FIND_DATAA fd{};
        // A file that is not accepted as CD audio is skipped without a message, and the rest of
        // the selection is still added. The call also supplies the file data for the new track.
        if (!FindCDAudioWave(path, fd))
            continue;
        if (doc->AddWaveTrack(&fd, path, TRACK_KIND_WAVE)) {
            doc->SetModifiedFlag(TRUE);
            bAdded = true;
        }
    }
    // One refresh after the loop serves all added tracks.
    if (bAdded)
        RefreshAudioView(doc);
}

void CPropPageWave::OnPlay()
{
    // With several rows selected, the first one is played.
    const int row = m_List.GetNextItem(-1, LVNI_SELECTED);
    if (row >= 0)
        m_Player.Play(RowPath(row));
}

void CPropPageWave::OnStop()
{
    m_Player.Stop();
}

void CPropPageWave::OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    // Each column has a pair of modes, the even one being the start: 0 and 1 for name, 2 and 3 for
    // size, 4 and 5 for date. From mode 3, a click on Size gives 2 and a click on Name gives 0.
    switch (reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iSubItem) {
    case 0: m_nSortMode = m_nSortMode == 0 ? 1 : 0; break;
    case 1: m_nSortMode = m_nSortMode == 2 ? 3 : 2; break;
    case 2: m_nSortMode = m_nSortMode == 4 ? 5 : 4; break;
    default: return;
    }
    m_List.SortItems(
        [](LPARAM a, LPARAM b, LPARAM mode) {
            return CompareFindData(reinterpret_cast<const WIN32_FIND_DATAA*>(a),
                                   reinterpret_cast<const WIN32_FIND_DATAA*>(b), static_cast<int>(mode));
        },
        static_cast<DWORD_PTR>(m_nSortMode));
}

void CPropPageWave::OnDestroy()
{
    // Playback ends before the window is taken down.
    m_Player.Stop();
    CPropertyPage::OnDestroy();
    FreeItemData();
}

// ---------------------------------------------------------------------------------------------
// The CD Audio page

BEGIN_MESSAGE_MAP(CPropPageCDDA, CPropertyPage)
    ON_BN_CLICKED(IDC_CDDA_REFRESH, OnRefresh)
    ON_BN_CLICKED(IDC_AUDIO_ADD, OnAdd)
    ON_BN_CLICKED(IDC_AUDIO_PLAY, OnPlay)
    ON_BN_CLICKED(IDC_AUDIO_STOP, OnStop)
    ON_BN_CLICKED(IDC_CDDA_EJECT, OnEject)
    ON_EN_CHANGE(IDC_CDDA_TRACK_TITLE, OnTrackTitleChange)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_CDDA_LIST, OnItemChanged)
    ON_NOTIFY(LVN_COLUMNCLICK, IDC_CDDA_LIST, OnColumnClick)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CPropPageCDDA::CPropPageCDDA() : CPropertyPage(IDD_PAGE_CDDA), m_nSortKey(11), m_bEditingTitle(0) {}

BOOL CPropPageCDDA::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_TrackTitle.SubclassDlgItem(IDC_CDDA_TRACK_TITLE, this);
    m_CDTitle.SubclassDlgItem(IDC_CDDA_CD_TITLE, this);
    m_List.SubclassDlgItem(IDC_CDDA_LIST, this);
    AddImageLists(m_List, m_ImageListNormal, m_ImageListSmall, {IDI_CD_TRACK, IDI_DOCUMENT}, 3);
    m_List.InsertColumn(0, "Track", LVCFMT_LEFT, 250);
    m_List.InsertColumn(1, "Length", LVCFMT_LEFT, 80);
    // FALSE lets the page open with disc information already read, without asking the drive again.
    FillTrackList(FALSE);
    return TRUE;
}

// Fills the list from the reader's disc information. The disc is read when the caller asks for it
// or when no disc is known yet, which an identity of 0 means.
void CPropPageCDDA::FillTrackList(BOOL bReread)
{
    CVEXMARAApp* app = GetVexmaraApp();
    CReader* reader = GetReaderObject();
    if (!app || !app->m_bReaderSelected || !reader) {
        // Without a usable reader the page's controls are disabled, since the buttons would have
        // nothing to act on.
        for (int id : {IDC_CDDA_TRACK_TITLE, IDC_CDDA_CD_TITLE, IDC_CDDA_LIST, IDC_CDDA_REFRESH, IDC_AUDIO_ADD,
                       IDC_AUDIO_PLAY, IDC_AUDIO_STOP, IDC_CDDA_EJECT})
            if (CWnd* w = GetDlgItem(id))
                w->EnableWindow(FALSE);
        AfxMessageBox(IDS_NO_AUDIO_READER, MB_OK);
        return;
    }
    // The rows point into the reader's track table, which a new reading overwrites, so they are
    // removed first.
    m_List.DeleteAllItems();
    READER_DISC_INFO& info = reader->m_discInfo;
    if (!bReread && info.dwIdentity != 0) {
        // The title goes with the disc it was given for.
        m_CDTitle.SetWindowText(info.dwIdentity == g_dwTitleDiscId ? reader->m_strCDTitle : CString());
    } else {
        const DWORD before = info.dwIdentity;
        const BOOL ok = reader->GetDiscSessionTrackInfo(&info, TRUE, this) == 1;
        // Another disc drops the title typed for the old one, while rereading the same disc keeps
        // it. This comes before the test for failure, so an old title does not survive a failed
        // reading that changed the identity.
        if (info.dwIdentity != before) {
            reader->m_strCDTitle.Empty();
            g_dwTitleDiscId = 0;
            m_CDTitle.SetWindowText("");
            m_TrackTitle.SetWindowText("");
        }
        if (!ok)
            return;
    }
    // The reported count is capped so that the loop stays inside the track table.
    const int entries = std::min<int>(info.bTrackEntries, READER_MAX_TRACKS);
    for (int i = 0; i < entries; ++i) {
        READER_TRACK_ENTRY& entry = info.tracks[i];
        CString text;
        // Number and two blanks make a prefix of four characters, as in "03  Track 3". The other
        // handlers cut the title off with Mid(4), so this layout must not change by itself.
        text.Format("%02d  Track %d", static_cast<int>(entry.bTrack), static_cast<int>(entry.bTrack));
        // Data mode 15 marks the tracks this page can add; they get the CD track icon and other
        // tracks the document icon. The item data is the address of the entry in the reader
        // object, not a copy.
        const int item = m_List.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, i, text, 0, 0,
                                           entry.bDataMode == 15 ? 0 : 1, reinterpret_cast<LPARAM>(&entry));
        m_List.SetItemText(item, 1, CAudioView::LengthText(entry.dwLength));
    }
    m_List.SortItems(CompareTracks, static_cast<DWORD_PTR>(m_nSortKey));
}

// Keys 11 and 12 sort by track number up and down, 15 and 16 by length. Equal lengths fall back to
// the ascending number in both directions, so tracks 2 and 5 of the same length stay in that
// order.
int CALLBACK CPropPageCDDA::CompareTracks(LPARAM lParam1, LPARAM lParam2, LPARAM lSortKey)
{
    auto* a = reinterpret_cast<const READER_TRACK_ENTRY*>(lParam1);
    auto* b = reinterpret_cast<const READER_TRACK_ENTRY*>(lParam2);
    if (!a || !b)
        return a ? -1 : (b ? 1 : 0);
    // Compares instead of subtracting, because the difference of two unsigned lengths would wrap
    // round: 1 - 2 is a huge number.
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    const int byNumber = cmp(a->bTrack, b->bTrack);
    int r = 0;
    switch (lSortKey) {
    case 11: return byNumber;
    case 12: return -byNumber;
    case 15: r = cmp(a->dwLength, b->dwLength); break;
    case 16: r = -cmp(a->dwLength, b->dwLength); break;
    default: return 0;
    }
    return r ? r : byNumber;
}

void CPropPageCDDA::OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    switch (reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iSubItem) {
    case 0: m_nSortKey = m_nSortKey == 11 ? 12 : 11; break;
    case 1: m_nSortKey = m_nSortKey == 15 ? 16 : 15; break;
    default: return;
    }
    m_List.SortItems(CompareTracks, static_cast<DWORD_PTR>(m_nSortKey));
}

void CPropPageCDDA::OnRefresh()
{
    FillTrackList(TRUE);
}

void CPropPageCDDA::OnItemChanged(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    if (g_bInItemChanged)
        return;
    g_bInItemChanged = TRUE;
    const int item = m_List.GetNextItem(-1, LVNI_FOCUSED);
    if (item >= 0) {
        auto* entry = reinterpret_cast<const READER_TRACK_ENTRY*>(m_List.GetItemData(item));
        // A track that cannot be added loses its selection as soon as it gets the focus. The
        // change raises this notification again, which the flag stops.
        if (entry && entry->bDataMode != 15)
            m_List.SetItemState(item, 0, LVIS_SELECTED);
        // While the user types a title, the changed row text leads back here. Rewriting the edit
        // field then would move the caret to the end at each key.
        if (!m_bEditingTitle) {
            const CString title = m_List.GetItemText(item, 0).Mid(4);
            m_TrackTitle.SetWindowText(title);
            m_TrackTitle.SetSel(title.GetLength(), title.GetLength());
        }
    }
    g_bInItemChanged = FALSE;
}

void CPropPageCDDA::OnTrackTitleChange()
{
    const int item = m_List.GetNextItem(-1, LVNI_FOCUSED);
    // Text that OnItemChanged puts into the field is no typing and must not be written back to the
    // row.
    if (item < 0 || g_bInItemChanged)
        return;
    auto* entry = reinterpret_cast<const READER_TRACK_ENTRY*>(m_List.GetItemData(item));
    if (!entry)
        return;
    m_bEditingTitle = 1;
    CString title;
    m_TrackTitle.GetWindowText(title);
    CString text;
    // The prefix is built anew from the track number, so typing can change the title but not the
    // number.
    text.Format("%02d  ", static_cast<int>(entry->bTrack));
    m_List.SetItemText(item, 0, text + title.Left(254));
    m_bEditingTitle = 0;
}

void CPropPageCDDA::OnAdd()
{
    CVEXMARADoc* doc = ActiveLayout();
    CReader* reader = GetReaderObject();
    if (!doc || !reader)
        return;
    CString cdTitle;
    m_CDTitle.GetWindowText(cdTitle);
    // The tracks are added together with the title of their disc, so nothing is added until there
    // is one.
    if (cdTitle.IsEmpty()) {
        AfxMessageBox(IDS_CD_TITLE_REQUIRED, MB_OK);
        m_CDTitle.SetFocus();
        return;
    }
    bool bAdded = false;
    for (int row = m_List.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_List.GetNextItem(row, LVNI_SELECTED)) {
        auto* entry = reinterpret_cast<const READER_TRACK_ENTRY*>(m_List.GetItemData(row));
        if (!entry)
            break;
        // Rows can be selected without having the focus, for instance as a range, so the data mode
        // is tested here again.
        if (entry->bDataMode != 15)
            continue;
        // The row text is cut to 254 characters before the prefix goes, so a title has at most
        // 250. "03  Track 3" gives "Track 3".
        const CString title = m_List.GetItemText(row, 0).Left(254).Mid(4);
        if (doc->AddCDAudioTrack(title, cdTitle, reader->m_discInfo.dwIdentity, entry->bTrack, entry->dwStart,
                                 static_cast<BYTE>(entry->bControl & 0x0F), entry->dwLength, TRACK_KIND_CD)) {
            doc->SetModifiedFlag(TRUE);
            bAdded = true;
        }
    }
    if (bAdded)
        RefreshAudioView(doc);
}

void CPropPageCDDA::OnPlay()
{
    CReader* reader = GetReaderObject();
    const int row = m_List.GetNextItem(-1, LVNI_SELECTED);
    if (!reader || row < 0)
        return;
    // The track length is a DWORD, and PlayableSectors turns it into the WORD count given to
    // PlayAudio.
    if (auto* entry = reinterpret_cast<const READER_TRACK_ENTRY*>(m_List.GetItemData(row)))
        reader->PlayAudio(entry->dwStart, PlayableSectors(entry->dwLength));
}

void CPropPageCDDA::OnStop()
{
    if (CReader* reader = GetReaderObject())
        reader->StopAudio();
}

void CPropPageCDDA::OnEject()
{
    if (CReader* reader = GetReaderObject())
        reader->Eject();
}

// Title and disc identity are saved together. FillTrackList shows the title again only if the
// identity still matches, so saving the title alone would leave the field blank next time.
void CPropPageCDDA::OnOK()
{
    CReader* reader = GetReaderObject();
    if (reader && ::IsWindow(m_CDTitle.m_hWnd)) {
        m_CDTitle.GetWindowText(reader->m_strCDTitle);
        g_dwTitleDiscId = reader->m_discInfo.dwIdentity;
    }
    CPropertyPage::OnOK();
}

void CPropPageCDDA::OnDestroy()
{
    CVEXMARAApp* app = GetVexmaraApp();
    // Playing is stopped only when a reader is selected, and before the page's window goes.
    if (app && app->m_bReaderSelected)
        OnStop();
    CPropertyPage::OnDestroy();
}

// ---------------------------------------------------------------------------------------------
// The command

void CVEXMARAShellDoc::OnImportAudioTracks()
{
    // The sheet opens on page 0, the Wave page. Tracks are added while it is open, so the result
    // of DoModal is of no interest.
    CImportTrackPropSheet sheet(IDS_IMPORT_AUDIO_TRACKS, AfxGetMainWnd(), 0);
    sheet.DoModal();
}

void CVEXMARAShellDoc::OnUpdateImportAudioTracks(CCmdUI* pCmdUI)
{
    // If no page is recorded yet but the audio view is active, the page is set here. The update
    // handler thus changes the document's state, and later checks of the active page see the new
    // value.
    if (m_nActivePage == PAGE_NONE)
        if (auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()))
            if (dynamic_cast<CAudioView*>(frame->GetActiveView()))
                m_nActivePage = PAGE_AUDIO_TRACK;
    pCmdUI->Enable(m_nActivePage == PAGE_AUDIO_TRACK);
}
