// How fast a scanned label reaches a read waiting in another process: the feeder
// scans a label and waits until the read has taken it (ScanLabel with a wait), while a
// reader process reads label after label as the scanner input's read thread does.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Scanner/PlatformScanner.h"
#include "Scanner/ScannerDriver.h"
#include "Testing/DeviceFixture.h"

namespace {

namespace Scanner = Platform::Scanner;

void BM_ScanToRead(benchmark::State& state) {
  if (!Scanner::AddScanner({u"SCN1:", u"Benchmark Imager", SCAN_KIND_BUILT_IN})) {
    state.SkipWithError("no scanner");
    return;
  }
  const pid_t reader = fork();
  if (reader == 0) {
    SCAN_HANDLE handle = 0;
    if (Scanner::Driver::Open(u"SCN1:", &handle) != SCAN_SUCCESS || Scanner::Driver::Enable(handle) != SCAN_SUCCESS)
      _exit(1);
    Scanner::ScannerLabel label;
    for (;;) Scanner::Driver::Read(handle, 0, &label);
  }
  Scanner::ScannerStatus status;
  while (Scanner::GetScannerStatus(u"SCN1:", &status) && !status.readPending) usleep(1000);
  Scanner::ScannerLabel label;
  label.type = 3;
  label.data = "0123456789012";
  for (auto _ : state) {
    if (!Scanner::ScanLabel(u"SCN1:", label, 5000)) {
      state.SkipWithError("a label was not read");
      break;
    }
  }
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanToRead)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A device of its own.
  const Platform::Testing::CTestDevice device(Platform::Testing::DeviceContents::Empty);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
