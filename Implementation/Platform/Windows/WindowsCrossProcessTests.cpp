// Windows between processes of one device, with OVWinTest.exe as the other process:
// finding windows by class and title, posting and sending both ways, text carried
// across, a hung receiver, the foreground, the windows of a process that ended, and
// how far another process's thread has got with the input posted to it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Kernel/PlatformKernel.h"
#include "Process/PlatformProcess.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"
#include "Windows/WindowsHooks.h"
#include "Windows/WindowsTestSupport.h"

namespace {

using namespace WindowsTest;
using Platform::Testing::CDeviceProgram;
using Platform::Testing::RunDeviceProgram;

const std::u16string kProgram = u"\\Program Files\\Orvane\\OVWinTest.exe";
constexpr const char16_t* kServerClass = u"OVWinTestServer";

class CWindowsProcessTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    ForgetAnswers();
    ClearAll();
    m_sink = MakeWindow(u"sink");
    ASSERT_NE(m_sink, nullptr);
    Clear(m_sink);
  }
  void TearDown() override {
    ForgetAnswers();
    DestroyWindow(m_sink);
  }

  // A server process with a window of that title, once its window exists.
  std::unique_ptr<CDeviceProgram> StartServer(const std::u16string& title, DWORD hangMs = 0) {
    auto server = std::make_unique<CDeviceProgram>(
        kProgram, u"serve " + title + u" " + Platform::ToUtf16(std::to_string(hangMs)));
    EXPECT_TRUE(server->Started()) << server->Error();
    EXPECT_TRUE(PumpUntil([&] { return FindWindowW(kServerClass, title.c_str()) != nullptr; }, 10000));
    return server;
  }

  HWND m_sink = nullptr;
};

TEST_F(CWindowsProcessTest, PostsBothWaysBetweenProcesses) {
  auto server = StartServer(u"PostServer");
  HWND window = FindWindowW(u"ovwintestserver", u"PostServer");  // the class without regard to case
  ASSERT_NE(window, nullptr);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(window, &pid), 0u);
  EXPECT_EQ(pid, server->Pid());
  EXPECT_EQ(FindWindowW(kServerClass, u"postserver"), nullptr);  // the title exactly

  // This process posts to the server, whose procedure finds the sink and posts back.
  ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 41, 0));
  EXPECT_TRUE(PumpUntil([&] { return !SeenBy(m_sink).empty(); }));
  EXPECT_TRUE(SawSequence(m_sink, {{WM_USER + 2, 42}}));

  // A third process finds the server by class and title and posts to it.
  Clear(m_sink);
  EXPECT_EQ(RunDeviceProgram(kProgram, u"find OVWinTestServer PostServer 99"), std::optional<DWORD>(0));
  EXPECT_TRUE(PumpUntil([&] { return !SeenBy(m_sink).empty(); }));
  EXPECT_TRUE(SawSequence(m_sink, {{WM_USER + 2, 100}}));
  EXPECT_EQ(RunDeviceProgram(kProgram, u"find OVWinTestServer NoSuchTitle 1"), std::optional<DWORD>(2));

  // WM_CLOSE ends the server: DefWindowProcW destroys the window, WM_DESTROY quits with 7.
  ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  EXPECT_EQ(server->Wait(), std::optional<DWORD>(7));
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(CWindowsProcessTest, SendsReturnTheReceiversAnswer) {
  auto server = StartServer(u"SendServer");
  HWND window = FindWindowW(kServerClass, u"SendServer");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendMessageW(window, WM_USER + 3, 21, 0), 42);
  DWORD_PTR result = 0;
  EXPECT_EQ(SendMessageTimeoutW(window, WM_USER + 3, 50, 0, SMTO_NORMAL, 5000, &result), 1);
  EXPECT_EQ(result, 100u);
  // The server's procedure sends back to this thread while this thread waits for it.
  Answer(WM_USER + 6, 30);
  EXPECT_EQ(SendMessageW(window, WM_USER + 5, 0, 0), 31);
  EXPECT_TRUE(SawSequence(m_sink, {{WM_USER + 6, 0}}));

  // Text goes across in both directions.
  EXPECT_TRUE(SetWindowTextW(window, u"Renamed Server"));
  EXPECT_EQ(FindWindowW(kServerClass, u"Renamed Server"), window);
  WCHAR buffer[64] = {};
  EXPECT_EQ(GetWindowTextW(window, buffer, 64), 14);
  EXPECT_EQ(std::u16string(buffer), u"Renamed Server");
  WCHAR small[8] = {};
  EXPECT_EQ(SendMessageW(window, WM_GETTEXT, 8, reinterpret_cast<LPARAM>(small)), 7);
  EXPECT_EQ(std::u16string(small), u"Renamed");
  EXPECT_EQ(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), 14);
  // Another process renames a window of this process: WM_SETTEXT arrives with the text.
  Clear(m_sink);
  CDeviceProgram renamer(kProgram, u"rename RecorderWindow sink new sink name");
  EXPECT_TRUE(PumpUntil([&] { return renamer.Wait(0).has_value(); }, 10000));
  EXPECT_EQ(renamer.Wait(0), std::optional<DWORD>(0));
  EXPECT_TRUE(SawSequence(m_sink, {{WM_SETTEXT, 0}}));
  EXPECT_EQ(GetWindowTextW(m_sink, buffer, 64), 13);
  EXPECT_EQ(std::u16string(buffer), u"new sink name");
  SetWindowTextW(m_sink, u"sink");
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(server->Wait(), std::optional<DWORD>(7));
}

