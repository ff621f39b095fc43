// The foreground watcher: one thread polling the foreground window and its title, and
// telling the owner when either differs from the previous pass. A stop event ends the
// pass's sleep at once, so stopping never waits a whole pass.
#include "CForegroundWatcher.h"

#include "EngineLog.h"
#include "EngineUtilities.h"
#include "Kernel/PlatformKernel.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"
#include "Windows/PlatformWindows.h"

namespace {

constexpr int kTitleChars = 260;  // at most 259 characters and the terminator
// A window of this process answers its title itself, on its own thread. That thread may
// be the one that is stopping this watcher and waiting for it, so the question is given
// up after a while rather than waited for without end.
constexpr UINT kOwnTitleTimeoutMs = 1000;

void ReadTitle(HWND window, WCHAR* title) {
  title[0] = 0;
  if (window == nullptr) return;
  DWORD processId = 0;
  if (GetWindowThreadProcessId(window, &processId) != 0 && processId == GetCurrentProcessId()) {
    DWORD_PTR copied = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXT, kTitleChars, reinterpret_cast<LPARAM>(title), SMTO_NORMAL,
                            kOwnTitleTimeoutMs, &copied) == 0) {
      title[0] = 0;
    }
    title[kTitleChars - 1] = 0;
    return;
  }
  GetWindowTextW(window, title, kTitleChars);
}

}  // namespace

CForegroundWatcher::CForegroundWatcher(IConfigWatcherEvents& events, DWORD passMs)
    : m_events(events), m_passMs(passMs), m_stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CForegroundWatcher::~CForegroundWatcher() {
  Join();
  if (m_stopEvent != nullptr) CloseHandle(m_stopEvent);
}

void CForegroundWatcher::Start() {
  if (!IsRunning() && m_stopEvent != nullptr) {
    ResetEvent(m_stopEvent);
    m_thread = std::thread([this] { Run(); });
  }
  EngineLog(LogMessage, u"Config: Enable Auto Profile Switching.");
}

void CForegroundWatcher::Stop() {
  Join();
  EngineLog(LogMessage, u"Config: Disable Auto Profile Switching");
}

void CForegroundWatcher::Join() {
  if (!m_thread.joinable()) return;
  SetEvent(m_stopEvent);
  m_thread.join();
}

void CForegroundWatcher::Run() {
  HWND previousWindow = nullptr;
  WCHAR previousTitle[kTitleChars] = {};
  bool first = true;
  do {
    HWND window = GetForegroundWindow();
    WCHAR title[kTitleChars] = {};
    ReadTitle(window, title);
    if (first || window != previousWindow || lstrcmpW(title, previousTitle) != 0) {
      first = false;
      if (window != nullptr && m_events.IsAutoStartAppWindow(window)) {
        EngineLog(LogMessage, u"Auto start application came to the forgroung. Not switching the profile.");
      } else {
        EngineLog(LogMessage, u"Foreground window changed : Profile going to switch.");
        WCHAR executable[MAX_PATH] = {};
        DWORD processId = 0;
        if (window != nullptr && GetWindowThreadProcessId(window, &processId) != 0 &&
            !GetProcessNameById(processId, executable)) {
          executable[0] = 0;
        }
        m_events.OnForegroundChanged(window, executable, title);
      }
      previousWindow = window;
      lstrcpynW(previousTitle, title, kTitleChars);
    }
  } while (WaitForSingleObject(m_stopEvent, m_passMs) == WAIT_TIMEOUT);
}
