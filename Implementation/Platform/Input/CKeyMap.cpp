// The US key map of the device as one table: a row per virtual key with its scan code
// and its unshifted and shifted characters.
#include "Input/CKeyMap.h"

#include <array>

#include "Input/PlatformInput.h"

namespace Platform::Input {
namespace {

// Builds a 256-row key table at compile time and answers lookups in both directions from it. Scan
// codes and plain or shifted characters are read straight from a row, while Control combinations
// are computed by ControlCharacter. The way back from a character is a second table, filled on
// first use by running Character over the keys and modifier states, so both directions agree.
struct KeyRow {
  BYTE scan;
  char16_t normal;  // 0: the key types nothing
  char16_t shifted;
};

using KeyTable = std::array<KeyRow, 256>;

// Rows that are not set stay zero, which means no scan code and no character.
constexpr KeyTable MakeTable() {
  KeyTable table{};
  auto set = [&table](unsigned vk, BYTE scan, char16_t normal, char16_t shifted) {
    table[vk] = KeyRow{scan, normal, shifted};
  };
  set(VK_BACK, 0x0E, 8, 8);
  set(VK_TAB, 0x0F, 9, 9);
  set(VK_RETURN, 0x1C, 13, 13);
  set(VK_SHIFT, 0x2A, 0, 0);
  set(VK_CONTROL, 0x1D, 0, 0);
  set(VK_MENU, 0x38, 0, 0);
  set(VK_CAPITAL, 0x3A, 0, 0);
  set(VK_ESCAPE, 0x01, 27, 27);
  set(VK_SPACE, 0x39, u' ', u' ');
  set(VK_PRIOR, 0x49, 0, 0);
  set(VK_NEXT, 0x51, 0, 0);
  set(VK_END, 0x4F, 0, 0);
  set(VK_HOME, 0x47, 0, 0);
  set(VK_LEFT, 0x4B, 0, 0);
  set(VK_UP, 0x48, 0, 0);
  set(VK_RIGHT, 0x4D, 0, 0);
  set(VK_DOWN, 0x50, 0, 0);
  set(VK_INSERT, 0x52, 0, 0);
  set(VK_DELETE, 0x53, 0, 0);

  // Digits: scan codes 0x02 ('1') to 0x0B ('0').
  constexpr char16_t kDigitShifted[] = u")!@#$%^&*(";
  for (unsigned digit = 0; digit < 10; ++digit) {
    // Digit 0 sits after 9 on the keyboard: 1 gives 0x02, 9 gives 0x0A and 0 gives 0x0B.
    const BYTE scan = static_cast<BYTE>(digit == 0 ? 0x0B : 0x01 + digit);
    set(0x30 + digit, scan, static_cast<char16_t>(u'0' + digit), kDigitShifted[digit]);
  }
  // Letters, scan codes in the order of the keyboard's rows.
  constexpr BYTE kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (unsigned letter = 0; letter < 26; ++letter)
    set(0x41 + letter, kLetterScan[letter], static_cast<char16_t>(u'a' + letter), static_cast<char16_t>(u'A' + letter));

  // Function keys F1-F12.
  for (unsigned key = 0; key < 10; ++key) set(VK_F1 + key, static_cast<BYTE>(0x3B + key), 0, 0);
  set(VK_F11, 0x57, 0, 0);
  set(VK_F12, 0x58, 0, 0);

  set(VK_LSHIFT, 0x2A, 0, 0);
  set(VK_RSHIFT, 0x36, 0, 0);
  set(VK_LCONTROL, 0x1D, 0, 0);
  set(VK_RCONTROL, 0x1D, 0, 0);
  set(VK_LMENU, 0x38, 0, 0);
  set(VK_RMENU, 0x38, 0, 0);

  set(VK_OEM_1, 0x27, u';', u':');
  set(VK_OEM_PLUS, 0x0D, u'=', u'+');
  set(VK_OEM_COMMA, 0x33, u',', u'<');
  set(VK_OEM_MINUS, 0x0C, u'-', u'_');
  set(VK_OEM_PERIOD, 0x34, u'.', u'>');
  set(VK_OEM_2, 0x35, u'/', u'?');
  set(VK_OEM_3, 0x29, u'`', u'~');
  set(VK_OEM_4, 0x1A, u'[', u'{');
  set(VK_OEM_5, 0x2B, u'\\', u'|');
  set(VK_OEM_6, 0x1B, u']', u'}');
  set(VK_OEM_7, 0x28, u'\'', u'"');
  return table;
}

constexpr KeyTable kTable = MakeTable();

std::optional<WCHAR> ControlCharacter(BYTE virtualKey, bool shift) {
  // Letter keys run from 0x41 to 0x5A, so C (0x43) gives 3, with or without Shift.
  if (virtualKey >= 0x41 && virtualKey <= 0x5A) return static_cast<WCHAR>(virtualKey - 0x40);
  switch (virtualKey) {
    case VK_OEM_4: return WCHAR{27};
    case VK_OEM_5: return WCHAR{28};
    case VK_OEM_6: return WCHAR{29};
    case VK_RETURN: return WCHAR{10};
    case VK_BACK: return WCHAR{127};
    case VK_ESCAPE: return WCHAR{27};
    case VK_SPACE: return WCHAR{u' '};
    case 0x36: return shift ? std::optional<WCHAR>(WCHAR{30}) : std::nullopt;  // 6 ^
    case VK_OEM_MINUS: return shift ? std::optional<WCHAR>(WCHAR{31}) : std::nullopt;
    // The result here is a present character of value 0, which differs from nullopt, no character
    // at all.
    case 0x32: return shift ? std::optional<WCHAR>(WCHAR{0}) : std::nullopt;  // 2 @
    default: return std::nullopt;
  }
}

}  // namespace

BYTE CKeyMap::ScanCode(BYTE virtualKey) { return kTable[virtualKey].scan; }

BYTE CKeyMap::VirtualKeyOfScanCode(BYTE scanCode) {
  // Unset rows also hold scan code 0, so without this test the search would return the first unset
  // key.
  if (scanCode == 0) return 0;
  // The generic modifier keys come before their sides, so they win for shared codes.
  for (unsigned vk = 1; vk < 256; ++vk)
    if (kTable[vk].scan == scanCode) return static_cast<BYTE>(vk);
  return 0;
}

WCHAR CKeyMap::UnshiftedCharacter(BYTE virtualKey) {
  const char16_t normal = kTable[virtualKey].normal;
  // The table keeps letters in lower case for typing; other characters pass through unchanged.
  if (normal >= u'a' && normal <= u'z') return static_cast<WCHAR>(normal - u'a' + u'A');
  return normal;
}

std::optional<WCHAR> CKeyMap::Character(BYTE virtualKey, Modifiers modifiers) {
  if (modifiers.control) {
    // Alt matters only together with Control; Alt alone leaves the character as it is.
    if (modifiers.alt) return std::nullopt;
    return ControlCharacter(virtualKey, modifiers.shift);
  }
  const KeyRow& row = kTable[virtualKey];
  const char16_t character = modifiers.shift ? row.shifted : row.normal;
  if (character == 0) return std::nullopt;
  return character;
}

std::optional<CKeyMap::Stroke> CKeyMap::StrokeFor(WCHAR character) {
  // Only characters below 128 have keys; their strokes are found once.
  struct Reverse {
    std::array<std::optional<Stroke>, 128> strokes{};
    Reverse() {
      // Later writes replace earlier ones, so the passes run from least to most preferred: Control
      // with Shift (3), Control (2), Shift (1), none (0). Character 13 is first found as
      // Control+M, then replaced by plain Return in pass 0.
      for (int pass = 3; pass >= 0; --pass) {
        const Modifiers modifiers{pass == 1 || pass == 3, pass >= 2, false};
        // Counting down lets the lowest key win within a pass: for character 10, Control+J (0x4A)
        // is replaced by Control+Return (0x0D).
        for (unsigned vk = 255; vk >= 1; --vk) {
          std::optional<WCHAR> typed = Character(static_cast<BYTE>(vk), modifiers);
          if (typed && *typed < 128) strokes[*typed] = Stroke{static_cast<BYTE>(vk), modifiers};
        }
      }
    }
  };
  // Built once, on the first call; C++ makes this initialisation safe between threads.
  static const Reverse reverse;
  if (character >= 128) return std::nullopt;
  return reverse.strokes[character];
}

}  // namespace Platform::Input
