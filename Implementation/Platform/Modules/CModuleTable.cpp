// The process's loaded libraries: dlopen and dlclose with load counts, DllMain calls,
// and look-ups of symbols that a library exports itself.
#include "Modules/CModuleTable.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>

#include "Files/PlatformFiles.h"
#include "Text/PlatformText.h"

namespace Platform::Modules {
namespace {

using DllEntry = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// Whether symbol lies in the object that handle names (not in one of its dependencies).
bool OwnedBy(void* handle, void* symbol) {
  link_map* own = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return false;
  Dl_info info{};
  link_map* where = nullptr;
  if (dladdr1(symbol, &info, reinterpret_cast<void**>(&where), RTLD_DL_LINKMAP) == 0) return false;
  return where == own;
}

void* OwnSymbol(void* handle, const char* name) {
  dlerror();
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr || !OwnedBy(handle, symbol)) return nullptr;
  return symbol;
}

BOOL CallEntry(void* handle, DWORD reason) {
  void* symbol = OwnSymbol(handle, "DllMain");
  if (symbol == nullptr) return TRUE;
  const DllEntry entry = reinterpret_cast<DllEntry>(symbol);
  return entry(handle, reason, nullptr);
}

}  // namespace

std::u16string_view DeviceLeaf(std::u16string_view devicePath) {
  const size_t slash = devicePath.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? devicePath : devicePath.substr(slash + 1);
}

CModuleTable& CModuleTable::Instance() {
  static CModuleTable* table = new CModuleTable;  // never destroyed: libraries may be freed during exit
  return *table;
}

HMODULE CModuleTable::Program() {
  static void* const program = dlopen(nullptr, RTLD_NOW);
  return program;
}

CModuleTable::Entry* CModuleTable::EntryOf(HMODULE module) {
  for (Entry& entry : m_entries)
    if (entry.handle == module) return &entry;
  return nullptr;
}

bool CModuleTable::Known(HMODULE module) { return module == Program() || EntryOf(module) != nullptr; }

HMODULE CModuleTable::Load(const std::string& hostPath) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  void* handle = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // The file exists (the caller found it) but cannot be loaded: worth a line, since
    // the last error alone cannot say why (a missing dependency or symbol, say).
    const char* why = dlerror();
    std::fprintf(stderr, "LoadLibraryW: %s\n", why != nullptr ? why : hostPath.c_str());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (Entry* entry = EntryOf(handle)) {
    ++entry->loads;  // dlopen counted it too; FreeLibrary's dlclose balances both
    return handle;
  }
  m_entries.push_back(Entry{handle, hostPath, HostPathToDevice(hostPath), 1});
  if (!CallEntry(handle, DLL_PROCESS_ATTACH)) {
    if (Entry* entry = EntryOf(handle)) m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
    dlclose(handle);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return handle;
}

BOOL CModuleTable::Free(HMODULE module) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Entry* entry = module != nullptr ? EntryOf(module) : nullptr;
  if (entry == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--entry->loads == 0) {
    CallEntry(module, DLL_PROCESS_DETACH);
    // DllMain may have loaded or freed libraries: find the entry again.
    if (Entry* again = EntryOf(module)) m_entries.erase(m_entries.begin() + (again - m_entries.data()));
  }
  dlclose(module);
  return TRUE;
}

FARPROC CModuleTable::Symbol(HMODULE module, const char* name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (module == nullptr) module = Program();
  if (!Known(module)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* symbol = OwnSymbol(module, name);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE CModuleTable::Find(std::u16string_view name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const bool path = name.find_first_of(u"\\/") != std::u16string_view::npos;
  for (const Entry& entry : m_entries) {
    const std::u16string_view candidate = path ? std::u16string_view(entry.devicePath) : DeviceLeaf(entry.devicePath);
    if (!entry.devicePath.empty() && CompareNoCase(candidate, name) == 0) return entry.handle;
  }
  return nullptr;
}

std::string CModuleTable::LoadedHostPath(std::u16string_view fileName) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (const Entry& entry : m_entries)
    if (!entry.devicePath.empty() && CompareNoCase(DeviceLeaf(entry.devicePath), fileName) == 0) return entry.hostPath;
  return {};
}

std::optional<std::u16string> CModuleTable::DevicePathOf(HMODULE module) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const Entry* entry = module != nullptr ? EntryOf(module) : nullptr;
  if (entry == nullptr) return std::nullopt;
  return entry->devicePath;
}

}  // namespace Platform::Modules
