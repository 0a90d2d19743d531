/*
 * Turns the status and sense bytes of failed SCSI commands into English messages and shows them in
 * a modal stop box. The lookups in copyerr go from a device type and a code to a string literal,
 * and the line builders join those texts into std::string results. The CRecorder and CReader
 * members at the end split a command's outcome: success is silent, a check with sense data goes to
 * the sense texts, and any other status goes to the ASPI texts. Both routes end in ShowStopBox,
 * which waits for the user, whereas FailedWritersText only builds its summary and leaves the
 * display to its caller.
 */
#include "copy/copyerrors.h"

#include "copy/sourcereader.h"
#include "copy/writerset.h"
#include "platform/classlib/gui/gui.h"

#include <cstdio>

namespace copyerr {

namespace {

// One row of a sense code table. The text is a string literal, so a pointer handed out by a lookup
// stays valid for the whole run and must not be freed.
struct AscText {
    BYTE asc;
    const char* text;
};

// Complete in itself: for types 1 and 2 WriterAscText does not go on to kCommonAsc, so a code
// missing here is reported as unknown. Several codes also mean something else in the common table:
// 0xC0 is "Unrecordable disc" here and "No barcode available" there.
const AscText kSonyAsc[] = {
    {0x00, "No reason."},
    {0x02, "Seek error"},
    {0x04, "Drive not ready"},
    {0x08, "Communication failure"},
    {0x09, "Track following error"},
    {0x11, "Unrecovered read error"},
    {0x17, "Recovered read data with retries"},
    {0x18, "Recovered read with ECC correction"},
    {0x20, "Invalid command"},
    {0x21, "Invalid block address"},
    {0x24, "Illegal field in command descriptor"},
    {0x25, "Invalid LUN"},
    {0x26, "Invalid field parameter list"},
    {0x28, "Medium changed"},
    {0x29, "Reset occurred"},
    {0x2A, "Mode parameter changed"},
    {0x3A, "Medium not present"},
    {0x40, "Diagnostic failure"},
    {0x43, "Message error"},
    {0x44, "Internal controller error"},
    {0x45, "Select/Reselect failure"},
    {0x47, "SCSI parity error"},
    {0x48, "Error message received"},
    {0x49, "Invalid message error"},
    {0x4E, "Overlapped command attempted"},
    {0x53, "Medium load or eject failed"},
    {0x57, "Unable to read TOC, PMA, or SUBCODE"},
    {0x63, "End of user area encountered on this track"},
    {0x64, "Illegal mode for this track"},
    {0x80, "Write complete"},
    {0x81, "Logical unit is reserved"},
    {0x85, "Audio address not valid"},
    {0x88, "Illegal cue sheet"},
    {0x89, "Inappropriate command"},
    {0xB6, "Media load failed"},
    {0xB9, "Audio play aborted"},
    {0xBF, "Buffer overflow"},
    {0xC0, "Unrecordable disc"},
    {0xC1, "Illegal track status"},
    {0xC2, "Reserved track present"},
    {0xC3, "Buffer data size error"},
    {0xC4, "Illegal reserved track"},
    {0xC5, "Buffer under run"},
    {0xC6, "Invalid block encountered"},
    {0xC7, "Disc style mismatch"},
    {0xC8, "No Table-Of-Contents (TOC)"},
    {0xC9, "Illegal block length"},
    {0xCA, "Power calibration error"},
    {0xCB, "Write error"},
    {0xCC, "Not enough disc space"},
    {0xCD, "No track present"},
    {0xCE, "Unrecoverable track discripter "},
    {0xCF, "Damaged track present"},
    {0xD0, "PMA area full"},
    {0xD1, "PCA area full"},
    {0xD2, "Too small writable area"},
    {0xD3, "No bar code"},
    {0xD4, "Exit from pseudo track at once recording"},
};

// Searched before kCommonAsc for types 3 and 4, so it holds just the additions; a code not listed
// here still gets its common text.
const AscText kYamahaAsc[] = {
    {0x32, "Uncorrectable error in the recorded data."},
    {0x33, "The drive couldn't read the ATIP code from the disc, possibly caused by dirt or dust on the medium."},
    {0xB7, "The current command was aborted by an abort message from the initiator."},
    {0xB8, "The drive is now writing lead-in with Disc at once mode."},
    {0xBF, "Buffer overflow"},
    {0xE0, "Laser in optical pick up exhaust its power."},
    {0xE1, "Tracking or focus adjustment failure."},
};

// Searched first for types 9 and 10. A row here hides the common one with the same code, as 0x83
// does: a fatal error here, prevented medium removal there.
const AscText kRicohAsc[] = {
    {0x02, "Seek error"},
    {0x0C, "Writing failed (The cause is not reported)."},
    {0x2A, "The mode parameter was changed."},
    {0x37, "Data in Parameter is rounded."},
    {0x48, "Error message received"},
    {0x83, "Fatal Error occurred. This condition will be reset by SCSI Reset or Power Off/On."},
    {0x90, "The number of interruption from Syscon in Read/Write is too much."},
    {0xB7, "The current command was aborted by an abort message from the initiator."},
    {0xB9, "Audio Play is aborted."},
};

// The fallback for every writer type except 1 and 2, including types that have no table of their
// own, and the main table for the source reader.
const AscText kCommonAsc[] = {
    {0x00, "No reason."},
    {0x03, "Tray out"},
    {0x04, "Drive not ready"},
    {0x08, "Communication failure"},
    {0x09, "Track following error"},
    {0x11, "Unrecovered read error"},
    {0x15, "Positioning error"},
    {0x17, "Recovered read data with retries"},
    {0x18, "Recovered read with ECC correction"},
    {0x1A, "Parameter list length error"},
    {0x20, "Invalid command"},
    {0x21, "Invalid block address"},
    {0x24, "Illegal field in command descriptor"},
    {0x25, "Invalid LUN"},
    {0x26, "Invalid field parameter list"},
    {0x28, "Medium changed"},
    {0x29, "Reset occurred"},
    {0x2C, "Command sequence error"},
    {0x30, "Unknown medium format"},
    {0x31, "Medium format corrupted"},
    {0x34, "Absorption control error"},
    {0x3A, "Medium not present"},
    {0x3D, "Invalid bits in identify message"},
    {0x40, "Diagnostic failure"},
    {0x42, "Power-on or self-test failure"},
    {0x44, "Internal controller error"},
    {0x47, "SCSI parity error"},
    {0x50, "Write append error"},
    {0x53, "Medium load or eject failed"},
    {0x57, "Unable to read TOC, PMA, or SUBCODE"},
    {0x5A, "Operator medium removal request"},
    {0x63, "End of user area encountered on this track"},
    {0x64, "Illegal mode for this track"},
    {0x65, "Verify failed"},
    {0x81, "Illegal track"},
    {0x82, "Command now not valid"},
    {0x83, "Medium removal is prevented"},
    {0xA0, "Stopped on non-data block"},
    {0xA1, "Invalid start address"},
    {0xA2, "Attempt to across track-boundary"},
    {0xA3, "Illegal medium"},
    {0xA4, "Disc write-protected"},
    {0xA5, "Application code conflit"},
    {0xA6, "Illegal block size for command"},
    {0xA7, "Block size conflit"},
    {0xA8, "Illegal transfer length"},
    {0xA9, "Request for fixation failed"},
    {0xAA, "End of medium reached"},
    {0xAB, "Illegal track number"},
    {0xAC, "Data track length error"},
    {0xAD, "Buffer under run"},
    {0xAE, "Illegal track mode"},
    {0xAF, "OPC error"},
    {0xB0, "Calibration area almost full"},
    {0xB1, "Current program area empty"},
    {0xB2, "No EFM at search address"},
    {0xB3, "Link area encountered"},
    {0xB4, "Calibration area full"},
    {0xB5, "Dummy blocks added"},
    {0xB6, "Block size format conflict"},
    {0xC0, "No barcode available"},
    {0xC1, "Barcode reading error"},
    {0xD0, "Recovery needed"},
    {0xD1, "Cannot recover from track"},
    {0xD2, "Cannot recover from program memory area"},
    {0xD3, "Cannot recover from Leadin area"},
    {0xD4, "Cannot recover from Leadout area"},
    {0xD5, "Cannot recover from Optical Power Calibration Area"},
    {0xD6, "EEPROM failure"},
};

const char kUnknownAsc[] = "Unknown additional sense code";
const char kUnknownKey[] = "Unknown SCSI error";

// Linear search in which the first matching row wins. The array is taken by reference so that its
// length is deduced, and rows can be added without updating a count. Null means "not listed",
// which lets the caller try another table or pick its own fallback text.
template <size_t N>
const char* Find(const AscText (&table)[N], BYTE asc)
{
    for (const auto& e : table)
        if (e.asc == asc)
            return e.text;
    return nullptr;
}

// Tries the exact rows first, then whole ranges of codes, and returns null so that the caller can
// go on to the common table. The ranges hide common rows: 0xC1 gives the Syscon text, not "Barcode
// reading error". The codes 0xD0 to 0xDF lie in no range, so 0xD0 still ends as "Recovery needed".
const char* RicohAsc(BYTE asc)
{
    if (const char* t = Find(kRicohAsc, asc))
        return t;
    if (asc >= 0xC0 && asc <= 0xCF)
        return "Illegal Error Code is come from Syscon.";
    if (asc >= 0xE0 && asc <= 0xEF)
        return "The SCSI-LSI status contains an error.";
    if (asc >= 0xF0)
        return "Data buffer operation failed.";
    return nullptr;
}

} // namespace

// Has no text for 0 and 1, which are not failures; ShowAspiError drops them before calling. A
// status without a case keeps its number in the message, so 0x83 ends in "Status: 83 (Hex)".
std::string AspiStatusText(WORD status)
{
    switch (status) {
    case 0x02: return "SCSI Request Block aborted.";
    case 0x03: return "Unable to abort SCSI Request Block.";
    case 0x04: return "SCSI Request Block completed with error.";
    case 0x80: return "Invalid ASPI command.";
    case 0x81: return "Invalid host adapter number.";
    case 0x82: return "SCSI device not installed.";
    case 0xE0: return "Invalid parameter set in SCSI Request Block.";
    case 0xE4: return "ASPI for windows failed to initialize.";
    case 0xE5: return "No resources available to execute SCSI command.";
    case 0xE6: return "Buffer size too big to handle!";
    default: break;
    }
    // Large enough for any WORD: a space, up to four hex digits, " (Hex)" and the terminator take
    // 12 bytes.
    char hex[16];
    std::snprintf(hex, sizeof hex, " %02X (Hex)", static_cast<unsigned>(status));
    return std::string("Unknown SCSI Request Block Status:") + hex;
}

// Returns null for a key without a text, such as 0x07, rather than a default string, because
// ReaderSenseLine must know the key was unknown in order to append its number. Callers have to
// check before building a string from it.
const char* SenseKeyText(BYTE key)
{
    switch (key) {
    case 0x00: return "No sense";
    case 0x01: return "Recovered error";
    case 0x02: return "Not ready";
    case 0x03: return "Medium error";
    case 0x04: return "Hardware error";
    case 0x05: return "Illegal request";
    case 0x06: return "Unit attention";
    case 0x08: return "Blank check";
    case 0x09: return "Vendor specific error";
    case 0x0B: return "Aborted command";
    case 0x0D: return "Volume overflow";
    case 0x0E: return "Miscompare";
    default: return nullptr;
    }
}

// Never returns null. The type selects the table searched first, and what is not found there is
// looked up in kCommonAsc, except for types 1 and 2.
const char* WriterAscText(int type, BYTE asc)
{
    const char* t = nullptr;
    switch (type) {
    // Returns at once instead of breaking, which keeps the common table out: 0x30 on type 1 is
    // unknown, while on type 3 it is "Unknown medium format".
    case 1: case 2: t = Find(kSonyAsc, asc); return t ? t : kUnknownAsc;
    case 3: case 4: t = Find(kYamahaAsc, asc); break;
    case 9: case 10: t = RicohAsc(asc); break;
    default: break;
    }
    if (!t)
        t = Find(kCommonAsc, asc);
    return t ? t : kUnknownAsc;
}

// Never returns null. Two codes are settled before the common table is asked: 0x00 counts as
// unknown here, where the table would say "No reason.", and 0x84 has no row there.
const char* ReaderAscText(BYTE asc)
{
    if (asc == 0x00)
        return kUnknownAsc;
    if (asc == 0x84)
        return "Tray out";
    const char* t = Find(kCommonAsc, asc);
    return t ? t : kUnknownAsc;
}

// Type 3 with key 0x03 and code 0x11 gives "Medium error; Unrecovered read error."
std::string WriterSenseLine(int type, BYTE key, BYTE asc)
{
    const char* k = SenseKeyText(key);
    return std::string(k ? k : kUnknownKey) + "; " + WriterAscText(type, asc) + ".";
}

// Returns an empty string when no writer failed, so the caller can use that as the test for
// showing anything. Writers are numbered from 1 by their place in the set: if only the second of
// three failed, the text lists "CD Writer 2" and adds that the other copies were completed. That
// sentence is left out when all of them failed.
std::string FailedWritersText(const CRecorder& rec)
{
    std::string failed;
    bool othersDone = false;
    for (int i = 0; i < rec.GetCount(); ++i) {
        if (!rec.IsFailed(i)) {
            othersDone = true;
            continue;
        }
        const WRITER_INFO& w = rec.Writer(i);
        char line[128];
        std::snprintf(line, sizeof line, "CD Writer %d: %s (han:%d,id:%d,lun:%d)\n", i + 1, w.szModelName, w.bAdapter,
                      w.bTarget, w.bLun);
        failed += line;
    }
    if (failed.empty())
        return failed;
    return "Disc copy failed for:\n" + failed +
           (othersDone ? "The copies of the other CD Writers were completed.\n" : "") +
           "\nPlease view the Log file for more details.";
}

// Unlike the writer's line it ends without a full stop, and for an unknown key it appends the
// key's number, not the additional code: key 0x07 with code 0x3A gives "Unknown SCSI error; Medium
// not present 07 (Hex)".
std::string ReaderSenseLine(BYTE key, BYTE asc)
{
    const char* k = SenseKeyText(key);
    std::string s = std::string(k ? k : kUnknownKey) + "; " + ReaderAscText(asc);
    if (!k) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " %02X (Hex)", static_cast<unsigned>(key));
        s += hex;
    }
    return s;
}

