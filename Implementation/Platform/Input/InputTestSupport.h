// Test support for the input, clipboard and edit tests: a window that records the key
// messages it gets, on a thread of its own, and the text application started on the
// test device with its edit control as the input target.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Testing/DeviceFixture.h"
#include "Testing/WaitUntil.h"
#include "Windows/PlatformWindows.h"

namespace InputTest {

struct KeyMessage {
  UINT message;
  WPARAM wParam;
  bool operator==(const KeyMessage&) const = default;
};

// Readable in a failed expectation.
std::string Describe(const std::vector<KeyMessage>& messages);

// A visible top-level window (so the foreground window) whose thread records the key,
// character and WM_COMMAND messages it dispatches. With accelerators the thread's loop
// runs TranslateAcceleratorW first, as programs do. A recorder made paused reads its
// queue only after Resume.
class CKeyRecorder {
public:
  explicit CKeyRecorder(HACCEL accelerators = nullptr, bool paused = false);
  ~CKeyRecorder();
  CKeyRecorder(const CKeyRecorder&) = delete;
  CKeyRecorder& operator=(const CKeyRecorder&) = delete;

  HWND Window() const { return m_window; }
  DWORD ThreadId() const { return m_threadId; }
  void Resume();
  // Waits until count messages have come (or the time is up) and answers them all.
  std::vector<KeyMessage> WaitFor(size_t count, DWORD timeoutMs = 20000);
  std::vector<LPARAM> LParams();
  void Clear();

private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Run(HACCEL accelerators);

  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_ready = false;
  bool m_paused;
  HWND m_window = nullptr;
  DWORD m_threadId = 0;
  std::vector<KeyMessage> m_messages;
  std::vector<LPARAM> m_lParams;
  std::thread m_thread;
};

// \Windows\OVTextApp.exe on the test device, in front, its edit control the focus.
class CTextApp {
public:
  CTextApp();
  bool Ready() const { return m_edit != nullptr; }
  HWND Window() const { return m_window; }
  HWND Edit() const { return m_edit; }
  DWORD Pid() const { return m_program.Pid(); }
  // Brings it to the front again and waits until its edit control is the input target.
  bool BringToFront();
  // The edit control's text once it holds at least length characters (or the time is up).
  std::u16string WaitForText(size_t length, DWORD timeoutMs = 30000);

private:
  Platform::Testing::CDeviceProgram m_program;
  HWND m_window = nullptr;
  HWND m_edit = nullptr;
};

}  // namespace InputTest
