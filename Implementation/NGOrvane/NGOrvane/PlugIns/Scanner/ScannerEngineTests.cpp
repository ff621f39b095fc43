// The road of a scanned label on a throw-away device, with the real Orvane.exe and the
// text application as separate processes: a label handed to the scanner library's
// read travels the default profile (scanner input, basic format with its Enter, keystroke
// output) into the application in front, with the good-decode feedback played.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "CommandWords.h"
#include "Controls/PlatformControls.h"
#include "DeviceInfo/PlatformTrigger.h"
#include "Devices/DevicesHooks.h"
#include "EngineMessage.h"
#include "FileNames.h"
#include "Input/InputTestSupport.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Scanner/PlatformScanner.h"
#include "Scanner/ScannerApi.h"
#include "ScannerDeviceTestSupport.h"
#include "Testing/DeviceFixture.h"
#include "Testing/EngineTestSupport.h"
#include "Testing/WaitUntil.h"
#include "Text/PlatformText.h"
#include "WindowNames.h"
#include "Windows/PlatformWindows.h"

namespace {

using EngineTesting::LogHas;
using EngineTesting::LogText;
using Platform::Scanner::ScanLabel;
using Platform::Scanner::ScannerLabel;
using Platform::Testing::CDeviceProgram;
using Platform::Testing::WaitUntil;
using ScannerDeviceTesting::Label;

constexpr const char16_t* kEngine = FileNames::kEngineProgramPath;
constexpr const char16_t* kDefaultProfile = u"\\Program Files\\Orvane\\Config\\Profiles\\Default.xml";
constexpr DWORD kTimeoutMs = 60000;

std::string EditText(HWND edit) {
  std::u16string text;
  if (!Platform::ReadEditText(edit, &text)) return "<unreadable>";
  return Platform::ToUtf8(text);
}

void SetScannerDefault(DWORD singleScanMode) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegistryNames::kSingleScanModeKey, 0, nullptr, 0, 0, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"Default", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&singleScanMode),
                           sizeof(singleScanMode)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Logging of every level and the given default profile, or without one the engine's own
// (written afresh by the engine, since the file is missing), with a log of this run only.
void WriteConfiguration(const char* profile) {
  std::filesystem::remove(Platform::Testing::TestDevice().HostPath(u"\\Temp\\OVLog.txt"));
  std::filesystem::remove(Platform::Testing::TestDevice().HostPath(kDefaultProfile));
  if (profile != nullptr) EngineTesting::WriteDeviceFile(kDefaultProfile, profile);
  EngineTesting::WriteDeviceFile(
      u"\\Program Files\\Orvane\\Config\\OVConfig.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<OVConfig><Log><LogLevel>4</LogLevel></Log><Enabled>1</Enabled>"
      "<AutoProfileSwitching>0</AutoProfileSwitching><DesktopAutoStart><Enabled>0</Enabled></DesktopAutoStart>"
      "<Profiles><Profile name=\"Profile0\" filename=\"Default\" active=\"1\" enabled=\"1\"/></Profiles>"
      "</OVConfig>");
}

// A fresh configuration, the engine started without
// the control application, and the text application in front of it.
class CScannerEngineTest : public Platform::Testing::CDeviceTest {
protected:
  // Waits for the log line; in single-scan mode the scanner reads only during a trigger
  // cycle, so the status stays Idle until then.
  void StartEngine(const char* started = "Orvane status changed to : Ready", const char* profile = nullptr) {
    WriteConfiguration(profile);
    Platform::Devices::ClearFeedbackRecord();
    m_engine.emplace(kEngine, CommandWords::kDontRunControlApp);
    ASSERT_TRUE(m_engine->Started());
    ASSERT_TRUE(WaitUntil([&] { return LogHas(started); }, kTimeoutMs)) << LogText();
    m_app.emplace();
    ASSERT_TRUE(m_app->Ready()) << "the text application did not come to the front";
    ASSERT_TRUE(m_app->BringToFront());
  }

