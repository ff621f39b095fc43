// Characters per second typed by one process (this one, through keybd_event) into the
// text application of another, counted when the text application's edit control holds
// all of them. Runs on a throw-away device of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "Input/InputTestSupport.h"
#include "Input/PlatformInput.h"

namespace {

void TypeIntoTheTextApplication(benchmark::State& state) {
  InputTest::CTextApp app;
  if (!app.Ready()) {
    state.SkipWithError("the text application did not start");
    return;
  }
  const size_t count = static_cast<size_t>(state.range(0));
  std::u16string text;
  for (size_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
  size_t typed = 0;
  double seconds = 0;
  for (auto _ : state) {
    SendMessageW(app.Edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
    const auto start = std::chrono::steady_clock::now();
    if (!Platform::TypeText(text)) {
      state.SkipWithError("keys were not delivered");
      return;
    }
    const std::u16string arrived = app.WaitForText(count, 60000);
    const auto end = std::chrono::steady_clock::now();
    if (arrived != text) {
      state.SkipWithError("the text application did not receive the text whole");
      return;
    }
    const double elapsed = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    typed += count;
  }
  state.counters["chars_per_second"] = benchmark::Counter(static_cast<double>(typed) / seconds);
  std::printf("%zu characters typed into the text application of another process: %.0f characters per second\n", typed,
              static_cast<double>(typed) / seconds);
}

BENCHMARK(TypeIntoTheTextApplication)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
