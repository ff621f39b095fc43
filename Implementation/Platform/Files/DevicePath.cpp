// The device root and the mapping between device paths ("\Temp\OVLog.txt") and host
// paths below it. Existing components are matched without regard to case; ".." and
// "." are resolved lexically and never lead above the root.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Files/DevicePathResolver.h"
#include "Files/PlatformFiles.h"
#include "Text/PlatformText.h"

namespace Platform {
namespace {

// Turning a device path into a host path is first done on text alone: the path is split, "." and
// ".." are settled, and the parts are joined below the root. If that spelling does not exist, each
// folder is scanned in turn for a name that differs only in case. The root comes from the
// environment on each call, or else from a marker search whose result is kept for the life of the
// process. The way back compares cleaned paths first and has symbolic links resolved only when
// that fails.
constexpr const char* kRootVariable = "ORVANE_DEVICE_ROOT";
constexpr const char* kMarkerFile = ".orvane-device";

// lstat does not follow a final symbolic link, so a link whose target is missing still counts as
// an entry.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The test for a final '/' keeps a root of "/" from giving "//Temp".
std::string JoinHost(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::optional<std::string> RootFromMarker() {
  char buffer[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return std::nullopt;
  std::string folder(buffer, static_cast<size_t>(length));
  for (;;) {
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    // For "/opt/dev/bin/app" the candidates are "/opt/dev/bin", "/opt/dev", "/opt" and finally
    // "/", which appears here as an empty string and ends the search.
    folder.resize(slash);
    const std::string candidate = folder.empty() ? std::string("/") : folder;
    if (Exists(JoinHost(candidate, kMarkerFile))) return candidate;
    if (folder.empty()) return std::nullopt;
  }
}

// The entry of folder that matches name: the exact spelling when it exists, else the
// first (in byte order) entry equal to it without regard to case. Empty when none.
std::string MatchComponent(const std::string& folder, const std::string& name) {
  if (Exists(JoinHost(folder, name))) return name;
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be listed gives no match, and the resolver then keeps the name as
  // spelled.
  if (dir == nullptr) return {};
  const std::u16string wanted = ToUtf16(name);
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (CompareNoCase(ToUtf16(candidate), wanted) != 0) continue;
    // readdir returns entries in no fixed order; keeping the smallest makes the choice repeatable.
    // With "Log" and "LOG" present, "log" gives "LOG".
    if (best.empty() || candidate < best) best = candidate;
  }
  closedir(dir);
  return best;
}

// An absolute host path with "." and ".." resolved and no repeated or trailing '/'.
std::string LexicalHostPath(const std::string& path) {
  // "/a/./b//../c" becomes "/a/c", and a ".." at the top is dropped, so "/../x" becomes "/x".
  // Symbolic links are not consulted.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? std::string("/") : result;
}

}  // namespace

// An empty variable counts as unset. The named folder is not checked for existence here.
std::optional<std::string> DeviceRoot() {
  const char* variable = std::getenv(kRootVariable);
  if (variable != nullptr && variable[0] != 0) {
    std::string root = variable;
    if (root[0] != '/') {
      char cwd[PATH_MAX];
      if (getcwd(cwd, sizeof(cwd)) == nullptr) return std::nullopt;
      // A relative root is taken from the working directory at the time of the call, so a later
      // change of directory moves it.
      root = JoinHost(cwd, root);
    }
    return LexicalHostPath(root);
  }
  // The program does not move while it runs, so the marker search is done once.
  static const std::optional<std::string> fromMarker = RootFromMarker();
  return fromMarker;
}

std::string RequireDeviceRoot() {
  std::optional<std::string> root = DeviceRoot();
  if (!root) {
    std::fprintf(stderr,
                 "No device root: set %s to the device folder, or run the program from below a folder "
                 "that holds the file %s.\n",
                 kRootVariable, kMarkerFile);
    std::exit(1);
  }
  return *root;
}

// Success does not mean that the target exists: callers that create files need the path of a
// missing entry too.
ResolvedPath ResolveDevicePath(LPCWSTR devicePath) {
  ResolvedPath result;
  if (devicePath == nullptr) {
    result.error = ERROR_INVALID_PARAMETER;
    return result;
  }
  if (devicePath[0] == 0) {
    result.error = ERROR_PATH_NOT_FOUND;
    return result;
  }
  std::optional<std::string> root = DeviceRoot();
  if (!root) {
    result.error = ERROR_PATH_NOT_FOUND;
    return result;
  }
  const std::string text = ToUtf8(std::u16string_view(devicePath, static_cast<size_t>(lstrlenW(devicePath))));

  std::vector<std::string> given;  // the components as spelled, after "." and ".."
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\\/", start);
    if (end == std::string::npos) end = text.size();
    // Both separators split, and a leading one adds nothing: "\Temp\a", "/Temp/a" and "Temp\a" are
    // the same path.
    const std::string component = text.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // Surplus ".." is refused here rather than dropped: in "\Temp\..\.." the first one removes
      // "Temp" and the second finds nothing left.
      if (given.empty()) {
        result.error = ERROR_INVALID_NAME;
        return result;
      }
      given.pop_back();
      continue;
    }
    given.push_back(component);
  }

