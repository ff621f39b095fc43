// The logger service module: levels, the line form, opening, rotating and copying the
// log file, and the settings from the registry and the configuration.
#include "CLogger.h"

#include <bit>
#include <initializer_list>
#include <iterator>
#include <string>

#include "CCriticalSectionScope.h"
#include "CXmlNode.h"
#include "Files/PlatformFiles.h"
#include "LogFilePath.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"
#include "Time/PlatformTime.h"

// Writes levelled, time-stamped lines to a log file that is opened only when the first line needs
// it. Log filters by level and hands over to WriteLine, which opens the file, rotates it when it
// has grown too large and appends the line in one write. Init and SetConfig build the settings and
// bring the kept log in while the file is closed; Deinit and a change of settings close it and
// copy it out. Lock, settings and file handle are shared by all of these, and the private methods
// rely on the caller holding m_lock with m_settings set.
static_assert(std::endian::native == std::endian::little, "the log is written as UTF-16LE from memory");

namespace {

constexpr const WCHAR* kStartedLine = u"Logger: Started";
constexpr const WCHAR* kStoppedLine = u"Logger: Stopped";
constexpr const WCHAR* kChangeLine = u"Logger: Change Configuration";
constexpr WCHAR kByteOrderMark = 0xFEFF;
constexpr WCHAR kLineEnd[] = u"\r\n";
constexpr WCHAR kBlank[] = u" ";

// Indexed by level 1 to 4; padded to one width.
constexpr const WCHAR* kLevelPrefixes[] = {nullptr, u"Error  : ", u"Warning: ", u"Message: ", u"Data   : "};

// The common starting point of Init, SetConfig and GetConfigDefinition: values the registry does
// not give keep the defaults of LogSettings.
LogSettings DefaultAndRegistrySettings() {
  LogSettings settings;
  ReadLogRegistry(settings);
  return settings;
}

// A write that stores fewer bytes than asked counts as a failure, even when WriteFile itself
// reports success.
bool WriteUnits(HANDLE file, const WCHAR* units, size_t count) {
  DWORD written = 0;
  const DWORD bytes = static_cast<DWORD>(count * sizeof(WCHAR));
  return WriteFile(file, units, bytes, &written, nullptr) != FALSE && written == bytes;
}

bool Exists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

void AddIntChild(CXmlNode* element, const char* name, int32_t value) {
  CXmlNode* child = element->CreateHandle();
  if (child == nullptr) return;
  if (element->AddChild(child, name, nullptr)) child->SetValueInt(value);
  // The handle is given back whether or not the child could be added; the same pattern holds in
  // the two helpers below.
  element->ReleaseHandle(child);
}

void AddTextChild(CXmlNode* element, const char* name, const WCHAR* value) {
  CXmlNode* child = element->CreateHandle();
  if (child == nullptr) return;
  if (element->AddChild(child, name, nullptr)) child->SetValueW(value);
  element->ReleaseHandle(child);
}

// A definition child with its attributes in order; texts given as UTF-16 go through
// SetAttributeW.
struct DefinitionAttribute {
  const char* name;
  const char* text;   // or null
  const WCHAR* wide;  // or null
  int32_t number;     // when both are null
};

// The first source that is set decides the value: text, then wide, then number. A number is
// therefore given with both pointers null.
void AddDefinition(CXmlNode* element, const char* name, std::initializer_list<DefinitionAttribute> attributes) {
  CXmlNode* child = element->CreateHandle();
  if (child == nullptr) return;
  if (element->AddChild(child, name, nullptr)) {
    for (const DefinitionAttribute& attribute : attributes) {
      if (attribute.text != nullptr)
        child->SetAttribute(attribute.name, attribute.text, 1);
      else if (attribute.wide != nullptr)
        child->SetAttributeW(attribute.name, attribute.wide, 1);
      else
        child->SetAttributeInt(attribute.name, attribute.number, 1);
    }
  }
  element->ReleaseHandle(child);
}

}  // namespace

// The lock exists from construction on, so Log can be called before Init and is refused with 1.
CLogger::CLogger() { InitializeCriticalSection(&m_lock); }

