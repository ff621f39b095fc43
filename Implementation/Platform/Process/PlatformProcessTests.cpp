// Processes on a throw-away device: full exit codes through waits, the whole command
// line, abnormal ends, CreateProcessW's errors, and Toolhelp snapshots.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Files/PlatformFiles.h"
#include "Kernel/PlatformKernel.h"
#include "Modules/PlatformModules.h"
#include "Process/PlatformProcess.h"
#include "Testing/DeviceFixture.h"
#include "Testing/WaitUntil.h"
#include "Text/PlatformText.h"

// Starts a helper program on a test device in several ways and checks what its parent can observe:
// exit codes, the command line received, errors and the process list. A child answers through two
// channels, its exit code and a report file named by its process id, which Report reads back.
// Tests therefore wait for the child to end before they read either one. FindInSnapshot walks a
// Toolhelp snapshot for the tests that ask whether a process is listed.
extern char** environ;

namespace {

using Platform::Testing::CDeviceProgram;
using Platform::Testing::TestDevice;

const std::u16string kProgram = u"\\Program Files\\Orvane\\OVProcTest.exe";

class CProcessTest : public Platform::Testing::CDeviceTest {};

// What OVProcTest.exe with process id pid wrote to its report file.
std::u16string Report(DWORD pid) {
  // The process id in the name keeps the reports of different children apart, so a test needs the
  // id of the very child it started.
  const std::u16string name = u"\\Temp\\OVProcTest-" + Platform::ToUtf16(std::to_string(pid)) + u".txt";
  std::ifstream file(TestDevice().HostPath(name), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Two bytes make one UTF-16 unit. An odd last byte is dropped, so the copy below stays inside
  // both buffers, and a file that can't be opened reads as empty text.
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));  // UTF-16LE on a little-endian host
  return text;
}

struct Listed {
  bool found = false;
  PROCESSENTRY32W entry{};
};

// Looks for pid in a fresh snapshot. The walk goes on after a match so that it always ends with a
// failed call, whose error is then checked; if an id were listed twice, the later entry would be
// returned.
Listed FindInSnapshot(DWORD pid) {
  Listed result;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPNOHEAPS, 0);
  EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 entry{};
  // The size must be set before the first call, which refuses an entry that is too small.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == pid) {
      result.found = true;
      result.entry = entry;
    }
  }
  // Read before the snapshot is closed, because a later call could replace the thread's last
  // error.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(CloseToolhelp32Snapshot(snapshot));
  return result;
}

TEST_F(CProcessTest, TheFullExitCodeReachesTheParentThroughAWait) {
  struct Case {
    const char16_t* commandLine;
    DWORD exitCode;
  };
  // Most codes don't fit the 8 bits of a Linux exit status: 600 is 2 * 256 + 88 and would arrive
  // as 88. They reach the parent whole only through the code recorded on the device. The signal
  // cases record none, so signal 9 must read as 0xC0000009.
  const Case cases[] = {
      {u"exit 0", 0},
      {u"exit 600", 600},
      {u"exit 1000", 1000},
      {u"exit 0x12345678", 0x12345678},
      {u"exit 0xFFFFFFFF", 0xFFFFFFFF},
      {u"exitprocess 2000", 2000},
      {u"exitprocess 0x87654321", 0x87654321},
      {u"terminate 600", 600},
      {u"signal 9", kExitCodeSignalBase + 9},
      {u"signal 15", kExitCodeSignalBase + 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::ToUtf8(c.commandLine));
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(kProgram.c_str(), c.commandLine, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                               nullptr, nullptr, &info));
    EXPECT_NE(info.dwProcessId, 0u);
    EXPECT_EQ(info.dwThreadId, info.dwProcessId);
    // Stops the test on a timeout, since a child that still runs would only report STILL_ACTIVE
    // below.
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, c.exitCode);
    // Both handles name the same process object, yet each has to be closed on its own.
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
  }
}

