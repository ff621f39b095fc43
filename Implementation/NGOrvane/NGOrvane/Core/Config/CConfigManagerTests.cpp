// The configuration manager on a throw-away device with the real test plug-ins: default
// files written when they are missing, the profile chosen for the application in front,
// unusable profile names and files, the chosen profile reaching the data paths, and
// reads from other threads while the main thread replaces the documents.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CConfigManager.h"
#include "CDataPathManager.h"
#include "CPlugInManager.h"
#include "CXmlNode.h"
#include "DataPathFakes.h"
#include "FileNames.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "TestPlugInsClient.h"
#include "Testing/DeviceFixture.h"
#include "Testing/WaitUntil.h"
#include "Text/PlatformText.h"
#include "Windows/PlatformWindows.h"

namespace {

using DataPathTesting::CFakeEngine;

// Drives a real CConfigManager, with real data paths and plug-ins, through files on the test
// device and checks its choices, its saved files, its log and the state of the paths. The fixture
// builds the parts in SetUp and releases them in a fixed order in TearDown. The manager's calls to
// its host land in this fake, which records log lines and status changes under a lock and counts
// requests without acting on them. Many tests write a profile, apply a main document, call
// LoadProfileForForeground and read back the results, with the API binding set through the fake.
class CFakeConfigHost final : public IConfigManagerHost {
public:
  // Stored as the level, a space and the text in UTF-8, and Count compares whole lines: level 1
  // with "Invalid Orvane configuration." is found as "1 Invalid Orvane configuration.".
  void Log(uint32_t level, const WCHAR* text) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_logs.push_back(std::to_string(level) + " " + Platform::ToUtf8(text));
  }
  void OnStatusChanged(OrvaneState status, OrvaneStateReasonCode reason) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_statuses.emplace_back(status, reason);
  }
  void RequestConfigApply() override { ++ApplyRequests; }
  void RequestProfileSelection() override { ++SelectRequests; }
  bool RequestDefinitionBuild() override { return false; }
  // Serves the two calls of ChooseProfileFor: without a buffer it reports the size, terminator
  // included, so "P2" needs 3; with a buffer it copies only if the given size suffices. No binding
  // returns 0.
  uint32_t GetAssociatedProfile(WCHAR* buffer, uint32_t* size) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_binding || size == nullptr) return 0;
    const uint32_t needed = static_cast<uint32_t>(m_binding->size() + 1);
    if (buffer == nullptr) {
      *size = needed;
      return 1;
    }
    if (*size < needed) return 0;
    std::copy(m_binding->begin(), m_binding->end(), buffer);
    buffer[m_binding->size()] = 0;
    return 1;
  }
  CDataPathManager* GetDataPathManager() override { return Paths; }
  // Any module counts as present, so the manager logs an unknown module here only for an
  // identifier it cannot read.
  bool HasPlugInModule(const ModuleId&) override { return true; }
  IServiceModule* GetLogger() override { return nullptr; }
  IServiceModule* GetFeedbackModule() override { return nullptr; }
  bool IsBuildConfigRun() override { return false; }
  void EndBuildConfigRun() override {}
  void GetAutoStartAppPath(WCHAR* buffer, size_t bufferChars) override { StringCchCopyW(buffer, bufferChars, u""); }
  void SetAutoStartAppWindow(HWND) override {}
  HWND GetAutoStartAppWindow() override { return nullptr; }
  bool IsDesktopAutoStartOn() override { return false; }
  void SetDesktopAutoStartTriggers(const DesktopAutoStartTriggers&) override {}
  DesktopAutoStartTriggers GetDesktopAutoStartTriggers() override { return {}; }

  void Bind(std::optional<std::u16string> text) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_binding = std::move(text);
  }
  size_t Count(const std::string& line) {
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<size_t>(std::count(m_logs.begin(), m_logs.end(), line));
  }
  std::vector<std::pair<OrvaneState, OrvaneStateReasonCode>> Statuses() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_statuses;
  }

  CDataPathManager* Paths = nullptr;
  std::atomic<int> ApplyRequests{0};
  std::atomic<int> SelectRequests{0};

private:
  std::mutex m_lock;
  std::vector<std::string> m_logs;
  std::vector<std::pair<OrvaneState, OrvaneStateReasonCode>> m_statuses;
  // An empty optional means no binding, which differs from a binding to an empty text.
  std::optional<std::u16string> m_binding;
};

