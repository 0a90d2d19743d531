// What the copy program tells about a failed writer or source command: the texts by request
// status, sense key and additional sense code (by writer family), and the boxes that show them.
// The copy log prints the same sense lines.
#pragma once

#include "copy/copytypes.h"

#include <string>

class CRecorder;

namespace copyerr {

// The text of a request status other than 0 and 1 ("Unknown SCSI Request Block Status: 05 (Hex)").
std::string AspiStatusText(WORD status);
// The sense key's text; null for a key without one.
const char* SenseKeyText(BYTE senseKey);
// The writer's text of an additional sense code, by driver type.
const char* WriterAscText(int driverType, BYTE asc);
// The source reader's text of an additional sense code.
const char* ReaderAscText(BYTE asc);

// A writer's one-line sense text: "Medium error; Unknown medium format.".
std::string WriterSenseLine(int driverType, BYTE senseKey, BYTE asc);
// The reader's: "Medium error; Unknown medium format" (no final full stop; an unknown key adds
// " 07 (Hex)").
std::string ReaderSenseLine(BYTE senseKey, BYTE asc);

// What a copy in which some writers failed tells: those writers, named as the log names them,
// and whether the others' copies were completed. Empty when no writer of the set failed.
std::string FailedWritersText(const CRecorder& writers);

// A box with the stop icon; the main window is disabled while it is up.
void ShowStopBox(const std::string& text);

} // namespace copyerr
