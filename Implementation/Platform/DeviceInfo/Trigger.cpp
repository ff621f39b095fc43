// The device's scan trigger: device-wide registrations of trigger windows in the
// registry, and trigger pulls posted to them.
#include <cstdio>
#include <string>
#include <vector>

#include "DeviceInfo/PlatformTrigger.h"
#include "Registry/PlatformRegistry.h"

namespace {

constexpr const char16_t* kTriggerKey = u"Platform\\Devices\\Trigger";

std::u16string ValueName(uintptr_t window) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(window));
  std::u16string name;
  for (const char* c = text; *c != '\0'; ++c) name.push_back(static_cast<char16_t>(*c));
  return name;
}

bool ParseName(const char16_t* name, uintptr_t* window) {
  uintptr_t value = 0;
  if (*name == 0) return false;
  for (; *name != 0; ++name) {
    const char16_t c = *name;
    int digit = -1;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    if (digit < 0 || value > (UINTPTR_MAX >> 4)) return false;
    value = value << 4 | static_cast<uintptr_t>(digit);
  }
  *window = value;
  return true;
}

HKEY OpenTriggerKey(bool create) {
  HKEY key = nullptr;
  const LONG result = create
                          ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTriggerKey, 0, nullptr, 0, 0, nullptr, &key, nullptr)
                          : RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTriggerKey, 0, 0, &key);
  return result == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

namespace Platform {

BOOL RegisterTriggerWindow(HWND window, UINT message, HANDLE* registration) {
  if (window == nullptr || registration == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HKEY key = OpenTriggerKey(true);
  if (key == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const DWORD number = message;
  const LONG result = RegSetValueExW(key, ValueName(reinterpret_cast<uintptr_t>(window)).c_str(), 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    return FALSE;
  }
  *registration = reinterpret_cast<HANDLE>(window);
  return TRUE;
}

BOOL DeregisterTriggerWindow(HANDLE registration) {
  HKEY key = registration != nullptr ? OpenTriggerKey(false) : nullptr;
  LONG result = static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  if (key != nullptr) result = RegDeleteValueW(key, ValueName(reinterpret_cast<uintptr_t>(registration)).c_str());
  if (key != nullptr) RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD PullTrigger(bool pressed) {
  HKEY key = OpenTriggerKey(false);
  if (key == nullptr) return 0;
  struct Registration {
    std::u16string Name;
    HWND Window;
    UINT Message;
  };
  std::vector<Registration> registrations;
  for (DWORD index = 0;; ++index) {
    WCHAR name[64] = {};
    DWORD nameLength = 64;
    DWORD type = 0;
    DWORD message = 0;
    DWORD size = sizeof message;
    const LONG result =
        RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(&message), &size);
    if (static_cast<DWORD>(result) == ERROR_NO_MORE_ITEMS) break;
    uintptr_t window = 0;
    if (result != ERROR_SUCCESS || type != REG_DWORD || !ParseName(name, &window)) continue;
    registrations.push_back({name, reinterpret_cast<HWND>(window), message});
  }
  DWORD reached = 0;
  for (const Registration& registration : registrations) {
    if (PostMessageW(registration.Window, registration.Message, pressed ? 1 : 0, 0)) {
      ++reached;
    } else if (!IsWindow(registration.Window)) {
      RegDeleteValueW(key, registration.Name.c_str());
    }
  }
  RegCloseKey(key);
  return reached;
}

}  // namespace Platform
