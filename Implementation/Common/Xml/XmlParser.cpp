// XmlParser: feeds text, text pieces or a file to Expat and builds the tree from its
// element and character-data callbacks. Expat checks well-formedness and tracks nesting
// itself, so deep documents need no C stack here either.
#include "XmlParser.h"

#include <expat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Files/PlatformFiles.h"

namespace {

// XML_Parse takes an int length; longer text goes over in pieces of this size.
constexpr size_t kMaxPiece = size_t{1} << 30;
// Files go over in pieces that start at 64 KiB and double with every read. Expat scans
// an unfinished token again from its start with each new piece, so with pieces of a
// fixed size a long token (a large attribute) costs time quadratic in its length; with
// doubling pieces the rescans add up to a small multiple of the file's size.
constexpr DWORD kFirstFilePiece = DWORD{64} * 1024;
constexpr DWORD kLastFilePiece = DWORD{1} << 30;

// Grows a malloc'ed block to hold at least needed items; false when memory ran out.
template <class T> bool Reserve(T*& block, size_t& capacity, size_t needed, size_t minimum) {
  if (needed <= capacity) {
    return true;
  }
  size_t grown = capacity < minimum ? minimum : capacity;
  while (grown < needed) {
    if (grown > SIZE_MAX / 2 / sizeof(T)) {
      return false;
    }
    grown *= 2;
  }
  void* moved = std::realloc(block, grown * sizeof(T));
  if (moved == nullptr) {
    return false;
  }
  block = static_cast<T*>(moved);
  capacity = grown;
  return true;
}

// Creating a parser costs about as much as parsing a small document, so each thread
// keeps the last parser it used, reset, for its next parse. A parser is only ever used
// by one parse at a time. Expat keeps the buffers, pools and tables it grew, in size
// about the text it read, so only parsers that read little are kept.
constexpr size_t kKeptParserInput = size_t{1} << 20;

class CIdleParser {
public:
  CIdleParser() = default;
  CIdleParser(const CIdleParser&) = delete;
  CIdleParser& operator=(const CIdleParser&) = delete;
  ~CIdleParser() {
    if (m_parser != nullptr) {
      XML_ParserFree(m_parser);
    }
  }

  // The kept parser or a new one (no fixed encoding); null when memory is short.
  XML_Parser Take() {
    XML_Parser parser = m_parser;
    m_parser = nullptr;
    return parser != nullptr ? parser : XML_ParserCreate(nullptr);
  }

  void Give(XML_Parser parser, size_t inputBytes) {
    if (m_parser == nullptr && inputBytes <= kKeptParserInput && XML_ParserReset(parser, nullptr) == XML_TRUE) {
      m_parser = parser;
    } else {
      XML_ParserFree(parser);
    }
  }

private:
  XML_Parser m_parser = nullptr;
};

thread_local CIdleParser t_idleParser;

constexpr const char* kNoTarget = "no element to parse into";
constexpr const char* kNoMemory = "out of memory";
constexpr const char* kRefusedDoctype = "document type declarations are refused";
constexpr const char* kNotOpened = "the file could not be opened";

}  // namespace

void XmlDescribeParseFailure(const XmlParseFailure& failure, WCHAR* buffer, size_t chars) {
  if (buffer == nullptr || chars == 0) {
    return;
  }
  char line[256];
  if (failure.line != 0) {
    std::snprintf(line, sizeof line, "%s (code %d) at line %llu, column %llu", failure.text,
                  static_cast<int>(failure.code), static_cast<unsigned long long>(failure.line),
                  static_cast<unsigned long long>(failure.column));
  } else {
    std::snprintf(line, sizeof line, "%s", failure.text);
  }
  // The texts are ASCII.
  size_t i = 0;
  for (; i + 1 < chars && line[i] != '\0'; ++i) {
    buffer[i] = static_cast<WCHAR>(static_cast<unsigned char>(line[i]));
  }
  buffer[i] = 0;
}

CXmlParser::CXmlParser(CXmlElement* target)
    : m_parser(nullptr),
      m_target(target),
      m_current(nullptr),
      m_depth(0),
      m_built(false),
      m_stopped(false),
      m_failed(false),
      m_finished(false),
      m_inputBytes(0),
      m_text(nullptr),
      m_textLength(0),
      m_textCapacity(0),
      m_levels(nullptr),
      m_levelCount(0),
      m_levelCapacity(0),
      m_attributeTexts(nullptr),
      m_attributeTextCapacity(0),
      m_attributeLengths(nullptr),
      m_attributeLengthCapacity(0) {
  if (target == nullptr) {
    m_stopped = true;
    m_failure.text = kNoTarget;
    return;
  }
  // No fixed encoding: Expat takes it from a byte order mark or the declaration.
  m_parser = t_idleParser.Take();
  if (m_parser == nullptr) {
    m_stopped = true;
    m_failed = true;
    m_failure.code = XML_ERROR_NO_MEMORY;
    m_failure.text = kNoMemory;
    return;
  }
  XML_SetUserData(m_parser, this);
  XML_SetElementHandler(m_parser, &CXmlParser::OnStartElement, &CXmlParser::OnEndElement);
  XML_SetCharacterDataHandler(m_parser, &CXmlParser::OnCharacterData);
  XML_SetStartDoctypeDeclHandler(m_parser, &CXmlParser::OnStartDoctype);
}

