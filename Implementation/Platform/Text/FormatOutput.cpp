// The formatting engine's output: bounded buffers cut the text and remember that they did.
#include <cstdarg>

#include "Text/FormatOutput.h"

namespace Platform {

void CFormatOutput::Put(std::u16string_view text) {
  if (m_text != nullptr) {
    m_text->append(text);
    m_written += text.size();
    return;
  }
  size_t room = m_capacity - m_written;
  size_t count = text.size();
  if (count > room) {
    count = room;
    m_truncated = true;
  }
  text.copy(m_dest + m_written, count);
  m_written += count;
}

void CFormatOutput::Repeat(char16_t c, size_t count) {
  if (m_text != nullptr) {
    m_text->append(count, c);
    m_written += count;
    return;
  }
  const size_t room = m_capacity - m_written;
  if (count > room) {
    count = room;
    m_truncated = true;
  }
  for (size_t i = 0; i < count; ++i) m_dest[m_written + i] = c;
  m_written += count;
}

}  // namespace Platform
