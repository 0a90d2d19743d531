// What tests see of the ASPI manager beyond its two calls. The devices behind it are reached
// through vx::dev::ProcessBus() (platform/devices/bus.h): their command logs, fault scripts and
// trays.
#pragma once

#include <cstddef>

namespace vx::aspi {

// Requests the manager still holds: posted ones not yet completed, delayed and hung ones.
size_t PendingRequests();
// Waits, at most `ms` real milliseconds, until every completion that is due has been delivered
// (statuses written, completion routines returned). Hung and not yet due requests stay.
bool WaitCompletions(unsigned ms);

} // namespace vx::aspi
