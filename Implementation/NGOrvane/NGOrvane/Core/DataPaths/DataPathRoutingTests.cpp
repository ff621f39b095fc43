// Tests of routing: a packet's way along its path on the sender's thread, the cases in
// which a packet is dropped, capture modes 1 and 2, and the output lock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DataPathFixture.h"
#include "Kernel/PlatformKernel.h"
#include "ModuleDescriptor.h"
#include "Testing/WaitUntil.h"

namespace DataPathTesting {
namespace {

using Platform::Testing::WaitUntil;

// Raises a shared maximum without a lock. A failed exchange reloads seen, so the loop ends once
// value is stored or another thread has stored one at least as high: with most at 2, a value of 1
// changes nothing.
void RaiseTo(std::atomic<int>& most, int value) {
  int seen = most.load();
  while (seen < value && !most.compare_exchange_weak(seen, value)) {}
}

// A path gets a queue step unless its profile switches it off, so tests that want the output
// directly behind the input add this element.
const std::string kNoQueue = "<Queue><Enabled>0</Enabled></Queue>";

TEST_F(CDataPathTest, PacketTravelsStepByStepOnTheSendersThread) {
  Run(ProfileXml(PathXml("<Process><PlugIn id='PROC'/></Process>")));
  // Starts at 9, an answer no send here is expected to give, so a result that was never written
  // cannot pass for 0.
  uint32_t result = 9;
  DWORD sender = 0;
  // Sending from a separate thread gives the sender an id of its own, so the comparison below
  // would notice a hop run on the test's thread.
  std::thread input([&] {
    sender = GetCurrentThreadId();
    result = m_input.Send(0, u"abc");
  });
  input.join();
  EXPECT_EQ(result, 0u);
  const auto queued = m_queue.Packets();
  const auto processed = m_process.Packets();
  const auto delivered = m_output.Packets();
  ASSERT_EQ(delivered.size(), 1u);
  ASSERT_EQ(queued.size(), 1u);
  ASSERT_EQ(processed.size(), 1u);
  // The index is raised before each hop: the packet leaves the input at 0 and reaches queue,
  // process and output as 1, 2 and 3.
  EXPECT_EQ(queued[0].DataPathIndex, 1u);
  EXPECT_EQ(processed[0].DataPathIndex, 2u);
  EXPECT_EQ(delivered[0].DataPathIndex, 3u);
  EXPECT_EQ(delivered[0].Text, u"abc");
  for (const auto& hop : {queued[0], processed[0], delivered[0]}) EXPECT_EQ(hop.Thread, sender);
  EXPECT_EQ(m_engine.Hops(), (std::vector<uint8_t>{1, 2, 3})) << "one data log line per hop";
  EXPECT_EQ(m_engine.AutoStartChecks.load(), 1) << "only for the packet leaving its input";

  // The output's answer is the sender's; an empty packet travels too.
  m_output.ProcessResult = 1;
  EXPECT_EQ(m_input.Send(0, u""), 1u);
  EXPECT_EQ(m_output.PacketCount(), 2u);
}

// One packet handed directly to RouteData. path and index are its header fields, where index is
// the step it leaves, and result is the expected answer.
struct DropCase {
  const char* name;
  bool started;
  uint32_t autoStartAnswer;
  uint8_t path;
  uint8_t index;
  uint32_t result;
  size_t delivered;  // packets at the queue step or the output
};

class Drops : public CDataPathTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drops, AnswerOneWithoutDelivering) {
  const DropCase& row = GetParam();
  ASSERT_EQ(Load(ProfileXml(PathXml() + PathXml("<Enabled>0</Enabled>"))), 1u);  // IN>QUEUE>OUT, disabled
  if (row.started) {
    m_paths.Start();
    m_paths.ResumeInputs();
  }
  m_engine.AutoStartAnswer = row.autoStartAnswer;
  const std::u16string text = u"data";
  DataPacket packet;
  packet.DataPath = row.path;
  packet.DataPathIndex = row.index;
  packet.DataLength = static_cast<uint32_t>(text.size());
  packet.Data = text.data();
  EXPECT_EQ(m_paths.RouteData(&packet), row.result);
  // Both fakes are counted together. From index 0 the packet reaches the queue, which passes it to
  // the output, so 2; from index 1 it reaches only the output, so 1.
  EXPECT_EQ(m_queue.PacketCount() + m_output.PacketCount(), row.delivered);
  EXPECT_EQ(m_paths.RouteData(nullptr), 1u);
}

// In the last row the engine would drop the packet, but one leaving step 1 is past the auto-start
// check and is delivered. The row before it gives the same answer at index 0 and loses the packet.
INSTANTIATE_TEST_SUITE_P(
    Routing, Drops,
    ::testing::Values(DropCase{"Delivered", true, 0, 0, 0, 0, 2}, DropCase{"Stopped", false, 0, 0, 0, 1, 0},
                      DropCase{"PathBeyondTheList", true, 0, 2, 0, 1, 0}, DropCase{"UnsetPath", true, 0, 255, 0, 1, 0},
                      DropCase{"DisabledPath", true, 0, 1, 0, 1, 0}, DropCase{"LastStepHasNoNext", true, 0, 0, 2, 1, 0},
                      DropCase{"IndexBeyondThePath", true, 0, 0, 9, 1, 0},
                      DropCase{"DesktopAutoStartDrops", true, 1, 0, 0, 1, 0},
                      DropCase{"AutoStartOnlyForStepOne", true, 1, 0, 1, 0, 1}),
    CaseName());

TEST_F(CDataPathTest, RestartedPathsDeliverAgain) {
  Run(ProfileXml(PathXml()));
  m_paths.Stop();
  m_paths.Start();  // the path starts again, but its input stays off
  // Routing depends on the path being started, not on its input being switched on, so this send
  // succeeds without ResumeInputs.
  EXPECT_EQ(m_input.Send(0, u"x"), 0u);
  m_paths.Stop();
  EXPECT_EQ(m_input.Send(0, u"x"), 1u);
}

struct ModeOneCase {
  const char* name;
  std::string path;
  const char* output;
  size_t atQueue;
  uint8_t processStep;  // 0: no process step
  uint8_t outputStep;
  int autoStartChecks;
  uint32_t result;
};

class CaptureModeOne : public CDataPathTest, public ::testing::WithParamInterface<ModeOneCase> {};

TEST_P(CaptureModeOne, ScanSkipsTheQueueAndSuspendsTheInputs) {
  const ModeOneCase& row = GetParam();
  Run(ProfileXml(row.path, "<CaptureMode>1</CaptureMode>"));
  // Start requests a field check as well, so the count is taken after Run and only the increase is
  // compared.
  const int checksBefore = m_engine.EmptyFieldRequests.load();
  EXPECT_EQ(m_input.Send(0, u"scan"), row.result);
  EXPECT_EQ(m_engine.SuspendRequests.load(), 1);
  EXPECT_EQ(m_engine.EmptyFieldRequests.load(), checksBefore + 1) << "the field check follows the delivery";
  EXPECT_EQ(m_engine.AutoStartChecks.load(), row.autoStartChecks);
  EXPECT_EQ(m_queue.PacketCount(), row.atQueue);
  if (row.processStep != 0) {
    ASSERT_EQ(m_process.PacketCount(), 1u);
    EXPECT_EQ(m_process.Packets()[0].DataPathIndex, row.processStep);
  }
  CFakePlugIn& output = std::string(row.output) == "QUEUE" ? m_queue : m_output;
  ASSERT_FALSE(output.Packets().empty());
  EXPECT_EQ(output.Packets().back().DataPathIndex, row.outputStep);
}

// In QueueBypassed the packet goes from index 0 straight to 2, so the skipped queue keeps its
// place in the numbering. Step 1 is not reached, and no auto-start check is made; in the other two
// rows the output is step 1 and one check is made.
INSTANTIATE_TEST_SUITE_P(
    Routing, CaptureModeOne,
    ::testing::Values(ModeOneCase{"QueueBypassed", PathXml("<Process><PlugIn id='PROC'/></Process>"), "OUT", 0, 2, 3, 0,
                                  0},
                      ModeOneCase{"WithoutQueue", PathXml(kNoQueue), "OUT", 0, 0, 1, 1, 0},
                      // The queue module as the path's output is delivered to, not skipped
                      // (the fake queue passes it on, past the last step: 1).
                      ModeOneCase{"QueueAsTheOutput", PathXml(kNoQueue, "IN", "QUEUE"), "QUEUE", 1, 0, 1, 1, 1}),
    CaseName());

struct LockCase {
  const char* name;  // the output's identifier
  int most;          // most deliveries inside the output at once
};

class OutputLock : public CDataPathTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(OutputLock, SerialisesKeystrokeAndClipboardDeliveries) {
  const LockCase& row = GetParam();
  const char* const outputId = row.name;
  m_engine.Add(outputId, m_output);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  m_output.OnProcess = [&](DataPacket*) {
    // The value returned by the increment is used, since a separate read could already include or
    // miss another thread.
    const int now = ++inside;
    RaiseTo(most, now);
    // Gives a second delivery the chance to arrive while this one is inside.
    WaitUntil([&] { return inside.load() >= 2; }, 300);
    --inside;
  };
  // Two paths, one without and one with a queue, end at the same output, so the deliveries can
  // only be serialised by something the paths share.
  const std::string paths = PathXml(kNoQueue, "IN", outputId) + PathXml("", "IN", outputId);
  Run("<OVProfileConfig><PlugIns><Input><PlugIn id='IN'/></Input><Output><PlugIn id='" + std::string(outputId) +
      "'/></Output></PlugIns><DataPaths>" + paths + "</DataPaths></OVProfileConfig>");
  std::thread first([&] { EXPECT_EQ(m_input.Send(0, u"a"), 0u); });
  std::thread second([&] { EXPECT_EQ(m_input.Send(1, u"b"), 0u); });
  first.join();
  second.join();
  EXPECT_EQ(m_output.PacketCount(), 2u);
  EXPECT_EQ(most.load(), row.most);
}

// For the two locked outputs the wait inside OnProcess runs out, since the second delivery cannot
// enter. The OUT row reaches 2, which shows that the deliveries do overlap when nothing holds them
// apart.
INSTANTIATE_TEST_SUITE_P(Routing, OutputLock,
                         ::testing::Values(LockCase{"KEYSTROKE", 1}, LockCase{"CLIPBOARD", 1}, LockCase{"OUT", 2}),
                         CaseName());

class CaptureModeTwo : public CDataPathTest {
protected:
  void RunModeTwo(const char* output = "KEYSTROKE") {
    // The engine must know the output under its new identifier before Run loads the profile that
    // names it.
    m_engine.Add(output, m_output);
    Run(std::string("<OVProfileConfig><PlugIns><Input><PlugIn id='IN'/></Input><Output><PlugIn id='") + output +
        "'/></Output></PlugIns><DataPaths>" + PathXml(kNoQueue, "IN", output) +
        "</DataPaths><CaptureMode>2</CaptureMode></OVProfileConfig>");
  }
};

TEST_F(CaptureModeTwo, HeldDeliveryWaitsForTheTriggerOneAtATime) {
  RunModeTwo();
  std::atomic<uint32_t> firstResult{9};
  std::atomic<uint32_t> secondResult{9};
  std::thread first([&] { firstResult = m_input.Send(0, u"first"); });
  // A trigger request means the first delivery holds the output lock. Starting the second thread
  // only now fixes the order checked at the end.
  ASSERT_TRUE(WaitUntil([&] { return m_engine.TriggerRequests.load() == 1; }));
  std::thread second([&] { secondResult = m_input.Send(0, u"second"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m_output.PacketCount(), 0u) << "held until the trigger";
  EXPECT_EQ(m_engine.TriggerRequests.load(), 1) << "the second waits for the output lock";

  m_paths.SetTrigger();
  // The second request shows that the second delivery has taken its turn. It still needs a trigger
  // of its own, because the first one was used up.
  ASSERT_TRUE(WaitUntil([&] { return m_engine.TriggerRequests.load() == 2; }));
  // The second delivery can ask for its trigger before the first Send has returned to its thread,
  // so the result is waited for and not read at once.
  ASSERT_TRUE(WaitUntil([&] { return firstResult.load() == 0; }));
  EXPECT_EQ(m_output.PacketCount(), 1u) << "one trigger releases one delivery";
  m_paths.SetTrigger();
  first.join();
  second.join();
  EXPECT_EQ(secondResult.load(), 0u);
  const auto packets = m_output.Packets();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].Text, u"first");
  EXPECT_EQ(packets[1].Text, u"second");
}

TEST_F(CaptureModeTwo, EmptyFieldFoundByTheCheckReleasesAtOnce) {
  // No other thread is there to release these sends, so a trigger set during the request must
  // still count when the delivery starts to wait.
  m_engine.OnTriggerCheck = [this] { m_paths.SetTrigger(); };
  RunModeTwo();
  EXPECT_EQ(m_input.Send(0, u"a"), 0u);
  EXPECT_EQ(m_input.Send(0, u"b"), 0u);
  EXPECT_EQ(m_output.PacketCount(), 2u);
  EXPECT_EQ(m_engine.TriggerRequests.load(), 2);
}

TEST_F(CaptureModeTwo, StopReleasesAHeldDeliveryWithoutDelivering) {
  RunModeTwo();
  std::atomic<uint32_t> result{9};
  std::thread held([&] { result = m_input.Send(0, u"held"); });
  ASSERT_TRUE(WaitUntil([&] { return m_engine.TriggerRequests.load() == 1; }));
  // No trigger is ever set here, so Stop itself has to wake the held sender; otherwise the join
  // would last until the time-out. The sender gets 1 and the output gets nothing.
  m_paths.Stop();
  held.join();
  EXPECT_EQ(result.load(), 1u);
  EXPECT_EQ(m_output.PacketCount(), 0u);
  // The dropped label is counted.
  std::vector<std::u16string> warnings;
  for (const auto& line : m_engine.Logs())
    if (line.Level == LogWarning) warnings.push_back(line.Text);
  EXPECT_EQ(warnings, std::vector<std::u16string>{u"Router: 1 packets on their way dropped, the data paths stopped"});
  // Started again, the trigger works as before.
  m_engine.OnTriggerCheck = [this] { m_paths.SetTrigger(); };
  m_paths.Start();
  m_paths.ResumeInputs();
  EXPECT_EQ(m_input.Send(0, u"again"), 0u);
  EXPECT_EQ(m_output.PacketCount(), 1u);
}

TEST_F(CaptureModeTwo, HeldDeliveryGivesUpAfterItsTimeOut) {
  RunModeTwo();
  m_paths.SetHeldDeliveryTimeout(30);
  // Nothing sets the trigger, so this call blocks the test's own thread until the shortened
  // time-out ends the wait.
  EXPECT_EQ(m_input.Send(0, u"late"), 1u);
  EXPECT_EQ(m_output.PacketCount(), 0u);
  const auto logs = m_engine.Logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].Level, 2u);
  EXPECT_EQ(logs[0].Text, u"Router: Output not released by a trigger in time, packet dropped.");
  m_engine.OnTriggerCheck = [this] { m_paths.SetTrigger(); };
  EXPECT_EQ(m_input.Send(0, u"next"), 0u) << "the next delivery waits afresh";
  EXPECT_EQ(m_output.PacketCount(), 1u);
}

TEST_F(CaptureModeTwo, OtherOutputsAreNotHeld) {
  RunModeTwo("OUT");
  // No trigger is provided, so an output held by mistake would make this send time out and answer
  // 1. The request count of 0 shows that the hold was not even entered.
  EXPECT_EQ(m_input.Send(0, u"a"), 0u);
  EXPECT_EQ(m_output.PacketCount(), 1u);
  EXPECT_EQ(m_engine.TriggerRequests.load(), 0);
}

}  // namespace
}  // namespace DataPathTesting
