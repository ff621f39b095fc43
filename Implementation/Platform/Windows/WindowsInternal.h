// Calls shared by the window area's files (not for other areas).
#pragma once

#include <vector>

#include "Windows/WindowTable.h"

namespace Platform::Windows {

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
bool PostToQueue(CWindowTable& table, uint32_t queueSlot, uint32_t handle, UINT message, WPARAM wParam,
                 LPARAM lParam);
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

} // namespace Platform::Windows
