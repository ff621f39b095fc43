// A throw-away device for the kernel tests and child processes on it.
#include "Kernel/KernelTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Testing/DeviceFixture.h"
#include "Testing/WaitUntil.h"

namespace KernelTest {
namespace {

// Made before main, so the first kernel call of the program attaches to it; children
// inherit ORVANE_DEVICE_ROOT and so share the device.
const Platform::Testing::CTestDevice g_device(Platform::Testing::DeviceContents::Empty);

std::string HelperPath() {
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return "KernelTestChild";
  self[length] = 0;
  std::string path = self;
  return path.substr(0, path.rfind('/') + 1) + "KernelTestChild";
}

}  // namespace

const std::string& DeviceRoot() { return g_device.Root(); }

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string UniqueName(const char* tag) {
  return Wide(std::string("KernelTest_") + tag + "_" + std::to_string(getpid()));
}

CChild::CChild(const std::vector<std::string>& arguments) {
  std::string helper = HelperPath();
  std::vector<std::string> all{helper};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  m_pid = fork();
  if (m_pid == 0) {
    execv(helper.c_str(), argv.data());
    _exit(127);
  }
}

CChild::~CChild() {
  if (!m_reaped && m_pid > 0) {
    Kill();
    Wait();
  }
}

void CChild::Kill() {
  if (!m_reaped && m_pid > 0) kill(m_pid, SIGKILL);
}

int CChild::Wait(int timeoutMs) {
  int result = -1000;
  Platform::Testing::WaitUntil(
      [&] {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
        m_reaped = true;
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return true;
      },
      static_cast<DWORD>(timeoutMs), 2);
  return result;
}

}  // namespace KernelTest
