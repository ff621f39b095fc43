// The real Orvane.exe on a throw-away device choosing and reloading profiles: automatic
// switching to the profile that lists the text application in front (by executable name
// and by window title) and back to the default profile, a rewritten current profile
// applied by restarting the data paths, and empty, malformed or cut-short profile files
// that never replace the running configuration nor get overwritten; the output macros
// that read the running engine (profile name, queue step) typed into the text application.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "CommandWords.h"
#include "Controls/PlatformControls.h"
#include "EngineMessage.h"
#include "FileNames.h"
#include "Files/PlatformFiles.h"
#include "Input/InputTestSupport.h"
#include "Kernel/PlatformKernel.h"
#include "Testing/DeviceFixture.h"
#include "Testing/EngineTestSupport.h"
#include "Testing/WaitUntil.h"
#include "Text/PlatformText.h"
#include "WindowNames.h"
#include "Windows/PlatformWindows.h"

namespace {

using EngineTesting::LogText;
using EngineTesting::ReadDeviceFile;
using EngineTesting::WriteDeviceFile;
using Platform::Testing::WaitUntil;

using Platform::Testing::CDeviceProgram;
using Platform::Testing::TestDevice;

constexpr const char16_t* kEngine = FileNames::kEngineProgramPath;
constexpr const char16_t* kTextApp = u"\\Windows\\OVTextApp.exe";
constexpr const char16_t* kDefaultProfile = u"\\Program Files\\Orvane\\Config\\Profiles\\Default.xml";
constexpr const char16_t* kTextProfile = u"\\Program Files\\Orvane\\Config\\Profiles\\TextApp.xml";
constexpr DWORD kTimeoutMs = 20000;

HWND EngineWindow() { return FindWindowW(WindowNames::kEngineClass, WindowNames::kEngineTitle); }

// The log written after a mark taken with LogText().size().
std::string LogSince(size_t mark) {
  const std::string text = LogText();
  return mark < text.size() ? text.substr(mark) : std::string();
}

// True when the pieces occur in the text in this order.
bool InOrder(const std::string& text, std::initializer_list<const char*> pieces) {
  size_t at = 0;
  for (const char* piece : pieces) {
    at = text.find(piece, at);
    if (at == std::string::npos) return false;
    at += std::char_traits<char>::length(piece);
  }
  return true;
}

// Writes a file the way the configuration pages do: whole, in one step, and again while
// the engine is reading it (its reader shares the file for reading only).
bool WriteWhole(const char16_t* devicePath, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (Platform::WriteWholeFile(devicePath, text.data(), text.size()) == FALSE) {
    if (GetLastError() != ERROR_SHARING_VIOLATION || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The test plug-ins' profile: the signalling input always (it reports its device, which
// makes the status Ready), the plain test input's path only when asked for.
std::string Profile(bool withInputPath) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<OVProfileConfig><PlugIns>"
      "<Input><PlugIn id=\"TESTINPUT\"/><PlugIn id=\"TESTSIGNAL\"/></Input>"
      "<Output><PlugIn id=\"TESTOUTPUT\"/></Output></PlugIns><DataPaths>"
      "<Path><Input><PlugIn id=\"TESTSIGNAL\"/></Input><Output><PlugIn id=\"TESTOUTPUT\"/></Output></Path>";
  if (withInputPath) {
    text += "<Path><Input><PlugIn id=\"TESTINPUT\"/></Input><Output><PlugIn id=\"TESTOUTPUT\"/></Output></Path>";
  }
  return text + "</DataPaths></OVProfileConfig>";
}

// Logging of every level, no desktop auto-start, the default profile of the test
// plug-ins and, when given, a second profile "Text" (file TextApp.xml) with these
// Applications entries.
void WriteConfiguration(bool autoSwitching, const std::string& textApplications = "") {
  CopyFileW(u"\\Program Files\\Orvane\\TestPlugIns\\OVEngineTestSignal.dll",
            u"\\Program Files\\Orvane\\PlugIns\\OVEngineTestSignal.dll", FALSE);
  std::string profiles = "<Profile name=\"Profile0\" filename=\"Default\" active=\"1\" enabled=\"1\"/>";
  if (!textApplications.empty()) {
    profiles += "<Profile name=\"Text\" filename=\"TextApp\" active=\"0\" enabled=\"1\"><Applications>" +
                textApplications + "</Applications></Profile>";
  }
  WriteDeviceFile(u"\\Program Files\\Orvane\\Config\\OVConfig.xml",
                  std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                              "<OVConfig><Log><LogLevel>4</LogLevel></Log><Enabled>1</Enabled>"
                              "<AutoProfileSwitching>") +
                      (autoSwitching ? "1" : "0") +
                      "</AutoProfileSwitching><DesktopAutoStart><Enabled>0</Enabled></DesktopAutoStart>"
                      "<Profiles>" +
                      profiles + "</Profiles></OVConfig>");
  WriteDeviceFile(kDefaultProfile, Profile(true));
  // The text application's profile differs from the default one, so a switch loads it anew.
  WriteDeviceFile(kTextProfile, Profile(false));
  std::filesystem::remove(TestDevice().HostPath(u"\\Temp\\OVEngineTestSignal.txt"));
}

LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// A window of this test process, to bring something else than the text application to the front.
HWND CreateTestWindow() {
  static const char16_t kClass[] = u"OVEngineProfileTestWindow";
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = TestWindowProc;
  windowClass.lpszClassName = kClass;
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, kClass, u"Profile Test", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

class CEngineProfileTest : public Platform::Testing::CDeviceTest {
protected:
  // Starts the engine and waits until it runs the default profile.
  void StartEngine() {
    m_engine = std::make_unique<CDeviceProgram>(kEngine, CommandWords::kDontRunControlApp);
    ASSERT_TRUE(m_engine->Started());
    ASSERT_TRUE(WaitUntil([] { return LogText().find("Orvane status changed to : Ready") != std::string::npos; }))
        << LogText();
    ASSERT_NE(EngineWindow(), nullptr);
  }

  void TearDown() override {
    if (m_engine) {
      PostMessageW(EngineWindow(), WM_CLOSE, 0, 0);
      EXPECT_EQ(m_engine->Wait(kTimeoutMs), std::optional<DWORD>(0));
    }
    std::filesystem::remove(TestDevice().HostPath(u"\\Temp\\OVLog.txt"));
  }

  // How often the log holds piece after the mark.
  static size_t CountSince(size_t mark, const std::string& piece) {
    const std::string text = LogSince(mark);
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
  }

  // A packet of the signalling test input reaches the test output: its profile runs.
  static bool SignalPathDelivers(HANDLE sendEvent) {
    const std::u16string result = u"\\Temp\\OVEngineTestSignal.txt";
    std::filesystem::remove(TestDevice().HostPath(result));
    if (!SetEvent(sendEvent)) return false;
    return WaitUntil([&] { return ReadDeviceFile(result) == "0"; }, 10000);
  }

  std::unique_ptr<CDeviceProgram> m_engine;
};

struct SwitchCase {
  const char* name;
  const char* applications;
  bool closeTextApp;  // switch back by closing the text application, else by a window of the test
};

void PrintTo(const SwitchCase& switchCase, std::ostream* out) { *out << switchCase.name; }

class CEngineAutoSwitchTest : public CEngineProfileTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(CEngineAutoSwitchTest, TheTextApplicationInFrontSelectsItsProfileAndLeavingItTheDefault) {
  WriteConfiguration(true, GetParam().applications);
  HWND testWindow = CreateTestWindow();
  ASSERT_NE(testWindow, nullptr);
  ASSERT_TRUE(SetForegroundWindow(testWindow));
  StartEngine();
  ASSERT_TRUE(WaitUntil([] { return LogText().find("Config: Enable Auto Profile Switching.") != std::string::npos; }));

  size_t mark = LogText().size();
  auto textApp = std::make_unique<CDeviceProgram>(kTextApp, u"");
  ASSERT_TRUE(textApp->Started());
  HWND textWindow = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (textWindow = FindWindowW(u"OVTextApp", u"Text Application")) != nullptr; }));
  ASSERT_TRUE(SetForegroundWindow(textWindow));
  EXPECT_TRUE(WaitUntil([&] {
    return InOrder(LogSince(mark), {"Config: Profile configuration to be loaded :", "Profiles\\TextApp.xml",
                                    "Config: Loading new profile configuration.", "Orvane status changed to : Ready"});
  })) << LogSince(mark);

