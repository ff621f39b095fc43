// The reaper thread of CreateProcessW's children.
#include "Process/CChildReaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "Kernel/KernelHooks.h"
#include "Process/PlatformProcess.h"
#include "Process/ProcessList.h"

namespace Platform::Process {
namespace {

// Collects ended children on one background thread and passes their exit codes on. Watch starts
// the thread if needed, adds the child to m_children and writes to an eventfd. Run then copies the
// list under m_lock, polls the copy without the lock, and lets TryCollect record the code and
// unlist the process. Collected children leave m_children under the lock again.
constexpr int kPollIntervalMs = 50;

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

uint32_t ExitCodeFromStatus(int status) {
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return kExitCodeSignalBase + static_cast<uint32_t>(WTERMSIG(status));
  return kExitCodeUnknown;
}

CChildReaper& CChildReaper::Instance() {
  static CChildReaper reaper;
  return reaper;
}

CChildReaper::~CChildReaper() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stop = true;
  }
  if (m_thread.joinable()) {
    // The lock is released by now, because Run needs it to see m_stop; joining while holding it
    // would deadlock.
    if (m_owner == getpid()) {
      Wake();
      m_thread.join();
    } else {
      m_thread.detach();  // a child made by fork has no such thread
    }
  }
  for (const Child& child : m_children)
    if (child.pidfd >= 0) close(child.pidfd);
  if (m_wakeFd >= 0) close(m_wakeFd);
}

bool CChildReaper::StartLocked() {
  // After fork the copied thread object still looks joinable though no thread runs, so the owner's
  // pid decides.
  if (m_thread.joinable() && m_owner == getpid()) return true;
  if (m_owner != 0 && m_owner != getpid()) {
    // Made by fork: the thread and the children belong to the parent.
    m_thread.detach();
    // Closes only this process's copies; the parent's descriptors stay open.
    for (const Child& child : m_children)
      if (child.pidfd >= 0) close(child.pidfd);
    m_children.clear();
    if (m_wakeFd >= 0) close(m_wakeFd);
    m_wakeFd = -1;
  }
  if (m_stop) return false;
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) return false;
  m_owner = getpid();
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    close(m_wakeFd);
    m_wakeFd = -1;
    // Back to 0, or a later fork would take the branch above and detach a thread that never
    // started, which throws.
    m_owner = 0;
    return false;
  }
  return true;
}

bool CChildReaper::Watch(pid_t pid, uint64_t startTime) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!StartLocked()) return false;
    m_children.push_back(Child{pid, startTime, OpenPidfd(pid)});
  }
  // The thread may be in a poll without timeout on the old list and must wake to include this
  // child.
  Wake();
  return true;
}

void CChildReaper::Wake() {
  if (m_wakeFd < 0) return;
  const uint64_t one = 1;
  ssize_t ignored = write(m_wakeFd, &one, sizeof(one));
  (void)ignored;
}

bool CChildReaper::TryCollect(const Child& child) {
  // Must start zeroed: with WNOHANG, an si_pid of 0 is what marks a child that still runs.
  siginfo_t info{};
  int result;
  do {
    result = waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG);
  } while (result < 0 && errno == EINTR);
  uint32_t code = kExitCodeUnknown;
  if (result == 0) {
    if (info.si_pid == 0) return false;  // still runs
    if (info.si_code == CLD_EXITED) {
      code = static_cast<uint32_t>(info.si_status) & 0xFFu;
    } else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
      code = kExitCodeSignalBase + static_cast<uint32_t>(info.si_status);
    }
  } else if (errno != ECHILD) {
    return false;
  }
  // ECHILD: collected elsewhere (the program's own waitpid, or SIGCHLD ignored); the
  // code the child recorded for itself still counts.
  MarkProcessEnded(static_cast<DWORD>(child.pid), code);
  // The pid may be reused once the child is collected, so the start time goes along to identify
  // the process.
  RemoveProcess(static_cast<uint32_t>(child.pid), child.startTime);
  return true;
}

void CChildReaper::Run() {
  std::vector<pollfd> fds;
  std::vector<Child> watched;
  for (;;) {
    bool polled = false;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_stop) return;
      // Polling a copy leaves Watch free to add children meanwhile. The copied descriptors stay
      // valid because this thread closes them itself, after the poll.
      watched = m_children;
    }
    fds.clear();
    fds.push_back(pollfd{m_wakeFd, POLLIN, 0});
    for (const Child& child : watched) {
      if (child.pidfd >= 0) {
        fds.push_back(pollfd{child.pidfd, POLLIN, 0});
      } else {
        polled = true;
      }
    }
    const int ready = poll(fds.data(), fds.size(), polled ? kPollIntervalMs : -1);
    if (ready < 0 && errno != EINTR) {
      std::perror("process reaper: poll");
      return;
    }
    if (fds[0].revents != 0) {
      uint64_t count = 0;
      ssize_t ignored = read(m_wakeFd, &count, sizeof(count));
      (void)ignored;
    }
    std::vector<pid_t> collected;
    size_t next = 1;
    for (const Child& child : watched) {
      bool look = child.pidfd < 0;
      // Entry 0 is the wake descriptor, and next advances only for children with a pidfd, as when
      // fds was filled. For pidfds 7, -1, 9 the first uses fds[1] and the third fds[2].
      if (child.pidfd >= 0) look = fds[next++].revents != 0;
      if (look && TryCollect(child)) collected.push_back(child.pid);
    }
    if (collected.empty()) continue;
    std::lock_guard<std::mutex> guard(m_lock);
    for (pid_t pid : collected) {
      // Erases by pid, since Watch may have added children after the copy was taken.
      for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->pid != pid) continue;
        if (it->pidfd >= 0) close(it->pidfd);
        m_children.erase(it);
        break;
      }
    }
  }
}

}  // namespace Platform::Process
