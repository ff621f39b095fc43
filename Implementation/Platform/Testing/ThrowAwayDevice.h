// A throw-away virtual device for tests: a fresh folder used as the device
// root for the life of the object, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace Platform::Testing {

class CThrowAwayDevice {
public:
  CThrowAwayDevice() {
    const char* base = std::getenv("ORVANE_TEST_TMP");
    const std::filesystem::path folder = base && *base ? base : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(folder);
    std::string pattern = (folder / "device.XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    m_root = pattern;
    setenv("ORVANE_DEVICE_ROOT", m_root.c_str(), 1);
  }
  ~CThrowAwayDevice() {
    unsetenv("ORVANE_DEVICE_ROOT");
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  CThrowAwayDevice(const CThrowAwayDevice&) = delete;
  CThrowAwayDevice& operator=(const CThrowAwayDevice&) = delete;

  const std::string& Root() const { return m_root; }

private:
  std::string m_root;
};

} // namespace Platform::Testing
