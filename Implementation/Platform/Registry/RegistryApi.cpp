// The Reg* functions over the device's registry store. Open keys are entries of the
// process's handle table that remember their root and path; every call reads or
// changes the shared file through CRegistryStore, so a key opened in one process sees
// what another process wrote a moment ago.
#include <algorithm>
#include <cstring>
#include <optional>

#include "Base/BaseHooks.h"
#include "Files/PlatformFiles.h"
#include "Registry/CRegistryStore.h"
#include "Registry/PlatformRegistry.h"
#include "Registry/RegText.h"

namespace Platform {
namespace {

// Serves registry calls in two steps: the key and path arguments are first turned into a KeyRef
// without touching the registry, then a callback run by CRegistryStore's Read or Modify walks the
// tree from that KeyRef and copies results out. Pointers to keys and values stay inside the
// callback; what outlives it is a copied value, an error code or a path. The two error outcomes of
// a lookup are kept apart throughout: a missing handle key is ERROR_KEY_DELETED, a missing key
// below it ERROR_FILE_NOT_FOUND. The setting readers and the merge and export helpers go through
// the same store, so they follow the same locking.
constexpr DWORD kMaxValueSize = 1024 * 1024;

// Holds no pointer into the tree, so a handle survives any reload of it. The path is looked up
// again on each use: if a key is deleted and later created anew under the same path, an old handle
// works again. Both fields are const, so threads can share one object without a lock.
class CRegKeyHandle final : public HandleObject {
public:
  CRegKeyHandle(RegRoot root, std::vector<std::u16string> path) : m_root(root), m_path(std::move(path)) {}
  RegRoot Root() const { return m_root; }
  const std::vector<std::u16string>& Path() const { return m_path; }

private:
  const RegRoot m_root;
  const std::vector<std::u16string> m_path;
};

// A key named by a handle (base) and, below it, a path the call gives (sub).
struct KeyRef {
  // The setting readers rely on this default, as they fill in base and sub but no root.
  RegRoot root = RegRoot::LocalMachine;
  // Kept apart from sub because a failed lookup means something different in each part.
  std::vector<std::u16string> base;
  std::vector<std::u16string> sub;

