// The fake engine and fake plug-ins of the data-path tests.
#include "DataPathFakes.h"

#include "CXmlNode.h"
#include "Kernel/PlatformKernel.h"
#include "ModuleDescriptor.h"

namespace DataPathTesting {

// Records what the data-path code asks of its plug-ins and its engine, and lets a test steer the
// answers through result fields and hooks. A packet given to Send goes to the host stored by Init;
// a process plug-in notes it and sends it on, an output notes it and answers. Each fake guards its
// records with one mutex, and hooks run without that lock so that they may call back into the
// fake.
std::string Describe(CXmlNode* element) {
  if (element == nullptr) return "-";
  std::string text(element->GetStringLength(1), '\0');
  element->ToString(text.data(), static_cast<int32_t>(text.size()));
  // Cuts at the first terminator, so padding in the buffer cannot spoil comparisons; without one
  // the whole buffer is the text.
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
}

CFakePlugIn::CFakePlugIn(Role role, const WCHAR* name) : m_role(role), m_name(name) {}

void CFakePlugIn::Record(std::string call) {
  std::lock_guard hold(m_lock);
  m_calls.push_back(std::move(call));
}

// The host is stored before OnInit runs, so the hook can already call Send. It stays stored even
// when InitResult reports a failure.
uint32_t CFakePlugIn::Init(IPlugInHost* host) {
  m_host.store(host);
  Record("Init");
  if (OnInit) OnInit(host);
  return InitResult.load();
}

uint32_t CFakePlugIn::Deinit() {
  Record("Deinit");
  return 0;
}

uint32_t CFakePlugIn::GetType() {
  switch (m_role) {
    case Role::Input: return KindInput;
    case Role::Output: return KindOutput;
    case Role::Process: break;
  }
  return KindProcess;
}

uint32_t CFakePlugIn::GetConfigDefinition(CXmlNode* element) {
  Record("Definition " + Describe(element));
  return 0;
}

uint32_t CFakePlugIn::SetConfig(CXmlNode* element) {
  Record("SetConfig " + Describe(element));
  return 0;
}

uint32_t CFakePlugIn::GetConfig(CXmlNode*) { return 0; }

// Recorded before the hook runs, so calls that OnRegister triggers appear after this one.
uint32_t CFakePlugIn::RegisterDataPath(uint8_t path, CXmlNode* stepElement) {
  Record("Register " + std::to_string(path) + " " + Describe(stepElement));
  if (OnRegister) OnRegister(m_host.load(), path);
  return RegisterResult.load();
}

uint32_t CFakePlugIn::UnregisterDataPath(uint8_t path) {
  Record("Unregister " + std::to_string(path));
  return 0;
}

uint32_t CFakePlugIn::ProcessData(DataPacket* packet) {
  // An input receives no packets: it answers 0 without running the hook or recording anything.
  if (m_role == Role::Input) return 0;
  // The hook may change the packet; the copy taken below shows the changed content.
  if (OnProcess) OnProcess(packet);
  Packet copy{packet->DataPath, packet->DataPathIndex, {}, GetCurrentThreadId()};
  const auto* units = static_cast<const char16_t*>(packet->Data);
  // DataLength counts UTF-16 units, not bytes: Send(0, u"abc") arrives with length 3.
  if (units != nullptr) copy.Text.assign(units, packet->DataLength);
  {
    // The lock ends with this block, before SendData, because the call may come back to this
    // plug-in and the mutex is not recursive.
    std::lock_guard hold(m_lock);
    m_packets.push_back(std::move(copy));
    m_lastLength[packet->DataPath] = packet->DataLength;
  }
  if (m_role == Role::Process) {
    IPlugInHost* host = m_host.load();
    // A process plug-in answers what the host answers, or 1 without a host; ProcessResult applies
    // to outputs only.
    return host != nullptr ? host->SendData(packet) : 1;
  }
  return ProcessResult.load();
}

uint32_t CFakePlugIn::GetLastDataLength(uint8_t path) {
  std::lock_guard hold(m_lock);
  const auto found = m_lastLength.find(path);
  return found != m_lastLength.end() ? found->second : 0;
}

// The packet points into the caller's text and lives on the stack, so it is valid only until
// SendData returns.
uint32_t CFakePlugIn::Send(uint8_t path, std::u16string_view text) {
  IPlugInHost* host = m_host.load();
  if (host == nullptr) return 1;
  DataPacket packet;
  packet.DataPath = path;
  packet.DataPathIndex = 0;
  packet.Source = SourceScanner;
  packet.DataLength = static_cast<uint32_t>(text.size());
  packet.Data = text.data();
  return host->SendData(&packet);
}

std::vector<std::string> CFakePlugIn::Calls() const {
  std::lock_guard hold(m_lock);
  return m_calls;
}

std::vector<CFakePlugIn::Packet> CFakePlugIn::Packets() const {
  std::lock_guard hold(m_lock);
  return m_packets;
}

size_t CFakePlugIn::PacketCount() const {
  std::lock_guard hold(m_lock);
  return m_packets.size();
}

void CFakePlugIn::ClearCalls() {
  std::lock_guard hold(m_lock);
  m_calls.clear();
}

// Keeps a pointer, not a copy, so the plug-in must outlive its entry. Adding the same identifier
// again replaces it.
void CFakeEngine::Add(const char* id, IPlugIn& plugIn) {
  std::lock_guard hold(m_lock);
  m_plugIns[id] = &plugIn;
}

void CFakeEngine::Remove(const char* id) {
  std::lock_guard hold(m_lock);
  m_plugIns.erase(id);
}

IPlugIn* CFakeEngine::GetPlugIn(const ModuleId& id) {
  char text[12];
  ModuleIdToText(id, text);
  {
    std::lock_guard hold(m_lock);
    const auto found = m_plugIns.find(text);
    if (found != m_plugIns.end()) return found->second;
  }
  // Called after the lock is released, so a factory may itself use Add.
  return Factory ? Factory(id) : nullptr;
}

void CFakeEngine::Log(uint32_t level, const WCHAR* text) {
  std::lock_guard hold(m_lock);
  m_logs.push_back({level, text != nullptr ? std::u16string(text) : std::u16string()});
}

void CFakeEngine::LogDataPacket(const DataPacket* packet) {
  std::lock_guard hold(m_lock);
  m_hops.push_back(packet->DataPathIndex);
}

void CFakeEngine::OnStatusChanged(OrvaneState status, OrvaneStateReasonCode reason) {
  std::lock_guard hold(m_lock);
  m_statuses.push_back({status, reason});
}

void CFakeEngine::RequestDefinitionUpdate(int32_t routerIndex) {
  std::lock_guard hold(m_lock);
  m_definitionUpdates.push_back(routerIndex);
}

uint32_t CFakeEngine::CheckDesktopAutoStart() {
  ++AutoStartChecks;
  return AutoStartAnswer.load();
}

void CFakeEngine::RequestTriggerCheck() {
  ++TriggerRequests;
  if (OnTriggerCheck) OnTriggerCheck();
}

std::vector<CFakeEngine::LogRecord> CFakeEngine::Logs() const {
  std::lock_guard hold(m_lock);
  return m_logs;
}

std::vector<CFakeEngine::StatusRecord> CFakeEngine::Statuses() const {
  std::lock_guard hold(m_lock);
  return m_statuses;
}

std::vector<int32_t> CFakeEngine::DefinitionUpdates() const {
  std::lock_guard hold(m_lock);
  return m_definitionUpdates;
}

std::vector<uint8_t> CFakeEngine::Hops() const {
  std::lock_guard hold(m_lock);
  return m_hops;
}

}  // namespace DataPathTesting
