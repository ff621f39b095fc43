// Joining a program's arguments into its command line, and taking the program name
// off the front of a command line.
#include "Process/CommandLine.h"

#include "Text/PlatformText.h"

namespace Platform::Process {
namespace {

// Builds and splits command-line text, with blanks and tabs as the separators when splitting.
// JoinArguments adds no quotes, and SplitProgram strips them from the program name only, leaving
// the arguments as written.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::u16string JoinArguments(int argc, const char* const* argv) {
  std::u16string line;
  // Starts at 1 because argv[0] is the program itself.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line.push_back(u' ');
    line += ToUtf16(argv[i]);
  }
  return line;
}

ProgramAndArguments SplitProgram(std::u16string_view commandLine) {
  ProgramAndArguments result;
  size_t at = 0;
  while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
  if (at < commandLine.size() && commandLine[at] == u'"') {
    // For "\A B.exe" /x in quotes as shown, the program is \A B.exe and the arguments are /x.
    // Without a closing quote the rest of the line is the program.
    const size_t close = commandLine.find(u'"', at + 1);
    const size_t end = close == std::u16string_view::npos ? commandLine.size() : close;
    result.program = std::u16string(commandLine.substr(at + 1, end - at - 1));
    at = close == std::u16string_view::npos ? end : close + 1;
  } else {
    const size_t start = at;
    while (at < commandLine.size() && !IsBlank(commandLine[at])) ++at;
    result.program = std::u16string(commandLine.substr(start, at - start));
  }
  while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
  result.arguments = std::u16string(commandLine.substr(at));
  return result;
}

}  // namespace Platform::Process
