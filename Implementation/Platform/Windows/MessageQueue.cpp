// Posted messages and the message loop: PostMessageW, PostThreadMessageW, GetMessageW,
// PeekMessageW, TranslateMessage, DispatchMessageW and PostQuitMessage.
//
// A thread takes, in this order: messages sent to it (handled inside the call, never
// returned), posted messages that pass the filter, WM_QUIT, WM_PAINT for an invalidated
// visible window, then a due timer. GetMessageW waits on the thread's input event,
// which every send sets, and a post when the queue was empty or the thread waits.
#include <atomic>

#include "Kernel/KernelHooks.h"
#include "Kernel/PlatformKernel.h"
#include "Time/PlatformTime.h"
#include "Windows/LocalWindows.h"
#include "Windows/WindowsInternal.h"

namespace Platform::Windows {
namespace {

std::atomic<Platform::TranslateKeyHook> g_translateKey{nullptr};

bool PassesRange(UINT message, UINT filterMin, UINT filterMax) {
  if (filterMin == 0 && filterMax == 0) return true;
  if (filterMin <= filterMax) return message >= filterMin && message <= filterMax;
  return message >= filterMin || message <= filterMax;
}

// The window filter of GetMessageW / PeekMessageW: 0 passes everything, kThreadOnly only
// messages without a window.
constexpr uint32_t kThreadOnly = 0xFFFFFFFFu;

bool PassesWindow(uint32_t handle, uint32_t filter) {
  if (filter == 0) return true;
  if (filter == kThreadOnly) return handle == 0;
  return handle == filter;
}

enum class Found { None, Message, Quit };

// With the lock: a posted message of the calling thread's queue that passes the filter.
Found TakePosted(CWindowTable& table, uint32_t queueSlot, MSG* message, uint32_t filter, UINT filterMin, UINT filterMax,
                 bool remove) {
  SharedWindowTable& shared = table.Shared();
  const SharedQueue& queue = shared.queues[queueSlot];
  uint32_t previous = 0;
  for (uint32_t cursor = queue.postedHead; cursor != 0; cursor = shared.posted[cursor - 1].next) {
    const SharedPosted& posted = shared.posted[cursor - 1];
    if (PassesWindow(posted.hwnd, filter) && PassesRange(posted.message, filterMin, filterMax)) {
      message->hwnd = ToHwnd(posted.hwnd);
      message->message = posted.message;
      message->wParam = static_cast<WPARAM>(posted.wParam);
      message->lParam = static_cast<LPARAM>(posted.lParam);
      message->time = posted.time;
      message->pt = POINT{posted.x, posted.y};
      if (remove) table.UnlinkPosted(queueSlot, previous, cursor - 1);
      return Found::Message;
    }
    previous = cursor;
  }
  return Found::None;
}

// With the lock: a posted message, WM_QUIT or WM_PAINT of the calling thread's queue.
Found TakeQueued(CWindowTable& table, uint32_t queueSlot, MSG* message, uint32_t filter, UINT filterMin, UINT filterMax,
                 bool remove) {
  if (TakePosted(table, queueSlot, message, filter, filterMin, filterMax, remove) == Found::Message)
    return Found::Message;
  SharedWindowTable& shared = table.Shared();
  SharedQueue& queue = shared.queues[queueSlot];
  if (queue.quit != 0) {
    *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(queue.quitCode)), 0, GetTickCount(), {}};
    if (remove) queue.quit = 0;
    return Found::Quit;
  }
  if (queue.paintPending != 0 && PassesRange(WM_PAINT, filterMin, filterMax)) {
    // The hint is cleared only by a look that finds no window of the thread to paint.
    bool pending = false;
    for (uint32_t i = kDesktopIndex + 1; i < kMaxWindows; ++i) {
      SharedWindow& window = shared.windows[i];
      if (window.handle == 0 || window.queue != queueSlot + 1 || window.needsPaint == 0) continue;
      pending = true;
      if (!PassesWindow(window.handle, filter)) continue;
      bool visible = true;
      for (const SharedWindow* cursor = &window; cursor != nullptr && visible;
           cursor = cursor->parent != 0 ? table.Window(cursor->parent) : nullptr)
        visible = (cursor->style & WS_VISIBLE) != 0;
      if (!visible) continue;
      // One WM_PAINT per invalidation: a window that does not validate itself is not
      // painted again and again.
      if (remove) window.needsPaint = 0;
      *message = MSG{ToHwnd(window.handle), WM_PAINT, 0, 0, GetTickCount(), {}};
      return Found::Message;
    }
    if (!pending) queue.paintPending = 0;
  }
  return Found::None;
}

