// What the configuration watchers (CFolderWatcher, CForegroundWatcher) ask of their
// owner, the configuration manager. Every call arrives on a watcher thread, never on the
// main thread; the owner turns it into an engine message (the main thread does the work)
// except for a vanished main file, which is handled on the watcher thread itself. No call
// arrives after the watcher's Stop has returned.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"
#include "Windows/PlatformWindows.h"

// The answer of a folder watcher start while the Config or Profiles folder is missing and
// cannot be made: nothing was started, and the owner tries again later.
inline constexpr uint32_t kConfigFoldersMissing = 2;

class IConfigWatcherEvents {
public:
  // Folder watcher: Config\OVConfig.xml was created, written, renamed or deleted (or a
  // profile file named "OVConfig.xml" was written: OnProfileFileChanged follows then)
  // and the main file exists now. The owner posts EngineMessage::ConfigChanged.
  virtual void OnMainConfigFileChanged() = 0;

  // Folder watcher: a file of Config\Profiles was written or renamed into place and the
  // main file exists. fileName is the plain name relative to the Profiles folder
  // ("Default.xml"), never a temporary file of an atomic save. The owner posts
  // EngineMessage::SelectProfile when it is the file a profile choice would pick now;
  // that test must leave the main thread's state (profile names, flags) untouched.
  virtual void OnProfileFileChanged(const WCHAR* fileName) = 0;

  // Folder watcher: a change was seen while Config\OVConfig.xml does not exist. The owner
  // stops the data paths, clears the plug-in configurations, loads no profile, drops the
  // current profile document, sets the rebuild definition flag and posts
  // EngineMessage::ConfigChanged, serialised with the main thread's use of that state.
  virtual void OnMainConfigFileVanished() = 0;

  // Foreground watcher: true when the desktop auto-start switch is on and window is the
  // auto-start application's window (then the change does not switch the profile).
  virtual bool IsAutoStartAppWindow(HWND window) = 0;

  // Foreground watcher: another window, or the same window with another title, is in
  // front (also on the first pass after a start). window may be null (nothing in front);
  // executableName is the file name of the window's process ("OVTextApp.exe"), empty
  // when unknown; title has at most 259 characters. The owner posts
  // EngineMessage::SelectProfile.
  virtual void OnForegroundChanged(HWND window, const WCHAR* executableName, const WCHAR* title) = 0;

protected:
  IConfigWatcherEvents() = default;
  ~IConfigWatcherEvents() = default;
  IConfigWatcherEvents(const IConfigWatcherEvents&) = default;
  IConfigWatcherEvents& operator=(const IConfigWatcherEvents&) = default;
};
