// Process objects: the signalled state and the 32-bit exit code of a child process,
// for the process area's CreateProcessW, waits and GetExitCodeProcess.
#include <memory>

#include "Kernel/KernelHandle.h"
#include "Kernel/KernelHooks.h"
#include "Kernel/KernelNames.h"
#include "Kernel/PlatformKernel.h"

namespace {

using namespace Platform::Kernel;

// A child process is a shared table object keyed by its pid and reached through ordinary handles.
// Creating or opening looks up the pid, allocates an object when creation is asked for, and then
// adds a handle entry. Marking the end sets the signalled state and wakes the waiters. The lookup
// skips signalled objects, so a reused pid gets a fresh object while old handles still read the
// old exit code. Lookups and changes run under CTableLock.
int FindProcessObject(CKernelTable& table, DWORD pid) {
  for (uint32_t i = 0; i < kMaxObjects; ++i) {
    const SharedObject& object = table.Shared().objects[i];
    if (object.type == ObjectType::Process && object.pid == pid && object.signalled == 0) return static_cast<int>(i);
  }
  return -1;
}

HANDLE HandleToProcessObject(DWORD pid, bool create) {
  CKernelTable* table = CKernelTable::Get();
  if (table == nullptr) return nullptr;
  if (pid == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int handleIndex = -1;
  DWORD error = ERROR_INVALID_PARAMETER;
  {
    CTableLock lock(*table);
    int objectIndex = FindProcessObject(*table, pid);
    if (objectIndex < 0 && create) {
      objectIndex = table->AllocObject(ObjectType::Process);
      if (objectIndex >= 0) {
        SharedObject& object = table->Shared().objects[objectIndex];
        object.pid = pid;
        object.exitCode = STILL_ACTIVE;
      } else {
        error = ERROR_NOT_ENOUGH_MEMORY;
      }
    }
    if (objectIndex >= 0) {
      handleIndex = table->AllocHandle(static_cast<uint32_t>(objectIndex), 0);
      if (handleIndex < 0) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        // A new object has refs 0 until AllocHandle succeeds, so without this it would fill a
        // table slot with no handle left to release it. An object that others hold has refs above
        // 0 and stays.
        if (table->Shared().objects[objectIndex].refs == 0) table->Shared().objects[objectIndex] = SharedObject{};
      }
    }
  }
  if (handleIndex < 0) {
    SetLastError(error);
    return nullptr;
  }
  return PublishHandle(*table, static_cast<uint32_t>(handleIndex));
}

}  // namespace

namespace Platform {

HANDLE CreateProcessObject(DWORD pid) { return HandleToProcessObject(pid, true); }

HANDLE OpenProcessObject(DWORD pid) { return HandleToProcessObject(pid, false); }

void RecordProcessExitCode(DWORD pid, DWORD exitCode) {
  CKernelTable* table = CKernelTable::Get();
  if (table == nullptr) return;
  CTableLock lock(*table);
  int index = FindProcessObject(*table, pid);
  if (index < 0) return;
  SharedObject& object = table->Shared().objects[index];
  object.exitCode = exitCode;
  object.exitCodeSet = 1;
}

void MarkProcessEnded(DWORD pid, DWORD fallbackExitCode) {
  CKernelTable* table = CKernelTable::Get();
  if (table == nullptr) return;
  WakeList wake;
  {
    CTableLock lock(*table);
    int index = FindProcessObject(*table, pid);
    if (index < 0) return;
    SharedObject& object = table->Shared().objects[index];
    // A code from RecordProcessExitCode wins over the fallback. It has to arrive before this call,
    // because the pid lookup no longer finds the object once it is signalled.
    if (object.exitCodeSet == 0) object.exitCode = fallbackExitCode;
    object.signalled = 1;
    // Collected before the sweep, which may release the last handle and zero the object with its
    // waiter bits.
    wake.Add(object);
    // The child is reaped: its references go back now rather than at the next sweep.
    table->SweepIfEnded(pid, wake);
  }
  table->Wake(wake);
}

BOOL QueryProcessObject(HANDLE process, DWORD* pid, DWORD* exitCode) {
  std::shared_ptr<CKernelHandle> handle = Kernel::ResolveHandle(process);
  CKernelTable* table = handle ? CKernelTable::Get() : nullptr;
  if (table == nullptr) return FALSE;
  CTableLock lock(*table);
  const SharedObject* object = ObjectOf(*table, *handle, ObjectType::Process);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (pid != nullptr) *pid = object->pid;
  // Until the object is signalled the caller reads STILL_ACTIVE, even if an exit code is already
  // recorded.
  if (exitCode != nullptr) *exitCode = object->signalled != 0 ? object->exitCode : STILL_ACTIVE;
  return TRUE;
}

}  // namespace Platform
