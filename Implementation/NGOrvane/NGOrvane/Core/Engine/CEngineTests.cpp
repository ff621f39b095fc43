// CEngine with a fake configuration manager and the real plug-in manager and data paths
// (the test plug-ins of the device): status and reason, their announcement, enabling,
// the capture-mode requests, the data log line and the desktop auto-start.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CDataPathManager.h"
#include "CEngine.h"
#include "CRouter.h"
#include "CXmlNode.h"
#include "FileNames.h"
#include "Files/PlatformFiles.h"
#include "IDataIteratorEngine.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "TestPlugInsClient.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"
#include "WindowNames.h"

namespace {

using StatusPair = std::pair<OrvaneState, OrvaneStateReasonCode>;
using RegistryNames::kLogKey;

// Records the calls that act on the configuration as text, arguments included, so a test can
// compare their order. Plain queries answer from the public fields, which a test sets beforehand,
// and leave no record.
class CFakeConfig final : public IEngineConfig {
public:
  uint32_t Init() override { return Add("Init"); }
  uint32_t Deinit() override { return Add("Deinit"); }
  uint32_t StartConfigWatcher() override { return Add("StartConfigWatcher"); }
  uint32_t StopFolderWatcher() override { return Add("StopFolderWatcher"); }
  uint32_t ApplyConfiguration() override {
    Add("ApplyConfiguration");
    return ApplyResult;
  }
  uint32_t LoadProfileForForeground() override { return Add("LoadProfileForForeground"); }
  // Behaves as the manager does for the status: persisted requests clear the API flag.
  uint32_t SetEnabled(uint32_t enable, uint32_t persist) override {
    Add("SetEnabled(" + std::to_string(enable) + "," + std::to_string(persist) + ")");
    if (persist != 0) {
      DisabledViaApi = false;
    } else if (enable == 0 && Enabled) {
      DisabledViaApi = true;
    }
    // Comes after the flag is worked out, because the test above needs the value from before this
    // request.
    Enabled = enable != 0;
    return 0;
  }
  void SetAutoProfileSwitching(uint32_t on) override { Add("SetAutoProfileSwitching(" + std::to_string(on) + ")"); }
  uint32_t GetAutoProfileSwitching() override { return AutoSwitching; }
  uint32_t GetDesktopAutoStart(WCHAR* path, size_t chars) override {
    // Cuts a long path to the buffer and terminates it, so the engine gets a complete string
    // whatever a test puts in the field.
    lstrcpynW(path, AutoStartPath.c_str(), static_cast<int>(chars));
    return DesktopAutoStart;
  }
  uint32_t UpdateDefinition(int32_t index) override { return Add("UpdateDefinition(" + std::to_string(index) + ")"); }
  uint32_t BuildDefinition() override { return Add("BuildDefinition"); }
  uint32_t SaveOrRecoverConfiguration(uint32_t, uint32_t) override { return Add("SaveOrRecoverConfiguration"); }
  uint32_t GetCaptureModeDefault() override { return 0; }
  bool HasMainDocument() override { return HasMain; }
  bool HasProfileDocument() override { return HasProfile; }
  uint32_t IsEnabled() override { return Enabled ? 1 : 0; }
  bool IsDisabledViaApi() override { return DisabledViaApi; }
  uint32_t FindAutoStartAppWindow() override { return 0; }
  uint32_t IsAutoStartAppForeground() override { return 0; }
  uint32_t GetProfileName(WCHAR* buffer, size_t chars) override {
    lstrcpynW(buffer, ProfileName.c_str(), static_cast<int>(chars));
    return 1;
  }
  void OnConfigFileChanged(const WCHAR*) override { Add("OnConfigFileChanged"); }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_calls;
  }

