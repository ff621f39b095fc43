// A throw-away device for the kernel tests and child processes on it.
#include "Kernel/KernelTestSupport.h"

#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace KernelTest {
namespace {

std::string MakeDevice() {
  const char* base = std::getenv("ORVANE_TEST_TMP");
  std::string folder = base != nullptr && base[0] != 0 ? base : "/tmp";
  // The base folder may not exist yet in a fresh build tree.
  for (size_t slash = 1; (slash = folder.find('/', slash)) != std::string::npos; ++slash)
    mkdir(folder.substr(0, slash).c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  std::string pattern = folder + "/kernel-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (mkdtemp(buffer.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  std::string root = buffer.data();
  setenv("ORVANE_DEVICE_ROOT", root.c_str(), 1);
  static const pid_t creator = getpid();
  static std::string removeAtExit;
  removeAtExit = root;
  std::atexit([] {
    // Only the test program removes its device; children made by fork leave it.
    if (getpid() != creator) return;
    nftw(
        removeAtExit.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  });
  return root;
}

// Made before main, so the first kernel call of the program attaches to it; children
// inherit ORVANE_DEVICE_ROOT and so share the device.
const std::string g_root = MakeDevice();

std::string HelperPath() {
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return "KernelTestChild";
  self[length] = 0;
  std::string path = self;
  return path.substr(0, path.rfind('/') + 1) + "KernelTestChild";
}

} // namespace

const std::string& DeviceRoot() { return g_root; }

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
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
      m_reaped = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return -WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > end) return -1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

} // namespace KernelTest
