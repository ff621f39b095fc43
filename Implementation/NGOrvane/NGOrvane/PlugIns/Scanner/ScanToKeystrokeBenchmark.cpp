// Scan to keystroke: the real Orvane.exe with its default profile on a throw-away
// device and the text application in front. For 20-character labels, the time from the
// scanner library handing a label to a read to the label's last character (and the
// Enter of the basic format) standing in the application's edit control: median and
// 99th percentile over single labels, then the labels per second sustained while the
// scanner's queue is kept full.
//
// Looking must not slow down what it measures. A single label is watched through the
// edit control's device-wide title (its text, read without a message to the
// application), so the control is emptied before each label; the burst, whose text
// outgrows the title, is read whole, once a millisecond.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CommandWords.h"
#include "Controls/PlatformControls.h"
#include "EngineMessage.h"
#include "FileNames.h"
#include "Input/InputTestSupport.h"
#include "Scanner/PlatformScanner.h"
#include "Testing/DeviceFixture.h"
#include "Testing/EngineTestSupport.h"
#include "WindowNames.h"
#include "Windows/PlatformWindows.h"

namespace {

using Platform::Testing::TestDevice;

constexpr size_t kLabelUnits = 22;  // 20 characters and the Enter (CR LF in the edit control)

uint64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

size_t TextLength(HWND edit) {
  std::u16string text;
  return Platform::ReadEditText(edit, &text) ? text.size() : 0;
}

// Each look is a message to the application's thread, which also takes the keys: the
// pause between looks keeps the measuring from slowing the typing down.
bool WaitForLength(HWND edit, size_t length, uint64_t* seenNs, std::chrono::microseconds pause) {
  const uint64_t limit = NowNs() + 30'000'000'000u;
  while (TextLength(edit) < length) {
    if (NowNs() > limit) return false;
    std::this_thread::sleep_for(pause);
  }
  *seenNs = NowNs();
  return true;
}

// The title mirrors the control's text (its first 1023 characters).
bool WaitForTitleLength(HWND edit, size_t length, uint64_t* seenNs) {
  const uint64_t limit = NowNs() + 30'000'000'000u;
  while (static_cast<size_t>(GetWindowTextLengthW(edit)) != length) {
    if (NowNs() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(5));
  }
  *seenNs = NowNs();
  return true;
}

Platform::Scanner::ScannerLabel Label20(size_t n) {
  Platform::Scanner::ScannerLabel label;
  label.type = 3;
  label.data = "BENCH-" + std::to_string(1000000000 + n) + "XXXX";
  label.data.resize(20, 'X');
  return label;
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
  return values[index];
}

void ScanToKeystroke(benchmark::State& state) {
  TestDevice();
  std::filesystem::remove(TestDevice().HostPath(u"\\Program Files\\Orvane\\Config\\Profiles\\Default.xml"));
  EngineTesting::WriteDeviceFile(
      u"\\Program Files\\Orvane\\Config\\OVConfig.xml",
      "<OVConfig><Log><LogLevel>1</LogLevel></Log><Enabled>1</Enabled>"
      "<AutoProfileSwitching>0</AutoProfileSwitching><DesktopAutoStart><Enabled>0</Enabled>"
      "</DesktopAutoStart><Profiles><Profile name=\"Profile0\" filename=\"Default\" active=\"1\" "
      "enabled=\"1\"/></Profiles></OVConfig>");
  Platform::Testing::CDeviceProgram engine(FileNames::kEngineProgramPath, CommandWords::kDontRunControlApp);
  InputTest::CTextApp app;
  if (!engine.Started() || !app.Ready() || !app.BringToFront()) {
    state.SkipWithError("the engine or the text application did not start");
    return;
  }
  // The first label waits until the engine has its scanner reading.
  uint64_t seen = 0;
  if (!Platform::Scanner::ScanLabel(u"SCN1:", Label20(0), 60000) ||
      !WaitForLength(app.Edit(), kLabelUnits, &seen, std::chrono::milliseconds(1))) {
    state.SkipWithError("the first label did not arrive");
    return;
  }

  std::vector<double> latenciesUs;
  double labelsPerSecond = 0;
  for (auto _ : state) {
    latenciesUs.clear();
    for (size_t n = 1; n <= 300; ++n) {
      if (!SetWindowTextW(app.Edit(), u"") || !WaitForTitleLength(app.Edit(), 0, &seen)) {
        state.SkipWithError("the edit control was not emptied");
        return;
      }
      if (!Platform::Scanner::ScanLabel(u"SCN1:", Label20(n), 10000)) {
        state.SkipWithError("a label was not read");
        return;
      }
      Platform::Scanner::ScannerStatus status;
      if (!WaitForTitleLength(app.Edit(), kLabelUnits, &seen) ||
          !Platform::Scanner::GetScannerStatus(u"SCN1:", &status)) {
        state.SkipWithError("a label did not arrive");
        return;
      }
      latenciesUs.push_back(static_cast<double>(seen - status.lastHandOverNs) / 1000.0);
    }
    // Sustained: 1000 labels queued as fast as the queue takes them.
    const uint64_t start = NowNs();
    constexpr size_t kBurst = 1000;
    for (size_t n = 0; n < kBurst; ++n) {
      while (!Platform::Scanner::ScanLabel(u"SCN1:", Label20(n), 0)) std::this_thread::yield();
    }
    if (!WaitForLength(app.Edit(), (kBurst + 1) * kLabelUnits, &seen, std::chrono::milliseconds(1))) {
      state.SkipWithError("the burst did not arrive");
      return;
    }
    labelsPerSecond = static_cast<double>(kBurst) / (static_cast<double>(seen - start) / 1e9);
  }
  state.counters["median_us"] = Percentile(latenciesUs, 0.5);
  state.counters["p99_us"] = Percentile(latenciesUs, 0.99);
  state.counters["labels_per_s"] = labelsPerSecond;

  PostMessageW(FindWindowW(WindowNames::kEngineClass, WindowNames::kEngineTitle), WM_CLOSE, 0, 0);
  engine.Wait(30000);
}

}  // namespace

BENCHMARK(ScanToKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
