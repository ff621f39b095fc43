// Copies a device image into a device root and marks the folder as a device.
#include "Testing/TestingHooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

namespace Platform::Testing {
namespace {

namespace fs = std::filesystem;

// Works out the image folders from the running program's own path, copies an image into a root,
// and gives a root its marker file and private state folder. The path loses two parts, so
// /b/bin/tool leads to /b/device-image; if the link cannot be read, the result is an empty string.
// Copying and marking report failure by false and a text in error, which they leave untouched on
// success.
std::string BesideProgram(const char* folder) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return {};
  const fs::path program(std::string(self, static_cast<size_t>(length)));
  return (program.parent_path().parent_path() / folder).string();
}

}  // namespace

std::string ImageBesideProgram() { return BesideProgram("device-image"); }
std::string TestImageBesideProgram() { return BesideProgram("device-image-tests"); }

bool CopyImage(const std::string& image, const std::string& root, std::string& error) {
  std::error_code failure;
  if (!fs::is_directory(image, failure)) {
    error = "no device image at " + image + " (build the target orvane_device_image)";
    return false;
  }
  // Overwriting lets a second image go over the same root and replace files of equal name. Links
  // are copied as links, not as the files they point to.
  const fs::copy_options options =
      fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks;
  fs::copy(image, root, options, failure);
  if (failure) {
    error = "cannot copy the device image " + image + " to " + root + ": " + failure.message();
    return false;
  }
  return true;
}

bool MarkDevice(const std::string& root, std::string& error) {
  const std::string marker = root + "/.orvane-device";
  // There is no O_TRUNC, so marking a root again keeps what the marker holds. The root must exist,
  // since open creates no folders.
  const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + marker;
    return false;
  }
  close(fd);
  // The device's shared state is its owner's alone.
  const fs::path state = fs::path(root) / ".device";
  std::error_code failure;
  fs::create_directories(state, failure);
  fs::permissions(state, fs::perms::owner_all, fs::perm_options::replace, failure);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(state, failure)) {
    std::error_code ignored;
    // A folder needs the execute bit to be entered; files get read and write only.
    const fs::perms perms =
        entry.is_directory(ignored) ? fs::perms::owner_all : (fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(entry.path(), perms, fs::perm_options::replace, ignored);
  }
  if (failure) {
    error = "cannot set up " + state.string() + ": " + failure.message();
    return false;
  }
  return true;
}

}  // namespace Platform::Testing
