// The registry held in memory: four root keys, each a tree of keys with named values.
// Names are found without regard to case and keep the spelling they were created with;
// keys and values keep the order in which they were made, which is also the order of
// enumeration and of the text file.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Base/PlatformTypes.h"

namespace Platform {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users };
constexpr size_t kRegRootCount = 4;

struct RegValue {
  std::u16string name;  // empty: the key's default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

class CRegKey {
public:
  explicit CRegKey(std::u16string name) : m_name(std::move(name)) {}

  const std::u16string& Name() const { return m_name; }
  const std::vector<std::unique_ptr<CRegKey>>& Subkeys() const { return m_subkeys; }
  const std::vector<RegValue>& Values() const { return m_values; }

  CRegKey* FindSubkey(std::u16string_view name) const;
  // The existing subkey of that name, or a new one appended with this spelling.
  CRegKey& OpenOrAddSubkey(std::u16string_view name, bool* created = nullptr);
  bool RemoveSubkey(std::u16string_view name);

  const RegValue* FindValue(std::u16string_view name) const;
  // False when the value already held exactly this type and data (nothing changed).
  bool SetValue(std::u16string_view name, DWORD type, std::vector<BYTE> data);
  bool RemoveValue(std::u16string_view name);

private:
  std::u16string m_name;
  std::vector<RegValue> m_values;
  std::vector<std::unique_ptr<CRegKey>> m_subkeys;
};

class CRegistryTree {
public:
  CRegistryTree();

  CRegKey& Root(RegRoot root) { return *m_roots[static_cast<size_t>(root)]; }
  const CRegKey& Root(RegRoot root) const { return *m_roots[static_cast<size_t>(root)]; }

  // The key at path below the root, or null.
  CRegKey* Find(RegRoot root, const std::vector<std::u16string>& path) const;
  // Opens or creates every key on the path; *created tells whether the last one is new.
  CRegKey& Create(RegRoot root, const std::vector<std::u16string>& path, bool* created);

private:
  std::array<std::unique_ptr<CRegKey>, kRegRootCount> m_roots;
};

// The text name of a root ("HKEY_LOCAL_MACHINE"), and the root a name stands for (the
// long names and the short ones HKLM, HKCU, HKCR, HKU, without regard to case).
const char* RegRootName(RegRoot root);
bool RegRootFromName(std::u16string_view name, RegRoot* root);

// Splits a key path at backslashes. One leading and one trailing backslash are allowed;
// an empty component, a component of more than 255 characters, a control character or a
// lone surrogate makes the path invalid (false).
bool SplitRegPath(std::u16string_view path, std::vector<std::u16string>* parts);

// A value name that can be stored: at most 16383 characters, no control characters and
// no lone surrogates (names must survive the trip through the UTF-8 text file).
bool IsValidRegValueName(std::u16string_view name);

}  // namespace Platform
