// The folder watcher: one thread waiting on the change notifications of the Config and
// Profiles folders, reading one record per wake-up and handing the changes that matter
// to the owner. The notifications keep their handle signalled while records wait, so
// reading one record per wake-up still sees every record.
#include "CFolderWatcher.h"

#include <cstddef>
#include <cstring>

#include "EngineLog.h"
#include "EngineUtilities.h"
#include "FileNames.h"
#include "FileNotify/PlatformFileNotify.h"
#include "Kernel/PlatformKernel.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"

namespace {

constexpr const WCHAR* kMainFileName = FileNames::kConfigFile;
// Room for one record with a name of any length the file system allows.
constexpr DWORD kRecordBufferBytes = 2080;

constexpr DWORD kConfigFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CEGETINFO;
constexpr DWORD kProfilesFilter = FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CEGETINFO;

bool EndsWith(const WCHAR* text, size_t length, const WCHAR* suffix) {
  const size_t suffixLength = static_cast<size_t>(lstrlenW(suffix));
  return length >= suffixLength && std::memcmp(text + length - suffixLength, suffix, suffixLength * sizeof(WCHAR)) == 0;
}

}  // namespace

CFolderWatcher::CFolderWatcher(IConfigWatcherEvents& events)
    : m_events(events),
      m_handles{INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, CreateEventW(nullptr, TRUE, FALSE, nullptr)} {}

CFolderWatcher::~CFolderWatcher() {
  Stop();
  if (m_handles[kStopHandle] != nullptr) CloseHandle(m_handles[kStopHandle]);
}

bool CFolderWatcher::IsSaveTemporary(const WCHAR* name) {
  // "." + at least one character of the target's name + "." + six characters + ".tmp".
  const size_t length = static_cast<size_t>(lstrlenW(name));
  constexpr size_t kTail = 1 + 6 + 4;
  if (length < 1 + 1 + kTail || name[0] != u'.' || !EndsWith(name, length, u".tmp")) return false;
  return name[length - kTail] == u'.';
}

CFolderWatcher::Reaction CFolderWatcher::Classify(bool fromProfiles, DWORD action, const WCHAR* name,
                                                  bool mainFileExists) {
  if (name == nullptr || name[0] == 0) return Reaction::None;
  const bool mainName = lstrcmpiW(name, kMainFileName) == 0;
  if (fromProfiles) {
    // A removal (or the old half of a rename) is only noticed at the next profile choice.
    if (action == FILE_ACTION_REMOVED || action == FILE_ACTION_RENAMED_OLD_NAME) return Reaction::None;
    if (IsSaveTemporary(name)) return Reaction::None;
  } else if (!mainName) {
    // Other files of the Config folder (the definition, temporaries) change nothing.
    return Reaction::None;
  }
  if (!mainFileExists) return Reaction::MainFileVanished;
  if (mainName) return Reaction::MainFileChanged;
  return Reaction::ProfileFileChanged;
}

uint32_t CFolderWatcher::Start() {
  if (IsRunning()) return 0;
  WCHAR configFolder[MAX_PATH];
  WCHAR profilesFolder[MAX_PATH];
  if (!GetAppPath(u"\\Config", configFolder) || !GetAppPath(u"\\Config\\Profiles", profilesFolder) ||
      !GetAppPath(FileNames::kConfigPath, m_mainFile)) {
    return 1;
  }

  // The stop event lives as long as the watcher, so that RequestStop may signal it from
  // any thread; each start begins with it not signalled.
  if (m_handles[kStopHandle] == nullptr) return 0;
  ResetEvent(m_handles[kStopHandle]);
  // EnsureDirectory makes one level; the Config folder comes first.
  if (!(EnsureDirectory(configFolder) && EnsureDirectory(profilesFolder))) {
    EngineLog(LogError, u"Failed to create Config and Profiles Folders.");
    return kConfigFoldersMissing;
  }

  m_handles[kProfilesHandle] = FindFirstChangeNotificationW(profilesFolder, FALSE, kProfilesFilter);
  m_handles[kConfigHandle] = FindFirstChangeNotificationW(configFolder, FALSE, kConfigFilter);
  if (m_handles[kProfilesHandle] == INVALID_HANDLE_VALUE || m_handles[kConfigHandle] == INVALID_HANDLE_VALUE) {
    CloseHandles();
    return 0;
  }
  m_thread = std::thread([this] { Run(); });
  return 0;
}

void CFolderWatcher::RequestStop() {
  if (m_handles[kStopHandle] != nullptr) SetEvent(m_handles[kStopHandle]);
}

uint32_t CFolderWatcher::Stop() {
  RequestStop();
  if (m_thread.joinable()) m_thread.join();
  CloseHandles();
  return 0;
}

void CFolderWatcher::CloseHandles() {
  for (uint32_t index : {kConfigHandle, kProfilesHandle}) {
    if (m_handles[index] != INVALID_HANDLE_VALUE) FindCloseChangeNotification(m_handles[index]);
    m_handles[index] = INVALID_HANDLE_VALUE;
  }
}

void CFolderWatcher::Run() {
  for (;;) {
    const DWORD woken = WaitForMultipleObjects(kHandleCount, m_handles, FALSE, INFINITE);
    // The stop event is looked at first on every wake-up: a folder that keeps changing
    // (its handle stays signalled while records wait) must not hold a stop off.
    if (woken == WAIT_FAILED || WaitForSingleObject(m_handles[kStopHandle], 0) == WAIT_OBJECT_0) return;
    if (woken == WAIT_OBJECT_0 + kConfigHandle || woken == WAIT_OBJECT_0 + kProfilesHandle) {
      const uint32_t index = woken - WAIT_OBJECT_0;
      HandleRecord(index == kProfilesHandle);
      FindNextChangeNotification(m_handles[index]);
    } else {
      return;
    }
  }
}

void CFolderWatcher::HandleRecord(bool fromProfiles) {
  DWORD buffer[kRecordBufferBytes / sizeof(DWORD)] = {};
  DWORD returned = 0;
  DWORD available = 0;
  HANDLE change = m_handles[fromProfiles ? kProfilesHandle : kConfigHandle];
  if (!CeGetFileNotificationInfo(change, 0, buffer, sizeof buffer, &returned, &available) || returned == 0) return;

  const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer);
  WCHAR name[MAX_PATH];
  const size_t maxChars = (sizeof buffer - offsetof(FILE_NOTIFY_INFORMATION, FileName)) / sizeof(WCHAR);
  const size_t nameChars = record->FileNameLength / sizeof(WCHAR);
  // Names longer than a path cannot name a configuration file; they are passed over.
  if (nameChars == 0 || nameChars > maxChars || nameChars >= MAX_PATH) return;
  std::memcpy(name, record->FileName, nameChars * sizeof(WCHAR));
  name[nameChars] = 0;

  switch (Classify(fromProfiles, record->Action, name, FileExists(m_mainFile))) {
    case Reaction::MainFileChanged:
      m_events.OnMainConfigFileChanged();
      // A profile file named like the main file is that profile's change as well: an
      // unchanged main configuration does not select the profile again by itself.
      if (fromProfiles) m_events.OnProfileFileChanged(name);
      break;
    case Reaction::ProfileFileChanged: m_events.OnProfileFileChanged(name); break;
    case Reaction::MainFileVanished: m_events.OnMainConfigFileVanished(); break;
    case Reaction::None: break;
  }
}