  void StopEngine() {
    if (!m_engine) return;
    ASSERT_TRUE(PostMessageW(FindWindowW(WindowNames::kEngineClass, WindowNames::kEngineTitle), WM_CLOSE, 0, 0));
    EXPECT_EQ(m_engine->Wait(kTimeoutMs), std::optional<DWORD>(0));
    m_engine.reset();
  }

  void TearDown() override {
    StopEngine();
    m_app.reset();
  }

  HWND EngineWindow() const { return FindWindowW(WindowNames::kEngineClass, WindowNames::kEngineTitle); }

  std::optional<CDeviceProgram> m_engine;
  std::optional<InputTest::CTextApp> m_app;
};

// Good-decode feedback played: the decode wave file.
size_t GoodDecodes() {
  size_t count = 0;
  for (const Platform::Devices::FeedbackEvent& event : Platform::Devices::ReadFeedbackRecord())
    if (event.what == "sound" && event.Field("file").find("Decode_fast.wav") != std::string::npos) ++count;
  return count;
}

bool ScannerStatusIs(bool (*holds)(const Platform::Scanner::ScannerStatus&)) {
  Platform::Scanner::ScannerStatus status;
  return Platform::Scanner::GetScannerStatus(u"SCN1:", &status) && holds(status);
}

TEST_F(CScannerEngineTest, LabelsOfSeveralTypesAndLengthsArriveExactlyWithGoodDecodeFeedback) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  const std::string twenty = "ABCDEFGHIJ0123456789";
  std::string long200;
  for (int i = 0; i < 10; ++i) long200 += twenty;
  const ScannerLabel labels[] = {
      Label(1, "7"),              // one character
      Label(3, "0123456789012"),  // an EAN-13-sized number
      Label(8, twenty),           // 20 characters
      Label(17, long200),         // 200 characters
      Label(11,
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC"),              // text outside ASCII
      Label(15, "ABCDE", {"fgh", "ijkl"}),  // a label of three parts, joined
      Label(71, "MAIN", {"ignored"}),       // a macro PDF label keeps only its main data
  };
  std::string expected;
  for (const ScannerLabel& label : labels) {
    ASSERT_TRUE(ScanLabel(u"SCN1:", label, kTimeoutMs)) << "no read took the label; error " << GetLastError();
    expected += label.data;
    if (label.type != 71)
      for (const std::string& segment : label.segments) expected += segment;
    expected += "\r\n";
    ASSERT_TRUE(WaitUntil([&] { return EditText(m_app->Edit()) == expected; }, kTimeoutMs))
        << EditText(m_app->Edit()) << "\n"
        << LogText();
  }
  EXPECT_TRUE(WaitUntil([&] { return GoodDecodes() >= std::size(labels); }, kTimeoutMs));
}

TEST_F(CScannerEngineTest, WhileCaptureIsDisabledNothingIsTypedAndNoDecodeFeedbackPlays) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  ASSERT_TRUE(ScanLabel(u"SCN1:", Label(3, "before"), kTimeoutMs));
  ASSERT_TRUE(WaitUntil([&] { return EditText(m_app->Edit()) == "before\r\n"; }, kTimeoutMs));
  ASSERT_TRUE(WaitUntil([] { return GoodDecodes() == 1; }, kTimeoutMs));

  ASSERT_TRUE(PostMessageW(EngineWindow(), ToMessage(EngineMessage::Disable), 0, 0));
  ASSERT_TRUE(WaitUntil([] { return LogHas("Orvane status changed to : Disable"); }, kTimeoutMs)) << LogText();
  ASSERT_TRUE(WaitUntil([] { return ScannerStatusIs([](const auto& s) { return !s.readPending; }); }, kTimeoutMs))
      << LogText();
  EXPECT_FALSE(ScanLabel(u"SCN1:", Label(3, "while disabled"), 1500)) << "a disabled scanner read a label";
  EXPECT_NE(GetLastError(), ERROR_INVALID_PARAMETER);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(EditText(m_app->Edit()), "before\r\n");
  EXPECT_EQ(GoodDecodes(), 1u);

  ASSERT_TRUE(PostMessageW(EngineWindow(), ToMessage(EngineMessage::Enable), 0, 0));
  ASSERT_TRUE(ScanLabel(u"SCN1:", Label(3, "after"), kTimeoutMs));
  EXPECT_TRUE(WaitUntil([&] { return EditText(m_app->Edit()) == "before\r\nafter\r\n"; }, kTimeoutMs))
      << EditText(m_app->Edit()) << LogText();
}

