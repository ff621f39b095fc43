// The process's engine log hook: one atomic sink pointer and the formatting of a line.
#include "EngineLog.h"

#include <atomic>
#include <cstdarg>
#include <string>

#include "Text/PlatformText.h"

namespace {
std::atomic<IEngineLogSink*> g_sink{nullptr};
}  // namespace

IEngineLogSink* SetEngineLogSink(IEngineLogSink* sink) { return g_sink.exchange(sink); }

void EngineLog(uint32_t level, const WCHAR* format, ...) {
  IEngineLogSink* sink = g_sink.load();
  if (sink == nullptr || format == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::u16string line = Platform::VFormatW(format, args);
  va_end(args);
  sink->WriteLogLine(level, line.c_str());
}
