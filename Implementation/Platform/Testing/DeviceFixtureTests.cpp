// Tests of the test fixture itself: what an empty device holds, the root it sets and
// gives back, who removes a device, keeping one on request, and waiting for a condition.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "Testing/DeviceFixture.h"
#include "Testing/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using Platform::Testing::CTestDevice;
using Platform::Testing::CTestFolder;
using Platform::Testing::DeviceContents;

// Checks the fixture through its visible effects: folder contents, the root variable, and whether
// paths exist after their owner is gone. Inner scopes and optional resets decide when a device or
// folder is destroyed, so each test can look at the state before and after. The helper returns a
// text that is no device path when the variable is unset, which keeps comparisons from building a
// string from null.
std::string RootSetting() {
  const char* root = std::getenv("ORVANE_DEVICE_ROOT");
  return root != nullptr ? root : "(none)";
}

TEST(DeviceFixture, AnEmptyDeviceHoldsTheMarkerTheStateFolderAndTemp) {
  std::string root;
  {
    CTestDevice device(DeviceContents::Empty);
    root = device.Root();
    EXPECT_EQ(root, RootSetting());
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) names.insert(entry.path().filename());
    EXPECT_EQ((std::set<std::string>{".device", ".orvane-device", "Temp"}), names);
    // The mask leaves out special bits such as setgid; what remains must be exactly 0700, with no
    // access for group or others.
    EXPECT_EQ(fs::perms::owner_all, fs::status(root + "/.device").permissions() & fs::perms::all);
    {
      // A nested device takes over the root and must hand it back to the outer one, not unset it.
      CTestDevice inner(DeviceContents::Empty);
      EXPECT_EQ(inner.Root(), RootSetting());
    }
    EXPECT_EQ(root, RootSetting()) << "the replaced root comes back";
  }
  EXPECT_FALSE(fs::exists(root));
}

TEST(DeviceFixture, AForkedChildLeavesItsParentsFolder) {
  // Held in an optional so that child and parent can each run the destructor at a chosen moment.
  std::optional<CTestFolder> folder(std::in_place, "fixture");
  const std::string path = folder->Path();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Runs the destructor in the child, where it must leave the folder alone. _exit then ends the
    // child without running exit handlers or the rest of the test program.
    folder.reset();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(fs::is_directory(path));
  folder.reset();
  EXPECT_FALSE(fs::exists(path));
}

TEST(DeviceFixture, AFolderIsKeptOnRequestAndItsPathPrinted) {
  // Set before the folder is made and unset only after it is destroyed, so the request holds at
  // both moments.
  setenv("ORVANE_KEEP_DEVICE", "1", 1);
  std::string path;
  testing::internal::CaptureStderr();
  {
    CTestFolder folder("fixture");
    path = folder.Path();
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  unsetenv("ORVANE_KEEP_DEVICE");
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_NE(std::string::npos, printed.find(path)) << printed;
  std::error_code ignored;
  // The kept folder has no owner left to remove it, so the test does so itself; an error here does
  // not fail the test.
  fs::remove_all(path, ignored);
}

TEST(WaitUntil, HoldsOnceAnotherThreadMakesTheConditionTrueAndGivesUpAtTheTimeOut) {
  std::atomic<bool> done{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    done = true;
  });
  EXPECT_TRUE(Platform::Testing::WaitUntil([&] { return done.load(); }, 30000));
  setter.join();

  int asked = 0;
  const auto start = std::chrono::steady_clock::now();
  // The condition can never hold, since asked counts up from 0, and it records how often it was
  // evaluated. The checks below require the full 100 ms to pass and at least two evaluations, so a
  // single test followed by a sleep would fail.
  EXPECT_FALSE(Platform::Testing::WaitUntil([&] { return ++asked < 0; }, 100, 10));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_GE(asked, 2);
}

}  // namespace