  // The path a new handle remembers, counted from the root: base {Software} with sub {A, B} gives
  // {Software, A, B}.
  std::vector<std::u16string> Full() const {
    std::vector<std::u16string> full = base;
    full.insert(full.end(), sub.begin(), sub.end());
    return full;
  }
};

// Writes *root only on a match; callers must not read it after false. The values are compared
// zero-extended to pointer width.
bool PredefinedRoot(HKEY key, RegRoot* root) {
  switch (reinterpret_cast<uintptr_t>(key)) {
    case 0x80000000u: *root = RegRoot::ClassesRoot; return true;
    case 0x80000001u: *root = RegRoot::CurrentUser; return true;
    case 0x80000002u: *root = RegRoot::LocalMachine; return true;
    case 0x80000003u: *root = RegRoot::Users; return true;
    default: return false;
  }
}

// Works on the arguments alone, so it needs no lock and says nothing about whether the key exists.
// The handle is checked before the path, so a bad handle with a bad path gives
// ERROR_INVALID_HANDLE. A null subKey leaves sub empty, which names the handle's own key.
LONG Resolve(HKEY key, LPCWSTR subKey, KeyRef* ref) {
  if (!PredefinedRoot(key, &ref->root)) {
    // The shared pointer keeps the entry alive while its path is copied, even if another thread
    // closes the handle meanwhile.
    std::shared_ptr<CRegKeyHandle> handle = LookupHandleAs<CRegKeyHandle>(key);
    if (!handle) return ERROR_INVALID_HANDLE;
    ref->root = handle->Root();
    ref->base = handle->Path();
  }
  if (subKey && !SplitRegPath(subKey, &ref->sub)) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

// The key of the handle itself; a key deleted since the handle was opened is reported.
CRegKey* FindBase(const CRegistryTree& tree, const KeyRef& ref, LONG* error) {
  // A key that was there when the handle was opened can be gone by now, which is why this failure
  // is not reported as a plain missing file.
  CRegKey* key = tree.Find(ref.root, ref.base);
  *error = key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  return key;
}

// Walks sub one part at a time below the base and stops at the first missing part. With an empty
// sub the base itself is the result. The pointer belongs to the tree, so callers use it inside
// their Read or Modify callback.
CRegKey* FindKey(const CRegistryTree& tree, const KeyRef& ref, LONG* error) {
  CRegKey* key = FindBase(tree, ref, error);
  if (!key) return nullptr;
  for (const std::u16string& part : ref.sub) {
    key = key->FindSubkey(part);
    if (!key) {
      *error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
  }
  return key;
}

// Null and "" both become the empty name, which is how a key's default value is asked for. The
// view borrows the caller's text, so that must outlive it.
std::u16string_view NameOf(LPCWSTR name) { return name ? std::u16string_view(name) : std::u16string_view(); }

HKEY NewKeyHandle(RegRoot root, std::vector<std::u16string> path) {
  return reinterpret_cast<HKEY>(InsertHandle(std::make_shared<CRegKeyHandle>(root, std::move(path))));
}

// Copies a name into a caller's buffer of *length characters; *length becomes the
// name's length without the terminator.
LONG CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD length) {
  // Equal lengths fail too, because the terminator needs a place: "Profiles" has 8 characters, so
  // 8 is too short and 9 is enough. On failure neither the buffer nor *length is changed.
  if (*length <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size() * sizeof(WCHAR));
  buffer[name.size()] = 0;
  *length = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Covers the three ways to ask: no dataSize for the type alone, dataSize without data for the
// size, and both for the bytes. Because a null dataSize returns early, callers must themselves
// refuse data without a size.
LONG CopyData(const RegValue& value, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  // Set before the size check, so the caller learns the type even when the buffer is too short.
  if (type) *type = value.type;
  if (!dataSize) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(value.data.size());
  // A short buffer gets no partial data, just the size to retry with. With 40 bytes stored and
  // room for 8, *dataSize becomes 40.
  if (data && *dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  // An empty value has nothing to copy, and its data() may be null, which memcpy must not be
  // given.
  if (data && needed) std::memcpy(data, value.data.data(), needed);
  *dataSize = needed;
  return ERROR_SUCCESS;
}

// Counts characters without the terminator and gives 0 when there are no keys.
size_t MaxNameOf(const std::vector<std::unique_ptr<CRegKey>>& keys) {
  size_t longest = 0;
  for (const auto& key : keys) longest = std::max(longest, key->Name().size());
  return longest;
}

}  // namespace

std::string RegistryFilePath() {
  const std::optional<std::string> root = DeviceRoot();
  // An empty result means there is no device root; without this check the path would start at the
  // host's own root directory.
  if (!root || root->empty()) return std::string();
  return *root + "/.device/registry.reg";
}

// The text is built inside the callback, so it shows one consistent state of the tree. Read's
// result is dropped: if the callback does not run, the text is empty.
std::string ExportRegistryText() {
  std::string text;
  CRegistryStore::Instance().Read([&](const CRegistryTree& tree) {
    text = WriteRegText(tree);
    return static_cast<LONG>(ERROR_SUCCESS);
  });
  return text;
}

// Reads and parses the whole file before asking the store for anything, so no lock is held during
// file input and a file with a bad line changes nothing.
LONG MergeRegistryFile(const std::string& hostPath, std::vector<size_t>* badLines) {
  // Binary mode hands the bytes to the parser as they are, which matters for UTF-16 files.
  std::FILE* file = std::fopen(hostPath.c_str(), "rb");
  if (!file) return ERROR_FILE_NOT_FOUND;
  std::string text;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  // A short read looks the same at the end of the file and on an error. The flag has to be taken
  // before fclose, after which the stream is gone.
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) return ERROR_READ_FAULT;
  std::vector<size_t> bad;
  const std::vector<RegTextChange> changes = ParseRegText(text, &bad);
  // The list is handed out on success too, where it is empty, so a caller need not clear it first.
  if (badLines) *badLines = bad;
  if (!bad.empty()) return ERROR_INVALID_DATA;
  return CRegistryStore::Instance().Modify([&](CRegistryTree& tree, bool* changed) {
    // All changes go in under one Modify call, so other users of the store do not see half a
    // merge. A file that parses but holds no changes leaves *changed false.
    ApplyRegChanges(changes, &tree);
    *changed = !changes.empty();
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

// Looks below HKEY_LOCAL_MACHINE\Platform. The fallback parameter doubles as the result and is
// replaced once a text value has been decoded, so a bad path, a missing key and another type all
// give the fallback. A text value of no bytes gives an empty text, not the fallback.
std::u16string ReadDeviceSettingText(const char16_t* subKey, const char16_t* valueName, std::u16string fallback) {
  KeyRef ref;
  ref.base = {u"Platform"};
  if (!SplitRegPath(NameOf(subKey), &ref.sub)) return fallback;
  CRegistryStore::Instance().Read([&](const CRegistryTree& tree) {
    LONG error = ERROR_SUCCESS;
    const CRegKey* key = FindKey(tree, ref, &error);
    const RegValue* value = key ? key->FindValue(NameOf(valueName)) : nullptr;
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ))
      return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    std::u16string text;
    // Joins byte pairs, low byte first, and ignores an odd last byte: 41 00 42 gives "A". Writing
    // i + 1 < size keeps an empty value from wrapping around, as size - 1 would.
    for (size_t i = 0; i + 1 < value->data.size(); i += 2) {
      const char16_t c = static_cast<char16_t>(value->data[i] | value->data[i + 1] << 8);
      // Stops at the first zero but does not need one, since values may be stored without a
      // terminator.
      if (c == 0) break;
      text.push_back(c);
    }
    fallback = std::move(text);
    return static_cast<LONG>(ERROR_SUCCESS);
  });
  return fallback;
}

// Same lookup and fallback rule as ReadDeviceSettingText, for numbers.
DWORD ReadDeviceSettingNumber(const char16_t* subKey, const char16_t* valueName, DWORD fallback) {
  KeyRef ref;
  ref.base = {u"Platform"};
  if (!SplitRegPath(NameOf(subKey), &ref.sub)) return fallback;
  CRegistryStore::Instance().Read([&](const CRegistryTree& tree) {
    LONG error = ERROR_SUCCESS;
    const CRegKey* key = FindKey(tree, ref, &error);
    const RegValue* value = key ? key->FindValue(NameOf(valueName)) : nullptr;
    // Type and size are both checked, because a REG_DWORD can be stored with any number of bytes
    // and the copy below takes exactly 4.
    if (!value || value->type != REG_DWORD || value->data.size() != 4) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    std::memcpy(&fallback, value->data.data(), 4);
    return static_cast<LONG>(ERROR_SUCCESS);
  });
  return fallback;
}

}  // namespace Platform

using Platform::CRegistryStore;
using Platform::CRegistryTree;
using Platform::CRegKey;
using Platform::KeyRef;
using Platform::RegValue;

// The two unnamed parameters, options and access rights, have no effect.
extern "C" LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyRef ref;
  LONG error = Platform::Resolve(key, subKey, &ref);
  if (error != ERROR_SUCCESS) return error;
  error = CRegistryStore::Instance().Read([&](const CRegistryTree& tree) {
    LONG found = ERROR_SUCCESS;
    // The key pointer is dropped; the lookup is made for its error code. Nothing pins the key
    // afterwards, so if it is deleted before the handle is made, the handle reports
    // ERROR_KEY_DELETED on use.
    Platform::FindKey(tree, ref, &found);
    return found;
  });
  if (error != ERROR_SUCCESS) return error;
  *result = Platform::NewKeyHandle(ref.root, ref.Full());
  return ERROR_SUCCESS;
}

extern "C" LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, SECURITY_ATTRIBUTES*,
                                PHKEY result, LPDWORD disposition) {
  // Unlike opening, creating needs a subKey, though an empty one is accepted and opens the
  // handle's own key.
  if (!result || !subKey) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyRef ref;
  LONG error = Platform::Resolve(key, subKey, &ref);
  if (error != ERROR_SUCCESS) return error;
  bool created = false;
  // Most calls find the key; only a missing one needs the exclusive lock.
  error = CRegistryStore::Instance().Read([&](const CRegistryTree& tree) {
    LONG found = ERROR_SUCCESS;
    Platform::FindKey(tree, ref, &found);
    return found;
  });
  // A deleted base gives ERROR_KEY_DELETED and so skips this step: creating below a stale handle
  // does not bring its key back.
  if (error == ERROR_FILE_NOT_FOUND) {
    error = CRegistryStore::Instance().Modify([&](CRegistryTree& tree, bool* changed) {
      LONG found = ERROR_SUCCESS;
      // The lock was released after the read, so the base is looked up again; it may have been
      // deleted since.
      CRegKey* base = Platform::FindBase(tree, ref, &found);
      if (!base) return found;
      CRegKey* at = base;
      // Adds each missing part on the way down. If another process created the path in between,
      // the parts are simply opened, created stays false and the caller is told the key existed.
      for (const std::u16string& part : ref.sub) at = &at->OpenOrAddSubkey(part, &created);
      *changed = created;
      return static_cast<LONG>(ERROR_SUCCESS);
    });
  }
  if (error != ERROR_SUCCESS) return error;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = Platform::NewKeyHandle(ref.root, ref.Full());
  return ERROR_SUCCESS;
}

extern "C" LONG RegCloseKey(HKEY key) {
  Platform::RegRoot root;
  // Predefined roots have no entry in the handle table, so closing one succeeds and does nothing.
  if (Platform::PredefinedRoot(key, &root)) return ERROR_SUCCESS;
  // Looking the handle up by type first means that a handle of another kind, or one already
  // closed, is refused and not removed.
  if (!Platform::LookupHandleAs<Platform::CRegKeyHandle>(key)) return ERROR_INVALID_HANDLE;
  Platform::RemoveHandle(key);
  return ERROR_SUCCESS;
}

extern "C" LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  // Checked here because CopyData takes a null dataSize as a question about the type alone.
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  const LONG error = Platform::Resolve(key, nullptr, &ref);
  if (error != ERROR_SUCCESS) return error;
  return CRegistryStore::Instance().Read([&](const CRegistryTree& tree) {
    LONG found = ERROR_SUCCESS;
    const CRegKey* k = Platform::FindKey(tree, ref, &found);
    if (!k) return found;
    const RegValue* value = k->FindValue(Platform::NameOf(valueName));
    // The cast gives every return in the lambda the type LONG; without it the deduced return types
    // could disagree with found and not compile.
    if (!value) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    return Platform::CopyData(*value, type, data, dataSize);
  });
}

