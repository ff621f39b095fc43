// CConfigManager: the engine's configuration manager. It owns the current main
// configuration document (OVConfig) and the current profile document (OVProfileConfig),
// applies the main file when it changed, chooses the profile for the application in
// front, loads it into the data-path manager (writing a default profile when the chosen
// file is missing) and enables and disables data capture.
//
//   CConfigManager config(engine);       // engine: IConfigManagerHost& (CEngine)
//   config.SetWatcher(std::make_unique<CConfigWatcher>(config, engine));  // optional
//   config.Init();
//   config.StartConfigWatcher();          // EngineMessage::StartConfigWatcher
//   config.ApplyConfiguration();          // EngineMessage::ConfigChanged
//   config.LoadProfileForForeground();    // EngineMessage::SelectProfile
//   config.SetEnabled(1, 0);              // EngineMessage::Enable / Disable
//   config.Deinit();
//
// Threads. Everything that changes state runs on the engine's main thread. Other threads
// may call only the operations marked "any thread": they read the documents under the
// document lock, which the main thread holds while it replaces, drops or edits a
// document (and while it drives the data paths for a load), so a reader never sees a
// document being replaced. The profile names have a lock of their own that is held only
// for a copy, because packet-delivering threads read the display name while the main
// thread may be waiting in CDataPathManager::Stop for those very deliveries.
// ChooseProfile has no side effects: the choice becomes the manager's current profile
// only when LoadProfileForForeground loads it.
//
// Watchers. The folder watcher and the foreground watcher are an IConfigWatcher that the
// manager owns (SetWatcher; the engine's adapter puts CFolderWatcher and
// CForegroundWatcher behind it); without one the start and stop hooks do nothing. The watcher threads call
// back the operations under "Watcher callbacks" on their own threads; these only post
// requests to the main thread, except that a vanished main file stops and clears the
// data paths at once (serialised with the main thread by the document lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/PlatformTypes.h"
#include "ConfigDocuments.h"
#include "IConfigWatcherEvents.h"
#include "Kernel/PlatformKernel.h"
#include "OrvaneStatus.h"
#include "Windows/PlatformWindows.h"
#include "XmlHandle.h"

class CDataPathManager;
class IServiceModule;
struct ModuleId;

// An unusable main file is kept beside it as OVConfig.xml.bad before it is replaced.
inline constexpr const WCHAR* kUnusableMainFileSuffix = u".bad";

// The desktop auto-start triggers of the engine object: which foregrounds count as the
// desktop for the auto-start application.
struct DesktopAutoStartTriggers {
  bool Desktop = true;        // the desktop window
  bool StatusPanel = true;    // the Settings panel
  bool MainAppWindow = true;  // a window of class "MAINAPP"
};

// What the configuration manager needs of the engine object. CEngine implements it;
// tests use a fake.
class IConfigManagerHost {
public:
  // --- Any thread ----------------------------------------------------------------
  virtual void Log(uint32_t level, const WCHAR* text) = 0;
  virtual void OnStatusChanged(OrvaneState status, OrvaneStateReasonCode reason) = 0;
  // Post EngineMessage::ConfigChanged / EngineMessage::SelectProfile to the engine window.
  virtual void RequestConfigApply() = 0;
  virtual void RequestProfileSelection() = 0;
  // Main thread: call UpdateDefinition(kPendingDefinition) once no message waits. False
  // when that cannot be arranged (the definition is then built at once).
  virtual bool RequestDefinitionBuild() = 0;
  // Control API server: the profile text bound to the foreground application. buffer
  // null: *size is set to the size needed (wide characters with the terminator). Non-zero
  // when a text is bound; 0 also when there is no server.
  virtual uint32_t GetAssociatedProfile(WCHAR* buffer, uint32_t* size) = 0;

