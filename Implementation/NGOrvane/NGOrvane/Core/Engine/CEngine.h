// CEngine: the engine program's central object, one per process. It creates and owns the
// plug-in manager, the configuration manager and the data-path manager, holds the logger
// and the feedback module, turns the engine window's messages into calls on them,
// computes the engine's status and reason and announces every change (API clients,
// home-screen item, log), runs the empty-field checks of capture modes 1 and 2, brings
// the desktop auto-start application to the front when a scan arrives while the desktop
// shows, writes the data log line of every packet hop, and answers the output macros
// that read the engine (the queue step's last length, the current profile's name) while
// it is initialised.
//
//   CEngine engine(MakeEngineConfig);
//   engine.SetMainWindow(window);
//   engine.Init();            // managers and service modules; no configuration read yet
//   ...the window's messages drive it...
//   engine.SetClosing(); engine.Deinit();
//
// Threads. Init, Deinit and the message handlers run on the main thread. OnStatusChanged
// also runs on an input's reading thread (device reports), GetStatus on the control
// API's command thread, the capture-mode requests, LogDataPacket and the desktop
// auto-start check on packet-delivering threads. The state those threads share (last
// status and reason, the auto-start fields, the managers' lifetime, the service
// modules) is guarded; everything else changes only through posted messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Base/PlatformTypes.h"
#include "CConfigManager.h"
#include "EngineLog.h"
#include "EngineMessage.h"
#include "IDataIteratorEngine.h"
#include "IEngineApiServer.h"
#include "IEngineConfig.h"
#include "IEngineMessageSink.h"
#include "IEngineServices.h"
#include "Kernel/PlatformKernel.h"
#include "Windows/PlatformWindows.h"  // HWND, before the headers that use it
#include "Windows/PlatformWindows.h"

class CDataPathManager;
class CPlugInManager;

