// CD-ROM Reader Setup: the reader from which audio tracks are read, chosen after a test that
// reads audio blocks of a CD in it.
#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/ReaderTools.h"

#include <algorithm>
#include <new>

namespace {

constexpr DWORD kHelpReaderSetup = 5510;
// Item data of a tested row: a low word of 1 says that a result is stored, and a high word of 1
// that the reader passed. The value 0 marks a row not tested yet.
constexpr DWORD kTestedPassed = 0x10001;
constexpr DWORD kTestedFailed = 0x00001;
constexpr WORD kTestBlocks = 16;
// At 75 audio blocks a second this is four seconds of sound, read as 18 requests of 16 blocks and
// one of 12.
constexpr DWORD kTestTrackBlocks = 300;

CReader* Reader()
{
    return GetReaderObject();
}

DEVICE_ADDRESS DefaultReaderAddress()
{
    // -1 stands until the settings fill it in; FillReaderList compares it as a BYTE, where it
    // becomes 255.
    DEVICE_ADDRESS a{-1, -1, -1};
    if (CVEXMARASettings* s = GetVexmaraSettings())
        s->GetDefaultReader(a.adapter, a.target, a.lun);
    return a;
}

void SetDefaultReaderAddress(const DEVICE_ADDRESS& a)
{
    if (CVEXMARASettings* s = GetVexmaraSettings())
        s->SetDefaultReader(a.adapter, a.target, a.lun);
}

} // namespace

BEGIN_MESSAGE_MAP(CReaderSetupDlg, CDialog)
    ON_BN_CLICKED(IDC_READER_TEST, OnTest)
    ON_BN_CLICKED(IDC_REFRESH, OnRefresh)
    ON_BN_CLICKED(IDC_READER_HELP, OnHelp)
    ON_LBN_SELCHANGE(IDC_READER_LIST, OnSelChange)
END_MESSAGE_MAP()

CReaderSetupDlg::CReaderSetupDlg(CWnd* pParent) : CDialog(IDD_READER_SETUP, pParent), m_nDefaultRow(0)
{
}

void CReaderSetupDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_READER_LIST, m_listReaders);
    DDX_Text(pDX, IDC_READER_DEFAULT, m_strDefault);
}

BOOL CReaderSetupDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches m_listReaders to its control;
    // FillReaderList would have no list box to fill before it.
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    CenterWindow();
    FillReaderList(FALSE);
    return TRUE;
}

// Rebuilds the list box and m_rows side by side, so that a row number from one indexes the other.
// This holds only while AddString appends; a sorted list box would pair rows with the wrong
// addresses.
void CReaderSetupDlg::FillReaderList(BOOL bRescan)
{
    CWaitCursor wait;
    m_listReaders.ResetContent();
    m_rows.clear();
    // Row 0 is the choice when no listed reader has the stored default address.
    m_nDefaultRow = 0;
    const DEVICE_ADDRESS def = DefaultReaderAddress();
    CReader* reader = Reader();
    CPtrList* list = reader ? reader->ScanDevices(bRescan) : nullptr;
    if (list) {
        for (POSITION pos = list->GetHeadPosition(); pos;) {
            auto* rec = static_cast<READER_INFO*>(list->GetNext(pos));
            const int row = m_listReaders.AddString(CReader::FormatReaderText(*rec));
            // Zero item data means untested, so a refresh also drops the results kept for the old
            // rows.
            m_listReaders.SetItemData(row, 0);
            m_rows.push_back({rec->adapter, rec->target, rec->lun});
            if (rec->adapter == static_cast<BYTE>(def.adapter) && rec->target == static_cast<BYTE>(def.target) &&
                rec->lun == static_cast<BYTE>(def.lun))
                m_nDefaultRow = row;
        }
    }
    if (m_listReaders.GetCount() > 0) {
        m_listReaders.GetText(m_nDefaultRow, m_strDefault);
        m_listReaders.SetCurSel(m_nDefaultRow);
    } else {
        m_strDefault.Empty();
    }
    // The dialog's data exchange ran before the list was filled, so the text is written to the
    // control directly.
    SetDlgItemText(IDC_READER_DEFAULT, m_strDefault);
    EnableButtons();
}

void CReaderSetupDlg::EnableButtons()
{
    // GetCurSel gives -1 when no row is selected, and an empty list therefore disables both
    // buttons.
    const BOOL selected = m_listReaders.GetCurSel() >= 0;
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(selected);
    if (CWnd* test = GetDlgItem(IDC_READER_TEST))
        test->EnableWindow(selected);
}

void CReaderSetupDlg::OnSelChange()
{
    EnableButtons();
}

void CReaderSetupDlg::OnRefresh()
{
    FillReaderList(TRUE);
}

void CReaderSetupDlg::OnHelp()
{
    WinHelp(kHelpReaderSetup, HELP_CONTEXT);
}

void CReaderSetupDlg::OnTest()
{
    // A cancelled test and a missing reader show no message here.
    const int r = TestSelectedReader();
    if (r == kPassed)
        AfxMessageBox(IDS_READER_CDDA_OK, MB_OK);
    else if (r == kFailed)
        AfxMessageBox(IDS_READER_CDDA_NOT_OK, MB_OK);
}

