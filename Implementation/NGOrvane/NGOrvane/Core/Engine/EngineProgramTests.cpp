// The real Orvane.exe on a throw-away device: one engine per device, the single-scan
// request of a second start, the BuildConfig run, a normal start up to the loaded
// default profile with the test plug-ins (loaded once), a packet delivered end to end,
// the shut-down order on WM_CLOSE, and the start with a Config folder that cannot be
// made, a torn main configuration, an unknown module and a refused profile file name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "CommandWords.h"
#include "EngineMessage.h"
#include "FileNames.h"
#include "Files/PlatformFiles.h"
#include "Kernel/PlatformKernel.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Testing/DeviceFixture.h"
#include "Testing/EngineTestSupport.h"
#include "Testing/WaitUntil.h"
#include "Text/PlatformText.h"
#include "WindowNames.h"
#include "Windows/PlatformWindows.h"

namespace {

using EngineTesting::CountOf;
using EngineTesting::DeviceFileExists;
using EngineTesting::LogHas;
using EngineTesting::LogText;
using EngineTesting::ReadDeviceFile;
using EngineTesting::WriteDeviceFile;
using Platform::Testing::WaitUntil;

using Platform::Testing::CDeviceProgram;
using Platform::Testing::RunDeviceProgram;
using Platform::Testing::TestDevice;

constexpr const char16_t* kEngine = FileNames::kEngineProgramPath;
constexpr DWORD kStartTimeoutMs = 30000;
constexpr const char16_t* kMainConfig = u"\\Program Files\\Orvane\\Config\\OVConfig.xml";
using RegistryNames::kLogKey;

HWND EngineWindow() { return FindWindowW(WindowNames::kEngineClass, WindowNames::kEngineTitle); }

// The configuration of a normal start: logging of every level (and logElement's
// further children), automatic profile switching as asked (off by default), no desktop
// auto-start, and a default profile of the test plug-ins.
void WriteTestConfiguration(bool autoSwitching = false, const std::string& logElement = "") {
  // The signalling test input lies beside the other test libraries; only the engine's
  // own tests put it into the PlugIns folder.
  CopyFileW(u"\\Program Files\\Orvane\\TestPlugIns\\OVEngineTestSignal.dll",
            u"\\Program Files\\Orvane\\PlugIns\\OVEngineTestSignal.dll", FALSE);
  WriteDeviceFile(kMainConfig, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                           "<OVConfig><Log><LogLevel>4</LogLevel>" +
                                           logElement +
                                           "</Log><Enabled>1</Enabled>"
                                           "<AutoProfileSwitching>") +
                                   (autoSwitching ? "1" : "0") +
                                   "</AutoProfileSwitching><DesktopAutoStart><Enabled>0</Enabled></DesktopAutoStart>"
                                   "<Profiles><Profile name=\"Profile0\" filename=\"Default\" active=\"1\" "
                                   "enabled=\"1\"/></Profiles></OVConfig>");
  WriteDeviceFile(u"\\Program Files\\Orvane\\Config\\Profiles\\Default.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                  "<OVProfileConfig><PlugIns>"
                  "<Input><PlugIn id=\"TESTINPUT\"/><PlugIn id=\"TESTSIGNAL\"/></Input>"
                  "<Output><PlugIn id=\"TESTOUTPUT\"/></Output></PlugIns>"
                  "<DataPaths>"
                  "<Path><Input><PlugIn id=\"TESTINPUT\"/></Input><Output><PlugIn id=\"TESTOUTPUT\"/></Output></Path>"
                  "<Path><Input><PlugIn id=\"TESTSIGNAL\"/></Input><Output><PlugIn id=\"TESTOUTPUT\"/></Output></Path>"
                  "</DataPaths></OVProfileConfig>");
}

LRESULT StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

class CEngineProgramTest : public Platform::Testing::CDeviceTest {};

