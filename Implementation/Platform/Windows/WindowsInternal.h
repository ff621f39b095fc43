// Calls shared by the window area's files (not for other areas).
#pragma once

#include <optional>
#include <vector>

#include "Windows/WindowTable.h"

namespace Platform::Windows {

// ---- looking windows up

// How a lookup treats a handle. By default a window of a process that ended is swept
// first (and so not found), and the desktop is found like any other window.
enum WindowLookup : unsigned {
  kLiveWindow = 0,
  kRecordOnly = 1u << 0,  // the record as it stands: nothing is swept
  kNotDesktop = 1u << 1,  // the desktop counts as no window
};

// The window's record (lock held), or null with the last error ERROR_INVALID_WINDOW_HANDLE.
inline SharedWindow* LookUpWindow(CWindowTable& table, HWND window, unsigned lookup = kLiveWindow) {
  SharedWindow* record = (lookup & kRecordOnly) != 0 ? table.Window(window) : table.LiveWindow(window);
  if (record != nullptr && (lookup & kNotDesktop) != 0 && record->queue == 0) record = nullptr;
  if (record == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return record;
}
inline SharedWindow* LookUpWindow(CWindowTable& table, uint32_t handle, unsigned lookup = kLiveWindow) {
  SharedWindow* record = (lookup & kRecordOnly) != 0 ? table.Window(handle) : table.LiveWindow(ToHwnd(handle));
  if (record != nullptr && (lookup & kNotDesktop) != 0 && record->queue == 0) record = nullptr;
  if (record == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return record;
}

// A window's record with the table's lock held for the object's life. It tests false
// when the handle names no window (the last error is then ERROR_INVALID_WINDOW_HANDLE,
// or the table's own error when the table cannot be attached).
class CWindowRef {
public:
  explicit CWindowRef(HWND window, unsigned lookup = kLiveWindow) : m_table(CWindowTable::Get()) {
    if (m_table == nullptr) return;
    m_lock.emplace(*m_table);
    m_record = LookUpWindow(*m_table, window, lookup);
  }
  CWindowRef(CWindowTable& table, HWND window, unsigned lookup = kLiveWindow)
      : m_table(&table), m_lock(std::in_place, table) {
    m_record = LookUpWindow(table, window, lookup);
  }
  CWindowRef(CWindowTable& table, uint32_t handle, unsigned lookup = kLiveWindow)
      : m_table(&table), m_lock(std::in_place, table) {
    m_record = LookUpWindow(table, handle, lookup);
  }
  CWindowRef(const CWindowRef&) = delete;
  CWindowRef& operator=(const CWindowRef&) = delete;

  explicit operator bool() const { return m_record != nullptr; }
  SharedWindow* operator->() const { return m_record; }
  SharedWindow& operator*() const { return *m_record; }
  // Valid while the object tests true.
  CWindowTable& Table() const { return *m_table; }

private:
  CWindowTable* m_table;
  std::optional<CWindowLock> m_lock;
  SharedWindow* m_record = nullptr;
};

// ---- the calling thread (ThreadState.cpp)

// The calling thread's queue slot, made (with its input event) when it has none yet;
// -1 with the last error set when the device's queue table is full. No lock held.
int EnsureQueue(CWindowTable& table);
// The calling thread's queue slot, or -1 when it has none.
int CurrentQueue();

// Whether the record belongs to the calling thread.
bool OwnedByCaller(const CWindowTable& table, const SharedWindow& window);

// ---- delivery (MessageQueue.cpp, SendMessage.cpp)

// The window procedure of a window of the calling thread (0 when there is none).
LRESULT CallProcedure(uint32_t handle, UINT message, WPARAM wParam, LPARAM lParam);
// The procedure at once when the caller owns the window, else the message is posted.
void Deliver(uint32_t handle, UINT message, WPARAM wParam, LPARAM lParam);
// Posts into a queue slot and wakes its thread. Requires no lock. False with the last
// error set.
bool PostToQueue(CWindowTable& table, uint32_t queueSlot, uint32_t handle, UINT message, WPARAM wParam, LPARAM lParam);
// Handles every message sent to the calling thread that waits; true when one was handled.
bool HandleSentMessages();

// ---- timers (Timers.cpp)

void RemoveTimersOf(uint32_t handle);
// Milliseconds until the calling thread's next timer is due (0 when one is), or -1.
int64_t NextTimerDelay();
// A due timer of the calling thread that passes the filter, as a WM_TIMER message.
bool TakeTimer(MSG* message, uint32_t filterHandle, bool remove);
// Whether `procedure` is the procedure of the calling thread's timer (window, id).
bool IsTimerProcedure(uint32_t handle, UINT_PTR id, TIMERPROC procedure);

// ---- foreground (Foreground.cpp)

// Makes the window's top-level window the foreground window and the active window of
// its thread; WM_ACTIVATE goes to the old and the new one.
BOOL SetForegroundInternal(HWND window);
// After the foreground moved away from `previous` to `current` without a call (a window
// was hidden or destroyed): WM_ACTIVATE to the new foreground window.
void AnnounceForeground(uint32_t previous, uint32_t current);

// ---- geometry (WindowGeometry.cpp)

// Shows or hides a window (ShowWindow without its result).
void ShowWindowInternal(HWND window, int command);

// ---- queries (WindowQueries.cpp)

// The handle of the window's top-level ancestor (the window itself when it has no parent).
uint32_t TopLevelOf(CWindowTable& table, uint32_t handle);
// Children of a window, front first (lock held).
std::vector<uint32_t> ChildrenOf(CWindowTable& table, uint32_t parent);

}  // namespace Platform::Windows
