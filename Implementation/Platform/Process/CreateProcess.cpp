// CreateProcessW: finds the device program, starts it as a Linux child process with
// the whole command line as one argument, and hands back its process object.
//
// The child waits, right after fork, until the parent has made its process object,
// told the reaper about it and listed it, so even a child that ends at once records
// its exit code where the parent reads it. Exec errors come back through a
// close-on-exec pipe, so a program that cannot be run fails CreateProcessW itself.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Files/PlatformFiles.h"
#include "Kernel/KernelHooks.h"
#include "Kernel/PlatformKernel.h"
#include "Process/CChildReaper.h"
#include "Process/CommandLine.h"
#include "Process/PlatformProcess.h"
#include "Process/ProcStat.h"
#include "Process/ProcessList.h"
#include "Text/PlatformText.h"

extern char** environ;

namespace {

using namespace Platform::Process;

constexpr DWORD kSupportedFlags = CREATE_NEW_CONSOLE | INHERIT_CALLER_PRIORITY;
constexpr const char* kRootVariable = "ORVANE_DEVICE_ROOT";

bool HasSeparator(const std::u16string& name) { return name.find_first_of(u"\\/") != std::u16string::npos; }

DWORD ErrorForMissing(const std::string& host) {
  const size_t slash = host.find_last_of('/');
  struct stat folder {};
  if (slash != std::string::npos && stat(host.substr(0, slash).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode))
    return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

// The host file of the program: a device path, or a bare name looked for in \Windows,
// then in the root.
DWORD FindProgram(const std::u16string& name, std::string& host) {
  if (name.empty()) return ERROR_FILE_NOT_FOUND;
  std::vector<std::u16string> candidates;
  if (HasSeparator(name)) {
    candidates.push_back(name);
  } else {
    candidates.push_back(u"\\Windows\\" + name);
    candidates.push_back(u"\\" + name);
  }
  DWORD error = ERROR_FILE_NOT_FOUND;
  for (const std::u16string& candidate : candidates) {
    host = Platform::DevicePathToHost(candidate.c_str());
    if (host.empty()) return ERROR_PATH_NOT_FOUND;
    struct stat info {};
    if (stat(host.c_str(), &info) != 0) {
      error = errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorForMissing(host);
      continue;
    }
    return S_ISDIR(info.st_mode) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
  }
  return HasSeparator(name) ? error : ERROR_FILE_NOT_FOUND;
}

DWORD ErrorForExec(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOMEM:
    case E2BIG:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_BAD_EXE_FORMAT;
  }
}

// Argument and environment arrays, built before fork: the child may not allocate.
class CExecArguments {
public:
  CExecArguments(const std::string& program, const std::u16string& commandLine, const std::string& root) {
    m_strings.push_back(program);
    if (!commandLine.empty()) m_strings.push_back(Platform::ToUtf8(commandLine));
    m_argumentCount = m_strings.size();
    const std::string rootPrefix = std::string(kRootVariable) + "=";
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, rootPrefix.c_str(), rootPrefix.size()) != 0) m_strings.emplace_back(*entry);
    }
    m_strings.push_back(rootPrefix + root);
    for (size_t i = 0; i < m_strings.size(); ++i) {
      if (i == m_argumentCount) m_pointers.push_back(nullptr);
      m_pointers.push_back(m_strings[i].data());
    }
    m_pointers.push_back(nullptr);
  }
  char* const* Arguments() { return m_pointers.data(); }
  char* const* Environment() { return m_pointers.data() + m_argumentCount + 1; }

