// Engine start to the first profile loaded, against a device program that does nothing:
// each iteration starts OVProcTest.exe ("exit 0") and waits for its end, then starts
// Orvane.exe on the same throw-away device with a default profile of the test plug-ins
// and measures the time until its log reports the status Ready; the engine is then
// closed. Both go through the same process start. The iteration time is the engine's;
// the counters give both medians and their ratio (engine / reference).
//
//   taskset -c 2,3 EngineStartBenchmark
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

using EngineTesting::WriteDeviceFile;

using Platform::Testing::CDeviceProgram;
using Platform::Testing::TestDevice;

using Clock = std::chrono::steady_clock;

bool LogHasReady() {
  std::ifstream file(TestDevice().HostPath(u"\\Temp\\OVLog.txt"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    if (bytes[i + 1] == 0) text.push_back(bytes[i]);
  }
  return text.find("Orvane status changed to : Ready") != std::string::npos;
}

double Milliseconds(Clock::duration elapsed) { return std::chrono::duration<double, std::milli>(elapsed).count(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void WriteEngineConfiguration() {
  // The signalling test input lies beside the other test libraries; only the engine's
  // own tests put it into the PlugIns folder.
  CopyFileW(u"\\Program Files\\Orvane\\TestPlugIns\\OVEngineTestSignal.dll",
            u"\\Program Files\\Orvane\\PlugIns\\OVEngineTestSignal.dll", FALSE);
  WriteDeviceFile(u"\\Program Files\\Orvane\\Config\\OVConfig.xml",
                  "<OVConfig><Log><LogLevel>3</LogLevel></Log><Enabled>1</Enabled>"
                  "<AutoProfileSwitching>0</AutoProfileSwitching><DesktopAutoStart><Enabled>0</Enabled>"
                  "</DesktopAutoStart><Profiles><Profile name=\"Profile0\" filename=\"Default\" active=\"1\" "
                  "enabled=\"1\"/></Profiles></OVConfig>");
  WriteDeviceFile(u"\\Program Files\\Orvane\\Config\\Profiles\\Default.xml",
                  "<OVProfileConfig><PlugIns><Input><PlugIn id=\"TESTSIGNAL\"/></Input>"
                  "<Output><PlugIn id=\"TESTOUTPUT\"/></Output></PlugIns><DataPaths><Path>"
                  "<Input><PlugIn id=\"TESTSIGNAL\"/></Input><Output><PlugIn id=\"TESTOUTPUT\"/></Output>"
                  "</Path></DataPaths></OVProfileConfig>");
}

void EngineStartToProfileLoaded(benchmark::State& state) {
  TestDevice();
  WriteEngineConfiguration();
  std::vector<double> engineMs;
  std::vector<double> referenceMs;
  for (auto _ : state) {
    // The reference: a device program that only starts and ends.
    const auto referenceStart = Clock::now();
    {
      CDeviceProgram reference(u"\\Program Files\\Orvane\\OVProcTest.exe", u"exit 0");
      if (reference.Wait(30000) != std::optional<DWORD>(0)) {
        state.SkipWithError("the reference program did not end with 0");
        return;
      }
    }
    referenceMs.push_back(Milliseconds(Clock::now() - referenceStart));

    std::filesystem::remove(TestDevice().HostPath(u"\\Temp\\OVLog.txt"));
    std::filesystem::remove(TestDevice().HostPath(u"\\OVLog.txt"));
    const auto start = Clock::now();
    CDeviceProgram engine(FileNames::kEngineProgramPath, CommandWords::kDontRunControlApp);
    while (!LogHasReady()) {
      if (Clock::now() - start > std::chrono::seconds(30)) {
        state.SkipWithError("the engine did not load its profile");
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto elapsed = Clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    engineMs.push_back(Milliseconds(elapsed));
    PostMessageW(FindWindowW(WindowNames::kEngineClass, WindowNames::kEngineTitle), WM_CLOSE, 0, 0);
    engine.Wait(30000);
  }
  const double engineMedian = Median(engineMs);
  const double referenceMedian = Median(referenceMs);
  state.counters["engine_ms"] = engineMedian;
  state.counters["reference_ms"] = referenceMedian;
  state.counters["ratio"] = referenceMedian > 0 ? engineMedian / referenceMedian : 0;
}
BENCHMARK(EngineStartToProfileLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
