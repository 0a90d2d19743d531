// The disc information sheet and its pages: what is on the disc in the first selected recorder,
// with Eject, Close Session, Recover (Sony) and Read Track. The pages read the record by the byte
// positions of its two layouts, so a count the drive reported is clamped to the arrays it
// indexes.
#include "mastering/model/Utility.h"
#include "mastering/recording/ReaderTools.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Stays null until other code installs a dialog; OnCloseSession does nothing while it is null.
PFN_CLOSE_SESSION_DIALOG g_pfnCloseSessionDialog = nullptr;

namespace {

// Caps both the track rows and the session cursor in FormatRows.
constexpr int kMaxEntries = 100;
constexpr int kSonyTracks = 626;
constexpr int kSonyTrackSize = 25;
constexpr int kSonySessions = 26;
constexpr int kStdTracks = 616;
constexpr int kStdTrackSize = 40;
constexpr int kStdSessions = 16;
// The session table runs right up to the track table in both layouts: 26 + 100 * 6 = 626 and 16 +
// 100 * 6 = 616. A larger kMaxEntries would therefore read track bytes as sessions.
constexpr int kSessionSize = 6;

// The rows are read by byte offset, so these checks stop the build if a structure's packing or
// order moves away from the constants above.
static_assert(offsetof(SONY_DISC_INFO, tracks) == kSonyTracks, "Sony track entries");
static_assert(offsetof(SONY_DISC_INFO, sessions) == kSonySessions, "Sony session entries");
static_assert(sizeof(SONY_TRACK_ENTRY) == kSonyTrackSize, "Sony track entry");
static_assert(offsetof(DISC_INFO, tracks) == kStdTracks, "track entries");
static_assert(offsetof(DISC_INFO, sessions) == kStdSessions, "session entries");
static_assert(sizeof(TRACK_ENTRY) == kStdTrackSize, "track entry");

const BYTE* Raw(const DISC_INFO& info)
{
    return reinterpret_cast<const BYTE*>(&info);
}

// Builds the value byte by byte because the fields sit at unaligned offsets. The top byte is made
// unsigned before its shift, which could overflow a signed int. Bytes 10 27 00 00 (hex) give
// 10000.
DWORD Le32(const BYTE* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// One track row, in either layout.
struct Row {
    BYTE number;
    BYTE mode;      // Sony: mode code (low 6 bits); standard: data mode
    BYTE byte2;     // Sony: entry byte 2
    // The codes differ by layout: 0 is a complete track for SonyStatus but a reserved one for
    // StdStatus.
    BYTE status;
    DWORD start;
    DWORD length;
};

// The count comes from the drive's record, byte 17 or byte 7 by layout. Loops and selection checks
// use this clamped value, never the raw byte.
int Entries(const DISC_INFO& info, BOOL bSony)
{
    return std::min<int>(Raw(info)[bSony ? 17 : 7], kMaxEntries);
}

// Decodes entry i into the common Row, so the callers need not know the entry offsets. i must lie
// between 0 and Entries() - 1; there is no check here. With bSony set, entry 2 starts at 626 + 2 *
// 25 = 676.
Row RowAt(const DISC_INFO& info, BOOL bSony, int i)
{
    const BYTE* e = Raw(info) + (bSony ? kSonyTracks + i * kSonyTrackSize : kStdTracks + i * kStdTrackSize);
    // The mask drops the two high bits of the mode byte, so SonyMode and OnReadTrack compare plain
    // codes. The other layout has no counterpart to byte2 and leaves it 0.
    if (bSony)
        return {e[0], static_cast<BYTE>(e[1] & 0x3F), e[2], e[4], Le32(e + 5), Le32(e + 21)};
    return {e[0], e[15], 0, e[13], Le32(e + 1), Le32(e + 5)};
}

const char* SonyMode(BYTE code)
{
    switch (code) {
    case 0x00:
    case 0x02: return "Audio";
    case 0x10: return "Mode 1";
    case 0x11:
    case 0x12: return "Mode 2";
    default: return "Unknown";
    }
}

// A trailing tab here adds to the one FormatRows writes after the status, and so moves the start
// and length columns one tab stop further.
const char* SonyStatus(BYTE s)
{
    switch (s) {
    case 0: return "Complete\t";
    case 1: return "Invisible\t";
    case 2: return "Reserved\t";
    case 3: return "Partly written";
    case 4: return "Incomplete";
    case 8: return "Damaged\t";
    default: return "Unknown";
    }
}

const char* StdMode(BYTE m)
{
    switch (m) {
    case 1: return "Mode 1";
    case 2: return "Mode 2";
    case 3:
    case 15: return "Audio";
    default: return "Unknown";
    }
}

const char* StdStatus(BYTE s)
{
    switch (s) {
    case 0: return "Reserved";
    case 1:
    case 2:
    case 15: return "Written";
    default: return "Unknown";
    }
}

const char* YesNo(BOOL b)
{
    return b ? "Yes" : "No";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sheet

CPropSheetDiscInfo::CPropSheetDiscInfo(CWnd* pParent) : CPropertySheet("Disc Information", pParent), m_pPage(nullptr)
{
    // Zeroed so that the record counts no entries until a page has read the disc.
    std::memset(&m_discInfo, 0, sizeof m_discInfo);
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    CRecorder* recorder = GetRecorderObject();
    // Picks the page, and with it the record layout, once for the life of the sheet. Without a
    // recorder or a selection the type is 0, which leads to the standard page.
    const int type = recorder && recorder->m_nSelected > 0 ? recorder->m_selected[0].driverType : 0;
    if (type == 1 || type == 2)
        m_pPage = new CPropPageSonyDiscInfo;
    else
        m_pPage = new CPropPageStdDiscInfo;
    AddPage(m_pPage);
}

// Takes over a page made by the caller. The destructor deletes it, so it must come from new and
// must not be deleted elsewhere.
CPropSheetDiscInfo::CPropSheetDiscInfo(CWnd* pParent, CPropertyPage* pPage)
    : CPropertySheet("Disc Information", pParent), m_pPage(pPage)
{
    std::memset(&m_discInfo, 0, sizeof m_discInfo);
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    AddPage(m_pPage);
}

CPropSheetDiscInfo::~CPropSheetDiscInfo()
{
    delete m_pPage;
}

BOOL CPropSheetDiscInfo::OnInitDialog()
{
    const BOOL r = CPropertySheet::OnInitDialog();
    // The page's buttons act on the disc at once, so there is nothing that Cancel could take back.
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->ShowWindow(SW_HIDE);
    return r;
}

// The sheet opens only after the recorder has answered the wait; otherwise the function returns
// without showing anything.
void ShowDiscInfoSheet(CWnd* pParent)
{
    CRecorder* recorder = GetRecorderObject();
    if (!recorder || !recorder->WaitForRecorder())
        return;
    CPropSheetDiscInfo sheet(pParent);
    sheet.DoModal();
}

// ---------------------------------------------------------------------------------------------
// Pages

BEGIN_MESSAGE_MAP(CDiscInfoPage, CPropertyPage)
    ON_BN_CLICKED(IDC_REFRESH, OnRefresh)
    ON_BN_CLICKED(IDC_DI_EJECT, OnEject)
    ON_BN_CLICKED(IDC_DI_CLOSE_SESSION, OnCloseSession)
    ON_BN_CLICKED(IDC_DI_RECOVER, OnRecover)
    ON_BN_CLICKED(IDC_DI_READ_TRACK, OnReadTrack)
    ON_LBN_SELCHANGE(IDC_DI_LIST, OnSelChange)
END_MESSAGE_MAP()

CDiscInfoPage::CDiscInfoPage(UINT nIDTemplate, BOOL bSony) : CPropertyPage(nIDTemplate), m_bSony(bSony)
{
}

void CDiscInfoPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DI_LIST, m_listTracks);
    DDX_Control(pDX, IDC_DI_READ_TRACK, m_btnReadTrack);
    DDX_Control(pDX, IDC_DI_RECOVER, m_btnRecover);
    DDX_Control(pDX, IDC_DI_CLOSE_SESSION, m_btnCloseSession);
}

BOOL CDiscInfoPage::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches the list and the buttons. ShowDiscInfo
    // uses them and so has to come after it.
    CPropertyPage::OnInitDialog();
    m_listTracks.SetTabStops();
    ShowDiscInfo();
    return TRUE;
}