  // --- Main thread ---------------------------------------------------------------
  virtual CDataPathManager* GetDataPathManager() = 0;  // null when none
  // True when the plug-in manager has a plug-in module with this identifier.
  virtual bool HasPlugInModule(const ModuleId& id) = 0;
  virtual IServiceModule* GetLogger() = 0;          // null when none
  virtual IServiceModule* GetFeedbackModule() = 0;  // null when none
  // A "BuildConfig" run: the load ends the run (the engine posts WM_DESTROY to itself).
  virtual bool IsBuildConfigRun() = 0;
  virtual void EndBuildConfigRun() = 0;

  // --- Desktop auto-start fields of the engine object ------------------------------
  // The auto-start application path (the engine's 260-character field); any thread.
  virtual void GetAutoStartAppPath(WCHAR* buffer, size_t bufferChars) = 0;
  virtual void SetAutoStartAppWindow(HWND window) = 0;
  virtual HWND GetAutoStartAppWindow() = 0;
  virtual bool IsDesktopAutoStartOn() = 0;
  virtual void SetDesktopAutoStartTriggers(const DesktopAutoStartTriggers& triggers) = 0;
  virtual DesktopAutoStartTriggers GetDesktopAutoStartTriggers() = 0;

protected:
  IConfigManagerHost() = default;
  ~IConfigManagerHost() = default;
  IConfigManagerHost(const IConfigManagerHost&) = default;
  IConfigManagerHost& operator=(const IConfigManagerHost&) = default;
};

// The folder watcher and the foreground watcher (CConfigWatcher). The manager calls these
// on the main thread, and on the control API's command thread around restore and import,
// always under its lock for the folder watcher.
class IConfigWatcher {
public:
  // Stops and joins both watchers, without a log line.
  virtual ~IConfigWatcher() = default;
  // Creates the folders, the notifications and the folder watcher thread: 1 when the
  // folder paths cannot be formed, kConfigFoldersMissing when a folder cannot be made
  // (nothing started; the caller tries again later), else 0.
  virtual uint32_t StartFolderWatcher() = 0;
  // Stops and joins the folder watcher thread and closes its handles; harmless when it
  // does not run. 0.
  virtual uint32_t StopFolderWatcher() = 0;
  // Starts the foreground watcher thread unless it runs already; logs
  // "Config: Enable Auto Profile Switching." in both cases.
  virtual void StartForegroundWatcher() = 0;
  // Stops and joins the foreground watcher thread; harmless when it does not run. Logs
  // "Config: Disable Auto Profile Switching" in both cases.
  virtual void StopForegroundWatcher() = 0;
};

// The profile the manager would use now (ChooseProfile); filled without touching the
// manager's state.
struct ProfileChoice {
  HWND Foreground = nullptr;               // the window in front when it was made
  WCHAR Title[MAX_PATH] = {};              // and its title
  WCHAR Path[MAX_PATH] = {};               // empty: no profile
  WCHAR BaseName[kProfileNameChars] = {};  // filename of the chosen entry
  WCHAR DisplayName[kProfileNameChars] = {};
  bool ApiFilePath = false;  // a file bound through the control API
  bool NamesSet = false;     // BaseName and DisplayName were chosen
};

class CConfigManager {
public:
  explicit CConfigManager(IConfigManagerHost& host);
  ~CConfigManager();
  CConfigManager(const CConfigManager&) = delete;
  CConfigManager& operator=(const CConfigManager&) = delete;

  // Takes ownership of the watchers; call before Init.
  void SetWatcher(std::unique_ptr<IConfigWatcher> watcher);

  // --- Life (main thread) --------------------------------------------------------
  uint32_t Init();    // reads the registry stored folder; 0
  uint32_t Deinit();  // stops the foreground watcher, then the folder watcher; 0

