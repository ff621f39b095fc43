// The device test fixture: a throw-away virtual device for a test program, and device
// programs started on it.
//
//   TEST_F(CMyDeviceTest, ...) with  class CMyDeviceTest : public Platform::Testing::CDeviceTest {};
//   or call Platform::Testing::TestDevice() before the first platform call.
//
// TestDevice() makes, on its first call, a fresh device root for the test program: a
// test folder (see TestFolder.h: where it lies, when it goes, ORVANE_KEEP_DEVICE=1)
// into which the device image and its test overlay are copied, with the marker file
// written and ORVANE_DEVICE_ROOT set, so the test program and every device program it
// starts share that device. ORVANE_DEVICE_IMAGE and ORVANE_DEVICE_TEST_IMAGE override
// the image folders of the build.
//
// The platform layer's own tests need no image: a CTestDevice made with
// DeviceContents::Empty holds only the marker file, the device's state folder and \Temp.
// Such an object may live for a test (its root is set while it lives) or, as a global,
// for the whole program.
//
// One device per test program where kernel objects are used: a process attaches its
// kernel objects to one device for its whole life. CTest runs each test in a process of
// its own, so each test starts on a fresh device; tests that run together in one program
// share it, so give files and named objects names of their own.
//
// The test program itself lies outside the device: GetModuleFileNameW(nullptr) fails
// there unless Platform::SetProgramDevicePath names the program it stands in for.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Base/PlatformTypes.h"
#include "Process/PlatformProcess.h"
#include "Testing/TestFolder.h"

namespace Platform::Testing {

// What a fresh test device holds.
enum class DeviceContents {
  Image,  // the device image and its test overlay
  Empty,  // the marker file, the device's state folder and \Temp only
};

// A fresh device, the device root (ORVANE_DEVICE_ROOT) while it lives; the root it
// replaced comes back when it goes.
class CTestDevice {
public:
  explicit CTestDevice(DeviceContents contents = DeviceContents::Image);
  ~CTestDevice();
  CTestDevice(const CTestDevice&) = delete;
  CTestDevice& operator=(const CTestDevice&) = delete;

  // The device root (host path, no trailing slash).
  const std::string& Root() const { return m_folder.Path(); }
  // Host path of a device path on this device; the file need not exist.
  std::string HostPath(const std::u16string& devicePath) const;

private:
  CTestFolder m_folder;
  std::optional<std::string> m_replacedRoot;
};

// The device of this test program, laid out from the image on the first call.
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

}  // namespace Platform::Testing
