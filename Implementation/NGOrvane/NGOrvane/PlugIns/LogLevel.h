// LogLevel: the levels of IPlugInHost::Log and the logger. The numbers are written into
// the log and passed to separately built plug-in libraries: never renumber them.
#pragma once

#include <cstdint>

enum LogLevel : uint32_t {
  LogError = 1,
  LogWarning = 2,
  LogMessage = 3,
  LogData = 4,
};
