// The exports that an installer calls. Each takes three arguments and returns an int; an owner
// window handle may be that of any window of the calling process, or null.
#pragma once

#define WELMOTTE_EXPORT extern "C" __attribute__((visibility("default")))

// 1 when "Enum\SCSI" could be opened, else 0.
WELMOTTE_EXPORT int EnableCdromAutoNotify(int unused1, int enable, int unused2);

namespace welmotte {
// The licence agreement, one line per entry (each ending in CR LF), ended by a null entry.
extern const char* const g_agreementText[];
} // namespace welmotte
