// The device registry: the Reg* functions the system calls, and a few helpers for the
// platform layer and the device console.
//
// The registry is one text file per device, <device root>/.device/registry.reg, in the
// registry editor's text form (a header line, "[HKEY_LOCAL_MACHINE\Software\...]"
// sections, "Name"="text", "Name"=dword:00000001, hex: and hex(n): lists, @ for the
// default value), UTF-8, readable and editable by hand. Every process of the device
// reads and writes it: a change takes an exclusive lock, re-reads the file when it
// changed, applies the change and replaces the file whole, so no write is lost.
// Key and value names match without regard to case and keep the spelling they were
// created with; values keep their type and their exact bytes.
//
// The functions return an error code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
// ERROR_MORE_DATA, ...) as the platform's registry does; they do not set GetLastError.
#pragma once

#include <string>
#include <vector>

#include "Base/PlatformTypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LPBYTE = BYTE*;
struct FILETIME;
struct SECURITY_ATTRIBUTES;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

// The device's registry file holds no registry text, so it is not replaced by a change.
inline constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u

// Access rights: accepted and not enforced (the device's registry ignores them too).
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_OPTION_NON_VOLATILE 0u
#define REG_OPTION_VOLATILE 1u  // kept like any other key: the virtual device never restarts
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Error codes of the registry that the base list does not hold.
constexpr DWORD ERROR_INVALID_DATA = 13;   // a registry text file with lines that are not understood
constexpr DWORD ERROR_KEY_DELETED = 1018;  // the key of an open handle has been deleted

extern "C" {
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                     SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LONG RegCloseKey(HKEY key);
// data null: *dataSize receives the size. A buffer smaller than the value: ERROR_MORE_DATA,
// the size needed in *dataSize and the buffer untouched. valueName null or "" is the default value.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// Stores exactly dataSize bytes; RegQueryValueExW gives back the same bytes and size.
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes the subkey with everything below it.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// nameLength: in, the buffer's size in characters; out, the name's length without the terminator.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPWSTR keyClass,
                   LPDWORD classLength, FILETIME* lastWriteTime);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize);
// Lengths of names in characters without the terminator, of data in bytes.
LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved, LPDWORD subKeys,
                      LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                      LPDWORD maxValueLength, LPDWORD securityDescriptorSize, FILETIME* lastWriteTime);
}

namespace Platform {

// Host path of the device's registry file; empty when no device root is set up.
std::string RegistryFilePath();

// Applies a registry text file (the same form; "[-Key]" deletes a key with everything
// below it and "Name"=- deletes a value) to the device registry in one change. A file
// with a line that is not understood changes nothing: the answer is ERROR_INVALID_DATA
// and badLines (when given) holds the numbers of those lines. ERROR_FILE_NOT_FOUND
// when the file cannot be read.
LONG MergeRegistryFile(const std::string& hostPath, std::vector<size_t>* badLines = nullptr);

// The device registry as text, as the file holds it.
std::string ExportRegistryText();

// Settings of the virtual device kept under HKEY_LOCAL_MACHINE\Platform\<subKey>:
// the stored value, or the fallback when the key or value is missing or of another type.
std::u16string ReadDeviceSettingText(const char16_t* subKey, const char16_t* valueName, std::u16string fallback);
DWORD ReadDeviceSettingNumber(const char16_t* subKey, const char16_t* valueName, DWORD fallback);

}  // namespace Platform