  bool HasMain = true, HasProfile = true, Enabled = true, DisabledViaApi = false;
  uint32_t ApplyResult = 0, AutoSwitching = 0, DesktopAutoStart = 0;
  std::u16string AutoStartPath;
  std::u16string ProfileName = u"Profile0";

private:
  // Answers 0 so that an override can record its call and report success in one expression.
  uint32_t Add(std::string call) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back(std::move(call));
    return 0;
  }
  std::mutex m_lock;
  std::vector<std::string> m_calls;
};

// Turns each document into text during the call. The document that OnStatusChanged passes is a
// local of that method, so keeping the pointer for later would leave it dangling.
class CFakeServer final : public IEngineApiServer {
public:
  void Start() override {}
  void Stop() override {}
  void Notify(uint32_t kind, CXmlNode* document, HWND) override {
    std::string text(static_cast<size_t>(document->GetStringLength(1)), '\0');
    document->ToString(text.data(), static_cast<int32_t>(text.size()));
    // Cuts the text at its first terminator, as the buffer may be longer than what was written.
    // Left-over zero characters would make the comparison with the expected strings fail.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    std::lock_guard<std::mutex> hold(m_lock);
    m_notes.push_back(std::to_string(kind) + " " + text);
  }
  uint32_t GetAssociatedProfile(WCHAR*, uint32_t*) override { return 0; }
  std::vector<std::string> Notes() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_notes;
  }

private:
  std::mutex m_lock;
  std::vector<std::string> m_notes;
};

class CFakeHomeScreen final : public IHomeScreenStatus {
public:
  void SetStatus(uint32_t status, const WCHAR* folder) override {
    std::lock_guard<std::mutex> hold(m_lock);
    // A test compares number and folder together, for example "2 \\Program Files\\Orvane" after a
    // change to Disabled.
    m_states.push_back(std::to_string(status) + " " + Platform::ToUtf8(folder));
  }
  std::vector<std::string> States() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_states;
  }

private:
  std::mutex m_lock;
  std::vector<std::string> m_states;
};

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

