// Window behaviour within one process, as tables of the messages a window receives:
// creating, showing, posting, sending, timers, focus, closing and destroying, on one
// thread and between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "Kernel/KernelHooks.h"
#include "Kernel/PlatformKernel.h"
#include "Testing/DeviceFixture.h"
#include "Windows/WindowsHooks.h"
#include "Windows/WindowsTestSupport.h"

namespace {

using namespace WindowsTest;

class CWindowsTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    ForgetAnswers();
    ClearAll();
  }
  void TearDown() override { ForgetAnswers(); }
};

// A thread that owns windows and runs a message loop until WM_QUIT.
class CWindowThread {
public:
  explicit CWindowThread(std::function<void()> setUp = {}) {
    m_thread = std::thread([this, setUp] {
      m_window = MakeWindow(u"thread window");
      if (setUp) setUp();
      m_tid = GetCurrentThreadId();
      m_ready = true;
      MSG message{};
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (IsWindow(m_window)) DestroyWindow(m_window);
    });
    while (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~CWindowThread() {
    PostThreadMessageW(m_tid, WM_QUIT, 0, 0);
    m_thread.join();
  }
  HWND Window() const { return m_window; }
  DWORD Tid() const { return m_tid; }

private:
  std::thread m_thread;
  std::atomic<bool> m_ready{false};
  HWND m_window = nullptr;
  DWORD m_tid = 0;
};

void DispatchAll() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// ---------------------------------------------------------------- one thread

TEST_F(CWindowsTest, CreateAndDestroySequences) {
  struct Case {
    const char* what;
    DWORD style;
    std::vector<Seen> created;
  };
  const Case cases[] = {
      {"hidden", 0, {{WM_NCCREATE, 0}, {WM_CREATE, 0}, {WM_SIZE, SIZE_RESTORED}, {WM_MOVE, 0}}},
      {"visible",
       WS_VISIBLE,
       {{WM_NCCREATE, 0},
        {WM_CREATE, 0},
        {WM_SIZE, SIZE_RESTORED},
        {WM_MOVE, 0},
        {WM_SHOWWINDOW, TRUE},
        {WM_ACTIVATE, WA_ACTIVE},
        {WM_SETFOCUS, 0}}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.what);
    HWND window = MakeWindow(u"created", entry.style);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SawSequence(window, entry.created));
    EXPECT_EQ(IsWindowVisible(window), (entry.style & WS_VISIBLE) != 0);
    Clear(window);
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(SawSequence(window, {{WM_DESTROY, 0}, {WM_NCDESTROY, 0}}));
    EXPECT_FALSE(IsWindow(window));
  }
}

TEST_F(CWindowsTest, CreateRefusedByTheProcedure) {
  struct Case {
    UINT refusing;
    LRESULT answer;
    std::vector<Seen> seen;
  };
  const Case cases[] = {
      {WM_CREATE, -1, {{WM_NCCREATE, 0}, {WM_CREATE, 0}, {WM_DESTROY, 0}, {WM_NCDESTROY, 0}}},
      {WM_NCCREATE, FALSE, {{WM_NCCREATE, 0}, {WM_NCDESTROY, 0}}},
  };
  for (const Case& entry : cases) {
    ClearAll();
    Answer(entry.refusing, entry.answer);
    EXPECT_EQ(MakeWindow(u"refused"), nullptr);
    ForgetAnswers();
    EXPECT_TRUE(SawSequence(LastCreated(), entry.seen));
    EXPECT_FALSE(IsWindow(LastCreated()));
    EXPECT_EQ(FindWindowW(RecorderClass(), u"refused"), nullptr);
  }
}

TEST_F(CWindowsTest, ShowAndHideSequences) {
  HWND window = MakeWindow(u"shown");
  ASSERT_NE(window, nullptr);
  struct Step {
    int command;
    BOOL wasVisible;
    std::vector<Seen> seen;
  };
  const Step steps[] = {
      {SW_SHOW, FALSE, {{WM_SHOWWINDOW, TRUE}, {WM_ACTIVATE, WA_ACTIVE}, {WM_SETFOCUS, 0}}},
      {SW_SHOW, TRUE, {}},  // already in front and shown: nothing new
      {SW_HIDE, TRUE, {{WM_SHOWWINDOW, FALSE}, {WM_ACTIVATE, WA_INACTIVE}}},
      {SW_HIDE, FALSE, {}},
      {SW_SHOWNA, FALSE, {{WM_SHOWWINDOW, TRUE}}},
  };
  for (const Step& step : steps) {
    Clear(window);
    EXPECT_EQ(ShowWindow(window, step.command), step.wasVisible) << step.command;
    EXPECT_TRUE(SawSequence(window, step.seen)) << "ShowWindow " << step.command;
  }
  DestroyWindow(window);
}

TEST_F(CWindowsTest, PostedMessagesArriveInOrderThroughTheLoop) {
  HWND window = MakeWindow(u"posted");
  Clear(window);
  for (UINT i = 1; i <= 3; ++i) ASSERT_TRUE(PostMessageW(window, WM_USER + i, i, 0));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 9, 9, 0));
  PostQuitMessage(42);
  MSG message{};
  std::vector<UINT> threadMessages;
  BOOL result = 0;
  while ((result = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    if (message.hwnd == nullptr) threadMessages.push_back(message.message);
    DispatchMessageW(&message);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 42u);
  EXPECT_EQ(threadMessages, std::vector<UINT>{WM_USER + 9});
  EXPECT_TRUE(SawSequence(window, {{WM_USER + 1, 1}, {WM_USER + 2, 2}, {WM_USER + 3, 3}}));
  DestroyWindow(window);
}

