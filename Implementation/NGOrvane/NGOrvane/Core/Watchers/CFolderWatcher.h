// CFolderWatcher: the configuration manager's folder watcher. A thread of its own waits
// for change notifications of <program folder>\Config and <program folder>\Config\Profiles
// and reports every change of the main configuration file and every written profile file
// through IConfigWatcherEvents; temporary files of atomic saves are passed over (their
// rename into place is the change that counts).
//
//   CFolderWatcher watcher(events);
//   watcher.Start();   // 0 when started; kConfigFoldersMissing: try again later
//   ...
//   watcher.Stop();    // joins the thread: no callback after it returns
//
// Start and Stop are called by one thread at a time (the owner's lock serialises them);
// a Stop without a running watcher does nothing, and a later Start creates everything anew.
// Start never waits: folders that cannot be made are the caller's to retry, so that the
// engine's main thread keeps serving its messages meanwhile. RequestStop may be called
// from any thread: it ends the thread without waiting.
#pragma once

#include <cstdint>
#include <thread>

#include "Base/PlatformTypes.h"
#include "IConfigWatcherEvents.h"

class CFolderWatcher {
public:
  explicit CFolderWatcher(IConfigWatcherEvents& events);
  ~CFolderWatcher();  // stops a running watcher
  CFolderWatcher(const CFolderWatcher&) = delete;
  CFolderWatcher& operator=(const CFolderWatcher&) = delete;

  // Creates the Config and Profiles folders, the two notifications and the thread. 1 when
  // the folder paths cannot be formed; kConfigFoldersMissing, with the log line "Failed
  // to create Config and Profiles Folders.", when a folder is missing and cannot be made;
  // else 0 (also when a notification cannot be made: the watcher then stays stopped).
  uint32_t Start();
  // Stops and joins the thread and closes the notifications; 0.
  uint32_t Stop();
  void RequestStop();
  bool IsRunning() const { return m_thread.joinable(); }

  // What a change record of a watched folder asks for (the thread's decision, exposed for
  // tests).
  enum class Reaction { None, MainFileChanged, ProfileFileChanged, MainFileVanished };
  // fromProfiles: the record came from the Profiles folder; mainFileExists: whether
  // Config\OVConfig.xml exists now.
  static Reaction Classify(bool fromProfiles, DWORD action, const WCHAR* name, bool mainFileExists);
  // ".<name>.XXXXXX.tmp": the temporary file an atomic save writes beside its target.
  static bool IsSaveTemporary(const WCHAR* name);

private:
  // Order of the watch handles: Config notification, Profiles notification, stop event.
  enum : uint32_t { kConfigHandle = 0, kProfilesHandle = 1, kStopHandle = 2, kHandleCount = 3 };

  void Run();
  void HandleRecord(bool fromProfiles);
  void CloseHandles();

  IConfigWatcherEvents& m_events;
  HANDLE m_handles[kHandleCount];
  WCHAR m_mainFile[MAX_PATH] = {};
  std::thread m_thread;
};
