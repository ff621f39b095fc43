// The logger's copies between the working folder (TempPath) and the keeping folder
// (LogPath). Copying out replaces the kept files with the working ones. Copying in
// brings the kept log back without losing a line of the working log: that one may be
// newer than the kept copy, when a run ended without a stop (killed) and never copied
// it out.
#include <string>

#include "CLogger.h"
#include "Files/PlatformFiles.h"
#include "LogFilePath.h"
#include "Text/PlatformText.h"

namespace {

bool Exists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// The whole file, or false when it cannot be read.
bool ReadBytes(const WCHAR* path, std::string& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  bool read = size != INVALID_FILE_SIZE && high == 0;
  if (read) {
    bytes.assign(size, '\0');
    size_t done = 0;
    while (read && done < bytes.size()) {
      DWORD got = 0;
      read = ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr) != FALSE;
      if (got == 0) break;
      done += got;
    }
    bytes.resize(done);
  }
  CloseHandle(file);
  return read;
}

// The length of the working log's beginning that the kept log holds as whole lines:
// up to the end of the last line end (CR LF in UTF-16LE) the two have in common, or
// the byte-order mark when no whole line is shared.
size_t SharedWholeLines(const std::string& kept, const std::string& working) {
  size_t common = 0;
  while (common < kept.size() && common < working.size() && kept[common] == working[common]) ++common;
  static constexpr char kLineEnd[] = {'\r', '\0', '\n', '\0'};
  for (size_t end = common & ~size_t{1}; end >= 2 + sizeof kLineEnd; end -= 2) {
    if (working.compare(end - sizeof kLineEnd, sizeof kLineEnd, kLineEnd, sizeof kLineEnd) == 0) return end;
  }
  return common >= 2 ? 2 : 0;
}

}  // namespace

// The working log afterwards holds every line of both: the kept copy replaces it when it
// already holds all of it (a stop or a change copied it out), the working log stays when
// it begins with the whole kept copy (a run went on after that copy), and otherwise the
// working lines that the kept copy lacks follow the kept ones.
void CLogger::CopyLogIn() {
  WCHAR kept[MAX_PATH];
  WCHAR working[MAX_PATH];
  LogPathFile(m_settings->LogPath, kLogFileName, kept);
  TempPathFile(m_settings->TempPath, kLogFileName, working);
  if (lstrcmpiW(kept, working) == 0 || !Exists(kept)) return;
  if (!Exists(working)) {
    CopyFileW(kept, working, FALSE);
    return;
  }
  std::string keptBytes;
  std::string workingBytes;
  if (!ReadBytes(kept, keptBytes) || !ReadBytes(working, workingBytes)) return;  // leaves the working log
  if (workingBytes.compare(0, keptBytes.size(), keptBytes) == 0) return;
  std::string merged = std::move(keptBytes);
  if (merged.compare(0, workingBytes.size(), workingBytes) != 0)
    merged.append(workingBytes, SharedWholeLines(merged, workingBytes));
  Platform::WriteWholeFile(working, merged.data(), merged.size());
}

void CLogger::CopyLogOut() {
  const WCHAR* names[] = {kLogFileName, kLogBackupFileName};
  for (const WCHAR* name : names) {
    WCHAR kept[MAX_PATH];
    WCHAR working[MAX_PATH];
    LogPathFile(m_settings->LogPath, name, kept);
    TempPathFile(m_settings->TempPath, name, working);
    // CopyFileW writes the copy whole or not at all: a kill never leaves half a kept log.
    if (lstrcmpiW(kept, working) != 0 && Exists(working)) CopyFileW(working, kept, FALSE);
  }
}
