// How far a thread's message loop has got with the key and character messages posted
// to it, read from its queue record in the device-wide window table, and the wait
// until it has handled what was posted before the call. A program that puts something
// where another thread's handling of a key will read it (the clipboard text of a
// paste) waits here before it puts the next thing there.
#include "Kernel/PlatformKernel.h"
#include "Time/PlatformTime.h"
#include "Windows/WindowsInternal.h"

namespace Platform::Windows {
namespace {

// The queue slot of a running thread of the device, or -1 (lock held).
int QueueOfThread(CWindowTable& table, DWORD threadId) {
  if (threadId == 0) return -1;
  const SharedWindowTable& shared = table.Shared();
  for (uint32_t i = 0; i < kMaxQueues; ++i) {
    const SharedQueue& queue = shared.queues[i];
    if (queue.tid != threadId) continue;
    if (queue.process != 0 && table.ProcessAlive(queue.process - 1)) return static_cast<int>(i);
  }
  return -1;
}

// The counts of the thread's queue; false when the slot no longer holds that thread.
bool ReadCounts(CWindowTable& table, int slot, DWORD threadId, Platform::ThreadInputCounts* counts) {
  CWindowLock lock(table);
  const SharedQueue& queue = table.Shared().queues[slot];
  if (queue.tid != threadId || queue.process == 0 || !table.ProcessAlive(queue.process - 1)) return false;
  counts->Posted = queue.inputPosted;
  counts->Handled = queue.inputHandled;
  return true;
}

// Whether handled has reached target, with the counts wrapping around.
bool Reached(DWORD handled, DWORD target) { return static_cast<int32_t>(handled - target) >= 0; }

}  // namespace
}  // namespace Platform::Windows

using namespace Platform::Windows;

BOOL Platform::GetThreadInputCounts(DWORD threadId, ThreadInputCounts* counts) {
  if (counts == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  int slot = -1;
  {
    CWindowLock lock(*table);
    slot = QueueOfThread(*table, threadId);
  }
  if (slot < 0 || !ReadCounts(*table, slot, threadId, counts)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

DWORD Platform::WaitForThreadInputHandled(DWORD threadId, DWORD timeoutMs) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return WAIT_FAILED;
  int slot = -1;
  {
    CWindowLock lock(*table);
    slot = QueueOfThread(*table, threadId);
  }
  ThreadInputCounts counts{};
  if (slot < 0 || !ReadCounts(*table, slot, threadId, &counts)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return WAIT_FAILED;
  }
  const DWORD target = counts.Posted;
  if (Reached(counts.Handled, target)) return WAIT_OBJECT_0;
  // The calling thread handles nothing while it waits here.
  if (threadId == CurrentTid()) return WAIT_TIMEOUT;

  // Another process's loop cannot signal this one: the record is looked at again after
  // a pause that grows from 1 ms to 8 ms.
  const DWORD start = GetTickCount();
  DWORD pause = 1;
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (timeoutMs != INFINITE && elapsed >= timeoutMs) return WAIT_TIMEOUT;
    DWORD sleep = pause;
    if (timeoutMs != INFINITE && timeoutMs - elapsed < sleep) sleep = timeoutMs - elapsed;
    Sleep(sleep);
    if (pause < 8) pause *= 2;
    if (!ReadCounts(*table, slot, threadId, &counts)) {
      SetLastError(ERROR_INVALID_THREAD_ID);  // the thread ended: what it had is gone
      return WAIT_FAILED;
    }
    if (Reached(counts.Handled, target)) return WAIT_OBJECT_0;
  }
}