void CReaderSetupDlg::OnOK()
{
    const int r = TestSelectedReader();
    if (r == kFailed) {
        AfxMessageBox(IDS_READER_CDDA_NOT_OK, MB_OK);
        return;
    }
    // Only a reader that passed becomes the default: an untested one stays out.
    if (r != kPassed)
        return;
    // Has to come before the address is read back below: TestSelectedReader put the previous
    // default back, and that one would be saved instead.
    ApplyReaderSelection();
    CVEXMARASettings* s = GetVexmaraSettings();
    if (s) {
        s->m_bReaderSelected = 1;
        const DEVICE_ADDRESS a = DefaultReaderAddress();
        s->SaveReaderSetting(1, a.adapter, a.target, a.lun);
    }
    EndDialog(IDOK);
}

void CReaderSetupDlg::ApplyReaderSelection()
{
    const int row = m_listReaders.GetCurSel();
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_nDefaultRow = row;
    SetDefaultReaderAddress(m_rows[static_cast<size_t>(row)]);
    if (CReader* reader = Reader())
        reader->SelectDefault();
}

// Tests the selected row by making its reader the default for a moment, since the reader object
// selects its device through that setting. A stored result is returned without touching the disc
// again.
int CReaderSetupDlg::TestSelectedReader()
{
    const DEVICE_ADDRESS remembered = DefaultReaderAddress();
    const int row = m_listReaders.GetCurSel();
    CReader* reader = Reader();
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || !reader)
        return kNotTested;
    const DWORD cached = static_cast<DWORD>(m_listReaders.GetItemData(row));
    // For example, 0x10001 has both words set and gives kPassed, 0x00001 gives kFailed, and 0 goes
    // on to the test.
    if (LOWORD(cached))
        return HIWORD(cached) ? kPassed : kFailed;

    const DEVICE_ADDRESS a = m_rows[static_cast<size_t>(row)];
    SetDefaultReaderAddress(a);
    // Stays so if the device can't be selected. Neither this nor kCancelled is stored in the row,
    // so the next click tests again.
    int r = kNotTested;
    // The reader this row names, if it is still on the bus.
    if (reader->SelectDefault()) {
        r = RunAudioReadTest();
        if (r == kPassed)
            m_listReaders.SetItemData(row, kTestedPassed);
        else if (r == kFailed)
            m_listReaders.SetItemData(row, kTestedFailed);
    }
    // Undoes the switch whatever the outcome, in the settings first and then in the reader object,
    // which reads them.
    SetDefaultReaderAddress(remembered);
    reader->SelectDefault();
    return r;
}

int CReaderSetupDlg::RunAudioReadTest()
{
    CReader* reader = Reader();
    if (!reader)
        return kCancelled;
    // Room for one request, 16 * 2352 = 37632 bytes. Each return below has to free it.
    BYTE* buffer = new (std::nothrow) BYTE[kTestBlocks * 2352]();
    if (!buffer) {
        AfxMessageBox(IDS_OUT_OF_MEMORY);
        return kCancelled;
    }
    const READER_TRACK_ENTRY* audio = nullptr;
    // Repeats until the disc has an audio track or the user gives up; a data disc leads to the
    // prompt and another look.
    for (;;) {
        const DWORD toc = reader->GetDiscSessionTrackInfo(&reader->m_discInfo, TRUE, this);
        if (HIWORD(toc) == 0xFFFF) {
            delete[] buffer;
            return kCancelled;
        }
        const READER_DISC_INFO& info = reader->m_discInfo;
        // The count comes from the disc record, so it is limited to the size of the tracks array.
        const int entries = std::min<int>(info.bTrackEntries, READER_MAX_TRACKS);
        // Bit 0x04 of the control field marks a data track; the first track without it is taken.
        for (int i = 0; i < entries && !audio; ++i)
            if (!(info.tracks[i].bControl & 0x04))
                audio = &info.tracks[i];
        if (audio)
            break;
        CInsertAudioCDDlg ask(this);
        if (ask.DoModal() == IDCANCEL) {
            delete[] buffer;
            return kCancelled;
        }
    }

    int result = kPassed;
    {
        CWaitCursor wait;
        const DWORD length = std::min<DWORD>(audio->dwLength, kTestTrackBlocks);
        DWORD position = audio->dwStart;
        // Paired with RestoreBlockSize after the loop. A failed read leaves by break and not by
        // return, so that the restore still runs.
        reader->ModeSenseBlockSize();
        for (DWORD done = 0; done < length;) {
            const WORD n = static_cast<WORD>(std::min<DWORD>(length - done, kTestBlocks));
            if (LOWORD(reader->ReadCDDA(buffer, position, n, 2352, 0)) != 1) {
                result = kFailed;
                break;
            }
            position += n;
            done += n;
        }
        reader->RestoreBlockSize();
    }
    delete[] buffer;
    return result;
}

void RunReaderSetup()
{
    CReaderSetupDlg dlg(nullptr);
    dlg.DoModal();
}