// One look at the calling thread's queue; the thread's queue is made when needed.
Found Look(CWindowTable& table, int queueSlot, MSG* message, uint32_t filter, UINT filterMin, UINT filterMax,
           bool remove) {
  HandleSentMessages();
  Found found = Found::None;
  {
    CWindowLock lock(table);
    SharedQueue& queue = table.Shared().queues[queueSlot];
    queue.lastLookMs = NowMs();
    // Back at its queue, the thread is done with every message it took before.
    queue.inputHandled = queue.inputTaken;
    found = TakeQueued(table, static_cast<uint32_t>(queueSlot), message, filter, filterMin, filterMax, remove);
  }
  if (found == Found::None && PassesRange(WM_TIMER, filterMin, filterMax) && filter != kThreadOnly &&
      TakeTimer(message, filter, remove))
    found = Found::Message;
  return found;
}

// Checks the window filter of GetMessageW / PeekMessageW: a window of the calling thread.
bool FilterOf(CWindowTable& table, HWND window, uint32_t* filter) {
  if (window == nullptr) {
    *filter = 0;
    return true;
  }
  if (reinterpret_cast<intptr_t>(window) == -1) {
    *filter = kThreadOnly;
    return true;
  }
  CWindowLock lock(table);
  const SharedWindow* record = table.Window(window);
  if (record == nullptr || !OwnedByCaller(table, *record)) return false;
  *filter = record->handle;
  return true;
}

}  // namespace

LRESULT CallProcedure(uint32_t handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure = nullptr;
  uint32_t tid = 0;
  if (!CLocalWindows::Instance().Procedure(handle, &procedure, &tid) || tid != CurrentTid() || procedure == nullptr)
    return 0;
  return procedure(ToHwnd(handle), message, wParam, lParam);
}

void Deliver(uint32_t handle, UINT message, WPARAM wParam, LPARAM lParam) {
  uint32_t tid = 0;
  if (CLocalWindows::Instance().Procedure(handle, nullptr, &tid) && tid == CurrentTid()) {
    CallProcedure(handle, message, wParam, lParam);
    return;
  }
  PostMessageW(ToHwnd(handle), message, wParam, lParam);
}

