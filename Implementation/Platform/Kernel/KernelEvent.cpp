// Events: manual and auto reset, named or not; EventModify and PulseEvent.
#include <memory>

#include "Kernel/KernelHandle.h"
#include "Kernel/KernelNames.h"
#include "Kernel/PlatformKernel.h"

namespace {

using namespace Platform::Kernel;

// Creates and opens events and changes their state, all on objects that live in a table shared
// between processes. CreateEventW packs its two flags into a settings struct, which CreateOrOpen
// hands to InitEvent for a new object. Setting, resetting and pulsing go through ChangeEvent,
// which edits the object under the table lock, collects the threads to wake and wakes them once
// the lock is released.
struct EventSettings {
  bool manualReset;
  bool initialState;
};

// Runs only for a new event, so opening an existing name leaves its kind and state as they were.
DWORD InitEvent(CKernelTable&, SharedObject& object, const void* context) {
  const auto* settings = static_cast<const EventSettings*>(context);
  object.manualReset = settings->manualReset ? 1 : 0;
  object.signalled = settings->initialState ? 1 : 0;
  return ERROR_SUCCESS;
}

enum class EventChange { Set, Reset, Pulse };

BOOL ChangeEvent(HANDLE event, EventChange change) {
  std::shared_ptr<CKernelHandle> handle = ResolveHandle(event);
  if (!handle) return FALSE;
  CKernelTable* table = CKernelTable::Get();
  if (table == nullptr) return FALSE;
  WakeList wake;
  {
    CTableLock lock(*table);
    SharedObject* object = ObjectOf(*table, *handle, ObjectType::Event);
    if (object == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // One-based, as ObjectOf subtracts 1 from it, and not 0 here because ObjectOf would have
    // returned null.
    const uint32_t objectNumber = table->Shared().handles[handle->Index()].object;
    switch (change) {
      case EventChange::Set:
        object->signalled = 1;
        wake.Add(*object);
        break;
      case EventChange::Reset: object->signalled = 0; break;
      case EventChange::Pulse:
        // Releases the threads waiting right now (one of them for an auto-reset event)
        // and leaves the event clear.
        object->signalled = 0;
        // Walks the waiter bitmap in slot order, so an auto-reset event releases the lowest slot,
        // not the longest waiter. Slot 70, for instance, is bit 6 of word 1.
        for (uint32_t slot = 0; slot < kMaxWaiters; ++slot) {
          const uint64_t bit = 1ull << (slot % 64);
          if ((object->waiters[slot / 64] & bit) == 0) continue;
          // The waiter finds signalled already 0 when it runs, so the pulse is recorded in its own
          // slot.
          table->Shared().waiters[slot].pulsedObject = objectNumber;
          wake.bits[slot / 64] |= bit;
          if (object->manualReset == 0) break;
        }
        break;
    }
  }
  table->Wake(wake);
  return TRUE;
}

}  // namespace

extern "C" HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  EventSettings settings{manualReset != FALSE, initialState != FALSE};
  return CreateOrOpen(CreateRequest{ObjectType::Event, name, 0, false, InitEvent, &settings});
}

extern "C" HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  HANDLE handle = CreateOrOpen(CreateRequest{ObjectType::Event, name, 0, true, nullptr, nullptr});
  // Replaces the ERROR_ALREADY_EXISTS that CreateOrOpen reports for a name it finds.
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

extern "C" BOOL SetEvent(HANDLE event) { return ChangeEvent(event, EventChange::Set); }
extern "C" BOOL ResetEvent(HANDLE event) { return ChangeEvent(event, EventChange::Reset); }
extern "C" BOOL PulseEvent(HANDLE event) { return ChangeEvent(event, EventChange::Pulse); }

extern "C" BOOL EventModify(HANDLE event, DWORD function) {
  switch (function) {
    case EVENT_SET: return SetEvent(event);
    case EVENT_RESET: return ResetEvent(event);
    case EVENT_PULSE: return PulseEvent(event);
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}