  mark = LogText().size();
  if (GetParam().closeTextApp) {
    PostMessageW(textWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(textApp->Wait(kTimeoutMs).has_value());
    textApp.reset();
  } else {
    ASSERT_TRUE(SetForegroundWindow(testWindow));
  }
  EXPECT_TRUE(WaitUntil([&] {
    return InOrder(LogSince(mark), {"Config: Profile configuration to be loaded :", "Profiles\\Default.xml",
                                    "Config: Loading new profile configuration.", "Orvane status changed to : Ready"});
  })) << LogSince(mark);
  EXPECT_EQ(LogSince(mark).find("TextApp.xml"), std::string::npos) << LogSince(mark);
  DestroyWindow(testWindow);
}

INSTANTIATE_TEST_SUITE_P(
    Applications, CEngineAutoSwitchTest,
    ::testing::Values(SwitchCase{"ByExecutableName", "<Application><Name>OVTextApp.exe</Name></Application>", false},
                      SwitchCase{"ByWindowTitle",
                                 "<Application><Titles><Title>Text Application</Title></Titles></Application>", true}),
    [](const ::testing::TestParamInfo<SwitchCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(CEngineProfileTest, ARewrittenCurrentProfileRestartsTheDataPaths) {
  WriteConfiguration(false);
  HANDLE sendEvent = CreateEventW(nullptr, FALSE, FALSE, u"OVEngineTestSignal");
  ASSERT_NE(sendEvent, nullptr);
  StartEngine();
  EXPECT_TRUE(SignalPathDelivers(sendEvent));

  // The same content again: nothing to apply, the paths keep running.
  size_t mark = LogText().size();
  ASSERT_TRUE(WriteWhole(kDefaultProfile, Profile(true)));
  EXPECT_TRUE(WaitUntil([&] {
    return LogSince(mark).find("Config: No change in profile configuration.") != std::string::npos;
  })) << LogSince(mark);
  EXPECT_EQ(LogSince(mark).find("Orvane status changed to : Idle"), std::string::npos) << LogSince(mark);

  // Without the plain input's path: the paths stop, the new profile is loaded and they start again.
  mark = LogText().size();
  ASSERT_TRUE(WriteWhole(kDefaultProfile, Profile(false)));
  EXPECT_TRUE(WaitUntil([&] {
    return InOrder(LogSince(mark),
                   {"Config: Profile configuration to be loaded :", "Profiles\\Default.xml",
                    "Config: Profile configuration XML validated.", "Config: Loading new profile configuration.",
                    "Orvane status changed to : Idle", "Orvane status changed to : Ready"});
  })) << LogSince(mark);

  // And back; the signalling path delivers in the reloaded paths.
  mark = LogText().size();
  ASSERT_TRUE(WriteWhole(kDefaultProfile, Profile(true)));
  EXPECT_TRUE(WaitUntil([&] {
    return InOrder(LogSince(mark), {"Config: Loading new profile configuration.", "Orvane status changed to : Idle",
                                    "Orvane status changed to : Ready"});
  })) << LogSince(mark);
  EXPECT_TRUE(SignalPathDelivers(sendEvent));
  CloseHandle(sendEvent);
}

TEST_F(CEngineProfileTest, EachWholeFileWriteOfTheProfileIsReadOnce) {
  WriteConfiguration(false);
  StartEngine();
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // A reading of the profile the engine began of its own (the foreground at its start)
    // ends before the mark.
    ASSERT_TRUE(WaitUntil([] {
      return CountSince(0, "Config: Profile configuration to be loaded :") ==
             CountSince(0, "Config: Loading new profile configuration.") +
                 CountSince(0, "Config: No change in profile configuration.");
    })) << LogText();
    const size_t mark = LogText().size();
    ASSERT_TRUE(WriteWhole(kDefaultProfile, Profile(round % 2 != 0)));  // the default profile has both paths
    ASSERT_TRUE(WaitUntil([&] {
      return InOrder(LogSince(mark),
                     {"Config: Loading new profile configuration.", "Orvane status changed to : Ready"});
    })) << LogSince(mark);
    // A second report of the same write would come within moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(CountSince(mark, "Config: Profile configuration to be loaded :"), 1u) << LogSince(mark);
    EXPECT_EQ(CountSince(mark, "Config: No change in profile configuration."), 0u) << LogSince(mark);
  }
}

TEST_F(CEngineProfileTest, OutputMacrosTypeTheRunningProfilesNameAndQueueStep) {
  CopyFileW(u"\\Program Files\\Orvane\\TestPlugIns\\OVEngineTestSignal.dll",
            u"\\Program Files\\Orvane\\PlugIns\\OVEngineTestSignal.dll", FALSE);
  WriteDeviceFile(
      u"\\Program Files\\Orvane\\Config\\OVConfig.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<OVConfig><Log><LogLevel>4</LogLevel></Log><Enabled>1</Enabled>"
      "<AutoProfileSwitching>0</AutoProfileSwitching><DesktopAutoStart><Enabled>0</Enabled></DesktopAutoStart>"
      "<Profiles><Profile name=\"Warehouse\" filename=\"Default\" active=\"1\" enabled=\"1\"/></Profiles>"
      "</OVConfig>");
  // The prefix names the profile, the suffix the queue step's length: the path has a
  // queue step (no Queue element), which sends "signal" on, 6 characters.
  WriteDeviceFile(kDefaultProfile,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                  "<OVProfileConfig><PlugIns><Input><PlugIn id=\"TESTSIGNAL\"/></Input>"
                  "<Process><PlugIn id=\"PRFIXSUFIX\"/></Process><Output><PlugIn id=\"KEYSTROKE\"/></Output></PlugIns>"
                  "<DataPaths><Path><Input><PlugIn id=\"TESTSIGNAL\"/></Input>"
                  "<Process><PlugIn id=\"PRFIXSUFIX\"><Prefix>\\m74-</Prefix><Suffix>-\\m04</Suffix></PlugIn></Process>"
                  "<Output><PlugIn id=\"KEYSTROKE\"/></Output></Path></DataPaths></OVProfileConfig>");
  HANDLE sendEvent = CreateEventW(nullptr, FALSE, FALSE, u"OVEngineTestSignal");
  ASSERT_NE(sendEvent, nullptr);
  StartEngine();

  InputTest::CTextApp app;
  ASSERT_TRUE(app.Ready()) << "the text application did not come to the front";
  ASSERT_TRUE(app.BringToFront());
  ASSERT_TRUE(SetEvent(sendEvent));
  const std::u16string expected = u"Warehouse-signal-6\r\n";
  std::u16string text = app.WaitForText(expected.size(), kTimeoutMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  if (std::u16string now; Platform::ReadEditText(app.Edit(), &now)) text = std::move(now);
  EXPECT_EQ(Platform::ToUtf8(text), Platform::ToUtf8(expected)) << LogText();
  CloseHandle(sendEvent);
}

TEST_F(CEngineProfileTest, AnUnusableProfileFileNeverReplacesTheRunningProfileNorGetsOverwritten) {
  WriteConfiguration(false);
  HANDLE sendEvent = CreateEventW(nullptr, FALSE, FALSE, u"OVEngineTestSignal");
  ASSERT_NE(sendEvent, nullptr);
  StartEngine();
  const std::string good = Profile(true);
  struct BadFile {
    const char* name;
    std::string text;
    const char* logged;  // the line that tells the engine has read it
  };
  const BadFile badFiles[] = {
      {"empty", "", "Config: Invalid profile configuration XML."},
      {"malformed", "this is not a profile <<>>", "Config: Invalid profile configuration XML."},
      {"cut short", good.substr(0, good.size() / 2), "Config: Invalid profile configuration XML."},
      {"not a profile", "<?xml version=\"1.0\"?><Something/>", "Config: Invalid profile configuration XML."},
  };
  for (const BadFile& bad : badFiles) {
    SCOPED_TRACE(bad.name);
    size_t mark = LogText().size();
    ASSERT_TRUE(WriteWhole(kDefaultProfile, bad.text));
    EXPECT_TRUE(WaitUntil([&] { return LogSince(mark).find(bad.logged) != std::string::npos; })) << LogSince(mark);
    // An empty file is read again for some seconds; afterwards the engine has done all it will.
    std::this_thread::sleep_for(std::chrono::milliseconds(bad.text.empty() ? 8000 : 2000));
    const std::string seen = LogSince(mark);
    EXPECT_EQ(seen.find("Writing default profile XML."), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Orvane status changed to : Idle"), std::string::npos) << seen;
    EXPECT_EQ(ReadDeviceFile(kDefaultProfile), bad.text) << "the file on disk stays as written";
    EXPECT_TRUE(SignalPathDelivers(sendEvent)) << "the good profile still runs";

    // The good file back: it is what runs already.
    mark = LogText().size();
    ASSERT_TRUE(WriteWhole(kDefaultProfile, good));
    EXPECT_TRUE(WaitUntil([&] {
      return LogSince(mark).find("Config: No change in profile configuration.") != std::string::npos;
    })) << LogSince(mark);
  }
  CloseHandle(sendEvent);
}

}  // namespace
