// A fixed-size block of memory shared by every process of the device: the file
// <root>/.device/<name> (owner-only) mapped into each process, or private memory when no
// device is set up. The layer's device-wide tables (kernel objects, windows) live in one.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Platform {

// Maps the block, creating the file zero-filled when it is new. underLock runs while
// the file is locked exclusively (so exactly one process initialises a fresh block) and
// answers false to refuse the block, which is then unmapped. what names the table in
// messages. Null with the last error set on failure.
void* MapSharedDeviceFile(const char* name, size_t bytes, const char* what,
                          const std::function<bool(void* memory)>& underLock);

// The head of every device-wide table: what the block is (magic), its layout version,
// its size, and the robust process-shared lock over the whole table.
struct SharedTableHeader {
  uint64_t magic;
  uint32_t version;
  uint32_t tableBytes;
  pthread_mutex_t lock;
};

// Maps a table that begins with a SharedTableHeader. A fresh block gets its header and
// lock and is handed to initialise (under the file lock, so exactly once per device);
// a block of another version is refused (null, ERROR_INVALID_HANDLE).
void* MapSharedTable(const char* name, size_t bytes, const char* what, uint64_t magic, uint32_t version,
                     const std::function<void(void* memory)>& initialise);

// Takes the table's lock. True when a process died holding it: the lock is made
// consistent again and the caller may tidy up what that process left. Any other
// failure ends the process (the device's tables are gone).
bool LockSharedTable(SharedTableHeader& header, const char* what);
void UnlockSharedTable(SharedTableHeader& header);

}  // namespace Platform