bool PostToQueue(CWindowTable& table, uint32_t queueSlot, uint32_t handle, UINT message, WPARAM wParam, LPARAM lParam) {
  SharedPosted posted{};
  posted.hwnd = handle;
  posted.message = message;
  posted.wParam = static_cast<uint64_t>(wParam);
  posted.lParam = static_cast<int64_t>(lParam);
  posted.time = GetTickCount();
  uint32_t tid = 0;
  bool queued = false;
  bool wake = false;
  {
    CWindowLock lock(table);
    const SharedQueue& queue = table.Shared().queues[queueSlot];
    tid = queue.tid;
    // The first message of an empty queue sets the input event (for a later
    // MsgWaitForMultipleObjects); later ones only while the thread waits in GetMessageW,
    // which says so, and looks once more, under this lock before it sleeps.
    wake = queue.postedCount == 0 || queue.waiting != 0;
    queued = tid != 0 && table.Enqueue(queueSlot, posted);
  }
  if (!queued) {
    SetLastError(tid == 0 ? ERROR_INVALID_THREAD_ID : ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  if (wake) SetThreadInputEvent(tid);
  return true;
}

}  // namespace Platform::Windows

// ---------------------------------------------------------------- the platform's calls

using namespace Platform::Windows;

extern "C" BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  if (window == nullptr) {
    const int own = EnsureQueue(*table);
    if (own < 0) return FALSE;
    return PostToQueue(*table, static_cast<uint32_t>(own), 0, message, wParam, lParam) ? TRUE : FALSE;
  }
  uint32_t queueSlot = 0;
  uint32_t handle = 0;
  {
    CWindowRef record(*table, window);
    if (!record) return FALSE;
    if (record->queue == 0) return TRUE;  // the desktop takes every message and does nothing
    queueSlot = record->queue - 1;
    handle = record->handle;
  }
  if (!PostToQueue(*table, queueSlot, handle, message, wParam, lParam)) {
    if (GetLastError() == ERROR_INVALID_THREAD_ID) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  int queueSlot = -1;
  {
    CWindowLock lock(*table);
    SharedWindowTable& shared = table->Shared();
    for (uint32_t i = 0; i < kMaxQueues && queueSlot < 0; ++i) {
      const SharedQueue& queue = shared.queues[i];
      if (queue.tid != threadId || threadId == 0) continue;
      if (queue.process != 0 && table->ProcessAlive(queue.process - 1)) queueSlot = static_cast<int>(i);
    }
  }
  if (queueSlot < 0) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostToQueue(*table, static_cast<uint32_t>(queueSlot), 0, message, wParam, lParam) ? TRUE : FALSE;
}

extern "C" BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr || message == nullptr) {
    if (table != nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int own = EnsureQueue(*table);
  if (own < 0) return FALSE;
  uint32_t filter = 0;
  if (!FilterOf(*table, window, &filter)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  MSG found{};
  if (Look(*table, own, &found, filter, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) == Found::None)
    return FALSE;
  *message = found;
  return TRUE;
}

extern "C" BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return -1;
  if (message == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const int own = EnsureQueue(*table);
  if (own < 0) return -1;
  uint32_t filter = 0;
  if (!FilterOf(*table, window, &filter)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  HANDLE input = Platform::GetThreadInputEvent();
  for (;;) {
    MSG found{};
    const Found result = Look(*table, own, &found, filter, filterMin, filterMax, true);
    if (result != Found::None) {
      *message = found;
      return result == Found::Quit || found.message == WM_QUIT ? FALSE : TRUE;
    }
    const int64_t timer = NextTimerDelay();
    const DWORD wait = timer < 0 ? INFINITE : static_cast<DWORD>(timer > 0x7FFFFFFF ? 0x7FFFFFFF : timer);
    Found late = Found::None;
    {
      // Waiting is said before the last look at the posted messages: one posted after it
      // sets the input event, one posted before it is found here. Sends, paints and
      // the thread's own WM_QUIT need no look: they set the event whenever they come.
      CWindowLock lock(*table);
      SharedQueue& queue = table->Shared().queues[own];
      queue.waiting = 1;
      late = TakePosted(*table, static_cast<uint32_t>(own), &found, filter, filterMin, filterMax, true);
      if (late != Found::None) queue.waiting = 0;
    }
    if (late != Found::None) {
      *message = found;
      return found.message == WM_QUIT ? FALSE : TRUE;
    }
    if (input == nullptr || WaitForSingleObject(input, wait) == WAIT_FAILED) Sleep(wait < 10 ? wait : 10);
    {
      CWindowLock lock(*table);
      table->Shared().queues[own].waiting = 0;
      table->Shared().queues[own].lastLookMs = NowMs();
    }
  }
}

extern "C" BOOL TranslateMessage(const MSG* message) {
  if (message == nullptr) return FALSE;
  switch (message->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      Platform::TranslateKeyHook hook = g_translateKey.load(std::memory_order_acquire);
      return hook != nullptr ? hook(message) : FALSE;
    }
    default: return FALSE;
  }
}

extern "C" LRESULT DispatchMessageW(const MSG* message) {
  if (message == nullptr) return 0;
  const uint32_t handle = ToHandle(message->hwnd);
  if (handle == 0) {
    // A thread message: only a thread timer's procedure is called.
    auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
    if (message->message == WM_TIMER && procedure != nullptr && IsTimerProcedure(0, message->wParam, procedure))
      procedure(nullptr, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  uint32_t tid = 0;
  if (!CLocalWindows::Instance().Procedure(handle, nullptr, &tid) || tid != CurrentTid()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (message->message == WM_TIMER && message->lParam != 0) {
    // Only the procedure the thread gave SetTimer is called: lParam of a posted
    // WM_TIMER can come from any process.
    auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
    if (IsTimerProcedure(handle, message->wParam, procedure)) {
      procedure(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
      return 0;
    }
  }
  return CallProcedure(handle, message->message, message->wParam, message->lParam);
}

extern "C" void PostQuitMessage(int exitCode) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return;
  const int own = EnsureQueue(*table);
  if (own < 0) return;
  CWindowLock lock(*table);
  table->Shared().queues[own].quit = 1;
  table->Shared().queues[own].quitCode = exitCode;
}

void Platform::SetTranslateKeyHook(TranslateKeyHook hook) { g_translateKey.store(hook, std::memory_order_release); }
