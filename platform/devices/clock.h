// The millisecond tick counter that the emulated devices and the manager wait on. It is the
// platform's replaceable tick clock, so that tests can run long waits at once.
#pragma once

#include <cstdint>

namespace vx::dev {

uint32_t TickCount();
// Milliseconds from `since` to now on the tick clock, across a wrap of the counter.
inline uint32_t TicksSince(uint32_t since) { return TickCount() - since; }

} // namespace vx::dev
