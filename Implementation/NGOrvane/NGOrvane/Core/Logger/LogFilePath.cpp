// Building the engine log's file paths from the LogPath and TempPath settings.
#include "LogFilePath.h"

#include <string>

#include "EngineUtilities.h"
#include "Files/PlatformFiles.h"
#include "Text/PlatformText.h"

namespace {

constexpr size_t kMaxFolderAndName = 127;  // folder plus file name stay below this

// The folder text without blanks around it, a doubled leading backslash or trailing
// backslashes (the first character is always kept).
std::u16string TrimFolder(const WCHAR* folder) {
  std::u16string text = folder != nullptr ? folder : u"";
  const size_t first = text.find_first_not_of(u' ');
  text.erase(0, first == std::u16string::npos ? text.size() : first);
  while (text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\') text.erase(0, 1);
  while (!text.empty() && text.back() == u' ') text.pop_back();
  while (text.size() > 1 && text.back() == u'\\') text.pop_back();
  return text;
}

// Creates, front to back, every folder that a backslash of the path ends (prefixes of
// one character, the root, excepted).
bool CreateFoldersOf(const std::u16string& path) {
  for (size_t slash = path.find(u'\\', 1); slash != std::u16string::npos; slash = path.find(u'\\', slash + 1)) {
    if (slash <= 1) continue;
    const std::u16string folder = path.substr(0, slash);
    if (!EnsureDirectory(folder.c_str())) return false;
  }
  return true;
}

void Fallback(const WCHAR* folder, const WCHAR* fileName, WCHAR (&path)[MAX_PATH]) {
  StringCchCopyW(path, MAX_PATH, folder);
  StringCchCatW(path, MAX_PATH, u"\\");
  StringCchCatW(path, MAX_PATH, fileName);
}

}  // namespace

bool BuildLogFilePath(const WCHAR* folder, const WCHAR* fileName, WCHAR (&path)[MAX_PATH]) {
  const std::u16string trimmed = TrimFolder(folder);
  const std::u16string name = fileName != nullptr ? fileName : u"";
  if (trimmed.empty() || trimmed.size() + name.size() >= kMaxFolderAndName) return false;
  std::u16string full = trimmed[0] == u'\\' ? trimmed : u"\\" + trimmed;
  if (full != u"\\") full += u'\\';
  full += name;
  if (!CreateFoldersOf(full)) return false;
  StringCchCopyW(path, MAX_PATH, full.c_str());
  return true;
}

void LogPathFile(const WCHAR* logPath, const WCHAR* fileName, WCHAR (&path)[MAX_PATH]) {
  if (!BuildLogFilePath(logPath, fileName, path)) Fallback(u"\\", fileName, path);
}

void TempPathFile(const WCHAR* tempPath, const WCHAR* fileName, WCHAR (&path)[MAX_PATH]) {
  if (!BuildLogFilePath(tempPath, fileName, path)) Fallback(u"\\Temp", fileName, path);
}
