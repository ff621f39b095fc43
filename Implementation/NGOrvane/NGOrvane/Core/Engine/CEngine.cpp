// CEngine: construction, Init and Deinit of the managers and service modules, the
// forwarders to the configuration manager, and the engine's log lines.
#include "CEngine.h"

#include <cstdarg>

#include "CCriticalSectionScope.h"
#include "CDataPathManager.h"
#include "CPlugInManager.h"
#include "EngineUtilities.h"
#include "LogCardData.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"

CEngine::CEngine(EngineConfigFactory configFactory) : m_configFactory(std::move(configFactory)) {
  InitializeCriticalSection(&m_managerLock);
  InitializeCriticalSection(&m_statusLock);
  InitializeCriticalSection(&m_logLock);
  InitializeCriticalSection(&m_autoStartLock);
}

CEngine::~CEngine() {
  if (m_initialised.load() || m_plugIns != nullptr) Deinit();
  DeleteCriticalSection(&m_autoStartLock);
  DeleteCriticalSection(&m_logLock);
  DeleteCriticalSection(&m_statusLock);
  DeleteCriticalSection(&m_managerLock);
}

void CEngine::SetAutoStartTiming(DWORD settleMs, DWORD pollMs, uint32_t polls) {
  m_settleMs = settleMs;
  m_pollMs = pollMs;
  m_polls = polls;
}

uint32_t CEngine::Init() {
  // Lines of the plug-in manager and the utilities reach the logger once it exists.
  m_previousSink = SetEngineLogSink(this);
  auto plugIns = std::make_unique<CPlugInManager>();
  plugIns->Init(0);
  if (IServiceModule* logger = plugIns->GetLogger()) {
    logger->Init(0);
    m_logger.store(logger);
  }
  if (IServiceModule* feedback = plugIns->GetFeedbackModule()) {
    feedback->Init(0);
    m_feedback.store(feedback);
  }
  std::unique_ptr<IEngineConfig> config = m_configFactory ? m_configFactory(*this) : nullptr;
  if (config != nullptr) config->Init();
  auto paths = std::make_unique<CDataPathManager>(*this);
  {
    CCriticalSectionScope hold(m_managerLock);
    m_plugIns = std::move(plugIns);
    m_config = std::move(config);
    m_paths = std::move(paths);
  }
  m_initialised.store(true);
  // The output macros read the queue step and the profile name from here.
  m_macroPaths.store(m_paths.get());
  m_macroConfig.store(m_config.get());
  SetDataIteratorEngine(this);
  return 0;
}

uint32_t CEngine::Deinit() {
  m_initialised.store(false);
  // The macros stop asking before the managers go. A delivery that already holds this
  // object ends before the managers are freed (stopping the paths waits for it).
  if (GetDataIteratorEngine() == this) SetDataIteratorEngine(nullptr);
  m_macroPaths.store(nullptr);
  m_macroConfig.store(nullptr);
  if (m_paths != nullptr) {
    // No watcher thread may reach the data paths while they go: the folder watcher
    // stops them itself when the main file vanishes.
    if (m_config != nullptr) m_config->StopFolderWatcher();
    std::unique_ptr<CDataPathManager> paths;
    std::unique_ptr<IEngineConfig> config;
    std::unique_ptr<CPlugInManager> plugIns;
    {
      CCriticalSectionScope hold(m_managerLock);
      paths = std::move(m_paths);
    }
    paths->Unload();
    paths.reset();
    {
      CCriticalSectionScope hold(m_managerLock);
      config = std::move(m_config);
    }
    if (config != nullptr) config->Deinit();
    config.reset();
    {
      // A line on its way into the logger ends before the logger stops.
      CCriticalSectionScope hold(m_logLock);
      if (IServiceModule* logger = m_logger.exchange(nullptr)) logger->Deinit();
    }
    if (IServiceModule* feedback = m_feedback.exchange(nullptr)) feedback->Deinit();
    {
      CCriticalSectionScope hold(m_managerLock);
      plugIns = std::move(m_plugIns);
    }
    if (plugIns != nullptr) plugIns->Release();
    plugIns.reset();
    if (!m_buildConfigRun.load()) {
      WCHAR folder[MAX_PATH];
      IHomeScreenStatus* item = m_homeScreen.load();
      if (item != nullptr && GetAppPath(u"", folder))
        item->SetStatus(static_cast<uint32_t>(OrvaneState::Stopped), folder);
    }
  } else if (m_plugIns != nullptr) {
    m_plugIns->Release();
    m_plugIns.reset();
  }
  SetEngineLogSink(m_previousSink);
  m_previousSink = nullptr;
  return 0;
}