  std::string host = *root;
  if (!given.empty()) {
    // A path that exists as spelled matches each of its components exactly: one look.
    std::string exact = host;
    for (const std::string& component : given) exact = JoinHost(exact, component);
    if (Exists(exact)) {
      result.host = std::move(exact);
      return result;
    }
  }
  // After the first component without a match nothing below it can exist, so the rest is appended
  // as spelled. With only "Temp" present, "\temp\New\a.txt" ends in "Temp/New/a.txt".
  bool existing = true;
  for (const std::string& component : given) {
    std::string name = component;
    if (existing) {
      std::string match = MatchComponent(host, component);
      if (match.empty()) {
        existing = false;
      } else {
        name = std::move(match);
      }
    }
    host = JoinHost(host, name);
  }
  result.host = std::move(host);
  return result;
}

std::string DevicePathToHost(LPCWSTR devicePath) { return ResolveDevicePath(devicePath).host; }

std::u16string HostPathToDevice(const std::string& hostPath) {
  std::optional<std::string> root = DeviceRoot();
  if (!root || hostPath.empty()) return {};
  if (hostPath[0] != '/') return {};
  // The '/' after base keeps "/device2/a" from passing as below "/device". An empty string means
  // the base itself, nullopt a path outside it.
  auto below = [](const std::string& path, const std::string& base) -> std::optional<std::string> {
    if (path == base) return std::string();
    const std::string prefix = base.back() == '/' ? base : base + "/";
    if (path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
    return std::nullopt;
  };
  std::optional<std::string> rest = below(LexicalHostPath(hostPath), *root);
  if (!rest) {
    // The root or the path may be spelled through a symbolic link. realpath needs both to exist,
    // so a missing file can be mapped only by the textual comparison.
    char realRoot[PATH_MAX];
    char realPath[PATH_MAX];
    if (realpath(root->c_str(), realRoot) == nullptr || realpath(hostPath.c_str(), realPath) == nullptr) return {};
    rest = below(realPath, realRoot);
    if (!rest) return {};
  }
  std::u16string device = u"\\";
  for (char16_t c : ToUtf16(*rest)) device.push_back(c == u'/' ? u'\\' : c);
  while (device.size() > 1 && device.back() == u'\\') device.pop_back();
  return device;
}

std::string DeviceStateFolder() {
  std::optional<std::string> root = DeviceRoot();
  if (!root) return {};
  std::string folder = JoinHost(*root, ".device");
  // EEXIST counts as success, so later calls and a second process creating the folder at the same
  // moment both get the path.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return folder;
}

// "/Temp/a.txt" gives "/Temp", "/a.txt" gives "/" and "a.txt" gives ".", so the result is never
// empty.
std::string HostParent(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string HostLeaf(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

}  // namespace Platform
