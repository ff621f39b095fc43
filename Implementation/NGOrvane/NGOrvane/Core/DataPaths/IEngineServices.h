// IEngineServices: what the data-path manager and its Routers need of the engine object.
// The engine object implements it; tests use a fake. Calls marked "any thread" arrive
// on the thread that delivers a packet or reports devices (an input's reading thread,
// a queue worker) and must not wait for the main thread; the others come from the
// thread that drives the data-path manager (the main thread).
//
//   CDataPathManager paths(engine);          // engine: IEngineServices&
//   paths.LoadProfile(profile); paths.Start();
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"
#include "DataPacket.h"
#include "ModuleId.h"
#include "OrvaneStatus.h"

class IPlugIn;
class IServiceModule;

class IEngineServices {
public:
  // --- Modules -------------------------------------------------------------------
  // The plug-in instance of the first module with that identifier (the plug-in
  // manager's GetPlugIn); null when there is none or no plug-in manager. Main thread.
  virtual IPlugIn* GetPlugIn(const ModuleId& id) = 0;
  // The feedback module, or null. Any thread; the module serialises itself.
  virtual IServiceModule* GetFeedbackModule() = 0;

  // --- Logging (any thread) ------------------------------------------------------
  // Writes a line through the logger when there is one (its Execute(level, text)).
  virtual void Log(uint32_t level, const WCHAR* text) = 0;
  // The level-4 line of one hop of a packet (header fields, then the data).
  virtual void LogDataPacket(const DataPacket* packet) = 0;

  // --- Status (any thread) -------------------------------------------------------
  // Announces the status to API clients and the home screen when it changed, and logs
  // it. Called by Start and Stop, and by a Router when its input reports devices.
  virtual void OnStatusChanged(OrvaneState status, OrvaneStateReasonCode reason) = 0;

  // --- Configuration (main thread) -----------------------------------------------
  // The registry's default capture mode for profiles without one: 1 or 0.
  virtual uint32_t GetCaptureModeDefault() = 0;
  // Posts the request to rewrite the definition of the plug-in of that Router index
  // (a plug-in's NotifyDefinitionChanged). Any thread.
  virtual void RequestDefinitionUpdate(int32_t routerIndex) = 0;

  // --- Capture modes and auto-start (any thread, inside a delivery) -------------
  // For a packet leaving its input: brings the desktop auto-start application to the
  // front when the desktop is in front. May wait (up to about 10.5 s). 1 = drop the
  // packet, 0 = deliver it.
  virtual uint32_t CheckDesktopAutoStart() = 0;
  // Capture mode 1: posts the request to switch the inputs off (one scan per field).
  virtual void SuspendAfterScan() = 0;
  // Capture mode 2: posts the empty-field check for a held output delivery. The engine
  // keeps checking while the mode is 2 and calls CDataPathManager::SetTrigger when an
  // empty field is in front, which releases the held delivery.
  virtual void RequestTriggerCheck() = 0;
  // Capture mode 1: posts the empty-field check; other modes: posts the request to
  // switch the inputs on when they are off (the engine then calls ResumeInputs and
  // SetTrigger). Also called at the end of Start.
  virtual void RequestEmptyFieldCheck() = 0;

protected:
  IEngineServices() = default;
  ~IEngineServices() = default;
  IEngineServices(const IEngineServices&) = default;
  IEngineServices& operator=(const IEngineServices&) = default;
};
