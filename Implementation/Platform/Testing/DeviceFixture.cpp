// The device test fixture: the test program's throw-away device and device programs
// started on it.
#include "Testing/DeviceFixture.h"

#include <stdlib.h>
#include <filesystem>
#include <system_error>

#include "Files/PlatformFiles.h"
#include "Kernel/PlatformKernel.h"
#include "Testing/TestingHooks.h"

namespace Platform::Testing {
namespace {

namespace fs = std::filesystem;

// Builds a temporary device folder, points ORVANE_DEVICE_ROOT at it, and runs programs against it.
// The constructor fills and marks the folder before publishing it as the root, and the destructor
// restores the earlier setting. CDeviceProgram makes sure the shared device exists before it
// starts a process, then owns the process handles until it is destroyed. An environment variable
// that is set but empty counts as unset here, so the fallback applies.
std::string Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != 0 ? std::string(value) : std::string(fallback);
}

void LayOutImage(const std::string& root) {
  std::string error;
  if (!CopyImage(Setting("ORVANE_DEVICE_IMAGE", ORVANE_DEVICE_IMAGE_DIR), root, error)) FixtureFailure(error);
  const std::string overlay = Setting("ORVANE_DEVICE_TEST_IMAGE", ORVANE_DEVICE_TEST_IMAGE_DIR);
  std::error_code failure;
  // The overlay goes on after the image and is optional: a folder that does not exist is skipped
  // without a failure.
  if (fs::is_directory(overlay, failure) && !CopyImage(overlay, root, error)) FixtureFailure(error);
}

}  // namespace

CTestDevice::CTestDevice(DeviceContents contents) : m_folder("device") {
  if (contents == DeviceContents::Image) {
    LayOutImage(Root());
  } else {
    std::error_code failure;
    if (!fs::create_directory(fs::path(Root()) / "Temp", failure)) FixtureFailure("cannot make " + Root() + "/Temp");
  }
  std::string error;
  if (!MarkDevice(Root(), error)) FixtureFailure(error);
  // Saved before setenv replaces it. An empty optional records that the variable was unset, so the
  // destructor removes it instead of setting it to an empty text.
  if (const char* replaced = std::getenv("ORVANE_DEVICE_ROOT")) m_replacedRoot = replaced;
  setenv("ORVANE_DEVICE_ROOT", Root().c_str(), 1);
}

CTestDevice::~CTestDevice() {
  if (m_replacedRoot) {
    setenv("ORVANE_DEVICE_ROOT", m_replacedRoot->c_str(), 1);
  } else {
    unsetenv("ORVANE_DEVICE_ROOT");
  }
}

std::string CTestDevice::HostPath(const std::u16string& devicePath) const {
  return DevicePathToHost(devicePath.c_str());
}

CTestDevice& TestDevice() {
  static CTestDevice device;
  return device;
}

CDeviceProgram::CDeviceProgram(const std::u16string& devicePath, const std::u16string& commandLine) {
  // Has to come first, so that the root is set before CreateProcessW is called.
  TestDevice();
  if (!CreateProcessW(devicePath.c_str(), commandLine.c_str(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                      &m_info)) {
    // Read at once, before another call can change the last error. Clearing m_info then makes
    // Started() false, so the destructor touches no handles.
    m_error = GetLastError();
    m_info = PROCESS_INFORMATION{};
  }
}

CDeviceProgram::~CDeviceProgram() {
  if (!Started()) return;
  // A wait of 0 only asks whether the program has ended. One still running is terminated and given
  // up to 10 seconds to finish before its handles are closed.
  if (!Wait(0)) {
    TerminateProcess(m_info.hProcess, 1);
    WaitForSingleObject(m_info.hProcess, 10000);
  }
  CloseHandle(m_info.hThread);
  CloseHandle(m_info.hProcess);
}

std::optional<DWORD> CDeviceProgram::Wait(DWORD timeoutMs) {
  // A program that never started also gives nullopt; Started() tells the two cases apart.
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

}  // namespace Platform::Testing
