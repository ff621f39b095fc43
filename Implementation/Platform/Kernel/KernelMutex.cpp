// Mutexes: recursive ownership by a thread; ownership of a thread or process that
// ended passes to the next waiter as abandoned.
#include <memory>

#include "Kernel/KernelHandle.h"
#include "Kernel/KernelNames.h"
#include "Kernel/KernelThreadState.h"
#include "Kernel/PlatformKernel.h"

namespace {

using namespace Platform::Kernel;

DWORD InitMutex(CKernelTable& table, SharedObject& object, const void* context) {
  if (*static_cast<const bool*>(context)) {
    object.ownerPid = table.Pid();
    object.ownerTid = CurrentTid();
    object.recursion = 1;
    ArmThreadCleanup();
  }
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" HANDLE CreateMutexW(SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCWSTR name) {
  // An existing mutex is opened without taking ownership, as on the platform.
  const bool owner = initialOwner != FALSE;
  return CreateOrOpen(CreateRequest{ObjectType::Mutex, name, 0, false, InitMutex, &owner});
}

extern "C" BOOL ReleaseMutex(HANDLE mutex) {
  std::shared_ptr<CKernelHandle> handle = ResolveHandle(mutex);
  if (!handle) return FALSE;
  CKernelTable* table = CKernelTable::Get();
  if (table == nullptr) return FALSE;
  WakeList wake;
  {
    CTableLock lock(*table);
    SharedObject* object = ObjectOf(*table, *handle, ObjectType::Mutex);
    if (object == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (object->ownerTid != CurrentTid() || object->ownerPid != table->Pid()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--object->recursion == 0) {
      object->ownerPid = 0;
      object->ownerTid = 0;
      wake.Add(*object);
    }
  }
  table->Wake(wake);
  return TRUE;
}
