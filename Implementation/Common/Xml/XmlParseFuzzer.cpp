// XmlParseFuzzer: libFuzzer entry point for the XML text form. Each input is parsed as
// one text and as text pieces, and must give the same result both ways and, when the
// parse succeeds, the same tree; the compact text of whatever was built must match its
// measured length, re-parse with result 1 and come out the same the second time round
// (the first round may normalise line ends and attribute white space that character
// references had kept). The input is also parsed as UTF-16 after conversion.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Xml.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "XmlParseFuzzer: %s\n", what);
    std::abort();
  }
}

bool Built(CXmlNode& doc) { return doc.Element()->m_name.Length() > 0 || doc.Element()->GetChildCount() > 0; }

std::string Compact(CXmlNode& doc) {
  const uint32_t size = doc.GetStringLength(1);
  std::string text(size, '\0');
  Require(doc.ToString(text.data(), static_cast<int32_t>(size)) == 1, "ToString with the measured size failed");
  Require(text.back() == '\0' && std::strlen(text.c_str()) == size - 1, "ToString length differs from GetStringLength");
  text.pop_back();

  // The tags agree with the start and end of the compact text.
  std::string start(doc.GetStartTagLength(1), '\0');
  Require(doc.GetStartTag(start.data(), static_cast<int32_t>(start.size())) == 1, "GetStartTag failed");
  start.pop_back();
  std::string end(doc.GetEndTagLength(1), '\0');
  Require(doc.GetEndTag(end.data(), static_cast<int32_t>(end.size())) == 1, "GetEndTag failed");
  end.pop_back();
  Require(text.compare(0, start.size(), start) == 0, "start tag is not the text's head");
  Require(end.size() <= text.size() && text.compare(text.size() - end.size(), end.size(), end) == 0,
          "end tag is not the text's tail");
  return text;
}

// The text cut into NUL-terminated pieces whose sizes follow the input's first bytes.
std::vector<std::string> Pieces(const std::string& text, const uint8_t* data, size_t size) {
  std::vector<std::string> pieces;
  size_t at = 0;
  size_t step = 0;
  while (at < text.size()) {
    const size_t length = 1 + (size > 0 ? data[step % size] % 97 : 7);
    pieces.push_back(text.substr(at, length));
    at += length;
    ++step;
  }
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t{1} << 20)) {
    return 0;
  }
  // The operations take NUL-terminated text: the input up to its first NUL.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text(input.c_str());

  CXmlDocument whole;
  const int32_t result = whole.Parse(text.c_str());
  Require(result == 0 || result == 1, "result is not 0 or 1");

  const std::vector<std::string> pieces = Pieces(text, data, size);
  std::vector<const char*> pointers;
  for (const std::string& piece : pieces) {
    pointers.push_back(piece.c_str());
  }
  pointers.push_back(nullptr);
  CXmlDocument pieced;
  Require(pieced.ParseFragments(pointers.data()) == result, "pieces gave another result");

  const std::string first = Compact(whole);
  // The text an element received before an error depends on where the pieces end
  // (Expat hands over the character data it holds at the end of a piece), so only
  // complete parses must give the same tree.
  const std::string piecedTree = Compact(pieced);
  Require(result == 0 || piecedTree == first, "pieces gave another tree");

  if (Built(whole)) {
    CXmlDocument again;
    Require(again.Parse(first.c_str()) == 1, "written text does not re-parse");
    const std::string second = Compact(again);
    CXmlDocument third;
    Require(third.Parse(second.c_str()) == 1, "written text does not re-parse the second time");
    Require(Compact(third) == second, "second round trip changed the text");
    // Parsing into a target that already holds a tree replaces it completely.
    Require(whole.Parse(first.c_str()) == 1 && Compact(whole) == second, "reused target differs");
  }

  // The same bytes as UTF-16 (invalid UTF-8 becomes U+FFFD).
  std::vector<WCHAR> utf16(Utf8ToUtf16Size(text.c_str()) / sizeof(WCHAR) + 1);
  Utf8ToUtf16(utf16.data(), text.c_str());
  CXmlDocument wide;
  const int32_t wideResult = wide.ParseW(utf16.data());
  Require(wideResult == 0 || wideResult == 1, "ParseW result is not 0 or 1");
  if (Built(wide)) {
    const std::string written = Compact(wide);
    CXmlDocument back;
    Require(back.Parse(written.c_str()) == 1, "text parsed from UTF-16 does not re-parse");
  }
  return 0;
}