TEST_F(CScannerEngineTest, ATriggerPressAndReleaseDriveASingleScanCycle) {
  SetScannerDefault(1);
  ASSERT_NO_FATAL_FAILURE(StartEngine("Scanner Device Found : SCN1:"));
  // Without a trigger press the scanner is closed and reads nothing.
  EXPECT_FALSE(ScanLabel(u"SCN1:", Label(3, "no trigger"), 1000));

  ASSERT_TRUE(WaitUntil([] { return Platform::PullTrigger(true) > 0; }, kTimeoutMs)) << "no window takes the trigger";
  ASSERT_TRUE(ScanLabel(u"SCN1:", Label(3, "one"), kTimeoutMs)) << LogText();
  ASSERT_TRUE(WaitUntil([&] { return EditText(m_app->Edit()) == "one\r\n"; }, kTimeoutMs)) << EditText(m_app->Edit());
  // The cycle ends after its one label: the scanner closes again.
  ASSERT_TRUE(WaitUntil([] { return ScannerStatusIs([](const auto& s) { return !s.open; }); }, kTimeoutMs));
  EXPECT_FALSE(ScanLabel(u"SCN1:", Label(3, "still held"), 1000));
  Platform::PullTrigger(false);

  // A press and a release before any label: the cycle opens the scanner, and the
  // release closes it without a read.
  Platform::PullTrigger(true);
  ASSERT_TRUE(WaitUntil([] { return ScannerStatusIs([](const auto& s) { return s.readPending; }); }, kTimeoutMs));
  Platform::PullTrigger(false);
  ASSERT_TRUE(WaitUntil([] { return ScannerStatusIs([](const auto& s) { return !s.open; }); }, kTimeoutMs));
  EXPECT_EQ(EditText(m_app->Edit()), "one\r\n");
  SetScannerDefault(0);
}

TEST_F(CScannerEngineTest, AScannerThatDisappearsAndReturnsIsReopenedAndWorksAgain) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  ASSERT_TRUE(ScanLabel(u"SCN1:", Label(3, "first"), kTimeoutMs));
  ASSERT_TRUE(WaitUntil([&] { return EditText(m_app->Edit()) == "first\r\n"; }, kTimeoutMs));

  ASSERT_TRUE(Platform::Scanner::RemoveScanner(u"SCN1:"));
  ASSERT_TRUE(WaitUntil([] { return LogHas("Scan read failed with error a000001b"); }, kTimeoutMs)) << LogText();
  ASSERT_TRUE(Platform::Scanner::ReturnScanner(u"SCN1:"));
  // The control thread retries every few seconds until the scanner opens again.
  ASSERT_TRUE(ScanLabel(u"SCN1:", Label(3, "again"), kTimeoutMs)) << LogText();
  EXPECT_TRUE(WaitUntil([&] { return EditText(m_app->Edit()) == "first\r\nagain\r\n"; }, kTimeoutMs))
      << EditText(m_app->Edit());
}

TEST_F(CScannerEngineTest, StoppingTheEngineWhileLabelsFlowTypesNothingAfterwards) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    while (!stop) ScanLabel(u"SCN1:", Label(3, "flowing"), 200);
  });
  ASSERT_TRUE(WaitUntil([&] { return EditText(m_app->Edit()).size() > 100; }, kTimeoutMs));
  StopEngine();
  stop = true;
  feeder.join();
  const std::string atStop = EditText(m_app->Edit());
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(EditText(m_app->Edit()), atStop);
  Platform::Scanner::ScannerStatus status;
  ASSERT_TRUE(Platform::Scanner::GetScannerStatus(u"SCN1:", &status));
  EXPECT_FALSE(status.readPending);
  EXPECT_FALSE(status.open);
}

