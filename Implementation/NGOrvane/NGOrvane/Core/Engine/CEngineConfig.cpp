// CEngineConfig: the engine object's view of the real configuration manager, with the
// folder and foreground watchers attached. MakeEngineConfig is what the engine program
// passes to CEngine.
#include <memory>

#include "CConfigManager.h"
#include "IEngineConfig.h"
#include "Windows/PlatformWindows.h"  // HWND, before the headers that use it

#if __has_include("CConfigWatchers.h")
#include "CConfigWatchers.h"
// Set when the header supplies CConfigWatchers. The class below is then left out, and
// CEngineConfig builds the header's class with the same constructor argument.
#define ORVANE_HAVE_CONFIG_WATCHERS 1
#else
#include "CFolderWatcher.h"
#include "CForegroundWatcher.h"
#include "IConfigWatcherEvents.h"
#endif

namespace {

#ifndef ORVANE_HAVE_CONFIG_WATCHERS
// Both watchers behind the manager's watcher hooks; their reports go back to the manager.
class CConfigWatchers final : public IConfigWatcher, private IConfigWatcherEvents {
public:
  // Both watchers are handed this object as their event receiver while it is still being built, so
  // m_manager has to be bound before them.
  explicit CConfigWatchers(CConfigManager& manager) : m_manager(manager), m_folder(*this), m_foreground(*this) {}
  // The members' destructors stop the foreground watcher, then the folder watcher, without
  // a log line (the manager's Deinit has logged that switching is off).
  ~CConfigWatchers() override = default;
  // A copy's watchers would still report to the object they were built with, so copying is ruled
  // out.
  CConfigWatchers(const CConfigWatchers&) = delete;
  CConfigWatchers& operator=(const CConfigWatchers&) = delete;

  uint32_t StartFolderWatcher() override { return m_folder.Start(); }
  uint32_t StopFolderWatcher() override { return m_folder.Stop(); }
  void StartForegroundWatcher() override { m_foreground.Start(); }
  void StopForegroundWatcher() override { m_foreground.Stop(); }

private:
  void OnMainConfigFileChanged() override { m_manager.RequestConfigApply(); }
  void OnProfileFileChanged(const WCHAR* fileName) override {
    // A change to a profile file other than the current one is dropped here. For the current one,
    // selection is requested, not run inside this callback.
    if (m_manager.IsCurrentProfileFile(fileName)) m_manager.RequestProfileSelection();
  }
  // This report can lead to the data paths being stopped, which is why CEngine::Deinit stops the
  // folder watcher before it takes them down.
  void OnMainConfigFileVanished() override { m_manager.OnMainConfigVanished(); }
  bool IsAutoStartAppWindow(HWND window) override { return m_manager.IsAutoStartAppWindow(window); }
  void OnForegroundChanged(HWND window, const WCHAR*, const WCHAR* title) override {
    m_manager.OnForegroundWindowChanged(window, title);
  }

  // Declaration order matters: the reference is bound first, and the watchers, destroyed in
  // reverse order, can still use it while they stop.
  CConfigManager& m_manager;
  CFolderWatcher m_folder;
  CForegroundWatcher m_foreground;
};
#endif

class CEngineConfig final : public IEngineConfig {
public:
  explicit CEngineConfig(IConfigManagerHost& host) : m_config(host) {
    // The manager takes ownership of the watchers, which refer back to it. Its address must
    // therefore stay fixed; moving the unique_ptr that holds this CEngineConfig does not change
    // it.
    m_config.SetWatcher(std::make_unique<CConfigWatchers>(m_config));
  }

  uint32_t Init() override { return m_config.Init(); }
  uint32_t Deinit() override { return m_config.Deinit(); }
  uint32_t StartConfigWatcher() override { return m_config.StartConfigWatcher(); }
  uint32_t StopFolderWatcher() override { return m_config.StopFolderWatcher(); }
  // CEngine::OnConfigChanged takes 0 as a changed configuration and any other result as unchanged.
  uint32_t ApplyConfiguration() override { return m_config.ApplyConfiguration(); }
  uint32_t LoadProfileForForeground() override { return m_config.LoadProfileForForeground(); }
  uint32_t SetEnabled(uint32_t enable, uint32_t persist) override { return m_config.SetEnabled(enable, persist); }
  void SetAutoProfileSwitching(uint32_t on) override { m_config.SetAutoProfileSwitching(on); }
  uint32_t GetAutoProfileSwitching() override { return m_config.GetAutoProfileSwitching(); }
  uint32_t GetDesktopAutoStart(WCHAR* path, size_t pathChars) override {
    return m_config.GetDesktopAutoStart(path, pathChars);
  }
  uint32_t UpdateDefinition(int32_t routerIndex) override { return m_config.UpdateDefinition(routerIndex); }
  uint32_t BuildDefinition() override { return m_config.BuildDefinition(); }
  uint32_t SaveOrRecoverConfiguration(uint32_t takeStoredCopy, uint32_t doNotSave) override {
    return m_config.SaveOrRecoverConfiguration(takeStoredCopy, doNotSave);
  }
  uint32_t GetCaptureModeDefault() override { return m_config.GetCaptureModeDefault(); }
  bool HasMainDocument() override { return m_config.HasMainDocument(); }
  bool HasProfileDocument() override { return m_config.HasProfileDocument(); }
  uint32_t IsEnabled() override { return m_config.IsEnabled(); }
  bool IsDisabledViaApi() override { return m_config.IsDisabledViaApi(); }
  // On a nonzero result CEngine::CheckDesktopAutoStart reads the window from its own
  // m_autoStartWindow, which it cleared just before the call.
  uint32_t FindAutoStartAppWindow() override { return m_config.FindAutoStartAppWindow(); }
  uint32_t IsAutoStartAppForeground() override { return m_config.IsAutoStartAppForeground(); }
  // CEngine calls this from packet-delivering threads without an engine lock, and takes 0 as no
  // name.
  uint32_t GetProfileName(WCHAR* buffer, size_t bufferChars) override {
    return m_config.GetProfileName(buffer, bufferChars);
  }
  void OnConfigFileChanged(const WCHAR* name) override { m_config.OnConfigFileChanged(name); }

private:
  CConfigManager m_config;
};

}  // namespace

// The result is not initialised yet: CEngine::Init calls its Init next, before publishing the
// pointer to the rest of the engine.
std::unique_ptr<IEngineConfig> MakeEngineConfig(IConfigManagerHost& host) {
  return std::make_unique<CEngineConfig>(host);
}