// The record lives in the sheet, not in the page, and is shared by the display and the button
// handlers. The result is null when the page sits in some other kind of sheet, so callers must
// test it.
DISC_INFO* CDiscInfoPage::Record()
{
    auto* sheet = dynamic_cast<CPropSheetDiscInfo*>(VxGetSheet());
    return sheet ? &sheet->m_discInfo : nullptr;
}

void CDiscInfoPage::SetField(int nId, const CString& text)
{
    SetDlgItemText(nId, text);
}

// Shows a block count as minutes, seconds and frames, at 75 blocks a second, and as whole
// megabytes of 2048-byte blocks. 333000 blocks give 74:00:00 and 650 MB, the fraction being cut
// off.
CString CDiscInfoPage::FormatBlocks(DWORD dwBlocks, BOOL bSony)
{
    const unsigned m = static_cast<BYTE>(dwBlocks / 4500);
    const unsigned s = static_cast<BYTE>((dwBlocks % 4500) / 75);
    const unsigned f = static_cast<BYTE>(dwBlocks % 75);
    const unsigned long mb = static_cast<DWORD>(dwBlocks * 2048u) / 1048576u;
    char text[96];
    if (bSony)
        std::snprintf(text, sizeof text, "%02u:%02u:%02u (%lu Blks, %lu MB)", m, s, f,
                      static_cast<unsigned long>(dwBlocks), mb);
    else
        std::snprintf(text, sizeof text, "%02u:%02u:%02u (%lu MB)", m, s, f, mb);
    return CString(text);
}

