// The device-wide state of the virtual device's scanners: one shared-memory file of the
// device (<root>/.device/scanner.shm) holding, per scanner, its open handles, the reads
// waiting in the driver library, the labels queued for them and what the library was
// last asked to do. Every process of the device (the engine's scanner threads, the
// device console, tests) meets there.
//
// Everything in SharedScannerTable is read and written only while CScannerLock is held,
// except each scanner's change word, the futex word that waiters sleep on: it is bumped
// under the lock by every change a waiter may wait for and read through atomics.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>

#include "Base/PlatformTypes.h"
#include "Files/FilesHooks.h"

namespace Platform::Scanner::Table {

constexpr uint32_t kMaxScanners = 16;
constexpr uint32_t kMaxHandles = 8;  // open handles per scanner
constexpr uint32_t kMaxReaders = 8;  // reads waiting at one time per scanner
constexpr uint32_t kMaxQueued = 8;   // labels per scanner
constexpr uint32_t kMaxSegments = 32;
constexpr uint32_t kLabelBytes = 32768;  // label data and segment data together
constexpr uint32_t kNameUnits = 12;      // with the NUL

enum class LabelState : uint32_t { Free = 0, Queued, Taken, Withdrawn };

struct SharedLabel {
  LabelState state;
  uint32_t feederWaits;  // 1: the feeder waits for the outcome and frees the entry
  uint64_t seq;          // queue order; tells the feeder's entry apart from a reused one
  uint32_t feederPid;
  uint32_t reserved;
  uint64_t feederStart;
  uint32_t type;
  uint32_t result;
  int64_t overrides[5];  // usedSize, length, dataOffset, segmentCount, segmentOffset
  uint32_t dataBytes;
  uint32_t segmentCount;
  uint32_t segmentBytes[kMaxSegments];
  unsigned char bytes[kLabelBytes];  // data, then the segments' data one after the other
};

struct SharedHandle {
  uint32_t inUse;
  uint32_t generation;  // 1..255, part of the handle value
  uint32_t enabled;
  uint32_t pid;
  uint64_t startTime;
};

struct SharedReader {
  uint32_t pid;  // 0: free entry
  uint32_t handle;
  uint64_t startTime;
  uint32_t endCode;  // not 0: the read is ended with this code
  uint32_t reserved;
};

struct SharedScanner {
  uint32_t inUse;
  uint32_t present;
  char16_t name[kNameUnits];
  alignas(8) uint32_t changeWord;
  uint32_t softTrigger;
  uint32_t labelsRead;
  uint32_t notifyMessage;
  uint32_t notifyHandle;  // the handle that registered the window
  uint32_t reserved;
  uint64_t notifyWindow;
  uint64_t lastHandOverNs;
  uint64_t nextSeq;
  SharedHandle handles[kMaxHandles];
  SharedReader readers[kMaxReaders];
  SharedLabel labels[kMaxQueued];
};

struct SharedScannerTable {
  SharedTableHeader header;
  SharedScanner scanners[kMaxScanners];
};

// The table of the calling process's device, attached on first use; null with the last
// error set when it cannot be mapped.
SharedScannerTable* Get();

// Holds the table's robust lock; a lock left by a process that died is taken over (the
// words it was changing are simple values, and dead readers and feeders are swept).
class CScannerLock {
public:
  explicit CScannerLock(SharedScannerTable& table);
  ~CScannerLock();
  CScannerLock(const CScannerLock&) = delete;
  CScannerLock& operator=(const CScannerLock&) = delete;

private:
  SharedScannerTable& m_table;
};

// --- below: the lock is held ---
// The scanner's entry, or null.
SharedScanner* Find(SharedScannerTable& table, std::u16string_view name);
// The scanner's entry, made when missing (present as given); null when the table is full.
SharedScanner* FindOrAdd(SharedScannerTable& table, std::u16string_view name, bool present);
// Bumps the change word; Wake after the lock is released.
void Changed(SharedScanner& scanner);
// Clears handles, reads and label entries of processes that ended.
void SweepDead(SharedScanner& scanner);
// Withdraws every queued label.
void WithdrawQueued(SharedScanner& scanner);
// Ends the pending reads (of handle, or of every handle when handle is 0) with code.
void EndReads(SharedScanner& scanner, uint32_t handle, DWORD code);
uint32_t Index(const SharedScannerTable& table, const SharedScanner& scanner);

// --- without the lock ---
void Wake(SharedScanner& scanner);
// Sleeps while the change word still holds seen, at most timeoutNs (negative: no limit).
void WaitForChange(SharedScanner& scanner, uint32_t seen, int64_t timeoutNs);
uint32_t ChangeWord(SharedScanner& scanner);
uint64_t MonotonicNs();

}  // namespace Platform::Scanner::Table
