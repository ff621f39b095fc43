// The device's feedback record: appending events under an exclusive file lock and
// reading them back (format in DevicesHooks.h).
#include "Devices/DevicesHooks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "Files/PlatformFiles.h"
#include "Time/PlatformTime.h"

namespace Platform::Devices {
namespace {

constexpr const char* kFileField = "file";

// An open descriptor of the record holding a flock; closed (and unlocked) on scope exit.
class CLockedRecord {
public:
  CLockedRecord(const std::string& path, int flags, int lockMode) {
    if (path.empty()) return;
    m_fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) return;
    while (flock(m_fd, lockMode) != 0) {
      if (errno != EINTR) {
        close(m_fd);
        m_fd = -1;
        return;
      }
    }
  }
  ~CLockedRecord() {
    if (m_fd >= 0) close(m_fd);  // releases the lock
  }
  CLockedRecord(const CLockedRecord&) = delete;
  CLockedRecord& operator=(const CLockedRecord&) = delete;

  int Fd() const { return m_fd; }

private:
  int m_fd = -1;
};

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

bool LockExclusive(int fd) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The record as this process appends to it: opened once and kept open, so an event
// costs one lock, one write and one unlock. It is opened again in a child after a
// fork, for another device root, and when the file was removed under it.
class CRecordAppender {
public:
  bool Append(const std::string& path, const std::string& line) {
    std::lock_guard<std::mutex> hold(m_lock);  // the file lock is the process's, not the thread's
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!Open(path)) return false;
      if (!LockExclusive(m_fd)) {
        Close();
        return false;
      }
      struct stat st {};
      if (fstat(m_fd, &st) == 0 && st.st_nlink > 0) {
        const bool written = WriteAll(m_fd, line);
        flock(m_fd, LOCK_UN);
        return written;
      }
      Close();  // removed while it was open: the next attempt makes it again
    }
    return false;
  }

private:
  bool Open(const std::string& path) {
    const pid_t pid = getpid();
    if (m_fd >= 0 && m_pid == pid && m_path == path) return true;
    if (m_fd >= 0) Close();
    m_fd = OpenForAppend(path);
    if (m_fd < 0 && errno == ENOENT) {
      const std::string folder = path.substr(0, path.rfind('/'));
      mkdir(folder.c_str(), 0700);  // exists on every device; made again when it was removed
      m_fd = OpenForAppend(path);
    }
    if (m_fd < 0) return false;
    m_pid = pid;
    m_path = path;
    return true;
  }

  static int OpenForAppend(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  }

  void Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_path.clear();
  }

  std::mutex m_lock;
  std::string m_path;
  int m_fd = -1;
  pid_t m_pid = 0;
};

// A value never carries a line break, and only the file keeps its blanks.
std::string Clean(const std::string& value, bool keepBlanks) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (c == '\n' || c == '\r')
      out.push_back(' ');
    else if (c == ' ' && !keepBlanks)
      out.push_back('_');
    else
      out.push_back(c);
  }
  return out;
}

bool ParseLine(const std::string& line, FeedbackEvent& event) {
  std::istringstream words(line);
  std::string when;
  if (!(words >> when >> event.what)) return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(when.c_str(), &end, 10);
  if (end == when.c_str() || *end != 0) return false;
  event.when = static_cast<DWORD>(value);
  std::string word;
  while (words >> word) {
    const size_t equals = word.find('=');
    if (equals == std::string::npos) continue;
    std::string name = word.substr(0, equals);
    std::string text = word.substr(equals + 1);
    if (name == kFileField) {
      std::string rest;
      std::getline(words, rest);
      text += rest;
      event.fields.emplace_back(std::move(name), std::move(text));
      break;
    }
    event.fields.emplace_back(std::move(name), std::move(text));
  }
  return true;
}

}  // namespace

std::string FeedbackEvent::Field(const std::string& name) const {
  for (const auto& field : fields)
    if (field.first == name) return field.second;
  return "";
}

std::string FeedbackRecordPath() {
  const std::optional<std::string> root = DeviceRoot();
  return root ? *root + "/.device/feedback.log" : std::string();
}

BOOL RecordFeedback(const char* what, std::initializer_list<FeedbackField> fields) {
  const std::string path = FeedbackRecordPath();
  if (path.empty() || what == nullptr) return FALSE;
  std::string line =
      std::to_string(GetTickCount()) + " " + Clean(what, false) + " pid=" + std::to_string(static_cast<long>(getpid()));
  const FeedbackField* file = nullptr;
  for (const FeedbackField& field : fields) {
    if (std::string(field.name) == kFileField) {
      file = &field;
      continue;
    }
    line += std::string(" ") + field.name + "=" + Clean(field.value, false);
  }
  if (file != nullptr) line += std::string(" ") + kFileField + "=" + Clean(file->value, true);
  line += "\n";
  // One per process, never destroyed: threads may still record while the process exits.
  static CRecordAppender* const appender = new CRecordAppender;
  return appender->Append(path, line) ? TRUE : FALSE;
}

std::string ReadFeedbackRecordText() {
  CLockedRecord record(FeedbackRecordPath(), O_RDONLY, LOCK_SH);
  std::string text;
  if (record.Fd() < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(record.Fd(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

std::vector<FeedbackEvent> ReadFeedbackRecord() {
  std::vector<FeedbackEvent> events;
  std::istringstream lines(ReadFeedbackRecordText());
  std::string line;
  while (std::getline(lines, line)) {
    FeedbackEvent event;
    if (ParseLine(line, event)) events.push_back(std::move(event));
  }
  return events;
}

BOOL ClearFeedbackRecord() {
  const std::string path = FeedbackRecordPath();
  if (path.empty()) return FALSE;
  CLockedRecord record(path, O_WRONLY | O_CREAT, LOCK_EX);
  if (record.Fd() < 0) return FALSE;
  return ftruncate(record.Fd(), 0) == 0 ? TRUE : FALSE;
}

}  // namespace Platform::Devices
