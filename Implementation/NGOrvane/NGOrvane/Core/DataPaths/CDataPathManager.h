// CDataPathManager: turns the active profile (an OVProfileConfig document) into running
// data paths and routes every packet from one step to the next on the sender's thread.
// It creates one Router per module the profile uses (a Router's position is its Router
// index, stable until Unload), builds the paths, starts and stops them by registering
// and unregistering the steps with the plug-ins, switches the inputs on and off for the
// capture modes, and serialises the final keystroke and clipboard deliveries with its
// output lock.
//
//   CDataPathManager paths(engine);
//   paths.LoadProfile(profile);   // only while stopped; profile stays alive until the next load
//   paths.Start();                // steps 1..last registered
//   paths.ResumeInputs();         // step 0: the inputs start delivering
//   ...
//   paths.Stop(); paths.Unload();
//
// Threads. The control operations come from the engine's main thread; a lock also makes
// them safe from another thread (the folder watcher stops the paths itself). RouteData,
// FindRouter, GetStepRouter, GetQueueStepValue and HasActiveInput may be called from
// any thread at any time. The Router and path lists are guarded by one lock that is
// never held while a plug-in or the engine is called. Deliveries in flight are counted:
// Stop returns only when every delivery that could have seen the paths started has
// left, so after Stop nothing is delivered and the output lock and the trigger event,
// which exist only while started, are freed safely. Stop therefore waits for a delivery
// that is inside a plug-in or in the desktop auto-start check (up to about 10.5 s), and
// must not be called from inside a delivery.
//
// Stopping drains before it cuts. The inputs go first (a label an input has already
// handed over still runs its path), then the queues (the packet a worker is sending
// runs on; the queue drops and counts those still waiting), then the rest. The packet
// being typed therefore arrives whole. When the inputs and queues have not let go
// within kStopFinishMs (a long typing delay, say), the final keystroke and clipboard
// steps are unregistered from a thread of the stop's own, which cuts the typing short
// (the output logs that). Every packet the paths refuse while they stop is counted,
// and one warning gives the count: nothing handed to the paths is lost without a word.
//
// Capture mode 2: a final keystroke or clipboard delivery takes the output lock, asks
// the engine for a trigger check and waits for the trigger event. Three things release
// it. SetTrigger (the engine calls it when its empty-field check finds an empty field
// in front, and when it switches the inputs on) delivers the packet. Stop wakes it
// without delivering (the sender gets 1; the packet is counted with the stop's other
// refusals). A time-out (kHeldDeliveryTimeoutMs, 30 s)
// gives it up without delivering and logs a warning: the delivery runs on the input's
// thread, often inside the input's own lock, and the engine's main thread, which sets
// the trigger, may itself wait for that lock (a single-scan request does), so an
// endless hold could freeze the engine. Giving up drops the scan rather than typing it
// where no empty field waits for it. Each held delivery clears the trigger before it
// waits, so one trigger releases one delivery; the others stay queued on the output lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "CDeliveryTracker.h"
#include "CRouter.h"
#include "DataPath.h"
#include "IEngineServices.h"
#include "Kernel/PlatformKernel.h"

class CXmlNode;

class CDataPathManager {
public:
  static constexpr size_t kMaxPaths = 255;      // path indices 0 to 254
  static constexpr size_t kMaxPathSteps = 256;  // DataPathIndex is 8 bits wide
  static constexpr DWORD kHeldDeliveryTimeoutMs = 30000;
  // How long a stop lets the packet being delivered finish before it cuts the outputs.
  static constexpr DWORD kStopFinishMs = 1000;

  explicit CDataPathManager(IEngineServices& engine);
  ~CDataPathManager();  // Unload when that has not happened yet
  CDataPathManager(const CDataPathManager&) = delete;
  CDataPathManager& operator=(const CDataPathManager&) = delete;

  // --- Control operations (main thread) ------------------------------------------
  // Builds the Routers and paths of a profile document (null: none). 0 while started.
  uint32_t LoadProfile(CXmlNode* document);
  void Start();
  void Stop();
  void ClearPlugInConfigs();  // only while stopped: every ready plug-in gets SetConfig(null)
  void ResumeInputs();        // only while started and the inputs are off
  void SuspendInputs();       // only while started and the inputs are on
  void SetTrigger();
  void ClearTrigger();  // also from a delivery
  void SetSingleScanMode(bool on);
  // Has the plug-in of a Router fill its PlugIn element under root's PlugIns/Input,
  // Output or Process; the plug-in's result, 1 when it cannot be asked.
  uint32_t WritePlugInDefinition(CXmlNode* root, int32_t routerIndex);
  void Unload();

