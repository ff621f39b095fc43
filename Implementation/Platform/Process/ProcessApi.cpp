// Exit codes and ends of processes: GetExitCodeProcess, TerminateProcess, ExitProcess
// and the calling process's pseudo-handle.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Kernel/KernelHooks.h"
#include "Kernel/PlatformKernel.h"
#include "Process/PlatformProcess.h"
#include "Process/ProcStat.h"
#include "Process/ProcessList.h"

namespace {

// Reports and sets the exit codes of processes and ends them. The pseudo-handle is compared before
// any lookup because it names no process object. The full code is recorded on the device before a
// process ends, since the host status keeps only 8 bits: 600 would leave 88.
const HANDLE kCurrentProcess = INVALID_HANDLE_VALUE;

DWORD SelfId() { return static_cast<DWORD>(getpid()); }

[[noreturn]] void TerminateSelf(UINT exitCode) {
  Platform::RecordProcessExitCode(SelfId(), exitCode);
  Platform::Process::UnregisterCurrentProcess();
  // _exit skips the exit handlers and doesn't flush stdio, so buffered output would be lost
  // without this.
  std::fflush(nullptr);
  _exit(static_cast<int>(exitCode & 0xFFu));
}

}  // namespace

extern "C" {

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == kCurrentProcess) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  DWORD pid = 0;
  DWORD code = 0;
  if (!Platform::QueryProcessObject(process, &pid, &code)) return FALSE;
  *exitCode = code;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  if (process == kCurrentProcess) TerminateSelf(exitCode);
  DWORD pid = 0;
  DWORD code = 0;
  if (!Platform::QueryProcessObject(process, &pid, &code)) return FALSE;
  // A real handle to the calling process takes the same path as the pseudo-handle.
  if (pid == SelfId()) TerminateSelf(exitCode);
  const std::optional<Platform::Process::ProcStat> stat = Platform::Process::ReadProcStat(static_cast<pid_t>(pid));
  if (code != STILL_ACTIVE || !stat || stat->state == 'Z' || stat->state == 'X') {
    SetLastError(ERROR_ACCESS_DENIED);  // it has ended already; its own code stands
    return FALSE;
  }
  // Recorded before the kill, so that whoever sees the process end finds this code and not one
  // derived from the signal.
  Platform::RecordProcessExitCode(pid, exitCode);
  if (kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

void ExitProcess(UINT exitCode) {
  Platform::RecordProcessExitCode(SelfId(), exitCode);
  std::exit(static_cast<int>(exitCode & 0xFFu));
}

}  // extern "C"
