// The process's table of handles, for use inside the platform layer only.
// Every object a handle names (file, find, event, queue, thread, ...) derives from
// HandleObject. CloseHandle removes the entry and calls Close on the object; the object
// itself lives as long as a shared_ptr to it does, so a call in progress on another
// thread keeps it alive.
//
// Values: InsertHandle picks a process-local value (from 0x100000 upwards, multiples
// of 4). Areas whose handle values are device-wide (kernel objects) choose the value
// themselves and use InsertHandleAt; their values stay below 0x100000.
#pragma once

#include <memory>

#include "Base/PlatformTypes.h"

namespace Platform {

class HandleObject {
public:
  HandleObject() = default;
  HandleObject(const HandleObject&) = delete;
  HandleObject& operator=(const HandleObject&) = delete;
  virtual ~HandleObject();
  // Called once, by CloseHandle, after the entry left the table; FALSE sets no entry back.
  virtual BOOL Close() { return TRUE; }
};

constexpr uintptr_t kFirstLocalHandle = 0x100000;

HANDLE InsertHandle(std::shared_ptr<HandleObject> object);
// FALSE when value is null, INVALID_HANDLE_VALUE or already in use.
BOOL InsertHandleAt(HANDLE value, std::shared_ptr<HandleObject> object);
std::shared_ptr<HandleObject> LookupHandle(HANDLE value);
// Takes the entry out of the table without calling Close.
std::shared_ptr<HandleObject> RemoveHandle(HANDLE value);

template <class T> std::shared_ptr<T> LookupHandleAs(HANDLE value) {
  return std::dynamic_pointer_cast<T>(LookupHandle(value));
}

}  // namespace Platform