TEST_F(CEngineProgramTest, ASecondStartFindsTheFirstAndOnlyForwardsASingleScan) {
  // This test stands in for the running engine with a window of the engine's class and title.
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = StandInProc;
  windowClass.lpszClassName = WindowNames::kEngineClass;
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND standIn = CreateWindowExW(0, WindowNames::kEngineClass, WindowNames::kEngineTitle, 0, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(standIn, nullptr);
  const auto engineMessages = [&] {
    std::vector<std::pair<UINT, WPARAM>> seen;
    MSG message{};
    while (PeekMessageW(&message, standIn, 0, 0, PM_REMOVE)) {
      if (message.message >= kEngineMessageFirst && message.message <= kEngineMessageLast) {
        seen.emplace_back(message.message, message.wParam);
      }
    }
    return seen;
  };

  for (const char16_t* words : {u"", CommandWords::kDontRunControlApp, CommandWords::kBuildConfig}) {
    EXPECT_EQ(RunDeviceProgram(kEngine, words), std::optional<DWORD>(0)) << Platform::ToUtf8(words);
    EXPECT_TRUE(engineMessages().empty()) << "a plain second start posts nothing";
  }
  for (const char16_t* words : {CommandWords::kDoSingleScan, u"dosINGLEscan"}) {
    EXPECT_EQ(RunDeviceProgram(kEngine, words), std::optional<DWORD>(0));
    EXPECT_EQ(engineMessages(), (std::vector<std::pair<UINT, WPARAM>>{{ToMessage(EngineMessage::SingleScan), 1}}));
  }
  DestroyWindow(standIn);
}

TEST_F(CEngineProgramTest, ASingleScanStartWithoutAnEngineEndsAtOnce) {
  EXPECT_EQ(RunDeviceProgram(kEngine, CommandWords::kDoSingleScan), std::optional<DWORD>(0));
  EXPECT_EQ(EngineWindow(), nullptr);
  EXPECT_FALSE(DeviceFileExists(u"\\Program Files\\Orvane\\Config\\OVConfig.xml")) << "no engine ran";
}

TEST_F(CEngineProgramTest, BuildConfigWritesTheThreeFilesAndEnds) {
  const std::u16string files[] = {u"\\Program Files\\Orvane\\Config\\OVConfigDfn.xml",
                                  u"\\Program Files\\Orvane\\Config\\OVConfig.xml",
                                  u"\\Program Files\\Orvane\\Config\\Profiles\\Default.xml"};
  for (const auto& file : files) ASSERT_FALSE(DeviceFileExists(file));
  EXPECT_EQ(RunDeviceProgram(kEngine, CommandWords::kBuildConfig, 60000), std::optional<DWORD>(0));
  for (const auto& file : files) EXPECT_TRUE(DeviceFileExists(file)) << Platform::ToUtf8(file);
  EXPECT_FALSE(LogHas("Orvane status changed")) << "a BuildConfig run publishes no status";

  // With the files present it ends before it makes an engine.
  const auto before = std::filesystem::last_write_time(TestDevice().HostPath(files[1]));
  EXPECT_EQ(RunDeviceProgram(kEngine, CommandWords::kBuildConfig, 10000), std::optional<DWORD>(0));
  EXPECT_EQ(std::filesystem::last_write_time(TestDevice().HostPath(files[1])), before);

  // The word is compared case-sensitively: in lower case it is a normal run.
  CDeviceProgram engine(kEngine, u"buildconfig");
  ASSERT_TRUE(engine.Started());
  EXPECT_TRUE(WaitUntil([] { return EngineWindow() != nullptr; }));
  EXPECT_FALSE(engine.Wait(500).has_value()) << "a normal run keeps running";
  PostMessageW(EngineWindow(), WM_CLOSE, 0, 0);
  EXPECT_EQ(engine.Wait(kStartTimeoutMs), std::optional<DWORD>(0));
}

TEST_F(CEngineProgramTest, ANormalStartLoadsTheDefaultProfileDeliversAndShutsDownInOrder) {
  WriteTestConfiguration();
  HANDLE sendEvent = CreateEventW(nullptr, FALSE, FALSE, u"OVEngineTestSignal");
  ASSERT_NE(sendEvent, nullptr);
  CDeviceProgram engine(kEngine, u"");
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(WaitUntil([] { return LogHas("Orvane status changed to : Ready"); })) << LogText();
  EXPECT_TRUE(LogHas("Config: Profile configuration to be loaded :"));
  EXPECT_TRUE(LogHas("OVCtlApp.exe not started")) << "the control application is missing: logged, harmless";
  HWND window = EngineWindow();
  ASSERT_NE(window, nullptr);

  // A packet from the signalled test input reaches the test output: its hop into the
  // output is in the data log and the input saw the output's answer 0.
  ASSERT_TRUE(SetEvent(sendEvent));
  EXPECT_TRUE(WaitUntil([] { return DeviceFileExists(u"\\Temp\\OVEngineTestSignal.txt"); }, 10000));
  std::ifstream result(TestDevice().HostPath(u"\\Temp\\OVEngineTestSignal.txt"));
  const std::string answers((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
  EXPECT_EQ(answers, "0");
  EXPECT_TRUE(LogHas("Data Path:1\r\n\tData Path Index:1\r\n\tControl COde:0\r\n\tData Length:6, signal")) << LogText();

  // WM_CLOSE: paths first, then the configuration manager, then the logger.
  const size_t closeAt = LogText().size();
  ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  EXPECT_EQ(engine.Wait(kStartTimeoutMs), std::optional<DWORD>(0));
  EXPECT_EQ(EngineWindow(), nullptr);
  const std::string shutDown = LogText().substr(closeAt);
  const size_t paths = shutDown.find("Orvane status changed to : Idle");
  const size_t config = shutDown.find("Config: Disable Auto Profile Switching");
  const size_t logger = shutDown.find("Logger: Stopped");
  EXPECT_NE(paths, std::string::npos) << shutDown;
  EXPECT_NE(config, std::string::npos) << shutDown;
  EXPECT_NE(logger, std::string::npos) << shutDown;
  EXPECT_LT(paths, config);
  EXPECT_LT(config, logger);
  EXPECT_EQ(CountOf(shutDown, "Config: Disable Auto Profile Switching"), 1u) << shutDown;
  CloseHandle(sendEvent);
}

TEST_F(CEngineProgramTest, ASingleScanRequestLeavesTheEngineRunningAndExitEndsIt) {
  WriteTestConfiguration();
  CDeviceProgram engine(kEngine, CommandWords::kDontRunControlApp);
  ASSERT_TRUE(WaitUntil([] { return LogHas("Orvane status changed to : Ready"); })) << LogText();
  EXPECT_FALSE(LogHas("OVCtlApp.exe not started")) << "told not to start it";
  // A second start with a single-scan request ends at once and leaves the engine running.
  EXPECT_EQ(RunDeviceProgram(kEngine, CommandWords::kDoSingleScan), std::optional<DWORD>(0));
  EXPECT_FALSE(engine.Wait(200).has_value());
  ASSERT_TRUE(PostMessageW(EngineWindow(), ToMessage(EngineMessage::Exit), 0, 0));
  EXPECT_EQ(engine.Wait(kStartTimeoutMs), std::optional<DWORD>(0));
}

// A run killed without a stop never copied its log to LogPath: the next start goes on
// from the working log, not from the older kept copy, and its stop keeps every run's
// lines.
TEST_F(CEngineProgramTest, AKilledRunKeepsItsLogLinesThroughTheNextStart) {
  WriteTestConfiguration(false, "<LogPath>\\Keep</LogPath>");
  const std::string ready = "Orvane status changed to : Ready";
  const auto runUntilReady = [&](size_t readyLines) {
    auto engine = std::make_unique<CDeviceProgram>(kEngine, CommandWords::kDontRunControlApp);
    EXPECT_TRUE(engine->Started());
    EXPECT_TRUE(WaitUntil([&] { return CountOf(LogText(), ready) == readyLines; })) << LogText();
    EXPECT_TRUE(WaitUntil([] { return EngineWindow() != nullptr; }));
    return engine;
  };
  const auto stop = [](CDeviceProgram& engine) {
    ASSERT_TRUE(PostMessageW(EngineWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(engine.Wait(kStartTimeoutMs), std::optional<DWORD>(0));
  };
  stop(*runUntilReady(1));  // leaves a kept copy in \Keep
  ASSERT_TRUE(DeviceFileExists(u"\\Keep\\OVLog.txt"));

  std::unique_ptr<CDeviceProgram> killedRun = runUntilReady(2);
  ASSERT_TRUE(TerminateProcess(killedRun->Process(), 9));  // SIGKILL: no stop, no copy
  ASSERT_TRUE(killedRun->Wait(kStartTimeoutMs).has_value());
  const std::string killed = LogText();
  ASSERT_EQ(2u, CountOf(killed, ready));

  stop(*runUntilReady(3));
  const std::string kept = LogText(u"\\Keep\\OVLog.txt");
  EXPECT_EQ(0u, kept.rfind(killed, 0)) << "the earlier runs' lines come first:\n" << kept;
  EXPECT_EQ(3u, CountOf(kept, ready)) << kept;
  EXPECT_EQ(2u, CountOf(kept, "Logger: Stopped")) << kept;
}

// A normal start chooses and loads its profile once, with automatic switching off and
// on: neither the engine's own write of the main file (the definition stamp) nor the
// first pass of the foreground watcher loads it again.
class CEngineStartTest : public CEngineProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CEngineStartTest, AStartLoadsTheProfileOnce) {
  WriteTestConfiguration(GetParam());
  CDeviceProgram engine(kEngine, CommandWords::kDontRunControlApp);
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(WaitUntil([] { return LogHas("Orvane status changed to : Ready"); })) << LogText();
  // The definition follows the profile; its stamp in the main file is the engine's own
  // write, seen and applied without a change.
  ASSERT_TRUE(WaitUntil([] { return LogHas("Orvane Configuration has not Changed"); })) << LogText();
  EXPECT_TRUE(DeviceFileExists(u"\\Program Files\\Orvane\\Config\\OVConfigDfn.xml"));
  EXPECT_LT(LogText().find("Orvane status changed to : Ready"), LogText().find("OVConfigDfn.xml Successfully Saved"));
  if (GetParam()) {
    ASSERT_TRUE(WaitUntil([] { return LogHas("Config: Enable Auto Profile Switching."); }));
  }
  // A further load would follow within moments (the foreground watcher passes every second).
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "Config: Profile configuration to be loaded :"), 1u) << log;
  EXPECT_EQ(CountOf(log, "Config: Loading new profile configuration."), 1u) << log;
  EXPECT_EQ(CountOf(log, "Orvane status changed to : Ready"), 1u) << log;
  ASSERT_TRUE(PostMessageW(EngineWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(engine.Wait(kStartTimeoutMs), std::optional<DWORD>(0));
  EXPECT_EQ(CountOf(LogText(), "Config: Disable Auto Profile Switching"), 1u) << LogText();
}

INSTANTIATE_TEST_SUITE_P(AutoSwitching, CEngineStartTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& on) { return on.param ? "On" : "Off"; });

TEST_F(CEngineProgramTest, WmCloseEndsAnEngineWhoseConfigFolderCannotBeMade) {
  // A plain file where the Config folder should be: the folder can never be made.
  std::filesystem::remove_all(TestDevice().HostPath(u"\\Program Files\\Orvane\\Config"));
  WriteDeviceFile(u"\\Program Files\\Orvane\\Config", "not a folder");
  CDeviceProgram engine(kEngine, CommandWords::kDontRunControlApp);
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(WaitUntil([] {
    return CountOf(LogText(), "Error  : Failed to create Config and Profiles Folders.") >= 2;
  })) << LogText();
  ASSERT_NE(EngineWindow(), nullptr);
  ASSERT_TRUE(PostMessageW(EngineWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(engine.Wait(kStartTimeoutMs), std::optional<DWORD>(0));
  EXPECT_TRUE(LogHas("Logger: Stopped")) << LogText();
}

TEST_F(CEngineProgramTest, ATornMainConfigurationIsKeptBesideItBeforeTheDefaultsReplaceIt) {
  WriteTestConfiguration();
  const std::string torn =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OVConfig><Profiles>"
      "<Profile name=\"Profile0\" filename=\"Default\" active=\"1\"/><Profile name=\"Counter\" filename=\"Cou";
  WriteDeviceFile(kMainConfig, torn);
  // The torn file's own log settings are lost with it: warnings are asked for in the registry.
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLogKey, 0, nullptr, 0, 0, nullptr, &key, nullptr));
  const DWORD level = 2;
  RegSetValueExW(key, RegistryNames::kLogLevelValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), sizeof level);
  RegCloseKey(key);
  CDeviceProgram engine(kEngine, CommandWords::kDontRunControlApp);
  ASSERT_TRUE(engine.Started());
  // Ten reads half a second apart before it counts as unusable; then the defaults replace it.
  ASSERT_TRUE(WaitUntil([&] { return ReadDeviceFile(kMainConfig) != torn; })) << LogText();
  EXPECT_EQ(ReadDeviceFile(u"\\Program Files\\Orvane\\Config\\OVConfig.xml.bad"), torn);
  EXPECT_TRUE(
      LogHas("Warning: Config: The unusable OVConfig.xml was kept as "
             "\\Program Files\\Orvane\\Config\\OVConfig.xml.bad before it is replaced."))
      << LogText();
  ASSERT_TRUE(PostMessageW(EngineWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(engine.Wait(kStartTimeoutMs), std::optional<DWORD>(0));
}

// Profiles the engine cannot use as written say why in the log.
struct RefusedProfileCase {
  const char* name;
  const char* profiles;  // the Profiles element's content
  const char* profile;   // Default.xml
  const char* logged;
};

void PrintTo(const RefusedProfileCase& refused, std::ostream* out) { *out << refused.name; }

class CEngineRefusedProfileTest : public CEngineProgramTest,
                                  public ::testing::WithParamInterface<RefusedProfileCase> {};

TEST_P(CEngineRefusedProfileTest, TheReasonIsLogged) {
  WriteTestConfiguration();
  const RefusedProfileCase& c = GetParam();
  WriteDeviceFile(kMainConfig, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                           "<OVConfig><Log><LogLevel>4</LogLevel></Log><Enabled>1</Enabled>"
                                           "<AutoProfileSwitching>0</AutoProfileSwitching>"
                                           "<DesktopAutoStart><Enabled>0</Enabled></DesktopAutoStart><Profiles>") +
                                   c.profiles + "</Profiles></OVConfig>");
  if (c.profile[0] != 0) WriteDeviceFile(u"\\Program Files\\Orvane\\Config\\Profiles\\Default.xml", c.profile);
  CDeviceProgram engine(kEngine, CommandWords::kDontRunControlApp);
  ASSERT_TRUE(engine.Started());
  EXPECT_TRUE(WaitUntil([&] { return LogHas(c.logged); }, 20000)) << LogText();
  ASSERT_TRUE(WaitUntil([] { return EngineWindow() != nullptr; }));
  ASSERT_TRUE(PostMessageW(EngineWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(engine.Wait(kStartTimeoutMs), std::optional<DWORD>(0));
  EXPECT_EQ(CountOf(LogText(), c.logged), 1u) << LogText();
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, CEngineRefusedProfileTest,
    ::testing::Values(
        RefusedProfileCase{"UnknownModule",
                           "<Profile name=\"Profile0\" filename=\"Default\" active=\"1\" enabled=\"1\"/>",
                           "<OVProfileConfig><PlugIns><Input><PlugIn id=\"NOSUCHINPUT\"/></Input>"
                           "<Output><PlugIn id=\"TESTOUTPUT\"/></Output></PlugIns><DataPaths><Path>"
                           "<Input><PlugIn id=\"NOSUCHINPUT\"/></Input><Output><PlugIn id=\"TESTOUTPUT\"/></Output>"
                           "</Path></DataPaths></OVProfileConfig>",
                           "Error  : Config: Profile \"Profile0\" names the unknown module \"NOSUCHINPUT\"."},
        RefusedProfileCase{"ParentFolder",
                           "<Profile name=\"Outside\" filename=\"..\\..\\Outside\" active=\"1\" enabled=\"1\"/>", "",
                           "Error  : Config: Profile \"Outside\" refused: its file name \"..\\..\\Outside\" is not "
                           "a plain file name."},
        RefusedProfileCase{"Separator", "<Profile name=\"Sub\" filename=\"Sub/Default\" active=\"1\" enabled=\"1\"/>",
                           "",
                           "Error  : Config: Profile \"Sub\" refused: its file name \"Sub/Default\" is not a plain "
                           "file name."},
        RefusedProfileCase{"Drive", "<Profile name=\"Drive\" filename=\"C:Default\" active=\"1\" enabled=\"1\"/>", "",
                           "Error  : Config: Profile \"Drive\" refused: its file name \"C:Default\" is not a plain "
                           "file name."},
        RefusedProfileCase{"ControlCharacter",
                           "<Profile name=\"Tab\" filename=\"De&#9;fault\" active=\"1\" enabled=\"1\"/>", "",
                           "Error  : Config: Profile \"Tab\" refused: its file name \"De?fault\" is not a plain file "
                           "name."}),
    [](const ::testing::TestParamInfo<RefusedProfileCase>& refused) { return std::string(refused.param.name); });

}  // namespace
