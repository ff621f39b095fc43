// PlaySoundW of the virtual device: checks that the file is a RIFF WAVE file, works out
// how long it plays and records the sound in the device's feedback record. What a file
// was found to be is kept while the file and its folder stay unchanged.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Devices/DevicesHooks.h"
#include "Devices/PlatformDevices.h"
#include "Files/PlatformFiles.h"
#include "Kernel/PlatformKernel.h"
#include "Registry/PlatformRegistry.h"  // ERROR_INVALID_DATA
#include "Text/PlatformText.h"

namespace {

constexpr size_t kHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kMaxChunks = 64;  // a wave file's data chunk comes early

uint32_t Le32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

struct WaveInfo {
  bool valid = false;
  std::optional<uint64_t> durationMs;  // known when the format and the data chunk were found
};

class CHostFile {
public:
  explicit CHostFile(const std::string& path) : m_file(path.empty() ? nullptr : std::fopen(path.c_str(), "rb")) {}
  ~CHostFile() {
    if (m_file != nullptr) std::fclose(m_file);
  }
  CHostFile(const CHostFile&) = delete;
  CHostFile& operator=(const CHostFile&) = delete;
  std::FILE* Get() const { return m_file; }

private:
  std::FILE* m_file;
};

// Walks the RIFF chunks: "fmt " gives the bytes per second, "data" the length.
WaveInfo ReadWave(std::FILE* file) {
  WaveInfo info;
  unsigned char header[kHeaderBytes];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) return info;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return info;
  info.valid = true;
  uint32_t bytesPerSecond = 0;
  for (size_t i = 0; i < kMaxChunks; ++i) {
    unsigned char chunk[kChunkHeaderBytes];
    if (std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk) break;
    const uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      unsigned char format[16];
      if (std::fread(format, 1, sizeof format, file) != sizeof format) break;
      bytesPerSecond = Le32(format + 8);
      if (std::fseek(file, static_cast<long>(size - 16 + (size & 1u)), SEEK_CUR) != 0) break;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (bytesPerSecond != 0) info.durationMs = uint64_t{size} * 1000u / bytesPerSecond;
      break;
    } else if (std::fseek(file, static_cast<long>(size + (size & 1u)), SEEK_CUR) != 0) {
      break;
    }
  }
  return info;
}

// A file's identity, length and times: a file written or replaced gets another one.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  explicit FileStamp(const struct stat& st)
      : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim), changed(st.st_ctim) {}
  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size && Same(modified, other.modified) &&
           Same(changed, other.changed);
  }
  static bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
};

std::optional<FileStamp> StampOf(const std::string& hostPath) {
  struct stat st {};
  if (stat(hostPath.c_str(), &st) != 0) return std::nullopt;
  return FileStamp(st);
}

std::string FolderOf(const std::string& hostPath) { return hostPath.substr(0, hostPath.rfind('/')); }

// The sound files played so far in this process. An entry holds while the file has
// the same stamp and its folder too (a folder stamp catches names that came or went,
// which can change how the device path's case matches), so a file written or replaced
// is read again; a feedback sound played for every label is otherwise read once.
class CWaveCache {
public:
  // The wave information of a device path; ERROR_FILE_NOT_FOUND when it cannot be read.
  std::optional<WaveInfo> Find(LPCWSTR sound, DWORD* error) {
    const std::optional<std::string> root = Platform::DeviceRoot();
    const std::string key = (root ? *root : std::string()) + '|' + Platform::ToUtf8(sound);
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_entries.find(key);
    if (found != m_entries.end() && StampOf(found->second.host) == found->second.file &&
        StampOf(FolderOf(found->second.host)) == found->second.folder)
      return found->second.info;
    if (found != m_entries.end()) m_entries.erase(found);

    const std::string host = Platform::DevicePathToHost(sound);
    const std::optional<FileStamp> folder = StampOf(FolderOf(host));  // before the file: a later change shows
    const CHostFile file(host);
    struct stat st {};
    if (file.Get() == nullptr || fstat(fileno(file.Get()), &st) != 0) {
      *error = ERROR_FILE_NOT_FOUND;
      return std::nullopt;
    }
    const WaveInfo info = ReadWave(file.Get());
    if (folder) {
      if (m_entries.size() >= kMaxEntries) m_entries.clear();
      m_entries.insert_or_assign(key, Entry{host, FileStamp(st), *folder, info});
    }
    return info;
  }

private:
  static constexpr size_t kMaxEntries = 64;
  struct Entry {
    std::string host;
    FileStamp file;
    FileStamp folder;
    WaveInfo info;
  };
  std::mutex m_lock;
  std::map<std::string, Entry> m_entries;
};

CWaveCache& WaveCache() {
  static CWaveCache* const cache = new CWaveCache;  // never destroyed: sounds may play while the process exits
  return *cache;
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

}  // namespace

extern "C" BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
  Platform::Devices::StartLedDriver();
  if (sound == nullptr) return TRUE;  // nothing plays, so nothing stops
  if ((flags & SND_FILENAME) == 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  DWORD error = ERROR_SUCCESS;
  const std::optional<WaveInfo> found = WaveCache().Find(sound, &error);
  if (!found) {
    SetLastError(error);
    return FALSE;
  }
  const WaveInfo& wave = *found;
  if (!wave.valid) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const std::string path = Platform::ToUtf8(sound);
  if (wave.durationMs) {
    Platform::Devices::RecordFeedback(
        "sound", {{"duration", std::to_string(*wave.durationMs)}, {"flags", Hex(flags)}, {"file", path}});
  } else {
    Platform::Devices::RecordFeedback("sound", {{"flags", Hex(flags)}, {"file", path}});
  }
  if ((flags & SND_ASYNC) == 0 && wave.durationMs) Sleep(static_cast<DWORD>(*wave.durationMs));
  return TRUE;
}
