// Temporary files of whole-file writers: their names and the removal of those whose
// writer has ended (see AtomicTemporaries.h).
#include "Files/AtomicTemporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "Process/ProcessHooks.h"

namespace Platform {
namespace {

constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kUniqueLength = 6;  // the characters mkostemps fills in
// A long target name is shortened in its temporaries' names, so that they fit in a
// folder entry: 200 + the writer's numbers + the rest stays below 255 bytes.
constexpr size_t kLeafLength = 200;

std::string ShortLeaf(const std::string& leaf) { return leaf.substr(0, kLeafLength); }

bool IsAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads decimal digits up to the next '.', which it passes.
bool ReadNumber(std::string_view* text, uint64_t* value) {
  size_t i = 0;
  uint64_t n = 0;
  for (; i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9'; ++i) {
    if (i >= 19) return false;
    n = n * 10 + static_cast<uint64_t>((*text)[i] - '0');
  }
  if (i == 0 || i >= text->size() || (*text)[i] != '.') return false;
  text->remove_prefix(i + 1);
  *value = n;
  return true;
}

// The writer of a temporary named "<pid>.<start>.XXXXXX.tmp" after the target's part.
bool ParseWriter(std::string_view rest, uint32_t* pid, uint64_t* startTime) {
  uint64_t number = 0;
  if (!ReadNumber(&rest, &number) || number == 0 || number > UINT32_MAX) return false;
  *pid = static_cast<uint32_t>(number);
  if (!ReadNumber(&rest, startTime)) return false;
  if (rest.size() != kUniqueLength + kSuffix.size() || rest.substr(kUniqueLength) != kSuffix) return false;
  for (size_t i = 0; i < kUniqueLength; ++i) {
    if (!IsAlphanumeric(rest[i])) return false;
  }
  return true;
}

}  // namespace

std::string AtomicTemporaryPattern(const std::string& folder, const std::string& leaf) {
  return folder + "/." + ShortLeaf(leaf) + "." + std::to_string(OwnProcessId()) + "." +
         std::to_string(OwnProcessStartTime()) + "." + std::string(kUniqueLength, 'X') + std::string(kSuffix);
}

void RemoveStaleTemporaries(const std::string& folder, const std::string& leaf) {
  const std::string prefix = "." + ShortLeaf(leaf) + ".";
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return;
  DIR* entries = fdopendir(folderFd);
  if (entries == nullptr) {
    close(folderFd);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name(entry->d_name);
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    uint32_t pid = 0;
    uint64_t startTime = 0;
    if (!ParseWriter(name.substr(prefix.size()), &pid, &startTime)) continue;
    if (ProcessAlive(pid, startTime)) continue;
    unlinkat(folderFd, entry->d_name, 0);  // another writer may have removed it already
  }
  closedir(entries);  // closes folderFd too
}

}  // namespace Platform
