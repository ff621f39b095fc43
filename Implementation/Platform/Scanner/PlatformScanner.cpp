// The device side of the virtual device's scanners: adding and listing them, taking
// them away and back, and scanning labels for the reads of the scanner driver library.
#include "Scanner/PlatformScanner.h"

#include <cstring>

#include "Process/ProcessHooks.h"
#include "Scanner/ScannerSettings.h"
#include "Scanner/ScannerTable.h"

namespace Platform::Scanner {
namespace {

using namespace Platform::Scanner::Table;

// Sets the error and returns FALSE, so that a failing path can be written as one return statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Clears the last error too, so a caller never sees one left over from a step inside a call that
// succeeded.
BOOL Succeed() {
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// A string view must not be built from a null pointer, so a null name becomes an empty one.
std::u16string_view NameOf(LPCWSTR name) { return name != nullptr ? std::u16string_view(name) : std::u16string_view(); }

// The scanner's entry in the table, made from its settings when missing; null with the
// last error set for a scanner the device does not hold.
SharedScanner* Entry(SharedScannerTable& table, std::u16string_view name) {
  // The callers hold the table's lock, since the lookup and the adding must be one step. The
  // settings are read only when the table has no entry yet.
  if (SharedScanner* scanner = Find(table, name)) return scanner;
  ScannerSetup setup;
  if (!Settings::Read(name, &setup)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  SharedScanner* scanner = FindOrAdd(table, setup.name, setup.present);
  if (scanner == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return scanner;
}

// Marks the scanner present or away and tells its reads and its registered window.
BOOL SetPresent(LPCWSTR name, bool present) {
  // The setting is written before the table, so an entry made from the settings later starts out
  // in the same state. If writing fails, the table is left as it was.
  const DWORD result = Settings::SetNumber(NameOf(name), u"Present", present ? 1 : 0);
  if (result != ERROR_SUCCESS) return Fail(result);
  SharedScannerTable* table = Get();
  if (table == nullptr) return FALSE;
  HWND window = nullptr;
  UINT message = 0;
  SharedScanner* scanner = nullptr;
  {
    CScannerLock lock(*table);
    scanner = Entry(*table, NameOf(name));
    if (scanner == nullptr) return FALSE;
    // Entry may have found an existing scanner that still has the old state, so the value is set
    // in either case.
    scanner->present = present ? 1 : 0;
    SweepDead(*scanner);  // no message for the window of a process that ended
    window = reinterpret_cast<HWND>(static_cast<uintptr_t>(scanner->notifyWindow));
    message = scanner->notifyMessage;
    if (!present) {
      WithdrawQueued(*scanner);
      // With a registered window the pending reads are not ended here; the window is told by the
      // message below. Without one, ending the reads is how their callers learn that the scanner
      // went away.
      if (window == nullptr) EndReads(*scanner, 0, SCAN_E_DISCONNECTED);
    }
    Changed(*scanner);
  }
  // Waking and posting come after the lock is released, so whoever reacts doesn't run straight
  // into it. The window and message were copied under the lock for this.
  Wake(*scanner);
  if (window != nullptr) PostMessageW(window, message, SCAN_NOTIFY_CONNECTION, present ? 1 : 0);
  return Succeed();
}

// The data and all segments share one byte array of the entry, so their sum is what must fit: 10
// bytes of data with segments of 4 and 6 need 20.
bool LabelFits(const ScannerLabel& label) {
  if (label.segments.size() > kMaxSegments) return false;
  size_t total = label.data.size();
  for (const std::string& segment : label.segments) {
    if (segment.size() > 0xFFFF) return false;
    total += segment.size();
  }
  return total <= kLabelBytes;
}

// Relies on LabelFits having accepted the label, because the copies below check no bounds. The
// segments follow the data without gaps: after 10 bytes of data, a 4-byte segment starts at 10 and
// the next at 14.
void Store(SharedLabel& entry, const ScannerLabel& label) {
  entry.type = label.type;
  entry.result = label.result;
  // The position in this array is the only thing that tells the values apart, so code reading them
  // has to use the same order.
  const int64_t overrides[5] = {label.usedSize, label.length, label.dataOffset, label.segmentCount,
                                label.segmentOffset};
  std::memcpy(entry.overrides, overrides, sizeof overrides);
  entry.dataBytes = static_cast<uint32_t>(label.data.size());
  std::memcpy(entry.bytes, label.data.data(), label.data.size());
  size_t offset = label.data.size();
  entry.segmentCount = static_cast<uint32_t>(label.segments.size());
  for (size_t i = 0; i < label.segments.size(); ++i) {
    entry.segmentBytes[i] = static_cast<uint32_t>(label.segments[i].size());
    std::memcpy(entry.bytes + offset, label.segments[i].data(), label.segments[i].size());
    offset += label.segments[i].size();
  }
}

// A free label entry, or null when the queue is full.
SharedLabel* FreeLabel(SharedScanner& scanner) {
  // The first pass takes an entry that is already free. Only if there is none are the leftovers of
  // ended processes swept, and the second pass looks again. The caller holds the lock.
  for (int pass = 0; pass < 2; ++pass) {
    for (SharedLabel& label : scanner.labels)
      if (label.state == LabelState::Free) return &label;
    SweepDead(scanner);
  }
  return nullptr;
}

}  // namespace

BOOL AddScanner(const ScannerSetup& setup) {
  if (!Settings::ValidName(setup.name)) return Fail(ERROR_INVALID_NAME);
  const DWORD result = Settings::Write(setup);
  if (result != ERROR_SUCCESS) return Fail(result);
  SharedScannerTable* table = Get();
  if (table == nullptr) return FALSE;
  SharedScanner* scanner = nullptr;
  {
    CScannerLock lock(*table);
    scanner = FindOrAdd(*table, setup.name, setup.present);
    if (scanner == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // Also covers a scanner that was already in the table. Unlike SetPresent, this path posts no
    // message and ends no reads.
    scanner->present = setup.present ? 1 : 0;
    Changed(*scanner);
  }
  Wake(*scanner);
  return Succeed();
}

std::vector<ScannerSetup> ListScanners() { return Settings::List(); }

BOOL RemoveScanner(LPCWSTR name) { return SetPresent(name, false); }

BOOL ReturnScanner(LPCWSTR name) { return SetPresent(name, true); }

// Changes only the stored setting; the shared table isn't touched and no waiting read is woken.
BOOL SetOpenError(LPCWSTR name, DWORD error) {
  const DWORD result = Settings::SetNumber(NameOf(name), u"OpenError", error);
  return result == ERROR_SUCCESS ? Succeed() : Fail(result);
}

BOOL SetEnableError(LPCWSTR name, DWORD error) {
  const DWORD result = Settings::SetNumber(NameOf(name), u"EnableError", error);
  return result == ERROR_SUCCESS ? Succeed() : Fail(result);
}

// Queues a label and, unless waitMs is 0, waits until a read takes it, the label is withdrawn or
// the time runs out. INFINITE waits without a limit.
BOOL ScanLabel(LPCWSTR name, const ScannerLabel& label, DWORD waitMs) {
  if (!Settings::ValidName(NameOf(name))) return Fail(ERROR_FILE_NOT_FOUND);
  if (!LabelFits(label)) return Fail(ERROR_INVALID_PARAMETER);
  SharedScannerTable* table = Get();
  if (table == nullptr) return FALSE;
  SharedScanner* scanner = nullptr;
  SharedLabel* entry = nullptr;
  uint64_t seq = 0;
  {
    CScannerLock lock(*table);
    scanner = Entry(*table, NameOf(name));
    if (scanner == nullptr) return FALSE;
    if (scanner->present == 0) return Fail(ERROR_DEVICE_NOT_CONNECTED);
    entry = FreeLabel(*scanner);
    if (entry == nullptr) return Fail(ERROR_BUSY);
    Store(*entry, label);
    // An entry can be freed and used again for another label while this call waits, so the number
    // is what identifies this label.
    seq = ++scanner->nextSeq;
    entry->seq = seq;
    // Records whether this call stays to collect the result and free the entry. The process id is
    // stored with the start time because the system may reuse an id.
    entry->feederWaits = waitMs != 0 ? 1 : 0;
    entry->feederPid = OwnProcessId();
    entry->feederStart = OwnProcessStartTime();
    entry->state = LabelState::Queued;
    Changed(*scanner);
  }
  Wake(*scanner);
  if (waitMs == 0) return Succeed();

  const bool limited = waitMs != INFINITE;
  // The deadline is in nanoseconds: 250 ms adds 250,000,000. For INFINITE the value is computed
  // but never used.
  const uint64_t deadline = MonotonicNs() + static_cast<uint64_t>(waitMs) * 1'000'000u;
  for (;;) {
    uint32_t seen = 0;
    int64_t remaining = -1;
    {
      CScannerLock lock(*table);
      if (entry->seq != seq || entry->state == LabelState::Free) return Succeed();  // collected by a sweep
      // Checked before the deadline, so a label taken just as the time ran out still counts as
      // read.
      if (entry->state == LabelState::Taken) {
        entry->state = LabelState::Free;
        return Succeed();
      }
      if (entry->state == LabelState::Withdrawn) {
        entry->state = LabelState::Free;
        return Fail(ERROR_OPERATION_ABORTED);
      }
      const uint64_t now = MonotonicNs();
      if (limited && now >= deadline) {
        entry->state = LabelState::Free;  // withdrawn: no read took it
        Changed(*scanner);
        return Fail(ERROR_TIMEOUT);
      }
      // Read under the same lock as the state, so a change made between unlocking and waiting
      // differs from the value seen.
      seen = ChangeWord(*scanner);
      if (limited) remaining = static_cast<int64_t>(deadline - now);
    }
    // Waits without the lock, which a read needs to take the label. A wake may concern something
    // else, so the loop checks the state again.
    WaitForChange(*scanner, seen, remaining);
  }
}

BOOL GetScannerStatus(LPCWSTR name, ScannerStatus* status) {
  if (status == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!Settings::ValidName(NameOf(name))) return Fail(ERROR_FILE_NOT_FOUND);
  SharedScannerTable* table = Get();
  if (table == nullptr) return FALSE;
  // Held to the end, so all values describe the same moment.
  CScannerLock lock(*table);
  SharedScanner* scanner = Entry(*table, NameOf(name));
  if (scanner == nullptr) return FALSE;
  // Sweeping first keeps handles and reads of ended processes out of the answer.
  SweepDead(*scanner);
  *status = ScannerStatus{};
  for (const SharedHandle& handle : scanner->handles) {
    // An unused slot may not count, whatever its enabled flag says.
    if (handle.inUse == 0) continue;
    status->open = true;
    if (handle.enabled != 0) status->enabled = true;
  }
  for (const SharedReader& reader : scanner->readers)
    if (reader.pid != 0 && reader.endCode == 0) status->readPending = true;
  // Labels already taken or withdrawn but not yet collected by their feeder are left out.
  for (const SharedLabel& label : scanner->labels)
    if (label.state == LabelState::Queued) ++status->queued;
  status->softTrigger = scanner->softTrigger;
  status->labelsRead = scanner->labelsRead;
  status->notifyWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(scanner->notifyWindow));
  status->lastHandOverNs = scanner->lastHandOverNs;
  return Succeed();
}

}  // namespace Platform::Scanner
