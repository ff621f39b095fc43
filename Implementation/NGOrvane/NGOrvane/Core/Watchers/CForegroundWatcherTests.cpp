// The foreground watcher on a throw-away device: the text application and a window of
// the test brought to the front in turn, title changes, the auto-start application, and
// stops that leave no call behind.
#include "CForegroundWatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>

#include "ConfigWatcherRecorder.h"
#include "Kernel/PlatformKernel.h"
#include "Testing/DeviceFixture.h"
#include "Testing/WaitUntil.h"
#include "Windows/PlatformWindows.h"
#include "Windows/WindowsHooks.h"

namespace {

using ConfigWatcherTest::CLogLines;
using ConfigWatcherTest::CRecorder;
using ConfigWatcherTest::Event;

constexpr DWORD kPassMs = 20;  // short passes keep the test quick; the logic is the same
const std::string kSwitchLine = "3 Foreground window changed : Profile going to switch.";
const std::string kAutoStartLine = "3 Auto start application came to the forgroung. Not switching the profile.";

// The text application, started and waited for until its main window exists.
class CTextApp {
public:
  CTextApp() : m_program(u"\\Windows\\OVTextApp.exe", u"") {
    if (!m_program.Started()) return;
    Platform::Testing::WaitUntil(
        [this] {
          for (const Platform::WindowRecord& record : Platform::ListWindows()) {
            if (record.processId == m_program.Pid() && record.className == u"OVTextApp") m_window = record.window;
          }
          return m_window != nullptr;
        },
        15000);
  }
  HWND Window() const { return m_window; }

private:
  Platform::Testing::CDeviceProgram m_program;
  HWND m_window = nullptr;
};

// A top-level window on a thread of its own that pumps its messages: the watcher asks a
// window of its own process for its title with a sent message.
class COwnWindow {
public:
  explicit COwnWindow(const char16_t* title) {
    std::promise<HWND> made;
    m_thread = std::thread([&made, title] {
      static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = u"WatcherTestWindow";
        return RegisterClassW(&windowClass) != 0;
      }();
      HWND window = registered ? CreateWindowExW(0, u"WatcherTestWindow", title, WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                                 nullptr, nullptr, nullptr)
                               : nullptr;
      made.set_value(window);
      if (window == nullptr) return;
      MSG message{};
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    });
    m_window = made.get_future().get();
  }
  ~COwnWindow() {
    if (m_window != nullptr) PostMessageW(m_window, WM_CLOSE, 0, 0);
    m_thread.join();
  }
  COwnWindow(const COwnWindow&) = delete;
  COwnWindow& operator=(const COwnWindow&) = delete;
  HWND Window() const { return m_window; }

private:
  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
  }

  std::thread m_thread;
  HWND m_window = nullptr;
};

class CForegroundWatcherTest : public Platform::Testing::CDeviceTest {
protected:
  // Brings window to the front (again, until it is there) and waits until the latest
  // call reports it with that title.
  bool FrontReported(HWND window, const std::u16string& title) {
    for (int i = 0; i < 100; ++i) {
      if (GetForegroundWindow() != window) SetForegroundWindow(window);
      if (m_events.WaitFor(
              [&](const std::vector<Event>& seen) {
                return !seen.empty() && seen.back().kind == "foreground" && seen.back().window == window &&
                       seen.back().title == title;
              },
              std::chrono::milliseconds(100))) {
        return true;
      }
    }
    // Say what was seen instead.
    for (const Event& event : m_events.Events()) {
      ADD_FAILURE() << "seen " << static_cast<void*>(event.window) << " \"" << Platform::ToUtf8(event.name) << "\" \""
                    << Platform::ToUtf8(event.title) << "\"";
    }
    ADD_FAILURE() << "in front " << static_cast<void*>(GetForegroundWindow()) << ", wanted "
                  << static_cast<void*>(window);
    return false;
  }
  size_t CallsFor(HWND window) {
    const std::vector<Event> seen = m_events.Events();
    return static_cast<size_t>(
        std::count_if(seen.begin(), seen.end(), [&](const Event& event) { return event.window == window; }));
  }

  CLogLines m_log;
  CRecorder m_events;
  CForegroundWatcher m_watcher{m_events, kPassMs};
};