// The inner block leaves the lock before it is deleted. Without a Deinit the file is only closed
// here: no closing line is written and nothing is copied out.
CLogger::~CLogger() {
  {
    CCriticalSectionScope hold(m_lock);
    if (m_settings) CloseFile();
  }
  DeleteCriticalSection(&m_lock);
}

uint32_t CLogger::Init(uint32_t) {
  CCriticalSectionScope hold(m_lock);
  if (m_settings) CloseFile();  // a second Init starts afresh without losing the open file
  m_settings = std::make_unique<LogSettings>(DefaultAndRegistrySettings());
  CopyLogIn();
  m_configured = false;
  return 0;
}

// The order matters: the closing line needs the open file, the copy needs the file closed, and
// CopyLogOut reads its folders from m_settings, which is therefore dropped last. The closing line
// bypasses Log and so appears at any LogLevel.
uint32_t CLogger::Deinit() {
  CCriticalSectionScope hold(m_lock);
  if (m_settings) {
    WriteLine(u"", kStoppedLine, true);
    CloseFile();
    CopyLogOut();
    m_settings.reset();
  }
  m_configured = false;
  return 0;
}

const WCHAR* CLogger::GetName() { return u"NGOrvane Logger"; }

uint32_t CLogger::GetVersion() { return OrvaneModuleVersion; }

uint32_t CLogger::GetType() { return KindLogger; }

uint32_t CLogger::Execute(uint32_t argument, const void* data) {
  return Log(argument, static_cast<const WCHAR*>(data));
}

uint32_t CLogger::Log(uint32_t level, const WCHAR* text) {
  CCriticalSectionScope hold(m_lock);
  // The range check comes before level is used as an index into kLevelPrefixes. The comparison is
  // made in 64 bits because LogLevel is signed: a LogLevel of -1 refuses level 1, where an
  // unsigned comparison would let it through.
  if (!m_settings || level < LogError || level > LogData || static_cast<int64_t>(level) > m_settings->LogLevel)
    return 1;
  return WriteLine(kLevelPrefixes[level], text != nullptr ? text : u"", true);
}

// settings.File has three states: null means not opened yet, INVALID_HANDLE_VALUE means opening
// failed, and anything else is the open file. Only null leads to an attempt to open, so after a
// failure each line answers 1 without trying again until the settings are replaced.
uint32_t CLogger::WriteLine(std::u16string_view prefix, std::u16string_view text, bool mayRotate) {
  LogSettings& settings = *m_settings;
  if (settings.File == nullptr) OpenFile();
  // The size is tested before the line is added, so a file may pass LogSize by its last line. With
  // LogSize 300, a file of 298 bytes still takes a 74-byte line and reaches 372; the line after
  // that rotates.
  if (mayRotate && settings.File != INVALID_HANDLE_VALUE && GetFileSize(settings.File, nullptr) > settings.LogSize) {
    // The file was opened without delete sharing, so Rotate could not remove it while this handle
    // is open.
    CloseFile();
    Rotate();
    OpenFile();
  }
  if (settings.File == nullptr || settings.File == INVALID_HANDLE_VALUE) return 1;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The stamp takes 19 characters and a terminator, as in "2020/31/12 23:59:59".
  WCHAR stamp[32];
  // Year, day, month: the date reads year/day/month.
  StringCchPrintfW(stamp, std::size(stamp), u"%04d/%02d/%02d %02d:%02d:%02d", now.wYear, now.wDay, now.wMonth,
                   now.wHour, now.wMinute, now.wSecond);
  // The whole line in one write: a process killed at any moment leaves whole lines.
  const std::u16string_view time(stamp, static_cast<size_t>(lstrlenW(stamp)));
  std::u16string line;
  line.reserve(time.size() + 1 + prefix.size() + text.size() + 2);
  line.append(time).append(kBlank).append(prefix).append(text).append(kLineEnd);
  return WriteUnits(settings.File, line.data(), line.size()) ? 0 : 1;
}

