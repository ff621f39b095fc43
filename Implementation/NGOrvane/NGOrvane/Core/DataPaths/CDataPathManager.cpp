// CDataPathManager: construction, building the Routers and paths of a profile, Unload
// and the inspection operations.
#include "CDataPathManager.h"

#include <utility>

#include "CCriticalSectionScope.h"
#include "CXmlNode.h"
#include "DataPathModules.h"
#include "ModuleIdXml.h"

namespace {

// The identifier of the first PlugIn child of a path's Input or Output element.
bool ReadEndPoint(CXmlNode* pathElement, const char* name, ModuleId* id) {
  CXmlNode end;
  CXmlNode plugIn;
  return pathElement->FindChild(&end, name) != 0 && end.FindChild(&plugIn, "PlugIn") != 0 && ReadModuleId(&plugIn, id);
}

// The integer value of a child element, or fallback when there is no such child.
int32_t ChildInt(CXmlNode* element, const char* name, int32_t fallback) {
  CXmlNode child;
  return element->FindChild(&child, name) != 0 ? child.GetValueInt() : fallback;
}

}  // namespace

CDataPathManager::CDataPathManager(IEngineServices& engine) : m_engine(engine) {
  InitializeCriticalSection(&m_controlLock);
  InitializeCriticalSection(&m_listLock);
  InitializeCriticalSection(&m_triggerLock);
}

CDataPathManager::~CDataPathManager() {
  if (m_started.load() || !m_routers.empty() || !m_paths.empty()) Unload();
  DeleteCriticalSection(&m_triggerLock);
  DeleteCriticalSection(&m_listLock);
  DeleteCriticalSection(&m_controlLock);
}

uint32_t CDataPathManager::LoadProfile(CXmlNode* document) {
  CCriticalSectionScope control(m_controlLock);
  if (m_started.load()) return 0;

  std::vector<DataPath> previous;
  {
    CCriticalSectionScope hold(m_listLock);
    previous.swap(m_paths);
  }
  previous.clear();  // releases the step handles

  for (auto& router : m_routers) router->SetConfigChanged();

  uint32_t captureMode = m_engine.GetCaptureModeDefault();
  CXmlNode dataPaths;
  bool haveDataPaths = false;
  if (document != nullptr) {
    CXmlNode plugIns;
    CXmlNode mode;
    const bool havePlugIns = document->FindChild(&plugIns, "PlugIns") != 0;
    haveDataPaths = document->FindChild(&dataPaths, "DataPaths") != 0;
    if (document->FindChild(&mode, "CaptureMode") != 0) {
      // Only the modes that exist replace the default; 3 or more would switch on the
      // empty-field checks without any mode to serve.
      const int32_t value = mode.GetValueInt();
      if (value > 0 && value <= 2) captureMode = static_cast<uint32_t>(value);
    }
    if (havePlugIns) {
      // The queue Router exists whenever the queue module does.
      FindOrCreateRouter(QueueModuleId());
      static const char* const kCategories[] = {"Input", "Output", "Process"};
      for (const char* name : kCategories) {
        CXmlNode category;
        if (plugIns.FindChild(&category, name) != 0) ConfigureRouter(&category);
      }
    }
  }
  m_captureMode.store(captureMode);

  for (auto& router : m_routers) {
    if (router->IsConfigStale()) router->StoreConfig(CXmlHandle());
  }

  std::vector<DataPath> paths;
  if (haveDataPaths) {
    const int32_t queueIndex = FindRouter(QueueModuleId());
    const int32_t count = dataPaths.GetChildCount();
    for (int32_t i = 0; i < count && paths.size() < kMaxPaths; ++i) {
      CXmlNode child;
      if (dataPaths.GetChild(&child, i) == 0 || child.IsName("Path") == 0) continue;
      DataPath path;
      if (BuildPath(&child, queueIndex, path)) paths.push_back(std::move(path));
    }
  }
  {
    CCriticalSectionScope hold(m_listLock);
    m_paths = std::move(paths);
  }
  return 1;
}

