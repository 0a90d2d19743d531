// CD Recorder Setup and its Advanced Options: the default recorder, and each model's default
// writing speed and buffer sizes.
#include "mastering/model/Utility.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/ReaderTools.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr DWORD kHelpRecorderSetup = 5508;
constexpr DWORD kHelpAdvanced = 5507;
constexpr DWORD kHelpBufferWarning = 5532;

// One row per writing speed, holding the control ids that belong together. The row index is also
// the index into the readBufferSize and writeBufferSize arrays of the recorder and model records,
// so index 2 is 4x in all of them.
struct SpeedRow {
    int radio;
    int label;
    int read;
    int write;
    DWORD speed;
};
// The order must stay 1x, 2x, 4x, 6x, because OnInitDialog and OnOK pair row i with m_dwRead[i]
// and m_dwWrite[i]. A reordered table would store the buffer sizes under the wrong speed.
const SpeedRow kSpeeds[4] = {
    {IDC_RA_SPEED_1X, IDC_RA_LABEL_1X, IDC_RA_READ_1X, IDC_RA_WRITE_1X, 1},
    {IDC_RA_SPEED_2X, IDC_RA_LABEL_2X, IDC_RA_READ_2X, IDC_RA_WRITE_2X, 2},
    {IDC_RA_SPEED_4X, IDC_RA_LABEL_4X, IDC_RA_READ_4X, IDC_RA_WRITE_4X, 4},
    {IDC_RA_SPEED_6X, IDC_RA_LABEL_6X, IDC_RA_READ_6X, IDC_RA_WRITE_6X, 6},
};

// Adds the multiples unit * 1 to unit * count as decimal text, smallest first. SelectSize and
// SelectedSize parse or compare that text, so an entry must start with the plain number. A missing
// control is skipped.
void FillSizes(CWnd* dlg, int id, DWORD unit, int count)
{
    auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(id));
    if (!combo)
        return;
    for (int k = 1; k <= count; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(unit * k));
        combo->AddString(text);
    }
}

// The first entry whose text begins with the decimal text of the size.
void SelectSize(CWnd* dlg, int id, DWORD size)
{
    auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(id));
    if (!combo)
        return;
    // Only the first n characters are compared, so "4096" would also fit "40960". The smaller
    // multiple is added first and is therefore found first. A size that is no multiple of the unit
    // normally matches nothing and leaves the combo without a selection.
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(size));
    const size_t n = std::strlen(text);
    for (int i = 0; i < combo->GetCount(); ++i) {
        CString entry;
        combo->GetLBText(i, entry);
        if (std::strncmp(entry, text, n) == 0) {
            combo->SetCurSel(i);
            return;
        }
    }
}

// Reads the chosen size back from the entry text. The caller passes the stored value as current,
// so that a missing control or an empty selection does not count as a change.
DWORD SelectedSize(CWnd* dlg, int id, DWORD current)
{
    auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(id));
    const int sel = combo ? combo->GetCurSel() : -1;
    // A size that no entry offers stays as it was.
    if (sel < 0)
        return current;
    CString entry;
    combo->GetLBText(sel, entry);
    return static_cast<DWORD>(std::strtoul(entry, nullptr, 10));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CD Recorder Setup

BEGIN_MESSAGE_MAP(CRecorderSetupDlg, CDialog)
    ON_BN_CLICKED(IDC_RS_USE_DEFAULT, OnUseAsDefault)
    ON_BN_CLICKED(IDC_RS_ADVANCED, OnAdvanced)
    ON_BN_CLICKED(IDC_RS_REFRESH, OnRefresh)
    ON_BN_CLICKED(IDHELP, OnHelp)
    ON_LBN_SELCHANGE(IDC_RS_LIST, OnSelChange)
END_MESSAGE_MAP()

CRecorderSetupDlg::CRecorderSetupDlg(CWnd* pParent) : CDialog(IDD_RECORDER_SETUP, pParent), m_nSelectedRow(0)
{
}

// m_listRecorders gets its window here, during CDialog::OnInitDialog, so nothing may use the list
// before that call has returned.
void CRecorderSetupDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RS_LIST, m_listRecorders);
}

