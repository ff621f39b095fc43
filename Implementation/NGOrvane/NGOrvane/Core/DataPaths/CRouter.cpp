// CRouter: loading and unloading one plug-in, forwarding the engine's control calls to
// it, and the host operations the plug-in calls.
#include "CRouter.h"

#include <cstring>

#include "CDataPathManager.h"
#include "IEngineServices.h"
#include "IServiceModule.h"
#include "ModuleDescriptor.h"

CRouter::CRouter(CDataPathManager& manager, IEngineServices& engine) : m_manager(manager), m_engine(engine) {}

CRouter::~CRouter() = default;

void CRouter::SetModuleId(const ModuleId* id) {
  if (id != nullptr) m_moduleId = *id;
}

uint32_t CRouter::Load() {
  if (m_plugIn.load() != nullptr || m_state.load() != RouterEmpty) return 0;
  m_state.store(RouterLoadFailed);
  IPlugIn* plugIn = m_engine.GetPlugIn(m_moduleId);
  if (plugIn == nullptr) return 0;
  m_plugIn.store(plugIn);
  // While Init runs the Router is only loaded: what the plug-in sends or logs from its
  // Init is refused; Notify works.
  m_state.store(RouterLoaded);
  if (plugIn->Init(this) != 0) return 0;
  m_plugInType.store(plugIn->GetType());
  m_pathsServed.store(0);
  m_state.store(RouterReady);
  return 1;
}

void CRouter::Unload() {
  IPlugIn* plugIn = m_plugIn.load();
  if (m_state.load() == RouterReady && plugIn != nullptr) {
    plugIn->Deinit();
    m_state.store(RouterLoaded);
  }
  if (m_state.load() == RouterLoaded) {
    m_plugIn.store(nullptr);
    m_state.store(RouterEmpty);
  }
}

void CRouter::StoreConfig(CXmlHandle element) {
  m_config = std::move(element);
  m_configStale = false;
}

uint32_t CRouter::SetConfig(CXmlNode* element) {
  if (!IsReady()) return 1;
  return m_plugIn.load()->SetConfig(element);
}

uint32_t CRouter::RegisterDataPath(uint32_t path, CXmlNode* stepElement) {
  if (!IsReady()) return 1;
  // Counted before the call: an input that starts sending from inside its
  // RegisterDataPath already counts as serving the path.
  m_pathsServed.fetch_add(1);
  const uint32_t result = m_plugIn.load()->RegisterDataPath(static_cast<uint8_t>(path & 255u), stepElement);
  if (result == 1) m_pathsServed.fetch_sub(1);
  return result;
}

uint32_t CRouter::UnregisterDataPath(uint32_t path) {
  // Beyond the registered count nothing is called, so a path unregistered twice
  // reaches the plug-in once.
  if (!IsReady() || m_pathsServed.load() <= 0) return 1;
  const uint32_t result = m_plugIn.load()->UnregisterDataPath(static_cast<uint8_t>(path & 255u));
  m_pathsServed.fetch_sub(1);
  return result;
}

uint32_t CRouter::ProcessData(DataPacket* packet) {
  if (!IsReady()) return 1;
  return m_plugIn.load()->ProcessData(packet);
}

uint32_t CRouter::SendData(DataPacket* packet) {
  if (!IsReady()) {
    m_engine.Log(LogError, u"Router: Plug-in Object is not ready.");
    return 1;
  }
  return m_manager.RouteData(packet);
}

uint32_t CRouter::PlayFeedback(const FeedbackSettings* settings) {
  if (IsReady()) {
    if (IServiceModule* feedback = m_engine.GetFeedbackModule(); feedback != nullptr) {
      feedback->Execute(0, settings);
    }
  }
  return 1;
}

uint32_t CRouter::Log(uint32_t level, const WCHAR* text) {
  if (IsReady()) m_engine.Log(level, text);
  return 1;
}

uint32_t CRouter::Notify(uint32_t event, uint32_t size, const void* data) {
  if (event == NotifyDefinitionChanged) {
    const int32_t index = m_manager.FindRouter(m_moduleId);
    if (index >= 0) m_engine.RequestDefinitionUpdate(index);
  } else if (event == NotifyDeviceCount && size == sizeof(uint32_t) && data != nullptr) {
    uint32_t count = 0;
    std::memcpy(&count, data, sizeof count);
    m_deviceCount.store(count);
    if (m_manager.HasActiveInput()) {
      m_engine.OnStatusChanged(OrvaneState::Ready, OrvaneStateReasonCode::ReadyReason);
    } else {
      m_engine.OnStatusChanged(OrvaneState::Idle, OrvaneStateReasonCode::NoInputDevices);
    }
  }
  return 0;
}

int32_t CRouter::GetStepRouter(uint32_t path, uint32_t step) { return m_manager.GetStepRouter(path, step); }