// Walks the track entries and the session table side by side. A session entry holds its number in
// byte 0 and its first track in byte 1; the track that matches gets the session number in its row
// and moves the cursor on. With sessions starting at tracks 1 and 4, rows 1 and 4 show a session
// and rows 2 and 3 start blank. Both tables must be in ascending order, since the cursor never
// goes back.
std::vector<std::string> CDiscInfoPage::FormatRows(const DISC_INFO& info, BOOL bSony)
{
    std::vector<std::string> rows;
    const BYTE* raw = Raw(info);
    const int sessionsAt = bSony ? kSonySessions : kStdSessions;
    int cursor = 0;
    for (int i = 0; i < Entries(info, bSony); ++i) {
        const Row r = RowAt(info, bSony, i);
        const char* mode = bSony ? SonyMode(r.mode) : StdMode(r.mode);
        const char* status = bSony ? SonyStatus(r.status) : StdStatus(r.status);
        // Null once the cursor has passed the table, so the remaining rows are printed without a
        // session.
        const BYTE* session = cursor < kMaxEntries ? raw + sessionsAt + cursor * kSessionSize : nullptr;
        char text[160];
        const unsigned long start = r.start, length = r.length;
        if (session && r.number == session[1]) {
            ++cursor;
            // An invisible track that opens a session shows the session number alone, as it has no
            // track data to display.
            if (bSony && r.status == 1)
                std::snprintf(text, sizeof text, " %02d", session[0]);
            else if (bSony)
                std::snprintf(text, sizeof text, " %02d\t%02d\t%s\t%s\t%06lu\t%06lu", session[0], r.number, mode,
                              status, start, length);
            else
                std::snprintf(text, sizeof text, " %02d\t%02d\t%s\t%s\t\t%06lu\t%06lu", session[0], r.number, mode,
                              status, start, length);
        } else if (bSony) {
            std::snprintf(text, sizeof text, " \t%02d\t%s\t%s\t%06lu\t%06lu", r.number, mode, status, start, length);
        } else {
            std::snprintf(text, sizeof text, " \t%02d\t%s\t%s\t\t%06lu\t%06lu", r.number, mode, status, start,
                          length);
        }
        // One row is added for each entry, whatever its contents, so a list index is also the
        // entry index that OnSelChange, OnRecover and OnReadTrack pass to RowAt. Skipping a row or
        // sorting the list would break that.
        rows.push_back(text);
    }
    return rows;
}

// A result of 1 means that the record was read. A missing recorder gives kNoRecorder, which
// ShowDiscInfo handles like any other failed read.
DWORD CDiscInfoPage::ReadRecord(DISC_INFO* pInfo)
{
    CRecorder* recorder = GetRecorderObject();
    return recorder ? recorder->GetDiscSessionTrackInfo(0, pInfo) : CRecorder::kNoRecorder;
}