class CEngine final : public IEngineServices,
                      public IConfigManagerHost,
                      public IEngineMessageSink,
                      public IEngineLogSink,
                      public IDataIteratorEngine {
public:
  explicit CEngine(EngineConfigFactory configFactory);
  ~CEngine();
  CEngine(const CEngine&) = delete;
  CEngine& operator=(const CEngine&) = delete;

  // --- Set-up (main thread, before Init) ------------------------------------------
  void SetMainWindow(HWND window) { m_window.store(window); }
  HWND GetMainWindow() const { return m_window.load(); }
  void SetBuildConfigRun(bool on) { m_buildConfigRun.store(on); }
  // The outlets of the status; null detaches. Attach before Init, detach after Deinit.
  void SetApiServer(IEngineApiServer* server) { m_apiServer.store(server); }
  void SetHomeScreenItem(IHomeScreenStatus* item) { m_homeScreen.store(item); }
  // Waits of the desktop auto-start (tests shorten them): the settle wait after bringing
  // a window to the front, and the polls after starting the application.
  void SetAutoStartTiming(DWORD settleMs, DWORD pollMs, uint32_t polls);

  // --- Life (main thread) ---------------------------------------------------------
  uint32_t Init();
  uint32_t Deinit() override;
  void SetClosing() override { m_closing.store(true); }
  bool IsClosing() const { return m_closing.load(); }
  bool IsInitialised() const { return m_initialised.load(); }
  const WCHAR* GetName() { return nullptr; }
  uint32_t GetVersion() { return 0x10006; }
  uint32_t GetType() { return 0; }

  // --- Engine messages (main thread) ----------------------------------------------
  uint32_t Enable(uint32_t persist) override;
  uint32_t Disable(uint32_t persist) override;
  uint32_t OnConfigChanged() override;
  uint32_t SetAutoProfileSwitching(uint32_t value) override;
  uint32_t GetAutoProfileSwitching() const { return m_autoProfileSwitching; }
  uint32_t LoadProfileForForeground() override;
  uint32_t UpdateDefinition(int32_t routerIndex) override;
  uint32_t StartConfigWatcher() override;
  uint32_t StopConfigWatcher();
  uint32_t BuildDefinition();
  uint32_t SaveConfiguration();
  void SuspendInputs() override;
  void ResumeInputs() override;
  void OnEmptyFieldTimer() override;
  void SetSingleScanMode(bool on) override;
  // 1 when it found an empty field in the window (or asked the browser for one).
  uint32_t CheckEmptyField(HWND window);
  uint32_t CheckChildEmptyField(HWND window);

  // --- Any thread -----------------------------------------------------------------
  // The status; reason (may be null) receives its reason. Logs the answer.
  OrvaneState GetStatus(OrvaneStateReasonCode* reason);
  void OnStatusChanged(OrvaneState status, OrvaneStateReasonCode reason) override;
  void Log(uint32_t level, const WCHAR* text) override;
  void LogDataPacket(const DataPacket* packet) override;
  uint32_t CheckDesktopAutoStart() override;
  void SuspendAfterScan() override;
  void RequestTriggerCheck() override;
  void RequestEmptyFieldCheck() override;
  // Folder watcher thread.
  uint32_t OnConfigFileChanged(const WCHAR* name);
  // The last announced status and reason.
  OrvaneState GetLastStatus();
  OrvaneStateReasonCode GetLastReason();

  // --- Managers (main thread; null before Init and after Deinit) -------------------
  CPlugInManager* GetPlugInManager() const { return m_plugIns.get(); }
  IEngineConfig* GetConfig() const { return m_config.get(); }
  CDataPathManager* GetDataPathManager() override { return m_paths.get(); }

  // IEngineServices
  IPlugIn* GetPlugIn(const ModuleId& id) override;
  IServiceModule* GetFeedbackModule() override { return m_feedback.load(); }
  uint32_t GetCaptureModeDefault() override;
  void RequestDefinitionUpdate(int32_t routerIndex) override;

  // IConfigManagerHost
  bool HasPlugInModule(const ModuleId& id) override { return GetPlugIn(id) != nullptr; }
  void RequestConfigApply() override;
  void RequestProfileSelection() override;
  bool RequestDefinitionBuild() override;
  uint32_t GetAssociatedProfile(WCHAR* buffer, uint32_t* size) override;
  IServiceModule* GetLogger() override { return m_logger.load(); }
  bool IsBuildConfigRun() override { return m_buildConfigRun.load(); }
  void EndBuildConfigRun() override;
  void GetAutoStartAppPath(WCHAR* buffer, size_t bufferChars) override;
  void SetAutoStartAppWindow(HWND window) override { m_autoStartWindow.store(window); }
  HWND GetAutoStartAppWindow() override { return m_autoStartWindow.load(); }
  bool IsDesktopAutoStartOn() override { return m_desktopAutoStart.load(); }
  void SetDesktopAutoStartTriggers(const DesktopAutoStartTriggers& triggers) override;
  DesktopAutoStartTriggers GetDesktopAutoStartTriggers() override;

  // IEngineLogSink: lines of the plug-in manager and the shared utilities.
  void WriteLogLine(uint32_t level, const WCHAR* text) override { Log(level, text); }

  // IDataIteratorEngine (delivering threads): 0 and false without the managers.
  uint32_t GetQueueStepValue(uint32_t path) override;
  bool GetProfileName(WCHAR* buffer, uint32_t size) override;

private:
  void Post(EngineMessage message, WPARAM wParam = 0);
  void LogFormat(uint32_t level, const WCHAR* format, ...);
  uint32_t CaptureMode();
  bool InputsEnabled();
  bool ForegroundCountsAsDesktop(HWND foreground);
  uint32_t LaunchAutoStartApp();
  bool IsSettingsPanelInFront();

  EngineConfigFactory m_configFactory;
  std::unique_ptr<CPlugInManager> m_plugIns;
  std::atomic<IServiceModule*> m_logger{nullptr};
  std::atomic<IServiceModule*> m_feedback{nullptr};
  std::unique_ptr<IEngineConfig> m_config;
  std::unique_ptr<CDataPathManager> m_paths;
  // The managers as the output macros reach them: set by Init, cleared first in Deinit.
  std::atomic<CDataPathManager*> m_macroPaths{nullptr};
  std::atomic<IEngineConfig*> m_macroConfig{nullptr};

  uint32_t m_autoProfileSwitching = 0;  // main thread
  std::atomic<bool> m_desktopAutoStart{true};
  std::atomic<HWND> m_autoStartWindow{nullptr};
  WCHAR m_autoStartPath[MAX_PATH] = {};  // guarded by m_autoStartLock
  DesktopAutoStartTriggers m_triggers;   // guarded by m_autoStartLock
  DWORD m_settleMs = 500;
  DWORD m_pollMs = 500;
  uint32_t m_polls = 20;

  std::atomic<bool> m_closing{false};
  std::atomic<bool> m_initialised{false};
  std::atomic<bool> m_buildConfigRun{false};
  OrvaneState m_lastStatus = OrvaneState::Stopped;  // guarded by m_statusLock
  OrvaneStateReasonCode m_lastReason = OrvaneStateReasonCode::Undefined;

  std::atomic<HWND> m_window{nullptr};
  std::atomic<IEngineApiServer*> m_apiServer{nullptr};
  std::atomic<IHomeScreenStatus*> m_homeScreen{nullptr};

  // Lock order: m_managerLock, then m_statusLock, then m_logLock; m_autoStartLock alone.
  CRITICAL_SECTION m_managerLock;    // the managers' lifetime against GetStatus
  CRITICAL_SECTION m_statusLock;     // last status and reason, and their announcement
  CRITICAL_SECTION m_logLock;        // the logger against its Deinit
  CRITICAL_SECTION m_autoStartLock;  // auto-start path and triggers
  IEngineLogSink* m_previousSink = nullptr;
};
