// Device console verbs for the registry: "reg get" prints a value, "reg set" writes
// one. Keys are written as in the registry file, "HKEY_LOCAL_MACHINE\Software\..." (or
// HKLM, HKCU, HKCR, HKU); the value name "@" (or "") is the key's default value.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Console/ConsoleVerbs.h"
#include "Registry/PlatformRegistry.h"
#include "Text/PlatformText.h"

namespace Platform::Console {
namespace {

// Both verbs split the key text into a root handle and a subkey, open that key, do their one read
// or write and close it before they report. Reading asks for the size first and then for the
// bytes, and the type stored with the value picks how they are printed. Writing builds its bytes,
// low byte first, before it touches the registry, so a refused number or type leaves no new key
// behind. Registry errors go through ErrorText and end as one line from Fail.
struct KeyPath {
  HKEY root = nullptr;
  std::u16string subKey;
};

bool ParseKey(const std::string& text, KeyPath& key) {
  struct Root {
    const char* longName;
    const char* shortName;
    HKEY key;
  };
  const Root roots[] = {
      {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
      {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
      {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
      {"HKEY_USERS", "HKU", HKEY_USERS},
  };
  // Without a backslash, slash is npos and substr takes the whole text, so "HKLM" alone names the
  // root with an empty subkey. "HKLM\Software\Test" splits into the root HKLM and the subkey
  // "Software\Test".
  const size_t slash = text.find('\\');
  const std::u16string first = ToUtf16(text.substr(0, slash));
  for (const Root& root : roots) {
    if (CompareNoCase(first, ToUtf16(root.longName)) == 0 || CompareNoCase(first, ToUtf16(root.shortName)) == 0) {
      key.root = root.key;
      key.subKey = slash == std::string::npos ? std::u16string() : ToUtf16(text.substr(slash + 1));
      return true;
    }
  }
  return false;
}

std::u16string ValueName(const std::string& text) { return text == "@" ? std::u16string() : ToUtf16(text); }

// Reads UTF-16 units, low byte first, up to a zero unit or the end of the data. *end receives the
// offset just past the terminator: for 41 00 00 00 42 00 the loop stops at 2 and *end is 4, where
// the next string starts. When no terminator is found, *end lies beyond the data, so a caller must
// compare it with the size before reading on.
std::u16string TextOf(const std::vector<BYTE>& data, size_t from, size_t* end) {
  std::u16string text;
  size_t at = from;
  for (; at + 1 < data.size(); at += 2) {
    const char16_t unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  if (end != nullptr) *end = at + 2;
  return text;
}

void PrintValue(DWORD type, const std::vector<BYTE>& data) {
  // Text with an odd number of bytes, or a REG_DWORD that is not 4 bytes long, does not fit its
  // type and goes to the hex dump instead.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && data.size() % 2 == 0) {
    std::printf("%s\n", ToUtf8(TextOf(data, 0, nullptr)).c_str());
  } else if (type == REG_DWORD && data.size() == 4) {
    // Each byte is widened to DWORD before its shift, so the top byte cannot run into the sign bit
    // of an int. The bytes 58 02 00 00 give 600.
    const DWORD value = static_cast<DWORD>(data[0]) | (static_cast<DWORD>(data[1]) << 8) |
                        (static_cast<DWORD>(data[2]) << 16) | (static_cast<DWORD>(data[3]) << 24);
    std::printf("%u\n", value);
  } else if (type == REG_MULTI_SZ && data.size() % 2 == 0) {
    for (size_t at = 0; at + 1 < data.size();) {
      // The start offset is passed by value, so the same variable can take the next offset. An
      // empty string marks the end of the list.
      const std::u16string text = TextOf(data, at, &at);
      if (text.empty()) break;
      std::printf("%s\n", ToUtf8(text).c_str());
    }
  } else {
    std::string hex = "hex(" + std::to_string(type) + "):";
    for (size_t i = 0; i < data.size(); ++i) {
      char byte[4];
      // The buffer holds exactly a comma, two digits and the terminator. The bytes 01 ff come out
      // as "01,ff", and a value without bytes prints only the prefix.
      std::snprintf(byte, sizeof(byte), "%s%02x", i == 0 ? "" : ",", data[i]);
      hex += byte;
    }
    std::printf("%s\n", hex.c_str());
  }
}

std::string ErrorText(LONG error) {
  switch (error) {
    case static_cast<LONG>(ERROR_FILE_NOT_FOUND): return "not found";
    case static_cast<LONG>(ERROR_ACCESS_DENIED): return "access denied";
    case static_cast<LONG>(ERROR_INVALID_DATA): return "the registry file holds lines that are not understood";
    default: return "error " + std::to_string(error);
  }
}

int Get(const CConsole& console, const std::vector<std::string>& arguments) {
  if (!console.RequireDevice()) return kFailed;
  KeyPath path;
  if (!ParseKey(arguments[0], path)) return Fail("\"" + arguments[0] + "\" is no key (HKEY_LOCAL_MACHINE\\...)");
  HKEY key = nullptr;
  LONG result = RegOpenKeyExW(path.root, path.subKey.c_str(), 0, KEY_READ, &key);
  if (result != static_cast<LONG>(ERROR_SUCCESS)) return Fail("key " + arguments[0] + ": " + ErrorText(result));
  const std::u16string name = ValueName(arguments[1]);
  DWORD type = REG_NONE;
  DWORD size = 0;
  // With no buffer this call fetches only the type and the size. An empty value needs no second
  // call.
  result = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  std::vector<BYTE> data(size);
  if (result == static_cast<LONG>(ERROR_SUCCESS) && size != 0)
    result = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
  // Closed before the result is looked at, so success and failure both release the key.
  RegCloseKey(key);
  if (result != static_cast<LONG>(ERROR_SUCCESS))
    return Fail("value \"" + arguments[1] + "\" of " + arguments[0] + ": " + ErrorText(result));
  data.resize(size);
  PrintValue(type, data);
  return kSucceeded;
}

int Set(const CConsole& console, const std::vector<std::string>& arguments) {
  if (!console.RequireDevice()) return kFailed;
  KeyPath path;
  if (!ParseKey(arguments[0], path)) return Fail("\"" + arguments[0] + "\" is no key (HKEY_LOCAL_MACHINE\\...)");
  const std::string& type = arguments[2];
  const std::string& text = arguments[3];
  std::vector<BYTE> data;
  DWORD valueType = REG_SZ;
  if (type == "sz") {
    // The added zero unit stores the terminator with the text: "A" becomes 41 00 00 00.
    for (char16_t unit : ToUtf16(text) + u'\0') {
      data.push_back(static_cast<BYTE>(unit & 0xFF));
      data.push_back(static_cast<BYTE>(unit >> 8));
    }
  } else if (type == "dword") {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // strtoull wraps a leading minus into a huge number and reads empty text as 0, so both are
    // refused by hand. *end catches the rest of "12x", and the 64-bit result lets 0x100000000 be
    // seen as too large.
    if (text.empty() || text[0] == '-' || end == nullptr || *end != 0 || errno != 0 || value > 0xFFFFFFFFull)
      return Fail("\"" + text + "\" is no 32-bit number (decimal, or hexadecimal with 0x)");
    valueType = REG_DWORD;
    for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<BYTE>((value >> shift) & 0xFF));
  } else {
    return Fail("type \"" + type + "\" is not sz or dword");
  }
  HKEY key = nullptr;
  // Opens the key or creates it when it is missing, whereas Get reports a missing key as an error.
  LONG result = RegCreateKeyExW(path.root, path.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                &key, nullptr);
  if (result != static_cast<LONG>(ERROR_SUCCESS)) return Fail("key " + arguments[0] + ": " + ErrorText(result));
  const std::u16string name = ValueName(arguments[1]);
  result = RegSetValueExW(key, name.c_str(), 0, valueType, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  if (result != static_cast<LONG>(ERROR_SUCCESS))
    return Fail("value \"" + arguments[1] + "\" of " + arguments[0] + ": " + ErrorText(result));
  return kSucceeded;
}

}  // namespace

void AddRegistryVerbs(std::vector<CVerb>& verbs) {
  // The console checks these argument counts before it calls the verb, which is why Get and Set
  // index their arguments without looking at the size.
  verbs.push_back(CVerb{"reg get", "<key> <value>", "print a registry value (\"@\": the default value)", 2, 2, Get});
  verbs.push_back(CVerb{"reg set", "<key> <value> <sz|dword> <data>", "write a registry value", 4, 4, Set});
}

}  // namespace Platform::Console
