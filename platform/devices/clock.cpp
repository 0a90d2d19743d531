/*
 * Passes on GetTickCount, a 32-bit millisecond count that wraps after about 49.7 days.
 */
#include "platform/devices/clock.h"
#include "platform/win32/wintime.h"

namespace vx::dev {

uint32_t TickCount()
{
    return GetTickCount();
}

} // namespace vx::dev
