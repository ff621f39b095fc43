// The engine's log hook: code that runs before the logger exists or outside the engine
// object (the plug-in manager, the shared utilities) writes its lines through it. The
// engine object installs itself as the sink and passes the lines on to its logger; a
// program without a sink drops them, and tests install a sink that gathers them.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"

class IEngineLogSink {
public:
  // level: LogError 1 to LogData 4; text: one line without its end.
  virtual void WriteLogLine(uint32_t level, const WCHAR* text) = 0;

protected:
  IEngineLogSink() = default;
  ~IEngineLogSink() = default;
  IEngineLogSink(const IEngineLogSink&) = default;
  IEngineLogSink& operator=(const IEngineLogSink&) = default;
};

// Installs the process's sink (null: lines are dropped) and answers the previous one.
// The sink must outlive every line written while it is installed.
IEngineLogSink* SetEngineLogSink(IEngineLogSink* sink);

// Formats one line with the device's wide printf (%s wide text, %S 8-bit text) and
// hands it to the sink. Safe from any thread.
void EngineLog(uint32_t level, const WCHAR* format, ...);
