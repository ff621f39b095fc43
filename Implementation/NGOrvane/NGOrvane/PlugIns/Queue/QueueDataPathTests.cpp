// The queue step in real data paths between the fake input and output: the input's
// packet reaches the output on the queue's worker with the queue's length readable for
// the output, the path's Queue element sets the capacity, and stopping the paths
// removes the queue before the input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CQueuePlugIn.h"
#include "DataPathFixture.h"

namespace DataPathTesting {
namespace {

using namespace std::chrono_literals;

class CQueueDataPathTest : public CDataPathTest {
protected:
  CQueueDataPathTest() { m_engine.Add("QUEUE", m_realQueue); }
  void TearDown() override { m_paths.Unload(); }  // the Routers go before the queue does

  bool WaitForOutput(size_t count) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (m_output.PacketCount() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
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

} // namespace
} // namespace DataPathTesting
