// Accelerator tables of a module. The window area makes the table handles and
// translates keys (LoadAcceleratorsW, TranslateAcceleratorW); it reads the entries
// through its resource hook, which this file sets when the platform library loads.
#include "Resources/ModuleResources.h"
#include "Windows/WindowsHooks.h"

namespace Platform {

bool LoadAcceleratorResource(HINSTANCE instance, LPCWSTR name, std::vector<ACCEL>& entries) {
  if (name == nullptr) return false;
  std::optional<ModuleResources> module = FindModuleResources(instance);
  if (!module) return false;
  const ResourceAcceleratorTable* table = FindResourceAccelerators(*module, name);
  if (table == nullptr) return false;
  entries.assign(table->entries, table->entries + table->count);
  return true;
}

namespace {

[[maybe_unused]] const bool g_hookSet = [] {
  SetAcceleratorResourceHook(&LoadAcceleratorResource);
  return true;
}();

}  // namespace
}  // namespace Platform
