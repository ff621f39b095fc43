// The device's foreground window, and the active and focus windows of each thread.
//
// The foreground window is one value for the whole device. Each thread keeps its active
// window and its focus window in its queue record, so the key input of another process
// can find where the foreground thread's keys go.
#include "Windows/LocalWindows.h"
#include "Windows/WindowsInternal.h"

namespace Platform::Windows {
namespace {

// Activation and focus changes share one pattern: the shared records are updated in an inner
// scope, the old and new handles are noted, and the messages go out after that scope has closed,
// so a window procedure can call back into these functions. A window's queue field is the queue
// index plus one, and 0 means no queue. SetActiveWindow goes through SetForegroundInternal if the
// caller's thread has the foreground, and otherwise changes just that thread's record. In
// Activation a zero handle means there is no window to tell.
struct Activation {
  uint32_t previous = 0;
  uint32_t current = 0;
};

// The window losing activation hears first, and each message carries the other window's handle.
// Existence is tested just before each delivery, because the first handler may destroy the second
// window.
void SendActivation(const Activation& change) {
  if (change.previous == change.current) return;
  if (change.previous != 0 && IsWindow(ToHwnd(change.previous)))
    Deliver(change.previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), static_cast<LPARAM>(change.current));
  if (change.current != 0 && IsWindow(ToHwnd(change.current)))
    Deliver(change.current, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), static_cast<LPARAM>(change.previous));
}

bool IsDesktop(CWindowTable& table, uint32_t handle) { return handle == table.Shared().windows[kDesktopIndex].handle; }

}  // namespace

BOOL SetForegroundInternal(HWND window) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  Activation change;
  {
    CWindowRef record(*table, window);
    if (!record) return FALSE;
    SharedWindowTable& shared = table->Shared();
    // A child window cannot be the foreground itself; its top-level window takes the place.
    SharedWindow* top = table->Window(TopLevelOf(*table, record->handle));
    if (top == nullptr) return FALSE;
    // The desktop is noted as 0, so it gets no WM_ACTIVATE when it loses the foreground.
    change.previous = IsDesktop(*table, shared.foreground) ? 0 : shared.foreground;
    shared.foreground = top->handle;
    // A window without a queue still becomes the foreground, but current stays 0: the previous
    // window is told it is inactive and no window is told it is active.
    if (top->queue != 0) {
      top->order = table->NextOrder();
      // Queue field 3 means queues[2]; the test for 0 above keeps the index from going below the
      // array.
      shared.queues[top->queue - 1].active = top->handle;
      change.current = top->handle;
    }
  }
  SendActivation(change);
  return TRUE;
}

void AnnounceForeground(uint32_t previous, uint32_t current) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return;
  Activation change;
  {
    CWindowLock lock(*table);
    SharedWindow* record = table->Window(current);
    if (record == nullptr || record->queue == 0) return;
    table->Shared().queues[record->queue - 1].active = record->handle;
    change.current = current;
  }
  // The previous window is gone or hidden; only the new one hears of the change.
  (void)previous;
  SendActivation(change);
}

}  // namespace Platform::Windows

using namespace Platform::Windows;

extern "C" HWND GetForegroundWindow() {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return nullptr;
  uint32_t previous = 0;
  uint32_t current = 0;
  {
    CWindowLock lock(*table);
    previous = table->Shared().foreground;
    // A foreground window whose process ended is swept, and the foreground moves on.
    if (table->LiveWindow(ToHwnd(previous)) == nullptr) {
      CWakeList ignored;
      table->SweepAll(ignored.Tids(), ignored.Count(), CWakeList::Capacity());
      // If the foreground handle still names no window after the sweep, a successor is chosen
      // here, so a stale handle is not handed to the caller.
      if (table->Window(table->Shared().foreground) == nullptr) table->Shared().foreground = table->NextForeground(0);
    }
    current = table->Shared().foreground;
  }
  // This runs after the lock's scope because it takes the lock again and sends a message.
  if (previous != current) AnnounceForeground(previous, current);
  return ToHwnd(current);
}

extern "C" BOOL SetForegroundWindow(HWND window) { return SetForegroundInternal(window); }