// A profile of the test plug-ins: TESTINPUT -> TESTPROCESS (prefix) -> TESTOUTPUT.
std::string TestProfile(const char* prefix = "P:") {
  // The prefix lands in a single-quoted attribute, so it must not contain a single quote or markup
  // characters. Sending "abc" through this path with "P:" delivers "P:abc", which is how the tests
  // tell two versions of the file apart.
  return std::string(
             "<OVProfileConfig><PlugIns><Input><PlugIn id='TESTINPUT'/></Input>"
             "<Output><PlugIn id='TESTOUTPUT'/></Output><Process><PlugIn id='TESTPROCESS'/></Process></PlugIns>"
             "<DataPaths><Path><Input><PlugIn id='TESTINPUT'/></Input><Queue><Enabled>0</Enabled></Queue>"
             "<Process><PlugIn id='TESTPROCESS' prefix='") +
         prefix + "'/></Process><Output><PlugIn id='TESTOUTPUT'/></Output></Path></DataPaths></OVProfileConfig>";
}

// Main document: the profiles of the choice table; switching on or off.
std::string ChoiceConfig(int autoSwitching, bool withActive = true) {
  // app.exe stands under P1 and, in capitals, under P2; titled.exe needs the title Main; P3 holds
  // a title without a name and a program as bare text. P4 lists no application, so it is reached
  // through its active attribute or a binding.
  return std::string(
             "<OVConfig><Profiles>"
             "<Profile name='P1' filename='One'><Applications>"
             "<Application><Name>app.exe</Name></Application></Applications></Profile>"
             "<Profile name='P2' filename='Two'><Applications>"
             "<Application><Name>APP.EXE</Name></Application>"
             "<Application><Name>titled.exe</Name><Titles><Title>Main</Title></Titles></Application>"
             "</Applications></Profile>"
             "<Profile name='P3' filename='Three' enabled='0'><Applications>"
             "<Application><Titles><Title>Any Title</Title></Titles></Application>"
             "<Application>plain.exe</Application></Applications></Profile>"
             "<Profile name='P4' filename='Four' active='") +
         (withActive ? "1" : "0") + "'/></Profiles><AutoProfileSwitching>" + std::to_string(autoSwitching) +
         "</AutoProfileSwitching></OVConfig>";
}

// Sets (text or number) or, with neither, deletes a value under HKLM.
void SetRegistry(const char16_t* key, const char16_t* name, std::optional<std::u16string> text,
                 std::optional<DWORD> number = std::nullopt) {
  // The key is created when absent, so a value can be set or deleted without preparing it. A
  // failing ASSERT returns from this helper only, not from the test that called it.
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr),
            static_cast<LONG>(ERROR_SUCCESS));
  if (text) {
    // The size is in bytes and includes the terminator: "SERIAL" gives (6 + 1) * 2 = 14.
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                   static_cast<DWORD>((text->size() + 1) * sizeof(char16_t)));
  } else if (number) {
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*number), sizeof(DWORD));
  } else {
    // The result is ignored, since a value that is not there is already the wanted state.
    RegDeleteValueW(handle, name);
  }
  RegCloseKey(handle);
}

class CConfigManagerTest : public Platform::Testing::CDeviceTest {
protected:
  // Each test starts without a Config folder. The factory, the host's pointer to the paths and the
  // retry delays are set before the manager is initialised; with delays of 5 ms, six attempts on
  // an empty profile file cost about 30 ms.
  void SetUp() override {
    Platform::SetProgramDevicePath(FileNames::kEngineProgramPath);
    std::filesystem::remove_all(Host(u"\\Program Files\\Orvane\\Config"));
    m_plugIns.Init(0);
    m_engine.Factory = [this](const ModuleId& id) { return m_plugIns.GetPlugIn(&id); };
    m_host.Paths = &m_paths;
    m_config.SetRetryDelays(5, 5);
    m_config.Init();
  }
  void TearDown() override {
    m_paths.Unload();  // the Routers go before the profile document and the modules
    m_config.Deinit();
    m_plugIns.Release();
    Platform::SetProgramDevicePath(u"");
  }

