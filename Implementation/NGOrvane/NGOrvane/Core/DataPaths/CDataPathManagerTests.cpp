// Tests of building data paths from a profile, starting and stopping them, switching the
// inputs, single-scan mode, definition rows and Unload.
#include <gtest/gtest.h>

#include "DataPathFixture.h"

namespace DataPathTesting {
namespace {

using Strings = std::vector<std::string>;

// Each row holds the path XML placed in a profile and the steps expected from it, one string per
// stored path. A leading "!" marks a path that is stored but disabled, so a skipped path and a
// disabled one look different in the result.
struct PathCase {
  const char* name;
  std::string paths;
  bool queueModule;
  Strings expected;
};

class ProfilePaths : public CDataPathTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ProfilePaths, BuildsTheSteps) {
  const PathCase& row = GetParam();
  // PROC2 is a second id for the same process fake, which lets a row use two process ids and also
  // name a process plug-in where an output belongs.
  m_engine.Add("PROC2", m_process);
  // This must come before Load, because the steps are read back right after loading and nothing is
  // started in between.
  if (!row.queueModule) m_engine.Remove("QUEUE");
  ASSERT_EQ(Load(ProfileXml(row.paths)), 1u);
  EXPECT_EQ(AllSteps(), row.expected);
}

// No Queue or Process element is given here, so a queue step in the expected result comes from the
// module's presence alone.
const std::string kPlain = PathXml();

// Some rules behind the rows: a missing Enabled counts as enabled, while 0 and -1 both drop the
// step, so the five children in ProcessEnabledBelowOneLeftOut leave PROC and PROC2. A disabled
// path still takes index 0 and the next one gets 1, but an incomplete path takes no index at all.
// Enabled is looked at before the plug-in is created: NONE costs the path its place only when it
// is not switched off.
INSTANTIATE_TEST_SUITE_P(
    DataPaths, ProfilePaths,
    ::testing::Values(
        PathCase{"QueueStepWheneverTheModuleExists", kPlain, true, {"IN>QUEUE>OUT"}},
        PathCase{"NoQueueModuleNoQueueStep", kPlain, false, {"IN>OUT"}},
        PathCase{"QueueEnabledZeroLeavesItOut", PathXml("<Queue><Enabled>0</Enabled></Queue>"), true, {"IN>OUT"}},
        PathCase{"QueueElementWithoutEnabledStays", PathXml("<Queue><Size>4</Size></Queue>"), true, {"IN>QUEUE>OUT"}},
        PathCase{"ProcessEnabledBelowOneLeftOut",
                 PathXml("<Process><PlugIn id='PROC'><Enabled>0</Enabled></PlugIn>"
                         "<PlugIn id='PROC'><Enabled>-1</Enabled></PlugIn><Other/>"
                         "<PlugIn id='PROC'/><PlugIn id='PROC2'><Enabled>1</Enabled></PlugIn></Process>"),
                 true,
                 {"IN>QUEUE>PROC>PROC2>OUT"}},
        PathCase{"DisabledPathKeepsItsIndex",
                 PathXml("<Enabled>0</Enabled>") + kPlain,
                 true,
                 {"!IN>QUEUE>OUT", "IN>QUEUE>OUT"}},
        PathCase{"IncompletePathsAreSkipped",
                 "<Path><Input><PlugIn id='IN'/></Input></Path>"
                 "<Path><Input/><Output><PlugIn id='OUT'/></Output></Path>"
                 "<Path><Input><PlugIn/></Input><Output><PlugIn id='OUT'/></Output></Path>"
                 "<Other><Input><PlugIn id='IN'/></Input><Output><PlugIn id='OUT'/></Output></Other>" +
                     PathXml("", "IN", "PROC2") + kPlain,
                 true,
                 {"IN>QUEUE>OUT"}},
        PathCase{"UncreatableProcessDiscardsThePath",
                 PathXml("<Process><PlugIn id='NONE'/></Process>") + kPlain,
                 true,
                 {"IN>QUEUE>OUT"}},
        PathCase{"UncreatableProcessLeftOutKeepsThePath",
                 PathXml("<Process><PlugIn id='NONE'><Enabled>0</Enabled></PlugIn><PlugIn id='PROC'/></Process>"),
                 true,
                 {"IN>QUEUE>PROC>OUT"}}),
    CaseName());

// The surplus is dropped without failing the load. The limit matters because CRouter hands
// plug-ins the path number as path & 255: a path with index 256 would reach them as 0 and be
// confused with the first.
TEST_F(CDataPathTest, KeepsAtMost255Paths) {
  std::string paths;
  for (int i = 0; i < 300; ++i) paths += PathXml();
  ASSERT_EQ(Load(ProfileXml(paths)), 1u);
  EXPECT_EQ(m_paths.GetPathCount(), CDataPathManager::kMaxPaths);
}

TEST_F(CDataPathTest, PathLongerThanAStepIndexCanCountIsDiscarded) {
  // Input, queue, n process steps, output: 256 steps fit the 8-bit DataPathIndex.
  auto processSteps = [](int n) {
    std::string text = "<Process>";
    for (int i = 0; i < n; ++i) text += "<PlugIn id='PROC'/>";
    return text + "</Process>";
  };
  // The first path has 254 + 3 = 257 steps, one too many; the second has 253 + 3 = 256, with
  // indexes 0 to 255. The long one comes first to show that discarding it neither fails the load
  // nor leaves a gap: the second path ends up at index 0.
  ASSERT_EQ(Load(ProfileXml(PathXml(processSteps(254)) + PathXml(processSteps(253)))), 1u);
  ASSERT_EQ(m_paths.GetPathCount(), 1u);
  EXPECT_EQ(m_paths.GetPathRouters(0).size(), 256u);
}

TEST_F(CDataPathTest, StepElementsAreTheProfilesOwn) {
  ASSERT_EQ(Load(ProfileXml(PathXml("<Queue><Size>4</Size></Queue><Process><PlugIn id='PROC' a='1'/></Process>"))), 1u);
  // Steps are numbered input 0, queue 1, process 2, output 3. Only the queue and process steps
  // carry an element of their own; "-" stands for none.
  EXPECT_EQ(Describe(m_paths.GetStepElement(0, 0)), "-");
  EXPECT_EQ(Describe(m_paths.GetStepElement(0, 1)), "<Queue><Size>4</Size></Queue>");
  EXPECT_EQ(Describe(m_paths.GetStepElement(0, 2)), "<PlugIn id='PROC' a='1'/>");
  EXPECT_EQ(Describe(m_paths.GetStepElement(0, 3)), "-");
  EXPECT_EQ(m_paths.GetStepRouter(0, 2), m_paths.FindRouter(ModuleIdFromText("PROC")));
  // A step past the end of the path and a path that does not exist both give -1 rather than
  // reading out of range.
  EXPECT_EQ(m_paths.GetStepRouter(0, 4), -1);
  EXPECT_EQ(m_paths.GetStepRouter(1, 0), -1);
}

struct ModeCase {
  uint32_t registryDefault;
  const char* element;  // CaptureMode element text, or null for none
  uint32_t expected;
};

class CaptureModes : public CDataPathTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CaptureModes, ProfileValueAboveZeroReplacesTheDefault) {
  const ModeCase& row = GetParam();
  m_engine.CaptureModeDefault = row.registryDefault;
  // A null element leaves CaptureMode out altogether, which is a different case from an element
  // whose text is "0", although both keep the default.
  const std::string extra = row.element != nullptr ? std::string("<CaptureMode>") + row.element + "</CaptureMode>" : "";
  ASSERT_EQ(Load(ProfileXml(PathXml(), extra)), 1u);
  EXPECT_EQ(m_paths.GetCaptureMode(), row.expected);
}

