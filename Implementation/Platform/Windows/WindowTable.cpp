// Attaching to the device's window table, its robust lock, window and queue slots, the
// message pools, and removing what processes that ended left behind.
#include "Windows/WindowTable.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Files/FilesHooks.h"
#include "Files/PlatformFiles.h"
#include "Kernel/KernelHooks.h"
#include "Process/ProcessHooks.h"
#include "Time/PlatformTime.h"

namespace Platform::Windows {
namespace {

constexpr uint64_t kMagic = 0x4F56'5749'4E44'4F57ull;  // "OVWINDOW"
constexpr uint32_t kVersion = 2;
// Shifted left by 16, 0x7FFF gives 0x7FFF0000, so bit 31 stays clear. WindowIndex(HWND) relies on
// that when it rejects larger values.
constexpr uint32_t kMaxGeneration = 0x7FFF;  // handles stay positive 32-bit values

// Set in the child by the fork handler and taken back by the next Get(), which then registers the
// child under its own process slot.
std::atomic<bool> g_forked{false};
// Cached id of the calling thread; 0 means it has not been asked for yet.
thread_local uint32_t t_tid = 0;

constexpr const char16_t kDesktopClass[] = u"DesktopExplorerWindow";

// Packs the generation above bit 16 and index + 1 from bit 2, leaving the two lowest bits clear.
// Index 5 with generation 3 gives 0x30000 | (6 << 2) = 0x30018. The highest index, 1023, gives
// 0x1000 and so stays within the low half.
uint32_t MakeHandle(uint32_t index, uint32_t generation) { return (generation << 16) | ((index + 1) << 2); }

}  // namespace

// A monotonic clock, so changes to the wall clock do not disturb intervals measured from stored
// values such as lastLookMs.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint32_t CurrentTid() {
  if (t_tid == 0) t_tid = static_cast<uint32_t>(syscall(SYS_gettid));
  return t_tid;
}

// ---------------------------------------------------------------- attaching

CWindowTable* CWindowTable::Get() {
  static CWindowTable* instance = nullptr;
  static DWORD attachError = ERROR_SUCCESS;
  static std::once_flag once;
  // Attaching is tried once per process. A failure is kept in attachError and reported again by
  // later calls, without another attempt.
  std::call_once(once, [] {
    auto* table = new CWindowTable;  // lives as long as the process: threads end during exit
    if (table->Attach() && table->Register()) {
      instance = table;
      // The child handler only sets a flag and drops the cached thread id, which belonged to the
      // parent's thread. Registering needs the table's lock and is left to the next Get().
      pthread_atfork(nullptr, nullptr, [] {
        g_forked.store(true, std::memory_order_relaxed);
        t_tid = 0;
      });
    } else {
      // Callers read the last error after a null return, so a failure that set none is still given
      // a nonzero code.
      attachError = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
      delete table;
    }
  });
  if (instance == nullptr) {
    SetLastError(attachError);
    return nullptr;
  }
  // The exchange clears the flag as it reads it, so one fork leads to one registration even when
  // several threads call Get().
  if (g_forked.exchange(false, std::memory_order_relaxed)) instance->AfterFork();
  return instance;
}

void CWindowTable::AfterFork() {
  // The child is a process of its own; the parent's windows and queues stay the parent's.
  if (!Register()) {
    std::fprintf(stderr, "windows: the process table of the device is full\n");
    std::abort();
  }
}

bool CWindowTable::Attach() {
  const size_t bytes = sizeof(SharedWindowTable);
  void* memory = MapSharedTable("windows.shm", bytes, "windows", kMagic, kVersion, [&](void* block) {
    auto* table = static_cast<SharedWindowTable*>(block);
    // Chains the pool into one free list of "slot + 1" links: slot 0 points to 2, which is slot 1,
    // and the last slot, 32767, ends the list with 0.
    for (uint32_t i = 0; i < kMaxPosted; ++i) table->posted[i].next = i + 2 <= kMaxPosted ? i + 2 : 0;
    table->freePosted = 1;
    m_table = table;  // InitDesktop works on m_table
    InitDesktop();
  });
  m_table = static_cast<SharedWindowTable*>(memory);
  return m_table != nullptr;
}

