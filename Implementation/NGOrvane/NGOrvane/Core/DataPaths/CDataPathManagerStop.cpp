// CDataPathManager: stopping the paths. The inputs and the queues go first while the
// paths still run, so that what they have handed over is delivered; a thread of the
// stop's own cuts the final outputs short when that takes longer than kStopFinishMs.
#include "CDataPathManager.h"

#include <string>

#include "CCriticalSectionScope.h"
#include "DataPathModules.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"

namespace {

// The stop's deadline: a thread that cuts the outputs unless it is cancelled in time.
struct StopDeadline {
  CDataPathManager* Manager;
  HANDLE Cancel;
};

}  // namespace

DWORD CDataPathManager::StopDeadlineThread(LPVOID parameter) {
  const auto* deadline = static_cast<const StopDeadline*>(parameter);
  if (WaitForSingleObject(deadline->Cancel, kStopFinishMs) == WAIT_TIMEOUT) deadline->Manager->CutOutputs();
  return 0;
}

void CDataPathManager::Stop() {
  CCriticalSectionScope control(m_controlLock);
  if (!m_started.load()) return;
  m_stopDropped.store(0);
  {
    // Wakes a held delivery; seeing the stop, it does not deliver.
    CCriticalSectionScope trigger(m_triggerLock);
    m_stopping.store(true);
    m_triggerFlag = false;
    if (m_triggerEvent != nullptr) SetEvent(m_triggerEvent);
  }
  {
    CCriticalSectionScope hold(m_listLock);
    m_outputCut.assign(m_paths.size(), false);
  }

  std::vector<bool> queueStopped(m_paths.size(), false);
  StopDeadline deadline{this, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HANDLE deadlineThread =
      deadline.Cancel != nullptr ? CreateThread(nullptr, 0, &StopDeadlineThread, &deadline, 0, nullptr) : nullptr;
  // Without a deadline thread the stop cannot be bounded otherwise: cut at once.
  if (deadlineThread == nullptr) CutOutputs();
  StopInputsAndQueues(queueStopped);
  if (deadlineThread != nullptr) {
    SetEvent(deadline.Cancel);
    WaitForSingleObject(deadlineThread, INFINITE);
    CloseHandle(deadlineThread);
  }
  if (deadline.Cancel != nullptr) CloseHandle(deadline.Cancel);

  m_started.store(false);
  for (size_t p = 0; p < m_paths.size(); ++p) StopPath(p, queueStopped[p]);
  // After the unregistering the plug-ins send nothing more; what is still on its way
  // ends before the lock and the event go.
  m_deliveries.WaitUntilIdle();
  DeleteCriticalSection(&m_outputLock);
  {
    CCriticalSectionScope trigger(m_triggerLock);
    if (m_triggerEvent != nullptr) CloseHandle(m_triggerEvent);
    m_triggerEvent = nullptr;
    m_stopping.store(false);
  }
  m_outputsCut.store(false);  // the next start delivers again
  const uint32_t dropped = m_stopDropped.exchange(0);
  if (dropped != 0) {
    const std::u16string line =
        Platform::FormatW(u"Router: %u packets on their way dropped, the data paths stopped", dropped);
    m_engine.Log(LogWarning, line.c_str());
  }
  m_engine.OnStatusChanged(OrvaneState::Idle, OrvaneStateReasonCode::NoInputDevices);
}

void CDataPathManager::StopInputsAndQueues(std::vector<bool>& queueStopped) {
  // The inputs: no new packets. A send in flight still runs its path.
  for (size_t p = 0; p < m_paths.size(); ++p) {
    const DataPath& path = m_paths[p];
    if (!path.Started || path.Steps.empty()) continue;
    if (CRouter* input = RouterAt(path.Steps[0].RouterIndex)) input->UnregisterDataPath(static_cast<uint32_t>(p));
  }
  m_inputsEnabled.store(false);
  // The queues: each worker ends after the packet it is sending; what still waits is
  // dropped (and counted by the queue).
  for (size_t p = 0; p < m_paths.size(); ++p) {
    const DataPath& path = m_paths[p];
    if (!path.Started || path.Steps.size() < 3 || !IsRouter(path.Steps[1].RouterIndex, QueueModuleId())) continue;
    if (CRouter* queue = RouterAt(path.Steps[1].RouterIndex)) queue->UnregisterDataPath(static_cast<uint32_t>(p));
    queueStopped[p] = true;
  }
}

void CDataPathManager::CutOutputs() {
  // From now on a final delivery that has not begun is refused (and counted).
  m_outputsCut.store(true);
  std::vector<std::pair<size_t, CRouter*>> outputs;
  {
    CCriticalSectionScope hold(m_listLock);
    for (size_t p = 0; p < m_paths.size(); ++p) {
      const DataPath& path = m_paths[p];
      if (!path.Started || path.Steps.size() < 2) continue;
      const int32_t last = path.Steps.back().RouterIndex;
      if (!IsRouter(last, KeystrokeModuleId()) && !IsRouter(last, ClipboardModuleId())) continue;
      outputs.emplace_back(p, RouterAt(last));
      m_outputCut[p] = true;
    }
  }
  // Outside the list lock, as every call into a plug-in.
  for (const auto& [path, router] : outputs) router->UnregisterDataPath(static_cast<uint32_t>(path));
}

void CDataPathManager::StopPath(size_t index, bool queueStopped) {
  DataPath& path = m_paths[index];
  bool outputCut = false;
  {
    CCriticalSectionScope hold(m_listLock);
    if (!path.Started) return;
    path.Started = false;
    outputCut = index < m_outputCut.size() && m_outputCut[index];
  }
  for (size_t s = path.Steps.size(); s-- > 1;) {
    if (s == 1 && queueStopped) continue;
    if (s + 1 == path.Steps.size() && outputCut) continue;
    if (CRouter* router = RouterAt(path.Steps[s].RouterIndex)) router->UnregisterDataPath(static_cast<uint32_t>(index));
  }
}

uint32_t CDataPathManager::RefuseWhileStopping() {
  if (m_stopping.load()) m_stopDropped.fetch_add(1);
  return 1;
}
