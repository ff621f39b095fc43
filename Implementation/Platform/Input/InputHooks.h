// A fixed-size block of state shared by every process of the device: a file in the
// device's own folder (<root>/.device/<name>) mapped into each process, or private
// memory when no device is set up. The block starts with a SharedStateHeader whose
// robust lock CSharedStateLock holds; a lock left by a process that died is taken over.
// The keyboard state and the clipboard use it.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace Platform::Input {

struct SharedStateHeader {
  uint64_t magic;
  uint32_t version;
  uint32_t bytes;
  pthread_mutex_t lock;
};

class CSharedStateFile {
public:
  CSharedStateFile() = default;
  ~CSharedStateFile();
  CSharedStateFile(const CSharedStateFile&) = delete;
  CSharedStateFile& operator=(const CSharedStateFile&) = delete;

  // Maps the block (bytes long, beginning with a SharedStateHeader), creating it zeroed
  // with an initialised lock when it does not exist. False with the last error set.
  bool Open(const char* name, size_t bytes, uint64_t magic, uint32_t version);
  SharedStateHeader* Header() const { return m_header; }

private:
  SharedStateHeader* m_header = nullptr;
  size_t m_bytes = 0;
};

class CSharedStateLock {
public:
  explicit CSharedStateLock(SharedStateHeader* header);
  ~CSharedStateLock();
  CSharedStateLock(const CSharedStateLock&) = delete;
  CSharedStateLock& operator=(const CSharedStateLock&) = delete;

private:
  SharedStateHeader* m_header;
};

}  // namespace Platform::Input