TEST_F(CProcessTest, ChildrenStartedFromManyThreadsEachGetTheirCode) {
  constexpr int kThreads = 4;
  constexpr int kEach = 3;
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each thread can write its own elements
  // without a lock.
  std::vector<DWORD> codes(kThreads * kEach, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &codes] {
      for (int i = 0; i < kEach; ++i) {
        // Gives every child a distinct slot and code: thread 2 with i = 1 gets index 2 * 3 + 1 = 7
        // and expects 70007. A code delivered to the wrong waiter would therefore show up.
        const int index = t * kEach + i;
        const std::u16string line = u"exit " + Platform::ToUtf16(std::to_string(70000 + index));
        // A run without a result becomes 0, which can't pass for an expected code because those
        // start at 70000.
        codes[static_cast<size_t>(index)] = Platform::Testing::RunDeviceProgram(kProgram, line).value_or(0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t index = 0; index < codes.size(); ++index) EXPECT_EQ(codes[index], 70000 + index);
}

TEST_F(CProcessTest, AChildWhoseHandlesAreClosedAtOnceIsStillCollected) {
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(kProgram.c_str(), u"exit 5", nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                             nullptr, &info));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  // Collected means gone from /proc, not left a zombie.
  const std::string entry = "/proc/" + std::to_string(info.dwProcessId);
  // The /proc entry of a zombie still exists, so access fails only once the child has been
  // collected. Collection happens on another thread, hence the polling.
  const bool gone = Platform::Testing::WaitUntil([&] { return access(entry.c_str(), F_OK) != 0; }, 5000);
  EXPECT_TRUE(gone);
}

TEST_F(CProcessTest, ARunningProcessIsStillActiveUntilTerminated) {
  CDeviceProgram sleeper(kProgram, u"sleep 20000");
  ASSERT_TRUE(sleeper.Started());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(sleeper.Process(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // The short wait must time out, which shows that the process object isn't signalled while the
  // child sleeps.
  EXPECT_EQ(WaitForSingleObject(sleeper.Process(), 50), WAIT_TIMEOUT);

  // The code is recorded before the kill, so the parent sees 1234 and not kExitCodeSignalBase + 9.
  EXPECT_TRUE(TerminateProcess(sleeper.Process(), 1234));
  EXPECT_EQ(sleeper.Wait(), std::optional<DWORD>(1234));
  // An ended process keeps its code; terminating it again fails.
  EXPECT_FALSE(TerminateProcess(sleeper.Process(), 5));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The refused second call must not have replaced the recorded 1234 with its own 5.
  EXPECT_EQ(sleeper.Wait(0), std::optional<DWORD>(1234));

  EXPECT_FALSE(GetExitCodeProcess(sleeper.Process(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
}

TEST_F(CProcessTest, TheChildGetsTheCommandLineWhole) {
  // Each line would change if the text were split, trimmed or unquoted on its way: outer and
  // repeated blanks, a tab, an unpaired quote. The last one holds characters of two, three and
  // four UTF-8 bytes, the final one being a surrogate pair in UTF-16.
  const char16_t* lines[] = {
      u"",
      u"one",
      u"  lead and trail  ",
      u"\"quoted words\" and \"more\" \"",
      u"a  b   c\tdone",
      u"Gr\u00FC\u00DFe \u20AC \U0001D11E",
  };
  for (const char16_t* line : lines) {
    SCOPED_TRACE(Platform::ToUtf8(line));
    CDeviceProgram echo(kProgram, line);
    ASSERT_TRUE(echo.Started());
    // The report is complete only after the child has ended, so the wait comes before the
    // comparison.
    ASSERT_EQ(echo.Wait(), std::optional<DWORD>(0));
    EXPECT_EQ(Report(echo.Pid()), line);
  }
  // No command line at all reads as an empty one.
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(kProgram.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(Report(info.dwProcessId), u"");
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

TEST_F(CProcessTest, WithoutAnApplicationNameTheFirstTokenIsTheProgram) {
  struct Case {
    const char16_t* commandLine;
    DWORD exitCode;
  };
  // The second case has blanks before the quoted name, a different letter case from kProgram and
  // three blanks after the closing quote. The child must still receive just "exit 78", without the
  // program name.
  const Case cases[] = {
      {u"\"\\Program Files\\Orvane\\OVProcTest.exe\" exit 77", 77},
      {u"  \"\\program files\\orvane\\ovproctest.EXE\"   exit 78", 78},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::ToUtf8(c.commandLine));
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, c.commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, c.exitCode);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
}

TEST_F(CProcessTest, AProgramStartedFromAShellGetsItsWordsJoined) {
  // Started as a person would, without ORVANE_DEVICE_ROOT: the program finds its device
  // through the marker file above it.
  const std::string host = TestDevice().HostPath(kProgram);
  // Holds the strings that envp points into. It is filled completely before any pointer is taken,
  // because growing the vector could move the strings and leave the pointers dangling.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::string(*entry).rfind("ORVANE_DEVICE_ROOT=", 0) != 0) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  // posix_spawn finds the end of the environment by this null pointer.
  envp.push_back(nullptr);
  // The first word is the program path and doesn't appear in the report. The quotes in the last
  // word are literal characters, as no shell takes them off here.
  std::string words[] = {host, "several", "words", "\"quoted\""};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  // The child was started without CreateProcessW, so there is no process handle to wait on and the
  // test collects it itself.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Report(static_cast<DWORD>(pid)), u"several words \"quoted\"");
}

TEST_F(CProcessTest, CreateProcessFailsWithTheErrorsCallersTest) {
  // A file that is no program: not executable, and executable but of no known format.
  const std::string plain = TestDevice().HostPath(u"\\Temp\\plain.exe");
  std::ofstream(plain) << "not a program\n";
  const std::string junk = TestDevice().HostPath(u"\\Temp\\junk.exe");
  std::ofstream(junk) << "\x01\x02junk\n";
  // The execute permission gets this file past the check that stops plain.exe, so its unknown
  // format becomes the reason for the failure.
  chmod(junk.c_str(), 0700);

  struct Case {
    const char16_t* application;
    const char16_t* commandLine;
    DWORD flags;
    DWORD error;
  };
  // The cases tell a missing file from a missing folder, and a folder or non-executable file from
  // an executable one with unusable content. The last two are refused for their arguments,
  // although the final one names an existing program.
  const Case cases[] = {
      {u"\\Program Files\\Orvane\\Missing.exe", nullptr, 0, ERROR_FILE_NOT_FOUND},
      {u"\\No Such Folder\\OVProcTest.exe", nullptr, 0, ERROR_PATH_NOT_FOUND},
      {u"Missing.exe", nullptr, 0, ERROR_FILE_NOT_FOUND},
      {u"\\Program Files\\Orvane", nullptr, 0, ERROR_ACCESS_DENIED},
      {u"\\Temp\\plain.exe", nullptr, 0, ERROR_ACCESS_DENIED},
      {u"\\Temp\\junk.exe", nullptr, 0, ERROR_BAD_EXE_FORMAT},
      {nullptr, u"\"\\Program Files\\Orvane\\Missing.exe\" x", 0, ERROR_FILE_NOT_FOUND},
      {nullptr, nullptr, 0, ERROR_INVALID_PARAMETER},
      {kProgram.c_str(), nullptr, 0x00000004 /* suspended: not supported */, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // With both names null there is no text to convert, so the trace falls back to a fixed word.
    const char16_t* shown = c.application != nullptr ? c.application : c.commandLine;
    SCOPED_TRACE(Platform::ToUtf8(shown != nullptr ? shown : u"(null)"));
    PROCESS_INFORMATION info{};
    // Clears what the previous case left behind; otherwise a call that set no error could pass
    // with an old one of the same value.
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(c.application, c.commandLine, nullptr, nullptr, FALSE, c.flags, nullptr, nullptr,
                                nullptr, &info));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(info.hProcess, nullptr);
  }
}

TEST_F(CProcessTest, ToolhelpListsTheDeviceProcessesByDeviceName) {
  CDeviceProgram sleeper(kProgram, u"sleep 20000");
  ASSERT_TRUE(sleeper.Started());
  const Listed child = FindInSnapshot(sleeper.Pid());
  ASSERT_TRUE(child.found);
  EXPECT_EQ(std::u16string(child.entry.szExeFile), u"OVProcTest.exe");
  // The test process started the child, so its own id must appear as the parent.
  EXPECT_EQ(child.entry.th32ParentProcessID, GetCurrentProcessId());
  EXPECT_EQ(child.entry.dwSize, sizeof(PROCESSENTRY32W));
  // The caller is on the list too.
  EXPECT_TRUE(FindInSnapshot(GetCurrentProcessId()).found);

  // The program of a device process, by its identifier or a handle to it.
  WCHAR path[MAX_PATH];
  // The process id travels in the module handle, widened to pointer size before the cast. The
  // result is the path length without the terminating null, hence the comparison with size().
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(sleeper.Pid())), path, MAX_PATH),
            kProgram.size());
  EXPECT_EQ(std::u16string(path), kProgram);
  EXPECT_EQ(GetModuleFileNameW(static_cast<HMODULE>(sleeper.Process()), path, MAX_PATH), kProgram.size());

  EXPECT_TRUE(TerminateProcess(sleeper.Process(), 3));
  EXPECT_EQ(sleeper.Wait(), std::optional<DWORD>(3));
  // Once the wait has returned, the ended process must be gone from new snapshots, and its id no
  // longer leads to a program path.
  EXPECT_FALSE(FindInSnapshot(sleeper.Pid()).found);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(sleeper.Pid())), path, MAX_PATH), 0u);
}

TEST_F(CProcessTest, ToolhelpRefusesWhatItDoesNotOffer) {
  SetLastError(0);
  EXPECT_EQ(CreateToolhelp32Snapshot(0x00000008 /* modules */, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry{};
  // One byte short is the nearest size that must be refused.
  entry.dwSize = sizeof(entry) - 1;
  EXPECT_FALSE(Process32FirstW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseToolhelp32Snapshot(snapshot));
  // The size is made valid again so that the closed snapshot is the only reason left for the next
  // call to fail.
  entry.dwSize = sizeof(entry);
  EXPECT_FALSE(Process32NextW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
