// The clipboard record: the opener and the formats, their bytes kept one after another
// in one data area.
#include "Clipboard/CClipboardStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "Clipboard/PlatformClipboard.h"
#include "Kernel/PlatformKernel.h"
#include "Process/ProcessHooks.h"

namespace Platform::Clipboard {

using Input::CSharedStateLock;

namespace {

constexpr uint64_t kMagic = 0x4F56'434C'4950'4244ull;  // "OVCLIPBD"
constexpr uint32_t kVersion = 1;

struct FormatEntry {
  uint32_t format;
  uint32_t bytes;
};

uint64_t StartTimeOf(uint32_t pid) {
  const std::optional<Process::ProcStat> stat = Process::ReadProcStat(static_cast<pid_t>(pid));
  return stat ? stat->startTime : 0;
}

bool ThreadRuns(uint32_t pid, uint32_t tid, uint64_t startTime) {
  if (!Process::ProcessRuns(static_cast<pid_t>(pid), startTime)) return false;
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
  struct stat info {};
  return stat(task.c_str(), &info) == 0;
}

}  // namespace

struct CClipboardStore::Shared {
  Input::SharedStateHeader header;
  uint32_t openPid;  // 0: closed
  uint32_t openTid;
  uint64_t openStartTime;
  uint32_t openWindow;
  uint32_t formatCount;
  FormatEntry formats[kMaxFormats];
  uint8_t data[kDataCapacity];
};

CClipboardStore* CClipboardStore::Get() {
  static CClipboardStore* instance = nullptr;
  static DWORD attachError = ERROR_SUCCESS;
  static std::once_flag once;
  std::call_once(once, [] {
    auto* store = new CClipboardStore;  // lives as long as the process
    if (store->Attach()) {
      instance = store;
    } else {
      attachError = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
      delete store;
    }
  });
  if (instance == nullptr) SetLastError(attachError);
  return instance;
}

bool CClipboardStore::Attach() { return m_file.Open("clipboard.shm", sizeof(Shared), kMagic, kVersion); }

CClipboardStore::Shared& CClipboardStore::State() const { return *reinterpret_cast<Shared*>(m_file.Header()); }

bool CClipboardStore::CallerHasItOpen(Shared& state) {
  if (state.openPid == 0) return false;
  if (state.openPid == GetCurrentProcessId() && state.openTid == GetCurrentThreadId()) return true;
  if (!ThreadRuns(state.openPid, state.openTid, state.openStartTime)) state.openPid = 0;
  return false;
}

BOOL CClipboardStore::Open(uint32_t window) {
  // Read before taking the lock: it reads /proc.
  const uint32_t pid = GetCurrentProcessId();
  const uint64_t startTime = StartTimeOf(pid);
  Shared& state = State();
  CSharedStateLock lock(&state.header);
  if (!CallerHasItOpen(state) && state.openPid != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  state.openPid = pid;
  state.openTid = GetCurrentThreadId();
  state.openStartTime = startTime;
  state.openWindow = window;
  return TRUE;
}

BOOL CClipboardStore::Close() {
  Shared& state = State();
  CSharedStateLock lock(&state.header);
  if (!CallerHasItOpen(state)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  state.openPid = 0;
  state.openTid = 0;
  state.openWindow = 0;
  return TRUE;
}

BOOL CClipboardStore::Empty() {
  Shared& state = State();
  CSharedStateLock lock(&state.header);
  if (!CallerHasItOpen(state)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  state.formatCount = 0;
  return TRUE;
}

BOOL CClipboardStore::Put(UINT format, const void* data, size_t bytes) {
  Shared& state = State();
  CSharedStateLock lock(&state.header);
  if (!CallerHasItOpen(state)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  // The format's old bytes go first; the new ones are appended after the others.
  uint32_t count = state.formatCount <= kMaxFormats ? state.formatCount : 0;
  size_t offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (state.formats[i].format != format) {
      offset += state.formats[i].bytes;
      continue;
    }
    const size_t removed = state.formats[i].bytes;
    size_t after = 0;
    for (uint32_t j = i + 1; j < count; ++j) after += state.formats[j].bytes;
    std::memmove(state.data + offset, state.data + offset + removed, after);
    std::memmove(&state.formats[i], &state.formats[i + 1], (count - i - 1) * sizeof(FormatEntry));
    --count;
    state.formatCount = count;
    break;
  }
  size_t used = 0;
  for (uint32_t i = 0; i < count; ++i) used += state.formats[i].bytes;
  if (count == kMaxFormats || used > kDataCapacity || bytes > kDataCapacity - used) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (bytes > 0) std::memcpy(state.data + used, data, bytes);
  state.formats[count] = FormatEntry{format, static_cast<uint32_t>(bytes)};
  state.formatCount = count + 1;
  return TRUE;
}

std::optional<std::vector<uint8_t>> CClipboardStore::Take(UINT format) {
  Shared& state = State();
  CSharedStateLock lock(&state.header);
  if (!CallerHasItOpen(state)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return std::nullopt;
  }
  const uint32_t count = state.formatCount <= kMaxFormats ? state.formatCount : 0;
  size_t offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t bytes = state.formats[i].bytes;
    if (offset > kDataCapacity || bytes > kDataCapacity - offset) break;
    if (state.formats[i].format == format)
      return std::vector<uint8_t>(state.data + offset, state.data + offset + bytes);
    offset += bytes;
  }
  SetLastError(ERROR_NOT_FOUND);
  return std::nullopt;
}

bool CClipboardStore::Has(UINT format) {
  Shared& state = State();
  CSharedStateLock lock(&state.header);
  const uint32_t count = state.formatCount <= kMaxFormats ? state.formatCount : 0;
  for (uint32_t i = 0; i < count; ++i)
    if (state.formats[i].format == format) return true;
  return false;
}

}  // namespace Platform::Clipboard
