// The file through which an edit control hands its whole text to another process.
#include "Controls/EditTextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>

#include "Controls/PlatformControls.h"
#include "Files/PlatformFiles.h"
#include "Kernel/PlatformKernel.h"
#include "Text/PlatformText.h"

namespace Platform::Controls {
namespace {

// Creates the folder on demand, open to its owner alone. The first mkdir needs no check of its
// own: if the state folder could not be made, the second one fails too. An existing folder is the
// usual case and counts as success.
std::optional<std::string> TextFolder() {
  const std::optional<std::string> root = DeviceRoot();
  if (!root) return std::nullopt;
  const std::string state = *root + "/.device";
  const std::string folder = state + "/edit-text";
  mkdir(state.c_str(), 0700);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  return folder;
}

// The token's file; the name is made of the number alone.
std::optional<std::string> TokenPath(uint64_t token) {
  std::optional<std::string> folder = TextFolder();
  if (!folder) return std::nullopt;
  return *folder + "/" + std::to_string(token) + ".u16";
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. An interrupted
// call is repeated, and a result of 0 counts as failure so the loop cannot spin. Zero bytes
// succeed at once, which gives an empty text an empty file.
bool WriteAll(int fd, const char* data, size_t bytes) {
  while (bytes > 0) {
    const ssize_t written = write(fd, data, bytes);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    bytes -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

// Adding 1 to the length keeps an empty text (answer 1) apart from a failure (answer 0).
LRESULT SaveEditText(uint64_t token, const std::u16string& text) {
  const std::optional<std::string> path = TokenPath(token);
  if (!path) return 0;
  const std::string temporary = *path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return 0;
  const bool written = WriteAll(fd, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
  // close comes first in the condition so that the descriptor is released on every path. The
  // rename is reached only when all bytes were written.
  if (close(fd) != 0 || !written || rename(temporary.c_str(), path->c_str()) != 0) {
    unlink(temporary.c_str());
    return 0;
  }
  return static_cast<LRESULT>(text.size() + 1);
}

}  // namespace Platform::Controls

// The caller's text is assigned only on full success and keeps its old value on every failure.
BOOL Platform::ReadEditText(HWND edit, std::u16string* text, DWORD timeoutMs) {
  if (text == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WCHAR className[16] = {};
  if (GetClassNameW(edit, className, 16) == 0 || lstrcmpiW(className, u"EDIT") != 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  static std::atomic<uint32_t> counter{0};
  // The process id fills the high half and a counter the low half, so simultaneous requests use
  // different files. The third request of process 5 gets 0x0000000500000002.
  const uint64_t token = (static_cast<uint64_t>(GetCurrentProcessId()) << 32) | counter.fetch_add(1);
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(edit, Controls::kEditSaveTextMessage, static_cast<WPARAM>(token), 0, SMTO_NORMAL, timeoutMs,
                          &result) == 0)
    return FALSE;
  const std::optional<std::string> path = Controls::TokenPath(token);
  if (result == 0 || !path) {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  // The file must hold exactly the text the control announced.
  struct stat info {};
  // For "abc" the control answers 4, so the file must hold (4 - 1) * 2 = 6 bytes.
  if (fstat(fd, &info) != 0 || static_cast<uint64_t>(info.st_size) != (static_cast<uint64_t>(result) - 1) * 2) {
    close(fd);
    unlink(path->c_str());
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  std::u16string content(result - 1, u'\0');
  size_t bytes = content.size() * sizeof(char16_t);
  char* cursor = reinterpret_cast<char*>(content.data());
  bool complete = true;
  while (bytes > 0) {
    const ssize_t got = read(fd, cursor, bytes);
    if (got < 0 && errno == EINTR) continue;
    // A result of 0 means the file ended before the expected size was read.
    if (got <= 0) {
      complete = false;
      break;
    }
    cursor += got;
    bytes -= static_cast<size_t>(got);
  }
  close(fd);
  unlink(path->c_str());
  if (!complete) {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  *text = std::move(content);
  return TRUE;
}
