// CDataPathManager: starting the paths, switching the inputs, the capture trigger,
// single-scan mode and the plug-ins' definition rows.
#include "CDataPathManager.h"

#include "CCriticalSectionScope.h"
#include "CXmlNode.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"

void CDataPathManager::Start() {
  CCriticalSectionScope control(m_controlLock);
  if (m_started.load()) return;
  // The output lock and the trigger event exist before any delivery can see the
  // manager started.
  InitializeCriticalSection(&m_outputLock);
  {
    CCriticalSectionScope trigger(m_triggerLock);
    m_triggerEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  m_started.store(true);
  m_engine.OnStatusChanged(OrvaneState::Idle, OrvaneStateReasonCode::NoInputDevices);

  // Every ready input counts as one device again, so the status query answers Ready as
  // soon as the inputs are on. The announced status stays Idle until an input reports
  // its devices, which the inputs do when their first path is registered (and whenever
  // a device comes or goes); the paths never announce Ready themselves.
  for (size_t r = 0; r < m_routers.size(); ++r) {
    CRouter& router = *m_routers[r];
    if (!router.IsReady()) continue;
    router.SetDeviceCount(1);
    router.SetConfig(RouterIsUsed(static_cast<int32_t>(r)) ? router.GetConfigElement() : nullptr);
  }
  for (size_t p = 0; p < m_paths.size(); ++p) StartPath(p);
  m_engine.RequestEmptyFieldCheck();
}

bool CDataPathManager::RouterIsUsed(int32_t routerIndex) const {
  for (const DataPath& path : m_paths) {
    for (const DataPathStep& step : path.Steps) {
      if (step.RouterIndex == routerIndex) return true;
    }
  }
  return false;
}

void CDataPathManager::StartPath(size_t index) {
  DataPath& path = m_paths[index];
  if (path.Disabled || path.Started) return;
  // From the output back to step 1, so every step is ready before packets reach it;
  // step 0 (the input) follows with ResumeInputs.
  for (size_t s = path.Steps.size(); s-- > 1;) {
    if (CRouter* router = RouterAt(path.Steps[s].RouterIndex)) {
      router->RegisterDataPath(static_cast<uint32_t>(index), path.Steps[s].Element.get());
    }
  }
  CCriticalSectionScope hold(m_listLock);
  path.Started = true;
}

void CDataPathManager::ResumeInputs() { SetInputs(true); }

void CDataPathManager::SuspendInputs() { SetInputs(false); }

void CDataPathManager::SetInputs(bool on) {
  CCriticalSectionScope control(m_controlLock);
  if (!m_started.load() || m_inputsEnabled.load() == on) return;
  for (size_t p = 0; p < m_paths.size(); ++p) {
    const DataPath& path = m_paths[p];
    if (path.Disabled || !path.Started || path.Steps.empty()) continue;
    CRouter* input = RouterAt(path.Steps[0].RouterIndex);
    if (input == nullptr) continue;
    if (on) {
      input->RegisterDataPath(static_cast<uint32_t>(p), nullptr);
    } else {
      input->UnregisterDataPath(static_cast<uint32_t>(p));
    }
  }
  m_inputsEnabled.store(on);
}

void CDataPathManager::SetTrigger() {
  CCriticalSectionScope trigger(m_triggerLock);
  if (!m_started.load() || m_triggerFlag || m_triggerEvent == nullptr) return;
  m_triggerFlag = true;
  SetEvent(m_triggerEvent);
}

void CDataPathManager::ClearTrigger() {
  CCriticalSectionScope trigger(m_triggerLock);
  // While stopping the event stays set, so that no delivery is held again.
  if (!m_started.load() || m_stopping.load() || !m_triggerFlag || m_triggerEvent == nullptr) return;
  m_triggerFlag = false;
  ResetEvent(m_triggerEvent);
}

void CDataPathManager::ClearPlugInConfigs() {
  CCriticalSectionScope control(m_controlLock);
  if (m_started.load()) return;
  for (auto& router : m_routers) {
    if (router->IsReady()) router->SetConfig(nullptr);
  }
}

void CDataPathManager::SetSingleScanMode(bool on) {
  CCriticalSectionScope control(m_controlLock);
  if (m_paths.empty() || m_routers.empty()) return;
  CRouter* scanner = nullptr;
  for (auto& router : m_routers) {
    IPlugIn* plugIn = router->GetPlugIn();
    if (plugIn != nullptr && plugIn->GetType() == KindInput &&
        lstrcmpW(plugIn->GetName(), u"Scanner Input Plug-In") == 0) {
      scanner = router.get();
      break;
    }
  }
  // Only the first scanner Router is told, and only when it serves a path.
  if (scanner == nullptr || scanner->GetPathsServed() < 1) return;
  CXmlDocument request;
  if (request.Parse(on ? "<SingleScanMode status=\"1\" />" : "<SingleScanMode status=\"0\" />") == 0) return;
  scanner->SetConfig(&request);
}

uint32_t CDataPathManager::WritePlugInDefinition(CXmlNode* root, int32_t routerIndex) {
  CCriticalSectionScope control(m_controlLock);
  if (!m_started.load() || root == nullptr) return 1;
  CRouter* router = RouterAt(routerIndex);
  if (router == nullptr || !router->IsReady()) return 1;
  IPlugIn* plugIn = router->GetPlugIn();
  const char* categoryName = nullptr;
  switch (plugIn->GetType()) {
    case KindInput: categoryName = "Input"; break;
    case KindOutput: categoryName = "Output"; break;
    case KindProcess: categoryName = "Process"; break;
    default: return 1;
  }
  char idText[12];
  ModuleIdToText(*router->GetModuleId(), idText);
  CXmlNode plugIns;
  CXmlNode category;
  CXmlNode element;
  if (root->FindChild(&plugIns, "PlugIns") == 0 || plugIns.FindChild(&category, categoryName) == 0 ||
      category.FindChildWithAttribute(&element, "PlugIn", "id", idText) == 0) {
    return 1;
  }
  return plugIn->GetConfigDefinition(&element);
}
