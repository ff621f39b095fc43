// The in-memory registry tree: case-insensitive look-up that keeps the spelling of
// creation, and validation of key paths and value names.
#include "Registry/CRegistryTree.h"

#include <algorithm>

#include "Text/PlatformText.h"

namespace Platform {
namespace {

// Keys form a tree of vectors, and each look-up is a linear scan with CompareNoCase, so names that
// differ only in case count as one name within a key. CRegistryTree turns a root and a path into a
// key by walking down one component at a time, and CRegKey does the work on its own level. CRegKey
// stores names unchecked, so SplitRegPath and IsValidRegValueName have to pass outside text before
// it gets here.
bool SameName(std::u16string_view a, std::u16string_view b) { return CompareNoCase(a, b) == 0; }

// Characters that a name in the text file cannot carry: control characters and
// surrogates without their partner.
bool IsStorableName(std::u16string_view name) {
  // An empty name passes, which the default value needs; SplitRegPath refuses empty key names
  // itself.
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c < 0x20 || c == 0x7F) return false;
    // The pair is skipped as a whole so that its second half is not taken for a lone surrogate:
    // D83D DE00 passes, D83D 0041 does not.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

struct RootNames {
  RegRoot root;
  const char* longName;
  const char16_t* longName16;
  const char16_t* shortName;
};

// Rows stand in the order of RegRoot, because the constructor and RegRootName use the enum value
// as the index.
constexpr RootNames kRootNames[] = {
    {RegRoot::ClassesRoot, "HKEY_CLASSES_ROOT", u"HKEY_CLASSES_ROOT", u"HKCR"},
    {RegRoot::CurrentUser, "HKEY_CURRENT_USER", u"HKEY_CURRENT_USER", u"HKCU"},
    {RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE", u"HKEY_LOCAL_MACHINE", u"HKLM"},
    {RegRoot::Users, "HKEY_USERS", u"HKEY_USERS", u"HKU"},
};

}  // namespace

CRegKey* CRegKey::FindSubkey(std::u16string_view name) const {
  for (const auto& key : m_subkeys) {
    if (SameName(key->m_name, name)) return key.get();
  }
  return nullptr;
}

// Subkeys live behind unique_ptr, so the returned reference survives later growth of the vector
// and ends only when the key or one above it is removed.
CRegKey& CRegKey::OpenOrAddSubkey(std::u16string_view name, bool* created) {
  if (CRegKey* existing = FindSubkey(name)) {
    if (created) *created = false;
    return *existing;
  }
  m_subkeys.push_back(std::make_unique<CRegKey>(std::u16string(name)));
  if (created) *created = true;
  return *m_subkeys.back();
}

bool CRegKey::RemoveSubkey(std::u16string_view name) {
  auto it = std::find_if(m_subkeys.begin(), m_subkeys.end(),
                         [name](const std::unique_ptr<CRegKey>& key) { return SameName(key->m_name, name); });
  if (it == m_subkeys.end()) return false;
  m_subkeys.erase(it);
  return true;
}

// Values lie directly in the vector, so the pointer is good only until a value is added or
// removed.
const RegValue* CRegKey::FindValue(std::u16string_view name) const {
  for (const RegValue& value : m_values) {
    if (SameName(value.name, name)) return &value;
  }
  return nullptr;
}

// Overwriting keeps the value's place and spelling: setting "logpath" over "LogPath" changes only
// type and data.
bool CRegKey::SetValue(std::u16string_view name, DWORD type, std::vector<BYTE> data) {
  for (RegValue& value : m_values) {
    if (!SameName(value.name, name)) continue;
    if (value.type == type && value.data == data) return false;
    value.type = type;
    value.data = std::move(data);
    return true;
  }
  m_values.push_back(RegValue{std::u16string(name), type, std::move(data)});
  return true;
}

bool CRegKey::RemoveValue(std::u16string_view name) {
  auto it = std::find_if(m_values.begin(), m_values.end(),
                         [name](const RegValue& value) { return SameName(value.name, name); });
  if (it == m_values.end()) return false;
  m_values.erase(it);
  return true;
}

CRegistryTree::CRegistryTree() {
  for (size_t i = 0; i < kRegRootCount; ++i) m_roots[i] = std::make_unique<CRegKey>(kRootNames[i].longName16);
}

CRegKey* CRegistryTree::Find(RegRoot root, const std::vector<std::u16string>& path) const {
  CRegKey* key = m_roots[static_cast<size_t>(root)].get();
  for (const std::u16string& part : path) {
    key = key->FindSubkey(part);
    if (!key) return nullptr;
  }
  return key;
}

// Below a new key everything is new too, so the flag of the last step also tells whether anything
// was added. An empty path gives the root and false.
CRegKey& CRegistryTree::Create(RegRoot root, const std::vector<std::u16string>& path, bool* created) {
  CRegKey* key = m_roots[static_cast<size_t>(root)].get();
  bool last = false;
  for (const std::u16string& part : path) key = &key->OpenOrAddSubkey(part, &last);
  if (created) *created = last;
  return *key;
}

const char* RegRootName(RegRoot root) { return kRootNames[static_cast<size_t>(root)].longName; }

bool RegRootFromName(std::u16string_view name, RegRoot* root) {
  for (const RootNames& names : kRootNames) {
    if (SameName(name, names.longName16) || SameName(name, names.shortName)) {
      *root = names.root;
      return true;
    }
  }
  return false;
}

// "\Software\Test\" gives "Software" and "Test"; "" and "\" give no parts, which means the root
// itself. On false, parts may hold the components read before the bad one.
bool SplitRegPath(std::u16string_view path, std::vector<std::u16string>* parts) {
  parts->clear();
  if (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  if (path.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(u'\\', start);
    const std::u16string_view part = path.substr(start, end == std::u16string_view::npos ? path.npos : end - start);
    if (part.empty() || part.size() > 255 || !IsStorableName(part)) return false;
    parts->emplace_back(part);
    if (end == std::u16string_view::npos) return true;
    start = end + 1;
  }
}

bool IsValidRegValueName(std::u16string_view name) { return name.size() <= 16383 && IsStorableName(name); }

}  // namespace Platform
