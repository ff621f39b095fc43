// CConfigManager: life, applying the main configuration, enabling and disabling, the
// watcher hooks and the callbacks of the watcher threads.
#include "CConfigManager.h"

#include <cstdarg>

#include "CCriticalSectionScope.h"
#include "CDataPathManager.h"
#include "CXmlNode.h"
#include "ConfigSettings.h"
#include "EngineUtilities.h"
#include "FileNames.h"
#include "Files/PlatformFiles.h"
#include "IServiceModule.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"

// Keeps the main configuration and profile documents in memory and turns watcher events, failed
// loads and enable requests into posted work or data path changes. Watcher callbacks only decide
// whether something relevant changed and call Post, which asks the host for an apply or a profile
// selection. ApplyConfiguration loads and checks the file, swaps in the document and posts a
// selection; a failure goes through ApplyFailed, which recovers and posts another apply.
// m_documentLock guards the documents for the queries, m_nameLock the profile names and the last
// foreground choice, and m_lock starting and stopping the folder watcher.
CConfigManager::CConfigManager(IConfigManagerHost& host) : m_host(host) {
  InitializeCriticalSection(&m_lock);
  InitializeCriticalSection(&m_documentLock);
  InitializeCriticalSection(&m_nameLock);
}

CConfigManager::~CConfigManager() {
  // Destroying the watchers stops both without a log line: Deinit has said that
  // switching is off.
  m_watcher.reset();
  // The documents go only after the watcher, whose callbacks can still read or reset them while it
  // exists.
  m_profileDocument.reset();
  m_mainDocument.reset();
  // The locks are deleted last because the watcher callbacks enter m_nameLock and m_documentLock
  // until the watcher has been destroyed.
  DeleteCriticalSection(&m_nameLock);
  DeleteCriticalSection(&m_documentLock);
  DeleteCriticalSection(&m_lock);
}

// Takes ownership; a watcher set earlier is destroyed by the assignment. Until one is set, the
// start and stop hooks do nothing and report 0.
void CConfigManager::SetWatcher(std::unique_ptr<IConfigWatcher> watcher) { m_watcher = std::move(watcher); }

void CConfigManager::LogText(uint32_t level, const WCHAR* text) { m_host.Log(level, text); }

void CConfigManager::LogFormat(uint32_t level, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const std::u16string text = Platform::VFormatW(format, args);
  va_end(args);
  m_host.Log(level, text.c_str());
}

// Selection requests made before a posted selection begins are served by it: it chooses
// from the state of its own start.
void CConfigManager::Post(bool apply) {
  if (apply) {
    // Apply requests are not merged here; each one reaches the host.
    m_host.RequestConfigApply();
  } else if (!m_selectionPending.exchange(true)) {
    // Only the caller that turns m_selectionPending from false to true posts. Three calls in a
    // row, with the flag not cleared between them, give one request.
    m_host.RequestProfileSelection();
  }
}

// Posts a selection unless the window and its title are those the last choice was made for. The
// title counts as well as the handle, so one window that changes its title triggers a new choice.
// The name lock is released before Post.
void CConfigManager::OnForegroundWindowChanged(HWND window, const WCHAR* title) {
  {
    CCriticalSectionScope hold(m_nameLock);
    // A null title compares as an empty one. Until a first choice is made, every call posts.
    if (m_choiceMade && window == m_chosenForeground && lstrcmpW(title != nullptr ? title : u"", m_chosenTitle) == 0) {
      return;
    }
  }
  Post(false);
}

// --- Life ---------------------------------------------------------------------------

uint32_t CConfigManager::Init() {
  ConfigSettings::ReadStoredConfigFolder(m_registryStoredFolder, MAX_PATH);
  return 0;
}

uint32_t CConfigManager::Deinit() {
  // The foreground watcher is stopped outside m_lock, which in this class covers only the folder
  // watcher.
  if (m_watcher) m_watcher->StopForegroundWatcher();  // logs that switching is off
  StopFolderWatcher();
  return 0;
}

// --- Watcher hooks ------------------------------------------------------------------

uint32_t CConfigManager::StartConfigWatcher() {
  // The configuration is applied once the watcher sees its folders.
  if (StartFolderWatcher() == kConfigFoldersMissing) return kConfigFoldersMissing;
  // Reached for every result other than missing folders, also when no watcher is set, so the
  // configuration is still applied then.
  Post(true);
  return 0;
}

uint32_t CConfigManager::StartFolderWatcher() {
  CCriticalSectionScope hold(m_lock);
  return m_watcher ? m_watcher->StartFolderWatcher() : 0;
}