  static std::string Host(const std::u16string& devicePath) {
    return Platform::Testing::TestDevice().HostPath(devicePath);
  }
  static std::string ConfigFile(const std::string& name) {
    return Host(u"\\Program Files\\Orvane\\Config\\" + Platform::ToUtf16(name));
  }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // when Write returns; an existing file is truncated.
  static void Write(const std::string& name, const std::string& text) {
    const std::string path = ConfigFile(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A missing file gives nullopt and an empty one an empty string, so tests can tell the two
  // apart.
  static std::optional<std::string> Read(const std::string& name) {
    std::ifstream file(ConfigFile(name), std::ios::binary);
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Writes the main file and applies it.
  uint32_t Apply(const std::string& mainXml) {
    Write("OVConfig.xml", mainXml);
    // The result is 0 when the document was taken over; a missing or malformed file gives 1.
    return m_config.ApplyConfiguration();
  }
  std::u16string ProfileName() {
    WCHAR name[kProfileNameChars] = {};
    m_config.GetProfileName(name, kProfileNameChars);
    return name;
  }
  std::u16string BaseName() {
    WCHAR name[kProfileNameChars] = {};
    m_config.GetProfileBaseName(name, kProfileNameChars);
    return name;
  }
  IPlugIn* Module(const char* id) {
    const ModuleId moduleId = ModuleIdFromText(id);
    return m_plugIns.GetPlugIn(&moduleId);
  }
  // The output is cleared first, so only the texts of this one send are returned. It is read
  // straight after the send, without a wait; the queue in TestProfile is switched off.
  std::vector<std::string> Delivered(const char* data) {
    TestPlugIns::SendRequest(Module(TestPlugIns::kOutputId), "<Clear/>");
    TestPlugIns::SendRequest(Module(TestPlugIns::kInputId), (std::string("<Send data='") + data + "'/>").c_str());
    return TestPlugIns::ReceivedTexts(Module(TestPlugIns::kOutputId));
  }

  CPlugInManager m_plugIns;
  CFakeEngine m_engine;
  CDataPathManager m_paths{m_engine};
  CFakeConfigHost m_host;
  CConfigManager m_config{m_host};
};

// Follows a first run in four calls: the first apply writes the main file and returns 1, the
// second reads it and returns 0; the first load writes Default.xml and returns 1, the second loads
// it and returns 0. The fake host only counts the requests made in between, so the test makes each
// call itself.
TEST_F(CConfigManagerTest, WritesTheDefaultFilesWhenTheyAreMissing) {
  EXPECT_EQ(m_config.ApplyConfiguration(), 1u);
  EXPECT_EQ(m_host.Count("1 Orvane configuration file does not exist."), 1u);
  EXPECT_EQ(m_host.Count("3 Saving Orvane default configuration is successful."), 1u);
  EXPECT_EQ(m_host.ApplyRequests.load(), 1) << "the apply is requested again";
  const auto main = Read("OVConfig.xml");
  ASSERT_TRUE(main.has_value());
  EXPECT_EQ(main->rfind("<?xml", 0), 0u);
  EXPECT_NE(main->find("<Profile name='Profile0' filename='Default' active='1' enabled='1'/>"), std::string::npos)
      << *main;
  EXPECT_NE(main->find("<Application><Name>pimg.exe</Name></Application><Application><Name>camera.exe</Name>"),
            std::string::npos);
  EXPECT_NE(main->find("<AutoProfileSwitching>1</AutoProfileSwitching>"), std::string::npos);
  EXPECT_NE(main->find("<AutoStartApp>\\Program Files\\Orvane\\OVDemo.exe</AutoStartApp>"), std::string::npos);
  // The opening tag of DesktopAutoStart has 18 characters, so the right side is the position of
  // the Enabled inside it. An Enabled element anywhere earlier would make the left side smaller.
  EXPECT_EQ(main->find("<Enabled>"), main->find("<DesktopAutoStart><Enabled>") + 18) << "no engine Enabled element";

  // The written file applies; the definition file is made on the first apply.
  EXPECT_EQ(m_config.ApplyConfiguration(), 0u);
  EXPECT_EQ(m_host.SelectRequests.load(), 1);
  EXPECT_TRUE(Read("OVConfigDfn.xml").has_value());
  EXPECT_EQ(m_config.IsEnabled(), 1u);

  // No profile matches: Default.xml is written, and used once the watcher reports it.
  EXPECT_EQ(m_config.LoadProfileForForeground(), 1u);
  EXPECT_EQ(m_host.Count("1 Config: File does not Exist. Writing default profile XML."), 1u);
  const auto profile = Read("Profiles/Default.xml");
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(
      *profile,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OVProfileConfig><PlugIns><Input><PlugIn id='SCANNER'/></Input>"
      "<Output><PlugIn id='KEYSTROKE'/></Output><Process/></PlugIns><DataPaths><Path><Input>"
      "<PlugIn id='SCANNER'/></Input><Process><PlugIn id='KLTPLUGIN'><Enabled>0</Enabled></PlugIn>"
      "<PlugIn id='PRFIXSUFIX'><Enabled>1</Enabled></PlugIn></Process><Output><PlugIn id='KEYSTROKE'/>"
      "</Output></Path></DataPaths></OVProfileConfig>");
  // Writing the default does not load it, but the choice is committed already, so the display name
  // is Profile0 while no document is held.
  EXPECT_FALSE(m_config.HasProfileDocument());
  EXPECT_EQ(ProfileName(), u"Profile0");
  EXPECT_EQ(m_config.LoadProfileForForeground(), 0u);
  EXPECT_TRUE(m_config.HasProfileDocument());
}

// Passes program, title and binding straight to ChooseProfileFor, so no window is needed and
// nothing is committed. The profile files need not exist: a listed profile yields its path without
// a look at the disk.
TEST_F(CConfigManagerTest, ChoosesTheProfileForTheApplicationInFront) {
  struct Case {
    int autoSwitching;
    bool active;
    const char16_t* exe;  // null: no window in front
    const char16_t* title;
    std::optional<std::u16string> binding;
    const char16_t* expected;  // file base name, empty for no profile
  };
  const Case cases[] = {
      {1, true, u"app.exe", u"", std::nullopt, u"Two"},  // the later profile naming it wins
      {1, true, u"titled.exe", u"Main", std::nullopt, u"Two"},
      {1, true, u"titled.exe", u"Other", std::nullopt, u"Default"},   // titles listed, none matches
      {1, true, u"other.exe", u"Any Title", std::nullopt, u"Three"},  // by title alone
      {1, true, u"plain.exe", u"", std::nullopt, u"Three"},           // named by its own text
      {1, true, u"unknown.exe", u"", std::nullopt, u"Default"},
      {1, true, u"unknown.exe", u"", u"p1", u"One"},  // the binding before the default
      {1, true, u"app.exe", u"", u"P1", u"Two"},      // a listing before the binding
      {1, true, nullptr, u"", std::nullopt, u"Default"},
      {0, true, u"app.exe", u"", std::nullopt, u"Four"},  // switching off: the active profile
      {0, true, u"app.exe", u"", u"P2", u"Two"},          // the binding before the active one
      {0, false, u"app.exe", u"", std::nullopt, u""},     // no active profile: none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::ToUtf8(c.exe != nullptr ? c.exe : u"(none)") + " auto=" + std::to_string(c.autoSwitching));
    ASSERT_EQ(Apply(ChoiceConfig(c.autoSwitching, c.active)), 0u);
    m_host.Bind(c.binding);
    ProfileChoice choice;
    m_config.ChooseProfileFor(c.exe, c.title, choice);
    const std::u16string expected =
        c.expected[0] == 0 ? u""
                           : u"\\Program Files\\Orvane\\Config\\Profiles\\" + std::u16string(c.expected) + u".xml";
    EXPECT_EQ(std::u16string(choice.Path), expected);
    if (c.expected[0] != 0) {
      EXPECT_EQ(std::u16string(choice.BaseName), c.expected);
    }
    // Apply anew for the next case.
    Write("OVConfig.xml", "<OVConfig><Profiles><Profile/></Profiles></OVConfig>");
    // Neighbouring cases often use the same main document; with a different one applied in
    // between, the next apply meets changed content.
    m_config.ApplyConfiguration();
  }
  m_host.Bind(std::nullopt);
  // The engine itself in front keeps the current profile: before any, the file ".xml".
  ASSERT_EQ(Apply(ChoiceConfig(1)), 0u);
  ProfileChoice choice;
  m_config.ChooseProfileFor(u"Orvane.exe", u"", choice);
  // The choices above were not committed, so the manager's base name is still empty and only the
  // extension remains.
  EXPECT_EQ(std::u16string(choice.Path), u"\\Program Files\\Orvane\\Config\\Profiles\\.xml");
}

TEST_F(CConfigManagerTest, TheForegroundApplicationIsFoundByItsProcess) {
  // P1 lists no applications and is passed over. The other entry needs both the program name,
  // which differs in case from the real file, and the window title.
  ASSERT_EQ(Apply("<OVConfig><Profiles><Profile name='P1' filename='One'/>"
                  "<Profile name='Text' filename='TextApp'><Applications><Application><Name>ovtextapp.exe</Name>"
                  "<Titles><Title>Text Application</Title></Titles></Application></Applications></Profile>"
                  "</Profiles></OVConfig>"),
            0u);
  Platform::Testing::CDeviceProgram app(u"\\Windows\\OVTextApp.exe", u"");
  ASSERT_TRUE(app.Started());
  HWND window = nullptr;
  // The program starts on its own time, so its window is polled for up to 15 seconds before it can
  // be brought to the front.
  Platform::Testing::WaitUntil(
      [&] {
        window = FindWindowW(u"OVTextApp", u"Text Application");
        return window != nullptr;
      },
      15000);
  ASSERT_NE(window, nullptr);
  SetForegroundWindow(window);
  WCHAR path[MAX_PATH] = {};
  m_config.ChooseProfile(path);
  EXPECT_EQ(std::u16string(path), u"\\Program Files\\Orvane\\Config\\Profiles\\TextApp.xml");
}

// Goes through three loads of one file: new content returns 0, the same content returns 1 and
// leaves the paths running, changed content returns 0 again. The prefix seen at the output shows
// which version the paths were built from.
TEST_F(CConfigManagerTest, LoadsTheChosenProfileIntoTheDataPaths) {
  Write("Profiles/Four.xml", TestProfile());
  ASSERT_EQ(Apply(ChoiceConfig(0)), 0u);
  EXPECT_EQ(m_config.LoadProfileForForeground(), 0u);
  EXPECT_EQ(
      m_host.Count("3 Config: Profile configuration to be loaded :\\Program Files\\Orvane\\Config\\Profiles\\Four.xml"),
      1u);
  EXPECT_EQ(m_host.Count("3 Config: Loading new profile configuration."), 1u);
  EXPECT_EQ(m_paths.GetState(), 1u);
  m_paths.ResumeInputs();
  EXPECT_EQ(Delivered("abc"), (std::vector<std::string>{"P:abc"}));
  EXPECT_EQ(ProfileName(), u"P4");
  EXPECT_EQ(BaseName(), u"Four");

  // Unchanged: nothing is reloaded and the paths keep running.
  EXPECT_EQ(m_config.LoadProfileForForeground(), 1u);
  EXPECT_EQ(m_host.Count("3 Config: No change in profile configuration."), 1u);
  EXPECT_EQ(m_paths.GetState(), 1u);

  // A changed file replaces the profile.
  Write("Profiles/Four.xml", TestProfile("Q:"));
  EXPECT_EQ(m_config.LoadProfileForForeground(), 0u);
  m_paths.ResumeInputs();
  EXPECT_EQ(Delivered("abc"), (std::vector<std::string>{"Q:abc"}));
}

TEST_F(CConfigManagerTest, AnUnusableProfileFileNeverReplacesTheGoodOne) {
  Write("Profiles/Four.xml", TestProfile());
  ASSERT_EQ(Apply(ChoiceConfig(0)), 0u);
  ASSERT_EQ(m_config.LoadProfileForForeground(), 0u);
  const std::string good = m_config.ProfileDocumentText();
  // The empty file is attempted six times, the next two have content and are given up after one
  // attempt, and the last parses but fails validation. In each case the file exists and is the
  // running profile's, so LoadProfileForForeground keeps the current document and writes nothing.
  const char* cases[] = {"", "<OVProfileConfig><PlugIns><Input>", "not xml at all", "<OVProfileConfig/>"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Write("Profiles/Four.xml", text);
    EXPECT_EQ(m_config.LoadProfileForForeground(), 1u);
    EXPECT_EQ(m_config.ProfileDocumentText(), good);
    EXPECT_EQ(m_paths.GetState(), 1u) << "the running profile stays";
    EXPECT_EQ(Read("Profiles/Four.xml"), std::optional<std::string>(text)) << "the file is left to its writer";
  }
  m_paths.ResumeInputs();
  EXPECT_EQ(Delivered("abc"), (std::vector<std::string>{"P:abc"}));
  EXPECT_EQ(m_host.Count("1 Config: File does not Exist. Writing default profile XML."), 0u);
}

TEST_F(CConfigManagerTest, AFailedLoadLogsTheParsersReasonOnTheNextLine) {
  // The parser counts columns from 0: the second line is 10 characters long, so the input ends at
  // column 10.
  EXPECT_EQ(Apply("<OVConfig>\n<Profiles>"), 1u);
  EXPECT_EQ(m_host.Count("1 Invalid Orvane configuration."), 1u);
  EXPECT_EQ(m_host.Count("1 Config: XML parser: no element found (code 3) at line 2, column 10."), 1u);

  Write("Profiles/Four.xml", TestProfile());
  ASSERT_EQ(Apply(ChoiceConfig(0)), 0u);
  // The unquoted value stops the parser at the character 1, which is column 11 counted from 0. The
  // file has content, so there is a single attempt and each message appears once; an empty file
  // would be attempted and logged six times.
  Write("Profiles/Four.xml", "<OVProfileConfig>\n<PlugIns a=1>");
  EXPECT_EQ(m_config.LoadProfileForForeground(), 1u);
  EXPECT_EQ(m_host.Count("1 Config: Invalid profile configuration XML. Possible file size 0 or invalid XML."), 1u);
  EXPECT_EQ(m_host.Count("1 Config: XML parser: not well-formed (invalid token) (code 4) at line 2, column 11."), 1u);
}

// No path can be formed from these names, so the active profile is passed over and, with switching
// off, the choice stays empty. No profile file is then read or written, which the walk over the
// device tree checks by finding no file or folder named after them.
TEST_F(CConfigManagerTest, AProfileNameThatLeavesTheProfilesFolderIsInvalid) {
  const char* names[] = {"..\\Escaped", "..\\..\\..\\Windows\\Escaped", "Sub\\Escaped", "C:Escaped", "\\Escaped"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Apply(std::string("<OVConfig><Profiles><Profile name='Bad' active='1' filename='") + name +
                    "'/></Profiles><AutoProfileSwitching>0</AutoProfileSwitching></OVConfig>"),
              0u);
    EXPECT_EQ(m_config.LoadProfileForForeground(), 1u);
    EXPECT_FALSE(m_config.HasProfileDocument());
    EXPECT_EQ(m_paths.GetPathCount(), 0u);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Host(u"\\"))) {
      EXPECT_EQ(entry.path().filename().string().find("Escaped"), std::string::npos) << entry.path();
    }
    Write("OVConfig.xml", "<OVConfig><Profiles><Profile/></Profiles></OVConfig>");
    m_config.ApplyConfiguration();
  }
}

