// OVProcTest.exe, a device program for the process and module tests. The first word of
// its command line says what it does:
//   exit <n>              returns n from WinMain
//   exitprocess <n>       ExitProcess(n)
//   terminate <n>         TerminateProcess(GetCurrentProcess(), n)
//   signal <n>            raises signal n
//   sleep <ms>            sleeps, then returns 0
//   load <name> <export>  LoadLibraryW(name) and GetProcAddressW(export); returns what
//                         the export returns (1000 + error, 2000 + error on failure) and
//                         writes the library's GetModuleFileNameW to the report file
//   path                  writes GetModuleFileNameW(nullptr) to the report file
//   anything else         writes the whole command line to the report file, returns 0
// The report file is \Temp\OVProcTest-<pid>.txt, UTF-16 without terminator.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Files/PlatformFiles.h"
#include "Kernel/PlatformKernel.h"
#include "Modules/PlatformModules.h"
#include "Process/PlatformProcess.h"
#include "Text/PlatformText.h"

namespace {

std::u16string Word(const std::u16string& line, size_t index) {
  size_t start = 0;
  for (size_t i = 0;; ++i) {
    while (start < line.size() && line[start] == u' ') ++start;
    size_t end = line.find(u' ', start);
    if (end == std::u16string::npos) end = line.size();
    if (i == index) return line.substr(start, end - start);
    if (end == line.size()) return {};
    start = end;
  }
}

DWORD Number(const std::u16string& text) {
  return static_cast<DWORD>(std::strtoul(Platform::ToUtf8(text).c_str(), nullptr, 0));
}

void Report(const std::u16string& text) {
  const std::u16string path = u"\\Temp\\OVProcTest-" + Platform::ToUtf16(std::to_string(getpid())) + u".txt";
  Platform::WriteWholeFile(path.c_str(), text.data(), text.size() * sizeof(char16_t));
}

std::u16string ModulePath(HMODULE module) {
  WCHAR buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
  return std::u16string(buffer, length < MAX_PATH ? length : 0);
}

int Load(const std::u16string& name, const std::u16string& entry) {
  HMODULE library = LoadLibraryW(name.c_str());
  if (library == nullptr) return 1000 + static_cast<int>(GetLastError());
  Report(ModulePath(library));
  using Entry = int (*)();
  const Entry function = reinterpret_cast<Entry>(GetProcAddressW(library, entry.c_str()));
  const int result = function != nullptr ? function() : 2000 + static_cast<int>(GetLastError());
  FreeLibrary(library);
  return result;
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  const std::u16string line = commandLine;
  const std::u16string verb = Word(line, 0);
  if (verb == u"exit") return static_cast<int>(Number(Word(line, 1)));
  if (verb == u"exitprocess") ExitProcess(Number(Word(line, 1)));
  if (verb == u"terminate") TerminateProcess(GetCurrentProcess(), Number(Word(line, 1)));
  if (verb == u"signal") raise(static_cast<int>(Number(Word(line, 1))));
  if (verb == u"sleep") {
    Sleep(Number(Word(line, 1)));
    return 0;
  }
  if (verb == u"load") return Load(Word(line, 1), Word(line, 2));
  if (verb == u"path") {
    Report(ModulePath(nullptr));
    return 0;
  }
  Report(line);
  return 0;
}
