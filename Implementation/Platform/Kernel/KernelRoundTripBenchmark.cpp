// One command-and-answer round trip between two processes through the kernel layer's
// queues and events, the way the control API exchanges them (client: write the command,
// wait for the answer event, read the answer; server: read, write the answer, set the
// event), beside a raw pipe ping-pong between two processes in the same run.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "Kernel/PlatformKernel.h"
#include "Testing/DeviceFixture.h"

namespace {

// Times the same 64-byte round trip twice, once over two pipes and once over a command queue, an
// answer queue and a manual-reset event, each against a forked server that echoes what it reads.
// The pipe server stops at end of file and the queue server at a quit message, and the parent then
// waits for the child. The reporter keeps one time per benchmark, from which main prints both
// times and their ratio.
constexpr DWORD kMessageBytes = 64;

// The pid keeps parallel runs apart: tag cmd in process 4321 gives KernelBench_cmd_4321. Names are
// built before the fork and passed to the server, since getpid in the child would give different
// ones.
std::u16string Name(const char* tag) {
  std::string text = std::string("KernelBench_") + tag + "_" + std::to_string(getpid());
  return std::u16string(text.begin(), text.end());
}

MSGQUEUEOPTIONS Options(bool read) { return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), 3, 1, 1024, read ? TRUE : FALSE}; }

void BM_PipePingPong(benchmark::State& state) {
  int toServer[2];
  int toClient[2];
  if (pipe(toServer) != 0 || pipe(toClient) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  pid_t server = fork();
  if (server == 0) {
    // If the server kept its copy of this write end, its read would never reach end of file and it
    // would not exit.
    close(toServer[1]);
    close(toClient[0]);
    char buffer[kMessageBytes];
    for (;;) {
      if (read(toServer[0], buffer, sizeof(buffer)) != static_cast<ssize_t>(sizeof(buffer))) _exit(0);
      if (write(toClient[1], buffer, sizeof(buffer)) != static_cast<ssize_t>(sizeof(buffer))) _exit(1);
    }
  }
  close(toServer[0]);
  close(toClient[1]);
  char buffer[kMessageBytes] = "<NGOVAPI Command='1'/>";
  for (auto _ : state) {
    if (write(toServer[1], buffer, sizeof(buffer)) != static_cast<ssize_t>(sizeof(buffer)) ||
        read(toClient[0], buffer, sizeof(buffer)) != static_cast<ssize_t>(sizeof(buffer))) {
      state.SkipWithError("pipe round trip");
      break;
    }
  }
  // Must come before waitpid: the server leaves its loop only when its read fails to return a full
  // message.
  close(toServer[1]);
  waitpid(server, nullptr, 0);
  close(toClient[0]);
}

[[noreturn]] void RunQueueServer(const std::u16string& commandName, const std::u16string& answerName,
                                 const std::u16string& eventName) {
  MSGQUEUEOPTIONS readOptions = Options(true);
  MSGQUEUEOPTIONS writeOptions = Options(false);
  HANDLE commands = CreateMsgQueue(commandName.c_str(), &readOptions);
  HANDLE answers = CreateMsgQueue(answerName.c_str(), &writeOptions);
  HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  char buffer[1024];
  for (;;) {
    if (WaitForSingleObject(commands, INFINITE) != WAIT_OBJECT_0) _exit(2);
    DWORD got = 0;
    DWORD flags = 0;
    if (!ReadMsgQueue(commands, buffer, sizeof(buffer), &got, 200, &flags)) continue;
    // The 5 bytes include the terminating zero, and the length test keeps the 64-byte commands
    // from matching.
    if (got == 5 && std::memcmp(buffer, "quit", 5) == 0) _exit(0);
    if (!WriteMsgQueue(answers, buffer, got, 200, 0)) _exit(3);
    // Set after the answer is written, so a client woken by the event finds the message in the
    // queue.
    SetEvent(answered);
  }
}

void BM_KernelRoundTrip(benchmark::State& state) {
  const std::u16string commandName = Name("cmd");
  const std::u16string answerName = Name("rsp");
  const std::u16string eventName = Name("evt");
  MSGQUEUEOPTIONS writeOptions = Options(false);
  MSGQUEUEOPTIONS readOptions = Options(true);
  // Queues and event exist before the fork, so the client need not wait for the server to open
  // them.
  HANDLE commands = CreateMsgQueue(commandName.c_str(), &writeOptions);
  HANDLE answers = CreateMsgQueue(answerName.c_str(), &readOptions);
  HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  pid_t server = fork();
  if (server == 0) RunQueueServer(commandName, answerName, eventName);

  char command[kMessageBytes] = "<NGOVAPI Command='1'/>";
  char answer[1024];
  for (auto _ : state) {
    DWORD got = 0;
    DWORD flags = 0;
    // The event is manual-reset and stays set from the previous round. Resetting it after the
    // write could erase the server's new signal and leave the wait to time out.
    ResetEvent(answered);
    if (!WriteMsgQueue(commands, command, kMessageBytes, 200, 0) ||
        WaitForSingleObject(answered, 10000) != WAIT_OBJECT_0 ||
        !ReadMsgQueue(answers, answer, sizeof(answer), &got, 200, &flags) || got != kMessageBytes) {
      state.SkipWithError("kernel round trip");
      break;
    }
  }
  char quit[] = "quit";
  // Also sent after a failed round trip, because waitpid needs the server to leave its loop.
  WriteMsgQueue(commands, quit, 5, 1000, 0);
  waitpid(server, nullptr, 0);
  CloseMsgQueue(commands);
  CloseMsgQueue(answers);
  CloseHandle(answered);
}

// Real time counts the waiting for the other process, which this process's CPU time would leave
// out.
BENCHMARK(BM_PipePingPong)->UseRealTime();
BENCHMARK(BM_KernelRoundTrip)->UseRealTime();

// Console output plus the real time per round trip of each benchmark: the median when
// the benchmarks ran with repetitions, else the one run's time. The other aggregates
// (mean, deviation, the percentage cv) are no time per round trip.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A failed benchmark stores no time, so Time returns 0 for it and main prints no ratio.
      if (run.error_occurred) continue;
      // The function name lacks the suffix that UseRealTime adds to the full name, so the plain
      // names in main match.
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") m_medians[name] = run.GetAdjustedRealTime();
      } else {
        m_singles[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    if (const auto median = m_medians.find(name); median != m_medians.end()) return median->second;
    const auto single = m_singles.find(name);
    return single != m_singles.end() ? single->second : 0;
  }

private:
  std::map<std::string, double> m_medians;
  std::map<std::string, double> m_singles;
};

}  // namespace

int main(int argc, char** argv) {
  const Platform::Testing::CTestDevice device(Platform::Testing::DeviceContents::Empty);
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double pipe = reporter.Time("BM_PipePingPong");
  const double kernel = reporter.Time("BM_KernelRoundTrip");
  // Times are in nanoseconds, the library's default unit: 5200 prints as 5.20 us.
  if (pipe > 0 && kernel > 0)
    std::printf("pipe round trip %.2f us, kernel round trip %.2f us, ratio %.2f\n", pipe / 1000, kernel / 1000,
                kernel / pipe);
  return 0;
}
