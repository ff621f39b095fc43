// The queue step in real data paths between the fake input and output: the input's
// packet reaches the output on the queue's worker with the queue's length readable for
// the output, the path's Queue element sets the capacity, and stopping the paths
// removes the queue after the input, counting what still waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CQueuePlugIn.h"
#include "DataPathFixture.h"
#include "ModuleDescriptor.h"
#include "Testing/WaitUntil.h"

namespace DataPathTesting {
namespace {

using namespace std::chrono_literals;

class CQueueDataPathTest : public CDataPathTest {
protected:
  CQueueDataPathTest() { m_engine.Add("QUEUE", m_realQueue); }
  void TearDown() override { m_paths.Unload(); }  // the Routers go before the queue does

  bool WaitForOutput(size_t count) {
    return Platform::Testing::WaitUntil([&] { return m_output.PacketCount() >= count; }, 10000);
  }

  CQueuePlugIn m_realQueue;
};

TEST_F(CQueueDataPathTest, InputReturnsAndTheWorkerDeliversThroughTheRestOfThePath) {
  Run(ProfileXml(PathXml("<Queue><QueueSize>2</QueueSize></Queue><Process><PlugIn id='PROC'/></Process>")));
  ASSERT_EQ(Steps(0), "IN>QUEUE>PROC>OUT");
  std::atomic<uint32_t> lengthDuringDelivery{0};
  m_output.OnProcess = [&](DataPacket*) { lengthDuringDelivery = m_paths.GetQueueStepValue(0); };

  EXPECT_EQ(m_input.Send(0, u"abcd"), 0u) << "queued";
  EXPECT_EQ(m_input.Send(0, u"xy"), 0u);
  ASSERT_TRUE(WaitForOutput(2));
  const auto delivered = m_output.Packets();
  EXPECT_EQ(delivered[0].Text, u"abcd");
  EXPECT_EQ(delivered[1].Text, u"xy");
  EXPECT_EQ(delivered[1].DataPathIndex, 3u);
  EXPECT_NE(delivered[0].Thread, GetCurrentThreadId()) << "the rest of the path runs on the queue's worker";
  EXPECT_EQ(m_process.Packets().at(0).Thread, delivered[0].Thread);
  EXPECT_EQ(lengthDuringDelivery.load(), 2u);
  EXPECT_EQ(m_paths.GetQueueStepValue(0), 2u);

  m_paths.Stop();
  EXPECT_EQ(m_paths.GetQueueStepValue(0), 0u) << "the queue left with its path";
  EXPECT_EQ(m_input.Send(0, u"late"), 1u);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(m_output.PacketCount(), 2u);
}

// Stopping the paths while the worker delivers: that packet reaches the output, and the
// ones still waiting go with one warning that counts them.
TEST_F(CQueueDataPathTest, AStopFinishesTheDeliveryInFlightAndCountsTheWaitingPacketsInOneWarning) {
  Run(ProfileXml(PathXml()));
  ASSERT_EQ(Steps(0), "IN>QUEUE>OUT");
  std::atomic<bool> delivering{false};
  m_output.OnProcess = [&](DataPacket*) {
    delivering = true;
    std::this_thread::sleep_for(300ms);  // a label being typed
  };
  for (const char16_t* text : {u"first", u"second", u"third", u"fourth"}) ASSERT_EQ(m_input.Send(0, text), 0u);
  ASSERT_TRUE(Platform::Testing::WaitUntil([&] { return delivering.load(); }, 10000));

  m_paths.Stop();
  const auto delivered = m_output.Packets();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].Text, u"first");
  std::vector<std::u16string> warnings;
  for (const auto& line : m_engine.Logs())
    if (line.Level == LogWarning) warnings.push_back(line.Text);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], u"Queue Plug-In: 3 packets waiting on data path 0 dropped, the path stopped");
}

}  // namespace
}  // namespace DataPathTesting
