// Processes of the virtual device: the program entry WinMain, starting device programs,
// their exit codes, and Toolhelp snapshots of the device's processes.
//
// Programs. A device program defines WinMain and links the library OVWinMain, whose
// main() finds the device root (or says clearly that there is none and ends), then
// calls WinMain with the program's instance and the whole command line. WinMain's
// result, like ExitProcess, records the full 32-bit exit code on the device before the
// process ends; a Linux parent or shell sees only its low 8 bits.
//
// Command line. CreateProcessW hands the child its command-line text as one argument
// (argv[1], UTF-8; no argument when the text is empty). The entry joins its arguments
// with single blanks, so a child of CreateProcessW gets exactly the text it was given
// (blanks, quotes and all), and a person who starts a program from a shell with several
// words gets them joined with single blanks.
//
// Children. A child runs with the device root of its parent (ORVANE_DEVICE_ROOT), the
// parent's standard streams and no other open files. A reaper thread of the parent
// collects every child as it ends, so none is left a zombie, and signals its process
// object; waits on the process handle (WaitForSingleObject and friends) then return and
// GetExitCodeProcess gives the code. A child that ends by a signal, without recording a
// code, ends with kExitCodeSignalBase + the signal number.
//
// Process list. Every process that starts device programs, takes a snapshot or runs
// through OVWinMain is listed device-wide (files below <root>/.device/processes); a
// Toolhelp snapshot lists the living ones with their device executable names.
#pragma once

#include "Base/PlatformTypes.h"

struct SECURITY_ATTRIBUTES;
struct STARTUPINFOW;  // not used by the system; CreateProcessW takes null

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Creation flags CreateProcessW accepts; both change nothing on the virtual device.
#define CREATE_NEW_CONSOLE 0x00000010u
#define INHERIT_CALLER_PRIORITY 0x00020000u

// Toolhelp.
#define TH32CS_SNAPPROCESS 0x00000002u
#define TH32CS_SNAPNOHEAPS 0x40000000u

struct PROCESSENTRY32W {
  DWORD dwSize;  // set to sizeof(PROCESSENTRY32W) before Process32FirstW
  DWORD cntUsage;
  DWORD th32ProcessID;
  DWORD th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];  // the device file name of the executable, e.g. "Orvane.exe"
  DWORD th32MemoryBase;
  DWORD th32AccessKey;
};
using PROCESSENTRY32 = PROCESSENTRY32W;
using LPPROCESSENTRY32W = PROCESSENTRY32W*;
using LPPROCESSENTRY32 = PROCESSENTRY32W*;

// Error codes of this area beyond the common list.
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;

// The exit code of a process that a signal ended: kExitCodeSignalBase + signal number
// (SIGKILL: 0xC0000009). kExitCodeUnknown when the end was seen but not its status.
inline constexpr DWORD kExitCodeSignalBase = 0xC0000000u;
inline constexpr DWORD kExitCodeUnknown = 0xC0000000u;

// The program's entry, defined by each device program (see above).
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand);

extern "C" {
// Starts the device program applicationName (a device path; a bare name is looked for
// in \Windows, then in \) with commandLine as its whole command line. Without an
// application name the first token of commandLine (quoted, or up to the first blank)
// is the program and the rest, after the blanks that follow it, the command line.
// Creation flags other than those above, an environment and a current folder are not
// supported (ERROR_INVALID_PARAMETER). Failures: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED (not executable), ERROR_BAD_EXE_FORMAT, ERROR_NOT_ENOUGH_MEMORY.
// hProcess and hThread name the process object (close both); dwThreadId is the id of
// the child's main thread, which equals its process id.
BOOL CreateProcessW(LPCWSTR applicationName, LPCWSTR commandLine, SECURITY_ATTRIBUTES* processAttributes,
                    SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, STARTUPINFOW* startupInfo, LPPROCESS_INFORMATION processInformation);

// STILL_ACTIVE (259) while the process runs, then its 32-bit exit code.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// Records exitCode for the process and kills it (SIGKILL). For the calling process
// (GetCurrentProcess() or a handle to it) the process ends at once, without running
// exit handlers. FALSE with ERROR_ACCESS_DENIED when the process has ended already.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// The pseudo-handle of the calling process; it needs no closing.
HANDLE GetCurrentProcess();

// Records exitCode and ends the process (exit handlers and static destructors run).
[[noreturn]] void ExitProcess(UINT exitCode);

// A snapshot of the device's processes (flags must hold TH32CS_SNAPPROCESS;
// TH32CS_SNAPNOHEAPS is accepted; processId is ignored). INVALID_HANDLE_VALUE with
// ERROR_INVALID_PARAMETER or ERROR_PATH_NOT_FOUND (no device) on failure.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// FALSE with ERROR_NO_MORE_FILES after the last entry, ERROR_INVALID_PARAMETER when
// entry->dwSize is too small, ERROR_INVALID_HANDLE for a handle that is no snapshot.
BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL CloseToolhelp32Snapshot(HANDLE snapshot);  // as CloseHandle
}

// The names the system's code uses without the W.
inline BOOL CreateProcess(LPCWSTR applicationName, LPCWSTR commandLine, SECURITY_ATTRIBUTES* processAttributes,
                          SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                          LPVOID environment, LPCWSTR currentDirectory, STARTUPINFOW* startupInfo,
                          LPPROCESS_INFORMATION processInformation) {
  return CreateProcessW(applicationName, commandLine, processAttributes, threadAttributes, inheritHandles,
                        creationFlags, environment, currentDirectory, startupInfo, processInformation);
}
inline BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry) { return Process32FirstW(snapshot, entry); }
inline BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry) { return Process32NextW(snapshot, entry); }