// Loading and running are separate: the document is taken over and the call returns 0 although the
// profile is disabled, and Activate then leaves the paths stopped and has the reason reported.
TEST_F(CConfigManagerTest, ADisabledProfileOrEngineLeavesThePathsStopped) {
  Write("Profiles/Four.xml", TestProfile());
  ASSERT_EQ(Apply("<OVConfig><Profiles><Profile name='P4' filename='Four' active='1' enabled='0'/></Profiles>"
                  "<AutoProfileSwitching>0</AutoProfileSwitching></OVConfig>"),
            0u);
  EXPECT_EQ(m_config.LoadProfileForForeground(), 0u);
  EXPECT_EQ(m_paths.GetState(), 0u);
  ASSERT_FALSE(m_host.Statuses().empty());
  EXPECT_EQ(m_host.Statuses().back(), std::make_pair(OrvaneState::Idle, OrvaneStateReasonCode::ProfileDisabled));

  ASSERT_EQ(Apply("<OVConfig><Enabled>0</Enabled><Profiles><Profile name='P4' filename='Four' active='1'/></Profiles>"
                  "<AutoProfileSwitching>0</AutoProfileSwitching></OVConfig>"),
            0u);
  m_config.LoadProfileForForeground();
  EXPECT_EQ(m_paths.GetState(), 0u);
  EXPECT_EQ(m_host.Statuses().back(),
            std::make_pair(OrvaneState::Disabled, OrvaneStateReasonCode::DisabledInConfiguration));

  // Enabled in memory only: the paths start; a disable without persisting reports the API.
  m_config.SetEnabled(1, 0);
  EXPECT_EQ(m_paths.GetState(), 1u);
  m_config.SetEnabled(0, 0);
  EXPECT_EQ(m_paths.GetState(), 0u);
  EXPECT_TRUE(m_config.IsDisabledViaApi());
  EXPECT_EQ(m_host.Statuses().back(),
            std::make_pair(OrvaneState::Disabled, OrvaneStateReasonCode::DisabledViaApplication));
  // Persisted: the flag is cleared and the file says so.
  m_config.SetEnabled(1, 1);
  EXPECT_FALSE(m_config.IsDisabledViaApi());
  EXPECT_NE(Read("OVConfig.xml")->find("<Enabled>1</Enabled>"), std::string::npos);
}

