// The test process step: prefix + data, sent on from the receiving thread.
#include "CTestProcessPlugIn.h"

#include "CXmlNode.h"

// Keeps one prefix per registered path. For a packet on such a path it builds a new text from
// prefix and data and sends it within the same call, so the host's answer to SendData becomes the
// answer to the received packet.
CTestProcessPlugIn::CTestProcessPlugIn() : CTestPlugIn(u"Test Process Plug-In", KindProcess) {}

uint32_t CTestProcessPlugIn::OnRegister(uint8_t path, CXmlNode* stepElement) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A missing attribute stores an empty prefix, which still marks the path as served; registering
  // again replaces the prefix.
  m_prefixes[path] = GetAttributeText(stepElement, "prefix");
  return 0;
}

void CTestProcessPlugIn::OnUnregister(uint8_t path) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_prefixes.erase(path);
}

uint32_t CTestProcessPlugIn::OnPacket(DataPacket* packet) {
  std::u16string text;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_prefixes.find(packet->DataPath);
    if (found == m_prefixes.end()) return 1;  // not a path of this step
    // Copied so that m_lock is free again before SendData runs.
    text = found->second;
  }
  if (packet->Data != nullptr) {
    if (packet->PacketEncoding == EncodingUtf16) {
      text.append(static_cast<const char16_t*>(packet->Data), packet->DataLength);
    } else {
      const auto* bytes = static_cast<const uint8_t*>(packet->Data);
      for (uint32_t i = 0; i < packet->DataLength; ++i) text.push_back(bytes[i]);
    }
  }
  IPlugInHost* host = Host();
  if (host == nullptr) return 1;
  DataPacket next;
  next.DataPath = packet->DataPath;
  next.DataPathIndex = packet->DataPathIndex;
  next.Source = packet->Source;
  next.Device = packet->Device;
  next.Codec = packet->Codec;
  next.ControlCode = packet->ControlCode;
  next.PacketEncoding = EncodingUtf16;
  // Prefix "P-" and data "abc" give length 5. Data points into the local text, which lives until
  // SendData returns.
  next.DataLength = static_cast<uint32_t>(text.size());
  next.Data = text.empty() ? nullptr : text.data();
  return host->SendData(&next);
}