// A profile of one path: the scanner, the basic format with its Enter, and the keystroke
// output pausing interCharMs after each character.
std::string SlowTypingProfile(int interCharMs) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OVProfileConfig><PlugIns>"
         "<Input><PlugIn id=\"SCANNER\"/></Input><Process><PlugIn id=\"PRFIXSUFIX\"/></Process>"
         "<Output><PlugIn id=\"KEYSTROKE\"><InterChar>" +
         std::to_string(interCharMs) +
         "</InterChar></PlugIn></Output>"
         "</PlugIns><DataPaths><Path><Input><PlugIn id=\"SCANNER\"/></Input>"
         "<Process><PlugIn id=\"PRFIXSUFIX\"/></Process><Output><PlugIn id=\"KEYSTROKE\"/></Output></Path>"
         "</DataPaths></OVProfileConfig>";
}

// The sum of the counts in the warnings of labels and packets dropped by a stop, and the
// most such warnings one part wrote. The scanner counts a label it read while its last
// path went (ScanLabel returns once the read has taken a label, before the delivery).
std::pair<int, int> DroppedAtStop(const std::string& log) {
  int total = 0;
  int mostLines = 0;
  for (const char* marker : {"Warning: Queue Plug-In: ", "Warning: Router: ", "Warning: Scanner : "}) {
    int lines = 0;
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
      const size_t end = log.find('\n', at);
      const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (line.find("dropped") == std::string::npos) continue;
      total += std::stoi(line.substr(std::string(marker).size()));
      ++lines;
    }
    mostLines = std::max(mostLines, lines);
  }
  return {total, mostLines};
}

class CScannerStopTest : public CScannerEngineTest {
protected:
  // Disables capture once the first character has arrived, and answers how long the
  // paths took to stop.
  std::chrono::milliseconds DisableWhileTyping() {
    EXPECT_TRUE(WaitUntil([&] { return !EditText(m_app->Edit()).empty(); }, kTimeoutMs)) << LogText();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PostMessageW(EngineWindow(), ToMessage(EngineMessage::Disable), 0, 0));
    EXPECT_TRUE(WaitUntil([] { return LogHas("Orvane status changed to : Disable"); }, kTimeoutMs)) << LogText();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }
};

TEST_F(CScannerStopTest, TheLabelBeingTypedWhenThePathsStopArrivesWhole) {
  ASSERT_NO_FATAL_FAILURE(StartEngine("Orvane status changed to : Ready", SlowTypingProfile(25).c_str()));
  ASSERT_TRUE(ScanLabel(u"SCN1:", Label(3, "ABCDEFGHIJKLMNO"), kTimeoutMs)) << LogText();
  DisableWhileTyping();
  EXPECT_EQ(EditText(m_app->Edit()), "ABCDEFGHIJKLMNO\r\n") << LogText();
  EXPECT_FALSE(LogHas("cut short"));
  EXPECT_EQ(DroppedAtStop(LogText()).first, 0);
}

// A typing delay that makes the label take far longer than a second: the stop does not
// wait for it, and a warning says that the label was cut.
TEST_F(CScannerStopTest, ALabelTooSlowToFinishIsCutWithAWarningAndTheStopStaysShort) {
  ASSERT_NO_FATAL_FAILURE(StartEngine("Orvane status changed to : Ready", SlowTypingProfile(2000).c_str()));
  ASSERT_TRUE(ScanLabel(u"SCN1:", Label(3, "ABCDEFGHIJ"), kTimeoutMs)) << LogText();
  const auto stopTime = DisableWhileTyping();
  EXPECT_LT(stopTime, std::chrono::milliseconds(10000)) << "typing all of it takes 22 s";
  ASSERT_TRUE(WaitUntil([] { return LogHas("Warning: KeyStroke, Data path stopped, data cut short"); }, kTimeoutMs))
      << LogText();
  const std::string typed = EditText(m_app->Edit());
  EXPECT_LT(typed.size(), 10u);
  EXPECT_EQ(std::string("ABCDEFGHIJ").substr(0, typed.size()), typed);

  // Started again, the paths type the next label.
  ASSERT_TRUE(PostMessageW(EngineWindow(), ToMessage(EngineMessage::Enable), 0, 0));
  ASSERT_TRUE(ScanLabel(u"SCN1:", Label(3, "Z"), kTimeoutMs)) << LogText();
  EXPECT_TRUE(WaitUntil([&] { return EditText(m_app->Edit()) == typed + "Z\r\n"; }, kTimeoutMs))
      << EditText(m_app->Edit()) << "\n"
      << LogText();
}

