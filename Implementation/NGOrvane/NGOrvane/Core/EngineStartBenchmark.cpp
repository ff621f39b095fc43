// Engine start to the first profile loaded: Orvane.exe is started on a throw-away device
// with a default profile of the test plug-ins, and the time until its log reports the
// profile loaded and the status Ready is measured; the engine is then closed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "Files/PlatformFiles.h"
#include "Testing/DeviceFixture.h"
#include "Testing/EngineTestSupport.h"
#include "Windows/PlatformWindows.h"

namespace {

using EngineTesting::WriteDeviceFile;

using Platform::Testing::TestDevice;

bool LogHasReady() {
  std::ifstream file(TestDevice().HostPath(u"\\Temp\\OVLog.txt"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    if (bytes[i + 1] == 0) text.push_back(bytes[i]);
  }
  return text.find("Orvane status changed to : Ready") != std::string::npos;
}

void EngineStartToProfileLoaded(benchmark::State& state) {
  TestDevice();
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
  for (auto _ : state) {
    std::filesystem::remove(TestDevice().HostPath(u"\\Temp\\OVLog.txt"));
    std::filesystem::remove(TestDevice().HostPath(u"\\OVLog.txt"));
    const auto start = std::chrono::steady_clock::now();
    Platform::Testing::CDeviceProgram engine(u"\\Program Files\\Orvane\\Orvane.exe", u"DontRunOVCtlApp");
    while (!LogHasReady()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
        state.SkipWithError("the engine did not load its profile");
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    PostMessageW(FindWindowW(u"NGORVANE", u"Orvane"), WM_CLOSE, 0, 0);
    engine.Wait(30000);
  }
}
BENCHMARK(EngineStartToProfileLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