// --- Forwarders to the configuration manager --------------------------------------

uint32_t CEngine::Enable(uint32_t persist) {
  if (m_config == nullptr) return 1;
  m_config->SetEnabled(1, persist);
  return 0;
}

uint32_t CEngine::Disable(uint32_t persist) {
  if (m_config == nullptr) return 1;
  m_config->SetEnabled(0, persist);
  return 0;
}

uint32_t CEngine::LoadProfileForForeground() { return m_config != nullptr ? m_config->LoadProfileForForeground() : 1; }

uint32_t CEngine::UpdateDefinition(int32_t routerIndex) {
  return m_config != nullptr ? m_config->UpdateDefinition(routerIndex) : 1;
}

uint32_t CEngine::StartConfigWatcher() {
  if (m_config == nullptr) return 1;
  const uint32_t result = m_config->StartConfigWatcher();
  // Folders that cannot be made yet are tried again from the window's timer, so that the
  // main thread keeps serving its messages (WM_CLOSE among them) meanwhile.
  HWND window = m_window.load();
  if (result == kConfigFoldersMissing && window != nullptr && !m_closing.load()) {
    SetTimer(window, IDT_CONFIG_WATCHER_RETRY, kConfigWatcherRetryMs, nullptr);
  }
  return result;
}

uint32_t CEngine::StopConfigWatcher() { return m_config != nullptr ? m_config->StopFolderWatcher() : 1; }

uint32_t CEngine::BuildDefinition() { return m_config != nullptr ? m_config->BuildDefinition() : 1; }

uint32_t CEngine::SaveConfiguration() { return m_config != nullptr ? m_config->SaveOrRecoverConfiguration(0, 0) : 1; }

uint32_t CEngine::OnConfigFileChanged(const WCHAR* name) {
  if (m_config == nullptr) return 1;
  m_config->OnConfigFileChanged(name);
  return 0;
}

uint32_t CEngine::OnConfigChanged() {
  if (m_config == nullptr) return 1;
  const uint32_t result = m_config->ApplyConfiguration();
  if (result != 0) {
    Log(LogMessage, u"Orvane Configuration has not Changed");
    return result;
  }
  Log(LogMessage, u"Orvane Configuration Changed");
  const uint32_t autoSwitching = m_config->GetAutoProfileSwitching();
  if (autoSwitching != m_autoProfileSwitching) Post(EngineMessage::AutoProfileSwitchingChanged, autoSwitching);
  WCHAR path[MAX_PATH] = {};
  const bool on = m_config->GetDesktopAutoStart(path, MAX_PATH) != 0;
  {
    CCriticalSectionScope hold(m_autoStartLock);
    lstrcpynW(m_autoStartPath, path, MAX_PATH);
  }
  m_desktopAutoStart.store(on);
  return result;
}

uint32_t CEngine::SetAutoProfileSwitching(uint32_t value) {
  if (value == m_autoProfileSwitching) return 0;
  m_autoProfileSwitching = value;
  if (m_config != nullptr) m_config->SetAutoProfileSwitching(value);
  return 0;
}

uint32_t CEngine::GetCaptureModeDefault() { return m_config != nullptr ? m_config->GetCaptureModeDefault() : 0; }

// --- Requests to the main thread --------------------------------------------------

void CEngine::Post(EngineMessage message, WPARAM wParam) {
  HWND window = m_window.load();
  if (window != nullptr) PostMessageW(window, ToMessage(message), wParam, 0);
}

void CEngine::RequestConfigApply() { Post(EngineMessage::ConfigChanged); }

void CEngine::RequestProfileSelection() { Post(EngineMessage::SelectProfile); }

// A one-shot timer: WM_TIMER comes only when no posted message waits.
bool CEngine::RequestDefinitionBuild() {
  HWND window = m_window.load();
  return window != nullptr && !m_closing.load() &&
         SetTimer(window, IDT_DEFINITION_BUILD, kDefinitionBuildDelayMs, nullptr) != 0;
}

void CEngine::RequestDefinitionUpdate(int32_t routerIndex) {
  Post(EngineMessage::UpdateDefinition, static_cast<WPARAM>(routerIndex));
}

