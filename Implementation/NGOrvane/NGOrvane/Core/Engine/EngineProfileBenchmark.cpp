// A rewritten profile to the new data paths running: Orvane.exe runs on a throw-away
// device with a default profile of the test plug-ins; each round writes the profile file
// whole (as the configuration pages do) with one data path more or less, and measures
// the time until the engine's log reports the paths running again. The median of the
// rounds is printed in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "CommandWords.h"
#include "FileNames.h"
#include "Files/PlatformFiles.h"
#include "Testing/DeviceFixture.h"
#include "Testing/EngineTestSupport.h"
#include "WindowNames.h"
#include "Windows/PlatformWindows.h"

namespace {

using EngineTesting::LogText;
using EngineTesting::WriteDeviceFile;

using Platform::Testing::TestDevice;

constexpr const char16_t* kProfile = u"\\Program Files\\Orvane\\Config\\Profiles\\Default.xml";

// After the mark: the new profile loaded and the paths started again.
bool NewPathsRunning(size_t mark) {
  const std::string text = LogText();
  if (mark >= text.size()) return false;
  const size_t loaded = text.find("Config: Loading new profile configuration.", mark);
  return loaded != std::string::npos && text.find("Orvane status changed to : Ready", loaded) != std::string::npos;
}

// The test plug-ins' profile with both inputs' paths; the variant differs only in an
// attribute of the root, which is enough for the engine to see a changed profile.
std::string Profile(bool variant) {
  std::string text =
      std::string(variant ? "<OVProfileConfig round=\"1\">" : "<OVProfileConfig>") +
      "<PlugIns>"
      "<Input><PlugIn id=\"TESTINPUT\"/><PlugIn id=\"TESTSIGNAL\"/></Input>"
      "<Output><PlugIn id=\"TESTOUTPUT\"/></Output></PlugIns><DataPaths>"
      "<Path><Input><PlugIn id=\"TESTSIGNAL\"/></Input><Output><PlugIn id=\"TESTOUTPUT\"/></Output></Path>";
  text += "<Path><Input><PlugIn id=\"TESTINPUT\"/></Input><Output><PlugIn id=\"TESTOUTPUT\"/></Output></Path>";
  return text + "</DataPaths></OVProfileConfig>";
}

void RewrittenProfileToNewPathsRunning(benchmark::State& state) {
  TestDevice();
  CopyFileW(u"\\Program Files\\Orvane\\TestPlugIns\\OVEngineTestSignal.dll",
            u"\\Program Files\\Orvane\\PlugIns\\OVEngineTestSignal.dll", FALSE);
  WriteDeviceFile(u"\\Program Files\\Orvane\\Config\\OVConfig.xml",
                  "<OVConfig><Log><LogLevel>3</LogLevel></Log><Enabled>1</Enabled>"
                  "<AutoProfileSwitching>0</AutoProfileSwitching><DesktopAutoStart><Enabled>0</Enabled>"
                  "</DesktopAutoStart><Profiles><Profile name=\"Profile0\" filename=\"Default\" active=\"1\" "
                  "enabled=\"1\"/></Profiles></OVConfig>");
  WriteDeviceFile(kProfile, Profile(true));
  std::filesystem::remove(TestDevice().HostPath(u"\\Temp\\OVLog.txt"));

  Platform::Testing::CDeviceProgram engine(FileNames::kEngineProgramPath, CommandWords::kDontRunControlApp);
  const auto started = std::chrono::steady_clock::now();
  while (LogText().find("Orvane status changed to : Ready") == std::string::npos) {
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(30)) {
      state.SkipWithError("the engine did not load its profile");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::vector<double> rounds;
  bool variant = true;
  for (auto _ : state) {
    variant = !variant;
    const std::string text = Profile(variant);
    const size_t mark = LogText().size();
    const auto start = std::chrono::steady_clock::now();
    if (!Platform::WriteWholeFile(kProfile, text.data(), text.size())) {
      state.SkipWithError("the profile could not be written");
      break;
    }
    while (!NewPathsRunning(mark)) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
        state.SkipWithError("the engine did not run the rewritten profile");
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    rounds.push_back(seconds * 1000.0);
  }
  if (!rounds.empty()) {
    std::sort(rounds.begin(), rounds.end());
    const double median = rounds[rounds.size() / 2];
    state.counters["median_ms"] = median;
    std::printf("Rewritten profile to new data paths running: median %.1f ms over %zu rounds\n", median, rounds.size());
  }
  PostMessageW(FindWindowW(WindowNames::kEngineClass, WindowNames::kEngineTitle), WM_CLOSE, 0, 0);
  engine.Wait(30000);
}
BENCHMARK(RewrittenProfileToNewPathsRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
