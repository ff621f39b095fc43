// The key recorder window and the text application of the input tests.
#include "Input/InputTestSupport.h"

#include <chrono>
#include <cstdio>
#include <functional>

#include "Controls/PlatformControls.h"
#include "Kernel/PlatformKernel.h"
#include "Testing/WaitUntil.h"
#include "Windows/WindowsHooks.h"

namespace InputTest {

using Platform::Testing::WaitUntil;

// Gives the input tests two receivers: a window that records its messages on its own thread, and a
// driver for the text application in another process. The recorder's thread creates the window,
// publishes it under m_lock and then pumps messages; Procedure appends to the lists under that
// lock and wakes WaitFor. The text application is found by process id and class name, and its
// state is polled. Describe turns a key down and its character into "0100:41 0102:61".
std::string Describe(const std::vector<KeyMessage>& messages) {
  std::string text;
  for (const KeyMessage& message : messages) {
    char entry[48];
    std::snprintf(entry, sizeof(entry), "%s%04X:%02X", text.empty() ? "" : " ", message.message,
                  static_cast<unsigned>(message.wParam));
    text += entry;
  }
  return text;
}

// ---------------------------------------------------------------- the recorder

CKeyRecorder::CKeyRecorder(HACCEL accelerators, bool paused) : m_paused(paused) {
  m_thread = std::thread([this, accelerators] { Run(accelerators); });
  std::unique_lock<std::mutex> guard(m_lock);
  // Once this returns, the window handle and thread id are set and no longer change, so their
  // getters need no lock.
  m_changed.wait(guard, [this] { return m_ready; });
}

// Resume comes first because a paused thread has not reached its message loop and the join would
// hang. WM_CLOSE then leads through WM_DESTROY to the quit message that ends the loop; without a
// window the thread returns by itself.
CKeyRecorder::~CKeyRecorder() {
  Resume();
  if (m_window != nullptr) PostMessageW(m_window, WM_CLOSE, 0, 0);
  m_thread.join();
}

void CKeyRecorder::Resume() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_paused = false;
  m_changed.notify_all();
}

std::vector<KeyMessage> CKeyRecorder::WaitFor(size_t count, DWORD timeoutMs) {
  std::unique_lock<std::mutex> guard(m_lock);
  // On a timeout the result is shorter than count, and it may be longer when more messages have
  // come; the caller compares the contents.
  m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this, count] { return m_messages.size() >= count; });
  return m_messages;
}

std::vector<LPARAM> CKeyRecorder::LParams() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lParams;
}

void CKeyRecorder::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_messages.clear();
  m_lParams.clear();
}

LRESULT CALLBACK CKeyRecorder::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The window carries its recorder from creation on, so the static procedure can find the object
  // the message belongs to.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* recorder = reinterpret_cast<CKeyRecorder*>(GetWindowLongPtrW(window, GWL_USERDATA));
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_COMMAND: {
      std::lock_guard<std::mutex> guard(recorder->m_lock);
      // Both lists grow under one lock, so an index means the same message in each.
      recorder->m_messages.push_back(KeyMessage{message, wParam});
      recorder->m_lParams.push_back(lParam);
      recorder->m_changed.notify_all();
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

void CKeyRecorder::Run(HACCEL accelerators) {
  // The static runs its initialiser once per process, so later recorders reuse the registered
  // class.
  static const ATOM registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &CKeyRecorder::Procedure;
    windowClass.lpszClassName = u"InputKeyRecorder";
    return RegisterClassW(&windowClass);
  }();
  (void)registered;
  HWND window = CreateWindowExW(0, u"InputKeyRecorder", u"Key Recorder", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100,
                                nullptr, nullptr, nullptr, this);
  if (window != nullptr) SetForegroundWindow(window);
  {
    std::unique_lock<std::mutex> guard(m_lock);
    m_window = window;
    m_threadId = GetCurrentThreadId();
    m_ready = true;
    m_changed.notify_all();
    // While paused the window already exists but its queue is not read, so posted messages pile up
    // there.
    m_changed.wait(guard, [this] { return !m_paused; });
  }
  if (window == nullptr) return;
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // A matched accelerator skips the dispatch, so the recorder gets WM_COMMAND in place of that
    // WM_KEYDOWN.
    if (accelerators != nullptr && TranslateAcceleratorW(window, accelerators, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// ---------------------------------------------------------------- the text application

CTextApp::CTextApp() : m_program(u"\\Windows\\OVTextApp.exe", u"") {
  if (!m_program.Started()) return;
  const DWORD pid = m_program.Pid();
  WaitUntil([&] {
    for (const Platform::WindowRecord& record : Platform::ListWindows()) {
      if (record.processId == pid && record.className == u"OVTextApp") m_window = record.window;
      if (record.processId == pid && record.className == u"EDIT") m_edit = record.window;
    }
    return m_window != nullptr && m_edit != nullptr;
  });
  // A null edit handle is what makes Ready answer false, so it also stands for a window that could
  // not be brought to the front.
  if (m_window == nullptr || !BringToFront()) m_edit = nullptr;
}

bool CTextApp::BringToFront() {
  return WaitUntil([this] {
    Platform::InputTarget target{};
    if (Platform::ForegroundInputTarget(&target) && target.target == m_edit) return true;
    SetForegroundWindow(m_window);
    return false;
  });
}

std::u16string CTextApp::WaitForText(size_t length, DWORD timeoutMs) {
  std::u16string text;
  WaitUntil(
      [&] {
        std::u16string now;
        // A failed read keeps the last good text, so a timeout still shows how much arrived.
        if (Platform::ReadEditText(m_edit, &now)) text = std::move(now);
        return text.size() >= length;
      },
      timeoutMs);
  return text;
}

}  // namespace InputTest
