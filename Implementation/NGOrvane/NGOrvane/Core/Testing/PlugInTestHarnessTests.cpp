// Tests of the plug-in test harness with a small plug-in that echoes what it is given.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "LogLevel.h"
#include "PlugInTestHarness.h"

namespace PlugInTesting {
namespace {

// Sends every packet on with the text of its step element's "prefix" in front, logs the
// configuration's name, and can send from a thread of its own.
class CEchoPlugIn final : public IPlugIn {
public:
  uint32_t Init(IPlugInHost* host) override {
    // The other methods use this pointer without a test, so Init has to come first.
    m_host = host;
    return 0;
  }
  uint32_t Deinit() override {
    // The thread sends through the host, which the harness owns, so it must end before Deinit
    // returns. Destroying a std::thread that is still joinable would also end the program.
    if (m_thread.joinable()) m_thread.join();
    ++Deinits;
    return 0;
  }
  const WCHAR* GetName() override { return u"Echo"; }
  uint32_t GetVersion() override { return 0x10006; }
  uint32_t GetType() override { return 12; }
  uint32_t GetConfigDefinition(CXmlNode*) override { return 0; }
  // Each call leaves exactly one log line, one notification and one feedback record, so the test
  // can count calls by counting records.
  uint32_t SetConfig(CXmlNode* element) override {
    const std::string name = element != nullptr ? element->GetName() : "null";
    m_host->Log(LogMessage, std::u16string(name.begin(), name.end()).c_str());
    const uint32_t devices = 2;
    m_host->Notify(2, 4, &devices);
    FeedbackSettings beep{};
    beep.Flags = 1;
    beep.BeeperTime = 50;
    m_host->PlayFeedback(&beep);
    return 0;
  }
  uint32_t GetConfig(CXmlNode*) override { return 0; }
  uint32_t RegisterDataPath(uint8_t, CXmlNode* step) override {
    const std::string prefix = step != nullptr ? step->GetAttribute("prefix", "") : "";
    // One prefix serves all paths: the last registration wins, and a step without the attribute
    // clears it.
    m_prefix.assign(prefix.begin(), prefix.end());
    return 0;
  }
  uint32_t UnregisterDataPath(uint8_t) override { return 0; }
  uint32_t ProcessData(DataPacket* packet) override {
    std::u16string text = m_prefix;
    if (packet->PacketEncoding == EncodingBytes) {
      // Read as unsigned so that a byte above 127 widens to the same value: 0xE9 becomes 0x00E9,
      // not 0xFFE9.
      const auto* bytes = static_cast<const unsigned char*>(packet->Data);
      for (uint32_t i = 0; i < packet->DataLength; ++i) text.push_back(bytes[i]);
    } else {
      text.append(static_cast<const char16_t*>(packet->Data), packet->DataLength);
    }
    // Copying the packet keeps its path, step and source; only the encoding, length and data are
    // replaced. The data points at the local text, which lives until SendData has returned.
    DataPacket out = *packet;
    out.PacketEncoding = EncodingUtf16;
    out.DataLength = static_cast<uint32_t>(text.size());
    out.Data = text.data();
    return m_host->SendData(&out);
  }
  void SendFromThread() {
    // Call this once at most before Deinit, as assigning to a thread that is still joinable ends
    // the program.
    m_thread = std::thread([this] {
      const std::u16string text = u"t";
      DataPacket packet;
      packet.DataLength = 1;
      packet.Data = text.data();
      m_host->SendData(&packet);
    });
  }
  int Deinits = 0;

private:
  IPlugInHost* m_host = nullptr;
  std::u16string m_prefix;
  std::thread m_thread;
};

TEST(PlugInTestHarness, DrivesOnePlugInAndRecordsWhatItDoes) {
  CEchoPlugIn plugIn;
  {
    CPlugInTestHarness harness(plugIn);
    ASSERT_EQ(harness.Init(), 0u);
    EXPECT_EQ(harness.Configure("<PlugIn id='ECHO'/>"), 0u);
    // The broken text must not reach SetConfig; the single log line, notification and feedback
    // record checked below confirm that.
    EXPECT_EQ(harness.Configure("<PlugIn><cut>"), 1u);
    EXPECT_EQ(harness.Register(3, "<PlugIn id='ECHO' prefix='&gt;'/>"), 0u);
    // 7 differs from the 0 and 1 that the harness and host give by themselves, so it can only have
    // come through SendData.
    harness.Host().SetSendResult(7);
    EXPECT_EQ(harness.PushText(3, 1, u"abc"), 7u) << "the host's answer comes back";
    EXPECT_EQ(harness.PushBytes(3, 1, "xy"), 7u);

    const auto sent = harness.Host().Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Text(), u">abc");
    EXPECT_EQ(sent[0].DataPath, 3u);
    EXPECT_EQ(sent[0].DataPathIndex, 1u);
    EXPECT_EQ(sent[1].Text(), u">xy");
    const auto logs = harness.Host().Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].Text, u"PlugIn");
    ASSERT_EQ(harness.Host().Notifications().size(), 1u);
    EXPECT_EQ(harness.Host().Notifications()[0].Value, 2u);
    ASSERT_EQ(harness.Host().Feedback().size(), 1u);
    EXPECT_EQ(harness.Host().Feedback()[0].BeeperTime, 50u);

    plugIn.SendFromThread();
    // Two packets are already recorded, so the third is the thread's. Without the wait, index 2
    // might not exist yet.
    EXPECT_TRUE(harness.Host().WaitForSent(3));
    EXPECT_NE(harness.Host().Sent()[2].Thread, harness.Host().Sent()[0].Thread);
  }
  // Checked after the inner block, whose end destroys the harness; the plug-in is declared outside
  // it to live on.
  EXPECT_EQ(plugIn.Deinits, 1) << "the harness deinitialises what it initialised";
}

}  // namespace
}  // namespace PlugInTesting