class CEngineTest : public Platform::Testing::CDeviceTest {
protected:
  // Prepares the registry, the log files and the window before the engine starts, and hands over
  // the window, server and home-screen item before Init, so that they are in place for whatever
  // Init reports.
  void SetUp() override {
    Platform::SetProgramDevicePath(FileNames::kEngineProgramPath);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLogKey, 0, nullptr, 0, 0, nullptr, &key, nullptr));
    const DWORD level = 4;
    RegSetValueExW(key, RegistryNames::kLogLevelValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level),
                   sizeof level);
    RegCloseKey(key);
    // Each test reads its own lines: the log starts empty (also its kept copy).
    for (const WCHAR* path : {u"\\Temp\\OVLog.txt", u"\\Temp\\OVLog.bak", u"\\OVLog.txt", u"\\OVLog.bak"}) {
      DeleteFileW(path);
    }
    // A window class stays registered for the life of the process, and registering the same name
    // again fails. The flag therefore has to outlast the single test, while the fixture object is
    // made anew for each one.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = PlainProc;
      windowClass.lpszClassName = u"EngineTestWindow";
      ASSERT_NE(RegisterClassW(&windowClass), 0);
      registered = true;
    }
    m_window = CreateWindowExW(0, u"EngineTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    m_engine.SetMainWindow(m_window);
    m_engine.SetApiServer(&m_server);
    m_engine.SetHomeScreenItem(&m_home);
    ASSERT_EQ(m_engine.Init(), 0u);
    // Shows that Init has called the factory given to m_engine. The tests use m_config without
    // checking it.
    ASSERT_NE(m_config, nullptr);
  }
  // SetClosing comes first, so a status change during Deinit is logged but no longer announced. A
  // test may have closed or deinitialised the engine already, so both calls must bear being
  // repeated.
  void TearDown() override {
    m_engine.SetClosing();
    m_engine.Deinit();
    DestroyWindow(m_window);
    Posted();
    Platform::SetProgramDevicePath(u"");
  }

  // The engine messages posted to the main window since the last call, "number(wParam)".
  std::vector<std::string> Posted() {
    std::vector<std::string> posted;
    MSG message{};
    // Removes the window's other messages as well and drops them. Tests call this once before the
    // step they examine, to empty the queue of what the preparation posted.
    while (PeekMessageW(&message, m_window, 0, 0, PM_REMOVE)) {
      if (message.message >= kEngineMessageFirst && message.message <= kEngineMessageLast) {
        // Numbers count from WM_USER: a message WM_USER + 202 with wParam 1 reads "202(1)".
        posted.push_back(std::to_string(message.message - WM_USER) + "(" + std::to_string(message.wParam) + ")");
      }
    }
    return posted;
  }

  // Loads and starts a profile of the test plug-ins; the inputs come on.
  void StartPaths(const char* captureMode = "0") {
    const std::string text = std::string("<OVProfileConfig><CaptureMode>") + captureMode +
                             "</CaptureMode><PlugIns><Input><PlugIn id='TESTINPUT'/></Input>"
                             "<Output><PlugIn id='TESTOUTPUT'/></Output></PlugIns><DataPaths><Path>"
                             "<Input><PlugIn id='TESTINPUT'/></Input><Output><PlugIn id='TESTOUTPUT'/></Output>"
                             "</Path></DataPaths></OVProfileConfig>";
    ASSERT_EQ(m_profile.Parse(text.c_str()), 1);
    CDataPathManager* paths = m_engine.GetDataPathManager();
    ASSERT_NE(paths, nullptr);
    paths->LoadProfile(&m_profile);
    paths->Start();
    paths->ResumeInputs();
    // GetStatus looks at capture mode and inputs only in state 1; in any other state it answers
    // ProfileDisabled.
    ASSERT_EQ(paths->GetState(), 1u);
  }

  // Sends a request straight to the test input's router, to make the plug-in act as a device
  // would. Answers 1 when the router is not found, so a test expecting 0 also notices an input
  // that was not loaded.
  uint32_t InputRequest(const char* request) {
    CDataPathManager* paths = m_engine.GetDataPathManager();
    CRouter* router = paths->GetRouter(paths->FindRouter(ModuleIdFromText(TestPlugIns::kInputId)));
    TestPlugIns::Request document(request);
    return router != nullptr ? router->SetConfig(document.Node()) : 1u;
  }

  std::pair<OrvaneState, OrvaneStateReasonCode> Status() {
    // Starts from a reason that GetStatus does not set by itself, so a missing write to the output
    // would show up in the comparison.
    OrvaneStateReasonCode reason = OrvaneStateReasonCode::StoppedReason;
    const OrvaneState status = m_engine.GetStatus(&reason);
    return {status, reason};
  }

  // The whole log file as text.
  std::u16string LogText() {
    std::ifstream file(Platform::Testing::TestDevice().HostPath(u"\\Temp\\OVLog.txt"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::u16string all;
    // Skips the first two bytes, then joins pairs with the low byte first: 0x41 0x00 becomes 'A'.
    // The casts keep bytes from 0x80 up from being sign-extended into the high half, and the bound
    // leaves out an odd last byte. A missing or empty file gives an empty text.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      all.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return all;
  }

  // The log file's lines (without time stamps) that contain text.
  std::vector<std::u16string> LogLines(const std::u16string& text) {
    const std::u16string all = LogText();
    std::vector<std::u16string> lines;
    size_t start = 0;
    // Steps over both characters of the line end. A last line without one is not returned, so a
    // line still being written is not compared half finished.
    for (size_t end; (end = all.find(u"\r\n", start)) != std::u16string::npos; start = end + 2) {
      const std::u16string line = all.substr(start, end - start);
      // The time stamp is taken to end at the first space from index 11 on; earlier spaces belong
      // to it. Without such a space find gives npos, npos + 1 wraps to 0, and the whole line is
      // kept.
      if (line.find(text) != std::u16string::npos) lines.push_back(line.substr(line.find(u' ', 11) + 1));
    }
    return lines;
  }

  // Borrowed: the engine receives the owning pointer, so this one must not be used once the engine
  // has let its configuration manager go.
  CFakeConfig* m_config = nullptr;
  CFakeServer m_server;
  CFakeHomeScreen m_home;
  HWND m_window = nullptr;
  CXmlDocument m_profile;
  // Declared last so that it is destroyed first, while the server, the home-screen item and the
  // profile document it was given still exist. The factory writes m_config, which therefore has to
  // be initialised earlier.
  CEngine m_engine{[this](IConfigManagerHost&) {
    auto config = std::make_unique<CFakeConfig>();
    m_config = config.get();
    return std::unique_ptr<IEngineConfig>(std::move(config));
  }};
};

TEST_F(CEngineTest, StatusAndReasonFollowTheConfigurationThePathsAndTheDevices) {
  m_config->HasMain = false;
  EXPECT_EQ(Status(), StatusPair(OrvaneState::Idle, OrvaneStateReasonCode::Undefined)) << "no configuration yet";
  m_config->HasMain = true;
  m_config->HasProfile = false;
  EXPECT_EQ(Status(), StatusPair(OrvaneState::Idle, OrvaneStateReasonCode::Undefined)) << "no profile";
  m_config->HasProfile = true;
  // With a path manager missing the reason would be Undefined, so ProfileDisabled also shows that
  // Init has created one.
  EXPECT_EQ(Status(), StatusPair(OrvaneState::Idle, OrvaneStateReasonCode::ProfileDisabled)) << "paths stopped";

  StartPaths();
  EXPECT_EQ(Status(), StatusPair(OrvaneState::Ready, OrvaneStateReasonCode::ReadyReason));
  // The input reports that no device is left, then one again: announced each time.
  EXPECT_EQ(InputRequest("<Notify devices='0'/>"), 0u);
  EXPECT_EQ(Status(), StatusPair(OrvaneState::Idle, OrvaneStateReasonCode::NoInputDevices));
  // Status() is worked out anew and would be right without any announcement. The last status and
  // reason change only in OnStatusChanged, so these two checks prove that the input's report got
  // there.
  EXPECT_EQ(m_engine.GetLastStatus(), OrvaneState::Idle);
  EXPECT_EQ(m_engine.GetLastReason(), OrvaneStateReasonCode::NoInputDevices);
  EXPECT_EQ(InputRequest("<Notify devices='2'/>"), 0u);
  EXPECT_EQ(Status(), StatusPair(OrvaneState::Ready, OrvaneStateReasonCode::ReadyReason));
  EXPECT_EQ(m_engine.GetLastStatus(), OrvaneState::Ready);

  // Disabling without persisting is "via the application", persisting is "in config".
  m_engine.Disable(0);
  EXPECT_EQ(Status(), StatusPair(OrvaneState::Disabled, OrvaneStateReasonCode::DisabledViaApplication));
  m_engine.Enable(0);
  // The paths were not started again by the test, so Ready shows that disabling and enabling leave
  // them able to run.
  EXPECT_EQ(Status(), StatusPair(OrvaneState::Ready, OrvaneStateReasonCode::ReadyReason));
  m_engine.Disable(1);
  EXPECT_EQ(Status(), StatusPair(OrvaneState::Disabled, OrvaneStateReasonCode::DisabledInConfiguration));
  m_engine.Enable(1);
  // The list is compared whole: neither starting the paths nor asking for the status may call a
  // recording method of the configuration manager.
  EXPECT_EQ(m_config->Calls(), (std::vector<std::string>{"Init", "SetEnabled(0,0)", "SetEnabled(1,0)",
                                                         "SetEnabled(0,1)", "SetEnabled(1,1)"}));

  EXPECT_EQ(m_engine.GetStatus(nullptr), OrvaneState::Ready);
  EXPECT_EQ(LogLines(u"GetStatus returned").back(), u"Message: GetStatus returned : Ready")
      << "asked without a reason, no reason text";
  // The first query ran without a main document. Its reason was Undefined, which has no text of
  // its own and is logged as Unknown.
  EXPECT_EQ(LogLines(u"GetStatus returned").front(), u"Message: GetStatus returned : Idle Reason code : Unknown");
}

// The input is active here, so in mode 0 the answer would be Ready. In mode 1 the announced
// NoEmptyFields comes back instead, with Idle.
TEST_F(CEngineTest, CaptureModeOneAnswersTheLastAnnouncedReason) {
  StartPaths("1");
  m_engine.OnStatusChanged(OrvaneState::Idle, OrvaneStateReasonCode::NoEmptyFields);
  EXPECT_EQ(Status(), StatusPair(OrvaneState::Idle, OrvaneStateReasonCode::NoEmptyFields));
}

// Three calls, the second a repeat of the first: two notifications, three home-screen updates and
// two Ready lines in the log. The first counts as a change because the engine does not start out
// with Ready and Undefined as its last pair.
TEST_F(CEngineTest, ChangesAreAnnouncedOnceAndLoggedEveryTime) {
  m_engine.OnStatusChanged(OrvaneState::Ready, OrvaneStateReasonCode::Undefined);
  m_engine.OnStatusChanged(OrvaneState::Ready, OrvaneStateReasonCode::Undefined);
  m_engine.OnStatusChanged(OrvaneState::Disabled, OrvaneStateReasonCode::DisabledInConfiguration);
  EXPECT_EQ(m_server.Notes(), (std::vector<std::string>{"0 <status currentstatus='1'/>",
                                                        "0 <status currentstatus='2' reasoncode='7'/>"}));
  EXPECT_EQ(LogLines(u"Orvane status changed to : Ready").size(), 2u);
  EXPECT_EQ(m_home.States(), (std::vector<std::string>{"1 \\Program Files\\Orvane", "1 \\Program Files\\Orvane",
                                                       "2 \\Program Files\\Orvane"}));

  // While closing: logged, not announced.
  m_engine.SetClosing();
  m_engine.OnStatusChanged(OrvaneState::Idle, OrvaneStateReasonCode::NoInputDevices);
  EXPECT_EQ(m_server.Notes().size(), 2u);
  EXPECT_EQ(LogLines(u"Orvane status changed to : Idle").size(), 1u);
}

// The log is checked as well as the clients, since OnStatusChanged has to return before its log
// line and not merely skip the announcement.
TEST_F(CEngineTest, ABuildConfigRunAnnouncesAndLogsNothing) {
  m_engine.SetBuildConfigRun(true);
  m_engine.OnStatusChanged(OrvaneState::Ready, OrvaneStateReasonCode::ReadyReason);
  EXPECT_TRUE(m_server.Notes().empty());
  EXPECT_TRUE(m_home.States().empty());
  EXPECT_TRUE(LogLines(u"Orvane status changed").empty());
}

TEST_F(CEngineTest, ConfigurationChangesPostTheAutoSwitchingAndReadTheAutoStart) {
  // A result of 1 from ApplyConfiguration is handed back by OnConfigChanged and nothing is posted.
  // With 0 the engine posts the auto-switching value and takes over the auto-start path.
  m_config->ApplyResult = 1;
  m_config->AutoSwitching = 1;
  EXPECT_EQ(m_engine.OnConfigChanged(), 1u);
  EXPECT_TRUE(Posted().empty()) << "nothing changed";
  m_config->ApplyResult = 0;
  m_config->DesktopAutoStart = 0;
  m_config->AutoStartPath = u"\\Program Files\\Orvane\\OVDemo.exe";
  EXPECT_EQ(m_engine.OnConfigChanged(), 0u);
  // The wParam is the AutoSwitching value set above.
  EXPECT_EQ(Posted(), (std::vector<std::string>{"202(1)"}));
  EXPECT_FALSE(m_engine.IsDesktopAutoStartOn());
  WCHAR path[MAX_PATH];
  m_engine.GetAutoStartAppPath(path, MAX_PATH);
  EXPECT_EQ(std::u16string(path), m_config->AutoStartPath);
  EXPECT_EQ(LogLines(u"Orvane Configuration").size(), 2u);

  m_engine.SetAutoProfileSwitching(1);
  m_engine.SetAutoProfileSwitching(1);
  m_engine.SetAutoProfileSwitching(0);
  const auto calls = m_config->Calls();
  // Compares just the last two recorded calls, so what OnConfigChanged called earlier does not
  // matter here.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"SetAutoProfileSwitching(1)", "SetAutoProfileSwitching(0)"}));
}

TEST_F(CEngineTest, CaptureModeRequestsPostTheirMessages) {
  StartPaths("1");
  // Empties the queue of anything posted while the paths started, so the list below holds the
  // three requests' messages alone.
  Posted();
  m_engine.SuspendAfterScan();
  m_engine.RequestEmptyFieldCheck();
  m_engine.RequestTriggerCheck();  // not mode 2
  // In mode 1 the suspend request posts 213 and the empty-field check 215, while the trigger check
  // posts nothing.
  EXPECT_EQ(Posted(), (std::vector<std::string>{"213(0)", "215(0)"}));
  m_engine.SuspendInputs();
  EXPECT_FALSE(m_engine.GetDataPathManager()->AreInputsEnabled());
  // Switching off through the engine also announces NoEmptyFields, which GetStatus then answers as
  // the reason in mode 1.
  EXPECT_EQ(m_engine.GetLastReason(), OrvaneStateReasonCode::NoEmptyFields);
  m_engine.ResumeInputs();
  EXPECT_TRUE(m_engine.GetDataPathManager()->AreInputsEnabled());

  // Mode 0: the check only switches inputs that are off back on.
  m_engine.GetDataPathManager()->Stop();
  m_engine.GetDataPathManager()->Unload();
  StartPaths("2");
  Posted();
  m_engine.RequestTriggerCheck();
  m_engine.SuspendAfterScan();
  // In mode 2 the roles are exchanged: the trigger check posts 215 and the suspend request
  // nothing.
  EXPECT_EQ(Posted(), (std::vector<std::string>{"215(0)"}));
  // Goes to the path manager directly, so the inputs are off without the engine's own
  // SuspendInputs having run. The check then posts 214 to bring them back.
  m_engine.GetDataPathManager()->SuspendInputs();
  m_engine.RequestEmptyFieldCheck();
  EXPECT_EQ(Posted(), (std::vector<std::string>{"214(0)"}));
}

// Takes the timer through three cases: empty field with inputs on, empty field with inputs off,
// and filled field with inputs on. The last two each post one message and the first none.
TEST_F(CEngineTest, TheEmptyFieldTimerFindsAnEmptyEditInFront) {
  StartPaths("1");
  HWND application =
      CreateWindowExW(0, u"EngineTestWindow", u"App", WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  HWND edit =
      CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 0, 0, 40, 10, application, nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  // The search starts from the window in front, so without this the edit control would not be
  // looked at.
  ASSERT_TRUE(SetForegroundWindow(application));
  Posted();
  // Inputs on and an empty field in front: nothing but the re-armed timer.
  m_engine.OnEmptyFieldTimer();
  EXPECT_TRUE(Posted().empty());
  // Inputs off: the field is clicked and the inputs come back on.
  m_engine.GetDataPathManager()->SuspendInputs();
  m_engine.OnEmptyFieldTimer();
  EXPECT_EQ(Posted(), (std::vector<std::string>{"214(0)"}));
  // No empty field: in mode 1 with the inputs on, they go off.
  SetWindowTextW(edit, u"typed");
  m_engine.GetDataPathManager()->ResumeInputs();
  m_engine.OnEmptyFieldTimer();
  EXPECT_EQ(Posted(), (std::vector<std::string>{"213(0)"}));
  // Destroys the edit control too, as it is a child of this window.
  DestroyWindow(application);
}

TEST_F(CEngineTest, TheDataLogLineShowsHeaderAndControlCharacters) {
  // Control characters are logged as a caret and the character 64 places higher: carriage return
  // is 13, so 77 or ^M, and tab is 9, so 73 or ^I. The four characters therefore appear as a^Mb^I.
  const char16_t data[] = u"a\rb\t";
  DataPacket packet;
  packet.Source = 0;
  packet.Device = 1;
  packet.Codec = 3;
  packet.DataPath = 2;
  packet.DataPathIndex = 1;
  // Counts characters without the terminator. PacketEncoding is not set here, and the expected
  // line shows its default of 1.
  packet.DataLength = 4;
  packet.Data = data;
  m_engine.LogDataPacket(&packet);
  EXPECT_NE(LogText().find(u"Data   : \tSource:0\r\n\tDevice:1\r\n\tCodec:3\r\n\tPacket Encoding:1\r\n\tData Path:2"
                           u"\r\n\tData Path Index:1\r\n\tControl COde:0\r\n\tData Length:4, a^Mb^I\r\n"),
            std::u16string::npos);
  // Card data is masked but for its last four characters.
  const char card[] = "1234567890";
  packet.Source = SourceMSR;
  // With encoding 0 the data is read as single bytes, so the char array and a length of 10 belong
  // together. Ten characters less the last four leave six stars before 7890.
  packet.PacketEncoding = 0;
  packet.DataLength = 10;
  packet.Data = card;
  m_engine.LogDataPacket(&packet);
  EXPECT_NE(LogText().find(u"\tSource:2\r\n"), std::u16string::npos);
  EXPECT_NE(LogText().find(u"Data Length:10, ******7890\r\n"), std::u16string::npos);
}

// An answer of 1 means that the packet is dropped, 0 that it goes on. Dropping needs auto-start
// on, the Settings panel in front, an existing application file, and the panel still in front
// after the attempt.
TEST_F(CEngineTest, DesktopAutoStartDropsThePacketOnlyWhenTheSettingsPanelStaysInFront) {
  m_engine.SetAutoStartTiming(1, 1, 3);
  EXPECT_EQ(m_engine.CheckDesktopAutoStart(), 0u) << "auto-start off";
  // On, with an application that cannot be started, while the Settings panel is in front.
  WNDCLASSW panelClass{};
  panelClass.lpfnWndProc = PlainProc;
  panelClass.lpszClassName = WindowNames::kControlPanelClass;
  RegisterClassW(&panelClass);
  HWND panel = CreateWindowExW(0, WindowNames::kControlPanelClass, WindowNames::kControlPanelTitle, WS_VISIBLE, 0, 0,
                               50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(SetForegroundWindow(panel));
  // An empty file exists but cannot run, so the start is attempted and fails, and nothing takes
  // the front from the panel.
  HANDLE file = CreateFileW(u"\\Temp\\NotAProgram.exe", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  m_config->ApplyResult = 0;
  m_config->DesktopAutoStart = 1;
  m_config->AutoStartPath = u"\\Temp\\NotAProgram.exe";
  // The engine takes over the auto-start settings in this call. Changing the fake's fields alone
  // has no effect, so the call is repeated after each change below.
  m_engine.OnConfigChanged();
  EXPECT_EQ(m_engine.CheckDesktopAutoStart(), 1u);
  // The application's file missing: nothing is started and the packet goes on.
  m_config->AutoStartPath = u"\\Temp\\Missing.exe";
  m_engine.OnConfigChanged();
  EXPECT_EQ(m_engine.CheckDesktopAutoStart(), 0u);
  // Another window in front: no auto-start at all.
  m_config->AutoStartPath = u"\\Temp\\NotAProgram.exe";
  m_engine.OnConfigChanged();
  // The file exists again, so the window in front is the one thing that differs from the case that
  // dropped the packet.
  HWND other =
      CreateWindowExW(0, u"EngineTestWindow", u"Other", WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(SetForegroundWindow(other));
  EXPECT_EQ(m_engine.CheckDesktopAutoStart(), 0u);
  DestroyWindow(other);
  DestroyWindow(panel);
}

TEST_F(CEngineTest, DeviceReportsPacketsAndStatusQueriesMeetOnSeveralThreads) {
  StartPaths();
  const size_t before = m_server.Notes().size();
  // The input reports devices and sends packets on its own thread while another thread
  // asks for the status, as the control API's command thread does.
  std::thread query([this] {
    for (int i = 0; i < 200; ++i) m_engine.GetStatus(nullptr);
  });
  // Even numbers report Ready and odd ones Idle, so each report differs from the one before. With
  // only this thread reporting, the number of announcements can be foretold exactly.
  std::thread reports([this] {
    for (int i = 0; i < 200; ++i) {
      m_engine.OnStatusChanged(i % 2 == 0 ? OrvaneState::Ready : OrvaneState::Idle,
                               i % 2 == 0 ? OrvaneStateReasonCode::ReadyReason : OrvaneStateReasonCode::NoInputDevices);
    }
  });
  // These checks must not leave the test early: destroying a std::thread that has not been joined
  // ends the process.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(InputRequest("<Send data='abc' async='1'/>"), 0u);
  EXPECT_EQ(InputRequest("<Wait/>"), 0u);
  query.join();
  reports.join();
  // All 200 count only if report 0, Ready with ReadyReason, is itself a change and the packets
  // sent meanwhile announce nothing. Report 199 is odd, which makes Idle the final status.
  EXPECT_EQ(m_server.Notes().size(), before + 200) << "every change announced once";
  EXPECT_EQ(m_engine.GetLastStatus(), OrvaneState::Idle);
}

TEST_F(CEngineTest, TheOutputMacrosReadTheEngineWhileItIsInitialised) {
  StartPaths();
  IDataIteratorEngine* macros = GetDataIteratorEngine();
  ASSERT_EQ(macros, &m_engine);
  m_config->ProfileName = u"Warehouse";
  WCHAR name[8];
  ASSERT_TRUE(macros->GetProfileName(name, 8));
  // Eight characters of buffer hold seven of the nine in the name, plus the terminator.
  EXPECT_EQ(std::u16string(name), u"Warehou") << "cut to the buffer, terminated";
  EXPECT_EQ(macros->GetQueueStepValue(0), 0u) << "no queue step";
  EXPECT_EQ(macros->GetQueueStepValue(9), 0u) << "no such path";
  // Deinit withdraws the engine from the macros, so code that asks later gets null. The calls made
  // directly on the engine afterwards must still answer, without its managers.
  m_engine.Deinit();
  EXPECT_EQ(GetDataIteratorEngine(), nullptr);
  EXPECT_FALSE(m_engine.GetProfileName(name, 8));
  EXPECT_EQ(m_engine.GetQueueStepValue(0), 0u);
}

// With an empty factory there is no configuration manager. The forwarding calls then answer 1, the
// same value as a failure, and GetStatus passes over its checks and stays at Idle.
TEST_F(CEngineTest, ForwardersAnswerOneWithoutAConfigurationManager) {
  CEngine bare{nullptr};
  bare.Init();
  EXPECT_EQ(bare.Enable(1), 1u);
  EXPECT_EQ(bare.Disable(1), 1u);
  EXPECT_EQ(bare.LoadProfileForForeground(), 1u);
  EXPECT_EQ(bare.StartConfigWatcher(), 1u);
  EXPECT_EQ(bare.OnConfigChanged(), 1u);
  EXPECT_EQ(bare.GetStatus(nullptr), OrvaneState::Idle);
  bare.Deinit();
  // The fixture's engine still reaches its own manager after a second engine was started and ended
  // beside it.
  EXPECT_EQ(m_engine.UpdateDefinition(4), 0u);
  EXPECT_EQ(m_config->Calls().back(), "UpdateDefinition(4)");
}

}  // namespace