// The desktop's process, queue and tid stay 0. LiveWindow therefore never sweeps it, and
// AllocWindow and the cleanup loops start at the slot after it.
void CWindowTable::InitDesktop() {
  SharedWindow& desktop = m_table->windows[kDesktopIndex];
  std::memset(&desktop, 0, sizeof(desktop));
  desktop.generation = 1;
  desktop.handle = MakeHandle(kDesktopIndex, 1);
  desktop.style = WS_VISIBLE;
  desktop.classLength = static_cast<uint32_t>(std::char_traits<char16_t>::length(kDesktopClass));
  std::memcpy(desktop.className, kDesktopClass, (desktop.classLength + 1) * sizeof(char16_t));
  // The preset size stands if the query leaves the rectangle untouched.
  RECT work{0, 0, 240, 320};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  desktop.cx = work.right;
  desktop.cy = work.bottom;
  m_table->foreground = desktop.handle;
}

// Claims the first free process slot. m_pid is renewed before the sweep, so after a fork the
// parent's slot no longer passes as the caller's own in ProcessAlive.
bool CWindowTable::Register() {
  m_pid = static_cast<uint32_t>(getpid());
  const uint64_t start = ProcessStartTime(m_pid);
  CWakeList wake;
  bool registered = false;
  {
    CWindowLock lock(*this);
    // A process that starts sweeps, so the table never fills with the dead.
    SweepAll(wake.Tids(), wake.Count(), CWakeList::Capacity());
    for (uint32_t i = 0; i < kMaxProcesses; ++i) {
      SharedProcess& entry = m_table->processes[i];
      if (entry.pid == 0) {
        entry.pid = m_pid;
        entry.startTime = start;
        m_processSlot = i;
        registered = true;
        break;
      }
    }
  }
  // Outside the block, so the woken threads do not run straight into a lock that is still held
  // here.
  wake.WakeAll();
  if (!registered) SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  return registered;
}

// ---------------------------------------------------------------- the lock

CWindowLock::CWindowLock(CWindowTable& table) : m_table(table) {
  // A process that died holding the lock leaves its records to the sweep that follows.
  LockSharedTable(table.Shared().header, "windows");
}

CWindowLock::~CWindowLock() { UnlockSharedTable(m_table.Shared().header); }

// Drops 0 and ids already noted; once 64 are held, further ids are dropped too. FreeQueue fills
// the array directly and does not look for duplicates.
void CWakeList::Add(uint32_t tid) {
  if (tid == 0) return;
  for (uint32_t i = 0; i < m_count; ++i)
    if (m_tids[i] == tid) return;
  if (m_count < kCapacity) m_tids[m_count++] = tid;
}

void CWakeList::WakeAll() {
  for (uint32_t i = 0; i < m_count; ++i) SetThreadInputEvent(m_tids[i]);
  m_count = 0;
}

// ---------------------------------------------------------------- windows

int CWindowTable::WindowIndex(uint32_t handle) const {
  // The low bit may be set by callers and is ignored: 0x30019 names the same window as 0x30018.
  handle &= ~1u;
  if (handle == 0 || (handle & 3u) != 0) return -1;
  // If the low half is 0, the subtraction wraps to 0xFFFFFFFF, which the range check below turns
  // away.
  const uint32_t index = ((handle & 0xFFFFu) >> 2) - 1;
  if (index >= kMaxWindows) return -1;
  // Compares the whole handle, generation included, so a handle from an earlier use of the slot
  // does not reach the window that lives there now.
  if (m_table->windows[index].handle != handle) return -1;
  return static_cast<int>(index);
}

int CWindowTable::WindowIndex(HWND window) const {
  const uintptr_t raw = reinterpret_cast<uintptr_t>(window);
  if ((raw >> 31) != 0) return -1;
  return WindowIndex(static_cast<uint32_t>(raw));
}

SharedWindow* CWindowTable::Window(HWND window) {
  int index = WindowIndex(window);
  return index < 0 ? nullptr : &m_table->windows[index];
}

SharedWindow* CWindowTable::Window(uint32_t handle) {
  int index = WindowIndex(handle);
  return index < 0 ? nullptr : &m_table->windows[index];
}

SharedWindow* CWindowTable::LiveWindow(HWND window) {
  SharedWindow* record = Window(window);
  if (record == nullptr || record->process == 0) return record;  // the desktop has no process
  if (ProcessAlive(record->process - 1)) return record;
  CWakeList wake;  // the waiting senders of a dead process's queues notice by polling
  CleanupProcess(record->process - 1, wake.Tids(), wake.Count(), CWakeList::Capacity());
  return nullptr;
}

