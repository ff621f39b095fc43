// Whether a recorded process still runs: its pid and its start time from /proc.
#include "Process/ProcessLiveness.h"

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <optional>

#include "Process/ProcStat.h"

namespace Platform {

uint64_t ProcessStartTime(uint32_t pid) {
  const std::optional<Process::ProcStat> stat = Process::ReadProcStat(static_cast<pid_t>(pid));
  if (!stat || stat->state == 'Z' || stat->state == 'X') return 0;
  return stat->startTime;
}

namespace {

// Posting and foreground queries ask about the same few processes over and over, under
// the window lock; reading /proc each time made typing slow. The start-time check is
// remembered per thread for a short while; whether the pid exists at all is still asked
// every time, so a process that ended and was reaped counts as gone at once.
constexpr int64_t kAliveCacheMs = 100;

struct AliveEntry {
  uint32_t pid;
  uint64_t startTime;
  int64_t checkedMs;
  uint64_t confirmedInScope;  // the CProcessCheckOnce scope that found it alive, 0 for none
};

// The calling thread's CProcessCheckOnce scopes: how deep they nest and the number of
// the outermost one (0 while none is open).
struct CheckOnceScopes {
  int depth = 0;
  uint64_t current = 0;
  uint64_t next = 1;
};
thread_local CheckOnceScopes t_scopes;

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool CheckAlive(uint32_t pid, uint64_t startTime) {
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  return ProcessStartTime(pid) == startTime;
}

// The calling process's own pid and start time, forgotten in a child after fork.
std::atomic<uint32_t> g_ownPid{0};
std::atomic<uint64_t> g_ownStartTime{0};

void ForgetOwnProcess() {
  g_ownPid.store(0, std::memory_order_relaxed);
  g_ownStartTime.store(0, std::memory_order_relaxed);
}

uint32_t OwnPid() {
  uint32_t pid = g_ownPid.load(std::memory_order_acquire);
  if (pid == 0) {
    static const int registered = pthread_atfork(nullptr, nullptr, ForgetOwnProcess);
    (void)registered;
    pid = static_cast<uint32_t>(getpid());
    g_ownStartTime.store(ProcessStartTime(pid), std::memory_order_relaxed);
    g_ownPid.store(pid, std::memory_order_release);
  }
  return pid;
}

} // namespace

CProcessCheckOnce::CProcessCheckOnce() {
  if (t_scopes.depth++ == 0) t_scopes.current = t_scopes.next++;
}

CProcessCheckOnce::~CProcessCheckOnce() {
  if (--t_scopes.depth == 0) t_scopes.current = 0;
}

void CProcessCheckOnce::Recheck() {
  if (t_scopes.depth > 0) t_scopes.current = t_scopes.next++;
}

uint32_t OwnProcessId() { return OwnPid(); }

uint64_t OwnProcessStartTime() {
  OwnPid();
  return g_ownStartTime.load(std::memory_order_relaxed);
}

bool ProcessAlive(uint32_t pid, uint64_t startTime) {
  if (pid == 0) return false;
  if (pid == OwnPid()) return g_ownStartTime.load(std::memory_order_relaxed) == startTime;
  static thread_local AliveEntry cache[8] = {};
  AliveEntry& entry = cache[pid % 8];
  const bool known = entry.pid == pid && entry.startTime == startTime;
  if (known && t_scopes.current != 0 && entry.confirmedInScope == t_scopes.current) return true;
  const int64_t now = NowMs();
  if (known && now - entry.checkedMs < kAliveCacheMs) {
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  } else {
    if (!CheckAlive(pid, startTime)) return false;
    entry = AliveEntry{pid, startTime, now, 0};
  }
  entry.confirmedInScope = t_scopes.current;
  return true;
}

} // namespace Platform
