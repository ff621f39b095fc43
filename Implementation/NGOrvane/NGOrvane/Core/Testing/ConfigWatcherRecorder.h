// Test support for the configuration watchers: an IConfigWatcherEvents that records
// every call (and whether it came while the test allowed calls), and a log sink that
// keeps the engine log lines.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "EngineLog.h"
#include "IConfigWatcherEvents.h"
#include "Text/PlatformText.h"

namespace ConfigWatcherTest {

struct Event {
  std::string kind;      // "main", "profile", "vanished", "foreground"
  std::u16string name;   // profile file name, or the executable of the foreground window
  std::u16string title;  // foreground only
  HWND window = nullptr;
  bool operator==(const Event&) const = default;
  bool operator<(const Event& other) const { return kind != other.kind ? kind < other.kind : name < other.name; }
};

class CRecorder : public IConfigWatcherEvents {
public:
  CRecorder() = default;
  virtual ~CRecorder() = default;
  CRecorder(const CRecorder&) = delete;
  CRecorder& operator=(const CRecorder&) = delete;

  void OnMainConfigFileChanged() override { Add(Event{"main", u"", u"", nullptr}); }
  void OnProfileFileChanged(const WCHAR* fileName) override { Add(Event{"profile", fileName, u"", nullptr}); }
  void OnMainConfigFileVanished() override { Add(Event{"vanished", u"", u"", nullptr}); }
  bool IsAutoStartAppWindow(HWND window) override {
    std::lock_guard<std::mutex> guard(m_lock);
    return window == m_autoStartWindow;
  }
  void OnForegroundChanged(HWND window, const WCHAR* executableName, const WCHAR* title) override {
    Add(Event{"foreground", executableName, title, window});
  }

  void SetAutoStartWindow(HWND window) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_autoStartWindow = window;
  }
  // While calls are not allowed, each call counts as a violation.
  void Allow(bool allowed) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_allowed = allowed;
  }
  size_t Violations() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_violations;
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.clear();
  }
  // Waits (generously) until the recorded events satisfy done.
  template <typename Done> bool WaitFor(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] { return done(m_events); });
  }

private:
  void Add(Event event) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_allowed) ++m_violations;
    m_events.push_back(std::move(event));
    m_changed.notify_all();
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
  HWND m_autoStartWindow = nullptr;
  bool m_allowed = true;
  size_t m_violations = 0;
};

class CLogLines : public IEngineLogSink {
public:
  CLogLines() : m_previous(SetEngineLogSink(this)) {}
  virtual ~CLogLines() { SetEngineLogSink(m_previous); }
  CLogLines(const CLogLines&) = delete;
  CLogLines& operator=(const CLogLines&) = delete;

  void WriteLogLine(uint32_t level, const WCHAR* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(std::to_string(level) + " " + Platform::ToUtf8(text));
  }
  size_t Count(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    size_t count = 0;
    for (const std::string& seen : m_lines) count += seen == line ? 1u : 0u;
    return count;
  }

private:
  IEngineLogSink* m_previous;
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

}  // namespace ConfigWatcherTest
