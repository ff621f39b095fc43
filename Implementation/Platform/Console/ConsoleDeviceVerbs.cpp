// Device console verbs for the device itself: "init" lays out a fresh device.
#include <filesystem>
#include <string>
#include <system_error>

#include "Console/ConsoleVerbs.h"
#include "Testing/TestingHooks.h"

namespace Platform::Console {
namespace {

namespace fs = std::filesystem;

// "--tests" may stand before or after the folder; the first other argument is the folder and a
// second one is refused.
int Init(const CConsole& console, const std::vector<std::string>& arguments) {
  std::string folder;
  bool tests = false;
  for (const std::string& argument : arguments) {
    if (argument == "--tests") {
      tests = true;
    } else if (folder.empty()) {
      folder = argument;
    } else {
      return Fail("init takes one folder");
    }
  }
  // "init --tests" gets this far with an argument but no folder.
  if (folder.empty()) return Fail("init needs a folder");
  std::error_code failure;
  // Made absolute so that the export line printed at the end holds from any directory. In /home,
  // "a/../dev" becomes /home/dev.
  const fs::path root = fs::absolute(folder, failure).lexically_normal();
  if (fs::exists(root, failure) && !fs::is_empty(root, failure))
    return Fail(root.string() + " is not empty; a device is laid out into a new or empty folder");
  // Sets failure anew, so the check below sees this step alone; an empty folder that already
  // exists is no error.
  fs::create_directories(root, failure);
  if (failure) return Fail("cannot make " + root.string() + ": " + failure.message());
  std::string error;
  if (!Platform::Testing::CopyImage(console.image, root.string(), error)) return Fail(error);
  // The test programs go on top of the device image, so the order of the two copies matters.
  if (tests && !Platform::Testing::CopyImage(console.testImage, root.string(), error)) return Fail(error);
  // Comes last, so a folder whose copy failed is never marked as a device.
  if (!Platform::Testing::MarkDevice(root.string(), error)) return Fail(error);
  std::printf("Device laid out at %s\nUse it with: export ORVANE_DEVICE_ROOT=%s\n", root.string().c_str(),
              root.string().c_str());
  return kSucceeded;
}

}  // namespace

void AddDeviceVerbs(std::vector<CVerb>& verbs) {
  verbs.push_back(CVerb{"init", "<folder> [--tests]",
                        "lay out a fresh device from the image (--tests: with the test programs)", 1, 2, Init});
}

}  // namespace Platform::Console