// Of the values tried, only 1 and 2 replace the default. Zero, text that is no number, and numbers
// above 2 leave it as it was.
INSTANTIATE_TEST_SUITE_P(DataPaths, CaptureModes,
                         ::testing::Values(ModeCase{0, nullptr, 0}, ModeCase{1, nullptr, 1}, ModeCase{1, "0", 1},
                                           ModeCase{0, "1", 1}, ModeCase{1, "2", 2}, ModeCase{0, "x", 0},
                                           // No such mode: the default stays.
                                           ModeCase{1, "3", 1}, ModeCase{0, "7", 0}));

TEST_F(CDataPathTest, RoutersOutliveProfilesAndKeepTheirIndex) {
  CFakePlugIn& second = m_spare;
  m_engine.Add("OUT2", second);
  ASSERT_EQ(Load(ProfileXml(PathXml())), 1u);
  const int32_t process = m_paths.FindRouter(ModuleIdFromText("PROC"));
  ASSERT_GE(process, 0);
  // A second profile lists OUT twice (the later element counts) and no PROC.
  ASSERT_EQ(Load("<OVProfileConfig><PlugIns><Input><PlugIn id='IN' v='2'/></Input>"
                 "<Output><PlugIn id='OUT' v='a'/><PlugIn id='OUT2'/><PlugIn id='OUT' v='b'/></Output></PlugIns>"
                 "<DataPaths>" +
                 PathXml() + "</DataPaths></OVProfileConfig>"),
            1u);
  // The index has to stay valid across profiles, since steps refer to routers by index. PROC is
  // not in the second profile, so its router remains but holds no element.
  EXPECT_EQ(m_paths.FindRouter(ModuleIdFromText("PROC")), process);
  EXPECT_EQ(m_paths.GetRouter(process)->GetConfigElement(), nullptr);

  // Init already ran inside Load, so clearing here leaves just the calls that Start makes.
  m_input.ClearCalls();
  m_output.ClearCalls();
  m_process.ClearCalls();
  second.ClearCalls();
  m_paths.Start();
  // No Register follows for the input although its path has started: inputs are registered by
  // ResumeInputs, not by Start.
  EXPECT_EQ(m_input.Calls(), (Strings{"SetConfig <PlugIn id='IN' v='2'/>"}));
  EXPECT_EQ(m_output.Calls(), (Strings{"SetConfig <PlugIn id='OUT' v='b'/>", "Register 0 -"}));
  EXPECT_EQ(m_process.Calls(), (Strings{"SetConfig -"}));  // no path uses it
  EXPECT_EQ(second.Calls(), (Strings{"SetConfig -"}));
  EXPECT_EQ(Load(ProfileXml(PathXml())), 0u) << "no profile is loaded while started";
}