SharedWindow* CWindowTable::AllocWindow() {
  for (uint32_t i = kDesktopIndex + 1; i < kMaxWindows; ++i) {
    SharedWindow& window = m_table->windows[i];
    if (window.handle != 0) continue;
    // Runs from 1 to 0x7FFF and back to 1: 0 gives 1, 1 gives 2, 0x7FFF gives 1. It is read before
    // the record is wiped, since it must outlast it.
    uint32_t generation = window.generation % kMaxGeneration + 1;
    std::memset(&window, 0, sizeof(window));
    window.generation = generation;
    window.handle = MakeHandle(i, generation);
    return &window;
  }
  return nullptr;
}

void CWindowTable::NeedsPaint(SharedWindow& window) {
  window.needsPaint = 1;
  if (window.queue != 0 && window.queue <= kMaxQueues) m_table->queues[window.queue - 1].paintPending = 1;
}

// Keeps the generation while the rest becomes 0, so the next window in this slot gets a different
// handle.
void CWindowTable::FreeWindow(SharedWindow& window) {
  const uint32_t generation = window.generation;
  std::memset(&window, 0, sizeof(window));
  window.generation = generation;
}

// Removes a window together with its descendants of the same thread, then clears references to its
// handle across the table. An empty slot is ignored, so callers may loop over indexes that the
// recursion has already emptied.
void CWindowTable::RemoveWindowRecord(uint32_t index) {
  SharedWindow& window = m_table->windows[index];
  const uint32_t handle = window.handle;
  if (handle == 0 || index == kDesktopIndex) return;
  // Set before the children go, so that NextForeground, when called for one of them, cannot choose
  // this window.
  window.destroying = 1;
  for (uint32_t i = 0; i < kMaxWindows; ++i) {
    SharedWindow& child = m_table->windows[i];
    if (child.handle == 0 || child.parent != handle) continue;
    if (child.process == window.process && child.tid == window.tid)
      RemoveWindowRecord(i);
    else
      child.parent = 0;  // another thread's child outlives its parent as a top-level window
  }
  // Owned windows stay and merely lose their owner, unlike children of the same thread.
  for (SharedWindow& other : m_table->windows)
    if (other.handle != 0 && other.owner == handle) other.owner = 0;
  // Queues of other processes are searched too, as focus and active are plain handles that would
  // otherwise outlive the window.
  for (SharedQueue& queue : m_table->queues) {
    if (queue.tid == 0) continue;
    if (queue.focus == handle) queue.focus = 0;
    if (queue.active == handle) queue.active = 0;
  }
  if (m_table->foreground == handle) m_table->foreground = NextForeground(handle);
  FreeWindow(window);
}

// Picks the highest order among visible, activatable top-level windows: with orders 5, 9 and 7 the
// second wins. The desktop's handle is the fallback, so the result is not 0.
uint32_t CWindowTable::NextForeground(uint32_t except) const {
  const SharedWindow* best = nullptr;
  for (uint32_t i = kDesktopIndex + 1; i < kMaxWindows; ++i) {
    const SharedWindow& window = m_table->windows[i];
    if (window.handle == 0 || window.handle == except || window.parent != 0 || window.destroying != 0) continue;
    if ((window.style & WS_VISIBLE) == 0 || (window.style & WS_CHILD) != 0) continue;
    if ((window.exStyle & WS_EX_NOACTIVATE) != 0) continue;
    if (best == nullptr || window.order > best->order) best = &window;
  }
  return best != nullptr ? best->handle : m_table->windows[kDesktopIndex].handle;
}

// ---------------------------------------------------------------- queues

int CWindowTable::QueueSlot(uint32_t tid) const {
  for (uint32_t i = 0; i < kMaxQueues; ++i) {
    const SharedQueue& queue = m_table->queues[i];
    // The pid is compared as well, because a thread id can be reused after its process ended while
    // the old queue record is still in the table.
    if (queue.tid == tid && queue.pid == m_pid) return static_cast<int>(i);
  }
  return -1;
}

int CWindowTable::AllocQueue(uint32_t tid) {
  // The second pass searches again after the sweep has given back queues of ended processes.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < kMaxQueues; ++i) {
      SharedQueue& queue = m_table->queues[i];
      if (queue.tid != 0) continue;
      std::memset(&queue, 0, sizeof(queue));
      queue.tid = tid;
      queue.pid = m_pid;
      queue.process = m_processSlot + 1;
      // Starts at the present time, so a new queue does not look as if it had been neglected.
      queue.lastLookMs = NowMs();
      return static_cast<int>(i);
    }
    CWakeList wake;
    SweepAll(wake.Tids(), wake.Count(), CWakeList::Capacity());
  }
  return -1;
}

