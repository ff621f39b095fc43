// IEngineConfig: the configuration manager's operations as the engine object uses them.
// CEngineConfig adapts the real CConfigManager; tests of the engine object put a fake
// behind the same operations. Calls marked "any thread" come also from the control API's
// command thread and from packet-delivering threads; the others from the main thread.
//
//   CEngine engine(MakeEngineConfig);   // the program's engine with the real manager
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "Base/PlatformTypes.h"

class IConfigManagerHost;

class IEngineConfig {
public:
  virtual ~IEngineConfig() = default;

  // --- Main thread ---------------------------------------------------------------
  virtual uint32_t Init() = 0;
  virtual uint32_t Deinit() = 0;
  // 0, or kConfigFoldersMissing while the folders cannot be made (call again later).
  virtual uint32_t StartConfigWatcher() = 0;
  virtual uint32_t StopFolderWatcher() = 0;
  virtual uint32_t ApplyConfiguration() = 0;
  virtual uint32_t LoadProfileForForeground() = 0;
  virtual uint32_t SetEnabled(uint32_t enable, uint32_t persist) = 0;
  virtual void SetAutoProfileSwitching(uint32_t on) = 0;
  virtual uint32_t GetAutoProfileSwitching() = 0;
  // 1 when desktop auto-start is on; path filled (pathChars wide characters).
  virtual uint32_t GetDesktopAutoStart(WCHAR* path, size_t pathChars) = 0;
  virtual uint32_t UpdateDefinition(int32_t routerIndex) = 0;
  virtual uint32_t BuildDefinition() = 0;
  virtual uint32_t SaveOrRecoverConfiguration(uint32_t takeStoredCopy, uint32_t doNotSave) = 0;
  // The registry default capture mode for profiles without one: 1 or 0.
  virtual uint32_t GetCaptureModeDefault() = 0;

  // --- Any thread ----------------------------------------------------------------
  virtual bool HasMainDocument() = 0;
  virtual bool HasProfileDocument() = 0;
  virtual uint32_t IsEnabled() = 0;
  virtual bool IsDisabledViaApi() = 0;
  virtual uint32_t FindAutoStartAppWindow() = 0;
  virtual uint32_t IsAutoStartAppForeground() = 0;
  // The current profile's display name, at most bufferChars - 1 characters, terminated.
  virtual uint32_t GetProfileName(WCHAR* buffer, size_t bufferChars) = 0;
  // Folder watcher thread.
  virtual void OnConfigFileChanged(const WCHAR* name) = 0;
};

// Makes the configuration manager of an engine object (its host).
using EngineConfigFactory = std::function<std::unique_ptr<IEngineConfig>(IConfigManagerHost& host)>;

// The real configuration manager with its watchers (CEngineConfig.cpp).
std::unique_ptr<IEngineConfig> MakeEngineConfig(IConfigManagerHost& host);