BOOL CRecorderSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFont(this);
    CenterWindow();
    FillRecorderList(FALSE);
    return TRUE;
}

// Rebuilds the list box and m_rows together and preselects the stored default recorder. When no
// device has the stored address, row 0 is selected instead. Without a settings object the address
// compared is 0/0/0.
void CRecorderSetupDlg::FillRecorderList(BOOL bRescan)
{
    CWaitCursor wait;
    m_listRecorders.ResetContent();
    m_rows.clear();
    m_nSelectedRow = 0;
    int da = 0, dt = 0, dl = 0;
    if (CVEXMARASettings* s = GetVexmaraSettings())
        s->GetDefaultRecorder(da, dt, dl);
    CRecorder* recorder = GetRecorderObject();
    CPtrList* list = recorder ? recorder->ScanDevices(bRescan) : nullptr;
    if (list) {
        for (POSITION pos = list->GetHeadPosition(); pos;) {
            auto* rec = static_cast<RECORDER_INFO*>(list->GetNext(pos));
            char text[80];
            std::snprintf(text, sizeof text, "%s (han:%d,id:%d,lun:%d)", rec->modelName, rec->adapter, rec->target,
                          rec->lun);
            const int row = m_listRecorders.AddString(text);
            // m_rows is indexed by the list box row, so an entry is pushed for each string added
            // and in the same order. The address is kept instead of the record pointer, so that
            // EntryOfRow can look the device up again after a later scan.
            m_rows.push_back({rec->adapter, rec->target, rec->lun});
            if (rec->adapter == da && rec->target == dt && rec->lun == dl)
                m_nSelectedRow = row;
        }
    }
    // GetText and SetCurSel need an existing row; with no device found, m_nSelectedRow is still 0
    // but names no row.
    if (m_listRecorders.GetCount() > 0) {
        CString text;
        m_listRecorders.GetText(m_nSelectedRow, text);
        SetDlgItemText(IDC_RS_DEFAULT, text);
        m_listRecorders.SetCurSel(m_nSelectedRow);
    } else {
        SetDlgItemText(IDC_RS_DEFAULT, "");
    }
    // A selection set in code sends no LBN_SELCHANGE, so the buttons have to be updated here.
    EnableButtons();
}

void CRecorderSetupDlg::EnableButtons()
{
    const BOOL selected = m_listRecorders.GetCurSel() >= 0;
    if (CWnd* w = GetDlgItem(IDC_RS_USE_DEFAULT))
        w->EnableWindow(selected);
    if (CWnd* w = GetDlgItem(IDC_RS_ADVANCED))
        w->EnableWindow(selected);
}

void CRecorderSetupDlg::OnSelChange()
{
    EnableButtons();
}

// Turns a list row into the current record of its device by searching m_detected for the row's
// address. Gives null for a row out of range, including the -1 of an empty selection, and for a
// device that the last scan no longer holds.
RECORDER_INFO* CRecorderSetupDlg::EntryOfRow(int nRow)
{
    CRecorder* recorder = GetRecorderObject();
    if (!recorder || nRow < 0 || nRow >= static_cast<int>(m_rows.size()))
        return nullptr;
    const DEVICE_ADDRESS& a = m_rows[static_cast<size_t>(nRow)];
    for (POSITION pos = recorder->m_detected.GetHeadPosition(); pos;) {
        auto* rec = static_cast<RECORDER_INFO*>(recorder->m_detected.GetNext(pos));
        if (rec->adapter == a.adapter && rec->target == a.target && rec->lun == a.lun)
            return rec;
    }
    return nullptr;
}

// Makes the selected row the default: first in the dialog's text, then in the settings, then in
// the recorder object. SelectDefault comes last, after the new address is in the settings. With no
// row selected, nothing changes.
void CRecorderSetupDlg::ApplySelection()
{
    const int sel = m_listRecorders.GetCurSel();
    if (sel < 0)
        return;
    m_nSelectedRow = sel;
    CString text;
    m_listRecorders.GetText(sel, text);
    SetDlgItemText(IDC_RS_DEFAULT, text);
    // The row's own device, wherever a rescan has put it in the list.
    const RECORDER_INFO* rec = EntryOfRow(sel);
    CVEXMARASettings* s = GetVexmaraSettings();
    if (!rec || !s)
        return;
    s->SetDefaultRecorder(rec->adapter, rec->target, rec->lun);
    // The recorder object cannot be null here, because EntryOfRow returns a record only when there
    // is one.
    GetRecorderObject()->SelectDefault();
}

