// The process's table of loaded libraries: which module handle stands for which
// library, its device path and how often it is loaded. A module handle is the
// library's dlopen handle; the program's own handle is dlopen(nullptr).
//
// Loads, frees and look-ups are serialised by one re-entrant lock, held also while a
// library's DllMain runs, so DllMain may itself load libraries.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Modules/PlatformModules.h"

namespace Platform::Modules {

class CModuleTable {
public:
  static CModuleTable& Instance();
  static HMODULE Program();

  // Loads the library at hostPath (or counts one more load); null with the last error set.
  HMODULE Load(const std::string& hostPath);
  BOOL Free(HMODULE module);
  // A symbol the module itself exports; null with the last error set.
  FARPROC Symbol(HMODULE module, const char* name);
  // The loaded library whose device file name (bare name) or device path (a name with
  // a backslash) matches without regard to case; null when none.
  HMODULE Find(std::u16string_view name);
  // Host path of the loaded library whose device file name matches; empty when none.
  std::string LoadedHostPath(std::u16string_view fileName);
  std::optional<std::u16string> DevicePathOf(HMODULE module);

  CModuleTable(const CModuleTable&) = delete;
  CModuleTable& operator=(const CModuleTable&) = delete;

private:
  struct Entry {
    void* handle;
    std::string hostPath;
    std::u16string devicePath;
    uint32_t loads;
  };

  CModuleTable() = default;
  ~CModuleTable() = default;
  Entry* EntryOf(HMODULE module);
  bool Known(HMODULE module);

  std::recursive_mutex m_lock;
  std::vector<Entry> m_entries;
};

// The part of a device path after its last backslash.
std::u16string_view DeviceLeaf(std::u16string_view devicePath);

}  // namespace Platform::Modules
