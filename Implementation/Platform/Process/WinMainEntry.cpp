// main() of every device program (library OVWinMain): makes sure the program runs on
// a device, lists it on the device, and calls its WinMain with the program's instance
// and the whole command line. WinMain's result becomes the process's 32-bit exit code.
#include <string>
#include <vector>

#include "Files/PlatformFiles.h"
#include "Modules/PlatformModules.h"
#include "Process/CommandLine.h"
#include "Process/PlatformProcess.h"
#include "Process/ProcessList.h"

namespace {
constexpr int kShowCommand = 5;  // SW_SHOW: a program is started to be shown
}

int main(int argc, char** argv) {
  Platform::RequireDeviceRoot();
  Platform::Process::RegisterCurrentProcess();
  const std::u16string commandLine = Platform::Process::JoinArguments(argc, argv);
  std::vector<WCHAR> text(commandLine.begin(), commandLine.end());
  text.push_back(0);
  const int result = WinMain(GetModuleHandleW(nullptr), nullptr, text.data(), kShowCommand);
  ExitProcess(static_cast<UINT>(result));
}
