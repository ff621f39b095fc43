// Threads against the data paths: stopping (and reloading) while other threads deliver,
// and Notify and the any-thread queries from plug-in threads while Routers are added.
// Meant to run under ThreadSanitizer and AddressSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DataPathFixture.h"

namespace DataPathTesting {
namespace {

struct StressCase {
  const char* name;
  int captureMode;
};

class StopWhileDelivering : public CDataPathTest, public ::testing::WithParamInterface<StressCase> {};

TEST_P(StopWhileDelivering, NothingIsDeliveredAfterStop) {
  const int mode = GetParam().captureMode;
  // The fake output is also entered as KEYSTROKE because an ordinary identifier such as OUT is
  // neither serialised by the output lock nor held in capture mode 2.
  m_engine.Add("KEYSTROKE", m_output);
  std::atomic<bool> stopped{false};
  std::atomic<int> lateDeliveries{0};
  std::atomic<int> lateAccepted{0};
  std::atomic<int> delivered{0};
  std::atomic<int> inside{0};
  std::atomic<int> insideAfterStop{0};
  m_output.OnProcess = [&](DataPacket*) {
    ++inside;
    // The flag is set only after Stop has returned, so any delivery that sees it began too late.
    if (stopped.load()) ++lateDeliveries;
    ++delivered;
    // Staying inside for a while makes it likely that Stop arrives during a delivery, which is the
    // case under test.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    --inside;
  };
  // Both paths share one input and one output. Path 0 has a queue and a process step, path 1 goes
  // straight to the output, and t % 2 gives each path two of the four senders.
  const std::string profile =
      "<OVProfileConfig><PlugIns><Input><PlugIn id='IN'/></Input><Output><PlugIn id='KEYSTROKE'/></Output>"
      "</PlugIns><DataPaths>" +
      PathXml("<Process><PlugIn id='PROC'/></Process>", "IN", "KEYSTROKE") +
      PathXml("<Queue><Enabled>0</Enabled></Queue>", "IN", "KEYSTROKE") + "</DataPaths><CaptureMode>" +
      std::to_string(mode) + "</CaptureMode></OVProfileConfig>";

  for (int cycle = 0; cycle < 15; ++cycle) {
    ASSERT_EQ(Load(profile), 1u);
    if (m_documents.size() > 1) m_documents.erase(m_documents.begin());  // the previous profile goes
    m_paths.Start();
    m_paths.ResumeInputs();
    // The flag must be cleared before the senders start, or their valid sends of this cycle would
    // count as late.
    stopped = false;
    std::atomic<bool> quit{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
      senders.emplace_back([&, t] {
        while (!quit.load()) {
          // The flag is read before sending. A send that began before Stop may still succeed, so
          // only one begun afterwards counts as wrongly accepted.
          const bool afterStop = stopped.load();
          const uint32_t result = m_input.Send(static_cast<uint8_t>(t % 2), u"scan");
          if (afterStop && result == 0) ++lateAccepted;
        }
      });
    }
    // Held deliveries need a trigger each, so this thread keeps them moving in mode 2. It runs on
    // after Stop, when a trigger must no longer release anything.
    std::thread trigger([&] {
      while (!quit.load()) {
        m_paths.SetTrigger();
        std::this_thread::yield();
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_paths.Stop();
    if (inside.load() != 0) ++insideAfterStop;  // Stop must wait for deliveries in flight
    stopped = true;
    // Senders and trigger get 2 ms against stopped paths before they quit, which gives a late
    // delivery time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    quit = true;
    for (auto& sender : senders) sender.join();
    trigger.join();
  }
  m_paths.Unload();
  EXPECT_EQ(insideAfterStop.load(), 0);
  EXPECT_EQ(lateDeliveries.load(), 0);
  EXPECT_EQ(lateAccepted.load(), 0);
  // Without this check the test would also pass if no packet had ever arrived.
  EXPECT_GT(delivered.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Concurrency, StopWhileDelivering,
                         ::testing::Values(StressCase{"Immediate", 0}, StressCase{"HeldForTheTrigger", 2}), CaseName());

TEST_F(CDataPathTest, NotifyFromPlugInThreadsWhileRoutersAreAdded) {
  // Process plug-ins made on demand, so every profile below adds Routers.
  std::vector<std::unique_ptr<CFakePlugIn>> made;
  // Each made plug-in notifies from its Init, while its Router is still being added. Such a call
  // must post no update, as the last loop accepts only the indexes of IN and OUT.
  m_engine.Factory = [&](const ModuleId&) {
    made.push_back(std::make_unique<CFakePlugIn>(CFakePlugIn::Role::Process));
    made.back()->OnInit = [](IPlugInHost* host) { host->Notify(NotifyDefinitionChanged, 0, nullptr); };
    return made.back().get();
  };
  // Locals are destroyed in reverse order, so this object, declared after the vector, unloads the
  // Routers while their plug-ins still exist.
  struct CUnloadFirst {
    CDataPathManager& paths;
    ~CUnloadFirst() { paths.Unload(); }  // before the plug-ins made here go
  } unloadFirst{m_paths};
  ASSERT_EQ(Load(ProfileXml(PathXml())), 1u);
  IPlugInHost* input = m_input.Host();
  IPlugInHost* output = m_output.Host();
  const int32_t inputIndex = m_paths.FindRouter(ModuleIdFromText("IN"));

  std::atomic<bool> quit{false};
  std::vector<std::thread> plugInThreads;
  // The input is listed twice so that two threads report to the same Router at once, beside one
  // for the output.
  for (IPlugInHost* host : {input, output, input}) {
    plugInThreads.emplace_back([&, host] {
      uint32_t devices = 0;
      while (!quit.load()) {
        host->Notify(NotifyDeviceCount, 4, &devices);
        host->Notify(NotifyDefinitionChanged, 0, nullptr);
        host->GetStepRouter(0, 1);
        devices ^= 1;
      }
    });
  }
  std::string processSteps;
  for (int k = 0; k < 40; ++k) {
    // The steps accumulate: round k loads P0 to Pk, so each round brings exactly one new
    // identifier while the earlier ones are loaded again.
    processSteps += "<PlugIn id='P" + std::to_string(k) + "'/>";
    ASSERT_EQ(Load(ProfileXml(PathXml("<Process>" + processSteps + "</Process>"))), 1u);
    m_paths.Start();
    m_paths.ResumeInputs();
    m_paths.Stop();
  }
  quit = true;
  for (auto& thread : plugInThreads) thread.join();
  // Four Routers besides P0 to P39 make 44. Reloading a profile therefore reuses the Router of a
  // known identifier and does not add a second one.
  EXPECT_EQ(m_paths.GetRouterCount(), 4u + 40u);
  for (int32_t index : m_engine.DefinitionUpdates()) {
    EXPECT_TRUE(index == inputIndex || index == m_paths.FindRouter(ModuleIdFromText("OUT")));
  }
}

}  // namespace
}  // namespace DataPathTesting
