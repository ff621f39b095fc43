// The calling thread's message queue: made on first use, given back with the thread's
// windows when the thread ends.
#include <unistd.h>

#include "Kernel/KernelHooks.h"
#include "Process/ProcessHooks.h"
#include "Windows/LocalWindows.h"
#include "Windows/WindowsInternal.h"

namespace Platform::Windows {
namespace {

struct CThreadQueue {
  int slot = -1;
  uint32_t pid = 0;  // a child made by fork does not own its parent's queue

  ~CThreadQueue() { Release(); }

  bool Valid() const { return slot >= 0 && pid == OwnProcessId(); }

  void Release() {
    if (!Valid()) return;
    CWindowTable* table = CWindowTable::Get();
    if (table == nullptr) return;
    const uint32_t tid = CurrentTid();
    for (uint32_t handle : CLocalWindows::Instance().WindowsOf(tid)) CLocalWindows::Instance().Remove(handle);
    CWakeList wake;
    uint32_t previous = 0;
    uint32_t current = 0;
    {
      CWindowLock lock(*table);
      previous = table->Shared().foreground;
      if (table->Shared().queues[slot].tid == tid && table->Shared().queues[slot].pid == pid)
        table->FreeQueue(static_cast<uint32_t>(slot), wake.Tids(), wake.Count(), CWakeList::Capacity());
      current = table->Shared().foreground;
    }
    slot = -1;
    wake.WakeAll();
    if (previous != current) AnnounceForeground(previous, current);
  }
};

thread_local CThreadQueue t_queue;

}  // namespace

int CurrentQueue() { return t_queue.Valid() ? t_queue.slot : -1; }

int EnsureQueue(CWindowTable& table) {
  if (t_queue.Valid()) return t_queue.slot;
  // The input event exists before the queue does, so every post can wake the thread.
  if (GetThreadInputEvent() == nullptr) return -1;
  int slot = -1;
  {
    CWindowLock lock(table);
    slot = table.AllocQueue(CurrentTid());
  }
  if (slot < 0) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return -1;
  }
  t_queue.slot = slot;
  t_queue.pid = OwnProcessId();
  return slot;
}

bool OwnedByCaller(const CWindowTable& table, const SharedWindow& window) {
  return window.pid == table.Pid() && window.tid == CurrentTid() && window.process == table.ProcessSlot() + 1;
}

}  // namespace Platform::Windows
