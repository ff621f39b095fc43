// The device's feedback record: what the feedback hardware "played" (beeps,
// vibrations, LED changes, sounds), for the stand-in device libraries, the LED and
// sound functions of the platform, the device console and tests (not for the
// system's code).
//
// The record is the text file <device root>/.device/feedback.log, UTF-8, one event
// per line, appended by every process of the device under an exclusive file lock so
// that lines of several processes and threads never mix:
//
//   <when> <what> pid=<process> <name>=<value> ... [file=<device path>]
//
//   when   GetTickCount() in ms when the event started (the same clock in every process)
//   what   beep     duration=<ms> freq=<Hz> volume=<level>
//          vibrate  duration=<ms>
//          led      number=<n> colour=<name> state=off|on|blink, for a blink also
//                   duration=<ms> cycle=<us> on=<us> off=<us> metaon=<n> metaoff=<n>
//                   (duration: how long the LED is lit in all; "endless" for a blink
//                   without end)
//          sound    [duration=<ms>] flags=<hex> file=<device path>
//
// Values hold no blanks, except the file, which is always last and takes the rest
// of the line.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Base/PlatformTypes.h"

namespace Platform::Devices {

struct FeedbackField {
  const char* name;
  std::string value;
};

struct FeedbackEvent {
  DWORD when = 0;
  std::string what;
  std::vector<std::pair<std::string, std::string>> fields;  // in line order, pid first

  // The value of a field, or "" when the event has none of that name.
  std::string Field(const std::string& name) const;
};

// Appends one event stamped with the tick count and the process id. FALSE when the
// device has no root or the record cannot be written.
BOOL RecordFeedback(const char* what, std::initializer_list<FeedbackField> fields);

// The events recorded so far, oldest first; lines that are no event are skipped.
std::vector<FeedbackEvent> ReadFeedbackRecord();
// The record's text as it stands ("" when there is none).
std::string ReadFeedbackRecordText();
// Empties the record. FALSE when there is no device root or it cannot be written.
BOOL ClearFeedbackRecord();
// Host path of the record; empty without a device root.
std::string FeedbackRecordPath();

// Starts the LED driver in the calling process (see Devices/PlatformDevices.h):
// creates its ready event, unless the device has no LEDs, and keeps it while the
// process runs. Once the event is made, further calls do nothing.
void StartLedDriver();

}  // namespace Platform::Devices
