// Command-line text between CreateProcessW and a program's WinMain.
#pragma once

#include <string>
#include <string_view>

namespace Platform::Process {

// The command line of a program started with arguments argv[1..argc-1]: the
// arguments joined with single blanks (CreateProcessW passes its text as one argument).
std::u16string JoinArguments(int argc, const char* const* argv);

// A command line split into its first token (quoted with '"', or up to the first blank
// or tab; the quotes are not part of it) and the rest after the blanks that follow it.
struct ProgramAndArguments {
  std::u16string program;
  std::u16string arguments;
};
ProgramAndArguments SplitProgram(std::u16string_view commandLine);

}  // namespace Platform::Process
