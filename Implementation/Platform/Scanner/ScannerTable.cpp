// Attaching to the device's scanner table, its robust lock, the scanner entries, the
// futex waits on their change words and the sweeping of processes that ended.
#include "Scanner/ScannerTable.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Files/FilesHooks.h"
#include "Process/ProcessHooks.h"
#include "Text/PlatformText.h"

namespace Platform::Scanner::Table {
namespace {

// Maps the device's scanner table into the process once and supplies the steps that reads, feeders
// and handle calls are built from. A change is made under CScannerLock, marked with Changed, and
// followed by Wake once the lock is released. A waiter takes ChangeWord before it gives up the
// lock and hands that value to WaitForChange, so a change made in between ends the sleep at once
// instead of being missed.
constexpr uint64_t kMagic = 0x4F56'5343'414E'4E52ull;  // "OVSCANNR"
constexpr uint32_t kVersion = 1;

// The field is a plain integer so that its address can go to the futex call; atomic access comes
// from this view.
std::atomic_ref<uint32_t> Word(SharedScanner& scanner) { return std::atomic_ref<uint32_t>(scanner.changeWord); }

// The start time goes along with the pid because a pid can be reused by a later process.
bool Alive(uint32_t pid, uint64_t startTime) { return pid == OwnProcessId() || Platform::ProcessAlive(pid, startTime); }

}  // namespace

// The attach is tried once per process. A failure is remembered and its error set again on each
// later call, as the last error may have changed since.
SharedScannerTable* Get() {
  static SharedScannerTable* instance = nullptr;
  static DWORD attachError = ERROR_SUCCESS;
  static std::once_flag once;
  std::call_once(once, [] {
    const size_t bytes = sizeof(SharedScannerTable);
    void* memory = MapSharedTable("scanner.shm", bytes, "scanners", kMagic, kVersion, [](void*) {});
    instance = static_cast<SharedScannerTable*>(memory);
    if (instance == nullptr) attachError = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
  });
  if (instance == nullptr) SetLastError(attachError);
  return instance;
}

// Entries are swept only when LockSharedTable answers true; the destructor unlocks whatever the
// answer was.
CScannerLock::CScannerLock(SharedScannerTable& table) : m_table(table) {
  if (LockSharedTable(table.header, "scanners")) {
    for (SharedScanner& scanner : table.scanners)
      if (scanner.inUse != 0) SweepDead(scanner);
  }
}

CScannerLock::~CScannerLock() { UnlockSharedTable(m_table.header); }

SharedScanner* Find(SharedScannerTable& table, std::u16string_view name) {
  for (SharedScanner& scanner : table.scanners) {
    if (scanner.inUse == 0) continue;
    const std::u16string_view stored(scanner.name, std::char_traits<char16_t>::length(scanner.name));
    if (Platform::CompareNoCase(stored, name) == 0) return &scanner;
  }
  return nullptr;
}

// present applies to a new entry only; an existing one keeps its own state. An empty name or one
// of 12 units or more also gives null.
SharedScanner* FindOrAdd(SharedScannerTable& table, std::u16string_view name, bool present) {
  if (SharedScanner* found = Find(table, name)) return found;
  if (name.empty() || name.size() >= kNameUnits) return nullptr;
  for (SharedScanner& scanner : table.scanners) {
    if (scanner.inUse != 0) continue;
    // The change word keeps its value: a waiter of an earlier life never misses a bump.
    const uint32_t word = Word(scanner).load(std::memory_order_relaxed);
    // All zeros is the empty state: labels are Free and readers have pid 0. It also supplies the
    // NUL that the name copy below leaves out.
    std::memset(static_cast<void*>(&scanner), 0, sizeof scanner);
    Word(scanner).store(word, std::memory_order_relaxed);
    scanner.inUse = 1;
    scanner.present = present ? 1 : 0;
    name.copy(scanner.name, name.size());
    return &scanner;
  }
  return nullptr;
}

// The release here pairs with the acquire in ChangeWord. Wrapping is harmless to the comparison,
// which only asks whether the value differs.
void Changed(SharedScanner& scanner) { Word(scanner).fetch_add(1, std::memory_order_release); }

uint32_t ChangeWord(SharedScanner& scanner) { return Word(scanner).load(std::memory_order_acquire); }

// A queued label outlives its feeder, since a read can still take it; only outcomes nobody will
// collect are freed.
void SweepDead(SharedScanner& scanner) {
  bool changed = false;
  for (SharedHandle& handle : scanner.handles) {
    if (handle.inUse != 0 && !Alive(handle.pid, handle.startTime)) {
      handle.inUse = 0;
      handle.enabled = 0;
      changed = true;
    }
  }
  for (SharedReader& reader : scanner.readers) {
    if (reader.pid != 0 && !Alive(reader.pid, reader.startTime)) {
      reader = SharedReader{};
      changed = true;
    }
  }
  for (SharedLabel& label : scanner.labels) {
    // An outcome that no living feeder will collect.
    if (label.state != LabelState::Free && label.state != LabelState::Queued && label.feederWaits != 0 &&
        !Alive(label.feederPid, label.feederStart)) {
      label.state = LabelState::Free;
      changed = true;
    }
  }
  if (scanner.notifyHandle != 0) {
    // The registration goes with the handle that made it.
    const uint32_t index = (scanner.notifyHandle & 0xFFu) - 1;
    const uint32_t generation = (scanner.notifyHandle >> 8) & 0xFFu;
    const bool registered =
        index < kMaxHandles && scanner.handles[index].inUse != 0 && scanner.handles[index].generation == generation;
    if (!registered) {
      scanner.notifyHandle = 0;
      scanner.notifyWindow = 0;
      scanner.notifyMessage = 0;
    }
  }
  if (changed) Changed(scanner);
}

// A label with a waiting feeder stays as Withdrawn until the feeder collects that outcome; others
// are freed at once. Taken labels are not touched.
void WithdrawQueued(SharedScanner& scanner) {
  for (SharedLabel& label : scanner.labels) {
    if (label.state != LabelState::Queued) continue;
    label.state = label.feederWaits != 0 ? LabelState::Withdrawn : LabelState::Free;
  }
  Changed(scanner);
}

// Only marks the reads; the entries stay occupied. A read that already has an end code keeps it,
// so the first reason wins.
void EndReads(SharedScanner& scanner, uint32_t handle, DWORD code) {
  for (SharedReader& reader : scanner.readers)
    if (reader.pid != 0 && (handle == 0 || reader.handle == handle) && reader.endCode == 0) reader.endCode = code;
  Changed(scanner);
}

uint32_t Index(const SharedScannerTable& table, const SharedScanner& scanner) {
  return static_cast<uint32_t>(&scanner - table.scanners);
}

// Wakes every sleeper, as readers and feeders share the word. The futex is not process-private
// because sleepers may be in other processes.
void Wake(SharedScanner& scanner) { syscall(SYS_futex, &scanner.changeWord, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

void WaitForChange(SharedScanner& scanner, uint32_t seen, int64_t timeoutNs) {
  if (timeoutNs == 0) return;
  timespec relative{};
  timespec* limit = nullptr;
  if (timeoutNs > 0) {
    relative.tv_sec = static_cast<time_t>(timeoutNs / 1'000'000'000);
    relative.tv_nsec = static_cast<long>(timeoutNs % 1'000'000'000);
    limit = &relative;
  }
  // The kernel compares the word with seen before sleeping. The result is ignored: a return may
  // also mean a timeout or a signal, so the caller has to look at the state again.
  syscall(SYS_futex, &scanner.changeWord, FUTEX_WAIT, seen, limit, nullptr, 0);
}

uint64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace Platform::Scanner::Table
