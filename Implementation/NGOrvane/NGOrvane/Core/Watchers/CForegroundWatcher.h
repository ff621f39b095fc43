// CForegroundWatcher: the configuration manager's foreground watcher. While automatic
// profile switching is on, a thread of its own looks at the foreground window once per
// pass (a second by default) and reports a new window, or a new title of the same
// window, through IConfigWatcherEvents; the first pass after a start always counts as a
// change. A change that brings the desktop auto-start application to the front is only
// logged.
//
//   CForegroundWatcher watcher(events);
//   watcher.Start();   // automatic switching turned on
//   watcher.Stop();    // turned off: joins the thread, no callback after it returns
//
// Start and Stop are called by one thread at a time (the main thread, and the owner's
// shut-down).
#pragma once

#include <cstdint>
#include <thread>

#include "Base/PlatformTypes.h"
#include "IConfigWatcherEvents.h"

class CForegroundWatcher {
public:
  static constexpr DWORD kDefaultPassMs = 1000;

  explicit CForegroundWatcher(IConfigWatcherEvents& events, DWORD passMs = kDefaultPassMs);
  ~CForegroundWatcher();  // stops a running watcher (without a log line)
  CForegroundWatcher(const CForegroundWatcher&) = delete;
  CForegroundWatcher& operator=(const CForegroundWatcher&) = delete;

  // Starts the thread unless it runs; logs "Config: Enable Auto Profile Switching." in
  // both cases.
  void Start();
  // Stops and joins the thread; logs "Config: Disable Auto Profile Switching" (also when
  // none ran).
  void Stop();
  bool IsRunning() const { return m_thread.joinable(); }

private:
  void Join();
  void Run();

  IConfigWatcherEvents& m_events;
  const DWORD m_passMs;
  HANDLE m_stopEvent;  // manual reset; set to end the thread, reset at each start
  std::thread m_thread;
};
