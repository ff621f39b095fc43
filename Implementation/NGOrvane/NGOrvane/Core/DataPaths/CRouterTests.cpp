// Tests of the Router: loading states, refusing everything until the plug-in's Init
// answered 0, path counting, and the Notify events.
#include <gtest/gtest.h>

#include "DataPathFixture.h"
#include "IServiceModule.h"
#include "ModuleDescriptor.h"

namespace DataPathTesting {
namespace {

using Strings = std::vector<std::string>;

// A feedback module that counts DoFeedback calls.
class CCountingFeedback final : public IServiceModule {
public:
  uint32_t Init(uint32_t) override { return 0; }
  uint32_t Deinit() override { return 0; }
  const WCHAR* GetName() override { return nullptr; }
  uint32_t GetVersion() override { return 0x10006; }
  uint32_t GetType() override { return 2; }
  uint32_t GetConfigDefinition(CXmlNode*) override { return 0; }
  uint32_t SetConfig(CXmlNode*) override { return 0; }
  uint32_t GetConfig(CXmlNode*) override { return 0; }
  uint32_t Execute(uint32_t, const void* data) override {
    // Only a call that carries settings is counted, so a PlayFeedback that reached the module with
    // null would leave Played at 0.
    if (data != nullptr) ++Played;
    return 0;
  }
  std::atomic<int> Played{0};
};

// One row of the load test. instance decides whether the engine knows a plug-in "X" at all,
// initResult is what that plug-in's Init answers, loaded is the expected answer of the first Load,
// and the two states are those before and after Unload.
struct LoadCase {
  const char* name;
  bool instance;
  uint32_t initResult;
  uint32_t loaded;
  RouterState state;
  RouterState afterUnload;
};

class RouterLoad : public CDataPathTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(RouterLoad, OnlyAReadyRouterForwards) {
  const LoadCase& row = GetParam();
  CFakePlugIn plugIn(Role::Output);
  plugIn.InitResult = row.initResult;
  // Without this call the engine has no plug-in to hand out for "X". The fake still exists, so its
  // empty call list can be checked in that row too.
  if (row.instance) m_engine.Add("X", plugIn);
  const ModuleId id = ModuleIdFromText("X");
  CRouter router(m_paths, m_engine);
  router.SetModuleId(&id);
  EXPECT_EQ(router.Load(), row.loaded);
  EXPECT_EQ(router.GetState(), row.state);
  // The second Load answers 0 even when the Router is ready. The call lists expected below hold a
  // single "Init", so it does not initialise the plug-in again either.
  EXPECT_EQ(router.Load(), 0u) << "loads once";

  const bool ready = row.state == RouterReady;
  DataPacket packet;
  const uint32_t refused = ready ? 0u : 1u;
  EXPECT_EQ(router.SetConfig(nullptr), refused);
  // Registering has to come before unregistering: with no path counted, UnregisterDataPath answers
  // 1 even on a ready Router, and the ready row expects 0.
  EXPECT_EQ(router.RegisterDataPath(0, nullptr), refused);
  EXPECT_EQ(router.ProcessData(&packet), refused);
  EXPECT_EQ(router.UnregisterDataPath(0), refused);
  // ProcessData is missing from this list because the fake records packets apart from its other
  // calls; PacketCount covers it.
  const Strings forwarded = {"Init", "SetConfig -", "Register 0 -", "Unregister 0"};
  EXPECT_EQ(plugIn.Calls(), ready ? forwarded : (row.instance ? Strings{"Init"} : Strings{}));
  EXPECT_EQ(plugIn.PacketCount(), ready ? 1u : 0u);

