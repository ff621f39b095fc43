// The recording window class and the time-limited message pump of the window tests.
#include <gtest/gtest.h>

#include "Windows/WindowsTestSupport.h"

#include <chrono>
#include <sstream>

#include "Kernel/PlatformKernel.h"

namespace WindowsTest {
namespace {

// A canned reply for one message number. An empty action means that only result is given back.
struct CAnswer {
  LRESULT result;
  std::function<void(HWND, WPARAM, LPARAM)> action;
};

// One record for the whole process, shared by the threads that own recorder windows and those that
// query them, so each access to a field holds lock. Lists are keyed by handle value and outlive
// their windows until cleared.
struct CState {
  std::mutex lock;
  std::map<uintptr_t, std::vector<Seen>> seen;
  std::map<UINT, CAnswer> answers;
  HWND lastCreated = nullptr;
};

// The object is never deleted, so a window procedure that still runs during process exit finds it
// intact.
CState& State() {
  static CState* state = new CState;
  return *state;
}

LRESULT RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CAnswer answer{};
  bool answered = false;
  {
    // The answer is copied out and the lock released before the action or DefWindowProcW runs.
    // Both can send further messages that re-enter this procedure on the same thread, and
    // std::mutex can't be locked twice by one thread.
    CState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // Recording comes before answering, so messages caused by the handling are listed after the
    // one that caused them.
    state.seen[reinterpret_cast<uintptr_t>(window)].push_back(Seen{message, wParam});
    if (message == WM_NCCREATE) state.lastCreated = window;
    auto found = state.answers.find(message);
    if (found != state.answers.end()) {
      answer = found->second;
      answered = true;
    }
  }
  if (answered) {
    if (answer.action) answer.action(window, wParam, lParam);
    // An answer of 0 to WM_NCCREATE makes CreateWindowExW fail and return null.
    return answer.result;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

const char16_t* RecorderClass() {
  // The static initializer runs once even with several threads calling; a second RegisterClassW
  // with this name would fail. The outcome is kept, so a failed registration is reported on every
  // call.
  static const bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RecorderProc;
    windowClass.cbWndExtra = 8;
    windowClass.lpszClassName = u"RecorderWindow";
    return RegisterClassW(&windowClass) != 0;
  }();
  EXPECT_TRUE(registered);
  return u"RecorderWindow";
}

std::vector<Seen> SeenBy(HWND window) {
  CState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Returns a copy, which stays stable while other threads record. A window without entries yields
  // an empty list.
  return state.seen[reinterpret_cast<uintptr_t>(window)];
}

void Clear(HWND window) {
  CState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.seen.erase(reinterpret_cast<uintptr_t>(window));
}

HWND LastCreated() {
  CState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.lastCreated;
}

// Drops the recorded messages only; answers and the last created handle stay.
void ClearAll() {
  CState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.seen.clear();
}

void Answer(UINT message, LRESULT result, std::function<void(HWND, WPARAM, LPARAM)> action) {
  CState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Replaces an earlier answer for the same message and stays in force until ForgetAnswers.
  state.answers[message] = CAnswer{result, std::move(action)};
}

void ForgetAnswers() {
  CState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.answers.clear();
}

std::string Name(UINT message) {
  switch (message) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_MOVE: return "WM_MOVE";
    case WM_SIZE: return "WM_SIZE";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_SETTEXT: return "WM_SETTEXT";
    case WM_GETTEXT: return "WM_GETTEXT";
    case WM_GETTEXTLENGTH: return "WM_GETTEXTLENGTH";
    case WM_PAINT: return "WM_PAINT";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED";
    case WM_NCCREATE: return "WM_NCCREATE";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    case WM_COMMAND: return "WM_COMMAND";
    case WM_TIMER: return "WM_TIMER";
    default: break;
  }
  std::ostringstream text;
  // WM_USER is 0x400 and WM_APP 0x8000, so 0x403 gives "WM_USER+3" and 0x8001 gives "0x8001".
  if (message >= WM_USER && message < WM_APP)
    text << "WM_USER+" << (message - WM_USER);
  else
    text << "0x" << std::hex << message;
  return text.str();
}

::testing::AssertionResult SawSequence(HWND window, const std::vector<Seen>& expected) {
  const std::vector<Seen> seen = SeenBy(window);
  // Lengths must match first, which also keeps expected[i] in range below.
  bool same = seen.size() == expected.size();
  for (size_t i = 0; same && i < seen.size(); ++i)
    same =
        seen[i].message == expected[i].message && (expected[i].wParam == kAny || seen[i].wParam == expected[i].wParam);
  if (same) return ::testing::AssertionSuccess();
  auto describe = [](const std::vector<Seen>& list) {
    std::ostringstream text;
    for (const Seen& entry : list) {
      text << " " << Name(entry.message);
      if (entry.wParam != kAny) text << "(" << entry.wParam << ")";
    }
    return text.str();
  };
  return ::testing::AssertionFailure() << "expected" << describe(expected) << "\n     saw" << describe(seen);
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // The condition may have come true since the check above, so it's tested once more at the
    // deadline.
    if (left.count() <= 0) return done();
    // Wakes early on input, but waits at most 50 ms because done() may depend on something that
    // doesn't reach this queue. With 120 ms left and no input, the waits are about 50, 50 and 20
    // ms.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count() < 50 ? left.count() : 50),
                              QS_ALLINPUT);
  }
}

// The menu parameter holds the child identifier when style includes WS_CHILD; otherwise it's a
// menu handle, and 0 means none.
HWND MakeWindow(const char16_t* title, DWORD style, HWND parent, int id) {
  return CreateWindowExW(0, RecorderClass(), title, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

}  // namespace WindowsTest