private:
  std::vector<std::string> m_strings;
  std::vector<char*> m_pointers;
  size_t m_argumentCount = 0;
};

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(int goFd, int reportFd, const char* path, char* const* arguments, char* const* environment) {
  char go = 0;
  ssize_t got;
  do {
    got = read(goFd, &go, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1) _exit(127);  // the parent gave up on this child
  // A fresh signal state: nothing blocked, nothing ignored.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
  // Handles are not inherited: no open file of the parent but the standard streams.
  if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 4096; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  execve(path, arguments, environment);
  const int error = errno;
  ssize_t ignored = write(reportFd, &error, sizeof(error));
  (void)ignored;
  _exit(127);
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A child that will not run: let it go (it ends at once) and collect it.
void AbandonChild(pid_t pid, int& goFd) {
  CloseFd(goFd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

extern "C" BOOL CreateProcessW(LPCWSTR applicationName, LPCWSTR commandLine, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*,
                               BOOL, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory, STARTUPINFOW*,
                               LPPROCESS_INFORMATION processInformation) {
  if ((creationFlags & ~kSupportedFlags) != 0 || environment != nullptr || currentDirectory != nullptr)
    return Fail(ERROR_INVALID_PARAMETER);

  std::u16string program;
  std::u16string line = commandLine != nullptr ? std::u16string(commandLine) : std::u16string();
  if (applicationName != nullptr) {
    program = applicationName;
  } else {
    if (line.empty()) return Fail(ERROR_INVALID_PARAMETER);
    ProgramAndArguments split = SplitProgram(line);
    program = std::move(split.program);
    line = std::move(split.arguments);
  }
  const std::optional<std::string> root = Platform::DeviceRoot();
  if (!root) return Fail(ERROR_PATH_NOT_FOUND);
  std::string host;
  if (const DWORD error = FindProgram(program, host); error != ERROR_SUCCESS) return Fail(error);

  RegisterCurrentProcess();  // so the child's parent is on the list too
  CExecArguments exec(host, line, *root);
  int go[2] = {-1, -1};
  int report[2] = {-1, -1};
  // The go channel is a socket so that a child killed before it reads cannot raise
  // SIGPIPE in the parent (send with MSG_NOSIGNAL).
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0) return Fail(ERROR_TOO_MANY_OPEN_FILES);
  if (pipe2(report, O_CLOEXEC) != 0) {
    CloseFd(go[0]);
    CloseFd(go[1]);
    return Fail(ERROR_TOO_MANY_OPEN_FILES);
  }
  const pid_t pid = fork();
  if (pid == 0) RunChild(go[0], report[1], host.c_str(), exec.Arguments(), exec.Environment());
  CloseFd(go[0]);
  CloseFd(report[1]);
  if (pid < 0) {
    CloseFd(go[1]);
    CloseFd(report[0]);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }

  const uint64_t startTime = ReadProcStat(pid).value_or(ProcStat{}).startTime;
  const DWORD childId = static_cast<DWORD>(pid);
  HANDLE process = Platform::CreateProcessObject(childId);
  HANDLE thread = process != nullptr ? Platform::CreateProcessObject(childId) : nullptr;
  DWORD error = GetLastError();
  bool watched = false;
  if (thread != nullptr) {
    watched = CChildReaper::Instance().Watch(pid, startTime);
    if (!watched) error = ERROR_NOT_ENOUGH_MEMORY;
  }
  if (!watched) {
    if (thread != nullptr) CloseHandle(thread);
    if (process != nullptr) CloseHandle(process);
    AbandonChild(pid, go[1]);
    CloseFd(report[0]);
    return Fail(error != ERROR_SUCCESS ? error : ERROR_NOT_ENOUGH_MEMORY);
  }

  DeviceProcess entry;
  entry.pid = childId;
  entry.parentPid = static_cast<uint32_t>(getpid());
  entry.startTime = startTime;
  entry.devicePath = Platform::HostPathToDevice(host);
  entry.exeName = entry.devicePath.substr(entry.devicePath.find_last_of(u'\\') + 1);
  AddProcess(entry);

  // When the send fails the child is gone already (killed from outside): the report
  // pipe then reads as a successful start and the reaper collects the child.
  const char goByte = 'g';
  ssize_t sent = send(go[1], &goByte, 1, MSG_NOSIGNAL);
  (void)sent;
  CloseFd(go[1]);
  int execError = 0;
  ssize_t got;
  do {
    got = read(report[0], &execError, sizeof(execError));
  } while (got < 0 && errno == EINTR);
  CloseFd(report[0]);
  if (got == static_cast<ssize_t>(sizeof(execError))) {
    CloseHandle(thread);
    CloseHandle(process);
    RemoveProcess(childId, startTime);
    return Fail(ErrorForExec(execError));
  }

  if (processInformation != nullptr) {
    processInformation->hProcess = process;
    processInformation->hThread = thread;
    processInformation->dwProcessId = childId;
    processInformation->dwThreadId = childId;  // a Linux process's main thread has its id
  } else {
    CloseHandle(thread);
    CloseHandle(process);
  }
  return TRUE;
}