void CDiscInfoPage::ClearDiscInfo()
{
    // Lists the fields of both page layouts; the GetDlgItem test passes over those the current
    // template lacks.
    static const int kFields[] = {IDC_DI_STYLE,      IDC_DI_DISC_TYPE,          IDC_DI_STATUS,
                                  IDC_DI_TRACKS,     IDC_DI_SESSIONS,           IDC_DI_CAPACITY,
                                  IDC_DI_FREE,       IDC_DI_WRITE_PROTECTED,    IDC_DI_DIMENSION,
                                  IDC_DI_HYBRID,     IDC_DI_WO_AREA,            IDC_DI_FINISHED_SESSIONS,
                                  IDC_DI_UNFINISHED_SESSION};
    for (int id : kFields)
        if (GetDlgItem(id))
            SetField(id, CString());
    m_listTracks.ResetContent();
    m_btnRecover.EnableWindow(FALSE);
    m_btnReadTrack.EnableWindow(FALSE);
    m_btnCloseSession.EnableWindow(FALSE);
}

// Reads the disc again and redraws the whole page from the new record. It serves the first
// display, Refresh, and the updates after a session is closed or a track recovered.
void CDiscInfoPage::ShowDiscInfo()
{
    DISC_INFO* info = Record();
    CRecorder* recorder = GetRecorderObject();
    if (!info || !recorder)
        return;
    // A failed read leaves an all-zero record: no fields, no rows, no buttons.
    if (ReadRecord(info) != 1) {
        // With the record zeroed, Entries() is 0 and the row handlers reject any selection.
        std::memset(info, 0, sizeof *info);
        ClearDiscInfo();
        return;
    }
    const BYTE* raw = Raw(*info);
    char number[16];
    if (m_bSony) {
        const char* style = raw[0] == 0x00   ? "Conventional CD or Disc-At-Once CD-R disc"
                            : raw[0] == 0x80 ? "Interrupted audio disc"
                            : raw[0] == 0xC0 ? "Interrupted data disc"
                                             : "Unknown";
        const char* type = raw[1] == 0x00   ? "CD-DA or CD-ROM disc"
                           : raw[1] == 0x10 ? "CD-I disc"
                           : raw[1] == 0x20 ? "CD-ROM XA disc"
                                            : "Unknown";
        static const char* const kStatus[4] = {"Blank disc", "Recordable, not blank disc", "Unrecordable disc",
                                               "Unknown"};
        SetField(IDC_DI_STYLE, style);
        SetField(IDC_DI_DISC_TYPE, type);
        // The top two bits of byte 9 become an index from 0 to 3, so it cannot leave the four
        // texts: 0x40 gives 1, a recordable disc that is not blank.
        SetField(IDC_DI_STATUS, kStatus[(raw[9] & 0xC0) >> 6]);
        std::snprintf(number, sizeof number, "%d", raw[15]);
        SetField(IDC_DI_TRACKS, number);
        std::snprintf(number, sizeof number, "%d", raw[4]);
        SetField(IDC_DI_SESSIONS, number);
    } else {
        const BYTE flags = raw[0];
        // Bit 0x80 tells whether the other flags mean anything. Without it the five fields say so
        // instead of showing zero bits as real answers.
        if (flags & 0x80) {
            SetField(IDC_DI_WRITE_PROTECTED, YesNo(flags & 0x40));
            SetField(IDC_DI_DIMENSION, (flags & 0x20) ? "120 mm" : "80 mm");
            SetField(IDC_DI_HYBRID, YesNo(flags & 0x10));
            SetField(IDC_DI_WO_AREA, YesNo(flags & 0x08));
            // With none of the three bits the type is not known: say so rather than keep an
            // earlier disc's text.
            SetField(IDC_DI_DISC_TYPE, (flags & 0x01)   ? "First track in Mode 1"
                                       : (flags & 0x02) ? "First track in Mode 2"
                                       : (flags & 0x04) ? "Audio"
                                                        : "Not Available");
        } else {
            for (int id : {IDC_DI_WRITE_PROTECTED, IDC_DI_DIMENSION, IDC_DI_HYBRID, IDC_DI_WO_AREA, IDC_DI_DISC_TYPE})
                SetField(id, "Not Available");
        }
        std::snprintf(number, sizeof number, "%d", raw[1]);
        SetField(IDC_DI_FINISHED_SESSIONS, number);
        std::snprintf(number, sizeof number, "%d", raw[2]);
        SetField(IDC_DI_UNFINISHED_SESSION, number);
        std::snprintf(number, sizeof number, "%d", raw[3]);
        SetField(IDC_DI_TRACKS, number);
    }
    const DWORD capacity = Le32(raw + (m_bSony ? 18 : 8));
    const DWORD freeBlocks = Le32(raw + (m_bSony ? 22 : 12));
    // A capacity of 0 counts as unknown, while 0 free blocks is a real answer and is shown as
    // 00:00:00.
    SetField(IDC_DI_CAPACITY, capacity ? FormatBlocks(capacity, m_bSony) : CString("Not Available"));
    SetField(IDC_DI_FREE, FormatBlocks(freeBlocks, m_bSony));

    m_listTracks.ResetContent();
    for (const std::string& row : FormatRows(*info, m_bSony))
        m_listTracks.AddString(row.c_str());
    // Refilling the list drops its selection, so the two buttons that need a row stay off until
    // OnSelChange runs.
    m_btnRecover.EnableWindow(FALSE);
    m_btnReadTrack.EnableWindow(FALSE);
    // Close Session depends on the disc and not on a row: bit 0 of byte 9 in one layout, a nonzero
    // unfinished session in the other.
    m_btnCloseSession.EnableWindow(m_bSony ? (raw[9] & 0x01) != 0 : raw[2] != 0);
}

