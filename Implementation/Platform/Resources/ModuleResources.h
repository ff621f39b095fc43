// The process's registry of module resources: which modules have registered resource
// tables, found by module handle. Used by the resource functions of this folder.
//
// A module handle names a module when it is
//   - the module's load address (what dladdr gives as dli_fbase),
//   - the module's dlopen handle, or
//   - null, for the program itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Base/PlatformTypes.h"
#include "Resources/ResourceTable.h"

namespace Platform {

struct ModuleResources {
  const void* base = nullptr;
  std::string path;
  std::vector<const ResourceTable*> tables;  // in registration order
};

// Empty, with ERROR_RESOURCE_DATA_NOT_FOUND, when module names no module that has
// resources. The tables stay valid while the module stays loaded.
std::optional<ModuleResources> FindModuleResources(HMODULE module);

// Look-ups in a module's tables; null, with ERROR_RESOURCE_NAME_NOT_FOUND, when absent.
const ResourceString* FindResourceString(const ModuleResources& module, WORD id);
const ResourceImage* FindResourceIcon(const ModuleResources& module, LPCWSTR name);
const ResourceImage* FindResourceBitmap(const ModuleResources& module, LPCWSTR name);
const ResourceAcceleratorTable* FindResourceAccelerators(const ModuleResources& module, LPCWSTR name);
// ERROR_RESOURCE_TYPE_NOT_FOUND when the module has no resource of that type at all.
const ResourceData* FindResourceData(const ModuleResources& module, LPCWSTR name, LPCWSTR type);
// Whether data is one of the module's resources.
bool OwnsResourceData(const ModuleResources& module, const ResourceData* data);

// Whether name (a number from MAKEINTRESOURCE, or a text) names resource.
bool ResourceNameMatches(const ResourceName& resource, LPCWSTR name);

}  // namespace Platform
