// The shared part of the test modules: the record of calls, the common requests and
// the GetConfig read-out.
#include "CTestPlugIn.h"

#include <string>

#include "CXmlNode.h"
#include "Kernel/PlatformKernel.h"
#include "Text/PlatformText.h"

namespace {

// Shared by all subclasses in the library: the base constructor raises it and the base destructor
// lowers it, so derived classes need no code for it.
std::atomic<int> g_liveInstances{0};

// A handle for one child, released with the node that made it.
class CChildHandle {
public:
  explicit CChildHandle(CXmlNode* owner) : m_owner(owner), m_node(owner->CreateHandle()) {}
  ~CChildHandle() {
    if (m_node != nullptr) m_owner->ReleaseHandle(m_node);
  }
  // A copy would release the same node twice.
  CChildHandle(const CChildHandle&) = delete;
  CChildHandle& operator=(const CChildHandle&) = delete;
  CXmlNode* Get() const { return m_node; }

private:
  CXmlNode* m_owner;
  CXmlNode* m_node;
};

// Maps a null element or a null name to "", since a std::string must not be built from a null
// pointer.
std::string ElementName(CXmlNode* element) {
  const char* name = element != nullptr ? element->GetName() : nullptr;
  return name != nullptr ? name : "";
}

}  // namespace

std::u16string GetAttributeText(CXmlNode* element, const char* name) {
  if (element == nullptr || element->FindAttribute(name) == nullptr) return u"";
  // The size is in bytes and includes the terminator: a length of 3 gives 8 bytes, thus a buffer
  // of four characters.
  const uint32_t bytes = (element->GetAttributeLength(name) + 1) * 2;
  std::u16string text(bytes / 2, u'\0');
  if (element->GetAttributeW(name, text.data(), bytes, u"") == 0) return u"";
  // Cuts the text at its first null character, which drops the terminator and any unused rest of
  // the buffer.
  text.resize(static_cast<size_t>(lstrlenW(text.c_str())));
  return text;
}

CTestPlugIn::CTestPlugIn(const WCHAR* name, uint32_t type, bool refuses)
    : m_name(name), m_type(type), m_refuses(refuses) {
  ++g_liveInstances;
}

CTestPlugIn::~CTestPlugIn() { --g_liveInstances; }

int CTestPlugIn::LiveInstances() { return g_liveInstances.load(); }

void CTestPlugIn::Record(Call call) {
  std::lock_guard<std::mutex> guard(m_recordLock);
  m_calls.push_back(std::move(call));
}

uint32_t CTestPlugIn::Init(IPlugInHost* host) {
  // Recorded before the refusal is checked, so a refused Init shows up in the record too. Host()
  // stays null in that case.
  Record({"Init", {}, {}});
  if (m_refuses) return 1;
  m_host.store(host);
  return 0;
}

uint32_t CTestPlugIn::Deinit() {
  Record({"Deinit", {}, {}});
  return 0;
}

uint32_t CTestPlugIn::GetConfigDefinition(CXmlNode* element) {
  if (element == nullptr) return 1;
  CChildHandle setting(element);
  // AddChild answers 0 on failure; the handle stands for the new child only after it succeeded.
  if (setting.Get() != nullptr && element->AddChild(setting.Get(), "TestSetting", "0") != 0) {
    setting.Get()->SetAttribute("type", "int", 1);
  }
  // A refusing module has already written its setting when it answers 1.
  return m_refuses ? 1 : 0;
}

uint32_t CTestPlugIn::SetConfig(CXmlNode* element) {
  uint32_t result = 0;
  if (element != nullptr) {
    // The subclass is asked first, so its requests take precedence over the common ones. Handled
    // requests return before Record and leave no trace among the calls.
    if (HandleRequest(element, result)) return result;
    if (element->IsName("Notify") != 0) {
      IPlugInHost* host = Host();
      const auto devices = static_cast<uint32_t>(element->GetAttributeInt("devices", 1));
      const auto event = static_cast<uint32_t>(element->GetAttributeInt("event", NotifyDeviceCount));
      const auto size = static_cast<uint32_t>(element->GetAttributeInt("size", 4));
      return host != nullptr ? host->Notify(event, size, &devices) : 1;
    }
    if (element->IsName("Log") != 0) {
      IPlugInHost* host = Host();
      const std::u16string text = GetAttributeText(element, "text");
      const auto level = static_cast<uint32_t>(element->GetAttributeInt("level", LogMessage));
      return host != nullptr ? host->Log(level, text.c_str()) : 1;
    }
    if (element->IsName("Result") != 0) {
      // Read by the base OnPacket for later packets; a subclass that overrides OnPacket without
      // calling the base is not affected.
      m_packetResult.store(static_cast<uint32_t>(element->GetAttributeInt("value", 0)));
      return 0;
    }
    if (element->IsName("Clear") != 0) {
      // Empties only the record; the packet result and the host stay as they are.
      std::lock_guard<std::mutex> guard(m_recordLock);
      m_calls.clear();
      return 0;
    }
  }
  // What was not a request is configuration. The "id" attribute is recorded only when the element
  // has one.
  Call call{"SetConfig", {{"element", ElementName(element)}}, {}};
  if (element != nullptr && element->FindAttribute("id") != nullptr) {
    call.attributes.emplace_back("id", element->GetAttribute("id", ""));
  }
  Record(std::move(call));
  return result;
}