// Requires the lock. Wakes nobody itself: it appends senders to the caller's list, up to
// wakeCapacity, to be woken after the lock is released.
void CWindowTable::FreeQueue(uint32_t queueSlot, uint32_t* wakeTids, uint32_t& wakeCount, uint32_t wakeCapacity) {
  auto wake = [&](uint32_t tid) {
    if (tid != 0 && wakeCount < wakeCapacity) wakeTids[wakeCount++] = tid;
  };
  SharedQueue& queue = m_table->queues[queueSlot];
  // Posted messages back to the pool.
  while (queue.postedHead != 0) {
    const uint32_t slot = queue.postedHead - 1;
    // The link is read before the slot joins the free list, as both lists use the same next field.
    queue.postedHead = m_table->posted[slot].next;
    m_table->posted[slot].next = m_table->freePosted;
    m_table->freePosted = slot + 1;
  }
  // Sends to this thread are answered with 0; sends of this thread are given up.
  for (uint32_t i = 0; i < kMaxSends; ++i) {
    SharedSend& send = m_table->sends[i];
    if (send.state == SendState::Free) continue;
    if (send.targetQueue == queueSlot + 1 && (send.state == SendState::Queued || send.state == SendState::Running)) {
      // Must come before the state and targetQueue change, because UnlinkSend needs both to find
      // the list. For a Running send it does nothing.
      UnlinkSend(i);
      send.result = 0;
      send.failed = 1;
      send.state = SendState::Done;
      send.targetQueue = 0;
      wake(send.senderTid);
    }
    // Not an alternative to the case above: a thread's send to itself has just become Done and is
    // freed here.
    if (send.senderQueue == queueSlot + 1) {
      if (send.state == SendState::Queued) UnlinkSend(i);
      // AllocSend hands out Free records only, so Abandoned keeps this one from being reused while
      // its receiver is still working on it.
      if (send.state == SendState::Running)
        send.state = SendState::Abandoned;
      else
        send.state = SendState::Free;
    }
  }
  for (uint32_t i = kDesktopIndex + 1; i < kMaxWindows; ++i) {
    if (m_table->windows[i].handle != 0 && m_table->windows[i].queue == queueSlot + 1) RemoveWindowRecord(i);
  }
  // Comes last: it clears the tail and counters left over from the loops above and, with tid 0,
  // offers the slot to AllocQueue.
  std::memset(&queue, 0, sizeof(queue));
}

bool CWindowTable::Enqueue(uint32_t queueSlot, const SharedPosted& message) {
  SharedQueue& queue = m_table->queues[queueSlot];
  // The pool is shared by all queues: three queues at the limit of 10000 leave 2768 of the 32768
  // slots for the rest.
  if (queue.postedCount >= kQueueLimit || m_table->freePosted == 0) return false;
  const uint32_t slot = m_table->freePosted - 1;
  m_table->freePosted = m_table->posted[slot].next;
  m_table->posted[slot] = message;
  // The copy brought the caller's next along; the new tail has to end the list.
  m_table->posted[slot].next = 0;
  if (queue.postedTail != 0)
    m_table->posted[queue.postedTail - 1].next = slot + 1;
  else
    queue.postedHead = slot + 1;
  queue.postedTail = slot + 1;
  ++queue.postedCount;
  if (IsInputMessage(message.message)) ++queue.inputPosted;
  return true;
}

// Here previous is a stored link (slot + 1, or 0 for the head) while slot is a bare index. To take
// slot 8 out of the links 4, 9, 2, pass previous 4 and slot 8; posted[3].next then becomes 2.
void CWindowTable::UnlinkPosted(uint32_t queueSlot, uint32_t previous, uint32_t slot) {
  SharedQueue& queue = m_table->queues[queueSlot];
  const uint32_t next = m_table->posted[slot].next;
  if (previous == 0)
    queue.postedHead = next;
  else
    m_table->posted[previous - 1].next = next;
  if (queue.postedTail == slot + 1) queue.postedTail = previous;
  --queue.postedCount;
  // Enqueue counts the same messages in inputPosted, so the difference between the two is the
  // input still waiting in the queue.
  if (IsInputMessage(m_table->posted[slot].message)) ++queue.inputTaken;
  m_table->posted[slot].next = m_table->freePosted;
  m_table->freePosted = slot + 1;
}

