// Writers at once: eight real processes, and threads of one process, each writing values
// of their own into the same key, lose none of them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "Registry/PlatformRegistry.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"

namespace {

constexpr const char16_t* kKey = u"Software\\Halbrek\\Shared";
constexpr int kWritesPerWriter = 25;

std::u16string ValueName(int writer, int index) { return Platform::FormatW(u"W%dV%d", writer, index); }

// Writes this writer's values, each through a fresh open as a separate program would.
// Returns the number of calls that failed.
int WriteValues(int writer) {
  int failures = 0;
  for (int i = 0; i < kWritesPerWriter; ++i) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      ++failures;
      continue;
    }
    const DWORD value = static_cast<DWORD>(writer * 1000 + i);
    if (RegSetValueExW(key, ValueName(writer, i).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) !=
        ERROR_SUCCESS) {
      ++failures;
    }
    RegCloseKey(key);
  }
  return failures;
}

void ExpectAllValues(int writers) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key));
  DWORD count = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                                            nullptr, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(writers * kWritesPerWriter), count);
  for (int writer = 0; writer < writers; ++writer) {
    for (int i = 0; i < kWritesPerWriter; ++i) {
      DWORD value = 0;
      DWORD size = sizeof value;
      ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, ValueName(writer, i).c_str(), nullptr, nullptr,
                                                reinterpret_cast<BYTE*>(&value), &size))
          << writer << " " << i;
      EXPECT_EQ(static_cast<DWORD>(writer * 1000 + i), value);
    }
  }
  RegCloseKey(key);
}

TEST(RegistryWriters, EightProcessesAtOnceLoseNothing) {
  Platform::Testing::CTestDevice device(Platform::Testing::DeviceContents::Empty);
  constexpr int kProcesses = 8;
  // Every child waits at the pipe until all are forked, so the writes really overlap.
  int start[2];
  ASSERT_EQ(0, pipe(start));
  std::vector<pid_t> children;
  for (int writer = 0; writer < kProcesses; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(start[1]);
      char go = 0;
      const bool started = read(start[0], &go, 1) == 0;  // end of file: the parent closed its end
      _exit(started ? WriteValues(writer) : 100);
    }
    children.push_back(pid);
  }
  close(start[0]);
  close(start[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "failed calls in a writer process";
  }
  ExpectAllValues(kProcesses);
}

TEST(RegistryWriters, ThreadsOfOneProcessLoseNothing) {
  Platform::Testing::CTestDevice device(Platform::Testing::DeviceContents::Empty);
  constexpr int kThreads = 4;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int writer = 0; writer < kThreads; ++writer) {
    threads.emplace_back([writer, &failures] { failures[static_cast<size_t>(writer)] = WriteValues(writer); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int failed : failures) EXPECT_EQ(0, failed);
  ExpectAllValues(kThreads);
}

}  // namespace
