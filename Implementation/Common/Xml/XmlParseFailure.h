// XmlParseFailure: why a parse stopped before the end of its text, for log lines. The
// parse results (1/0) do not depend on it: text after the root or text without any
// element still answer 1, yet the parser's complaint about them is kept here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/PlatformTypes.h"

struct XmlParseFailure {
  int32_t code = 0;       // Expat's XML_Error; 0 when Expat reported none
  uint64_t line = 0;      // Expat's line of the failure, from 1; 0 when not from Expat
  uint64_t column = 0;    // Expat's column (from 0) in that line
  const char* text = "";  // Expat's text for the code, or the library's own reason

  // True when the parse stopped early or could not start.
  bool Failed() const { return text[0] != '\0'; }
};

// Writes the failure as one line of UTF-16 text, e.g. "mismatched tag (code 7) at
// line 3, column 4", cut to fit chars units with its terminator.
void XmlDescribeParseFailure(const XmlParseFailure& failure, WCHAR* buffer, size_t chars);