TEST_F(CWindowsTest, PeekMessageFiltersAndKeeps) {
  HWND first = MakeWindow(u"first");
  HWND second = MakeWindow(u"second");
  PostMessageW(first, WM_USER + 1, 1, 0);
  PostMessageW(second, WM_USER + 2, 2, 0);
  PostMessageW(first, WM_USER + 3, 3, 0);
  MSG message{};
  // A range picks a later message; a window filter skips the other window's.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
  EXPECT_EQ(message.message, WM_USER + 2);
  ASSERT_TRUE(PeekMessageW(&message, second, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_USER + 2);
  EXPECT_FALSE(PeekMessageW(&message, second, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&message, first, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_USER + 1);
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_USER + 3);
  EXPECT_EQ(message.hwnd, first);
  // A filter window that does not exist is an error.
  DestroyWindow(second);
  EXPECT_EQ(GetMessageW(&message, second, 0, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  DestroyWindow(first);
}

TEST_F(CWindowsTest, MessagesToBadOrDeadWindows) {
  HWND window = MakeWindow(u"short-lived");
  DestroyWindow(window);
  struct Case {
    const char* what;
    HWND window;
  };
  const Case cases[] = {
      {"destroyed", window},
      {"never made", reinterpret_cast<HWND>(uintptr_t{0x7F0004})},
      {"odd value", reinterpret_cast<HWND>(uintptr_t{0x12346})},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.what);
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(entry.window, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(0);
    EXPECT_EQ(SendMessageW(entry.window, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(IsWindow(entry.window));
    EXPECT_FALSE(DestroyWindow(entry.window));
  }
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  // Posted messages of a destroyed window go with it.
  HWND other = MakeWindow(u"dropped");
  PostMessageW(other, WM_USER + 5, 0, 0);
  DestroyWindow(other);
  MSG message{};
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_USER + 5, WM_USER + 5, PM_REMOVE));
}

TEST_F(CWindowsTest, AFullQueueRefusesMorePosts) {
  HWND window = MakeWindow(u"flooded");
  int posted = 0;
  while (posted < 20000 && PostMessageW(window, WM_USER, static_cast<WPARAM>(posted), 0)) ++posted;
  EXPECT_EQ(posted, 10000);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  // Nothing was lost or reordered; once taken, the queue has room again.
  MSG message{};
  for (int i = 0; i < posted; ++i) {
    ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
    ASSERT_EQ(message.wParam, static_cast<WPARAM>(i));
  }
  EXPECT_TRUE(PostMessageW(window, WM_USER, 0, 0));
  DestroyWindow(window);
}

TEST_F(CWindowsTest, SendOnTheOwnThreadCallsTheProcedure) {
  HWND window = MakeWindow(u"sent");
  Clear(window);
  Answer(WM_USER + 7, 1234);
  EXPECT_EQ(SendMessageW(window, WM_USER + 7, 5, 0), 1234);
  DWORD_PTR result = 0;
  EXPECT_EQ(SendMessageTimeoutW(window, WM_USER + 7, 6, 0, SMTO_NORMAL, 100, &result), 1);
  EXPECT_EQ(result, 1234u);
  EXPECT_TRUE(SawSequence(window, {{WM_USER + 7, 5}, {WM_USER + 7, 6}}));
  DestroyWindow(window);
}

TEST_F(CWindowsTest, CloseThroughTheDefaultProcedureDestroysChildrenToo) {
  HWND parent = MakeWindow(u"parent");
  HWND first = MakeWindow(u"first child", WS_CHILD, parent, 11);
  HWND second = MakeWindow(u"second child", WS_CHILD, parent, 12);
  HWND grandchild = MakeWindow(u"grandchild", WS_CHILD, first, 13);
  ASSERT_NE(grandchild, nullptr);
  EXPECT_EQ(GetParent(first), parent);
  EXPECT_EQ(GetWindow(parent, GW_CHILD), first);  // the first child stays in front
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetDlgItem(parent, 12), second);
  ClearAll();
  SendMessageW(parent, WM_CLOSE, 0, 0);
  EXPECT_TRUE(SawSequence(parent, {{WM_CLOSE, 0}, {WM_DESTROY, 0}, {WM_NCDESTROY, 0}}));
  EXPECT_TRUE(SawSequence(first, {{WM_DESTROY, 0}, {WM_NCDESTROY, 0}}));
  EXPECT_TRUE(SawSequence(grandchild, {{WM_DESTROY, 0}, {WM_NCDESTROY, 0}}));
  EXPECT_TRUE(SawSequence(second, {{WM_DESTROY, 0}, {WM_NCDESTROY, 0}}));
  for (HWND window : {parent, first, second, grandchild}) EXPECT_FALSE(IsWindow(window));
}

TEST_F(CWindowsTest, WindowTimers) {
  HWND window = MakeWindow(u"timed");
  Clear(window);
  ASSERT_NE(SetTimer(window, 1, 20, nullptr), 0u);
  ASSERT_NE(SetTimer(window, 2, 1000000, nullptr), 0u);
  int ticks = 0;
  const auto start = std::chrono::steady_clock::now();
  MSG message{};
  while (ticks < 3 && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == window) {
      EXPECT_EQ(message.wParam, 1u);
      ++ticks;
    }
    DispatchMessageW(&message);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(55));
  EXPECT_TRUE(SawSequence(window, {{WM_TIMER, 1}, {WM_TIMER, 1}, {WM_TIMER, 1}}));
  EXPECT_TRUE(KillTimer(window, 1));
  EXPECT_FALSE(KillTimer(window, 1));
  // A posted message comes before a due timer.
  SetTimer(window, 3, 10, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  PostMessageW(window, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_USER);
  ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_TIMER);
  EXPECT_EQ(message.wParam, 3u);
  DestroyWindow(window);  // its timers go with it
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

std::atomic<int> g_threadTimerCalls{0};
void ThreadTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_threadTimerCalls; }

TEST_F(CWindowsTest, ThreadTimerCallsItsProcedureOnly) {
  const UINT_PTR id = SetTimer(nullptr, 0, 10, ThreadTimerProc);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(PumpUntil([] { return g_threadTimerCalls >= 2; }, 2000));
  KillTimer(nullptr, id);
  // A forged WM_TIMER with a procedure that is not a timer's is not called.
  HWND window = MakeWindow(u"forged");
  Clear(window);
  MSG forged{window, WM_TIMER, 77, reinterpret_cast<LPARAM>(&ThreadTimerProc), 0, {}};
  const int before = g_threadTimerCalls;
  DispatchMessageW(&forged);
  EXPECT_EQ(g_threadTimerCalls, before);
  EXPECT_TRUE(SawSequence(window, {{WM_TIMER, 77}}));
  DestroyWindow(window);
}

TEST_F(CWindowsTest, FocusMovesWithKillAndSetFocus) {
  HWND window = MakeWindow(u"focus owner");
  HWND edit = MakeWindow(u"field", WS_CHILD, window, 1);
  SetFocus(nullptr);
  ClearAll();
  EXPECT_EQ(SetFocus(window), nullptr);
  EXPECT_EQ(SetFocus(edit), window);
  EXPECT_EQ(SetFocus(edit), edit);  // no change, no messages
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_TRUE(SawSequence(window, {{WM_SETFOCUS, 0}, {WM_KILLFOCUS, reinterpret_cast<WPARAM>(edit)}}));
  EXPECT_TRUE(SawSequence(edit, {{WM_SETFOCUS, reinterpret_cast<WPARAM>(window)}}));
  // Another thread's window cannot take this thread's focus.
  CWindowThread other;
  SetLastError(0);
  EXPECT_EQ(SetFocus(other.Window()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetFocus(), edit);
  DestroyWindow(window);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(CWindowsTest, TitlesClassesAndFinding) {
  HWND window = MakeWindow(u"Find Me");
  HWND child = MakeWindow(u"Find Me", WS_CHILD, window, 3);
  struct Case {
    const char16_t* className;
    const char16_t* title;
    HWND expected;
  };
  const Case cases[] = {
      {u"recorderwindow", u"Find Me", window},   // the class without regard to case
      {nullptr, u"Find Me", window},             // children are not found
      {u"RECORDERWINDOW", nullptr, nullptr},     // checked below: any recorder window
      {u"RecorderWindow", u"find me", nullptr},  // the title exactly
      {u"NoSuchClass", u"Find Me", nullptr},
  };
  for (const Case& entry : cases) {
    HWND found = FindWindowW(entry.className, entry.title);
    if (entry.className != nullptr && entry.title == nullptr)
      EXPECT_NE(found, nullptr);
    else
      EXPECT_EQ(found, entry.expected);
  }
  WCHAR buffer[64];
  EXPECT_EQ(GetClassNameW(window, buffer, 64), 14);
  EXPECT_EQ(std::u16string(buffer), u"RecorderWindow");
  EXPECT_EQ(GetClassNameW(window, buffer, 5), 4);  // cut, never overrun
  EXPECT_EQ(std::u16string(buffer), u"Reco");
  EXPECT_TRUE(SetWindowTextW(window, u"Renamed"));
  EXPECT_EQ(GetWindowTextW(window, buffer, 64), 7);
  EXPECT_EQ(std::u16string(buffer), u"Renamed");
  EXPECT_EQ(GetWindowTextW(window, buffer, 4), 3);
  EXPECT_EQ(GetWindowTextLengthW(window), 7);
  EXPECT_EQ(FindWindowW(nullptr, u"Renamed"), window);
  // The record's title can be mirrored without a message (as an edit control does).
  Clear(window);
  EXPECT_TRUE(Platform::SetWindowRecordText(window, u"Mirrored text", 8));
  EXPECT_EQ(FindWindowW(nullptr, u"Mirrored"), window);
  EXPECT_TRUE(SawSequence(window, {}));
  // The handle with its low bit set names the same window.
  HWND odd = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) | 1);
  EXPECT_TRUE(IsWindow(odd));
  EXPECT_TRUE(SetForegroundWindow(odd));
  EXPECT_EQ(GetForegroundWindow(), window);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(child, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  DestroyWindow(window);
}

TEST_F(CWindowsTest, EnumWindowsListsTopLevelWindowsFrontFirst) {
  HWND back = MakeWindow(u"enum back");
  HWND front = MakeWindow(u"enum front");
  HWND child = MakeWindow(u"enum child", WS_CHILD, front, 1);
  std::vector<HWND> seen;
  EnumWindows(
      [](HWND window, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  auto position = [&](HWND window) { return std::find(seen.begin(), seen.end(), window) - seen.begin(); };
  EXPECT_LT(position(front), position(back));
  EXPECT_EQ(position(child), static_cast<long>(seen.size()));
  EXPECT_EQ(position(GetDesktopWindow()), static_cast<long>(seen.size()));
  int calls = 0;
  EXPECT_FALSE(EnumWindows([](HWND, LPARAM count) { return ++*reinterpret_cast<int*>(count) < 1 ? TRUE : FALSE; },
                           reinterpret_cast<LPARAM>(&calls)));
  EXPECT_EQ(calls, 1);
  DestroyWindow(front);
  DestroyWindow(back);
}

TEST_F(CWindowsTest, WindowValues) {
  HWND window = MakeWindow(u"values", WS_BORDER);
  struct Case {
    int index;
    LONG_PTR value;
    DWORD error;  // of the 32-bit form
  };
  const Case cases[] = {
      {GWL_USERDATA, 0x12345678, ERROR_SUCCESS},
      {0, 77, ERROR_SUCCESS},  // extra bytes
      {4, 78, ERROR_SUCCESS},
      {6, 1, ERROR_INVALID_INDEX},  // past the class's 8 extra bytes
      {-100, 1, ERROR_INVALID_INDEX},
      {GWL_WNDPROC, 1, ERROR_INVALID_INDEX},  // a pointer: only the Ptr form
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.index);
    SetLastError(0);
    SetWindowLongW(window, entry.index, static_cast<LONG>(entry.value));
    EXPECT_EQ(GetLastError(), entry.error);
    if (entry.error == ERROR_SUCCESS) {
      EXPECT_EQ(GetWindowLongW(window, entry.index), entry.value);
    }
  }
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & static_cast<LONG>(WS_BORDER), static_cast<LONG>(WS_BORDER));
  EXPECT_NE(GetWindowLongPtrW(window, GWL_WNDPROC), 0);
  SetWindowLongPtrW(window, 0, static_cast<LONG_PTR>(0x1122334455667788));
  EXPECT_EQ(GetWindowLongPtrW(window, 0), static_cast<LONG_PTR>(0x1122334455667788));
  DestroyWindow(window);
}

TEST_F(CWindowsTest, ClassesBelongToTheProcess) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"Short Lived Class";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  EXPECT_EQ(RegisterClassW(&windowClass), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  HWND window = CreateWindowExW(0, u"short lived class", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(UnregisterClassW(u"Short Lived Class", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(window);
  EXPECT_TRUE(UnregisterClassW(u"Short Lived Class", nullptr));
  EXPECT_EQ(CreateWindowExW(0, u"Short Lived Class", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  // A child needs a parent.
  EXPECT_EQ(MakeWindow(u"orphan", WS_CHILD), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
}

TEST_F(CWindowsTest, PaintingIsRecorded) {
  HWND window = MakeWindow(u"painted", WS_VISIBLE);
  Clear(window);
  DispatchAll();  // the first WM_PAINT after showing
  EXPECT_TRUE(SawSequence(window, {{WM_PAINT, 0}}));
  Clear(window);
  DispatchAll();
  EXPECT_TRUE(SawSequence(window, {}));  // validated: painted once per invalidation
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  EXPECT_TRUE(SawSequence(window, {{WM_PAINT, 0}}));
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  ASSERT_NE(dc, nullptr);
  RECT rect{0, 0, 100, 100};
  HFONT font = [] {
    LOGFONTW description{};
    description.lfHeight = -20;
    return CreateFontIndirectW(&description);
  }();
  HGDIOBJ previous = SelectObject(dc, font);
  EXPECT_EQ(previous, GetStockObject(SYSTEM_FONT));
  RECT measured = rect;
  EXPECT_EQ(DrawTextW(dc, u"one two three", -1, &measured, DT_CALCRECT | DT_WORDBREAK), 40);
  EXPECT_EQ(measured.right, 70);  // "one two" and "three", 10 pixels a character
  DrawTextW(dc, u"Ready", -1, &rect, DT_SINGLELINE);
  SelectObject(dc, previous);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_FALSE(DeleteObject(font));
  EndPaint(window, &paint);
  Platform::PaintRecord record;
  ASSERT_TRUE(Platform::GetPaintRecord(window, &record));
  EXPECT_EQ(record.texts, std::vector<std::u16string>{u"Ready"});
  EXPECT_GE(record.invalidations, 1u);
  DestroyWindow(window);
}

// Each way a window comes to need painting brings a WM_PAINT, also after its thread
// last found nothing to paint, and also for a second window while the first is painted.
TEST_F(CWindowsTest, EveryInvalidationIsPaintedAfterAnIdleLook) {
  const struct {
    const char* what;
    DWORD style;
    std::function<void(HWND)> invalidate;
  } cases[] = {
      {"InvalidateRect", WS_VISIBLE, [](HWND w) { InvalidateRect(w, nullptr, TRUE); }},
      {"ShowWindow", 0, [](HWND w) { ShowWindow(w, SW_SHOW); }},
      {"SetWindowPos", WS_VISIBLE, [](HWND w) { SetWindowPos(w, nullptr, 5, 5, 50, 50, SWP_NOZORDER); }},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.what);
    HWND first = MakeWindow(u"first to paint", entry.style);
    HWND second = MakeWindow(u"second to paint", WS_VISIBLE);
    DispatchAll();
    MSG message{};
    ASSERT_FALSE(PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));  // nothing to paint
    entry.invalidate(first);
    InvalidateRect(second, nullptr, TRUE);
    std::set<HWND> painted;
    while (PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) painted.insert(message.hwnd);
    EXPECT_EQ(painted, (std::set<HWND>{first, second}));
    DestroyWindow(first);
    DestroyWindow(second);
  }
}

std::set<BYTE> g_keysDown;
bool FakeKeyDown(BYTE key) { return g_keysDown.count(key) != 0; }

bool FakeAccelerators(HINSTANCE, LPCWSTR name, std::vector<ACCEL>& entries) {
  if (name != MAKEINTRESOURCEW(2)) return false;
  entries = {{FVIRTKEY | FCONTROL, 'Q', 40000}, {FVIRTKEY, 0x1B, 1}, {0, 'a', 7}};
  return true;
}

TEST_F(CWindowsTest, AcceleratorsTurnKeysIntoCommands) {
  Platform::SetKeyDownHook(FakeKeyDown);
  Platform::SetAcceleratorResourceHook(FakeAccelerators);
  HACCEL table = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(2));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(2)), table);  // shared
  EXPECT_EQ(LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(3)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  HWND window = MakeWindow(u"accelerated");
  struct Case {
    UINT message;
    WPARAM key;
    std::set<BYTE> down;
    int translated;
    WORD command;
  };
  const Case cases[] = {
      {WM_KEYDOWN, 'Q', {0x11}, 1, 40000},   {WM_KEYDOWN, 'Q', {}, 0, 0},  // without Control
      {WM_KEYDOWN, 'Q', {0x11, 0x10}, 0, 0},                               // Shift as well: not this entry
      {WM_KEYUP, 'Q', {0x11}, 0, 0},         {WM_KEYDOWN, 0x1B, {}, 1, 1}, {WM_CHAR, 'a', {}, 1, 7},
      {WM_KEYDOWN, 'A', {}, 0, 0},  // a character entry does not match a key
  };
  for (const Case& entry : cases) {
    Clear(window);
    g_keysDown = entry.down;
    MSG message{window, entry.message, entry.key, 0, 0, {}};
    EXPECT_EQ(TranslateAcceleratorW(window, table, &message), entry.translated) << entry.key;
    if (entry.translated) {
      EXPECT_TRUE(SawSequence(window, {{WM_COMMAND, MAKEWPARAM(entry.command, 1)}}));
    } else {
      EXPECT_TRUE(SawSequence(window, {}));
    }
  }
  g_keysDown.clear();
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  MSG message{window, WM_KEYDOWN, 0x1B, 0, 0, {}};
  EXPECT_EQ(TranslateAcceleratorW(window, reinterpret_cast<HACCEL>(uintptr_t{0x4444}), &message), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ACCEL_HANDLE);
  DestroyWindow(window);
}

TEST_F(CWindowsTest, MessageBoxesAreRecordedAndAnswered) {
  EXPECT_EQ(MessageBoxW(nullptr, u"Profile already exist.", u"Orvane Demo", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"Start?\nNow", u"Question", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"Second button", u"Question", MB_YESNO | MB_DEFBUTTON2), IDNO);
  std::ifstream log(Platform::Testing::TestDevice().Root() + "/.device/messageboxes.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("Orvane Demo\tProfile already exist.\n"), std::string::npos);
  EXPECT_NE(text.str().find("Question\tSecond button\n"), std::string::npos);
}

// ---------------------------------------------------------------- between threads

TEST_F(CWindowsTest, SendToAnotherThreadWaitsForItsAnswer) {
  CWindowThread other;
  Clear(other.Window());
  std::atomic<DWORD> handledOn{0};
  Answer(WM_USER + 1, 99, [&](HWND, WPARAM, LPARAM) { handledOn = GetCurrentThreadId(); });
  EXPECT_EQ(SendMessageW(other.Window(), WM_USER + 1, 3, 0), 99);
  EXPECT_EQ(handledOn, other.Tid());
  EXPECT_TRUE(SawSequence(other.Window(), {{WM_USER + 1, 3}}));
  // Text messages within the process carry the caller's buffer.
  EXPECT_TRUE(SetWindowTextW(other.Window(), u"over there"));
  WCHAR buffer[32];
  EXPECT_EQ(GetWindowTextW(other.Window(), buffer, 32), 10);
  EXPECT_EQ(std::u16string(buffer), u"over there");
  // Only the owner thread may destroy the window.
  EXPECT_FALSE(DestroyWindow(other.Window()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(IsWindow(other.Window()));
}

TEST_F(CWindowsTest, SendsBothWaysDoNotLockUp) {
  HWND mine = MakeWindow(u"caller's");
  Clear(mine);
  Answer(WM_USER + 2, 5);
  CWindowThread other;
  // The other thread's procedure sends back to this thread while this thread waits.
  Answer(WM_USER + 1, 0, [mine](HWND window, WPARAM, LPARAM) {
    const LRESULT back = SendMessageW(mine, WM_USER + 2, 0, 0);
    SetWindowLongPtrW(window, GWL_USERDATA, back * 10);
  });
  SendMessageW(other.Window(), WM_USER + 1, 0, 0);
  EXPECT_EQ(GetWindowLongPtrW(other.Window(), GWL_USERDATA), 50);
  EXPECT_TRUE(SawSequence(mine, {{WM_USER + 2, 0}}));
  DestroyWindow(mine);
}

TEST_F(CWindowsTest, SendTimeoutToABusyThread) {
  std::atomic<bool> release{false};
  CWindowThread other;
  Answer(WM_USER + 3, 7, [&](HWND, WPARAM, LPARAM) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  DWORD_PTR result = 55;
  const auto start = std::chrono::steady_clock::now();
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeoutW(other.Window(), WM_USER + 3, 0, 0, SMTO_NORMAL, 200, &result), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(result, 0u);
  EXPECT_GE(waited, std::chrono::milliseconds(195));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  release = true;
  ForgetAnswers();
  // The thread answers the next send once it is free again.
  Answer(WM_USER + 4, 8);
  EXPECT_EQ(SendMessageTimeoutW(other.Window(), WM_USER + 4, 0, 0, SMTO_NORMAL, 5000, &result), 1);
  EXPECT_EQ(result, 8u);
}

TEST_F(CWindowsTest, MsgWaitWakesOnAPostedMessage) {
  std::atomic<DWORD> tid{0};
  std::atomic<DWORD> waitResult{0xDEAD};
  std::atomic<bool> ready{false};
  std::thread waiter([&] {
    MSG message{};
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    tid = GetCurrentThreadId();
    ready = true;
    waitResult = MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT);
    PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(message.message, WM_USER + 8);
  });
  while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PostThreadMessageW(tid, WM_USER + 8, 0, 0));
  waiter.join();
  EXPECT_EQ(waitResult, WAIT_OBJECT_0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

// The input event is set by the post that fills an empty queue and by any post while
// the thread waits in GetMessageW; a post to a thread busy with a queue that holds
// messages leaves it alone (that thread looks at its queue again anyway).
TEST_F(CWindowsTest, PostsSetTheInputEventOnlyWhenTheThreadNeedsWaking) {
  const DWORD self = GetCurrentThreadId();
  MSG message{};
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
  HANDLE input = Platform::GetThreadInputEvent();
  ASSERT_NE(input, nullptr);
  WaitForSingleObject(input, 0);
  ASSERT_TRUE(PostThreadMessageW(self, WM_USER + 1, 0, 0));
  EXPECT_EQ(WaitForSingleObject(input, 0), WAIT_OBJECT_0) << "the first message of an empty queue";
  ASSERT_TRUE(PostThreadMessageW(self, WM_USER + 2, 0, 0));
  EXPECT_EQ(WaitForSingleObject(input, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "a second message, nobody waiting";
  DispatchAll();
  ASSERT_TRUE(PostThreadMessageW(self, WM_USER + 3, 0, 0));
  EXPECT_EQ(WaitForSingleObject(input, 0), WAIT_OBJECT_0) << "the queue was emptied";
  DispatchAll();
}

// A GetMessageW whose filter leaves a message in the queue still wakes for each message
// that passes it, however closely the post follows its last look.
TEST_F(CWindowsTest, FilteredGetMessageWakesForEveryPost) {
  constexpr int kRounds = 3000;
  std::atomic<DWORD> tid{0};
  std::atomic<int> taken{0};
  std::thread receiver([&] {
    MSG message{};
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 50, 0, 0);  // stays: the filter passes only WM_USER
    tid = GetCurrentThreadId();
    while (taken < kRounds && GetMessageW(&message, nullptr, WM_USER, WM_USER) > 0) ++taken;
  });
  while (tid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool allTaken = true;
  for (int round = 0; round < kRounds && allTaken; ++round) {
    ASSERT_TRUE(PostThreadMessageW(tid, WM_USER, static_cast<WPARAM>(round), 0));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (taken <= round && allTaken) {
      if (std::chrono::steady_clock::now() > limit) allTaken = false;
      std::this_thread::yield();
    }
  }
  EXPECT_TRUE(allTaken) << "a post did not wake the receiver; taken " << taken;
  if (!allTaken) {
    for (int i = taken; i < kRounds; ++i) PostThreadMessageW(tid, WM_USER, 0, 0);
  }
  receiver.join();
}

TEST_F(CWindowsTest, ThreadEndTakesItsWindows) {
  HWND left = nullptr;
  std::thread maker([&] {
    left = MakeWindow(u"made by a thread that ends");
    SetFocus(left);
  });
  maker.join();
  ASSERT_NE(left, nullptr);
  EXPECT_FALSE(IsWindow(left));
  EXPECT_EQ(FindWindowW(nullptr, u"made by a thread that ends"), nullptr);
}

TEST_F(CWindowsTest, ForegroundActivatesAcrossThreads) {
  HWND mine = MakeWindow(u"front here");
  CWindowThread other;
  ASSERT_TRUE(SetForegroundWindow(mine));
  ClearAll();
  ASSERT_TRUE(SetForegroundWindow(other.Window()));
  EXPECT_EQ(GetForegroundWindow(), other.Window());
  // This thread is told at once; the other thread finds WM_ACTIVATE in its queue.
  EXPECT_TRUE(SawSequence(mine, {{WM_ACTIVATE, WA_INACTIVE}}));
  EXPECT_TRUE(PumpUntil([&] { return SeenBy(other.Window()).size() >= 2; }, 2000));
  EXPECT_TRUE(SawSequence(other.Window(), {{WM_ACTIVATE, WA_ACTIVE}, {WM_SETFOCUS, 0}}));
  Platform::InputTarget target{};
  ASSERT_TRUE(Platform::ForegroundInputTarget(&target));
  EXPECT_EQ(target.foreground, other.Window());
  EXPECT_EQ(target.focus, other.Window());
  EXPECT_EQ(target.threadId, other.Tid());
  // Destroying the foreground window hands the foreground on.
  ASSERT_TRUE(SetForegroundWindow(mine));
  DestroyWindow(mine);
  EXPECT_NE(GetForegroundWindow(), mine);
  EXPECT_TRUE(IsWindow(GetForegroundWindow()));
}

}  // namespace