extern "C" LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  // Null data is fine with size 0, which stores an empty value. Exactly 1 MiB is still accepted.
  if ((!data && dataSize) || dataSize > Platform::kMaxValueSize) return ERROR_INVALID_PARAMETER;
  const std::u16string_view name = Platform::NameOf(valueName);
  if (!Platform::IsValidRegValueName(name)) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  const LONG error = Platform::Resolve(key, nullptr, &ref);
  if (error != ERROR_SUCCESS) return error;
  // Copied before the store is entered, so no lock is held while the caller's buffer is read. Null
  // with size 0 makes an empty vector.
  std::vector<BYTE> bytes(data, data + dataSize);
  return CRegistryStore::Instance().Modify([&](CRegistryTree& tree, bool* changed) {
    LONG found = ERROR_SUCCESS;
    CRegKey* k = Platform::FindKey(tree, ref, &found);
    if (!k) return found;
    *changed = k->SetValue(name, type, std::move(bytes));
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

extern "C" LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  KeyRef ref;
  const LONG error = Platform::Resolve(key, nullptr, &ref);
  if (error != ERROR_SUCCESS) return error;
  return CRegistryStore::Instance().Modify([&](CRegistryTree& tree, bool* changed) {
    LONG found = ERROR_SUCCESS;
    CRegKey* k = Platform::FindKey(tree, ref, &found);
    if (!k) return found;
    *changed = k->RemoveValue(Platform::NameOf(valueName));
    // One flag serves both purposes: nothing removed means nothing changed and no such value.
    return static_cast<LONG>(*changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  });
}

extern "C" LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  KeyRef ref;
  const LONG error = Platform::Resolve(key, subKey, &ref);
  if (error != ERROR_SUCCESS) return error;
  // A null or empty subKey names the handle's own key, which cannot be deleted this way; back()
  // below also needs at least one part.
  if (ref.sub.empty()) return ERROR_INVALID_PARAMETER;
  // The parent does the removing, so the last part is split off: A\B\C looks up A\B and removes C
  // from it.
  const std::u16string last = ref.sub.back();
  ref.sub.pop_back();
  return CRegistryStore::Instance().Modify([&](CRegistryTree& tree, bool* changed) {
    LONG found = ERROR_SUCCESS;
    CRegKey* parent = Platform::FindKey(tree, ref, &found);
    if (!parent) return found;
    *changed = parent->RemoveSubkey(last);
    return static_cast<LONG>(*changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  });
}

// No state is kept between calls: each one indexes the key's list as it is at that moment, so
// adding or deleting keys during an enumeration can shift the positions.
extern "C" LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR keyClass,
                              LPDWORD classLength, FILETIME* lastWriteTime) {
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  const LONG error = Platform::Resolve(key, nullptr, &ref);
  if (error != ERROR_SUCCESS) return error;
  return CRegistryStore::Instance().Read([&](const CRegistryTree& tree) {
    LONG found = ERROR_SUCCESS;
    const CRegKey* k = Platform::FindKey(tree, ref, &found);
    if (!k) return found;
    if (index >= k->Subkeys().size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    // The name comes first; if it does not fit, the class and time outputs are left as they were.
    const LONG copied = Platform::CopyName(k->Subkeys()[index]->Name(), name, nameLength);
    if (copied != ERROR_SUCCESS) return copied;
    // Keys here have no class and no write time, so callers get an empty string and zeros. The
    // length is tested because a buffer of 0 characters has no room for a terminator.
    if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
    if (classLength) *classLength = 0;
    if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

extern "C" LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD, LPDWORD type,
                              LPBYTE data, LPDWORD dataSize) {
  if (!valueName || !valueNameLength || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  const LONG error = Platform::Resolve(key, nullptr, &ref);
  if (error != ERROR_SUCCESS) return error;
  return CRegistryStore::Instance().Read([&](const CRegistryTree& tree) {
    LONG found = ERROR_SUCCESS;
    const CRegKey* k = Platform::FindKey(tree, ref, &found);
    if (!k) return found;
    if (index >= k->Values().size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    const RegValue& value = k->Values()[index];
    // When the name does not fit, type, data and data size stay untouched. When the name fits but
    // the data does not, the name and its length are already written, so a caller must set the
    // name length again before retrying.
    const LONG copied = Platform::CopyName(value.name, valueName, valueNameLength);
    if (copied != ERROR_SUCCESS) return copied;
    return Platform::CopyData(value, type, data, dataSize);
  });
}

// Every output is optional. Lengths of names are in characters without the terminator, so a name
// buffer needs one more; the longest value is in bytes.
extern "C" LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                                 LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                 LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                                 FILETIME* lastWriteTime) {
  KeyRef ref;
  const LONG error = Platform::Resolve(key, nullptr, &ref);
  if (error != ERROR_SUCCESS) return error;
  return CRegistryStore::Instance().Read([&](const CRegistryTree& tree) {
    LONG found = ERROR_SUCCESS;
    const CRegKey* k = Platform::FindKey(tree, ref, &found);
    if (!k) return found;
    // Both maxima start at 0, which is the answer for a key without values.
    size_t longestName = 0;
    size_t largestData = 0;
    for (const RegValue& value : k->Values()) {
      longestName = std::max(longestName, value.name.size());
      largestData = std::max(largestData, value.data.size());
    }
    if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
    if (classLength) *classLength = 0;
    if (subKeys) *subKeys = static_cast<DWORD>(k->Subkeys().size());
    if (maxSubKeyLength) *maxSubKeyLength = static_cast<DWORD>(Platform::MaxNameOf(k->Subkeys()));
    if (maxClassLength) *maxClassLength = 0;
    if (values) *values = static_cast<DWORD>(k->Values().size());
    if (maxValueNameLength) *maxValueNameLength = static_cast<DWORD>(longestName);
    if (maxValueLength) *maxValueLength = static_cast<DWORD>(largestData);
    if (securityDescriptorSize) *securityDescriptorSize = 0;
    if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}
