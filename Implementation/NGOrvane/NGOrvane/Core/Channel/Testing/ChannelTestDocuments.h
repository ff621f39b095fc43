// Documents of a chosen text length for the channel's tests and their peer program: a
// root "d" whose attribute "a" holds a pattern that shows a lost or reordered message.
#pragma once

#include <cstddef>
#include <string>

#include "CXmlNode.h"

namespace ChannelTest {

inline char PatternAt(size_t index) { return static_cast<char>('A' + index % 23); }

// Fills doc with <d a='...'/> whose compact text (without the NUL) is textLength bytes;
// false when textLength is too short for the frame.
inline bool MakeDocument(CXmlNode& doc, size_t textLength) {
  if (doc.Parse("<d a=''/>") != 1) return false;
  const size_t frame = doc.GetStringLength(0);
  if (textLength < frame) return false;
  std::string value(textLength - frame, ' ');
  for (size_t i = 0; i < value.size(); ++i) value[i] = PatternAt(i);
  doc.SetAttribute("a", value.c_str(), 1);
  return doc.GetStringLength(0) == textLength;
}

// The compact text of a node ("" for none).
inline std::string TextOf(CXmlNode& node) {
  const uint32_t size = node.GetStringLength(1);
  if (size == 0) return std::string();
  std::string text(size, '\0');
  if (node.ToString(text.data(), static_cast<int32_t>(size)) != 1) return std::string();
  text.resize(size - 1);
  return text;
}

}  // namespace ChannelTest
