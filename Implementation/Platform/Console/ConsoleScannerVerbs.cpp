// Device console verbs for the scanners and the scan trigger: "scan" scans labels on a
// scanner (each label is one read of the scanner driver library), "trigger press" and
// "trigger release" pull the trigger, "scanner list|add|remove|return|fail" show and
// change the device's scanners.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Console/ConsoleVerbs.h"
#include "DeviceInfo/PlatformTrigger.h"
#include "Scanner/PlatformScanner.h"
#include "Text/PlatformText.h"

namespace Platform::Console {
namespace {

using Platform::Scanner::ScannerLabel;
using Platform::Scanner::ScannerSetup;

// A 32-bit number written in decimal or as 0x... hexadecimal.
bool ParseNumber(const std::string& text, DWORD* value) {
  // strtoull would wrap "-1" to a huge number and take empty text as 0, so both are refused first.
  // *value is written only on success.
  if (text.empty() || text[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long number = std::strtoull(text.c_str(), &end, 0);
  // *end is not zero when something follows the digits, as in "12x". The number is held in 64
  // bits, so 0x100000000 is refused here and not cut to 0.
  if (errno != 0 || end == nullptr || *end != 0 || number > UINT32_MAX) return false;
  *value = static_cast<DWORD>(number);
  return true;
}

std::string Hex(DWORD value) {
  char text[16];
  // Always ten characters for a 32-bit value, so 600 gives "0x00000258" and fits the buffer with
  // its terminator.
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

std::string WhyNotRead(DWORD error) {
  switch (error) {
    case ERROR_TIMEOUT: return "no read took it in time";
    case Platform::Scanner::ERROR_OPERATION_ABORTED:
      return "withdrawn: the scanner was flushed, disabled, closed or taken away";
    case ERROR_FILE_NOT_FOUND: return "no such scanner";
    case Platform::Scanner::ERROR_DEVICE_NOT_CONNECTED: return "the scanner is taken away";
    case ERROR_BUSY: return "the scanner's queue is full";
    case ERROR_INVALID_PARAMETER: return "the label is too long";
    default: return "error " + std::to_string(error);
  }
}

// Reads all words before it scans anything, so a mistake in a late option stops the verb with no
// label sent. Options and labels may be mixed, and an option holds for every label, also for those
// before it: "A --type 5 B" scans A and B with type 5.
int Scan(const CConsole& console, const std::vector<std::string>& arguments) {
  std::string scanner = "SCN1:";
  DWORD wait = 5000;
  ScannerLabel label;
  std::vector<std::string> labels;
  bool options = true;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    const bool valued =
        word == "--scanner" || word == "--type" || word == "--segment" || word == "--wait" || word == "--result";
    // The first "--" is dropped and ends the options. Every later word is a label, even a second
    // "--".
    if (options && word == "--") {
      options = false;
    } else if (options && valued) {
      if (i + 1 >= arguments.size()) return Fail(word + " needs a value");
      // The word after the option is taken as its value whatever it looks like, and the step of i
      // keeps it from being read again as a label.
      const std::string& value = arguments[++i];
      DWORD number = 0;
      if (word == "--scanner") {
        scanner = value;
      } else if (word == "--segment") {
        // Repeated --segment options add up in order, while for the other options the last one
        // given wins.
        label.segments.push_back(value);
      } else if (!ParseNumber(value, &number)) {
        return Fail(word + " needs a number, not \"" + value + "\"");
      } else if (word == "--type") {
        label.type = number;
      } else if (word == "--wait") {
        wait = number;
      } else {
        label.result = number;
      }
    } else if (options && word.rfind("--", 0) == 0) {
      return Fail("unknown option \"" + word + "\" (\"--\" before a label that starts with --)");
    } else {
      labels.push_back(word);
    }
  }
  // The verb table asks for one argument, which options alone can satisfy, so the labels are
  // counted here.
  if (labels.empty()) return Fail("no label to scan");
  // Asked for only after the words are parsed, so a wrong option is reported even without a
  // device.
  if (!console.RequireDevice()) return kFailed;
  const std::u16string name = Platform::ToUtf16(scanner);
  bool allRead = true;
  for (const std::string& text : labels) {
    // One label object serves the whole loop. Only its text changes, and type, segments and result
    // stay as the options set them.
    label.data = text;
    if (Platform::Scanner::ScanLabel(name.c_str(), label, wait)) {
      std::printf("%s: read\n", text.c_str());
    } else {
      // Fetched before anything is printed, because a later call may change the last error.
      const DWORD error = GetLastError();
      std::printf("%s: not read (%s)\n", text.c_str(), WhyNotRead(error).c_str());
      allRead = false;
      // A missing scanner would refuse the remaining labels too, so the loop ends. After other
      // errors the next label is still tried, and the exit code is 1 in the end.
      if (error == ERROR_FILE_NOT_FOUND) break;
    }
  }
  std::fflush(stdout);
  return allRead ? kSucceeded : kFailed;
}

int Trigger(const CConsole& console, bool pressed) {
  if (!console.RequireDevice()) return kFailed;
  // The count is only reported: a pull that reaches 0 windows still succeeds and prints "0 windows
  // told".
  const DWORD reached = Platform::PullTrigger(pressed);
  std::printf("trigger %s: %u window%s told\n", pressed ? "pressed" : "released", reached, reached == 1 ? "" : "s");
  return kSucceeded;
}

int TriggerPress(const CConsole& console, const std::vector<std::string>&) { return Trigger(console, true); }
int TriggerRelease(const CConsole& console, const std::vector<std::string>&) { return Trigger(console, false); }

int List(const CConsole& console, const std::vector<std::string>&) {
  if (!console.RequireDevice()) return kFailed;
  const std::vector<ScannerSetup> scanners = Platform::Scanner::ListScanners();
  // Goes to standard error, so standard output holds nothing but scanner lines. An empty list is
  // still a success.
  if (scanners.empty()) std::fputs("No scanners.\n", stderr);
  for (const ScannerSetup& scanner : scanners) {
    Platform::Scanner::ScannerStatus status;
    // The setup and the status come from separate calls. When the status cannot be had, the line
    // ends after the setup part and the scanner is still listed.
    const bool known = Platform::Scanner::GetScannerStatus(scanner.name.c_str(), &status) != 0;
    std::string line = Platform::ToUtf8(scanner.name) + " \"" + Platform::ToUtf8(scanner.friendlyName) + "\"";
    line += scanner.hasKind ? " kind " + Hex(scanner.kind) : " no kind";
    line += scanner.present ? " present" : " away";
    if (scanner.openError != 0) line += " open-error " + Hex(scanner.openError);
    if (scanner.enableError != 0) line += " enable-error " + Hex(scanner.enableError);
    if (known) {
      // The strongest state wins: a scanner that is enabled prints "enabled" whatever status.open
      // says, and "closed" means neither flag is set.
      line += status.enabled ? " enabled" : status.open ? " open" : " closed";
      if (status.readPending) line += " reading";
      line += " labels-read " + std::to_string(status.labelsRead);
      if (status.queued != 0) line += " queued " + std::to_string(status.queued);
    }
    std::printf("%s\n", line.c_str());
  }
  return kSucceeded;
}

int Add(const CConsole& console, const std::vector<std::string>& arguments) {
  ScannerSetup setup;
  setup.name = Platform::ToUtf16(arguments[0]);
  setup.friendlyName = Platform::ToUtf16(arguments[1]);
  // The table guarantees the two names, so the options start at index 2.
  for (size_t i = 2; i < arguments.size(); ++i) {
    if (arguments[i] == "--no-kind") {
      setup.hasKind = false;
    } else if (arguments[i] == "--absent") {
      setup.present = false;
    } else if (arguments[i] == "--kind" && i + 1 < arguments.size()) {
      // The number goes straight into the setup. A refused one does no harm, since the verb
      // returns before AddScanner sees the setup.
      if (!ParseNumber(arguments[++i], &setup.kind)) return Fail("--kind needs a number");
    } else {
      return Fail("unknown option \"" + arguments[i] + "\"");
    }
  }
  if (!console.RequireDevice()) return kFailed;
  if (!Platform::Scanner::AddScanner(setup))
    return Fail("cannot add scanner \"" + arguments[0] + "\" (error " + std::to_string(GetLastError()) + ")");
  return kSucceeded;
}

// The shared body of "scanner remove" and "scanner return", which differ only in the flag. Any
// failure of the call is reported as an unknown scanner.
int Presence(const CConsole& console, const std::string& name, bool present) {
  if (!console.RequireDevice()) return kFailed;
  const std::u16string scanner = Platform::ToUtf16(name);
  const BOOL done =
      present ? Platform::Scanner::ReturnScanner(scanner.c_str()) : Platform::Scanner::RemoveScanner(scanner.c_str());
  if (!done) return Fail("no scanner \"" + name + "\"");
  return kSucceeded;
}

int Remove(const CConsole& console, const std::vector<std::string>& arguments) {
  return Presence(console, arguments[0], false);
}
int Return(const CConsole& console, const std::vector<std::string>& arguments) {
  return Presence(console, arguments[0], true);
}

int FailScanner(const CConsole& console, const std::vector<std::string>& arguments) {
  DWORD code = 0;
  // Rejecting other words here lets the choice below treat everything that is not "open" as
  // "enable". Both checks come before the device is asked for.
  if (arguments[1] != "open" && arguments[1] != "enable")
    return Fail("say open or enable, not \"" + arguments[1] + "\"");
  if (!ParseNumber(arguments[2], &code)) return Fail("the code must be a number (0 lets it succeed)");
  if (!console.RequireDevice()) return kFailed;
  const std::u16string name = Platform::ToUtf16(arguments[0]);
  const BOOL done = arguments[1] == "open" ? Platform::Scanner::SetOpenError(name.c_str(), code)
                                           : Platform::Scanner::SetEnableError(name.c_str(), code);
  if (!done) return Fail("no scanner \"" + arguments[0] + "\"");
  return kSucceeded;
}

}  // namespace

void AddScannerVerbs(std::vector<CVerb>& verbs) {
  // SIZE_MAX lifts the upper bound, as the number of labels and options is open.
  verbs.push_back(CVerb{"scan", "[--scanner SCN1:] [--type N] [--segment TEXT]... [--wait MS] [--result CODE] LABEL...",
                        "scan labels, each taken by one read (exit 1 when one is not read)", 1, SIZE_MAX, Scan});
  verbs.push_back(CVerb{"trigger press", "", "press the scan trigger", 0, 0, TriggerPress});
  verbs.push_back(CVerb{"trigger release", "", "release the scan trigger", 0, 0, TriggerRelease});
  verbs.push_back(CVerb{"scanner list", "", "list the device's scanners and what they do", 0, 0, List});
  // The upper bound of 5 is the longest useful form: two names, --kind, its number and --absent.
  verbs.push_back(
      CVerb{"scanner add", "NAME FRIENDLY [--kind N|--no-kind] [--absent]", "add or replace a scanner", 2, 5, Add});
  verbs.push_back(CVerb{"scanner remove", "NAME", "take a scanner away", 1, 1, Remove});
  verbs.push_back(CVerb{"scanner return", "NAME", "bring a scanner back", 1, 1, Return});
  verbs.push_back(CVerb{"scanner fail", "NAME open|enable CODE", "make opening or enabling answer CODE (0: succeed)", 3,
                        3, FailScanner});
}

}  // namespace Platform::Console