// Returns only after the user has closed the box. The main window is disabled meanwhile so that it
// takes no input while the box's message loop runs, and is enabled again afterwards. Without a
// main window the box is still shown.
void ShowStopBox(const std::string& text)
{
    CWnd* main = AfxGetMainWnd();
    if (main)
        main->EnableWindow(FALSE);
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONHAND);
    if (main)
        main->EnableWindow(TRUE);
}

} // namespace copyerr

// ---------------------------------------------------------------------------------------------
// The writer set's message operations.

void CRecorder::ReportStatus(int type, WORD status, WORD senseCode)
{
    if (status == SS_COMP)
        return;
    // The sense code packs the key in the high byte and the additional code in the low one: 0x0311
    // is key 0x03, code 0x11. It is looked at only for SS_ERR; any other status is explained by
    // its own number.
    if (status == SS_ERR)
        ShowSenseError(type, static_cast<BYTE>(senseCode >> 8), static_cast<BYTE>(senseCode & 0xFF));
    else
        ShowAspiError(status);
}

void CRecorder::ShowAspiError(WORD status)
{
    // In ASPI, 0 means still pending and 1 completed without error, so neither brings up a box.
    // The source reader's ASPI errors pass through this check too.
    if (status == 0 || status == 1)
        return;
    copyerr::ShowStopBox(copyerr::AspiStatusText(status));
}