uint32_t CConfigManager::StopFolderWatcher() {
  CCriticalSectionScope hold(m_lock);
  if (m_watcher) m_watcher->StopFolderWatcher();
  return 0;
}

// The foreground watcher logs the switch itself.
void CConfigManager::SetAutoProfileSwitching(uint32_t on) {
  if (!m_watcher) return;
  if (on == 0) {
    m_watcher->StopForegroundWatcher();
  } else {
    m_watcher->StartForegroundWatcher();
  }
}

// --- Watcher callbacks --------------------------------------------------------------

void CConfigManager::OnConfigFileChanged(const WCHAR* name) {
  // An event without a name is dropped before the check for a vanished main file.
  if (name == nullptr || name[0] == 0) return;
  WCHAR mainPath[MAX_PATH] = {};
  // Existence is tested before the name is looked at, so an event for any file reveals that the
  // main file is gone.
  if (!GetMainConfigPath(mainPath) || !FileExists(mainPath)) {
    OnMainConfigVanished();
  } else if (IsMainConfigFile(name)) {
    Post(true);
  } else if (IsCurrentProfileFile(name)) {
    Post(false);
  }
}

void CConfigManager::OnMainConfigVanished() {
  {
    // The data paths are emptied and the profile dropped under one hold of the lock, so queries
    // never see half of the change. m_mainDocument stays until the posted apply finds the file
    // missing and ApplyFailed drops it.
    CCriticalSectionScope hold(m_documentLock);
    ClearPaths();
    m_profileDocument.reset();
    m_profilePath[0] = 0;
  }
  // Set before posting, so that the apply this call requests already sees the flag.
  m_rebuildDefinition.store(true);
  Post(true);
}

// A bare name is compared with the configuration file's name, a name holding a backslash with the
// whole main path. Both comparisons ignore case.
bool CConfigManager::IsMainConfigFile(const WCHAR* name) {
  if (name == nullptr) return false;
  bool hasBackslash = false;
  for (const WCHAR* c = name; *c != 0; ++c) hasBackslash = hasBackslash || *c == u'\\';
  if (!hasBackslash) return lstrcmpiW(name, FileNames::kConfigFile) == 0;
  WCHAR mainPath[MAX_PATH] = {};
  return GetMainConfigPath(mainPath) && lstrcmpiW(name, mainPath) == 0;
}

bool CConfigManager::IsCurrentProfileFile(const WCHAR* name) {
  if (name == nullptr || name[0] == 0) return false;
  ProfileChoice choice;
  // The name is checked against a fresh choice, not against m_profilePath, the path of the profile
  // already loaded.
  ChooseProfile(choice);
  if (choice.Path[0] == 0) return false;
  bool hasBackslash = false;
  for (const WCHAR* c = name; *c != 0; ++c) hasBackslash = hasBackslash || *c == u'\\';
  if (hasBackslash) return lstrcmpiW(name, choice.Path) == 0;
  WCHAR folder[MAX_PATH] = {};
  if (!GetAppPath(u"\\Config\\Profiles", folder)) return false;
  // The 1 is for the joining backslash, and the terminating NUL must fit too. With MAX_PATH 260, a
  // folder of 200 and a name of 58 characters give 259 and pass; a name of 59 gives 260 and is
  // refused.
  if (static_cast<size_t>(lstrlenW(folder)) + static_cast<size_t>(lstrlenW(name)) + 1 >= MAX_PATH) return false;
  WCHAR full[MAX_PATH] = {};
  StringCchPrintfW(full, MAX_PATH, u"%s\\%s", folder, name);
  return lstrcmpiW(full, choice.Path) == 0;
}

bool CConfigManager::IsAutoStartAppWindow(HWND window) {
  // The null test matters: without it, a null window would match an auto-start window that is
  // itself null.
  return window != nullptr && m_host.IsDesktopAutoStartOn() && window == m_host.GetAutoStartAppWindow();
}

uint32_t CConfigManager::GetCaptureModeDefault() { return ConfigSettings::GetCaptureModeDefault(); }

// --- Applying the main configuration ------------------------------------------------

uint32_t CConfigManager::ApplyLogConfig(CXmlNode* document) {
  IServiceModule* logger = m_host.GetLogger();
  CXmlHandle element(new (std::nothrow) CXmlNode());
  // FindChild fills element with the found node. With no logger, no document, no memory or no
  // "Log" element, the logger keeps its settings and the result is 1.
  if (logger == nullptr || document == nullptr || !element || document->FindChild(element.get(), "Log") == 0) return 1;
  logger->SetConfig(element.get());
  return 0;
}