  // How long a capture-mode-2 delivery waits for the trigger (INFINITE: no limit).
  void SetHeldDeliveryTimeout(DWORD milliseconds) { m_heldTimeout.store(milliseconds); }

  uint32_t GetState() const { return m_started.load() ? 1u : 0u; }  // 0 stopped, 1 started
  bool AreInputsEnabled() const { return m_inputsEnabled.load(); }
  uint32_t GetCaptureMode() const { return m_captureMode.load(); }

  // --- Any thread ----------------------------------------------------------------
  // Hands the packet to the step after its DataPathIndex: that step's result, 1 when
  // the packet is dropped.
  uint32_t RouteData(DataPacket* packet);
  int32_t FindRouter(const ModuleId& id) const;               // index or -1
  int32_t GetStepRouter(uint32_t path, uint32_t step) const;  // index or -1
  uint32_t GetQueueStepValue(uint32_t path) const;            // the queue's last DataLength, or 0
  bool HasActiveInput() const;

  // --- Inspection (main thread) --------------------------------------------------
  size_t GetRouterCount() const;
  CRouter* GetRouter(int32_t index) const;  // null when out of range
  size_t GetPathCount() const;
  bool IsPathStarted(uint32_t path) const;
  bool IsPathDisabled(uint32_t path) const;
  std::vector<int32_t> GetPathRouters(uint32_t path) const;  // Router index of every step
  CXmlNode* GetStepElement(uint32_t path, uint32_t step) const;

private:
  int32_t FindOrCreateRouter(const ModuleId& id);
  void ConfigureRouter(CXmlNode* category);
  bool BuildPath(CXmlNode* pathElement, int32_t queueIndex, DataPath& path);
  bool RouterIsUsed(int32_t routerIndex) const;
  void StartPath(size_t index);
  // Unregisters the steps of a started path that the stop's first phases left, from
  // the last down to step 1.
  void StopPath(size_t index, bool queueStopped);
  // The first phases of Stop: the inputs, then the queue steps. Marks in queueStopped
  // the paths whose queue step went.
  void StopInputsAndQueues(std::vector<bool>& queueStopped);
  // Unregisters the final keystroke and clipboard steps of every started path, so that
  // a delivery that keeps the stop waiting ends; called on the stop's deadline thread.
  void CutOutputs();
  static DWORD StopDeadlineThread(LPVOID parameter);
  // 1, counting the packet when it is refused because the paths are stopping.
  uint32_t RefuseWhileStopping();
  void SetInputs(bool on);
  CRouter* RouterAt(int32_t index) const;  // caller holds m_listLock or is the control thread
  bool IsRouter(int32_t index, const ModuleId& id) const;

  IEngineServices& m_engine;
  CRITICAL_SECTION m_controlLock;       // serialises the control operations
  mutable CRITICAL_SECTION m_listLock;  // guards m_routers and m_paths
  std::vector<std::unique_ptr<CRouter>> m_routers;
  std::vector<DataPath> m_paths;

  std::atomic<bool> m_started{false};
  std::atomic<bool> m_inputsEnabled{false};
  std::atomic<uint32_t> m_captureMode{0};
  std::atomic<DWORD> m_heldTimeout{kHeldDeliveryTimeoutMs};
  // While Stop runs: the paths refuse what reaches a held or (once cut) a final output,
  // and count every packet refused.
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_outputsCut{false};
  std::atomic<uint32_t> m_stopDropped{0};
  std::vector<bool> m_outputCut;  // per path, under m_listLock: its final step went by CutOutputs

  CDeliveryTracker m_deliveries;
  // Exist only while started: created by Start before the paths run, freed by Stop
  // after the last delivery has left.
  CRITICAL_SECTION m_outputLock;
  HANDLE m_triggerEvent = nullptr;  // manual reset
  CRITICAL_SECTION m_triggerLock;   // keeps the trigger flag and the event's state together
  bool m_triggerFlag = true;
};
