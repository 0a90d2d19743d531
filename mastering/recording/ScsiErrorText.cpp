// What the user is told when a recorder command fails: the ASPI status of the request, or for a
// check condition the sense key and the additional sense code, whose meaning differs between the
// recorder families.
#include "mastering/recording/Recorder.h"
#include "mastering/recording/RecordingDialogs.h"
#include "mastering/recording/RecordingIds.h"

#include <cstdio>
#include <cstring>

namespace {

// Pairs an additional sense code with the string id of its text.
struct AscText {
    BYTE asc;
    UINT id;
};

// The Sony drives' own codes (driver types 1 and 2).
const AscText kSonyTable[] = {
    {0x00, 501}, {0x02, 535}, {0x04, 432}, {0x08, 433}, {0x09, 434}, {0x11, 435}, {0x17, 437}, {0x18, 438},
    {0x20, 440}, {0x21, 441}, {0x24, 442}, {0x25, 443}, {0x26, 444}, {0x28, 445}, {0x29, 446}, {0x2A, 536},
    {0x3A, 451}, {0x40, 453}, {0x43, 502}, {0x44, 455}, {0x45, 503}, {0x47, 456}, {0x48, 504}, {0x49, 505},
    {0x4E, 506}, {0x53, 458}, {0x57, 459}, {0x63, 461}, {0x64, 462}, {0x80, 507}, {0x81, 508}, {0x85, 509},
    {0x88, 510}, {0x89, 511}, {0xB6, 512}, {0xB9, 513}, {0xBF, 514}, {0xC0, 515}, {0xC1, 516}, {0xC2, 517},
    {0xC3, 518}, {0xC4, 519}, {0xC5, 480}, {0xC6, 520}, {0xC7, 521}, {0xC8, 522}, {0xC9, 523}, {0xCA, 524},
    {0xCB, 525}, {0xCC, 526}, {0xCD, 527}, {0xCE, 528}, {0xCF, 529}, {0xD0, 530}, {0xD1, 531}, {0xD2, 532},
    {0xD3, 533}, {0xD4, 534},
};

// Tried first for the Ricoh family; the ranges follow in code.
const AscText kRicohTable[] = {
    {0x02, 535}, {0x0C, 537}, {0x2A, 538}, {0x37, 539}, {0x48, 504},
    {0x83, 540}, {0x90, 541}, {0xB7, 542}, {0xB9, 543},
};

// Tried first for the Yamaha family.
const AscText kYamahaTable[] = {
    {0x32, 547}, {0x33, 548}, {0xB7, 542}, {0xB8, 549}, {0xBF, 514}, {0xE0, 550}, {0xE1, 551},
};

// Every other family, and the fall-back of the Ricoh and Yamaha tables.
const AscText kGenericTable[] = {
    {0x00, 501}, {0x03, 431}, {0x04, 432}, {0x08, 433}, {0x09, 434}, {0x11, 435}, {0x15, 436}, {0x17, 437},
    {0x18, 438}, {0x1A, 439}, {0x20, 440}, {0x21, 441}, {0x24, 442}, {0x25, 443}, {0x26, 444}, {0x28, 445},
    {0x29, 446}, {0x2C, 448}, {0x30, 447}, {0x31, 449}, {0x34, 450}, {0x3A, 451}, {0x3D, 452}, {0x40, 453},
    {0x42, 454}, {0x44, 455}, {0x47, 456}, {0x50, 457}, {0x53, 458}, {0x57, 459}, {0x5A, 460}, {0x63, 461},
    {0x64, 462}, {0x65, 463}, {0x81, 464}, {0x82, 465}, {0x83, 466}, {0x84, 431}, {0xA0, 467}, {0xA1, 468},
    {0xA2, 469}, {0xA3, 470}, {0xA4, 471}, {0xA5, 472}, {0xA6, 473}, {0xA7, 474}, {0xA8, 475}, {0xA9, 476},
    {0xAA, 477}, {0xAB, 478}, {0xAC, 479}, {0xAD, 480}, {0xAE, 481}, {0xAF, 482}, {0xB0, 483}, {0xB1, 484},
    {0xB2, 485}, {0xB3, 486}, {0xB4, 487}, {0xB5, 488}, {0xB6, 489}, {0xC0, 490}, {0xC1, 491}, {0xD0, 492},
    {0xD1, 493}, {0xD2, 494}, {0xD3, 495}, {0xD4, 496}, {0xD5, 497}, {0xD6, 498},
};

// Gives the first entry's string id, or 0 when the code is not listed; the callers take 0 as the
// sign to look further, so no entry may have id 0.
template <size_t N>
UINT Find(const AscText (&table)[N], BYTE asc)
{
    for (const AscText& e : table)
        if (e.asc == asc)
            return e.id;
    return 0;
}

// Gives 0 for a status without a text of its own, which ShowAspiError then shows as a number.
UINT AspiStatusTextId(BYTE status)
{
    switch (status) {
    case SS_ABORTED: return IDS_SRB_ABORTED;
    case SS_ABORT_FAIL: return IDS_SRB_ABORT_FAILED;
    case SS_ERR: return IDS_SRB_ERROR;
    case SS_INVALID_CMD: return IDS_SRB_INVALID_COMMAND;
    case SS_INVALID_HA: return IDS_SRB_INVALID_ADAPTER;
    case SS_NO_DEVICE: return IDS_SRB_NO_DEVICE;
    case SS_INVALID_SRB: return IDS_SRB_INVALID_SRB;
    case SS_FAILED_INIT: return IDS_SRB_FAILED_INIT;
    case SS_ASPI_IS_BUSY: return IDS_SRB_BUSY;
    case SS_BUFFER_TO_BIG: return IDS_SRB_BUFFER_TOO_BIG;
    default: return 0;
    }
}

UINT SenseKeyTextId(BYTE key)
{
    // Only the low four bits are the sense key, so the mask also keeps the index inside the table.
    // Keys 7, 10, 12 and 15 have no text of their own and give 430.
    static const UINT kIds[16] = {418, 419, 420, 421, 422, 423, 424, 430, 425, 426, 430, 427, 430, 428, 429, 430};
    return kIds[key & 0x0F];
}

} // namespace