TEST_F(CDataPathTest, StartRegistersFromTheOutputAndStopUnregistersEverything) {
  ASSERT_EQ(Load(ProfileXml(PathXml("<Process><PlugIn id='PROC'/></Process>") + PathXml("<Enabled>0</Enabled>"))), 1u);
  m_paths.ResumeInputs();
  m_paths.SetTrigger();
  EXPECT_FALSE(m_paths.AreInputsEnabled()) << "ignored while stopped";

  m_paths.Start();
  EXPECT_EQ(m_paths.GetState(), 1u);
  EXPECT_TRUE(m_paths.IsPathStarted(0));
  EXPECT_FALSE(m_paths.IsPathStarted(1));
  // Path 1 is disabled, so its number appears in no Register call. The queue gets "-" twice
  // because the profile has neither a plug-in element nor a Queue element for it.
  EXPECT_EQ(m_queue.Calls(), (Strings{"Init", "SetConfig -", "Register 0 -"}));
  EXPECT_EQ(m_process.Calls(), (Strings{"Init", "SetConfig <PlugIn id='PROC'/>", "Register 0 <PlugIn id='PROC'/>"}));
  EXPECT_EQ(m_input.Calls(), (Strings{"Init", "SetConfig <PlugIn id='IN'/>"})) << "the input waits for ResumeInputs";
  EXPECT_EQ(m_engine.EmptyFieldRequests.load(), 1);

  m_paths.ResumeInputs();
  // The repeated call must change nothing: the list below shows one Register for the two resumes,
  // then an Unregister and a new Register for the suspend and resume.
  m_paths.ResumeInputs();
  EXPECT_TRUE(m_paths.AreInputsEnabled());
  m_paths.SuspendInputs();
  m_paths.ResumeInputs();
  EXPECT_EQ(m_input.Calls(),
            (Strings{"Init", "SetConfig <PlugIn id='IN'/>", "Register 0 -", "Unregister 0", "Register 0 -"}));

  for (CFakePlugIn* plugIn : {&m_input, &m_queue, &m_process, &m_output}) plugIn->ClearCalls();
  m_paths.Stop();
  EXPECT_EQ(m_paths.GetState(), 0u);
  EXPECT_FALSE(m_paths.AreInputsEnabled());
  // Stop takes the input and the queue out first and then walks the remaining steps. StopPath
  // skips a queue already stopped, and an output already cut, so each plug-in sees exactly one
  // Unregister.
  EXPECT_EQ(m_output.Calls(), (Strings{"Unregister 0"}));
  EXPECT_EQ(m_process.Calls(), (Strings{"Unregister 0"}));
  EXPECT_EQ(m_queue.Calls(), (Strings{"Unregister 0"}));
  EXPECT_EQ(m_input.Calls(), (Strings{"Unregister 0"}));

  const auto statuses = m_engine.Statuses();
  // One status comes from Start and one from Stop. The input fake reports no device count here, so
  // nothing announces Ready in between.
  ASSERT_EQ(statuses.size(), 2u);
  for (const auto& status : statuses) {
    EXPECT_EQ(status.Status, OrvaneState::Idle);
    EXPECT_EQ(status.Reason, OrvaneStateReasonCode::NoInputDevices);
  }
}

