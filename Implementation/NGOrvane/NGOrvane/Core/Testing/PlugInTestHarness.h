// The plug-in test harness: hosts one plug-in behind a recording IPlugInHost so that a
// plug-in's tests can drive it alone. It initialises the plug-in, hands it
// configuration and step elements parsed from text, pushes packets into its
// ProcessData and records everything the plug-in sends on, logs, plays and notifies.
// Every plug-in's tests use this harness.
//
//   CBasicFormatPlugIn plugIn;
//   PlugInTesting::CPlugInTestHarness harness(plugIn);
//   ASSERT_EQ(harness.Init(), 0u);
//   harness.Configure("<PlugIn id='PRFIXSUFIX'><Prefix>A</Prefix></PlugIn>");
//   harness.Register(0, "<PlugIn id='PRFIXSUFIX'/>");
//   harness.PushText(0, 1, u"data");
//   EXPECT_EQ(harness.Host().Sent().at(0).Text(), u"Adata");
//
// The host is safe to call from the plug-in's own threads; WaitForSent waits for
// packets that such threads send. The harness calls Deinit on destruction when Init
// answered 0.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "CXmlNode.h"
#include "IPlugIn.h"
#include "IPlugInHost.h"

namespace PlugInTesting {

// A copy of a packet the plug-in sent, with the thread it was sent on.
struct SentPacket {
  uint8_t DataPath = 0;
  uint8_t DataPathIndex = 0;
  uint8_t Source = 0;
  uint8_t Device = 0;
  uint8_t Codec = 0;
  uint8_t PacketEncoding = 0;
  uint8_t ControlCode = 0;
  uint32_t DataLength = 0;
  std::vector<uint8_t> Bytes;  // DataLength units of PacketEncoding
  DWORD Thread = 0;
  // The data as UTF-16 (bytes widened for encoding 0).
  std::u16string Text() const;
};

struct LogLine {
  uint32_t Level = 0;
  std::u16string Text;
};

struct FeedbackRecord {
  uint32_t Flags = 0;
  uint16_t LedTime = 0;
  uint16_t LedColor = 0;
  uint32_t BeeperTime = 0;
  uint32_t BeeperFreq = 0;
  uint32_t BeeperVolume = 0;
  std::u16string WaveFile;
  uint32_t VibratorTime = 0;
};

struct Notification {
  uint32_t Event = 0;
  uint32_t Size = 0;
  uint32_t Value = 0;  // the 32-bit value at data when size is 4 and data is given
};

class CRecordingHost final : public IPlugInHost {
public:
  uint32_t SendData(DataPacket* packet) override;
  uint32_t PlayFeedback(const FeedbackSettings* settings) override;
  uint32_t Log(uint32_t level, const WCHAR* text) override;
  uint32_t Notify(uint32_t event, uint32_t size, const void* data) override;
  int32_t GetStepRouter(uint32_t path, uint32_t step) override;

  // What SendData answers (0 unless set).
  void SetSendResult(uint32_t result);
  // What GetStepRouter answers for (path, step); -1 for anything not set.
  void SetStepRouter(uint32_t path, uint32_t step, int32_t routerIndex);

  std::vector<SentPacket> Sent() const;
  std::vector<LogLine> Logs() const;
  std::vector<FeedbackRecord> Feedback() const;
  std::vector<Notification> Notifications() const;
  // True once at least count packets were sent, false when timeoutMs passed first.
  bool WaitForSent(size_t count, uint32_t timeoutMs = 5000) const;
  void Clear();

private:
  mutable std::mutex m_lock;
  mutable std::condition_variable m_sentChanged;
  uint32_t m_sendResult = 0;
  std::map<std::pair<uint32_t, uint32_t>, int32_t> m_stepRouters;
  std::vector<SentPacket> m_sent;
  std::vector<LogLine> m_logs;
  std::vector<FeedbackRecord> m_feedback;
  std::vector<Notification> m_notifications;
};

class CPlugInTestHarness {
public:
  explicit CPlugInTestHarness(IPlugIn& plugIn);
  ~CPlugInTestHarness();
  CPlugInTestHarness(const CPlugInTestHarness&) = delete;
  CPlugInTestHarness& operator=(const CPlugInTestHarness&) = delete;

  uint32_t Init();
  // SetConfig with the root element of xml (kept until the next Configure), or with
  // null for a null xml. 1 without a call when the text does not parse.
  uint32_t Configure(const char* xml);
  // RegisterDataPath with the root element of stepXml (kept while the path is
  // registered), or null. Registering a path again adds a step to it, as a path that
  // holds the plug-in at several steps is registered; the elements of every step stay.
  uint32_t Register(uint8_t path, const char* stepXml = nullptr);
  uint32_t Unregister(uint8_t path);
  // ProcessData with a packet of path and step (DataPathIndex as it arrives) carrying
  // UTF-16 text or bytes; the other fields keep a new packet's values unless given.
  uint32_t PushText(uint8_t path, uint8_t step, std::u16string_view text, uint8_t source = 0);
  uint32_t PushBytes(uint8_t path, uint8_t step, std::string_view bytes, uint8_t source = 0);
  uint32_t Push(DataPacket& packet);

  IPlugIn& PlugIn() { return m_plugIn; }
  CRecordingHost& Host() { return m_host; }
  // The element of the last Configure, or null.
  CXmlNode* Config() const { return m_config.get(); }

private:
  static std::unique_ptr<CXmlDocument> ParseElement(const char* xml);

  IPlugIn& m_plugIn;
  CRecordingHost m_host;
  bool m_initialised = false;
  std::unique_ptr<CXmlDocument> m_config;
  std::map<uint8_t, std::vector<std::unique_ptr<CXmlDocument>>> m_steps;
};

}  // namespace PlugInTesting
