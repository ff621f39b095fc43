// The device-wide process list: one entry file per process below <root>/.device.
#include "Process/ProcessList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "Files/PlatformFiles.h"
#include "Modules/PlatformModules.h"
#include "Process/ProcStat.h"
#include "Text/PlatformText.h"

namespace Platform::Process {
namespace {

// <root>/.device/processes, created with owner-only access; empty without a device.
std::string ListFolder(const std::string& root) {
  // mkdir makes one level at a time, so the state folder has to come before the list folder.
  // EEXIST counts as success because another process of the device may have made the folder first.
  // If the root itself is missing, the first mkdir fails and the result is empty.
  const std::string state = root + "/.device";
  if (mkdir(state.c_str(), 0700) != 0 && errno != EEXIST) return {};
  const std::string folder = state + "/processes";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return folder;
}

// Asks for the device root on each call and keeps no folder, so callers must be ready for an empty
// string, which means there is no list to use.
std::string CurrentListFolder() {
  const std::optional<std::string> root = DeviceRoot();
  return root ? ListFolder(*root) : std::string();
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    // A signal that arrives before any byte is written is no failure; the same range is tried
    // again.
    if (wrote < 0 && errno == EINTR) continue;
    // Zero counts as failure too, otherwise the loop could spin without progress.
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Replaces an entry already there for the same pid, so a parent and its child may both list the
// child; the last rename wins.
bool WriteEntry(const std::string& folder, const DeviceProcess& process) {
  const std::string text = "pid=" + std::to_string(process.pid) + "\nparent=" + std::to_string(process.parentPid) +
                           "\nstart=" + std::to_string(process.startTime) + "\nname=" + ToUtf8(process.exeName) +
                           "\npath=" + ToUtf8(process.devicePath) + "\n";
  // The temporary file lies in the list folder itself because rename replaces a file in one step
  // only within one file system. The leading dot makes IsEntryName pass over it, for instance
  // .1234.a1B2c3.
  std::string temporary = folder + "/." + std::to_string(process.pid) + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, text);
  close(fd);
  const std::string target = folder + "/" + std::to_string(process.pid);
  if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<DeviceProcess> ReadEntry(const std::string& path) {
  // With O_NOFOLLOW a symbolic link in place of the entry fails to open and counts as no entry.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[1024];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    // The test comes after the append, so text holds at most 16384 + 1024 = 17408 bytes.
    if (text.size() > 16384) break;  // no entry is this long
  }
  close(fd);
  DeviceProcess process;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts and runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    // Only the first equals sign divides the line, so a path that itself contains one stays whole.
    const std::string value = line.substr(equals + 1);
    if (key == "pid") {
      process.pid = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "parent") {
      process.parentPid = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "start") {
      process.startTime = std::strtoull(value.c_str(), nullptr, 10);
    } else if (key == "name") {
      process.exeName = ToUtf16(value);
    } else if (key == "path") {
      process.devicePath = ToUtf16(value);
    }
  }
  // A missing or non-numeric pid ends up as 0. One above INT_MAX would not fit the signed pid_t
  // that callers cast it to.
  if (process.pid == 0 || process.pid > INT_MAX) return std::nullopt;
  return process;
}

// Accepts only digits, which leaves out ".", ".." and the temporary files of WriteEntry.
bool IsEntryName(const char* name) {
  if (*name == 0) return false;
  for (const char* c = name; *c != 0; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// The file name holds only the pid, which Linux reuses. Comparing the start time keeps a late
// removal for an ended process from deleting the entry of a newer one with the same pid.
void RemoveFrom(const std::string& folder, uint32_t pid, uint64_t startTime) {
  if (folder.empty()) return;
  const std::string path = folder + "/" + std::to_string(pid);
  const std::optional<DeviceProcess> entry = ReadEntry(path);
  if (entry && entry->startTime == startTime) unlink(path.c_str());
}

// The calling process's own entry; taken off the list when the process ends normally.
struct SelfEntry {
  std::mutex lock;
  std::string folder;  // the list it is on; empty while it is on none
  // 0 while not listed; no process sees 0 as its own getpid, so the destructor then does nothing.
  uint32_t pid = 0;
  uint64_t startTime = 0;

  SelfEntry() = default;
  SelfEntry(const SelfEntry&) = delete;
  SelfEntry& operator=(const SelfEntry&) = delete;
  ~SelfEntry() {
    // A child made by fork that did not exec leaves its parent's entry alone.
    if (pid == static_cast<uint32_t>(getpid())) RemoveFrom(folder, pid, startTime);
  }
};

// Built on first use and destroyed by the exit handlers, which is what takes the entry off at a
// normal end.
SelfEntry& Self() {
  static SelfEntry self;
  return self;
}

std::u16string HostLeaf16(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

bool AddProcess(const DeviceProcess& process) {
  const std::string folder = CurrentListFolder();
  return !folder.empty() && WriteEntry(folder, process);
}

void RemoveProcess(uint32_t pid, uint64_t startTime) { RemoveFrom(CurrentListFolder(), pid, startTime); }

std::vector<DeviceProcess> ListProcesses() {
  std::vector<DeviceProcess> result;
  const std::string folder = CurrentListFolder();
  if (folder.empty()) return result;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return result;
  // Names are gathered before any entry is removed, since readdir need not give a consistent view
  // of a folder that changes during the walk.
  std::vector<std::string> names;
  while (const dirent* item = readdir(dir)) {
    if (IsEntryName(item->d_name)) names.emplace_back(item->d_name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    std::optional<DeviceProcess> entry = ReadEntry(path);
    // The process may have taken itself off since its name was read.
    if (!entry) continue;
    if (!ProcessRuns(static_cast<pid_t>(entry->pid), entry->startTime)) {
      RemoveFrom(folder, entry->pid, entry->startTime);
      continue;
    }
    result.push_back(std::move(*entry));
  }
  std::sort(result.begin(), result.end(), [](const DeviceProcess& a, const DeviceProcess& b) { return a.pid < b.pid; });
  return result;
}

// Unlike ListProcesses, this leaves the file of an ended process in place and just returns
// nothing.
std::optional<DeviceProcess> FindProcess(uint32_t pid) {
  const std::string folder = CurrentListFolder();
  if (folder.empty() || pid == 0) return std::nullopt;
  std::optional<DeviceProcess> entry = ReadEntry(folder + "/" + std::to_string(pid));
  if (!entry || entry->pid != pid || !ProcessRuns(static_cast<pid_t>(pid), entry->startTime)) return std::nullopt;
  return entry;
}

void RegisterCurrentProcess() {
  const std::string folder = CurrentListFolder();
  if (folder.empty()) return;
  SelfEntry& self = Self();
  std::lock_guard<std::mutex> guard(self.lock);
  const uint32_t pid = static_cast<uint32_t>(getpid());
  // Both must match: a changed folder means another device, a changed pid means a forked child
  // that inherited this record and needs its own entry.
  if (self.folder == folder && self.pid == pid) return;
  const std::optional<ProcStat> stat = ReadProcStat(static_cast<pid_t>(pid));
  if (!stat) return;
  DeviceProcess process;
  process.pid = pid;
  process.parentPid = static_cast<uint32_t>(getppid());
  process.startTime = stat->startTime;
  process.devicePath = ProgramDevicePath();
  if (!process.devicePath.empty()) {
    // For \Program Files\Orvane\Orvane.exe the last backslash is at index 21, so the name starts
    // at 22: Orvane.exe. Without a backslash, npos + 1 wraps to 0 and the whole path is the name.
    process.exeName = process.devicePath.substr(process.devicePath.find_last_of(u'\\') + 1);
  } else {
    char host[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", host, sizeof(host) - 1);
    if (length > 0) process.exeName = HostLeaf16(std::string(host, static_cast<size_t>(length)));
  }
  if (self.pid == pid) RemoveFrom(self.folder, self.pid, self.startTime);  // listed on an earlier device
  if (!WriteEntry(folder, process)) return;
  // Recorded only after the write succeeded, so a failed attempt is tried again on the next call.
  self.folder = folder;
  self.pid = pid;
  self.startTime = process.startTime;
}

void UnregisterCurrentProcess() {
  SelfEntry& self = Self();
  std::lock_guard<std::mutex> guard(self.lock);
  // A forked child holds a copy of its parent's record and must not remove the parent's entry.
  if (self.pid != static_cast<uint32_t>(getpid())) return;
  RemoveFrom(self.folder, self.pid, self.startTime);
  // Clearing the record lets a later RegisterCurrentProcess list the process again and leaves the
  // destructor nothing to do.
  self.folder.clear();
  self.pid = 0;
}

}  // namespace Platform::Process
