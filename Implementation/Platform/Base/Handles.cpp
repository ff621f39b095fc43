// The process's handle table and CloseHandle.
#include "Base/BaseHooks.h"

#include <mutex>
#include <unordered_map>

namespace Platform {
namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<HandleObject>> entries;
  uintptr_t nextLocal = kFirstLocalHandle;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // never destroyed: handles may close during exit
  return *table;
}

uintptr_t ValueOf(HANDLE value) { return reinterpret_cast<uintptr_t>(value); }

}  // namespace

HandleObject::~HandleObject() = default;

HANDLE InsertHandle(std::shared_ptr<HandleObject> object) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  for (;;) {
    uintptr_t value = table.nextLocal;
    table.nextLocal += 4;
    if (table.nextLocal >= UINTPTR_MAX / 2) table.nextLocal = kFirstLocalHandle;
    if (table.entries.emplace(value, object).second) return reinterpret_cast<HANDLE>(value);
  }
}

BOOL InsertHandleAt(HANDLE value, std::shared_ptr<HandleObject> object) {
  if (value == nullptr || value == INVALID_HANDLE_VALUE) return FALSE;
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.entries.emplace(ValueOf(value), std::move(object)).second ? TRUE : FALSE;
}

std::shared_ptr<HandleObject> LookupHandle(HANDLE value) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.entries.find(ValueOf(value));
  return it == table.entries.end() ? nullptr : it->second;
}

std::shared_ptr<HandleObject> RemoveHandle(HANDLE value) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.entries.find(ValueOf(value));
  if (it == table.entries.end()) return nullptr;
  std::shared_ptr<HandleObject> object = std::move(it->second);
  table.entries.erase(it);
  return object;
}

}  // namespace Platform

extern "C" BOOL CloseHandle(HANDLE value) {
  std::shared_ptr<Platform::HandleObject> object = Platform::RemoveHandle(value);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->Close();
}
