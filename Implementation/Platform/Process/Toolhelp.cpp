// Toolhelp snapshots of the device's processes: CreateToolhelp32Snapshot takes the
// living entries of the device's process list; Process32FirstW and Process32NextW walk
// them in process-id order.
#include <memory>
#include <mutex>
#include <vector>

#include "Base/BaseHooks.h"
#include "Files/PlatformFiles.h"
#include "Process/PlatformProcess.h"
#include "Process/ProcStat.h"
#include "Process/ProcessList.h"
#include "Text/PlatformText.h"

namespace {

using Platform::Process::DeviceProcess;

constexpr DWORD kSupportedFlags = TH32CS_SNAPPROCESS | TH32CS_SNAPNOHEAPS;
constexpr LONG kNormalPriority = 8;

class CProcessSnapshot : public Platform::HandleObject {
public:
  explicit CProcessSnapshot(std::vector<DeviceProcess> processes) : m_processes(std::move(processes)) {}

  // First rewinds to index 0, and each success moves m_next one on. Past the end, or with an empty
  // list, it fails with ERROR_NO_MORE_FILES until the walk is restarted.
  BOOL Entry(bool first, LPPROCESSENTRY32W entry) {
    // The caller must set dwSize beforehand; a larger structure is accepted.
    if (entry == nullptr || entry->dwSize < sizeof(PROCESSENTRY32W)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (first) m_next = 0;
    if (m_next >= m_processes.size()) {
      SetLastError(ERROR_NO_MORE_FILES);
      return FALSE;
    }
    const DeviceProcess& process = m_processes[m_next++];
    // Saved because the reset below clears the caller's dwSize.
    const DWORD size = entry->dwSize;
    *entry = PROCESSENTRY32W{};
    entry->dwSize = size;
    entry->cntUsage = 1;
    entry->th32ProcessID = process.pid;
    entry->th32ParentProcessID = process.parentPid;
    entry->pcPriClassBase = kNormalPriority;
    // Read at the time of the walk, not of the snapshot; a process that has ended since then
    // reports 1 thread.
    const auto stat = Platform::Process::ReadProcStat(static_cast<pid_t>(process.pid));
    entry->cntThreads = stat ? stat->threads : 1;
    // Cuts a longer name to MAX_PATH - 1 characters and a terminator.
    lstrcpynW(entry->szExeFile, process.exeName.c_str(), MAX_PATH);
    return TRUE;
  }

private:
  // Guards m_next when several threads walk one snapshot.
  std::mutex m_lock;
  std::vector<DeviceProcess> m_processes;
  size_t m_next = 0;
};

BOOL SnapshotEntry(HANDLE snapshot, LPPROCESSENTRY32W entry, bool first) {
  // The shared pointer keeps the snapshot alive during the call even if another thread closes the
  // handle.
  std::shared_ptr<CProcessSnapshot> object = Platform::LookupHandleAs<CProcessSnapshot>(snapshot);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->Entry(first, entry);
}

}  // namespace

extern "C" {

// The process id argument is ignored. TH32CS_SNAPPROCESS is required; TH32CS_SNAPNOHEAPS may go
// with it but fails alone, as does any other flag.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if ((flags & TH32CS_SNAPPROCESS) == 0 || (flags & ~kSupportedFlags) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (!Platform::DeviceRoot()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Must come before ListProcesses so that the caller can find itself in its own snapshot; it does
  // nothing when already listed.
  Platform::Process::RegisterCurrentProcess();
  return Platform::InsertHandle(std::make_shared<CProcessSnapshot>(Platform::Process::ListProcesses()));
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return SnapshotEntry(snapshot, entry, true); }

BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return SnapshotEntry(snapshot, entry, false); }

BOOL CloseToolhelp32Snapshot(HANDLE snapshot) {
  // Checks the type first, so a handle of another kind is refused rather than closed.
  if (!Platform::LookupHandleAs<CProcessSnapshot>(snapshot)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(snapshot);
}

}  // extern "C"