TEST_F(CForegroundWatcherTest, FollowsTheWindowInFrontAndItsTitle) {
  COwnWindow own(u"Watcher Test");
  ASSERT_NE(own.Window(), nullptr);
  ASSERT_TRUE(SetForegroundWindow(own.Window()));

  m_watcher.Start();
  EXPECT_TRUE(m_watcher.IsRunning());
  EXPECT_EQ(m_log.Count("3 Config: Enable Auto Profile Switching."), 1u);
  // The first pass counts as a change.
  ASSERT_TRUE(FrontReported(own.Window(), u"Watcher Test"));
  Sleep(10 * kPassMs);
  EXPECT_EQ(CallsFor(own.Window()), 1u) << "an unchanged window is reported once";

  CTextApp app;
  ASSERT_NE(app.Window(), nullptr);
  ASSERT_TRUE(FrontReported(app.Window(), u"Text Application"));
  const std::vector<Event> seen = m_events.Events();
  const auto appCall = std::find_if(seen.begin(), seen.end(), [&](const Event& e) { return e.window == app.Window(); });
  ASSERT_NE(appCall, seen.end());
  EXPECT_EQ(appCall->name, u"OVTextApp.exe");

  // Back to the test's window, then a new title of the same window.
  ASSERT_TRUE(FrontReported(own.Window(), u"Watcher Test"));
  ASSERT_TRUE(SetWindowTextW(own.Window(), u"Renamed"));
  ASSERT_TRUE(FrontReported(own.Window(), u"Renamed"));
  EXPECT_EQ(m_log.Count(kSwitchLine), m_events.Events().size());
  EXPECT_GE(m_events.Events().size(), 4u);
  EXPECT_EQ(m_log.Count(kAutoStartLine), 0u);

  // The auto-start application in front is only logged.
  m_events.SetAutoStartWindow(app.Window());
  const size_t appCalls = CallsFor(app.Window());
  SetForegroundWindow(app.Window());
  Platform::Testing::WaitUntil([&] { return m_log.Count(kAutoStartLine) != 0; }, 15000);
  EXPECT_EQ(m_log.Count(kAutoStartLine), 1u);
  EXPECT_EQ(CallsFor(app.Window()), appCalls);

  m_watcher.Stop();
  EXPECT_FALSE(m_watcher.IsRunning());
  EXPECT_EQ(m_log.Count("3 Config: Disable Auto Profile Switching"), 1u);
}

TEST_F(CForegroundWatcherTest, EachStartReportsOnceAndNoCallFollowsAStop) {
  COwnWindow first(u"First");
  COwnWindow second(u"Second");
  ASSERT_NE(first.Window(), nullptr);
  ASSERT_NE(second.Window(), nullptr);
  for (int round = 0; round < 10; ++round) {
    m_events.Clear();
    m_events.Allow(true);
    m_watcher.Start();
    m_watcher.Start();  // already running: logs, starts nothing
    HWND front = round % 2 == 0 ? first.Window() : second.Window();
    ASSERT_TRUE(FrontReported(front, round % 2 == 0 ? u"First" : u"Second")) << round;
    SetForegroundWindow(round % 2 == 0 ? second.Window() : first.Window());
    Sleep(static_cast<DWORD>(round % 3) * kPassMs);
    m_watcher.Stop();
    m_events.Allow(false);
  }
  Sleep(5 * kPassMs);
  EXPECT_EQ(m_events.Violations(), 0u);
  EXPECT_EQ(m_log.Count("3 Config: Enable Auto Profile Switching."), 20u);
  EXPECT_EQ(m_log.Count("3 Config: Disable Auto Profile Switching"), 10u);
  m_watcher.Stop();  // without a running watcher: only the log line
  EXPECT_EQ(m_log.Count("3 Config: Disable Auto Profile Switching"), 11u);
}

TEST_F(CForegroundWatcherTest, StopReturnsWhileTheStoppingThreadOwnsTheWindowInFront) {
  // A window of the stopping thread itself, which pumps no messages while it waits in Stop.
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"WatcherStopperWindow";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND window = CreateWindowExW(0, u"WatcherStopperWindow", u"Stopper", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(SetForegroundWindow(window));
  for (int round = 0; round < 3; ++round) {
    m_watcher.Start();
    Sleep(static_cast<DWORD>(round) * 3 * kPassMs);
    m_watcher.Stop();  // must come back
    EXPECT_FALSE(m_watcher.IsRunning());
  }
  DestroyWindow(window);
}

}  // namespace