// Appends to an existing log, or starts an empty one with the byte-order mark. It calls WriteLine,
// which called it, but File is set by then, so the start line does not open the file again.
void CLogger::OpenFile() {
  LogSettings& settings = *m_settings;
  WCHAR path[MAX_PATH];
  TempPathFile(settings.TempPath, kLogFileName, path);
  settings.File = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (settings.File == nullptr) settings.File = INVALID_HANDLE_VALUE;
  if (settings.File == INVALID_HANDLE_VALUE) return;
  if (GetFileSize(settings.File, nullptr) == 0) {
    WriteUnits(settings.File, &kByteOrderMark, 1);
  } else {
    SetFilePointer(settings.File, 0, nullptr, FILE_END);
  }
  // The reopening after a rotation must not rotate again, whatever LogSize is.
  WriteLine(u"", kStartedLine, false);
}

void CLogger::CloseFile() {
  LogSettings& settings = *m_settings;
  if (settings.File != nullptr && settings.File != INVALID_HANDLE_VALUE) CloseHandle(settings.File);
  settings.File = nullptr;
}

// Keeps one older generation: the copy overwrites an earlier backup. When the copy fails the log
// stays in place, and OpenFile goes on at its end.
void CLogger::Rotate() {
  WCHAR log[MAX_PATH];
  WCHAR backup[MAX_PATH];
  TempPathFile(m_settings->TempPath, kLogFileName, log);
  TempPathFile(m_settings->TempPath, kLogBackupFileName, backup);
  if (!Exists(log)) return;
  // The log is removed only once its copy is whole, so a failed copy loses no lines.
  if (CopyFileW(log, backup, FALSE)) DeleteFileW(log);
}

// The new settings are read without the lock, so logging threads do not wait for the registry.
// That is why m_settings is checked again afterwards. m_configured is set even when the values
// turn out to be the same.
uint32_t CLogger::SetConfig(CXmlNode* element) {
  {
    CCriticalSectionScope hold(m_lock);
    if (!m_settings) return 1;
    m_configured = element != nullptr;
  }
  auto fresh = std::make_unique<LogSettings>(DefaultAndRegistrySettings());
  ReadLogElement(*fresh, element);
  CCriticalSectionScope hold(m_lock);
  if (!m_settings) return 1;  // Deinit came in between
  if (SameLogSettings(*m_settings, *fresh)) return 0;
  // Log enters m_lock a second time, which a critical section allows its owning thread. The line
  // is judged by the old LogLevel and goes to the old file.
  Log(LogMessage, kChangeLine);
  CloseFile();
  CopyLogOut();
  // Copying out needs the old folders and copying in the new ones, so the exchange sits between
  // them. The fresh settings have no file open yet; the next line opens it.
  m_settings = std::move(fresh);
  CopyLogIn();
  return 0;
}

uint32_t CLogger::GetConfig(CXmlNode* element) {
  CCriticalSectionScope hold(m_lock);
  if (element == nullptr || !m_settings || !m_configured) return 1;
  element->SetName("Log");
  AddIntChild(element, "LogSize", static_cast<int32_t>(m_settings->LogSize));
  AddTextChild(element, "LogPath", m_settings->LogPath);
  AddTextChild(element, "TempPath", m_settings->TempPath);
  AddIntChild(element, "LogLevel", m_settings->LogLevel);
  return 0;
}

// Works from freshly read settings and not from m_settings, so it needs neither Init nor the lock,
// and the defaults it reports do not follow SetConfig.
uint32_t CLogger::GetConfigDefinition(CXmlNode* element) {
  if (element == nullptr) return 0;
  const LogSettings settings = DefaultAndRegistrySettings();
  element->RemoveAllChildren();
  element->SetName("Log");
  AddDefinition(element, "LogSize",
                {{"type", "integer", nullptr, 0},
                 {"min", nullptr, nullptr, 10000},
                 {"max", nullptr, nullptr, 1000000},
                 {"default", nullptr, nullptr, static_cast<int32_t>(settings.LogSize)}});
  AddDefinition(
      element, "LogPath",
      {{"type", "file", nullptr, 0}, {"filetype", "txt", nullptr, 0}, {"default", nullptr, settings.LogPath, 0}});
  AddDefinition(element, "TempPath", {{"value", "folder", nullptr, 0}, {"default", nullptr, settings.TempPath, 0}});
  AddDefinition(element, "LogLevel",
                {{"type", "integer", nullptr, 0},
                 {"min", nullptr, nullptr, 1},
                 {"max", nullptr, nullptr, 4},
                 {"default", nullptr, nullptr, settings.LogLevel}});
  return 0;
}