// Labels that wait in the queue when the paths stop are dropped, and one warning gives
// their number: every label scanned is typed whole or counted.
TEST_F(CScannerStopTest, LabelsWaitingInTheQueueAtAStopAreCountedInOneWarning) {
  ASSERT_NO_FATAL_FAILURE(StartEngine("Orvane status changed to : Ready", SlowTypingProfile(30).c_str()));
  constexpr int kLabels = 12;
  for (int i = 0; i < kLabels; ++i) {
    ASSERT_TRUE(ScanLabel(u"SCN1:", Label(3, "LABEL-" + std::to_string(10 + i)), kTimeoutMs)) << LogText();
  }
  DisableWhileTyping();
  const std::string typed = EditText(m_app->Edit());
  std::string expected;
  int whole = 0;
  while (expected.size() < typed.size()) expected += "LABEL-" + std::to_string(10 + whole++) + "\r\n";
  EXPECT_EQ(typed, expected) << "only whole labels, in order";
  // A label read just before the stop is counted once its delivery finds no path left,
  // which may be after the stop has ended.
  EXPECT_TRUE(WaitUntil([&] { return whole + DroppedAtStop(LogText()).first >= kLabels; }, kTimeoutMs));
  const auto [dropped, lines] = DroppedAtStop(LogText());
  EXPECT_EQ(whole + dropped, kLabels) << typed << "\n" << LogText();
  EXPECT_EQ(lines, dropped > 0 ? 1 : 0) << LogText();
}

// Capture mode 2 holds each typed label until an empty edit field is in front: the
// engine's empty-field check finds the text application's empty edit and releases the
// label; once the edit holds text, the next label waits, and stopping the engine ends
// the wait.
TEST_F(CScannerEngineTest, InCaptureModeTwoALabelIsTypedOnceTheEmptyEditIsInFront) {
  ASSERT_NO_FATAL_FAILURE(StartEngine(
      "Orvane status changed to : Ready",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OVProfileConfig><PlugIns>"
      "<Input><PlugIn id=\"SCANNER\"/></Input><Output><PlugIn id=\"KEYSTROKE\"/></Output></PlugIns>"
      "<DataPaths><Path><Input><PlugIn id=\"SCANNER\"/></Input><Output><PlugIn id=\"KEYSTROKE\"/></Output></Path>"
      "</DataPaths><CaptureMode>2</CaptureMode></OVProfileConfig>"));
  ASSERT_EQ(EditText(m_app->Edit()), "");
  ASSERT_TRUE(ScanLabel(u"SCN1:", Label(3, "held"), kTimeoutMs)) << LogText();
  ASSERT_TRUE(WaitUntil([&] { return EditText(m_app->Edit()) == "held"; }, kTimeoutMs))
      << EditText(m_app->Edit()) << "\n"
      << LogText();

  // The edit is no longer empty: the next label is held.
  ASSERT_TRUE(ScanLabel(u"SCN1:", Label(3, "waits"), kTimeoutMs)) << LogText();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(EditText(m_app->Edit()), "held");
  StopEngine();
  EXPECT_EQ(EditText(m_app->Edit()), "held");
  EXPECT_EQ(DroppedAtStop(LogText()), std::make_pair(1, 1)) << "the held label is counted" << LogText();
}

}  // namespace
