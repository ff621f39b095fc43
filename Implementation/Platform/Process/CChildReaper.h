// Collects the children that CreateProcessW started as they end, so none stays a
// zombie, and signals each one's process object with the exit code it gave.
//
// One thread per process, started with the first child. It waits on a pidfd per child
// (a child whose pidfd cannot be opened is looked at every 50 ms) and collects only
// its own children by pid, so the program's own waitpid and signal handling are left
// alone. The object that owns the thread (a static of the platform library) stops and
// joins it when the process exits.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform::Process {

class CChildReaper {
public:
  static CChildReaper& Instance();

  // Watches pid, a child of this process that started at startTime. FALSE when the
  // reaper thread cannot run (the caller then collects the child itself).
  bool Watch(pid_t pid, uint64_t startTime);

  CChildReaper(const CChildReaper&) = delete;
  CChildReaper& operator=(const CChildReaper&) = delete;
  ~CChildReaper();

private:
  struct Child {
    pid_t pid;
    uint64_t startTime;
    int pidfd;  // -1: polled
  };

  CChildReaper() = default;
  bool StartLocked();
  void Run();
  void Wake();
  // Collects child when it has ended; true then.
  static bool TryCollect(const Child& child);

  std::mutex m_lock;
  std::vector<Child> m_children;
  int m_wakeFd = -1;
  bool m_stop = false;
  pid_t m_owner = 0;  // the process whose thread this is
  std::thread m_thread;
};

// The exit code for a wait status of waitpid.
uint32_t ExitCodeFromStatus(int status);

}  // namespace Platform::Process
