// Per-thread kernel state: clean-up at thread end, and the thread's input event.
#include "Kernel/KernelThreadState.h"

#include "Kernel/KernelHandle.h"
#include "Kernel/KernelNames.h"
#include "Kernel/KernelHooks.h"
#include "Kernel/PlatformKernel.h"

namespace Platform::Kernel {
namespace {

struct ThreadCleanup {
  bool armed = false;
  ~ThreadCleanup() {
    if (armed) RunThreadCleanup();
  }
};

thread_local ThreadCleanup t_cleanup;
thread_local HANDLE t_inputEvent = nullptr;

DWORD InitInputEvent(CKernelTable&, SharedObject& object, const void*) {
  object.manualReset = 0;
  object.inputThread = CurrentTid();
  return ERROR_SUCCESS;
}

} // namespace

void ArmThreadCleanup() { t_cleanup.armed = true; }

void RunThreadCleanup() {
  CKernelTable* table = CKernelTable::Get();
  if (table == nullptr) return;
  if (t_inputEvent != nullptr) {
    CloseHandle(t_inputEvent);
    t_inputEvent = nullptr;
  }
  WakeList wake;
  {
    CTableLock lock(*table);
    table->AbandonMutexesOf(table->Pid(), CurrentTid(), wake);
    int slot = table->OwnWaiterSlot();
    if (slot >= 0) table->FreeWaiterSlot(static_cast<uint32_t>(slot));
  }
  table->Wake(wake);
}

} // namespace Platform::Kernel

namespace Platform {

HANDLE GetThreadInputEvent() {
  using namespace Platform::Kernel;
  if (t_inputEvent != nullptr) return t_inputEvent;
  CreateRequest request{ObjectType::Event, nullptr, 0, false, InitInputEvent, nullptr};
  t_inputEvent = CreateOrOpen(request);
  if (t_inputEvent != nullptr) ArmThreadCleanup();
  return t_inputEvent;
}

BOOL SetThreadInputEvent(DWORD threadId) {
  using namespace Platform::Kernel;
  CKernelTable* table = CKernelTable::Get();
  if (table == nullptr || threadId == 0) return FALSE;
  WakeList wake;
  BOOL found = FALSE;
  {
    CTableLock lock(*table);
    for (SharedObject& object : table->Shared().objects) {
      if (object.type == ObjectType::Event && object.inputThread == threadId) {
        object.signalled = 1;
        wake.Add(object);
        found = TRUE;
        break;
      }
    }
  }
  table->Wake(wake);
  return found;
}

} // namespace Platform
