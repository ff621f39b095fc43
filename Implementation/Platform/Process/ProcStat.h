// What /proc tells about a host process: its parent, state, thread count and start
// time. The start time tells a process apart from a later one that reuses its id.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace Platform::Process {

struct ProcStat {
  uint32_t parentPid = 0;
  char state = 0;  // 'R', 'S', 'Z' (ended, not yet collected), ...
  uint32_t threads = 0;
  uint64_t startTime = 0;  // clock ticks since boot
};

// Nullopt when there is no such process.
std::optional<ProcStat> ReadProcStat(pid_t pid);

// Whether the process pid still runs and is the one that started at startTime.
// A process that has ended but is not yet collected counts as ended.
bool ProcessRuns(pid_t pid, uint64_t startTime);

}  // namespace Platform::Process