CXmlParser::~CXmlParser() {
  if (m_parser != nullptr) {
    t_idleParser.Give(m_parser, m_inputBytes);
  }
  std::free(m_text);
  std::free(m_levels);
  std::free(m_attributeTexts);
  std::free(m_attributeLengths);
}

bool CXmlParser::Feed(const char* data, size_t length, bool final) {
  if (m_stopped) {
    return false;
  }
  m_inputBytes += length;
  do {
    const size_t piece = length < kMaxPiece ? length : kMaxPiece;
    const bool last = piece == length;
    if (XML_Parse(m_parser, data, static_cast<int>(piece), (final && last) ? XML_TRUE : XML_FALSE) ==
        XML_STATUS_ERROR) {
      m_stopped = true;
      RecordExpatError();
      return false;
    }
    data += piece;
    length -= piece;
  } while (length > 0);
  return true;
}

void CXmlParser::FeedFile(HANDLE file) {
  DWORD piece = kFirstFilePiece;
  while (!m_stopped) {
    // Reading straight into Expat's buffer saves a copy.
    void* buffer = XML_GetBuffer(m_parser, static_cast<int>(piece));
    if (buffer == nullptr) {
      m_stopped = true;
      m_failed = true;
      Record(XML_ERROR_NO_MEMORY, kNoMemory);
      return;
    }
    DWORD read = 0;
    if (!ReadFile(file, buffer, piece, &read, nullptr) || read == 0) {
      read = 0;
    }
    m_inputBytes += read;
    if (piece < kLastFilePiece) {
      piece *= 2;
    }
    // A read of no bytes (or a failed read) ends the file: that piece is the final one.
    const bool error =
        XML_ParseBuffer(m_parser, static_cast<int>(read), read == 0 ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR;
    if (error) {
      RecordExpatError();
    }
    if (error || read == 0) {
      m_stopped = true;
      return;
    }
  }
}

int32_t CXmlParser::Finish() {
  if (!m_finished) {
    m_finished = true;
    // Elements left open by an error keep the text they received so far.
    CXmlElement* element = m_current;
    while (m_levelCount > 0 && element != nullptr) {
      TakeLevelText(element, m_levels[--m_levelCount]);
      element = element->m_parent;
    }
  }
  if (m_failed) {
    return 0;
  }
  return (m_depth == 0 && m_current == nullptr) ? 1 : 0;
}

void CXmlParser::OnStartElement(void* data, const char* name, const char** attributes) {
  static_cast<CXmlParser*>(data)->StartElement(name, attributes);
}

void CXmlParser::OnEndElement(void* data, const char*) { static_cast<CXmlParser*>(data)->EndElement(); }

void CXmlParser::OnCharacterData(void* data, const char* text, int length) {
  if (length > 0) {
    static_cast<CXmlParser*>(data)->CharacterData(text, static_cast<size_t>(length));
  }
}

void CXmlParser::OnStartDoctype(void* data, const char*, const char*, const char*, int) {
  // A DTD could define entities; such documents are refused before anything is built.
  auto* parser = static_cast<CXmlParser*>(data);
  parser->Record(XML_ERROR_ABORTED, kRefusedDoctype);
  parser->Stop(false);
}

void CXmlParser::StartElement(const char* name, const char** attributes) {
  if (!PushLevel()) {
    Stop(true);
    return;
  }
  // Expat refuses exact duplicates; of two names that differ only in case, the first
  // one wins. Only the attributes kept so far need comparing, and only those of the
  // same length can match.
  size_t kept = 0;
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    const auto length = static_cast<uint32_t>(std::strlen(pair[0]));
    bool duplicate = false;
    for (size_t i = 0; i < kept && !duplicate; ++i) {
      duplicate = m_attributeLengths[2 * i] == length && XmlEqualNoCase(m_attributeTexts[2 * i], pair[0]);
    }
    if (duplicate) {
      continue;
    }
    if (!Reserve(m_attributeTexts, m_attributeTextCapacity, 2 * kept + 2, 16) ||
        !Reserve(m_attributeLengths, m_attributeLengthCapacity, 2 * kept + 2, 16)) {
      --m_levelCount;
      Stop(true);
      return;
    }
    m_attributeTexts[2 * kept] = pair[0];
    m_attributeLengths[2 * kept] = length;
    m_attributeTexts[2 * kept + 1] = pair[1];
    m_attributeLengths[2 * kept + 1] = static_cast<uint32_t>(std::strlen(pair[1]));
    ++kept;
  }
  const auto nameLength = static_cast<uint32_t>(std::strlen(name));
  CXmlElement* element = nullptr;
  if (m_current == nullptr) {
    element = m_target;
    element->RemoveAllChildren();
    element->RemoveAllAttributes();
    element->m_value.Set(nullptr);
    element->m_name.Set(name, nameLength);
    for (size_t i = 0; i < kept; ++i) {
      element->AppendAttribute(m_attributeTexts[2 * i], m_attributeLengths[2 * i], m_attributeTexts[2 * i + 1],
                               m_attributeLengths[2 * i + 1]);
    }
    m_built = true;
  } else {
    // A new element comes with its attributes in one block of memory.
    element = m_current->AppendChild(CXmlElement::CreateWithAttributes(name, nameLength, m_attributeTexts,
                                                                       m_attributeLengths, static_cast<int32_t>(kept)));
    if (element == nullptr) {
      --m_levelCount;
      Stop(true);
      return;
    }
  }
  m_current = element;
  ++m_depth;
}

