// Writing and reading the registry's text form (see RegText.h for the form).
#include "Registry/RegText.h"

#include <cstdio>

#include "Registry/PlatformRegistry.h"
#include "Text/PlatformText.h"

namespace Platform {
namespace {

// Writing walks the tree root by root and picks for each value the most readable form that still
// gives back its bytes. Reading goes the other way in two steps: CRegTextReader turns lines into a
// flat list of changes, and ApplyRegChanges replays that list on a tree. The reader keeps the
// current key between lines, so a value line belongs to the last good "[Key]" line above it. Since
// parsing touches no tree, a caller can look at the bad lines before it applies anything.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
// Columns before the continuation backslash, so a wrapped hex line is at most 79 characters long.
constexpr size_t kHexLineWidth = 78;

// ---- writing ----

void AppendQuoted(std::string& out, std::u16string_view text) {
  out.push_back('"');
  // Escaping after the conversion works because every byte of a multi-byte UTF-8 character is 0x80
  // or higher and cannot look like a backslash or a quote. Line breaks are not escaped, so the
  // text must not hold one.
  for (char c : ToUtf8(text)) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

// True when the bytes are UTF-16 text with exactly one terminator at the end, no
// control characters and no lone surrogates: then the quoted form gives them back.
bool IsPlainText(const std::vector<BYTE>& data, std::u16string* text) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  // Units before the terminator: the four bytes 41 00 00 00 give 1, and the two bytes 00 00 give
  // 0, which is the empty string.
  const size_t units = data.size() / 2 - 1;
  text->clear();
  for (size_t i = 0; i <= units; ++i) {
    const char16_t c = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (i == units) {
      if (c != 0) return false;
      break;
    }
    // A zero before the last unit fails here as well, so text with an inner terminator goes out as
    // hex. A tab is let through because it does not end a line.
    if ((c < 0x20 && c != u'\t') || c == 0x7F) return false;
    text->push_back(c);
  }
  // Lone surrogates would not survive UTF-8.
  for (size_t i = 0; i < text->size(); ++i) {
    const char16_t c = (*text)[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text->size() || (*text)[i + 1] < 0xDC00 || (*text)[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

void AppendHex(std::string& out, size_t lineStart, const std::vector<BYTE>& data) {
  char byte[4];
  for (size_t i = 0; i < data.size(); ++i) {
    const bool last = i + 1 == data.size();
    // Three columns are a byte and its comma. The test runs before each byte, so a long value name
    // can push even the first byte to the next line.
    if (out.size() - lineStart + 3 > kHexLineWidth) {
      out += "\\\n  ";
      // The two spaces of the indent count towards the width of the new line.
      lineStart = out.size() - 2;
    }
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(data[i]));
    out += byte;
    if (!last) out.push_back(',');
  }
}

// Type and data decide the form together: a REG_DWORD of two bytes, 01 02, has no dword form and
// becomes hex(4):01,02.
void AppendValue(std::string& out, const RegValue& value) {
  const size_t lineStart = out.size();
  if (value.name.empty()) {
    out.push_back('@');
  } else {
    AppendQuoted(out, value.name);
  }
  out.push_back('=');
  std::u16string text;
  if (value.type == REG_SZ && IsPlainText(value.data, &text)) {
    AppendQuoted(out, text);
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    char number[32];
    // The lowest byte comes first in the data, so 01 00 00 80 is written as dword:80000001.
    const DWORD n = static_cast<DWORD>(value.data[0]) | static_cast<DWORD>(value.data[1]) << 8 |
                    static_cast<DWORD>(value.data[2]) << 16 | static_cast<DWORD>(value.data[3]) << 24;
    std::snprintf(number, sizeof number, "dword:%08x", static_cast<unsigned>(n));
    out += number;
  } else {
    char prefix[32];
    if (value.type == REG_BINARY) {
      std::snprintf(prefix, sizeof prefix, "hex:");
    } else {
      std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
    }
    out += prefix;
    AppendHex(out, lineStart, value.data);
  }
  out.push_back('\n');
}

void AppendKey(std::string& out, const CRegKey& key, const std::string& path, bool isRoot) {
  // A root without values needs no section since it exists in every tree. Any other key gets one
  // even when empty, or it would be lost on reading.
  if (!isRoot || !key.Values().empty()) {
    out += "[" + path + "]\n";
    for (const RegValue& value : key.Values()) AppendValue(out, value);
    out.push_back('\n');
  }
  for (const auto& subkey : key.Subkeys()) AppendKey(out, *subkey, path + "\\" + ToUtf8(subkey->Name()), false);
}

// ---- reading ----

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII letters are folded, which is enough for the headers and the data prefixes.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    char b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number of 1 to 8 hex digits that makes up the whole text.
bool ParseHexNumber(std::string_view s, DWORD* value) {
  // Eight digits fill a DWORD; a ninth would shift the first one out.
  if (s.empty() || s.size() > 8) return false;
  DWORD n = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    n = n << 4 | static_cast<DWORD>(d);
  }
  *value = n;
  return true;
}

// A quoted string at the start of s (s[0] is the quote). "\\" and "\"" are escapes; a
// backslash before any other character stands for itself. On success s is left after
// the closing quote.
bool ParseQuoted(std::string_view* s, std::u16string* text) {
  std::string raw;
  size_t i = 1;
  for (; i < s->size(); ++i) {
    const char c = (*s)[i];
    if (c == '"') break;
    // Stepping onto the escaped character lets the next line store it. In "\Temp" the backslash
    // precedes a T, so it is stored itself.
    if (c == '\\' && i + 1 < s->size() && ((*s)[i + 1] == '\\' || (*s)[i + 1] == '"')) ++i;
    raw.push_back((*s)[i]);
  }
  // The end was reached without a closing quote.
  if (i >= s->size()) return false;
  s->remove_prefix(i + 1);
  *text = ToUtf16(raw);
  return true;
}

class CRegTextReader {
public:
  // Only a view of the text is kept, so the text must outlive the reader.
  CRegTextReader(std::string_view text, std::vector<size_t>* badLines) : m_text(text), m_badLines(badLines) {
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_text.remove_prefix(3);
  }

  std::vector<RegTextChange> Read() {
    bool first = true;
    std::string_view line;
    while (NextLine(&line)) {
      line = Trim(line);
      if (line.empty() || line.front() == ';') continue;
      // A header counts only on the first line that is neither blank nor a comment; further down
      // it is a bad line. When that first line is no header, it is read as content.
      if (first) {
        first = false;
        if (StartsWithNoCase(line, kHeader) || StartsWithNoCase(line, kOldHeader)) continue;
      }
      // Taken before ReadLine, because a wrapped hex list moves m_lineNumber on and the error
      // belongs to the line where the value starts.
      const size_t number = m_lineNumber;
      if (!ReadLine(line)) Bad(number);
    }
    // This empties the reader's list, so Read is meant to be called once.
    return std::move(m_changes);
  }

private:
  bool NextLine(std::string_view* line) {
    if (m_pos >= m_text.size()) return false;
    const size_t end = m_text.find('\n', m_pos);
    const size_t stop = end == std::string_view::npos ? m_text.size() : end;
    *line = m_text.substr(m_pos, stop - m_pos);
    m_pos = stop + 1;
    ++m_lineNumber;
    return true;
  }

  void Bad(size_t number) {
    if (m_badLines) m_badLines->push_back(number);
  }

  bool ReadLine(std::string_view line) {
    if (line.front() == '[') return ReadSection(line);
    if (line.front() == '"' || line.front() == '@') {
      if (!m_haveKey) return false;
      return ReadValue(line);
    }
    return false;
  }

  bool ReadSection(std::string_view line) {
    // Cleared first so that values under a bad or deleting section are reported as bad lines
    // instead of landing in the key before it.
    m_haveKey = false;
    if (line.back() != ']') return false;
    // A lone "[" has already failed the test for "]", so the length is at least 2 here.
    std::string_view inner = line.substr(1, line.size() - 2);
    RegTextChange change;
    change.kind = RegTextChange::Kind::OpenKey;
    if (!inner.empty() && inner.front() == '-') {
      change.kind = RegTextChange::Kind::DeleteKey;
      inner.remove_prefix(1);
    }
    const std::u16string path = ToUtf16(inner);
    const size_t slash = path.find(u'\\');
    // Without a backslash slash is npos, and substr takes the whole text as the root name.
    if (!RegRootFromName(std::u16string_view(path).substr(0, slash), &change.root)) return false;
    if (slash != std::u16string::npos && !SplitRegPath(std::u16string_view(path).substr(slash + 1), &change.path)) {
      return false;
    }
    if (change.kind == RegTextChange::Kind::DeleteKey) {
      // ApplyRegChanges splits off the last component of a deleted path and relies on there being
      // one.
      if (change.path.empty()) return false;  // a root cannot be deleted
    } else {
      m_haveKey = true;
      m_root = change.root;
      m_path = change.path;
    }
    m_changes.push_back(std::move(change));
    return true;
  }

  bool ReadValue(std::string_view line) {
    RegTextChange change;
    change.root = m_root;
    change.path = m_path;
    // "@" leaves valueName empty, which is the name of the default value.
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else if (!ParseQuoted(&line, &change.valueName) || !IsValidRegValueName(change.valueName)) {
      return false;
    }
    line = Trim(line);
    if (line.empty() || line.front() != '=') return false;
    line = Trim(line.substr(1));
    if (line == "-") {
      change.kind = RegTextChange::Kind::DeleteValue;
    } else if (!ReadData(line, &change)) {
      return false;
    }
    // The kind starts out as OpenKey, so data that was read well has to be marked here.
    if (change.kind != RegTextChange::Kind::DeleteValue) change.kind = RegTextChange::Kind::SetValue;
    m_changes.push_back(std::move(change));
    return true;
  }

  bool ReadData(std::string_view form, RegTextChange* change) {
    if (!form.empty() && form.front() == '"') {
      std::u16string text;
      if (!ParseQuoted(&form, &text) || !Trim(form).empty()) return false;
      change->type = REG_SZ;
      // Low byte first, then a terminator: the bytes that IsPlainText accepts, so a quoted string
      // is written the same way again.
      for (char16_t c : text) {
        change->data.push_back(static_cast<BYTE>(c & 0xFF));
        change->data.push_back(static_cast<BYTE>(c >> 8));
      }
      change->data.push_back(0);
      change->data.push_back(0);
      return true;
    }
    if (StartsWithNoCase(form, "dword:")) {
      DWORD n = 0;
      if (!ParseHexNumber(form.substr(6), &n)) return false;
      change->type = REG_DWORD;
      change->data = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
                      static_cast<BYTE>(n >> 24)};
      return true;
    }
    if (StartsWithNoCase(form, "hex:")) {
      change->type = REG_BINARY;
      return ReadHexList(form.substr(4), &change->data);
    }
    if (StartsWithNoCase(form, "hex(")) {
      const size_t close = form.find("):");
      // For "hex(7):41" close is 5, the type is the one digit from 4 and the list starts at 7. The
      // type is hex too, so hex(10) is type 16.
      if (close == std::string_view::npos || !ParseHexNumber(form.substr(4, close - 4), &change->type)) return false;
      return ReadHexList(form.substr(close + 2), &change->data);
    }
    return false;
  }

  // Comma-separated bytes; a line ending in a backslash continues on the next line.
  bool ReadHexList(std::string_view list, std::vector<BYTE>* data) {
    std::string joined;
    list = Trim(list);
    // Trim has taken off a carriage return by now, so the backslash is found in files with CR LF
    // as well. A backslash on the last line of the text fails, as nothing follows it.
    while (!list.empty() && list.back() == '\\') {
      joined.append(list.substr(0, list.size() - 1));
      std::string_view next;
      if (!NextLine(&next)) return false;
      list = Trim(next);
    }
    joined.append(list);
    std::string_view rest = joined;
    // An empty list is valid and gives zero bytes, the form in which a value without data is
    // written.
    while (!(rest = Trim(rest)).empty()) {
      const size_t comma = rest.find(',');
      const std::string_view item = Trim(rest.substr(0, comma));
      if (item.empty() || item.size() > 2) return false;
      DWORD n = 0;
      if (!ParseHexNumber(item, &n)) return false;
      data->push_back(static_cast<BYTE>(n));
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
      // Checked here because the loop condition would otherwise end quietly on "01,".
      if (Trim(rest).empty()) return false;  // a trailing comma
    }
    return true;
  }

  std::string_view m_text;
  std::vector<size_t>* m_badLines;
  size_t m_pos = 0;
  size_t m_lineNumber = 0;
  bool m_haveKey = false;
  RegRoot m_root = RegRoot::LocalMachine;
  std::vector<std::u16string> m_path;
  std::vector<RegTextChange> m_changes;
};

// Text that an editor saved as UTF-16, as UTF-8: with a byte order mark, or without one
// when the first character is ASCII (registry text never holds a zero byte). False for
// any other text, which is read as it is.
bool DecodeUtf16(std::string_view bytes, std::string* text) {
  // The first two bytes decide. 57 00 is little endian and 00 57 big endian; two nonzero bytes, as
  // in plain ASCII or a UTF-8 mark, are left alone, and so are two zeros.
  if (bytes.size() < 2) return false;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  bool bigEndian = false;
  size_t start = 0;
  if (byte(0) == 0xFF && byte(1) == 0xFE) {
    start = 2;
  } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
    bigEndian = true;
    start = 2;
  } else if (byte(0) == 0 && byte(1) != 0) {
    bigEndian = true;
  } else if (byte(0) == 0 || byte(1) != 0) {
    return false;
  }
  std::u16string units;
  units.reserve((bytes.size() - start) / 2);
  // Whole pairs only; an odd byte at the end is dropped.
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    const unsigned first = byte(i);
    const unsigned second = byte(i + 1);
    units.push_back(static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
  }
  *text = ToUtf8(units);
  return true;
}

}  // namespace

std::string WriteRegText(const CRegistryTree& tree) {
  std::string out(kHeader);
  out += "\n\n";
  // This order sets the order of the sections in the file and is not that of the enum.
  for (RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser, RegRoot::ClassesRoot, RegRoot::Users}) {
    AppendKey(out, tree.Root(root), RegRootName(root), true);
  }
  return out;
}

