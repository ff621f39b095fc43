// Named-object rules for every kind of kernel object.
#include "Kernel/KernelNames.h"

#include <cstring>

#include "Kernel/KernelHandle.h"

namespace Platform::Kernel {

// Checks the name, then finds or builds the object and allocates a handle entry for it under one
// hold of the table lock, so two callers can't both create the same name. Holders that have ended
// are swept before that choice, and waiters collected on the way are woken after the lock. The
// entry becomes a process handle at the end, outside the lock, since a failed PublishHandle runs a
// destructor that takes the lock itself.
HANDLE CreateOrOpen(const CreateRequest& request) {
  uint32_t length = 0;
  if (request.name != nullptr) {
    while (request.name[length] != 0) {
      // A name of exactly MAX_PATH characters passes; one more fails.
      if (++length > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
      }
    }
  }
  if (length == 0 && request.openOnly) {
    SetLastError(request.name == nullptr ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  CKernelTable* table = CKernelTable::Get();
  if (table == nullptr) return nullptr;

  const uint32_t hash = NameHash(request.name, length);
  DWORD error = ERROR_SUCCESS;
  bool existed = false;
  int handleIndex = -1;
  WakeList wake;
  {
    CTableLock lock(*table);
    int objectIndex = -1;
    if (length != 0) {
      objectIndex = table->FindNamed(request.name, length, hash);
      if (objectIndex >= 0) {
        // Objects held only by processes that ended are gone.
        table->SweepHolders(static_cast<uint32_t>(objectIndex), wake);
        // The sweep may have freed the object, so the index found before it can't be relied on.
        objectIndex = table->FindNamed(request.name, length, hash);
      }
    }
    table->SweepAll(wake, false);
    if (objectIndex >= 0) {
      if (table->Shared().objects[objectIndex].type != request.type) {
        error = ERROR_INVALID_HANDLE;
      } else {
        // The init callback is skipped here, so an existing object keeps its settings.
        existed = true;
        handleIndex = table->AllocHandle(static_cast<uint32_t>(objectIndex), request.access);
        if (handleIndex < 0) error = ERROR_NOT_ENOUGH_MEMORY;
      }
    } else if (request.openOnly) {
      error = ERROR_FILE_NOT_FOUND;
    } else {
      objectIndex = table->AllocObject(request.type);
      if (objectIndex < 0) {
        error = ERROR_NOT_ENOUGH_MEMORY;
      } else {
        SharedObject& object = table->Shared().objects[objectIndex];
        object.nameLength = length;
        object.nameHash = hash;
        if (length != 0) std::memcpy(object.name, request.name, length * sizeof(char16_t));
        error = request.init != nullptr ? request.init(*table, object, request.context) : ERROR_SUCCESS;
        if (error == ERROR_SUCCESS) {
          handleIndex = table->AllocHandle(static_cast<uint32_t>(objectIndex), request.access);
          if (handleIndex < 0) error = ERROR_NOT_ENOUGH_MEMORY;
        }
        // Undoes a half-built object, whether init or AllocHandle failed. The pages go back first,
        // since the memset wipes firstPage and pageCount. An init that fails must not leave
        // pageCount naming pages it doesn't hold.
        if (handleIndex < 0) {
          if (object.pageCount != 0) table->FreePages(object.firstPage, object.pageCount);
          std::memset(&object, 0, sizeof(object));
        }
      }
    }
  }
  table->Wake(wake);
  if (handleIndex < 0) {
    SetLastError(error);
    return nullptr;
  }
  HANDLE handle = PublishHandle(*table, static_cast<uint32_t>(handleIndex));
  if (handle != nullptr) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace Platform::Kernel