void CRecorderSetupDlg::OnUseAsDefault()
{
    ApplySelection();
    // The address is read back from the settings, so what gets saved is the default in force, even
    // if ApplySelection found no device for the row.
    if (CVEXMARASettings* s = GetVexmaraSettings()) {
        int a = 0, t = 0, l = 0;
        s->GetDefaultRecorder(a, t, l);
        s->SaveRecorderSetting(a, t, l);
    }
}

void CRecorderSetupDlg::OnOK()
{
    ApplySelection();
    EndDialog(IDOK);
}

void CRecorderSetupDlg::OnRefresh()
{
    FillRecorderList(TRUE);
}

void CRecorderSetupDlg::OnHelp()
{
    WinHelp(kHelpRecorderSetup, HELP_CONTEXT);
}

// Opens the options for the selected row. The null test on the record also covers an empty
// selection, so GetText below gets a valid row.
void CRecorderSetupDlg::OnAdvanced()
{
    const int sel = m_listRecorders.GetCurSel();
    const RECORDER_INFO* rec = EntryOfRow(sel);
    if (!rec)
        return;
    CString row;
    m_listRecorders.GetText(sel, row);
    CRecorderAdvancedDlg dlg(this);
    dlg.m_strName = "Device name: " + row;
    dlg.m_strFirmware = CString("Firmware version: ") + rec->revision;
    // The dialog works on its own copy, because its OnOK scans the devices again while it is still
    // open. For the same reason rec is not used after DoModal.
    dlg.m_info = *rec;
    dlg.DoModal();
}

void RunRecorderSetup()
{
    CRecorderSetupDlg dlg(AfxGetMainWnd());
    dlg.DoModal();
}

// ---------------------------------------------------------------------------------------------
// Advanced Options

BEGIN_MESSAGE_MAP(CRecorderAdvancedDlg, CDialog)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CRecorderAdvancedDlg::CRecorderAdvancedDlg(CWnd* pParent) : CDialog(IDD_RECORDER_ADVANCED, pParent), m_dwSpeed(0)
{
    // Zero buffer sizes mark a speed as unavailable, so a dialog opened without a record assigned
    // to m_info would show all four speeds disabled.
    std::memset(&m_info, 0, sizeof m_info);
    std::memset(m_dwRead, 0, sizeof m_dwRead);
    std::memset(m_dwWrite, 0, sizeof m_dwWrite);
}

void CRecorderAdvancedDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_RA_NAME, m_strName);
    DDX_Text(pDX, IDC_RA_FIRMWARE, m_strFirmware);
}

void CRecorderAdvancedDlg::FillReadBufferSizes(int nId)
{
    // Offers 2048 to 63488 bytes; a 32nd entry would reach 65536.
    FillSizes(this, nId, 2048, 31);
}

void CRecorderAdvancedDlg::FillWriteBufferSizes(int nId)
{
    // Offers 2352 to 63504 bytes; a 28th entry would be 65856.
    FillSizes(this, nId, 2352, 27);
}

