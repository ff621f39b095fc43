// Accelerator tables: made from entries or read from a module's resources (shared per
// module and name), and matched against key-down and character messages by
// TranslateAcceleratorW.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Base/BaseHooks.h"
#include "Windows/WindowsHooks.h"

namespace {

// Tables are held as handle objects, while resource reading and key state come from hooks that
// other code installs. LoadAcceleratorsW keeps one handle per module and name and marks its table
// shared, which makes DestroyAcceleratorTable leave it in place; tables from
// CreateAcceleratorTableW are removed. TranslateAcceleratorW walks the entries in order and acts
// on the first match. Without a key-down hook the modifiers read as up, except that a system key
// message still implies Alt.
constexpr BYTE kShift = 0x10;
constexpr BYTE kControl = 0x11;
constexpr BYTE kAlt = 0x12;

class CAcceleratorTable : public Platform::HandleObject {
public:
  CAcceleratorTable(std::vector<ACCEL> entries, bool shared) : m_entries(std::move(entries)), m_shared(shared) {}
  const std::vector<ACCEL>& Entries() const { return m_entries; }
  bool Shared() const { return m_shared; }

private:
  std::vector<ACCEL> m_entries;
  bool m_shared;
};

std::atomic<Platform::AcceleratorResourceHook> g_resources{nullptr};
std::atomic<Platform::KeyDownHook> g_keyDown{nullptr};

// Tables loaded from resources, by module and name (a number as "#<n>").
struct CLoadedTables {
  // Guards the map alone; LoadAcceleratorsW lets go of it while the resource hook runs.
  std::mutex lock;
  std::map<std::pair<uintptr_t, std::u16string>, HACCEL> tables;
};

CLoadedTables& Loaded() {
  static CLoadedTables* loaded = new CLoadedTables;  // used while the process ends
  return *loaded;
}

bool Down(BYTE key) {
  Platform::KeyDownHook hook = g_keyDown.load(std::memory_order_acquire);
  return hook != nullptr && hook(key);
}

std::u16string KeyOf(LPCWSTR name) {
  // A name that is really a number must not be read as a pointer. Number 101 becomes "#101", so it
  // shares a cache entry with the text "#101".
  if (IS_INTRESOURCE(name)) {
    std::u16string number = u"#";
    for (char c : std::to_string(reinterpret_cast<uintptr_t>(name))) number.push_back(static_cast<char16_t>(c));
    return number;
  }
  return std::u16string(name);
}

}  // namespace

extern "C" HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
  if (entries == nullptr || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Platform::InsertHandle(
      std::make_shared<CAcceleratorTable>(std::vector<ACCEL>(entries, entries + count), false));
}

extern "C" HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR tableName) {
  if (tableName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CLoadedTables& loaded = Loaded();
  const auto key = std::make_pair(reinterpret_cast<uintptr_t>(instance), KeyOf(tableName));
  {
    std::lock_guard<std::mutex> guard(loaded.lock);
    auto found = loaded.tables.find(key);
    if (found != loaded.tables.end()) return found->second;
  }
  // The hook runs without the lock, so a slow read holds up no other load and the hook may itself
  // load a table.
  Platform::AcceleratorResourceHook hook = g_resources.load(std::memory_order_acquire);
  std::vector<ACCEL> entries;
  // A failure is not stored, so a later call with the same name asks the hook again.
  if (hook == nullptr || !hook(instance, tableName, entries) || entries.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(loaded.lock);
  // Another thread may have stored the same table while the hook ran. Its handle wins and the
  // entries read here are dropped, which keeps one handle per key.
  auto found = loaded.tables.find(key);
  if (found != loaded.tables.end()) return found->second;
  HACCEL table = Platform::InsertHandle(std::make_shared<CAcceleratorTable>(std::move(entries), true));
  loaded.tables[key] = table;
  return table;
}

extern "C" BOOL DestroyAcceleratorTable(HACCEL table) {
  auto found = Platform::LookupHandleAs<CAcceleratorTable>(table);
  if (!found) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return FALSE;
  }
  // Tables of the resources are shared and stay.
  if (!found->Shared()) Platform::RemoveHandle(table);
  return TRUE;
}

extern "C" int TranslateAcceleratorW(HWND window, HACCEL tableHandle, LPMSG message) {
  auto table = Platform::LookupHandleAs<CAcceleratorTable>(tableHandle);
  if (!table) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return 0;
  }
  if (window == nullptr || message == nullptr) return 0;
  const UINT kind = message->message;
  const bool keyDown = kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN;
  const bool character = kind == WM_CHAR || kind == WM_SYSCHAR;
  if (!keyDown && !character) return 0;
  const bool shift = Down(kShift);
  const bool control = Down(kControl);
  // Alt is also taken from the message kind, so a system key counts as Alt even when the hook does
  // not report the key down.
  const bool alt = Down(kAlt) || kind == WM_SYSKEYDOWN || kind == WM_SYSCHAR;
  for (const ACCEL& entry : table->Entries()) {
    if (entry.key != (message->wParam & 0xFFFFu)) continue;
    if ((entry.fVirt & FVIRTKEY) != 0) {
      // The modifiers must match exactly: an entry for Control+S does not fire on Control+Shift+S,
      // which leaves that combination free for an entry of its own.
      if (!keyDown || ((entry.fVirt & FSHIFT) != 0) != shift || ((entry.fVirt & FCONTROL) != 0) != control ||
          ((entry.fVirt & FALT) != 0) != alt)
        continue;
    } else if (!character || ((entry.fVirt & FALT) != 0) != alt) {
      // A character entry: Shift and Control are already in the character.
      continue;
    }
    // The high word 1 tells the window that the command came from an accelerator. The message is
    // sent, not posted, so the command has been handled by the time 1 is returned.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
    return 1;
  }
  return 0;
}

void Platform::SetAcceleratorResourceHook(AcceleratorResourceHook hook) {
  g_resources.store(hook, std::memory_order_release);
}

void Platform::SetKeyDownHook(KeyDownHook hook) { g_keyDown.store(hook, std::memory_order_release); }