TEST_F(CConfigManagerTest, ChoosingOnAnotherThreadLeavesTheManagersStateAlone) {
  Write("Profiles/Four.xml", TestProfile());
  Write("Profiles/Extra.xml", TestProfile());
  ASSERT_EQ(Apply(ChoiceConfig(0)), 0u);
  ASSERT_EQ(m_config.LoadProfileForForeground(), 0u);
  const std::string profile = m_config.ProfileDocumentText();

  // A binding to another listed profile, then to a file: the watcher thread's choice
  // follows it, the main thread's profile does not change.
  std::vector<std::u16string> chosen;
  // P2 is a listed name, so its path results although Two.xml was never written here. The second
  // text is no profile name and is accepted because Extra.xml exists.
  for (const std::u16string& binding :
       {std::u16string(u"P2"), std::u16string(u"\\Program Files\\Orvane\\Config\\Profiles\\Extra.xml")}) {
    m_host.Bind(binding);
    std::thread watcher([&] {
      WCHAR path[MAX_PATH] = {};
      m_config.ChooseProfile(path);
      chosen.emplace_back(path);
      // The answer follows the binding in force, not the document that is loaded: Four.xml is
      // still the loaded profile but would not be chosen now.
      EXPECT_FALSE(m_config.IsCurrentProfileFile(u"Four.xml"));
    });
    // Joining before the vector is read or the next round starts makes a lock for chosen
    // unnecessary.
    watcher.join();
    EXPECT_EQ(ProfileName(), u"P4");
    EXPECT_EQ(BaseName(), u"Four");
    EXPECT_EQ(m_config.ProfileDocumentText(), profile);
  }
  EXPECT_EQ(chosen, (std::vector<std::u16string>{u"\\Program Files\\Orvane\\Config\\Profiles\\Two.xml",
                                                 u"\\Program Files\\Orvane\\Config\\Profiles\\Extra.xml"}));
  m_host.Bind(std::nullopt);
  EXPECT_TRUE(m_config.IsCurrentProfileFile(u"four.xml"));
}

