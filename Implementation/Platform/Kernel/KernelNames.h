// Creating and opening kernel objects by name: one rule for every kind. An existing
// name gives the same object (ERROR_ALREADY_EXISTS), a name of another kind fails with
// ERROR_INVALID_HANDLE, names compare without regard to case.
#pragma once

#include "Kernel/KernelTable.h"

namespace Platform::Kernel {

// Sets up a new object under the lock; returns ERROR_SUCCESS or the error to report.
using InitObject = DWORD (*)(CKernelTable& table, SharedObject& object, const void* context);

struct CreateRequest {
  ObjectType type;
  LPCWSTR name;         // null or empty: unnamed
  uint32_t access;      // of the new handle
  bool openOnly;        // absent name: null and ERROR_FILE_NOT_FOUND
  InitObject init;      // for a new object
  const void* context;  // for init
};

// A handle in the calling process, or null with the last error set. On success the last
// error is ERROR_ALREADY_EXISTS when the name existed, else ERROR_SUCCESS.
HANDLE CreateOrOpen(const CreateRequest& request);

}  // namespace Platform::Kernel
