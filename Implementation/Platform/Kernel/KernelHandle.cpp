// Handles of kernel objects in the process's handle table.
#include "Kernel/KernelHandle.h"

#include "Kernel/KernelHooks.h"

namespace Platform::Kernel {

CKernelHandle::~CKernelHandle() {
  CKernelTable* table = CKernelTable::Get();
  if (table == nullptr || table->Pid() != m_pid) return;
  WakeList wake;
  {
    CTableLock lock(*table);
    const SharedHandle& entry = table->Shared().handles[m_handleIndex];
    if (entry.object != 0 && entry.pid == m_pid) table->ReleaseHandle(m_handleIndex, wake);
  }
  table->Wake(wake);
}

HANDLE PublishHandle(CKernelTable& table, uint32_t handleIndex) {
  HANDLE value = HandleValue(handleIndex);
  auto local = std::make_shared<CKernelHandle>(handleIndex, table.Pid());
  if (InsertHandleAt(value, local)) return value;
  // A value still in the process's table can only be a stale entry inherited through
  // fork: the device table has just handed the value out afresh.
  RemoveHandle(value);
  if (InsertHandleAt(value, local)) return value;
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;  // local's destructor gives the entry back
}

std::shared_ptr<CKernelHandle> ResolveHandle(HANDLE value) {
  std::shared_ptr<HandleObject> object = LookupHandle(value);
  if (auto kernel = std::dynamic_pointer_cast<CKernelHandle>(object)) return kernel;
  if (auto* waitable = dynamic_cast<IKernelWaitable*>(object.get())) {
    if (auto kernel = LookupHandleAs<CKernelHandle>(waitable->KernelWaitHandle())) return kernel;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

SharedObject* ObjectOf(CKernelTable& table, const CKernelHandle& handle, ObjectType type) {
  const SharedHandle& entry = table.Shared().handles[handle.Index()];
  if (entry.object == 0) return nullptr;
  SharedObject& object = table.Shared().objects[entry.object - 1];
  return object.type == type ? &object : nullptr;
}

}  // namespace Platform::Kernel