// Nothing is expected of the values read; the test is about both threads getting through without a
// crash or a hang, and it gives a race checker overlapping reads and replacements to watch.
TEST_F(CConfigManagerTest, OtherThreadsReadWhileTheMainThreadReplacesTheDocuments) {
  Write("Profiles/Four.xml", TestProfile());
  Write("Profiles/Two.xml", TestProfile("T:"));
  std::atomic<bool> stop{false};
  // No ASSERT may stand between here and the join: one that returned early would destroy a
  // joinable std::thread, which terminates the process.
  std::thread reader([&] {
    while (!stop.load()) {
      WCHAR text[MAX_PATH] = {};
      m_config.ChooseProfile(text);
      m_config.GetProfileName(text, 64);
      uint32_t hasApplications = 0;
      m_config.FindProfile(u"P2", &hasApplications);
      (void)m_config.IsEnabled();
      (void)m_config.IsCurrentProfileFile(u"Four.xml");
    }
  });
  for (int round = 0; round < 20; ++round) {
    // The trailing space comes and goes, so the file's text differs from one round to the next.
    Apply(ChoiceConfig(0) + std::string(round % 2 == 0 ? "" : " "));
    // Rounds 0, 3, 6 and so on up to 18 choose Two.xml through the binding, the others Four.xml,
    // so the profile document is replaced as well as the main one.
    m_host.Bind(round % 3 == 0 ? std::optional<std::u16string>(u"P2") : std::nullopt);
    m_config.LoadProfileForForeground();
    if (round % 5 == 4) m_config.OnMainConfigVanished();
  }
  stop.store(true);
  reader.join();
  m_host.Bind(std::nullopt);
}