std::vector<RegTextChange> ParseRegText(std::string_view text, std::vector<size_t>* badLines) {
  // The decoded text lives here because the reader only views it; the changes own their strings
  // and may outlast it.
  std::string decoded;
  if (DecodeUtf16(text, &decoded)) return CRegTextReader(decoded, badLines).Read();
  return CRegTextReader(text, badLines).Read();
}

// Order matters: a key that is made and later deleted in the same text ends up gone.
void ApplyRegChanges(const std::vector<RegTextChange>& changes, CRegistryTree* tree) {
  for (const RegTextChange& change : changes) {
    switch (change.kind) {
      case RegTextChange::Kind::OpenKey: tree->Create(change.root, change.path, nullptr); break;
      case RegTextChange::Kind::DeleteKey: {
        // For the path Software\Test the parent is Software; for a single component it is empty
        // and Find gives the root. A missing parent means there is nothing to delete.
        std::vector<std::u16string> parent(change.path.begin(), change.path.end() - 1);
        if (CRegKey* key = tree->Find(change.root, parent)) key->RemoveSubkey(change.path.back());
        break;
      }
      case RegTextChange::Kind::SetValue:
        tree->Create(change.root, change.path, nullptr).SetValue(change.valueName, change.type, change.data);
        break;
      case RegTextChange::Kind::DeleteValue:
        // Find rather than Create, so deleting a value does not bring a missing key into being.
        if (CRegKey* key = tree->Find(change.root, change.path)) key->RemoveValue(change.valueName);
        break;
    }
  }
}

}  // namespace Platform
