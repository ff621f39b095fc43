// The real Orvane.exe on a throw-away device typing into the text application: one
// packet of the signalled test input goes through the basic format step (a prefix, a
// suffix and its default Enter) and the keystroke output, and the text application's
// edit control receives exactly the formatted text.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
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

using EngineTesting::LogHas;
using EngineTesting::LogText;
using EngineTesting::WriteDeviceFile;
using Platform::Testing::WaitUntil;

using Platform::Testing::CDeviceProgram;
using Platform::Testing::TestDevice;

constexpr const char16_t* kEngine = FileNames::kEngineProgramPath;
constexpr const char16_t* kAnswers = u"\\Temp\\OVEngineTestSignal.txt";
constexpr DWORD kTimeoutMs = 60000;

std::string ReadHostFile(const std::string& host) {
  std::ifstream file(host, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// One profile path: the signalled test input, the basic format step with a prefix and
// a suffix (everything else at its defaults) and the keystroke output.
void WriteKeystrokeConfiguration() {
  CopyFileW(u"\\Program Files\\Orvane\\TestPlugIns\\OVEngineTestSignal.dll",
            u"\\Program Files\\Orvane\\PlugIns\\OVEngineTestSignal.dll", FALSE);
  WriteDeviceFile(u"\\Program Files\\Orvane\\Config\\OVConfig.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                  "<OVConfig><Log><LogLevel>4</LogLevel></Log><Enabled>1</Enabled>"
                  "<AutoProfileSwitching>0</AutoProfileSwitching>"
                  "<DesktopAutoStart><Enabled>0</Enabled></DesktopAutoStart>"
                  "<Profiles><Profile name=\"Profile0\" filename=\"Default\" active=\"1\" enabled=\"1\"/></Profiles>"
                  "</OVConfig>");
  WriteDeviceFile(u"\\Program Files\\Orvane\\Config\\Profiles\\Default.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                  "<OVProfileConfig><PlugIns>"
                  "<Input><PlugIn id=\"TESTSIGNAL\"/></Input>"
                  "<Process><PlugIn id=\"PRFIXSUFIX\"/></Process>"
                  "<Output><PlugIn id=\"KEYSTROKE\"/></Output></PlugIns>"
                  "<DataPaths><Path>"
                  "<Input><PlugIn id=\"TESTSIGNAL\"/></Input>"
                  "<Process><PlugIn id=\"PRFIXSUFIX\"><Prefix>PRE-</Prefix><Suffix>-SUF</Suffix></PlugIn></Process>"
                  "<Output><PlugIn id=\"KEYSTROKE\"/></Output>"
                  "</Path></DataPaths></OVProfileConfig>");
}

class CKeystrokeEngineTest : public Platform::Testing::CDeviceTest {};

TEST_F(CKeystrokeEngineTest, APacketIsTypedIntoTheForegroundApplicationWithPrefixSuffixAndEnter) {
  WriteKeystrokeConfiguration();
  HANDLE sendEvent = CreateEventW(nullptr, FALSE, FALSE, u"OVEngineTestSignal");
  ASSERT_NE(sendEvent, nullptr);
  CDeviceProgram engine(kEngine, CommandWords::kDontRunControlApp);
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(WaitUntil([] { return LogHas("Orvane status changed to : Ready"); }, kTimeoutMs)) << LogText();

  // The text application comes up after the engine, so its edit control is the input target.
  InputTest::CTextApp app;
  ASSERT_TRUE(app.Ready()) << "the text application did not come to the front";
  ASSERT_TRUE(app.BringToFront());

  ASSERT_TRUE(SetEvent(sendEvent));
  // The default Enter of the basic format is typed as the Return key, which the edit
  // control keeps as a line break.
  const std::u16string expected = u"PRE-signal-SUF\r\n";
  std::u16string text = app.WaitForText(expected.size(), kTimeoutMs);
  EXPECT_TRUE(WaitUntil([] { return std::filesystem::exists(TestDevice().HostPath(kAnswers)); }, kTimeoutMs));
  EXPECT_EQ(ReadHostFile(TestDevice().HostPath(kAnswers)), "0") << "the path accepted the packet";
  // Nothing more arrives after the packet.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  if (std::u16string now; Platform::ReadEditText(app.Edit(), &now)) text = std::move(now);
  EXPECT_EQ(Platform::ToUtf8(text), Platform::ToUtf8(expected)) << LogText();

  ASSERT_TRUE(PostMessageW(FindWindowW(WindowNames::kEngineClass, WindowNames::kEngineTitle), WM_CLOSE, 0, 0));
  EXPECT_EQ(engine.Wait(kTimeoutMs), std::optional<DWORD>(0));
  CloseHandle(sendEvent);
}

}  // namespace