  // --- Engine messages (main thread) ---------------------------------------------
  // Under the lock starts the folder watcher, then requests an apply; 0. While the
  // folders cannot be made: kConfigFoldersMissing and no apply (the engine calls again).
  uint32_t StartConfigWatcher();
  uint32_t StartFolderWatcher();  // under the lock; the watcher's answer (0 without one)
  uint32_t StopFolderWatcher();   // under the lock; 0
  // 0 when a changed main configuration was applied, 1 when unchanged or unusable.
  uint32_t ApplyConfiguration();
  // 0 when a new profile was loaded into the data paths, else 1.
  uint32_t LoadProfileForForeground();
  uint32_t SetEnabled(uint32_t enable, uint32_t persist);  // 0
  // Starts or stops the foreground watcher and logs the change.
  void SetAutoProfileSwitching(uint32_t on);
  // 1 when desktop auto-start is on (and no profile lists the application); path filled.
  uint32_t GetDesktopAutoStart(WCHAR* path, size_t pathChars);
  uint32_t HasDesktopApplicationProfile();
  uint32_t ApplyLogConfig(CXmlNode* document);
  uint32_t ApplyFeedbackConfig(CXmlNode* document);

  // --- Definition and stored configuration (least the apply needs) ----------------
  // Writes Config\OVConfigDfn.xml: the root with its definitiontimestamp (the full
  // definition is written by the definition builder); stamps and saves the main file.
  uint32_t BuildDefinition();
  // Rewrites one Router's plug-in entry in an existing definition file: 0 when written,
  // 1 without a definition file, else the data-path manager's answer. A definition build
  // that waits is done first; kPendingDefinition only does that.
  uint32_t UpdateDefinition(int32_t routerIndex);
  uint32_t GetCaptureModeDefault();  // registry: 1 or 0
  // Recovery of an unusable main file: saves the current document, else writes the
  // default configuration. 0 success, 1 failure.
  uint32_t SaveOrRecoverConfiguration(uint32_t takeStoredCopy, uint32_t doNotSave);

  // --- Any thread ----------------------------------------------------------------
  // The profile file to use now (empty: none). No side effects.
  void ChooseProfile(ProfileChoice& choice);
  void ChooseProfile(WCHAR* path);  // path: MAX_PATH characters
  // The choice for a given application in front (exe null: no window in front).
  void ChooseProfileFor(const WCHAR* exe, const WCHAR* title, ProfileChoice& choice);
  uint32_t FindProfile(const WCHAR* name, uint32_t* hasApplications);
  uint32_t GetProfileName(WCHAR* buffer, size_t bufferChars);
  void GetProfileBaseName(WCHAR* buffer, size_t bufferChars);
  uint32_t IsEnabled();
  uint32_t IsProfileEnabled(const WCHAR* baseName);
  uint32_t GetAutoProfileSwitching();
  bool HasMainDocument();
  bool HasProfileDocument();
  bool IsDisabledViaApi() const { return m_disabledViaApi.load(); }
  uint32_t FindAutoStartAppWindow();
  uint32_t IsAutoStartAppForeground();
  // A copy of the current main (profile) document's compact text; empty when none.
  std::string MainDocumentText();
  std::string ProfileDocumentText();

  // --- Watcher callbacks (watcher threads) ---------------------------------------
  // The folder watcher saw a file of Config or Config\Profiles change (name relative to
  // its folder, or a full path): re-apply, re-select, or the vanished-file reaction.
  void OnConfigFileChanged(const WCHAR* name);
  // Config\OVConfig.xml is gone: stops and clears the data paths, loads no profile,
  // drops the profile document, sets the rebuild flag and requests an apply.
  void OnMainConfigVanished();
  bool IsMainConfigFile(const WCHAR* name);
  // True when the name is the profile file a choice would pick now (no side effects).
  bool IsCurrentProfileFile(const WCHAR* name);
  // True when desktop auto-start is on and window is the auto-start application's.
  bool IsAutoStartAppWindow(HWND window);
  // The foreground watcher saw another window (or title) in front; it has logged the
  // change and left out the auto-start application's window. Requests a profile choice
  // unless the current profile was chosen for this very window and title (the watcher's
  // first pass after the start that the configuration's own choice preceded).
  void OnForegroundWindowChanged(HWND window, const WCHAR* title);
  void RequestConfigApply() { Post(true); }
  void RequestProfileSelection() { Post(false); }
  // The manager's lock: starting and stopping the folder watcher, restore and import.
  CRITICAL_SECTION& Lock() { return m_lock; }

