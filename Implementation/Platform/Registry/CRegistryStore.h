// The device's registry file shared by every process of the device.
//
// Read runs a function on the current registry; the copy in memory is re-read, under a
// shared lock, only when the file changed (another inode, size or modification time).
// The file the copy was read from stays open, so its inode cannot be reused by a later
// file while the copy is held. Modify takes the exclusive lock, re-reads a changed file,
// runs the function and, when it changed something, writes the whole registry to a new
// file in the same folder and renames it over the old one. A process therefore never
// loses another's write, and a reader sees the old file or the new one, never a mix.
//
// A file with lines that cannot be read is used without those lines; before it is first
// replaced, its text is kept beside it as registry.reg.bak and a message says so. A file
// of which no line can be read is not registry text at all: a message says so, it reads
// as an empty registry and changes fail with ERROR_REGISTRY_CORRUPT, so that whatever
// it holds is never replaced, until it is mended.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>

#include "Registry/CRegistryTree.h"

namespace Platform {

class CRegistryStore {
public:
  using Reader = std::function<LONG(const CRegistryTree&)>;
  // Sets *changed when it changed the tree; the tree must be left as it was on an error.
  using Writer = std::function<LONG(CRegistryTree&, bool* changed)>;

  static CRegistryStore& Instance();

  LONG Read(const Reader& reader);
  LONG Modify(const Writer& writer);

private:
  struct FileId {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    bool operator==(const FileId&) const = default;
  };

  CRegistryStore() = default;
  void Forget();
  bool UseCurrentDevice();
  LONG Refresh(bool takeSharedLock);
  LONG Load(int fd);
  LONG Save();
  void KeepUnreadableText();
  int LockFile();

  std::mutex m_mutex;  // one operation at a time in this process; the file lock orders processes
  std::string m_path;
  bool m_cached = false;
  FileId m_id;
  int m_heldFd = -1;
  CRegistryTree m_tree;
  std::string m_unreadableText;    // the text of a file with lines that could not be read
  bool m_notRegistryText = false;  // the file held no line that could be read
  int m_lockFd = -1;
  pid_t m_lockOwner = 0;
};

}  // namespace Platform
