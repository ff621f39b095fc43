// Process hooks for the other areas of the platform layer (not for the system's code):
// whether a process of the device still runs (its pid together with its start time, so
// a pid that Linux gave to a new process is not taken for the old one), and, from the
// headers below, what /proc tells about a process and the device-wide process list.
#pragma once

#include <cstdint>

#include "Process/ProcStat.h"
#include "Process/ProcessList.h"

namespace Platform {

// Start time (clock ticks since boot) of a process, 0 when it is gone or a zombie.
uint64_t ProcessStartTime(uint32_t pid);
bool ProcessAlive(uint32_t pid, uint64_t startTime);
// While one lives on the calling thread, a process that the thread found alive within
// the last 2 ms counts as alive without asking the kernel again: key injection asks
// about its target's process for every message, and a label's keys follow each other
// closely. So a target that ends is noticed within 2 ms. Recheck() makes the next
// question ask again (a sender that waits for room in a queue must notice a receiver
// that ended).
class CRecentLivenessScope {
public:
  CRecentLivenessScope();
  ~CRecentLivenessScope();
  CRecentLivenessScope(const CRecentLivenessScope&) = delete;
  CRecentLivenessScope& operator=(const CRecentLivenessScope&) = delete;
  static void Recheck();
};

// The calling process's pid and start time, remembered (and forgotten again in a child
// after fork).
uint32_t OwnProcessId();
uint64_t OwnProcessStartTime();

}  // namespace Platform