TEST_F(CWindowsProcessTest, SendTimeoutToAHungWindow) {
  auto server = StartServer(u"HungServer", 3000);
  HWND window = FindWindowW(kServerClass, u"HungServer");
  ASSERT_NE(window, nullptr);
  DWORD_PTR result = 5;
  SetLastError(0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendMessageTimeoutW(window, WM_USER + 3, 1, 0, SMTO_NORMAL, 300, &result), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(result, 0u);
  EXPECT_GE(waited, std::chrono::milliseconds(295));
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
  // Once it looks at its queue again it answers.
  EXPECT_EQ(SendMessageTimeoutW(window, WM_USER + 3, 4, 0, SMTO_NORMAL, 10000, &result), 1);
  EXPECT_EQ(result, 8u);
}

TEST_F(CWindowsProcessTest, ASendEndsWhenTheReceiverDies) {
  auto server = StartServer(u"DyingServer");
  HWND window = FindWindowW(kServerClass, u"DyingServer");
  ASSERT_NE(window, nullptr);
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    TerminateProcess(server->Process(), 9);
  });
  const auto start = std::chrono::steady_clock::now();
  SetLastError(0);
  EXPECT_EQ(SendMessageW(window, WM_USER + 4, 20000, 0), 0);  // the receiver sleeps in it
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
  killer.join();
}

TEST_F(CWindowsProcessTest, ForegroundIsSeenByOtherProcesses) {
  auto server = StartServer(u"FrontServer");
  HWND window = FindWindowW(kServerClass, u"FrontServer");
  ASSERT_NE(window, nullptr);
  // Another process brings this process's window to the front (with the low bit set).
  Clear(m_sink);
  EXPECT_EQ(RunDeviceProgram(kProgram, u"front RecorderWindow sink"), std::optional<DWORD>(0));
  EXPECT_EQ(GetForegroundWindow(), m_sink);
  EXPECT_TRUE(PumpUntil([&] { return !SeenBy(m_sink).empty(); }));
  EXPECT_TRUE(SawSequence(m_sink, {{WM_ACTIVATE, WA_ACTIVE}, {WM_SETFOCUS, 0}}));
  EXPECT_EQ(RunDeviceProgram(kProgram, u"isfront RecorderWindow sink"), std::optional<DWORD>(0));
  // This process brings the server's window to the front; the server sees it so.
  ASSERT_TRUE(SetForegroundWindow(window));
  EXPECT_EQ(RunDeviceProgram(kProgram, u"isfront OVWinTestServer FrontServer"), std::optional<DWORD>(0));
  Platform::InputTarget target{};
  ASSERT_TRUE(Platform::ForegroundInputTarget(&target));
  EXPECT_EQ(target.foreground, window);
  EXPECT_EQ(target.processId, server->Pid());
  // This thread was told that its window went to the back.
  EXPECT_TRUE(PumpUntil([&] { return SeenBy(m_sink).size() >= 3; }));
  EXPECT_EQ(SeenBy(m_sink).back(), (Seen{WM_ACTIVATE, WA_INACTIVE}));
}