void CXmlParser::EndElement() {
  if (m_levelCount > 0 && m_current != nullptr) {
    TakeLevelText(m_current, m_levels[--m_levelCount]);
  }
  --m_depth;
  if (m_current != nullptr) {
    m_current = m_current->m_parent;
  }
}

void CXmlParser::CharacterData(const char* text, size_t length) {
  if (m_levelCount == 0) {
    // Only after the target itself ended (it has a parent); outside every element the
    // text is dropped.
    if (m_current != nullptr) {
      m_current->m_value.Append(text, static_cast<uint32_t>(length));
    }
    return;
  }
  // The value of an element is at most UINT32_MAX - 1 bytes.
  if (length > UINT32_MAX - 1 - (m_textLength - m_levels[m_levelCount - 1]) ||
      !Reserve(m_text, m_textCapacity, m_textLength + length, 256)) {
    Stop(true);
    return;
  }
  std::memcpy(m_text + m_textLength, text, length);
  m_textLength += length;
}

void CXmlParser::Stop(bool failed) {
  if (failed) {
    m_failed = true;
    Record(XML_ERROR_NO_MEMORY, kNoMemory);
  }
  if (!m_stopped) {
    m_stopped = true;
    XML_StopParser(m_parser, XML_FALSE);
  }
}

void CXmlParser::Record(int32_t code, const char* text) {
  if (m_failure.Failed()) {
    return;
  }
  m_failure.code = code;
  m_failure.text = text;
  m_failure.line = XML_GetCurrentLineNumber(m_parser);
  m_failure.column = XML_GetCurrentColumnNumber(m_parser);
}

void CXmlParser::RecordExpatError() {
  const XML_Error code = XML_GetErrorCode(m_parser);
  const char* text = XML_ErrorString(code);
  Record(static_cast<int32_t>(code), text != nullptr ? text : "unknown error");
}

bool CXmlParser::PushLevel() {
  if (!Reserve(m_levels, m_levelCapacity, m_levelCount + 1, 32)) {
    return false;
  }
  m_levels[m_levelCount++] = m_textLength;
  return true;
}

void CXmlParser::TakeLevelText(CXmlElement* element, size_t start) {
  const auto length = static_cast<uint32_t>(m_textLength - start);
  if (length > 0) {
    if (element->m_value.IsEmpty()) {
      element->m_value.Set(m_text + start, length);
    } else {
      element->m_value.Append(m_text + start, length);
    }
  }
  m_textLength = start;
}

namespace {

int32_t FinishInto(CXmlParser& parser, XmlParseFailure* failure) {
  const int32_t result = parser.Finish();
  if (failure != nullptr) {
    *failure = parser.Failure();
  }
  return result;
}

}  // namespace

int32_t XmlParseText(CXmlElement* target, const char* text, size_t length, XmlParseFailure* failure) {
  CXmlParser parser(target);
  parser.Feed(text == nullptr ? "" : text, text == nullptr ? 0 : length, true);
  return FinishInto(parser, failure);
}

int32_t XmlParseFragments(CXmlElement* target, const char* const* fragments, XmlParseFailure* failure) {
  CXmlParser parser(target);
  if (fragments != nullptr) {
    for (const char* const* piece = fragments; *piece != nullptr; ++piece) {
      if (!parser.Feed(*piece, std::strlen(*piece), false)) {
        break;
      }
    }
  }
  parser.Feed(nullptr, 0, true);
  return FinishInto(parser, failure);
}

int32_t XmlLoadFile(CXmlElement* target, LPCWSTR path, bool* built, XmlParseFailure* failure) {
  if (built != nullptr) {
    *built = false;
  }
  if (failure != nullptr) {
    *failure = XmlParseFailure{};
    failure->text = target == nullptr ? kNoTarget : kNotOpened;
  }
  if (target == nullptr || path == nullptr) {
    return 0;
  }
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) {
    return 0;
  }
  CXmlParser parser(target);
  parser.FeedFile(file);
  CloseHandle(file);
  if (built != nullptr) {
    *built = parser.BuiltElement();
  }
  return FinishInto(parser, failure);
}
