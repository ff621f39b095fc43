// The process-side handle of a kernel object. The value names one entry of the device's
// handle table; the entry goes back when the last call using the handle has finished,
// so an object never disappears under a call in progress on another thread.
#pragma once

#include <memory>

#include "Base/BaseHooks.h"
#include "Kernel/KernelTable.h"

namespace Platform::Kernel {

class CKernelHandle : public HandleObject {
public:
  CKernelHandle(uint32_t handleIndex, uint32_t pid) : m_handleIndex(handleIndex), m_pid(pid) {}
  ~CKernelHandle() override;
  uint32_t Index() const { return m_handleIndex; }

private:
  uint32_t m_handleIndex;
  uint32_t m_pid;  // a child made by fork leaves the parent's entries alone
};

// Puts a handle entry of the shared table (made by this process) into the process's
// handle table and returns its value; null (entry given back) when that fails.
HANDLE PublishHandle(CKernelTable& table, uint32_t handleIndex);

// The kernel handle behind a value: the layer's own, or the kernel object that another
// area's waitable handle stands on. Null with ERROR_INVALID_HANDLE otherwise.
std::shared_ptr<CKernelHandle> ResolveHandle(HANDLE value);

// With the lock held: the object behind a resolved handle when it is of the given
// kind, else null.
SharedObject* ObjectOf(CKernelTable& table, const CKernelHandle& handle, ObjectType type);

}  // namespace Platform::Kernel