uint32_t CConfigManager::ApplyFeedbackConfig(CXmlNode* document) {
  IServiceModule* feedback = m_host.GetFeedbackModule();
  CXmlHandle element(new (std::nothrow) CXmlNode());
  if (feedback == nullptr || document == nullptr || !element || document->FindChild(element.get(), "Feedback") == 0) {
    return 1;
  }
  feedback->SetConfig(element.get());
  return 0;
}

// Returns 0 only when a changed document was taken over; 1 means either a failure or an unchanged
// file. Callers can't tell those two apart by the result.
uint32_t CConfigManager::ApplyConfiguration() {
  WCHAR path[MAX_PATH] = {};
  if (!GetMainConfigPath(path) || !FileExists(path)) {
    LogText(LogError, u"Orvane configuration file does not exist.");
    ApplyFailed();
    return 1;
  }
  CXmlHandle document;
  XmlParseFailure lastFailure;
  // Up to ten attempts, with a pause of m_configRetryMs after each failure, the last included,
  // give a file that is still being written time to become readable.
  for (int attempt = 0; attempt < 10 && !document; ++attempt) {
    CXmlHandle candidate(CreateXmlDocument());
    if (candidate && candidate->LoadFile(path) != 0) {
      document = std::move(candidate);
    } else {
      // The failure is copied because candidate, which it is read from, is destroyed at the end of
      // this pass. Only the latest recorded one is logged.
      if (const XmlParseFailure* failure = XmlLastParseFailure(candidate.get())) lastFailure = *failure;
      Sleep(m_configRetryMs);
    }
  }
  if (!document) {
    LogText(LogError, u"Invalid Orvane configuration.");
    if (lastFailure.Failed()) {
      WCHAR reason[160];
      XmlDescribeParseFailure(lastFailure, reason, 160);
      LogFormat(LogError, u"Config: XML parser: %s.", reason);
    }
    KeepUnusableMainFile(path);
    ApplyFailed();
    return 1;
  }
  if (!IsValidConfigDocument(document.get())) {
    LogText(LogError, u"OVConfig file not valid. Configuration will be restored.");
    document.reset();
    LogText(LogError, u"Invalid Orvane configuration.");
    // Must come before ApplyFailed, whose recovery may replace the file being copied.
    KeepUnusableMainFile(path);
    ApplyFailed();
    return 1;
  }
  uint32_t result = 1;
  if (CompareXmlDocuments(m_mainDocument.get(), document.get()) != 0) {
    // Log and feedback settings are handed on from the local document before it is moved into
    // m_mainDocument, after which document is empty.
    ApplyLogConfig(document.get());
    ApplyFeedbackConfig(document.get());
    LogUnsafeProfileEntries(document.get());
    CCriticalSectionScope hold(m_documentLock);
    m_mainDocument = std::move(document);
    result = 0;
  }
  // An unchanged configuration (the engine's own write of the definition stamp among
  // others) leaves a loaded profile as it is; profile files and the window in front are
  // watched for themselves.
  const bool select = result == 0 || !HasProfileDocument();
  // The exchange takes the request and clears it in one step, so a request made by another thread
  // afterwards is kept for the next apply.
  if (m_rebuildDefinition.exchange(false)) {
    // The definition is for the configuration pages: its two saves wait for the disk, so
    // it is written once the engine has nothing else to do, after the profile has loaded
    // (or before a plug-in's part of it is updated). A BuildConfig run writes it at once.
    if (!m_host.IsBuildConfigRun() && m_host.RequestDefinitionBuild()) {
      m_definitionPending.store(true);
    } else {
      // Also the fallback when the host does not accept the deferred build.
      BuildDefinition();
    }
  }
  if (select) Post(false);
  return result;
}

// The recovery replaces the file; its content (the profile list among it) is kept beside
// it, byte for byte since it does not parse, for whoever mends it.
void CConfigManager::KeepUnusableMainFile(const WCHAR* path) {
  WCHAR kept[MAX_PATH] = {};
  // Without room for path, suffix and NUL no copy is made, and nothing is logged.
  if (static_cast<size_t>(lstrlenW(path)) + static_cast<size_t>(lstrlenW(kUnusableMainFileSuffix)) >= MAX_PATH) return;
  StringCchPrintfW(kept, MAX_PATH, u"%s%s", path, kUnusableMainFileSuffix);
  // FALSE lets the copy overwrite one kept earlier, so only the latest unusable file remains.
  if (CopyFileW(path, kept, FALSE)) {
    LogFormat(LogWarning, u"Config: The unusable OVConfig.xml was kept as %s before it is replaced.", kept);
  } else {
    LogFormat(LogError, u"Config: The unusable OVConfig.xml could not be kept as %s (error %u).", kept,
              static_cast<unsigned>(GetLastError()));
  }
}

