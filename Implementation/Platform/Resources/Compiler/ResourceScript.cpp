// Parsing a resource file into strings, icons, bitmaps and accelerator tables.
#include "ResourceScript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <set>

#include "ImageFiles.h"
#include "ResourceLexer.h"
#include "ResourceTemplates.h"

namespace ResourceCompiler {
namespace {

// Turns the text of a resource file into a ResourceScript, one line at a time. ParseResourceScript
// cuts the text into numbered lines and feeds them to a Parser, which splits each into tokens and
// hands them to the open menu or dialog block, or else to the handler of a top-level statement.
// The handlers share the script being built, the current line number and the error list; a failed
// line adds an error and parsing goes on with the next. Finish must come last, since it reports a
// block left open, sorts the strings and gives the script away.
constexpr uint8_t kVirtKey = 0x01;
constexpr uint8_t kShift = 0x04;
constexpr uint8_t kControl = 0x08;
constexpr uint8_t kAlt = 0x10;

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a byte of a UTF-8 character can be where char is signed.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Reads a whole word as an unsigned 32-bit number or gives nothing. A leading zero does not mean
// octal: "010" is 10, while "0x10" is 16.
std::optional<uint32_t> ParseNumber(std::string_view word) {
  int base = 10;
  // The size test leaves a bare "0x" in base 10, where the conversion stops at the 'x' and the
  // word is refused.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  }
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  // Stopping before the end of the word is an error, so "1x" is not read as 1. Values above 32
  // bits come back as an error code, and a minus sign is not accepted for an unsigned type.
  if (ec != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return value;
}

// Takes one '-' off and lets ParseNumber read the rest, so "-0x10" is -16 and "--5" is refused.
std::optional<int32_t> ParseSigned(std::string_view word) {
  const bool negative = !word.empty() && word[0] == '-';
  if (negative) word.remove_prefix(1);
  std::optional<uint32_t> magnitude = ParseNumber(word);
  // The limit is the magnitude of INT32_MIN. The value is then negated in 64 bits, because
  // 2147483648 does not fit an int32_t until its sign is applied; without a sign it fails the
  // INT32_MAX test.
  if (!magnitude || *magnitude > 0x80000000u) return std::nullopt;
  const int64_t value = negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The first character decides between the two kinds of name, so a word that starts with a letter
// or '_' is not tried as a number. "0x81" starts with a digit and becomes the number 129. In the
// result exactly one part is set: a text name has id 0, and a number has an empty text, which
// SameName and Describe rely on.
std::optional<ResourceName> ParseName(std::string_view word, std::string& error) {
  if (!word.empty() && IsNameStart(word[0])) {
    if (!std::all_of(word.begin(), word.end(), IsNameChar)) {
      error = "a resource name is letters, digits and '_'";
      return std::nullopt;
    }
    return ResourceName{0, std::string(word)};
  }
  std::optional<uint32_t> id = ParseNumber(word);
  if (!id || *id == 0 || *id > 0xFFFF) {
    error = "a resource number is 1 to 65535";
    return std::nullopt;
  }
  return ResourceName{static_cast<uint16_t>(*id), {}};
}

// Gives the virtual-key code of a key name. The forms are tried in order: one letter or digit, a
// named key, F1 to F24, then a hexadecimal code.
std::optional<uint16_t> ParseKeyName(std::string_view word) {
  static const std::map<std::string, uint16_t> kKeys = {
      {"esc", 0x1B},    {"escape", 0x1B},    {"enter", 0x0D},  {"return", 0x0D}, {"tab", 0x09},   {"space", 0x20},
      {"back", 0x08},   {"backspace", 0x08}, {"delete", 0x2E}, {"insert", 0x2D}, {"home", 0x24},  {"end", 0x23},
      {"pageup", 0x21}, {"pagedown", 0x22},  {"left", 0x25},   {"up", 0x26},     {"right", 0x27}, {"down", 0x28}};
  const std::string lower = Lower(word);
  // One character comes first, so "5" is the digit key 0x35 and not a number, and "f" is the
  // letter key and not a function key. The virtual-key codes of letters and digits equal their
  // upper-case ASCII codes.
  if (word.size() == 1 && std::isalnum(static_cast<unsigned char>(word[0])) != 0) {
    return static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(word[0])));
  }
  if (auto it = kKeys.find(lower); it != kKeys.end()) return it->second;
  if (lower.size() >= 2 && lower[0] == 'f') {
    std::optional<uint32_t> n = ParseNumber(lower.substr(1));
    // The function keys have consecutive codes from 0x70: F12 is 0x70 + 12 - 1 = 0x7B.
    if (n && *n >= 1 && *n <= 24) return static_cast<uint16_t>(0x70 + *n - 1);
  }
  if (lower.rfind("0x", 0) == 0) {
    std::optional<uint32_t> code = ParseNumber(lower);
    if (code && *code >= 1 && *code <= 0xFE) return static_cast<uint16_t>(*code);
  }
  return std::nullopt;
}

// "Ctrl+Shift+Q" -> flags and key.
bool ParseKey(std::string_view spec, uint8_t& flags, uint16_t& key, std::string& error) {
  // Modifiers are OR-ed onto kVirtKey, so their order and repetition do not matter: "Ctrl+Shift+Q"
  // and "Shift+Ctrl+Q" both give 0x01 | 0x04 | 0x08 = 0x0D. On failure flags may already be
  // changed, so a caller must drop the entry.
  flags = kVirtKey;
  for (;;) {
    size_t plus = spec.find('+');
    // A '+' at the very end does not separate anything. It stays in the key's name, so the error
    // for "Ctrl+" quotes the whole word instead of an empty key.
    if (plus == std::string_view::npos || plus + 1 == spec.size()) break;
    const std::string modifier = Lower(spec.substr(0, plus));
    uint8_t bit = 0;
    if (modifier == "ctrl" || modifier == "control")
      bit = kControl;
    else if (modifier == "shift")
      bit = kShift;
    else if (modifier == "alt")
      bit = kAlt;
    if (bit == 0) {
      error = "unknown modifier '" + std::string(spec.substr(0, plus)) + "' (Ctrl, Shift, Alt)";
      return false;
    }
    flags = static_cast<uint8_t>(flags | bit);
    spec.remove_prefix(plus + 1);
  }
  std::optional<uint16_t> code = ParseKeyName(spec);
  if (!code) {
    error = "unknown key '" + std::string(spec) + "'";
    return false;
  }
  key = *code;
  return true;
}

// Text names match without regard to case, as the platform looks resources up, so Ready and READY
// clash. A number does not match a text name, even one that contains the same digits.
bool SameName(const ResourceName& a, const ResourceName& b) {
  return a.text.empty() ? b.text.empty() && a.id == b.id : Lower(a.text) == Lower(b.text);
}

std::string Describe(const ResourceName& name) { return name.text.empty() ? std::to_string(name.id) : name.text; }

class Parser {
public:
  // Keeps a reference to errors, so the caller's list has to outlive the parser.
  Parser(const std::filesystem::path& folder, std::vector<Diagnostic>& errors) : m_folder(folder), m_errors(errors) {}

