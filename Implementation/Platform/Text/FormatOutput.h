// Where the formatting engine writes: a caller's buffer of fixed size, truncated
// safely, or a growing std::u16string.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "Base/PlatformTypes.h"

namespace Platform {

class CFormatOutput {
public:
  // Bounded: at most capacity units (the caller keeps one more for the terminator).
  CFormatOutput(WCHAR* dest, size_t capacity) : m_dest(dest), m_capacity(capacity) {}
  // Unbounded: appends to text.
  explicit CFormatOutput(std::u16string* text) : m_text(text) {}

  void Put(char16_t c) { Repeat(c, 1); }
  void Put(std::u16string_view text);
  void Repeat(char16_t c, size_t count);

  size_t Written() const { return m_written; }
  bool Truncated() const { return m_truncated; }

private:
  WCHAR* m_dest = nullptr;
  size_t m_capacity = 0;
  std::u16string* m_text = nullptr;
  size_t m_written = 0;
  bool m_truncated = false;
};

// The engine behind every printf-style function of the layer (see PlatformText.h).
void FormatInto(CFormatOutput& output, LPCWSTR format, va_list args);

}  // namespace Platform
