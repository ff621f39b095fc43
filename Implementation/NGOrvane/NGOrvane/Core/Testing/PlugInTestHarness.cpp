// The plug-in test harness: the recording host and the driver of one plug-in.
#include "PlugInTestHarness.h"

#include <chrono>
#include <cstring>

#include "FeedbackSettings.h"
#include "Kernel/PlatformKernel.h"

namespace PlugInTesting {

// Widening gives one UTF-16 unit per byte, so the bytes 78 79 read as "xy". In the other encodings
// two bytes make one unit, and the bound i + 1 leaves out an odd last byte.
std::u16string SentPacket::Text() const {
  std::u16string text;
  if (PacketEncoding == EncodingBytes) {
    for (uint8_t byte : Bytes) text.push_back(static_cast<char16_t>(byte));
  } else {
    for (size_t i = 0; i + 1 < Bytes.size(); i += 2) {
      char16_t unit = 0;
      std::memcpy(&unit, &Bytes[i], sizeof unit);
      text.push_back(unit);
    }
  }
  return text;
}

// Makes a deep copy, because the sender's buffer may be a local that is gone once the call
// returns. The copy is built before the lock is taken, so the lock covers only the append and the
// answer. A null packet is answered with 1 and not recorded.
uint32_t CRecordingHost::SendData(DataPacket* packet) {
  if (packet == nullptr) return 1;
  SentPacket copy;
  copy.DataPath = packet->DataPath;
  copy.DataPathIndex = packet->DataPathIndex;
  copy.Source = packet->Source;
  copy.Device = packet->Device;
  copy.Codec = packet->Codec;
  copy.PacketEncoding = packet->PacketEncoding;
  copy.ControlCode = packet->ControlCode;
  copy.DataLength = packet->DataLength;
  // DataLength counts units, not bytes: ">abc" in UTF-16 has length 4 and copies 8 bytes, while
  // "xy" as bytes has length 2 and copies 2.
  const size_t bytes = static_cast<size_t>(packet->DataLength) * (packet->PacketEncoding == EncodingBytes ? 1u : 2u);
  // A packet without data is still recorded; it keeps its DataLength while Bytes stays empty.
  if (packet->Data != nullptr && bytes > 0) {
    const auto* data = static_cast<const uint8_t*>(packet->Data);
    copy.Bytes.assign(data, data + bytes);
  }
  copy.Thread = GetCurrentThreadId();
  std::lock_guard hold(m_lock);
  m_sent.push_back(std::move(copy));
  m_sentChanged.notify_all();
  return m_sendResult;
}

// The wave file name is copied into the record, so the caller's settings need not outlive the
// call. Null settings leave no record but get the same answer, 1.
uint32_t CRecordingHost::PlayFeedback(const FeedbackSettings* settings) {
  if (settings != nullptr) {
    FeedbackRecord record{settings->Flags,
                          settings->LedTime,
                          settings->LedColor,
                          settings->BeeperTime,
                          settings->BeeperFreq,
                          settings->BeeperVolume,
                          {},
                          settings->VibratorTime};
    if (settings->WaveFile != nullptr) record.WaveFile = settings->WaveFile;
    std::lock_guard hold(m_lock);
    m_feedback.push_back(std::move(record));
  }
  return 1;
}

uint32_t CRecordingHost::Log(uint32_t level, const WCHAR* text) {
  std::lock_guard hold(m_lock);
  // A null text is kept as an empty line, so the number of lines still equals the number of calls.
  m_logs.push_back({level, text != nullptr ? std::u16string(text) : std::u16string()});
  return 1;
}

uint32_t CRecordingHost::Notify(uint32_t event, uint32_t size, const void* data) {
  Notification record{event, size, 0};
  if (size == sizeof(uint32_t) && data != nullptr) std::memcpy(&record.Value, data, sizeof record.Value);
  std::lock_guard hold(m_lock);
  m_notifications.push_back(record);
  return 0;
}

int32_t CRecordingHost::GetStepRouter(uint32_t path, uint32_t step) {
  std::lock_guard hold(m_lock);
  // Uses find rather than the index operator, which would add an entry of 0 for a step that was
  // never set.
  const auto found = m_stepRouters.find({path, step});
  return found != m_stepRouters.end() ? found->second : -1;
}

void CRecordingHost::SetSendResult(uint32_t result) {
  std::lock_guard hold(m_lock);
  m_sendResult = result;
}

void CRecordingHost::SetStepRouter(uint32_t path, uint32_t step, int32_t routerIndex) {
  std::lock_guard hold(m_lock);
  m_stepRouters[{path, step}] = routerIndex;
}

// Answers a copy made under the lock, so a test can walk it while a plug-in thread goes on
// appending to the original.
std::vector<SentPacket> CRecordingHost::Sent() const {
  std::lock_guard hold(m_lock);
  return m_sent;
}

std::vector<LogLine> CRecordingHost::Logs() const {
  std::lock_guard hold(m_lock);
  return m_logs;
}

std::vector<FeedbackRecord> CRecordingHost::Feedback() const {
  std::lock_guard hold(m_lock);
  return m_feedback;
}

std::vector<Notification> CRecordingHost::Notifications() const {
  std::lock_guard hold(m_lock);
  return m_notifications;
}

bool CRecordingHost::WaitForSent(size_t count, uint32_t timeoutMs) const {
  std::unique_lock hold(m_lock);
  // The wait releases the lock so that SendData can append. The count is the total since the start
  // or the last Clear, not the number of new packets: after two packets, waiting for one more
  // takes a count of 3.
  return m_sentChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m_sent.size() >= count; });
}