  void Line(size_t number, std::string_view text) {
    // Set before anything can fail, because Fail takes the line number from here.
    m_line = number;
    std::vector<Token> tokens;
    std::string error;
    if (!TokenizeLine(text, tokens, error)) return Fail(error);
    // A blank line or one with only a comment gives no tokens, inside a block as well as outside.
    if (tokens.empty()) return;
    if (tokens[0].kind != Token::Kind::Word) return Fail("a line starts with a statement word");
    const std::string statement = Lower(tokens[0].word);
    // An open block takes every line up to its own end, so a top-level statement inside it, such
    // as string, is reported as unknown there. The block functions get the lower-cased word for
    // matching and the tokens for messages that quote the original spelling.
    if (m_block == Block::Menu) return MenuLine(statement, tokens);
    if (m_block == Block::Dialog) return DialogLine(statement, tokens);
    if (statement == "string") return String(tokens);
    if (statement == "icon") return Image(tokens, m_script.icons, "icon");
    if (statement == "bitmap") return Image(tokens, m_script.bitmaps, "bitmap");
    if (statement == "accelerator") return Accelerator(tokens);
    if (statement == "menu") return MenuStart(tokens);
    if (statement == "dialog") return DialogStart(tokens);
    Fail("unknown statement '" + tokens[0].word + "' (string, icon, bitmap, accelerator, menu, dialog)");
  }

