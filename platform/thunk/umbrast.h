// The 16-bit reader library's stand-in: its thunk block, found by name by ThunkConnect32.
#pragma once

#include "platform/thunk/thunk.h"

extern "C" THUNK_EXPORT THUNKDATA16 thk_ThunkData16;
