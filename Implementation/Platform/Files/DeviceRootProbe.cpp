// A small program for the tests: prints the device root it finds ("find"), or asks for
// one the way the system's programs do ("require"), which ends the program without one.
#include <cstdio>
#include <cstring>

#include "Files/PlatformFiles.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "require") == 0) {
    std::printf("%s", Platform::RequireDeviceRoot().c_str());
    return 0;
  }
  std::optional<std::string> root = Platform::DeviceRoot();
  std::printf("%s", root ? root->c_str() : "<none>");
  return 0;
}
