// The device-wide list of processes that Toolhelp snapshots, the device console's
// "ps" and GetModuleFileNameW (for a process identifier) read.
//
// Each listed process has one small text file, <root>/.device/processes/<pid>, written
// whole (a temporary file renamed into place) so a reader never sees half an entry:
//   pid=1234
//   parent=1200
//   start=5678901            (start time in clock ticks; tells a reused pid apart)
//   name=Orvane.exe          (device file name; the host file name outside the device)
//   path=\Program Files\Orvane\Orvane.exe   (empty for a program outside the device)
// A process lists itself (RegisterCurrentProcess) and takes itself off when it ends
// normally; a parent lists the child it starts at once, and takes it off when it
// collects it. Whoever reads the list drops the entries of processes that have ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Process {

struct DeviceProcess {
  uint32_t pid = 0;
  uint32_t parentPid = 0;
  uint64_t startTime = 0;
  std::u16string exeName;
  std::u16string devicePath;
};

// FALSE when there is no device root or the entry cannot be written.
bool AddProcess(const DeviceProcess& process);
// Removes pid's entry when it still belongs to the process that started at startTime.
void RemoveProcess(uint32_t pid, uint64_t startTime);
// The processes of the device that still run, ordered by pid.
std::vector<DeviceProcess> ListProcesses();
std::optional<DeviceProcess> FindProcess(uint32_t pid);

// Lists the calling process on the current device root, once per root; the entry goes
// when the process ends through exit or ExitProcess.
void RegisterCurrentProcess();
// Takes the calling process off the list now (for ends that skip exit handlers).
void UnregisterCurrentProcess();

}  // namespace Platform::Process