TEST_F(CWindowsProcessTest, AnotherProcessSeesWhenAThreadHasHandledItsInput) {
  const std::u16string gateName = u"InputGate" + Platform::ToUtf16(std::to_string(GetCurrentProcessId()));
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, gateName.c_str());
  ASSERT_NE(gate, nullptr);
  auto server = std::make_unique<CDeviceProgram>(kProgram, u"hold InputServer " + gateName);
  ASSERT_TRUE(server->Started()) << server->Error();
  ASSERT_TRUE(PumpUntil([&] { return FindWindowW(kServerClass, u"InputServer") != nullptr; }, 10000));
  HWND window = FindWindowW(kServerClass, u"InputServer");
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  ASSERT_NE(thread, 0u);

  // Key and character messages count; others do not.
  ASSERT_TRUE(PostMessageW(window, WM_KEYDOWN, 'X', 0));
  ASSERT_TRUE(PostMessageW(window, WM_CHAR, u'x', 0));
  ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostMessageW(window, WM_KEYUP, 'X', 0));
  Platform::ThreadInputCounts counts{};
  ASSERT_TRUE(Platform::GetThreadInputCounts(thread, &counts));
  EXPECT_EQ(counts.Posted, 3u);
  EXPECT_EQ(counts.Handled, 0u);
  // Its loop does not run yet.
  EXPECT_EQ(Platform::WaitForThreadInputHandled(thread, 200), static_cast<DWORD>(WAIT_TIMEOUT));

  // Once the loop runs, the wait ends after the character's handling, not before.
  ASSERT_TRUE(SetEvent(gate));
  EXPECT_EQ(Platform::WaitForThreadInputHandled(thread, 20000), WAIT_OBJECT_0);
  char16_t title[8] = {};
  EXPECT_EQ(GetWindowTextW(window, title, 8), 1);
  EXPECT_EQ(std::u16string(title), u"x");
  ASSERT_TRUE(Platform::GetThreadInputCounts(thread, &counts));
  EXPECT_EQ(counts.Posted, 3u);
  EXPECT_EQ(counts.Handled, 3u);
  EXPECT_EQ(Platform::WaitForThreadInputHandled(thread, 0), WAIT_OBJECT_0) << "nothing is outstanding";

  // The calling thread cannot handle its own input while it waits.
  HWND own = MakeWindow(u"own");
  ASSERT_TRUE(PostMessageW(own, WM_CHAR, u'y', 0));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Platform::WaitForThreadInputHandled(GetCurrentThreadId(), 20000), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
  DestroyWindow(own);

  // A thread that ended has nothing more to handle.
  ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  EXPECT_EQ(server->Wait(), std::optional<DWORD>(7));
  SetLastError(0);
  EXPECT_FALSE(Platform::GetThreadInputCounts(thread, &counts));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  EXPECT_EQ(Platform::WaitForThreadInputHandled(thread, 1000), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  CloseHandle(gate);
}

TEST_F(CWindowsProcessTest, AnEndedProcessLeavesNoWindows) {
  auto server = StartServer(u"DoomedServer");
  HWND window = FindWindowW(kServerClass, u"DoomedServer");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(SetForegroundWindow(window));
  ASSERT_TRUE(TerminateProcess(server->Process(), 9));
  ASSERT_TRUE(server->Wait().has_value());
  EXPECT_EQ(FindWindowW(kServerClass, u"DoomedServer"), nullptr);
  EXPECT_FALSE(IsWindow(window));
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(window, WM_USER + 1, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  HWND front = GetForegroundWindow();
  EXPECT_NE(front, window);
  EXPECT_TRUE(IsWindow(front));
  for (const Platform::WindowRecord& record : Platform::ListWindows()) EXPECT_NE(record.window, window);
}

}  // namespace
