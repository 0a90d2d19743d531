/*
 * Small dialogs that show fixed text or what their caller put into their members before opening
 * them, plus one that acts: CAddWritersDlg scans for recorders and hands the chosen one to the
 * application's recorder object. Its list box and the recorder's detected list are tied by
 * position alone, from FillList to OnOK.
 */
#include "copy/smalldlgs.h"

#include "copy/copyapp.h"
#include "copy/resource.h"

const char* TrackModeText(BYTE mode)
{
    switch (mode) {
    case 1: return "Mode 1";
    case 2: return "Mode 2";
    case READER_TRACK_AUDIO_MODE: return "Audio";
    default: return "Unknown";
    }
}

CNoticeDlg::CNoticeDlg(CWnd* pParent) : CDialog(IDD_NOTICE, pParent) {}

BOOL CNoticeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}

CCheckDiscDlg::CCheckDiscDlg(CWnd* pParent) : CDialog(IDD_CHECK_DISC, pParent) {}

BOOL CCheckDiscDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_CHECK_MESSAGE, m_strMessage);
    CenterWindow();
    return TRUE;
}

CNoRecorderDlg::CNoRecorderDlg(CWnd* pParent) : CDialog(IDD_NO_RECORDER, pParent) {}

BOOL CNoRecorderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}

CSourceInfoDlg::CSourceInfoDlg(CWnd* pParent) : CDialog(IDD_SOURCE_INFO, pParent) {}

// One pass with a session cursor: a track equal to the current session's first track gets the
// session column and moves the cursor on. With sessions starting at tracks 1 and 4, the lines for
// 1 and 4 carry a session number and those for 2 and 3 start blank. The entries must therefore run
// in track order.
std::vector<CString> CSourceInfoDlg::Lines(const READER_DISC_INFO& disc)
{
    std::vector<CString> lines;
    int session = 0;
    for (int i = 0; i < disc.bTrackEntries && i < READER_MAX_TRACKS; ++i) {
        const READER_TRACK_ENTRY& t = disc.tracks[i];
        // 0xAA is the lead-out's number in a table of contents, not a track to list.
        if (t.bTrack == 0xAA)
            continue;
        CString line;
        const SESSION_ENTRY& s = disc.sessions[session];
        if (t.bTrack == s.bFirstTrack) {
            line.Format(" %02d\t%02d\t%s\t%06lu\t%06lu", s.bSession, t.bTrack, TrackModeText(t.bDataMode),
                        static_cast<unsigned long>(t.dwStart), static_cast<unsigned long>(t.dwLength));
            // The cursor stops at the last session, so it never moves past the filled entries or
            // the array.
            if (session + 1 < disc.bSessionEntries && session + 1 < READER_MAX_SESSIONS)
                ++session;
        } else {
            line.Format("   \t%02d\t%s\t%06lu\t%06lu", t.bTrack, TrackModeText(t.bDataMode),
                        static_cast<unsigned long>(t.dwStart), static_cast<unsigned long>(t.dwLength));
        }
        lines.push_back(line);
    }
    return lines;
}

BOOL CSourceInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_INFO_LIST));
    list->SetTabStops();
    if (m_pDisc) {
        list->ResetContent();
        for (const CString& line : Lines(*m_pDisc))
            list->AddString(line);
    }
    CenterWindow();
    return TRUE;
}

BEGIN_MESSAGE_MAP(CAddWritersDlg, CDialog)
    ON_BN_CLICKED(IDC_REFRESH, OnRefresh)
END_MESSAGE_MAP()

CAddWritersDlg::CAddWritersDlg(CWnd* pParent) : CDialog(IDD_ADD_WRITERS, pParent) {}

BOOL CAddWritersDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    FillList();
    CenterWindow();
    return TRUE;
}

// OnOK picks the writer by its position, so the box must keep the order of the scan and must not
// sort. A scan that yields nothing leaves it empty.
void CAddWritersDlg::FillList()
{
    CWaitCursor wait;
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_DETECTED_LIST));
    list->ResetContent();
    if (CPtrList* detected = FerrowApp()->m_recorder.ScanWriters(1)) {
        for (POSITION pos = detected->GetHeadPosition(); pos;) {
            auto* w = static_cast<WRITER_INFO*>(detected->GetNext(pos));
            CString entry;
            entry.Format("%s (han:%d,id:%d,lun:%d)", w->szModelName, w->bAdapter, w->bTarget, w->bLun);
            list->AddString(entry);
        }
    }
    list->SetCurSel(0);
}

void CAddWritersDlg::OnRefresh() { FillList(); }

void CAddWritersDlg::OnOK()
{
    CRecorder& rec = FerrowApp()->m_recorder;
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_DETECTED_LIST));
    const int sel = list->GetCurSel();
    int index = 0;
    // GetNext moves pos on before the entry is used. With nothing selected sel is negative and
    // matches no index, so the dialog closes without adding a writer.
    for (POSITION pos = rec.Detected().GetHeadPosition(); pos; ++index) {
        auto* w = static_cast<WRITER_INFO*>(rec.Detected().GetNext(pos));
        if (index == sel)
            rec.AddWriter(w);
    }
    CDialog::OnOK();
}

CCopyAboutDlg::CCopyAboutDlg(CWnd* pParent) : CDialog(IDD_ABOUTBOX, pParent) {}

BOOL CCopyAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_VERSION, m_strVersion);
    SetDlgItemText(IDC_MAKER, m_strMaker);
    CenterWindow();
    return TRUE;
}
