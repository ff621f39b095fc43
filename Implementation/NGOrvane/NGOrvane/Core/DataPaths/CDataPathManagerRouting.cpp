// CDataPathManager: routing a packet to its next step on the sender's thread, and the
// queries that plug-ins and the engine make from any thread.
#include "CDataPathManager.h"

#include "CCriticalSectionScope.h"
#include "DataPathModules.h"
#include "ModuleDescriptor.h"

namespace {

// Holds the output lock for a final keystroke or clipboard delivery.
class COutputTurn {
public:
  COutputTurn(CRITICAL_SECTION& lock, bool take) : m_lock(take ? &lock : nullptr) {
    if (m_lock != nullptr) EnterCriticalSection(m_lock);
  }
  ~COutputTurn() {
    if (m_lock != nullptr) LeaveCriticalSection(m_lock);
  }
  COutputTurn(const COutputTurn&) = delete;
  COutputTurn& operator=(const COutputTurn&) = delete;

private:
  CRITICAL_SECTION* m_lock;
};

}  // namespace

uint32_t CDataPathManager::RouteData(DataPacket* packet) {
  // Counted first: Stop waits for every delivery that may have seen the manager started.
  CDeliveryScope delivery(m_deliveries);
  if (packet == nullptr) return 1;
  if (!m_started.load()) return RefuseWhileStopping();

  const uint32_t from = packet->DataPathIndex;
  const uint32_t captureMode = m_captureMode.load();
  const bool leavesInput = from == 0;
  uint32_t to = 0;
  CRouter* target = nullptr;
  bool finalOutput = false;
  {
    CCriticalSectionScope hold(m_listLock);
    if (packet->DataPath >= m_paths.size()) return 1;
    const DataPath& path = m_paths[packet->DataPath];
    const size_t steps = path.Steps.size();
    if (!path.Started || from + 1 >= steps) return 1;
    to = from + 1;
    // Capture mode 1 takes the scan straight past the queue (one scan per field). A
    // queue that is itself the last step is the output and is not skipped.
    if (captureMode == 1 && leavesInput && steps > 2 && IsRouter(path.Steps[1].RouterIndex, QueueModuleId())) ++to;
    target = RouterAt(path.Steps[to].RouterIndex);
    finalOutput = to + 1 == steps && target != nullptr &&
                  (*target->GetModuleId() == KeystrokeModuleId() || *target->GetModuleId() == ClipboardModuleId());
  }

  if (captureMode == 1 && leavesInput) m_engine.SuspendAfterScan();
  packet->DataPathIndex = static_cast<uint8_t>(to);
  m_engine.LogDataPacket(packet);
  if (to == 1 && m_engine.CheckDesktopAutoStart() == 1) return 1;
  if (target == nullptr || !target->IsReady()) return 1;

  // The lock and the trigger event are valid here: Stop frees them only after this
  // delivery has left.
  COutputTurn turn(m_outputLock, finalOutput);
  // Once a stop has cut the outputs, a final delivery waiting for its turn is refused.
  if (finalOutput && m_outputsCut.load()) return RefuseWhileStopping();
  if (finalOutput && captureMode == 2) {
    // While stopping, ClearTrigger leaves the event set and nothing is held.
    ClearTrigger();
    if (!m_stopping.load()) m_engine.RequestTriggerCheck();
    if (WaitForSingleObject(m_triggerEvent, m_heldTimeout.load()) == WAIT_TIMEOUT) {
      m_engine.Log(LogWarning, u"Router: Output not released by a trigger in time, packet dropped.");
      return 1;
    }
    if (m_stopping.load()) return RefuseWhileStopping();  // released by the stop
  }
  if (!m_started.load()) return RefuseWhileStopping();
  const uint32_t result = target->ProcessData(packet);
  if (captureMode == 1 && leavesInput) {
    Sleep(100);
    m_engine.RequestEmptyFieldCheck();
  }
  return result;
}

int32_t CDataPathManager::FindRouter(const ModuleId& id) const {
  CCriticalSectionScope hold(m_listLock);
  for (size_t i = 0; i < m_routers.size(); ++i) {
    if (*m_routers[i]->GetModuleId() == id) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t CDataPathManager::GetStepRouter(uint32_t path, uint32_t step) const {
  CCriticalSectionScope hold(m_listLock);
  if (path >= m_paths.size() || step >= m_paths[path].Steps.size()) return -1;
  return m_paths[path].Steps[step].RouterIndex;
}

uint32_t CDataPathManager::GetQueueStepValue(uint32_t path) const {
  IPlugIn* queue = nullptr;
  {
    CCriticalSectionScope hold(m_listLock);
    if (path >= m_paths.size() || m_paths[path].Steps.size() < 2) return 0;
    const int32_t index = m_paths[path].Steps[1].RouterIndex;
    if (!IsRouter(index, QueueModuleId())) return 0;
    queue = RouterAt(index)->GetPlugIn();
  }
  // Asked outside the list lock; the instance lives in the plug-in manager.
  return queue != nullptr ? queue->GetLastDataLength(static_cast<uint8_t>(path & 255u)) : 0;
}

bool CDataPathManager::HasActiveInput() const {
  if (!m_started.load()) return false;
  CCriticalSectionScope hold(m_listLock);
  if (m_paths.empty() || m_routers.empty()) return false;
  for (const auto& router : m_routers) {
    if (router->GetPlugIn() != nullptr && router->GetPlugInType() == KindInput && router->GetPathsServed() != 0 &&
        router->GetDeviceCount() != 0) {
      return true;
    }
  }
  return false;
}