// Finds the string id for a code, first in the family's own table and then, except for Sony, in
// the generic one. The result is never 0, so the callers can load it without a test.
UINT CRecorder::GetSenseTextId(int nDriverType, BYTE bAsc)
{
    UINT id = 0;
    switch (nDriverType) {
    case 1:
    case 2:
        id = Find(kSonyTable, bAsc);
        // Returns at once, because a code that the Sony table lacks must not get a generic
        // meaning.
        return id ? id : IDS_ASC_UNKNOWN;
    case 9:
    case 10:
        id = Find(kRicohTable, bAsc);
        // The ranges come after the Ricoh table but before the generic one. For a Ricoh drive 0xC0
        // thus gives 544 and not the generic 490, while 0xD0 lies in no range and gives the
        // generic 492.
        if (!id && bAsc >= 0xC0 && bAsc <= 0xCF)
            id = 544;
        if (!id && bAsc >= 0xE0 && bAsc <= 0xEF)
            id = 545;
        if (!id && bAsc >= 0xF0)
            id = 546;
        break;
    case 3:
    case 4: id = Find(kYamahaTable, bAsc); break;
    default: break;
    }
    if (!id)
        id = Find(kGenericTable, bAsc);
    return id ? id : IDS_ASC_UNKNOWN;
}

// Writes "key text, code text" into pszOut, which must have room for 123 bytes with the
// terminating null; longer text is cut. Returns pszOut, so the call can be used as an argument.
char* CRecorder::FormatSenseText(char* pszOut, int nDriverType, BYTE bSenseKey, BYTE bAsc)
{
    CString key, asc;
    key.LoadString(SenseKeyTextId(bSenseKey));
    asc.LoadString(GetSenseTextId(nDriverType, bAsc));
    std::snprintf(pszOut, 123, "%s, %s", static_cast<LPCSTR>(key), static_cast<LPCSTR>(asc));
    return pszOut;
}