namespace {

// The window the calling thread's queue records in field (active or focus), while it
// still exists; null for a thread without a queue.
HWND OwnQueueWindow(uint32_t SharedQueue::*field) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return nullptr;
  const int own = CurrentQueue();
  if (own < 0) return nullptr;
  CWindowLock lock(*table);
  // The member pointer lets one body serve both GetActiveWindow and GetFocus. The stored handle
  // can outlive its window, so it is looked up before it is returned.
  const uint32_t window = table->Shared().queues[own].*field;
  return table->Window(window) != nullptr ? ToHwnd(window) : nullptr;
}

}  // namespace

extern "C" HWND GetActiveWindow() { return OwnQueueWindow(&SharedQueue::active); }

extern "C" HWND SetActiveWindow(HWND window) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return nullptr;
  const int own = EnsureQueue(*table);
  if (own < 0) return nullptr;
  uint32_t previous = 0;
  uint32_t handle = 0;
  bool foregroundThread = false;
  {
    CWindowRef record(*table, window, kRecordOnly);
    if (!record) return nullptr;
    if (!OwnedByCaller(*table, *record)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    handle = TopLevelOf(*table, record->handle);
    SharedQueue& queue = table->Shared().queues[own];
    previous = queue.active;
    const SharedWindow* foreground = table->Window(table->Shared().foreground);
    // own counts from 0 and the record's queue from 1, so own 2 matches queue 3.
    foregroundThread = foreground != nullptr && foreground->queue == static_cast<uint32_t>(own) + 1;
    // For the foreground thread the field is left to SetForegroundInternal, which writes it
    // together with the foreground. A background thread changes its own record and does not take
    // the foreground.
    if (!foregroundThread) queue.active = handle;
  }
  if (foregroundThread) {
    SetForegroundInternal(ToHwnd(handle));
  } else if (previous != handle) {
    if (previous != 0) Deliver(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), static_cast<LPARAM>(handle));
    Deliver(handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), static_cast<LPARAM>(previous));
  }
  return ToHwnd(previous);
}

extern "C" HWND GetFocus() { return OwnQueueWindow(&SharedQueue::focus); }

extern "C" HWND SetFocus(HWND window) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return nullptr;
  const int own = EnsureQueue(*table);
  if (own < 0) return nullptr;
  uint32_t previous = 0;
  uint32_t handle = 0;
  {
    CWindowLock lock(*table);
    // A null window is valid and clears the focus: handle stays 0 and no WM_SETFOCUS is sent.
    if (window != nullptr) {
      SharedWindow* record = LookUpWindow(*table, window, kRecordOnly | kNotDesktop);
      if (record == nullptr) return nullptr;
      if (!OwnedByCaller(*table, *record)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      handle = record->handle;
    }
    SharedQueue& queue = table->Shared().queues[own];
    // A focus window that no longer exists counts as none, so no WM_KILLFOCUS goes to a dead
    // handle.
    previous = table->Window(queue.focus) != nullptr ? queue.focus : 0;
    // Setting the focus a window already has ends here without messages, so a handler that repeats
    // the call does not loop.
    if (previous == handle) return ToHwnd(previous);
    // The new focus is recorded before either message, so GetFocus called from the WM_KILLFOCUS
    // handler already returns the new window.
    queue.focus = handle;
  }
  if (previous != 0) CallProcedure(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(ToHwnd(handle)), 0);
  if (handle != 0) CallProcedure(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(ToHwnd(previous)), 0);
  return ToHwnd(previous);
}

BOOL Platform::ForegroundInputTarget(InputTarget* target) {
  if (target == nullptr) return FALSE;
  *target = InputTarget{};
  // This comes before the lock below, as it takes the lock itself and may deliver WM_ACTIVATE.
  HWND foreground = GetForegroundWindow();  // sweeps a foreground window whose process ended
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr || foreground == nullptr) return FALSE;
  CWindowLock lock(*table);
  const SharedWindow* record = table->Window(foreground);
  // The window can vanish between the call above and this lock, so it is looked up again.
  if (record == nullptr || record->queue == 0) return FALSE;
  target->foreground = ToHwnd(record->handle);
  target->threadId = record->tid;
  target->processId = record->pid;
  const uint32_t focus = table->Shared().queues[record->queue - 1].focus;
  if (table->Window(focus) != nullptr) target->focus = ToHwnd(focus);
  // Keys go to the focus window of the foreground thread, or to the foreground window itself when
  // that thread has no living focus window.
  target->target = target->focus != nullptr ? target->focus : target->foreground;
  return TRUE;
}
