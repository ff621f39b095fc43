// The device test fixture: a throw-away virtual device for a test program, and device
// programs started on it.
//
//   TEST_F(CMyDeviceTest, ...) with  class CMyDeviceTest : public Platform::Testing::CDeviceTest {};
//   or call Platform::Testing::TestDevice() before the first platform call.
//
// TestDevice() makes, on its first call, a fresh device root for the test program: a
// new folder below $ORVANE_TEST_TMP (else /tmp) into which the device image and its
// test overlay are copied, with the marker file written and ORVANE_DEVICE_ROOT set,
// so the test program and every device program it starts share that device. The
// folder is removed when the test program ends (kept when ORVANE_KEEP_DEVICE=1; its
// path is printed then). ORVANE_DEVICE_IMAGE and ORVANE_DEVICE_TEST_IMAGE override the
// image folders of the build.
//
// One device per test program: a process attaches its kernel objects to one device for
// its whole life. CTest runs each test in a process of its own, so each test starts on
// a fresh device; tests that run together in one program share it, so give files and
// named objects names of their own.
//
// The test program itself lies outside the device: GetModuleFileNameW(nullptr) fails
// there unless Platform::SetProgramDevicePath names the program it stands in for.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Base/PlatformTypes.h"
#include "Process/PlatformProcess.h"

namespace Platform::Testing {

class CTestDevice {
public:
  CTestDevice();
  ~CTestDevice();
  CTestDevice(const CTestDevice&) = delete;
  CTestDevice& operator=(const CTestDevice&) = delete;

  // The device root (host path, no trailing slash).
  const std::string& Root() const { return m_root; }
  // Host path of a device path on this device; the file need not exist.
  std::string HostPath(const std::u16string& devicePath) const;

private:
  std::string m_root;
  int m_owner = 0;  // the process that made the device removes it
};

// The device of this test program, made on the first call.
CTestDevice& TestDevice();

// Base of tests that run on the test device.
class CDeviceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { TestDevice(); }
};

// A device program started with CreateProcessW. A program that still runs when the
// object goes is terminated and collected.
class CDeviceProgram {
public:
  CDeviceProgram(const std::u16string& devicePath, const std::u16string& commandLine);
  ~CDeviceProgram();
  CDeviceProgram(const CDeviceProgram&) = delete;
  CDeviceProgram& operator=(const CDeviceProgram&) = delete;

  bool Started() const { return m_info.hProcess != nullptr; }
  DWORD Error() const { return m_error; }  // why CreateProcessW failed
  DWORD Pid() const { return m_info.dwProcessId; }
  HANDLE Process() const { return m_info.hProcess; }
  // Waits up to timeoutMs for the program's end: its exit code, or nullopt when it still runs.
  std::optional<DWORD> Wait(DWORD timeoutMs = 10000);

private:
  PROCESS_INFORMATION m_info{};
  DWORD m_error = ERROR_SUCCESS;
};

// Starts a device program and waits for its end: its exit code, or nullopt when it
// could not be started or did not end within timeoutMs (it is terminated then).
std::optional<DWORD> RunDeviceProgram(const std::u16string& devicePath, const std::u16string& commandLine,
                                      DWORD timeoutMs = 10000);

} // namespace Platform::Testing
