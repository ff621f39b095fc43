// Whether a recorded process still runs: its pid and its start time from /proc.
#include "Process/ProcessHooks.h"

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
  int64_t confirmedUs;  // when the kernel last said the process exists
};

// Inside CRecentLivenessScope a process confirmed within this time counts as alive
// without asking the kernel: typing a label asks about its target a few hundred times.
constexpr int64_t kRecentLivenessUs = 2000;

// The calling thread's CRecentLivenessScope objects: how deep they nest, and the time
// before which no answer counts (set by Recheck).
struct RecentLivenessScopes {
  int depth = 0;
  int64_t notBeforeUs = 0;
};
thread_local RecentLivenessScopes t_scopes;

int64_t NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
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

}  // namespace

CRecentLivenessScope::CRecentLivenessScope() { ++t_scopes.depth; }

CRecentLivenessScope::~CRecentLivenessScope() { --t_scopes.depth; }

void CRecentLivenessScope::Recheck() { t_scopes.notBeforeUs = NowUs() + 1; }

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
  const int64_t nowUs = NowUs();
  if (known && t_scopes.depth > 0 && entry.confirmedUs >= t_scopes.notBeforeUs &&
      nowUs - entry.confirmedUs < kRecentLivenessUs)
    return true;
  const int64_t now = nowUs / 1000;
  if (known && now - entry.checkedMs < kAliveCacheMs) {
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  } else {
    if (!CheckAlive(pid, startTime)) return false;
    entry = AliveEntry{pid, startTime, now, 0};
  }
  entry.confirmedUs = nowUs;
  return true;
}

}  // namespace Platform
