// Reads /proc/<pid>/stat for the process list and the reaper.
#include "Process/ProcStat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Platform::Process {

// Reads one line of process data from /proc and picks out the few fields the platform needs.
// ReadProcStat gives no value when the file can't be opened, is empty or has no ')'. ProcessRuns
// builds on it to decide whether an id still means the same living process.
std::optional<ProcStat> ReadProcStat(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  // One byte stays free for the terminating null that the string functions below rely on.
  const ssize_t got = read(fd, buffer, sizeof(buffer) - 1);
  close(fd);
  if (got <= 0) return std::nullopt;
  buffer[got] = 0;
  // The command name (field 2) may hold blanks and parentheses; the fields after it
  // follow its last ')'.
  const char* cursor = std::strrchr(buffer, ')');
  if (cursor == nullptr) return std::nullopt;
  ++cursor;
  ProcStat stat;
  // Counting starts at 3, the state, which follows the name. A line that ends early leaves the
  // remaining fields at zero.
  for (int field = 3; *cursor != 0 && field <= 22; ++field) {
    while (*cursor == ' ') ++cursor;
    if (*cursor == 0) break;
    switch (field) {
      case 3: stat.state = *cursor; break;
      case 4: stat.parentPid = static_cast<uint32_t>(std::strtoul(cursor, nullptr, 10)); break;
      case 20: stat.threads = static_cast<uint32_t>(std::strtoul(cursor, nullptr, 10)); break;
      case 22: stat.startTime = std::strtoull(cursor, nullptr, 10); break;
      default: break;
    }
    while (*cursor != ' ' && *cursor != 0) ++cursor;
  }
  return stat;
}

bool ProcessRuns(pid_t pid, uint64_t startTime) {
  const std::optional<ProcStat> stat = ReadProcStat(pid);
  if (!stat || stat->state == 'Z' || stat->state == 'X') return false;
  return stat->startTime == startTime;
}

}  // namespace Platform::Process