  // To be called once, after the last line, since it moves the script out of the parser.
  ResourceScript Finish() {
    if (m_block != Block::None) {
      // Points the error at the line that opened the block, as the end of the file says nothing
      // about where the end is missing.
      m_line = m_blockLine;
      Fail(std::string(m_block == Block::Menu ? "menu " : "dialog ") + m_blockLabel + " has no end");
    }
    // String refuses repeated ids, so the order is fully determined by the id.
    std::sort(m_script.strings.begin(), m_script.strings.end(),
              [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
    return std::move(m_script);
  }

private:
  enum class Block { None, Menu, Dialog };

  // Only records the error. It returns void so that a handler can write "return Fail(...)" to
  // report and leave in one step.
  void Fail(std::string message) { m_errors.push_back({m_line, std::move(message)}); }

  void String(const std::vector<Token>& tokens) {
    // Texts that follow each other are already joined by the lexer, so a string in several pieces
    // is still a single token here.
    if (tokens.size() != 3 || tokens[1].kind != Token::Kind::Word || tokens[2].kind != Token::Kind::Text) {
      return Fail("expected: string <id> \"text\"");
    }
    std::optional<uint32_t> id = ParseNumber(tokens[1].word);
    if (!id || *id > 0xFFFF) return Fail("a string id is 0 to 65535");
    // The set holds values, not spellings: after "string 1", the line "string 0x01" is a
    // repetition.
    if (!m_stringIds.insert(*id).second) return Fail("string " + std::to_string(*id) + " is defined twice");
    m_script.strings.push_back({static_cast<uint16_t>(*id), tokens[2].text});
  }

  // Serves icons and bitmaps alike. Names only have to differ within the list passed in, so icon 5
  // and bitmap 5 can both exist.
  void Image(const std::vector<Token>& tokens, std::vector<ImageEntry>& images, const char* kind) {
    if (tokens.size() != 3 || tokens[1].kind != Token::Kind::Word) {
      return Fail(std::string("expected: ") + kind + " <name> <file>");
    }
    std::string error;
    std::optional<ResourceName> name = ParseName(tokens[1].word, error);
    if (!name) return Fail(error);
    for (const ImageEntry& image : images) {
      if (SameName(image.name, *name)) return Fail(std::string(kind) + " " + Describe(*name) + " is defined twice");
    }
    // A word gives the path as the bytes written, a quoted text as UTF-16; the path class converts
    // either to its native form.
    std::filesystem::path file = tokens[2].kind == Token::Kind::Word ? std::filesystem::path(tokens[2].word)
                                                                     : std::filesystem::path(tokens[2].text);
    std::filesystem::path full = file.is_absolute() ? file : m_folder / file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) return Fail("no file " + full.string());
    ImageSize size;
    // The format is told from the address of the list, so images must be one of the script's own
    // two lists and not a copy.
    const bool isIcon = &images == &m_script.icons;
    if (!(isIcon ? ReadIconSize(full, size, error) : ReadBitmapSize(full, size, error))) return Fail(error);
    // Made absolute and normalized so that one file reached by different spellings, such as
    // "a.ico" and "x/../a.ico", is listed once. The image itself is still added for each name.
    std::filesystem::path absolute = std::filesystem::absolute(full, ec).lexically_normal();
    if (std::find(m_script.files.begin(), m_script.files.end(), absolute) == m_script.files.end()) {
      m_script.files.push_back(absolute);
    }
    images.push_back({*name, full.filename().u16string(), size.width, size.height, size.bitsPerPixel});
  }

  void Accelerator(const std::vector<Token>& tokens) {
    if (tokens.size() != 4 || tokens[1].kind != Token::Kind::Word || tokens[2].kind != Token::Kind::Word ||
        tokens[3].kind != Token::Kind::Word) {
      return Fail("expected: accelerator <name> <key> <command>");
    }
    std::string error;
    std::optional<ResourceName> name = ParseName(tokens[1].word, error);
    if (!name) return Fail(error);
    AcceleratorEntry entry{};
    // Everything on the line is checked before the table is looked up, so a wrong line does not
    // leave an empty table behind.
    if (!ParseKey(tokens[2].word, entry.flags, entry.key, error)) return Fail(error);
    std::optional<uint32_t> command = ParseNumber(tokens[3].word);
    if (!command || *command > 0xFFFF) return Fail("a command is 0 to 65535");
    entry.command = static_cast<uint16_t>(*command);
    auto table = std::find_if(m_script.accelerators.begin(), m_script.accelerators.end(),
                              [&](const AcceleratorTable& t) { return SameName(t.name, *name); });
    if (table == m_script.accelerators.end()) {
      m_script.accelerators.push_back({*name, {}});
      // push_back may move the tables and invalidate the iterator, so it is taken again.
      table = m_script.accelerators.end() - 1;
    }
    for (const AcceleratorEntry& existing : table->entries) {
      // A key is a repetition only when its modifiers match too. "Ctrl+Q" and "control+Q" are both
      // key 0x51 with flags 0x09 and clash, while "Shift+Ctrl+Q" has flags 0x0D and is a separate
      // entry. The command plays no part.
      if (existing.key == entry.key && existing.flags == entry.flags) {
        return Fail("key " + tokens[2].word + " is in accelerator table " + Describe(*name) + " twice");
      }
    }
    table->entries.push_back(entry);
  }

  // Options after a statement's fixed words: "style <n>", "checked", "font <n> "face"".
  struct Options {
    // Optional, so that a style given as 0 differs from no style at all, where the caller puts in
    // its default.
    std::optional<uint32_t> style, exStyle;
    bool checked = false, grayed = false;
    std::optional<uint16_t> fontPoints;
    std::u16string fontFace;
  };

  // Reads options in any order from token from to the end; if one is repeated, the last value
  // stays. The allowed set holds the lower-case words the statement permits. On false the error is
  // already reported, so callers just return.
  bool ReadOptions(const std::vector<Token>& tokens, size_t from, const std::set<std::string>& allowed,
                   Options& options) {
    for (size_t i = from; i < tokens.size(); ++i) {
      // A quoted text becomes an empty word, which is in no allowed set, so it is refused as
      // "text" unless the font option has consumed it.
      const std::string option = tokens[i].kind == Token::Kind::Word ? Lower(tokens[i].word) : std::string();
      if (!allowed.count(option)) {
        Fail("unexpected " + (option.empty() ? std::string("text") : "'" + tokens[i].word + "'"));
        return false;
      }
      if (option == "checked") {
        options.checked = true;
      } else if (option == "grayed") {
        options.grayed = true;
      } else if (option == "style" || option == "exstyle") {
        std::optional<uint32_t> value;
        // The increment consumes the number, so the loop does not take it for the next option.
        if (i + 1 < tokens.size() && tokens[i + 1].kind == Token::Kind::Word) value = ParseNumber(tokens[++i].word);
        if (!value) {
          Fail(option + " needs a number");
          return false;
        }
        (option == "style" ? options.style : options.exStyle) = value;
      } else if (option == "font") {
        std::optional<uint32_t> points;
        // Both the size and the quoted face must be present before either is read; otherwise
        // points stays empty and the one message covers a missing word, a wrong kind and a size
        // out of range.
        if (i + 2 < tokens.size() && tokens[i + 1].kind == Token::Kind::Word &&
            tokens[i + 2].kind == Token::Kind::Text) {
          points = ParseNumber(tokens[i + 1].word);
        }
        if (!points || *points == 0 || *points > 0xFFFF) {
          Fail("expected: font <points> \"face\"");
          return false;
        }
        options.fontPoints = static_cast<uint16_t>(*points);
        options.fontFace = tokens[i + 2].text;
        i += 2;
      }
    }
    return true;
  }

  // Stores four consecutive coordinates through the pointers given. They are written one by one,
  // so after a failure the first ones may already be set and the caller must drop the target.
  bool ReadCoordinates(const std::vector<Token>& tokens, size_t from, int16_t* values[4]) {
    for (size_t i = 0; i < 4; ++i) {
      std::optional<int32_t> value;
      if (from + i < tokens.size() && tokens[from + i].kind == Token::Kind::Word)
        value = ParseSigned(tokens[from + i].word);
      if (!value || *value < INT16_MIN || *value > INT16_MAX) {
        Fail("a coordinate is -32768 to 32767");
        return false;
      }
      *values[i] = static_cast<int16_t>(*value);
    }
    return true;
  }

  // Looks only at finished blocks, as a menu or dialog enters the data list at its end. The type
  // is part of the comparison, so a menu and a dialog may share a name.
  bool NewDataName(uint16_t type, const ResourceName& name, const char* kind) {
    for (const DataResource& data : m_script.data) {
      if (data.type == type && SameName(data.name, name)) {
        Fail(std::string(kind) + " " + Describe(name) + " is defined twice");
        return false;
      }
    }
    return true;
  }

  // A block opens even when its first line is wrong, so that its lines are not taken
  // for statements; such a block stores nothing at its end.
  void OpenBlock(Block block, const std::vector<Token>& tokens) {
    m_block = block;
    m_blockLine = m_line;
    m_blockName = {};
    m_blockLabel = tokens.size() > 1 && tokens[1].kind == Token::Kind::Word ? tokens[1].word : "";
    m_blockValid = false;
  }

  void MenuStart(const std::vector<Token>& tokens) {
    OpenBlock(Block::Menu, tokens);
    m_menu.clear();
    // Set up before the line is checked, because MenuLine uses the last level even in a menu whose
    // first line was refused. While a menu is open there is at least one level, the last is the
    // innermost, and m_menuLevelLines holds the opening line of each in step with it.
    m_menuLevels.assign(1, &m_menu);
    m_menuLevelLines.assign(1, m_line);
    if (tokens.size() != 2 || tokens[1].kind != Token::Kind::Word) return Fail("expected: menu <name>");
    std::string error;
    std::optional<ResourceName> name = ParseName(tokens[1].word, error);
    if (!name) return Fail(error);
    m_blockName = *name;
    m_blockValid = NewDataName(4, *name, "menu");
  }

  void MenuLine(const std::string& statement, const std::vector<Token>& tokens) {
    std::vector<MenuItem>& level = *m_menuLevels.back();
    Options options;
    if (statement == "end") {
      if (tokens.size() != 1) return Fail("expected: end");
      // An empty level is reported at the line that opened it, so the current line number is
      // swapped for the message and put back. The level is closed all the same, which keeps the
      // remaining end lines matched.
      if (level.empty()) {
        const size_t line = m_line;
        m_line = m_menuLevelLines.back();
        Fail(m_menuLevels.size() == 1 ? "menu " + m_blockLabel + " has no items" : "a popup has no items");
        m_line = line;
      }
      m_menuLevels.pop_back();
      m_menuLevelLines.pop_back();
      // This end closed a popup; only the one that removes the outermost level finishes the menu.
      if (!m_menuLevels.empty()) return;
      m_block = Block::None;
      // A wrong item does not clear m_blockValid, so the template may be built without it. The
      // script then does not count as usable, because errors is not empty.
      if (m_blockValid) m_script.data.push_back({4, m_blockName, BuildMenuTemplate(m_menu)});
      return;
    }
    if (statement == "separator") {
      if (tokens.size() != 1) return Fail("expected: separator");
      level.push_back({MenuItem::Kind::Separator, {}, 0, false, false, {}});
      return;
    }
    if (statement == "popup") {
      if (tokens.size() < 2 || tokens[1].kind != Token::Kind::Text) return Fail("expected: popup \"text\" [grayed]");
      if (!ReadOptions(tokens, 2, {"grayed"}, options)) return;
      level.push_back({MenuItem::Kind::Popup, tokens[1].text, 0, false, options.grayed, {}});
      // A pointer into the parent's vector, which would dangle if the parent grew. It does not
      // while the popup is open, because items go only to the innermost level, and the pointer is
      // removed before the parent can take another item.
      m_menuLevels.push_back(&level.back().children);
      m_menuLevelLines.push_back(m_line);
      return;
    }
    if (statement == "item") {
      std::optional<uint32_t> id;
      if (tokens.size() >= 3 && tokens[1].kind == Token::Kind::Text && tokens[2].kind == Token::Kind::Word) {
        id = ParseNumber(tokens[2].word);
      }
      if (tokens.size() < 3 || tokens[1].kind != Token::Kind::Text) {
        return Fail("expected: item \"text\" <id> [checked] [grayed]");
      }
      // Also reached when the third token is a quoted text, as id is then still empty.
      if (!id || *id > 0xFFFF) return Fail("a menu item's id is 0 to 65535");
      if (!ReadOptions(tokens, 3, {"checked", "grayed"}, options)) return;
      level.push_back(
          {MenuItem::Kind::Item, tokens[1].text, static_cast<uint16_t>(*id), options.checked, options.grayed, {}});
      return;
    }
    Fail("unknown statement '" + tokens[0].word + "' in a menu (popup, item, separator, end)");
  }

  void DialogStart(const std::vector<Token>& tokens) {
    OpenBlock(Block::Dialog, tokens);
    // Tokens 2 to 5 are the coordinates, token 6 is the title and options start at token 7.
    if (tokens.size() < 7 || tokens[1].kind != Token::Kind::Word || tokens[6].kind != Token::Kind::Text) {
      return Fail(
          "expected: dialog <name> <x> <y> <cx> <cy> \"title\" [style <n>] [exstyle <n>] [font <points> \"face\"]");
    }
    std::string error;
    std::optional<ResourceName> name = ParseName(tokens[1].word, error);
    if (!name) return Fail(error);
    m_blockName = *name;
    m_blockValid = NewDataName(5, *name, "dialog");
    // Filled as a local and moved into m_dialog only when the whole line is right, which also
    // drops the controls of an earlier dialog. After a wrong start m_dialog keeps old content and
    // may collect controls, but m_blockValid is false and nothing is built from it.
    Dialog dialog;
    int16_t* coordinates[4] = {&dialog.x, &dialog.y, &dialog.cx, &dialog.cy};
    Options options;
    if (!ReadCoordinates(tokens, 2, coordinates) || !ReadOptions(tokens, 7, {"style", "exstyle", "font"}, options)) {
      m_blockValid = false;
      return;
    }
    dialog.title = tokens[6].text;
    dialog.style = options.style.value_or(kDefaultDialogStyle);
    dialog.exStyle = options.exStyle.value_or(0);
    dialog.hasFont = options.fontPoints.has_value();
    dialog.fontPoints = options.fontPoints.value_or(0);
    dialog.fontFace = options.fontFace;
    m_dialog = std::move(dialog);
  }

  void DialogLine(const std::string& statement, const std::vector<Token>& tokens) {
    if (statement == "end") {
      if (tokens.size() != 1) return Fail("expected: end");
      m_block = Block::None;
      if (m_blockValid) m_script.data.push_back({5, m_blockName, BuildDialogTemplate(m_dialog)});
      return;
    }
    if (statement != "control") return Fail("unknown statement '" + tokens[0].word + "' in a dialog (control, end)");
    // Tokens 4 to 7 are the coordinates, so options start at token 8.
    if (tokens.size() < 8 || tokens[2].kind != Token::Kind::Word || tokens[3].kind != Token::Kind::Text) {
      return Fail("expected: control <class> <id> \"text\" <x> <y> <cx> <cy> [style <n>] [exstyle <n>]");
    }
    DialogControl control;
    // A quoted class is stored by name and classAtom stays 0. It has no usual style, so without a
    // style option only the child and visible bits are set.
    if (tokens[1].kind == Token::Kind::Text) {
      if (tokens[1].text.empty()) return Fail("a control's class name is not empty");
      control.className = tokens[1].text;
    } else {
      static const std::map<std::string, std::pair<uint16_t, uint32_t>> kClasses = {
          // atom, usual style: push button with tab stop; bordered edit that scrolls;
          // left-aligned static; bordered list box; bar; drop-down list.
          {"button", {0x80, 0x00010000}},  {"edit", {0x81, 0x00810080}},      {"static", {0x82, 0x00000000}},
          {"listbox", {0x83, 0x00A10001}}, {"scrollbar", {0x84, 0x00000000}}, {"combobox", {0x85, 0x00210003}}};
      auto it = kClasses.find(Lower(tokens[1].word));
      if (it == kClasses.end()) {
        return Fail("unknown control class '" + tokens[1].word +
                    "' (button, edit, static, listbox, scrollbar, combobox)");
      }
      control.classAtom = it->second.first;
      control.style = it->second.second;
    }
    std::optional<int32_t> id = ParseSigned(tokens[2].word);
    if (!id || *id < -1 || *id > 0xFFFF) return Fail("a control's id is -1 or 0 to 65535");
    // The id is stored in 16 bits, where -1 becomes 0xFFFF, the same value as 65535.
    control.id = static_cast<uint16_t>(*id & 0xFFFF);
    control.text = tokens[3].text;
    int16_t* coordinates[4] = {&control.x, &control.y, &control.cx, &control.cy};
    if (!ReadCoordinates(tokens, 4, coordinates)) return;
    Options options;
    if (!ReadOptions(tokens, 8, {"style", "exstyle"}, options)) return;
    // A given style replaces the class's usual one instead of adding to it: a button with "style
    // 0x1" gets 0x50000001, without the tab stop bit 0x00010000. Without the option it gets
    // 0x50010000.
    control.style = options.style.value_or(control.style) | kChildVisible;
    control.exStyle = options.exStyle.value_or(0);
    m_dialog.controls.push_back(std::move(control));
  }

  static constexpr uint32_t kDefaultDialogStyle = 0x80C80080;  // WS_POPUP, WS_CAPTION, WS_SYSMENU, DS_MODALFRAME
  static constexpr uint32_t kChildVisible = 0x50000000;        // WS_CHILD, WS_VISIBLE

  Block m_block = Block::None;
  size_t m_blockLine = 0;
  ResourceName m_blockName;
  std::string m_blockLabel;   // the name as written, for messages
  bool m_blockValid = false;  // false: the block's start was wrong; its end stores nothing
  std::vector<MenuItem> m_menu;
  std::vector<std::vector<MenuItem>*> m_menuLevels;
  std::vector<size_t> m_menuLevelLines;
  Dialog m_dialog;

  std::filesystem::path m_folder;
  std::vector<Diagnostic>& m_errors;
  size_t m_line = 0;
  std::set<uint32_t> m_stringIds;
  ResourceScript m_script;
};

}  // namespace

ResourceScript ParseResourceScript(std::string_view text, const std::filesystem::path& folder,
                                   std::vector<Diagnostic>& errors) {
  Parser parser(folder, errors);
  size_t number = 0;
  // Empty lines are counted too, so the numbers match an editor's. A line break at the very end of
  // the text does not start another line, and an empty text gives an empty script without errors.
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    ++number;
    // Only the first line can carry the mark. Left in place, its bytes would become part of the
    // first word.
    if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // a UTF-8 byte-order mark
    parser.Line(number, line);
    // The last line may lack a line break; end is then npos, and adding 1 to it would wrap to 0
    // and repeat the line forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parser.Finish();
}

}  // namespace ResourceCompiler
