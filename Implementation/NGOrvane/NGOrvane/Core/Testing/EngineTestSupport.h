// Helpers for the tests and benchmarks that run the real engine on the throw-away test
// device: writing and reading device files, and reading the engine log (UTF-16LE) as
// plain text.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "CXmlNode.h"
#include "Registry/PlatformRegistry.h"
#include "Testing/DeviceFixture.h"

namespace EngineTesting {

inline void WriteDeviceFile(const std::u16string& devicePath, const std::string& text) {
  const std::string host = Platform::Testing::TestDevice().HostPath(devicePath);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

inline std::string ReadDeviceFile(const std::u16string& devicePath) {
  std::ifstream file(Platform::Testing::TestDevice().HostPath(devicePath), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline bool DeviceFileExists(const std::u16string& devicePath) {
  return std::filesystem::exists(Platform::Testing::TestDevice().HostPath(devicePath));
}

// The engine log (or its kept copy) as text; only ASCII is kept, which is all the
// tests look for.
inline std::string LogText(const std::u16string& devicePath = u"\\Temp\\OVLog.txt") {
  const std::string bytes = ReadDeviceFile(devicePath);
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    if (bytes[i + 1] == 0) text.push_back(bytes[i]);
  }
  return text;
}

// UTF-16LE bytes (without their byte-order mark) as text.
inline std::u16string FromUtf16Bytes(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text;
}

// A node's compact text.
inline std::string Compact(CXmlNode& node) {
  std::string text(static_cast<size_t>(node.GetStringLength(1)), '#');
  node.ToString(text.data(), static_cast<int32_t>(text.size()));
  text.pop_back();
  return text;
}

// Sets a REG_SZ value under HKEY_LOCAL_MACHINE, creating the key; false when the key
// cannot be made.
inline bool SetRegistryText(const std::u16string& key, const char16_t* name, const std::u16string& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, 0, nullptr, &handle, nullptr) != ERROR_SUCCESS)
    return false;
  RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(handle);
  return true;
}

inline bool LogHas(const std::string& line) { return LogText().find(line) != std::string::npos; }

// How often piece occurs in text.
inline size_t CountOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

}  // namespace EngineTesting
