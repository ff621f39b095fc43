// Whether a process of the device still runs: its pid together with its start time, so
// a pid that Linux gave to a new process is not taken for the old one.
#pragma once

#include <cstdint>

namespace Platform {

// Start time (clock ticks since boot) of a process, 0 when it is gone or a zombie.
uint64_t ProcessStartTime(uint32_t pid);
bool ProcessAlive(uint32_t pid, uint64_t startTime);
// While one lives on the calling thread, a process that the thread found alive since
// the outermost one opened counts as alive without asking again: one key event asks
// about its target's process several times. Recheck() makes the next question ask
// again (a sender that waits for room in a queue must notice a receiver that ended).
class CProcessCheckOnce {
public:
  CProcessCheckOnce();
  ~CProcessCheckOnce();
  CProcessCheckOnce(const CProcessCheckOnce&) = delete;
  CProcessCheckOnce& operator=(const CProcessCheckOnce&) = delete;
  static void Recheck();
};

// The calling process's pid and start time, remembered (and forgotten again in a child
// after fork).
uint32_t OwnProcessId();
uint64_t OwnProcessStartTime();

} // namespace Platform