bool CDataPathManager::BuildPath(CXmlNode* pathElement, int32_t queueIndex, DataPath& path) {
  ModuleId inputId{};
  ModuleId outputId{};
  if (!ReadEndPoint(pathElement, "Input", &inputId) || !ReadEndPoint(pathElement, "Output", &outputId)) return false;
  // Inputs and outputs come from the profile's PlugIns list; they are not created here.
  const int32_t inputIndex = FindRouter(inputId);
  const int32_t outputIndex = FindRouter(outputId);
  if (inputIndex < 0 || outputIndex < 0) return false;

  path.Disabled = ChildInt(pathElement, "Enabled", 1) == 0;
  path.Steps.push_back({inputIndex, CXmlHandle()});

  if (queueIndex >= 0) {
    CXmlNode queue;
    if (pathElement->FindChild(&queue, "Queue") == 0) {
      path.Steps.push_back({queueIndex, CXmlHandle()});
    } else if (ChildInt(&queue, "Enabled", 1) != 0) {
      path.Steps.push_back({queueIndex, MakeXmlHandle(&queue)});
    }
  }

  CXmlNode process;
  if (pathElement->FindChild(&process, "Process") != 0) {
    const int32_t count = process.GetChildCount();
    for (int32_t i = 0; i < count; ++i) {
      CXmlNode plugIn;
      ModuleId id{};
      if (process.GetChild(&plugIn, i) == 0 || plugIn.IsName("PlugIn") == 0 || !ReadModuleId(&plugIn, &id)) continue;
      // Process plug-ins are created on demand; one that cannot be made discards the
      // path, unless the path leaves it out anyway.
      const int32_t index = FindOrCreateRouter(id);
      const bool enabled = ChildInt(&plugIn, "Enabled", 1) >= 1;
      if (index < 0 && enabled) return false;
      if (!enabled) continue;
      path.Steps.push_back({index, MakeXmlHandle(&plugIn)});
    }
  }

  path.Steps.push_back({outputIndex, CXmlHandle()});
  // DataPathIndex is 8 bits: a longer path would wrap the index and send packets back
  // to earlier steps without end.
  return path.Steps.size() <= kMaxPathSteps;
}

int32_t CDataPathManager::FindOrCreateRouter(const ModuleId& id) {
  const int32_t found = FindRouter(id);
  if (found >= 0) return found;
  // Loaded outside the list lock: the plug-in's Init may already call its host.
  auto router = std::make_unique<CRouter>(*this, m_engine);
  router->SetModuleId(&id);
  if (router->Load() == 0) return -1;
  CCriticalSectionScope hold(m_listLock);
  m_routers.push_back(std::move(router));
  return static_cast<int32_t>(m_routers.size() - 1);
}

void CDataPathManager::ConfigureRouter(CXmlNode* category) {
  const int32_t count = category->GetChildCount();
  for (int32_t i = 0; i < count; ++i) {
    CXmlNode plugIn;
    ModuleId id{};
    if (category->GetChild(&plugIn, i) == 0 || plugIn.IsName("PlugIn") == 0 || !ReadModuleId(&plugIn, &id)) continue;
    const int32_t index = FindOrCreateRouter(id);
    // A plug-in listed twice keeps the later element.
    if (index >= 0) m_routers[static_cast<size_t>(index)]->StoreConfig(MakeXmlHandle(&plugIn));
  }
}

void CDataPathManager::Unload() {
  CCriticalSectionScope control(m_controlLock);
  Stop();
  ClearPlugInConfigs();
  LoadProfile(nullptr);
  m_deliveries.WaitUntilIdle();
  // Every plug-in first, so that no plug-in thread still reaches a Router in the list;
  // after its Deinit a plug-in makes no more host calls.
  for (auto& router : m_routers) router->Unload();
  std::vector<std::unique_ptr<CRouter>> routers;
  {
    CCriticalSectionScope hold(m_listLock);
    routers.swap(m_routers);
  }
}

// --- Inspection -------------------------------------------------------------------

CRouter* CDataPathManager::RouterAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_routers.size()) return nullptr;
  return m_routers[static_cast<size_t>(index)].get();
}

bool CDataPathManager::IsRouter(int32_t index, const ModuleId& id) const {
  const CRouter* router = RouterAt(index);
  return router != nullptr && *router->GetModuleId() == id;
}

size_t CDataPathManager::GetRouterCount() const {
  CCriticalSectionScope hold(m_listLock);
  return m_routers.size();
}

CRouter* CDataPathManager::GetRouter(int32_t index) const {
  CCriticalSectionScope hold(m_listLock);
  return RouterAt(index);
}

size_t CDataPathManager::GetPathCount() const {
  CCriticalSectionScope hold(m_listLock);
  return m_paths.size();
}

bool CDataPathManager::IsPathStarted(uint32_t path) const {
  CCriticalSectionScope hold(m_listLock);
  return path < m_paths.size() && m_paths[path].Started;
}

bool CDataPathManager::IsPathDisabled(uint32_t path) const {
  CCriticalSectionScope hold(m_listLock);
  return path < m_paths.size() && m_paths[path].Disabled;
}

std::vector<int32_t> CDataPathManager::GetPathRouters(uint32_t path) const {
  CCriticalSectionScope hold(m_listLock);
  std::vector<int32_t> routers;
  if (path < m_paths.size()) {
    for (const DataPathStep& step : m_paths[path].Steps) routers.push_back(step.RouterIndex);
  }
  return routers;
}

CXmlNode* CDataPathManager::GetStepElement(uint32_t path, uint32_t step) const {
  CCriticalSectionScope hold(m_listLock);
  if (path >= m_paths.size() || step >= m_paths[path].Steps.size()) return nullptr;
  return m_paths[path].Steps[step].Element.get();
}