void CDiscInfoPage::OnSelChange()
{
    const DISC_INFO* info = Record();
    const int sel = m_listTracks.GetCurSel();
    // GetCurSel gives -1 without a selection; the upper bound keeps RowAt inside the entries of
    // the current record.
    if (!info || sel < 0 || sel >= Entries(*info, m_bSony)) {
        m_btnRecover.EnableWindow(FALSE);
        m_btnReadTrack.EnableWindow(FALSE);
        return;
    }
    const Row r = RowAt(*info, m_bSony, sel);
    if (m_bSony) {
        // Only a damaged track (status 8) can be recovered, and an invisible one (status 1) cannot
        // be read. In the other layout Recover stays disabled, as ShowDiscInfo left it.
        m_btnRecover.EnableWindow(r.status == 8);
        m_btnReadTrack.EnableWindow(r.status != 1);
    } else {
        m_btnReadTrack.EnableWindow(TRUE);
    }
}

void CDiscInfoPage::OnRefresh()
{
    ShowDiscInfo();
}

void CDiscInfoPage::OnEject()
{
    CRecorder* recorder = GetRecorderObject();
    // Clears the display but not the record. The emptied list has no selection, so the row
    // handlers return before they use the ejected disc's entries.
    if (recorder && recorder->OpenTray(0) == 1)
        ClearDiscInfo();
}

void CDiscInfoPage::OnCloseSession()
{
    // The disc is read again only after IDOK, since a cancelled dialog leaves the page as it was.
    if (g_pfnCloseSessionDialog && g_pfnCloseSessionDialog(this) == IDOK)
        ShowDiscInfo();
}

void CDiscInfoPage::OnRecover()
{
    const DISC_INFO* info = Record();
    CRecorder* recorder = GetRecorderObject();
    const int sel = m_listTracks.GetCurSel();
    if (!info || !recorder || sel < 0 || sel >= Entries(*info, m_bSony))
        return;
    // The recorder wants the track number stored in the entry, which need not match the row index.
    // A successful recovery changes the track's status, hence the new read.
    if (recorder->RecoverTrack(0, RowAt(*info, m_bSony, sel).number, 0) == 1) {
        AfxMessageBox("Recover track was successful.", MB_OK);
        ShowDiscInfo();
    }
}

