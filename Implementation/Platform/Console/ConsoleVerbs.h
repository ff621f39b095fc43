// The device console's verb table. Each group of verbs lives in a file of its own
// (ConsoleDeviceVerbs.cpp, ConsoleRegistryVerbs.cpp, ConsoleProcessVerbs.cpp, ...) and
// adds its rows with an Add...Verbs function that ovdevice.cpp calls; a new group is a
// new file and one line there.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace Platform::Console {

// Exit codes of the console.
constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// What a verb works with.
struct CConsole {
  std::string image;      // the device image folder
  std::string testImage;  // its test overlay
  // The device root for verbs that act on a device: from --device or ORVANE_DEVICE_ROOT.
  // Prints an error and answers false when there is none.
  bool RequireDevice() const;
};

// A verb. Its name may be several words ("reg get"); arguments are what follows them.
struct CVerb {
  const char* name;
  const char* arguments;  // for the usage text, e.g. "<key> <value>"
  const char* summary;
  size_t minArguments;
  size_t maxArguments;  // SIZE_MAX: any number
  int (*run)(const CConsole& console, const std::vector<std::string>& arguments);
};

void AddDeviceVerbs(std::vector<CVerb>& verbs);
void AddRegistryVerbs(std::vector<CVerb>& verbs);
void AddProcessVerbs(std::vector<CVerb>& verbs);
void AddInputVerbs(std::vector<CVerb>& verbs);
void AddFeedbackVerbs(std::vector<CVerb>& verbs);
void AddScannerVerbs(std::vector<CVerb>& verbs);

// "ovdevice: <message>" on standard error; returns kFailed.
int Fail(const std::string& message);

}  // namespace Platform::Console