  // --- Documents and files (Config and Profiles folders of the program) -----------
  uint32_t CreateDefaultConfig(CXmlNode* document);
  uint32_t CreateDefaultProfile(CXmlNode* document);
  bool SaveMainConfig(CXmlNode* document);
  static bool SaveXmlFile(const WCHAR* path, CXmlNode* document);
  const WCHAR* GetRegistryStoredFolder() const { return m_registryStoredFolder; }

  // Pauses between load attempts (tests shorten them): profile 1000 ms, main file 500 ms.
  void SetRetryDelays(DWORD profileMs, DWORD configMs) {
    m_profileRetryMs = profileMs;
    m_configRetryMs = configMs;
  }

private:
  void LogText(uint32_t level, const WCHAR* text);
  void LogFormat(uint32_t level, const WCHAR* format, ...);
  CDataPathManager* Paths() { return m_host.GetDataPathManager(); }
  void Post(bool apply);
  void ApplyFailed();
  void KeepUnusableMainFile(const WCHAR* path);
  void ClearPaths();  // stop, clear the plug-in configurations, load no profile
  void ReportStopped();
  void CommitChoice(const ProfileChoice& choice);
  enum class LoadResult { Valid, Invalid, Unreadable };
  LoadResult LoadProfileDocument(const WCHAR* path, CXmlNode* document);
  bool WriteDefaultProfile(const WCHAR* path);
  void LogUnsafeProfileEntries(CXmlNode* mainDocument);
  // The plug-in identifiers of a profile that name no plug-in module.
  std::vector<std::string> UnknownModules(CXmlNode* profile);
  void Activate();
  void ChooseInDocument(CXmlNode* mainDocument, const WCHAR* exe, const WCHAR* title, bool hasForeground,
                        const std::u16string& apiText, bool apiBound, ProfileChoice& choice);
  bool FindApiProfile(CXmlNode* mainDocument, const std::u16string& apiText, bool apiBound, ProfileChoice& choice);
  bool HasDesktopApplicationProfile(const WCHAR* autoStartPath);

  IConfigManagerHost& m_host;
  std::unique_ptr<IConfigWatcher> m_watcher;
  CXmlHandle m_mainDocument;  // guarded by m_documentLock for writes and other-thread reads
  CXmlHandle m_profileDocument;
  std::atomic<bool> m_apiFilePath{false};
  std::atomic<bool> m_rebuildDefinition{true};
  std::atomic<bool> m_definitionPending{false};  // BuildDefinition asked of the host for later
  std::atomic<bool> m_disabledViaApi{false};
  std::atomic<bool> m_autoStartWindowFound{false};
  WCHAR m_profileBaseName[kProfileNameChars] = {};     // guarded by m_nameLock
  WCHAR m_profileDisplayName[kProfileNameChars] = {};  // guarded by m_nameLock
  WCHAR m_registryStoredFolder[MAX_PATH] = {};
  WCHAR m_profilePath[MAX_PATH] = {};  // file of m_profileDocument; main thread
  // The window and title in front when the current profile was chosen; m_nameLock.
  HWND m_chosenForeground = nullptr;
  WCHAR m_chosenTitle[MAX_PATH] = {};
  bool m_choiceMade = false;
  // A profile selection is posted and not yet begun: further requests join it.
  std::atomic<bool> m_selectionPending{false};
  CRITICAL_SECTION m_lock;          // folder watcher start and stop, restore, import
  CRITICAL_SECTION m_documentLock;  // the documents
  CRITICAL_SECTION m_nameLock;      // the profile names
  DWORD m_profileRetryMs = 1000;
  DWORD m_configRetryMs = 500;
};
