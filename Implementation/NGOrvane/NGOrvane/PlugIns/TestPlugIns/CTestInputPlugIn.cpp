// The test input: registered paths and packet fan-out on request.
#include "CTestInputPlugIn.h"

#include <algorithm>
#include <string>

#include "CXmlNode.h"

// Turns a Send request into SendData calls on the host. ReadOrder copies the request into an
// order, Send runs it over the paths, and HandleRequest either writes the answers back onto the
// request or hands the order to m_sender. m_pathLock guards the path list, m_senderLock the thread
// object.
CTestInputPlugIn::CTestInputPlugIn(bool refuses)
    : CTestPlugIn(refuses ? u"Test Input Without Init" : u"Test Input Plug-In", KindInput, refuses) {}

// The sending thread uses this object's members, and destroying a joinable std::thread ends the
// process, so it is joined first.
CTestInputPlugIn::~CTestInputPlugIn() { WaitForSender(); }

uint32_t CTestInputPlugIn::Deinit() {
  // Joining before the base call puts the "Deinit" record after the last asynchronous send.
  WaitForSender();
  return CTestPlugIn::Deinit();
}

void CTestInputPlugIn::WaitForSender() {
  std::lock_guard<std::mutex> guard(m_senderLock);
  if (m_sender.joinable()) m_sender.join();
}

CTestInputPlugIn::SendOrder CTestInputPlugIn::ReadOrder(CXmlNode* request) {
  SendOrder order;
  // The order holds copies, so a sending thread no longer needs the request node. Only the low
  // four bits of encoding and control are kept: 17 becomes 1.
  order.encoding = static_cast<uint8_t>(request->GetAttributeInt("encoding", EncodingUtf16) & 0x0F);
  order.source = static_cast<uint8_t>(request->GetAttributeInt("source", SourceScanner));
  order.device = static_cast<uint8_t>(request->GetAttributeInt("device", 0));
  order.codec = static_cast<uint8_t>(request->GetAttributeInt("codec", 0));
  order.control = static_cast<uint8_t>(request->GetAttributeInt("control", 0) & 0x0F);
  order.path = request->GetAttributeInt("path", -1);
  order.count = request->GetAttributeInt("count", 1);
  if (order.encoding == EncodingUtf16) {
    const std::u16string text = GetAttributeText(request, "data");
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    order.data.assign(bytes, bytes + text.size() * sizeof(char16_t));
  } else {
    const std::string text = request->GetAttribute("data", "");
    order.data.assign(text.begin(), text.end());
  }
  return order;
}

std::vector<uint32_t> CTestInputPlugIn::Send(const SendOrder& order) {
  std::vector<uint32_t> results;
  IPlugInHost* host = Host();
  // The empty list makes a synchronous request answer 1.
  if (host == nullptr) return results;
  // The data in an aligned block of its own, as a producer would hold it.
  std::vector<char16_t> block((order.data.size() + 1) / 2);
  // The block size was rounded up to whole characters: three bytes get two char16_t.
  std::copy(order.data.begin(), order.data.end(), reinterpret_cast<uint8_t*>(block.data()));
  DataPacket packet;
  packet.Source = order.source;
  packet.Device = order.device;
  packet.Codec = order.codec;
  packet.PacketEncoding = order.encoding & 0x0F;
  packet.ControlCode = order.control & 0x0F;
  // The length counts characters for UTF-16 and bytes otherwise: "abc" as UTF-16 is six bytes in
  // the order, but DataLength 3.
  packet.DataLength =
      static_cast<uint32_t>(order.encoding == EncodingUtf16 ? order.data.size() / 2 : order.data.size());
  packet.Data = order.data.empty() ? nullptr : block.data();
  std::lock_guard<std::mutex> guard(m_pathLock);
  // A path given in the order is used even if it is not registered.
  const std::vector<uint8_t> paths = order.path < 0 ? m_paths : std::vector<uint8_t>{static_cast<uint8_t>(order.path)};
  // Each round visits all paths: paths 0 and 2 with count 2 are sent as 0, 2, 0, 2. A count of 0
  // or less sends nothing.
  for (int i = 0; i < order.count; ++i) {
    for (uint8_t path : paths) {
      // SendData advances DataPathIndex in the packet: both are set before every call.
      packet.DataPath = path;
      packet.DataPathIndex = 0;
      results.push_back(host->SendData(&packet));
    }
  }
  return results;
}

bool CTestInputPlugIn::HandleRequest(CXmlNode* request, uint32_t& result) {
  if (request->IsName("Wait") != 0) {
    WaitForSender();
    result = 0;
    return true;
  }
  if (request->IsName("Send") == 0) return false;
  SendOrder order = ReadOrder(request);
  if (request->GetAttributeInt("async", 0) != 0) {
    std::lock_guard<std::mutex> guard(m_senderLock);
    if (m_sender.joinable()) m_sender.join();  // one sending thread at a time
    // Assigning to a joinable std::thread would end the process, hence the join before it. The
    // lambda owns the order and drops the answers, so "sent" and "results" are not written.
    m_sender = std::thread([this, order = std::move(order)] { Send(order); });
    result = 0;
    return true;
  }
  const std::vector<uint32_t> results = Send(order);
  std::string list;
  // No SendData call at all counts as failure. Answers 0 and 3 give the list "0,3" and result 1.
  result = results.empty() ? 1 : 0;
  for (uint32_t value : results) {
    if (!list.empty()) list += ",";
    list += std::to_string(value);
    if (value != 0) result = 1;
  }
  request->SetAttributeInt("sent", static_cast<int32_t>(results.size()), 1);
  request->SetAttribute("results", list.c_str(), 1);
  return true;
}

uint32_t CTestInputPlugIn::OnPacket(DataPacket*) { return 0; }  // inputs take no packets

uint32_t CTestInputPlugIn::OnRegister(uint8_t path, CXmlNode*) {
  std::lock_guard<std::mutex> guard(m_pathLock);
  // A path registered twice is kept once, and sorting makes the fan-out run in ascending path
  // order.
  if (std::find(m_paths.begin(), m_paths.end(), path) == m_paths.end()) m_paths.push_back(path);
  std::sort(m_paths.begin(), m_paths.end());
  return 0;
}

void CTestInputPlugIn::OnUnregister(uint8_t path) {
  std::lock_guard<std::mutex> guard(m_pathLock);
  m_paths.erase(std::remove(m_paths.begin(), m_paths.end(), path), m_paths.end());
}