// Empties the records only; the answers set with SetSendResult and SetStepRouter stay in force.
void CRecordingHost::Clear() {
  std::lock_guard hold(m_lock);
  m_sent.clear();
  m_logs.clear();
  m_feedback.clear();
  m_notifications.clear();
}

CPlugInTestHarness::CPlugInTestHarness(IPlugIn& plugIn) : m_plugIn(plugIn) {}

CPlugInTestHarness::~CPlugInTestHarness() {
  // Runs before the members are destroyed, so the plug-in can still use the host and its elements
  // during Deinit. The plug-in is held by reference and must outlive the harness.
  if (m_initialised) m_plugIn.Deinit();
}

std::unique_ptr<CXmlDocument> CPlugInTestHarness::ParseElement(const char* xml) {
  auto document = std::make_unique<CXmlDocument>();
  if (document->Parse(xml) == 0) return nullptr;
  return document;
}

uint32_t CPlugInTestHarness::Init() {
  const uint32_t result = m_plugIn.Init(&m_host);
  m_initialised = result == 0;
  return result;
}

uint32_t CPlugInTestHarness::Configure(const char* xml) {
  if (xml == nullptr) {
    // The plug-in is told to let go of its element before the document behind it is freed.
    const uint32_t result = m_plugIn.SetConfig(nullptr);
    m_config.reset();
    return result;
  }
  auto document = ParseElement(xml);
  // Text that does not parse leaves the plug-in and the element of the previous call as they were.
  if (document == nullptr) return 1;
  const uint32_t result = m_plugIn.SetConfig(document.get());
  m_config = std::move(document);  // the plug-in may keep the element until the next one
  return result;
}

uint32_t CPlugInTestHarness::Register(uint8_t path, const char* stepXml) {
  std::unique_ptr<CXmlDocument> step;
  if (stepXml != nullptr) {
    step = ParseElement(stepXml);
    if (step == nullptr) return 1;
  }
  const uint32_t result = m_plugIn.RegisterDataPath(path, step.get());
  // Moving the pointer does not move the document, so the address the plug-in was given stays
  // valid. The entry is added whatever the plug-in answered, and is null when there is no step
  // element.
  m_steps[path].push_back(std::move(step));
  return result;
}

uint32_t CPlugInTestHarness::Unregister(uint8_t path) {
  // The plug-in unregisters first, since it may still read its step elements until the call
  // returns.
  const uint32_t result = m_plugIn.UnregisterDataPath(path);
  m_steps.erase(path);
  return result;
}

uint32_t CPlugInTestHarness::PushText(uint8_t path, uint8_t step, std::u16string_view text, uint8_t source) {
  DataPacket packet;
  packet.DataPath = path;
  packet.DataPathIndex = step;
  packet.Source = source;
  packet.PacketEncoding = EncodingUtf16;
  packet.DataLength = static_cast<uint32_t>(text.size());
  // Points at the caller's text without a copy, so a plug-in that works on the packet after
  // ProcessData returns needs its own copy.
  packet.Data = text.data();
  return Push(packet);
}

uint32_t CPlugInTestHarness::PushBytes(uint8_t path, uint8_t step, std::string_view bytes, uint8_t source) {
  DataPacket packet;
  packet.DataPath = path;
  packet.DataPathIndex = step;
  packet.Source = source;
  packet.PacketEncoding = EncodingBytes;
  packet.DataLength = static_cast<uint32_t>(bytes.size());
  packet.Data = bytes.data();
  return Push(packet);
}

uint32_t CPlugInTestHarness::Push(DataPacket& packet) { return m_plugIn.ProcessData(&packet); }

}  // namespace PlugInTesting
