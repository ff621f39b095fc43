// The hardware side of the scanner driver library: scanner handles, enabling, the read
// that waits for a queued label, and ending reads, all in the device's scanner table.
#include "Scanner/ScannerDriver.h"

#include "Process/ProcessHooks.h"
#include "Scanner/ScannerSettings.h"
#include "Scanner/ScannerTable.h"

namespace Platform::Scanner::Driver {
namespace {

using namespace Platform::Scanner::Table;

// Packs scanner index + 1 from bit 16 up, the generation in bits 8 to 15 and handle index + 1 in
// the low byte. Scanner 0, generation 1, handle 0 gives 0x00010101. The added ones keep a valid
// handle from being 0, which means none.
SCAN_HANDLE MakeHandle(uint32_t scanner, uint32_t generation, uint32_t handle) {
  return (scanner + 1) << 16 | generation << 8 | (handle + 1);
}

// The scanner and handle entry of an open handle; null when the value names none.
SharedScanner* Locate(SharedScannerTable& table, SCAN_HANDLE value, SharedHandle** handle) {
  // Undoes MakeHandle. A zero field wraps to 0xFFFFFFFF when 1 is subtracted, so the range check
  // below rejects it along with indexes that are too large.
  const uint32_t scannerIndex = (value >> 16) - 1;
  const uint32_t generation = (value >> 8) & 0xFFu;
  const uint32_t handleIndex = (value & 0xFFu) - 1;
  if (value == 0 || scannerIndex >= kMaxScanners || handleIndex >= kMaxHandles) return nullptr;
  SharedScanner& scanner = table.scanners[scannerIndex];
  SharedHandle& entry = scanner.handles[handleIndex];
  // The generation tells a closed handle from a later one in the same slot: after a reopen the
  // slot holds a new number, and the old value no longer matches. The caller must hold the table
  // lock, since the entries can change at any time without it.
  if (scanner.inUse == 0 || entry.inUse == 0 || entry.generation != generation) return nullptr;
  *handle = &entry;
  return &scanner;
}

// Runs change(scanner, handle) under the lock for an open handle, then wakes the waiters.
template <typename Change> DWORD WithHandle(SCAN_HANDLE value, DWORD invalid, Change change) {
  // Returns invalid when the value names no open handle, and change is not run then. The scanner
  // pointer is declared outside the locked block so that Wake can run after the lock is released;
  // a woken reader needs that same lock to look at the table.
  SharedScannerTable* table = Get();
  if (table == nullptr) return SCAN_E_DEVICE_FAILURE;
  SharedScanner* scanner = nullptr;
  DWORD result = invalid;
  {
    CScannerLock lock(*table);
    SharedHandle* handle = nullptr;
    scanner = Locate(*table, value, &handle);
    if (scanner != nullptr) result = change(*scanner, *handle);
  }
  if (scanner != nullptr) Wake(*scanner);
  return result;
}

// Ends the handle's reads and withdraws the scanner's queued labels.
void Cancel(SharedScanner& scanner, SCAN_HANDLE handle) {
  // Only this handle's reads end, but the queue belongs to the scanner, so labels go even if
  // another handle would have read them.
  EndReads(scanner, handle, SCAN_E_READ_CANCELLED);
  WithdrawQueued(scanner);
}

// Copies a queued label out of shared memory; the caller holds the lock. The entry's bytes hold
// the data first and then the segments with no gaps: with 5 data bytes and segments of 3 and 4
// bytes, the segments start at 5 and 8.
void TakeLabel(SharedLabel& entry, ScannerLabel* label) {
  label->type = entry.type;
  label->result = entry.result;
  label->usedSize = entry.overrides[0];
  label->length = entry.overrides[1];
  label->dataOffset = entry.overrides[2];
  label->segmentCount = entry.overrides[3];
  label->segmentOffset = entry.overrides[4];
  const char* bytes = reinterpret_cast<const char*>(entry.bytes);
  label->data.assign(bytes, entry.dataBytes);
  size_t offset = entry.dataBytes;
  label->segments.clear();
  for (uint32_t i = 0; i < entry.segmentCount && i < kMaxSegments; ++i) {
    label->segments.emplace_back(bytes + offset, entry.segmentBytes[i]);
    offset += entry.segmentBytes[i];
  }
  // A feeder that waits still has to see the outcome, so its slot stays Taken; otherwise the slot
  // can be used again at once. This comes last, after everything has been copied.
  entry.state = entry.feederWaits != 0 ? LabelState::Taken : LabelState::Free;
}

// The oldest queued label, or null.
SharedLabel* Oldest(SharedScanner& scanner) {
  // The position in the array says nothing about age, because slots are reused; the lowest seq
  // decides.
  SharedLabel* oldest = nullptr;
  for (SharedLabel& label : scanner.labels)
    if (label.state == LabelState::Queued && (oldest == nullptr || label.seq < oldest->seq)) oldest = &label;
  return oldest;
}

}  // namespace

DWORD Open(LPCWSTR name, SCAN_HANDLE* handle) {
  if (name == nullptr || handle == nullptr) return SCAN_E_INVALID_ARGUMENT;
  *handle = 0;
  ScannerSetup setup;
  // The settings are checked before the shared table is touched, so a missing, absent or
  // deliberately failing scanner takes no handle slot. A scanner that is away answers the same
  // code as an unknown one, even if it has an openError.
  if (!Settings::Read(name, &setup) || !setup.present) return SCAN_E_NO_SUCH_SCANNER;
  if (setup.openError != 0) return setup.openError;
  SharedScannerTable* table = Get();
  if (table == nullptr) return SCAN_E_DEVICE_FAILURE;
  CScannerLock lock(*table);
  SharedScanner* scanner = FindOrAdd(*table, setup.name, true);
  if (scanner == nullptr) return SCAN_E_CONNECTION_LOST;
  scanner->present = 1;
  // Done before the search so that slots held by processes that have ended can be found free.
  SweepDead(*scanner);
  for (uint32_t i = 0; i < kMaxHandles; ++i) {
    SharedHandle& entry = scanner->handles[i];
    if (entry.inUse != 0) continue;
    // Runs through 1 to 255 and then starts again at 1 (255 % 255 + 1), so it fits the 8 bits
    // MakeHandle gives it and is never 0 for an open handle.
    entry.generation = entry.generation % 255 + 1;
    entry.inUse = 1;
    entry.enabled = 0;
    // The start time goes with the process id because the system can give the same id to a later
    // process.
    entry.pid = OwnProcessId();
    entry.startTime = OwnProcessStartTime();
    *handle = MakeHandle(Index(*table, *scanner), entry.generation, i);
    return SCAN_SUCCESS;
  }
  return SCAN_E_CONNECTION_LOST;  // every handle of the scanner is taken
}

DWORD Enable(SCAN_HANDLE handle) {
  std::u16string name;
  // Finds the scanner's name for the settings lookup, which runs without the table lock. The
  // handle may be closed in between, so WithHandle checks it again. A set enableError wins over
  // SCAN_E_ALREADY_ENABLED.
  const DWORD known = ScannerOf(handle, &name);
  if (known != SCAN_SUCCESS) return known;
  ScannerSetup setup;
  if (Settings::Read(name, &setup) && setup.enableError != 0) return setup.enableError;
  return WithHandle(handle, SCAN_E_INVALID_HANDLE, [](SharedScanner& scanner, SharedHandle& entry) -> DWORD {
    if (scanner.present == 0) return SCAN_E_DISCONNECTED;
    if (entry.enabled != 0) return SCAN_E_ALREADY_ENABLED;
    entry.enabled = 1;
    return SCAN_SUCCESS;
  });
}

DWORD Disable(SCAN_HANDLE handle) {
  return WithHandle(handle, SCAN_E_INVALID_HANDLE, [handle](SharedScanner& scanner, SharedHandle& entry) -> DWORD {
    // Cleared in the same locked step as the cancel, so no read can slip in between and start
    // waiting on the disabled handle.
    entry.enabled = 0;
    Cancel(scanner, handle);
    return SCAN_SUCCESS;
  });
}

DWORD Flush(SCAN_HANDLE handle) {
  return WithHandle(handle, SCAN_E_INVALID_HANDLE, [handle](SharedScanner& scanner, SharedHandle&) -> DWORD {
    Cancel(scanner, handle);
    return SCAN_SUCCESS;
  });
}

DWORD Close(SCAN_HANDLE handle) {
  return WithHandle(handle, SCAN_E_INVALID_HANDLE, [handle](SharedScanner& scanner, SharedHandle& entry) -> DWORD {
    Cancel(scanner, handle);
    // The window registration belongs to the handle that made it; closing another handle of the
    // scanner leaves it in place.
    if (scanner.notifyHandle == handle) {
      scanner.notifyHandle = 0;
      scanner.notifyWindow = 0;
      scanner.notifyMessage = 0;
    }
    entry.inUse = 0;
    entry.enabled = 0;
    return SCAN_SUCCESS;
  });
}

// Each round checks the state under the lock, then either finishes or sleeps until the scanner
// changes or time runs out. A read that finds a label at once never takes a reader slot; one that
// must wait claims a slot, so that other calls can end it through endCode.
DWORD Read(SCAN_HANDLE handle, DWORD timeoutMs, ScannerLabel* label) {
  if (label == nullptr) return SCAN_E_INVALID_ARGUMENT;
  SharedScannerTable* table = Get();
  if (table == nullptr) return SCAN_E_DEVICE_FAILURE;
  const bool limited = timeoutMs != 0 && timeoutMs != INFINITE;
  // Widened before the multiplication: 10000 ms is 10,000,000,000 ns, which does not fit 32 bits.
  // The value is used only when limited is true; 0 and INFINITE both wait without limit.
  const uint64_t deadline = MonotonicNs() + static_cast<uint64_t>(timeoutMs) * 1'000'000u;
  const uint32_t scannerIndex = (handle >> 16) - 1;
  if (handle == 0 || scannerIndex >= kMaxScanners) return SCAN_E_NOT_ENABLED;
  SharedScanner& scanner = table->scanners[scannerIndex];
  int readerIndex = -1;
  for (;;) {
    DWORD result = SCAN_SUCCESS;
    bool done = false;
    uint32_t seen = 0;
    int64_t remaining = -1;
    {
      CScannerLock lock(*table);
      SharedHandle* entry = nullptr;
      const bool open = Locate(*table, handle, &entry) != nullptr;
      SharedReader* reader = readerIndex >= 0 ? &scanner.readers[readerIndex] : nullptr;
      // Checked first so that a read ended by Close or Disable reports the code it was ended with,
      // and not SCAN_E_NOT_ENABLED for the handle that has gone.
      if (reader != nullptr && reader->endCode != 0) {
        result = reader->endCode;
        done = true;
      } else if (!open || entry->enabled == 0) {
        result = SCAN_E_NOT_ENABLED;
        done = true;
      } else if (scanner.present == 0 && scanner.notifyWindow == 0) {
        result = SCAN_E_DISCONNECTED;
        done = true;
      } else if (SharedLabel* queued = scanner.present != 0 ? Oldest(scanner) : nullptr) {
        TakeLabel(*queued, label);
        ++scanner.labelsRead;
        scanner.lastHandOverNs = MonotonicNs();
        Changed(scanner);
        // A label is looked for before the time-out is tested, so one that is queued when the
        // deadline passes is still delivered.
        done = true;
      } else if (limited && MonotonicNs() >= deadline) {
        result = SCAN_E_TIMEOUT;
        done = true;
      } else if (reader == nullptr) {
        for (uint32_t i = 0; i < kMaxReaders && readerIndex < 0; ++i) {
          // pid 0 marks a free slot. The slot is kept in readerIndex across rounds and cleared
          // when the read finishes, whatever the result.
          if (scanner.readers[i].pid == 0) {
            readerIndex = static_cast<int>(i);
            scanner.readers[i] = SharedReader{OwnProcessId(), handle, OwnProcessStartTime(), 0, 0};
            Changed(scanner);
          }
        }
        if (readerIndex < 0) {
          SweepDead(scanner);
          result = SCAN_E_DEVICE_FAILURE;  // more reads at once than a scanner serves
          done = true;
        }
      }
      if (done) {
        if (readerIndex >= 0) scanner.readers[readerIndex] = SharedReader{};
      } else {
        // Taken under the lock, after this read's own Changed, so it matches the state just
        // checked. A change made between unlocking and waiting then shows as a different value and
        // is not missed.
        seen = ChangeWord(scanner);
        if (limited) remaining = static_cast<int64_t>(deadline - MonotonicNs());
        // The clock may have passed the deadline since the test above, which makes the difference
        // zero or negative. Since -1 stands for no limit, the shortest wait is used, and the next
        // round reports the time-out.
        if (limited && remaining <= 0) remaining = 1;
      }
    }
    if (done) {
      Wake(scanner);
      return result;
    }
    WaitForChange(scanner, seen, remaining);
  }
}

DWORD SetSoftTrigger(SCAN_HANDLE handle, DWORD pull) {
  return WithHandle(handle, SCAN_E_INVALID_HANDLE, [pull](SharedScanner& scanner, SharedHandle&) -> DWORD {
    // Kept per scanner, not per handle: the last value set through any handle stands.
    scanner.softTrigger = pull;
    return SCAN_SUCCESS;
  });
}

DWORD RegisterWindow(SCAN_HANDLE handle, HWND window, UINT message) {
  if (window == nullptr) return SCAN_E_INVALID_ARGUMENT;
  return WithHandle(handle, SCAN_E_INVALID_HANDLE, [=](SharedScanner& scanner, SharedHandle&) -> DWORD {
    // A scanner has one registration, so a later call replaces an earlier one, even from another
    // handle. The window is stored as an integer in the shared table.
    scanner.notifyWindow = reinterpret_cast<uintptr_t>(window);
    scanner.notifyMessage = message;
    scanner.notifyHandle = handle;
    return SCAN_SUCCESS;
  });
}

DWORD DeregisterWindow(SCAN_HANDLE handle) {
  return WithHandle(handle, SCAN_E_INVALID_HANDLE, [handle](SharedScanner& scanner, SharedHandle&) -> DWORD {
    // A handle that does not own the registration changes nothing and still gets success.
    if (scanner.notifyHandle == handle) {
      scanner.notifyHandle = 0;
      scanner.notifyWindow = 0;
      scanner.notifyMessage = 0;
      Changed(scanner);  // a read waiting on a scanner that is away now ends
    }
    return SCAN_SUCCESS;
  });
}

DWORD ScannerOf(SCAN_HANDLE handle, std::u16string* name) {
  SharedScannerTable* table = Get();
  if (table == nullptr) return SCAN_E_DEVICE_FAILURE;
  CScannerLock lock(*table);
  SharedHandle* entry = nullptr;
  SharedScanner* scanner = Locate(*table, handle, &entry);
  if (scanner == nullptr) return SCAN_E_INVALID_HANDLE;
  // Copied while the lock is held, so the caller can use the name afterwards without it. A null
  // name makes this a plain check of the handle.
  if (name != nullptr) name->assign(scanner->name);
  return SCAN_SUCCESS;
}

}  // namespace Platform::Scanner::Driver