  router.Unload();
  EXPECT_EQ(router.GetState(), row.afterUnload);
  const Strings calls = plugIn.Calls();
  // Deinit is owed only to a plug-in whose Init answered 0. After a refused Init the last call
  // stays "Init", and without an instance the list is empty, which is why empty() is tested before
  // back().
  EXPECT_EQ(!calls.empty() && calls.back() == "Deinit", ready);
}

// A failed load keeps its state through Unload, while the two rows that found an instance return
// to RouterEmpty. InitRefuses shows that RouterLoaded is not enough to forward calls: the instance
// is there, but Load answered 0.
INSTANTIATE_TEST_SUITE_P(Router, RouterLoad,
                         ::testing::Values(LoadCase{"NoInstance", false, 0, 0, RouterLoadFailed, RouterLoadFailed},
                                           LoadCase{"InitRefuses", true, 1, 0, RouterLoaded, RouterEmpty},
                                           LoadCase{"Ready", true, 0, 1, RouterReady, RouterEmpty}),
                         CaseName());

TEST_F(CDataPathTest, RouterRefusesHostCallsUntilInitAnswered) {
  CCountingFeedback feedback;
  m_engine.FeedbackModule = &feedback;
  FeedbackSettings settings{};
  uint32_t sendResult = 0;
  // The plug-in calls its host from inside its own Init, when the Router has the instance but no
  // answer from it yet. Run triggers this, so the hook must be set first.
  m_input.OnInit = [&](IPlugInHost* host) {
    DataPacket packet;
    packet.DataPath = 0;
    sendResult = host->SendData(&packet);
    // Log and PlayFeedback answer 1 here and again once the Router is ready, so their results
    // cannot tell refusal from success. The log text and the Played counter make that distinction.
    EXPECT_EQ(host->Log(LogError, u"from Init"), 1u);
    EXPECT_EQ(host->PlayFeedback(&settings), 1u);
    const uint32_t devices = 3;
    EXPECT_EQ(host->Notify(NotifyDeviceCount, 4, &devices), 0u);
  };
  Run(ProfileXml(PathXml()));
  EXPECT_EQ(sendResult, 1u);
  const auto logs = m_engine.Logs();
  // The refused Log leaves one line, the Router's own message at level 1 in place of "from Init".
  // SendData and PlayFeedback are refused without a line of their own.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].Level, 1u);
  EXPECT_EQ(logs[0].Text, u"Router: Plug-in Object is not ready.");
  EXPECT_EQ(feedback.Played.load(), 0);
  EXPECT_TRUE(m_output.Packets().empty());
  const auto statuses = m_engine.Statuses();
  ASSERT_FALSE(statuses.empty());
  // Three devices were reported, yet the first status is Idle; NotifyEvents gets Ready for two
  // devices once the paths run.
  EXPECT_EQ(statuses.front().Status, OrvaneState::Idle) << "Notify works during Init";

  // Once ready, the same calls go through.
  IPlugInHost* host = m_input.Host();
  EXPECT_EQ(host->Log(LogMessage, u"KLT: ready"), 1u);
  EXPECT_EQ(host->PlayFeedback(&settings), 1u);
  EXPECT_EQ(m_input.Send(0, u"a"), 0u);
  EXPECT_EQ(m_engine.Logs().back().Text, u"KLT: ready");
  EXPECT_EQ(feedback.Played.load(), 1);
  EXPECT_EQ(m_output.PacketCount(), 1u);
}

TEST_F(CDataPathTest, RefusedRegistrationIsNotCounted) {
  // Loading without Start leaves the output serving no path, so the 0 expected below shows that
  // the refused registration added nothing.
  ASSERT_EQ(Load(ProfileXml(PathXml())), 1u);
  CRouter* output = m_paths.GetRouter(m_paths.FindRouter(ModuleIdFromText("OUT")));
  m_output.RegisterResult = 1;
  // The Router passes on the plug-in's own answer. Path 5 is not in the profile, which has one
  // path, so the number is not checked against the path list here.
  EXPECT_EQ(output->RegisterDataPath(5, nullptr), 1u);
  EXPECT_EQ(output->GetPathsServed(), 0);
  // With the earlier calls cleared, an empty list after UnregisterDataPath proves that the Router
  // answered 1 itself, without asking the plug-in.
  m_output.ClearCalls();
  EXPECT_EQ(output->UnregisterDataPath(5), 1u);
  EXPECT_TRUE(m_output.Calls().empty());

  m_output.RegisterResult = 0;
  // The count goes from 0 to 1 and back to 0, so the last call finds nothing to unregister.
  EXPECT_EQ(output->RegisterDataPath(5, nullptr), 0u);
  EXPECT_EQ(output->UnregisterDataPath(5), 0u);
  EXPECT_EQ(output->UnregisterDataPath(5), 1u) << "a path unregistered twice reaches the plug-in once";
  EXPECT_EQ(m_output.Calls(), (Strings{"Register 5 -", "Unregister 5"}));
}

TEST_F(CDataPathTest, NotifyEvents) {
  Run(ProfileXml(PathXml()));
  IPlugInHost* input = m_input.Host();
  const int32_t inputIndex = m_paths.FindRouter(ModuleIdFromText("IN"));
  CRouter* router = m_paths.GetRouter(inputIndex);

  struct Row {
    uint32_t event;
    uint32_t size;
    bool withData;
    uint32_t devices;
    uint32_t expectedCount;  // device count afterwards
    int statuses;            // status changes announced
  };
  // The rows build on each other, since they all go to one Router. Its count is 1 at the start, so
  // each ignored row must leave 1 and not 7; then 0 devices gives Idle and 2 gives Ready.
  const Row rows[] = {
      {NotifyDeviceCount, 3, true, 7, 1, 0},   // wrong size: ignored
      {NotifyDeviceCount, 4, false, 7, 1, 0},  // no data: ignored
      {9, 4, true, 7, 1, 0},                   // unknown event
      {NotifyDeviceCount, 4, true, 0, 0, 1},
      {NotifyDeviceCount, 4, true, 2, 2, 1},
  };
  std::vector<OrvaneState> seen;
  for (const Row& row : rows) {
    // Run has announced statuses already, so only the growth of the list is compared.
    const size_t before = m_engine.Statuses().size();
    // Notify answers 0 even for an event it ignores, so the device count and the statuses have to
    // show the difference.
    EXPECT_EQ(input->Notify(row.event, row.size, row.withData ? &row.devices : nullptr), 0u);
    EXPECT_EQ(router->GetDeviceCount(), row.expectedCount);
    const auto statuses = m_engine.Statuses();
    EXPECT_EQ(static_cast<int>(statuses.size() - before), row.statuses);
    if (row.statuses > 0) seen.push_back(statuses.back().Status);
  }
  EXPECT_EQ(seen, (std::vector<OrvaneState>{OrvaneState::Idle, OrvaneState::Ready}));
  EXPECT_EQ(m_engine.Statuses().back().Reason, OrvaneStateReasonCode::ReadyReason);
  EXPECT_TRUE(m_paths.HasActiveInput());
  // The device count is still 2 after this call, so having devices does not by itself make an
  // input active.
  m_paths.SuspendInputs();
  EXPECT_FALSE(m_paths.HasActiveInput()) << "an input serving no path is not active";

  EXPECT_EQ(input->Notify(NotifyDefinitionChanged, 0, nullptr), 0u);
  EXPECT_EQ(m_engine.DefinitionUpdates(), (std::vector<int32_t>{inputIndex}));
  // A Router whose identifier no Router of the manager holds posts nothing.
  CRouter stray(m_paths, m_engine);
  const ModuleId other = ModuleIdFromText("NOBODY");
  stray.SetModuleId(&other);
  EXPECT_EQ(stray.Notify(NotifyDefinitionChanged, 0, nullptr), 0u);
  EXPECT_EQ(m_engine.DefinitionUpdates().size(), 1u);
  // The arguments are path and step: step 0 of path 0 is the input itself, and step 9 lies past
  // the end of the chain, which gives -1 and no out-of-range access.
  EXPECT_EQ(input->GetStepRouter(0, 0), inputIndex);
  EXPECT_EQ(input->GetStepRouter(0, 9), -1);
}

}  // namespace
}  // namespace DataPathTesting
