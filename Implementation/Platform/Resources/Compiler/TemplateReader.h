// Reads the binary menu and dialog templates back, for the tests of the compiler and of
// FindResourceW: a menu as one line of text, a dialog as its fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ResourceCompilerTesting {

class TemplateReader {
public:
  TemplateReader(const void* bytes, size_t size) : m_bytes(static_cast<const uint8_t*>(bytes)), m_size(size) {}

  uint16_t Word() {
    if (m_pos + 2 > m_size) {
      m_overrun = true;
      return 0;
    }
    uint16_t value = static_cast<uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
    m_pos += 2;
    return value;
  }
  uint32_t Dword() {
    uint32_t low = Word();
    return low | (static_cast<uint32_t>(Word()) << 16);
  }
  std::u16string Text() {
    std::u16string text;
    for (uint16_t unit = Word(); unit != 0 && !m_overrun; unit = Word()) text.push_back(static_cast<char16_t>(unit));
    return text;
  }
  void AlignTo4() { m_pos = (m_pos + 3) & ~size_t{3}; }
  bool AtEnd() const { return m_pos == m_size && !m_overrun; }

  // "[Demo:[Scanner:(none)=80/g]|-|Create New Profile=32837] [View:...]": items of a
  // level in brackets, popups as "text:[...]", flags /g grayed, /c checked, "-" a separator.
  std::string Menu() {
    if (Word() != 0 || Word() != 0) return "bad header";
    return Level();
  }

private:
  std::string Level() {
    std::string out = "[";
    for (bool first = true;; first = false) {
      const uint16_t flags = Word();
      if (m_overrun) return out + "<overrun>";
      if (!first) out += "|";
      if (flags & 0x10) {
        out += Narrow(Text()) + ":";
        out += Level();
      } else {
        const uint16_t id = Word();
        const std::u16string text = Text();
        out += (flags & 0x800) ? "-" : Narrow(text) + "=" + std::to_string(id);
      }
      if (flags & 0x01) out += "/g";
      if (flags & 0x08) out += "/c";
      if (flags & 0x80) return out + "]";
    }
  }
  static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

  const uint8_t* m_bytes;
  size_t m_size;
  size_t m_pos = 0;
  bool m_overrun = false;
};

}  // namespace ResourceCompilerTesting