// A restart (a rewritten profile) counts every ready input as one device again; what is
// announced afterwards is what the input reports when its paths are registered again.
TEST_F(CDataPathTest, AfterARestartTheStatusFollowsWhatTheInputReportsOnRegistration) {
  struct Case {
    const char* name;
    std::vector<uint32_t> reports;  // device counts the input reports on each registration
    OrvaneState lastAnnounced;
    bool activeInput;
  };
  const Case cases[] = {
      // As the scanner does: the count before it resumes reading, then after.
      {"reports before and after resuming", {0, 1}, OrvaneState::Ready, true},
      {"reports its devices", {2}, OrvaneState::Ready, true},
      {"reports no device", {0}, OrvaneState::Idle, false},
      // The status query answers Ready; nothing announces it until the input reports.
      {"reports nothing", {}, OrvaneState::Idle, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The report is made from inside the registration call. CRouter::Notify stores each count and
    // announces one status for it, so the number of reports determines the number of statuses.
    m_input.OnRegister = [&row](IPlugInHost* host, uint8_t) {
      for (uint32_t count : row.reports) host->Notify(NotifyDeviceCount, sizeof count, &count);
    };
    Run(ProfileXml(PathXml()));
    const size_t mark = m_engine.Statuses().size();
    m_paths.Stop();
    // The new profile has two paths using the same input, so the input is registered, and reports,
    // twice.
    ASSERT_EQ(Load(ProfileXml(PathXml() + PathXml("<Queue><Enabled>0</Enabled></Queue>"))), 1u);
    m_paths.Start();
    // Start sets the count back to 1 whatever the first run reported, even for the row that
    // reported 0. Resuming must come after this check, as it would overwrite the count.
    EXPECT_EQ(m_paths.GetRouter(m_paths.FindRouter(ModuleIdFromText("IN")))->GetDeviceCount(), 1u);
    m_paths.ResumeInputs();
    const auto statuses = m_engine.Statuses();
    // With reports {0, 1} this is 2 + 2 * 2 = 6 new statuses; with no reports just the 2 from Stop
    // and Start.
    ASSERT_EQ(statuses.size(), mark + 2 + 2 * row.reports.size()) << "Stop, Start, then each report per path";
    EXPECT_EQ(statuses.back().Status, row.lastAnnounced);
    // For the row that reports nothing the count stays at the 1 set by Start, so the query says
    // active while the last announced status is still Idle.
    EXPECT_EQ(m_paths.HasActiveInput(), row.activeInput);
    // The next row loads a profile again, and loading is refused while the paths are started.
    m_paths.Stop();
  }
  // The callback refers to a row of the local array, so it must not outlive this function.
  m_input.OnRegister = nullptr;
}

TEST_F(CDataPathTest, SuspendedInputIsUnregisteredOnceOnStop) {
  Run(ProfileXml(PathXml()));
  m_paths.SuspendInputs();
  m_input.ClearCalls();
  m_paths.Stop();
  // SuspendInputs already unregistered the path, which brought the router's served count to 0.
  // From there CRouter::UnregisterDataPath answers 1 without calling the plug-in.
  EXPECT_TRUE(m_input.Calls().empty());
}

TEST_F(CDataPathTest, ClearPlugInConfigsOnlyWhileStopped) {
  Run(ProfileXml(PathXml()));
  m_output.ClearCalls();
  m_paths.ClearPlugInConfigs();
  EXPECT_TRUE(m_output.Calls().empty());
  m_paths.Stop();
  m_output.ClearCalls();
  m_paths.ClearPlugInConfigs();
  // Clearing reaches the plug-in as a SetConfig without an element.
  EXPECT_EQ(m_output.Calls(), (Strings{"SetConfig -"}));
}

struct ScanCase {
  const char* name;
  const WCHAR* inputName;
  bool serves;
  Strings expected;
};

// The fixture of the other tests is not used because the input's name is fixed when the fake is
// constructed and differs per row.
class SingleScan : public ::testing::WithParamInterface<ScanCase>, public Platform::Testing::CDeviceTest {};

TEST_P(SingleScan, TellsTheFirstScannerServingAPath) {
  const ScanCase& row = GetParam();
  CFakeEngine engine;
  CFakePlugIn scanner(CFakePlugIn::Role::Input, row.inputName);
  CFakePlugIn output(CFakePlugIn::Role::Output);
  engine.Add("IN", scanner);
  engine.Add("OUT", output);
  // Declared after the engine and the fakes so that it is destroyed before them; it keeps a
  // reference to the engine.
  CDataPathManager paths(engine);
  CXmlDocument profile;
  ASSERT_EQ(profile.Parse(ProfileXml(PathXml()).c_str()), 1);
  paths.LoadProfile(&profile);
  paths.Start();
  // Without this the input is configured but serves no path, which is the ScannerServingNoPath
  // case.
  if (row.serves) paths.ResumeInputs();
  scanner.ClearCalls();
  paths.SetSingleScanMode(true);
  paths.SetSingleScanMode(false);
  EXPECT_EQ(scanner.Calls(), row.expected);
}

// The name must match exactly: OtherInput differs only in the lower-case "i" of "Plug-in" and gets
// no call even though it serves a path.
INSTANTIATE_TEST_SUITE_P(DataPaths, SingleScan,
                         ::testing::Values(ScanCase{"Scanner",
                                                    u"Scanner Input Plug-In",
                                                    true,
                                                    {"SetConfig <SingleScanMode status='1'/>",
                                                     "SetConfig <SingleScanMode status='0'/>"}},
                                           ScanCase{"ScannerServingNoPath", u"Scanner Input Plug-In", false, {}},
                                           ScanCase{"OtherInput", u"Scanner Input Plug-in", true, {}}),
                         CaseName());

TEST_F(CDataPathTest, WritesAPlugInsDefinitionRowWhileStarted) {
  CXmlDocument definition;
  ASSERT_EQ(definition.Parse("<OVConfigDfn><PlugIns><Input><PlugIn id='IN' x='1'/></Input><Output/></PlugIns>"
                             "</OVConfigDfn>"),
            1);
  ASSERT_EQ(Load(ProfileXml(PathXml())), 1u);
  const int32_t input = m_paths.FindRouter(ModuleIdFromText("IN"));
  const int32_t output = m_paths.FindRouter(ModuleIdFromText("OUT"));
  // The result is 0 when the row was handed over and 1 otherwise: while stopped, for a plug-in
  // without a row (Output is empty in this definition), and for an index with no router.
  EXPECT_EQ(m_paths.WritePlugInDefinition(&definition, input), 1u) << "stopped";
  m_paths.Start();
  m_input.ClearCalls();
  EXPECT_EQ(m_paths.WritePlugInDefinition(&definition, input), 0u);
  EXPECT_EQ(m_input.Calls(), (Strings{"Definition <PlugIn id='IN' x='1'/>"}));
  EXPECT_EQ(m_paths.WritePlugInDefinition(&definition, output), 1u) << "no row for it";
  EXPECT_EQ(m_paths.WritePlugInDefinition(&definition, 99), 1u);
}

TEST_F(CDataPathTest, QueueStepValueComesFromTheQueueOfStepOne) {
  // Path 0 runs through the queue and path 1 goes straight from input to output, so both cases are
  // checked against the same loaded profile.
  Run(ProfileXml(PathXml() + PathXml("<Queue><Enabled>0</Enabled></Queue>")));
  EXPECT_EQ(m_input.Send(0, u"abcd"), 0u);
  // The value matches the four characters just sent on this path.
  EXPECT_EQ(m_paths.GetQueueStepValue(0), 4u);
  EXPECT_EQ(m_input.Send(1, u"xy"), 0u);
  EXPECT_EQ(m_paths.GetQueueStepValue(1), 0u) << "no queue step";
  EXPECT_EQ(m_paths.GetQueueStepValue(7), 0u);
}

TEST_F(CDataPathTest, UnloadStopsAndReleasesEveryPlugIn) {
  Run(ProfileXml(PathXml("<Process><PlugIn id='PROC'/></Process>")));
  for (CFakePlugIn* plugIn : {&m_input, &m_queue, &m_process, &m_output}) plugIn->ClearCalls();
  m_paths.Unload();
  EXPECT_EQ(m_paths.GetState(), 0u);
  EXPECT_EQ(m_paths.GetRouterCount(), 0u);
  EXPECT_EQ(m_paths.GetPathCount(), 0u);
  // The order matters: the path is unregistered by the stop, then the configuration is taken away,
  // and Deinit comes last, because a router forwards SetConfig only while its plug-in is ready.
  EXPECT_EQ(m_input.Calls(), (Strings{"Unregister 0", "SetConfig -", "Deinit"}));
  EXPECT_EQ(m_output.Calls(), (Strings{"Unregister 0", "SetConfig -", "Deinit"}));
}

}  // namespace
}  // namespace DataPathTesting
