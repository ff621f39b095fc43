// Device console verbs for what the device's feedback hardware played: "feedback"
// lists the recorded beeps, vibrations, LED changes and sounds, oldest first, one per
// line as the record holds them; "feedback clear" empties the record.
#include <cstdio>
#include <string>
#include <vector>

#include "Console/ConsoleVerbs.h"
#include "Devices/DevicesHooks.h"

namespace Platform::Console {
namespace {

int List(const CConsole& console, const std::vector<std::string>&) {
  if (!console.RequireDevice()) return kFailed;
  const std::string text = Platform::Devices::ReadFeedbackRecordText();
  std::fputs(text.c_str(), stdout);
  if (text.empty()) std::fputs("No feedback recorded.\n", stderr);
  return kSucceeded;
}

int Clear(const CConsole& console, const std::vector<std::string>&) {
  if (!console.RequireDevice()) return kFailed;
  if (!Platform::Devices::ClearFeedbackRecord()) return Fail("cannot empty " + Platform::Devices::FeedbackRecordPath());
  return kSucceeded;
}

}  // namespace

void AddFeedbackVerbs(std::vector<CVerb>& verbs) {
  verbs.push_back(CVerb{"feedback", "", "list the recorded beeps, vibrations, LED changes and sounds", 0, 0, List});
  verbs.push_back(CVerb{"feedback clear", "", "empty the feedback record", 0, 0, Clear});
}

}  // namespace Platform::Console
