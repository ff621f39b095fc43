// Timers of a thread: SetTimer, KillTimer and the WM_TIMER messages the thread's
// message loop makes from them when nothing else waits.
#include <vector>

#include "Time/PlatformTime.h"
#include "Windows/WindowsInternal.h"

namespace Platform::Windows {
namespace {

// Each thread keeps its own list of timers, and nothing here runs on a clock. SetTimer adds or
// rearms an entry with an absolute due time, NextTimerDelay tells how long a wait may last, and
// TakeTimer turns an entry that has come due into a WM_TIMER message. As the list is thread-local
// it needs no lock, but a timer can be found, taken or killed only by the thread that set it.
constexpr UINT kMinimumElapse = 10;
constexpr UINT kMaximumElapse = 0x7FFFFFFF;
constexpr UINT_PTR kFirstThreadTimerId = 0x7FFF0001;

// Handle and id together are the key, so two windows may use the same id. The due time is
// absolute, in NowMs milliseconds.
struct CTimer {
  uint32_t handle;  // 0: a thread timer
  UINT_PTR id;
  UINT elapse;
  int64_t due;
  TIMERPROC procedure;
};

struct CThreadTimers {
  std::vector<CTimer> timers;
  UINT_PTR nextId = kFirstThreadTimerId;
};

thread_local CThreadTimers t_timers;

// The pointer leads into the vector, so it is good only until a timer is added or erased.
CTimer* Find(uint32_t handle, UINT_PTR id) {
  for (CTimer& timer : t_timers.timers)
    if (timer.handle == handle && timer.id == id) return &timer;
  return nullptr;
}

}  // namespace

void RemoveTimersOf(uint32_t handle) {
  std::erase_if(t_timers.timers, [handle](const CTimer& timer) { return timer.handle == handle; });
}

// Gives -1 without timers and 0 when one is overdue. At 1100, timers due at 1200 and 1050 give 100
// and 0, so the answer is 0.
int64_t NextTimerDelay() {
  if (t_timers.timers.empty()) return -1;
  const int64_t now = NowMs();
  int64_t next = -1;
  for (const CTimer& timer : t_timers.timers) {
    const int64_t delay = timer.due > now ? timer.due - now : 0;
    if (next < 0 || delay < next) next = delay;
  }
  return next;
}

// Among the due timers the one with the oldest due time wins, so a short interval cannot starve a
// longer one. Without remove the due time stays, and the next look finds the same timer. A timer
// of 100 ms due at 1000 but taken at 1350 is next due at 1450.
bool TakeTimer(MSG* message, uint32_t filterHandle, bool remove) {
  const int64_t now = NowMs();
  CTimer* earliest = nullptr;
  for (CTimer& timer : t_timers.timers) {
    if (timer.due > now || (filterHandle != 0 && timer.handle != filterHandle)) continue;
    if (earliest == nullptr || timer.due < earliest->due) earliest = &timer;
  }
  if (earliest == nullptr) return false;
  *message = MSG{ToHwnd(earliest->handle), WM_TIMER, earliest->id, reinterpret_cast<LPARAM>(earliest->procedure),
                 GetTickCount(),           {}};
  // The next one follows an interval after this one was taken; missed ones are not made up.
  if (remove) earliest->due = now + earliest->elapse;
  return true;
}

bool IsTimerProcedure(uint32_t handle, UINT_PTR id, TIMERPROC procedure) {
  const CTimer* timer = Find(handle, id);
  return timer != nullptr && timer->procedure == procedure;
}

}  // namespace Platform::Windows

using namespace Platform::Windows;

extern "C" UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return 0;
  uint32_t handle = 0;
  if (window != nullptr) {
    CWindowRef record(*table, window, kRecordOnly | kNotDesktop);
    if (!record) return 0;
    if (!OwnedByCaller(*table, *record)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    handle = record->handle;
  } else if (EnsureQueue(*table) < 0) {
    return 0;
  }
  if (elapse < kMinimumElapse) elapse = kMinimumElapse;
  if (elapse > kMaximumElapse) elapse = kMaximumElapse;
  CThreadTimers& timers = t_timers;
  // A thread timer keeps the caller's id only when it names an existing thread timer, which is
  // then rearmed; otherwise the id is replaced.
  if (handle == 0 && Find(0, id) == nullptr) {
    // A new thread timer: an identifier of its own.
    do {
      id = timers.nextId++;
      if (timers.nextId == 0) timers.nextId = kFirstThreadTimerId;
    } while (Find(0, id) != nullptr);
  }
  const int64_t due = NowMs() + elapse;
  if (CTimer* existing = Find(handle, id)) {
    existing->elapse = elapse;
    existing->due = due;
    existing->procedure = procedure;
  } else {
    timers.timers.push_back(CTimer{handle, id, elapse, due, procedure});
  }
  // Zero means failure, so a window timer with id 0 is stored under 0 but reported as 1.
  return handle == 0 ? id : (id != 0 ? id : 1);
}

extern "C" BOOL KillTimer(HWND window, UINT_PTR id) {
  const uint32_t handle = window == nullptr ? 0 : ToHandle(window);
  const size_t before = t_timers.timers.size();
  std::erase_if(t_timers.timers, [&](const CTimer& timer) { return timer.handle == handle && timer.id == id; });
  if (t_timers.timers.size() == before) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
