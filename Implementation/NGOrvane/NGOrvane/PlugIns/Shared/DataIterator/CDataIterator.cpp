// CDataIterator: reads a packet unit by unit, interpreting backslash sequences and
// macros. Next loops instead of calling itself, so a packet of many sequences that
// expand to nothing costs no stack.
#include "CDataIterator.h"

#include "CMacroExpander.h"
#include "IPlugInHost.h"

namespace {

constexpr uint32_t kLogWarning = 2;

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

CDataIterator::CDataIterator() : m_macros(std::make_unique<CMacroExpander>()) {}

CDataIterator::CDataIterator(const MacroClock& clock) : m_macros(std::make_unique<CMacroExpander>(clock)) {}

CDataIterator::~CDataIterator() = default;

void CDataIterator::SetHost(IPlugInHost* host) { m_host = host; }

void CDataIterator::SetEscapes(uint32_t escapes) { m_escapes.store(escapes, std::memory_order_relaxed); }

void CDataIterator::Begin(const DataPacket* packet) {
  m_packet = packet;
  m_cursor = 0;
  m_expansion.clear();
  m_expansionIndex = 0;
  m_fromExpansion = 0;
  m_virtualKey = 0;
}

bool CDataIterator::HasUnit() const {
  return m_packet != nullptr && m_packet->Data != nullptr && m_cursor < m_packet->DataLength;
}

WCHAR CDataIterator::ReadUnit() {
  const uint32_t at = m_cursor++;
  if (m_packet->PacketEncoding == EncodingUtf16) return static_cast<const WCHAR*>(m_packet->Data)[at];
  return static_cast<WCHAR>(static_cast<const uint8_t*>(m_packet->Data)[at]);
}

uint32_t CDataIterator::Next(WCHAR* out) {
  m_fromExpansion = 0;
  const bool escapes = m_escapes.load(std::memory_order_relaxed) != 0;
  for (;;) {
    if (escapes && m_expansionIndex < m_expansion.size()) {
      *out = m_expansion[m_expansionIndex++];
      m_fromExpansion = 1;
      return 1;
    }
    if (!HasUnit()) return 0;
    const WCHAR unit = ReadUnit();
    m_virtualKey = 0;
    if (escapes && unit == u'\\' && ExpandSequence()) continue;  // its first character, or the next unit
    *out = unit;
    return 1;
  }
}

bool CDataIterator::ExpandSequence() {
  m_expansion.clear();
  m_expansionIndex = 0;
  if (!HasUnit()) return false;
  const WCHAR letter = ReadUnit();
  switch (letter) {
    case u'a':
    case u'A': m_expansion = u"\x07"; return true;
    case u'b':
    case u'B': m_expansion = u"\x08"; return true;
    case u'f':
    case u'F': m_expansion = u"\x0C"; return true;
    case u'n':
    case u'N':
    case u'r':
    case u'R': m_expansion = u"\x0D"; return true;
    case u't':
    case u'T': m_expansion = u"\x09"; return true;
    case u'u':
    case u'U': return ExpandHex(4, false);
    case u'x':
    case u'X': return ExpandHex(2, false);
    case u'v':
    case u'V': return ExpandHex(2, true);
    case u'm': ExpandMacro(); return true;
    case u's':
    case u'S':
    case u'e':
    case u'E':
      // The output plug-in's own modifier sequences: the backslash and the letter go out as they are.
      --m_cursor;
      return false;
    default: return false;  // the backslash goes out, the letter is dropped
  }
}

bool CDataIterator::ExpandHex(uint32_t digits, bool virtualKey) {
  uint32_t value = 0;
  for (uint32_t read = 0; read < digits; ++read) {
    if (!HasUnit()) return false;
    const int digit = HexDigit(ReadUnit());
    if (digit < 0) return false;  // the digits read so far are dropped with it
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  if (value != 0) m_expansion.assign(1, static_cast<WCHAR>(value));
  m_virtualKey = virtualKey ? 1 : 0;
  return true;
}

void CDataIterator::ExpandMacro() {
  const char16_t* warning = nullptr;
  std::u16string macro = u"\\m";
  if (!HasUnit()) {
    warning = u"Macro contains zero characters : ";
  } else {
    macro += ReadUnit();
    if (!HasUnit()) {
      warning = u"Macro is having only one character : ";
    } else {
      macro += ReadUnit();
      if (!m_macros->Expand(macro[2], macro[3], *m_packet, &m_expansion)) warning = u"Invalid macro code : ";
    }
  }
  if (warning == nullptr) return;
  // A macro that cannot be expanded comes out as its own text.
  m_expansion = macro;
  if (m_host != nullptr) m_host->Log(kLogWarning, (std::u16string(warning) + macro).c_str());
}