// A filename that would leave the Profiles folder is never used; the entry then yields
// no profile file. Said once per changed configuration; control characters are shown
// as '?'.
void CConfigManager::LogUnsafeProfileEntries(CXmlNode* mainDocument) {
  for (auto& [name, fileName] : UnsafeProfileEntries(mainDocument)) {
    for (char16_t& c : fileName) {
      // A line feed (0x0A) in a name becomes '?', so one entry can't spread over several log
      // lines.
      if (c < 0x20 || c == 0x7F) c = u'?';
    }
    for (char16_t& c : name) {
      if (c < 0x20 || c == 0x7F) c = u'?';
    }
    LogFormat(LogError, u"Config: Profile \"%s\" refused: its file name \"%s\" is not a plain file name.", name.c_str(),
              fileName.c_str());
  }
}

void CConfigManager::ApplyFailed() {
  WCHAR path[MAX_PATH] = {};
  // The path is tested again here because callers arrive both with a missing file and with one
  // that can't be used.
  const bool missing = !GetMainConfigPath(path) || !FileExists(path);
  SaveOrRecoverConfiguration(missing ? 1 : 0, 1);
  {
    CCriticalSectionScope hold(m_documentLock);
    ClearPaths();
    m_profileDocument.reset();
    m_profilePath[0] = 0;
    // With both documents gone, the next successful load posts a selection in any case, since
    // HasProfileDocument is then false.
    m_mainDocument.reset();
  }
  Post(true);
}

// Both callers in this file hold m_documentLock. The paths are stopped before their plug-in
// configurations and profile are taken away.
void CConfigManager::ClearPaths() {
  CDataPathManager* paths = Paths();
  if (paths == nullptr) return;
  paths->Stop();
  paths->ClearPlugInConfigs();
  paths->LoadProfile(nullptr);
}

void CConfigManager::ReportStopped() {
  // Disabled takes precedence: a disabled profile is given as the reason only while the engine
  // itself is enabled.
  if (!IsEnabled()) {
    m_host.OnStatusChanged(OrvaneState::Disabled, m_disabledViaApi.load()
                                                      ? OrvaneStateReasonCode::DisabledViaApplication
                                                      : OrvaneStateReasonCode::DisabledInConfiguration);
  } else {
    m_host.OnStatusChanged(OrvaneState::Idle, OrvaneStateReasonCode::ProfileDisabled);
  }
}

// --- Enabling and disabling ---------------------------------------------------------

uint32_t CConfigManager::SetEnabled(uint32_t enable, uint32_t persist) {
  if (!m_mainDocument) return 0;
  // Kept so that a change of the reason alone can be noticed further down.
  const bool flagBefore = m_disabledViaApi.load();
  bool wasEnabled = true;
  {
    CCriticalSectionScope hold(m_documentLock);
    CXmlHandle element(new (std::nothrow) CXmlNode());
    if (!element) return 0;
    if (m_mainDocument->FindChild(element.get(), "Enabled") == 0 &&
        m_mainDocument->AddChild(element.get(), "Enabled", "") == 0) {
      return 0;
    }
    // Only a value starting with '0' counts as disabled.
    wasEnabled = element->GetValue()[0] != '0';
    // Changes the document in memory in either case; the file is written only when persist is set.
    element->SetValueInt(enable != 0 ? 1 : 0);
  }
  if (persist != 0) {
    // Once the state is to be saved, a disabled engine is reported as disabled in the
    // configuration, no longer through the application.
    m_disabledViaApi.store(false);
    LogText(LogMessage, u"Saving current Orvane configuration.");
    bool saved = false;
    {
      CCriticalSectionScope hold(m_documentLock);
      saved = SaveMainConfig(m_mainDocument.get());
    }
    // A failed save is only logged; the switch below still takes effect.
    LogText(saved ? LogMessage : LogError, saved ? u"Saving current Orvane configuration is successful."
                                                 : u"Saving current Orvane configuration is failed.");
  } else if (enable == 0 && wasEnabled) {
    // Set only on a real change from enabled, so an engine already disabled in its configuration
    // keeps that reason.
    m_disabledViaApi.store(true);
  }
  // Example: the engine was disabled through the application and is now disabled with persist. The
  // state stays off, but the flag goes from true to false, so the code continues and reports the
  // new reason.
  if ((enable != 0) == wasEnabled && m_disabledViaApi.load() == flagBefore) return 0;
  CDataPathManager* paths = Paths();
  WCHAR baseName[kProfileNameChars] = {};
  GetProfileBaseName(baseName, kProfileNameChars);
  if (enable != 0) {
    // The document lock has been left by now. Enabling the engine starts the paths only if the
    // current profile is enabled too; otherwise the state becomes Idle.
    if (IsProfileEnabled(baseName) != 0) {
      if (paths != nullptr) paths->Start();
    } else {
      m_host.OnStatusChanged(OrvaneState::Idle, OrvaneStateReasonCode::ProfileDisabled);
    }
  } else {
    if (paths != nullptr) {
      paths->Stop();
      paths->ClearPlugInConfigs();
    }
    m_host.OnStatusChanged(OrvaneState::Disabled, m_disabledViaApi.load()
                                                      ? OrvaneStateReasonCode::DisabledViaApplication
                                                      : OrvaneStateReasonCode::DisabledInConfiguration);
  }
  return 0;
}

