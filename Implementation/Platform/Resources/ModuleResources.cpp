// The registry of module resources and the look-ups in a module's tables.
//
// Registration runs inside the loader (a module's load-time constructor, with the
// loader's lock held), so the registry never calls the loader while it holds its own
// lock: every dladdr, dlopen and dlinfo happens outside it.
#include "Resources/ModuleResources.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "Resources/ResourceHandles.h"
#include "Text/PlatformText.h"

namespace Platform {
namespace {

struct ModuleEntry {
  std::string path;
  bool program = false;
  void* loaderHandle = nullptr;  // learnt on the first look-up by dlopen handle
  std::vector<const ResourceTable*> tables;
};

struct Registry {
  std::mutex lock;
  std::map<const void*, ModuleEntry> modules;  // by load address
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: modules unregister during exit
  return *registry;
}

// The load address of the module that holds address, or null.
const void* BaseOf(const void* address, std::string* path) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return nullptr;
  if (path != nullptr && info.dli_fname != nullptr) *path = info.dli_fname;
  return info.dli_fbase;
}

void* ProgramLoaderHandle() {
  void* handle = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);  // the program's handle stays valid for the process
  return handle;
}

// The program's load address: the module that holds the program's dynamic section.
const void* ProgramBase() {
  static const void* const base = [] {
    link_map* map = nullptr;
    void* handle = ProgramLoaderHandle();
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
      return static_cast<const void*>(nullptr);
    }
    return BaseOf(map->l_ld, nullptr);
  }();
  return base;
}

// Learnt while the platform library loads, before any module registers: a registration
// runs inside the loader, where waiting for another thread's first look-up could deadlock.
[[maybe_unused]] const void* const g_programBaseAtLoad = ProgramBase();

std::optional<ModuleResources> ViewOf(const void* base, const ModuleEntry& entry) {
  return ModuleResources{base, entry.path, entry.tables};
}

// Looks module up among the loader handles of the registered modules, learning the
// handles it does not know yet.
std::optional<ModuleResources> FindByLoaderHandle(HMODULE module) {
  Registry& registry = TheRegistry();
  struct Unknown {
    const void* base;
    std::string path;
    bool program;
    void* handle;
  };
  std::vector<Unknown> unknown;
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const auto& [base, entry] : registry.modules) {
      if (entry.loaderHandle == module) return ViewOf(base, entry);
      if (entry.loaderHandle == nullptr) unknown.push_back({base, entry.path, entry.program, nullptr});
    }
  }
  for (Unknown& candidate : unknown) {
    if (candidate.program) {
      candidate.handle = ProgramLoaderHandle();
    } else if (!candidate.path.empty()) {
      // Takes no new reference: the count the look-up added is given back at once.
      candidate.handle = dlopen(candidate.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
      if (candidate.handle != nullptr) dlclose(candidate.handle);
    }
  }
  std::lock_guard<std::mutex> guard(registry.lock);
  std::optional<ModuleResources> found;
  for (const Unknown& candidate : unknown) {
    auto it = registry.modules.find(candidate.base);
    if (candidate.handle == nullptr || it == registry.modules.end() || it->second.path != candidate.path) continue;
    it->second.loaderHandle = candidate.handle;
    if (candidate.handle == module) found = ViewOf(it->first, it->second);
  }
  return found;
}

template <class T> const T* FindNamed(const ModuleResources& module, LPCWSTR name, const T* ResourceTable::*items,
                                      size_t ResourceTable::*count) {
  for (const ResourceTable* table : module.tables) {
    const T* begin = table->*items;
    const T* end = begin + table->*count;
    const T* it = std::find_if(begin, end, [name](const T& item) { return ResourceNameMatches(item.name, name); });
    if (it != end) return it;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

}  // namespace

void RegisterModuleResources(const void* anyAddressInModule, const ResourceTable* table) {
  if (table == nullptr) return;
  std::string path;
  const void* base = BaseOf(anyAddressInModule, &path);
  if (base == nullptr) return;  // not inside a loaded module: nothing could ever find it
  const bool program = base == ProgramBase();
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  ModuleEntry& entry = registry.modules[base];
  if (entry.tables.empty()) {
    entry.path = path;
    entry.program = program;
    entry.loaderHandle = nullptr;
  }
  if (std::find(entry.tables.begin(), entry.tables.end(), table) == entry.tables.end()) entry.tables.push_back(table);
}

void UnregisterModuleResources(const ResourceTable* table) {
  const void* emptied = nullptr;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (auto it = registry.modules.begin(); it != registry.modules.end(); ++it) {
      auto& tables = it->second.tables;
      auto found = std::find(tables.begin(), tables.end(), table);
      if (found == tables.end()) continue;
      tables.erase(found);
      if (tables.empty()) {
        emptied = it->first;
        registry.modules.erase(it);
      }
      break;
    }
  }
  // The module is going away: its shared icons and accelerator tables go with it, so a
  // module loaded later at the same address never finds them.
  if (emptied != nullptr) ForgetModuleResourceHandles(emptied);
}

std::optional<ModuleResources> FindModuleResources(HMODULE module) {
  const void* key = module != nullptr ? module : ProgramBase();
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.modules.find(key);
    if (it != registry.modules.end()) return ViewOf(it->first, it->second);
  }
  if (module != nullptr) {
    if (std::optional<ModuleResources> found = FindByLoaderHandle(module)) return found;
  }
  SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return std::nullopt;
}

bool ResourceNameMatches(const ResourceName& resource, LPCWSTR name) {
  if (IS_INTRESOURCE(name)) {
    return resource.name == nullptr && resource.id == static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  }
  return resource.name != nullptr && CompareNoCase(resource.name, name) == 0;
}

const ResourceString* FindResourceString(const ModuleResources& module, WORD id) {
  for (const ResourceTable* table : module.tables) {
    const ResourceString* end = table->strings + table->stringCount;
    const ResourceString* it =
        std::lower_bound(table->strings, end, id, [](const ResourceString& s, WORD wanted) { return s.id < wanted; });
    if (it != end && it->id == id) return it;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

const ResourceImage* FindResourceIcon(const ModuleResources& module, LPCWSTR name) {
  return FindNamed(module, name, &ResourceTable::icons, &ResourceTable::iconCount);
}

const ResourceImage* FindResourceBitmap(const ModuleResources& module, LPCWSTR name) {
  return FindNamed(module, name, &ResourceTable::bitmaps, &ResourceTable::bitmapCount);
}

const ResourceAcceleratorTable* FindResourceAccelerators(const ModuleResources& module, LPCWSTR name) {
  return FindNamed(module, name, &ResourceTable::accelerators, &ResourceTable::acceleratorCount);
}

const ResourceData* FindResourceData(const ModuleResources& module, LPCWSTR name, LPCWSTR type) {
  bool typeFound = false;
  for (const ResourceTable* table : module.tables) {
    for (const ResourceData* it = table->data; it != table->data + table->dataCount; ++it) {
      if (!ResourceNameMatches(it->type, type)) continue;
      typeFound = true;
      if (ResourceNameMatches(it->name, name)) return it;
    }
  }
  SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

bool OwnsResourceData(const ModuleResources& module, const ResourceData* data) {
  for (const ResourceTable* table : module.tables) {
    if (data >= table->data && data < table->data + table->dataCount) return true;
  }
  return false;
}

}  // namespace Platform
