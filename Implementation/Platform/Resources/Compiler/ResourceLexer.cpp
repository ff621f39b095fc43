// Splitting a resource file's line into words and quoted UTF-16 texts.
#include "ResourceLexer.h"

#include <cstdint>

namespace ResourceCompiler {
namespace {

// Carriage return counts as a blank, so a line from a file with CR LF endings gives the same
// tokens.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The -1 for other characters is what ends the digit run in ReadHex.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters from U+10000 up become a surrogate pair. U+1F600 leaves 0xF600 after the subtraction,
// whose upper bits give 0xD83D and lower ten bits 0xDE00. The value must not exceed 0x10FFFF,
// which both callers check.
void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Decodes one UTF-8 character starting at line[pos]; advances pos. False when invalid.
bool DecodeUtf8(std::string_view line, size_t& pos, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(line[pos]);
  size_t extra = 0;
  // The smallest character that needs this many bytes. A lower result means an overlong form, such
  // as 0xC0 0x80 for zero, and is refused below.
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    cp = lead & 0x1Fu;
    extra = 1;
    min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    cp = lead & 0x0Fu;
    extra = 2;
    min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    cp = lead & 0x07u;
    extra = 3;
    min = 0x10000;
  } else {
    return false;
  }
  // The last byte of the character is at pos + extra, which must still lie inside the line.
  if (extra > 0 && pos + extra >= line.size()) return false;
  for (size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(line[pos + i]);
    if ((next & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (next & 0x3Fu);
  }
  if (extra > 0 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
  // Moves only on success, past the lead byte and its followers.
  pos += extra + 1;
  return true;
}

// Reads exactly (or, with upTo, at most) digits hexadecimal digits at line[pos].
bool ReadHex(std::string_view line, size_t& pos, size_t digits, bool upTo, uint32_t& value) {
  value = 0;
  size_t read = 0;
  while (read < digits && pos < line.size() && HexValue(line[pos]) >= 0) {
    value = value * 16 + static_cast<uint32_t>(HexValue(line[pos]));
    ++pos;
    ++read;
  }
  // With upTo one digit is enough; otherwise a short run fails. Digits beyond the limit stay in
  // the line: "\x00411" reads 0041 and leaves "1" as ordinary text.
  return upTo ? read > 0 : read == digits;
}

// On entry pos is just after the backslash, and on success just after the whole escape. After a
// failure it may stand anywhere, which is harmless because TokenizeLine gives up the line.
bool DecodeEscape(std::string_view line, size_t& pos, std::u16string& out, std::string& error) {
  if (pos >= line.size()) {
    error = "a backslash ends the line";
    return false;
  }
  const char c = line[pos++];
  switch (c) {
    case '\\': out.push_back(u'\\'); return true;
    case '"': out.push_back(u'"'); return true;
    case '\'': out.push_back(u'\''); return true;
    case '?': out.push_back(u'?'); return true;
    case 'a': out.push_back(u'\a'); return true;
    case 'b': out.push_back(u'\b'); return true;
    case 'f': out.push_back(u'\f'); return true;
    case 'n': out.push_back(u'\n'); return true;
    case 'r': out.push_back(u'\r'); return true;
    case 't': out.push_back(u'\t'); return true;
    case 'v': out.push_back(u'\v'); return true;
    default: break;
  }
  uint32_t value = 0;
  if (c >= '0' && c <= '7') {
    value = static_cast<uint32_t>(c - '0');
    // At most two more octal digits, so the largest value is 0777, or 511, and fits one unit.
    // "\101" gives 65, the letter A.
    for (int i = 0; i < 2 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++i) {
      value = value * 8 + static_cast<uint32_t>(line[pos++] - '0');
    }
    out.push_back(static_cast<char16_t>(value));
    return true;
  }
  if (c == 'x') {
    if (!ReadHex(line, pos, 4, true, value)) {
      error = "\\x needs one to four hexadecimal digits";
      return false;
    }
    out.push_back(static_cast<char16_t>(value));
    return true;
  }
  if (c == 'u') {
    if (!ReadHex(line, pos, 4, false, value)) {
      error = "\\u needs exactly four hexadecimal digits";
      return false;
    }
    out.push_back(static_cast<char16_t>(value));
    return true;
  }
  if (c == 'U') {
    if (!ReadHex(line, pos, 8, false, value)) {
      error = "\\U needs exactly eight hexadecimal digits";
      return false;
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      error = "\\U names no character";
      return false;
    }
    AppendCodePoint(out, value);
    return true;
  }
  error = std::string("unknown escape \\") + c;
  return false;
}

}  // namespace

// Tokens are cleared first, so a blank or comment line succeeds with none. On failure the tokens
// read so far remain and error holds the reason.
bool TokenizeLine(std::string_view line, std::vector<Token>& tokens, std::string& error) {
  tokens.clear();
  size_t pos = 0;
  // Blanks leave this flag alone and only a word resets it, which is how "ab" "cd" becomes the
  // single text abcd.
  bool lastWasText = false;
  while (pos < line.size()) {
    if (IsBlank(line[pos])) {
      ++pos;
      continue;
    }
    // Starts a comment only outside quotes, since the loop below consumes a # inside a text.
    if (line[pos] == '#') break;
    if (line[pos] == '"') {
      // Texts directly after one another (blanks between) are one text.
      if (!lastWasText) tokens.push_back({Token::Kind::Text, {}, {}});
      std::u16string& text = tokens.back().text;
      ++pos;
      for (;;) {
        if (pos >= line.size()) {
          error = "a quoted text is not closed";
          return false;
        }
        // A doubled quote is no escape: "a""b" closes one text and opens the next, giving ab. A
        // quote inside a text needs a backslash.
        if (line[pos] == '"') {
          ++pos;
          break;
        }
        if (line[pos] == '\\') {
          ++pos;
          if (!DecodeEscape(line, pos, text, error)) return false;
          continue;
        }
        char32_t cp = 0;
        if (!DecodeUtf8(line, pos, cp)) {
          error = "the text is not valid UTF-8";
          return false;
        }
        AppendCodePoint(text, cp);
      }
      lastWasText = true;
      continue;
    }
    // The current character is no blank, quote or #, so the word has at least one character and
    // the outer loop moves on. Other punctuation stays in the word: 10,20 is one token.
    size_t end = pos;
    while (end < line.size() && !IsBlank(line[end]) && line[end] != '"' && line[end] != '#') ++end;
    tokens.push_back({Token::Kind::Word, std::string(line.substr(pos, end - pos)), {}});
    pos = end;
    lastWasText = false;
  }
  return true;
}

}  // namespace ResourceCompiler