void CRecorder::ShowSenseError(int type, BYTE senseKey, BYTE asc)
{
    // Must hold the 256 bytes that FormatSenseText assumes.
    char line[256];
    copyerr::ShowStopBox(std::string("CD-Recorder: ") + FormatSenseText(line, type, senseKey, asc));
}

// The caller's buffer must have room for at least 256 bytes, since no size is passed; longer text
// is cut and still terminated. Returning the buffer lets the call stand inside an expression.
char* CRecorder::FormatSenseText(char* out, int type, BYTE senseKey, BYTE asc)
{
    const std::string s = copyerr::WriterSenseLine(type, senseKey, asc);
    std::snprintf(out, 256, "%s", s.c_str());
    return out;
}

const char* CRecorder::GetSenseText(int type, BYTE asc)
{
    return copyerr::WriterAscText(type, asc);
}

// ---------------------------------------------------------------------------------------------
// The source reader's.

void CReader::ReportSourceStatus(const SRB_ExecSCSICmd* srb)
{
    const BYTE status = AspiGetStatus(srb);
    if (status == SS_COMP)
        return;
    // In fixed-format sense data the key is the low four bits of byte 2, and the bits above it are
    // flags, so 0x23 must be masked to give key 0x03. Byte 12 is the additional sense code. The
    // area is read only for SS_ERR, as other statuses do not announce sense data.
    if (status == SS_ERR)
        ShowSourceSenseError(srb->SenseArea[2] & 0x0F, srb->SenseArea[12]);
    else
        ShowSourceAspiError(status);
}

void CReader::ShowSourceAspiError(WORD status)
{
    CRecorder::ShowAspiError(status);
}

void CReader::ShowSourceSenseError(BYTE senseKey, BYTE asc)
{
    // Names the drive from m_source, so the box can be told apart from a writer's. An overlong
    // name is cut to fit the buffer.
    char head[128];
    std::snprintf(head, sizeof head, "CD Drive: %s %s (han:%d,id:%d,lun:%d)\n", m_source.szVendor, m_source.szProduct,
                  m_source.bAdapter, m_source.bTarget, m_source.bLun);
    // Gives the raw codes under the text, so that even an unknown error can be identified: key
    // 0x03 with code 0x11 shows as "(Sense Key: 03H  ASC: 11H)".
    char tail[64];
    std::snprintf(tail, sizeof tail, "\n\n(Sense Key: %02XH  ASC: %02XH)", senseKey, asc);
    copyerr::ShowStopBox(head + FormatSourceSenseText(senseKey, asc) + tail);
}

std::string CReader::FormatSourceSenseText(BYTE senseKey, BYTE asc)
{
    return copyerr::ReaderSenseLine(senseKey, asc);
}
