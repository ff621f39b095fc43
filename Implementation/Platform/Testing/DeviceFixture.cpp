// The device test fixture: the test program's throw-away device and device programs
// started on it.
#include "Testing/DeviceFixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "Files/PlatformFiles.h"
#include "Kernel/PlatformKernel.h"
#include "Testing/TestingHooks.h"

namespace Platform::Testing {
namespace {

namespace fs = std::filesystem;

std::string Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != 0 ? std::string(value) : std::string(fallback);
}

[[noreturn]] void Abort(const std::string& message) {
  std::fprintf(stderr, "device test fixture: %s\n", message.c_str());
  std::abort();
}

} // namespace

CTestDevice::CTestDevice() {
  const fs::path base = Setting("ORVANE_TEST_TMP", "/tmp");
  std::error_code failure;
  fs::create_directories(base, failure);
  std::string pattern = (base / "device-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Abort("cannot make a device folder below " + base.string());
  m_root = pattern;
  m_owner = getpid();
  std::string error;
  if (!CopyImage(Setting("ORVANE_DEVICE_IMAGE", ORVANE_DEVICE_IMAGE_DIR), m_root, error)) Abort(error);
  const std::string overlay = Setting("ORVANE_DEVICE_TEST_IMAGE", ORVANE_DEVICE_TEST_IMAGE_DIR);
  if (fs::is_directory(overlay, failure) && !CopyImage(overlay, m_root, error)) Abort(error);
  if (!MarkDevice(m_root, error)) Abort(error);
  setenv("ORVANE_DEVICE_ROOT", m_root.c_str(), 1);
}

CTestDevice::~CTestDevice() {
  if (getpid() != m_owner) return;  // a child made by fork leaves the device alone
  if (Setting("ORVANE_KEEP_DEVICE", "0") == "1") {
    std::fprintf(stderr, "device kept at %s\n", m_root.c_str());
    return;
  }
  std::error_code ignored;
  fs::remove_all(m_root, ignored);
}

std::string CTestDevice::HostPath(const std::u16string& devicePath) const {
  return DevicePathToHost(devicePath.c_str());
}

CTestDevice& TestDevice() {
  static CTestDevice device;
  return device;
}

CDeviceProgram::CDeviceProgram(const std::u16string& devicePath, const std::u16string& commandLine) {
  TestDevice();
  if (!CreateProcessW(devicePath.c_str(), commandLine.c_str(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      nullptr, &m_info)) {
    m_error = GetLastError();
    m_info = PROCESS_INFORMATION{};
  }
}

CDeviceProgram::~CDeviceProgram() {
  if (!Started()) return;
  if (!Wait(0)) {
    TerminateProcess(m_info.hProcess, 1);
    WaitForSingleObject(m_info.hProcess, 10000);
  }
  CloseHandle(m_info.hThread);
  CloseHandle(m_info.hProcess);
}

std::optional<DWORD> CDeviceProgram::Wait(DWORD timeoutMs) {
  if (!Started() || WaitForSingleObject(m_info.hProcess, timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(m_info.hProcess, &code)) return std::nullopt;
  return code;
}

std::optional<DWORD> RunDeviceProgram(const std::u16string& devicePath, const std::u16string& commandLine,
                                      DWORD timeoutMs) {
  CDeviceProgram program(devicePath, commandLine);
  return program.Wait(timeoutMs);
}

} // namespace Platform::Testing
