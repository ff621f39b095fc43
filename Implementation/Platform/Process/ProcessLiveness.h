// Whether a process of the device still runs: its pid together with its start time, so
// a pid that Linux gave to a new process is not taken for the old one.
#pragma once

#include <cstdint>

namespace Platform {

// Start time (clock ticks since boot) of a process, 0 when it is gone or a zombie.
uint64_t ProcessStartTime(uint32_t pid);
bool ProcessAlive(uint32_t pid, uint64_t startTime);
// The calling process's pid and start time, remembered (and forgotten again in a child
// after fork).
uint32_t OwnProcessId();
uint64_t OwnProcessStartTime();

} // namespace Platform