// Builds one line of the error list. The sense key is printed in decimal and the code in
// hexadecimal: key 3 with code 0x11 starts the line as "SCSI error (03/11) - ".
CString CRecorder::FormatErrorLine(const RECORDER_ERROR& e)
{
    char sense[123];
    FormatSenseText(sense, e.driverType, e.senseKey, e.asc);
    char line[320];
    // The prefix and the sense text, itself at most 122 characters, come to 144 at most. So n
    // stays inside line, and the size left for the command bytes below cannot wrap around.
    int n = std::snprintf(line, sizeof line, "SCSI error (%02d/%02X) - %s", e.senseKey, e.asc, sense);
    const BYTE* c = e.cdb;
    // Command bytes are added for the 6 and 10 byte commands only; with another length the line
    // ends after the sense text.
    if (e.cdbLength == 6)
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " - cdb:%02X %02X %02X %02X %02X %02X", c[0],
                      c[1], c[2], c[3], c[4], c[5]);
    else if (e.cdbLength == 10)
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n),
                      " - cdb:%02X %02X %02X %02X %02X %02X %02X %02X %02X %02X", c[0], c[1], c[2], c[3], c[4], c[5],
                      c[6], c[7], c[8], c[9]);
    return CString(line);
}

// Same layout as the rows of the setup dialog but with a leading blank, so the two texts do not
// compare equal. Cut at 79 characters.
CString CRecorder::FormatRecorderText(const RECORDER_INFO& r)
{
    char text[80];
    std::snprintf(text, sizeof text, " %s (han:%d,id:%d,lun:%d)", r.modelName, r.adapter, r.target, r.lun);
    return CString(text);
}

// Sends the result of a command to the fitting message. Only the low word counts, and 1 means
// success and shows nothing.
void CRecorder::ReportStatus(DWORD dwResult, WORD wReport)
{
    const WORD status = LOWORD(dwResult);
    if (status == 1)
        return;
    // For a check condition wReport carries the sense key in its high byte and the code in its low
    // byte: 0x0311 is key 3, code 0x11.
    if (status == SS_ERR)
        ShowSenseError(static_cast<BYTE>(wReport >> 8), static_cast<BYTE>(wReport & 0xFF));
    else
        ShowAspiError(dwResult);
}

void CRecorder::ShowAspiError(DWORD dwStatus)
{
    const WORD status = LOWORD(dwStatus);
    // In ASPI, 0 is a request still pending and 1 one completed without error; neither is a
    // failure to show.
    if (status == 0 || status == 1)
        return;
    CString text;
    // The range is tested before the cast, because a status such as 0x0104 would otherwise be cut
    // to 0x04 and get the text of a different error.
    const UINT id = status <= 0xFF ? AspiStatusTextId(static_cast<BYTE>(status)) : 0;
    if (id) {
        text.LoadString(id);
    } else {
        text.LoadString(IDS_SRB_UNKNOWN_STATUS);
        char number[32];
        std::snprintf(number, sizeof number, " %02X (Hex)", status);
        text += number;
    }
    // The main window is disabled while the box is open, so that the user cannot start anything
    // else in it. The window handle is tested first, as the object may exist without a window.
    CWnd* pMain = m_pMainWnd && m_pMainWnd->GetSafeHwnd() ? m_pMainWnd : nullptr;
    if (pMain)
        pMain->EnableWindow(FALSE);
    AfxMessageBox(text, MB_OK | MB_ICONSTOP);
    if (pMain)
        pMain->EnableWindow(TRUE);
    ProcessWaitingMessages();
}

void CRecorder::ShowSenseError(BYTE bSenseKey, BYTE bAsc)
{
    // The first selected recorder decides which family's text is used. With none selected, type 0
    // leads GetSenseTextId to the generic table.
    const int type = m_nSelected > 0 ? m_selected[0].driverType : 0;
    CString text;
    text.LoadString(GetSenseTextId(type, bAsc));
    char addition[121];
    // Both numbers are shown in hexadecimal here, unlike the decimal sense key of FormatErrorLine.
    std::snprintf(addition, sizeof addition, "\n\n(Sense Key: %02XH  ASC: %02XH)", bSenseKey, bAsc);
    text += addition;
    CScsiMessageDlg dlg(m_pMainWnd);
    dlg.m_strText = text;
    dlg.DoModal();
    ProcessWaitingMessages();
}

// Message handlers can run inside this call, so a caller must not rely on window or recorder state
// staying the same across it.
void CRecorder::ProcessWaitingMessages()
{
    AfxPumpMessages();
}
