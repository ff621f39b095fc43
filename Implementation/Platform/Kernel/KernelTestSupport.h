// Test support for the kernel area: a throw-away device for the test program and child
// processes of the helper program KernelTestChild on the same device.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "Base/PlatformTypes.h"

namespace KernelTest {

// The device root made for this test program (created before main runs).
const std::string& DeviceRoot();

std::u16string Wide(const std::string& text);

// A running KernelTestChild; killed (SIGKILL) and reaped on destruction if still running.
class CChild {
public:
  explicit CChild(const std::vector<std::string>& arguments);
  ~CChild();
  CChild(const CChild&) = delete;
  CChild& operator=(const CChild&) = delete;
  pid_t Pid() const { return m_pid; }
  // Exit status (0..255), -signal when killed, -1000 when it did not end in time.
  int Wait(int timeoutMs = 10000);
  void Kill();

private:
  pid_t m_pid = -1;
  bool m_reaped = false;
};

// A name unique to this test program and the given tag.
std::u16string UniqueName(const char* tag);

}  // namespace KernelTest