// Works out the readable length and the kind of the selected track, turns away kinds it cannot
// read, asks for the range and the file, and then runs the read under a progress window. Each
// early return comes before the sheet is disabled, so none of them has to enable it again.
void CDiscInfoPage::OnReadTrack()
{
    const DISC_INFO* info = Record();
    CRecorder* recorder = GetRecorderObject();
    const int sel = m_listTracks.GetCurSel();
    const int entries = info ? Entries(*info, m_bSony) : 0;
    if (!info || !recorder || sel < 0 || sel >= entries)
        return;
    const Row r = RowAt(*info, m_bSony, sel);
    DWORD length = r.length;
    bool data;
    bool form2Probe = false;
    bool audio = false;
    if (m_bSony) {
        data = r.mode == 0x10 || r.mode == 0x11 || r.mode == 0x12;
        // A data track with a zero byte2 is read without its last two blocks. The min keeps a
        // track shorter than that at 0, where the unsigned length would otherwise wrap round.
        if (r.byte2 == 0 && data)
            length -= std::min<DWORD>(length, 2);
        if (r.mode == 0x11 || r.mode == 0x12)
            form2Probe = true;
        else if (r.mode == 0x00 || r.mode == 0x02)
            audio = true;
        else if (r.mode != 0x10) {
            AfxMessageBox(IDS_UNKNOWN_TRACK_TYPE);
            return;
        }
    } else {
        data = r.mode == 1 || r.mode == 2;
        // Here a gap before the next track decides: start 0, length 10000 and a next start of
        // 10150 give 9998 blocks. The last row has no next entry and keeps its full length, and
        // the first test also keeps RowAt in range.
        if (sel + 1 < entries && data && r.start + r.length < RowAt(*info, m_bSony, sel + 1).start)
            length -= std::min<DWORD>(length, 2);
        if (r.mode == 2)
            form2Probe = true;
        else if (r.mode == 3 || r.mode == 15)
            audio = true;
        else if (r.mode != 1) {
            AfxMessageBox(IDS_UNKNOWN_TRACK_TYPE);
            return;
        }
    }
    // A Mode 2 track may be Form 1 or Form 2, which the entry does not tell, so the first block is
    // read raw to find out.
    if (form2Probe) {
        BYTE sector[2352] = {};
        WORD one = 1;
        recorder->ModeSelectBlockSizeSpeed(2352, 0, 0);
        const DWORD probe = recorder->DiscRead(0, r.start, sector, &one, 2352, 0);
        // Back to 2048 bytes straight after the probe, before its result is looked at, so that
        // neither way out leaves the drive at the raw block size.
        recorder->ModeSelectBlockSizeSpeed(2048, 0, 0);
        // After 12 sync and 4 header bytes, byte 18 is the subheader's submode, where bit 0x20
        // marks Form 2. A failed probe does not stop the read.
        if (probe == 1 && (sector[18] & 0x20)) {
            AfxMessageBox("This version of ORV Vexmara Pro does not support reading track in CD-ROM XA Form 2 format.",
                          MB_OK);
            return;
        }
    }

    CReadTrackDlg dlg(this);
    // The track's own limits are handed over beside the range to read. The range, block size and
    // file name are taken from the dialog's members once it closes.
    dlg.m_dwStart = dlg.m_dwTrackStart = r.start;
    dlg.m_dwLength = dlg.m_dwTrackLength = length;
    // Points into the sheet's record, which must not be read again while the dialog is open.
    dlg.m_pDiscInfo = info;
    dlg.m_nRow = sel;
    if (dlg.DoModal() != IDOK)
        return;
    auto* progress = new CReadTrackProgressDlg(this);
    // The window is created by the constructor; without a handle there is nothing to run, only the
    // object to free.
    if (!progress->GetSafeHwnd()) {
        delete progress;
        return;
    }
    progress->m_bMayReplace = dlg.m_bReplaceAgreed;
    CWnd* sheet = VxGetSheet();
    // Keeps the page's buttons and the sheet's OK from being used while the track is read.
    if (sheet)
        sheet->EnableWindow(FALSE);
    progress->RunReadTrack(dlg.m_dwStart, dlg.m_dwLength, dlg.m_wBlockSize, audio, dlg.m_strFile);
    // Enabled before the progress window is destroyed, so that Windows can hand activation back to
    // the sheet.
    if (sheet)
        sheet->EnableWindow(TRUE);
    progress->DestroyWindow();
    delete progress;
}
