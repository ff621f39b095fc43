// Device console verbs for processes: "ps" lists the device's processes, "run" starts
// a device program and prints its exit code.
#include <cstdint>
#include <cstdio>
#include <string>

#include "Console/ConsoleVerbs.h"
#include "Kernel/PlatformKernel.h"
#include "Process/PlatformProcess.h"
#include "Text/PlatformText.h"

namespace Platform::Console {
namespace {

int ListProcesses(const CConsole& console, const std::vector<std::string>&) {
  if (!console.RequireDevice()) return kFailed;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // The error is read before anything is printed, so a failure shows no table heading.
  if (snapshot == INVALID_HANDLE_VALUE)
    return Fail("cannot list the processes (error " + std::to_string(GetLastError()) + ")");
  std::printf("%8s %8s  %s\n", "PID", "PARENT", "NAME");
  PROCESSENTRY32W entry{};
  // Has to be set before Process32FirstW, which checks it.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    std::printf("%8u %8u  %s\n", entry.th32ProcessID, entry.th32ParentProcessID, ToUtf8(entry.szExeFile).c_str());
  }
  CloseToolhelp32Snapshot(snapshot);
  return kSucceeded;
}

int Run(const CConsole& console, const std::vector<std::string>& arguments) {
  if (!console.RequireDevice()) return kFailed;
  // Relies on the minimum of one argument given in AddProcessVerbs; the index is not checked here.
  const std::u16string program = ToUtf16(arguments[0]);
  std::string line;
  // The program's own name is left out: "run app a b" passes "a b", and "run app" passes an empty
  // line.
  for (size_t i = 1; i < arguments.size(); ++i) line += (i > 1 ? " " : "") + arguments[i];
  const std::u16string commandLine = ToUtf16(line);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), commandLine.c_str(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                      &info)) {
    return Fail("cannot start " + arguments[0] + " (error " + std::to_string(GetLastError()) + ")");
  }
  // No time limit: the console stays here for as long as the program runs.
  const DWORD waited = WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  // The exit code is only asked for after a successful wait, so code counts only when known is
  // true.
  const BOOL known = waited == WAIT_OBJECT_0 && GetExitCodeProcess(info.hProcess, &code);
  // Saved before the two CloseHandle calls, which may change it.
  const DWORD error = GetLastError();
  // Both handles are closed whether or not the wait worked; closing them doesn't end the program.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  if (!known) return Fail("cannot wait for " + arguments[0] + " (error " + std::to_string(error) + ")");
  // The program's code is printed, not passed on: a program that ends with 9 shows "exit code 9
  // (0x00000009)" and the verb still succeeds.
  std::printf("exit code %u (0x%08X)\n", code, code);
  return kSucceeded;
}

}  // namespace

void AddProcessVerbs(std::vector<CVerb>& verbs) {
  verbs.push_back(CVerb{"ps", "", "list the device's processes by device executable name", 0, 0, ListProcesses});
  // The minimum of 1 is what lets Run read the program's path without a check.
  verbs.push_back(CVerb{"run", "<device path> [command line]",
                        "start a device program, wait for it and print its exit code", 1, SIZE_MAX, Run});
}

}  // namespace Platform::Console