// --- Queries (any thread) -----------------------------------------------------------

bool CConfigManager::HasMainDocument() {
  CCriticalSectionScope hold(m_documentLock);
  return static_cast<bool>(m_mainDocument);
}

bool CConfigManager::HasProfileDocument() {
  CCriticalSectionScope hold(m_documentLock);
  return static_cast<bool>(m_profileDocument);
}

// Returns a text of its own, so the caller can use it after the lock is released and the document
// replaced.
std::string CConfigManager::MainDocumentText() {
  CCriticalSectionScope hold(m_documentLock);
  return XmlDocumentText(m_mainDocument.get());
}

std::string CConfigManager::ProfileDocumentText() {
  CCriticalSectionScope hold(m_documentLock);
  return XmlDocumentText(m_profileDocument.get());
}

uint32_t CConfigManager::IsEnabled() {
  CCriticalSectionScope hold(m_documentLock);
  return IsEngineEnabled(m_mainDocument.get()) ? 1u : 0u;
}

uint32_t CConfigManager::IsProfileEnabled(const WCHAR* baseName) {
  CCriticalSectionScope hold(m_documentLock);
  return IsProfileEnabledIn(m_mainDocument.get(), baseName) ? 1u : 0u;
}

uint32_t CConfigManager::FindProfile(const WCHAR* name, uint32_t* hasApplications) {
  CCriticalSectionScope hold(m_documentLock);
  return FindProfileIn(m_mainDocument.get(), name, hasApplications) ? 1u : 0u;
}

uint32_t CConfigManager::GetProfileName(WCHAR* buffer, size_t bufferChars) {
  if (buffer == nullptr || bufferChars == 0) return 0;
  // Names have their own lock, so this doesn't wait while SetEnabled saves the document under
  // m_documentLock.
  CCriticalSectionScope hold(m_nameLock);
  // The count includes the NUL: a buffer of 8 gets at most 7 characters, and a shortened name
  // still returns 1. The smaller of the two sizes also keeps the cast to int in range.
  lstrcpynW(buffer, m_profileDisplayName,
            static_cast<int>(bufferChars < kProfileNameChars ? bufferChars : kProfileNameChars));
  return 1;
}

void CConfigManager::GetProfileBaseName(WCHAR* buffer, size_t bufferChars) {
  // A null or zero-sized buffer is left untouched, and the caller is not told.
  if (buffer == nullptr || bufferChars == 0) return;
  CCriticalSectionScope hold(m_nameLock);
  lstrcpynW(buffer, m_profileBaseName,
            static_cast<int>(bufferChars < kProfileNameChars ? bufferChars : kProfileNameChars));
}

uint32_t CConfigManager::GetAutoProfileSwitching() {
  uint32_t value = ConfigSettings::GetAutoProfileSwitchingDefault();
  // When the setting is hidden, the default wins and the document's element is not consulted.
  if (ConfigSettings::IsAutoProfileSwitchingHidden()) return value;
  CCriticalSectionScope hold(m_documentLock);
  CXmlHandle element(new (std::nothrow) CXmlNode());
  // Without a document, memory or the element, the default read above stands.
  if (m_mainDocument && element && m_mainDocument->FindChild(element.get(), "AutoProfileSwitching") != 0) {
    value = static_cast<uint32_t>(element->GetValueInt());
  }
  return value;
}