// ---------------------------------------------------------------- sends

int CWindowTable::AllocSend() {
  // The record found stays Free until LinkSend makes it Queued, so both calls belong under one
  // hold of the lock; otherwise a second AllocSend could return the same slot. Sender, window and
  // message fields keep old values for the caller to overwrite.
  for (uint32_t i = 0; i < kMaxSends; ++i) {
    SharedSend& send = m_table->sends[i];
    if (send.state != SendState::Free) continue;
    send.next = 0;
    send.targetQueue = 0;
    send.result = 0;
    send.failed = 0;
    send.marshal = Marshal::None;
    send.textLength = 0;
    send.text[0] = 0;
    return static_cast<int>(i);
  }
  return -1;
}

// Appends at the tail, so sends stay in the order they arrived.
void CWindowTable::LinkSend(uint32_t queueSlot, uint32_t sendSlot) {
  SharedQueue& queue = m_table->queues[queueSlot];
  SharedSend& send = m_table->sends[sendSlot];
  send.next = 0;
  send.targetQueue = queueSlot + 1;
  send.state = SendState::Queued;
  if (queue.sentTail != 0)
    m_table->sends[queue.sentTail - 1].next = sendSlot + 1;
  else
    queue.sentHead = sendSlot + 1;
  queue.sentTail = sendSlot + 1;
}

void CWindowTable::UnlinkSend(uint32_t sendSlot) {
  SharedSend& send = m_table->sends[sendSlot];
  // Only a Queued send counts as listed. Callers must unlink before they change the state, or the
  // record would remain in the list.
  if (send.state != SendState::Queued || send.targetQueue == 0) return;
  SharedQueue& queue = m_table->queues[send.targetQueue - 1];
  uint32_t previous = 0;
  // The list is singly linked, so the walk from the head is what finds the predecessor to relink.
  for (uint32_t cursor = queue.sentHead; cursor != 0; cursor = m_table->sends[cursor - 1].next) {
    if (cursor == sendSlot + 1) {
      if (previous == 0)
        queue.sentHead = send.next;
      else
        m_table->sends[previous - 1].next = send.next;
      if (queue.sentTail == sendSlot + 1) queue.sentTail = previous;
      break;
    }
    previous = cursor;
  }
  send.next = 0;
}

// ---------------------------------------------------------------- sweeping

bool CWindowTable::ProcessAlive(uint32_t processSlot) const {
  const SharedProcess& entry = m_table->processes[processSlot];
  if (entry.pid == 0) return false;
  // The caller's own slot needs no system query.
  if (processSlot == m_processSlot && entry.pid == m_pid) return true;
  // The start time tells the registered process from a later one that was given the same pid.
  return Platform::ProcessAlive(entry.pid, entry.startTime);
}

void CWindowTable::SweepAll(uint32_t* wakeTids, uint32_t& wakeCount, uint32_t wakeCapacity) {
  for (uint32_t slot = 0; slot < kMaxProcesses; ++slot) {
    if (m_table->processes[slot].pid != 0 && !ProcessAlive(slot))
      CleanupProcess(slot, wakeTids, wakeCount, wakeCapacity);
  }
}

// Queues go first, since freeing them answers waiting senders and removes the windows tied to
// them. The later loops take what is left under this process slot or pid.
void CWindowTable::CleanupProcess(uint32_t slot, uint32_t* wakeTids, uint32_t& wakeCount, uint32_t wakeCapacity) {
  const uint32_t pid = m_table->processes[slot].pid;
  for (uint32_t q = 0; q < kMaxQueues; ++q) {
    if (m_table->queues[q].tid != 0 && m_table->queues[q].process == slot + 1)
      FreeQueue(q, wakeTids, wakeCount, wakeCapacity);
  }
  for (uint32_t i = kDesktopIndex + 1; i < kMaxWindows; ++i) {
    if (m_table->windows[i].handle != 0 && m_table->windows[i].process == slot + 1) RemoveWindowRecord(i);
  }
  for (uint32_t i = 0; i < kMaxSends; ++i) {
    SharedSend& send = m_table->sends[i];
    if (send.state != SendState::Free && send.senderPid == pid) {
      UnlinkSend(i);
      send.state = send.state == SendState::Running ? SendState::Abandoned : SendState::Free;
    }
  }
  // Last, because pid 0 opens the slot to Register, and records still naming it would then seem to
  // belong to the newcomer.
  m_table->processes[slot] = SharedProcess{};
}

}  // namespace Platform::Windows