uint32_t CTestPlugIn::GetConfig(CXmlNode* element) {
  if (element == nullptr) return 1;
  element->SetAttributeW("name", m_name, 1);
  element->SetAttributeInt("instances", LiveInstances(), 1);
  // Held for the whole read-out, so m_calls cannot change during the loop; a call arriving
  // meanwhile waits in Record. The name and instance count are already written if a later step
  // answers 1.
  std::lock_guard<std::mutex> guard(m_recordLock);
  CChildHandle child(element);
  if (child.Get() == nullptr) return 1;
  for (const Call& call : m_calls) {
    // The one handle is pointed at each new child in turn. A failure leaves the children added so
    // far in place.
    if (element->AddChild(child.Get(), "Call", nullptr) == 0) return 1;
    child.Get()->SetAttribute("op", call.op.c_str(), 1);
    for (const auto& [name, value] : call.attributes) child.Get()->SetAttribute(name.c_str(), value.c_str(), 1);
    if (!call.text.empty()) child.Get()->SetValueW(call.text.c_str());
  }
  return 0;
}

uint32_t CTestPlugIn::RegisterDataPath(uint8_t path, CXmlNode* stepElement) {
  // Recorded before the hook runs, so a registration that the subclass rejects is still visible.
  Record({"RegisterDataPath", {{"path", std::to_string(path)}, {"step", ElementName(stepElement)}}, {}});
  return OnRegister(path, stepElement);
}

uint32_t CTestPlugIn::UnregisterDataPath(uint8_t path) {
  Record({"UnregisterDataPath", {{"path", std::to_string(path)}}, {}});
  OnUnregister(path);
  return 0;
}

uint32_t CTestPlugIn::ProcessData(DataPacket* packet) {
  if (packet == nullptr) return 1;
  // The header fields are turned into text before OnPacket runs, so the record shows them as they
  // arrived.
  Call call{"ProcessData",
            {{"path", std::to_string(packet->DataPath)},
             {"step", std::to_string(packet->DataPathIndex)},
             {"source", std::to_string(packet->Source)},
             {"device", std::to_string(packet->Device)},
             {"codec", std::to_string(packet->Codec)},
             {"encoding", std::to_string(packet->PacketEncoding)},
             {"control", std::to_string(packet->ControlCode)},
             {"length", std::to_string(packet->DataLength)},
             {"thread", std::to_string(GetCurrentThreadId())}},
            {}};
  if (packet->Data != nullptr) {
    if (packet->PacketEncoding == EncodingUtf16) {
      // DataLength counts char16_t units here, but bytes in the other branch.
      call.text.assign(static_cast<const char16_t*>(packet->Data), packet->DataLength);
    } else {
      const auto* bytes = static_cast<const uint8_t*>(packet->Data);
      // Each byte becomes one character without UTF-8 decoding: the bytes C3 A9 are recorded as
      // U+00C3 and U+00A9.
      for (uint32_t i = 0; i < packet->DataLength; ++i) call.text.push_back(bytes[i]);
    }
  }
  // Stored before OnPacket, which may send a packet on, so this call precedes whatever that
  // sending causes to be recorded here.
  Record(std::move(call));
  return OnPacket(packet);
}

bool CTestPlugIn::HandleRequest(CXmlNode*, uint32_t&) { return false; }

uint32_t CTestPlugIn::OnPacket(DataPacket*) { return m_packetResult.load(); }

uint32_t CTestPlugIn::OnRegister(uint8_t, CXmlNode*) { return 0; }

void CTestPlugIn::OnUnregister(uint8_t) {}