void CEngine::EndBuildConfigRun() {
  HWND window = m_window.load();
  if (window != nullptr) PostMessageW(window, WM_DESTROY, 0, 0);
}

uint32_t CEngine::GetAssociatedProfile(WCHAR* buffer, uint32_t* size) {
  IEngineApiServer* server = m_apiServer.load();
  return server != nullptr ? server->GetAssociatedProfile(buffer, size) : 0;
}

IPlugIn* CEngine::GetPlugIn(const ModuleId& id) { return m_plugIns != nullptr ? m_plugIns->GetPlugIn(&id) : nullptr; }

// --- Output macros -------------------------------------------------------------------

// No engine lock here: a delivery may run while the main thread, holding the
// configuration manager's locks, waits in the data paths' Stop for that delivery.
uint32_t CEngine::GetQueueStepValue(uint32_t path) {
  CDataPathManager* paths = m_macroPaths.load();
  return paths != nullptr ? paths->GetQueueStepValue(path) : 0;
}

bool CEngine::GetProfileName(WCHAR* buffer, uint32_t size) {
  IEngineConfig* config = m_macroConfig.load();
  if (buffer == nullptr || size == 0 || config == nullptr) return false;
  return config->GetProfileName(buffer, size) != 0;
}

// --- Auto-start fields -------------------------------------------------------------

void CEngine::GetAutoStartAppPath(WCHAR* buffer, size_t bufferChars) {
  if (buffer == nullptr || bufferChars == 0) return;
  CCriticalSectionScope hold(m_autoStartLock);
  lstrcpynW(buffer, m_autoStartPath, static_cast<int>(bufferChars < MAX_PATH ? bufferChars : MAX_PATH));
}

void CEngine::SetDesktopAutoStartTriggers(const DesktopAutoStartTriggers& triggers) {
  CCriticalSectionScope hold(m_autoStartLock);
  m_triggers = triggers;
}

DesktopAutoStartTriggers CEngine::GetDesktopAutoStartTriggers() {
  CCriticalSectionScope hold(m_autoStartLock);
  return m_triggers;
}

// --- Log ---------------------------------------------------------------------------

void CEngine::Log(uint32_t level, const WCHAR* text) {
  if (text == nullptr || m_logger.load() == nullptr) return;
  CCriticalSectionScope hold(m_logLock);
  if (IServiceModule* logger = m_logger.load()) logger->Execute(level, text);
}

void CEngine::LogFormat(uint32_t level, const WCHAR* format, ...) {
  if (m_logger.load() == nullptr) return;
  WCHAR line[MAX_PATH];
  va_list arguments;
  va_start(arguments, format);
  StringCchVPrintfW(line, MAX_PATH, format, arguments);
  va_end(arguments);
  Log(level, line);
}

void CEngine::LogDataPacket(const DataPacket* packet) {
  if (packet == nullptr || m_logger.load() == nullptr) return;
  static constexpr const WCHAR* kFormat =
      u"\tSource:%d\r\n\tDevice:%d\r\n\tCodec:%d\r\n\tPacket Encoding:%d\r\n\tData Path:%d\r\n\tData Path "
      u"Index:%d\r\n\tControl COde:%d\r\n\tData Length:%d, ";
  // Room for the header and 256 characters of data; longer data is cut.
  const size_t capacity = static_cast<size_t>(lstrlenW(kFormat)) + 256;
  std::u16string line(capacity, u'\0');
  StringCchPrintfW(line.data(), capacity, kFormat, packet->Source, packet->Device, packet->Codec,
                   packet->PacketEncoding, packet->DataPath, packet->DataPathIndex, packet->ControlCode,
                   static_cast<int>(packet->DataLength));
  size_t used = static_cast<size_t>(lstrlenW(line.c_str()));
  const auto put = [&](char16_t character) {
    if (used + 1 < capacity) line[used++] = character;
  };
  // Card data arrives masked; one-byte data shows bytes 0x80 to 0xFF as U+0080 to U+00FF.
  for (const char16_t character : PacketLogCharacters(*packet)) {
    if (used + 1 >= capacity) break;
    if (character < 0x20) {
      put(u'^');
      put(static_cast<char16_t>(character + 0x40));
    } else {
      put(character);
    }
  }
  line.resize(used);
  Log(LogData, line.c_str());
}
