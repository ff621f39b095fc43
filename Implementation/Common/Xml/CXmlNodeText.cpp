// CXmlNode text operations: the compact text of a subtree and its tags in caller
// buffers, writing and saving files, and parsing text, text pieces and files into the
// handle's element. The work is done by XmlWriter and XmlParser.
//
// Buffer sizes: -1 means the caller guarantees the room; any other size smaller than
// the text with its terminator gives 0 and leaves the buffer untouched.
#include <cstdlib>
#include <cstring>

#include "CXmlNode.h"
#include "XmlConvert.h"
#include "XmlParser.h"
#include "XmlWriter.h"

namespace {

constexpr int32_t kUnchecked = -1;

bool Fits(int32_t size, size_t needed) {
  return size == kUnchecked || (size >= 0 && static_cast<uint64_t>(size) >= needed);
}

uint32_t Clamp(size_t length) { return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length); }

uint32_t WithTerminator(size_t length, int32_t countTerminator) {
  return Clamp(countTerminator != 0 ? length + 1 : length);
}

// A parse through a handle without element answers 0 and builds nothing.
int32_t NoElement(XmlParseFailure* failure) {
  if (failure != nullptr) {
    *failure = XmlParseFailure{};
    failure->text = "no element to parse into";
  }
  return 0;
}

}  // namespace

int32_t CXmlNode::ToString(char* buffer, int32_t size) {
  if (m_element == nullptr || buffer == nullptr) {
    return 0;
  }
  if (size != kUnchecked) {
    size_t length = 0;
    if (!XmlCompactLength(*m_element, &length) || !Fits(size, length + 1)) {
      return 0;
    }
  }
  return XmlWriteCompact(buffer, *m_element) ? 1 : 0;
}

uint32_t CXmlNode::GetStringLength(int32_t countTerminator) {
  if (m_element == nullptr) {
    return 0;
  }
  size_t length = 0;
  if (!XmlCompactLength(*m_element, &length)) {
    return 0;
  }
  return WithTerminator(length, countTerminator);
}

int32_t CXmlNode::WriteToFile(HANDLE file, int32_t declaration, int32_t indent, int32_t startTagOnly) {
  if (m_element != nullptr) {
    // Writes on a caller's handle report nothing; SaveFile is the checked form.
    XmlWriteToFile(file, *m_element, declaration != 0, indent != 0, startTagOnly != 0);
  }
  return 1;
}

int32_t CXmlNode::SaveFile(const WCHAR* path, int32_t declaration, int32_t indent) {
  if (m_element == nullptr) {
    return 0;
  }
  return XmlSaveFile(*m_element, path, declaration != 0, indent != 0);
}

int32_t CXmlNode::ReformatFile(const WCHAR* path, int32_t declaration) {
  CXmlElement tree;
  bool built = false;
  // A file without any element is left alone rather than replaced by an empty tree.
  if (XmlLoadFile(&tree, path, &built) == 0 || !built) {
    return 0;
  }
  return XmlSaveFile(tree, path, declaration != 0, true);
}

int32_t CXmlNode::ParseW(const WCHAR* text) {
  XmlParseFailure* failure = ParseFailureRecord();
  if (m_element == nullptr) {
    return NoElement(failure);
  }
  if (text == nullptr) {
    return XmlParseText(m_element, "", 0, failure);
  }
  const uint32_t size = Utf16ToUtf8Size(text);
  char local[512];
  char* utf8 = size <= sizeof local ? local : static_cast<char*>(std::malloc(size));
  if (utf8 == nullptr) {
    if (failure != nullptr) {
      *failure = XmlParseFailure{};
      failure->text = "out of memory";
    }
    return 0;
  }
  Utf16ToUtf8(utf8, text);
  const int32_t result = XmlParseText(m_element, utf8, std::strlen(utf8), failure);
  if (utf8 != local) {
    std::free(utf8);
  }
  return result;
}

int32_t CXmlNode::Parse(const char* text) {
  if (m_element == nullptr) {
    return NoElement(ParseFailureRecord());
  }
  return XmlParseText(m_element, text, text == nullptr ? 0 : std::strlen(text), ParseFailureRecord());
}

int32_t CXmlNode::LoadFile(const WCHAR* path) {
  if (m_element == nullptr) {
    return NoElement(ParseFailureRecord());
  }
  return XmlLoadFile(m_element, path, nullptr, ParseFailureRecord());
}

int32_t CXmlNode::ParseFragments(const char* const* fragments) {
  if (m_element == nullptr) {
    return NoElement(ParseFailureRecord());
  }
  return XmlParseFragments(m_element, fragments, ParseFailureRecord());
}

int32_t CXmlNode::GetStartTag(char* buffer, int32_t size) {
  if (m_element == nullptr || buffer == nullptr || !Fits(size, XmlStartTagLength(*m_element) + 1)) {
    return 0;
  }
  XmlWriteStartTag(buffer, *m_element);
  return 1;
}

uint32_t CXmlNode::GetStartTagLength(int32_t countTerminator) {
  if (m_element == nullptr) {
    return 0;
  }
  return WithTerminator(XmlStartTagLength(*m_element), countTerminator);
}

int32_t CXmlNode::GetEndTag(char* buffer, int32_t size) {
  // An element without content has the empty end tag, which still needs its terminator.
  if (m_element == nullptr || buffer == nullptr || !Fits(size, XmlEndTagLength(*m_element) + 1)) {
    return 0;
  }
  XmlWriteEndTag(buffer, *m_element);
  return 1;
}

uint32_t CXmlNode::GetEndTagLength(int32_t countTerminator) {
  if (m_element == nullptr) {
    return 0;
  }
  return WithTerminator(XmlEndTagLength(*m_element), countTerminator);
}