TEST_F(CConfigManagerTest, RegistrySettingsShapeTheDefaults) {
  constexpr const char16_t* kPlugIns = RegistryNames::kPlugInsKey;
  constexpr const char16_t* kProfiles = RegistryNames::kProfilesKey;
  constexpr const char16_t* kCamera = u"System\\Pictures\\Camera\\OEM";
  constexpr const char16_t* kSwitching = RegistryNames::kAutoProfileSwitchingKey;
  struct Case {
    const char* name;
    std::optional<std::u16string> input, exclude, camera;
    const char* expectIn;   // in the default profile or the default configuration
    const char* expectOut;  // must not be in it
    bool inProfile;
  };
  // An input of 12 characters is refused in favour of SCANNER. Exclusions are separated by
  // semicolons and compared with case, so the lower-case row excludes nothing. A camera path
  // counts by its file name alone, and PIMG.EXE leaves camera.exe in place. The character with
  // code 1 cannot occur in XML text, so that row in effect forbids nothing.
  const Case cases[] = {
      {"input", u"SERIAL", std::nullopt, std::nullopt, "<PlugIn id='SERIAL'/>", "SCANNER", true},
      {"input of 12 characters", u"ABCDEFGHIJKL", std::nullopt, std::nullopt, "<PlugIn id='SCANNER'/>", "ABCDEFGHIJKL",
       true},
      {"excluded", std::nullopt, u"Other;Pictures & Videos", std::nullopt, "Profile0", "Pictures", false},
      {"lower case", std::nullopt, u"pictures & videos", std::nullopt, "Pictures &amp; Videos", "\x01", false},
      {"camera path", std::nullopt, std::nullopt, u"\\Windows\\cam.exe", "<Name>cam.exe</Name>", "camera.exe", false},
      {"camera pimg", std::nullopt, std::nullopt, u"PIMG.EXE", "<Name>camera.exe</Name>", "PIMG", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A row's empty fields delete the values, so a setting from the row before does not carry
    // over.
    SetRegistry(kPlugIns, RegistryNames::kDefaultInputValue, c.input);
    SetRegistry(kProfiles, RegistryNames::kExcludeValue, c.exclude);
    SetRegistry(kCamera, u"CameraApp", c.camera);
    CXmlDocument document;
    if (c.inProfile) {
      m_config.CreateDefaultProfile(&document);
    } else {
      m_config.CreateDefaultConfig(&document);
    }
    const std::string text = XmlDocumentText(&document);
    EXPECT_NE(text.find(c.expectIn), std::string::npos) << text;
    EXPECT_EQ(text.find(c.expectOut), std::string::npos) << text;
  }
  SetRegistry(kPlugIns, RegistryNames::kDefaultInputValue, std::nullopt);
  SetRegistry(kProfiles, RegistryNames::kExcludeValue, std::nullopt);
  SetRegistry(kCamera, u"CameraApp", std::nullopt);

  // Hidden switching with the default on: the document's 0 is ignored, and left out of a
  // default configuration.
  ASSERT_EQ(Apply(ChoiceConfig(0)), 0u);
  // Without a Visible value the document's own setting counts; once Visible is 0 the answer turns
  // to 1 though the document still says 0.
  EXPECT_EQ(m_config.GetAutoProfileSwitching(), 0u);
  SetRegistry(kSwitching, u"Visible", std::nullopt, 0u);
  EXPECT_EQ(m_config.GetAutoProfileSwitching(), 1u);
  CXmlDocument document;
  m_config.CreateDefaultConfig(&document);
  EXPECT_EQ(XmlDocumentText(&document).find("AutoProfileSwitching"), std::string::npos);
  SetRegistry(kSwitching, u"Visible", std::nullopt);
}

}  // namespace
