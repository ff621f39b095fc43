// Per-thread kernel state: clean-up at thread end, and the thread's input event.
#include "Kernel/KernelThreadState.h"

#include "Kernel/KernelHandle.h"
#include "Kernel/KernelHooks.h"
#include "Kernel/KernelNames.h"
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

}  // namespace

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

}  // namespace Platform::Kernel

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
  // The thread last woken from here is looked at first: a poster mostly wakes one thread.
  struct LastSet {
    uint32_t thread = 0;
    uint32_t index = 0;
  };
  thread_local LastSet t_last;
  auto isInputEvent = [threadId](const SharedObject& object) {
    return object.type == ObjectType::Event && object.inputThread == threadId;
  };
  WakeList wake;
  BOOL found = FALSE;
  {
    CTableLock lock(*table);
    SharedObject* objects = table->Shared().objects;
    SharedObject* event = nullptr;
    if (t_last.thread == threadId && isInputEvent(objects[t_last.index])) event = &objects[t_last.index];
    for (uint32_t i = 0; i < kMaxObjects && event == nullptr; ++i) {
      if (isInputEvent(objects[i])) {
        event = &objects[i];
        t_last = LastSet{threadId, i};
      }
    }
    // Already set: its waiters were woken when it was set, and a waiter that came later
    // found it set before sleeping.
    if (event != nullptr && event->signalled == 0) {
      event->signalled = 1;
      wake.Add(*event);
    }
    found = event != nullptr ? TRUE : FALSE;
  }
  table->Wake(wake);
  return found;
}

}  // namespace Platform
