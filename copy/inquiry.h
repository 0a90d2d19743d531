// The walk both device lists of the copy program make: every target 0 to 6 of every host
// adapter, logical unit 0, asked for its standard INQUIRY data.
#pragma once

#include "platform/win32/wintypes.h"

#include <cstddef>
#include <functional>

// `take` gets each target that answered (44 bytes of INQUIRY data) and answers false to stop.
// The manager's support information comes back; nothing is asked unless its status is 1.
DWORD InquireTargets(const std::function<bool(BYTE ha, BYTE target, const BYTE* inquiry)>& take);

// An INQUIRY string field: n bytes with their trailing blanks turned into terminators.
void CopyInquiryField(char* out, size_t size, const BYTE* from, size_t n);