// Loads the copied record into the controls. The base call comes first because it moves the name
// and firmware texts into their fields, which is why OnAdvanced sets them before DoModal.
BOOL CRecorderAdvancedDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_dwSpeed = m_info.defaultSpeed;
    std::memcpy(m_dwRead, m_info.readBufferSize, sizeof m_dwRead);
    std::memcpy(m_dwWrite, m_info.writeBufferSize, sizeof m_dwWrite);
    // A default speed other than 2, 4 or 6, such as 0, shows as 1x.
    const int radio = m_dwSpeed == 2 ? IDC_RA_SPEED_2X : m_dwSpeed == 4 ? IDC_RA_SPEED_4X
                                                     : m_dwSpeed == 6 ? IDC_RA_SPEED_6X
                                                                      : IDC_RA_SPEED_1X;
    CheckRadioButton(IDC_RA_SPEED_1X, IDC_RA_SPEED_6X, radio);
    for (int i = 0; i < 4; ++i) {
        const SpeedRow& row = kSpeeds[i];
        // A read size of 0 means that the recorder does not offer this speed, so its radio button,
        // label and both combos are disabled. Their combos stay empty, and OnOK keeps the zero.
        if (m_dwRead[i] > 0) {
            FillReadBufferSizes(row.read);
            FillWriteBufferSizes(row.write);
            SelectSize(this, row.read, m_dwRead[i]);
            SelectSize(this, row.write, m_dwWrite[i]);
        } else {
            for (int id : {row.radio, row.label, row.read, row.write})
                if (CWnd* w = GetDlgItem(id))
                    w->EnableWindow(FALSE);
        }
    }
    CenterWindow();
    return TRUE;
}

// Collects the choices, asks for confirmation if a buffer size changed, stores them in the model
// table and the settings, and scans again. A change of the speed alone brings no warning.
void CRecorderAdvancedDlg::OnOK()
{
    DWORD speed = 1;
    if (IsDlgButtonChecked(IDC_RA_SPEED_2X))
        speed = 2;
    else if (IsDlgButtonChecked(IDC_RA_SPEED_4X))
        speed = 4;
    else if (IsDlgButtonChecked(IDC_RA_SPEED_6X))
        speed = 6;
    DWORD read[4], write[4];
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        // A stored 0 stays 0 without looking at the combo. With 32768 stored and 40960 selected,
        // read[i] becomes 40960 and the warning follows; with nothing selected it stays 32768.
        read[i] = m_dwRead[i] > 0 ? SelectedSize(this, kSpeeds[i].read, m_dwRead[i]) : 0;
        write[i] = m_dwWrite[i] > 0 ? SelectedSize(this, kSpeeds[i].write, m_dwWrite[i]) : 0;
        changed = changed || read[i] != m_dwRead[i] || write[i] != m_dwWrite[i];
    }
    if (changed) {
        CBufferWarningDlg warn(this);
        // Cancel in the warning drops the speed as well as the sizes and closes this dialog too.
        if (warn.DoModal() == IDCANCEL) {
            EndDialog(IDOK);
            return;
        }
    }
    {
        CWaitCursor wait;
        // The table ends at kRecorderModelRows or at the first row with an empty model name. Only
        // the first matching row is changed: the vendor must be equal apart from case, while the
        // row's product need only occur somewhere in the device's product. A more specific product
        // must therefore stand before a shorter one that it contains.
        for (int i = 0; i < kRecorderModelRows && g_RecorderModels[i].modelName[0]; ++i) {
            RECORDER_MODEL& row = g_RecorderModels[i];
            if (strcasecmp(row.vendor, m_info.vendor) != 0 || !std::strstr(m_info.product, row.product))
                continue;
            row.defaultSpeed = speed;
            std::memcpy(row.readBufferSize, read, sizeof read);
            std::memcpy(row.writeBufferSize, write, sizeof write);
            if (CVEXMARASettings* s = GetVexmaraSettings())
                s->SaveModelSettings(row);
            break;
        }
        // The scan has to follow the change of the table row, so that it runs with the new values
        // in place. It also runs when no row matched.
        if (CRecorder* recorder = GetRecorderObject())
            recorder->ScanDevices(TRUE);
    }
    EndDialog(IDOK);
}

void CRecorderAdvancedDlg::OnHelp()
{
    WinHelp(kHelpAdvanced, HELP_CONTEXT);
}

BEGIN_MESSAGE_MAP(CBufferWarningDlg, CDialog)
    ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CBufferWarningDlg::CBufferWarningDlg(CWnd* pParent) : CDialog(IDD_BUFFER_WARNING, pParent)
{
}

void CBufferWarningDlg::OnHelp()
{
    WinHelp(kHelpBufferWarning, HELP_CONTEXT);
}
