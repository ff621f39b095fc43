// Menu and dialog templates of a module: FindResourceW, LoadResource, LockResource,
// SizeofResource. A found resource is the module's own record; loading it gives the
// bytes in the module's memory, so there is nothing to free.
#include "Resources/ModuleResources.h"

namespace {

// The module's record for resource, or null with ERROR_INVALID_HANDLE.
const Platform::ResourceData* RecordOf(HMODULE module, HRSRC resource) {
  const auto* data = static_cast<const Platform::ResourceData*>(resource);
  std::optional<Platform::ModuleResources> resources;
  if (data != nullptr) resources = Platform::FindModuleResources(module);
  if (!resources || !Platform::OwnsResourceData(*resources, data)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return data;
}

}  // namespace

extern "C" HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (name == nullptr || type == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::optional<Platform::ModuleResources> resources = Platform::FindModuleResources(module);
  if (!resources) return nullptr;
  return const_cast<Platform::ResourceData*>(Platform::FindResourceData(*resources, name, type));
}

extern "C" HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  const Platform::ResourceData* data = RecordOf(module, resource);
  return data != nullptr ? const_cast<void*>(data->bytes) : nullptr;
}

extern "C" LPVOID LockResource(HGLOBAL loaded) { return loaded; }

extern "C" DWORD SizeofResource(HMODULE module, HRSRC resource) {
  const Platform::ResourceData* data = RecordOf(module, resource);
  return data != nullptr ? data->size : 0;
}

extern "C" BOOL FreeResource(HGLOBAL) { return FALSE; }
