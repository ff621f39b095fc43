// Reads a process's start time from /proc to tell whether a recorded process still runs.
#include "Windows/ProcessLiveness.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Platform::Windows {

uint64_t ProcessStartTime(uint32_t pid) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%u/stat", pid);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[1024];
  const ssize_t got = read(fd, buffer, sizeof(buffer) - 1);
  close(fd);
  if (got <= 0) return 0;
  buffer[got] = 0;
  // The command name may hold blanks and parentheses; the fields follow the last ')'.
  const char* cursor = std::strrchr(buffer, ')');
  if (cursor == nullptr) return 0;
  ++cursor;
  char state = 0;
  int field = 2;  // field 2 is the command name
  while (*cursor != 0) {
    while (*cursor == ' ') ++cursor;
    if (*cursor == 0) break;
    ++field;
    if (field == 3) state = *cursor;
    if (field == 22) {
      if (state == 'Z' || state == 'X') return 0;
      return std::strtoull(cursor, nullptr, 10);
    }
    while (*cursor != ' ' && *cursor != 0) ++cursor;
  }
  return 0;
}

bool ProcessAlive(uint32_t pid, uint64_t startTime) {
  if (pid == 0) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  return ProcessStartTime(pid) == startTime;
}

} // namespace Platform::Windows
