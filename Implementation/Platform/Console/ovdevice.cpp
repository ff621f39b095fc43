// ovdevice, the device console: a command-line program for a person or a test standing
// at the virtual device. It finds the device from --device <folder> or
// ORVANE_DEVICE_ROOT, and the device image from --image <folder> or the folder
// device-image beside its own bin folder. The verbs come from the verb table.
#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Console/ConsoleVerbs.h"
#include "Files/PlatformFiles.h"
#include "Testing/TestingHooks.h"

namespace Platform::Console {

int Fail(const std::string& message) {
  std::fprintf(stderr, "ovdevice: %s\n", message.c_str());
  return kFailed;
}

bool CConsole::RequireDevice() const {
  if (DeviceRoot()) return true;
  Fail("no device: give --device <folder> or set ORVANE_DEVICE_ROOT (\"ovdevice init <folder>\" lays one out)");
  return false;
}

}  // namespace Platform::Console

namespace {

using namespace Platform::Console;

void PrintUsage(std::FILE* out, const std::vector<CVerb>& verbs) {
  std::fprintf(out,
               "Usage: ovdevice [--device <folder>] [--image <folder>] <verb> [arguments]\n"
               "\n"
               "The device console of the virtual device.\n"
               "  --device <folder>  the device root (default: ORVANE_DEVICE_ROOT)\n"
               "  --image <folder>   the device image for init (default: <build>/device-image)\n"
               "\n"
               "Verbs:\n");
  for (const CVerb& verb : verbs) {
    const std::string line = std::string(verb.name) + " " + verb.arguments;
    std::fprintf(out, "  %-48s %s\n", line.c_str(), verb.summary);
  }
}

// The number of leading arguments that spell the verb's name, or 0.
size_t Matches(const CVerb& verb, const std::vector<std::string>& words) {
  size_t count = 0;
  const char* name = verb.name;
  while (*name != 0) {
    const char* end = std::strchr(name, ' ');
    const size_t length = end != nullptr ? static_cast<size_t>(end - name) : std::strlen(name);
    if (count >= words.size() || words[count] != std::string(name, length)) return 0;
    ++count;
    name += length;
    while (*name == ' ') ++name;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<CVerb> verbs;
  AddDeviceVerbs(verbs);
  AddRegistryVerbs(verbs);
  AddProcessVerbs(verbs);
  AddInputVerbs(verbs);
  AddFeedbackVerbs(verbs);
  AddScannerVerbs(verbs);

  CConsole console;
  console.image = Platform::Testing::ImageBesideProgram();
  console.testImage = Platform::Testing::TestImageBesideProgram();
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (words.empty() && (word == "--help" || word == "-h" || word == "help")) {
      PrintUsage(stdout, verbs);
      return kSucceeded;
    }
    if (words.empty() && (word == "--device" || word == "--image")) {
      if (i + 1 >= argc) {
        Fail(word + " needs a folder");
        return kUsage;
      }
      std::error_code ignored;
      const std::string folder = std::filesystem::absolute(argv[++i], ignored).lexically_normal().string();
      if (word == "--device") {
        // Before any platform call: the platform reads the device root from here.
        setenv("ORVANE_DEVICE_ROOT", folder.c_str(), 1);
      } else {
        console.image = folder;
      }
      continue;
    }
    words.push_back(word);
  }
  if (words.empty()) {
    PrintUsage(stderr, verbs);
    return kUsage;
  }
  const CVerb* chosen = nullptr;
  size_t nameWords = 0;
  for (const CVerb& verb : verbs) {
    const size_t matched = Matches(verb, words);
    if (matched > nameWords) {
      chosen = &verb;
      nameWords = matched;
    }
  }
  if (chosen == nullptr) {
    // A group's first word alone ("reg") shows the usage of the group's verbs.
    bool group = false;
    for (const CVerb& verb : verbs) {
      const std::string name = verb.name;
      if (name.rfind(words[0] + " ", 0) == 0) {
        std::fprintf(stderr, "Usage: ovdevice %s %s\n", verb.name, verb.arguments);
        group = true;
      }
    }
    if (!group) Fail("unknown verb \"" + words[0] + "\"; \"ovdevice --help\" lists the verbs");
    return kUsage;
  }
  const std::vector<std::string> arguments(words.begin() + static_cast<std::ptrdiff_t>(nameWords), words.end());
  if (arguments.size() < chosen->minArguments || arguments.size() > chosen->maxArguments) {
    std::fprintf(stderr, "Usage: ovdevice %s %s\n", chosen->name, chosen->arguments);
    return kUsage;
  }
  return chosen->run(console, arguments);
}
