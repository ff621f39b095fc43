// CRouter: the host of one plug-in of the active profile. It is the plug-in's
// IPlugInHost: every call the plug-in makes into the engine arrives here, and every
// control call the engine makes into the plug-in goes through it. A Router forwards
// nothing until the plug-in's Init has answered 0 (state RouterReady).
//
//   CRouter router(paths, engine);            // paths: CDataPathManager, engine: IEngineServices
//   router.SetModuleId(&id);
//   if (router.Load()) router.RegisterDataPath(0, stepElement);
//
// The engine-side operations run on the thread that drives the data-path manager. The
// IPlugInHost side runs on whatever thread the plug-in calls from; the members it
// reads are atomics, and the engine side changes them only while the paths are
// stopped (the device count and the path count also while started, atomically).
#pragma once

#include <atomic>
#include <cstdint>

#include "IPlugIn.h"
#include "IPlugInHost.h"
#include "ModuleId.h"
#include "XmlHandle.h"

class CDataPathManager;
class IEngineServices;

enum RouterState : int32_t {
  RouterEmpty = 0,
  RouterLoaded = 1,
  RouterReady = 2,
  RouterLoadFailed = 3,
};

class CRouter final : public IPlugInHost {
public:
  CRouter(CDataPathManager& manager, IEngineServices& engine);
  ~CRouter() override;  // calls nothing on the plug-in
  CRouter(const CRouter&) = delete;
  CRouter& operator=(const CRouter&) = delete;

  // --- Engine side --------------------------------------------------------------
  void SetModuleId(const ModuleId* id);  // null changes nothing
  const ModuleId* GetModuleId() const { return &m_moduleId; }
  RouterState GetState() const { return m_state.load(); }
  bool IsReady() const { return m_state.load() == RouterReady && m_plugIn.load() != nullptr; }

  // Finds the instance through the engine and initialises it with this Router as its
  // host. 1 when the plug-in is ready, 0 otherwise (RouterLoadFailed: no instance;
  // RouterLoaded: its Init refused).
  uint32_t Load();
  // Deinit of a ready plug-in, then back to RouterEmpty. A failed Router is left as it is.
  void Unload();

  // Keeps the handle on the plug-in's element of the active profile (or none) and
  // clears the stale mark.
  void StoreConfig(CXmlHandle element);
  void SetConfigChanged() { m_configStale = true; }
  bool IsConfigStale() const { return m_configStale; }
  CXmlNode* GetConfigElement() const { return m_config.get(); }

  // Forwards to a ready plug-in; 1 without calling it otherwise.
  uint32_t SetConfig(CXmlNode* element);
  uint32_t RegisterDataPath(uint32_t path, CXmlNode* stepElement);
  uint32_t UnregisterDataPath(uint32_t path);
  uint32_t ProcessData(DataPacket* packet);  // any thread

  // The plug-in (null when none), its GetType cached at Load, its counts.
  IPlugIn* GetPlugIn() const { return m_plugIn.load(); }
  uint32_t GetPlugInType() const { return m_plugInType.load(); }
  int32_t GetPathsServed() const { return m_pathsServed.load(); }
  uint32_t GetDeviceCount() const { return m_deviceCount.load(); }
  void SetDeviceCount(uint32_t count) { m_deviceCount.store(count); }

  // --- IPlugInHost: called by the plug-in, on any of its threads -------------------
  uint32_t SendData(DataPacket* packet) override;
  uint32_t PlayFeedback(const FeedbackSettings* settings) override;
  uint32_t Log(uint32_t level, const WCHAR* text) override;
  uint32_t Notify(uint32_t event, uint32_t size, const void* data) override;
  int32_t GetStepRouter(uint32_t path, uint32_t step) override;

private:
  CDataPathManager& m_manager;
  IEngineServices& m_engine;
  std::atomic<IPlugIn*> m_plugIn{nullptr};  // owned by the plug-in manager
  ModuleId m_moduleId{};
  std::atomic<RouterState> m_state{RouterEmpty};
  CXmlHandle m_config;
  std::atomic<int32_t> m_pathsServed{0};
  std::atomic<uint32_t> m_deviceCount{0};
  std::atomic<uint32_t> m_plugInType{0};
  bool m_configStale = false;
};
